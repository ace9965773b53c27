// Point helpers: in-place transforms, comparison, printing, extents, normals,
// centroids and polyline smoothing.
#include "math/KtPointUtil.h"

#include "math/KtCoordSystem.h"
#include "math/KtRotation.h"

#include <cfloat>
#include <cmath>

// The point is passed as both output and input, so KtRotatePoint has to be done with the input
// values before it overwrites them. The other three in-place transforms pass the point the same
// way.
KtPoint& KtPoint::operator*=(const KtMatrix3& m) {
    KtRotatePoint(*this, *this, m);
    return *this;
}

KtPoint& KtPoint::leftMultiply(const KtMatrix3& m) {
    KtRotatePointTransposed(*this, m, *this);
    return *this;
}

KtPoint& KtPoint::operator*=(const KtCoordSystem& m) {
    KtTransformPoint(*this, *this, m);
    return *this;
}

KtPoint& KtPoint::transformColumn(const KtCoordSystem& m) {
    KtTransformPointColumn(*this, m, *this);
    return *this;
}

// The tolerance applies to each axis, not to the distance, and the relation is not transitive: x
// values 0, 0.00008 and 0.00016 match their neighbours, but the first and last do not match.
bool KtPointsEqual(const KtPoint& a, const KtPoint& b) {
    const float tol = 1e-4f;
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol &&
           std::fabs(a.z - b.z) <= tol;
}

std::ostream& operator<<(std::ostream& stream, const KtPoint& p) {
    return stream << "[ " << p.x << "  " << p.y << "  " << p.z << " ]";
}

void KtPointArrayExtent(const KtArray<KtPoint>& points, float& minX, float& maxX, float& minY,
                        float& maxY, float& minZ, float& maxZ) {
    // The inverted start lets the first point replace both the minimum and the maximum.
    minX = minY = minZ = FLT_MAX;
    maxX = maxY = maxZ = -FLT_MAX;
    KtGrowPointArrayExtent(minX, maxX, minY, maxY, minZ, maxZ, points, 0);
}

void KtGrowPointArrayExtent(float& minX, float& maxX, float& minY, float& maxY, float& minZ,
                            float& maxZ, const KtArray<KtPoint>& points, int from) {
    const int n = points.count();
    for (int i = from; i < n; ++i) {
        const KtPoint& p = points[i];
        // Minimum and maximum are tested independently, without else, because the first point
        // after an inverted start must set both.
        if (p.x < minX)
            minX = p.x;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.y > maxY)
            maxY = p.y;
        if (p.z < minZ)
            minZ = p.z;
        if (p.z > maxZ)
            maxZ = p.z;
    }
}

KtPoint KtWeightedCentroid(const KtArray<KtPoint>& points, const KtArray<float>& weights) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f, sw = 0.0f;
    // Stops at the shorter array, so surplus points or weights are ignored. For x values 0 and 4
    // with weights 1 and 3 the result is 12 / 4 = 3.
    const int n = points.count() < weights.count() ? points.count() : weights.count();
    for (int i = 0; i < n; ++i) {
        const float w = weights[i];
        sx += w * points[i].x;
        sy += w * points[i].y;
        sz += w * points[i].z;
        sw += w;
    }
    // Weights of opposite sign, such as 1 and -1, can also reach this exact zero test.
    if (sw == 0.0f)
        return KtPoint();
    return KtPoint(sx / sw, sy / sw, sz / sw);
}

namespace {

// One component of the smoothing kernel, in the evaluation order that keeps
// the single-precision result reproducible.
inline float smoothed(float pm2, float pm1, float p0, float pp1, float pp2) {
    // Regrouping the terms can change the rounding. The inputs 0, 0, 8, 0, 0 give 2, and evenly
    // spaced values such as 0, 1, 2, 3, 4 keep their middle value 2.
    return (((2.0f * pp1 - pp2 + (2.0f * pm1 - pm2)) * 0.5f + p0) * 0.5f + (pp1 + pm1) * 0.5f) *
           0.5f;
}

} // namespace

void KtSmoothPolyline(KtArray<KtPoint>& points) {
    const int n = points.count();
    if (n <= 4)
        return;
    // Each new point needs the two points before it as they were before the
    // call; they are kept here instead of in a copy of the whole list.
    KtPoint before2 = points[0], before1 = points[1];
    // Every smoothed point has two neighbours on each side; with five points only index 2 changes.
    for (int k = 2; k <= n - 3; ++k) {
        // The original is saved before the overwrite because the next two points still need it.
        // The points at k + 1 and k + 2 have not been changed yet and can be read in place.
        const KtPoint original = points[k];
        const KtPoint& a = points[k + 1];
        const KtPoint& b = points[k + 2];
        points[k] = KtPoint(smoothed(before2.x, before1.x, original.x, a.x, b.x),
                            smoothed(before2.y, before1.y, original.y, a.y, b.y),
                            smoothed(before2.z, before1.z, original.z, a.z, b.z));
        before2 = before1;
        before1 = original;
    }
}

KtPoint KtTriangleNormal(const KtPoint& a, const KtPoint& b, const KtPoint& c) {
    const KtPoint cb(c.x - b.x, c.y - b.y, c.z - b.z);
    const KtPoint ab(a.x - b.x, a.y - b.y, a.z - b.z);
    KtPoint n = KtCrossProduct(cb, ab);
    const float len = n.length();
    // Collinear or coincident corners give length 0, and skipping the division avoids 0 / 0.
    if (len > 0.0f) {
        n.x /= len;
        n.y /= len;
        n.z /= len;
    }
    return n;
}

// Crosses v with an axis other than that of its largest component, so a nonzero v is never
// parallel to it. For (3, 1, 2) the result is (1, -3, 0), and for (0, 0, 5) it is (-5, 0, 0). Ties
// go to the earlier test.
KtPoint KtPerpendicular(const KtPoint& v) {
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax >= ay && ax >= az)
        return KtCrossProduct(v, KtPoint(0.0f, 0.0f, 1.0f));
    if (ay >= ax && ay >= az)
        return KtCrossProduct(v, KtPoint(1.0f, 0.0f, 0.0f));
    return KtCrossProduct(v, KtPoint(0.0f, 1.0f, 0.0f));
}
