// The window's side of Nearby Send: the toolkit collects the controller's requests and hands back
// the answers here, and the device and destination menus open where the last context menu did.
#include "files_app/file_explorer_widget.hpp"

namespace file_explorer::files_app {

namespace nb = platform::ui::nearby;

std::vector<nb::Outgoing> FileExplorerWidget::drain_nearby_requests(std::chrono::steady_clock::time_point now)
{
    return m_controller->drain_nearby(now);
}

void FileExplorerWidget::handle_collab_event(std::uint64_t id, nb::Response const& response)
{
    m_controller->handle_nearby(id, response);
    m_overlay_changed = true;
}

void FileExplorerWidget::open_follow_up_menu(std::vector<MenuEntry> entries)
{
    open_entry_menus(std::move(entries), m_menu_origin);
}

}
