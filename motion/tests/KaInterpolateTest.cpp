// Splines through coordinate systems, blending frames body map by body map, filling between key
// frames and resampling: property tests over random poses on a small mapping, and the bad rates
// that must not loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/KtInterpolate.h"
#include "math/KtRotationUtil.h"
#include "math/KtTimecode.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaInterpolate.h"
#include "motion/KaMotion.h"
#include "motion/KtCatmullRomSpline.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using namespace motiontest;

// Draws random poses, knots and frames from fixed-seed generators, runs them through the splines
// and frame blends, and compares the results with values reached another way: the keys themselves,
// a linear blend of two values, or a plain two-pose interpolation. Several tests share
// smallMapping, where the system variable with id n is stored at value index n - 1, so ids 1 to 8
// fill the kValues values of a frame. Each random test seeds its own generator, so the tests can
// run in any order, but adding a draw inside a test changes the data that follows it. The
// resampling tests use no random data: each source value equals its frame id, which shows the
// frame that was picked.
const int kValues = 8;

// Used only in failure messages. std::to_string prints six decimals, enough to show differences of
// the size of the 1e-5 tolerances used with it.
std::string text(const KtCoordSystem& cs) {
    std::string s;
    for (float e : cs.m)
        s += std::to_string(e) + " ";
    return s;
}

// The longest possible rotation vector is 1.44 * sqrt(3), about 2.49 radians, so a single pose
// stays below a half turn, where the axis could point either way. The draws are arguments of one
// call, whose evaluation order C++ leaves open, so no test should expect particular numbers from a
// seed.
KtCoordSystem randomPose(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    KtMatrix3 r;
    // Rotation vectors up to about 1.4 radians per component.
    KtRotationVectorToMatrix3(r, KtPoint(1.44f * d(rng), 1.44f * d(rng), 1.44f * d(rng)));
    KtCoordSystem cs = KtIdentityCoordSystem;
    cs.setRotation(r);
    cs.setTranslation(KtPoint(3 * d(rng), 3 * d(rng), 3 * d(rng)));
    return cs;
}

// n ascending knots with uneven gaps.
KtDArray<float> randomKnots(std::mt19937& rng, int n) {
    // The lower bound keeps the knots strictly ascending: no two coincide, so no segment has zero
    // length to divide by.
    std::uniform_real_distribution<float> gap(0.3f, 3.0f);
    KtDArray<float> knots;
    float t = -2.0f;
    for (int i = 0; i < n; ++i) {
        knots.append(t);
        t += gap(rng);
    }
    return knots;
}

TEST(KtCatmullRomSplineTest, PassesThroughEveryKnot) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        // Runs through 1 to 8 knots, 25 trials for each length, so the single knot and the
        // two-knot spline are covered along with the longer ones.
        const int n = 1 + trial % 8;
        const KtDArray<float> knots = randomKnots(rng, n);
        KtDArray<KtCoordSystem> poses;
        for (int i = 0; i < n; ++i)
            poses.append(randomPose(rng));
        const KtCatmullRomSpline<KtCoordSystem> spline(knots, &poses);
        for (int i = 0; i < n; ++i) {
            KtCoordSystem got = KtIdentityCoordSystem;
            spline.evaluate(got, knots[i]);
            // Rotations are compared as poses with a small tolerance because the spline may reach
            // the key by a calculation that rounds, not by copying it.
            ASSERT_TRUE(close(got, poses[i], 2e-4f))
                << "trial " << trial << " knot " << i << " of " << n << ": " << text(got)
                << " != " << text(poses[i]);
        }
    }
}

