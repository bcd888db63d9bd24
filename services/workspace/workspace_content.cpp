// Content of files: handles, reads and writes, versions recorded on close, fetches and evictions.
#include "workspace.hpp"

#include "streamed_fetch.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <unistd.h>

namespace workspace {

namespace {

constexpr std::size_t error_text_limit = 400;

Digest metadata_hash(Node const& n)
{
    return sha256(n.name + "\n" + std::to_string(n.mode) + "\n" + std::to_string(n.size));
}

}

Outcome<Handle*> Workspace::open_file(Ino ino, int flags)
{
    {
        std::lock_guard lock(m_mutex);
        Node* n = node(ino);
        if (!n)
            return fail(ENOENT);
        if (n->kind == Kind::Folder)
            return fail(EISDIR);
        if (n->kind != Kind::File)
            return fail(ELOOP);
        // Content about to be replaced whole is not fetched first, so an online-only file can be
        // overwritten while the replica is out of reach.
        if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY && !n->resident && !n->fetching) {
            if (auto made = m_content->create_working(n->id); !made) {
                spdlog::error("{}: {}", path_of(*n), made.error());
                return fail(EIO);
            }
            n->resident = true;
            n->dirty = true;
            n->size = 0;
            n->transfer.last_error.reset();
            n->transfer.last_error_at_ms.reset();
            n->transfer.error_truncated = false;
            save(*n);
        }
    }
    // A reader of a file whose chunks can be verified one by one is served while the fetch goes on.
    std::shared_ptr<StreamedFetch> stream;
    if ((flags & O_ACCMODE) == O_RDONLY)
        stream = start_streamed_fetch(ino);
    if (!stream) {
        if (auto here = ensure_resident(ino); !here)
            return fail(here.error());
    }
    Handle* handle = nullptr;
    {
        std::lock_guard lock(m_mutex);
        Node* n = node(ino);
        // The partial file becomes the working file by a rename, so its descriptor stays good.
        int fd = stream ? ::fcntl(stream->partial().fd, F_DUPFD_CLOEXEC, 0)
                        : ::open(m_content->working_path(n->id).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            spdlog::error("{}: cannot open its working copy: {}", path_of(*n), std::strerror(errno));
            return fail(EIO);
        }
        ++n->open_handles;
        bool const writer = (flags & O_ACCMODE) != O_RDONLY;
        n->writers += writer ? 1 : 0;
        handle = new Handle { ino, fd, false, writer, std::move(stream) };
        m_handles.insert(handle);
    }
    // The kernel leaves the truncate of an opening O_TRUNC to the file system: without it, old
    // bytes past the new end would remain.
    if (flags & O_TRUNC) {
        if (auto cut = setattr(ino, AttrChange { .size = 0 }, handle); !cut) {
            release(handle);
            return fail(cut.error());
        }
    }
    return handle;
}

Outcome<std::size_t> Workspace::write(Handle* handle, char const* data, std::size_t size, off_t offset)
{
    {
        // The catalog learns that the working copy is ahead of its version before the bytes land.
        std::lock_guard lock(m_mutex);
        Node* n = node(handle->ino);
        handle->written = true;
        if (!n->dirty) {
            n->dirty = true;
            save(*n);
        }
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t w = ::pwrite(handle->fd, data + done, size - done, offset + off_t(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return fail(errno);
        done += std::size_t(w);
    }
    std::lock_guard lock(m_mutex);
    Node* n = node(handle->ino);
    n->size = std::max<std::uint64_t>(n->size, std::uint64_t(offset) + done);
    n->mtime_ns = n->ctime_ns = now_ns();
    ++n->write_generation;
    return done;
}

Outcome<void> Workspace::flush(Handle* handle)
{
    bool needs_version;
    {
        std::lock_guard lock(m_mutex);
        needs_version = handle->written;
        handle->written = false;
    }
    if (!needs_version)
        return {};
    return commit(handle->ino);
}

void Workspace::release(Handle* handle)
{
    // A new file closed without a write (`touch`) gets its first version here rather than at a flush:
    // a shell closes the descriptor it redirects to before anything is written through it, and that
    // flush would record an empty first version ahead of the real one.
    bool first_version = false;
    {
        std::lock_guard lock(m_mutex);
        if (Node* n = node(handle->ino)) {
            --n->open_handles;
            n->writers -= handle->writer ? 1 : 0;
            first_version = handle->writer && !n->version && n->open_handles == 0;
        }
        m_handles.erase(handle);
    }
    ::close(handle->fd);
    Ino const ino = handle->ino;
    delete handle;
    if (first_version)
        (void)commit(ino);
}

Outcome<void> Workspace::commit(Ino ino)
{
    std::lock_guard serial(m_commit_mutex);
    Id id;
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        Node* n = node(ino);
        if (!n || n->unlinked || n->kind != Kind::File || !n->resident)
            return {};
        id = n->id;
        generation = n->write_generation;
    }
    // The bytes reach the disk as an object before any version names them.
    auto filed = m_content->file_working(id);
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!filed) {
        spdlog::error("{}: cannot record a version: {}", n ? path_of(*n) : "?", filed.error());
        return fail(EIO);
    }
    if (n->unlinked)
        return {};
    n->dirty = generation != n->write_generation;
    if (n->version && n->content == filed->digest) {
        save(*n);
        return {};
    }
    Version v;
    v.id = random_id();
    v.record = n->id;
    if (n->version)
        v.parents.push_back(*n->version);
    v.person = m_person;
    v.device = m_device;
    v.time_ms = now_ms();
    v.content = filed->digest;
    v.provenance = n->version ? "Edit" : "Create";
    Node before = *n;
    n->version = v.id;
    n->content = filed->digest;
    n->media = filed->media;
    v.metadata_hash = metadata_hash(*n);
    if (auto r = m_catalog->commit_version(v, *n); !r) {
        spdlog::error("{}: cannot record a version: {}", path_of(*n), r.error());
        n->version = before.version;
        n->content = before.content;
        n->media = before.media;
        return fail(EIO);
    }
    n->history_cache.reset();
    spdlog::debug("{}: version {} ({} bytes)", path_of(*n), format_uuid(v.id), filed->size);
    if (m_replica)
        queue(Job::Upload, ino);
    return {};
}

