// The controller's navigation: history, loading a location through its source, the periodic
// rescan, presentation settings and the status text.
#include "files_app/explorer_controller.hpp"

#include "favorites/favorites.hpp"
#include "files_app/shortcuts_sheet.hpp"
#include "files_app/record_search.hpp"
#include "files_app/status_line.hpp"
#include "fileops/leftover_staging.hpp"
#include "i18n/i18n.hpp"
#include "model/item_size_level.hpp"
#include "model/workspace.hpp"
#include "platform/services/trash/trash_service.hpp"
#include "views/places_sidebar/place_resources.hpp"

#include <climits>
#include <cstdlib>

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

std::chrono::milliseconds rescan_interval(std::size_t entry_count)
{
    using namespace std::chrono_literals;
    // Bigger folders are rescanned less often: 300 entries every 0.75 s, 5000 every 12 s, 20000 or
    // more every 30 s.
    if (entry_count < 512)
        return 750ms;
    if (entry_count < 4096)
        return 3000ms;
    if (entry_count < 20000)
        return 12000ms;
    return 30000ms;
}

std::optional<path> default_config_folder()
{
    // XDG_CONFIG_HOME is used only when it holds an absolute path; otherwise a non-empty HOME is
    // used, and without either there is no config folder.
    if (char const* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return path(xdg) / "zarn-files";
    if (char const* home = std::getenv("HOME"); home && *home)
        return path(home) / ".config" / "zarn-files";
    return std::nullopt;
}

ExplorerController::ExplorerController(ExplorerUi& ui, std::optional<path> config_folder, path home)
    : m_ui(ui)
    , m_config_folder(std::move(config_folder))
    , m_home(std::move(home))
    , m_user_dirs(UserDirs::from_system(m_home))
{
    // The item size is read before the first load so the first rows show at it.
    m_state.zoom = model::read_item_size_level(m_config_folder);
    // The history source must exist before load, which reaches update_history_target through sync.
    init_history();
    m_trash = std::make_unique<platform::services::TrashService>();
    if (auto trash = platform::services::TrashService::home_files_folder())
        m_trash_folder = model::RawPath(*trash);
    // Without a home folder there are no favourites; without a config folder the defaults are used
    // rather than a saved list.
    if (!m_home.empty())
        m_favourites = m_config_folder ? favorites::load_favourites(*m_config_folder, m_home, m_user_dirs)
                                       : favorites::default_favourites(m_home, m_user_dirs);
    build_places();
    m_remote = std::make_unique<RemoteBrowser>(platform::services::accounts::AccountsPaths::from_environment());
    start_record_search();
    // The first load comes last, since it uses the trash folder, the places and the search started
    // above.
    load(model::default_start_folder(model::WorkspaceEnvironment::from_process(m_home)));
}

ExplorerController::~ExplorerController() = default;

void ExplorerController::build_places()
{
    std::optional<path> trash;
    if (m_trash_folder)
        trash = path(*m_trash_folder);
    // Favourites come first in m_places, then the system places; the generation counter tells the
    // views the list changed.
    m_system_places = views::system_places(model::workspace_roots(m_home), trash);
    m_places = m_favourites;
    m_places.insert(m_places.end(), m_system_places.begin(), m_system_places.end());
    ++m_places_generation;
}

// ---- Navigation ---------------------------------------------------------------------------

void ExplorerController::navigate(path target)
{
    // Loading the current location again, as refresh does, leaves the back and forward lists as
    // they are.
    if (target != m_state.location) {
        m_state.back.push_back(m_state.location);
        m_state.forward.clear();
    }
    load(std::move(target));
}

void ExplorerController::back()
{
    if (m_state.back.empty())
        return;
    // Going back pushes the current location onto forward, so forward returns to it.
    auto target = std::move(m_state.back.back());
    m_state.back.pop_back();
    m_state.forward.push_back(m_state.location);
    load(target);
}

void ExplorerController::forward()
{
    if (m_state.forward.empty())
        return;
    auto target = std::move(m_state.forward.back());
    m_state.forward.pop_back();
    m_state.back.push_back(m_state.location);
    load(target);
}

std::optional<path> parent_folder(path const& location)
{
    // "/a/b/" names the same folder as "/a/b": its parent is "/a", not "/a/b".
    auto text = location.native();
    // Trailing slashes go, but "/" keeps its one slash, and its parent is itself, so it has none.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    path trimmed(text);
    auto parent = trimmed.parent_path();
    // A relative name such as "a" has an empty parent and gets none either.
    if (parent.empty() || parent == trimmed)
        return std::nullopt;
    return parent;
}

void ExplorerController::up()
{
    if (auto parent = parent_folder(m_state.location))
        navigate(*parent);
}

void ExplorerController::refresh() { load(m_state.location); }

platform::Result<std::vector<model::FileEntry>> ExplorerController::read_shown()
{
    auto listing = m_source->list();
    if (!listing)
        return listing;
    auto const listed = listing->size();
    // Filters hidden entries unless they are shown; hidden_count is what was filtered, 0 when
    // hidden entries are shown.
    if (!m_state.show_hidden)
        model::filter_hidden(*listing);
    m_state.hidden_count = listed - listing->size();
    model::sort_entries(*listing, m_state.sort_key, m_state.sort_order);
    return listing;
}

void ExplorerController::load(path target)
{
    // Selection, click memory, errors, status and any running listing from the old location are
    // cleared before the new source opens.
    m_state.loading = true;
    m_state.selection.clear();
    m_state.click_memory.reset();
    m_state.load_error.reset();
    if (m_state.status) {
        m_state.status.reset();
        m_status_changed = true;
    }
    // A listing still running for the location left is of no use any more.
    m_listing.reset();
    m_incoming.clear();
    m_state.listing_streams = false;
    m_state.rows_pending = m_state.statuses_pending = 0;
    m_state.order_pending = false;
    // Each load opens a fresh source for the target.
    m_source = open_location(target,
        LocationEnvironment { model::workspace_roots(m_home), m_trash_folder, m_background_above, m_listing_gate });
    // Both stamps are kept so that rescan can tell whether the location changed since this load.
    m_source_stamp = m_source->change_stamp();
    m_folder_stamp = m_source->folder_stamp();
    model::SortRequest const sort { m_state.sort_key, m_state.sort_order };
    auto begun = m_source->begin_listing({ m_state.show_hidden, sort });
    auto leftovers = m_source->take_leftovers();
    // A running paste's staging folder is no leftover of a crash.
    if (m_file_operation.busy())
        leftovers.clear();
    m_state.entries.clear();
    // A failed listing leaves no entries and shows its error in place of the rows.
    if (!begun) {
        m_state.load_error = i18n::tr_args("files-directory-read-failed", { { "error", begun.error() } });
    } else if (begun->job) {
        // The loading page stays until the first rows arrive.
        m_listing = std::move(begun->job);
        m_listing_quiet = false;
        m_sorts_asked = { sort };
        m_state.listing_streams = true;
        // A sort key that needs statuses has no final order until the worker delivers every
        // status.
        m_state.order_pending = model::key_needs_status(sort.key);
    } else {
        // Without a worker, the entries came back at once and are filtered and sorted here.
        m_state.entries = std::move(begun->entries);
        auto const listed_count = m_state.entries.size();
        if (!m_state.show_hidden)
            model::filter_hidden(m_state.entries);
        m_state.hidden_count = listed_count - m_state.entries.size();
        model::sort_entries(m_state.entries, m_state.sort_key, m_state.sort_order);
    }
    bool const listed = begun.has_value();
    m_state.selection.set_count(m_state.entries.size());
    // The location changes only after the new source and listing are in place.
    m_state.location = std::move(target);
    // The loading page stays only while a worker is still listing.
    m_state.loading = m_listing != nullptr;
    if (m_state.rename)
        cancel_rename();
    // The read-only notice is shown only when the location could be listed.
    if (listed && location().read_only_notice)
        show_status(i18n::tr(location().refusal_message));
    if (!leftovers.empty()) {
        // A crash between retiring a moved source and placing its copy leaves the only copy in a
        // hidden folder: say where it is instead of hiding it.
        fileops::log_leftover_transfers(leftovers);
        if (auto text = fileops::leftover_status_text(leftovers))
            show_status(std::move(*text));
    }
    step_record_search();
    if (m_remote)
        m_remote->reload_accounts();
    // The generation counts loads, so a load of the same location can still be told apart.
    ++m_state.load_generation;
    m_entries_changed = true;
    // Shortest interval while a transfer runs here (availability).
    m_state.next_refresh = Clock::now() + shown_rescan_interval();
    m_ui.location_loaded();
}

void ExplorerController::rescan(TimePoint now)
{
    // Nothing happens without a scheduled refresh or before it is due.
    if (!m_state.next_refresh || now < *m_state.next_refresh)
        return;
    // Shortest interval while a transfer runs here (availability).
    m_state.next_refresh = now + shown_rescan_interval();
    // Identities are reloaded on every due rescan, even when the rows are held still below.
    reload_identities();
    if (m_search)
        m_search->poll();
    // An open rename or a drag in progress holds the rows still.
    if (m_state.loading || m_listing || m_state.rename || m_state.drag.phase != DragState::Phase::Idle)
        return;
    if (rescan_large_folder())
        return;
    // A location that can tell it did not change is not listed again.
    if (auto stamp = m_source->change_stamp()) {
        if (stamp == m_source_stamp)
            return;
        m_source_stamp = stamp;
    }
    auto listing = read_shown();
    // A failed read keeps the rows on screen, and an identical listing changes nothing.
    if (!listing || *listing == m_state.entries)
        return;
    auto const remembered = remember_selection();
    m_state.entries = std::move(*listing);
    restore_selection(remembered);
    m_entries_changed = true;
    // A transfer that began or ended here changes the interval at once (availability).
    m_state.next_refresh = now + shown_rescan_interval();
}

void ExplorerController::sync(TimePoint now)
{
    collect_outcomes();
    update_history_target();
    // A requested wait for first rows runs once and is then cleared.
    if (auto wait = std::exchange(m_first_rows_wait, std::nullopt))
        wait_for_first_rows(*wait);
    // Listing messages are taken before select_revealed and rescan, so these see the newest rows.
    take_listing(now);
    select_revealed();
    rescan(now);
    step_record_search();
    announce_service_progress();
}

std::optional<TimePoint> ExplorerController::next_deadline(TimePoint now) const
{
    // Without anything busy, the next scheduled rescan is the deadline.
    auto deadline = m_state.next_refresh;
    // A file operation's outcome, what a listing's worker hands over and a remote operation's
    // result are looked for often enough to feel immediate.
    if (m_file_operation.busy() || m_listing || m_remote->running() || m_pending_share || history_busy()) {
        // While any work is pending the deadline is at most 25 ms away: with a rescan due in 750
        // ms, it becomes 25 ms.
        auto soon = now + std::chrono::milliseconds(25);
        if (!deadline || soon < *deadline)
            deadline = soon;
    }
    return deadline;
}

bool ExplorerController::take_changed()
{
    // The bitwise or clears both flags; a logical or would skip the second exchange whenever the
    // first flag was set.
    return std::exchange(m_entries_changed, false) | std::exchange(m_status_changed, false);
}

// ---- Presentation -------------------------------------------------------------------------

void ExplorerController::resort()
{
    // While a worker is listing, the sort is both asked of it and recorded, so listing_finished
    // can apply whatever it missed.
    if (m_listing) {
        // Applied in turn once every status is in: never an order shown as final that is not.
        m_listing->request_sort({ m_state.sort_key, m_state.sort_order });
        m_sorts_asked.push_back({ m_state.sort_key, m_state.sort_order });
        // A quiet listing keeps the old rows on screen, so they are sorted now as well.
        if (!m_listing_quiet) {
            m_state.order_pending = true;
            m_entries_changed = true;
            return;
        }
    }
    model::sort_entries(m_state.entries, m_state.sort_key, m_state.sort_order);
    m_entries_changed = true;
}

void ExplorerController::set_view_mode(ViewMode mode)
{
    if (mode == m_state.view_mode)
        return;
    m_state.view_mode = mode;
    m_entries_changed = true;
}

void ExplorerController::set_sort_key(model::SortKey key)
{
    // The sort key is applied even when unchanged, re-sorting the rows.
    m_state.sort_key = key;
    resort();
}

void ExplorerController::set_sort_order(model::SortDirection order)
{
    if (order == m_state.sort_order)
        return;
    m_state.sort_order = order;
    resort();
}

void ExplorerController::flip_sort_order()
{
    m_state.sort_order = m_state.sort_order == model::SortDirection::Ascending ? model::SortDirection::Descending
                                                                   : model::SortDirection::Ascending;
    resort();
}

void ExplorerController::toggle_hidden()
{
    m_state.show_hidden = !m_state.show_hidden;
    // Showing or hiding hidden entries loads the whole location again.
    refresh();
}

void ExplorerController::set_zoom(int level)
{
    // The level is clamped first; an unchanged level neither redraws nor writes the config.
    int clamped = model::clamp_item_size_level(level);
    if (clamped == m_state.zoom)
        return;
    m_state.zoom = clamped;
    m_entries_changed = true;
    // The level is saved only when there is a config folder.
    if (m_config_folder)
        model::write_item_size_level(*m_config_folder, m_state.zoom);
}

// The step stops at the int limits so it cannot overflow before clamping.
void ExplorerController::zoom_in() { set_zoom(m_state.zoom == INT_MAX ? INT_MAX : m_state.zoom + 1); }

void ExplorerController::zoom_out() { set_zoom(m_state.zoom == INT_MIN ? INT_MIN : m_state.zoom - 1); }

void ExplorerController::show_status(std::string text)
{
    m_state.status = std::move(text);
    m_status_changed = true;
}

std::string ExplorerController::status_line() const
{
    // The loading page says what is happening; a count of the nothing read so far would mislead.
    if (m_state.loading && !m_state.status)
        return {};
    // The count includes rows still to come, so a streaming listing shows its full total.
    return status_line_text(m_state.status, m_state.entries.size() + m_state.rows_pending,
        m_state.selection.selected_count());
}

void ExplorerController::show_shortcuts() { m_ui.open_sheet(shortcuts_sheet()); }

void ExplorerController::show_loading_page()
{
    m_state.loading = true;
    m_entries_changed = true;
}

void ExplorerController::show_load_error(std::string const& system_text)
{
    m_state.entries.clear();
    // The rows and selection are emptied so that only the error shows.
    m_state.selection.set_count(0);
    m_state.load_error = i18n::tr_args("files-directory-read-failed", { { "error", system_text } });
    m_entries_changed = true;
}

void ExplorerController::pretend_trashed(path const& trashed)
{
    // The undo record holds the single path given.
    m_undo = fileops::TrashUndoRecord { { trashed.string() } };
    m_entries_changed = true;
}

}
