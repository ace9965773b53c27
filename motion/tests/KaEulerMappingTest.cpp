// Tests of the conversion of motions to Euler mappings.
#include "motion/KaEulerMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/testsupport/BodyTreeTestSupport.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"

namespace {

using namespace bodytreetest;
using namespace motiontest;

const float kPi = 3.14159265f;

// The local pose of the body under the mapping in the frame.
KtCoordSystem localPose(const KaGraphicMapping& mapping, int body, const KaFrame& frame) {
    KtCoordSystem out;
    KaEvalTransforms(out, frame, mapping.bodyMap(body));
    return out;
}

// Gives the body a map of the three rotations in shuffled order, on even bodies with one
// translation put among them at a place the round picks; each transform is driven by the next
// system variable after sysVar, which ends at the last one used.
void addShuffledBodyMap(KaGraphicMapping& mapping, int body, int round, int& sysVar,
                        std::mt19937& rng) {
    std::vector<int> codes = {4, 5, 6};
    std::shuffle(codes.begin(), codes.end(), rng);
    if (body % 2 == 0)
        codes.insert(codes.begin() + (round % 3), 1 + round % 3);
    KaUnlockedBodyMap map;
    map.setBodyId(body);
    for (int code : codes)
        map.addTransform(code, ++sysVar);
    mapping.addBodyMap(map);
}

// Converting a motion to the Euler mapping of its own model keeps every body's local pose in
// every frame, whatever order and kind of transforms the old body maps have.
TEST(EulerConversion, TheSameModelKeepsEveryLocalPoseInEveryFrame) {
    std::mt19937 rng(118);
    std::uniform_real_distribution<float> coord(-3, 3), angle(-kPi, kPi), turn(-1.4f, 1.4f);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        KaGraphicModel model;
        model.addReferenceSystemZero();
        KaGraphicMapping mapping;
        int sysVar = 0;
        const int bodies = 7;
        for (int i = 1; i <= bodies; ++i) {
            KtCoordSystem cs;
            cs.preRotateX(angle(rng));
            cs.preRotateZ(angle(rng));
            cs.setTranslation(KtPoint(coord(rng), coord(rng), coord(rng)));
            model.createBody(i, std::uniform_int_distribution<int>(0, i - 1)(rng),
                             ("b" + std::to_string(i)).c_str(), cs);
            if (i % 3 != 0) // every third body has no body map
                addShuffledBodyMap(mapping, i, round, sysVar, rng);
        }
        KaMotion motion;
        for (int f = 0; f < 5; ++f) {
            KaFrame frame(f, sysVar);
            for (int v = 0; v < sysVar; ++v)
                frame.setValueAt(v, v % 4 == 1 ? coord(rng) : turn(rng));
            motion.appendFrame(frame);
        }

        KaGraphicMapping converted;
        KaMotion values;
        KaConvertToEulerMapping(converted, values, model, model, mapping, motion);
        ASSERT_EQ(values.numFrames(), motion.numFrames());
        for (int f = 0; f < motion.numFrames(); ++f)
            for (int i = 1; i <= bodies; ++i) {
                const KtCoordSystem before = localPose(mapping, i, *motion.frameAt(f));
                const KtCoordSystem after = localPose(converted, i, *values.frameAt(f));
                for (int k = 0; k < 16; ++k)
                    EXPECT_NEAR(after.m[k], before.m[k], 2e-4f)
                        << "frame " << f << " body " << i << " element " << k;
            }
    }
}

