// read_folder against a bare readdir + fstatat loop over the same large folder.
#include "model/folder_listing.hpp"
#include "ratio_reporter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace file_explorer::model;

namespace {

// Set by create_folder in main before any benchmark runs; every benchmark lists this one folder.
fs::path g_folder;

void create_folder(std::size_t count)
{
    // A fresh parent from mkdtemp; the items sit one level below, and main removes the whole
    // parent at the end.
    std::string pattern = (fs::temp_directory_path() / "files-bench-listing-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_folder = fs::path(pattern) / "items";
    fs::create_directory(g_folder);
    char const* extensions[] = { ".txt", ".jpg", ".pdf", ".tar.gz", "", ".md", ".png", ".unknown" };
    for (std::size_t i = 0; i < count; ++i) {
        // Index times 7919 modulo 1000003 scatters the numbers, and as 7919 shares no factor with
        // 1000003 each index below 1000003 gets its own; index 1 gives "item-7919.jpg". Extensions
        // cycle every 8 items, one of them empty.
        std::string name = "item-" + std::to_string(i * 7919 % 1000003) + extensions[i % 8];
        // Every 50th index, from 0, becomes an empty folder; the rest empty files.
        if (i % 50 == 0) {
            fs::create_directory(g_folder / name);
            continue;
        }
        int fd = open((g_folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
}

// Path is std::string or std::filesystem::path, so both baselines run the same loop and differ
// only in how the full path is held.
template <class Path>
struct BareEntry {
    std::string name;
    Path path;
    std::uint64_t size;
    bool is_dir;
};

// What any listing must do at least: iterate, stat each item without following links, build strings.
template <class Path>
std::vector<BareEntry<Path>> bare_listing(fs::path const& folder)
{
    std::vector<BareEntry<Path>> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return out;
    // Built once, so each entry's path costs a single concatenation.
    std::string prefix = folder.native() + "/";
    while (dirent* d = readdir(dir)) {
        // Skips exactly "." and ".."; other dot names are kept.
        if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0)))
            continue;
        struct stat st;
        // A failed stat still yields an entry, with size 0 and not a folder.
        bool ok = fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        out.push_back({ d->d_name, Path(prefix + d->d_name), ok ? std::uint64_t(st.st_size) : 0, ok && S_ISDIR(st.st_mode) });
    }
    closedir(dir);
    return out;
}

// The same loop holding each path as std::filesystem::path: what that type would cost the listing
// (libstdc++ splits every path into components), and why FileEntry carries a RawPath instead.
void BM_baseline_with_fs_path(benchmark::State& state)
{
    for (auto _ : state) {
        auto entries = bare_listing<fs::path>(g_folder);
        benchmark::DoNotOptimize(entries.data());
    }
}

void BM_baseline_readdir_fstatat(benchmark::State& state)
{
    for (auto _ : state) {
        auto entries = bare_listing<std::string>(g_folder);
        benchmark::DoNotOptimize(entries.data());
    }
}

void BM_read_folder_outside_workspace(benchmark::State& state)
{
    // Empty roots here, roots holding the listed folder itself below: the two read_folder
    // benchmarks differ only in that argument.
    std::vector<fs::path> const roots;
    for (auto _ : state) {
        auto entries = read_folder(g_folder, roots);
        benchmark::DoNotOptimize(entries->data());
    }
}

void BM_read_folder_workspace_root(benchmark::State& state)
{
    std::vector<fs::path> const roots { g_folder };
    for (auto _ : state) {
        auto entries = read_folder(g_folder, roots);
        benchmark::DoNotOptimize(entries->data());
    }
}

}

BENCHMARK(BM_baseline_readdir_fstatat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_baseline_with_fs_path)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_folder_outside_workspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_folder_workspace_root)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::size_t const count = model_bench::small_run() ? 2000 : 100000;
    create_folder(count);
    std::printf("folder of %zu items: %s\n", count, g_folder.c_str());
    benchmark::Initialize(&argc, argv);
    model_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each label belongs to the pair at the same index; print_ratios skips pairs lacking a time.
    char const* names[] = { "read_folder/baseline", "read_folder_workspace/baseline",
        "baseline_with_fs_path/baseline", "read_folder/baseline_with_fs_path" };
    reporter.print_ratios({ { "BM_read_folder_outside_workspace", "BM_baseline_readdir_fstatat" },
                              { "BM_read_folder_workspace_root", "BM_baseline_readdir_fstatat" },
                              { "BM_baseline_with_fs_path", "BM_baseline_readdir_fstatat" },
                              { "BM_read_folder_outside_workspace", "BM_baseline_with_fs_path" } },
        names);
    std::error_code ec;
    // Removes the mkdtemp parent, not just the items folder.
    fs::remove_all(g_folder.parent_path(), ec);
    benchmark::Shutdown();
}
