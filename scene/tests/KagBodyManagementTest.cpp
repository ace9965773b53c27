// How a body gains and loses elements, bones, vertices and children: growth and trimming of
// the element array, removal, the factories over the shared vertex set, bones from records,
// duplicate corners, adopting the built vertices, the deletions and detaching a child.
#include "scene/KagBody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/KaFlexPolygon.h"
#include "model/KaModelData.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"
#include "model/KaVertexEffect.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagTMesh.h"

#include "BodyTestSupport.h"
#include "SceneTestSupport.h"

using namespace scenetest;
using motiontest::intsOf;

namespace {

// Makes one model vertex for each point, in the order given. Nothing is merged here: a point named
// twice gives two vertices, so any sharing seen in a test comes from the body.
KtDArray<KaVertex> modelVertices(std::initializer_list<KtPoint> points) {
    KtDArray<KaVertex> v;
    for (const KtPoint& p : points) {
        KaVertex x;
        x.setPosition(p);
        v.append(x);
    }
    return v;
}

// With n left at -1 the whole array is taken, so a comparison also checks its length. Pass n when
// the array may hold spare null slots after the live elements, as the body's element array does
// before trimming.
std::vector<Kag_BodyElement*> listOf(const KtArray<Kag_BodyElement*>& a, int n = -1) {
    return std::vector<Kag_BodyElement*>(a.items(), a.items() + (n < 0 ? a.count() : n));
}

// Three polygons over shared corners, the first translucent, the others opaque.
struct ThreePolygons {
    // The corners are (0,0,0), (1,1,0), (2,4,0) and (3,9,0). They lie on a parabola, so no three
    // are in line and each triangle has an area.
    ThreePolygons() {
        for (int i = 0; i < 4; ++i)
            v[i] = addVertex(body, float(i), float(i * i), 0);
        p[0] = addPolygon(body, {v[0], v[1], v[2]});
        p[1] = addPolygon(body, {v[1], v[2], v[3]});
        p[2] = addPolygon(body, {v[0], v[2], v[3]});
        // The two draw lists are filled by hand instead of through a partition, so their contents
        // are known without any material: p[0] translucent, p[1] and p[2] opaque, in that order.
        body.translucentElements.append(p[0]);
        body.opaqueElements.append(p[1]);
        body.opaqueElements.append(p[2]);
    }
    KagBody body;
    // Plain pointers to what the body holds. Once a test has removed an element, its entry in p
    // may be compared but no longer followed.
    KagVertex* v[4];
    KagPolygon* p[3];
};

// The array's length is its capacity, while elementCount says how many slots are in use. The first
// append already gives 500 slots, so the length stays the same throughout the loop.
TEST(KagBodyManagementTest, ElementArrayGrowsInStepsAndTrims) {
    KagBody body;
    KagVertex* a = addVertex(body, 0, 0, 0);
    for (int i = 0; i < 500; ++i) {
        auto* line = new KagLine();
        KtDArray<KagVertex*> v;
        v.append(a);
        line->setVertices(v);
        body.appendElement(line);
        EXPECT_EQ(500, body.elements.count());
    }
    // All 500 slots are taken, so this append adds another step of 500. The line has no vertices,
    // which appending accepts.
    body.appendElement(new KagLine());
    EXPECT_EQ(501, body.elementCount);
    EXPECT_EQ(1000, body.elements.count());
    // Live elements fill indices 0 to 500, so 501 is the first spare slot, and spare slots must
    // read as null.
    EXPECT_EQ(nullptr, body.elements[501]);
    body.trimElements();
    EXPECT_EQ(501, body.elements.count());
    body.trimElements(); // already trimmed
    EXPECT_EQ(501, body.elements.count());

    // Capacity without elements: elementCount is 0 although there are 500 slots. Trimming must
    // then give up the storage altogether, which is why the data pointer is expected to be null.
    KagBody empty;
    empty.elements.resize(500);
    empty.trimElements();
    EXPECT_EQ(0, empty.elements.count());
    EXPECT_EQ(nullptr, empty.elements.items());
}

// Each block starts from a new fixture, because a successful removal deletes the polygon and
// changes the order of what is left.
TEST(KagBodyManagementTest, RemovingAnElementDeletesItOnlyWhenTheBodyHoldsIt) {
    {
        ThreePolygons t;
        EXPECT_TRUE(t.body.removeElement(t.p[0])); // from the translucent list
        EXPECT_EQ(2, t.body.elementCount);
        // A single removal fills the gap with the last element: [p0, p1, p2] without p0 becomes
        // [p2, p1], and the slot left behind is set to null. Code that relies on element order
        // must use removeElements instead.
        EXPECT_EQ((std::vector<Kag_BodyElement*>{t.p[2], t.p[1]}), listOf(t.body.elements, 2));
        EXPECT_EQ(nullptr, t.body.elements[2]);
        EXPECT_EQ(0, t.body.translucentElements.count());
        EXPECT_EQ(2, t.body.opaqueElements.count());
    }
    {
        ThreePolygons t;
        EXPECT_TRUE(t.body.removeElement(t.p[1])); // from the opaque list; the last moves up
        EXPECT_EQ((std::vector<Kag_BodyElement*>{t.p[2]}), listOf(t.body.opaqueElements));
        EXPECT_EQ(1, t.body.translucentElements.count());
    }
    {
        ThreePolygons t;
        // With both draw lists empty, the element array is the one place that still knows p[2].
        // Its presence there has to be enough for the deletion.
        t.body.opaqueElements.resize(0);
        t.body.translucentElements.resize(0);
        EXPECT_TRUE(t.body.removeElement(t.p[2])); // in neither list: still deleted
        EXPECT_EQ(2, t.body.elementCount);
    }
    {
        ThreePolygons t;
        // This polygon lives on the stack, so a delete by the body would be fatal. The false
        // result tells the caller that it still has the element.
        KagPolygon foreign; // the body must neither delete nor count it
        EXPECT_FALSE(t.body.removeElement(&foreign));
        EXPECT_EQ(3, t.body.elementCount);
    }
}

// Unlike the single removal, this one closes gaps without moving the last element forward. Of the
// three polygons p[1] and p[0] go, leaving one, although the request has four entries.
TEST(KagBodyManagementTest, RemovingASetKeepsTheOrderAndDeletesEachOnce) {
    ThreePolygons t;
    KagPolygon foreign;
    KtArray<Kag_BodyElement*> gone;
    gone.resize(4);
    gone[0] = t.p[1];
    gone[1] = &foreign; // not the body's: left alone
    gone[2] = t.p[1];   // named twice: deleted once
    gone[3] = t.p[0];
    // The result is true although one entry is foreign: a stranger in the set does not make the
    // removal of the others fail.
    EXPECT_TRUE(t.body.removeElements(gone));
    EXPECT_EQ(1, t.body.elementCount);
    // The comparison takes the whole array, so it also shows that no spare slots remain: the
    // length is 1, equal to elementCount.
    EXPECT_EQ((std::vector<Kag_BodyElement*>{t.p[2]}), listOf(t.body.elements));
    EXPECT_EQ(0, t.body.translucentElements.count());
    EXPECT_EQ((std::vector<Kag_BodyElement*>{t.p[2]}), listOf(t.body.opaqueElements));
}

// Runs the five factories on records that overlap in their corners, then checks that equal
// positions led to the same vertex object, and finally hands the vertices over to the body.
TEST(KagBodyManagementTest, FactoriesShareOneVertexPerPositionAcrossRecordKinds) {
    KagBody body;
    KagMaterial material;
    const KtArray<KagSliderGroup*> groups;
    const KtPoint a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0), e(0, 0, 1);

