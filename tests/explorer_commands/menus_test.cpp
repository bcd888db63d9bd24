/*
 * Tests the menu builders and the bridge to toolkit menu items. build_entry_menu is driven from a
 * MenuContext holding the location, listed entries, selected indexes, primary index, clipboard and
 * template flags, favourites and menu kind. The helpers flatten a menu to its label list with
 * shape, or find the Run command behind a label with command_of, so that cases compare whole menus
 * at once. Further tests cover build_favourite_menu, build_template_menu, and to_menu_items with
 * its inverse menu_index_of.
 */
#include "files_app/command_table.hpp"
#include "files_app/explorer_menus.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace file_explorer;
using files_app::MenuContext;
using files_app::MenuEntry;

namespace {

// Fills only path, name and is_dir, and takes the name from the last path component. For example,
// "/w/b.tar.gz" gets the name "b.tar.gz".
model::FileEntry entry(std::string const& path, bool dir = false)
{
    model::FileEntry e;
    e.path = model::RawPath(path);
    e.name = std::string(e.path.filename());
    e.is_dir = dir;
    return e;
}

// Labels with "-" for separators, and "(inert)" after lines without a command.
std::vector<std::string> shape(std::vector<MenuEntry> const& menu)
{
    std::vector<std::string> out;
    for (auto const& e : menu)
        out.push_back(e.separator ? "-" : e.command ? e.label : e.label + " (inert)");
    return out;
}

// The command row a menu line runs, by its label.
command::Run const* command_of(std::vector<MenuEntry> const& menu, std::string_view label)
{
    // Returns the first line with this label that has a command. get_if yields nullptr when that
    // command is not a Run, and nullptr is also returned when no such line exists.
    for (auto const& e : menu)
        if (!e.separator && e.label == label && e.command)
            return std::get_if<command::Run>(&*e.command);
    return nullptr;
}

// Every menu in a plain folder ends with these lines, whatever is selected.
std::vector<std::string> const tail_of_every_plain_menu { "files-menu-show-hidden", "-", "files-menu-sort-name",
    "files-menu-sort-size", "files-menu-sort-type", "files-menu-sort-date", "-", "files-menu-open-terminal" };

// The head is taken by value, so a brace list from a case is extended and returned without copying
// the shared tail constant.
std::vector<std::string> concat(std::vector<std::string> head)
{
    head.insert(head.end(), tail_of_every_plain_menu.begin(), tail_of_every_plain_menu.end());
    return head;
}

}

TEST(EntryMenu, PlainFolderCases)
{
    std::vector<model::FileEntry> const entries { entry("/w/docs", true), entry("/w/a.txt"), entry("/w/b.tar.gz") };
    // The third field is true only for the fixed Home entry. "w" is stored as "/w/", yet location
    // "/w" still gets remove-favourite below, so a trailing slash does not stop the match.
    std::vector<favorites::PlaceRecord> const favourites { { "Home", "/home/u", true, favorites::PlaceGlyph::Home },
        { "w", "/w/", false, favorites::PlaceGlyph::Folder }, { "docs", "/w/docs", false, favorites::PlaceGlyph::Folder } };

    struct Case {
        char const* name;
        std::vector<std::size_t> selected;
        std::optional<std::size_t> primary;
        bool clipboard;
        bool templates;
        std::filesystem::path location;
        std::vector<std::string> expected;
    };
    // Indexes refer to entries: 0 is the folder /w/docs, 1 is a.txt and 2 is b.tar.gz. In these
    // cases send-nearby appears only with a single selected entry, and properties only when that
    // entry is also the primary. Extract-here appears when the archive b.tar.gz is among the
    // selection.
    std::vector<Case> const cases {
        { "empty space, nothing to paste, no templates", {}, {}, false, false, "/elsewhere",
            concat({ "files-menu-new-folder", "-" }) },
        { "clipboard and templates", {}, {}, true, true, "/elsewhere",
            concat({ "files-menu-paste", "-", "files-menu-new-folder", "files-menu-new-file", "-" }) },
        { "a favourite location offers removal", {}, {}, false, false, "/w",
            concat({ "files-menu-new-folder", "-", "files-menu-remove-favourite", "-" }) },
        { "the fixed home is never removed here", {}, {}, false, false, "/home/u",
            concat({ "files-menu-new-folder", "-" }) },
        { "one folder, already a favourite, still offers adding", { 0 }, 0, false, false, "/w",
            concat({ "files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                "files-menu-copy-location", "files-menu-send-nearby", "files-archive-compress", "files-menu-properties", "-",
                "files-menu-new-folder", "-", "files-menu-move-trash", "-", "files-menu-add-favourite", "-" }) },
        { "a file and an archive", { 1, 2 }, 2, false, false, "/elsewhere",
            concat({ "files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                "files-menu-copy-location", "files-archive-extract-here", "files-archive-compress", "-",
                "files-menu-new-folder", "-", "files-menu-move-trash", "-" }) },
        { "one entry that is not the primary: no properties, open is inert", { 1 }, {}, false, false, "/elsewhere",
            concat({ "files-menu-open (inert)", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                "files-menu-copy-location", "files-menu-send-nearby", "files-archive-compress", "-", "files-menu-new-folder", "-",
                "files-menu-move-trash", "-" }) },
    };
    // Each case gets a fresh context, so no flag leaks from one case to the next. The case name is
    // printed when a comparison fails.
    for (auto const& c : cases) {
        MenuContext ctx;
        ctx.location = c.location;
        ctx.entries = entries;
        ctx.selected = c.selected;
        ctx.primary = c.primary;
        ctx.clipboard_has_items = c.clipboard;
        ctx.has_templates = c.templates;
        ctx.favourites = favourites;
        EXPECT_EQ(shape(files_app::build_entry_menu(ctx)), c.expected) << c.name;
    }
}

