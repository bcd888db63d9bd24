// Renders every glyph, the large icons, text samples and panel pieces into a gallery PNG for review.
// Usage: glyph_sheet [OUT_PREFIX]  — writes OUT_PREFIX.png (scale 1) and OUT_PREFIX@2x.png (scale 2).

#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"

#include <cairo.h>

#include <array>
#include <cstdio>
#include <string>

using namespace platform::ui;

namespace {

// Width of the sheet in logical units. Every section lays out against it, and render multiplies it
// by the scale to get the pixel width, so 1480 becomes 2960 pixels at scale 2.
constexpr double sheet_width = 1480;
// Used as the left inset, as the starting value of the cursor above the first heading, and as the
// bottom padding that draw_sheet adds to the final height.
constexpr double margin = 32;

// Drawing state shared by all sections: the Cairo context, the theme, the text renderer and a
// running vertical cursor y. Each section draws from the current y and then advances it, so
// sections stack in call order and the final y gives the content height.
struct Ctx {
    cairo_t* cr;
    Theme const& theme;
    // Defaults to the shared renderer. The two-value brace init in draw_sheet therefore leaves
    // this and y at their defaults.
    TextRenderer& tr = TextRenderer::shared();
    double y = margin;

    // Draws a title-size semibold heading in an 800 by 28 box at the cursor, then moves the cursor
    // 34 down, leaving a 6-unit gap before the section body.
    void heading(std::string const& text)
    {
        TextStyle s = TextStyle::themed(theme, theme.text_size_title);
        s.weight = FontWeight::Semibold;
        tr.draw_text(cr, text, Rect::from_xywh(margin, y, 800, 28), s);
        y += 34;
    }

