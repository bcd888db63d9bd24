// Thumbnails of a folder of photographs: the service, which renders every picture in a limited process
// of its own, against rendering them in the calling process as the service used to, both on two threads
// and both writing their cache files. Also the service answering from the shared folder afterwards.
#include "bench/support/bench_support.hpp"
#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/private_files.hpp"
#include "platform/services/thumbnails/thumbnail_render.hpp"
#include "platform/services/thumbnails/thumbnail_service.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::services;

namespace {

// The in-process renderer and the service both use this count, so two workers are compared with
// two.
constexpr unsigned threads = 2;

fs::path g_root;
std::vector<fs::path> g_pictures;
// g_round numbers each iteration's folder, so no round can find cache or shared files from an
// earlier one.
int g_round = 0;

// A photograph's worth of detail: soft gradients, a few shapes and sensor-like noise.
std::vector<unsigned char> photo_pixels(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-10, 10);
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    // The disc's centre moves with seed: seed 3 puts cx at width*4/8, the middle, and seed 6 puts
    // it at width*7/8.
    int const cx = width * int(seed % 7 + 1) / 8, cy = height / 2, radius = height / 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool const disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius;
            // Red rises from left to right and green from top to bottom, and blue depends on the
            // disc and on seed; noise of ±10 is then added and clamped to 0..255.
            int const base[3] = { 40 + 180 * x / width, 60 + 120 * y / height, disc ? 200 : 90 + int(seed % 50) };
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t(std::clamp(base[c] + noise(random), 0, 255));
        }
    }
    return rgb;
}

void write_jpeg(fs::path const& path, int width, int height, unsigned seed)
{
    auto const rgb = photo_pixels(width, height, seed);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 lets TurboJPEG use width*3 as the row length for TJPF_RGB, with 4:2:0 subsampling at
    // quality 88; the library allocates jpeg, which is released with tjFree.
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 88, 0) != 0)
        std::abort();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(jpeg), std::streamsize(size));
    tjFree(jpeg);
    tjDestroy(handle);
}

// A screenshot: flat panels and lines of "text".
void write_png(fs::path const& path, int width, int height, unsigned seed)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.3 + 0.05 * (seed % 8), 0.6);
    cairo_rectangle(cr, 0, 0, width / 5.0, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    // Rows of "text" run every 18 px from y = 40 while they fit; each row has twelve words whose
    // widths of 20 to 64 px vary with seed, line and word.
    for (int line = 0; line * 18 + 40 < height; ++line)
        for (int word = 0; word < 12; ++word)
            cairo_rectangle(cr, width / 5.0 + 30 + word * 70, 40 + line * 18, 20 + (seed * 7 + line * 13 + word * 29) % 45, 9);
    // The rectangles pile up in one path and are all filled by this single cairo_fill.
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

void create_pictures()
{
    bool const small = files_bench::small();
    // By default 160 JPEG photos and 40 PNG screenshots are made, and 8 and 4 in the small run.
    std::size_t const photos = small ? 8 : 160, screenshots = small ? 4 : 40;
    for (std::size_t i = 0; i < photos; ++i) {
        g_pictures.push_back(g_root / ("photo-" + std::to_string(i) + ".jpg"));
        write_jpeg(g_pictures.back(), small ? 800 : 1600, small ? 600 : 1200, unsigned(i));
    }
    for (std::size_t i = 0; i < screenshots; ++i) {
        g_pictures.push_back(g_root / ("screen-" + std::to_string(i) + ".png"));
        write_png(g_pictures.back(), small ? 640 : 1280, small ? 400 : 800, unsigned(i));
    }
}

// What the service did before the sandbox: decode, scale, encode and store in its own threads.
void render_in_process(fs::path const& cache)
{
    if (!ensure_private_folder(cache))
        std::abort();
    // Workers take pictures from a shared atomic counter; each next++ hands out a unique index, so
    // no picture is rendered twice and a faster thread simply takes more.
    std::atomic<std::size_t> next { 0 };
    auto work = [&] {
        for (std::size_t i = next++; i < g_pictures.size(); i = next++) {
            auto fd = open_regular_file(g_pictures[i]);
            if (!fd)
                std::abort();
            // Thumbnails are rendered at 256, and the descriptor is closed before the result is
            // checked.
            auto surface = render_thumbnail(RenderKind::Picture, *fd, 256);
            ::close(*fd);
            if (!surface)
                std::abort();
            auto png = encode_png(surface->get());
            // Cache files are named by picture index, for example 5.png, so the two threads never
            // write the same name.
            if (!png || !write_private_file(cache, std::to_string(i) + ".png", *png))
                std::abort();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work);
    for (auto& w : workers)
        w.join();
}

ThumbnailStats service_round(fs::path const& folder)
{
    ThumbnailServiceOptions options;
    options.cache_folder = folder / "cache";
    options.shared_folder = folder / "shared";
    options.threads = threads;
    // Each call makes a new service, so a second call on the same folder can only find the first
    // call's results through files on disk.
    auto service = ThumbnailService::create_with(options);
    if (!service)
        std::abort();
    for (auto const& path : g_pictures) {
        ThumbnailRequest request;
        request.path = path;
        (*service)->lookup(request);
    }
    // The timing lasts until wait_idle returns, not just until the requests are issued; waiting
    // longer than ten minutes aborts.
    if (!(*service)->wait_idle(std::chrono::minutes(10)))
        std::abort();
    return (*service)->stats();
}

void BM_sandboxed_against_in_process(benchmark::State& state)
{
    double total_in_process = 0, total_sandboxed = 0, total_from_disk = 0;
    for (auto _ : state) {
        fs::path const round = g_root / ("round-" + std::to_string(g_round++));
        double const in_process = files_bench::timed([&] { render_in_process(round / "in-process"); });
        ThumbnailStats cold, warm;
        // The first round on an empty folder must render every picture, and the second round on
        // the same folder must answer every picture from disk; anything else aborts.
        double const sandboxed = files_bench::timed([&] { cold = service_round(round); });
        double const from_disk = files_bench::timed([&] { warm = service_round(round); });
        if (cold.rendered != g_pictures.size() || warm.from_disk != g_pictures.size())
            std::abort();
        // The sandboxed time is what the framework reports; the in-process and from-disk totals
        // are used only in the ratios.
        state.SetIterationTime(sandboxed);
        total_in_process += in_process;
        total_sandboxed += sandboxed;
        total_from_disk += from_disk;
        // Each round's folder is removed, so the disk holds only one round at a time.
        fs::remove_all(round);
    }
    state.counters["pictures"] = double(g_pictures.size());
    // This prints sandboxed over in-process; for example, 3.0 s against 2.0 s prints "ratio
    // thumbnails_sandboxed/in_process: 1.50".
    files_bench::report_ratio(state, "thumbnails_sandboxed", "in_process", total_sandboxed, total_in_process);
    state.counters["shared_folder_ratio"] = total_from_disk / total_in_process;
    std::printf("ratio thumbnails_shared_folder/in_process: %.2f\n", total_from_disk / total_in_process);
}

}

BENCHMARK(BM_sandboxed_against_in_process)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The scratch folder is made here, before any picture, and run_all removes it with everything
    // in it after the benchmarks.
    g_root = files_bench::scratch_root("files-bench-thumbnails");
    create_pictures();
    return files_bench::run_all(argc, argv, g_root);
}
