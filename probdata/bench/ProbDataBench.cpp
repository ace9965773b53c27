// Timings of the problem data files on a large synthetic problem (at scale 1: 5000 bodies,
// 20000 markers, 2000 system variables; the argument multiplies every count). Each member
// file is read, checked and written in memory; "MB/s" is the rate over the file's bytes.
// Every file kind has two baselines over its own bytes: a plain getline loop for its reader
// and an unformatted write of the same lines to a string stream for its writer. After the
// runs a table gives each reader's and writer's share of its baseline, so one run shows
// every ratio. Comparing scale 1 with scale 4 shows whether a step grows faster than its
// input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhMeasuredData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "probdata/KhUnscaledData.h"
#include "probdata/testsupport/RateReporter.h"
#include "probdata/testsupport/SyntheticProblem.h"
#include "probdata/testsupport/UnscaledSample.h"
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
    std::string measuredText;
    KhUnscaledData unscaled;
    std::string unscaledText;
    KhProbSpec spec;
    std::string specText;
    // One body search parameters record per body, their files one after another.
    std::vector<KhBodySearchData> bodySearch;
    std::string bodySearchText;
};

// Measured data: one constant per system variable, with a comment every hundred values.
std::string measuredDataText(int scale) {
    std::string text = "Kyn Measured File\nv1.00\n";
    const int count = 2000 * scale;
    text += std::to_string(count) + "\n";
    char line[64];
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0)
            text += "# constants " + std::to_string(i + 1) + "\n";
        snprintf(line, sizeof line, "  %.4f\n", 0.5 + (i % 997) * 0.013);
        text += line;
    }
    return text;
}

// Unscaled body data: a marker per real marker of the problem (every fiftieth a temporary
// marker with its coordinates and name), then the bodies of the tests' sample file, which
// use every scaling mode, once per hundred bodies of the problem.
std::string unscaledDataText(const KhProbDefData& def) {
    const char* const kBodies = probdatatest::kUnscaledSampleBodies;
    const int markers = def.realMarkers.count();
    std::string text = "    " + std::to_string(markers) + "\n";
    for (int i = 0; i < markers; ++i) {
        const std::string id = std::to_string(i + 1);
        if (i % 50 == 0)
            text +=
                "    " + id + "    0\n     1.5000       -2.0000      0.1250   Temp " + id + "\n";
        else
            text += "    " + id + "    " + std::to_string(i % 50) + "\n";
    }
    for (int i = 0; i < def.bodyMaps.count(); i += 100)
        text += kBodies;
    return text;
}

// A specification of members that do not exist, with a user entry per body.
std::string specText(const KhProbDefData& def) {
    std::string text = "Kyn Problem Specification File\nv1.00\n"
                       "PROBDEF: /nonexistent/walk.pdf\nLIMITS: /nonexistent/walk.lmt\n"
                       "Match: BodyName\n";
    for (int i = 0; i < def.bodyMaps.count(); ++i)
        text += "Body" + std::to_string(i) + ": " + def.bodyMaps[i]->name.chars() +
                " on the body list\n";
    return text;
}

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

        p->measuredText = measuredDataText(scale);

        // The unscaled data and the .psp are generated as text, read once and
        // written in their own layouts.
        std::istringstream unscaledIs(unscaledDataText(p->probDef));
        p->unscaled.read(unscaledIs);
        if (KtDefaultMessageList.hasMessages())
            die("the synthetic unscaled data does not read");
        std::ostringstream unscaledOs;
        if (!p->unscaled.write(unscaledOs))
            die("the synthetic unscaled data cannot be written");
        p->unscaledText = unscaledOs.str();

        std::istringstream specIs(specText(p->probDef));
        KtMessageList specList;
        p->spec.read(specIs, &specList);
        if (specList.hasMessages() || KtDefaultMessageList.hasMessages())
            die("the synthetic specification does not read");
        std::ostringstream specOs;
        if (!p->spec.write(specOs))
            die("the synthetic specification cannot be written");
        p->specText = specOs.str();
        std::ostringstream searchOs;
        for (int i = 0; i < p->probDef.bodyMaps.count(); ++i) {
            KhBodySearchData data;
            data.entry1 = 0.5f + float(i % 7);
            data.entry2 = -12.25f * float(i % 3);
            data.entry3 = 1e-3f * float(i);
            data.entry4 = 250.0f + float(i);
            data.write(searchOs);
            p->bodySearch.push_back(data);
        }
        p->bodySearchText = searchOs.str();
        if (KtDefaultMessageList.hasMessages())
            die("the synthetic body search parameters cannot be written");
    }
    return *p;
}

