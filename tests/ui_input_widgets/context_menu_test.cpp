/*
 * Tests ContextMenu with a sample menu of seven items covering an enabled and a disabled entry, a
 * submenu, two separators, an entry with an accelerator, and an inert line with an empty id. Each
 * test opens the menu, feeds key, pointer or wheel events through handle_event, and reads the open
 * levels, each level's highlight, the level rectangles and the activation returned by
 * take_activation. Geometry checks measure the panels against the viewport given to set_viewport.
 */
#include "platform/ui/widgets/context_menu.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Open, Rename (disabled), —, New File ▸ [Plain text, Spreadsheet], —, Copy, and an inert line.
ContextMenu sample_menu()
{
    // Item indices used throughout: 0 Open, 1 Rename, 2 separator, 3 New File, 4 separator, 5
    // Copy, 6 the inert line.
    ContextMenu menu("test.menu");
    menu.push(MenuItem::entry("open", "Open"));
    menu.push(MenuItem::entry("rename", "Rename…").disabled());
    menu.push(MenuItem::separator());
    menu.push(MenuItem::sub("New File", { MenuItem::entry("t.plain", "Plain text"), MenuItem::entry("t.sheet", "Spreadsheet") }));
    menu.push(MenuItem::separator());
    menu.push(MenuItem::entry("copy", "Copy").with_accelerator("Ctrl+C"));
    // The empty id makes this line inert: Enter on it closes the menu without an activation.
    menu.push(MenuItem::entry("", "Pinned by parent folder"));
    menu.set_viewport({ 0, 0, 800, 600 });
    return menu;
}

Event key(std::string k) { return KeyEvent { std::move(k) }; }
Event press(Point p, PointerButton b = PointerButton::Primary) { return PointerButtonEvent { p, b, true }; }

// Edges count as inside, so a panel flush with the viewport passes.
bool inside(Rect inner, Rect outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

}

TEST(ContextMenu, KeyboardNavigation)
{
    struct Case {
        char const* name;
        std::vector<char const*> keys;
        std::size_t levels;                        // open levels afterwards
        std::optional<std::size_t> highlight;      // of the innermost level
        std::optional<std::string> activated;
    } const cases[] = {
        { "down enters at the top", { "ArrowDown" }, 1, 0, {} },
        { "down skips disabled entries and separators", { "ArrowDown", "ArrowDown" }, 1, 3, {} },
        { "down wraps to the top", { "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown" }, 1, 0, {} },
        { "up from nothing starts at the bottom", { "ArrowUp" }, 1, 6, {} },
        { "up wraps to the bottom", { "ArrowDown", "ArrowUp" }, 1, 6, {} },
        { "home and end", { "End", "Home" }, 1, 0, {} },
        { "enter chooses", { "ArrowDown", "Enter" }, 0, {}, "open" },
        { "space chooses", { "End", "ArrowUp", " " }, 0, {}, "copy" },
        { "enter without highlight does nothing", { "Enter" }, 1, {}, {} },
        { "inert line closes without a choice", { "End", "Enter" }, 0, {}, {} },
        { "right opens the submenu at its top", { "ArrowDown", "ArrowDown", "ArrowRight" }, 2, 0, {} },
        { "right on a plain entry does nothing", { "ArrowDown", "ArrowRight" }, 1, 0, {} },
        { "enter opens the submenu too", { "ArrowDown", "ArrowDown", "Enter" }, 2, 0, {} },
        { "submenu navigation wraps", { "ArrowDown", "ArrowDown", "ArrowRight", "ArrowDown", "ArrowDown" }, 2, 0, {} },
        { "left closes the submenu", { "ArrowDown", "ArrowDown", "ArrowRight", "ArrowLeft" }, 1, 3, {} },
        { "left on the menu itself stays", { "ArrowDown", "ArrowLeft" }, 1, 0, {} },
        { "escape closes the submenu only", { "ArrowDown", "ArrowDown", "ArrowRight", "Escape" }, 1, 3, {} },
        { "escape closes the menu", { "ArrowDown", "Escape" }, 0, {}, {} },
        { "choosing in the submenu closes everything", { "ArrowDown", "ArrowDown", "ArrowRight", "ArrowDown", "Enter" }, 0,
            {}, "t.sheet" },
    };
    // From no highlight, ArrowDown goes to 0, then skips 1 and 2 to reach 3, then 5, 6 and back to
    // 0. That is why five presses end at 0 and ArrowUp from nothing lands on 6.
    for (auto const& c : cases) {
        auto menu = sample_menu();
        Context ctx;
        menu.open_at({ 100, 100 });
        for (auto const* k : c.keys)
            EXPECT_EQ(menu.handle_event(key(k), ctx), EventResult::Handled) << c.name << " " << k;
        EXPECT_EQ(menu.open_levels(), c.levels) << c.name;
        if (c.levels > 0) {
            // Only the innermost open level's highlight is checked. Left or Escape from the
            // submenu leaves the parent on 3.
            EXPECT_EQ(menu.highlighted(c.levels - 1), c.highlight) << c.name;
        }
        EXPECT_EQ(menu.take_activation(), c.activated) << c.name;
        // The first take consumes the activation.
        EXPECT_EQ(menu.take_activation(), std::nullopt) << c.name << ": reported twice";
    }
}

