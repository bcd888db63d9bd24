// The window's menus and controls: the toolbar's menus, the entry and template menus as toolkit
// menus (the template submenu built when New File is chosen), and control invocations.
#include "files_app/file_explorer_widget.hpp"

#include "files_app/content_pages.hpp"
#include "files_app/explorer_menus.hpp"
#include "fileops/templates.hpp"
#include "i18n/i18n.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"
#include "views/toolbar/toolbar_menus.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using nlohmann::json;

namespace {

// Toolbar menu items name their command by id; the explorer's menus run commands by index.
void index_toolbar_items(std::vector<MenuItem>& items, std::vector<std::optional<command::ExplorerCommand>>& commands,
    Point anchor)
{
    // Depth-first: entries in a submenu are indexed before their parent's own check. Each entry
    // with a non-empty id has its id replaced by the command's index and its command pushed at
    // that index, so ids and the commands vector stay in step. The resolved command may be empty.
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

std::string without_submenu_arrow(std::string label)
{
    // Strips trailing spaces and "›" until neither is left, so "New File ›" becomes "New File".
    // The arrow is removed by its UTF-8 byte length.
    while (!label.empty() && (label.back() == ' ' || label.ends_with("›"))) {
        if (label.back() == ' ')
            label.pop_back();
        else
            label.resize(label.size() - std::string_view("›").size());
    }
    return label;
}

}

void FileExplorerWidget::open_toolbar_menu(command::ExplorerCommand const& which)
{
    std::vector<MenuItem> items;
    Point anchor;
    // The view menu's state comes from the toolbar, the controller's location and the widget
    // state. Template items need both a create grant and at least one template.
    if (std::holds_alternative<command::ShowViewMenu>(which)) {
        anchor = m_toolbar->view_menu_anchor();
        views::ViewMenuState state;
        state.compact = m_toolbar->is_compact();
        auto const& location = m_controller->location();
        state.can_go_forward = !this->state().forward.empty();
        state.grid = this->state().view_mode == ViewMode::Grid;
        state.in_archive = location.extractable;
        state.in_trash = location.holds_trash;
        // Both a create grant and at least one listed template are needed.
        state.has_templates = (location.grants & NeedsCreate) && !fileops::list_templates().empty();
        state.can_undo_trash = m_controller->undo_available();
        state.show_hidden = this->state().show_hidden;
        items = views::view_options_menu(state);
    } else {
        anchor = m_toolbar->sort_menu_anchor();
        items = views::sort_menu(this->state().sort_key, this->state().sort_order);
    }
    std::vector<std::optional<command::ExplorerCommand>> commands;
    // Indexing must come first, because attach_template_submenu finds New File through these
    // command indices.
    index_toolbar_items(items, commands, anchor);
    attach_template_submenu(items, commands);
    // With no stored entries, open_template_submenu's bounds check fails for toolbar menus.
    m_menu_entries.clear();
    open_menu_items(std::move(items), std::move(commands), anchor, true);
}

void FileExplorerWidget::attach_template_submenu(std::vector<MenuItem>& items,
    std::vector<std::optional<command::ExplorerCommand>>& commands)
{
    // Searches only the top-level items, for the entry whose indexed command is Run "new-file".
    auto const new_file = std::find_if(items.begin(), items.end(), [&](MenuItem const& item) {
        auto index = menu_index_of(item.id);
        if (!index || *index >= commands.size() || !commands[*index])
            return false;
        auto const* run = std::get_if<command::Run>(&*commands[*index]);
        return run && run->id == "new-file";
    });
    if (new_file == items.end())
        return;
    auto const templates = m_controller->current_templates();
    auto const entries = build_template_menu(templates);
    auto sub = to_menu_items(entries);
    // Template commands are appended after the existing ones, so their indices continue the
    // sequence.
    for (std::size_t k = 0; k < sub.size(); ++k) {
        sub[k].id = menu_item_id(commands.size());
        commands.push_back(entries[k].command);
    }
    // Choosing the entry opens its submenu beside the menu; the label's arrow would double the menu's.
    new_file->id.clear();
    // Both the id and the arrow are removed; choosing the entry only opens its submenu.
    new_file->label = without_submenu_arrow(new_file->label);
    new_file->submenu = std::move(sub);
}

void FileExplorerWidget::open_menu_items(std::vector<MenuItem> items,
    std::vector<std::optional<command::ExplorerCommand>> commands, Point at, bool end_aligned)
{
    // Replaces all of the menu's items. m_menu_commands is aligned with the index ids those items
    // carry, and m_overlay_changed requests a redraw.
    m_menu->clear();
    for (auto& item : items)
        m_menu->push(std::move(item));
    m_menu_commands = std::move(commands);
    m_menu->set_viewport(m_bounds);
    if (end_aligned)
        m_menu->open_end_aligned(at);
    else
        m_menu->open_at(at);
    m_overlay_changed = true;
}

void FileExplorerWidget::open_entry_menus(std::vector<MenuEntry> entries, Point at)
{
    // Entries and commands line up one-to-one. The entries and the anchor are saved so
    // open_template_submenu can rebuild this menu.
    auto items = to_menu_items(entries);
    std::vector<std::optional<command::ExplorerCommand>> commands;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        commands.push_back(entries[i].command);
        // The menu draws its own submenu arrow once the submenu is built; the label's would double it.
        if (entries[i].opens_template_submenu)
            items[i].label = without_submenu_arrow(items[i].label);
    }
    m_menu_entries = std::move(entries);
    m_menu_origin = at;
    open_menu_items(std::move(items), std::move(commands), at);
}

