/*
 * Computes, from the view's bounds, item scale, text scale, entry count and mode alone, where each
 * list row, list column, sticky header and grid cell lies, which entries a vertical band shows,
 * and which entry a point hits. The constructor clamps both scales and derives the grid metrics
 * once; every later query reads those fields, plus the optional clip set afterwards.
 * `content_height` repeats the same formulas statically, so the view can be sized before a
 * geometry exists.
 */
#include "views/file_view/file_view_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using platform::ui::Point;
using platform::ui::Rect;

namespace {

// Converts a floating row number to an index, clamped to 0 … limit (negative and NaN give 0).
std::size_t clamp_index(double value, std::size_t limit)
{
    // Written as a negated comparison so NaN, zero and negatives all give 0.
    if (!(value > 0))
        return 0;
    // Checked before the cast, because converting a double beyond the range of size_t is
    // undefined. Huge values and +infinity give `limit`.
    if (value >= static_cast<double>(limit))
        return limit;
    return static_cast<std::size_t>(value);
}

}

// `m_grid_metrics` reads `m_s` and `m_t`, so those fields must stay declared before it in the
// class.
FileViewGeometry::FileViewGeometry(Rect bounds, double item_scale, double text_scale, std::size_t count, bool grid)
    : m_bounds(bounds)
    , m_s(std::clamp(item_scale, 0.5, 3.0))
    , m_t(clamp_text_scale(text_scale))
    , m_count(count)
    , m_grid(grid)
    , m_grid_metrics(grid_metrics(bounds.width(), m_s, m_t))
{
}

// Each step adds 15 %: step 0 gives 1.0 and step 4 gives 1.6. Step -4 would give 0.4 and is held
// at 0.5; step 14 would give 3.1 and is held at 3.0.
double FileViewGeometry::item_scale_for(int zoom_step) { return std::clamp(1.0 + 0.15 * zoom_step, 0.5, 3.0); }

double FileViewGeometry::clamp_text_scale(double text_scale)
{
    // NaN or infinity falls back to 1.0, since std::clamp would pass NaN straight through.
    return std::isfinite(text_scale) ? std::clamp(text_scale, 0.5, 4.0) : 1.0;
}

ListColumns FileViewGeometry::columns() const
{
    double const p = padding();
    double const width = m_bounds.width();
    double const e = m_bounds.right - p;
    double const top = m_bounds.top;
    double const bottom = top + header_height();
    double const sw = size_column_width();
    double const mw = modified_column_width();
    ListColumns c;
    // Columns drop as the width shrinks, with thresholds scaled by s·t. At s = t = 1, a width of
    // 600 shows all three columns, 400 shows name and size, and 300 shows the name alone.
    if (width > 560 * m_s * m_t) {
        // Columns are laid out from the right edge, less the padding. For bounds 0…600 at s = t =
        // 1: modified spans 432…590, size 326…422, and name 10…316, with padding-wide gaps between
        // them.
        c.modified = Rect { e - mw, top, e, bottom };
        c.size = Rect { e - mw - p - sw, top, e - mw - p, bottom };
        c.name = Rect { m_bounds.left + p, top, c.size->left - p, bottom };
    } else if (width > 340 * m_s * m_t) {
        c.size = Rect { e - sw, top, e, bottom };
        c.name = Rect { m_bounds.left + p, top, e - sw - p, bottom };
    } else {
        c.name = Rect { m_bounds.left + p, top, e, bottom };
    }
    return c;
}

Rect FileViewGeometry::row_rect(std::size_t index) const
{
    // Row 0 begins just below the header, and the index is not checked against the count.
    double const top = m_bounds.top + header_height() + row_height() * static_cast<double>(index);
    return { m_bounds.left, top, m_bounds.right, top + row_height() };
}

Rect FileViewGeometry::header_band() const
{
    double top = m_bounds.top;
    // Once scrolled past, the band follows the clip's top, so the header stays visible.
    if (m_clip && m_clip->top > top)
        top = m_clip->top;
    return { m_bounds.left, top, m_bounds.right, top + header_height() };
}

std::optional<FileColumn> FileViewGeometry::column_at(double x) const
{
    auto const c = columns();
    // Half-open extents. An x in the padding gap between two columns matches none of them.
    auto within = [x](Rect const& r) { return x >= r.left && x < r.right; };
    if (within(c.name))
        return FileColumn::Name;
    if (c.size && within(*c.size))
        return FileColumn::Size;
    if (c.modified && within(*c.modified))
        return FileColumn::Modified;
    return std::nullopt;
}

GridMetrics FileViewGeometry::grid_metrics(double width, double s, double t)
{
    GridMetrics m;
    // Takes 10·s off each side, matching the offset `cell_rect` and `hit_test` use. Example at s =
    // 1, t = 2, width 480: available is 460, gap ≈ 22.6, nominal 224. Two nominal cells need ≈
    // 470.6, so each cell becomes half ≈ 218.7.
    double const available = std::max(width - 20 * s, 0.0);
    m.gap = 16 * s * std::sqrt(t);
    double const nominal = 112 * s * t;
    double const half = std::max((available - m.gap) / 2, 0.0);
    // Two cells share a view too narrow for two nominal ones, as long as each stays usable.
    m.cell_width = half >= 132 && 2 * nominal + m.gap > available ? half : nominal;
    double const nominal_height = 104 * s + 36 * s * std::max(t - 1, 0.0);
    // Shrunk cells cap their height at 0.9 of their width. In the example, the height stays at
    // min(140, 196.8) = 140.
    m.cell_height = m.cell_width < nominal ? std::min(nominal_height, 0.9 * m.cell_width) : nominal_height;
    double const pitch = m.cell_width + m.gap;
    // Two shared cells fill the width exactly; the epsilon keeps rounding from dropping one.
    m.columns = pitch <= 0 ? 1 : std::max<std::size_t>(1, clamp_index(std::floor((available + m.gap) / pitch + 1e-9), SIZE_MAX));
    return m;
}

