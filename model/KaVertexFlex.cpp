// Vertex flexing and the propagation of flex weights.
#include "model/KaVertexFlex.h"
#include "model/KaGraphicModel.h"

#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"

#include <cmath>

namespace {

float cellSize = 0.001f;

// Truncation toward zero, kept inside the int range (non-finite coordinates go to cell 0).
int32_t cellIndex(float c) {
    const double v = double(c) / double(cellSize) + 0.5;
    if (!std::isfinite(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

std::set<int> idSet(const KtList<int>& ids) {
    std::set<int> out;
    KtDLListReadCursor cursor(ids);
    for (; !cursor.atEnd(); cursor.next())
        out.insert(*static_cast<const int*>(cursor.data()));
    return out;
}

KaFlexCellKey keyOf(const KaVertex& v) {
    return KaFlexCellKey(v.x, v.y, v.z);
}

void insertEntry(KaFlexCellMap& cells, const KaFlexCellEntry& e) {
    cells[KaFlexCellKey(e.x, e.y, e.z)][e.bodyId].push_back(e);
}

template <class P>
void addPolygonEntries(KaFlexCellMap& cells, const std::vector<P*>& list, int id,
                       const KtCoordSystem& world) {
    for (P* p : list)
        if (p->bodyId == id)
            KaAddFlexEntries(cells, p->vertices(), id, world);
}

template <class M>
void addMeshEntries(KaFlexCellMap& cells, const std::vector<M*>& list, int id,
                    const KtCoordSystem& world) {
    for (M* m : list)
        if (m->bodyId == id)
            KaAddFlexEntries(cells, m->vertices, id, world);
}

// One pass: every entry within the tolerance of an entry of a lower neighbour cell moves onto
// it. Returns the number of moves.
int flexPass(KaFlexCellMap& cells, float tolerance) {
    static const int offsets[7][3] = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0},
                                      {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    int n = 0;
    for (auto& [key, bodiesC] : cells)
        for (const auto& o : offsets) {
            // Cells at the top of the key range have no upper neighbours.
            if ((o[0] && key.x == INT32_MAX) || (o[1] && key.y == INT32_MAX) ||
                (o[2] && key.z == INT32_MAX))
                continue;
            auto found = cells.find(KaFlexCellKey(key.x + o[0], key.y + o[1], key.z + o[2]));
            if (found == cells.end())
                continue;
            for (auto& [bc, entriesC] : bodiesC)
                for (KaFlexCellEntry& e : entriesC)
                    for (auto& [bd, entriesD] : found->second)
                        for (KaFlexCellEntry& d : entriesD) {
                            const float dx = d.x - e.x, dy = d.y - e.y, dz = d.z - e.z;
                            if (std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance) {
                                d.x = e.x;
                                d.y = e.y;
                                d.z = e.z;
                                ++n;
                            }
                        }
        }
    return n;
}

void flagAndSpread(KaFlexAdjacencyMap& cells, int parentId) {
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
            if (v->effects().count() != 0)
                continue;
            std::map<int, float> totals;
            for (const KaFlexCellKey& nk : cell.neighbours) {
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

void KaAddFlexEffect(KaVertex& vertex, int bodyId, int parentId, float weight) {
    if (bodyId == parentId)
        vertex.addEffect(new KaVertexFlexEffect(weight));
    else
        vertex.addEffect(new KaVertexFlex2Effect(weight, bodyId));
}

void KaAddFlexEntries(KaFlexCellMap& cells, KtDArray<KaVertex>& vertices, int bodyId,
                      const KtCoordSystem& world) {
    for (int i = 0; i < vertices.count(); ++i) {
        KtPoint p(vertices[i].x, vertices[i].y, vertices[i].z);
        p *= world;
        insertEntry(cells, KaFlexCellEntry{&vertices[i], bodyId, p.x, p.y, p.z});
    }
}

void KaCollectFlexEntries(KaFlexCellMap& cells, const KaGraphicModel& model, const KaBody& body) {
    // Descend without recursion, in child-list order, and never visit a body twice (a
    // cycle of child links would otherwise not end).
    std::vector<const KaBody*> stack{&body};
    std::set<const KaBody*> seen;
    while (!stack.empty()) {
        const KaBody* b = stack.back();
        stack.pop_back();
        if (!seen.insert(b).second)
            continue;
        KtCoordSystem world = b->placement;
        std::set<const KaGenericBody*> up{b};
        for (const KaGenericBody* p = b->parent(); p && up.insert(p).second; p = p->parent()) {
            KtCoordSystem t;
            p->transform(t);
            KtCoordSystemMultiply(world, world, t);
        }
        const int id = b->id();
        addPolygonEntries(cells, model.polygons, id, world);
        addPolygonEntries(cells, model.texturedPolygons, id, world);
        addMeshEntries(cells, model.tmeshes, id, world);
        addMeshEntries(cells, model.texturedTMeshes, id, world);
        for (int i = b->numChildren() - 1; i >= 0; --i)
            stack.push_back(b->childBody(i));
    }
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
        KaFlexCellMap rebuilt;
        for (const auto& [key, byBody] : cells)
            for (const auto& [id, entries] : byBody)
                for (const KaFlexCellEntry& e : entries)
                    insertEntry(rebuilt, e);
        cells.swap(rebuilt);
        previous = n;
    }

    for (auto& [key, byBody] : cells) {
        const int k = int(byBody.size());
        if (k <= 1)
            continue;
        const float w = 1.0f / float(k);
        for (auto& [b, entries] : byBody) {
            const KaBody* own = body(b);
            const int parent = own ? own->parentId() : -1;
            for (KaFlexCellEntry& e : entries) {
                bool first = true;
                for (const auto& [t, others] : byBody) {
                    if (t == b)
                        continue;
                    if (!ids.empty() && !ids.count(b) && !ids.count(t))
                        continue;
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
        const bool swapped = i < swapFlags.count() && swapFlags[i] != 0;
        if (!swapped) {
            kept[m] = i;
            m = 1 - m;
        } else
            kept[1 - m] = i;
    }
}

void KaBody::propagateFlexWeights() {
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
        if (!b || !b->parent())
            continue;
        if (!ids.empty() && !ids.count(b->id()))
            continue;
        b->propagateFlexWeights();
        if (KtDefaultMessageList.errorSince(mark))
            return;
    }
}