    KaPolygon polygon;
    polygon.setVertices(modelVertices({a, b, c}));
    KaTexturedPolygon textured;
    textured.setVertices(modelVertices({a, c, d}));
    textured.textureCoords.resize(3);
    // The third corner alone gets coordinates other than zero, so finding 0.5 at index 2 later
    // shows that they reached the right corner.
    textured.textureCoords[2] = KaTextureCoords(0.5f, 0.25f);
    KaFlexPolygon flexible;
    // These corners repeat b and c from the plain polygon and bring in e as a new position. The
    // check on effect vertices at the end depends on this overlap.
    for (const KtPoint& p : {b, c, e}) {
        KaFlexibleVertex fv;
        fv.setPosition(p);
        fv.mode = -1;
        flexible.vertices.append(fv);
    }
    KaTMesh mesh;
    mesh.vertices = modelVertices({a, b, d, c});
    mesh.swapFlags.resize(4, 0);
    KaTexturedTMesh texturedMesh;
    texturedMesh.vertices = modelVertices({d, c, e});
    texturedMesh.swapFlags.resize(3, 0);

    // A braced list is evaluated from left to right, so the elements are made in this order. That
    // matters: the plain polygon has to create b and c before the flexible polygon asks for them.
    Kag_BodyElement* made[5] = {
        body.addPolygon(polygon, &material, groups),
        body.addTexturedPolygon(textured, &material, groups),
        body.addFlexiblePolygon(flexible, nullptr, groups),
        body.addTMesh(mesh, &material, groups),
        body.addTexturedTMesh(texturedMesh, &material, groups),
    };
    // The flexible polygon reports type 0, the same as the plain one, so the two cannot be told
    // apart by elementType.
    const int types[5] = {0, 4, 0, 5, 6};
    ASSERT_EQ(5, body.elementCount);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(made[i], body.elements[i]) << i;
        EXPECT_EQ(types[i], made[i]->elementType()) << i;
        EXPECT_EQ(i == 2 ? nullptr : &material, made[i]->material) << i;
    }
    EXPECT_EQ(0.5f, static_cast<KagTexturedPolygon*>(made[1])->textureCoords[2].s);
    // Five positions, one vertex each, shared by every element that uses it.
    EXPECT_EQ(5, body.buildVertices.count());
    auto* p0 = static_cast<KagPolygon*>(made[0]);
    auto* m3 = static_cast<KagTMesh*>(made[3]);
    // Compares pointers, not positions: the mesh must use the very vertex that the polygon made
    // for a.
    EXPECT_EQ(p0->vertices[0], m3->vertices[0]);                                // a
    EXPECT_EQ(p0->vertices[2], static_cast<KagPolygon*>(made[1])->vertices[1]); // c

    KtArray<KagVertex*> shared;
    // Read before the adoption, so that the saved order can be compared with the body's vertices
    // afterwards. At z = 0 come a and b (y = 0), then d and c (y = 1, x = 0 before 1); e with z =
    // 1 is last.
    body.sharedVertices(shared);
    ASSERT_EQ(5, shared.count());
    // Tree order: z, then y, then x.
    expectPoint(a, *shared[0]);
    expectPoint(b, *shared[1]);
    expectPoint(d, *shared[2]);
    expectPoint(c, *shared[3]);
    expectPoint(e, *shared[4]);

    // Adoption moves the vertices out of the build set into body.vertices in tree order. In the
    // same call it trims the element array and rebuilds the list of effect vertices, as the checks
    // below show.
    body.adoptBuildVertices();
    EXPECT_EQ(0, body.buildVertices.count());
    ASSERT_EQ(5, body.vertices.count());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shared[i], body.vertices[i]) << i;
    EXPECT_EQ(5, body.elements.count()) << "trimmed";
    // The flexible polygon's corners carry a flex effect, but b and c were made first by the
    // plain polygon, whose vertices the set keeps: only e has an effect vertex.
    ASSERT_EQ(1, body.effectVertices.count());
    expectPoint(e, *body.effectVertices[0].vertex);
    EXPECT_TRUE(body.deformsShape);
}

