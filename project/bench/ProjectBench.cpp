// Timings of the project file on a project with large curve sections (50 marker-weight
// curves of 10,000 keys each): the reader and the writer in memory, beside a plain getline
// loop over the same bytes as the baseline ("MB/s" over the file's bytes). A second benchmark
// resolves every default member-file name once and counts the file-system lookups (access)
// it makes; "maxPerPath" is the most lookups one rule made of one path (1: each candidate once).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "project/KhProject.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

// These two globals link the replaced access() below with BM_ResolveDefaultNames. That definition
// takes the place of the C library's for the whole program, so the switch keeps lookups made
// outside a rule call out of the map.
bool countingAccess = false;
std::map<std::string, int> accessCounts;

} // namespace

// Counts the existence tests of the default-name rules; forwards to the system call.
extern "C" int access(const char* path, int mode) {
    if (countingAccess)
        ++accessCounts[path];
    // A direct system call is needed because calling access() here would call this function again
    // without end. It sets errno and returns -1 on failure as access() does, and AT_FDCWD resolves
    // relative paths against the current directory.
    return int(syscall(SYS_faccessat, AT_FDCWD, path, mode, 0));
}

namespace {

const std::string& projectText() {
    // Built once, on the first call. Each benchmark that uses the text fetches it before its timed
    // loop, so building the 500,000 keys (50 curves of 10,000) is not part of the timings.
    static const std::string text = [] {
        KhProject p;
        p.problemSpec = "/p/walk.psp";
        p.numCameras = 8;
        KtDArray<KhProject::MarkerPropertyFCurve<float>> curves;
        for (int c = 0; c < 50; ++c) {
            KhProject::MarkerPropertyFCurve<float> curve;
            curve.markerId = c + 1;
            for (int k = 0; k < 10000; ++k) {
                KhProject::FCurveKey<float> key;
                key.frameId = k + 1;
                // The values repeat after 977 keys: k = 976 gives 0.976 and k = 977 gives 0 again.
                key.value = 0.001f * float(k % 977);
                curve.keys.append(key);
            }
            curves.append(curve);
        }
        p.setMarkerWeightCurves(curves);
        std::ostringstream os;
        p.write(os);
        return os.str();
    }();
    return text;
}

void BM_GetlineBaseline(benchmark::State& state) {
    const std::string& text = projectText();
    for (auto _ : state) {
        // The stream is made inside the loop here and in BM_ReadProject, so both timings include
        // copying the text into it and can be compared.
        std::istringstream in(text);
        std::string line;
        size_t n = 0;
        while (std::getline(in, line))
            n += line.size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_GetlineBaseline)->Unit(benchmark::kMillisecond);

void BM_ReadProject(benchmark::State& state) {
    const std::string& text = projectText();
    for (auto _ : state) {
        KhProject p;
        std::istringstream in(text);
        testsupport::MapEnv env;
        std::ostringstream warnings;
        // Counting the curves catches a read that succeeds but loses sections, which would
        // otherwise pass as a fast run.
        if (!p.readStream(in, env, warnings) || p.markerWeightCurves.count() != 50) {
            KtFlushDefaultMessages();
            state.SkipWithError("the project does not read back");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond);

void BM_WriteProject(benchmark::State& state) {
    const std::string& text = projectText();
    KhProject p;
    std::istringstream in(text);
    // Parsed once before the loop, so only writing is timed.
    p.readStream(in);
    for (auto _ : state) {
        std::ostringstream os;
        p.write(os);
        benchmark::DoNotOptimize(os.str().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);

void BM_ResolveDefaultNames(benchmark::State& state) {
    testsupport::ScratchDir dir;
    KtDirectories::instance().setDataDir((dir.path() + "/ws").c_str());
    KhProject p;
    p.fileName = (dir.path() + "/cap/alice.walk.prj").c_str();
    p.problemDef = "/elsewhere/walk.pdf";
    size_t calls = 0;
    int maxPerPath = 0;
    typedef KtStr (KhProject::*Rule)() const;
    const Rule rules[] = {&KhProject::rawDataFile,         &KhProject::globIdFile,
                          &KhProject::motionFile,          &KhProject::refinedMotionFile,
                          &KhProject::measuredFile,        &KhProject::limitsFile,
                          &KhProject::limitsDir,           &KhProject::probDefFile,
                          &KhProject::probDefDir,          &KhProject::scaleDefFile,
                          &KhProject::unscaledBodyDefFile, &KhProject::searchParamsFile,
                          &KhProject::graphicsModelFile,   &KhProject::sysVarPredictionFile,
                          &KhProject::bodyDefDir,          &KhProject::estPositionFile};
    for (auto _ : state) {
        // Reset for each iteration, so the counters show one pass over the rules, not a sum that
        // grows with the iteration count.
        calls = 0;
        maxPerPath = 0;
        for (Rule rule : rules) {
            // Cleared for each rule: two rules that try the same path count as one lookup each,
            // while one rule that tries a, b and a again adds 3 to calls and gives a maxPerPath of
            // 2.
            accessCounts.clear();
            countingAccess = true;
            KtStr name = (p.*rule)();
            countingAccess = false;
            benchmark::DoNotOptimize(name);
            for (const auto& entry : accessCounts) {
                calls += size_t(entry.second);
                maxPerPath = std::max(maxPerPath, entry.second);
                if (entry.second > 1 && getenv("PROJECT_BENCH_DEBUG"))
                    fprintf(stderr, "%s\n", entry.first.c_str());
            }
        }
    }
    KtDefaultMessageList.clear();
    state.counters["accessCalls"] = double(calls);
    state.counters["maxPerPath"] = double(maxPerPath);
}
BENCHMARK(BM_ResolveDefaultNames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
