// Rectangle hit queries: the walk of the animation tree with the transforms the frame render
// uses, the box pre-test, the element, bone and vertex tests of each body, and the hit records
// handed to the caller's callbacks.
#include "scene/KagHitQuery.h"

#include "gl/KgGL.h"
#include "math/KtGeometry.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagBone.h"
#include "scene/KagLine.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagSceneView.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

// Projected points at or before the near plane (and points behind the eye, which project to
// depth -2) are cut away; points at or beyond the far plane make no hit.
constexpr float kNear = -1.0f;
constexpr float kFar = 1.0f;

// Whether every point lies on the outer side of one edge of the rectangle: then nothing of the
// polygon can be inside it.
bool outsideRect(const KtArray<KtPoint>& p, const KagBodyHitRegion& r) {
    bool left = true, right = true, below = true, above = true;
    for (int i = 0; i < p.count(); ++i) {
        left = left && p[i].x < r.xmin;
        right = right && p[i].x > r.xmax;
        below = below && p[i].y < r.ymin;
        above = above && p[i].y > r.ymax;
    }
    return left || right || below || above;
}

// Front faces turn counter-clockwise on screen: the summed corner cross products are then not
// positive.
bool facesViewer(const KtArray<KtPoint>& p) {
    const int n = p.count();
    if (n < 3)
        return false;
    float sum = 0.0f;
    for (int i = 1; i + 1 < n; ++i) {
        const KtPoint& prev = p[i - 1];
        const KtPoint& at = p[i];
        const KtPoint& next = p[i + 1];
        sum += (prev.x - at.x) * (next.y - at.y) - (prev.y - at.y) * (next.x - at.x);
    }
    return !(sum > 0.0f);
}

// Liang-Barsky: the piece of a-b inside the rectangle, z interpolated; false when none is.
bool clipSegmentToRect(KtPoint& a, KtPoint& b, const KagBodyHitRegion& r) {
    float t0 = 0.0f, t1 = 1.0f;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x - r.xmin, r.xmax - a.x, a.y - r.ymin, r.ymax - a.y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0f) {
            if (q[k] < 0.0f)
                return false;
            continue;
        }
        const float t = q[k] / p[k];
        if (p[k] < 0.0f) {
            if (t > t1)
                return false;
            if (t > t0)
                t0 = t;
        } else {
            if (t < t0)
                return false;
            if (t < t1)
                t1 = t;
        }
    }
    const KtPoint d = b - a;
    const KtPoint from = a;
    a = from + d * t0;
    b = from + d * t1;
    return true;
}

// The scratch arrays of one body's tests, kept across its elements so that the inner loop does
// not allocate per face.
struct PolygonTester {
    KtDArray<KtPoint> projected;
    KtDArray<KtPoint> clipped;
    // The caller's: the corners of the face tested and its visible part.
    KtDArray<KtPoint> corners;
    KtDArray<KtPoint> shown;

    bool test(KtDArray<KtPoint>& visible, const KtArray<KtPoint>& polygon,
              const KagBodyHitRegion& region, bool culling) {
        visible.resize(0);
        const int n = polygon.count();
        if (n == 0)
            return false;
        projected.resize(n);
        int before = 0;
        for (int i = 0; i < n; ++i) {
            projected[i] = KagProjectPoint(polygon[i], region.matrix);
            if (projected[i].z >= kFar)
                return false;
            if (projected[i].z <= kNear)
                ++before;
        }
        if (before == n)
            return false;
        if (before > 0) {
            if (!KagClipPolygonToPlane(clipped, polygon, region.nearPoint, region.nearNormal))
                return false;
            projected.resize(clipped.count());
            for (int i = 0; i < clipped.count(); ++i)
                projected[i] = KagProjectPoint(clipped[i], region.matrix);
        }
        if (culling && !facesViewer(projected))
            return false;
        if (outsideRect(projected, region))
            return false;
        KtClipPolygonToRect(visible, projected, region.xmin, region.xmax, region.ymin, region.ymax);
        return visible.count() > 0;
    }
};

// Hands hits of one body to the face callback: the visible part's centre gives the depth and,
// through the inverse body matrix, the point in body coordinates.
class FaceReporter {
public:
    FaceReporter(KagAnim* anim, KagBody* body, const KagBodyHitRegion& region,
                 KagScene::HitFaceCallback callback, void* data)
        : _region(region), _callback(callback), _data(data) {
        _hit.anim = anim;
        _hit.body = body;
    }

    void element(Kag_BodyElement* e, int index, const KtPoint& normal,
                 const KtArray<KtPoint>& visible) {
        KtPoint centre(0, 0, 0);
        for (int i = 0; i < visible.count(); ++i)
            centre += visible[i];
        centre = centre * (1.0f / float(visible.count()));
        _hit.element = e;
        _hit.elementIndex = index;
        _hit.normal = normal;
        _hit.depth = centre.z;
        KtTransformPoint(_hit.point, centre, inverse());
        _hit.visible = &visible;
        _callback(_hit, _data);
    }

