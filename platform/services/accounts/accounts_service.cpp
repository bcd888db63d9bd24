/*
 * Builds the paths of the account store, the sync-status file and the vault, either from XDG
 * variables or inside one folder, and wraps the status calls so their failures are logged rather
 * than returned.
 */
#include "platform/services/accounts/accounts_service.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace platform::services::accounts {

namespace {

std::filesystem::path xdg_folder(char const* variable, char const* under_home)
{
    // The variable is used only when it is set and absolute; otherwise under_home goes below
    // $HOME, or below "/" when $HOME is unset or empty, which gives "/.config".
    if (char const* value = std::getenv(variable); value && *value == '/')
        return value;
    char const* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / under_home;
}

}

AccountsPaths AccountsPaths::from_environment()
{
    return {
        .store_file = xdg_folder("XDG_CONFIG_HOME", ".config") / "zarn-accounts" / "accounts.json",
        .status_file = xdg_folder("XDG_STATE_HOME", ".local/state") / "zarn-accounts" / "sync-status.json",
        .vault_folder = xdg_folder("XDG_DATA_HOME", ".local/share") / "zarn-accounts" / "vault",
    };
}

AccountsPaths AccountsPaths::inside(std::filesystem::path const& folder)
{
    // Unlike from_environment, which leaves the vault choice at Auto, this forces the file vault.
    return {
        .store_file = folder / "accounts.json",
        .status_file = folder / "sync-status.json",
        .vault_folder = folder / "vault",
        .vault = VaultChoice::FileOnly,
    };
}

std::map<std::string, SyncStatus> AccountsService::sync_statuses() const
{
    auto statuses = load_sync_statuses(m_paths.status_file);
    if (!statuses) {
        spdlog::warn("accounts: {}", statuses.error());
        return {};
    }
    return std::move(*statuses);
}

void AccountsService::report(std::string const& account_id, SyncReport report) const
{
    if (auto recorded = record_sync_report(m_paths.status_file, account_id, report); !recorded)
        spdlog::warn("accounts: cannot record the sync status: {}", recorded.error());
}

}
