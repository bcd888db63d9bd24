// Copy speed of the transfer engine against `cp -r`, measured alternately in the same run.
// FILES_BENCH_SMALL=1: a 4 MB file and 40 × 64 KB files; otherwise 1 GB and 2,000 × 1 MB.
// FILES_BENCH_DIR chooses the scratch folder (default: the system's temporary folder).
#include "fileops/transfer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool small() { return std::getenv("FILES_BENCH_SMALL") != nullptr; }

stdfs::path scratch_root()
{
    static stdfs::path const root = [] {
        char const* base = std::getenv("FILES_BENCH_DIR");
        std::string pattern = ((base ? stdfs::path(base) : stdfs::temp_directory_path()) / "bench-fileops-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return stdfs::path(pattern);
    }();
    return root;
}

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
    std::string const src = source.string(), dst = dest.string();
    char const* argv[] = { "cp", "-r", src.c_str(), dst.c_str(), nullptr };
    auto const start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_engine(stdfs::path const& source, stdfs::path const& dest)
{
    auto const start = Clock::now();
    auto result = file_explorer::fileops::transfer_item(source, dest, file_explorer::fileops::TransferMode::Copy);
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "transfer failed: %s\n", result.error().c_str());
        std::abort();
    }
    return seconds;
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
    double const ratio = cp_total > 0 ? engine_total / cp_total : 0;
    state.counters["cp_seconds"] = benchmark::Counter(cp_total / static_cast<double>(state.iterations()));
    state.counters["ratio"] = ratio;
    std::printf("ratio %s/cp: %.2f\n", label, ratio);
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

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    stdfs::remove_all(scratch_root(), ec);
    return 0;
}
