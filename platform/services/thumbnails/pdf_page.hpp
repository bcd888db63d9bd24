// Renders the first page of a PDF file on white, its longer side `target` pixels.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

namespace platform::services {

// Refuses a document whose image objects declare more pixels than a picture may have before any of
// them is decoded. `fd` is a regular file read from its start; the caller keeps it.
[[nodiscard]] Result<SurfacePtr> render_pdf_first_page(int fd, int target);

}
