// Restores: a version's content made current again as a new version (never removing one), the checked
// restore protocol with its intents, undo and redo, and the history-control requests.
#include "attribute_names.hpp"
#include "json_values.hpp"
#include "workspace.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workspace {

namespace {

std::string outcome_response(char const* outcome)
{
    // For example, "pending_writes" gives a schema_version of 1 and an outcome object whose only
    // field, outcome, is "pending_writes".
    return Json { { "schema_version", 1 }, { "outcome", { { "outcome", outcome } } } }.dump();
}

struct RestoreRequest {
    Id intent {};
    Id workspace {}, mount_lifetime {}, record {};
    Digest frontier {};
    std::string operation; // "restore", "undo" or "redo"
    Id operand {};
};

// Nothing when the request is malformed or names a nil id.
std::optional<RestoreRequest> parse_restore(std::string_view text)
{
    Json j = Json::parse(text, nullptr, false);
    // has_exactly accepts only that exact set of keys, so any extra or missing key makes the
    // request malformed.
    if (!has_exactly(j, { "schema_version", "intent_id", "review", "operation" }) || !is_u16(j["schema_version"], 1))
        return std::nullopt;
    Json const& review = j["review"];
    Json const& op = j["operation"];
    if (!has_exactly(review, { "schema_version", "workspace_id", "mount_lifetime", "record_id", "frontier" })
        || !is_u16(review["schema_version"], 1) || !op.is_object() || !op.contains("operation") || !op["operation"].is_string())
        return std::nullopt;
    RestoreRequest r;
    r.operation = op["operation"].get<std::string>();
    // The operand's key depends on the operation: restore uses version_id, undo uses
    // restore_intent and redo uses undo_intent. Any other operation leaves operand null and is
    // refused below.
    char const* operand = r.operation == "restore" ? "version_id" : r.operation == "undo" ? "restore_intent"
        : r.operation == "redo"                                                           ? "undo_intent"
                                                                                          : nullptr;
    if (!operand || !has_exactly(op, { "operation", operand }))
        return std::nullopt;
    auto intent = uuid_field(j, "intent_id");
    auto workspace = uuid_field(review, "workspace_id");
    auto lifetime = uuid_field(review, "mount_lifetime");
    auto record = uuid_field(review, "record_id");
    auto frontier = digest_field(review, "frontier");
    auto target = uuid_field(op, operand);
    if (!intent || !workspace || !lifetime || !record || !frontier || !target)
        return std::nullopt;
    for (Id const* id : { &*intent, &*workspace, &*lifetime, &*record, &*target })
        if (is_nil(*id))
            return std::nullopt;
    r.intent = *intent;
    r.workspace = *workspace;
    r.mount_lifetime = *lifetime;
    r.record = *record;
    r.frontier = *frontier;
    r.operand = *target;
    return r;
}

// The receipt's fields after the selected version, in their order.
Json receipt_revisions(Id const& prior, Id const& made, std::optional<Id> const& compensates)
{
    // prior fills both prior_revision and observed_revision. compensates becomes null for a plain
    // restore.
    return { { "prior_revision", format_uuid(prior) }, { "prior_reference", { { "observed_revision", format_uuid(prior) } } },
        { "restored_revision", format_uuid(made) }, { "compensates", uuid_or_null(compensates) } };
}

}

