/*
 * Opens a workspace and keeps its in-memory tree of records. `open` builds the catalog, share
 * grants, content store and optional replica, then loads keys and conflicts, rebuilds the tree,
 * repairs working copies left by a crash, and only then starts the transfer worker and sync. Nodes
 * live in `m_nodes` by inode, `m_by_record` maps record ids to inodes, and each folder's
 * `children` maps names to inodes. The destructor sets `m_stopping`, wakes and joins every thread,
 * and closes handles the kernel never released.
 */
#include "workspace.hpp"
#include "identity.hpp"
#include "streamed_fetch.hpp"

#include <spdlog/spdlog.h>
#include <sodium.h>

#include <ctime>
#include <unistd.h>

namespace workspace {

// Wall-clock time in nanoseconds since the epoch: tv_sec 2 and tv_nsec 5 give 2000000005.
std::int64_t now_ns()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::uint64_t now_ms() { return std::uint64_t(now_ns() / 1'000'000); }

// The order matters: grants and keys are read from the catalog, and recovery walks the tree that
// `load` builds. If a step after the worker starts fails, dropping `ws` runs the destructor, which
// stops and joins that thread.
Result<std::unique_ptr<Workspace>> Workspace::open(Options const& options)
{
    std::unique_ptr<Workspace> ws(new Workspace(options));
    auto catalog = Catalog::open(options.store / "catalog.sqlite", options.durable);
    if (!catalog)
        return std::unexpected(catalog.error());
    ws->m_catalog = std::move(*catalog);
    auto grants = ShareGrants::load(*ws->m_catalog);
    if (!grants)
        return std::unexpected(grants.error());
    ws->m_grants = std::move(*grants);
    auto content = ContentStore::open(options.store, options.durable);
    if (!content)
        return std::unexpected(content.error());
    ws->m_content = std::move(*content);
    if (options.replica) {
        // An http(s) replica is a WebDAV collection and uses a temporary folder inside the store;
        // any other path is a plain folder.
        auto replica = is_replica_url(options.replica->native())
            ? open_webdav_replica(options.replica->native(), options.replica_credentials, options.store / "tmp")
            : open_folder_replica(*options.replica);
        if (!replica)
            return std::unexpected(replica.error());
        ws->m_replica = std::move(*replica);
    }
    if (auto r = ws->load_actor(); !r)
        return std::unexpected(r.error());
    if (auto r = ws->load(); !r)
        return std::unexpected(r.error());
    if (auto r = ws->recover(); !r)
        return std::unexpected(r.error());
    // The raw pointer stays valid because the destructor joins `m_worker` before the members go
    // away.
    ws->m_worker = std::thread([w = ws.get()] { w->run_transfers(); });
    if (auto r = ws->start_sync(); !r)
        return std::unexpected(r.error());
    ws->queue_pending_uploads();
    return ws;
}

// Streams are abandoned and the flag is set under the lock, so every waiter sees `m_stopping` once
// it is woken below. Only after that are the threads joined.
Workspace::~Workspace()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto& [ino, n] : m_nodes)
            if (n->stream)
                n->stream->abandon("the service is stopping");
    }
    m_jobs_changed.notify_all();
    m_hold_changed.notify_all();
    m_sync_wake.notify_all();
    // No fetch starts once stopping is set, so the list no longer changes.
    for (auto& fetcher : m_fetchers)
        fetcher.thread.join();
    if (m_worker.joinable())
        m_worker.join();
    if (m_sync_thread.joinable())
        m_sync_thread.join();
    for (Handle* h : m_handles) {
        ::close(h->fd);
        delete h;
    }
}

// An identity file supplies both keys. Otherwise the person key comes from a 32-byte seed kept as
// a catalog setting.
Result<void> Workspace::load_actor()
{
    if (m_options.identity) {
        auto identity = load_or_create_identity(*m_options.identity, "Workspace user", m_options.device);
        if (!identity)
            return std::unexpected(identity.error());
        auto const actor = actor_of(*identity);
        m_person = actor.person;
        m_device = actor.device;
    } else {
        // A root key of this store's own, and a device key that follows the device name.
        auto seed = m_catalog->setting("person-seed");
        if (!seed)
            return std::unexpected(seed.error());
        // A seed that is missing or not 32 bytes long is replaced by a fresh random one, which
        // yields a different person key.
        if (!*seed || (*seed)->size() != 32) {
            std::string key(32, '\0');
            randombytes_buf(key.data(), key.size());
            if (auto r = m_catalog->set_setting("person-seed", key); !r)
                return r;
            *seed = key;
        }
        m_person = public_key(*bytes_from_blob<32>((*seed)->data(), 32));
        m_device = derived_device_key(m_options.device);
    }
    auto conflicts = m_catalog->conflicts();
    if (!conflicts)
        return std::unexpected(conflicts.error());
    // Conflicts are grouped by record, in the order the catalog returns them.
    for (auto& c : *conflicts)
        m_conflicts[c.record].push_back(std::move(c));
    return {};
}