TEST(EntryMenu, CommandsCarryTheirTargets)
{
    std::vector<model::FileEntry> const entries { entry("/w/docs", true) };
    std::vector<std::size_t> const one { 0 };
    std::vector<favorites::PlaceRecord> const favourites { { "w", "/w", false, favorites::PlaceGlyph::Folder } };
    MenuContext ctx;
    ctx.location = "/w";
    ctx.entries = entries;
    ctx.selected = one;
    ctx.primary = 0;
    // With show_hidden set, the toggle line is labelled files-menu-hide-hidden but still runs the
    // same toggle-hidden command.
    ctx.show_hidden = true;
    ctx.has_templates = true;
    ctx.favourites = favourites;
    auto menu = files_app::build_entry_menu(ctx);
    // Adding a favourite carries the selected folder's path. The remove line checked after
    // clearing the selection carries the current location instead.
    EXPECT_EQ(*command_of(menu, "files-menu-add-favourite"), (command::Run { "add-favorite", "/w/docs" }));
    EXPECT_EQ(*command_of(menu, "files-menu-hide-hidden"), command::Run { "toggle-hidden" });
    EXPECT_EQ(*command_of(menu, "files-menu-sort-date"), command::Run { "sort-modified" });
    EXPECT_EQ(*command_of(menu, "files-menu-open"), command::Run { "open" });
    EXPECT_EQ(*command_of(menu, "files-menu-properties"), command::Run { "properties" });
    // has_templates makes the new-file line appear, and only that line may open the template
    // submenu.
    for (auto const& e : menu)
        EXPECT_EQ(e.opens_template_submenu, e.label == "files-menu-new-file") << e.label;

    // With the selection emptied, this is the empty-space menu for "/w". "/w" is a favourite here,
    // so removal is offered with the location as target.
    ctx.selected = {};
    menu = files_app::build_entry_menu(ctx);
    EXPECT_EQ(*command_of(menu, "files-menu-remove-favourite"), (command::Run { "remove-favorite", "/w" }));
}

TEST(EntryMenu, TrashAndArchiveLocations)
{
    std::vector<model::FileEntry> const entries { entry("/t/a.txt"), entry("/t/b", true) };
    std::vector<std::size_t> const both { 0, 1 };

    MenuContext trash;
    // The Trash menu ignores the clipboard and templates. With nothing selected it holds only
    // empty-trash.
    trash.menu = files_app::InTrashMenu;
    trash.clipboard_has_items = true;
    trash.has_templates = true;
    trash.entries = entries;
    EXPECT_EQ(shape(files_app::build_entry_menu(trash)), (std::vector<std::string> { "files-menu-empty-trash" }));
    EXPECT_EQ(*command_of(files_app::build_entry_menu(trash), "files-menu-empty-trash"), command::Run { "empty-trash" });
    // With a selection it adds open, restore and delete-permanently. It offers no rename, cut or
    // Move to Trash.
    trash.selected = both;
    trash.primary = 1;
    EXPECT_EQ(shape(files_app::build_entry_menu(trash)),
        (std::vector<std::string> { "files-menu-open", "-", "files-menu-restore", "files-menu-delete-permanently", "-",
            "files-menu-empty-trash" }));

    // Inside an archive: never cut, copy, paste or Move to Trash, whatever is selected or copied.
    MenuContext archive;
    archive.menu = files_app::InArchiveMenu;
    archive.clipboard_has_items = true;
    archive.entries = entries;
    // With nothing selected, the archive menu holds only extract, even though the clipboard has
    // items.
    EXPECT_EQ(shape(files_app::build_entry_menu(archive)), (std::vector<std::string> { "files-archive-extract" }));
    archive.selected = both;
    archive.primary = 0;
    auto const menu = files_app::build_entry_menu(archive);
    EXPECT_EQ(shape(menu), (std::vector<std::string> { "files-menu-open", "-", "files-archive-extract" }));
    EXPECT_EQ(*command_of(menu, "files-archive-extract"), command::Run { "extract-archive" });
}

