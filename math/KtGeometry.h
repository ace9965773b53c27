// Point-array and polygon geometry for picking, body boxes, shadow volumes and manipulators:
// normals, containment, bounds, nearest points, intersections, clipping, triangulation.
#ifndef MATH_KTGEOMETRY_H
#define MATH_KTGEOMETRY_H

#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

// A polygon is an array of its vertices in order, closed implicitly from the
// last vertex back to the first. A 2D box is four floats xmin, ymin, xmax,
// ymax. None of these operations reports an error; the least number of
// points each one needs is the caller's to respect.

// The unit normal of a polygon (at least one vertex) by Newell's sums, or
// (0, 0, 0) when the sums have zero length. Counter-clockwise seen from +Z
// gives (0, 0, 1).
KtPoint KtPolygonNormal(const KtArray<KtPoint>& polygon);

// Whether (x, y) is inside the polygon by the even-odd rule. A point on a
// left or bottom edge counts as inside, on a right or top edge as outside.
bool KtPointInPolygon2D(const KtArray<KtPoint2D>& polygon, float x, float y);

// The componentwise bounds of the points (at least one), starting from the
// first point.
void KtPointArrayBounds(float& minX, float& maxX, float& minY, float& maxY, float& minZ,
                        float& maxZ, const KtArray<KtPoint>& points);

// Writes the eight corners of the box into elements 0 to 7 of corners, which
// must already hold at least eight points (it is not resized): x varies
// fastest, then y, then z.
void KtBoxCorners(KtArray<KtPoint>& corners, float x0, float y0, float z0, float x1, float y1,
                  float z1);

// Whether the first three points span a triangle of non-zero area.
bool KtTriangleHasArea(const KtArray<KtPoint>& points);

// The point of segment a-b nearest to p; a for a segment of zero length.
KtPoint KtClosestPointOnSegment(const KtPoint& a, const KtPoint& b, const KtPoint& p);
KtPoint2D KtClosestPointOnSegment2D(const KtPoint2D& a, const KtPoint2D& b, const KtPoint2D& p);

// The barycentric weights (l0, l1, l2) of p in the triangle v0, v1, v2,
// computed in the coordinate plane the triangle faces most. A degenerate
// triangle gives values that are not finite.
void KtTriangleBarycentric(KtPoint& out, const KtPoint& p, const KtPoint& v0, const KtPoint& v1,
                           const KtPoint& v2);

// The parameter t of the point o + t * d where the ray meets the plane
// through q with normal n. False, with t left as it was, when d . n is 0.
bool KtRayPlaneIntersect(float& t, const KtPoint& o, const KtPoint& d, const KtPoint& q,
                         const KtPoint& n);

// The point where the line through a and b meets the plane through q with
// normal n. A segment parallel to the plane gives values that are not finite.
void KtSegmentPlaneIntersect(KtPoint& out, const KtPoint& a, const KtPoint& b, const KtPoint& q,
                             const KtPoint& n);

// The nearest hit t > 0 of the ray o + t * d on the open cylinder of radius
// r around the axis a-b (no end caps; the end circles themselves do not
// count). A ray that only grazes the cylinder misses.
bool KtRayCylinderIntersect(float& t, const KtPoint& o, const KtPoint& d, const KtPoint& a,
                            const KtPoint& b, float r);

// Triangulates a polygon of n >= 3 vertices into n - 2 triangles (each three
// vertex indices) by cutting off convex corners, the one with the shortest
// diagonal first; ears are not tested for other vertices inside them.
// Returns true when every triangle was cut that way. When the rest of the
// outline has no convex corner left (repeated points, points on one line, an
// outline of zero area or one that crosses itself into lobes of opposite
// turn) that rest is closed as a fan from its first vertex, still giving
// n - 2 triangles of valid indices, and the result is false. With fewer than
// three vertices the output is emptied and the result is false.
bool KtTriangulatePolygon(const KtArray<KtPoint>& polygon, KtDArray<KtArray<int>>& triangles);

// The point nearest to p on the fan of triangles (v0, v[i-1], v[i]) of a
// polygon of at least three vertices; fan triangles without area are
// skipped. The optional outputs receive the signed distance (p - result) . n
// along that triangle's unit normal and its three vertex indices
// (0, i - 1, i). When no fan triangle has area the result is the first
// vertex and the optional outputs are left unwritten.
KtPoint KtNearestPointOnPolygon(const KtArray<KtPoint>& polygon, const KtPoint& p,
                                float* signedDistance = nullptr, int* triangle = nullptr);

// A half-plane to clip against: coordinate axis (0 = x, 1 = y) at value; the
// inside is coordinate <= value when insideBelow is set, coordinate >= value
// when it is clear. Points on the line are inside.
struct KtClipHalfPlane {
    int axis;
    float value;
    bool insideBelow;
};

// The part of the polygon inside the half-plane; crossing points get the
// clipping coordinate exactly and the other coordinates (z included)
// interpolated along the edge. out may be polygon. An empty polygon gives an
// empty result.
void KtClipPolygonToHalfPlane(KtArray<KtPoint>& out, const KtArray<KtPoint>& polygon,
                              const KtClipHalfPlane& halfPlane);

// The polygon clipped to xmin <= x <= xmax, ymin <= y <= ymax. An empty
// polygon leaves out as it was; out may be polygon.
void KtClipPolygonToRect(KtArray<KtPoint>& out, const KtArray<KtPoint>& polygon, float xmin,
                         float xmax, float ymin, float ymax);

// Whether two boxes overlap; boxes that only touch overlap.
bool KtBoxesOverlap2D(const float a[4], const float b[4]);

// Whether (x, y) lies in the box, bounds included.
bool KtPointInBox2D(float x, float y, const float box[4]);

// Whether segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) intersect, end
// points included. Parallel segments never intersect unless collinearCounts
// is set; then collinear ones do, whether or not they overlap.
bool KtSegmentsIntersect2D(bool collinearCounts, float x1, float y1, float x2, float y2, float x3,
                           float y3, float x4, float y4);

// Whether segment (x1, y1)-(x2, y2) meets the box: an end point inside it
// (xmin <= xmax and ymin <= ymax assumed) or a crossing of one of its edges.
bool KtSegmentIntersectsBox2D(float x1, float y1, float x2, float y2, const float box[4]);

#endif
