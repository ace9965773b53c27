// A small fixture that fills scene bodies by hand: vertices the body owns and polygons, meshes
// and bones over them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace scenetest {

inline void expectPoint(const KtPoint& want, const KtPoint& got, const std::string& what = "") {
    EXPECT_NEAR(want.x, got.x, 1e-5) << what;
    EXPECT_NEAR(want.y, got.y, 1e-5) << what;
    EXPECT_NEAR(want.z, got.z, 1e-5) << what;
}

// A vertex the body owns.
inline KagVertex* addVertex(KagBody& body, float x, float y, float z,
                            const KtPoint& normal = KtPoint(0, 0, 1)) {
    auto* v = new KagVertex();
    v->setPosition(KtPoint(x, y, z));
    v->normal = normal;
    body.vertices.append(v);
    return v;
}

// Appends an element the body then owns.
inline void addElement(KagBody& body, Kag_BodyElement* e) {
    if (body.elementCount >= body.elements.count())
        body.elements.resize(body.elements.count() + 500);
    body.elements[body.elementCount++] = e;
    body.boundsValid = false;
}

// A polygon over the given body vertices, with its facet normal.
inline KagPolygon* addPolygon(KagBody& body, std::initializer_list<KagVertex*> loop) {
    auto* p = new KagPolygon();
    KtDArray<KagVertex*> v;
    for (KagVertex* x : loop)
        v.append(x);
    p->setVertices(v);
    addElement(body, p);
    return p;
}

// A swap-free triangle strip over the given body vertices, with its facet normals.
inline KagTMesh* addStrip(KagBody& body, std::initializer_list<KagVertex*> strip) {
    auto* m = new KagTMesh();
    KtDArray<KagVertex*> v;
    for (KagVertex* x : strip)
        v.append(x);
    m->setVertices(v, KtArray<int>());
    m->computeFacetNormals();
    addElement(body, m);
    return m;
}

// An axis-aligned box of six outward-wound quads over eight shared vertices.
inline void addBox(KagBody& body, float x0, float y0, float z0, float x1, float y1, float z1) {
    KagVertex* c[8];
    for (int k = 0; k < 8; ++k)
        c[k] = addVertex(body, k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0);
    addPolygon(body, {c[0], c[2], c[3], c[1]}); // -z
    addPolygon(body, {c[4], c[5], c[7], c[6]}); // +z
    addPolygon(body, {c[0], c[4], c[6], c[2]}); // -x
    addPolygon(body, {c[1], c[3], c[7], c[5]}); // +x
    addPolygon(body, {c[0], c[1], c[5], c[4]}); // -y
    addPolygon(body, {c[2], c[6], c[7], c[3]}); // +y
}

// The picking set of the 64-pixel view: three boxes stacked over the pixels (20, 20) - (40, 40)
// with near faces at z 11, 41 and -29 (bodies 1, 2 and 3; body 2 nearest), and body 4 over
// (50, 50) - (60, 60) with its near face at z 1; each partitioned. `bodies` adds a body by id
// under a parent id (animtest::Bodies).
template <class Bodies> void addPickBoxes(Bodies& bodies) {
    addBox(*bodies.add(1, 0), 20, 20, 9, 40, 40, 11);
    addBox(*bodies.add(2, 0), 20, 20, 39, 40, 40, 41);
    addBox(*bodies.add(3, 0), 20, 20, -31, 40, 40, -29);
    addBox(*bodies.add(4, 0), 50, 50, -1, 60, 60, 1);
    for (int id = 1; id <= 4; ++id)
        bodies[id]->partitionElements();
}

// A blend effect of the offset on a channel of the group.
inline KagVertexBlendEffect* blend(KagSliderGroup* group, int channel, const KtPoint& offset) {
    auto* e = new KagVertexBlendEffect();
    e->sliderGroup = group;
    e->sliderIndex = channel;
    e->offset = offset;
    return e;
}

// Empties the render data a rebuild starts from: render elements, arrays, update lists.
inline void clearRenderData(KagBody& b) {
    b.deleteRenderElements();
    b.vertexArray.resize(0);
    b.normalArray.resize(0);
    b.texCoordArray.resize(0);
    b.effectUpdates1.clear();
    b.effectUpdates2.clear();
    b.effectUpdates3.clear();
}

// A model owning a tree: root 0 with children 1 and 4, 1 with child 2, 2 with child 3.
struct BodyTree {
    BodyTree() {
        const int parents[5] = {-1, 0, 1, 2, 0};
        for (int id = 0; id < 5; ++id) {
            auto* b = new KagBody();
            b->setId(id);
            b->setName(KtStr(("body" + std::to_string(id)).c_str()));
            model.bodies.append(b);
            if (parents[id] >= 0) {
                b->setParent(model.bodies[parents[id]]);
                model.bodies[parents[id]]->children.append(b);
            }
        }
        model.bodies[0]->model = &model;
    }
    KagBody& operator[](int id) { return *model.bodies[id]; }
    KagModel model;
};

} // namespace scenetest
