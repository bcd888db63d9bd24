/*
 * Decodes the workspace service's projection records from attribute text: sync state,
 * availability, sharing, metadata, merge preflight and the share control path. Each JSON decoder
 * parses strictly and reads fields through a json::Record, most of which name the keys they take.
 * Nested helpers receive the outer Record and mark it failed through fail or require when their
 * part is missing or bad. A decoded value is returned only when the Record is still ok and the
 * cross-field checks pass, so one bad field turns the whole record into nullopt.
 */
#include "model/projection_decoding.hpp"

#include "model/strict_json.hpp"
#include "model/utf8.hpp"

namespace file_explorer::model {

using json::Json;
using json::Record;

// Accepts exactly one of three words, with white space around it allowed. Anything else, including
// bytes that are not valid UTF-8, gives nullopt.
std::optional<SyncState> decode_sync_state(std::string_view value)
{
    if (!is_valid_utf8(value))
        return std::nullopt;
    auto word = trim_white_space(value);
    if (word == "local")
        return SyncState::Local;
    if (word == "projected")
        return SyncState::Projected;
    if (word == "downloading")
        return SyncState::Downloading;
    return std::nullopt;
}

namespace {

// GCC 12 at -O3 warns that the variant's inactive member may be read uninitialized when it is
// copied out; every alternative is initialized, so the warning is a false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A missing residency fails the outer record. Choice index 0 is not_resident and 1 is partial, and
// the default branch builds a resident value for every other index.
Residency decode_residency(Record& outer, Json const* value)
{
    if (!value) {
        outer.fail();
        return {};
    }
    Record r = Record::lenient(*value);
    Residency out;
    switch (r.choice("state", { "not_resident", "partial", "resident" })) {
    case 0: out = ResidencyNotResident {}; break;
    case 1: out = ResidencyPartial { r.uint<std::uint64_t>("resident_bytes") }; break;
    default: out = ResidencyResident { r.uint<std::uint64_t>("bytes") }; break;
    }
    // Failures inside the nested record reach the caller only through this require.
    outer.require(r.ok());
    return out;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

ReplicaEvidence decode_replicas(Record& outer, Json const* value)
{
    if (!value) {
        outer.fail();
        return {};
    }
    Record r = Record::lenient(*value);
    ReplicaEvidence out;
    // Index 0 is unknown, and any other index reads the reachable and durable counts.
    if (r.choice("state", { "unknown", "known" }) == 0)
        out = ReplicasUnknown {};
    else
        out = ReplicasKnown { r.uint<std::uint32_t>("reachable"), r.uint<std::uint32_t>("durable") };
    outer.require(r.ok());
    return out;
}

// Progress is optional. Unlike the other helpers here, a missing value gives nullopt without
// failing the outer record.
std::optional<TransferProgress> decode_progress(Record& outer, Json const* value)
{
    if (!value)
        return std::nullopt;
    Record r(*value, { "completed_bytes", "total_bytes" });
    TransferProgress out { r.uint<std::uint64_t>("completed_bytes"), r.opt_uint<std::uint64_t>("total_bytes") };
    outer.require(r.ok());
    return out;
}

ProjectedTransfer decode_transfer(Record& outer, Json const* value)
{
    if (!value) {
        outer.fail();
        return {};
    }
    Record r(*value, { "phase", "progress", "last_error", "last_error_at_ms", "error_truncated" });
    ProjectedTransfer out;
    // The cast depends on the order of these words matching the TransferPhase enumerators.
    out.phase = static_cast<TransferPhase>(r.choice("phase", { "idle", "queued", "downloading", "uploading", "verifying" }));
    out.progress = decode_progress(r, r.optional("progress"));
    out.last_error = r.opt_text("last_error");
    out.last_error_at_ms = r.opt_uint<std::uint64_t>("last_error_at_ms");
    out.error_truncated = r.boolean("error_truncated");
    outer.require(r.ok());
    return out;
}

AvailabilityFreshness decode_freshness(Record& outer, Json const* value)
{
    if (!value) {
        outer.fail();
        return {};
    }
    Record r(*value, { "metadata_observed_at_ms", "local_verified_at_ms", "replicas_observed_at_ms" });
    AvailabilityFreshness out { r.opt_uint<std::uint64_t>("metadata_observed_at_ms"),
        r.opt_uint<std::uint64_t>("local_verified_at_ms"), r.opt_uint<std::uint64_t>("replicas_observed_at_ms") };
    outer.require(r.ok());
    return out;
}

ShareSubject decode_subject(Record& outer, Json const* value)
{
    if (!value) {
        outer.fail();
        return {};
    }
    Record r = Record::lenient(*value);
    ShareSubject out;
    if (r.choice("kind", { "person", "bearer_link" }) == 0)
        out = ShareSubjectPerson { r.bytes32("person") };
    else
        out = ShareSubjectBearerLink {};
    outer.require(r.ok());
    return out;
}

// A grant is decoded on its own and gives nullopt on any bad field, so decode_share can reject the
// whole projection because of one bad grant.
std::optional<ShareGrantProjection> decode_grant(Json const& value)
{
    Record r(value, { "grant_id", "subject", "permission", "expires_at_ms", "revoked", "expired", "used", "exhausted",
                        "status", "redemptions", "max_redemptions" });
    ShareGrantProjection g;
    g.grant_id = r.text("grant_id");
    g.subject = decode_subject(r, r.required("subject"));
    // As with the other choices, the enumerator order must match the word order.
    g.permission = static_cast<SharePermission>(r.choice("permission", { "View", "Edit" }));
    g.expires_at_ms = r.opt_uint<std::uint64_t>("expires_at_ms");
    g.revoked = r.boolean("revoked");
    g.expired = r.boolean("expired");
    g.used = r.boolean("used");
    g.exhausted = r.boolean("exhausted");
    g.status = static_cast<ShareGrantStatus>(r.choice("status", { "active", "expired", "revoked", "exhausted" }));
    g.redemptions = r.uint<std::uint32_t>("redemptions");
    g.max_redemptions = r.opt_uint<std::uint32_t>("max_redemptions");
    if (!r.ok())
        return std::nullopt;
    return g;
}

// Media properties must describe a picture with both sides or neither, and no side of zero.
bool valid_properties(FilePropertiesV1 const& p)
{
    // Only schema 1 is accepted, and a width or height that is present with the value 0 is
    // refused.
    if (p.schema_version != 1)
        return false;
    // A width without a height loses only the dimensions line, not the duration, pages or codec.
    return !(p.image_width && *p.image_width == 0) && !(p.image_height && *p.image_height == 0);
}

// A missing properties object fails the outer record. All seven listed keys are read before the
// nested Record's state is passed up.
FilePropertiesV1 decode_properties(Record& outer, Json const* value)
{
    if (!value) {
        outer.fail();
        return {};
    }
    Record r(*value, { "schema_version", "image_width", "image_height", "duration_ms", "page_count", "codec", "container" });
    FilePropertiesV1 p;
    p.schema_version = r.uint<std::uint16_t>("schema_version");
    p.image_width = r.opt_uint<std::uint32_t>("image_width");
    p.image_height = r.opt_uint<std::uint32_t>("image_height");
    p.duration_ms = r.opt_uint<std::uint64_t>("duration_ms");
    p.page_count = r.opt_uint<std::uint32_t>("page_count");
    p.codec = r.opt_text("codec");
    p.container = r.opt_text("container");
    outer.require(r.ok());
    return p;
}

}

std::optional<AvailabilityProjection> decode_availability(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "record_id", "current_version", "residency", "transfer", "policy",
                       "policy_inherited", "replicas", "freshness" });
    AvailabilityProjection a;
    a.schema_version = r.uint<std::uint16_t>("schema_version");
    a.record_id = r.text("record_id");
    a.current_version = r.opt_text("current_version");
    a.residency = decode_residency(r, r.required("residency"));
    a.transfer = decode_transfer(r, r.required("transfer"));
    a.policy = static_cast<StoragePolicy>(r.choice("policy", { "automatic", "pinned" }));
    // policy_inherited may be absent, and then it counts as false.
    a.policy_inherited = r.opt_boolean("policy_inherited").value_or(false);
    a.replicas = decode_replicas(r, r.required("replicas"));
    a.freshness = decode_freshness(r, r.required("freshness"));
    // The schema version is checked only after every field and nested part has been read.
    if (!r.ok() || a.schema_version != 1)
        return std::nullopt;
    // last_error and its time must come as a pair, so one without the other rejects the record.
    if (a.transfer.last_error.has_value() != a.transfer.last_error_at_ms.has_value())
        return std::nullopt;
    // When a total is known, completed bytes may not exceed it: 10 of 8 fails and 8 of 8 passes.
    // Without a total, any count passes.
    if (auto const& p = a.transfer.progress; p && p->total_bytes && p->completed_bytes > *p->total_bytes)
        return std::nullopt;
    return a;
}

