// Point-array and polygon geometry.
#include "math/KtGeometry.h"

#include "math/KtPointUtil.h"

#include <cmath>

namespace {

// Newell's normal of n points (n >= 1), unit length or zero.
KtPoint newellNormal(const KtPoint* v, int n) {
    // Adds one term per edge, the last edge closing back to v[0]; for a flat polygon the sum is
    // twice its area long. For the square (0,0), (1,0), (1,1), (0,1) at z 0 only the third edge
    // contributes, 1 * 2, so (0, 0, 2) becomes (0, 0, 1): corners counterclockwise seen from +z
    // give a normal towards +z.
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    for (int i = 0; i < n; ++i) {
        const KtPoint& a = v[i];
        const KtPoint& b = v[i + 1 < n ? i + 1 : 0];
        nx += (a.y - b.y) * (a.z + b.z);
        ny += (a.z - b.z) * (a.x + b.x);
        nz += (a.x - b.x) * (a.y + b.y);
    }
    const KtPoint sum(nx, ny, nz);
    const float len = sum.length();
    if (len != 0.0f)
        return KtPoint(nx / len, ny / len, nz / len);
    return KtPoint();
}

bool pointInPolygon2D(const KtPoint2D* v, int n, float x, float y) {
    // Counts the edges crossed to the right of the point; an odd count means inside. An edge takes
    // part only when its ends lie on different sides of y, which skips level edges and so keeps
    // the divisor from being zero. At mid height of a square from 0 to 2, x = 0 is inside and x =
    // 2 is outside.
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const KtPoint2D& prev = v[j];
        const KtPoint2D& cur = v[i];
        if ((y < prev.y) != (y < cur.y) &&
            x < (cur.x - prev.x) * (y - prev.y) / (cur.y - prev.y) + prev.x)
            inside = !inside;
    }
    return inside;
}

inline bool hasArea(const KtPoint& p0, const KtPoint& p1, const KtPoint& p2) {
    return KtCrossProduct(p1 - p0, p2 - p0).length() > 0.0f;
}

// The two coordinates left when the one named by drop (0, 1, 2) is removed.
inline KtPoint2D project(const KtPoint& p, int drop) {
    switch (drop) {
    case 0:
        return KtPoint2D(p.y, p.z);
    case 1:
        return KtPoint2D(p.x, p.z);
    default:
        return KtPoint2D(p.x, p.y);
    }
}

inline float coordinate(const KtPoint& p, int axis) {
    return axis == 0 ? p.x : p.y;
}

inline bool insideHalfPlane(const KtPoint& p, const KtClipHalfPlane& h) {
    const float c = coordinate(p, h.axis);
    return h.insideBelow ? c <= h.value : c >= h.value;
}

// Where edge p-q meets the clipping line: the clipping coordinate exactly,
// the other in-plane coordinate and z interpolated from p.
KtPoint crossing(const KtPoint& p, const KtPoint& q, const KtClipHalfPlane& h) {
    // Called only when p and q lie on different sides of the line, so the divisor is not zero.
    // Using the limit itself as the new coordinate keeps rounding from putting the point outside.
    // From (0,0,0) to (4,2,8) with an x limit of 1, f is 0.25 and the result is (1, 0.5, 2).
    const float f =
        (h.value - coordinate(p, h.axis)) / (coordinate(q, h.axis) - coordinate(p, h.axis));
    const float z = p.z + (q.z - p.z) * f;
    if (h.axis == 0)
        return KtPoint(h.value, p.y + (q.y - p.y) * f, z);
    return KtPoint(p.x + (q.x - p.x) * f, h.value, z);
}

// Writes the clipped polygon into out, which must not be in.
void clipInto(KtArray<KtPoint>& out, const KtArray<KtPoint>& in, const KtClipHalfPlane& h) {
    const int n = in.count();
    if (n == 0) {
        out.resize(0);
        return;
    }
    // Every vertex yields at most itself and one crossing.
    out.resize(2 * n);
    int written = 0;
    // Starting from the last vertex makes the closing edge the first one tested.
    bool prevInside = insideHalfPlane(in[n - 1], h);
    for (int i = 0; i < n; ++i) {
        const KtPoint& prev = in[i == 0 ? n - 1 : i - 1];
        const KtPoint& cur = in[i];
        const bool curInside = insideHalfPlane(cur, h);
        // The crossing goes in before the vertex, which keeps the corners in order around the
        // outline. The square (0,0), (2,0), (2,2), (0,2) clipped to x <= 1 gives (0,0), (1,0),
        // (1,2), (0,2).
        if (curInside != prevInside)
            out[written++] = crossing(prev, cur, h);
        if (curInside)
            out[written++] = cur;
        prevInside = curInside;
    }
    out.resize(written);
}

} // namespace

