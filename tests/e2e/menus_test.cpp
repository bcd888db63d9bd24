// Context menus: which entries each menu holds, choosing by pointer and by keys, closing, and
// that every menu lies inside the window. Set FILES_E2E_SHOTS to a folder to keep a picture of
// each menu there.
#include "e2e/input_fixture.hpp"

namespace files_e2e {
namespace {

// Adds a check that a menu fits the window, plus a secondary press that moves the pointer first.
class Menus : public InputE2E {
protected:
    // Checks that the open menu lies inside the window, and keeps a picture when asked to.
    static void check_drawn(FilesProcess& files, std::string const& name)
    {
        // open_menu gives a JSON object while a menu is open and null otherwise, as the tests
        // below check.
        auto menu = open_menu(files);
        ASSERT_TRUE(menu.is_object()) << "no menu open for " << name;
        auto root = files.snapshot()["root_rect"];
        auto const& b = menu["bounds"];
        // Bounds are left, top, right, bottom. The menu must lie within root_rect, and each item
        // within the menu.
        EXPECT_GE(b[0].get<double>(), root[0].get<double>()) << name;
        EXPECT_GE(b[1].get<double>(), root[1].get<double>()) << name;
        EXPECT_LE(b[2].get<double>(), root[2].get<double>()) << name;
        EXPECT_LE(b[3].get<double>(), root[3].get<double>()) << name;
        for (auto const& item : menu["children"]) {
            auto const& r = item["bounds"];
            EXPECT_TRUE(r[0] >= b[0] && r[1] >= b[1] && r[2] <= b[2] && r[3] <= b[3]) << name << ": " << item.dump();
        }
        // When FILES_E2E_SHOTS is set, a render op writes the picture as <name>.png into that
        // folder, creating it if needed.
        if (char const* folder = std::getenv("FILES_E2E_SHOTS")) {
            fs::create_directories(folder);
            files.result({ { "op", "render" }, { "path", (fs::path(folder) / (name + ".png")).string() } });
        }
    }
    static void secondary_press(FilesProcess& files, std::pair<double, double> at)
    {
        // The pointer is moved to the spot before the secondary press.
        pointer(files, "pointer_move", at.first, at.second);
        press(files, at.first, at.second, "secondary");
    }
};

using Labels = std::vector<std::string>;

TEST_F(Menus, EmptySpaceMenuChosenByPointerAndByKeys)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt");
    sandbox.file("work/.hidden");
    auto& files = start_ready({ folder.string() });
    // The point (700, 500) is below the single row, on empty space in the list.
    std::pair<double, double> const empty { 700, 500 };

    secondary_press(files, empty);
    Labels const expected { "New Folder", "Show Hidden Files", "Sort by Name", "Sort by Size", "Sort by Type",
        "Sort by Date Modified", "Open in Terminal" };
    EXPECT_EQ(menu_labels(files), expected);
    check_drawn(files, "empty-space");

    // Choosing an item closes the menu and applies it: the listing is now sorted by size.
    choose(files, "Sort by Size");
    EXPECT_TRUE(open_menu(files).is_null());
    EXPECT_EQ(files.snapshot()["sort_by"], "Size");

    // The second item by keys: Show Hidden Files.
    secondary_press(files, empty);
    // Two ArrowDowns choose the second item, so the first ArrowDown lands on the first item.
    files.key("ArrowDown");
    files.key("ArrowDown");
    files.key("Enter");
    EXPECT_TRUE(open_menu(files).is_null());
    // Once hidden files are shown, .hidden is listed too, giving two entries, and the item's label
    // flips to Hide Hidden Files.
    EXPECT_EQ(files.wait_ready()["entry_count"], 2);
    secondary_press(files, empty);
    EXPECT_EQ(menu_labels(files)[1], "Hide Hidden Files");

    files.key("Escape");
    EXPECT_TRUE(open_menu(files).is_null());
    EXPECT_EQ(files.snapshot()["entry_count"], 2);

    // A press outside the menu only closes it: the row under it is not selected.
    secondary_press(files, empty);
    // The click on a.txt only closes the menu, so the selection stays empty.
    click_row(files, "a.txt");
    EXPECT_TRUE(open_menu(files).is_null());
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array());
}

