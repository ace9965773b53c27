// Motions and frames: construction, search and stepping, frame edits, merging and the rates.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaMotion.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// A motion with frames of the given ids, each with two values: id and 10 x id.
KaMotion motionWithIds(const std::vector<int>& ids) {
    // Callers pass their ids in ascending order, because frames are appended here and not sorted
    // in by insertFrame.
    KaMotion motion;
    for (int id : ids) {
        KaFrame f(id, 2);
        // The first value records the id the frame was built with, which originsOf reads back
        // after an edit has renumbered it. The second makes the columns distinguishable: the frame
        // with id 2 holds 2 and 20.
        f.setValueAt(0, float(id));
        f.setValueAt(1, float(10 * id));
        motion.appendFrame(f);
    }
    return motion;
}

// A null KtStr gets its own text, so a check can tell a missing tag from an empty one, and
// std::string is not built from a null pointer.
std::string str(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.chars());
}

// Walks by position and not by id, so the result also shows the order of the frames and any id
// held twice.
std::vector<int> idsOf(const KaMotion& motion) {
    std::vector<int> ids;
    for (int i = 0; i < motion.numFrames(); ++i)
        ids.push_back(motion.frameAt(i)->id());
    return ids;
}

// The first value of every frame: which original frame sits where.
std::vector<int> originsOf(const KaMotion& motion) {
    std::vector<int> origins;
    for (int i = 0; i < motion.numFrames(); ++i)
        origins.push_back(int(motion.frameAt(i)->value(0)));
    return origins;
}

KtDArray<int> array(const std::vector<int>& v) {
    KtDArray<int> a;
    for (int x : v)
        a.append(x);
    return a;
}

class KaMotionTest : public ::testing::Test {
protected:
    // The list is shared by the whole process. Clearing it on both sides keeps newestText() from
    // returning a message that another test left behind.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KaMotionTest, EmptyMotionFindsNothing) {
    KaMotion motion;
    EXPECT_EQ(motion.tag(), 0x987654);
    EXPECT_EQ(motion.form(), 1);
    EXPECT_EQ(motion.frame(1), nullptr);
    // An id search that finds nothing gives -1, while a frame lookup gives a null pointer. Callers
    // have to test for the one that fits.
    EXPECT_EQ(motion.nextFrameId(1, 1), -1);
    EXPECT_EQ(motion.previousFrameId(1, 1), -1);
    EXPECT_EQ(motion.nearestFrameId(1, KaMotion::later), -1);
    EXPECT_EQ(motion.countFrames(0, 100), 0);
    EXPECT_EQ(motion.deleteFrames(array({1, 2}), true), 0);
}

