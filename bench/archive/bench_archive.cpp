// ZIP extraction and creation against bsdtar doing the same work, measured alternately in the same run,
// and the time to list one folder of a 100,000-entry archive.
// Trees (FILES_BENCH_SMALL=1 in brackets): 2,000 files of 256 KB (50 of 16 KB); 10,000 files of 2 KB
// (200); one file of 1 GB (8 MB).
// FILES_BENCH_DIR chooses the scratch folder (default: the system's temporary folder).
#include "bench/support/bench_support.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/zip_create.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <fstream>

namespace {

namespace stdfs = std::filesystem;
using file_explorer::model::RawPath;
using files_bench::small;
using files_bench::timed;

// Every input and output below lives under the folder files_bench::scratch_root gives for this
// name.
stdfs::path scratch_root() { return files_bench::scratch_root("bench-archive"); }

std::string text_block(std::size_t size)
{
    // Numbered lines are appended until there are at least size bytes, then the block is cut to
    // exactly size.
    std::string block;
    for (std::size_t i = 0; block.size() < size; ++i)
        block += "line " + std::to_string(i * 2654435761u % 100000) + " of some document text\n";
    block.resize(size);
    return block;
}

// A tree of text-like files (compressible, as documents are), 100 to a folder, made once.
stdfs::path make_tree(char const* name, int count, std::size_t size)
{
    auto const tree = scratch_root() / name;
    // A tree that already exists is returned untouched and is checked by name only, so after count
    // or size changes the old tree must be removed by hand.
    if (stdfs::exists(tree))
        return tree;
    std::string const block = text_block(size);
    for (int i = 0; i < count; ++i) {
        // i / 100 puts 100 files in each folder: file 250 goes to d2/f250.txt.
        auto const folder = tree / ("d" + std::to_string(i / 100));
        stdfs::create_directories(folder);
        // The temporary stream closes at the end of the statement, so each file is complete before
        // the next one starts.
        std::ofstream(folder / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << block;
    }
    return tree;
}

// The full tree is 2,000 × 256 KiB, 500 MiB in all; the small one is 50 × 16 KiB.
stdfs::path source_tree() { return make_tree("tree", small() ? 50 : 2000, small() ? (16u << 10) : (256u << 10)); }
stdfs::path small_files_tree() { return make_tree("small-files", small() ? 200 : 10000, 2u << 10); }

// One large file, written block by block (different lines each block, so it is not one repeat).
stdfs::path big_file_tree()
{
    auto const tree = scratch_root() / "big";
    if (stdfs::exists(tree))
        return tree;
    stdfs::create_directories(tree);
    // The full size is 10^9 bytes, not a power of two, so the last block is partial.
    std::uint64_t const total = small() ? (8ull << 20) : 1'000'000'000ull;
    std::ofstream out(tree / "one.bin", std::ios::binary);
    std::string const block = text_block(1u << 20);
    for (std::uint64_t written = 0, i = 0; written < total; ++i) {
        // Of 10^9 bytes, 953 blocks are a full 1 MiB and the last carries 707,072 bytes.
        std::size_t const n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), total - written));
        // The offset changes with each block, so neighbouring blocks hold the same lines in a
        // different order.
        std::size_t const shift = (i * 7919) % block.size();
        std::string const rotated = block.substr(shift) + block.substr(0, shift);
        out.write(rotated.data(), static_cast<std::streamsize>(n));
        written += n;
    }
    return tree;
}

stdfs::path zip_of(stdfs::path const& tree, char const* name)
{
    auto const zip = scratch_root() / name;
    // The ZIP is made once with the explorer's own writer and then reused; a failed creation
    // aborts the run.
    if (!stdfs::exists(zip) && !file_explorer::fileops::create_zip({ RawPath(tree) }, RawPath(zip)))
        std::abort();
    return zip;
}

double run_bsdtar(std::vector<std::string> const& args) { return files_bench::timed_command(args); }

void report(benchmark::State& state, char const* label, double ours, double baseline)
{
    files_bench::report_ratio(state, label, "bsdtar", ours, baseline);
}

