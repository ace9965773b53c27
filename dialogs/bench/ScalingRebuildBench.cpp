// The refresh of the editor on its "Scaling" tab over a large scale definition (20 poses with
// 200 limit adjustments each, 50 body scalings, 30 position constraints), every row expanded,
// beside adding the same rows (texts and levels) to the tree widget in one call; the ratio is
// the editor's own cost per row (building the rows and their texts, copying the expansion,
// restoring the selection, deleting the old rows). Runs on the test program's private X
// server through the widget test harness's application.
// The harness first: GoogleTest must come before the X headers.
#include "dialogs/testsupport/EditorHarness.h"
#include "dialogs/bench/PlainTreeRows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor/testsupport/FixtureProblems.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/testsupport/KwBenchmarkMain.h"

namespace {

const int kPoses = 20;
const int kAdjustmentsPerPose = 200;
const int kBodyScalings = 50;
const int kPositionConstraints = 30;

// The large problem's scale definition grown to the benchmark's size.
void growScaleDefinition(ProbSpecModel& model) {
    KhScaleDefData& s = model.scaleDef();
    const KagModel* scene = model.sceneModel();
    std::vector<int> ids;
    for (int id = 1; id < model.sysVars.elementCount() && int(ids.size()) < kAdjustmentsPerPose;
         ++id)
        if (model.isSysVarValid(id))
            ids.push_back(id);
    s.clearPoses();
    for (int p = 0; p < kPoses; ++p) {
        KhScaleDefData::Pose_t* pose = new KhScaleDefData::Pose_t;
        pose->name = KtStr(("Pose " + std::to_string(p)).c_str());
        for (int id : ids) {
            KhScaleDefData::LimitOverride_t o;
            o.sysVarId = id;
            o.lower = KhScaleDefData::ScaleFloat(-0.5f);
            o.upper = KhScaleDefData::ScaleFloat(0.5f);
            pose->limitOverrides.append(o);
        }
        s.poses.append(pose);
    }
    for (int b = 0; b < scene->bodies.count() && s.bodyScalings.count() < kBodyScalings; ++b) {
        const KagBody* body = scene->body(b);
        if (body && !body->name().isNull() && !model.hasBodyScaling(body->name()))
            model.addBodyScalings(body->name());
    }
    s.positionConstraints.resize(0);
    for (int c = 0; c < kPositionConstraints; ++c) {
        KhScaleDefData::PositionConst_t constraint;
        const KagBody* body = scene->body(1 + c % (scene->bodies.count() - 1));
        constraint.bodyName = body ? body->name() : KtStr("GLOBAL");
        constraint.parentName = KtStr("GLOBAL");
        constraint.weight = 1.0f + float(c);
        constraint.mappings[0].code = 1;
        s.positionConstraints.append(constraint);
    }
}

editorharness::EditorHarness* sharedHarness() {
    static std::unique_ptr<testsupport::ScratchDir> dir;
    static std::unique_ptr<editorharness::EditorHarness> harness;
    if (!harness) {
        dir.reset(new testsupport::ScratchDir());
        std::string psp;
        if (!editortest::writeFixtureProblem(editortest::FixtureSize::Large, dir->path(), "large",
                                             &psp))
            return nullptr;
        harness.reset(new editorharness::EditorHarness(800, 600));
        std::string why;
        if (!harness->load(psp, &why)) {
            std::fprintf(stderr, "cannot load the large problem: %s\n", why.c_str());
            harness.reset();
            return nullptr;
        }
        growScaleDefinition(harness->model());
        if (!harness->clickTab("Scaling")) {
            harness.reset();
            return nullptr;
        }
        harness->editor().markAllListsDirty();
        MotifScalingGroupList& list = harness->editor().scalingList();
        for (KwHListItem* top : list.root().childVector())
            list.tree().expandAll(top);
        editorharness::settle();
    }
    return harness.get();
}

// The rows below the item in display order, with their levels.
void collectRows(KwHListItem* under, int level, std::vector<std::pair<KwHListItem*, int>>& out) {
    for (KwHListItem* row : under->childVector()) {
        out.push_back({row, level});
        collectRows(row, level + 1, out);
    }
}

void BM_ScalingRefresh(benchmark::State& state) {
    editorharness::EditorHarness* harness = sharedHarness();
    if (!harness) {
        state.SkipWithError("no large problem");
        return;
    }
    MotifTextInfoWidget& editor = harness->editor();
    for (auto _ : state) {
        editor.markAllListsDirty();
        editorharness::settle();
    }
    std::vector<std::pair<KwHListItem*, int>> rows;
    collectRows(&editor.scalingList().root(), 0, rows);
    state.counters["rows"] = double(rows.size());
}

void BM_SameRowsInOneCall(benchmark::State& state) {
    editorharness::EditorHarness* harness = sharedHarness();
    if (!harness) {
        state.SkipWithError("no large problem");
        return;
    }
    std::vector<std::pair<KwHListItem*, int>> rows;
    collectRows(&harness->editor().scalingList().root(), 0, rows);
    std::vector<editorbench::PlainRow> plain;
    for (const auto& row : rows)
        plain.push_back({row.first->text().charsOrEmpty(), row.second, row.first->childCount() > 0});
    editorbench::timePlainTreeRows(state, plain);
}

BENCHMARK(BM_ScalingRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameRowsInOneCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kwtest::runBenchmarksWithRatios(
        argc, argv, {{"BM_ScalingRefresh", "BM_SameRowsInOneCall"}},
        "The Scaling tab's refresh over the same rows added in one call is "
        "the editor's own work per row.");
}