    // Bounding geometry: the first point of the visible part stands for it.
    void bounding(const KtPoint& normal, const KtArray<KtPoint>& visible) {
        _hit.element = nullptr;
        _hit.elementIndex = -1;
        _hit.normal = normal;
        _hit.depth = visible[0].z;
        KtTransformPoint(_hit.point, visible[0], inverse());
        _hit.visible = nullptr;
        _callback(_hit, _data);
    }

private:
    const KtCoordSystem& inverse() {
        if (!_inverted) {
            _inverse.setInverse(_region.matrix);
            _inverted = true;
        }
        return _inverse;
    }

    const KagBodyHitRegion& _region;
    KagScene::HitFaceCallback _callback;
    void* _data;
    KagScene::HitFaceData_t _hit;
    KtCoordSystem _inverse;
    bool _inverted = false;
};

// The facet normal of a polygon element of either polygon class.
KtPoint polygonNormal(const Kag_BodyElement* e) {
    if (const auto* p = dynamic_cast<const KagPolygon*>(e))
        return p->facetNormal;
    if (const auto* f = dynamic_cast<const KagFlexiblePolygon*>(e))
        return f->facetNormal;
    return KtPoint(0, 0, 0);
}

void elementHits(FaceReporter& report, PolygonTester& tester, Kag_BodyElement* e, int index,
                 const KagBodyHitRegion& region, bool culling) {
    KtDArray<KtPoint>& shown = tester.shown;
    KtDArray<KtPoint>& corners = tester.corners;
    int n = 0;
    KagVertex* const* v = e->vertexList(n);
    switch (e->elementType()) {
    case Kag_BodyElement::PolygonType:
    case Kag_BodyElement::TexturedPolygonType: {
        if (!v)
            return;
        corners.resize(n);
        for (int i = 0; i < n; ++i)
            corners[i] = *v[i];
        if (tester.test(shown, corners, region, culling))
            report.element(e, index, polygonNormal(e), shown);
        break;
    }
    case Kag_BodyElement::TMeshType:
    case Kag_BodyElement::TexturedTMeshType: {
        const auto* mesh = static_cast<const KagTMesh*>(e);
        corners.resize(3);
        mesh->walkStrip([&](int i, int a, int b, int c) {
            corners[0] = *mesh->vertices[a];
            corners[1] = *mesh->vertices[b];
            corners[2] = *mesh->vertices[c];
            if (tester.test(shown, corners, region, culling)) {
                const KtPoint normal =
                    i < mesh->facetNormals.count() ? mesh->facetNormals[i] : KtPoint(0, 0, 0);
                report.element(e, index, normal, shown);
            }
        });
        break;
    }
    case Kag_BodyElement::LineType: {
        const auto* line = static_cast<const KagLine*>(e);
        for (int i = 0; i + 1 < line->vertices.count(); ++i)
            if (KagSegmentHit(shown, *line->vertices[i], *line->vertices[i + 1], region))
                report.element(e, index, KtPoint(0, 0, 0), shown);
        break;
    }
    default:
        break;
    }
}

} // namespace

bool KagPolygonHit(KtDArray<KtPoint>& visible, const KtArray<KtPoint>& polygon,
                   const KagBodyHitRegion& region, bool culling) {
    PolygonTester tester;
    return tester.test(visible, polygon, region, culling);
}

bool KagSegmentHit(KtDArray<KtPoint>& visible, const KtPoint& a, const KtPoint& b,
                   const KagBodyHitRegion& region) {
    visible.resize(0);
    KtPoint pa = KagProjectPoint(a, region.matrix);
    KtPoint pb = KagProjectPoint(b, region.matrix);
    if (pa.z >= kFar || pb.z >= kFar)
        return false;
    const bool aBefore = pa.z <= kNear, bBefore = pb.z <= kNear;
    if (aBefore && bBefore)
        return false;
    if (aBefore || bBefore) {
        KtPoint cut;
        KtSegmentPlaneIntersect(cut, a, b, region.nearPoint, region.nearNormal);
        (aBefore ? pa : pb) = KagProjectPoint(cut, region.matrix);
    }
    if (!clipSegmentToRect(pa, pb, region))
        return false;
    visible.append(pa);
    visible.append(pb);
    return true;
}

