/*
 * Tests the location chrome. breadcrumb_segments turns a folder into crumbs that start at a
 * workspace root, at home or at "/". layout_crumbs fits those crumbs into a width, keeping the
 * first and the current crumb around a single "…". The location text helpers show home as "~",
 * resolve typed text against a base folder, split it into a folder and a name prefix for
 * completion, and filter and sort listings. PathBar brings these together: it queues OpenPlace
 * when a crumb is pressed and OpenTypedLocation when typed text is submitted. The process locale
 * is fixed before any test runs.
 */
#include "views/breadcrumb_bar/breadcrumbs.hpp"
#include "views/path_bar/location_text.hpp"
#include "views/path_bar/path_bar.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace file_explorer;
using namespace platform::ui;
using std::filesystem::path;
using views::CrumbSegment;

namespace {

// Runs during static initialization, so the locale is set before the first test; the last argument
// 1 overwrites any value already set.
[[maybe_unused]] bool const environment_fixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

std::optional<path> const home { "/home/user" };
// One workspace root lies inside home, so the tests can check which of the two prefixes wins.
std::vector<path> const roots { "/home/user/workspace", "/var/workspace" };

std::vector<std::string> labels(std::vector<CrumbSegment> const& segments)
{
    std::vector<std::string> out;
    for (auto const& s : segments)
        out.push_back(s.label);
    return out;
}

}

TEST(Breadcrumbs, SegmentsStartAtWorkspaceHomeOrRoot)
{
    struct Case {
        path folder;
        std::vector<std::string> labels;
        path last_path;
        Glyph glyph;
    };
    // The cases show that a workspace root wins over home; that "/home/userx" is not under
    // "/home/user", because prefixes match whole components; and that doubled and trailing slashes
    // are dropped from labels and from the last path.
    Case const cases[] = {
        { "/home/user/Documents", { "Home", "Documents" }, "/home/user/Documents", Glyph::Home },
        { "/home/user", { "Home" }, "/home/user", Glyph::Home },
        { "/home/user/workspace/Team/Plans", { "workspace", "Team", "Plans" }, "/home/user/workspace/Team/Plans", Glyph::Workspace },
        { "/var/workspace", { "workspace" }, "/var/workspace", Glyph::Workspace },
        { "/etc/ssh", { "/", "etc", "ssh" }, "/etc/ssh", Glyph::Drive },
        { "/", { "/" }, "/", Glyph::Drive },
        { "/home/user//Music/", { "Home", "Music" }, "/home/user/Music", Glyph::Home },
        { "/home/userx", { "/", "home", "userx" }, "/home/userx", Glyph::Drive },
    };
    for (auto const& c : cases) {
        auto const segments = views::breadcrumb_segments(c.folder, home, roots);
        EXPECT_EQ(labels(segments), c.labels) << c.folder;
        EXPECT_EQ(segments.back().path, c.last_path) << c.folder;
        EXPECT_EQ(views::leading_crumb_glyph(segments, roots), c.glyph) << c.folder;
    }
    std::vector<path> const nameless { "/" };
    // With no home and "/" given as a root, the root crumb is labelled "Workspace" rather than
    // "/".
    EXPECT_EQ(labels(views::breadcrumb_segments("/srv", std::nullopt, nameless)), (std::vector<std::string> { "Workspace", "srv" }));
    EXPECT_EQ(views::breadcrumb_segments("/a/\xff", std::nullopt, {}).back().label, "\xEF\xBF\xBD");
}