// Model b has the same tree as model a with other rest placements. A point q at rest in body A
// lies at q * Ra * inverse(Rb) in body B (Ra, Rb the bodies' rest world placements); posed by
// the converted local pose in b it must land where the old local pose puts q in a. Bodies
// whose translations stay locked are compared by their rotation only.
TEST(EulerConversion, AnotherModelPosesEveryBodyLikeTheFirst) {
    std::mt19937 rng(1180);
    std::uniform_real_distribution<float> coord(-3, 3), angle(-kPi, kPi), turn(-1.4f, 1.4f);
    const KtPoint samples[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0.5f, -1, 3}};
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        KaGraphicModel a, b;
        a.addReferenceSystemZero();
        b.addReferenceSystemZero();
        KaGraphicMapping mapping;
        int sysVar = 0;
        const int bodies = 6;
        for (int i = 1; i <= bodies; ++i) {
            const int parent = std::uniform_int_distribution<int>(0, i - 1)(rng);
            for (KaGraphicModel* m : {&a, &b}) {
                KtCoordSystem cs;
                cs.preRotateY(angle(rng));
                cs.preRotateZ(angle(rng));
                cs.setTranslation(KtPoint(coord(rng), coord(rng), coord(rng)));
                m->createBody(i, parent, ("b" + std::to_string(i)).c_str(), cs);
            }
            if (i % 3 != 0) // every third body has no body map
                addShuffledBodyMap(mapping, i, round, sysVar, rng);
        }
        KaMotion motion;
        for (int f = 0; f < 3; ++f) {
            KaFrame frame(f, sysVar);
            for (int v = 0; v < sysVar; ++v)
                frame.setValueAt(v, turn(rng));
            motion.appendFrame(frame);
        }

        KaGraphicMapping converted;
        KaMotion values;
        KaConvertToEulerMapping(converted, values, a, b, mapping, motion);
        ASSERT_EQ(values.numFrames(), motion.numFrames());
        for (int i = 1; i <= bodies; ++i) {
            KtCoordSystem ra, rb, rbInverse, aToB;
            KaBodyRestCoordSystem(ra, a.body(i));
            KaBodyRestCoordSystem(rb, b.body(i));
            rbInverse.setRigidInverse(rb);
            KtCoordSystemMultiply(aToB, ra, rbInverse);
            const KaUnlockedBodyMap* old = mapping.bodyMap(i);
            const bool translated = old && old->hasTranslation();
            for (int f = 0; f < motion.numFrames(); ++f) {
                KtCoordSystem inA, inB;
                KtCoordSystemMultiply(inA, localPose(mapping, i, *motion.frameAt(f)), ra);
                KtCoordSystemMultiply(inB, localPose(converted, i, *values.frameAt(f)), rb);
                KtCoordSystemMultiply(inB, aToB, inB);
                if (!translated) {
                    inA.setTranslation(KtPoint(0, 0, 0));
                    inB.setTranslation(KtPoint(0, 0, 0));
                }
                for (const KtPoint& q : samples) {
                    KtPoint pa, pb;
                    KtTransformPoint(pa, q, inA);
                    KtTransformPoint(pb, q, inB);
                    EXPECT_NEAR(pb.x, pa.x, 1e-3f) << "frame " << f << " body " << i;
                    EXPECT_NEAR(pb.y, pa.y, 1e-3f) << "frame " << f << " body " << i;
                    EXPECT_NEAR(pb.z, pa.z, 1e-3f) << "frame " << f << " body " << i;
                }
            }
        }
    }
}

TEST(EulerConversion, OneRotationPerBodyBecomesThreeRotationVariables) {
    Skeleton s;
    KaGraphicMapping old;
    old.addBodyMap(mapOf(2, {{kRotY, 1}}));
    old.addBodyMap(mapOf(4, {{kTransX, 2}, {kRotX, 3}}));
    KaMotion motion;
    KaFrame frame(7, 3);
    frame.setValueAt(0, 0.3f);
    frame.setValueAt(1, 1.5f);
    frame.setValueAt(2, -0.2f);
    motion.appendFrame(frame);

    KaGraphicMapping converted;
    KaMotion values;
    KaConvertToEulerMapping(converted, values, s.model, s.model, old, motion);
    // Bodies without an old map and the same rest rotation get none.
    for (int b : {0, 1, 3, 5})
        EXPECT_EQ(converted.bodyMap(b), nullptr) << b;
    // Body 2: locked translations, rotations Z, Y, X by ids 1, 2, 3.
    const KaUnlockedBodyMap* two = converted.bodyMap(2);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->count(), 6);
    const int expected2[][2] = {{1, 0}, {2, 0}, {3, 0}, {6, 1}, {5, 2}, {4, 3}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(two->dofCodeAt(k), expected2[k][0]);
        EXPECT_EQ(two->transformForDof(expected2[k][0])->sysVarId(), expected2[k][1]);
    }
    // Body 4 drives a translation: translations by ids 4, 5, 6, rotations by 7, 8, 9.
    const KaUnlockedBodyMap* four = converted.bodyMap(4);
    ASSERT_NE(four, nullptr);
    for (int code = 1; code <= 6; ++code)
        EXPECT_EQ(four->transformForDof(code)->sysVarId(), code <= 3 ? 3 + code : 13 - code);
    ASSERT_EQ(values.numSysVars(), 9);
    const KaFrame& f = *values.frameAt(0);
    EXPECT_EQ(f.id(), 7);
    const float expected[] = {0, 0.3f, 0, 1.5f, 0, 0, 0, 0, -0.2f};
    for (int v = 0; v < 9; ++v)
        EXPECT_NEAR(f.value(v), expected[v], 1e-5f) << "id " << v + 1;
}

