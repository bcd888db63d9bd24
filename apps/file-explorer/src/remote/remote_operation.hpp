// One remote file operation as a worker runs it: open a client for the account, do the one
// request, hand back what came of it. Touches nothing but the accounts service and the
// destination folder of a download.
#pragma once

#include "platform/services/accounts/accounts_service.hpp"
#include "remote/http_exchange.hpp"
#include "remote/remote_entry.hpp"
#include "remote/remote_error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::remote {

struct RemoteRequest {
    std::string operation; // "browse", "create-folder", "download", "rename" or "delete"
    std::string account_id;
    std::vector<std::string> arguments; // the operation's own: a path, an href, an href and a name
    std::filesystem::path download_folder;
};

struct RemoteOutcome {
    std::optional<RemoteErrorKind> error;
    std::vector<RemoteEntry> entries;   // a browse's listing
    std::filesystem::path downloaded;  // a download's new file
};

// How many arguments each operation takes after the operation and the account id.
std::optional<std::size_t> remote_argument_count(std::string_view operation);

RemoteOutcome run_remote_operation(platform::services::accounts::AccountsPaths const& paths,
    RemoteRequest const& request, TransportLimits limits = {});

}
