// Version conflicts on a real workspace mount served by files-workspace, resolved through Files'
// entry menu: Keep Current, Use Other, Keep Both (the other version beside the file), and the
// merge review with the service's merge check, safe and not.
#include "e2e/input_fixture.hpp"
#include "e2e/workspace_service.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace files_e2e {
namespace {

namespace fs = std::filesystem;

// Each test must call serve() before anything else here, since item, write, start_files and
// conflicted all dereference m_service or use the service binary's store under the sandbox root.
class HistoryConflicts : public InputE2E {
protected:
    void serve()
    {
        m_service.emplace(sandbox.root());
        ASSERT_TRUE(m_service->ready());
    }
    fs::path item(std::string const& name) const { return m_service->mount() / name; }
    void write(std::string const& name, std::string const& content)
    {
        std::ofstream(item(name), std::ios::binary | std::ios::trunc) << content;
        // Waits for the service's wait-idle control command to succeed, so a write has been taken
        // in before the next write or the conflict record follows it.
        ASSERT_TRUE(m_service->ctl("wait-idle"));
    }
    std::string read(std::string const& name) const
    {
        std::ifstream in(item(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        // A file that cannot be opened reads as "(none)", which lets a test tell a missing "name
        // 2.txt" apart from an empty one.
        return in.is_open() ? out.str() : "(none)";
    }
    // The file gets `base`, then `current`; another device's edit of `base` into `incoming`
    // arrives afterwards and makes an open conflict.
    void conflicted(std::string const& name, std::string const& base, std::string const& current,
        std::string const& incoming)
    {
        write(name, base);
        write(name, current);
        // The other device's content goes to a file outside the mount, such as "incoming-safe.txt"
        // under the sandbox root, so it is not listed as an entry itself.
        auto const theirs = sandbox.root() / ("incoming-" + name);
        std::ofstream(theirs, std::ios::binary) << incoming;
        // Runs the service binary's ctl against the store folder under the sandbox root, recording
        // a conflict on "/name" from device "laptop" with that file's content.
        std::string const command = std::string("'") + FILES_WORKSPACE_BINARY + "' ctl --store '"
            + (sandbox.root() / "ws-store").string() + "' record-conflict '/" + name + "' --device laptop --content-file '"
            + theirs.string() + "'";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        // Only the first output line, cut at 255 bytes, is kept; no output leaves it empty, which
        // then fails the "conflict " prefix check below.
        std::string answer = std::fgets(line, sizeof line, pipe) ? line : "";
        EXPECT_EQ(::pclose(pipe), 0) << answer;
        EXPECT_EQ(answer.rfind("conflict ", 0), 0u) << answer;
    }
    FilesProcess& start_files()
    {
        auto const root = m_service->mount().string();
        // The mount is both the start folder and the only entry of the workspace roots variable.
        auto& files = start({ .args = { root }, .env = { { "ZARN_WORKSPACE_ROOTS", root } } });
        files.wait_ready();
        return files;
    }
    // Opens the entry menu of a row and chooses the entry whose label begins with `prefix`.
    static void choose_from_row(FilesProcess& files, std::string const& name, std::string const& prefix)
    {
        // Selects the row first; the secondary press on its centre then opens the entry menu for
        // it.
        click_row(files, name);
        auto [x, y] = row_centre(files, name);
        press(files, x, y, "secondary");
        for (auto const& label : menu_labels(files)) {
            // rfind at position 0 is a starts-with test, so "Keep Both · " matches whatever text
            // follows the separator.
            if (label.rfind(prefix, 0) == 0) {
                choose(files, label);
                return;
            }
        }
        FAIL() << "no entry " << prefix << " in " << json(menu_labels(files)).dump();
    }
    // With FILES_E2E_SHOTS set, keeps a picture of the window as it is.
    static void shot(FilesProcess& files, std::string const& name)
    {
        if (char const* folder = std::getenv("FILES_E2E_SHOTS")) {
            fs::create_directories(folder);
            files.result({ { "op", "render" }, { "path", (fs::path(folder) / (name + ".png")).string() } });
        }
    }
    static std::string sheet_summary(FilesProcess& files)
    {
        auto tree = files.a11y();
        auto const* node = find_node(tree, "files.sheet.summary");
        // An absent summary node reads as empty, so wait_for keeps polling until the sheet shows
        // one.
        return node ? node->value("label", "") : "";
    }

    std::optional<WorkspaceService> m_service;
};

TEST_F(HistoryConflicts, EachResolutionFromTheMenuIsCarriedOutByTheService)
{
    serve();
    struct Case {
        char const* name;
        char const* entry;
        char const* content;
        // Set only for Keep Both, where "keep-both 2.txt" must hold "theirs\n"; for the others
        // that file must be absent.
        std::optional<char const*> beside; // "name 2.txt" and its content
    } const cases[] = {
        { "keep-current.txt", "Keep Current · ", "mine\n", std::nullopt },
        { "use-other.txt", "Use Other · ", "theirs\n", std::nullopt },
        { "keep-both.txt", "Keep Both · ", "mine\n", "theirs\n" },
    };
    // All three conflicts are recorded before the program starts, so its first listing already
    // holds them.
    for (auto const& c : cases)
        conflicted(c.name, "base\n", "mine\n", "theirs\n");
    auto& files = start_files();
    if (std::getenv("FILES_E2E_SHOTS")) {
        click_row(files, "keep-both.txt");
        auto [x, y] = row_centre(files, "keep-both.txt");
        press(files, x, y, "secondary");
        shot(files, "workspace-conflict-menu");
        files.key("Escape");
    }
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        choose_from_row(files, c.name, c.entry);
        // The snapshot is ignored: wait_for only supplies the polling and its default timeout,
        // reading the status line each round.
        files.wait_for([&](json const&) { return status_text(files) == "Conflict resolved and signed"; });
        EXPECT_EQ(read(c.name), c.content);
        auto const stem = fs::path(c.name).stem().string();
        // For example "use-other.txt" gives stem "use-other" and so "use-other 2.txt", which must
        // read "(none)".
        EXPECT_EQ(read(stem + " 2.txt"), c.beside ? std::string(*c.beside) : std::string("(none)"));
        // The history read again has no open conflict left: the menu offers no resolution.
        click_row(files, c.name);
        auto [x, y] = row_centre(files, c.name);
        press(files, x, y, "secondary");
        for (auto const& label : menu_labels(files))
            EXPECT_EQ(label.rfind("Keep Current", 0), std::string::npos) << label;
        files.key("Escape");
    }
}

TEST_F(HistoryConflicts, TheMergeReviewShowsTheServicesCheckAndAppliesOnlyASafeMerge)
{
    serve();
    // Current changes line one and incoming changes line three of the same base, so the merged
    // result is "ONE\ntwo\nTHREE\n".
    conflicted("safe.txt", "one\ntwo\nthree\n", "ONE\ntwo\nthree\n", "one\ntwo\nTHREE\n");
    // Both sides change line one differently, so the check must report that a manual review is
    // needed.
    conflicted("overlap.txt", "one\ntwo\nthree\n", "ONE\ntwo\nthree\n", "uno\ntwo\nthree\n");
    auto& files = start_files();

    choose_from_row(files, "overlap.txt", "Review Merge · ");
    files.wait_for([&](json const&) { return sheet_summary(files) == "These changes need a manual review"; });
    shot(files, "workspace-merge-review-unsafe");
    auto tree = files.a11y();
    EXPECT_EQ(find_node(tree, [](json const& n) { return n.value("label", "") == "Apply safe merge"; }), nullptr);
    files.key("Escape");
    // Escaping the review leaves the current side's content untouched.
    EXPECT_EQ(read("overlap.txt"), "ONE\ntwo\nthree\n");

    choose_from_row(files, "safe.txt", "Review Merge · ");
    files.wait_for([&](json const&) { return sheet_summary(files) == "Both changes can be merged safely"; });
    shot(files, "workspace-merge-review-safe");
    // Enter applies the merge from the open sheet.
    files.key("Enter");
    files.wait_for([&](json const&) { return status_text(files) == "Conflict resolved and signed"; });
    EXPECT_EQ(read("safe.txt"), "ONE\ntwo\nTHREE\n");
}

}
}
