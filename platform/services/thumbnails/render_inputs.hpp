// Turns what a thumbnail request brings into the one descriptor and the job that the renderer gets.
#pragma once

#include "platform/services/thumbnails/render_protocol.hpp"
#include "platform/ui/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace platform::services {

// An in-memory file holding `bytes`, sealed so that no one who receives it can change it.
[[nodiscard]] Result<int> sealed_memory_file(std::span<std::uint8_t const> bytes);

// The job for a file by its name: one of the service's own renderers, or the desktop thumbnailer
// installed for its type with its command and the name's extension; nothing when neither serves it.
std::optional<RenderJob> job_for(std::filesystem::path const& path, std::uint32_t size);

}
