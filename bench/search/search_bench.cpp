// Queries over a catalog of a million results against a scan of the same folded names with the
// same word-start rule: the catalog's sorted word runs against touching every name.
#include "bench/model/ratio_reporter.hpp"
#include "platform/ui/search/name_filter.hpp"
#include "platform/ui/search/search_catalog.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

using namespace platform::ui::search;

SearchCatalog catalog;
std::vector<std::string> folded_names;
// The names of a folder of a million items, as they come from the listing (not folded).
std::vector<std::string> folder_names;

char const* const queries[] = { "invoice müller", "report 2024", "photo", "Über plan", "draft budget q3", "zürich" };

void build(std::size_t count)
{
    char const* first[] = { "Invoice", "Report", "Photo", "Plan", "Draft", "Budget", "Résumé", "Über", "Meeting", "Notes",
        "Contract", "Offer", "Scan", "Backup", "Design" };
    char const* second[] = { "Müller", "Zürich", "2024", "2025", "Q1", "Q2", "Q3", "Q4", "final", "old", "new", "team",
        "client", "board", "São Paulo", "Kraków" };
    char const* ext[] = { "pdf", "docx", "jpg", "png", "ods", "txt", "md" };
    std::mt19937 random(42);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title = std::string(first[random() % std::size(first)]) + " " + second[random() % std::size(second)] + " "
            + std::to_string(random() % 100000) + "." + ext[random() % std::size(ext)];
        folded_names.push_back(fold(title));
        folder_names.push_back(title);
        catalog.insert({ std::to_string(i), "Collaborative files", std::move(title), "", "", "files.record", {} });
    }
}

void BM_catalog_query(benchmark::State& state)
{
    for (auto _ : state) {
        for (char const* q : queries)
            benchmark::DoNotOptimize(catalog.query(q));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(queries)));
}

// The plain way: every folded name's words checked against every term.
void BM_baseline_scan(benchmark::State& state)
{
    for (auto _ : state) {
        for (char const* q : queries) {
            auto fq = fold(q);
            auto terms = words(fq);
            std::size_t hits = 0;
            for (auto const& name : folded_names) {
                auto nw = words(name);
                bool all = true;
                for (auto const& t : terms) {
                    auto term = std::string_view(fq).substr(t.offset, t.length);
                    bool found = false;
                    for (auto const& w : nw)
                        found = found || std::string_view(name).substr(w.offset, w.length).starts_with(term);
                    all = all && found;
                }
                hits += all;
            }
            benchmark::DoNotOptimize(hits);
        }
    }
}

// Type-to-find in a folder of a million items: each keystroke narrows the filter, which runs a
// budget per frame (as the search field does) until it has seen every candidate. The longest frame
// is what the user feels; the folder's names are folded as the first scan reaches them.
constexpr auto frame_budget = std::chrono::milliseconds(6);
double longest_frame_ms = 0;
double whole_list_per_key_ms = 0;
char const* const typed[] = { "r", "re", "rep", "repo", "report", "report 2", "report 20" };

double thread_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_type_to_find_frames(benchmark::State& state)
{
    double longest_wall = 0, longest_cpu = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        NameFilter filter;
        filter.set_items(folder_names.size(), [](std::size_t i) { return folder_names[i]; });
        for (char const* query : typed) {
            filter.set_query(query);
            do {
                auto const wall = std::chrono::steady_clock::now();
                auto const cpu = thread_cpu_ms();
                filter.advance(frame_budget);
                longest_cpu = std::max(longest_cpu, thread_cpu_ms() - cpu);
                longest_wall = std::max(longest_wall,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
                ++frames;
            } while (!filter.done());
            benchmark::DoNotOptimize(filter.first_match());
        }
    }
    longest_frame_ms = longest_wall;
    state.counters["longest_frame_ms"] = longest_wall;
    state.counters["longest_frame_cpu_ms"] = longest_cpu;
    state.counters["frames_per_run"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

// The plain way: every keystroke folds and checks every name at once, in one frame.
void BM_baseline_whole_list_per_key(benchmark::State& state)
{
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        for (char const* query : typed) {
            auto const fq = fold(query);
            std::vector<std::string> terms;
            for (auto const& w : words(fq))
                terms.push_back(fq.substr(w.offset, w.length));
            std::size_t hits = 0;
            for (auto const& name : folder_names)
                hits += words_begin_with(fold(name), terms);
            benchmark::DoNotOptimize(hits);
        }
        whole_list_per_key_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
            / static_cast<double>(std::size(typed));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(typed)));
}

}

BENCHMARK(BM_type_to_find_frames)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_baseline_whole_list_per_key)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_baseline_scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_catalog_query)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::size_t const count = model_bench::small_run() ? 5000 : 1000000;
    build(count);
    std::printf("catalog: %zu results, %zu queries per iteration\n", count, std::size(queries));
    benchmark::Initialize(&argc, argv);
    model_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    char const* names[] = { "catalog_query/baseline_scan" };
    reporter.print_ratios({ { "BM_catalog_query", "BM_baseline_scan" } }, names);
    if (whole_list_per_key_ms > 0)
        std::printf("type-to-find over %zu names: longest frame %.2f ms (budget %lld ms, goal 16 ms); ratio longest "
                    "frame/whole list per key: %.2f\n",
            folder_names.size(), longest_frame_ms, static_cast<long long>(frame_budget.count()),
            longest_frame_ms / whole_list_per_key_ms);
    benchmark::Shutdown();
}
