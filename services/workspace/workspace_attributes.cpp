// Projections answered on attribute reads, and control requests taken on attribute writes.
#include "attribute_names.hpp"
#include "json_values.hpp"
#include "workspace.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace workspace {

namespace {

char const* phase_text(Phase phase)
{
    switch (phase) {
    case Phase::Idle: return "idle";
    case Phase::Queued: return "queued";
    case Phase::Downloading: return "downloading";
    case Phase::Uploading: return "uploading";
    case Phase::Verifying: return "verifying";
    }
    // A value outside the five listed phases reaches this fallback and reads as "idle".
    return "idle";
}

// Gives JSON null for an empty optional and the held value otherwise, so absent fields still
// appear as keys whose value is null.
template <class T>
Json optional_value(std::optional<T> const& v)
{
    return v ? Json(*v) : Json(nullptr);
}

}

// Builds the availability projection of one node as compact JSON text: where its bytes are, any
// transfer under way, what the replica is known to hold, and when each fact was observed.
std::string Workspace::availability_json(Node const& n) const
{
    // Inheritance is reported only for a node that is not pinned itself while an ancestor is; an
    // explicit pin on the node wins.
    bool const inherited = !n.pinned && pinned_by_parent(n);
    Json residency;
    // Folders and other non-files always read as resident with zero bytes; a file that is not
    // resident but is being fetched reports the bytes its current transfer has completed.
    if (n.kind != Kind::File || n.resident)
        residency = { { "state", "resident" }, { "bytes", n.kind == Kind::File ? n.size : 0 } };
    else if (n.fetching)
        residency = { { "state", "partial" }, { "resident_bytes", n.transfer.completed } };
    else
        residency = { { "state", "not_resident" } };
    Json transfer;
    transfer["phase"] = phase_text(n.transfer.phase);
    // Progress is given only while bytes move; the idle, queued and verifying phases give null.
    bool const moving = n.transfer.phase == Phase::Downloading || n.transfer.phase == Phase::Uploading;
    transfer["progress"] = moving ? Json { { "completed_bytes", n.transfer.completed }, { "total_bytes", optional_value(n.transfer.total) } }
                                  : Json(nullptr);
    transfer["last_error"] = optional_value(n.transfer.last_error);
    transfer["last_error_at_ms"] = optional_value(n.transfer.last_error_at_ms);
    transfer["error_truncated"] = n.transfer.error_truncated;
    Json replicas;
    // With no replica configured nothing is claimed about copies; with one, the reachable and
    // durable flags are written as 1 or 0 rather than as booleans.
    if (!m_replica)
        replicas = { { "state", "unknown" } };
    else {
        // A file is durable only when it has a content digest and the last replicated digest
        // equals it; a file with no content never is, and a non-file always is.
        bool const durable = n.kind != Kind::File || (n.content && n.replicated == n.content);
        replicas = { { "state", "known" }, { "reachable", m_replica_reachable ? 1 : 0 }, { "durable", durable ? 1 : 0 } };
    }
    // Nanoseconds become whole milliseconds by truncation, e.g. 5'250'000 ns gives 5 ms; the same
    // value stands for local verification of a resident file.
    std::uint64_t const observed = std::uint64_t(n.mtime_ns / 1'000'000);
    Json j;
    j["schema_version"] = 1;
    j["record_id"] = format_uuid(n.id);
    j["current_version"] = n.version ? Json(format_uuid(*n.version)) : Json(nullptr);
    j["residency"] = residency;
    j["transfer"] = transfer;
    j["policy"] = n.pinned || inherited ? "pinned" : "automatic";
    j["policy_inherited"] = inherited;
    j["replicas"] = replicas;
    j["freshness"] = { { "metadata_observed_at_ms", observed },
        { "local_verified_at_ms", n.resident && n.kind == Kind::File ? Json(observed) : Json(nullptr) },
        { "replicas_observed_at_ms", nullptr } };
    return j.dump();
}

// Duration, codec and container are always null because the node carries no source for them; only
// image size and page count come from the node.
std::string Workspace::metadata_json(Node const& n) const
{
    Json properties;
    properties["schema_version"] = 1;
    properties["image_width"] = optional_value(n.media.image_width);
    properties["image_height"] = optional_value(n.media.image_height);
    properties["duration_ms"] = nullptr;
    properties["page_count"] = optional_value(n.media.page_count);
    properties["codec"] = nullptr;
    properties["container"] = nullptr;
    Json j;
    j["schema_version"] = 1;
    j["record_id"] = format_uuid(n.id);
    j["properties"] = properties;
    return j.dump();
}

