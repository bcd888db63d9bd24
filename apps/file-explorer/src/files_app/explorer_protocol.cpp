// The root widget's part in the frame: sync, layout, drawing, input routing and the key map.
#include "files_app/content_pages.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "i18n/i18n.hpp"
#include "platform/ui/painter.hpp"
#include "views/file_view/file_view.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/file_view/service_thumbnails.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <cctype>

namespace file_explorer::files_app {

using namespace platform::ui;

ContentPage FileExplorerWidget::page() const
{
    if (m_loading)
        return ContentPage::Loading;
    if (m_load_error)
        return ContentPage::Error;
    if (m_entries.empty())
        return ContentPage::Empty;
    return ContentPage::Files;
}

void FileExplorerWidget::update_children()
{
    auto p = page();
    switch (p) {
    case ContentPage::Loading: m_content->set_page(p, loading_title(), loading_detail(m_location)); break;
    case ContentPage::Error: m_content->set_page(p, load_error_title(), load_error_detail(*m_load_error, m_location)); break;
    case ContentPage::Empty: m_content->set_page(p, {}, {}); break;
    case ContentPage::Files: m_content->set_page(p, {}, {}); break;
    }
    auto& view = m_content->file_view();
    view.set_model(&m_entries, &m_selection, m_zoom);
    view.set_grid_mode(m_view_mode == ViewMode::Grid);
    view.set_sort(m_sort_key, m_sort_order);
    view.set_renaming(std::nullopt);
    view.set_thumbnails(m_thumbnails.get());
}

void FileExplorerWidget::sync(Context& ctx)
{
    m_status_line.set_reduced_motion(ctx.look().reduced_motion);
    rescan(ctx.now);
    update_children();
    m_shell->sync(ctx);
}

void FileExplorerWidget::build_layout(Context& ctx)
{
    m_toolbar->set_flags({ !m_back.empty(), !m_forward.empty(), parent_folder(m_location).has_value(),
        m_view_mode == ViewMode::Grid, false });
    m_toolbar->path_bar().set_location(m_location, m_home);
    m_sidebar->set_current(m_location);
    update_children();
    m_shell->build_layout(ctx);
}

void FileExplorerWidget::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_shell->apply_layout(bounds, ctx);
    m_sheet.apply_layout(m_shell->overview_content_rect(), ctx);
}

void FileExplorerWidget::draw(cairo_t* cr, Context& ctx)
{
    m_shell->draw(cr, ctx);
}

void FileExplorerWidget::draw_overlay(cairo_t* cr, Context& ctx)
{
    m_shell->draw_overlay(cr, ctx);
    if (!m_shell->sidebar_overlaid())
        m_status_line.draw(cr, { m_shell->overview_content_rect(), status_line(), false, m_last_cursor }, ctx.look(), ctx.now);
    m_sheet.draw_overlay(cr, ctx);
}

