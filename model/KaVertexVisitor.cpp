// The vertex pass over one body, its visitors and the bounding sphere of a body.
#include "model/KaVertexVisitor.h"
#include "model/KaGraphicModel.h"

#include <cmath>

// The radius is only ever raised, so the caller must give it a start value before the pass. With
// the centre at the origin, a vertex at (3, 4, 0) has distance 5: it replaces a radius of 2 and
// leaves one of 7 alone.
void FurthestDistanceVisitor::visit(const KaVertex& v) {
    const float dx = v.x - centre.x, dy = v.y - centre.y, dz = v.z - centre.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > *radius)
        *radius = d;
}

namespace {

// The array is taken by reference, so whatever the visitor changes lands in the element itself, in
// spite of the parameter's name.
void visitArray(KtDArray<KaVertex>& copy, KaVertexVisitor& visitor) {
    for (int i = 0; i < copy.count(); ++i)
        visitor.visit(copy[i]);
}

// Vertices are visited in place: the same result as copying them out, visiting the copies and
// writing them back, without an allocation per element.
template <class P>
void visitPolygons(const std::vector<P*>& list, int id, KaVertexVisitor& visitor) {
    for (P* p : list)
        if (p->bodyId == id)
            visitArray(p->vertices(), visitor);
}

// Meshes hold their vertices as a data member where polygons have an accessor, hence a second
// template beside visitPolygons.
template <class M> void visitMeshes(const std::vector<M*>& list, int id, KaVertexVisitor& visitor) {
    for (M* m : list)
        if (m->bodyId == id)
            visitArray(m->vertices, visitor);
}

} // namespace

// Each call scans all four lists in full, so its cost grows with the whole model and not with the
// body. KaVisitVerticesByBody does the same work for many bodies in one walk.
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
    // The body's vertex arrays, gathered by one scan of the element lists (in the pass's order)
    // and visited twice: the box, then the distances from its middle.
    const int id = body.id();
    // These pointers lead into the elements themselves and hold only as long as the elements do,
    // so nothing between the two passes may remove or replace one.
    std::vector<KtDArray<KaVertex>*> arrays;
    for (KaPolygon* p : polygons)
        if (p->bodyId == id)
            arrays.push_back(&p->vertices());
    for (KaTexturedPolygon* p : texturedPolygons)
        if (p->bodyId == id)
            arrays.push_back(&p->vertices());
    for (KaTMesh* m : tmeshes)
        if (m->bodyId == id)
            arrays.push_back(&m->vertices);
    for (KaTexturedTMesh* m : texturedTMeshes)
        if (m->bodyId == id)
            arrays.push_back(&m->vertices);
    auto visitAll = [&](KaConstVertexVisitor& visitor) {
        ToConstVertexVisitor wrap(&visitor);
        for (KtDArray<KaVertex>* v : arrays)
            visitArray(*v, wrap);
    };

    // The limits start inverted, at the largest finite float and its negative, so that the first
    // vertex sets both ends of each axis.
    const float big = 3.4028235e38f;
    float minX = big, minY = big, minZ = big, maxX = -big, maxY = -big, maxZ = -big;
    BoundingBoxVisitor box(&minX, &maxX, &minY, &maxY, &minZ, &maxZ);
    visitAll(box);
    // An untouched minX means that no vertex lowered it, as for a body without elements; such a
    // body gets a unit sphere at the origin.
    if (minX == big) {
        centre = KtPoint(0, 0, 0);
        radius = 1;
        return;
    }
    // The middle of the box, so x from -1 to 3 gives 1. It must be set before the distance visitor
    // is made, because that visitor keeps its own copy of the centre.
    centre = KtPoint((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f);
    // Zero is the start value the visitor needs. A body with a single vertex keeps it and ends
    // with radius 0, not the fallback of 1.
    radius = 0;
    FurthestDistanceVisitor far(&radius, centre);
    visitAll(far);
}

void KaVisitVerticesByBody(KaGraphicModel& model, const std::vector<KaVertexVisitor*>& visitors) {
    // With three visitors, ids 0 to 2 find a slot, while -1 and 3 give null and their elements are
    // skipped.
    auto visitorOf = [&](int id) -> KaVertexVisitor* {
        return id >= 0 && size_t(id) < visitors.size() ? visitors[size_t(id)] : nullptr;
    };
    auto polygons = [&](const auto& list) {
        for (auto* p : list)
            if (KaVertexVisitor* v = visitorOf(p->bodyId))
                visitArray(p->vertices(), *v);
    };
    auto meshes = [&](const auto& list) {
        for (auto* m : list)
            if (KaVertexVisitor* v = visitorOf(m->bodyId))
                visitArray(m->vertices, *v);
    };
    // The lists come in the order visitVertices uses. A visitor entered for two ids receives the
    // vertices of both bodies mixed, in list order.
    polygons(model.polygons);
    polygons(model.texturedPolygons);
    meshes(model.tmeshes);
    meshes(model.texturedTMeshes);
}
