// Saving the member files of a generated problem (60 bodies, 360 system variables with limits,
// 999 markers of all kinds, 20 poses of 200 overrides): a save that finds nothing changed
// beside reading the four member files once with the data layer, and a save that rewrites all
// four beside writing them directly with the data layer's writers.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecSaver.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// Six system variables for each body, 60 * 6 = 360: the mapping loop in Problem gives body b the
// ids b * 6 + 1 to b * 6 + 6, so changing one count means changing the other.
constexpr int kBodies = 60;
constexpr int kSysVars = 360;
constexpr int kReal = 600, kDouble = 199, kArtificialPairs = 100; // 999 marker ids
constexpr int kPoses = 20, kOverridesPerPose = 200;

std::string bodyName(int i) {
    return "Segment_" + std::to_string(i);
}

// The scale definition as file text, which the constructor parses instead of filling the object
// field by field.
std::string scaleDefText() {
    std::ostringstream os;
    os << "Kyn Scale Definition File\nv1.00\nREAL_COUNT: " << kReal
       << "\nDEFAULT_REAL_WEIGHT: 1\nREAL_WEIGHT_OVERRIDES {\n";
    // Every third real marker gets an override: 1, 4, up to 598, which makes 200.
    for (int i = 1; i <= kReal; i += 3)
        os << "  " << i << " 0.5\n";
    os << "}\nARTIFICIAL_PAIR_WEIGHT_OVERRIDES {\n}\nLIMIT_ADJUSTMENTS {\n}\nSCALING_VARIABLES {\n"
       << "}\nBODY_SCALINGS {\n}\nGLOBAL_CONSTRAINTS {\n}\nTEMPS {\n}\n";
    for (int p = 0; p < kPoses; ++p) {
        os << "POSE {\n  NAME: Pose" << p << "\n  LIMIT_ADJUSTMENTS {\n";
        // Pose p starts at system variable p + 1 and takes 200 in a row. No id repeats within a
        // pose as long as kOverridesPerPose stays at or below kSysVars: pose 19 covers 20 to 219.
        for (int i = 0; i < kOverridesPerPose; ++i)
            os << "    " << (p + i) % kSysVars + 1 << " -1.25 " << 0.5 + 0.01 * i << "\n";
        os << "  }\n}\n";
    }
    return os.str();
}

// The problem as the model would generate it, and its four files.
struct Problem {
    testsupport::ScratchDir dir;
    ProbSpecFileSet set;
    KhProbSpec spec;
    // In the order problem definition, body definition, scale definition, limits; every reader and
    // writer below counts on these indices.
    std::string paths[4];

