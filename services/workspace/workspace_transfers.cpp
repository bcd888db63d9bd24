// Background transfers (uploads after a commit, fetches for pins and retries) and the control requests.
#include "identity.hpp"
#include "workspace.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace workspace {

// Runs one job queue, `m_jobs`, holding uploads, fetches and kernel invalidations. `run_transfers`
// pops one job at a time, releases `m_mutex` while the job runs, and counts running jobs so
// `wait_idle` can tell when all work is done. `invalidate_later` either collects inodes into a
// per-thread list set by `note_invalidations` or puts an Invalidate job at the front of the queue.
// `upload` sends a file's content to the replica, records it as replicated and wakes the log sync.
// `control` parses one verb and dispatches it: reachability switches, fetch failure, holding
// transfers, a remote edit, a recorded conflict, an explicit sync, or waiting for idle.
void Workspace::queue(Job job, Ino ino)
{
    // A job already queued for the same inode is not queued again, so a file committed twice
    // before its upload starts is sent once.
    for (auto const& queued : m_jobs)
        if (queued == std::pair { job, ino })
            return;
    // Only uploads are marked Queued, and only from Idle, so a transfer already under way keeps
    // its phase.
    if (Node* n = node(ino); n && job == Job::Upload && n->transfer.phase == Phase::Idle)
        n->transfer.phase = Phase::Queued;
    m_jobs.emplace_back(job, ino);
    m_jobs_changed.notify_all();
}

namespace {

// A null pointer means invalidations go to the job queue instead of a caller's list.
thread_local std::vector<Ino>* t_invalidations = nullptr;

}

void Workspace::note_invalidations(std::vector<Ino>* into) { t_invalidations = into; }

void Workspace::invalidate_later(Ino ino)
{
    if (t_invalidations) {
        t_invalidations->push_back(ino);
        return;
    }
    // Ahead of uploads and fetches, which can take minutes.
    m_jobs.emplace_front(Job::Invalidate, ino);
    m_jobs_changed.notify_all();
}

void Workspace::invalidate(std::vector<Ino> const& inodes)
{
    if (inodes.empty())
        return;
    // The callback is copied under `m_mutex` and then called outside it; `m_notify_mutex` keeps
    // calls from different threads apart.
    std::function<void(Ino)> inode;
    {
        std::lock_guard lock(m_mutex);
        inode = m_invalidate;
    }
    std::lock_guard notify(m_notify_mutex);
    for (Ino ino : inodes)
        if (inode)
            inode(ino);
}

// Walks the subtree recursively, including `n` itself, queueing a fetch for each file not on this
// device.
void Workspace::queue_fetches_below(Node const& n)
{
    if (n.kind == Kind::File && !n.resident)
        queue(Job::Fetch, n.ino);
    for (auto const& [name, ino] : n.children)
        queue_fetches_below(*m_nodes.at(ino));
}

void Workspace::queue_pending_uploads()
{
    std::lock_guard lock(m_mutex);
    if (!m_replica)
        return;
    // A file needs an upload when its current content differs from the digest last sent to the
    // replica.
    for (auto const& [ino, n] : m_nodes)
        if (n->kind == Kind::File && !n->unlinked && n->content && n->replicated != n->content)
            queue(Job::Upload, ino);
}

void Workspace::run_transfers()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Stopping is checked first, so jobs still queued are dropped when the daemon ends.
        m_jobs_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        auto const [job, ino] = m_jobs.front();
        m_jobs.pop_front();
        // The job counts as running before the lock is released, so `wait_idle` never sees an
        // empty queue while a job is still in flight.
        ++m_running_jobs;
        lock.unlock();
        if (job == Job::Upload)
            upload(ino);
        else if (job == Job::Invalidate) {
            // Not from the request handler that changed the content: the kernel may hold the inode there.
            if (m_invalidate)
                m_invalidate(ino);
        } else
            (void)ensure_resident(ino);
        lock.lock();
        // Waking waiters after each job lets `wait_idle` see the queue drain.
        --m_running_jobs;
        m_jobs_changed.notify_all();
    }
}

