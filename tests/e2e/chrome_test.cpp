// The chrome around the file view driven as a user drives it: the path bar (typed locations,
// completion, crumbs), the places sidebar (opening, reordering, dropping folders), the toolbar at
// both sides of its compact width, the properties sheet, and pictures of the whole window. Set
// FILES_E2E_SHOTS to a folder to keep the pictures there.
#include "e2e/input_fixture.hpp"

#include <fstream>
#include <sstream>

namespace files_e2e {
namespace {

using Labels = std::vector<std::string>;

// Most helpers read a fresh accessibility tree through files.a11y() on every call, so what they
// return reflects the window after the last key or pointer event, and a node found in one tree
// must not be trusted after further input.
class Chrome : public InputE2E {
protected:
    // Sends a bare pointer move; tests move before pressing so the press lands where the pointer
    // already rests, as a real user's would.
    static void move_to(FilesProcess& files, std::pair<double, double> at) { pointer(files, "pointer_move", at.first, at.second); }

    // Primary press at `from`, moves through `via`, release at the last point of `via`.
    static void drag(FilesProcess& files, std::pair<double, double> from, std::vector<std::pair<double, double>> const& via)
    {
        // The pointer is moved to `from` before the press so the press starts on the item being
        // dragged; `via` must hold at least one point, since the release uses its last one.
        move_to(files, from);
        pointer(files, "pointer_down", from.first, from.second);
        for (auto const& p : via)
            move_to(files, p);
        pointer(files, "pointer_up", via.back().first, via.back().second);
    }

    // Resizes the whole window, not the toolbar; tests derive toolbar widths from this by
    // subtracting what sits beside it.
    static void resize(FilesProcess& files, double width, double height)
    {
        files.result({ { "op", "resize" }, { "width", width }, { "height", height } });
    }

    // The text field of the path bar, or null when the crumbs show.
    static json path_input(FilesProcess& files)
    {
        // The id files.path_input is also carried by a node of role "group" while the crumbs show,
        // so the role check decides whether the editable field is really open; otherwise a null
        // json is returned, which tests check with is_null().
        auto tree = files.a11y();
        auto const* node = find_node(tree, "files.path_input");
        return node && node->value("role", "") != "group" ? *node : json();
    }
    static json completions(FilesProcess& files)
    {
        auto tree = files.a11y();
        // The completion list hangs under the path field's id; a null json means no list is shown.
        auto const* node = find_node(tree, "files.path_input.completions");
        return node ? *node : json();
    }
    static Labels completion_values(FilesProcess& files)
    {
        // Empty when no list is shown, so a comparison against expected values fails with a
        // readable diff instead of throwing; values keep the order the list shows them in.
        Labels out;
        auto list = completions(files);
        if (list.is_object())
            for (auto const& item : list["children"])
                out.push_back(item.value("value", ""));
        return out;
    }

    // Labels of a node's children, in order: the crumbs of the path bar, the places of the sidebar.
    static Labels child_labels(FilesProcess& files, std::string const& node_id)
    {
        // A missing node yields an empty list rather than an error, for the same readable-diff
        // reason.
        auto tree = files.a11y();
        auto const* node = find_node(tree, node_id);
        Labels out;
        if (node)
            for (auto const& c : (*node)["children"])
                out.push_back(c.value("label", ""));
        return out;
    }
    static Labels crumbs(FilesProcess& files) { return child_labels(files, "files.path_bar"); }
    // Favourites first, then the system places.
    static Labels places(FilesProcess& files) { return child_labels(files, "files.places"); }
    // The search is limited to the sidebar subtree and to list_item nodes, so a file row with the
    // same label, such as the folder docs, is never picked instead of the place. Throws with the
    // whole tree dumped so the failure shows which places were there.
    static std::pair<double, double> place_centre(FilesProcess& files, std::string const& label)
    {
        auto tree = files.a11y();
        auto const* sidebar = find_node(tree, "files.places");
        auto const* node = sidebar ? find_node(*sidebar, [&](json const& n) {
            return n.value("role", "") == "list_item" && n.value("label", "") == label;
        })
                                   : nullptr;
        if (!node)
            throw std::runtime_error("no place " + label + " in " + tree.dump());
        return centre(*node);
    }

