// A body's elements, bones, vertices and effects from a GEOMETRY record: every element kind,
// repeated and too few corners, groups sharing vertex-set vertices, a missing material, and
// data built in memory that the reader would have refused.
#include "scene/KagBody.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/KaModelData.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagSliderGroup.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "BodyTestSupport.h"
#include "SceneTestSupport.h"

using namespace scenetest;
using testsupport::takeInOrder;

namespace {

// Vertex-set points: vertex number k (1-based) lies at (k, 10 k, 0).
KtPoint point(int number) { return KtPoint(float(number), 10.0f * float(number), 0); }

// Vertex numbers count from 1 and the array from 0, so number k is stored at k - 1. The x of each
// point equals its number, which lets numbersOf read the number back later.
std::unique_ptr<KaMDVertices> vertexSet(int n) {
    auto set = std::make_unique<KaMDVertices>();
    set->coordinates.resize(n);
    for (int k = 1; k <= n; ++k)
        set->coordinates[k - 1] = point(k);
    return set;
}

// Each call adds one item, that is one polygon, strip or line, made of the given vertex numbers.
void add(KaMDElementList<int32_t>& list, std::vector<int32_t> numbers) {
    list.addElement(numbers.data(), int(numbers.size()));
}
// The same for textured items: each pair is a vertex number followed by a texture-coordinate
// number, and both count from 1.
void add(KaMDElementList<KaMDTVertexIndex>& list, std::vector<std::pair<int, int>> numbers) {
    std::vector<KaMDTVertexIndex> entries;
    for (auto& n : numbers) {
        KaMDTVertexIndex e;
        e.vertexIndex = n.first;
        e.textureIndex = n.second;
        entries.push_back(e);
    }
    list.addElement(entries.data(), int(entries.size()));
}

// A bone of length 1 along y. Its x serves as a mark by which a test recognises the bone after the
// build.
KaMDBone bone(float x) {
    KaMDBone b;
    b.first = KtPoint(x, 0, 0);
    b.second = KtPoint(x, 1, 0);
    return b;
}

// Owns the groups the record's list points at.
struct Groups {
    // The returned pointer stays good while more groups are added: when the vector grows it moves
    // the unique_ptrs, not the groups they own.
    KaMDMaterialGroup* add(const char* material) {
        owned.emplace_back(new KaMDMaterialGroup());
        owned.back()->material = material;
        list.append(owned.back().get());
        return owned.back().get();
    }
    std::vector<std::unique_ptr<KaMDMaterialGroup>> owned;
    KtList<KaMDMaterialGroup*> list;
};

// The scene tables the build resolves names through.
struct Scene {
    Scene() {
        skin.name = "skin";
        materials.append(&skin);
        body.setName("arm");
        body.setId(1);
        other.setName("hand");
        other.setId(2);
        // The null entry fills place 0, so that each body stands at the index equal to its id: arm
        // at 1, hand at 2.
        bodies.append(nullptr);
        bodies.append(&body);
        bodies.append(&other);
        face.name = "face";
        sliderGroups.append(&face);
        KaTextureCoords t;
        // Entry number i is (0.1 i, 0.2 i), so number 3, at index 2, is (0.3, 0.6) and a wrong
        // index shows in the value.
        for (int i = 1; i <= 3; ++i) {
            t.s = 0.1f * float(i);
            t.t = 0.2f * float(i);
            textureCoords.append(t);
        }
    }
    void build(const Groups& groups, const KaMDVertices* set) {
        body.buildGeometry(groups.list, set, textureCoords, bodies, materials, sliderGroups);
    }

    KagMaterial skin;
    KtDArray<KagMaterial*> materials;
    KagBody body, other;
    KtDArray<KagBody*> bodies;
    KagSliderGroup face;
    KtDArray<KagSliderGroup*> sliderGroups;
    KtDArray<KaTextureCoords> textureCoords;
};

// The vertex-set numbers (by position) of an element's corners.
std::vector<int> numbersOf(const Kag_VertexListElement& e) {
    // The number is read from the x position, so this works only for vertices made from the points
    // of vertexSet.
    std::vector<int> out;
    for (int k = 0; k < e.vertices.count(); ++k)
        out.push_back(int(e.vertices[k]->x));
    return out;
}

class KagBodyGeometryTest : public ::testing::Test {
protected:
    // The message list is shared by the whole program. It is emptied before and after each test,
    // so that takeInOrder returns just what that test caused.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KagBodyGeometryTest, EveryKindFromTwoGroups) {
    Scene scene;
    auto set = vertexSet(7);
    KaMDFlexVEffects* flex = new KaMDFlexVEffects();
    // The record names the body, while the built effect holds a number: "hand" has to come out as
    // body id 2 below.
    flex->body = "hand";
    KaMDFlexVEffects::Weight w;
    w.weight = 0.5f;
    w.vertexIndex = 1;
    flex->weights.append(w);
    set->effects.flex.append(flex);
    auto* blend = new KaMDBlendVEffects();
    blend->sliderGroup = "face";
    blend->sliderIndex = 0;
    KaMDBlendVEffects::Vector v;
    v.x = 1;
    // The blend effect belongs to vertex number 2 and the flex effect above to number 1, so the
    // two cannot be mistaken for each other in the result.
    v.vertexIndex = 2;
    blend->vectors.append(v);
    set->effects.blend.append(blend);

