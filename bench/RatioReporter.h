#pragma once
// The console table, plus each run's real time per iteration and its counters kept by name, so a
// benchmark's main() can print the ratios after the table.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
            for (const auto& [name, c] : r.counters) counters[name] = c.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