TEST(KtCatmullRomSplineTest, ASegmentDependsOnlyOnTheKeysAroundIt) {
    std::mt19937 rng(12);
    for (int trial = 0; trial < 50; ++trial) {
        const KtDArray<float> knots = randomKnots(rng, 6);
        KtDArray<KtCoordSystem> poses, changed;
        for (int i = 0; i < 6; ++i)
            poses.append(randomPose(rng));
        const KtCatmullRomSpline<KtCoordSystem> spline(knots, &poses);
        // This spline is built while its pose list is still empty and evaluated only after the
        // list is filled below. The test therefore counts on the spline reading the poses through
        // the pointer at evaluation time, and the list has to outlive the spline.
        const KtCatmullRomSpline<KtCoordSystem> other(knots, &changed);
        // Between knots 2 and 3 only keys 1 to 4 count; between 0 and 1 only keys 0 to 2.
        const struct {
            // Index of the knot where the segment starts. Segment 4 mirrors segment 0: it ends at
            // the last knot, 5, and uses keys 3 to 5, so keys 0 to 2 can be replaced.
            int segment;
            std::vector<int> replaced;
        } cases[] = {{2, {0, 5}}, {0, {3, 4, 5}}, {4, {0, 1, 2}}};
        for (const auto& c : cases) {
            // Starts each case from the original keys again; otherwise the keys replaced for the
            // previous case would still differ and could lie next to this segment.
            changed = poses;
            for (int i : c.replaced)
                changed[i] = randomPose(rng);
            for (float u : {0.1f, 0.5f, 0.9f}) {
                // Turns the fraction u into a spline parameter, since the knots are unevenly
                // spaced. With knots at 1.0 and 3.0, u = 0.5 gives 2.0.
                const float x = knots[c.segment] + u * (knots[c.segment + 1] - knots[c.segment]);
                KtCoordSystem a = KtIdentityCoordSystem, b = KtIdentityCoordSystem;
                spline.evaluate(a, x);
                other.evaluate(b, x);
                ASSERT_TRUE(close(a, b, 1e-5f)) << "segment " << c.segment << " at " << u;
            }
        }
    }
}

TEST(KtCatmullRomSplineTest, OneKnotIsConstantAndTwoFollowTheGeodesicBeyondThem) {
    KtDArray<float> knots;
    knots.append(0.0f);
    KtDArray<KtCoordSystem> poses;
    KtCoordSystem start = KtIdentityCoordSystem;
    start.setTranslation(KtPoint(1, 0, 0));
    poses.append(start);
    KtCoordSystem got;
    for (float x : {-5.0f, 0.0f, 7.5f}) {
        got = KtIdentityCoordSystem;
        KtCatmullRomSpline<KtCoordSystem>(knots, &poses).evaluate(got, x);
        // Zero tolerance: with a single key there is nothing to blend, so the pose has to come
        // back without even a rounding error, before, at and after the knot.
        EXPECT_TRUE(close(got, start, 0)) << x;
    }
    // A quarter turn about Z and one unit along Y from knot 0 to knot 1: at 2, a half turn.
    knots.append(1.0f);
    KtCoordSystem end = KtIdentityCoordSystem;
    end.setRotationZ(float(M_PI / 2));
    end.setTranslation(KtPoint(1, 1, 0));
    poses.append(end);
    KtCoordSystem want = KtIdentityCoordSystem;
    want.setRotationZ(float(M_PI));
    want.setTranslation(KtPoint(1, 2, 0));
    got = KtIdentityCoordSystem;
    // A new spline is built because both lists have grown, and they need one pose per knot. The
    // parameter 2 lies a whole segment past the last knot, so a spline that stopped at its end key
    // would give the quarter turn and fail.
    KtCatmullRomSpline<KtCoordSystem>(knots, &poses).evaluate(got, 2.0f);
    EXPECT_TRUE(close(got, want, 1e-5f)) << text(got);
}

// Body 1: tx 1, then rz 2, ry 3, rx 4 (three rotations), X scale factor in 5.
// Body 2: rx 6, rz 7 (two rotations), ty 8, and the attribute "grip" kept in a frame tag.
KaGraphicMapping smallMapping() {
    KaGraphicMapping mapping;
    KaUnlockedBodyMap one;
    // Three rotations about three different axes can reach any orientation, so this body takes the
    // path that blends the rotation as a whole. Body 2 has only two and takes the path that blends
    // each value by itself.
    one.setBodyId(1);
    one.addTransform(kTransX, 1);
    one.addTransform(kRotZ, 2);
    one.addTransform(kRotY, 3);
    one.addTransform(kRotX, 4);
    one.setFactorSysVar(0, 5);
    mapping.addBodyMap(one);
    KaUnlockedBodyMap two;
    two.setBodyId(2);
    two.addTransform(kRotX, 6);
    two.addTransform(kRotZ, 7);
    two.addTransform(kTransY, 8);
    // The frame tag that holds this attribute is named from the body id and the attribute name,
    // "body2.grip" in the tag tests below.
    two.attributes().append(KaBodyMapAttribute(KtStr("grip"), 0, 2));
    mapping.addBodyMap(two);
    return mapping;
}

