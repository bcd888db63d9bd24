// Decoders and acceptance rules of the projection values, separate from the attribute reads.
#pragma once

#include "model/projections.hpp"
#include "model/record_index_projection.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string_view>

namespace file_explorer::model {

// Values are raw attribute bytes; size bounds are the readers' job.
std::optional<SyncState> decode_sync_state(std::string_view value);
std::optional<AvailabilityProjection> decode_availability(std::string_view value);
std::optional<ShareProjection> decode_share(std::string_view value);
std::optional<HistoryProjection> decode_history(std::string_view value);
// One version record of a history, as listed in the projection and in history pages.
std::optional<HistoryVersion> decode_history_version(nlohmann::json const& value);
std::optional<MetadataProjection> decode_metadata(std::string_view value);
std::optional<MergePreflightProjectionV1> decode_merge_preflight(std::string_view value, Uuid const& conflict_id);
std::optional<std::filesystem::path> decode_share_control(std::string_view value);
std::optional<RecordIndexProjection> decode_record_index(std::string_view value, std::filesystem::path const& root);
std::optional<RecordIndexManifestV2> decode_record_index_manifest_v2(std::string_view value);
std::optional<RecordIndexManifestV3> decode_record_index_manifest_v3(std::string_view value);
std::optional<RecordIndexPageV2> decode_record_index_page_v2(std::string_view value);
std::optional<RecordIndexPageV3> decode_record_index_page_v3(std::string_view value);

}
