// Which accounts the explorer offers, under which name and host, and the status each one shows.
#include "remote/remote_accounts.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::remote;
namespace accounts = platform::services::accounts;
using nlohmann::json;

namespace {

// Builds a record with id "a" and the given provider. server_url is written after the caller's
// settings are taken, so it always replaces any server_url they carry. Other keys, such as
// use_files, pass through unchanged.
accounts::AccountRecord account(std::string provider, std::string url, json settings = json::object())
{
    settings["server_url"] = std::move(url);
    return { .id = "a", .provider = std::move(provider), .settings = std::move(settings) };
}

TEST(RemoteAccounts, OnlyUsableAccountsAreOffered)
{
    struct {
        char const* what;
        accounts::AccountRecord record;
        std::optional<std::string> host;
    } const cases[] = {
        { "webdav", account("webdav", "https://dav.example/files/"), "dav.example" },
        { "with port", account("webdav", "https://dav.example:8443"), "dav.example:8443" },
        { "ipv6", account("webdav", "https://[::1]:8443/x"), "[::1]:8443" },
        { "nextcloud", account("nextcloud", "https://c.example"), "c.example" },
        { "nextcloud use_files text", account("nextcloud", "https://c.example", { { "use_files", "false" } }), "c.example" },
        { "nextcloud use_files false", account("nextcloud", "https://c.example", { { "use_files", false } }), std::nullopt },
        { "other provider", account("caldav", "https://c.example"), std::nullopt },
        { "http", account("webdav", "http://dav.example/"), std::nullopt },
        { "no host", account("webdav", "https:///x"), std::nullopt },
        { "space in host", account("webdav", "https://dav example/"), std::nullopt },
        { "user in host", account("webdav", "https://me@dav.example/"), std::nullopt },
        { "port zero", account("webdav", "https://dav.example:0/"), std::nullopt },
        { "port too big", account("webdav", "https://dav.example:65536/"), std::nullopt },
        { "host too long", account("webdav", "https://" + std::string(254, 'a') + "/"), std::nullopt },
        { "no server url", { .id = "a", .provider = "webdav" }, std::nullopt },
    };
    for (auto const& c : cases) {
        // No sync status is passed, so only the record itself decides whether a summary exists.
        auto summary = summarize_account(c.record, std::nullopt);
        // ASSERT rather than EXPECT: on a mismatch the test stops before the host below is
        // dereferenced for a case that has none.
        ASSERT_EQ(summary.has_value(), c.host.has_value()) << c.what;
        if (summary) {
            EXPECT_EQ(summary->host, *c.host) << c.what;
        }
    }
}

TEST(RemoteAccounts, NamesAndStatuses)
{
    auto record = account("nextcloud", "https://c.example");
    // Leading spaces and a trailing space and tab must all be trimmed from the shown name.
    record.display_name = "  Home cloud \t";
    auto summary = summarize_account(record, std::nullopt).value();
    EXPECT_EQ(summary.name, "Home cloud");
    EXPECT_TRUE(summary.is_nextcloud);
    // Without a sync status the account reads as not yet checked.
    EXPECT_EQ(summary.status, RemoteStatus::NotChecked);
    EXPECT_EQ(status_label(summary.status), "Not checked yet");

    // A name of only blanks counts as no name, so the provider's own label is shown instead.
    record.display_name = "   ";
    EXPECT_EQ(summarize_account(record, std::nullopt)->name, "Nextcloud");
    record.provider = "webdav";
    record.display_name.reset();
    EXPECT_EQ(summarize_account(record, std::nullopt)->name, "WebDAV");
    // Each "ä" is two bytes in UTF-8, so 130 of them make 260 bytes. The expected name is the
    // first 240 bytes, which is 120 whole characters, so no character is cut in half.
    std::string long_name;
    for (int i = 0; i < 130; ++i)
        long_name += "ä";
    record.display_name = long_name;
    EXPECT_EQ(summarize_account(record, std::nullopt)->name, long_name.substr(0, 240));

    struct {
        std::optional<accounts::SyncStatus> sync;
        RemoteStatus status;
        char const* label;
    } const statuses[] = {
        { accounts::SyncStatus::Connecting, RemoteStatus::Connecting, "Connecting" },
        { accounts::SyncStatus::Ready, RemoteStatus::Ready, "Ready to mount" },
        { accounts::SyncStatus::Offline, RemoteStatus::Offline, "Offline" },
        { accounts::SyncStatus::NeedsAuthentication, RemoteStatus::SignInRequired, "Sign-in required" },
        { accounts::SyncStatus::NeedsAttention, RemoteStatus::NeedsAttention, "Needs attention" },
    };
    for (auto const& c : statuses) {
        // The record here is the webdav one with the long name and is still enabled, so only the
        // sync status changes from round to round.
        auto s = summarize_account(record, c.sync).value();
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(status_label(s.status), c.label);
    }
    // Disabling wins over the sync status: even Ready yields Disabled. status_text gives the
    // longer sentence where status_label gives the short one.
    record.enabled = false;
    auto disabled = summarize_account(record, accounts::SyncStatus::Ready).value();
    EXPECT_EQ(disabled.status, RemoteStatus::Disabled);
    EXPECT_EQ(status_text(disabled.status), "This account is disabled in Settings");
}

}