EventResult FileExplorerWidget::handle_event(Event const& event, Context& ctx)
{
    if (auto const* p = event_position(event))
        m_last_cursor = *p;
    if (m_sheet.is_open()) {
        // The sheet is modal: it takes every event while it is open.
        m_sheet.handle_event(event, ctx);
        (void)m_sheet.take_confirmation(); // no sheet with a confirmation exists yet
        if (!m_sheet.is_open())
            m_status_changed = true;
        apply_commands(ctx.now);
        return EventResult::Handled;
    }
    auto result = EventResult::Ignored;
    // With the primary modifier, scrolling changes the item size instead of scrolling.
    if (auto const* scroll = std::get_if<ScrollEvent>(&event); scroll && has_primary(scroll->mods)) {
        if (scroll->dy > 0)
            zoom_in();
        else if (scroll->dy < 0)
            zoom_out();
        result = EventResult::Handled;
    } else {
        result = m_shell->handle_event(event, ctx);
    }
    if (result == EventResult::Ignored) {
        if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && handle_key(*key))
            result = EventResult::Handled;
    }
    apply_commands(ctx.now);
    return result;
}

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
    bool primary = has_primary(key.mods);
    bool shift = (key.mods & ModShift) != 0;
    std::string lower = key.key;
    if (lower.size() == 1)
        lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    if (key.key == "?" || (key.key == "F1" && key.mods == ModNone)) {
        show_shortcuts();
        return true;
    }
    // While the error page shows, Enter and Space retry.
    if (m_load_error && (key.key == "Enter" || key.key == " ")) {
        refresh();
        return true;
    }
    if (primary) {
        if (lower == "a") {
            m_selection.select_all(m_entries.size());
        } else if (lower == "h") {
            toggle_hidden();
        } else if (key.key == "0") {
            set_zoom(0);
        } else if (key.key == "+" || key.key == "=") {
            zoom_in();
        } else if (key.key == "-" || key.key == "_") {
            zoom_out();
        } else {
            return false;
        }
        return true;
    }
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
    } else if (key.key == "Enter") {
        if (cursor)
            open_entry(*cursor);
    } else if (key.key == "Backspace") {
        up();
    } else if (key.key == "F5") {
        refresh();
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

void FileExplorerWidget::apply_commands(TimePoint now)
{
    while (auto next = m_commands.take()) {
        std::visit(
            [&](auto const& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, command::ClickItem>) {
                    if (c.index >= m_entries.size())
                        return;
                    if (c.toggle || c.range) {
                        m_selection.apply_click(c.index, c.toggle, c.range);
                        return;
                    }
                    if (m_click_memory && m_click_memory->first == c.index
                        && now - m_click_memory->second < multi_click_interval) {
                        open_entry(c.index);
                        return;
                    }
                    m_selection.select_only(c.index);
                    m_click_memory = { c.index, now };
                } else if constexpr (std::is_same_v<T, command::ClickEmpty>) {
                    m_selection.clear();
                    m_click_memory.reset();
                } else if constexpr (std::is_same_v<T, command::FocusItem>) {
                    if (c.index < m_entries.size())
                        m_selection.move_to(c.index, c.extend);
                } else if constexpr (std::is_same_v<T, command::SortByColumn>) {
                    static constexpr model::SortKey keys[] = { model::SortKey::Name, model::SortKey::Size, model::SortKey::Modified };
                    if (c.column < 1 || c.column > 3)
                        return;
                    if (keys[c.column - 1] != m_sort_key)
                        set_sort_key(keys[c.column - 1]);
                    else
                        flip_sort_order();
                } else if constexpr (std::is_same_v<T, command::OpenPlace> || std::is_same_v<T, command::OpenTypedLocation>) {
                    navigate(c.path);
                } else if constexpr (std::is_same_v<T, command::GoBack>) {
                    back();
                } else if constexpr (std::is_same_v<T, command::GoForward>) {
                    forward();
                } else if constexpr (std::is_same_v<T, command::GoUp>) {
                    up();
                } else if constexpr (std::is_same_v<T, command::Refresh>) {
                    refresh();
                } else if constexpr (std::is_same_v<T, command::SetViewMode>) {
                    set_view_mode(c.grid ? ViewMode::Grid : ViewMode::List);
                }
            },
            *next);
    }
}

std::vector<Widget*> FileExplorerWidget::children() { return { m_shell.get() }; }

CursorShape FileExplorerWidget::cursor_shape(Point point) const
{
    if (m_sheet.is_open())
        return m_sheet.cursor_shape(point);
    return m_shell->cursor_shape(point);
}

AccessibilityNode FileExplorerWidget::accessibility() const
{
    if (m_sheet.is_open())
        return m_sheet.accessibility();
    ActivityState state;
    state.location = display_path(m_location);
    state.load_error = m_load_error;
    state.loading = m_loading;
    state.entry_count = m_entries.size();
    state.status_line = status_line();
    state.bounds = m_bounds;
    if (m_load_error) {
        if (auto* retry = const_cast<ExplorerContent*>(m_content)->retry_button())
            state.retry_button = retry->bounds();
    }
    auto node = activity_node(state);
    node.id = "files.window";
    if (m_status && !m_status->empty()) {
        AccessibilityNode status;
        status.role = Role::Status;
        status.id = "files.status";
        status.label = *m_status;
        node.children.push_back(std::move(status));
    }
    return node;
}

bool FileExplorerWidget::needs_animation_frame(TimePoint now) const
{
    return m_shell->needs_animation_frame(now) || m_status_line.is_fading(now);
}

std::optional<TimePoint> FileExplorerWidget::next_wake_deadline() const
{
    auto deadline = m_next_refresh;
    auto earliest = [&](std::optional<TimePoint> t) {
        if (t && (!deadline || *t < *deadline))
            deadline = t;
    };
    earliest(m_shell->next_wake_deadline());
    earliest(m_status_line.next_change(Clock::now()));
    return deadline;
}

bool FileExplorerWidget::take_structure_dirty()
{
    bool shell = m_shell->take_structure_dirty();
    bool own = std::exchange(m_entries_changed, false) | std::exchange(m_status_changed, false);
    return own || shell;
}

}
