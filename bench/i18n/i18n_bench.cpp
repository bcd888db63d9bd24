// Cost of formatting a plural catalog message, against building the same text by hand.
#include "i18n/i18n.hpp"
#include "i18n/localizer.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace i18n = file_explorer::i18n;

namespace {

void tr_args_plural(benchmark::State& state)
{
    int64_t count = 0;
    for (auto _ : state) {
        std::string text = i18n::tr_args("files-moved-to-trash", {{"count", count}});
        benchmark::DoNotOptimize(text);
        count = (count + 1) & 7;
    }
}
BENCHMARK(tr_args_plural);

void tr_args_german(benchmark::State& state)
{
    i18n::Localizer const de("de-DE");
    int64_t count = 0;
    for (auto _ : state) {
        std::string text = de.format("files-moved-to-trash", {{"count", count}});
        benchmark::DoNotOptimize(text);
        count = (count + 1) & 7;
    }
}
BENCHMARK(tr_args_german);

// Baseline: the same text from a format string, with the argument vector built as callers do.
void baseline(benchmark::State& state)
{
    int64_t count = 0;
    for (auto _ : state) {
        i18n::Args args{{"count", count}};
        benchmark::DoNotOptimize(args);
        char buffer[64];
        int const n = std::snprintf(buffer, sizeof buffer, count == 1 ? "Moved %lld item to Trash" : "Moved %lld items to Trash",
                                    static_cast<long long>(count));
        std::string text(buffer, size_t(n));
        benchmark::DoNotOptimize(text);
        count = (count + 1) & 7;
    }
}
BENCHMARK(baseline);

// Prints the usual table and keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double const base = reporter.times["baseline"];
    if (base > 0) {
        std::printf("ns per tr_args call (plural, en-US): %.1f\n", reporter.times["tr_args_plural"]);
        std::printf("ratio tr_args/baseline: %.2f\n", reporter.times["tr_args_plural"] / base);
        std::printf("ratio tr_args_german/baseline: %.2f\n", reporter.times["tr_args_german"] / base);
    }
    return 0;
}
