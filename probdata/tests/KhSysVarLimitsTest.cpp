// Tests of the system-variable limits in memory: mode switching, equality, sorted insertion,
// merging and the checks against a problem definition.
#include "probdata/KhSysVarLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KhPDDTestUtil.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"

namespace {

// Ids come back in list order with duplicates kept, so the tests can check position as well as
// content. The list stores pointers and the cursor's data() is the address of a stored pointer,
// hence the cast to a pointer to pointer.
std::vector<int> idsOf(const KhSysVarLimits& set) {
    std::vector<int> ids;
    for (KtDLListReadCursor c(set.limits); !c.atEnd(); c.next())
        ids.push_back((*static_cast<KhSysVarLimit* const*>(c.data()))->id);
    return ids;
}

std::vector<const KhSysVarLimit*> recordsOf(const KhSysVarLimits& set) {
    std::vector<const KhSysVarLimit*> records;
    for (KtDLListReadCursor c(set.limits); !c.atEnd(); c.next())
        records.push_back(*static_cast<KhSysVarLimit* const*>(c.data()));
    return records;
}

// A set whose records are appended in the given order, as a reader keeps the file's order.
KhSysVarLimits inFileOrder(const std::vector<int>& ids) {
    // Appending straight to the list bypasses addLimit, which would choose a place by id. Each
    // upper value equals the original id, so a record can still be recognised after it has been
    // renumbered.
    KhSysVarLimits set;
    for (int id : ids) {
        KhSysVarLimit* limit = new KhSysVarLimit(id);
        limit->mode = KhSysVarLimit::kUpper;
        limit->upper = float(id);
        set.limits.append(limit);
    }
    return set;
}

KhSysVarLimit limitWith(int id, int mode, float lower, float upper) {
    KhSysVarLimit limit(id);
    limit.mode = mode;
    limit.lower = lower;
    limit.upper = upper;
    return limit;
}

// The default message list is shared by the whole process, so it is emptied on both sides of each
// test. Otherwise messages left by one test would turn up in what the next one takes.
class SysVarLimitsTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

// The bit of value 1 stands for the upper limit, the bit of value 2 for the lower one. Switching
// on sets the bit, switching off clears it, and the other bit stays: mode 1 with lower on gives 3,
// mode 3 with upper off gives 2. Modes 5 and -1 already contain the bit being switched on and come
// back unchanged.
TEST_F(SysVarLimitsTest, ModeSwitchesFollowTheBitTable) {
    struct Case {
        int mode;
        bool upper;
        bool on;
        int expected;
    } cases[] = {
        {0, true, true, 1},   {2, true, true, 3},   {1, true, true, 1},  {3, true, true, 3},
        {1, true, false, 0},  {3, true, false, 2},  {0, true, false, 0}, {2, true, false, 2},
        {0, false, true, 2},  {1, false, true, 3},  {2, false, true, 2}, {2, false, false, 0},
        {3, false, false, 1}, {1, false, false, 1}, {5, true, true, 5},  {-1, false, true, -1},
    };
    for (const Case& c : cases) {
        KhSysVarLimit limit(7);
        limit.mode = c.mode;
        const int previous = c.upper ? limit.setUpperEnabled(c.on) : limit.setLowerEnabled(c.on);
        EXPECT_EQ(previous, c.mode);
        EXPECT_EQ(limit.mode, c.expected)
            << "mode " << c.mode << (c.upper ? " upper " : " lower ") << c.on;
    }
}

TEST_F(SysVarLimitsTest, SwitchingALimitOffKeepsItsValueForLater) {
    KhSysVarLimits set;
    set.setLowerLimit(3, -2);
    set.setUpperLimit(3, 4);
    KhSysVarLimit* limit = set.findLimit(3);
    ASSERT_NE(limit, nullptr);
    const KhSysVarLimit before = *limit;
    EXPECT_EQ(limit->setUpperEnabled(false), 3);
    EXPECT_EQ(limit->mode, 2);
    EXPECT_EQ(limit->upper, 4);
    limit->setUpperEnabled(true);
    EXPECT_EQ(*limit, before);
}

TEST_F(SysVarLimitsTest, SettersCreateRecordsAndReportThePreviousMode) {
    KhSysVarLimits set;
    // A new record starts with mode 0, so the first setter reports 0. The lower bit makes the mode
    // 2, which the upper setter then reports before it turns the mode into 3.
    EXPECT_EQ(set.setLowerLimit(5, -1), 0);
    const KhSysVarLimit* limit = set.findLimit(5);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->mode, 2);
    EXPECT_FALSE(limit->lowerWeightGiven);
    EXPECT_EQ(set.setUpperLimit(5, 1), 2);
    // The pointer fetched before the second setter is read again, so the setter has to change the
    // existing record in place and not replace it.
    EXPECT_EQ(limit->mode, 3);

