// The scene model's lifecycle and table queries, its material upkeep and the run-time alpha, and
// building from model data: ids, parents, table sizes, children order, geometry by body and
// vertex set, refused and failed builds, the merge of normals across bodies, the addition of
// a graphic model and of model data, texture files changed on disk, and the bone and element
// services over every body.
#include "scene/KagModel.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <utime.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gl/KgTexture.h"
#include "math/KtSortedBoxNearest.h"
#include "model/KaGraphicModel.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "model/KaVertexEffect.h"
#include "model/KaVertexVisitor.h"
#include "scene/KagBody.h"
#include "scene/KagBone.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagRenderElement.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"
#include "scene/KagWorkThreads.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "BodyTestSupport.h"
#include "ModelTestSupport.h"

namespace {

using scenetest::bodyRecord;
using scenetest::materialRecord;
using scenetest::readData;

// Fixture for the tests on a single scene model. A fresh model comes with each test, and the
// shared message list is emptied on both sides of it, because several tests compare that list with
// an exact sequence and a message left by a neighbour would fail them.
class KagModelTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // Parses the text into records and builds the fixture's model from them. The records die on
    // return while the tests go on reading the model. A test may call this again, and the new
    // build then replaces the earlier bodies.
    void build(const std::string& text) {
        KaModelData data;
        readData(data, text);
        model.build(data);
    }

    KagModel model;
};

// Follows one model from new through defaults to cleared. The table checks show that a slot can
// exist and hold no body, so a loop over the table has to test for null.
TEST_F(KagModelTest, NewAndDefaultModels) {
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(nullptr, model.body(0));
    EXPECT_EQ(nullptr, model.material(1));
    EXPECT_EQ(0, model.highestMaterialIndex());
    EXPECT_FALSE(model.hasGeometry());
    EXPECT_FALSE(model.hasBones());
    EXPECT_EQ(0, model.firstFreeBodyId());
    EXPECT_TRUE(model.combineVertexNormals);

    model.createDefaults();
    // The table has slots for the ids 0 to 100, and only slot 0, the root, is filled. The first
    // free id therefore moves from 0 in the new model to 1 here.
    ASSERT_EQ(101, model.bodies.count());
    ASSERT_NE(nullptr, model.body(0));
    EXPECT_STREQ("ReferenceSystemZero", model.body(0)->name().chars());
    EXPECT_EQ(-1, model.body(0)->parentId());
    EXPECT_EQ(&model, model.body(0)->model);
    for (int id = 1; id < 101; ++id)
        EXPECT_EQ(nullptr, model.body(id));
    EXPECT_EQ(1, model.firstFreeBodyId());
    ASSERT_EQ(3, model.builtInMaterials.count());
    // Row i is the diffuse colour expected of built-in material i: red, green, blue.
    const float rgb[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const KagMaterial& m = *model.builtInMaterials[i];
        ASSERT_EQ(1, m.attributes().count());
        // Attributes are held by their base type, so the cast both checks the kind and gives
        // access to the colour. The assertion after it must stay in front of the reads through d.
        const auto* d = dynamic_cast<const KaMatDiffuseAttr*>(m.attributes()[0]);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(rgb[i][0], d->r);
        EXPECT_EQ(rgb[i][1], d->g);
        EXPECT_EQ(rgb[i][2], d->b);
    }
    EXPECT_TRUE(model.materialsValid());

    // Set away from its default of true, so that the last check can tell a setting kept by clear()
    // from one put back to the default.
    model.combineVertexNormals = false;
    model.clear();
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(0, model.bodies.count());
    EXPECT_EQ(0, model.builtInMaterials.count());
    EXPECT_FALSE(model.combineVertexNormals);
}

// The ids come out as arm 1, hand 4 and arm_two 6, so the table has seven slots with 2, 3 and 5
// empty. The only polygon uses the second material, which is what separates used from unused
// below.
TEST_F(KagModelTest, QueriesByTable) {
    build(bodyRecord("arm", "GLOBAL") + bodyRecord("hand", "arm", 4) +
          bodyRecord("arm_two", "GLOBAL", 6) + materialRecord("skin") + materialRecord("bone") +
          "VERTICES {\n  NAME: hand_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n"
          "  }\n}\nGEOMETRY {\n  BODY: hand\n  VERTICES: hand_vertices\n"
          "  MATERIAL_GROUP {\n    MATERIAL: bone\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n");
    ASSERT_FALSE(model.isEmpty());
    ASSERT_EQ(7, model.bodies.count());
    scenetest::expectConsistentTree(model);
    // Below the table, just past its end, and an empty slot within it: the three ways to ask for a
    // body that is not there give null alike.
    EXPECT_EQ(nullptr, model.body(-1));
    EXPECT_EQ(nullptr, model.body(7));
    EXPECT_EQ(nullptr, model.body(2));
    EXPECT_EQ(model.body(4), model.findBody("hand"));
    EXPECT_EQ(nullptr, model.findBody("Hand"));
    EXPECT_EQ(2, model.firstFreeBodyId());

    // Material indices start at 1, so with two materials both 0 and 3 are outside the range and
    // give null.
    EXPECT_EQ(nullptr, model.material(0));
    EXPECT_EQ(nullptr, model.material(3));
    ASSERT_NE(nullptr, model.material(2));
    EXPECT_STREQ("bone", model.material(2)->name.chars());
    EXPECT_EQ(2, model.materialCount());
    EXPECT_EQ(2, model.highestMaterialIndex());
    EXPECT_FALSE(model.isMaterialUsed(1));
    EXPECT_TRUE(model.isMaterialUsed(2));
    EXPECT_FALSE(model.isMaterialUsed(3));
    EXPECT_TRUE(model.hasGeometry());
    EXPECT_FALSE(model.hasBones());

    // The root's name is not among the names gathered, though the root is in the table.
    std::set<KtStr> names;
    model.bodyNames(names);
    EXPECT_EQ((std::set<KtStr>{"arm", "hand", "arm_two"}), names);
    // Top-level bodies are the children of the root, here in id order. Body 4, hand, hangs under
    // arm and is left out.
    KtDArray<KagBody*> top;
    model.topLevelBodies(top);
    ASSERT_EQ(2, top.count());
    EXPECT_EQ(model.body(1), top[0]);
    EXPECT_EQ(model.body(6), top[1]);
    KtList<KagMaterial*> named;
    model.materialsNamed("skin", named);
    EXPECT_EQ(1, named.count());

    KaMaterial grey;
    // The pointer leads into grey itself, so the later write through d changes the material being
    // searched for. The result 0 then means no match, which is unambiguous because no material has
    // index 0.
    KaMatDiffuseAttr* d = grey.addDiffuse();
    d->r = d->g = d->b = 0.5f;
    EXPECT_EQ(1, model.findEqualMaterial(grey, true));
    d->r = 0.25f;
    EXPECT_EQ(0, model.findEqualMaterial(grey, false));

    // A name two bodies share finds the lower id.
    model.body(6)->setName("hand");
    EXPECT_EQ(model.body(4), model.findBody("hand"));
    EXPECT_TRUE(model.bodiesValid());
    EXPECT_TRUE(model.allBodiesValid());
    EXPECT_TRUE(model.flexReferencesValid());
}

// Materials are named by index, so a deletion must not shift the others. The test opens a gap,
// fills it, and then checks which materials the run-time alpha reaches.
TEST_F(KagModelTest, MaterialUpkeepAndRunTimeAlpha) {
    build(bodyRecord("arm", "GLOBAL") + materialRecord("a") + materialRecord("b") +
          materialRecord("c"));
    // Deleting leaves a null slot at 2, and material 3 keeps its index. The next material added
    // takes the gap, and only the one after that extends the table to 4.
    model.deleteMaterial(2);
    EXPECT_EQ(nullptr, model.material(2));
    EXPECT_EQ(2, model.materialCount());
    KaMaterial m;
    m.name = "new";
    EXPECT_EQ(2, model.addMaterial(m));
    EXPECT_EQ(2, model.material(2)->index);
    EXPECT_EQ(4, model.addMaterial(m));
    EXPECT_EQ(4, model.highestMaterialIndex());

    // Only materials without a display list take the run-time alpha.
    model.material(1)->displayList = 77;
    // The result says whether a material changed. The first call changes those without a display
    // list; the same alpha a second time changes nothing and gives false.
    EXPECT_TRUE(model.setAlpha(0.5f));
    EXPECT_TRUE(model.material(1)->opaque);
    EXPECT_FALSE(model.material(2)->opaque);
    EXPECT_FALSE(model.setAlpha(0.5f));
    EXPECT_TRUE(model.hasTranslucentMaterial());
    EXPECT_TRUE(model.restoreOpacity());
    EXPECT_FALSE(model.hasTranslucentMaterial());
    // The number 77 was never obtained from GL here, so it is taken back before the materials are
    // deleted and cannot be taken for a list that the model owns.
    model.material(1)->displayList = 0;

    // No element uses any of them.
    model.deleteUnusedMaterials();
    EXPECT_EQ(0, model.materialCount());
}

