// A content copied into a partial file chunk by chunk, each chunk handed to readers once its SHA-256
// matched the chunk list, while later chunks are still being copied.
#pragma once

#include "chunk_list.hpp"
#include "content_store.hpp"
#include "result.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace workspace {

class StreamedFetch {
public:
    // Takes both descriptors: `source` read with pread, `partial` (sized already) written and read.
    StreamedFetch(ChunkList list, int source, ContentStore::Partial partial);
    ~StreamedFetch();
    StreamedFetch(StreamedFetch const&) = delete;
    StreamedFetch& operator=(StreamedFetch const&) = delete;

    // Copies and verifies every chunk; runs on the calling thread and two helpers. A failure stops them
    // all; readers hear of it once the fetch is abandoned.
    [[nodiscard]] Result<void> run(Progress const& progress);
    // Waits until [offset, offset + size) is verified; false once the fetch failed, so a reader never
    // gets bytes of a content that was refused.
    bool wait_for(std::uint64_t offset, std::uint64_t size);
    // Marks the fetch done once its bytes are the working file: the last chunk is served from then on.
    void complete();
    // Ends a fetch that failed (after its failure was recorded) or that must stop (the service ends):
    // waiting and later reads answer EIO.
    void abandon(std::string const& reason);

    ContentStore::Partial const& partial() const { return m_partial; }

private:
    // Verifies every other chunk from `first`.
    void verify_chunks(std::size_t first, Progress const& progress);
    bool wait_copied(std::size_t chunk);
    void stop(std::string const& reason);
    bool copy_chunk(std::size_t chunk, std::vector<char>& buffer);
    bool failed();

    ChunkList const m_list;
    int const m_source;
    ContentStore::Partial const m_partial;
    unsigned char const* m_bytes = nullptr; // the partial file, mapped while the fetch runs

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_copied = 0;
    std::vector<bool> m_verified; // by chunk
    std::uint64_t m_verified_bytes = 0;
    std::optional<std::string> m_failure;
    bool m_abandoned = false;
    bool m_complete = false;
};

}