    set.setUpperWeight(6, 0.5f);
    EXPECT_EQ(set.findLimit(6)->mode, 0);
    EXPECT_TRUE(set.findLimit(6)->upperWeightGiven);
    set.setGuideValue(6, 2);
    set.setGuideWeight(6, 3);
    EXPECT_EQ(set.guideValue(6), 2);
    EXPECT_EQ(set.guideWeight(6), 3);
    // Reading an unknown id gives 0 and creates nothing; otherwise 99 would appear in the id list
    // below.
    EXPECT_EQ(set.guideValue(99), 0);
    EXPECT_EQ(set.guideWeight(99), 0);
    EXPECT_EQ(set.findLimit(99), nullptr);
    EXPECT_EQ(idsOf(set), (std::vector<int>{5, 6}));
}

TEST_F(SysVarLimitsTest, RecordEqualityLooksOnlyAtWhatTheModeAndFlagsMakeActive) {
    // Only the upper value and the upper weight count in this record: mode 1 leaves the lower
    // limit off, and the lower weight is not marked as given.
    KhSysVarLimit base = limitWith(1, 1, -3, 2);
    base.upperWeightGiven = true;
    base.upperWeight = 0.5f;
    struct Case {
        const char* what;
        void (*change)(KhSysVarLimit&);
        bool equal;
    } cases[] = {
        {"inactive lower value", [](KhSysVarLimit& l) { l.lower = 99; }, true},
        {"weight not given", [](KhSysVarLimit& l) { l.lowerWeight = 7; }, true},
        {"active upper value", [](KhSysVarLimit& l) { l.upper = 2.5f; }, false},
        {"given weight", [](KhSysVarLimit& l) { l.upperWeight = 0.25f; }, false},
        {"given flag", [](KhSysVarLimit& l) { l.lowerWeightGiven = true; }, false},
        {"mode", [](KhSysVarLimit& l) { l.mode = 3; }, false},
        {"id", [](KhSysVarLimit& l) { l.id = 2; }, false},
        {"guide value", [](KhSysVarLimit& l) { l.guideValue = 1; }, false},
        {"guide weight", [](KhSysVarLimit& l) { l.guideWeight = 1; }, false},
        {"NaN upper", [](KhSysVarLimit& l) { l.upper = NAN; }, false},
    };
    for (const Case& c : cases) {
        KhSysVarLimit other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.equal) << c.what;
    }
    // NaN compares unequal to itself, so a record holding one as an active value does not even
    // equal itself. A shortcut for equal addresses in the comparison would break this.
    KhSysVarLimit withNaN = base;
    withNaN.upper = NAN;
    EXPECT_FALSE(withNaN == withNaN);
}

TEST_F(SysVarLimitsTest, SetEqualitySkipsRecordsWithoutConstraintAndIsPositional) {
    KhSysVarLimits empty;
    KhSysVarLimits loose;
    // This record is skipped although it has limit values and a guide value: its mode is 0, no
    // weight is given and the guide weight is untouched. The guided set below shows that a guide
    // weight alone is enough to count.
    KhSysVarLimit limit = limitWith(1, 0, 5, 6);
    limit.guideValue = 3;
    loose.addLimit(limit);
    loose.addLimit(limitWith(2, 0, 1, 2));
    EXPECT_TRUE(empty == loose);
    EXPECT_TRUE(loose == empty);

    KhSysVarLimits a = inFileOrder({1, 2});
    KhSysVarLimits b = inFileOrder({2, 1});
    EXPECT_FALSE(a == b);
    KhSysVarLimits c = inFileOrder({1, 2});
    c.addLimit(limitWith(3, 0, 0, 0)); // carries nothing
    EXPECT_TRUE(a == c);
    KhSysVarLimits d = inFileOrder({1});
    EXPECT_FALSE(a == d);
    EXPECT_FALSE(d == a);

    KhSysVarLimits guided;
    guided.setGuideWeight(1, 0.5f);
    EXPECT_FALSE(guided == empty);
}