    Problem() {
        KhProbDefData& pd = set.probDef;
        for (int i = 1; i <= kSysVars; ++i)
            pd.sysVars.append(new KhPDDSysVar(i, KtStr(("dof " + std::to_string(i)).c_str())));
        // The bodies form a binary tree under the reference system: body 5 hangs from body (5 - 1)
        // / 2 = 2. A parent has a lower index than its child, so its map is already there.
        for (int b = 0; b < kBodies; ++b) {
            const std::string parent = b == 0 ? KhReferenceSystemZero : bodyName((b - 1) / 2);
            KhPDDBodyMap* map =
                pd.addBodyMap(KtStr(bodyName(b).c_str()), KtStr(parent.c_str()), b + 1);
            for (int k = 0; k < 6; ++k)
                map->setMappingSysVar(k, b * 6 + k + 1);
        }
        // One id runs through the three marker loops: real markers take 1 to 600, double 601 to
        // 799, artificial 800 to 999.
        int id = 1;
        for (int i = 0; i < kReal; ++i, ++id) {
            KhPDDRealMarker m;
            m.id = id;
            m.weight = 1.0f;
            m.body = bodyName(i % kBodies).c_str();
            m.predictionType = 4;
            pd.addRealMarker(m);
        }
        for (int i = 0; i < kDouble; ++i, ++id) {
            KhPDDDoubleMarker* m = new KhPDDDoubleMarker;
            m->id = id;
            m->weight = 1.0f;
            m->body = bodyName(i % kBodies).c_str();
            // Neighbours refer to each other: 601 names 602, and 602 names 601.
            m->doubleId = i % 2 == 0 ? id + 1 : id - 1;
            pd.doubleMarkers.append(m);
        }
        // Each pair uses two ids, hence the step of 2: the first is 800 and 801, the last 998 and
        // 999. Its second body is the next one, with body 59 wrapping round to body 0.
        for (int i = 0; i < kArtificialPairs; ++i, id += 2) {
            KhPDDArtificialMarker m;
            m.id = id;
            m.secondId = id + 1;
            m.weight = 0.5f;
            m.body = bodyName(i % kBodies).c_str();
            m.secondBody = bodyName((i + 1) % kBodies).c_str();
            pd.addArtificialMarker(m);
        }
        KhBodyDefData& bd = set.bodyDef;
        bd.numCameras = 8;
        for (int b = 0; b < kBodies; ++b) {
            KhBDBody body;
            body.name = bodyName(b).c_str();
            body.base.setTranslation(KtPoint(0.01f * b, 0.25f, -0.5f));
            bd.addBody(body);
        }
        auto fill = [](KtDArray<KhBDMarker*>& out, int count, int& next) {
            for (int i = 0; i < count; ++i, ++next)
                out.append(new KhBDMarker(next, 0.001f * i, -0.125f, 0.5f + 0.01f * (i % 17)));
        };
        // The lambda advances next by reference, so the three lists number their markers just as
        // the problem definition does above. The order of the calls must stay real, double,
        // artificial.
        int next = 1;
        fill(bd.realMarkers, kReal, next);
        fill(bd.doubleMarkers, kDouble, next);
        fill(bd.artificialMarkers, 2 * kArtificialPairs, next);
        const std::string text = scaleDefText();
        KtISStream in(text.c_str());
        // Parsed against pd, so the system variables and markers have to be in it by now.
        set.scaleDef.read(in, pd, true);
        for (int i = 1; i <= kSysVars; ++i) {
            KhSysVarLimit l(i);
            l.mode = KhSysVarLimit::kBoth;
            l.lower = -1.5f - 0.001f * i;
            l.upper = 1.5f + 0.001f * i;
            l.guideWeight = i % 5 == 0 ? 2.0f : 0.0f;
            set.limits.addLimit(l);
        }
        const char* names[4] = {"p.pdf", "p.bdf", "p.sdf", "p.lmt"};
        for (int i = 0; i < 4; ++i)
            paths[i] = dir.file(names[i]);
        spec.probDef.path = paths[0].c_str();
        spec.unscaledBodyDef.path = paths[1].c_str();
        spec.scaleDef.path = paths[2].c_str();
        spec.limits.path = paths[3].c_str();
        // The set holds what the files read back as, as a model loaded from them generates.
        writeDirect();
        // If a written number came back rounded, the built set would differ from its own file, and
        // NoOpSave would time a rewrite.
        readBack();
        if (KtDefaultMessageList.hasMessages())
            KtDefaultMessageList.printToStderr();
    }
    void readBack() {
        // The problem definition comes first, since the body and scale definitions are read
        // against it.
        set.probDef.readFile(paths[0].c_str(), true);
        KhBodyDefData bd;
        bd.readFile(paths[1].c_str(), &set.probDef, true);
        // Cleared before the assignment, so that the set's body definition takes over no pointer
        // from this local one.
        bd.probDef = nullptr;
        set.bodyDef = bd;
        set.scaleDef.readFile(set.probDef, paths[2].c_str(), true);
        set.limits.readFile(paths[3].c_str(), true);
    }
    // Stops at the first write that fails, leaving the later files as they were.
    bool writeDirect() const {
        return set.probDef.writeFile(paths[0].c_str()) &&
               set.bodyDef.writeFile(paths[1].c_str(), &set.probDef) &&
               set.scaleDef.writeFile(paths[2].c_str(), set.probDef) &&
               set.limits.writeFile(paths[3].c_str());
    }
    // Files that read but differ from the set: one value off in each.
    void writeStale() const {
        ProbSpecFileSet stale(set);
        // This writes through a pointer, so it relies on the copied set having system variables of
        // its own; shared ones would change the reference set too.
        stale.probDef.sysVars[0]->description = "stale";
        stale.bodyDef.numCameras = 2;
        stale.scaleDef.setRealCount(kReal - 1);
        stale.limits.setUpperLimit(1, 9.0f);
        stale.probDef.writeFile(paths[0].c_str());
        stale.bodyDef.writeFile(paths[1].c_str(), &stale.probDef);
        stale.scaleDef.writeFile(paths[2].c_str(), stale.probDef);
        stale.limits.writeFile(paths[3].c_str());
    }
    bool save() {
        // A new saver for each call, so no saver state passes from one iteration to the next.
        NonPromptingProbSpecSaver saver(nullptr, nullptr, &spec);
        return saver.saveChanged(set);
    }
};

