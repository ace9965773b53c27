// The graphic mapping: storing body maps by id, system-variable counts and renumbering,
// slider groups, merging with offsets, equality and the marked queries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// A complete body map whose translations X, Y, Z are driven by the given ids (0: undriven).
KaUnlockedBodyMap bodyMap(int bodyId, int tx, int ty = 0, int tz = 0) {
    KaUnlockedBodyMap map;
    map.setBodyId(bodyId);
    // Numbers 1, 2 and 3 stand for the X, Y and Z translations. The marked-query test relies on
    // this when it expects 1 and 3 for a body whose X and Z are marked.
    map.addTransform(1, tx);
    map.addTransform(2, ty);
    map.addTransform(3, tz);
    map.completeTransforms();
    return map;
}

// Turns the array into a vector so that one comparison checks the ids, their count and their order
// together.
std::vector<int> values(const KtDArray<int>& a) {
    return std::vector<int>(a.items(), a.items() + a.count());
}

// The message list is shared by the whole process, so it is cleared before and after each test.
// Otherwise a message left by one test could be taken for the result of another.
class KaGraphicMappingTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KaGraphicMappingTest, StoresByBodyIdAndReplacesAnOccupiedId) {
    KaGraphicMapping m;
    EXPECT_EQ(m.tag, 0x971823a);
    m.addBodyMap(bodyMap(9, 1));
    // The index is addressed by body id, so storing id 9 needs slots 0 to 9, which makes ten. The
    // nine unused slots hold null.
    EXPECT_EQ(m.bodyMapIndex.count(), 10);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.bodyMapIndex[i], nullptr);
    // An id past the end of the index, here 12 with ten slots, gives null just as an empty slot
    // does.
    EXPECT_EQ(m.bodyMap(12), nullptr);
    EXPECT_EQ(m.numSysVars, 1);

    m.addBodyMap(bodyMap(9, 4));
    EXPECT_EQ(m.numBodyMaps(), 1) << "one map per body id";
    EXPECT_EQ(m.bodyMap(9)->translationXSysVar(), 4);
    // A negative id cannot address a slot, so the map is refused: the return value is false and
    // the count stays at 1.
    EXPECT_FALSE(m.addBodyMap(bodyMap(-2, 1)));
    EXPECT_EQ(m.numBodyMaps(), 1);

    // Removing an id whose slot is empty changes nothing.
    m.removeBodyMap(3);
    EXPECT_EQ(m.numBodyMaps(), 1);
    m.removeBodyMap(9);
    EXPECT_EQ(m.numBodyMaps(), 0);
    // Removal empties the slot but does not shrink the index, so it keeps its ten entries.
    EXPECT_EQ(m.bodyMapIndex.count(), 10);

    m.addBodyMap(bodyMap(2, 1));
    // Body 5 has 0 for all three translations, so it counts as undriven and goes, while body 2 is
    // kept for its X.
    m.addBodyMap(bodyMap(5, 0));
    m.removeUndrivenBodyMaps();
    KtDArray<int> ids;
    m.bodyIds(ids);
    EXPECT_EQ(values(ids), (std::vector<int>{2}));
    // The new id 14 lies beyond the ten slots, so the index must grow. The id stored in the map
    // has to change with its slot, or the two would disagree.
    m.changeBodyId(2, 14);
    EXPECT_EQ(m.bodyMap(2), nullptr);
    ASSERT_NE(m.bodyMap(14), nullptr);
    EXPECT_EQ(m.bodyMap(14)->bodyId(), 14);
}

