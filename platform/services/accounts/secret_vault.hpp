// Where account secrets live: the desktop's Secret Service when one runs on the session bus,
// else a file only the user can read. Secrets never leave through logs or error texts.
#pragma once

#include "platform/ui/result.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services::accounts {

class SecretVault {
public:
    virtual ~SecretVault() = default;
    // The secret stored for `account_id`; none when there is none.
    [[nodiscard]] virtual Result<std::optional<std::string>> read(std::string const& account_id) = 0;
    [[nodiscard]] virtual Result<void> store(std::string const& account_id, std::string const& secret) = 0;
    [[nodiscard]] virtual Result<void> remove(std::string const& account_id) = 0;
    // "secret-service" or "file", for diagnostics.
    virtual std::string_view kind() const = 0;
};

// The file vault: `folder` is created 0700 and holds "secrets.json" (0600). A file or folder that
// others can read or that another user owns is refused, never read.
std::unique_ptr<SecretVault> file_secret_vault(std::filesystem::path folder);
// The Secret Service through libsecret; none when no Secret Service owns its name on the session bus.
std::unique_ptr<SecretVault> secret_service_vault();

enum class VaultChoice { Auto, FileOnly };
// The Secret Service when it runs (unless `choice` asks for the file), else the file vault in `folder`.
std::unique_ptr<SecretVault> open_secret_vault(std::filesystem::path const& folder, VaultChoice choice = VaultChoice::Auto);

}
