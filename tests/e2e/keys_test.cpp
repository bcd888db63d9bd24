// The key map as a user meets it: selection, the shortcuts sheet, new folder and inline rename,
// the clipboard, and the Trash with its undo.
#include "e2e/input_fixture.hpp"

namespace files_e2e {
namespace {

using Keys = InputE2E;

// Builds a JSON array of strings from a brace list, so expected names compare directly with JSON
// snapshot fields such as selected_names; an empty list gives an empty array.
json names(std::initializer_list<char const*> list)
{
    json out = json::array();
    for (auto const* n : list)
        out.push_back(n);
    return out;
}

// Six files named f0 to f5 sort into rows 0 to 5, and every index below rests on that order.
TEST_F(Keys, ClickShiftArrowsSelectAllAndEscape)
{
    for (char const* name : { "f0", "f1", "f2", "f3", "f4", "f5" })
        sandbox.file(std::string("list/") + name);
    auto& files = start_ready({ home("list") });

    click_row(files, "f2");
    // A plain click replaces the selection with the single row it hits: f2 is index 2.
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array({ 2 }));
    files.key("ArrowDown", { "shift" });
    files.key("ArrowDown", { "shift" });
    auto s = files.snapshot();
    // Each Shift+ArrowDown extends the range from the anchor at 2 by one row, so two presses give
    // 2, 3 and 4.
    EXPECT_EQ(s["selected_indices"], json::array({ 2, 3, 4 }));
    // The primary index follows the moving end of the range (4), not the anchor (2).
    EXPECT_EQ(s["primary_index"], 4);
    // Control with a press toggles one entry.
    auto [x, y] = row_centre(files, "f3");
    press(files, x, y, "primary", { "ctrl" });
    // The Control press removes index 3 and leaves the rest of the range, giving 2 and 4.
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array({ 2, 4 }));

    // Ctrl+A selects all six rows whatever was selected before, and Escape then empties the
    // selection.
    files.key("a", { "ctrl" });
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array({ 0, 1, 2, 3, 4, 5 }));
    files.key("Escape");
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array());
}

// The scroll area around the rows must leave Home and End to the key map.
TEST_F(Keys, HomeAndEndMoveToTheEndsAndArrowsStopThere)
{
    for (char const* name : { "f0", "f1", "f2" })
        sandbox.file(std::string("list/") + name);
    auto& files = start_ready({ home("list") });
    // Nothing is selected yet. End selects the last of the three rows, and the ArrowDown after it
    // must not wrap or move past index 2.
    files.key("End");
    files.key("ArrowDown");
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array({ 2 }));
    // Home and ArrowUp mirror the End case: the selection stops at index 0.
    files.key("Home");
    files.key("ArrowUp");
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array({ 0 }));
}

TEST_F(Keys, QuestionMarkOpensTheShortcutsSheet)
{
    sandbox.file("a.txt");
    auto& files = start_ready();
    // The question mark is sent with Shift, as a keyboard produces it.
    files.key("?", { "shift" });
    // While the sheet is open it is the root of the accessibility tree, so its id and label are
    // read from the top node.
    auto tree = files.a11y();
    EXPECT_EQ(tree.value("id", ""), "files.sheet");
    EXPECT_EQ(tree.value("label", ""), "Keyboard shortcuts");
    // The open sheet takes the keys: nothing is selected behind it.
    files.key("a", { "ctrl" });
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array());
    files.key("Escape");
    EXPECT_EQ(files.a11y().value("id", ""), "files.window");
    // F1 is a second way to open the same sheet.
    files.key("F1");
    EXPECT_EQ(files.a11y().value("id", ""), "files.sheet");
}

