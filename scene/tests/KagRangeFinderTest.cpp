// Frame numbering: an animation's own frame functions and the searches over a tree of
// sub-animations, each against a brute-force scan of every frame id; the frame rule down the
// tree; conversions between the numberings of one tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "AnimTestSupport.h"

using namespace animtest;

namespace {

// Inserts one frame per id, in rising order because a set iterates that way. An empty set gives a
// motion that exists but has no frames, a case the random trees need.
KaMotion motionOfSet(const std::set<int>& ids) {
    KaMotion m;
    m.setNumSysVars(1);
    for (int id : ids)
        m.insertFrame(KaFrame(id, 1));
    return m;
}

// An animation tree built at random, with the frame ids every animation shows in its own
// numbering and the brute-force answers over the tree.
class RandomTree {
public:
    // The same seed always gives the same tree. With a depth of 2 and at most two sub-animations
    // each, a tree has between 1 and 7 animations on up to three levels.
    explicit RandomTree(unsigned seed) : _random(seed) {
        _root = make(nullptr, 0);
        grow(_root, 2);
    }
    KagAnim* root() const { return _root; }
    const std::vector<KagAnim*>& all() const { return _all; }

    // The frames of the animation and its subtree, in its numbering, below 1 left out.
    std::set<int> treeFrames(KagAnim* a) const {
        // Starts from the animation's own ids and adds those of each sub-animation, shifted by its
        // offset. The cut below 1 happens at every level: frame 2 under an offset of -5 becomes -3
        // and is dropped there, even if the next offset up is 10 and would have raised it to 7.
        std::set<int> t = _own.at(a);
        for (KagAnim* s : a->subAnimations)
            for (int f : treeFrames(s))
                if (f + s->frameOffset >= 1)
                    t.insert(f + s->frameOffset);
        return t;
    }
    const std::set<int>& ownFrames(KagAnim* a) const { return _own.at(a); }

private:
    // Creates one animation and sets its parent, but does not enter it in the parent's list; grow
    // does that, and both links are needed for searches down and conversions up.
    KagAnim* make(KagAnim* parent, int offset) {
        _anims.emplace_back(new KagAnim());
        KagAnim* a = _anims.back().get();
        a->parent = parent;
        a->frameOffset = offset;
        std::set<int> ids;
        // Some animations have no motion, some an empty one, most a few frames with gaps.
        const int kind = int(_random() % 6);
        if (kind > 1)
            for (int id = 1; id <= 15; ++id)
                if (_random() % 3 == 0)
                    ids.insert(id);
        if (kind != 0) {
            // The animation gets a raw pointer, so the motion is held through a unique_ptr: growth
            // of the vector moves the pointers and leaves the motions where they are.
            _motions.emplace_back(new KaMotion(motionOfSet(ids)));
            a->setMotion(_motions.back().get());
        }
        // Recorded for animations without a motion too, as an empty set, so that the lookups with
        // at() never throw for an animation of this tree.
        _own[a] = ids;
        _all.push_back(a);
        return a;
    }
    void grow(KagAnim* a, int depth) {
        if (depth == 0)
            return;
        const int n = int(_random() % 3);
        for (int i = 0; i < n; ++i) {
            // The offset lies between -5 and 10, so some frames fall below 1 in the parent's
            // numbering. The cast to int comes before the subtraction, which would otherwise wrap
            // round in unsigned arithmetic.
            KagAnim* s = make(a, int(_random() % 16) - 5);
            a->subAnimations.push_back(s);
            grow(s, depth - 1);
        }
    }

