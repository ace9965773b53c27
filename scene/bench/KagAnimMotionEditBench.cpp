// Motion edits beside their plain counterparts: a change applied to a six-degree-of-freedom
// body over 10,000 frames beside a bare loop posing the same body map on the same frames, and
// a blend of two 50,000-frame, 150-variable motions beside copying one motion.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "model/KaBodyEval.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "motion/KaPoseBodyMap.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

constexpr int kPoseFrames = 10000;
constexpr int kBlendFrames = 50000;
constexpr int kBlendVars = 150;

// Root and one body driven by three translations and three rotations.
struct Driven {
    // Builds a complete little scene by hand, in order: the bodies, the links between them, the
    // body map, the motion, and last the animation that points at the other three members.
    Driven() {
        for (int id = 0; id < 2; ++id) {
            auto* b = new KagBody();
            b->setId(id);
            // The root gets parent id -1, meaning no parent here, and body 1 gets parent id 0.
            b->setParentId(id - 1);
            model.bodies.append(b);
        }
        // The link is set in both directions, since the parent pointer and the child list are
        // separate fields.
        model.bodies[1]->setParent(model.bodies[0]);
        model.bodies[0]->children.append(model.bodies[1]);
        KaUnlockedBodyMap map;
        map.setBodyId(1);
        for (int dof = 1; dof <= 6; ++dof)
            map.addTransform(dof, dof);
        mapping.addBodyMap(map);
        motion = KaMotion(6, kPoseFrames);
        // The values vary with frame and variable, so no two neighbouring poses are equal: frame
        // 9,999, variable 5 holds 0.9999 + 0.5 = 1.4999.
        for (int f = 0; f < kPoseFrames; ++f)
            for (int v = 0; v < 6; ++v)
                motion.frameAt(f)->setValueAt(v, 0.0001f * float(f) + 0.1f * float(v));
        anim.setModel(&model);
        anim.setMapping(&mapping);
        anim.setMotion(&motion);
    }
    KagModel model;
    KaGraphicMapping mapping;
    KaMotion motion;
    // Holds pointers to the members above. Being declared last, it is destroyed first, while they
    // still exist.
    KagAnim anim;
};

// Built on the first call, which each benchmark makes before its timed loop. Both benchmarks then
// read and write the same motion.
Driven& driven() {
    static Driven d;
    return d;
}

// The identity change keeps the motion the same from one iteration to the next.
void BM_ApplyToBodyMotion(benchmark::State& state) {
    Driven& d = driven();
    const KtCoordSystem change;
    for (auto _ : state) {
        d.anim.applyToBodyMotion(d.model.bodies[1], change, 1, kPoseFrames, false);
        // The result lives only in the motion's memory, so this keeps the compiler from treating
        // the writes as unneeded.
        benchmark::ClobberMemory();
    }
}

void BM_PoseBodyMapLoop(benchmark::State& state) {
    Driven& d = driven();
    // Wrapped once outside the loop, so the timing covers only evaluating and posing.
    const KaWritableBodyMapWrapper map(d.mapping.bodyMap(1));
    const KtCoordSystem change;
    for (auto _ : state) {
        for (int f = 0; f < kPoseFrames; ++f) {
            KaFrame& frame = *d.motion.frameAt(f);
            KtCoordSystem wanted;
            KaEvalBodyMap(wanted, frame, map);
            wanted.postMultiplyAffine(change);
            // The same frame is the source of the evaluation and the target of the pose, so the
            // loop edits the motion in place and needs no second motion.
            KaPoseBodyMapTo(wanted, frame, map, &frame, KaPoseOptions());
        }
        benchmark::ClobberMemory();
    }
}

struct Blended {
    Blended() : first(kBlendVars, kBlendFrames), second(kBlendVars, kBlendFrames) {
        // Each motion holds 7.5 million values. The largest is 49,999 + 149 = 50,148, which a
        // float holds exactly, and the second motion mirrors the first with the sign turned.
        for (int f = 0; f < kBlendFrames; ++f)
            for (int v = 0; v < kBlendVars; ++v) {
                first.frameAt(f)->setValueAt(v, float(f + v));
                second.frameAt(f)->setValueAt(v, -float(f + v));
            }
    }
    // Left empty: no body map is added, so the blend is timed without any.
    KaGraphicMapping mapping;
    KaMotion first, second;
};

Blended& blended() {
    static Blended b;
    return b;
}

void BM_BlendMotions(benchmark::State& state) {
    Blended& b = blended();
    for (auto _ : state) {
        // Made anew in each iteration, so filling and destroying the result are timed here just as
        // they are in BM_CopyMotion.
        KaMotion out;
        // The two frame arguments come to 12,500 and 25,000.
        KagAnim::blendMotions(b.first, kBlendFrames / 4, kBlendFrames / 2, b.second, 1, b.mapping,
                              out, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(out.numFrames());
    }
}

void BM_CopyMotion(benchmark::State& state) {
    Blended& b = blended();
    for (auto _ : state) {
        KaMotion out(b.first);
        benchmark::DoNotOptimize(out.numFrames());
    }
}

// The minimum time becomes part of the registered name, as in
// "BM_ApplyToBodyMotion/min_time:2.000". Changing it here means changing the names in main too.
BENCHMARK(BM_ApplyToBodyMotion)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PoseBodyMapLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BlendMotions)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyMotion)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios\n");
    // Both names must match the registered ones, suffix included. The ratios are only printed; the
    // exit code is 0 whatever they are.
    reporter.printRatio("BM_ApplyToBodyMotion/min_time:2.000",
                        "BM_PoseBodyMapLoop/min_time:2.000");
    reporter.printRatio("BM_BlendMotions/min_time:2.000", "BM_CopyMotion/min_time:2.000");
    return 0;
}
