// Bodies of several animations in one animation's space: transforms of (animation, body) pairs
// at a frame of a reference animation and now, repeated pairs, pairs that cannot be posed, box
// corners (the unit box of a body without geometry), the box around them, and the centre of the
// movable parts with names left out.
#include "scene/KagAnim.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaMotion.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"

using namespace animtest;
using motiontest::kTransX;
using motiontest::mapOf;
using scenetest::addBox;

namespace {

KtPoint translationOf(const KtCoordSystem& m) {
    return KtPoint(m.m[12], m.m[13], m.m[14]);
}

// top (placed at x 100) holds g1 (placed at y 10, frame offset 3), which holds g2 (placed at
// z 20, frame offset 1). In g1 body 1 moves along x by system variable 1 (10 f + 1 at frame f of
// its motion, which has frames 2 and 7), body 2 sits on it one unit up z and has a box; g2's
// body 1 sits at (1, 1, 1) and has no geometry.
class PairTransformsTest : public ::testing::Test {
protected:
    PairTransformsTest() : motion(motionOf({2, 7})) {
        m1.add(1, 0);
        addBox(*m1.add(2, 1, translation(0, 0, 1)), -1, -2, -3, 1, 2, 3);
        m2.add(1, 0, translation(1, 1, 1));
        mapping.addBodyMap(mapOf(1, {{kTransX, 1}}));
        g1.setModel(&m1.model);
        g1.setMapping(&mapping);
        g1.setMotion(&motion);
        g2.setModel(&m2.model);
        top.setPlacement(translation(100, 0, 0));
        g1.setPlacement(translation(0, 10, 0));
        g2.setPlacement(translation(0, 0, 20));
        top.addSubAnimation(&g1);
        g1.addSubAnimation(&g2);
        g1.setFrameOffset(3);
        g2.setFrameOffset(1);
    }
    ~PairTransformsTest() override {
        g1.removeSubAnimation(&g2);
        top.removeSubAnimation(&g1);
    }
    KtDArray<KagAnimBody_t> pairsOf(std::initializer_list<KagAnimBody_t> list) {
        KtDArray<KagAnimBody_t> out;
        for (const KagAnimBody_t& p : list)
            out.append(p);
        return out;
    }

