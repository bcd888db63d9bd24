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

stdfs::path scratch_root() { return files_bench::scratch_root("bench-fileops"); }

void write_file(stdfs::path const& path, std::size_t bytes)
{
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + 7);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < bytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
}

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

BENCHMARK(BM_copy_large_file)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_copy_tree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}

int main(int argc, char** argv) { return files_bench::run_all(argc, argv, scratch_root()); }
