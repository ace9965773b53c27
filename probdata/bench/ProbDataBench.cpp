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

// Base transforms, type vectors and marker positions for every body and marker of the problem
// definition, two cameras.
void buildBodyDef(KhBodyDefData& bodyDef, const KhProbDefData& probDef) {
    bodyDef.numCameras = 2;
    bodyDef.bodies.resize(probDef.bodyMaps.count());
    for (int i = 0; i < probDef.bodyMaps.count(); ++i) {
        KhBDBody* body = new KhBDBody;
        body->name = probDef.bodyMaps[i]->name;
        body->base.setRotationZ(0.001f * float(i % 1000));
        body->base.setTranslation(KtPoint(0.5f * float(i % 40), 12.25f, -3.0f - float(i % 7)));
        if (probDef.bodyMaps[i]->type & 1)
            body->typeOneLength = 25.5f;
        if (probDef.bodyMaps[i]->type & 3)
            body->typeOneDirection[1] = 1.0f;
        bodyDef.bodies[i] = body;
    }
    auto fill = [](KtDArray<KhBDMarker*>& out, int count, int& id) {
        out.resize(count);
        for (int i = 0; i < count; ++i)
            out[i] = new KhBDMarker(id++, 0.125f * float(i % 97), -12.5f, 100.0f + float(i % 13));
    };
    int id = 1;
    fill(bodyDef.realMarkers, probDef.realMarkers.count(), id);
    fill(bodyDef.fixedMarkers, probDef.fixMarkers.count(), id);
    fill(bodyDef.doubleMarkers, probDef.doubleMarkers.count(), id);
    fill(bodyDef.artificialMarkers, 2 * probDef.artificialMarkers.count(), id);
}

// Lower and upper limits for every system variable, a guide for every fifth.
void buildLimits(KhSysVarLimits& limits, const KhProbDefData& probDef) {
    for (int i = 0; i < probDef.sysVars.count(); ++i) {
        KhSysVarLimit limit(probDef.sysVars[i]->id);
        limit.mode = KhSysVarLimit::kBoth;
        limit.lower = -1.5f - float(i % 5);
        limit.upper = 2.5f + float(i % 3);
        limit.lowerWeight = 0.25f;
        limit.lowerWeightGiven = i % 2 == 0;
        if (i % 5 == 0) {
            limit.guideValue = 0.5f;
            limit.guideWeight = 3.0f;
        }
        limits.addLimit(limit);
    }
}

// A scale definition over the whole problem: weight overrides for half the real markers and
// every artificial pair, a limit adjustment for every system variable (by description), one
// scaling variable per ten bodies, a body scaling for every body, poses, position and global
// constraints, guide overrides and temps.
std::string scaleDefText(const KhProbDefData& probDef, int scale) {
    std::ostringstream os;
    const int nReal = probDef.realMarkers.count();
    const int nBodies = probDef.bodyMaps.count();
    const int nScaleVars = nBodies / 10;
    os << "Kyn Scale Definition File\nv1.00\n";
    os << "REAL_COUNT: " << nReal << "\nDEFAULT_REAL_WEIGHT: 1\n";
    os << "REAL_WEIGHT_OVERRIDES {\n";
    for (int i = 1; i <= nReal; i += 2)
        os << "  " << i << " 0.5\n";
    os << "}\nARTIFICIAL_PAIR_WEIGHT_OVERRIDES {\n";
    for (int i = 0; i < probDef.artificialMarkers.count(); ++i)
        os << "  " << probDef.artificialMarkers[i]->id << " "
           << probDef.artificialMarkers[i]->secondId << " 0.25\n";
    os << "}\nLIMIT_ADJUSTMENTS {\n";
    for (int i = 0; i < probDef.sysVars.count(); ++i)
        os << "  \"" << probDef.sysVars[i]->description.chars() << "\" -1.5 [m1 + 0.5]\n";
    os << "}\nSCALING_VARIABLES {\n";
    for (int i = 1; i <= nScaleVars; ++i)
        os << "  s" << i << " 0.5 * \"length " << i << "\"\n";
    os << "}\n";
    for (int p = 0; p < 3; ++p) {
        os << "POSE {\n  NAME: Pose" << p << "\n  LIMIT_ADJUSTMENTS {\n";
        for (int i = p; i < probDef.sysVars.count(); i += 20)
            os << "    " << probDef.sysVars[i]->id << " -1 1\n";
        os << "  }\n}\n";
    }
    os << "BODY_SCALINGS {\n";
    for (int i = 0; i < nBodies; ++i) {
        os << "  \"" << probDef.bodyMaps[i]->name.chars() << "\"\n    1 0 0\n    0 1 0\n";
        os << "    s" << (i % nScaleVars + 1) << "\n    -1 0.5\n    -3 0 s1 1.5 s2 [m1 2]\n";
    }
    os << "}\n";
    for (int i = 0; i < 100 * scale; ++i) {
        os << "POSITION_CONSTRAINT {\n  BODY: " << probDef.bodyMaps[i * 7 % nBodies]->name.chars()
           << "\n  LOCAL_POSITION: 0 1 0\n  WEIGHT: 2\n  MAPPING {\n    0\n    s1\n    0\n    0\n"
           << "    0\n    -1 0.25\n  }\n}\n";
    }
    for (int i = 0; i < 200 * scale; ++i)
        os << "SYS_VAR_GUIDE_OVERRIDE {\n  SYS_VAR: " << (i * 3 % probDef.sysVars.count() + 1)
           << "\n  VALUE: 0.5\n  WEIGHT: 2\n}\n";
    os << "GLOBAL_CONSTRAINTS {\n";
    for (int i = 0; i < 500 * scale; ++i)
        os << "  \"" << probDef.bodyMaps[i * 11 % nBodies]->name.chars() << "\" 0 0 1  0 0 1\n";
    os << "}\nTEMPS {\n";
    const int firstTemp = probDef.markerCount() + 1;
    for (int i = 0; i < 1000 * scale; ++i)
        os << "  " << (firstTemp + i) << " 1 2 3 \"" << probDef.bodyMaps[i % nBodies]->name.chars()
           << "\" 1\n";
    os << "}\n";
    return os.str();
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
