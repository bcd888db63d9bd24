/*
 * Builds the entries of the toolbar's view-options and sort menus from a snapshot of state, and
 * maps a chosen entry id back to a command. Every entry goes through entry(), which translates its
 * message and, for the current choice, puts the check mark in the accelerator column.
 * toolbar_menu_command goes the other way: it turns the picked entry's id into either a sort-menu
 * request or a Run of the same id.
 */
#include "views/toolbar/toolbar_menus.hpp"

#include "i18n/i18n.hpp"

#include <array>
#include <utility>

namespace file_explorer::views {

using platform::ui::MenuItem;
using model::SortDirection;
using model::SortKey;

namespace {

MenuItem entry(char const* id, char const* message, bool marked = false)
{
    auto item = MenuItem::entry(id, i18n::tr(message));
    if (marked)
        item.with_accelerator(std::string(menu_mark));
    return item;
}

struct SortEntry {
    char const* id;
    char const* message;
    SortKey key;
};
// The order of these rows is the order shown in the sort menu. Each row pairs an entry id with its
// translation key and the sort key that marks it.
constexpr std::array<SortEntry, 4> sort_entries { {
    { "sort-name", "files-sort-name", SortKey::Name },
    { "sort-size", "files-sort-size", SortKey::Size },
    { "sort-type", "files-sort-type", SortKey::Type },
    { "sort-modified", "files-sort-date", SortKey::Modified },
} };

}

std::vector<MenuItem> view_options_menu(ViewMenuState const& s)
{
    std::vector<MenuItem> items;
    if (s.compact) {
        if (s.can_go_forward) {
            items.push_back(entry("forward", "files-forward"));
            items.push_back(MenuItem::separator());
        }
        items.push_back(entry("list", "files-view-list", !s.grid));
        items.push_back(entry("grid", "files-view-grid", s.grid));
        items.push_back(MenuItem::separator());
        items.push_back(entry("sort-menu", "files-sort-by"));
        items.push_back(MenuItem::separator());
    }
    // In an archive only the extract entry follows the compact block. For example, compact with no
    // forward in list view gives list ✓, grid, sort-by, then extract.
    if (s.in_archive) {
        items.push_back(entry("extract-archive", "files-archive-extract"));
        return items;
    }
    items.push_back(entry("new-folder", "files-menu-new-folder"));
    if (s.has_templates)
        items.push_back(entry("new-file", "files-menu-new-file"));
    // The undo entry gets its own separated group only when there is a trash move to undo.
    if (s.can_undo_trash) {
        items.push_back(MenuItem::separator());
        items.push_back(entry("undo-trash", "files-undo-move-trash"));
    }
    items.push_back(MenuItem::separator());
    items.push_back(entry("toggle-hidden", "files-menu-show-hidden", s.show_hidden));
    if (s.in_trash) {
        items.push_back(MenuItem::separator());
        items.push_back(entry("empty-trash", "files-menu-empty-trash"));
    }
    items.push_back(MenuItem::separator());
    items.push_back(entry("open-terminal", "files-menu-open-terminal"));
    items.push_back(MenuItem::separator());
    items.push_back(entry("keyboard-shortcuts", "files-shortcuts-title"));
    return items;
}

std::vector<MenuItem> sort_menu(SortKey key, SortDirection direction)
{
    std::vector<MenuItem> items;
    for (auto const& e : sort_entries)
        items.push_back(entry(e.id, e.message, e.key == key));
    items.push_back(MenuItem::separator());
    items.push_back(entry("sort-ascending", "files-sort-ascending", direction == SortDirection::Ascending));
    items.push_back(entry("sort-descending", "files-sort-descending", direction == SortDirection::Descending));
    return items;
}

std::optional<command::ExplorerCommand> toolbar_menu_command(std::string_view id, platform::ui::Point anchor)
{
    // This is checked before the table because "sort-menu" is not in command_ids, so without it
    // the entry would fall through to nullopt.
    if (id == "sort-menu")
        return command::ShowSortMenu { anchor };
    // Every other entry is a command of the table under the same id.
    for (auto const known : command_ids)
        if (id == known)
            return command::Run { std::string(id) };
    return std::nullopt;
}

}