std::optional<ShareProjection> decode_share(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "record_id", "observed_at_ms", "grants" });
    ShareProjection s;
    s.schema_version = r.uint<std::uint16_t>("schema_version");
    s.record_id = r.text("record_id");
    s.observed_at_ms = r.uint<std::uint64_t>("observed_at_ms");
    auto const* grants = r.array("grants");
    // More than ShareProjection::max_grants entries reject the projection before any grant is
    // decoded.
    if (!r.ok() || s.schema_version != 1 || grants->size() > ShareProjection::max_grants)
        return std::nullopt;
    s.grants.reserve(grants->size());
    for (auto const& g : *grants) {
        auto grant = decode_grant(g);
        if (!grant)
            return std::nullopt;
        s.grants.push_back(std::move(*grant));
    }
    return s;
}

std::optional<MetadataProjection> decode_metadata(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "record_id", "properties" });
    MetadataProjection m;
    m.schema_version = r.uint<std::uint16_t>("schema_version");
    m.record_id = r.uuid("record_id");
    m.properties = decode_properties(r, r.required("properties"));
    // A nil record id is refused, as are properties that fail valid_properties.
    if (!r.ok() || m.schema_version != 1 || is_nil(m.record_id) || !valid_properties(m.properties))
        return std::nullopt;
    return m;
}

