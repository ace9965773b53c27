// Scaling the scene model: an identity scaling changes nothing, a second scaling starts from the
// unscaled model, removing the scaling restores it, flexing vertices follow the scaled bodies
// they flex toward, bones scale with their body, and the root never scales.
#include "scene/KagModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagVertex.h"
#include "toolkit/KtMessageList.h"

#include "BodyTestSupport.h"
#include "ModelTestSupport.h"

namespace {

using scenetest::bodyRecord;

// Body a at (0, 1, 0) under the root with a bone, body b at (0, 2, 0) under a with four
// vertices: one without effects, one flexing 0.5 toward a, one with a flex effect of weight 0
// and one with a blend effect only.
struct Arm {
    Arm() {
        KaModelData data;
        scenetest::readData(data, bodyRecord("a", "GLOBAL", 0, "0 1 0") +
                                      bodyRecord("b", "a", 0, "0 2 0"));
        model.build(data);
        KagBody& a = *model.body(1);
        a.bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(1, 1, 0)));
        a.bones[0].rebuild();
        KagBody& b = *model.body(2);
        scenetest::addVertex(b, 1, 0, 0);
        scenetest::addVertex(b, 1, 0, 0)->addEffect(new KagVertexFlexEffect(0.5f));
        scenetest::addVertex(b, 1, 0, 0)->addEffect(new KagVertexFlexEffect(0.0f));
        scenetest::addVertex(b, 0, 1, 1)->addEffect(new KagVertexBlendEffect());
        b.rebuildEffectVertices();
        b.storeRestGeometry();
    }

    // Joints, bones and the vertices that follow no other body: what an undone scaling
    // restores exactly. (A vertex that blends between two differently scaled bodies comes back
    // only near where it was: the blend of two scalings is not undone by the blend of their
    // inverses.)
    std::vector<KtPoint> geometry() const {
        std::vector<KtPoint> out;
        for (int id = 1; id < model.bodies.count(); ++id) {
            const KagBody& b = *model.body(id);
            out.push_back(b.localTransform.translation());
            for (int i = 0; i < b.vertices.count(); ++i)
                if (b.vertices[i]->flexWeightSum() == 0.0f)
                    out.push_back(b.vertices[i]->position());
            for (int i = 0; i < b.bones.count(); ++i) {
                out.push_back(b.bones[i].start);
                out.push_back(b.bones[i].end);
            }
        }
        return out;
    }

    KagModel model;
};

KaBodyScaling scaling(int id, const KtPoint& factors, const KtPoint& joint, float turn = 0.0f) {
    KaBodyScaling s;
    s.id = id;
    s.scale = factors;
    s.otoCorrection = joint;
    s.rotation =
        KtMatrix3(std::cos(turn), std::sin(turn), 0, -std::sin(turn), std::cos(turn), 0, 0, 0, 1);
    return s;
}

void expectSame(const std::vector<KtPoint>& want, const std::vector<KtPoint>& got,
                const std::string& what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        scenetest::expectPoint(want[i], got[i], what + " point " + std::to_string(i));
}

TEST(KagModelScaleTest, IdentityScalingChangesNothing) {
    Arm arm;
    const std::vector<KtPoint> unscaled = arm.geometry();
    KaGraphicScaling s;
    s.addBodyScaling(scaling(1, KtPoint(1, 1, 1), KtPoint(0, 1, 0)), nullptr);
    s.addBodyScaling(scaling(2, KtPoint(1, 1, 1), KtPoint(0, 2, 0)), nullptr);
    arm.model.setScaling(s);
    expectSame(unscaled, arm.geometry(), "identity");
    ASSERT_NE(nullptr, arm.model.undoScaling);
}

TEST(KagModelScaleTest, FlexingVerticesFollowTheScaledBody) {
    Arm arm;
    KaGraphicScaling s;
    s.addBodyScaling(scaling(1, KtPoint(2, 1, 1), KtPoint(0, 1, 0)), nullptr);
    arm.model.applyScaling(s);
    const KagBody& b = *arm.model.body(2);
    // (1, 0, 0) of b is (1, 2, 0) in a, (2, 2, 0) scaled, back in b (2, 0, 0): half of the way.
    scenetest::expectPoint(KtPoint(1, 0, 0), b.vertices[0]->position(), "no effect");
    scenetest::expectPoint(KtPoint(1.5f, 0, 0), b.vertices[1]->position(), "weight 0.5");
    scenetest::expectPoint(KtPoint(1, 0, 0), b.vertices[2]->position(), "weight 0");
    // The scaled positions are the rest geometry the effects start from from now on.
    arm.model.body(2)->resetAnimatedGeometry();
    scenetest::expectPoint(KtPoint(1.5f, 0, 0), b.vertices[1]->position(), "after a reset");
    scenetest::expectPoint(KtPoint(2, 1, 0), arm.model.body(1)->bones[0].end, "bone");
    scenetest::expectPoint(KtPoint(0, 2, 0), b.localTransform.translation(), "joint kept");
}

TEST(KagModelScaleTest, ASecondScalingStartsFromTheUnscaledModel) {
    const KtPoint moved(0.5f, 1.5f, 0);
    KaGraphicScaling s1, s2;
    s1.addBodyScaling(scaling(1, KtPoint(2, 3, 1), moved, 0.3f), nullptr);
    s1.addBodyScaling(scaling(2, KtPoint(1, 0.5f, 2), KtPoint(0, 3, 0)), nullptr);
    s2.addBodyScaling(scaling(1, KtPoint(0.5f, 1, 4), KtPoint(0, 0.5f, 0), -0.7f), nullptr);

    Arm once;
    const std::vector<KtPoint> unscaled = once.geometry();
    once.model.setScaling(s2);
    Arm twice;
    twice.model.setScaling(s1);
    twice.model.setScaling(s2);
    expectSame(once.geometry(), twice.geometry(), "S1 then S2");
    EXPECT_EQ(4, twice.model.body(2)->vertices.count());

    twice.model.removeScaling();
    EXPECT_EQ(nullptr, twice.model.undoScaling);
    expectSame(unscaled, twice.geometry(), "removed");
    // Nothing to remove: nothing changes.
    twice.model.removeScaling();
    expectSame(unscaled, twice.geometry(), "removed twice");
}

TEST(KagModelScaleTest, TheRootNeverScales) {
    Arm arm;
    KagBody& root = *arm.model.body(0);
    root.localTransform.setTranslation(KtPoint(5, 5, 5));
    KaGraphicScaling s;
    s.addBodyScaling(scaling(0, KtPoint(3, 3, 3), KtPoint(1, 1, 1)), nullptr);
    s.addBodyScaling(scaling(9, KtPoint(3, 3, 3), KtPoint(1, 1, 1)), nullptr); // no such body
    const std::vector<KtPoint> unscaled = arm.geometry();
    arm.model.setScaling(s);
    scenetest::expectPoint(KtPoint(5, 5, 5), root.localTransform.translation(), "root");
    expectSame(unscaled, arm.geometry(), "bodies");
    EXPECT_EQ(0, arm.model.undoScaling->lastBodyId());
}

} // namespace
