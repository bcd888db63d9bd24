/*
 * Decodes the history projection, a strict-JSON document with a record's versions, heads and
 * conflicts. Each object is read through a Record that collects failures. Nested decoders fold
 * their own Record's state into the outer one with require or fail, and a value is accepted only
 * when ok() holds at the end. After the fields decode, decode_history checks the schema version
 * and size limits, and that every version and conflict names the projection's record.
 */
#include "model/projection_decoding.hpp"

#include "model/strict_json.hpp"

#include <algorithm>

namespace file_explorer::model {

using json::Json;
using json::Record;

namespace {

// A missing actor fails the outer record; otherwise the inner record's success is folded into it,
// and a default actor comes back on failure.
FileActor decode_actor(Record& outer, Json const* value)
{
    if (!value) {
        outer.fail();
        return {};
    }
    Record r(*value, { "person", "device" });
    FileActor a { r.bytes32("person"), r.bytes32("device") };
    outer.require(r.ok());
    return a;
}

FileProvenance decode_provenance(Record& outer, Json const* value)
{
    using Kind = FileProvenance::Kind;
    FileProvenance p;
    // Unit kinds arrive as a bare string whose index in the list is cast to Kind, so the list must
    // follow the enum's order; Restore arrives as an object holding {"from": uuid}.
    if (value && value->is_string()) {
        p.kind = static_cast<Kind>(outer.choice_value(value, { "Create", "Edit", "Rename", "Move", "Delete", "ConflictResolution" }));
        return p;
    }
    if (!value) {
        outer.fail();
        return p;
    }
    Record tag(*value, { "Restore" });
    Json const* body = tag.required("Restore");
    // The body is opened only when the tag record is ok, so a missing "Restore" member is never
    // dereferenced.
    if (tag.ok()) {
        Record restore(*body, { "from" });
        p.kind = Kind::Restore;
        p.restored_from = restore.uuid("from");
        tag.require(restore.ok());
    }
    outer.require(tag.ok());
    return p;
}

std::vector<std::string> decode_texts(Record& r, std::string_view key)
{
    std::vector<std::string> out;
    auto const* items = r.array(key);
    if (!items)
        return out;
    out.reserve(items->size());
    // Each item goes through text_value on the same record, so a non-text item fails the caller's
    // record.
    for (auto const& item : *items)
        out.push_back(r.text_value(&item));
    return out;
}

std::optional<HistoryVersion> decode_version(Json const& value)
{
    Record r(value, { "id", "record_id", "parents", "actor", "timestamp_ms", "content_hash", "metadata_hash", "provenance" });
    HistoryVersion v;
    v.id = r.text("id");
    v.record_id = r.text("record_id");
    v.parents = decode_texts(r, "parents");
    v.actor = decode_actor(r, r.required("actor"));
    v.timestamp_ms = r.uint<std::uint64_t>("timestamp_ms");
    v.content_hash = r.opt_bytes32("content_hash");
    v.metadata_hash = r.bytes32("metadata_hash");
    v.provenance = decode_provenance(r, r.required("provenance"));
    if (!r.ok())
        return std::nullopt;
    return v;
}

std::optional<ConflictResolution> decode_resolution(Record& outer, Json const* value)
{
    // An absent resolution is not an error here; valid_conflict later ties its presence to the
    // status.
    if (!value)
        return std::nullopt;
    Record r(*value, { "strategy", "result", "actor", "timestamp_ms" });
    ConflictResolution c;
    // The choice index is cast to ConflictStrategy, so the list follows the enum's order.
    c.strategy = static_cast<ConflictStrategy>(r.choice("strategy", { "KeepCurrent", "UseOther", "KeepBoth", "Merge" }));
    c.result = r.uuid("result");
    c.actor = decode_actor(r, r.required("actor"));
    c.timestamp_ms = r.uint<std::uint64_t>("timestamp_ms");
    outer.require(r.ok());
    return c;
}

std::optional<FileConflictV1> decode_conflict(Json const& value)
{
    Record r(value, { "id", "record_id", "versions", "status", "resolution" });
    FileConflictV1 c;
    c.id = r.uuid("id");
    c.record_id = r.uuid("record_id");
    if (auto const* versions = r.array("versions")) {
        c.versions.reserve(versions->size());
        for (auto const& v : *versions)
            c.versions.push_back(r.uuid_value(&v));
    }
    c.status = static_cast<ConflictStatus>(r.choice("status", { "Open", "Resolved" }));
    c.resolution = decode_resolution(r, r.optional("resolution"));
    if (!r.ok())
        return std::nullopt;
    return c;
}

// A conflict is consistent when it is resolved exactly when it carries a resolution.
bool valid_conflict(FileConflictV1 const& c)
{
    // Open with no resolution, or Resolved with one, passes; Resolved without a resolution, or
    // Open with one, fails.
    return (c.status == ConflictStatus::Resolved) == c.resolution.has_value();
}

}

std::optional<HistoryVersion> decode_history_version(Json const& value) { return decode_version(value); }

std::optional<HistoryProjection> decode_history(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "record_id", "total_versions", "versions_truncated", "heads", "versions",
                       "conflicts_truncated", "conflicts" });
    HistoryProjection h;
    h.schema_version = r.uint<std::uint16_t>("schema_version");
    h.record_id = r.text("record_id");
    h.total_versions = r.uint<std::uint64_t>("total_versions");
    h.versions_truncated = r.boolean("versions_truncated");
    h.heads = decode_texts(r, "heads");
    auto const* versions = r.array("versions");
    h.conflicts_truncated = r.boolean("conflicts_truncated");
    auto const* conflicts = r.array("conflicts");
    // The loops below dereference versions and conflicts only after every field has been accepted.
    if (!r.ok())
        return std::nullopt;
    // One malformed version or conflict rejects the whole projection rather than being skipped.
    for (auto const& v : *versions) {
        auto version = decode_version(v);
        if (!version)
            return std::nullopt;
        h.versions.push_back(std::move(*version));
    }
    for (auto const& c : *conflicts) {
        auto conflict = decode_conflict(c);
        if (!conflict)
            return std::nullopt;
        h.conflicts.push_back(std::move(*conflict));
    }

    // record_id is kept as text but parsed here, because conflicts hold their record id as a Uuid
    // and are compared against it.
    auto const record_id = parse_uuid(h.record_id);
    if (!record_id || h.schema_version != 1)
        return std::nullopt;
    if (h.versions.size() > HistoryProjection::max_versions || h.heads.size() > HistoryProjection::max_heads
        || h.conflicts.size() > HistoryProjection::max_conflicts || h.total_versions < h.versions.size())
        return std::nullopt;
    // Versions compare record_id as text, so a differently written but equal id still fails; a
    // version listing itself as a parent also fails.
    for (auto const& v : h.versions) {
        if (v.record_id != h.record_id || v.parents.size() > HistoryProjection::max_parents
            || std::find(v.parents.begin(), v.parents.end(), v.id) != v.parents.end())
            return std::nullopt;
    }
    for (auto const& c : h.conflicts) {
        if (c.record_id != *record_id || !valid_conflict(c))
            return std::nullopt;
    }
    return h;
}

}
