// File > Save All Changes on the large generated problem loaded in the main window, with
// nothing changed: every member is generated from the model and compared with its file, and
// nothing is written. Beside it, the same four members generated and written outright with the
// data layer's writers (what saving them without the comparison costs).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/tests/AppTestSupport.h"
#include "editor/ProbSpecModel.h"
#include "editor/testsupport/FixtureProblems.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

struct Loaded {
    apptest::Workspace workspace;
    std::unique_ptr<apptest::MainWindowShell> main;
    std::string psp;
    bool ok = false;

    Loaded() {
        std::string why;
        if (!kwtest::testApp(&why)) {
            std::fprintf(stderr, "no X server: %s\n", why.c_str());
            return;
        }
        const std::string dir = workspace.path("large");
        mkdir(dir.c_str(), 0755);
        if (!editortest::writeFixtureProblem(editortest::FixtureSize::Large, dir, "large", &psp))
            return;
        main = std::make_unique<apptest::MainWindowShell>();
        apptest::DialogAnswerer answerer(main->shell);
        ok = main->window->files().loadProbSpec(KtStr(psp.c_str())) == 1;
        KtDefaultMessageList.clear();
    }
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

void SaveAllChangesUnchanged(benchmark::State& state) {
    Loaded& l = loaded();
    if (!l.ok) {
        state.SkipWithError("the large problem did not load");
        return;
    }
    // A dialog would mean a write or a message: it is answered and fails the run.
    apptest::DialogAnswerer answerer(l.main->shell);
    for (auto _ : state)
        l.main->window->files().saveAllChanges();
    state.counters["markers"] = double(l.main->window->model()->markerCount());
    state.counters["hasData"] = l.main->window->model()->hasData() ? 1 : 0;
    if (!answerer.answered().empty())
        state.SkipWithError("Save All Changes brought up a dialog");
}
BENCHMARK(SaveAllChangesUnchanged)->Unit(benchmark::kMillisecond);

void WriteMembersOutright(benchmark::State& state) {
    Loaded& l = loaded();
    if (!l.ok) {
        state.SkipWithError("the large problem did not load");
        return;
    }
    const ProbSpecModel& model = *l.main->window->model();
    const std::string base = l.workspace.path("outright");
    for (auto _ : state) {
        std::unique_ptr<KhProbDefData> probDef(model.buildProblemDefinition(KtDefaultMessageList));
        std::unique_ptr<KhBodyDefData> bodyDef(model.buildBodyDefinition(*probDef, KtDefaultMessageList));
        const KhScaleDefData scaleDef(model.scaleDef());
        std::unique_ptr<KhSysVarLimits> limits(model.sysVars.limitsList());
        const bool written = probDef->writeFile((base + ".pdf").c_str()) &&
                             bodyDef->writeFile((base + ".bdf").c_str(), probDef.get()) &&
                             scaleDef.writeFile((base + ".sdf").c_str(), *probDef) &&
                             limits->writeFile((base + ".lmt").c_str());
        if (!written)
            state.SkipWithError("a write failed");
    }
    KtDefaultMessageList.clear();
}
BENCHMARK(WriteMembersOutright)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(argc, argv, reporter,
                               {{"SaveAllChangesUnchanged", "WriteMembersOutright"}},
                               "aim: a Save All Changes that finds nothing changed stays below "
                               "generating and writing the four members outright (ratio < 1)");
    loaded().main.reset();
    return 0;
}
