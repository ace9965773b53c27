// The refresh of the editor on its "Hierarchy" tab over the large generated problem (about 100
// bodies, 400 markers, 300 system variables), every row expanded, beside adding as many plain
// rows to the tree widget in one call; the ratio is the editor's own cost per row (building
// the rows and their texts, copying the expansion, deleting the old rows). Runs on the test
// program's private X server through the widget test harness's application.
// The harness first: GoogleTest must come before the X headers.
#include "dialogs/testsupport/EditorHarness.h"
#include "dialogs/bench/PlainTreeRows.h"

#include <benchmark/benchmark.h>

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor/testsupport/FixtureProblems.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/grid/KxGrid.h"
#include "widgets/testsupport/KwBenchmarkMain.h"

namespace {

editorharness::EditorHarness* sharedHarness() {
    static std::unique_ptr<testsupport::ScratchDir> dir;
    static std::unique_ptr<editorharness::EditorHarness> harness;
    if (!harness) {
        dir.reset(new testsupport::ScratchDir());
        std::string psp;
        if (!editortest::writeFixtureProblem(editortest::FixtureSize::Large, dir->path(), "large",
                                             &psp))
            return nullptr;
        harness.reset(new editorharness::EditorHarness(800, 600));
        std::string why;
        if (!harness->load(psp, &why)) {
            std::fprintf(stderr, "cannot load the large problem: %s\n", why.c_str());
            harness.reset();
            return nullptr;
        }
        MotifHierarchicalGroupList& list = harness->editor().hierarchyList();
        for (KwHListItem* top : list.root().childVector())
            list.tree().expandAll(top);
    }
    return harness.get();
}

int rowCount(KwHListItem* under) {
    int n = 0;
    for (KwHListItem* row : under->childVector())
        n += 1 + rowCount(row);
    return n;
}

void BM_HierarchyRefresh(benchmark::State& state) {
    editorharness::EditorHarness* harness = sharedHarness();
    if (!harness) {
        state.SkipWithError("no large problem");
        return;
    }
    MotifTextInfoWidget& editor = harness->editor();
    for (auto _ : state) {
        editor.markAllListsDirty();
        editorharness::settle();
    }
    state.counters["rows"] = rowCount(&editor.hierarchyList().root());
}

void BM_PlainTreeRows(benchmark::State& state) {
    editorharness::EditorHarness* harness = sharedHarness();
    if (!harness) {
        state.SkipWithError("no large problem");
        return;
    }
    const int rows = rowCount(&harness->editor().hierarchyList().root());
    std::vector<editorbench::PlainRow> plain(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        plain[size_t(i)] = {"Row " + std::to_string(i) + " of the plain tree", i % 6, i % 6 < 5};
    editorbench::timePlainTreeRows(state, plain);
}

BENCHMARK(BM_HierarchyRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kwtest::runBenchmarksWithRatios(
        argc, argv, {{"BM_HierarchyRefresh", "BM_PlainTreeRows"}},
        "The refresh's cost over as many plain rows added in one call is "
        "the editor's own work per row.");
}
