/*
 * Tests FileExplorerWidget over a temporary home: navigation history, load error pages and
 * recovery, periodic rescans whose interval grows with folder size, zoom clamping and persistence,
 * and dispatch of folder commands by operation kind. It also covers the shape of the automation
 * snapshot, the status line, the window title, the hidden-item count and where the status pill
 * sits. The Explorer fixture empties ZARN_WORKSPACE_ROOTS before building the widget and creates
 * folders a, b and c. Tests drive the widget through controller() or handle_event and read it back
 * through state(), automation_snapshot(), or the accessibility tree after an offscreen render.
 */
#include "files_app/file_explorer_widget.hpp"
#include "model/item_size_level.hpp"
#include "native_observer/automation_snapshot.hpp"
#include "platform/ui/automation/automation_ops.hpp"
#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/widgets/status_bubble.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

using namespace file_explorer;
using files_app::FileExplorerWidget;
using std::filesystem::path;

namespace {

// An explorer over a temporary home with folders a, b, c and no workspace.
struct Explorer {
    files_test::TempDir home;
    std::unique_ptr<FileExplorerWidget> widget;

    explicit Explorer(std::optional<path> config = std::nullopt)
    {
        // Overwrite flag 1 sets the variable to empty for this process before the widget reads it.
        setenv("ZARN_WORKSPACE_ROOTS", "", 1);
        for (auto name : { "a", "b", "c" })
            home.mkdir(name);
        // When a config folder is given, the zoom level is saved under it, as the zoom test reads
        // back.
        widget = std::make_unique<FileExplorerWidget>(config, home.path());
    }
    path at(char const* name) const { return home / name; }
};

}

TEST(ExplorerHistory, BackForwardAndUp)
{
    Explorer e;
    auto& w = *e.widget;
    EXPECT_EQ(w.state().location, e.home.path());
    w.controller().navigate(e.at("a"));
    w.controller().navigate(e.at("b"));
    // back returns to a and moves b onto the forward list.
    w.controller().back();
    EXPECT_EQ(w.state().location, e.at("a"));
    EXPECT_EQ(w.state().forward, std::vector<path> { e.at("b") });
    // A fresh navigation empties the forward list.
    w.controller().navigate(e.at("c"));
    EXPECT_TRUE(w.state().forward.empty());
    EXPECT_EQ(w.state().back.back(), e.at("a"));
    // The same location again reloads and keeps the history.
    auto before = w.state().back;
    auto generation = w.state().load_generation;
    // Navigating to the current location reloads: load_generation rises by one and no history
    // entry is pushed.
    w.controller().navigate(e.at("c"));
    EXPECT_EQ(w.state().back, before);
    EXPECT_EQ(w.state().load_generation, generation + 1);
    // up goes from c to home. As the final check shows, it also empties the forward list, so
    // forward stays put.
    w.controller().up();
    EXPECT_EQ(w.state().location, e.home.path());
    w.controller().forward();
    EXPECT_EQ(w.state().location, e.home.path()) << "forward list was emptied by up";
}

TEST(ExplorerHistory, NothingHappensAtTheEdges)
{
    Explorer e;
    auto& w = *e.widget;
    // back with an empty history does nothing.
    w.controller().back();
    EXPECT_EQ(w.state().location, e.home.path());
    w.controller().navigate("/");
    auto back = w.state().back;
    // The root has no parent, so up leaves both the location and the back list unchanged.
    w.controller().up();
    EXPECT_EQ(w.state().location, path("/"));
    EXPECT_EQ(w.state().back, back);
    // A trailing slash names the same folder: up goes to its parent.
    w.controller().navigate(e.home.path().string() + "/a/");
    w.controller().up();
    EXPECT_EQ(w.state().location, e.home.path());
}

