// Renders an open context menu with a submenu, and a path field with a selection and its
// completion list, over a plain window backdrop, to judge the look.
//
//   menu_gallery [OUT_DIR]   writes menu.png and text-input.png into OUT_DIR (default ".")

#include "platform/ui/glyphs.hpp"
#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widgets/autocomplete.hpp"
#include "platform/ui/widgets/context_menu.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Height of the header strip. The backdrop measures it from y 0 and places the sidebar and the
// list below it.
constexpr double header_height = 52;
constexpr double sidebar_width = 200;

// One list entry: its name, whether it gets a folder icon, and the text shown in the Size column.
struct Row {
    char const* name;
    bool folder;
    char const* size;
};

Row const rows[] = {
    { "Camera Roll", true, "24 items" }, { "Invoices", true, "9 items" }, { "Projects", true, "3 items" },
    { "Design brief.md", false, "4.2 kB" }, { "Q3 budget.ods", false, "18.0 kB" }, { "README.md", false, "1.1 kB" },
    { "architecture.pdf", false, "2.4 MB" }, { "meeting-notes.txt", false, "812 bytes" },
};

// A window backdrop: header, sidebar and a list of entries, with one row selected.
void draw_backdrop(cairo_t* cr, Rect r, Theme const& theme, bool draw_crumbs)
{
    auto& text = TextRenderer::shared();
    fill_rect(cr, r, theme.content_background);
    fill_rect(cr, { r.left, r.top, r.right, header_height }, theme.toolbar_background);
    separator(cr, { r.left, header_height - 1 }, r.width(), Orientation::Horizontal, theme.separator);
    // Back is drawn in the secondary text colour and Forward in the disabled colour.
    draw_glyph(cr, Glyph::Back, Rect::from_xywh(16, 16, 20, 20), theme.text_secondary);
    draw_glyph(cr, Glyph::Forward, Rect::from_xywh(52, 16, 20, 20), theme.text_disabled);
    draw_glyph(cr, Glyph::Search, Rect::from_xywh(r.right - 112, 16, 20, 20), theme.text);
    draw_glyph(cr, Glyph::ListView, Rect::from_xywh(r.right - 76, 16, 20, 20), theme.text);
    draw_glyph(cr, Glyph::Menu, Rect::from_xywh(r.right - 40, 16, 20, 20), theme.text);
    if (draw_crumbs) {
        // The crumb bar covers x 96 to r.right - 132 and y 9 to 43. input_shot lays the path field
        // out in this same rectangle, which is why that shot passes false here.
        auto const bar = Rect { 96, 9, r.right - 132, 43 };
        fill_rounded(cr, bar, 6, theme.hover);
        draw_glyph(cr, Glyph::Home, Rect::from_xywh(bar.left + 10, 18, 16, 16), theme.text_secondary);
        auto s = TextStyle::themed(theme, theme.text_size_body);
        s.color = theme.text_secondary;
        // Crumb positions are fixed offsets from bar.left, not measured text widths.
        text.draw_text(cr, "Home", { bar.left + 34, bar.top, bar.left + 90, bar.bottom }, s);
        text.draw_text(cr, "›", { bar.left + 80, bar.top, bar.left + 96, bar.bottom }, s);
        s.color = theme.text;
        s.weight = FontWeight::Bold;
        text.draw_text(cr, "Documents", { bar.left + 98, bar.top, bar.left + 220, bar.bottom }, s);
    }

    // The sidebar runs from the header to the bottom. Its right edge is the constant width, which
    // is also where the list starts.
    auto const side = Rect { r.left, header_height, sidebar_width, r.bottom };
    fill_rect(cr, side, theme.sidebar_background);
    separator(cr, { sidebar_width - 1, header_height }, side.height(), Orientation::Vertical, theme.separator);
    struct Place {
        Glyph glyph;
        char const* name;
    } const places[] = { { Glyph::Clock, "Recent" }, { Glyph::Star, "Starred" }, { Glyph::Home, "Home" },
        { Glyph::Documents, "Documents" }, { Glyph::Downloads, "Downloads" }, { Glyph::TrashEmpty, "Trash" } };
    // Places start 10 below the header on a 38 pitch with 36-tall rows, leaving 2 between rows.
    double y = header_height + 10;
    for (auto const& p : places) {
        auto const row = Rect { 8, y, sidebar_width - 8, y + 36 };
        // The current place is picked by comparing names, so only "Documents" gets the pressed
        // background.
        bool const current = std::string_view(p.name) == "Documents";
        if (current)
            fill_rounded(cr, row, 6, theme.pressed);
        draw_glyph(cr, p.glyph, Rect::from_xywh(row.left + 12, row.top + 10, 16, 16), theme.text);
        auto s = TextStyle::themed(theme, theme.text_size_body);
        text.draw_text(cr, p.name, { row.left + 40, row.top, row.right - 8, row.bottom }, s);
        y += 38;
    }

    auto const list = Rect { sidebar_width, header_height, r.right, r.bottom };
    auto heading = TextStyle::themed(theme, theme.text_size_small);
    heading.color = theme.text_secondary;
    heading.weight = FontWeight::Semibold;
    text.draw_text(cr, "Name", { list.left + 52, list.top, list.left + 300, list.top + 32 }, heading);
    text.draw_text(cr, "Size", { list.right - 120, list.top, list.right - 16, list.top + 32 }, heading);
    separator(cr, { list.left, list.top + 32 }, list.width(), Orientation::Horizontal, theme.separator);
    // Rows start one unit below the column-header separator at list.top + 32 and are 40 tall.
    y = list.top + 33;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        auto const row = Rect { list.left, y, list.right, y + 40 };
        // Index 3, "Design brief.md", is drawn as selected.
        if (i == 3)
            fill_rect(cr, row, theme.selection);
        auto const icon = Rect::from_xywh(row.left + 16, row.top + 8, 24, 24);
        if (rows[i].folder)
            draw_folder_icon(cr, icon, theme.folder);
        else
            draw_file_icon(cr, FileKind::Text, icon);
        auto s = TextStyle::themed(theme, theme.text_size_body);
        // The name column ends 130 before the right edge and the size column starts 120 before it,
        // leaving a 10-unit gap.
        text.draw_text(cr, rows[i].name, { row.left + 52, row.top, row.right - 130, row.bottom }, s);
        s.color = theme.text_secondary;
        text.draw_text(cr, rows[i].size, { row.right - 120, row.top, row.right - 16, row.bottom }, s);
        y += 40;
    }
}