TEST_F(Keys, ControlShiftNCreatesAFolderAndRenamesItInPlace)
{
    auto folder = sandbox.folder("work");
    auto& files = start_ready({ folder.string() });

    // Ctrl+N without Shift must neither create a folder nor open the rename editor.
    files.key("n", { "ctrl" });
    EXPECT_EQ(names_in(folder), std::vector<std::string> {});
    EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);

    files.key("N", { "ctrl", "shift" });
    // Only Ctrl+Shift+N creates the folder. The new folder becomes the selection and the status
    // reports it.
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "New Folder" });
    auto s = files.snapshot();
    EXPECT_EQ(s["selected_names"], names({ "New Folder" }));
    EXPECT_EQ(status_text(files), "Folder created");
    // A frame is run before the editor is looked up in the tree, the same order every rename in
    // these tests follows.
    files.result({ { "op", "frame" } });
    auto tree = files.a11y();
    auto const* input = find_node(tree, "files.rename_input");
    ASSERT_NE(input, nullptr) << tree.dump();
    EXPECT_EQ(input->value("value", ""), "New Folder");

    // The whole name is selected, so typing replaces it.
    type_text(files, "Projects");
    files.key("Enter");
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "Projects" });
    EXPECT_EQ(status_text(files), "Renamed");
    EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);
    // The order hash takes name and is-folder pairs: the listing now holds the single folder
    // Projects.
    EXPECT_EQ(files.snapshot()["order_hash"], order_hash({ { "Projects", true } }));

    // Escape leaves the new folder under its first name.
    files.key("N", { "ctrl", "shift" });
    files.result({ { "op", "frame" } });
    type_text(files, "Ignored");
    files.key("Escape");
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "New Folder", "Projects" }));
    EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);
    // Keys work again once the editor is closed.
    files.key("a", { "ctrl" });
    // With both folders present, Ctrl+A selects indices 0 and 1.
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array({ 0, 1 }));
}

TEST_F(Keys, F2RenamesThePrimaryEntryAndAClashKeepsTheEditorOpen)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/c.txt", "c");
    auto& files = start_ready({ folder.string() });

    // F2 acts on the primary entry, here a.txt after the click.
    click_row(files, "a.txt");
    files.key("F2");
    files.result({ { "op", "frame" } });
    auto tree = files.a11y();
    auto const* input = find_node(tree, "files.rename_input");
    ASSERT_NE(input, nullptr) << tree.dump();
    EXPECT_EQ(input->value("value", ""), "a.txt");

    // Only the stem is selected: the extension survives typing.
    type_text(files, "c");
    files.key("Enter");
    // rfind with position 0 only matches at the start, so this checks that the status begins with
    // the prefix.
    EXPECT_EQ(status_text(files).rfind("Could not rename: ", 0), 0u) << status_text(files);
    // The failed rename leaves the editor open, with both files unchanged on disk.
    EXPECT_NE(find_node(files.a11y(), "files.rename_input"), nullptr);
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "a.txt", "c.txt" }));

    // Backspace removes the typed c and leaves the extension, so typing b yields b.txt.
    files.key("Backspace");
    type_text(files, "b");
    files.key("Enter");
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "b.txt", "c.txt" }));
    EXPECT_EQ(status_text(files), "Renamed");

    // A press outside the editor commits as well.
    click_row(files, "c.txt");
    files.key("F2");
    files.result({ { "op", "frame" } });
    type_text(files, "d");
    // The point (700, 600) lies outside the editor. The press commits c.txt as d.txt and closes
    // the editor.
    press(files, 700, 600);
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "b.txt", "d.txt" }));
    EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);
}

// The source a.txt stays in place, and a copy can be pasted any number of times.
TEST_F(Keys, CopyPastesIntoAnotherFolderAgainAndAgain)
{
    sandbox.file("a.txt", "alpha");
    auto dest = sandbox.folder("dest");
    auto& files = start_ready();

    click_row(files, "a.txt");
    files.key("c", { "ctrl" });
    EXPECT_EQ(status_text(files), "Copied 1 item");
    double_click_row(files, "dest");
    ASSERT_EQ(files.wait_ready()["directory"], dest.string());

    files.key("v", { "ctrl" });
    // Each paste is followed by wait_idle before its status or the folder is checked.
    wait_idle(files);
    EXPECT_EQ(status_text(files), "Pasted 1 item");
    // Ctrl with an upper-case V still pastes. Because a.txt already exists in dest, the second
    // copy is named a 2.txt.
    files.key("V", { "ctrl" });
    wait_idle(files);
    EXPECT_EQ(names_in(dest), (std::vector<std::string> { "a 2.txt", "a.txt" }));
    EXPECT_TRUE(fs::exists(sandbox.home() / "a.txt"));
    // Two entries are listed in dest after the two pastes.
    EXPECT_EQ(files.snapshot()["entry_count"], 2);
}

