// The list box keeps its closures in step with its items (checked against a vector model
// over random operations), its edge cases, position selection by policy, and the no-op
// answers for closures that are not in the list.
#include <gtest/gtest.h>

#include <ostream>

#include <Xm/Form.h>
#include <Xm/List.h>

#include <random>
#include <string>
#include <vector>

#include "widgets/KwListBox.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// The closures are plain numbers dressed as pointers and no test reads through them. Fixture items
// use a character, so tag('A') is 0x1000 + 65, and closureNames() subtracts 0x1000 to get the
// letter back.
void* tag(int i) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + i));
}

// Each test gets its own list with the box laid over it. SetUp and TearDown mirror each other, and
// list stays null if SetUp ends before creating the widgets.
struct ListFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        // Inside a form that lets it keep its own height of three visible items.
        container = XmCreateForm(kwtest::topLevel(), const_cast<char*>("boxForm"), nullptr, 0);
        list = XmCreateScrolledList(container, const_cast<char*>("boxList"), nullptr, 0);
        // Three visible rows fix the scrolling arithmetic: a list whose bottom row is 6 has row 4
        // at the top.
        XtVaSetValues(list, XmNvisibleItemCount, 3, nullptr);
        XtManageChild(list);
        XtManageChild(container);
        KwListBoxInit(&box, list);
    }
    void TearDown() override {
        // gtest runs TearDown even after SetUp was skipped or failed, and then there is neither a
        // box to release nor a container to destroy.
        if (!list)
            return;
        // The box is released while its list widget still exists; destroying the container takes
        // the list with it.
        KwListBoxRelease(&box);
        XtDestroyWidget(container);
        kwtest::waitIdle();
    }
    // The first character of each text becomes its closure, so the texts of one test need
    // different first letters. Two texts starting alike would share a closure and the lookups by
    // closure would be ambiguous.
    void fill(const std::vector<std::string>& texts) {
        for (size_t i = 0; i < texts.size(); ++i)
            KwListBoxAddItem(&box, texts[i].c_str(), tag(int(texts[i][0])));
    }
    // Positions run from 1 to the item count. The loop must not start at 0, because position 0
    // names the last item.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (int p = 1; p <= KwListBoxGetItemCount(&box); ++p)
            out.push_back(KwListBoxTextAt(&box, p).chars());
        return out;
    }
    // The texts read back through the closures, which must name their own item.
    std::vector<std::string> closureNames() {
        // Only closures made from a single character can be read back this way. The array is just
        // read here, whereas the one from KwListBoxSelectedClosures is freed by its caller.
        std::vector<std::string> out;
        int n = 0;
        void** closures = KwListBoxClosures(&box, &n);
        for (int i = 0; i < n; ++i)
            out.push_back(std::string(1, char(reinterpret_cast<intptr_t>(closures[i]) - 0x1000)));
        return out;
    }
    // Tests that need more than one selected row must call this first, since a single or browse
    // list keeps at most one.
    void setPolicy(unsigned char policy) {
        XtVaSetValues(list, XmNselectionPolicy, policy, nullptr);
    }
    Widget container = nullptr;
    Widget list = nullptr;
    KwListBox box;
};

TEST_F(ListFixture, isValidOnlyWhileInitialisedOverAList) {
    EXPECT_FALSE(KwListBoxIsInvalid(&box));
    EXPECT_EQ(KwListBoxWidget(&box), list);
    // The top-level shell is a real widget but no list, so initialising over it has to leave the
    // box invalid. Releasing such a box must be harmless and leave it invalid.
    KwListBox other;
    KwListBoxInit(&other, kwtest::topLevel());
    EXPECT_TRUE(KwListBoxIsInvalid(&other));
    KwListBoxRelease(&other);
    EXPECT_TRUE(KwListBoxIsInvalid(&other));
}

