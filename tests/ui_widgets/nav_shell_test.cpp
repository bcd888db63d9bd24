/*
 * Tests NavShell, which arranges a header, a sidebar and content. At width 1000 the sidebar docks
 * 220 wide beside the content, which sits under a 48-high header. At width 500 the sidebar folds
 * away, and snap() overlays it until a press beside it or Escape. Probe children count primary
 * presses to show where input was routed, and they expose a settable structure-dirty flag; the
 * tests use it to check that dirtiness rises through nested containers and is cleared when read. A
 * last test checks that a Spinner, and an EmptyState with a spinner, ask for animation frames only
 * when the theme allows motion.
 */
#include "platform/ui/widgets/column.hpp"
#include "platform/ui/widgets/empty_state.hpp"
#include "platform/ui/widgets/nav_shell.hpp"
#include "platform/ui/widgets/spinner.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Counts the presses it receives, so a test sees where input went.
class Probe : public Widget {
public:
    // Only presses count; releases and other events return Ignored, so a release never shows up as
    // a press.
    EventResult handle_event(Event const& e, Context&) override
    {
        if (auto const* b = std::get_if<PointerButtonEvent>(&e); b && b->pressed) {
            ++presses;
            return EventResult::Handled;
        }
        return EventResult::Ignored;
    }
    // std::exchange hands back the current flag and resets it, so a second read gives false until
    // the test sets dirty again.
    bool take_structure_dirty() override { return std::exchange(dirty, false); }
    int presses = 0;
    bool dirty = false;
};

struct Shell {
    Context ctx;
    NavShell shell;
    Probe* sidebar;
    // Raw pointers are kept before ownership moves into the shell, so tests can read each probe's
    // press count.
    Probe* content;
    Shell()
    {
        auto s = std::make_unique<Probe>();
        auto c = std::make_unique<Probe>();
        sidebar = s.get();
        content = c.get();
        shell.set_sidebar(std::move(s));
        shell.set_content(std::move(c));
        // The header is a third Probe, 48 high, whose presses are never checked.
        shell.set_header(std::make_unique<Probe>(), 48);
    }
    void layout(double width) { shell.apply_layout(Rect::from_xywh(0, 0, width, 600), ctx); }
    void press(double x, double y) { shell.handle_event(PointerButtonEvent { { x, y }, PointerButton::Primary, true, ModNone }, ctx); }
};

}

TEST(NavShell, DocksWideAndFoldsNarrow)
{
    Shell s;
    s.layout(1000);
    EXPECT_FALSE(s.shell.is_narrow());
    // The braced Rect values read as edges: content spans x 220–1000 below the header, and the
    // sidebar spans the full height at x 0–220.
    EXPECT_EQ(s.shell.overview_content_rect(), (Rect { 220, 48, 1000, 600 }));
    EXPECT_EQ(s.shell.sidebar_rect(), (Rect { 0, 0, 220, 600 }));
    s.press(100, 300);
    // x 100 lands in the docked sidebar and x 500 in the content, one press each.
    s.press(500, 300);
    EXPECT_EQ(s.sidebar->presses, 1);
    EXPECT_EQ(s.content->presses, 1);

    s.layout(500);
    EXPECT_TRUE(s.shell.is_narrow());
    EXPECT_TRUE(s.shell.sidebar_rect().is_empty());
    EXPECT_EQ(s.shell.overview_content_rect(), (Rect { 0, 48, 500, 600 }));
    // Once narrow, x 100 falls in the content, whose count rises to 2, while the sidebar's stays
    // at 1.
    s.press(100, 300);
    EXPECT_EQ(s.content->presses, 2);
}

TEST(NavShell, SnapOverlaysUntilPressBesideOrEscape)
{
    Shell s;
    s.layout(500);
    // Clears the dirty flag left by construction and layout, so the next check sees only what snap
    // changed.
    s.shell.take_structure_dirty();
    s.shell.snap();
    EXPECT_TRUE(s.shell.sidebar_overlaid());
    EXPECT_TRUE(s.shell.take_structure_dirty());
    // The overlaid sidebar becomes a third child; after folding, the count goes back to 2.
    EXPECT_EQ(s.shell.children().size(), 3u);
    s.press(100, 300);
    EXPECT_EQ(s.sidebar->presses, 1);
    EXPECT_EQ(s.content->presses, 0);
    // A press on the content beside it folds it away and reaches nothing else.
    s.press(400, 300);
    EXPECT_FALSE(s.shell.sidebar_overlaid());
    EXPECT_EQ(s.content->presses, 0);
    EXPECT_EQ(s.shell.children().size(), 2u);
    s.shell.snap();
    s.shell.handle_event(KeyEvent { "Escape", ModNone, true, false }, s.ctx);
    // Escape also dismisses an overlay opened by snap.
    EXPECT_FALSE(s.shell.sidebar_overlaid());
    // Widening docks it, and narrowing again does not bring the overlay back.
    s.shell.snap();
    s.layout(1000);
    s.layout(500);
    // Docking on the wide layout ends the snapped state, so a later narrow layout starts folded.
    EXPECT_FALSE(s.shell.sidebar_overlaid());
    // Snapped before the first layout, as a screenshot scene does: it shows.
    Shell fresh;
    fresh.shell.snap();
    fresh.layout(500);
    // A snap made before any layout is remembered and applied by the first narrow layout.
    EXPECT_TRUE(fresh.shell.sidebar_overlaid());
}

TEST(NavShell, StructureDirtyComesUpFromDeepChildren)
{
    Shell s;
    auto column = std::make_unique<Column>();
    auto probe = std::make_unique<Probe>();
    Probe* deep = probe.get();
    column->push(std::move(probe));
    s.shell.set_content(std::move(column));
    EXPECT_TRUE(s.shell.take_structure_dirty());
    // Replacing the content marks the structure dirty once; reading the flag clears it.
    EXPECT_FALSE(s.shell.take_structure_dirty());
    deep->dirty = true;
    // The flag is set on a Probe inside a Column inside the shell, and the shell still reports it.
    EXPECT_TRUE(s.shell.take_structure_dirty());
    EXPECT_FALSE(s.shell.take_structure_dirty());
}

TEST(Motion, SpinnersAskForFramesOnlyWithMotion)
{
    Theme still;
    still.reduced_motion = true;
    // The same checks run under the standard theme and under one with reduced_motion set; frames
    // are expected only in the first pass.
    for (bool reduced : { false, true }) {
        Context ctx;
        ctx.theme = reduced ? &still : &Theme::standard();
        Spinner spinner;
        spinner.apply_layout(Rect::from_xywh(0, 0, 28, 28), ctx);
        EmptyState page("Loading", "");
        page.with_spinner();
        page.apply_layout(Rect::from_xywh(0, 0, 400, 300), ctx);
        EXPECT_EQ(spinner.needs_animation_frame(ctx.now), !reduced);
        EXPECT_EQ(page.needs_animation_frame(ctx.now), !reduced);
        spinner.set_active(false);
        // A spinner that is no longer active asks for no frames whatever the theme says.
        EXPECT_FALSE(spinner.needs_animation_frame(ctx.now));
    }
}
