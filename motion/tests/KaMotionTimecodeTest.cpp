// Timecode groups of frames, subframe fractions and timecode restriping.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"

namespace {

// Checks timecode on single frames first, then on whole motions: named groups and their tag text,
// interpolation, lookup of a frame range, subframe fractions and restriping. Most motion tests
// build their input from a short list of frame codes in hour 1, run one operation on the motion
// and read the master timecode or fraction back frame by frame. The refusal tests also compare the
// motion with a copy taken beforehand and match the exact message, so rewording a message breaks
// them.
int tc(int h, int m, int s, int f, int rate = 0) {
    return KtPackTimecode(h, m, s, f, rate);
}

// Frames 1..n; codes[i] < 0 leaves frame i + 1 without master timecode, else frame codes[i]
// of hour 1.
KaMotion motionWithCodes(const std::vector<int>& codes) {
    KaMotion motion;
    for (size_t i = 0; i < codes.size(); ++i) {
        // Frame numbers start at 1 while frameAt() counts from 0, so codes[i] lands on frameAt(i),
        // whose number is i + 1.
        KaFrame f(int(i) + 1, 1);
        if (codes[i] >= 0)
            f.setMasterTimecode(tc(1, 0, 0, codes[i]));
        motion.appendFrame(f);
    }
    return motion;
}

std::vector<float> fractionsOf(const KaMotion& motion) {
    std::vector<float> out;
    for (int i = 0; i < motion.numFrames(); ++i)
        out.push_back(motion.frameAt(i)->masterFraction());
    return out;
}

TEST(KaFrameTimecodeGroups, masterAndTaggedGroups) {
    KaFrame f(1, 0);
    const KtStr master("master"), cam("cam");
    EXPECT_FALSE(f.hasTimecode(master));
    EXPECT_FALSE(f.hasTimecode(cam));
    // Both groups get the same fraction but different codes, so a mix-up between master and cam
    // shows in the packed values.
    f.setTimecode(master, tc(1, 2, 3, 4), 0.5f);
    f.setTimecode(cam, tc(1, 0, 0, 12), 0.5f);
    EXPECT_TRUE(f.hasTimecode(master));
    EXPECT_EQ(f.timecode(master), tc(1, 2, 3, 4));
    // A group other than master lives in a tag named "$$tc_" plus the group name, as text with
    // four decimals of fraction: frame 12 with 0.5 gives "12.5000".
    EXPECT_EQ(std::string(KaFindTag(f.tags(), KtStr("$$tc_cam")).chars()), "01:00:00:12.5000");
    int packed = 0;
    float fraction = 0;
    ASSERT_TRUE(f.getTimecode(cam, packed, fraction));
    EXPECT_EQ(packed, tc(1, 0, 0, 12));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    EXPECT_FLOAT_EQ(f.timecodeFraction(master), 0.5f);

    // Writing the tag directly bypasses setTimecode. Text that does not parse means the frame has
    // no timecode for that group, yet collectTimecodeGroups still lists "bad", because it goes by
    // the tag's presence and not its content.
    KaSetTag(f.tags(), KtStr("$$tc_bad"), KtStr("not a timecode"));
    EXPECT_FALSE(f.hasTimecode(KtStr("bad")));
    std::set<KtStr> groups;
    f.collectTimecodeGroups(groups);
    EXPECT_EQ(groups, (std::set<KtStr>{KtStr("master"), KtStr("cam"), KtStr("bad")}));

    f.removeTimecode(cam);
    f.removeTimecode(master);
    EXPECT_FALSE(f.hasTimecode(cam));
    EXPECT_FALSE(f.hasTimecode(master));
    EXPECT_EQ(f.timecode(master), tc(1, 2, 3, 4)); // the int stays
}

// Halfway between 5.75 and 6.25 is 6.0, so the result must be frame 6 with fraction 0, not frame 5
// with fraction 1.
TEST(KaFrameTimecodeGroups, interpolationCarriesIntoTheLaterTimecode) {
    KaFrame a(1, 0), b(2, 0);
    a.setTimecode(KtStr("master"), tc(1, 0, 0, 5), 0.75f);
    b.setTimecode(KtStr("master"), tc(1, 0, 0, 6), 0.25f);
    int packed = 0;
    // Starts at a value no fraction can have, so an output left unwritten cannot pass for the
    // expected 0.
    float fraction = -1;
    KaFrame::interpolateTimecode(packed, fraction, a, b, 0.5f);
    EXPECT_EQ(packed, tc(1, 0, 0, 6));
    EXPECT_FLOAT_EQ(fraction, 0.0f);
}

TEST(KaMotionTimecodes, groupsAndFrameRange) {
    // Frame 1 has no timecode; frames 2, 3 and 4 carry codes 3, 4 and 5.
    KaMotion motion = motionWithCodes({-1, 3, 4, 5});
    EXPECT_TRUE(motion.hasTimecodeGroup(KtStr("master")));
    EXPECT_FALSE(motion.hasTimecodeGroup(KtStr("cam")));
    // One frame carrying the group is enough for the whole motion to have it.
    motion.frameAt(0)->setTimecode(KtStr("cam"), tc(2, 0, 0, 0), 0.0f);
    EXPECT_TRUE(motion.hasTimecodeGroup(KtStr("cam")));

    // The bounds need not occur in the motion: codes 4 to 9 match only 4 and 5, which gives frame
    // numbers 3 to 4, counted from 1. A span that matches no frame, such as 6 to 9 below, comes
    // back invalid.
    KaFrameRange r = motion.frameRangeForTimecodes(tc(1, 0, 0, 4), tc(1, 0, 0, 9));
    EXPECT_FALSE(r.invalid);
    EXPECT_EQ(r.first, 3);
    EXPECT_EQ(r.last, 4);
    EXPECT_TRUE(motion.frameRangeForTimecodes(tc(1, 0, 0, 6), tc(1, 0, 0, 9)).invalid);
    EXPECT_TRUE(KaMotion().frameRangeForTimecodes(0, tc(2, 0, 0, 0)).invalid);
    EXPECT_TRUE(KaMotion().hasTimecodeGroup(KtStr("master")) == false);
}

struct SubframeCase {
    const char* name;
    std::vector<int> codes;
    std::vector<float> fractions; // expected; empty: unchanged (all zero)
};

class KaMotionSubframes : public ::testing::TestWithParam<SubframeCase> {};

TEST_P(KaMotionSubframes, fractionsFollowTheRuns) {
    const SubframeCase& c = GetParam();
    KaMotion motion = motionWithCodes(c.codes);
    motion.computeAllSubframes();
    std::vector<float> want =
        c.fractions.empty() ? std::vector<float>(c.codes.size(), 0.0f) : c.fractions;
    std::vector<float> got = fractionsOf(motion);
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the size of
    // one.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "frame " << i + 1;
}

// A run is a stretch of frames sharing one code. Frame k of n in a run, from 0, gets (k + 0.5) /
// n: 0.125, 0.375, 0.625, 0.875 for four frames and 0.25, 0.75 for two. With only two runs,
// neither has a neighbour on both sides, and the fractions stay 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, KaMotionSubframes,
    ::testing::Values(SubframeCase{"fourPerTimecodeFrame",
                                   {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2},
                                   {0.125f, 0.375f, 0.625f, 0.875f, 0.125f, 0.375f, 0.625f, 0.875f,
                                    0.125f, 0.375f, 0.625f, 0.875f}},
                      SubframeCase{"twoPerTimecodeFrame",
                                   {0, 0, 1, 1, 2, 2},
                                   {0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f}},
                      SubframeCase{"onlyFirstAndLastRuns", {0, 0, 1, 1}, {}},
                      SubframeCase{"noTimecode", {-1, -1, -1}, {}}),
    [](const ::testing::TestParamInfo<SubframeCase>& info) { return info.param.name; });

