// Place identities and the "files.place" resources the action framework publishes for the sidebar.
#pragma once

#include "favorites/place.hpp"
#include "platform/ui/resource.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::views {

// 32 lower-case hex digits naming a local path: the first 16 bytes of the SHA-256 digest of a
// fixed domain tag, the path's length (8 bytes, big-endian) and the path's raw bytes. Stable
// across runs, so an entry or place keeps its resource id across reloads.
std::string path_locator(std::string_view path_bytes);

// "files.place:" followed by the locator of the place's path.
std::string place_resource_id(std::filesystem::path const& path);

// One "files.place" resource per place, favourites first, each with its "open" action.
std::vector<platform::ui::Resource> place_resources(std::span<favorites::PlaceRecord const> favourites,
    std::span<favorites::PlaceRecord const> system);

// The system section: one place per workspace root, the file-system root, and the Trash when its
// folder is known. Labels are localised here.
std::vector<favorites::PlaceRecord> system_places(std::span<std::filesystem::path const> workspace_roots,
    std::optional<std::filesystem::path> const& trash_folder);

}
