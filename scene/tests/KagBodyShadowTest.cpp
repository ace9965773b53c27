// The shadow-volume record of a body: faces from polygons and strips, edges linked across
// shared opposite edges, faces grouped into meshes, closed or open.
#include "scene/KagBodyShadow.h"

#include <gtest/gtest.h>

#include "scene/KagBody.h"
#include "scene/KagVertex.h"

#include "BodyTestSupport.h"

using namespace scenetest;

namespace {

// A shared edge is counted once from each of its two faces, so a fully linked cube with 12 edges
// gives 24.
int linkedEdges(const KagBodyShadowData& d) {
    int n = 0;
    for (const auto& f : d.faces)
        for (const KagShadowEdge& e : f->edges)
            n += e.neighbour != nullptr && !e.silhouette;
    return n;
}

TEST(KagBodyShadowTest, ClosedCubeIsOneClosedMeshWithEveryEdgeLinked) {
    KagBody b;
    addBox(b, 0, 0, 0, 1, 1, 1);
    b.createShadowVolume();
    const KagBodyShadowData& d = *b.shadowVolume;
    EXPECT_EQ(0.0f, d.lightPosition.x);
    EXPECT_EQ(-1.0f, d.lightPosition.w);
    ASSERT_EQ(6u, d.faces.size());
    ASSERT_EQ(1u, d.meshes.size());
    EXPECT_TRUE(d.meshes[0]->closed);
    EXPECT_TRUE(d.meshes[0]->allNormalsStored);
    EXPECT_EQ(6u, d.meshes[0]->faces.size());
    EXPECT_EQ(8u, d.meshes[0]->vertices.size()) << "each corner once";
    EXPECT_EQ(24, linkedEdges(d));
    // An edge must name the face that holds it and must not be linked back to that same face.
    for (const auto& f : d.faces)
        for (const KagShadowEdge& e : f->edges) {
            EXPECT_EQ(f.get(), e.face);
            EXPECT_NE(f.get(), e.neighbour);
        }
}

TEST(KagBodyShadowTest, OpenInconsistentAndSeparateGeometry) {
    struct Case {
        const char* name;
        void (*fill)(KagBody&);
        std::vector<bool> closed; // per mesh
        int linked;
        std::vector<size_t> vertices; // per mesh, each counted once
    } cases[] = {
        {"one open polygon",
         [](KagBody& b) {
             addPolygon(b, {addVertex(b, 0, 0, 0), addVertex(b, 1, 0, 0), addVertex(b, 0, 1, 0)});
         },
         {false},
         0,
         {3}},
        {"a cube with one face wound the wrong way",
         [](KagBody& b) {
             // Edges link only where two faces run along them in opposite directions. The flipped
             // face runs the same way as its four neighbours, so its 4 edges and their 4
             // counterparts drop out: 24 - 8 = 16. It becomes an open mesh of 4 vertices, and the
             // other five faces still touch all 8 corners.
             addBox(b, 0, 0, 0, 1, 1, 1);
             b.elements[0]->flip();
         },
         {false, false},
         16,
         {4, 8}},
        {"two separate boxes",
         [](KagBody& b) {
             addBox(b, 0, 0, 0, 1, 1, 1);
             addBox(b, 5, 5, 5, 6, 6, 6);
         },
         {true, true},
         48,
         {8, 8}},
        {"a strip of two triangles",
         [](KagBody& b) {
             // Four vertices give two triangles with six edges. Only the diagonal is shared, and
             // it counts from both sides, hence 2.
             addStrip(b, {addVertex(b, 0, 0, 0), addVertex(b, 1, 0, 0), addVertex(b, 0, 1, 0),
                          addVertex(b, 1, 1, 0)});
         },
         {false},
         2,
         {4}},
        {"degenerate elements: two corners and an empty strip",
         [](KagBody& b) {
             // The two-cornered polygon still yields an open mesh with 2 vertices and no links,
             // while the empty strip adds no mesh at all.
             addPolygon(b, {addVertex(b, 0, 0, 0), addVertex(b, 1, 0, 0)});
             addStrip(b, {});
         },
         {false},
         0,
         {2}},
    };
    for (const Case& c : cases) {
        KagBody b;
        c.fill(b);
        b.createShadowVolume();
        const KagBodyShadowData& d = *b.shadowVolume;
        // Stops the test on a mismatch, because the loop below indexes the meshes by the expected
        // count.
        ASSERT_EQ(c.closed.size(), d.meshes.size()) << c.name;
        for (size_t m = 0; m < c.closed.size(); ++m) {
            EXPECT_EQ(c.closed[m], d.meshes[m]->closed) << c.name << ", mesh " << m;
            EXPECT_EQ(c.vertices[m], d.meshes[m]->vertices.size()) << c.name << ", mesh " << m;
        }
        EXPECT_EQ(c.linked, linkedEdges(d)) << c.name;
    }
}

TEST(KagBodyShadowTest, DeformingFacesStoreNoNormalAndRebuildingReplacesTheRecord) {
    KagBody b;
    addBox(b, 0, 0, 0, 1, 1, 1);
    // An effect can move this corner, so a normal stored for a face touching it could go stale.
    // One such face is enough to clear allNormalsStored for its mesh.
    b.vertices[0]->addEffect(new KagVertexFlexEffect(0.5f));
    b.createShadowVolume();
    // Valid only until the next createShadowVolume, which frees this record. Everything read
    // through it has to be read before then.
    const KagBodyShadowData* first = b.shadowVolume.get();
    int withoutNormal = 0;
    for (const auto& f : first->faces)
        withoutNormal += f->storedNormal == nullptr;
    EXPECT_EQ(3, withoutNormal) << "the three faces at the deforming corner";
    EXPECT_FALSE(first->meshes[0]->allNormalsStored);
    b.createShadowVolume(); // the old record is freed (ASan checks)
    ASSERT_NE(nullptr, b.shadowVolume);
    EXPECT_EQ(6u, b.shadowVolume->faces.size());
}

} // namespace
