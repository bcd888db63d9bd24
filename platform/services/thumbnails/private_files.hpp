// Folders and files that only the user may read, as thumbnail caches need them (thumbnails show content).
#pragma once

#include "platform/ui/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace platform::services {

// Creates the folder (0700) and its missing parents when needed. Refuses a folder that is a symbolic
// link, not owned by the user or not writable; one open to others is narrowed to the owner.
[[nodiscard]] Result<void> ensure_private_folder(std::filesystem::path const& folder);

// Writes `bytes` to a temporary file (0600) in `folder` and renames it to `name`, so that readers see
// the old file or the whole new one. Temporary names begin with a dot.
[[nodiscard]] Result<void> write_private_file(std::filesystem::path const& folder, std::string_view name, std::span<std::uint8_t const> bytes);

}
