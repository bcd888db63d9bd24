/*
 * Checks the modal detail sheet from pure layout up to a live widget. sheet_geometry turns the
 * content rectangle, the count of stored details and whether a confirm button exists into panel,
 * button and close rectangles, and sheet_drawn_details says how many lines fit. ModalSheet gets
 * its geometry from apply_layout and its contents from open, in either order. While open it
 * swallows input, hands its confirmation out once through take_confirmation and describes itself
 * as a dialog node. Further tests cover each confirm kind's button, the shortcuts sheet and how a
 * wrapped detail pushes the panel taller.
 */
#include "files_app/detail_sheet.hpp"
#include "files_app/shortcuts_sheet.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace file_explorer::files_app;
using namespace platform::ui;

namespace {

// Sets the process locale at static initialisation, before any test runs, so text measured or
// formatted by the sheet code sees a UTF-8 locale.
[[maybe_unused]] bool const environment_fixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

DetailSheet sheet_with(std::size_t details, std::optional<SheetConfirm> confirm = std::nullopt)
{
    DetailSheet s { "Title", "Summary", {}, std::move(confirm) };
    for (std::size_t i = 0; i < details; ++i)
        s.details.push_back("line " + std::to_string(i + 1));
    return s;
}

// The second path holds a lone 0xff byte, so comparing the taken payload with this value checks
// that the path bytes are kept as stored.
PermanentDelete const two_paths { { "/home/u/a.txt", "/home/u/b\xff.txt" } };

}

