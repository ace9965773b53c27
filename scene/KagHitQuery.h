// Rectangle hit queries on body geometry: the query record a walk of the animation tree carries,
// and the tests of one body against its test record: faces of polygons and triangle meshes, line
// segments and single vertices, each projected by the body matrix, clipped at the near plane and
// against the rectangle. The walk itself is the scene's (KagScene::hitQuery).
#pragma once

#include "math/KtPoint.h"
#include "scene/KagBodyBoxHit.h"
#include "scene/KagScene.h"
#include "toolkit/KtArray.h"

class KagAnim;
class KagBody;
class KagVertex;

// What one query looks for: the rectangle in normalised device coordinates, whether animations
// that are not pickable are passed over, whether ghosted bodies are tested, and the callbacks.
struct KagHitQuery {
    bool checkPickable = true;
    float xmin = -1, ymin = -1, xmax = 1, ymax = 1;
    bool includeGhosts = false;
    KagScene::HitFaceCallback faceCallback = nullptr;
    KagScene::HitVertexCallback vertexCallback = nullptr;
    void* data = nullptr;
};

// A vertex inside the rectangle with its normalised device depth.
struct KagBodyVertHit_t {
    KagVertex* vertex = nullptr; // not owned
    float depth = -2.0f;
};

// The polygon (body coordinates) as it shows in the region: false when a vertex lies at or
// beyond the far plane, when every vertex lies at or before the near plane, when culling drops it
// (fewer than three points, or turned clockwise on screen), or when nothing is left inside the
// rectangle. Otherwise visible holds the part inside the rectangle in normalised device
// coordinates, the part behind the near plane cut away first.
bool KagPolygonHit(KtDArray<KtPoint>& visible, const KtArray<KtPoint>& polygon,
                   const KagBodyHitRegion& region, bool culling);
// The segment a-b (body coordinates) as it shows in the region: false when an end lies at or
// beyond the far plane, when both lie at or before the near plane, or when nothing is inside the
// rectangle; otherwise the two ends of the visible piece.
bool KagSegmentHit(KtDArray<KtPoint>& visible, const KtPoint& a, const KtPoint& b,
                   const KagBodyHitRegion& region);
// The body's vertices whose projection falls inside the rectangle, in vertex-list order (depth
// is not tested; a vertex behind the eye has no projection and is never inside).
void KagVertexHits(KtDArray<KagBodyVertHit_t>& out, KagBody* body, const KagBodyHitRegion& region);
// The detailed test of one body: with a face callback, each element hit (polygons, the
// triangles of meshes, the segments of lines, in element order) handed to it with anim and body;
// with a vertex list, the vertex hits appended to it.
void KagBodyHits(KagAnim* anim, KagBody* body, const KagBodyHitRegion& region, bool culling,
                 KagScene::HitFaceCallback faceCallback, void* data,
                 KtDArray<KagBodyVertHit_t>* vertexHits);
// The test record of a body matrix (body coordinates to clip coordinates) for the query's
// rectangle.
void KagMakeHitRegion(KagBodyHitRegion& region, const KagHitQuery& query,
                      const KtCoordSystem& bodyMatrix);