KtPoint KtPolygonNormal(const KtArray<KtPoint>& polygon) {
    return newellNormal(polygon.items(), polygon.count());
}

bool KtPointInPolygon2D(const KtArray<KtPoint2D>& polygon, float x, float y) {
    return pointInPolygon2D(polygon.items(), polygon.count(), x, y);
}

void KtPointArrayBounds(float& minX, float& maxX, float& minY, float& maxY, float& minZ,
                        float& maxZ, const KtArray<KtPoint>& points) {
    // Needs at least one point, whose coordinates start all six limits.
    const KtPoint& first = points[0];
    minX = maxX = first.x;
    minY = maxY = first.y;
    minZ = maxZ = first.z;
    KtGrowPointArrayExtent(minX, maxX, minY, maxY, minZ, maxZ, points, 1);
}

void KtBoxCorners(KtArray<KtPoint>& corners, float x0, float y0, float z0, float x1, float y1,
                  float z1) {
    // The bits of k pick the second value per axis: 1 for x, 2 for y, 4 for z, so corner 5 is (x1,
    // y0, z1). The array is not resized here.
    for (int k = 0; k < 8; ++k)
        corners[k] = KtPoint(k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0);
}

bool KtTriangleHasArea(const KtArray<KtPoint>& points) {
    return hasArea(points[0], points[1], points[2]);
}

KtPoint KtClosestPointOnSegment(const KtPoint& a, const KtPoint& b, const KtPoint& p) {
    const KtPoint ab = b - a;
    const float len2 = ab.dot(ab);
    if (len2 == 0.0f)
        return a;
    // t is where p falls along the segment, 0 at a and 1 at b, and values outside that range
    // return the nearer end. With a (0,0,0), b (4,0,0) and p (1,3,0) it is 4 / 16 = 0.25, giving
    // (1,0,0).
    const float t = (p - a).dot(ab) / len2;
    if (t < 0.0f)
        return a;
    if (t > 1.0f)
        return b;
    return a + ab * t;
}

KtPoint2D KtClosestPointOnSegment2D(const KtPoint2D& a, const KtPoint2D& b, const KtPoint2D& p) {
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float len2 = abx * abx + aby * aby;
    if (len2 == 0.0f)
        return a;
    const float t = ((p.x - a.x) * abx + (p.y - a.y) * aby) / len2;
    if (t < 0.0f)
        return a;
    if (t > 1.0f)
        return b;
    return KtPoint2D(a.x + t * abx, a.y + t * aby);
}

void KtTriangleBarycentric(KtPoint& out, const KtPoint& p, const KtPoint& v0, const KtPoint& v1,
                           const KtPoint& v2) {
    const KtPoint n = KtTriangleNormal(v0, v1, v2);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int drop;
    // Dropping the axis with the largest normal component keeps the projected triangle, and with
    // it the divisor den, as large as possible. On a tie one of the largest is still chosen.
    if (az > ay && az > ax)
        drop = 2;
    else if (ay > ax)
        drop = 1;
    else
        drop = 0;
    const KtPoint2D A = project(v0, drop), B = project(v1, drop), C = project(v2, drop);
    const KtPoint2D P = project(p, drop);
    // den is twice the projected area with a sign, so the triangle must have area. With A (0,0), B
    // (4,0), C (0,4) and P (1,1) it is 16 and the weights are 0.5, 0.25 and 0.25. The third is
    // taken as the rest, which makes the sum 1.
    const float den = (B.x - C.x) * (C.y - A.y) - (C.x - A.x) * (B.y - C.y);
    const float l0 = ((B.y - C.y) * (P.x - C.x) - (B.x - C.x) * (P.y - C.y)) / den;
    const float l1 = ((C.y - A.y) * (P.x - C.x) - (C.x - A.x) * (P.y - C.y)) / den;
    out = KtPoint(l0, l1, 1.0f - l0 - l1);
}

