/*
 * Draws the toolkit's icons with cairo: line glyphs traced on a 24-unit grid, and larger filled
 * folder and file icons. draw_glyph sets up the clip, colour and round strokes, then builds a Pen
 * for the box and lets draw_line_glyph trace the chosen glyph with it. Pen maps grid points into
 * the box and snaps them to device pixels, and rounded_poly turns point lists into paths with
 * rounded corners. draw_file_icon lays out a sheet of paper and then adds text lines, a badge, or
 * a tinted tile holding the glyph from glyph_for_kind in the colour from kind_color.
 */
#include "platform/ui/glyphs.hpp"

#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <cairo.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace platform::ui {

namespace {

    constexpr double pi = std::numbers::pi;
    // Control-point factor that makes a cubic Bézier a quarter circle.
    constexpr double kappa = 0.5523;

    // A grid point for Pen::poly; r is the rounding of the corner at this point, zero for a sharp
    // one.
    struct V {
        double x = 0;
        double y = 0;
        double r = 0; // corner radius in grid units
    };

    // Linear blend per channel, alpha included: t 0 gives a, t 1 gives b, and a channel of 0.2
    // mixed toward 1.0 by 0.4 gives 0.52.
    Color mix(Color a, Color b, double t)
    {
        return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
    }

    void set_color(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

    // A polyline through user-space points, corners rounded by their radius (already in user units).
    void rounded_poly(cairo_t* cr, std::span<Point const> p, std::span<double const> radius, bool closed)
    {
        std::size_t const n = p.size();
        // Fewer than two points draw nothing; radius needs at least as many entries as p.
        if (n < 2)
            return;
        // Replaces the corner at p[i] by a curve: it cuts d along both edges and joins the two cut
        // points with a cubic whose controls lie kappa of the way to the corner. For a right angle
        // at (0,0) with neighbours (10,0) and (0,10) and r 4, the curve runs from (4,0) to (0,4)
        // with controls at (1.79,0) and (0,1.79).
        auto corner = [&](std::size_t i, std::size_t prev, std::size_t next) {
            double const r = radius[i];
            if (r <= 0) {
                cairo_line_to(cr, p[i].x, p[i].y);
                return;
            }
            double const ax = p[prev].x - p[i].x, ay = p[prev].y - p[i].y;
            double const bx = p[next].x - p[i].x, by = p[next].y - p[i].y;
            double const la = std::hypot(ax, ay), lb = std::hypot(bx, by);
            // A zero-length edge has no direction, so the corner stays sharp instead of dividing
            // by zero.
            if (la <= 0 || lb <= 0) {
                cairo_line_to(cr, p[i].x, p[i].y);
                return;
            }
            // Limiting d to half of each edge keeps the curves of two neighbouring corners from
            // overlapping on a short edge.
            double const d = std::min({ r, la / 2, lb / 2 });
            Point const a { p[i].x + ax / la * d, p[i].y + ay / la * d };
            Point const b { p[i].x + bx / lb * d, p[i].y + by / lb * d };
            cairo_line_to(cr, a.x, a.y);
            cairo_curve_to(cr, a.x + (p[i].x - a.x) * kappa, a.y + (p[i].y - a.y) * kappa, b.x + (p[i].x - b.x) * kappa,
                b.y + (p[i].y - b.y) * kappa, b.x, b.y);
        };
        cairo_new_sub_path(cr);
        if (closed) {
            // A closed path starts halfway along its first edge so the corner at p[0] is rounded
            // like the others; the loop visits corners 1 to n-1 and then 0.
            Point const start { (p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2 };
            cairo_move_to(cr, start.x, start.y);
            for (std::size_t i = 1; i <= n; ++i) {
                std::size_t const k = i % n;
                corner(k, (k + n - 1) % n, (k + 1) % n);
            }
            cairo_line_to(cr, start.x, start.y);
            cairo_close_path(cr);
        } else {
            // An open path's end points are never rounded; their radius entries are ignored.
            cairo_move_to(cr, p[0].x, p[0].y);
            for (std::size_t i = 1; i + 1 < n; ++i)
                corner(i, i - 1, i + 1);
            cairo_line_to(cr, p[n - 1].x, p[n - 1].y);
        }
    }

    // Draws on a 24-unit grid mapped onto a square box; coordinates are snapped so strokes sit on device pixels.
    class Pen {
    public:
        // The grid is a centred square of the box's smaller side: a 48 by 32 box gives k = 32/24
        // and a grid starting 8 units in from the left.
        Pen(cairo_t* cr, Rect box, double line_width)
            : m_cr(cr)
            , m_lw(line_width)
        {
            double const side = std::min(box.width(), box.height());
            m_k = side / 24.0;
            m_x0 = box.left + (box.width() - side) / 2;
            m_y0 = box.top + (box.height() - side) / 2;
            // The device length of one user unit along x, times the line width, gives the stroke's
            // width in device pixels for both axes; the floor keeps it above zero.
            double dx = 1, dy = 0;
            cairo_user_to_device_distance(cr, &dx, &dy);
            m_lw_device = m_lw * std::max(std::abs(dx), 1e-6);
        }

        double k() const { return m_k; }
        double lw() const { return m_lw; }
        cairo_t* cr() const { return m_cr; }

        // Places a grid point in the box, then rounds it in device space so the stroke's edges
        // land on pixel boundaries: with a 3-pixel stroke, device x 10.2 becomes round(8.7) + 1.5
        // = 10.5, a stroke from 9 to 12; with 2 pixels it becomes 10, from 9 to 11.
        Point at(double gx, double gy) const
        {
            double x = m_x0 + gx * m_k, y = m_y0 + gy * m_k;
            cairo_user_to_device(m_cr, &x, &y);
            x = std::round(x - m_lw_device / 2) + m_lw_device / 2;
            y = std::round(y - m_lw_device / 2) + m_lw_device / 2;
            cairo_device_to_user(m_cr, &x, &y);
            return { x, y };
        }

        // Takes at most 16 points and drops any beyond; radii are scaled from grid units while the
        // points are snapped through at().
        void poly(std::initializer_list<V> pts, bool closed = false) const
        {
            std::array<Point, 16> p {};
            std::array<double, 16> r {};
            std::size_t n = 0;
            for (V const& v : pts) {
                if (n == p.size())
                    break;
                p[n] = at(v.x, v.y);
                r[n] = v.r * m_k;
                ++n;
            }
            rounded_poly(m_cr, std::span(p.data(), n), std::span(r.data(), n), closed);
        }

        void line(double x1, double y1, double x2, double y2) const { poly({ { x1, y1 }, { x2, y2 } }); }

        // All four corners share the radius and the path is closed.
        void rect(double x1, double y1, double x2, double y2, double r) const
        {
            poly({ { x1, y1, r }, { x2, y1, r }, { x2, y2, r }, { x1, y2, r } }, true);
        }

        // Only the centre is snapped; the radius is scaled but not rounded.
        void circle(double cx, double cy, double r) const
        {
            Point const c = at(cx, cy);
            cairo_new_sub_path(m_cr);
            cairo_arc(m_cr, c.x, c.y, r * m_k, 0, 2 * pi);
        }

        void arc(double cx, double cy, double r, double a0, double a1) const
        {
            Point const c = at(cx, cy);
            cairo_new_sub_path(m_cr);
            cairo_arc(m_cr, c.x, c.y, r * m_k, a0, a1);
        }

        // Four cubic quarter arcs with kappa handles, because cairo_arc draws only circles in the
        // current transform; Network uses it for its meridian.
        void ellipse(double cx, double cy, double rx, double ry) const
        {
            Point const c = at(cx, cy);
            rx *= m_k;
            ry *= m_k;
            cairo_new_sub_path(m_cr);
            cairo_move_to(m_cr, c.x + rx, c.y);
            cairo_curve_to(m_cr, c.x + rx, c.y + ry * kappa, c.x + rx * kappa, c.y + ry, c.x, c.y + ry);
            cairo_curve_to(m_cr, c.x - rx * kappa, c.y + ry, c.x - rx, c.y + ry * kappa, c.x - rx, c.y);
            cairo_curve_to(m_cr, c.x - rx, c.y - ry * kappa, c.x - rx * kappa, c.y - ry, c.x, c.y - ry);
            cairo_curve_to(m_cr, c.x + rx * kappa, c.y - ry, c.x + rx, c.y - ry * kappa, c.x + rx, c.y);
            cairo_close_path(m_cr);
        }

        // A filled dot that never shrinks below the stroke's weight.
        void dot(double cx, double cy, double r) const
        {
            Point const c = at(cx, cy);
            cairo_new_sub_path(m_cr);
            // The radius never drops below 0.8 of the line width, so a small dot stays as heavy as
            // the strokes.
            cairo_arc(m_cr, c.x, c.y, std::max(r * m_k, m_lw * 0.8), 0, 2 * pi);
            // cairo_fill takes the whole current path, so callers stroke their outlines before
            // drawing a dot.
            cairo_fill(m_cr);
        }

        // An open arrowhead at grid point (x, y) pointing along (dx, dy).
        void head(double x, double y, double dx, double dy, double size) const
        {
            // Normalising the direction makes any nonzero length give the same head.
            double const len = std::hypot(dx, dy);
            dx /= len;
            dy /= len;
            double const c = std::cos(0.8), s = std::sin(0.8);
            // Each barb points back from the tip at 0.8 radians either side of the reversed
            // direction and is size units long; pointing down (0, 1) with size 5, they end near (x
            // + 3.59, y - 3.48) and (x - 3.59, y - 3.48), and the tip is rounded by 0.5.
            double const lx = -(dx * c - dy * s) * size, ly = -(dx * s + dy * c) * size;
            double const rx = -(dx * c + dy * s) * size, ry = -(-dx * s + dy * c) * size;
            poly({ { x + lx, y + ly }, { x, y, 0.5 }, { x + rx, y + ry } });
        }

        void stroke() const { cairo_stroke(m_cr); }
        void fill() const { cairo_fill(m_cr); }

    private:
        cairo_t* m_cr;
        double m_lw;
        double m_lw_device = 1.5;
        double m_k = 1;
        double m_x0 = 0;
        double m_y0 = 0;
    };

    // The page outline with its top-right corner cut by the diagonal from (14,3) to (19,8), then
    // the crease that closes the fold.
    void sheet(Pen const& p)
    {
        p.poly({ { 5, 3, 1.5 }, { 14, 3 }, { 19, 8 }, { 19, 21, 1.5 }, { 5, 21, 1.5 } }, true);
        p.poly({ { 14, 3 }, { 14, 8, 1 }, { 19, 8 } });
    }

    void folder_outline(Pen const& p)
    {
        p.poly({ { 3, 5, 1.5 }, { 9.5, 5, 0.5 }, { 11.5, 7.5, 0.5 }, { 21, 7.5, 1.5 }, { 21, 19, 1.5 }, { 3, 19, 1.5 } }, true);
    }

    // Three arcs over a flat base; the side lobes take their radius from the snapped distance to
    // the base line, so each starts exactly where the base ends and cairo_arc's joining line has
    // no length.
    void cloud(Pen const& p)
    {
        cairo_t* cr = p.cr();
        double const k = p.k();
        Point const l = p.at(7, 14.75), t = p.at(12, 10.5), r = p.at(17, 14);
        Point const base_l = p.at(7, 19), base_r = p.at(17, 19);
        cairo_new_sub_path(cr);
        cairo_move_to(cr, base_r.x, base_r.y);
        cairo_line_to(cr, base_l.x, base_l.y);
        // From straight down at pi/2 through the left side, stopping at 1.42 pi just short of
        // straight up.
        cairo_arc(cr, l.x, l.y, base_l.y - l.y, pi / 2, pi * 1.42);
        cairo_arc(cr, t.x, t.y, 5.5 * k, pi * 1.12, pi * 1.9);
        cairo_arc(cr, r.x, r.y, base_r.y - r.y, pi * 1.5, pi * 2.5);
        cairo_close_path(cr);
    }

    // Traces one glyph with the Pen and strokes or fills it; color is needed only for the
    // translucent fill of TrashFull, and glyphs sharing a case are drawn alike.
    void draw_line_glyph(Pen const& p, Glyph g, Color color)
    {
        cairo_t* cr = p.cr();
        switch (g) {
        case Glyph::File:
            sheet(p);
            p.stroke();
            break;
        case Glyph::FileText:
        case Glyph::Documents:
            sheet(p);
            p.line(8.5, 12.5, 15.5, 12.5);
            p.line(8.5, 16.5, 13, 16.5);
            p.stroke();
            break;
        case Glyph::FileImage:
        case Glyph::Pictures:
            p.rect(3, 4.5, 21, 19.5, 2);
            p.stroke();
            p.poly({ { 3.5, 17 }, { 8.5, 12, 0.5 }, { 13.5, 17 } });
            p.poly({ { 12, 15.5 }, { 15, 12.5, 0.5 }, { 20.5, 18 } });
            p.stroke();
            // The frame and hills are stroked first, so the sun's fill takes only its own circle.
            p.dot(15.5, 8.5, 1.6);
            break;
        case Glyph::FileAudio:
        case Glyph::Music:
            p.circle(7, 17.5, 2.5);
            p.circle(17, 15.5, 2.5);
            // The stems rise from the right edge of each note head to the shared slanted bar.
            p.poly({ { 9.5, 17.5 }, { 9.5, 6.5, 0.5 }, { 19.5, 4.5, 0.5 }, { 19.5, 15.5 } });
            p.stroke();
            break;
        case Glyph::FileVideo:
        case Glyph::Videos:
            p.rect(2.5, 6, 15.5, 18, 2);
            p.poly({ { 15.5, 10.5 }, { 21.5, 7, 0.8 }, { 21.5, 17, 0.8 }, { 15.5, 13.5 } });
            p.stroke();
            break;
        case Glyph::FileArchive:
            // A lid band over a box that is open at its top, with a short bar across the box's
            // front.
            p.rect(3, 4.5, 21, 9, 1.5);
            p.poly({ { 4.5, 9 }, { 4.5, 19.5, 1.5 }, { 19.5, 19.5, 1.5 }, { 19.5, 9 } });
            p.line(10, 13, 14, 13);
            p.stroke();
            break;
        case Glyph::FileCode:
            p.poly({ { 8, 7.5 }, { 3.5, 12, 0.5 }, { 8, 16.5 } });
            p.poly({ { 16, 7.5 }, { 20.5, 12, 0.5 }, { 16, 16.5 } });
            p.line(13.5, 5.5, 10.5, 18.5);
            p.stroke();
            break;
        case Glyph::FilePdf:
            sheet(p);
            p.stroke();
            // The sheet is stroked before the block is filled, so the fill covers only the block.
            p.rect(8, 12.5, 16, 17.5, 1);
            p.fill();
            break;
        case Glyph::FileSpreadsheet:
            p.rect(3.5, 4, 20.5, 20, 2);
            p.line(3.5, 9.5, 20.5, 9.5);
            p.line(3.5, 14.75, 20.5, 14.75);
            p.line(9.5, 9.5, 9.5, 20);
            p.stroke();
            break;
        case Glyph::FilePresentation:
            p.line(2.5, 4, 21.5, 4);
            p.poly({ { 4, 4 }, { 4, 15.5, 1 }, { 20, 15.5, 1 }, { 20, 4 } });
            p.line(12, 15.5, 12, 18);
            p.poly({ { 8.5, 21 }, { 12, 18, 0.5 }, { 15.5, 21 } });
            p.poly({ { 7.5, 12 }, { 10.5, 9, 0.5 }, { 13, 11, 0.5 }, { 16.5, 7.5 } });
            p.stroke();
            break;
        case Glyph::FileEbook:
            p.poly({ { 12, 6.5 }, { 7, 4.5, 1 }, { 3, 4.5, 1 }, { 3, 18, 1 }, { 8, 18, 1 }, { 12, 20 } });
            p.poly({ { 12, 6.5 }, { 17, 4.5, 1 }, { 21, 4.5, 1 }, { 21, 18, 1 }, { 16, 18, 1 }, { 12, 20 } });
            p.line(12, 6.5, 12, 20);
            p.stroke();
            break;
        case Glyph::Folder:
            folder_outline(p);
            p.line(3, 10.5, 21, 10.5);
            p.stroke();
            break;
        case Glyph::NewFolder:
            folder_outline(p);
            p.line(12, 10.5, 12, 16);
            p.line(9.25, 13.25, 14.75, 13.25);
            p.stroke();
            break;
        case Glyph::Home:
            p.poly({ { 3, 11.5 }, { 12, 3.5, 0.8 }, { 21, 11.5 } });
            p.poly({ { 5.5, 9.5 }, { 5.5, 20, 1.5 }, { 18.5, 20, 1.5 }, { 18.5, 9.5 } });
            p.poly({ { 10, 20 }, { 10, 14.5, 0.8 }, { 14, 14.5, 0.8 }, { 14, 20 } });
            p.stroke();
            break;
        case Glyph::Desktop:
            p.rect(2.5, 4, 21.5, 16, 2);
            p.line(12, 16, 12, 20);
            p.line(8, 20, 16, 20);
            p.stroke();
            break;
        case Glyph::Downloads:
            p.line(12, 3.5, 12, 14);
            p.head(12, 14, 0, 1, 5);
            p.poly({ { 3.5, 14 }, { 3.5, 19.5, 1.5 }, { 20.5, 19.5, 1.5 }, { 20.5, 14 } });
            p.stroke();
            break;
        case Glyph::Download:
            p.line(12, 4, 12, 19);
            p.head(12, 19, 0, 1, 6.5);
            p.stroke();
            break;
        case Glyph::Upload:
            p.line(12, 20, 12, 5);
            p.head(12, 5, 0, -1, 6.5);
            p.stroke();
            break;
        case Glyph::TrashEmpty:
        case Glyph::TrashFull:
            p.line(3.5, 6.5, 20.5, 6.5);
            p.poly({ { 9, 6.5 }, { 9, 3.5, 1 }, { 15, 3.5, 1 }, { 15, 6.5 } });
            p.poly({ { 5.5, 6.5 }, { 6.5, 20.5, 1.5 }, { 17.5, 20.5, 1.5 }, { 18.5, 6.5 } });
            p.stroke();
            // The translucent fill sits inside save and restore so the slats after it return to
            // the full colour, and comes before them so they lie on top; its alpha is 35% of the
            // given colour's.
            if (g == Glyph::TrashFull) {
                cairo_save(cr);
                set_color(cr, color.with_alpha(color.a * 0.35));
                p.poly({ { 6.5, 9.5 }, { 7.3, 19.5 }, { 16.7, 19.5 }, { 17.5, 9.5 } }, true);
                p.fill();
                cairo_restore(cr);
            }
            p.line(10, 10.5, 10, 16.5);
            p.line(14, 10.5, 14, 16.5);
            p.stroke();
            break;
        case Glyph::Workspace:
            p.poly({ { 12, 3.5, 0.8 }, { 21, 8, 0.8 }, { 12, 12.5, 0.8 }, { 3, 8, 0.8 } }, true);
            p.poly({ { 3, 12 }, { 12, 16.5, 0.8 }, { 21, 12 } });
            p.poly({ { 3, 16 }, { 12, 20.5, 0.8 }, { 21, 16 } });
            p.stroke();
            break;
        case Glyph::Drive:
            p.rect(2.5, 6.5, 21.5, 17.5, 2.5);
            p.line(6.5, 12, 11.5, 12);
            p.stroke();
            p.dot(17, 12, 1.2);
            break;
        case Glyph::Network:
            p.circle(12, 12, 9);
            p.ellipse(12, 12, 3.8, 9);
            p.line(3, 12, 21, 12);
            p.stroke();
            break;
        case Glyph::Star: {
            // Ten vertices every 36 degrees, starting straight up since y grows downward,
            // alternating radius 9.5 and 4.2 around (12, 12.8): the first is (12, 3.3), the second
            // near (14.47, 9.40).
            std::array<V, 10> v;
            for (int i = 0; i < 10; ++i) {
                double const a = -pi / 2 + i * pi / 5;
                double const r = i % 2 ? 4.2 : 9.5;
                v[i] = { 12 + r * std::cos(a), 12.8 + r * std::sin(a), 0.8 };
            }
            // Ten points fit within the 16 that poly accepts.
            p.poly({ v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9] }, true);
            p.stroke();
            break;
        }
        case Glyph::Templates:
            sheet(p);
            p.stroke();
            p.rect(8.5, 11.5, 15.5, 14.5, 0.5);
            p.stroke();
            p.line(8.5, 17.5, 15.5, 17.5);
            p.stroke();
            break;
        case Glyph::Back:
            p.poly({ { 14.5, 5.5 }, { 8, 12, 0.5 }, { 14.5, 18.5 } });
            p.stroke();
            break;
        case Glyph::Forward:
            p.poly({ { 9.5, 5.5 }, { 16, 12, 0.5 }, { 9.5, 18.5 } });
            p.stroke();
            break;
        case Glyph::Up:
            p.line(12, 19.5, 12, 5);
            p.head(12, 5, 0, -1, 7);
            p.stroke();
            break;
        case Glyph::Refresh: {
            // The arc starts 0.25 radians past the top and stops 0.9 radians short of a full turn;
            // the head at its end points along the tangent (-sin, cos), the direction cairo_arc
            // draws in.
            double const a0 = -pi / 2 + 0.25, a1 = a0 + 2 * pi - 0.9;
            p.arc(12, 12, 8, a0, a1);
            p.head(12 + 8 * std::cos(a1), 12 + 8 * std::sin(a1), -std::sin(a1), std::cos(a1), 4.5);
            p.stroke();
            break;
        }
        case Glyph::Sync: {
            // Two opposite arcs, each from 0.45 past its start angle to 0.2 short of a half turn,
            // with a head at each end.
            for (double base : { pi, 0.0 }) {
                double const a0 = base + 0.45, a1 = base + pi - 0.2;
                p.arc(12, 12, 8, a0, a1);
                p.head(12 + 8 * std::cos(a1), 12 + 8 * std::sin(a1), -std::sin(a1), std::cos(a1), 4);
            }
            p.stroke();
            break;
        }
        case Glyph::Search:
            p.circle(10.5, 10.5, 6.5);
            p.line(15.25, 15.25, 20.5, 20.5);
            p.stroke();
            break;
        case Glyph::ListView:
            for (double y : { 6.5, 12.0, 17.5 }) {
                p.line(8.5, y, 20.5, y);
                // Each line is stroked before its dot, since the dot's fill would otherwise fill
                // the line's path too.
                p.stroke();
                p.dot(4.5, y, 1.2);
            }
            break;
        case Glyph::GridView:
            p.rect(3.5, 3.5, 10.5, 10.5, 1.5);
            p.rect(13.5, 3.5, 20.5, 10.5, 1.5);
            p.rect(3.5, 13.5, 10.5, 20.5, 1.5);
            p.rect(13.5, 13.5, 20.5, 20.5, 1.5);
            p.stroke();
            break;
        case Glyph::Sort:
            p.line(8, 4, 8, 20);
            p.head(8, 20, 0, 1, 4.5);
            p.line(16, 20, 16, 4);
            p.head(16, 4, 0, -1, 4.5);
            p.stroke();
            break;
        case Glyph::Menu:
            p.line(4, 6.5, 20, 6.5);
            p.line(4, 12, 20, 12);
            p.line(4, 17.5, 20, 17.5);
            p.stroke();
            break;
        case Glyph::More:
            for (double x : { 5.5, 12.0, 18.5 })
                p.dot(x, 12, 1.6);
            break;
        case Glyph::MoreVertical:
            for (double y : { 5.5, 12.0, 18.5 })
                p.dot(12, y, 1.6);
            break;
        case Glyph::Close:
            p.line(6, 6, 18, 18);
            p.line(18, 6, 6, 18);
            p.stroke();
            break;
        case Glyph::Plus:
            p.line(12, 4.5, 12, 19.5);
            p.line(4.5, 12, 19.5, 12);
            p.stroke();
            break;
        case Glyph::ChevronRight:
            p.poly({ { 9.5, 6 }, { 15.5, 12, 0.5 }, { 9.5, 18 } });
            p.stroke();
            break;
        case Glyph::ChevronDown:
            p.poly({ { 6, 9.5 }, { 12, 15.5, 0.5 }, { 18, 9.5 } });
            p.stroke();
            break;
        case Glyph::Check:
            p.poly({ { 4.5, 12.5 }, { 9.5, 17.5, 0.5 }, { 19.5, 7 } });
            p.stroke();
            break;
        case Glyph::Warning:
            p.poly({ { 12, 3.5, 1.5 }, { 21.5, 20, 1.5 }, { 2.5, 20, 1.5 } }, true);
            p.line(12, 9.5, 12, 13.5);
            p.stroke();
            p.dot(12, 16.75, 1.1);
            break;
        case Glyph::Error:
            p.circle(12, 12, 9);
            p.line(9, 9, 15, 15);
            p.line(15, 9, 9, 15);
            p.stroke();
            break;
        case Glyph::Info:
            p.circle(12, 12, 9);
            p.line(12, 11, 12, 16.5);
            p.stroke();
            p.dot(12, 7.75, 1.1);
            break;
        case Glyph::Cloud:
            cloud(p);
            p.stroke();
            break;
        case Glyph::CloudCheck:
            cloud(p);
            p.poly({ { 9, 15 }, { 11, 17, 0.4 }, { 15, 13 } });
            p.stroke();
            break;
        case Glyph::CloudOff:
            cloud(p);
            p.line(3.5, 3.5, 20.5, 20.5);
            p.stroke();
            break;
        case Glyph::Pin:
            p.line(8.5, 3.5, 15.5, 3.5);
            p.poly({ { 10, 3.5 }, { 10, 9 }, { 6.5, 13.5, 0.8 }, { 17.5, 13.5, 0.8 }, { 14, 9 }, { 14, 3.5 } });
            p.line(12, 13.5, 12, 21);
            p.stroke();
            break;
        case Glyph::Clock:
            p.circle(12, 12, 9);
            p.poly({ { 12, 6.5 }, { 12, 12, 0.5 }, { 15.5, 14.5 } });
            p.stroke();
            break;
        case Glyph::CheckCircle:
            p.circle(12, 12, 9);
            p.poly({ { 8, 12.5 }, { 11, 15.5, 0.4 }, { 16.5, 9.5 } });
            p.stroke();
            break;
        case Glyph::Laptop:
            p.rect(5, 5, 19, 15.5, 1.5);
            p.poly({ { 2.5, 18.5 }, { 3.5, 19.5, 0.5 }, { 20.5, 19.5, 0.5 }, { 21.5, 18.5 } });
            p.stroke();
            break;
        case Glyph::Share:
            p.circle(17.5, 5.5, 2.5);
            p.circle(6.5, 12, 2.5);
            p.circle(17.5, 18.5, 2.5);
            p.line(8.75, 10.7, 15.25, 6.8);
            p.line(8.75, 13.3, 15.25, 17.2);
            p.stroke();
            break;
        case Glyph::Link: {
            // Built directly with cairo in a frame turned by -45 degrees about the snapped centre:
            // two rounded rectangles 11.5 by 6.5 grid units with radius 3.25, half their height so
            // the ends are round, overlapping from -1.5 to 1.5.
            Point const c = p.at(12, 12);
            double const k = p.k();
            cairo_save(cr);
            cairo_translate(cr, c.x, c.y);
            cairo_rotate(cr, -pi / 4);
            rounded_rect(cr, Rect::from_xywh(-10 * k, -3.25 * k, 11.5 * k, 6.5 * k), 3.25 * k);
            rounded_rect(cr, Rect::from_xywh(-1.5 * k, -3.25 * k, 11.5 * k, 6.5 * k), 3.25 * k);
            cairo_restore(cr);
            // The path survives cairo_restore, since the current path is not part of cairo's saved
            // state; the stroke then uses the restored transform.
            p.stroke();
            break;
        }
        }
    }

}

// Every glyph in one list for iteration; the static_assert checks the list's length against the
// enumerator count, not its order.
std::span<Glyph const> all_glyphs()
{
    static constexpr std::array glyphs {
        Glyph::File, Glyph::FileText, Glyph::FileImage, Glyph::FileAudio, Glyph::FileVideo, Glyph::FileArchive,
        Glyph::FileCode, Glyph::FilePdf, Glyph::FileSpreadsheet, Glyph::FilePresentation, Glyph::FileEbook,
        Glyph::Folder, Glyph::Home, Glyph::Desktop, Glyph::Documents, Glyph::Downloads, Glyph::Pictures,
        Glyph::Music, Glyph::Videos, Glyph::TrashEmpty, Glyph::TrashFull, Glyph::Workspace, Glyph::Drive,
        Glyph::Network, Glyph::Star, Glyph::Templates, Glyph::Back, Glyph::Forward, Glyph::Up, Glyph::Refresh,
        Glyph::Search, Glyph::ListView, Glyph::GridView, Glyph::Sort, Glyph::Menu, Glyph::More, Glyph::MoreVertical,
        Glyph::Close, Glyph::Plus, Glyph::NewFolder, Glyph::ChevronRight, Glyph::ChevronDown, Glyph::Check,
        Glyph::Warning, Glyph::Error, Glyph::Info, Glyph::Sync, Glyph::Download, Glyph::Upload, Glyph::Cloud,
        Glyph::CloudCheck, Glyph::CloudOff, Glyph::Pin, Glyph::Clock, Glyph::CheckCircle, Glyph::Laptop,
        Glyph::Share, Glyph::Link,
    };
    static_assert(glyphs.size() == static_cast<std::size_t>(Glyph::Link) + 1, "every glyph listed");
    return glyphs;
}

std::string_view glyph_name(Glyph glyph)
{
    // Indexed by the glyph's numeric value, so the names must follow the enum's order; the assert
    // checks only the count.
    static constexpr std::array<std::string_view, 58> names {
        "file", "file-text", "file-image", "file-audio", "file-video", "file-archive", "file-code", "file-pdf",
        "file-spreadsheet", "file-presentation", "file-ebook", "folder", "home", "desktop", "documents",
        "downloads", "pictures", "music", "videos", "trash-empty", "trash-full", "workspace", "drive", "network",
        "star", "templates", "back", "forward", "up", "refresh", "search", "list-view", "grid-view", "sort", "menu",
        "more", "more-vertical", "close", "plus", "new-folder", "chevron-right", "chevron-down", "check", "warning",
        "error", "info", "sync", "download", "upload", "cloud", "cloud-check", "cloud-off", "pin", "clock",
        "check-circle", "laptop", "share", "link",
    };
    static_assert(names.size() == static_cast<std::size_t>(Glyph::Link) + 1, "one name per glyph");
    auto const i = static_cast<std::size_t>(glyph);
    // A value outside the table gives "unknown".
    return i < names.size() ? names[i] : std::string_view("unknown");
}

// Linear search over all glyphs; an unknown name returns File, the same as "file".
Glyph glyph_named(std::string_view name)
{
    for (Glyph glyph : all_glyphs())
        if (glyph_name(glyph) == name)
            return glyph;
    return Glyph::File;
}

void draw_glyph(cairo_t* cr, Glyph glyph, Rect box, Color color, double line_width)
{
    // Draws nothing for a null context, an empty box, or a line width that is zero, negative or
    // NaN.
    if (!cr || box.is_empty() || !(line_width > 0))
        return;
    cairo_save(cr);
    // The clip keeps round caps and curves inside the box.
    cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
    cairo_clip(cr);
    // Drops any path the caller left pending, which the glyph's strokes and dot fills would
    // otherwise take in.
    cairo_new_path(cr);
    set_color(cr, color);
    cairo_set_line_width(cr, line_width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    draw_line_glyph(Pen(cr, box, line_width), glyph, color);
    // Restoring undoes the clip, colour, width, cap and join set here.
    cairo_restore(cr);
}

// Generic, and any value not listed, falls back to the plain File glyph.
Glyph glyph_for_kind(FileKind kind)
{
    switch (kind) {
    case FileKind::Text:
        return Glyph::FileText;
    case FileKind::Image:
        return Glyph::FileImage;
    case FileKind::Audio:
        return Glyph::FileAudio;
    case FileKind::Video:
        return Glyph::FileVideo;
    case FileKind::Archive:
        return Glyph::FileArchive;
    case FileKind::Code:
        return Glyph::FileCode;
    case FileKind::Pdf:
        return Glyph::FilePdf;
    case FileKind::Spreadsheet:
        return Glyph::FileSpreadsheet;
    case FileKind::Presentation:
        return Glyph::FilePresentation;
    case FileKind::Ebook:
        return Glyph::FileEbook;
    case FileKind::Generic:
        break;
    }
    return Glyph::File;
}

// One accent per kind; draw_file_icon uses it for the PDF badge and for the tile and glyph of the
// kinds in its default case, and Generic and unlisted values share the fallback.
Color kind_color(FileKind kind)
{
    switch (kind) {
    case FileKind::Text:
        return Color::rgb(0x6b7684);
    case FileKind::Image:
        return Color::rgb(0x8b5cf6);
    case FileKind::Audio:
        return Color::rgb(0xd9488f);
    case FileKind::Video:
        return Color::rgb(0xe8703a);
    case FileKind::Archive:
        return Color::rgb(0xa8753b);
    case FileKind::Code:
        return Color::rgb(0x2496ad);
    case FileKind::Pdf:
        return Color::rgb(0xdc3f45);
    case FileKind::Spreadsheet:
        return Color::rgb(0x2f9e66);
    case FileKind::Presentation:
        return Color::rgb(0xd08a2e);
    case FileKind::Ebook:
        return Color::rgb(0x3e7bea);
    case FileKind::Generic:
        break;
    }
    return Color::rgb(0x8a929c);
}

// Draws a filled folder sized by the box's smaller side s and centred on the box: a shadow, the
// back with its tab, a sheet of paper, then a lighter front.
void draw_folder_icon(cairo_t* cr, Rect box, Color color)
{
    double const s = std::min(box.width(), box.height());
    if (!cr || !(s > 0))
        return;
    Point const c = box.center();
    // Proportions of s: for s 64 the folder is 58.88 wide, the tab top 23.04 above the centre, the
    // back top 18.56 and the front top 10.88 above it, the bottom 24.32 below, and r 4.48.
    double const x0 = c.x - 0.46 * s, x1 = c.x + 0.46 * s;
    double const tab_top = c.y - 0.36 * s, back_top = c.y - 0.29 * s, bottom = c.y + 0.38 * s;
    double const front_top = c.y - 0.17 * s;
    double const r = std::max(1.5, 0.07 * s);

    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
    cairo_clip(cr);

    // The back is the colour mixed 22% toward a fixed tone; the front runs from 40% toward white
    // at its top to 58% at its bottom.
    Color const back = mix(color, Color::rgb(0x0b2a66), 0.22);
    Color const front_top_c = mix(color, Color::rgb(0xffffff), 0.40);
    Color const front_bottom_c = mix(color, Color::rgb(0xffffff), 0.58);

    // Soft contact shadow.
    fill_rounded(cr, Rect { x0, front_top + 0.02 * s, x1, bottom + std::max(1.0, 0.015 * s) }, r,
        Color::rgb(0x1d2b44, 0.18));

    // Back with its tab.
    std::array<Point, 6> const pts { Point { x0, tab_top }, { x0 + 0.33 * s, tab_top }, { x0 + 0.41 * s, back_top },
        { x1, back_top }, { x1, bottom }, { x0, bottom } };
    // The tab's corners are rounded less than the body's.
    std::array<double, 6> const radii { r * 0.8, r * 0.6, r * 0.6, r, r, r };
    rounded_poly(cr, pts, radii, true);
    set_color(cr, back);
    cairo_fill(cr);

    // A sheet of paper peeking out.
    fill_rounded(cr, Rect { x0 + 0.07 * s, back_top + 0.05 * s, x1 - 0.07 * s, bottom - 0.1 * s }, r * 0.6,
        Color::rgb(0xffffff, 0.92));

    // Front, lighter, with a gentle vertical gradient and a lit top edge.
    Rect const front { x0, front_top, x1, bottom };
    // The gradient runs along y in user space from the front's top to its bottom.
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, front.top, 0, front.bottom);
    cairo_pattern_add_color_stop_rgba(grad, 0, front_top_c.r, front_top_c.g, front_top_c.b, 1);
    cairo_pattern_add_color_stop_rgba(grad, 1, front_bottom_c.r, front_bottom_c.g, front_bottom_c.b, 1);
    rounded_rect(cr, front, r);
    cairo_set_source(cr, grad);
    cairo_fill(cr);
    cairo_pattern_destroy(grad);

    // Clipping to the front's rounded shape makes the two edge bands follow its corners; each band
    // is at least one unit thick.
    cairo_save(cr);
    rounded_rect(cr, front, r);
    cairo_clip(cr);
    double const hl = std::max(1.0, 0.012 * s);
    fill_rect(cr, Rect { front.left, front.top, front.right, front.top + hl }, Color::rgb(0xffffff, 0.55));
    fill_rect(cr, Rect { front.left, front.bottom - hl, front.right, front.bottom }, back.with_alpha(0.35));
    cairo_restore(cr);

    cairo_restore(cr);
}

namespace {