// A record without an id gets the one after the id of the record before it, not the lowest free
// one: a 1, b 2, c is given 10, d follows with 11, e is given 5, and f follows with 6. The slots
// 3, 4, 7, 8 and 9 stay empty.
TEST_F(KagModelTest, IdsParentsAndChildren) {
    build(bodyRecord("a", "GLOBAL") + bodyRecord("b", "a") + bodyRecord("c", "GLOBAL", 10) +
          bodyRecord("d", "a") + bodyRecord("e", "c", 5) + bodyRecord("f", "a", 0, "1 2 3"));
    ASSERT_FALSE(model.isEmpty());
    scenetest::expectConsistentTree(model);
    // Indexed by body id; a null entry means that the slot must be empty.
    const char* names[] = {"ReferenceSystemZero",
                           "a",
                           "b",
                           nullptr,
                           nullptr,
                           "e",
                           "f",
                           nullptr,
                           nullptr,
                           nullptr,
                           "c",
                           "d"};
    ASSERT_EQ(12, model.bodies.count());
    for (int id = 0; id < 12; ++id) {
        if (!names[id]) {
            EXPECT_EQ(nullptr, model.body(id)) << id;
            continue;
        }
        ASSERT_NE(nullptr, model.body(id)) << id;
        EXPECT_STREQ(names[id], model.body(id)->name().chars()) << id;
    }
    // Children in increasing id order.
    const KagBody& a = *model.body(1);
    ASSERT_EQ(3, a.children.count());
    EXPECT_EQ(2, a.children[0]->id());
    EXPECT_EQ(6, a.children[1]->id());
    EXPECT_EQ(11, a.children[2]->id());
    // The parent c has id 10 and its child e has id 5, so a parent's id may be higher than its
    // child's. Code that walks the table in id order cannot count on meeting parents first.
    EXPECT_EQ(10, model.body(5)->parentId());
    scenetest::expectPoint(KtPoint(1, 2, 3), model.body(6)->restWorldTransform.translation());
    // The count covers the six bodies of the data, neither the root nor the empty slots, whereas
    // the table's length is 12.
    EXPECT_EQ(6, model.bodyCount);
    EXPECT_FALSE(model.hasGeometry());
}

// Both vertex sets serve the same polygon indices 1 2 3, so only the coordinates tell which set
// was used: set one has x from 0 to 1, set two from 5 to 6. Finding x of at least 5 in body b
// proves that the set was looked up by name and not by position.
TEST_F(KagModelTest, GeometryFindsItsBodyAndVertexSetByName) {
    KaModelData data;
    readData(data, bodyRecord("a", "GLOBAL") + bodyRecord("b", "GLOBAL") + materialRecord("m") +
                       "VERTICES {\n  NAME: one\n  COORDINATES {\n    0 0 0\n    1 0 0\n"
                       "    0 1 0\n  }\n}\n"
                       "VERTICES {\n  NAME: two\n  COORDINATES {\n    5 0 0\n    6 0 0\n"
                       "    5 1 0\n  }\n}\n"
                       "GEOMETRY {\n  BODY: b\n  VERTICES: two\n  MATERIAL_GROUP {\n"
                       "    MATERIAL: m\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n");
    // A record for a body the model lacks is passed over.
    KaMDGeometry stray(*data.geometries[0]);
    // The copy keeps a valid vertex set and material and differs only in its body's name, so the
    // missing body is the sole reason to pass it over. Body b must still end with one element.
    stray.body = "nobody";
    data.addGeometry(stray);
    model.build(data);
    EXPECT_EQ(0, model.findBody("a")->elementCount);
    const KagBody& b = *model.findBody("b");
    ASSERT_EQ(1, b.elementCount);
    ASSERT_EQ(3, b.vertices.count());
    EXPECT_EQ(model.material(1), b.elements[0]->material);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(b.vertices[i]->x, 5.0f) << i;
}

// The merge of vertex normals across bodies, against a walk over every pair of vertices: each
// vertex gains the normals of the other bodies' vertices within 0.01 of it in the world, never
// those of its own body. Four grids of 10 x 10 vertices 0.006 apart: one at the origin, one
// overlapping it a little off the grid, one 0.0095 above it (every vertex pairs with the one
// below), and one far away.
TEST_F(KagModelTest, NormalsMergeWithTheOtherBodiesVerticesWithinTheTolerance) {
    // With a tolerance of 0.01, vertices of one grid are within reach of each other too (0.006
    // along a side, about 0.0085 across a cell), so the rule against pairing within a body is
    // really exercised. Between the first and third grid only vertices straight above each other
    // pair: one step aside the distance is about 0.0112.
    const char* const places[4] = {"0 0 0", "0.03 0.002 0", "0 0 0.0095", "1 0 0"};
    std::string text = materialRecord("m");
    for (int b = 0; b < 4; ++b)
        text += bodyRecord("g" + std::to_string(b), "GLOBAL", 0, places[b]);
    const int n = 10;
    for (int b = 0; b < 4; ++b) {
        const std::string name = "g" + std::to_string(b);
        text += "VERTICES {\n  NAME: v" + name + "\n  COORDINATES {\n";
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                text += "    " + std::to_string(0.006 * i) + " " + std::to_string(0.006 * j) + " 0\n";
        text += "  }\n}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: v" + name +
                "\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n";
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                // Vertex numbers in the text start at 1. For j = 1 and i = 2 this gives 13, and
                // the cell becomes the triangles 13 14 23 and 14 24 23.
                const int a = j * n + i + 1;
                text += "      " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                        std::to_string(a + n) + "\n      " + std::to_string(a + 1) + " " +
                        std::to_string(a + n + 1) + " " + std::to_string(a + n) + "\n";
            }
        text += "    }\n  }\n}\n";
    }
    KaModelData data;
    readData(data, text);
    model.build(data);
    // A vertex's position in the world and its normal as they were before the merge. The merge
    // overwrites the normal in the vertex, so the expected sums need this copy.
    struct Seen {
        KagVertex* vertex;
        int body;
        KtPoint world, own;
    };
    std::vector<Seen> all;
    // A fixed starting value gives the same normals in every run. The arithmetic is unsigned, so
    // its overflow wraps in a defined way.
    unsigned seed = 7;
    for (int id = 1; id < model.bodies.count(); ++id) {
        KagBody* b = model.body(id);
        ASSERT_TRUE(b);
        ASSERT_EQ(n * n, b->vertices.count()) << id;
        const KtPoint t = b->restWorldTransform.translation();
        for (int v = 0; v < b->vertices.count(); ++v) {
            KagVertex* x = b->vertices[v];
            seed = seed * 1103515245u + 12345u;
            // Replaces the normal the build computed. x and y vary from vertex to vertex, so a
            // wrong partner shows in the sum, and z is 1, so each partner taken in adds a visible
            // 1.
            x->normal = KtPoint(float(seed >> 24) / 256.0f, float((seed >> 16) & 255) / 256.0f, 1);
            const KtPoint p = x->position();
            all.push_back({x, id, KtPoint(p.x + t.x, p.y + t.y, p.z + t.z), x->normal});
        }
    }
    model.mergeVertexNormals();
    const float tolerance = 0.01f;
    int merged = 0;
    for (const Seen& x : all) {
        // Sums start from the vertex's own normal and add only normals recorded before the merge.
        // A normal that has already been summed is not handed on, so if A meets B and B meets C, A
        // gains nothing from C unless they meet too. The result is a plain sum that is not brought
        // to length 1.
        KtPoint want = x.own;
        for (const Seen& y : all) {
            const float dx = x.world.x - y.world.x, dy = x.world.y - y.world.y,
                        dz = x.world.z - y.world.z;
            if (y.body != x.body && dx * dx + dy * dy + dz * dz <= tolerance * tolerance)
                want = want + y.own;
        }
        merged += want.x != x.own.x || want.y != x.own.y || want.z != x.own.z;
        // The pairs here are added in table order, which need not be the merge's own order, so the
        // last bits may differ and a small margin is allowed. The tests on the merge order compare
        // exactly.
        EXPECT_NEAR(want.x, x.vertex->normal.x, 1e-4) << "body " << x.body;
        EXPECT_NEAR(want.y, x.vertex->normal.y, 1e-4) << "body " << x.body;
        EXPECT_NEAR(want.z, x.vertex->normal.z, 1e-4) << "body " << x.body;
    }
    // The first and third grid alone account for 2 x 100 merged vertices. More than 200 means that
    // the grid shifted by (0.03, 0.002, 0) takes part as well.
    EXPECT_GT(merged, 2 * n * n) << "the grids meet where the test says they do";
}

// The merged normals to the bit: every vertex's own normal plus the other bodies' normals in
// the order of a cell search over all the vertices of the model, body after body. Three bodies
// of 12 x 12 vertices 0.002 apart (about 25 of one body in each cell of the tolerance's size),
// two of them crossing the first at an angle; the order of the additions decides the last bits.
// Again with 90 x 90 vertices a body, which the merge shares among threads.
class KagModelMergeOrderTest : public KagModelTest, public ::testing::WithParamInterface<int> {
protected:
    // The three crossing grids of n x n vertices, one body each.
    static std::string crossingGrids(int n) {
        // The shifts are small against the grid's extent of 0.022 for n = 12, so the bodies run
        // through each other instead of lying side by side.
        const char* const places[3] = {"0 0 0", "0.003 0.001 0.004", "0.011 -0.002 0.001"};
        std::string text = materialRecord("m");
        for (int b = 0; b < 3; ++b)
            text += bodyRecord("d" + std::to_string(b), "GLOBAL", 0, places[b]);
        for (int b = 0; b < 3; ++b) {
            const std::string name = "d" + std::to_string(b);
            text += "VERTICES {\n  NAME: v" + name + "\n  COORDINATES {\n";
            // The height 0.0007 * b * (i + j) leaves body 0 flat and tilts the other two by
            // different amounts. At n = 12 the far corner of body 2 is 0.0014 * 22 = 0.0308 above
            // its own origin, so its distance to the others changes across the grid and some
            // vertices find no partner.
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    text += "    " + std::to_string(0.002 * i) + " " + std::to_string(0.002 * j) +
                            " " + std::to_string(0.0007 * b * (i + j)) + "\n";
            text += "  }\n}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: v" + name +
                    "\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n";
            for (int j = 0; j + 1 < n; ++j)
                for (int i = 0; i + 1 < n; ++i) {
                    // The first corner of the cell, counted from 1; the quad then goes round the
                    // cell. For n = 12 the first one is 1 2 14 13.
                    const int a = j * n + i + 1;
                    text += "      " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                            std::to_string(a + n + 1) + " " + std::to_string(a + n) + "\n";
                }
            text += "    }\n  }\n}\n";
        }
        return text;
    }
};

