// The subtrees the row builders make (child kinds and order), finding a marker's row, the
// pose-row queries, the body-subtree queries, and the programming errors that end the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "RowFixtures.h"
#include "RowRecords.h"

using namespace rowtest;

namespace {

// The dynamic class names of the children, without the "Motif" prefix and "Item".
std::vector<std::string> kinds(const KwHListItem* row) {
    std::vector<std::string> out;
    for (KwHListItem* child : row->childVector()) {
        // typeid reports the dynamic class only for an object expression of a polymorphic type;
        // applied to the pointer it would give the same name for each child.
        const KwHListItem& c = *child;
        std::string name = typeid(c).name();
        // Itanium names are "<length><name>"; keep the name.
        size_t i = 0;
        // "20MotifMarkerGroupItem" stops at i = 2 and yields "MotifMarkerGroupItem". The cast
        // matters because isdigit is undefined for a negative char.
        while (i < name.size() && isdigit(static_cast<unsigned char>(name[i])))
            ++i;
        out.push_back(name.substr(i));
    }
    return out;
}

typedef std::vector<std::string> Names;

// A base class, not a member of the test class, because Records needs a finished model in its
// constructor and members are made after the bases.
struct WithModel {
    RowModel fixture;
    ProbSpecModel& model = fixture.model;
};

// The order of the bases counts: WithModel has to come before Records, whose constructor is handed
// &fixture.model.
class ItemBuilders : public ::testing::Test, protected WithModel, protected Records {
protected:
    ItemBuilders() : Records(&fixture.model) {}
    // Lets tests name a body by id. It hides the base function of the same name, so the call has
    // to be qualified.
    MotifBodyItem* bodyRow(int id) { return Records::bodyRow(fixture.body(id)); }
    MotifPoseRowRecords below() { return poseRecords(); }
};

// Root, member and outsider differ in their groups: markers only, markers and mappings, and none.
TEST_F(ItemBuilders, BodySubtreesByMembership) {
    Owned<MotifBodyItem> root(bodyRow(0));
    Owned<MotifBodyItem> member(bodyRow(2));
    Owned<MotifBodyItem> outside(bodyRow(3));
    EXPECT_EQ(kinds(root.row), Names{"MotifMarkerGroupItem"});
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // macro arguments.
    EXPECT_EQ(kinds(member.row), (Names{"MotifMarkerGroupItem", "MotifMappingGroupItem"}));
    EXPECT_EQ(kinds(outside.row), Names{});
    EXPECT_EQ(kinds(member->childAt(0)), Names{"MotifMarkerItem"});
    EXPECT_EQ(kinds(member->childAt(1)),
              (Names{"MotifTFLinCombItem", "MotifTFLinCombItem", "MotifTFItem"}));
    EXPECT_EQ(kinds(member->childAt(1)->childAt(0)),
              (Names{"MotifTFCombSingleItem", "MotifTFCombSingleItem", "MotifTFConstItem"}));
    EXPECT_EQ(kinds(member->childAt(1)->childAt(1)), Names{"MotifTFConstItem"});
    // Leaves and groups as the kinds say.
    EXPECT_FALSE(member->isLeaf());
    EXPECT_FALSE(member->childAt(0)->isLeaf());
    EXPECT_TRUE(member->childAt(0)->childAt(0)->isLeaf());
    EXPECT_FALSE(member->childAt(1)->childAt(0)->isLeaf());
    EXPECT_TRUE(member->childAt(1)->childAt(2)->isLeaf());
    EXPECT_EQ(root->isBody(), 1);
    // childAt returns the list's base type, which has to be cast down before the row's own queries
    // can be called.
    EXPECT_EQ(static_cast<MotifProbSpecItem*>(member->childAt(0)->childAt(0))->isMarker(), 1);
}

TEST_F(ItemBuilders, MapWithoutDrivenTransformsHasAnEmptyMappingRow) {
    Owned<MotifBodyItem> shin(bodyRow(4));
    ASSERT_EQ(shin->childCount(), 2);
    EXPECT_EQ(shin->childAt(1)->childCount(), 0);
    EXPECT_EQ(static_cast<MotifMappingGroupItem*>(shin->childAt(1))->drivenCount(), 0);
}

TEST_F(ItemBuilders, FindMarkerRowSearchesDepthFirst) {
    Owned<MotifBodyItem> root(bodyRow(0));
    Owned<MotifBodyItem> thigh(bodyRow(2));
    MotifMarkerItem* found = FindMarkerRow(thigh.row, fixture.dbl);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->marker(), fixture.dbl);
    EXPECT_EQ(found->markerBody(), fixture.body(2));
    // This marker sits outside the thigh's subtree, so the search ends with null.
    EXPECT_EQ(FindMarkerRow(thigh.row, fixture.real), nullptr);
    // The row is found under the root and its body is null, as this marker belongs to none.
    EXPECT_EQ(FindMarkerRow(root.row, fixture.art)->markerBody(), nullptr);
    // Two trees of the same marker each find their own row.
    Owned<MotifBodyItem> other(bodyRow(2));
    EXPECT_EQ(FindMarkerRow(other.row, fixture.dbl), other->childAt(0)->childAt(0));
    EXPECT_NE(FindMarkerRow(other.row, fixture.dbl), found);
    EXPECT_EQ(FindMarkerRow(nullptr, fixture.dbl), nullptr);
}

