// The texts of 6000 pose limit-override rows (20 poses of 300 overrides) and of 999 rows of the
// "Marker" list, beside snprintf of the same layouts; and the override rows again with twice
// the system variables: the description width is measured once per rebuild, not per row, so the
// text time must not grow with the number of variables.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifSysVarItems.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

// Times how long list rows take to produce their texts, with snprintf of the same fields as the
// yardstick. OverrideRows and MarkerRows fill a model, then shared records that point to it, then
// the rows that use those records, and this order has to stay. Each benchmark builds its own set
// before its loop, so only the text work is timed. The loops add up text lengths and hand the sum
// to DoNotOptimize, which stops the compiler from dropping the calls. At the end main runs the
// benchmarks in pairs and reports the ratios.
constexpr int kPoses = 20;
constexpr int kOverridesPerPose = 300;
constexpr int kMarkers = 999;

// Owns the pose rows through raw pointers, next to the model and the two records they were made
// from. The rows are deleted in the destructor's body, which runs before any member goes away, so
// model and records still exist at that point.
struct OverrideRows {
    std::unique_ptr<ProbSpecModel> model;
    MotifPoseLimitAdjsGroupItemShared groups;
    MotifPoseLimitAdjsItemShared items;
    std::vector<MotifPoseLimitAdjsGroupItem*> poseRows;

    // sysVars must be at least kOverridesPerPose, because the overrides name variables 1 to 300
    // whatever the argument is. Variables above 300 only make the model larger.
    explicit OverrideRows(int sysVars) : model(new ProbSpecModel) {
        for (int id = 1; id <= sysVars; ++id) {
            model->sysVars.ensure(id);
            model->sysVars[id].description = KtStr().format("Body %d rotation about the axis", id);
        }
        KhScaleDefData& def = model->scaleDef();
        for (int p = 0; p < kPoses; ++p) {
            auto* pose = new KhScaleDefData::Pose_t;
            pose->name = KtStr().format("pose%d", p);
            for (int o = 0; o < kOverridesPerPose; ++o) {
                KhScaleDefData::LimitOverride_t limit;
                // Steps through the variables in scattered order. 7 and 300 share no factor, so
                // the 300 overrides of a pose name each variable exactly once: pose 0 starts 1, 8,
                // 15, and at o = 43 the product 301 wraps round to variable 2.
                limit.sysVarId = 1 + (o * 7 + p) % kOverridesPerPose;
                // Runs from -1.50 down to -4.49, so each lower limit is five characters long with
                // two decimals.
                limit.lower = KhScaleDefData::ScaleFloat(-1.5f - o * 0.01f);
                // Every third override takes the three-argument form, 100 of the 300 in a pose.
                // For those o, o % 9 is 0, 3 or 6, so the last argument cycles through 1, 4 and 7.
                limit.upper = o % 3 ? KhScaleDefData::ScaleFloat(2.25f)
                                    : KhScaleDefData::ScaleFloat(1.0f, 0.0f, 1 + o % 9);
                pose->limitOverrides.append(limit);
            }
            def.poses.append(pose);
        }
        // Both records must look at the same model, and must be set before newRow is called with
        // them.
        groups.model = items.model = model.get();
        // Placed after the variables and poses are complete and before the first row is made.
        items.clearCurrent();
        for (int p = 0; p < kPoses; ++p)
            poseRows.push_back(groups.newRow(p, *def.poses[p], &items));
    }
    // Children go before their pose row, the same order in which the list benchmarks take down
    // rows that no list holds.
    ~OverrideRows() {
        for (MotifPoseLimitAdjsGroupItem* row : poseRows) {
            row->deleteChildren();
            delete row;
        }
    }
};

// Builds the rows once for a model of the given size and then asks only for texts, so building and
// deleting stay out of the measurement.
void overrideTexts(benchmark::State& state, int sysVars) {
    OverrideRows rows(sysVars);
    for (auto _ : state) {
        size_t length = 0;
        // Only the 6000 override rows are asked; the text of the pose row itself is left out, as
        // it is in the snprintf loop.
        for (MotifPoseLimitAdjsGroupItem* pose : rows.poseRows)
            for (KwHListItem* row : pose->childVector())
                length += size_t(row->text().length());
        benchmark::DoNotOptimize(length);
    }
}

void BM_PoseLimitRowTexts(benchmark::State& state) { overrideTexts(state, kOverridesPerPose); }
// Variables 301 to 600 are named by no override, and their descriptions are 32 characters like
// that of variable 300. Rows and column width are therefore the same as in the baseline, and only
// the model's size differs.
void BM_PoseLimitRowTextsTwiceTheVariables(benchmark::State& state) {
    overrideTexts(state, 2 * kOverridesPerPose);
}

