// Copy speed of the transfer engine against `cp -r`, measured alternately in the same run.
// FILES_BENCH_SMALL=1: a 4 MB file and 40 × 64 KB files; otherwise 1 GB and 2,000 × 1 MB.
// FILES_BENCH_DIR chooses the scratch folder (default: the system's temporary folder).
#include "bench/support/bench_support.hpp"
#include "fileops/transfer.hpp"

#include <fstream>
#include <unistd.h>

namespace {

namespace stdfs = std::filesystem;
using files_bench::small;
using files_bench::write_file;

stdfs::path scratch_root() { return files_bench::scratch_root("bench-fileops"); }

double run_cp(stdfs::path const& source, stdfs::path const& dest)
{
    return files_bench::timed_command({ "cp", "-r", source.string(), dest.string() });
}

double run_engine(stdfs::path const& source, stdfs::path const& dest)
{
    return files_bench::timed([&] {
        auto result = file_explorer::fileops::transfer_item(source, dest, file_explorer::fileops::TransferMode::Copy);
        if (!result) {
            std::fprintf(stderr, "transfer failed: %s\n", result.error().c_str());
            std::abort();
        }
    });
}

// Alternates engine and cp (A B A B …) so both see the same cache and disk state.
void compare(benchmark::State& state, char const* label, stdfs::path const& source)
{
    auto const dest_engine = scratch_root() / (std::string(label) + "-engine");
    auto const dest_cp = scratch_root() / (std::string(label) + "-cp");
    double engine_total = 0, cp_total = 0;
    for (auto _ : state) {
        stdfs::create_directories(dest_engine);
        stdfs::create_directories(dest_cp);
        // Each run starts with no dirty pages of the other one still being written back.
        ::sync();
        double const a = run_engine(source, dest_engine);
        ::sync();
        double const b = run_cp(source, dest_cp);
        engine_total += a;
        cp_total += b;
        state.SetIterationTime(a);
        stdfs::remove_all(dest_engine);
        stdfs::remove_all(dest_cp);
    }
    files_bench::report_ratio(state, label, "cp", engine_total, cp_total);
}

void BM_copy_large_file(benchmark::State& state)
{
    auto const source = scratch_root() / "large.bin";
    if (!stdfs::exists(source))
        write_file(source, small() ? (4u << 20) : (std::size_t(1) << 30));
    compare(state, "copy_large_file", source);
}

void BM_copy_tree(benchmark::State& state)
{
    auto const source = scratch_root() / "tree";
    if (!stdfs::exists(source)) {
        int const count = small() ? 40 : 2000;
        std::size_t const size = small() ? (64u << 10) : (1u << 20);
        for (int i = 0; i < count; ++i) {
            auto const folder = source / ("d" + std::to_string(i / 100));
            stdfs::create_directories(folder);
            write_file(folder / ("f" + std::to_string(i)), size);
        }
    }
    compare(state, "copy_tree", source);
}

// A move inside one file system renames the folder once: moving 10,000 files costs what moving one does.
void BM_move_folder_same_filesystem(benchmark::State& state)
{
    auto const root = scratch_root() / "move";
    int const count = small() ? 1000 : 10000;
    auto make = [&](stdfs::path const& folder, int files) {
        stdfs::create_directories(folder);
        for (int i = 0; i < files; ++i)
            std::ofstream(folder / ("f" + std::to_string(i))) << i;
    };
    double big_total = 0, one_total = 0;
    for (auto _ : state) {
        stdfs::remove_all(root);
        make(root / "big", count);
        make(root / "one", 1);
        stdfs::create_directories(root / "into-big");
        stdfs::create_directories(root / "into-one");
        auto move = [&](char const* from, char const* into) {
            return files_bench::timed([&] {
                auto moved = file_explorer::fileops::transfer_item(root / from, root / into,
                    file_explorer::fileops::TransferMode::Move);
                if (!moved) {
                    std::fprintf(stderr, "move failed: %s\n", moved.error().c_str());
                    std::abort();
                }
            });
        };
        double const a = move("big", "into-big");
        double const b = move("one", "into-one");
        big_total += a;
        one_total += b;
        state.SetIterationTime(a);
    }
    stdfs::remove_all(root);
    files_bench::report_ratio(state, "move_10000_files_vs_1", "move of 1 file", big_total, one_total);
}

BENCHMARK(BM_move_folder_same_filesystem)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_copy_large_file)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_copy_tree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}

int main(int argc, char** argv) { return files_bench::run_all(argc, argv, scratch_root()); }
