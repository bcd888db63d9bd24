// The workspace a mount shows: the tree of records, their content and projections, behind one lock.
#pragma once

#include "catalog.hpp"
#include "content_store.hpp"
#include "record.hpp"
#include "replica_log.hpp"
#include "replica_store.hpp"
#include "share_grants.hpp"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <sstream>
#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace workspace {

// File-system answers: a value or an errno.
template <class T>
using Outcome = std::expected<T, int>;
inline std::unexpected<int> fail(int err) { return std::unexpected(err); }

using Ino = std::uint64_t;
inline constexpr Ino root_ino = 1;

enum class IndexFormat { V3, V2, Single, None };

class StreamedFetch;

struct Options {
    std::filesystem::path store;
    std::optional<std::filesystem::path> replica; // a folder, or an http(s) URL of a WebDAV collection
    DavCredentials replica_credentials;
    std::string device = "this-device";
    // The person's and this device's keys; without it they are derived (docs/design.md).
    std::optional<std::filesystem::path> identity;
    IndexFormat index = IndexFormat::V3;
    // Skip fsync (benchmark set-up): a killed daemon still loses nothing, a power cut may lose recent versions.
    bool durable = true;
    // How often the other devices' logs are read (0: only when asked, and at start).
    std::uint32_t sync_interval_ms = 2000;
};

struct Node : Record {
    Ino ino = 0;
    Ino parent_ino = 0;
    std::map<std::string, Ino, std::less<>> children;
    bool unlinked = false;
    int open_handles = 0;
    int writers = 0; // handles opened for writing

    bool fetching = false;
    // While a fetch hands out chunks as they are verified; readers opened meanwhile read through it.
    std::shared_ptr<StreamedFetch> stream;
    std::uint64_t write_generation = 0;
    Transfer transfer;
    std::optional<std::string> history_cache;
    // The last change of the permission bits, here or from another device: the later one wins on
    // both sides (the device name breaks a tie). Zero: none since the service started.
    std::uint64_t mode_set_ms = 0;
    std::string mode_set_by;
};

struct Handle {
    Ino ino = 0;
    int fd = -1;
    bool written = false;
    bool writer = false;
    // Set when the handle reads content still being fetched: each read waits for its chunks.
    std::shared_ptr<StreamedFetch> stream;
};

struct DirItem {
    std::string name;
    struct stat st {};
};

struct IndexEntry {
    Id id {};
    std::string path;
    bool is_dir = false;
};

struct IndexCache {
    std::uint64_t generation = 0;
    std::string revision;
    std::vector<IndexEntry> entries; // by record id
    std::vector<std::string> cursors; // one per v3 page, chosen afresh for every revision
};

struct Creator {
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
};

class Workspace {
public:
    [[nodiscard]] static Result<std::unique_ptr<Workspace>> open(Options const& options);
    ~Workspace();
    Workspace(Workspace const&) = delete;
    Workspace& operator=(Workspace const&) = delete;

    // Told when an item's cached attributes or content changed behind the kernel's back.
    void on_invalidate(std::function<void(Ino)> callback);
    // Told when a name in a folder appeared, went or moved behind the kernel's back.
    void on_invalidate_entry(std::function<void(Ino, std::string const&)> callback);
    // While set, the items whose content a request on this thread changes are noted in `into`
    // rather than queued: its handler tells the kernel (invalidate()) as soon as it has replied,
    // since the kernel holds the item until then. nullptr: queued for the transfer thread.
    static void note_invalidations(std::vector<Ino>* into);
    void invalidate(std::vector<Ino> const& inodes);
    // The folder holding an item (the root for the root).
    Ino parent_of(Ino ino);

    // Names and attributes of items.
    Outcome<struct stat> lookup(Ino parent, std::string_view name);
    Outcome<struct stat> getattr(Ino ino, Handle const* handle);
    struct AttrChange {
        std::optional<std::uint32_t> mode, uid, gid;
        std::optional<std::uint64_t> size;
        std::optional<std::int64_t> mtime_ns, atime_ns;
    };
    Outcome<struct stat> setattr(Ino ino, AttrChange const& change, Handle* handle);
    Outcome<struct stat> make(Ino parent, std::string_view name, Kind kind, std::uint32_t mode, Creator creator,
        std::string_view link_target = {});
    Outcome<void> remove(Ino parent, std::string_view name, bool folder);
    Outcome<void> rename(Ino parent, std::string_view name, Ino new_parent, std::string_view new_name, unsigned flags);
    Outcome<std::string> readlink(Ino ino);
    Outcome<std::vector<DirItem>> list(Ino ino);

    // Content; opening an item whose bytes are not here fetches them first, or for a reader starts a
    // fetch whose chunks it is served as they are verified. Reads go straight to the handle's
    // descriptor of the working file (or of the file being fetched).
    Outcome<Handle*> open_file(Ino ino, int flags);
    Outcome<std::size_t> write(Handle* handle, char const* data, std::size_t size, off_t offset);
    // Records a version when the handle wrote.
    Outcome<void> flush(Handle* handle);
    void release(Handle* handle);

