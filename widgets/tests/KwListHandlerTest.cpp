// The selection handler against a model over random edits, its selection answers by policy,
// texts replaced without losing the selection or notifying, and its programming errors.
#include <gtest/gtest.h>

#include <Xm/Form.h>
#include <Xm/List.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "widgets/KwListHandler.h"
#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Checks KwListHandler on a real scrolled Motif list, reading the texts back from the widget
// rather than from the handler. One test applies 300 random edits both to the handler and to a
// model of plain vectors and compares the two after each step; the others pin down fixed cases,
// and the errors that abort run in a child process. The fixture owns the widgets and counts
// selection callbacks in notices, while each test brings a handler that adopts the list. Positions
// start at 1 as in Motif, but tags and model indexes start at 0. Closures are made-up pointers
// that are compared and not followed.
void* tag(int i) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + i));
}

// The array gets its full size first and is then assigned by index; an empty vector gives an empty
// array.
template <class E> KtArray<E> arrayOf(const std::vector<E>& v) {
    KtArray<E> out;
    out.resize(int(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        out[int(i)] = v[i];
    return out;
}

// Separate from arrayOf because the element type changes: each std::string goes through its C
// string into a KtStr.
KtArray<KtStr> textArray(const std::vector<std::string>& texts) {
    KtArray<KtStr> out;
    out.resize(int(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        out[int(i)] = KtStr(texts[i].c_str());
    return out;
}

struct HandlerFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        container = XmCreateForm(kwtest::topLevel(), const_cast<char*>("handlerForm"), nullptr, 0);
        // XmCreateScrolledList returns the list and not the scrolled window around it, so the
        // widget the tests query is a grandchild of the form.
        list = XmCreateScrolledList(container, const_cast<char*>("handlerList"), nullptr, 0);
        XtVaSetValues(list, XmNvisibleItemCount, 4, nullptr);
        XtManageChild(list);
        XtManageChild(container);
        // The four callbacks share one counter, so notices tells how many selection callbacks
        // came, not which. The counter belongs to the fixture and outlives the widgets, which
        // TearDown destroys.
        for (const char* name : {XmNsingleSelectionCallback, XmNbrowseSelectionCallback,
                                 XmNmultipleSelectionCallback, XmNextendedSelectionCallback})
            XtAddCallback(list, name, counted, &notices);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped at the application check, and then there
        // is no form to destroy.
        if (!container)
            return;
        XtDestroyWidget(container);
        kwtest::waitIdle();
    }
    static void counted(Widget, XtPointer clientData, XtPointer) {
        ++*static_cast<int*>(clientData);
    }

    // A handler over the list with the Motif policy value.
    void adopt(KwListHandler& handler, int policy) {
        // The policy is set before there is a widget, so adopting the list has to carry it over;
        // the policy test reads it back from the widget.
        handler.setSelectionPolicy(policy);
        handler.adoptListBox(list);
    }
    void fill(KwListHandler& handler, const std::vector<std::string>& texts) {
        // Text i gets closure tag(i), so position p holds tag(p - 1): of \"a\" to \"e\", the last
        // is at position 5 with tag(4).
        std::vector<void*> closures;
        for (size_t i = 0; i < texts.size(); ++i)
            closures.push_back(tag(int(i)));
        handler.insertItems(textArray(texts), arrayOf(closures), 1);
    }
    std::vector<std::string> texts() {
        int n = 0;
        XmString* items = nullptr;
        // XmNitems yields the list's own table and not a copy. It must not be freed, and it is
        // read out at once, before a further edit can replace it.
        XtVaGetValues(list, XmNitemCount, &n, XmNitems, &items, nullptr);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(KwXmStringText(items[i]).charsOrEmpty());
        return out;
    }
    std::vector<int> selected(const KwListHandler& handler) {
        KtDArray<int> positions = handler.selectedPositions();
        return std::vector<int>(positions.items(), positions.items() + positions.count());
    }

    Widget container = nullptr, list = nullptr;
    int notices = 0;
};

TEST_F(HandlerFixture, randomEditsKeepItemsClosuresAndSelectionInStepWithAModel) {
    KwListHandler handler;
    adopt(handler, XmMULTIPLE_SELECT);
    std::vector<std::string> modelTexts;
    std::vector<void*> modelClosures;
    std::set<int> modelSelected; // indexes into the model
    // The fixed seed repeats the same edits on each run. Taking the engine's raw output with %
    // also keeps them the same across standard libraries, which is not promised for the
    // distributions.
    std::mt19937 random(40);
    // Numbers both texts and closures and is not reset, so no closure occurs twice; a duplicate
    // would make deleting by closure differ from the model.
    int next = 0;
    auto fresh = [&](int n, std::vector<std::string>* t, std::vector<void*>* c) {
        for (int i = 0; i < n; ++i, ++next) {
            t->push_back("item " + std::to_string(next));
            c->push_back(tag(next));
        }
    };
    for (int step = 0; step < 300; ++step) {
        const int count = int(modelTexts.size());
        // Not an even split: operation 1 replaces the contents in about one case out of four, and
        // otherwise, like 2 and 3 on an empty list, ends in the selection branch.
        const int op = int(random() % 5);
        SCOPED_TRACE("step " + std::to_string(step) + " operation " + std::to_string(op));
        const int noticesBefore = notices;
        if (op == 0) { // insert at a random position
            std::vector<std::string> t;
            std::vector<void*> c;
            fresh(int(random() % 4), &t, &c);
            // Runs from 1 to count + 1, where the last value appends. With 3 items the remainder
            // is 0 to 3 and the position 1 to 4.
            const int at = 1 + int(random() % unsigned(count + 1));
            handler.insertItems(textArray(t), arrayOf(c), at);
            modelTexts.insert(modelTexts.begin() + (at - 1), t.begin(), t.end());
            modelClosures.insert(modelClosures.begin() + (at - 1), c.begin(), c.end());
            std::set<int> shifted;
            // Selected items at or behind the insertion point move by the number inserted. Two
            // texts inserted at position 2 leave index 0 alone and turn index 1 into 3.
            for (int s : modelSelected)
                shifted.insert(s >= at - 1 ? s + int(t.size()) : s);
            modelSelected = shifted;
        } else if (op == 1 && random() % 4 == 0) { // replace the whole contents
            std::vector<std::string> t;
            std::vector<void*> c;
            fresh(int(random() % 8), &t, &c);
            handler.setItems(textArray(t), arrayOf(c));
            modelTexts = t;
            modelClosures = c;
            modelSelected.clear();
        } else if (op == 2 && count > 0) { // replace some texts
            std::vector<KwListHandler::PositionText> changes;
            // The set drops positions drawn twice, so a position gets one new text per step and
            // the model can't disagree about which came last.
            std::set<int> positions;
            for (int i = 0, n = 1 + int(random() % 3); i < n; ++i)
                positions.insert(1 + int(random() % unsigned(count)));
            for (int p : positions) {
                std::string text = "renamed " + std::to_string(next++);
                changes.push_back(KwListHandler::PositionText(p, KtStr(text.c_str())));
                modelTexts[size_t(p - 1)] = text;
            }
            handler.replaceItems(arrayOf(changes));
            EXPECT_EQ(notices, noticesBefore) << "a text replacement notified";
        } else if (op == 3 && count > 0) { // delete some closures, one of them absent
            // The counter grows by at most 7 a step and so stays below 2100 in 300 steps, which
            // keeps this tag absent. The closures added next may repeat, and the handler has to
            // cope with that too.
            std::vector<void*> doomed{tag(100000)};
            for (int i = 0, n = 1 + int(random() % 2); i < n; ++i)
                doomed.push_back(modelClosures[random() % unsigned(count)]);
            handler.deleteClosures(arrayOf(doomed));
            std::vector<std::string> t;
            std::vector<void*> c;
            std::set<int> kept;
            for (int i = 0; i < count; ++i) {
                if (std::find(doomed.begin(), doomed.end(), modelClosures[size_t(i)]) !=
                    doomed.end())
                    continue;
                // The size of c before the push is the item's new index. A selected item at index
                // 4 with two deleted ones before it is kept as 2.
                if (modelSelected.count(i))
                    kept.insert(int(c.size()));
                t.push_back(modelTexts[size_t(i)]);
                c.push_back(modelClosures[size_t(i)]);
            }
            modelTexts = t;
            modelClosures = c;
            modelSelected = kept;
        } else { // select random positions, some out of range
            std::vector<int> positions;
            bool valid = true;
            modelSelected.clear();
            for (int i = 0, n = int(random() % 4); i < n; ++i) {
                // The range 0 to count + 1 takes in the first invalid position at either end. On
                // an empty list both possible values, 0 and 1, are invalid.
                int p = int(random() % unsigned(count + 2));
                positions.push_back(p);
                if (p >= 1 && p <= count)
                    modelSelected.insert(p - 1);
                else
                    valid = false;
            }
            // An invalid position turns the answer false but doesn't stop the valid ones from
            // being selected. No positions at all count as valid and clear the selection.
            EXPECT_EQ(handler.selectPositions(arrayOf(positions), false), valid);
        }
        // Asserted rather than expected: once list and model differ, the later steps would fail as
        // well and bury the step that caused it.
        ASSERT_EQ(texts(), modelTexts);
        KtArray<void*> closures = handler.allClosures();
        ASSERT_EQ(std::vector<void*>(closures.items(), closures.items() + closures.count()),
                  modelClosures);
        // The set iterates in ascending order, so the handler is also expected to report its
        // positions ascending.
        std::vector<int> expected;
        for (int s : modelSelected)
            expected.push_back(s + 1);
        ASSERT_EQ(selected(handler), expected);
        KtDArray<void*> selectedClosures = handler.selectedClosures();
        ASSERT_EQ(selectedClosures.count(), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(selectedClosures[int(i)], modelClosures[size_t(expected[i] - 1)]);
        ASSERT_EQ(handler.selectedItemCount(), int(expected.size()));
    }
}

TEST_F(HandlerFixture, replacingTextsKeepsTheSelectedPositionsAndCallsNothing) {
    KwListHandler handler;
    adopt(handler, XmMULTIPLE_SELECT);
    fill(handler, {"a", "b", "c", "d", "e"});
    ASSERT_TRUE(handler.selectPositions(arrayOf(std::vector<int>{2, 5}), false));
    notices = 0;
    // Position 2 is selected and replaced, 3 is replaced but not selected, and 5 is selected and
    // left alone, so the three situations are covered in one call.
    handler.replaceItems(
        arrayOf(std::vector<KwListHandler::PositionText>{{2, KtStr("B")}, {3, KtStr("C")}}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "B", "C", "d", "e"}));
    EXPECT_EQ(selected(handler), (std::vector<int>{2, 5}));
    EXPECT_EQ(notices, 0);

    // Without a selection none is left afterwards.
    handler.selectPositions(KtArray<int>(), false);
    handler.replaceItems(arrayOf(std::vector<KwListHandler::PositionText>{{1, KtStr("A")}}));
    EXPECT_TRUE(selected(handler).empty());

    // By closure: an absent closure is skipped, the others are replaced.
    handler.selectPositions(arrayOf(std::vector<int>{4}), false);
    // tag(4) belongs to position 5, not 4, so here the selected item is not the one that changes.
    handler.replaceClosureItems(arrayOf(
        std::vector<KwListHandler::ClosureText>{{tag(99), KtStr("ghost")}, {tag(4), KtStr("E")}}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "B", "C", "d", "E"}));
    EXPECT_EQ(selected(handler), (std::vector<int>{4}));
    EXPECT_EQ(notices, 0);

    // tag(3) is the item at position 4, so this time the selected item itself gets the new text.
    handler.replaceItemText(tag(3), KtStr("D"), true);
    EXPECT_EQ(texts()[3], "D");
    EXPECT_EQ(selected(handler), (std::vector<int>{4}));
    handler.replaceItemText(tag(77), KtStr("nobody"), true); // no item holds it
    EXPECT_EQ(texts().size(), 5u);
    EXPECT_EQ(notices, 0);
}

TEST_F(HandlerFixture, setItemsReplacesInPlaceAndLeavesNothingSelected) {
    KwListHandler handler;
    adopt(handler, XmMULTIPLE_SELECT);
    fill(handler, {"a", "b", "c", "d", "e"});
    handler.selectPositions(arrayOf(std::vector<int>{1, 4}), false);
    // Five items become three, then five again, then none, which takes the replacement through
    // shrinking, growing and emptying.
    handler.setItems(textArray({"x", "y", "z"}),
                     arrayOf(std::vector<void*>{tag(7), tag(8), tag(9)}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_TRUE(selected(handler).empty());
    handler.setItems(textArray({"1", "2", "3", "4", "5"}),
                     arrayOf(std::vector<void*>{tag(1), tag(2), tag(3), tag(4), tag(5)}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(handler.allClosures()[4], tag(5));
    handler.setItems(KtArray<KtStr>(), KtArray<void*>());
    EXPECT_TRUE(texts().empty());
    handler.insertItems(KtArray<KtStr>(), KtArray<void*>(), 1); // empty: nothing
    EXPECT_TRUE(texts().empty());
}

// closures holds indexes from 0 and selected holds positions from 1, so closures {1, 99, 3} lead
// to positions {2, 4}.
struct PolicyCase {
    const char* name;
    int policy;
    std::vector<int> closures; // indexes; 99 is absent
    bool answer;
    std::vector<int> selected;
};

class ClosureSelection : public HandlerFixture, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(ClosureSelection, answersAndSelectsByPolicy) {
    const PolicyCase& c = GetParam();
    KwListHandler handler;
    adopt(handler, c.policy);
    fill(handler, {"a", "b", "c", "d"});
    std::vector<void*> closures;
    for (int i : c.closures)
        closures.push_back(tag(i));
    notices = 0;
    EXPECT_EQ(handler.selectClosures(arrayOf(closures), true), c.answer);
    EXPECT_EQ(selected(handler), c.selected);
    // One notice is expected even where nothing ends up selected, as with the absent first closure
    // or the empty request.
    EXPECT_EQ(notices, 1) << "notify calls the policy's callback once";
    KtList<void*> asList;
    for (void* closure : closures)
        asList.append(closure);
    // The second call starts from the selection the first one made. Getting the same result shows
    // that the request replaces the selection and doesn't toggle it.
    EXPECT_EQ(handler.selectClosures(asList, false), c.answer);
    EXPECT_EQ(selected(handler), c.selected);
}

// Under browse only the first closure counts: {2, 1} selects position 3 alone and answers true,
// while {99, 1} selects nothing although the second closure is present.
INSTANTIATE_TEST_SUITE_P(
    Policies, ClosureSelection,
    ::testing::Values(
        PolicyCase{"multipleWithAnAbsentClosure", XmMULTIPLE_SELECT, {1, 99, 3}, false, {2, 4}},
        PolicyCase{"extendedAllPresent", XmEXTENDED_SELECT, {0, 2}, true, {1, 3}},
        PolicyCase{"browseFirstAbsent", XmBROWSE_SELECT, {99, 1}, false, {}},
        PolicyCase{"browseTakesOnlyTheFirst", XmBROWSE_SELECT, {2, 1}, true, {3}},
        PolicyCase{"singleEmpty", XmSINGLE_SELECT, {}, true, {}}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

TEST_F(HandlerFixture, policyReachesAnExistingWidgetAndSelectedTextsReadTheWidget) {
    KwListHandler handler;
    EXPECT_EQ(handler.selectionPolicy(), XmBROWSE_SELECT);
    EXPECT_FALSE(handler.ownsListBox());
    adopt(handler, XmSINGLE_SELECT);
    EXPECT_TRUE(handler.ownsListBox());
    unsigned char policy = 0;
    XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(policy, XmSINGLE_SELECT);
    // With a list adopted, the new policy has to reach the widget at once and not just the
    // handler's own record.
    handler.setSelectionPolicy(XmEXTENDED_SELECT);
    XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(policy, XmEXTENDED_SELECT);
    fill(handler, {"alpha", "beta", "gamma"});
    handler.selectPositions(arrayOf(std::vector<int>{1, 3}), false);
    KtDArray<KtStr> chosen = handler.selectedTexts();
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_STREQ(chosen[0].chars(), "alpha");
    EXPECT_STREQ(chosen[1].chars(), "gamma");
    handler.deletePositions(arrayOf(std::vector<int>{2}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"alpha", "gamma"}));
    KtList<void*> doomed;
    // After position 2 went, tag(0) and tag(2) are left, so deleting tag(0) takes \"alpha\" and
    // leaves \"gamma\".
    doomed.append(tag(0));
    handler.deleteClosures(doomed);
    EXPECT_EQ(texts(), (std::vector<std::string>{"gamma"}));
    EXPECT_EQ(handler.allClosureList().count(), 1);
    handler.unmanage();
    EXPECT_FALSE(XtIsManaged(list));
    handler.manage();
    EXPECT_TRUE(XtIsManaged(list));
}

// Needs neither fixture nor display, since the handlers here have no list box.
TEST(KwListHandlerErrors, programmingErrorsReportAndAbort) {
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"selecting without a list box",
         [] {
             KwListHandler handler;
             handler.selectPositions(KtArray<int>(), false);
         },
         "selectPositions"},
        {"managing without a list box",
         [] {
             KwListHandler handler;
             handler.manage();
         },
         "manage"},
        {"texts and closures of unequal counts",
         [] {
             // This handler has no list box either, yet the message about the unequal counts must
             // appear in the output.
             KwListHandler handler;
             KtArray<KtStr> texts;
             texts.resize(2);
             KtArray<void*> closures;
             closures.resize(1);
             handler.insertItems(texts, closures, 1);
         },
         "2 texts and 1 closures differ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The abort ends the child process and not the test run. The message is looked for as a
        // part of the child's error output, so surrounding text doesn't matter.
        kwtest::ChildOutcome outcome = kwtest::runInChild(c.body);
        EXPECT_TRUE(outcome.aborted);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
}

} // namespace
