// The Trash (moving, undoing, the Trash view's confirmed deletions, emptying, restoring), new
// files from templates, and favourites added and removed through the folder commands.
#include "e2e/input_fixture.hpp"

#include <fstream>
#include <sstream>

namespace files_e2e {
namespace {

using Labels = std::vector<std::string>;

// Helpers for the tests below. Most drive Files with synthetic keys and pointer events, then read
// the accessibility tree or the status line back. `read` and `entries` give plain values that the
// tests compare directly.
class TrashFavourites : public InputE2E {
protected:
    // Reads the whole file through `rdbuf`, so line breaks are kept exactly. The favourites checks
    // below rely on that when they compare against `home() + "\n" + ...` with no trailing newline.
    static std::string read(fs::path const& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Drops empty labels, so menu comparisons and `choose_by_keys` count only labelled entries.
    static Labels entries(FilesProcess& files)
    {
        Labels out;
        for (auto& l : menu_labels(files))
            if (!l.empty())
                out.push_back(l);
        return out;
    }
    static void open_view_menu(FilesProcess& files)
    {
        auto [x, y] = node_centre(files, "files.view_menu");
        press(files, x, y);
    }
    // Chooses an entry of the open menu by keys alone.
    static void choose_by_keys(FilesProcess& files, std::string const& label)
    {
        // For a label at index 2 this sends three ArrowDown presses and then Enter. So the first
        // press must land on the first labelled entry.
        auto labels = entries(files);
        auto it = std::find(labels.begin(), labels.end(), label);
        // Throws before any key is sent, so a missing label leaves the menu as it was.
        if (it == labels.end())
            throw std::runtime_error("no menu item " + label);
        for (auto i = labels.begin(); i <= it; ++i)
            files.key("ArrowDown");
        files.key("Enter");
    }
    static void secondary_press(FilesProcess& files, std::pair<double, double> at)
    {
        // The pointer is moved to the point before the secondary press, so the press happens where
        // the pointer already is.
        pointer(files, "pointer_move", at.first, at.second);
        press(files, at.first, at.second, "secondary");
    }
    // The open sheet (the tree's root while one shows), or null.
    static json sheet(FilesProcess& files)
    {
        // A sheet replaces the tree's root while it shows. A null result therefore means no
        // confirmation is open, which the tests check with `is_null` and `is_object`.
        auto tree = files.a11y();
        return tree.value("id", "") == "files.sheet" ? tree : json();
    }
    static Labels sheet_texts(json const& sheet)
    {
        // Only direct children whose ids start with "files.sheet." are kept, in tree order. The
        // expected lists below depend on that order.
        Labels out;
        for (auto const& c : sheet["children"])
            if (c.value("id", "").starts_with("files.sheet."))
                out.push_back(c.value("label", ""));
        return out;
    }
    void open_trash(FilesProcess& files)
    {
        // The Trash is opened as a place resource naming its files folder. The assertion confirms
        // the view switched there before the caller continues.
        files.invoke("files.open", 2, "files.place:" + locator(trash_files().native()));
        ASSERT_EQ(files.wait_ready()["directory"], trash_files().string());
    }
};

TEST_F(TrashFavourites, DeleteMovesToTrashAndPrimaryZUndoes)
{
    auto work = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/b.txt", "b");
    auto& files = start_ready({ work.string() });

    click_row(files, "a.txt");
    files.key("Delete");
    EXPECT_EQ(names_in(work), Labels { "b.txt" });
    EXPECT_EQ(names_in(trash_files()), Labels { "a.txt" });
    EXPECT_EQ(names_in(trash_info()), Labels { "a.txt.trashinfo" });
    // The info file must carry the "[Trash Info]" header, the item's original absolute path and a
    // deletion date. Restoring needs the path to know where the file goes back.
    auto info = read(trash_info() / "a.txt.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
    EXPECT_NE(info.find("\nPath=" + (work / "a.txt").string() + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
    EXPECT_EQ(status_text(files), "Moved 1 item to Trash");
    EXPECT_EQ(files.snapshot()["entry_count"], 1);

    // The view-options menu offers the undo while it can be done.
    open_view_menu(files);
    auto labels = entries(files);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Undo Move to Trash"), labels.end()) << open_menu(files).dump();
    files.key("Escape");

    // Undo puts the file back with its content and removes both the trashed copy and its
    // .trashinfo. The view then lists 2 entries again.
    files.key("z", { "ctrl" });
    EXPECT_EQ(names_in(work), (Labels { "a.txt", "b.txt" }));
    EXPECT_EQ(read(work / "a.txt"), "a");
    EXPECT_EQ(names_in(trash_files()), Labels {});
    EXPECT_EQ(names_in(trash_info()), Labels {});
    EXPECT_EQ(status_text(files), "Restored 1 item");
    EXPECT_EQ(files.wait_ready()["entry_count"], 2);

    // Nothing more to undo.
    files.key("z", { "ctrl" });
    EXPECT_EQ(status_text(files), "Undo is no longer available because Trash changed");
    open_view_menu(files);
    labels = entries(files);
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Undo Move to Trash"), labels.end());
    files.key("Escape");
}

TEST_F(TrashFavourites, TrashViewRestoresAndDeletesForGood)
{
    auto work = sandbox.folder("work");
    for (auto name : { "a.txt", "b.txt", "c.txt" })
        sandbox.file(std::string("work/") + name, name);
    auto& files = start_ready({ work.string() });
    // Selecting all and pressing Delete trashes all three files in one step, so the status counts
    // 3 items.
    files.key("a", { "ctrl" });
    files.key("Delete");
    ASSERT_EQ(names_in(trash_files()), (Labels { "a.txt", "b.txt", "c.txt" }));
    EXPECT_EQ(status_text(files), "Moved 3 items to Trash");
    open_trash(files);
    EXPECT_EQ(files.snapshot()["entry_count"], 3);

    // Restore through the entry menu.
    secondary_press(files, row_centre(files, "a.txt"));
    choose(files, "Restore");
    EXPECT_EQ(names_in(work), Labels { "a.txt" });
    EXPECT_EQ(status_text(files), "Restored 1 item");
    EXPECT_EQ(files.wait_ready()["entry_count"], 2);

    // Delete in the Trash view asks before deleting for good, and moves nothing.
    click_row(files, "b.txt");
    files.key("Delete");
    auto s = sheet(files);
    ASSERT_TRUE(s.is_object()) << files.a11y().dump();
    EXPECT_EQ(s.value("label", ""), "Delete permanently?");
    EXPECT_EQ(sheet_texts(s), (Labels { "Delete permanently?", "1 item will be deleted permanently.",
                                  "This cannot be undone.", "Delete Permanently" }));
    // Dismissing with Escape must delete nothing: b.txt is still among the trashed files.
    files.key("Escape");
    EXPECT_TRUE(sheet(files).is_null());
    EXPECT_EQ(names_in(trash_files()), (Labels { "b.txt", "c.txt" }));

    // This Delete still acts on b.txt. The Escape that closed the sheet kept the selection, as the
    // c.txt-only result below shows.
    files.key("Delete");
    s = sheet(files);
    ASSERT_TRUE(s.is_object()) << files.a11y().dump().substr(0, 600);
    auto const* confirm = find_node(s, "files.sheet.confirm");
    ASSERT_NE(confirm, nullptr) << s.dump();
    auto [x, y] = centre(*confirm);
    // Confirming removes b.txt and its .trashinfo for good. The earlier restore of a.txt into work
    // is untouched.
    press(files, x, y);
    EXPECT_TRUE(sheet(files).is_null());
    EXPECT_EQ(names_in(trash_files()), Labels { "c.txt" });
    EXPECT_EQ(names_in(trash_info()), Labels { "c.txt.trashinfo" });
    EXPECT_EQ(names_in(work), Labels { "a.txt" });
    EXPECT_EQ(status_text(files), "Deleted 1 item permanently");
    EXPECT_EQ(files.wait_ready()["entry_count"], 1);
}

TEST_F(TrashFavourites, EmptyTrashFromTheViewMenu)
{
    auto work = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/b.txt", "b");
    auto& files = start_ready({ work.string() });
    files.key("a", { "ctrl" });
    files.key("Delete");
    ASSERT_EQ(names_in(trash_files()), (Labels { "a.txt", "b.txt" }));
    open_trash(files);

    // The view-options menu holds Empty Trash only here.
    open_view_menu(files);
    // "Undo Move to Trash" is listed because the move to Trash just happened. "Empty Trash"
    // appears here because this is the Trash view.
    EXPECT_EQ(entries(files), (Labels { "New Folder", "Undo Move to Trash", "Show Hidden Files", "Empty Trash",
                                  "Open in Terminal", "Keyboard shortcuts" }));
    choose(files, "Empty Trash");
    // The release of the click that chose the entry must not dismiss the sheet it opened.
    auto s = sheet(files);
    EXPECT_TRUE(s.is_object()) << "the sheet closed at the release that chose Empty Trash";
    // The failure is already recorded by the EXPECT above. Reopening the menu and choosing by keys
    // lets the rest of the emptying checks still run.
    if (!s.is_object()) {
        open_view_menu(files);
        choose_by_keys(files, "Empty Trash");
        s = sheet(files);
    }
    ASSERT_TRUE(s.is_object());
    // The sheet only asks; nothing is removed until the confirm button is pressed.
    EXPECT_EQ(names_in(trash_files()), (Labels { "a.txt", "b.txt" }));
    EXPECT_EQ(sheet_texts(s), (Labels { "Empty the Trash?", "All 2 items will be removed from Trash.",
                                  "This cannot be undone.", "Empty Trash" }));
    auto const* confirm = find_node(s, "files.sheet.confirm");
    ASSERT_NE(confirm, nullptr);
    auto [x, y] = centre(*confirm);
    press(files, x, y);
    EXPECT_EQ(names_in(trash_files()), Labels {});
    EXPECT_EQ(names_in(trash_info()), Labels {});
    EXPECT_EQ(status_text(files), "Removed 2 items from Trash");
    EXPECT_EQ(files.wait_ready()["entry_count"], 0);
    auto tree = files.a11y();
    auto const* empty = find_node(tree, "files.empty_folder");
    ASSERT_NE(empty, nullptr) << tree.dump();
    EXPECT_EQ(empty->value("label", ""), "Trash is empty");

    // Emptying an empty Trash asks nothing.
    open_view_menu(files);
    // After emptying, the undo entry is gone, while "Empty Trash" is still offered in the Trash
    // view.
    EXPECT_EQ(entries(files), (Labels { "New Folder", "Show Hidden Files", "Empty Trash", "Open in Terminal",
                                  "Keyboard shortcuts" }));
    // Chosen by keys, so no pointer release is involved. The check is only that an empty Trash
    // opens no sheet.
    choose_by_keys(files, "Empty Trash");
    EXPECT_TRUE(sheet(files).is_null());
    EXPECT_EQ(status_text(files), "Trash is already empty");

    // Emptying took the trashed items for good: nothing is left to undo.
    files.key("z", { "ctrl" });
    EXPECT_EQ(status_text(files), "Undo is no longer available because Trash changed");
    // The two files stay gone from work, because emptying discarded what the undo would have
    // restored.
    EXPECT_EQ(names_in(work), Labels {});
}

// Only a click that both starts and ends on the confirm button confirms: a press elsewhere that
// is released over it deletes nothing.
TEST_F(TrashFavourites, ConfirmNeedsAPressThatStartedOnTheButton)
{
    auto work = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    auto& files = start_ready({ work.string() });
    click_row(files, "a.txt");
    files.key("Delete");
    open_trash(files);
    click_row(files, "a.txt");
    files.key("Delete");
    auto s = sheet(files);
    ASSERT_TRUE(s.is_object());
    auto const* confirm = find_node(s, "files.sheet.confirm");
    ASSERT_NE(confirm, nullptr);
    auto [x, y] = centre(*confirm);
    auto const& panel = s["bounds"];
    // The press starts at a point derived from the sheet's bounds rather than on the button. Only
    // the move and the release happen over the confirm button.
    double const inside_x = panel[0].get<double>() + 30, inside_y = panel[3].get<double>() - 10;
    pointer(files, "pointer_down", inside_x, inside_y);
    pointer(files, "pointer_move", x, y);
    pointer(files, "pointer_up", x, y);
    // a.txt stays in the Trash and the sheet stays open: neither the move nor the release over the
    // button counted as a confirmation.
    EXPECT_EQ(names_in(trash_files()), Labels { "a.txt" });
    EXPECT_TRUE(sheet(files).is_object());
}

TEST_F(TrashFavourites, NewFileFromATemplateStartsRenaming)
{
    auto work = sandbox.folder("work");
    auto templates = sandbox.root() / "tpl";
    fs::create_directories(templates);
    std::ofstream(templates / "Letter.odt") << "letter";
    // Besides Letter.odt, the folder holds a hidden file and a symlink. The submenu check below
    // expects only "New Letter", so neither of these is offered.
    std::ofstream(templates / ".hidden") << "h";
    fs::create_symlink(templates / "Letter.odt", templates / "link.odt");
    // The templates path is padded with spaces; the template still being found shows the value is
    // trimmed before use.
    auto& files = start({ .args = { work.string() }, .env = { { "XDG_TEMPLATES_DIR", "  " + templates.string() + " " } } });
    files.wait_ready();

    // The first pass creates Letter.odt. The second finds that name taken and creates "Letter
    // 2.odt" with the same content.
    for (auto expected : { "Letter.odt", "Letter 2.odt" }) {
        SCOPED_TRACE(expected);
        secondary_press(files, { 700, 500 });
        auto labels = entries(files);
        // The submenu's own chevron stands for the catalog's trailing "›".
        ASSERT_NE(std::find(labels.begin(), labels.end(), "New File"), labels.end()) << open_menu(files).dump();
        choose(files, "New File");
        auto menu = open_menu(files);
        auto const* sub = find_node(menu, [](json const& n) { return n.value("id", "") == "files.menu.sub1"; });
        ASSERT_NE(sub, nullptr) << menu.dump();
        EXPECT_EQ(menu_labels(*sub), Labels { "New Letter" });
        ASSERT_EQ(menu_labels(*sub).size(), 1u);
        auto [x, y] = centre((*sub)["children"][0]);
        pointer(files, "pointer_move", x, y);
        press(files, x, y);

        EXPECT_TRUE(fs::exists(work / expected));
        EXPECT_EQ(read(work / expected), "letter");
        EXPECT_EQ(files.snapshot()["selected_names"], json::array({ expected }));
        EXPECT_EQ(status_text(files), "File created");
        auto tree = files.a11y();
        auto const* rename = find_node(tree, "files.rename_input");
        ASSERT_NE(rename, nullptr) << tree.dump();
        EXPECT_EQ(rename->value("value", ""), expected);
        files.key("Escape");
        // Escape ends the rename but keeps the new file, so work holds 1 file after the first pass
        // and 2 after the second.
        EXPECT_EQ(names_in(work).size(), std::string(expected) == "Letter.odt" ? 1u : 2u);
    }

    // The automation form: a template id that no longer names a template is refused.
    auto folder = folder_resource(files);
    // Takes the id of the folder resource's template child. Only Letter.odt is expected, so the
    // loop ends with that one id.
    std::string id;
    for (auto const& child : folder["children"])
        if (child.value("kind", "") == "files.template")
            id = child.value("id", "");
    ASSERT_FALSE(id.empty()) << folder.dump();
    // A valid id creates the next free name, "Letter 3.odt", without opening any menu.
    auto answer = files.invoke("files.new-from-template", 1, id);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_TRUE(fs::exists(work / "Letter 3.odt"));

    fs::remove(templates / "Letter.odt");
    answer = files.invoke("files.new-from-template", 1, id);
    EXPECT_EQ(answer.value("error", ""), "the template is no longer available") << answer.dump();
    // A well-formed id that never named a template gets the same refusal as a template that was
    // removed.
    answer = files.invoke("files.new-from-template", 1, "files.template:0123456789abcdef0123456789abcdef");
    EXPECT_EQ(answer.value("error", ""), "the template is no longer available") << answer.dump();
    EXPECT_EQ(names_in(work), (Labels { "Letter 2.odt", "Letter 3.odt", "Letter.odt" }));
}

TEST_F(TrashFavourites, AddAndRemoveTheCurrentFolderAsAFavourite)
{
    auto proj = sandbox.folder("proj");
    auto& files = start_ready({ proj.string() });
    // The favourites file does not exist until the first change. After adding it holds the home
    // folder, then proj, one per line.
    auto file = sandbox.config() / "zarn-files" / "favorites";
    EXPECT_FALSE(fs::exists(file));
    // The folder resource offers exactly one of the two actions, depending on whether the folder
    // is already a favourite.
    ASSERT_NE(action(folder_resource(files), "add-favorite"), nullptr);
    EXPECT_EQ(action(folder_resource(files), "remove-favorite"), nullptr);

    auto answer = folder_command(files, "add-favorite", 1);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(status_text(files), "Added to Favourites");
    EXPECT_EQ(read(file), home() + "\n" + proj.string());
    auto folder = folder_resource(files);
    EXPECT_EQ(action(folder, "add-favorite"), nullptr);
    auto const* remove = action(folder, "remove-favorite");
    ASSERT_NE(remove, nullptr) << folder.dump();
    EXPECT_EQ(remove->value("label", ""), "Remove from Favourites");
    auto tree = files.a11y();
    auto const* places = find_node(tree, "files.places");
    ASSERT_NE(places, nullptr);
    EXPECT_NE(find_node(*places, [](json const& n) { return n.value("label", "") == "proj"; }), nullptr);

    // Adding again changes nothing.
    folder_command(files, "add-favorite", 1);
    EXPECT_EQ(read(file), home() + "\n" + proj.string());

    answer = folder_command(files, "remove-favorite", 1);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(status_text(files), "Removed from Favourites");
    // Removing proj leaves only the home line, with no trailing newline.
    EXPECT_EQ(read(file), home());
    EXPECT_NE(action(folder_resource(files), "add-favorite"), nullptr);

    // Home is fixed: it offers removal, which changes nothing.
    folder_command(files, "up");
    files.wait_ready();
    EXPECT_NE(action(folder_resource(files), "remove-favorite"), nullptr);
    folder_command(files, "remove-favorite", 1);
    EXPECT_EQ(read(file), home());
}

}
}