    // Projections (read), control requests (written).
    Outcome<std::string> get_attribute(Ino ino, std::string_view name);
    Outcome<std::string> list_attributes(Ino ino);
    Outcome<void> set_attribute(Ino ino, std::string_view name, std::string_view value);

    // Requests of the control command; answers a text for the operator.
    Result<std::string> control(std::string_view request);
    // A version made on another device from an older parent: a second head and an open conflict.
    Result<std::string> record_conflict(std::string_view path, std::string_view device, std::string_view content);
    // Waits until no transfer is queued or running (tests and the control command).
    void wait_idle();
    // Publishes this store's changes to the replica's log and applies the other stores' entries.
    Result<std::string> sync_now();

    // The share grants of the records, and what sharing needs to know of one record.
    ShareGrants& grants() { return *m_grants; }
    struct SharedItem {
        std::string path; // below the root, beginning with "/"
        Kind kind = Kind::File;
    };
    std::optional<SharedItem> shared_item(Id const& record);
    Digest const& person() const { return m_person; }

    std::filesystem::path const& store() const { return m_options.store; }
    // Counts requests served through the mount (reported by the control request "requests").
    void note_request() { ++m_requests; }

private:
    explicit Workspace(Options options) : m_options(std::move(options)) { }
    [[nodiscard]] Result<void> load();
    [[nodiscard]] Result<void> recover();
    [[nodiscard]] Result<void> load_actor();

    // Everything below runs with m_mutex held unless it says otherwise.
    Node* node(Ino ino);
    Node* child(Node const& folder, std::string_view name);
    // The item at a "/"-separated path below the root, or nullptr; the caller holds m_mutex.
    Node* node_at(std::string_view path);
    Node& adopt(Record record, Ino parent);
    struct stat stat_of(Node const& n) const;
    std::string path_of(Node const& n) const;
    bool pinned_by_parent(Node const& n) const;
    bool is_below(Node const& n, Ino ancestor) const;
    void save(Node& n);
    void touch_folder(Node& folder, std::int64_t now);
    void forget_item(Node& n, std::int64_t now);
    void changed();

    // Content; these take the lock themselves.
    Outcome<void> commit(Ino ino);
    Outcome<void> ensure_resident(Ino ino);
    Outcome<void> fetch(Ino ino, std::unique_lock<std::mutex>& lock);
    // Ends a fetch (with the lock held): resident, or the failure recorded for the projections.
    void settle_fetch(Node& n, Result<void> const& got, std::string const& path, bool record_failure);
    // A fetch of a not-resident file whose chunk list is known, started on a thread of its own (or the
    // one already running); nothing when the file must be fetched whole first.
    struct Fetcher {
        std::thread thread;
        bool done = false; // set, with the lock held, as the thread's last act
    };
    std::shared_ptr<StreamedFetch> start_streamed_fetch(Ino ino);
    void run_streamed_fetch(Ino ino, std::shared_ptr<StreamedFetch> stream, Fetcher& self);
    Outcome<void> evict(Node& n, bool destructive);
    Outcome<void> control_request(Node& n, std::string_view name, std::string_view value);
    bool durable_copy(Node const& n) const;

    // Projections, built on request.
    std::string availability_json(Node const& n) const;
    std::string history_json(Node& n);
    std::string metadata_json(Node const& n) const;
    std::optional<std::string> index_attribute(std::string_view name);
    std::vector<std::string> index_names() const;
    void rebuild_index();
    std::vector<std::string> projection_names(Node const& n) const;

    // History: heads, reads, checked restores and conflicts (workspace_history.cpp, history_restore.cpp,
    // conflicts.cpp).
    std::vector<Id> heads_of(Node const& n) const;
    Digest frontier_of(Node const& n) const;
    Id workspace_id() const;
    std::optional<std::string> history_attribute(Node& n, std::string_view name, int& err);
    std::string review_json(Node const& n) const;
    Outcome<std::string> history_read(Node& n, std::string_view name);
    Outcome<std::string> history_page(Node& n, std::size_t limit, std::optional<Id> const& after);
    Outcome<std::string> version_content(Node const& n, Id const& version, std::size_t limit);
    Outcome<std::string> object_bytes(Digest const& digest, std::size_t limit);
    Outcome<Digest> store_object(std::string_view bytes);
    Outcome<void> checked_restore(Node& n, std::string_view request);
    Outcome<void> history_control(Node& n, std::string_view request);
    Outcome<Id> content_before(Node const& n, Id const& intent, std::optional<RestoreIntent>& found);
    // Makes `content` the file's bytes as a new version `id`; settles the conflict or intent with it.
    Outcome<Version> add_version(Node& n, Id const& id, std::optional<Digest> const& content, std::vector<Id> parents,
        std::string provenance, Conflict const* conflict = nullptr, RestoreIntent const* intent = nullptr);
    Outcome<void> resolve_conflict(Node& n, Id const& conflict, std::string_view strategy, Id const& version);
    Outcome<void> keep_beside(Node& n, Digest const& content);
    Outcome<Node*> make_locked(Node& folder, std::string_view name, Kind kind, std::uint32_t mode, Creator creator,
        std::string_view link_target = {});
    Conflict* find_conflict(Node const& n, Id const& id);
    std::optional<std::string> merge_preflight_json(Node const& n, Id const& conflict);
    struct Sides {
        std::string base, current, incoming;
    };
    std::optional<Sides> conflict_sides(Node const& n, Conflict const& c);

