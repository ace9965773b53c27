// A small skeleton that the body-tree matching and Euler-mapping tests share: a root with an
// undriven body 1 carrying the driven bodies 2 and 3, and a driven chain 4, 5 under the root.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/testsupport/BodyMapTestSupport.h"

namespace bodytreetest {

// A placement turned about Z by the angle with the origin given.
inline KtCoordSystem placed(float angleZ, const KtPoint& origin) {
    KtCoordSystem cs;
    cs.preRotateZ(angleZ);
    cs.setTranslation(origin);
    return cs;
}

// Root; 1 undriven under it with 2 and 3 driven below; 4 driven under the root, 5 driven
// under 4.
struct Skeleton {
    Skeleton() {
        model.addReferenceSystemZero();
        model.createBody(1, 0, "hips", placed(0, KtPoint(0, 1, 0)));
        model.createBody(2, 1, "left", placed(0.25f, KtPoint(1, 0, 0)));
        model.createBody(3, 1, "right", placed(-0.25f, KtPoint(-1, 0, 0)));
        model.createBody(4, 0, "spine", placed(0, KtPoint(0, 2, 0)));
        model.createBody(5, 4, "head", placed(0, KtPoint(0, 1, 0)));
        for (int b : {2, 3, 4, 5})
            mapping.addBodyMap(
                motiontest::mapOf(b, {{motiontest::kRotX, b}, {motiontest::kRotZ, 10 + b}}));
    }
    KaGraphicModel model;
    KaMarkedGraphicMapping mapping;
};

} // namespace bodytreetest
