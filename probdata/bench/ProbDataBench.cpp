// Timings of the problem data files on a large synthetic problem (at scale 1: 5000 bodies,
// 20000 markers, 2000 system variables; the argument multiplies every count). Each member
// file is read, checked and written in memory; "MB/s" is the rate over the file's bytes, and
// the plain line-by-line getline read of the same bytes is the baseline a reader compares
// with. Comparing scale 1 with scale 4 shows whether a step grows faster than its input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "probdata/testsupport/SyntheticProblem.h"
#include "toolkit/KtMessageList.h"

namespace {

using namespace synthetic;

void die(const char* what) {
    fprintf(stderr, "ProbDataBench: %s\n", what);
    KtFlushDefaultMessages();
    exit(1);
}

// The problem at one scale: the member files in memory and their file texts, made once.
struct Problem {
    KhProbDefData probDef;
    std::string probDefText;
    KhBodyDefData bodyDef;
    std::string bodyDefText;
    KhSysVarLimits limits;
    std::string limitsText;
    std::string untaggedLimitsText;
    KhScaleDefData scaleDef;
    std::string scaleDefText;
};

const Problem& problem(int scale) {
    static std::map<int, std::unique_ptr<Problem>> made;
    std::unique_ptr<Problem>& p = made[scale];
    if (!p) {
        p.reset(new Problem);
        buildProbDef(p->probDef, scale);
        KtMessageList list;
        if (!p->probDef.validate(&list)) {
            KtDefaultMessageList = list;
            die("the synthetic problem definition does not validate");
        }
        std::ostringstream os;
        if (!p->probDef.write(os))
            die("the synthetic problem definition cannot be written");
        p->probDefText = os.str();

        buildBodyDef(p->bodyDef, p->probDef);
        std::ostringstream bodyOs;
        if (!p->bodyDef.write(bodyOs, &p->probDef))
            die("the synthetic body definition cannot be written");
        p->bodyDefText = bodyOs.str();

        buildLimits(p->limits, p->probDef);
        std::ostringstream limitsOs, untaggedOs;
        if (!p->limits.write(limitsOs) || !p->limits.writeUntagged(untaggedOs))
            die("the synthetic limits cannot be written");
        p->limitsText = limitsOs.str();
        p->untaggedLimitsText = untaggedOs.str();

        // The scale definition is generated as text, read once and written in its own layout.
        std::istringstream scaleIs(scaleDefText(p->probDef, scale));
        if (!p->scaleDef.read(scaleIs, p->probDef, false) || KtDefaultMessageList.hasMessages())
            die("the synthetic scale definition does not read");
        std::ostringstream scaleOs;
        if (!p->scaleDef.write(scaleOs, p->probDef))
            die("the synthetic scale definition cannot be written");
        p->scaleDefText = scaleOs.str();
    }
    return *p;
}

void setRate(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
}

// The baseline: the same bytes read line by line with std::getline.
size_t getlineCount(const std::string& text) {
    std::istringstream is(text);
    std::string line;
    size_t lines = 0;
    while (std::getline(is, line))
        ++lines;
    return lines;
}

// ---- Problem definition ----

void BM_GetlineProbDef(benchmark::State& state) {
    const std::string& text = problem(int(state.range(0))).probDefText;
    for (auto _ : state)
        benchmark::DoNotOptimize(getlineCount(text));
    setRate(state, text);
}
BENCHMARK(BM_GetlineProbDef)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ProbDefRead(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        KhProbDefData def;
        std::istringstream is(p.probDefText);
        def.readContents(is, false);
        if (KtDefaultMessageList.hasMessages())
            die("the synthetic problem definition does not read back");
        benchmark::DoNotOptimize(def.bodyMaps.count());
    }
    setRate(state, p.probDefText);
}
BENCHMARK(BM_ProbDefRead)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ProbDefValidate(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        KtMessageList list;
        if (!p.probDef.validate(&list))
            die("the synthetic problem definition does not validate");
    }
    setRate(state, p.probDefText);
}
BENCHMARK(BM_ProbDefValidate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The single checks the editing model runs when member files are loaded and saved.
void BM_ProbDefLoadChecks(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        KtMessageList list;
        p.probDef.checkRealMarkers(&list);
        bool ok = !list.hasMessages() && p.probDef.sysVarNamesUnique() &&
                  p.probDef.bodyNamesUnique() && p.probDef.markerIdsStartAtOne() &&
                  p.probDef.markerIdsConsecutive() && p.probDef.artificialIdsDistinct() &&
                  p.probDef.duplicateBodyNames().count() == 0 && !p.probDef.hasUnusedSysVars();
        if (!ok)
            die("the synthetic problem definition fails a load check");
    }
    setRate(state, p.probDefText);
}
BENCHMARK(BM_ProbDefLoadChecks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ProbDefWrite(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        std::ostringstream os;
        if (!p.probDef.write(os))
            die("the synthetic problem definition cannot be written");
        benchmark::DoNotOptimize(os.tellp());
    }
    setRate(state, p.probDefText);
}
BENCHMARK(BM_ProbDefWrite)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// ---- Body definition ----

