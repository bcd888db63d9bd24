/*
 * Converts the account store between JSON text and AccountStore. parse_account_store checks the
 * root's keys and version and passes each array element to parse_account; load_account_store adds
 * a bounded file read around it. save_account_store writes every record back under schema version
 * 1, and new_account_id draws ids from libsodium's random source. A single broken rule rejects the
 * whole file rather than dropping one account.
 */
#include "platform/services/accounts/account_store.hpp"

#include "platform/services/accounts/strict_json.hpp"
#include "platform/ui/hex.hpp"

#include <sodium.h>

#include <array>
#include <set>

namespace platform::services::accounts {

using nlohmann::json;

std::optional<std::string> AccountRecord::text_setting(std::string_view key) const
{
    // A missing key and a value of any other JSON type both give nullopt.
    auto it = settings.find(key);
    if (it == settings.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

AccountRecord const* AccountStore::find(std::string_view id) const
{
    // Linear search that returns the first record with the id.
    for (auto const& account : accounts)
        if (account.id == id)
            return &account;
    return nullptr;
}

static bool valid_id(std::string const& id)
{
    // Accepts 1 to 256 bytes with no byte below 0x20 and no 0x7f; bytes from 0x80 up pass, so
    // UTF-8 ids are allowed.
    if (id.empty() || id.size() > 256)
        return false;
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

static Result<AccountRecord> parse_account(json const& item)
{
    if (!item.is_object()
        || !only_keys(item, { "id", "provider", "display_name", "enabled", "has_secret", "settings" }))
        return error("an account has unknown keys");
    auto id = item.find("id");
    auto provider = item.find("provider");
    if (id == item.end() || !id->is_string() || !valid_id(id->get<std::string>()))
        return error("an account has no valid id");
    if (provider == item.end() || !provider->is_string())
        return error("an account has no provider");
    AccountRecord record { .id = id->get<std::string>(), .provider = provider->get<std::string>() };
    if (auto name = item.find("display_name"); name != item.end()) {
        if (!name->is_string())
            return error("an account's display name is not a text");
        record.display_name = name->get<std::string>();
    }
    // Each flag is optional; when absent, the field keeps its default (enabled true, has_secret
    // false).
    for (auto [key, target] : { std::pair { "enabled", &record.enabled }, std::pair { "has_secret", &record.has_secret } }) {
        auto flag = item.find(key);
        if (flag == item.end())
            continue;
        if (!flag->is_boolean())
            return error(std::string("an account's ") + key + " is not a boolean");
        *target = flag->get<bool>();
    }
    if (auto settings = item.find("settings"); settings != item.end()) {
        if (!settings->is_object())
            return error("an account's settings are not an object");
        // Copied as given; here only its being an object is checked.
        record.settings = *settings;
    }
    return record;
}

Result<AccountStore> parse_account_store(std::string_view text)
{
    auto parsed = parse_strict_json(text);
    if (!parsed)
        return error(parsed.error());
    json const& root = *parsed;
    if (!root.is_object() || !only_keys(root, { "schema_version", "accounts" }))
        return error("the account store has unknown keys");
    auto version = root.find("schema_version");
    // Must be an unsigned integer equal to 1, so 1.0, -1 and "1" are all refused.
    if (version == root.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != 1)
        return error("the account store has an unknown schema version");
    AccountStore store;
    auto list = root.find("accounts");
    // A store without "accounts" is valid and empty.
    if (list == root.end())
        return store;
    if (!list->is_array())
        return error("the account store's accounts are not a list");
    std::set<std::string> ids;
    // The first invalid account or repeated id rejects the whole store.
    for (auto const& item : *list) {
        auto record = parse_account(item);
        if (!record)
            return error(record.error());
        if (!ids.insert(record->id).second)
            return error("the account store repeats an account id");
        store.accounts.push_back(std::move(*record));
    }
    return store;
}

Result<AccountStore> load_account_store(std::filesystem::path const& file)
{
    auto text = read_bounded_file(file, account_store_byte_limit);
    if (!text)
        return error(text.error());
    // An empty optional from the bounded read stands for a missing file.
    if (!*text)
        return AccountStore {};
    auto store = parse_account_store(**text);
    if (!store)
        return error(file.string() + ": " + store.error());
    return store;
}

Result<void> save_account_store(std::filesystem::path const& file, AccountStore const& store)
{
    json list = json::array();
    for (auto const& account : store.accounts) {
        // enabled, has_secret and settings are always written, even at their defaults;
        // display_name is written only when set, so an unnamed account stays unnamed after
        // reloading.
        json item = { { "id", account.id }, { "provider", account.provider }, { "enabled", account.enabled },
            { "has_secret", account.has_secret }, { "settings", account.settings } };
        if (account.display_name)
            item["display_name"] = *account.display_name;
        list.push_back(std::move(item));
    }
    json root = { { "schema_version", 1 }, { "accounts", std::move(list) } };
    // The owner-only permission values 0600 and 0700 go to the atomic write; the two-space indent
    // and final newline keep the file readable by hand.
    return write_file_atomically(file, root.dump(2) + "\n", 0600, 0700);
}

std::string new_account_id()
{
    // 16 random bytes become 32 hex digits, which is 128 random bits.
    std::array<std::uint8_t, 16> bytes {};
    ::randombytes_buf(bytes.data(), bytes.size());
    return to_hex(bytes);
}

}