    Groups groups;
    KaMDMaterialGroup* g = groups.add("skin");
    g->bones.append(bone(5));
    add(g->polygons, {1, 2, 3, 1});                        // closing corner dropped
    add(g->polygons, {1, 1, 2});                           // too few corners
    add(g->texturedPolygons, {{4, 1}, {5, 2}, {6, 3}});    // every coordinate from the table
    add(g->triangleStrips, {1, 2, 3, 4});
    add(g->texturedTriangleStrips, {{4, 3}, {5, 2}, {6, 1}});
    add(g->lines, {1, 1});                                 // one position: dropped
    add(g->lines, {1, 2});
    g->lineWidth = 3;
    KaMDMaterialGroup* missing = groups.add("bark");
    missing->bones.append(bone(6));
    // Reuses numbers from the first group on purpose, to show that a new group gets its own body
    // vertices instead of sharing those already made.
    add(missing->polygons, {1, 2, 5});

    // The warning goes two ways, to stderr and to the message list, and both are checked.
    testing::internal::CaptureStderr();
    scene.build(groups, set.get());
    EXPECT_EQ("Couldn't find material bark\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(std::vector<std::string>{"Couldn't find material bark"}, takeInOrder());

    KagBody& b = scene.body;
    // Eight items go in, seven in the first group and one in the second. One polygon and one line
    // have too few distinct corners, which leaves six.
    ASSERT_EQ(6, b.elementCount);
    // Within a group the order is polygons, textured polygons, strips, textured strips, lines,
    // whatever order they were added in; then the next group follows.
    const int types[] = {0, 4, 5, 6, 8, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(types[i], b.elements[i]->elementType()) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(&scene.skin, b.elements[i]->material) << i;
    EXPECT_EQ(nullptr, b.elements[5]->material) << "missing material";

    // The cast is unchecked and holds because each of these six elements is a polygon, a mesh or a
    // line.
    auto list = [&](int i) { return static_cast<Kag_VertexListElement*>(b.elements[i]); };
    EXPECT_EQ((std::vector<int>{1, 2, 3}), numbersOf(*list(0)));
    EXPECT_EQ((std::vector<int>{4, 5, 6}), numbersOf(*list(1)));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), numbersOf(*list(2)));
    EXPECT_EQ((std::vector<int>{4, 5, 6}), numbersOf(*list(3)));
    EXPECT_EQ((std::vector<int>{1, 2}), numbersOf(*list(4)));
    EXPECT_EQ((std::vector<int>{1, 2, 5}), numbersOf(*list(5)));
    EXPECT_EQ(3, static_cast<KagLine*>(b.elements[4])->lineWidth);

    auto* textured = static_cast<KagTexturedPolygon*>(b.elements[1]);
    ASSERT_EQ(3, textured->textureCoords.count());
    EXPECT_FLOAT_EQ(0.3f, textured->textureCoords[2].s);
    EXPECT_FLOAT_EQ(0.6f, textured->textureCoords[2].t);
    auto* strip = static_cast<KagTexturedTMesh*>(b.elements[3]);
    ASSERT_EQ(3, strip->textureCoords.count());
    // The strip lists its coordinates backwards, 3, 2, 1, so its first corner must get entry 3, s
    // = 0.3, and not the first entry of the table.
    EXPECT_FLOAT_EQ(0.3f, strip->textureCoords[0].s);
    EXPECT_FALSE(strip->translucentTexture);
    EXPECT_EQ(3, strip->swapFlags.count());
    EXPECT_EQ(0, strip->hasSwaps);

    // The first group made vertices 1 to 6 once each, the second 1, 2 and 5 anew.
    ASSERT_EQ(9, b.vertices.count());
    // Body vertices are made in the order in which the items first use them. Number 7 of the set
    // is used by no item and gets no body vertex.
    const int made[] = {1, 2, 3, 4, 5, 6, 1, 2, 5};
    for (int i = 0; i < 9; ++i)
        expectPoint(point(made[i]), b.vertices[i]->position(), std::to_string(i));
    EXPECT_NE(list(0)->vertices[0], list(5)->vertices[0]) << "one body vertex per group";
    EXPECT_EQ(list(0)->vertices[0], list(2)->vertices[0]) << "shared within a group";

