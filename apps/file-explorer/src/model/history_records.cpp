/*
 * Encodes restore, undo and redo requests as JSON and decodes the workspace service's answers to
 * them: checked outcomes, review responses, history pages and single versions. Responses are
 * validated with parse_strict and read through Records that collect failures. Where a receipt must
 * keep its key order, the bytes are parsed a second time with ordered_json. Read responses share
 * an envelope of schema_version 1 and a result object holding exactly one of Ok or Err, unwrapped
 * by read_response_value.
 */
#include "model/history_records.hpp"

#include "model/projection_decoding.hpp"
#include "model/strict_json.hpp"
#include "model/uuid.hpp"

#include <array>

namespace file_explorer::model {

namespace h = platform::ui::history;
using json::Json;
using json::Record;

namespace {

// A UUID text in the hyphenated lower-case form, or nothing when it does not parse or is nil.
std::optional<std::string> canonical_id(std::string_view text)
{
    // Any form parse_uuid accepts is rewritten through format_uuid, so two spellings of one id
    // encode the same.
    auto const id = parse_uuid(text);
    if (!id || is_nil(*id))
        return std::nullopt;
    return format_uuid(*id);
}

nlohmann::ordered_json digest_json(h::Digest const& digest)
{
    // Each digest byte becomes one number in a JSON array.
    auto out = nlohmann::ordered_json::array();
    for (auto const b : digest)
        out.push_back(b);
    return out;
}

// The review's ids in hyphenated lower-case form; a nil id fails the record.
std::optional<h::RestoreReview> decode_review(Json const& value)
{
    // All five keys are read before one ok() check; a parsed but nil id still rejects the review.
    Record r(value, { "schema_version", "workspace_id", "mount_lifetime", "record_id", "frontier" });
    auto const schema = r.uint<std::uint16_t>("schema_version");
    auto const workspace = r.uuid("workspace_id");
    auto const lifetime = r.uuid("mount_lifetime");
    auto const record = r.uuid("record_id");
    auto const frontier = r.bytes32("frontier");
    if (!r.ok() || schema != 1 || is_nil(workspace) || is_nil(lifetime) || is_nil(record))
        return std::nullopt;
    return h::RestoreReview { format_uuid(workspace), format_uuid(lifetime), format_uuid(record), frontier };
}

// The order follows OutcomeKind, since the matching index is cast to it below.
constexpr std::array<std::string_view, 10> outcome_names { "applied", "unchanged", "recovery_pending", "review_required",
    "not_visible", "read_only", "pending_writes", "unsupported_owner", "unavailable", "invalid_request" };

// `ordered` is the same value as parsed with its key order kept, for the receipt.
std::optional<h::Outcome> decode_outcome(Json const& value, nlohmann::ordered_json const& ordered)
{
    // The outcome name is read by hand first because it decides which other keys the Record below
    // allows.
    if (!value.is_object() || !value.contains("outcome") || !value["outcome"].is_string())
        return std::nullopt;
    auto const name = value["outcome"].get<std::string>();
    std::size_t index = 0;
    // A linear search; an index equal to the array size means the name is unknown.
    while (index < outcome_names.size() && outcome_names[index] != name)
        ++index;
    if (index == outcome_names.size())
        return std::nullopt;
    h::Outcome out;
    out.kind = static_cast<h::OutcomeKind>(index);
    switch (out.kind) {
    case h::OutcomeKind::Applied: {
        Record r(value, { "outcome", "receipt" });
        auto const* receipt = r.required("receipt");
        if (!r.ok() || !receipt->is_object())
            return std::nullopt;
        // The receipt is copied from the ordered parse of the same bytes so its key order
        // survives.
        out.receipt = ordered["receipt"];
        return out;
    }
    case h::OutcomeKind::Unchanged: {
        Record r(value, { "outcome", "intent_id", "review" });
        auto const intent = r.uuid("intent_id");
        auto const* review = r.required("review");
        if (!r.ok())
            return std::nullopt;
        out.intent_id = format_uuid(intent);
        out.review = decode_review(*review);
        // Unchanged is accepted only with an intent id and a review that itself decodes.
        return out.review ? std::optional(out) : std::nullopt;
    }
    case h::OutcomeKind::RecoveryPending: {
        Record r(value, { "outcome", "intent_id" });
        out.intent_id = format_uuid(r.uuid("intent_id"));
        return r.ok() ? std::optional(out) : std::nullopt;
    }
    case h::OutcomeKind::UnsupportedOwner: {
        Record r(value, { "outcome", "mapping" });
        out.mapping = r.text("mapping");
        return r.ok() ? std::optional(out) : std::nullopt;
    }
    // The remaining kinds carry nothing beyond the outcome name.
    default: {
        Record r(value, { "outcome" });
        return r.ok() ? std::optional(out) : std::nullopt;
    }
    }
}

h::Outcome invalid_request() { return h::Outcome { .kind = h::OutcomeKind::InvalidRequest }; }

// The order follows ReadError, since the matching index is cast to it below.
constexpr std::array<std::string_view, 7> read_error_names { "Stale", "NotVisible", "MissingVersion", "InvalidRequest",
    "Unavailable", "TooLarge", "NoContent" };

// The "Ok" value of a history read response, or its read error; malformed answers are invalid.
std::expected<Json, h::ReadError> read_response_value(std::string_view bytes)
{
    auto doc = json::parse_strict(bytes);
    if (!doc)
        return std::unexpected(h::ReadError::InvalidRequest);
    Record top(*doc, { "schema_version", "result" });
    auto const schema = top.uint<std::uint16_t>("schema_version");
    auto const* result = top.required("result");
    // Exactly one member is allowed, so a result holding both Ok and Err is invalid.
    if (!top.ok() || schema != 1 || !result->is_object() || result->size() != 1)
        return std::unexpected(h::ReadError::InvalidRequest);
    if (auto const err = result->find("Err"); err != result->end()) {
        // A non-string Err or an unknown name falls through to InvalidRequest.
        for (std::size_t i = 0; i < read_error_names.size(); ++i)
            if (err->is_string() && err->get<std::string>() == read_error_names[i])
                return std::unexpected(static_cast<h::ReadError>(i));
        return std::unexpected(h::ReadError::InvalidRequest);
    }
    auto const ok = result->find("Ok");
    if (ok == result->end() || !ok->is_object())
        return std::unexpected(h::ReadError::InvalidRequest);
    // Returns a copy of the Ok object for the caller's own Record.
    return *ok;
}

std::string provenance_text(FileProvenance const& p)
{
    switch (p.kind) {
    case FileProvenance::Kind::Create: return "Create";
    case FileProvenance::Kind::Edit: return "Edit";
    case FileProvenance::Kind::Rename: return "Rename";
    case FileProvenance::Kind::Move: return "Move";
    case FileProvenance::Kind::Delete: return "Delete";
    case FileProvenance::Kind::ConflictResolution: return "ConflictResolution";
    case FileProvenance::Kind::Restore: return "Restore";
    }
    // Reached only for a value outside the enumerators, which then reads as Edit.
    return "Edit";
}

std::optional<h::Version> decode_contract_version(Json const& value)
{
    auto v = decode_history_version(value);
    // decode_history_version does not check the parent limit itself, so it is applied here.
    if (!v || v->parents.size() > HistoryProjection::max_parents)
        return std::nullopt;
    h::Version out { .id = v->id, .record_id = v->record_id, .parents = v->parents,
        .actor = { v->actor.person, v->actor.device }, .timestamp_ms = v->timestamp_ms, .content_hash = v->content_hash,
        .metadata_hash = v->metadata_hash, .provenance = provenance_text(v->provenance), .restored_from = {} };
    // restored_from stays empty for every kind but Restore.
    if (v->provenance.kind == FileProvenance::Kind::Restore)
        out.restored_from = format_uuid(v->provenance.restored_from);
    return out;
}

std::vector<std::string> id_texts(Record& r, Json::array_t const* items)
{
    std::vector<std::string> out;
    if (!items)
        return out;
    // A bad item leaves its failure on r for the caller's ok() check, while the loop still formats
    // and keeps a value for it.
    for (auto const& item : *items)
        out.push_back(format_uuid(r.uuid_value(&item)));
    return out;
}

std::optional<std::string> optional_id(Record& r, std::string_view key)
{
    Json const* v = r.optional(key);
    if (!v)
        return std::nullopt;
    // An absent key gives nullopt; a present one must be a UUID or r fails.
    return format_uuid(r.uuid_value(v));
}

}

std::optional<std::string> encode_restore_request(h::RestoreRequest const& request)
{
    // All five ids are canonicalised before anything is built; any that does not parse or is nil
    // gives nullopt.
    auto const intent = canonical_id(request.intent_id);
    auto const workspace = canonical_id(request.review.workspace_id);
    auto const lifetime = canonical_id(request.review.mount_lifetime);
    auto const record = canonical_id(request.review.record_id);
    auto const target = canonical_id(request.target_id);
    if (!intent || !workspace || !lifetime || !record || !target)
        return std::nullopt;
    nlohmann::ordered_json review;
    review["schema_version"] = 1;
    review["workspace_id"] = *workspace;
    review["mount_lifetime"] = *lifetime;
    review["record_id"] = *record;
    review["frontier"] = digest_json(request.review.frontier);
    nlohmann::ordered_json operation;
    // The target id goes under a key that depends on the operation: version_id, restore_intent or
    // undo_intent.
    switch (request.operation) {
    case h::RestoreOperation::Restore:
        operation["operation"] = "restore";
        operation["version_id"] = *target;
        break;
    case h::RestoreOperation::Undo:
        operation["operation"] = "undo";
        operation["restore_intent"] = *target;
        break;
    case h::RestoreOperation::Redo:
        operation["operation"] = "redo";
        operation["undo_intent"] = *target;
        break;
    }
    // ordered_json keeps insertion order, so the envelope always reads schema_version, intent_id,
    // review, operation.
    nlohmann::ordered_json out;
    out["schema_version"] = 1;
    out["intent_id"] = *intent;
    out["review"] = std::move(review);
    out["operation"] = std::move(operation);
    return out.dump();
}

std::optional<h::Outcome> decode_checked_response(std::string_view bytes)
{
    auto doc = json::parse_strict(bytes);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "outcome" });
    auto const schema = r.uint<std::uint16_t>("schema_version");
    auto const* outcome = r.required("outcome");
    if (!r.ok() || schema != 1)
        return std::nullopt;
    // Parsed again only to keep key order for a receipt; the strict parse above has already
    // accepted these bytes.
    auto const ordered = nlohmann::ordered_json::parse(bytes);
    return decode_outcome(*outcome, ordered["outcome"]);
}

