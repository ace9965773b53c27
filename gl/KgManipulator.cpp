/*
 * Turns pointer positions into object-space rays and hits, and maintains a manipulator's
 * transform. recordViewMatrices has to run first for a view: it stores the full matrix and its
 * inverse in _views, which project and unproject look up. computePickRay sets the shared ray that
 * the pick tests read. KgPointManip uses these in a fixed order: pickDepth chooses a point,
 * buttonPress lays a drag plane through it, motion moves the point in that plane, and
 * buttonRelease ends the drag.
 */
#include "gl/KgManipulator.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "math/KtGeometry.h"
#include "math/KtPointUtil.h"

namespace {


// p as (x, y, z, 1) times m, divided by w.
KtPoint transformed(const KtPoint& p, const KtCoordSystem& m) {
    KtPoint out;
    KtTransformPoint(out, p, m);
    return out;
}

float areaWidth(const KgDrawingArea* view) {
    return float(view->width);
}
float areaHeight(const KgDrawingArea* view) {
    return float(view->height);
}

} // namespace

void KgManipulator::rotate(const KtCoordSystem& m) {
    // The multiplication can also move the translation, so the old one is put back and the object
    // turns in place.
    const KtPoint translation = _transform.translation();
    _transform.postMultiplyAffine(m);
    _transform.setTranslation(translation);
    KtMatrix3 rotation;
    _transform.getRotation(rotation);
    // Repeated products gather rounding errors; this keeps the axes perpendicular and of unit
    // length.
    rotation.orthonormalize();
    _transform.setRotation(rotation);
}

float KgManipulator::pickIfAccepted(KgDrawingArea* view, int x, int y, int mask) {
    if (!acceptsModifiers(mask))
        return KgNoPick;
    // Stored before the pick, so that pickDepth and the later drag steps can read it. A refused
    // press leaves the old mask.
    modifierMask = mask;
    return pickDepth(view, x, y, mask);
}

void KgManipulator::fullMatrix(KtCoordSystem& out) const {
    // Row vectors: p' = p transform modelview projection, which GL computes as P M T.
    float projection[16], modelview[16];
    KgGetProjectionMatrix(projection);
    KgGetModelviewMatrix(modelview);
    // The projection stack serves as a calculator: the three matrices are multiplied on a pushed
    // entry and read back, and the pop restores the caller's projection. Modelview mode is current
    // afterwards, whatever it was before.
    KgMatrixMode(KgProjectionMatrix);
    const uint16_t depth = KgPushMatrix();
    KgLoadMatrix(projection);
    KgMultMatrix(modelview);
    KgMultMatrix(_transform.m);
    KgGetProjectionMatrix(out.m);
    KgPopMatrix(depth);
    KgMatrixMode(KgModelviewMatrix);
}

// Stores the matrices in force now under the current view, so the view's projection and modelview
// must be set when this is called. A later call for the same view replaces both entries.
void KgManipulator::recordViewMatrices() {
    const KgDrawingArea* view = KgDrawingArea::current();
    ViewMatrices& matrices = _views[view];
    fullMatrix(matrices.forward);
    matrices.inverse.setInverse(matrices.forward);
}

bool KgManipulator::hasViewMatrices(const KgDrawingArea* view) const {
    return _views.count(view) != 0;
}

void KgManipulator::project(KtPoint& out, const KgDrawingArea* view, const KtPoint& p) const {
    const auto found = _views.find(view);
    // Without recorded matrices the result carries KgNoPick as its depth and no usable position.
    if (found == _views.end() || !view) {
        out = KtPoint(0, 0, KgNoPick);
        return;
    }
    // Maps -1..1 to 0..width: in a view 800 pixels wide, x = 0.5 lands at 600. The depth stays
    // normalised, -1 on the near plane and 1 on the far plane.
    const KtPoint ndc = transformed(p, found->second.forward);
    out =
        KtPoint(areaWidth(view) * (ndc.x + 1) * 0.5f, areaHeight(view) * (ndc.y + 1) * 0.5f, ndc.z);
}

void KgManipulator::unproject(KtPoint& out, const KgDrawingArea* view,
                              const KtPoint& window) const {
    const auto found = _views.find(view);
    // The view's size is tested here, unlike in project, because it is a divisor below.
    if (found == _views.end() || !view || view->width <= 0 || view->height <= 0) {
        out = KtPoint();
        return;
    }
    // Undoes the mapping of project: 2 * 600 / 800 - 1 is 0.5 again.
    const KtPoint ndc(2 * window.x / areaWidth(view) - 1, 2 * window.y / areaHeight(view) - 1,
                      window.z);
    out = transformed(ndc, found->second.inverse);
}

