// Sync through the replica: another store's log entries applied here, in order, each at most once.
#include "workspace.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace workspace {

namespace {

constexpr auto relist_interval = std::chrono::minutes(1);

bool contains(std::vector<Id> const& ids, Id const& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// A name beside `name` that `taken` does not hold: "report.txt" → "report 2.txt".
template <class Taken>
std::string free_name(std::string const& name, Taken taken)
{
    if (!taken(name))
        return name;
    auto const dot = name.rfind('.');
    for (int k = 2;; ++k) {
        std::string const candidate = dot == std::string::npos || dot == 0
            ? name + " " + std::to_string(k)
            : name.substr(0, dot) + " " + std::to_string(k) + name.substr(dot);
        if (!taken(candidate))
            return candidate;
    }
}

}

Result<std::size_t> Workspace::pull_log(std::string const& log, Invalidations& changed_items)
{
    auto cursor = m_catalog->sync_cursor(log);
    if (!cursor)
        return std::unexpected(cursor.error());
    // Nothing new by the log's head: no listing. A log without a head (an older service) is listed,
    // and every log now and then, so a head left behind or damaged delays its entries, never loses them.
    auto const now = std::chrono::steady_clock::now();
    auto& listed = m_logs_listed[log];
    if (now - listed < relist_interval) {
        if (auto head = m_replica->get_document(log_head(log))) {
            std::int64_t seq = -1;
            auto const [end, ec] = std::from_chars(head->data(), head->data() + head->size(), seq);
            if (ec == std::errc() && end == head->data() + head->size() && seq <= *cursor)
                return 0;
        }
    }
    listed = now;
    auto names = m_replica->list_documents(log_folder(log));
    if (!names)
        return std::unexpected(names.error());
    std::vector<std::int64_t> pending;
    for (auto const& name : *names)
        if (auto seq = log_sequence(name); seq && *seq > *cursor)
            pending.push_back(*seq);
    std::sort(pending.begin(), pending.end());
    std::size_t applied = 0;
    for (std::int64_t seq : pending) {
        auto text = m_replica->get_document(log_document(log, seq));
        if (!text)
            return std::unexpected(text.error()); // read again on the next pass
        auto entry = decode_entry(*text);
        if (!entry) {
            spdlog::warn("sync: entry {} of log {} is damaged; skipped", seq, log);
        } else if (entry->version && entry->version->content && !m_replica->holds(*entry->version->content)) {
            // Never a version whose bytes nobody can fetch; it may yet arrive.
            spdlog::warn("sync: the replica lacks the content of entry {} of log {}; waiting", seq, log);
            changed_items.deferred = true;
            return applied;
        } else {
            std::lock_guard lock(m_mutex);
            if (apply_entry(*entry, changed_items) == Applied::Later) {
                changed_items.deferred = true;
                return applied;
            }
            ++applied;
        }
        if (auto r = m_catalog->set_sync_cursor(log, seq); !r)
            return std::unexpected(r.error());
    }
    return applied;
}

namespace {

// An item that arrives shows when it was edited, not when it arrived.
std::int64_t modified_at(Version const& v, std::int64_t arrived_ns)
{
    return v.time_ms ? std::min(std::int64_t(v.time_ms) * 1'000'000, arrived_ns) : arrived_ns;
}

}

Workspace::Applied Workspace::apply_entry(LogEntry const& e, Invalidations& changed_items)
{
    Node* n = node_of_record(e.record);
    switch (e.op) {
    case LogOp::Create:
        // A file arrives with its first version: an empty placeholder would take a version of its own
        // when first closed here.
        return n || e.kind == Kind::File ? Applied::Done : apply_create(e, changed_items);
    case LogOp::Version:
        if (!n)
            return apply_create(e, changed_items);
        return apply_version(e, *n, changed_items);
    case LogOp::Move:
        return n ? apply_move(e, *n, changed_items) : Applied::Done;
    case LogOp::Delete:
        return n ? apply_delete(e, *n, changed_items) : Applied::Done;
    case LogOp::Mode:
        return n ? apply_mode(e, *n, changed_items) : Applied::Done;
    }
    return Applied::Done;
}

Workspace::Applied Workspace::apply_create(LogEntry const& e, Invalidations& changed_items)
{
    if (e.version) {
        auto known = m_catalog->version(e.version->id);
        if (!known)
            return Applied::Later;
        // Deleted here after this version arrived: the deletion is the newer news.
        if (*known)
            return Applied::Done;
    }
    Node* folder = e.placement ? node_of_record(e.placement->parent) : nullptr;
    if (!folder || folder->kind != Kind::Folder) {
        spdlog::warn("sync: {} from {} has no folder here; not applied", format_uuid(e.record), e.device_name);
        return Applied::Done;
    }
    auto const now = now_ns();
    Record r;
    r.id = e.record;
    r.parent = folder->id;
    r.name = free_name(e.placement->name, [&](std::string const& name) { return child(*folder, name) != nullptr; });
    r.kind = e.kind;
    r.mode = e.mode;
    r.uid = folder->uid;
    r.gid = folder->gid;
    r.mtime_ns = r.ctime_ns = r.atime_ns = now;
    if (e.version)
        r.mtime_ns = modified_at(*e.version, now);
    r.link_target = e.link_target;
    Result<void> saved;
    if (e.version) {
        // Known by name and size only; opening it fetches the bytes from the replica.
        r.version = e.version->id;
        r.content = r.replicated = e.version->content;
        r.size = e.size;
        r.resident = !e.version->content;
        if (r.resident)
            saved = m_content->create_working(r.id);
        if (saved)
            saved = m_catalog->commit_version(*e.version, r, nullptr, nullptr, false);
    } else {
        saved = m_catalog->save(r);
    }
    if (!saved) {
        spdlog::error("sync: cannot add {}: {}", r.name, saved.error());
        return Applied::Later;
    }
    if (r.name != e.placement->name)
        spdlog::info("sync: {} from {} arrives as {} beside a local item", e.placement->name, e.device_name, r.name);
    Node& n = adopt(std::move(r), folder->ino);
    if (!n.resident && pinned_by_parent(n))
        queue(Job::Fetch, n.ino);
    touch_folder(*folder, now);
    changed();
    changed_items.entries.emplace_back(folder->ino, n.name);
    changed_items.inodes.push_back(folder->ino);
    return Applied::Done;
}

Workspace::Applied Workspace::apply_version(LogEntry const& e, Node& n, Invalidations& changed_items)
{
    Version const& v = *e.version;
    auto known = m_catalog->version(v.id);
    if (!known)
        return Applied::Later;
    if (*known || n.kind != Kind::File)
        return Applied::Done;
    if (n.version && !contains(v.parents, *n.version))
        return apply_conflicting(e, n, changed_items);
    std::string const path = path_of(n);
    // Unsaved or arriving bytes here come first; the entry is tried again on the next pass. Readers
    // keep the bytes they opened: the working file is unlinked under them, not changed.
    if (n.writers > 0 || n.dirty || n.fetching)
        return Applied::Later;
    // A resolution made elsewhere settles the conflicts here between the sides it joins.
    std::vector<Conflict> settled;
    for (auto& c : m_conflicts[n.id])
        if (c.open && contains(v.parents, c.current) && contains(v.parents, c.incoming)) {
            Conflict s = c;
            s.open = false;
            s.strategy = e.strategy.empty() ? std::string("UseOther") : e.strategy;
            s.result = v.id;
            s.person = v.person;
            s.device = v.device;
            s.time_ms = v.time_ms;
            settled.push_back(s);
        }
    Node before = n;
    if (n.resident)
        m_content->drop_working(n.id);
    n.version = v.id;
    n.content = n.replicated = v.content;
    n.size = e.size;
    n.media = {};
    n.resident = !v.content;
    n.ctime_ns = now_ns();
    n.mtime_ns = modified_at(v, n.ctime_ns);
    if (n.resident)
        (void)m_content->create_working(n.id);
    if (auto r = m_catalog->commit_version(v, n, settled.empty() ? nullptr : &settled.front(), nullptr, false); !r) {
        spdlog::error("sync: {}: {}", path, r.error());
        static_cast<Record&>(n) = static_cast<Record const&>(before);
        return Applied::Later;
    }
    for (auto const& s : settled) {
        if (&s != &settled.front())
            if (auto r = m_catalog->save_conflict(s); !r)
                spdlog::error("sync: {}: {}", path, r.error());
        for (auto& c : m_conflicts[n.id])
            if (c.id == s.id)
                c = s;
    }
    n.history_cache.reset();
    changed_items.inodes.push_back(n.ino);
    // A file kept on this device gets the new bytes at once.
    if (!n.resident && (n.pinned || pinned_by_parent(n)))
        queue(Job::Fetch, n.ino);
    spdlog::debug("sync: {}: version {} from {}", path, format_uuid(v.id), e.device_name);
    return Applied::Done;
}

// Both sides grew from an older version: the incoming one is kept as a second head beside the current.
Workspace::Applied Workspace::apply_conflicting(LogEntry const& e, Node& n, Invalidations& changed_items)
{
    Version const& v = *e.version;
    Conflict c { .id = random_id(), .record = n.id, .current = *n.version, .incoming = v.id };
    if (!v.parents.empty())
        c.base = v.parents.front();
    if (auto r = m_catalog->commit_version(v, n, &c, nullptr, false); !r) {
        spdlog::error("sync: {}: {}", path_of(n), r.error());
        return Applied::Later;
    }
    m_conflicts[n.id].push_back(c);
    n.history_cache.reset();
    changed_items.inodes.push_back(n.ino);
    spdlog::info("sync: {}: conflict {} with version {} from {}", path_of(n), format_uuid(c.id), format_uuid(v.id),
        e.device_name);
    return Applied::Done;
}

Workspace::Applied Workspace::apply_move(LogEntry const& e, Node& n, Invalidations& changed_items)
{
    Placement const here = placement_of(n);
    if (here == *e.placement)
        return Applied::Done;
    Node* to = node_of_record(e.placement->parent);
    std::string const path = path_of(n);
    if (here != *e.from || !to || to->kind != Kind::Folder || child(*to, e.placement->name)
        || (n.kind == Kind::Folder && is_below(*to, n.ino))) {
        spdlog::info("sync: {}: kept here; the move to {} from {} does not apply", path, e.placement->name, e.device_name);
        return Applied::Done;
    }
    auto const now = now_ns();
    Node& from = *m_nodes.at(n.parent_ino);
    from.children.erase(n.name);
    changed_items.entries.emplace_back(from.ino, n.name);
    n.name = e.placement->name;
    n.parent = to->id;
    n.parent_ino = to->ino;
    n.ctime_ns = now;
    to->children.emplace(n.name, n.ino);
    save(n);
    touch_folder(from, now);
    if (to != &from)
        touch_folder(*to, now);
    changed();
    changed_items.entries.emplace_back(to->ino, n.name);
    changed_items.inodes.insert(changed_items.inodes.end(), { from.ino, to->ino, n.ino });
    spdlog::info("sync: {} moved to {} by {}", path, path_of(n), e.device_name);
    return Applied::Done;
}

Workspace::Applied Workspace::apply_mode(LogEntry const& e, Node& n, Invalidations& changed_items)
{
    bool const later = e.time_ms > n.mode_set_ms || (e.time_ms == n.mode_set_ms && e.device_name > n.mode_set_by);
    if (!later || n.kind == Kind::Symlink)
        return Applied::Done;
    n.mode_set_ms = e.time_ms;
    n.mode_set_by = e.device_name;
    if ((n.mode & 0777u) == e.mode)
        return Applied::Done;
    n.mode = (n.mode & ~0777u) | e.mode;
    n.ctime_ns = now_ns();
    save(n);
    changed_items.inodes.push_back(n.ino);
    spdlog::info("sync: {}: permissions {:o} from {}", path_of(n), e.mode, e.device_name);
    return Applied::Done;
}

Workspace::Applied Workspace::apply_delete(LogEntry const& e, Node& n, Invalidations& changed_items)
{
    std::string const path = path_of(n);
    if (n.dirty || n.fetching)
        return Applied::Later;
    // An edit here that the other side had not seen outlives its deletion there.
    if ((n.kind == Kind::File && n.version != e.seen_version) || !n.children.empty()) {
        spdlog::info("sync: {}: kept; it changed here after {} deleted it", path, e.device_name);
        return Applied::Done;
    }
    auto const now = now_ns();
    Node& folder = *m_nodes.at(n.parent_ino);
    changed_items.entries.emplace_back(folder.ino, n.name);
    changed_items.inodes.push_back(folder.ino);
    forget_item(n, now);
    touch_folder(folder, now);
    changed();
    spdlog::info("sync: {} deleted by {}", path, e.device_name);
    return Applied::Done;
}

}
