// Body transforms and scalings: the rest transform through the tree, the posed transform of a
// frame, inverse scalings, scaling vertices and children along rotated axes with the origin
// moves, and the entry points that keep the result as rest geometry.
#include "scene/KagBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/KaGraphicScaling.h"
#include "scene/KagModel.h"
#include "scene/KagVertex.h"

#include "BodyTestSupport.h"

using namespace scenetest;

namespace {

// Sets just the translation, so the result depends on a default KtCoordSystem being the identity.
KtCoordSystem translation(float x, float y, float z) {
    KtCoordSystem m;
    m.setTranslation(KtPoint(x, y, z));
    return m;
}

// A quarter turn about z: x goes to y.
KtMatrix3 quarterTurn() {
    // Points are row vectors here, so each row is the image of one axis: row 0 sends (1, 0, 0) to
    // (0, 1, 0), and row 1 sends (0, 1, 0) to (-1, 0, 0). The transpose would turn the other way,
    // so a test using this matrix can tell the two apart.
    return KtMatrix3(0, 1, 0, -1, 0, 0, 0, 0, 1);
}

// KtTransformPoint takes its output first, then the point, then the matrix.
KtPoint through(const KtCoordSystem& m, const KtPoint& p) {
    KtPoint out;
    KtTransformPoint(out, p, m);
    return out;
}

// Both directions have to be set: transforms climb through the parent pointer, while a scaling
// reaches its listed children from the parent downwards.
void link(KagBody& parent, KagBody& child) {
    child.setParent(&parent);
    parent.children.append(&child);
}

// Builds a scaling whose id 1 matches the id of the ScaledBody fixture. The scale factors act
// along the rows of the rotation, and the origin is the translation a body receives when it is
// scaled with its origin. The defaults give the body's own axes and a zero origin.
KaBodyScaling scalingOf(const KtPoint& scale, const KtMatrix3& rotation = KtMatrix3(),
                        const KtPoint& origin = KtPoint(0, 0, 0)) {
    KaBodyScaling s;
    s.id = 1;
    s.scale = scale;
    s.setRotation(rotation);
    s.otoCorrection = origin;
    return s;
}

// Checks each body by sending one local point through its matrix and comparing the result in model
// space, so the order of scale, rotation, translation and parent shows in the numbers.
TEST(KagBodyTransformsTest, GlobalTransformScalesInTheOwnFrameAndLeavesTheRootOut) {
    KagBody root, child, grandchild;
    root.setId(0);
    child.setId(1);
    grandchild.setId(2);
    link(root, child);
    link(child, grandchild);
    // Neither the offset of 100 nor the scale of 5 may reach a result; the expected points of all
    // three bodies leave them out.
    root.localTransform = translation(100, 0, 0);
    root.setScale(5);
    child.localTransform = translation(1, 0, 0);
    child.setScale(2);
    grandchild.localTransform = translation(0, 1, 0);
    // The turn is set after the translation and must leave it in place, since the expected (1, 4,
    // 0) needs both.
    grandchild.localTransform.setRotation(quarterTurn());

    struct Case {
        const char* what;
        KagBody* body;
        KtPoint local;
        KtPoint model;
    };
    // For the child, (1, 0, 0) doubles to (2, 0, 0) and then moves to (3, 0, 0). Scaling after the
    // placement would give (4, 0, 0) instead.
    const Case cases[] = {
        {"the root is the identity", &root, KtPoint(1, 2, 3), KtPoint(1, 2, 3)},
        {"scale before placement", &child, KtPoint(1, 0, 0), KtPoint(3, 0, 0)},
        // (1, 0, 0) turns to (0, 1, 0), moves to (0, 2, 0) in the child, then 2 x + (1, 0, 0).
        {"through both levels", &grandchild, KtPoint(1, 0, 0), KtPoint(1, 4, 0)},
    };
    for (const Case& c : cases) {
        KtCoordSystem g;
        c.body->globalTransform(g);
        expectPoint(c.model, through(g, c.local), c.what);
        // Entries 3, 7, 11 and 15 form the last column of the row-vector matrix. They must stay 0,
        // 0, 0, 1 for the transform to remain affine, even though the scale multiplies other
        // entries.
        EXPECT_EQ(0.0f, g.m[3]) << c.what;
        EXPECT_EQ(0.0f, g.m[7]) << c.what;
        EXPECT_EQ(0.0f, g.m[11]) << c.what;
        EXPECT_EQ(1.0f, g.m[15]) << c.what;
    }
    // A chain that ends without reaching the root stops there instead of failing.
    KagBody orphan;
    // This body has no parent but also not id 0, so it isn't treated as the root: its own
    // placement still counts, where the root would give the identity.
    orphan.setId(7);
    orphan.localTransform = translation(0, 0, 1);
    KtCoordSystem g;
    orphan.globalTransform(g);
    expectPoint(KtPoint(0, 0, 1), through(g, KtPoint(0, 0, 0)));
}

// Unlike the global transform above, the root's scale and placement take part here, and a motion
// matrix is inserted between a body's scale and its placement.
TEST(KagBodyTransformsTest, WorldTransformIncludesTheRootAndTheMotion) {
    KagBody root, child;
    root.setId(0);
    child.setId(1);
    link(root, child);
    root.localTransform = translation(10, 0, 0);
    root.setScale(2);
    child.localTransform = translation(0, 1, 0);
    child.setScale(3);
    const KtCoordSystem motion = translation(0, 0, 1);

    // The root is brought up to date before the child, whose expected point contains the root's
    // scale and offset. The identity stands for no motion, so the root shows its own placement
    // alone.
    root.updateWorldTransform(KtIdentityCoordSystem);
    // diag(2) . I . T(10, 0, 0): (1, 0, 0) -> (12, 0, 0).
    expectPoint(KtPoint(12, 0, 0), through(root.worldTransform, KtPoint(1, 0, 0)), "root");
    // The motion must not be scaled by the child's own factor: applied before that scale, its z
    // step of 1 would become 3 and then 6 under the root, instead of the expected 2.
    child.updateWorldTransform(motion);
    // (1, 0, 0) x 3, + (0, 0, 1), + (0, 1, 0), then the root's: x 2 + (10, 0, 0).
    expectPoint(KtPoint(16, 2, 2), through(child.worldTransform, KtPoint(1, 0, 0)), "child");
}

// The inverse takes the reciprocal of each scale factor on its own. A factor of 0 has no
// reciprocal and becomes 1, so (2, 0, 4) gives (0.5, 1, 0.25) without a division by zero; a
// negative factor keeps its sign.
TEST(KagBodyTransformsTest, InverseScalingByTable) {
    KagBody body;
    body.baseTransform = translation(4, 5, 6);
    struct Case {
        KtPoint scale;
        KtPoint inverse;
    };
    const Case cases[] = {
        {KtPoint(2, 0, 4), KtPoint(0.5f, 1.0f, 0.25f)},
        {KtPoint(1, 1, 1), KtPoint(1, 1, 1)},
        {KtPoint(0, 0, 0), KtPoint(1, 1, 1)},
        {KtPoint(-2, 8, 0.5f), KtPoint(-0.5f, 0.125f, 2.0f)},
    };
    for (const Case& c : cases) {
        // The origin (9, 9, 9) of the input must not turn up in the result, which takes its origin
        // from the body's base transform.
        KaBodyScaling s = scalingOf(c.scale, quarterTurn(), KtPoint(9, 9, 9));
        s.id = 3;
        s.weightedId = 2;
        s.children.resize(3);
        s.children[0] = 4;
        s.children[1] = 5;
        s.children[2] = 6;
        KaBodyScaling out;
        out.children.resize(2); // only as many child ids as the record holds
        body.makeInverseScaling(s, out);
        expectPoint(c.inverse, out.scale);
        EXPECT_EQ(3, out.id);
        EXPECT_EQ(2, out.weightedId);
        // Three ids went in but the output had room for two, so the third, 6, is dropped and the
        // array doesn't grow. The assertion stops the test before the indexing below if the size
        // is wrong.
        ASSERT_EQ(2, out.children.count());
        EXPECT_EQ(4, out.children[0]);
        EXPECT_EQ(5, out.children[1]);
        // The rotation is copied as it is, not transposed: the reciprocals have to act along the
        // same axes as the scaling they undo.
        EXPECT_EQ(quarterTurn(), out.rotation);
        expectPoint(KtPoint(4, 5, 6), out.otoCorrection);
    }
}

// A body with one quad whose vertex 0 carries a blend effect, so it has an effect vertex.
struct ScaledBody {
    // The effect must be on vertex 0 before rebuildEffectVertices runs, because that call records
    // the vertices with effects and their current positions as rest. Local and base transform
    // start equal, at (1, 2, 3).
    ScaledBody() {
        body.setId(1);
        body.localTransform = translation(1, 2, 3);
        body.baseTransform = body.localTransform;
        v[0] = addVertex(body, 1, 0, 0);
        v[1] = addVertex(body, 1, 1, 0);
        v[2] = addVertex(body, 0, 1, 0);
        v[3] = addVertex(body, 0, 0, 1);
        v[0]->addEffect(blend(nullptr, 0, KtPoint(1, 0, 0)));
        addPolygon(body, {v[0], v[1], v[2], v[3]});
        body.rebuildEffectVertices();
    }
    KagBody body;
    // Pointers to the vertices added to body. Copying the struct would copy the pointers, which
    // would still refer to the first object's vertices.
    KagVertex* v[4];
};

// Vertex 1 shows the axis handling: (1, 1, 0) has length 1 along the rotated first axis, which is
// y, and becomes (1, 2, 0). Without the rotation it would be (2, 1, 0).
TEST(KagBodyTransformsTest, ScalingMovesVerticesAlongTheRotatedAxes) {
    ScaledBody s;
    // The scaling's first axis is the body's y axis: y doubles, x and z stay.
    s.v[0]->setPosition(KtPoint(7, 7, 7)); // a moved effect vertex goes back to rest first
    s.body.applyScaling(scalingOf(KtPoint(2, 1, 1), quarterTurn()), false);
    // Scaling the moved position would have given (7, 14, 7). The rest position (1, 0, 0) has no y
    // part and so comes out unchanged.
    expectPoint(KtPoint(1, 0, 0), *s.v[0], "rest position scaled");
    expectPoint(KtPoint(1, 2, 0), *s.v[1]);
    expectPoint(KtPoint(0, 2, 0), *s.v[2]);
    expectPoint(KtPoint(0, 0, 1), *s.v[3]);
    // The bounds are recomputed with the scaling: the largest y grows from 1 to 2 with vertices 1
    // and 2.
    EXPECT_TRUE(s.body.boundsValid);
    EXPECT_EQ(2.0f, s.body.boundsMaxY);
}

TEST(KagBodyTransformsTest, ScalingVariantsSetTheTranslationsAsGiven) {
    // With all factors 1 the geometry stays put, so just the handling of the translations is
    // tested.
    const KaBodyScaling scaling = scalingOf(KtPoint(1, 1, 1), KtMatrix3(), KtPoint(5, 6, 7));
    {
        ScaledBody s;
        // With the flag set, the old local translation is saved first and then replaced, in both
        // the local and the base transform, by the scaling's origin. The body has no parent, so
        // its rest transform shows the same translation.
        s.body.applyScaling(scaling, true);
        expectPoint(KtPoint(1, 2, 3), s.body.savedTranslation, "saved");
        expectPoint(KtPoint(5, 6, 7), s.body.localTransform.translation(), "local moved");
        expectPoint(KtPoint(5, 6, 7), s.body.baseTransform.translation(), "base moved");
        expectPoint(KtPoint(5, 6, 7), s.body.restWorldTransform.translation(), "rest transform");
        // The variant without origin brings the saved translation back.
        s.body.applyScaling(scaling, false);
        expectPoint(KtPoint(1, 2, 3), s.body.localTransform.translation(), "local back");
        expectPoint(KtPoint(1, 2, 3), s.body.baseTransform.translation(), "base back");
    }
    {
        ScaledBody s;
        s.body.savedTranslation = KtPoint(-1, -1, -1);
        // Restoring also writes the corner entry m[15], which goes back from 2 to 1 along with the
        // translation.
        s.body.localTransform.m[15] = 2.0f;
        s.body.restoreSavedTranslation();
        expectPoint(KtPoint(-1, -1, -1), s.body.localTransform.translation());
        expectPoint(KtPoint(-1, -1, -1), s.body.baseTransform.translation());
        EXPECT_EQ(1.0f, s.body.localTransform.m[15]);
        EXPECT_EQ(1.0f, s.body.baseTransform.m[15]);
    }
}

// A listed child has its origin and its vertices scaled in the parent's frame, although the
// vertices are stored in the child's own turned and halved frame.
TEST(KagBodyTransformsTest, ListedChildrenMoveWithTheScaledParent) {
    ScaledBody s;
    KagBody listed, other;
    listed.setId(2);
    other.setId(3);
    link(s.body, listed);
    link(s.body, other);
    listed.localTransform = translation(2, 1, 0);
    listed.localTransform.setRotation(quarterTurn());
    listed.setScale(0.5f);
    other.localTransform = translation(0, 3, 0);
    KagVertex* lv = addVertex(listed, 2, 0, 0);
    lv->addEffect(blend(nullptr, 0, KtPoint(1, 0, 0)));
    listed.rebuildEffectVertices();
    KagVertex* ov = addVertex(other, 1, 1, 1);
    // Maps a point of the child to the parent's frame by applying the child's own scale before its
    // placement. It works on a copy, so the child's transform isn't changed.
    auto inParent = [](KagBody& b, const KtPoint& p) {
        KtCoordSystem m = b.localTransform;
        m.preScale(b.scale(), b.scale(), b.scale());
        return through(m, p);
    };
    // Taken before the scaling, which changes the child's placement. Vertex (2, 0, 0) halves to
    // (1, 0, 0), turns to (0, 1, 0) and lands at (2, 2, 0); tripling x then asks for (6, 2, 0).
    const KtPoint before = inParent(listed, *lv);

    KaBodyScaling scaling = scalingOf(KtPoint(3, 1, 1)); // x triples in the parent
    scaling.children.resize(1);
    // Children are chosen by id: 2 is the listed body, while the other one has id 3 and must be
    // left alone.
    scaling.children[0] = 2;
    s.body.applyScaling(scaling, false);

    expectPoint(KtPoint(6, 1, 0), listed.localTransform.translation(), "origin like a vertex");
    // The test never set the child's base transform, so this origin has to come from the scaled
    // local translation.
    expectPoint(KtPoint(6, 1, 0), listed.baseTransform.translation(), "base origin");
    expectPoint(KtPoint(before.x * 3, before.y, before.z), inParent(listed, *lv),
                "vertex scaled in the parent frame");
    // The scaled position must also become the rest position, or the next reset of the effect
    // vertex would undo the scaling.
    EXPECT_NEAR(lv->x, listed.effectVertices[0].restPosition[0], 1e-6) << "kept as rest";
    KtCoordSystem rest;
    // Rebuilds the expected rest transform: the left factor acts first, so the child's placement
    // comes before the parent's rest transform, and the preScale below puts the child's scale of
    // 0.5 in front of both.
    KtCoordSystemMultiply(rest, listed.localTransform, s.body.restWorldTransform);
    rest.preScale(0.5f, 0.5f, 0.5f);
    expectPoint(through(rest, KtPoint(1, 1, 1)),
                through(listed.restWorldTransform, KtPoint(1, 1, 1)), "rest transforms updated");
    expectPoint(KtPoint(0, 3, 0), other.localTransform.translation(), "unlisted child stays");
    expectPoint(KtPoint(1, 1, 1), *ov, "unlisted child's vertex stays");
}

// Both entry points scale the vertices alike and differ in the translation they leave: the
// scaling's origin or the saved one.
TEST(KagBodyTransformsTest, EntryPointsKeepTheScaledGeometryAsRest) {
    const KaBodyScaling scaling = scalingOf(KtPoint(2, 2, 2), KtMatrix3(), KtPoint(5, 6, 7));
    const KaBodyScaling parent = scalingOf(KtPoint(1, 1, 1));
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, which lets one table
        // hold both methods.
        void (*scale)(KagBody&, const KaBodyScaling&, const KaBodyScaling&);
        KtPoint translation;
    };
    const Case cases[] = {
        {"with origin",
         [](KagBody& b, const KaBodyScaling& s, const KaBodyScaling& p) {
             b.scaleWithOrigin(s, p);
         },
         KtPoint(5, 6, 7)},
        {"keeping the origin",
         [](KagBody& b, const KaBodyScaling& s, const KaBodyScaling& p) {
             b.scaleKeepingOrigin(s, p);
         },
         KtPoint(1, 2, 3)},
    };
    for (const Case& c : cases) {
        ScaledBody s;
        // The variant that keeps the origin puts this value back, so it must be set beforehand.
        // The other variant saves the same value itself from the local transform.
        s.body.savedTranslation = KtPoint(1, 2, 3);
        // The scaling must start from the rest position (1, 0, 0); starting from here would give
        // (18, 18, 18).
        s.v[0]->setPosition(KtPoint(9, 9, 9));
        c.scale(s.body, scaling, parent);
        expectPoint(KtPoint(2, 0, 0), *s.v[0], c.what);
        expectPoint(KtPoint(2, 0, 0),
                    KtPoint(s.body.effectVertices[0].restPosition[0],
                            s.body.effectVertices[0].restPosition[1],
                            s.body.effectVertices[0].restPosition[2]),
                    std::string(c.what) + ": rest geometry");
        expectPoint(c.translation, s.body.localTransform.translation(), c.what);
        expectPoint(c.translation, s.body.baseTransform.translation(), c.what);
        expectPoint(KtPoint(1, 2, 3), s.body.savedTranslation,
                    std::string(c.what) + ": the translation before the scaling stays saved");
        // The render data was rebuilt from the scaled vertices.
        ASSERT_GT(s.body.vertexArray.count(), 0) << c.what;
        bool found = false;
        // The array holds three floats per vertex. The search makes no assumption about vertex
        // order, and x 2 with y 0 fits vertex 0 alone among the four scaled vertices.
        for (int i = 0; i < s.body.vertexArray.count() / 3; ++i)
            found |= s.body.vertexArray[3 * i] == 2.0f && s.body.vertexArray[3 * i + 1] == 0.0f;
        EXPECT_TRUE(found) << c.what;
        // Effects start from the new rest geometry.
        s.body.applyVertexEffects(nullptr);
        expectPoint(KtPoint(2, 0, 0), *s.v[0], c.what);
    }
}

