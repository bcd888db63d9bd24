// The resources and actions the explorer publishes, and the ids under which they are found again.
// Pure functions of a plain snapshot of the explorer's state, so they can be checked without a window.
#pragma once

#include "favorites/place.hpp"
#include "model/file_entry.hpp"
#include "model/projections.hpp"
#include "platform/ui/host_requests/nearby_messages.hpp"
#include "platform/ui/resource.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::files_app {

// Only the first entries get a resource in the published tree; lookup still finds every shown entry.
inline constexpr std::size_t published_entry_limit = 128;

// 32 lowercase hex digits naming a local path. Stable across runs, so an entry keeps its id across
// reloads and rescans. The salt ends in a literal backslash and zero, not a NUL byte.
std::string path_locator(std::string_view path_bytes);

std::string folder_resource_id(std::filesystem::path const& folder);
std::string place_resource_id(std::filesystem::path const& place);
// "files.record:" and the hyphenated record id when the entry carries one, else "files.entry:" and
// the path locator: a collaborative record keeps its id across renames.
std::string entry_resource_id(model::FileEntry const& entry);
std::string record_resource_id(model::RecordId const& record);
// Hashes the path as text (invalid UTF-8 replaced), not as raw bytes.
std::string template_resource_id(std::string_view template_path_bytes);

// What a nearby locator names: a transfer or one of its destinations.
enum class NearbyLocatorKind { Transfer, Destination };
// 32 lowercase hex digits naming a nearby transfer or destination by its 16-byte id.
std::string nearby_locator(NearbyLocatorKind kind, std::span<std::uint8_t const, 16> id);
// "nearby-transfer:" and the transfer's locator.
std::string nearby_transfer_resource_id(std::span<std::uint8_t const, 16> transfer_id);

struct TemplateItem {
    std::filesystem::path path;
    std::string name;
};

// What the resource rules look at; the root widget fills one from its state for each call.
struct ResourceContext {
    std::filesystem::path location;
    std::string location_text;        // the location as displayed text: the folder resource's label
    bool location_exists = true;      // false once the shown folder has vanished
    bool location_is_folder = true;   // an existing folder on disk: not inside an archive, not vanished
    bool holds_trash = false;         // entries are trashed items: restore and delete, no copy or rename
    bool clipboard_empty = true;
    bool undo_trash_available = false;
    bool location_is_favourite = false; // some favourite, fixed or not, has the location's path
    bool can_create_items = true;       // a new folder or file can be made here
    bool error_page_shown = false;
    std::span<model::FileEntry const> entries;      // the shown entries in display order
    std::span<TemplateItem const> templates;
    std::span<favorites::PlaceRecord const> places; // every place the sidebar shows
    // The retry button's own resources, published while the error page shows.
    std::span<platform::ui::Resource const> retry_resources;
    // Recognises archive files among the entries (by name, unless the caller knows better).
    std::function<bool(model::FileEntry const&)> is_archive_file;
    bool entry_is_archive(model::FileEntry const& entry) const;
    // One resource per remote account, each with its last listing's entries as children.
    std::span<platform::ui::Resource const> remote_accounts;

    // Nearby Send: the transfers that have an action, published first; the devices whose send
    // actions the lookup answer of an entry carries.
    std::span<platform::ui::Resource const> nearby_transfers;
    std::span<platform::ui::nearby::Device const> nearby_devices;

    // The search record (a collaborative search result) with an id, when there is one.
    std::function<std::optional<platform::ui::Resource>(std::string_view)> search_record;
};

// The one published resource: the folder, with every other resource as its child.
std::vector<platform::ui::Resource> build_resources(ResourceContext const& ctx);
// A resource by id: the folder, any shown entry (past the published limit too), a place, a
// resource of the retry button, then a template.
std::optional<platform::ui::Resource> lookup_resource(ResourceContext const& ctx, std::string_view id);

// The pieces, for callers that need one resource without the tree.
platform::ui::Resource folder_resource(ResourceContext const& ctx);
// `published` adds the actions only the tree carries (compress, extract); the lookup answer
// carries the send-nearby action instead.
platform::ui::Resource entry_resource(ResourceContext const& ctx, model::FileEntry const& entry, bool published);
platform::ui::Resource place_resource(favorites::PlaceRecord const& place);
platform::ui::Resource template_resource(ResourceContext const& ctx, TemplateItem const& item);

// The error page's retry button as a control resource ("files.retry"), for callers whose button
// publishes none of its own: its one action sends the control id to "zarn.ui.control.invoke".
platform::ui::Resource retry_button_resource(std::string label);

// The shown entry whose resource id is `id`, if any.
std::optional<std::size_t> find_entry_by_resource_id(std::span<model::FileEntry const> entries, std::string_view id);

}
