// Transforms at a frame: a body's world transform against the composition built by hand, the
// memoised table against the per-body form on random trees, placements composed and split, the
// chain of transforms up to an ancestor animation, and averaged body positions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "AnimTestSupport.h"
#include "SceneGLTest.h"
#include "gl/KgGL.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"

using namespace animtest;
using motiontest::kRotX;
using motiontest::kRotY;
using motiontest::kRotZ;
using motiontest::kTransX;
using motiontest::kTransY;
using motiontest::kTransZ;
using motiontest::mapOf;

namespace {

KtCoordSystem scaled(float s) {
    KtCoordSystem m;
    m.setScaledIdentity(s);
    m.m[15] = 1;
    return m;
}

KtCoordSystem evalMap(const KaGraphicMapping& mapping, int id, const KaFrame& frame) {
    KtCoordSystem m;
    KaEvalBodyMap(m, frame, KaReadOnlyBodyMapWrapper(mapping.bodyMap(id)));
    return m;
}

// A chain root - 1 - 2 - 3 with placements, scales and maps on 1 and 3, and body 4 beside 1.
struct Chain {
    Chain() {
        bodies.add(1, 0, placed(0.3f, 1, 2, 3), 2.0f);
        bodies.add(2, 1, placed(-0.2f, 0, 4, 0), 1.0f);
        bodies.add(3, 2, placed(0.5f, 0, 0, 1), 0.5f);
        bodies.add(4, 0, placed(0, 7, 0, 0), 1.0f);
        mapping.addBodyMap(mapOf(1, {{kTransX, 1}, {kRotZ, 2}}));
        mapping.addBodyMap(mapOf(3, {{kRotX, 3}, {kTransY, 1}}));
        motion = motionOf({1, 2, 4}, 3);
        frame = motion.frame(2);
    }
    Bodies bodies;
    KaGraphicMapping mapping;
    KaMotion motion;
    const KaFrame* frame = nullptr;
};

} // namespace

TEST(KagAnimTransforms, BodyWorldTransformIsTheModelsComposition) {
    Chain c;
    const KtCoordSystem map1 = evalMap(c.mapping, 1, *c.frame);
    const KtCoordSystem map3 = evalMap(c.mapping, 3, *c.frame);
    const KtCoordSystem& l1 = c.bodies[1]->localTransform;
    const KtCoordSystem& l2 = c.bodies[2]->localTransform;
    const KtCoordSystem& l3 = c.bodies[3]->localTransform;
    const KtCoordSystem above =
        mul(mul(scaled(1.0f), l2), mul(mul(scaled(2.0f), map1), l1)); // S2 L2 S1 M1 L1
    const KtCoordSystem full = mul(mul(mul(scaled(0.5f), map3), l3), above);
    const KtCoordSystem withoutOwn = mul(mul(scaled(0.5f), l3), above);

    KtCoordSystem got;
    KagAnim::bodyWorldTransformAt(got, c.frame, &c.mapping, c.bodies[3], true);
    expectNear(full, got, 1e-4f, "with the own map");
    KagAnim::bodyWorldTransformAt(got, c.frame, &c.mapping, c.bodies[3], false);
    expectNear(withoutOwn, got, 1e-4f, "without the own map");
    // Leaving out the own map of a body without one changes nothing.
    KtCoordSystem with2, without2;
    KagAnim::bodyWorldTransformAt(with2, c.frame, &c.mapping, c.bodies[2], true);
    KagAnim::bodyWorldTransformAt(without2, c.frame, &c.mapping, c.bodies[2], false);
    expectNear(with2, without2, 0, "body without map");
    KagAnim::bodyWorldTransformAt(got, c.frame, &c.mapping, c.bodies[0], true);
    EXPECT_TRUE(got == KtCoordSystem());
    // Without a mapping every map is the identity: the rest composition.
    KtCoordSystem rest;
    c.bodies[3]->globalTransform(rest);
    KagAnim::bodyWorldTransformAt(got, c.frame, nullptr, c.bodies[3], true);
    expectNear(rest, got, 1e-5f, "no mapping");
    expectNear(mul(mul(scaled(0.5f), l3), mul(mul(scaled(1.0f), l2), mul(scaled(2.0f), l1))), rest,
               1e-4f, "rest by hand");
}

