// Motion groups: handles and nodes copy whole subtrees, and assigning between nodes of
// different child counts leaves exactly the source's shape.
#include <gtest/gtest.h>

#include <string>

#include "motion/KaMotion.h"
#include "motion/KaMotionGroup.h"

namespace {

// A motion of one frame whose single value marks where it came from.
KaMotion markedMotion(float mark) {
    KaMotion motion;
    KaFrame frame(1, 1);
    frame.setValueAt(0, mark);
    motion.appendFrame(frame);
    return motion;
}

float markOf(const KaMotionGroup& group) {
    return group.motion() ? group.motion()->frameAt(0)->value(0) : -1.0f;
}

// The node's shape and marks, e.g. "1(10(100),11)"; "-" stands for a node without motion.
std::string describe(const KaMotionGroup& group) {
    std::string s = group.motion() ? std::to_string(int(markOf(group))) : "-";
    if (group.numChildren() > 0) {
        s += '(';
        for (int i = 0; i < group.numChildren(); ++i) {
            if (i)
                s += ',';
            s += describe(group.child(i));
        }
        s += ')';
    }
    return s;
}

// A node marked mark with n children marked mark * 10 + i, each without children.
KaMotionGroup flatGroup(int mark, int n) {
    KaMotionGroup group;
    group.setMotion(markedMotion(float(mark)));
    group.children().resize(n);
    for (int i = 0; i < n; ++i)
        group.child(i).setMotion(markedMotion(float(mark * 10 + i)));
    return group;
}

// Three levels: 1 with children 10 (child 100) and 11, plus an empty node.
KaMotionGroup threeLevels() {
    KaMotionGroup group = flatGroup(1, 2);
    group.child(0).children().resize(1);
    group.child(0).child(0).setMotion(markedMotion(100.0f));
    group.children().resize(3);
    return group;
}

TEST(KaMotionGroupTest, CopiedHandleKeepsTheWholeTreeWhenTheFirstIsCleared) {
    KaMotionGroupRef first(threeLevels());
    KaMotionGroupRef copy(first);
    EXPECT_EQ(describe(*copy), "1(10(100),11,-)");
    EXPECT_NE(copy->motion(), first->motion());
    EXPECT_NE(&copy->child(0).child(0), &first->child(0).child(0));

    first->clear();
    EXPECT_EQ(describe(*first), "-");
    EXPECT_EQ(describe(*copy), "1(10(100),11,-)");

    KaMotionGroupRef assigned;
    assigned = copy;
    copy->child(0).child(0).setMotion(markedMotion(7.0f));
    EXPECT_EQ(describe(*assigned), "1(10(100),11,-)");
}

struct AssignCase {
    const char* name;
    int targetChildren;
    int sourceChildren;
};

class KaMotionGroupAssignTest : public ::testing::TestWithParam<AssignCase> {};

TEST_P(KaMotionGroupAssignTest, TargetTakesTheSourceShapeAndMarks) {
    const AssignCase& c = GetParam();
    KaMotionGroup source = flatGroup(2, c.sourceChildren);
    KaMotionGroup target = flatGroup(3, c.targetChildren);
    target.child(0).children().resize(2); // grandchildren the source does not have
    target = source;
    EXPECT_EQ(describe(target), describe(source));
    EXPECT_EQ(target.numChildren(), c.sourceChildren);
    for (int i = 0; i < target.numChildren(); ++i)
        EXPECT_NE(target.child(i).motion(), source.child(i).motion());

    KaMotionGroupRef ref(flatGroup(3, c.targetChildren));
    KaMotionGroupRef sourceRef(source);
    ref = sourceRef;
    EXPECT_EQ(describe(*ref), describe(source));
}

INSTANTIATE_TEST_SUITE_P(ChildCounts, KaMotionGroupAssignTest,
                         ::testing::Values(AssignCase{"fewerOntoMore", 5, 2},
                                           AssignCase{"moreOntoFewer", 2, 5},
                                           AssignCase{"sameCount", 3, 3},
                                           AssignCase{"noneOntoSome", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KaMotionGroupTest, AssignedMotionIsACopyOfItsOwn) {
    KaMotionGroup source;
    source.setMotion(markedMotion(5.0f));
    KaMotionGroup target;
    target.assign(source);
    ASSERT_NE(target.motion(), nullptr);
    EXPECT_NE(target.motion(), source.motion());
    target.clearMotion();
    EXPECT_EQ(target.motion(), nullptr);
    ASSERT_NE(source.motion(), nullptr);
    EXPECT_EQ(markOf(source), 5.0f);
}

TEST(KaMotionGroupTest, ResizingToZeroThenThreeGivesEmptyGroups) {
    KaMotionGroup group = flatGroup(4, 2);
    group.children().resize(0);
    EXPECT_EQ(group.numChildren(), 0);
    group.children().resize(3);
    EXPECT_EQ(describe(group), "4(-,-,-)");
}

TEST(KaMotionGroupTest, SelfAssignmentAndResetFromOwnSubtreeKeepTheData) {
    KaMotionGroupRef ref(threeLevels());
    const KaMotionGroupRef& same = ref;
    ref = same;
    EXPECT_EQ(describe(*ref), "1(10(100),11,-)");
    // The node handed in lies inside the subtree that reset replaces.
    ref.reset(ref->child(0));
    EXPECT_EQ(describe(*ref), "10(100)");
}

} // namespace