TEST(Breadcrumbs, LongTrailsKeepFirstAndCurrentAroundOneEllipsis)
{
    // Every character 10 pixels wide: the separator gap is 10 + 12 = 22.
    auto const measure = [](std::string_view text, bool) {
        std::size_t chars = 0;
        // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are skipped, so "…" counts
        // as one character, 10 pixels wide.
        for (unsigned char c : text)
            chars += (c & 0xC0) != 0x80;
        return 10.0 * double(chars);
    };
    std::vector<CrumbSegment> segments { { "/", "/" } };
    for (auto name : { "alpha", "beta", "gamma", "delta", "epsilon" })
        segments.push_back({ name, segments.back().path / name });

    // Wide enough: 26 + 10 + 5×22 + (5+4+5+5+7)×10 = 406 ≤ 500 − 4.
    auto wide = views::layout_crumbs(segments, { 0, 0, 500, 32 }, measure);
    ASSERT_EQ(wide.items.size(), 6u);
    EXPECT_EQ(wide.glyph, (Rect { 2, 8, 18, 24 }));
    EXPECT_EQ(wide.items[0].rect.left, 26);
    // The first crumb starts at 26, after the glyph that ends at 18; the second starts at 26 + 10
    // + 22 = 58.
    EXPECT_EQ(wide.items[1].rect.left, 58);
    EXPECT_TRUE(wide.items.back().current);

    // 300 wide: room after "/" and "…" is 296 − 36 − 32 = 228; from the end 92 + 72 + 72 = 236 > 228.
    auto narrow = views::layout_crumbs(segments, { 0, 0, 300, 32 }, measure);
    std::vector<std::string> shown;
    for (auto const& item : narrow.items)
        shown.push_back(item.label);
    EXPECT_EQ(shown, (std::vector<std::string> { "/", "…", "delta", "epsilon" }));
    // The "…" stands for several hidden segments, so it carries no segment index and opens
    // nothing.
    EXPECT_EQ(narrow.items[1].segment, std::nullopt);
    EXPECT_LE(narrow.items.back().rect.right, 296);

    // Far too narrow: still the first, the "…" and the current folder.
    auto tiny = views::layout_crumbs(segments, { 0, 0, 60, 32 }, measure);
    ASSERT_EQ(tiny.items.size(), 3u);
    // Even at 60 pixels the last item is segment 5, epsilon.
    EXPECT_EQ(tiny.items[2].segment, 5u);

    // Two segments never elide.
    auto two = views::layout_crumbs(std::span(segments).first(2), { 0, 0, 40, 32 }, measure);
    // Two segments leave nothing between the first and the last to hide, so both show even at
    // width 40.
    EXPECT_EQ(two.items.size(), 2u);
}

