/*
 * Drawing helpers on a cairo context shared by widgets: rounded-rectangle paths and fills, strokes
 * and separators snapped to device pixels, layered panel shadows, pills with centred text, and a
 * spinner. Snapping converts a point to device space, rounds it and converts it back, so edges
 * stay sharp at any scale while the transform has no rotation. The helpers that change line width,
 * clip or fill rule do so inside save and restore, leaving the caller's context state as it was.
 */
#include "platform/ui/painter.hpp"

#include "platform/ui/theme.hpp"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

    void set_color(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

    double clamp_radius(Rect r, double radius)
    {
        // Example: a 40 by 20 rect asked for radius 15 gets 10, a full half-circle end; a negative
        // radius becomes 0.
        return std::clamp(radius, 0.0, std::max(0.0, std::min(r.width(), r.height()) / 2));
    }

    // Device pixels per logical pixel along x (the toolkit never rotates).
    double device_scale(cairo_t* cr)
    {
        double dx = 1, dy = 0;
        cairo_user_to_device_distance(cr, &dx, &dy);
        // Measures how long one logical step along x becomes in device space, falling back to 1
        // when that length is zero.
        return std::abs(dx) > 0 ? std::abs(dx) : 1.0;
    }

    Point snap_point(cairo_t* cr, Point p)
    {
        double x = p.x, y = p.y;
        cairo_user_to_device(cr, &x, &y);
        x = std::round(x);
        y = std::round(y);
        cairo_device_to_user(cr, &x, &y);
        return { x, y };
    }

}