    std::mt19937 _random;
    // Declared before the animations and therefore destroyed after them, so no animation outlives
    // the motion it points to.
    std::vector<std::unique_ptr<KaMotion>> _motions;
    std::vector<std::unique_ptr<KagAnim>> _anims;
    std::map<KagAnim*, std::set<int>> _own;
    std::vector<KagAnim*> _all;
    KagAnim* _root;
};

// The smallest id strictly above f, or -1 if there is none. For {1, 2, 5}, 2 gives 5, 5 gives -1
// and -3 gives 1.
int after(const std::set<int>& s, int f) {
    auto it = s.upper_bound(std::max(f, 0));
    return it == s.end() ? -1 : *it;
}

// The largest id strictly below f. lower_bound stops at the first id not below f, so its
// predecessor is the answer; for {1, 2, 5}, 9 gives 5 and 1 gives -1. An empty set also ends at
// begin() and gives -1.
int before(const std::set<int>& s, int f) {
    auto it = s.lower_bound(f);
    return it == s.begin() ? -1 : *std::prev(it);
}

// A frame that exists is its own nearest. If one side has no frame the other side wins, and if
// both lack one the result is -1. Direction matters only at equal distance: for {1, 5} and frame
// 3, 0 picks 5 and 1 picks 1.
int nearest(const std::set<int>& s, int f, int direction) {
    if (s.count(f) && f >= 1)
        return f;
    const int p = before(s, f), n = after(s, f);
    if (p == -1 || n == -1)
        return p == -1 ? n : p;
    if (f - p != n - f)
        return f - p < n - f ? p : n;
    return direction == 0 ? n : p;
}

} // namespace

TEST(KagAnimFrameSearch, OwnAndTreeSearchesAgreeWithABruteForceScan) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        RandomTree tree(seed);
        for (KagAnim* a : tree.all()) {
            // Names the seed in every failure message, so that the failing tree can be built
            // again.
            SCOPED_TRACE(::testing::Message() << "seed " << seed);
            const std::set<int>& own = tree.ownFrames(a);
            const std::set<int> all = tree.treeFrames(a);
            KagDefaultRangeFinder finder;
            EXPECT_EQ(own.empty() ? -1 : *own.begin(), a->firstFrame());
            EXPECT_EQ(own.empty() ? -1 : *own.rbegin(), a->lastFrame());
            EXPECT_EQ(all.empty() ? -1 : *all.begin(), a->treeFirstFrame());
            EXPECT_EQ(all.empty() ? -1 : *all.rbegin(), a->treeLastFrame());
            EXPECT_EQ(!all.empty(), a->hasTreeFrames());
            // Own ids end at 15 and two offsets add at most 20, so no tree frame lies above 35.
            // The scan thus passes the last frame, and it starts below 1 to cover -1, 0 and other
            // negative input.
            for (int f = -3; f <= 40; ++f) {
                SCOPED_TRACE(::testing::Message() << "frame " << f);
                EXPECT_EQ(after(own, f), a->nextFrame(f));
                EXPECT_EQ(before(own, f), a->previousFrame(f));
                EXPECT_EQ(own.count(f) != 0, a->hasFrame(f));
                EXPECT_EQ(after(all, f), rangeNext(finder, a, f));
                EXPECT_EQ(before(all, f), a->treePreviousFrame(f));
                EXPECT_EQ(all.count(f) != 0 && f >= 1, a->isTreeFrame(f));
                EXPECT_EQ(own.count(f) != 0, rangeIsOwnFrame(finder, a, f));
                // Only 0 and 1 are valid here, since another direction aborts on a tie, as the
                // death test below checks.
                for (int d : {0, 1}) {
                    EXPECT_EQ(nearest(all, f, d), a->nearestTreeFrame(f, d));
                    EXPECT_EQ(nearest(own, f, d), a->nearestOwnFrame(f, d));
                }
                // A start of -1 means no frame and stays -1, whereas other starts below 1 step to
                // the first frame of the tree.
                EXPECT_EQ(f == -1 ? -1 : after(all, f), a->treeStep(f, 1)) << "one step";
                // Zero steps test the animation's own frames, not those of the tree, so a frame
                // shown only by a sub-animation gives -1.
                EXPECT_EQ(f == -1 || !own.count(f) ? -1 : f, a->treeStep(f, 0)) << "no step";
                for (int b = f; b <= f + 12; b += 4) {
                    int count = 0;
                    for (int t : all)
                        if (t >= std::max(f, 1) && t <= b)
                            ++count;
                    // A bound of -1 makes both counting functions return 0, even where the plain
                    // count finds frames: from -1 to 3 with a frame at 1, the count is 1 but 0 is
                    // wanted. hasTreeFrameIn has no such exception and is compared with the plain
                    // count.
                    const int want = f == -1 || b == -1 ? 0 : count;
                    EXPECT_EQ(want, rangeCount(finder, a, f, b)) << "to " << b;
                    EXPECT_EQ(want, a->countTreeFrames(f, b)) << "to " << b;
                    EXPECT_EQ(count > 0, a->hasTreeFrameIn(f, b)) << "to " << b;
                }
            }
        }
    }
}

