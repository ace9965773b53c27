// Loading the large generated problem (108 bodies, 390 markers) in the main window with
// loadProbSpec, beside reading the same ".psp" and member files with the readers of the
// command-line "info" run (descriptor, problem definition, body definition, limits, scaling
// definition) alone. The ratio is what reading the graphic model and building the editing
// model, the scene and the editor's lists cost on top of that; the graphic model's read alone
// is timed beside them. Under a private X server, in a scratch workspace.
#include "app/tests/AppTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "editor/testsupport/FixtureProblems.h"
#include "gl/testsupport/GLTestContext.h"
#include "model/KaGraphicModel.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Setup {
    std::unique_ptr<apptest::Workspace> workspace;
    std::unique_ptr<apptest::MainWindowShell> main;
    std::unique_ptr<apptest::DialogAnswerer> answerer;
    std::string psp;
    std::string why;
    bool ok = false;

    Setup() {
        if (!kwtest::testApp(&why))
            return;
        workspace = std::make_unique<apptest::Workspace>();
        if (!editortest::writeFixtureProblem(editortest::FixtureSize::Large,
                                             workspace->dir.path(), "large", &psp)) {
            why = "the large problem could not be written";
            return;
        }
        main = std::make_unique<apptest::MainWindowShell>();
        // Warnings and findings of the load come up as dialogs; OK goes on.
        answerer = std::make_unique<apptest::DialogAnswerer>(main->shell);
        ok = true;
    }

    // One load in the main window; false when it did not load.
    bool load(double& seconds) {
        KtDefaultMessageList.clear();
        const auto start = Clock::now();
        const int result = main->window->loadProbSpec(KtStr(psp.c_str()));
        seconds = secondsSince(start);
        return result == 1;
    }

    // The same files through the readers alone; false after an error.
    bool read(double& seconds) {
        KtDefaultMessageList.clear();
        const auto start = Clock::now();
        KhProbSpec spec;
        spec.readFile(psp.c_str(), &KtDefaultMessageList);
        KhProbDefData probDef;
        KhBodyDefData bodyDef;
        KhSysVarLimits limits;
        KhScaleDefData scaleDef;
        probDef.readFile(spec.probDef.path.chars(), true);
        bodyDef.readFile(spec.unscaledBodyDef.path.chars(), &probDef, true);
        limits.readFile(spec.limits.path.chars(), true);
        scaleDef.readFile(probDef, spec.scaleDef.path.chars(), true);
        seconds = secondsSince(start);
        return !KtDefaultMessageList.newestIsError();
    }

    // The graphic model ("MODEL") through its reader alone.
    bool readModel(double& seconds) {
        KtDefaultMessageList.clear();
        KhProbSpec spec;
        spec.readFile(psp.c_str(), &KtDefaultMessageList);
        const auto start = Clock::now();
        KaGraphicModel model;
        model.readFile(spec.model.path.chars());
        seconds = secondsSince(start);
        return !KtDefaultMessageList.newestIsError() && model.numBodies() > 0;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_LoadProbSpecBesideReading(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError(("no set-up: " + s.why).c_str());
        return;
    }
    kwtest::ModalDeadline deadline(600000);
    double loaded = 0, read = 0, model = 0;
    int n = 0;
    for (auto _ : state) {
        double a = 0, b = 0, c = 0;
        if (!s.load(a)) {
            state.SkipWithError("the large problem did not load");
            return;
        }
        if (!s.read(b)) {
            state.SkipWithError("the readers failed on the large problem");
            return;
        }
        if (!s.readModel(c)) {
            state.SkipWithError("the graphic model reader failed on the large problem");
            return;
        }
        state.SetIterationTime(a);
        loaded += a;
        read += b;
        model += c;
        ++n;
    }
    state.counters["load_ms"] = loaded / n * 1000;
    state.counters["read_ms"] = read / n * 1000;
    state.counters["model_read_ms"] = model / n * 1000;
    state.counters["ratio"] = read > 0 ? loaded / read : 0;
}

BENCHMARK(BM_LoadProbSpecBesideReading)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    gltest::pinRasteriserThreads("4");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
