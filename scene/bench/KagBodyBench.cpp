// A body's vertex-array path: 48,000 quads drawn by the smooth render-element loop beside one
// plain glDrawElements of the same triangles; and the vertex effects of 50,000 vertices (second
// flex on a tenth, blend on a twentieth) applied with the array replay beside as many plain
// point-times-matrix products, with both lists replayed and with the list of one shading.
// On the shared GL test context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagRenderElement.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagVertex.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

// A grid body of (columns - 1) x (rows - 1) quads over columns x rows shared vertices, with
// every element opaque and its render data built.
KagBody* gridBody(int columns, int rows, KagModel& model, KagSliderGroup& group) {
    // Fills the body in stages: vertices with their effects, then the quads that point at those
    // vertices, then the data derived from both. The caller receives the new body and decides who
    // owns it.
    auto* body = new KagBody();
    body->setId(1);
    body->model = &model;
    body->restWorldTransform = KtIdentityCoordSystem;
    body->worldTransform = KtIdentityCoordSystem;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            auto* v = new KagVertex();
            v->setPosition(KtPoint(float(c), float(r), 0));
            v->normal = KtPoint(0, 0, 1);
            // Row-major index, the same formula the quads use below to find their corners.
            const int i = r * columns + c;
            // The two cases cannot meet, because an index with remainder 5 by 20 has remainder 5
            // by 10. Indices 0, 10 and 20 get the flex; 5, 25 and 45 get the blend.
            if (i % 10 == 0)
                v->addEffect(new KagVertexFlex2Effect(0.5f, 0));
            else if (i % 20 == 5) {
                auto* b = new KagVertexBlendEffect();
                b->offset = KtPoint(0.1f, 0.2f, 0.3f);
                b->sliderIndex = 0;
                // The effect keeps a pointer to the caller's group, so the group has to exist for
                // as long as the effect is applied.
                b->sliderGroup = &group;
                v->addEffect(b);
            }
            body->vertices.append(v);
        }
    // Sized once for all quads; elementCount then serves as the fill position and ends equal to
    // the size.
    body->elements.resize((columns - 1) * (rows - 1));
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            KtDArray<KagVertex*> loop;
            const int i = r * columns + c;
            // Runs round the quad counter-clockwise as seen from positive z, in line with the
            // normals. With 241 columns the first quad is 0, 1, 242, 241.
            for (int k : {i, i + 1, i + 1 + columns, i + columns})
                loop.append(body->vertices[k]);
            auto* p = new KagPolygon();
            p->setVertices(loop);
            // The same polygon is entered in both lists, so the opaque list is a second view of
            // the elements and not a second set.
            body->elements[body->elementCount++] = p;
            body->opaqueElements.append(p);
        }
    // These two come last because they work from the finished vertices and elements; anything
    // added afterwards would be absent from what they build.
    body->rebuildEffectVertices();
    body->buildVertexArrays();
    return body;
}

struct Data {
    Data() {
        // The one slider value, at index 0, which is the index every blend effect in the grids
        // uses.
        group.sliderValues.append(0.5f);
        auto* root = new KagBody();
        root->setId(0);
        root->restWorldTransform = KtIdentityCoordSystem;
        root->worldTransform = KtIdentityCoordSystem;
        // The root stands one unit along z from its rest place, while both grid bodies keep rest
        // and current transforms equal.
        root->worldTransform.setTranslation(KtPoint(0, 0, 1));
        model.bodies.append(root);
        drawn = gridBody(241, 201, model, group); // 240 x 200 = 48,000 quads
        model.bodies.append(drawn);
        // Shares id 1 with the drawn body but is not added to model.bodies, which is why the
        // destructor deletes it separately.
        deformed = gridBody(250, 200, model, group); // 50,000 vertices
    }
    ~Data() { delete deformed; }
    KagModel model;
    KagSliderGroup group;
    KagBody* drawn;
    KagBody* deformed;
};

Data* data() {
    // The context is asked for before Data is built. Without one the pointer stays null for the
    // whole run, since a static is initialised once, and each benchmark reports an error and
    // returns.
    static Data* d = gltest::sharedGLContext() ? new Data() : nullptr;
    return d;
}

void setUpView() {
    KgMatrixMode(1);
    KgLoadIdentity();
    // Covers grid corners from 0 to 240 across and 0 to 200 up, so the whole drawn body is in
    // view.
    KgOrtho(0, 241, 0, 201, -2, 2);
    KgMatrixMode(0);
    KgLoadIdentity();
    // Lighting is off and the colour fixed, so both drawing benchmarks start from the same plain
    // state.
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
}

