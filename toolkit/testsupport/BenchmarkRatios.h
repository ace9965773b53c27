// A Google Benchmark reporter that keeps each benchmark's real time per iteration, so that a
// benchmark program can print the ratios of its runs after the usual console report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints "a / b ratio" when both ran; nothing otherwise.
    void printRatio(const char* a, const char* b) {
        if (seconds.count(a) && seconds.count(b) && seconds[b] > 0)
            std::printf("%-32s / %-30s %6.2f\n", a, b, seconds[a] / seconds[b]);
    }
    std::map<std::string, double> seconds;
};

} // namespace testsupport
