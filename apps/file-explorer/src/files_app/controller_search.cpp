// The controller's collaborative search: the record index walked a batch per pass, and reveal.
#include "files_app/explorer_controller.hpp"

#include "files_app/record_search.hpp"
#include "model/projection_readers.hpp"
#include "model/uuid.hpp"
#include "model/workspace.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

void ExplorerController::start_record_search()
{
    m_search = std::make_unique<RecordSearch>(model::index_roots(model::WorkspaceEnvironment::from_process(m_home)),
        platform::ui::search::SearchCatalog::shared());
}

bool ExplorerController::search_has_work() const { return m_search && m_search->has_work(); }

void ExplorerController::step_record_search()
{
    if (!m_search || !m_search->has_work())
        return;
    if (m_search->step())
        show_status(search_incomplete_text);
}

std::optional<Resource> ExplorerController::lookup_search_record(std::string_view id) const
{
    return m_search ? m_search->lookup(id) : std::nullopt;
}

InvokeAnswer ExplorerController::reveal_record(CommandCall const& call)
{
    auto const id = model::parse_uuid(call.text.value_or(""));
    if (!id)
        return InvokeAnswer::failed("invalid collaborative record id");
    auto const* found = m_search ? m_search->find(*id) : nullptr;
    if (!found)
        return InvokeAnswer::failed("collaborative record is not indexed yet");
    // The entry is copied: navigating may walk the index, which replaces what it points at.
    auto const record = *found;
    if (model::read_record_id(model::RawPath(record.path.native())) != *id)
        return InvokeAnswer::failed("collaborative record is no longer available");
    auto parent = record.path.parent_path();
    if (parent.empty())
        parent = record.path;
    if (parent.lexically_normal() != m_state.location.lexically_normal())
        navigate(parent);
    auto const wanted = record.path.lexically_normal();
    for (std::size_t i = 0; i < m_state.entries.size(); ++i) {
        auto const& entry = m_state.entries[i];
        if (entry.record_id == *id || path(entry.path).lexically_normal() == wanted) {
            m_state.selection.select_only(i);
            m_entries_changed = true;
            m_ui.show_primary();
            break;
        }
    }
    return InvokeAnswer::handled();
}

}