void KagVertexHits(KtDArray<KagBodyVertHit_t>& out, KagBody* body, const KagBodyHitRegion& region) {
    if (!body)
        return;
    for (int i = 0; i < body->vertices.count(); ++i) {
        KagVertex* v = body->vertices[i];
        if (!v)
            continue;
        const float* e = region.matrix.m;
        // Behind the eye a point has no place on screen: its projection's centre is no hit.
        if (!(v->x * e[3] + v->y * e[7] + v->z * e[11] + e[15] > 0.0f))
            continue;
        const KtPoint p = KagProjectPoint(*v, region.matrix);
        if (p.x >= region.xmin && p.x <= region.xmax && p.y >= region.ymin && p.y <= region.ymax)
            out.append(KagBodyVertHit_t{v, p.z});
    }
}

void KagBodyHits(KagAnim* anim, KagBody* body, const KagBodyHitRegion& region, bool culling,
                 KagScene::HitFaceCallback faceCallback, void* data,
                 KtDArray<KagBodyVertHit_t>* vertexHits) {
    if (!body)
        return;
    if (faceCallback) {
        FaceReporter report(anim, body, region, faceCallback, data);
        PolygonTester tester;
        for (int i = 0; i < body->elementCount; ++i)
            if (Kag_BodyElement* e = body->elements[i])
                elementHits(report, tester, e, i, region, culling);
    }
    if (vertexHits)
        KagVertexHits(*vertexHits, body, region);
}

void KagMakeHitRegion(KagBodyHitRegion& region, const KagHitQuery& query,
                      const KtCoordSystem& bodyMatrix) {
    region.xmin = query.xmin;
    region.ymin = query.ymin;
    region.xmax = query.xmax;
    region.ymax = query.ymax;
    region.matrix = bodyMatrix;
    KagNearPlane(bodyMatrix, region.nearPoint, region.nearNormal);
}

// The walk.

namespace {

// Whether the animation can say where its bodies are now: no motion, or a record for the
// current frame.
bool posedNow(KagAnim* a) {
    return !a->hasMotion() || a->currentFrameRecord(false);
}

// The body's tests (when testing), then its children and the sub-animations attached to it.
// An animation that is not pickable walks its bodies without testing them, so that what hangs
// on them is still reached.
void walkBody(KagAnim* a, KagBody* b, const KagHitQuery& query, bool culling,
              const KtCoordSystem& m, bool testing);

void testBody(KagAnim* a, KagBody* b, const KagHitQuery& query, bool culling,
              const KtCoordSystem& bodyMatrix) {
    KagBodyHitRegion region;
    KagMakeHitRegion(region, query, bodyMatrix);
    if (a->skinShown) {
        const bool boxStyle = a->displayOptions.style == 2;
        bool detailed = false;
        if (b->deformsShape && !boxStyle) {
            // The box of a deforming body does not follow its vertices.
            detailed = true;
        } else if (boxStyle) {
            KtDArray<KagBoundingPolyHit_t> faces;
            if (KagBodyBoxHit(b, region, faces) && query.faceCallback) {
                FaceReporter report(a, b, region, query.faceCallback, query.data);
                for (int i = 0; i < faces.count(); ++i)
                    report.bounding(faces[i].normal, faces[i].visible);
            }
        } else {
            detailed = KagBodyBoxHit(b, region);
        }
        if (detailed) {
            KtDArray<KagBodyVertHit_t> vertices;
            KagBodyHits(a, b, region, culling, query.faceCallback, query.data,
                        query.vertexCallback ? &vertices : nullptr);
            KagScene::HitVertexData_t hit;
            hit.anim = a;
            hit.body = b;
            for (int i = 0; i < vertices.count(); ++i) {
                hit.vertex = vertices[i].vertex;
                hit.depth = vertices[i].depth;
                query.vertexCallback(hit, query.data);
            }
        }
    }
    if (query.faceCallback && a->bonesShown && b->bones.count() > 0) {
        FaceReporter report(a, b, region, query.faceCallback, query.data);
        KtDArray<KtPoint> corners, visible;
        for (int i = 0; i < b->bones.count(); ++i) {
            const KagBone& bone = b->bones[i];
            for (int k = 0; k < bone.polygons.count(); ++k) {
                const KagPolygon* face = bone.polygons[k];
                if (!face)
                    continue;
                corners.resize(face->vertices.count());
                for (int j = 0; j < corners.count(); ++j)
                    corners[j] = *face->vertices[j];
                if (KagProjectClippedPolygon(visible, corners, region))
                    report.bounding(face->facetNormal, visible);
            }
        }
    }
}

void walkBody(KagAnim* a, KagBody* b, const KagHitQuery& query, bool culling,
              const KtCoordSystem& m, bool testing) {
    if (!b)
        return;
    // B = scale x (map transform x local placement) x m, as the frame render poses the body.
    KtCoordSystem t = b->localTransform;
    if (const KaFrame* frame = a->currentFrameRecord(false))
        if (a->mapping)
            if (const KaUnlockedBodyMap* map = a->mapping->bodyMap(b->id()))
                KagAnim::applyMapTransform(t, frame, map);
    const float s = b->scale();
    t.preScale(s, s, s);
    KtCoordSystem bodyMatrix;
    KtCoordSystemMultiply(bodyMatrix, t, m);

    if (testing && (query.includeGhosts || !a->isGhosted(b->id())))
        testBody(a, b, query, culling, bodyMatrix);

    for (int i = 0; i < b->children.count(); ++i)
        walkBody(a, b->children[i], query, culling, bodyMatrix, testing);
    const KtList<KagAnim*> attached = a->subAnimationsAtBody(b->id());
    for (KtDLListReadCursor c(attached); !c.atEnd(); c.next()) {
        const KagHitQuery copy = query;
        KagScene::queryAnimation(*static_cast<KagAnim* const*>(c.data()), copy, bodyMatrix);
    }
}

} // namespace