TEST(KaMotionRestripe, fillsMissingAndCorrectsOffLineFrames) {
    // At 30 motion frames per second against a 30 rate timecode, each frame advances the code by
    // one, so the uncoded fifth frame must receive 4.
    KaMotion motion = motionWithCodes({0, 1, 2, 3, -1});
    KtMessageList list;
    ASSERT_TRUE(motion.restripeTimecode(-1, &list, 30.0f, 30.0f));
    for (int i = 0; i < 5; ++i) {
        KtTimecode t;
        KtUnpackTimecode(motion.frameAt(i)->masterTimecode(), t);
        EXPECT_EQ(t.frame, i) << i;
        EXPECT_EQ(t.hour, 1);
    }

    // The first three codes put frame 4 at code 3, but it holds 4. Tolerance 0 refuses that
    // one-frame correction, while -1 sets no limit and the code becomes 3.
    KaMotion off = motionWithCodes({0, 1, 2, 4});
    const KaMotion before = off;
    // The list has already been through the call above; the mark limits the error test to what
    // this call adds.
    KtMessageMark m = list.mark();
    EXPECT_FALSE(off.restripeTimecode(0, &list, 30.0f, 30.0f));
    ASSERT_TRUE(list.errorSince(m));
    EXPECT_EQ(std::string(list.first()->text().chars()),
              "Restripe timecode failed closeness requirement of 0 timecode frame(s).");
    EXPECT_TRUE(off == before);
    ASSERT_TRUE(off.restripeTimecode(-1, &list, 30.0f, 30.0f));
    KtTimecode t;
    KtUnpackTimecode(off.frameAt(3)->masterTimecode(), t);
    EXPECT_EQ(t.frame, 3);
}

