// The account store file: what is read, what is refused, and that a save reads back the same.
#include "platform/services/accounts/account_store.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform::services::accounts;

namespace {

// Each case pairs a document with the account count expected, or with none when it must be
// refused. A missing accounts list reads as zero accounts. The refusals cover unknown keys at the
// top level and in accounts, repeated keys even inside settings, a schema_version other than the
// number 1, repeated or empty ids, a control character in an id, wrong value types and text that
// is not JSON.
TEST(AccountStore, ParsesOrRefuses)
{
    struct {
        char const* what;
        std::string text;
        std::optional<std::size_t> count; // none: refused
    } const cases[] = {
        { "empty list", R"({"schema_version":1,"accounts":[]})", 0 },
        { "no list", R"({"schema_version":1})", 0 },
        { "full account",
            R"({"schema_version":1,"accounts":[{"id":"a","provider":"webdav","display_name":"Cloud","enabled":false,)"
            R"("has_secret":true,"settings":{"server_url":"https://h/","use_files":false}}]})",
            1 },
        { "minimal account", R"({"schema_version":1,"accounts":[{"id":"a","provider":"other"}]})", 1 },
        { "unknown top key", R"({"schema_version":1,"accounts":[],"x":1})", std::nullopt },
        { "unknown account key", R"({"schema_version":1,"accounts":[{"id":"a","provider":"webdav","x":1}]})", std::nullopt },
        { "repeated key", R"({"schema_version":1,"schema_version":1})", std::nullopt },
        { "repeated key in settings",
            R"({"schema_version":1,"accounts":[{"id":"a","provider":"webdav","settings":{"u":"1","u":"2"}}]})", std::nullopt },
        { "other schema", R"({"schema_version":2,"accounts":[]})", std::nullopt },
        { "schema as text", R"({"schema_version":"1","accounts":[]})", std::nullopt },
        { "repeated id", R"({"schema_version":1,"accounts":[{"id":"a","provider":"x"},{"id":"a","provider":"y"}]})",
            std::nullopt },
        { "empty id", R"({"schema_version":1,"accounts":[{"id":"","provider":"x"}]})", std::nullopt },
        { "control in id", "{\"schema_version\":1,\"accounts\":[{\"id\":\"a\\u0001\",\"provider\":\"x\"}]}", std::nullopt },
        { "enabled as text", R"({"schema_version":1,"accounts":[{"id":"a","provider":"x","enabled":"yes"}]})", std::nullopt },
        { "settings as list", R"({"schema_version":1,"accounts":[{"id":"a","provider":"x","settings":[]}]})", std::nullopt },
        { "not JSON", "{", std::nullopt },
    };
    for (auto const& c : cases) {
        auto store = parse_account_store(c.text);
        // ASSERT ends the test at the first case whose accept-or-refuse outcome is wrong, so the
        // count below is read only when both sides agree that a store was produced.
        ASSERT_EQ(store.has_value(), c.count.has_value()) << c.what;
        if (store) {
            EXPECT_EQ(store->accounts.size(), *c.count) << c.what;
        }
    }
}

// Loading from a path whose folder does not exist yet must give an empty store, and the later save
// must create that folder and write the file with owner-only permissions.
TEST(AccountStore, SavesPrivatelyAndReadsBack)
{
    files_test::TempDir dir;
    auto const file = dir / "config" / "accounts.json";
    // A missing file loads as an empty store rather than an error, so a first run needs no setup.
    EXPECT_TRUE(load_account_store(file).value().accounts.empty()) << "a missing file is an empty store";
    AccountStore store;
    // The settings mix a text value and a boolean. new_account_id supplies the id, so the test
    // checks only its length.
    store.accounts.push_back({ .id = new_account_id(), .provider = "nextcloud", .display_name = "Cloud",
        .enabled = false, .has_secret = true, .settings = { { "server_url", "https://h/" }, { "use_files", false } } });
    ASSERT_TRUE(save_account_store(file, store));
    auto loaded = load_account_store(file).value();
    ASSERT_EQ(loaded.accounts.size(), 1u);
    auto const& a = loaded.accounts[0];
    EXPECT_EQ(a.id.size(), 32u);
    EXPECT_EQ(a.display_name, "Cloud");
    EXPECT_FALSE(a.enabled);
    EXPECT_TRUE(a.has_secret);
    EXPECT_EQ(a.text_setting("server_url"), "https://h/");
    // text_setting gives nothing for a setting that holds a boolean, so a typed value is never
    // turned into text.
    EXPECT_EQ(a.text_setting("use_files"), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A file past the bound is refused before it is parsed.
    dir.write("big.json", std::string(account_store_byte_limit + 1, ' '));
    // One byte over account_store_byte_limit is enough to be refused.
    EXPECT_FALSE(load_account_store(dir / "big.json"));
}

}
