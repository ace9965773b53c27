// Vertex flexing and the propagation of flex weights.
#include "model/KaVertexFlex.h"
#include "model/KaGraphicModel.h"

#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

// Gives vertices that lie together in different bodies blending effects toward one another, and
// spreads such weights to neighbouring vertices inside a body. flexVertices gathers world
// positions into a sorted grid, pulls close entries together pass by pass, and writes effects only
// once a pass moves nothing. propagateFlexWeights works body by body on local positions, linking
// cells along polygon edges and strip triangles and averaging over those links. Both rely on this
// one cell size, which they set to their tolerance before making any key; keys made at different
// sizes must not be mixed.
float cellSize = 0.001f;

// Truncation toward zero, kept inside the int range (non-finite coordinates go to cell 0).
int32_t cellIndex(float c) {
    // With a cell size of 0.001, 0.0014 gives 1.9 and so cell 1, while 0.0016 gives 2.1 and cell
    // 2. Below zero, -0.0014 gives -0.9 and still cell 0, so that cell spans two steps where cells
    // 1 and -1 span one.
    const double v = double(c) / double(cellSize) + 0.5;
    if (!std::isfinite(v))
        return 0;
    // Converting a double outside the int32_t range is undefined, so far coordinates are gathered
    // in the outermost cells instead.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// An empty list gives an empty set, which both operations read as no restriction on bodies.
std::set<int> idSet(const KtList<int>& ids) {
    std::set<int> out;
    KtDLListReadCursor cursor(ids);
    for (; !cursor.atEnd(); cursor.next())
        out.insert(*static_cast<const int*>(cursor.data()));
    return out;
}

// Takes the vertex's own coordinates, so adjacency is built in the body's frame, unlike the cell
// map entries, which hold world positions.
KaFlexCellKey keyOf(const KaVertex& v) {
    return KaFlexCellKey(v.x, v.y, v.z);
}

// The high bits are folded down because the table index uses only the low ones. Different keys may
// share a hash, since the look-up compares the full key.
uint32_t hashOf(const KaFlexCellKey& k) {
    uint64_t h = uint64_t(uint32_t(k.x)) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(uint32_t(k.y)) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(uint32_t(k.z)) * 0x165667B19E3779F9ull;
    return uint32_t(h ^ (h >> 29));
}

// The vertex arrays of the elements of each body, in model order per kind (polygons, textured
// polygons, meshes, textured meshes), gathered by one walk over the model's lists.
struct ArraysByBody {
    // The body id serves directly as the index, so elements whose id lies outside 0 to count - 1
    // are left out. The stored pointers hold only while the model's elements stay in place.
    explicit ArraysByBody(const KaGraphicModel& model) : byBody(size_t(model.bodies.count())) {
        auto add = [&](int id, KtDArray<KaVertex>& v, int kind) {
            if (id >= 0 && size_t(id) < byBody.size())
                byBody[size_t(id)][size_t(kind)].push_back(&v);
        };
        for (KaPolygon* p : model.polygons)
            add(p->bodyId, p->vertices(), 0);
        for (KaTexturedPolygon* p : model.texturedPolygons)
            add(p->bodyId, p->vertices(), 1);
        for (KaTMesh* m : model.tmeshes)
            add(m->bodyId, m->vertices, 2);
        for (KaTexturedTMesh* m : model.texturedTMeshes)
            add(m->bodyId, m->vertices, 3);
    }
    std::vector<std::array<std::vector<KtDArray<KaVertex>*>, 4>> byBody;
};

// One pass: every entry within the tolerance of an entry of a lower neighbour cell moves onto
// it. Returns the number of moves.
int flexPass(KaFlexCellMap& cells, float tolerance) {
    // No offset is negative or all zero, so two cells are compared from the lower one only.
    // Entries of the same cell are not compared, as they already count as together.
    static const int offsets[7][3] = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0},
                                      {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    int n = 0;
    for (const KaFlexCellMap::Cell& c : cells.cells)
        for (const auto& o : offsets) {
            const KaFlexCellKey& key = c.key;
            // Cells at the top of the key range have no upper neighbours.
            if ((o[0] && key.x == INT32_MAX) || (o[1] && key.y == INT32_MAX) ||
                (o[2] && key.z == INT32_MAX))
                continue;
            const int found = cells.find(KaFlexCellKey(key.x + o[0], key.y + o[1], key.z + o[2]));
            if (found < 0)
                continue;
            const KaFlexCellMap::Cell& d = cells.cells[size_t(found)];
            for (int i = c.begin; i < c.end; ++i) {
                const KaFlexCellEntry& e = cells.entries[size_t(i)];
                for (int j = d.begin; j < d.end; ++j) {
                    KaFlexCellEntry& f = cells.entries[size_t(j)];
                    const float dx = f.x - e.x, dy = f.y - e.y, dz = f.z - e.z;
                    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance) {
                        // Only the entry's copy of the position moves, not the vertex. Later
                        // comparisons in this pass see the new position, but the entry stays under
                        // its old cell until group() runs again.
                        f.x = e.x;
                        f.y = e.y;
                        f.z = e.z;
                        ++n;
                    }
                }
            }
        }
    return n;
}