// Model b's bodies rest elsewhere: a body without translations keeps them locked; a body
// without an old map but another rest rotation gets a map whose pose is the identity.
TEST(EulerConversion, AnotherModelsRestPlacementsAreTakenIntoAccount) {
    Skeleton a, b;
    b.model.body(2)->placement = placed(0.25f, KtPoint(1.5f, 0, 0));
    b.model.body(5)->placement = placed(0.75f, KtPoint(0, 1, 0));
    KaGraphicMapping old;
    old.addBodyMap(mapOf(2, {{kRotZ, 1}}));
    KaMotion motion;
    KaFrame frame(0, 1);
    frame.setValueAt(0, 0.4f);
    motion.appendFrame(frame);

    KaGraphicMapping converted;
    KaMotion values;
    KaConvertToEulerMapping(converted, values, a.model, b.model, old, motion);
    ASSERT_NE(converted.bodyMap(2), nullptr);
    for (int code = 1; code <= 3; ++code)
        EXPECT_EQ(converted.bodyMap(2)->transformForDof(code)->sysVarId(), 0);
    ASSERT_NE(converted.bodyMap(5), nullptr);
    EXPECT_EQ(converted.bodyMap(3), nullptr);
    ASSERT_EQ(values.numSysVars(), 6);
    // Same rest rotation for body 2: the turn about Z carries over.
    EXPECT_NEAR(values.frameAt(0)->value(0), 0.4f, 1e-5f);
    const KtCoordSystem pose5 = localPose(converted, 5, *values.frameAt(0));
    EXPECT_TRUE(pose5.isClose(KtCoordSystem()));
}

TEST(EulerConversion, ABodyTheOtherModelLacksGetsNoBodyMap) {
    Skeleton a, b;
    b.model.removeBody(b.model.body(5));
    KaGraphicMapping old;
    old.addBodyMap(mapOf(5, {{kRotZ, 1}}));
    old.addBodyMap(mapOf(2, {{kRotZ, 2}}));
    KaMotion motion;
    motion.appendFrame(KaFrame(0, 2));
    KaGraphicMapping converted;
    KaMotion values;
    KaConvertToEulerMapping(converted, values, a.model, b.model, old, motion);
    EXPECT_EQ(converted.bodyMap(5), nullptr);
    EXPECT_NE(converted.bodyMap(2), nullptr);
    EXPECT_EQ(values.numSysVars(), 3);
}

} // namespace

namespace {

// Bodies 1 and 2 are parents of each other: neither has a rest placement, so nothing is
// converted and the cycle is reported instead of walked for ever.
TEST(EulerConversion, ACycleOfParentsConvertsNothing) {
    KaGraphicModel model;
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Upper", KtCoordSystem());
    model.createBody(2, 1, "Lower", KtCoordSystem());
    KaBody* upper = model.body(1);
    model.body(0)->removeChild(upper);
    upper->setParentId(2);
    upper->setParent(model.body(2));
    model.body(2)->appendChild(upper);
    KaGraphicMapping mapping, converted;
    KaUnlockedBodyMap map;
    map.setBodyId(1);
    map.addTransform(4, 1);
    mapping.addBodyMap(map);
    KaMotion motion, values;
    motion.appendFrame(KaFrame(1, 1));
    KtDefaultMessageList.clear();
    KaConvertToEulerMapping(converted, values, model, model, mapping, motion);
    EXPECT_EQ(converted.numBodyMaps(), 0);
    EXPECT_EQ(values.numFrames(), 0);
    ASSERT_TRUE(KtDefaultMessageList.first());
    EXPECT_EQ(std::string(KtDefaultMessageList.first()->text().chars()),
              "The body tree has a cycle of parent ids.");
    KtDefaultMessageList.clear();
}

} // namespace