void KgManipulator::computePickRay(const KgDrawingArea* view, int x, int y) {
    KtPoint nearPoint, midPoint;
    // Depth -1 is the near plane and 0 the middle of the normalised range. The direction is the
    // difference of the two points, not a unit vector, so t is 0 on the near plane and 1 at depth
    // 0. Without view matrices both points are equal and the direction is zero.
    unproject(nearPoint, view, KtPoint(float(x), float(y), -1));
    unproject(midPoint, view, KtPoint(float(x), float(y), 0));
    _rayOrigin = nearPoint;
    _rayDirection = midPoint - nearPoint;
}

void KgManipulator::pointOnPickRay(KtPoint& out, float t) const {
    out = _rayOrigin + _rayDirection * t;
}

bool KgManipulator::intersectPickPlane(const KgDrawingArea* view, const KtPoint& planePoint,
                                       const KtPoint& axis1, const KtPoint& axis2,
                                       const KtPoint& origin, const KtPoint& direction,
                                       KtPoint& hit, float* windowDepth,
                                       float* planeCoordinates) const {
    float t = 0;
    // The cross product of the axes is the plane's normal, so parallel axes define no plane.
    if (!KtRayPlaneIntersect(t, origin, direction, planePoint, KtCrossProduct(axis1, axis2)))
        return false;
    hit = origin + direction * t;
    if (windowDepth) {
        KtPoint window;
        project(window, view, hit);
        *windowDepth = window.z;
    }
    if (planeCoordinates) {
        const KtPoint offset = hit - planePoint;
        // Coordinates are in units of the axis: with axis (2, 0, 0) an offset of (1, 0, 0) gives 2
        // / 4 = 0.5. The offset is projected on each axis separately, which gives true plane
        // coordinates when the axes are perpendicular.
        const float l1 = axis1.dot(axis1), l2 = axis2.dot(axis2);
        planeCoordinates[0] = l1 != 0 ? offset.dot(axis1) / l1 : 0;
        planeCoordinates[1] = l2 != 0 ? offset.dot(axis2) / l2 : 0;
    }
    return true;
}

float KgManipulator::screenDistance(const KgDrawingArea* view, const KtPoint& p, int x,
                                    int y) const {
    // Measured in window pixels; the depth is left out.
    KtPoint window;
    project(window, view, p);
    return std::hypot(window.x - float(x), window.y - float(y));
}

void KgManipulator::applyPendingTransform() {
    KtCoordSystem combined;
    // Multiplied in the same order as in combinedTranslation and combinedRotation, so what they
    // report stays the same when the pending part is committed. The temporary is needed because
    // _transform is also an input.
    KtMatrix4Multiply(combined, _pending, _transform);
    _transform = combined;
    _pending = KtCoordSystem();
}

void KgManipulator::combinedTranslation(KtPoint& out) const {
    KtCoordSystem combined;
    KtMatrix4Multiply(combined, _pending, _transform);
    out = combined.translation();
}

void KgManipulator::combinedRotation(KtMatrix3& out) const {
    KtCoordSystem combined;
    KtMatrix4Multiply(combined, _pending, _transform);
    combined.getRotation(out);
}

void KgManipulator::setRotation(const KtMatrix3& r) {
    // A leftover pending transform would still be multiplied into combinedRotation, so it is
    // dropped, including its translation.
    _pending = KtCoordSystem();
    _transform.setRotation(r);
}

void KgManipulator::rotateAboutAxis(const KtPoint& axis, float angle) {
    KtCoordSystem r;
    // rotationScale applies here, while rotateX, rotateY and rotateZ take their angle unscaled.
    r.postRotate(axis, angle * rotationScale);
    rotate(r);
}

void KgManipulator::rotateX(float angle) {
    KtCoordSystem r;
    r.postRotateX(angle);
    rotate(r);
}

void KgManipulator::rotateY(float angle) {
    KtCoordSystem r;
    r.postRotateY(angle);
    rotate(r);
}

void KgManipulator::rotateZ(float angle) {
    KtCoordSystem r;
    r.postRotateZ(angle);
    rotate(r);
}

void KgManipulator::drawPointHandle(const KtPoint& p) const {
    // Draws a cube of half-edge 0.08 around p: for p.x = 1 it spans 0.92 to 1.08. Translating
    // before scaling keeps p itself from being scaled.
    const uint16_t depth = KgPushMatrix();
    KgTranslate(p.x, p.y, p.z);
    KgScale(0.08f, 0.08f, 0.08f);
    static const float faces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
    };
    for (const auto& face : faces) {
        KgBeginPolygon();
        for (const auto& corner : face)
            KgVertex3fv(corner);
        KgEnd();
    }
    KgPopMatrix(depth);
}

