/*
 * Tests a body's bounding box against a rectangle of the view by taking its six faces one by one
 * through projection and clipping. The region carries a matrix and the near plane derived from it,
 * so both must be filled, and agree, before a test. A face is cut at that plane in body
 * coordinates only when some of its corners lie behind it, then clipped to the rectangle. What
 * survives either ends the test or is collected with the face's normal.
 */
#include "scene/KagBodyBoxHit.h"

#include "gl/KgGL.h"
#include "math/KtGeometry.h"
#include "math/KtPlaneCutter.h"
#include "scene/KagBody.h"

KtPoint KagProjectPoint(const KtPoint& p, const KtCoordSystem& m) {
    const float* e = m.m;
    const float w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
    // Written as a negation so that a NaN w is turned away too. The z of -2 lies below the near
    // limit of -1, so KagProjectClippedPolygon counts the point as behind.
    if (!(w > 0.0f))
        return KtPoint(0, 0, -2);
    return KtPoint((p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12]) / w,
                   (p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13]) / w,
                   (p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]) / w);
}

void KagNearPlane(const KtCoordSystem& m, KtPoint& point, KtPoint& normal) {
    KtCoordSystem inverse;
    inverse.setInverse(m);
    const KtPoint ndc[4] = {KtPoint(-1, 1, -1), KtPoint(1, 1, -1), KtPoint(1, -1, -1),
                            KtPoint(-1, -1, -1)};
    KtPoint c[4];
    for (int k = 0; k < 4; ++k)
        KtTransformPoint(c[k], ndc[k], inverse);
    point = c[0];
    // A mirroring matrix reverses this cross product, so the sign is settled below with a test
    // point. The length is not normalised.
    normal = KtCrossProduct(c[1] - c[0], c[3] - c[0]);
    // The normal points to the view volume: towards the centre of the far plane.
    KtPoint inside;
    KtTransformPoint(inside, KtPoint(0, 0, 1), inverse);
    if (normal.dot(inside - point) < 0.0f)
        normal = normal * -1.0f;
}

bool KagClipPolygonToPlane(KtDArray<KtPoint>& out, const KtArray<KtPoint>& polygon,
                           const KtPoint& point, const KtPoint& normal) {
    out.resize(0);
    KtPlaneCutter cutter(point, normal);
    cutter.cutPolygon(polygon, 0);
    const auto& kept = cutter.keptPolygons();
    if (kept.empty())
        return false;
    for (int index : kept.front().vertices)
        out.append(cutter.vertices()[index].position);
    return out.count() > 0;
}

bool KagProjectClippedPolygon(KtDArray<KtPoint>& out, const KtArray<KtPoint>& polygon,
                              const KagBodyHitRegion& region) {
    out.resize(0);
    const int n = polygon.count();
    if (n == 0)
        return false;
    KtDArray<KtPoint> projected;
    int behind = 0;
    for (int i = 0; i < n; ++i) {
        projected.append(KagProjectPoint(polygon[i], region.matrix));
        if (projected[i].z <= -1.0f)
            ++behind;
    }
    if (behind == n)
        return false;
    // The cut takes the unprojected polygon, because a corner behind the eye has only a
    // placeholder projection. With two neighbouring corners of four behind, the two edges crossing
    // the plane each gain a vertex there.
    if (behind > 0) {
        KtDArray<KtPoint> clipped;
        if (!KagClipPolygonToPlane(clipped, polygon, region.nearPoint, region.nearNormal))
            return false;
        projected.resize(0);
        for (int i = 0; i < clipped.count(); ++i)
            projected.append(KagProjectPoint(clipped[i], region.matrix));
    }
    KtClipPolygonToRect(out, projected, region.xmin, region.xmax, region.ymin, region.ymax);
    return out.count() > 0;
}

void KagWholeViewRegion(KagBodyHitRegion& region) {
    region.xmin = region.ymin = -1.0f;
    region.xmax = region.ymax = 1.0f;
    KgGetProjectionModelviewMatrix(region.matrix);
    KagNearPlane(region.matrix, region.nearPoint, region.nearNormal);
}

namespace {

bool boxHit(KagBody* body, const KagBodyHitRegion& region, KtDArray<KagBoundingPolyHit_t>* hits) {
    float faces[6][5][3];
    KagBoundingBoxFaces(*body, faces);
    bool any = false;
    for (const auto& face : faces) {
        KtDArray<KtPoint> polygon;
        // Row 0 of a face holds its normal, so the corners are rows 1 to 4.
        for (int k = 1; k < 5; ++k)
            polygon.append(KtPoint(face[k][0], face[k][1], face[k][2]));
        KtDArray<KtPoint> visible;
        if (!KagProjectClippedPolygon(visible, polygon, region))
            continue;
        if (!hits)
            return true;
        any = true;
        hits->resize(hits->count() + 1);
        // Taken after the resize, since growing the list may move its records.
        KagBoundingPolyHit_t& hit = (*hits)[hits->count() - 1];
        hit.visible = visible;
        hit.normal = KtPoint(face[0][0], face[0][1], face[0][2]);
    }
    return any;
}

} // namespace

bool KagBodyBoxHit(KagBody* body, const KagBodyHitRegion& region) {
    return body && boxHit(body, region, nullptr);
}

bool KagBodyBoxHit(KagBody* body, const KagBodyHitRegion& region,
                   KtDArray<KagBoundingPolyHit_t>& hits) {
    return body && boxHit(body, region, &hits);
}