TEST(KagAnimTransforms, BodyWorldTransformFollowsTheAnimationsState) {
    Chain c;
    KagAnim anim;
    anim.setModel(&c.bodies.model);
    anim.setMapping(&c.mapping);
    KtCoordSystem got, want;

    // Without a motion: the rest transform.
    anim.bodyWorldTransform(got, 3);
    c.bodies[3]->globalTransform(want);
    expectNear(want, got, 1e-5f, "no motion");

    anim.setMotion(&c.motion);
    anim.setFrame(2);
    anim.bodyWorldTransform(got, 3);
    KagAnim::bodyWorldTransformAt(want, c.frame, &c.mapping, c.bodies[3], true);
    expectNear(want, got, 1e-5f, "current frame");
    anim.bodyWorldTransformAtFrame(got, 3, 2, nullptr);
    expectNear(want, got, 1e-5f, "at frame 2");
    anim.bodyWorldTransformAtFrameId(got, c.bodies[3], 2, true);
    expectNear(want, got, 1e-5f, "at frame id 2");

    // A frame without a record gives the identity.
    anim.setFrame(3);
    anim.bodyWorldTransform(got, 3);
    EXPECT_TRUE(got == KtCoordSystem());
    anim.bodyWorldTransformAtFrame(got, 3, 3, nullptr);
    EXPECT_TRUE(got == KtCoordSystem());
    // Bodies the model lacks give the identity.
    anim.bodyWorldTransformAtFrame(got, 40, 2, nullptr);
    EXPECT_TRUE(got == KtCoordSystem());
    anim.bodyWorldTransform(got, -1);
    EXPECT_TRUE(got == KtCoordSystem());

    // Another motion's frame of that id.
    KaMotion other = motionOf({3}, 3);
    anim.bodyWorldTransformAtFrame(got, 3, 3, &other);
    KagAnim::bodyWorldTransformAt(want, other.frame(3), &c.mapping, c.bodies[3], true);
    expectNear(want, got, 1e-5f, "other motion");
}

TEST(KagAnimTransforms, MapTransformsAndTranslations) {
    KaUnlockedBodyMap map = mapOf(1, {{kTransX, 1}, {kTransZ, 2}, {kTransX, 3}, {kRotY, 2}});
    KaFrame frame = motiontest::frameOf({1.5f, -2, 4});
    const KtPoint t = KagAnim::mapTranslation(&frame, &map);
    EXPECT_FLOAT_EQ(4, t.x); // the later translation along x replaces the earlier
    EXPECT_FLOAT_EQ(0, t.y);
    EXPECT_FLOAT_EQ(-2, t.z);
    KtCoordSystem got;
    KagAnim::mapTransform(got, &frame, &map);
    KtCoordSystem want;
    KaEvalBodyMap(want, frame, KaReadOnlyBodyMapWrapper(&map));
    expectNear(want, got, 1e-6f);
    KagAnim::mapTransform(got, &frame, nullptr);
    EXPECT_TRUE(got == KtCoordSystem());
    KtCoordSystem start = translation(1, 0, 0);
    KagAnim::applyMapTransform(start, &frame, &map);
    // Like the GL matrix stack: the map acts in the frame the matrix already gives.
    expectNear(mul(want, translation(1, 0, 0)), start, 1e-5f, "applied onto a matrix");
}

