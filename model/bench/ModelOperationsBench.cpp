// Timings of the whole-model operations, each beside a plain reference in the same run:
// flexing a synthetic skin of 30 bodies and about 100,000 polygon corners, 5 % of them on the
// seams between neighbouring bodies (jittered below the tolerance), beside a plain
// coincident-point pass over the same points (quantise, std::sort, std::unique); and the bounding
// spheres of all bodies, posing, masses and re-homing on a 70-body, 100,000-polygon model,
// beside one pass that buckets the elements by body id.
#include "model/KaBodyMass.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "toolkit/KtMessageList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

const float kTolerance = 0.001f;

KaPolygon quad(int body, const KtPoint& a, const KtPoint& b, const KtPoint& c, const KtPoint& d) {
    KaPolygon p;
    p.bodyId = body;
    KtDArray<KaVertex> v;
    for (const KtPoint* x : {&a, &b, &c, &d})
        KaAppendVertex(v, KaVertex(*x));
    p.setVertices(v);
    return p;
}

// Body i (1 to 30, a chain under the root) is a band of 42 x 20 quads between heights i - 1
// and i; the corners of its bottom and top rows lie on the seams with the neighbouring bands,
// each seam corner jittered by less than a third of the tolerance.
const int kSkinBodies = 30, kColumns = 42, kRows = 20;

KaGraphicModel& skin() {
    static KaGraphicModel model = [] {
        KaGraphicModel m;
        m.addReferenceSystemZero();
        std::mt19937 rng(30);
        std::uniform_real_distribution<float> jitter(-kTolerance / 3, kTolerance / 3);
        for (int b = 1; b <= kSkinBodies; ++b) {
            m.createBody(b, b - 1, ("band" + std::to_string(b)).c_str(), KtCoordSystem());
            auto corner = [&](int c, int r) {
                KtPoint p(0.05f * float(c), float(b - 1) + float(r) / kRows, 0);
                if (r == 0 || r == kRows) {
                    p.x += jitter(rng);
                    p.y += jitter(rng);
                }
                return p;
            };
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kColumns; ++c)
                    m.addPolygon(b, quad(b, corner(c, r), corner(c + 1, r), corner(c + 1, r + 1),
                                         corner(c, r + 1)));
        }
        return m;
    }();
    return model;
}

void BM_FlexSkin(benchmark::State& state) {
    KaGraphicModel& model = skin();
    for (auto _ : state) {
        model.flexVertices(*model.body(0), KtList<int>(), kTolerance);
        KtDefaultMessageList.clear();
    }
    state.counters["corners"] = double(model.numVertices());
}
BENCHMARK(BM_FlexSkin)->Unit(benchmark::kMillisecond);

// The reference: the same corners quantised to cells of the tolerance, sorted and made unique.
void BM_CoincidentPointsBySort(benchmark::State& state) {
    std::vector<KtPoint> points;
    for (const KaPolygon* p : skin().polygons)
        for (int i = 0; i < p->vertices().count(); ++i)
            points.push_back(p->vertices()[i]);
    for (auto _ : state) {
        std::vector<std::tuple<int, int, int>> keys;
        keys.reserve(points.size());
        for (const KtPoint& p : points)
            keys.emplace_back(int(p.x / kTolerance), int(p.y / kTolerance), int(p.z / kTolerance));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_CoincidentPointsBySort)->Unit(benchmark::kMillisecond);

// 70 bodies in a tree, 100,000 triangles spread over them in random order, a third of their
// corners pulled toward the parent or the next body (a ninth of them enough to move the
// triangle there); each body turned by two variables.
const int kBodies = 70, kPolygons = 100000;

struct Posed {
    Posed() : frame(0, 2 * kBodies) {
        model.addReferenceSystemZero();
        std::mt19937 rng(70);
        std::uniform_real_distribution<float> coord(-1, 1);
        for (int b = 1; b <= kBodies; ++b) {
            KtCoordSystem cs;
            cs.preRotateZ(0.1f * float(b));
            cs.setTranslation(KtPoint(0.5f, 0.2f * float(b % 5), 0));
            model.createBody(b, (b - 1) / 3, ("part" + std::to_string(b)).c_str(), cs);
            KaUnlockedBodyMap map;
            map.setBodyId(b);
            map.addTransform(4, 2 * b - 1);
            map.addTransform(6, 2 * b);
            mapping.addBodyMap(map);
        }
        std::uniform_int_distribution<int> body(1, kBodies);
        for (int i = 0; i < kPolygons; ++i) {
            const int b = body(rng);
            KaPolygon p;
            p.bodyId = b;
            KtDArray<KaVertex> v;
            for (int k = 0; k < 3; ++k) {
                KaVertex x(coord(rng), coord(rng), coord(rng));
                if (i % 3 == 0)
                    x.addEffect(new KaVertexFlex2Effect(i % 9 == 0 ? 0.8f : 0.3f, b % kBodies + 1));
                if (i % 3 == 1)
                    x.addEffect(new KaVertexFlexEffect(0.2f));
                KaAppendVertex(v, x);
            }
            p.setVertices(v);
            model.addPolygon(b, p);
        }
        for (int v = 0; v < 2 * kBodies; ++v)
            frame.setValueAt(v, 0.01f * float(v % 7));
    }
    KaGraphicModel model;
    KaGraphicMapping mapping;
    KaFrame frame;
};

Posed& posedModel() {
    static Posed p;
    return p;
}

void BM_BoundingSpheresOfAllBodies(benchmark::State& state) {
    KaGraphicModel& model = posedModel().model;
    for (auto _ : state)
        for (int b = 0; b < model.bodies.count(); ++b) {
            KtPoint centre;
            float radius;
            model.boundingSphere(*model.bodies[b], centre, radius);
            benchmark::DoNotOptimize(radius);
        }
}
BENCHMARK(BM_BoundingSpheresOfAllBodies)->Unit(benchmark::kMillisecond);

void BM_Pose(benchmark::State& state) {
    Posed& p = posedModel();
    for (auto _ : state) {
        state.PauseTiming();
        KaGraphicModel copy(p.model);
        state.ResumeTiming();
        copy.pose(&p.mapping, p.frame);
        state.PauseTiming();
        copy.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Pose)->Unit(benchmark::kMillisecond);

void BM_MassWeights(benchmark::State& state) {
    Posed& p = posedModel();
    for (auto _ : state) {
        KtDArray<float> weights;
        KaSysVarMassWeights(weights, p.model, p.mapping);
        benchmark::DoNotOptimize(weights[0]);
    }
}
BENCHMARK(BM_MassWeights)->Unit(benchmark::kMillisecond);

void BM_RehomePolygons(benchmark::State& state) {
    Posed& p = posedModel();
    for (auto _ : state) {
        state.PauseTiming();
        KaGraphicModel copy(p.model);
        state.ResumeTiming();
        copy.rehomePolygons();
        state.PauseTiming();
        copy.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RehomePolygons)->Unit(benchmark::kMillisecond);

// The reference: one pass over the polygons that buckets them by body id.
void BM_BucketPolygonsByBody(benchmark::State& state) {
    const KaGraphicModel& model = posedModel().model;
    for (auto _ : state) {
        std::vector<std::vector<const KaPolygon*>> buckets(size_t(model.bodies.count()));
        for (const KaPolygon* p : model.polygons)
            buckets[size_t(p->bodyId)].push_back(p);
        benchmark::DoNotOptimize(buckets.data());
    }
}
BENCHMARK(BM_BucketPolygonsByBody)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