TEST(ExplorerLoading, ErrorPageAndRecovery)
{
    Explorer e;
    auto& w = *e.widget;
    // The location still changes to the missing folder, so a later refresh can retry it. The
    // message is "Could not open this folder: " followed by the system error text.
    w.controller().navigate(e.at("missing"));
    ASSERT_TRUE(w.state().load_error);
    EXPECT_EQ(*w.state().load_error, "Could not open this folder: No such file or directory");
    EXPECT_TRUE(w.state().entries.empty());
    EXPECT_EQ(w.state().location, e.at("missing"));
    // Once the folder exists, refresh clears the error and lists its one child.
    e.home.mkdir("missing/inside");
    w.controller().refresh();
    EXPECT_FALSE(w.state().load_error);
    EXPECT_EQ(w.state().entries.size(), 1u);
}

TEST(ExplorerLoading, RescanIntervalsBySize)
{
    using namespace std::chrono_literals;
    struct Case {
        std::size_t count;
        std::chrono::milliseconds want;
    } cases[] = { { 0, 750ms }, { 511, 750ms }, { 512, 3s }, { 4095, 3s }, { 4096, 12s }, { 19999, 12s },
        { 20000, 30s }, { 1000000, 30s } };
    for (auto const& c : cases)
        EXPECT_EQ(files_app::rescan_interval(c.count), c.want) << c.count;
}

TEST(ExplorerLoading, RescanReplacesOnlyChangedListingsAndKeepsTheSelection)
{
    Explorer e;
    auto& w = *e.widget;
    platform::ui::Context ctx;
    // take_structure_dirty returns and clears the flag; this first call drops the dirt left by the
    // initial load.
    w.take_structure_dirty();
    // Select "b" by clicking through the key map: Down, Down.
    w.handle_event(platform::ui::KeyEvent { "ArrowDown", 0, true, false }, ctx);
    w.handle_event(platform::ui::KeyEvent { "ArrowDown", 0, true, false }, ctx);
    // Index 1 is b in the name-ordered listing a, b, c.
    ASSERT_EQ(w.state().selection.primary(), 1u);
    w.take_structure_dirty();

    // Setting the clock to next_refresh makes sync run the rescan now.
    ctx.now = *w.state().next_refresh;
    w.sync(ctx);
    EXPECT_FALSE(w.take_structure_dirty()) << "an unchanged folder must not relayout";

    // "0-first" sorts before a, so b moves from index 1 to index 2.
    e.home.mkdir("0-first");
    ctx.now = *w.state().next_refresh;
    w.sync(ctx);
    EXPECT_TRUE(w.take_structure_dirty());
    ASSERT_EQ(w.state().entries.size(), 4u);
    // The selection is kept by entry, not by index.
    EXPECT_EQ(w.state().selection.selected(), std::vector<std::size_t> { 2 }) << "the selection follows b";
    EXPECT_EQ(w.state().selection.primary(), 2u);
    EXPECT_FALSE(w.state().load_error);
}

TEST(ExplorerZoom, ClampsAndPersistsOnlyChanges)
{
    files_test::TempDir config_parent;
    auto config = config_parent / "zarn-files";
    Explorer e(config);
    auto& w = *e.widget;
    EXPECT_EQ(w.state().zoom, 0);
    // -5 is clamped to -2, the lower bound, and that clamped level is what gets written to the
    // config.
    w.controller().set_zoom(-5);
    EXPECT_EQ(w.state().zoom, -2);
    EXPECT_EQ(model::read_item_size_level(config), -2);
    w.controller().zoom_out();
    EXPECT_EQ(w.state().zoom, -2);
    // Removing the file and setting the same level again shows that set_zoom writes only on a
    // change.
    std::filesystem::remove(config / "zoom");
    w.controller().set_zoom(-2);
    EXPECT_FALSE(std::filesystem::exists(config / "zoom")) << "the same level writes nothing";
    // Ten steps up from -2 stop at 6, the upper bound.
    for (int i = 0; i < 10; ++i)
        w.controller().zoom_in();
    EXPECT_EQ(w.state().zoom, 6);
}

