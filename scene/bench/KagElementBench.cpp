// Building and drawing body elements: 200,000 quads built into one body vertex set (a flex
// effect on every model vertex, neighbours sharing positions) beside inserting the same positions
// into a std::set of tuples; and 50,000 quads drawn smoothly beside a raw glBegin/glEnd loop over
// the same data, on the shared GL test context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "model/KaPolygon.h"
#include "scene/KagPolygon.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagVertex.h"
#include "toolkit/KtSearchTree.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

// A grid of quads, `columns` wide, each corner a model vertex with a flex effect.
std::vector<KaPolygon> gridQuads(int columns, int rows) {
    // Sized up front and filled by row-major index; the factors are widened before multiplying so
    // that the product is formed in size_t.
    std::vector<KaPolygon> quads(size_t(columns) * size_t(rows));
    KtDArray<KaVertex> corners;
    corners.resize(4);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x = float(c), y = float(r);
            // Corners run counter-clockwise from the lower left. Inner positions recur in four
            // quads: (1, 1) belongs to those at (0, 0), (1, 0), (0, 1) and (1, 1).
            const KtPoint p[4] = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
            for (int k = 0; k < 4; ++k) {
                // The four corner objects are reused for every quad, so each is reset before it
                // gets the next position and its one effect.
                corners[k].reset();
                corners[k].setPosition(p[k]);
                corners[k].addEffect(new KaVertexFlexEffect(0.5f));
            }
            quads[size_t(r) * size_t(columns) + size_t(c)].setVertices(corners);
        }
    return quads;
}

const std::vector<KaPolygon>& buildQuads() {
    // 500 x 400 quads have 800,000 corners but only 501 x 401 = 200,901 distinct positions. Built
    // once, on the first call, which both benchmarks make before timing starts.
    static const std::vector<KaPolygon> quads = gridQuads(500, 400);
    return quads;
}

// Disposal callback for the search tree, which hands its items over as void pointers. The cast is
// right only for trees holding KagVertex objects.
void deleteVertex(void* item, void*) {
    delete static_cast<KagVertex*>(item);
}

void BM_PolygonBuild(benchmark::State& state) {
    const std::vector<KaPolygon>& quads = buildQuads();
    const KtDArray<KagSliderGroup*> groups;
    for (auto _ : state) {
        // A fresh tree for each iteration, so every build starts with no vertices to find. It is
        // held by pointer so that it can be destroyed while the clock is stopped.
        std::unique_ptr<KtSearchTree> set(new KtSearchTree());
        set->setDisposal(deleteVertex, nullptr);
        std::vector<std::unique_ptr<KagPolygon>> polygons;
        // Keeps regrowth of the vector out of the timed part.
        polygons.reserve(quads.size());
        for (const KaPolygon& q : quads) {
            polygons.emplace_back(new KagPolygon());
            polygons.back()->build(q, *set, groups);
        }
        benchmark::DoNotOptimize(set->count());
        state.PauseTiming();
        // The polygons go first because they point at vertices that the tree deletes when it is
        // reset. Both teardowns are left out of the time.
        polygons.clear();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(quads.size()));
}

void BM_TupleSetInsert(benchmark::State& state) {
    const std::vector<KaPolygon>& quads = buildQuads();
    for (auto _ : state) {
        // On the heap for the same reason as the tree in BM_PolygonBuild: its teardown can then
        // fall in the paused part.
        std::unique_ptr<std::set<std::tuple<float, float, float>>> set(
            new std::set<std::tuple<float, float, float>>());
        for (const KaPolygon& q : quads)
            for (int k = 0; k < q.vertices().count(); ++k) {
                const KaVertex& v = q.vertices()[k];
                // The tuple compares z first. Here every z is 0, so each comparison goes on to y,
                // and to x when y is equal too.
                set->insert(std::make_tuple(v.z, v.y, v.x));
            }
        benchmark::DoNotOptimize(set->size());
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(quads.size()));
}

// 50,000 quads over a 250 x 200 grid scaled into the view, with their vertices.
struct DrawData {
    DrawData() {
        const std::vector<KaPolygon> quads = gridQuads(250, 200);
        set.setDisposal(deleteVertex, nullptr);
        const KtDArray<KagSliderGroup*> groups;
        for (const KaPolygon& q : quads) {
            polygons.emplace_back(new KagPolygon());
            polygons.back()->build(q, set, groups);
            // The build leaves the normals to the caller. Shared vertices are written several
            // times, always with the same value.
            for (int k = 0; k < 4; ++k)
                polygons.back()->vertices[k]->normal = KtPoint(0, 0, 1);
        }
    }
    // Declared before the polygons and so destroyed after them, which keeps the vertices alive
    // while polygons still point at them.
    KtSearchTree set;
    std::vector<std::unique_ptr<KagPolygon>> polygons;
};

DrawData* drawData() {
    // Decided once: without a GL context the pointer stays null for the rest of the run and the
    // drawing benchmarks are skipped with an error.
    static DrawData* data = gltest::sharedGLContext() ? new DrawData() : nullptr;
    return data;
}

void setUpView() {
    KgMatrixMode(1);
    KgLoadIdentity();
    // Matches the 250 x 200 grid exactly, with corners from 0 to 250 and 0 to 200.
    KgOrtho(0, 250, 0, 200, -1, 1);
    KgMatrixMode(0);
    KgLoadIdentity();
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
}

// Draws every polygon of the data with drawOne per iteration, until GL has finished.
template <class DrawOne> void drawAll(benchmark::State& state, DrawOne drawOne) {
    DrawData* data = drawData();
    if (!data) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView();
    for (auto _ : state) {
        for (const auto& p : data->polygons)
            drawOne(*p);
        // Once per pass and not per polygon, so the wait for GL is shared by all 50,000 quads.
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data->polygons.size()));
}

void BM_DrawSmooth(benchmark::State& state) {
    drawAll(state, [](const KagPolygon& p) { p.drawSmooth(); });
}

void BM_RawGLLoop(benchmark::State& state) {
    drawAll(state, [](const KagPolygon& p) {
        glBegin(GL_POLYGON);
        for (int k = 0; k < p.vertices.count(); ++k) {
            // The normal has to precede the vertex, since glVertex takes the current normal. Both
            // calls read three floats starting at x, which relies on x, y and z lying next to each
            // other.
            glNormal3fv(&p.vertices[k]->normal.x);
            glVertex3fv(&p.vertices[k]->x);
        }
        glEnd();
    });
}

BENCHMARK(BM_PolygonBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TupleSetInsert)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DrawSmooth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGLLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    // Each pair is a benchmark and its yardstick, by registered name. The aims are text for the
    // report and do not affect the exit code.
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"BM_PolygonBuild/min_time:2.000", "BM_TupleSetInsert/min_time:2.000"},
         {"BM_DrawSmooth/min_time:2.000", "BM_RawGLLoop/min_time:2.000"}},
        "aims: building at most 3.0 times the set, drawing at most 1.2 times the loop");
    return 0;
}
