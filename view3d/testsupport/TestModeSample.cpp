#include "view3d/testsupport/TestModeSample.h"

#include "editor/TempMarker.h"

namespace view3dtest {

// The scale test sets the scale manager up without measured data, so the solvable form gives
// the sample's measured-constant numbers plain values.
static void dropMeasuredConstants(KhScaleDefData& scale) {
    auto plain = [](KhScaleDefData::ScaleFloat& f) { f.measuredId = 0; };
    for (int i = 0; i < scale.scalingVars.count(); ++i) {
        plain(scale.scalingVars[i].lower);
        plain(scale.scalingVars[i].upper);
    }
    auto overrides = [&](KtDArray<KhScaleDefData::LimitOverride_t>& list) {
        for (int i = 0; i < list.count(); ++i) {
            plain(list[i].lower);
            plain(list[i].upper);
        }
    };
    overrides(scale.limitOverrides);
    for (int i = 0; i < scale.poses.count(); ++i)
        overrides(scale.poses[i]->limitOverrides);
    for (int i = 0; i < scale.bodyScalings.count(); ++i)
        for (KhScaleDefData::Mapping& m : scale.bodyScalings[i].scalings)
            plain(m.constant);
    for (int i = 0; i < scale.temps.count(); ++i) {
        plain(scale.temps[i].x);
        plain(scale.temps[i].y);
        plain(scale.temps[i].z);
    }
}

// The full-body sample, written and loaded. The analysis manager refuses the sample's fix
// marker on the reference system ("references a body that does not exist in the problem
// definition") and its double marker; both forms put the fix marker on the pelvis, and the
// solvable one drops the double marker, so that "Test" runs on everything else of the sample.
std::unique_ptr<LoadedProblem> loadTestModeSample(bool solvable, editortest::FixtureSize size) {
    auto loaded = std::make_unique<LoadedProblem>();
    editortest::FixtureProblem problem;
    editortest::buildFixture(size, problem);
    for (int i = 0; i < problem.probDef.fixMarkers.count(); ++i)
        problem.probDef.fixMarkers[i]->body = KtStr("Pelvis");
    if (solvable)
        dropMeasuredConstants(problem.scaleDef);
    const std::string dir = loaded->dir.path();
    if (dir.empty() || !editortest::writeFixture(problem, dir, "problem", dir + "/"))
        return loaded;
    loaded->psp = editortest::fixtureFileNames(dir + "/problem").psp;
    loaded->ok = loadProblem(loaded->psp, loaded->model);
    if (!solvable || !loaded->ok)
        return loaded;
    for (TempMarker* m : markersOf(loaded->model))
        if (m->typeCode() == kDoubleMarker) {
            loaded->model.removeMarker(m);
            delete m;
        }
    return loaded;
}

} // namespace view3dtest