void create_zip_against_bsdtar(benchmark::State& state, char const* label, stdfs::path const& tree)
{
    // Both archives are written here and then deleted at the end of each iteration, so every run
    // creates a new file.
    auto const ours = scratch_root() / "ours.zip";
    auto const theirs = scratch_root() / "theirs.zip";
    double ours_total = 0, baseline_total = 0;
    for (auto _ : state) {
        // Only this time goes to SetIterationTime, so the benchmark's reported time is ours;
        // bsdtar's time only enters the ratio.
        double const a = timed([&] {
            if (!file_explorer::fileops::create_zip({ RawPath(tree) }, RawPath(ours)))
                std::abort();
        });
        // Our writer flushes to disk before the rename; bsdtar is given the same cost with sync.
        double const b = run_bsdtar({ "bsdtar", "--format", "zip", "-C", scratch_root().string(), "-cf", theirs.string(),
                             tree.filename().string() })
            + timed([] { ::sync(); });
        ours_total += a;
        baseline_total += b;
        state.SetIterationTime(a);
        stdfs::remove(ours);
        stdfs::remove(theirs);
    }
    // The totals over all iterations are compared, not single runs.
    report(state, label, ours_total, baseline_total);
}

void BM_create_zip(benchmark::State& state) { create_zip_against_bsdtar(state, "create_zip", source_tree()); }
void BM_create_zip_10k_small(benchmark::State& state)
{
    create_zip_against_bsdtar(state, "create_zip_10k_small", small_files_tree());
}

void extract_zip_against_bsdtar(benchmark::State& state, char const* label, stdfs::path const& zip)
{
    auto const ours = scratch_root() / "ours";
    auto const theirs = scratch_root() / "theirs";
    double ours_total = 0, baseline_total = 0;
    for (auto _ : state) {
        double const a = timed([&] {
            if (!file_explorer::fileops::extract_archive(RawPath(zip), RawPath(ours)))
                std::abort();
        });
        // bsdtar's -C needs an existing folder; it is made outside the timed command.
        stdfs::create_directories(theirs);
        double const b = run_bsdtar({ "bsdtar", "-C", theirs.string(), "-xf", zip.string() });
        ours_total += a;
        baseline_total += b;
        state.SetIterationTime(a);
        // Both outputs are removed so the next iteration extracts into empty folders.
        stdfs::remove_all(ours);
        stdfs::remove_all(theirs);
    }
    report(state, label, ours_total, baseline_total);
}

void BM_extract_zip(benchmark::State& state)
{
    // zip_of runs before the timing loop, so building input.zip is never measured.
    extract_zip_against_bsdtar(state, "extract_zip", zip_of(source_tree(), "input.zip"));
}
void BM_extract_zip_10k_small(benchmark::State& state)
{
    extract_zip_against_bsdtar(state, "extract_zip_10k_small", zip_of(small_files_tree(), "small-files.zip"));
}
void BM_extract_zip_one_1gb(benchmark::State& state)
{
    extract_zip_against_bsdtar(state, "extract_zip_one_1gb", zip_of(big_file_tree(), "big.zip"));
}

// A ZIP of 100,000 empty files in 1,000 folders; listing one folder reads the whole central directory.
void BM_list_folder_in_100k_archive(benchmark::State& state)
{
    auto const zip = scratch_root() / "many.zip";
    int const count = small() ? 2000 : 100000;
    if (!stdfs::exists(zip)) {
        // Written directly with libarchive, with stored (uncompressed) entries, so the archive is
        // nothing but headers and a central directory.
        struct archive* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        archive_write_set_options(writer, "zip:compression=store");
        if (archive_write_open_filename(writer, zip.c_str()) != ARCHIVE_OK)
            std::abort();
        for (int i = 0; i < count; ++i) {
            struct archive_entry* entry = archive_entry_new();
            // Folder d7 holds the 100 entries f700 to f799.
            std::string const name = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
            archive_entry_set_pathname(entry, name.c_str());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // Size 0 means each entry is a header alone and no data is written.
            archive_entry_set_size(entry, 0);
            archive_write_header(writer, entry);
            archive_entry_free(entry);
        }
        archive_write_close(writer);
        archive_write_free(writer);
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        double const a = timed([&] {
            auto const listed = file_explorer::fileops::list_archive_folder(RawPath(zip), "d7");
            if (!listed)
                std::abort();
            // Only the last iteration's row count reaches the counter.
            rows = listed->size();
        });
        state.SetIterationTime(a);
    }
    state.counters["entries"] = count;
    state.counters["rows"] = static_cast<double>(rows);
}

// UseManualTime reports the times given to SetIterationTime; the fixed 3 iterations keep the long
// runs on large trees bounded.
BENCHMARK(BM_create_zip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_extract_zip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_create_zip_10k_small)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_extract_zip_10k_small)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_extract_zip_one_1gb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_list_folder_in_100k_archive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char** argv) { return files_bench::run_all(argc, argv, scratch_root()); }