    // Small, secondary-coloured text centred in a 16-tall box that starts at x and is w wide.
    // Callers centre a caption under an item by passing the item's cell as x and w.
    void caption(std::string const& text, double x, double top, double w)
    {
        TextStyle s = TextStyle::themed(theme, theme.text_size_small);
        s.color = theme.text_secondary;
        s.align = TextAlign::Center;
        tr.draw_text(cr, text, Rect::from_xywh(x, top, w, 16), s);
    }
};

// Lays out every glyph from all_glyphs() at one size in a grid that fills rows left to right and
// wraps at the sheet width, then moves the cursor below the last row.
void glyph_rows(Ctx& c, double size)
{
    c.heading(std::to_string(int(size)) + " px");
    // Cells are 16 larger than the glyph, with a floor of 44 below 40 px and 112 from there up.
    // Sizes 16 and 24 give 44, 48 gives max(64, 112) = 112, and 96 gives 112.
    double const cell = std::max(size + 16, size < 40 ? 44.0 : 112.0);
    double const label = size >= 48 ? 18 : 0;
    // Counts the columns that fit inside the margins, truncated. (1480 - 64) / 44 gives 32 columns
    // for the small sizes, and 1416 / 112 gives 12 for the large ones.
    int const per_row = int((sheet_width - 2 * margin) / cell);
    int i = 0;
    for (Glyph g : all_glyphs()) {
        double const x = margin + (i % per_row) * cell;
        // Each row is the cell plus the label height tall, so at 48 and 96 px the rows are 130
        // apart and the captions have room below the glyph.
        double const top = c.y + (i / per_row) * (cell + label);
        // Centres the glyph in its cell. For example, a 16 px glyph in a 44 cell is offset by 14
        // on both axes.
        Rect const box = Rect::from_xywh(x + (cell - size) / 2, top + (cell - size) / 2, size, size);
        // Large sizes get a rounded tile behind the glyph, grown by 4 on each side.
        if (size >= 48)
            fill_rounded(c.cr, box.inset(-4), 6, c.theme.sidebar_background);
        draw_glyph(c.cr, g, box, c.theme.text, 1.5);
        // Names appear only when label is nonzero, that is at 48 px and up. The caption sits 4
        // above the cell bottom and spans the full cell width.
        if (label > 0)
            c.caption(std::string(glyph_name(g)), x, top + cell - 4, cell);
        ++i;
    }
    // Rounds the glyph count up to whole rows, since after the loop i holds the count. For
    // example, 40 glyphs at 12 per row give (40 + 11) / 12 = 4 rows.
    int const rows = (i + per_row - 1) / per_row;
    // Skips past every row, including its label space, plus 16 of spacing before the next size.
    c.y += rows * (cell + label) + 16;
}

// Draws the folder and each file kind at three grid sizes, then a strip of small line glyphs
// tinted as list mode tints them.
void icon_rows(Ctx& c)
{
    c.heading("Grid icons");
    // kinds and names are parallel arrays: names[i] captions kinds[i], so the two must keep the
    // same order and length.
    constexpr std::array kinds { FileKind::Generic, FileKind::Text, FileKind::Image, FileKind::Audio, FileKind::Video,
        FileKind::Archive, FileKind::Code, FileKind::Pdf, FileKind::Spreadsheet, FileKind::Presentation, FileKind::Ebook };
    constexpr std::array names { "generic", "text", "image", "audio", "video", "archive", "code", "pdf", "spreadsheet",
        "presentation", "ebook" };
    // Captions are drawn only at 96 and 64. The 48 row is left unlabelled.
    for (double size : { 96.0, 64.0, 48.0 }) {
        double const cell = size + 20;
        double x = margin;
        draw_folder_icon(c.cr, Rect::from_xywh(x, c.y, size, size), c.theme.folder);
        // The caption box starts 10 left of the icon and is 20 wider than it, so its centre x +
        // size/2 lines up with the icon's centre.
        if (size >= 64)
            c.caption("folder", x - 10, c.y + size + 4, cell);
        x += cell;
        // x advances with i, so each kind lands one cell to the right of the last, starting after
        // the folder's cell.
        for (std::size_t i = 0; i < kinds.size(); ++i, x += cell) {
            draw_file_icon(c.cr, kinds[i], Rect::from_xywh(x, c.y, size, size));
            if (size >= 64)
                c.caption(names[i], x - 10, c.y + size + 4, cell);
        }
        // Captioned rows advance by size + 30, since their caption ends at size + 20. The
        // uncaptioned 48 row advances by size + 16.
        c.y += size + (size >= 64 ? 30 : 16);
    }
    // List-mode sizes: line glyphs tinted as the file view does.
    double x = margin;
    // Folder is tinted with the accent colour and the other glyphs with secondary text. Each is 18
    // px on a 30-unit pitch.
    for (Glyph g : { Glyph::Folder, Glyph::File, Glyph::FileText, Glyph::FileImage, Glyph::FilePdf, Glyph::FileArchive }) {
        draw_glyph(c.cr, g, Rect::from_xywh(x, c.y, 18, 18), g == Glyph::Folder ? c.theme.accent : c.theme.text_secondary);
        x += 30;
    }
    c.y += 40;
}

// Shows each theme text size in three weights side by side, then ellipsis and line-limit cases in
// fixed boxes, then a label holding invalid UTF-8 and a newline.
void text_rows(Ctx& c)
{
    c.heading("Text");
    struct Sample {
        char const* name;
        double size;
    };
    // One row per size. Each row has three columns 428 apart, each holding a 420-wide box.
    for (Sample s : { Sample { "small", c.theme.text_size_small }, Sample { "body", c.theme.text_size_body },
             Sample { "title", c.theme.text_size_title }, Sample { "heading", c.theme.text_size_heading } }) {
        double x = margin;
        for (FontWeight w : { FontWeight::Regular, FontWeight::Semibold, FontWeight::Bold }) {
            TextStyle st = TextStyle::themed(c.theme, s.size);
            st.weight = w;
            st.vertical = VerticalAlign::Top;
            std::string const text = std::string(s.name) + " — Quarterly Report.odt 1,2 MB";
            // The box is made exactly as tall as the measured text, so with top alignment each
            // sample starts at the row's top edge.
            Size const m = c.tr.measure(text, st);
            c.tr.draw_text(c.cr, text, Rect::from_xywh(x, c.y, 420, m.height), st);
            x += 428;
        }
        // The row advances by the regular-weight line height of that size plus 8, not by the
        // measured heights of the heavier samples.
        c.y += c.tr.line_height(TextStyle::themed(c.theme, s.size)) + 8;
    }
    c.y += 8;

    TextStyle st = TextStyle::themed(c.theme, c.theme.text_size_body);
    double const boxw = 190;
    std::string const name = "A very long file name that will not fit anywhere.tar.gz";
    struct Case {
        char const* label;
        Ellipsize e;
        TextAlign a;
        int lines;
    };
    double x = margin;
    // Each case draws the same long name into a 190 by 60 box inset by 8 and 4. The cases vary
    // where the ellipsis goes, the alignment and the line limit, and the boxes sit 206 apart.
    for (Case k : { Case { "end", Ellipsize::End, TextAlign::Start, 1 }, Case { "middle", Ellipsize::Middle, TextAlign::Start, 1 },
             Case { "start", Ellipsize::Start, TextAlign::End, 1 }, Case { "2 lines, centred", Ellipsize::End, TextAlign::Center, 2 },
             Case { "3 lines", Ellipsize::Middle, TextAlign::Center, 3 } }) {
        Rect const box = Rect::from_xywh(x, c.y, boxw, 60);
        fill_rounded(c.cr, box, 6, c.theme.sidebar_background);
        TextStyle t = st;
        t.ellipsize = k.e;
        t.align = k.a;
        t.max_lines = k.lines;
        c.tr.draw_text(c.cr, name, box.inset(8, 4), t);
        // The caption starts 64 below the box top, which is 4 below the box's bottom edge.
        c.caption(k.label, x, c.y + 64, boxw);
        x += boxw + 16;
    }
    // Invalid UTF-8 and a newline inside a single-line label.
    Rect const bad = Rect::from_xywh(x, c.y, 200, 60);
    fill_rounded(c.cr, bad, 6, c.theme.sidebar_background);
    // The length is passed explicitly, so the view covers exactly those bytes, including the
    // invalid sequence and the newline, rather than ending at a terminator.
    c.tr.draw_text(c.cr, std::string_view("bad \xff\xfe utf-8\nname", 19), bad.inset(8, 4), st);
    c.caption("invalid UTF-8", x, c.y + 64, 200);
    // The 60-tall boxes plus captions that start at 64 and are 16 tall end at 80, so 96 leaves a
    // 16 gap.
    c.y += 96;
}

// Draws a mock dialog panel, a row of pills, spinners and a row of separators and strokes.
// Everything is positioned from the top captured just after the heading.
void panel_rows(Ctx& c)
{
    c.heading("Surfaces");
    double const top = c.y;
    Rect const panel = Rect::from_xywh(margin + 8, top + 4, 320, 160);
    // Shadow, then ground, then border, so each layer paints over the one before it.
    panel_shadow(c.cr, panel, c.theme.panel_radius, c.theme);
    panel_ground(c.cr, panel, c.theme.panel_radius, c.theme);
    panel_border(c.cr, panel, c.theme.panel_radius, c.theme);
    TextStyle title = TextStyle::themed(c.theme, c.theme.text_size_title);
    title.weight = FontWeight::Semibold;
    c.tr.draw_text(c.cr, "Move to Trash?", Rect::from_xywh(panel.left + 20, panel.top + 16, 220, 24), title);
    draw_glyph(c.cr, Glyph::Close, Rect::from_xywh(panel.right - 36, panel.top + 16, 20, 20), c.theme.text_secondary);
    separator(c.cr, { panel.left, panel.top + 52 }, panel.width(), Orientation::Horizontal, c.theme.separator);
    TextStyle body = TextStyle::themed(c.theme, c.theme.text_size_body);
    body.color = c.theme.text_secondary;
    body.max_lines = 2;
    c.tr.draw_text(c.cr, "3 items will be moved to the Trash. You can restore them later.",
        Rect::from_xywh(panel.left + 20, panel.top + 64, 280, 40), body);
    // The button is placed from the panel's right and bottom edges. Cancel sits 104 to its left,
    // leaving a 10-unit gap between the two 94-wide buttons.
    Rect const button = Rect::from_xywh(panel.right - 110, panel.bottom - 46, 94, 32);
    fill_rounded(c.cr, button, 6, c.theme.accent);
    TextStyle bt = TextStyle::themed(c.theme, c.theme.text_size_body);
    bt.color = c.theme.accent_text;
    bt.weight = FontWeight::Semibold;
    bt.align = TextAlign::Center;
    c.tr.draw_text(c.cr, "Move", button, bt);
    Rect const cancel = Rect::from_xywh(button.left - 104, button.top, 94, 32);
    fill_rounded(c.cr, cancel, 6, c.theme.pressed);
    // Cancel copies the Move button's style and changes only the colour.
    TextStyle ct = bt;
    ct.color = c.theme.text;
    c.tr.draw_text(c.cr, "Cancel", cancel, ct);
    // The ring is grown 3 beyond the Cancel button, and its radius of 9 is the button's 6 plus
    // those 3.
    focus_ring(c.cr, cancel.inset(-3), 9, c.theme);

    // Pills.
    double px = panel.right + 48;
    TextStyle ps = TextStyle::themed(c.theme, c.theme.text_size_small);
    for (char const* text : { "5 items  ·  2 selected", "Read-only archive", "Moved 3 items to the Trash" }) {
        // Each pill is sized from its own text, and the next pill starts 24 after it.
        Size const sz = pill_size(text, ps);
        draw_pill(c.cr, Rect::from_xywh(px, top + 12, sz.width, sz.height), text, ps, c.theme);
        px += sz.width + 24;
    }

    // Spinners at several phases and sizes.
    double sx = panel.right + 64;
    for (int i = 0; i < 8; ++i) {
        // The first six spinners have radius 14. The seventh has (6 - 5) * 12 + 8 = 20 and the
        // eighth 32. Phase i / 8 steps from 0 to 0.875 in eighths.
        double const radius = i < 6 ? 14 : (i - 5) * 12.0 + 8;
        // The centre is offset by the radius so each spinner's left edge sits at sx.
        draw_spinner(c.cr, { sx + radius, top + 84 }, radius, i / 8.0, c.theme.accent);
        sx += 2 * radius + 20;
    }

    // Separators, strokes and an image-style edge.
    double ex = panel.right + 48;
    separator(c.cr, { ex, top + 150 }, 200, Orientation::Horizontal, c.theme.separator);
    separator(c.cr, { ex + 220, top + 140 }, 24, Orientation::Vertical, c.theme.separator);
    stroke_rounded(c.cr, Rect::from_xywh(ex + 250, top + 138, 60, 24), 6, c.theme.border, 1.0);
    stroke_rounded(c.cr, Rect::from_xywh(ex + 320, top + 138, 60, 24), 6, c.theme.accent, 1.5);
    Rect const img = Rect::from_xywh(ex + 400, top + 130, 40, 40);
    fill_rounded(c.cr, img, 8, Color::rgb(0x8fb8e8));
    edge_outline(c.cr, img, 8, c.theme);
    // The cursor moves a fixed 190 below top rather than by what was drawn. The panel ends at top
    // + 164 and the edge row at top + 170.
    c.y = top + 190;
}

// A strip of grid cells as the file view shows them: icon, label, one selected and one focused.
void context_row(Ctx& c)
{
    c.heading("In context");
    struct Item {
        bool folder;
        FileKind kind;
        char const* name;
    };
    constexpr std::array items { Item { true, FileKind::Generic, "Camera Roll" }, Item { false, FileKind::Text, "Design brief.md" },
        Item { true, FileKind::Generic, "Invoices" }, Item { false, FileKind::Spreadsheet, "Q3 budget.ods" },
        Item { false, FileKind::Pdf, "architecture.pdf" }, Item { false, FileKind::Image, "holiday-panorama-2026-final-edit.jpg" },
        Item { false, FileKind::Generic, "dataset.parquet" }, Item { false, FileKind::Video, "launch-video.mp4" } };
    double const cell_w = 152, cell_h = 150, icon = 80;
    double x = margin;
    TextStyle label = TextStyle::themed(c.theme, c.theme.text_size_body);
    label.align = TextAlign::Center;
    label.vertical = VerticalAlign::Top;
    label.ellipsize = Ellipsize::Middle;
    label.max_lines = 2;
    for (std::size_t i = 0; i < items.size(); ++i, x += cell_w) {
        Rect const cell = Rect::from_xywh(x, c.y, cell_w - 8, cell_h);
        if (i == 3)
            fill_rounded(c.cr, cell, c.theme.panel_radius, c.theme.selection);
        if (i == 5)
            focus_ring(c.cr, cell, c.theme.panel_radius, c.theme);
        Rect const box = Rect::from_xywh(cell.left + (cell.width() - icon) / 2, cell.top + 12, icon, icon);
        if (items[i].folder)
            draw_folder_icon(c.cr, box, c.theme.folder);
        else
            draw_file_icon(c.cr, items[i].kind, box);
        c.tr.draw_text(c.cr, items[i].name, Rect { cell.left + 6, box.bottom + 8, cell.right - 6, cell.bottom - 4 }, label);
    }
    c.y += cell_h + 24;
}

// Draws all sections in order onto cr and returns the total height, which is the final cursor plus
// the bottom margin. The drawing commands are the same for any surface, which lets render use a
// throwaway surface to measure.
double draw_sheet(cairo_t* cr, Theme const& theme)
{
    // Only cr and theme are given, so the renderer and cursor take their member defaults.
    Ctx c { cr, theme };
    // The background is filled far taller than any sheet because the height is unknown until the
    // sections have run. Cairo clips the fill to the surface.
    fill_rect(cr, Rect::from_xywh(0, 0, sheet_width, 100000), theme.content_background);
    for (double size : { 16.0, 24.0, 48.0, 96.0 })
        glyph_rows(c, size);
    icon_rows(c);
    context_row(c);
    text_rows(c);
    panel_rows(c);
    return c.y + margin;
}

// Renders the sheet twice: once to measure its height, then at the requested scale onto a surface
// of that height, which is written as a PNG. Returns false after printing the reason if writing
// fails.
bool render(std::string const& path, double scale)
{
    Theme const& theme = Theme::shot();
    // Dry run on a tiny surface to find the height.
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    // The 1 by 1 surface clips all drawing, so only the cursor arithmetic in draw_sheet matters on
    // this pass.
    cairo_t* pcr = cairo_create(probe);
    double const height = draw_sheet(pcr, theme);
    cairo_destroy(pcr);
    cairo_surface_destroy(probe);

    // The pixel size is the logical size times the scale, truncated by int. At scale 2 the width
    // is 2960.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(sheet_width * scale), int(height * scale));
    cairo_t* cr = cairo_create(surface);
    // Scaling the context lets draw_sheet keep logical coordinates at either scale.
    cairo_scale(cr, scale, scale);
    draw_sheet(cr, theme);
    cairo_destroy(cr);
    // The status is read before the surface is destroyed, and checked only afterwards.
    cairo_status_t const status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "glyph_sheet: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    std::printf("glyph_sheet: wrote %s\n", path.c_str());
    return true;
}

}

int main(int argc, char** argv)
{
    std::string const prefix = argc > 1 ? argv[1] : "glyph_sheet";
    bool ok = render(prefix + ".png", 1.0);
    // render comes first in the &&, so the 2x sheet is still written when the 1x write failed, and
    // ok stays false if either one failed.
    ok = render(prefix + "@2x.png", 2.0) && ok;
    return ok ? 0 : 1;
}
