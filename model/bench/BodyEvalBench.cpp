// Timing of the posed placement of every body of a 70-body model for 100,000 frame
// evaluations (cycling over 1,000 distinct frames, so the values stay in memory of a sane size),
// beside as many plain 4x4 float products as the chain walks multiply. The bodies form five
// limbs of fourteen bodies under the root, so the walks are between one and fourteen levels
// deep; every body map has six driven degrees of freedom.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaBody.h"
#include "model/KaBodyEval.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"

namespace {

const int kBodies = 70;
const int kLimbLength = 14;
const int kEvaluations = 100000;
const int kDistinctFrames = 1000;
const int kSysVars = kBodies * 6;

struct Model {
    Model() : bodies(kBodies + 1) {
        bodies[0].setId(0);
        for (int b = 1; b <= kBodies; ++b) {
            KaBodyObj& body = bodies[size_t(b)];
            body.setId(b);
            body.setParent((b - 1) % kLimbLength == 0 ? &bodies[0] : &bodies[size_t(b - 1)]);
            body.placement.preRotateZ(0.01f * float(b));
            body.placement.setTranslation(KtPoint(0.1f, 0.2f, 0.05f * float(b % 3)));
            KaUnlockedBodyMap map;
            map.setBodyId(b);
            for (int code = 1; code <= 6; ++code)
                map.addTransform(code, (b - 1) * 6 + code);
            mapping.addBodyMap(map);
        }
        for (int f = 0; f < kDistinctFrames; ++f) {
            frames.emplace_back(f + 1, kSysVars);
            for (int v = 0; v < kSysVars; ++v)
                frames.back().setValueAt(v, 0.001f * float((f + v) % 1000));
        }
    }
    // Levels the walks of all bodies pass: each multiplies a body map's pose and a model
    // coordinate system per level.
    long long levels() const {
        long long n = 0;
        for (int b = 1; b <= kBodies; ++b)
            for (const KaGenericBody* x = &bodies[size_t(b)]; x && x->id() != 0; x = x->parent())
                ++n;
        return n;
    }
    std::vector<KaBodyObj> bodies;
    KaGraphicMapping mapping;
    std::vector<KaFrame> frames;
};

const Model& model() {
    static Model m;
    return m;
}

void BM_BodyGlobalCoordSystem(benchmark::State& state) {
    const Model& m = model();
    for (auto _ : state) {
        float sum = 0;
        for (int e = 0; e < kEvaluations; ++e) {
            const KaFrame& frame = m.frames[size_t(e % kDistinctFrames)];
            for (int b = 1; b <= kBodies; ++b) {
                KtCoordSystem cs;
                KaBodyGlobalCoordSystem(cs, &m.bodies[size_t(b)], m.mapping, frame);
                sum += cs.m[12];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["products"] = double(2 * m.levels() * kEvaluations);
}
BENCHMARK(BM_BodyGlobalCoordSystem)->Unit(benchmark::kMillisecond);

// Reference: two affine 4x4 products per level of every walk, without evaluating transforms.
void BM_PlainProductsOfTheWalks(benchmark::State& state) {
    const long long products = 2 * model().levels() * kEvaluations;
    KtCoordSystem a, b;
    b.preRotateZ(0.01f);
    b.setTranslation(KtPoint(0.1f, 0.2f, 0.0f));
    for (auto _ : state) {
        for (long long n = 0; n < products; ++n) {
            a.postMultiplyAffine(b);
            benchmark::DoNotOptimize(a);
        }
    }
    state.counters["products"] = double(products);
}
BENCHMARK(BM_PlainProductsOfTheWalks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
