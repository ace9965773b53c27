// Flexible polygons and lines: copies, renumbering and the flexible polygon's normal.
#include "model/KaFlexPolygon.h"

// The destination is not resized here; both arrays must already hold at least count vertices.
void KaCopyFlexibleVertices(KtDArray<KaFlexibleVertex>& destination, int count,
                            const KtDArray<KaFlexibleVertex>& source) {
    for (int i = 0; i < count; ++i) {
        destination[i].setPosition(source[i].position());
        destination[i].effects() = source[i].effects();
        destination[i].mode = source[i].mode;
    }
}

KaFlexPolygon& KaFlexPolygon::operator=(const KaFlexPolygon& other) {
    if (&other == this)
        return *this;
    bodyId = other.bodyId;
    otherBodyId = other.otherBodyId;
    materialId = other.materialId;
    // Sized before the copy because KaCopyFlexibleVertices writes to existing elements only.
    vertices.resize(other.vertices.count());
    KaCopyFlexibleVertices(vertices, other.vertices.count(), other.vertices);
    return *this;
}

// Adds up, for every inner corner, the cross product of the edge to the next corner with the edge
// to the previous one, then scales the sum to length 1. For (0,0,0), (1,0,0), (1,1,0) the edges at
// the middle corner are (0,1,0) and (-1,0,0), which gives (0,0,1): the normal points to the side
// from which the chain runs counterclockwise.
KtPoint KaFlexPolygon::normal() const {
    double sx = 0, sy = 0, sz = 0;
    int n = vertices.count();
    for (int k = 1; k + 1 < n; ++k) {
        const KaFlexibleVertex& p = vertices[k];
        KtPoint a(vertices[k - 1].x - p.x, vertices[k - 1].y - p.y, vertices[k - 1].z - p.z);
        KtPoint c(vertices[k + 1].x - p.x, vertices[k + 1].y - p.y, vertices[k + 1].z - p.z);
        sx += c.y * a.z - c.z * a.y;
        sy += c.z * a.x - c.x * a.z;
        sz += c.x * a.y - c.y * a.x;
    }
    // Summed in double; only the total is narrowed to float.
    KtPoint s{float(sx), float(sy), float(sz)};
    float length = s.length();
    return KtPoint(s.x / length, s.y / length, s.z / length);
}

KaLine& KaLine::operator=(const KaLine& other) {
    if (&other == this)
        return *this;
    bodyId = other.bodyId;
    materialId = other.materialId;
    _vertices = other._vertices;
    vertexCount = other._vertices.count();
    return *this;
}

// Changes made through the non-const vertices() bypass this method and need syncVertexCount()
// afterwards.
void KaLine::setVertices(const KtDArray<KaVertex>& v) {
    if (&v == &_vertices)
        return;
    _vertices = v;
    vertexCount = v.count();
}

void KaLine::replaceFlexBody(int oldId, int newId) {
    for (int i = 0; i < _vertices.count(); ++i)
        _vertices[i].renumberFlex2Body(oldId, newId);
}

void KaLine::replaceBodyId(int oldId, int newId) {
    if (bodyId == oldId)
        bodyId = newId;
    replaceFlexBody(oldId, newId);
}

// The record tag keeps its value. The destructor runs this too.
void KaLine::clear() {
    bodyId = 0;
    materialId = 0;
    _vertices.resize(0);
    vertexCount = 0;
}

void KaLine::reverse() {
    int n = _vertices.count();
    for (int i = 0; i < n / 2; ++i)
        _vertices[i].swap(_vertices[n - 1 - i]);
}