// The merge done the plain way, as the reference: a search over all the points pairs every two
// of different bodies at most the tolerance apart, and each adds the other's own normal to its
// sum, in the search's order. Gives the number of pairs.
int referenceSums(const KtDArray<KtPoint>& world, const std::vector<int>& bodyOf,
                  std::vector<KtPoint>& sum) {
    // On entry sum holds the vertices' own normals. They are copied first, because the loop writes
    // into sum and later pairs must still add the original normals, not sums already begun.
    const std::vector<KtPoint> own = sum;
    const KtSortedBoxNearestFunc<KtDArray<KtPoint>> search(world, 0.01f);
    int pairs = 0;
    search.forEachPair([&](int a, int b) {
        // Pairs within one body are dropped before anything is added, and they are not counted in
        // the result either.
        if (bodyOf[size_t(a)] == bodyOf[size_t(b)])
            return;
        // Float addition rounds at each step, so the order in which the pairs arrive decides the
        // last bits. Sorting or collecting the pairs first would give a different reference.
        sum[size_t(a)] = sum[size_t(a)] + own[size_t(b)];
        sum[size_t(b)] = sum[size_t(b)] + own[size_t(a)];
        ++pairs;
    });
    return pairs;
}

// Builds the grids, gives them known normals, works out the sums with the plain search and expects
// the model's merge to reach the same floats. The sizes give 432 and 24300 vertices in the model.
TEST_P(KagModelMergeOrderTest, MergedNormalsAddInTheOrderOfACellSearchOverAllVertices) {
    const int n = GetParam();
    build(crossingGrids(n));
    std::vector<KagVertex*> vertices;
    std::vector<int> bodyOf;
    KtDArray<KtPoint> world;
    std::vector<KtPoint> sum;
    unsigned seed = 11;
    for (int id = 1; id < model.bodies.count(); ++id) {
        KagBody* b = model.body(id);
        ASSERT_TRUE(b);
        ASSERT_EQ(n * n, b->vertices.count()) << id;
        for (int v = 0; v < b->vertices.count(); ++v) {
            KagVertex* x = b->vertices[v];
            seed = seed * 1103515245u + 12345u;
            // x is a multiple of 1/4096 below 1, while y is a rounded multiple of 0.1 up to about
            // 25.5. Adding values of such different size rounds often, which makes a changed order
            // of additions visible.
            x->normal = KtPoint(float(seed >> 20) / 4096.0f, 0.1f * float((seed >> 12) & 255), 1);
            KtPoint placed;
            // The whole rest transform is applied, not just its translation. These points decide
            // which pairs are within the tolerance, so a point that came out a little differently
            // could gain or lose a partner.
            KtTransformPoint(placed, x->position(), b->restWorldTransform);
            // The array is written by index and must be long enough beforehand. It grows by one
            // body's n * n points when full, so after the last body its length equals the number
            // of vertices, as the assertion after the loop checks.
            if (world.count() == int(vertices.size()))
                world.resize(world.count() + n * n); // a body at a time
            world[int(vertices.size())] = placed;
            vertices.push_back(x);
            bodyOf.push_back(id);
            sum.push_back(x->normal);
        }
    }
    ASSERT_EQ(int(vertices.size()), world.count());
    // The call inside the assertion does the work: it turns sum from the vertices' own normals
    // into the expected results. The number of pairs also shows that there was something to merge.
    ASSERT_GT(referenceSums(world, bodyOf, sum), n * n) << "the bodies meet";
    model.mergeVertexNormals();
    for (size_t k = 0; k < vertices.size(); ++k) {
        EXPECT_EQ(sum[k].x, vertices[k]->normal.x) << "vertex " << k;
        EXPECT_EQ(sum[k].y, vertices[k]->normal.y) << "vertex " << k;
        EXPECT_EQ(sum[k].z, vertices[k]->normal.z) << "vertex " << k;
    }
}

// The same to the bit where the sums are least forgiving: every normal's x is -0, so every
// true sum's x is -0 and a pair that does not count must leave it so (adding +0 instead would
// give +0); every seventh vertex has one coordinate that is not a number, and neither gives nor
// takes.
TEST_P(KagModelMergeOrderTest, NegativeZeroSumsAndPointsThatAreNotNumbersKeepTheirBits) {
    // The same procedure as the test before, with normals and positions chosen so that a stray
    // addition, even of zero, leaves a trace in the bits.
    const int n = GetParam();
    build(crossingGrids(n));
    std::vector<KagVertex*> vertices;
    std::vector<int> bodyOf;
    KtDArray<KtPoint> world;
    world.resize(3 * n * n);
    std::vector<KtPoint> sum;
    unsigned seed = 5;
    for (int id = 1; id < model.bodies.count(); ++id) {
        KagBody* b = model.body(id);
        ASSERT_TRUE(b);
        ASSERT_EQ(n * n, b->vertices.count()) << id;
        for (int v = 0; v < b->vertices.count(); ++v) {
            KagVertex* x = b->vertices[v];
            const int k = int(vertices.size());
            seed = seed * 1103515245u + 12345u;
            // In the usual rounding -0 plus -0 stays -0, while -0 plus +0 gives +0. The other
            // components are never positive, so sums do not cancel: y lies above -1 and z runs
            // from -1 down to about -26.5.
            x->normal = KtPoint(-0.0f, -float(seed >> 20) / 4096.0f,
                                -1.0f - 0.1f * float((seed >> 12) & 255));
            // Picks the vertices 3, 10, 17 and so on. The remainder by 3 rotates the spoilt
            // coordinate: vertex 3 loses x, vertex 10 loses y and vertex 17 loses z.
            if (k % 7 == 3) {
                KtPoint p = x->position();
                (k % 3 == 0 ? p.x : k % 3 == 1 ? p.y : p.z) = NAN;
                // Has to happen before the point is placed in the world below, so that the
                // reference search and the model's merge see the same spoilt position. Comparisons
                // with a value that is not a number are false, so no distance to such a point
                // counts as within the tolerance.
                x->setPosition(p);
            }
            KtTransformPoint(world[k], x->position(), b->restWorldTransform);
            vertices.push_back(x);
            bodyOf.push_back(id);
            sum.push_back(x->normal);
        }
    }
    ASSERT_EQ(int(vertices.size()), world.count());
    // Taken before referenceSums overwrites sum; the last check needs the original normals.
    const std::vector<KtPoint> own = sum;
    ASSERT_GT(referenceSums(world, bodyOf, sum), n * n) << "the bodies meet";
    model.mergeVertexNormals();
    // Gives the float's representation as an integer. An ordinary comparison would call -0 and +0
    // equal and so miss what this test is about; copying the bytes is the defined way to read
    // them.
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (size_t k = 0; k < vertices.size(); ++k) {
        EXPECT_EQ(bits(sum[k].x), bits(vertices[k]->normal.x)) << "vertex " << k;
        EXPECT_EQ(bits(sum[k].y), bits(vertices[k]->normal.y)) << "vertex " << k;
        EXPECT_EQ(bits(sum[k].z), bits(vertices[k]->normal.z)) << "vertex " << k;
        // Checked against the original normal as well as the reference, so a reference and a merge
        // that both paired a spoilt point would still be noticed.
        if (k % 7 == 3) {
            EXPECT_EQ(bits(own[k].y), bits(vertices[k]->normal.y)) << "vertex " << k;
        }
    }
}

// Materials alone are enough for a build. The table then has exactly one slot, for the root,
// unlike the 101 of the default model, and the model no longer counts as empty.
TEST_F(KagModelTest, DataWithoutBodiesGivesTheRootAlone) {
    build(materialRecord("skin"));
    EXPECT_FALSE(model.isEmpty());
    EXPECT_EQ(1, model.bodies.count());
    EXPECT_EQ(1, model.materialCount());
    EXPECT_FALSE(model.hasGeometry());
}

// Separates two outcomes. A skin is refused before the model is touched, so the old bodies stay;
// an error in the body table comes once the build is under way and leaves the model with no bodies
// at all, not even the root.
TEST_F(KagModelTest, RefusedAndFailedBuilds) {
    build(bodyRecord("kept", "GLOBAL"));
    ASSERT_NE(nullptr, model.findBody("kept"));

    // A skin definition leaves the model as it was.
    KaModelData skin;
    skin.skin = true;
    model.build(skin);
    EXPECT_EQ(std::vector<std::string>{"A skin file cannot be loaded as a model."},
              testsupport::takeInOrder());
    EXPECT_NE(nullptr, model.findBody("kept"));
    EXPECT_FALSE(model.isEmpty());

    // One way to spoil a good pair of records, a and its child b, together with the single message
    // it must give.
    struct Case {
        const char* name;
        std::function<void(KaModelData&)> spoil;
        const char* message;
    };
    // Clearing noId makes the id in the record count. In the automatic case a takes 1000000, the
    // highest id allowed, so b, which has no id of its own, would get 1000001 and is refused.
    const Case cases[] = {
        {"id below 1", [](KaModelData& d) { d.bodies[0]->id = -3, d.bodies[0]->noId = false; },
         "Body \"a\" has the id -3, which is below 1 or held by an earlier body."},
        {"id too high",
         [](KaModelData& d) { d.bodies[0]->id = 2000000000, d.bodies[0]->noId = false; },
         "Body \"a\" would get the id 2000000000, which is above 1000000 or held by an earlier "
         "body."},
        {"id held", [](KaModelData& d) { d.bodies[1]->id = 1, d.bodies[1]->noId = false; },
         "Body \"b\" has the id 1, which is below 1 or held by an earlier body."},
        {"automatic id too high",
         [](KaModelData& d) { d.bodies[0]->id = 1000000, d.bodies[0]->noId = false; },
         "Body \"b\" would get the id 1000001, which is above 1000000 or held by an earlier "
         "body."},
        {"parent unknown", [](KaModelData& d) { d.bodies[1]->parentName = "nobody"; },
         "Body \"b\" specifies a parent body, \"nobody\", that does not exist."},
    };
    for (const Case& c : cases) {
        // Each round starts from a model that holds a body, so finding it empty afterwards is the
        // work of the failed build and not a remnant of the round before.
        build(bodyRecord("kept", "GLOBAL"));
        KaModelData data;
        readData(data, bodyRecord("a", "GLOBAL") + bodyRecord("b", "a"));
        c.spoil(data);
        // Cleared between reading and building, so that the comparison below sees the build's
        // messages alone. Exactly one is expected, which also shows that the build does not go on
        // to report follow-up errors.
        KtDefaultMessageList.clear();
        model.build(data);
        EXPECT_TRUE(model.isEmpty()) << c.name;
        EXPECT_EQ(0, model.bodies.count()) << c.name;
        EXPECT_EQ(std::vector<std::string>{c.message}, testsupport::takeInOrder()) << c.name;
    }
}

