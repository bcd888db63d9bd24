// Renders the explorer's chrome (places sidebar, toolbar with its path bar, and the toolbar's menus)
// into PNGs, to judge the look at a wide and a narrow window, while editing the location, while
// reordering favourites, inside an archive and at a large text scale.
//
//   chrome_gallery [OUT_DIR]

#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/nav_shell.hpp"
#include "views/places_sidebar/place_resources.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"
#include "views/toolbar/toolbar_menus.hpp"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;
using namespace file_explorer;
namespace fs = std::filesystem;
using favorites::PlaceGlyph;
using favorites::PlaceRecord;

namespace {

// A home folder with a few folders, so the location field has something to complete.
fs::path demo_home()
{
    // The folder sits at a fixed temp path and is reused between runs: create_directories leaves
    // existing folders alone and the two files are rewritten each time, and the deep chain is made
    // in full for the "deep" shots in main.
    fs::path const home = fs::temp_directory_path() / "chrome-gallery-home";
    for (auto name : { "Documents", "Downloads", "Music", "Pictures", "Projects", "Public", "Videos",
             "Documents/Projects/Website/assets/images/2026/launch" })
        fs::create_directories(home / name);
    std::ofstream(home / "profile.txt") << "x";
    std::ofstream(home / "presentation.odp") << "x";
    return home;
}

// One PNG's settings; the defaults give a grid-mode window at normal text size with both history
// buttons enabled, and each empty optional skips its interaction in render.
struct Shot {
    std::string file;
    Size size;
    fs::path location;
    bool grid = true;
    bool archive = false;
    bool can_go_back = true;
    bool can_go_forward = true;
    double text_scale = 1;
    std::optional<std::size_t> sidebar_hover;
    bool sidebar_focus = false;
    std::optional<std::string> edit_text;
    std::optional<double> drag_to; // reorder favourite 1 to this pointer y
    std::optional<std::string> menu; // "view" or "sort"
    bool drop_highlight = false;
};

// Builds a new sidebar, toolbar and menu for every shot, so nothing one shot does (hover, drag,
// edit, open menu) carries into the next; layout runs before any event so rows and crumbs have
// geometry to aim the pointer at.
void render(Shot const& shot, fs::path const& home, fs::path const& out)
{
    Theme theme = Theme::shot();
    theme.text_scale = shot.text_scale;
    Context ctx;
    ctx.theme = &theme;
    command::CommandQueue queue;

    views::PlacesSidebar sidebar(queue);
    std::vector<PlaceRecord> favourites {
        { "Home", home, true, PlaceGlyph::Home },
        { "Documents", home / "Documents", false, PlaceGlyph::Documents },
        { "Downloads", home / "Downloads", false, PlaceGlyph::Downloads },
        { "Pictures", home / "Pictures", false, PlaceGlyph::Pictures },
        { "Music", home / "Music", false, PlaceGlyph::Music },
        { "Videos", home / "Videos", false, PlaceGlyph::Videos },
        { "Projects", home / "Projects", false, PlaceGlyph::Folder },
    };
    // The same roots list goes to the sidebar's system places and to the path bar, so both see
    // /var/workspace, which the workspace shot's location lies under.
    std::vector<fs::path> const roots { "/var/workspace" };
    sidebar.set_places(favourites, views::system_places(roots, home / ".local/share/Trash"));
    sidebar.set_current(shot.location);

    views::FileToolbar toolbar(queue);
    toolbar.set_flags({ shot.can_go_back, shot.can_go_forward, true, shot.grid, shot.archive });
    toolbar.path_bar().set_location(shot.location, home, roots);

    Rect const window { 0, 0, shot.size.width, shot.size.height };
    // Below NavShell::breakpoint the sidebar gets zero width, so the toolbar and content start at
    // x 0 and the sidebar is not drawn at all.
    bool const narrow = window.width() < NavShell::breakpoint;
    double const side = narrow ? 0 : NavShell::sidebar_width;
    Rect const sidebar_rect { 0, 0, side, window.bottom };
    Rect const toolbar_rect { side, 0, window.right, views::FileToolbar::height };
    Rect const content { side, toolbar_rect.bottom, window.right, window.bottom };

    sidebar.build_layout(ctx);
    sidebar.apply_layout(sidebar_rect, ctx);
    toolbar.build_layout(ctx);
    toolbar.apply_layout(toolbar_rect, ctx);
    toolbar.build_layout(ctx);
    toolbar.apply_layout(toolbar_rect, ctx);
    // Overlays drawn later by draw_overlay are bounded by the whole window, not by the toolbar's
    // strip.
    toolbar.path_bar().set_overlay_viewport(window);

    // The pointer is moved to the centre of the chosen row, so shot.sidebar_hover is a row index
    // (3 in the first two shots).
    if (shot.sidebar_hover) {
        auto const r = sidebar.geometry().row_rect(*shot.sidebar_hover);
        sidebar.handle_event(PointerMoveEvent { r.center() }, ctx);
    }
    if (shot.sidebar_focus)
        sidebar.set_focus(true);
    sidebar.set_drop_highlight(shot.drop_highlight);
    // Presses on row 1, 40 px from its left edge, then moves 6 px right and to the drag_to y (170
    // in the sidebar-drag shot); no release follows, so the picture shows the favourite in
    // mid-reorder.
    if (shot.drag_to) {
        auto const r = sidebar.geometry().row_rect(1);
        Point const press { r.left + 40, r.center().y };
        sidebar.handle_event(PointerButtonEvent { press }, ctx);
        sidebar.handle_event(PointerMoveEvent { { press.x + 6, *shot.drag_to } }, ctx);
    }
    // begin_edit comes first so the editor exists and the typed text such as "~/P" lands in the
    // location field rather than on the crumbs.
    if (shot.edit_text) {
        toolbar.path_bar().begin_edit();
        toolbar.path_bar().editor().set_text(*shot.edit_text);
    } else {
        // Hover the first crumb, as a pointer resting on the trail would.
        auto const& items = toolbar.path_bar().crumb_layout().items;
        // The hover is skipped when the trail has at most one crumb.
        if (items.size() > 1)
            toolbar.handle_event(PointerMoveEvent { items[0].rect.center() }, ctx);
    }

    // The menu is always built but opened only when the shot names one; its viewport is the whole
    // window.
    ContextMenu menu;
    menu.set_theme(theme);
    menu.set_viewport(window);
    // Any value other than "view" falls through to the sort menu.
    if (shot.menu) {
        std::vector<MenuItem> items;
        Point anchor;
        if (*shot.menu == "view") {
            // The view menu reflects toolbar.is_compact() as laid out for this window width, so
            // the narrow and wide menu shots can differ.
            views::ViewMenuState state { toolbar.is_compact(), shot.can_go_forward, shot.grid, shot.archive, true, true, false, false };
            items = views::view_options_menu(state);
            anchor = toolbar.view_menu_anchor();
        } else {
            items = views::sort_menu(model::SortKey::Modified, model::SortDirection::Descending);
            anchor = toolbar.sort_menu_anchor();
        }
        for (auto& i : items)
            menu.push(std::move(i));
        menu.open_at(anchor);
    }

    // The surface is twice the window in each direction and cairo_scale maps layout units onto it,
    // so a 1280×420 shot becomes a 2560×840 image.
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(window.width() * 2), int(window.height() * 2)));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, 2, 2);
    // Paint order sets stacking: backgrounds, sidebar, toolbar, the toolbar's overlay, then the
    // menu last so it covers everything beneath it.
    fill_rect(cr, window, theme.window_background);
    fill_rect(cr, content, theme.content_background);
    if (side > 0)
        sidebar.draw(cr, ctx);
    toolbar.draw(cr, ctx);
    toolbar.draw_overlay(cr, ctx);
    if (menu.is_open())
        menu.draw_overlay(cr, ctx);
    cairo_destroy(cr);
    // A failed write is reported and the remaining shots still render; main returns 0 either way.
    if (auto written = write_png(surface.get(), out / shot.file); !written)
        std::fprintf(stderr, "chrome_gallery: %s\n", written.error().c_str());
    else
        std::printf("wrote %s\n", (out / shot.file).c_str());
}

}