// Vertices with effects get a second step from the scaling to the reference, by the ratio of the
// two: 4 / 2 doubles (2, 0, 0) to (4, 0, 0). Plain vertices stop at the first scaling.
TEST(KagBodyTransformsTest, ReferenceScalingCarriesEffectVerticesToTheReference) {
    const KaBodyScaling scaling = scalingOf(KtPoint(2, 2, 2));
    const KaBodyScaling reference = scalingOf(KtPoint(4, 4, 4));
    {
        // Placement without turn at the origin: the effect vertex ends at the reference scale,
        // the others at the scaling's.
        ScaledBody s;
        s.body.localTransform = KtIdentityCoordSystem;
        s.body.baseTransform = KtIdentityCoordSystem;
        s.body.scaleKeepingOriginAndReference(scaling, scaling, reference);
        expectPoint(KtPoint(4, 0, 0), *s.v[0], "effect vertex");
        expectPoint(KtPoint(2, 2, 0), *s.v[1], "plain vertex");
        // The rest position follows the vertex to the reference scale.
        EXPECT_EQ(4.0f, s.body.effectVertices[0].restPosition[0]);
    }
    {
        // The rescale happens in the parent frame, through the placement at the translation
        // the scaling saved: (2, 0, 0) + (1, 2, 3) doubled is (6, 4, 6), back in the body
        // (5, 2, 3).
        ScaledBody s;
        s.body.scaleWithOriginAndReference(scaling, scaling, reference);
        expectPoint(KtPoint(5, 2, 3), *s.v[0]);
        // The placement itself takes the scaling's origin, which is zero here, while the old
        // translation stays in savedTranslation for the rescale.
        expectPoint(KtPoint(0, 0, 0), s.body.localTransform.translation());
        expectPoint(KtPoint(1, 2, 3), s.body.savedTranslation);
    }
    {
        // A second-flex effect is reported, not carried differently.
        ScaledBody s;
        s.v[0]->addEffect(new KagVertexFlex2Effect(0.5f, 4));
        // The effect was added after the constructor's rebuild, so the records have to be built
        // again.
        s.body.rebuildEffectVertices();
        // Capture has to begin before the call. The comparison is exact, so the message must
        // appear once, and the blend effect on the same vertex must print nothing.
        testing::internal::CaptureStderr();
        s.body.rescaleRestGeometry(scaling, reference);
        EXPECT_EQ("Flex2 scaling not implemented!\n", testing::internal::GetCapturedStderr());
    }
}

} // namespace
