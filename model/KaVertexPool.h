// KaVertexPool: the distinct vertices of one body's elements in order of first registration,
// each with a 0-based index, and the index of every position; the version-2 save writes a
// body's VERTICES set from it and turns element vertices into indices through it.
#pragma once

#include "model/KaBody.h"
#include "model/KaModelDataHelpers.h"
#include "model/KaVertex.h"

#include <cstddef>
#include <vector>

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
    // indexOf(vertex(i)), kept from the registration.
    int indexOfVertex(int i) const { return _firstAtPosition[std::size_t(i)]; }
    // For a pool made from a body: indexOf of each corner of the body's polygon k, in order,
    // kept from the registration (polygonCornerCount(k) of them); saves a look-up per corner.
    const int* polygonCornerIndices(int k) const {
        return _polygonCorners.data() + _polygonStart[std::size_t(k)];
    }
    int polygonCornerCount(int k) const {
        return _polygonStart[std::size_t(k) + 1] - _polygonStart[std::size_t(k)];
    }
    // Whether the pool was made from a body with n polygons and kept their corners.
    bool hasPolygonCorners(int n) const { return int(_polygonStart.size()) == n + 1; }

    int count() const { return _count; }
    const KaVertex& vertex(int i) const { return _vertices[i]; }

    // The process-wide position-sharing switch (on at start): when on, a vertex at a known
    // position reuses that position's index.
    static bool sharePositions();
    static void setSharePositions(bool on);

private:
    // Registers v as addVertex does and answers indexOf(v) as it stands after the registration.
    int _register(const KaVertex& v);

    KaPointIndexMap _positions;
    std::vector<int> _firstAtPosition; // indexOf of each registered vertex
    std::vector<int> _polygonCorners;  // indexOf of the body's polygon corners, polygon by polygon
    std::vector<int> _polygonStart;    // where each polygon's corners start, and the end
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
