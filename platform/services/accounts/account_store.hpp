// The user's remote accounts as the accounts service keeps them: a small JSON file in the user's
// configuration folder, read strictly and written atomically.
#pragma once

#include "platform/ui/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services::accounts {

// One configured account. `settings` holds texts and booleans only ("server_url", "username",
// "use_files"); what a setting means is the reader's business.
struct AccountRecord {
    std::string id;
    std::string provider; // "webdav" or "nextcloud"; others are kept but never used for files
    std::optional<std::string> display_name;
    bool enabled = true;
    bool has_secret = false;
    nlohmann::json settings = nlohmann::json::object();

    // The setting `key` when it is a text.
    std::optional<std::string> text_setting(std::string_view key) const;
};

struct AccountStore {
    std::vector<AccountRecord> accounts;

    AccountRecord const* find(std::string_view id) const;
};

// Files larger than this are refused before parsing.
inline constexpr std::size_t account_store_byte_limit = 1 << 20;

// Reads the store; a missing file is an empty store. Unknown or repeated keys, a wrong
// "schema_version", repeated ids or values of the wrong type make the file invalid.
[[nodiscard]] Result<AccountStore> load_account_store(std::filesystem::path const& file);
// Parses the store's text (the part of loading that sees outside input).
[[nodiscard]] Result<AccountStore> parse_account_store(std::string_view text);
// Writes the store to a temporary file beside it and renames it over the old one.
[[nodiscard]] Result<void> save_account_store(std::filesystem::path const& file, AccountStore const& store);

// A new random account id: 32 lowercase hexadecimal digits.
std::string new_account_id();

}
