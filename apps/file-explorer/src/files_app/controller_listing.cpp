// The controller's side of a large folder's listing: what its worker hands over is taken in on the
// user-interface thread, the selection follows its entries as rows arrive and move, and a rescan
// of a large folder reads it again only when an item was added, removed or renamed.
#include "files_app/explorer_controller.hpp"

#include "fileops/leftover_staging.hpp"
#include "model/projection_readers.hpp"
#include "model/sort_order.hpp"
#include "model/status_pump.hpp"
#include "model/workspace.hpp"

#include <fcntl.h>

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

// From here on a folder is rescanned by its change stamp and the rows on screen.
constexpr std::size_t large_folder = 20000;

}

void ExplorerController::take_listing(TimePoint now)
{
    if (!m_listing)
        return;
    // The worker is told which rows are visible before its messages are taken.
    m_listing->set_visible(m_visible_rows.first, m_visible_rows.second);
    auto messages = m_listing->take();
    for (auto& message : messages) {
        // A quiet listing, the rescan of a large folder, fills m_incoming, so the rows on screen
        // stay as they are until it finishes.
        auto& rows = m_listing_quiet ? m_incoming : m_state.entries;
        switch (message.kind) {
        // Ignored for a quiet listing; otherwise it replaces the entries and counts what is still
        // to come.
        case ListingMessage::Kind::FirstRows: listing_first_rows(message); break;
        case ListingMessage::Kind::AllRows:
            if (m_listing_quiet) {
                // Kept aside until Finished compares it with the rows on screen.
                m_incoming = std::move(message.rows);
                break;
            }
            {
                // The selection is remembered by identity, because row indices change when the
                // rows are replaced.
                auto const remembered = remember_selection();
                m_state.entries = std::move(message.rows);
                m_state.rows_pending = 0;
                m_state.statuses_pending = 0;
                // Counts the rows whose status the worker has yet to deliver.
                for (auto const& entry : m_state.entries)
                    m_state.statuses_pending += entry.status_pending;
                restore_selection(remembered);
                m_entries_changed = true;
            }
            break;
        case ListingMessage::Kind::Statuses:
            {
                // The pending count shrinks by at most its value: 3 pending with 5 filled gives 0,
                // not a wrap-around.
                std::size_t const filled = model::apply_updates(rows, message.updates);
                if (!m_listing_quiet)
                    m_state.statuses_pending -= std::min(m_state.statuses_pending, filled);
            }
            m_entries_changed |= !m_listing_quiet;
            break;
        // listing_finished resets m_listing, so any messages after Finished in this batch are
        // dropped.
        case ListingMessage::Kind::Finished: listing_finished(message, now); return;
        }
    }
}

void ExplorerController::listing_first_rows(ListingMessage& message)
{
    if (m_listing_quiet)
        return;
    m_state.entries = std::move(message.rows);
    // With 150 rows in total and 50 received, 100 are pending, and as many statuses are awaited.
    m_state.rows_pending = message.total - m_state.entries.size();
    m_state.hidden_count = message.hidden.value_or(0);
    m_state.statuses_pending = m_state.rows_pending;
    m_state.loading = false;
    // The selection's count follows the rows received so far.
    m_state.selection.set_count(m_state.entries.size());
    m_entries_changed = true;
    std::vector<fileops::LeftoverTransfer> leftovers;
    // A running paste's staging folder is no leftover of a crash.
    if (!m_file_operation.busy()) {
        for (auto const& name : message.notable)
            if (auto leftover = fileops::inspect_leftover(model::RawPath(m_state.location), name))
                leftovers.push_back(std::move(*leftover));
    }
    if (!leftovers.empty()) {
        fileops::log_leftover_transfers(leftovers);
        if (auto text = fileops::leftover_status_text(leftovers))
            show_status(std::move(*text));
    }
}