// Built at the first call and shared by the benchmarks, which therefore also share the four files.
// Each calls it before its loop, which keeps the building out of the timing.
Problem& problem() {
    static Problem p;
    return p;
}

void NoOpSave(benchmark::State& state) {
    Problem& p = problem();
    // Brings the files level with the set whatever ran before; otherwise the first save would have
    // something to rewrite.
    p.writeDirect();
    for (auto _ : state)
        if (!p.save())
            state.SkipWithError("the save failed");
}
BENCHMARK(NoOpSave)->Unit(benchmark::kMillisecond);

void ReadFourFiles(benchmark::State& state) {
    Problem& p = problem();
    p.writeDirect();
    for (auto _ : state) {
        // Fresh objects each time, so the timing includes making and destroying them. pd is
        // declared first and so outlives bd and sd, which are read against it.
        KhProbDefData pd;
        pd.readFile(p.paths[0].c_str(), true);
        KhBodyDefData bd;
        bd.readFile(p.paths[1].c_str(), &pd, true);
        KhScaleDefData sd;
        sd.readFile(pd, p.paths[2].c_str(), true);
        KhSysVarLimits lm;
        lm.readFile(p.paths[3].c_str(), true);
        benchmark::DoNotOptimize(lm.limits.count());
    }
    // Read problems are looked for once, after the loop, to keep the check out of the timing.
    if (KtDefaultMessageList.hasMessages())
        state.SkipWithError("the files did not read back");
}
BENCHMARK(ReadFourFiles)->Unit(benchmark::kMillisecond);

void RewriteAllSave(benchmark::State& state) {
    Problem& p = problem();
    for (auto _ : state) {
        // A successful save leaves nothing to rewrite, so the files are made stale again before
        // each one, with the clock stopped.
        state.PauseTiming();
        p.writeStale();
        state.ResumeTiming();
        if (!p.save())
            state.SkipWithError("the save failed");
    }
    // Leaves the files matching the set again, even if the last save failed.
    p.writeDirect();
}
BENCHMARK(RewriteAllSave)->Unit(benchmark::kMillisecond);

// Needs no preparation, as the writers are given the same set whatever the files hold.
void WriteFourDirect(benchmark::State& state) {
    Problem& p = problem();
    for (auto _ : state)
        if (!p.writeDirect())
            state.SkipWithError("a write failed");
}
BENCHMARK(WriteFourDirect)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    // The names must match the registered functions. RewriteAllSave is set against the writing
    // alone, so the read that its aim allows shows up as a ratio above 1.
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"NoOpSave", "ReadFourFiles"}, {"RewriteAllSave", "WriteFourDirect"}},
        "aims: a save that finds nothing changed costs about one read of "
        "the files; one that rewrites all four about one read and one "
        "write");
    return 0;
}
