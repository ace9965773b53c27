// Building the scene model from model data or a graphic model: materials, bodies with their
// parents and placements, slider groups and geometry, then the finishing passes, among them the
// merge of normals of coincident vertices across bodies.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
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
#include "scene/KagVertex.h"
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

// A vertex of the merge in the search's order: the normal summed so far, its own and its body.
struct MergedNormal {
    KtPoint sum, own;
    int body;
};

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

// Calls visit(a, b) for every pair of points of different bodies at most the tolerance apart,
// points and cells in ascending cell order. The pairs come in the order of a walk that compares
// each cell with itself and its 13 forward neighbours, a before b within a cell and the
// neighbour's points outside: the sums then grow in the same order as with a search over all
// the points. Within a cell a body's points stand together (the cell's points keep the model's
// order, body after body), so the pairs of one body are stepped over as whole runs rather than
// measured one by one: a cell holding many points of one body costs little.
template <class Visit>
void forEachPairOfBodies(const KtDArray<KtPoint>& points, const std::vector<CellBox>& cells,
                         const std::vector<MergedNormal>& merged, float tolerance, Visit visit) {
    static const int offsets[13][3] = {
        {0, 0, 1},  {0, 1, -1}, {0, 1, 0}, {0, 1, 1},  {1, -1, -1}, {1, -1, 0}, {1, -1, 1},
        {1, 0, -1}, {1, 0, 0},  {1, 0, 1}, {1, 1, -1}, {1, 1, 0},   {1, 1, 1}};
    auto report = [&](int a, int b) {
        const float dx = points[a].x - points[b].x, dy = points[a].y - points[b].y,
                    dz = points[a].z - points[b].z;
        if (dx * dx + dy * dy + dz * dz <= tolerance * tolerance &&
            merged[size_t(a)].body != merged[size_t(b)].body)
            visit(a, b);
    };
    // The runs of one body in the current cell: [begin, end) each.
    struct Run {
        int begin, end, body;
    };
    std::vector<Run> runs;
    std::vector<int> runEnd(cells.size());
    int cursors[13] = {0};
    const int n = int(cells.size());
    for (int start = 0; start < n;) {
        const CellBox box = cells[size_t(start)];
        int end = start + 1;
        while (end < n && sameCell(cells[size_t(end)], box))
            ++end;
        runs.clear();
        for (int a = start; a < end;) {
            int b = a + 1;
            while (b < end && merged[size_t(b)].body == merged[size_t(a)].body)
                ++b;
            runs.push_back(Run{a, b, merged[size_t(a)].body});
            for (int k = a; k < b; ++k)
                runEnd[size_t(k)] = b;
            a = b;
        }
        for (int a = start; a < end; ++a)
            for (int b = runEnd[size_t(a)]; b < end; ++b)
                report(a, b);
        for (int c = 0; c < 13; ++c) {
            const CellBox want{box.i + offsets[c][0], box.j + offsets[c][1],
                               box.k + offsets[c][2]};
            int& at = cursors[c];
            while (at < n && cellBefore(cells[size_t(at)], want))
                ++at;
            for (int b = at; b < n && sameCell(cells[size_t(b)], want); ++b) {
                const int body = merged[size_t(b)].body;
                for (const Run& run : runs)
                    if (run.body != body)
                        for (int a = run.begin; a < run.end; ++a)
                            report(a, b);
            }
        }
        start = end;
    }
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
    context.setDeferring(true);
    finishBuild(context);
    refreshBodies(context);
    refreshTranslucency(context);
    context.setDeferring(false);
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

void KagModel::_addGeometryRecords(const KaModelData& data) {
    for (int g = 0; g < data.geometries.count(); ++g) {
        const KaMDGeometry& record = *data.geometries[g];
        KagBody* b = findBody(record.body.chars());
        if (!b)
            continue;
        const KaMDVertices* set = nullptr;
        for (int v = 0; v < data.vertexSets.count() && !set; ++v)
            if (data.vertexSets[v]->name == record.vertices)
                set = data.vertexSets[v];
        b->buildGeometry(record.materialGroups, set, record.textureCoords, bodies, materials,
                         sliderGroups);
    }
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
    finishBuild(context);
    refreshBodies(context);
    refreshTranslucency(context);
}

void KagModel::finishBuild() {
    KagBodyUpdateContext context;
    finishBuild(context);
}

void KagModel::finishBuild(KagBodyUpdateContext& context) {
    bodies.trimTrailingNulls();
    materials.trimTrailingNulls();
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->trimElements();
    int withVertices = 0;
    for (int i = 1; i < bodies.count(); ++i)
        if (KagBody* b = bodies[i]) {
            b->adoptBuildVertices();
            b->accumulateVertexNormals();
            b->groupElementsByMaterial(context);
            withVertices += b->vertices.count() > 0 ? 1 : 0;
        }
    if (withVertices > 1 && combineVertexNormals)
        mergeVertexNormals();
    normalizeVertices();
    attachBuiltInMaterials();
    prepareTexturedElements();
}

void KagModel::mergeVertexNormals() {
    std::vector<KtCoordSystem> global;
    _globalTransforms(global);
    int total = 0;
    for (int id = 1; id < bodies.count(); ++id)
        total += bodies[id] ? bodies[id]->vertices.count() : 0;
    std::vector<VertexInfo> info;
    info.reserve(size_t(total));
    KtDArray<KtPoint> points;
    points.resize(total);
    for (int id = 1; id < bodies.count(); ++id) {
        const KagBody* b = bodies[id];
        for (int v = 0; b && v < b->vertices.count(); ++v) {
            KagVertex* vertex = b->vertices[v];
            const KtPoint n = rotated(vertex->normal, global[size_t(id)]);
            KtTransformPoint(points[int(info.size())], vertex->position(), global[size_t(id)]);
            info.push_back(VertexInfo{vertex, id, n, n});
        }
    }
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
    std::vector<MergedNormal> merged(near.size());
    for (size_t k = 0; k < near.size(); ++k) {
        const VertexInfo& x = info[size_t(near[k])];
        merged[k] = MergedNormal{x.sum, x.own, x.body};
    }
    const KtDArray<KtPoint> nearPoints = pointsOf(near);
    forEachPairOfBodies(nearPoints, cells, merged, tolerance, [&](int a, int b) {
        MergedNormal& x = merged[size_t(a)];
        MergedNormal& y = merged[size_t(b)];
        x.sum = x.sum + y.own;
        y.sum = y.sum + x.own;
    });
    for (size_t k = 0; k < near.size(); ++k)
        info[size_t(near[k])].sum = merged[k].sum;
    for (const VertexInfo& x : info)
        x.vertex->normal = rotatedBack(x.sum, global[size_t(x.body)]);
}

void KagModel::mergeAndNormalize() {
    mergeVertexNormals();
    normalizeVertices();
}
