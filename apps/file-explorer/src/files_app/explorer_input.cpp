// Input at the root widget: the order in which events reach the sheet, the menus, the rename
// editor, a drag and the views; the key map (rows of the command table, then the cursor keys);
// and handing the queued commands to the controller.
#include "files_app/file_explorer_widget.hpp"

#include "files_app/drag_log.hpp"
#include "platform/ui/history/history_mode.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "views/file_view/file_view.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <spdlog/spdlog.h>

namespace file_explorer::files_app {

using namespace platform::ui;

// Returns the logger named "file_explorer::drag". On first use it creates that logger over the
// default logger's sinks and registers it, so later calls find the same one. The level is copied
// from the default logger only at that moment.
spdlog::logger& drag_log()
{
    auto log = spdlog::get("file_explorer::drag");
    if (!log) {
        auto base = spdlog::default_logger();
        log = std::make_shared<spdlog::logger>("file_explorer::drag", base->sinks().begin(), base->sinks().end());
        log->set_level(base->level());
        spdlog::register_logger(log);
    }
    return *log;
}

namespace {

// True only for a press, not a release, of the primary button; events of any other kind give
// false.
bool is_primary_press(Event const& event)
{
    auto const* b = std::get_if<PointerButtonEvent>(&event);
    return b && b->pressed && b->button == PointerButton::Primary;
}

}

// Before routing, the per-event context is refreshed: the drag starter, the clipboard and
// collected controller outcomes. Then the first of these that applies takes the event and returns:
// history mode, the error page's retry button, the modal sheet, an open menu, an inline rename, an
// active drag, the search panel. Only when none of them claims the event does it reach the shell,
// the zoom gesture, the path bar's completion list and finally the key map.
EventResult FileExplorerWidget::handle_event(Event const& event, Context& ctx)
{
    m_start_file_drag = ctx.start_file_drag;
    m_controller->set_system_clipboard(ctx.clipboard);
    m_controller->collect_outcomes();
    // Every positioned event updates the remembered cursor. Menus opened from the keyboard and
    // drop-target updates during a drag rely on this value.
    if (auto const* p = event_position(event))
        m_last_cursor = *p;
    if (m_history->is_open())
        return m_history->handle_event(event, ctx);
    // The retry button of the error page comes first.
    if (state().load_error) {
        // Only positioned events are offered to the retry button; the keyboard retry (Enter or
        // Space) is handled in handle_key instead.
        if (auto* retry = m_content->retry_button();
            retry && event_position(event) && retry->handle_event(event, ctx) == EventResult::Handled) {
            apply_commands(ctx.now);
            return EventResult::Handled;
        }
    }
    if (m_sheet.is_open()) {
        // The sheet is modal: it takes every event while it is open.
        m_sheet.handle_event(event, ctx);
        // The confirmation is read after the sheet has seen the event, so a button pressed in this
        // very event is forwarded to the controller at once.
        if (auto confirm = m_sheet.take_confirmation())
            m_controller->confirm(*confirm);
        // Closing the sheet changes what is drawn on top, so the flag makes take_structure_dirty
        // report a change.
        if (!m_sheet.is_open())
            m_overlay_changed = true;
        apply_commands(ctx.now);
        return EventResult::Handled;
    }
    if (menu_open())
        return handle_menu_event(event, ctx);
    if (state().rename)
        return handle_rename_event(event, ctx);
    if (state().drag.phase == DragState::Phase::Active)
        return handle_drag_event(event, ctx);
    // An open panel that ignores the event lets it fall through to normal handling. When the panel
    // is closed, an event that opens it is consumed and commands are not applied for it.
    if (m_search_panel.is_open()) {
        if (handle_search_event(event, ctx) == EventResult::Handled) {
            apply_commands(ctx.now);
            return EventResult::Handled;
        }
    } else if (try_open_search(event)) {
        return EventResult::Handled;
    }

    auto result = EventResult::Ignored;
    // With the primary modifier, scrolling changes the item size instead of scrolling.
    if (auto const* scroll = std::get_if<ScrollEvent>(&event); scroll && has_primary(scroll->mods)) {
        // A positive dy zooms in and a negative one zooms out. A zero dy changes nothing but still
        // counts as handled, so the shell never scrolls on it.
        if (scroll->dy > 0)
            m_controller->zoom_in();
        else if (scroll->dy < 0)
            m_controller->zoom_out();
        result = EventResult::Handled;
    } else if (auto const* at = event_position(event); at && m_toolbar->path_bar().is_editing()
               && !std::holds_alternative<PointerMoveEvent>(event)) {
        // The completion list hangs below the toolbar, over the rows: it comes first. A press
        // anywhere else ends the edit and still acts on what it hit.
        auto& bar = m_toolbar->path_bar();
        // Worked cases: a press inside the visible list goes only to the bar. A press outside the
        // bar goes to the bar, which ends the edit, and then to the shell, whose result wins. A
        // press inside the bar but outside the list goes only to the shell.
        bool const in_list = bar.editor().list_visible() && bar.editor().list_rect().contains(*at);
        if (in_list || !bar.bounds().contains(*at))
            result = bar.handle_event(event, ctx);
        if (!in_list)
            result = m_shell->handle_event(event, ctx);
    } else {
        result = m_shell->handle_event(event, ctx);
    }
    // A primary release ends the controller's press whoever handled it, so a press started over
    // rows cannot stay latched after the button goes up elsewhere.
    if (auto const* b = std::get_if<PointerButtonEvent>(&event);
        b && !b->pressed && b->button == PointerButton::Primary)
        m_controller->release_press();
    // Focus is handed after the shell has run, so focus requests raised by this same event are
    // already pending.
    hand_focus(event);
    // Keys reach the key map only when no widget took them, so a focused text field keeps its own
    // keys.
    if (result == EventResult::Ignored) {
        if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && handle_key(*key))
            result = EventResult::Handled;
    }
    apply_commands(ctx.now);
    // Commands may just have started a drag, so the target is recomputed from the last cursor even
    // when this event carried no position.
    if (state().drag.phase == DragState::Phase::Active)
        update_drop_target(m_last_cursor);
    return result;
}

