// Renders the file view in its states into PNGs, to judge the look: list and grid at three zoom
// steps, every status badge, a long name, a scrolled list, large text and an empty folder.
//
//   file_view_gallery [OUT_DIR]

#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/painter.hpp"
#include "views/file_view/document_card.hpp"
#include "views/file_view/empty_folder_page.hpp"
#include "views/file_view/file_view.hpp"

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;
using namespace file_explorer;
using model::FileEntry;

namespace {

// Times are a fixed count of seconds plus d days and hour hours, so every run draws the same
// dates; day(2, 11) is the base plus 172800 plus 39600 seconds.
std::chrono::system_clock::time_point day(int d, int hour)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(1793000000 + d * 86400 + hour * 3600));
}

// Every entry lives under /home/demo/Documents and its modified hour is 9 + d % 8, so d 10 gives
// 11:00 on day 10 and neighbouring entries get different times.
FileEntry entry(std::string name, bool dir, std::string mime = {}, std::uint64_t size = 0, int d = 0)
{
    FileEntry e;
    e.path = std::filesystem::path("/home/demo/Documents") / name;
    e.name = std::move(name);
    e.is_dir = dir;
    e.mime = std::move(mime);
    e.size = size;
    e.modified = day(d, 9 + d % 8);
    return e;
}

// Fourteen entries with the three folders first; main edits some by index (4 and 5 for long names,
// 2, 9 and 13 for sync states), so reordering this list changes those shots.
std::vector<FileEntry> documents()
{
    std::vector<FileEntry> v;
    v.push_back(entry("Camera Roll", true, "inode/directory", 0, 1));
    v.push_back(entry("Invoices", true, "inode/directory", 0, 2));
    v.push_back(entry("Projects", true, "inode/directory", 0, 3));
    v.push_back(entry("Design brief.md", false, "text/markdown", 4210, 4));
    v.push_back(entry("Q3 budget.ods", false, "application/vnd.oasis.opendocument.spreadsheet", 48211, 5));
    v.push_back(entry("README.md", false, "text/markdown", 912, 6));
    v.push_back(entry("architecture.pdf", false, "application/pdf", 2400311, 7));
    v.push_back(entry("config.json", false, "application/json", 233, 8));
    v.push_back(entry("dataset.parquet", false, "application/octet-stream", 81234567, 9));
    v.push_back(entry("launch-video.mp4", false, "video/mp4", 512345678, 10));
    v.push_back(entry("meeting-notes.txt", false, "text/plain", 3021, 11));
    v.push_back(entry("photos-2026.tar.gz", false, "application/x-compressed-tar", 73400320, 12));
    v.push_back(entry("theme.mp3", false, "audio/mpeg", 5123456, 13));
    v.push_back(entry("holiday.png", false, "image/png", 1823456, 14));
    return v;
}

// Builds a projection with only residency and transfer phase set; the phase defaults to Idle, and
// callers set policy, replicas or last_error afterwards.
model::AvailabilityProjection availability(model::Residency residency, model::TransferPhase phase = model::TransferPhase::Idle)
{
    model::AvailabilityProjection a;
    a.residency = residency;
    a.transfer.phase = phase;
    return a;
}

// One entry per badge state, in the order of the badge table.
std::vector<FileEntry> badge_entries()
{
    using namespace model;
    std::vector<FileEntry> v;
    // Each badge entry uses its position as the day number, so the rows carry different dates and
    // keep the badge table's order.
    auto add = [&](std::string name, std::optional<AvailabilityProjection> a, std::optional<SyncState> sync = {}) {
        auto e = entry(std::move(name), false, "application/vnd.oasis.opendocument.text", 18000, int(v.size()));
        e.availability = std::move(a);
        e.sync = sync;
        v.push_back(std::move(e));
    };
    // A downloading transfer with a last error recorded is the failed state here.
    auto failed = availability(ResidencyNotResident {}, TransferPhase::Downloading);
    failed.transfer.last_error = "connection reset";
    add("Failed.odt", failed);
    add("Queued.odt", availability(ResidencyNotResident {}, TransferPhase::Queued));
    add("Downloading.odt", availability(ResidencyPartial { 100 }, TransferPhase::Downloading));
    add("Uploading.odt", availability(ResidencyResident { 100 }, TransferPhase::Uploading));
    add("Online only.odt", availability(ResidencyNotResident {}));
    add("Partly offline.odt", availability(ResidencyPartial { 100 }));
    auto pinned = availability(ResidencyResident { 100 });
    pinned.policy = StoragePolicy::Pinned;
    add("Kept offline.odt", pinned);
    auto durable = availability(ResidencyResident { 100 });
    durable.replicas = ReplicasKnown { 3, 2 };
    add("Replicated.odt", durable);
    auto single = availability(ResidencyResident { 100 });
    single.replicas = ReplicasKnown { 1, 0 };
    add("Offline, 1 copy.odt", single);
    add("Offline.odt", availability(ResidencyResident { 100 }));
    // The last four have no availability and rely on the sync state alone, and Plain.odt has
    // neither, so it shows no badge.
    add("Local copy.odt", std::nullopt, SyncState::Local);
    add("Projected.odt", std::nullopt, SyncState::Projected);
    add("Fetching.odt", std::nullopt, SyncState::Downloading);
    add("Plain.odt", std::nullopt);
    return v;
}