void flagAndSpread(KaFlexAdjacencyMap& cells, int parentId) {
    // All flags are settled before any effect is added, so weights given below travel one ring and
    // no further in this call. The first vertex listed stands for its whole cell.
    for (auto& [key, cell] : cells)
        cell.flag = !cell.vertices.empty() && [](const KaVertex& v) {
            for (int i = 0; i < v.effects().count(); ++i) {
                const int k = v.effects()[i]->kind();
                if (k == Ka_VertexEffect::Flex || k == Ka_VertexEffect::Flex2)
                    return true;
            }
            return false;
        }(*cell.vertices.front());
    for (auto& [key, cell] : cells) {
        if (cell.neighbours.empty())
            continue;
        for (KaVertex* v : cell.vertices) {
            // Vertices that already carry effects keep them. This also covers a strip vertex,
            // which is listed once per triangle but receives its weights at the first visit only.
            if (v->effects().count() != 0)
                continue;
            std::map<int, float> totals;
            for (const KaFlexCellKey& nk : cell.neighbours) {
                // The adjacency functions create a cell for both ends of a link, so this look-up
                // adds none to the map being walked.
                const KaFlexAdjacencyCell& nc = cells[nk];
                if (!nc.flag)
                    continue;
                const KaVertexEffects& fx = nc.vertices.front()->effects();
                for (int i = 0; i < fx.count(); ++i) {
                    if (fx[i]->kind() == Ka_VertexEffect::Flex)
                        totals[parentId] += static_cast<const KaVertexFlexEffect*>(fx[i])->weight;
                    else if (fx[i]->kind() == Ka_VertexEffect::Flex2) {
                        const auto* f2 = static_cast<const KaVertexFlex2Effect*>(fx[i]);
                        totals[f2->bodyId] += f2->weight;
                    }
                }
            }
            // Unflagged neighbours count too and dilute the result. With 4 neighbours, one of them
            // holding a flex weight of 0.5, the vertex gets 0.5 / 4 = 0.125 toward the parent.
            const float count = float(cell.neighbours.size());
            for (const auto& [id, total] : totals)
                KaAddFlexEffect(*v, id, parentId, total / count);
        }
    }
}

} // namespace

KaFlexCellKey::KaFlexCellKey(float px, float py, float pz)
    : x(cellIndex(px)), y(cellIndex(py)), z(cellIndex(pz)) {}

float KaFlexCellSize() {
    return cellSize;
}

// Appends without merging into an effect already there, so callers pass a given body at most once
// per vertex.
void KaAddFlexEffect(KaVertex& vertex, int bodyId, int parentId, float weight) {
    if (bodyId == parentId)
        vertex.addEffect(new KaVertexFlexEffect(weight));
    else
        vertex.addEffect(new KaVertexFlex2Effect(weight, bodyId));
}

void KaFlexCellMap::insert(const KaFlexCellEntry& e) {
    entries.push_back(e);
    _keys.push_back(KaFlexCellKey(e.x, e.y, e.z));
}

void KaFlexCellMap::group() {
    // Keys of entries moved since they were inserted follow their current positions.
    _keys.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        _keys[i] = KaFlexCellKey(entries[i].x, entries[i].y, entries[i].z);
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting by key and then by body id makes both cells and body runs contiguous; stability
    // keeps ties in their former order. Indices are sorted so that entries and keys can be
    // rearranged alike.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const KaFlexCellKey &ka = _keys[size_t(a)], &kb = _keys[size_t(b)];
        if (!(ka == kb))
            return ka < kb;
        return entries[size_t(a)].bodyId < entries[size_t(b)].bodyId;
    });
    std::vector<KaFlexCellEntry> sorted;
    std::vector<KaFlexCellKey> keys;
    sorted.reserve(entries.size());
    keys.reserve(entries.size());
    for (int i : order) {
        sorted.push_back(entries[size_t(i)]);
        keys.push_back(_keys[size_t(i)]);
    }
    entries.swap(sorted);
    _keys.swap(keys);

    cells.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (cells.empty() || !(cells.back().key == _keys[i]))
            cells.push_back(Cell{_keys[i], int(i), int(i)});
        cells.back().end = int(i) + 1;
    }
    // A power of two lets a mask replace the modulo, and at least twice as many slots as cells
    // means that free slots remain to end a probe. For 20 cells the size grows from 16 to 64, as
    // 32 is still below 40.
    size_t size = 16;
    while (size < 2 * cells.size())
        size *= 2;
    _table.assign(size, -1);
    for (size_t c = 0; c < cells.size(); ++c) {
        size_t slot = hashOf(cells[c].key) & (size - 1);
        while (_table[slot] != -1)
            slot = (slot + 1) & (size - 1);
        _table[slot] = int(c);
    }
}

