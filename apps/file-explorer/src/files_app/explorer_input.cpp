// Input at the root widget: event order, the key map, the inline rename, menus and the drag state machine.
#include "files_app/file_explorer_widget.hpp"

#include "files_app/content_pages.hpp"
#include "files_app/drag_log.hpp"
#include "fileops/transfer.hpp"
#include "model/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "views/file_view/file_view.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <spdlog/spdlog.h>

#include <cctype>
#include <cmath>

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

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

bool is_primary_press(Event const& event)
{
    auto const* b = std::get_if<PointerButtonEvent>(&event);
    return b && b->pressed && b->button == PointerButton::Primary;
}

}

EventResult FileExplorerWidget::handle_event(Event const& event, Context& ctx)
{
    m_start_file_drag = ctx.start_file_drag;
    m_system_clipboard = ctx.clipboard;
    collect_file_operation();
    if (auto const* p = event_position(event))
        m_last_cursor = *p;
    // The retry button of the error page comes first.
    if (m_load_error) {
        if (auto* retry = m_content->retry_button();
            retry && event_position(event) && retry->handle_event(event, ctx) == EventResult::Handled) {
            apply_commands(ctx.now);
            return EventResult::Handled;
        }
    }
    if (m_sheet.is_open()) {
        // The sheet is modal: it takes every event while it is open.
        m_sheet.handle_event(event, ctx);
        if (auto confirm = m_sheet.take_confirmation())
            apply_confirmation(*confirm);
        if (!m_sheet.is_open())
            m_status_changed = true;
        apply_commands(ctx.now);
        return EventResult::Handled;
    }
    if (menu_open())
        return handle_menu_event(event, ctx);
    if (m_rename)
        return handle_rename_event(event, ctx);
    if (m_drag.phase == DragState::Phase::Active)
        return handle_drag_event(event, ctx);

    auto result = EventResult::Ignored;
    // With the primary modifier, scrolling changes the item size instead of scrolling.
    if (auto const* scroll = std::get_if<ScrollEvent>(&event); scroll && has_primary(scroll->mods)) {
        if (scroll->dy > 0)
            zoom_in();
        else if (scroll->dy < 0)
            zoom_out();
        result = EventResult::Handled;
    } else if (auto const* at = event_position(event); at && m_toolbar->path_bar().is_editing()
               && !std::holds_alternative<PointerMoveEvent>(event)) {
        // The completion list hangs below the toolbar, over the rows: it comes first. A press
        // anywhere else ends the edit and still acts on what it hit.
        auto& bar = m_toolbar->path_bar();
        bool const in_list = bar.editor().list_visible() && bar.editor().list_rect().contains(*at);
        if (in_list || !bar.bounds().contains(*at))
            result = bar.handle_event(event, ctx);
        if (!in_list)
            result = m_shell->handle_event(event, ctx);
    } else {
        result = m_shell->handle_event(event, ctx);
    }
    if (auto const* b = std::get_if<PointerButtonEvent>(&event);
        b && !b->pressed && b->button == PointerButton::Primary && m_drag.phase == DragState::Phase::Armed) {
        // Released before moving far enough: a plain click.
        m_drag.phase = DragState::Phase::Idle;
    }
    // The toolkit has no focus manager: keyboard focus is handed between the chrome and the rows here.
    auto& path_bar = m_toolbar->path_bar();
    bool const chrome_wants_focus = path_bar.take_focus_request() | m_sidebar->take_focus_request();
    if (chrome_wants_focus || path_bar.is_editing())
        m_content->file_view().set_focus(false);
    else if (is_primary_press(event) && m_content->bounds().contains(m_last_cursor)) {
        m_sidebar->set_focus(false);
        m_content->file_view().set_focus(true);
    }
    if (result == EventResult::Ignored) {
        if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed
            && handle_key(*key))
            result = EventResult::Handled;
    }
    apply_commands(ctx.now);
    if (m_drag.phase == DragState::Phase::Active)
        update_drop_target(m_last_cursor);
    return result;
}

// ---- Keys -----------------------------------------------------------------------------------

void FileExplorerWidget::move_cursor(std::size_t index, bool extend)
{
    if (m_entries.empty())
        return;
    m_selection.move_to(std::min(index, m_entries.size() - 1), extend);
    if (auto p = m_selection.primary()) {
        auto& view = m_content->file_view();
        auto row = view.row_rect(*p);
        m_content->scroller().scroll_to_visible(m_content->scroller().to_content(row));
    }
}