TEST_F(KaGraphicMappingTest, SystemVariableCounts) {
    KtList<KaUnlockedBodyMap*> list;
    KaUnlockedBodyMap a = bodyMap(1, 3), b = bodyMap(2, 7, 3);
    list.append(&a);
    list.append(&b);
    KaGraphicMapping m(list);
    // The two maps use 3, then 7 and 3. The highest id is 7, but only two different ids occur, so
    // the two counts differ.
    EXPECT_EQ(m.numSysVars, 7) << "the list constructor takes the highest id in use";
    EXPECT_EQ(KaGraphicMapping::countDistinctSysVars(list), 2);
    EXPECT_NE(m.bodyMap(1), &a) << "the list's maps are copied";
    m.sliderGroups.push_back(KaSliderGroup{"face", {KaSlider{"smile", 12}}});
    // Groups are pushed straight into the public list, which leaves the count as it was. The
    // recount must be called afterwards and finds 12, above the 7 of the body maps.
    m.updateNumSysVars();
    EXPECT_EQ(m.numSysVars, 12);
    EXPECT_EQ(m.sliderSysVar("smile", "face"), 12);
    // Slider and group name must both match; 0, the id of an undriven transform, means nothing was
    // found.
    EXPECT_EQ(m.sliderSysVar("smile", "hand"), 0);
    // A transform can name a second variable for its factor. The recount includes it, so 20
    // replaces 12.
    m.bodyMap(1)->setFactorSysVar(2, 20);
    m.updateNumSysVars();
    EXPECT_EQ(m.numSysVars, 20);
}

TEST_F(KaGraphicMappingTest, CompactingAndRenumbering) {
    KaGraphicMapping m;
    m.addBodyMap(bodyMap(1, 5, 2));
    m.sliderGroups.push_back(KaSliderGroup{"face", {KaSlider{"smile", 3}, KaSlider{"blink", 5}}});
    KtDArray<int> used = m.compactSysVarIds();
    // The ids used by body maps come back in ascending order, and each new id is the old one's
    // position counted from 1: 2 becomes 1 and 5 becomes 2. Only the slider "smile" uses 3, so it
    // gets no new id and drops to 0.
    EXPECT_EQ(values(used), (std::vector<int>{2, 5}));
    EXPECT_EQ(m.bodyMap(1)->translationXSysVar(), 2);
    EXPECT_EQ(m.bodyMap(1)->translationYSysVar(), 1);
    EXPECT_EQ(m.sliderGroups[0].sliders[0].sysVarId, 0);
    EXPECT_EQ(m.sliderGroups[0].sliders[1].sysVarId, 2);
    EXPECT_EQ(m.numSysVars, 2);

    KtDArray<int> table;
    // Entry 0 of the table belongs to variable 1, so 1 becomes 7. Variable 2 has no entry in this
    // one-element table and keeps its id.
    table.append(7);
    m.renumberSysVars(table);
    EXPECT_EQ(m.bodyMap(1)->translationYSysVar(), 7);
    EXPECT_EQ(m.bodyMap(1)->translationXSysVar(), 2);
    EXPECT_EQ(m.numSysVars, 2) << "renumbering does not recount";
}

TEST_F(KaGraphicMappingTest, SharingQueries) {
    KaGraphicMapping m;
    m.addBodyMap(bodyMap(4, 1, 2));
    m.addBodyMap(bodyMap(2, 2));
    m.addBodyMap(bodyMap(3, 3));
    KtDArray<int> out;
    m.bodyIdsUsingSysVar(out, 2);
    // Bodies are listed in the order they were added, not by id.
    EXPECT_EQ(values(out), (std::vector<int>{4, 2}));
    // Asking for 0 finds no body, although most translations here are 0. The array still held 4
    // and 2, so this also shows that it is emptied first.
    m.bodyIdsUsingSysVar(out, 0);
    EXPECT_TRUE(values(out).empty());
    const KaUnlockedTransform* t = m.bodyMap(2)->transformForDof(1);
    EXPECT_TRUE(m.sharesSysVar(*t));
    EXPECT_FALSE(m.sharesSysVar(*m.bodyMap(3)->transformForDof(1)));
    // The transform's own body, 2, is left out, which leaves body 4, whose Y uses the same
    // variable.
    m.bodyIdsSharingSysVars(out, *t);
    EXPECT_EQ(values(out), (std::vector<int>{4}));
    KtList<KaUnlockedTransform*> users;
    m.transformsUsingSysVar(users, 2);
    EXPECT_EQ(users.count(), 2);
}

// The body offset is added to each incoming body id. A system-variable offset of -1 means that the
// incoming variables follow those of the base.
struct MergeCase {
    const char* label;
    int bodyOffset;
    int sysVarOffset;
    std::vector<int> otherBodies; // each drives tx by system variable 1 and ty by 3
    const char* message;
    std::vector<int> bodiesAfter;
    int numSysVarsAfter;
};

