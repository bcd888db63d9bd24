// Readers of the workspace projection attributes: a missing, oversized or invalid value is simply absent.
#pragma once

#include "model/file_entry.hpp"
#include "model/projections.hpp"
#include "model/record_index_projection.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace file_explorer::model {

namespace attr {
inline constexpr char const* sync = "user.zarn.sync";
inline constexpr char const* content_hash = "user.zarn.content-hash";
inline constexpr char const* record_id = "user.zarn.record-id";
inline constexpr char const* availability = "user.zarn.availability";
inline constexpr char const* share = "user.zarn.share";
inline constexpr char const* history = "user.zarn.history";
inline constexpr char const* metadata = "user.zarn.metadata";
inline constexpr char const* thumb = "user.zarn.thumb";
inline constexpr char const* merge_preflight_prefix = "user.zarn.merge-preflight.";
inline constexpr char const* share_control = "user.zarn.share-control";
inline constexpr char const* record_index = "user.zarn.record-index";
inline constexpr char const* record_index_v2 = "user.zarn.record-index.v2";
inline constexpr char const* record_index_v3 = "user.zarn.record-index.v3";
}

namespace bound {
inline constexpr std::size_t availability = 2048;
inline constexpr std::size_t metadata = 2048;
inline constexpr std::size_t merge_preflight = 4096;
inline constexpr std::size_t share_control = 4096;
inline constexpr std::size_t share = 16384;
inline constexpr std::size_t history = 16384;
inline constexpr std::size_t record_index_page = 49152;
inline constexpr std::size_t record_index = 61440;
}

// The item readers take a RawPath: a listing calls them with each row's own path.
std::optional<SyncState> read_sync_state(RawPath const& path);
std::optional<Digest32> read_content_hash(RawPath const& path);
std::optional<RecordId> read_record_id(RawPath const& path);
std::optional<AvailabilityProjection> read_availability(RawPath const& path);
std::optional<ShareProjection> read_share(RawPath const& path);
std::optional<HistoryProjection> read_history(RawPath const& path);
std::optional<MetadataProjection> read_metadata(RawPath const& path);
std::optional<std::vector<std::uint8_t>> read_thumbnail(RawPath const& path);
std::optional<MergePreflightProjectionV1> read_merge_preflight(RawPath const& path, Uuid const& conflict_id);

// From the first root (in the given order) that is the item or an ancestor of it.
std::optional<std::filesystem::path> read_share_control(
    std::filesystem::path const& item, std::vector<std::filesystem::path> const& workspace_roots);

std::optional<RecordIndexProjection> read_record_index(std::filesystem::path const& root);
std::optional<RecordIndexManifestV2> read_record_index_v2(std::filesystem::path const& root);
std::optional<RecordIndexManifestV3> read_record_index_v3(std::filesystem::path const& root);
std::optional<RecordIndexPageV2> read_record_index_page_v2(
    std::filesystem::path const& root, RecordIndexManifestV2 const& manifest, std::uint64_t offset);
std::optional<RecordIndexPageV3> read_record_index_page_v3(
    std::filesystem::path const& root, RecordIndexManifestV3 const& manifest, std::string_view cursor);

// Fills the projection fields of one listed item with one attribute listing and reads only what exists.
void read_entry_projections(FileEntry& entry);
// The same for many items. Each read is a round trip to the workspace service that mostly waits for
// a CPU to wake, so up to sixteen threads (one per four items at least) keep several in flight:
// three times the pace of one.
void read_entry_projections(std::span<FileEntry> entries);
void read_entry_projections(std::span<FileEntry* const> entries);

}
