// The root widget's part in the frame: sync, layout, drawing, accessibility, and the protocol
// operations it hands to the controller.
#include "files_app/content_pages.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "model/visible_name.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/history/history_mode.hpp"
#include "views/file_view/file_view.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/file_view/service_thumbnails.hpp"
#include "views/toolbar/file_toolbar.hpp"
#include "views/path_bar/path_bar.hpp"
#include "model/workspace.hpp"

#include <cctype>

namespace file_explorer::files_app {

using namespace platform::ui;

// Loading wins over an error, and an error wins over an empty listing.
ContentPage FileExplorerWidget::page() const
{
    if (state().loading)
        return ContentPage::Loading;
    if (state().load_error)
        return ContentPage::Error;
    if (state().entries.empty())
        return ContentPage::Empty;
    return ContentPage::Files;
}

// Pushes the current state into the content page and the file view; it runs on both sync and
// build_layout.
void FileExplorerWidget::update_children()
{
    auto p = page();
    switch (p) {
    case ContentPage::Loading: m_content->set_page(p, loading_title(), loading_detail(state().location)); break;
    case ContentPage::Error:
        m_content->set_page(p, load_error_title(), load_error_detail(*state().load_error, state().location));
        break;
    case ContentPage::Empty: m_content->set_page(p, {}, {}); break;
    case ContentPage::Files: m_content->set_page(p, {}, {}); break;
    }
    m_content->set_in_trash(m_controller->location().holds_trash);
    m_content->set_hidden_count(state().hidden_count);
    auto& view = m_content->file_view();
    view.set_model(&state().entries, &state().selection, state().zoom);
    view.set_grid_mode(state().view_mode == ViewMode::Grid);
    view.set_sort(state().sort_key, state().sort_order);
    view.set_listing_progress(state().rows_pending, state().order_pending);
    std::optional<std::size_t> renaming;
    if (state().rename) {
        // The loop does not stop at a match, so if several entries share the rename path, the last
        // one is marked.
        for (std::size_t i = 0; i < state().entries.size(); ++i)
            if (std::filesystem::path(state().entries[i].path) == state().rename->path)
                renaming = i;
    }
    view.set_renaming(renaming);
    view.set_drop_target(state().drag.phase == DragState::Phase::Active ? state().drag.target_index : std::nullopt);
    view.set_thumbnails(m_thumbnails.get());
}

void FileExplorerWidget::sync(Context& ctx)
{
    m_status_line.set_reduced_motion(ctx.look().reduced_motion);
    m_start_file_drag = ctx.start_file_drag;
    m_controller->set_system_clipboard(ctx.clipboard);
    // Visible rows are reported only while the file list is the shown page.
    if (page() == ContentPage::Files) {
        auto const range = m_content->file_view().visible_range();
        m_controller->set_visible_rows(range.begin, range.end);
    }
    m_controller->sync(ctx.now);
    sync_search();
    sync_places();
    if (auto const& rename = state().rename; rename && rename->just_began) {
        // The proposed name goes into the editor with the stem selected, as users expect.
        m_controller->rename_editor_filled();
        auto name = model::lossy_utf8(rename->path.filename().native());
        m_rename_input->set_text(name);
        // The stem runs up to the last dot: "report.tar.gz" selects "report.tar". A name without a
        // dot, a leading-dot name such as ".bashrc", or a folder gets the whole name selected.
        auto dot = name.rfind('.');
        std::error_code ec;
        // symlink_status treats a link to a folder as a file. A failed lookup fills ec and counts
        // as not a folder.
        bool const folder = std::filesystem::is_directory(std::filesystem::symlink_status(rename->path, ec));
        if (dot == std::string::npos || dot == 0 || folder)
            dot = name.size();
        m_rename_input->set_selection(0, dot);
        m_rename_input->set_focus(true);
        m_content->file_view().set_focus(false);
    }
    update_children();
    m_shell->sync(ctx);
    m_history->sync(ctx);
}

void FileExplorerWidget::build_layout(Context& ctx)
{
    // Back and forward are enabled by non-empty history stacks, and Up by the location having a
    // parent.
    m_toolbar->set_flags({ !state().back.empty(), !state().forward.empty(), parent_folder(state().location).has_value(),
        state().view_mode == ViewMode::Grid, m_controller->location().extractable });
    auto const& home = m_controller->home();
    m_toolbar->path_bar().set_location(state().location, home.empty() ? std::nullopt : std::optional(home),
        model::workspace_roots(home));
    m_sidebar->set_current(state().location);
    update_children();
    m_shell->build_layout(ctx);
    m_history->build_layout(ctx);
}

void FileExplorerWidget::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_shell->apply_layout(bounds, ctx);
    m_menu->set_viewport(bounds);
    m_toolbar->path_bar().set_overlay_viewport(bounds);
    // The sheet is laid out inside the overview content, the search panel over the content area,
    // and the menu and path-bar overlays may use the whole widget.
    m_sheet.apply_layout(m_shell->overview_content_rect(), ctx);
    m_search_panel.apply_layout(m_content->bounds(), ctx.look());
    m_history->apply_layout(bounds, ctx);
}

