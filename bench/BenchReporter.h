#pragma once
// The console report of a benchmark program that also keeps each run's adjusted time per
// iteration by name, for the ratios of pairs printed after the run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                CpuTimes[r.benchmark_name()] = r.GetAdjustedCPUTime();
                RealTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
    }
    std::map<std::string, double> CpuTimes, RealTimes;
};

} // namespace bench