// Index 5 is past the single entry, so both the selection and the primary are dropped. The result
// is the same menu as clicking empty space.
TEST(EntryMenu, SelectionIndicesPastTheEntriesAreIgnored)
{
    std::vector<model::FileEntry> const entries { entry("/w/a") };
    std::vector<std::size_t> const stale { 5 };
    MenuContext ctx;
    ctx.location = "/w";
    ctx.entries = entries;
    ctx.selected = stale;
    ctx.primary = 5;
    EXPECT_EQ(shape(files_app::build_entry_menu(ctx)), concat({ "files-menu-new-folder", "-" }));
}

TEST(FavouriteAndTemplateMenus, Shapes)
{
    std::vector<favorites::PlaceRecord> const favourites { { "Home", "/home/u", true, favorites::PlaceGlyph::Home },
        { "Music", "/home/u/Music", false, favorites::PlaceGlyph::Music } };
    // "/home/u/" with its trailing slash still matches the fixed Home favourite, so only open is
    // offered. The removable Music favourite also gets remove-favourite.
    auto home = files_app::build_favourite_menu("/home/u/", favourites);
    EXPECT_EQ(shape(home), (std::vector<std::string> { "files-menu-open" }));
    auto music = files_app::build_favourite_menu("/home/u/Music", favourites);
    EXPECT_EQ(shape(music), (std::vector<std::string> { "files-menu-open", "-", "files-menu-remove-favourite" }));
    // The open line is an OpenPlace command carrying the favourite's path, not a Run.
    EXPECT_EQ(std::get<command::OpenPlace>(*music[0].command).path, "/home/u/Music");
    EXPECT_EQ(*command_of(music, "files-menu-remove-favourite"), (command::Run { "remove-favorite", "/home/u/Music" }));

    // Each template is given as a full path plus the name shown in the submenu.
    std::vector<files_app::TemplateItem> const templates { { "/T/Letter.odt", "Letter.odt" }, { "/T/a.txt", "a.txt" } };
    auto const sub = files_app::build_template_menu(templates);
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(sub[1].label, "a.txt");
    // The label is the file name itself, flagged as text rather than a message key. The target
    // path goes into the new-from-template command.
    EXPECT_TRUE(sub[1].label_is_text);
    EXPECT_EQ(std::get<command::Run>(*sub[1].command), (command::Run { "new-from-template", "/T/a.txt" }));
    EXPECT_TRUE(files_app::build_template_menu({}).empty());
}

TEST(MenuItems, IdsMapBackToEntries)
{
    // The lines are, in order, an inert line, a separator, a keyed paste command, and a template
    // line whose label is text.
    std::vector<MenuEntry> const menu { { .label = "files-menu-open" }, { .separator = true },
        { .label = "files-menu-paste", .command = command::Run { "paste" } }, { .label = "Letter.odt",
            .command = command::Run { "new-from-template", "/T/Letter.odt" }, .label_is_text = true } };
    auto const items = files_app::to_menu_items(menu);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].id.empty()); // inert: choosing it only closes the menu
    EXPECT_EQ(items[1].kind, platform::ui::MenuItem::Kind::Separator);
    // The id is "menu:" plus the line's index in the source vector, so menu_index_of can recover
    // the index. Inert lines and separators get no such id.
    EXPECT_EQ(items[2].id, "menu:2");
    // The keyed label produces non-empty text, while the text label in item 3 comes through
    // unchanged.
    EXPECT_FALSE(items[2].label.empty());
    EXPECT_EQ(items[3].label, "Letter.odt");
    EXPECT_EQ(files_app::menu_index_of(items[2].id), 2u);
    // Only "menu:" followed by digits alone parses. A missing number, letters, trailing
    // characters, another prefix or an empty string all give nullopt.
    for (auto bad : { "menu:", "menu:x", "menu:2x", "files.retry", "" })
        EXPECT_FALSE(files_app::menu_index_of(bad).has_value()) << bad;
}
