// Building the scene model from model data or a graphic model: materials, bodies with their
// parents and placements, slider groups and geometry, then the finishing passes, among them the
// merge of normals of coincident vertices across bodies.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "math/KtCoordSystem.h"
#include "math/KtSortedBoxNearest.h"
#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "model/KaPtrList.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTexelCoverage.h"
#include "scene/KagVertex.h"
#include "scene/KagWorkThreads.h"
#include "toolkit/KtMessageList.h"

namespace {

// A vertex of the normal merge: its body, the normal summed so far and its own normal, both in
// the model frame.
struct VertexInfo {
    KagVertex* vertex;
    int body;
    KtPoint sum;
    KtPoint own;
};

KtPoint rotated(const KtPoint& n, const KtCoordSystem& m) {
    return KtPoint(n.x * m(0, 0) + n.y * m(1, 0) + n.z * m(2, 0),
                   n.x * m(0, 1) + n.y * m(1, 1) + n.z * m(2, 1),
                   n.x * m(0, 2) + n.y * m(1, 2) + n.z * m(2, 2));
}

// n times the transpose of m's rotation part.
KtPoint rotatedBack(const KtPoint& n, const KtCoordSystem& m) {
    return KtPoint(n.x * m(0, 0) + n.y * m(0, 1) + n.z * m(0, 2),
                   n.x * m(1, 0) + n.y * m(1, 1) + n.z * m(1, 2),
                   n.x * m(2, 0) + n.y * m(2, 1) + n.z * m(2, 2));
}

// The positions, in ascending order, of the points that lie within twice the tolerance of the
// bounding box of another body's points: every pair of points of two bodies at most the
// tolerance apart is among them (the margin covers the rounding of the distance test). Points
// that are not numbers are in no box.
std::vector<int> verticesNearOtherBodies(const KtDArray<KtPoint>& points,
                                         const std::vector<VertexInfo>& info, int bodyCount,
                                         float tolerance) {
    struct Box {
        float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
        float hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        bool empty() const { return !(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]); }
    };
    std::vector<Box> boxes(size_t(bodyCount > 0 ? bodyCount : 0));
    for (size_t i = 0; i < info.size(); ++i) {
        const KtPoint& p = points[int(i)];
        const float c[3] = {p.x, p.y, p.z};
        if (std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2]))
            continue;
        Box& box = boxes[size_t(info[i].body)];
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], c[a]);
            box.hi[a] = std::max(box.hi[a], c[a]);
        }
    }
    const float margin = 2.0f * std::fabs(tolerance);
    for (Box& box : boxes)
        if (!box.empty())
            for (int a = 0; a < 3; ++a) {
                box.lo[a] -= margin;
                box.hi[a] += margin;
            }
    auto overlap = [](const Box& a, const Box& b) {
        for (int k = 0; k < 3; ++k)
            if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k])
                return false;
        return true;
    };
    // Each body's neighbours: the other bodies whose widened boxes meet its own.
    std::vector<std::vector<int>> neighbours(boxes.size());
    for (size_t a = 0; a < boxes.size(); ++a)
        for (size_t b = a + 1; b < boxes.size(); ++b)
            if (!boxes[a].empty() && !boxes[b].empty() && overlap(boxes[a], boxes[b])) {
                neighbours[a].push_back(int(b));
                neighbours[b].push_back(int(a));
            }
    std::vector<int> near;
    for (size_t i = 0; i < info.size(); ++i) {
        const KtPoint& p = points[int(i)];
        for (int other : neighbours[size_t(info[i].body)]) {
            const Box& box = boxes[size_t(other)];
            if (p.x >= box.lo[0] && p.x <= box.hi[0] && p.y >= box.lo[1] && p.y <= box.hi[1] &&
                p.z >= box.lo[2] && p.z <= box.hi[2]) {
                near.push_back(int(i));
                break;
            }
        }
    }
    return near;
}

// The cell of a point, as the nearest-pair search gives it.
struct CellBox {
    int i, j, k;
};

bool sameCell(const CellBox& a, const CellBox& b) {
    return a.i == b.i && a.j == b.j && a.k == b.k;
}

bool cellBefore(const CellBox& a, const CellBox& b) {
    if (a.i != b.i)
        return a.i < b.i;
    if (a.j != b.j)
        return a.j < b.j;
    return a.k < b.k;
}

// The forward neighbours of a cell, in the order the pair walk visits them: each cell meets
// itself and these 13, and so every pair of neighbouring cells meets once.
const int kForward[13][3] = {{0, 0, 1},  {0, 1, -1}, {0, 1, 0},   {0, 1, 1},  {1, -1, -1},
                             {1, -1, 0}, {1, -1, 1}, {1, 0, -1},  {1, 0, 0},  {1, 0, 1},
                             {1, 1, -1}, {1, 1, 0},  {1, 1, 1}};

