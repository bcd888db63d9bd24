/*
 * Drives FileView with synthetic pointer and key events and checks the commands it enqueues. The
 * view only reports intents such as clicks, presses, sorting, menus, drags and focus moves;
 * selecting is left to a controller, so the SelectionModel stays as set. Fixture lays the view out
 * at 800 wide, optionally scrolled, sets an 800 × 600 clip, and take drains the queue after each
 * action.
 */
#include "views/file_view/file_view.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace file_explorer;
using namespace platform::ui;
using views::FileView;

namespace {

// Builds n entries named "item N" under /data; only index 0 is a folder.
std::vector<model::FileEntry> entries(std::size_t n)
{
    std::vector<model::FileEntry> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i].name = "item " + std::to_string(i);
        v[i].path = std::filesystem::path("/data") / v[i].name;
        v[i].is_dir = i == 0;
    }
    return v;
}

// A laid-out view at zoom 0 and text scale 1: list rows start at y = 30, 34 high; in the grid
// (800 wide) six cells of 112 × 104 per row, gap 16, starting at 10, 10.
struct Fixture {
    command::CommandQueue queue;
    std::vector<model::FileEntry> items;
    SelectionModel selection;
    // Declared after the queue so the queue is constructed first.
    FileView view { queue };
    Context ctx;

    explicit Fixture(bool grid, std::size_t n = 20, double scroll = 0)
        : items(entries(n))
        , selection(n)
    {
        view.set_model(&items, &selection, 0);
        view.set_grid_mode(grid);
        view.build_layout(ctx);
        // The height is at least 600 so that, with few entries, a press at y = 400 still lands
        // inside the view's bounds.
        view.apply_layout(Rect::from_xywh(0, -scroll, 800, std::max(view.content_size(800).height, 600.0)), ctx);
        view.set_visible_clip({ 0, 0, 800, 600 });
    }

    // Pops commands until the queue reports none, so each check sees only what the last action
    // produced.
    std::vector<command::ExplorerCommand> take()
    {
        std::vector<command::ExplorerCommand> out;
        while (auto c = queue.take())
            out.push_back(std::move(*c));
        return out;
    }
    EventResult press(Point p, Modifiers mods = ModNone, PointerButton button = PointerButton::Primary)
    {
        // Sends a button-down only; the true flag marks a press, not a release.
        return view.handle_event(PointerButtonEvent { p, button, true, mods }, ctx);
    }
    EventResult key(std::string name, Modifiers mods = ModNone)
    {
        return view.handle_event(KeyEvent { std::move(name), mods }, ctx);
    }
};

TEST(FileViewInput, PrimaryPressesByModifier)
{
    struct Case {
        Modifiers mods;
        bool toggle;
        bool range;
        bool press_item;
    };
    // Ctrl and Super toggle, Shift extends a range, and only an unmodified or Alt press also emits
    // PressItem.
    Case const cases[] = {
        { ModNone, false, false, true },
        { ModAlt, false, false, true }, // Alt does not matter
        { ModCtrl, true, false, false },
        { ModSuper, true, false, false },
        { ModShift, false, true, false },
        { ModCtrl | ModShift, true, true, false },
    };
    for (auto const& c : cases) {
        Fixture f(false);
        // y = 30 + 68 + 5 falls inside row 2.
        EXPECT_EQ(f.press({ 100, 30 + 34 * 2 + 5 }, c.mods), EventResult::Handled);
        auto const commands = f.take();
        // ClickItem always comes first; PressItem, when sent, second.
        ASSERT_EQ(commands.size(), c.press_item ? 2u : 1u) << int(c.mods);
        auto const* click = std::get_if<command::ClickItem>(&commands[0]);
        ASSERT_NE(click, nullptr);
        EXPECT_EQ(click->index, 2u);
        EXPECT_EQ(click->toggle, c.toggle);
        EXPECT_EQ(click->range, c.range);
        EXPECT_TRUE(f.view.has_focus());
        // The view reports the click; the controller selects.
        EXPECT_FALSE(f.view.selection().is_selected(2));
        if (c.press_item) {
            auto const* press = std::get_if<command::PressItem>(&commands[1]);
            ASSERT_NE(press, nullptr);
            EXPECT_EQ(press->path, std::filesystem::path("/data/item 2"));
            EXPECT_EQ(press->position, (Point { 100, 30 + 34 * 2 + 5 }));
            EXPECT_FALSE(press->is_folder);
        }
    }
}