TEST_F(KaMotionTest, SteppingBetweenIds) {
    // The ids have gaps, so the searches can start from an id that is present (5) and from one
    // that is absent (4). From 4 the next frame is 5 and the index is 2, the place of the first id
    // that is not below 4. The count over 2..9 takes in 3, 5 and 9, so the upper end belongs to
    // the range.
    KaMotion m = motionWithIds({1, 3, 5, 9});
    const struct {
        const char* what;
        int got;
        int want;
    } cases[] = {
        {"next of 5", m.nextFrameId(5, 1), 9},
        {"next of 4", m.nextFrameId(4, 1), 5},
        {"next of 5 by 0", m.nextFrameId(5, 0), 5},
        {"second next of 1", m.nextFrameId(1, 2), 5},
        {"next beyond", m.nextFrameId(9, 1), -1},
        {"second previous of 5", m.previousFrameId(5, 2), 1},
        {"previous of 1", m.previousFrameId(1, 1), -1},
        {"count 2..9", m.countFrames(2, 9), 3},
        {"index of 4", m.frameIndex(4), 2},
        {"run end of 1", m.runEnd(1), 1},
        {"next free after 3", m.nextFreeFrameId(3), 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    // 7 lies two away from both 5 and 9, so the second argument decides the tie. With 5 and 10 the
    // distances are 2 and 3, and 5 wins whichever way the tie would go.
    KaMotion n = motionWithIds({5, 9});
    EXPECT_EQ(n.nearestFrameId(7, KaMotion::later), 9);
    EXPECT_EQ(n.nearestFrameId(7, KaMotion::earlier), 5);
    KaMotion o = motionWithIds({5, 10});
    EXPECT_EQ(o.nearestFrameId(7, KaMotion::later), 5);
    EXPECT_EQ(o.nearestFrameId(7, KaMotion::earlier), 5);
    // Ids 1, 2 and 3 are consecutive, so the run from 1 ends at 3 and the first free id after 0 is
    // 4. That is also the one id missing between 1 and 5.
    KaMotion run = motionWithIds({1, 2, 3, 5});
    EXPECT_EQ(run.runEnd(1), 3);
    EXPECT_EQ(run.nextFreeFrameId(0), 4);
    KtDArray<int> missing;
    run.missingFrameIds(missing, 1, 5);
    ASSERT_EQ(missing.count(), 1);
    EXPECT_EQ(missing[0], 4);
}

TEST_F(KaMotionTest, InsertKeepsIdsAscendingAndPlacesAnEqualIdAfter) {
    KaMotion m = motionWithIds({1, 3, 5});
    KaFrame four(4, 2);
    m.insertFrame(four);
    EXPECT_EQ(idsOf(m), (std::vector<int>{1, 3, 4, 5}));
    KaFrame three(3, 2);
    // The value 33 marks the new frame. Finding it at index 2, behind the old frame with id 3 at
    // index 1, proves the order of the two equal ids.
    three.setValueAt(0, 33);
    m.insertFrame(three);
    EXPECT_EQ(idsOf(m), (std::vector<int>{1, 3, 3, 4, 5}));
    EXPECT_EQ(m.frameAt(2)->value(0), 33.0f);
    KaFrame last(8, 2);
    m.insertFrame(last);
    EXPECT_EQ(idsOf(m).back(), 8);
}

// idsAfter tells how the remaining frames are numbered and originsAfter which frames they are. The
// two differ where closing gaps renumbers: after deleting 2 and 4 from 1..6, the frames 1, 3, 5
// and 6 carry the ids 1, 2, 3 and 4.
struct DeleteCase {
    const char* label;
    std::vector<int> ids;
    bool closeGaps;
    std::vector<int> idsAfter;
    std::vector<int> originsAfter;
    int result;
};

class KaMotionDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(KaMotionDeleteTest, DeletesListedIds) {
    const DeleteCase& c = GetParam();
    KaMotion m = motionWithIds({1, 2, 3, 4, 5, 6});
    // This case needs a motion that already lacks id 4 and is picked by its label, so renaming the
    // label in the table would silently give it the full motion.
    if (c.label == std::string("GapClosedForAbsentId"))
        m = motionWithIds({1, 2, 3, 5, 6});
    EXPECT_EQ(m.deleteFrames(array(c.ids), c.closeGaps), c.result);
    EXPECT_EQ(idsOf(m), c.idsAfter);
    EXPECT_EQ(originsOf(m), c.originsAfter);
}

// The result is not simply the number of frames removed. With 4 listed but absent, no frame goes,
// yet closing its gap counts as 1 and moves 5 and 6 down to 4 and 5. An id past the last frame,
// such as 9, adds nothing.
const DeleteCase deleteCases[] = {
    {"ClosingGaps", {2, 4}, true, {1, 2, 3, 4}, {1, 3, 5, 6}, 2},
    {"KeepingGaps", {2, 4}, false, {1, 3, 5, 6}, {1, 3, 5, 6}, 2},
    {"GapClosedForAbsentId", {4}, true, {1, 2, 3, 4, 5}, {1, 2, 3, 5, 6}, 1},
    {"BeyondTheLastId", {6, 9}, false, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 1},
    {"EmptyList", {}, true, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 0},
};

INSTANTIATE_TEST_SUITE_P(Lists, KaMotionDeleteTest, ::testing::ValuesIn(deleteCases),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the table and made of letters, digits or underscores, as GoogleTest
                             // demands.
                             return std::string(info.param.label);
                         });

TEST_F(KaMotionTest, RangeDeletionsAndKeeping) {
    KaMotion a = motionWithIds({1, 2, 3, 4, 5, 6, 7});
    // The ends of a range may come in either order. 6 and 2 with a step of 2 remove the ids 2, 4
    // and 6.
    a.deleteFrameRange(6, 2, 2, false);
    EXPECT_EQ(idsOf(a), (std::vector<int>{1, 3, 5, 7}));
    KaMotion b = motionWithIds({1, 2, 3, 4, 5, 6, 7});
    // Keeps 3..5 and drops the rest. Closing the gaps also covers the one in front, so the kept
    // frames start again at id 1.
    b.keepFrameRange(5, 3, true);
    EXPECT_EQ(idsOf(b), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(originsOf(b), (std::vector<int>{3, 4, 5}));
    KaMotion c = motionWithIds({1, 2, 3, 4, 5, 6, 7});
    c.deleteEvenFrames(1, 7, false);
    EXPECT_EQ(idsOf(c), (std::vector<int>{1, 3, 5, 7}));
    KaMotion d = motionWithIds({1, 2, 3, 4, 5, 6, 7});
    // Odd refers to the id and not to the place within the range: inside 2..6 the frames 3 and 5
    // go, and 1 and 7 stay because they lie outside.
    d.deleteOddFrames(2, 6, false);
    EXPECT_EQ(idsOf(d), (std::vector<int>{1, 2, 4, 6, 7}));
}

TEST_F(KaMotionTest, ReverseRenumberShiftAndChange) {
    KaMotion m = motionWithIds({3, 4});
    // Ids are mirrored within the given range and not within the frames present: an id becomes 1 +
    // 10 - id, so 3 turns into 8 and 4 into 7. The frames then swap places to keep the ids
    // ascending, and a single frame moves too.
    m.reverseFrames(1, 10);
    EXPECT_EQ(idsOf(m), (std::vector<int>{7, 8}));
    EXPECT_EQ(originsOf(m), (std::vector<int>{4, 3}));
    KaMotion single = motionWithIds({3});
    single.reverseFrames(1, 10);
    EXPECT_EQ(idsOf(single), (std::vector<int>{8}));

    KaMotion r = motionWithIds({2, 4, 6});
    // With true the list holds one new id for each frame present. With false, as below, it holds
    // one for each id of the range 1..5, so the second and fourth entries renumber frames 2 and 4,
    // and the zeros stand at ids without a frame.
    r.renumberFrames(2, 6, array({10, 11, 12}), true);
    EXPECT_EQ(idsOf(r), (std::vector<int>{10, 11, 12}));
    KaMotion s = motionWithIds({2, 4});
    s.renumberFrames(1, 5, array({0, 20, 0, 40, 0}), false);
    EXPECT_EQ(idsOf(s), (std::vector<int>{20, 40}));

    KaMotion t = motionWithIds({1, 2, 3});
    t.shiftFrameIds(2, 3, 5);
    EXPECT_EQ(idsOf(t), (std::vector<int>{1, 7, 8}));
    // Giving frame 1 the id 9 also moves it behind 7 and 8, so a frame's index does not survive a
    // change of id.
    t.changeFrameId(1, 9);
    EXPECT_EQ(idsOf(t), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(originsOf(t), (std::vector<int>{2, 3, 1}));
}

TEST_F(KaMotionTest, AppendExtractMergeAndCopy) {
    KaMotion a = motionWithIds({1, 2});
    KaMotion b = motionWithIds({5, 7});
    // The appended ids are shifted by one common amount: 5 and 7 become 3 and 5, which keeps the
    // distance between them. The returned 3 is the id the first appended frame received.
    EXPECT_EQ(a.appendMotionAtEnd(b), 3);
    EXPECT_EQ(idsOf(a), (std::vector<int>{1, 2, 3, 5}));

    KaMotion part;
    a.extractFrames(part, 2, 4);
    EXPECT_EQ(idsOf(part), (std::vector<int>{2, 3}));
    EXPECT_EQ(part.numSysVars(), 2);

    KaMotion x = motionWithIds({1, 4, 6});
    KaMotion y = motionWithIds({2, 4, 9});
    // The 44 tells the two frames with id 4 apart after the merge. Note that insertFrame puts an
    // equal id behind the existing one, while mergeMotion puts it in front.
    y.frame(4)->setValueAt(0, 44);
    x.mergeMotion(y);
    EXPECT_EQ(idsOf(x), (std::vector<int>{1, 2, 4, 4, 6, 9}));
    EXPECT_EQ(originsOf(x)[2], 44) << "of two equal ids the other motion's frame comes first";
    EXPECT_TRUE(y.isEmpty());

    KaMotion dest = motionWithIds({2});
    // With its first value set to 0, the old frame 2 of dest can be recognized. The origins 1 and
    // 2 afterwards show that the copy replaced it and was not added beside it.
    dest.frame(2)->setValueAt(0, 0);
    x.copyFramesTo(1, 2, dest);
    EXPECT_EQ(idsOf(dest), (std::vector<int>{1, 2}));
    EXPECT_EQ(originsOf(dest), (std::vector<int>{1, 2}));

    KaMotion copy(x);
    EXPECT_TRUE(copy == x);
    // Changing one value of the copy must make the two unequal. If they shared their frames, both
    // would change and still compare equal.
    copy.frameAt(0)->setValueAt(1, -1);
    EXPECT_FALSE(copy == x);
}

TEST_F(KaMotionTest, FrameCopiesCarryTagsAndTimecodesButEqualityIgnoresTheFraction) {
    KaFrame f(3, 2);
    KaSetTag(f.tags(), "$$tc_side", "123");
    f.setMasterTimecode(77);
    f.setMasterFraction(0.5f);
    KaFrame g(f);
    EXPECT_EQ(str(KaFindTag(g.tags(), "$$tc_side")), std::string("123"));
    EXPECT_TRUE(g == f);
    g.setMasterFraction(0.25f);
    EXPECT_TRUE(g == f);
    g.clearMasterTimecode();
    EXPECT_FALSE(g == f);
    KaFrame h;
    h = f;
    // Setting a tag to a null string removes it, and once the last tag is gone the list itself is
    // a null pointer.
    KaSetTag(h.tags(), "$$tc_side", KtStr());
    EXPECT_EQ(h.tags(), nullptr);
    EXPECT_FALSE(h == f);
    KaFrame nan(1, 1);
    // Equality compares values as floats and not as bits, so a frame holding NaN differs even from
    // its own copy.
    nan.setValueAt(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(nan == KaFrame(nan));

    KaFrame merged(1, 0);
    KaSetTag(merged.tags(), "a", "1");
    KaFrame other(1, 0);
    KaSetTag(other.tags(), "a", "2");
    KaSetTag(other.tags(), "b", "3");
    std::set<KtStr> exclude{KtStr("b")};
    // Both frames have a tag "a", so the incoming value is kept under the new name "a2". The
    // excluded "b" is not taken over.
    merged.mergeTags(other, &exclude);
    EXPECT_EQ(str(KaFindTag(merged.tags(), "a2")), std::string("2"));
    EXPECT_TRUE(KaFindTag(merged.tags(), "b").isNull());
}

TEST_F(KaMotionTest, SystemVariablesAndRemapping) {
    KaMotion m = motionWithIds({1, 2});
    // Changing the count also resizes the frames already present, and the value they gain is 0.
    m.setNumSysVars(3);
    EXPECT_EQ(m.frameAt(0)->numSysVars(), 3);
    EXPECT_EQ(m.frameAt(0)->value(2), 0.0f);
    // Each entry is the 1-based number of the variable that supplies that position, and the length
    // of the list becomes the new count. Frame 2 held 2, 20 and 0, so {2, 1} leaves it with 20 and
    // 2.
    m.remapSysVars(array({2, 1}));
    EXPECT_EQ(m.numSysVars(), 2);
    EXPECT_EQ(m.frameAt(1)->value(0), 20.0f);
    EXPECT_EQ(m.frameAt(1)->value(1), 2.0f);

    KaAnalyzedFrame record;
    record.frameId = 5;
    record.values.append({1, 1.5f});
    // One value against two variables is refused with a message, and no frame is added. With the
    // second value appended the same record is accepted and creates frame 5.
    m.setAnalyzedFrame(record);
    EXPECT_EQ(newestText(),
              "The shipped analyzed frame's number of system variables (1) does not match the "
              "current motion's number of system variables (2).");
    EXPECT_EQ(m.numFrames(), 2);
    record.values.append({2, 2.5f});
    m.setAnalyzedFrame(record);
    ASSERT_NE(m.frame(5), nullptr);
    EXPECT_EQ(m.frame(5)->value(1), 2.5f);
}

TEST_F(KaMotionTest, RatesAreTagsWithLimits) {
    KaMotion m;
    float rate = 0;
    m.setFrameRate(29.97f);
    // The rate is kept as text with six decimals. The float nearest to 29.97 prints as 29.969999,
    // so the value read back is compared with a tolerance.
    EXPECT_EQ(str(m.tag("FRAME_RATE")), std::string("29.969999"));
    EXPECT_TRUE(m.frameRate(&rate));
    EXPECT_FLOAT_EQ(rate, 29.97f);
    // A rate of 0 leaves an empty frame rate tag and not a null one, while the timecode rate below
    // stores "0.000000". Reading either one back reports that there is no rate.
    m.setFrameRate(0);
    EXPECT_FALSE(m.frameRate(&rate));
    EXPECT_EQ(str(m.tag("FRAME_RATE")), std::string(""));
    m.setTimecodeRate(0);
    EXPECT_EQ(str(m.tag("TIMECODE_RATE")), std::string("0.000000"));
    EXPECT_FALSE(m.timecodeRate(&rate));
    m.setTag("TIMECODE_RATE", "inf");
    EXPECT_FALSE(m.timecodeRate(nullptr));

    KaMotion a(2, 3), b(2, 3);
    a.setFrameRate(30.0f);
    EXPECT_FALSE(a == b);
    // Rates are compared as numbers with a tolerance: 30.00005 is a different float from 30, yet
    // the motions count as equal.
    b.setTag("FRAME_RATE", "30.00005");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(KaMotion::bytes(3, 10), (std::pair<long long, long long>(400, 40)));
}

TEST(KaMotionBodyTest, BodyVariesWhenAVariableOfItsMapChanges) {
    KaGraphicMapping mapping;
    // Variable numbers in a map are 1-based. Body 1 follows the second and third values of a
    // frame's three...
    mapping.addBodyMap(motiontest::mapOf(1, {{motiontest::kTransX, 1}, {motiontest::kRotZ, 2}}));
    mapping.addBodyMap(motiontest::mapOf(2, {{motiontest::kRotX, 0}}));
    mapping.addBodyMap(motiontest::mapOf(3, {{motiontest::kRotX, 9}}));
    // Builds a motion of three variables from bare value lists and numbers the frames 1, 2, 3 and
    // so on, since each frame needs an id of its own.
    auto motionOf = [](std::initializer_list<std::initializer_list<float>> frames) {
        KaMotion m(3, 0);
        int id = 1;
        for (auto values : frames) {
            KaFrame f = motiontest::frameOf(values);
            f.setId(id++);
            m.appendFrame(f);
        }
        return m;
    };
    // The change in a later frame comes after two equal frames, so comparing just the first two
    // would miss it.
    struct Case {
        const char* label;
        KaMotion motion;
        int body;
        bool varies;
    } cases[] = {
        {"no frames", KaMotion(3, 0), 1, false},
        {"constant values", motionOf({{1, 2, 3}, {1, 2, 3}}), 1, false},
        {"other body's variable changes", motionOf({{1, 2, 3}, {1, 2, 4}}), 1, false},
        {"own variable changes in a later frame", motionOf({{1, 2, 3}, {1, 2, 3}, {1, 2.5f, 3}}), 1,
         true},
        {"body without map", motionOf({{1, 2, 3}, {4, 5, 6}}), 5, false},
        {"map without variables", motionOf({{1, 2, 3}, {4, 5, 6}}), 2, false},
        {"variable beyond the frames", motionOf({{1, 2, 3}, {4, 5, 6}}), 3, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.motion.bodyVaries(k.body, mapping), k.varies) << k.label;
}

} // namespace
