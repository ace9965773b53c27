// Opening a problem specification: loading its member files into a file set, checking them
// and integrating them into a model, beside the data layer's plain reads of the same files;
// and the scene model built from the graphic model, which integration adds to them; and
// numbering the Scale IDs of the markers beside filling 999 ints. The problem is written
// with the data layer's writers: 60 bodies, 360 system variables with limits, 999 markers of
// every kind, 20 poses of 200 overrides each, and a graphic model of 300,000 vertices.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/ScratchDirAtExit.h"

namespace {

constexpr int kBodies = 60;
constexpr int kVarsPerBody = 6;
constexpr int kVertices = 300000;
// Each pair makes two markers, so the total is 550 + 50 + 100 + 99 + 2 * 100 = 999, the size
// BM_Fill999Ints repeats as a literal.
constexpr int kReals = 550, kTemps = 50, kFixes = 100, kDoubles = 99, kPairs = 100;
// Half of a pose's overrides are limits and half are guides, 100 of each, so kOverridesPerPose
// should stay even.
constexpr int kPoses = 20, kOverridesPerPose = 200;

// files() fills this by position from a braced list, so the order of the members must match the
// order of the paths there.
struct Files {
    std::string model, probDef, bodyDef, scaleDef, limits, search;
};

// The parent of body b (1-based): a binary tree under Body1.
int parentOf(int b) {
    // Integer division gives Body7 the parent Body3, and gives 0 for Body1, which the callers test
    // to write the name of the root frame instead.
    return b / 2;
}

std::string bodyName(int b) {
    return "Body" + std::to_string(b);
}

// The graphic model in its version-2 text: one body after another with its vertices and a
// strip of triangles over them.
void writeModel(const std::string& path) {
    std::ofstream out(path);
    out << "Kyn Graphic Model File\nv2.00\n";
    // A parent's number is lower than its child's, so each body names a parent that has already
    // been written.
    for (int b = 1; b <= kBodies; ++b)
        out << "BODY {\n  NAME: " << bodyName(b) << "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 "
            << (b % 5) * 0.1 << " 0.2\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: "
            << (parentOf(b) ? bodyName(parentOf(b)) : std::string("GLOBAL")) << "\n}\n";
    out << "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n";
    // 300000 / 60 gives 5000 vertices a body; a kVertices that is not a multiple of kBodies would
    // lose the remainder.
    const int perBody = kVertices / kBodies;
    char line[96];
    for (int b = 1; b <= kBodies; ++b) {
        out << "VERTICES {\n  NAME: " << bodyName(b) << "_vertices\n  COORDINATES {\n";
        for (int i = 0; i < perBody; ++i) {
            std::snprintf(line, sizeof line, "    %.4f %.4f %.4f\n", i * 0.0001, b * 0.05,
                          (i % 97) * 0.001);
            out << line;
        }
        out << "  }\n}\nGEOMETRY {\n  BODY: " << bodyName(b) << "\n  VERTICES: " << bodyName(b)
            << "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    TRIANGLE_STRIPS {\n";
        // Strips of 12 indices start 10 apart, so neighbours share two vertices and the triangles
        // run on without a gap. With 5000 vertices the last strip starts at s = 4980 and ends at
        // index 4992, as one from 4990 would need 5002.
        for (int s = 0; s + 12 <= perBody; s += 10) {
            out << "     ";
            for (int k = 0; k < 12; ++k)
                out << ' ' << s + k + 1;
            out << "\n";
        }
        out << "    }\n  }\n}\n";
    }
}

const Files& files() {
    // The static runs the lambda on the first call only, so the whole problem is written once and
    // every benchmark reads the same files.
    static const Files f = [] {
        const std::string& dir = scratchDirAtExit("/tmp/load-bench-XXXXXX");
        Files paths{dir + "/p.mdl", dir + "/p.pdf", dir + "/p.bdf",
                    dir + "/p.sdf", dir + "/p.lmt", dir + "/p.sch"};
        writeModel(paths.model);

        KhProbDefData probDef;
        KtDArray<KhPDDSysVar*> vars;
        for (int id = 1; id <= kBodies * kVarsPerBody; ++id)
            vars.append(new KhPDDSysVar(id, ("var" + std::to_string(id)).c_str()));
        probDef.setSysVars(vars);
        vars.deleteAll();
        for (int b = 1; b <= kBodies; ++b) {
            // Body1 has no parent and is mapped from "ReferenceSystemZero" here, where the graphic
            // model calls its parent "GLOBAL".
            KhPDDBodyMap* body = probDef.addBodyMap(
                bodyName(b).c_str(), parentOf(b) ? bodyName(parentOf(b)).c_str() : "ReferenceSystemZero", b);
            for (int k = 0; k < kVarsPerBody; ++k)
                body->setMappingSysVar(k, (b - 1) * kVarsPerBody + k + 1);
        }
        KhBodyDefData bodyDef;
        bodyDef.numCameras = 8;
        for (int b = 1; b <= kBodies; ++b) {
            KhBDBody body;
            body.name = bodyName(b).c_str();
            bodyDef.addBody(body);
        }
        // One counter numbers the problem's markers through all the kinds: reals 1 to 550, fixed
        // 551 to 650, doubles 651 to 749 and pairs 750 to 949. The position of each marker goes
        // into the body definition under the same id, which ties the two files together, so the
        // order of these loops matters.
        int id = 0;
        for (int i = 0; i < kReals; ++i) {
            KhPDDRealMarker m;
            m.id = ++id;
            m.weight = 1;
            m.body = bodyName(1 + i % kBodies).c_str();
            m.predictionType = 4;
            probDef.addRealMarker(m);
            bodyDef.addRealMarker(KhBDMarker(id, 0.01f * (i % 10), 0.02f, 0.03f));
        }
        KtDArray<KhPDDFixMarker*> fixes;
        KtDArray<KhBDMarker*> fixed;
        for (int i = 0; i < kFixes; ++i) {
            KhPDDFixMarker* m = new KhPDDFixMarker;
            m->id = ++id;
            m->weight = 1;
            m->body = bodyName(1 + i % kBodies).c_str();
            fixes.append(m);
            fixed.append(new KhBDMarker(id, 0.05f, 0, 0));
        }
        probDef.setFixMarkers(fixes);
        bodyDef.setFixedMarkers(fixed);
        fixes.deleteAll();
        fixed.deleteAll();
        KtDArray<KhPDDDoubleMarker*> doubles;
        KtDArray<KhBDMarker*> doublePositions;
        for (int i = 0; i < kDoubles; ++i) {
            KhPDDDoubleMarker* m = new KhPDDDoubleMarker;
            m->id = ++id;
            m->weight = 2;
            m->body = bodyName(1 + i % kBodies).c_str();
            // The partner is named by id: the doubles 651 to 749 point at 1 to 99, which are all
            // real markers as long as kDoubles does not exceed kReals.
            m->doubleId = 1 + i;
            doubles.append(m);
            doublePositions.append(new KhBDMarker(id, 0, 0.05f, 0));
        }
        probDef.setDoubleMarkers(doubles);
        bodyDef.setDoubleMarkers(doublePositions);
        doubles.deleteAll();
        doublePositions.deleteAll();
        for (int i = 0; i < kPairs; ++i) {
            KhPDDArtificialMarker m;
            m.id = ++id;
            // The second increment gives the partner the following id, so the first pair is 750
            // and 751 and the last 948 and 949.
            m.secondId = ++id;
            m.weight = 3;
            m.body = bodyName(1 + i % kBodies).c_str();
            // The second body is seven further on, wrapping past Body60, so the two markers of a
            // pair sit on different bodies: i = 55 gives Body56 and Body3.
            m.secondBody = bodyName(1 + (i + 7) % kBodies).c_str();
            probDef.addArtificialMarker(m);
            bodyDef.addArtificialPair(KhBDMarker(m.id, 0, 0, 0.1f), KhBDMarker(m.secondId, 0, 0, -0.1f));
        }

        KhScaleDefData scaleDef;
        scaleDef.realCount = kReals;
        for (int t = 0; t < kTemps; ++t) {
            KhScaleDefData::TempData_t temp;
            // The scaling definition has its own numbering, in which the temporary markers follow
            // the reals as 551 to 600. The fixed markers' ids in the problem definition cover the
            // same numbers without being related to these.
            temp.id = kReals + 1 + t;
            temp.bodyName = bodyName(1 + t % kBodies).c_str();
            temp.relativeBodyName = temp.bodyName;
            temp.x = KhScaleDefData::ScaleFloat(0.01f * t);
            temp.weight = 1;
            scaleDef.addTemp(temp);
        }
        for (int p = 0; p < kPoses; ++p) {
            KhScaleDefData::Pose_t* pose = new KhScaleDefData::Pose_t;
            pose->name = ("pose" + std::to_string(p)).c_str();
            for (int o = 0; o < kOverridesPerPose / 2; ++o) {
                KhScaleDefData::LimitOverride_t limit;
                // The limit ids are three apart and start one later in each pose: 1, 4, up to 298
                // in the first pose and 20 up to 317 in the last. No id repeats within a pose, and
                // the modulo would only matter with larger constants.
                limit.sysVarId = 1 + (o * 3 + p) % (kBodies * kVarsPerBody);
                limit.lower = KhScaleDefData::ScaleFloat(-1);
                limit.upper = KhScaleDefData::ScaleFloat(1);
                pose->limitOverrides.append(limit);
                KhScaleDefData::SysVarGuideOverride guide;
                // The guide ids do not depend on the pose: 1 to 298 in steps of three, each within
                // the 360 variables.
                guide.sysVarId = 1 + o * 3;
                guide.value = 0.5f;
                guide.weight = 1;
                pose->guideOverrides.append(guide);
            }
            scaleDef.poses.append(pose);
        }

        KhSysVarLimits limits;
        for (int v = 1; v <= kBodies * kVarsPerBody; ++v) {
            KhSysVarLimit l(v);
            l.mode = KhSysVarLimit::kBoth;
            l.lower = -1.5f;
            l.upper = 1.5f;
            l.guideValue = 0.1f;
            l.guideWeight = 0.5f;
            limits.addLimit(l);
        }
        KhBodySearchData search;
        search.entry1 = 1e-8f;
        search.entry2 = 1e-10f;
        search.entry3 = 0.03f;
        search.entry4 = 5e-5f;

        // The problem definition must be complete by now, because the writers of the body and
        // scaling definitions take it as an argument.
        probDef.writeFile(paths.probDef.c_str());
        bodyDef.writeFile(paths.bodyDef.c_str(), &probDef);
        scaleDef.writeFile(paths.scaleDef.c_str(), probDef);
        limits.writeFile(paths.limits.c_str());
        search.writeFile(paths.search.c_str());
        if (KtDefaultMessageList.newestIsError())
            KtDefaultMessageList.printToStderr();
        // Emptied so that messages from writing are not taken for load errors by the
        // newestIsError() test in BM_LoadCheckIntegrate.
        KtDefaultMessageList.clear();
        return paths;
    }();
    return f;
}

KhProbSpec spec() {
    const Files& f = files();
    KhProbSpec s;
    s.model = KtFileTimestamp(f.model.c_str());
    s.probDef = KtFileTimestamp(f.probDef.c_str());
    s.unscaledBodyDef = KtFileTimestamp(f.bodyDef.c_str());
    s.scaleDef = KtFileTimestamp(f.scaleDef.c_str());
    s.limits = KtFileTimestamp(f.limits.c_str());
    s.searchParameters = KtFileTimestamp(f.search.c_str());
    // Comes last, once all six members have their paths.
    s.updateFileTimes();
    return s;
}

void BM_LoadCheckIntegrate(benchmark::State& state) {
    // Taken before the loop, because the first call of files() writes the whole problem and that
    // must not be timed.
    const KhProbSpec s = spec();
    AppOptions options;
    for (auto _ : state) {
        // A new file set and model in each iteration keep one load from building on the last;
        // destroying them at the end of the body is part of the measured time.
        ProbSpecFileSet set;
        StrTree warnings = set.loadFiles(s);
        StrTree errors = set.checkErrors();
        ProbSpecModel model;
        model.integrate(set, options);
        benchmark::DoNotOptimize(model.markerCount());
        if (KtDefaultMessageList.newestIsError()) {
            state.SkipWithError(KtDefaultMessageList.first()->text().chars());
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        KtDefaultMessageList.clear();
    }
}

void BM_PlainReads(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        KaGraphicModel model;
        model.readFile(f.model.c_str());
        // Read before the body and scaling definitions, whose readers take it as an argument.
        KhProbDefData probDef;
        probDef.readFile(f.probDef.c_str(), true);
        KhBodyDefData bodyDef;
        bodyDef.readFile(f.bodyDef.c_str(), &probDef, true);
        KhScaleDefData scaleDef;
        scaleDef.readFile(probDef, f.scaleDef.c_str(), true);
        KhSysVarLimits limits;
        limits.readFile(f.limits.c_str(), true);
        KhBodySearchData search;
        search.readFile(f.search.c_str());
        benchmark::DoNotOptimize(model.numBodies());
        KtDefaultMessageList.clear();
    }
}

// The scene model built from the graphic model, which integration does once: the part of
// opening a .psp that the plain reads do not include.
void BM_SceneModelBuild(benchmark::State& state) {
    KaGraphicModel graphic;
    // The file is read once outside the loop, so the timing covers building the scene and
    // destroying it, not parsing.
    graphic.readFile(files().model.c_str());
    KtDefaultMessageList.clear();
    for (auto _ : state) {
        KagModel scene;
        scene.build(graphic);
        benchmark::DoNotOptimize(scene.bodies.count());
    }
}

// The integrated model's 999 markers, Scale IDs cleared and numbered again.
void BM_AssignScaleIds(benchmark::State& state) {
    ProbSpecFileSet set;
    set.loadFiles(spec());
    ProbSpecModel model;
    model.integrate(set, AppOptions());
    KtDefaultMessageList.clear();
    std::vector<TempMarker*> markers;
    // Each node's data is the address of a TempMarker pointer, hence the extra dereference.
    // Collecting the pointers first keeps the walk over the list out of the timed loop.
    KtDLListReadCursor cursor(model.markers());
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        markers.push_back(*static_cast<TempMarker**>(cursor.data()));
    for (auto _ : state) {
        // Without this reset, every iteration after the first would find the ids already assigned.
        // The reset is timed too, and for a marker held in an id table each call also updates the
        // block's bounds and the table's write count.
        for (TempMarker* m : markers)
            m->setScaleId(0);
        model.assignScaleIds();
        benchmark::DoNotOptimize(markers.back()->scaleId());
    }
    // Reports how many markers were really numbered, to be compared with the 999 ints of the
    // baseline.
    state.counters["markers"] = double(markers.size());
}

void BM_Fill999Ints(benchmark::State& state) {
    std::vector<int> ids(999);
    for (auto _ : state) {
        std::iota(ids.begin(), ids.end(), 1);
        benchmark::DoNotOptimize(ids.data());
        // Together with DoNotOptimize on the data pointer, this makes the compiler treat the
        // buffer as read, so the fill cannot be dropped as dead stores.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LoadCheckIntegrate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneModelBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignScaleIds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill999Ints)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"BM_LoadCheckIntegrate", "BM_PlainReads"},
         {"BM_SceneModelBuild", "BM_PlainReads"},
         {"BM_AssignScaleIds", "BM_Fill999Ints"}},
        "aims: loading, checking and integrating cost a small multiple of the plain reads (the "
        "scene model is built once more); Scale IDs are numbered in one linear pass");
    return 0;
}
