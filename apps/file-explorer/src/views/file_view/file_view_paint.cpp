// Painting of the file view: rows, tiles, the sticky header, icons, thumbnails, badges and focus.
#include "views/file_view/file_view.hpp"

#include "i18n/i18n.hpp"
#include "model/visible_name.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "views/file_view/document_card.hpp"
#include "views/file_view/entry_badge.hpp"
#include "views/file_view/thumbnail_painter.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

namespace {

// Pixels the text-field editor keeps between its edge and its text.
constexpr double text_field_inner_padding = 8;

Color selection_fill(Theme const& theme, bool selected, bool hovered)
{
    // Selected and hovered turns the accent a little more opaque than the plain selection. The
    // hover colour is used only when the entry is not selected, and callers invoke this only when
    // one of the two holds.
    if (selected)
        return hovered ? theme.accent.with_alpha(theme.selection.a + 0.06) : theme.selection;
    return theme.hover;
}

TextStyle entry_style(Theme const& theme, double s)
{
    auto style = TextStyle::themed(theme, s * theme.text_size_body);
    style.vertical = VerticalAlign::Top;
    // A middle ellipsis keeps both the start and the end of a long name.
    style.ellipsize = Ellipsize::Middle;
    return style;
}

// The badge disc's diameter on an icon of this width. At least 14 pixels so its glyph stays
// legible beside a small list icon; in the grid at most 20·s, so it barely reaches the label below.
double badge_diameter(double icon_width, double s, bool grid)
{
    // A list icon of 18 pixels would give 11.2, which is raised to 14. A grid icon of about 60
    // would give 37, which is capped at 20·s.
    double d = std::max(0.62 * icon_width, 14.0);
    if (grid)
        d = std::max(std::min(d, 20 * s), 14.0);
    return d;
}

// A running transfer's progress: a thin ring around the badge disc, clockwise from the top, over a
// faint track so an early transfer still shows where the ring will go.
void paint_progress_ring(cairo_t* cr, Theme const& theme, Rect disc, double fraction, double s)
{
    double const width = std::clamp(1.5 * s, 1.5, 3.0);
    // The radius is the disc's own, plus half the stroke, plus half a pixel. For d = 20 and s = 1,
    // the radius is 10 + 0.75 + 0.5 = 11.25.
    double const r = disc.width() / 2 + width / 2 + 0.5;
    auto const c = disc.center();
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, theme.accent.r, theme.accent.g, theme.accent.b, 0.22);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    // A zero or negative fraction shows only the track.
    if (fraction <= 0)
        return;
    cairo_new_path(cr);
    // Starts at −π/2, the top. Fractions above 1 draw a full circle.
    cairo_arc(cr, c.x, c.y, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::min(fraction, 1.0));
    cairo_set_source_rgba(cr, theme.accent.r, theme.accent.g, theme.accent.b, theme.accent.a);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    // Restores the default cap so later strokes in the same pass are not rounded.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void paint_badge(cairo_t* cr, Theme const& theme, model::FileEntry const& entry, Rect icon, double s, bool grid)
{
    auto const badge = badge_for(entry);
    if (!badge)
        return;
    double const d = badge_diameter(icon.width(), s, grid);
    // The disc is centred on the icon's bottom-right corner.
    Rect const disc = Rect::from_xywh(icon.right - d / 2, icon.bottom - d / 2, d, d);
    cairo_new_path(cr);
    cairo_arc(cr, disc.center().x, disc.center().y, d / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, theme.surface_raised.r, theme.surface_raised.g, theme.surface_raised.b, theme.surface_raised.a);
    // The path is kept so the hairline below can stroke the same circle.
    cairo_fill_preserve(cr);
    // A hairline keeps the disc apart from a white page and from light thumbnails.
    cairo_set_source_rgba(cr, theme.edge.r, theme.edge.g, theme.edge.b, theme.edge.a);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    double const g = 0.62 * d;
    Color const color = badge->tone == BadgeTone::Accent ? theme.accent : theme.text_secondary;
    // Thinner than icon strokes: the glyph is small, and a full-weight line would fill it in.
    double const stroke = std::clamp(g / 8, 1.0, 1.5 * std::max(s, 1.0));
    draw_glyph(cr, badge->glyph, Rect::from_xywh(disc.center().x - g / 2, disc.center().y - g / 2, g, g), color, stroke);
    if (auto const fraction = transfer_fraction(entry))
        paint_progress_ring(cr, theme, disc, *fraction, s);
}

}