Outcome<Version> Workspace::add_version(Node& n, Id const& id, std::optional<Digest> const& content, std::vector<Id> parents,
    std::string provenance, Conflict const* conflict, RestoreIntent const* intent)
{
    // A version cannot be added while the node has pending writes or is still being fetched; the
    // caller sees EAGAIN.
    if (n.dirty || n.fetching)
        return fail(EAGAIN);
    std::uint64_t size = 0;
    if (content) {
        // The local object is tried first. The replica is consulted only when one is configured
        // and reachable.
        auto bytes_fd = ::open(m_content->object_path(*content).c_str(), O_RDONLY | O_CLOEXEC);
        if (bytes_fd < 0 && m_replica && m_replica_reachable)
            if (auto remote = m_replica->open(*content))
                bytes_fd = *remote;
        if (bytes_fd < 0)
            return fail(EIO);
        struct stat st {};
        // The size comes from this fstat, taken on the same descriptor that install_working
        // receives.
        auto installed = ::fstat(bytes_fd, &st) == 0 ? m_content->install_working(n.id, bytes_fd, *content, {})
                                                     : Result<void>(error("cannot read the version's content"));
        ::close(bytes_fd);
        if (!installed) {
            spdlog::error("{}: {}", path_of(n), installed.error());
            return fail(EIO);
        }
        size = std::uint64_t(st.st_size);
    }
    Version v;
    v.id = id;
    v.record = n.id;
    v.parents = std::move(parents);
    v.person = m_person;
    v.device = m_device;
    v.time_ms = now_ms();
    v.content = content;
    v.provenance = std::move(provenance);
    // The node is copied before it changes, so a failed commit can be rolled back.
    Node before = n;
    n.version = v.id;
    n.content = content;
    n.size = size;
    n.resident = true;
    n.mtime_ns = n.ctime_ns = now_ns();
    // The metadata hash covers the name, mode and size, joined by newlines; for example
    // "a.txt\n33188\n42".
    v.metadata_hash = sha256(n.name + "\n" + std::to_string(n.mode) + "\n" + std::to_string(n.size));
    if (auto r = m_catalog->commit_version(v, n, conflict, intent); !r) {
        spdlog::error("{}: cannot record a version: {}", path_of(n), r.error());
        // Only the Record part of the node is copied back from before.
        static_cast<Record&>(n) = static_cast<Record const&>(before);
        return fail(EIO);
    }
    // The cached history is dropped so the next read of it includes the new version.
    n.history_cache.reset();
    if (m_replica)
        queue(Job::Upload, n.ino);
    invalidate_later(n.ino);
    spdlog::info("{}: version {} ({})", path_of(n), format_uuid(v.id), v.provenance);
    return v;
}

// The version current just before `intent` was applied: what undoing it (or redoing an undo) brings back.
Outcome<Id> Workspace::content_before(Node const& n, Id const& intent, std::optional<RestoreIntent>& found)
{
    // Catalog failures give EIO. An intent that is unknown, for another record, not applied or
    // without a restored version gives EINVAL. Otherwise the result is the first parent of the
    // version that intent made.
    auto stored = m_catalog->restore_intent(intent);
    if (!stored)
        return fail(EIO);
    found = *stored;
    if (!found || found->record != n.id || !found->applied || !found->restored)
        return fail(EINVAL);
    auto made = m_catalog->version(*found->restored);
    if (!made)
        return fail(EIO);
    if (!*made || (*made)->parents.empty())
        return fail(EINVAL);
    return (*made)->parents.front();
}