bool FileExplorerWidget::handle_key(KeyEvent const& key)
{
    // While the error page shows, Enter and Space retry.
    if (m_load_error && (key.key == "Enter" || key.key == " ")) {
        refresh();
        return true;
    }
    if (auto const* row = command_for_key(key)) {
        run_command(*row, CommandCall {});
        m_entries_changed = true;
        return true;
    }
    // Other chords with the primary modifier are not ours; the rest move the cursor or close.
    if (has_primary(key.mods))
        return false;
    bool const shift = (key.mods & ModShift) != 0;
    auto const count = m_entries.size();
    auto const cursor = m_selection.primary();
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
        if (m_selection.is_empty())
            return false;
        m_click_memory.reset();
        Point at { m_bounds.left + 24, m_bounds.top + 72 };
        if (auto p = m_selection.primary(); p && *p < count) {
            auto const& view = m_content->file_view();
            auto row = view.row_rect(*p);
            auto clip = view.viewport_rect();
            if (!row.is_empty() && (!clip || clip->intersects(row)))
                at = { row.left + 24, row.top + 24 };
        }
        open_entry_menu(at);
    } else if (key.key == "Escape") {
        if (m_selection.is_empty())
            return false;
        m_selection.clear();
        m_click_memory.reset();
    } else {
        return false;
    }
    return true;
}

// ---- Inline rename --------------------------------------------------------------------------

EventResult FileExplorerWidget::handle_rename_event(Event const& event, Context& ctx)
{
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed) {
        if (key->key == "Escape") {
            cancel_rename();
            return EventResult::Handled;
        }
        if (key->key == "Enter") {
            commit_rename();
            return EventResult::Handled;
        }
    }
    if (is_primary_press(event)) {
        auto const& b = std::get<PointerButtonEvent>(event);
        if (!m_rename_input->bounds().contains(b.position)) {
            commit_rename();
            return EventResult::Handled;
        }
    }
    m_rename_input->handle_event(event, ctx);
    return EventResult::Handled;
}

// ---- Menus ----------------------------------------------------------------------------------

bool FileExplorerWidget::menu_open() const { return m_menu && m_menu->is_open(); }

void FileExplorerWidget::open_menu(std::vector<MenuItem> items, std::vector<std::optional<command::ExplorerCommand>> commands,
    Point at)
{
    m_menu->clear();
    for (auto& item : items)
        m_menu->push(std::move(item));
    m_menu_commands = std::move(commands);
    m_menu->set_viewport(m_bounds);
    m_menu->open_at(at);
    m_status_changed = true;
}

void FileExplorerWidget::close_menu()
{
    if (m_menu)
        m_menu->close();
    m_status_changed = true;
}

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
        bool const template_entry = index && *index < m_menu_entries.size()
            && m_menu_entries[*index].opens_template_submenu;
        if (template_entry)
            open_template_submenu(*index, std::holds_alternative<KeyEvent>(event), ctx);
        else if (command)
            apply_command(*command, ctx.now);
    }
    if (!m_menu->is_open())
        m_status_changed = true;
    apply_commands(ctx.now);
    return EventResult::Handled;
}

// ---- Drag -----------------------------------------------------------------------------------

void FileExplorerWidget::arm_drag(command::PressItem const& c)
{
    if (refuse_for(NeedsTake))
        return;
    m_drag.phase = DragState::Phase::Armed;
    m_drag.pressed = c.path;
    m_drag.press = c.position;
    m_drag.source_is_folder = c.is_folder;
    drag_log().debug("drag armed");
}

void FileExplorerWidget::begin_drag(command::BeginDrag const& c)
{
    if (m_drag.phase == DragState::Phase::Active)
        return;
    m_drag.phase = DragState::Phase::Active;
    m_drag.source = c.path;
    m_drag.source_is_folder = c.is_folder;
    m_drag.press = c.press_position;
    bool carries = std::find(m_drag_set.begin(), m_drag_set.end(), c.path) != m_drag_set.end();
    m_drag.dragged = carries ? m_drag_set : std::vector<path> { c.path };
    m_drag_set.clear();
    m_drag.target.reset();
    m_drag.pointer = m_last_cursor;
    drag_log().info("drag begins");
    if (m_start_file_drag) {
        std::vector<std::string> paths;
        for (auto const& p : m_drag.dragged)
            paths.push_back(p.native());
        if (m_start_file_drag(paths)) {
            drag_log().info("carrying the drag out of this app as a client drag");
            m_drag = DragState {};
            return;
        }
    }
    update_drop_target(m_last_cursor);
}