void Workspace::upload(Ino ino)
{
    std::unique_lock lock(m_mutex);
    Node* n = node(ino);
    // With nothing left to send, a Queued phase returns to Idle.
    if (!n || n->unlinked || !n->content || n->replicated == n->content) {
        if (n && n->transfer.phase == Phase::Queued)
            n->transfer.phase = Phase::Idle;
        return;
    }
    if (!m_replica_reachable) {
        n->transfer.phase = Phase::Queued; // sent again when the replica is back
        return;
    }
    // The digest is copied before unlocking, because `n->content` can change while the upload
    // runs.
    Digest const digest = *n->content;
    n->transfer.phase = Phase::Uploading;
    n->transfer.completed = 0;
    n->transfer.total = n->size;
    std::string const path = path_of(*n);
    lock.unlock();
    auto put = m_replica->put(digest, m_content->object_path(digest), [&](std::uint64_t done) {
        transfer_progress(*n, done);
        return true;
    });
    lock.lock();
    // The phase goes back to Idle whatever the outcome; a failed upload is not queued again here.
    n->transfer.phase = Phase::Idle;
    n->transfer.total.reset();
    if (!put) {
        spdlog::warn("{}: upload failed: {}", path, put.error());
        return;
    }
    // The digest actually sent is recorded, so if the content changed meanwhile, `replicated`
    // still differs from `content` and `queue_pending_uploads` sends it again.
    n->replicated = digest;
    save(*n);
    spdlog::debug("{}: uploaded", path);
    // The content is durable: its version may go to the log now.
    m_sync_wanted = true;
    m_sync_wake.notify_all();
}

void Workspace::transfer_progress(Node& n, std::uint64_t done)
{
    std::unique_lock lock(m_mutex);
    // Without a known total, the reported amount stands in as the total.
    std::uint64_t const total = n.transfer.total.value_or(done);
    // Never backwards: a streamed fetch reports from two threads.
    n.transfer.completed = std::max(n.transfer.completed, std::min(done, total));
    // Held transfers show exactly half, however coarse their steps (a streamed fetch reports whole
    // chunks). Bounded, so a forgotten hold never keeps the daemon from ending.
    if (m_hold_transfers && done * 2 >= total) {
        n.transfer.completed = total / 2;
        m_hold_changed.wait_for(lock, std::chrono::seconds(60), [&] { return !m_hold_transfers || m_stopping; });
        // After the hold ends, progress is raised again to the amount actually reported.
        n.transfer.completed = std::max(n.transfer.completed, std::min(done, total));
    }
}

void Workspace::wait_idle()
{
    std::unique_lock lock(m_mutex);
    // Returns once the queue is empty and no job runs, or once the daemon is stopping.
    m_jobs_changed.wait(lock, [&] { return m_stopping || (m_jobs.empty() && m_running_jobs == 0); });
}

Result<std::string> Workspace::control(std::string_view request)
{
    std::istringstream words { std::string(request) };
    std::string verb;
    words >> verb;
    // `queue_pending_uploads` takes `m_mutex` itself, so it runs only after the block that set the
    // flag has released the lock.
    if (verb == "replica-unreachable" || verb == "replica-reachable") {
        {
            std::lock_guard lock(m_mutex);
            m_replica_reachable = verb == "replica-reachable";
        }
        if (verb == "replica-reachable")
            queue_pending_uploads();
        return verb == "replica-reachable" ? std::string("replica reachable") : std::string("replica unreachable");
    }
    if (verb == "fail-next-fetch") {
        std::lock_guard lock(m_mutex);
        m_fail_next_fetch = true;
        return std::string("the next fetch fails");
    }
    if (verb == "hold-transfers" || verb == "release-transfers") {
        {
            std::lock_guard lock(m_mutex);
            m_hold_transfers = verb == "hold-transfers";
        }
        m_hold_changed.notify_all();
        return verb == "hold-transfers" ? std::string("transfers pause half-way") : std::string("transfers go on");
    }
    if (verb == "requests")
        return std::to_string(m_requests.load());
    if (verb == "wait-idle") {
        wait_idle();
        return std::string("idle");
    }
    if (verb == "remote-edit") {
        std::string path, source;
        // Both words are required; a missing one leaves its string empty and gives the usage
        // error.
        words >> path >> source;
        if (path.empty() || source.empty())
            return error("remote-edit needs the item's path below the root and a file with the new content");
        return remote_edit(path, source);
    }
    if (verb == "record-conflict")
        return record_conflict_request(words);
    if (verb == "sync-now")
        return sync_now();
    return error("unknown request \"" + verb + "\" (known: replica-unreachable, replica-reachable, fail-next-fetch, "
                 "remote-edit PATH FILE, record-conflict PATH [--device NAME] (--content-file FILE | --text TEXT), "
                 "wait-idle, hold-transfers, release-transfers, sync-now)");
}