TEST(KagBodyManagementTest, UnadoptedBuildVerticesGoWithTheBody) {
    // Under the leak checker: the vertex set's vertices belong to the body until adopted.
    KagBody body;
    KaPolygon polygon;
    polygon.setVertices(modelVertices({KtPoint(0, 0, 0), KtPoint(1, 0, 0), KtPoint(0, 1, 0)}));
    body.addPolygon(polygon, nullptr, KtArray<KagSliderGroup*>());
    // The body goes out of scope with three vertices still in the set and none adopted, so its
    // destructor has to free them. No assertion can show that; a leak report would.
    EXPECT_EQ(3, body.buildVertices.count());
}

// The fixture puts its four vertices straight into the body, so the build set is empty. Adoption
// must then leave those four as they are and still do its other work: 500 element slots shrink to
// 3, and the effect vertices are collected.
TEST(KagBodyManagementTest, AdoptingAnEmptyTreeStillTrimsAndRebuilds) {
    ThreePolygons t;
    t.v[1]->addEffect(new KagVertexMorphL1V2Effect());
    t.v[2]->addEffect(new KagVertexBulgeEffect());
    EXPECT_EQ(500, t.body.elements.count());
    t.body.adoptBuildVertices();
    EXPECT_EQ(4, t.body.vertices.count());
    EXPECT_EQ(3, t.body.elements.count());
    ASSERT_EQ(2, t.body.effectVertices.count());
    // The effect vertices follow the order of the body's vertices, so v[1] comes before v[2].
    EXPECT_EQ(t.v[1], t.body.effectVertices[0].vertex);
    EXPECT_FALSE(t.body.deformsShape) << "morph and bulge do not deform";

    // Resetting first puts a moved effect vertex back before the rest geometry is retaken.
    t.v[1]->setPosition(KtPoint(8, 8, 8));
    t.body.resetAndRebuildEffectVertices();
    expectPoint(KtPoint(1, 1, 0), *t.v[1]);
    // The rest position is again the x of v[1], which is 1. Had it been retaken before the reset,
    // it would be 8.
    EXPECT_EQ(1.0f, t.body.effectVertices[0].restPosition[0]);
}

