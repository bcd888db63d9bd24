#include "streamed_fetch.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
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
    // This thread copies while the helper verifies each chunk as soon as it is copied, so readers wait
    // for one chunk's hash, not for the whole.
    std::thread verifier([this, &progress] { verify_chunks(progress); });
    std::vector<char> buffer(buffer_size);
    for (std::size_t chunk = 0; chunk < m_list.count() && !failed(); ++chunk) {
        if (!copy_chunk(chunk, buffer)) {
            stop(system_error("copy the content", errno));
            break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_copied = chunk + 1;
        }
        m_changed.notify_all();
    }
    // Chunks that all match a list that does not describe this content are still not this content,
    // so the whole digest decides whether it becomes the working file. Readers do not wait for it:
    // it runs at the lowest priority, behind them and the chunks' verification.
    Digest whole {};
    if (!failed()) {
        ::setpriority(PRIO_PROCESS, pid_t(::gettid()), 19);
        Sha256 state;
        for (std::size_t chunk = 0; chunk < m_list.count() && !failed(); ++chunk)
            state.update(m_bytes + m_list.begin(chunk), std::size_t(m_list.end(chunk) - m_list.begin(chunk)));
        whole = state.finish();
    }
    verifier.join();
    ::munmap(map, std::size_t(m_list.length));
    m_bytes = nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_failure && whole != m_list.content)
        m_failure = "the content does not match its digest";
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

void StreamedFetch::verify_chunks(Progress const& progress)
{
    Sha256 state;
    for (std::size_t chunk = 0; chunk < m_list.count(); ++chunk) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_copied > chunk || m_failure; });
            if (m_failure)
                return;
        }
        // The partial file's bytes, which are what readers are served.
        state.update(m_bytes + m_list.begin(chunk), std::size_t(m_list.end(chunk) - m_list.begin(chunk)));
        if (state.finish() != m_list.chunks[chunk]) {
            stop("chunk " + std::to_string(chunk + 1) + " of " + std::to_string(m_list.count())
                + " does not match its digest");
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_verified = chunk + 1;
        }
        m_changed.notify_all();
        if (progress && !progress(m_list.end(chunk))) {
            stop("the transfer was stopped");
            return;
        }
    }
}

bool StreamedFetch::wait_for(std::uint64_t offset, std::uint64_t size)
{
    std::uint64_t const end = std::min(m_list.length, offset + size);
    std::size_t const needed = end > offset ? std::size_t((end - 1) / m_list.chunk_size) + 1 : 0;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || (m_verified >= needed && !m_failure); });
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