TEST_F(Keys, CutThenPasteMovesOnce)
{
    sandbox.file("a.txt", "alpha");
    sandbox.file("b.txt", "beta");
    auto dest = sandbox.folder("dest");
    auto& files = start_ready();

    click_row(files, "a.txt");
    // Shift+ArrowDown from a.txt adds b.txt, so the cut holds two items.
    files.key("ArrowDown", { "shift" });
    files.key("x", { "ctrl" });
    EXPECT_EQ(status_text(files), "Cut 2 items");
    // Cutting alone moves nothing.
    EXPECT_TRUE(fs::exists(sandbox.home() / "a.txt"));
    double_click_row(files, "dest");
    ASSERT_EQ(files.wait_ready()["directory"], dest.string());

    files.key("v", { "ctrl" });
    wait_idle(files);
    EXPECT_EQ(status_text(files), "Pasted 2 items");
    EXPECT_EQ(names_in(dest), (std::vector<std::string> { "a.txt", "b.txt" }));
    // After the paste the source is gone, so the cut moved the file rather than copying it.
    EXPECT_FALSE(fs::exists(sandbox.home() / "a.txt"));

    // Every cut item moved, so the clipboard is empty now.
    auto folder = folder_resource(files);
    auto const* paste = action(folder, "paste");
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ((*paste)["availability"]["code"], "clipboard_empty");
    // A further Ctrl+V changes nothing in dest.
    files.key("v", { "ctrl" });
    EXPECT_EQ(names_in(dest), (std::vector<std::string> { "a.txt", "b.txt" }));
}

TEST_F(Keys, DeleteMovesToTheTrashAndControlZBringsItBack)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/b.txt", "b");
    sandbox.file("work/keep.txt", "k");
    auto& files = start_ready({ folder.string() });

    click_row(files, "a.txt");
    files.key("ArrowDown", { "shift" });
    // Delete sends both selected files to the Trash, putting each in the trash files folder with a
    // matching .trashinfo entry in the info folder.
    files.key("Delete");
    EXPECT_EQ(status_text(files), "Moved 2 items to Trash");
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "keep.txt" });
    EXPECT_EQ(names_in(trash_files()), (std::vector<std::string> { "a.txt", "b.txt" }));
    EXPECT_EQ(names_in(trash_info()), (std::vector<std::string> { "a.txt.trashinfo", "b.txt.trashinfo" }));
    EXPECT_EQ(files.snapshot()["entry_count"], 1);
    // An undo-trash action exists only while a trash operation can still be undone.
    EXPECT_TRUE(has_action(files, "undo-trash"));

    // Ctrl+Z restores both files to the folder, empties the Trash and withdraws the undo action.
    files.key("z", { "ctrl" });
    EXPECT_EQ(status_text(files), "Restored 2 items");
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "a.txt", "b.txt", "keep.txt" }));
    EXPECT_EQ(names_in(trash_files()), std::vector<std::string> {});
    EXPECT_EQ(files.snapshot()["entry_count"], 3);
    EXPECT_FALSE(has_action(files, "undo-trash"));
}


TEST_F(Keys, ControlZAfterTheTrashChangedRestoresNothing)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    auto& files = start_ready({ folder.string() });
    std::string const unavailable = "Undo is no longer available because Trash changed";

    click_row(files, "a.txt");
    files.key("Delete");
    ASSERT_EQ(names_in(trash_files()), std::vector<std::string> { "a.txt" });
    // Another program empties the Trash.
    fs::remove(trash_files() / "a.txt");
    fs::remove(trash_info() / "a.txt.trashinfo");
    // Undo finds the trashed item gone. It reports that it is unavailable, restores nothing and
    // drops the action.
    files.key("z", { "ctrl" });
    EXPECT_EQ(status_text(files), unavailable);
    EXPECT_EQ(names_in(folder), std::vector<std::string> {});
    EXPECT_FALSE(has_action(files, "undo-trash"));
}