void KagScene::queryBody(KagAnim* anim, KagBody* body, const KagHitQuery& query, bool culling,
                         const KtCoordSystem& m) {
    if (anim)
        walkBody(anim, body, query, culling, m, true);
}

void KagScene::queryAnimation(KagAnim* a, const KagHitQuery& query, const KtCoordSystem& m) {
    if (!a || a->hidden)
        return;
    KtCoordSystem ma;
    KtCoordSystemMultiply(ma, a->placement(), m);
    const bool testing = !query.checkPickable || a->isPickable();
    if (a->model && (a->skinShown || a->bonesShown) && posedNow(a))
        if (KagBody* root = a->model->body(0))
            for (int i = 0; i < root->children.count(); ++i)
                walkBody(a, root->children[i], query, a->displayOptions.backfaceRemoval, ma,
                         testing);
    // The walk may not see the vector change under it.
    const std::vector<KagAnim*> subs = a->subAnimations;
    for (KagAnim* s : subs)
        if (s && !s->parentBody)
            queryAnimation(s, query, ma);
}

void KagScene::queryAnimation(KagAnim* anim, bool checkPickable, bool includeGhosts, float xmin,
                              float ymin, float xmax, float ymax, HitFaceCallback faceCallback,
                              HitVertexCallback vertexCallback, void* data,
                              const KtCoordSystem& m) {
    KagHitQuery query;
    query.checkPickable = checkPickable;
    query.includeGhosts = includeGhosts;
    query.xmin = xmin;
    query.ymin = ymin;
    query.xmax = xmax;
    query.ymax = ymax;
    query.faceCallback = faceCallback;
    query.vertexCallback = vertexCallback;
    query.data = data;
    queryAnimation(anim, query, m);
}

namespace {

// Parent coordinates to clip coordinates under the current GL matrices.
void currentClipMatrix(KtCoordSystem& m) {
    KtCoordSystem modelview, projection;
    KgGetModelviewMatrix(modelview.m);
    KgGetProjectionMatrix(projection.m);
    KtCoordSystemMultiply(m, modelview, projection);
}

} // namespace

void KagScene::queryAnimation(KagAnim* anim, bool checkPickable, bool includeGhosts, float xmin,
                              float ymin, float xmax, float ymax, HitFaceCallback faceCallback,
                              HitVertexCallback vertexCallback, void* data) {
    KtCoordSystem m;
    currentClipMatrix(m);
    queryAnimation(anim, checkPickable, includeGhosts, xmin, ymin, xmax, ymax, faceCallback,
                   vertexCallback, data, m);
}

void KagScene::hitQuery(int vx0, int vx1, int vy0, int vy1, int x1, int y1, int x2, int y2,
                        bool includeGhosts, HitFaceCallback faceCallback,
                        HitVertexCallback vertexCallback, void* data, KagSceneViewInterface& view) {
    // A viewport without pixels shows nothing (and would divide by zero).
    const int width = vx1 - vx0 + 1, height = vy1 - vy0 + 1;
    if (width <= 0 || height <= 0)
        return;
    KagScene* root = view.scene();
    if (!root)
        return;
    KtCoordSystem m;
    currentClipMatrix(m);
    auto ndcX = [&](int x) { return (float(x - vx0) + 0.5f) * 2.0f / float(width) - 1.0f; };
    auto ndcY = [&](int y) { return (float(y - vy0) + 0.5f) * 2.0f / float(height) - 1.0f; };
    KagHitQuery query;
    query.checkPickable = true;
    query.xmin = ndcX(x1 < x2 ? x1 : x2);
    query.xmax = ndcX(x1 < x2 ? x2 : x1);
    query.ymin = ndcY(y1 < y2 ? y1 : y2);
    query.ymax = ndcY(y1 < y2 ? y2 : y1);
    query.includeGhosts = includeGhosts && mShowGhosts;
    query.faceCallback = faceCallback;
    query.vertexCallback = vertexCallback;
    query.data = data;
    queryAnimation(root, query, m);
}
