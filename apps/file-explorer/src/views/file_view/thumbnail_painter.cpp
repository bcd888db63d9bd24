/*
 * Draws a thumbnail image scaled to cover its box and cropped by a rounded clip, then outlines the
 * box. paint_thumbnail is paint_image_cover followed by edge_outline, so the outline is drawn even
 * when the image is skipped for being null, failed or empty.
 */
#include "views/file_view/thumbnail_painter.hpp"

#include "platform/ui/painter.hpp"

#include <algorithm>

namespace file_explorer::views {

using namespace platform::ui;

void paint_image_cover(cairo_t* cr, cairo_surface_t* image, Rect box, double radius)
{
    if (!image || box.is_empty() || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
        return;
    double const w = cairo_image_surface_get_width(image);
    double const h = cairo_image_surface_get_height(image);
    // A zero width or height would divide by zero in the scale below, so such images draw nothing.
    if (!(w > 0) || !(h > 0))
        return;
    // The larger ratio makes the image fill both sides. A 200×100 image in a 50×50 box scales by
    // max(0.25, 0.5) = 0.5 and becomes 100×50; the translate then shifts it 25 left to centre the
    // overflow.
    double const scale = std::max(box.width() / w, box.height() / h);
    // Save and restore keep the clip, transform and source from leaking into later drawing on the
    // same context.
    cairo_save(cr);
    rounded_rect(cr, box, radius);
    cairo_clip(cr);
    cairo_translate(cr, box.left + (box.width() - w * scale) / 2, box.top + (box.height() - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void paint_thumbnail(cairo_t* cr, cairo_surface_t* image, Rect box, double radius, Theme const& theme)
{
    paint_image_cover(cr, image, box, radius);
    edge_outline(cr, box, radius, theme);
}

}