void FileView::draw(cairo_t* cr, Context& ctx)
{
    // Both the editor rectangle and the folder targets are rebuilt on every paint, so they
    // describe only the frame last drawn.
    m_rename_editor.reset();
    m_folder_targets.clear();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (!m_entries || !Rect { x1, y1, x2, y2 }.intersects(m_bounds))
        return;
    auto const g = geometry();
    auto const all = g.visible_range();
    // The geometry may count more entries than are loaded. Indices at or beyond count() have no
    // entry to read, and they are painted as placeholders below.
    IndexRange const range { std::min(all.begin, count()), std::min(all.end, count()) };
    Rect const band = g.visible_band();
    for (std::size_t i = range.begin; i < range.end; ++i) {
        auto const& entry = (*m_entries)[i];
        Rect const r = g.item_rect(i);
        // The range is widened by one row, so items starting below the band are left out.
        if (entry.is_dir && r.top < band.bottom)
            m_folder_targets.push_back({ std::filesystem::path(entry.path), r });
    }
    cairo_save(cr);
    // Entries are painted first, then placeholders, then the header over any rows scrolled beneath
    // it, and the focus ring last, on top.
    if (m_grid)
        paint_grid(cr, ctx, g, range);
    else
        paint_list(cr, ctx, g, range);
    if (all.end > range.end)
        paint_placeholders(cr, ctx, g, { std::max(all.begin, range.end), all.end });
    if (!m_grid)
        paint_header(cr, ctx, g);
    paint_focus_ring(cr, ctx, g);
    cairo_restore(cr);
}

void FileView::paint_icon(cairo_t* cr, Context& ctx, model::FileEntry const& entry, Rect icon)
{
    auto const& theme = ctx.look();
    double const s = m_item_scale;
    if (entry.is_dir) {
        // Folders never get a thumbnail. Their colour is the folder tone in the grid and the
        // accent in the list.
        draw_folder_icon(cr, icon, m_grid ? theme.folder : theme.accent);
        return;
    }
    if (m_thumbnails) {
        if (auto image = m_thumbnails->thumbnail(entry)) {
            // Grid thumbnails get rounder corners, 8·s against the list's 4·s.
            paint_thumbnail(cr, image.get(), icon, m_grid ? 8 * s : 4 * s, theme);
            return;
        }
    }
    if (m_grid) {
        int const category = m_thumbnails ? m_thumbnails->category(entry) : fallback_category(entry);
        draw_document_card(cr, icon, s, category, glyph_for(entry), card_extension(entry.path.native()));
    } else {
        // The stroke never falls below 1.5 at small zoom.
        draw_glyph(cr, glyph_for(entry), icon, theme.text_secondary, 1.5 * std::max(s, 1.0));
    }
}

void FileView::paint_list(cairo_t* cr, Context& ctx, FileViewGeometry const& g, IndexRange range)
{
    auto const& theme = ctx.look();
    double const s = m_item_scale;
    auto& text = TextRenderer::shared();
    auto const columns = g.columns();
    auto name_style = entry_style(theme, s);
    auto detail_style = name_style;
    detail_style.color = theme.text_secondary;
    detail_style.ellipsize = Ellipsize::End;
    // Measured once, before the loop. "Ag" covers both ascender and descender, so every row
    // centres the same text height.
    double const text_height = text.measure("Ag", name_style).height;
    double const row_h = g.row_height();
    Rect const band = g.visible_band();
    for (std::size_t i = range.begin; i < range.end; ++i) {
        Rect const row = g.row_rect(i);
        // Skips the extra row that visible_range adds below the band.
        if (row.top >= band.bottom)
            continue;
        auto const& entry = (*m_entries)[i];
        bool const selected = selection().is_selected(i);
        bool const hovered = m_hovered == i;
        if (selected || hovered)
            fill_rounded(cr, row.inset(8, 2), 8, selection_fill(theme, selected, hovered));
        // Drawn after the selection fill, so a drop target shows over a selected row.
        if (m_drop_target == i) {
            fill_rounded(cr, row.inset(8, 2), 8, theme.selection);
            stroke_rounded(cr, row.inset(9, 3), 8, theme.accent, 2);
        }
        double const icon_size = 18 * s;
        // Centred vertically: a 34-pixel row with an 18-pixel icon leaves 8 pixels above it.
        Rect const icon = Rect::from_xywh(columns.name.left + 4, row.top + (row_h - icon_size) / 2, icon_size, icon_size);
        paint_icon(cr, ctx, entry, icon);
        paint_badge(cr, theme, entry, icon, s, m_grid);
        double const text_x = icon.right + 12;
        double const text_top = row.top + (row_h - text_height) / 2;
        if (m_renaming == i) {
            // Shifted left by the editor's inner padding, so typed text starts where the label
            // stood. The row's label is not drawn while editing.
            m_rename_editor = Rect { text_x - text_field_inner_padding, row.top + 2, columns.name.right - 4, row.bottom - 2 };
        } else {
            // Clamped at zero for very narrow name columns.
            double const width = std::max(columns.name.right - text_x - 12, 0.0);
            std::string name = model::visible_name(entry.name);
            if (has_open_conflict(entry))
                name += "  ⚠";
            text.draw_text(cr, name, { text_x, text_top, text_x + width, text_top + text_height }, name_style);
        }
        // A row whose status has not arrived shows no size or time rather than a wrong one.
        if (entry.status_pending)
            continue;
        if (columns.size) {
            // Folders show a dash instead of a size, and entries with no modification time show a
            // dash instead of a date.
            std::string const size = entry.is_dir ? std::string("—") : i18n::format_bytes(entry.size);
            text.draw_text(cr, size, { columns.size->left, text_top, columns.size->right, text_top + text_height }, detail_style);
        }
        if (columns.modified) {
            std::string const when = entry.modified ? i18n::format_local_time(*entry.modified) : std::string("—");
            text.draw_text(cr, when, { columns.modified->left, text_top, columns.modified->right, text_top + text_height },
                detail_style);
        }
    }
}