TEST(KagAnimTransforms, TableMatchesThePerBodyFormOnRandomTrees) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), offset(-5, 5), scale(0.5f, 2.0f);
    const int kinds[] = {kTransX, kTransY, kTransZ, kRotX, kRotY, kRotZ};
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        Bodies bodies;
        KaGraphicMapping mapping;
        const int n = 2 + int(random() % 12);
        for (int id = 1; id < n; ++id) {
            // Some ids stay free, so that the table has empty slots.
            if (random() % 5 == 0)
                continue;
            int parent = int(random() % unsigned(id));
            while (!bodies[parent])
                --parent;
            KtCoordSystem local;
            KagComposePlacement(local, KtPoint(offset(random), offset(random), offset(random)),
                                KtPoint(angle(random), angle(random) / 2, angle(random)),
                                KtPoint(1, 1, 1));
            bodies.add(id, parent, local, scale(random));
            if (random() % 3 != 0)
                mapping.addBodyMap(mapOf(id, {{kinds[random() % 6], 1 + int(random() % 4)},
                                              {kinds[random() % 6], 1 + int(random() % 4)}}));
        }
        KaFrame frame(1, 4);
        for (int i = 0; i < 4; ++i)
            frame.setValueAt(i, angle(random));
        KagAnim anim;
        anim.setModel(&bodies.model);
        anim.setMapping(&mapping);
        const int slots = bodies.model.bodies.count();
        std::vector<KtCoordSystem> table{size_t(slots)};
        std::unique_ptr<bool[]> done(new bool[size_t(slots)]());
        for (int id = slots - 1; id >= 0; --id)
            if (bodies[id])
                anim.computeBodyTransforms(bodies[id], &frame, table.data(), done.get());
        for (int id = 0; id < slots; ++id) {
            if (!bodies[id])
                continue;
            EXPECT_TRUE(done[size_t(id)]) << id;
            KtCoordSystem want;
            KagAnim::bodyWorldTransformAt(want, &frame, &mapping, bodies[id], true);
            expectNear(want, table[size_t(id)], 1e-3f, "body " + std::to_string(id));
        }
    }
}

TEST(KagAnimTransforms, ComposeAndDecomposeRoundTripWithinTheEulerRange) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> wide(-3.1f, 3.1f), middle(-1.5f, 1.5f), offset(-9, 9),
        scale(0.25f, 4.0f);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const KtPoint t(offset(random), offset(random), offset(random));
        const KtPoint angles(wide(random), middle(random), wide(random));
        const KtPoint s(scale(random), scale(random), scale(random));
        KagAnim anim;
        anim.composePlacement(t, angles, s);
        KtPoint t2, s2;
        float a2[3];
        anim.decomposePlacement(t2, a2, s2);
        EXPECT_NEAR(t.x, t2.x, 1e-4f);
        EXPECT_NEAR(t.y, t2.y, 1e-4f);
        EXPECT_NEAR(t.z, t2.z, 1e-4f);
        EXPECT_NEAR(s.x, s2.x, 1e-4f);
        EXPECT_NEAR(s.y, s2.y, 1e-4f);
        EXPECT_NEAR(s.z, s2.z, 1e-4f);
        EXPECT_NEAR(angles.x, a2[0], 1e-3f);
        EXPECT_NEAR(angles.y, a2[1], 1e-3f);
        EXPECT_NEAR(angles.z, a2[2], 1e-3f);
        // The rotation form gives the same placement as the angle form.
        KtMatrix3 rotation;
        const int zyx[3] = {3, 2, 1};
        KtEulerToMatrix3(rotation, angles, zyx);
        KtCoordSystem fromMatrix;
        KagComposePlacement(fromMatrix, t, rotation, s);
        expectNear(anim.placement(), fromMatrix, 1e-4f, "rotation form");
    }
}

TEST(KagAnimTransforms, PlacementIsScaledInItsOwnFrame) {
    KagAnim anim;
    anim.composePlacement(KtPoint(1, 2, 3), KtPoint(0, 0, 0), KtPoint(2, 3, 4));
    KtPoint p;
    KtTransformPoint(p, KtPoint(1, 1, 1), anim.placement());
    EXPECT_FLOAT_EQ(3, p.x);
    EXPECT_FLOAT_EQ(5, p.y);
    EXPECT_FLOAT_EQ(7, p.z);
    anim.multiplyPlacement(translation(0, 0, 10));
    KtTransformPoint(p, KtPoint(0, 0, 0), anim.placement());
    EXPECT_FLOAT_EQ(13, p.z);
}

