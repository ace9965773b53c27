// KaFlexibleVertex, KaFlexPolygon and KaLine: the flexible polygon (a polygon of one body whose
// corners carry a mode and which names a second body it bends toward) and the line (a vertex
// chain of one body).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "math/KtPoint.h"
#include "model/KaVertex.h"
#include "toolkit/KtArray.h"

class KaFlexibleVertex : public KaVertex {
public:
    KaFlexibleVertex() {}
    KaFlexibleVertex(const KaFlexibleVertex& other) = default;
    KaFlexibleVertex& operator=(const KaFlexibleVertex& other) = default;

    // Version-1 form: the mode, then the vertex.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    int32_t mode = 0;
};

// For i below count, destination vertex i takes position, effects (deep copies) and mode of
// source vertex i.
void KaCopyFlexibleVertices(KtDArray<KaFlexibleVertex>& destination, int count,
                            const KtDArray<KaFlexibleVertex>& source);

class KaFlexPolygon {
public:
    KaFlexPolygon() = default;
    KaFlexPolygon(const KaFlexPolygon& other) { *this = other; }
    KaFlexPolygon& operator=(const KaFlexPolygon& other);

    // Version-1 record 'f' (the letter is the reader's); errors go to the default list.
    bool write(std::ostream& out) const;
    bool read(std::istream& in);
    // Unit normal of the corner chain (inner corners only, no wrap-around).
    KtPoint normal() const;

    int32_t bodyId = 0;
    int32_t materialId = 0;
    KtDArray<KaFlexibleVertex> vertices;
    int32_t otherBodyId = 0;
};

class KaLine {
public:
    static const uint64_t kRecordTag = 0x88123;

    KaLine() = default;
    KaLine(const KaLine& other) { *this = other; }
    KaLine& operator=(const KaLine& other);
    virtual ~KaLine() { clear(); }

    void setVertices(const KtDArray<KaVertex>& v);
    const KtDArray<KaVertex>& vertices() const { return _vertices; }
    KtDArray<KaVertex>& vertices() { return _vertices; }
    void syncVertexCount() { vertexCount = _vertices.count(); }

    void setBodyId(int id) { bodyId = id; }
    // Flex2 effects toward oldId name newId.
    void replaceFlexBody(int oldId, int newId);
    // The body id oldId becomes newId, then as replaceFlexBody.
    void replaceBodyId(int oldId, int newId);
    // Ids 0, no vertices.
    void clear();
    void reverse();

    int32_t bodyId = 0;
    int32_t materialId = 0;
    uint64_t recordTag = kRecordTag;
    int32_t vertexCount = 0;

private:
    KtDArray<KaVertex> _vertices;
};