// How many vertices ahead the merge asks for a vertex's memory before it reads or writes it.
constexpr int kVerticesAhead = 8;

// Below this many points the merge stays on the calling thread; the sums of the points near
// other bodies, each of which looks up and reads some 27 cells, go to threads from fewer.
constexpr size_t kPointsForThreads = 20000;
constexpr size_t kNearPointsForThreads = 2000;
constexpr unsigned kMostMergeThreads = 4;

// Four floats (or ints) side by side: one SSE register, which every x86-64 processor has.
typedef float Floats4 __attribute__((vector_size(16)));
typedef int Ints4 __attribute__((vector_size(16)));

// The merge's points in the search's order, one array per coordinate, so that a block of a
// cell's points loads into a few registers and a giver point is read once for the whole block.
// `runEnd` is, for each point, the position after the run of its body's points in its cell.
struct MergeLanes {
    std::vector<float> x, y, z, nx, ny, nz;
    std::vector<int> body, runEnd;
};

// The points a block holds: three registers of four (with the sums and the giver point, about
// as many as the processor's sixteen registers hold).
constexpr int kBlockVectors = 3;
constexpr int kBlockPoints = 4 * kBlockVectors;

// Adds to the block's sums the own normals of the giver points from `y` to `end` of other
// bodies at most the tolerance apart, giver point after giver point. With one body in the
// block (`body`), runs of that body are stepped over whole; in a block of several bodies
// (Mixed) each lane checks the giver's body.
template <int V, bool Mixed>
void addGivers(const MergeLanes& in, int y, int end, int body, const Floats4* px,
               const Floats4* py, const Floats4* pz, const Ints4* pb, float squared, Floats4* sx,
               Floats4* sy, Floats4* sz) {
    const float* gx = in.x.data();
    const float* gy = in.y.data();
    const float* gz = in.z.data();
    const float* gnx = in.nx.data();
    const float* gny = in.ny.data();
    const float* gnz = in.nz.data();
    const int* gbody = in.body.data();
    for (; y < end; ++y) {
        if (!Mixed && gbody[y] == body) {
            y = in.runEnd[size_t(y)] - 1; // the block's own body gives nothing
            continue;
        }
        const float qx = gx[y], qy = gy[y], qz = gz[y];
        const float ox = gnx[y], oy = gny[y], oz = gnz[y];
        for (int v = 0; v < V; ++v) {
            const Floats4 dx = px[v] - qx, dy = py[v] - qy, dz = pz[v] - qz;
            Ints4 near = dx * dx + dy * dy + dz * dz <= squared;
            if (Mixed)
                near &= pb[v] != gbody[y];
            sx[v] = near ? sx[v] + ox : sx[v];
            sy[v] = near ? sy[v] + oy : sy[v];
            sz[v] = near ? sz[v] + oz : sz[v];
        }
    }
}

// Adds to the sums of the block's points (`count` points from `from` on, at most 4 * V) the
// own normals of the givers' points of other bodies at most the tolerance apart, giver point
// after giver point: each point's sum takes its additions in the order a point at a time
// would. A pair that does not count leaves the sum as it is, by a select, not by adding zero
// (-0 + 0 is +0). Lanes past `count` have no position (NaN) and so take nothing.
template <int V>
void gatherBlock(const MergeLanes& in, int from, int count, const int* givers, int giverCount,
                 const int* first, float squared, std::vector<KtPoint>& sums) {
    float lane[6][4 * V];
    int bodies[4 * V];
    for (int l = 0; l < 4 * V; ++l) {
        const bool real = l < count;
        const size_t at = size_t(from + (real ? l : 0));
        lane[0][l] = real ? in.x[at] : NAN;
        lane[1][l] = real ? in.y[at] : NAN;
        lane[2][l] = real ? in.z[at] : NAN;
        lane[3][l] = sums[at].x;
        lane[4][l] = sums[at].y;
        lane[5][l] = sums[at].z;
        bodies[l] = real ? in.body[at] : -1;
    }
    Floats4 px[V], py[V], pz[V], sx[V], sy[V], sz[V];
    Ints4 pb[V];
    for (int v = 0; v < V; ++v) {
        std::memcpy(&px[v], &lane[0][4 * v], sizeof(Floats4));
        std::memcpy(&py[v], &lane[1][4 * v], sizeof(Floats4));
        std::memcpy(&pz[v], &lane[2][4 * v], sizeof(Floats4));
        std::memcpy(&sx[v], &lane[3][4 * v], sizeof(Floats4));
        std::memcpy(&sy[v], &lane[4][4 * v], sizeof(Floats4));
        std::memcpy(&sz[v], &lane[5][4 * v], sizeof(Floats4));
        std::memcpy(&pb[v], &bodies[4 * v], sizeof(Ints4));
    }
    const bool mixed = in.runEnd[size_t(from)] < from + count;
    for (int g = 0; g < giverCount; ++g) {
        const int y = first[givers[g]], end = first[givers[g] + 1];
        if (mixed)
            addGivers<V, true>(in, y, end, 0, px, py, pz, pb, squared, sx, sy, sz);
        else
            addGivers<V, false>(in, y, end, bodies[0], px, py, pz, pb, squared, sx, sy, sz);
    }
    for (int v = 0; v < V; ++v) {
        std::memcpy(&lane[3][4 * v], &sx[v], sizeof(Floats4));
        std::memcpy(&lane[4][4 * v], &sy[v], sizeof(Floats4));
        std::memcpy(&lane[5][4 * v], &sz[v], sizeof(Floats4));
    }
    for (int l = 0; l < count; ++l)
        sums[size_t(from + l)] = KtPoint(lane[3][l], lane[4][l], lane[5][l]);
}

