// Points, sizes, half-open rectangles and colours in logical pixels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform::ui {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(Point const&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(Size const&) const = default;
};

// Half-open: contains x in [left, right) and y in [top, bottom).
struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    // The width and height are added to the corner: from_xywh(5, 5, 10, 4) is {5, 5, 15, 9}.
    static Rect from_xywh(double x, double y, double w, double h) { return { x, y, x + w, y + h }; }

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // Written as a negation so a NaN edge also counts as empty, as does a zero or negative width
    // or height.
    bool is_empty() const { return !(right > left && bottom > top); }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Point center() const { return { (left + right) / 2, (top + bottom) / 2 }; }
    Rect inset(double d) const { return inset(d, d); }
    // A negative d grows the rectangle: inset(-2) of {0,0,10,10} is {-2,-2,12,12}.
    Rect inset(double dx, double dy) const { return { left + dx, top + dy, right - dx, bottom - dy }; }
    Rect translated(double dx, double dy) const { return { left + dx, top + dy, right + dx, bottom + dy }; }
    // Disjoint rectangles give a zero-size rectangle at the clamped corner: {0,0,10,10} with
    // {20,20,30,30} gives {20,20,20,20}.
    Rect intersected(Rect const& o) const
    {
        Rect r { std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom) };
        if (r.is_empty())
            return { r.left, r.top, r.left, r.top };
        return r;
    }
    bool intersects(Rect const& o) const { return !intersected(o).is_empty(); }
    bool operator==(Rect const&) const = default;
};

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // Takes 0xRRGGBB: 0x336699 gives r 0x33/255 = 0.2, g 0.4 and b 0.6; bits above the low 24 are
    // ignored.
    static constexpr Color rgb(uint32_t hex, double alpha = 1.0)
    {
        return { ((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha };
    }
    constexpr Color with_alpha(double alpha) const { return { r, g, b, alpha }; }
    bool operator==(Color const&) const = default;
};

}