void ExplorerController::listing_finished(ListingMessage& message, TimePoint now)
{
    // The flag is read before anything is reset, since it decides which rows receive the final
    // order.
    bool const quiet = m_listing_quiet;
    auto& rows = quiet ? m_incoming : m_state.entries;
    auto const remembered = quiet ? RememberedSelection {} : remember_selection();
    // The worker's order is applied only when it covers every row.
    if (!message.order.empty() && message.order.size() == rows.size())
        model::apply_order(rows, message.order);
    // Sorts asked for after the worker took its list are applied here, in turn.
    for (std::size_t i = message.sorts_applied; i < m_sorts_asked.size(); ++i)
        model::sort_entries(rows, m_sorts_asked[i].key, m_sorts_asked[i].direction);
    // With m_listing gone, take_listing and next_deadline stop looking for messages.
    m_listing.reset();
    m_state.listing_streams = false;
    m_state.loading = false;
    m_state.rows_pending = m_state.statuses_pending = 0;
    m_state.order_pending = false;
    // A listing that failed on its way says nothing of the hidden items.
    if (message.hidden)
        m_state.hidden_count = *message.hidden;
    if (quiet) {
        // Rows identical to those on screen are not swapped in, so nothing is redrawn.
        if (m_incoming != m_state.entries) {
            auto const before = remember_selection();
            m_state.entries = std::move(m_incoming);
            restore_selection(before);
            m_entries_changed = true;
        }
        // Leaves m_incoming empty for the next quiet listing.
        m_incoming = {};
    } else {
        restore_selection(remembered);
        m_entries_changed = true;
    }
    // The next rescan depends on the row count: 25000 rows wait 30 seconds.
    m_state.next_refresh = now + rescan_interval(m_state.entries.size());
}

void ExplorerController::wait_for_first_rows(std::chrono::milliseconds timeout)
{
    // Takes listing messages every millisecond until the first rows end the loading page, the
    // listing ends, or the timeout passes.
    auto const until = Clock::now() + timeout;
    while (m_listing && m_state.loading && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        take_listing(Clock::now());
    }
}

bool ExplorerController::rescan_large_folder()
{
    // True means the rescan is dealt with here; false sends rescan on to its full read, always the
    // case below 20000 rows or without a folder stamp.
    if (m_state.entries.size() < large_folder || !m_folder_stamp)
        return false;
    auto stamp = m_source->folder_stamp();
    // An unchanged stamp means no item was added, removed or renamed, so only the visible rows are
    // read again.
    if (stamp == m_folder_stamp) {
        refresh_visible_rows();
        return true;
    }
    // The new stamp is kept before the listing begins, so the same change does not start a second
    // listing.
    m_folder_stamp = stamp;
    model::SortRequest const sort { m_state.sort_key, m_state.sort_order };
    auto begun = m_source->begin_listing({ m_state.show_hidden, sort });
    if (!begun)
        return true; // a folder that became unreadable keeps its last entries
    // A listing that came back without a worker is not used here; rescan reads the folder instead.
    if (!begun->job)
        return false;
    m_listing = std::move(begun->job);
    // Quiet, so the worker's rows go to m_incoming and the screen keeps the old rows meanwhile.
    m_listing_quiet = true;
    // The sort is recorded as already applied by the worker, so listing_finished adds only sorts
    // asked for later.
    m_sorts_asked = { sort };
    return true;
}