void FileView::paint_header(cairo_t* cr, Context& ctx, FileViewGeometry const& g)
{
    auto const& theme = ctx.look();
    Rect const band = g.header_band();
    // The opaque fill hides rows that scroll under the sticky band.
    fill_rect(cr, band, theme.surface_raised);
    auto& text = TextRenderer::shared();
    auto style = TextStyle::themed(theme, theme.text_size_small);
    style.color = theme.text_secondary;
    style.weight = FontWeight::Semibold;
    style.vertical = VerticalAlign::Center;
    auto const columns = g.columns();
    struct Title {
        std::optional<Rect> rect;
        char const* id;
        int column;
    };
    // m_sort_column is compared against the third field of each entry, which numbers the columns
    // 0, 1 and 2.
    Title const titles[] = { { columns.name, "files-column-name", 0 }, { columns.size, "files-column-size", 1 },
        { columns.modified, "files-column-modified", 2 } };
    for (auto const& title : titles) {
        if (!title.rect)
            continue;
        std::string const label = i18n::tr(title.id);
        Rect const box { title.rect->left, band.top, title.rect->right, band.bottom };
        text.draw_text(cr, label, box, style);
        if (m_sort_column != title.column)
            continue;
        // The arrow or spinner starts 4 pixels past the label's measured width.
        double const x = box.left + text.measure(label, style, box.width()).width + 4;
        if (m_order_pending) {
            // The spinner is 8 pixels shorter than the band, up to 12: a 30-pixel header gets 12.
            double const d = std::min(band.height() - 8, 12.0);
            paint_sort_spinner(cr, ctx, Rect::from_xywh(x + 2, band.center().y - d / 2, d, d));
            continue;
        }
        auto indicator = style;
        indicator.color = theme.accent;
        indicator.ellipsize = Ellipsize::None;
        // The right edge never falls left of x, keeping the rectangle valid when the label fills
        // its box.
        text.draw_text(cr, m_sort_descending ? "▾" : "▴", { x, band.top, std::max(x, box.right), band.bottom }, indicator);
    }
    double const inset = 10 * m_item_scale;
    // Drawn along the band's last pixel row, inset by the padding on both sides.
    separator(cr, { band.left + inset, band.bottom - 1 }, std::max(band.width() - 2 * inset, 0.0), Orientation::Horizontal,
        theme.separator);
}

// Rows still arriving: a quiet bar where the name will be, so the scroll range is honest and
// nothing looks like an empty folder.
void FileView::paint_placeholders(cairo_t* cr, Context& ctx, FileViewGeometry const& g, IndexRange range)
{
    auto const& theme = ctx.look();
    Rect const band = g.visible_band();
    Color const bar = theme.text_secondary.with_alpha(0.12);
    for (std::size_t i = range.begin; i < range.end; ++i) {
        Rect const item = g.item_rect(i);
        if (item.top >= band.bottom)
            continue;
        // A third of the item's height, at most 10·s: a 34-pixel row gets a 10-pixel bar.
        double const h = std::min(10 * m_item_scale, item.height() / 3);
        double const width = m_grid ? item.width() * 0.6 : std::min(item.width() * 0.35, 240 * m_item_scale);
        double const left = m_grid ? item.left + (item.width() - width) / 2 : item.left + 34 * m_item_scale;
        // Grid bars sit near the cell's bottom where the label goes, while list bars are centred
        // in the row.
        double const top = m_grid ? item.bottom - 2.5 * h : item.center().y - h / 2;
        fill_rounded(cr, Rect::from_xywh(left, top, width, h), h / 2, bar);
    }
}

