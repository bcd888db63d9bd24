// The root widget's answer to the automation snapshot.
#include "files_app/content_pages.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "native_observer/automation_snapshot.hpp"
#include "platform/ui/history/history_mode.hpp"

namespace file_explorer::files_app {

// Copies the shown state, the selection, the scroll offset and the layout rects into a
// SnapshotInput. make_snapshot turns it into JSON, and the history, activity and history-mode keys
// are added after it. Since ordered_json keeps insertion order, these keys follow the snapshot's
// own fields.
std::optional<nlohmann::ordered_json> FileExplorerWidget::automation_snapshot() const
{
    auto const& shown = state();
    native_observer::SnapshotInput in;
    in.directory = display_path(shown.location);
    in.entries = shown.entries;
    // A folder whose first rows are in but whose listing is still streaming still counts as
    // loading.
    in.is_loading = shown.loading || shown.listing_streams;
    in.rows_pending = shown.rows_pending;
    in.statuses_pending = shown.statuses_pending;
    in.order_pending = shown.order_pending;
    in.has_error = shown.load_error.has_value();
    // Null when there is no thumbnail service, as opposed to zero pending requests.
    in.thumbnail_pending = thumbnails_pending();
    in.selected = shown.selection.selected();
    in.primary = shown.selection.primary();
    // Only the vertical scroll offset is reported. The horizontal offset is always zero.
    in.offset = { 0, m_content->scroller().offset() };
    in.last_cursor = m_last_cursor;
    in.root_rect = m_bounds;
    // The file view has a layout only while it is the content shown.
    if (m_content->page() == ContentPage::Files || m_content->page() == ContentPage::Empty) {
        auto const& view = m_content->file_view();
        if (m_content->page() == ContentPage::Files) {
            in.viewport_rect = view.viewport_rect();
            in.content_rect = view.content_rect();
        } else if (!m_content->bounds().is_empty()) {
            // An empty page with no size of its own leaves both rects at their defaults.
            in.viewport_rect = m_content->bounds();
            in.content_rect = m_content->bounds();
        }
    }
    in.grid = shown.view_mode == ViewMode::Grid;
    in.sort_by = std::string(model::to_text(shown.sort_key));
    in.sort_order = std::string(model::to_text(shown.sort_order));
    in.file_operation_running = m_controller->file_operation_running();
    auto snapshot = native_observer::make_snapshot(in);
    add_history_state(snapshot);
    snapshot["history_mode"] = m_history->automation_state();
    return snapshot;
}

void FileExplorerWidget::add_history_state(nlohmann::ordered_json& snapshot) const
{
    auto const& controller = *m_controller;
    auto const target = controller.history_source().target();
    // The target is written as a JSON null when the history source has none, so the key is always
    // present.
    snapshot["history"] = { { "target", target ? nlohmann::ordered_json(target->path) : nlohmann::ordered_json(nullptr) },
        { "change_pending", controller.history_change_pending() } };
    auto items = nlohmann::ordered_json::array();
    for (auto const& item : controller.activity()) {
        nlohmann::ordered_json facets = nlohmann::ordered_json::object();
        // Facets are copied into a JSON object by name. If a name repeats, the later value
        // overwrites the earlier one.
        for (auto const& [name, value] : item.facets)
            facets[name] = value;
        items.push_back({ { "text", item.text }, { "person", item.person }, { "timestamp_ms", item.timestamp_ms },
            { "hue_degrees", item.hue_degrees }, { "resource_kind", item.resource_kind },
            { "resource_id", item.resource_id }, { "application_id", item.application_id },
            { "application_name", item.application_name }, { "facets", std::move(facets) } });
    }
    snapshot["activity"] = std::move(items);
}

}
