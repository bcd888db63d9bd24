// Paints a thumbnail image so it covers its box, with rounded corners and a hairline edge.
#pragma once

#include "platform/ui/geometry.hpp"
#include "platform/ui/theme.hpp"

#include <cairo.h>

namespace file_explorer::views {

// Scales the image to cover the box (cropping the overflow, centred) inside a rounded clip.
void paint_image_cover(cairo_t* cr, cairo_surface_t* image, platform::ui::Rect box, double radius);
// The cover image and its 1-px outline in the theme's edge colour.
void paint_thumbnail(cairo_t* cr, cairo_surface_t* image, platform::ui::Rect box, double radius, platform::ui::Theme const& theme);

}