TEST(FileViewInput, EmptySpaceAndGapsSelectNothing)
{
    Fixture list(false, 3);
    list.press({ 100, 400 });
    auto commands = list.take();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<command::ClickEmpty>(commands[0]));

    Fixture grid(true);
    // x = 125 lies in the 16-pixel gap after cell 0, which ends at 122.
    grid.press({ 125, 50 }); // between the first two cells
    commands = grid.take();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<command::ClickEmpty>(commands[0]));
    EXPECT_TRUE(grid.view.selection().is_empty());
}

TEST(FileViewInput, HeaderPressSortsByShownColumn)
{
    // Scrolled by 500, the header is pinned to the clip top, so y = 12 hits it while rows lie
    // beneath.
    Fixture f(false, 100, 500); // scrolled: the header sticks to the top of the clip
    auto const columns = f.view.geometry().columns();
    struct Case {
        double x;
        std::optional<int> column;
    };
    // Three pixels left of the name column is the margin: the press is still handled but sorts
    // nothing.
    Case const cases[] = { { columns.name.left + 5, 1 }, { columns.size->left + 5, 2 }, { columns.modified->left + 5, 3 },
        { columns.name.left - 3, std::nullopt } };
    for (auto const& c : cases) {
        EXPECT_EQ(f.press({ c.x, 12 }), EventResult::Handled);
        auto const commands = f.take();
        if (!c.column) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        ASSERT_EQ(commands.size(), 1u);
        auto const* sort = std::get_if<command::SortByColumn>(&commands[0]);
        ASSERT_NE(sort, nullptr);
        EXPECT_EQ(sort->column, *c.column);
    }
}

TEST(FileViewInput, SecondaryPressSelectsAndOpensMenu)
{
    Fixture f(false, 8);
    SelectionModel two(8);
    two.select_only(1);
    two.toggle(3);
    // Swaps in a selection of items 1 and 3 so the menu presses can be checked against it.
    f.view.set_model(&f.items, &two, 0);

    // y = 30 + 102 + 4 is row 3, which is already selected.
    f.press({ 100, 30 + 34 * 3 + 4 }, ModNone, PointerButton::Secondary); // selected: kept
    auto commands = f.take();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<command::OpenContextMenu>(commands[0]).index, 3u);
    EXPECT_EQ(f.view.selection().selected_count(), 2u);

    f.press({ 100, 30 + 34 * 5 + 4 }, ModNone, PointerButton::Secondary); // not selected: only it
    commands = f.take();
    EXPECT_EQ(std::get<command::OpenContextMenu>(commands.at(0)).index, 5u);
    EXPECT_EQ(f.view.selection().selected_count(), 2u) << "the controller selects, not the view";

    f.press({ 100, 400 }, ModNone, PointerButton::Secondary); // empty space below the rows
    commands = f.take();
    // A press below the last row opens the menu with no index.
    EXPECT_EQ(std::get<command::OpenContextMenu>(commands.at(0)).index, std::nullopt);
}

TEST(FileViewInput, DragStartsBeyondSixPixels)
{
    // The threshold is strict: a move of exactly 6 pixels starts no drag, 6.1 does.
    for (auto const& [dx, drags] : { std::pair { 6.0, false }, std::pair { 6.1, true } }) {
        Fixture f(false);
        // Row 0 is the folder, so the drag must report is_folder.
        Point const press { 100, 30 + 5 };
        f.press(press);
        f.take();
        f.view.handle_event(PointerMoveEvent { { press.x + dx, press.y } }, f.ctx);
        auto commands = f.take();
        ASSERT_EQ(commands.size(), drags ? 1u : 0u) << dx;
        if (drags) {
            auto const& drag = std::get<command::BeginDrag>(commands[0]);
            EXPECT_EQ(drag.path, std::filesystem::path("/data/item 0"));
            EXPECT_EQ(drag.press_position, press);
            EXPECT_TRUE(drag.is_folder);
            // The candidate is gone: further moves start nothing.
            f.view.handle_event(PointerMoveEvent { { press.x + 40, press.y } }, f.ctx);
            EXPECT_TRUE(f.take().empty());
        }
    }
    // A release ends the candidate.
    Fixture f(false);
    f.press({ 100, 35 });
    // A release (flag false) at the press point drops the drag candidate.
    f.view.handle_event(PointerButtonEvent { { 100, 35 }, PointerButton::Primary, false }, f.ctx);
    f.take();
    f.view.handle_event(PointerMoveEvent { { 160, 35 } }, f.ctx);
    EXPECT_TRUE(f.take().empty());
}

