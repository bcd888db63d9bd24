// Queries over a catalog of a million results against a scan of the same folded names with the
// same word-start rule: the catalog's sorted word runs against touching every name.
#include "bench/model/ratio_reporter.hpp"
#include "platform/ui/search/search_catalog.hpp"

#include <random>

namespace {

using namespace platform::ui::search;

SearchCatalog catalog;
std::vector<std::string> folded_names;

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

}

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
    benchmark::Shutdown();
}