// Values stay between -1 and 1, so the middle rotation of body 1, about Y, keeps well away from a
// quarter turn, where different angle triples describe the same rotation. Tests that compare
// angles after a trip through a rotation depend on that.
KaFrame randomFrame(std::mt19937& rng, int id) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    KaFrame f(id, kValues);
    for (int i = 0; i < kValues; ++i)
        f.setValueAt(i, d(rng));
    return f;
}

// The position is the index of the body map in the mapping, not its body id: position 0 is body 1.
KtCoordSystem localPose(const KaFrame& frame, const KaGraphicMapping& mapping, int position) {
    KtCoordSystem pose;
    KaEvalBodyMap(pose, frame, KaReadOnlyBodyMapWrapper(mapping.bodyMapAt(position)));
    return pose;
}

TEST(KaFrameInterpolateTest, EndsGiveTheInputsAndThreeRotationsTurnAlongTheShortestRotation) {
    const KaGraphicMapping mapping = smallMapping();
    std::mt19937 rng(21);
    for (int trial = 0; trial < 100; ++trial) {
        const KaFrame a = randomFrame(rng, 1), b = randomFrame(rng, 2);
        // Pairs each end of the blend with the frame it must reproduce; the pointer avoids copying
        // the frame into the pair.
        for (const auto& end : {std::make_pair(0.0f, &a), std::make_pair(1.0f, &b)}) {
            KaFrame out(7, kValues);
            out.interpolate(a, b, mapping, false, end.first);
            // The result keeps the id it was created with; blending does not take over the id 1 or
            // 2 of an input.
            EXPECT_EQ(out.id(), 7);
            for (int i = 0; i < kValues; ++i)
                ASSERT_NEAR(out.value(i), end.second->value(i), 2e-5f)
                    << "trial " << trial << " t " << end.first << " value " << i;
        }
        for (float t : {0.25f, 0.5f, 0.8f}) {
            KaFrame out(3, kValues);
            out.interpolate(a, b, mapping, false, t);
            KtMatrix3 ra, rb, want, got;
            KaBodyRotation(ra, a, *mapping.bodyMapAt(0));
            KaBodyRotation(rb, b, *mapping.bodyMapAt(0));
            // The expected rotation is worked out from the two input rotations alone. Comparing
            // matrices instead of angles matters here, since the angles of a rotation on the
            // shortest path do not change linearly with t.
            KtInterpolateRotation(want, ra, rb, t);
            KaBodyRotation(got, out, *mapping.bodyMapAt(0));
            KtCoordSystem wantCs = KtIdentityCoordSystem, gotCs = KtIdentityCoordSystem;
            wantCs.setRotation(want);
            gotCs.setRotation(got);
            ASSERT_TRUE(close(gotCs, wantCs, 1e-4f)) << "trial " << trial << " t " << t;
            // Translations, factors and the two-rotation body blend their values linearly.
            for (int i : {0, 4, 5, 6, 7})
                ASSERT_NEAR(out.value(i), a.value(i) + t * (b.value(i) - a.value(i)), 1e-5f)
                    << "trial " << trial << " value " << i;
        }
    }
}

struct TagCase {
    // Becomes the suffix of the test name, so it has to be unique and made of letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    float t;
    bool mergeTags;
    std::string take;    // the tag "take" of the result, "-" when absent
    std::string note;    // the tag "note"
    std::string grip;    // the attribute tag "body2.grip"
    bool masterTimecode; // whether the result has a master timecode
};

class KaFrameInterpolateTags : public ::testing::TestWithParam<TagCase> {};

// A missing tag comes back as a null string and is turned into "-", which keeps it apart from a
// tag that is present with an empty value.
std::string tagOf(const KaFrame& f, const char* name) {
    const KtStr v = KaFindTag(f.tags(), KtStr(name));
    return v.isNull() ? "-" : v.chars();
}

