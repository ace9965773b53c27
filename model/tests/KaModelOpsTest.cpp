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

// Keeps the order of the points, so vertex i of the result is point i of the list. The index
// checks in the tests depend on this.
KtDArray<KaVertex> vertexArray(const std::vector<KtPoint>& ps) {
    KtDArray<KaVertex> v;
    for (const KtPoint& p : ps)
        KaAppendVertex(v, KaVertex(p));
    return v;
}

// Sets the ids in the record itself; the tests then pass the same body id to addPolygon.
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

// Derives from the read-only visitor base, whereas ShiftVisitor may change vertices. The type of
// the visitor passed decides which form of visitVertices runs.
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

// The centre is the middle of the box around the body's polygon vertices, and the radius is the
// distance from there to the furthest vertex. A body without polygons gets centre (0, 0, 0) and
// radius 1.
TEST_P(BoundingSphere, BoxMiddleAndFurthestVertex) {
    const SphereCase& c = GetParam();
    KaGraphicModel model;
    addTree(model);
    if (!c.points.empty())
        model.addPolygon(1, polygon(1, 0, c.points));
    // Another body's far vertex must not count.
    model.addPolygon(2, polygon(2, 0, {{100, 100, 100}, {-100, 0, 0}, {0, 5, 0}}));
    // This line belongs to the measured body, yet its far points must not affect the sphere. In
    // the case without polygons the body still has this line and must get the fallback sphere.
    KaLine line;
    line.bodyId = 1;
    line.setVertices(vertexArray({{50, 50, 50}, {60, 60, 60}}));
    model.addLine(1, line);
    // The starting values match none of the expected results, so a call that left its outputs
    // untouched would fail.
    KtPoint centre(9, 9, 9);
    float radius = -1;
    model.boundingSphere(*model.body(1), centre, radius);
    EXPECT_FLOAT_EQ(centre.x, c.centre.x);
    EXPECT_FLOAT_EQ(centre.y, c.centre.y);
    EXPECT_FLOAT_EQ(centre.z, c.centre.z);
    EXPECT_FLOAT_EQ(radius, c.radius);
}

