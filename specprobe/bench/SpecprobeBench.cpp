// Timing of a whole info run of specprobe on the large synthetic problem (see
// probdata/testsupport/SyntheticProblem.h): the problem specification and its four member files are
// written into a private directory, then loaded, checked and dumped to a null stream. "MB/s"
// is the rate over the member files' bytes, beside a plain getline read of the same files
// (the ".psp" included); after the runs a table gives the info run's share of that baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "probdata/testsupport/RateReporter.h"
#include "probdata/testsupport/SyntheticProblem.h"
#include "specprobe/KhRunInfo.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ScratchDirAtExit.h"

namespace {

void die(const char* what) {
    fprintf(stderr, "SpecprobeBench: %s\n", what);
    KtFlushDefaultMessages();
    exit(1);
}

// A private directory for the problem files, removed with them at exit.
const std::string& scratchDir() {
    const std::string& dir = scratchDirAtExit("/tmp/vandra-bench-XXXXXX");
    if (dir.empty())
        die("cannot make a scratch directory");
    return dir;
}

struct ProblemFiles {
    std::string specPath;
    std::string memberPaths[4];
    int64_t bytes = 0;
};

void writeText(const std::string& path, const std::string& text) {
    std::ofstream os(path, std::ios::binary);
    os << text;
    if (!os)
        die("cannot write a problem file");
}

const ProblemFiles& problemFiles(int scale) {
    static std::map<int, std::unique_ptr<ProblemFiles>> made;
    std::unique_ptr<ProblemFiles>& p = made[scale];
    if (p)
        return *p;
    p.reset(new ProblemFiles);
    KhProbDefData probDef;
    synthetic::buildProbDef(probDef, scale);
    KhBodyDefData bodyDef;
    synthetic::buildBodyDef(bodyDef, probDef);
    KhSysVarLimits limits;
    synthetic::buildLimits(limits, probDef);
    std::ostringstream texts[4];
    if (!probDef.write(texts[0]) || !bodyDef.write(texts[1], &probDef) || !limits.write(texts[2]))
        die("the synthetic problem cannot be written");
    texts[3] << synthetic::scaleDefText(probDef, scale);

    const std::string base = scratchDir() + "/scale" + std::to_string(scale);
    const char* const suffixes[] = {".pdf", ".bdf", ".lmt", ".sdf"};
    for (int i = 0; i < 4; ++i) {
        p->memberPaths[i] = base + suffixes[i];
        writeText(p->memberPaths[i], texts[i].str());
        p->bytes += int64_t(texts[i].str().size());
    }
    p->specPath = base + ".psp";
    const std::string spec =
        "Kyn Problem Specification File\nv1.00\nPROBDEF: " + p->memberPaths[0] +
        "\nUNSCALEDBODYDEF: " + p->memberPaths[1] + "\nLIMITS: " + p->memberPaths[2] +
        "\nSCALEDEF: " + p->memberPaths[3] + "\nMatch: BodyName\n";
    writeText(p->specPath, spec);
    p->bytes += int64_t(spec.size());
    return *p;
}

void setRate(benchmark::State& state, const ProblemFiles& files) {
    state.SetBytesProcessed(int64_t(state.iterations()) * files.bytes);
    state.counters["MB"] = double(files.bytes) / 1e6;
}

size_t getlineCount(const std::string& path) {
    std::ifstream is(path);
    std::string line;
    size_t lines = 0;
    while (std::getline(is, line))
        ++lines;
    return lines;
}

void BM_GetlineMemberFiles(benchmark::State& state) {
    const ProblemFiles& files = problemFiles(int(state.range(0)));
    for (auto _ : state) {
        size_t lines = 0;
        for (const std::string& path : files.memberPaths)
            lines += getlineCount(path);
        lines += getlineCount(files.specPath);
        benchmark::DoNotOptimize(lines);
    }
    setRate(state, files);
}
BENCHMARK(BM_GetlineMemberFiles)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Null streams for the dump and the progress lines.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_InfoRun(benchmark::State& state) {
    const ProblemFiles& files = problemFiles(int(state.range(0)));
    NullBuffer null;
    for (auto _ : state) {
        std::streambuf* out = std::cout.rdbuf(&null);
        std::streambuf* err = std::cerr.rdbuf(&null);
        KhRunInfo(KtStr(files.specPath.c_str()));
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        if (KtDefaultMessageList.newestIsError())
            die("the synthetic problem does not load");
        KtDefaultMessageList.clear();
    }
    setRate(state, files);
}
BENCHMARK(BM_InfoRun)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n%-16s %5s %10s %10s %7s\n", "run", "scale", "MB/s", "getline", "ratio");
    for (int scale : {1, 4}) {
        const std::string arg = "/" + std::to_string(scale);
        reporter.printRow("info", scale, "BM_InfoRun" + arg, "BM_GetlineMemberFiles" + arg, "", "");
    }
    benchmark::Shutdown();
    return 0;
}
