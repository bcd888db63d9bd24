// Opening folders and moving through them as a user does: keys, double clicks, the folder
// commands, and the history they leave behind.
#include "e2e/e2e_fixture.hpp"

#include <cctype>

namespace files_e2e {
namespace {

// The start folder holds three visible folders, one hidden folder, three visible files and one
// hidden file, so the expected count of 5 leaves out exactly the two names beginning with a dot.
TEST_F(E2E, StartFolderIsListedWithoutHiddenEntries)
{
    auto start = sandbox.folder("start");
    sandbox.folder("start/music");
    sandbox.folder("start/docs");
    sandbox.folder("start/.cache");
    sandbox.file("start/notes.md", "n");
    sandbox.file("start/b.txt", "bb");
    sandbox.file("start/a.txt", "a");
    sandbox.file("start/.hidden", "h");

    // Passing the folder as the launch argument makes it the shown directory; with no arguments
    // the window opens in the sandbox home.
    auto& files = start_ready({ start.string() });
    auto s = files.snapshot();
    EXPECT_EQ(s["app"], "so.zarn.file-explorer");
    EXPECT_EQ(s["view_id"], "file_view");
    EXPECT_EQ(s["directory"], start.string());
    EXPECT_EQ(s["ready"], true);
    EXPECT_EQ(s["has_error"], false);
    EXPECT_EQ(s["is_loading"], false);
    EXPECT_EQ(s["entry_count"], 5);
    EXPECT_EQ(s["hash_algorithm"], "sha256");
    // The expected order puts folders before files and sorts each group by name, so b.txt follows
    // a.txt even though it was created first. Because order_hash takes the (name, is-folder)
    // pairs, a change of order or of kind fails even when the count still matches.
    EXPECT_EQ(s["order_hash"],
        order_hash({ { "docs", true }, { "music", true }, { "a.txt", false }, { "b.txt", false }, { "notes.md", false } }));
    EXPECT_EQ(s["selected_indices"], json::array());
    EXPECT_EQ(s["selected_names"], json::array());
    // With nothing selected there is no primary row, and the snapshot reports that as null rather
    // than as an index.
    EXPECT_TRUE(s["primary_index"].is_null());
    EXPECT_EQ(s["view_mode"], "List");
    EXPECT_EQ(s["sort_by"], "Name");
    EXPECT_EQ(s["sort_order"], "Ascending");

    // What an assistive tool reads for the rows must be finished text.
    auto tree = files.a11y();
    auto const* row = find_node(tree, "file_row:a.txt");
    ASSERT_NE(row, nullptr);
    // Each text field of the row is searched for a brace, so a placeholder left unfilled would
    // fail. An absent field defaults to empty text and passes.
    for (char const* field : { "label", "description", "value" })
        EXPECT_EQ(row->value(field, "").find("{"), std::string::npos) << field << " of " << row->dump();
    // A hidden entry gets no row in the accessibility tree either, not just no place in the count.
    EXPECT_EQ(find_node(tree, "file_row:.hidden"), nullptr);
}

TEST_F(E2E, EmptyFolderHasTheHashOfNoInput)
{
    auto empty = sandbox.folder("empty");
    auto& files = start_ready({ empty.string() });
    auto s = files.snapshot();
    EXPECT_EQ(s["entry_count"], 0);
    // The digest is compared as a literal. A folder with no entries still yields this fixed value,
    // not an empty string.
    EXPECT_EQ(s["order_hash"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(s["ready"], true);
}

TEST_F(E2E, SubfolderOpensByKeysAndByDoubleClick)
{
    sandbox.folder("docs");
    sandbox.folder("music");
    sandbox.file("a.txt");
    auto& files = start_ready();
    // With no launch arguments the window opens in the sandbox home.
    ASSERT_EQ(directory(files), home());

    // ArrowDown with no selection selects the first row. Folders sort first, so that row is docs.
    files.key("ArrowDown");
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "docs" }));
    files.key("Enter");
    // wait_ready blocks until the new folder has loaded and answers that snapshot. A plain
    // snapshot taken here could still show the previous directory.
    EXPECT_EQ(files.wait_ready()["directory"], home("docs"));

    // Backspace goes to the parent folder.
    files.key("Backspace");
    EXPECT_EQ(files.wait_ready()["directory"], home());

    double_click_row(files, "music");
    EXPECT_EQ(files.wait_ready()["directory"], home("music"));