bool FileExplorerWidget::open_template_submenu(std::size_t item, bool by_keyboard, Context& ctx)
{
    // Returns false for an index past the saved entries, or when there are no templates.
    auto const templates = m_controller->current_templates();
    if (item >= m_menu_entries.size() || templates.empty())
        return false;
    // Moved out because open_entry_menus stores the entries again.
    auto entries = std::move(m_menu_entries);
    auto const origin = m_menu_origin;
    open_entry_menus(entries, origin);
    // The templates of this moment hang off "New File"; their items carry indices after the menu's.
    auto items = m_menu->items();
    auto sub_entries = build_template_menu(templates);
    auto sub_items = to_menu_items(sub_entries);
    for (std::size_t k = 0; k < sub_items.size(); ++k) {
        sub_items[k].id = menu_item_id(m_menu_commands.size());
        m_menu_commands.push_back(sub_entries[k].command);
    }
    items[item].submenu = std::move(sub_items);
    // Moved out because open_menu_items takes the commands by value and assigns them back to
    // m_menu_commands.
    auto commands = std::move(m_menu_commands);
    open_menu_items(std::move(items), std::move(commands), origin);
    // Open it as hovering the entry does; by keys, its first template is highlighted as well.
    auto const panel = m_menu->level_rect(0);
    // Adds up the row and separator heights above the item to find its top, then sends a pointer
    // move to the middle of its row.
    double y = panel.top + ContextMenu::padding;
    for (std::size_t i = 0; i < item; ++i)
        y += m_menu->items()[i].kind == MenuItem::Kind::Separator ? ContextMenu::separator_height : ContextMenu::row_height;
    m_menu->handle_event(PointerMoveEvent { { panel.center().x, y + ContextMenu::row_height / 2 } }, ctx);
    if (by_keyboard)
        m_menu->handle_event(KeyEvent { .key = "Home", .pressed = true }, ctx);
    return true;
}

InvokeAnswer FileExplorerWidget::invoke_control(std::string_view address, json const& payload, ActionArgs const& args)
{
    if (address == "zarn.ui.control.invoke") {
        if (!payload.is_string())
            return InvokeAnswer::not_handled();
        auto const control = payload.get<std::string>();
        // On the error page, either retry control reloads the folder.
        if (page() == ContentPage::Error && (control == "files.retry" || control == "files-retry-folder")) {
            m_controller->refresh();
            return InvokeAnswer::handled();
        }
        if (m_controller->open_history_version_action(control))
            return InvokeAnswer::handled();
        // Buttons first, then the rows of the sidebar and the crumbs of the path bar.
        if (!press_button(*m_shell, control) && !m_sidebar->perform_node_action(control, "open")
            && !m_toolbar->path_bar().perform_node_action(control, "open"))
            return InvokeAnswer::not_handled();
        // The press may have queued commands; they are applied at once.
        apply_commands(Clock::now());
        return InvokeAnswer::handled();
    }
    if (address == "zarn.ui.segmented.select") {
        auto index = args.integer("index");
        // The index must be present and non-negative, and the toolbar must accept the segment.
        if (!payload.is_string() || !index || *index < 0
            || !m_toolbar->select_segment(payload.get<std::string>(), static_cast<std::size_t>(*index)))
            return InvokeAnswer::not_handled();
        apply_commands(Clock::now());
        return InvokeAnswer::handled();
    }
    return InvokeAnswer::not_handled();
}

std::vector<Resource> FileExplorerWidget::retry_resources() const
{
    // Returns a retry resource only while a load error is set.
    if (!state().load_error)
        return {};
    return { retry_button_resource(i18n::tr("files-try-again")) };
}

}
