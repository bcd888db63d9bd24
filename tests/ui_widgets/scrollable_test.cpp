#include "platform/ui/widgets/scrollable.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace platform::ui;

namespace {

// A list of fixed-height rows that remembers where it was placed and what it was shown.
class Rows : public Widget, public ScrollContent {
public:
    explicit Rows(double height) : m_height(height) { }
    Size content_size(double width) const override { return { width, m_height }; }
    void set_visible_clip(Rect clip) override { visible = clip; }
    void set_height(double h) { m_height = h; }
    Rect visible;

private:
    double m_height;
};

class MemoryStore : public OffsetStore {
public:
    std::optional<double> load(std::string const& key) override
    {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void store(std::string const& key, double offset) override { values[key] = offset; }
    std::map<std::string, double> values;
};

struct Fixture {
    Context ctx;
    Scrollable scroller;
    Rows* rows;
    explicit Fixture(double content_height)
    {
        auto child = std::make_unique<Rows>(content_height);
        rows = child.get();
        scroller.with_child(std::move(child));
        scroller.apply_layout(Rect::from_xywh(10, 100, 300, 400), ctx);
    }
    // Turns the wheel `down` steps towards the user (a negative delta), moving further into the content.
    EventResult wheel(double down, ScrollUnit unit = ScrollUnit::Lines, Modifiers mods = ModNone)
    {
        return scroller.handle_event(ScrollEvent { { 50, 200 }, 0, -down, unit, mods }, ctx);
    }
};

}

TEST(Scrollable, WheelScrollsAndClampsToContent)
{
    Fixture f(1000);
    EXPECT_EQ(f.scroller.max_offset(), 600);
    EXPECT_EQ(f.wheel(3), EventResult::Handled);
    EXPECT_EQ(f.scroller.offset(), 3 * Scrollable::line_height);
    // The child moves with the offset and learns which part of it shows.
    EXPECT_EQ(f.rows->bounds().top, 100 - 120);
    EXPECT_EQ(f.rows->visible, Rect::from_xywh(10, 100, 300, 400));
    f.wheel(25, ScrollUnit::Pixels);
    EXPECT_EQ(f.scroller.offset(), 145);
    f.wheel(100);
    EXPECT_EQ(f.scroller.offset(), 600);
    f.wheel(-100);
    EXPECT_EQ(f.scroller.offset(), 0);
    // Primary + wheel is never a scroll.
    EXPECT_EQ(f.wheel(3, ScrollUnit::Lines, ModCtrl), EventResult::Ignored);
    EXPECT_EQ(f.scroller.offset(), 0);
}

TEST(Scrollable, ResizeAndShrinkingContentClamp)
{
    Fixture f(1000);
    f.scroller.set_offset(600);
    f.scroller.apply_layout(Rect::from_xywh(10, 100, 300, 700), f.ctx);
    EXPECT_EQ(f.scroller.offset(), 300);
    f.rows->set_height(500);
    f.scroller.apply_layout(Rect::from_xywh(10, 100, 300, 700), f.ctx);
    EXPECT_EQ(f.scroller.offset(), 0);
    EXPECT_TRUE(f.scroller.scrollbar_thumb().is_empty());
    // Content shorter than the viewport is laid out to fill it.
    EXPECT_EQ(f.rows->bounds().height(), 700);
}

TEST(Scrollable, ScrollToVisibleMovesTheLeast)
{
    struct Case {
        double start;
        Rect target;
        double expected;
    };
    Case const cases[] = {
        { 0, Rect::from_xywh(0, 100, 300, 40), 0 },      // already visible
        { 0, Rect::from_xywh(0, 380, 300, 40), 20 },     // below: bottom edge aligns
        { 300, Rect::from_xywh(0, 200, 300, 40), 200 },  // above: top edge aligns
        { 0, Rect::from_xywh(0, 100, 300, 500), 100 },   // taller than the viewport: its top
        { 0, Rect::from_xywh(0, 980, 300, 40), 600 },    // past the end: clamped
    };
    for (auto const& c : cases) {
        Fixture f(1000);
        f.scroller.set_offset(c.start);
        f.scroller.scroll_to_visible(c.target);
        EXPECT_EQ(f.scroller.offset(), c.expected) << c.target.top;
        EXPECT_EQ(f.scroller.viewport(), Rect::from_xywh(0, c.expected, 300, 400));
    }
    // A rectangle taken from the laid-out child converts back to content coordinates.
    Fixture f(1000);
    f.wheel(2);
    EXPECT_EQ(f.scroller.to_content(Rect::from_xywh(10, 100, 300, 40)), Rect::from_xywh(0, 80, 300, 40));
}

TEST(Scrollable, PersistedOffsetSurvivesRebuild)
{
    MemoryStore store;
    store.values["folder:/a"] = 250;
    Context ctx;
    {
        Scrollable s(std::make_unique<Rows>(1000));
        s.with_persisted_offset("folder:/a", &store);
        s.apply_layout(Rect::from_xywh(0, 0, 300, 400), ctx);
        EXPECT_EQ(s.offset(), 250);
        // One line towards the user: further into the content.
        s.handle_event(ScrollEvent { { 5, 5 }, 0, -1, ScrollUnit::Lines, ModNone }, ctx);
        EXPECT_EQ(store.values["folder:/a"], 290);
        // A smaller window clamps what is shown but keeps the stored place.
        s.apply_layout(Rect::from_xywh(0, 0, 300, 900), ctx);
        EXPECT_EQ(s.offset(), 100);
        EXPECT_EQ(store.values["folder:/a"], 290);
    }
    Scrollable rebuilt(std::make_unique<Rows>(1000));
    rebuilt.with_persisted_offset("folder:/a", &store);
    rebuilt.apply_layout(Rect::from_xywh(0, 0, 300, 400), ctx);
    EXPECT_EQ(rebuilt.offset(), 290);

    // Rebuilt while the content is still short (loading): the place comes back once it fits.
    auto rows = std::make_unique<Rows>(0);
    Rows* raw = rows.get();
    Scrollable loading(std::move(rows));
    loading.with_persisted_offset("folder:/a", &store);
    loading.apply_layout(Rect::from_xywh(0, 0, 300, 400), ctx);
    EXPECT_EQ(loading.offset(), 0);
    raw->set_height(1000);
    loading.apply_layout(Rect::from_xywh(0, 0, 300, 400), ctx);
    EXPECT_EQ(loading.offset(), 290);
    EXPECT_EQ(store.values["folder:/a"], 290);
}

TEST(Scrollable, ScrollbarShowsOnScrollAndFades)
{
    Fixture f(1000);
    auto const t0 = f.ctx.now;
    EXPECT_EQ(f.scroller.scrollbar_alpha(t0), 0);
    f.wheel(1);
    EXPECT_EQ(f.scroller.scrollbar_alpha(t0), 1);
    EXPECT_FALSE(f.scroller.needs_animation_frame(t0));
    auto const fading = t0 + std::chrono::milliseconds(1150);
    EXPECT_GT(f.scroller.scrollbar_alpha(fading), 0);
    EXPECT_LT(f.scroller.scrollbar_alpha(fading), 1);
    EXPECT_TRUE(f.scroller.needs_animation_frame(fading));
    EXPECT_EQ(f.scroller.scrollbar_alpha(t0 + std::chrono::seconds(2)), 0);
    // The thumb sits at the top when scrolled one line of 600.
    Rect const thumb = f.scroller.scrollbar_thumb();
    EXPECT_NEAR(thumb.height(), (400 - 6) * 0.4, 0.01);
}
