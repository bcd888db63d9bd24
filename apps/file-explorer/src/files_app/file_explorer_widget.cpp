#include "files_app/file_explorer_widget.hpp"

#include "favorites/favorites.hpp"
#include "files_app/content_pages.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/leftover_staging.hpp"
#include "fileops/transfer.hpp"
#include "platform/services/trash/trash_service.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "files_app/shortcuts_sheet.hpp"
#include "i18n/i18n.hpp"
#include "model/item_size_level.hpp"
#include "model/workspace.hpp"
#include "platform/services/thumbnails/thumbnail_service.hpp"
#include "views/file_view/file_view.hpp"
#include "views/file_view/service_thumbnails.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/places_sidebar/place_resources.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <climits>
#include <sys/stat.h>
#include <cstdlib>
#include <unordered_set>

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

std::chrono::milliseconds rescan_interval(std::size_t entry_count)
{
    using namespace std::chrono_literals;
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
    if (char const* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return path(xdg) / "zarn-files";
    if (char const* home = std::getenv("HOME"); home && *home)
        return path(home) / ".config" / "zarn-files";
    return std::nullopt;
}

FileExplorerWidget::FileExplorerWidget(std::optional<path> config_folder, path home)
    : m_config_folder(std::move(config_folder))
    , m_home(std::move(home))
    , m_user_dirs(UserDirs::from_system(m_home))
{
    m_zoom = model::read_item_size_level(m_config_folder);
    m_thumbnail_cache = m_config_folder ? *m_config_folder / "thumbnails"
                                        : std::filesystem::temp_directory_path() / "zarn-file-explorer-thumbnails";

    // Without thumbnails the view still shows icons and document cards.
    if (auto service = platform::services::ThumbnailService::create(m_thumbnail_cache)) {
        m_thumbnail_service = std::move(*service);
        m_thumbnails = std::make_unique<views::ServiceThumbnails>(*m_thumbnail_service, model::workspace_roots(m_home));
    }

    m_shell = std::make_unique<NavShell>();
    auto toolbar = std::make_unique<views::FileToolbar>(m_commands);
    m_toolbar = toolbar.get();
    auto sidebar = std::make_unique<views::PlacesSidebar>(m_commands);
    m_sidebar = sidebar.get();
    auto content = std::make_unique<ExplorerContent>(m_commands, [this] { refresh(); });
    m_content = content.get();
    m_shell->set_header(std::move(toolbar), views::FileToolbar::height);
    m_shell->set_sidebar(std::move(sidebar));
    m_shell->set_content(std::move(content));
    m_content->file_view().set_focus(true);
    m_rename_input = std::make_unique<TextInput>("files.rename_input");
    m_rename_input->with_placeholder(i18n::tr("files-new-name-placeholder"));
    m_menu = std::make_unique<ContextMenu>("files.menu");
    m_trash = std::make_unique<platform::services::TrashService>();
    if (auto trash = platform::services::TrashService::home_files_folder())
        m_trash_folder = model::RawPath(*trash);
    if (!m_home.empty())
        m_favourites = m_config_folder ? favorites::load_favourites(*m_config_folder, m_home, m_user_dirs)
                                       : favorites::default_favourites(m_home, m_user_dirs);
    build_places();

    load(model::default_start_folder(model::WorkspaceEnvironment::from_process(m_home)));
}

FileExplorerWidget::~FileExplorerWidget() = default;

std::optional<std::size_t> FileExplorerWidget::thumbnails_pending() const
{
    if (!m_thumbnail_service)
        return std::nullopt;
    return m_thumbnail_service->pending();
}

void FileExplorerWidget::wait_for_thumbnails(std::chrono::milliseconds timeout)
{
    if (m_thumbnail_service)
        m_thumbnail_service->wait_idle(timeout);
}

void FileExplorerWidget::build_places()
{
    auto const roots = model::workspace_roots(m_home);
    std::optional<path> trash;
    if (m_trash_folder)
        trash = path(*m_trash_folder);
    auto system = views::system_places(roots, trash);
    m_places = m_favourites;
    m_places.insert(m_places.end(), system.begin(), system.end());
    m_sidebar->set_places(m_favourites, std::move(system));
}

// ---- Navigation -------------------------------------------------------------------------

void FileExplorerWidget::navigate(path target)
{
    if (target != m_location) {
        m_back.push_back(m_location);
        m_forward.clear();
    }
    load(std::move(target));
}

void FileExplorerWidget::back()
{
    if (m_back.empty())
        return;
    auto target = std::move(m_back.back());
    m_back.pop_back();
    m_forward.push_back(m_location);
    load(target);
}

void FileExplorerWidget::forward()
{
    if (m_forward.empty())
        return;
    auto target = std::move(m_forward.back());
    m_forward.pop_back();
    m_back.push_back(m_location);
    load(target);
}

std::optional<path> parent_folder(path const& location)
{
    // "/a/b/" names the same folder as "/a/b": its parent is "/a", not "/a/b".
    auto text = location.native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    path trimmed(text);
    auto parent = trimmed.parent_path();
    if (parent.empty() || parent == trimmed)
        return std::nullopt;
    return parent;
}

void FileExplorerWidget::up()
{
    if (auto parent = parent_folder(m_location))
        navigate(*parent);
}

void FileExplorerWidget::refresh() { load(m_location); }

// ---- Loading ------------------------------------------------------------------------------

platform::Result<std::vector<model::FileEntry>> FileExplorerWidget::read_shown()
{
    auto listing = m_source->list();
    if (!listing)
        return listing;
    if (!m_show_hidden)
        model::filter_hidden(*listing);
    model::sort_entries(*listing, m_sort_key, m_sort_order);
    return listing;
}

void FileExplorerWidget::load(path target)
{
    m_loading = true;
    m_selection.clear();
    m_click_memory.reset();
    m_load_error.reset();
    if (m_status) {
        m_status.reset();
        m_status_changed = true;
    }
    m_source = open_location(target, LocationEnvironment { model::workspace_roots(m_home), m_trash_folder });
    m_source_stamp = m_source->change_stamp();
    auto listing = read_shown();
    auto leftovers = m_source->take_leftovers();
    // A running paste's staging folder is no leftover of a crash.
    if (m_file_operation.busy())
        leftovers.clear();
    if (listing) {
        m_entries = std::move(*listing);
    } else {
        m_entries.clear();
        m_load_error = i18n::tr_args("files-directory-read-failed", { { "error", listing.error() } });
    }
    m_selection.set_count(m_entries.size());
    m_location = std::move(target);
    m_loading = false;
    if (m_rename)
        cancel_rename();
    if (listing && location().read_only_notice)
        show_status(i18n::tr(location().refusal_message));
    if (!leftovers.empty()) {
        // A crash between retiring a moved source and placing its copy leaves the only copy in a
        // hidden folder: say where it is instead of hiding it.
        fileops::log_leftover_transfers(leftovers);
        if (auto text = fileops::leftover_status_text(leftovers))
            show_status(std::move(*text));
    }
    ++m_load_generation;
    m_entries_changed = true;
    m_next_refresh = Clock::now() + rescan_interval(m_entries.size());
    if (m_content)
        m_content->scroller().set_offset(0);
}

void FileExplorerWidget::rescan(TimePoint now)
{
    if (!m_next_refresh || now < *m_next_refresh)
        return;
    m_next_refresh = now + rescan_interval(m_entries.size());
    // An open rename or a drag in progress holds the rows still.
    if (m_loading || m_rename || m_drag.phase != DragState::Phase::Idle)
        return;
    // A location that can tell it did not change is not listed again.
    if (auto stamp = m_source->change_stamp()) {
        if (stamp == m_source_stamp)
            return;
        m_source_stamp = stamp;
    }
    auto listing = read_shown();
    if (!listing || *listing == m_entries)
        return;
    std::vector<model::EntryIdentity> selected;
    for (auto index : m_selection.selected())
        selected.push_back(model::identity_of(m_entries[index]));
    std::optional<model::EntryIdentity> primary;
    if (auto p = m_selection.primary(); p && *p < m_entries.size())
        primary = model::identity_of(m_entries[*p]);

    m_entries = std::move(*listing);
    std::vector<std::size_t> indices;
    std::optional<std::size_t> new_primary;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        for (auto const& id : selected) {
            if (model::matches(id, m_entries[i])) {
                indices.push_back(i);
                break;
            }
        }
        if (primary && !new_primary && model::matches(*primary, m_entries[i]))
            new_primary = i;
    }
    m_selection.set_count(m_entries.size());
    m_selection.set_selection(indices, new_primary);
    m_entries_changed = true;
}

