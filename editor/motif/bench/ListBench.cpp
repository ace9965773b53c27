// Rebuilds of the "Marker" list (999 rows), the "SysVar" list (400 rows), the "Scaling" list
// (20 poses of 300 overrides, every group open) and the "Transform" list (200 bodies), each
// beside building the same rows and their texts alone; the grid gets each rebuild's rows in
// one batch and lays them out once when next idle. And one Move-down step with 50 of 400
// variables selected beside the same swaps done on the model alone. Run on the test
// program's private X server through the widget test harness's application.
// The harness first: GoogleTest must come before the X headers.
#include "widgets/testsupport/KwTestApp.h"

#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/motif/MotifMarkerGroupList.h"
#include "editor/motif/MotifScalingGroupList.h"
#include "editor/motif/MotifSysVarGroupList.h"
#include "editor/motif/MotifTransformGroupList.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "editor/tests/EditorTestSupport.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "widgets/testsupport/KwBenchmarkMain.h"

namespace {

constexpr int kMarkers = 999;
constexpr int kSysVars = 400;
constexpr int kPoses = 20;
constexpr int kOverridesPerPose = 300;
constexpr int kBodies = 200;

// Handles events, work procedures included, until none is pending.
void settle() {
    XSync(kwtest::display(), False);
    while (XtAppPending(kwtest::context()))
        XtAppProcessEvent(kwtest::context(), XtIMAll);
}

Widget newShell() {
    Widget shell = XtVaCreatePopupShell("benchShell", topLevelShellWidgetClass,
                                        kwtest::topLevel(), XmNwidth, 700, XmNheight, 500,
                                        nullptr);
    return shell;
}

// A model of kBodies bodies in a chain under the root, each in the problem definition with a
// map of two driven simple transforms and one combination, 400 described variables, 999 real
// markers and 20 poses of 300 limit overrides.
std::unique_ptr<ProbSpecModel> bigModel() {
    std::unique_ptr<ProbSpecModel> model(new ProbSpecModel);
    std::vector<editortest::SceneBody> bodies{{0, -1, "ReferenceSystemZero", KtCoordSystem()}};
    static std::vector<std::string> names;
    names.clear();
    for (int i = 1; i <= kBodies; ++i)
        names.push_back("Body" + std::to_string(i));
    for (int i = 1; i <= kBodies; ++i)
        bodies.push_back({i, i - 1, names[size_t(i - 1)].c_str(), KtCoordSystem()});
    model->adoptSceneModel(editortest::makeScene(bodies));
    KaGraphicMapping* mapping = new KaGraphicMapping;
    for (int i = 1; i <= kBodies; ++i) {
        model->setProbDefBodyName(model->sceneModel()->body(i), names[size_t(i - 1)].c_str());
        KaUnlockedBodyMap map;
        map.setBodyId(i);
        map.addTransform(1, 1 + (2 * i) % kSysVars);
        map.addTransform(4, 1 + (2 * i + 1) % kSysVars);
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        ids.append(1 + i % kSysVars);
        coefficients.append(0.5f);
        map.addCombTransform(6, ids, coefficients, 0.25f);
        mapping->addBodyMap(map);
    }
    model->setMapping(mapping);
    for (int id = 1; id <= kSysVars; ++id) {
        model->sysVars.ensure(id);
        SysVar& v = model->sysVars[id];
        v.description = KtStr().format("Body %d rotation about the axis", id);
        v.mode = 3;
        v.lower = -1.0f;
        v.upper = 1.0f;
    }
    for (int i = 1; i <= kMarkers; ++i) {
        RealMarker* m = new RealMarker;
        m->setScaleId(i);
        m->setFirstFieldId(i);
        m->body = model->sceneModel()->body(1 + i % kBodies);
        model->addMarker(m, i % 2 ? KtNullable<float>(1.5f) : KtNullable<float>());
    }
    KhScaleDefData& def = model->scaleDef();
    for (int p = 0; p < kPoses; ++p) {
        auto* pose = new KhScaleDefData::Pose_t;
        pose->name = KtStr().format("pose%d", p);
        for (int o = 0; o < kOverridesPerPose; ++o) {
            KhScaleDefData::LimitOverride_t limit;
            limit.sysVarId = 1 + o;
            limit.lower = KhScaleDefData::ScaleFloat(-1.5f - o * 0.01f);
            limit.upper = KhScaleDefData::ScaleFloat(2.25f);
            pose->limitOverrides.append(limit);
        }
        def.poses.append(pose);
    }
    return model;
}

ProbSpecModel& sharedModel() {
    static std::unique_ptr<ProbSpecModel> model = bigModel();
    return *model;
}

size_t textLength(const KwHListItem* row) {
    size_t n = 0;
    for (KwHListItem* child : row->childVector())
        n += size_t(child->text().length()) + textLength(child);
    return n;
}

void expandAll(KwHListItem* row) {
    for (KwHListItem* child : row->childVector()) {
        if (!child->isLeaf())
            child->setExpanded(true);
        expandAll(child);
    }
}

// Builds a tree list's rows with all their texts and deletes them again, without widgets.
template <class List> void treeRowsLoop(benchmark::State& state, List& list) {
    for (auto _ : state) {
        KtList<MotifProbSpecItem*> rows = list._buildItems();
        size_t length = 0;
        for (MotifProbSpecItem* row : MotifListElements(rows)) {
            length += size_t(row->text().length()) + textLength(row);
            row->deleteChildren();
            delete row;
        }
        list._forgetCurrentRows();
        benchmark::DoNotOptimize(length);
    }
}

// Runs the rebuild of a created and shown list until the grid is idle again.
template <class List> void rebuildLoop(benchmark::State& state, List& list, Widget shell) {
    XtPopup(shell, XtGrabNone);
    settle();
    for (auto _ : state) {
        list.rebuild();
        settle();
    }
    XtDestroyWidget(shell);
    settle();
}

void BM_MarkerListRebuild(benchmark::State& state) {
    Widget shell = newShell();
    MotifMarkerGroupList list;
    list.create(shell, "markers", KwArgList());
    list.manage();
    list.setModel(&sharedModel());
    rebuildLoop(state, list, shell);
}

void BM_MarkerRowsAlone(benchmark::State& state) {
    MotifMarkerItemShared shared;
    shared.model = &sharedModel();
    for (auto _ : state) {
        std::vector<std::unique_ptr<MotifMarkerItemGroup>> rows;
        size_t length = 0;
        for (KtDLListReadCursor c(sharedModel().markers()); !c.atEnd(); c.next()) {
            rows.emplace_back(new MotifMarkerItemGroup(*static_cast<TempMarker* const*>(c.data()),
                                                       &shared));
            length += size_t(rows.back()->text().length());
        }
        shared.clearCurrent();
        benchmark::DoNotOptimize(length);
    }
}

void BM_SysVarListRebuild(benchmark::State& state) {
    Widget shell = newShell();
    MotifSysVarGroupList list;
    list.create(shell, "sysVars", KwArgList());
    list.manage();
    list.setModel(&sharedModel());
    rebuildLoop(state, list, shell);
}

void BM_SysVarRowsAlone(benchmark::State& state) {
    MotifSVItemShared shared;
    shared.model = &sharedModel();
    for (auto _ : state) {
        std::unique_ptr<KtArray<int>> unused(sharedModel().unusedSysVars());
        std::vector<std::unique_ptr<MotifSVItem>> rows;
        size_t length = 0;
        for (int id = 1; id <= sharedModel().sysVars.highestId(); ++id) {
            rows.emplace_back(new MotifSVItem(id, &shared));
            length += size_t(rows.back()->text().length());
        }
        shared.clearCurrent();
        benchmark::DoNotOptimize(length);
    }
}

struct NoClient : MotifScalingGroupList::Client {
    void selectionChanged() override {}
};

void BM_ScalingListRebuild(benchmark::State& state) {
    Widget shell = newShell();
    NoClient client;
    MotifScalingGroupList list(&client);
    list.create(shell, "scaling", KwArgList());
    list.manage();
    list.setModel(&sharedModel());
    list.rebuild();
    expandAll(&list.root()); // every group open; the rebuilds copy it
    rebuildLoop(state, list, shell);
}

// The seven groups with all their rows and texts, without a list.
void BM_ScalingRowsAlone(benchmark::State& state) {
    NoClient client;
    MotifScalingGroupList list(&client); // for its records only: no widgets
    list.setModel(&sharedModel());
    treeRowsLoop(state, list);
}

void BM_TransformListRebuild(benchmark::State& state) {
    Widget shell = newShell();
    MotifTransformGroupList list;
    list.create(shell, "transforms", KwArgList());
    list.manage();
    list.setModel(&sharedModel());
    list.rebuild();
    expandAll(&list.root());
    rebuildLoop(state, list, shell);
}

void BM_TransformRowsAlone(benchmark::State& state) {
    MotifTransformGroupList list; // for its records only: no widgets
    list.setModel(&sharedModel());
    treeRowsLoop(state, list);
}

std::vector<int> everyEighthRow() {
    std::vector<int> rows;
    for (int r = 0; r < kSysVars; r += 8)
        rows.push_back(r);
    return rows;
}

// One step down and one back up per iteration, so that the selection stays in place.
void BM_SysVarMoveDownStep(benchmark::State& state) {
    Widget shell = newShell();
    MotifSysVarGroupList list;
    list.create(shell, "sysVars", KwArgList());
    list.manage();
    list.setModel(&sharedModel());
    list.rebuild();
    XtPopup(shell, XtGrabNone);
    settle();
    list.table().selectRows(everyEighthRow(), false);
    for (auto _ : state) {
        list.move(1);
        list.move(0);
        settle();
    }
    XtDestroyWidget(shell);
    settle();
}

void BM_SysVarModelSwapsAlone(benchmark::State& state) {
    ProbSpecModel& model = sharedModel();
    const std::vector<int> rows = everyEighthRow();
    for (auto _ : state) {
        for (size_t i = rows.size(); i-- > 0;)
            model.swapSysVarWithNext(rows[i] + 1);
        for (size_t i = 0; i < rows.size(); ++i)
            model.swapSysVarWithPrevious(rows[i] + 2);
    }
}

BENCHMARK(BM_MarkerListRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerRowsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysVarListRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysVarRowsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalingListRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalingRowsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformListRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformRowsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysVarMoveDownStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysVarModelSwapsAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kwtest::runBenchmarksWithRatios(
        argc, argv,
        {{"BM_MarkerListRebuild", "BM_MarkerRowsAlone"},
         {"BM_SysVarListRebuild", "BM_SysVarRowsAlone"},
         {"BM_ScalingListRebuild", "BM_ScalingRowsAlone"},
         {"BM_TransformListRebuild", "BM_TransformRowsAlone"},
         {"BM_SysVarMoveDownStep", "BM_SysVarModelSwapsAlone"}},
        "A rebuild's cost over its rows alone is the grid's one layout of the batch; a Move "
        "step adds the replaced texts of its 50 rows to the model's swaps.");
}