// Sums the normals of every pair of points of different bodies at most the tolerance apart:
// each point of a pair adds the other's own normal. The order of the additions is that of a
// walk over the cells in ascending order that meets each cell with itself (a before b) and its
// 13 forward neighbours (the neighbour's points outside): the sums then grow in the same order
// as with a search over all the points. In that walk a point takes, in this order, the points
// of each earlier cell that has its cell as a forward neighbour (in cell order), the other
// points of its own cell, then the points of its cell's forward neighbours (in the order
// above), each cell's points in ascending order. So each point's sum is gathered on its own,
// from read-only points and own normals, with the same additions as the walk gives it: the
// cells are shared among a few threads on a large model, and every sum comes out the same to
// the bit. All points of a cell share its givers, so a cell's points are gathered a block at
// a time; a cell's points keep the model's order, body after body, so for a block of one body
// a run of its body is stepped over whole.
void sumNormalsOfNearPairs(MergeLanes& lanes, const std::vector<CellBox>& cells,
                           std::vector<KtPoint>& sums, float tolerance) {
    const float squared = tolerance * tolerance;
    // The distinct cells in ascending order, each with its first point.
    std::vector<CellBox> boxes;
    std::vector<int> first;
    for (int k = 0; k < int(cells.size()); ++k)
        if (k == 0 || !sameCell(cells[size_t(k)], cells[size_t(k) - 1])) {
            boxes.push_back(cells[size_t(k)]);
            first.push_back(k);
        }
    first.push_back(int(cells.size()));
    auto cellIndex = [&](const CellBox& want) {
        auto at = std::lower_bound(boxes.begin(), boxes.end(), want, cellBefore);
        return at != boxes.end() && sameCell(*at, want) ? int(at - boxes.begin()) : -1;
    };
    lanes.runEnd.resize(sums.size());
    for (size_t c = 0; c + 1 < first.size(); ++c)
        for (int end = first[c + 1], k = end - 1; k >= first[c]; --k)
            lanes.runEnd[size_t(k)] =
                k + 1 < end && lanes.body[size_t(k) + 1] == lanes.body[size_t(k)]
                    ? lanes.runEnd[size_t(k) + 1]
                    : k + 1;
    auto gatherCell = [&](int c) {
        const CellBox box = boxes[size_t(c)];
        // The cells that give to this cell's points, in the order they give.
        int givers[27];
        int count = 0;
        for (const auto& d : kForward) {
            const int back = cellIndex(CellBox{box.i - d[0], box.j - d[1], box.k - d[2]});
            if (back >= 0)
                givers[count++] = back;
        }
        std::sort(givers, givers + count);
        givers[count++] = c;
        for (const auto& d : kForward) {
            const int ahead = cellIndex(CellBox{box.i + d[0], box.j + d[1], box.k + d[2]});
            if (ahead >= 0)
                givers[count++] = ahead;
        }
        for (int x = first[size_t(c)]; x < first[size_t(c) + 1];) {
            const int size = std::min(first[size_t(c) + 1] - x, kBlockPoints);
            // As few registers as hold the block: the last block of a cell may be short.
            switch ((size + 3) / 4) {
            case 3:
                gatherBlock<3>(lanes, x, size, givers, count, first.data(), squared, sums);
                break;
            case 2:
                gatherBlock<2>(lanes, x, size, givers, count, first.data(), squared, sums);
                break;
            default:
                gatherBlock<1>(lanes, x, size, givers, count, first.data(), squared, sums);
                break;
            }
            x += size;
        }
    };
    const int cellCount = int(boxes.size());
    std::atomic<int> next{0};
    auto work = [&] {
        constexpr int kChunk = 64;
        for (int from; (from = next.fetch_add(kChunk)) < cellCount;)
            for (int c = from; c < cellCount && c < from + kChunk; ++c)
                gatherCell(c);
    };
    KagRunOnThreads(KagBuildThreads(sums.size(), kNearPointsForThreads, kMostMergeThreads), work);
}

