// Lays every standard widget out in a window-sized picture and writes PNGs, to judge the look.
//
//   widget_gallery [OUT_DIR]   writes gallery.png, gallery-narrow.png, gallery-large-text.png
//                              and gallery-pages.png

#include "gallery_widgets.hpp"

#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/column.hpp"
#include "platform/ui/widgets/empty_state.hpp"
#include "platform/ui/widgets/nav_shell.hpp"
#include "platform/ui/widgets/scrollable.hpp"
#include "platform/ui/widgets/spinner.hpp"
#include "platform/ui/widgets/status_bubble.hpp"
#include "platform/ui/widgets/text.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using gallery::Board;
using gallery::DemoList;
using gallery::Row;
using gallery::Themed;

namespace {

// Built once on the first call and kept until exit, so the Themed spinner's stored pointer stays
// valid; apart from reduced motion it is the default theme.
Theme const& still_theme()
{
    static Theme const theme = [] {
        Theme t;
        t.reduced_motion = true;
        return t;
    }();
    return theme;
}

// Icon-only flat button with an empty label; the accessible name supplies the text that a screen
// reader would otherwise lack.
std::unique_ptr<Button> flat(std::string id, Glyph glyph, std::string name)
{
    auto b = std::make_unique<Button>(std::move(id), "", glyph);
    b->with_style(ButtonStyle::Flat).with_accessible_name(std::move(name));
    return b;
}

std::unique_ptr<Widget> make_header()
{
    auto row = std::make_unique<Row>();
    row->with_spacing(4, 8);
    row->push(flat("back", Glyph::Back, "Back"));
    // The static_cast holds because push returns the Button just pushed; the forward button is
    // shown disabled.
    auto& fwd = static_cast<Button&>(row->push(flat("forward", Glyph::Forward, "Forward")));
    fwd.set_enabled(false);
    auto title = std::make_unique<Text>("Widget gallery", TextSize::Body);
    title->with_weight(FontWeight::Bold).with_align(TextAlign::Center);
    // The title is the row's only stretch child, so it fills the space between the two button
    // groups.
    row->push(std::move(title), true);
    row->push(flat("search", Glyph::Search, "Search"));
    auto& grid = static_cast<Button&>(row->push(flat("grid", Glyph::GridView, "Grid")));
    grid.set_checked(true);
    row->push(flat("menu", Glyph::Menu, "Menu"));
    return row;
}

std::unique_ptr<Widget> make_sidebar()
{
    auto column = std::make_unique<Column>(2, 8);
    struct Place {
        char const* label;
        Glyph glyph;
    };
    Place const places[] = { { "Home", Glyph::Home }, { "Documents", Glyph::Documents }, { "Downloads", Glyph::Downloads },
        { "Pictures", Glyph::Pictures }, { "Music", Glyph::Music }, { "Trash", Glyph::TrashEmpty } };
    bool first = true;
    for (auto const& p : places) {
        auto b = std::make_unique<Button>(std::string("place.") + p.label, p.label, p.glyph);
        b->with_style(ButtonStyle::Flat).with_content_align(TextAlign::Start);
        // std::exchange yields true only on the first pass and clears the flag, so Home alone
        // starts checked.
        b->set_checked(std::exchange(first, false));
        column->push(std::move(b), Length::fixed(36));
    }
    auto heading = std::make_unique<Text>("Locations", TextSize::Small);
    heading->with_tone(TextTone::Secondary).with_weight(FontWeight::Bold).with_vertical_align(VerticalAlign::Bottom).with_inset(12);
    column->push(std::move(heading), Length::fixed(34));
    Place const more[] = { { "Workspace", Glyph::Workspace }, { "Computer", Glyph::Drive } };
    for (auto const& p : more) {
        auto b = std::make_unique<Button>(std::string("place.") + p.label, p.label, p.glyph);
        b->with_style(ButtonStyle::Flat).with_content_align(TextAlign::Start);
        column->push(std::move(b), Length::fixed(36));
    }
    // An empty Column with flexible length closes the sidebar after the fixed 36 and 34 px
    // entries.
    column->push(std::make_unique<Column>(), Length::flex());
    return column;
}

// The defaults give a small, secondary caption.
std::unique_ptr<Text> label(std::string text, TextSize size = TextSize::Small, TextTone tone = TextTone::Secondary)
{
    auto t = std::make_unique<Text>(std::move(text), size);
    t->with_tone(tone);
    return t;
}

// Card behind each page: the window background filled, then a 1 px separator-coloured outline,
// both at the theme's panel radius.
void card(cairo_t* cr, Rect r, Theme const& theme)
{
    fill_rounded(cr, r, theme.panel_radius, theme.window_background);
    stroke_rounded(cr, r, theme.panel_radius, theme.separator, 1.0);
}

// One scene's state: the shell tree, hooks to run once layout has given widgets their bounds, and
// the status bubble that the board's overlay paints. The overlay holds this object by reference,
// so it must live until its scene is rendered.
struct Gallery {
    std::unique_ptr<NavShell> shell = std::make_unique<NavShell>();
    std::vector<std::function<void(Context&)>> after_layout;
    StatusBubble bubble;
};

std::unique_ptr<Board> make_board(Gallery& g)
{
    auto board = std::make_unique<Board>();
    double const x0 = 32;
    // Buttons: styles down, states across.
    board->place(label("Buttons", TextSize::Title, TextTone::Primary), Rect::from_xywh(x0, 20, 300, 28));
    char const* states[] = { "Normal", "Hovered", "Pressed", "Focused", "Disabled" };
    for (int s = 0; s < 5; ++s)
        board->place(label(states[s]), Rect::from_xywh(x0 + 120 + s * 128, 54, 116, 18));
    struct StyleRow {
        char const* name;
        ButtonStyle style;
        char const* text;
        std::optional<Glyph> glyph;
    };
    StyleRow const rows[] = { { "Standard", ButtonStyle::Standard, "Open", std::nullopt },
        { "Suggested", ButtonStyle::Suggested, "Try Again", Glyph::Refresh },
        { "Destructive", ButtonStyle::Destructive, "Empty Trash", std::nullopt },
        { "Flat", ButtonStyle::Flat, "Share", Glyph::Share } };
    for (int r = 0; r < 4; ++r) {
        // Cells sit at x = x0 + 120 + 128s and y = 78 + 46r, so the Pressed cell of the Flat row
        // is at 408, 216.
        double const y = 78 + r * 46;
        board->place(label(rows[r].name), Rect::from_xywh(x0, y + 8, 110, 18));
        for (int s = 0; s < 5; ++s) {
            auto b = std::make_unique<Button>("demo." + std::to_string(r) + "." + std::to_string(s), rows[r].text, rows[r].glyph);
            b->with_style(rows[r].style);
            // The raw pointer stays valid after the move because the board owns the button for the
            // rest of the scene.
            Button* raw = b.get();
            board->place(std::move(b), Rect::from_xywh(x0 + 120 + s * 128, y, 116, 34));
            // States are staged after layout because the pointer events aim at the button's
            // centre, known only once bounds are set: column 1 gets a pointer move, column 2 a
            // move and a primary press with no release, column 3 focus, column 4 is disabled,
            // column 0 stays untouched.
            g.after_layout.push_back([raw, s](Context& ctx) {
                Point const c = raw->bounds().center();
                if (s == 1 || s == 2)
                    raw->handle_event(PointerMoveEvent { c, ModNone }, ctx);
                if (s == 2)
                    raw->handle_event(PointerButtonEvent { c, PointerButton::Primary, true, ModNone }, ctx);
                if (s == 3)
                    raw->set_focus(true);
                if (s == 4)
                    raw->set_enabled(false);
            });
        }
    }
    // Icon buttons.
    double const iy = 78 + 4 * 46;
    board->place(label("Icon"), Rect::from_xywh(x0, iy + 8, 110, 18));
    // Icon buttons sit below the grid at y = 78 + 4 × 46 = 262, 40 px apart; the fifth, GridView,
    // is checked.
    Glyph const icons[] = { Glyph::Back, Glyph::Up, Glyph::Refresh, Glyph::ListView, Glyph::GridView, Glyph::More, Glyph::Close };
    for (int i = 0; i < 7; ++i) {
        auto b = flat("icon." + std::to_string(i), icons[i], "icon");
        if (i == 4)
            b->set_checked(true);
        board->place(std::move(b), Rect::from_xywh(x0 + 120 + i * 40, iy, 34, 34));
    }

    // Text styles.
    double const tx = x0 + 800;
    board->place(label("Text", TextSize::Title, TextTone::Primary), Rect::from_xywh(tx, 20, 200, 28));
    auto heading = std::make_unique<Text>("Heading", TextSize::Heading);
    heading->with_weight(FontWeight::Bold);
    board->place(std::move(heading), Rect::from_xywh(tx, 54, 180, 30));
    board->place(label("Title text", TextSize::Title, TextTone::Primary), Rect::from_xywh(tx, 88, 180, 24));
    board->place(label("Body text, primary", TextSize::Body, TextTone::Primary), Rect::from_xywh(tx, 116, 180, 20));
    board->place(label("Secondary detail line", TextSize::Body, TextTone::Secondary), Rect::from_xywh(tx, 138, 180, 20));
    board->place(label("Small caption", TextSize::Small, TextTone::Secondary), Rect::from_xywh(tx, 160, 180, 18));
    // A path far wider than its 180 px box, ellipsized in the middle so both ends stay visible.
    auto middle = label("/home/ada/Documents/Projects/very long folder name/report.pdf", TextSize::Body, TextTone::Primary);
    middle->with_ellipsize(Ellipsize::Middle);
    board->place(std::move(middle), Rect::from_xywh(tx, 182, 180, 20));
    board->place(label("Accent link", TextSize::Body, TextTone::Accent), Rect::from_xywh(tx, 204, 180, 20));
    board->place(label("Could not read folder", TextSize::Body, TextTone::Error), Rect::from_xywh(tx, 226, 180, 20));

    // Spinners.
    board->place(label("Spinner", TextSize::Title, TextTone::Primary), Rect::from_xywh(tx, 262, 200, 28));
    board->place(std::make_unique<Spinner>(28), Rect::from_xywh(tx, 298, 40, 40));
    board->place(std::make_unique<Spinner>(16), Rect::from_xywh(tx + 50, 298, 40, 40));
    // Wrapped in Themed so this spinner draws under still_theme, beside the two drawn with the
    // normal theme.
    board->place(std::make_unique<Themed>(std::make_unique<Spinner>(28), still_theme()), Rect::from_xywh(tx + 100, 298, 40, 40));
    board->place(label("turning · small · reduced motion"), Rect::from_xywh(tx, 342, 220, 18));

    // Empty-state pages.
    double const ey = 380;
    // Pages are 236 wide on a 252 step, leaving 16 px gaps; the fourth slot, at x0 + 756, holds
    // the scroller.
    double const cw = 236, cs = 252;
    board->place(label("Pages", TextSize::Title, TextTone::Primary), Rect::from_xywh(x0, ey - 2, 300, 28));
    auto loading = std::make_unique<EmptyState>("Loading folder", "Reading /home/ada/Documents");
    loading->with_spinner();
    board->place(std::move(loading), Rect::from_xywh(x0, ey + 34, cw, 300));
    auto failed = std::make_unique<EmptyState>("Could not load this folder", "Permission denied: /root");
    failed->with_glyph(Glyph::Warning);
    auto retry = std::make_unique<Button>("files.retry", "Try Again");
    retry->with_style(ButtonStyle::Suggested);
    failed->with_action(std::move(retry));
    board->place(std::move(failed), Rect::from_xywh(x0 + cs, ey + 34, cw, 300));
    auto empty = std::make_unique<EmptyState>("Folder is empty", "");
    empty->with_glyph(Glyph::Folder);
    board->place(std::move(empty), Rect::from_xywh(x0 + 2 * cs, ey + 34, cw, 300));

    // A scroller with its bar showing.
    auto scroller = std::make_unique<Scrollable>(std::make_unique<DemoList>(200));
    Scrollable* sc = scroller.get();
    // Inset by 1 so the card outline painted beneath it stays visible around the scroller.
    board->place(std::move(scroller), Rect::from_xywh(x0 + 3 * cs, ey + 34, cw, 300).inset(1));
    g.after_layout.push_back([sc](Context& ctx) {
        // Scrolls down 1.6 lines at the centre, then puts the pointer 4 px inside the right edge,
        // halfway down.
        sc->handle_event(ScrollEvent { sc->bounds().center(), 0, 1.6, ScrollUnit::Lines, ModNone }, ctx);
        sc->handle_event(PointerMoveEvent { { sc->bounds().right - 4, sc->bounds().center().y }, ModNone }, ctx);
    });
    // Captured by value so x0, ey, cw and cs outlive make_board; draws the four cards at the rects
    // the pages use, plus a rule 14 px above the section spanning the board less 32 px on each
    // side.
    board->decorate = [=](cairo_t* cr, Context& ctx, Rect b) {
        auto const& theme = ctx.look();
        for (int i = 0; i < 4; ++i)
            card(cr, Rect::from_xywh(b.left + x0 + i * cs, b.top + ey + 34, cw, 300), theme);
        separator(cr, { b.left + 32, b.top + ey - 14 }, b.width() - 64, Orientation::Horizontal, theme.separator);
    };
    // The pill's rect is derived from the board's bounds and the text, and it is painted at the
    // context's current time.
    board->overlay = [&g](cairo_t* cr, Context& ctx, Rect b) {
        std::string const text = "12 items  ·  3 selected";
        g.bubble.paint(cr, StatusBubble::pill_rect(b, text, ctx.look()), text, ctx.look(), ctx.now);
    };
    return board;
}

// Lays out, runs the hooks with the renderer's own context, renders, then writes the PNG; a write
// error yields 1 so main can count failures.
int render(Widget& root, Size size, Theme const& theme, std::vector<std::function<void(Context&)>> const& after,
    std::filesystem::path const& out)
{
    OffscreenRenderer renderer(size, 1.0, theme);
    renderer.layout(root);
    for (auto const& f : after)
        f(renderer.context());
    auto surface = renderer.render_resilient(root);
    if (auto written = write_png(surface.get(), out); !written) {
        std::fprintf(stderr, "widget_gallery: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("widget_gallery: wrote %s\n", out.c_str());
    return 0;
}

}

int main(int argc, char** argv)
{
    // Output goes to the current directory when no argument is given.
    std::filesystem::path const dir = argc > 1 ? argv[1] : ".";
    int failures = 0;
    {
        // Each scene lives in its own block, so its Gallery, which the overlay refers to, is
        // destroyed only after that scene is written.
        Gallery g;
        g.shell->set_header(make_header());
        g.shell->set_sidebar(make_sidebar());
        g.shell->set_content(make_board(g));
        // The bubble is poked one second before now, so it is painted one second into its life.
        g.bubble.poke(Clock::now() - std::chrono::seconds(1));
        failures += render(*g.shell, { 1280, 800 }, Theme::standard(), g.after_layout, dir / "gallery.png");
    }
    {
        // The narrow shell with its sidebar snapped in over a loading page.
        Gallery g;
        g.shell->set_header(make_header());
        g.shell->set_sidebar(make_sidebar());
        auto page = std::make_unique<EmptyState>("Loading folder", "Reading /home/ada");
        page->with_spinner();
        g.shell->set_content(std::move(page));
        Context ctx;
        // The shell is laid out once at the narrow size with a fresh Context before snap; render
        // then lays it out again with its own context.
        g.shell->apply_layout({ 0, 0, 560, 700 }, ctx);
        g.shell->snap();
        failures += render(*g.shell, { 560, 700 }, Theme::shot(), {}, dir / "gallery-narrow.png");
    }
    {
        // The same at a larger text scale: labels grow, controls keep their places.
        static Theme const large = [] {
            Theme t;
            t.text_scale = 1.4;
            return t;
        }();
        Gallery g;
        g.shell->set_header(make_header());
        g.shell->set_sidebar(make_sidebar());
        g.shell->set_content(make_board(g));
        g.bubble.poke(Clock::now() - std::chrono::seconds(1));
        failures += render(*g.shell, { 1280, 800 }, large, g.after_layout, dir / "gallery-large-text.png");
    }
    {
        // A load error filling the content area, as the explorer shows it.
        Gallery g;
        g.shell->set_header(make_header());
        g.shell->set_sidebar(make_sidebar());
        auto page = std::make_unique<EmptyState>("Could not load this folder", "Permission denied: /home/ada/Private");
        page->with_glyph(Glyph::Warning);
        auto retry = std::make_unique<Button>("files.retry", "Try Again");
        retry->with_style(ButtonStyle::Suggested);
        page->with_action(std::move(retry));
        g.shell->set_content(std::move(page));
        // No hooks run here; the error page with its retry button takes the board's place.
        failures += render(*g.shell, { 1280, 800 }, Theme::shot(), {}, dir / "gallery-pages.png");
    }
    // Exit status is 1 if any of the four PNGs failed to write.
    return failures == 0 ? 0 : 1;
}