// Records are grouped by parent id. A record with no parent becomes the root, and if there are
// several, only the last one is kept.
Result<void> Workspace::load()
{
    auto records = m_catalog->load_records();
    if (!records)
        return std::unexpected(records.error());
    std::map<Id, std::vector<Record>> by_parent;
    std::optional<Record> root;
    for (auto& r : *records) {
        if (!r.parent)
            root = std::move(r);
        else
            by_parent[*r.parent].push_back(std::move(r));
    }
    // A store with no root gets a new 0755 folder owned by the service's own uid and gid, and it
    // is saved at once.
    if (!root) {
        Record r;
        r.id = random_id();
        r.kind = Kind::Folder;
        r.mode = 0755;
        r.uid = ::getuid();
        r.gid = ::getgid();
        r.mtime_ns = r.ctime_ns = r.atime_ns = now_ns();
        if (auto saved = m_catalog->save(r); !saved)
            return saved;
        root = std::move(r);
    }
    // The root is adopted first, so it receives `root_ino`, which is where `m_next_ino` starts.
    // The rest is placed depth-first through a stack of folders.
    std::vector<Ino> pending { adopt(std::move(*root), 0).ino };
    std::size_t placed = 1;
    while (!pending.empty()) {
        Ino const folder = pending.back();
        pending.pop_back();
        auto found = by_parent.find(m_nodes[folder]->id);
        if (found == by_parent.end())
            continue;
        for (auto& r : found->second) {
            Node& n = adopt(std::move(r), folder);
            ++placed;
            if (n.kind == Kind::Folder)
                pending.push_back(n.ino);
        }
        // Each parent group is adopted only once. Records whose parent is never reached are never
        // adopted.
        by_parent.erase(found);
    }
    // `placed` includes a root created above, so the expected count gets one extra in that case.
    if (placed != records->size() + (records->empty() ? 1 : 0))
        spdlog::warn("catalog: {} records are not below the root and stay hidden", records->size() + 1 - placed);
    spdlog::info("catalog: {} items", placed);
    return {};
}

// Checks each file's resident flag against whether its working file exists on disk.
Result<void> Workspace::recover()
{
    std::vector<Ino> unsettled;
    for (auto& [ino, n] : m_nodes) {
        if (n->kind != Kind::File)
            continue;
        struct stat st;
        bool const present = ::stat(m_content->working_path(n->id).c_str(), &st) == 0;
        // A resident file without a working copy: if content is known, it is marked not resident
        // so it gets fetched. Otherwise an empty working file is created.
        if (n->resident && !present) {
            if (n->content) {
                spdlog::warn("recovery: the working copy of {} is missing; its content will be fetched", path_of(*n));
                n->resident = false;
                n->dirty = false;
                save(*n);
                continue;
            }
            if (auto made = m_content->create_working(n->id); !made)
                return made;
        }
        if (n->resident && present)
            n->size = std::uint64_t(st.st_size);
        // Bytes written before a crash but never recorded become a version now, so nothing is lost.
        if (n->resident && (n->dirty || !n->version))
            unsettled.push_back(ino);
    }
    // Commits run after the walk because `commit` takes the lock itself and works from an inode.
    for (Ino ino : unsettled) {
        spdlog::info("recovery: recording the unsaved content of {}", path_of(*m_nodes[ino]));
        if (auto r = commit(ino); !r)
            return error(system_error("recovery of a working copy", r.error()));
    }
    return {};
}

// Wraps a record in a new node with the next inode number and links it into the lookup maps. A
// persisted last error is copied into the transfer state that the projections read. `emplace` does
// not replace a sibling that already has the same name.
Node& Workspace::adopt(Record record, Ino parent)
{
    auto n = std::make_unique<Node>();
    static_cast<Record&>(*n) = std::move(record);
    n->ino = m_next_ino++;
    n->parent_ino = parent;
    if (n->last_error) {
        n->transfer.last_error = n->last_error;
        n->transfer.last_error_at_ms = n->last_error_at_ms;
    }
    Node& ref = *n;
    m_by_record[ref.id] = ref.ino;
    if (parent)
        m_nodes[parent]->children.emplace(ref.name, ref.ino);
    m_nodes.emplace(ref.ino, std::move(n));
    return ref;
}

