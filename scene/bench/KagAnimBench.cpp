// The animation's hot paths beside their plain counterparts: the world transforms of a 60-body
// model at each of 10,000 frames through the memoised table beside as many plain matrix
// products, and the frame index of a 50,000-frame motion (rebuilt, then 1,000,000 lookups)
// beside the motion's own bisection for the same ids.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

// Two fixtures, each built once on first use and before the timed loop starts, hold the data that
// the benchmarks read again and again. One joins a tree of bodies, a mapping and a motion in a
// single anim, whose transforms are set against a bare loop of products over the same tree shape.
// The other gives one list of frame ids to both the anim and the motion itself. The main function
// runs the benchmarks, then prints two ratios from what the reporter kept.
constexpr int kBodies = 60;
constexpr int kPoseFrames = 10000;
constexpr int kMotionFrames = 50000;
constexpr int kLookups = 1000000;

struct Posed {
    Posed() {
        for (int id = 0; id < kBodies; ++id) {
            auto* b = new KagBody();
            b->setId(id);
            b->localTransform.preRotateZ(0.01f * float(id));
            b->localTransform.setTranslation(KtPoint(1, 0.5f, 0));
            if (id > 0) {
                // A parent's id is lower than its child's, so the parent is already in the list:
                // body 7 hangs from body 3.
                KagBody* p = model.bodies[(id - 1) / 2];
                b->setParent(p);
                b->setParentId(p->id());
                p->children.append(b);
                KaUnlockedBodyMap map;
                map.setBodyId(id);
                // The first transform takes variables 1 to 6 and the second 7 to 12, which fills
                // the motion's 12: body 8 reads 3 and 9.
                map.addTransform(1, 1 + id % 6);
                map.addTransform(6, 7 + id % 6);
                mapping.addBodyMap(map);
            }
            model.bodies.append(b);
        }
        motion = KaMotion(12, kPoseFrames);
        for (int f = 0; f < kPoseFrames; ++f)
            for (int v = 0; v < 12; ++v)
                motion.frameAt(f)->setValueAt(v, 0.001f * float(f + v));
        anim.setModel(&model);
        anim.setMapping(&mapping);
        anim.setMotion(&motion);
    }
    KagModel model;
    KaGraphicMapping mapping;
    KaMotion motion;
    KagAnim anim;
};

Posed& posed() {
    static Posed p;
    return p;
}

void BM_ComputeBodyTransforms(benchmark::State& state) {
    Posed& p = posed();
    std::vector<KtCoordSystem> table(kBodies);
    std::unique_ptr<bool[]> done(new bool[kBodies]);
    for (auto _ : state) {
        for (int f = 0; f < kPoseFrames; ++f) {
            const KaFrame* frame = p.motion.frameAt(f);
            for (int i = 0; i < kBodies; ++i)
                done[i] = false;
            // From the highest id down, a body is asked for before its ancestors: 59 comes before
            // 29, 14, 6, 2 and 0.
            for (int id = kBodies - 1; id >= 0; --id)
                p.anim.computeBodyTransforms(p.model.bodies[id], frame, table.data(), done.get());
        }
        benchmark::DoNotOptimize(table.data());
    }
}

void BM_PlainMatrixProducts(benchmark::State& state) {
    std::vector<KtCoordSystem> table(kBodies);
    KtCoordSystem step;
    step.preRotateZ(0.01f);
    step.setTranslation(KtPoint(1, 0.5f, 0));
    for (auto _ : state) {
        // Ascending ids compute a parent's entry before its children read it; the root has no
        // product, which leaves 59 a frame.
        for (int f = 0; f < kPoseFrames; ++f)
            for (int id = 1; id < kBodies; ++id)
                KtCoordSystemMultiply(table[size_t(id)], step, table[size_t((id - 1) / 2)]);
        benchmark::DoNotOptimize(table.data());
    }
}

struct Looked {
    Looked() {
        // Every third id is missing, so lookups meet gaps.
        KaMotion m(1, 0);
        // The ids run 1, 2, 4, 5, 7 and so on, so the 50,000th frame has id 74,999.
        for (int id = 1; m.numFrames() < kMotionFrames; ++id)
            if (id % 3 != 0)
                m.insertFrame(KaFrame(id, 1));
        motion = m;
        const int last = motion.frameAt(motion.numFrames() - 1)->id();
        // The fixed seed gives the same ids on every run, all between 1 and the last frame's id.
        std::mt19937 random(3);
        for (int i = 0; i < kLookups; ++i)
            ids.push_back(1 + int(random() % unsigned(last)));
        anim.setMotion(&motion);
    }
    KaMotion motion;
    KagAnim anim;
    std::vector<int> ids;
};

Looked& looked() {
    static Looked l;
    return l;
}

void BM_FrameIndexLookups(benchmark::State& state) {
    Looked& l = looked();
    for (auto _ : state) {
        // Inside the timed loop, so that each iteration pays for the index again and not for the
        // lookups alone.
        l.anim.motionChanged();
        long found = 0;
        for (int id : l.ids)
            found += l.anim.frameRecord(true, id) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

void BM_MotionBisection(benchmark::State& state) {
    Looked& l = looked();
    for (auto _ : state) {
        long found = 0;
        for (int id : l.ids)
            found += l.motion.frame(id) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_ComputeBodyTransforms)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainMatrixProducts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameIndexLookups)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MotionBisection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios\n");
    // The library adds the minimum time to a benchmark's name, so these strings must change
    // together with the MinTime calls.
    reporter.printRatio("BM_ComputeBodyTransforms/min_time:2.000",
                        "BM_PlainMatrixProducts/min_time:2.000");
    reporter.printRatio("BM_FrameIndexLookups/min_time:2.000", "BM_MotionBisection/min_time:2.000");
    return 0;
}
