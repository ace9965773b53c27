// Scene bodies without drawing: a new body's answers, the tree services, rest transforms, the
// scaling origin, export, clearing, the model-vertex helpers, bounds and corner boxes, axis
// sizes, normals over shared vertices and the translucency of bones.
#include "scene/KagBody.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "model/KaGraphicScaling.h"
#include "model/KaVertexEffect.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "toolkit/KtList.h"

#include "BodyTestSupport.h"

using namespace scenetest;

namespace {

// The cursor hands out the address of the stored pointer, hence the cast to a pointer to a
// pointer. The loop stops at the list's count as well as at its end, so a badly linked list cannot
// keep it running.
std::vector<int> idsOf(KtList<KagBody*>& list) {
    std::vector<int> ids;
    KtDLListReadCursor c(list);
    for (int i = 0; i < list.count() && !c.atEnd(); ++i, c.next())
        ids.push_back((*static_cast<KagBody**>(c.data()))->id());
    return ids;
}

TEST(KagBodyTest, NewBodyAnswersItsInitialState) {
    KagBody b;
    // The generic answers are read through the base class, the way the model layer sees a body.
    const KaGenericBody& g = b;
    EXPECT_EQ(-1, g.id());
    EXPECT_EQ(-1, g.parentId());
    EXPECT_TRUE(g.name().isNull());
    EXPECT_EQ(nullptr, g.parent());
    EXPECT_EQ(0, g.numChildren());
    EXPECT_EQ(1.0f, g.scale());
    KtCoordSystem t;
    g.transform(t);
    EXPECT_EQ(KtIdentityCoordSystem, t);
    EXPECT_FALSE(b.boundsValid);
    EXPECT_EQ(3, b.index);
    EXPECT_EQ(0xee8a9fu, b.recordTag);
    EXPECT_EQ(0x00ffffffu, b.highlightColour);
    EXPECT_EQ(100.0f, b.axesScalePercent);
    EXPECT_TRUE(b.useMaterials);
    EXPECT_TRUE(b.overrideAppliesToBones);
    EXPECT_EQ(0, b.buildVertices.openIterators());
}

TEST(KagBodyTest, TreeServicesByTable) {
    BodyTree t;
    KtList<KagBody*> path;
    struct Case {
        int body;
        std::vector<int> path;
    } cases[] = {{3, {0, 1, 2, 3}}, {0, {0}}, {4, {0, 4}}};
    for (const Case& c : cases) {
        // The same list is passed for each case, so pathFromRoot has to replace its contents: the
        // second case expects just the root after a path of four. The path includes the body
        // itself and starts at the root.
        t[c.body].pathFromRoot(path);
        EXPECT_EQ(c.path, idsOf(path)) << "body " << c.body;
    }
    // The search covers the starting body too, since id 0 is found from the root itself.
    for (int id = 0; id < 5; ++id)
        EXPECT_EQ(&t[id], t[0].findBodyById(id)) << id;
    EXPECT_EQ(nullptr, t[0].findBodyById(9));
    EXPECT_EQ(nullptr, t[1].findBodyById(4)); // a sibling's subtree is not searched
    EXPECT_TRUE(t[0].hasChildWithId(4));
    EXPECT_FALSE(t[0].hasChildWithId(2)); // a grandchild is no child
    // Through the model layer's interface: the parent's id wins over the stored one.
    t[3].setParentId(77);
    const KaGenericBody& g = t[3];
    EXPECT_EQ(2, g.parentId());
    EXPECT_EQ(&t[2], g.parent());
    EXPECT_EQ(1, t[2].numChildren());
    EXPECT_EQ(&t[3], t[2].child(0));
    KagBody lone;
    lone.setParentId(77);
    EXPECT_EQ(77, lone.parentId());
}

TEST(KagBodyTest, RestTransformsComposeParentsFirstWithEachScale) {
    BodyTree t;
    t[0].localTransform.setTranslation(KtPoint(1, 0, 0));
    t[0].setScale(2);
    t[1].localTransform.setTranslation(KtPoint(0, 1, 0));
    t[1].setScale(3);
    // One call on the root must refresh the whole tree, as bodies 1 and 3 are read below without
    // updates of their own.
    t[0].updateRestTransforms();
    KtPoint p;
    KtTransformPoint(p, KtPoint(1, 0, 0), t[0].restWorldTransform);
    // x is 1 * 2 + 1 = 3. Placing before scaling would give 4.
    expectPoint(KtPoint(3, 0, 0), p, "root: scaled, then placed");
    KtTransformPoint(p, KtPoint(1, 0, 0), t[1].restWorldTransform);
    // The child's scale of 3 gives (3, 0, 0) and its placement (3, 1, 0). The root's scale of 2
    // then gives (6, 2, 0) and its placement (7, 2, 0), so a parent's scale also stretches the
    // child's offset.
    expectPoint(KtPoint(7, 2, 0), p, "child: own scale and placement, then the root's");
    KtTransformPoint(p, KtPoint(0, 0, 0), t[3].restWorldTransform);
    // Bodies 2 and 3 add no offset, so the point starts at the child's (0, 1, 0), doubles to (0,
    // 2, 0) and moves by the root's (1, 0, 0).
    expectPoint(KtPoint(1, 2, 0), p, "great-grandchild at the child's origin");
    for (int id = 0; id < 5; ++id)
        EXPECT_EQ(&t.model, t[id].model) << id;
}

TEST(KagBodyTest, ScalingOriginMovesBothPlacementsAndSavesTheTranslation) {
    BodyTree t;
    t[1].localTransform.setTranslation(KtPoint(4, 5, 6));
    KaBodyScaling s;
    s.otoCorrection = KtPoint(1, 2, 3);
    // The correction replaces the translation and is not added to it: the result is (1, 2, 3), not
    // (5, 7, 9). The old value survives only in savedTranslation.
    t[1].setScalingOrigin(s);
    expectPoint(KtPoint(4, 5, 6), t[1].savedTranslation);
    expectPoint(KtPoint(1, 2, 3), t[1].localTransform.translation());
    expectPoint(KtPoint(1, 2, 3), t[1].baseTransform.translation());
    EXPECT_EQ(1.0f, t[1].localTransform.m[15]);
    // No updateRestTransforms is called here, so setScalingOrigin has to refresh the bodies below
    // by itself.
    expectPoint(KtPoint(1, 2, 3), t[2].restWorldTransform.translation(), "children follow");
}

TEST(KagBodyTest, ExportWritesIdsNameAndPlacement) {
    KagBody b;
    b.setId(5);
    b.setParentId(2);
    b.setName(KtStr("arm"));
    b.localTransform.setTranslation(KtPoint(1, 2, 3));
    KaBodyObj out;
    b.exportTo(out);
    EXPECT_EQ(5, out.id());
    // This body has no parent, so the stored parent id is what gets exported.
    EXPECT_EQ(2, out.parentId());
    EXPECT_TRUE(out.name() == "arm");
    EXPECT_EQ(b.localTransform, out.placement);
}

TEST(KagBodyTest, ClearFreesEverythingAndResetsThePlacement) {
    BodyTree t;
    KagBody& b = t[1];
    addBox(b, 0, 0, 0, 1, 1, 1);
    // Added before the effect list and the shadow record are built, so that both are made from a
    // body with a deforming corner and clear has real state to undo.
    b.vertices[0]->addEffect(new KagVertexFlexEffect(0.5f));
    b.rebuildEffectVertices();
    b.createShadowVolume();
    b.blendChannelTable = std::make_unique<KagBlendChannelTable>();
    b.bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(1, 0, 0)));
    b.vertexArray.resize(6);
    b.setScale(2);
    b.axesMode = 2;
    b.normalsValid = 1;
    b.clear();
    // The count is a field of its own beside the array, so clearing has to reset both.
    EXPECT_EQ(0, b.elementCount);
    EXPECT_EQ(0, b.elements.count());
    EXPECT_EQ(0, b.vertices.count());
    EXPECT_EQ(0, b.effectVertices.count());
    EXPECT_FALSE(b.deformsShape);
    EXPECT_EQ(nullptr, b.shadowVolume);
    EXPECT_EQ(0, b.children.count());
    EXPECT_EQ(nullptr, b.parent());
    // A cleared body does not match a new one: its parent id is 0, where a new body answers -1.
    EXPECT_EQ(0, b.parentId());
    EXPECT_TRUE(b.name().isNull());
    EXPECT_EQ(1.0f, b.scale());
    EXPECT_EQ(KtIdentityCoordSystem, b.localTransform);
    // The base transform ends with all its elements at zero, unlike the local one, which returns
    // to identity. It has to be set again before points are put through it.
    for (float e : b.baseTransform.m)
        EXPECT_EQ(0.0f, e);
    EXPECT_EQ(0, b.axesMode);
    EXPECT_EQ(0, b.normalsValid);
    EXPECT_EQ(0, b.vertexArray.count());
    // The blend table and the bones go with the body (ASan checks the rest).
}

