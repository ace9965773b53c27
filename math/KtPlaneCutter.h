// KtPlaneCutter: keeps the positive side of polygons cut by a plane, with shared vertices,
// and chains the cut edges into a cap polygon that closes the cut surface.
#ifndef MATH_KTPLANECUTTER_H
#define MATH_KTPLANECUTTER_H

#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class KtPlaneCutter {
public:
    // An empty cutter for the plane through planePoint; the side normal points
    // to is kept. The normal need not be a unit vector: only signs are used.
    KtPlaneCutter(const KtPoint& planePoint, const KtPoint& planeNormal);

    // The index of the vertex with exactly these coordinates, appended when it
    // is new. Points on the plane count as not positive.
    int addVertex(const KtPoint& p);
    // The vertex where the plane crosses edge a-b, computed once per edge
    // whichever way round it is asked for.
    int edgeVertex(int a, int b);

    // Cuts one polygon; the kept part (when it has at least three vertices)
    // is stored with the tag, and the crossings where its outline enters and
    // leaves the kept side are stored as one cut segment.
    void cutPolygon(const KtArray<KtPoint>& polygon, std::uint64_t tag);
    void cutPolygon(const std::vector<KtPoint>& polygon, std::uint64_t tag);

    // The vertex indices of the cap: the cut segments chained into a closed
    // loop, starting with segment 0. Empty when there are no segments or the
    // chain does not close.
    void capOutline(std::vector<int>& out) const;

    // The kept polygons in the order they were cut, each with its tag, then
    // the cap polygon with capTag when its outline has at least three
    // vertices. Both outputs are emptied first.
    void results(std::vector<std::vector<KtPoint>>& polygons, std::uint64_t capTag,
                 std::vector<std::uint64_t>& tags) const;
    void results(KtDArray<KtArray<KtPoint>>& polygons, std::uint64_t capTag,
                 KtDArray<std::uint64_t>& tags) const;

    struct Vertex {
        KtPoint position;
        bool positive;
    };
    struct Segment {
        int entry; // crossing vertex where the outline enters the kept side
        int exit;  // crossing vertex where it leaves it
    };
    struct KeptPolygon {
        std::uint64_t tag;
        std::vector<int> vertices;
    };

    const std::vector<Vertex>& vertices() const { return _vertices; }
    const std::vector<Segment>& cutSegments() const { return _segments; }
    const std::vector<KeptPolygon>& keptPolygons() const { return _kept; }

private:
    // Exact lexicographic order by x, then y, then z.
    struct PointLess {
        bool operator()(const KtPoint& a, const KtPoint& b) const {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.z < b.z;
        }
    };

    void cut(const KtPoint* points, int n, std::uint64_t tag);
    // Appends the cap outline's positions to polygon; false when there is no cap.
    bool capPolygon(std::vector<KtPoint>& polygon) const;

    KtPoint _planePoint;
    KtPoint _planeNormal;
    std::vector<Vertex> _vertices;
    std::map<KtPoint, int, PointLess> _pointIndex;
    std::map<std::pair<int, int>, int> _edgeCrossings;
    std::vector<Segment> _segments;
    std::vector<KeptPolygon> _kept;
    // Vertex indices of the polygon being cut, kept to reuse its storage.
    std::vector<int> _scratch;
};

#endif