bool KtRayPlaneIntersect(float& t, const KtPoint& o, const KtPoint& d, const KtPoint& q,
                         const KtPoint& n) {
    const float dn = d.dot(n);
    // A ray parallel to the plane, even one lying in it, leaves t unset. Otherwise t counts in
    // lengths of d and is negative for a plane behind o, so callers wanting only hits ahead must
    // check the sign. The length of n cancels out.
    if (dn == 0.0f)
        return false;
    t = (q.dot(n) - o.dot(n)) / dn;
    return true;
}

void KtSegmentPlaneIntersect(KtPoint& out, const KtPoint& a, const KtPoint& b, const KtPoint& q,
                             const KtPoint& n) {
    const KtPoint ab = b - a;
    // The ends must differ in signed distance from the plane, or the divisor is zero. s is not
    // limited to 0..1, so out can lie on the line beyond either end.
    const float s = (q - a).dot(n) / ab.dot(n);
    out = a + ab * s;
}

bool KtRayCylinderIntersect(float& t, const KtPoint& o, const KtPoint& d, const KtPoint& a,
                            const KtPoint& b, float r) {
    // Builds a frame with u along the axis and v and w across it. The problem then becomes a
    // circle of radius r in the second and third coordinates, while the first gives the height
    // above a. The points a and b must differ, since the axis is divided by its length.
    const KtPoint axis = b - a;
    const float len = axis.length();
    const KtPoint u = axis * (1.0f / len);
    const KtPoint perp = KtPerpendicular(u);
    const KtPoint v = perp * (1.0f / perp.length());
    const KtPoint w = KtCrossProduct(u, v);
    const KtPoint oa = o - a;
    const KtPoint lo(u.dot(oa), v.dot(oa), w.dot(oa));
    const KtPoint ld(u.dot(d), v.dot(d), w.dot(d));

    const float r2 = r * r;
    const double A = double(ld.y) * ld.y + double(ld.z) * ld.z;
    const double B = 2.0 * (double(lo.y) * ld.y + double(lo.z) * ld.z);
    const double C = double(lo.y) * lo.y + double(lo.z) * lo.z - double(r2);
    const float disc = float(B * B - 4.0 * A * C);
    // A ray parallel to the axis has A and B zero, so it leaves here before the divisions by A. A
    // ray that just grazes the wall also counts as a miss, and the negated comparison turns away
    // NaN.
    if (!(disc > 0.0f))
        return false;
    const double root = std::sqrt(double(disc));
    double hit = (-B - root) / (2.0 * A);
    // The nearer root is used when it lies ahead of o, otherwise the farther one, as when o is
    // inside the cylinder. With lo.y 3, ld.y -1, r 1 and lo.z and ld.z zero, A, B and C are 1, -6
    // and 8, and hit is 2.
    if (!(hit > 0.0)) {
        hit = (root - B) / (2.0 * A);
        if (!(hit > 0.0))
            return false;
    }
    const double h = double(ld.x) * hit + lo.x;
    // The end caps are not part of the surface: a hit counts only strictly between the two ends.
    if (!(h > 0.0 && h < double(len)))
        return false;
    t = float(hit);
    return true;
}