// Follows bones through the ways into the body, a change of side count and deletion, checking at
// each stage whether geometry and bounds are up to date.
TEST(KagBodyManagementTest, BonesFromRecordsCopiesAndRecomputation) {
    KagBody body;
    KagMaterial material;
    KtDArray<KaMDBone> records;
    KaMDBone r;
    r.first = KtPoint(0, 0, 0);
    r.second = KtPoint(0, 0, 1);
    records.append(r);
    r.first = KtPoint(1, 2, 3);
    r.second = KtPoint(4, 5, 6);
    records.append(r);
    body.addBones(records, &material);
    ASSERT_EQ(2, body.bones.count());
    expectPoint(KtPoint(1, 2, 3), body.bones[1].start);
    expectPoint(KtPoint(4, 5, 6), body.bones[1].end);
    EXPECT_EQ(&material, body.bones[1].material);
    // A bone along z at x = 0 reaches x = 0.106 through its thickness. The later bounds checks
    // build on this figure.
    EXPECT_NEAR(0.106f, body.bones[0].maxX(), 1e-3) << "geometry built";

    // A copy carries no geometry; the stored one is rebuilt and the bounds follow.
    KagBone far(KtPoint(10, 0, 0), KtPoint(10, 0, 1));
    body.addBone(far);
    ASSERT_EQ(3, body.bones.count());
    // Adding a bone refreshes the bounds in the same call. They lie 0.06 outside the bone's
    // geometry: 10 + 0.106 + 0.06 = 10.166.
    EXPECT_TRUE(body.boundsValid);
    EXPECT_NEAR(10.106f + 0.06f, body.boundsMaxX, 1e-3);

    KaMDBone lone;
    lone.first = KtPoint(-5, 0, 0);
    lone.second = KtPoint(-5, 1, 0);
    // The same sum on the negative side: -5 - 0.106 - 0.06 = -5.166. The new bone now sets the
    // lower limit.
    body.addBoneFromRecord(lone, &material);
    ASSERT_EQ(4, body.bones.count());
    EXPECT_EQ(&material, body.bones[3].material);
    EXPECT_NEAR(-5.106f - 0.06f, body.boundsMinX, 1e-3);

    // The side count is written without rebuilding; recomputing rebuilds and, without
    // elements, refreshes the bounds.
    body.setBoneSideCount(8);
    EXPECT_EQ(8, body.bones[0].sideCount);
    EXPECT_EQ(8, body.bones[0].vertices.count()) << "still the 4-sided rings";
    // Cleared by hand, so that finding it true afterwards proves that recomputeBones refreshed the
    // bounds.
    body.boundsValid = false;
    body.recomputeBones();
    EXPECT_EQ(16, body.bones[0].vertices.count());
    EXPECT_TRUE(body.boundsValid);

    ThreePolygons t; // with elements the bounds are left to the elements
    t.body.addBones(records, nullptr);
    t.body.boundsValid = false;
    // This body has polygons, so recomputing its bones must leave the cleared flag alone. Whoever
    // changes the bones of such a body has to see to the bounds separately.
    t.body.recomputeBones();
    EXPECT_FALSE(t.body.boundsValid);

    body.deleteBones();
    // With neither bones nor elements the bounds fall back to a default box from -1 to 1 instead
    // of keeping the old limits.
    EXPECT_EQ(0, body.bones.count());
    EXPECT_EQ(-1.0f, body.boundsMinX);
    EXPECT_EQ(1.0f, body.boundsMaxZ);
}

