// Posing body maps from wanted local poses: random poses on a small chain come back through
// evaluation with marked variables held, the checks report shortfalls, and stored pose
// differences added back give the frame again.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/KaBody.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaMotion.h"
#include "motion/KaPoseBodyMap.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using namespace motiontest;

const int kValues = 20;

std::string text(const KtCoordSystem& cs) {
    std::string s;
    for (float e : cs.m)
        s += std::to_string(e) + " ";
    return s;
}

// Root 0 <- 1 <- 2 <- 3, each body placed and turned a little in its parent.
//   body 1: tx 1, ty 2 (marked), tz 3, then rz 4, rx 5, ry 6;
//   body 2: rx 7, a combination about Y of 8 and 16 (16 marked), rz 9, then tx 10, ty 11, tz 12;
//   body 3: ty 13, then ry 14 and rz 15 (no rotation about X).
struct Chain {
    Chain() {
        KaBodyObj* bodies[] = {&root, &upper, &fore, &hand};
        for (int i = 0; i < 4; ++i) {
            bodies[i]->setId(i);
            if (i > 0) {
                bodies[i]->setParent(bodies[i - 1]);
                bodies[i - 1]->appendChild(bodies[i]);
                bodies[i]->placement.preRotateZ(0.2f * float(i));
                bodies[i]->placement.setTranslation(KtPoint(0.5f * float(i), 1, -0.25f));
            }
        }
        mapping.addBodyMap(mapOf(
            1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotZ, 4}, {kRotX, 5}, {kRotY, 6}}));
        KaUnlockedBodyMap second = mapOf(2, {{kRotX, 7}});
        second.addCombTransform(kRotY, intsOf({8, 16}), floatsOf({1.0f, 0.5f}), 0.1f);
        second.addTransform(kRotZ, 9);
        second.addTransform(kTransX, 10);
        second.addTransform(kTransY, 11);
        second.addTransform(kTransZ, 12);
        mapping.addBodyMap(second);
        mapping.addBodyMap(mapOf(3, {{kTransY, 13}, {kRotY, 14}, {kRotZ, 15}}));
        mapping.marks.marksInForce = true;
        mapping.marks.markedSysVars = {2, 16};
    }
    KaWritableBodyMapWrapper wrapper(int body) const {
        return KaWritableBodyMapWrapper(mapping.bodyMap(body), &mapping.marks);
    }
    KaBodyObj root, upper, fore, hand;
    KaMarkedGraphicMapping mapping;
};

// An angle in -pi .. pi kept away from the quarter turns, where a float Euler decomposition
// cannot separate the first and last angles.
float drawAngle(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-3.1f, 3.1f);
    for (;;) {
        float a = d(rng);
        if (std::fabs(std::cos(a)) > 0.2f)
            return a;
    }
}

KaFrame randomFrame(std::mt19937& rng, int id) {
    std::uniform_real_distribution<float> length(-2.0f, 2.0f);
    KaFrame f(id, kValues);
    for (int i = 0; i < kValues; ++i)
        f.setValueAt(i, length(rng));
    for (int rotationId : {4, 5, 6, 7, 9, 14, 15})
        f.setValueAt(rotationId - 1, drawAngle(rng));
    // Body 2's combination angle 0.1 + value 8 + 0.5 * value 16 is its middle angle.
    f.setValueAt(7, drawAngle(rng) - 0.1f - 0.5f * f.value(15));
    return f;
}

TEST(KaPoseBodyMapTest, RandomPosesComeBackThroughEvaluationWithMarkedVariablesHeld) {
    Chain c;
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        // The wanted local poses come from a random frame, so every one is reachable.
        const KaFrame truth = randomFrame(rng, 1);
        const KaFrame start = randomFrame(rng, 2);
        KaFrame posed = start;
        for (int body = 1; body <= 3; ++body) {
            KtCoordSystem wanted;
            KaEvalBodyMap(wanted, truth, c.wrapper(body));
            EXPECT_TRUE(KaPoseBodyMapTo(wanted, posed, c.wrapper(body), nullptr, KaPoseOptions()));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        // Marked variables keep their values. The marked translation of body 1 cannot follow,
        // while the combination reaches its angle through its unmarked term alone.
        EXPECT_EQ(posed.value(1), start.value(1));
        EXPECT_EQ(posed.value(15), start.value(15));
        KaFrame reachable = truth;
        reachable.setValueAt(1, start.value(1));
        reachable.setValueAt(15, start.value(15));
        reachable.setValueAt(7, truth.value(7) + 0.5f * (truth.value(15) - start.value(15)));
        for (int body = 1; body <= 3; ++body) {
            KtCoordSystem want, got;
            KaEvalBodyMap(want, reachable, c.wrapper(body));
            KaEvalBodyMap(got, posed, c.wrapper(body));
            EXPECT_TRUE(close(got, want, 2e-4f))
                << "body " << body << "\nwant " << text(want) << "\ngot  " << text(got);
        }
        KtCoordSystem want, got;
        KaBodyGlobalCoordSystem(want, &c.hand, c.mapping, reachable);
        KaBodyGlobalCoordSystem(got, &c.hand, c.mapping, posed);
        EXPECT_TRUE(close(got, want, 1e-3f)) << "world placement of the chain's end";
        // Nothing beyond the mapping's variables is written.
        for (int i = 16; i < kValues; ++i)
            EXPECT_EQ(posed.value(i), start.value(i));
    }
}

