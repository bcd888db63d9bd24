/*
 * Encodes a resolve-conflict or restore-version request as JSON with a fixed key order, nested
 * under an envelope with schema_version 1, and writes it to the file's history-control attribute.
 * Each failure comes back as a catalog message id, with the system's error text only for a failed
 * write.
 */
#include "model/history_control.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

namespace file_explorer::model {

std::string_view strategy_text(ConflictStrategy strategy)
{
    switch (strategy) {
    case ConflictStrategy::KeepCurrent: return "KeepCurrent";
    case ConflictStrategy::UseOther: return "UseOther";
    case ConflictStrategy::KeepBoth: return "KeepBoth";
    case ConflictStrategy::Merge: return "Merge";
    }
    // Reached only for a value outside the four enumerators, which then encodes as KeepCurrent.
    return "KeepCurrent";
}

std::optional<std::string> encode_history_control(HistoryControlRequest const& request)
{
    nlohmann::ordered_json operation;
    // The variant picks the shape: resolve carries conflict id, strategy and version id; restore
    // only the version id.
    if (auto const* resolve = std::get_if<ResolveConflictRequest>(&request)) {
        operation["operation"] = "resolve_conflict";
        operation["conflict_id"] = format_uuid(resolve->conflict_id);
        operation["strategy"] = strategy_text(resolve->strategy);
        operation["version_id"] = format_uuid(resolve->version_id);
    } else {
        operation["operation"] = "restore";
        operation["version_id"] = format_uuid(std::get<RestoreVersionRequest>(request).version_id);
    }
    nlohmann::ordered_json out;
    out["schema_version"] = 1;
    out["operation"] = std::move(operation);
    // dump() throws on strings that are not valid UTF-8; that becomes an encode failure instead of
    // escaping.
    try {
        return out.dump();
    } catch (nlohmann::json::exception const&) {
        return std::nullopt;
    }
}

std::expected<void, HistoryControlError> write_history_control(RawPath const& path, HistoryControlRequest const& request,
    AttributeWriter const& writer)
{
    auto const encoded = encode_history_control(request);
    if (!encoded)
        return std::unexpected(HistoryControlError { "files-conflict-encode-failed", {} });
    // Requests over 1024 bytes are refused before anything is written.
    if (encoded->size() > history_control_bound)
        return std::unexpected(HistoryControlError { "files-conflict-request-too-large", {} });
    // An empty writer falls back to setting the attribute directly; either way 0 means success and
    // any other value is an errno code, turned into text below.
    int const error = writer ? writer(path, control_attr::history, *encoded)
                             : set_own_attribute(path, control_attr::history, *encoded);
    if (error != 0)
        return std::unexpected(HistoryControlError { "files-conflict-resolve-failed", std::generic_category().message(error) });
    return {};
}

}