Rect FileViewGeometry::cell_rect(std::size_t index) const
{
    auto const& g = m_grid_metrics;
    // Row-major: with 6 columns, index 7 falls in column 1 of row 1.
    double const column = static_cast<double>(index % g.columns);
    double const row = static_cast<double>(index / g.columns);
    double const x0 = m_bounds.left + 10 * m_s + column * (g.cell_width + g.gap);
    double const y0 = m_bounds.top + 10 * m_s + row * (g.cell_height + g.gap);
    return { x0, y0, x0 + g.cell_width, y0 + g.cell_height };
}

IndexRange FileViewGeometry::visible_range(double top, double bottom) const
{
    double offset = header_height();
    double pitch = row_height();
    std::size_t per_row = 1;
    if (m_grid) {
        offset = 10 * m_s;
        pitch = m_grid_metrics.cell_height + m_grid_metrics.gap;
        per_row = m_grid_metrics.columns;
    }
    // With no entries or no usable pitch, the range is empty.
    if (!(pitch > 0) || m_count == 0)
        return {};
    std::size_t const rows = (m_count + per_row - 1) / per_row;
    // Works in rows, then converts to indices. Example, list at s = t = 1 with bounds.top 0 and
    // band 100…300: first = floor(70/34) = 2, widened to 1. Last = ceil(270/34) + 1 = 9, clamped
    // to the row count.
    std::size_t first = clamp_index(std::floor((top - m_bounds.top - offset) / pitch), rows);
    if (first > 0)
        --first;
    std::size_t last = clamp_index(std::ceil((bottom - m_bounds.top - offset) / pitch) + 1, rows);
    first = std::min(first * per_row, m_count);
    last = std::min(last * per_row, m_count);
    // When the band lies wholly above the bounds, both ends clamp so the range stays empty instead
    // of inverted.
    return { first, std::max(first, last) };
}

IndexRange FileViewGeometry::visible_range() const
{
    Rect const band = visible_band();
    return visible_range(band.top, band.bottom);
}

bool FileViewGeometry::in_header(Point p) const
{
    // Grid mode has no header. Both horizontal edges count as inside.
    if (m_grid || p.x < m_bounds.left || p.x > m_bounds.right)
        return false;
    if (p.y >= m_bounds.top && p.y < m_bounds.top + header_height())
        return true;
    Rect const band = header_band();
    // The sticky band only counts when the clip has scrolled below the view's top, which is
    // exactly when it differs from the header handled above.
    return m_clip && m_clip->top > m_bounds.top && p.y >= band.top && p.y < band.bottom;
}

std::optional<std::size_t> FileViewGeometry::hit_test(Point p) const
{
    if (p.x < m_bounds.left || p.x > m_bounds.right || p.y < m_bounds.top)
        return std::nullopt;
    if (m_grid) {
        auto const& g = m_grid_metrics;
        double const u = p.x - m_bounds.left - 10 * m_s;
        double const v = p.y - m_bounds.top - 10 * m_s;
        if (u < 0 || v < 0)
            return std::nullopt;
        double const cp = g.cell_width + g.gap;
        double const rp = g.cell_height + g.gap;
        if (!(cp > 0) || !(rp > 0))
            return std::nullopt;
        // At s = t = 1 the pitch is 128. A u of 140 gives column 1 (12 ≤ 112), while a u of 120
        // lies in the gap (120 > 112) and misses.
        double const c = std::floor(u / cp);
        if (c >= static_cast<double>(g.columns) || u - c * cp > g.cell_width)
            return std::nullopt;
        double const r = std::floor(v / rp);
        if (v - r * rp > g.cell_height)
            return std::nullopt;
        // No row limit is checked, because the count test below rejects anything past the last
        // entry.
        double const index = c + static_cast<double>(g.columns) * r;
        if (index >= static_cast<double>(m_count))
            return std::nullopt;
        return static_cast<std::size_t>(index);
    }
    // Points under the sticky header hit the header, not the row scrolled beneath it.
    if (in_header(p) || !(row_height() > 0))
        return std::nullopt;
    double const index = std::floor((p.y - m_bounds.top - header_height()) / row_height());
    if (index < 0 || index >= static_cast<double>(m_count))
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

double FileViewGeometry::content_height(double width, double s, double t, std::size_t count, bool grid)
{
    s = std::clamp(s, 0.5, 3.0);
    t = clamp_text_scale(t);
    if (!grid)
        return 30 * s * t + 34 * s * t * static_cast<double>(count) + 6;
    auto const g = grid_metrics(width, s, t);
    // Rounds up, so 13 entries in 6 columns need 3 rows. A count of 0 leaves only the 10·s top
    // margin.
    double const rows = static_cast<double>((count + g.columns - 1) / g.columns);
    return 10 * s + rows * (g.cell_height + g.gap);
}

}
