// KtPoint helpers beyond the point type: tolerance comparison, printing, extents, triangle
// normal, perpendicular, weighted centroid, polyline smoothing.
#ifndef MATH_KTPOINTUTIL_H
#define MATH_KTPOINTUTIL_H

#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

#include <ostream>

// True when every component of a and b differs by at most 1e-4.
bool KtPointsEqual(const KtPoint& a, const KtPoint& b);

// Writes "[ x  y  z ]": two blanks between the components, which use the
// stream's own float formatting.
std::ostream& operator<<(std::ostream& stream, const KtPoint& p);

// The componentwise extent of the points. The minima start from FLT_MAX and
// the maxima from -FLT_MAX, so an empty array leaves them there.
void KtPointArrayExtent(const KtArray<KtPoint>& points, float& minX, float& maxX, float& minY,
                        float& maxY, float& minZ, float& maxZ);

// Grows the given extent so that it holds the points from index `from` on.
void KtGrowPointArrayExtent(float& minX, float& maxX, float& minY, float& maxY, float& minZ,
                            float& maxZ, const KtArray<KtPoint>& points, int from);

// sum(w * p) / sum(w) per component over points and weights of one count.
// When the weights add up to 0 (or there are no points) there is no centroid
// and the origin is returned.
KtPoint KtWeightedCentroid(const KtArray<KtPoint>& points, const KtArray<float>& weights);

// Smooths a polyline in place with the five-point kernel
// (-1, 4, 2, 4, -1) / 8, computed from the points as they were before the
// call; the first two and the last two points stay. Lists of fewer than five
// points are left unchanged.
void KtSmoothPolyline(KtArray<KtPoint>& points);

// The unit normal (c - b) x (a - b) of a triangle, facing the side from which
// a, b, c run counter-clockwise. A degenerate triangle gives the zero vector.
KtPoint KtTriangleNormal(const KtPoint& a, const KtPoint& b, const KtPoint& c);

// A vector perpendicular to v, not normalised: v x Z when |v.x| is the
// largest component, else v x X when |v.y| is, else v x Y. Zero only for a
// zero v.
KtPoint KtPerpendicular(const KtPoint& v);

#endif
