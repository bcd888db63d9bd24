// The accounts service as Files reaches it: where the account store, the sync-status record and
// the file vault live, and the three things clients do with them.
#pragma once

#include "platform/services/accounts/account_store.hpp"
#include "platform/services/accounts/secret_vault.hpp"
#include "platform/services/accounts/sync_status_store.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace platform::services::accounts {

struct AccountsPaths {
    std::filesystem::path store_file;  // <config>/zarn-accounts/accounts.json
    std::filesystem::path status_file; // <state>/zarn-accounts/sync-status.json
    std::filesystem::path vault_folder; // <data>/zarn-accounts/vault
    VaultChoice vault = VaultChoice::Auto;

    // From $XDG_CONFIG_HOME, $XDG_STATE_HOME and $XDG_DATA_HOME, else their places under $HOME.
    static AccountsPaths from_environment();
    // Everything inside one folder, with the file vault: for tests and demonstrations.
    static AccountsPaths inside(std::filesystem::path const& folder);
};

class AccountsService {
public:
    explicit AccountsService(AccountsPaths paths)
        : m_paths(std::move(paths))
    {
    }

    AccountsPaths const& paths() const { return m_paths; }
    [[nodiscard]] Result<AccountStore> load_accounts() const { return load_account_store(m_paths.store_file); }
    // Unreadable records count as none recorded.
    std::map<std::string, SyncStatus> sync_statuses() const;
    // Failures to record are logged, never the caller's concern.
    void report(std::string const& account_id, SyncReport report) const;
    std::unique_ptr<SecretVault> open_vault() const { return open_secret_vault(m_paths.vault_folder, m_paths.vault); }

private:
    AccountsPaths m_paths;
};

}