bool KgManipulator::pickPointHandle(const KgDrawingArea* view, const KtPoint& p, float size,
                                    float& t) const {
    // Starts at the limit: hits at 2 or beyond, in lengths of the ray direction, do not count, and
    // after a miss t is still 2.
    t = 2.0f;
    const float d2 = _rayDirection.dot(_rayDirection);
    // The ray is zero for a view without matrices, and d2 is a divisor below.
    if (d2 == 0)
        return false;
    // The cube of drawPointHandle multiplied by size: with p.x = 1 and size 2 its right side lies
    // at 2.16.
    auto corner = [&](float x, float y, float z) {
        return KtPoint((x * 0.08f + p.x) * size, (y * 0.08f + p.y) * size,
                       (z * 0.08f + p.z) * size);
    };
    // Each face by one corner and its two edges.
    const float faces[6][3][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, -1, 1}}, {{-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
        {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}}, {{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}}, {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}}};
    for (const auto& f : faces) {
        const KtPoint c0 = corner(f[0][0], f[0][1], f[0][2]);
        const KtPoint e1 = corner(f[1][0], f[1][1], f[1][2]) - c0;
        const KtPoint e2 = corner(f[2][0], f[2][1], f[2][2]) - c0;
        KtPoint hit;
        float uv[2];
        if (!intersectPickPlane(view, c0, e1, e2, _rayOrigin, _rayDirection, hit, nullptr, uv))
            continue;
        // The two edges of a cube face are perpendicular, so coordinates between 0 and 1 mean that
        // the hit is inside the face.
        if (uv[0] < 0 || uv[0] > 1 || uv[1] < 0 || uv[1] > 1)
            continue;
        // Turns the hit back into its ray parameter; the smallest one over the six faces is kept.
        const float th = (hit - _rayOrigin).dot(_rayDirection) / d2;
        if (th < t)
            t = th;
    }
    return t < 2.0f;
}

bool KgManipulator::intersectScaledTrianglePlane(const KgDrawingArea* view, const KtPoint& a,
                                                 const KtPoint& b, const KtPoint& c,
                                                 const KtPoint& origin, const KtPoint& direction,
                                                 KtPoint& hit, float* windowDepth,
                                                 float* planeCoordinates) const {
    // The corners come in unscaled and are brought to handle size. Plane coordinates run from a
    // along b - a and c - a; whether the hit lies inside the triangle is left to the caller.
    const KtPoint sa = a * handleSize, sb = b * handleSize, sc = c * handleSize;
    return intersectPickPlane(view, sa, sb - sa, sc - sa, origin, direction, hit, windowDepth,
                              planeCoordinates);
}

void KgManipulator::ndcScale(const KgDrawingArea* view, bool useRecorded, float& sx,
                             float& sy) const {
    KtCoordSystem forward, inverse;
    const auto found = _views.find(view);
    // When recorded matrices are wanted but the view has none, the ones GL holds now are used
    // instead.
    if (useRecorded && found != _views.end()) {
        forward = found->second.forward;
        inverse = found->second.inverse;
    } else {
        fullMatrix(forward);
        inverse.setInverse(forward);
    }
    auto normalised = [](KtPoint v) {
        const float l = v.length();
        return l > 0 ? v * (1 / l) : v;
    };
    // With row vectors, the first two rows of the inverse carry the normalised x and y axes back
    // to object space.
    const KtPoint a = normalised(KtPoint(inverse.m[0], inverse.m[1], inverse.m[2]));
    const KtPoint b = normalised(KtPoint(inverse.m[4], inverse.m[5], inverse.m[6]));
    const KtPoint p0 = transformed(KtPoint(), forward), pa = transformed(a, forward),
                  pb = transformed(b, forward);
    // Object units per normalised unit: if a unit step along a moves x by 0.25, sx is 4. No
    // movement gives 0 in place of a division by zero.
    sx = pa.x != p0.x ? 1 / (pa.x - p0.x) : 0;
    sy = pb.y != p0.y ? 1 / (pb.y - p0.y) : 0;
}

void KgManipulator::closestPointOnScreenSegment(const KgDrawingArea* view, const KtPoint& a,
                                                const KtPoint& b, int x, int y, float& t,
                                                float& distance, float& depth,
                                                KtPoint* foot) const {
    KtPoint wa, wb;
    project(wa, view, a * handleSize);
    project(wb, view, b * handleSize);
    const float dx = wb.x - wa.x, dy = wb.y - wa.y;
    const float l2 = dx * dx + dy * dy;
    // For ends at (100, 100) and (300, 100) and a pointer at x = 150, t is 50 * 200 / 40000 =
    // 0.25. It is not clamped: below 0 or above 1 the foot lies beyond an end. Ends that coincide
    // on screen give 0.
    t = l2 > 0 ? ((float(x) - wa.x) * dx + (float(y) - wa.y) * dy) / l2 : 0;
    const float fx = wa.x + t * dx, fy = wa.y + t * dy;
    distance = std::hypot(float(x) - fx, float(y) - fy);
    // Normalised depth is linear along the line on screen, so this depth puts the unprojected foot
    // back on the object-space line.
    depth = wa.z + t * (wb.z - wa.z);
    if (foot)
        unproject(*foot, view, KtPoint(fx, fy, depth));
}

