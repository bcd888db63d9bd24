/*
 * Drives the file toolbar and its menu builders. The fixture sets flags, then runs build_layout
 * and apply_layout at a chosen width and the toolbar's fixed height. shown then lists the visible
 * children in order, naming buttons by id and the view-mode toggle and path bar by fixed names.
 * Below 760 pixels the toolbar switches to a smaller compact set, and pressing buttons or
 * selecting a segment pushes commands into the shared queue. The menu tests flatten items to ids,
 * writing separators as "-" and marking entries with a non-empty accelerator with "*".
 */
#include "views/toolbar/file_toolbar.hpp"
#include "views/toolbar/toolbar_menus.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace file_explorer;
using namespace platform::ui;
using views::FileToolbar;
using views::ToolbarFlags;

namespace {

// Fixes the locale before any test runs, so labels are formatted the same everywhere.
[[maybe_unused]] bool const environment_fixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

struct Fixture {
    // Declared before the toolbar, which is constructed from it; members initialise in declaration
    // order.
    command::CommandQueue queue;
    FileToolbar toolbar { queue };
    Context ctx;

    void lay_out(double width, ToolbarFlags flags)
    {
        toolbar.set_flags(flags);
        toolbar.build_layout(ctx);
        toolbar.apply_layout({ 0, 0, width, FileToolbar::height }, ctx);
    }
    std::vector<std::string> shown()
    {
        std::vector<std::string> ids;
        // Children that are none of the three checked kinds are left out of the list.
        for (auto* w : toolbar.children()) {
            if (auto* b = dynamic_cast<Button*>(w))
                ids.push_back(b->id());
            else if (dynamic_cast<views::ViewModeToggle*>(w))
                ids.push_back("files.view-mode");
            else if (dynamic_cast<views::PathBar*>(w))
                ids.push_back("path");
        }
        return ids;
    }
};

std::vector<std::string> ids(std::vector<MenuItem> const& items)
{
    std::vector<std::string> out;
    for (auto const& i : items)
        out.push_back(i.kind == MenuItem::Kind::Separator ? "-" : i.id + (i.accelerator.empty() ? "" : "*"));
    return out;
}

}

TEST(FileToolbar, CompactSwitchAt760)
{
    using V = std::vector<std::string>;
    Fixture f;
    // ToolbarFlags takes five booleans in order, and the fifth set true gives the archive layout.
    // At 759 the toolbar drops forward, the view-mode toggle and the sort button.
    // take_structure_dirty reports that change once, then resets.
    ToolbarFlags const grid { true, true, true, true, false };
    f.lay_out(760, grid);
    EXPECT_FALSE(f.toolbar.is_compact());
    EXPECT_EQ(f.shown(), (V { "files.back", "files.forward", "files.up", "path", "files.view-mode", "files.sort_menu", "files.view_menu" }));
    f.lay_out(759, grid);
    EXPECT_TRUE(f.toolbar.is_compact());
    EXPECT_TRUE(f.toolbar.take_structure_dirty());
    EXPECT_FALSE(f.toolbar.take_structure_dirty());
    EXPECT_EQ(f.shown(), (V { "files.back", "files.up", "path", "files.view_menu" }));

    ToolbarFlags const archive { false, false, true, false, true };
    f.lay_out(759, archive);
    EXPECT_EQ(f.shown(), (V { "files.back", "files.up", "path", "files.archive.extract" }));
    // The extract button stays the same object across layouts. It is glyph-only and 36 wide when
    // compact, and labelled and 104 wide at 760.
    auto* extract = f.toolbar.button("files.archive.extract");
    ASSERT_NE(extract, nullptr);
    EXPECT_EQ(extract->label(), "") << "glyph only when compact";
    EXPECT_EQ(extract->bounds().width(), 36);
    f.lay_out(760, archive);
    EXPECT_EQ(f.shown(), (V { "files.back", "files.forward", "files.up", "path", "files.view-mode", "files.archive.extract" }))
        << "list mode has no sort button";
    EXPECT_EQ(extract->label(), "Extract");
    EXPECT_EQ(extract->bounds().width(), 104);
}

TEST(FileToolbar, ButtonsEnabledAndGeometry)
{
    Fixture f;
    // Empty flags leave back, forward and up disabled. Back sits 8 from the left and 10 from the
    // top, 36 × 32.
    f.lay_out(1280, {});
    auto* back = f.toolbar.button("files.back");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->is_enabled()) << "a fresh window has no history";
    EXPECT_FALSE(f.toolbar.button("files.forward")->is_enabled());
    EXPECT_FALSE(f.toolbar.button("files.up")->is_enabled());
    EXPECT_EQ(back->bounds(), (Rect { 8, 10, 44, 42 }));
    // Setting the first and third flags enables back and up. The options button ends 8 from the
    // right edge: 1272 = 1280 − 8.
    f.lay_out(1280, { true, false, true, false, false });
    EXPECT_TRUE(back->is_enabled());
    EXPECT_TRUE(f.toolbar.button("files.up")->is_enabled());
    auto* options = f.toolbar.button("files.view_menu");
    EXPECT_EQ(options->bounds(), (Rect { 1236, 10, 1272, 42 }));
    auto const bar = f.toolbar.path_bar().bounds();
    EXPECT_GT(bar.left, f.toolbar.button("files.up")->bounds().right);
    EXPECT_LT(bar.right, f.toolbar.view_mode_toggle()->bounds().left);
}