std::expected<h::RestoreReview, h::Outcome> decode_review_response(std::string_view bytes)
{
    auto doc = json::parse_strict(bytes);
    if (!doc)
        return std::unexpected(invalid_request());
    Record top(*doc, { "schema_version", "result" });
    auto const schema = top.uint<std::uint16_t>("schema_version");
    auto const* result = top.required("result");
    if (!top.ok() || schema != 1 || !result->is_object() || result->size() != 1)
        return std::unexpected(invalid_request());
    // Ok holds the review; Err holds an outcome, and a malformed outcome becomes invalid_request.
    if (auto const ok = result->find("Ok"); ok != result->end()) {
        auto review = decode_review(*ok);
        if (!review)
            return std::unexpected(invalid_request());
        return *review;
    }
    auto const err = result->find("Err");
    if (err == result->end())
        return std::unexpected(invalid_request());
    auto const ordered = nlohmann::ordered_json::parse(bytes);
    auto outcome = decode_outcome(*err, ordered["result"]["Err"]);
    return std::unexpected(outcome ? *outcome : invalid_request());
}

std::expected<h::Page, h::ReadError> decode_page_response(std::string_view bytes)
{
    auto value = read_response_value(bytes);
    if (!value)
        return std::unexpected(value.error());
    Record r(*value, { "kind", "scope", "versions", "total_versions", "heads", "current_revision", "next_after" });
    h::Page page;
    // require records a failure but lets decoding go on, so every field is read before the single
    // ok() check.
    r.require(r.text("kind") == "Page");
    if (auto const* scope = r.required("scope")) {
        Record s(*scope, { "workspace_id", "mount_lifetime", "record_id", "frontier" });
        page.scope = { format_uuid(s.uuid("workspace_id")), format_uuid(s.uuid("mount_lifetime")),
            format_uuid(s.uuid("record_id")), s.bytes32("frontier") };
        r.require(s.ok());
    }
    if (auto const* versions = r.array("versions")) {
        for (auto const& v : *versions) {
            auto version = decode_contract_version(v);
            // A bad version fails the page while the loop continues.
            r.require(version.has_value());
            if (version)
                page.versions.push_back(std::move(*version));
        }
    }
    page.total_versions = r.uint<std::uint64_t>("total_versions");
    page.heads = id_texts(r, r.array("heads"));
    page.current_revision = optional_id(r, "current_revision");
    page.next_after = optional_id(r, "next_after");
    // A page must not hold more versions than the total it reports.
    if (!r.ok() || page.total_versions < page.versions.size())
        return std::unexpected(h::ReadError::InvalidRequest);
    return page;
}

std::expected<h::VersionRead, h::ReadError> decode_version_response(std::string_view bytes)
{
    auto value = read_response_value(bytes);
    if (!value)
        return std::unexpected(value.error());
    Record r(*value, { "kind", "version", "bytes" });
    // The kind must be "Version"; the byte count is optional and passed through as it stands.
    r.require(r.text("kind") == "Version");
    std::optional<h::Version> version;
    if (auto const* v = r.required("version"))
        version = decode_contract_version(*v);
    auto const size = r.opt_uint<std::uint64_t>("bytes");
    if (!r.ok() || !version)
        return std::unexpected(h::ReadError::InvalidRequest);
    return h::VersionRead { std::move(*version), size };
}

}
