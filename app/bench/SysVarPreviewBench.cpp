// One preview step of the limits dialogs on the large generated problem (108 bodies, 282
// system variables): ten variables take the wheel's value in the 3D view's one-frame motion
// and the scene is posed and drawn (drawNow with glFinish), beside drawNow with glFinish
// alone. Reported: both times and the cost the preview adds per wheel step. Run by hand.
// The UI harness first: it brings GoogleTest in before the X headers.
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include "editor/AppOptions.h"
#include "gl/testsupport/GLTestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    std::unique_ptr<view3dtest::LoadedProblem> problem;
    std::unique_ptr<MotifThreeDView> view;
    KtDArray<int> ids;
    bool ok = false;

    Setup() {
        if (!kwtest::testApp())
            return;
        // The preview motion is the view's own, as while a limits dialog is up.
        AppOptions::instance().applyMotionAlways = false;
        problem = view3dtest::loadFixture(editortest::FixtureSize::Large);
        if (!problem->ok)
            return;
        view = std::make_unique<MotifThreeDView>();
        if (!view3dtest::buildAndShow(*view))
            return;
        view->attachProblemSpec(&problem->model);
        view->resetMotion(problem->model.sysVars.highestId());
        // Ten variables a selection of rows would hold: every 25th.
        for (int id = 1; ids.count() < 10 && id <= problem->model.sysVars.highestId(); id += 25)
            ids.append(id);
        ok = ids.count() == 10;
    }
    double drawSeconds() {
        const auto start = Clock::now();
        view->scene().mainWindow.drawNow();
        view->scene().beginGL();
        glFinish();
        view->scene().endGL();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    double previewStepSeconds(float value) {
        const auto start = Clock::now();
        for (int i = 0; i < ids.count(); ++i)
            view->setSysVarValue(ids[i], value);
        const double set = std::chrono::duration<double>(Clock::now() - start).count();
        return set + drawSeconds();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_PreviewStepBesideDrawAlone(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server, GL context or problem");
        return;
    }
    double step = 0, draw = 0;
    int n = 0;
    for (auto _ : state) {
        // A wheel step is a hundredth of a unit.
        const double a = s.previewStepSeconds(0.01f * float(n % 100));
        const double b = s.drawSeconds();
        state.SetIterationTime(a);
        step += a;
        draw += b;
        ++n;
    }
    state.counters["step_ms"] = step / n * 1000;
    state.counters["draw_ms"] = draw / n * 1000;
    state.counters["preview_cost_ms"] = (step - draw) / n * 1000;
    state.counters["ratio"] = draw > 0 ? step / draw : 0;
}

BENCHMARK(BM_PreviewStepBesideDrawAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    gltest::pinRasteriserThreads("4");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
