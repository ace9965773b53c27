// Body queries: bounds measures, the printed summary, bone bounds, ancestry, common ancestors,
// the dominant material, the integrity check over every record tag, and subtree predicates.
#include "scene/KagBody.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <sstream>
#include <string>

#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"

#include "BodyTestSupport.h"

using namespace scenetest;

namespace {

// Marks the bounds valid, so the body's measures take the six values as given and do not recompute
// them from elements.
void setBounds(KagBody& b, float x0, float x1, float y0, float y1, float z0, float z1) {
    b.boundsMinX = x0;
    b.boundsMaxX = x1;
    b.boundsMinY = y0;
    b.boundsMaxY = y1;
    b.boundsMinZ = z0;
    b.boundsMaxZ = z1;
    b.boundsValid = true;
}

TEST(KagBodyQueriesTest, ExtentsAndAbsoluteBounds) {
    KagBody b;
    setBounds(b, -1, 1, -2, 3, 0, 0.5f);
    // The extents are 2, 5 and 0.5, so y decides. The largest absolute bound is 3, the upper y
    // bound, because -2 counts as 2.
    EXPECT_EQ(5.0f, b.largestExtent());
    EXPECT_EQ(3.0f, b.largestAbsoluteBound());
    // Both x bounds are negative here, so 7 can only come from the lower one. Looking at the upper
    // bounds alone would give 6 at most.
    setBounds(b, -7, -6, 0, 1, 0, 1);
    EXPECT_EQ(7.0f, b.largestAbsoluteBound());
    // Minimum above maximum is the inverted box that stands for no geometry. Taking absolute
    // values blindly would return FLT_MAX, so this state needs its own answer of 0.
    setBounds(b, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX);
    EXPECT_EQ(0.0f, b.largestAbsoluteBound()) << "the empty box";

    // Invalid bounds are recomputed first.
    KagBody box;
    addBox(box, 0, 0, 0, 2, 4, 1);
    EXPECT_FALSE(box.boundsValid);
    EXPECT_EQ(4.0f, box.largestExtent());
    // Cleared again so that the second measure has to recompute by itself and cannot lean on
    // bounds left behind by the first.
    box.boundsValid = false;
    EXPECT_EQ(4.0f, box.largestAbsoluteBound());
}

TEST(KagBodyQueriesTest, PrintOnWritesNameIdAndBounds) {
    KagBody b;
    b.setName(KtStr("arm"));
    b.setId(4);
    setBounds(b, -1, 1, 0, 2, 0, 0);
    std::ostringstream out;
    b.printOn(out);
    // The order is name, id in brackets, then a minimum and maximum per axis, ended by a newline.
    // Whole numbers print without decimals because the stream's default float format is used.
    EXPECT_EQ("arm (4): -1 1, 0 2, 0 0\n", out.str());

    // A body without a name prints an empty one, which leaves the leading space. The small value
    // checks that the default format may switch to exponent notation, 1e-07.
    KagBody unnamed;
    unnamed.setId(2);
    setBounds(unnamed, 0.25f, 1.5f, 0, 1e-7f, -3, 3);
    std::ostringstream out2;
    unnamed.printOn(out2);
    EXPECT_EQ(" (2): 0.25 1.5, 0 1e-07, -3 3\n", out2.str());
}

TEST(KagBodyQueriesTest, BoneBoundsFromElementsBonesOrNothing) {
    float b[6];
    // Results land in the shared array b as minimum and maximum pairs for x, y and z, so b[1] is
    // the largest x and b[4] the smallest z. Each query overwrites the previous result.
    auto query = [&b](KagBody& body, float factor, int mode) {
        body.boneBounds(factor, mode, b[0], b[1], b[2], b[3], b[4], b[5]);
    };
    KagBody withElements;
    addBox(withElements, 0, 0, 0, 1, 2, 3);
    // The bone reaches z = 10 while the box ends at 3, so an upper z of 3 shows that bones are
    // left out once a body has elements.
    withElements.addBone(KagBone(KtPoint(0, 0, 0), KtPoint(0, 0, 10)));
    query(withElements, 1, 0);
    EXPECT_EQ(0.0f, b[0]);
    EXPECT_EQ(3.0f, b[5]) << "the elements' bounds";

    KagBody bones;
    bones.addBone(KagBone(KtPoint(0, 0, 0), KtPoint(0, 0, 1)));
    bones.addBone(KagBone(KtPoint(5, 0, 0), KtPoint(5, 0, 1)));
    // The reference: one bone's own bounds for a side count and radius.
    auto maxXOf = [](int sides, float radius) {
        // This repeats the bone of the body under test that lies farthest along x, so its largest
        // x is also that of the union of both bones.
        const KagBone far(KtPoint(5, 0, 0), KtPoint(5, 0, 1));
        float r[6];
        far.bounds(sides, radius, r[0], r[1], r[2], r[3], r[4], r[5]);
        return r[1];
    };
    struct Case {
        float factor;
        int mode;
        int sides;
    };
    const Case cases[] = {
        {1, 0, 4}, // the bones' own side count
        {2, 2, 4}, // a mode below 3 keeps it; the factor doubles the radius
        {1, 8, 8}, // from 3 on the mode is the side count
    };
    for (const Case& c : cases) {
        query(bones, c.factor, c.mode);
        // The union is widened by a fixed 0.06 on each side, whatever the radius. For the second
        // row the reference is a four-sided bone at twice KagBoneRadius, plus 0.06. Along z the
        // bones run from 0 to 1, which gives -0.06 and 1.06.
        EXPECT_NEAR(maxXOf(c.sides, c.factor * KagBoneRadius) + 0.06f, b[1], 1e-5)
            << c.factor << " " << c.mode;
        EXPECT_NEAR(1.06f, b[5], 1e-4) << "union of both, widened";
        EXPECT_NEAR(-0.06f, b[4], 1e-4);
    }
    // Guards the table itself: if doubling the radius did not move the largest x, the row with
    // factor 2 would pass even when the factor was ignored.
    EXPECT_NE(maxXOf(4, KagBoneRadius), maxXOf(4, 2 * KagBoneRadius));

    // With neither elements nor bones the answer is the inverted box, not the -1 to 1 cube that
    // updateBoundingBox falls back to. Callers have to expect a minimum above the maximum.
    KagBody empty;
    query(empty, 1, 0);
    EXPECT_EQ(FLT_MAX, b[0]);
    EXPECT_EQ(-FLT_MAX, b[1]);
    EXPECT_EQ(FLT_MAX, b[4]);
    EXPECT_EQ(-FLT_MAX, b[5]);
}

TEST(KagBodyQueriesTest, AncestryByTable) {
    // The tree is a chain 0, 1, 2, 3 with body 4 as a second child of the root. Note that
    // isDescendantOf refuses the root as an ancestor, whereas commonAncestor does return it.
    BodyTree t;
    struct Case {
        int body, other;
        bool descendant;
    };
    const Case cases[] = {
        {3, 2, true},                 // the direct parent
        {3, 1, true},                 // further up
        {1, 0, false},                // the root is never an ancestor
        {3, 0, false}, {3, 3, false}, // not its own descendant
        {4, 1, false},                // another branch
        {1, 3, false},                // the other way round
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.descendant, t[c.body].isDescendantOf(t[c.other]))
            << c.body << " of " << c.other;
}

TEST(KagBodyQueriesTest, CommonAncestorsByTable) {
    BodyTree t;
    KagBody stranger; // a root of its own
    // The same id as the root of t, so ids cannot tell the two trees apart. Only comparing the
    // bodies themselves gives the null expected for different roots.
    stranger.setId(0);
    struct Case {
        KagBody* a;
        KagBody* b;
        KagBody* ancestor;
    };
    const Case cases[] = {
        {&t[1], &t[3], &t[1]},                              // a body and its grandchild: the body
        {&t[3], &t[1], &t[1]}, {&t[3], &t[4], &t[0]},       // different branches meet at the root
        {&t[1], &t[4], &t[0]},                              // siblings: their parent
        {&t[2], &t[2], &t[2]}, {&t[3], &stranger, nullptr}, // different roots
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ancestor, KagBody::commonAncestor(c.a, c.b)) << c.a->id() << ", " << c.b->id();

    auto listOf = [](std::initializer_list<KagBody*> bodies) {
        KtDArray<KagBody*> a;
        for (KagBody* b : bodies)
            a.append(b);
        return a;
    };
    EXPECT_EQ(nullptr, KagBody::commonAncestor(listOf({})));
    EXPECT_EQ(&t[3], KagBody::commonAncestor(listOf({&t[3]})));
    EXPECT_EQ(&t[1], KagBody::commonAncestor(listOf({&t[3], &t[2], &t[1]})));
    // Bodies 3 and 2 meet at 2, and 2 and 4 meet at the root, so one body from another branch
    // lifts the whole result.
    EXPECT_EQ(&t[0], KagBody::commonAncestor(listOf({&t[3], &t[2], &t[4]})));
    // The stranger sits in the middle on purpose. Once two bodies have no common ancestor the
    // answer must stay null; a search that started afresh at the last entry would return t[3].
    EXPECT_EQ(nullptr, KagBody::commonAncestor(listOf({&t[3], &stranger, &t[3]})));
}

TEST(KagBodyQueriesTest, DominantMaterialCountsUsesAndFirstUseWinsTies) {
    KagMaterial a, b, c;
    struct Case {
        const char* what;
        std::vector<KagMaterial*> uses;
        KagMaterial* dominant;
    };
    // In the first row b has three uses against two for a and one for c. In the second, a and b
    // both have three and a reaches its third before b does, yet b wins because it appears first.
    // The tie is therefore settled by first use, not by who gets to the count first.
    const Case cases[] = {
        {"most uses", {&a, &b, &b, &c, &b, &a}, &b},
        {"a tie goes to the first used", {&b, &a, &a, &b, &c, &a, &b}, &b},
        {"nulls do not count", {nullptr, nullptr, &c, nullptr}, &c},
        {"no material at all", {nullptr, nullptr}, nullptr},
        {"no elements", {}, nullptr},
    };
    for (const Case& k : cases) {
        KagBody body;
        // A stale value is planted so that the rows expecting null prove that the update clears
        // the old answer when no material is found.
        body.dominantMaterial = &a;
        // One vertex serves as all three corners of each polygon. The shape is degenerate, but
        // only the materials and the order of the elements matter here.
        KagVertex* v = addVertex(body, 0, 0, 0);
        for (KagMaterial* m : k.uses)
            addPolygon(body, {v, v, v})->material = m;
        body.updateDominantMaterial();
        EXPECT_EQ(k.dominant, body.dominantMaterial) << k.what;
    }
}

// A valid body with every record kind the check reads: a polygon and a textured polygon in the
// lists, a vertex with an effect, an override material and a child.
struct CheckedBody {
    // The body is given the addresses of the struct's own members, so an instance must stay where
    // it was built: a copy's body would still point into the original.
    CheckedBody() {
        for (int i = 0; i < 3; ++i)
            v[i] = addVertex(body, float(i), float(i % 2), 0);
        v[2]->addEffect(blend(nullptr, 0, KtPoint(1, 0, 0)));
        polygon = addPolygon(body, {v[0], v[1], v[2]});
        polygon->material = &material;
        textured = new KagTexturedPolygon();
        KtDArray<KagVertex*> loop;
        for (KagVertex* x : v)
            loop.append(x);
        textured->setVertices(loop);
        // The array passed in is empty, yet the tag table below reads textureCoords[2]. The test
        // relies on the polygon holding an entry for each of its three vertices after these calls.
        textured->setTextureCoords(KtArray<KaTextureCoords>());
        addElement(body, textured);
        body.opaqueElements.append(polygon);
        body.translucentElements.append(textured);
        body.overrideMaterial = &override;
        child.setId(5);
        body.children.append(&child);
    }
    KagBody body, child;
    KagMaterial material, override;
    KagVertex* v[3];
    KagPolygon* polygon;
    KagTexturedPolygon* textured;
};

TEST(KagBodyQueriesTest, IntegrityCheckFailsOnEveryBadTag) {
    {
        CheckedBody c;
        EXPECT_TRUE(c.body.isValid());
    }
    // The function picks a tag out of the CheckedBody it is handed, since each case builds a fresh
    // one and a stored address would not survive.
    struct Case {
        const char* what;
        std::function<uint64_t*(CheckedBody&)> tag;
    };
    const Case cases[] = {
        {"body", [](CheckedBody& c) { return &c.body.recordTag; }},
        {"element", [](CheckedBody& c) { return &c.polygon->recordTag; }},
        {"element material", [](CheckedBody& c) { return &c.material.recordTag; }},
        {"polygon vertex", [](CheckedBody& c) { return &c.v[1]->recordTag; }},
        {"texture coordinate",
         [](CheckedBody& c) { return &c.textured->textureCoords[2].recordTag; }},
        {"vertex effect", [](CheckedBody& c) { return &c.v[2]->effects[0]->recordTag; }},
        {"override material", [](CheckedBody& c) { return &c.override.recordTag; }},
        {"child", [](CheckedBody& c) { return &c.child.recordTag; }},
    };
    for (const Case& k : cases) {
        CheckedBody c;
        uint64_t* tag = k.tag(c);
        // The good value is kept so that the tag can be put back. Passing again afterwards shows
        // that this one tag alone caused the failure.
        const uint64_t good = *tag;
        *tag = 0;
        EXPECT_FALSE(c.body.isValid()) << k.what;
        *tag = good;
        EXPECT_TRUE(c.body.isValid()) << k.what;
    }
    // An element only in one of the lists is checked there too.
    for (int list = 0; list < 2; ++list) {
        CheckedBody c;
        // Not added to the body's elements, so only a walk over the opaque or translucent list can
        // come across its bad tag.
        KagPolygon stray;
        stray.recordTag = 0;
        (list ? c.body.translucentElements : c.body.opaqueElements).append(&stray);
        EXPECT_FALSE(c.body.isValid()) << (list ? "translucent" : "opaque");
    }
    // A textured polygon's vertices are checked, a mesh's are not read.
    {
        CheckedBody c;
        KagTMesh* mesh = addStrip(c.body, {c.v[0], c.v[1], c.v[2]});
        KagVertex* foreign = addVertex(c.body, 9, 9, 9);
        // The vertex belongs to the body and has a bad tag, yet the check still passes: neither
        // the body's vertex list nor the mesh leads to it. Placing the same vertex in the textured
        // polygon below makes the check fail.
        mesh->vertices[0] = foreign;
        foreign->recordTag = 0;
        EXPECT_TRUE(c.body.isValid());
        c.textured->vertices[0] = foreign;
        EXPECT_FALSE(c.body.isValid());
        foreign->recordTag = KagVertex::kRecordTag;
    }
}

TEST(KagBodyQueriesTest, SubtreePredicatesOrEveryBody) {
    BodyTree t;
    KagMaterial glass;
    glass.transparent = true;
    // The material is set on the last entry of the body's array because that stored bone, not the
    // temporary passed to addBone, is the one the predicate reads.
    auto bones = [](KagBody* b, KagMaterial* m) {
        b->addBone(KagBone(KtPoint(0, 0, 0), KtPoint(0, 0, 1)));
        b->bones[b->bones.count() - 1].material = m;
    };
    bones(&t[3], &glass);
    bones(&t[4], nullptr);
    const KagBody::Predicate translucent = &KagBody::hasTranslucentBones;
    EXPECT_TRUE(t[0].anyInSubtree(translucent));
    // The translucent bone sits on body 3, three levels below the root, so anyInChildren covers
    // the whole subtree under a body and not just its direct children.
    EXPECT_TRUE(t[0].anyInChildren(translucent));
    EXPECT_TRUE(t[3].anyInSubtree(translucent)) << "the body itself";
    EXPECT_FALSE(t[3].anyInChildren(translucent)) << "without the body";
    // Body 4 does have a bone, but one without a material, which counts as opaque.
    EXPECT_FALSE(t[4].anyInSubtree(translucent));
}

} // namespace
