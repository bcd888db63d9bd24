// Commands whose effect lies in the chrome: the toolbar's menus, the template menu, the properties
// sheet and editing the location as text.
#include "files_app/file_explorer_widget.hpp"

#include "files_app/explorer_menus.hpp"
#include "files_app/properties_sheet.hpp"
#include "fileops/templates.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/toolbar/file_toolbar.hpp"
#include "views/toolbar/toolbar_menus.hpp"
#include "views/file_view/file_view.hpp"
#include "platform/ui/widgets/context_menu.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

// Toolbar menu items name their command by id; the explorer's menus run commands by index.
void index_toolbar_items(std::vector<MenuItem>& items, std::vector<std::optional<command::ExplorerCommand>>& commands,
    Point anchor)
{
    for (auto& item : items) {
        if (!item.submenu.empty())
            index_toolbar_items(item.submenu, commands, anchor);
        if (item.kind != MenuItem::Kind::Entry || item.id.empty())
            continue;
        auto command = views::toolbar_menu_command(item.id, anchor);
        item.id = menu_item_id(commands.size());
        commands.push_back(std::move(command));
    }
}

}

void FileExplorerWidget::show_template_menu()
{
    auto templates = current_templates();
    if (!templates.empty())
        open_entry_menus(build_template_menu(templates), m_last_cursor);
}

void FileExplorerWidget::open_toolbar_menu(command::ExplorerCommand const& which)
{
    std::vector<MenuItem> items;
    Point anchor;
    if (std::holds_alternative<command::ShowViewMenu>(which)) {
        anchor = m_toolbar->view_menu_anchor();
        views::ViewMenuState state;
        state.compact = m_toolbar->is_compact();
        state.can_go_forward = !m_forward.empty();
        state.grid = m_view_mode == ViewMode::Grid;
        state.in_archive = location().extractable;
        state.in_trash = location().holds_trash;
        state.has_templates = (location().grants & NeedsCreate) && !fileops::list_templates().empty();
        state.can_undo_trash = m_undo.has_value();
        state.show_hidden = m_show_hidden;
        items = views::view_options_menu(state);
    } else {
        anchor = m_toolbar->sort_menu_anchor();
        items = views::sort_menu(m_sort_key, m_sort_order);
    }
    std::vector<std::optional<command::ExplorerCommand>> commands;
    index_toolbar_items(items, commands, anchor);
    m_menu_entries.clear();
    open_menu(std::move(items), std::move(commands), anchor);
}

void FileExplorerWidget::show_properties()
{
    auto p = m_selection.primary();
    if (!p || *p >= m_entries.size() || m_selection.selected_count() != 1)
        return;
    open_sheet(properties_sheet(m_entries[*p]));
}

void FileExplorerWidget::edit_location()
{
    m_toolbar->path_bar().begin_edit();
    m_content->file_view().set_focus(false);
}

}