// Below this many elements over all the bodies a step of every body stays on the calling
// thread; above, a few threads share the bodies.
constexpr size_t kElementsForBodyThreads = 20000;
constexpr unsigned kMostBodyThreads = 4;
// A step whose every body costs much beside the start of a thread (building a body's geometry,
// finishing it and making its render data) takes as many threads as the machine has: a few
// threads would leave the wall set by their share of the bodies.
constexpr unsigned kMostLongBodyThreads = 64;

// Calls step(b) for every body from id `from` on. Each body's step reads and writes that body
// alone (materials and slider groups only read), so on a large model a few threads share the
// bodies, those with the most elements first; every body comes out as a step on one thread
// makes it.
template <typename Step>
void forEachBody(const KtArray<KagBody*>& bodies, int from, Step step) {
    std::vector<KagBody*> each;
    size_t elements = 0;
    for (int i = std::max(from, 0); i < bodies.count(); ++i)
        if (KagBody* b = bodies[i]) {
            each.push_back(b);
            elements += size_t(std::max(b->elementCount, 0));
        }
    KagShareLargestFirst(KagBuildThreads(elements, kElementsForBodyThreads, kMostBodyThreads),
                         std::move(each), [](const KagBody* b) { return b->elementCount; }, step);
}

// The same, each body's render data then rebuilt, or (with a deferring context) noted for the
// context's rebuild in the order of the bodies, as a step and rebuild body after body notes
// them.
template <typename Step>
void forEachBodyThenRebuild(const KtArray<KagBody*>& bodies, int from,
                            KagBodyUpdateContext& context, Step step) {
    const bool deferring = context.deferring();
    forEachBody(bodies, from, [&](KagBody* b) {
        step(b);
        if (!deferring)
            b->rebuildRenderData(context);
    });
    if (deferring)
        for (int i = std::max(from, 0); i < bodies.count(); ++i)
            if (bodies[i])
                bodies[i]->rebuildRenderData(context);
}

bool hasTexturedElements(const KagBody& b) {
    for (int i = 0; i < b.elementCount; ++i) {
        const Kag_BodyElement* e = b.elements[i];
        const int type = e ? e->elementType() : -1;
        if (type == Kag_BodyElement::TexturedPolygonType ||
            type == Kag_BodyElement::TexturedTMeshType)
            return true;
    }
    return false;
}

// Every body's bounds and render data, as KagModel::refreshBodies gives them.
void refreshBodiesOf(const KtArray<KagBody*>& bodies, KagBodyUpdateContext& context) {
    forEachBodyThenRebuild(bodies, 1, context, [](KagBody* b) { b->updateBoundingBox(); });
}

// The element lists of every body under the root, and the translucent-subtree flags, as the
// root's refreshTranslucency with the context gives them: the lists of all bodies on threads,
// the render data noted (or rebuilt) parents first, then the flags children first. A tree that
// names a body twice is refreshed the one-thread way.
void refreshTranslucencyOf(const KtArray<KagBody*>& bodies, KagBodyUpdateContext& context) {
    if (bodies.count() == 0 || !bodies[0])
        return;
    std::vector<KagBody*> order; // parents before children, each body's children in order
    std::unordered_set<const KagBody*> seen;
    std::vector<KagBody*> stack = {bodies[0]};
    while (!stack.empty()) {
        KagBody* b = stack.back();
        stack.pop_back();
        if (!seen.insert(b).second) {
            bodies[0]->refreshTranslucency(&context);
            return;
        }
        order.push_back(b);
        for (int i = b->children.count() - 1; i >= 0; --i)
            stack.push_back(b->children[i]);
    }
    KtDArray<KagBody*> tree;
    tree.resize(int(order.size()));
    for (size_t k = 0; k < order.size(); ++k)
        tree[int(k)] = order[k];
    forEachBodyThenRebuild(tree, 0, context, [](KagBody* b) { b->partitionElementLists(); });
    for (auto b = order.rbegin(); b != order.rend(); ++b)
        (*b)->updateTranslucentSubtree();
}

// The trimmed name of a record.
KtStr trimmed(const KtStr& name) {
    KtStr s = name;
    if (!s.isNull()) {
        s.trimLeading(false);
        s.trimTrailing();
    }
    return s;
}

} // namespace