// In the last case the box runs from (0, 0, 0) to (2, 0, 10), so its middle is (1, 0, 5). Each of
// the three vertices lies 1 away in x and 5 in z, giving the square root of 26. Averaging the
// vertices would put the centre at x = 2/3 instead. A single vertex gives radius 0.
INSTANTIATE_TEST_SUITE_P(Cases, BoundingSphere,
                         ::testing::Values(SphereCase{"NoPolygons", {}, {0, 0, 0}, 1},
                                           SphereCase{"OneVertex", {{2, 4, 6}}, {2, 4, 6}, 0},
                                           SphereCase{"BoxMiddleNotCentroid",
                                                      {{0, 0, 0}, {2, 0, 0}, {0, 0, 10}},
                                                      {1, 0, 5},
                                                      std::sqrt(26.0f)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Body 1 gets one item in each of four lists, with 3, 4, 5 and 3 vertices. Leaving out a list
// therefore lowers the total of 15, and letting in body 2's polygon would raise it to 18.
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
    // The changed vertices must show up in the model's own lists. The x values go from 0 to 1,
    // from 1 to 2, from 2 to 3 and from 1 to 2. Two vertex counts are checked as well, because a
    // pass that appended its results instead of replacing the old vertices would make them grow.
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
    // The fixed seed makes the generator give the same sequence on each run, so a failure can be
    // repeated with the same standard library.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50, 50);
    for (int round = 0; round < 20; ++round) {
        KaGraphicModel model;
        addTree(model);
        std::vector<KtPoint> all;
        // One to five items per round, so the body is never without vertices and the fallback
        // sphere does not come into play.
        const int n = 1 + int(rng() % 5);
        for (int k = 0; k < n; ++k) {
            std::vector<KtPoint> ps;
            // The limit is drawn again on each pass. It is at least 3 and at most 6, so an item
            // gets between 3 and 6 vertices.
            for (int j = 0; j < 3 + int(rng() % 4); ++j)
                ps.push_back(KtPoint(u(rng), u(rng), u(rng)));
            all.insert(all.end(), ps.begin(), ps.end());
            // Even k makes a polygon and odd k a mesh, so from n = 2 on the box and the radius
            // have to combine vertices from two different lists.
            if (k % 2)
                model.addTMesh(3, mesh(3, 0, ps));
            else
                model.addPolygon(3, polygon(3, 0, ps));
        }
        // Coordinates stay within 50 of zero, so the first vertex replaces all six starting
        // bounds.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const KtPoint& p : all) {
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        }
        const KtPoint mid((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
        // The furthest distance needs a second loop, since the middle is known only after every
        // vertex has gone into the box.
        float far = 0;
        for (const KtPoint& p : all)
            far = std::max(far,
                           std::sqrt((p.x - mid.x) * (p.x - mid.x) + (p.y - mid.y) * (p.y - mid.y) +
                                     (p.z - mid.z) * (p.z - mid.z)));
        KtPoint centre;
        float radius = 0;
        model.boundingSphere(*model.body(3), centre, radius);
        // The comparison allows a small difference because the model may round in another order
        // than this calculation.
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
        // pack returns the position after the last float it wrote, so only the filled part of the
        // buffer is kept. The longest attribute expected here takes 4 floats: a code and three
        // values.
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
    // Stops before the pointers are used if either id was not found.
    ASSERT_TRUE(d && b);
    EXPECT_EQ(d->name, KaDefaultMaterialName());
    // The literal fixes the actual text of the name; comparing with the function alone would still
    // pass if the function and the material changed together.
    EXPECT_EQ(d->name, KtStr("default_material"));
    EXPECT_EQ(b->name, KtStr("bone_material"));
    EXPECT_EQ(b->name, KaBoneMaterialName());
    // Read this as codes 1 to 4 with three values each, then 5 and 7 with one value each: 4 times
    // 4 plus 2 times 2 makes 20 floats. The vectors are compared exactly, so order, codes and
    // values all have to match.
    const std::vector<float> dv = {1,       0,       0,    0,    2,    0.1402f, 0.1429f,
                                   0.1429f, 3,       0.5f, 0.5f, 0.5f, 4,       0.1959f,
                                   0.1959f, 0.1959f, 5,    60,   7,    1};
    const std::vector<float> bv = {1,    0,    0, 0, 2, 0.7f, 0.7f, 0.7f, 3, 0.7f,
                                   0.7f, 0.7f, 4, 0, 0, 0,    5,    30,   7, 1};
    EXPECT_EQ(packed(*d), dv);
    EXPECT_EQ(packed(*b), bv);
}

// The definition record must agree with the model's default material: 0.1402 and 60 are the
// numbers that follow codes 2 and 5 in the packed form above. The written text is checked for its
// keys only, not for its numbers.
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

// Puts the offset into elements 12 to 14 and leaves the rest of the matrix as constructed. In the
// bone tests these offsets reappear as bone end points.
KtCoordSystem at(float x, float y, float z) {
    KtCoordSystem cs;
    cs.m[12] = x;
    cs.m[13] = y;
    cs.m[14] = z;
    return cs;
}

// Leaves out the material, which the bone test checks separately.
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

// Exact comparison works because the expected points are small whole numbers, and a mean such as
// (2 + 4) / 2 has no rounding in float.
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
    // Differs from the material 2 given to generateBones, so a kept bone can be told from a
    // generated one.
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
    // The expected spans all differ from each other. With equal sizes, finding every one of them
    // therefore also rules out extra or doubled bones, whatever their order.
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
        // The old bone is recognised by its end at x = 9 and keeps its own material; all other
        // bones must carry the material passed in.
        if (!(b->bodyId == 4 && b->second.x == 9)) {
            EXPECT_EQ(b->materialId, 2);
        }
    }
    // A bone is listed both in the model and in its body. The two must agree, also after the old
    // bone of body 4 has been replaced.
    EXPECT_EQ(
        model.body(4)->bones.count(),
        int(std::count_if(got.begin(), got.end(), [](const BoneSpan& s) { return s.body == 4; })));
}

// Body 1 has children at (0, 2, 0) and (0, 4, 0), whose mean is (0, 3, 0). It gets one bone from
// its origin to the mean and one from the mean to each child. Body 2 has a single child, so one
// bone goes straight to it. The root gets none, although it has a child.
const std::vector<BoneSpan> kInner = {{1, {0, 0, 0}, {0, 3, 0}},
                                      {1, {0, 3, 0}, {0, 2, 0}},
                                      {1, {0, 3, 0}, {0, 4, 0}},
                                      {2, {0, 0, 0}, {0, 0, 5}}};

// Takes the first list by value, so kInner stays unchanged for the next case.
std::vector<BoneSpan> with(std::vector<BoneSpan> v, const std::vector<BoneSpan>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// With leaf bones off, leaf 3 gets nothing and leaf 4 keeps its old bone, making 5 bones. With
// them on, the old bone gives way to a new one, making 6. A leaf bone runs from the origin to the
// body's own offset, such as (0, 0, 5) for body 4, or has both ends at the origin when zero length
// is asked for.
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
    // The children lie at heights 0, 1 and 2, so their mean is exactly Mid's position and a bone
    // from the mean to Mid would have no length.
    model.createBody(1, 0, "Hip", KtCoordSystem());
    model.createBody(2, 1, "Low", at(0, 0, 0));
    model.createBody(3, 1, "Mid", at(0, 1, 0));
    model.createBody(4, 1, "High", at(0, 2, 0));
    // 5 and 6 name each other as parents: they never reach the root.
    model.createBody(5, 6, "Loop1", at(1, 1, 1));
    model.createBody(6, 5, "Loop2", at(1, 1, 1));
    // errorSince looks only at messages after this mark, so errors left in the shared list by
    // earlier tests do not matter.
    KtMessageMark m = KtDefaultMessageList.mark();
    model.generateBones(1, false, false);
    EXPECT_FALSE(KtDefaultMessageList.errorSince(m));
    std::vector<BoneSpan> got = bonesOf(model);
    // Origin to the mean (0, 1, 0), then to Low and High but not to Mid.
    ASSERT_EQ(got.size(), 3u);
    // Unlike the cases above, this relies on order: the bone to the mean comes first.
    EXPECT_TRUE(same(got[0].second, KtPoint(0, 1, 0)));
    for (const BoneSpan& s : got)
        EXPECT_EQ(s.body, 1);
}

TEST(GenerateBonesTree, ARootThatIsItsOwnParentIsAnErrorNotAnEndlessDescent) {
    KaGraphicModel model;
    model.addReferenceSystemZero();
    // Makes body 0 its own parent. Following children down from it would lead back to it without
    // end, so generateBones has to notice this, report an error and return.
    model.body(0)->setParentId(0);
    model.createBody(1, 0, "Hip", at(0, 1, 0));
    KtMessageMark m = KtDefaultMessageList.mark();
    model.generateBones(1, true, false);
    EXPECT_TRUE(KtDefaultMessageList.errorSince(m));
}

// Source: root 0; 1 "hip" (parent 0); 2 "leg" (parent 1), 3 "arm" (parent 2) with a polygon
// of material 1 whose vertex flexes (flex2) toward body 4; 4 "hand" (parent 3) with a mesh of
// material 2, a line and a bone of material 2. Materials 1 "skin" and 2 "cloth". One slider
// group.
void addMergeSource(KaGraphicModel& model) {
    model.addReferenceSystemZero();
    model.createBody(1, 0, "hip", KtCoordSystem());
    model.createBody(2, 1, "leg", at(0, 1, 0));
    model.createBody(3, 2, "arm", at(0, 2, 0));
    model.createBody(4, 3, "hand", at(0, 3, 0));
    KaMaterial skin;
    skin.id = 1;
    skin.name = "skin";
    skin.addDiffuse()->r = 0.25f;
    model.addMaterial(skin);
    KaMaterial cloth;
    cloth.id = 2;
    cloth.name = "cloth";
    cloth.addDiffuse()->r = 0.75f;
    model.addMaterial(cloth);
    KaPolygon p = polygon(3, 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Two of the three vertices refer to body 4, which is not the polygon's own body. A merge that
    // shifts ids has to reach these references inside the vertices as well.
    p.vertices()[0].addEffect(new KaVertexFlex2Effect(0.5f, 4));
    p.vertices()[1].addEffect(new KaVertexFlex2Effect(0.25f, 4));
    model.addPolygon(3, p);
    model.addTMesh(4, mesh(4, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    KaLine line;
    line.bodyId = 4;
    line.setVertices(vertexArray({{0, 0, 0}, {1, 1, 1}}));
    model.addLine(4, line);
    KaBone bone;
    bone.bodyId = 4;
    bone.materialId = 2;
    model.addBone(bone);
    KaMDSliderGroup g;
    g.name = "faces";
    model.sliderGroups.append(new KaMDSliderGroup(g));
}

TEST(Merge, IntoAnEmptyModelKeepsIdsNamesAndMaterialOrder) {
    KaGraphicModel source, target;
    addMergeSource(source);
    // The target already has body 0, and so does the source. The root is shared and does not count
    // as a duplicate id.
    target.addReferenceSystemZero();
    KtMessageMark m = KtDefaultMessageList.mark();
    target.merge(source, 0, nullptr);
    EXPECT_FALSE(KtDefaultMessageList.errorSince(m));
    // No material id is taken in the target, so the source ids 1 and 2 carry over unchanged.
    ASSERT_TRUE(target.findMaterial(1) && target.findMaterial(2));
    EXPECT_EQ(target.findMaterial(1)->name, KtStr("skin"));
    EXPECT_EQ(target.findMaterial(2)->name, KtStr("cloth"));
    for (int id = 1; id <= 4; ++id) {
        ASSERT_TRUE(target.body(id));
        EXPECT_EQ(target.body(id)->name(), source.body(id)->name());
        EXPECT_EQ(target.body(id)->parentId(), source.body(id)->parentId());
    }
    EXPECT_EQ(target.polygons.size(), 1u);
    EXPECT_EQ(target.tmeshes.size(), 1u);
    EXPECT_EQ(target.bones.size(), 1u);
    // The source has a line on body 4, but merging does not bring lines across.
    EXPECT_TRUE(target.lines.empty());
    EXPECT_EQ(target.sliderGroups.count(), 1);
}

TEST(Merge, OffsetAndSuffixShiftIdsParentsNamesAndFlexReferences) {
    KaGraphicModel source, target;
    addMergeSource(source);
    addMergeSource(target);
    // The offset applies to ids and to references alike: body 3 becomes 103 and its parent 2
    // becomes 102. Parent 0 is the exception and stays 0, so body 101 hangs from the target's own
    // root.
    target.merge(source, 100, "_b");
    KaBody* arm = target.body(103);
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->name(), KtStr("arm_b"));
    EXPECT_EQ(arm->parentId(), 102);
    ASSERT_TRUE(target.body(101));
    EXPECT_EQ(target.body(101)->parentId(), 0);
    ASSERT_EQ(arm->polygons.count(), 1);
    const KaPolygon& p = *arm->polygons[0];
    EXPECT_EQ(p.bodyId, 103);
    EXPECT_EQ(p.materialId, 1); // equal attributes and name: reused
    // Both effects pointed to body 4 and must now point to 104. If they kept the 4, the merged arm
    // would flex toward the target's original hand.
    for (int v = 0; v < 2; ++v) {
        ASSERT_EQ(p.vertices()[v].effects().count(), 1);
        EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(p.vertices()[v].effects()[0])->bodyId, 104);
    }
    // The target's own copy is untouched.
    EXPECT_EQ(
        static_cast<KaVertexFlex2Effect*>(target.body(3)->polygons[0]->vertices()[0].effects()[0])
            ->bodyId,
        4);
    ASSERT_EQ(target.body(104)->bones.count(), 1);
    EXPECT_EQ(target.body(104)->bones[0]->bodyId, 104);
    EXPECT_EQ(target.body(104)->tmeshes[0]->bodyId, 104);
    // Both groups are called "faces", yet they are kept side by side rather than joined.
    EXPECT_EQ(target.sliderGroups.count(), 2);
}

// A material is reused only if its name and its values both match. Otherwise it gets a free id
// and, if its name is taken, a new name made from the suffix and then from counting up from 2.
TEST(Merge, MaterialsEqualButRenamedGetNewIdsAndFreeNames) {
    KaGraphicModel source, target;
    target.addReferenceSystemZero();
    source.addReferenceSystemZero();
    // Target: "red" (0.5), "paint" (0.5), "paint_x" and "paint_x_2" (other values).
    const struct {
        int id;
        const char* name;
        float r;
    } have[] = {{1, "red", 0.5f}, {2, "paint", 0.1f}, {3, "paint_x", 0.2f}, {4, "paint_x_2", 0.3f}};
    for (const auto& h : have) {
        KaMaterial mm;
        mm.id = h.id;
        mm.name = h.name;
        mm.addDiffuse()->r = h.r;
        target.addMaterial(mm);
    }
    // Source "paint" equals target "red" in values, but not in name.
    KaMaterial paint;
    paint.id = 1;
    paint.name = "paint";
    paint.addDiffuse()->r = 0.5f;
    source.addMaterial(paint);
    target.merge(source, 0, "_x");
    // Ids 1 to 4 are taken, so the new material becomes 5. The names "paint", "paint_x" and
    // "paint_x_2" are taken too, which leaves "paint_x_3".
    ASSERT_TRUE(target.findMaterial(5));
    EXPECT_EQ(target.findMaterial(5)->name, KtStr("paint_x_3"));
    // Without a suffix the numbered forms follow the plain name.
    KaGraphicModel other;
    // A second target is needed because the first one now holds the material added by the merge
    // above.
    other.addReferenceSystemZero();
    for (const auto& h : have) {
        KaMaterial mm;
        mm.id = h.id;
        mm.name = h.name;
        mm.addDiffuse()->r = h.r;
        other.addMaterial(mm);
    }
    other.merge(source, 0, nullptr);
    ASSERT_TRUE(other.findMaterial(5));
    // With a null suffix the search goes from "paint", which is taken, directly to "paint_2".
    EXPECT_EQ(other.findMaterial(5)->name, KtStr("paint_2"));
}

struct ClashCase {
    const char* name;
    int offset;
    const char* suffix;
    const char* message;
};

class MergeClash : public ::testing::TestWithParam<ClashCase> {};

// A clash must stop the merge before anything is added: the bodies and materials keep their
// counts, and the one slider group left is the target's own.
TEST_P(MergeClash, IsRefusedWithItsMessageAndNoSliderGroups) {
    const ClashCase& c = GetParam();
    KaGraphicModel source, target;
    addMergeSource(source);
    // Both models have the same content, so every body can clash. The expected messages name body
    // 1, the first one after the root.
    addMergeSource(target);
    const int bodiesBefore = target.numBodies();
    const int materialsBefore = target.materials.count();
    KtMessageMark m = KtDefaultMessageList.mark();
    target.merge(source, c.offset, c.suffix);
    // Without a new error the newest text could come from an earlier test, so the test stops here
    // in that case.
    ASSERT_TRUE(KtDefaultMessageList.errorSince(m));
    EXPECT_EQ(testsupport::newestText(), c.message);
    EXPECT_EQ(target.numBodies(), bodiesBefore);
    EXPECT_EQ(target.materials.count(), materialsBefore);
    EXPECT_EQ(target.sliderGroups.count(), 1);
}

// Offset 0 maps id 1 onto itself, which is taken. Offset 50 gives the free ids 51 to 54, but the
// empty suffix leaves "hip" as it was, so the name clashes instead. The texts are compared in
// full, including the two spaces after the empty parentheses.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeClash,
    ::testing::Values(
        ClashCase{"DuplicateId", 0, nullptr,
                  "Using the specified body id offset (0) would result in a duplicate body id "
                  "for body 1 (hip)."},
        ClashCase{"DuplicateName", 50, "",
                  "Using the specified body suffix ()  would result in a duplicate body name "
                  "(hip)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Merge, AModelMergedWithItselfDoublesItsBodies) {
    KaGraphicModel model;
    addMergeSource(model);
    const int before = model.numBodies();
    KtMessageMark m = KtDefaultMessageList.mark();
    // Source and target are the same object, so the lists being read also grow during the merge.
    // Only the bodies present at the start may be copied; going on into the new ones would copy
    // the copies.
    model.merge(model, 10, "_2");
    EXPECT_FALSE(KtDefaultMessageList.errorSince(m));
    // The root is shared rather than copied, so the doubling concerns bodies 1 to 4, which gain
    // the copies 11 to 14.
    EXPECT_EQ(model.numBodies(), 2 * before);
    ASSERT_TRUE(model.body(14));
    EXPECT_EQ(model.body(14)->name(), KtStr("hand_2"));
    EXPECT_EQ(model.polygons.size(), 2u);
}

} // namespace
