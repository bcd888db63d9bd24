#include "streamed_fetch.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace workspace {

namespace {

constexpr std::size_t buffer_size = std::size_t(1) << 20;

}

StreamedFetch::StreamedFetch(ChunkList list, int source, ContentStore::Partial partial)
    : m_list(std::move(list))
    , m_source(source)
    , m_partial(std::move(partial))
    , m_verified(m_list.count(), false)
{
}

StreamedFetch::~StreamedFetch()
{
    ::close(m_source);
    ::close(m_partial.fd);
}

Result<void> StreamedFetch::run(Progress const& progress)
{
    // The partial file is hashed through a mapping of its pages: no copy into a buffer.
    void* map = ::mmap(nullptr, std::size_t(m_list.length), PROT_READ, MAP_SHARED, m_partial.fd, 0);
    if (map == MAP_FAILED) {
        std::string const text = system_error("map the fetched content", errno);
        stop(text);
        return error(text);
    }
    m_bytes = static_cast<unsigned char const*>(map);
    // This thread copies; two helpers (one a core) follow it, verifying each chunk as soon as it is
    // copied, so readers wait for one chunk's hash rather than the whole. The list is bound to the
    // content's digest (taken in the same pass, signed by this store), so every chunk matching is the
    // content matching, with no second pass over it.
    std::thread verifiers[] = {
        std::thread([this, &progress] { verify_chunks(0, progress); }),
        std::thread([this, &progress] { verify_chunks(1, progress); }),
    };
    std::vector<char> buffer(buffer_size);
    for (std::size_t chunk = 0; chunk < m_list.count() && !failed(); ++chunk) {
        if (!copy_chunk(chunk, buffer)) {
            stop(system_error("copy the content", errno));
            break;
        }
        // The last reader waits for the sync that settles the fetch.
        if (m_partial.durable)
            start_writeback(m_partial.fd, m_list.begin(chunk), m_list.end(chunk) - m_list.begin(chunk));
        {
            std::lock_guard lock(m_mutex);
            m_copied = chunk + 1;
        }
        m_changed.notify_all();
    }
    for (auto& verifier : verifiers)
        verifier.join();
    ::munmap(map, std::size_t(m_list.length));
    m_bytes = nullptr;
    std::lock_guard lock(m_mutex);
    if (m_failure) {
        m_changed.notify_all();
        return error(*m_failure);
    }
    return {};
}

bool StreamedFetch::copy_chunk(std::size_t chunk, std::vector<char>& buffer)
{
    off_t in_at = off_t(m_list.begin(chunk)), out_at = in_at;
    off_t const end = off_t(m_list.end(chunk));
    // In the kernel where it can; a replica on another kind of file system falls back to a plain copy.
    while (in_at < end) {
        ssize_t n = ::copy_file_range(m_source, &in_at, m_partial.fd, &out_at, std::size_t(end - in_at), 0);
        if (n > 0)
            continue;
        if (n == 0) {
            errno = EIO; // the source is shorter than its content
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return false;
        while (in_at < end) {
            ssize_t r = ::pread(m_source, buffer.data(), std::min<std::size_t>(buffer.size(), std::size_t(end - in_at)), in_at);
            if (r <= 0 || ::pwrite(m_partial.fd, buffer.data(), std::size_t(r), out_at) != r) {
                errno = r == 0 ? EIO : errno;
                return false;
            }
            in_at += r;
            out_at += r;
        }
    }
    return true;
}

bool StreamedFetch::wait_copied(std::size_t chunk)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_copied > chunk || m_failure; });
    return !m_failure;
}

void StreamedFetch::verify_chunks(std::size_t first, Progress const& progress)
{
    Sha256 state;
    for (std::size_t chunk = first; chunk < m_list.count(); chunk += 2) {
        if (!wait_copied(chunk))
            return;
        // The partial file's bytes, which are what readers are served.
        state.update(m_bytes + m_list.begin(chunk), std::size_t(m_list.end(chunk) - m_list.begin(chunk)));
        if (state.finish() != m_list.chunks[chunk]) {
            stop("chunk " + std::to_string(chunk + 1) + " of " + std::to_string(m_list.count())
                + " does not match its digest");
            return;
        }
        std::uint64_t done;
        {
            std::lock_guard lock(m_mutex);
            m_verified[chunk] = true;
            m_verified_bytes += m_list.end(chunk) - m_list.begin(chunk);
            done = m_verified_bytes;
        }
        m_changed.notify_all();
        if (progress && !progress(done)) {
            stop("the transfer was stopped");
            return;
        }
    }
}

bool StreamedFetch::wait_for(std::uint64_t offset, std::uint64_t size)
{
    std::uint64_t const end = std::min(m_list.length, offset + size);
    if (end <= offset)
        return !failed();
    std::size_t const first = std::size_t(offset / m_list.chunk_size), last = std::size_t((end - 1) / m_list.chunk_size);
    auto verified = [&] {
        for (std::size_t chunk = first; chunk <= last; ++chunk)
            if (!m_verified[chunk])
                return false;
        return true;
    };
    // The last chunk is served once the fetch is complete: a reader that gets to the end has read the
    // content its digest names, and finds the file resident.
    bool const needs_all = last + 1 == m_list.count();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || (!m_failure && verified() && (m_complete || !needs_all)); });
    return !m_failure;
}

void StreamedFetch::stop(std::string const& reason)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = reason;
    }
    m_changed.notify_all();
}

void StreamedFetch::complete()
{
    {
        std::lock_guard lock(m_mutex);
        m_complete = true;
    }
    m_changed.notify_all();
}

void StreamedFetch::abandon(std::string const& reason)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = reason;
        m_abandoned = true;
    }
    m_changed.notify_all();
}

bool StreamedFetch::failed()
{
    std::lock_guard lock(m_mutex);
    return m_failure.has_value();
}

}
