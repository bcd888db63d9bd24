// One update pass of collaborative search: a walk step (one manifest and one page of 32 records,
// read from attributes in tmpfs) and the page's results put into the search catalog, against
// walking a whole index of 3,200 records in one go, as a pass without batches would.
#include "bench/model/ratio_reporter.hpp"
#include "model/record_index_walker.hpp"
#include "platform/ui/search/search_catalog.hpp"

#include <nlohmann/json.hpp>
#include <sys/xattr.h>

#include <cstdio>
#include <filesystem>

namespace {

using namespace file_explorer;
using platform::ui::search::SearchCatalog;
namespace fs = std::filesystem;

// 100 pages of 32 records make up the 3,200-record index.
constexpr int pages = 100;
// main sets root to a fresh /dev/shm folder before any benchmark runs, and every attribute is
// stored on that folder itself.
fs::path root;

std::string uuid(int n)
{
    char text[40];
    // %012d zero-pads n to twelve digits, so 1 gives "00000000-0000-4000-8000-000000000001" and
    // every n gives a distinct UUID-shaped string.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

bool set(char const* name, std::string const& value)
{
    // Flags 0 creates or replaces the attribute; any failure returns false, which main reports as
    // tmpfs keeping no large attributes.
    return ::setxattr(root.c_str(), name, value.data(), value.size(), 0) == 0;
}

// A v3 index of `pages` pages of 32 records; false where tmpfs keeps no such attributes.
bool write_index()
{
    std::string const revision(64, 'a');
    // Cursors start at 900000, so they never clash with the record ids 1 to 3200.
    auto cursor = [](int page) { return uuid(900000 + page); };
    bool ok = set("user.zarn.record-index.v3",
        nlohmann::json { { "schema_version", 3 }, { "revision", revision }, { "initial_cursor", cursor(0) }, { "page_entries", 32 } }.dump());
    for (int p = 0; p < pages && ok; ++p) {
        auto records = nlohmann::json::array();
        for (int i = 0; i < 32; ++i) {
            // n starts at 1: page 2, entry 5 gives n = 2*32+5+1 = 70 and the path "/Projects/Team
            // 30/Report 70.pdf".
            int const n = p * 32 + i + 1;
            records.push_back({ { "record_id", uuid(n) }, { "path", "/Projects/Team " + std::to_string(n % 40) + "/Report " + std::to_string(n) + ".pdf" },
                { "is_dir", false } });
        }
        nlohmann::json page { { "schema_version", 3 }, { "revision", revision }, { "records", records } };
        // Only the last page has no next_cursor, and that ends the chain of pages.
        if (p + 1 < pages)
            page["next_cursor"] = cursor(p + 1);
        // Each page is named from the index name, the revision and its own cursor; a failed write
        // sets ok to false and stops the loop.
        ok = set(("user.zarn.record-index.v3." + revision + "." + cursor(p)).c_str(), page.dump());
    }
    return ok;
}

std::size_t insert(SearchCatalog& catalog, model::IndexBatch const& batch)
{
    for (auto const& r : batch.records)
        catalog.insert({ model::format_uuid(r.record_id), "Collaborative files", r.name, r.path.string(), "file", "files.record", {} });
    return batch.records.size();
}

void BM_update_pass(benchmark::State& state)
{
    model::RecordIndexWalker walker({ root });
    SearchCatalog catalog;
    (void)walker.next_batch(); // discovery and the first page
    for (auto _ : state) {
        // Once all 100 pages are used, a new walker is made and primed with timing paused, so
        // rebuilding it does not count.
        if (!walker.has_work()) {
            state.PauseTiming();
            walker = model::RecordIndexWalker({ root });
            (void)walker.next_batch();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(insert(catalog, walker.next_batch()));
    }
}

void BM_baseline_whole_index(benchmark::State& state)
{
    for (auto _ : state) {
        model::RecordIndexWalker walker({ root });
        SearchCatalog catalog;
        std::size_t n = 0;
        // The baseline repeats discovery and every page on each iteration, into a fresh catalog.
        while (walker.has_work())
            n += insert(catalog, walker.next_batch());
        benchmark::DoNotOptimize(n);
    }
}

}

BENCHMARK(BM_update_pass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_baseline_whole_index)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    char pattern[] = "/dev/shm/files-walk-bench-XXXXXX";
    // mkdtemp replaces XXXXXX in place; if it fails, the benchmark is skipped and still exits with
    // 0.
    if (!mkdtemp(pattern)) {
        std::printf("record walk: no tmpfs folder, skipped\n");
        return 0;
    }
    root = pattern;
    if (!write_index()) {
        std::printf("record walk: tmpfs keeps no large attributes here, skipped\n");
        fs::remove_all(root);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    model_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    char const* names[] = { "update_pass/baseline_whole_index" };
    reporter.print_ratios({ { "BM_update_pass", "BM_baseline_whole_index" } }, names);
    benchmark::Shutdown();
    fs::remove_all(root);
}
