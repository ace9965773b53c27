// The vertex pass over one body, its visitors and the bounding sphere of a body.
#include "model/KaVertexVisitor.h"
#include "model/KaGraphicModel.h"

#include <cmath>

void FurthestDistanceVisitor::visit(const KaVertex& v) {
    const float dx = v.x - centre.x, dy = v.y - centre.y, dz = v.z - centre.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > *radius)
        *radius = d;
}

namespace {

void visitArray(KtDArray<KaVertex>& copy, KaVertexVisitor& visitor) {
    for (int i = 0; i < copy.count(); ++i)
        visitor.visit(copy[i]);
}

template <class P>
void visitPolygons(const std::vector<P*>& list, int id, KaVertexVisitor& visitor) {
    for (P* p : list)
        if (p->bodyId == id) {
            KtDArray<KaVertex> copy(p->vertices());
            visitArray(copy, visitor);
            p->setVertices(copy);
        }
}

template <class M> void visitMeshes(const std::vector<M*>& list, int id, KaVertexVisitor& visitor) {
    for (M* m : list)
        if (m->bodyId == id) {
            KtDArray<KaVertex> copy(m->vertices);
            visitArray(copy, visitor);
            m->vertices.resize(copy.count());
            for (int i = 0; i < copy.count(); ++i)
                m->vertices[i] = copy[i];
        }
}

} // namespace

void KaGraphicModel::visitVertices(const KaGenericBody& body, KaVertexVisitor& visitor) {
    const int id = body.id();
    visitPolygons(polygons, id, visitor);
    visitPolygons(texturedPolygons, id, visitor);
    visitMeshes(tmeshes, id, visitor);
    visitMeshes(texturedTMeshes, id, visitor);
}

void KaGraphicModel::visitVertices(const KaGenericBody& body, KaConstVertexVisitor& visitor) {
    ToConstVertexVisitor wrap(&visitor);
    visitVertices(body, static_cast<KaVertexVisitor&>(wrap));
}

void KaGraphicModel::boundingSphere(const KaGenericBody& body, KtPoint& centre, float& radius) {
    const float big = 3.4028235e38f;
    float minX = big, minY = big, minZ = big, maxX = -big, maxY = -big, maxZ = -big;
    BoundingBoxVisitor box(&minX, &maxX, &minY, &maxY, &minZ, &maxZ);
    visitVertices(body, box);
    if (minX == big) {
        centre = KtPoint(0, 0, 0);
        radius = 1;
        return;
    }
    centre = KtPoint((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f);
    radius = 0;
    FurthestDistanceVisitor far(&radius, centre);
    visitVertices(body, far);
}

KaVertexElementsByBody::KaVertexElementsByBody(const KaGraphicModel& model)
    : _polygons(size_t(model.bodies.count())), _meshes(size_t(model.bodies.count())) {
    const size_t n = _polygons.size();
    auto addPolygons = [&](const auto& list) {
        for (auto* p : list)
            if (p->bodyId >= 0 && size_t(p->bodyId) < n)
                _polygons[size_t(p->bodyId)].push_back(p);
    };
    auto addMeshes = [&](const auto& list) {
        for (auto* m : list)
            if (m->bodyId >= 0 && size_t(m->bodyId) < n)
                _meshes[size_t(m->bodyId)].push_back(m);
    };
    addPolygons(model.polygons);
    addPolygons(model.texturedPolygons);
    addMeshes(model.tmeshes);
    addMeshes(model.texturedTMeshes);
}

void KaVertexElementsByBody::visit(int bodyId, KaVertexVisitor& visitor) const {
    if (bodyId < 0 || size_t(bodyId) >= _polygons.size())
        return;
    for (KaPolygon* p : _polygons[size_t(bodyId)])
        visitArray(p->vertices(), visitor);
    for (KaTMesh* m : _meshes[size_t(bodyId)])
        visitArray(m->vertices, visitor);
}

void KaVertexElementsByBody::visit(int bodyId, KaConstVertexVisitor& visitor) const {
    ToConstVertexVisitor wrap(&visitor);
    visit(bodyId, static_cast<KaVertexVisitor&>(wrap));
}
