// The grid model when an allocation fails: every operation that allocates either succeeds or
// pushes a warning and leaves the model exactly as it was. The program's operator new fails
// once at a chosen allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "widgets/grid/KxGridModel.h"

namespace {
long allocationsBeforeFailure = -1; // -1: never fail
} // namespace

// The program's operator new hands out malloc blocks, so free is their matching release; GCC
// sees only the malloc and free inside operator new and delete and takes them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0)
        allocationsBeforeFailure--;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Everything an operation could change, as text.
std::string state(const KxGridModel& m) {
    std::string out = std::to_string(m.columnCount()) + ":";
    for (unsigned char t : {KxHEADING, KxCONTENT})
        for (int r = 0; r < m.rowCount(t); r++) {
            const KxGridRowRec* rec = m.row(t, r);
            out += " " + std::to_string(rec->level) + (rec->selected ? "s" : "");
            for (const KxGridCell& c : rec->cells)
                out += "," + c.text;
        }
    return out;
}

void seed(KxGridModel& m) {
    KtMessageList msgs;
    ASSERT_TRUE(m.addColumns(-1, 2, msgs));
    ASSERT_TRUE(m.addRows(KxHEADING, -1, 1, msgs));
    ASSERT_TRUE(m.addRows(KxCONTENT, -1, 6, msgs));
    for (int r = 0; r < 6; r++)
        m.cell(KxCONTENT, r, 0)->text = "row" + std::to_string(r);
    ASSERT_TRUE(m.setSelectionPolicy(KxSELECT_MULTIPLE_ROW, msgs));
    ASSERT_TRUE(m.selectRow(2, nullptr, msgs));
}

struct Operation {
    const char* name;
    std::function<bool(KxGridModel&, KtMessageList&)> run;
};

void PrintTo(const Operation& op, std::ostream* os) {
    *os << op.name;
}

class KxGridModelAllocation : public ::testing::TestWithParam<Operation> {};

TEST_P(KxGridModelAllocation, AFailedAllocationIsAWarningAndNoChange) {
    int failures = 0;
    for (long k = 0; k < 200; k++) {
        KxGridModel m;
        seed(m);
        std::string before = state(m);
        KtMessageList msgs;
        allocationsBeforeFailure = k;
        bool ok = GetParam().run(m, msgs);
        bool failed = allocationsBeforeFailure == -1 && !ok;
        allocationsBeforeFailure = -1;
        std::string why;
        ASSERT_TRUE(m.checkInvariants(&why)) << "allocation " << k << ": " << why;
        if (ok)
            break; // the failure point lies beyond the operation's allocations
        ASSERT_TRUE(failed) << "allocation " << k;
        failures++;
        EXPECT_TRUE(msgs.lastIsWarning()) << "allocation " << k;
        EXPECT_EQ(state(m), before) << "allocation " << k;
    }
    EXPECT_GT(failures, 0);
}

const int permutation[] = {5, 4, 3, 2, 1, 0};
const KxGridModel::TreeRow treeRows[] = {
    {0, true, true, 2, 2, 0, 0, 0, "a long text beyond small strings"},
    {1, false, false, 2, 2, 0, 0, 0, "b"}};

INSTANTIATE_TEST_SUITE_P(
    Operations, KxGridModelAllocation,
    ::testing::Values(
        Operation{"AddRows",
                  [](KxGridModel& m, KtMessageList& l) { return m.addRows(KxCONTENT, 2, 4, l); }},
        Operation{"AddColumns",
                  [](KxGridModel& m, KtMessageList& l) { return m.addColumns(1, 2, l); }},
        Operation{"AddTreeRows", [](KxGridModel& m,
                                    KtMessageList& l) { return m.addTreeRows(treeRows, 2, 3, l); }},
        Operation{
            "ReorderRows",
            [](KxGridModel& m, KtMessageList& l) { return m.reorderRows(permutation, 0, 6, l); }},
        Operation{"SetStrings",
                  [](KxGridModel& m, KtMessageList& l) {
                      return m.setStrings(KxCONTENT, 1, 0,
                                          "a text that is longer than short strings|b", l);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The tree tables (parents, siblings, shown rows) are rebuilt on demand after the structure
// changed; a failed rebuild keeps the tables of before, says so, and the next reader retries.
TEST(KxGridTreeTables, AFailedRebuildKeepsThePreviousTablesWithAWarning) {
    int failures = 0;
    for (long k = 0; k < 50; k++) {
        KxGridModel m;
        KtMessageList msgs;
        ASSERT_TRUE(m.addColumns(-1, 1, msgs));
        const KxGridModel::TreeRow rows[] = {{0, true, true, 0, 0, 0, 0, 0, "root"},
                                             {1, true, false, 0, 0, 0, 0, 0, "child"},
                                             {2, false, false, 0, 0, 0, 0, 0, "grandchild"},
                                             {1, false, false, 0, 0, 0, 0, 0, "second"}};
        ASSERT_TRUE(m.addTreeRows(rows, 4, 0, msgs));
        const std::vector<int> before = m.shownRows();
        ASSERT_EQ(before, (std::vector<int>{0, 1, 3}));
        ASSERT_EQ(-1, m.focusRow()); // so that only the reader below rebuilds
        ASSERT_TRUE(m.setExpanded(1, true, msgs));
        KtDefaultMessageList.clear();
        allocationsBeforeFailure = k;
        const std::vector<int>& shownNow = m.shownRows();
        const bool failed = allocationsBeforeFailure == -1;
        allocationsBeforeFailure = -1;
        const std::vector<int> during = shownNow;
        const std::vector<int> all = {0, 1, 2, 3};
        if (!failed) {
            EXPECT_EQ(during, all);
            EXPECT_FALSE(KtDefaultMessageList.hasMessages());
            break;
        }
        failures++;
        EXPECT_EQ(during, before) << "allocation " << k;
        EXPECT_EQ(1, m.parentOf(2)) << "allocation " << k; // the old tables knew row 2's parent
        EXPECT_TRUE(KtDefaultMessageList.lastIsWarning()) << "allocation " << k;
        KtDefaultMessageList.clear();
        EXPECT_EQ(m.shownRows(), all) << "allocation " << k << ": the next reader rebuilds";
        EXPECT_TRUE(m.hasNextSibling(1));
    }
    EXPECT_GT(failures, 0);
}

} // namespace