// Sub-animations attached to a parent's body, with frame offsets.
class AncestorChain : public ::testing::Test {
protected:
    void SetUp() override {
        root.setModel(&chain.bodies.model);
        root.setMapping(&chain.mapping);
        root.setMotion(&chain.motion);
        sub.parent = &root;
        sub.parentBody = chain.bodies[3];
        sub.frameOffset = 2;
        sub.setPlacement(placed(0.4f, 1, 0, 0));
        sub.setModel(&subBodies.model);
        subBodies.add(1, 0, placed(0, 0, 1, 0));
        sub.rebuild();
        subSub.parent = &sub;
        subSub.setPlacement(placed(0, 0, 0, 5));
        subSub.frameOffset = 1;
        root.subAnimations.push_back(&sub);
        sub.subAnimations.push_back(&subSub);
    }
    Chain chain;
    Bodies subBodies;
    KagAnim root, sub, subSub;
};

TEST_F(AncestorChain, TransformsUpTheTreeAddTheFrameOffsets) {
    KtCoordSystem got, want;
    KagAnim::toAncestorTransformAt(&sub, got, &sub, 9, nullptr);
    EXPECT_TRUE(got == KtCoordSystem());

    // Sub frame 2 is root frame 4.
    KagAnim::toAncestorTransformAt(&root, got, &sub, 2, nullptr);
    KtCoordSystem bodyAt4;
    KagAnim::bodyWorldTransformAt(bodyAt4, chain.motion.frame(4), &chain.mapping, chain.bodies[3],
                                  true);
    want = mul(sub.placement(), bodyAt4);
    expectNear(want, got, 1e-5f, "sub to root");

    // subSub frame 1 is sub frame 2 is root frame 4; subSub hangs in sub's world frame.
    KagAnim::toAncestorTransformAt(&root, got, &subSub, 1, nullptr);
    expectNear(mul(subSub.placement(), want), got, 1e-5f, "subSub to root");
    KagAnim::toAncestorTransformAt(&sub, got, &subSub, 1, nullptr);
    expectNear(subSub.placement(), got, 1e-6f, "subSub to sub");

    // A root frame without a record leaves the body step at the identity.
    KagAnim::toAncestorTransformAt(&root, got, &sub, 1, nullptr);
    expectNear(sub.placement(), got, 1e-6f, "no record at root frame 3");

    // The current-frame forms: the root shows frame 4, the sub frame 2.
    root.setFrame(4);
    KagAnim::toAncestorTransform(&root, got, &subSub);
    expectNear(mul(subSub.placement(), want), got, 1e-5f, "current frames");
    KagAnim::toAncestorTransformNow(&root, got, &subSub);
    expectNear(mul(subSub.placement(), want), got, 1e-5f, "current records");
    KagAnim::relativeTransform(&root, got, &subSub, &sub);
    expectNear(subSub.placement(), got, 1e-4f, "subSub relative to sub");
}

TEST_F(AncestorChain, BodyInAncestorAndPlaceability) {
    root.setFrame(4);
    KtCoordSystem got, up;
    // subSub has no motion: no frame 5, so the body step is the identity; subSub's own way up
    // is left out, sub's is taken at its current frame.
    KagAnim::bodyInAncestorAt(&root, got, 5, &subSub, subBodies[1]);
    sub.toParentTransformAtCurrentFrame(up);
    expectNear(up, got, 1e-5f, "body without frame");

    EXPECT_TRUE(KagAnim::isPlaceable(&root, &sub));
    EXPECT_FALSE(KagAnim::isPlaceable(&root, &subSub)); // subSub has no model
    root.setFrame(3); // the root has no record at frame 3, and sub hangs on its body
    EXPECT_FALSE(KagAnim::isPlaceable(&root, &sub));
    EXPECT_TRUE(KagAnim::isPlaceable(&sub, &sub));
}

