// Names of the attributes the workspace answers (projections, read-only) and takes (control requests).
#pragma once

#include <cstddef>
#include <string_view>

namespace workspace::attr {

inline constexpr std::string_view sync = "user.zarn.sync";
inline constexpr std::string_view content_hash = "user.zarn.content-hash";
inline constexpr std::string_view record_id = "user.zarn.record-id";
inline constexpr std::string_view availability = "user.zarn.availability";
inline constexpr std::string_view history = "user.zarn.history";
inline constexpr std::string_view metadata = "user.zarn.metadata";
inline constexpr std::string_view thumb = "user.zarn.thumb";
// Reserved for the sharing service; read-only here, never answered yet.
inline constexpr std::string_view share = "user.zarn.share";
inline constexpr std::string_view share_control = "user.zarn.share-control";
// Ends with a dot; is_projection treats every name with this prefix as a projection.
inline constexpr std::string_view merge_preflight_prefix = "user.zarn.merge-preflight.";
// is_projection matches this name as a prefix, which also covers record_index_v2, record_index_v3
// and any longer name that starts with it.
inline constexpr std::string_view record_index = "user.zarn.record-index";
inline constexpr std::string_view record_index_v2 = "user.zarn.record-index.v2";
inline constexpr std::string_view record_index_v3 = "user.zarn.record-index.v3";

// pin and the two control names below are not in is_projection, so writes to them are not refused
// there.
inline constexpr std::string_view pin = "user.zarn.pin";
inline constexpr std::string_view availability_control = "user.zarn.availability-control";
inline constexpr std::string_view history_control = "user.zarn.history-control";

// Checked history, on an open file.
inline constexpr std::string_view history_review = "user.fep.history-review";
// None of the user.fep names is a projection by is_projection's test.
inline constexpr std::string_view history_restore = "user.fep.history-restore";
inline constexpr std::string_view history_result_prefix = "user.fep.history-result.";
inline constexpr std::string_view history_page_prefix = "user.fep.history-page.";
inline constexpr std::string_view history_version_prefix = "user.fep.history-version.";
inline constexpr std::string_view history_content_prefix = "user.fep.history-content.";

// Two pairs share values: history_content_bound and index_page_bound are both 49152, and
// history_read_bound and single_index_bound are both 61440.
inline constexpr std::size_t control_bound = 1024;
inline constexpr std::size_t merge_preflight_bound = 4096;
inline constexpr std::size_t history_content_bound = 49152;
inline constexpr std::size_t history_read_bound = 61440;
inline constexpr std::size_t availability_bound = 2048;
inline constexpr std::size_t history_bound = 16384;
inline constexpr std::size_t index_page_bound = 49152;
inline constexpr std::size_t single_index_bound = 61440;

// Projections are the service's to write: a write to one of these names is refused with EPERM.
inline bool is_projection(std::string_view name)
{
    // share_control is matched here, so unlike availability_control and history_control it counts
    // as a projection and a write to it is refused.
    for (auto fixed : { sync, content_hash, record_id, availability, history, metadata, thumb, share, share_control })
        if (name == fixed)
            return true;
    // A prefix test: any name beginning with the record_index text counts, the .v2 and .v3 names
    // included.
    return name.starts_with(merge_preflight_prefix) || name.starts_with(record_index);
}

}