    // A sheet outline with its top-right corner cut by fold; the two corners beside the cut are
    // rounded less than the rest.
    void sheet_path(cairo_t* cr, Rect r, double fold, double radius)
    {
        std::array<Point, 5> const pts { Point { r.left, r.top }, { r.right - fold, r.top }, { r.right, r.top + fold },
            { r.right, r.bottom }, { r.left, r.bottom } };
        std::array<double, 5> const radii { radius, radius * 0.4, radius * 0.4, radius, radius };
        rounded_poly(cr, pts, radii, true);
    }

    // Grey lines of "text"; lines above fold_bottom stop short of fold_left so they clear the folded corner.
    void text_lines(cairo_t* cr, Rect area, double step, Color color, double fold_left, double fold_bottom)
    {
        double const h = std::max(1.0, std::round(step * 0.42));
        int i = 0;
        for (double y = area.top; y + h <= area.bottom; y += step, ++i) {
            // Widths repeat by index as 100, 86, 100, 62, 86, 100, 100, 62 percent, with i % 4 ==
            // 3 taking precedence over i % 3 == 1.
            double w = area.width() * (i % 4 == 3 ? 0.62 : (i % 3 == 1 ? 0.86 : 1.0));
            // A line whose top lies above the fold's bottom ends one step left of the fold.
            if (y < fold_bottom)
                w = std::min(w, fold_left - step - area.left);
            fill_rounded(cr, snap_to_pixels(cr, Rect { area.left, y, area.left + w, y + h }), h / 2, color);
        }
    }

}

// Draws a sheet of paper for a file kind, then marks it: text lines for Text, lines and a PDF
// badge for Pdf, nothing for Generic, and otherwise a tinted tile holding the kind's glyph.
void draw_file_icon(cairo_t* cr, FileKind kind, Rect box)
{
    double const s = std::min(box.width(), box.height());
    if (!cr || !(s > 0))
        return;
    Point const c = box.center();
    // The sheet is 0.72 s wide and 0.92 s tall about the centre, snapped; for s 64 that is about
    // 46 by 59, with a fold of round(0.27 × 46) = 12 and a corner radius of 3.84.
    Rect const r = snap_to_pixels(cr, Rect { c.x - 0.36 * s, c.y - 0.46 * s, c.x + 0.36 * s, c.y + 0.46 * s });
    double const fold = std::round(0.27 * r.width());
    double const radius = std::max(1.5, 0.06 * s);

    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
    cairo_clip(cr);

    // Shadow, paper, hairline edge.
    double const drop = std::max(1.0, std::round(0.012 * s));
    // The shadow is the same outline moved down by drop, at least 1 unit.
    sheet_path(cr, r.translated(0, drop), fold, radius);
    set_color(cr, Color::rgb(0x1d2b44, 0.16));
    cairo_fill(cr);

    cairo_pattern_t* grad = cairo_pattern_create_linear(0, r.top, 0, r.bottom);
    cairo_pattern_add_color_stop_rgb(grad, 0, 0.988, 0.990, 0.992);
    cairo_pattern_add_color_stop_rgb(grad, 1, 0.952, 0.958, 0.966);
    sheet_path(cr, r, fold, radius);
    cairo_set_source(cr, grad);
    // Preserving the path keeps the outline for the clip that follows.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(grad);
    cairo_set_line_width(cr, 1.0);
    set_color(cr, Color::rgb(0x1d2b44, 0.16));
    cairo_save(cr);
    cairo_clip(cr);
    // cairo_clip consumes the path, so the outline is built again for the stroke.
    sheet_path(cr, r, fold, radius);
    cairo_set_line_width(cr, 2.0); // half of it lands inside the clip: a crisp 1-px inner edge
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_new_path(cr);

    // The folded corner.
    std::array<Point, 3> const tri { Point { r.right - fold, r.top }, { r.right - fold, r.top + fold }, { r.right, r.top + fold } };
    // Only the fold triangle's inner right-angle corner is rounded.
    std::array<double, 3> const tri_r { 0, radius * 0.8, 0 };
    rounded_poly(cr, tri, tri_r, true);
    set_color(cr, Color::rgb(0xdde1e7));
    cairo_fill_preserve(cr);
    set_color(cr, Color::rgb(0x1d2b44, 0.14));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    Color const accent = kind_color(kind);
    double const inner = r.width() * 0.2;
    // body is the area below the fold, inset by a fifth of the width on each side; the mark is a
    // square of 82% of body's smaller side, centred on the icon's x and moved down by 0.02 s.
    Rect const body { r.left + inner, r.top + fold + 0.08 * r.height(), r.right - inner, r.bottom - 0.12 * r.height() };
    double const mark = std::min(body.width(), body.height()) * 0.82;
    Rect const mark_box = Rect::from_xywh(c.x - mark / 2, body.top + (body.height() - mark) / 2 + 0.02 * s, mark, mark);
    // The glyph stroke is s/36 held to [1.5, 3]: s 64 gives 1.78, s 144 gives 3.
    double const stroke = std::clamp(s / 36, 1.5, 3.0);

    switch (kind) {
    case FileKind::Generic:
        break;
    case FileKind::Text:
        // The lines start 16% down the sheet and stop 10% above its bottom; the fold's left edge
        // and bottom keep the top lines clear of the corner.
        text_lines(cr, Rect { r.left + inner, r.top + 0.16 * r.height(), r.right - inner, r.bottom - 0.1 * r.height() },
            std::max(3.0, 0.075 * r.height()), Color::rgb(0xc3c9d1), r.right - fold, r.top + fold);
        break;
    case FileKind::Pdf: {
        // For Pdf the lines fill only down to the sheet's middle, leaving room for the badge.
        text_lines(cr, Rect { r.left + inner, r.top + 0.16 * r.height(), r.right - inner, r.top + 0.5 * r.height() },
            std::max(3.0, 0.075 * r.height()), Color::rgb(0xd3d8de), r.right - fold, r.top + fold);
        double const bh = std::round(0.22 * r.height());
        // The badge is round(0.22 × height) tall, ends 14% above the sheet's bottom and is a
        // little wider than the text area.
        Rect const badge = snap_to_pixels(cr, Rect { r.left + inner * 0.7, r.bottom - 0.14 * r.height() - bh, r.right - inner * 0.7, r.bottom - 0.14 * r.height() });
        fill_rounded(cr, badge, std::max(2.0, bh * 0.18), accent);
        TextStyle ts;
        ts.size = std::max(6.0, bh * 0.6);
        ts.weight = FontWeight::Bold;
        ts.color = Color::rgb(0xffffff);
        ts.align = TextAlign::Center;
        ts.ellipsize = Ellipsize::None;
        TextRenderer::shared().draw_text(cr, "PDF", badge, ts);
        break;
    }
    default:
        // A tinted tile behind the kind's glyph.
        fill_rounded(cr, mark_box.inset(-0.06 * mark), 0.2 * mark, accent.with_alpha(0.12));
        // The tile grows the mark box by 6% of mark on each side and the glyph shrinks it by 10%,
        // so the glyph sits inside the tile.
        draw_glyph(cr, glyph_for_kind(kind), mark_box.inset(0.1 * mark), accent, stroke);
        break;
    }
    cairo_restore(cr);
}

}