// The list returned here also gates reads: get_attribute refuses any projection missing from it.
// Symlinks, the root and unlinked nodes expose none.
std::vector<std::string> Workspace::projection_names(Node const& n) const
{
    std::vector<std::string> names;
    if (n.kind == Kind::Symlink || n.ino == root_ino || n.unlinked)
        return names;
    if (n.kind == Kind::File)
        names.emplace_back(attr::sync);
    if (n.kind == Kind::File && n.content)
        names.emplace_back(attr::content_hash);
    names.emplace_back(attr::record_id);
    names.emplace_back(attr::availability);
    if (n.version)
        names.emplace_back(attr::history);
    // Each open conflict of the record adds one name formed from the preflight prefix and that
    // conflict's id; resolved conflicts add nothing.
    if (auto it = m_conflicts.find(n.id); it != m_conflicts.end())
        for (auto const& c : it->second)
            if (c.open)
                names.push_back(std::string(attr::merge_preflight_prefix) + format_uuid(c.id));
    if (n.kind == Kind::File && n.media.any())
        names.emplace_back(attr::metadata);
    return names;
}

// Order matters: the root answers from the index, history names are tried before the projection
// list because most of them are never listed, and the listing check comes before any field is
// dereferenced.
Outcome<std::string> Workspace::get_attribute(Ino ino, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n)
        return fail(ENOENT);
    if (ino == root_ino) {
        auto value = index_attribute(name);
        return value ? Outcome<std::string>(std::move(*value)) : fail(ENODATA);
    }
    int err = 0;
    // An empty answer has two meanings: err stays 0 when the name is not a history name, and is
    // set when it is one and failed.
    if (auto value = history_attribute(*n, name, err))
        return std::move(*value);
    if (err)
        return fail(err);
    auto names = projection_names(*n);
    if (std::find(names.begin(), names.end(), name) == names.end())
        return fail(ENODATA);
    if (name == attr::sync)
        return std::string(n->fetching ? "downloading" : n->resident ? "local" : "projected");
    // The raw digest bytes, not hex; content is present because this name is listed only for a
    // file that has it.
    if (name == attr::content_hash)
        return std::string(reinterpret_cast<char const*>(n->content->data()), n->content->size());
    if (name == attr::record_id)
        return std::string(reinterpret_cast<char const*>(n->id.data()), n->id.size());
    if (name == attr::availability)
        return availability_json(*n);
    if (name == attr::history)
        return history_json(*n);
    // Merge-preflight names were already answered by history_attribute, so the only listed name
    // left here is the metadata one.
    return metadata_json(*n);
}

// Names are joined in listxattr form, each followed by a NUL: names "a" and "b" give "a\0b\0", and
// no names give an empty string.
Outcome<std::string> Workspace::list_attributes(Ino ino)
{
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n)
        return fail(ENOENT);
    std::string out;
    auto names = ino == root_ino ? index_names() : projection_names(*n);
    for (auto const& name : names) {
        out += name;
        out.push_back('\0');
    }
    return out;
}

// Projection names are read-only. The size bound is checked before the lock is taken, and the
// history controls apply only to a file that is still linked.
Outcome<void> Workspace::set_attribute(Ino ino, std::string_view name, std::string_view value)
{
    if (attr::is_projection(name))
        return fail(EPERM);
    if (name == attr::history_restore || name == attr::history_control) {
        if (value.size() > attr::control_bound)
            return fail(E2BIG);
        std::lock_guard lock(m_mutex);
        Node* n = node(ino);
        if (!n)
            return fail(ENOENT);
        if (n->kind != Kind::File || n->unlinked)
            return fail(EINVAL);
        return name == attr::history_restore ? checked_restore(*n, value) : history_control(*n, value);
    }
    // Any other name under "user.zarn." is refused with EPERM; names outside that prefix give
    // ENOTSUP.
    if (name != attr::pin && name != attr::availability_control)
        return fail(name.starts_with("user.zarn.") ? EPERM : ENOTSUP);
    if (value.size() > attr::control_bound)
        return fail(E2BIG);
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n)
        return fail(ENOENT);
    return control_request(*n, name, value);
}

// Runs with m_mutex held by set_attribute; it changes the node and queues work but never waits for
// a transfer.
Outcome<void> Workspace::control_request(Node& n, std::string_view name, std::string_view value)
{
    if (n.kind == Kind::Symlink)
        return fail(EINVAL);
    if (name == attr::pin) {
        if (value != "pinned" && value != "automatic")
            return fail(EINVAL);
        // The pin is saved before fetches are queued below the node; "automatic" only clears the
        // node's own pin and does not evict anything.
        n.pinned = value == "pinned";
        save(n);
        spdlog::info("{}: {}", path_of(n), value);
        if (n.pinned)
            queue_fetches_below(n);
        return {};
    }
    // "evict-destructive" lets evict drop the local copy even when no durable replica copy is
    // confirmed.
    if (value == "evict" || value == "evict-destructive")
        return evict(n, value == "evict-destructive");
    if (value != "retry")
        return fail(EINVAL);
    // "retry" on a non-resident file clears the recorded error and queues a fetch; on a resident
    // file whose content differs from the replicated digest it queues an upload; otherwise it
    // succeeds without effect.
    if (n.kind == Kind::File && !n.resident) {
        n.transfer.last_error.reset();
        n.transfer.last_error_at_ms.reset();
        n.transfer.error_truncated = false;
        save(n);
        queue(Job::Fetch, n.ino);
    } else if (n.kind == Kind::File && m_replica && n.content && n.replicated != n.content) {
        queue(Job::Upload, n.ino);
    }
    return {};
}

}