TEST_F(Menus, EntryMenuOnAFileCopiesAndPastes)
{
    auto folder = sandbox.folder("work");
    sandbox.folder("work/docs");
    sandbox.file("work/a.txt", "a");
    auto& files = start_ready({ folder.string() });

    // A secondary press on a row selects that row before the menu opens.
    secondary_press(files, row_centre(files, "a.txt"));
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "a.txt" }));
    auto labels = menu_labels(files);
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(Labels(labels.begin(), labels.begin() + 4), (Labels { "Open", "Rename", "Cut", "Copy" }));
    for (char const* present : { "Move to Trash", "New Folder", "Properties…", "Open in Terminal" })
        EXPECT_NE(std::find(labels.begin(), labels.end(), present), labels.end()) << present;
    // Paste is absent with an empty clipboard, Add to Favourites is absent for a file, and Empty
    // Trash is absent outside the Trash.
    for (char const* absent : { "Paste", "Add to Favourites", "Empty Trash" })
        EXPECT_EQ(std::find(labels.begin(), labels.end(), absent), labels.end()) << absent;
    check_drawn(files, "entry-file");

    choose(files, "Copy");
    EXPECT_EQ(status_text(files), "Copied 1 item");

    // With something to paste, the empty-space menu offers it, and clears the selection.
    secondary_press(files, { 700, 500 });
    EXPECT_EQ(files.snapshot()["selected_indices"], json::array());
    labels = menu_labels(files);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Paste"), labels.end());
    choose(files, "Paste");
    EXPECT_EQ(names_in(folder), (Labels { "a 2.txt", "a.txt", "docs" }));

    // One folder selected: it can become a favourite.
    secondary_press(files, row_centre(files, "docs"));
    labels = menu_labels(files);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Add to Favourites"), labels.end());
    files.key("Escape");

    // The ContextMenu key opens the entry menu 24 pixels into the primary row.
    auto row = row_bounds(files, "docs");
    files.key("ContextMenu");
    auto menu = open_menu(files);
    ASSERT_TRUE(menu.is_object());
    EXPECT_EQ(menu["bounds"][0], row[0].get<double>() + 24);
    EXPECT_EQ(menu["bounds"][1], row[1].get<double>() + 24);
}

TEST_F(Menus, TrashMenus)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    auto& files = start_ready({ folder.string() });
    click_row(files, "a.txt");
    files.key("Delete");
    ASSERT_EQ(names_in(trash_files()), Labels { "a.txt" });
    // The Trash files folder is opened through the files.open command with a place locator built
    // from its path.
    files.invoke("files.open", 2, "files.place:" + locator(trash_files().native()));
    ASSERT_EQ(files.wait_ready()["directory"], trash_files().string());

    secondary_press(files, { 700, 500 });
    // In the Trash, the empty-space menu holds only Empty Trash.
    EXPECT_EQ(menu_labels(files), Labels { "Empty Trash" });
    check_drawn(files, "trash-empty-space");
    choose(files, "Empty Trash");
    // Emptying asks first.
    EXPECT_EQ(files.a11y().value("id", ""), "files.sheet");
    files.key("Escape");
    EXPECT_EQ(names_in(trash_files()), Labels { "a.txt" });

    secondary_press(files, row_centre(files, "a.txt"));
    // An entry in the Trash gets Open, Restore, Delete Permanently and Empty Trash. Restore sends
    // a.txt back to work.
    EXPECT_EQ(menu_labels(files), (Labels { "Open", "Restore", "Delete Permanently", "Empty Trash" }));
    check_drawn(files, "trash-entry");
    choose(files, "Restore");
    EXPECT_EQ(names_in(folder), Labels { "a.txt" });
    EXPECT_EQ(names_in(trash_files()), Labels {});
}

TEST_F(Menus, FavouriteMenuOpensAndRemoves)
{
    auto docs = sandbox.folder("docs");
    auto& files = start_ready({ docs.string() });
    // docs is added as a favourite, then the test goes up to home so docs shows among the places.
    ASSERT_FALSE(folder_command(files, "add-favorite", 1).contains("error"));
    folder_command(files, "up");
    ASSERT_EQ(files.wait_ready()["directory"], home());

    // Finds the place labelled with the given text under files.places and returns its centre. It
    // throws when there is none, which lets the removal be checked with EXPECT_THROW.
    auto place = [&](std::string const& label) {
        auto tree = files.a11y();
        auto const* places = find_node(tree, "files.places");
        auto const* node = places ? find_node(*places, [&](json const& n) { return n.value("label", "") == label; }) : nullptr;
        if (!node)
            throw std::runtime_error("no place " + label);
        return centre(*node);
    };

    secondary_press(files, place("Home"));
    // The Home place offers only Open, while the docs favourite also offers Remove from
    // Favourites.
    EXPECT_EQ(menu_labels(files), Labels { "Open" });
    files.key("Escape");

    secondary_press(files, place("docs"));
    EXPECT_EQ(menu_labels(files), (Labels { "Open", "Remove from Favourites" }));
    check_drawn(files, "favourite");
    choose(files, "Open");
    EXPECT_EQ(files.wait_ready()["directory"], docs.string());

    secondary_press(files, place("docs"));
    choose(files, "Remove from Favourites");
    EXPECT_THROW(place("docs"), std::runtime_error);
    // Removing the favourite leaves the open folder as it was.
    EXPECT_EQ(directory(files), docs.string());
}

}
}