namespace {

// The finishing steps up to the merge of normals across bodies: the lists trimmed, each body's
// build vertices adopted, its normals summed and its elements sorted by material (the body's
// render data then rebuilt, or noted, with a context), and the merge.
void finishBodiesUpToMerge(KagModel& model, KagBodyUpdateContext* context) {
    KtDArray<KagBody*>& bodies = model.bodies;
    bodies.trimTrailingNulls();
    model.materials.trimTrailingNulls();
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->trimElements();
    // Each body's steps touch that body alone: a large model's bodies are shared among threads.
    const auto step = [](KagBody* b) {
        b->adoptBuildVertices();
        b->accumulateVertexNormals();
        b->sortElementsByMaterial();
    };
    if (context)
        forEachBodyThenRebuild(bodies, 1, *context, step);
    else
        forEachBody(bodies, 1, step);
    int withVertices = 0;
    for (int i = 1; i < bodies.count(); ++i)
        withVertices += bodies[i] && bodies[i]->vertices.count() > 0 ? 1 : 0;
    if (withVertices > 1 && model.combineVertexNormals)
        model.mergeVertexNormals();
}

// The normalizing (the root has no vertices of its own), the built-in materials and the
// dominant material of one body, as normalizeVertices and attachBuiltInMaterials give them.
void finishBodyAfterMerge(KagModel& model, const KagBody* root, KagBody* b) {
    if (b != root) {
        b->normalizeVertexNormals();
        b->replaySmoothUpdates();
    }
    b->builtInMaterials = &model.builtInMaterials;
    b->updateDominantMaterial();
}

// The bodies under the root, parents before children and each body's children in order; false
// when the tree names a body twice or a body that is not in the list, or leaves out a body of
// the list.
bool treeOrderOf(const KtArray<KagBody*>& bodies, std::vector<KagBody*>& order) {
    order.clear();
    if (bodies.count() == 0 || !bodies[0])
        return false;
    std::unordered_set<const KagBody*> listed, seen;
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            listed.insert(bodies[i]);
    std::vector<KagBody*> stack = {bodies[0]};
    while (!stack.empty()) {
        KagBody* b = stack.back();
        stack.pop_back();
        if (!listed.count(b) || !seen.insert(b).second)
            return false;
        order.push_back(b);
        for (int i = b->children.count() - 1; i >= 0; --i)
            stack.push_back(b->children[i]);
    }
    return order.size() == listed.size();
}

// A model's finishing passes with each body's render data built once at the end, as
// finishBuild, refreshBodiesOf and refreshTranslucencyOf under a deferring context give them.
// After the merge every body's remaining steps (normalizing, the translucency of its textured
// elements, its bounds, its element lists and its render data) touch that body alone, so they
// run body after body in one pass on as many threads as the machine has, rather than as one
// pass of threads per step with a wait for the slowest body between. The textured elements'
// translucency shares the texture tables: one body at a time classifies its elements. The
// subtree flags follow, children first, on the calling thread. Bodies pending in the context
// are rebuilt at the end; the context is then no longer deferring.
void finishAndRebuild(KagModel& model, KagBodyUpdateContext& context) {
    KtDArray<KagBody*>& bodies = model.bodies;
    std::vector<KagBody*> order;
    if (!treeOrderOf(bodies, order)) {
        // The steps one after the other, as the one-thread refresh gives them.
        context.setDeferring(true);
        model.finishBuild(context);
        refreshBodiesOf(bodies, context);
        refreshTranslucencyOf(bodies, context);
        context.setDeferring(false);
        return;
    }
    finishBodiesUpToMerge(model, nullptr);
    KagBody* root = bodies[0];
    // A body with textured elements also classifies them against its textures, which costs
    // about as much as its render data: it counts double, so that it is taken early.
    struct Finish {
        KagBody* body;
        bool textured;
        long weight;
    };
    std::vector<Finish> each;
    size_t elements = 0;
    for (int i = 0; i < bodies.count(); ++i)
        if (KagBody* b = bodies[i]) {
            const bool textured = hasTexturedElements(*b);
            const long count = std::max(b->elementCount, 0);
            each.push_back(Finish{b, textured, textured ? 2 * count : count});
            elements += size_t(count);
        }
    std::mutex coverage;
    KagTexelCoverageCache cache;
    KagShareLargestFirst(
        KagBuildThreads(elements, kElementsForBodyThreads, kMostLongBodyThreads), std::move(each),
        [](const Finish& f) { return f.weight; },
        [&](const Finish& f) {
            KagBody* b = f.body;
            finishBodyAfterMerge(model, root, b);
            if (f.textured) {
                const std::lock_guard<std::mutex> lock(coverage);
                b->classifyTexturedElements(cache);
            }
            if (b != root)
                b->updateBoundingBox();
            b->partitionElementLists();
            KagBodyUpdateContext now;
            b->rebuildRenderData(now);
        });
    cache.clear();
    for (auto b = order.rbegin(); b != order.rend(); ++b)
        (*b)->updateTranslucentSubtree();
    context.setDeferring(false);
}

} // namespace