// Repeats the linear probing of group(), so reaching a free slot proves that the key is absent.
int KaFlexCellMap::find(const KaFlexCellKey& key) const {
    if (_table.empty())
        return -1;
    const size_t mask = _table.size() - 1;
    for (size_t slot = hashOf(key) & mask;; slot = (slot + 1) & mask) {
        const int c = _table[slot];
        if (c == -1)
            return -1;
        if (cells[size_t(c)].key == key)
            return c;
    }
}

// Entries point into the array, so it must not be resized while the map is in use.
void KaAddFlexEntries(KaFlexCellMap& cells, KtDArray<KaVertex>& vertices, int bodyId,
                      const KtCoordSystem& world) {
    for (int i = 0; i < vertices.count(); ++i) {
        KtPoint p(vertices[i].x, vertices[i].y, vertices[i].z);
        p *= world;
        cells.insert(KaFlexCellEntry{&vertices[i], bodyId, p.x, p.y, p.z});
    }
}

void KaCollectFlexEntries(KaFlexCellMap& cells, const KaGraphicModel& model, const KaBody& body) {
    const ArraysByBody arrays(model);
    // Descend without recursion, in child-list order, and never visit a body twice (a
    // cycle of child links would otherwise not end).
    std::vector<const KaBody*> stack{&body};
    std::set<const KaBody*> seen;
    while (!stack.empty()) {
        const KaBody* b = stack.back();
        stack.pop_back();
        if (!seen.insert(b).second)
            continue;
        // Leaving here skips group(), so a fresh map has no cells; flexVertices then finds no pair
        // and changes no effect.
        if (!KaCheckBodyChain(b))
            return;
        // Starts from the body's own placement and applies the ancestors from the nearest outward.
        KtCoordSystem world = b->placement;
        for (const KaGenericBody* p = b->parent(); p; p = p->parent()) {
            KtCoordSystem t;
            p->transform(t);
            KtCoordSystemMultiply(world, world, t);
        }
        const int id = b->id();
        if (id >= 0 && size_t(id) < arrays.byBody.size())
            for (const auto& kind : arrays.byBody[size_t(id)])
                for (KtDArray<KaVertex>* v : kind)
                    KaAddFlexEntries(cells, *v, id, world);
        // Pushed in reverse, so that the first child is popped first.
        for (int i = b->numChildren() - 1; i >= 0; --i)
            stack.push_back(b->childBody(i));
    }
    cells.group();
}

void KaGraphicModel::flexVertices(const KaBody& start, const KtList<int>& bodyIds,
                                  float tolerance) {
    cellSize = tolerance;
    const std::set<int> ids = idSet(bodyIds);
    KaFlexCellMap cells;
    KaCollectFlexEntries(cells, *this, start);

    int previous = -1;
    for (int pass = 1;; ++pass) {
        const int n = flexPass(cells, tolerance);
        if (n == 0)
            break;
        // Equal counts in a row, or passes that never settle: no effect is changed.
        if (n == previous || pass >= KaMaxFlexPasses) {
            KtReportError("Unable to flex vertices, tolerance is too high.");
            return;
        }
        KtReportWarning("%d close pairs unflexed, the tolerance is too high.", n);
        // Every entry again, in scan order, under the key of its current position.
        cells.group();
        previous = n;
    }

    for (const KaFlexCellMap::Cell& cell : cells.cells) {
        // The body runs of the cell.
        std::vector<std::pair<int, int>> runs; // begin, end
        for (int i = cell.begin; i < cell.end; ++i)
            if (runs.empty() ||
                cells.entries[size_t(i)].bodyId != cells.entries[size_t(runs.back().first)].bodyId)
                runs.push_back({i, i + 1});
            else
                runs.back().second = i + 1;
        const int k = int(runs.size());
        if (k <= 1)
            continue;
        // With bodies 2, 5 and 7 in a cell, each vertex of 5 gets 1/3 toward 2 and 1/3 toward 7,
        // and no effect for 5 itself.
        const float w = 1.0f / float(k);
        for (const auto& run : runs) {
            const int b = cells.entries[size_t(run.first)].bodyId;
            const KaBody* own = body(b);
            // Collected ids are never negative, so -1 matches none and every effect becomes a
            // flex2.
            const int parent = own ? own->parentId() : -1;
            for (int i = run.first; i < run.second; ++i) {
                KaFlexCellEntry& e = cells.entries[size_t(i)];
                bool first = true;
                for (const auto& other : runs) {
                    const int t = cells.entries[size_t(other.first)].bodyId;
                    if (t == b)
                        continue;
                    // A pair is skipped only when neither body is listed; the weight still counts
                    // all bodies of the cell.
                    if (!ids.empty() && !ids.count(b) && !ids.count(t))
                        continue;
                    // Cleared only when a first new effect is due, so a vertex whose pairs are all
                    // skipped keeps its old effects.
                    if (first)
                        e.vertex->effects().clear();
                    first = false;
                    KaAddFlexEffect(*e.vertex, t, parent, w);
                }
            }
        }
    }
}

