// A console reporter for benchmark programs that keeps each run's real time per iteration, so
// that a program can print after its runs how a benchmark compares with its baseline.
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
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    // Prints "a / b ratio" when both ran, with the aim when one is given.
    void printRatio(const std::string& a, const std::string& b, double aim = 0) const {
        auto x = seconds.find(a), y = seconds.find(b);
        if (x == seconds.end() || y == seconds.end() || y->second <= 0)
            return;
        std::printf("%-30s / %-30s %6.2f", a.c_str(), b.c_str(), x->second / y->second);
        if (aim > 0)
            std::printf(" (aim at most %.1f)", aim);
        std::printf("\n");
    }

    // Seconds per iteration by benchmark name.
    std::map<std::string, double> seconds;
};

} // namespace testsupport
