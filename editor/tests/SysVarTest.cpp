/*
 * Checks a table of system variables indexed by id: how it grows, frees slots, answers queries,
 * copies itself and turns its used entries into a limits record. The table-driven cases edit a
 * fresh SysVarList through ensure and remove, then compare the queries and the ids that limitsList
 * yields. Slot 0 stands for no variable, so a table grown to id n has n + 1 elements. Other tests
 * take a single SysVar and look at its defaults, its null weights when copied and what assignLimit
 * leaves alone. The dump is compared as exact text, and indexing outside the table is expected to
 * stop debug builds.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/SysVar.h"

namespace {

// The ids of a limits list, in order.
std::vector<int> limitIds(const KhSysVarLimits& limits) {
    std::vector<int> ids;
    KtDLListReadCursor cursor(limits.limits);
    // The list stores pointers, and data() gives the address of the stored pointer, so it is cast
    // to a pointer to pointer and dereferenced once before the id is read.
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        ids.push_back((*static_cast<KhSysVarLimit**>(cursor.data()))->id);
    return ids;
}

struct TableCase {
    const char* name;
    std::function<void(SysVarList&)> edit;
    // Counts slot 0 and free slots too: ensure(5) on a new list gives 6.
    int elementCount;
    int highestId;
    // The lowest free id from 1 upwards. It is 2 for ids 1 and 3, but with 1, 2 and 3 in use it is
    // 4, one past the end of the table.
    int firstUnusedId;
    int count;
    // A free slot anywhere above slot 0 counts, even past the highest id in use. After 3 is
    // removed from 1 and 3, the highest id is 1, yet slots 2 and 3 are free and the answer is
    // true.
    bool hasGap;
    std::vector<int> limits;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TableCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class SysVarListTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(SysVarListTable, AnswersQueriesAndBuildsLimits) {
    const TableCase& c = GetParam();
    SysVarList list;
    c.edit(list);
    EXPECT_EQ(list.elementCount(), c.elementCount);
    EXPECT_EQ(list.highestId(), c.highestId);
    EXPECT_EQ(list.firstUnusedId(), c.firstUnusedId);
    EXPECT_EQ(list.count(), c.count);
    EXPECT_EQ(list.hasGap(), c.hasGap);
    // The caller owns the returned record, hence the unique_ptr. It lists used ids in ascending
    // order and leaves includes empty.
    std::unique_ptr<KhSysVarLimits> limits(list.limitsList());
    EXPECT_EQ(limitIds(*limits), c.limits);
    EXPECT_EQ(limits->includes.count(), 0);
    EXPECT_EQ(list[0].id, 0);
}

const TableCase tableCases[] = {
    {"New", [](SysVarList&) {}, 1, 0, 1, 0, false, {}},
    {"EnsureFiveOnNew", [](SysVarList& l) { l.ensure(5); }, 6, 5, 1, 1, true, {5}},
    {"EnsureOneToThree",
     [](SysVarList& l) {
         for (int id : {1, 2, 3})
             l.ensure(id);
     },
     4, 3, 4, 3, false, {1, 2, 3}},
    {"OneAndThree",
     [](SysVarList& l) {
         l.ensure(1);
         l.ensure(3);
     },
     4, 3, 2, 2, true, {1, 3}},
    {"RemoveThreeKeepsTheTable",
     [](SysVarList& l) {
         // Removing the highest id frees its slot without shrinking the table: the element count
         // stays 4 while highestId drops to 1.
         l.ensure(1);
         l.ensure(3);
         l.remove(3);
     },
     4, 1, 2, 1, true, {1}},
    {"RemoveFreeSlotAndOutOfRange",
     [](SysVarList& l) {
         // The three removals hit a free slot, an id past the end and a negative id. Each is
         // ignored, so id 2 remains the one in use.
         l.ensure(2);
         l.remove(1);
         l.remove(7);
         l.remove(-1);
     },
     3, 2, 1, 1, true, {2}},
    {"EnsureSmallerIdDoesNotShrink",
     [](SysVarList& l) {
         l.ensure(4);
         l.ensure(2);
     },
     5, 4, 1, 2, true, {2, 4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SysVarListTable, ::testing::ValuesIn(tableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SysVarList, IsValidOnlyForIdsInUseWithinTheTable) {
    SysVarList list;
    // Creates slots 0 to 3 but puts just 3 in use, so 1 lies inside the table and is still not
    // valid, and 4 is the first id past the end.
    list.ensure(3);
    EXPECT_FALSE(list.isValid(-1));
    EXPECT_FALSE(list.isValid(0));
    EXPECT_FALSE(list.isValid(1)); // a free slot
    EXPECT_TRUE(list.isValid(3));
    EXPECT_FALSE(list.isValid(4));
    EXPECT_FALSE(list.isValid(1000));
}

TEST(SysVarList, LimitsRecordCarriesTheEightLimitFields) {
    SysVarList list;
    list.ensure(2);
    SysVar& v = list[2];
    v.mode = 3;
    v.upper = 1.5f;
    // The setter stores the value and marks the weight as given. The lower weight is left unset,
    // so its flag must arrive as false.
    v.setUpperLimitWeight(4.0f);
    v.lower = -1.5f;
    v.guideValue = 0.25f;
    v.guideWeight = 7.0f;
    v.name = "knee";
    std::unique_ptr<KhSysVarLimits> limits(list.limitsList());
    // Stops the test here if the list is empty, before element 0 is dereferenced.
    ASSERT_EQ(limits->limits.count(), 1);
    const KhSysVarLimit& l = **static_cast<KhSysVarLimit**>(limits->limits[0]);
    EXPECT_EQ(l.id, 2);
    EXPECT_EQ(l.mode, 3);
    EXPECT_EQ(l.upper, 1.5f);
    EXPECT_TRUE(l.upperWeightGiven);
    EXPECT_EQ(l.upperWeight, 4.0f);
    EXPECT_EQ(l.lower, -1.5f);
    EXPECT_FALSE(l.lowerWeightGiven);
    EXPECT_EQ(l.guideValue, 0.25f);
    EXPECT_EQ(l.guideWeight, 7.0f);
}

TEST(SysVarList, CopiesAreDeepAndKeepTheElementCount) {
    SysVarList a;
    a.ensure(3);
    a[3].name = "hip";
    SysVarList b;
    // Grows b to 8 slots first, so the assignment has to bring it down to the 4 of a rather than
    // merge the two tables.
    b.ensure(7);
    b = a;
    EXPECT_EQ(b.elementCount(), 4);
    EXPECT_EQ(std::string(b[3].name.chars()), "hip");
    // Shared name storage would let this change show up in a.
    b[3].name = "other";
    EXPECT_EQ(std::string(a[3].name.chars()), "hip");
    SysVarList c(a);
    EXPECT_EQ(c.elementCount(), 4);
    EXPECT_TRUE(c.isValid(3));
}

TEST(SysVar, CopyKeepsNullWeightsNullWithValueZero) {
    SysVar v;
    v.id = 4;
    v.upperWeight = 9.0f; // a stale value behind a null weight
    v.upperWeightGiven = false;
    v.setLowerLimitWeight(3.0f);
    // Copying goes by the flag: the 9.0 behind the null weight becomes 0, while the given lower
    // weight keeps its 3.0. Assignment below follows the same rule.
    SysVar copy(v);
    EXPECT_TRUE(copy.upperLimitWeight().isNull);
    EXPECT_EQ(copy.upperWeight, 0.0f);
    EXPECT_EQ(copy.lowerLimitWeight(), KtNullable<float>(3.0f));
    SysVar assigned;
    assigned = v;
    EXPECT_TRUE(assigned.upperLimitWeight().isNull);
    EXPECT_EQ(assigned.upperWeight, 0.0f);
    auto& same = assigned;
    assigned = same; // self-assignment changes nothing
    EXPECT_EQ(assigned.lowerLimitWeight(), KtNullable<float>(3.0f));
}

TEST(SysVar, AssignLimitKeepsNameAndDescriptionAndCommits) {
    SysVar v;
    v.name = "elbow";
    v.description = "Unused";
    // Cleared first, so the true checked below must come from assignLimit.
    v.committed = false;
    KhSysVarLimit limit(6);
    limit.mode = 1;
    limit.upper = 2.0f;
    v.assignLimit(limit);
    EXPECT_EQ(v.id, 6);
    EXPECT_EQ(v.mode, 1);
    EXPECT_EQ(v.upper, 2.0f);
    EXPECT_TRUE(v.committed);
    EXPECT_EQ(std::string(v.name.chars()), "elbow");
    EXPECT_EQ(std::string(v.description.chars()), "Unused");
}

TEST(SysVar, DefaultIsAFreeCommittedSlotWithoutNames) {
    SysVar v;
    EXPECT_FALSE(v.isValid());
    EXPECT_TRUE(v.committed);
    // Unset names are null rather than empty strings, which the dump shows as NULL without quotes.
    EXPECT_TRUE(v.name.isNull());
    EXPECT_TRUE(v.description.isNull());
    EXPECT_TRUE(v.upperLimitWeight().isNull);
    EXPECT_TRUE(v.lowerLimitWeight().isNull);
}

TEST(SysVarList, DumpListsEverySlotWithItsModeText) {
    SysVarList list;
    // The table has slots 0 to 3, but the dump starts at slot 1. Slot 2 was not ensured and still
    // appears, with id 0. The mode decides which limit lines are printed: both for 3, the lower
    // one for 2 and none for 0.
    list.ensure(1);
    list.ensure(3);
    list[1].name = "a";
    list[1].mode = 3;
    list[1].upper = 2;
    list[1].lower = -1;
    list[3].mode = 2;
    list[3].lower = 0.5f;
    list[3].description = "d";
    std::ostringstream os;
    list.printOn(os);
    EXPECT_EQ(os.str(),
              "class SysVarList {\n"
              "class SysVar {\n\tname: \"a\"\tdescription: NULL\n\tid: 1\n"
              "\tmode: Both Limits\n\tupper limit: 2\tlower limit: -1\n}\n"
              "class SysVar {\n\tname: NULL\tdescription: NULL\n\tid: 0\n\tmode: No Limits\n}\n"
              "class SysVar {\n\tname: NULL\tdescription: \"d\"\n\tid: 3\n"
              "\tmode: Lower Limit\n\tlower limit: 0.5\n}\n"
              "}  /* End of class SysVarList */\n");
}

} // namespace

namespace {

// GoogleTest runs suites whose names end in DeathTest ahead of the others. With NDEBUG defined,
// the macro runs the statement without expecting it to die.
TEST(SysVarListDeathTest, ElementAccessBeyondTheTableStopsDebugBuilds) {
    SysVarList list;
    // Leaves slots 0 to 2, so 3 and -1 are the nearest indexes outside the table.
    list.ensure(2);
    EXPECT_DEBUG_DEATH((void)list[3], "");
    EXPECT_DEBUG_DEATH((void)list[-1], "");
}

} // namespace