// The toolkit has no focus manager: keyboard focus is handed between the chrome and the rows here.
void FileExplorerWidget::hand_focus(Event const& event)
{
    // The bitwise or calls both take_focus_request methods, so both pending requests are cleared
    // even when the first is already true.
    auto& path_bar = m_toolbar->path_bar();
    bool const chrome_wants_focus = path_bar.take_focus_request() | m_sidebar->take_focus_request();
    if (chrome_wants_focus || path_bar.is_editing()) {
        m_content->file_view().set_focus(false);
    } else if (is_primary_press(event) && m_content->bounds().contains(m_last_cursor)) {
        m_sidebar->set_focus(false);
        m_content->file_view().set_focus(true);
    }
}

// Drains the command queue in order. Sort and view menu requests open a toolbar menu, a drag
// request starts a drag, and every other command goes to the controller. Favourite-menu requests
// are only remembered; if several are queued, the last path wins.
void FileExplorerWidget::apply_commands(TimePoint now)
{
    while (auto next = m_commands.take()) {
        // The toolbar's menus and a favourite's menu are the window's; everything else changes state.
        if (std::holds_alternative<command::ShowSortMenu>(*next) || std::holds_alternative<command::ShowViewMenu>(*next))
            open_toolbar_menu(*next);
        else if (auto const* favourite = std::get_if<command::ShowFavouriteMenu>(&*next))
            m_pending_favourite_menu = favourite->path;
        else if (auto const* begin = std::get_if<command::BeginDrag>(&*next))
            begin_drag(*begin);
        else
            m_controller->apply(*next, now);
    }
    // A favourite's menu opens once the whole queue is applied.
    if (m_pending_favourite_menu) {
        // The pending path is cleared before the menu opens, so a later call to apply_commands
        // does not open it a second time.
        auto favourite = std::move(*m_pending_favourite_menu);
        m_pending_favourite_menu.reset();
        open_entry_menus(m_controller->favourite_menu(favourite), m_last_cursor);
    }
}

// ---- Keys -----------------------------------------------------------------------------------

bool FileExplorerWidget::handle_key(KeyEvent const& key)
{
    // While the error page shows, Enter and Space retry.
    if (state().load_error && (key.key == "Enter" || key.key == " ")) {
        // This check runs before the command table, so on the error page Enter and Space always
        // refresh and never reach a table row.
        m_controller->refresh();
        return true;
    }
    // A key bound in the command table runs its row with an empty call, ahead of any navigation
    // meaning the key might have.
    if (auto const* row = command_for_key(key)) {
        m_controller->run_command(*row, CommandCall {});
        return true;
    }
    // Other chords with the primary modifier are not ours; the rest move the cursor or close.
    if (has_primary(key.mods))
        return false;
    // Only keys without the primary modifier get here; Shift is still allowed.
    return handle_navigation_key(key);
}

