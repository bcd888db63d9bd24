// The controller's collaborative search: the record index walked a batch per pass, and reveal.
#include "files_app/explorer_controller.hpp"

#include "files_app/record_search.hpp"
#include "model/projection_readers.hpp"
#include "model/uuid.hpp"
#include "model/workspace.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

namespace {

// "/a/b/" and "/a/./b" name the folder "/a/b" is.
bool same_folder(path const& a, path const& b)
{
    auto text = [](path const& p) {
        auto t = p.lexically_normal().native();
        while (t.size() > 1 && t.back() == '/')
            t.pop_back();
        return t;
    };
    return text(a) == text(b);
}

}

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
    if (!same_folder(parent, m_state.location))
        navigate(parent);
    m_reveal = PendingReveal { *id, record.path.lexically_normal(), m_state.location };
    select_revealed();
    return InvokeAnswer::handled();
}

void ExplorerController::select_revealed()
{
    if (!m_reveal)
        return;
    // Only where it was asked for: navigating elsewhere forgets it.
    if (m_state.location != m_reveal->location) {
        m_reveal.reset();
        return;
    }
    for (std::size_t i = 0; i < m_state.entries.size(); ++i) {
        auto const& entry = m_state.entries[i];
        if (entry.record_id == m_reveal->record || path(entry.path).lexically_normal() == m_reveal->path) {
            m_state.selection.select_only(i);
            m_entries_changed = true;
            m_ui.show_primary();
            m_reveal.reset();
            return;
        }
    }
    // A large folder's rows are still arriving: the row is looked for again as they come.
    if (!m_state.listing_streams)
        m_reveal.reset();
}

}
