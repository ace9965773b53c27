// Picking one click: 40 closed tori of 2,500 triangles in a 640 x 480 perspective view, clicked
// at 500 random points over the tori in turn. Per click, the rectangle query over the 5 x 5
// pixels around the point (its face callback only counts) and the scene root's GL selection pick
// of the same rectangle; beside a plain loop that projects every vertex of the model once.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagScene.h"
#include "scene/KagSceneView.h"
#include "scene/KagVertex.h"
#include "scene/bench/TubeBodies.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

constexpr int kBodies = 40;
constexpr int kAround = 50, kTube = 25; // 1,250 quads, 2,500 triangles a torus
constexpr int kWidth = 640, kHeight = 480;
constexpr int kClicks = 500;

// A torus of triangles about the body's z axis.
KagBody* torusBody(KagModel& model, int id) {
    // The null material leaves the triangles with none, which is why Setup turns materials off in
    // the display options and gives one colour.
    auto* body = new KagBody();
    body->setId(id);
    body->model = &model;
    scenebench::addTorusTriangles(*body, kAround, kTube, nullptr);
    body->partitionElements();
    return body;
}

// Makes render run the scene's own passes, so that a KagScene can be instantiated here.
class BenchScene : public KagScene {
public:
    void render(KgGLConfig& view, OverlayCallback overlay, void* data) override {
        renderPasses(view, overlay, data);
    }
};

struct Setup {
    // The context is made current before anything is built, so the model and scene are set up with
    // it in place.
    Setup() : context(kWidth, kHeight) {
        context.makeCurrent();
        scenebench::addRootBody(model);
        // Ids start at 1 because the root fills slot 0. addUnderRoot appends, so ascending ids
        // keep each body in the slot of its id, which the projection loop relies on when it
        // indexes by id.
        for (int id = 1; id <= kBodies; ++id) {
            const int i = id - 1;
            // Eight columns and five rows, 6 units apart and centred on the view axis. Id 10 gives
            // i = 9, so column 1, row 1, at (-15, -6, -60). A torus is 5.4 units across, which
            // leaves gaps of 0.6.
            scenebench::addUnderRoot(
                model, torusBody(model, id),
                KtPoint(float(i % 8) * 6.0f - 21, float(i / 8) * 6.0f - 12, -60));
        }
        anim.setModel(&model);
        KagDisplayOptions o = anim.displayOptions;
        o.useMaterial = false;
        o.colour = 0x00ffffff;
        anim.setDisplayOptions(o, false);
        scene.addSubAnimation(&anim);
        scene.mFloor.hidden = true;
        // Clicks over the part of the view the grid of tori covers.
        std::mt19937 random(48);
        // x runs from 130 to 509 and y from 120 to 359. At depth 60 a unit covers 8 pixels, so the
        // outer edge at -21 - 2.7 lands near pixel 320 - 189.6 = 130. The fixed seed gives the
        // same clicks on every run; some fall into holes or gaps.
        for (int k = 0; k < kClicks; ++k)
            clicks.push_back({float(130 + random() % 380), float(120 + random() % 240)});
    }
    // Members are destroyed in reverse order, the scene before anim, so anim is taken out of the
    // scene first.
    ~Setup() { scene.removeSubAnimation(&anim); }

    // The view the clicks are made in: the grid fills most of it.
    void useView() {
        context.makeCurrent();
        glViewport(0, 0, kWidth, kHeight);
        KgMatrixMode(1);
        KgLoadIdentity();
        // The 4/3 matches 640 / 480, so pixels are square. The near plane at 2 has half-height 1,
        // so at depth 60 the view reaches 30 units up and 40 sideways.
        KgFrustum(-4.0f / 3, 4.0f / 3, -1, 1, 2, 200);
        KgMatrixMode(0);
        KgLoadIdentity();
    }

    // Declared first so that it is created before the model and scene and outlives them.
    gltest::GLTestContext context;
    KagModel model;
    KagAnim anim;
    BenchScene scene;
    std::vector<std::pair<float, float>> clicks;
};