void KagModel::_link(KagBody* b, KagBody* p) {
    b->setParent(p);
    b->model = this;
    b->updateRestTransforms();
    b->setParentId(p->id());
    p->children.append(b);
}

void KagModel::build(const KaGraphicModel& model) {
    auto data = std::make_unique<KaModelData>();
    data->fromGraphicModel(model, true);
    _buildFromConverted(std::move(data));
}

void KagModel::_buildFromConverted(std::unique_ptr<KaModelData> data) {
    KagBodyUpdateContext context;
    if (!_buildFromRecords(*data))
        return;
    // The finishing passes read only the bodies: the converted copy goes before they add the
    // bodies' arrays, so that the two are not held at once.
    data.reset();
    _finishBuildFromRecords(context);
}

void KagModel::build(const KaModelData& data) {
    KagBodyUpdateContext context;
    build(data, context);
}

void KagModel::build(const KaModelData& data, KagBodyUpdateContext& context) {
    if (_buildFromRecords(data))
        _finishBuildFromRecords(context);
}

bool KagModel::_buildFromRecords(const KaModelData& data) {
    if (data.skin) {
        KtReportError("A skin file cannot be loaded as a model.");
        return false;
    }
    const KtMessageMark mark = KtDefaultMessageList.mark();
    clear();
    createDefaults();
    combineVertexNormals = data.combineVertexNormals;

    materials.resize(data.materials.count());
    for (int i = 0; i < data.materials.count(); ++i) {
        materials[i] = new KagMaterial(*data.materials[i], i + 1);
        if (KtDefaultMessageList.errorSince(mark)) {
            clear();
            return false;
        }
    }
    _buildBodies(data);
    if (KtDefaultMessageList.errorSince(mark)) {
        clear();
        return false;
    }
    buildSliderGroups(data.sliderGroups);
    _addGeometryRecords(data);
    return true;
}

void KagModel::_finishBuildFromRecords(KagBodyUpdateContext& context) {
    finishAndRebuild(*this, context);
    empty = false;
}

void KagModel::_buildBodies(const KaModelData& data) {
    // Every id is checked before one sizes the table: a file may give any int.
    std::vector<int> ids;
    std::set<int> taken = {0};
    long long running = 1;
    for (int i = 0; i < data.bodies.count(); ++i) {
        if (!KaMDNextBodyId(*data.bodies[i], running, taken))
            return;
        ids.push_back(int(running));
        taken.insert(int(running++));
    }
    bodies.resize(data.maxBodyId() + 1);
    int largest = 0;
    for (int i = 0; i < data.bodies.count(); ++i) {
        const KaMDBody& record = *data.bodies[i];
        int parentId = -1;
        if (record.parentName == "GLOBAL") {
            parentId = 0;
        } else {
            for (int k = 0; k < bodies.count() && parentId < 0; ++k)
                if (bodies[k] && bodies[k]->name() == record.parentName)
                    parentId = k;
        }
        if (parentId < 0) {
            KaMDReportMissingParent(record);
            return;
        }
        const int id = ids[size_t(i)];
        auto* b = new KagBody();
        b->setId(id);
        b->setParentId(parentId);
        b->setName(trimmed(record.name));
        b->model = this;
        record.coordSystem(b->localTransform);
        b->baseTransform = b->localTransform;
        b->updateRestTransforms();
        if (id >= bodies.count())
            bodies.resize(id + 11);
        bodies[id] = b;
        ++bodyCount;
        largest = id > largest ? id : largest;
    }
    bodies.resize(largest + 1);
    for (int id = 1; id < bodies.count(); ++id)
        if (KagBody* b = bodies[id])
            _link(b, bodies[b->storedParentId()]);
}

void KagModel::addModelData(const KaModelData& data) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    combineVertexNormals = data.combineVertexNormals;
    const int first = highestMaterialIndex() + 1;
    for (int i = 0; i < data.materials.count(); ++i) {
        const int index = first + i;
        if (materials.count() < index)
            materials.resize(index);
        delete materials[index - 1];
        materials[index - 1] = new KagMaterial(*data.materials[i], index);
        if (KtDefaultMessageList.errorSince(mark)) {
            clear();
            return;
        }
    }
    addGeometry(data);
    empty = false;
}

void KagModel::addGeometry(const KaModelData& data) {
    _addGeometryRecords(data);
    _finish();
}

