// The main of a benchmark program that runs on the UI test harness's private X server: with
// no server nothing runs (the reason goes to the standard error stream, status 1); otherwise
// the benchmarks the command line selects run and the ratios of the pairs and the aims follow.
// Include it after the harness headers, which put GoogleTest before the X headers.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/testsupport/BenchmarkRatios.h"
#include "widgets/testsupport/KwTestApp.h"

namespace kwtest {

inline int runBenchmarksWithRatios(int argc, char** argv,
                                   const std::vector<std::pair<const char*, const char*>>& pairs,
                                   const char* aims) {
    std::string why;
    if (!testApp(&why)) {
        std::fprintf(stderr, "no X server for the benchmark: %s\n", why.c_str());
        return 1;
    }
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(argc, argv, reporter, pairs, aims);
    return 0;
}

} // namespace kwtest