TEST(LocationText, DisplayResolveAndCompletionQuery)
{
    // Home itself shows as "~"; paths under home get a "~/" prefix; with no home the path is shown
    // unchanged.
    EXPECT_EQ(views::location_display_text("/home/user", home), "~");
    EXPECT_EQ(views::location_display_text("/home/user/Documents", home), "~/Documents");
    EXPECT_EQ(views::location_display_text("/etc", home), "/etc");
    EXPECT_EQ(views::location_display_text("/home/user/Documents", std::nullopt), "/home/user/Documents");

    struct Case {
        char const* typed;
        std::optional<path> home;
        char const* opens;
        views::CompletionQuery query;
    };
    path const base = "/home/user/Documents";
    // In the query, the folder is everything up to the last slash and the prefix is what follows
    // it. Bare "~" gives home itself with an empty prefix. "~other", and "~/Music" when there is
    // no home, are not expanded and resolve against the base.
    Case const cases[] = {
        { "~", home, "/home/user", { "/home/user", "" } },
        { "~/Pictures", home, "/home/user/Pictures", { "/home/user/", "Pictures" } },
        { "~/Pictures/", home, "/home/user/Pictures", { "/home/user/Pictures/", "" } },
        { "Pictures", home, "/home/user/Documents/Pictures", { "/home/user/Documents/", "Pictures" } },
        { "/etc", home, "/etc", { "/", "etc" } },
        { "~other", home, "/home/user/Documents/~other", { "/home/user/Documents/", "~other" } },
        { "~/.c", home, "/home/user/.c", { "/home/user/", ".c" } },
        { "~/Music", std::nullopt, "/home/user/Documents/~/Music", { "/home/user/Documents/~/", "Music" } },
        { "", home, "/home/user/Documents", { "/home/user/Documents", "" } },
        { "/", home, "/", { "/", "" } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(views::resolve_typed_location(c.typed, c.home, base), path(c.opens)) << c.typed;
        EXPECT_EQ(views::completion_query(c.typed, c.home, base), c.query) << c.typed;
    }
}

TEST(LocationText, CandidateFiltering)
{
    std::vector<views::LocationCandidate> listing {
        { "notes.txt", "/h/notes.txt", false }, { "Code", "/h/Code", true }, { ".config", "/h/.config", true },
        { ".cache", "/h/.cache", true }, { "code.py", "/h/code.py", false }, { "Ärger", "/h/Ärger", true },
        { "apps", "/h/apps", true },
    };
    auto names = [](std::vector<views::LocationCandidate> v) {
        std::vector<std::string> out;
        for (auto const& c : v)
            out.push_back(c.name);
        return out;
    };
    EXPECT_EQ(names(views::filter_location_candidates(listing, "")),
        (std::vector<std::string> { "apps", "Code", "Ärger", "code.py", "notes.txt" }))
        << "folders first, then by lower-case name; hidden names left out";
    EXPECT_EQ(names(views::filter_location_candidates(listing, "c")), (std::vector<std::string> { "Code", "code.py" }));
    // Hidden names are offered only when the typed prefix itself starts with a dot.
    EXPECT_EQ(names(views::filter_location_candidates(listing, ".c")), (std::vector<std::string> { ".cache", ".config" }));
    // Matching ignores case for non-ASCII letters too: "äR" matches "Ärger".
    EXPECT_EQ(names(views::filter_location_candidates(listing, "äR")), (std::vector<std::string> { "Ärger" }));

    std::vector<views::LocationCandidate> many;
    for (int i = 0; i < 100; ++i)
        many.push_back({ "f" + std::to_string(1000 + i), "/x", false });
    // 100 names match "f", but only 60 are returned.
    EXPECT_EQ(views::filter_location_candidates(many, "f").size(), 60u);
}

TEST(LocationText, CompletionsReadTheFolder)
{
    files_test::TempDir dir;
    std::filesystem::create_directories(dir / "Code");
    std::filesystem::create_directories(dir / ".cache");
    std::ofstream(dir / "cat.txt") << "x";
    // Home and base are both the temp folder. "c" matches the folder Code and the file cat.txt but
    // not .cache, and Code sorts first because folders come first.
    auto const completions = views::location_completions("c", dir.path(), dir.path());
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[0].label, "Code");
    // Folder replacements end in "/" so completion can keep descending; file replacements do not.
    EXPECT_EQ(completions[0].replacement, "~/Code/") << "with this folder as home";
    EXPECT_EQ(completions[0].glyph, Glyph::Folder);
    EXPECT_EQ(completions[1].replacement, "~/cat.txt");
    // A folder that does not exist gives no completions rather than an error.
    EXPECT_TRUE(views::location_completions("missing/", std::nullopt, dir.path()).empty());
}