// The same rows through snprintf: id, quoted description in the column width, both limits.
void BM_PoseLimitRowSnprintf(benchmark::State& state) {
    OverrideRows rows(kOverridesPerPose);
    // The 2 is for the quotation marks: 32 characters of description give a column of 34.
    const int width = rows.model->longestSysVarDescription() + 2;
    for (auto _ : state) {
        size_t length = 0;
        char line[512], quoted[256], lower[64], upper[64];
        for (int p = 0; p < kPoses; ++p) {
            const KhScaleDefData::Pose_t& pose = *rows.model->scaleDef().poses[p];
            for (int i = 0; i < pose.limitOverrides.count(); ++i) {
                const KhScaleDefData::LimitOverride_t& o = pose.limitOverrides[i];
                std::snprintf(quoted, sizeof quoted, "\"%s\"",
                              rows.model->sysVars[o.sysVarId].description.charsOrEmpty());
                // Lower limits were all built from a plain number, so only the upper limit needs
                // the choice between two forms.
                std::snprintf(lower, sizeof lower, "%5.2f", double(o.lower.value));
                // A nonzero measuredId selects the bracketed form, which shows the id beside the
                // value.
                if (o.upper.measuredId)
                    std::snprintf(upper, sizeof upper, "[m%i %g]", o.upper.measuredId,
                                  double(o.upper.value));
                else
                    std::snprintf(upper, sizeof upper, "%5.2f", double(o.upper.value));
                // The star in the format takes its width from the argument before the quoted text.
                // With these data a line is 84 characters (3 + 1 + 34 + 1 + 7 + 15 + 1 + 7 + 15),
                // far below the buffer's 512, so the returned length is that of the text really
                // written.
                length += size_t(std::snprintf(line, sizeof line,
                                               "%-3i %-*s Lower: %-15s Upper: %-15s", o.sysVarId,
                                               width, quoted, lower, upper));
            }
        }
        benchmark::DoNotOptimize(length);
    }
}

// Member order matters: members are destroyed in reverse, so the rows go first, then the record
// whose address they were given, then the model.
struct MarkerRows {
    ProbSpecModel model;
    MotifMarkerItemShared shared;
    std::vector<std::unique_ptr<MotifMarkerItemGroup>> rows;

    MarkerRows() {
        KagModel* scene = new KagModel;
        scene->bodies.resize(2);
        for (int i = 0; i < 2; ++i) {
            KagBody* b = new KagBody;
            b->setId(i);
            b->setName(i ? "Pelvis" : "ReferenceSystemZero");
            b->model = scene;
            scene->bodies[i] = b;
        }
        // The tree link is made in both directions by hand, parent here and child in the next
        // statement, before the model takes the scene.
        scene->bodies[1]->setParent(scene->bodies[0]);
        scene->bodies[0]->children.append(scene->bodies[1]);
        model.adoptSceneModel(scene);
        // The name differs from the scene's "Pelvis", and it is this one that the snprintf line
        // prints.
        model.setProbDefBodyName(scene->bodies[1], "Hips");
        for (int i = 1; i <= kMarkers; ++i) {
            RealMarker* m = new RealMarker;
            m->setScaleId(i);
            m->setFirstFieldId(i);
            m->body = scene->bodies[1];
            // Odd ids get a weight override of 1.5 and even ids none, which gives 500 rows with a
            // scaling text and 499 without.
            model.addMarker(m, i % 2 ? KtNullable<float>(1.5f) : KtNullable<float>());
        }
        shared.model = &model;
        // The cursor's data() points to the stored marker pointer, not to the marker, hence the
        // cast to a pointer to pointer and the dereference.
        for (KtDLListReadCursor c(model.markers()); !c.atEnd(); c.next())
            rows.emplace_back(new MotifMarkerItemGroup(*static_cast<TempMarker* const*>(c.data()),
                                                       &shared));
    }
};

void BM_MarkerRowTexts(benchmark::State& state) {
    MarkerRows markers;
    for (auto _ : state) {
        size_t length = 0;
        for (const auto& row : markers.rows)
            length += size_t(row->text().length());
        benchmark::DoNotOptimize(length);
    }
}

void BM_MarkerRowSnprintf(benchmark::State& state) {
    MarkerRows markers;
    for (auto _ : state) {
        size_t length = 0;
        char line[256], id[32], scaling[32];
        for (const auto& row : markers.rows) {
            const TempMarker& m = *row->marker();
            // The downcast holds because the constructor adds nothing but RealMarker objects.
            std::snprintf(id, sizeof id, "<%d>", static_cast<const RealMarker&>(m).firstFieldId());
            const KtNullable<float> w = markers.model.realWeightOverride(m.scaleId());
            // Without an override the text is empty, but %14s still fills the column with blanks,
            // so both kinds of row keep the same layout.
            if (w.hasValue())
                std::snprintf(scaling, sizeof scaling, "%.2f", double(w.value));
            else
                scaling[0] = 0;
            length += size_t(std::snprintf(line, sizeof line, "%-6s%-9s%6.2f  %14s  (%s)", "Real",
                                           id, double(m.weight), scaling,
                                           markers.model.probDefBodyName(m.body).charsOrEmpty()));
        }
        benchmark::DoNotOptimize(length);
    }
}

BENCHMARK(BM_PoseLimitRowTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoseLimitRowTextsTwiceTheVariables)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoseLimitRowSnprintf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkerRowTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkerRowSnprintf)->Unit(benchmark::kMicrosecond);

} // namespace

// Each pair names a benchmark and the one it is compared with, so renaming a function means
// changing its string here too. The second pair uses the first benchmark as its base. The exit
// code is 0 whatever the ratios are; the aims are only text.
int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"BM_PoseLimitRowTexts", "BM_PoseLimitRowSnprintf"},
         {"BM_PoseLimitRowTextsTwiceTheVariables", "BM_PoseLimitRowTexts"},
         {"BM_MarkerRowTexts", "BM_MarkerRowSnprintf"}},
        "aims: row texts within a few times snprintf; twice the variables about the same time");
    return 0;
}
