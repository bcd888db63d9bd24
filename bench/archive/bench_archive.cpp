// ZIP extraction and creation against bsdtar doing the same work, measured alternately in the same run.
// FILES_BENCH_SMALL=1: 50 files of 16 KB; otherwise 2,000 files of 256 KB.
// FILES_BENCH_DIR chooses the scratch folder (default: the system's temporary folder).
#include "bench/support/bench_support.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/zip_create.hpp"

#include <fstream>

namespace {

namespace stdfs = std::filesystem;
using file_explorer::model::RawPath;
using files_bench::small;
using files_bench::timed;

stdfs::path scratch_root() { return files_bench::scratch_root("bench-archive"); }

// A tree of text-like files (compressible, as documents are) and its ZIP.
stdfs::path source_tree()
{
    auto const tree = scratch_root() / "tree";
    if (stdfs::exists(tree))
        return tree;
    int const count = small() ? 50 : 2000;
    std::size_t const size = small() ? (16u << 10) : (256u << 10);
    std::string block;
    for (std::size_t i = 0; block.size() < size; ++i)
        block += "line " + std::to_string(i * 2654435761u % 100000) + " of some document text\n";
    block.resize(size);
    for (int i = 0; i < count; ++i) {
        auto const folder = tree / ("d" + std::to_string(i / 100));
        stdfs::create_directories(folder);
        std::ofstream(folder / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << block;
    }
    return tree;
}

double run_bsdtar(std::vector<std::string> const& args) { return files_bench::timed_command(args); }

void report(benchmark::State& state, char const* label, double ours, double baseline)
{
    files_bench::report_ratio(state, label, "bsdtar", ours, baseline);
}

void BM_create_zip(benchmark::State& state)
{
    auto const tree = source_tree();
    auto const ours = scratch_root() / "ours.zip";
    auto const theirs = scratch_root() / "theirs.zip";
    double ours_total = 0, baseline_total = 0;
    for (auto _ : state) {
        double const a = timed([&] {
            if (!file_explorer::fileops::create_zip({ RawPath(tree) }, RawPath(ours)))
                std::abort();
        });
        // Our writer flushes to disk before the rename; bsdtar is given the same cost with sync.
        double const b = run_bsdtar({ "bsdtar", "--format", "zip", "-C", scratch_root().string(), "-cf", theirs.string(), "tree" })
            + timed([] { ::sync(); });
        ours_total += a;
        baseline_total += b;
        state.SetIterationTime(a);
        stdfs::remove(ours);
        stdfs::remove(theirs);
    }
    report(state, "create_zip", ours_total, baseline_total);
}

void BM_extract_zip(benchmark::State& state)
{
    auto const tree = source_tree();
    auto const zip = scratch_root() / "input.zip";
    if (!stdfs::exists(zip) && !file_explorer::fileops::create_zip({ RawPath(tree) }, RawPath(zip)))
        std::abort();
    auto const ours = scratch_root() / "ours";
    auto const theirs = scratch_root() / "theirs";
    double ours_total = 0, baseline_total = 0;
    for (auto _ : state) {
        double const a = timed([&] {
            if (!file_explorer::fileops::extract_archive(RawPath(zip), RawPath(ours)))
                std::abort();
        });
        stdfs::create_directories(theirs);
        double const b = run_bsdtar({ "bsdtar", "-C", theirs.string(), "-xf", zip.string() });
        ours_total += a;
        baseline_total += b;
        state.SetIterationTime(a);
        stdfs::remove_all(ours);
        stdfs::remove_all(theirs);
    }
    report(state, "extract_zip", ours_total, baseline_total);
}

BENCHMARK(BM_create_zip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_extract_zip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv) { return files_bench::run_all(argc, argv, scratch_root()); }