// The shared list already holds an error when the build starts. A build that judged its success by
// the list as a whole would fail here; the material count shows that it ran past the bodies.
TEST_F(KagModelTest, AnOldErrorDoesNotSpoilABuild) {
    KtReportError("An error of something else.");
    build(bodyRecord("a", "GLOBAL") + materialRecord("skin"));
    EXPECT_FALSE(model.isEmpty());
    EXPECT_EQ(1, model.materialCount());
}

// Two bodies side by side whose triangles meet at the seam x = 1 (the second body placed at
// x = 1), with a third vertex at the same place within the first body.
std::string seamModel(bool combine) {
    // The left body's triangle 1 2 3 lies in the plane z = 0 and faces +z, and 1 5 2 lies in y = 0
    // and faces +y. The vertices 1 and 2 belong to both. The right body's triangle 1 3 2 faces +z.
    const std::string vertices =
        "VERTICES {\n  NAME: left_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n"
        "    0 0 1\n    1 0 1\n  }\n}\n"
        "VERTICES {\n  NAME: right_vertices\n  COORDINATES {\n    0 0 0\n    0.005 1 0\n"
        "    1 0 0\n  }\n}\n";
    // The vertex set's name is formed from the body's name, so the sets above have to be called
    // left_vertices and right_vertices.
    auto geometry = [](const std::string& body, const std::string& polygons) {
        return "GEOMETRY {\n  BODY: " + body + "\n  VERTICES: " + body +
               "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n" + polygons +
               "    }\n  }\n}\n";
    };
    // Only the case without merging writes the setting; the combined case relies on true being the
    // default.
    return std::string(combine ? "" : "COMBINE_VERTEX_NORMALS: false\n") +
           bodyRecord("left", "GLOBAL") + bodyRecord("right", "GLOBAL", 0, "1 0 0") +
           materialRecord("skin") + vertices + geometry("left", "      1 2 3\n      1 5 2\n") +
           geometry("right", "      1 3 2\n");
}

TEST_F(KagModelTest, NormalsAreSummedAcrossBodiesAtSeams) {
    struct Case {
        const char* name;
        bool combine;
    };
    for (const Case& c : {Case{"combined", true}, Case{"kept apart", false}}) {
        build(seamModel(c.combine));
        const KagBody& left = *model.findBody("left");
        const KagBody& right = *model.findBody("right");
        // The left body's (1, 0, 0) belongs to both of its triangles (normals +z and +y); the
        // right body's origin meets it, its own normal +z.
        const KagVertex* seam = nullptr;
        // Looked up by position, not by index. Exact comparison works because these small whole
        // numbers are represented exactly.
        for (int i = 0; i < left.vertices.count(); ++i)
            if (left.vertices[i]->position() == KtPoint(1, 0, 0))
                seam = left.vertices[i];
        const KagVertex* other = nullptr;
        for (int i = 0; i < right.vertices.count(); ++i)
            if (right.vertices[i]->position() == KtPoint(0, 0, 0))
                other = right.vertices[i];
        ASSERT_TRUE(seam && other) << c.name;
        const float s = 1.0f / std::sqrt(2.0f);
        // The sum (0, 1, 2) has length sqrt(5), giving about (0, 0.447, 0.894). Bringing each
        // body's normal to length 1 before adding would give (0, 0.707, 1.707) and another
        // direction, so the merge has to come before the normalising.
        if (c.combine) {
            // (0, 1, 1) + (0, 0, 1), normalised.
            const float n = std::sqrt(1.0f + 4.0f);
            scenetest::expectPoint(KtPoint(0, 1 / n, 2 / n), seam->normal, c.name);
            scenetest::expectPoint(KtPoint(0, 1 / n, 2 / n), other->normal, c.name);
        } else {
            scenetest::expectPoint(KtPoint(0, s, s), seam->normal, c.name);
            scenetest::expectPoint(KtPoint(0, 0, 1), other->normal, c.name);
        }
        // The right body's (0.005, 1, 0) lies 0.005 from the left body's (1, 1, 0): merged too
        // when combining, though both are in one cell or neighbouring ones.
        const KagVertex* near = nullptr;
        // Only one vertex of the right body has y = 1. Its partner's normal is +z like its own, so
        // both cases expect (0, 0, 1): the merged (0, 0, 2) has to be brought back to length 1.
        for (int i = 0; i < right.vertices.count(); ++i)
            if (right.vertices[i]->y == 1.0f)
                near = right.vertices[i];
        ASSERT_TRUE(near) << c.name;
        scenetest::expectPoint(KtPoint(0, 0, 1), near->normal, c.name);
    }
}

// Runs both merge order tests with each size. The function names the instances Grid12 and Grid90,
// since test names may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(GridSizes, KagModelMergeOrderTest, ::testing::Values(12, 90),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Grid" + std::to_string(info.param);
                         });

// Ten tubes of 50 x 41 quads, each translated one step further and the odd ones in a second
// material for their second half: enough elements that their render data is built on several
// threads.
std::string manyTubesModel() {
    // 42 rings of vertices bound 41 rows of quads, so a tube has 41 * 50 = 2050 of them and the
    // ten tubes have 20500.
    const int bodies = 10, sides = 50, rings = 42;
    std::string text = materialRecord("skin") + materialRecord("bone");
    for (int b = 0; b < bodies; ++b) {
        const std::string name = "tube" + std::to_string(b);
        // Each tube is the child of the one before and is placed relative to it, so the steps add
        // up: the last one stands at (27, 4.5, 0).
        text += bodyRecord(name, b == 0 ? "GLOBAL" : "tube" + std::to_string(b - 1), 0,
                           b == 0 ? "0 0 0" : "3 0.5 0");
        text += "VERTICES {\n  NAME: " + name + "_vertices\n  COORDINATES {\n";
        for (int r = 0; r < rings; ++r)
            for (int k = 0; k < sides; ++k) {
                // The angle stops one step short of the full circle, so no vertex is doubled where
                // the tube closes. The factor on the cosine grows with the ring, which keeps the
                // normals from repeating ring after ring.
                const double a = 2 * M_PI * k / sides;
                text += "    " + std::to_string(3.0 * r / (rings - 1)) + " " +
                        std::to_string(std::cos(a) * (1 + 0.01 * r)) + " " +
                        std::to_string(std::sin(a)) + "\n";
            }
        text += "  }\n}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name + "_vertices\n";
        // half is 20, so the first part covers the rows 0 to 19 and the second 20 to 40. Only the
        // second part of an odd tube takes the other material, and the first still uses skin
        // there.
        const int half = (rings - 1) / 2;
        for (int part = 0; part < 2; ++part) {
            text += std::string("  MATERIAL_GROUP {\n    MATERIAL: ") +
                    (part == 1 && b % 2 ? "bone" : "skin") + "\n    POLYGONS {\n";
            for (int r = part ? half : 0; r < (part ? rings - 1 : half); ++r)
                for (int k = 0; k < sides; ++k) {
                    // j is the neighbour round the ring. The remainder closes the tube: in row 0
                    // the last side has k = 49, so i is 50 and j comes back to 1.
                    const int i = r * sides + k + 1, j = r * sides + (k + 1) % sides + 1;
                    text += "      " + std::to_string(i) + " " + std::to_string(j) + " " +
                            std::to_string(j + sides) + " " + std::to_string(i + sides) + "\n";
                }
            text += "    }\n  }\n";
        }
        text += "}\n";
    }
    return text;
}