bool KtTriangulatePolygon(const KtArray<KtPoint>& polygon, KtDArray<KtArray<int>>& triangles) {
    const int n = polygon.count();
    if (n < 3) {
        triangles.resize(0);
        return false;
    }
    const KtPoint* p = polygon.items();
    triangles.resize(n - 2);
    KtArray<int> next;
    next.resize(n);
    // The corners form a linked ring of indices, so cutting one off changes a single link and the
    // triangles still refer to the polygon's own numbering.
    for (int i = 0; i < n; ++i)
        next[i] = i + 1 < n ? i + 1 : 0;

    KtPoint normal = newellNormal(p, n);
    int start = 0;
    int remaining = n;
    int emitted = 0;
    // Scratch for recomputing the normal from what is left of the ring.
    KtArray<KtPoint> ring;
    auto emit = [&](int b, int d, int e) {
        KtArray<int>& tri = triangles[emitted++];
        tri.resize(3);
        tri[0] = b;
        tri[1] = d;
        tri[2] = e;
    };

    while (remaining > 2) {
        int best = -1;
        float bestDiagonal = 0.0f;
        // At most two walks per cut corner: one with the current normal and,
        // when that finds no convex corner, one with the normal of the rest.
        for (int attempt = 0; attempt < 2 && best < 0; ++attempt) {
            if (attempt == 1) {
                ring.resize(remaining);
                for (int k = 0, i = start; k < remaining; ++k, i = next[i])
                    ring[k] = p[i];
                normal = newellNormal(ring.items(), remaining);
            }
            for (int k = 0, b = start; k < remaining; ++k, b = next[b]) {
                const int d = next[b], e = next[d];
                // A corner qualifies when its triangle faces the same way as the normal. Among
                // those the shortest cut from b to e wins, and the first one found wins a tie.
                if (normal.dot(KtTriangleNormal(p[b], p[d], p[e])) > 0.0f) {
                    const float diagonal = (p[b] - p[e]).length();
                    if (best < 0 || diagonal < bestDiagonal) {
                        best = b;
                        bestDiagonal = diagonal;
                    }
                }
            }
        }
        if (best < 0) {
            // Nothing convex is left: the rest has no area or no consistent
            // turn. Close it as a fan so the count and the indices stay valid.
            const int first = start;
            int b = next[first];
            // A remaining ring 0, 1, 2, 3 gives the triangles 0 1 2 and 0 2 3. The false result
            // tells the caller that the fan was needed, although the array is filled.
            for (int k = 0; k < remaining - 2; ++k, b = next[b])
                emit(first, b, next[b]);
            return false;
        }
        const int d = next[best], e = next[d];
        emit(best, d, e);
        // Takes d out of the ring. If the walks began at d, start has to move on, or the next walk
        // would begin at a corner that is no longer linked.
        next[best] = e;
        if (d == start)
            start = e;
        --remaining;
    }
    return true;
}

KtPoint KtNearestPointOnPolygon(const KtArray<KtPoint>& polygon, const KtPoint& p,
                                float* signedDistance, int* triangle) {
    const int n = polygon.count();
    if (n == 0)
        return KtPoint();
    const KtPoint& v0 = polygon[0];
    // The first corner is the answer when no triangle has area, for example with one or two
    // points. signedDistance and triangle are then not written, so the caller must preset them.
    KtPoint best = v0;
    float bestDistance = 3.4028235e38f;
    float bestSigned = 0.0f;
    int bestIndex = -1;
    for (int i = 2; i < n; ++i) {
        const KtPoint& va = polygon[i - 1];
        const KtPoint& vb = polygon[i];
        if (!hasArea(v0, va, vb))
            continue;
        const KtPoint tri[3] = {v0, va, vb};
        const KtPoint normal = newellNormal(tri, 3);
        const KtPoint q = p - normal * (p - v0).dot(normal);

        const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
        const int drop = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
        const KtPoint2D flat[3] = {project(v0, drop), project(va, drop), project(vb, drop)};
        const KtPoint2D q2 = project(q, drop);

        KtPoint candidate;
        float distance;
        if (pointInPolygon2D(flat, 3, q2.x, q2.y)) {
            candidate = q;
            distance = (p - q).length();
        } else {
            // The foot q is outside the triangle, so the nearest point lies on its border. The
            // three edges are tried with distances measured from p, not from q.
            candidate = vb;
            distance = (p - vb).length();
            const KtPoint* edges[3][2] = {{&vb, &v0}, {&v0, &va}, {&va, &vb}};
            for (const auto& edge : edges) {
                const KtPoint c = KtClosestPointOnSegment(*edge[0], *edge[1], p);
                const float dist = (p - c).length();
                if (dist < distance) {
                    candidate = c;
                    distance = dist;
                }
            }
        }
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            // This is the part of the offset along the triangle's normal, not the full distance:
            // for p in the plane but outside the triangle it is 0 while distance is positive.
            bestSigned = (p - candidate).dot(normal);
            bestIndex = i;
        }
    }
    if (bestIndex >= 0) {
        if (signedDistance)
            *signedDistance = bestSigned;
        if (triangle) {
            triangle[0] = 0;
            triangle[1] = bestIndex - 1;
            triangle[2] = bestIndex;
        }
    }
    return best;
}

