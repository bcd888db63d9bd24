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
        items.push_back(entry("view-list", "files-view-list", !s.grid));
        items.push_back(entry("view-grid", "files-view-grid", s.grid));
        items.push_back(MenuItem::separator());
        items.push_back(entry("sort-menu", "files-sort-by"));
        items.push_back(MenuItem::separator());
    }
    if (s.in_archive) {
        items.push_back(entry("extract", "files-archive-extract"));
        return items;
    }
    items.push_back(entry("new-folder", "files-menu-new-folder"));
    if (s.has_templates)
        items.push_back(entry("new-file", "files-menu-new-file"));
    if (s.can_undo_trash) {
        items.push_back(MenuItem::separator());
        items.push_back(entry("undo-trash", "files-undo-move-trash"));
    }
    items.push_back(MenuItem::separator());
    items.push_back(entry("show-hidden", "files-menu-show-hidden", s.show_hidden));
    if (s.in_trash) {
        items.push_back(MenuItem::separator());
        items.push_back(entry("empty-trash", "files-menu-empty-trash"));
    }
    items.push_back(MenuItem::separator());
    items.push_back(entry("open-terminal", "files-menu-open-terminal"));
    items.push_back(MenuItem::separator());
    items.push_back(entry("shortcuts", "files-shortcuts-title"));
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
    using namespace command;
    for (auto const& e : sort_entries)
        if (id == e.id)
            return SetSortKey { e.key };
    if (id == "forward")
        return GoForward {};
    if (id == "view-list")
        return SetViewMode { false };
    if (id == "view-grid")
        return SetViewMode { true };
    if (id == "sort-menu")
        return ShowSortMenu { anchor };
    if (id == "extract")
        return ExtractBrowsedArchive {};
    if (id == "new-folder")
        return NewFolder {};
    if (id == "new-file")
        return ShowTemplateMenu {};
    if (id == "undo-trash")
        return UndoMoveToTrash {};
    if (id == "show-hidden")
        return ToggleHidden {};
    if (id == "empty-trash")
        return ConfirmEmptyTrash {};
    if (id == "open-terminal")
        return OpenTerminal {};
    if (id == "shortcuts")
        return ShowShortcuts {};
    if (id == "sort-ascending")
        return SetSortOrder { SortDirection::Ascending };
    if (id == "sort-descending")
        return SetSortOrder { SortDirection::Descending };
    return std::nullopt;
}

}
