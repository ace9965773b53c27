// Body evaluation: local poses, the posed placement along a body chain and relative poses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/KaBody.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaBodyEval.h"
#include "motion/KaMotion.h"

namespace {

const int kTransX = 1, kTransY = 2, kRotX = 4, kRotZ = 6;

KaUnlockedBodyMap mapOf(int body, const std::vector<std::pair<int, int>>& dofIds) {
    KaUnlockedBodyMap m;
    m.setBodyId(body);
    for (const auto& d : dofIds)
        m.addTransform(d.first, d.second);
    return m;
}

// Row-vector turns: p * R.
KtPoint turnZ(const KtPoint& p, float a) {
    return KtPoint(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a),
                   p.z);
}
KtPoint turnX(const KtPoint& p, float a) {
    return KtPoint(p.x, p.y * std::cos(a) - p.z * std::sin(a),
                   p.y * std::sin(a) + p.z * std::cos(a));
}
KtPoint shift(const KtPoint& p, float x, float y, float z) {
    return KtPoint(p.x + x, p.y + y, p.z + z);
}
KtPoint place(const KtPoint& p, const KtCoordSystem& cs) {
    KtPoint out = p;
    out *= cs;
    return out;
}
void expectNear(const KtPoint& got, const KtPoint& want, const char* label) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << label;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << label;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << label;
}

// Root 0 (placed far away, never used) <- 1 <- 2 <- 3. Body 1 maps tx (id 1) then rz (id 2);
// body 2 maps rx (id 3); body 3 lies beyond the mapping's index. The frame holds a fifth value,
// id 5, that no body map uses: it is NaN so any read of it shows in the result.
struct Chain {
    Chain() {
        root.setId(0);
        root.placement.setTranslation(KtPoint(100, 100, 100));
        upper.setId(1);
        upper.placement.setTranslation(KtPoint(1, 0, 0));
        upper.setParent(&root);
        fore.setId(2);
        fore.placement.setTranslation(KtPoint(0, 2, 0));
        fore.setParent(&upper);
        hand.setId(7);
        hand.placement.setTranslation(KtPoint(0, 0, 3));
        hand.setParent(&fore);
        mapping.addBodyMap(mapOf(1, {{kTransX, 1}, {kRotZ, 2}}));
        mapping.addBodyMap(mapOf(2, {{kRotX, 3}}));
        frame.setNumSysVars(5);
        frame.setValueAt(0, 0.5f);
        frame.setValueAt(1, 0.3f);
        frame.setValueAt(2, 0.7f);
        frame.setValueAt(3, 0.0f);
        frame.setValueAt(4, std::numeric_limits<float>::quiet_NaN());
    }
    KaBodyObj root, upper, fore, hand;
    KaGraphicMapping mapping;
    KaFrame frame;
};

TEST(KaBodyEvalTest, LocalPoseAppliesTheTransformsInListOrder) {
    Chain c;
    KtCoordSystem pose;
    KaEvalBodyMap(pose, c.frame, KaReadOnlyBodyMapWrapper(c.mapping.bodyMap(1)));
    // The last transform moves a point first: turn about Z, then shift along X.
    const KtPoint p(1, 2, 3);
    expectNear(place(p, pose), shift(turnZ(p, 0.3f), 0.5f, 0, 0), "tx then rz");

    KaUnlockedBodyMap empty;
    KaEvalBodyMap(pose, c.frame, KaReadOnlyBodyMapWrapper(&empty));
    EXPECT_TRUE(pose == KtIdentityCoordSystem);
}

TEST(KaBodyEvalTest, PosedPlacementFollowsTheChainWithoutTheRoot) {
    Chain c;
    const KtPoint p(0.25f, -1, 2);
    // Each level: the body map's pose, then the model coordinate system.
    const KtPoint inFore = shift(p, 0, 0, 3);                                      // hand: no map
    const KtPoint inUpper = shift(turnX(inFore, 0.7f), 0, 2, 0);                   // fore
    const KtPoint world = shift(shift(turnZ(inUpper, 0.3f), 0.5f, 0, 0), 1, 0, 0); // upper
    struct Case {
        const char* label;
        const KaGenericBody* body;
        KtPoint want;
    } cases[] = {
        {"body beyond the index keeps its ancestors' maps", &c.hand, world},
        {"middle of the chain", &c.fore,
         shift(shift(turnZ(shift(turnX(p, 0.7f), 0, 2, 0), 0.3f), 0.5f, 0, 0), 1, 0, 0)},
        {"root is the identity", &c.root, p},
        {"no body", nullptr, p},
    };
    for (const auto& k : cases) {
        KtCoordSystem cs;
        KaBodyGlobalCoordSystem(cs, k.body, c.mapping, c.frame);
        expectNear(place(p, cs), k.want, k.label);
        for (float e : cs.m)
            EXPECT_TRUE(std::isfinite(e)) << k.label;
    }
}

TEST(KaBodyEvalTest, RelativePoseByMode) {
    KaUnlockedBodyMap map = mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kRotZ, 3}});
    KaReadOnlyBodyMapWrapper w(&map);
    KaFrame a(1, 3), b(2, 3);
    a.setValueAt(0, 2);
    a.setValueAt(1, 1);
    a.setValueAt(2, 0.9f);
    b.setValueAt(0, 0.5f);
    b.setValueAt(1, 3);
    b.setValueAt(2, 0.4f);

    KtMatrix3 rot;
    KtPoint t;
    for (int mode : {0, 1, 2}) {
        KaBodyMapRelativePose(rot, t, w, a, a, mode);
        EXPECT_TRUE(rot == KtIdentityMatrix3) << "mode " << mode;
        expectNear(t, KtPoint(), "same frame");
    }
    // Rotations about one axis: both products turn by the angle difference.
    const KtPoint x(1, 0, 0);
    for (int mode : {0, 1}) {
        KaBodyMapRelativePose(rot, t, w, a, b, mode);
        KtPoint turned;
        KtRotatePoint(turned, x, rot);
        expectNear(turned, turnZ(x, 0.5f), "rotation difference");
        expectNear(t, KtPoint(1.5f, -2, 0), "plain translation difference");
    }
    KaBodyMapRelativePose(rot, t, w, a, b, 2);
    expectNear(t, turnZ(KtPoint(1.5f, -2, 0), -0.4f), "translation turned back by frame b");
}

} // namespace