TEST(FileToolbar, PressesPushCommands)
{
    Fixture f;
    f.lay_out(1000, { true, true, true, true, false });
    // Commands leave in the order of the presses. Back gives Run back, and each menu button gives
    // a menu anchored at its bottom-right corner lifted 2 px. Segment 0 of the view-mode toggle
    // gives Run list; segment 2 does not exist and pushes nothing.
    f.toolbar.button("files.back")->activate();
    f.toolbar.button("files.view_menu")->activate();
    f.toolbar.button("files.sort_menu")->activate();
    EXPECT_TRUE(f.toolbar.select_segment("files.view-mode", 0));
    EXPECT_FALSE(f.toolbar.select_segment("files.view-mode", 2));
    std::vector<command::ExplorerCommand> out;
    while (auto c = f.queue.take())
        out.push_back(std::move(*c));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(std::get<command::Run>(out[0]).id, "back");
    auto const options = f.toolbar.button("files.view_menu")->bounds();
    EXPECT_EQ(std::get<command::ShowViewMenu>(out[1]).anchor, (Point { options.right, options.bottom - 2 }));
    auto const sort = f.toolbar.button("files.sort_menu")->bounds();
    EXPECT_EQ(std::get<command::ShowSortMenu>(out[2]).anchor, (Point { sort.right, sort.bottom - 2 }));
    EXPECT_EQ(std::get<command::Run>(out[3]).id, "list");
}

TEST(ToolbarMenus, ViewOptionsEntries)
{
    using V = std::vector<std::string>;
    struct Case {
        char const* name;
        views::ViewMenuState state;
        V items;
    };
    // ViewMenuState is filled positionally, and missing trailing fields take their defaults. The
    // compact cases add forward, view-mode and sort entries, the ones the compact toolbar hides.
    // The archive cases reduce the menu to extraction.
    Case const cases[] = {
        { "plain folder", {}, { "new-folder", "-", "toggle-hidden", "-", "open-terminal", "-", "keyboard-shortcuts" } },
        { "everything", { false, true, false, false, true, true, true, true },
            { "new-folder", "new-file", "-", "undo-trash", "-", "toggle-hidden*", "-", "empty-trash", "-", "open-terminal", "-",
                "keyboard-shortcuts" } },
        { "compact grid", { true, true, true, false, false, false, false, false },
            { "forward", "-", "list", "grid*", "-", "sort-menu", "-", "new-folder", "-", "toggle-hidden", "-", "open-terminal", "-",
                "keyboard-shortcuts" } },
        { "archive", { false, false, false, true, true, true, false, false }, { "extract-archive" } },
        { "compact archive", { true, false, false, true }, { "list*", "grid", "-", "sort-menu", "-", "extract-archive" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(ids(views::view_options_menu(c.state)), c.items) << c.name;
}

TEST(ToolbarMenus, SortEntriesAndCommands)
{
    using V = std::vector<std::string>;
    // The current key and direction are the only entries that carry an accelerator, so they show
    // "*".
    auto const items = views::sort_menu(model::SortKey::Modified, model::SortDirection::Descending);
    EXPECT_EQ(ids(items), (V { "sort-name", "sort-size", "sort-type", "sort-modified*", "-", "sort-ascending", "sort-descending*" }));
    EXPECT_EQ(items[3].label, "Date Modified");

    // Every entry either menu can show maps to a command.
    views::ViewMenuState all { true, true, false, false, true, true, true, true };
    auto entries = views::view_options_menu(all);
    entries.insert(entries.end(), items.begin(), items.end());
    entries.push_back(views::view_options_menu({ false, false, false, true }).front());
    for (auto const& e : entries) {
        if (e.kind == MenuItem::Kind::Entry) {
            EXPECT_TRUE(views::toolbar_menu_command(e.id)) << e.id;
        }
    }
    EXPECT_FALSE(views::toolbar_menu_command("bogus"));
    EXPECT_EQ(std::get<command::Run>(*views::toolbar_menu_command("sort-type")).id, "sort-type");
    // An anchored command takes the point passed in.
    EXPECT_EQ(std::get<command::ShowSortMenu>(*views::toolbar_menu_command("sort-menu", { 5, 6 })).anchor, (Point { 5, 6 }));
    EXPECT_EQ(std::get<command::Run>(*views::toolbar_menu_command("empty-trash")).id, "empty-trash");
}
