// files-accounts add, list and remove, and the sync-status record they share with the client.
#include "platform/services/accounts/accounts_command.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace platform::services::accounts;

namespace {

// Exit status and the captured standard output and standard error of one command run.
struct Run {
    int status;
    std::string out, err;
};

// Each Command owns a fresh temporary folder, so its account file, vault and status record start
// empty. dir is declared before service, so the folder already exists when the paths are built
// from it.
struct Command {
    files_test::TempDir dir;
    AccountsService service { AccountsPaths::inside(dir.path()) };

    // input becomes the command's standard input, which is where --password-stdin reads the
    // password.
    Run run(std::vector<std::string> const& args, std::string const& input = {})
    {
        std::istringstream in(input);
        std::ostringstream out, err;
        int const status = run_accounts_command(args, service, in, out, err);
        return { status, out.str(), err.str() };
    }
};

TEST(AccountsCommand, AddsListsAndRemoves)
{
    Command c;
    // The password ends in CRLF, and the vault read below shows it is stored without that line
    // ending.
    auto added = c.run({ "add", "--provider", "nextcloud", "--url", "https://cloud.example", "--name", "Home",
                           "--username", "demo", "--password-stdin", "--no-files" },
        "correct horse\r\n");
    ASSERT_EQ(added.status, 0) << added.err;
    // The add command prints the new id followed by a line end, so dropping the last character
    // leaves the bare id.
    std::string const id = added.out.substr(0, added.out.size() - 1);
    auto store = c.service.load_accounts().value();
    auto const* account = store.find(id);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->provider, "nextcloud");
    EXPECT_EQ(account->display_name, "Home");
    EXPECT_TRUE(account->has_secret);
    // --no-files is stored as the boolean false under use_files.
    EXPECT_EQ(account->settings["use_files"], false);
    EXPECT_EQ(c.service.open_vault()->read(id).value(), "correct horse");

    auto second = c.run({ "add", "--provider", "webdav", "--url", "https://dav.example/x/", "--disabled" });
    ASSERT_EQ(second.status, 0);
    auto listed = c.run({ "list" });
    EXPECT_EQ(listed.status, 0);
    // list writes one tab-separated line per account: id, provider, name, URL, username, enabled
    // or disabled, and whether a password is stored. The second account shows that an absent name
    // or username stays as an empty column.
    EXPECT_NE(listed.out.find(id + "\tnextcloud\tHome\thttps://cloud.example\tdemo\tenabled\tpassword stored\n"),
        std::string::npos);
    EXPECT_NE(listed.out.find("\twebdav\t\thttps://dav.example/x/\t\tdisabled\tno password\n"), std::string::npos);
    EXPECT_EQ(listed.out.find("correct horse"), std::string::npos);

    // A reported NeedsAuthentication reads back as the same status.
    c.service.report(id, SyncReport::NeedsAuthentication);
    EXPECT_EQ(c.service.sync_statuses().at(id), SyncStatus::NeedsAuthentication);
    // Removing an account also removes its vault secret and its sync status.
    EXPECT_EQ(c.run({ "remove", id }).status, 0);
    EXPECT_EQ(c.service.load_accounts().value().find(id), nullptr);
    EXPECT_EQ(c.service.open_vault()->read(id).value(), std::nullopt);
    EXPECT_FALSE(c.service.sync_statuses().contains(id));
    // A second remove of the same id exits 1, while malformed requests exit 2.
    EXPECT_EQ(c.run({ "remove", id }).status, 1);
}

// Status 2 is for requests refused while reading the arguments: no words, an unknown provider, a
// plain http URL, --url missing or without a value, --no-files with webdav, nextcloud with only a
// URL, a password on the command line, extra or unknown words. Status 1 is for an empty password
// or a 5000-byte password read from standard input.
TEST(AccountsCommand, RefusesBadRequests)
{
    struct {
        std::vector<std::string> args;
        std::string input;
        int status;
    } const cases[] = {
        { {}, "", 2 },
        { { "add", "--provider", "ftp", "--url", "https://h/" }, "", 2 },
        { { "add", "--provider", "webdav", "--url", "http://h/" }, "", 2 },
        { { "add", "--provider", "webdav" }, "", 2 },
        { { "add", "--provider", "webdav", "--url" }, "", 2 },
        { { "add", "--provider", "webdav", "--url", "https://h/", "--no-files" }, "", 2 },
        { { "add", "--provider", "nextcloud", "--url", "https://h/" }, "", 2 },
        { { "add", "--provider", "webdav", "--url", "https://h/", "--password", "pw" }, "", 2 },
        { { "add", "--provider", "webdav", "--url", "https://h/", "--password-stdin" }, "\n", 1 },
        { { "add", "--provider", "webdav", "--url", "https://h/", "--password-stdin" }, std::string(5000, 'p'), 1 },
        { { "list", "extra" }, "", 2 },
        { { "remove" }, "", 2 },
        { { "rename", "x" }, "", 2 },
    };
    for (auto const& c : cases) {
        Command command;
        auto run = command.run(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]) << " " << c.args.size();
        // Every refusal writes nothing to standard output, never quotes the long password in the
        // error text, and stores no account.
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err.find("pppp"), std::string::npos);
        EXPECT_TRUE(command.service.load_accounts().value().accounts.empty());
    }
}

// Each report overwrites only its own account's entry. a follows the latest report while b stays
// Ready, so Succeeded maps to Ready and Failed to NeedsAttention.
TEST(SyncStatus, RecordsTheLastReportPerAccount)
{
    files_test::TempDir dir;
    auto const file = dir / "state" / "sync-status.json";
    // A missing status file loads as an empty map.
    EXPECT_TRUE(load_sync_statuses(file).value().empty());
    struct {
        SyncReport report;
        SyncStatus status;
    } const cases[] = {
        { SyncReport::Succeeded, SyncStatus::Ready },
        { SyncReport::Offline, SyncStatus::Offline },
        { SyncReport::NeedsAuthentication, SyncStatus::NeedsAuthentication },
        { SyncReport::Failed, SyncStatus::NeedsAttention },
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(record_sync_report(file, "a", c.report));
        ASSERT_TRUE(record_sync_report(file, "b", SyncReport::Succeeded));
        auto statuses = load_sync_statuses(file).value();
        EXPECT_EQ(statuses.at("a"), c.status);
        EXPECT_EQ(statuses.at("b"), SyncStatus::Ready);
    }
    // A damaged record is replaced by the next report.
    dir.write("state/sync-status.json", "{");
    // A damaged record fails to load, yet record_sync_report still succeeds and starts a new
    // record. The new record holds only a, which is why the size is 1 although b was recorded
    // earlier.
    EXPECT_FALSE(load_sync_statuses(file));
    ASSERT_TRUE(record_sync_report(file, "a", SyncReport::Offline));
    EXPECT_EQ(load_sync_statuses(file).value().size(), 1u);
}

}
