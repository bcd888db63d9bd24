// The file view's draw cost and memory: a list of a million entries against one of a hundred at the
// same window size, a full 1280 × 800 frame against a bare Cairo + Pango loop of 40 rows × 4
// columns, and the memory per shown entry.

#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "views/file_view/file_view.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using namespace file_explorer;

namespace {

// The same size is used for the surface, the layout and the visible clip.
constexpr int width = 1280;
constexpr int height = 800;

// Only the variable's presence is checked, so any value, even an empty one, selects the small run.
bool small() { return std::getenv("FILES_BENCH_SMALL") != nullptr; }
std::size_t large_count() { return small() ? 10'000 : 1'000'000; }

std::vector<model::FileEntry> make_entries(std::size_t n)
{
    // The three tables line up by index, and i % 5 picks one kind per entry.
    static char const* const mimes[] = { "text/plain", "image/png", "application/pdf", "text/x-c++src", "video/mp4" };
    static char const* const stems[] = { "Project notes", "holiday", "report", "main", "clip" };
    static char const* const exts[] = { ".txt", ".png", ".pdf", ".cpp", ".mp4" };
    std::vector<model::FileEntry> v(n);
    // A fixed base time keeps every run's dates the same.
    auto const base = std::chrono::system_clock::time_point(std::chrono::seconds(1790000000));
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = v[i];
        std::size_t const k = i % 5;
        e.name = std::string(stems[k]) + " " + std::to_string(i) + exts[k];
        e.path = "/home/user/Documents/big-folder/" + e.name;
        e.mime = mimes[k];
        e.size = 1000 + i * 37 % 9'000'000;
        e.modified = base + std::chrono::seconds(i * 61);
        // Every 17th entry is a folder: 0, 17, 34, ….
        e.is_dir = i % 17 == 0;
    }
    return v;
}

struct Surface {
    // The members are initialized in declaration order, so surface exists before cr is created on
    // it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    ~Surface()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void clear() const
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
};

// A laid-out list (or grid) scrolled to its middle, as the scroller would place it.
struct ListScene {
    std::vector<model::FileEntry> entries;
    SelectionModel selection;
    command::CommandQueue queue;
    views::FileView view { queue };
    Context ctx;

    ListScene(std::size_t n, int zoom, bool grid = false)
        : entries(make_entries(n))
        , selection(n)
    {
        // One row in the middle is selected, so the selection is drawn inside the scrolled frame.
        selection.select_only(n / 2);
        view.set_model(&entries, &selection, zoom);
        view.set_grid_mode(grid);
        view.build_layout(ctx);
        double const content = view.content_size(width).height;
        // Half the content, kept from scrolling past the end and from going below 0: with 1,000 px
        // of content, min(500, 200) gives 200.
        double const scroll = std::max(0.0, std::min(content / 2, content - height));
        // A negative y shifts the content up by the scroll; the height is at least the window's.
        view.apply_layout(Rect::from_xywh(0, -scroll, width, std::max(content, double(height))), ctx);
        // Only what falls inside the window is drawn.
        view.set_visible_clip({ 0, 0, width, height });
        view.set_focus(true);
    }
    void frame(Surface const& s)
    {
        s.clear();
        view.draw(s.cr, ctx);
        cairo_surface_flush(s.surface);
    }
};

// The baseline: 40 rows of four columns with Pango layouts made anew each frame.
struct BareRows {
    std::vector<std::string> cells;
    BareRows()
    {
        auto const entries = make_entries(40);
        for (auto const& e : entries) {
            cells.push_back(e.name);
            cells.push_back(std::to_string(e.size / 1000) + " kB");
            // The day comes from the size (1 to 28), so the dates vary without any real time being
            // used.
            cells.push_back("11/" + std::to_string(e.size % 28 + 1) + "/2026, 10:42 AM");
            cells.push_back(std::string(e.mime));
        }
    }
    void frame(Surface const& s) const
    {
        s.clear();
        static constexpr double columns[4][2] = { { 40, 640 }, { 700, 120 }, { 840, 200 }, { 1060, 200 } };
        // The font and every layout are made and freed within each frame, so the baseline pays
        // that cost every time.
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
        cairo_set_source_rgb(s.cr, 0.12, 0.14, 0.16);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 4; ++c) {
                PangoLayout* layout = pango_cairo_create_layout(s.cr);
                pango_layout_set_font_description(layout, font);
                pango_layout_set_width(layout, int(columns[c][1] * PANGO_SCALE));
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
                auto const& text = cells[std::size_t(r * 4 + c)];
                pango_layout_set_text(layout, text.data(), int(text.size()));
                // Rows are 20 px apart, so 40 rows fill the 800 px height.
                cairo_move_to(s.cr, columns[c][0], r * 20.0 + 2);
                pango_cairo_show_layout(s.cr, layout);
                g_object_unref(layout);
            }
        pango_font_description_free(font);
        cairo_surface_flush(s.surface);
    }
};

