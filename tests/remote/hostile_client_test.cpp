// The client against a server that misbehaves on purpose: redirects, oversized and endless
// bodies, broken documents and a server that never answers.
#include "tests/remote/remote_fixture.hpp"

#include "remote/propfind.hpp"

#include <chrono>

using namespace remote_test;
using file_explorer::remote::TransportLimits;
using file_explorer::remote::WebDavClient;
using nlohmann::json;

namespace {

// Each client() call adds a new webdav account aimed at one folder of the misbehaving server and
// opens it. The call overwrites m_id, so status checks read the account opened last.
class HostileClient : public Servers {
protected:
    std::unique_ptr<WebDavClient> client(std::string const& folder, TransportLimits limits = {})
    {
        m_id = m_accounts.add("webdav", s_hostile->origin() + folder);
        // value() throws when opening fails, so a refused account fails the test here and no
        // client is returned.
        return WebDavClient::open(m_accounts.service, m_id, limits).value();
    }
    // The server log holds one JSON object per line. Requests whose "path" equals the argument
    // exactly are returned in log order. A line that is not JSON makes parse throw and fails the
    // test.
    std::vector<json> requests_to(std::string const& path) const
    {
        std::vector<json> found;
        std::istringstream lines(s_hostile->log());
        for (std::string line; std::getline(lines, line);) {
            auto request = json::parse(line);
            if (request["path"] == path)
                found.push_back(request);
        }
        return found;
    }