// One row of the table: the corners before and after as letters, and the result the function has
// to return.
struct DuplicateCase {
    const char* name;
    std::string corners; // one letter a position
    std::string kept;
    bool removed;
};

// GoogleTest finds this function through the argument's type and uses it for messages; without it
// the parameter would be printed as raw bytes.
void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoveDuplicateVerticesTest : public ::testing::TestWithParam<DuplicateCase> {};

// Equal neighbours shrink to one corner, and a last corner equal to the first is dropped because a
// polygon closes by itself. AABCA thus becomes ABC. Equal corners that are not neighbours around
// the outline are outside this rule.
TEST_P(RemoveDuplicateVerticesTest, KeepsOneCornerPerRunAndNoClosingCorner) {
    const DuplicateCase& c = GetParam();
    Vertices make;
    KtArray<KagVertex*> corners;
    KtArray<KaTextureCoords> coords;
    corners.resize(int(c.corners.size()));
    coords.resize(int(c.corners.size()));
    for (size_t i = 0; i < c.corners.size(); ++i) {
        // A gives 0, B gives 1 and so on, so B becomes (1, -1, 2). The x coordinate alone is
        // enough to get the letter back below.
        const float p = float(c.corners[i] - 'A');
        corners[int(i)] = make(p, -p, 2 * p); // a fresh vertex: equal by position only
        coords[int(i)] = KaTextureCoords(p, float(i));
    }
    // Copied first because the call shortens its array in place. Both arrays point to the same
    // vertices, so the function may drop pointers but must not delete what they point to.
    KtArray<KagVertex*> withoutCoords = corners;
    EXPECT_EQ(c.removed, KagBody::removeDuplicateVertices(corners, &coords));
    std::string kept;
    for (int i = 0; i < corners.count(); ++i) {
        // The coordinate s was set to the same number as x, so a mismatch here would mean that
        // corners and coordinates were shifted by different amounts.
        kept += char('A' + int(corners[i]->x));
        EXPECT_EQ(corners[i]->x, coords[i].s) << "coordinates move with their corner";
    }
    EXPECT_EQ(c.kept, kept);
    EXPECT_EQ(corners.count(), coords.count());
    // The same without texture coordinates.
    EXPECT_EQ(c.removed, KagBody::removeDuplicateVertices(withoutCoords, nullptr));
    EXPECT_EQ(int(c.kept.size()), withoutCoords.count());
}

