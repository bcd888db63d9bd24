// The local store's files: content objects named by their SHA-256, and each file record's working bytes.
#pragma once

#include "chunk_list.hpp"
#include "ids.hpp"
#include "record.hpp"
#include "result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace workspace {

struct FiledContent {
    Digest digest {};
    std::uint64_t size = 0;
    MediaProperties media;
    // A thumbnail the content carries (an EXIF thumbnail, or a small picture itself).
    std::optional<std::string> thumbnail;
};

// Called with the bytes done so far; answering false stops the copy.
using Progress = std::function<bool(std::uint64_t done)>;

class ContentStore {
public:
    [[nodiscard]] static Result<std::unique_ptr<ContentStore>> open(std::filesystem::path const& store, bool durable = true);

    std::filesystem::path working_path(Id const& record) const;
    std::filesystem::path object_path(Digest const& digest) const;
    bool has_object(Digest const& digest) const;

    // Flushes the record's working file to disk and files a copy of its bytes as an object, itself on
    // disk before this returns, so a version may name it.
    [[nodiscard]] Result<FiledContent> file_working(Id const& record);
    // Creates an empty working file (no-op when one exists).
    [[nodiscard]] Result<void> create_working(Id const& record);
    // Replaces the working file with the bytes of `source`, which must hash to `expected`; nothing
    // changes when they do not.
    [[nodiscard]] Result<void> install_working(Id const& record, int source, Digest const& expected, Progress const& progress);
    void drop_working(Id const& record);

    // Thumbnails are kept beside the objects, named by the digest of the content they show; they are
    // derived data, so a lost one only means the file has none.
    [[nodiscard]] Result<void> keep_thumbnail(Digest const& digest, std::string const& bytes);
    bool has_thumbnail(Digest const& digest) const;
    std::optional<std::string> thumbnail(Digest const& digest) const;

    // Chunk lists are kept beside the objects, named by the content's digest, and outlive an eviction
    // so the content can be fetched chunk by chunk. Derived data too: a missing or damaged one only
    // means a fetch verifies the whole content before serving it.
    [[nodiscard]] Result<void> keep_chunk_list(ChunkList const& list);
    std::optional<ChunkList> chunk_list(Digest const& digest) const;

    // A file of `length` bytes in tmp/ that a fetch fills (emptied at start, so a crash leaves no
    // half content behind), and its placing as the record's working file once it is verified.
    struct Partial {
        std::filesystem::path path;
        int fd = -1; // read and write; the caller closes it
        bool durable = false; // synced before it is settled
    };
    [[nodiscard]] Result<Partial> begin_partial(Id const& record, std::uint64_t length);
    [[nodiscard]] Result<void> settle_partial(Id const& record, Partial const& partial);

    std::filesystem::path const& root() const { return m_root; }

private:
    ContentStore(std::filesystem::path root, bool durable) : m_root(std::move(root)), m_durable(durable) { }
    [[nodiscard]] Result<void> load_chunk_key();
    std::filesystem::path temporary_path() const;
    std::filesystem::path thumbnail_path(Digest const& digest) const;
    std::filesystem::path chunk_list_path(Digest const& digest) const;
    [[nodiscard]] Result<void> place_derived(std::filesystem::path const& target, std::string const& bytes);
    std::filesystem::path m_root;
    bool m_durable;
    ChunkListKey m_chunk_key {};
};

// Copies `source` to a new file at `target` through a temporary file in `scratch`, hashing on the way;
// the new file is on disk when this returns. Answers the digest and size of what was copied, and with
// `chunks` the digests of its chunks, taken in the same pass.
[[nodiscard]] Result<FiledContent> copy_and_hash(int source, std::filesystem::path const& scratch,
    std::filesystem::path const& target, Progress const& progress, Digest const* expected, bool durable = true,
    std::vector<Digest>* chunks = nullptr);

// Starts writing a range of a file out without waiting: a file copied this way, a piece at a time,
// is on disk by the time it is synced, so the sync that settles it has little left to wait for.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);

}
