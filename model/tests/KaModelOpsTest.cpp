// Tests of the whole-model operations: the vertex pass and its visitors, bounding spheres,
// default materials and generated bones, and merging.
#include "model/KaGraphicModel.h"
#include "model/KaVertexVisitor.h"

#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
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

// The packed form of each attribute: type code then values.
std::vector<float> packed(const KaMaterial& m) {
    std::vector<float> out;
    for (int i = 0; i < m.attrCount(); ++i) {
        float buf[8];
        float* end = m.attrAt(i)->pack(buf);
        out.insert(out.end(), buf, end);
    }
    return out;
}

TEST(FixedMaterials, AttributesInOrderWithTheirValues) {
    KaGraphicModel model;
    model.addDefaultMaterial(4);
    model.addBoneMaterial(7);
    const KaMaterial* d = model.findMaterial(4);
    const KaMaterial* b = model.findMaterial(7);
    ASSERT_TRUE(d && b);
    EXPECT_EQ(d->name, KaDefaultMaterialName());
    EXPECT_EQ(d->name, KtStr("default_material"));
    EXPECT_EQ(b->name, KtStr("bone_material"));
    EXPECT_EQ(b->name, KaBoneMaterialName());
    const std::vector<float> dv = {1,       0,       0,    0,    2,    0.1402f, 0.1429f,
                                   0.1429f, 3,       0.5f, 0.5f, 0.5f, 4,       0.1959f,
                                   0.1959f, 0.1959f, 5,    60,   7,    1};
    const std::vector<float> bv = {1,    0,    0, 0, 2, 0.7f, 0.7f, 0.7f, 3, 0.7f,
                                   0.7f, 0.7f, 4, 0, 0, 0,    5,    30,   7, 1};
    EXPECT_EQ(packed(*d), dv);
    EXPECT_EQ(packed(*b), bv);
}

