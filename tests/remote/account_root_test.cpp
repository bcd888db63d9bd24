// Which accounts open a client, and the root each one gets: checked before any request is made.
#include "tests/remote/remote_fixture.hpp"

using namespace remote_test;
using file_explorer::remote::account_root;
using file_explorer::remote::WebDavClient;
using nlohmann::json;

namespace {

// One table row: the provider and settings given to account_root, and either the exact root text
// expected or, when root is empty, the error kind expected instead.
struct RootCase {
    char const* what;
    char const* provider;
    json settings;
    std::optional<std::string> root; // none: refused with `kind`
    // Defaults to NeedsAttention, so the malformed-setting rows leave it out; only the
    // use_files-false and unknown-provider rows set Unavailable.
    RemoteErrorKind kind = RemoteErrorKind::NeedsAttention;
};

// Rows that expect a root show the rules that build it. A webdav URL gets a trailing slash. For
// nextcloud, /remote.php/dav/files/<user>/ goes after any path already in the URL, and the user is
// percent-escaped, so "a b/c" becomes a%20b%2fc. use_files blocks the account only when it is the
// boolean false; the string "no" still allows it.
TEST(AccountRoot, IsBuiltOrRefusedFromTheSettings)
{
    RootCase const cases[] = {
        { "webdav gets a slash", "webdav", { { "server_url", "https://h.example/dav" } }, "https://h.example/dav/" },
        { "webdav keeps a port", "webdav", { { "server_url", "https://h.example:8443/" } }, "https://h.example:8443/" },
        { "nextcloud appends the files path", "nextcloud", { { "server_url", "https://c.example" }, { "username", "demo" } },
            "https://c.example/remote.php/dav/files/demo/" },
        { "nextcloud keeps a path in front", "nextcloud",
            { { "server_url", "https://c.example/cloud/" }, { "username", "demo" } },
            "https://c.example/cloud/remote.php/dav/files/demo/" },
        { "nextcloud escapes the user", "nextcloud", { { "server_url", "https://c.example" }, { "username", "a b/c" } },
            "https://c.example/remote.php/dav/files/a%20b%2fc/" },
        { "use_files other than false allows", "nextcloud",
            { { "server_url", "https://c.example" }, { "username", "u" }, { "use_files", "no" } },
            "https://c.example/remote.php/dav/files/u/" },
        { "use_files false", "nextcloud", { { "server_url", "https://c.example" }, { "username", "u" }, { "use_files", false } },
            std::nullopt, RemoteErrorKind::Unavailable },
        { "other provider", "caldav", { { "server_url", "https://h.example/" } }, std::nullopt, RemoteErrorKind::Unavailable },
        { "http", "webdav", { { "server_url", "http://h.example/dav/" } }, std::nullopt },
        { "user name in the URL", "webdav", { { "server_url", "https://me@h.example/dav/" } }, std::nullopt },
        { "password in the URL", "webdav", { { "server_url", "https://me:pw@h.example/dav/" } }, std::nullopt },
        { "query", "webdav", { { "server_url", "https://h.example/dav/?a=1" } }, std::nullopt },
        { "fragment", "webdav", { { "server_url", "https://h.example/dav/#top" } }, std::nullopt },
        { "no host", "webdav", { { "server_url", "https:///dav/" } }, std::nullopt },
        { "not a URL", "webdav", { { "server_url", "h.example/dav" } }, std::nullopt },
        { "not a text", "webdav", { { "server_url", 7 } }, std::nullopt },
        { "missing", "webdav", json::object(), std::nullopt },
        { "nextcloud without user", "nextcloud", { { "server_url", "https://c.example" } }, std::nullopt },
        { "nextcloud with an empty user", "nextcloud", { { "server_url", "https://c.example" }, { "username", "" } },
            std::nullopt },
        { "nextcloud with a long user", "nextcloud",
            { { "server_url", "https://c.example" }, { "username", std::string(257, 'u') } }, std::nullopt },
    };
    // ASSERT inside the loop ends the whole test at the first failing row; `what` names that row
    // in the message.
    for (auto const& c : cases) {
        // Every row reuses the id "a": the record is built fresh for each row and is only passed
        // to account_root.
        accounts::AccountRecord account { .id = "a", .provider = c.provider, .settings = c.settings };
        auto root = account_root(account);
        if (c.root) {
            ASSERT_TRUE(root) << c.what;
            EXPECT_EQ(root->text(), *c.root) << c.what;
        } else {
            // error() is read only after a refusal is confirmed, since the result holds no error
            // when a root was built.
            ASSERT_FALSE(root) << c.what;
            EXPECT_EQ(root.error(), c.kind) << c.what;
        }
    }
}

// Opening checks the account and its secret before any request. An unknown id and an account added
// with no secret both give Unavailable. An empty secret and a secret missing from the vault both
// give NeedsSignIn. An http URL gives NeedsAttention.
TEST(OpenClient, ChecksTheAccountAndItsSecret)
{
    Accounts a;
    auto const ok = a.add("webdav", "https://h.example/dav/");
    auto const no_secret = a.add("webdav", "https://h.example/dav/", std::nullopt);
    auto const empty_secret = a.add("webdav", "https://h.example/dav/", "");
    auto const http = a.add("webdav", "http://h.example/dav/");
    // Marked as having a secret, but the vault has none.
    auto const lost = a.add("webdav", "https://h.example/dav/");
    // Drops the secret from the vault after the account was stored with one. If the removal
    // failed, the `lost` row would test nothing, so the test stops here.
    ASSERT_TRUE(a.service.open_vault()->remove(lost));

    struct {
        std::string id;
        std::optional<RemoteErrorKind> kind;
    } const cases[] = {
        { ok, std::nullopt },
        { "missing", RemoteErrorKind::Unavailable },
        { no_secret, RemoteErrorKind::Unavailable },
        { empty_secret, RemoteErrorKind::NeedsSignIn },
        { lost, RemoteErrorKind::NeedsSignIn },
        { http, RemoteErrorKind::NeedsAttention },
    };
    for (auto const& c : cases) {
        auto client = WebDavClient::open(a.service, c.id);
        // has_value must equal !kind, so the ok row fails the test if it is refused, and every
        // other row fails if it opens.
        EXPECT_EQ(client.has_value(), !c.kind) << c.id;
        if (c.kind && !client) {
            EXPECT_EQ(client.error(), *c.kind) << c.id;
        }
    }
    // Nothing was sent, so nothing was reported.
    EXPECT_TRUE(a.service.sync_statuses().empty());
}

// The root carries an explicit port, so an href with the same host but the default port must be
// refused. An empty path resolves to the root itself; space and '?' are escaped as %20 and %3f. A
// leading slash, an empty segment, a "." or ".." segment, and a trailing slash are refused.
// resolve_href accepts only absolute URLs with the same host, the same port and a path under the
// root. A new name for rename must be one segment, with no '/', '\' or "..".
TEST(OpenClient, ResolvesPathsAndHrefsBelowTheRootOnly)
{
    Accounts a;
    auto client = WebDavClient::open(a.service, a.add("webdav", "https://h.example:8443/dav/")).value();
    EXPECT_EQ(client->resolve_path("").value().text(), "https://h.example:8443/dav/");
    EXPECT_EQ(client->resolve_path("a b/c?d").value().text(), "https://h.example:8443/dav/a%20b/c%3fd");
    for (auto bad : { "/x", "a//b", "./a", "a/..", "a/", ".." })
        EXPECT_EQ(client->resolve_path(bad).error(), RemoteErrorKind::NeedsAttention) << bad;
    EXPECT_TRUE(client->resolve_href("https://h.example:8443/dav/x.txt"));
    for (auto bad : { "https://other.example:8443/dav/x", "https://h.example/dav/x", "https://h.example:8443/other/x",
             "/dav/x.txt", "x.txt" })
        EXPECT_EQ(client->resolve_href(bad).error(), RemoteErrorKind::NeedsAttention) << bad;
    EXPECT_EQ(client->rename("https://h.example:8443/dav/x", "a/b").error(), RemoteErrorKind::NeedsAttention);
    EXPECT_EQ(client->rename("https://h.example:8443/dav/x", "..").error(), RemoteErrorKind::NeedsAttention);
    EXPECT_EQ(client->rename("https://h.example:8443/dav/x", "a\\b").error(), RemoteErrorKind::NeedsAttention);
}

}
