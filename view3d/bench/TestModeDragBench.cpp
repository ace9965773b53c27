// "Test" on the large problem (six copies of the full-body subject) in a real 3D view under its
// own X server: 150 random drags of measured points by small steps through
// SolvingDrawable::movePoint with the view's own analysis manager, timed per drag (p50, p95,
// maximum), beside the same drags as setMarkerPosition plus a continue solve on a manager set
// up without the view; the same drags each followed by the frame that shows it (drawNow with
// glFinish), whose p95 gives the frames a second of a drag (aim: 30 or more); and drawNow in
// "Test" beside the same scene with no markers and no test mode. The set-up (writing, loading
// and showing the problem, and switching "Test" on) is reported in seconds.
#include "view3d/testsupport/TestModeSample.h"

#include <GL/gl.h>
#include <Xm/ToggleB.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecModel.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "model/KaFrame.h"
#include "probdata/KhSysVarLimits.h"
#include "solver/KhpAnalyzeManager.h"
#include "toolkit/KtMessageList.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDrags = 150;

struct Setup {
    std::unique_ptr<view3dtest::LoadedProblem> sample;
    std::unique_ptr<MotifThreeDView> view;
    bool ok = false;

    Setup() {
        if (!kwtest::testApp())
            return;
        const auto start = Clock::now();
        view3dtest::setResource("viewSize", "500");
        AppOptions::instance().applyMotionAlways = true;
        sample = view3dtest::loadTestModeSample(true, editortest::FixtureSize::Large);
        if (!sample->ok)
            return;
        view = std::make_unique<MotifThreeDView>();
        if (!view3dtest::buildAndShow(*view))
            return;
        view->attachProblemSpec(&sample->model);
        loadSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        ok = true;
    }
    // Switches "Test" on or off; answers whether it is in the state asked for (a set-up that
    // fails leaves it off).
    bool setTest(bool on) {
        const auto start = Clock::now();
        XmToggleButtonSetState(view->testToggle(), on, True);
        kgwtest::pump(20);
        if (on)
            testOnSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        return bool(XmToggleButtonGetState(view->testToggle())) == on;
    }
    double loadSeconds = 0, testOnSeconds = 0;
};

Setup& setup() {
    static Setup s;
    return s;
}

struct Stats {
    double p50, p95, max;
};

Stats statsOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[size_t(q * double(ms.size() - 1))]; };
    return {at(0.5), at(0.95), ms.back()};
}

void report(benchmark::State& state, const Stats& s) {
    state.counters["p50_ms"] = s.p50;
    state.counters["p95_ms"] = s.p95;
    state.counters["max_ms"] = s.max;
}

// Random small steps of random points, the same sequence for both runs.
struct Drag {
    int point;
    KtPoint step;
};
std::vector<Drag> drags(int points) {
    std::mt19937 random(60);
    std::uniform_int_distribution<int> which(0, points - 1);
    std::uniform_real_distribution<float> step(-0.4f, 0.4f);
    std::vector<Drag> out;
    for (int i = 0; i < kDrags; ++i)
        out.push_back({which(random), KtPoint(step(random), step(random), step(random))});
    return out;
}