// Each record builds into its body alone, reading the other bodies' names and ids only: the
// bodies of a large model are built on threads, each body's records in their order on one
// thread, and the warnings of each record are given out in record order once all are built. A
// vertex set that records of two bodies use keeps the build on one thread (walking the set's
// effect lists is not safe from two threads at once).
void KagModel::_addGeometryRecords(const KaModelData& data) {
    const int count = data.geometries.count();
    std::vector<KagBody*> target(size_t(std::max(count, 0)), nullptr);
    std::vector<const KaMDVertices*> setOf(target.size(), nullptr);
    struct Job {
        KagBody* body;
        std::vector<int> records;
        long elements;
    };
    std::vector<Job> jobs;
    std::unordered_map<const KagBody*, size_t> jobOf;
    std::unordered_map<const KaMDVertices*, const KagBody*> userOf;
    bool sharedSet = false;
    size_t elements = 0;
    for (int g = 0; g < count; ++g) {
        const KaMDGeometry& record = *data.geometries[g];
        KagBody* b = findBody(record.body.chars());
        if (!b)
            continue;
        const KaMDVertices* set = nullptr;
        for (int v = 0; v < data.vertexSets.count() && !set; ++v)
            if (data.vertexSets[v]->name == record.vertices)
                set = data.vertexSets[v];
        target[size_t(g)] = b;
        setOf[size_t(g)] = set;
        if (set && !userOf.emplace(set, b).second && userOf[set] != b)
            sharedSet = true;
        long groupElements = 0;
        KtDLListReadCursor cursor(record.materialGroups);
        for (int k = 0; k < record.materialGroups.count() && !cursor.atEnd(); ++k, cursor.next())
            if (const KaMDMaterialGroup* group =
                    *static_cast<KaMDMaterialGroup* const*>(cursor.data()))
                groupElements += group->elementCount();
        elements += size_t(groupElements);
        const auto job = jobOf.emplace(b, jobs.size());
        if (job.second)
            jobs.push_back(Job{b, {}, 0});
        jobs[job.first->second].records.push_back(g);
        jobs[job.first->second].elements += groupElements;
    }
    auto build = [&](int g, KagBuildMessages* messages) {
        const KaMDGeometry& record = *data.geometries[g];
        target[size_t(g)]->buildGeometry(record.materialGroups, setOf[size_t(g)],
                                         record.textureCoords, bodies, materials, sliderGroups,
                                         messages);
    };
    const unsigned threads =
        sharedSet ? 1u : KagBuildThreads(elements, kElementsForBodyThreads, kMostLongBodyThreads);
    if (threads < 2 || jobs.size() < 2) {
        for (int g = 0; g < count; ++g)
            if (target[size_t(g)])
                build(g, nullptr);
        return;
    }
    std::vector<size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<KagBuildMessages> messages(target.size());
    KagShareLargestFirst(
        threads, std::move(order), [&](size_t j) { return jobs[j].elements; },
        [&](size_t j) {
            for (int g : jobs[j].records)
                build(g, &messages[size_t(g)]);
        });
    for (KagBuildMessages& m : messages)
        m.emit();
}

void KagModel::addGraphicModel(const KaGraphicModel& model) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    combineVertexNormals = model.combineVertexNormals;
    const int h = highestMaterialIndex();
    bool failed = false;
    KaForEachPtr(model.materials, [&](const KaMaterial* m) {
        if (failed)
            return;
        const int index = h + m->id;
        if (index < 1)
            return;
        if (materials.count() < index)
            materials.resize(index);
        delete materials[index - 1];
        materials[index - 1] = new KagMaterial(*m);
        materials[index - 1]->index = index;
        failed = KtDefaultMessageList.errorSince(mark);
    });
    if (failed) {
        clear();
        return;
    }
    auto add = [&](const auto& list, auto factory) {
        for (const auto* e : list)
            if (KagBody* b = body(e->bodyId))
                (b->*factory)(*e, material(h + e->materialId), sliderGroups);
    };
    add(model.polygons, &KagBody::addPolygon);
    add(model.texturedPolygons, &KagBody::addTexturedPolygon);
    add(model.flexiblePolygons, &KagBody::addFlexiblePolygon);
    add(model.tmeshes, &KagBody::addTMesh);
    add(model.texturedTMeshes, &KagBody::addTexturedTMesh);
    _finish();
    empty = false;
}

void KagModel::_finish() {
    KagBodyUpdateContext context;
    finishAndRebuild(*this, context);
}

void KagModel::finishBuild() {
    KagBodyUpdateContext context;
    finishBuild(context);
}

void KagModel::finishBuild(KagBodyUpdateContext& context) {
    finishBodiesUpToMerge(*this, &context);
    KagBody* root = bodies.count() > 0 ? bodies[0] : nullptr;
    forEachBody(bodies, 0, [&](KagBody* b) { finishBodyAfterMerge(*this, root, b); });
    // The textured elements' translucency shares the texture tables: on the calling thread, for
    // the bodies that have any (the others have nothing to classify).
    KagTexelCoverageCache cache;
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && hasTexturedElements(*bodies[i]))
            bodies[i]->classifyTexturedElements(cache);
    cache.clear();
}