TEST(ContextMenu, StaysInsideTheViewportAtEveryCorner)
{
    Rect const viewport { 0, 0, 800, 600 };
    struct Case {
        Point at;
        Rect viewport;
    } const cases[] = {
        { { 20, 20 }, viewport }, { { 790, 20 }, viewport }, { { 20, 595 }, viewport }, { { 799, 599 }, viewport },
        { { 400, 300 }, viewport }, { { -50, -50 }, viewport }, { { 2000, 2000 }, viewport },
        { { 150, 120 }, { 100, 100, 700, 500 } }, // a viewport that does not start at the origin
        { { 10, 10 }, { 0, 0, 150, 90 } },        // smaller than the menu: shrunk to fit
    };
    for (auto const& c : cases) {
        auto menu = sample_menu();
        menu.set_viewport(c.viewport);
        Context ctx;
        menu.open_at(c.at);
        ASSERT_TRUE(menu.is_open());
        // Every opening point, including ones far outside the viewport, must yield a first panel
        // inside it.
        auto const rect = menu.level_rect(0);
        EXPECT_TRUE(inside(rect, c.viewport)) << c.at.x << "," << c.at.y;
        // With room, the corner is where asked, or the menu flips to end there.
        if (c.at.x == 20 && c.at.y == 20) {
            EXPECT_EQ((Point { rect.left, rect.top }), c.at);
        }
        if (c.at.x == 790 && c.at.y == 20) {
            // At x 790 there is no room to the right, so the panel flips and ends at the requested
            // x.
            EXPECT_EQ(rect.right, 790);
        }
        // The submenu, opened by keyboard, stays inside as well and overlaps its parent's edge.
        for (auto const* k : { "ArrowDown", "ArrowDown", "ArrowRight" })
            menu.handle_event(key(k), ctx);
        ASSERT_EQ(menu.open_levels(), 2u);
        auto const sub = menu.level_rect(1);
        EXPECT_TRUE(inside(sub, c.viewport)) << c.at.x << "," << c.at.y;
        if (c.viewport.width() >= 800 && c.at.x == 20) {
            // With room, the submenu starts submenu_overlap left of its parent's right edge, so
            // the two panels share that strip.
            EXPECT_EQ(sub.left, rect.right - ContextMenu::submenu_overlap);
        }
        if (c.viewport.width() >= 800 && c.at.x >= 790) {
            // At the right edge this mirrors: the submenu ends submenu_overlap right of the
            // parent's left edge.
            EXPECT_EQ(sub.right, rect.left + ContextMenu::submenu_overlap) << "opens to the left at the right edge";
        }
    }
}

TEST(ContextMenu, AMenuTallerThanItsViewportScrollsToTheHighlight)
{
    Context ctx;
    auto menu = sample_menu();
    // The viewport is shorter than the menu, so the panel is capped at 120 high and End has to
    // scroll item 6 into view.
    menu.set_viewport({ 0, 0, 400, 120 });
    menu.open_at({ 10, 10 });
    auto const rect = menu.level_rect(0);
    EXPECT_LE(rect.height(), 120);
    menu.handle_event(key("End"), ctx);
    ASSERT_EQ(menu.highlighted(0), 6u);
    // The last entry is now where the pointer finds it.
    bool found = false;
    // Scans the panel a pixel at a time until some point hits item 6, which shows it was scrolled
    // into view.
    for (double y = rect.top; y < rect.bottom; y += 1)
        found = found || menu.item_at({ rect.left + 30, y }) == 6u;
    EXPECT_TRUE(found);
}