TEST_F(ListFixture, insertingAtZeroAppendsAndBeforeAnAbsentClosureAppends) {
    fill({"A", "B"});
    // Position 0 appends, giving A B C. D then goes before the absent Z and is appended too, and E
    // goes before A, which yields E A B C D.
    KwListBoxInsertItem(&box, "C", tag('C'), 0);
    KwListBoxInsertBeforeClosure(&box, "D", tag('D'), tag('Z'));
    KwListBoxInsertBeforeClosure(&box, "E", tag('E'), tag('A'));
    EXPECT_EQ(texts(), (std::vector<std::string>{"E", "A", "B", "C", "D"}));
    EXPECT_EQ(closureNames(), texts());
    const char* more[] = {"F", "G"};
    void* moreClosures[] = {tag('F'), tag('G')};
    // The arguments are count 2, then position 2, so F and G land between E and A. The next call
    // has count 0 and must change nothing, although its arrays and position are valid.
    KwListBoxInsertItems(&box, more, moreClosures, 2, 2);
    KwListBoxInsertItems(&box, more, moreClosures, 0, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"E", "F", "G", "A", "B", "C", "D"}));
    EXPECT_EQ(closureNames(), texts());
}

TEST_F(ListFixture, movingKeepsTextsClosuresAndTheSelectionTogether) {
    fill({"A", "B", "C"});
    KwListBoxSelectClosure(&box, tag('A'), false);
    // The position is where the item ends up, counted after it has been taken out: A moved to 3 in
    // A B C gives B C A.
    EXPECT_TRUE(KwListBoxMoveClosure(&box, tag('A'), 3));
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(closureNames(), texts());
    EXPECT_TRUE(KwListBoxIsClosureSelected(&box, tag('A')));
    EXPECT_TRUE(KwListBoxMoveClosure(&box, tag('A'), 1));
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B", "C"}));
    // The selection is checked by position as well as by closure. A selection left behind at an
    // old position would show up here, with A back at 1.
    EXPECT_TRUE(KwListBoxIsPosSelected(&box, 1));
    EXPECT_FALSE(KwListBoxIsPosSelected(&box, 2));
    EXPECT_TRUE(KwListBoxMoveClosureAfter(&box, tag('A'), tag('B')));
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "A", "C"}));
    // Moving after an absent closure puts the item at the front, so C leaves B A C and the result
    // is C B A. Only the item being moved has to exist for the answer to be true.
    EXPECT_TRUE(KwListBoxMoveClosureAfter(&box, tag('C'), tag('Q')));
    EXPECT_EQ(texts(), (std::vector<std::string>{"C", "B", "A"}));
    // A has been selected since the start of the test and must still be after four moves and this
    // swap of the first and last items.
    EXPECT_TRUE(KwListBoxSwapClosures(&box, tag('C'), tag('A')));
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(closureNames(), texts());
    EXPECT_TRUE(KwListBoxIsClosureSelected(&box, tag('A')));
}

