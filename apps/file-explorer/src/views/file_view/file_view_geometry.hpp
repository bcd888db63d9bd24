// Where every row, cell, column and header of the file view lies, and which entry a point hits.
#pragma once

#include "platform/ui/geometry.hpp"

#include <cstddef>
#include <optional>

namespace file_explorer::views {

// Column codes of the list header as the sort command carries them.
enum class FileColumn { Name = 1, Size = 2, Modified = 3 };

struct ListColumns {
    platform::ui::Rect name;
    std::optional<platform::ui::Rect> size;
    std::optional<platform::ui::Rect> modified;
};

struct GridMetrics {
    double cell_width = 0;
    double cell_height = 0;
    double gap = 0;
    std::size_t columns = 1;
};

// A half-open range of entry indices.
struct IndexRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(IndexRange const&) const = default;
};

// Pure arithmetic over the view's bounds, item scale s, text scale t and entry count: nothing here
// walks the entries, so a million rows cost what forty do.
class FileViewGeometry {
public:
    FileViewGeometry() = default;
    FileViewGeometry(platform::ui::Rect bounds, double item_scale, double text_scale, std::size_t count, bool grid);

    // The zoom factor of a zoom step, clamped as the view keeps it.
    static double item_scale_for(int zoom_step);
    static double clamp_text_scale(double text_scale);

    // Where the scroll container shows the view; without one the whole view counts as visible.
    void set_visible_clip(std::optional<platform::ui::Rect> clip) { m_clip = clip; }

    platform::ui::Rect bounds() const { return m_bounds; }
    double item_scale() const { return m_s; }
    double text_scale() const { return m_t; }
    std::size_t count() const { return m_count; }
    bool grid() const { return m_grid; }

    // List mode.
    double padding() const { return 10 * m_s; }
    double header_height() const { return 30 * m_s * m_t; }
    double row_height() const { return 34 * m_s * m_t; }
    double size_column_width() const { return 96 * m_s * m_t; }
    double modified_column_width() const { return 158 * m_s * m_t; }
    ListColumns columns() const;
    platform::ui::Rect row_rect(std::size_t index) const;
    // The header band: at the top of the view, or at the top of the visible clip once scrolled past.
    platform::ui::Rect header_band() const;
    // The column whose horizontal extent holds x, if it is shown.
    std::optional<FileColumn> column_at(double x) const;

    // Grid mode.
    static GridMetrics grid_metrics(double width, double item_scale, double text_scale);
    GridMetrics grid_metrics() const { return m_grid_metrics; }
    platform::ui::Rect cell_rect(std::size_t index) const;

    // The row (list) or cell (grid) of an entry.
    platform::ui::Rect item_rect(std::size_t index) const { return m_grid ? cell_rect(index) : row_rect(index); }
    // Entries intersecting the band from top to bottom, widened by one row above and below.
    IndexRange visible_range(double top, double bottom) const;
    IndexRange visible_range() const;
    // The visible band: the clip when there is one, else the bounds.
    platform::ui::Rect visible_band() const { return m_clip ? *m_clip : m_bounds; }
    std::optional<std::size_t> hit_test(platform::ui::Point point) const;
    // True when the point lies on the sticky header band (list mode).
    bool in_header(platform::ui::Point point) const;

    // The height the view needs at this width for `count` entries.
    static double content_height(double width, double item_scale, double text_scale, std::size_t count, bool grid);

private:
    platform::ui::Rect m_bounds;
    double m_s = 1;
    double m_t = 1;
    std::size_t m_count = 0;
    bool m_grid = false;
    GridMetrics m_grid_metrics;
    std::optional<platform::ui::Rect> m_clip;
};

}
