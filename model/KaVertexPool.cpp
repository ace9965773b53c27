// The vertex pool of a body's elements.
#include "model/KaVertexPool.h"

#include "model/KaFlexPolygon.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"

#include <cmath>

namespace {

bool gSharePositions = true;

} // namespace

bool KaVertexPool::sharePositions() {
    return gSharePositions;
}
void KaVertexPool::setSharePositions(bool on) {
    gSharePositions = on;
}

KaVertexPool::KaVertexPool(const KaBody& body) {
    size_t corners = 0;
    for (const KaPolygon* p : body.polygons)
        corners += size_t(p->vertices().count());
    _polygonCorners.reserve(corners);
    _polygonStart.reserve(size_t(body.polygons.count()) + 1);
    _polygonStart.push_back(0);
    for (const KaPolygon* p : body.polygons) {
        for (int i = 0; i < p->vertices().count(); ++i)
            _polygonCorners.push_back(_register(p->vertices()[i]));
        _polygonStart.push_back(int(_polygonCorners.size()));
    }
    for (const KaTexturedPolygon* p : body.texturedPolygons)
        addTexturedPolygon(*p);
    for (const KaTMesh* m : body.tmeshes)
        addTMesh(*m);
    for (const KaTexturedTMesh* m : body.texturedTMeshes)
        addTexturedTMesh(*m);
    for (const KaLine* l : body.lines)
        addLine(*l);
}

int KaVertexPool::addVertex(const KaVertex& v) {
    int known = _positions.find(v.position());
    if (gSharePositions && known >= 0)
        return known;
    if (_count == _vertices.count()) {
        int capacity = _vertices.count() == 0 ? 1024 : 2 * _vertices.count();
        _vertices.resize(capacity);
    }
    int index = _count++;
    _vertices[index] = v;
    if (known < 0)
        _positions.insert(v.position(), index);
    // A position stored once keeps its index; one that is not a number is never stored.
    const KtPoint& p = v.position();
    const bool storable = !(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
    _firstAtPosition.push_back(known >= 0 ? known : storable ? index : -1);
    return index;
}

int KaVertexPool::_register(const KaVertex& v) {
    const int before = _count;
    const int index = addVertex(v);
    // A vertex found at its position answers that position's index; a new one what was kept
    // for it.
    return _count == before ? index : _firstAtPosition.back();
}

void KaVertexPool::addPolygon(const KaPolygon& p) {
    for (int i = 0; i < p.vertices().count(); ++i)
        addVertex(p.vertices()[i]);
}

void KaVertexPool::addTexturedPolygon(const KaTexturedPolygon& p) {
    addPolygon(p);
}

void KaVertexPool::addLine(const KaLine& l) {
    for (int i = 0; i < l.vertices().count(); ++i)
        addVertex(l.vertices()[i]);
}

namespace {

bool hasNaNCoordinate(const KtDArray<KaVertex>& vertices) {
    for (int i = 0; i < vertices.count(); ++i) {
        const KtPoint& p = vertices[i].position();
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
            return true;
    }
    return false;
}

} // namespace

void KaVertexPool::addTMesh(const KaTMesh& m) {
    // Each triangle's corners are the two kept strip vertices, both earlier in the strip and so
    // registered already, and the new one. With sharing on, the triangle walk thus registers the
    // strip's vertices once each in strip order, which this does without the repeated look-ups.
    // A position that is not a number is never found again, and the walk registers it once per
    // triangle: such a strip takes the walk.
    if (gSharePositions && m.vertices.count() >= 3 && !hasNaNCoordinate(m.vertices)) {
        for (int k = 0; k < m.vertices.count(); ++k)
            addVertex(m.vertices[k]);
        return;
    }
    int slot[2] = {0, 1};
    int toggle = 0;
    for (int k = 2; k < m.vertices.count(); ++k) {
        addVertex(m.vertices[slot[0]]);
        addVertex(m.vertices[slot[1]]);
        addVertex(m.vertices[k]);
        int flag = k < m.swapFlags.count() ? m.swapFlags[k] : 0;
        if (flag == 0) {
            slot[toggle] = k;
            toggle = 1 - toggle;
        } else {
            slot[1 - toggle] = k;
        }
    }
}

void KaVertexPool::addTexturedTMesh(const KaTexturedTMesh& m) {
    addTMesh(m);
}
