// Saving the member files of the large generated problem of the editor's test support: a save
// that finds nothing changed beside reading the four member files once with the data layer,
// and a save that rewrites all four beside writing them directly with the data layer's
// writers.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/ProbSpecFileSet.h"
#include "editor/motif/ProbSpecSaver.h"
#include "editor/testsupport/FixtureProblems.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// The large generated problem written to its files, and the member data as those files read
// back, which is what a model loaded from them generates.
struct Problem {
    // Declared first and so destroyed last, after the members that hold paths inside it.
    testsupport::ScratchDir dir;
    ProbSpecFileSet set;
    KhProbSpec spec;
    // The index order is problem definition, body definition, scale definition, limits, and every
    // method and benchmark here relies on it.
    std::string paths[4];

    Problem() {
        editortest::FixtureProblem fixture;
        editortest::buildFixture(editortest::FixtureSize::Large, fixture);
        const editortest::FixtureFiles files = editortest::fixtureFileNames("bench");
        const std::string names[4] = {files.probDef, files.bodyDef, files.scaleDef, files.limits};
        for (int i = 0; i < 4; ++i)
            paths[i] = dir.file(names[i]);
        set.probDef = fixture.probDef;
        set.bodyDef = fixture.bodyDef;
        set.scaleDef = fixture.scaleDef;
        set.limits = fixture.limits;
        // The strings are members, filled in the loop above, so they last as long as the spec that
        // is given their characters.
        spec.probDef.path = paths[0].c_str();
        spec.unscaledBodyDef.path = paths[1].c_str();
        spec.scaleDef.path = paths[2].c_str();
        spec.limits.path = paths[3].c_str();
        // Writing has to come first, since readBack reads these very files. Afterwards the set
        // holds what the files give when read, not what the generator made, so a save compares
        // like with like.
        writeDirect();
        readBack();
        if (KtDefaultMessageList.hasMessages())
            KtDefaultMessageList.printToStderr();
    }
    // The problem definition is read first because the body and scale readers take it as an
    // argument.
    void readBack() {
        set.probDef.readFile(paths[0].c_str(), true);
        KhBodyDefData bd;
        bd.readFile(paths[1].c_str(), &set.probDef, true);
        // Cleared before the copy, so that set.bodyDef, and the copy of the set made in
        // writeStale, carry no pointer to a particular problem definition.
        bd.probDef = nullptr;
        set.bodyDef = bd;
        set.scaleDef.readFile(set.probDef, paths[2].c_str(), true);
        set.limits.readFile(paths[3].c_str(), true);
    }
    // Stops at the first writer that fails and returns false; the files after it then keep their
    // former content.
    bool writeDirect() const {
        return set.probDef.writeFile(paths[0].c_str()) &&
               set.bodyDef.writeFile(paths[1].c_str(), &set.probDef) &&
               set.scaleDef.writeFile(paths[2].c_str(), set.probDef) &&
               set.limits.writeFile(paths[3].c_str());
    }
    // Files that read but differ from the set: one value off in each.
    void writeStale() const {
        ProbSpecFileSet stale(set);
        // Edits element 0, so the problem must have at least one system variable.
        stale.probDef.sysVars[0]->description = "stale";
        stale.bodyDef.numCameras += 1;
        stale.scaleDef.defaultRealWeight += 1.0f;
        stale.limits.setUpperLimit(1, 9.0f);
        stale.probDef.writeFile(paths[0].c_str());
        // The body and scale files are written against the stale problem definition, the one just
        // put on disk, so the four files belong together.
        stale.bodyDef.writeFile(paths[1].c_str(), &stale.probDef);
        stale.scaleDef.writeFile(paths[2].c_str(), stale.probDef);
        stale.limits.writeFile(paths[3].c_str());
    }
    // A new saver for each call, so nothing kept in a saver passes from one iteration to the next.
    // False means the save failed.
    bool save() {
        NonPromptingProbSpecSaver saver(nullptr, nullptr, &spec);
        return saver.saveChanged(set);
    }
};

// Built on the first call, which each benchmark makes before its loop, so generating the problem
// is not timed. All four benchmarks then share the object and its files, and none may assume what
// the one before left on disk.
Problem& problem() {
    static Problem p;
    return p;
}

void NoOpSave(benchmark::State& state) {
    Problem& p = problem();
    // Makes the files match the set whatever ran before. A save that finds nothing changed leaves
    // them so, and each later iteration measures the same case.
    p.writeDirect();
    for (auto _ : state)
        if (!p.save())
            state.SkipWithError("the save failed");
}
BENCHMARK(NoOpSave)->Unit(benchmark::kMillisecond);

void ReadFourFiles(benchmark::State& state) {
    Problem& p = problem();
    p.writeDirect();
    for (auto _ : state) {
        // Fresh objects in every iteration, so each read starts from empty data as a first load
        // does; their construction and destruction are timed too.
        KhProbDefData pd;
        pd.readFile(p.paths[0].c_str(), true);
        KhBodyDefData bd;
        bd.readFile(p.paths[1].c_str(), &pd, true);
        KhScaleDefData sd;
        sd.readFile(pd, p.paths[2].c_str(), true);
        KhSysVarLimits lm;
        lm.readFile(p.paths[3].c_str(), true);
        benchmark::DoNotOptimize(lm.limits.count());
    }
    // Checked once after the loop to keep it out of the timing. The message list is global, so a
    // message left from before the loop counts as well.
    if (KtDefaultMessageList.hasMessages())
        state.SkipWithError("the files did not read back");
}
BENCHMARK(ReadFourFiles)->Unit(benchmark::kMillisecond);

void RewriteAllSave(benchmark::State& state) {
    Problem& p = problem();
    for (auto _ : state) {
        // Each save brings the files up to date, so without new stale files the second iteration
        // would find nothing to write. Making them is kept out of the timing.
        state.PauseTiming();
        p.writeStale();
        state.ResumeTiming();
        if (!p.save())
            state.SkipWithError("the save failed");
    }
    // Leaves files that match the set, even when a save in the loop failed.
    p.writeDirect();
}
BENCHMARK(RewriteAllSave)->Unit(benchmark::kMillisecond);

// Rewrites the same content each time without reading or comparing, which is the bare cost of the
// four writes.
void WriteFourDirect(benchmark::State& state) {
    Problem& p = problem();
    for (auto _ : state)
        if (!p.writeDirect())
            state.SkipWithError("a write failed");
}
BENCHMARK(WriteFourDirect)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"NoOpSave", "ReadFourFiles"}, {"RewriteAllSave", "WriteFourDirect"}},
        "aims: a save that finds nothing changed costs about one read of "
        "the files; one that rewrites all four about one read and one "
        "write");
    return 0;
}