void BM_GetlineBodyDef(benchmark::State& state) {
    const std::string& text = problem(int(state.range(0))).bodyDefText;
    for (auto _ : state)
        benchmark::DoNotOptimize(getlineCount(text));
    setRate(state, text);
}
BENCHMARK(BM_GetlineBodyDef)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_BodyDefRead(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        KhBodyDefData bodyDef;
        std::istringstream is(p.bodyDefText);
        bodyDef.read(is, &p.probDef, false);
        if (KtDefaultMessageList.hasMessages())
            die("the synthetic body definition does not read back");
        benchmark::DoNotOptimize(bodyDef.bodies.count());
    }
    setRate(state, p.bodyDefText);
}
BENCHMARK(BM_BodyDefRead)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_BodyDefValidate(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    KhBodyDefData bodyDef(p.bodyDef);
    bodyDef.probDef = &p.probDef;
    for (auto _ : state) {
        bodyDef.validate();
        if (KtDefaultMessageList.hasMessages())
            die("the synthetic body definition does not validate");
        benchmark::DoNotOptimize(bodyDef.duplicateBodies().count());
    }
    setRate(state, p.bodyDefText);
}
BENCHMARK(BM_BodyDefValidate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_BodyDefWrite(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        std::ostringstream os;
        if (!p.bodyDef.write(os, &p.probDef))
            die("the synthetic body definition cannot be written");
        benchmark::DoNotOptimize(os.tellp());
    }
    setRate(state, p.bodyDefText);
}
BENCHMARK(BM_BodyDefWrite)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// ---- Limits ----

void BM_GetlineLimits(benchmark::State& state) {
    const std::string& text = problem(int(state.range(0))).limitsText;
    for (auto _ : state)
        benchmark::DoNotOptimize(getlineCount(text));
    setRate(state, text);
}
BENCHMARK(BM_GetlineLimits)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void readLimits(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        KhSysVarLimits limits;
        std::istringstream is(text);
        KtMessageList list;
        if (!limits.read(is, false, &list) || list.hasMessages() ||
            KtDefaultMessageList.hasMessages())
            die("the synthetic limits do not read back");
        benchmark::DoNotOptimize(limits.maxSysVarId());
    }
    setRate(state, text);
}

void BM_LimitsRead(benchmark::State& state) {
    readLimits(state, problem(int(state.range(0))).limitsText);
}
BENCHMARK(BM_LimitsRead)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_LimitsReadUntagged(benchmark::State& state) {
    readLimits(state, problem(int(state.range(0))).untaggedLimitsText);
}
BENCHMARK(BM_LimitsReadUntagged)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_LimitsValidate(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        KtMessageList list;
        if (!p.limits.checkAgainstProbDef(p.probDef, &list))
            die("the synthetic limits do not fit the problem definition");
    }
    setRate(state, p.limitsText);
}
BENCHMARK(BM_LimitsValidate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_LimitsWrite(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        std::ostringstream os;
        if (!p.limits.write(os))
            die("the synthetic limits cannot be written");
        benchmark::DoNotOptimize(os.tellp());
    }
    setRate(state, p.limitsText);
}
BENCHMARK(BM_LimitsWrite)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// ---- Scale definition (read with its checks against the problem definition) ----

void BM_GetlineScaleDef(benchmark::State& state) {
    const std::string& text = problem(int(state.range(0))).scaleDefText;
    for (auto _ : state)
        benchmark::DoNotOptimize(getlineCount(text));
    setRate(state, text);
}
BENCHMARK(BM_GetlineScaleDef)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ScaleDefRead(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        KhScaleDefData scaleDef;
        std::istringstream is(p.scaleDefText);
        if (!scaleDef.read(is, p.probDef, false) || KtDefaultMessageList.hasMessages())
            die("the synthetic scale definition does not read back");
    }
    setRate(state, p.scaleDefText);
}
BENCHMARK(BM_ScaleDefRead)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ScaleDefWrite(benchmark::State& state) {
    const Problem& p = problem(int(state.range(0)));
    for (auto _ : state) {
        std::ostringstream os;
        if (!p.scaleDef.write(os, p.probDef))
            die("the synthetic scale definition cannot be written");
        benchmark::DoNotOptimize(os.tellp());
    }
    setRate(state, p.scaleDefText);
}
BENCHMARK(BM_ScaleDefWrite)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
