// Deleting ten system variables and closing the gaps on a large problem (400 variables, 70 body
// maps of six transforms with every seventh a combination, 20 poses of 200 overrides each),
// beside the same renumbering done through a plain old-to-new table over flat arrays holding
// the same ids, and the same deletion on twice the references: the renumbering must stay
// linear in the number of references.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

constexpr int kSysVars = 400;
constexpr int kDeleted = 10;

struct Problem {
    int bodyMaps;
    int poses;
    int overridesPerPose;
};

// The ids every reference holds, in the order they were made, for the flat baseline.
struct References {
    std::vector<int> ids;
};

std::unique_ptr<ProbSpecModel> problem(const Problem& size, References* refs) {
    std::unique_ptr<ProbSpecModel> model(new ProbSpecModel);
    for (int id = 1; id <= kSysVars; ++id)
        model->sysVars.ensure(id);
    KtList<KaUnlockedBodyMap*> maps;
    int transform = 0;
    for (int b = 1; b <= size.bodyMaps; ++b) {
        auto* map = new KaUnlockedBodyMap;
        map->setBodyId(b);
        for (int code = 1; code <= 6; ++code, ++transform) {
            const int id = 1 + (transform * 7) % kSysVars;
            if (transform % 7 == 6) {
                KtDArray<int> ids;
                KtDArray<float> coefficients;
                ids.append(id);
                ids.append(1 + (id + 13) % kSysVars);
                coefficients.append(0.5f);
                coefficients.append(2.0f);
                map->addCombTransform(code, ids, coefficients, 0.25f);
                refs->ids.push_back(ids[0]);
                refs->ids.push_back(ids[1]);
            } else {
                map->addTransform(code, id);
                refs->ids.push_back(id);
            }
        }
        maps.append(map);
    }
    model->setMapping(new KaGraphicMapping(maps));
    KtDLListReadCursor cursor(maps);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        delete *static_cast<KaUnlockedBodyMap**>(cursor.data());
    KhScaleDefData& def = model->scaleDef();
    for (int p = 0; p < size.poses; ++p) {
        auto* pose = new KhScaleDefData::Pose_t;
        pose->name = KtStr().format("pose%d", p);
        def.poses.append(pose);
        for (int o = 0; o < size.overridesPerPose / 2; ++o) {
            const int id = 1 + (o * 2 + p) % kSysVars;
            KhScaleDefData::LimitOverride_t limit;
            limit.sysVarId = id;
            pose->limitOverrides.append(limit);
            KhScaleDefData::SysVarGuideOverride guide;
            guide.sysVarId = id;
            KhScaleDefData::insertGuideOverride(pose->guideOverrides, guide);
            refs->ids.push_back(id);
            refs->ids.push_back(id);
        }
    }
    return model;
}

KtDArray<int> deletedIds() {
    KtDArray<int> ids;
    for (int i = 0; i < kDeleted; ++i)
        ids.append(5 + i * 37);
    return ids;
}

void deleteAndRenumber(benchmark::State& state, const Problem& size) {
    const KtDArray<int> ids = deletedIds();
    for (auto _ : state) {
        state.PauseTiming();
        References refs;
        std::unique_ptr<ProbSpecModel> model = problem(size, &refs);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->deleteSysVars(ids));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

void BM_DeleteAndRenumber(benchmark::State& state) { deleteAndRenumber(state, {70, 20, 200}); }
void BM_DeleteAndRenumberDoubled(benchmark::State& state) { deleteAndRenumber(state, {140, 40, 200}); }

// The same ids in one flat array: deleted ones become 0, the rest go through the table.
void BM_FlatTableRenumber(benchmark::State& state) {
    References refs;
    std::unique_ptr<ProbSpecModel> model = problem({70, 20, 200}, &refs);
    const KtDArray<int> ids = deletedIds();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> flat = refs.ids;
        state.ResumeTiming();
        std::vector<int> table(kSysVars + 1);
        std::vector<bool> deleted(kSysVars + 1, false);
        for (int i = 0; i < ids.count(); ++i)
            deleted[ids[i]] = true;
        int next = 1;
        for (int id = 1; id <= kSysVars; ++id)
            table[id] = deleted[id] ? 0 : next++;
        for (int& id : flat)
            id = table[id];
        benchmark::DoNotOptimize(flat.data());
    }
}

BENCHMARK(BM_DeleteAndRenumber)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteAndRenumberDoubled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatTableRenumber)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(argc, argv, reporter,
                               {{"BM_DeleteAndRenumber", "BM_FlatTableRenumber"},
                                {"BM_DeleteAndRenumberDoubled", "BM_DeleteAndRenumber"}},
                               "aims: the doubled problem takes about twice as long (linear in the references)");
    return 0;
}