// Compares what the whole build left in each body with what the same body gives when rebuilt by
// itself. A difference would mean that the bodies influence each other when they are built
// together.
TEST_F(KagModelTest, BodiesBuiltTogetherHaveTheArraysEachBuildsAlone) {
    build(manyTubesModel());
    ASSERT_EQ(model.bodyCount, 10);
    int withArrays = 0;
    for (int id = 1; id < model.bodies.count(); ++id) {
        KagBody* b = model.body(id);
        ASSERT_TRUE(b);
        // Held as values and not as references, because the rebuild below writes the same members.
        const KtDArray<float> positions = b->vertexArray, normals = b->normalArray,
                              coords = b->texCoordArray;
        const size_t elements = b->renderElements.size();
        const size_t moving = b->effectUpdates1.size() + b->effectUpdates2.size() +
                              b->effectUpdates3.size();
        withArrays += positions.count() > 0 ? 1 : 0;
        // The body alone, on this thread.
        KagBodyUpdateContext alone;
        b->rebuildRenderData(alone);
        // The name ends in the tube's number. The code of the character '0' is 48 and even, so the
        // last character's parity is that of the number and picks out the tubes with two
        // materials.
        const std::string name = b->name().chars();
        // The lengths are asserted first, because the byte comparisons below read the recorded
        // length from both arrays.
        ASSERT_EQ(positions.count(), b->vertexArray.count()) << name;
        ASSERT_EQ(normals.count(), b->normalArray.count()) << name;
        ASSERT_EQ(coords.count(), b->texCoordArray.count()) << name;
        EXPECT_EQ(0, std::memcmp(positions.items(), b->vertexArray.items(),
                                 sizeof(float) * size_t(positions.count())))
            << name;
        EXPECT_EQ(0, std::memcmp(normals.items(), b->normalArray.items(),
                                 sizeof(float) * size_t(normals.count())))
            << name;
        EXPECT_EQ(0, std::memcmp(coords.items(), b->texCoordArray.items(),
                                 sizeof(float) * size_t(coords.count())))
            << name;
        EXPECT_EQ(elements, b->renderElements.size()) << name;
        EXPECT_EQ(moving, b->effectUpdates1.size() + b->effectUpdates2.size() +
                              b->effectUpdates3.size())
            << name;
        // Two render groups where the body has two materials.
        EXPECT_EQ(name.back() % 2 ? 2u : 1u, b->renderElements.size()) << name;
    }
    // Guards against an empty success: comparing ten pairs of empty arrays would pass as well.
    EXPECT_EQ(10, withArrays);
}

// The graphic model's material numbers are shifted by the highest index in use. The scene holds
// index 1, so the added material 2 arrives at 3 and leaves slot 2 unfilled.
TEST_F(KagModelTest, AddsAGraphicModelAfterTheMaterialsInUse) {
    build(bodyRecord("a", "GLOBAL") + materialRecord("skin"));
    KaGraphicModel g;
    // The root comes first, since the body created next names id 0 as its parent.
    g.addReferenceSystemZero();
    g.createBody(1, 0, "a", KtCoordSystem());
    KaMaterial m;
    m.id = 2;
    m.name = "added";
    g.addMaterial(m);
    KaPolygon p;
    p.bodyId = 1;
    p.materialId = 2;
    KtDArray<KaVertex> v;
    for (const KtPoint& q : {KtPoint(0, 0, 0), KtPoint(1, 0, 0), KtPoint(0, 1, 0)}) {
        KaVertex x;
        x.setPosition(q);
        v.append(x);
    }
    p.setVertices(v);
    g.addPolygon(1, p);
    p.bodyId = 9; // no such body in the scene model: left out
    g.addPolygon(1, p);
    model.addGraphicModel(g);
    ASSERT_NE(nullptr, model.material(3));
    EXPECT_STREQ("added", model.material(3)->name.chars());
    const KagBody& a = *model.body(1);
    ASSERT_EQ(1, a.elementCount);
    EXPECT_EQ(model.material(3), a.elements[0]->material);
    EXPECT_EQ(3, a.vertices.count());
    EXPECT_FALSE(model.isEmpty());
}

// Adding differs from building: it keeps the bodies and materials present, appends elements, and
// makes no bodies. The data names a, which the model has, and b, which it lacks, so only one of
// the two geometry records takes effect.
TEST_F(KagModelTest, AddsModelDataAfterTheMaterialsInUseIntoTheExistingBodies) {
    build(bodyRecord("a", "GLOBAL") + materialRecord("skin"));
    ASSERT_TRUE(model.combineVertexNormals);
    KaModelData data;
    readData(data, bodyRecord("a", "GLOBAL") + bodyRecord("b", "GLOBAL") +
                       materialRecord("added") +
                       "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n"
                       "    0 1 0\n  }\n}\n"
                       "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n"
                       "    MATERIAL: added\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"
                       "GEOMETRY {\n  BODY: b\n  VERTICES: v\n  MATERIAL_GROUP {\n"
                       "    MATERIAL: added\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n");
    // Opposite to the model's own setting, so the later check can show which of the two wins.
    data.combineVertexNormals = false;
    model.addModelData(data);
    EXPECT_FALSE(model.isEmpty());
    EXPECT_FALSE(model.combineVertexNormals) << "taken from the data";
    EXPECT_STREQ("skin", model.material(1)->name.chars());
    ASSERT_NE(nullptr, model.material(2));
    EXPECT_STREQ("added", model.material(2)->name.chars());
    EXPECT_EQ(nullptr, model.findBody("b")) << "the data's bodies are not made";
    const KagBody& a = *model.findBody("a");
    ASSERT_EQ(1, a.elementCount);
    EXPECT_EQ(model.material(2), a.elements[0]->material);
    EXPECT_EQ(3, a.vertices.count());
    EXPECT_EQ(1, a.opaqueElements.count()) << "the body is ready to draw";
    // Added again: the materials follow the highest index now in use.
    model.addModelData(data);
    ASSERT_NE(nullptr, model.material(3));
    EXPECT_STREQ("added", model.material(3)->name.chars());
    // The second addition appends a further polygon to the body instead of replacing the first.
    EXPECT_EQ(2, model.findBody("a")->elementCount);
}

// Texture images with explicit modification times: a texture reports a change against the time
// it recorded last, whichever material (past an empty slot) holds it.
TEST_F(KagModelTest, TextureFilesChangedSinceTheirTimesWereRecorded) {
    testsupport::ScratchDir dir;
    const std::string firstPath = dir.file("first.png"), secondPath = dir.file("second.png");
    // Sets a file's access and modification time outright. The test then needs no waiting and does
    // not depend on the resolution of the file system's clock.
    auto stamp = [](const std::string& path, time_t t) {
        const struct utimbuf times = {t, t};
        ASSERT_EQ(0, utime(path.c_str(), &times)) << path;
    };
    for (const std::string& path : {firstPath, secondPath}) {
        // The content is not an image. The test looks only at the files' times and presence, never
        // at their pixels.
        ASSERT_TRUE(testsupport::writeFile(path, "pixels"));
        stamp(path, 1000000);
    }
    build(materialRecord("a") + materialRecord("b") + materialRecord("c"));
    // Leaves an empty slot between the two materials that get textures, so the walk over the
    // materials has to step across a null.
    model.deleteMaterial(2);
    // These live on the test's stack while the materials hold bare pointers to them. That is why
    // the lists are cut to zero at the end: the fixture's model outlives both textures and would
    // otherwise keep pointers to destroyed objects.
    KgTexture2d first, second;
    first.imageStamp.path = KtStr(firstPath.c_str());
    second.imageStamp.path = KtStr(secondPath.c_str());
    model.material(1)->textures.append(&first);
    model.material(3)->textures.append(&second);

    EXPECT_TRUE(model.anyTextureFileChanged()) << "nothing recorded yet";
    model.recordTextureTimestamps();
    EXPECT_FALSE(model.anyTextureFileChanged());
    EXPECT_EQ(time_t(1000000), second.imageStamp.modTime);
    stamp(secondPath, 2000000);
    EXPECT_TRUE(model.anyTextureFileChanged()) << "the texture of the last material";
    model.recordTextureTimestamps();
    EXPECT_FALSE(model.anyTextureFileChanged());
    // A file that can no longer be found counts as changed, although its recorded time is still
    // there.
    ASSERT_EQ(0, unlink(firstPath.c_str()));
    EXPECT_TRUE(model.anyTextureFileChanged()) << "an image file that went away";
    model.material(1)->textures.resize(0);
    model.material(3)->textures.resize(0);
}

// The bone and element services over every body of a small tree: body 1 holds a polygon and a
// bone, body 3 a bone alone.
class KagModelBodyServices : public ::testing::Test {
protected:
    // Ends with the bodies ready to draw. A bone's geometry is derived from its end points by
    // rebuild(), so that comes before the bounds are taken. In body 1 the bone reaches y = 2 while
    // the triangle stops at 1, which lets the tests see which of them the bounds follow.
    void SetUp() override {
        KagBody& one = tree[1];
        scenetest::addPolygon(one, {scenetest::addVertex(one, 0, 0, 0),
                                    scenetest::addVertex(one, 1, 0, 0),
                                    scenetest::addVertex(one, 0, 1, 0)});
        for (int id : {1, 3}) {
            tree[id].bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(0, 2, 0)));
            tree[id].bones[0].rebuild();
            tree[id].partitionElements();
            tree[id].updateBoundingBox();
        }
    }
    scenetest::BodyTree tree;
};

TEST_F(KagModelBodyServices, ResetBonesRebuildsEveryBoneAndTheBounds) {
    KagMaterial highlight;
    for (int id : {1, 3}) {
        // Moving the end point alone leaves the bone's geometry and the body's bounds as they
        // were; bringing them up to date is what resetBones() is tested for.
        tree[id].bones[0].end = KtPoint(0, 7, 0);
        // Points to a local of this test, whereas the tree belongs to the fixture and lives
        // longer. The reset is expected to clear the pointer again.
        tree[id].bones[0].overrideMaterial = &highlight;
    }
    tree.model.resetBones();
    for (int id : {1, 3}) {
        SCOPED_TRACE("body " + std::to_string(id));
        const KagBone& bone = tree[id].bones[0];
        EXPECT_GE(bone.maxY(), 7.0f) << "the bone's geometry follows its end point";
        EXPECT_EQ(nullptr, bone.overrideMaterial);
    }
    EXPECT_GE(tree[3].boundsMaxY, 7.0f) << "a body of bones alone is bounded by them";
    // The bone of body 1 now reaches 7 as well, yet its bounds stay at the triangle's 1: bones
    // count only where a body has no elements.
    EXPECT_NEAR(1.0f, tree[1].boundsMaxY, 1e-6) << "a body with elements by its elements";
}