void KagModel::mergeVertexNormals() {
    std::vector<KtCoordSystem> global;
    _globalTransforms(global);
    // Each body's vertices take the places from firstOf[id] on, body after body; on a large
    // model the bodies are gathered (and their sums written back) on a few threads, each
    // vertex's values the same on any thread.
    std::vector<int> firstOf(size_t(bodies.count()) + 1, 0);
    std::vector<int> withVertices;
    for (int id = 0; id < bodies.count(); ++id) {
        const int count = id > 0 && bodies[id] ? bodies[id]->vertices.count() : 0;
        firstOf[size_t(id) + 1] = firstOf[size_t(id)] + count;
        if (count > 0)
            withVertices.push_back(id);
    }
    const int total = firstOf.back();
    std::vector<VertexInfo> info(static_cast<size_t>(total));
    KtDArray<KtPoint> points;
    points.resize(total);
    const unsigned threads = KagBuildThreads(size_t(total), kPointsForThreads, kMostMergeThreads);
    const auto vertexCount = [&](int id) { return bodies[id]->vertices.count(); };
    KagShareLargestFirst(threads, withVertices, vertexCount, [&](int id) {
        const KagBody* b = bodies[id];
        const int count = b->vertices.count();
        const KtCoordSystem& m = global[size_t(id)];
        for (int v = 0, at = firstOf[size_t(id)]; v < count; ++v, ++at) {
            // The vertices lie apart in memory: the next ones are fetched while this one is read.
            if (v + kVerticesAhead < count)
                __builtin_prefetch(b->vertices[v + kVerticesAhead]);
            KagVertex* vertex = b->vertices[v];
            const KtPoint n = rotated(vertex->normal, m);
            KtTransformPoint(points[at], vertex->position(), m);
            info[size_t(at)] = VertexInfo{vertex, id, n, n};
        }
    });
    // Only vertices of different bodies merge: the search runs over the vertices that lie near
    // another body's box. They keep their order, so the pairs are visited, and the normals
    // summed, in the order a search over all vertices would give.
    const float tolerance = 0.01f;
    std::vector<int> near = verticesNearOtherBodies(points, info, bodies.count(), tolerance);
    auto pointsOf = [&](const std::vector<int>& which) {
        KtDArray<KtPoint> out;
        out.resize(int(which.size()));
        for (size_t k = 0; k < which.size(); ++k)
            out[int(k)] = points[which[k]];
        return out;
    };
    // The search visits the points cell by cell. Laid out in its order, the points and the
    // sums each pair touches lie side by side in memory; within a cell the vertices keep the
    // model's order, so the pairs are visited as before.
    std::vector<CellBox> cells(near.size());
    {
        const KtDArray<KtPoint> unordered = pointsOf(near);
        const KtSortedBoxNearestFunc<KtDArray<KtPoint>> order(unordered, tolerance);
        std::vector<int> byCell(near.size());
        for (size_t k = 0; k < near.size(); ++k) {
            const auto& entry = order.entries()[int(k)];
            byCell[k] = near[size_t(entry.index)];
            cells[k] = CellBox{entry.box.i, entry.box.j, entry.box.k};
        }
        near.swap(byCell);
    }
    // The points, own normals and bodies in the search's order, one array each; the sums so far.
    MergeLanes lanes;
    for (std::vector<float>* a : {&lanes.x, &lanes.y, &lanes.z, &lanes.nx, &lanes.ny, &lanes.nz})
        a->resize(near.size());
    lanes.body.resize(near.size());
    std::vector<KtPoint> sums(near.size());
    for (size_t k = 0; k < near.size(); ++k) {
        const KtPoint& p = points[near[k]];
        const VertexInfo& x = info[size_t(near[k])];
        lanes.x[k] = p.x;
        lanes.y[k] = p.y;
        lanes.z[k] = p.z;
        lanes.nx[k] = x.own.x;
        lanes.ny[k] = x.own.y;
        lanes.nz[k] = x.own.z;
        lanes.body[k] = x.body;
        sums[k] = x.sum;
    }
    sumNormalsOfNearPairs(lanes, cells, sums, tolerance);
    for (size_t k = 0; k < near.size(); ++k)
        info[size_t(near[k])].sum = sums[k];
    KagShareLargestFirst(threads, withVertices, vertexCount, [&](int id) {
        const int end = firstOf[size_t(id) + 1];
        for (int k = firstOf[size_t(id)]; k < end; ++k) {
            if (k + kVerticesAhead < end)
                __builtin_prefetch(info[size_t(k + kVerticesAhead)].vertex, 1);
            const VertexInfo& x = info[size_t(k)];
            x.vertex->normal = rotatedBack(x.sum, global[size_t(x.body)]);
        }
    });
}

void KagModel::mergeAndNormalize() {
    mergeVertexNormals();
    normalizeVertices();
}
