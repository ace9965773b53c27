// Cutting polygons by a plane with shared vertices, and chaining the cap.
#include "math/KtPlaneCutter.h"

#include "math/KtGeometry.h"

#include <algorithm>

namespace {

// Orders (entry vertex, segment index) pairs against a bare entry vertex.
struct EntryLess {
    // std::equal_range compares element with key and key with element, so both overloads are
    // needed.
    bool operator()(const std::pair<int, int>& a, int entry) const { return a.first < entry; }
    bool operator()(int entry, const std::pair<int, int>& a) const { return entry < a.first; }
};

} // namespace

KtPlaneCutter::KtPlaneCutter(const KtPoint& planePoint, const KtPoint& planeNormal)
    : _planePoint(planePoint), _planeNormal(planeNormal) {}

// The map finds the point by its exact coordinates, so polygons share a vertex only when their
// corner coordinates match exactly. The map and _vertices grow together, which keeps each stored
// index valid.
int KtPlaneCutter::addVertex(const KtPoint& p) {
    auto found = _pointIndex.find(p);
    if (found != _pointIndex.end())
        return found->second;
    const int index = int(_vertices.size());
    // Signed distance scaled by the normal's length. With plane point (0,0,1) and normal (0,0,2),
    // z = 1.5 gives 1 and is positive, while z = 1 gives 0 and is not.
    const float side = (p.x - _planePoint.x) * _planeNormal.x +
                       (p.y - _planePoint.y) * _planeNormal.y +
                       (p.z - _planePoint.z) * _planeNormal.z;
    _vertices.push_back(Vertex{p, side > 0.0f});
    _pointIndex.emplace(p, index);
    return index;
}

// Two polygons that share an edge get the same index here, and capOutline depends on that because
// it joins segments by comparing vertex indices, not positions.
int KtPlaneCutter::edgeVertex(int a, int b) {
    // Ordering the pair makes edge 7-3 and edge 3-7 use the same key, (3, 7).
    const std::pair<int, int> key(a < b ? a : b, a < b ? b : a);
    auto found = _edgeCrossings.find(key);
    if (found != _edgeCrossings.end())
        return found->second;
    // Always from the lower index, so the point does not depend on which
    // polygon met the edge first.
    KtPoint crossing;
    KtSegmentPlaneIntersect(crossing, _vertices[key.first].position, _vertices[key.second].position,
                            _planePoint, _planeNormal);
    // Going through addVertex lets a crossing that falls exactly on a known vertex reuse its
    // index.
    const int index = addVertex(crossing);
    _edgeCrossings.emplace(key, index);
    return index;
}

void KtPlaneCutter::cutPolygon(const KtArray<KtPoint>& polygon, std::uint64_t tag) {
    cut(polygon.items(), polygon.count(), tag);
}

void KtPlaneCutter::cutPolygon(const std::vector<KtPoint>& polygon, std::uint64_t tag) {
    cut(polygon.data(), int(polygon.size()), tag);
}

// Walks the outline once and keeps the positive vertices, with a crossing vertex wherever the side
// changes. For corners 0 to 3 with only 1 and 2 positive, the outline becomes x01, 1, 2, x23, with
// entry x01 and exit x23.
void KtPlaneCutter::cut(const KtPoint* points, int n, std::uint64_t tag) {
    if (n == 0)
        return;
    _scratch.resize(n);
    for (int i = 0; i < n; ++i)
        _scratch[i] = addVertex(points[i]);

    std::vector<int> outline;
    int entry = -1, exit = -1;
    // Starting from the last vertex makes the closing edge n-1 to 0 the first one tested.
    int u = _scratch[n - 1];
    for (int i = 0; i < n; ++i) {
        const int v = _scratch[i];
        const bool vPositive = _vertices[v].positive;
        // The crossing is pushed before v, so the outline keeps the polygon's vertex order.
        if (_vertices[u].positive != vPositive) {
            const int x = edgeVertex(u, v);
            outline.push_back(x);
            if (vPositive)
                entry = x;
            else
                exit = x;
        }
        if (vPositive)
            outline.push_back(v);
        u = v;
    }
    // Side changes come in pairs around a closed outline, so a set entry implies a set exit. They
    // are equal when the outline only touches the plane at one vertex, which adds no cut edge. The
    // kept outline closes from exit to entry while the segment runs from entry to exit, so the cap
    // passes this edge in the opposite direction.
    if (entry >= 0 && entry != exit)
        _segments.push_back(Segment{entry, exit});
    if (outline.size() >= 3)
        _kept.push_back(KeptPolygon{tag, std::move(outline)});
}

