// Runs an installed desktop thumbnailer on the one input of a render and reads back the picture it wrote.
#pragma once

#include "platform/services/thumbnails/render_protocol.hpp"
#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

#include <string>
#include <vector>

namespace thumbnailer {

struct DesktopPaths {
    std::string input;
    std::string output;
    std::string uri;
};

// The command's words with %i, %o, %s, %u and %% filled in; other field codes are dropped.
std::vector<std::string> expand_field_codes(std::vector<std::string> const& words, DesktopPaths const& paths, std::uint32_t size);

// In a fresh temporary folder the input appears under a name with its extension; the command writes
// its picture there, which is decoded within the usual budgets and fitted to the job's size.
[[nodiscard]] platform::Result<platform::services::SurfacePtr> run_desktop_job(platform::services::RenderJob const& job, int input_fd);

}