TEST_P(KaFrameInterpolateTags, TagsAndTimecodeComeFromTheNearerFrameOrBoth) {
    const TagCase& c = GetParam();
    const KaGraphicMapping mapping = smallMapping();
    KaFrame a(1, kValues), b(2, kValues);
    KaSetTag(a.tags(), KtStr("take"), KtStr("1"));
    // Only this frame has a master timecode. Without merging the result follows the nearer frame,
    // so it has one at 0.49 and none at 0.5. With merging at 0.2 it has none, although this frame
    // is nearer.
    a.setMasterTimecode(KtPackTimecode(1, 0, 0, 0, 30));
    KaSetTag(b.tags(), KtStr("note"), KtStr("b"));
    // Attribute tags do not follow the nearer frame: at 0.49 the ordinary tag "note" of b is
    // dropped, yet the grip value is still taken from b, the one frame that has it.
    KaSetTag(b.tags(), KtStr("body2.grip"), KtStr("0.5")); // present in b only
    KaFrame out(5, kValues);
    out.interpolate(a, b, mapping, c.mergeTags, c.t);
    EXPECT_EQ(tagOf(out, "take"), c.take);
    EXPECT_EQ(tagOf(out, "note"), c.note);
    EXPECT_EQ(tagOf(out, "body2.grip"), c.grip);
    EXPECT_EQ(out.hasMasterTimecode(), c.masterTimecode);
}