TEST_F(AncestorChain, AverageBodyPositionCountsOnlyPlaceablePairs) {
    root.setFrame(4);
    KtList<KagAnim*> anims;
    KtList<KagBody*> bodies;
    KtPoint out(9, 9, 9);
    bool ok = true;
    KagAnim::averageBodyPosition(&root, false, out, anims, bodies, ok);
    EXPECT_FALSE(ok);

    anims.append(&root);
    bodies.append(chain.bodies[3]);
    anims.append(&sub);
    bodies.append(subBodies[1]);
    KagAnim::averageBodyPosition(&root, false, out, anims, bodies, ok);
    ASSERT_TRUE(ok);
    KtCoordSystem m;
    KtPoint a, b;
    root.bodyWorldTransform(m, chain.bodies[3]);
    KtTransformPoint(a, KtPoint(0, 0, 0), m);
    KtCoordSystem up;
    KagAnim::toAncestorTransformNow(&root, up, &sub);
    subBodies[1]->globalTransform(m);
    KtTransformPoint(b, KtPoint(0, 0, 0), mul(m, up));
    EXPECT_NEAR((a.x + b.x) / 2, out.x, 1e-4f);
    EXPECT_NEAR((a.y + b.y) / 2, out.y, 1e-4f);
    EXPECT_NEAR((a.z + b.z) / 2, out.z, 1e-4f);

    // At root frame 3 the root has no record: neither pair can be placed.
    root.setFrame(3);
    out = KtPoint(9, 9, 9);
    KagAnim::averageBodyPosition(&root, true, out, anims, bodies, ok);
    EXPECT_FALSE(ok);
    EXPECT_FLOAT_EQ(9, out.x);

    // At a frame given in the root's numbering: root frame 4 poses the root body there.
    KagAnim::averageBodyPositionAtFrame(&root, false, out, anims, bodies, 4, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR((a.x + b.x) / 2, out.x, 1e-4f);
}

TEST(KagAnimTransforms, TransformAboutAPointKeepsThePointInPlace) {
    KtCoordSystem turn;
    turn.preRotateZ(0.8f);
    KtCoordSystem about;
    KagAnim::transformAboutPoint(about, turn, KtPoint(2, 3, 4));
    KtPoint p;
    KtTransformPoint(p, KtPoint(2, 3, 4), about);
    EXPECT_NEAR(2, p.x, 1e-5f);
    EXPECT_NEAR(3, p.y, 1e-5f);
    EXPECT_NEAR(4, p.z, 1e-5f);
    EXPECT_FLOAT_EQ(5, KagAnim::length(KtPoint(3, 0, 4)));
}

class MapTransformGL : public scenetest::SceneGLTest {};

TEST_F(MapTransformGL, MultipliesTheMapOntoTheModelview) {
    KaUnlockedBodyMap map = mapOf(1, {{kTransX, 1}, {kRotZ, 2}});
    KaFrame frame = motiontest::frameOf({3, 0.5f});
    KgMatrixMode(0);
    KgLoadIdentity();
    KgMultMatrix(translation(0, 1, 0).m);
    KagAnim::multiplyMapTransform(&frame, &map);
    KtCoordSystem want, got;
    KagAnim::mapTransform(want, &frame, &map);
    KgGetModelviewMatrix(got.m);
    expectNear(mul(want, translation(0, 1, 0)), got, 1e-5f);
    KgLoadIdentity();
}

TEST_F(AncestorChain, PointsAndVectorsConvertThroughTheMatchingTransform) {
    root.setFrame(4);
    using Convert = std::function<void(KtPoint&, const KtPoint&, bool)>;
    KagBody* body = chain.bodies[3];
    const KaFrame* frame4 = chain.motion.frame(4);
    KtCoordSystem rest, at2, at4, up4, upNow;
    body->globalTransform(rest);
    KagAnim::bodyWorldTransformAt(at2, chain.motion.frame(2), &chain.mapping, body, true);
    KagAnim::bodyWorldTransformAt(at4, frame4, &chain.mapping, body, true);
    KagAnim::toAncestorTransformAt(&root, up4, &subSub, 1, nullptr);
    KagAnim::toAncestorTransformNow(&root, upNow, &subSub);
    struct Case {
        const char* name;
        KtCoordSystem m;
        Convert there, back;
    };
    const Case cases[] = {
        {"rest", rest, [&](KtPoint& o, const KtPoint& p, bool v) { root.bodyToWorld(o, body, p, v); },
         [&](KtPoint& o, const KtPoint& p, bool v) { root.worldToBody(o, body, p, v); }},
        {"frame record", at2,
         [&](KtPoint& o, const KtPoint& p, bool v) {
             root.bodyToWorldAt(o, chain.motion.frame(2), body, p, v);
         },
         [&](KtPoint& o, const KtPoint& p, bool v) {
             root.worldToBodyAt(o, chain.motion.frame(2), body, p, v);
         }},
        {"current frame", at4,
         [&](KtPoint& o, const KtPoint& p, bool v) { EXPECT_TRUE(root.bodyToWorldNow(o, body, p, v)); },
         [&](KtPoint& o, const KtPoint& p, bool v) { EXPECT_TRUE(root.worldToBodyNow(o, body, p, v)); }},
        {"frame id", at2,
         [&](KtPoint& o, const KtPoint& p, bool v) { root.bodyToWorldAtFrameId(o, body, 2, p, v); },
         [&](KtPoint& o, const KtPoint& p, bool v) { root.worldToBodyAtFrameId(o, body, 2, p, v); }},
        {"ancestor at a frame", up4,
         [&](KtPoint& o, const KtPoint& p, bool v) { KagAnim::toAncestorAt(&root, o, &subSub, 1, p, v); },
         [&](KtPoint& o, const KtPoint& p, bool v) {
             KagAnim::fromAncestorAt(&root, o, &subSub, 1, p, v);
         }},
        {"ancestor now", upNow,
         [&](KtPoint& o, const KtPoint& p, bool v) { KagAnim::toAncestorNow(&root, o, &subSub, p, v); },
         [&](KtPoint& o, const KtPoint& p, bool v) {
             KagAnim::fromAncestorNow(&root, o, &subSub, p, v);
         }},
    };
    const KtPoint p(0.5f, -2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtPoint want, got, back;
        KtTransformPoint(want, p, c.m);
        c.there(got, p, false);
        EXPECT_NEAR(want.x, got.x, 1e-4f);
        EXPECT_NEAR(want.y, got.y, 1e-4f);
        EXPECT_NEAR(want.z, got.z, 1e-4f);
        c.back(back, got, false);
        EXPECT_NEAR(p.x, back.x, 1e-3f);
        EXPECT_NEAR(p.z, back.z, 1e-3f);
        // A vector is turned, never moved.
        KtCoordSystem turn = c.m;
        turn.m[12] = turn.m[13] = turn.m[14] = 0;
        KtTransformPoint(want, p, turn);
        c.there(got, p, true);
        EXPECT_NEAR(want.x, got.x, 1e-4f);
        EXPECT_NEAR(want.y, got.y, 1e-4f);
        c.back(back, got, true);
        EXPECT_NEAR(p.y, back.y, 1e-3f);
    }
    // Without a record at the current frame the current-frame forms refuse.
    root.setFrame(3);
    KtPoint untouched(7, 7, 7);
    EXPECT_FALSE(root.bodyToWorldNow(untouched, body, p, false));
    EXPECT_FALSE(root.worldToBodyNow(untouched, body, p, true));
    EXPECT_FLOAT_EQ(7, untouched.x);
}
