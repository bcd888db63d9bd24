// The user's remote file accounts as the explorer offers them: which accounts are usable, their
// shown names and hosts, and their status with its short label and long text.
#pragma once

#include "platform/services/accounts/account_store.hpp"
#include "platform/services/accounts/sync_status_store.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::remote {

enum class RemoteStatus : std::uint8_t {
    Disabled = 0,
    NotChecked = 1,
    Connecting = 2,
    Ready = 3,
    Offline = 4,
    SignInRequired = 5,
    NeedsAttention = 6,
};

std::string_view status_label(RemoteStatus status);
std::string_view status_text(RemoteStatus status);

struct RemoteAccountSummary {
    std::string id;
    std::string name; // trimmed display name, or the provider's name; at most 120 characters
    std::string host; // with the port, if any
    bool is_nextcloud = false;
    RemoteStatus status = RemoteStatus::NotChecked;

    bool enabled() const { return status != RemoteStatus::Disabled; }
    std::string_view provider_name() const { return is_nextcloud ? "Nextcloud" : "WebDAV"; }
    bool operator==(RemoteAccountSummary const&) const = default;
};

// The summary of a usable account: WebDAV, or Nextcloud unless "use_files" is false, with an
// "https://" server URL whose host part is a valid host with an optional port.
std::optional<RemoteAccountSummary> summarize_account(platform::services::accounts::AccountRecord const& account,
    std::optional<platform::services::accounts::SyncStatus> sync);
std::vector<RemoteAccountSummary> summarize_accounts(platform::services::accounts::AccountStore const& store,
    std::map<std::string, platform::services::accounts::SyncStatus> const& statuses);

// "host", "host:port", "[v6]" or "[v6]:port" as the text after "https://" up to the first "/".
bool valid_host_with_port(std::string_view host);

}