// The short rows mark the limits. A single corner equals itself as first and last but must stay,
// AAAA shrinks to one corner and not to none, and ABA gives two: the function does not insist on
// the three corners of a triangle.
INSTANTIATE_TEST_SUITE_P(Runs, RemoveDuplicateVerticesTest,
                         ::testing::Values(DuplicateCase{"MiddleAndClosing", "AABCA", "ABC", true},
                                           DuplicateCase{"RunOfThree", "AAAB", "AB", true},
                                           DuplicateCase{"RunAtTheEnd", "ABCCC", "ABC", true},
                                           DuplicateCase{"ClosingRun", "ABCAA", "ABC", true},
                                           DuplicateCase{"NothingRepeated", "ABCD", "ABCD", false},
                                           DuplicateCase{"OneCornerStays", "A", "A", false},
                                           DuplicateCase{"AllTheSame", "AAAA", "A", true},
                                           DuplicateCase{"TwoCornersClosing", "ABA", "AB", true},
                                           DuplicateCase{"Empty", "", "", false}),
                         [](const ::testing::TestParamInfo<DuplicateCase>& info) {
                             // The name becomes part of the test's name, so each row needs a
                             // different one, made of letters and digits.
                             return info.param.name;
                         });

// As a vector the flags can be compared in one step for both length and values, and a failure
// prints both sides.
std::vector<int> flagsOf(const KtArray<int>& flags) {
    return std::vector<int>(flags.items(), flags.items() + flags.count());
}

// A record's strip flags replace whatever the model mesh held, longer or shorter, and the
// scene mesh made from it swaps where the record says.
TEST(KagBodyManagementTest, StripFlagsFromARecordReplaceTheMeshFlags) {
    KaTMesh mesh;
    mesh.vertices = modelVertices({KtPoint(0, 0, 0), KtPoint(1, 0, 0), KtPoint(0, 1, 0),
                                   KtPoint(1, 1, 0), KtPoint(2, 1, 0)});
    // Seven flags for five vertices, all set to 1, so any flag left over from before would show in
    // length or in value.
    mesh.swapFlags = intsOf({1, 1, 1, 1, 1, 1, 1});
    KagBody::setTMeshSwapFlags(mesh, intsOf({0, 0, 0, 1, 0}));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 0}), flagsOf(mesh.swapFlags));
    KagBody body;
    KagTMesh* made = body.addTMesh(mesh, nullptr, KtArray<KagSliderGroup*>());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 0}), flagsOf(made->swapFlags));
    // Two flags for five vertices: the setter takes the list as it is and does not match it to the
    // vertex count. An empty list clears the flags.
    KagBody::setTMeshSwapFlags(mesh, intsOf({0, 1}));
    EXPECT_EQ((std::vector<int>{0, 1}), flagsOf(mesh.swapFlags));
    KagBody::setTMeshSwapFlags(mesh, KtArray<int>());
    EXPECT_EQ(0, mesh.swapFlags.count());
}