// The sorted column waits for data still arriving: a turning arc instead of an arrow.
void FileView::paint_sort_spinner(cairo_t* cr, Context& ctx, Rect box)
{
    auto const& theme = ctx.look();
    double const t = std::chrono::duration<double>(ctx.now.time_since_epoch()).count();
    // The angle comes from the frame time, turning once per second. A repaint each frame is what
    // animates it.
    double const start = std::fmod(t * 2 * M_PI, 2 * M_PI);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, theme.accent.r, theme.accent.g, theme.accent.b, theme.accent.a);
    // Draws three quarters of a circle. The save and restore keep its line width and cap from
    // leaking into the caller.
    cairo_arc(cr, box.center().x, box.center().y, box.width() / 2 - 1, start, start + 1.5 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void FileView::paint_grid(cairo_t* cr, Context& ctx, FileViewGeometry const& g, IndexRange range)
{
    auto const& theme = ctx.look();
    double const s = m_item_scale;
    auto& text = TextRenderer::shared();
    auto label_style = entry_style(theme, s);
    label_style.align = TextAlign::Center;
    label_style.vertical = VerticalAlign::Top;
    // Long names wrap onto a second line before they are shortened, as in other file managers.
    label_style.max_lines = 2;
    double const line = text.measure("Mg", label_style).height;
    auto const metrics = g.grid_metrics();
    // The icon box takes what remains after two margins and two label lines, at least 40 and at
    // most 1.3·46·s. With s = t = 1 and a 17-pixel line, that is min(59.8, 104 − 20 − 34 = 50) =
    // 50.
    double const box = std::min(1.3 * 46 * s, std::max(metrics.cell_height - 10 * s - 2 * line - 10 * s, 40.0));
    Rect const band = g.visible_band();
    for (std::size_t i = range.begin; i < range.end; ++i) {
        Rect const cell = g.cell_rect(i);
        if (cell.top >= band.bottom)
            continue;
        auto const& entry = (*m_entries)[i];
        bool const selected = selection().is_selected(i);
        bool const hovered = m_hovered == i;
        if (selected || hovered)
            fill_rounded(cr, cell, 8 * s, selection_fill(theme, selected, hovered));
        if (m_drop_target == i) {
            fill_rounded(cr, cell, 8 * s, theme.selection);
            stroke_rounded(cr, cell.inset(1, 1), 8 * s, theme.accent, 2);
        }
        // Folder icons stay at 46·s or less, centred inside the box.
        double const size = entry.is_dir ? std::min(46 * s, box) : box;
        Rect const icon = Rect::from_xywh(cell.left + (cell.width() - size) / 2, cell.top + 10 * s + (box - size) / 2, size, size);
        paint_icon(cr, ctx, entry, icon);
        paint_badge(cr, theme, entry, icon, s, m_grid);
        double const label_top = cell.top + 10 * s + box + 4 * s;
        if (m_renaming == i) {
            // The editor is one line tall, even though the label below may use two.
            m_rename_editor = Rect { cell.left + 6, label_top - 4, cell.right - 6, label_top + line + 6 };
            continue;
        }
        double const width = std::max(metrics.cell_width - 10, 0.0);
        double const left = cell.left + (cell.width() - width) / 2;
        // The label box fits exactly two lines plus 2 pixels, matching max_lines.
        text.draw_text(cr, model::visible_name(entry.name), { left, label_top, left + width, label_top + 2 * line + 2 },
            label_style);
    }
}

void FileView::paint_focus_ring(cairo_t* cr, Context& ctx, FileViewGeometry const& g)
{
    auto const cursor = selection().primary();
    // Only the primary entry gets the ring, and only while the view has focus and the index is
    // loaded.
    if (!has_focus() || !cursor || *cursor >= count())
        return;
    // In the list, the ring uses the same inset as the selection fill, so the two line up.
    Rect const rect = m_grid ? g.cell_rect(*cursor) : g.row_rect(*cursor).inset(8, 2);
    Rect const band = g.visible_band();
    // A 4-pixel margin still draws a ring whose edge pokes into the band.
    if (rect.bottom < band.top - 4 || rect.top > band.bottom + 4)
        return;
    // Never more than half the shorter side, so small rectangles get a full rounding without
    // overlap.
    double const radius = std::min(std::min(rect.width(), rect.height()) / 2, 8.0);
    focus_ring(cr, rect, radius, ctx.look(), 2.0);
}

}
