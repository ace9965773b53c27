// Polygons, triangle meshes and muscles.
#include <memory>
#include <utility>

#include "model/KaMuscle.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"

// The count comes from other's vertex array and not from its vertexCount field, so the copy starts
// with the two in step even if other's were not.
KaPolygon::KaPolygon(const KaPolygon& other)
    : bodyId(other.bodyId), materialId(other.materialId), vertexCount(other._vertices.count()),
      swapped(other.swapped), _vertices(other._vertices) {}

KaPolygon& KaPolygon::operator=(const KaPolygon& other) {
    if (this != &other) {
        bodyId = other.bodyId;
        materialId = other.materialId;
        swapped = other.swapped;
        _vertices = other._vertices;
        vertexCount = _vertices.count();
    }
    return *this;
}

// The way to replace the corners: it takes vertexCount along with the array. On a textured polygon
// call it before setTextureCoords, which sizes itself from vertexCount.
void KaPolygon::setVertices(const KtDArray<KaVertex>& v) {
    _vertices = v;
    vertexCount = _vertices.count();
}

void KaPolygon::renumberFlex2Body(int oldId, int newId) {
    for (int i = 0; i < _vertices.count(); ++i)
        _vertices[i].renumberFlex2Body(oldId, newId);
}

void KaPolygon::renumberBody(int oldId, int newId) {
    if (bodyId == oldId)
        bodyId = newId;
    renumberFlex2Body(oldId, newId);
}

// Swaps pairs from both ends inward. With 5 vertices 0 and 4, then 1 and 3 change places and
// vertex 2 stays.
void KaPolygon::reverse() {
    int n = _vertices.count();
    for (int i = 0; i < n / 2; ++i)
        _vertices[i].swap(_vertices[n - 1 - i]);
}

// c must hold at least vertexCount entries. A null c still sizes the array but copies nothing into
// it.
void KaTexturedPolygon::setTextureCoords(const KaTextureCoords* c) {
    textureCoords.resize(vertexCount);
    for (int i = 0; c && i < vertexCount; ++i) {
        textureCoords[i].s = c[i].s;
        textureCoords[i].t = c[i].t;
    }
}

// Corners and coordinates are mirrored by the same index rule, so each coordinate stays with its
// vertex as long as both arrays have the same length.
void KaTexturedPolygon::reverse() {
    KaPolygon::reverse();
    int n = textureCoords.count();
    for (int i = 0; i < n / 2; ++i) {
        KaTextureCoords c = textureCoords[i];
        textureCoords[i] = textureCoords[n - 1 - i];
        textureCoords[n - 1 - i] = c;
    }
}

void KaTMesh::renumberBody(int oldId, int newId) {
    if (bodyId == oldId)
        bodyId = newId;
    renumberFlex2Body(oldId, newId);
}

void KaTMesh::renumberFlex2Body(int oldId, int newId) {
    for (int i = 0; i < vertices.count(); ++i)
        vertices[i].renumberFlex2Body(oldId, newId);
}

KaTexturedTMesh::KaTexturedTMesh(const KaTexturedTMesh& other) : KaTMesh(other) {
    if (other._textureCoords)
        _fill(other._textureCoords.get(), other.vertices.count());
}

KaTexturedTMesh& KaTexturedTMesh::operator=(const KaTexturedTMesh& other) {
    if (this != &other) {
        // The base goes first because _fill sizes the new array from this mesh's own vertices,
        // which must already be the copied ones.
        KaTMesh::operator=(other);
        if (other._textureCoords)
            _fill(other._textureCoords.get(), other.vertices.count());
        else
            _textureCoords.reset();
    }
    return *this;
}

// Replaces the coordinates with an array of one entry per vertex, or none without vertices.
// Copying stops at the shorter of the two lengths: 8 vertices and 5 available entries copy entries
// 0 to 4.
void KaTexturedTMesh::_fill(const KaTextureCoords* c, int available) {
    int n = vertices.count();
    std::unique_ptr<KaTextureCoords[]> fresh(n > 0 ? new KaTextureCoords[n] : nullptr);
    for (int i = 0; i < n && i < available; ++i) {
        fresh[i].s = c[i].s;
        fresh[i].t = c[i].t;
    }
    // The old array is released only here, after the copying, so c may point into it.
    _textureCoords = std::move(fresh);
}

void KaTexturedTMesh::setTextureCoords(const KaTextureCoords* c) {
    _fill(c, c ? vertices.count() : 0);
}

void KaTexturedTMesh::setTextureCoords(const KtDArray<KaTextureCoords>& c) {
    _fill(c.items(), c.count());
}

bool KaMuscle::hasBody(int id) const {
    KtDLListReadCursor cursor(bodyIds);
    for (; !cursor.atEnd(); cursor.next())
        if (*static_cast<const int*>(cursor.data()) == id)
            return true;
    return false;
}

void KaMuscle::renumberBody(int oldId, int newId) {
    KtDLListReadCursor cursor(bodyIds);
    for (; !cursor.atEnd(); cursor.next()) {
        // The cursor hands out the stored id itself, so the write changes the list in place and no
        // node is replaced.
        int* id = static_cast<int*>(cursor.data());
        if (*id == oldId)
            *id = newId;
    }
}