// Fills everything the deletion has to clear, checks that it is gone, and then looks at what must
// survive. The second body shows where the bounds come from when bones remain.
TEST(KagBodyManagementTest, DeletingElementsAndVerticesLeavesBonesChildrenAndTransforms) {
    ThreePolygons t;
    KagBody child;
    // The child is a local variable, so the deletion must leave it alone and keep it in the list.
    t.body.children.append(&child);
    t.body.localTransform.setTranslation(KtPoint(1, 2, 3));
    // Gives the body an effect vertex and, through the partition, render data. Without this setup
    // the checks for empty lists would pass without proving anything.
    t.v[0]->addEffect(blend(nullptr, 0, KtPoint(1, 0, 0)));
    t.body.rebuildEffectVertices();
    t.body.partitionElements();
    ASSERT_GT(t.body.renderElements.size(), 0u);

    t.body.deleteElementsAndVertices();
    EXPECT_EQ(0, t.body.elementCount);
    EXPECT_EQ(0, t.body.elements.count());
    EXPECT_EQ(0, t.body.vertices.count());
    EXPECT_EQ(0, t.body.effectVertices.count());
    EXPECT_EQ(0, t.body.opaqueElements.count());
    EXPECT_EQ(0, t.body.translucentElements.count());
    EXPECT_EQ(0, t.body.vertexArray.count());
    EXPECT_TRUE(t.body.renderElements.empty());
    EXPECT_EQ(-1.0f, t.body.boundsMinX) << "no elements and no bones";
    EXPECT_EQ(1, t.body.children.count());
    expectPoint(KtPoint(1, 2, 3), t.body.localTransform.translation());

    ThreePolygons withBones;
    // The bone ends at z = 2 and the bounds add their margin of 0.06, so 2.06 is expected, not the
    // default of 1.
    withBones.body.addBone(KagBone(KtPoint(0, 0, 0), KtPoint(0, 0, 2)));
    withBones.body.deleteElementsAndVertices();
    EXPECT_EQ(1, withBones.body.bones.count());
    EXPECT_NEAR(2.06f, withBones.body.boundsMaxZ, 1e-5) << "bounds from the bones";
}

// Here the bones are entries of the element array, not of body.bones. They survive although the
// body's vertices are deleted, so they must not depend on those vertices.
TEST(KagBodyManagementTest, DeletingAllButBoneElementsKeepsThemInOrder) {
    ThreePolygons t;
    auto* bone1 = new KagBone(KtPoint(0, 0, 0), KtPoint(0, 0, 1));
    auto* bone2 = new KagBone(KtPoint(0, 0, 0), KtPoint(0, 1, 0));
    // Gives the bones their geometry before they join the body. The bounds checked at the end
    // follow from what they span: bone1 reaches z = 1.
    bone1->rebuild();
    bone2->rebuild();
    t.body.appendElement(bone1);
    // A line between the two bones makes a gap that has to close: [p0, p1, p2, bone1, line, bone2]
    // becomes [bone1, bone2].
    t.body.appendElement(new KagLine());
    t.body.appendElement(bone2);
    t.body.deleteElementsExceptBones();
    EXPECT_EQ(2, t.body.elementCount);
    EXPECT_EQ((std::vector<Kag_BodyElement*>{bone1, bone2}), listOf(t.body.elements));
    EXPECT_EQ(0, t.body.vertices.count());
    // The element lists name only what is left.
    EXPECT_EQ(2, t.body.opaqueElements.count() + t.body.translucentElements.count());
    EXPECT_TRUE(t.body.boundsValid);
    // Bounds taken from elements have no margin: the limit is exactly 1, where a bone from
    // body.bones would give 1.06.
    EXPECT_NEAR(1.0f, t.body.boundsMaxZ, 1e-5);
}