void BM_RenderElementsSmooth(benchmark::State& state) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView();
    for (auto _ : state) {
        d->drawn->drawRenderElementsSmooth(false);
        // Waits until GL has finished. Without it the loop could time little more than handing
        // over the commands.
        glFinish();
    }
}

void BM_PlainDrawElements(benchmark::State& state) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView();
    // The cast is unchecked: it holds only while the first render element of the grid body is a
    // polygon group.
    auto* group = static_cast<KagPolyGroupRenderElement*>(d->drawn->renderElements[0]);
    for (auto _ : state) {
        // Enabling and disabling the arrays stays inside the loop, so the plain call pays for its
        // own state changes.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // A stride of 0 means tightly packed floats, read straight from the body's own array.
        glVertexPointer(3, GL_FLOAT, 0, d->drawn->vertexArray.items());
        glNormalPointer(GL_FLOAT, 0, d->drawn->normalArray.items());
        // The count is in indices, three to a triangle: 48,000 quads cut in two would give 96,000
        // triangles and 288,000 indices.
        glDrawElements(GL_TRIANGLES, 3 * group->smoothTriangles.triangleCount, GL_UNSIGNED_INT,
                       group->smoothTriangles.indices);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
}

// The effects applied, then the lists replayed: both, or those of one shading as a frame that
// draws smooth or flat replays them.
void BM_ApplyEffects(benchmark::State& state, bool smooth, bool flat) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        d->deformed->applyVertexEffects(nullptr);
        if (smooth)
            d->deformed->replaySmoothUpdates();
        if (flat)
            d->deformed->replayFlatUpdates();
        benchmark::DoNotOptimize(d->deformed->vertexArray.items());
    }
    // Counts all 50,000 vertices, although only 5,000 + 2,500 = 7,500 carry an effect.
    // BM_PointTimesMatrix counts the same way, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * d->deformed->vertices.count());
}

void BM_PointTimesMatrix(benchmark::State& state) {
    // Does no drawing itself; it needs the context only because the shared data is not built
    // without one.
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    const KtDArray<KagVertex*>& v = d->deformed->vertices;
    // Allocated once before the loop, so only the products are timed.
    std::vector<KtPoint> out(size_t(v.count()));
    KtCoordSystem m = KtIdentityCoordSystem;
    m.setRotationZ(0.3f);
    m.setTranslation(KtPoint(1, 2, 3));
    for (auto _ : state) {
        for (int i = 0; i < v.count(); ++i)
            KtTransformPoint(out[size_t(i)], v[i]->position(), m);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * v.count());
}

BENCHMARK(BM_RenderElementsSmooth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainDrawElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The second argument becomes part of the name, giving
// "BM_ApplyEffects/WithReplay/min_time:2.000"; the last two are passed on as smooth and flat.
BENCHMARK_CAPTURE(BM_ApplyEffects, WithReplay, true, true)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ApplyEffects, SmoothFrame, true, false)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ApplyEffects, FlatFrame, false, true)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_PointTimesMatrix)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    // Each pair names a benchmark and the one it is measured against, spelled exactly as
    // registered, with capture name and minimum time.
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"BM_RenderElementsSmooth/min_time:2.000", "BM_PlainDrawElements/min_time:2.000"},
         {"BM_ApplyEffects/WithReplay/min_time:2.000", "BM_PointTimesMatrix/min_time:2.000"},
         {"BM_ApplyEffects/SmoothFrame/min_time:2.000", "BM_PointTimesMatrix/min_time:2.000"},
         {"BM_ApplyEffects/FlatFrame/min_time:2.000", "BM_PointTimesMatrix/min_time:2.000"}},
        "aims: drawing at most 1.3 times the plain call, effects with both replays at most 3.0 "
        "times the loop");
    // Repeats the pair with its limit as a number, because the aims text above is only a string.
    // The exit code does not depend on the outcome.
    reporter.printAim("drawing by the smooth render-element loop beside one plain call",
                      "BM_RenderElementsSmooth/min_time:2.000",
                      "BM_PlainDrawElements/min_time:2.000", 1.3);
    reporter.printAim("effects with the replay beside the point-times-matrix loop",
                      "BM_ApplyEffects/WithReplay/min_time:2.000",
                      "BM_PointTimesMatrix/min_time:2.000", 3.0);
    return 0;
}
