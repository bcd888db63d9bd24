// Console output plus "ratio a/b: x" lines comparing benchmarks of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace model_bench {

inline bool small_run()
{
    char const* v = std::getenv("FILES_BENCH_SMALL");
    return v && *v && std::string(v) != "0";
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        // With repetitions, the median stands for the benchmark; without, the one iteration run does.
        for (auto const& run : runs) {
            if (run.error_occurred)
                continue;
            auto const& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                m_times[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints one line per pair whose two benchmarks both ran; returns the ratios.
    void print_ratios(std::vector<std::pair<std::string, std::string>> const& pairs, char const* what[])
    {
        for (auto const& [name, time] : m_medians)
            m_times[name] = time;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            auto a = m_times.find(pairs[i].first), b = m_times.find(pairs[i].second);
            if (a == m_times.end() || b == m_times.end() || b->second <= 0)
                continue;
            std::printf("ratio %s: %.2f\n", what[i], a->second / b->second);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_medians;
};

}
