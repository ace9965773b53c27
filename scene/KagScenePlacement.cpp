/*
 * Converts placement matrices to and from positions and angles relative to a floor's axes, and
 * turns clip coordinates into rays. Triples run plane axis 1, up axis, plane axis 2. Reading and
 * writing angles share one turning order, so angles read describe the same rotation when written
 * back. KagWindowRay needs the inverse of the matrix KagSceneToClip builds.
 */
#include "scene/KagScenePlacement.h"

#include <cmath>

#include "math/KtRotation.h"
#include "scene/KagDecorations.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Steps by whole turns into -pi to pi, so 4.71 becomes about -1.57. The angle must be finite.
float intoHalfTurn(float angle) {
    while (angle > kPi)
        angle -= 2 * kPi;
    while (angle < -kPi)
        angle += 2 * kPi;
    return angle;
}

// Axis numbers 1 to 3 of the turning order: plane axis 2, plane axis 1, up axis.
void turningOrder(const KagFloor& axes, int order[3]) {
    order[0] = axes.planeAxis2 + 1;
    order[1] = axes.planeAxis1 + 1;
    order[2] = axes.upAxis + 1;
}

// Multiplies the point as a row vector, with the translation in elements 12 to 14, and divides by
// w, which must not be zero.
KtPoint homogeneousThrough(const KtCoordSystem& m, float x, float y, float z) {
    const float* a = m.m;
    const float w = x * a[3] + y * a[7] + z * a[11] + a[15];
    return KtPoint((x * a[0] + y * a[4] + z * a[8] + a[12]) / w,
                   (x * a[1] + y * a[5] + z * a[9] + a[13]) / w,
                   (x * a[2] + y * a[6] + z * a[10] + a[14]) / w);
}

} // namespace

void KagPlacementPosition(const KtCoordSystem& placement, const KagFloor& axes, float& a, float& b,
                          float& c) {
    a = placement.m[12 + axes.planeAxis1];
    b = placement.m[12 + axes.upAxis];
    c = placement.m[12 + axes.planeAxis2];
}

void KagSetPlacementPosition(KtCoordSystem& placement, const KagFloor& axes, float a, float b,
                             float c) {
    placement.m[12 + axes.planeAxis1] = a;
    placement.m[12 + axes.upAxis] = b;
    placement.m[12 + axes.planeAxis2] = c;
}

void KagPlacementAngles(const KtCoordSystem& placement, const KagFloor& axes, float& a, float& b,
                        float& c) {
    int order[3];
    turningOrder(axes, order);
    KtMatrix3 r;
    placement.getRotation(r);
    float byAxis[3];
    KtMatrix3ToEuler(byAxis, order, r);
    float around1 = byAxis[axes.planeAxis1];
    float aroundUp = byAxis[axes.upAxis];
    float around2 = intoHalfTurn(byAxis[axes.planeAxis2]);
    // The same rotation has a second set of angles; the one turning less around plane axis 2 is
    // chosen. Angles (0.2, 0.5, 3.0) become about (2.94, 3.64, -0.14), the first two not being
    // wrapped.
    const float other2 = intoHalfTurn(around2 + kPi);
    if (std::fabs(other2) < std::fabs(around2)) {
        around1 = kPi - around1;
        aroundUp = aroundUp + kPi;
        around2 = other2;
    }
    a = around1;
    b = aroundUp;
    c = around2;
}

void KagSetPlacementAngles(KtCoordSystem& placement, const KagFloor& axes, float a, float b,
                           float c) {
    int order[3];
    turningOrder(axes, order);
    float byAxis[3] = {0, 0, 0};
    byAxis[axes.planeAxis1] = a;
    byAxis[axes.upAxis] = b;
    byAxis[axes.planeAxis2] = c;
    KtMatrix3 r;
    KtEulerToMatrix3(r, byAxis, order);
    placement.setRotation(r);
}

void KagSceneToClip(KtCoordSystem& out, const KtCoordSystem& placement,
                    const KtCoordSystem& modelview, const KtCoordSystem& projection) {
    KtCoordSystem m;
    KtCoordSystemMultiply(m, placement, modelview);
    KtCoordSystemMultiply(out, m, projection);
}

void KagWindowRay(const KtCoordSystem& clipToScene, float x, float y, KtPoint& nearP,
                  KtPoint& farP) {
    // Depths -1 and 1 are the near and far planes of GL clip space.
    nearP = homogeneousThrough(clipToScene, x, y, -1);
    farP = homogeneousThrough(clipToScene, x, y, 1);
}
