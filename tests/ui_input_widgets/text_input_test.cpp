/*
 * Tests TextInput editing, key routing, dirty tracking, pointer mapping and horizontal scrolling.
 * A fixture gives each test a focused 300 by 34 input wired through the context to an in-memory
 * clipboard. Cases feed key, text and pointer events through handle_event and compare text, caret
 * and anchor, all of which are byte offsets into UTF-8 text.
 */
#include "platform/ui/clipboard.hpp"
#include "platform/ui/widgets/text_input.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Wraps an event so key presses and typed text can share one list of steps.
struct Step {
    Event event;
};

Step key(std::string k, Modifiers mods = ModNone) { return { KeyEvent { std::move(k), mods } }; }
Step type(std::string text) { return { TextInputEvent { std::move(text) } }; }

// A UTF-8 continuation byte has 10 as its top two bits, so any other byte, or the end of the text,
// is a character start. at equal to size is the only offset allowed past the last byte.
bool on_char_start(std::string const& text, std::size_t at)
{
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80);
}

struct Fixture {
    MemoryClipboard clipboard;
    Context ctx;
    TextInput input { "test.input" };

    Fixture()
    {
        // Copy, cut and paste reach the clipboard through this pointer in the context.
        ctx.clipboard = &clipboard;
        input.apply_layout_external({ 0, 0, 300, 34 });
        input.set_focus(true);
    }
};

}

TEST(TextInput, Editing)
{
    struct Case {
        char const* name;
        char const* initial;       // caret at its end
        std::vector<Step> steps;
        char const* text;
        std::size_t caret;
        std::size_t anchor;
        char const* clipboard = nullptr; // before the steps
    };
    // Offsets count bytes: é takes 2 and the emoji 4. In a😀b, two lefts from 6 go to 5 and then 1,
    // and selecting all of a😀 gives caret 5, anchor 0. A pasted tab and each line break, CRLF
    // counting as one, become single spaces, giving 14 bytes. The invalid byte 0xff becomes the
    // 3-byte U+FFFD, so the caret ends at 4.
    Case const cases[] = {
        { "typing appends", "", { type("ab"), type("c") }, "abc", 3, 3 },
        { "home then type", "abc", { key("Home"), type("x") }, "xabc", 1, 1 },
        { "end after home", "abc", { key("Home"), key("End") }, "abc", 3, 3 },
        { "backspace removes a two-byte letter whole", "aé", { key("Backspace") }, "a", 1, 1 },
        { "backspace removes a base letter with its combining mark", "xe\u0301", { key("Backspace") }, "x", 1, 1 },
        { "left steps over an emoji", "a😀b", { key("ArrowLeft"), key("ArrowLeft") }, "a😀b", 1, 1 },
        { "delete removes an emoji whole", "a😀b", { key("Home"), key("ArrowRight"), key("Delete") }, "ab", 1, 1 },
        { "delete at the end does nothing", "ab", { key("Delete") }, "ab", 2, 2 },
        { "backspace at the start does nothing", "ab", { key("Home"), key("Backspace") }, "ab", 0, 0 },
        { "ctrl+left to word starts", "hello brave world", { key("ArrowLeft", ModCtrl), key("ArrowLeft", ModCtrl) },
            "hello brave world", 6, 6 },
        { "ctrl+right to word ends", "hello brave world", { key("Home"), key("ArrowRight", ModCtrl), key("ArrowRight", ModCtrl) },
            "hello brave world", 11, 11 },
        { "word moves stop at path separators", "~/Documents/report", { key("ArrowLeft", ModCtrl) }, "~/Documents/report", 12, 12 },
        { "shift extends, typing replaces", "abc", { key("ArrowLeft", ModShift), key("ArrowLeft", ModShift), type("Z") },
            "aZ", 2, 2 },
        { "shift+home selects to the start", "abc", { key("ArrowLeft"), key("Home", ModShift) }, "abc", 0, 2 },
        { "ctrl+shift+left selects a word", "foo bar", { key("ArrowLeft", ModCtrl | ModShift) }, "foo bar", 4, 7 },
        { "left collapses a selection to its start", "abcd", { key("ArrowLeft", ModShift), key("ArrowLeft", ModShift), key("ArrowLeft") },
            "abcd", 2, 2 },
        { "right collapses a selection to its end", "abcd", { key("Home"), key("ArrowRight", ModShift), key("ArrowRight") },
            "abcd", 1, 1 },
        { "ctrl+a then backspace clears", "abc", { key("a", ModCtrl), key("Backspace") }, "", 0, 0 },
        { "ctrl+a selects everything", "a😀", { key("Home"), key("a", ModCtrl) }, "a😀", 5, 0 },
        { "ctrl+backspace deletes the word before", "foo bar", { key("Backspace", ModCtrl) }, "foo ", 4, 4 },
        { "ctrl+delete deletes the word after", "foo bar", { key("Home"), key("Delete", ModCtrl) }, " bar", 0, 0 },
        { "paste inserts at the caret", "ab", { key("ArrowLeft"), key("v", ModCtrl) }, "aXYb", 3, 3, "XY" },
        { "paste replaces the selection", "abc", { key("a", ModCtrl), key("v", ModCtrl) }, "é", 2, 2, "é" },
        { "paste of several lines stays on one", "", { key("v", ModCtrl) }, "one two  three", 14, 14, "one\ntwo\t\r\nthree" },
        { "copy then paste duplicates", "ab", { key("a", ModCtrl), key("c", ModCtrl), key("End"), key("v", ModCtrl) }, "abab", 4, 4 },
        { "cut removes the selection", "abc", { key("ArrowLeft", ModShift), key("x", ModCtrl), key("Home"), key("v", ModCtrl) },
            "cab", 1, 1 },
        { "invalid bytes become replacement characters", "", { type("a\xff") }, "a\xEF\xBF\xBD", 4, 4 },
        { "control characters are dropped", "", { type(std::string("a\x01\x7f" "b", 4)) }, "ab", 2, 2 },
        { "a combining mark typed after a letter joins it", "e", { type("\u0301"), key("ArrowLeft") }, "e\u0301", 0, 0 },
    };
    // Word moves in hello brave world: Ctrl+Left from 17 stops at 12, then 6; Ctrl+Right from 0
    // stops at 5, then 11. In the path case, / ends a word, so the caret stops at 12, the start of
    // report.
    for (auto const& c : cases) {
        Fixture f;
        if (c.clipboard)
            f.clipboard.set_text(c.clipboard);
        f.input.set_text(c.initial);
        for (auto const& step : c.steps) {
            f.input.handle_event(step.event, f.ctx);
            // Caret and anchor must sit on character starts after every step, not only the last.
            EXPECT_TRUE(on_char_start(f.input.text(), f.input.caret())) << c.name;
            EXPECT_TRUE(on_char_start(f.input.text(), f.input.anchor())) << c.name;
        }
        EXPECT_EQ(f.input.text(), c.text) << c.name;
        EXPECT_EQ(f.input.caret(), c.caret) << c.name;
        EXPECT_EQ(f.input.anchor(), c.anchor) << c.name;
    }
}