TEST(ExplorerDispatch, FolderCommandsCheckTheirKind)
{
    Explorer e;
    auto& w = *e.widget;
    w.controller().navigate(e.at("a"));
    platform::ui::ActionArgs none;
    // folder-command runs only with kind 2. Kind 1 is refused with an error and the location stays
    // at a.
    auto refused = w.invoke("files.folder-command", 1, "back", none);
    EXPECT_EQ(refused.kind, platform::ui::InvokeAnswer::Kind::Error);
    EXPECT_EQ(refused.error, "file command has an invalid operation kind");
    EXPECT_EQ(w.state().location, e.at("a"));
    EXPECT_EQ(w.invoke("files.folder-command", 2, "back", none).kind, platform::ui::InvokeAnswer::Kind::Handled);
    EXPECT_EQ(w.state().location, e.home.path());
    // Only the command's own kind runs it: 7 is no navigation.
    EXPECT_EQ(w.invoke("files.folder-command", 7, "forward", none).error, "file command has an invalid operation kind");
    EXPECT_EQ(w.state().location, e.home.path());
    // A payload that is not a text is an error, while an unknown command text such as "fly" is
    // only NotHandled.
    EXPECT_EQ(w.invoke("files.folder-command", 2, 42, none).error, "missing file command");
    EXPECT_EQ(w.invoke("files.folder-command", 2, "fly", none).kind, platform::ui::InvokeAnswer::Kind::NotHandled);
    // files.refresh runs only with kind 1.
    EXPECT_EQ(w.invoke("files.refresh", 2, nullptr, none).kind, platform::ui::InvokeAnswer::Kind::NotHandled);
    EXPECT_EQ(w.invoke("files.refresh", 1, nullptr, none).kind, platform::ui::InvokeAnswer::Kind::Handled);
    w.invoke("files.folder-command", 2, "sort-descending", none);
    EXPECT_EQ(w.state().sort_order, model::SortDirection::Descending);
}

TEST(ExplorerSnapshot, NullRectsBeforeLayoutThenReady)
{
    Explorer e;
    auto& w = *e.widget;
    // Before any render no layout has run, so the snapshot reports not ready and null rects.
    auto before = *w.automation_snapshot();
    EXPECT_FALSE(before["ready"].get<bool>());
    EXPECT_TRUE(before["viewport_rect"].is_null());
    EXPECT_TRUE(before["content_rect"].is_null());
    // An offscreen render at 1000x700 lays the widget out, after which it is ready.
    platform::ui::OffscreenRenderer renderer({ 1000, 700 });
    renderer.render_resilient(w);
    auto after = *w.automation_snapshot();
    EXPECT_TRUE(after["ready"].get<bool>());
    EXPECT_EQ(after["entry_count"], 3);
    // The expected list is not alphabetical, so this check pins the order in which the snapshot
    // inserts its keys.
    std::vector<std::string> keys;
    for (auto const& [key, value] : after.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "app", "view_id", "directory", "entry_count", "order_hash",
                        "hash_algorithm", "ready", "is_loading", "has_error", "thumbnail_pending", "selected_indices",
                        "selected_names", "primary_index", "offset_x", "offset_y", "offset_units", "last_cursor",
                        "root_rect", "viewport_rect", "content_rect", "view_mode", "sort_by", "sort_order",
                        "file_operation_running", "rows_pending", "statuses_pending", "order_pending", "history", "activity", "history_mode" }));
}

