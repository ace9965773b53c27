// KaTMesh and KaTexturedTMesh: triangle strips of a body, naming their body and material by id,
// with one swap flag per vertex (and, textured, one texture-coordinate pair per vertex).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "model/KaTextureCoords.h"
#include "model/KaVertex.h"
#include "toolkit/KtArray.h"

class KaTMesh {
public:
    KaTMesh() = default;
    KaTMesh(const KaTMesh& other) = default;
    KaTMesh& operator=(const KaTMesh& other) = default;

    // renumberBody from the current body id to newId.
    void setBodyId(int newId) { renumberBody(bodyId, newId); }
    // When the body id is oldId it becomes newId; the vertices' flex2 bodies follow.
    void renumberBody(int oldId, int newId);
    void renumberFlex2Body(int oldId, int newId);

    // Version-1 record (the letter is the reader's); errors go to the default list.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    int32_t bodyId = -1;
    int32_t materialId = -1;
    KtDArray<KaVertex> vertices;
    KtDArray<int> swapFlags; // one per vertex, same order
};

class KaTexturedTMesh : public KaTMesh {
public:
    KaTexturedTMesh() = default;
    // A new coordinate array of the vertex count filled from the source, none when the source
    // has none.
    KaTexturedTMesh(const KaTexturedTMesh& other);
    KaTexturedTMesh& operator=(const KaTexturedTMesh& other);

    // Replace the coordinates by a new array of the vertex count filled from c.
    void setTextureCoords(const KaTextureCoords* c);
    void setTextureCoords(const KtDArray<KaTextureCoords>& c);

    // Version-1 record (the letter is the reader's); errors go to the default list.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;
    // One pair per vertex, or null when the mesh has none.
    const KaTextureCoords* textureCoords() const { return _textureCoords.get(); }
    KaTextureCoords* textureCoords() { return _textureCoords.get(); }

private:
    // Pairs taken from c, at most available of them, the rest default.
    void _fill(const KaTextureCoords* c, int available);

    std::unique_ptr<KaTextureCoords[]> _textureCoords; // vertices.count() pairs
};
