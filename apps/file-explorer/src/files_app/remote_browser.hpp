// The explorer's side of remote browsing: the account summaries it offers, each account's last
// listing, the one remote operation that may run on its worker, and the sheets and resources
// built from them. Lives on the user-interface thread; the worker gets copies only.
#pragma once

#include "files_app/background_job.hpp"
#include "files_app/detail_sheet.hpp"
#include "platform/services/accounts/accounts_service.hpp"
#include "platform/ui/resource.hpp"
#include "remote/remote_accounts.hpp"
#include "remote/remote_operation.hpp"
#include "views/places_sidebar/remote_places.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::files_app {

// "files.remote-account:" and the account id's bytes as lowercase hex.
std::string remote_account_resource_id(std::string_view account_id);
// "files.remote-entry:", the account id's hex, ":" and 32 hex digits naming the entry's href.
std::string remote_entry_resource_id(std::string_view account_id, std::string_view href);

// The connection details sheet, or with `reauthenticate` the sign-in-again instructions.
DetailSheet remote_details_sheet(remote::RemoteAccountSummary const& account, bool reauthenticate);
// A browse's listing: one line per entry (at most 512), or a line saying the folder is empty.
DetailSheet remote_listing_sheet(remote::RemoteAccountSummary const* account,
    std::vector<remote::RemoteEntry> const& entries);
// The status line after a successful operation.
std::string remote_done_status(std::string_view operation, remote::RemoteOutcome const& outcome);
// The host, provider and status label joined by " · ".
std::string remote_account_description(remote::RemoteAccountSummary const& account);
// The sidebar's rows: the enabled accounts, in the order of the account store.
std::vector<views::RemotePlace> remote_places(std::span<remote::RemoteAccountSummary const> accounts);

class RemoteBrowser {
public:
    explicit RemoteBrowser(platform::services::accounts::AccountsPaths paths, remote::TransportLimits limits = {});

    // Reads the accounts and their sync status again.
    void reload_accounts();
    // A demonstration account that exists only in this explorer (screenshots).
    void add_demo_account(remote::RemoteAccountSummary summary);
    std::vector<remote::RemoteAccountSummary> const& summaries() const { return m_summaries; }
    // Changes whenever a reading of the accounts finds them changed.
    uint64_t generation() const { return m_generation; }
    remote::RemoteAccountSummary const* find(std::string_view account_id) const;
    bool running() const { return m_running.has_value(); }

    // Checks the request ("files.remote-dav" texts) from the account on, in order, and starts it on
    // the worker; answers the refusal text when it does not start. `completion` is the invocation
    // the outcome will complete, if anyone waits for it.
    std::optional<std::string> start(std::vector<std::string> const& texts, std::filesystem::path download_folder,
        std::optional<uint64_t> completion);

    struct Finished {
        remote::RemoteRequest request;
        std::optional<uint64_t> completion;
        remote::RemoteOutcome outcome;
    };
    // The finished operation, once; a browse's listing is kept as the account's last listing and
    // the accounts are read again, so their status shows what the operation found.
    std::optional<Finished> take_finished();

    // One resource per account, each with one child per entry of its last listing.
    std::vector<platform::ui::Resource> resources() const;

private:
    platform::services::accounts::AccountsPaths m_paths;
    remote::TransportLimits m_limits;
    std::vector<remote::RemoteAccountSummary> m_summaries;
    uint64_t m_generation = 0;
    std::vector<remote::RemoteAccountSummary> m_demo;
    std::map<std::string, std::vector<remote::RemoteEntry>, std::less<>> m_listings;
    struct Running {
        remote::RemoteRequest request;
        std::optional<uint64_t> completion;
    };
    std::optional<Running> m_running;
    // Last: a running operation ends before the rest goes.
    BackgroundJob<remote::RemoteOutcome> m_job;
};

}