// Treats each segment as a link from entry to exit and builds loops in successor, merging loops
// that meet at a vertex. Since out is filled only after every segment has been placed, the early
// returns leave it empty.
void KtPlaneCutter::capOutline(std::vector<int>& out) const {
    out.clear();
    const int m = int(_segments.size());
    if (m == 0)
        return;
    // loop[j] is the mark of the loop that segment j belongs to, or -1 while it is unplaced;
    // successor[j] is the segment that follows it.
    std::vector<int> successor(m, -1);
    std::vector<int> loop(m, -1);
    // The segments by entry vertex, each vertex's segments in index order.
    std::vector<std::pair<int, int>> byEntry(m);
    for (int j = 0; j < m; ++j)
        byEntry[j] = std::make_pair(_segments[j].entry, j);
    // Pairs sort by entry and then by index, which gives equal_range its order and makes the
    // choice among several segments at one vertex repeatable.
    std::sort(byEntry.begin(), byEntry.end());

    int loopCount = 0;
    for (int first = 0; first < m; ++first) {
        if (loop[first] >= 0)
            continue;
        const int mark = loopCount++;
        loop[first] = mark;
        int current = first;
        // Every step either links a new segment, merges an earlier loop (each
        // at most once, as it takes this loop's mark) or closes the loop.
        for (;;) {
            const int e = _segments[current].exit;
            const auto range = std::equal_range(byEntry.begin(), byEntry.end(), e, EntryLess{});
            int earlier = -1;
            // An earlier loop through this vertex is looked for before any unplaced segment, so
            // loops that touch end up as one.
            for (auto it = range.first; it != range.second; ++it) {
                const int j = it->second;
                if (loop[j] >= 0 && loop[j] != mark) {
                    earlier = j;
                    break;
                }
            }
            if (earlier >= 0) {
                // Splice the closed loop in: current -> earlier ... last, then
                // go on from the segment that used to lead back to earlier.
                const int oldMark = loop[earlier];
                // The segment that led to earlier ends at the same vertex e, so the next turn
                // searches the same range again. With segments 10-11, 11-10, 11-12 and 12-11, the
                // first two close a loop; the walk from segment 2 then splices it in, giving the
                // order 0, 2, 3, 1 and the outline 10, 11, 12, 11.
                int last = -1;
                for (int j = 0; j < m; ++j) {
                    if (loop[j] == oldMark) {
                        loop[j] = mark;
                        if (successor[j] == earlier)
                            last = j;
                    }
                }
                if (last < 0)
                    return; // not a closed loop after all; no cap
                successor[current] = earlier;
                current = last;
                continue;
            }
            int chosen = -1;
            for (auto it = range.first; it != range.second; ++it) {
                const int j = it->second;
                // A placed segment of this loop is passed over unless it is first, the only one
                // that may close the loop.
                if (loop[j] < 0 || j == first) {
                    chosen = j;
                    break;
                }
            }
            if (chosen < 0)
                return; // an open chain: the cut surface is not closed
            successor[current] = chosen;
            if (chosen == first)
                break;
            loop[chosen] = mark;
            current = chosen;
        }
    }

    // Follows the links from segment 0 until they return to it. A loop that shares no vertex with
    // this one is not part of the output.
    int s = 0;
    for (int k = 0; k < m; ++k) {
        out.push_back(_segments[s].entry);
        s = successor[s];
        if (s == 0)
            break;
    }
}

bool KtPlaneCutter::capPolygon(std::vector<KtPoint>& polygon) const {
    std::vector<int> cap;
    capOutline(cap);
    if (cap.size() < 3)
        return false;
    polygon.reserve(cap.size());
    for (int index : cap)
        polygon.push_back(_vertices[index].position);
    return true;
}

void KtPlaneCutter::results(std::vector<std::vector<KtPoint>>& polygons, std::uint64_t capTag,
                            std::vector<std::uint64_t>& tags) const {
    polygons.clear();
    tags.clear();
    // Indices become positions here, so callers get separate lists without shared vertices.
    for (const KeptPolygon& kept : _kept) {
        std::vector<KtPoint> polygon;
        polygon.reserve(kept.vertices.size());
        for (int index : kept.vertices)
            polygon.push_back(_vertices[index].position);
        polygons.push_back(std::move(polygon));
        tags.push_back(kept.tag);
    }
    std::vector<KtPoint> cap;
    // The cap and its tag are added together, so polygons[i] and tags[i] stay matched.
    if (capPolygon(cap)) {
        polygons.push_back(std::move(cap));
        tags.push_back(capTag);
    }
}

// Builds the result in standard vectors through the other overload, then copies it element by
// element into the toolkit arrays.
void KtPlaneCutter::results(KtDArray<KtArray<KtPoint>>& polygons, std::uint64_t capTag,
                            KtDArray<std::uint64_t>& tags) const {
    std::vector<std::vector<KtPoint>> lists;
    std::vector<std::uint64_t> listTags;
    results(lists, capTag, listTags);
    polygons.resize(0);
    tags.resize(0);
    polygons.resize(int(lists.size()));
    tags.resize(int(listTags.size()));
    for (int i = 0; i < int(lists.size()); ++i) {
        const std::vector<KtPoint>& list = lists[i];
        KtArray<KtPoint>& polygon = polygons[i];
        polygon.resize(int(list.size()));
        for (int k = 0; k < int(list.size()); ++k)
            polygon[k] = list[k];
        tags[i] = listTags[i];
    }
}
