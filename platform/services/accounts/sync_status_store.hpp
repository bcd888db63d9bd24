// The accounts service's record of each account's health: what the last request found, kept in a
// small JSON file in the user's state folder.
#pragma once

#include "platform/ui/result.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services::accounts {

// Recorded health; the explorer shows these as status values 2 to 6.
enum class SyncStatus { Connecting = 1, Ready = 2, Offline = 3, NeedsAuthentication = 4, NeedsAttention = 5 };

// What a client reports after a request.
enum class SyncReport { Succeeded, Offline, NeedsAuthentication, Failed };

SyncStatus status_for(SyncReport report);
std::string_view sync_status_name(SyncStatus status);
std::optional<SyncStatus> sync_status_from_name(std::string_view name);

// Reads every recorded status; a missing file records none.
[[nodiscard]] Result<std::map<std::string, SyncStatus>> load_sync_statuses(std::filesystem::path const& file);
// Records `report` for `account_id`, keeping the others.
[[nodiscard]] Result<void> record_sync_report(std::filesystem::path const& file, std::string const& account_id,
    SyncReport report);
// Forgets the status of a removed account.
[[nodiscard]] Result<void> forget_sync_status(std::filesystem::path const& file, std::string const& account_id);

}