    Bodies m1, m2;
    KaGraphicMapping mapping;
    KaMotion motion;
    KagAnim top, g1, g2, lone;
};

TEST_F(PairTransformsTest, TransformsAtAFrameOfTheReference) {
    const KtDArray<KagAnimBody_t> pairs =
        pairsOf({{&g1, m1[2]}, {&g2, m2[1]}, {&g1, m1[2]}, {&g1, m1[1]}});
    struct Case {
        const char* name;
        KagAnim* space;
        int frame; // in top's numbering
        std::vector<bool> computed;
        std::vector<KtPoint> at; // translations of the computed entries
    } cases[] = {
        {"in g1's space at g1's frame 7",
         &g1,
         10,
         {true, true, true, true},
         {KtPoint(71, 0, 1), KtPoint(1, 1, 21), KtPoint(71, 0, 1), KtPoint(71, 0, 0)}},
        {"in g2's space at g1's frame 2",
         &g2,
         5,
         {true, true, true, true},
         {KtPoint(21, 0, -19), KtPoint(1, 1, 1), KtPoint(21, 0, -19), KtPoint(21, 0, -20)}},
        {"in top's space",
         &top,
         10,
         {true, true, true, true},
         {KtPoint(71, 10, 1), KtPoint(1, 11, 21), KtPoint(71, 10, 1), KtPoint(71, 10, 0)}},
        {"g1's motion lacks the frame",
         &g1,
         9,
         {false, true, false, false},
         {KtPoint(0, 0, 0), KtPoint(1, 1, 21), KtPoint(0, 0, 0), KtPoint(0, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtDArray<KtCoordSystem> out;
        KtDArray<bool> computed;
        c.space->bodyTransformsAt(out, computed, pairs, &top, c.frame);
        ASSERT_EQ(4, out.count());
        ASSERT_EQ(4, computed.count());
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(c.computed[size_t(j)], computed[j]) << "pair " << j;
            scenetest::expectPoint(c.at[size_t(j)], translationOf(out[j]),
                                   "pair " + std::to_string(j));
            if (!computed[j])
                expectNear(KtCoordSystem(), out[j], 0, "an uncomputed entry is the identity");
        }
    }
}

TEST_F(PairTransformsTest, PairsThatCannotBePosedAreNotComputed) {
    // Reference g1: top lies above it and lone in no tree with it.
    Bodies topModel, loneModel;
    topModel.add(1, 0);
    loneModel.add(1, 0);
    top.setModel(&topModel.model);
    lone.setModel(&loneModel.model);
    KtDArray<KtCoordSystem> out;
    KtDArray<bool> computed;
    g1.bodyTransformsAt(out, computed,
                        pairsOf({{&top, topModel[1]},
                                 {&lone, loneModel[1]},
                                 {&g2, m2[1]},
                                 {nullptr, m2[1]},
                                 {&g1, m2[1]},
                                 {&g1, nullptr}}),
                        &g1, 7);
    ASSERT_EQ(6, computed.count());
    EXPECT_FALSE(computed[0]) << "above the reference";
    EXPECT_FALSE(computed[1]) << "in another tree";
    EXPECT_TRUE(computed[2]) << "below the reference";
    EXPECT_FALSE(computed[3]) << "no animation";
    EXPECT_FALSE(computed[4]) << "a body of another model";
    EXPECT_FALSE(computed[5]) << "no body";
    // The reference itself, then without a model.
    g1.bodyTransformsAt(out, computed, pairsOf({{&lone, loneModel[1]}}), &lone, 1);
    EXPECT_TRUE(computed[0]);
    lone.setModel(nullptr);
    g1.bodyTransformsAt(out, computed, pairsOf({{&lone, loneModel[1]}}), &lone, 1);
    EXPECT_FALSE(computed[0]);
    g1.bodyTransformsNow(out, computed, pairsOf({{&lone, loneModel[1]}}));
    EXPECT_FALSE(computed[0]);
    top.setModel(nullptr);
}

TEST_F(PairTransformsTest, TransformsNowUseEachAnimationsCurrentFrame) {
    const KtDArray<KagAnimBody_t> pairs = pairsOf({{&g1, m1[2]}, {&g2, m2[1]}});
    struct Case {
        const char* name;
        int topFrame;
        bool g1Computed;
        KtPoint g1At;
    } cases[] = {
        {"g1 at its frame 2", 5, true, KtPoint(21, 0, 1)},
        {"g1 at its frame 7", 10, true, KtPoint(71, 0, 1)},
        {"g1 between its frames", 7, false, KtPoint(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        top.setFrame(c.topFrame);
        KtDArray<KtCoordSystem> out;
        KtDArray<bool> computed;
        g1.bodyTransformsNow(out, computed, pairs);
        EXPECT_EQ(c.g1Computed, computed[0]);
        scenetest::expectPoint(c.g1At, translationOf(out[0]));
        EXPECT_TRUE(computed[1]);
        scenetest::expectPoint(KtPoint(1, 1, 21), translationOf(out[1]));

        KtDArray<KtPoint> corners;
        g1.bodyBoxCornersNow(corners, pairs);
        EXPECT_EQ(c.g1Computed ? 16 : 8, corners.count());
    }
}

TEST_F(PairTransformsTest, BoxCornersAndTheBoxAroundThem) {
    // At top's frame 9 g1 cannot be posed: only g2's body, whose box is the unit box.
    KtDArray<KtPoint> corners;
    g1.bodyBoxCornersAt(corners, pairsOf({{&g1, m1[2]}, {&g2, m2[1]}}), &top, 9);
    ASSERT_EQ(8, corners.count());
    std::set<std::vector<float>> got, want;
    for (int k = 0; k < 8; ++k) {
        got.insert({corners[k].x, corners[k].y, corners[k].z});
        want.insert({k & 1 ? 2.0f : 0.0f, k & 2 ? 2.0f : 0.0f, k & 4 ? 22.0f : 20.0f});
    }
    EXPECT_EQ(want, got);

    // At frame 10 body 2's box spans (70..72, -2..2, -2..4) in g1's space.
    KtDArray<KtPoint> box;
    ASSERT_TRUE(g1.boundingBoxAt(box, pairsOf({{&g1, m1[2]}, {&g2, m2[1]}}), &top, 10));
    ASSERT_EQ(8, box.count());
    scenetest::expectPoint(KtPoint(0, -2, -2), box[0]);
    scenetest::expectPoint(KtPoint(72, 2, 22), box[7]);

    EXPECT_FALSE(g1.boundingBoxAt(box, KtDArray<KagAnimBody_t>(), &top, 10));
    EXPECT_EQ(8, box.count());
    EXPECT_FALSE(g1.boundingBoxAt(box, pairsOf({{&g1, m1[2]}}), &top, 9));
}

TEST(MovablePartsCentreTest, MeanCentreOfTheMovablePartsLeftIn) {
    // Without a mapping the top bodies are the movable parts: boxes centred at x 2 and x 6 of
    // the sub-animation, which sits at y 10 in the holder.
    Bodies model;
    KagBody* hip = model.add(1, 0, translation(2, 0, 0));
    KagBody* arm = model.add(2, 0, translation(6, 0, 0));
    hip->setName("hip");
    arm->setName("arm");
    addBox(*hip, -1, -1, -1, 1, 1, 1);
    addBox(*arm, -1, -1, -1, 1, 1, 1);
    KagAnim holder, sub;
    sub.setModel(&model.model);
    sub.setPlacement(translation(0, 10, 0));
    holder.addSubAnimation(&sub);
    struct Case {
        const char* name;
        std::set<KtStr> excluded;
        bool useList;
        bool found;
        KtPoint at;
    } cases[] = {
        {"all parts", {}, false, true, KtPoint(4, 10, 0)},
        {"an empty exclusion list", {}, true, true, KtPoint(4, 10, 0)},
        {"the arm left out", {KtStr("arm")}, true, true, KtPoint(2, 10, 0)},
        {"every part left out", {KtStr("arm"), KtStr("hip")}, true, false, KtPoint(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtPoint out(0, 0, 0);
        EXPECT_EQ(c.found,
                  sub.movablePartsCentre(&holder, out, false, c.useList ? &c.excluded : nullptr));
        scenetest::expectPoint(c.at, out);
    }
    // From the holder, which has no model of its own: the parts of its tree.
    KtPoint out;
    EXPECT_TRUE(holder.movablePartsCentre(&holder, out, false, nullptr));
    scenetest::expectPoint(KtPoint(4, 10, 0), out);
    KagAnim empty;
    EXPECT_FALSE(empty.movablePartsCentre(nullptr, out, false, nullptr)) << "no model, no parts";
    holder.removeSubAnimation(&sub);
}

} // namespace
