// The persisted item-size level: the one number the folder model keeps across runs.
#pragma once

#include <filesystem>
#include <optional>

namespace file_explorer::model {

inline constexpr int min_item_size_level = -2;
inline constexpr int max_item_size_level = 6;
inline constexpr char const* item_size_file_name = "zoom";

int clamp_item_size_level(long long level);

// The level stored in "zoom" in the configuration folder; 0 when the folder is unknown or the file is
// missing, unreadable or not a number; always clamped.
int read_item_size_level(std::optional<std::filesystem::path> const& config_folder);

// Creates the folder and writes the clamped level ("3", "-1", no line end); failures are ignored.
void write_item_size_level(std::filesystem::path const& config_folder, int level);

// The level after asking for `requested`: clamped, and persisted only when it changed and the
// configuration folder is known.
int change_item_size_level(int current, int requested, std::optional<std::filesystem::path> const& config_folder);

}