int main(int argc, char** argv)
{
    // The last argument 0 keeps an LC_ALL the caller already set; it is set only when absent.
    setenv("LC_ALL", "en_US.UTF-8", 0);
    // The output folder defaults to chrome_gallery under the working directory and is created,
    // along with any parents, if missing.
    fs::path const out = argc > 1 ? argv[1] : "chrome_gallery";
    fs::create_directories(out);
    auto const home = demo_home();
    auto const docs = home / "Documents";
    auto const deep = home / "Documents/Projects/Website/assets/images/2026/launch";
    std::vector<Shot> shots;
    // Heights differ by what a shot needs: 160 px strips for toolbar-only looks, taller windows
    // for sidebar and menu shots so the open menu fits.
    shots.push_back({ .file = "chrome-1280.png", .size = { 1280, 420 }, .location = docs, .sidebar_hover = 3 });
    shots.push_back({ .file = "chrome-700.png", .size = { 700, 420 }, .location = docs, .sidebar_hover = 3 });
    shots.push_back({ .file = "chrome-list-1280.png", .size = { 1280, 160 }, .location = docs, .grid = false,
        .can_go_back = false, .can_go_forward = false });
    shots.push_back({ .file = "chrome-deep-1280.png", .size = { 1280, 160 }, .location = deep });
    shots.push_back({ .file = "chrome-deep-1000.png", .size = { 1000, 160 }, .location = deep });
    shots.push_back({ .file = "chrome-deep-700.png", .size = { 700, 160 }, .location = deep });
    shots.push_back({ .file = "chrome-workspace-1280.png", .size = { 1280, 420 }, .location = "/var/workspace/Team/Plans",
        .sidebar_focus = true });
    shots.push_back({ .file = "chrome-editing-1280.png", .size = { 1280, 420 }, .location = docs, .edit_text = "~/P" });
    shots.push_back({ .file = "chrome-editing-700.png", .size = { 700, 420 }, .location = docs, .edit_text = "~/Documents/" });
    shots.push_back({ .file = "sidebar-drag.png", .size = { 700, 420 }, .location = docs, .drag_to = 170 });
    shots.push_back({ .file = "sidebar-drop.png", .size = { 700, 420 }, .location = docs, .drop_highlight = true });
    // The archive location need not exist on disk; the path bar is only given the path and the
    // archive flag.
    shots.push_back({ .file = "chrome-archive-1280.png", .size = { 1280, 160 }, .location = home / "photos.zip/2026",
        .grid = false, .archive = true });
    shots.push_back({ .file = "chrome-archive-700.png", .size = { 700, 160 }, .location = home / "photos.zip/2026",
        .grid = false, .archive = true });
    shots.push_back({ .file = "menu-view-1280.png", .size = { 1280, 460 }, .location = docs, .menu = "view" });
    shots.push_back({ .file = "menu-view-700.png", .size = { 700, 520 }, .location = docs, .menu = "view" });
    shots.push_back({ .file = "menu-sort-1280.png", .size = { 1280, 360 }, .location = docs, .menu = "sort" });
    shots.push_back({ .file = "chrome-large-text.png", .size = { 1280, 460 }, .location = docs, .text_scale = 1.5 });
    for (auto const& shot : shots)
        render(shot, home, out);
    return 0;
}