TEST(ExplorerSnapshot, OrderHashOfKnownListings)
{
    // The digest of no input, and of one folder named "a": len=1 (8 bytes LE), 'a', 1.
    EXPECT_EQ(native_observer::order_hash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    model::FileEntry a;
    a.name = "a";
    a.is_dir = true;
    // b differs from a only in is_dir, so the hash must cover the directory flag and not just the
    // names.
    model::FileEntry b = a;
    b.is_dir = false;
    std::vector<model::FileEntry> one { a }, other { b };
    EXPECT_NE(native_observer::order_hash(one), native_observer::order_hash(other));
    // The same length as the expected hex string above.
    EXPECT_EQ(native_observer::order_hash(one).size(), 64u);
}

TEST(ExplorerStatus, StartingARenameClearsTheStatus)
{
    Explorer e;
    auto& w = *e.widget;
    // show_status sets a status message. begin_rename clears it, so status_line falls back to
    // counts: "3 items  ·  1 selected".
    w.controller().show_status("Copied 3 items");
    w.controller().select_path(e.at("b"));
    w.controller().begin_rename();
    ASSERT_TRUE(w.state().rename);
    EXPECT_FALSE(w.state().status);
    EXPECT_EQ(w.controller().status_line(), "3 items  ·  1 selected");
}

TEST(ExplorerWindow, TitleNamesTheFolderThenTheProgram)
{
    Explorer e;
    auto& w = *e.widget;
    // The home folder is titled "Home", followed by " — Files".
    EXPECT_EQ(w.window_title(), "Home — Files");
    w.controller().navigate(e.at("a"));
    EXPECT_EQ(w.window_title(), "a — Files");
}

TEST(ExplorerEmptyFolder, SaysHowManyItemsAreHiddenAndHowToShowThem)
{
    Explorer e;
    auto& w = *e.widget;
    // Two dotfiles make a look empty while hidden files are not shown; hidden_count reports 2.
    e.home.write("a/.cache");
    e.home.write("a/.profile");
    w.controller().navigate(e.at("a"));
    EXPECT_EQ(w.state().hidden_count, 2u);
    platform::ui::OffscreenRenderer renderer({ 900, 600 });
    renderer.render_resilient(w);
    auto tree = platform::ui::accessibility_tree(w);
    // A depth-first search for the empty-folder page node. std::function lets the lambda call
    // itself.
    std::function<platform::ui::AccessibilityNode const*(platform::ui::AccessibilityNode const&)> find =
        [&](auto const& n) -> platform::ui::AccessibilityNode const* {
        if (n.id == "files.empty_folder")
            return &n;
        for (auto const& c : n.children)
            if (auto const* f = find(c))
                return f;
        return nullptr;
    };
    auto const* page = find(tree);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->description, "2 hidden items — Ctrl+H shows them");
    // Showing hidden files lists both dotfiles and resets the hidden count to 0.
    w.controller().toggle_hidden();
    EXPECT_EQ(w.state().entries.size(), 2u);
    EXPECT_EQ(w.state().hidden_count, 0u);
}

TEST(ExplorerStatus, PillCoversNoRowOnceScrolledToTheEnd)
{
    Explorer e;
    auto& w = *e.widget;
    // Files file-100 to file-139, so file-139 is last in name order.
    for (int i = 0; i < 40; ++i)
        e.home.write("c/file-" + std::to_string(100 + i) + ".txt");
    w.controller().navigate(e.at("c"));
    platform::ui::OffscreenRenderer renderer({ 900, 500 });
    renderer.render_resilient(w);
    // The wheel event is meant to reach the end of the list; the first check below confirms it.
    w.handle_event(platform::ui::ScrollEvent { { 600, 300 }, 0, -400 }, renderer.context());
    renderer.render_resilient(w);
    auto tree = platform::ui::accessibility_tree(w);
    std::function<platform::ui::AccessibilityNode const*(platform::ui::AccessibilityNode const&)> find =
        [&](auto const& n) -> platform::ui::AccessibilityNode const* {
        if (n.id == "file_row:file-139.txt")
            return &n;
        for (auto const& c : n.children)
            if (auto const* f = find(c))
                return f;
        return nullptr;
    };
    auto const* last = find(tree);
    ASSERT_NE(last, nullptr);
    // The pill's top edge is taken from the 500-pixel window height and the status bubble's
    // bottom_room. The last row must end at or above it.
    auto const pill_top = 500 - (platform::ui::StatusBubble::bottom_room(platform::ui::Theme::shot()) - 8);
    EXPECT_GT(last->bounds.bottom, 400) << "not scrolled to the end";
    EXPECT_LE(last->bounds.bottom, pill_top);
}