TEST_F(SysVarLimitsTest, AddLimitInsertsBeforeTheFirstRecordNotSmaller) {
    struct Case {
        std::vector<int> start;
        int added;
        std::vector<int> expected;
    } cases[] = {
        {{}, 4, {4}},
        {{1, 3}, 5, {1, 3, 5}},
        {{1, 3}, 2, {1, 2, 3}},
        {{1, 3}, 0, {0, 1, 3}},
        {{5, 1, 9}, 3, {3, 5, 1, 9}}, // read in unsorted order: first record >= 3 is 5
        {{5, 1, 2}, 3, {5, 1, 2, 3}}, // larger than the last record: appended
        {{5, 1, 2}, 2, {2, 5, 1, 2}},
    };
    // The comparison with the last record takes precedence over the scan. So 3 goes to the end of
    // {5, 1, 2} although 5 is already not smaller, while 2, equal to the last id, is placed by the
    // scan and lands in front of 5.
    for (const Case& c : cases) {
        KhSysVarLimits set = inFileOrder(c.start);
        set.addLimit(KhSysVarLimit(c.added));
        EXPECT_EQ(idsOf(set), c.expected) << "adding " << c.added;
    }
}

TEST_F(SysVarLimitsTest, AddLimitOfAnExistingIdShadowsTheOldRecordAndCopiesUngivenWeightsAsZero) {
    KhSysVarLimits set = inFileOrder({1, 2, 3});
    KhSysVarLimit added = limitWith(2, 2, -7, 0);
    added.lowerWeight = 9; // not given
    // The new record goes in front of the old one with the same id, and findLimit returns the
    // first match. The old record is hidden, not deleted.
    KhSysVarLimit* stored = set.addLimit(added);
    EXPECT_EQ(set.findLimit(2), stored);
    EXPECT_EQ(stored->lower, -7);
    EXPECT_EQ(stored->lowerWeight, 0);
    EXPECT_FALSE(stored->lowerWeightGiven);
    EXPECT_EQ(idsOf(set), (std::vector<int>{1, 2, 2, 3}));

    // Removal takes both records of the id; taking just the first would bring the hidden one back.
    set.removeLimit(2);
    EXPECT_EQ(idsOf(set), (std::vector<int>{1, 3}));
}

TEST_F(SysVarLimitsTest, RemovingRenumberingAndLargestId) {
    KhSysVarLimits set = inFileOrder({4, 1, 3, 2, 4});
    KtArray<int> doomed;
    // resize fills both places with 4, then the second becomes 2, so the ids to remove are 4 and
    // 2. Both records with id 4 have to go, the first and the last.
    doomed.resize(2, 4);
    doomed[1] = 2;
    set.removeLimits(doomed);
    EXPECT_EQ(idsOf(set), (std::vector<int>{1, 3}));

    // The table is indexed by old id minus 1: id 1 becomes table[0] = 7 and id 3 becomes table[2]
    // = 1. The records keep their places, so the result {7, 1} is not sorted.
    KtArray<int> table;
    table.resize(3, 0);
    table[0] = 7;
    table[2] = 1;
    set.renumberSysVars(table);
    EXPECT_EQ(idsOf(set), (std::vector<int>{7, 1}));
    EXPECT_EQ(set.maxSysVarId(), 7);

    EXPECT_EQ(KhSysVarLimits().maxSysVarId(), 0);
    EXPECT_EQ(inFileOrder({-4}).maxSysVarId(), 0);
}

TEST_F(SysVarLimitsTest, CopiesAreDeepAndKeepTheSourceOrderAndIncludes) {
    KhSysVarLimits source = inFileOrder({3, 1});
    source.addInclude("a.lim", 4);
    source.addInclude("b.lim", -1);
    source.includeIdOffset = 9;
    KhSysVarLimits copy(source);
    EXPECT_EQ(idsOf(copy), (std::vector<int>{3, 1}));
    ASSERT_EQ(copy.includes.count(), 2);
    // The include offset is not part of a copy: the new set has -1 and not the source's 9, and the
    // assignment below leaves the target its own 5.
    EXPECT_EQ(copy.includeIdOffset, -1);
    source.findLimit(3)->upper = 100;
    EXPECT_EQ(copy.findLimit(3)->upper, 3);

    KhSysVarLimits assigned;
    assigned.includeIdOffset = 5;
    assigned = source;
    EXPECT_EQ(assigned.includeIdOffset, 5);
    const KhSysVarLimitsInclude* second =
        *static_cast<KhSysVarLimitsInclude* const*>(assigned.includes.nodeAt(1)->data);
    EXPECT_EQ(second->fileName, "b.lim");
    EXPECT_EQ(second->offset, -1);
    auto& same = assigned;
    assigned = same;
    EXPECT_EQ(idsOf(assigned), (std::vector<int>{3, 1}));

    assigned.clearIncludes();
    EXPECT_EQ(assigned.includes.count(), 0);
    EXPECT_EQ(assigned.limits.count(), 2);
    assigned.clear();
    EXPECT_EQ(assigned.limits.count(), 0);
}