void setRate(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
}

// The reader's baseline: the same bytes read line by line with std::getline.
size_t getlineCount(const std::string& text) {
    std::istringstream is(text);
    std::string line;
    size_t lines = 0;
    while (std::getline(is, line))
        ++lines;
    return lines;
}

// The writer's baseline: the same lines, already split, written with no formatting.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream is(text);
    std::string line;
    while (std::getline(is, line))
        lines.push_back(line);
    return lines;
}

std::streamoff plainWrite(const std::vector<std::string>& lines) {
    std::ostringstream os;
    for (const std::string& line : lines) {
        os.write(line.data(), std::streamsize(line.size()));
        os.put('\n');
    }
    return os.tellp();
}

// One member-file kind: its text at a scale, a read of that text and a write of its data
// (null for a kind the program only reads).
struct FileKind {
    const char* name;
    const std::string& (*text)(const Problem&);
    void (*read)(const Problem&);
    void (*write)(const Problem&);
};

void readProbDef(const Problem& p) {
    KhProbDefData def;
    std::istringstream is(p.probDefText);
    def.readContents(is, false);
    if (KtDefaultMessageList.hasMessages())
        die("the synthetic problem definition does not read back");
    benchmark::DoNotOptimize(def.bodyMaps.count());
}

void writeProbDef(const Problem& p) {
    std::ostringstream os;
    if (!p.probDef.write(os))
        die("the synthetic problem definition cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

void readBodyDef(const Problem& p) {
    KhBodyDefData bodyDef;
    std::istringstream is(p.bodyDefText);
    bodyDef.read(is, &p.probDef, false);
    if (KtDefaultMessageList.hasMessages())
        die("the synthetic body definition does not read back");
    benchmark::DoNotOptimize(bodyDef.bodies.count());
}

void writeBodyDef(const Problem& p) {
    std::ostringstream os;
    if (!p.bodyDef.write(os, &p.probDef))
        die("the synthetic body definition cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

void readLimitsText(const std::string& text) {
    KhSysVarLimits limits;
    std::istringstream is(text);
    KtMessageList list;
    if (!limits.read(is, false, &list) || list.hasMessages() || KtDefaultMessageList.hasMessages())
        die("the synthetic limits do not read back");
    benchmark::DoNotOptimize(limits.maxSysVarId());
}

void readLimits(const Problem& p) {
    readLimitsText(p.limitsText);
}
void readUntaggedLimits(const Problem& p) {
    readLimitsText(p.untaggedLimitsText);
}

void writeLimits(const Problem& p) {
    std::ostringstream os;
    if (!p.limits.write(os))
        die("the synthetic limits cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

void writeUntaggedLimits(const Problem& p) {
    std::ostringstream os;
    if (!p.limits.writeUntagged(os))
        die("the synthetic untagged limits cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

// The scale definition is read with its checks against the problem definition.
void readScaleDef(const Problem& p) {
    KhScaleDefData scaleDef;
    std::istringstream is(p.scaleDefText);
    if (!scaleDef.read(is, p.probDef, false) || KtDefaultMessageList.hasMessages())
        die("the synthetic scale definition does not read back");
}

void writeScaleDef(const Problem& p) {
    std::ostringstream os;
    if (!p.scaleDef.write(os, p.probDef))
        die("the synthetic scale definition cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

void readMeasured(const Problem& p) {
    KhMeasuredData data;
    std::istringstream is(p.measuredText);
    if (!data.read(is) || KtDefaultMessageList.hasMessages())
        die("the synthetic measured data does not read back");
    benchmark::DoNotOptimize(data.count());
}

void readUnscaled(const Problem& p) {
    KhUnscaledData data;
    std::istringstream is(p.unscaledText);
    data.read(is);
    if (KtDefaultMessageList.hasMessages())
        die("the synthetic unscaled data does not read back");
    benchmark::DoNotOptimize(data.markers.count());
}

void writeUnscaled(const Problem& p) {
    std::ostringstream os;
    if (!p.unscaled.write(os))
        die("the synthetic unscaled data cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

void readSpec(const Problem& p) {
    KhProbSpec spec;
    std::istringstream is(p.specText);
    KtMessageList list;
    spec.read(is, &list);
    if (list.hasMessages() || KtDefaultMessageList.hasMessages())
        die("the synthetic specification does not read back");
    benchmark::DoNotOptimize(spec.userValues.size());
}

void writeSpec(const Problem& p) {
    std::ostringstream os;
    if (!p.spec.write(os))
        die("the synthetic specification cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

// The body search parameters are small files, one per body: the records are read one after
// another from one stream, so that the timing is that of the parsing, as the getline baseline's
// is of the line splitting.
void readBodySearch(const Problem& p) {
    std::istringstream is(p.bodySearchText);
    KtMessageList list;
    KhBodySearchData data;
    for (size_t i = 0; i < p.bodySearch.size(); ++i)
        data.read(is, &list);
    if (list.hasMessages() || data.entry4 != p.bodySearch.back().entry4)
        die("the synthetic body search parameters do not read back");
    benchmark::DoNotOptimize(data.entry1);
}

void writeBodySearch(const Problem& p) {
    std::ostringstream os;
    for (const KhBodySearchData& data : p.bodySearch)
        data.write(os);
    if (KtDefaultMessageList.hasMessages())
        die("the synthetic body search parameters cannot be written");
    benchmark::DoNotOptimize(os.tellp());
}

const FileKind kFileKinds[] = {
    {"ProbDef", [](const Problem& p) -> const std::string& { return p.probDefText; }, readProbDef,
     writeProbDef},
    {"BodyDef", [](const Problem& p) -> const std::string& { return p.bodyDefText; }, readBodyDef,
     writeBodyDef},
    {"Limits", [](const Problem& p) -> const std::string& { return p.limitsText; }, readLimits,
     writeLimits},
    {"LimitsUntagged", [](const Problem& p) -> const std::string& { return p.untaggedLimitsText; },
     readUntaggedLimits, writeUntaggedLimits},
    {"ScaleDef", [](const Problem& p) -> const std::string& { return p.scaleDefText; },
     readScaleDef, writeScaleDef},
    {"Measured", [](const Problem& p) -> const std::string& { return p.measuredText; },
     readMeasured, nullptr},
    {"Unscaled", [](const Problem& p) -> const std::string& { return p.unscaledText; },
     readUnscaled, writeUnscaled},
    {"ProbSpec", [](const Problem& p) -> const std::string& { return p.specText; }, readSpec,
     writeSpec},
    {"BodySearch", [](const Problem& p) -> const std::string& { return p.bodySearchText; },
     readBodySearch, writeBodySearch},
};

// The four timings of a kind: "<Kind>Getline", "<Kind>Read", "<Kind>PlainWrite", "<Kind>Write".
void registerFileKind(const FileKind& kind) {
    const std::string name = std::string("BM_") + kind.name;
    benchmark::RegisterBenchmark((name + "Getline").c_str(),
                                 [&kind](benchmark::State& state) {
                                     const std::string& text =
                                         kind.text(problem(int(state.range(0))));
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(getlineCount(text));
                                     setRate(state, text);
                                 })
        ->Arg(1)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "Read").c_str(),
                                 [&kind](benchmark::State& state) {
                                     const Problem& p = problem(int(state.range(0)));
                                     for (auto _ : state)
                                         kind.read(p);
                                     setRate(state, kind.text(p));
                                 })
        ->Arg(1)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond);
    if (!kind.write)
        return; // a kind without a writer
    benchmark::RegisterBenchmark((name + "PlainWrite").c_str(),
                                 [&kind](benchmark::State& state) {
                                     const std::string& text =
                                         kind.text(problem(int(state.range(0))));
                                     const std::vector<std::string> lines = splitLines(text);
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(plainWrite(lines));
                                     setRate(state, text);
                                 })
        ->Arg(1)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "Write").c_str(),
                                 [&kind](benchmark::State& state) {
                                     const Problem& p = problem(int(state.range(0)));
                                     for (auto _ : state)
                                         kind.write(p);
                                     setRate(state, kind.text(p));
                                 })
        ->Arg(1)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond);
}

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

} // namespace

int main(int argc, char** argv) {
    for (const FileKind& kind : kFileKinds)
        registerFileKind(kind);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\n%-16s %5s %10s %10s %7s %10s %10s %7s\n", "kind", "scale", "read MB/s", "getline",
           "ratio", "write MB/s", "plain", "ratio");
    for (const FileKind& kind : kFileKinds) {
        for (int scale : {1, 4}) {
            const std::string base = std::string("BM_") + kind.name;
            const std::string arg = "/" + std::to_string(scale);
            reporter.printRow(kind.name, scale, base + "Read" + arg, base + "Getline" + arg,
                              base + "Write" + arg, base + "PlainWrite" + arg);
        }
    }
    benchmark::Shutdown();
    return 0;
}