// Goes in two steps. Without its elements body 1 falls back on its bone for the bounds, and once
// the bones are gone too, a body gets the unit box.
TEST_F(KagModelBodyServices, DeletingElementsKeepsTheBonesUnlessAskedAndEmptiesTheLists) {
    tree.model.deleteElements();
    EXPECT_EQ(0, tree[1].elementCount);
    EXPECT_EQ(0, tree[1].vertices.count());
    EXPECT_EQ(0, tree[1].opaqueElements.count() + tree[1].translucentElements.count());
    EXPECT_EQ(1, tree[1].bones.count());
    EXPECT_GE(tree[1].boundsMaxY, 2.0f) << "now bounded by its bone";
    EXPECT_FALSE(tree.model.hasGeometry());
    EXPECT_TRUE(tree.model.hasBones());
    tree.model.deleteElementsAndBones();
    for (int id = 0; id < 5; ++id) {
        EXPECT_EQ(0, tree[id].bones.count()) << id;
        EXPECT_EQ(0, tree[id].elementCount) << id;
    }
    EXPECT_FALSE(tree.model.hasBones());
    EXPECT_FLOAT_EQ(1.0f, tree[3].boundsMaxY) << "an empty body has the unit box";
}

// Moves every visited vertex by (1, 0, 0) and notes the flex weights it sees.
class Shift : public KaVertexVisitor {
public:
    // Changes the vertex it is handed. The visitor knows only the model's vertex type and not the
    // scene's, so the test shows that the changed position finds its way back into the scene
    // vertex. The effect's kind is checked before the cast that depends on it.
    void visit(KaVertex& v) override {
        v.setPosition(v.position() + KtPoint(1, 0, 0));
        for (int i = 0; i < v.effects().count(); ++i)
            if (v.effects()[i]->kind() == Ka_VertexEffect::Flex)
                flexSeen += static_cast<const KaVertexFlexEffect*>(v.effects()[i])->weight;
        ++visited;
    }
    int visited = 0;
    float flexSeen = 0;
};

// The body b is a child of a, which shows that the visit reaches below the top level. The flex
// weight is seen by the visitor, and the effect must still be on the scene vertex afterwards,
// neither lost nor doubled.
TEST_F(KagModelTest, VisitsEveryVertexOfTheTreeAndKeepsTheirChanges) {
    build(bodyRecord("a", "GLOBAL") + bodyRecord("b", "a"));
    KagVertex* a = scenetest::addVertex(*model.body(1), 0, 0, 0);
    KagVertex* b = scenetest::addVertex(*model.body(2), 0, 2, 0);
    b->addEffect(new KagVertexFlexEffect(0.25f));
    Shift shift;
    model.visitVertices(shift);
    EXPECT_EQ(2, shift.visited);
    EXPECT_EQ(0.25f, shift.flexSeen);
    scenetest::expectPoint(KtPoint(1, 0, 0), a->position());
    scenetest::expectPoint(KtPoint(1, 2, 0), b->position());
    ASSERT_EQ(1, b->effects.count());
}

} // namespace

namespace {

// Two bodies with every kind of element the data gives (bones, polygons, textured polygons,
// triangle strips, textured triangle strips, lines) in two material groups, over vertices with
// flex and blend effects.
std::string everyElementKindModel() {
    std::string text = materialRecord("skin") + materialRecord("bone") +
                       "SLIDER_GROUP {\n  NAME: shape\n  SLIDERS {\n    widen\n  }\n}\n";
    for (const char* name : {"upper", "lower"}) {
        const std::string body = name;
        // The lower body is the child of the upper one, and each flexes toward the other. The
        // upper body's vertex set names lower before that body's record has appeared in the text,
        // so such names can be resolved only once everything is read.
        text += bodyRecord(body, body == "upper" ? "GLOBAL" : "upper", 0,
                           body == "upper" ? "0 0 0" : "0 -2 0");
        text += "VERTICES {\n  NAME: " + body + "_vertices\n  COORDINATES {\n";
        // A 3 x 3 grid numbered row by row from 1, with every second vertex raised by 0.1 so that
        // the faces are not all parallel.
        for (int k = 0; k < 9; ++k)
            text += "    " + std::to_string(k % 3) + " " + std::to_string(k / 3) + " " +
                    std::to_string(0.1 * (k % 2)) + "\n";
        // A weight row is a weight and then a vertex number, so vertex 2 flexes by 0.25 and vertex
        // 5 by 0.5. A blend row is a vector followed by its vertex, here 4.
        text += "  }\n  EFFECTS {\n    FLEX {\n      BODY: " +
                std::string(body == "upper" ? "lower" : "upper") +
                "\n      WEIGHTS {\n        0.25 2\n        0.5 5\n      }\n    }\n"
                "    BLEND {\n      SLIDER_GROUP: shape\n      SLIDER_NAME: widen\n"
                "      VECTORS {\n        0.1 0 0 4\n      }\n    }\n  }\n}\n";
        // A corner such as 4/1 is a vertex number and a texture coordinate number, both counted
        // from 1.
        text += "GEOMETRY {\n  BODY: " + body + "\n  VERTICES: " + body +
                "_vertices\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n    1 1\n    0 1\n  }\n"
                "  MATERIAL_GROUP {\n    MATERIAL: skin\n    BONES {\n      0 0 0 1 1 1\n    }\n"
                "    POLYGONS {\n      1 2 5 4\n      2 3 6 5\n    }\n"
                "    TEXTURED_POLYGONS {\n      4/1 5/2 8/3 7/4\n    }\n"
                "    TRIANGLE_STRIPS {\n      5 6 8 9\n    }\n  }\n"
                "  MATERIAL_GROUP {\n    MATERIAL: bone\n"
                "    TEXTURED_TRIANGLE_STRIPS {\n      1/1 2/2 4/4 5/3\n    }\n"
                "    POLYGONS {\n      3 6 9\n    }\n    LINES {\n      1 3 9\n    }\n  }\n}\n";
    }
    return text;
}

// Compares the arrays byte by byte, so -0 and +0 count as different. Empty arrays are not passed
// to memcmp, whose pointers must be valid even for a length of zero. A failed length check leaves
// only this helper, and the calling test carries on.
template <class T> void expectSameArray(const KtDArray<T>& a, const KtDArray<T>& b,
                                        const std::string& what) {
    ASSERT_EQ(a.count(), b.count()) << what;
    if (a.count() > 0) {
        EXPECT_EQ(0, std::memcmp(a.items(), b.items(), sizeof(T) * size_t(a.count()))) << what;
    }
}

} // namespace

// The load's way: the graphic model converted to records while it gives up its elements, the
// scene built from the records.
TEST_F(KagModelTest, ABuildFromRecordsOfAReleasedGraphicModelEqualsAPlainBuildBitForBit) {
    // Two equal graphic models are made from one set of records. The first is built directly; the
    // second is converted to records, gives up its polygons and strips on the way, and the scene
    // is built from those records. The two scenes are then compared body by body.
    KaModelData data;
    readData(data, everyElementKindModel());
    KaGraphicModel kept, released;
    data.buildGraphicModel(kept);
    data.buildGraphicModel(released);
    ASSERT_FALSE(KtDefaultMessageList.newestIsError());
    // The data must hold polygons and strips, plain and textured, or the release of that kind
    // would go untested.
    ASSERT_FALSE(kept.polygons.empty());
    ASSERT_FALSE(kept.texturedPolygons.empty());
    ASSERT_FALSE(kept.tmeshes.empty());
    ASSERT_FALSE(kept.texturedTMeshes.empty());
    KagModel plain, releasing;
    plain.build(kept);
    KaModelData converted;
    converted.fromGraphicModelReleasing(released, true);
    EXPECT_TRUE(released.polygons.empty());
    EXPECT_TRUE(released.tmeshes.empty());
    releasing.build(converted);

    ASSERT_EQ(plain.bodies.count(), releasing.bodies.count());
    for (int id = 0; id < plain.bodies.count(); ++id) {
        const KagBody* a = plain.body(id);
        const KagBody* b = releasing.body(id);
        ASSERT_EQ(a == nullptr, b == nullptr) << id;
        if (!a)
            continue;
        // A string must not be made from a null pointer, so a body without a name is reported with
        // an empty one.
        const std::string name = a->name().chars() ? a->name().chars() : "";
        EXPECT_EQ(a->name(), b->name()) << name;
        ASSERT_EQ(a->elementCount, b->elementCount) << name;
        for (int e = 0; e < a->elementCount; ++e)
            EXPECT_EQ(a->elements[e]->elementType(), b->elements[e]->elementType()) << name;
        EXPECT_EQ(a->bones.count(), b->bones.count()) << name;
        ASSERT_EQ(a->vertices.count(), b->vertices.count()) << name;
        for (int v = 0; v < a->vertices.count(); ++v) {
            const KagVertex& x = *a->vertices[v];
            const KagVertex& y = *b->vertices[v];
            // The six floats are gathered into an array of their own, so the byte comparison
            // covers just these values and no padding or pointers of the vertex.
            const float xs[6] = {x.x, x.y, x.z, x.normal.x, x.normal.y, x.normal.z};
            const float ys[6] = {y.x, y.y, y.z, y.normal.x, y.normal.y, y.normal.z};
            EXPECT_EQ(0, std::memcmp(xs, ys, sizeof xs)) << name << " vertex " << v;
            EXPECT_EQ(x.effects.count(), y.effects.count()) << name << " vertex " << v;
        }
        expectSameArray(a->vertexArray, b->vertexArray, name + " positions");
        expectSameArray(a->normalArray, b->normalArray, name + " normals");
        expectSameArray(a->texCoordArray, b->texCoordArray, name + " texture coordinates");
        EXPECT_EQ(a->renderElements.size(), b->renderElements.size()) << name;
        EXPECT_EQ(a->effectUpdates1.size(), b->effectUpdates1.size()) << name;
        EXPECT_EQ(a->effectUpdates2.size(), b->effectUpdates2.size()) << name;
        EXPECT_EQ(a->effectUpdates3.size(), b->effectUpdates3.size()) << name;
    }
    EXPECT_GT(plain.body(1)->elementCount, 0);
    EXPECT_GT(plain.body(1)->effectUpdates1.size(), 0u);

    // The released model keeps its bodies, materials, bones and lines; the kept one all.
    EXPECT_TRUE(released.polygons.empty());
    EXPECT_TRUE(released.texturedPolygons.empty());
    EXPECT_TRUE(released.tmeshes.empty());
    EXPECT_TRUE(released.texturedTMeshes.empty());
    EXPECT_EQ(kept.numBodies(), released.numBodies());
    EXPECT_EQ(kept.materials.count(), released.materials.count());
    EXPECT_EQ(kept.bones.size(), released.bones.size());
    EXPECT_EQ(kept.lines.size(), released.lines.size());
    for (int id = 0; id < released.bodies.count(); ++id) {
        // The bodies' own polygon lists must be emptied together with the model's, or they would
        // still refer to elements that were given away.
        if (const KaBody* b = released.body(id)) {
            EXPECT_EQ(0, b->polygons.count() + b->texturedPolygons.count()) << id;
        }
    }
    EXPECT_FALSE(kept.polygons.empty());
}