// Items changed in place leave the folder's stamp as it was: the rows on screen are read again.
void ExplorerController::refresh_visible_rows()
{
    // Only locations inside a workspace root have their projections read again.
    bool const workspace = model::is_in_workspace(m_state.location, model::workspace_roots(m_home));
    // The visible range is clamped to the entries, since rows may have gone since it was set.
    std::size_t const first = std::min(m_visible_rows.first, m_state.entries.size());
    std::size_t const last = std::min(m_visible_rows.second, m_state.entries.size());
    std::vector<model::FileEntry> fresh_rows;
    fresh_rows.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        // Each visible row is copied and stat'ed again; a row whose status cannot be read counts
        // as a file.
        auto& fresh = fresh_rows.emplace_back(m_state.entries[i]);
        auto const status = model::read_status(AT_FDCWD, fresh.path.c_str());
        fresh.is_dir = status.read && status.is_dir;
        fresh.size = status.size;
        fresh.modified = status.modified;
        if (workspace) {
            // The projections are cleared so the read below fills them afresh rather than keeping
            // old values.
            fresh.sync.reset();
            fresh.content_hash.reset();
            fresh.record_id.reset();
            fresh.availability.reset();
            fresh.metadata.reset();
            fresh.share.reset();
            fresh.history.reset();
        }
    }
    // The rows' projections together, several requests at a time: this runs on the frame's thread.
    if (workspace)
        model::read_entry_projections(std::span<model::FileEntry>(fresh_rows));
    bool folders_changed = false;
    for (std::size_t i = first; i < last; ++i) {
        auto& entry = m_state.entries[i];
        auto& fresh = fresh_rows[i - first];
        // Unchanged rows are left alone, so m_entries_changed is set only when something differs.
        if (fresh == entry)
            continue;
        // Only a row that became or stopped being a folder leads to a resort; other changes keep
        // the order.
        folders_changed |= fresh.is_dir != entry.is_dir;
        entry = std::move(fresh);
        m_entries_changed = true;
    }
    if (folders_changed) {
        auto const remembered = remember_selection();
        model::sort_entries(m_state.entries, m_state.sort_key, m_state.sort_order);
        restore_selection(remembered);
    }
}

ExplorerController::RememberedSelection ExplorerController::remember_selection() const
{
    RememberedSelection out;
    // Entries are kept as identities, not indices, so they can be found again after the rows move;
    // out-of-range indices are skipped.
    for (auto index : m_state.selection.selected())
        if (index < m_state.entries.size())
            out.selected.push_back(model::identity_of(m_state.entries[index]));
    if (auto p = m_state.selection.primary(); p && *p < m_state.entries.size())
        out.primary = model::identity_of(m_state.entries[*p]);
    return out;
}

// One pass over the entries, whatever the size of the selection: identities are looked up by
// record id or path.
void ExplorerController::restore_selection(RememberedSelection const& remembered)
{
    std::unordered_map<std::string, std::size_t> by_record;
    std::unordered_map<model::RawPath, std::size_t> by_path;
    // A record id's raw bytes serve as the map key.
    auto record_key = [](model::RecordId const& id) { return std::string(reinterpret_cast<char const*>(&id), sizeof id); };
    // Slots below this are selected entries; this slot marks the primary alone.
    std::size_t const none = remembered.selected.size();
    // An identity with a record id is looked up by it, otherwise by its path; when two share a
    // key, the first keeps its slot.
    auto add = [&](model::EntryIdentity const& id, std::size_t slot) {
        if (id.record_id)
            by_record.emplace(record_key(*id.record_id), slot);
        else
            by_path.emplace(id.path, slot);
    };
    for (std::size_t k = 0; k < remembered.selected.size(); ++k)
        add(remembered.selected[k], k);
    if (remembered.primary)
        add(*remembered.primary, none);
    std::vector<std::size_t> indices;
    std::optional<std::size_t> primary;
    // The primary becomes the first entry that matches the remembered primary, whether it was
    // reached through its own slot or through a selected one.
    auto found = [&](std::size_t slot, std::size_t i) {
        if (slot < none)
            indices.push_back(i);
        if (remembered.primary && !primary && model::matches(*remembered.primary, m_state.entries[i]))
            primary = i;
    };
    // With nothing remembered, both maps are empty and the loop is skipped.
    for (std::size_t i = 0; i < m_state.entries.size() && (!by_record.empty() || !by_path.empty()); ++i) {
        auto const& entry = m_state.entries[i];
        // An entry can be found both by record id and by path, and then it is added twice.
        if (!by_record.empty() && entry.record_id) {
            if (auto it = by_record.find(record_key(*entry.record_id)); it != by_record.end())
                found(it->second, i);
        }
        if (!by_path.empty()) {
            if (auto it = by_path.find(entry.path); it != by_path.end())
                found(it->second, i);
        }
    }
    // The count is set before the selection, so the new indices lie within it.
    m_state.selection.set_count(m_state.entries.size());
    m_state.selection.set_selection(indices, primary);
}

}