// Stands in for the thumbnail service: a painted landscape for every image file.
class PaintedThumbnails final : public views::ThumbnailProvider {
public:
    // Only image and video types get a picture; others get nullptr and keep their normal icon. The
    // name length seeds the drawing: "holiday.png" has 11 characters, giving sky green 0.62 + 0.02
    // × 1 and a sun at x 80 + 10 × 4 = 120. The returned shared_ptr owns the surface and frees it
    // with cairo_surface_destroy.
    std::shared_ptr<cairo_surface_t> thumbnail(FileEntry const& entry) override
    {
        if (!entry.mime.starts_with("image/") && !entry.mime.starts_with("video/"))
            return nullptr;
        int const seed = int(entry.name.size());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 192);
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 192);
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.98, 0.62 + 0.02 * (seed % 5), 0.35);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.45, 0.30, 0.62);
        cairo_set_source(cr, sky);
        cairo_paint(cr);
        cairo_pattern_destroy(sky);
        cairo_set_source_rgb(cr, 1.0, 0.9, 0.6);
        cairo_arc(cr, 80 + 10 * (seed % 7), 80, 26, 0, 6.3);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.16, 0.24, 0.36);
        cairo_move_to(cr, 0, 192);
        cairo_line_to(cr, 0, 130);
        cairo_curve_to(cr, 70, 100, 140, 160, 256, 120);
        cairo_line_to(cr, 256, 192);
        cairo_fill(cr);
        cairo_destroy(cr);
        return { surface, cairo_surface_destroy };
    }
    // Categories come from views::fallback_category, and busy is always false, so the view never
    // waits on this provider.
    int category(FileEntry const& entry) override { return views::fallback_category(entry); }
    bool busy() const override { return false; }
};

// One PNG's settings; select runs on a fresh SelectionModel, and hover and renaming are entry
// indices.
struct Shot {
    std::string file;
    Size size;
    std::vector<FileEntry> entries;
    bool grid = false;
    int zoom = 0;
    double text_scale = 1;
    double scroll = 0;
    std::function<void(SelectionModel&)> select;
    std::optional<std::size_t> hover;
    std::optional<std::size_t> renaming;
    bool empty_page = false;
    bool thumbnails = false;
};

void render(Shot const& shot, std::filesystem::path const& out)
{
    Theme theme = Theme::shot();
    theme.text_scale = shot.text_scale;
    Context ctx;
    ctx.theme = &theme;
    command::CommandQueue queue;
    views::FileView view(queue);
    // The provider lives on this stack frame and the view is given only its address, so it must
    // not outlive this call, which it does not since the view is local too.
    PaintedThumbnails painted;
    if (shot.thumbnails)
        view.set_thumbnails(&painted);
    // The selection is sized to the entries and filled by the shot's callback before the view
    // receives it.
    SelectionModel selection(shot.entries.size());
    if (shot.select)
        shot.select(selection);
    view.set_model(&shot.entries, &selection, shot.zoom);
    view.set_grid_mode(shot.grid);
    view.set_renaming(shot.renaming);
    view.build_layout(ctx);
    Rect const viewport { 0, 0, shot.size.width, shot.size.height };
    // The laid-out height is at least the viewport's, and the layout is shifted up by scroll, so
    // scroll 150 moves rows 150 px up while the clip stays on the visible window.
    double const height = std::max(view.content_size(viewport.width()).height, viewport.height());
    view.apply_layout(Rect::from_xywh(0, -shot.scroll, viewport.width(), height), ctx);
    view.set_visible_clip(viewport);
    // The pointer rests 60% of the way across the row at its vertical centre.
    if (shot.hover) {
        Rect const r = view.row_rect(*shot.hover);
        view.handle_event(PointerMoveEvent { { r.left + r.width() * 0.6, r.center().y } }, ctx);
    }
    // Focus is given only to shots with a selection, so those show the focused selection look.
    if (shot.select)
        view.set_focus(true);

    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(shot.size.width * 2), int(shot.size.height * 2)));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, 2, 2);
    fill_rect(cr, viewport, theme.content_background);
    // The empty page replaces the view entirely; the trash variant is picked from the file name,
    // so only empty-trash.png gets it.
    if (shot.empty_page)
        views::paint_empty_folder(cr, viewport, shot.file.find("trash") != std::string::npos, theme);
    else
        view.draw(cr, ctx);
    // When a rename is active the editor's box is painted here as a filled rounded rect with a 2
    // px focus ring.
    if (auto editor = view.rename_editor_rect()) {
        fill_rounded(cr, *editor, 6, theme.content_background);
        stroke_rounded(cr, *editor, 6, theme.focus_ring, 2);
    }
    cairo_destroy(cr);
    if (auto written = write_png(surface.get(), out / shot.file); !written)
        std::fprintf(stderr, "file_view_gallery: %s\n", written.error().c_str());
    else
        std::printf("wrote %s\n", (out / shot.file).c_str());
}

}