void FileExplorerWidget::draw(cairo_t* cr, Context& ctx)
{
    // The history mode covers the whole window; nothing of the explorer shows under it.
    if (m_history->is_open()) {
        m_history->draw(cr, ctx);
        return;
    }
    m_shell->draw(cr, ctx);
}

void FileExplorerWidget::draw_overlay(cairo_t* cr, Context& ctx)
{
    // Under history mode no explorer overlay is drawn, which matches draw showing only the
    // history.
    if (m_history->is_open())
        return;
    m_shell->draw_overlay(cr, ctx);
    if (state().rename) {
        if (auto rect = m_content->file_view().rename_editor_rect()) {
            // The editor is placed at draw time on the renamed row's current rectangle and clipped
            // to the viewport, so it follows scrolling and is hidden with its row.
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
    // Bottom to top: the pill, the sheet, then menus and drag feedback, which the pointer is on.
    if (!m_shell->sidebar_overlaid())
        m_status_line.draw(cr,
            { m_shell->overview_content_rect(), m_controller->status_line(), m_controller->location().read_only_notice,
                m_last_cursor },
            ctx.look(), ctx.now);
    if (m_search_panel.is_open())
        m_search_panel.draw(cr, ctx);
    m_sheet.draw_overlay(cr, ctx);
    draw_drag_card(cr, ctx);
    if (m_menu && m_menu->is_open())
        m_menu->draw_overlay(cr, ctx);
}

std::vector<Widget*> FileExplorerWidget::children()
{
    // While history mode is open it is the only child, so the explorer's own widgets are left out.
    if (m_history->is_open())
        return { m_history.get() };
    return { m_shell.get() };
}

bool FileExplorerWidget::editing_text() const { return m_toolbar->path_bar().is_editing() || state().rename.has_value(); }

std::string FileExplorerWidget::window_title() const
{
    auto const& location = state().location;
    std::string folder;
    // Favourites are searched before system places and the first match wins. Otherwise the last
    // path component's visible name is used; a root such as "/" has none, so the whole path is
    // shown.
    for (auto const* places : { &m_controller->favourites(), &m_controller->system_places() })
        for (auto const& place : *places)
            if (folder.empty() && place.path == location)
                folder = place.label;
    if (folder.empty())
        folder = model::visible_name(model::lossy_utf8(location.filename().native()));
    if (folder.empty())
        folder = model::lossy_utf8(location.native());
    return i18n::tr_args("files-window-title", { { "folder", folder } });
}

CursorShape FileExplorerWidget::cursor_shape(Point point) const
{
    // The same precedence as event routing: history, then the modal sheet, then the shell.
    if (m_history->is_open())
        return m_history->cursor_shape(point);
    if (m_sheet.is_open())
        return m_sheet.cursor_shape(point);
    return m_shell->cursor_shape(point);
}

AccessibilityNode FileExplorerWidget::accessibility() const
{
    if (m_history->is_open())
        return m_history->accessibility();
    if (m_sheet.is_open())
        return m_sheet.accessibility();
    auto const& shown = state();
    ActivityState activity;
    activity.location = display_path(shown.location);
    activity.load_error = shown.load_error;
    activity.loading = shown.loading;
    activity.entry_count = shown.entries.size();
    activity.in_trash = m_controller->location().holds_trash;
    activity.status_line = m_controller->status_line();
    activity.bounds = m_bounds;
    if (shown.load_error) {
        if (auto* retry = const_cast<ExplorerContent*>(m_content)->retry_button())
            activity.retry_button = retry->bounds();
    }
    auto node = activity_node(activity);
    node.id = "files.window";
    // A status node is added only when a status text exists and is not empty.
    if (state().status && !state().status->empty()) {
        AccessibilityNode status;
        status.role = Role::Status;
        status.id = "files.status";
        status.label = *state().status;
        node.children.push_back(std::move(status));
    }
    if (state().rename)
        node.children.push_back(m_rename_input->accessibility());
    if (m_menu && m_menu->is_open())
        node.children.push_back(m_menu->accessibility());
    if (m_search_panel.is_open())
        node.children.push_back(m_search_panel.accessibility());
    return node;
}

bool FileExplorerWidget::needs_animation_frame(TimePoint now) const
{
    // An active drag requests frames continuously, as does a search filter that is still running.
    return m_shell->needs_animation_frame(now) || m_status_line.is_fading(now)
        || (m_search_panel.is_open() && !m_search_panel.filter().done())
        || state().drag.phase == DragState::Phase::Active || m_history->needs_animation_frame(now);
}

std::optional<TimePoint> FileExplorerWidget::next_wake_deadline() const
{
    // Each source lowers the deadline only if it is earlier; the result is empty when none of the
    // sources has a deadline.
    auto deadline = m_controller->next_deadline(Clock::now());
    auto earliest = [&](std::optional<TimePoint> t) {
        if (t && (!deadline || *t < *deadline))
            deadline = t;
    };
    earliest(m_shell->next_wake_deadline());
    earliest(m_status_line.next_change(Clock::now()));
    earliest(m_controller->next_nearby_poll());
    earliest(m_history->next_wake_deadline());
    return deadline;
}

bool FileExplorerWidget::take_structure_dirty()
{
    bool shell = m_shell->take_structure_dirty();
    // Bitwise or makes all three take calls run, so every flag is cleared in one pass.
    bool own = m_controller->take_changed() | std::exchange(m_overlay_changed, false) | m_history->take_structure_dirty();
    return own || shell;
}

// ---- Invocations and resources, answered by the controller -----------------------------------

InvokeAnswer FileExplorerWidget::invoke(std::string_view address, int kind, nlohmann::json const& payload,
    ActionArgs const& args)
{
    if (m_history->is_open()) {
        // The mode's controls first; the explorer's own buttons are hidden under it.
        auto answer = m_history->invoke(address, kind, payload, args);
        // A control invocation under history mode returns the mode's answer even when it was not
        // handled, so hidden explorer buttons cannot be pressed. Other addresses fall through to
        // the explorer.
        if (answer.kind != InvokeAnswer::Kind::NotHandled || address == "zarn.ui.control.invoke")
            return answer;
    }
    auto answer = invoke_control(address, payload, args);
    if (answer.kind == InvokeAnswer::Kind::NotHandled)
        answer = m_controller->invoke(address, kind, payload, args);
    // Any invocation may change overlays, so one is assumed whatever the answer.
    m_overlay_changed = true;
    return answer;
}

InvokeAnswer FileExplorerWidget::invoke_effect(std::string_view address, int kind, nlohmann::json const& payload,
    ActionArgs const& args, uint64_t invocation)
{
    m_overlay_changed = true;
    return m_controller->invoke_effect(address, kind, payload, args, invocation);
}

std::optional<EffectCompletion> FileExplorerWidget::take_effect_completion(uint64_t invocation)
{
    return m_controller->take_effect_completion(invocation);
}

std::vector<Resource> FileExplorerWidget::resources() const
{
    // The controller's resources come first, followed by those of history mode.
    auto out = m_controller->resources(retry_resources());
    for (auto& r : m_history->resources())
        out.push_back(std::move(r));
    return out;
}

std::optional<Resource> FileExplorerWidget::lookup_resource(std::string_view id) const
{
    auto const history = m_history->resources();
    // Lookup tries history mode's resources first, so an id found there takes precedence over the
    // controller's.
    if (auto const* found = find_resource(history, id))
        return *found;
    return m_controller->lookup_resource(id, retry_resources());
}

}