TEST(KagBodyTest, ModelVerticesAreCopiedWithTheirEffectsAndFreed) {
    KaVertex source[2];
    source[0].setPosition(KtPoint(1, 2, 3));
    source[0].addEffect(new KaVertexFlexEffect());
    source[1].setPosition(KtPoint(4, 5, 6));
    int count = 2;
    // The caller allocates the array, and KagCopyModelVertices fills it. KagFreeModelVertices
    // later releases it and resets both the pointer and the count, which is why a second call
    // finds nothing to do.
    KaVertex* copies = new KaVertex[count];
    KagCopyModelVertices(copies, count, source);
    expectPoint(KtPoint(1, 2, 3), copies[0].position());
    expectPoint(KtPoint(4, 5, 6), copies[1].position());
    ASSERT_EQ(1, copies[0].effects().count());
    // The copy holds an effect object of its own, so freeing the copies leaves the source's effect
    // alone.
    EXPECT_NE(source[0].effects()[0], copies[0].effects()[0]);
    EXPECT_EQ(0, copies[1].effects().count());
    KagFreeModelVertices(copies, count);
    EXPECT_EQ(nullptr, copies);
    EXPECT_EQ(0, count);
    KagFreeModelVertices(copies, count); // a null array: nothing
}

TEST(KagBodyTest, BoundsFromElementsBonesOrNeither) {
    KagBody none;
    // With nothing to measure, the box becomes the cube from -1 to 1 and still counts as valid, so
    // later measures get usable numbers.
    none.updateBoundingBox();
    EXPECT_TRUE(none.boundsValid);
    for (float lo : {none.boundsMinX, none.boundsMinY, none.boundsMinZ})
        EXPECT_EQ(-1.0f, lo);
    for (float hi : {none.boundsMaxX, none.boundsMaxY, none.boundsMaxZ})
        EXPECT_EQ(1.0f, hi);

    KagBody boned;
    boned.bones.append(KagBone());
    // A bone's box holds the three minimums first and then the three maximums, unlike the pairs
    // per axis that boneBounds returns. This one runs from (0, 0, 0) to (1, 0, 0), and each side
    // is then widened by 0.06.
    float box[6] = {0, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        boned.bones[0].box[i] = box[i];
    boned.updateBoundingBox();
    EXPECT_FLOAT_EQ(-0.06f, boned.boundsMinX);
    EXPECT_FLOAT_EQ(1.06f, boned.boundsMaxX);
    EXPECT_FLOAT_EQ(-0.06f, boned.boundsMinY);
    EXPECT_FLOAT_EQ(0.06f, boned.boundsMaxY);
    EXPECT_FLOAT_EQ(-0.06f, boned.boundsMinZ);
    EXPECT_FLOAT_EQ(0.06f, boned.boundsMaxZ);

    KagBody withBoth;
    withBoth.bones.append(KagBone());
    for (int i = 0; i < 6; ++i)
        withBoth.bones[0].box[i] = 100;
    addBox(withBoth, -3, 2, -1, 5, 4, 1);
    // This vertex stretches the box, whose y starts at 2 and whose z ends at 1, to a lowest y of 0
    // and a highest z of 9.
    KagVertex* a = addVertex(withBoth, 0, 0, 9);
    addPolygon(withBoth, {a, withBoth.vertices[0], withBoth.vertices[1]});
    withBoth.updateBoundingBox();
    // Elements decide; the bones take no part.
    EXPECT_EQ(-3.0f, withBoth.boundsMinX);
    EXPECT_EQ(5.0f, withBoth.boundsMaxX);
    EXPECT_EQ(0.0f, withBoth.boundsMinY);
    EXPECT_EQ(4.0f, withBoth.boundsMaxY);
    EXPECT_EQ(-1.0f, withBoth.boundsMinZ);
    EXPECT_EQ(9.0f, withBoth.boundsMaxZ);
}

TEST(KagBodyTest, CornerBoxCornersAndCentreVectors) {
    KagBody none;
    KagBodyCornerBox box = none.cornerBox(0.5f);
    // Each component of a unit vector along a cube's diagonal, about 0.577.
    const float r = 1.0f / std::sqrt(3.0f);
    for (int k = 0; k < 8; ++k)
        for (int a = 0; a < 3; ++a) {
            // Bit a of the corner number selects the upper side on axis a: corner 0 is all
            // minimums, corner 1 is the maximum in x only, and corner 7 is all maximums.
            const float sign = (k >> a) & 1 ? 1.0f : -1.0f;
            EXPECT_EQ(2.0f * sign, box.corners[k][a]) << "margin ignored, corner " << k;
            EXPECT_NEAR(r * sign, box.directions[k][a], 1e-6) << k;
        }
    KagBody b;
    addBox(b, 0, 0, 0, 2, 4, 6);
    // The margin is applied on both sides of each axis, so 0 to 2, 0 to 4 and 0 to 6 become -1 to
    // 3, -1 to 5 and -1 to 7.
    box = b.cornerBox(1.0f);
    expectPoint(KtPoint(-1, -1, -1), KtPoint(box.corners[0][0], box.corners[0][1], box.corners[0][2]));
    expectPoint(KtPoint(3, 5, 7), KtPoint(box.corners[7][0], box.corners[7][1], box.corners[7][2]));
    expectPoint(KtPoint(3, -1, -1), KtPoint(box.corners[1][0], box.corners[1][1], box.corners[1][2]));
    const KtPoint d7(box.directions[7][0], box.directions[7][1], box.directions[7][2]);
    EXPECT_NEAR(1.0f, d7.length(), 1e-6);
    // The centre is (1, 2, 3) and corner 7 is (3, 5, 7), so the direction is (2, 3, 4) scaled to
    // length 1.
    expectPoint(KtPoint(2, 3, 4) * (1.0f / KtPoint(2, 3, 4).length()), d7);
}

TEST(KagBodyTest, AxisLengthsAndRadiiByTable) {
    struct Case {
        const char* name;
        int id;
        bool elements;
        float percent;
        float length, radius;
    } cases[] = {
        {"root whatever its bounds", 0, true, 50, 10, 0.15f},
        {"body without elements", 3, false, 50, 5, 0.075f},
        {"body from its bounds", 3, true, 100, 9, 0.1f},
        {"body from its bounds at 200 percent", 3, true, 200, 18, 0.2f},
    };
    // The first row has the same box as the last two but ignores it because its id is 0. The last
    // two differ only in the percentage: doubling it turns 9 and 0.1 into 18 and 0.2, so length
    // and radius scale together.
    for (const Case& c : cases) {
        KagBody b;
        b.setId(c.id);
        b.axesScalePercent = c.percent;
        if (c.elements)
            addBox(b, -3, 2, -1, 5, 4, 1); // e = 3, 4, 1: h = 1
        float length = 0, radius = 0;
        b.axesSize(length, radius);
        EXPECT_FLOAT_EQ(c.length, length) << c.name;
        EXPECT_FLOAT_EQ(c.radius, radius) << c.name;
    }
}

TEST(KagBodyTest, NormalsOverSharedVertices) {
    KagBody b;
    // Two coplanar quads sharing an edge, facing +z; one more vertex no element uses.
    KagVertex* v[6];
    // The vertices form a grid of three columns and two rows, so v[1] and v[4] lie on the shared
    // edge. Their starting normals point along x, away from the faces' +z, so any leftover is
    // visible.
    for (int k = 0; k < 6; ++k)
        v[k] = addVertex(b, float(k % 3), float(k / 3), 0, KtPoint(3, 0, 0));
    KagVertex* unused = addVertex(b, 9, 9, 9, KtPoint(0, 2, 0));
    addPolygon(b, {v[0], v[1], v[4], v[3]});
    addPolygon(b, {v[1], v[2], v[5], v[4]});

    // The halves alone: the first accumulation adds to the normals as they are.
    b.accumulateVertexNormals();
    // Each of the two quads adds (0, 0, 1) to the starting (3, 0, 0). Nothing is scaled to unit
    // length until normalizeVertexNormals runs.
    expectPoint(KtPoint(3, 0, 2), v[1]->normal, "shared vertex: its own plus two faces");
    expectPoint(KtPoint(0, 2, 0), unused->normal);
    b.normalizeVertexNormals();
    expectPoint(KtPoint(0, 1, 0), unused->normal);
    // Neither half marks the normals valid; that is left to recomputeNormals.
    EXPECT_EQ(0, b.normalsValid);

    // The first computation still starts from the normals as they are.
    b.recomputeNormals();
    EXPECT_EQ(1, b.normalsValid);
    // The normalized (3, 0, 2) is about (0.83, 0, 0.55). Two more faces and another normalization
    // leave x at about 0.31, so the old direction is still in the result.
    EXPECT_GT(v[1]->normal.x, 0.1f);
    // Once normals are valid the vertices start from zero: an unused vertex ends at zero.
    b.recomputeNormals();
    for (int k = 0; k < 6; ++k)
        expectPoint(KtPoint(0, 0, 1), v[k]->normal, "vertex " + std::to_string(k));
    // Normalizing must leave a zero vector as it is; dividing by its length would produce NaN.
    expectPoint(KtPoint(0, 0, 0), unused->normal);

    // Meshes add their triangle normals; a degenerate two-corner polygon adds nothing.
    KagBody m;
    KagVertex* s[4] = {addVertex(m, 0, 0, 0), addVertex(m, 1, 0, 0), addVertex(m, 0, 1, 0),
                       addVertex(m, 1, 1, 0)};
    addStrip(m, {s[0], s[1], s[2], s[3]});
    addPolygon(m, {s[0], s[3]});
    // Set by hand so that the first computation already starts from zero.
    m.normalsValid = 1;
    m.recomputeNormals();
    // The sign is ignored, so the check holds whichever side the strip's triangles face.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(1.0f, std::fabs(s[k]->normal.z), 1e-6) << k;
}

TEST(KagBodyTest, BoneTranslucencyByTable) {
    KagMaterial opaque, clear;
    opaque.transparent = false;
    clear.transparent = true;
    struct Case {
        const char* name;
        KagMaterial* override;
        bool useMaterials;
        KagMaterial* boneMaterial;
        uint32_t colour, overrideMask, overrideValue;
        bool translucent;
    } cases[] = {
        {"override translucent", &clear, true, &opaque, 0xff000000u, 0, 0, true},
        {"override opaque", &opaque, false, &clear, 0x10000000u, 0, 0, false},
        {"bone material translucent", nullptr, true, &clear, 0, 0, 0, true},
        {"bone material opaque", nullptr, true, &opaque, 0, 0, 0, false},
        {"bone without material", nullptr, true, nullptr, 0, 0, 0, false},
        {"colour opaque", nullptr, false, &clear, 0xff0000ffu, 0, 0, false},
        {"colour with alpha", nullptr, false, &opaque, 0x800000ffu, 0, 0, true},
        {"colour made opaque by the override", nullptr, false, nullptr, 0x800000ffu, 0xff000000u,
         0xff000000u, false},
    };
    for (const Case& c : cases) {
        KagBody b;
        b.overrideMaterial = c.override;
        b.useMaterials = c.useMaterials;
        b.colour = c.colour;
        b.bones.append(KagBone());
        b.bones[0].material = c.boneMaterial;
        KgSetColorOverride(c.overrideMask, c.overrideValue);
        EXPECT_EQ(c.translucent, b.isBoneTranslucent(b.bones[0])) << c.name;
        EXPECT_EQ(c.translucent, b.hasTranslucentBones()) << c.name;
        // The override is shared state outside the body, so it is reset before the next case. The
        // checks above do not stop the test on failure, so this line is still reached.
        KgSetColorOverride(0, 0);
    }
    KagBody noBones;
    EXPECT_FALSE(noBones.hasTranslucentBones());
}

TEST(KagBodyTest, MaterialQueries) {
    KagMaterial a, b;
    a.name = KtStr("skin");
    b.name = KtStr("bone");
    KtDArray<KagMaterial*> table;
    // A null entry comes first, so the search has to step over it before comparing names.
    table.append(nullptr);
    table.append(&a);
    table.append(&b);
    EXPECT_EQ(&b, KagBody::findMaterial(table, KtStr("bone")));
    EXPECT_EQ(nullptr, KagBody::findMaterial(table, KtStr("hair")));

    KagBody body;
    addBox(body, 0, 0, 0, 1, 1, 1);
    // Starts at a value the call does not return here, so the 0 below proves that the output was
    // written.
    int kind = -1;
    EXPECT_TRUE(body.findElementWithoutMaterial(&kind));
    EXPECT_EQ(0, kind);
    for (int i = 0; i < body.elementCount; ++i)
        body.elements[i]->material = &a;
    EXPECT_FALSE(body.findElementWithoutMaterial(nullptr));
    EXPECT_TRUE(body.usesMaterial(&a));
    EXPECT_FALSE(body.usesMaterial(&b));
    body.bones.append(KagBone());
    // No element uses b, so the change from false to true comes from the bone alone: usesMaterial
    // has to look at bones as well as elements.
    body.bones[0].material = &b;
    EXPECT_TRUE(body.usesMaterial(&b));
}

} // namespace