TEST_F(SysVarLimitsTest, MergingShiftsTheSubIdsAndRejectsDuplicates) {
    KhSysVarLimits base = inFileOrder({1, 12});
    KhSysVarLimits sub = inFileOrder({1, 2});
    KhSysVarLimits merged;
    // An offset of -1 means the largest id of the base, here 12, so 1 and 2 become 13 and 14. An
    // offset of 3 gives 4 and 5, which are sorted in between 1 and 12. The second call also shows
    // that an earlier result is replaced.
    EXPECT_TRUE(merged.setMerged(base, sub, -1));
    EXPECT_EQ(idsOf(merged), (std::vector<int>{1, 12, 13, 14}));
    EXPECT_TRUE(merged.setMerged(base, sub, 3));
    EXPECT_EQ(idsOf(merged), (std::vector<int>{1, 4, 5, 12}));
    EXPECT_TRUE(KtDefaultMessageList.first() == nullptr);

    KhSysVarLimits emptyBase;
    EXPECT_TRUE(merged.setMerged(emptyBase, sub, -1));
    EXPECT_EQ(idsOf(merged), (std::vector<int>{1, 2}));

    // With offset 11 the sub-set's id 1 becomes 12, which the base already has. A failed merge
    // leaves the result empty, not half filled.
    EXPECT_FALSE(merged.setMerged(base, sub, 11));
    EXPECT_EQ(merged.limits.count(), 0);
    EXPECT_EQ(takeMessages(),
              (std::vector<std::string>{"Sys var id 12 cannot have more than one set of limits."}));

    // A repeated id inside the sub-set collides with its own first copy.
    EXPECT_FALSE(merged.setMerged(emptyBase, inFileOrder({2, 2}), 0));
    EXPECT_EQ(takeMessages(),
              (std::vector<std::string>{"Sys var id 2 cannot have more than one set of limits."}));

    // 1 + 2147483647 does not fit into an int, so the merge has to report an error instead of
    // using a wrapped id.
    EXPECT_FALSE(merged.setMerged(base, sub, 2147483647));
    EXPECT_EQ(merged.limits.count(), 0);
    EXPECT_TRUE(newestIsError());
    KtDefaultMessageList.clear();

    // Merging into one of its own inputs.
    KhSysVarLimits grow = inFileOrder({1});
    // The target and both inputs are one object, so the inputs have to be read before the target
    // is emptied. The largest id is 1, and the sub-set's id 1 becomes 2.
    EXPECT_TRUE(grow.setMerged(grow, grow, -1));
    EXPECT_EQ(idsOf(grow), (std::vector<int>{1, 2}));
}

// Many records added at once land exactly where one addLimit call after the other puts them,
// whatever the order of the set they are added to.
TEST_F(SysVarLimitsTest, BulkAdditionMatchesAddingOneRecordAfterTheOther) {
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        // The small id range gives many duplicates and includes ids below 1, which have no place
        // in the flags. The fixed seed makes a failing round repeatable.
        std::uniform_int_distribution<int> count(0, 12), id(-2, 15), coin(0, 2);
        std::vector<int> start, added;
        const int n = count(random), m = count(random);
        for (int i = 0; i < n; ++i)
            start.push_back(id(random));
        if (coin(random) == 0)
            std::sort(start.begin(), start.end());
        for (int i = 0; i < m; ++i)
            added.push_back(id(random));

        KhSysVarLimits all;
        KtArray<int> flags;
        flags.resize(20, 0);
        for (size_t k = 0; k < added.size(); ++k) {
            KhSysVarLimit* limit = new KhSysVarLimit(added[k]);
            limit->guideValue = float(k); // tells records of one id apart
            all.limits.append(limit);
            if (added[k] >= 1)
                flags[added[k] - 1] = 1;
        }
        KhSysVarLimits expected = inFileOrder(start);
        // The expected set takes the records in list order. Ids below 1 are left out because a
        // flag at index id - 1 cannot select them.
        for (const KhSysVarLimit* limit : recordsOf(all)) {
            if (limit->id >= 1)
                expected.addLimit(*limit);
        }
        KhSysVarLimits bulk = inFileOrder(start);
        bulk.addFlaggedLimits(all, flags);

        std::vector<std::pair<int, float>> want, got;
        for (const KhSysVarLimit* l : recordsOf(expected))
            want.push_back({l->id, l->guideValue});
        for (const KhSysVarLimit* l : recordsOf(bulk))
            got.push_back({l->id, l->guideValue});
        ASSERT_EQ(got, want) << "round " << round;
    }
}