TEST(FileViewInput, HoverFollowsPointerWithinClip)
{
    Fixture f(false);
    f.view.handle_event(PointerMoveEvent { { 100, 30 + 34 + 2 } }, f.ctx);
    EXPECT_EQ(f.view.hovered(), 1u);
    // y = 700 is inside the view's bounds but below the 600-pixel clip, so hover clears.
    f.view.handle_event(PointerMoveEvent { { 100, 700 } }, f.ctx); // below the clip
    EXPECT_EQ(f.view.hovered(), std::nullopt);
}

TEST(FileViewInput, GridArrowsMoveFocus)
{
    struct Case {
        std::optional<std::size_t> cursor;
        char const* key;
        std::size_t target;
    };
    // 20 entries, 6 columns.
    Case const cases[] = {
        { std::nullopt, "ArrowRight", 1 }, { 3, "ArrowUp", 0 }, { 8, "ArrowUp", 2 }, { 16, "ArrowDown", 19 },
        { 19, "ArrowDown", 19 }, { 2, "ArrowDown", 8 }, { 0, "ArrowLeft", 0 }, { 7, "ArrowLeft", 6 },
        { 19, "ArrowRight", 19 },
    };
    for (auto const& c : cases) {
        Fixture f(true);
        ASSERT_EQ(f.view.grid_columns(), 6u);
        SelectionModel s(20);
        if (c.cursor)
            s.select_only(*c.cursor);
        f.view.set_model(&f.items, &s, 0);
        f.view.set_focus(true);
        // Shift is held on every key, so each FocusItem must ask to extend the selection.
        EXPECT_EQ(f.key(c.key, ModShift), EventResult::Handled);
        auto const commands = f.take();
        ASSERT_EQ(commands.size(), 1u);
        auto const& focus = std::get<command::FocusItem>(commands[0]);
        EXPECT_EQ(focus.index, c.target) << c.key << " from " << c.cursor.value_or(99);
        EXPECT_TRUE(focus.extend);
    }
    Fixture list(false);
    list.view.set_focus(true);
    // Arrow keys are grid-only and need focus: a list view or an unfocused grid ignores them.
    EXPECT_EQ(list.key("ArrowDown"), EventResult::Ignored);
    Fixture unfocused(true);
    EXPECT_EQ(unfocused.key("ArrowDown"), EventResult::Ignored);
    EXPECT_TRUE(list.take().empty());
    EXPECT_TRUE(unfocused.take().empty());
}

TEST(FileViewInput, NamedRegionsAndAccessibility)
{
    Fixture f(true, 3);
    SelectionModel s(3);
    s.select_only(1);
    f.view.set_model(&f.items, &s, 0);
    // Regions are named "file_row:" plus the entry name and cover each grid cell.
    auto const regions = f.view.named_regions();
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[2].name, "file_row:item 2");
    EXPECT_EQ(regions[2].rect, f.view.geometry().cell_rect(2));
    auto const node = f.view.accessibility();
    EXPECT_EQ(node.id, "file_view");
    EXPECT_EQ(node.label, "Files");
    // The node's value is the selected entry's name and its position is one-based, so index 1
    // reports 2.
    EXPECT_EQ(node.value, "item 1");
    EXPECT_EQ(node.position, 2u);
    EXPECT_EQ(node.set_size, 3u);
    ASSERT_EQ(node.children.size(), 3u);
    EXPECT_EQ(node.children[0].id, "file_row:item 0");
    EXPECT_EQ(node.children[0].label, "Folder");
    EXPECT_TRUE(node.children[1].selected);
    EXPECT_EQ(node.children[1].bounds, f.view.geometry().cell_rect(1));
}

}

// Rows of a large folder still arriving take their place in the scroll range but are no entries:
// a press on one selects nothing.
TEST(FileViewInput, PlaceholdersOfRowsStillArrivingAreNotEntries)
{
    Fixture f(false, 3);
    double const height = f.view.content_size(800).height;
    // Reserves ten placeholder rows: the content height grows by 10 × 34.
    f.view.set_listing_progress(10, true);
    EXPECT_NEAR(f.view.content_size(800).height - height, 10 * 34, 0.5);
    f.view.apply_layout(Rect::from_xywh(0, 0, 800, f.view.content_size(800).height), f.ctx);
    EXPECT_TRUE(f.view.needs_animation_frame({})) << "the header's spinner turns";
    EXPECT_EQ(f.view.index_at({ 100, 30 + 34 * 1 + 10 }), 1u);
    // Row 5 is a placeholder, so no index is found there, and a press on it must not yield a
    // ClickItem.
    EXPECT_FALSE(f.view.index_at({ 100, 30 + 34 * 5 + 10 }));
    f.press({ 100, 30 + 34 * 5 + 10 });
    for (auto const& c : f.take())
        EXPECT_FALSE(std::holds_alternative<command::ClickItem>(c));
}