    // One favourite path per line, separated by "\n" with no trailing newline; tests compare the
    // whole text against exactly that form.
    fs::path favourites_file() const { return sandbox.config() / "zarn-files" / "favorites"; }
    std::string favourites_text() const
    {
        std::ifstream in(favourites_file());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_favourites(std::vector<fs::path> const& paths) const
    {
        // The config folder may not exist yet when a test seeds favourites before the program
        // starts.
        fs::create_directories(favourites_file().parent_path());
        std::ofstream out(favourites_file());
        // The separator goes before every path but the first: {home, A} writes "home\nA".
        for (std::size_t i = 0; i < paths.size(); ++i)
            out << (i ? "\n" : "") << paths[i].string();
    }

    // Menu labels without the separators.
    static Labels entries(FilesProcess& files)
    {
        // Order is kept, so tests can compare whole menus, separators aside.
        Labels out;
        for (auto& l : menu_labels(files))
            if (!l.empty())
                out.push_back(l);
        return out;
    }

    // Only presence in the tree is checked, not bounds or visibility.
    static bool shown(FilesProcess& files, std::string const& id)
    {
        auto tree = files.a11y();
        return find_node(tree, id) != nullptr;
    }

    static std::string shots_folder(Sandbox const& box)
    {
        char const* folder = std::getenv("FILES_E2E_SHOTS");
        // Without FILES_E2E_SHOTS the pictures go to a "shots" folder inside the sandbox root; the
        // folder is created on every call, which is harmless when it already exists.
        auto out = folder ? fs::path(folder) : box.root() / "shots";
        fs::create_directories(out);
        return out.string();
    }
    // The size check proves only that a non-empty file was written, not what it shows;
    // fs::file_size throws when no file exists, which also fails the test.
    void shot(FilesProcess& files, std::string const& name)
    {
        auto path = shots_folder(sandbox) + "/" + name + ".png";
        files.result({ { "op", "render" }, { "path", path } });
        EXPECT_TRUE(fs::file_size(path) > 0) << path;
    }
};

// ---- Path bar ---------------------------------------------------------------------------------

TEST_F(Chrome, TypedLocationsResolveAgainstTheFolderWhereEditingStarted)
{
    // docs/~other holds a literal tilde in its name, so "~other" typed from docs must resolve to
    // that folder, not expand like "~".
    sandbox.folder("docs/inner");
    sandbox.folder("pics");
    sandbox.folder("docs/~other");
    // An absolute path elsewhere in the sandbox checks that absolute input ignores the folder
    // where editing started.
    auto outside = sandbox.root() / "outside";
    fs::create_directories(outside);

    struct Case {
        std::string typed;
        std::string expected;
    };
    // Each typed text and the folder Enter must open; "inner" shows relative input resolving
    // against docs, giving docs/inner.
    Case const cases[] = {
        { "~/pics", home("pics") },
        { "~", home() },
        { "inner", home("docs/inner") },
        { "~other", home("docs/~other") }, // a tilde before a name is no home folder
        { outside.string(), outside.string() },
    };
    auto& files = start_ready({ home("docs") });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case must start in docs; the back at the end of the loop restores it, and if it
        // did not, later relative cases would resolve elsewhere.
        ASSERT_EQ(directory(files), home("docs"));

        files.key("l", { "ctrl" });
        auto field = path_input(files);
        ASSERT_TRUE(field.is_object()) << files.a11y().dump();
        // The field opens holding the current folder with home written as "~".
        EXPECT_EQ(field.value("value", ""), "~/docs");
        type_text(files, c.typed);
        EXPECT_EQ(path_input(files).value("value", ""), c.typed);
        files.key("Enter");
        EXPECT_EQ(files.wait_ready()["directory"], c.expected);
        // After Enter the field closes and the crumbs return.
        EXPECT_TRUE(path_input(files).is_null());
        // A typed location goes into the history like any other.
        folder_command(files, "back");
        files.wait_ready();
    }
}

// "docs/../pics" is the folder pics: the trail must not show a docs crumb that the path
// only passes through.
TEST_F(Chrome, DotDotInATypedLocationLeavesNoStaleCrumb)
{
    sandbox.folder("docs");
    sandbox.folder("pics");
    auto& files = start_ready({ home("docs") });
    files.key("l", { "ctrl" });
    type_text(files, "../pics");
    files.key("Enter");
    EXPECT_EQ(files.wait_ready()["directory"], home("pics"));
    // Two crumbs only: resolving ".." from docs must leave no crumb for docs.
    EXPECT_EQ(crumbs(files), (Labels { "Home", "pics" }));
}

TEST_F(Chrome, EscapeLeavesTheLocationAndTheCrumbsOpenFolders)
{
    sandbox.folder("a/b/c");
    auto& files = start_ready({ home("a/b/c") });
    EXPECT_EQ(crumbs(files), (Labels { "Home", "a", "b", "c" }));

    files.key("l", { "ctrl" });
    type_text(files, "/nowhere");
    // Escape discards "/nowhere" without navigating; the crumbs and folder below must be
    // unchanged.
    files.key("Escape");
    EXPECT_TRUE(path_input(files).is_null());
    EXPECT_EQ(crumbs(files), (Labels { "Home", "a", "b", "c" }));
    EXPECT_EQ(directory(files), home("a/b/c"));

    // A click on a crumb opens its folder; the current crumb opens nothing.
    auto [x, y] = node_centre(files, "files.crumb:3");
    press(files, x, y);
    EXPECT_TRUE(path_input(files).is_null());
    // The history holds only the start folder before this one.
    folder_command(files, "back");
    EXPECT_EQ(files.wait_ready()["directory"], home());
    folder_command(files, "forward");
    EXPECT_EQ(files.wait_ready()["directory"], home("a/b/c"));
    // Clicking crumb:1 opens a, and the trail is cut back to end there.
    std::tie(x, y) = node_centre(files, "files.crumb:1");
    press(files, x, y);
    EXPECT_EQ(files.wait_ready()["directory"], home("a"));
    EXPECT_EQ(crumbs(files), (Labels { "Home", "a" }));
    std::tie(x, y) = node_centre(files, "files.crumb:0");
    press(files, x, y);
    EXPECT_EQ(files.wait_ready()["directory"], home());
    // Back is enabled because the clicks above added history.
    EXPECT_TRUE(toolbar_enabled(files, "back"));

    // A click on the empty part of the bar starts editing.
    auto tree = files.a11y();
    auto const* bar = find_node(tree, "files.path_bar");
    ASSERT_NE(bar, nullptr);
    // Bounds are [left, top, right, bottom]; 20 px left of the bar's right edge lies past the
    // single Home crumb, on the empty part of the bar.
    press(files, (*bar)["bounds"][2].get<double>() - 20, centre(*bar).second);
    // At home the field starts as just "~".
    EXPECT_EQ(path_input(files).value("value", ""), "~");
    files.key("Escape");
}

TEST_F(Chrome, CompletionOffersFoldersFirstAndHiddenOnlyOnRequest)
{
    // Of the names starting with c or C, two are folders, one is a file and two are hidden; the
    // prefix "c" must leave out the hidden ones.
    sandbox.folder("Code");
    sandbox.folder("cache-not");
    sandbox.file("copy.txt");
    sandbox.folder(".config");
    sandbox.file(".cshrc");
    sandbox.folder("docs");
    auto& files = start_ready({ home("docs") });

    files.key("l", { "ctrl" });
    type_text(files, "~/c");
    // Folders come first, each ending in "/", then files. cache-not sorts before Code, so letter
    // case does not decide the order.
    EXPECT_EQ(completion_values(files), (Labels { "~/cache-not/", "~/Code/", "~/copy.txt" }));

    // By keys: the second one, then Enter takes it into the field and a second Enter opens it.
    files.key("ArrowDown");
    files.key("ArrowDown");
    // Enter on a chosen completion only fills the field; the folder stays docs until a second
    // Enter.
    files.key("Enter");
    EXPECT_EQ(path_input(files).value("value", ""), "~/Code/");
    EXPECT_EQ(directory(files), home("docs"));
    files.key("Enter");
    EXPECT_EQ(files.wait_ready()["directory"], home("Code"));
}

TEST_F(Chrome, CompletionChosenByPointer)
{
    sandbox.folder(".config");
    sandbox.file(".cshrc");
    sandbox.folder("docs");
    auto& files = start_ready({ home("docs") });

    // Hidden entries only when the prefix starts with a dot.
    files.key("l", { "ctrl" });
    // A prefix starting with a dot is what makes hidden entries appear.
    type_text(files, "~/.c");
    EXPECT_EQ(completion_values(files), (Labels { "~/.config/", "~/.cshrc" }));
    auto list = completions(files);
    ASSERT_TRUE(list.is_object());
    auto at = centre(list["children"][0]);
    // Hover first so the press hits the list item already under the pointer.
    move_to(files, at);
    press(files, at.first, at.second);
    EXPECT_EQ(path_input(files).value("value", ""), "~/.config/");
    files.key("Enter");
    EXPECT_EQ(files.wait_ready()["directory"], home(".config"));
}

// ---- Sidebar ----------------------------------------------------------------------------------

TEST_F(Chrome, PlacesOpenOnClick)
{
    auto docs = sandbox.folder("docs");
    // Favourites are written before start so the sidebar reads them at startup; system places
    // follow them.
    write_favourites({ sandbox.home(), docs });
    auto& files = start_ready({ docs.string() });
    EXPECT_EQ(places(files), (Labels { "Home", "docs", "File System", "Trash" }));

    auto at = place_centre(files, "Home");
    press(files, at.first, at.second);
    EXPECT_EQ(files.wait_ready()["directory"], home());
    at = place_centre(files, "Trash");
    press(files, at.first, at.second);
    // Trash opens the "files" folder of the Trash under the sandbox's data folder, the layout of
    // the freedesktop Trash.
    EXPECT_EQ(files.wait_ready()["directory"], (sandbox.data() / "Trash" / "files").string());
    // The empty-folder message must be laid out with a positive x centre, not only present in the
    // tree.
    EXPECT_EQ(node_centre(files, "files.empty_folder").first > 0, true);
    auto tree = files.a11y();
    EXPECT_EQ(find_node(tree, "files.empty_folder")->value("label", ""), "Trash is empty");
    shot(files, "trash-empty");
    at = place_centre(files, "docs");
    press(files, at.first, at.second);
    EXPECT_EQ(files.wait_ready()["directory"], docs.string());
}

TEST_F(Chrome, FavouritesReorderByDraggingAndTheFileFollows)
{
    auto a = sandbox.folder("A");
    auto b = sandbox.folder("B");
    auto c = sandbox.folder("C");
    // Home is written as the first favourite, ahead of A, B and C.
    write_favourites({ sandbox.home(), a, b, c });
    auto& files = start_ready();
    ASSERT_EQ(places(files), (Labels { "Home", "A", "B", "C", "File System", "Trash" }));

    // A onto C's slot: A ends last of the favourites; nothing is opened by the drag.
    auto from = place_centre(files, "A");
    auto onto = place_centre(files, "C");
    // The 10 px step moves the pointer off the press point first; it then heads for a spot 5 px
    // above C's centre and releases on C itself.
    drag(files, from, { { from.first, from.second + 10 }, { onto.first, onto.second - 5 }, onto });
    EXPECT_EQ(places(files), (Labels { "Home", "B", "C", "A", "File System", "Trash" }));
    // The file is rewritten in the new order straight after the drop.
    EXPECT_EQ(favourites_text(), home() + "\n" + b.string() + "\n" + c.string() + "\n" + a.string());
    // Still at home: the press and release of a drag must not count as a click that opens A.
    EXPECT_EQ(directory(files), home());

    // Dropped back on its own slot: no change.
    from = place_centre(files, "B");
    // A drag that leaves B and returns to it must leave the order as it was.
    drag(files, from, { { from.first, from.second + 12 }, from });
    EXPECT_EQ(places(files), (Labels { "Home", "B", "C", "A", "File System", "Trash" }));

    // The secondary button opens the favourite's menu.
    move_to(files, place_centre(files, "C"));
    // place_centre is called again for every coordinate, each time on a fresh tree.
    press(files, place_centre(files, "C").first, place_centre(files, "C").second, "secondary");
    EXPECT_EQ(entries(files), (Labels { "Open", "Remove from Favourites" }));
    choose(files, "Remove from Favourites");
    EXPECT_EQ(places(files), (Labels { "Home", "B", "A", "File System", "Trash" }));
    // Removing C rewrites the file without its line and keeps the others in order.
    EXPECT_EQ(favourites_text(), home() + "\n" + b.string() + "\n" + a.string());
    EXPECT_EQ(status_text(files), "Removed from Favourites");
}

TEST_F(Chrome, FolderDroppedOnTheSidebarBecomesAFavourite)
{
    auto work = sandbox.folder("work");
    sandbox.folder("work/proj");
    sandbox.file("work/notes.txt");
    auto& files = start_ready({ work.string() });
    ASSERT_EQ(places(files), (Labels { "Home", "File System", "Trash" }));

    // A file dropped there adds nothing.
    auto sidebar_spot = place_centre(files, "Trash");
    sidebar_spot.second += 120;
    auto from = row_centre(files, "notes.txt");
    drag(files, from, { { from.first - 30, from.second }, sidebar_spot });
    EXPECT_EQ(places(files), (Labels { "Home", "File System", "Trash" }));
    // A file dropped on the sidebar is neither added nor moved out of work.
    EXPECT_EQ(names_in(work), (Labels { "notes.txt", "proj" }));

    from = row_centre(files, "proj");
    drag(files, from, { { from.first - 30, from.second }, sidebar_spot });
    // The new favourite goes after the existing favourites and before the system places.
    EXPECT_EQ(places(files), (Labels { "Home", "proj", "File System", "Trash" }));
    EXPECT_EQ(status_text(files), "Added to Favourites");
    // With no favourites file at start, the first write still puts home first, followed by proj.
    EXPECT_EQ(favourites_text(), home() + "\n" + (work / "proj").string());
    // Dropping a folder on the sidebar links it; proj stays in work.
    EXPECT_EQ(names_in(work), (Labels { "notes.txt", "proj" }));
}

// ---- Toolbar ----------------------------------------------------------------------------------

TEST_F(Chrome, ToolbarDropsForwardViewToggleAndSortBelow760)
{
    sandbox.folder("docs");
    // A hidden file in docs makes entry_count go from 0 to 1 once hidden files are shown later in
    // the test.
    sandbox.file("docs/.hidden");
    auto& files = start_ready();
    // Forward history, so that Forward is offered in the compact menu.
    double_click_row(files, "docs");
    files.wait_ready();
    folder_command(files, "back");
    files.wait_ready();
    // Grid mode, because in list mode the Sort button is not shown.
    folder_command(files, "grid");

    resize(files, 1000, 700);
    auto tree = files.a11y();
    auto const* toolbar = find_node(tree, "files.toolbar");
    ASSERT_NE(toolbar, nullptr);
    // What sits beside the toolbar, at window width 1000: a toolbar 800 wide gives 200, and a
    // window 760 + 200 wide then gives a toolbar exactly 760 wide, which is checked below.
    double const beside = 1000 - ((*toolbar)["bounds"][2].get<double>() - (*toolbar)["bounds"][0].get<double>());

    struct Case {
        double width;
        bool compact;
    };
    // 760 is the last wide width and 759 the first compact one; returning to 760 checks that the
    // change reverses.
    for (auto c : { Case { 760, false }, Case { 759, true }, Case { 760, false } }) {
        SCOPED_TRACE(c.width);
        resize(files, c.width + beside, 700);
        tree = files.a11y();
        toolbar = find_node(tree, "files.toolbar");
        ASSERT_NE(toolbar, nullptr);
        EXPECT_EQ((*toolbar)["bounds"][2].get<double>() - (*toolbar)["bounds"][0].get<double>(), c.width);
        for (char const* always : { "files.back", "files.up", "files.view_menu", "files.path_bar" })
            EXPECT_NE(find_node(tree, always), nullptr) << always;
        // These buttons must be missing exactly when the toolbar is compact; the id
        // files.view-mode is spelt with a hyphen, unlike the others.
        for (char const* wide : { "files.forward", "files.view-mode", "files.sort_menu" })
            EXPECT_EQ(find_node(tree, wide) == nullptr, c.compact) << wide;
    }
    // In list mode the header sorts; the Sort button goes.
    folder_command(files, "list");
    EXPECT_FALSE(shown(files, "files.sort_menu"));
    EXPECT_TRUE(shown(files, "files.view-mode"));

    // The compact view-options menu carries what the toolbar dropped.
    resize(files, 759 + beside, 700);
    auto [x, y] = node_centre(files, "files.view_menu");
    press(files, x, y);
    // The dropped commands come first, followed by the entries the wide menu has too.
    EXPECT_EQ(entries(files), (Labels { "Forward", "List", "Grid", "Sort", "New Folder", "Show Hidden Files",
                                  "Open in Terminal", "Keyboard shortcuts" }));
    auto menu = open_menu(files);
    tree = files.a11y();
    auto const* button = find_node(tree, "files.view_menu");
    ASSERT_NE(button, nullptr);
    // The menu's top edge sits 2 px above the button's bottom edge.
    EXPECT_EQ(menu["bounds"][1].get<double>(), (*button)["bounds"][3].get<double>() - 2);
    shot(files, "toolbar-compact-menu");
    choose(files, "Grid");
    EXPECT_EQ(files.snapshot()["view_mode"], "Grid");

    press(files, x, y);
    // Sort opens a submenu in place, so entries now lists the sort options.
    choose(files, "Sort");
    EXPECT_EQ(entries(files), (Labels { "Name", "Size", "Type", "Date Modified", "Ascending", "Descending" }));
    choose(files, "Size");
    EXPECT_EQ(files.snapshot()["sort_by"], "Size");

    press(files, x, y);
    choose(files, "Forward");
    EXPECT_EQ(files.wait_ready()["directory"], home("docs"));

    // Wide: the menu starts with New Folder; its entries run their commands.
    resize(files, 760 + beside, 700);
    std::tie(x, y) = node_centre(files, "files.view_menu");
    press(files, x, y);
    EXPECT_EQ(entries(files), (Labels { "New Folder", "Show Hidden Files", "Open in Terminal", "Keyboard shortcuts" }));
    // The only file in docs is hidden, so nothing is listed yet.
    EXPECT_EQ(files.snapshot()["entry_count"], 0);
    choose(files, "Show Hidden Files");
    EXPECT_EQ(files.wait_ready()["entry_count"], 1);
    press(files, x, y);
    choose(files, "Keyboard shortcuts");
    // The shortcuts sheet becomes the root of the tree and carries the label.
    EXPECT_EQ(files.a11y().value("label", ""), "Keyboard shortcuts");
    files.key("Escape");

    // The grid's Sort button opens the sort menu by itself.
    std::tie(x, y) = node_centre(files, "files.sort_menu");
    press(files, x, y);
    choose(files, "Descending");
    EXPECT_EQ(files.snapshot()["sort_order"], "Descending");
}

// Inside an archive Extract stands where View options stood, glyph-only when compact, and
// extracts the browsed archive next to it.
TEST_F(Chrome, ExtractReplacesViewOptionsInsideAnArchive)
{
    auto work = sandbox.folder("work");
    make_zip(work / "pack.zip", { { "top.txt", "top" } });
    auto& files = start_ready({ work.string() });
    double_click_row(files, "pack.zip");
    // Double-clicking the zip opens it as a folder whose path is the archive file itself.
    ASSERT_EQ(files.wait_ready()["directory"], (work / "pack.zip").string());

    resize(files, 1000, 700);
    auto tree = files.a11y();
    auto const* toolbar = find_node(tree, "files.toolbar");
    ASSERT_NE(toolbar, nullptr);
    // Same subtraction as in the toolbar test, so each case sets the toolbar's own width.
    double const beside = 1000 - ((*toolbar)["bounds"][2].get<double>() - (*toolbar)["bounds"][0].get<double>());
    struct Case {
        double width;
        double button_width;
    };
    // At 760 the button shows its label and is 104 wide; at 759 it is glyph-only and 36 wide.
    for (auto c : { Case { 760, 104 }, Case { 759, 36 } }) {
        SCOPED_TRACE(c.width);
        resize(files, c.width + beside, 700);
        tree = files.a11y();
        // View options is absent at both widths, not just one.
        EXPECT_EQ(find_node(tree, "files.view_menu"), nullptr);
        auto const* extract = find_node(tree, "files.archive.extract");
        ASSERT_NE(extract, nullptr) << tree.dump();
        EXPECT_EQ(extract->value("label", ""), "Extract");
        EXPECT_EQ((*extract)["bounds"][2].get<double>() - (*extract)["bounds"][0].get<double>(), c.button_width);
    }
    shot(files, "archive-compact");
    auto [x, y] = node_centre(files, "files.archive.extract");
    press(files, x, y);
    // Extraction goes beside the archive into a folder named after it without ".zip"; the status
    // line is printed if the file is missing.
    EXPECT_TRUE(fs::exists(work / "pack" / "top.txt")) << status_text(files);
}

// ---- Properties -------------------------------------------------------------------------------

TEST_F(Chrome, PropertiesOfAFolderAndOfAFile)
{
    auto work = sandbox.folder("work");
    sandbox.folder("work/docs");
    // Five bytes, so the size line below reads 5 B.
    sandbox.file("work/notes.txt", "12345");
    auto& files = start_ready({ work.string() });

    // Asks for properties through the entry action with the folder's entry id; the answer must be
    // handled and without error.
    auto answer = files.invoke("files.entry-command", 2, json::array({ "properties", entry_id(work / "docs") }));
    EXPECT_EQ(answer["handled"], true);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // The open sheet is the root of the tree, so its id and label are read straight from it.
    auto sheet = files.a11y();
    ASSERT_EQ(sheet.value("id", ""), "files.sheet") << sheet.dump();
    EXPECT_EQ(sheet.value("label", ""), "Properties — docs");
    // Only children whose ids start with files.sheet. count as sheet lines; the first of them is
    // not checked.
    auto texts = [](json const& sheet) {
        Labels out;
        for (auto const& c : sheet["children"])
            if (c.value("id", "").starts_with("files.sheet."))
                out.push_back(c.value("label", ""));
        return out;
    };
    auto lines = texts(sheet);
    ASSERT_EQ(lines.size(), 6u) << sheet.dump();
    EXPECT_EQ(lines[1], "Filesystem metadata");
    EXPECT_EQ(lines[2], "Type: Folder");
    EXPECT_EQ(lines[3], "Location: " + work.string());
    // A folder shows no size, only the dash.
    EXPECT_EQ(lines[4], "Size: —");
    // The modified line must hold a time read from the folder, not the placeholder Unknown.
    EXPECT_TRUE(lines[5].starts_with("Modified: ") && lines[5] != "Modified: Unknown") << lines[5];
    // The properties sheet offers no confirm button.
    EXPECT_EQ(find_node(sheet, "files.sheet.confirm"), nullptr);
    files.key("Escape");
    EXPECT_NE(files.a11y().value("id", ""), "files.sheet");

    // Through the entry menu.
    auto row = row_centre(files, "notes.txt");
    move_to(files, row);
    press(files, row.first, row.second, "secondary");
    // The menu entry is spelt with an ellipsis character, not three dots.
    choose(files, "Properties…");
    sheet = files.a11y();
    ASSERT_EQ(sheet.value("id", ""), "files.sheet") << sheet.dump();
    EXPECT_EQ(sheet.value("label", ""), "Properties — notes.txt");
    lines = texts(sheet);
    ASSERT_EQ(lines.size(), 6u) << sheet.dump();
    EXPECT_EQ(lines[2], "Type: text/plain");
    EXPECT_EQ(lines[3], "Location: " + work.string());
    // A no-break space joins the number and its unit.
    EXPECT_EQ(lines[4], "Size: 5\u00a0B");
    // Every line lies inside the sheet's panel.
    auto const& panel = sheet["bounds"];
    for (auto const& c : sheet["children"]) {
        if (!c.value("id", "").starts_with("files.sheet."))
            continue;
        auto const& b = c["bounds"];
        // Bounds are [left, top, right, bottom], so each line must start at or after the panel's
        // left and top and end at or before its right and bottom.
        EXPECT_TRUE(b[0] >= panel[0] && b[1] >= panel[1] && b[2] <= panel[2] && b[3] <= panel[3]) << c.dump();
    }
    shot(files, "properties-sheet");
    files.key("Escape");
}

// ---- Pictures ---------------------------------------------------------------------------------

TEST_F(Chrome, WindowPictures)
{
    // Seven folders deep, which with Home makes eight crumbs at full width.
    std::string deep = "Projects/client-alpha/2026/reports/quarterly/drafts/final";
    sandbox.folder(deep);
    for (auto name : { "summary.pdf", "figures.png", "notes.md" })
        sandbox.file(deep + "/" + name, "x");
    sandbox.folder(deep + "/archive");
    sandbox.folder("Documents");
    sandbox.folder("Downloads");
    sandbox.folder("Music");
    sandbox.file("Documents.txt");
    auto& files = start_ready({ home(deep) });

    resize(files, 1280, 800);
    EXPECT_EQ(crumbs(files), (Labels { "Home", "Projects", "client-alpha", "2026", "reports", "quarterly", "drafts",
                                 "final" }));
    shot(files, "deep-1280x800");

    // Narrow: the middle crumbs give way to "…"; the first and the current folder stay inside the bar.
    resize(files, 700, 600);
    auto tree = files.a11y();
    auto const* bar = find_node(tree, "files.path_bar");
    ASSERT_NE(bar, nullptr);
    auto const& children = (*bar)["children"];
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(children.front().value("label", ""), "Home");
    EXPECT_EQ(children.back().value("label", ""), "final");
    EXPECT_LT(children.size(), 8u);
    for (auto const& c : children)
        EXPECT_LE(c["bounds"][2].get<double>(), (*bar)["bounds"][2].get<double>()) << c.dump();
    shot(files, "deep-700x600");

    resize(files, 1280, 800);
    files.key("l", { "ctrl" });
    type_text(files, "~/Do");
    // Folders first, then the file; Music is left out by the prefix.
    EXPECT_EQ(completion_values(files), (Labels { "~/Documents/", "~/Downloads/", "~/Documents.txt" }));
    shot(files, "path-bar-completions");
    files.key("Escape");

    // These appear after the program started, so they show only once home is listed again.
    sandbox.file("old-report.pdf", "x");
    sandbox.folder("old-folder");
    folder_command(files, "up");
    files.wait_ready();
    // Opening home as a place lists it afresh, picking up the two new entries.
    files.invoke("files.open", 2, "files.place:" + locator(home()));
    files.wait_ready();
    for (auto name : { "old-report.pdf", "old-folder" }) {
        click_row(files, name);
        // Delete sends each selected entry to the Trash, which then holds exactly these two.
        files.key("Delete");
    }
    auto at = place_centre(files, "Trash");
    press(files, at.first, at.second);
    EXPECT_EQ(files.wait_ready()["entry_count"], 2);
    shot(files, "trash-view");
}

}
}
