// KaPolygon and KaTexturedPolygon: the polygons of a body, naming their body and material by id
// and holding their vertices by value (a textured polygon adds one texture-coordinate pair per
// vertex).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "model/KaTextureCoords.h"
#include "model/KaVertex.h"
#include "toolkit/KtArray.h"

class KaPolygon {
public:
    static const uint64_t kRecordTag = 0x98123;

    KaPolygon() = default;
    // Body id, material id, swapped flag and deep copies of the vertices.
    KaPolygon(const KaPolygon& other);
    KaPolygon& operator=(const KaPolygon& other);
    virtual ~KaPolygon() {}

    // Replaces the vertices by copies and sets the vertex count.
    void setVertices(const KtDArray<KaVertex>& v);
    const KtDArray<KaVertex>& vertices() const { return _vertices; }
    // For filling in place; call syncVertexCount afterwards when the count changed.
    KtDArray<KaVertex>& vertices() { return _vertices; }
    void syncVertexCount() { vertexCount = _vertices.count(); }

    void setBodyId(int id) { bodyId = id; }
    void renumberFlex2Body(int oldId, int newId);
    // The body id oldId becomes newId, and so do the vertices' flex2 bodies.
    void renumberBody(int oldId, int newId);
    // Version-1 record 'F' (or 'P' for a textured polygon; the letter is the reader's, the
    // swapped flag its caller's). Errors go to the default list.
    virtual bool read(std::istream& in);
    // Vertex i of the record (a textured polygon reads its coordinates first).
    virtual bool readVertex(std::istream& in, int i);
    virtual bool write(std::ostream& out) const;
    // Reverses the vertex order, each vertex with its effects.
    virtual void reverse();

    int32_t bodyId = -1;
    int32_t materialId = 0;
    uint64_t recordTag = kRecordTag;
    int32_t vertexCount = 0; // kept equal to the number of vertices
    int32_t swapped = 0;

protected:
    KtDArray<KaVertex> _vertices;
};

class KaTexturedPolygon : public KaPolygon {
public:
    static const uint64_t kTexturedRecordTag = 0xff5482;

    KaTexturedPolygon() = default;
    KaTexturedPolygon(const KaTexturedPolygon& other) = default;
    KaTexturedPolygon& operator=(const KaTexturedPolygon& other) = default;

    // Makes the coordinates as many as the vertices and copies s and t of c[0 .. count - 1].
    void setTextureCoords(const KaTextureCoords* c);
    // Copies the whole array.
    void setTextureCoords(const KtDArray<KaTextureCoords>& c) { textureCoords = c; }
    bool readVertex(std::istream& in, int i) override;
    bool write(std::ostream& out) const override;
    // The vertices and their texture coordinates.
    void reverse() override;

    KtDArray<KaTextureCoords> textureCoords; // one pair per vertex, in vertex order
    uint64_t texturedRecordTag = kTexturedRecordTag;
};
