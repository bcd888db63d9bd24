// Sync through the replica: this store's outbox published as its log, and the pass that runs on a timer.
#include "workspace.hpp"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace workspace {

namespace {

// Outbox rows published per pass; the rest follow on the next one.
constexpr std::size_t publish_batch = 512;

}

// Each store has a root of its own: entries name it by the nil id.
Node* Workspace::node_of_record(Id const& record)
{
    if (is_nil(record))
        return node(root_ino);
    auto found = m_by_record.find(record);
    return found == m_by_record.end() ? nullptr : node(found->second);
}

Placement Workspace::placement_of(Node const& n) const
{
    return { n.parent_ino == root_ino ? Id {} : n.parent.value_or(Id {}), n.name };
}

void Workspace::note_change(LogEntry entry)
{
    if (!m_replica)
        return;
    entry.device_name = m_options.device;
    if (entry.time_ms == 0)
        entry.time_ms = now_ms();
    if (auto r = m_catalog->add_outbox(entry.record, encode_entry(entry)); !r)
        spdlog::error("sync: cannot note a change: {}", r.error());
    m_sync_wanted = true;
    m_sync_wake.notify_all();
}

void Workspace::on_invalidate_entry(std::function<void(Ino, std::string const&)> callback)
{
    std::lock_guard lock(m_notify_mutex);
    m_invalidate_entry = std::move(callback);
}

Result<void> Workspace::start_sync()
{
    if (!m_replica)
        return {};
    m_catalog->set_publishing(true);
    auto known = m_catalog->setting("sync-log-id");
    if (!known)
        return std::unexpected(known.error());
    if (*known && is_log_id(**known)) {
        m_log_id = **known;
    } else {
        m_log_id = to_hex(random_id());
        // A store that meets the replica for the first time offers everything it holds, folders first.
        std::vector<Node const*> order { m_nodes.at(root_ino).get() };
        for (std::size_t i = 0; i < order.size(); ++i)
            for (auto const& [name, ino] : order[i]->children)
                order.push_back(m_nodes.at(ino).get());
        for (Node const* n : order | std::views::drop(1)) {
            LogEntry e { .op = LogOp::Create, .record = n->id, .kind = n->kind, .mode = n->mode,
                .link_target = n->link_target, .placement = placement_of(*n) };
            e.device_name = m_options.device;
            e.time_ms = now_ms();
            bool const versioned = n->kind == Kind::File && n->version;
            if (n->kind == Kind::File && !versioned)
                continue; // published with its first version
            if (auto r = m_catalog->add_outbox(n->id, versioned ? std::string() : encode_entry(e),
                    versioned ? n->version : std::nullopt);
                !r)
                return r;
        }
        if (auto r = m_catalog->set_setting("sync-log-id", m_log_id); !r)
            return r;
    }
    m_sync_thread = std::thread([this] { sync_loop(); });
    return {};
}

void Workspace::sync_loop()
{
    std::unique_lock lock(m_mutex);
    auto const interval = std::chrono::milliseconds(m_options.sync_interval_ms);
    // An entry that waits (a file being written here) is tried again soon.
    constexpr auto retry = std::chrono::milliseconds(500);
    auto const wanted = [&] { return m_stopping || m_sync_wanted; };
    bool deferred = false;
    // The first pass runs at once: what the other devices did while this one was away.
    for (bool first = true; !m_stopping; first = false) {
        if (!first) {
            auto const wait = deferred && (interval.count() == 0 || interval > retry) ? retry : interval;
            if (wait.count() > 0)
                m_sync_wake.wait_for(lock, wait, wanted);
            else
                m_sync_wake.wait(lock, wanted);
            if (m_stopping)
                return;
        }
        m_sync_wanted = false;
        if (!m_replica_reachable)
            continue;
        lock.unlock();
        auto pass = sync_pass();
        if (!pass)
            spdlog::warn("sync: {}", pass.error());
        deferred = pass && pass->deferred;
        lock.lock();
    }
}

Result<std::string> Workspace::sync_now()
{
    if (!m_replica)
        return error("this workspace has no replica to sync through");
    {
        std::lock_guard lock(m_mutex);
        if (!m_replica_reachable)
            return error("the replica is unreachable");
    }
    // Versions reach the log only once their uploads are done.
    wait_idle();
    auto pass = sync_pass();
    if (!pass)
        return std::unexpected(pass.error());
    return "published " + std::to_string(pass->published) + ", applied " + std::to_string(pass->applied);
}

