// A small problem for the marker dialogs' tests: a scene of a root, "Pelvis" (1, moved),
// "Thigh" (2, below Pelvis, turned, problem-definition name "ThighPD") and "Loose" (3, outside
// the problem definition), with markers added through the model's own numbering.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "editor/tests/EditorTestSupport.h"
#include "math/KtPointUtil.h"

namespace markertest {

struct MarkerModel {
    ProbSpecModel model;

    MarkerModel() {
        using editortest::translated;
        using editortest::turnedZ;
        model.adoptSceneModel(editortest::makeScene({{0, -1, "ReferenceSystemZero", KtCoordSystem()},
                                                     {1, 0, "Pelvis", translated(1, 2, 3)},
                                                     {2, 1, "Thigh", turnedZ(0.5f, 0, -4, 0)},
                                                     {3, 0, "Loose", translated(-2, 0, 0)}}));
        model.setProbDefBodyName(body(0), "ReferenceSystemZero");
        model.addBodyToProbDef(body(2));
        model.setProbDefBodyName(body(2), "ThighPD");
    }
    KagBody* body(int id) { return model.sceneModel()->body(id); }

    // A marker of the type code numbered as the next of its kind and added to the model.
    TempMarker* add(int code, KagBody* on = nullptr) {
        TempMarker* m = editortest::newMarkerOfType(code);
        m->setBody(on);
        m->setLocalPosition(KtPoint(0.5f, 1.5f, -2.5f));
        model.assignNewMarkerIds(m);
        model.addMarker(m);
        return m;
    }
};

inline bool near(const KtPoint& a, const KtPoint& b, float tolerance = 1e-4f) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.z - b.z) < tolerance;
}

} // namespace markertest
