// Renders the first page of a PDF file on white, its longer side `target` pixels.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

#include <filesystem>

namespace platform::services {

[[nodiscard]] Result<SurfacePtr> render_pdf_first_page(std::filesystem::path const& path, int target);

}
