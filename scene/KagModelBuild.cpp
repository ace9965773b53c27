// Building the scene model from model data or a graphic model: materials, bodies with their
// parents and placements, slider groups and geometry, then the finishing passes, among them the
// merge of normals of coincident vertices across bodies.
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
    KaModelData data;
    data.fromGraphicModel(model, true);
    build(data);
}

void KagModel::build(const KaModelData& data) {
    KagBodyUpdateContext context;
    build(data, context);
}

void KagModel::build(const KaModelData& data, KagBodyUpdateContext& context) {
    if (data.skin) {
        KtReportError("A skin file cannot be loaded as a model.");
        return;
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
            return;
        }
    }
    _buildBodies(data);
    if (KtDefaultMessageList.errorSince(mark)) {
        clear();
        return;
    }
    buildSliderGroups(data.sliderGroups);
    _addGeometryRecords(data);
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
    KtSortedBoxNearestFunc<KtDArray<KtPoint>> search(points, 0.01f);
    search.forEachPair([&](int a, int b) {
        VertexInfo& x = info[size_t(a)];
        VertexInfo& y = info[size_t(b)];
        if (x.body == y.body)
            return;
        x.sum = x.sum + y.own;
        y.sum = y.sum + x.own;
    });
    for (const VertexInfo& x : info)
        x.vertex->normal = rotatedBack(x.sum, global[size_t(x.body)]);
}

void KagModel::mergeAndNormalize() {
    mergeVertexNormals();
    normalizeVertices();
}