void rounded_rect(cairo_t* cr, Rect r, double radius)
{
    if (r.is_empty())
        return;
    double const rad = clamp_radius(r, radius);
    if (rad <= 0) {
        cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
        return;
    }
    double const pi = std::numbers::pi;
    // A new sub-path keeps the first arc from being joined by a line to any current point; the
    // four arcs then run clockwise from the top-right corner in cairo's downward y.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.right - rad, r.top + rad, rad, -pi / 2, 0);
    cairo_arc(cr, r.right - rad, r.bottom - rad, rad, 0, pi / 2);
    cairo_arc(cr, r.left + rad, r.bottom - rad, rad, pi / 2, pi);
    cairo_arc(cr, r.left + rad, r.top + rad, rad, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

Rect snap_to_pixels(cairo_t* cr, Rect r)
{
    Point const a = snap_point(cr, { r.left, r.top });
    Point const b = snap_point(cr, { r.right, r.bottom });
    return { a.x, a.y, b.x, b.y };
}

void fill_rect(cairo_t* cr, Rect r, Color color)
{
    if (r.is_empty())
        return;
    set_color(cr, color);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    cairo_fill(cr);
}

void fill_rounded(cairo_t* cr, Rect r, double radius, Color color)
{
    if (r.is_empty())
        return;
    set_color(cr, color);
    rounded_rect(cr, r, radius);
    cairo_fill(cr);
}

void stroke_rounded(cairo_t* cr, Rect r, double radius, Color color, double line_width)
{
    if (r.is_empty() || line_width <= 0)
        return;
    // A stroke is centred on its path, so insetting the snapped rect by half the width keeps the
    // whole line inside it; at scale 1 a 1-pixel line on integer edges lands on .5 and covers
    // exactly one pixel column.
    Rect const snapped = snap_to_pixels(cr, r);
    double const half = line_width / 2;
    Rect const path = snapped.inset(half);
    // A rect narrower than the line draws nothing at all.
    if (path.width() < 0 || path.height() < 0)
        return;
    cairo_save(cr);
    set_color(cr, color);
    cairo_set_line_width(cr, line_width);
    cairo_new_path(cr);
    // A degenerate path, known here to be non-negative, is stroked as a line from corner to corner
    // instead of a rounded shape.
    if (path.is_empty()) {
        cairo_move_to(cr, path.left, path.top);
        cairo_line_to(cr, path.right, path.bottom);
    } else {
        // Shrinking the radius by half the width keeps the outer edge of the stroke on the
        // requested curve.
        rounded_rect(cr, path, std::max(0.0, radius - half));
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void separator(cairo_t* cr, Point from, double length, Orientation orientation, Color color)
{
    if (!(length > 0))
        return;
    // One logical pixel thick, whole device pixels at any scale.
    double const thickness = std::max(1.0, std::round(device_scale(cr))) / device_scale(cr);
    Rect line = orientation == Orientation::Horizontal ? Rect::from_xywh(from.x, from.y, length, thickness)
                                                       : Rect::from_xywh(from.x, from.y, thickness, length);
    line = snap_to_pixels(cr, line);
    if (orientation == Orientation::Horizontal)
        line.bottom = line.top + thickness;
    else
        line.right = line.left + thickness;
    fill_rect(cr, line, color);
}

void panel_shadow(cairo_t* cr, Rect panel, double radius, Theme const& theme)
{
    if (panel.is_empty())
        return;
    cairo_save(cr);
    // Keep the shadow outside the panel, so translucent grounds do not darken.
    cairo_new_path(cr);
    // The even-odd clip between a rectangle 64 beyond the panel and the panel's rounded outline
    // excludes the panel interior; the widest layer below reaches only about 11 past the edge.
    Rect const far = panel.inset(-64);
    cairo_rectangle(cr, far.left, far.top, far.width(), far.height());
    rounded_rect(cr, panel, radius);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    // The fill rule goes back to winding for the fills below, since cairo_fill uses it too.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    Color const base = theme.shadow;
    // Equal, growing layers stack into a soft linear falloff, lit from above; then a tight contact shadow.
    constexpr int layers = 10;
    // Layer i grows by 1.2·i (12 at i = 10), 0.95 of that sideways and 0.75 vertically, shifted
    // down 2.5; each adds 7.5% of the shadow alpha, so up to ten overlap near the panel while the
    // outer rim gets one.
    for (int i = 1; i <= layers; ++i) {
        double const spread = i * 1.2;
        Rect const r = panel.inset(-spread * 0.95, -spread * 0.75).translated(0, 2.5);
        fill_rounded(cr, r, radius + spread * 0.9, base.with_alpha(base.a * 0.075));
    }
    // The contact shadow reaches half a unit past the panel, one unit lower, at 30% of the shadow
    // alpha.
    fill_rounded(cr, panel.inset(-0.5).translated(0, 1), radius + 0.5, base.with_alpha(base.a * 0.3));
    cairo_restore(cr);
}

void panel_ground(cairo_t* cr, Rect panel, double radius, Theme const& theme)
{
    fill_rounded(cr, panel, radius, theme.surface_raised);
}

void panel_border(cairo_t* cr, Rect panel, double radius, Theme const& theme)
{
    stroke_rounded(cr, panel, radius, theme.edge, 1.0);
}

void edge_outline(cairo_t* cr, Rect rect, double radius, Theme const& theme)
{
    if (rect.is_empty())
        return;
    cairo_save(cr);
    set_color(cr, theme.edge);
    cairo_set_line_width(cr, 1.0);
    cairo_new_path(cr);
    // The stroke is centred half a unit outside the rect, so it covers the ring just around it,
    // whereas panel_border draws inside the panel.
    rounded_rect(cr, rect.inset(-0.5), radius + 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void focus_ring(cairo_t* cr, Rect rect, double radius, Theme const& theme, double width)
{
    stroke_rounded(cr, rect, radius, theme.focus_ring, width);
}

namespace {
    constexpr double pill_pad_x = 14;
    constexpr double pill_pad_y = 6;
}

Size pill_size(std::string_view text, TextStyle const& style)
{
    auto& tr = TextRenderer::shared();
    Size const t = tr.measure(text, style);
    // Example: text measuring 60 by 14 with a line height of 18 gives 60 + 28 = 88 by 18 + 12 =
    // 30.
    return { std::ceil(t.width + 2 * pill_pad_x), std::ceil(std::max(t.height, tr.line_height(style)) + 2 * pill_pad_y) };
}

void draw_pill(cairo_t* cr, Rect rect, std::string_view text, TextStyle const& style, Theme const& theme)
{
    if (rect.is_empty())
        return;
    // Half the height makes both ends fully round; the text is inset only by the horizontal
    // padding and centred vertically in the full height.
    double const radius = rect.height() / 2;
    panel_shadow(cr, rect, radius, theme);
    panel_ground(cr, rect, radius, theme);
    panel_border(cr, rect, radius, theme);
    TextStyle s = style;
    s.align = TextAlign::Center;
    s.vertical = VerticalAlign::Center;
    s.max_lines = 1;
    TextRenderer::shared().draw_text(cr, text, rect.inset(pill_pad_x, 0), s);
}

void draw_spinner(cairo_t* cr, Point center, double radius, double phase, Color color)
{
    if (!(radius > 0))
        return;
    double const pi = std::numbers::pi;
    // Example: radius 10 gives a width of 2 and a stroke centre at 9, so the stroke ends exactly
    // at the radius.
    double const width = std::clamp(radius * 0.2, 1.5, 6.0);
    double const r = radius - width / 2;
    if (r <= 0)
        return;
    // Only the fractional turn matters: 2.25 acts as 0.25, and NaN or infinity become 0.
    phase = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    set_color(cr, color.with_alpha(color.a * 0.18));
    cairo_arc(cr, center.x, center.y, r, 0, 2 * pi);
    cairo_stroke(cr);
    // The arc breathes a little as it turns, which reads as motion even in a still frame.
    double const start = phase * 2 * pi - pi / 2;
    double const sweep = pi * (0.55 + 0.25 * std::sin(phase * 2 * pi));
    set_color(cr, color);
    cairo_arc(cr, center.x, center.y, r, start, start + sweep);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}
