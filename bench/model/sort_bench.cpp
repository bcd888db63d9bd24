// sort_entries by Name against a plain byte-wise std::sort of the same names.
#include "model/folder_listing.hpp"
#include "ratio_reporter.hpp"

#include <algorithm>
#include <random>

using namespace file_explorer::model;

namespace {

std::vector<FileEntry> g_entries;
std::vector<std::string> g_names;

void make_entries(std::size_t count)
{
    // Fixed seed, so every run sorts the same names.
    std::mt19937_64 random(42);
    // Mixed case and non-ASCII UTF-8 words, so a name sort faces more than byte order.
    char const* words[] = { "Report", "photo", "IMG_", "notes", "Budget", "draft", "Übersicht", "résumé", "data", "Zeta" };
    char const* extensions[] = { ".txt", ".jpg", ".pdf", ".md", "" };
    g_entries.resize(count);
    g_names.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto& e = g_entries[i];
        // Names look like "notes-4821.pdf"; about 1 in 20 entries is a folder.
        e.name = std::string(words[random() % 10]) + "-" + std::to_string(random() % 10000000) + extensions[random() % 5];
        e.path = "/home/user/Documents/" + e.name;
        e.is_dir = random() % 20 == 0;
        e.size = random() % 100000;
        g_names[i] = e.name;
    }
}

void BM_baseline_sort_names_by_bytes(benchmark::State& state)
{
    // Copies are made, and the previous round's destroyed, outside the timed part.
    std::vector<std::string> names;
    for (auto _ : state) {
        state.PauseTiming();
        names.clear();
        names = g_names;
        state.ResumeTiming();
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}

void BM_sort_entries_by_name(benchmark::State& state)
{
    // Lives outside the loop, as names does in the baseline, so both benchmarks pay for copying
    // and freeing the same way, untimed.
    std::vector<FileEntry> entries;
    for (auto _ : state) {
        state.PauseTiming();
        entries.clear();
        entries = g_entries;
        state.ResumeTiming();
        // Only this call is timed, so the ratio compares the two sorts alone.
        sort_entries(entries, SortKey::Name, SortDirection::Ascending);
        benchmark::DoNotOptimize(entries.data());
    }
}

}

BENCHMARK(BM_baseline_sort_names_by_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_entries_by_name)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::size_t const count = model_bench::small_run() ? 2000 : 1000000;
    make_entries(count);
    std::printf("entries: %zu\n", count);
    benchmark::Initialize(&argc, argv);
    model_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    char const* names[] = { "sort_entries/baseline" };
    // sort_entries time over the byte-wise baseline, when both ran.
    reporter.print_ratios({ { "BM_sort_entries_by_name", "BM_baseline_sort_names_by_bytes" } }, names);
    benchmark::Shutdown();
}