// ---- Presentation -------------------------------------------------------------------------

void FileExplorerWidget::resort()
{
    model::sort_entries(m_entries, m_sort_key, m_sort_order);
    m_entries_changed = true;
}

void FileExplorerWidget::set_view_mode(ViewMode mode)
{
    if (mode == m_view_mode)
        return;
    m_view_mode = mode;
    m_entries_changed = true;
}

void FileExplorerWidget::set_sort_key(model::SortKey key)
{
    m_sort_key = key;
    resort();
}

void FileExplorerWidget::set_sort_order(model::SortDirection order)
{
    if (order == m_sort_order)
        return;
    m_sort_order = order;
    resort();
}

void FileExplorerWidget::flip_sort_order()
{
    m_sort_order = m_sort_order == model::SortDirection::Ascending ? model::SortDirection::Descending
                                                                   : model::SortDirection::Ascending;
    resort();
}

void FileExplorerWidget::toggle_hidden()
{
    m_show_hidden = !m_show_hidden;
    refresh();
}

void FileExplorerWidget::set_zoom(int level)
{
    int clamped = model::clamp_item_size_level(level);
    if (clamped == m_zoom)
        return;
    m_zoom = clamped;
    m_entries_changed = true;
    if (m_config_folder)
        model::write_item_size_level(*m_config_folder, m_zoom);
}

void FileExplorerWidget::zoom_in() { set_zoom(m_zoom == INT_MAX ? INT_MAX : m_zoom + 1); }

void FileExplorerWidget::zoom_out() { set_zoom(m_zoom == INT_MIN ? INT_MIN : m_zoom - 1); }

void FileExplorerWidget::show_status(std::string text)
{
    m_status = std::move(text);
    m_status_changed = true;
}

std::string FileExplorerWidget::status_line() const
{
    return status_line_text(m_status, m_entries.size(), m_selection.selected_count());
}

void FileExplorerWidget::open_sheet(DetailSheet sheet)
{
    m_sheet.open(std::move(sheet));
    m_status_changed = true;
}

void FileExplorerWidget::close_sheet()
{
    m_sheet.close();
    m_status_changed = true;
}

void FileExplorerWidget::show_shortcuts() { open_sheet(shortcuts_sheet()); }


void FileExplorerWidget::show_loading_page()
{
    m_loading = true;
    m_entries_changed = true;
}

void FileExplorerWidget::show_load_error(std::string const& system_text)
{
    m_entries.clear();
    m_selection.set_count(0);
    m_load_error = i18n::tr_args("files-directory-read-failed", { { "error", system_text } });
    m_entries_changed = true;
}

}