// Built on the first call and shared by all three benchmarks and their repetitions; a null result
// is kept too, so each benchmark then skips with an error.
Setup* setup() {
    static Setup* s = gltest::sharedGLContext() ? new Setup() : nullptr;
    return s;
}

// The data pointer must be the address of a long, as BM_HitQueryClick passes.
void countFace(KagScene::HitFaceData_t&, void* data) {
    ++*static_cast<long*>(data);
}

void BM_HitQueryClick(benchmark::State& state) {
    Setup* s = setup();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    s->useView();
    SceneView view(&s->scene);
    long faces = 0;
    size_t k = 0;
    for (auto _ : state) {
        // With kClicks iterations each repetition takes every click once, so the counter averages
        // over the same set each time.
        const auto& c = s->clicks[k++ % s->clicks.size()];
        const int x = int(c.first), y = int(c.second);
        // Two pixels either side, ends included, make the 5 x 5 square: x = 130 covers 128 to 132.
        s->scene.hitQuery(0, kWidth - 1, 0, kHeight - 1, x - 2, y - 2, x + 2, y + 2, false,
                          countFace, nullptr, &faces, view);
    }
    state.counters["faces per click"] = double(faces) / double(state.iterations());
}

void BM_GLSelectionPickClick(benchmark::State& state) {
    Setup* s = setup();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    s->useView();
    KtDArray<KagPickAnimBody> hits;
    long found = 0;
    size_t k = 0;
    for (auto _ : state) {
        const auto& c = s->clicks[k++ % s->clicks.size()];
        s->scene.pick(hits, false, c.first - 2, c.second - 2, c.first + 2, c.second + 2);
        found += hits.count();
    }
    state.counters["bodies per click"] = double(found) / double(state.iterations());
}

// Every vertex of the model projected once under the same view.
void BM_PlainProjectionLoop(benchmark::State& state) {
    Setup* s = setup();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    s->useView();
    KtCoordSystem modelview, projection, view;
    KgGetModelviewMatrix(modelview.m);
    KgGetProjectionMatrix(projection.m);
    // The left factor applies first: modelview, then projection. Below, the body's own transform
    // goes in front; it is the whole placement, since the bodies hang directly under a root given
    // no transform.
    KtCoordSystemMultiply(view, modelview, projection);
    float sum = 0;
    for (auto _ : state) {
        for (int id = 1; id <= kBodies; ++id) {
            const KagBody& b = *s->model.bodies[id];
            KtCoordSystem m;
            KtCoordSystemMultiply(m, b.localTransform, view);
            for (int i = 0; i < b.vertices.count(); ++i) {
                KtPoint p;
                KtTransformPoint(p, *b.vertices[i], m);
                sum += p.x;
            }
        }
    }
    // Using the sum keeps the compiler from removing the projection loop.
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_HitQueryClick)->Unit(benchmark::kMillisecond)->Iterations(kClicks)->Repetitions(3);
BENCHMARK(BM_GLSelectionPickClick)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kClicks)
    ->Repetitions(3);
BENCHMARK(BM_PlainProjectionLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    // Must precede the first setup() call, which creates the context.
    gltest::pinRasteriserThreads("4");
    testsupport::RatioReporter reporter;
    // These names must match the registrations above: changing iterations, repetitions or minimum
    // time there changes the name looked up here.
    const char* query = "BM_HitQueryClick/iterations:500/repeats:3_median";
    const char* pick = "BM_GLSelectionPickClick/iterations:500/repeats:3_median";
    const char* plain = "BM_PlainProjectionLoop/min_time:1.000/repeats:3_median";
    testsupport::runWithRatios(argc, argv, reporter, {{query, plain}, {pick, plain}},
                               "budget: 50 ms a click on 8 cores");
    for (const char* name : {query, pick})
        if (reporter.seconds.count(name))
            std::printf("%s: %.2f ms a click (%s)\n", name, reporter.seconds[name] * 1000.0,
                        reporter.seconds[name] * 1000.0 <= 50.0 ? "within budget" : "over budget");
    return 0;
}
