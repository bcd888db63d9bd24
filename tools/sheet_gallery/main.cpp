// Renders the explorer's sheets and status pill over a stand-in content area as PNGs, for looking at.
// Usage: sheet_gallery OUT_DIR [SCALE]
#include "files_app/detail_sheet.hpp"
#include "files_app/shortcuts_sheet.hpp"
#include "files_app/status_line.hpp"
#include "i18n/i18n.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace platform::ui;
using namespace file_explorer;
using namespace file_explorer::files_app;

namespace {

constexpr double sidebar_width = 200;
constexpr double toolbar_height = 48;

// A window of sidebar, toolbar and a list of rows, so the scrim and pill are seen over real-looking content.
Rect paint_backdrop(cairo_t* cr, Size size, Theme const& theme)
{
    // Painted back to front: window ground, sidebar, toolbar, the two separators, then the content
    // area.
    fill_rect(cr, { 0, 0, size.width, size.height }, theme.window_background);
    fill_rect(cr, { 0, 0, sidebar_width, size.height }, theme.sidebar_background);
    fill_rect(cr, { sidebar_width, 0, size.width, toolbar_height }, theme.toolbar_background);
    separator(cr, { sidebar_width, toolbar_height - 1 }, size.width - sidebar_width, Orientation::Horizontal, theme.separator);
    separator(cr, { sidebar_width - 1, 0 }, size.height, Orientation::Vertical, theme.separator);
    // The area right of the sidebar and below the toolbar. It is returned so the overlay can lay
    // itself out within it.
    Rect const content { sidebar_width, toolbar_height, size.width, size.height };
    fill_rect(cr, content, theme.content_background);

    auto& text = TextRenderer::shared();
    auto label = TextStyle::themed(theme, theme.text_size_body);
    char const* places[] = { "Home", "Documents", "Downloads", "Pictures", "Trash" };
    Glyph const glyphs[] = { Glyph::Home, Glyph::Documents, Glyph::Downloads, Glyph::Pictures, Glyph::TrashEmpty };
    // Five places on a 36 pitch starting at y 16. glyphs[i] belongs to places[i].
    for (int i = 0; i < 5; ++i) {
        double const y = 16 + i * 36;
        draw_glyph(cr, glyphs[i], Rect::from_xywh(16, y + 6, 20, 20), theme.text_secondary);
        text.draw_text(cr, places[i], Rect::from_xywh(46, y, 140, 32), label);
    }
    text.draw_text(cr, "Documents", Rect::from_xywh(sidebar_width + 20, 0, 300, toolbar_height), label);
    char const* rows[] = { "Budget 2026.ods", "Holiday photos", "Meeting notes.md", "Project plan.pdf", "Recipes",
        "Report draft.odt", "Scans", "Taxes", "Thesis.pdf", "Wallpapers", "Zarn export.zip", "notes.txt",
        "old backups", "presentation.odp", "receipt.jpg", "todo.txt" };
    int i = 0;
    // Rows are 36 apart and stop at whichever comes first: a row that would cross the content
    // bottom, or the 16th row. At 760 tall all 16 fit. At 420 tall, y runs from 56 to 380, giving
    // 10 rows.
    for (double y = content.top + 8; y + 36 <= content.bottom && i < 16; y += 36, ++i) {
        bool const dir = rows[i][0] != 'B' && std::string(rows[i]).find('.') == std::string::npos;
        if (dir)
            draw_folder_icon(cr, Rect::from_xywh(content.left + 20, y + 6, 24, 24), theme.folder);
        else
            draw_file_icon(cr, FileKind::Generic, Rect::from_xywh(content.left + 20, y + 6, 24, 24));
        text.draw_text(cr, rows[i], Rect::from_xywh(content.left + 56, y, 320, 36), label);
    }
    return content;
}

// Creates a surface of size times scale pixels, paints the backdrop, runs overlay with the content
// rectangle and a Context set to the shot theme, and writes a PNG. Returns false after printing
// the error if writing fails.
bool render(std::string const& path, Size size, double scale, std::function<void(cairo_t*, Rect, Context&)> const& overlay)
{
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width * scale),
        static_cast<int>(size.height * scale)));
    // Device scale makes Cairo map logical units to pixels, so both the backdrop and the overlay
    // draw in logical units at any scale.
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    cairo_t* cr = cairo_create(surface.get());
    // A default Context whose theme is pointed at the shot theme. ctx.look() is what gets passed
    // wherever a Theme is needed.
    Context ctx;
    ctx.theme = &Theme::shot();
    Rect const content = paint_backdrop(cr, size, ctx.look());
    overlay(cr, content, ctx);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    if (auto written = write_png(surface.get(), path); !written) {
        std::fprintf(stderr, "sheet_gallery: %s\n", written.error().c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// Hover: none, or where the pointer rests over the sheet (the confirm button, the close glyph).
enum class Hover { None, Confirm, Close };

// Builds a fresh ModalSheet for each image. It is laid out to the content area before the sheet is
// opened, optionally given one pointer move to show a hover state, and then drawn through the
// overlay pass only.
void draw_sheet(cairo_t* cr, Rect content, Context& ctx, DetailSheet sheet, Hover hover = Hover::None)
{
    ModalSheet modal;
    modal.apply_layout(content, ctx);
    modal.open(std::move(sheet));
    if (auto g = modal.geometry(); g && hover != Hover::None) {
        // When Confirm is requested but the sheet has no confirm area, the close area's centre is
        // used instead.
        Point const at = hover == Hover::Confirm && g->confirm ? g->confirm->center() : g->close_area.center();
        modal.handle_event(PointerMoveEvent { at }, ctx);
    }
    modal.draw_overlay(cr, ctx);
}

DetailSheet delete_sheet()
{
    DetailSheet sheet;
    // The title and the last detail line come from translation keys, while the summary and file
    // names are literal.
    sheet.title = i18n::tr("files-permanent-delete-title");
    sheet.summary = "2 items will be deleted permanently.";
    sheet.details = { "Report draft.odt", "Meeting notes.md", i18n::tr("files-permanent-delete-loss") };
    // The confirm action carries the full paths of the two files named in details.
    sheet.confirm = PermanentDelete { { "/home/user/Documents/Report draft.odt", "/home/user/Documents/Meeting notes.md" } };
    return sheet;
}

DetailSheet long_sheet()
{
    DetailSheet sheet;
    sheet.title = "Properties of a folder with a rather long name that will not fit the sheet's title line";
    sheet.summary = "Twenty detail lines are stored; the panel shows the first fourteen and lists all of them to assistive tools.";
    for (int i = 1; i <= 20; ++i)
        sheet.details.push_back("Detail line " + std::to_string(i) + (i == 3 ? " — a line long enough to be cut off with an ellipsis at the right edge of the panel, as every line that is too wide" : ""));
    sheet.confirm = ApplySafeMerge {};
    return sheet;
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheet_gallery OUT_DIR [SCALE]\n");
        return 2;
    }
    std::string const out = argv[1];
    // Scale defaults to 1. std::atof gives 0 for text that is not a number, which makes both
    // surface dimensions 0.
    double const scale = argc > 2 ? std::atof(argv[2]) : 1.0;
    Size const window { 1100, 760 };
    bool ok = true;
    // Every render runs regardless of earlier failures, and ok stays false once any one fails. The
    // hover shots and the small long-sheet shot use smaller windows than the others.
    ok &= render(out + "/sheet_confirm.png", window, scale, [](cairo_t* cr, Rect c, Context& ctx) { draw_sheet(cr, c, ctx, delete_sheet()); });
    ok &= render(out + "/sheet_confirm_hover.png", { 720, 480 }, scale, [](cairo_t* cr, Rect c, Context& ctx) { draw_sheet(cr, c, ctx, delete_sheet(), Hover::Confirm); });
    ok &= render(out + "/sheet_close_hover.png", { 720, 480 }, scale, [](cairo_t* cr, Rect c, Context& ctx) { draw_sheet(cr, c, ctx, shortcuts_sheet(), Hover::Close); });
    ok &= render(out + "/sheet_20_details.png", window, scale, [](cairo_t* cr, Rect c, Context& ctx) { draw_sheet(cr, c, ctx, long_sheet()); });
    ok &= render(out + "/sheet_20_details_small.png", { 560, 420 }, scale, [](cairo_t* cr, Rect c, Context& ctx) { draw_sheet(cr, c, ctx, long_sheet()); });
    ok &= render(out + "/sheet_shortcuts.png", window, scale, [](cairo_t* cr, Rect c, Context& ctx) { draw_sheet(cr, c, ctx, shortcuts_sheet()); });
    ok &= render(out + "/status_pill.png", window, scale, [](cairo_t* cr, Rect c, Context& ctx) {
        StatusLine line;
        // The frame gets the content rectangle and the text from status_line_text, with its last
        // two members set to false and empty.
        StatusLine::Frame frame { c, status_line_text(std::nullopt, 16, 2), false, {} };
        // ctx.now is left at the default Context's value, since nothing here sets it.
        line.draw(cr, frame, ctx.look(), ctx.now);
    });
    return ok ? 0 : 1;
}
