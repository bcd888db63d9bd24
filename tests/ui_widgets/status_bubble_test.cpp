/*
 * Tests the timing of StatusBubble. A poke fades it in over 150 ms, holds it at full until 3000 ms
 * after the poke, then fades it out, so it is hidden by 3400 ms. Poking again restarts the hold,
 * and during a fade-out the bubble rises from its current alpha rather than from zero. Hovering
 * pins it at full without asking for frames, and leaving starts a new hold. With reduced motion it
 * switches on and off at once.
 */
#include "platform/ui/widgets/status_bubble.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;
using std::chrono::milliseconds;

namespace {

// Every sample is an offset from one base an hour past the clock's epoch.
TimePoint at(int ms) { return TimePoint {} + std::chrono::hours(1) + milliseconds(ms); }

}

TEST(StatusBubble, FadesInHoldsAndFadesOut)
{
    StatusBubble bubble;
    EXPECT_FALSE(bubble.is_visible(at(0)));
    EXPECT_EQ(bubble.alpha(at(0)), 0);
    bubble.poke(at(0));

    struct Sample {
        int ms;
        double low, high;
        bool visible;
    };
    // Fade in over 150 ms, full for the 3 s hold, then a 400 ms fade out.
    Sample const samples[] = {
        { 0, 0, 0, true }, { 75, 0.49, 0.51, true }, { 150, 1, 1, true }, { 2999, 1, 1, true },
        { 3200, 0.49, 0.51, true }, { 3399, 0.0, 0.01, true }, { 3400, 0, 0, false },
    };
    for (auto const& s : samples) {
        EXPECT_GE(bubble.alpha(at(s.ms)), s.low) << s.ms;
        EXPECT_LE(bubble.alpha(at(s.ms)), s.high) << s.ms;
        EXPECT_EQ(bubble.is_visible(at(s.ms)), s.visible) << s.ms;
        // needs_frame tracks visibility here, so frames are requested through the hold and both
        // fades and stop at 3400.
        EXPECT_EQ(bubble.needs_frame(at(s.ms)), s.visible) << s.ms;
    }
    EXPECT_TRUE(bubble.is_fading(at(3200)));
    EXPECT_FALSE(bubble.is_fading(at(1000)));
    // During the hold, the next change is the start of the fade-out at 3000 ms.
    EXPECT_EQ(bubble.next_change(at(1000)), at(3000));
}

TEST(StatusBubble, PokeWhileShownRestartsTheHoldWithoutFlicker)
{
    StatusBubble bubble;
    bubble.poke(at(0));
    // The second poke restarts the hold, so alpha stays at 1 through 4900 and the fade begins at
    // 5000.
    bubble.poke(at(2000));
    EXPECT_EQ(bubble.alpha(at(2000)), 1);
    EXPECT_EQ(bubble.alpha(at(4900)), 1);
    // Poked again mid-fade: it comes back from where it was, not from zero.
    bubble.poke(at(5200));
    // At 5200 the fade begins at 5000 and lasts 400 ms, so alpha is near 0.5, hence above 0.4; it
    // then rises back to 1 by 5400.
    double const a = bubble.alpha(at(5200));
    EXPECT_GT(a, 0.4);
    EXPECT_GE(bubble.alpha(at(5250)), a);
    EXPECT_EQ(bubble.alpha(at(5400)), 1);
}

TEST(StatusBubble, HoverKeepsItUntilTheHoldAfterLeaving)
{
    StatusBubble bubble;
    bubble.poke(at(0));
    bubble.set_hover(true, at(1000));
    // While hovered, alpha stays at 1 a minute later and needs_frame is false.
    EXPECT_EQ(bubble.alpha(at(60'000)), 1);
    EXPECT_FALSE(bubble.needs_frame(at(60'000)));
    // Leaving starts a fresh hold: full until 62999, hidden by 63400.
    bubble.set_hover(false, at(60'000));
    EXPECT_EQ(bubble.alpha(at(62'999)), 1);
    EXPECT_FALSE(bubble.is_visible(at(63'400)));
    // Hovering the corner of a hidden pill does not bring it back.
    bubble.set_hover(true, at(70'000));
    EXPECT_FALSE(bubble.is_visible(at(70'000)));
    // Hovering mid-fade restores it.
    bubble.set_hover(false, at(70'000));
    bubble.poke(at(80'000));
    // At 83200 the bubble from the 80000 poke is halfway through fading; hovering brings it back
    // to full by 83400.
    bubble.set_hover(true, at(83'200));
    EXPECT_EQ(bubble.alpha(at(83'400)), 1);
}

TEST(StatusBubble, ReducedMotionShowsAndHidesAtOnce)
{
    StatusBubble bubble;
    bubble.set_reduced_motion(true);
    bubble.poke(at(0));
    EXPECT_EQ(bubble.alpha(at(0)), 1);
    EXPECT_EQ(bubble.alpha(at(2999)), 1);
    EXPECT_FALSE(bubble.is_fading(at(0)));
    // With reduced motion alpha jumps from 0 to 1 at the poke and back to 0 at 3000, with no fade
    // frames in between.
    EXPECT_EQ(bubble.alpha(at(3000)), 0);
    EXPECT_FALSE(bubble.is_visible(at(3000)));
    EXPECT_FALSE(bubble.needs_frame(at(3000)));
}