    // A double click on a file opens nothing here.
    files.key("Backspace");
    files.wait_ready();
    // directory is read without wait_ready, because no load is expected and waiting could pass on
    // a stale state.
    double_click_row(files, "a.txt");
    EXPECT_EQ(directory(files), home());
}

TEST_F(E2E, FolderCommandsMoveThroughHistory)
{
    sandbox.folder("docs/inner");
    auto& files = start_ready();
    files.key("ArrowDown");
    files.key("Enter");
    // Before the steps, history holds home then docs, with docs current and nothing ahead.
    ASSERT_EQ(files.wait_ready()["directory"], home("docs"));

    struct Step {
        char const* command; // a folder command, or a key when it starts with a capital
        std::string expected;
    };
    // Traced: back returns to home, forward to docs, and up to docs' parent, home. The following
    // back reaches docs again, so up leaves docs behind it in history. Backspace then goes up to
    // home once more.
    Step const steps[] = {
        { "back", home() },
        { "forward", home("docs") },
        { "up", home() },
        { "back", home("docs") },
        { "Backspace", home() },
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.command);
        // The char is cast to unsigned char before isupper, since a negative value other than EOF
        // is undefined behaviour there.
        if (std::isupper(static_cast<unsigned char>(step.command[0]))) {
            files.key(step.command);
        } else {
            auto answer = folder_command(files, step.command);
            // handled alone is not enough, because a handled command can still carry an error
            // field.
            EXPECT_EQ(answer["handled"], true);
            EXPECT_FALSE(answer.contains("error")) << answer.dump();
        }
        EXPECT_EQ(files.wait_ready()["directory"], step.expected);
    }
}

TEST_F(E2E, FolderCommandWithTheWrongKindIsRefusedAndChangesNothing)
{
    sandbox.folder("docs/inner");
    // Starting in docs gives both up and back somewhere to go, so any move made by a refused
    // command would show in the directory.
    auto& files = start_ready({ home("docs") });
    auto before = files.snapshot();
    for (char const* command : { "up", "back", "hidden", "grid" }) {
        SCOPED_TRACE(command);
        // With 1 passed as the kind, every command here, navigating or view changing, answers
        // handled with the same error text.
        auto answer = folder_command(files, command, 1);
        EXPECT_EQ(answer["handled"], true);
        EXPECT_EQ(answer["error"], "file command has an invalid operation kind");
    }
    auto after = files.snapshot();
    EXPECT_EQ(after["directory"], before["directory"]);
    EXPECT_EQ(after["order_hash"], before["order_hash"]);
    // The view mode is still List, so the grid command did not apply either.
    EXPECT_EQ(after["view_mode"], "List");
}

TEST_F(E2E, F5AndRefreshReadTheFolderAgain)
{
    auto folder = sandbox.folder("work");
    auto& files = start_ready({ folder.string() });
    // ASSERT stops the test at once if the new folder is not empty, since every later count builds
    // on zero.
    ASSERT_EQ(files.snapshot()["entry_count"], 0);

    // Right after the change, before the next rescan could have seen it.
    sandbox.file("work/one.txt");
    // The count is read from a plain snapshot right after the key, so the reread must be done by
    // the time the key call returns.
    files.key("F5");
    EXPECT_EQ(files.snapshot()["entry_count"], 1);

    sandbox.file("work/two.txt");
    // files.refresh with kind 1 and a null payload does the same work through the command channel,
    // as the count of 2 shows.
    EXPECT_EQ(files.invoke("files.refresh", 1, nullptr)["handled"], true);
    EXPECT_EQ(files.snapshot()["entry_count"], 2);
    EXPECT_EQ(files.snapshot()["directory"], folder.string());
}

// ---- History ------------------------------------------------------------------------------