void KaAddPolygonAdjacency(KaFlexAdjacencyMap& cells, KtDArray<KaVertex>& vertices) {
    const int n = vertices.count();
    for (int i = 0; i < n; ++i) {
        const KaFlexCellKey k = keyOf(vertices[i]);
        // Adding n before the modulo wraps vertex 0 to the last one, which closes the polygon: for
        // n = 4, 0 gives 3.
        const KaFlexCellKey prev = keyOf(vertices[(i + n - 1) % n]);
        cells[k].vertices.push_back(&vertices[i]);
        cells[k].neighbours.insert(prev);
        cells[prev].neighbours.insert(k);
    }
}

void KaAddStripAdjacency(KaFlexAdjacencyMap& cells, KtDArray<KaVertex>& vertices,
                         const KtDArray<int>& swapFlags) {
    if (vertices.count() < 3)
        return;
    // The two strip corners carried to the next triangle; m is the slot to be replaced next.
    // Without swaps the triangles are (0, 1, 2), (2, 1, 3), (2, 3, 4).
    int kept[2] = {0, 1};
    int m = 0;
    for (int i = 2; i < vertices.count(); ++i) {
        const int tri[3] = {kept[0], kept[1], i};
        KaFlexCellKey keys[3];
        for (int j = 0; j < 3; ++j) {
            keys[j] = keyOf(vertices[tri[j]]);
            cells[keys[j]].vertices.push_back(&vertices[tri[j]]);
        }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                if (a != b)
                    cells[keys[a]].neighbours.insert(keys[b]);
        // A swap replaces the other slot and leaves m alone: set at vertex 2, it makes the next
        // triangle (0, 2, 3). Vertices beyond the end of the flags count as not swapped.
        const bool swapped = i < swapFlags.count() && swapFlags[i] != 0;
        if (!swapped) {
            kept[m] = i;
            m = 1 - m;
        } else
            kept[1 - m] = i;
    }
}

void KaBody::propagateFlexWeights() {
    // One map takes all four kinds of element, so weights also pass between a polygon and a strip
    // that meet in a cell.
    KaFlexAdjacencyMap cells;
    for (KaPolygon* p : polygons)
        KaAddPolygonAdjacency(cells, p->vertices());
    for (KaTexturedPolygon* p : texturedPolygons)
        KaAddPolygonAdjacency(cells, p->vertices());
    for (KaTMesh* t : tmeshes)
        KaAddStripAdjacency(cells, t->vertices, t->swapFlags);
    for (KaTexturedTMesh* t : texturedTMeshes)
        KaAddStripAdjacency(cells, t->vertices, t->swapFlags);
    flagAndSpread(cells, parentId());
}

void KaGraphicModel::propagateFlexWeights(const KtList<int>& bodyIds, float tolerance) {
    cellSize = tolerance;
    const std::set<int> ids = idSet(bodyIds);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    for (int i = 0; i < bodies.count(); ++i) {
        KaBody* b = bodies[i];
        // Bodies without a parent are passed over, as are empty places in the list.
        if (!b || !b->parent())
            continue;
        if (!ids.empty() && !ids.count(b->id()))
            continue;
        b->propagateFlexWeights();
        // Stops at the first body that reports an error; bodies handled before it keep their new
        // effects.
        if (KtDefaultMessageList.errorSince(mark))
            return;
    }
}
