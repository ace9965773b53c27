// "XYZ Create..." OK in vandra into a model of 900 markers with the editor on its "Marker" tab:
// the clone handed to the main window, the ids of the markers after it shifted, the model's
// addMarker and the rebuild of the visible list; beside that rebuild alone. The ratio is what
// creating a marker costs over the one refresh it needs. Runs on the program's private X
// server through the widget test harness's application.
// The test support first: GoogleTest must come before the X headers.
#include "app/tests/AppTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/MainWindowSeams.h"
#include "dialogs/testsupport/EditorHarness.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "view3d/MotifThreeDView.h"
#include "widgets/testsupport/KwBenchmarkMain.h"

namespace {

const int kMarkers = 900;

struct Program {
    apptest::Workspace workspace;
    std::unique_ptr<apptest::MainWindowShell> main;
    ProbSpecModel* model = nullptr;
    KagBody* body = nullptr;

    MotifTextInfoWidget& editor() {
        return dynamic_cast<TabbedMainWindowEditor&>(main->window->editor()).widget();
    }
};

// The sample loaded into the main window and grown to 900 markers, the "Marker" tab shown and
// a body selected in the 3D view.
std::unique_ptr<Program>& programSlot() {
    static std::unique_ptr<Program> program;
    return program;
}

Program* sharedProgram() {
    std::unique_ptr<Program>& program = programSlot();
    static bool tried = false;
    if (tried)
        return program.get();
    tried = true;
    std::unique_ptr<Program> p(new Program);
    p->main.reset(new apptest::MainWindowShell);
    if (apptest::loadSample(*p->main, p->workspace).empty()) {
        std::fprintf(stderr, "cannot load the sample\n");
        return nullptr;
    }
    p->model = p->main->window->model();
    p->body = p->model->sceneModel()->findBody("Chest");
    if (!p->body)
        return nullptr;
    int n = 0;
    while (p->model->markerCount() < kMarkers) {
        TempMarker* m = new RealMarker;
        m->setBody(p->body);
        m->setLocalPosition(KtPoint(0.001f * float(++n), 0.1f, 0.05f));
        p->model->assignNewMarkerIds(m);
        p->model->addMarker(m);
    }
    KtDefaultMessageList.clear();
    MotifTextInfoWidget& editor = p->editor();
    editor.tabBox().selectTab(MotifTextInfoWidget::kTabLabels[MotifTextInfoWidget::kMarker],
                              true);
    editor.markAllListsDirty();
    p->main->window->threeDView().attachProblemSpec(p->model);
    p->main->window->selectBody(p->body);
    p->main->window->threeDView().setMarkerCreationType(0);
    kgwtest::pump(50);
    program = std::move(p);
    return program.get();
}

void BM_XyzCreateOk(benchmark::State& state) {
    Program* p = sharedProgram();
    if (!p || p->editor().visibleTab() != MotifTextInfoWidget::kMarker) {
        state.SkipWithError("no program on the Marker tab");
        return;
    }
    MotifThreeDView& view = p->main->window->threeDView();
    for (auto _ : state) {
        state.PauseTiming();
        view.xyzCreateMarker();
        editorharness::settle();
        MotifCreateMarkerDialog* dialog = view.createMarkerDialog();
        if (!dialog || !view.previewMarker()) {
            state.SkipWithError("no preview");
            return;
        }
        state.ResumeTiming();
        XtCallCallbacks(dialog->okButton(), XmNactivateCallback, nullptr);
        editorharness::settle();
        state.PauseTiming();
        // Back to 900 markers for the next round.
        TempMarker* made = view.currentMarker();
        view.markerRemoved(made);
        p->main->window->editor().removeMarker(made);
        delete made;
        state.ResumeTiming();
    }
    state.counters["markers"] = p->model->markerCount();
}

void BM_MarkerListRebuild(benchmark::State& state) {
    Program* p = sharedProgram();
    if (!p || p->editor().visibleTab() != MotifTextInfoWidget::kMarker) {
        state.SkipWithError("no program on the Marker tab");
        return;
    }
    for (auto _ : state) {
        p->editor().markAllListsDirty();
        editorharness::settle();
    }
    state.counters["markers"] = p->model->markerCount();
}

BENCHMARK(BM_XyzCreateOk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerListRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int status = kwtest::runBenchmarksWithRatios(
        argc, argv, {{"BM_XyzCreateOk", "BM_MarkerListRebuild"}},
        "Creating a marker over the one refresh of the Marker list it "
        "needs: the cost of the id shifting, the model's addMarker and "
        "the clone.");
    // The window goes while the application it was built on is still open.
    programSlot().reset();
    return status;
}
