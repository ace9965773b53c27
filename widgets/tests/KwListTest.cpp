// The list view: its defaults and widget tree, the policy table, sample-width sizing, which
// client callback runs for which policy and gesture (real pointer and key input), selection
// answers, scrolling, the buttons' sensitivity after item changes, and the pop-up menu.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KwListCallbackCounts.h"
#include "widgets/KwList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Drives a KwList in a popup shell, by direct calls and by synthesized pointer and key input, and
// compares its widgets, selection and callback counts with what is expected. Tests set the policy,
// buttons and other options first; the fixture's show then creates, fills and pops up the list, so
// that rows have a real place on the screen. show gives position p, counted from 1, the text
// \"item p\" and the closure tag(p), a made-up pointer that is compared and not followed. Recorder
// objects tell which callback ran. A random run near the end checks the view against a model.
void* tag(int i) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x2000 + i));
}

typedef KwListCallbackCounts Recorder;

struct ListFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        // The shell stays down until show pops it up, so tests that need just the widget tree can
        // create lists in it without mapping them.
        shell = XtVaCreatePopupShell("listShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 260, XmNheight, 320, nullptr);
    }
    void TearDown() override {
        if (!shell)
            return;
        // Button state lives in the X server and not in the widgets, so a button left down by a
        // test that stopped halfway would carry over into the next one.
        kwtest::releaseButton();
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    // Creates the list in the shell, fills it and shows it.
    void show(KwList& list, int items, int visible = 5) {
        // Set before create, because the list is built from the view's fields. With 0 items the
        // arrays below stay empty and an empty list is shown.
        list.visibleItemCount = visible;
        list.create(shell, "testList");
        KtArray<KtStr> texts;
        KtArray<void*> closures;
        texts.resize(items);
        closures.resize(items);
        for (int i = 0; i < items; ++i) {
            texts[i].format("item %d", i + 1);
            closures[i] = tag(i + 1);
        }
        list.addItems(texts, closures);
        // create leaves the outer form unmanaged, so without this call the shell would come up
        // without the list.
        list.setManaged(true);
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    // The centre of the item's row in the list widget's coordinates.
    static void rowPoint(KwList& list, int position, int* x, int* y) {
        Position px = 0, py = 0;
        Dimension w = 0, h = 0;
        // XmListPosToBounds answers False for a row that is not in view, so the row has to be
        // scrolled in beforehand. ASSERT_TRUE works only in a void function, hence the results go
        // out through pointers.
        ASSERT_TRUE(XmListPosToBounds(list.listWidget(), position, &px, &py, &w, &h));
        *x = px + w / 2;
        *y = py + h / 2;
    }
    static void clickRow(KwList& list, int position, unsigned int modifiers = 0) {
        int x = 0, y = 0;
        rowPoint(list, position, &x, &y);
        kwtest::clickAt(list.listWidget(), x, y, 1, modifiers);
    }
    static void doubleClickRow(KwList& list, int position) {
        int x = 0, y = 0;
        rowPoint(list, position, &x, &y);
        // The button events below carry no coordinates and act where the pointer is, so it has to
        // be moved first.
        kwtest::movePointerTo(list.listWidget(), x, y);
        Display* d = kwtest::display();
        // The two clicks are sent back to back without running the event loop in between, which
        // keeps them within the double-click time. The last argument is a delay, and CurrentTime
        // is 0, so the server adds none.
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
        }
        XSync(d, False);
        kwtest::waitIdle();
    }
    static int top(KwList& list) {
        int t = 0;
        XtVaGetValues(list.listWidget(), XmNtopItemPosition, &t, nullptr);
        return t;
    }
    static std::vector<int> selected(KwList& list) {
        KtDArray<int> p = list.selectedPositions();
        return std::vector<int>(p.items(), p.items() + p.count());
    }
    static KtArray<int> positions(std::vector<int> v) {
        KtArray<int> out;
        out.resize(int(v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            out[int(i)] = v[i];
        return out;
    }
    Widget shell = nullptr;
};

TEST_F(ListFixture, aNewListHasItsDefaultsAndOffsetsFollowTheNarrowScrollBarSetting) {
    struct Case {
        int narrow;
        uint16_t childArea, listBottom, listTop;
    };
    // The setting applies beyond this test, so the old value is kept and put back at the end;
    // otherwise later lists would start with other offsets.
    const int before = KwGetNarrowScrollBars();
    for (const Case& c : {Case{0, 10, 10, 5}, Case{1, 5, 5, 2}}) {
        SCOPED_TRACE(c.narrow);
        // Must come before the list is constructed, because a new list already holds the offsets
        // that go with the setting.
        KwSetNarrowScrollBars(c.narrow);
        KwList list;
        EXPECT_EQ(list.selectionPolicyIndex(), 1);
        EXPECT_EQ(list.leftMargin, 15);
        EXPECT_EQ(list.rightMargin, 15);
        EXPECT_EQ(list.topMargin, 10);
        EXPECT_EQ(list.bottomMargin, 15);
        EXPECT_STREQ(list.listName.chars(), "scrolledList");
        EXPECT_EQ(list.sampleWidth, -1);
        EXPECT_TRUE(list.constantSize);
        EXPECT_TRUE(list.quickNavigation);
        EXPECT_FALSE(list.itemBubblesWanted);
        EXPECT_EQ(list.childAreaOffset, c.childArea);
        EXPECT_EQ(list.listBottomOffset, c.listBottom);
        EXPECT_EQ(list.listTopOffset, c.listTop);
        // Constructing a list makes no widgets; the form appears with create.
        EXPECT_EQ(list.widget(), nullptr);
    }
    KwSetNarrowScrollBars(before);
}

// The view's index is not Motif's number: browse is 1 here but 3 in Motif, multiple 2 against 1,
// and extended 3 against 2. Only single is 0 in both, so an index passed on untranslated would
// give a wrong policy for the other three.
struct PolicyCase {
    const char* name;
    int index;
    unsigned char motif;
};

class PolicyTable : public ListFixture, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(PolicyTable, indexGivesTheMotifPolicyAtCreationAndLater) {
    KwList list;
    list.setSelectionPolicy(GetParam().index);
    show(list, 3);
    unsigned char policy = 99;
    XtVaGetValues(list.listWidget(), XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(policy, GetParam().motif);
    // Going through index 0 makes the next call a real change on the living widget, except in the
    // row where the index is 0 itself.
    list.setSelectionPolicy(0);
    list.setSelectionPolicy(GetParam().index);
    XtVaGetValues(list.listWidget(), XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(policy, GetParam().motif);
}

// The last row goes beyond the four known indexes and has to fall back to browse.
INSTANTIATE_TEST_SUITE_P(Indexes, PolicyTable,
                         ::testing::Values(PolicyCase{"single", 0, XmSINGLE_SELECT},
                                           PolicyCase{"browse", 1, XmBROWSE_SELECT},
                                           PolicyCase{"multiple", 2, XmMULTIPLE_SELECT},
                                           PolicyCase{"extended", 3, XmEXTENDED_SELECT},
                                           PolicyCase{"fiveActsAsBrowse", 5, XmBROWSE_SELECT}),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ListFixture, widgetTreeNamesAttachmentsAndCallerArgumentsOnTheOuterFormOnly) {
    KwList list;
    list.title.titleText = "Bodies";
    list.childAreaWanted = true;
    // pressed would cast the null user data and write through it; that is fine here as nothing
    // presses the button.
    list.addButton("Edit", Recorder::pressed, nullptr, true, false);
    list.quickNavigation = false;
    KwArgList args;
    // Given to create for the outer form. The inner list must keep the thickness from the style,
    // which shows that the arguments are not handed down.
    args.add(XmNshadowThickness, 7);
    list.create(shell, "named", args);
    Widget form = list.widget();
    ASSERT_NE(form, nullptr);
    EXPECT_STREQ(XtName(form), "named");
    EXPECT_FALSE(XtIsManaged(form));
    Dimension shadow = 0;
    XtVaGetValues(form, XmNshadowThickness, &shadow, nullptr);
    EXPECT_EQ(shadow, 7);
    XtVaGetValues(list.listWidget(), XmNshadowThickness, &shadow, nullptr);
    EXPECT_EQ(shadow, KwGetShadowThickness());
    // Motif names the scrolled window after its list with SW added, and the first button is found
    // as button0.
    for (const char* name : {"innerForm", "listTitle", "titleLabel", "btnForm", "childArea",
                             "scrolledList", "scrolledListSW", "button0"})
        EXPECT_NE(kwtest::find(form, name), nullptr) << name;
    EXPECT_EQ(kwtest::find(form, "selUnselForm"), nullptr);
    EXPECT_EQ(kwtest::labelText(kwtest::find(form, "titleLabel")), "Bodies");

    // Form attachments are kept on the form's direct child, which is the scrolled window, so they
    // can't be read from the list widget itself.
    Widget sw = XtParent(list.listWidget());
    unsigned char attachment = 0;
    Widget above = nullptr, below = nullptr;
    int topOffset = 0, bottomOffset = 0;
    XtVaGetValues(sw, XmNtopAttachment, &attachment, XmNtopWidget, &above, XmNtopOffset, &topOffset,
                  XmNbottomWidget, &below, XmNbottomOffset, &bottomOffset, nullptr);
    EXPECT_EQ(attachment, XmATTACH_WIDGET);
    EXPECT_EQ(above, kwtest::find(form, "listTitle"));
    EXPECT_EQ(topOffset, list.listTopOffset);
    // From top to bottom the chain is title, list, child area and button row, with the lower two
    // holding the bottoms of their upper neighbours at the configured offsets.
    EXPECT_EQ(below, list.childArea());
    EXPECT_EQ(bottomOffset, list.listBottomOffset);
    XtVaGetValues(list.childArea(), XmNbottomWidget, &below, XmNbottomOffset, &bottomOffset,
                  nullptr);
    EXPECT_EQ(below, kwtest::find(form, "btnForm"));
    EXPECT_EQ(bottomOffset, list.childAreaOffset);
    // quickNavigation was switched off above, which has to arrive in the Motif list as XmNONE.
    unsigned char match = 99;
    XtVaGetValues(list.listWidget(), XmNmatchBehavior, &match, nullptr);
    EXPECT_EQ(match, XmNONE);

    // A bare list has no title, button row or child area.
    KwList bare;
    bare.create(shell, "bare");
    EXPECT_EQ(kwtest::find(bare.widget(), "listTitle"), nullptr);
    EXPECT_EQ(kwtest::find(bare.widget(), "btnForm"), nullptr);
    EXPECT_EQ(kwtest::find(bare.widget(), "childArea"), nullptr);
    // Without a title there is no widget to hang from, so the scrolled window attaches to the form
    // instead.
    XtVaGetValues(XtParent(bare.listWidget()), XmNtopAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
}

TEST_F(ListFixture, sampleWidthSizesTheListAndLeavesItEmpty) {
    Dimension widths[2] = {0, 0};
    const int samples[2] = {4, 16};
    for (int i = 0; i < 2; ++i) {
        KwList list;
        list.sampleWidth = samples[i];
        list.create(shell, "sampled");
        // Both the view's count and the list box's are asked, since sizing by a sample must leave
        // an item behind in neither.
        EXPECT_EQ(list.itemCount(), 0);
        EXPECT_EQ(KwListBoxGetItemCount(list.listBox()), 0);
        XtVaGetValues(list.listWidget(), XmNwidth, &widths[i], nullptr);
    }
    // Pixel widths depend on the font, so just their order is compared: 16 sample characters must
    // come out wider than 4.
    EXPECT_GT(widths[1], widths[0]);
}

struct GestureCase {
    const char* name;
    int index;
    const char* callback;
};

class Gestures : public ListFixture, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(Gestures, aClickCallsOnlyThePolicysCallbackOnce) {
    KwList list;
    Recorder record;
    record.attach(list);
    list.setSelectionPolicy(GetParam().index);
    show(list, 4);
    clickRow(list, 2);
    EXPECT_EQ(selected(list), std::vector<int>{2});
    // No row of the table names \"deselect\", so that count has to be 0 under the four policies.
    for (const char* name : {"single", "browse", "multiple", "extended", "deselect"})
        EXPECT_EQ(record[name], std::string(name) == GetParam().callback ? 1 : 0) << name;
}

INSTANTIATE_TEST_SUITE_P(Policies, Gestures,
                         ::testing::Values(GestureCase{"single", 0, "single"},
                                           GestureCase{"browse", 1, "browse"},
                                           GestureCase{"multiple", 2, "multiple"},
                                           GestureCase{"extended", 3, "extended"}),
                         [](const ::testing::TestParamInfo<GestureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ListFixture, extendedShiftClickSelectsARangeAndMultipleClicksToggle) {
    KwList extended;
    Recorder record;
    record.attach(extended);
    extended.setSelectionPolicy(3);
    show(extended, 5);
    // The plain click on row 2 sets the anchor, and the shift click on row 4 extends from it,
    // giving 2, 3 and 4. Two gestures make two notices, however many rows they cover.
    clickRow(extended, 2);
    kwtest::runFor(500); // past the double-click time
    clickRow(extended, 4, ShiftMask);
    EXPECT_EQ(selected(extended), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(record["extended"], 2);
}

TEST_F(ListFixture, doubleClickAndReturnPressOnlySensitiveDefaultButtons) {
    KwList list;
    Recorder pressedDefault, pressedOther, pressedInsensitive;
    // With true in the fourth place the button depends on the selection. The double click selects
    // row 2 first, which makes Open sensitive in time to be pressed.
    list.addButton("Open", Recorder::pressed, &pressedDefault, true, true);
    list.addButton("Other", Recorder::pressed, &pressedOther, false, false);
    // This overload takes a sensitivity function in third place. With none given, the button is
    // not pressed although it is marked as a default.
    list.addButton("Never", Recorder::pressed, nullptr, &pressedInsensitive, true); // kind 2
    show(list, 3);
    doubleClickRow(list, 2);
    EXPECT_EQ(pressedDefault["button"], 1);
    EXPECT_EQ(pressedOther["button"], 0);
    EXPECT_EQ(pressedInsensitive["button"], 0);
    kwtest::focusShell(shell);
    // Key events go to the widget with the keyboard focus, so the shell is focused first and then
    // the list within it, or Return would not reach the list.
    XmProcessTraversal(list.listWidget(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    kwtest::typeKey(XK_Return);
    // One press from the double click and one from Return. Row 2 is still selected, so the button
    // is still sensitive.
    EXPECT_EQ(pressedDefault["button"], 2);
}

TEST_F(ListFixture, browseNoticeSkipsTheCallbackWhenNothingIsLeftSelected) {
    KwList list;
    Recorder record;
    record.attach(list);
    show(list, 3);
    // Called directly, as no click is involved: the method goes by the current selection, and with
    // none the browse callback is left out.
    list.browseSelectionChanged();
    EXPECT_EQ(record["browse"], 0);
    // Selected with false, so the selection itself sends no notice and the count of 1 comes from
    // the next call alone.
    list.selectPositions(positions({1}), false);
    list.browseSelectionChanged();
    EXPECT_EQ(record["browse"], 1);
}

TEST_F(ListFixture, deselectAllCallsTheDeselectCallbackAndWithNotifyThePolicysToo) {
    KwList list;
    Recorder record;
    record.attach(list);
    show(list, 3);
    list.selectPositions(positions({2}), false);
    list.deselectAll(false);
    EXPECT_EQ(record["deselect"], 1);
    EXPECT_EQ(record["browse"], 0);
    EXPECT_FALSE(list.hasSelection());
    // Nothing is selected any more, yet both callbacks run again. The deselect callback doesn't
    // depend on notify or on there being a selection, and the browse callback comes with notify
    // even for an empty one, unlike in browseSelectionChanged.
    list.deselectAll(true);
    EXPECT_EQ(record["deselect"], 2);
    EXPECT_EQ(record["browse"], 1);
}

TEST_F(ListFixture, selectPositionsAnswersFalseForOutOfRangeButKeepsTheValidOnes) {
    KwList list;
    Recorder record;
    record.attach(list);
    list.setSelectionPolicy(2);
    show(list, 4);
    // With four items, 0 and 9 are out of range; they turn the answer false, but 2 is still
    // selected.
    EXPECT_FALSE(list.selectPositions(positions({0, 2, 9}), false));
    EXPECT_EQ(selected(list), std::vector<int>{2});
    // The request replaces the earlier selection even under the multiple policy: 2 is gone
    // afterwards and not joined by 1 and 4.
    EXPECT_TRUE(list.selectPositions(positions({1, 4}), true));
    EXPECT_EQ(selected(list), (std::vector<int>{1, 4}));
    EXPECT_EQ(record["multiple"], 1);
    KtArray<void*> closures;
    closures.resize(2);
    closures[0] = tag(3);
    // No item holds this closure, so the answer is false while position 3 is selected all the
    // same.
    closures[1] = tag(42);
    EXPECT_FALSE(list.selectClosures(closures, false));
    EXPECT_EQ(selected(list), std::vector<int>{3});

    // "All": every item without per-item notices, then the multiple callback once.
    record.calls.clear();
    // Notices for the single items would bring the count to 4 or more here instead of 1.
    list.selectAll();
    EXPECT_EQ(selected(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(record["multiple"], 1);
    KtDArray<KtStr> texts = list.selectedTexts();
    ASSERT_EQ(texts.count(), 4);
    EXPECT_STREQ(texts[3].chars(), "item 4");
}

TEST_F(ListFixture, queriesWithoutSelectionOrItemAnswerNull) {
    KwList list;
    show(list, 3);
    EXPECT_TRUE(list.selectedText().isNull());
    EXPECT_EQ(list.selectedClosure(), nullptr);
    // Positions start at 1, which leaves 0 free to mean that nothing is selected.
    EXPECT_EQ(list.selectedPosition(), 0);
    EXPECT_TRUE(list.itemText(tag(99)).isNull());
    EXPECT_STREQ(list.itemText(tag(2)).chars(), "item 2");
    list.showSelection(); // nothing selected: nothing happens
    EXPECT_EQ(top(list), 1);
    // Replacing a closure that no item holds changes nothing and doesn't add the new one either.
    list.replaceClosure(tag(99), tag(100));
    KtArray<void*> closures = list.closures();
    EXPECT_EQ(closures[0], tag(1));
    EXPECT_FALSE(list.containsClosure(tag(100)));
    list.replaceClosure(tag(1), tag(100));
    EXPECT_TRUE(list.containsClosure(tag(100)));
    EXPECT_TRUE(list.containsText("item 3"));
    // The whole text has to match, not just its beginning.
    EXPECT_FALSE(list.containsText("item"));
}

TEST_F(ListFixture, textChangesKeepTheSelectionWithoutNotifying) {
    KwList list;
    Recorder record;
    record.attach(list);
    list.setSelectionPolicy(2);
    show(list, 5);
    list.selectPositions(positions({2, 4}), false);
    // The two changed items are the selected ones, one reached by closure and the other by
    // position. The third call names a closure that is absent and has no effect.
    list.setItemText(tag(2), "second", false);
    list.setItemTextAt(4, "fourth");
    list.setItemText(tag(77), "nobody", true);
    EXPECT_STREQ(list.itemText(tag(2)).chars(), "second");
    EXPECT_STREQ(list.itemText(tag(4)).chars(), "fourth");
    EXPECT_EQ(selected(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(record["multiple"], 0);
}

TEST_F(ListFixture, makePositionVisibleAndShowSelectionScroll) {
    KwList list;
    list.setSelectionPolicy(2);
    show(list, 60, 5);
    int v = 0; // the form may give the list more rows than asked for
    XtVaGetValues(list.listWidget(), XmNvisibleItemCount, &v, nullptr);
    ASSERT_GT(v, 2);
    // The positions below are derived from v and must exist among the 60 items. With v at most 24,
    // the largest of the selected positions, 10 + v + 3, is 37.
    ASSERT_LT(v, 25);
    ASSERT_EQ(top(list), 1);
    list.makePositionVisible(v); // already visible
    EXPECT_EQ(top(list), 1);
    // The list scrolls no further than needed. With 10 visible rows, position 17 becomes the last
    // one and rows 8 to 17 are in view, so the top is 8 whatever v is.
    list.makePositionVisible(v + 7); // below: becomes the last visible row
    EXPECT_EQ(top(list), 8);
    // Position 2 lies above the view that starts at 8, so the list scrolls up until that row is
    // the first.
    list.makePositionVisible(2); // above: becomes the top row
    EXPECT_EQ(top(list), 2);
    // A selection taller than the view shows its first item.
    list.selectPositions(positions({10, 10 + v + 3}), false);
    // The selection reaches from 10 to v + 13, which is v + 4 rows and too many for v, so its
    // start wins.
    list.showSelection();
    EXPECT_EQ(top(list), 10);
    list.showClosure(tag(60));
    // The last item sits on the last visible row: with 10 rows the top is 51.
    EXPECT_EQ(top(list), 60 - v + 1);
    // The view stands at the end of the list, so this row lies above it. selectText still puts it
    // last, with 10 rows item 12 under a top of 3, where makePositionVisible would put it first.
    EXPECT_TRUE(list.selectText(KtStr().format("item %d", v + 2), false));
    EXPECT_EQ(top(list), 3); // the selected text is the last visible row
    EXPECT_FALSE(list.selectText("no such item", false));
}

TEST_F(ListFixture, wheelButtonsScrollTheList) {
    KwList list;
    show(list, 30, 5);
    int x = 0, y = 0;
    // The row serves just to bring the pointer over the list; no selection is checked.
    rowPoint(list, 2, &x, &y);
    // X reports the wheel as buttons, 5 for down and 4 for up. How far a notch scrolls is left
    // open, so only the direction is compared.
    kwtest::clickAt(list.listWidget(), x, y, 5);
    const int down = top(list);
    EXPECT_GT(down, 1);
    kwtest::clickAt(list.listWidget(), x, y, 4);
    EXPECT_LT(top(list), down);
}

// A sensitivity function for a button. It looks at the list's count at the moment it is called, so
// the button is right only as of the last refresh.
bool moreThanTwo(KwList* list, void*, KuListBtnsClient<KwList>*) {
    return list->itemCount() > 2;
}

TEST_F(ListFixture, addItemLeavesTheButtonsWhileAddItemsAndInsertItemRefreshThem) {
    KwList list;
    KwListButton<KwList>* button = list.addButton("Many", nullptr, moreThanTwo, nullptr, false);
    show(list, 2);
    Widget widget = button->widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(XtIsSensitive(widget));
    // With the third item the condition holds, but the button isn't asked again. Code that adds
    // single items this way has to expect stale buttons until some refreshing operation follows.
    list.addItem("third", tag(3));
    EXPECT_FALSE(XtIsSensitive(widget)) << "addItem does not refresh";
    // Goes back to two items, so that insertItem crosses the limit of two by itself.
    list.removeItem(tag(3));
    list.insertItem("third", tag(3), 1);
    EXPECT_TRUE(XtIsSensitive(widget));
    list.removeItems(list.closures());
    EXPECT_FALSE(XtIsSensitive(widget));
    KtArray<KtStr> texts;
    KtArray<void*> closures;
    texts.resize(3);
    closures.resize(3);
    for (int i = 0; i < 3; ++i) {
        texts[i] = "x";
        closures[i] = tag(10 + i);
    }
    list.addItems(texts, closures);
    EXPECT_TRUE(XtIsSensitive(widget));
    // Setting empty contents also refreshes the buttons, which turns this one off again.
    list.setItems(KtArray<KtStr>(), KtArray<void*>());
    EXPECT_FALSE(XtIsSensitive(widget));
}

TEST_F(ListFixture, listFormsOfTheOperationsMatchTheArrayForms) {
    KwList list;
    show(list, 2);
    KtList<KtStr> texts;
    KtList<void*> closures;
    texts.append("front");
    closures.append(tag(50));
    // The same text and closure go in at the front and at the end, so the list holds front, item
    // 1, item 2, front. It accepts the duplicate closure.
    list.insertItems(texts, closures, 1);
    list.addItems(texts, closures);
    KtList<KtStr> all = list.itemTextList();
    EXPECT_EQ(all.count(), 4);
    KtDArray<KtStr> array = list.itemTexts();
    EXPECT_STREQ(array[0].chars(), "front");
    EXPECT_STREQ(array[3].chars(), "front");
    // With \"front\" at position 1, position 2 is \"item 1\". Once it is removed, \"item 2\" moves
    // up to index 1.
    list.selectPositions(positions({2}), false);
    list.removeSelectedItem();
    EXPECT_STREQ(list.itemTexts()[1].chars(), "item 2");
    list.removeAllItems();
    EXPECT_EQ(list.itemCount(), 0);
}

TEST_F(ListFixture, buttonThreeShowsThePopupMenu) {
    KwList list;
    show(list, 3);
    Widget menu = list.createPopupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(XtName(menu), "popupMenu");
    XtManageChild(XmCreatePushButton(menu, const_cast<char*>("entry"), nullptr, 0));
    int x = 0, y = 0;
    rowPoint(list, 1, &x, &y);
    // Press and release are sent apart, because the menu is checked while the button is still
    // down; the release could already take it away.
    kwtest::pressButtonAt(list.listWidget(), x, y, 3);
    kwtest::waitIdle();
    EXPECT_TRUE(XtIsManaged(menu));
    kwtest::releaseButtonAt(list.listWidget(), x, y, 3);
    kwtest::waitIdle();
    // Setting null makes the list forget the menu, as the query confirms.
    list.setPopupMenu(nullptr);
    EXPECT_EQ(list.popupMenu(), nullptr);
}

TEST_F(ListFixture, destroyingTheFormForgetsItAndResetsTheButtonRow) {
    KwList list;
    list.addButton("Edit", Recorder::pressed, nullptr, true, false);
    show(list, 2);
    ASSERT_EQ(list.buttons.entries.count(), 1);
    // Only the widgets go and the list object stays usable. Its form pointer and its button
    // entries are cleared, since they would refer to destroyed widgets.
    list.destroyWidgets();
    kwtest::waitIdle();
    EXPECT_EQ(list.widget(), nullptr);
    EXPECT_EQ(list.buttons.entries.count(), 0);
    EXPECT_TRUE(list.buttons.isUnbuilt());
    // A new creation builds everything again without touching the destroyed widgets.
    list.setSelectionPolicy(2);
    // The policy was set while there were no widgets, so create has to apply it. The old items and
    // buttons do not come back: a caller has to add them again, and without buttons no btnForm is
    // built.
    list.create(shell, "again");
    unsigned char policy = 0;
    XtVaGetValues(list.listWidget(), XmNselectionPolicy, &policy, nullptr);
    EXPECT_EQ(policy, XmMULTIPLE_SELECT);
    EXPECT_EQ(list.itemCount(), 0);
    EXPECT_EQ(kwtest::find(list.widget(), "btnForm"), nullptr);
}

} // namespace

namespace {

TEST_F(ListFixture, theItemBubbleShowsTheTextOfTheRowUnderThePointer) {
    KwList list;
    list.itemBubblesWanted = true;
    show(list, 3);
    // XtName can't take a null widget, so a missing owner is turned into an empty name and fails
    // as a plain mismatch.
    EXPECT_STREQ(list.bubbles.owner() ? XtName(list.bubbles.owner()) : "", "scrolledList");
    int x = 0, y = 0;
    rowPoint(list, 2, &x, &y);
    EXPECT_STREQ(list.bubbles.textAt(x, y).chars(), "item 2");
    Dimension height = 0;
    XtVaGetValues(list.listWidget(), XmNheight, &height, nullptr);
    // Three items don't fill a list with room for five or more, so near its bottom edge there is
    // no row and the text is empty.
    EXPECT_STREQ(list.bubbles.textAt(x, int(height) - 2).chars(), "") << "below the last row";
    // textAt was asked directly above; here the real pointer moves over the row and the bubble has
    // to find the text by itself.
    kwtest::movePointerTo(list.listWidget(), x, y);
    EXPECT_STREQ(list.bubbles.text().chars(), "item 2");
}

TEST_F(ListFixture, insertPositionsOutsideTheListAppendOrPrepend) {
    KwList list;
    show(list, 2);
    // The rows build on each other in one list. Starting from two items, 0 appends at 3, -7 goes
    // to the front at 1, 99 appends at 5 after the four present, and 2 lands where it says.
    const struct {
        int position;
        const char* text;
        int landsAt;
    } cases[] = {{0, "zero", 3}, {-7, "negative", 1}, {99, "far", 5}, {2, "second", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        list.insertItem(c.text, tag(100 + c.position), c.position);
        EXPECT_STREQ(list.itemTexts()[c.landsAt - 1].chars(), c.text);
        EXPECT_EQ(list.closures()[c.landsAt - 1], tag(100 + c.position));
    }
}

} // namespace

namespace {

TEST_F(ListFixture, randomEditsThroughTheViewKeepItemsClosuresAndSelectionWithAModel) {
    KwList list;
    Recorder record;
    record.attach(list);
    list.setSelectionPolicy(2);
    show(list, 0);
    std::vector<std::string> texts;
    std::vector<void*> closures;
    // Holds closures and not indexes, so inserting or removing other items needs no shifting here;
    // positions are worked out from the closures when comparing.
    std::set<void*> chosen; // selected closures
    // The fixed seed repeats the same edits on each run, so a reported step can be reached again.
    std::mt19937 random(120);
    int next = 0;
    auto arrays = [](const std::vector<std::string>& t, const std::vector<void*>& c,
                     KtArray<KtStr>* ta, KtArray<void*>* ca) {
        ta->resize(int(t.size()));
        ca->resize(int(c.size()));
        for (size_t i = 0; i < t.size(); ++i) {
            (*ta)[int(i)] = KtStr(t[i].c_str());
            (*ca)[int(i)] = c[i];
        }
    };
    for (int step = 0; step < 200; ++step) {
        const int count = int(texts.size());
        const int op = int(random() % 5);
        SCOPED_TRACE("step " + std::to_string(step) + " operation " + std::to_string(op));
        std::vector<std::string> t;
        std::vector<void*> c;
        // New items are drawn in each step, used or not. The counter moves on either way, so a
        // closure is not handed out twice.
        for (int i = 0, n = int(random() % 4); i < n; ++i, ++next) {
            t.push_back("entry " + std::to_string(next));
            c.push_back(tag(1000 + next));
        }
        KtArray<KtStr> ta;
        KtArray<void*> ca;
        arrays(t, c, &ta, &ca);
        const int noticesBefore = record.total();
        if (op == 0) {
            // From 1 to count + 1, where the last one appends; the vectors take the same place
            // counted from 0.
            const int at = 1 + int(random() % unsigned(count + 1));
            list.insertItems(ta, ca, at);
            texts.insert(texts.begin() + (at - 1), t.begin(), t.end());
            closures.insert(closures.begin() + (at - 1), c.begin(), c.end());
        } else if (op == 1 && random() % 3 == 0) {
            list.setItems(ta, ca);
            texts = t;
            closures = c;
            chosen.clear();
        } else if (op == 2 && count > 0) {
            const int i = int(random() % unsigned(count));
            texts[size_t(i)] = "text " + std::to_string(next++);
            // The notify flag is drawn at random, since changing a text must stay silent either
            // way.
            list.setItemText(closures[size_t(i)], texts[size_t(i)].c_str(), random() % 2 == 0);
            EXPECT_EQ(record.total(), noticesBefore) << "a text replacement notified";
        } else if (op == 3 && count > 0) {
            // The counter grows by at most 4 a step, so 200 steps keep the tags in use well below
            // this one, and it stays absent.
            std::vector<void*> doomed{closures[random() % unsigned(count)], tag(999999)};
            KtArray<void*> da;
            da.resize(2);
            da[0] = doomed[0];
            da[1] = doomed[1];
            list.removeItems(da);
            // The closure was taken from this vector, so the search finds it, and the one index
            // serves for removing it from both vectors.
            const size_t at =
                size_t(std::find(closures.begin(), closures.end(), doomed[0]) - closures.begin());
            texts.erase(texts.begin() + long(at));
            closures.erase(closures.begin() + long(at));
            chosen.erase(doomed[0]);
        } else {
            // Also reached by most draws of operation 1 and by 2 and 3 on an empty list. The
            // positions come from the loop over 1 to count, so the answer must be true, and an
            // empty choice clears the selection.
            std::vector<int> positions;
            chosen.clear();
            for (int p = 1; p <= count; ++p)
                if (random() % 3 == 0) {
                    positions.push_back(p);
                    chosen.insert(closures[size_t(p - 1)]);
                }
            EXPECT_TRUE(list.selectPositions(ListFixture::positions(positions), false));
        }
        KtDArray<KtStr> shown = list.itemTexts();
        ASSERT_EQ(shown.count(), int(texts.size()));
        for (int i = 0; i < shown.count(); ++i)
            ASSERT_STREQ(shown[i].chars(), texts[size_t(i)].c_str());
        KtArray<void*> held = list.closures();
        ASSERT_EQ(std::vector<void*>(held.items(), held.items() + held.count()), closures);
        // Walking the closures in list order turns the chosen ones into ascending positions, the
        // order in which the view is expected to report them.
        std::vector<int> expected;
        for (size_t i = 0; i < closures.size(); ++i)
            if (chosen.count(closures[i]))
                expected.push_back(int(i) + 1);
        ASSERT_EQ(selected(list), expected);
    }
}

} // namespace
