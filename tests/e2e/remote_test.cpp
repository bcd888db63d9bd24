// Remote accounts end to end: accounts configured with files-accounts, then browsed and changed
// through the automation channel against Apache httpd with mod_dav over TLS.
#include "e2e/input_fixture.hpp"
#include "support/dav_servers.hpp"

#include <sys/wait.h>

namespace files_e2e {
namespace {

// The password the test server accepts for user demo. It is also searched for in the accounts
// file, where it must not appear.
constexpr char const* password = "open sesame";

// Runs files-accounts in the sandbox's configuration; answers its standard output.
std::string files_accounts(Sandbox const& sandbox, std::vector<std::string> args, std::string const& input = {})
{
    // In the child, stdin is read from a pipe and stdout goes to accounts.out. HOME and the XDG
    // config, state and data folders point into the sandbox, and the session bus address is
    // removed. The parent writes the input, closes its end so the child sees end of input, waits,
    // and expects exit status 0.
    auto const out = sandbox.root() / "accounts.out";
    int in_pipe[2];
    EXPECT_EQ(::pipe(in_pipe), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::close(in_pipe[1]);
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::setenv("HOME", sandbox.home().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", sandbox.config().c_str(), 1);
        ::setenv("XDG_STATE_HOME", sandbox.state().c_str(), 1);
        ::setenv("XDG_DATA_HOME", sandbox.data().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The binary path is inserted first, so it is both argv[0] and the file execv runs. This
        // happens only in the child's copy of args.
        args.insert(args.begin(), FILES_ACCOUNTS_BINARY);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // execv needs the argument list to end with a null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    // The whole input is written before waiting, which assumes it fits in the pipe's buffer. For a
    // password line it easily does.
    EXPECT_EQ(::write(in_pipe[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(in_pipe[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // In the parent args was never changed, so args[0] names the subcommand, such as add, in the
    // failure message.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0];
    auto text = files_test::read_text(out);
    // One trailing newline is dropped, so a printed account id comes back bare and usable as an
    // id.
    if (text.ends_with('\n'))
        text.pop_back();
    return text;
}

// Two lowercase digits per byte, high nibble first; for example, the byte 0x3f gives 3f. Account
// ids are encoded this way inside resource ids.
std::string hex(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Each test gets a fresh test CA and a server with user demo and the shared password. Windows
// trust that CA through SSL_CERT_FILE.
class Remote : public InputE2E {
protected:
    void SetUp() override
    {
        ca = files_test::TestCa::make(sandbox.root() / "ca");
        apache = files_test::ApacheServer::start(sandbox.root() / "apache", ca, "demo", password);
    }
    FilesProcess& start_files(fs::path const& folder)
    {
        // The session bus address is given no value for the window, just as files_accounts removes
        // it for the command.
        auto& files = start({ .args = { folder.string() }, .env = { { "SSL_CERT_FILE", ca.ca_pem.string() },
                                                              { "DBUS_SESSION_BUS_ADDRESS", std::nullopt } } });
        files.wait_ready();
        return files;
    }
    std::string add_webdav(std::string const& name, std::string const& pass, std::vector<std::string> extra = {})
    {
        // The account points at /dav/ on the server and reads its password from stdin. Flags in
        // extra, such as --disabled, are appended, and the answer is the id that files-accounts
        // prints.
        std::vector<std::string> args { "add", "--provider", "webdav", "--url", apache->origin() + "/dav/", "--name",
            name, "--username", "demo", "--password-stdin" };
        args.insert(args.end(), extra.begin(), extra.end());
        return files_accounts(sandbox, args, pass + "\n");
    }
    // Starts a remote operation and waits for its completion.
    json remote(FilesProcess& files, json payload)
    {
        // Invocation ids start at 101 and rise with each call, so each completion query matches
        // only its own request.
        auto const id = ++m_invocation;
        auto answer = files.result({ { "op", "invoke_effect" }, { "address", "files.remote-dav" }, { "kind", 1 },
            { "payload", payload }, { "invocation", id } });
        // An answer that is not pending, such as an immediate error, is returned as it is.
        if (!answer.value("pending", false))
            return answer;
        // Polls up to 1000 times, 20 ms apart, for about 20 s in all.
        for (int i = 0; i < 1000; ++i) {
            auto done = files.result({ { "op", "completion" }, { "invocation", id } });
            if (done.value("done", false))
                return done;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no completion for " << payload.dump();
        return {};
    }
    // The id searched for is files.remote-account: followed by the hex of the account id.
    static json const* account(json const& tree, std::string const& id)
    {
        // The folder resource is the one published resource; accounts are among its children.
        return find_node(tree.at(0), [&](json const& r) { return r.value("id", "") == "files.remote-account:" + hex(id); });
    }
    static std::string href_of(json const& listing, std::string const& name)
    {
        // The first entry with a matching name gives the href used by later operations.
        for (auto const& e : listing["result"])
            if (e["name"] == name)
                return e["href"];
        ADD_FAILURE() << name << " not listed in " << listing.dump();
        return {};
    }
    // The status line, read once an open sheet (which hides it from the tree) is closed.
    static std::string status_behind_sheet(FilesProcess& files)
    {
        // While a sheet is open it is the root of the accessibility tree, so one Escape closes it
        // before the status is read.
        if (files.a11y().value("id", "") == "files.sheet")
            files.key("Escape");
        return status_text(files);
    }
    static std::vector<std::string> sheet_lines(FilesProcess& files)
    {
        std::vector<std::string> out;
        auto sheet = files.a11y();
        // Only children whose ids begin with files.sheet. count as lines. With no sheet open the
        // result is empty, which the polling loops rely on.
        if (sheet.value("id", "") == "files.sheet")
            for (auto const& c : sheet["children"])
                if (c.value("id", "").starts_with("files.sheet."))
                    out.push_back(c.value("label", ""));
        return out;
    }

    files_test::TestCa ca;
    std::unique_ptr<files_test::ApacheServer> apache;
    uint64_t m_invocation = 100;
};

TEST_F(Remote, BrowseCreateRenameDownloadDelete)
{
    auto const dav = apache->dav_root();
    // Byte i is i*7 mod 256; because 7 is odd, every byte value appears, so any shift or
    // truncation shows in the download comparison.
    std::string content(70000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 256);
    std::ofstream(dav / "a.bin", std::ios::binary) << content;
    std::ofstream(dav / "b.txt") << "bee";
    apache->give(dav);
    auto const id = add_webdav("Team", password);
    // --no-files creates an account whose provider has file access turned off. The tree and the
    // sidebar must both leave it out.
    auto const hidden = files_accounts(sandbox, { "add", "--provider", "nextcloud", "--url", apache->origin(),
                                                    "--username", "demo", "--password-stdin", "--no-files" },
        std::string(password) + "\n");
    auto work = sandbox.folder("work");
    auto& files = start_files(work);

    auto tree = files.result({ { "op", "resources" } });
    auto const* team = account(tree, id);
    ASSERT_NE(team, nullptr) << tree.dump();
    EXPECT_EQ(team->value("label", ""), "Team");
    std::vector<std::string> labels;
    for (auto const& a : (*team)["actions"])
        labels.push_back(a["label"]);
    // The actions must appear in exactly this order.
    EXPECT_EQ(labels, (std::vector<std::string> { "Show connection details", "Create remote folder",
                          "Browse remote files", "How to sign in again" }));
    EXPECT_EQ(account(tree, hidden), nullptr) << "a Nextcloud account without file access is not offered";
    auto const host = "127.0.0.1:" + std::to_string(apache->port());
    // A new account has not been checked against the server yet.
    EXPECT_EQ(team->value("description", ""), host + " · WebDAV · Not checked yet");
    EXPECT_EQ(team->value("glyph", ""), "remote-folder");

    // The sidebar offers the same account; pressing it lists the account's files in a sheet.
    EXPECT_EQ(find_node(files.a11y(), "files.remote-account:" + hex(hidden)), nullptr);
    // Presses the account in the sidebar, then polls up to 500 times, 20 ms apart, until the
    // browse sheet shows lines.
    auto [x, y] = node_centre(files, "files.remote-account:" + hex(id));
    press(files, x, y);
    std::vector<std::string> lines;
    for (int i = 0; i < 500 && lines.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        lines = sheet_lines(files);
    }
    EXPECT_EQ(lines, (std::vector<std::string> { "Team files", "Remote folder", "File · a.bin", "File · b.txt" }));
    EXPECT_EQ(status_behind_sheet(files), "Loaded 2 remote item(s)");

    auto listing = remote(files, json::array({ "browse", id }));
    ASSERT_EQ(listing.value("done", false), true) << listing.dump();
    ASSERT_EQ(listing["result"].size(), 2u) << listing.dump();
    // Browsing again through the effect rebuilds the same sheet, while its completion gives the
    // raw listing of two entries.
    EXPECT_EQ(sheet_lines(files), (std::vector<std::string> { "Team files", "Remote folder", "File · a.bin", "File · b.txt" }));
    EXPECT_EQ(status_behind_sheet(files), "Loaded 2 remote item(s)");
    auto const a = href_of(listing, "a.bin");
    auto const b = href_of(listing, "b.txt");

    EXPECT_EQ(remote(files, json::array({ "create-folder", id, "Reports" })), json({ { "done", true }, { "result", nullptr } }));
    EXPECT_TRUE(fs::is_directory(dav / "Reports"));
    EXPECT_EQ(status_behind_sheet(files), "Created remote folder");

    // Renaming a.bin onto the existing b.txt fails with the changed-file error, and b.txt keeps
    // its content.
    auto clash = remote(files, json::array({ "rename", id, a, "b.txt" }));
    EXPECT_EQ(clash, json({ { "done", true }, { "code", "files.remote_dav_failed" },
                         { "message", "The remote file changed before this operation completed" } }));
    EXPECT_EQ(files_test::read_text(dav / "b.txt"), "bee");

    // The download lands in the shown folder under the remote name, and that folder is reloaded,
    // so it now holds one entry.
    auto downloaded = remote(files, json::array({ "download", id, a }));
    EXPECT_EQ(downloaded, json({ { "done", true }, { "result", (work / "a.bin").string() } }));
    EXPECT_EQ(files_test::read_text(work / "a.bin"), content);
    EXPECT_EQ(status_behind_sheet(files), "Downloaded to " + (work / "a.bin").string());
    EXPECT_EQ(files.wait_ready()["entry_count"], 1) << "the folder was reloaded";

    EXPECT_EQ(remote(files, json::array({ "delete", id, b })), json({ { "done", true }, { "result", nullptr } }));
    EXPECT_FALSE(fs::exists(dav / "b.txt"));
    // The listing still names b.txt until the next browse replaces it.
    EXPECT_EQ(remote(files, json::array({ "browse", id }))["result"].size(), 2u);
    // After that browse replaced the listing, b's old href is no longer known, and deleting it is
    // refused.
    EXPECT_EQ(remote(files, json::array({ "delete", id, b })).value("error", ""), "remote file is no longer available");
    // A rename with no new name is rejected as a malformed operation.
    EXPECT_EQ(remote(files, json::array({ "rename", id, a })).value("error", ""), "invalid remote file operation");

    tree = files.result({ { "op", "resources" } });
    team = account(tree, id);
    ASSERT_NE(team, nullptr);
    // The account node now lists two children, matching the last browse: a.bin and Reports.
    EXPECT_EQ((*team)["children"].size(), 2u);
    // The accounts file must not contain the password in plain text.
    EXPECT_EQ(files_test::read_text(sandbox.config() / "zarn-accounts" / "accounts.json").find(password), std::string::npos);
}

TEST_F(Remote, RefusalsWrongPasswordAndSheets)
{
    // One account is disabled, and one is given a password the server rejects.
    auto const disabled = add_webdav("Off", password, { "--disabled" });
    auto const wrong = add_webdav("Wrong", "not the password");
    auto& files = start_files(sandbox.folder("work"));

    // Each refusal answers with an error text rather than a completion: a disabled account, an
    // unknown id, no id at all, and an href from no listing.
    EXPECT_EQ(remote(files, json::array({ "browse", disabled })).value("error", ""), "remote account is disabled");
    EXPECT_EQ(remote(files, json::array({ "browse", "nobody" })).value("error", ""), "remote account is no longer available");
    EXPECT_EQ(remote(files, json::array({ "browse" })).value("error", ""), "missing remote account id");
    EXPECT_EQ(remote(files, json::array({ "download", wrong, apache->origin() + "/dav/x" })).value("error", ""),
        "remote file is no longer available");

    // A rejected sign-in completes with the dav failure code, and the same message becomes the
    // status line.
    auto failed = remote(files, json::array({ "browse", wrong }));
    EXPECT_EQ(failed, json({ { "done", true }, { "code", "files.remote_dav_failed" },
                          { "message", "Sign in again in Settings before opening remote files" } }));
    EXPECT_EQ(status_text(files), "Sign in again in Settings before opening remote files");
    auto tree = files.a11y();
    auto const* group = find_node(tree, "files.remote-accounts");
    ASSERT_NE(group, nullptr) << tree.dump();
    // The sidebar holds only Wrong, and its description now says a sign-in is required.
    ASSERT_EQ((*group)["children"].size(), 1u) << "a disabled account is not in the sidebar";
    EXPECT_EQ((*group)["children"][0]["description"], "127.0.0.1:" + std::to_string(apache->port()) + " · WebDAV · Sign-in required");

    // Kind 2 with reauthenticate opens a six-line sheet. No line may contain the wrong password.
    auto answer = files.invoke("files.remote-account", 2, json::array({ "reauthenticate", wrong }));
    EXPECT_EQ(answer["handled"], true) << answer.dump();
    auto lines = sheet_lines(files);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Sign in again: Wrong");
    EXPECT_EQ(lines[2], "WebDAV · 127.0.0.1:" + std::to_string(apache->port()));
    EXPECT_EQ(lines[3], "Status: Sign-in required");
    EXPECT_EQ(lines[4], "Sign in again in Settings before opening files");
    for (auto const& line : lines)
        EXPECT_EQ(line.find("not the password"), std::string::npos);

    files.invoke("files.remote-account", 2, json::array({ "details", disabled }));
    lines = sheet_lines(files);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Off files");
    EXPECT_EQ(lines[1], "Remote account details");
    EXPECT_EQ(lines[3], "Status: Disabled");
    // browse through kind 2 for a disabled account is not handled at all, while details for it
    // still opens a sheet.
    EXPECT_EQ(files.invoke("files.remote-account", 2, json::array({ "browse", disabled })), json({ { "handled", false } }));
    EXPECT_EQ(files.invoke("files.remote-account", 2, json::array({ "details", "gone" })).value("error", ""),
        "remote account is no longer available");
}

// Not a check: with FILES_REMOTE_SHOTS naming a folder, renders the sidebar's remote accounts, a
// browse sheet and a details sheet there for the documentation.
TEST_F(Remote, DocumentationShots)
{
    char const* folder = std::getenv("FILES_REMOTE_SHOTS");
    if (!folder)
        GTEST_SKIP() << "FILES_REMOTE_SHOTS names no folder";
    fs::path const out(folder);
    auto const dav = apache->dav_root();
    // Apache sends no display names, so names are the hrefs' segments as written (escapes kept).
    for (auto const* name : { "Invoices", "Photos-2026", "Shared" })
        fs::create_directories(dav / name);
    for (auto const* name : { "budget-2027.ods", "conference-talk.odp", "meeting-notes.txt", "offsite-agenda.docx" })
        std::ofstream(dav / name) << name;
    apache->give(dav);
    // The second account is given a password the server rejects, so it shows a sign-in request in
    // the shots.
    auto const team = add_webdav("Team share", password);
    auto const personal = files_accounts(sandbox, { "add", "--provider", "nextcloud", "--url", apache->origin(), "--name",
                                                       "Personal cloud", "--username", "demo", "--password-stdin" },
        "an old password\n");
    auto work = sandbox.folder("Documents");
    for (auto const* name : { "Annual report 2026.pdf", "Budget 2027.ods", "meeting-notes.txt" })
        std::ofstream(work / name) << name;
    auto& files = start_files(work);
    // The window is fixed at 1280 by 800 so the images have a known size.
    files.result({ { "op", "resize" }, { "width", 1280 }, { "height", 800 } });
    // Each shot asks for a frame first, so the image matches the current state, then writes it to
    // the named file.
    auto shot = [&](std::string const& name) {
        files.result({ { "op", "frame" } });
        files.result({ { "op", "render" }, { "path", (out / name).string() } });
    };

    // The wrong password leaves the Nextcloud account asking for a sign-in.
    remote(files, json::array({ "browse", personal }));
    // Escape closes any sheet from the failed browse before the team account is pressed.
    files.key("Escape");
    auto [x, y] = node_centre(files, "files.remote-account:" + hex(team));
    press(files, x, y);
    // Waits up to about 10 s for the browse sheet to show lines before taking the shot.
    for (int i = 0; i < 500 && sheet_lines(files).empty(); ++i)
        std::this_thread::sleep_for(20ms);
    shot("remote-browse-sheet.png");
    files.key("Escape");
    shot("remote-accounts-sidebar.png");
    files.invoke("files.remote-account", 2, json::array({ "details", team }));
    shot("remote-details-sheet.png");
}

}
}
