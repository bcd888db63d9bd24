// Pictures for the demonstration folders: five painted styles, encoded as PNG or JPEG, and a
// one-page PDF, all drawn with Cairo.
#pragma once

#include "platform/ui/result.hpp"

#include <cairo.h>

#include <filesystem>
#include <string>

namespace file_explorer::native_fixture {

enum class PictureStyle { Sunset, Harbour, Forest, Bloom, Study };

// Paints the style over the whole `width` × `height` area.
void paint_picture(cairo_t* cr, PictureStyle style, double width, double height);

[[nodiscard]] platform::Result<std::string> picture_png(PictureStyle style, int width, int height);
[[nodiscard]] platform::Result<std::string> picture_jpeg(PictureStyle style, int width, int height);

// A book cover: a lantern under `title`.
[[nodiscard]] platform::Result<std::string> cover_png(std::string const& title, int width, int height);

// A one-page PDF (`width` × `height` points) carrying `title` as its title and heading.
[[nodiscard]] platform::Result<std::string> one_page_pdf(std::string const& title, double width, double height);

}