template <class F>
double median_ms(F&& frame, int frames)
{
    // One untimed frame first, so cache warm-up is not in the median.
    frame(); // fonts and layout caches
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        auto const t0 = std::chrono::steady_clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // nth_element only partly orders the times; with an even count the upper of the two middle
    // values is taken.
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

long resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // The second field of statm is resident pages, counted here as 4096 bytes each.
    return resident * 4096;
}

void BM_ListDraw(benchmark::State& state)
{
    Surface s;
    ListScene scene(std::size_t(state.range(0)), 0);
    for (auto _ : state)
        scene.frame(s);
}
// 100 and 10,000 entries at zoom 0 show whether draw time grows with the list.
BENCHMARK(BM_ListDraw)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_GridDraw(benchmark::State& state)
{
    Surface s;
    ListScene scene(std::size_t(state.range(0)), 0, true);
    for (auto _ : state)
        scene.frame(s);
}
BENCHMARK(BM_GridDraw)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BareRows(benchmark::State& state)
{
    Surface s;
    BareRows rows;
    for (auto _ : state)
        rows.frame(s);
}
BENCHMARK(BM_BareRows)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    // The registered benchmarks run first, then the hand-timed measurements below.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    int const frames = small() ? 5 : 200;
    std::size_t const big = large_count();
    Surface s;

    // Zoom −2 shows the most rows at once: 33 rows of 23.8 px plus the header at 1280 × 800.
    ListScene hundred(100, -2);
    // before and after bracket the large scene's creation and its timed frames, so memory per
    // entry includes whatever the drawing keeps.
    long const before = resident_bytes();
    // Made on the heap and kept alive until after the second reading.
    auto scene = std::make_unique<ListScene>(big, -2);
    double const big_ms = median_ms([&] { scene->frame(s); }, frames);
    long const after = resident_bytes();
    double const hundred_ms = median_ms([&] { hundred.frame(s); }, frames);
    BareRows bare;
    double const bare_ms = median_ms([&] { bare.frame(s); }, frames);
    // The visible range gives how many rows the large scene actually drew.
    auto const range = scene->view.visible_range();

    std::printf("entries: %zu (rows drawn %zu)\n", big, range.end - range.begin);
    std::printf("median draw %zu entries: %.3f ms\n", big, big_ms);
    std::printf("median draw 100 entries: %.3f ms\n", hundred_ms);
    std::printf("ratio draw_large/draw_100: %.3f\n", big_ms / hundred_ms);
    // The same median as the large list, now reported as the full-frame cost.
    std::printf("median full frame 1280x800: %.3f ms\n", big_ms);
    std::printf("median bare cairo+pango 40x4: %.3f ms\n", bare_ms);
    std::printf("ratio frame/baseline: %.3f\n", big_ms / bare_ms);
    std::printf("sizeof(FileEntry): %zu bytes\n", sizeof(model::FileEntry));
    std::printf("memory per entry: %.1f bytes\n", double(after - before) / double(big));
    return 0;
}