TEST_F(ItemBuilders, LimitOverrideRowsReachTheHighestIdPastGaps) {
    // Four variables are in use with ids up to 5: id 5's override still gets its row.
    model.scaleDef().guideOverrides.append({5, 0.0f, 1.0f});
    Owned<MotifSVLimitOverrideGroupItem> global(limitGroup.newRow(&limit));
    ASSERT_EQ(global->childCount(), 3);
    // Position and id part company here: the third row, at index 2, stands for variable 5.
    EXPECT_EQ(static_cast<MotifSVLimitOverrideItem*>(global->childAt(2))->id(), 5);
}

TEST_F(ItemBuilders, PoseRowsAndTheirPoseQueries) {
    // In the fixture the second pose has no rows in its groups; without this override there would
    // be no row to query for pose 1.
    model.scaleDef().poses[1]->guideOverrides.append({2, 0.5f, 1.0f});
    Owned<MotifPosesGroupItem> poses(posesGroup.newRow(&pose, below()));
    ASSERT_EQ(poses->childCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(kinds(poses->childAt(i)),
                  (Names{"MotifPoseLimitAdjsGroupItem", "MotifPoseGlobalConstGroupItem",
                         "MotifPosePosConstGroupItem"}));
    EXPECT_EQ(kinds(poses->childAt(0)->childAt(2)->childAt(0)),
              (Names{"MotifPosePosConstLocalItem", "MotifPosePosConstWeightItem",
                     "MotifPosePosConstBaseTItem", "MotifPosePosConstBaseRItem",
                     "MotifPosePosConstMapGroupItem"}));
    EXPECT_EQ(kinds(poses->childAt(0)->childAt(2)->childAt(0)->childAt(4)),
              (Names{"MotifScaleLinCombItem", "MotifPosePosConstTFItem"}));

    KwHListItem* second = poses->childAt(1)->childAt(0)->childAt(0);
    bool found = false;
    // Index 0 is both the first pose and the answer for a row under no pose; only found tells them
    // apart.
    EXPECT_EQ(PoseIndexOfLimitAdjsRow(second, &found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(testsupport::str(PoseNameOfLimitAdjsRow(second)), "Empty");
    EXPECT_EQ(PoseIndexOfLimitAdjsRow(poses->childAt(0)->childAt(0)->childAt(0), &found), 0);
    EXPECT_TRUE(found);

    Owned<MotifSVLimitOverrideGroupItem> global(limitGroup.newRow(&limit));
    // Starts true so that the check below proves the query wrote false.
    found = true;
    EXPECT_EQ(PoseIndexOfLimitAdjsRow(global->childAt(0), &found), 0);
    EXPECT_FALSE(found);
    EXPECT_TRUE(PoseNameOfLimitAdjsRow(global->childAt(0)).isNull());
    // Never put in a list, so it has no parent to look through.
    MotifPoseLimitAdjsItem loose(3, nullptr, nullptr, &poseLimit);
    EXPECT_EQ(PoseIndexOfLimitAdjsRow(&loose, &found), 0);
    EXPECT_FALSE(found);
}

TEST_F(ItemBuilders, EmptyPoseStillHasItsThreeGroups) {
    Owned<MotifPosesGroupItem> poses(posesGroup.newRow(&pose, below()));
    KwHListItem* empty = poses->childAt(1);
    ASSERT_EQ(empty->childCount(), 3);
    // Groups come from the pose itself, not from its contents, so each is present with no
    // children.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(empty->childAt(i)->childCount(), 0);
}

TEST_F(ItemBuilders, BodyScalingAndPositionConstraintSubtrees) {
    Owned<MotifBodyParamGroupItem> scalings(
        bodyParamGroup.newRow(&axis, &axisLinComb, &bodyParam, &coef, &coefConst));
    EXPECT_EQ(kinds(scalings->childAt(0)),
              (Names{"MotifBodyParamAxisItem", "MotifBodyParamAxisItem",
                     "MotifBodyParamAxisLinCombItem"}));
    EXPECT_EQ(kinds(scalings->childAt(0)->childAt(2)),
              (Names{"MotifScaleCoefItem", "MotifScaleCoefItem", "MotifScaleConstItem"}));
    EXPECT_TRUE(scalings->childAt(0)->childAt(0)->isLeaf());
    EXPECT_FALSE(scalings->childAt(0)->childAt(2)->isLeaf());

    // A constraint whose six mappings are all of code 0 has a mapping group without rows.
    KhScaleDefData::PositionConst_t plain;
    plain.bodyName = "LShin";
    plain.parentName = "GLOBAL";
    Owned<MotifPosConstMapGroupItem> group(
        NewPosConstMapRow(&mapGroup, &posTF, &scaleLinComb, &coef, &coefConst, plain));
    EXPECT_EQ(group->childCount(), 0);
    // A linear-combination axis without terms has only its constant row.
    KhScaleDefData::BodyParams_t noTerms;
    // Entry 1 is the one asked for below; with no terms added, the constant is all the row has to
    // show.
    noTerms.scalings[1] = scaleMapping(-1, SF(2));
    Owned<MotifBodyParamAxisLinCombItem> axisRow(
        NewAxisLinCombRow(&axisLinComb, 1, noTerms, &coef, &coefConst));
    EXPECT_EQ(kinds(axisRow.row), Names{"MotifScaleConstItem"});
}

TEST_F(ItemBuilders, BodySubtreeQueries) {
    EXPECT_TRUE(body.hasMarkersInSubtree(fixture.body(1)));  // its own and the thigh's
    EXPECT_FALSE(body.hasMarkersInSubtree(fixture.body(4)));
    // Pelvis: tx and rx; the left thigh: ty (id -1) and the two combinations; the right thigh
    // is outside the problem definition.
    EXPECT_EQ(body.drivenAxesInSubtree(fixture.body(4)), 0);
    // Stated as two plus the thigh's count, so the check holds the pelvis total to the sum over
    // its subtree.
    EXPECT_EQ(body.drivenAxesInSubtree(fixture.body(1)),
              2 + body.drivenAxesInSubtree(fixture.body(2)));
    // The query returns a new list that the caller has to delete.
    std::unique_ptr<KtList<TempMarker*>> markers(body.markersInSubtree(fixture.body(1)));
    EXPECT_EQ(markers->count(), 2);
    std::unique_ptr<KtList<TempMarker*>> none(body.markersInSubtree(fixture.body(4)));
    // A subtree without markers gives an empty list, not a null pointer.
    EXPECT_EQ(none->count(), 0);
}

TEST(ItemBuildersDeathTest, BadTransformIndexAndOrderEndTheProgram) {
    // The valid indices are 0 to 5; these two values lie just outside. The escaped dot makes the
    // pattern match a real full stop.
    EXPECT_DEATH(TransformTypeFromIndex(6), "invalid transform type\\.");
    EXPECT_DEATH(TransformTypeFromIndex(-1), "invalid transform type\\.");
    KhScaleDefData::PositionConst_t bad;
    // An index outside 0 to 5, set together with a mapping of code 1: mappings of code 0 get no
    // row, so with them alone the bad entry might go unread.
    bad.transformOrder[2] = 7;
    bad.mappings[2].code = 1;
    MotifPosConstMapGroupItemShared mappings;
    EXPECT_DEATH(delete NewPosConstMapRow(&mappings, nullptr, nullptr, nullptr, nullptr, bad),
                 "invalid transform type index\\.");
}

} // namespace
