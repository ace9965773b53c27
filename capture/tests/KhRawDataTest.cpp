// The in-memory raw capture data: copies and comparisons, glob sorting, adding and appending
// frames, adding cameras and stepping between stored frames.
#include "capture/KhRawData.h"

#include <gtest/gtest.h>

#include <vector>

#include "RawDataTestUtil.h"
#include "toolkit/testsupport/MessageTestSupport.h"

using namespace capturetest;

namespace {

// Collects the y keys in stored order, so a sorted camera can be checked with one vector
// comparison.
std::vector<float> ys(const KhRDCamera& c) {
    std::vector<float> out;
    for (int i = 0; i < c.globs.count(); ++i)
        out.push_back(c.globs[i].y);
    return out;
}

// Equality looks at the globs alone, so two cameras with different numbers can still be equal.
TEST(KhRDCamera, CopyKeepsNumberAndGlobsComparisonIgnoresNumber) {
    KhRDCamera a = camera(2, {{12, 100.5f, 200.25f}, {3, 5, 7.25f}});
    KhRDCamera b(a);
    EXPECT_EQ(2, b.number);
    EXPECT_TRUE(a == b);
    KhRDCamera c = camera(9, {});
    c = a;
    EXPECT_EQ(2, c.number);
    c.number = 5;
    EXPECT_TRUE(a == c);
    // The count was 3. Had the assignment shared the globs, a would change along with c and the
    // two would still be equal.
    c.globs[1].pixelCount = 4;
    EXPECT_FALSE(a == c);
    // The first glob matches, so only the differing glob count makes these unequal.
    EXPECT_FALSE(a == camera(2, {{12, 100.5f, 200.25f}}));

    KtList<KhRDGlob> list;
    list.append(KhRDGlob{1, 2, 3});
    list.append(KhRDGlob{4, 5, 6});
    // c already holds two globs. The count of 2 below shows that setGlobs replaces them; appending
    // would give 4.
    c.setGlobs(list);
    ASSERT_EQ(2, c.globs.count());
    EXPECT_EQ(4, c.globs[1].pixelCount);
    EXPECT_EQ(6.0f, c.globs[1].y);
}

TEST(KhRDCamera, SortGlobsOrdersByY) {
    struct Case {
        const char* name;
        std::vector<float> in, out;
    };
    const Case cases[] = {
        {"three", {5, 1, 3}, {1, 3, 5}},
        {"empty", {}, {}},
        {"one", {4}, {4}},
        {"equal keys", {2, 2, 1, 2}, {1, 2, 2, 2}},
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        KhRDCamera cam(1);
        for (float y : c.in)
            cam.globs.append(KhRDGlob{1, 0, y});
        cam.sortGlobs();
        EXPECT_EQ(c.out, ys(cam)) << c.name;
    }
    // A large camera of equal and sorted keys does not recurse deeply.
    KhRDCamera big(1);
    // Sized once: appending one at a time reallocates on every glob.
    big.globs.resize(100000);
    // The keys run 7, 1, 2, 7, 4, 5, 7, 7, 8 and so on: a third are equal and the rest already
    // ascend, which is the input that drives a naive quicksort to a depth near the glob count.
    for (int i = 0; i < 100000; ++i)
        big.globs[i] = KhRDGlob{1, 0, float(i % 3 == 0 ? 7 : i)};
    big.sortGlobs();
    for (int i = 1; i < big.globs.count(); ++i)
        ASSERT_LE(big.globs[i - 1].y, big.globs[i].y);
}

TEST(KhRDFrame, CameraCountAssignmentAndComparison) {
    // Camera k of a built frame holds k globs, so three cameras give 1 + 2 + 3 = 6.
    KhRDFrame f = frame(4, 3);
    EXPECT_EQ(6, f.globCount());
    f.setCameraCount(1);
    EXPECT_EQ(1, f.cameraCount());
    // Growing again does not bring the dropped cameras back: new slots are null until a camera is
    // stored in them, so callers must check before dereferencing.
    f.setCameraCount(3);
    EXPECT_EQ(nullptr, f.cameras[1]);
    EXPECT_EQ(nullptr, f.cameras[2]);

    KhRDFrame withTime = frame(4, 2, 12345);
    // The target starts with another number, fewer cameras and no timecode, so the assignment has
    // to change all three.
    KhRDFrame g = frame(8, 1);
    g = withTime;
    EXPECT_EQ(4, g.number);
    EXPECT_FALSE(g.noTimecode);
    EXPECT_TRUE(g == withTime);
    // Same number and globs as withTime, so the inequality below comes from the timecode alone.
    // The assignment must also set noTimecode back.
    g = frame(4, 2);
    EXPECT_TRUE(g.noTimecode);
    EXPECT_FALSE(g == withTime);

    KhRDFrame other = frame(4, 2);
    other.number = 99; // numbers are not compared
    EXPECT_TRUE(g == other);
    other.cameras[1]->globs[0].x += 1;
    EXPECT_FALSE(g == other);
    // The first two cameras are identical; the extra third one makes the frames unequal.
    EXPECT_FALSE(g == frame(4, 3));
    KhRDFrame copy(withTime);
    EXPECT_TRUE(copy == withTime);
}

// Frame n is stored at index n - 1 and the gaps hold null. Frame 3 alone gives a list of three
// slots but a frameCount of 1, so the two counts must not be confused.
TEST(KhRawData, AddFrameCountsEachSlotOnce) {
    KhRawData d;
    d.addFrame(frame(3, 2));
    EXPECT_EQ(3, d.frames.count());
    EXPECT_EQ(1, d.frameCount);
    EXPECT_EQ(2, d.cameraCount);
    EXPECT_EQ(nullptr, d.frames[0]);
    d.addFrame(frame(3, 2, 77)); // replaces, not counted again
    EXPECT_EQ(1, d.frameCount);
    EXPECT_FALSE(d.frames[2]->noTimecode);
    d.addFrame(frame(1, 2));
    EXPECT_EQ(2, d.frameCount);
    EXPECT_EQ(3, d.firstFrameNumber() + 2);

    KtMessageMark mark = KtDefaultMessageList.mark();
    // Numbers start at 1, so 0 has no slot. The frame is refused with an error and the count stays
    // as it was.
    d.addFrame(frame(0, 2));
    EXPECT_TRUE(KtDefaultMessageList.errorSince(mark));
    EXPECT_EQ("Invalid frame number.", takeJoinedMessages());
    EXPECT_EQ(2, d.frameCount);

    KhRDFrame changed = frame(3, 2);
    changed.cameras[0]->globs.resize(0);
    EXPECT_TRUE(d.setFrame(changed));
    EXPECT_EQ(0, d.frames[2]->cameras[0]->globs.count());
    // setFrame only replaces a stored frame. Slot 2 exists but is empty, so the call returns
    // false.
    EXPECT_FALSE(d.setFrame(frame(2, 2)));
}

TEST(KhRawData, CopyAssignmentAndEquality) {
    KhRawData d = take({1, 2, 5}, 2);
    d.form = KhRDBinaryForm;
    KhRawData copy(d);
    EXPECT_TRUE(copy == d);
    EXPECT_EQ(KhRDBinaryForm, copy.form);
    EXPECT_EQ(nullptr, copy.frames[2]);
    // The copy owns its own frames; equal contents must not come from shared pointers.
    EXPECT_NE(d.frames[0], copy.frames[0]);
    KhRawData other = take({1}, 4);
    other = d;
    EXPECT_TRUE(other == d);
    auto& same = other;
    // Self-assignment must keep the frames, which an operator that clears its target before
    // copying would lose.
    other = same;
    EXPECT_TRUE(other == d);
    other.frames[4]->cameras[1]->globs[1].y = -1;
    EXPECT_FALSE(other == d);
    // Both hold two frames, so equality has to compare the slots and not just the counts.
    EXPECT_FALSE(take({1, 2}, 2) == take({1, 3}, 2));

    d.clear();
    EXPECT_EQ(0, d.frames.count());
    EXPECT_EQ(0, d.cameraCount);
    // Clearing drops the frames and the camera count but leaves the chosen file form alone.
    EXPECT_EQ(KhRDBinaryForm, d.form);
}

TEST(KhRawData, AppendNumbersTheOtherFramesOn) {
    std::initializer_list<int> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    KhRawData d = take(ten, 3);
    KhRawData other = take({1, 2, 3}, 3);
    other.frames[0]->timecode = 555;
    other.frames[0]->noTimecode = false;
    d.append(other);
    ASSERT_EQ(13, d.frames.count());
    EXPECT_EQ(13, d.frameCount);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(11 + i, d.frames[10 + i]->number);
        // This holds although the numbers differ, because frame comparison ignores them.
        EXPECT_TRUE(*d.frames[10 + i] == *other.frames[i]);
    }
    EXPECT_EQ(555, d.frames[10]->timecode);

