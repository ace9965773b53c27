// Benchmark of File > Edit... and of the graphic-mapping import on the large generated problem
// (108 bodies, 390 markers, 282 system variables), with the real main window on a private X
// server: File > Edit... choosing the members it already has (only the model's data is turned
// back into member form; no member file is loaded) beside a full load of the same ".psp", with
// the save check that File > Edit... begins with on its own, and the
// import of the problem's mapping beside reading the same mapping file alone. The ratios are
// printed at the end. Not a timed test: it is run by hand.
// The test support first: its test framework names clash with X macros.
#include "app/tests/FilesTestSupport.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/MotifMainWindow.h"
#include "editor/ProbSpecModel.h"
#include "editor/testsupport/FixtureProblems.h"
#include "model/KaGraphicMapping.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwXUtil.h"

namespace {

struct Setup {
    testsupport::ScratchDir dir;
    Widget shell = nullptr;
    std::unique_ptr<MotifMainWindow> window;
    std::string psp, mapping;
};
Setup* setup = nullptr;

// Answers the dialogs the commands bring up, every 2 ms: the import dialog gets the mapping
// file; then OK (or No, Close) is pressed.
std::unique_ptr<filestest::BoxAnswerer> answerer;

const char* answer(Widget dialog, const std::string& name, const std::string&) {
    if (name == "mappingFileDialog")
        setup->window->files().importMappingDialog().setSelectionText(setup->mapping.c_str());
    return filestest::BoxAnswerer::declining(dialog);
}

bool open(std::string* why) {
    if (!kwtest::testApp(why))
        return false;
    setup = new Setup;
    const std::string root = setup->dir.path();
    for (const char* sub : {"/home", "/tovak", "/data", "/large"})
        mkdir((root + sub).c_str(), 0700);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("TOVAK_DIR", (root + "/tovak").c_str(), 1);
    setenv("TOVAK_DATA_DIR", (root + "/data").c_str(), 1);
    if (!editortest::writeFixtureProblem(editortest::FixtureSize::Large, root + "/large", "large", &setup->psp)) {
        *why = "the large problem could not be written";
        return false;
    }
    setup->shell = XtVaAppCreateShell("vandra", "Vandra", applicationShellWidgetClass, kwtest::display(), nullptr);
    setup->window = std::make_unique<MotifMainWindow>(kwtest::context(), setup->shell);
    setup->window->buildWidgets(setup->shell, "mainWindow");
    setup->window->show();
    XtRealizeWidget(setup->shell);
    answerer = std::make_unique<filestest::BoxAnswerer>(setup->shell, answer, 2);
    if (setup->window->files().loadProbSpec(KtStr(setup->psp.c_str())) != 1) {
        *why = "the large problem did not load";
        return false;
    }
    setup->mapping = root + "/large/large.dof";
    setup->window->model()->mapping()->writeFile(setup->mapping.c_str());
    KtDefaultMessageList.clear();
    return true;
}

void BM_EditUnchangedMembers(benchmark::State& state) {
    for (auto _ : state)
        if (!setup->window->files().editProbSpec(nullptr))
            state.SkipWithError("File > Edit... did not adopt the members");
    KtDefaultMessageList.clear();
}
BENCHMARK(BM_EditUnchangedMembers)->Unit(benchmark::kMillisecond);

// The first step of File > Edit... alone: the members the model would write are compared with
// what their files read back as (nothing differs here, so nothing is asked or written).
void BM_SaveCheckBeforeEdit(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->window->files().confirmDiscard());
    KtDefaultMessageList.clear();
}
BENCHMARK(BM_SaveCheckBeforeEdit)->Unit(benchmark::kMillisecond);

void BM_LoadProbSpec(benchmark::State& state) {
    for (auto _ : state)
        if (setup->window->files().loadProbSpec(KtStr(setup->psp.c_str())) != 1)
            state.SkipWithError("the load failed");
    KtDefaultMessageList.clear();
}
BENCHMARK(BM_LoadProbSpec)->Unit(benchmark::kMillisecond);

void BM_ImportMapping(benchmark::State& state) {
    for (auto _ : state)
        setup->window->files().importGraphicMapping();
    KtDefaultMessageList.clear();
}
BENCHMARK(BM_ImportMapping)->Unit(benchmark::kMillisecond);

// What the user waits for once the file is chosen: the mapping read and imported, the 3D view
// and the lists following.
void BM_ReadAndApplyMapping(benchmark::State& state) {
    for (auto _ : state) {
        KaGraphicMapping mapping;
        if (!mapping.readFile(KtStr(setup->mapping.c_str()), true))
            state.SkipWithError("the mapping did not read");
        setup->window->files().importGraphicMappingFrom(mapping);
    }
    KtDefaultMessageList.clear();
}
BENCHMARK(BM_ReadAndApplyMapping)->Unit(benchmark::kMillisecond);

void BM_ReadMappingFile(benchmark::State& state) {
    for (auto _ : state) {
        KaGraphicMapping mapping;
        benchmark::DoNotOptimize(mapping.readFile(KtStr(setup->mapping.c_str()), true));
    }
}
BENCHMARK(BM_ReadMappingFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string why;
    if (!open(&why)) {
        std::fprintf(stderr, "no X server or problem for the benchmark: %s\n", why.c_str());
        return 1;
    }
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_EditUnchangedMembers", "BM_LoadProbSpec");
    reporter.printRatio("BM_SaveCheckBeforeEdit", "BM_EditUnchangedMembers");
    reporter.printRatio("BM_ImportMapping", "BM_ReadMappingFile");
    reporter.printRatio("BM_ReadAndApplyMapping", "BM_ReadMappingFile");
    return 0;
}
