// Tubes of quads about the z axis for the drawing benchmarks: `along + 1` rings of `around`
// vertices of radius 1 over a length of 4, and one quad between neighbouring vertices of
// neighbouring rings. The baselines walk the same quads through tubeQuadCorners. Closed tori of
// triangles serve the shadow and frame benchmarks; the last helpers hang bodies under a model's
// root and call the single-pass baseline's display lists.
#pragma once

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagVertex.h"

namespace scenebench {

// The vertex indices of quad (a, r), counter-clockwise seen from outside the tube.
inline void tubeQuadCorners(int around, int a, int r, int out[4]) {
    const int r1 = (r + 1) % around;
    out[0] = a * around + r;
    out[1] = a * around + r1;
    out[2] = (a + 1) * around + r1;
    out[3] = (a + 1) * around + r;
}

// Appends the rings' vertices with outward normals; `each(vertex, index)` may add effects.
template <class EachVertex>
void addTubeVertices(KagBody& body, int around, int along, EachVertex each) {
    for (int a = 0; a <= along; ++a)
        for (int r = 0; r < around; ++r) {
            const float angle = 6.2831853f * float(r) / float(around);
            auto* v = new KagVertex();
            v->setPosition(KtPoint(std::cos(angle), std::sin(angle), 4.0f * float(a) / along));
            v->normal = KtPoint(std::cos(angle), std::sin(angle), 0);
            each(v, a * around + r);
            body.vertices.append(v);
        }
}

// Appends one polygon in the material per quad over the vertices addTubeVertices made.
inline void addTubeQuads(KagBody& body, int around, int along, KagMaterial* material) {
    for (int a = 0; a < along; ++a)
        for (int r = 0; r < around; ++r) {
            int q[4];
            tubeQuadCorners(around, a, r, q);
            KtDArray<KagVertex*> loop;
            for (int k : q)
                loop.append(body.vertices[k]);
            auto* p = new KagPolygon();
            p->setVertices(loop);
            p->material = material;
            body.appendElement(p);
        }
}

// A closed torus about the z axis (radii 2 and 0.7) of `around` x `tube` quads, each split
// into two triangles wound outward, over shared vertices with outward normals: 2 x around x
// tube triangles, every edge shared by two of them.
inline void addTorusTriangles(KagBody& body, int around, int tube, KagMaterial* material) {
    const int first = body.vertices.count();
    for (int a = 0; a < around; ++a)
        for (int t = 0; t < tube; ++t) {
            const float u = 6.2831853f * float(a) / float(around);
            const float v = 6.2831853f * float(t) / float(tube);
            const float r = 2 + 0.7f * std::cos(v);
            auto* vertex = new KagVertex();
            vertex->setPosition(KtPoint(r * std::cos(u), r * std::sin(u), 0.7f * std::sin(v)));
            vertex->normal = KtPoint(std::cos(v) * std::cos(u), std::cos(v) * std::sin(u),
                                     std::sin(v));
            body.vertices.append(vertex);
        }
    auto at = [&](int a, int t) {
        return body.vertices[first + (a % around) * tube + (t % tube)];
    };
    for (int a = 0; a < around; ++a)
        for (int t = 0; t < tube; ++t) {
            KagVertex* q[4] = {at(a, t), at(a + 1, t), at(a + 1, t + 1), at(a, t + 1)};
            static const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& half : halves) {
                KtDArray<KagVertex*> loop;
                for (int k : half)
                    loop.append(q[k]);
                auto* p = new KagPolygon();
                p->setVertices(loop);
                p->material = material;
                body.appendElement(p);
            }
        }
}

// The root body of an empty model, in slot 0.
inline KagBody* addRootBody(KagModel& model) {
    auto* root = new KagBody();
    root->setId(0);
    root->model = &model;
    model.bodies.append(root);
    return root;
}

// The body placed at `at` as a child of the model's root, in the next slot of the body table.
inline void addUnderRoot(KagModel& model, KagBody* body, const KtPoint& at) {
    KagBody* root = model.bodies[0];
    body->localTransform.setTranslation(at);
    body->baseTransform = body->localTransform;
    body->setParent(root);
    root->children.append(body);
    model.bodies.append(body);
}

// The single-pass baseline: calls list i translated to place(i), for every list in order.
template <class Place> void callPlacedLists(const std::vector<GLuint>& lists, Place place) {
    for (size_t i = 0; i < lists.size(); ++i) {
        const KtPoint t = place(int(i));
        glPushMatrix();
        glTranslatef(t.x, t.y, t.z);
        glCallList(lists[i]);
        glPopMatrix();
    }
}

} // namespace scenebench
