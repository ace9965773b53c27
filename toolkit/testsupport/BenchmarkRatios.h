// A Google Benchmark reporter that keeps each benchmark's real time per iteration, so that a
// benchmark program can print the ratios of its runs after the usual console report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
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
        double r;
        if (ratio(a, b, r))
            std::printf("%-32s / %-30s %6.2f\n", a, b, r);
    }
    // Prints what a / b measures, its ratio, its aim and the verdict: "goal met" when the ratio
    // is at most the aim, "goal missed" otherwise; nothing when either did not run.
    void printAim(const char* what, const char* a, const char* b, double aim) {
        double r;
        if (ratio(a, b, r))
            std::printf("%s: %.2f times (aim at most %.1f): %s\n", what, r, aim,
                        r <= aim ? "goal met" : "goal missed");
    }
    bool ratio(const char* a, const char* b, double& r) {
        if (!seconds.count(a) || !seconds.count(b) || seconds[b] <= 0)
            return false;
        r = seconds[a] / seconds[b];
        return true;
    }
    std::map<std::string, double> seconds;
};

// Runs the benchmarks the command line selects, then prints "ratios", the ratio of each pair
// (numerator, denominator) that ran and the line of aims; the reporter keeps the times for any
// further figures.
inline void runWithRatios(int argc, char** argv, RatioReporter& reporter,
                          const std::vector<std::pair<const char*, const char*>>& pairs,
                          const char* aims) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios\n");
    for (const auto& pair : pairs)
        reporter.printRatio(pair.first, pair.second);
    std::printf("%s\n", aims);
}

} // namespace testsupport