TEST(KaPoseBodyMapTest, TwoRotationsFlipTheAngleSetThatTurnsTheMissingAxis) {
    // Rotations about Y and Z only: a wanted turn of 2.5 about Z (after Y) decomposes, in the
    // order Y, Z and then X, into a set with a half turn about X; the flipped set has none.
    Chain c;
    KaFrame truth(1, kValues), posed(2, kValues);
    truth.setValueAt(13, 0.4f);
    truth.setValueAt(14, 2.5f);
    KtCoordSystem wanted;
    KaEvalBodyMap(wanted, truth, c.wrapper(3));
    KaPoseOptions check;
    check.check = true;
    EXPECT_TRUE(KaPoseBodyMapTo(wanted, posed, c.wrapper(3), nullptr, check))
        << testsupport::takeJoinedMessages();
    KtCoordSystem got;
    KaEvalBodyMap(got, posed, c.wrapper(3));
    EXPECT_TRUE(close(got, wanted, 1e-5f)) << text(got);
}

TEST(KaPoseBodyMapTest, RotationsThatRepeatAnAxisStillDecomposeOverThreeAxes) {
    // The repeated axis counts once; the order is completed by the axes it lacks.
    struct Case {
        const char* label;
        KaUnlockedBodyMap map;
        std::vector<float> values;
    } cases[] = {
        {"undriven X before driven X", mapOf(1, {{kRotX, 0}, {kRotX, 1}, {kTransY, 2}}), {0.7f, 1}},
        {"driven Z, undriven Z, then Y",
         mapOf(1, {{kRotZ, 1}, {kRotZ, 0}, {kRotY, 2}, {kTransX, 3}}),
         {0.5f, -0.4f, 0.8f}},
        {"Y, undriven Y, then X, among translations",
         mapOf(1, {{kRotY, 1}, {kTransZ, 2}, {kRotY, 0}, {kRotX, 3}}),
         {0.3f, 0.5f, -0.6f}},
    };
    KaPoseOptions check;
    check.check = true;
    for (auto& k : cases) {
        const int n = int(k.values.size());
        KaFrame truth(1, n), posed(2, n);
        for (int i = 0; i < n; ++i)
            truth.setValueAt(i, k.values[size_t(i)]);
        KtCoordSystem wanted, got;
        KaEvalBodyMap(wanted, truth, KaReadOnlyBodyMapWrapper(&k.map));
        EXPECT_TRUE(
            KaPoseBodyMapTo(wanted, posed, KaWritableBodyMapWrapper(&k.map), nullptr, check))
            << k.label << "\n"
            << testsupport::takeJoinedMessages();
        KaEvalBodyMap(got, posed, KaReadOnlyBodyMapWrapper(&k.map));
        EXPECT_TRUE(close(got, wanted, 1e-5f)) << k.label << "\n" << text(got);
    }
}

TEST(KaPoseBodyMapTest, ARotationAboutNoAxisTakesNoPartInPosing) {
    // An axis code outside X, Y, Z turns nothing when applied; posing neither reads the
    // decomposition with it nor writes its value.
    KaUnlockedBodyMap map = mapOf(1, {{kRotY, 1}});
    map.appendClone(KaRotation(5, 2));
    map.addTransform(kTransX, 3);
    map.addTransform(kRotZ, 4);
    const KaFrame truth = motiontest::frameOf({0.4f, 9, 1.5f, -0.3f});
    KaFrame posed = motiontest::frameOf({0, 9, 0, 0});
    KtCoordSystem wanted, got;
    KaEvalBodyMap(wanted, truth, KaReadOnlyBodyMapWrapper(&map));
    KaPoseOptions check;
    check.check = true;
    EXPECT_TRUE(KaPoseBodyMapTo(wanted, posed, KaWritableBodyMapWrapper(&map), nullptr, check))
        << testsupport::takeJoinedMessages();
    KaEvalBodyMap(got, posed, KaReadOnlyBodyMapWrapper(&map));
    EXPECT_TRUE(close(got, wanted, 1e-5f)) << text(got);
    EXPECT_EQ(posed.value(1), 9.0f);
}

