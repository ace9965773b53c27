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

#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"

namespace {

const int kBodies = 5000;
const int kMarkers = 20000;
const int kSysVars = 2000;

void die(const char* what) {
    fprintf(stderr, "ProbDataBench: %s\n", what);
    KtFlushDefaultMessages();
    exit(1);
}

// ---- The synthetic problem ----

// Body names: mostly short ones padded in their field, every tenth too long for it (written
// quoted), all distinct.
KtStr bodyName(int i) {
    char name[64];
    if (i % 10 == 9)
        snprintf(name, sizeof name, "LongSegmentNameOfBody_%06d", i);
    else
        snprintf(name, sizeof name, "Body_%06d", i);
    return KtStr(name);
}

// A problem definition shaped like a large motion-capture set-up: bodies in a tree three
// wide, each rotation driven by a system variable, every seventh body with a compound
// translation, type bits on every fiftieth body; markers of every kind spread over the bodies,
// ids numbered consecutively in the order real, fix, double, artificial.
void buildProbDef(KhProbDefData& def, int scale) {
    const int nSys = kSysVars * scale;
    const int nBodies = kBodies * scale;
    const int nMarkers = kMarkers * scale;
    def.sysVars.resize(nSys);
    for (int i = 0; i < nSys; ++i) {
        char description[64];
        snprintf(description, sizeof description, "Segment %d rotation %c", i / 3, "XYZ"[i % 3]);
        def.sysVars[i] = new KhPDDSysVar(i + 1, KtStr(description));
    }
    for (int i = 0; i < nBodies; ++i) {
        KtStr parent = i == 0 ? KtStr(KhReferenceSystemZero) : bodyName((i - 1) / 3);
        KhPDDBodyMap* body = def.addBodyMap(bodyName(i), parent, i);
        for (int k = 3; k < 6; ++k)
            body->setMappingSysVar(k, (i * 3 + k) % nSys + 1);
        if (i % 7 == 0) {
            KhBasicVarMapping<float> combination;
            combination.code = -3;
            combination.constant = 0.25f * float(i % 11);
            KhVarMappingTerm term;
            term.sysVar = i % nSys + 1;
            term.factor = 0.5f;
            combination.terms.append(term);
            term.sysVar = (i + 17) % nSys + 1;
            term.factor = -1.25f;
            combination.terms.append(term);
            body->setMapping(0, combination);
        } else if (i % 7 == 1) {
            KhBasicVarMapping<float> constant;
            constant.code = -1;
            constant.constant = 1.5f;
            body->setMapping(1, constant);
        }
        if (i % 50 == 0) {
            body->type = 3;
            body->typeOneSysVar = i % nSys + 1;
            body->typeTwoSysVar = (i + 1) % nSys + 1;
        }
    }
    // 60% real, 15% fix, 10% double, 15% artificial (in pairs).
    const int nReal = nMarkers * 60 / 100;
    const int nFix = nMarkers * 15 / 100;
    const int nDouble = nMarkers * 10 / 100;
    const int nPairs = (nMarkers - nReal - nFix - nDouble) / 2;
    int id = 1;
    def.realMarkers.resize(nReal);
    for (int i = 0; i < nReal; ++i) {
        KhPDDRealMarker* m = new KhPDDRealMarker;
        m->id = id++;
        m->predictionType = i % 3;
        m->weight = 0.5f + 0.125f * float(i % 8);
        m->body = bodyName(i % nBodies);
        def.realMarkers[i] = m;
    }
    def.fixMarkers.resize(nFix);
    for (int i = 0; i < nFix; ++i) {
        KhPDDFixMarker* m = new KhPDDFixMarker;
        m->id = id++;
        m->weight = 1.0f;
        m->body = bodyName((i * 7) % nBodies);
        def.fixMarkers[i] = m;
    }
    def.doubleMarkers.resize(nDouble);
    for (int i = 0; i < nDouble; ++i) {
        KhPDDDoubleMarker* m = new KhPDDDoubleMarker;
        m->id = id++;
        m->doubleId = i % nReal + 1;
        m->weight = 2.0f;
        m->body = bodyName((i * 13) % nBodies);
        def.doubleMarkers[i] = m;
    }
    def.artificialMarkers.resize(nPairs);
    for (int i = 0; i < nPairs; ++i) {
        KhPDDArtificialMarker* m = new KhPDDArtificialMarker;
        m->id = id++;
        m->secondId = id++;
        m->weight = 0.75f;
        m->body = bodyName((i * 5) % nBodies);
        m->secondBody = i % 4 == 0 ? KtStr(KhReferenceSystemZero) : bodyName((i * 5 + 1) % nBodies);
        def.artificialMarkers[i] = m;
    }
}

// The problem at one scale: the definition and its file text, made once.
struct Problem {
    KhProbDefData probDef;
    std::string probDefText;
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
    }
    return *p;
}

void setRate(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
}

// ---- Baseline ----

void BM_GetlineProbDef(benchmark::State& state) {
    const std::string& text = problem(int(state.range(0))).probDefText;
    for (auto _ : state) {
        std::istringstream is(text);
        std::string line;
        size_t lines = 0;
        while (std::getline(is, line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    setRate(state, text);
}
BENCHMARK(BM_GetlineProbDef)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// ---- Problem definition ----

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

} // namespace

BENCHMARK_MAIN();