    Accounts m_accounts;
    std::string m_id;
};

// Each row opens a fresh account on one folder and expects either an entry count or an error kind.
// The /many/ row expects 512 entries, the same number at which the parser stops.
TEST_F(HostileClient, ListingAnswers)
{
    struct {
        char const* folder;
        std::optional<std::size_t> count; // none: fails with `kind`
        RemoteErrorKind kind = RemoteErrorKind::Failed;
    } const cases[] = {
        { "/many/", 512 },
        { "/selfroot/", 2 },
        { "/otherhost/", 1 },
        { "/exact4m/", 1 },
        { "/over4m/", std::nullopt, RemoteErrorKind::TooLarge },
        { "/endless/", std::nullopt, RemoteErrorKind::TooLarge },
        { "/huge/", std::nullopt, RemoteErrorKind::TooLarge },
        { "/nohref/", std::nullopt, RemoteErrorKind::InvalidResponse },
        { "/doctype/", std::nullopt, RemoteErrorKind::InvalidResponse },
        { "/notutf8/", std::nullopt, RemoteErrorKind::InvalidResponse },
        { "/redirect/", std::nullopt, RemoteErrorKind::Redirected },
        { "/status/401/", std::nullopt, RemoteErrorKind::NeedsSignIn },
        { "/status/403/", std::nullopt, RemoteErrorKind::NeedsSignIn },
        { "/status/500/", std::nullopt, RemoteErrorKind::Failed },
        { "/status/404/", std::nullopt, RemoteErrorKind::Failed },
    };
    for (auto const& c : cases) {
        // The timer also covers opening the client, so every row must finish in under 10 seconds
        // in total.
        auto const start = std::chrono::steady_clock::now();
        auto entries = client(c.folder)->list("");
        auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(entries.has_value(), c.count.has_value()) << c.folder;
        if (entries)
            EXPECT_EQ(entries->size(), *c.count) << c.folder;
        else
            EXPECT_EQ(entries.error(), c.kind) << c.folder;
        // The 5 GB declaration is refused from the headers, not after waiting for the body.
        EXPECT_LT(seconds, 10) << c.folder;
    }
}

TEST_F(HostileClient, ListingDetails)
{
    auto entries = client("/selfroot/")->list("").value();
    EXPECT_EQ(entries[0].name, "My%20File.txt");
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_EQ(entries[1].name, "Docs") << "a blank display name falls back to the href";
    EXPECT_TRUE(entries[1].is_folder);
    EXPECT_EQ(entries.front().href, s_hostile->origin() + "/selfroot/My%20File.txt");
    EXPECT_EQ(client("/otherhost/")->list("").value().front().name, "ok.txt");
    auto many = client("/many/")->list("").value();
    EXPECT_EQ(many.back().name, "f511.txt");
    // m_id is the /many/ account here, because it was the last one client() opened.
    EXPECT_EQ(m_accounts.status(m_id), accounts::SyncStatus::Ready);
}

// Checks what went over the wire for a listing. back() takes the most recent logged request to
// /many/.
TEST_F(HostileClient, SendsThePropfindAsWritten)
{
    ASSERT_TRUE(client("/many/")->list(""));
    auto const requests = requests_to("/many/");
    ASSERT_FALSE(requests.empty());
    auto const& last = requests.back();
    EXPECT_EQ(last["method"], "PROPFIND");
    EXPECT_EQ(last["body"], std::string(file_explorer::remote::propfind_body));
    EXPECT_EQ(last["depth"], "1");
    EXPECT_EQ(last["content_type"], "application/xml; charset=utf-8");
    EXPECT_EQ(last["user_agent"], "Zarn-Files/0.2");
    // Compared with true rather than a value, so this checks that credentials were sent, not what
    // they were.
    EXPECT_EQ(last["authorization"], true);
}

// Both a listing and a folder creation stop at the redirect. The other origin must appear nowhere:
// no request may be logged for /stolen/, and its port number must not occur anywhere in the log
// text.
TEST_F(HostileClient, RedirectIsNeverFollowed)
{
    auto c = client("/redirect/");
    EXPECT_EQ(c->list("").error(), RemoteErrorKind::Redirected);
    EXPECT_EQ(c->make_collection("x").error(), RemoteErrorKind::Redirected);
    // Nothing at all reached the other origin, so no credentials did.
    for (auto const& line : requests_to("/stolen/"))
        ADD_FAILURE() << "the other origin got " << line.dump();
    EXPECT_EQ(s_hostile->log().find(std::to_string(s_hostile->other_port())), std::string::npos);
}

// Each row opens a new account on /status/<code>/ and runs three operations that send no body; all
// three must give the same kind. 401 and 403 report NeedsAuthentication and 500 reports
// NeedsAttention. 412 and 301 leave the account with no status, which is what a nullopt in
// `reported` checks.
TEST_F(HostileClient, StatusesOfOperationsWithoutBody)
{
    struct {
        char const* status;
        RemoteErrorKind kind;
        std::optional<accounts::SyncStatus> reported;
    } const cases[] = {
        { "401", RemoteErrorKind::NeedsSignIn, accounts::SyncStatus::NeedsAuthentication },
        { "403", RemoteErrorKind::NeedsSignIn, accounts::SyncStatus::NeedsAuthentication },
        { "412", RemoteErrorKind::Changed, std::nullopt },
        { "301", RemoteErrorKind::Redirected, std::nullopt },
        { "500", RemoteErrorKind::Failed, accounts::SyncStatus::NeedsAttention },
    };
    for (auto const& c : cases) {
        auto client = this->client(std::string("/status/") + c.status + "/");
        EXPECT_EQ(client->make_collection("x").error(), c.kind) << c.status;
        // The href is built from the root, so resolve_href accepts it and the request actually
        // reaches the server's status answer.
        auto const href = client->root().text() + "x.txt";
        EXPECT_EQ(client->remove(href).error(), c.kind) << c.status;
        EXPECT_EQ(client->rename(href, "y.txt").error(), c.kind) << c.status;
        EXPECT_EQ(m_accounts.status(m_id), c.reported) << c.status;
    }
}

// The download limit is inclusive: 64 << 20 = 67,108,864 bytes is accepted, and one past it is
// TooLarge. The endless and oversized answers are TooLarge too. No partial file may be left behind
// for a refused download.
TEST_F(HostileClient, DownloadLimits)
{
    files_test::TempDir local;
    auto c = client("/big/");
    auto const base = s_hostile->origin() + "/big/";
    auto exact = c->download(base + "exact64m", local.path());
    ASSERT_TRUE(exact);
    EXPECT_EQ(std::filesystem::file_size(*exact), std::uintmax_t(64) << 20);
    EXPECT_EQ(c->download(base + "over64m", local.path()).error(), RemoteErrorKind::TooLarge);
    EXPECT_FALSE(std::filesystem::exists(local / "over64m"));

    auto endless = client("/endless/");
    EXPECT_EQ(endless->download(s_hostile->origin() + "/endless/file", local.path()).error(), RemoteErrorKind::TooLarge);
    EXPECT_FALSE(std::filesystem::exists(local / "file"));
    auto huge = client("/huge/");
    EXPECT_EQ(huge->download(s_hostile->origin() + "/huge/file", local.path()).error(), RemoteErrorKind::TooLarge);
}

TEST_F(HostileClient, StalledServerTimesOut)
{
    // Two-second connect and stall limits let the stalled server fail the listing as Offline in
    // under 5 seconds. The account's status becomes Offline.
    TransportLimits const quick { .connect = std::chrono::seconds(2), .stall = std::chrono::seconds(2) };
    auto const start = std::chrono::steady_clock::now();
    auto listed = client("/stall/", quick)->list("");
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), RemoteErrorKind::Offline);
    EXPECT_EQ(m_accounts.status(m_id), accounts::SyncStatus::Offline);
    EXPECT_LT(seconds, 5);
}

}