class KaGraphicMappingMergeTest : public ::testing::TestWithParam<MergeCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(KaGraphicMappingMergeTest, Merges) {
    const MergeCase& c = GetParam();
    KaGraphicMapping base;
    base.addBodyMap(bodyMap(1, 4));
    base.addBodyMap(bodyMap(5, 1));
    KaGraphicMapping other;
    for (int id : c.otherBodies)
        other.addBodyMap(bodyMap(id, 1, 3));
    // The group, the texture index map and the include are there to show that a merge takes over
    // body maps alone. All three must be absent from the base in every case, refused or not.
    other.sliderGroups.push_back(KaSliderGroup{"g", {}});
    other.textureIndexMaps.append(KaTextureIndexMap{1, 1});
    other.addInclude("x.dof", 0, -1);
    base.merge(other, c.bodyOffset, c.sysVarOffset);
    EXPECT_EQ(newestText(), c.message);
    KtDArray<int> ids;
    base.bodyIds(ids);
    EXPECT_EQ(values(ids), c.bodiesAfter);
    EXPECT_EQ(base.numSysVars, c.numSysVarsAfter);
    EXPECT_TRUE(base.sliderGroups.empty());
    EXPECT_EQ(base.numTextureIndexMaps(), 0);
    EXPECT_EQ(base.numIncludes(), 0);
}

// The base holds bodies 1 and 5 and variables up to 4. By default, body 2 becomes 12 and variables
// 1 and 3 become 5 and 7. With offset 2, variable 1 would become 3, which is not above 4, so the
// merge is refused. In the colliding case body 1 has already gone in as 4 when body 2 meets the
// occupied 5; it stays, and the variable count remains 4. The index has a slot for every id up to
// the highest, so an id of two billion is refused.
const MergeCase mergeCases[] = {
    {"DefaultOffsetAppendsVariables", 10, -1, {2}, "", {1, 5, 12}, 7},
    {"OverlappingVariables",
     10,
     2,
     {2},
     "The resulting mapping would have overlapping system "
     "variable ids.",
     {1, 5},
     4},
    {"NoVariablesNeverOverlap", 10, 2, {}, "", {1, 5}, 4},
    {"InvalidBodyId", -1, -1, {1}, "The resulting body id 0 would be invalid.", {1, 5}, 4},
    {"SecondMapCollides",
     3,
     -1,
     {1, 2},
     "The resulting mapping would contain two mappings for "
     "body id 5.",
     {1, 5, 4},
     4},
    {"HugeBodyIdRefused",
     2000000000,
     -1,
     {1},
     "The resulting body id 2000000001 would be "
     "invalid.",
     {1, 5},
     4},
};