TEST_F(Keys, CutKeepsOnlyTheItemsThatFailedToMove)
{
    sandbox.file("a.txt", "a");
    sandbox.file("b.txt", "b");
    sandbox.file("c.txt", "c");
    auto dest = sandbox.folder("dest");
    auto& files = start_ready();

    click_row(files, "a.txt");
    // Shift+End extends the selection from a.txt to the last row, c.txt.
    files.key("End", { "shift" });
    ASSERT_EQ(files.snapshot()["selected_names"], json::array({ "a.txt", "b.txt", "c.txt" }));
    files.key("x", { "ctrl" });
    // Another program takes b.txt away before the paste.
    fs::remove(sandbox.home() / "b.txt");
    double_click_row(files, "dest");
    ASSERT_EQ(files.wait_ready()["directory"], dest.string());

    files.key("v", { "ctrl" });
    wait_idle(files);
    // Two items move and one fails. The clipboard keeps just the failed b.txt.
    EXPECT_EQ(status_text(files), "Pasted 2 items (1 failed)");
    EXPECT_EQ(names_in(dest), (std::vector<std::string> { "a.txt", "c.txt" }));
    // Only b.txt is left to paste, and it still fails.
    files.key("v", { "ctrl" });
    wait_idle(files);
    EXPECT_EQ(status_text(files), "Pasted 0 items (1 failed)");
    EXPECT_EQ(names_in(dest), (std::vector<std::string> { "a.txt", "c.txt" }));
}


TEST_F(Keys, ControlScrollZoomsOneStepWhateverTheDelta)
{
    sandbox.file("a.txt");
    auto& files = start_ready();
    // Row bounds are left, top, right, bottom, so the row height is bounds[3] minus bounds[1].
    auto height = [&] {
        auto b = row_bounds(files, "a.txt");
        return b[3].get<double>() - b[1].get<double>();
    };
    // Sends a raw scroll event in pixels at (700, 400) with the given modifiers, then runs a frame
    // so the new row height can be measured.
    auto scroll = [&](double dy, std::vector<std::string> mods) {
        files.result({ { "op", "input" },
            { "event", { { "type", "scroll" }, { "dy", dy }, { "unit", "pixels" }, { "x", 700 }, { "y", 400 }, { "mods", mods } } } });
        files.result({ { "op", "frame" } });
    };
    double const normal = height();
    // A Ctrl scroll of 40 pixels zooms in one step.
    scroll(40, { "ctrl" });
    double const bigger = height();
    EXPECT_GT(bigger, normal);
    // A zero delta changes nothing.
    scroll(0, { "ctrl" });
    EXPECT_EQ(height(), bigger);
    // A delta of -400, ten times the earlier step, only goes back one step to the normal size.
    scroll(-400, { "ctrl" });
    EXPECT_EQ(height(), normal);
    // Ctrl+= gives the same one-step zoom as the wheel, and Ctrl+0 resets it.
    files.key("=", { "ctrl" });
    EXPECT_EQ(height(), bigger);
    files.key("0", { "ctrl" });
    EXPECT_EQ(height(), normal);
    // Without the modifier the wheel scrolls and leaves the size alone.
    scroll(40, {});
    EXPECT_EQ(height(), normal);
}


// Editing keys belong to whichever text field is open, never to the file commands behind it.
TEST_F(Keys, TextFieldsKeepTheirEditingKeys)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    auto& files = start_ready({ folder.string() });
    click_row(files, "a.txt");

    // Ctrl+L opens a text field. The x, Delete, Backspace, Home, End and Ctrl+A all edit its text,
    // and none of them trashes a.txt or changes the folder.
    files.key("l", { "ctrl" });
    type_text(files, "x");
    for (char const* key : { "Delete", "Backspace", "Home", "End" })
        files.key(key);
    files.key("a", { "ctrl" });
    files.key("Escape");
    auto s = files.snapshot();
    EXPECT_EQ(s["directory"], folder.string());
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "a.txt" });
    EXPECT_EQ(names_in(trash_files()), std::vector<std::string> {});

    click_row(files, "a.txt");
    files.key("F2");
    files.result({ { "op", "frame" } });
    // In the rename editor, Delete, Backspace and F5 edit the name. Escape then cancels, so a.txt
    // keeps its name.
    for (char const* key : { "Delete", "Backspace", "F5" })
        files.key(key);
    files.key("Escape");
    EXPECT_EQ(files.snapshot()["directory"], folder.string());
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "a.txt" });
    EXPECT_EQ(names_in(trash_files()), std::vector<std::string> {});
}

}
}