void BM_DragThroughView(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server or the sample did not load");
        return;
    }
    if (!s.setTest(true)) {
        state.SkipWithError("\"Test\" did not set up");
        return;
    }
    SolvingDrawable& d = s.view->solvingDrawable();
    const std::vector<Drag> plan = drags(d.pointCount());
    std::vector<double> ms;
    for (auto _ : state) {
        for (const Drag& drag : plan) {
            KtPoint p;
            d.getPoint(drag.point, p);
            const auto t0 = Clock::now();
            d.movePoint(drag.point, p + drag.step);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    report(state, statsOf(ms));
    state.counters["continue_search_budget"] = KhpAnalyzeManager::kDefaultContinueSearchBudget;
    state.counters["setup_s"] = s.loadSeconds;
    state.counters["test_on_s"] = s.testOnSeconds;
    s.setTest(false);
}
BENCHMARK(BM_DragThroughView)->Iterations(1)->Unit(benchmark::kMillisecond);

// One frame drawn and finished.
void drawFrame(Setup& s) {
    s.view->scene().mainWindow.drawNow();
    s.view->scene().beginGL();
    glFinish();
    s.view->scene().endGL();
}

// What a user waits for per motion event of a drag: the solve, then the frame showing it.
void BM_DragWithFrame(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server or the sample did not load");
        return;
    }
    if (!s.setTest(true)) {
        state.SkipWithError("\"Test\" did not set up");
        return;
    }
    SolvingDrawable& d = s.view->solvingDrawable();
    const std::vector<Drag> plan = drags(d.pointCount());
    std::vector<double> ms, solveMs, frameMs;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    for (auto _ : state) {
        for (const Drag& drag : plan) {
            KtPoint p;
            d.getPoint(drag.point, p);
            const auto t0 = Clock::now();
            d.movePoint(drag.point, p + drag.step);
            solveMs.push_back(since(t0));
            const auto t1 = Clock::now();
            drawFrame(s);
            frameMs.push_back(since(t1));
            ms.push_back(since(t0));
        }
    }
    const Stats stats = statsOf(ms);
    report(state, stats);
    state.counters["fps_at_p95"] = 1000.0 / stats.p95;
    // The two halves apart: the solve through the view, and the frame after it.
    state.counters["solve_p50_ms"] = statsOf(solveMs).p50;
    state.counters["frame_p50_ms"] = statsOf(frameMs).p50;
    s.setTest(false);
}
BENCHMARK(BM_DragWithFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DragOnManagerAlone(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server or the sample did not load");
        return;
    }
    ProbSpecModel& model = s.sample->model;
    KtMessageList messages;
    std::unique_ptr<KhProbDefData> probDef(model.buildProblemDefinition(messages));
    std::unique_ptr<KhBodyDefData> bodyDef(model.buildBodyDefinition(*probDef, messages));
    std::unique_ptr<KhSysVarLimits> limits(model.sysVars.limitsList());
    KhpAnalyzeManager manager;
    manager.setUp(*probDef, *bodyDef, *limits, s.view->testSearchParameters(), &messages);
    if (!manager.isSetUp()) {
        state.SkipWithError("the manager did not set up");
        return;
    }
    KpDoubleVector values(manager.highestSysVarId());
    manager.meanError(values);
    for (int id = 1; id <= manager.realMarkerCount(); ++id) {
        manager.setMarkerSampleCount(id, 2);
        manager.setMarkerPosition(id, *manager.predictedPosition(id));
    }
    const std::vector<Drag> plan = drags(manager.realMarkerCount());
    std::vector<double> ms;
    for (auto _ : state) {
        for (const Drag& drag : plan) {
            const KpPosVector& p = *manager.markerPosition(drag.point + 1);
            const KpPosVector moved(p.x + drag.step.x, p.y + drag.step.y, p.z + drag.step.z);
            const auto t0 = Clock::now();
            manager.setMarkerPosition(drag.point + 1, moved);
            manager.solve(values, true, nullptr, 0);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    report(state, statsOf(ms));
}
BENCHMARK(BM_DragOnManagerAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

void drawFrames(benchmark::State& state, Setup& s) {
    for (auto _ : state)
        drawFrame(s);
}

void BM_DrawInTest(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server or the sample did not load");
        return;
    }
    if (!s.setTest(true)) {
        state.SkipWithError("\"Test\" did not set up");
        return;
    }
    drawFrames(state, s);
    s.setTest(false);
}
BENCHMARK(BM_DrawInTest)->Unit(benchmark::kMillisecond);

void BM_DrawWithoutMarkersOrTest(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server or the sample did not load");
        return;
    }
    s.view->detachMarkerDrawables(&s.sample->model);
    drawFrames(state, s);
    s.view->attachMarkerDrawables(&s.sample->model);
}
BENCHMARK(BM_DrawWithoutMarkersOrTest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("aim: BM_DragWithFrame fps_at_p95 30 or more (p95 33.3 ms or less)\n");
    return 0;
}