namespace {

// Shared with the thread test, which needs the size of a vertex set, 60 * 50 = 3000, to name
// vertices that lie outside it.
const int kPartRows = 60, kPartColumns = 50;

// Twelve bodies of 60 x 50 vertices with flex and blend effects, each with every kind of element
// (bones, polygons, textured polygons, triangle strips, textured triangle strips, lines) in an
// opaque and a translucent material, and the third body's geometry in two records, the second
// after all others: enough elements that a build shares its bodies among threads.
std::string manyBodiesOfEveryKindModel() {
    const int bodies = 12, rows = kPartRows, columns = kPartColumns;
    std::string text = materialRecord("skin") + materialRecord("glass", "  ALPHA: 0.5\n") +
                       "SLIDER_GROUP {\n  NAME: shape\n  SLIDERS {\n    widen\n  }\n}\n";
    // The vertex number in the text for a row and column, counted from 1: row 1, column 0 is 51.
    auto at = [&](int r, int c) { return std::to_string(r * columns + c + 1); };
    // A row r of quads joins the vertex rows r and r + 1, so the end passed in may be at most rows
    // - 1. Textured corners take the coordinates 1 to 4 in turn.
    auto quads = [&](int from, int to, bool textured) {
        std::string out;
        for (int r = from; r < to; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                const std::string corner[4] = {at(r, c), at(r, c + 1), at(r + 1, c + 1),
                                               at(r + 1, c)};
                out += "     ";
                for (int k = 0; k < 4; ++k)
                    out += " " + corner[k] + (textured ? "/" + std::to_string(k + 1) : "");
                out += "\n";
            }
        return out;
    };
    // One strip per row, alternating between the vertex rows r and r + 1: 1 51 2 52 and so on.
    // That makes 100 corners a strip.
    auto strips = [&](int from, int to, bool textured) {
        std::string out;
        for (int r = from; r < to; ++r) {
            out += "     ";
            for (int c = 0; c < columns; ++c)
                for (int k = 0; k < 2; ++k)
                    out += " " + at(r + k, c) + (textured ? "/" + std::to_string(2 * k + 1) : "");
            out += "\n";
        }
        return out;
    };
    std::string late;
    for (int b = 0; b < bodies; ++b) {
        const std::string name = "part" + std::to_string(b);
        text += bodyRecord(name, b == 0 ? "GLOBAL" : "part" + std::to_string(b - 1), 0,
                           b == 0 ? "0 0 0" : "0 0 3.9");
        text += "VERTICES {\n  NAME: " + name + "_vertices\n  COORDINATES {\n";
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                // Divided by columns - 1, so the last column lies where the first one does and the
                // body closes with two vertices at each place of its seam.
                const double a = 2 * M_PI * c / (columns - 1);
                text += "    " + std::to_string(std::cos(a) * (1 + 0.003 * r * (b % 3))) + " " +
                        std::to_string(std::sin(a)) + " " + std::to_string(0.1 * r) + "\n";
            }
        text += "  }\n  EFFECTS {\n    FLEX {\n      BODY: part" +
                std::to_string(b == 0 ? 1 : b - 1) + "\n      WEIGHTS {\n";
        // Flex weights go to the vertices 1, 8, 15 and on, blend vectors to 3, 14, 25 and on. The
        // two series meet, first at vertex 36, so vertices with no effect, with one kind and with
        // both kinds occur.
        for (int v = 1; v <= rows * columns; v += 7)
            text += "        0.25 " + std::to_string(v) + "\n";
        text += "      }\n    }\n    BLEND {\n      SLIDER_GROUP: shape\n"
                "      SLIDER_NAME: widen\n      VECTORS {\n";
        for (int v = 3; v <= rows * columns; v += 11)
            text += "        0.1 0 0 " + std::to_string(v) + "\n";
        text += "      }\n    }\n  }\n}\n";
        const std::string head = "GEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
                                 "_vertices\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n"
                                 "    1 1\n    0 1\n  }\n";
        // The rows are shared out among the kinds without overlap: polygons 0 to 29, textured
        // polygons 30 to 37, strips 38 to 41, then in glass the textured strips 42 to 44 and
        // polygons 45 to 49. The rows from 50 on are used only by the late record of the third
        // body.
        text += head +
                "  MATERIAL_GROUP {\n    MATERIAL: skin\n    BONES {\n      0 0 0 0 0 1\n"
                "    }\n    POLYGONS {\n" +
                quads(0, 30, false) + "    }\n    TEXTURED_POLYGONS {\n" + quads(30, 38, true) +
                "    }\n    TRIANGLE_STRIPS {\n" + strips(38, 42, false) + "    }\n  }\n" +
                "  MATERIAL_GROUP {\n    MATERIAL: glass\n    TEXTURED_TRIANGLE_STRIPS {\n" +
                strips(42, 45, true) + "    }\n    POLYGONS {\n" + quads(45, 50, false) +
                "    }\n    LINES {\n      " + at(0, 0) + " " + at(1, 1) + " " + at(2, 2) +
                "\n    }\n  }\n}\n";
        // Kept aside and appended after the loop, so this becomes the last of 13 geometry records
        // although its body is the third. A build shared among threads has to bring both records
        // of that body together in the right order.
        if (b == 2)
            late = head + "  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n" +
                   quads(50, rows - 1, false) + "    }\n  }\n}\n";
    }
    return text + late;
}