Node* Workspace::node(Ino ino)
{
    auto found = m_nodes.find(ino);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

Node* Workspace::child(Node const& folder, std::string_view name)
{
    auto found = folder.children.find(name);
    return found == folder.children.end() ? nullptr : node(found->second);
}

// Empty pieces are skipped, so "/a//b" finds the same node as "a/b". An empty path gives the root,
// and any missing piece gives nullptr.
Node* Workspace::node_at(std::string_view path)
{
    Node* n = node(root_ino);
    while (n && !path.empty()) {
        auto const slash = path.find('/');
        std::string_view const piece = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!piece.empty())
            n = child(*n, piece);
    }
    return n;
}

struct stat Workspace::stat_of(Node const& n) const
{
    struct stat st {};
    st.st_ino = n.ino;
    std::uint32_t const type = n.kind == Kind::Folder ? S_IFDIR : n.kind == Kind::Symlink ? S_IFLNK : S_IFREG;
    // Only the permission bits 07777 come from `mode`; the type bits come from `kind`.
    st.st_mode = type | (n.mode & 07777);
    st.st_uid = n.uid;
    st.st_gid = n.gid;
    st.st_size = n.kind == Kind::Symlink ? off_t(n.link_target.size()) : off_t(n.size);
    st.st_blksize = 4096;
    // Blocks count only resident bytes, in 512-byte units rounded up: a size of 1000 gives 2.
    st.st_blocks = n.resident ? (st.st_size + 511) / 512 : 0;
    std::uint64_t subfolders = 0;
    for (auto const& [name, ino] : n.children)
        subfolders += m_nodes.at(ino)->kind == Kind::Folder;
    // A folder's link count is 2 plus its subfolders, and an unlinked item has 0.
    st.st_nlink = n.unlinked ? 0 : n.kind == Kind::Folder ? 2 + subfolders : 1;
    // Nanoseconds are split into seconds and remainder: 1500000000 gives 1 s and 500000000 ns.
    st.st_mtim = { n.mtime_ns / 1'000'000'000, n.mtime_ns % 1'000'000'000 };
    st.st_atim = { n.atime_ns / 1'000'000'000, n.atime_ns % 1'000'000'000 };
    st.st_ctim = { n.ctime_ns / 1'000'000'000, n.ctime_ns % 1'000'000'000 };
    return st;
}

// Prepends names while walking up the parents: "x" inside "docs" inside the root gives "/docs/x".
std::string Workspace::path_of(Node const& n) const
{
    if (n.ino == root_ino)
        return "/";
    std::string path;
    for (Node const* p = &n; p && p->ino != root_ino; p = m_nodes.at(p->parent_ino).get())
        path = "/" + p->name + path;
    return path;
}

// Checks only the ancestors, not `n` itself, and stops after the root, whose `parent_ino` is 0.
bool Workspace::pinned_by_parent(Node const& n) const
{
    for (Ino p = n.parent_ino; p; p = m_nodes.at(p)->parent_ino)
        if (m_nodes.at(p)->pinned)
            return true;
    return false;
}

// Counts `n` itself as below `ancestor`.
bool Workspace::is_below(Node const& n, Ino ancestor) const
{
    for (Ino p = n.ino; p; p = m_nodes.at(p)->parent_ino)
        if (p == ancestor)
            return true;
    return false;
}

// Unlinked items are not written to the catalog. The transfer error is copied back into the record
// fields so that it persists, and a failed save is only logged.
void Workspace::save(Node& n)
{
    if (n.unlinked)
        return;
    n.last_error = n.transfer.last_error;
    n.last_error_at_ms = n.transfer.last_error_at_ms;
    if (auto r = m_catalog->save(n); !r)
        spdlog::error("{}: {}", path_of(n), r.error());
}

void Workspace::touch_folder(Node& folder, std::int64_t now)
{
    folder.mtime_ns = folder.ctime_ns = now;
    save(folder);
}

void Workspace::changed() { ++m_tree_generation; }

// Takes `m_notify_mutex` before `m_mutex`.
void Workspace::on_invalidate(std::function<void(Ino)> callback)
{
    std::lock_guard notify(m_notify_mutex);
    std::lock_guard lock(m_mutex);
    m_invalidate = std::move(callback);
}

// An unknown inode, like the root, answers the root.
Ino Workspace::parent_of(Ino ino)
{
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    return n && n->parent_ino ? n->parent_ino : root_ino;
}

}