    ASSERT_EQ(2, b.bones.count());
    EXPECT_EQ(&scene.skin, b.bones[0].material);
    EXPECT_EQ(nullptr, b.bones[1].material);
    EXPECT_FLOAT_EQ(6.0f, b.bones[1].start.x);

    // The effects reach the vertices of both groups.
    for (int i : {0, 6}) {
        ASSERT_EQ(1, b.vertices[i]->effects.count()) << i;
        auto* e = dynamic_cast<KagVertexFlex2Effect*>(b.vertices[i]->effects[0]);
        ASSERT_TRUE(e) << i;
        EXPECT_EQ(2, e->bodyId);
        EXPECT_FLOAT_EQ(0.5f, e->weight);
    }
    // Places 1 and 7 are likewise the two made from number 2; the slider group's name has become a
    // pointer to the group.
    for (int i : {1, 7}) {
        ASSERT_EQ(1, b.vertices[i]->effects.count()) << i;
        auto* e = dynamic_cast<KagVertexBlendEffect*>(b.vertices[i]->effects[0]);
        ASSERT_TRUE(e) << i;
        EXPECT_EQ(&scene.face, e->sliderGroup);
    }
    EXPECT_EQ(0, b.vertices[2]->effects.count());
}

TEST_F(KagBodyGeometryTest, CornersAfterRepeatsAreDroppedByTable) {
    struct Case {
        const char* name;
        std::vector<int32_t> polygon; // vertex numbers; equal numbers are equal positions
        std::vector<int> corners;     // what is left; empty: no element
    } cases[] = {
        {"closing corner", {1, 2, 3, 1}, {1, 2, 3}},
        {"middle and closing repeat", {1, 1, 2, 3, 1}, {1, 2, 3}},
        {"a run of three keeps one", {1, 1, 1, 2, 3}, {1, 2, 3}},
        {"runs at both ends", {1, 2, 3, 3, 3, 1, 1}, {1, 2, 3}},
        {"two distinct corners are too few", {1, 1, 1, 2}, {}},
        {"nothing repeated", {4, 5, 6, 7}, {4, 5, 6, 7}},
    };
    // Runs shrink to their first corner, and a last corner that equals the first goes too: {1, 2,
    // 3, 3, 3, 1, 1} becomes 1, 2, 3, 1 and then 1, 2, 3. {1, 1, 1, 2} leaves two corners, too few
    // for a polygon.
    for (const Case& c : cases) {
        Scene scene;
        auto set = vertexSet(7);
        Groups groups;
        add(groups.add("skin")->polygons, c.polygon);
        scene.build(groups, set.get());
        if (c.corners.empty()) {
            EXPECT_EQ(0, scene.body.elementCount) << c.name;
            continue;
        }
        ASSERT_EQ(1, scene.body.elementCount) << c.name;
        EXPECT_EQ(c.corners, numbersOf(*static_cast<KagPolygon*>(scene.body.elements[0])))
            << c.name;
    }

    // The removal itself, with texture coordinates moving in step.
    Vertices v;
    KagVertex* a = v(0, 0);
    KagVertex* b = v(1, 0);
    // Another vertex at the position of a. It must count as a repeat, so corners are compared by
    // position and not by pointer.
    KagVertex* a2 = v(0, 0);
    // The kept corner is the first of its run, and its coordinate stays with it: a, a2, a, b with
    // s = 1, 2, 3, 4 becomes a, b with s = 1, 4.
    struct Direct {
        const char* name;
        std::vector<KagVertex*> in, out;
        std::vector<float> sIn, sOut;
        bool removed;
    } direct[] = {
        {"empty", {}, {}, {}, {}, false},
        {"one corner stays", {a}, {a}, {1}, {1}, false},
        {"two equal positions", {a, a2}, {a}, {1, 2}, {1}, true},
        {"first and last equal", {a, b, a2}, {a, b}, {1, 2, 3}, {1, 2}, true},
        {"a run of three", {a, a2, a, b}, {a, b}, {1, 2, 3, 4}, {1, 4}, true},
    };
    for (const Direct& d : direct) {
        KtDArray<KagVertex*> corners;
        KtDArray<KaTextureCoords> coords;
        for (size_t i = 0; i < d.in.size(); ++i) {
            corners.append(d.in[i]);
            KaTextureCoords t;
            t.s = d.sIn[i];
            coords.append(t);
        }
        EXPECT_EQ(d.removed, KagBody::removeDuplicateVertices(corners, &coords)) << d.name;
        EXPECT_EQ(d.out, std::vector<KagVertex*>(corners.items(), corners.items() + corners.count()))
            << d.name;
        ASSERT_EQ(int(d.sOut.size()), coords.count()) << d.name;
        for (int i = 0; i < coords.count(); ++i)
            EXPECT_EQ(d.sOut[size_t(i)], coords[i].s) << d.name;
        // A second pass finds nothing, so one call removes all repeats. It also shows that the
        // coordinates may be left out by passing null.
        EXPECT_FALSE(KagBody::removeDuplicateVertices(corners, nullptr))
            << d.name << ": nothing left to remove";
    }
}

TEST_F(KagBodyGeometryTest, DataTheReaderWouldRefuse) {
    // A vertex number outside the set skips its item with a warning; a texture-coordinate
    // number outside the table gives (0, 0).
    {
        Scene scene;
        auto set = vertexSet(3);
        Groups groups;
        KaMDMaterialGroup* g = groups.add("skin");
        // The set holds the numbers 1 to 3, so 9 lies past its end, and the 0 in the line below
        // lies before its start.
        add(g->polygons, {1, 2, 9});
        add(g->lines, {0, 1});
        // The table has three entries, so 40 and -1 are both outside it. Unlike a bad vertex
        // number, this does not cost the item.
        add(g->texturedPolygons, {{1, 1}, {2, 40}, {3, -1}});
        add(g->polygons, {1, 2, 3});
        scene.build(groups, set.get());
        EXPECT_EQ((std::vector<std::string>{
                      "GEOMETRY of body \"arm\" uses the vertex 9, which its vertex set does not hold.",
                      "GEOMETRY of body \"arm\" uses the vertex 0, which its vertex set does not hold."}),
                  takeInOrder());
        // Four items go in and two are skipped, so the good polygon is element 0 and the textured
        // one element 1.
        ASSERT_EQ(2, scene.body.elementCount);
        auto* t = static_cast<KagTexturedPolygon*>(scene.body.elements[1]);
        EXPECT_FLOAT_EQ(0.1f, t->textureCoords[0].s);
        for (int k : {1, 2}) {
            EXPECT_EQ(0.0f, t->textureCoords[k].s) << k;
            EXPECT_EQ(0.0f, t->textureCoords[k].t) << k;
        }
        // The two kept elements both use the numbers 1, 2 and 3 and share one body vertex for
        // each.
        EXPECT_EQ(3, scene.body.vertices.count()) << "no vertex for a skipped item";
    }
    // Elements without a vertex set: only the bones are kept.
    {
        Scene scene;
        Groups groups;
        KaMDMaterialGroup* g = groups.add("skin");
        g->bones.append(bone(1));
        add(g->polygons, {1, 2, 3});
        // Without a vertex set no corner can be looked up, so the polygon is dropped with one
        // message; a bone carries its own end points and does not need the set.
        scene.build(groups, nullptr);
        EXPECT_EQ(1u, takeInOrder().size());
        EXPECT_EQ(0, scene.body.elementCount);
        EXPECT_EQ(0, scene.body.vertices.count());
        EXPECT_EQ(1, scene.body.bones.count());
    }
    // Offsets that run past the index list are skipped, not read.
    {
        Scene scene;
        auto set = vertexSet(3);
        Groups groups;
        KaMDMaterialGroup* g = groups.add("skin");
        add(g->polygons, {1, 2, 3});
        // The index list holds just three numbers, so an item bounded by offset 50 would be read
        // from beyond its end. The polygon before it is still built.
        g->polygons.offsets.append(50);
        scene.build(groups, set.get());
        EXPECT_EQ(1, scene.body.elementCount);
    }
}

TEST_F(KagBodyGeometryTest, VerticesFollowThoseTheBodyHad) {
    Scene scene;
    // This vertex exists before the build and has to keep place 0, with the new ones added behind
    // it.
    addVertex(scene.body, -1, -1, -1);
    auto set = vertexSet(150);
    Groups groups;
    // All 150 positions differ, so no corner is dropped as a repeat and the line needs 150 new
    // vertices.
    std::vector<int32_t> many;
    for (int k = 1; k <= 150; ++k)
        many.push_back(k);
    add(groups.add("skin")->lines, many);
    scene.build(groups, set.get());
    ASSERT_EQ(151, scene.body.vertices.count()) << "grown in steps, trimmed to those in use";
    expectPoint(KtPoint(-1, -1, -1), scene.body.vertices[0]->position());
    // With one vertex in front, number k lies at index k instead of k - 1, so number 150 is the
    // last of the 151.
    expectPoint(point(150), scene.body.vertices[150]->position());
    EXPECT_EQ(150, static_cast<KagLine*>(scene.body.elements[0])->vertices.count());
}

} // namespace