Result<std::string> Workspace::remote_edit(std::string_view path, std::filesystem::path const& source)
{
    if (!m_replica)
        return error("this workspace has no replica, so no other device can edit it");
    // The new content is copied and hashed into the store's tmp folder, sent to the replica, and
    // the staged copy is removed whether or not the put succeeded.
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return error(system_error("open " + source.string(), errno));
    auto const staged = m_content->root() / "tmp" / ("remote-" + std::to_string(now_ns()));
    auto filed = copy_and_hash(fd, m_content->root() / "tmp", staged, {}, nullptr);
    ::close(fd);
    if (!filed)
        return std::unexpected(filed.error());
    auto put = m_replica->put(filed->digest, staged);
    ::unlink(staged.c_str());
    if (!put)
        return std::unexpected(put.error());

    std::unique_lock lock(m_mutex);
    Node* n = node_at(path);
    if (!n || n->kind != Kind::File)
        return error("no file at " + std::string(path));
    // An open, dirty or fetching file is refused, so the edit does not race with local writes or a
    // transfer.
    if (n->open_handles > 0 || n->dirty || n->fetching)
        return error("the file is in use here; try again when it is closed");
    Version v;
    v.id = random_id();
    v.record = n->id;
    // The new version's parent is the file's current version, when there is one.
    if (n->version)
        v.parents.push_back(*n->version);
    auto const other = derived_actor("another device");
    v.person = other.person;
    v.device = other.device;
    v.time_ms = now_ms();
    v.content = filed->digest;
    v.metadata_hash = sha256(n->name + "\n" + std::to_string(n->mode) + "\n" + std::to_string(filed->size));
    v.provenance = "Edit";
    // The working copy is dropped and the file is marked not resident, so the next read fetches
    // the new content from the replica.
    if (n->resident)
        m_content->drop_working(n->id);
    n->version = v.id;
    n->content = v.content;
    // Setting `replicated` to the new content keeps `upload` from sending it back.
    n->replicated = v.content;
    n->size = filed->size;
    n->media = filed->media;
    n->resident = false;
    n->mtime_ns = n->ctime_ns = now_ns();
    n->history_cache.reset();
    // Made here for another device: not this store's change to publish.
    if (auto r = m_catalog->commit_version(v, *n, nullptr, nullptr, false); !r)
        return std::unexpected(r.error());
    Ino const ino = n->ino;
    // The callback is copied under the lock and called after unlocking, like the invalidations in
    // `invalidate`.
    auto invalidate = m_invalidate;
    lock.unlock();
    if (invalidate)
        invalidate(ino);
    return "version " + format_uuid(v.id);
}

// "PATH [--device NAME] (--content-file FILE | --text TEXT…)": the text is the rest of the line.
Result<std::string> Workspace::record_conflict_request(std::istringstream& words)
{
    // Without `--device`, the conflict is attributed to "another device".
    std::string path, word, device = "another device", content;
    bool have_content = false;
    words >> path;
    while (words >> word) {
        if (word == "--device" && (words >> device)) {
            continue;
        } else if (word == "--content-file" && (words >> word)) {
            std::ifstream in(word, std::ios::binary);
            if (!in)
                return error("cannot read " + word);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            content = bytes.str();
            have_content = true;
        } else if (word == "--text") {
            // `get` skips the single space after `--text`, and reading up to a NUL takes the rest
            // of the line, spaces included, which also ends the loop.
            words.get();
            std::getline(words, content, '\0');
            have_content = true;
        } else {
            return error("record-conflict: unexpected " + word);
        }
    }
    if (path.empty() || !have_content)
        return error("record-conflict needs PATH and --content-file FILE or --text TEXT");
    return record_conflict(path, device, content);
}

}