// Arrows clamp at both ends. With five entries and the cursor on the last one (index 4), ArrowDown
// computes min(5, 4) = 4 and stays there. ArrowUp on index 0 stays on 0. With no cursor, both keys
// go to index 0. On an empty list, arrows, Home and End move nothing but are still reported as
// handled. Any other modified key, Shift+Escape included, is not handled.
bool FileExplorerWidget::handle_navigation_key(KeyEvent const& key)
{
    bool const shift = (key.mods & ModShift) != 0;
    auto const count = state().entries.size();
    auto const cursor = state().selection.primary();
    if (key.key == "ArrowDown") {
        if (count > 0)
            move_cursor(cursor ? std::min(*cursor + 1, count - 1) : 0, shift);
    } else if (key.key == "ArrowUp") {
        if (count > 0)
            move_cursor(cursor ? (*cursor == 0 ? 0 : *cursor - 1) : 0, shift);
    } else if (key.key == "Home") {
        if (count > 0)
            move_cursor(0, shift);
    } else if (key.key == "End") {
        if (count > 0)
            move_cursor(count - 1, shift);
    } else if (key.mods != ModNone) {
        return false;
    } else if (key.key == "ContextMenu") {
        if (state().selection.is_empty())
            return false;
        // This fallback position is used when the primary row is missing, has an empty rectangle
        // or lies outside the viewport.
        Point at { m_bounds.left + 24, m_bounds.top + 72 };
        if (auto p = state().selection.primary(); p && *p < count) {
            auto const& view = m_content->file_view();
            auto row = view.row_rect(*p);
            auto clip = view.viewport_rect();
            // A row that is at least partly visible anchors the menu 24 px inside its top-left
            // corner.
            if (!row.is_empty() && (!clip || clip->intersects(row)))
                at = { row.left + 24, row.top + 24 };
        }
        // The controller's pending click is dropped before the menu opens.
        m_controller->forget_click();
        open_entry_menus(m_controller->entry_menu(), at);
    } else if (key.key == "Escape") {
        // Returns whether the controller cleared anything; when nothing was selected, the key
        // stays unhandled.
        return m_controller->clear_selection();
    } else {
        return false;
    }
    return true;
}

// After the controller moves the cursor, the new primary row is scrolled into view. Its view
// rectangle is first converted to the scroller's content coordinates.
void FileExplorerWidget::move_cursor(std::size_t index, bool extend)
{
    m_controller->move_cursor(index, extend);
    if (auto p = state().selection.primary()) {
        auto row = m_content->file_view().row_rect(*p);
        m_content->scroller().scroll_to_visible(m_content->scroller().to_content(row));
    }
}

// ---- Inline rename --------------------------------------------------------------------------

EventResult FileExplorerWidget::handle_rename_event(Event const& event, Context& ctx)
{
    // Every event is consumed while a rename is active. Escape cancels, while Enter and a primary
    // press outside the editor both commit its current text. Everything else goes to the text
    // input.
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed) {
        if (key->key == "Escape") {
            m_controller->cancel_rename();
            return EventResult::Handled;
        }
        if (key->key == "Enter") {
            m_controller->commit_rename(m_rename_input->text());
            return EventResult::Handled;
        }
    }
    if (is_primary_press(event)) {
        // is_primary_press has already established that the event holds a PointerButtonEvent.
        auto const& b = std::get<PointerButtonEvent>(event);
        if (!m_rename_input->bounds().contains(b.position)) {
            m_controller->commit_rename(m_rename_input->text());
            return EventResult::Handled;
        }
    }
    m_rename_input->handle_event(event, ctx);
    return EventResult::Handled;
}

// ---- Menus ----------------------------------------------------------------------------------

bool FileExplorerWidget::menu_open() const { return m_menu && m_menu->is_open(); }

// The menu sees the event first. An activation id such as "menu:3" is parsed back to index 3,
// which indexes both the command list and the entry list. Ids that do not parse, or indices past
// the lists, push nothing; an inert line likewise just closes the menu. The menu is closed before
// acting, and queued commands are applied in every case.
EventResult FileExplorerWidget::handle_menu_event(Event const& event, Context& ctx)
{
    m_menu->handle_event(event, ctx);
    if (auto chosen = m_menu->take_activation()) {
        // Item ids are "menu:<index>" into the command list; submenu items carry their own index too.
        std::optional<command::ExplorerCommand> command;
        auto const index = menu_index_of(*chosen);
        if (index && *index < m_menu_commands.size())
            command = m_menu_commands[*index];
        m_menu->close();
        // The template check does not depend on the command: a template entry opens its submenu,
        // and its command, if it has one, is not pushed.
        bool const template_entry = index && *index < m_menu_entries.size()
            && m_menu_entries[*index].opens_template_submenu;
        if (template_entry)
            open_template_submenu(*index, std::holds_alternative<KeyEvent>(event), ctx);
        else if (command)
            m_commands.push(*command);
    }
    if (!m_menu->is_open())
        m_overlay_changed = true;
    apply_commands(ctx.now);
    return EventResult::Handled;
}

}