// A child is found by its id, not by its index. Removing it cuts the link to the parent and
// recomputes the rest placement of the whole branch below it.
TEST(KagBodyManagementTest, RemovingAChildDetachesItAndKeepsTheOthersInOrder) {
    KagBody parent, c4, c7, c9, grandchild;
    parent.setId(1);
    parent.localTransform.setTranslation(KtPoint(100, 0, 0));
    KagBody* kids[3] = {&c4, &c7, &c9};
    const int ids[3] = {4, 7, 9};
    for (int i = 0; i < 3; ++i) {
        kids[i]->setId(ids[i]);
        // Both directions are linked by hand: setParent sets the child's link but does not enter
        // it in the parent's list.
        kids[i]->setParent(&parent);
        parent.children.append(kids[i]);
    }
    c7.localTransform.setTranslation(KtPoint(0, 1, 0));
    grandchild.setParent(&c7);
    c7.children.append(&grandchild);
    // Now c7 rests at (100, 1, 0), with the parent's shift included. The (0, 1, 0) expected after
    // the removal can therefore only come from a new computation.
    parent.updateRestTransforms();
    EXPECT_EQ(1, c7.parentId());

    parent.removeChildWithId(7);
    ASSERT_EQ(2, parent.children.count());
    EXPECT_EQ(&c4, parent.children[0]);
    EXPECT_EQ(&c9, parent.children[1]);
    EXPECT_EQ(nullptr, c7.parent());
    EXPECT_EQ(-1, c7.parentId());
    expectPoint(KtPoint(0, 1, 0), c7.restWorldTransform.translation(), "own placement only");
    expectPoint(KtPoint(0, 1, 0), grandchild.restWorldTransform.translation(), "recursive");
    // An unknown id is accepted quietly and leaves the list as it was.
    parent.removeChildWithId(5); // no such child
    EXPECT_EQ(2, parent.children.count());
}

// The elements are p[0] to p[2] at indices 0 to 2, the strip at 3 and the line at 4. A polygon or
// strip is replaced by a new textured object in the same slot, while its vertices and material
// carry over.
TEST(KagBodyManagementTest, MakingElementsTexturedReplacesPolygonsAndMeshes) {
    ThreePolygons t;
    KagTMesh* mesh = addStrip(t.body, {t.v[0], t.v[1], t.v[2], t.v[3]});
    auto* line = new KagLine();
    t.body.appendElement(line);
    KagMaterial material;
    t.p[1]->material = &material;

    Kag_BodyElement* made = t.body.makeElementTextured(1);
    ASSERT_EQ(Kag_BodyElement::TexturedPolygonType, made->elementType());
    EXPECT_EQ(made, t.body.elements[1]);
    auto* tp = static_cast<KagTexturedPolygon*>(made);
    // One pair of coordinates for each corner, all starting at zero: three for the polygon, four
    // for the strip further down.
    ASSERT_EQ(3, tp->textureCoords.count());
    EXPECT_EQ(0.0f, tp->textureCoords[2].s);
    EXPECT_EQ(0.0f, tp->textureCoords[2].t);
    EXPECT_EQ(t.v[3], tp->vertices[2]);
    EXPECT_EQ(&material, tp->material);
    // p[1] was first in the opaque list. The entry has to be exchanged together with the array
    // slot, or drawing would go on using the old polygon.
    EXPECT_EQ(made, t.body.opaqueElements[0]) << "the list names the new element";

    Kag_BodyElement* texturedMesh = t.body.makeElementTextured(3);
    ASSERT_EQ(Kag_BodyElement::TexturedTMeshType, texturedMesh->elementType());
    EXPECT_NE(static_cast<Kag_BodyElement*>(mesh), texturedMesh);
    EXPECT_EQ(4, static_cast<KagTexturedTMesh*>(texturedMesh)->textureCoords.count());

    EXPECT_EQ(line, t.body.makeElementTextured(4)) << "other kinds unchanged";
    EXPECT_EQ(made, t.body.makeElementTextured(1)) << "already textured";
    // Five elements have indices 0 to 4, so 5 is just past the end. Both this and a negative index
    // give null instead of a failure.
    EXPECT_EQ(nullptr, t.body.makeElementTextured(5));
    EXPECT_EQ(nullptr, t.body.makeElementTextured(-1));
}

// Releasing must be possible before a volume exists, and it must reset the pointer, since a null
// pointer is how the body shows that it has none.
TEST(KagBodyManagementTest, ReleasingTheShadowVolume) {
    ThreePolygons t;
    t.body.releaseShadowVolume(); // none yet
    t.body.createShadowVolume();
    ASSERT_NE(nullptr, t.body.shadowVolume);
    t.body.releaseShadowVolume();
    EXPECT_EQ(nullptr, t.body.shadowVolume);
}

} // namespace
