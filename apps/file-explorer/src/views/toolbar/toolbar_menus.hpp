// The contents of the toolbar's two menus (view options and sort). Entry ids are the ids of the
// commands they run, except "sort-menu", which opens the sort menu from the view-options menu.
#pragma once

#include "command/explorer_command.hpp"
#include "model/folder_listing.hpp"
#include "platform/ui/widgets/context_menu.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace file_explorer::views {

// What decides the entries of the view-options menu.
struct ViewMenuState {
    bool compact = false;
    bool can_go_forward = false;
    bool grid = false;
    bool in_archive = false;
    bool has_templates = false;
    bool can_undo_trash = false;
    bool show_hidden = false;
    bool in_trash = false;
};

// The mark shown beside the current choice (in the menu's accelerator column).
inline constexpr std::string_view menu_mark = "✓";

std::vector<platform::ui::MenuItem> view_options_menu(ViewMenuState const& state);
std::vector<platform::ui::MenuItem> sort_menu(model::SortKey key, model::SortDirection direction);

// The ids of the commands these menus run.
inline constexpr std::string_view command_ids[] = { "forward", "list", "grid", "extract-archive", "new-folder",
    "new-file", "undo-trash", "toggle-hidden", "empty-trash", "open-terminal", "keyboard-shortcuts", "sort-name",
    "sort-size", "sort-type", "sort-modified", "sort-ascending", "sort-descending" };

// The command of a menu entry; `anchor` is where a menu opened from it goes (the sort menu from
// the view-options menu). Nothing for an unknown id.
std::optional<command::ExplorerCommand> toolbar_menu_command(std::string_view id, platform::ui::Point anchor = {});

}