TEST(TextInput, KeysItLeavesToItsOwner)
{
    Fixture f;
    struct Case {
        Step step;
        EventResult result;
    } const cases[] = {
        { key("a"), EventResult::Handled },          // its text follows as text input
        { key(" "), EventResult::Handled },
        { key("ä"), EventResult::Handled },
        { key("Enter"), EventResult::Ignored },
        { key("Escape"), EventResult::Ignored },
        { key("Tab"), EventResult::Ignored },
        { key("ArrowDown"), EventResult::Ignored },
        { key("F5"), EventResult::Ignored },
        { key("l", ModCtrl), EventResult::Ignored },
        { key("a", ModAlt), EventResult::Ignored },
        { key("Home"), EventResult::Handled },
    };
    // Printable keys are Handled but never insert, since their text arrives separately as text
    // input. Enter, Escape, Tab, ArrowDown, F5 and Ctrl or Alt chords are left to the owner.
    for (auto const& c : cases)
        EXPECT_EQ(f.input.handle_event(c.step.event, f.ctx), c.result) << std::get<KeyEvent>(c.step.event).key;
    EXPECT_EQ(f.input.text(), "") << "key events never insert text";
    // Without focus nothing reaches the text.
    f.input.set_focus(false);
    EXPECT_EQ(f.input.handle_event(type("x").event, f.ctx), EventResult::Ignored);
    EXPECT_EQ(f.input.handle_event(key("Home").event, f.ctx), EventResult::Ignored);
    EXPECT_EQ(f.input.text(), "");
}