TEST(ContextMenu, PointerChoosesHoversAndClosesOutside)
{
    Context ctx;
    auto menu = sample_menu();
    menu.open_at({ 50, 50 });
    // Scans level 0 from the top for the first y that hits index, then moves down by nearly half a
    // row so the point sits near the row's middle. For other levels, or when nothing is hit, it
    // returns a default point.
    auto const row_center = [&](std::size_t level, std::size_t index) {
        for (double y = menu.level_rect(level).top; y < menu.level_rect(level).bottom; y += 1) {
            Point p { menu.level_rect(level).left + 30, y };
            if (level == 0 && menu.item_at(p) == index)
                return Point { p.x, y + ContextMenu::row_height / 2 - 1 };
        }
        return Point {};
    };
    // The point (10,10) lies above and to the left of a panel opened at (50,50).
    EXPECT_EQ(menu.item_at({ 10, 10 }), std::nullopt);
    // A disabled entry neither highlights nor closes.
    auto const rename = row_center(0, 1);
    menu.handle_event(PointerMoveEvent { rename }, ctx);
    EXPECT_EQ(menu.highlighted(0), std::nullopt);
    EXPECT_EQ(menu.handle_event(press(rename), ctx), EventResult::Handled);
    EXPECT_TRUE(menu.is_open());
    // Hovering the submenu entry opens it; moving into it keeps it; a press there chooses.
    menu.handle_event(PointerMoveEvent { row_center(0, 3) }, ctx);
    ASSERT_EQ(menu.open_levels(), 2u);
    auto const sub = menu.level_rect(1);
    // Ten pixels below the submenu's top padding, inside its first row.
    Point const first_sub_row { sub.left + 40, sub.top + ContextMenu::padding + 10 };
    menu.handle_event(PointerMoveEvent { first_sub_row }, ctx);
    EXPECT_EQ(menu.open_levels(), 2u);
    EXPECT_EQ(menu.highlighted(1), 0u);
    menu.handle_event(press(first_sub_row), ctx);
    EXPECT_FALSE(menu.is_open());
    EXPECT_EQ(menu.take_activation(), "t.plain");
    // Hovering a plain entry closes an open submenu; a press outside closes and is consumed.
    menu.open_at({ 50, 50 });
    menu.handle_event(PointerMoveEvent { row_center(0, 3) }, ctx);
    // Index 5 is Copy, a plain entry, so hovering it drops the menu back to one level.
    menu.handle_event(PointerMoveEvent { row_center(0, 5) }, ctx);
    EXPECT_EQ(menu.open_levels(), 1u);
    // A secondary press far outside the panel also closes it and reports Handled.
    EXPECT_EQ(menu.handle_event(press({ 700, 500 }, PointerButton::Secondary), ctx), EventResult::Handled);
    EXPECT_FALSE(menu.is_open());
    EXPECT_EQ(menu.take_activation(), std::nullopt);
    // Closed, it lets everything through.
    EXPECT_EQ(menu.handle_event(key("ArrowDown"), ctx), EventResult::Ignored);
    EXPECT_EQ(menu.handle_event(press({ 60, 60 }), ctx), EventResult::Ignored);
}

TEST(ContextMenu, AccessibilityListsEntriesWithStateAndTheOpenSubmenu)
{
    Context ctx;
    auto menu = sample_menu();
    EXPECT_TRUE(menu.accessibility().children.empty());
    menu.open_at({ 50, 50 });
    for (auto const* k : { "ArrowDown", "ArrowDown", "ArrowRight" })
        menu.handle_event(key(k), ctx);
    auto node = menu.accessibility();
    EXPECT_EQ(node.role, Role::Menu);
    // Seven items minus two separators leave five nodes. New File is the third of them, so
    // positions count announced items from 1.
    ASSERT_EQ(node.children.size(), 5u); // separators are not announced
    EXPECT_TRUE(node.children[1].disabled);
    EXPECT_TRUE(node.children[1].actions.empty());
    EXPECT_EQ(node.children[2].label, "New File");
    EXPECT_EQ(node.children[2].position, 3u);
    EXPECT_EQ(node.children[2].set_size, 5u);
    // The open submenu hangs under its entry as one child node whose children are the submenu
    // entries. Plain text is selected because the submenu highlight is 0.
    ASSERT_EQ(node.children[2].children.size(), 1u);
    EXPECT_EQ(node.children[2].children[0].children[0].label, "Plain text");
    EXPECT_TRUE(node.children[2].children[0].children[0].selected);
    // Copy's accelerator is announced as its description.
    EXPECT_EQ(node.children[3].description, "Ctrl+C");
}

TEST(ContextMenu, FollowsAWindowThatGetsShorterAndScrollsToEveryEntry)
{
    ContextMenu menu("test.menu");
    // The menu opens in a 600 high window, then the viewport shrinks to 420 without reopening, and
    // the open panel must still fit inside.
    for (int i = 0; i < 14; ++i)
        menu.push(MenuItem::entry("e" + std::to_string(i), "Entry " + std::to_string(i)));
    menu.set_viewport({ 0, 0, 800, 600 });
    menu.open_at({ 300, 120 });
    Rect const shorter { 0, 0, 800, 420 };
    menu.set_viewport(shorter);
    EXPECT_TRUE(inside(menu.level_rect(0), shorter));
    // The last entry can still be reached, by keys and by the wheel.
    Context ctx;
    menu.handle_event(key("End"), ctx);
    EXPECT_EQ(menu.highlighted(0), 13u);
    // panel is captured while End has scrolled to the bottom. After Home, the wheel must scroll
    // back far enough that a point just above the bottom padding hits entry 13 again.
    auto const panel = menu.level_rect(0);
    menu.handle_event(key("Home"), ctx);
    menu.handle_event(ScrollEvent { panel.center(), 0, -20 }, ctx);
    menu.handle_event(PointerMoveEvent { { panel.center().x, panel.bottom - ContextMenu::padding - 4 } }, ctx);
    EXPECT_EQ(menu.highlighted(0), 13u);
}