TEST_F(E2E, NavigatingAfterBackDropsTheForwardList)
{
    // a holds two sibling folders, so one can be visited, left with back, and the other then
    // opened from the same place.
    sandbox.folder("a/b");
    sandbox.folder("a/c");
    auto& files = start_ready();

    double_click_row(files, "a");
    ASSERT_EQ(files.wait_ready()["directory"], home("a"));
    double_click_row(files, "b");
    ASSERT_EQ(files.wait_ready()["directory"], home("a/b"));
    folder_command(files, "back");
    ASSERT_EQ(files.wait_ready()["directory"], home("a"));
    // After back, forward leads toward a/b.
    EXPECT_TRUE(toolbar_enabled(files, "forward"));
    double_click_row(files, "c");
    ASSERT_EQ(files.wait_ready()["directory"], home("a/c"));

    // Opening c from a discards the forward entry for b.
    EXPECT_FALSE(toolbar_enabled(files, "forward"));
    folder_command(files, "forward");
    // forward with nothing ahead does nothing, so directory is read without waiting for a load.
    EXPECT_EQ(directory(files), home("a/c"));
    folder_command(files, "back");
    EXPECT_EQ(files.wait_ready()["directory"], home("a"));
    folder_command(files, "back");
    EXPECT_EQ(files.wait_ready()["directory"], home());
    // History begins at home, so after two backs nothing remains behind.
    EXPECT_FALSE(toolbar_enabled(files, "back"));
}

TEST_F(E2E, OpeningTheCurrentFolderAgainLeavesHistoryAlone)
{
    sandbox.folder("a");
    auto& files = start_ready();
    double_click_row(files, "a");
    ASSERT_EQ(files.wait_ready()["directory"], home("a"));
    folder_command(files, "back");
    ASSERT_EQ(files.wait_ready()["directory"], home());
    ASSERT_TRUE(toolbar_enabled(files, "forward"));

    // Rereading the shown folder by F5 and by refresh must add no history entries; the forward
    // entry to a has to survive both.
    files.key("F5");
    files.invoke("files.refresh", 1, nullptr);
    // The Home place names the folder already shown.
    auto tree = files.a11y();
    auto const* place = find_node(tree, [](json const& n) {
        return n.value("role", "") == "list_item" && n.value("label", "") == "Home";
    });
    ASSERT_NE(place, nullptr) << tree.dump();
    // centre gives the middle point of the node's bounds, which serves as the click target.
    auto [x, y] = centre(*place);
    files.click(x, y);
    EXPECT_EQ(files.wait_ready()["directory"], home());

    // Opening the folder already shown, through the Home place, adds no entry: back stays disabled
    // and forward still leads to a.
    EXPECT_FALSE(toolbar_enabled(files, "back"));
    EXPECT_TRUE(toolbar_enabled(files, "forward"));
    folder_command(files, "forward");
    EXPECT_EQ(files.wait_ready()["directory"], home("a"));
}

TEST_F(E2E, BackWithNoHistoryAndUpAtTheRootDoNothing)
{
    auto& at_home = start_ready();
    // Both commands answer handled even with an empty history. The directory stays home and no
    // error is set.
    EXPECT_EQ(folder_command(at_home, "back")["handled"], true);
    EXPECT_EQ(folder_command(at_home, "forward")["handled"], true);
    auto s = at_home.snapshot();
    EXPECT_EQ(s["directory"], home());
    EXPECT_EQ(s["has_error"], false);

    // A second window is started at the filesystem root, which has no parent.
    auto& at_root = start_ready({ "/" });
    ASSERT_EQ(directory(at_root), "/");
    EXPECT_FALSE(toolbar_enabled(at_root, "up"));
    // Backspace and up are both no-ops at the root, and the window stays ready there rather than
    // reporting an error.
    at_root.key("Backspace");
    EXPECT_EQ(folder_command(at_root, "up")["handled"], true);
    s = at_root.snapshot();
    EXPECT_EQ(s["directory"], "/");
    EXPECT_EQ(s["ready"], true);
}

TEST_F(E2E, StartFolderOtherThanTheDefaultLeavesTheDefaultAsOnlyBackEntry)
{
    sandbox.folder("a/b");
    // A start folder other than home still records home as the one entry behind it.
    auto& files = start_ready({ home("a/b") });
    ASSERT_EQ(directory(files), home("a/b"));
    EXPECT_TRUE(toolbar_enabled(files, "back"));
    folder_command(files, "back");
    EXPECT_EQ(files.wait_ready()["directory"], home());
    EXPECT_FALSE(toolbar_enabled(files, "back"));
    // A second back has nothing behind home and leaves home shown, which is why no wait is needed.
    folder_command(files, "back");
    EXPECT_EQ(directory(files), home());
    // forward returns to the start folder, so the earlier back kept it as the forward entry.
    folder_command(files, "forward");
    EXPECT_EQ(files.wait_ready()["directory"], home("a/b"));
}

}
}
