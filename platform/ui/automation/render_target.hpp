// Writes the picture of a `render` request: a new file, or a regular file replaced whole; nothing else
// at the path (a FIFO, a socket, a device, a folder, a symbolic link) is ever replaced.
#pragma once

#include "platform/ui/result.hpp"

#include <filesystem>
#include <string_view>

namespace platform::ui {

// Creates the parent folder, writes `bytes` to a temporary file beside `path` and renames it over
// `path` only when that is a regular file or nothing.
[[nodiscard]] Result<void> write_render_target(std::filesystem::path const& path, std::string_view bytes);

}