Result<Workspace::PassCount> Workspace::sync_pass()
{
    std::lock_guard serial(m_sync_serial);
    PassCount count;
    auto published = publish_outbox();
    if (!published)
        return std::unexpected(published.error());
    count.published = *published;
    auto logs = m_replica->list_documents("log/");
    if (!logs)
        return std::unexpected(logs.error());
    Invalidations changed_items;
    for (auto const& name : *logs) {
        if (!name.ends_with('/'))
            continue;
        std::string const log = name.substr(0, name.size() - 1);
        if (!is_log_id(log) || log == m_log_id)
            continue;
        auto applied = pull_log(log, changed_items);
        if (!applied)
            spdlog::warn("sync: log {}: {}", log, applied.error());
        else
            count.applied += *applied;
    }
    count.deferred = changed_items.deferred;
    // Outside the lock: the kernel may be waiting on a request that needs it.
    std::function<void(Ino)> inode;
    {
        std::lock_guard lock(m_mutex);
        inode = m_invalidate;
    }
    std::lock_guard notify(m_notify_mutex);
    for (auto const& [parent, name] : changed_items.entries)
        if (m_invalidate_entry)
            m_invalidate_entry(parent, name);
    for (Ino ino : changed_items.inodes)
        if (inode)
            inode(ino);
    return count;
}

Result<std::size_t> Workspace::publish_outbox()
{
    auto rows = m_catalog->outbox(publish_batch);
    if (!rows)
        return std::unexpected(rows.error());
    std::size_t published = 0;
    if (m_published_seq < 0) {
        auto own = m_replica->list_documents(log_folder(m_log_id));
        if (!own)
            return std::unexpected(own.error());
        m_published_seq = 0;
        for (auto const& name : *own)
            if (auto seq = log_sequence(name))
                m_published_seq = std::max(m_published_seq, *seq);
    }
    for (auto const& row : *rows) {
        std::optional<Outgoing> out;
        {
            std::lock_guard lock(m_mutex);
            out = outbox_entry(row);
        }
        if (out && out->content && !m_replica->holds(*out->content)) {
            // The upload worker sends a file's current content and wakes the pass when it is done.
            if (out->uploading)
                break;
            // A version overtaken before its upload: its content goes up now, before its entry.
            if (!m_content->has_object(*out->content)) {
                spdlog::warn("sync: the content of a version is gone; its log entry is dropped");
                out.reset();
            } else if (auto put = m_replica->put(*out->content, m_content->object_path(*out->content)); !put) {
                return std::unexpected(put.error());
            }
        }
        if (out) {
            if (auto put = m_replica->put_document(log_document(m_log_id, row.seq), out->text); !put) {
                (void)write_head();
                return std::unexpected(put.error());
            }
            ++published;
            m_published_seq = std::max(m_published_seq, row.seq);
        }
        if (auto dropped = m_catalog->drop_outbox(row.seq); !dropped)
            return std::unexpected(dropped.error());
    }
    if (auto head = write_head(); !head)
        return std::unexpected(head.error());
    return published;
}

Result<void> Workspace::write_head()
{
    // Until it is rewritten, readers of this log see nothing past the head: tried again every pass.
    if (m_published_seq <= 0 || m_published_seq == m_head_seq)
        return {};
    if (auto put = m_replica->put_document(log_head(m_log_id), std::to_string(m_published_seq)); !put)
        return put;
    m_head_seq = m_published_seq;
    return {};
}

std::optional<Workspace::Outgoing> Workspace::outbox_entry(OutboxRow const& row)
{
    if (!row.version)
        return Outgoing { row.entry };
    auto v = m_catalog->version(*row.version);
    if (!v || !*v) {
        spdlog::warn("sync: version {} is not in the catalog; not published", format_uuid(*row.version));
        return std::nullopt;
    }
    LogEntry e { .op = LogOp::Version, .record = row.record, .version = **v };
    Outgoing out { .content = (*v)->content };
    Node const* n = node_of_record(row.record);
    if (n) {
        e.kind = n->kind;
        e.mode = n->mode;
        if (n->parent)
            e.placement = placement_of(*n);
        // Queued or under way; after a failed upload the pass sends the content itself.
        out.uploading = out.content && n->content == out.content && n->replicated != out.content
            && (n->transfer.phase == Phase::Queued || n->transfer.phase == Phase::Uploading);
    }
    struct stat st {};
    if (out.content && ::stat(m_content->object_path(*out.content).c_str(), &st) == 0)
        e.size = std::uint64_t(st.st_size);
    else if (n && n->content == out.content)
        e.size = n->size;
    if ((*v)->provenance == "ConflictResolution")
        for (auto const& c : m_conflicts[row.record])
            if (c.result == (*v)->id)
                e.strategy = c.strategy;
    e.device_name = m_options.device;
    e.time_ms = now_ms();
    out.text = encode_entry(e);
    return out;
}

}