INSTANTIATE_TEST_SUITE_P(Offsets, KaGraphicMappingMergeTest, ::testing::ValuesIn(mergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(KaGraphicMappingTest, MergedVariablesFollowTheOffset) {
    KaGraphicMapping base;
    base.addBodyMap(bodyMap(1, 4));
    KaGraphicMapping other;
    other.addBodyMap(bodyMap(1, 1, 3));
    base.merge(other, 1, -1);
    ASSERT_NE(base.bodyMap(2), nullptr);
    EXPECT_EQ(base.bodyMap(2)->translationXSysVar(), 5);
    EXPECT_EQ(base.bodyMap(2)->translationYSysVar(), 7);

    KaGraphicMapping assigned;
    KaGraphicMapping withInclude(base);
    withInclude.addInclude("a.dof", 0, -1);
    // Bodies 1 and 2 come from the first mapping, and body 1 of the second arrives as 6. The
    // include is not carried over, even from the first mapping.
    assigned.assignMerged(withInclude, other, 5, -1);
    EXPECT_EQ(assigned.numIncludes(), 0);
    EXPECT_EQ(assigned.numBodyMaps(), 3);
}

TEST_F(KaGraphicMappingTest, Equality) {
    KaGraphicMapping a;
    a.addBodyMap(bodyMap(1, 4));
    a.addBodyMap(bodyMap(2, 1));
    a.addInclude("x.dof", 0, -1);
    KaGraphicMapping b;
    b.addBodyMap(bodyMap(2, 1));
    b.addBodyMap(bodyMap(1, 4));
    b.addInclude("x.dof", 0, -1);
    EXPECT_TRUE(a == b) << "body maps match by id, in any order";
    // The variable count takes no part in the comparison.
    b.numSysVars = 99;
    EXPECT_TRUE(a == b);
    // Includes are compared with their offsets, not by file name alone.
    b.includeAt(0)->sysVarIdOffset = 3;
    EXPECT_FALSE(a == b);
    KaGraphicMapping c(a);
    EXPECT_TRUE(a == c);
    c.sliderGroups.push_back(KaSliderGroup{"g", {}});
    EXPECT_FALSE(a == c);
    KaGraphicMapping d(a);
    d.textureIndexMaps.append(KaTextureIndexMap{2, 3});
    EXPECT_FALSE(a == d);
    KaGraphicMapping e(a);
    // Body 2 is put back with variable 2 in place of 1, so the driving variable is the only
    // difference.
    e.removeBodyMap(2);
    e.addBodyMap(bodyMap(2, 2));
    EXPECT_FALSE(a == e);
    e = a;
    EXPECT_TRUE(a == e);
    EXPECT_NE(e.bodyMap(1), a.bodyMap(1)) << "copies are deep";
}

TEST_F(KaGraphicMappingTest, SliderGroupsAndIncludes) {
    KaGraphicMapping m;
    m.sliderGroups.push_back(KaSliderGroup{"face", {KaSlider{"smile", 2}}});
    m.sliderGroups.push_back(KaSliderGroup{"hand", {}});
    m.sliderGroups.push_back(KaSliderGroup{"face", {KaSlider{"smile", 5}}});
    EXPECT_EQ(m.findSliderGroup("hand"), &m.sliderGroups[1]);
    EXPECT_EQ(m.findSliderGroup("feet"), nullptr);
    // Two groups are called "face". The lookup uses the first, giving 2 and not 5, whereas the
    // removal below takes out both.
    EXPECT_EQ(m.sliderSysVar("smile", "face"), 2);
    m.removeSliderGroup("face");
    ASSERT_EQ(m.sliderGroups.size(), 1u);
    EXPECT_EQ(std::string(m.sliderGroups[0].name.chars()), "hand");
    m.addInclude("a", 1, 2);
    m.addInclude("b", 0, -1);
    EXPECT_EQ(m.numIncludes(), 2);
    m.clearIncludes();
    EXPECT_EQ(m.numIncludes(), 0);
}

TEST_F(KaGraphicMappingTest, MarkedQueries) {
    KaMarkedGraphicMapping m;
    EXPECT_TRUE(m.marks.marksInForce);
    // Variable 2 drives X and Z, and variable 3 drives Y. Marking 2 therefore marks two of the
    // three translations.
    m.addBodyMap(bodyMap(1, 2, 3, 2));
    m.marks.markedSysVars = {2};
    KtDArray<int> out;
    m.bodyIdsUsingUnmarkedSysVar(out, 2);
    EXPECT_TRUE(values(out).empty());
    m.bodyIdsUsingUnmarkedSysVar(out, 3);
    EXPECT_EQ(values(out), (std::vector<int>{1}));
    m.markedSysVarsOfBody(out, 1);
    // There is one entry for each marked transform, so a variable that drives two of them is
    // listed twice.
    EXPECT_EQ(values(out), (std::vector<int>{2, 2}));
    m.fullyMarkedDofsOfBody(out, 1);
    EXPECT_EQ(values(out), (std::vector<int>{1, 3}));
    // With the marks out of force, variable 2 counts as unmarked even though it is still in the
    // marked set.
    m.marks.marksInForce = false;
    m.markedSysVarsOfBody(out, 1);
    EXPECT_TRUE(values(out).empty());
    m.bodyIdsUsingUnmarkedSysVar(out, 2);
    EXPECT_EQ(values(out), (std::vector<int>{1}));
}

} // namespace
