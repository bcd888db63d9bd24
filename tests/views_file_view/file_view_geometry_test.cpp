/*
 * Checks FileViewGeometry's layout arithmetic, built from bounds, an item scale s taken from the
 * zoom step, a text scale t, an entry count and a grid flag. List rows, header and column widths
 * grow with s·t while margins grow with s alone. Column visibility depends on width, grid cells
 * size themselves from width, and hit tests, the sticky header and visible index ranges all derive
 * from the same numbers.
 */
#include "views/file_view/file_view_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace file_explorer::views;
using platform::ui::Point;
using platform::ui::Rect;

namespace {

constexpr double eps = 1e-9;

// One zoom step paired with one text scale for the parameterised list test.
struct Scale {
    int zoom;
    double t;
};

class ListGeometry : public testing::TestWithParam<Scale> { };

TEST_P(ListGeometry, RowsHeaderAndColumnsFollowBothScales)
{
    auto const [zoom, t] = GetParam();
    // Each zoom step adds 0.15 to the item scale: zoom 6 gives 1.9 and zoom −2 gives 0.7.
    double const s = FileViewGeometry::item_scale_for(zoom);
    EXPECT_NEAR(s, 1 + 0.15 * zoom, eps);
    // A width of 1200·s·t lies above the 560-unit threshold, so both optional columns are shown.
    FileViewGeometry g({ 100, 50, 100 + 1200 * s * t, 5000 }, s, t, 10, false);
    EXPECT_NEAR(g.header_height(), 30 * s * t, eps);
    Rect const row = g.row_rect(3);
    // Row 3 starts below the header plus three rows: with s = t = 1 that is 50 + 30 + 102 = 182.
    EXPECT_NEAR(row.top, 50 + 30 * s * t + 3 * 34 * s * t, 1e-6);
    EXPECT_NEAR(row.height(), 34 * s * t, 1e-6);
    EXPECT_EQ(row.left, 100);

    auto const c = g.columns();
    ASSERT_TRUE(c.size && c.modified);
    // Columns are laid from the right: modified ends 10·s inside the right edge and is 158·s·t
    // wide, size sits 10·s before it at 96·s·t, and name fills the rest after a 10·s left margin.
    double const e = g.bounds().right - 10 * s;
    EXPECT_NEAR(c.modified->right, e, 1e-6);
    EXPECT_NEAR(c.modified->width(), 158 * s * t, 1e-6);
    EXPECT_NEAR(c.size->right, e - 158 * s * t - 10 * s, 1e-6);
    EXPECT_NEAR(c.size->width(), 96 * s * t, 1e-6);
    EXPECT_NEAR(c.name.left, 100 + 10 * s, 1e-6);
    EXPECT_NEAR(c.name.right, c.size->left - 10 * s, 1e-6);
    // With no entries the content is just the header plus 6.
    EXPECT_NEAR(FileViewGeometry::content_height(800, s, t, 0, false), 30 * s * t + 6, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Steps, ListGeometry,
    testing::Values(Scale { -2, 1 }, Scale { 0, 1 }, Scale { 6, 1 }, Scale { 0, 1.5 }, Scale { 3, 2 }, Scale { -2, 0.5 }));

TEST(FileViewGeometry, ZoomAndTextScaleAreClamped)
{
    // Item scale is clamped to 0.5 … 3, text scale to 0.5 … 4, and a NaN text scale falls back to
    // 1.
    EXPECT_NEAR(FileViewGeometry::item_scale_for(6), 1.9, eps);
    EXPECT_NEAR(FileViewGeometry::item_scale_for(-2), 0.7, eps);
    EXPECT_EQ(FileViewGeometry::item_scale_for(100), 3.0);
    EXPECT_EQ(FileViewGeometry::item_scale_for(-100), 0.5);
    EXPECT_EQ(FileViewGeometry::clamp_text_scale(9), 4.0);
    EXPECT_EQ(FileViewGeometry::clamp_text_scale(0.1), 0.5);
    EXPECT_EQ(FileViewGeometry::clamp_text_scale(NAN), 1.0);
}

TEST(FileViewGeometry, ColumnsShownByWidth)
{
    struct Case {
        double width_units; // in multiples of s·t
        bool size;
        bool modified;
    };
    // Thresholds are exclusive: size appears only above 340 units of s·t, modified only above 560.
    Case const cases[] = { { 339, false, false }, { 340, false, false }, { 341, true, false }, { 560, true, false },
        { 561, true, true } };
    // Repeating each width at three scale pairs shows that the thresholds move with s·t.
    for (auto const& [s, t] : { std::pair { 1.0, 1.0 }, std::pair { 1.15, 1.5 }, std::pair { 0.7, 2.0 } }) {
        for (auto const& c : cases) {
            FileViewGeometry g({ 0, 0, c.width_units * s * t, 400 }, s, t, 1, false);
            auto const cols = g.columns();
            EXPECT_EQ(cols.size.has_value(), c.size) << c.width_units << " s=" << s;
            EXPECT_EQ(cols.modified.has_value(), c.modified) << c.width_units << " s=" << s;
            if (!c.size) {
                EXPECT_NEAR(cols.name.right, g.bounds().right - 10 * s, 1e-6);
            } else if (!c.modified) {
                // With size shown, name ends before size's 96·s·t width and the two 10·s margins.
                EXPECT_NEAR(cols.name.right, g.bounds().right - 10 * s - 96 * s * t - 10 * s, 1e-6);
            }
        }
    }
}

TEST(FileViewGeometry, GridCellsForWidth)
{
    struct Case {
        double width;
        double s;
        double cell_width;
        double cell_height;
        std::size_t columns;
    };
    Case const cases[] = {
        { 900, 1, 112, 104, 7 },
        { 300, 1, 112, 104, 2 },       // half width 132, but two nominal cells fit: nominal
        { 100, 1, 112, 104, 1 },       // never fewer than one column
        // Zoom 6: nominal 212.8 wide, gap 30.4. Too narrow for two nominal cells with a half
        // width of at least 132: two cells share it, 90 % as high as wide.
        { 400, 1.9, 165.8, 0.9 * 165.8, 2 },
        { 333, 1.9, 132.3, 0.9 * 132.3, 2 },
        { 300, 1.9, 212.8, 197.6, 1 }, // half width below 132: one nominal column
    };
    for (auto const& c : cases) {
        auto const m = FileViewGeometry::grid_metrics(c.width, c.s, 1);
        EXPECT_NEAR(m.cell_width, c.cell_width, 1e-6) << c.width << " s=" << c.s;
        EXPECT_NEAR(m.cell_height, c.cell_height, 1e-6) << c.width << " s=" << c.s;
        EXPECT_EQ(m.columns, c.columns) << c.width << " s=" << c.s;
    }
    // Larger text grows the nominal cell and the gap.
    auto const big = FileViewGeometry::grid_metrics(2000, 1, 2);
    EXPECT_NEAR(big.cell_width, 224, 1e-9);
    EXPECT_NEAR(big.cell_height, 104 + 36, 1e-9);
    EXPECT_NEAR(big.gap, 16 * std::sqrt(2.0), 1e-9);
    // An empty grid is only the 10-pixel margin high; eight entries at seven per row take two rows
    // of 104 + 16.
    EXPECT_EQ(FileViewGeometry::content_height(900, 1, 1, 0, true), 10);
    EXPECT_NEAR(FileViewGeometry::content_height(900, 1, 1, 8, true), 10 + 2 * (104 + 16), 1e-9);
}

TEST(FileViewGeometry, GridCellRects)
{
    FileViewGeometry g({ 0, 0, 900, 2000 }, 1, 1, 20, true);
    ASSERT_EQ(g.grid_metrics().columns, 7u);
    // Cells step by 128 across (112 + 16) and 120 down (104 + 16), so entry 8 sits in row 1,
    // column 1.
    EXPECT_EQ(g.cell_rect(0), (Rect { 10, 10, 122, 114 }));
    EXPECT_EQ(g.cell_rect(8), (Rect { 10 + 128, 10 + 120, 10 + 128 + 112, 10 + 120 + 104 }));
}

TEST(FileViewGeometry, HitTest)
{
    // A five-row list and a nine-cell grid that fills one row of seven and two cells of the next.
    FileViewGeometry list({ 0, 0, 800, 2000 }, 1, 1, 5, false);
    FileViewGeometry grid({ 0, 0, 900, 2000 }, 1, 1, 9, true);
    struct Case {
        FileViewGeometry const* g;
        Point p;
        std::optional<std::size_t> hit;
    };
    Case const cases[] = {
        { &list, { 10, 29 }, std::nullopt },       // header
        { &list, { 10, 30 }, 0 },                  // first row
        { &list, { 10, 30 + 34 * 4 + 33 }, 4 },    // last row
        { &list, { 10, 30 + 34 * 5 + 1 }, std::nullopt }, // past the end
        { &list, { -1, 40 }, std::nullopt },       // left of the view
        { &list, { 800, 40 }, 0 },                 // right edge counts
        { &list, { 801, 40 }, std::nullopt },
        { &grid, { 5, 50 }, std::nullopt },        // left margin
        { &grid, { 10, 10 }, 0 },
        { &grid, { 122, 50 }, 0 },                 // right edge of the cell
        { &grid, { 125, 50 }, std::nullopt },      // gap between columns
        { &grid, { 50, 120 }, std::nullopt },      // gap between rows
        { &grid, { 140, 131 }, 8 },                // second row, second column
        { &grid, { 10 + 128 * 2 + 5, 131 }, std::nullopt }, // index 9 is past the end
        { &grid, { 10 + 128 * 7 + 1, 50 }, std::nullopt },  // beyond the last column
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.g->hit_test(c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST(FileViewGeometry, StickyHeaderBlocksHitsWhileScrolled)
{
    // Scrolled by 500: the view's top lies above the clip, the header sits at the clip's top.
    FileViewGeometry g({ 0, -500, 800, 5000 }, 1, 1, 100, false);
    // The bounds start 500 above the clip, so the header band is drawn pinned to the clip's top.
    g.set_visible_clip(Rect { 0, 0, 800, 600 });
    EXPECT_EQ(g.header_band(), (Rect { 0, 0, 800, 30 }));
    EXPECT_TRUE(g.in_header({ 100, 10 }));
    EXPECT_EQ(g.hit_test({ 100, 10 }), std::nullopt);
    // Below the band the row comes from the scrolled offset: (31 + 500 − 30) / 34 = 14.
    EXPECT_EQ(g.hit_test({ 100, 31 }), std::size_t((31 + 500 - 30) / 34));
}

TEST(FileViewGeometry, VisibleRangeIsArithmetic)
{
    std::size_t const million = 1'000'000;
    // A million rows are tested to show the range is computed, not found by walking entries.
    FileViewGeometry g({ 0, -340000, 800, 34.0 * million + 36 }, 1, 1, million, false);
    g.set_visible_clip(Rect { 0, 0, 800, 680 });
    // Rows 9999 (top −340000 + 30 + 9999 × 34 = −4) …; one row more either side.
    auto const r = g.visible_range();
    EXPECT_EQ(r.begin, 9998u);
    // Row 10019's top is 676, the last below 680, so visible rows end at 10020 and one more gives
    // 10021.
    EXPECT_EQ(r.end, 10000u + 21u);
    FileViewGeometry top({ 0, 0, 800, 1000 }, 1, 1, 10, false);
    // In the band 0 … 100, rows 0 to 2 meet it, so the end is 4; a band past the list clamps to
    // the count.
    EXPECT_EQ(top.visible_range(0, 100), (IndexRange { 0, 4 }));
    EXPECT_EQ(top.visible_range(0, 10000), (IndexRange { 0, 10 }));
    FileViewGeometry empty({ 0, 0, 800, 1000 }, 1, 1, 0, true);
    EXPECT_EQ(empty.visible_range(0, 1000), (IndexRange {}));
    FileViewGeometry grid({ 0, 0, 900, 100000 }, 1, 1, 100, true);
    // Rows of 120: the band 250 … 400 shows rows 2 and 3; one more row before and after.
    EXPECT_EQ(grid.visible_range(250, 400), (IndexRange { 7, 35 }));
}

}
