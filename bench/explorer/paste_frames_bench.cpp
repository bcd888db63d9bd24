// Frame time of the explorer while a paste copies a large file in the background, against the
// frame time of the same window at rest, and the single blocked frame a paste on the
// user-interface thread would cost. Frames are paced at 60 per second, as a window's are.
// FILES_BENCH_SMALL=1: a 16 MB file; otherwise 1 GB. FILES_BENCH_DIR chooses the scratch folder.
#include "bench/support/bench_support.hpp"
#include "files_app/explorer_resources.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "fileops/transfer.hpp"
#include "platform/ui/offscreen_renderer.hpp"

#include <algorithm>
#include <fstream>
#include <thread>

namespace {

namespace stdfs = std::filesystem;
using file_explorer::files_app::FileExplorerWidget;
using namespace std::chrono_literals;

// 16 ms is a little under a 60 Hz frame (about 16.7 ms).
constexpr auto frame_interval = 16ms;

struct FrameTimes {
    double mean_ms = 0;
    double p95_ms = 0;
    double max_ms = 0;
    // A zero-based index into the frames of this run, which frames counts.
    std::size_t max_at = 0; // which frame was the slowest
    std::size_t frames = 0;
};

// Runs frames (sync, layout, draw) every 16 ms while `going` holds, or `count` frames.
template <class Going>
FrameTimes run_frames(FileExplorerWidget& widget, platform::ui::OffscreenRenderer& renderer, cairo_surface_t* surface,
    Going going, std::size_t count)
{
    FrameTimes times;
    std::vector<double> all;
    // count 0 removes the frame limit, so only going stops the loop.
    while (going() && (count == 0 || times.frames < count)) {
        auto const start = std::chrono::steady_clock::now();
        // The context's clock is set to each frame's start, so anything drawn against time sees
        // real time.
        renderer.context().now = start;
        renderer.layout(widget);
        platform::ui::paint_frame(surface, widget, renderer.context(), 1.0);
        cairo_surface_flush(surface);
        auto const spent = std::chrono::steady_clock::now() - start;
        double const ms = std::chrono::duration<double, std::milli>(spent).count();
        all.push_back(ms);
        if (ms > times.max_ms) {
            times.max_ms = ms;
            times.max_at = times.frames;
        }
        ++times.frames;
        // A frame that takes longer than the interval gets no sleep, and there is no catching up
        // afterwards.
        if (spent < frame_interval)
            std::this_thread::sleep_for(frame_interval - spent);
    }
    if (!all.empty()) {
        double total = 0;
        for (double ms : all)
            total += ms;
        times.mean_ms = total / static_cast<double>(all.size());
        std::sort(all.begin(), all.end());
        // With 60 frames the index is 57, the 58th fastest frame.
        times.p95_ms = all[all.size() * 95 / 100];
    }
    return times;
}

void BM_FramesWhilePasting(benchmark::State& state)
{
    // Overwrites the variable with an empty value (the third argument 1) before the widget is
    // made.
    setenv("ZARN_WORKSPACE_ROOTS", "", 1);
    auto const root = files_bench::scratch_root("bench-paste-frames");
    std::uintmax_t const size = files_bench::small() ? std::uintmax_t(16) << 20 : std::uintmax_t(1) << 30;
    stdfs::create_directories(root / "source");
    {
        // An empty file is created and then extended by resize_file, so its size is set without
        // the data being written.
        std::ofstream { root / "source" / "big.bin" };
    }
    stdfs::resize_file(root / "source" / "big.bin", size);

    FileExplorerWidget widget(std::nullopt, root);
    platform::ui::OffscreenRenderer renderer({ 1280, 800 });
    platform::ui::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 800));
    platform::ui::ActionArgs none;
    widget.controller().navigate(root / "source");
    // at(0) is big.bin, the only entry in source; at throws if the listing is empty.
    auto const id = file_explorer::files_app::entry_resource_id(widget.state().entries.at(0));
    (void)widget.invoke("files.entry-command", 1, nlohmann::json::array({ "copy", id }), none);

    int round = 0;
    for (auto _ : state) {
        // round is bumped here, so the first pass uses dest-0 and blocked-1.
        auto const dest = root / ("dest-" + std::to_string(round++));
        stdfs::create_directories(dest);
        widget.controller().navigate(dest);
        // What one frame cost when the paste ran on the user-interface thread: the whole copy.
        auto const blocked_dest = root / ("blocked-" + std::to_string(round));
        stdfs::create_directories(blocked_dest);
        // timed's result is scaled by 1000 for milliseconds; the whole copy runs synchronously
        // here, as one frame on the user-interface thread would.
        double const blocked_ms = 1000 * files_bench::timed([&] {
            (void)file_explorer::fileops::paste_items({ file_explorer::model::RawPath(root / "source" / "big.bin") },
                file_explorer::model::RawPath(blocked_dest), false);
        });
        // 60 frames at rest, about one second, give the baseline.
        auto const idle = run_frames(widget, renderer, surface.get(), [] { return true; }, 60);
        (void)widget.invoke("files.paste", 1, nullptr, none);
        // The clock starts after the paste is invoked, so paste_ms covers the background copy
        // while frames are drawn.
        auto const started = std::chrono::steady_clock::now();
        // count is 0, so frames run for as long as the controller reports an operation running.
        auto const busy = run_frames(widget, renderer, surface.get(),
            [&] { return widget.controller().file_operation_running(); }, 0);
        double const paste_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        state.counters["idle_frame_ms"] = idle.mean_ms;
        state.counters["paste_frame_ms"] = busy.mean_ms;
        state.counters["paste_frame_p95_ms"] = busy.p95_ms;
        state.counters["paste_frame_max_ms"] = busy.max_ms;
        state.counters["paste_ms"] = paste_ms;
        state.counters["paste_frames"] = static_cast<double>(busy.frames);
        state.counters["blocked_frame_ms"] = blocked_ms;
        std::printf("frames while pasting (%.0f ms): mean %.2f ms, 95%% %.2f ms, max %.2f ms (frame %zu of %zu); "
                    "idle: mean %.2f ms, max %.2f ms; the same paste on the user-interface thread blocks one "
                    "frame for %.0f ms\n",
            paste_ms, busy.mean_ms, busy.p95_ms, busy.max_ms, busy.max_at, busy.frames, idle.mean_ms, idle.max_ms,
            blocked_ms);
        // A mean idle time of 0 would divide by zero, so the ratio is printed as 0 instead.
        std::printf("ratio paste_frame/idle_frame: %.2f\n", idle.mean_ms > 0 ? busy.mean_ms / idle.mean_ms : 0);
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing.
        stdfs::remove_all(dest, ec);
        stdfs::remove_all(blocked_dest, ec);
    }
}

// One iteration only, since each one copies the whole file twice.
BENCHMARK(BM_FramesWhilePasting)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv) { return files_bench::run_all(argc, argv, files_bench::scratch_root("bench-paste-frames")); }
