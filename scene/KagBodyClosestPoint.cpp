// The faces of a body's surface and the nearest point on them.
#include "scene/KagBodyClosestPoint.h"

#include "math/KtGeometry.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"
#include "toolkit/KtArray.h"

KagBodyTriangleIterator::KagBodyTriangleIterator(const KagBody& body) : _body(body) {}

bool KagBodyTriangleIterator::next() {
    for (;;) {
        // Only the mesh at _element fills the strip, and it is cleared before moving on, so the
        // cast below holds. Three triangles queue nine indices, served from offsets 0, 3 and 6.
        if (_nextTriangle < _strip.size()) {
            const KagTMesh& mesh = *static_cast<const KagTMesh*>(_body.elements[_element]);
            for (int k = 0; k < 3; ++k)
                _triangle[k] = mesh.vertices[_strip[_nextTriangle + size_t(k)]];
            _nextTriangle += 3;
            _face = _triangle;
            _count = 3;
            return true;
        }
        _strip.clear();
        _nextTriangle = 0;
        // _element starts at -1, so the first step lands on element 0. Past the end it is set back
        // to the count, and further calls keep returning false.
        if (++_element >= _body.elementCount) {
            _element = _body.elementCount;
            _face = nullptr;
            _count = 0;
            return false;
        }
        // A mesh gives false too: the next turn of the loop serves its queued triangles, or passes
        // on if there are none.
        if (_enterElement())
            return true;
    }
}

// A polygon is the current face at once; a mesh lists its strip triangles for next.
bool KagBodyTriangleIterator::_enterElement() {
    const Kag_BodyElement* e = _body.elements[_element];
    if (!e)
        return false;
    switch (e->elementType()) {
    case Kag_BodyElement::PolygonType:
    case Kag_BodyElement::TexturedPolygonType: {
        int n = 0;
        KagVertex* const* loop = e->vertexList(n);
        if (!loop || n < 3)
            return false;
        _face = loop;
        _count = n;
        return true;
    }
    case Kag_BodyElement::TMeshType:
    case Kag_BodyElement::TexturedTMeshType:
        static_cast<const KagTMesh*>(e)->walkStrip([&](int, int a, int b, int c) {
            _strip.push_back(a);
            _strip.push_back(b);
            _strip.push_back(c);
        });
        return false;
    default:
        return false;
    }
}

KtPoint KagBodyClosestPoint(const KagBody& body, const KtPoint& p, KagBodyTriangle& triangle,
                            float& planeValue) {
    triangle = KagBodyTriangle();
    planeValue = 0.0f;
    KtPoint best;
    float bestSquared = 0.0f;
    KtDArray<KtPoint> positions;
    for (KagBodyTriangleIterator it(body); it.next();) {
        positions.resize(it.count());
        for (int i = 0; i < it.count(); ++i)
            positions[i] = it.vertex(i)->position();
        int corners[3] = {-1, -1, -1};
        float signedDistance = 0.0f;
        const KtPoint q = KtNearestPointOnPolygon(positions, p, &signedDistance, corners);
        if (corners[0] < 0)
            continue; // no triangle of the face has an area
        // Distance to the nearest point decides, not the plane value: for p in a triangle's plane
        // but 5 units beyond its edge, planeValue is 0 while squared is 25.
        const float squared = (p - q).dot(p - q);
        // A null triangle means nothing is found yet, so the initial bestSquared of 0 is not
        // compared. Squared distances 4, 4 and 1 take the first face, skip the second and end with
        // the third.
        if (!triangle.isNull() && !(squared < bestSquared))
            continue;
        best = q;
        bestSquared = squared;
        planeValue = signedDistance;
        for (int k = 0; k < 3; ++k)
            triangle.vertices[k] = it.vertex(corners[k]);
    }
    return best;
}