    // The background transfers: uploads after a commit, fetches for pins and retries.
    enum class Job { Upload, Fetch, Invalidate };
    void queue(Job job, Ino ino);
    // The kernel's caches of the item are stale: told after the reply, or queued ahead of transfers.
    void invalidate_later(Ino ino);
    void queue_fetches_below(Node const& n);
    void queue_pending_uploads();
    void run_transfers();
    void upload(Ino ino);
    // Records a transfer's progress; while transfers are held (demonstrations), waits half-way.
    void transfer_progress(Node& n, std::uint64_t done);
    Result<std::string> remote_edit(std::string_view path, std::filesystem::path const& source);
    Result<std::string> record_conflict_request(std::istringstream& words);

    // Sync with the other stores through the replica's logs (sync_publish.cpp, sync_apply.cpp).
    struct Invalidations {
        std::vector<Ino> inodes;
        std::vector<std::pair<Ino, std::string>> entries;
        bool deferred = false; // an entry waits for a later pass
    };
    enum class Applied { Done, Later };
    [[nodiscard]] Result<void> start_sync();
    void sync_loop();
    struct PassCount {
        std::size_t published = 0, applied = 0;
        bool deferred = false;
    };
    [[nodiscard]] Result<PassCount> sync_pass();
    [[nodiscard]] Result<std::size_t> publish_outbox();
    struct Outgoing {
        std::string text;
        std::optional<Digest> content;
        bool uploading = false; // the file's current content, which the upload worker sends
    };
    std::optional<Outgoing> outbox_entry(OutboxRow const& row);
    [[nodiscard]] Result<std::size_t> pull_log(std::string const& log, Invalidations& changed_items);
    Applied apply_entry(LogEntry const& entry, Invalidations& changed_items);
    Applied apply_version(LogEntry const& entry, Node& n, Invalidations& changed_items);
    Applied apply_conflicting(LogEntry const& entry, Node& n, Invalidations& changed_items);
    Applied apply_create(LogEntry const& entry, Invalidations& changed_items);
    Applied apply_move(LogEntry const& entry, Node& n, Invalidations& changed_items);
    Applied apply_delete(LogEntry const& entry, Node& n, Invalidations& changed_items);
    Applied apply_mode(LogEntry const& entry, Node& n, Invalidations& changed_items);
    void note_change(LogEntry entry);
    Placement placement_of(Node const& n) const;
    Node* node_of_record(Id const& record);

    Options m_options;
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<ShareGrants> m_grants;
    std::unique_ptr<ContentStore> m_content;
    std::unique_ptr<ReplicaStore> m_replica;
    Digest m_person {};
    Digest m_device {};
    Id const m_mount_lifetime = random_id();
    std::map<Id, std::vector<Conflict>> m_conflicts; // by record, oldest first

    std::mutex m_mutex;
    std::condition_variable m_fetched;
    std::mutex m_commit_mutex;
    std::unordered_map<Ino, std::unique_ptr<Node>> m_nodes;
    std::map<Id, Ino> m_by_record; // the items in the tree, by record id
    std::unordered_set<Handle*> m_handles; // closed at the end when the kernel did not release them
    Ino m_next_ino = root_ino;
    std::uint64_t m_tree_generation = 0;
    bool m_replica_reachable = true;
    bool m_fail_next_fetch = false;
    bool m_hold_transfers = false;
    std::condition_variable m_hold_changed;
    std::atomic<std::uint64_t> m_requests { 0 };
    std::function<void(Ino)> m_invalidate;
    std::function<void(Ino, std::string const&)> m_invalidate_entry;
    std::mutex m_notify_mutex; // held while telling the kernel, so a callback is not dropped mid-call

    std::string m_log_id; // this store's log in the replica
    // The latest entry of this store's log, and what its head says (-1: not known yet).
    std::int64_t m_published_seq = -1;
    std::int64_t m_head_seq = -1;
    // When each other log was last listed whole (the pass otherwise trusts its head).
    std::map<std::string, std::chrono::steady_clock::time_point> m_logs_listed;
    [[nodiscard]] Result<void> write_head();
    std::mutex m_sync_serial; // one pass at a time
    std::condition_variable m_sync_wake;
    bool m_sync_wanted = false;
    std::thread m_sync_thread;

    std::deque<std::pair<Job, Ino>> m_jobs;
    int m_running_jobs = 0;
    bool m_stopping = false;
    std::condition_variable m_jobs_changed;
    std::thread m_worker;
    std::list<Fetcher> m_fetchers; // streamed fetches, joined when the next starts and at the end

    // The record index published on the root, rebuilt when the tree changed.
    std::unique_ptr<IndexCache> m_index;
};

std::int64_t now_ns();
std::uint64_t now_ms();

}
