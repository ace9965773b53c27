// Drawing the 3D view: drawNow with glFinish of the large generated problem (108 bodies and
// some 400 markers) with every marker's glyph, beside the same scene with the marker
// drawables detached. Reported: both times, their ratio and the time per glyph.
// The UI harness first: it brings GoogleTest in before the X headers.
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "editor/MarkerNumbering.h"
#include "gl/testsupport/GLTestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    std::unique_ptr<view3dtest::LoadedProblem> problem;
    std::unique_ptr<MotifThreeDView> view;
    int markers = 0;
    bool ok = false;

    Setup() {
        if (!kwtest::testApp())
            return;
        problem = view3dtest::loadFixture(editortest::FixtureSize::Large);
        if (!problem->ok)
            return;
        view = std::make_unique<MotifThreeDView>();
        if (!view3dtest::buildAndShow(*view))
            return;
        view->attachProblemSpec(&problem->model);
        ForEachMarker(problem->model.markers(), [this](TempMarker*) { ++markers; });
        ok = true;
    }
    double drawSeconds() {
        const auto start = Clock::now();
        view->scene().mainWindow.drawNow();
        view->scene().beginGL();
        glFinish();
        view->scene().endGL();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_DrawWithAndWithoutMarkers(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server, GL context or problem");
        return;
    }
    double with = 0, without = 0;
    int n = 0;
    for (auto _ : state) {
        s.view->attachMarkerDrawables(&s.problem->model);
        const double a = s.drawSeconds();
        s.view->detachMarkerDrawables(&s.problem->model);
        const double b = s.drawSeconds();
        state.SetIterationTime(a);
        with += a;
        without += b;
        ++n;
    }
    s.view->attachMarkerDrawables(&s.problem->model);
    state.counters["markers"] = s.markers;
    state.counters["with_ms"] = with / n * 1000;
    state.counters["without_ms"] = without / n * 1000;
    state.counters["ratio"] = without > 0 ? with / without : 0;
    state.counters["us_per_glyph"] = (with - without) / n / s.markers * 1e6;
}

BENCHMARK(BM_DrawWithAndWithoutMarkers)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    gltest::pinRasteriserThreads("4");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
