// A console reporter for the data layer's benchmarks that also keeps each run's byte rate, so
// that a program can print, after its runs, every reader's and writer's share of its baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && rate != run.counters.end())
                _rates[run.benchmark_name()] = rate->second.value;
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    // The rate of the named run in MB/s, or 0 when it did not run.
    double rate(const std::string& name) const {
        auto found = _rates.find(name);
        return found == _rates.end() ? 0 : found->second / 1e6;
    }

    // One table row: the step's rate, its baseline's and their ratio, for a reader and a writer
    // (an empty step name leaves its columns out; a step that did not run shows "-").
    void printRow(const char* kind, int scale, const std::string& read, const std::string& readBase,
                  const std::string& write, const std::string& writeBase) const {
        printf("%-16s %5d", kind, scale);
        printPair(read, readBase);
        printPair(write, writeBase);
        printf("\n");
    }

private:
    void printPair(const std::string& step, const std::string& base) const {
        if (step.empty())
            return;
        const double s = rate(step), b = rate(base);
        if (s == 0 || b == 0)
            printf(" %10s %10s %7s", "-", "-", "-");
        else
            printf(" %10.1f %10.1f %6.1f%%", s, b, 100 * s / b);
    }

    std::map<std::string, double> _rates;
};