// The root of a shot: the backdrop, then one overlay widget.
class Stage final : public Widget {
public:
    // The stage keeps only a reference to the overlay, so the overlay must outlive it. Both shots
    // declare their widget before the stage. The place callback runs on every layout pass.
    Stage(Widget& overlay, bool crumbs, std::function<void(Rect, Context&)> place)
        : m_overlay(overlay)
        , m_crumbs(crumbs)
        , m_place(std::move(place))
    {
    }
    // Stores the bounds for draw, then passes them to the callback, which sizes and configures the
    // overlay. The backdrop and the overlay therefore share the same bounds.
    void apply_layout(Rect bounds, Context& ctx) override
    {
        m_bounds = bounds;
        m_place(bounds, ctx);
    }
    // Paints the backdrop, then the overlay's normal pass on top of it. The overlay's own overlay
    // pass is forwarded separately below.
    void draw(cairo_t* cr, Context& ctx) override
    {
        draw_backdrop(cr, m_bounds, ctx.look(), m_crumbs);
        m_overlay.draw(cr, ctx);
    }
    void draw_overlay(cairo_t* cr, Context& ctx) override { m_overlay.draw_overlay(cr, ctx); }

private:
    Widget& m_overlay;
    bool m_crumbs;
    std::function<void(Rect, Context&)> m_place;
};

