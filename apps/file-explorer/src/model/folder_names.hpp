// The names in a folder and what their directory entries say of their type, read with getdents64
// in one pass, a buffer at a time, so a caller can stop early and let another thread go on.
#pragma once

#include "platform/ui/result.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::model {

// From d_type: many file systems fill it; some (FUSE mounts, old ones) leave it unknown.
enum class NameType : std::uint8_t { Other, Folder, Unknown };

struct FolderNames {
    std::string bytes;                 // every name followed by a NUL
    std::vector<std::uint32_t> starts; // where each name begins in `bytes`
    std::vector<NameType> types;

    std::size_t size() const { return starts.size(); }
    std::string_view name(std::size_t i) const;
    char const* c_name(std::size_t i) const { return bytes.data() + starts[i]; }
    void add(std::string_view name, NameType type);
    // Appends every name of `other`, in its order.
    void append(FolderNames const& other);
};

class FolderReader {
public:
    // The error is the system's text for a failed open (e.g. "Permission denied").
    [[nodiscard]] static platform::Result<FolderReader> open(std::filesystem::path const& folder);
    FolderReader(FolderReader&&) noexcept;
    FolderReader& operator=(FolderReader&&) noexcept;
    ~FolderReader();

    // Appends names ("." and ".." left out) until the folder has no more or `names` holds at least
    // `limit`; true when the folder has no more. A failed read ends the folder, as readdir does.
    bool read(FolderNames& names, std::size_t limit = SIZE_MAX);
    // Reads the rest of the folder, as read() without a limit. Where the directory's offsets are
    // positions in a hash order that a second descriptor can seek to (ext4's indexed folders), the
    // upper half of the positions is read by a second thread meanwhile; if either half finds its
    // offsets out of order, the whole folder is read again in one pass. Stops early when `cancel`.
    void read_rest(FolderNames& names, std::atomic<bool> const* cancel = nullptr);
    bool done() const { return m_done; }
    // The folder's descriptor, for reading its items' statuses; it lives as long as the reader.
    int fd() const { return m_fd; }

private:
    explicit FolderReader(int fd);
    // Reads names whose position is below `end` (the rest when SIZE_MAX) from the descriptor's
    // offset on; false when the offsets went backwards.
    bool read_range(int fd, FolderNames& names, std::uint64_t end, std::atomic<bool> const* cancel);
    bool read_split(FolderNames& names, std::atomic<bool> const* cancel);
    int m_fd = -1;
    bool m_done = false;
    std::uint64_t m_offset = 0; // the position of the next name
    bool m_in_order = true;      // every offset so far came after the one before
    std::unique_ptr<char[]> m_buffer;
};

}
