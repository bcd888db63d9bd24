/*
 * Tests the Autocomplete widget against a fixed list of five places. It first checks
 * filter_completions alone, then uses a fixture that lays the field out in an 800 by 600 viewport
 * and starts editing with a provider that completes only the text after the last slash. Events go
 * through handle_event, and the tests read the list, the highlight, the input text and the outcome
 * returned by take_outcome.
 */
#include "platform/ui/widgets/autocomplete.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Tests index rows by this order; row 2, desktop.ini, is the only file. Émile checks case folding
// beyond ASCII.
std::vector<Completion> const places = {
    { "Documents", "~/Documents/", Glyph::Folder },
    { "Downloads", "~/Downloads/", Glyph::Folder },
    { "desktop.ini", "~/desktop.ini", Glyph::File },
    { "Music", "~/Music/", Glyph::Folder },
    { "Émile", "~/Émile/", Glyph::Folder },
};

std::vector<std::string> labels(std::vector<Completion> const& list)
{
    std::vector<std::string> out;
    for (auto const& c : list)
        out.push_back(c.label);
    return out;
}

// Completes the last path component against the fixed list.
std::vector<Completion> provider(std::string_view text)
{
    // Without a slash the whole text is the prefix; with one, only what follows it is, so ~/Do
    // filters on Do.
    auto slash = text.rfind('/');
    return filter_completions(places, slash == std::string_view::npos ? text : text.substr(slash + 1));
}

Event key(std::string k) { return KeyEvent { std::move(k) }; }

struct Fixture {
    Context ctx;
    Autocomplete field;

    Fixture()
    {
        field.with_id("test.path").with_placeholder("Type a location");
        field.set_viewport({ 0, 0, 800, 600 });
        // The field spans y 20 to 54, so the list below it starts at 54 plus list_gap.
        field.apply_layout({ 100, 20, 500, 54 }, ctx);
        // Editing starts empty, so all five places are listed at once.
        field.begin_edit("", provider);
    }
    void send(Event const& e) { field.handle_event(e, ctx); }
};

}

TEST(Autocomplete, FiltersByPrefixIgnoringCase)
{
    struct Case {
        char const* typed;
        std::vector<std::string> expected;
    } const cases[] = {
        { "", { "Documents", "Downloads", "desktop.ini", "Music", "Émile" } },
        { "do", { "Documents", "Downloads" } },
        { "D", { "Documents", "Downloads", "desktop.ini" } },
        { "DOWN", { "Downloads" } },
        { "émi", { "Émile" } },
        { "usic", {} },
        { "Musicals", {} },
    };
    // Matching is by prefix only: usic is inside Music but matches nothing, and a text longer than
    // every label matches nothing.
    for (auto const& c : cases)
        EXPECT_EQ(labels(filter_completions(places, c.typed)), c.expected) << c.typed;
}

TEST(Autocomplete, ListFollowsTheTypedText)
{
    Fixture f;
    EXPECT_EQ(f.field.completions().size(), 5u);
    f.send(TextInputEvent { "m" });
    EXPECT_EQ(labels(f.field.completions()), (std::vector<std::string> { "Music" }));
    f.send(key("Backspace"));
    EXPECT_EQ(f.field.completions().size(), 5u);
    f.send(TextInputEvent { "zz" });
    // zz leaves no match, so the list is hidden and its rect is empty rather than sized for zero
    // rows.
    EXPECT_FALSE(f.field.list_visible());
    EXPECT_TRUE(f.field.list_rect().is_empty());
}

TEST(Autocomplete, KeyboardSelection)
{
    struct Case {
        char const* name;
        std::vector<char const*> keys;
        std::optional<std::size_t> highlight;
        char const* text;
        std::optional<AutocompleteOutcome> outcome;
    } const cases[] = {
        { "down enters the list", { "ArrowDown" }, 0, "", {} },
        { "down moves on", { "ArrowDown", "ArrowDown" }, 1, "", {} },
        { "down stops at the last", { "End", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown" }, 4, "", {} },
        { "up from the first returns to the field", { "ArrowDown", "ArrowUp" }, {}, "", {} },
        { "up in the field stays", { "ArrowUp" }, {}, "", {} },
        { "enter takes the highlighted entry and asks again", { "ArrowDown", "ArrowDown", "Enter" }, {}, "~/Downloads/", {} },
        { "tab takes the first entry", { "Tab" }, {}, "~/Documents/", {} },
        { "enter without a highlight submits", { "Enter" }, {}, "", AutocompleteOutcome { true, "" } },
        { "escape ends without a text", { "ArrowDown", "Escape" }, {}, "", AutocompleteOutcome { false, "" } },
    };
    // Each case starts from a fresh fixture with empty text. From the field, ArrowDown enters the
    // list at 0, and further presses stop at the last index, 4.
    for (auto const& c : cases) {
        Fixture f;
        for (auto const* k : c.keys)
            f.send(key(k));
        EXPECT_EQ(f.field.highlighted(), c.highlight) << c.name;
        EXPECT_EQ(f.field.input().text(), c.text) << c.name;
        auto outcome = f.field.take_outcome();
        ASSERT_EQ(outcome.has_value(), c.outcome.has_value()) << c.name;
        if (outcome) {
            EXPECT_EQ(outcome->submitted, c.outcome->submitted) << c.name;
            EXPECT_EQ(outcome->text, c.outcome->text) << c.name;
        }
    }
}

TEST(Autocomplete, BeginEditSelectsAllAndTypingReplacesIt)
{
    Fixture f;
    f.field.begin_edit("~/Documents", provider);
    EXPECT_EQ(f.field.input().selected_text(), "~/Documents");
    f.send(TextInputEvent { "Mu" });
    EXPECT_EQ(f.field.input().text(), "Mu");
    EXPECT_EQ(labels(f.field.completions()), (std::vector<std::string> { "Music" }));
    f.send(key("Enter"));
    EXPECT_EQ(f.field.take_outcome()->text, "Mu");
    f.field.close();
    EXPECT_FALSE(f.field.is_editing());
    EXPECT_EQ(f.field.input().text(), "");
    EXPECT_EQ(f.field.handle_event(TextInputEvent { "x" }, f.ctx), EventResult::Ignored);
}

TEST(Autocomplete, PointerChoosesAnEntryAndTheListStaysInView)
{
    Fixture f;
    auto const list = f.field.list_rect();
    EXPECT_EQ(list.top, 54 + Autocomplete::list_gap);
    // Top plus padding plus 2.5 rows lands halfway into index 2, desktop.ini.
    Point const third { list.left + 40, list.top + Autocomplete::list_padding + 2.5 * Autocomplete::row_height };
    f.send(PointerMoveEvent { third });
    EXPECT_EQ(f.field.highlighted(), 2u);
    // A press puts the entry's value, not its label, into the text.
    f.send(PointerButtonEvent { third, PointerButton::Primary, true });
    EXPECT_EQ(f.field.input().text(), "~/desktop.ini");

    // Near the bottom of the window the list opens above the field; near the right edge it shifts left.
    f.field.apply_layout({ 700, 540, 790, 574 }, f.ctx);
    f.field.set_text("");
    auto const above = f.field.list_rect();
    // With the field at y 540 to 574, the list ends list_gap above the field's top.
    EXPECT_EQ(above.bottom, 540 - Autocomplete::list_gap);
    EXPECT_LE(above.right, 800);
    EXPECT_GE(above.left, 0);
}