// The first two rows sit on either side of the switch and show that exactly one half already
// counts as the second frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, KaFrameInterpolateTags,
    ::testing::Values(TagCase{"justBeforeHalfFromA", 0.49f, false, "1", "-", "0.5", true},
                      TagCase{"halfFromB", 0.5f, false, "-", "b", "0.5", false},
                      TagCase{"mergedFromBoth", 0.2f, true, "1", "b", "0.5", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KaFrameInterpolateTest, BothMasterTimecodesGiveTheBlendedTimecode) {
    // 0.75 of the way into timecode frame 10 and 0.25 into frame 11: halfway is frame 11 exactly.
    KaFrame a(1, 0), b(2, 0), out(3, 0);
    // These frames have no values and the mapping is empty, so only the timecode handling is at
    // work.
    a.setMasterTimecode(KtPackTimecode(1, 0, 0, 10, 30));
    a.setMasterFraction(0.75f);
    b.setMasterTimecode(KtPackTimecode(1, 0, 0, 11, 30));
    b.setMasterFraction(0.25f);
    // When both frames have a timecode the blend is the same with and without merging of tags.
    for (bool merge : {false, true}) {
        out.interpolate(a, b, KaGraphicMapping(), merge, 0.5f);
        ASSERT_TRUE(out.hasMasterTimecode());
        KtTimecode tc;
        KtUnpackTimecode(out.masterTimecode(), tc);
        EXPECT_EQ(tc.frame, 11);
        // The positions are 10.75 and 11.25, whose middle is 11.0, so the fraction has to carry
        // into the frame number. All these numbers are exact in binary, which is why zero can be
        // expected.
        EXPECT_FLOAT_EQ(out.masterFraction(), 0.0f);
    }
}

TEST(KaInterpolateBodyMapTest, RotationsNotAboutThreeDifferentAxesBlendEachValue) {
    // Three rotations are not enough if an axis repeats, as in X, Y, X, and four, two or one also
    // fall back to blending by value. The lists have different lengths, so the size in the trace
    // names the case.
    const std::vector<std::vector<int>> axesCases = {
        {kRotX, kRotY, kRotX}, {kRotX, kRotY, kRotZ, kRotX}, {kRotZ}, {kRotY, kRotZ}};
    std::mt19937 rng(61);
    for (const std::vector<int>& axes : axesCases) {
        SCOPED_TRACE(axes.size());
        KaUnlockedBodyMap map;
        map.setBodyId(1);
        for (size_t i = 0; i < axes.size(); ++i)
            map.addTransform(axes[i], int(i) + 1);
        const KaFrame a = randomFrame(rng, 1), b = randomFrame(rng, 2);
        KaFrame out(3, kValues);
        KaInterpolateBodyMap(out, a, b, KaWritableBodyMapWrapper(&map), 0.3f);
        for (size_t i = 0; i < axes.size(); ++i)
            EXPECT_NEAR(out.value(int(i)),
                        a.value(int(i)) + 0.3f * (b.value(int(i)) - a.value(int(i))), 1e-6f)
                << i;
    }
}

TEST(KaInterpolateBodyMapTest, MarkedVariablesAreHeld) {
    const KaGraphicMapping mapping = smallMapping();
    std::mt19937 rng(31);
    const KaFrame a = randomFrame(rng, 1), b = randomFrame(rng, 2);
    KaSysVarMarks marks;
    marks.marksInForce = true;
    // Marks are system variable ids, so these hold value indexes 0 and 5: the translation of body
    // 1 and the first rotation of body 2.
    marks.markedSysVars = {1, 6};
    // Filled with values of its own, so that a held value can be told from one blended or copied
    // from either input.
    KaFrame out = randomFrame(rng, 3);
    const KaFrame before = out;
    KaInterpolateBodyMap(out, a, b, KaWritableBodyMapWrapper(mapping.bodyMapAt(0), &marks), 0.5f);
    KaInterpolateBodyMap(out, a, b, KaWritableBodyMapWrapper(mapping.bodyMapAt(1), &marks), 0.5f);
    EXPECT_EQ(out.value(0), before.value(0));
    EXPECT_EQ(out.value(5), before.value(5));
    // The second rotation of body 2 is still blended although the first is held: a mark stops its
    // own variable, not the whole body.
    EXPECT_NEAR(out.value(6), 0.5f * (a.value(6) + b.value(6)), 1e-6f);
    EXPECT_NEAR(out.value(7), 0.5f * (a.value(7) + b.value(7)), 1e-6f);
}

TEST(KaFrameInterpolateTest, ShorterInputsAreNeverReadPastTheirEnd) {
    const KaGraphicMapping mapping = smallMapping();
    std::mt19937 rng(41);
    const KaFrame full = randomFrame(rng, 2);
    // Three values end in the middle of body 1: its translation and first two rotations are there,
    // the third rotation and the factor are not.
    KaFrame shortA(1, 3);
    for (int i = 0; i < 3; ++i)
        shortA.setValueAt(i, full.value(i));
    KaFrame out(3, kValues);
    out.interpolate(shortA, full, mapping, false, 0.5f);
    // Values past the short input's end read as 0 there, as in evaluation; the two-rotation
    // body and its translation (ids 6 to 8) blend them with the full frame's.
    for (int i = 5; i < kValues; ++i)
        EXPECT_NEAR(out.value(i), 0.5f * full.value(i), 1e-5f) << i;
    // The output can be too short as well. It has room for the translation and first rotation of
    // body 1 only; the rest of the blend has to be dropped without making the frame longer.
    KaFrame shortOut(4, 2);
    shortOut.interpolate(full, full, mapping, true, 0.3f);
    EXPECT_EQ(shortOut.numSysVars(), 2);
    // Both inputs are the same frame, so its values come back at any t.
    EXPECT_NEAR(shortOut.value(1), full.value(1), 1e-5f);
}

TEST(KaSplineFillBodyMotionTest, TwoKeysFillTheFramesBetweenByTwoPointInterpolation) {
    const KaGraphicMapping mapping = smallMapping();
    std::mt19937 rng(51);
    KaMotion motion(kValues, 0);
    // Leaves a hole at 15 between the keys; filling has to pass over it and must not create the
    // frame.
    for (int id = 9; id <= 21; ++id)
        if (id != 15)
            motion.appendFrame(randomFrame(rng, id));
    const KaMotion before = motion;
    KtDArray<int> keys;
    keys.append(10);
    keys.append(20);
    // Body 1 (tx, then rz, ry, rx) reaches every rotation, so the blended rotations come back.
    const KaWritableBodyMapWrapper body(mapping.bodyMapAt(0));
    KaSplineFillBodyMotion(motion, keys, body);
    ASSERT_EQ(motion.numFrames(), before.numFrames());
    EXPECT_EQ(motion.frame(15), nullptr);
    const KtCoordSystem p10 = localPose(*motion.frame(10), mapping, 0);
    const KtCoordSystem p20 = localPose(*motion.frame(20), mapping, 0);
    // The keys and the frames outside them have to stay exactly equal, which also makes the key
    // poses read above valid as inputs to the fill.
    for (int id : {9, 10, 20, 21})
        EXPECT_TRUE(*motion.frame(id) == *before.frame(id)) << id;
    for (int id = 11; id <= 19; ++id) {
        if (id == 15)
            continue;
        KtCoordSystem want;
        // The fraction comes from frame ids, not positions. Frame 16 is only five positions after
        // key 10 because 15 is missing, but its fraction is (16 - 10) / 10 = 0.6.
        KtInterpolateCoordSystem(want, p10, p20, float(id - 10) / 10.0f);
        const KtCoordSystem got = localPose(*motion.frame(id), mapping, 0);
        // The rotation is reachable; the origin only along the body's X translation.
        KtCoordSystem gotRotation = got, wantRotation = want;
        gotRotation.setTranslation(KtPoint());
        wantRotation.setTranslation(KtPoint());
        EXPECT_TRUE(close(gotRotation, wantRotation, 1e-4f)) << id;
        // Values of the other body stay as they were.
        for (int i = 5; i < kValues; ++i)
            EXPECT_EQ(motion.frame(id)->value(i), before.frame(id)->value(i)) << id;
    }
}

// Also checks that the resampled frames are numbered 1, 2, 3 and so on without gaps.
std::vector<float> firstValues(const KaMotion& motion) {
    std::vector<float> v;
    for (int i = 0; i < motion.numFrames(); ++i) {
        EXPECT_EQ(motion.frameAt(i)->id(), i + 1);
        v.push_back(motion.frameAt(i)->value(0));
    }
    return v;
}

TEST(KaResampleMotionTest, PicksTheNearestSourceFrames) {
    KaMotion source(1, 0);
    for (int id = 1; id <= 10; ++id) {
        KaFrame f(id, 1);
        f.setValueAt(0, float(id));
        source.appendFrame(f);
    }
    KaMotion down;
    EXPECT_TRUE(KaResampleMotion(down, source, 24.0f, 30.0f));
    // Frame n takes source frame int(n * 30 / 24 + 0.5): 1 gives int(1.75) = 1, 2 gives int(3.0) =
    // 3, and 8 gives int(10.5) = 10. Frame 9 would need source frame 11, past the end, so there
    // are eight.
    EXPECT_EQ(firstValues(down), (std::vector<float>{1, 3, 4, 5, 6, 8, 9, 10}));

    KaMotion up;
    EXPECT_TRUE(KaResampleMotion(up, source, 60.0f, 30.0f));
    // At a ratio of 0.5 each source frame is used twice; frame 20 still gives int(10.5) = 10,
    // while 21 would give 11.
    ASSERT_EQ(up.numFrames(), 20);
    EXPECT_EQ(up.frame(3)->value(0), 2.0f); // k = int(3 * 0.5 + 0.5)
}

TEST(KaResampleMotionTest, RatesThatAreNotPositiveAndFiniteAreErrors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    KaMotion source(1, 0);
    source.appendFrame(KaFrame(1, 1));
    source.appendFrame(KaFrame(100, 1));
    // Two rows have valid rates but an unusable ratio. 1e-30 / 3e38 is too small for a float and
    // becomes 0, so the source position would never advance. 1 / 1e6 would spread the 100 source
    // frames over about 100 million.
    const struct {
        const char* name;
        float destination, source;
    } cases[] = {{"zeroDestination", 0, 30},
                 {"negativeDestination", -24, 30},
                 {"nanDestination", nan, 30},
                 {"infiniteDestination", inf, 30},
                 {"zeroSource", 24, 0},
                 {"negativeSource", 24, -30},
                 {"nanSource", 24, nan},
                 {"infiniteSource", 24, inf},
                 {"ratioUnderflows", 3e38f, 1e-30f},
                 {"tooManyFrames", 1e6f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the newest message checked below comes from this call.
        KtDefaultMessageList.clear();
        KaMotion destination;
        EXPECT_FALSE(KaResampleMotion(destination, source, c.destination, c.source));
        EXPECT_EQ(destination.numFrames(), 0);
        EXPECT_TRUE(testsupport::newestIsError());
    }
    // The message list is global; the expected errors must not be left for later tests.
    KtDefaultMessageList.clear();
}

} // namespace