TEST(PathBar, EditingSubmitsOrCancels)
{
    command::CommandQueue queue;
    views::PathBar bar(queue);
    Context ctx;
    bar.set_location("/home/user/Documents", home, roots);
    bar.apply_layout({ 100, 10, 600, 42 }, ctx);
    ASSERT_FALSE(bar.is_editing());

    // A press on the crumb "Home" opens it; one on the empty part of the bar starts editing.
    auto const& home_item = bar.crumb_layout().items.at(0);
    // Only the position is given; the rest of the event keeps its defaults.
    bar.handle_event(PointerButtonEvent { home_item.rect.center() }, ctx);
    auto opened = queue.take();
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::get<command::OpenPlace>(*opened).path, "/home/user");
    bar.handle_event(PointerButtonEvent { { 590, 20 } }, ctx);
    ASSERT_TRUE(bar.is_editing());
    // Editing opens with the home-shortened display text, not the raw path.
    EXPECT_EQ(bar.editor().input().text(), "~/Documents");

    // Typing replaces the selected text; Enter opens the resolved path and ends editing.
    bar.handle_event(TextInputEvent { "~/Pictures" }, ctx);
    // Enter resolves "~/Pictures" against home, queues the result and leaves edit mode, so the
    // queue holds one OpenTypedLocation.
    EXPECT_EQ(bar.handle_event(KeyEvent { "Enter" }, ctx), EventResult::Handled);
    auto typed = queue.take();
    ASSERT_TRUE(typed);
    EXPECT_EQ(std::get<command::OpenTypedLocation>(*typed).path, "/home/user/Pictures");
    EXPECT_FALSE(bar.is_editing());

    // Relative text resolves against the folder current when editing began, even if it changed since.
    bar.begin_edit();
    bar.set_location("/etc", home, roots);
    // set_location during an edit is held back: the crumbs still show Documents, and the base for
    // relative text is still the folder that was current at begin_edit.
    EXPECT_EQ(bar.segments().back().label, "Documents") << "crumbs wait while editing";
    bar.handle_event(TextInputEvent { "Notes" }, ctx);
    bar.handle_event(KeyEvent { "Enter" }, ctx);
    EXPECT_EQ(std::get<command::OpenTypedLocation>(*queue.take()).path, "/home/user/Documents/Notes");
    // Once the edit ends, the held-back location takes effect and the last crumb becomes etc.
    EXPECT_EQ(bar.segments().back().label, "etc");

    bar.begin_edit();
    bar.handle_event(TextInputEvent { "/tmp" }, ctx);
    // Keys pressed while editing are handled by the field, so Delete does not reach any other
    // handler.
    EXPECT_EQ(bar.handle_event(KeyEvent { "Delete" }, ctx), EventResult::Handled) << "keys stay in the field";
    bar.handle_event(KeyEvent { "Escape" }, ctx);
    EXPECT_FALSE(bar.is_editing());
    EXPECT_TRUE(queue.empty()) << "Escape opens nothing";
}

TEST(PathBar, CrumbKeyboard)
{
    command::CommandQueue queue;
    views::PathBar bar(queue);
    Context ctx;
    bar.set_location("/etc/ssh/keys", home, roots);
    bar.apply_layout({ 0, 0, 600, 32 }, ctx);
    bar.set_focus(true);
    // Crumbs are "/", etc, ssh and keys, so focus starts on index 3, the current folder.
    EXPECT_EQ(bar.focus_index(), 3u);
    auto const node = bar.accessibility();
    EXPECT_EQ(node.label, "Location");
    ASSERT_EQ(node.children.size(), 4u);
    EXPECT_EQ(node.children[1].description, "Open folder /etc");
    EXPECT_EQ(node.children[3].description, "Current folder, /etc/ssh/keys");
    EXPECT_TRUE(node.children[3].focused);
    bar.handle_event(KeyEvent { "ArrowRight" }, ctx);
    EXPECT_EQ(bar.focus_index(), 3u);
    bar.handle_event(KeyEvent { "Home" }, ctx);
    bar.handle_event(KeyEvent { "ArrowLeft" }, ctx);
    // ArrowRight at the last crumb stays there; Home moves to 0, ArrowLeft stays at 0, and
    // ArrowRight moves to 1, which is /etc.
    bar.handle_event(KeyEvent { "ArrowRight" }, ctx);
    bar.handle_event(KeyEvent { "Enter" }, ctx);
    EXPECT_EQ(std::get<command::OpenPlace>(*queue.take()).path, "/etc");
    bar.handle_event(KeyEvent { "End" }, ctx);
    bar.handle_event(KeyEvent { "Enter" }, ctx);
    EXPECT_TRUE(bar.is_editing()) << "Enter on the current folder edits the location";
    // No home prefix applies, so the field shows the full path.
    EXPECT_EQ(bar.editor().input().text(), "/etc/ssh/keys");
}