std::optional<MergePreflightProjectionV1> decode_merge_preflight(std::string_view value, Uuid const& conflict_id)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "conflict_id", "safe", "explanation", "diff_summary" });
    MergePreflightProjectionV1 m;
    m.schema_version = r.uint<std::uint16_t>("schema_version");
    m.conflict_id = r.uuid("conflict_id");
    m.safe = r.boolean("safe");
    m.explanation = r.text("explanation");
    m.diff_summary = r.text("diff_summary");
    // The decoded conflict id must equal the one passed in, so an answer about another conflict is
    // rejected.
    if (!r.ok() || m.schema_version != 1 || is_nil(m.conflict_id) || m.conflict_id != conflict_id)
        return std::nullopt;
    // The explanation must have 1 to 512 bytes. The diff summary may be empty but may not exceed
    // 1024 bytes.
    if (m.explanation.empty() || m.explanation.size() > 512 || m.diff_summary.size() > 1024)
        return std::nullopt;
    return m;
}

std::optional<std::filesystem::path> decode_share_control(std::string_view value)
{
    // The value is used as it stands, without trimming. It must be a non-empty path of at most
    // 4096 bytes of valid UTF-8 that starts with '/'.
    if (value.empty() || value.size() > 4096 || !is_valid_utf8(value) || value.front() != '/')
        return std::nullopt;
    return std::filesystem::path(std::string(value));
}

}
