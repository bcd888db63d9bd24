// A list-view frame of text: 40 rows × 4 columns into a 1280×800 ARGB surface,
// drawn with the caching TextRenderer and with a bare Pango loop that builds every layout anew.

#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// The surface size is fixed at compile time; each Frame creates one ARGB surface of this size and
// every frame of both draw loops paints into it.
constexpr int width = 1280;
constexpr int height = 800;
constexpr int rows = 40;
constexpr double row_height = 20;
// Each column is {x, width} in pixels. A cell's box starts at the column's x and at r *
// row_height, and the width bounds the text so long values ellipsize in the middle. Column 0, for
// example, starts at 40 and gives the long names 560 pixels.
constexpr double columns[4][2] = { { 40, 560 }, { 620, 120 }, { 760, 260 }, { 1040, 220 } };

struct Frame {
    // Default member initializers run in declaration order, so the surface exists before cr is
    // created on it; the destructor releases them in the reverse order.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    std::vector<std::string> cells;

    Frame()
    {
        for (int r = 0; r < rows; ++r) {
            // Four cells are pushed per row in column order, so cell (r, c) sits at index r * 4 +
            // c. For row 3 the size cell is 3 * 37 % 900 + 1 = 112, giving "112.3 kB".
            cells.push_back("Project notes " + std::to_string(r) + " — meeting minutes and follow-ups, final version.odt");
            cells.push_back(std::to_string(r * 37 % 900 + 1) + "." + std::to_string(r % 10) + " kB");
            cells.push_back(std::to_string(r % 28 + 1) + " Nov 2026, 1" + std::to_string(r % 10) + ":0" + std::to_string(r % 6));
            cells.push_back(r % 3 ? "OpenDocument text" : "Folder");
        }
    }
    ~Frame()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // Painting the whole surface white each time means every frame draws the same text over the
    // same background.
    void clear() const
    {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
};

TextStyle row_style()
{
    TextStyle s;
    s.size = 13;
    s.ellipsize = Ellipsize::Middle;
    return s;
}

void draw_cached(Frame const& f)
{
    f.clear();
    // The one shared renderer is reused across all frames, so whatever it caches stays filled from
    // one call to the next.
    auto& tr = TextRenderer::shared();
    TextStyle const s = row_style();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            tr.draw_text(f.cr, f.cells[r * 4 + c], Rect::from_xywh(columns[c][0], r * row_height, columns[c][1], row_height), s);
    // Flushing completes pending drawing into the image surface, so both loops end a frame with
    // the same finished work.
    cairo_surface_flush(f.surface);
}

void draw_bare(Frame const& f)
{
    f.clear();
    // The baseline builds its font description once per frame but creates, measures and frees a
    // new layout for every one of the 160 cells.
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
    cairo_set_source_rgb(f.cr, 0.12, 0.14, 0.16);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c) {
            PangoLayout* layout = pango_cairo_create_layout(f.cr);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_width(layout, int(columns[c][1] * PANGO_SCALE));
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
            std::string const& text = f.cells[r * 4 + c];
            pango_layout_set_text(layout, text.data(), int(text.size()));
            int h = 0;
            pango_layout_get_pixel_size(layout, nullptr, &h);
            // Centres the text vertically in its 20-pixel row: a layout 15 pixels tall in row 2
            // starts at 40 + (20 - 15) / 2 = 42.5.
            cairo_move_to(f.cr, columns[c][0], r * row_height + (row_height - h) / 2);
            pango_cairo_show_layout(f.cr, layout);
            g_object_unref(layout);
        }
    pango_font_description_free(font);
    cairo_surface_flush(f.surface);
}

void BM_TextFrameCached(benchmark::State& state)
{
    Frame f;
    // One untimed frame first fills the shared renderer's caches, so only warm frames are
    // measured; the bare loop keeps nothing between frames to warm.
    draw_cached(f);
    for (auto _ : state)
        draw_cached(f);
}
BENCHMARK(BM_TextFrameCached)->Unit(benchmark::kMillisecond);

void BM_TextFrameBarePango(benchmark::State& state)
{
    Frame f;
    for (auto _ : state)
        draw_bare(f);
}
BENCHMARK(BM_TextFrameBarePango)->Unit(benchmark::kMillisecond);

template <class F>
double median_ms(F&& frame, int frames)
{
    Frame f;
    frame(f); // warm caches and fonts
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        auto const t0 = std::chrono::steady_clock::now();
        frame(f);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // nth_element places only the middle element, which is all the median needs; with 60 frames it
    // takes index 30, the upper of the two middle values.
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Setting FILES_BENCH_SMALL to any value cuts the manual median runs to 5 frames.
    int const frames = std::getenv("FILES_BENCH_SMALL") ? 5 : 60;
    double const cached = median_ms(draw_cached, frames);
    double const bare = median_ms(draw_bare, frames);
    std::printf("median frame cached: %.3f ms\n", cached);
    std::printf("median frame bare pango: %.3f ms\n", bare);
    // A ratio below 1 means the caching renderer draws a frame faster than the bare Pango loop.
    std::printf("ratio cached/baseline: %.3f\n", cached / bare);
    return 0;
}