TEST_F(ListFixture, deletionsKeepTheClosuresInStep) {
    fill({"A", "B", "C", "D"});
    // Both positions refer to the list as it was before the call, so A and C go and B D remain.
    // Deleting one at a time from the front would make the second position mean another item.
    int positions[] = {1, 3};
    KwListBoxDeletePositions(&box, positions, 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(closureNames(), texts());

    KwListBoxDeleteAllItems(&box);
    fill({"A", "B", "C", "D"});
    // The count comes before the position: two items from position 3 are C and D.
    KwListBoxDeleteItemsPos(&box, 2, 3); // a run that reaches the end
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(closureNames(), texts());

    KwListBoxDeleteAllItems(&box);
    fill({"A", "B", "C", "D"});
    // Xt's default warning handler writes to stderr, so an empty capture shows that the deletion
    // raised no toolkit warning.
    testing::internal::CaptureStderr();
    KwListBoxDeleteItemsPos(&box, 1, 2); // one in the middle: closures follow too
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(closureNames(), texts());

    // The list is A C D here. Position 2 removes C once despite being given twice, 9 is out of
    // range and ignored, and 0 removes D, which leaves A.
    int duplicates[] = {2, 2, 9, 0};
    KwListBoxDeletePositions(&box, duplicates, 4); // 0 is the last item
    EXPECT_EQ(texts(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(closureNames(), texts());
}

// A failed lookup gives 0, and 0 as a position means the last item. An operation that passed the
// lookup result straight on would therefore act on C, so the absent case has to be caught before
// any position is used.
TEST_F(ListFixture, anAbsentClosureIsANoOpAnsweringFalseNeverTheLastItem) {
    fill({"A", "B", "C"});
    // B is selected beforehand so that a stray selection or deselection by the calls below can be
    // noticed.
    KwListBoxSelectClosure(&box, tag('B'), false);
    void* absent = tag('Z');
    EXPECT_FALSE(KwListBoxDeleteClosure(&box, absent));
    EXPECT_FALSE(KwListBoxSelectClosure(&box, absent, false));
    EXPECT_FALSE(KwListBoxDeselectClosure(&box, absent));
    EXPECT_FALSE(KwListBoxIsClosureSelected(&box, absent));
    EXPECT_FALSE(KwListBoxSetClosureText(&box, absent, "X"));
    EXPECT_FALSE(KwListBoxReplaceClosure(&box, absent, tag('Y')));
    EXPECT_FALSE(KwListBoxMoveClosure(&box, absent, 1));
    EXPECT_FALSE(KwListBoxMoveToFront(&box, absent));
    EXPECT_FALSE(KwListBoxSwapClosures(&box, absent, tag('A')));
    EXPECT_FALSE(KwListBoxSetTopClosure(&box, absent));
    EXPECT_TRUE(KwListBoxTextOfClosure(&box, absent).isNull());
    // Y is absent as well, because the replacement above was refused; a list made only of absent
    // closures must delete nothing.
    void* many[] = {absent, tag('Y')};
    KwListBoxDeleteClosures(&box, many, 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(closureNames(), texts());
    // Position 3 is the last item, the one that would be hit if an absent closure were taken for
    // position 0.
    EXPECT_FALSE(KwListBoxIsPosSelected(&box, 3));
    EXPECT_TRUE(KwListBoxIsClosureSelected(&box, tag('B')));
}

TEST_F(ListFixture, textsAreOwnedAndTextChangesKeepTheSelection) {
    fill({"A", "B", "C"});
    // Both texts are held at once and compared afterwards, so the second call must not overwrite
    // or free what the first one returned.
    KtStr first = KwListBoxTextAt(&box, 1);
    KtStr second = KwListBoxTextAt(&box, 0); // the last item
    EXPECT_STREQ(first.chars(), "A");
    EXPECT_STREQ(second.chars(), "C");
    // Two rows have to be selected together, which needs the multiple policy.
    setPolicy(XmMULTIPLE_SELECT);
    KwListBoxSelectPos(&box, 2, false);
    KwListBoxSelectPos(&box, 3, false);
    // Selecting behaves as a set, not as a toggle: a toggle would clear position 3 and leave one
    // selected row instead of two.
    KwListBoxSelectPos(&box, 3, false); // selecting again keeps it selected
    EXPECT_TRUE(KwListBoxSetClosureText(&box, tag('B'), "B2"));
    EXPECT_STREQ(KwListBoxTextOfClosure(&box, tag('B')).chars(), "B2");
    EXPECT_TRUE(KwListBoxIsPosSelected(&box, 2));
    EXPECT_TRUE(KwListBoxIsPosSelected(&box, 3));
    // With rows 2 and 3 both selected, the single-value getters answer for the first one, position
    // 2.
    EXPECT_STREQ(KwListBoxGetSelectedText(&box).chars(), "B2");
    EXPECT_EQ(KwListBoxGetSelectedClosure(&box), tag('B'));
    void** selected = nullptr;
    int n = 0;
    // The array is allocated for the caller, who gives it back with free(). The closures in it are
    // in list order, so C is the second.
    KwListBoxSelectedClosures(&box, &selected, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(selected[1], tag('C'));
    free(selected);
    EXPECT_TRUE(KwListBoxContainsText(&box, "B2"));
    EXPECT_EQ(KwListBoxTextPos(&box, "C"), 3);
    // The match is on the whole text: the item is now "B2", so "B" is not found and the answer is
    // 0.
    EXPECT_EQ(KwListBoxTextPos(&box, "B"), 0);
    KwListBoxDeselectAll(&box);
    // The pointer starts as a non-null junk value, so the check for null proves that the call
    // writes it even when nothing is selected.
    int* positions = reinterpret_cast<int*>(1);
    KwListBoxSelectedPositions(&box, &positions, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(positions, nullptr);
}

// One row of the policy table: the positions handed in, the answer expected from the call, and the
// positions that must be selected afterwards among five items.
struct SelectCase {
    const char* label;
    unsigned char policy;
    std::vector<int> positions;
    bool result;
    std::vector<int> selected;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.label;
}

// The answer is false as soon as one position is out of range, even if others were selected: {2,
// 9} over five items selects 2 and answers false. An empty request is no error, so it answers true
// and simply clears the selection.
const SelectCase selectCases[] = {
    {"MultipleSkipsOutOfRange", XmMULTIPLE_SELECT, {2, 9}, false, {2}},
    {"MultipleAllValid", XmMULTIPLE_SELECT, {1, 4}, true, {1, 4}},
    {"ExtendedStaysExtended", XmEXTENDED_SELECT, {3, 5}, true, {3, 5}},
    {"BrowseOutOfRangeDeselects", XmBROWSE_SELECT, {9}, false, {}},
    {"BrowseTakesTheFirstOnly", XmBROWSE_SELECT, {4, 2}, true, {4}},
    {"SingleNoneDeselects", XmSINGLE_SELECT, {}, true, {}},
};

class SelectPositions : public ListFixture, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectPositions, selectsByPolicyAndReportsOutOfRangePositions) {
    fill({"A", "B", "C", "D", "E"});
    setPolicy(GetParam().policy);
    // Position 1 is selected beforehand, so a case expecting {2} or {} also proves that the call
    // replaces the old selection instead of adding to it. This runs before the callbacks are added
    // and is not counted.
    KwListBoxSelectPos(&box, 1, false);
    int calls = 0;
    // One counter hangs on all four selection callbacks, since the one that fires depends on the
    // policy. The total must be exactly 1, whatever number of positions was asked for, and also
    // when none was selected.
    for (const char* cb : {XmNsingleSelectionCallback, XmNmultipleSelectionCallback,
                           XmNextendedSelectionCallback, XmNbrowseSelectionCallback})
        XtAddCallback(
            list, cb, [](Widget, XtPointer d, XtPointer) { ++*static_cast<int*>(d); }, &calls);
    // For an empty case the count is 0 and data() may be null, so the call must not read the array
    // then.
    const std::vector<int>& p = GetParam().positions;
    EXPECT_EQ(KwListBoxSelectPositions(&box, p.data(), int(p.size()), true), GetParam().result);
    std::vector<int> selected;
    for (int i = 1; i <= 5; ++i)
        if (KwListBoxIsPosSelected(&box, i))
            selected.push_back(i);
    EXPECT_EQ(selected, GetParam().selected);
    // The policy is read back because selecting several rows may need another policy for a while;
    // any such change must be undone before the call returns.
    unsigned char policy = 0;
    XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(policy, GetParam().policy);
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Policies, SelectPositions, ::testing::ValuesIn(selectCases),
                         [](const ::testing::TestParamInfo<SelectCase>& info) {
                             // gtest takes these as test names, so each label must be unique and
                             // made of letters and digits.
                             return std::string(info.param.label);
                         });

TEST_F(ListFixture, replacingItemsAndTextsKeepsClosuresAndSelectionInStep) {
    fill({"A", "B", "C", "D"});
    const char* texts2[] = {"X", "Y"};
    void* closures2[] = {tag('X'), tag('Y')};
    // Two items from position 4 would need a fifth row. The call is all or nothing, so D is not
    // replaced even though position 4 itself exists.
    KwListBoxReplaceItems(&box, texts2, closures2, 2, 4); // would run past the end: nothing
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B", "C", "D"}));
    KwListBoxSelectPos(&box, 2, false);
    KwListBoxReplaceItems(&box, texts2, closures2, 2, 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "X", "Y", "D"}));
    EXPECT_EQ(closureNames(), texts());
    EXPECT_FALSE(KwListBoxHasSelection(&box)); // replaced items come unselected

    // D is selected at position 4 and stays so while another item's text and then its own closure
    // are changed; the deletion at the end relies on that.
    KwListBoxSelectPos(&box, 4, false);
    EXPECT_TRUE(KwListBoxSetClosureTextKeepPositions(&box, tag('X'), "Xx"));
    EXPECT_TRUE(KwListBoxIsPosSelected(&box, 4));
    EXPECT_STREQ(KwListBoxTextAt(&box, 2).chars(), "Xx");
    EXPECT_TRUE(KwListBoxReplaceClosure(&box, tag('D'), tag('Q')));
    EXPECT_EQ(KwListBoxFindClosure(&box, tag('Q')), 4);
    KwListBoxSetClosureAt(&box, 0, tag('D')); // 0: the last item
    EXPECT_EQ(KwListBoxLastClosure(&box), tag('D'));
    EXPECT_EQ(KwListBoxFirstClosure(&box), tag('A'));
    // Only position 4 is selected, so the last item goes.
    KwListBoxDeleteSelected(&box);
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "Xx", "Y"}));
    // Closures and texts are compared separately here because "Xx" still carries the closure of X.
    EXPECT_EQ(closureNames(), (std::vector<std::string>{"A", "X", "Y"}));
}