TEST_F(SysVarLimitsTest, ExtractingAGroupKeepsFlaggedVariablesAndRenumbersThem) {
    KhSysVarLimits all = inFileOrder({2, 4, 7, 9});
    KtArray<int> flags, oldToNew;
    flags.resize(9, 0);
    oldToNew.resize(9, 0);
    // Flags and new numbers are indexed by old id minus 1, so indexes 3 and 8 select ids 4 and 9,
    // which become 1 and 2. The upper values 4 and 9 prove which records were taken.
    flags[3] = flags[8] = 1;
    oldToNew[3] = 1;
    oldToNew[8] = 2;
    KhSysVarLimits group;
    group.extractGroup(all, flags, oldToNew);
    EXPECT_EQ(idsOf(group), (std::vector<int>{1, 2}));
    EXPECT_EQ(group.findLimit(1)->upper, 4);
    EXPECT_EQ(group.findLimit(2)->upper, 9);
}

TEST_F(SysVarLimitsTest, CheckAgainstTheProblemDefinitionComparesTheLargestIds) {
    PDDBuilder builder;
    builder.sysVar(1, "tx").sysVar(2, "ty");
    KtMessageList list;
    EXPECT_TRUE(KhSysVarLimits().checkAgainstProbDef(builder.def, &list));
    // Just the largest id is compared, so 0 and -3 pass, and 2 equals the last variable of the
    // definition.
    EXPECT_TRUE(inFileOrder({2, 0, -3}).checkAgainstProbDef(builder.def, &list));
    EXPECT_FALSE(list.hasMessages());
    EXPECT_FALSE(inFileOrder({1, 5}).checkAgainstProbDef(builder.def, &list));
    EXPECT_TRUE(newestIsError(list));
    EXPECT_EQ(takeMessages(list),
              (std::vector<std::string>{
                  "There are limits for sysvar 5, but the last sysvar in the probdef is 2\n"}));
}

} // namespace

// Records come from a block pool: sets made on one thread and cleared on another, then new
// sets, must each hold intact records of their own.
TEST_F(SysVarLimitsTest, RecordsMadeOnOneThreadMayBeFreedOnAnotherAndServeLaterSets) {
    const int kRecords = 3000;
    auto fill = [](KhSysVarLimits& set, int base) {
        for (int i = 0; i < kRecords; ++i) {
            KhSysVarLimit* limit = new KhSysVarLimit(base + i);
            limit->mode = KhSysVarLimit::kBoth;
            limit->lower = float(-i);
            limit->upper = float(i);
            set.limits.append(limit);
        }
    };
    auto intact = [](const KhSysVarLimits& set, int base) {
        int i = 0;
        for (KtDLListReadCursor c(set.limits); !c.atEnd(); c.next(), ++i) {
            const KhSysVarLimit* limit = *static_cast<KhSysVarLimit* const*>(c.data());
            if (limit->id != base + i || limit->lower != float(-i) || limit->upper != float(i))
                return false;
        }
        // The count is compared as well, or a set that had lost records at its end would pass.
        return i == kRecords;
    };
    std::vector<std::unique_ptr<KhSysVarLimits>> sets;
    std::thread maker([&] {
        for (int k = 0; k < 4; ++k) {
            sets.emplace_back(new KhSysVarLimits);
            fill(*sets.back(), 10000 * k);
        }
    });
    // Joining first means that no two threads touch a set at the same time. What crosses threads
    // is that records are made on one and freed on another.
    maker.join();
    sets[1]->clear();
    sets[3].reset();
    std::thread other([&] {
        sets[0]->clear();
        fill(*sets[0], 50000);
    });
    other.join();
    KhSysVarLimits late;
    fill(late, 70000);
    sets[1].reset(new KhSysVarLimits(late));
    // Set 2 is not touched after it was filled, so its ids from 20000 on would be damaged if later
    // sets had been given blocks still in use. Set 3 was destroyed above and must not be read.
    EXPECT_TRUE(intact(*sets[0], 50000));
    EXPECT_TRUE(intact(*sets[1], 70000));
    EXPECT_TRUE(intact(*sets[2], 20000));
    EXPECT_TRUE(intact(late, 70000));
}