TEST(KaPoseBodyMapTest, PreviousFrameKeepsTheAnglesContinuous) {
    KaUnlockedBodyMap map = mapOf(1, {{kRotZ, 1}});
    KaFrame truth(1, 1), previous(2, 1), posed(3, 1);
    truth.setValueAt(0, 3.3f);
    previous.setValueAt(0, 3.0f);
    KtCoordSystem wanted;
    KaEvalBodyMap(wanted, truth, KaReadOnlyBodyMapWrapper(&map));
    KaPoseBodyMapTo(wanted, posed, KaWritableBodyMapWrapper(&map), &previous, KaPoseOptions());
    EXPECT_NEAR(posed.value(0), 3.3f, 1e-5f) << "near the previous 3.0";
    KaPoseBodyMapTo(wanted, posed, KaWritableBodyMapWrapper(&map), nullptr, KaPoseOptions());
    EXPECT_NEAR(posed.value(0), 3.3f - 2 * 3.1415927f, 1e-5f) << "near 0";
}

TEST(KaPoseBodyMapTest, ValuesPosingCannotChangeStayAsTheyAre) {
    KtCoordSystem wanted;
    wanted.preRotateX(0.3f);
    wanted.preRotateY(-0.6f);
    wanted.setTranslation(KtPoint(1, 2, 3));
    struct Case {
        const char* label;
        KaUnlockedBodyMap map;
        std::vector<int> marked;
        std::vector<float> want; // values 1 .. 4 after posing; every value starts at 9
    } cases[] = {
        {"empty body map", mapOf(1, {}), {}, {9, 9, 9, 9}},
        {"fourth translation",
         mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kTransX, 4}}),
         {},
         {1, 2, 3, 9}},
        {"marked translation", mapOf(1, {{kTransX, 1}, {kTransY, 2}}), {2}, {1, 9, 9, 9}},
        {"undriven rotation and translation",
         mapOf(1, {{kTransZ, 0}, {kRotX, 0}, {kTransX, 1}}),
         {},
         {1, 9, 9, 9}},
    };
    for (auto& k : cases) {
        KaSysVarMarks marks;
        marks.marksInForce = true;
        marks.markedSysVars.insert(k.marked.begin(), k.marked.end());
        KaFrame frame(1, 4);
        frame.fill(9);
        KaPoseBodyMapTo(wanted, frame, KaWritableBodyMapWrapper(&k.map, &marks), nullptr,
                        KaPoseOptions());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(frame.value(i), k.want[size_t(i)], 1e-5f) << k.label << ", value " << i + 1;
    }

    // A combination whose terms are all marked changes nothing; marks that are not in force
    // hold nothing.
    KaUnlockedBodyMap comb;
    comb.addCombTransform(kTransX, intsOf({1, 2}), floatsOf({1, 2}), 0);
    KaSysVarMarks marks;
    marks.markedSysVars = {1, 2};
    KaFrame frame(1, 2);
    frame.fill(9);
    marks.marksInForce = true;
    KaPoseBodyMapTo(wanted, frame, KaWritableBodyMapWrapper(&comb, &marks), nullptr,
                    KaPoseOptions());
    EXPECT_EQ(frame.value(0), 9);
    EXPECT_EQ(frame.value(1), 9);
    marks.marksInForce = false;
    KaPoseBodyMapTo(wanted, frame, KaWritableBodyMapWrapper(&comb, &marks), nullptr,
                    KaPoseOptions());
    EXPECT_NEAR(frame.value(0) + 2 * frame.value(1), 1.0f, 1e-5f);
}

TEST(KaPoseBodyMapTest, CheckReportsWhatThePoseMisses) {
    KtCoordSystem turnedAboutX;
    turnedAboutX.preRotateX(0.5f);
    KtCoordSystem shifted;
    shifted.setTranslation(KtPoint(0, 0.5f, 0));
    struct Case {
        const char* label;
        KaUnlockedBodyMap map;
        const KtCoordSystem* wanted;
        bool ok;
        std::vector<std::string> prefixes; // oldest first
    } cases[] = {
        {"reachable", mapOf(1, {{kRotX, 1}, {kTransY, 2}}), &turnedAboutX, true, {}},
        {"no rotation about X",
         mapOf(1, {{kRotZ, 1}}),
         &turnedAboutX,
         false,
         {"Desired angles = 0.5,0,0\nModified angles = 0,0,0\n",
          "Rotation would be off by 0.5 radians.\n"}},
        {"marked translation",
         mapOf(1, {{kTransY, 3}}),
         &shifted,
         false,
         {"Translation would be off by 0.25 inches.",
          "Desired translation: 0,0.5,0\nActual translation: 0,0.25,0"}},
        {"missing translation axis", mapOf(1, {{kTransX, 1}}), &shifted, true, {}},
    };
    KaSysVarMarks marks;
    marks.marksInForce = true;
    marks.markedSysVars = {3};
    KaPoseOptions check;
    check.check = true;
    for (auto& k : cases) {
        KaFrame frame(1, 3);
        frame.setValueAt(2, 0.25f);
        EXPECT_EQ(KaPoseBodyMapTo(*k.wanted, frame, KaWritableBodyMapWrapper(&k.map, &marks),
                                  nullptr, check),
                  k.ok)
            << k.label;
        std::vector<std::string> got = testsupport::takeInOrder();
        EXPECT_EQ(got, k.prefixes) << k.label;
        EXPECT_EQ(frame.value(2), 0.25f) << k.label;
    }
}