void KtClipPolygonToHalfPlane(KtArray<KtPoint>& out, const KtArray<KtPoint>& polygon,
                              const KtClipHalfPlane& halfPlane) {
    if (&out == &polygon) {
        // clipInto resizes out before it reads the input, so a shared array has to be copied
        // first.
        const KtArray<KtPoint> copy(polygon);
        clipInto(out, copy, halfPlane);
        return;
    }
    clipInto(out, polygon, halfPlane);
}

void KtClipPolygonToRect(KtArray<KtPoint>& out, const KtArray<KtPoint>& polygon, float xmin,
                         float xmax, float ymin, float ymax) {
    const int n = polygon.count();
    if (n == 0)
        return;
    // A polygon wholly beyond one side is dropped without clipping. One that gets past this test
    // can still vanish, for example by passing diagonally outside a corner, so the count is
    // checked between passes.
    bool allLeft = true, allRight = true, allBelow = true, allAbove = true;
    for (int i = 0; i < n; ++i) {
        const KtPoint& v = polygon[i];
        allLeft = allLeft && v.x < xmin;
        allRight = allRight && v.x > xmax;
        allBelow = allBelow && v.y < ymin;
        allAbove = allAbove && v.y > ymax;
    }
    if (allLeft || allRight || allBelow || allAbove) {
        out.resize(0);
        return;
    }
    const KtClipHalfPlane sides[4] = {
        {0, xmin, false}, {0, xmax, true}, {1, ymin, false}, {1, ymax, true}};
    // The input is read only by the first pass, so out may be the input: the
    // passes alternate between a temporary and out.
    KtArray<KtPoint> temp;
    clipInto(temp, polygon, sides[0]);
    if (temp.count() == 0) {
        out.resize(0);
        return;
    }
    clipInto(out, temp, sides[1]);
    if (out.count() == 0)
        return;
    clipInto(temp, out, sides[2]);
    if (temp.count() == 0) {
        out.resize(0);
        return;
    }
    clipInto(out, temp, sides[3]);
}

bool KtBoxesOverlap2D(const float a[4], const float b[4]) {
    // Each box is given as min x, min y, max x, max y, and the four values are the limits of the
    // common part. Boxes that only touch overlap: {0,0,2,2} and {2,1,4,3} share x = 2.
    const float x0 = a[0] > b[0] ? a[0] : b[0];
    const float y0 = a[1] > b[1] ? a[1] : b[1];
    const float x1 = a[2] < b[2] ? a[2] : b[2];
    const float y1 = a[3] < b[3] ? a[3] : b[3];
    return x0 <= x1 && y0 <= y1;
}

bool KtPointInBox2D(float x, float y, const float box[4]) {
    return box[0] <= x && x <= box[2] && box[1] <= y && y <= box[3];
}

bool KtSegmentsIntersect2D(bool collinearCounts, float x1, float y1, float x2, float y2, float x3,
                           float y3, float x4, float y4) {
    const float den = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    const float na = (x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3);
    const float nb = (x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3);
    // ua and ub are the positions of the meeting point along the two segments, and touching ends
    // count. For (0,0)-(4,4) and (0,4)-(4,0) den is -32 and both numerators are -16, so both
    // positions are 0.5.
    if (den != 0.0f) {
        const float ua = na / den, ub = nb / den;
        return ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f;
    }
    return collinearCounts && (na == 0.0f || nb == 0.0f);
}

bool KtSegmentIntersectsBox2D(float x1, float y1, float x2, float y2, const float box[4]) {
    if (KtPointInBox2D(x1, y1, box) || KtPointInBox2D(x2, y2, box))
        return true;
    const float lx = box[0] < box[2] ? box[0] : box[2];
    const float hx = box[0] < box[2] ? box[2] : box[0];
    const float ly = box[1] < box[3] ? box[1] : box[3];
    const float hy = box[1] < box[3] ? box[3] : box[1];
    // With neither end in the box, the segment can meet it only by crossing a side. Passing false
    // is enough for one running along a side, since it meets the adjoining sides at their ends.
    return KtSegmentsIntersect2D(false, x1, y1, x2, y2, lx, ly, hx, ly) ||
           KtSegmentsIntersect2D(false, x1, y1, x2, y2, hx, ly, hx, hy) ||
           KtSegmentsIntersect2D(false, x1, y1, x2, y2, hx, hy, lx, hy) ||
           KtSegmentsIntersect2D(false, x1, y1, x2, y2, lx, hy, lx, ly);
}
