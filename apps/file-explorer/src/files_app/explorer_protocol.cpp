// The root widget's part in the frame: sync, layout, drawing, input routing and the key map.
#include "files_app/content_pages.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "platform/ui/painter.hpp"
#include "views/file_view/file_view.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/file_view/service_thumbnails.hpp"
#include "views/toolbar/file_toolbar.hpp"
#include "views/path_bar/path_bar.hpp"
#include "model/workspace.hpp"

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
    m_content->set_in_trash(location().holds_trash);
    auto& view = m_content->file_view();
    view.set_model(&m_entries, &m_selection, m_zoom);
    view.set_grid_mode(m_view_mode == ViewMode::Grid);
    view.set_sort(m_sort_key, m_sort_order);
    std::optional<std::size_t> renaming;
    if (m_rename) {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (std::filesystem::path(m_entries[i].path) == m_rename->path)
                renaming = i;
    }
    view.set_renaming(renaming);
    view.set_drop_target(m_drag.phase == DragState::Phase::Active ? m_drag.target_index : std::nullopt);
    view.set_thumbnails(m_thumbnails.get());
}

void FileExplorerWidget::sync(Context& ctx)
{
    m_status_line.set_reduced_motion(ctx.look().reduced_motion);
    m_start_file_drag = ctx.start_file_drag;
    m_system_clipboard = ctx.clipboard;
    collect_file_operation();
    rescan(ctx.now);
    if (m_rename && m_rename->just_began) {
        // The proposed name goes into the editor with the stem selected, as users expect.
        m_rename->just_began = false;
        auto name = model::lossy_utf8(m_rename->path.filename().native());
        m_rename_input->set_text(name);
        auto dot = name.rfind('.');
        std::error_code ec;
        if (dot == std::string::npos || dot == 0 || std::filesystem::is_directory(std::filesystem::symlink_status(m_rename->path, ec)))
            dot = name.size();
        m_rename_input->set_selection(0, dot);
        m_rename_input->set_focus(true);
        m_content->file_view().set_focus(false);
    }
    update_children();
    m_shell->sync(ctx);
}

void FileExplorerWidget::build_layout(Context& ctx)
{
    m_toolbar->set_flags({ !m_back.empty(), !m_forward.empty(), parent_folder(m_location).has_value(),
        m_view_mode == ViewMode::Grid, location().extractable });
    m_toolbar->path_bar().set_location(m_location, m_home.empty() ? std::nullopt : std::optional(m_home),
        model::workspace_roots(m_home));
    m_sidebar->set_current(m_location);
    update_children();
    m_shell->build_layout(ctx);
}

void FileExplorerWidget::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_shell->apply_layout(bounds, ctx);
    m_menu->set_viewport(bounds);
    m_toolbar->path_bar().set_overlay_viewport(bounds);
    m_sheet.apply_layout(m_shell->overview_content_rect(), ctx);
}

void FileExplorerWidget::draw(cairo_t* cr, Context& ctx)
{
    m_shell->draw(cr, ctx);
}

void FileExplorerWidget::draw_overlay(cairo_t* cr, Context& ctx)
{
    m_shell->draw_overlay(cr, ctx);
    if (m_rename) {
        if (auto rect = m_content->file_view().rename_editor_rect()) {
            m_rename_input->apply_layout_external(*rect, ctx.look());
            cairo_save(cr);
            if (auto clip = m_content->file_view().viewport_rect()) {
                cairo_rectangle(cr, clip->left, clip->top, clip->width(), clip->height());
                cairo_clip(cr);
            }
            m_rename_input->draw(cr, ctx);
            cairo_restore(cr);
        }
    }
    draw_drag_card(cr, ctx);
    if (m_menu && m_menu->is_open())
        m_menu->draw_overlay(cr, ctx);
    if (!m_shell->sidebar_overlaid())
        m_status_line.draw(cr,
            { m_shell->overview_content_rect(), status_line(), location().read_only_notice, m_last_cursor }, ctx.look(),
            ctx.now);
    m_sheet.draw_overlay(cr, ctx);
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
    state.in_trash = location().holds_trash;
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
    if (m_rename)
        node.children.push_back(m_rename_input->accessibility());
    if (m_menu && m_menu->is_open())
        node.children.push_back(m_menu->accessibility());
    return node;
}

bool FileExplorerWidget::needs_animation_frame(TimePoint now) const
{
    return m_shell->needs_animation_frame(now) || m_status_line.is_fading(now) || m_drag.phase == DragState::Phase::Active;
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
    // A file operation's outcome is looked for often enough to feel immediate.
    if (m_file_operation.busy())
        earliest(Clock::now() + std::chrono::milliseconds(25));
    return deadline;
}

bool FileExplorerWidget::take_structure_dirty()
{
    bool shell = m_shell->take_structure_dirty();
    bool own = std::exchange(m_entries_changed, false) | std::exchange(m_status_changed, false);
    return own || shell;
}

}
