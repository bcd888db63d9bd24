// The user's favourite folders: their records, the defaults, the favourites file and the three
// changes (add, remove, move). Paths are compared component by component throughout.
#pragma once

#include "favorites/place.hpp"
#include "platform/ui/user_dirs.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace file_explorer::favorites {

using FavouriteList = std::vector<PlaceRecord>;

// The file holding the list, inside the explorer's configuration folder.
inline constexpr char favourites_file_name[] = "favorites";

// "/a//b/./c/" and "/a/b/c" are the same folder.
bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b);

// The record for a folder that is added or loaded: the home folder (or a user folder the toolkit
// counts as home) is the fixed Home place; others are labelled with their last component.
// Without a home folder, "/" takes its place.
PlaceRecord place_for_path(std::filesystem::path const& path, std::optional<std::filesystem::path> const& home,
    platform::ui::UserDirs const& user_dirs);

// Home first, then the user's content folders in the toolkit's order.
FavouriteList default_favourites(std::filesystem::path const& home, platform::ui::UserDirs const& user_dirs);

// The list at start. A missing, unreadable or non-UTF-8 file, or one without a non-blank line,
// gives the defaults; nothing is written back.
FavouriteList load_favourites(std::filesystem::path const& config_folder, std::filesystem::path const& home,
    platform::ui::UserDirs const& user_dirs);

// Writes one path per line. The new text goes to a temporary file in the same folder that is
// renamed over the old one, so a crash mid-write leaves the previous list intact. Failures are
// ignored: the list stays in memory.
void save_favourites(std::filesystem::path const& config_folder, FavouriteList const& list);

// Appends the folder unless some favourite already has its path. Whether the list changed.
bool add_favourite(FavouriteList& list, std::filesystem::path const& path,
    std::optional<std::filesystem::path> const& home, platform::ui::UserDirs const& user_dirs);
// Takes out every non-fixed favourite with this path. Whether the list changed.
bool remove_favourite(FavouriteList& list, std::filesystem::path const& path);
// Moves the favourite at from so that it ends at index to; out-of-range or equal indices change nothing.
void move_favourite(FavouriteList& list, std::size_t from, std::size_t to);

// Whether any favourite (fixed or not) has the path; and whether one that can be removed has it.
bool is_favourite(FavouriteList const& list, std::filesystem::path const& path);
bool is_removable_favourite(FavouriteList const& list, std::filesystem::path const& path);

}
