// Makes one thumbnail from an open file in the calling process. Only the renderer program calls this on
// files it is given, inside its limits; the thumbnail service never decodes a file itself.
#pragma once

#include "platform/services/thumbnails/render_protocol.hpp"
#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

namespace platform::services {

// Pictures larger than this are not read, let alone decoded.
inline constexpr std::size_t max_picture_file_bytes = 64 << 20;

// An ARGB32 surface whose longer side is at most `size`. `fd` is a regular file read from its start;
// the caller keeps it. Desktop jobs are not rendered here.
[[nodiscard]] Result<SurfacePtr> render_thumbnail(RenderKind kind, int fd, int size);

}