TEST(KagAnimFrameSearch, FramesWithGapsAlone) {
    KaMotion motion = motionOf({1, 2, 5});
    KagAnim a;
    a.setMotion(&motion);
    struct Case {
        const char* name;
        int got, want;
    };
    // Both ends of a counted range belong to it, so 2 to 5 counts two frames. Stepping past the
    // last frame uses up one step: from 5 the first step gives -1 and the second arrives at 1.
    const Case cases[] = {
        {"next after 2", a.nextFrame(2), 5},
        {"next after 5", a.nextFrame(5), -1},
        {"next after 0", a.nextFrame(0), 1},
        {"previous of 5", a.previousFrame(5), 2},
        {"previous of 4", a.previousFrame(4), 2},
        {"previous of 1", a.previousFrame(1), -1},
        {"previous of 9", a.previousFrame(9), 5},
        {"last", a.lastFrame(), 5},
        {"nearest to 3", a.nearestTreeFrame(3), 2},
        {"count 2 to 5", a.countTreeFrames(2, 5), 2},
        {"count 6 to 9", a.countTreeFrames(6, 9), 0},
        {"one step off the end", a.treeStep(5, 1), -1},
        {"two steps wrap to the first", a.treeStep(5, 2), 1},
        {"zero steps on a frame", a.treeStep(2, 0), 2},
        {"zero steps off a frame", a.treeStep(3, 0), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, c.got) << c.name;
    EXPECT_FALSE(a.hasFrame(3));

    KagDefaultRangeFinder finder;
    // Stepping through own frames follows the same pattern as treeStep: no start gives -1, one
    // step off the end gives -1, and two steps from 5 wrap to 1. From 1, two steps pass 2 and
    // reach 5.
    EXPECT_EQ(-1, rangeStepOwn(finder, &a, -1, 1));
    EXPECT_EQ(-1, rangeStepOwn(finder, &a, 5, 1));
    EXPECT_EQ(1, rangeStepOwn(finder, &a, 5, 2));
    EXPECT_EQ(5, rangeStepOwn(finder, &a, 1, 2));
}

TEST(KagAnimFrameSearch, SubAnimationFramesCountWithTheirOffset) {
    // With an offset of 10 the frames 1, 2 and 5 appear in the parent as 11, 12 and 15. The parent
    // has no motion, so each tree frame found here comes from the sub-animation.
    KaMotion motion = motionOf({1, 2, 5});
    KagAnim parent, sub;
    sub.setMotion(&motion);
    sub.parent = &parent;
    sub.frameOffset = 10;
    parent.subAnimations.push_back(&sub);
    EXPECT_EQ(11, parent.treeFirstFrame());
    EXPECT_EQ(15, parent.treeLastFrame());
    EXPECT_EQ(12, parent.treePreviousFrame(13));
    EXPECT_TRUE(parent.isTreeFrame(15));
    // The zero-step check looks at the animation's own frames only.
    EXPECT_EQ(-1, parent.treeStep(11, 0));
    // Not the same question as treeFirstFrame, which gives 11 for this tree.
    EXPECT_EQ(1, parent.treeLowestFrame());

    std::map<KagAnim*, std::pair<int, int>> table;
    KagDefaultRangeFinder finder;
    // One call on the parent fills the entry of the sub-animation as well. Each range is in the
    // numbering of its own animation, hence 1 to 5 for one and 11 to 15 for the other.
    frameRangeTable(finder, table, &parent);
    EXPECT_EQ(std::make_pair(1, 5), table[&sub]);
    EXPECT_EQ(std::make_pair(11, 15), table[&parent]);
}

TEST(KagAnimFrameSearch, EmptyAnimationsHaveNoFrames) {
    KaMotion empty;
    KagAnim none, withEmpty;
    withEmpty.setMotion(&empty);
    // An animation without a motion and one whose motion is empty must give the same answers.
    for (KagAnim* a : {&none, &withEmpty}) {
        KagDefaultRangeFinder finder;
        EXPECT_EQ(-1, a->firstFrame());
        EXPECT_EQ(-1, a->lastFrame());
        EXPECT_EQ(-1, rangeLast(finder, a));
        EXPECT_EQ(-1, a->nearestTreeFrame(3));
        EXPECT_EQ(-1, a->treeStep(1, 1));
        EXPECT_EQ(0, a->countTreeFrames(1, 10));
        EXPECT_FALSE(a->hasTreeFrames());
        EXPECT_FALSE(a->hasOwnFrames());
        // "None" is not a frame of a tree without frames.
        EXPECT_FALSE(a->isTreeFrame(-1));
        EXPECT_FALSE(rangeIsOwnFrame(finder, a, -1));
    }
}

TEST(KagAnimFrameSearch, TiesGoByDirection) {
    KaMotion motion = motionOf({1, 5});
    KagAnim a;
    a.setMotion(&motion);
    EXPECT_EQ(5, a.nearestTreeFrame(3));
    EXPECT_EQ(1, a.nearestTreeFrame(3, 1));
    EXPECT_EQ(5, a.nearestOwnFrame(3, 0));
    EXPECT_EQ(1, a.nearestOwnFrame(3, 1));
    // Without a tie the direction is never read.
    EXPECT_EQ(5, a.nearestTreeFrame(4, 7));
}

TEST(KagAnimFrameSearchDeathTest, TieWithABadDirectionAborts) {
    KaMotion motion = motionOf({1, 5});
    KagAnim a;
    a.setMotion(&motion);
    // The tie is needed to reach the check of the direction: frame 3 is two away from both 1 and
    // 5. The values 2 and -1 lie just outside the valid pair.
    EXPECT_DEATH(a.nearestTreeFrame(3, 2), "Invalid search direction\\.");
    EXPECT_DEATH(a.nearestOwnFrame(3, -1), "Invalid search direction\\.");
}

TEST(KagAnimFrameSearch, FrameRateComesFromTheMotion) {
    KaMotion motion = motionOf({1});
    KagAnim a;
    a.setMotion(&motion);
    a.updateFrameRate();
    // A rate of -1 stands for a motion that gives none; a tag of 0 is treated the same way below.
    // The animation's field is refreshed by updateFrameRate, so the test calls it after each
    // change to the motion.
    EXPECT_FLOAT_EQ(-1, a.frameRate);
    motion.setFrameRate(30);
    a.updateFrameRate();
    EXPECT_FLOAT_EQ(30, a.frameRate);
    motion.setTag(KtStr("FRAME_RATE"), KtStr("0"));
    a.updateFrameRate();
    EXPECT_FLOAT_EQ(-1, a.frameRate);
}

// The frame rule down the tree.

TEST(KagAnimSetFrame, SubAnimationsShowTheParentsFrameLessTheirOffset) {
    KagAnim root, sub, subSub;
    root.subAnimations.push_back(&sub);
    sub.parent = &root;
    sub.frameOffset = 10;
    sub.subAnimations.push_back(&subSub);
    subSub.parent = &sub;
    subSub.frameOffset = 3;
    struct Case {
        int frame, sub, subSub;
    };
    // Each level takes its offset from the frame of the level above, and a result below 1 shows as
    // -1. Frame 25 gives 25 - 10 = 15 and 15 - 3 = 12; frame 11 gives 1, then -2, which becomes
    // -1.
    for (const Case& c : {Case{25, 15, 12}, Case{11, 1, -1}, Case{5, -1, -1}, Case{0, -1, -1},
                          Case{-1, -1, -1}}) {
        root.setFrame(c.frame);
        EXPECT_EQ(c.frame, root.currentFrame());
        EXPECT_EQ(c.sub, sub.currentFrame()) << c.frame;
        EXPECT_EQ(c.subSub, subSub.currentFrame()) << c.frame;
    }
    // The last case left the root at -1, so a frame is set again. Changing the offset then updates
    // the whole subtree at once: 25 - 20 = 5, and 5 - 3 = 2 below it.
    root.setFrame(25);
    sub.setFrameOffset(20);
    EXPECT_EQ(5, sub.currentFrame());
    EXPECT_EQ(2, subSub.currentFrame());
    sub.setFrameOffset(30);
    EXPECT_EQ(-1, sub.currentFrame());
    // A root has no parent to take the frame from.
    root.setFrameOffset(4);
    EXPECT_EQ(25, root.currentFrame());
}

TEST(KagAnimFrameConversion, OffsetsAddUpAlongThePath) {
    KagAnim root, a, b, c;
    a.parent = &root;
    a.frameOffset = 10;
    b.parent = &a;
    b.frameOffset = 3;
    c.parent = &root;
    c.frameOffset = -2;
    root.subAnimations = {&a, &c};
    a.subAnimations = {&b};
    // Going up adds offsets, 5 + 3 + 10 = 18, and going down subtracts them.
    EXPECT_EQ(18, toAncestorFrame(&root, &b, 5));
    EXPECT_EQ(8, toAncestorFrame(&a, &b, 5));
    EXPECT_EQ(5, fromAncestorFrame(&root, &b, 18));
    // Goes up to the common ancestor and down again: 5 + 13 = 18, then 18 - (-2) = 20. Note that
    // convertFrame takes the frame before the target animation, while convertTime takes the time
    // last.
    EXPECT_EQ(20, convertFrame(&root, &b, 5, &c));
    EXPECT_FLOAT_EQ(18.25f, toAncestorTime(&root, &b, 5.25f));
    EXPECT_FLOAT_EQ(5.25f, fromAncestorTime(&root, &b, 18.25f));
    EXPECT_FLOAT_EQ(20.5f, convertTime(&root, &b, &c, 5.5f));
    EXPECT_FLOAT_EQ(19.75f, convertTime(&root, &b, &c, 4.75f));
    EXPECT_EQ(7, frameInDescendant(&root, &root, 7));
    // The descendant's own offset is not taken off, only those between it and the ancestor: 20 -
    // 10 = 10 here, and 20 unchanged for a direct child. An animation outside the subtree gives
    // -1.
    EXPECT_EQ(10, frameInDescendant(&root, &b, 20));
    EXPECT_EQ(20, frameInDescendant(&root, &c, 20));
    EXPECT_EQ(-1, frameInDescendant(&a, &c, 20));
    // The second argument is the one tested as the ancestor of the first.
    EXPECT_TRUE(isAncestorOf(&b, &root));
    EXPECT_TRUE(isAncestorOf(&b, &a));
    EXPECT_FALSE(isAncestorOf(&root, &b));
    EXPECT_FALSE(isAncestorOf(&c, &a));
}
