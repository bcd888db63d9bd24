/*
 * Table-driven tests for SelectionModel. Each case replays a sequence of clicks with Ctrl, Super
 * or Shift, cursor moves, select-all, clear and count changes. It then compares the ascending
 * selection, the primary (cursor) index and the anchor, and probes is_selected for every index
 * from 0 to 9. Further tests check that the selection is stored as ranges, so a million entries
 * stay one range and a toggle splits it in two. They also check that restoring from a list sorts
 * it, drops duplicates and drops indices past the count.
 */
#include "platform/ui/widgets/selection_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ui::ModCtrl;
using platform::ui::Modifiers;
using platform::ui::ModNone;
using platform::ui::ModShift;
using platform::ui::ModSuper;
using platform::ui::SelectionModel;

namespace {

// One step of a user's sequence: a click with modifiers, or a cursor move.
struct Step {
    // Kind picks which model call a step makes; index is that call's argument, serves as the item
    // count for All and Count, and is ignored by Clear.
    enum Kind { Click, Move, MoveExtend, All, Clear, Count } kind;
    std::size_t index;
    // Modifiers matter only for Click steps.
    Modifiers mods = ModNone;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::size_t> selected;
    std::optional<std::size_t> primary;
    // primary and anchor are empty when the model is expected to hold none, as after clear.
    std::optional<std::size_t> anchor;
};

void run(SelectionModel& model, Step const& step)
{
    switch (step.kind) {
    case Step::Click: model.apply_click(step.index, step.mods); break;
    case Step::Move: model.move_to(step.index, false); break;
    case Step::MoveExtend: model.move_to(step.index, true); break;
    // select_all takes an item count, so All with 6 selects indices 0 to 5.
    case Step::All: model.select_all(step.index); break;
    case Step::Clear: model.clear(); break;
    // set_count drops every selected index, the cursor and the anchor that fall at or past the new
    // count.
    case Step::Count: model.set_count(step.index); break;
    }
}

}

TEST(SelectionModel, ClickAndKeySequences)
{
    using S = Step;
    // Worked case: click 4 sets cursor and anchor to 4; shift-click 8 selects 4–8; shift-click 2
    // replaces that with 2–4, keeps anchor 4 and moves primary to 2. In "shrinking", count 4 drops
    // 4–6 and the cursor at 6, but the anchor at 2 survives.
    std::vector<Case> const cases = {
        { "plain click selects only", { { S::Click, 3 }, { S::Click, 5 } }, { 5 }, 5, 5 },
        { "ctrl toggles on and off", { { S::Click, 1 }, { S::Click, 4, ModCtrl }, { S::Click, 1, ModCtrl } }, { 4 }, 1, 1 },
        { "super is the primary modifier too", { { S::Click, 1 }, { S::Click, 2, ModSuper } }, { 1, 2 }, 2, 2 },
        { "shift extends from the anchor", { { S::Click, 2 }, { S::Click, 5, ModShift } }, { 2, 3, 4, 5 }, 5, 2 },
        { "shift backwards", { { S::Click, 5 }, { S::Click, 2, ModShift } }, { 2, 3, 4, 5 }, 2, 5 },
        { "second shift click replaces the range", { { S::Click, 4 }, { S::Click, 8, ModShift }, { S::Click, 2, ModShift } }, { 2, 3, 4 }, 2, 4 },
        { "ctrl+shift adds the range", { { S::Click, 0 }, { S::Click, 5, ModCtrl }, { S::Click, 7, ModCtrl | ModShift } }, { 0, 5, 6, 7 }, 7, 5 },
        { "shift without anchor selects the one", { { S::Click, 3, ModShift } }, { 3 }, 3, 3 },
        { "shift+down twice from 2", { { S::Move, 2 }, { S::MoveExtend, 3 }, { S::MoveExtend, 4 } }, { 2, 3, 4 }, 4, 2 },
        { "move without extend collapses", { { S::Click, 1 }, { S::Click, 3, ModShift }, { S::Move, 6 } }, { 6 }, 6, 6 },
        { "toggle splits a range", { { S::All, 6 }, { S::Click, 2, ModCtrl } }, { 0, 1, 3, 4, 5 }, 2, 2 },
        { "toggle joins ranges", { { S::Click, 1 }, { S::Click, 3, ModCtrl }, { S::Click, 2, ModCtrl } }, { 1, 2, 3 }, 2, 2 },
        { "clear drops cursor and anchor", { { S::Click, 1 }, { S::Clear, 0 } }, {}, std::nullopt, std::nullopt },
        { "shrinking drops indices, cursor, anchor", { { S::Click, 2 }, { S::Click, 6, ModShift }, { S::Count, 4 } }, { 2, 3 }, std::nullopt, 2 },
        { "clicks past the count are ignored", { { S::Count, 3 }, { S::Click, 1 }, { S::Click, 9 } }, { 1 }, 1, 1 },
    };
    for (auto const& c : cases) {
        SelectionModel model;
        for (auto const& step : c.steps)
            run(model, step);
        EXPECT_EQ(model.selected(), c.selected) << c.name;
        EXPECT_EQ(model.primary(), c.primary) << c.name;
        EXPECT_EQ(model.anchor(), c.anchor) << c.name;
        // Every index the cases touch lies in 0–9, so this probe covers both selected and
        // unselected ones.
        for (std::size_t i = 0; i < 10; ++i) {
            bool const expected = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
            EXPECT_EQ(model.is_selected(i), expected) << c.name << " index " << i;
        }
    }
}

TEST(SelectionModel, MillionEntriesStayCheap)
{
    SelectionModel model;
    model.select_all(1'000'000);
    EXPECT_EQ(model.ranges().size(), 1u);
    EXPECT_EQ(model.selected_count(), 1'000'000u);
    model.toggle(500'000);
    // Toggling off the middle entry splits the single range in two instead of listing entries.
    EXPECT_EQ(model.ranges().size(), 2u);
    EXPECT_FALSE(model.is_selected(500'000));
    EXPECT_TRUE(model.is_selected(999'999));
    EXPECT_EQ(model.selected().size(), 999'999u);
    model.set_count(10);
    // Shrinking to 10 keeps indices 0–9, all still selected, since only 500'000 was toggled off.
    EXPECT_EQ(model.selected().size(), 10u);
}

TEST(SelectionModel, RestoreSortsAndDropsOutOfRange)
{
    SelectionModel model(5);
    std::vector<std::size_t> const indices { 4, 0, 1, 9, 1 };
    // With count 5, index 9 is dropped, the repeated 1 appears once and the rest are sorted;
    // primary 4 is in range and kept.
    model.set_selection(indices, 4);
    EXPECT_EQ(model.selected(), (std::vector<std::size_t> { 0, 1, 4 }));
    EXPECT_EQ(model.primary(), 4u);
    model.set_selection(indices, 7);
    // A primary past the count is not kept.
    EXPECT_EQ(model.primary(), std::nullopt);
}
