/*
 * Root widget of the explorer. It builds the thumbnail service, the shell with toolbar, sidebar
 * and content, the rename field, the menu, the controller and the history mode, in that order. Raw
 * pointers to the toolbar, sidebar and content are taken before the shell takes ownership, and
 * later calls reach those parts through them. The widget also implements ExplorerUi for the
 * controller, forwarding each request to the sheet, the path bar, the scroller or the focus of the
 * rows. sync_places refreshes the sidebar only when the controller's place generations change.
 */
#include "files_app/file_explorer_widget.hpp"

#include "i18n/i18n.hpp"
#include "model/workspace.hpp"
#include "platform/services/thumbnails/thumbnail_service.hpp"
#include "platform/ui/history/history_mode.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "views/file_view/file_view.hpp"
#include "views/file_view/service_thumbnails.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;
namespace history = platform::ui::history;

FileExplorerWidget::FileExplorerWidget(std::optional<path> config_folder, path home)
{
    // Thumbnails are cached in the config folder when there is one, otherwise in a fixed folder
    // under the system temp directory.
    auto const cache = config_folder ? *config_folder / "thumbnails"
                                     : std::filesystem::temp_directory_path() / "zarn-file-explorer-thumbnails";
    // Without thumbnails the view still shows icons and document cards.
    if (auto service = platform::services::ThumbnailService::create(cache)) {
        // When the service cannot be created, both thumbnail members stay null, and the thumbnail
        // methods below become no-ops.
        m_thumbnail_service = std::move(*service);
        m_thumbnails = std::make_unique<views::ServiceThumbnails>(*m_thumbnail_service, model::workspace_roots(home));
    }

    m_shell = std::make_unique<NavShell>();
    auto toolbar = std::make_unique<views::FileToolbar>(m_commands);
    m_toolbar = toolbar.get();
    auto sidebar = std::make_unique<views::PlacesSidebar>(m_commands);
    m_sidebar = sidebar.get();
    // The refresh lambda reads m_controller only when it runs, so it can be created before the
    // controller exists.
    auto content = std::make_unique<ExplorerContent>(m_commands, [this] { m_controller->refresh(); });
    m_content = content.get();
    m_shell->set_header(std::move(toolbar), views::FileToolbar::height);
    m_shell->set_sidebar(std::move(sidebar));
    m_shell->set_content(std::move(content));
    m_content->file_view().set_focus(true);
    m_rename_input = std::make_unique<TextInput>("files.rename_input");
    m_rename_input->with_placeholder(i18n::tr("files-new-name-placeholder"));
    m_menu = std::make_unique<ContextMenu>("files.menu");

    ExplorerUi& ui = *this;
    // The widget passes itself as the controller's ExplorerUi. The controller must exist before
    // the history mode, which takes the controller's history source.
    m_controller = std::make_unique<ExplorerController>(ui, std::move(config_folder), std::move(home));
    m_history = std::make_unique<history::HistoryMode>(m_controller->history_source());
    // Called at the end so the sidebar shows the places the controller starts with.
    sync_places();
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

void FileExplorerWidget::perform(command::ExplorerCommand command)
{
    m_commands.push(std::move(command));
    // The queued command is applied at once, rather than waiting for the next frame.
    apply_commands(Clock::now());
    m_overlay_changed = true;
}

void FileExplorerWidget::pin_status() { m_status_line.pin(Clock::now()); }

void FileExplorerWidget::show_places() { m_shell->snap(); }

// ---- What the controller asks of the window ---------------------------------------------------

void FileExplorerWidget::open_sheet(DetailSheet sheet)
{
    m_sheet.open(std::move(sheet));
    m_overlay_changed = true;
}

void FileExplorerWidget::close_sheet()
{
    m_sheet.close();
    m_overlay_changed = true;
}

// The menu opens at the last known pointer position.
void FileExplorerWidget::open_menu(std::vector<MenuEntry> entries) { open_entry_menus(std::move(entries), m_last_cursor); }

void FileExplorerWidget::edit_location()
{
    m_toolbar->path_bar().begin_edit();
    // The rows lose focus so that keys go to the path bar's text field.
    m_content->file_view().set_focus(false);
}

void FileExplorerWidget::rename_closed()
{
    m_rename_input->set_focus(false);
    m_content->file_view().set_focus(true);
}

void FileExplorerWidget::location_loaded() { m_content->scroller().set_offset(0); }

void FileExplorerWidget::show_primary()
{
    // The rows of a folder just loaded are laid out at the next frame; until then the offset stays.
    if (auto p = state().selection.primary()) {
        auto row = m_content->file_view().row_rect(*p);
        if (!row.is_empty())
            m_content->scroller().scroll_to_visible(m_content->scroller().to_content(row));
    }
}

void FileExplorerWidget::sync_places()
{
    // Remote places and local places have separate generation counters, so a change to one does
    // not rebuild the other.
    if (auto const& remote = m_controller->remote(); m_remote_shown != remote.generation()) {
        m_remote_shown = remote.generation();
        m_sidebar->set_remote_places(remote_places(remote.summaries()));
    }
    if (m_places_shown == m_controller->places_generation())
        return;
    m_places_shown = m_controller->places_generation();
    m_sidebar->set_places(m_controller->favourites(), m_controller->system_places());
}

}
