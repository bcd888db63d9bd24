// Shared pieces of the benchmarks that race an outside tool: a scratch folder, timing a command
// or a call, and printing the ratio to the baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace files_bench {

// FILES_BENCH_SMALL=1 asks for a size that takes a second or two (the CI smoke run).
inline bool small() { return std::getenv("FILES_BENCH_SMALL") != nullptr; }

// A file of `bytes` patterned bytes (not zeros, so no file system can skip storing them).
inline void write_file(std::filesystem::path const& path, std::size_t bytes)
{
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + 7);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < bytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
}

// A private folder under FILES_BENCH_DIR (default: the system's temporary folder), made once.
inline std::filesystem::path scratch_root(char const* prefix)
{
    static std::filesystem::path const root = [prefix] {
        char const* base = std::getenv("FILES_BENCH_DIR");
        auto folder = base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        std::string pattern = (folder / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return root;
}

template <class Fn>
double timed(Fn&& fn)
{
    auto const start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program found on PATH and returns its wall time; a failure ends the benchmark.
inline double timed_command(std::vector<std::string> const& args)
{
    std::vector<char*> argv;
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return timed([&] {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            std::abort();
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
    });
}

// Records the baseline's time and the ratio as counters and prints "ratio LABEL/BASELINE: R".
inline void report_ratio(benchmark::State& state, char const* label, char const* baseline_name, double ours,
    double baseline)
{
    double const ratio = baseline > 0 ? ours / baseline : 0;
    state.counters[std::string(baseline_name) + "_seconds"]
        = benchmark::Counter(baseline / static_cast<double>(state.iterations()));
    state.counters["ratio"] = ratio;
    std::printf("ratio %s/%s: %.2f\n", label, baseline_name, ratio);
}

// Runs every registered benchmark, then removes the scratch folder.
inline int run_all(int argc, char** argv, std::filesystem::path const& scratch)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}

}