TEST(KaPoseBodyMapTest, StoredPoseDifferenceAddedBackGivesTheFrame) {
    KaSysVarMarks none;
    // Three translations before three rotations (the difference is a pose), and a body map
    // with two rotations (the difference holds angle differences).
    const KaUnlockedBodyMap maps[] = {
        mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotX, 4}, {kRotY, 5}, {kRotZ, 6}}),
        mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotY, 5}, {kRotZ, 6}}),
    };
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    for (const KaUnlockedBodyMap& map : maps)
        for (int mode : {1, 2})
            for (int round = 0; round < 50; ++round) {
                KaFrame a(1, 6), b(2, 6), difference(3, 6), out(4, 6);
                for (int i = 0; i < 6; ++i) {
                    a.setValueAt(i, value(rng));
                    b.setValueAt(i, value(rng));
                }
                if (!map.hasRotationX()) {
                    // Value 4 drives nothing here and stays 0.
                    a.setValueAt(3, 0);
                    b.setValueAt(3, 0);
                }
                KaWritableBodyMapWrapper w(&map, &none);
                KaStorePoseDifference(difference, w, a, b, mode);
                KaAddPoseDifference(out, w, difference, b, mode);
                for (int i = 0; i < 6; ++i)
                    EXPECT_NEAR(out.value(i), a.value(i), 2e-4f)
                        << map.count() << " transforms, mode " << mode << ", round " << round
                        << ", value " << i + 1;
            }
}

TEST(KaPoseBodyMapTest, LocalPosesCopyBetweenDifferentlyNumberedMappings) {
    Chain c;
    // The same bodies with every variable moved up by 20 and nothing marked.
    KaMarkedGraphicMapping target;
    for (int body = 1; body <= 3; ++body) {
        KaUnlockedBodyMap m = *c.mapping.bodyMap(body);
        KtDArray<int> table;
        for (int id = 1; id <= kValues; ++id)
            table.append(id + 20);
        m.remapSysVarIds(table);
        target.addBodyMap(m);
    }
    std::mt19937 rng(7);
    const KaFrame source = randomFrame(rng, 1);
    KaFrame copied(1, 2 * kValues);
    KaCopyLocalPoses(&c.upper, c.mapping, source, &c.upper, target, copied, true);
    for (int body = 1; body <= 3; ++body) {
        KtCoordSystem want, got;
        KaEvalBodyMap(want, source, KaReadOnlyBodyMapWrapper(c.mapping.bodyMap(body)));
        KaEvalBodyMap(got, copied, KaReadOnlyBodyMapWrapper(target.bodyMap(body)));
        EXPECT_TRUE(close(got, want, 2e-4f)) << "body " << body;
    }
    // Without descendants only the first body moves.
    KaFrame single(1, 2 * kValues);
    KaCopyLocalPoses(&c.upper, c.mapping, source, &c.upper, target, single, false);
    for (int i = kValues + 6; i < 2 * kValues; ++i)
        EXPECT_EQ(single.value(i), 0.0f) << "value " << i + 1;

    // Differences over the tree: added onto a base frame of zeros they give the source poses
    // (the target frame's differences are stored body by body).
    KaFrame base(1, 2 * kValues), difference(2, 2 * kValues), sum(3, 2 * kValues);
    for (int body = 1; body <= 3; ++body)
        KaStorePoseDifference(difference, KaWritableBodyMapWrapper(target.bodyMap(body)), copied,
                              base, 1);
    KaAddPoseDifferences(sum, &c.upper, target, difference, base, 1, true);
    for (int body = 1; body <= 3; ++body) {
        KtCoordSystem want, got;
        KaEvalBodyMap(want, copied, KaReadOnlyBodyMapWrapper(target.bodyMap(body)));
        KaEvalBodyMap(got, sum, KaReadOnlyBodyMapWrapper(target.bodyMap(body)));
        EXPECT_TRUE(close(got, want, 5e-4f)) << "difference of body " << body;
    }
}

} // namespace
