// The box test: whether a body's bounding box, projected by a body matrix (body coordinates to
// clip coordinates) and clipped at its near plane, shows inside a rectangle of normalised device
// coordinates; and the projection helpers it is made of.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

class KagBody;

// The test record of one body: the rectangle, the near plane of the matrix in body
// coordinates (a point and the normal towards the visible side) and the matrix.
struct KagBodyHitRegion {
    float xmin = -1, ymin = -1, xmax = 1, ymax = 1;
    KtPoint nearPoint;
    KtPoint nearNormal;
    KtCoordSystem matrix;
};

// A box face that shows: its visible part in normalised device coordinates and its outward
// axis normal.
struct KagBoundingPolyHit_t {
    KtDArray<KtPoint> visible;
    KtPoint normal;
};

// (x/w, y/w, z/w) of p times m; (0, 0, -2) when w <= 0 (the point is behind the eye).
KtPoint KagProjectPoint(const KtPoint& p, const KtCoordSystem& m);
// The near plane of m in source coordinates, its normal pointing into the view volume.
void KagNearPlane(const KtCoordSystem& m, KtPoint& point, KtPoint& normal);
// The part of the polygon on the normal's side of the plane; true when something is left.
bool KagClipPolygonToPlane(KtDArray<KtPoint>& out, const KtArray<KtPoint>& polygon,
                           const KtPoint& point, const KtPoint& normal);
// The polygon (body coordinates) projected by the region's matrix, clipped at the near plane
// first where it reaches behind it, then to the rectangle; true when something is left.
bool KagProjectClippedPolygon(KtDArray<KtPoint>& out, const KtArray<KtPoint>& polygon,
                              const KagBodyHitRegion& region);
// The region of the whole view under the current GL projection and modelview.
void KagWholeViewRegion(KagBodyHitRegion& region);
// Whether some face of the body's bounding box shows in the region (bounds recomputed when not
// valid). Without a list it stops at the first such face; with one it appends every such face.
bool KagBodyBoxHit(KagBody* body, const KagBodyHitRegion& region);
bool KagBodyBoxHit(KagBody* body, const KagBodyHitRegion& region,
                   KtDArray<KagBoundingPolyHit_t>& hits);
