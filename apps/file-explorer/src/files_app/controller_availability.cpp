// The controller's storage commands on workspace items: keep offline, automatic storage, free local
// space (with its confirmed destructive variant), retry, the availability sheet, and the watch that
// tells the user when the workspace service has acted.
#include "files_app/explorer_controller.hpp"

#include "files_app/availability_sheet.hpp"

#include <string_view>
#include <unordered_map>

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

namespace {

std::optional<std::string> recorded_error(model::FileEntry const& entry)
{
    return entry.availability ? entry.availability->transfer.last_error : std::nullopt;
}

}

InvokeAnswer ExplorerController::request_storage(StorageRequest request)
{
    std::vector<model::FileEntry const*> selected;
    for (auto index : m_state.selection.selected())
        if (index < m_state.entries.size())
            selected.push_back(&m_state.entries[index]);
    auto outcome = files_app::request_storage(request, selected, m_attribute_writer);
    for (auto const i : outcome.accepted)
        m_service_watches.watch({ std::string(selected[i]->path.native()), request, false, recorded_error(*selected[i]) });
    // Reload first: loading clears the status text, and the sheet stays over the new rows.
    refresh();
    show_status(std::move(outcome.status));
    if (!outcome.busy.empty()) {
        auto texts = destructive_eviction_texts(outcome.busy.size());
        m_ui.open_sheet(DetailSheet { std::move(texts.title), std::move(texts.summary), std::move(texts.details),
            DestructiveEviction { std::move(outcome.busy) } });
    }
    return InvokeAnswer::handled();
}

void ExplorerController::remove_local_copies(std::vector<path> const& paths)
{
    auto outcome = files_app::remove_local_copies(paths, m_attribute_writer);
    if (!outcome.accepted.empty()) {
        // An error the service recorded before this request is not its answer to it.
        std::unordered_map<std::string_view, model::FileEntry const*> shown;
        for (auto const& e : m_state.entries)
            shown.emplace(e.path.native(), &e);
        for (auto const i : outcome.accepted) {
            auto const& p = paths[i].native();
            auto const found = shown.find(p);
            m_service_watches.watch({ p, StorageRequest::FreeSpace, true,
                found == shown.end() ? std::nullopt : recorded_error(*found->second) });
        }
    }
    refresh();
    show_status(std::move(outcome.status));
}

InvokeAnswer ExplorerController::show_availability()
{
    auto const primary = m_state.selection.primary();
    if (!primary || *primary >= m_state.entries.size())
        return InvokeAnswer::failed(not_applied_text);
    auto sheet = availability_sheet(m_state.entries[*primary]);
    if (!sheet)
        return InvokeAnswer::failed(not_applied_text);
    m_ui.open_sheet(std::move(*sheet));
    return InvokeAnswer::handled();
}

std::chrono::milliseconds ExplorerController::shown_rescan_interval() const
{
    // While something downloads or uploads here, progress should move while the user watches.
    if (transfer_in_progress(m_state.entries))
        return rescan_interval(0);
    return rescan_interval(m_state.entries.size());
}

void ExplorerController::announce_service_progress()
{
    if (m_service_watches.empty() || m_state.next_refresh == m_watch_tick)
        return;
    // Once per listing: the rescan (or a reload) moved the deadline when it read the folder.
    m_watch_tick = m_state.next_refresh;
    if (auto text = m_service_watches.take_finished(m_state.entries))
        show_status(std::move(*text));
}

}
