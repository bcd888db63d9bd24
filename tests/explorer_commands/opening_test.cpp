/*
 * Checks what opening a path decides and how the terminal and desktop opener are started.
 * decide_open is run against a zip fixture, a file with a zip name but no archive inside, and a
 * plain folder and file, and each answer's variant index is compared with the expected kind. The
 * launcher tests put small shell scripts on a PATH set by ScopedPath. They then check that the
 * call returned with no child left to reap, and that the script's output file shows the working
 * folder or the argument it was given. Error texts are compared word for word, including the
 * system's text when no program is found.
 */
#include "files_app/opening.hpp"

#include "archive/archive_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace file_explorer;
using files_app::OpenDecision;

namespace {

// Sets PATH for one test and puts the old value back.
class ScopedPath {
public:
    // The old PATH is read before setenv overwrites it. If PATH was unset, m_old stays empty and
    // the destructor unsets PATH rather than leaving it set to an empty string.
    explicit ScopedPath(std::string const& value)
    {
        if (char const* old = std::getenv("PATH"))
            m_old = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath()
    {
        if (m_old)
            setenv("PATH", m_old->c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    // Empty when PATH did not exist at construction.
    std::optional<std::string> m_old;
};

// owner_all replaces the permissions with read, write and execute for the owner, so the script can
// run when a launcher finds it on PATH.
std::filesystem::path write_script(files_test::TempDir const& dir, std::string const& name, std::string const& body)
{
    auto const p = dir.write(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

// Waits until the file exists and has content; detached programs finish on their own time.
std::string wait_for_file(std::filesystem::path const& p)
{
    // Polls at most 200 times, 10 ms apart, which is about two seconds. On timeout it returns an
    // empty string, so the comparison fails instead of the test hanging.
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(p);
        std::string text;
        if (in && std::getline(in, text) && !text.empty())
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

bool no_children_left()
{
    int status = 0;
    // waitpid on -1 with WNOHANG fails with ECHILD only when the process has no children at all,
    // running or unreaped. A launcher that left a direct child behind, even one that has already
    // exited, makes this false.
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

}

// Table-driven: each case names a path and the variant index decide_open must return.
TEST(DecideOpen, ArchivesFoldersAndFiles)
{
    files_test::TempDir dir;
    // docs/ is stored as a directory entry of its own, since 040755 carries the directory type
    // bits. implied/ and implied/deep/ exist only as prefixes of a member's name.
    auto const zip = archive_fixtures::write_zip(dir / "a.zip",
        { { .name = "docs/", .unix_mode = 040755 }, { .name = "docs/readme.txt", .data = "hi" }, { .name = "implied/deep/x.txt", .data = "x" },
            { .name = "top.txt", .data = "t" } });
    // A file with a .zip name whose bytes are not an archive reaches the failed outcome rather
    // than navigation.
    archive_fixtures::write_bytes(dir / "broken.zip", "not an archive at all");
    dir.mkdir("plain");
    dir.write("plain/file.txt", "f");

    struct Case {
        char const* name;
        std::filesystem::path path;
        // Compared with the variant's index, so the constants below must follow the order of
        // OpenDecision's alternatives.
        std::size_t kind; // index into OpenDecision
    };
    // Reordering OpenDecision's alternatives would shift these positions and break every case.
    constexpr std::size_t navigate = 0, status = 1, failed = 2, opener = 3;
    // Inside an archive only folders, stored or implied, navigate. A file member and a name the
    // archive lacks both get the status message, not the opener.
    std::vector<Case> const cases {
        { "the archive file itself", zip, navigate },
        { "a stored folder", zip / "docs", navigate },
        { "a stored folder with a trailing slash", zip.native() + "/docs/", navigate },
        { "a folder only implied by members", zip / "implied", navigate },
        { "a deeper implied folder", zip / "implied/deep", navigate },
        { "a file member", zip / "docs/readme.txt", status },
        { "a top-level file member", zip / "top.txt", status },
        { "a name the archive does not hold", zip / "missing", status },
        { "a broken archive", dir / "broken.zip/x", failed },
        { "a plain folder", dir / "plain", navigate },
        { "a plain file", dir / "plain/file.txt", opener },
    };
    for (auto const& c : cases) {
        OpenDecision const d = files_app::decide_open(c.path);
        EXPECT_EQ(d.index(), c.kind) << c.name;
        // Every status answer carries the same message id, whichever member caused it.
        if (auto const* s = std::get_if<files_app::OpenShowStatus>(&d)) {
            EXPECT_EQ(s->message_id, "files-archive-open-after-extract") << c.name;
        }
        // A failure must carry some error text, but its wording is not fixed here.
        if (auto const* f = std::get_if<files_app::OpenFailed>(&d)) {
            EXPECT_FALSE(f->error.empty()) << c.name;
        }
    }
    // Navigation into an implied folder keeps the path exactly as it was asked for.
    EXPECT_EQ(std::get<files_app::OpenNavigate>(files_app::decide_open(zip / "implied")).path, zip / "implied");
}

TEST(ExternalPrograms, TerminalNotOnThePath)
{
    files_test::TempDir dir;
    // An empty PATH and a PATH naming a missing directory both end in the same prefixed "No such
    // file or directory" text.
    for (auto const* path : { "", "/nonexistent-bin-dir" }) {
        ScopedPath scoped(path);
        auto const r = files_app::open_terminal(dir.path());
        ASSERT_FALSE(r.has_value()) << path;
        EXPECT_EQ(r.error(), "could not open terminal: No such file or directory") << path;
    }
}

TEST(ExternalPrograms, TerminalStartsDetachedInTheFolder)
{
    files_test::TempDir bin;
    files_test::TempDir folder;
    auto const out = bin / "cwd.out";
    // The fake terminal records its working directory. The expected value is canonicalised so that
    // a temporary root reached through a symlink still compares equal.
    write_script(bin, "terminal", "pwd > '" + out.native() + "'");
    ScopedPath scoped(bin.path().native());
    ASSERT_TRUE(files_app::open_terminal(folder.path()).has_value());
    // Checked at once after the call returns, before the script may have run, so the launch must
    // not leave a child of this process behind.
    EXPECT_TRUE(no_children_left());
    EXPECT_EQ(wait_for_file(out), std::filesystem::canonical(folder.path()).native());

    // A working folder that vanished is the system's text too.
    auto const r = files_app::open_terminal(folder / "gone");
    // A working folder that does not exist fails with the system's text, and that failed launch
    // also leaves no child.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "could not open terminal: No such file or directory");
    EXPECT_TRUE(no_children_left());
}

TEST(ExternalPrograms, RelativePathEntriesAreNotSearched)
{
    // An empty or relative PATH entry would name the working folder: the folder being browsed.
    files_test::TempDir cwd;
    auto const marker = cwd / "ran";
    // Scripts sit both under bin/ and in the folder itself, so a relative "bin" entry, an empty
    // entry or "." would each find one and create the marker.
    write_script(cwd, "bin/terminal", "touch '" + marker.native() + "'");
    write_script(cwd, "terminal", "touch '" + marker.native() + "'");
    auto const previous = std::filesystem::current_path();
    // The process's working folder is moved into cwd so the relative entries would resolve there.
    // It is restored before the marker is checked.
    std::filesystem::current_path(cwd.path());
    {
        // The only entries are a relative one, an empty one and ".", so with none of them searched
        // the launch must fail.
        ScopedPath scoped("bin::.");
        EXPECT_FALSE(files_app::open_terminal(cwd.path()).has_value());
    }
    std::filesystem::current_path(previous);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ExternalPrograms, DesktopOpener)
{
    files_test::TempDir bin;
    auto const out = bin / "opened.out";
    // The script writes its first argument on one line, which proves the path arrived as a single
    // argument despite its space.
    write_script(bin, "xdg-open", "printf '%s\\n' \"$1\" > '" + out.native() + "'");
    ScopedPath scoped(bin.path().native());

    // The path holds a byte that is not valid UTF-8. It is rejected before any launch, so the
    // output file never appears.
    auto const bad = files_app::open_with_desktop("/tmp/caf\xe9.txt");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "the desktop opener takes UTF-8 paths");
    EXPECT_FALSE(std::filesystem::exists(out));

    ASSERT_TRUE(files_app::open_with_desktop("/tmp/report one.pdf").has_value());
    EXPECT_TRUE(no_children_left());
    EXPECT_EQ(wait_for_file(out), "/tmp/report one.pdf");

    // This second ScopedPath nests inside the first. Destruction runs in reverse order, so the
    // original PATH comes back last.
    ScopedPath none("/nonexistent-bin-dir");
    auto const missing = files_app::open_with_desktop("/tmp/x.pdf");
    ASSERT_FALSE(missing.has_value());
    // Unlike the terminal's error, a missing desktop opener reports the system's text with no
    // prefix.
    EXPECT_EQ(missing.error(), "No such file or directory");
}
