// The thumbnail service (cold, then from its disk cache) against a bare sequential decode-and-scale loop.
#include "platform/services/thumbnails/thumbnail_service.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::services::ThumbnailRequest;
using platform::services::ThumbnailService;

namespace {

fs::path g_root;
std::vector<fs::path> g_pictures;
double g_sum_cold = 0, g_sum_warm = 0;
int g_rounds = 0;

bool small_run() { return std::getenv("FILES_BENCH_SMALL") != nullptr; }

void create_pictures(std::size_t count, int width, int height)
{
    std::string pattern = (fs::temp_directory_path() / "files-bench-thumbnails-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_root = pattern;
    for (std::size_t i = 0; i < count; ++i) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* gradient = cairo_pattern_create_radial(width / 2.0, height / 2.0, 1, width / 2.0, height / 2.0, width);
        cairo_pattern_add_color_stop_rgb(gradient, 0, 0.1 * double(i % 10), 0.5, 0.7);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 0.9, 0.2, 0.1);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_pattern_destroy(gradient);
        cairo_destroy(cr);
        auto path = g_root / ("picture-" + std::to_string(i) + ".png");
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        g_pictures.push_back(path);
    }
}

// What any thumbnailer does at least: decode each picture and scale it to 256 pixels, one after another.
void baseline_decode_and_scale()
{
    for (auto const& path : g_pictures) {
        cairo_surface_t* source = cairo_image_surface_create_from_png(path.c_str());
        int const w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
        double const scale = 256.0 / std::max(w, h);
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * scale), int(h * scale));
        cairo_t* cr = cairo_create(out);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(out));
        cairo_surface_destroy(out);
        cairo_surface_destroy(source);
    }
}

double service_round(fs::path const& cache)
{
    auto const start = std::chrono::steady_clock::now();
    auto service = ThumbnailService::create(cache);
    if (!service)
        std::abort();
    for (auto const& path : g_pictures) {
        ThumbnailRequest request;
        request.path = path;
        (*service)->lookup(request);
    }
    if (!(*service)->wait_idle(std::chrono::minutes(5)))
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double seconds_of(void (*work)())
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_service_against_baseline(benchmark::State& state)
{
    for (auto _ : state) {
        fs::path const cache = g_root / ("cache-" + std::to_string(g_rounds));
        double const baseline = seconds_of(baseline_decode_and_scale);
        double const cold = service_round(cache);
        double const warm = service_round(cache);
        state.SetIterationTime(cold);
        g_sum_cold += cold / baseline;
        g_sum_warm += warm / baseline;
        ++g_rounds;
        fs::remove_all(cache);
    }
    state.counters["cold/baseline"] = g_sum_cold / g_rounds;
    state.counters["disk_cache/baseline"] = g_sum_warm / g_rounds;
}

}

BENCHMARK(BM_service_against_baseline)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bool const small = small_run();
    create_pictures(small ? 6 : 40, small ? 800 : 3000, small ? 600 : 2000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_rounds > 0) {
        std::printf("ratio thumbnails_cold/baseline: %.2f\n", g_sum_cold / g_rounds);
        std::printf("ratio thumbnails_disk_cache/baseline: %.2f\n", g_sum_warm / g_rounds);
    }
    std::error_code ec;
    fs::remove_all(g_root, ec);
    benchmark::Shutdown();
}