bool KgRaySphereRoots(const KtPoint& origin, const KtPoint& direction, float& t1, float& t2,
                      float radius) {
    // Solves a t^2 + b t + c = 0 for a sphere about the object origin. From (0, 0, 5) towards (0,
    // 0, -1) with radius 1: a = 1, b = -10, c = 24, discriminant 4, roots 4 and 6. Since a is
    // positive, t1 is not above t2. On failure neither is written.
    const float a = direction.dot(direction);
    const float b = 2 * origin.dot(direction);
    const float c = origin.dot(origin) - radius * radius;
    const float discriminant = b * b - 4 * a * c;
    if (a == 0 || discriminant < 0)
        return false;
    const float root = std::sqrt(discriminant);
    t1 = (-b - root) / (2 * a);
    t2 = (-b + root) / (2 * a);
    return true;
}

float KgRaySphere(const KtPoint& origin, const KtPoint& direction, float radius) {
    float t1, t2;
    if (!KgRaySphereRoots(origin, direction, t1, t2, radius))
        return -1;
    // From inside the sphere t1 is negative and t2 is the exit. With the sphere behind the origin
    // both are negative, so a negative result means nothing ahead, as -1 does for a miss.
    return t1 >= 0 ? t1 : t2;
}

// ---- KgPointManip ----------------------------------------------------------------------------

float KgPointManip::pickDepth(KgDrawingArea* view, int x, int y, int) {
    // Reset first, so a failed pick leaves no earlier point for motion to move.
    pickedIndex = -1;
    // A view the manipulator was never drawn in picks nothing.
    if (hasViewMatrices(view)) {
        computePickRay(view, x, y);
        const KtPoint& origin = rayOrigin();
        const KtPoint& direction = rayDirection();
        const float directionLength2 = direction.dot(direction);
        float best = -1;
        const int n = pointCount();
        for (int i = 0; i < n && directionLength2 > 0; ++i) {
            if (!isPointPickable(i))
                continue;
            KtPoint p;
            getPoint(i, p);
            // The squared distance from the ray is |(p - origin) x direction|^2 / |direction|^2.
            // For origin 0, direction (0, 0, 2) and p = (3, 4, 10) the product is (8, -6, 0),
            // giving 100 / 4 = 25, a distance of 5.
            const KtPoint c = KtCrossProduct(p - origin, direction);
            const float d2 = c.dot(c) / directionLength2;
            // The limit is compared with the squared distance, and 0 switches it off.
            if (rayDistanceLimit != 0 && !(d2 < rayDistanceLimit))
                continue;
            // At equal distances the lower index stays chosen.
            if (best >= 0 && !(d2 < best))
                continue;
            if (rayOnly || screenDistance(view, p, x, y) <= screenDistanceLimit) {
                pickedIndex = i;
                best = d2;
            }
        }
    }
    if (pickedIndex < 0) {
        if (pickListener)
            pickListener->noPointPicked();
        return KgNoPick;
    }
    // Kept for buttonPress and motion; its window depth is the answer by which this manipulator
    // competes with others.
    getPoint(pickedIndex, dragPoint);
    KtPoint window;
    project(window, view, dragPoint);
    return window.z;
}

void KgPointManip::buttonPress(KgDrawingArea* view) {
    KtPoint w, right, up;
    project(w, view, dragPoint);
    // One pixel to the right and one up at the point's own depth span the drag plane, which faces
    // the window.
    unproject(right, view, KtPoint(w.x + 1, w.y, w.z));
    unproject(up, view, KtPoint(w.x, w.y + 1, w.z));
    dragAxis1 = right - dragPoint;
    dragAxis2 = up - dragPoint;
    pointDragChanged(pickedIndex, true);
}

void KgPointManip::motion(KgDrawingArea* view, int x, int y) {
    if (pickedIndex < 0 || !hasViewMatrices(view))
        return;
    computePickRay(view, x, y);
    KtPoint hit;
    // dragPoint and the axes stay as the press left them, so the plane is fixed for the whole
    // drag. The hit is the point's new position itself, not an offset.
    if (intersectPickPlane(view, dragPoint, dragAxis1, dragAxis2, rayOrigin(), rayDirection(), hit,
                           nullptr, nullptr))
        movePoint(pickedIndex, hit);
}

void KgPointManip::buttonRelease(KgDrawingArea*) {
    // The index is passed on before it is reset; afterwards motion does nothing until another pick
    // succeeds.
    pointDragChanged(pickedIndex, false);
    pickedIndex = -1;
}