void FileExplorerWidget::update_drop_target(Point pointer)
{
    m_drag.pointer = pointer;
    m_drag.target.reset();
    m_drag.target_index.reset();
    auto is_dragged = [&](path const& p) {
        return std::find(m_drag.dragged.begin(), m_drag.dragged.end(), p) != m_drag.dragged.end();
    };
    auto const& view = m_content->file_view();
    if (m_content->page() == ContentPage::Files) {
        auto clip = view.viewport_rect();
        if (!clip || clip->contains(pointer)) {
            if (auto index = view.index_at(pointer); index && *index < m_entries.size()) {
                auto const& entry = m_entries[*index];
                if (entry.is_dir && !is_dragged(path(entry.path))) {
                    m_drag.target = path(entry.path);
                    m_drag.target_index = *index;
                    return;
                }
            }
        }
    }
    m_sidebar->set_drop_highlight(m_drag.dragged.size() == 1 && m_drag.source_is_folder && !m_shell->sidebar_overlaid()
        && m_sidebar->accepts_drop_at(pointer));
    if (auto* up = m_toolbar->button("files.up"); up && up->is_enabled() && up->bounds().contains(pointer)) {
        if (auto parent = parent_folder(m_location))
            m_drag.target = *parent;
    }
}

void FileExplorerWidget::finish_drag(Point pointer)
{
    update_drop_target(pointer);
    auto drag = std::move(m_drag);
    m_drag = DragState {};
    // Nothing is dropped into a location that cannot hold new items, nor next to it.
    if (drag.target && refuse_for(NeedsCreate | NeedsIdle)) {
        m_sidebar->set_drop_highlight(false);
        return;
    }
    if (drag.target) {
        std::vector<model::RawPath> items(drag.dragged.begin(), drag.dragged.end());
        auto outcome = fileops::drop_items(items, model::RawPath(*drag.target));
        if (outcome.moved > 0)
            refresh();
        show_status(fileops::drop_status_text(outcome));
        drag_log().info("drop onto a folder: {} moved, {} failed", outcome.moved, outcome.failed);
        return;
    }
    m_sidebar->set_drop_highlight(false);
    if (!m_shell->sidebar_overlaid() && m_sidebar->accepts_drop_at(pointer) && drag.dragged.size() == 1) {
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(drag.dragged.front(), ec)))
            apply_command(command::Run { "add-favorite", drag.dragged.front() }, Clock::now());
    }
}

EventResult FileExplorerWidget::handle_drag_event(Event const& event, Context& ctx)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        // Hover follows the pointer as usual, so no row stays lit where the drag left it.
        m_shell->handle_event(event, ctx);
        m_commands.clear();
        update_drop_target(move->position);
        m_status_changed = true;
        return EventResult::Handled;
    }
    if (auto const* b = std::get_if<PointerButtonEvent>(&event); b && !b->pressed && b->button == PointerButton::Primary) {
        finish_drag(b->position);
        m_status_changed = true;
        return EventResult::Handled;
    }
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && key->key == "Escape") {
        m_drag = DragState {};
        m_sidebar->set_drop_highlight(false);
        m_status_changed = true;
    }
    return EventResult::Handled;
}

void FileExplorerWidget::draw_drag_card(cairo_t* cr, Context& ctx)
{
    if (m_drag.phase != DragState::Phase::Active)
        return;
    auto const& theme = ctx.look();
    std::string label = m_drag.dragged.size() >= 2
        ? i18n::tr_args("files-drag-items", { { "count", static_cast<int64_t>(m_drag.dragged.size()) } })
        : model::lossy_utf8(m_drag.source.filename().native());
    auto style = TextStyle::themed(theme, theme.text_size_body);
    auto& text = TextRenderer::shared();
    auto size = text.measure(label, style);
    double const padding = 8;
    double const width = size.width + 44;
    double const height = std::max(30.0, size.height + 2 * padding);
    Rect card { m_drag.pointer.x + 14, m_drag.pointer.y + 6, m_drag.pointer.x + 14 + width, m_drag.pointer.y + 6 + height };
    panel_shadow(cr, card, theme.panel_radius, theme);
    fill_rounded(cr, card, theme.panel_radius, theme.surface_raised);
    stroke_rounded(cr, card, theme.panel_radius, theme.edge);
    Rect icon { card.left + 10, card.center().y - 8, card.left + 26, card.center().y + 8 };
    if (m_drag.source_is_folder)
        draw_folder_icon(cr, icon, theme.folder);
    else
        draw_glyph(cr, Glyph::File, icon, theme.text_secondary);
    text.draw_text(cr, label, Rect { icon.right + 8, card.top, card.right - 8, card.bottom }, style);
}

}