// Folds the bytes one by one into a 64-bit value. Because each byte is mixed in before the
// multiplication, the order of the bytes matters too. For no bytes at all it returns h unread, so
// an empty array gives a fixed value.
uint64_t hashOf(const void* data, size_t bytes, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Puts the length next to the hash, so a failed comparison shows whether the size or only the
// content differs.
template <class T> std::string arrayLine(const char* what, const KtDArray<T>& a) {
    return std::string(what) + " " + std::to_string(a.count()) + " " +
           std::to_string(hashOf(a.items(), sizeof(T) * size_t(a.count())));
}

// What a build made of every body, each value to the bit (vertices and elements by their
// position in the body), one line per part.
std::vector<std::string> builtModel(const KagModel& m) {
    std::vector<std::string> lines;
    for (int id = 0; id < m.bodies.count(); ++id) {
        const KagBody* b = m.bodies[id];
        if (!b)
            continue;
        const std::string name = std::string(b->name().charsOrEmpty()) + ": ";
        // Addresses differ from one built model to the next, so vertices and elements are written
        // as positions within their body, which can be compared.
        std::map<const void*, int> vertexAt, elementAt;
        for (int v = 0; v < b->vertices.count(); ++v)
            vertexAt[b->vertices[v]] = v;
        for (int e = 0; e < b->elementCount; ++e)
            elementAt[b->elements[e]] = e;
        std::vector<float> vertices;
        std::vector<int> effects;
        for (int v = 0; v < b->vertices.count(); ++v) {
            const KagVertex& x = *b->vertices[v];
            vertices.insert(vertices.end(), {x.x, x.y, x.z, x.normal.x, x.normal.y, x.normal.z});
            for (int k = 0; k < x.effects.count(); ++k)
                effects.push_back(x.effects[k]->kind());
            // Ends the list of each vertex. Without it, two effects on one vertex and none on the
            // next would look the same as one on each.
            effects.push_back(-1);
        }
        lines.push_back(name + "vertices " + std::to_string(b->vertices.count()) + " " +
                        std::to_string(hashOf(vertices.data(), 4 * vertices.size())) + " " +
                        std::to_string(hashOf(effects.data(), 4 * effects.size())) + " " +
                        std::to_string(b->effectVertices.count()));
        std::vector<int> kinds;
        std::vector<float> normals;
        for (int e = 0; e < b->elementCount; ++e) {
            const Kag_BodyElement* x = b->elements[e];
            // An element's type, its material's index or -1 for none, and then its corners. A
            // corner that is not among the body's own vertices is written as -2 and so cannot pass
            // for a position.
            kinds.insert(kinds.end(), {x->elementType(), x->material ? x->material->index : -1});
            int n = 0;
            KagVertex* const* corners = x->vertexList(n);
            for (int k = 0; k < n; ++k)
                kinds.push_back(vertexAt.count(corners[k]) ? vertexAt[corners[k]] : -2);
            if (auto* p = dynamic_cast<const KagPolygon*>(x))
                normals.insert(normals.end(),
                               {p->facetNormal.x, p->facetNormal.y, p->facetNormal.z});
            if (auto* t = dynamic_cast<const KagTMesh*>(x))
                for (int k = 0; k < t->facetNormals.count(); ++k)
                    normals.insert(normals.end(), {t->facetNormals[k].x, t->facetNormals[k].y,
                                                   t->facetNormals[k].z});
            if (auto* t = dynamic_cast<const KagTexturedPolygon*>(x))
                kinds.push_back(t->translucentTexture ? 1 : 0);
        }
        lines.push_back(name + "elements " + std::to_string(b->elementCount) + " " +
                        std::to_string(hashOf(kinds.data(), 4 * kinds.size())) + " " +
                        std::to_string(hashOf(normals.data(), 4 * normals.size())));
        std::vector<int> lists;
        // Records the order within both lists and not just their members; the -1 after each keeps
        // an element from moving between the lists unnoticed.
        for (const KtArray<Kag_BodyElement*>* list :
             {&b->opaqueElements, &b->translucentElements}) {
            for (int e = 0; e < list->count(); ++e)
                lists.push_back(elementAt.count((*list)[e]) ? elementAt[(*list)[e]] : -2);
            lists.push_back(-1);
        }
        lines.push_back(name + "lists " + std::to_string(b->opaqueElements.count()) + " " +
                        std::to_string(b->translucentElements.count()) + " " +
                        std::to_string(hashOf(lists.data(), 4 * lists.size())));
        lines.push_back(name + arrayLine("positions", b->vertexArray));
        lines.push_back(name + arrayLine("normals", b->normalArray));
        lines.push_back(name + arrayLine("texture coordinates", b->texCoordArray));
        std::vector<int> render, updates;
        for (const Kag_BodyRenderElement* r : b->renderElements)
            render.insert(render.end(), {r->kind, r->translucent ? 1 : 0});
        for (const auto& u : b->effectUpdates1)
            updates.insert(updates.end(), {u.index, vertexAt[u.vertex]});
        for (const auto& u : b->effectUpdates2)
            updates.insert(updates.end(), {u.index, vertexAt[u.vertex], elementAt[u.polygon]});
        for (const auto& u : b->effectUpdates3)
            updates.insert(updates.end(),
                           {u.index, vertexAt[u.vertex], elementAt[u.mesh], u.corner});
        lines.push_back(name + "render " + std::to_string(b->renderElements.size()) + " " +
                        std::to_string(hashOf(render.data(), 4 * render.size())) + " updates " +
                        std::to_string(b->effectUpdates1.size()) + " " +
                        std::to_string(b->effectUpdates2.size()) + " " +
                        std::to_string(b->effectUpdates3.size()) + " " +
                        std::to_string(hashOf(updates.data(), 4 * updates.size())));
        const float bounds[6] = {b->boundsMinX, b->boundsMaxX, b->boundsMinY,
                                 b->boundsMaxY, b->boundsMinZ, b->boundsMaxZ};
        // The last entry is written as a yes or no, whether the body refers to the built-in
        // materials of its own model, because the address itself differs between models. The word
        // "subtree" is searched for by the test with the doubled body, so changing it here changes
        // what that test compares.
        lines.push_back(name + "bounds " + std::to_string(hashOf(bounds, sizeof bounds)) +
                        " bones " + std::to_string(b->bones.count()) + " dominant " +
                        std::to_string(b->dominantMaterial ? b->dominantMaterial->index : -1) +
                        " subtree " + std::to_string(b->translucentSubtree) + " built-in " +
                        std::to_string(b->builtInMaterials == &m.builtInMaterials));
    }
    return lines;
}

// Sets the build threads' limit for the scope.
class ThreadLimit {
public:
    // The exchange sets the new limit and returns the old one in a single step. The destructor
    // puts the old one back, so the limit does not reach later tests even when an assertion leaves
    // the scope early.
    explicit ThreadLimit(unsigned limit) : _old(KagBuildThreadLimit().exchange(limit)) {}
    ~ThreadLimit() { KagBuildThreadLimit() = _old; }

private:
    unsigned _old;
};

} // namespace

// A build whose bodies are shared among threads makes every body (vertices, normals, elements
// and their order, lists, arrays, render elements, update lists, bounds, materials) as the
// build on one thread does, and gives its warnings in the same order, record after record.
TEST_F(KagModelTest, ABuildOnThreadsEqualsTheBuildOnOneThreadBitForBit) {
    // Builds the same spoilt data twice, once with a limit of one thread and once with four, and
    // compares the descriptions of the two models and their messages line by line.
    KaModelData data;
    readData(data, manyBodiesOfEveryKindModel());
    ASSERT_EQ(data.bodies.count(), 12);
    ASSERT_EQ(data.geometries.count(), 13);
    // Warnings from several bodies and both records of body 2: the last group of bodies 3 and 8
    // and of the late record names a material the model lacks, and a polygon of bodies 1, 5 and
    // 9 and of the late record a vertex its set does not hold.
    auto lastGroup = [&](int g) {
        const KtList<KaMDMaterialGroup*>& groups = data.geometries[g]->materialGroups;
        // The cursor starts at the first group and is moved count - 1 times, which lands on the
        // last one. Its data is the address of the stored pointer, hence the cast and the
        // dereference.
        KtDLListReadCursor cursor(groups);
        for (int k = 0; k + 1 < groups.count(); ++k)
            cursor.next();
        return *static_cast<KaMDMaterialGroup* const*>(cursor.data());
    };
    // The numbers here are positions of geometry records. Record 12 is the late one; it has a
    // single group, so that group gets both the missing material here and the bad vertex below.
    for (int g : {3, 8, 12})
        lastGroup(g)->material = "missing";
    for (int g : {1, 5, 9, 12})
        lastGroup(g)->polygons.indices[5] = kPartRows * kPartColumns + g;
    std::vector<std::string> serial, threaded, serialMessages, threadedMessages;
    {
        // Each build has its own scope with an emptied message list. The description is taken as
        // text while the model exists, so nothing compared later refers to a destroyed model.
        const ThreadLimit one(1);
        KtDefaultMessageList.clear();
        KagModel m;
        m.build(data);
        serial = builtModel(m);
        serialMessages = testsupport::messageTexts();
    }
    {
        const ThreadLimit four(4);
        KtDefaultMessageList.clear();
        KagModel m;
        m.build(data);
        threaded = builtModel(m);
        threadedMessages = testsupport::messageTexts();
        // Makes sure that the equality below is not between two empty sets: the glass groups must
        // have given translucent elements, and the flexing vertices updates.
        EXPECT_GT(m.body(1)->translucentElements.count(), 0);
        EXPECT_GT(m.body(1)->effectUpdates1.size(), 0u);
    }
    ASSERT_EQ(serial.size(), threaded.size());
    for (size_t k = 0; k < serial.size(); ++k)
        EXPECT_EQ(serial[k], threaded[k]);
    // Missing materials in bodies 3, 8 and the late record of body 2, corners outside the set
    // in bodies 1, 5 and 9 and the late record.
    EXPECT_EQ(7u, serialMessages.size());
    EXPECT_EQ(serialMessages, threadedMessages);
}

// A tree that names a body twice (a body also the child of a second parent) is finished step by
// step rather than body by body: every body still gets the element lists, arrays, render
// elements and update lists that the same geometry added to a plain tree gives.
TEST_F(KagModelTest, GeometryAddedUnderATreeThatNamesABodyTwiceBuildsEveryBodyAsAPlainTreeDoes) {
    // Both models are built from the same data and then receive its geometry a second time, so the
    // bodies already hold elements when the addition starts. They differ only in the extra child
    // entry.
    KaModelData data;
    readData(data, manyBodiesOfEveryKindModel());
    KagModel plain, doubled;
    plain.build(data);
    doubled.build(data);
    ASSERT_NE(doubled.body(1), nullptr);
    ASSERT_NE(doubled.body(3), nullptr);
    // Body 3 is already the child of body 2, so a walk down the tree from now on reaches it twice.
    doubled.body(1)->children.append(doubled.body(3));
    KtDefaultMessageList.clear();
    plain.addModelData(data);
    const std::vector<std::string> plainMessages = testsupport::messageTexts();
    KtDefaultMessageList.clear();
    doubled.addModelData(data);
    EXPECT_EQ(plainMessages, testsupport::messageTexts());
    // The subtree flags follow the tree, which differs; everything else is the same.
    auto built = [](const KagModel& m) {
        // Drops the whole line that carries the subtree flag, and with it the bounds, the bone
        // count, the dominant material and the built-in check written on that same line.
        std::vector<std::string> kept;
        for (const std::string& line : builtModel(m))
            if (line.find(" subtree ") == std::string::npos)
                kept.push_back(line);
        return kept;
    };
    const std::vector<std::string> expected = built(plain), got = built(doubled);
    ASSERT_EQ(expected.size(), got.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(expected[k], got[k]);
    for (int id = 1; id < doubled.bodies.count(); ++id) {
        if (const KagBody* b = doubled.body(id)) {
            // A body must have a vertex array exactly when it has elements. This catches bodies
            // left out of the finishing, and arrays made where there is nothing to draw.
            EXPECT_EQ(b->vertexArray.count() > 0, b->elementCount > 0) << id;
        }
    }
    // Takes the extra entry off again, so the model is destroyed with a tree that names each body
    // once.
    doubled.body(1)->children.resize(doubled.body(1)->children.count() - 1);
}