TEST(FixedMaterials, ModelDefinitionRecordWritesAllSixValues) {
    KaModelData data;
    data.addDefaultMaterial();
    ASSERT_EQ(data.materials.count(), 1);
    std::ostringstream out;
    data.materials[0]->write(out);
    const std::string text = out.str();
    for (const char* key : {"NAME: default_material", "EMISSION:", "AMBIENT:", "DIFFUSE:",
                            "SPECULAR:", "SHININESS:", "ALPHA:"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    EXPECT_FLOAT_EQ(data.materials[0]->ambient[0], 0.1402f);
    EXPECT_FLOAT_EQ(data.materials[0]->shininess, 60);
}

KtCoordSystem at(float x, float y, float z) {
    KtCoordSystem cs;
    cs.m[12] = x;
    cs.m[13] = y;
    cs.m[14] = z;
    return cs;
}

struct BoneSpan {
    int body;
    KtPoint first, second;
};

std::vector<BoneSpan> bonesOf(const KaGraphicModel& model) {
    std::vector<BoneSpan> out;
    for (const KaBone* b : model.bones)
        out.push_back({b->bodyId, b->first, b->second});
    return out;
}

bool same(const KtPoint& a, const KtPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Root 0; 1 under 0 at (1, 0, 0); 2 and 3 under 1 at (0, 2, 0) and (0, 4, 0); 4 under 2 at
// (0, 0, 5), a leaf holding an old bone; 3 is a leaf at (0, 4, 0).
void addBoneTree(KaGraphicModel& model) {
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Hip", at(1, 0, 0));
    model.createBody(2, 1, "A", at(0, 2, 0));
    model.createBody(3, 1, "B", at(0, 4, 0));
    model.createBody(4, 2, "C", at(0, 0, 5));
    KaBone old;
    old.bodyId = 4;
    old.materialId = 1;
    old.second = KtPoint(9, 9, 9);
    model.addBone(old);
}

struct BoneCase {
    const char* name;
    bool leafBones, zeroLength;
    std::vector<BoneSpan> expected; // in any order
};

class GenerateBones : public ::testing::TestWithParam<BoneCase> {};

TEST_P(GenerateBones, StickFigureAlongTheTree) {
    const BoneCase& c = GetParam();
    KaGraphicModel model;
    addBoneTree(model);
    model.generateBones(2, c.leafBones, c.zeroLength);
    std::vector<BoneSpan> got = bonesOf(model);
    ASSERT_EQ(got.size(), c.expected.size());
    for (const BoneSpan& e : c.expected) {
        bool found = false;
        for (const BoneSpan& g : got)
            found =
                found || (g.body == e.body && same(g.first, e.first) && same(g.second, e.second));
        EXPECT_TRUE(found) << "body " << e.body << " to " << e.second.x << "," << e.second.y << ","
                           << e.second.z;
    }
    for (const KaBone* b : model.bones) {
        if (!(b->bodyId == 4 && b->second.x == 9)) {
            EXPECT_EQ(b->materialId, 2);
        }
    }
    EXPECT_EQ(
        model.body(4)->bones.count(),
        int(std::count_if(got.begin(), got.end(), [](const BoneSpan& s) { return s.body == 4; })));
}

const std::vector<BoneSpan> kInner = {{1, {0, 0, 0}, {0, 3, 0}},
                                      {1, {0, 3, 0}, {0, 2, 0}},
                                      {1, {0, 3, 0}, {0, 4, 0}},
                                      {2, {0, 0, 0}, {0, 0, 5}}};

std::vector<BoneSpan> with(std::vector<BoneSpan> v, const std::vector<BoneSpan>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, GenerateBones,
                         ::testing::Values(BoneCase{"LeafBonesOffKeepOldBones", false, false,
                                                    with(kInner, {{4, {0, 0, 0}, {9, 9, 9}}})},
                                           BoneCase{"LeafBonesAlongOwnOffset", true, false,
                                                    with(kInner, {{3, {0, 0, 0}, {0, 4, 0}},
                                                                  {4, {0, 0, 0}, {0, 0, 5}}})},
                                           BoneCase{"ZeroLengthLeafBones", true, true,
                                                    with(kInner, {{3, {0, 0, 0}, {0, 0, 0}},
                                                                  {4, {0, 0, 0}, {0, 0, 0}}})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GenerateBonesTree, ChildAtTheMeanGetsNoFanBoneAndDetachedBodiesNone) {
    KaGraphicModel model;
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Hip", KtCoordSystem());
    model.createBody(2, 1, "Low", at(0, 0, 0));
    model.createBody(3, 1, "Mid", at(0, 1, 0));
    model.createBody(4, 1, "High", at(0, 2, 0));
    // 5 and 6 name each other as parents: they never reach the root.
    model.createBody(5, 6, "Loop1", at(1, 1, 1));
    model.createBody(6, 5, "Loop2", at(1, 1, 1));
    KtMessageMark m = KtDefaultMessageList.mark();
    model.generateBones(1, false, false);
    EXPECT_FALSE(KtDefaultMessageList.errorSince(m));
    std::vector<BoneSpan> got = bonesOf(model);
    // Origin to the mean (0, 1, 0), then to Low and High but not to Mid.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(same(got[0].second, KtPoint(0, 1, 0)));
    for (const BoneSpan& s : got)
        EXPECT_EQ(s.body, 1);
}

TEST(GenerateBonesTree, ARootThatIsItsOwnParentIsAnErrorNotAnEndlessDescent) {
    KaGraphicModel model;
    model.addReferenceSystemZero();
    model.body(0)->setParentId(0);
    model.createBody(1, 0, "Hip", at(0, 1, 0));
    KtMessageMark m = KtDefaultMessageList.mark();
    model.generateBones(1, true, false);
    EXPECT_TRUE(KtDefaultMessageList.errorSince(m));
}

} // namespace
