// Tests of the whole-model operations: the vertex pass and its visitors, bounding spheres,
// default materials and generated bones, and merging.
#include "model/KaGraphicModel.h"
#include "model/KaVertexVisitor.h"

#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

KtDArray<KaVertex> vertexArray(const std::vector<KtPoint>& ps) {
    KtDArray<KaVertex> v;
    for (const KtPoint& p : ps)
        KaAppendVertex(v, KaVertex(p));
    return v;
}

KaPolygon polygon(int body, int material, const std::vector<KtPoint>& ps) {
    KaPolygon p;
    p.bodyId = body;
    p.materialId = material;
    p.setVertices(vertexArray(ps));
    return p;
}

KaTMesh mesh(int body, int material, const std::vector<KtPoint>& ps) {
    KaTMesh m;
    m.bodyId = body;
    m.materialId = material;
    m.vertices = vertexArray(ps);
    return m;
}

// Root 0 and bodies 1 (under 0), 2 and 3 (under 1).
void addTree(KaGraphicModel& model) {
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Pelvis", KtCoordSystem());
    model.createBody(2, 1, "LeftThigh", KtCoordSystem());
    model.createBody(3, 1, "RightThigh", KtCoordSystem());
}

// Moves every vertex by (1, 0, 0).
struct ShiftVisitor : KaVertexVisitor {
    void visit(KaVertex& v) override { v.x += 1; }
};

struct CountVisitor : KaConstVertexVisitor {
    void visit(const KaVertex&) override { ++count; }
    int count = 0;
};

struct SphereCase {
    const char* name;
    std::vector<KtPoint> points; // one polygon of body 1; empty: no polygon
    KtPoint centre;
    float radius;
};

class BoundingSphere : public ::testing::TestWithParam<SphereCase> {};

TEST_P(BoundingSphere, BoxMiddleAndFurthestVertex) {
    const SphereCase& c = GetParam();
    KaGraphicModel model;
    addTree(model);
    if (!c.points.empty())
        model.addPolygon(1, polygon(1, 0, c.points));
    // Another body's far vertex must not count.
    model.addPolygon(2, polygon(2, 0, {{100, 100, 100}, {-100, 0, 0}, {0, 5, 0}}));
    KaLine line;
    line.bodyId = 1;
    line.setVertices(vertexArray({{50, 50, 50}, {60, 60, 60}}));
    model.addLine(1, line);
    KtPoint centre(9, 9, 9);
    float radius = -1;
    model.boundingSphere(*model.body(1), centre, radius);
    EXPECT_FLOAT_EQ(centre.x, c.centre.x);
    EXPECT_FLOAT_EQ(centre.y, c.centre.y);
    EXPECT_FLOAT_EQ(centre.z, c.centre.z);
    EXPECT_FLOAT_EQ(radius, c.radius);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundingSphere,
                         ::testing::Values(SphereCase{"NoPolygons", {}, {0, 0, 0}, 1},
                                           SphereCase{"OneVertex", {{2, 4, 6}}, {2, 4, 6}, 0},
                                           SphereCase{"BoxMiddleNotCentroid",
                                                      {{0, 0, 0}, {2, 0, 0}, {0, 0, 10}},
                                                      {1, 0, 5},
                                                      std::sqrt(26.0f)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VertexPass, VisitsEveryListOfTheBodyAndWritesBack) {
    KaGraphicModel model;
    addTree(model);
    model.addPolygon(1, polygon(1, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    KaTexturedPolygon tp;
    tp.bodyId = 1;
    tp.setVertices(vertexArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    model.addTexturedPolygon(1, tp);
    model.addTMesh(1, mesh(1, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}}));
    KaTexturedTMesh tm;
    tm.bodyId = 1;
    tm.vertices = vertexArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    model.addTexturedTMesh(1, tm);
    model.addPolygon(2, polygon(2, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));

    CountVisitor count;
    model.visitVertices(*model.body(1), count);
    EXPECT_EQ(count.count, 3 + 4 + 5 + 3);

    ShiftVisitor shift;
    model.visitVertices(*model.body(1), shift);
    EXPECT_FLOAT_EQ(model.polygons[0]->vertices()[0].x, 1);
    EXPECT_EQ(model.polygons[0]->vertexCount, 3);
    EXPECT_FLOAT_EQ(model.texturedPolygons[0]->vertices()[3].x, 2);
    EXPECT_EQ(model.tmeshes[0]->vertices.count(), 5);
    EXPECT_FLOAT_EQ(model.tmeshes[0]->vertices[4].x, 3);
    EXPECT_FLOAT_EQ(model.texturedTMeshes[0]->vertices[1].x, 2);
    // Body 2 is neither visited nor rewritten.
    EXPECT_FLOAT_EQ(model.polygons[1]->vertices()[0].x, 0);
}

// On random bodies the sphere holds every vertex and touches the furthest one.
TEST(VertexPass, SphereAgreesWithDirectComputationOnRandomModels) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50, 50);
    for (int round = 0; round < 20; ++round) {
        KaGraphicModel model;
        addTree(model);
        std::vector<KtPoint> all;
        const int n = 1 + int(rng() % 5);
        for (int k = 0; k < n; ++k) {
            std::vector<KtPoint> ps;
            for (int j = 0; j < 3 + int(rng() % 4); ++j)
                ps.push_back(KtPoint(u(rng), u(rng), u(rng)));
            all.insert(all.end(), ps.begin(), ps.end());
            if (k % 2)
                model.addTMesh(3, mesh(3, 0, ps));
            else
                model.addPolygon(3, polygon(3, 0, ps));
        }
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const KtPoint& p : all) {
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        }
        const KtPoint mid((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
        float far = 0;
        for (const KtPoint& p : all)
            far = std::max(far,
                           std::sqrt((p.x - mid.x) * (p.x - mid.x) + (p.y - mid.y) * (p.y - mid.y) +
                                     (p.z - mid.z) * (p.z - mid.z)));
        KtPoint centre;
        float radius = 0;
        model.boundingSphere(*model.body(3), centre, radius);
        EXPECT_NEAR(centre.x, mid.x, 1e-4);
        EXPECT_NEAR(centre.y, mid.y, 1e-4);
        EXPECT_NEAR(centre.z, mid.z, 1e-4);
        EXPECT_NEAR(radius, far, 1e-3);
    }
}

} // namespace