// Each refusal must return false, report its message and leave the motion equal to its copy. The
// last case shows that a frame without timecode counts as a failure under a tolerance of 2, though
// -1 would fill it in.
TEST(KaMotionRestripe, refusals) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        float frameRate;
        int tolerance;
        const char* message;
    } cases[] = {
        {"noFrames", {}, 30.0f, -1, "At least one frame of the motion must have timecode."},
        {"noTimecode", {-1, -1}, 30.0f, -1, "At least one frame of the motion must have timecode."},
        {"noFrameRate", {0, 1}, 0.0f, -1, "Unable to determine the frame rate of the motion."},
        {"missingUnderTolerance",
         {0, -1},
         30.0f,
         2,
         "Restripe timecode failed closeness requirement of 2 timecode frame(s)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaMotion motion = motionWithCodes(c.codes);
        const KaMotion before = motion;
        // A new list for each case, so first() cannot return a message from an earlier one.
        KtMessageList list;
        KtMessageMark m = list.mark();
        EXPECT_FALSE(motion.restripeTimecode(c.tolerance, &list, 30.0f, c.frameRate));
        ASSERT_TRUE(list.errorSince(m));
        EXPECT_EQ(std::string(list.first()->text().chars()), c.message);
        EXPECT_TRUE(motion == before);
    }
}

TEST(KaMotionRestripe, frameRateTagStandsInForZero) {
    KaMotion motion = motionWithCodes({0, 0, 1, 1, 2, 2});
    // The zero passed as the last argument makes the restripe use this rate. 60 frames per second
    // over 30 timecode frames puts two motion frames on each code, hence i / 2 and the fractions
    // 0.25 and 0.75.
    motion.setFrameRate(60.0f);
    KtMessageList list;
    ASSERT_TRUE(motion.restripeTimecode(-1, &list, 30.0f, 0.0f));
    for (int i = 0; i < 6; ++i) {
        KtTimecode t;
        KtUnpackTimecode(motion.frameAt(i)->masterTimecode(), t);
        EXPECT_EQ(t.frame, i / 2) << i;
        EXPECT_NEAR(motion.frameAt(i)->masterFraction(), i % 2 ? 0.75f : 0.25f, 1e-5f) << i;
    }
}

} // namespace