Outcome<void> Workspace::checked_restore(Node& n, std::string_view text)
{
    auto request = parse_restore(text);
    if (!request)
        return fail(EINVAL);
    auto earlier = m_catalog->restore_intent(request->intent);
    if (!earlier)
        return fail(EIO);
    // An intent that was already applied is refused, so replaying the same request never restores
    // twice.
    if (*earlier && (*earlier)->applied)
        return fail(EALREADY);
    RestoreIntent intent { .intent = request->intent, .record = n.id };
    // settle stores the intent with a non-applied outcome as its response and returns success. The
    // caller's call succeeds, and the outcome is read from the saved intent.
    auto settle = [&](char const* outcome) -> Outcome<void> {
        intent.response = outcome_response(outcome);
        if (auto saved = m_catalog->save_restore_intent(intent); !saved) {
            spdlog::error("{}: {}", path_of(n), saved.error());
            return fail(EIO);
        }
        return {};
    };
    // Any mismatch with the reviewed state is answered with review_required and changes nothing:
    // another workspace, mount lifetime or record, a moved frontier, or no current version.
    if (request->workspace != workspace_id() || request->mount_lifetime != m_mount_lifetime || request->record != n.id
        || request->frontier != frontier_of(n) || !n.version)
        return settle("review_required");
    if (n.dirty || n.fetching)
        return settle("pending_writes");

    std::optional<Id> selected;
    std::optional<Id> compensates;
    if (request->operation == "restore") {
        selected = request->operand;
    } else {
        std::optional<RestoreIntent> undone;
        auto before = content_before(n, request->operand, undone);
        // A catalog failure maps to unavailable; any other failure from content_before maps to
        // invalid_request.
        if (!before)
            return settle(before.error() == EIO ? "unavailable" : "invalid_request");
        selected = *before;
        compensates = request->operand;
    }
    auto version = m_catalog->version(*selected);
    if (!version)
        return settle("unavailable");
    if (!*version || (*version)->record != n.id)
        return settle("not_visible");
    if (!(*version)->content)
        return settle("invalid_request");

    // The receipt is filled into the intent before add_version, so commit_version records it
    // together with the new version.
    Id const made = random_id();
    Id const prior = *n.version;
    Json receipt = { { "schema_version", 1 }, { "intent_id", format_uuid(request->intent) },
        { "workspace_id", format_uuid(workspace_id()) }, { "mount_lifetime", format_uuid(m_mount_lifetime) },
        { "record_id", format_uuid(n.id) }, { "selected_version", format_uuid(*selected) } };
    receipt.update(receipt_revisions(prior, made, compensates));
    intent.applied = true;
    intent.selected = selected;
    intent.restored = made;
    intent.response = Json { { "schema_version", 1 }, { "outcome", { { "outcome", "applied" }, { "receipt", receipt } } } }.dump();
    auto added = add_version(n, made, (*version)->content, { prior }, restore_provenance(*selected), nullptr, &intent);
    if (!added) {
        // The intent is reset to its bare form, so settle saves it as not applied.
        intent = RestoreIntent { .intent = request->intent, .record = n.id };
        return settle(added.error() == EAGAIN ? "pending_writes" : "unavailable");
    }
    return {};
}

Outcome<void> Workspace::history_control(Node& n, std::string_view text)
{
    Json j = Json::parse(text, nullptr, false);
    if (!has_exactly(j, { "schema_version", "operation" }) || !is_u16(j["schema_version"], 1))
        return fail(EINVAL);
    Json const& op = j["operation"];
    if (!op.is_object() || !op.contains("operation") || !op["operation"].is_string())
        return fail(EINVAL);
    std::string const kind = op["operation"].get<std::string>();
    // A restore on this path bypasses the review and the intent. An unknown version or one from
    // another record gives ENOENT, and a version without content gives ENOMSG.
    if (kind == "restore") {
        auto id = has_exactly(op, { "operation", "version_id" }) ? uuid_field(op, "version_id") : std::nullopt;
        if (!id || is_nil(*id))
            return fail(EINVAL);
        auto version = m_catalog->version(*id);
        if (!version)
            return fail(EIO);
        if (!*version || (*version)->record != n.id)
            return fail(ENOENT);
        if (!(*version)->content)
            return fail(ENOMSG);
        auto added = add_version(n, random_id(), (*version)->content, { *n.version }, restore_provenance(*id));
        return added ? Outcome<void> {} : fail(added.error());
    }
    if (kind != "resolve_conflict" || !has_exactly(op, { "operation", "conflict_id", "strategy", "version_id" })
        || !op["strategy"].is_string())
        return fail(EINVAL);
    auto conflict = uuid_field(op, "conflict_id");
    auto version = uuid_field(op, "version_id");
    std::string const strategy = op["strategy"].get<std::string>();
    // Only the strategies KeepCurrent, UseOther, KeepBoth and Merge are accepted; anything else is
    // EINVAL.
    if (!conflict || !version || is_nil(*conflict) || is_nil(*version)
        || (strategy != "KeepCurrent" && strategy != "UseOther" && strategy != "KeepBoth" && strategy != "Merge"))
        return fail(EINVAL);
    return resolve_conflict(n, *conflict, strategy, *version);
}

}