Outcome<void> Workspace::ensure_resident(Ino ino)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        Node* n = node(ino);
        if (!n)
            return fail(ENOENT);
        if (n->kind != Kind::File || n->resident)
            return {};
        if (!n->fetching)
            break;
        m_fetched.wait(lock);
    }
    return fetch(ino, lock);
}

Outcome<void> Workspace::fetch(Ino ino, std::unique_lock<std::mutex>& lock)
{
    Node* n = node(ino);
    n->fetching = true;
    n->transfer.phase = Phase::Downloading;
    n->transfer.completed = 0;
    n->transfer.total = n->size;
    Id const id = n->id;
    auto const digest = n->content;
    bool const injected = std::exchange(m_fail_next_fetch, false);
    bool const reachable = m_replica_reachable;
    std::string const path = path_of(*n);
    lock.unlock();

    auto progress = [&](std::uint64_t done) {
        transfer_progress(*n, done);
        return true;
    };
    Result<void> got;
    if (!digest)
        got = error("the item has no recorded content");
    else if (injected)
        got = error("the download failed (injected by the control command)");
    else if (m_content->has_object(*digest)) {
        int fd = ::open(m_content->object_path(*digest).c_str(), O_RDONLY | O_CLOEXEC);
        got = fd < 0 ? error(system_error("open the local copy", errno)) : m_content->install_working(id, fd, *digest, progress);
        if (fd >= 0)
            ::close(fd);
    } else if (!m_replica)
        got = error("no replica is configured to fetch the content from");
    else if (!reachable)
        got = error("the replica is unreachable");
    else if (auto fd = m_replica->open(*digest); !fd)
        got = error(fd.error());
    else {
        got = m_content->install_working(id, *fd, *digest, progress);
        ::close(*fd);
    }

    lock.lock();
    settle_fetch(*n, got, path, true);
    if (!got)
        return fail(EIO);
    return {};
}

void Workspace::settle_fetch(Node& n, Result<void> const& got, std::string const& path, bool record_failure)
{
    n.fetching = false;
    n.transfer.phase = Phase::Idle;
    n.transfer.completed = 0;
    n.transfer.total.reset();
    if (got) {
        n.resident = true;
        n.transfer.last_error.reset();
        n.transfer.last_error_at_ms.reset();
        n.transfer.error_truncated = false;
        spdlog::info("{}: fetched", path);
    } else if (record_failure) {
        std::string text = got.error();
        n.transfer.error_truncated = text.size() > error_text_limit;
        if (n.transfer.error_truncated)
            text.resize(error_text_limit);
        spdlog::warn("{}: fetch failed: {}", path, text);
        n.transfer.last_error = text;
        n.transfer.last_error_at_ms = now_ms();
    }
    save(n);
    m_fetched.notify_all();
}

bool Workspace::durable_copy(Node const& n) const
{
    return m_replica && m_replica_reachable && n.content && n.replicated == n.content && m_replica->holds(*n.content);
}

Outcome<void> Workspace::evict(Node& n, bool destructive)
{
    if (n.kind == Kind::Folder)
        return fail(EISDIR);
    if (n.kind != Kind::File)
        return fail(EINVAL);
    if (n.pinned || pinned_by_parent(n))
        return fail(EPERM);
    if (!n.resident)
        return {};
    // Content open for writing, unsaved or moving is not evicted now; the caller may ask again
    // later. Readers keep the bytes they opened: their descriptor outlives the working file.
    if (n.writers > 0 || n.dirty || n.fetching || !n.content)
        return fail(EAGAIN);
    if (!destructive && !durable_copy(n))
        return fail(EBUSY);
    m_content->drop_working(n.id);
    ::unlink(m_content->object_path(*n.content).c_str());
    n.resident = false;
    save(n);
    spdlog::info("{}: evicted{}", path_of(n), destructive ? " without a verified replica" : "");
    return {};
}

}