    KhRawData four = take({1, 2}, 4);
    KhRawData before(four);
    // Camera counts must match, here 4 against 2. The refused append leaves the target unchanged.
    four.append(take({1}, 2));
    EXPECT_EQ("Cannot append raw data with differing number of cameras.", takeJoinedMessages());
    EXPECT_TRUE(four == before);
    EXPECT_EQ(2, four.frameCount);

    KhRawData empty;
    // Data without frames takes over the camera count of the other, and its frames keep the
    // numbers 2 and 4.
    empty.append(take({2, 4}, 2));
    EXPECT_TRUE(empty == take({2, 4}, 2));
    EXPECT_EQ(2, empty.cameraCount);
    EXPECT_EQ(2, empty.frameCount);

    KhRawData gap = take({1, 3}, 1);
    // New numbers are offset by the slot count, not by frameCount: 3 slots plus frame 2 gives
    // frame 5, and slot 4 stays empty.
    gap.append(take({2}, 1));
    EXPECT_EQ(5, gap.frames.count());
    EXPECT_EQ(nullptr, gap.frames[3]);
    EXPECT_EQ(5, gap.frames[4]->number);
}

TEST(KhRawData, AddCamerasGivesEveryFrameEmptyCameras) {
    KhRawData d = take({1, 3}, 3);
    d.addCameras(2);
    EXPECT_EQ(5, d.cameraCount);
    // Frame 2 was never added, so its slot is null and addCameras has to step over it.
    for (int i : {0, 2}) {
        ASSERT_EQ(5, d.frames[i]->cameraCount());
        EXPECT_EQ(4, d.frames[i]->cameras[3]->number);
        EXPECT_EQ(5, d.frames[i]->cameras[4]->number);
        EXPECT_EQ(0, d.frames[i]->cameras[4]->globs.count());
        EXPECT_EQ(3, d.frames[i]->cameras[2]->globs.count());
    }
}

TEST(KhRawData, SteppingBetweenStoredFrames) {
    KhRawData d = take({2, 5, 9}, 1);
    struct Case {
        int f, previous, next;
    };
    // The start need not be a stored frame or lie within the list: 7 gives 5 and 9, and 20 gives 9
    // and 0. A result of 0 means there is no such frame.
    const Case cases[] = {{7, 5, 9}, {5, 2, 9}, {9, 5, 0}, {2, 0, 5},
                          {1, 0, 2}, {3, 2, 5}, {20, 9, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.previous, d.previousFrameNumber(c.f)) << c.f;
        EXPECT_EQ(c.next, d.nextFrameNumber(c.f)) << c.f;
    }
    EXPECT_EQ(2, d.firstFrameNumber());
    KhRawData empty;
    EXPECT_EQ(0, empty.firstFrameNumber());
    EXPECT_EQ(0, empty.previousFrameNumber(4));
    EXPECT_EQ(0, empty.nextFrameNumber(4));
}

} // namespace