TEST(TextInput, DirtyOnlyAfterUserEdits)
{
    Fixture f;
    f.input.set_text("abc");
    // set_text is a programmatic change and End only moves the caret, so neither marks the input
    // dirty. take_dirty clears the flag it returns.
    EXPECT_FALSE(f.input.take_dirty());
    f.input.handle_event(key("End").event, f.ctx);
    EXPECT_FALSE(f.input.take_dirty());
    f.input.handle_event(type("d").event, f.ctx);
    EXPECT_TRUE(f.input.take_dirty());
    EXPECT_FALSE(f.input.take_dirty());
    f.input.handle_event(key("Backspace").event, f.ctx);
    EXPECT_TRUE(f.input.take_dirty());
}

TEST(TextInput, PointerPlacesTheCaretAndDragsASelection)
{
    Fixture f;
    f.input.set_text("hello world");
    // Positions and x coordinates agree at every boundary, and grow left to right.
    double last = -1;
    for (std::size_t i = 0; i <= f.input.text().size(); ++i) {
        double const x = f.input.x_of(i);
        EXPECT_GT(x, last);
        last = x;
        // An x 0.4 past a boundary still maps back to that boundary.
        EXPECT_EQ(f.input.offset_at(x + 0.4), i);
    }
    EXPECT_EQ(f.input.x_of(0), TextInput::horizontal_padding);
    EXPECT_EQ(f.input.offset_at(-20), 0u);
    // Points left of the text clamp to 0, and points far to the right clamp to the length, 11.
    EXPECT_EQ(f.input.offset_at(1000), 11u);

    // 17 is mid-height in the 34-high box.
    double const y = 17;
    f.input.handle_event(PointerButtonEvent { { f.input.x_of(2), y }, PointerButton::Primary, true }, f.ctx);
    EXPECT_EQ(f.input.caret(), 2u);
    f.input.handle_event(PointerMoveEvent { { f.input.x_of(7), y } }, f.ctx);
    f.input.handle_event(PointerButtonEvent { { f.input.x_of(7), y }, PointerButton::Primary, false }, f.ctx);
    EXPECT_EQ(f.input.selection(), (std::pair<std::size_t, std::size_t> { 2, 7 }));
    EXPECT_EQ(f.input.selected_text(), "llo w");
    // Moves after the release select nothing more; a shift-press extends.
    f.input.handle_event(PointerMoveEvent { { f.input.x_of(9), y } }, f.ctx);
    EXPECT_EQ(f.input.caret(), 7u);
    // Advancing the clock a second keeps this press from pairing with the earlier one as a double
    // press.
    f.ctx.now += std::chrono::seconds(1);
    f.input.handle_event(PointerButtonEvent { { f.input.x_of(9), y }, PointerButton::Primary, true, ModShift }, f.ctx);
    EXPECT_EQ(f.input.selection(), (std::pair<std::size_t, std::size_t> { 2, 9 }));
    // A double press selects the word under it.
    f.ctx.now += std::chrono::seconds(1);
    // Two press and release pairs at one point at the same instant make a double press. Offset 8
    // lies in world, bytes 6 to 11.
    for (int i = 0; i < 2; ++i) {
        f.input.handle_event(PointerButtonEvent { { f.input.x_of(8), y }, PointerButton::Primary, true }, f.ctx);
        f.input.handle_event(PointerButtonEvent { { f.input.x_of(8), y }, PointerButton::Primary, false }, f.ctx);
    }
    EXPECT_EQ(f.input.selected_text(), "world");
}

TEST(TextInput, LongTextScrollsToKeepTheCaretInView)
{
    Fixture f;
    f.input.apply_layout_external({ 0, 0, 120, 34 });
    f.input.set_text(std::string(200, 'w'));
    // Two hundred letters are far wider than 120, so the view scrolls until the caret at the end
    // sits within 2 px left of the inner right edge.
    auto const box_right = 120 - TextInput::horizontal_padding;
    EXPECT_LE(f.input.x_of(f.input.caret()), box_right);
    EXPECT_GE(f.input.x_of(f.input.caret()), box_right - 2);
    f.input.handle_event(key("Home").event, f.ctx);
    // Home scrolls back, so offset 0 is at the left padding again.
    EXPECT_EQ(f.input.x_of(0), TextInput::horizontal_padding);
}