// Widths on 1200 are 648 and centred, so (1200 − 648) / 2 = 276. A panel is 58 taller with a
// confirm button, 180 high at least, and at most content height minus 32. It narrows to content
// width minus 12 but not below 288, so 300 wide gives 106 to 394. When the 180 floor beats a
// 150-high content, it overhangs by 15 on each side.
TEST(SheetGeometry, SizesAndPlacement)
{
    struct Case {
        char const* name;
        Rect content;
        std::size_t details;
        bool confirm;
        Rect panel;
    };
    Case const cases[] = {
        { "20 lines draw 14", { 0, 0, 1200, 800 }, 20, false, { 276, 153, 924, 647 } },
        { "20 lines with confirm", { 0, 0, 1200, 800 }, 20, true, { 276, 124, 924, 676 } },
        { "no lines, no confirm: the 180 floor", { 0, 0, 1200, 800 }, 0, false, { 276, 310, 924, 490 } },
        { "no lines with confirm", { 0, 0, 1200, 800 }, 0, true, { 276, 299.5, 924, 500.5 } },
        { "narrow content: 288 wide", { 100, 50, 400, 850 }, 1, false, { 106, 360, 394, 540 } },
        { "low content clamps to H - 32", { 0, 0, 800, 400 }, 20, false, { 76, 16, 724, 384 } },
        { "150 high overhangs by 15", { 0, 100, 800, 250 }, 3, false, { 76, 85, 724, 265 } },
        { "content narrower than the panel", { 0, 0, 200, 600 }, 0, false, { -44, 210, 244, 390 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sheet_geometry(c.content, c.details, c.confirm).panel, c.panel) << c.name;

    // With 20 lines and a confirm on 1200 × 800, the panel runs from 124 to 676 and from 276 to
    // 924.
    auto const g = sheet_geometry({ 0, 0, 1200, 800 }, 20, true);
    ASSERT_TRUE(g.confirm);
    // The button is inset 24 from each side of the panel (276 + 24 = 300) and ends 14 above the
    // panel's bottom.
    EXPECT_EQ(*g.confirm, (Rect { 300, 626, 900, 662 }));
    // The close area is a 40 × 40 square, 8 in from the panel's right edge and 6 below its top;
    // the glyph sits 6 inside it.
    EXPECT_EQ(g.close_area, (Rect { 876, 130, 916, 170 }));
    EXPECT_EQ(g.close_glyph, (Rect { 882, 136, 910, 164 }));
    EXPECT_FALSE(sheet_geometry({ 0, 0, 1200, 800 }, 20, false).confirm);
}

// At most 14 lines are drawn. A clamped 368-high panel fits 10, or 8 when the button takes room
// below them, and even a panel squeezed by 100-high content draws the first line.
TEST(SheetGeometry, DrawnDetailLines)
{
    struct Case {
        char const* name;
        Rect content;
        std::size_t details;
        bool confirm;
        std::size_t drawn;
    };
    Case const cases[] = {
        { "room for all 14", { 0, 0, 1200, 800 }, 20, false, 14 },
        { "room for all 14 with confirm", { 0, 0, 1200, 800 }, 20, true, 14 },
        { "fewer than 14 stored", { 0, 0, 1200, 800 }, 3, true, 3 },
        { "clamped panel draws what fits", { 0, 0, 800, 400 }, 20, false, 10 },
        { "clamped panel stops above the button", { 0, 0, 800, 400 }, 20, true, 8 },
        { "the first line is always drawn", { 0, 0, 800, 100 }, 5, true, 1 },
        { "none stored", { 0, 0, 800, 600 }, 0, false, 0 },
    };
    for (auto const& c : cases) {
        auto const g = sheet_geometry(c.content, c.details, c.confirm);
        EXPECT_EQ(sheet_drawn_details(g, c.details), c.drawn) << c.name;
    }
}

namespace {

// Defaults to a fresh key press, neither released nor repeated.
Event key(char const* name, Modifiers mods = ModNone, bool pressed = true, bool repeat = false)
{
    return KeyEvent { name, mods, pressed, repeat };
}
Event press(Point p, PointerButton b = PointerButton::Primary) { return PointerButtonEvent { p, b, true, ModNone }; }
Event release(Point p, PointerButton b = PointerButton::Primary) { return PointerButtonEvent { p, b, false, ModNone }; }

}

TEST(ModalSheetInput, ClosesAndConfirms)
{
    Context ctx;
    Rect const content { 0, 0, 1200, 800 };
    auto const g = sheet_geometry(content, 2, true);
    Point const on_confirm = g.confirm->center();
    Point const on_close = g.close_area.center();
    // A point 30 in and 100 down, clear of the close area and the button.
    Point const in_panel { g.panel.left + 30, g.panel.top + 100 };
    Point const on_scrim { 20, 20 };
    // The panel's right edge lies outside the panel, so a click there counts as a click on the
    // scrim.
    Point const panel_right_edge { g.panel.right, g.panel.top + 100 };

    struct Case {
        char const* name;
        bool with_confirm;
        std::vector<Event> events;
        bool open_after;
        bool confirmed;
    };
    // A confirmation needs both the press and the release on the button. Escape closes with any
    // modifier, but only on press. Enter, repeated or with Ctrl, confirms only when a payload
    // exists.
    Case const cases[] = {
        { "Enter without confirm does nothing", false, { key("Enter") }, true, false },
        { "Escape closes", false, { key("Escape") }, false, false },
        { "Shift+Escape closes", false, { key("Escape", ModShift) }, false, false },
        { "Ctrl+Escape closes", true, { key("Escape", ModCtrl) }, false, false },
        { "Escape release does nothing", false, { key("Escape", ModNone, false) }, true, false },
        { "other keys do nothing", true, { key("a"), key("Tab"), key(" ") }, true, false },
        { "Enter confirms", true, { key("Enter") }, false, true },
        { "Enter repeat confirms", true, { key("Enter", ModNone, true, true) }, false, true },
        { "Ctrl+Enter confirms", true, { key("Enter", ModCtrl) }, false, true },
        { "click on the scrim closes without confirming", true, { press(on_scrim), release(on_scrim) }, false, false },
        { "a click on the panel's right edge is outside", true, { press(panel_right_edge), release(panel_right_edge) },
            false, false },
        { "click on the close area closes", true, { press(on_close), release(on_close) }, false, false },
        { "click inside the panel does nothing", true, { press(in_panel), release(in_panel) }, true, false },
        { "click on the confirm button confirms", true, { press(on_confirm), release(on_confirm) }, false, true },
        // The release of the click that opened the sheet, or a press dragged in from elsewhere,
        // must not delete anything.
        { "release alone on the button does nothing", true, { release(on_confirm) }, true, false },
        { "press in the panel, release on the button does nothing", true, { press(in_panel), release(on_confirm) },
            true, false },
        { "release alone on the scrim does nothing", true, { release(on_scrim) }, true, false },
        { "press alone does nothing", true, { press(on_scrim), press(on_confirm) }, true, false },
        { "secondary button does nothing", true, { release(on_scrim, PointerButton::Secondary) }, true, false },
        { "moves, wheel and text do nothing", true,
            { PointerMoveEvent { on_scrim }, ScrollEvent { on_scrim, 0, 3 }, TextInputEvent { "x" }, FocusEvent { false } },
            true, false },
    };
    for (auto const& c : cases) {
        // A fresh sheet per case, so no focus or payload carries over.
        ModalSheet sheet;
        sheet.apply_layout(content, ctx);
        sheet.open(sheet_with(2, c.with_confirm ? std::optional<SheetConfirm>(two_paths) : std::nullopt));
        for (auto const& e : c.events)
            EXPECT_EQ(sheet.handle_event(e, ctx), EventResult::Handled) << c.name;
        EXPECT_EQ(sheet.is_open(), c.open_after) << c.name;
        auto taken = sheet.take_confirmation();
        EXPECT_EQ(taken.has_value(), c.confirmed) << c.name;
        if (taken) {
            EXPECT_EQ(*taken, SheetConfirm(two_paths)) << c.name << ": the payload as stored";
        }
        // A second take returns nothing, so a confirmation runs at most once.
        EXPECT_FALSE(sheet.take_confirmation()) << c.name << ": handed out once";
        // The sheet can take focus only while it is open.
        EXPECT_EQ(sheet.is_focusable(), c.open_after) << c.name;
    }
}

TEST(ModalSheetInput, ClosedSheetLetsEventsThroughAndReplacingDropsThePayload)
{
    Context ctx;
    ModalSheet sheet;
    sheet.apply_layout({ 0, 0, 1200, 800 }, ctx);
    // A closed sheet answers Ignored, so events pass through.
    EXPECT_EQ(sheet.handle_event(key("Escape"), ctx), EventResult::Ignored);

    sheet.open(sheet_with(1, EmptyTrash {}));
    // Opening again replaces the sheet and drops the EmptyTrash payload. The new sheet has no
    // confirm, so Enter neither confirms nor closes it.
    sheet.open(sheet_with(1));
    EXPECT_EQ(sheet.handle_event(key("Enter"), ctx), EventResult::Handled);
    EXPECT_TRUE(sheet.is_open());
    EXPECT_FALSE(sheet.take_confirmation()) << "a replaced confirmation never runs";

    // Closing clears the focus, and focus cannot be given to a closed sheet.
    EXPECT_TRUE(sheet.has_focus());
    sheet.close();
    EXPECT_FALSE(sheet.has_focus());
    sheet.set_focus(true);
    EXPECT_FALSE(sheet.has_focus());
    EXPECT_EQ(sheet.handle_event(release({ 5, 5 }), ctx), EventResult::Ignored);
}

TEST(ModalSheetAccessibility, SummaryEndingInAFullStopIsNotStoppedTwice)
{
    Context ctx;
    ModalSheet sheet;
    sheet.apply_layout({ 0, 0, 1200, 800 }, ctx);
    // The description adds a full stop only when the summary lacks one, so both summaries give the
    // same text.
    for (std::string summary : { "Removed from Trash.", "Removed from Trash" }) {
        sheet.open(DetailSheet { .title = "Title", .summary = summary });
        EXPECT_EQ(sheet.accessibility().description, "Removed from Trash. Press Escape to close");
    }
}

TEST(ModalSheetAccessibility, DialogNode)
{
    Context ctx;
    ModalSheet sheet;
    sheet.apply_layout({ 0, 0, 1200, 800 }, ctx);
    sheet.open(sheet_with(20, NearbyRetry {}));
    // Turning focus off shows that the node's focused flag follows the sheet's focus.
    sheet.set_focus(false);
    auto const node = sheet.accessibility();
    EXPECT_EQ(node.role, Role::Dialog);
    EXPECT_EQ(node.label, "Title");
    EXPECT_EQ(node.description, "Summary. Press Escape to close");
    // The value joins all 20 stored lines with ". ", so it includes the six lines that are not
    // drawn.
    EXPECT_TRUE(node.value.starts_with("line 1. line 2. line 3"));
    EXPECT_TRUE(node.value.ends_with("line 19. line 20"));
    EXPECT_FALSE(node.focused);
    EXPECT_EQ(node.bounds, sheet.geometry()->panel);
    // Children are the title heading, the summary, one node per detail and the button, so index 21
    // is the twentieth detail.
    ASSERT_EQ(node.children.size(), 2u + 20u + 1u) << "every stored line, not only the 14 drawn";
    EXPECT_EQ(node.children[0].label, "Title");
    EXPECT_EQ(node.children[0].role, Role::Heading);
    EXPECT_EQ(node.children[1].label, "Summary");
    EXPECT_EQ(node.children[21].label, "line 20");
    auto const& button = node.children.back();
    EXPECT_EQ(button.role, Role::Button);
    EXPECT_EQ(button.label, "Retry");
    EXPECT_EQ(button.description, "The transfer can be tried again.");
    // The button node shares its bounds with the confirm rectangle of the geometry.
    EXPECT_EQ(button.bounds, *sheet.geometry()->confirm);

    sheet.set_focus(true);
    EXPECT_TRUE(sheet.accessibility().focused);
    sheet.open(sheet_with(0));
    // Title and summary remain; a sheet with no details and no payload has no other children.
    EXPECT_EQ(sheet.accessibility().children.size(), 2u) << "no button without a confirmation";
}

TEST(SheetConfirmLook, EveryKind)
{
    struct Case {
        SheetConfirm confirm;
        int kind;
        char const* label;
        char const* description;
        ButtonStyle style;
    };
    Case const cases[] = {
        { DestructiveEviction {}, 0, "Remove Local Copy Anyway", "Changes that exist only on this device may be lost.", ButtonStyle::Destructive },
        { PermanentDelete {}, 1, "Delete Permanently", "This cannot be undone.", ButtonStyle::Destructive },
        { EmptyTrash {}, 2, "Empty Trash", "This cannot be undone.", ButtonStyle::Destructive },
        { ApplySafeMerge {}, 3, "Apply safe merge", "Saves both changes together as a new version", ButtonStyle::Suggested },
        { NearbyChooseDestination {}, 4, "Choose where to save", "Nothing is saved until you choose where to save it.", ButtonStyle::Suggested },
        { NearbyRetry {}, 5, "Retry", "The transfer can be tried again.", ButtonStyle::Suggested },
    };
    Context ctx;
    for (auto const& c : cases) {
        // Each payload kind maps to a fixed integer, numbered here in the order of the cases.
        EXPECT_EQ(confirm_kind(c.confirm), c.kind);
        EXPECT_EQ(confirm_look(c.confirm).style, c.style) << c.label;
        ModalSheet sheet;
        sheet.apply_layout({ 0, 0, 900, 700 }, ctx);
        sheet.open(sheet_with(1, c.confirm));
        // The button is always the last child of the dialog node.
        auto const button = sheet.accessibility().children.back();
        EXPECT_EQ(button.label, c.label);
        EXPECT_EQ(button.description, c.description) << c.label;
    }
}

TEST(ShortcutsSheet, ElevenLinesNoConfirm)
{
    auto const s = shortcuts_sheet();
    EXPECT_EQ(s.title, "Keyboard shortcuts");
    EXPECT_FALSE(s.summary.empty());
    EXPECT_FALSE(s.confirm);
    ASSERT_EQ(s.details.size(), 11u);
    for (std::size_t i = 0; i < s.details.size(); ++i)
        EXPECT_NE(s.details[i], shortcuts_detail_ids[i]) << "missing message " << shortcuts_detail_ids[i];
    EXPECT_EQ(s.details[4], "Edit location: Primary + L · refresh: F5");
    // The natural height of 11 single-line details with no button is 413.
    EXPECT_EQ(sheet_natural_height(s.details.size(), false), 413);
}

TEST(ModalSheetLayout, LongDetailsWrapAndPushTheRestDown)
{
    Context ctx;
    ModalSheet sheet;
    std::string const long_line = "Move the cursor and the selection with the arrow keys, extend it with Shift and "
                                  "keep the rest of the selection with the primary key while you move";
    sheet.open(DetailSheet { .title = "Keyboard shortcuts", .summary = "Summary", .details = { "short", long_line, "after" } });
    // The layout is applied after open here, so the geometry must be right in this order too.
    sheet.apply_layout({ 0, 0, 700, 600 }, ctx);
    // Gives how many wrapped lines each detail takes at the panel's width: "short" fits on one and
    // the long line needs two.
    auto const lines = sheet_detail_lines({ "short", long_line }, sheet.geometry()->panel.width(), ctx.look());
    EXPECT_EQ(lines, (std::vector<int> { 1, 2 }));
    auto const node = sheet.accessibility();
    // Index 3 is the long detail, after title, summary and "short".
    auto const& wrapped = node.children[3];
    auto const& after = node.children[4];
    EXPECT_EQ(wrapped.label, long_line);
    // The wrapped detail is taller than 30, the next detail starts at or below its bottom, and the
    // panel grows past the natural height of three one-line details.
    EXPECT_GT(wrapped.bounds.height(), 30) << "the long detail keeps one line's height";
    EXPECT_GE(after.bounds.top, wrapped.bounds.bottom);
    EXPECT_GT(sheet.geometry()->panel.height(), sheet_natural_height(3, false));
}
