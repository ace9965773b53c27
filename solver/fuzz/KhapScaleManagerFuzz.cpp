// Fuzzing the scale manager from scale definition bytes: the input is read by the scale
// definition reader against the fixed scaled synthetic subject, the manager is set up from
// whatever it gives (all poses selected), every scale marker is measured near its predicted
// position, and one bounded repeat solve runs, followed by the body scalings. Nothing may crash
// or hang, and no value that is not finite may be written into the motion, the scaling frame,
// the body definition or the graphic scaling.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/KaGraphicScaling.h"
#include "motion/KaMotion.h"
#include "solver/KhapScaleManager.h"
#include "solver/KpKernels.h"
#include "solver/KpSearch.h"
#include "solver/testsupport/KpScaledSubject.h"
#include "toolkit/KtMessageList.h"

namespace {

void check(bool finite, const char* what) {
    if (!finite) {
        std::fprintf(stderr, "scale manager fuzz: %s is not finite\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const solvertest::ScaledSubject* subject = new solvertest::ScaledSubject;
    const solvertest::SyntheticBody& body = subject->body;

    KhScaleDefData scaleDef;
    {
        std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
        scaleDef.read(is, body.probDef, true);
    }
    KtDefaultMessageList.clear();
    KtDArray<int> poses = KhapScaleManager::allPoseIndices(scaleDef);
    if (poses.count() > 4 || scaleDef.scalingVars.count() > 50)
        return 0;

    KhapScaleManager manager;
    manager.setUp(scaleDef, nullptr, body.probDef, body.bodyDef, body.limits, body.search, false,
                  poses);
    KtDefaultMessageList.clear();
    if (!manager.hasScalingData())
        return 0;

    KhapSolverState& state = *manager.state();
    KpDoubleVector x(state.variables.count);
    KpMeanSquareError(state.root, x, state.variables, nullptr, 0, 0);
    KtDArray<KpMarker*> markers, pairs;
    manager.getResults(markers, pairs);
    for (int i = 0; i < markers.count(); ++i) {
        markers[i]->rays.resize(2);
        markers[i]->target = markers[i]->predicted;
        markers[i]->target.x += 0.01;
    }

    KaMotion motion;
    KtArray<int> frameIds;
    frameIds.resize(poses.count());
    for (int i = 0; i < poses.count(); ++i) {
        frameIds[i] = i + 1;
        motion.insertFrame(KaFrame(i + 1, body.sysVarCount()));
    }
    KaFrame scaling;
    state.search->settings.maxSearchesTotal = 20;
    manager.solve(motion, scaling, frameIds);
    for (int f = 0; f < motion.numFrames(); ++f)
        for (int i = 0; i < motion.frameAt(f)->numSysVars(); ++i)
            check(std::isfinite(motion.frameAt(f)->value(i)), "a pose value");
    for (int k = 0; k < scaling.numSysVars(); ++k)
        check(std::isfinite(scaling.value(k)), "a scaling value");

    KaGraphicScaling graphic;
    KhBodyDefData scaled;
    manager.computeBodyScalings(scaling, graphic, scaled);
    for (int i = 0; i < scaled.bodies.count(); ++i) {
        KtPoint t = scaled.bodies[i]->base.translation();
        check(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z), "a body position");
    }
    for (int i = 0; i < scaled.realMarkers.count(); ++i)
        check(std::isfinite(scaled.realMarkers[i]->x) && std::isfinite(scaled.realMarkers[i]->y) &&
                  std::isfinite(scaled.realMarkers[i]->z),
              "a marker position");
    for (int id = 0; id < graphic.slotCount(); ++id)
        if (graphic.hasBodyScaling(id)) {
            const KaBodyScaling& b = *graphic.bodyScaling(id);
            check(std::isfinite(b.scale.x) && std::isfinite(b.scale.y) && std::isfinite(b.scale.z),
                  "a body scale");
        }
    KtDefaultMessageList.clear();
    return 0;
}
