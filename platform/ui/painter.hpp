// Shape painters over Cairo: crisp rounded rectangles, separators, panels, focus rings, pills and spinners.
#pragma once

#include "platform/ui/geometry.hpp"
#include "platform/ui/text_renderer.hpp"

#include <string_view>

typedef struct _cairo cairo_t;

namespace platform::ui {

struct Theme;

enum class Orientation { Horizontal, Vertical };

// Adds a rounded-rectangle path (radius clamped to half the shorter side); does not paint.
void rounded_rect(cairo_t* cr, Rect rect, double radius);

void fill_rect(cairo_t* cr, Rect rect, Color color);
void fill_rounded(cairo_t* cr, Rect rect, double radius, Color color);

// Strokes just inside the rectangle, with its edges on the device pixel grid so 1- and 1.5-px lines stay sharp.
void stroke_rounded(cairo_t* cr, Rect rect, double radius, Color color, double line_width = 1.0);

// A one-device-pixel line starting at `from`, `length` long, snapped to the pixel grid.
void separator(cairo_t* cr, Point from, double length, Orientation orientation, Color color);

// Rect grown to whole device pixels, so fills meet neighbours without seams.
Rect snap_to_pixels(cairo_t* cr, Rect rect);

// A soft shadow below a floating panel; draw before panel_ground. Stays within 12 px of the panel's sides and 13 px below it.
void panel_shadow(cairo_t* cr, Rect panel, double radius, Theme const& theme);
// The raised surface of a floating panel (sheets, menus, cards).
void panel_ground(cairo_t* cr, Rect panel, double radius, Theme const& theme);
// The hairline border of a floating panel.
void panel_border(cairo_t* cr, Rect panel, double radius, Theme const& theme);
// A 1-px outline around an image or card, drawn on a rectangle 0.5 px larger with the radius grown to match.
void edge_outline(cairo_t* cr, Rect rect, double radius, Theme const& theme);
// The keyboard focus ring, drawn just inside the rectangle.
void focus_ring(cairo_t* cr, Rect rect, double radius, Theme const& theme, double width = 2.0);

// Size of a status pill holding the text; draw_pill paints one (shadow, raised ground, border, text).
Size pill_size(std::string_view text, TextStyle const& style);
void draw_pill(cairo_t* cr, Rect rect, std::string_view text, TextStyle const& style, Theme const& theme);

// An indeterminate spinner: a faint track and an arc rotated by phase (0..1, one turn).
void draw_spinner(cairo_t* cr, Point center, double radius, double phase, Color color);

}