// Renders root offscreen and writes a PNG to path. Returns a process exit code, 0 on success and 1
// after printing the error from write_png's result, so callers can combine results.
int write(OffscreenRenderer& renderer, Widget& root, std::filesystem::path const& path)
{
    auto surface = renderer.render_resilient(root);
    if (auto written = write_png(surface.get(), path); !written) {
        std::fprintf(stderr, "menu_gallery: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

int menu_shot(std::filesystem::path const& out)
{
    // Items appear in push order, with separators splitting the groups. Paste is disabled, and the
    // accelerator strings are given per entry.
    ContextMenu menu("gallery.menu");
    menu.push(MenuItem::entry("open", "Open"));
    menu.push(MenuItem::entry("rename", "Rename…").with_accelerator("F2"));
    menu.push(MenuItem::separator());
    menu.push(MenuItem::entry("cut", "Cut").with_accelerator("Ctrl+X"));
    menu.push(MenuItem::entry("copy", "Copy").with_accelerator("Ctrl+C"));
    menu.push(MenuItem::entry("paste", "Paste").with_accelerator("Ctrl+V").disabled());
    menu.push(MenuItem::separator());
    menu.push(MenuItem::entry("new-folder", "New Folder").with_accelerator("Shift+Ctrl+N"));
    // A submenu whose three entries have their own ids.
    menu.push(MenuItem::sub("New File",
        { MenuItem::entry("t1", "Empty Document"), MenuItem::entry("t2", "Meeting notes.md"),
            MenuItem::entry("t3", "Spreadsheet.ods") }));
    menu.push(MenuItem::separator());
    menu.push(MenuItem::entry("trash", "Move to Trash").with_accelerator("Delete"));
    menu.push(MenuItem::separator());
    menu.push(MenuItem::entry("properties", "Properties").with_accelerator("Alt+Return"));

    // Layout may run more than once. Theme and viewport are refreshed on each pass, but opened
    // limits the open_at call and the key sequence to the first pass, so later passes neither
    // reopen the menu nor replay the keys.
    bool opened = false;
    Stage stage(menu, true, [&](Rect bounds, Context& ctx) {
        menu.set_theme(ctx.look());
        menu.set_viewport(bounds);
        if (opened)
            return;
        opened = true;
        menu.open_at({ 330, 172 });
        // The keys go through the menu's own event handling with the layout's ctx, so the
        // highlighted item and any open submenu in the image are whatever its keyboard navigation
        // reaches after these five keys.
        for (auto const* k : { "End", "ArrowUp", "ArrowUp", "ArrowRight", "ArrowDown" })
            menu.handle_event(KeyEvent { k }, ctx);
    });
    OffscreenRenderer renderer({ 880, 560 }, 1.0);
    return write(renderer, stage, out / "menu.png");
}

int input_shot(std::filesystem::path const& out)
{
    // Four candidates under ~/Documents: two with the Folder glyph and two with FileText.
    std::vector<Completion> const candidates = {
        { "Projects", "~/Documents/Projects/", Glyph::Folder },
        { "Project plan.odt", "~/Documents/Project plan.odt", Glyph::FileText },
        { "Proposals", "~/Documents/Proposals/", Glyph::Folder },
        { "prototype-notes.txt", "~/Documents/prototype-notes.txt", Glyph::FileText },
    };
    Autocomplete field;
    field.with_id("gallery.path").with_placeholder("Type a location");
    bool started = false;
    Stage stage(field, false, [&](Rect bounds, Context& ctx) {
        field.set_viewport(bounds);
        // The field is laid out on every pass, always in the rectangle the crumb bar would occupy.
        field.apply_layout({ 96, 9, bounds.right - 132, 43 }, ctx);
        if (started)
            return;
        started = true;
        // Seeds the text along with a provider that filters on what follows the last slash. For
        // "~/Documents/Pro" the slash is at 11, giving "Pro". With no slash, rfind returns npos
        // and npos + 1 wraps to 0, so the whole text is used.
        field.begin_edit("~/Documents/Pro", [&](std::string_view text) {
            auto slash = text.rfind('/');
            return filter_completions(candidates, text.substr(slash + 1));
        });
        // 12 is the length of "~/Documents/", so 12 to 15 covers the final three characters.
        field.input().set_selection(12, 15); // "Pro" selected
        // Two ArrowDown events reach the field only after the text is seeded and the selection is
        // set, so they act on the filtered list.
        field.handle_event(KeyEvent { "ArrowDown" }, ctx);
        field.handle_event(KeyEvent { "ArrowDown" }, ctx);
    });
    OffscreenRenderer renderer({ 880, 400 }, 1.0);
    return write(renderer, stage, out / "text-input.png");
}

}

int main(int argc, char** argv)
{
    std::filesystem::path const out = argc > 1 ? argv[1] : ".";
    // Bitwise | runs both shots even when the first fails, and yields 1 if either returned 1.
    return menu_shot(out) | input_shot(out);
}
