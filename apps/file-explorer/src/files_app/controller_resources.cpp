// What the controller publishes: the resources and their actions, and the entry menus, built from
// its state by the pure functions of explorer_resources and explorer_menus.
#include "files_app/explorer_controller.hpp"

#include "favorites/favorites.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/templates.hpp"
#include "files_app/content_pages.hpp"
#include "files_app/nearby_presentation.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

namespace {

// Folders never count; a file counts when fileops::is_archive_name accepts its file name alone.
bool is_archive_entry(model::FileEntry const& entry)
{
    return !entry.is_dir && fileops::is_archive_name(path(entry.path).filename().native());
}

}

// Gathers the selection, clipboard, favourites and identities into a MenuContext, so the menu
// builder reads nothing from the controller itself.
std::vector<MenuEntry> ExplorerController::entry_menu() const
{
    MenuContext ctx;
    ctx.location = m_state.location;
    ctx.menu = location().menu;
    ctx.entries = m_state.entries;
    auto selected = m_state.selection.selected();
    ctx.selected = selected;
    ctx.primary = m_state.selection.primary();
    ctx.clipboard_has_items = !m_state.clipboard.empty();
    // Thanks to short-circuiting, templates are listed only where the location grants creation.
    ctx.has_templates = (location().grants & NeedsCreate) && !fileops::list_templates().empty();
    ctx.show_hidden = m_state.show_hidden;
    ctx.favourites = m_favourites;
    ctx.is_archive_file = is_archive_entry;
    ctx.identities = &m_identities;
    // share_control is set only with a primary entry, and it is true when that entry has a share
    // control path.
    if (auto const* entry = primary_entry())
        ctx.share_control = share_control_of(*entry).has_value();
    return build_entry_menu(ctx);
}

// The context keeps spans over templates and retry, so both must outlive its use; resources and
// lookup_resource hold them as locals.
ResourceContext ExplorerController::resource_context(std::span<TemplateItem const> templates,
    std::span<Resource const> retry) const
{
    ResourceContext ctx;
    ctx.location = m_state.location;
    std::error_code ec;
    // Locations not on disk count as existing without a filesystem check. With the error_code
    // overload, a failed check reads as missing instead of throwing.
    ctx.location_exists = !location().on_disk || std::filesystem::exists(m_state.location, ec);
    ctx.retry_resources = retry;
    ctx.location_text = display_path(m_state.location);
    ctx.location_is_folder = location_is_folder();
    ctx.holds_trash = location().holds_trash;
    ctx.clipboard_empty = m_state.clipboard.empty();
    ctx.undo_trash_available = m_undo.has_value();
    ctx.location_is_favourite = favorites::is_favourite(m_favourites, m_state.location);
    ctx.can_create_items = ctx.location_is_folder && (location().grants & NeedsCreate);
    ctx.error_page_shown = m_state.load_error.has_value();
    ctx.entries = m_state.entries;
    ctx.templates = templates;
    ctx.places = m_places;
    ctx.is_archive_file = is_archive_entry;
    return ctx;
}

std::vector<Resource> ExplorerController::resources(std::vector<Resource> const& retry) const
{
    // A trash location offers no templates, so none are listed there.
    auto templates = location().holds_trash ? std::vector<TemplateItem> {} : current_templates();
    auto remote = m_remote->resources();
    auto ctx = resource_context(templates, retry);
    ctx.remote_accounts = remote;
    auto transfers = nearby_transfer_resources(m_nearby.snapshot());
    ctx.nearby_transfers = transfers;
    return build_resources(ctx);
}

// Unlike resources, this lists templates even in trash. It also adds the nearby devices and a
// search lookup, so ids of devices and indexed records resolve too.
std::optional<Resource> ExplorerController::lookup_resource(std::string_view id,
    std::vector<Resource> const& retry) const
{
    auto templates = current_templates();
    auto remote = m_remote->resources();
    auto ctx = resource_context(templates, retry);
    ctx.remote_accounts = remote;
    ctx.nearby_devices = m_nearby.snapshot().devices;
    // The callback captures this and is valid only during the lookup below.
    ctx.search_record = [this](std::string_view wanted) { return lookup_search_record(wanted); };
    return files_app::lookup_resource(ctx, id);
}

std::vector<MenuEntry> ExplorerController::favourite_menu(path const& favourite) const
{
    return build_favourite_menu(favourite, m_favourites);
}

}