int main(int argc, char** argv)
{
    std::filesystem::path const out = argc > 1 ? argv[1] : "file_view_gallery";
    auto const docs = documents();
    auto const badges = badge_entries();
    // Selects entry 3 alone, then applies a click on entry 6 with the flags true and false.
    auto select_some = [](SelectionModel& s) {
        s.select_only(3);
        s.apply_click(6, true, false);
    };
    std::vector<Shot> shots;
    // Zoom -2 is written m2, giving list-zoomm2.png, list-zoom0.png and list-zoom6.png plus the
    // grid equivalents.
    for (int zoom : { -2, 0, 6 }) {
        std::string const z = zoom < 0 ? "m" + std::to_string(-zoom) : std::to_string(zoom);
        shots.push_back({ .file = "list-zoom" + z + ".png", .size = { 900, 560 }, .entries = docs, .zoom = zoom,
            .select = select_some, .hover = 1 });
        shots.push_back({ .file = "grid-zoom" + z + ".png", .size = { 900, 560 }, .entries = docs, .grid = true, .zoom = zoom,
            .select = select_some, .hover = 1 });
    }
    shots.push_back({ .file = "badges-list.png", .size = { 760, 540 }, .entries = badges });
    shots.push_back({ .file = "badges-grid.png", .size = { 1000, 620 }, .entries = badges, .grid = true });
    // longs is a copy of docs, so the renames touch only these two shots: Q3 budget.ods and
    // README.md get the long names.
    auto longs = docs;
    longs[4].name = "A very long file name that keeps going well past the width of its column - final (3).ods";
    longs[5].name = "Another remarkably long name for a grid tile.md";
    shots.push_back({ .file = "long-name-list.png", .size = { 640, 300 }, .entries = longs });
    shots.push_back({ .file = "long-name-grid.png", .size = { 640, 420 }, .entries = longs, .grid = true });
    shots.push_back({ .file = "list-narrow.png", .size = { 330, 300 }, .entries = docs });
    shots.push_back({ .file = "list-medium.png", .size = { 500, 300 }, .entries = docs });
    shots.push_back({ .file = "grid-narrow.png", .size = { 300, 420 }, .entries = docs, .grid = true });
    shots.push_back({ .file = "list-scrolled.png", .size = { 900, 300 }, .entries = docs, .scroll = 150, .select = select_some });
    shots.push_back({ .file = "list-large-text.png", .size = { 900, 560 }, .entries = docs, .text_scale = 1.5 });
    shots.push_back({ .file = "grid-large-text.png", .size = { 900, 560 }, .entries = docs, .grid = true, .text_scale = 1.5 });
    shots.push_back({ .file = "list-rename.png", .size = { 900, 300 }, .entries = docs, .renaming = 4 });
    shots.push_back({ .file = "grid-rename.png", .size = { 900, 300 }, .entries = docs, .grid = true, .renaming = 4 });
    // Sets sync states on Projects, launch-video.mp4 and holiday.png, so thumbnails and sync
    // badges appear together.
    auto pictures = docs;
    pictures[2].sync = model::SyncState::Local;
    pictures[9].sync = model::SyncState::Projected;
    pictures[13].sync = model::SyncState::Downloading;
    shots.push_back({ .file = "grid-thumbnails.png", .size = { 900, 420 }, .entries = pictures, .grid = true, .zoom = 2,
        .thumbnails = true });
    shots.push_back({ .file = "list-thumbnails.png", .size = { 900, 560 }, .entries = pictures, .zoom = 1, .thumbnails = true });
    // Both empty shots have no entries; only their file names differ, which picks the trash page.
    shots.push_back({ .file = "empty-folder.png", .size = { 700, 420 }, .empty_page = true });
    shots.push_back({ .file = "empty-trash.png", .size = { 700, 420 }, .empty_page = true });
    for (auto const& shot : shots)
        render(shot, out);
    return 0;
}