TEST_F(ListFixture, selectingATextScrollsItToTheBottom) {
    fill({"A", "B", "C", "D", "E", "F", "G"});
    kwtest::waitIdle();
    EXPECT_TRUE(KwListBoxSelectText(&box, "F", false));
    // With three rows visible, bringing row 6 to the bottom puts row 4 at the top.
    EXPECT_EQ(KwListBoxBottomPos(&box), 6);
    EXPECT_EQ(KwListBoxTopPos(&box), 4);
    // A text that is not in the list answers false.
    EXPECT_FALSE(KwListBoxSelectText(&box, "Q", false));
    EXPECT_TRUE(KwListBoxSetTopClosure(&box, tag('B')));
    EXPECT_EQ(KwListBoxTopPos(&box), 2);
    EXPECT_TRUE(KwListBoxSetBottomClosure(&box, tag('G')));
    EXPECT_EQ(KwListBoxBottomPos(&box), 7);
}

// Random operations on the list box and on a vector model: after each one the items, the
// closures and the selection agree with the model.
TEST_F(ListFixture, staysInStepWithAVectorModelOverRandomOperations) {
    // Under the multiple policy each row's selection is independent, which lets the model keep one
    // flag per item.
    setPolicy(XmMULTIPLE_SELECT);
    // The flag is part of the item, so moving or swapping items in the model carries the selection
    // along, as the list box is expected to do.
    struct Item {
        std::string text;
        void* closure;
        bool selected;
    };
    std::vector<Item> model;
    // A fixed seed gives the same sequence on each run, so a failure reported at some step can be
    // repeated.
    std::mt19937 random(20241);
    int nextId = 0;
    for (int step = 0; step < 400; ++step) {
        int n = int(model.size());
        int op = int(random() % 9);
        // Gives a position from 1 to n + extra. With n = 4, position(0) is 1 to 4, an existing
        // item, and position(1) is 1 to 5, where 5 appends.
        auto position = [&](int extra) { return 1 + int(random() % unsigned(n + extra)); };
        // An empty list can only be inserted into; position(0) would otherwise take a remainder by
        // zero.
        if (n == 0)
            op = 0;
        switch (op) {
        case 0:
        case 1: { // insert
            int p = position(1);
            std::string text = "item" + std::to_string(nextId);
            // The id rises with each insertion and is not reused after a deletion, so every
            // closure in the model is unique and a lookup has one answer.
            void* closure = tag(100 + nextId++);
            KwListBoxInsertItem(&box, text.c_str(), closure, p);
            model.insert(model.begin() + (p - 1), Item{text, closure, false});
            break;
        }
        case 2: { // delete one
            int p = position(0);
            KwListBoxDeletePos(&box, p);
            model.erase(model.begin() + (p - 1));
            break;
        }
        case 3: { // delete a run
            int p = position(0);
            int count = 1 + int(random() % 3);
            KwListBoxDeleteItemsPos(&box, count, p);
            // The run may reach past the end and is cut there: with n = 5, p = 4 and count = 3 the
            // end is min(5, 6), so two items go.
            model.erase(model.begin() + (p - 1), model.begin() + std::min(n, p - 1 + count));
            break;
        }
        case 4: { // move
            int from = position(0), to = position(0);
            void* c = model[from - 1].closure;
            KwListBoxMoveClosure(&box, c, to);
            Item item = model[from - 1];
            // The target counts after the removal, matching KwListBoxMoveClosure: moving 1 to 3 in
            // A B C D gives B C A D.
            model.erase(model.begin() + (from - 1));
            model.insert(model.begin() + (to - 1), item);
            break;
        }
        case 5: { // swap
            int a = position(0), b = position(0);
            // a and b may be equal, in which case the list must stay as it is.
            KwListBoxSwapPositions(&box, a, b);
            std::swap(model[a - 1], model[b - 1]); // the selection goes with the closure
            break;
        }
        case 6: { // select
            int p = position(0);
            KwListBoxSelectPos(&box, p, false);
            // The row may be selected already, and must then remain so.
            model[p - 1].selected = true;
            break;
        }
        case 7: { // rename
            int p = position(0);
            std::string text = model[p - 1].text + "'";
            // The text changes while closure and selection stay, so only the model's text is
            // updated.
            KwListBoxSetClosureText(&box, model[p - 1].closure, text.c_str());
            model[p - 1].text = text;
            break;
        }
        default: { // delete by closures
            int a = position(0), b = position(0);
            // The closures are copied out first, because remove_if shifts the items while it
            // compares. If a equals b, the same closure is passed twice and one item must go.
            void* closures[] = {model[a - 1].closure, model[b - 1].closure};
            KwListBoxDeleteClosures(&box, closures, 2);
            model.erase(std::remove_if(model.begin(), model.end(),
                                       [&](const Item& i) {
                                           return i.closure == closures[0] ||
                                                  i.closure == closures[1];
                                       }),
                        model.end());
        }
        }
        ASSERT_EQ(KwListBoxGetItemCount(&box), int(model.size())) << "step " << step;
        // box.count is the box's own field and is compared separately from the count its getter
        // gives.
        ASSERT_EQ(box.count, int(model.size())) << "step " << step;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_STREQ(KwListBoxTextAt(&box, int(i) + 1).chars(), model[i].text.c_str())
                << "step " << step;
            ASSERT_EQ(KwListBoxClosureAt(&box, int(i) + 1), model[i].closure) << "step " << step;
            // An unselected row is checked as strictly as a selected one, so a selection left at
            // an old position fails at the step that caused it.
            ASSERT_EQ(KwListBoxIsPosSelected(&box, int(i) + 1), model[i].selected)
                << "step " << step << " op " << op;
        }
    }
}

} // namespace
