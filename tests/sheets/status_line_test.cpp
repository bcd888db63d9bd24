/*
 * Checks four parts of the status line: status_line_text builds the text from an optional status,
 * the entry count and the selection count; truncate_scalars cuts text by UTF-8 character;
 * StatusLine places, shows and fades the corner pill; and activity_node turns an ActivityState
 * into an accessibility node. The pill tests share the Pill helper, which drives
 * StatusLine::update with a fixed content rectangle and explicit time points. Visibility can then
 * be checked at t0 and again after the bubble's hold and fade have run out, without depending on
 * the wall clock. Each table-driven test streams the case name into its expectation, so a failing
 * row names itself.
 */
#include "files_app/status_line.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace file_explorer::files_app;
using namespace platform::ui;

namespace {

// The catalog language is chosen once, on first use (inside a test, after this ran).
[[maybe_unused]] bool const environment_fixed = [] {
    // Any LC_ALL the runner set is overwritten, because the third argument 1 replaces an existing
    // value. The English strings expected below, such as "1 item" and "Trash is empty", rely on
    // this.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

}

TEST(StatusLineText, BaseAndSelection)
{
    struct Case {
        char const* name;
        std::optional<std::string> status;
        std::size_t entries;
        std::size_t selected;
        std::string expected;
    };
    // A present status replaces the item count but keeps the selection suffix. A present but empty
    // status still replaces the count, giving empty text. A selection of zero adds no suffix.
    Case const cases[] = {
        { "no entries", std::nullopt, 0, 0, "0 items" },
        { "one entry", std::nullopt, 1, 0, "1 item" },
        { "five entries", std::nullopt, 5, 0, "5 items" },
        { "two of five selected", std::nullopt, 5, 2, "5 items  ·  2 selected" },
        { "one of one selected", std::nullopt, 1, 1, "1 item  ·  1 selected" },
        { "status replaces the count", "Moved to Trash", 5, 0, "Moved to Trash" },
        { "status with a selection", "Copied", 5, 3, "Copied  ·  3 selected" },
        { "empty status is still the base", "", 5, 0, "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(status_line_text(c.status, c.entries, c.selected), c.expected) << c.name;
}

TEST(StatusLineText, TruncatesByCharacterNeverInsideOne)
{
    struct Case {
        char const* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // At 600 characters, this is longer than the 512 limit used below, so the cut is exercised.
    std::string const long_ascii(600, 'a');
    // Each "ü" is two UTF-8 bytes, so 512 characters are the first 1024 bytes, which the
    // expectation takes with substr.
    std::string umlauts;
    for (int i = 0; i < 600; ++i)
        umlauts += "ü";
    // The limit counts characters, not bytes. A sequence cut off at the end counts as one unit, so
    // limit 3 keeps "ab" and the lone lead byte. Each stray continuation byte counts as one, so
    // limit 2 keeps both and drops "x".
    Case const cases[] = {
        { "short text kept", "abc", 512, "abc" },
        { "ascii cut at the limit", long_ascii, 512, std::string(512, 'a') },
        { "two-byte characters counted once", umlauts, 512, umlauts.substr(0, 1024) },
        { "four-byte character kept whole", "a😀b", 2, "a😀" },
        { "cut-off sequence at the end", "ab\xe2\x82", 3, "ab\xe2" },
        { "stray continuation bytes count alone", "\x80\x80x", 2, "\x80\x80" },
        { "zero limit", "abc", 0, "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(truncate_scalars(c.text, c.limit), c.expected) << c.name;
}

namespace {

// Every frame call is one StatusLine::update at a time the test chooses, always with the same
// content rectangle.
struct Pill {
    StatusLine line;
    Theme theme = Theme::standard();
    // Left, top, right, bottom: the corner test expects the pill's right and bottom edges at 1000
    // and 700 minus the theme's content margin.
    Rect content { 200, 50, 1000, 700 };
    TimePoint t0 = Clock::now();

    // An empty text hides the pill. The returned rectangle is where the pill is drawn, and it is
    // empty when hidden.
    Rect frame(std::string text, TimePoint at, Point pointer = { 0, 0 }, bool keep_readable = false)
    {
        return line.update({ content, std::move(text), keep_readable, pointer }, theme, at);
    }
    // 50 ms past the hold plus the fade-out, by which time a pill with nothing keeping it has
    // disappeared.
    static constexpr auto gone = StatusBubble::hold + StatusBubble::fade_out + std::chrono::milliseconds(50);
};

}

TEST(StatusPill, SitsInTheCornerAndHidesWhenEmpty)
{
    Pill p;
    auto pill = p.frame("5 items", p.t0);
    EXPECT_EQ(pill.right, 1000 - p.theme.content_margin);
    EXPECT_EQ(pill.bottom, 700 - p.theme.content_margin);
    EXPECT_GT(pill.width(), 0);
    EXPECT_TRUE(p.line.is_visible(p.t0));
    EXPECT_TRUE(p.frame("", p.t0).is_empty());
    EXPECT_FALSE(p.line.is_visible(p.t0));
}

TEST(StatusPill, ShowsAgainWhenTheTextChangesOnly)
{
    Pill p;
    p.frame("5 items", p.t0);
    // Repeating the same text later must not restart the bubble. Only a different string does, and
    // it shows at that same instant.
    auto const later = p.t0 + Pill::gone;
    p.frame("5 items", later);
    EXPECT_FALSE(p.line.is_visible(later)) << "same text does not bring the pill back";
    p.frame("5 items  ·  2 selected", later);
    EXPECT_TRUE(p.line.is_visible(later));
    EXPECT_EQ(p.line.shown_text(), "5 items  ·  2 selected");
}

TEST(StatusPill, HoverAreaAndStaysReadable)
{
    struct Case {
        char const* name;
        Point pointer;
        bool keep_readable;
        bool pinned;
        bool visible_later;
    };
    // The probe only measures where the pill lands for this text, so the pointer cases can be
    // placed relative to its edges. Each case then uses a fresh Pill.
    Pill probe;
    Rect const pill = probe.frame("Read-only archive", probe.t0);
    // The hover zone reaches 40 px to the left of the pill (41 misses) and at least 24 px above
    // it. The content's right edge falls outside. keep_readable or pinning keeps the pill visible
    // wherever the pointer is.
    Case const cases[] = {
        { "pointer away", { 300, 100 }, false, false, false },
        { "pointer on the pill", pill.center(), false, false, true },
        { "pointer 40 left of the pill", { pill.left - 40, pill.top }, false, false, true },
        { "pointer 41 left of the pill", { pill.left - 41, pill.top }, false, false, false },
        { "pointer 24 above the pill", { pill.left, pill.top - 24 }, false, false, true },
        { "pointer on the content's right edge", { probe.content.right, pill.top }, false, false, false },
        { "archive keeps it wherever the pointer is", { 300, 100 }, true, false, true },
        { "pinned", { 300, 100 }, false, true, true },
    };
    for (auto const& c : cases) {
        Pill p;
        if (c.pinned)
            p.line.pin(p.t0);
        p.frame("Read-only archive", p.t0, c.pointer, c.keep_readable);
        // A second frame after the bubble would have gone makes StatusLine judge hover and pinning
        // again at that later time.
        auto const later = p.t0 + Pill::gone;
        p.frame("Read-only archive", later, c.pointer, c.keep_readable);
        EXPECT_EQ(p.line.is_visible(later), c.visible_later) << c.name;
    }
}

TEST(StatusPill, ReducedMotionShowsAndHidesAtOnce)
{
    Pill p;
    p.line.set_reduced_motion(true);
    p.frame("Copied", p.t0);
    EXPECT_EQ(p.line.bubble().alpha(p.t0), 1.0);
    EXPECT_FALSE(p.line.is_fading(p.t0));
    // Only the hold is added here, with no fade_out. With reduced motion the pill is already
    // hidden 1 ms after the hold ends.
    auto const after_hold = p.t0 + StatusBubble::hold + std::chrono::milliseconds(1);
    EXPECT_FALSE(p.line.is_visible(after_hold));
}

TEST(ActivityNode, ValueByState)
{
    struct Case {
        char const* name;
        std::optional<std::string> load_error;
        bool loading;
        bool in_trash;
        std::size_t entries;
        std::string value;
        std::size_t children;
    };
    // A load error wins over loading and adds one Try Again child. Loading names the path.
    // Otherwise the value is the status text passed in (built with one selected), except for an
    // empty folder or an empty Trash.
    Case const cases[] = {
        { "load error wins", "Permission denied", true, false, 3, "Could not load folder: Permission denied. Try Again is available", 1 },
        { "loading", std::nullopt, true, false, 3, "Loading /home/u/Docs…", 0 },
        { "entries show the status line", std::nullopt, false, false, 3, "3 items  ·  1 selected", 0 },
        { "empty folder", std::nullopt, false, false, 0, "This folder is empty", 0 },
        { "empty Trash", std::nullopt, false, true, 0, "Trash is empty", 0 },
    };
    for (auto const& c : cases) {
        // The fields in order are path, load error, loading, in trash, entry count, status text, a
        // rectangle, and the retry button rectangle that the Try Again child must report.
        ActivityState state { "/home/u/Docs", c.load_error, c.loading, c.in_trash, c.entries,
            status_line_text(std::nullopt, c.entries, 1), { 0, 0, 800, 600 }, { 300, 400, 400, 434 } };
        auto const node = activity_node(state);
        EXPECT_EQ(node.label, "Files activity") << c.name;
        EXPECT_EQ(node.description, "Current folder: /home/u/Docs") << c.name;
        EXPECT_EQ(node.value, c.value) << c.name;
        ASSERT_EQ(node.children.size(), c.children) << c.name;
        if (c.children) {
            EXPECT_EQ(node.children[0].label, "Try Again");
            EXPECT_EQ(node.children[0].actions, std::vector<std::string> { "files-retry-folder" });
            EXPECT_EQ(node.children[0].bounds, state.retry_button);
        }
    }
}
