// KaVertexPool: the distinct vertices of one body's elements in order of first registration,
// each with a 0-based index, and the index of every position; the version-2 save writes a
// body's VERTICES set from it and turns element vertices into indices through it.
#pragma once

#include "model/KaBody.h"
#include "model/KaModelDataHelpers.h"
#include "model/KaVertex.h"

class KaPolygon;
class KaTexturedPolygon;
class KaTMesh;
class KaTexturedTMesh;
class KaLine;

class KaVertexPool {
public:
    KaVertexPool() = default;
    // Registers the body's polygons, textured polygons, meshes, textured meshes and lines.
    explicit KaVertexPool(const KaBody& body);

    int addVertex(const KaVertex& v);
    void addPolygon(const KaPolygon& p);
    void addTexturedPolygon(const KaTexturedPolygon& p);
    void addLine(const KaLine& l);
    // The corners of the strip's triangles, triangle by triangle.
    void addTMesh(const KaTMesh& m);
    void addTexturedTMesh(const KaTexturedTMesh& m);
    // The index of the first vertex registered at v's position; -1 when none.
    int indexOf(const KaVertex& v) const { return _positions.find(v.position()); }

    int count() const { return _count; }
    const KaVertex& vertex(int i) const { return _vertices[i]; }

    // The process-wide position-sharing switch (on at start): when on, a vertex at a known
    // position reuses that position's index.
    static bool sharePositions();
    static void setSharePositions(bool on);

private:
    KaPointIndexMap _positions;
    KtDArray<KaVertex> _vertices; // capacity; the first _count entries are registered
    int _count = 0;
};

// Sets the sharing switch for its lifetime and turns it on again when it ends, whichever way
// the scope is left.
class KaVertexPoolShareScope {
public:
    explicit KaVertexPoolShareScope(bool share) { KaVertexPool::setSharePositions(share); }
    ~KaVertexPoolShareScope() { KaVertexPool::setSharePositions(true); }
    KaVertexPoolShareScope(const KaVertexPoolShareScope&) = delete;
    KaVertexPoolShareScope& operator=(const KaVertexPoolShareScope&) = delete;
};
