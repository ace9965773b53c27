// The button row under a list view: names and lines across row breaks, hidden spacers, each
// kind's sensitivity, the move control's sensitivity table, moves that swap, reselect and
// scroll, vetoed moves, default actions, and a row freed without its reset.
#include <gtest/gtest.h>

#include <Xm/ArrowB.h>
#include <Xm/Form.h>
#include <Xm/List.h>

#include <string>
#include <vector>

#include "widgets/KwList.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Row n of a list filled by show() is labelled "row n" and has the closure tag(n), so a closure
// tells which row it came from after moves.
void* tag(int i) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x3000 + i));
}

// Records what the move control asks and reports. One object is passed as the user data of every
// callback, which are static so that they can serve as plain function pointers. lastDirection is
// -1 until a move is reported, then 0 for up and 1 for down.
struct Moves {
    int afterMove = 0, lastDirection = -1, mayMoveAsked = 0, stateAsked = 0, moved = 0;
    bool allow = true;
    int state = 2;
    static void after(KwList*, void* m, int direction) {
        ++static_cast<Moves*>(m)->afterMove;
        static_cast<Moves*>(m)->lastDirection = direction;
    }
    // The answer comes from allow, so a test can veto moves; the question is counted either way.
    static bool may(KwList*, void* m, int) {
        ++static_cast<Moves*>(m)->mayMoveAsked;
        return static_cast<Moves*>(m)->allow;
    }
    static int query(KwList*, void* m) {
        ++static_cast<Moves*>(m)->stateAsked;
        return static_cast<Moves*>(m)->state;
    }
    // Counts the call and touches no item, so any change in the list would have to come from the
    // built-in move.
    static void action(KwList*, void* m, int) { ++static_cast<Moves*>(m)->moved; }
};

struct RowFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        // Each test has a shell of its own, with a fixed size, so that destroying it removes the
        // list and its row together.
        shell = XtVaCreatePopupShell("rowShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 300, nullptr);
    }
    void TearDown() override {
        if (!shell)
            return;
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    // Buttons and the move control must be set up before this call, because creating the list also
    // builds the row. Items are added next, then updateItems() brings the buttons in line with
    // them, and the popup gives the widgets windows.
    void show(KwList& list, int items) {
        list.visibleItemCount = 4;
        list.create(shell, "rowList");
        for (int i = 0; i < items; ++i)
            list.addItem(KtStr().format("row %d", i + 1), tag(i + 1));
        list.updateItems();
        list.setManaged(true);
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    static std::vector<std::string> texts(KwList& list) {
        std::vector<std::string> out;
        KtDArray<KtStr> t = list.itemTexts();
        for (int i = 0; i < t.count(); ++i)
            out.push_back(t[i].chars());
        return out;
    }
    // The positions are copied into a vector so that they can be compared with a plain list of
    // numbers.
    static std::vector<int> selected(KwList& list) {
        KtDArray<int> p = list.selectedPositions();
        return std::vector<int>(p.items(), p.items() + p.count());
    }
    // Replaces the whole selection. The move tests rely on this: were row 30 still selected when
    // {v} is chosen, a move down would take 30 and be refused.
    static void select(KwList& list, std::vector<int> positions) {
        KtArray<int> a;
        a.resize(int(positions.size()));
        for (size_t i = 0; i < positions.size(); ++i)
            a[int(i)] = positions[i];
        list.selectPositions(a, false);
    }
    static int top(KwList& list) {
        // XtVaGetValues writes through the address it is given, so the variable must have the
        // resource's own type, here an int.
        int t = 0;
        XtVaGetValues(list.listWidget(), XmNtopItemPosition, &t, nullptr);
        return t;
    }
    static int leftOffset(Widget w) {
        int offset = 0;
        XtVaGetValues(w, XmNleftOffset, &offset, nullptr);
        return offset;
    }
    Widget shell = nullptr;
};

// The user data must point to an int once the button is pressed. Tests that pass null there only
// look at the row and press nothing.
void pressed(KwList*, void* count, void*) {
    ++*static_cast<int*>(count);
}

TEST_F(RowFixture, rowBreaksStartNewLinesEachSpreadOnItsOwn) {
    KwList list;
    list.addButton("Add", pressed, nullptr, false, false);
    list.addButton("Remove", pressed, nullptr, true, false);
    list.addRowBreak();
    list.addButton("Edit", pressed, nullptr, true, false);
    show(list, 2);
    Widget row = kwtest::find(list.widget(), "btnForm");
    ASSERT_NE(row, nullptr);
    // A row break takes no button number: the button after it is button2, not button3.
    Widget b0 = kwtest::find(row, "button0"), b1 = kwtest::find(row, "button1"),
           b2 = kwtest::find(row, "button2");
    ASSERT_TRUE(b0 && b1 && b2);
    EXPECT_EQ(kwtest::labelText(b2), "Edit");
    unsigned char attachment = 0;
    Widget above = nullptr;
    XtVaGetValues(b0, XmNtopAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
    XtVaGetValues(b1, XmNtopAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
    // The second line hangs below the last button of the first, b1.
    XtVaGetValues(b2, XmNtopAttachment, &attachment, XmNtopWidget, &above, nullptr);
    EXPECT_EQ(attachment, XmATTACH_WIDGET);
    EXPECT_EQ(above, b1);
    // Two buttons share the first line's free space, the lone third is centred on its own.
    Dimension width = 0, rowWidth = 0;
    XtVaGetValues(b0, XmNwidth, &width, nullptr);
    XtVaGetValues(row, XmNwidth, &rowWidth, nullptr);
    const int w = width, p = rowWidth;
    // The outer margins are twice the gap between the buttons, so the free space is split in
    // fifths. For a row 300 wide and buttons 60 wide, 180 is free: b0 starts at 72, the gap is 36
    // and b1 starts at 72 + 36 + 60 = 168. The lone button starts at (300 - 60) / 2 = 120. One
    // width serves for all three, so they must be equally wide.
    EXPECT_EQ(leftOffset(b0), 2 * (p - 2 * w) / 5);
    EXPECT_EQ(leftOffset(b1), 2 * (p - 2 * w) / 5 + (2 * (p - 2 * w) / 5) / 2 + w);
    EXPECT_EQ(leftOffset(b2), (p - w) / 2);
}

TEST_F(RowFixture, aRowWithOnlyAMoveControlHoldsItAtTheTop) {
    KwList list;
    list.setMoveControl("Move", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    list.buttons.entries.clear(); // the control wanted, but no place in the row
    show(list, 2);
    // The star matches at any depth, so the control need not be a direct child of the row's form.
    Widget control = kwtest::find(list.widget(), "btnForm*moveButton");
    ASSERT_NE(control, nullptr);
    unsigned char attachment = 0;
    XtVaGetValues(control, XmNtopAttachment, &attachment, nullptr);
    // With no button above it there is nothing to attach to but the form.
    EXPECT_EQ(attachment, XmATTACH_FORM);
    EXPECT_TRUE(list.buttons.hasMoveButton());
    EXPECT_EQ(kwtest::labelText(list.buttons.moveControl.labelWidget()), "Move");
}

TEST_F(RowFixture, spacersKeepAPlaceButAreNeverShown) {
    KwList list;
    list.addButton("A", pressed, nullptr, false, false);
    list.addSpacer();
    list.addButton("B", pressed, nullptr, false, false);
    show(list, 1);
    Widget spacer = kwtest::find(list.widget(), "button1");
    ASSERT_NE(spacer, nullptr);
    // A managed widget that is not mapped keeps its place in the layout without appearing. The
    // flag starts as True so that the check proves it was read as False.
    Boolean mapped = True;
    XtVaGetValues(spacer, XmNmappedWhenManaged, &mapped, nullptr);
    EXPECT_FALSE(mapped);
    XWindowAttributes attributes;
    // The server is asked as well, which needs a window; show() has popped the shell up by then.
    XGetWindowAttributes(kwtest::display(), XtWindow(spacer), &attributes);
    EXPECT_NE(attributes.map_state, IsViewable);
    // The spacer is a button with a placeholder label, and it uses up a number, so B is button2.
    EXPECT_EQ(kwtest::labelText(spacer), "X");
    EXPECT_EQ(kwtest::labelText(kwtest::find(list.widget(), "button2")), "B");
}

// Reads the flag at the time of the question, so a test can change the answer after the row is
// built.
bool answerFlag(KwList*, void* flag, KuListBtnsClient<KwList>*) {
    return *static_cast<bool*>(flag);
}

TEST_F(RowFixture, eachKindTakesItsSensitivity) {
    KwList list;
    bool flag = false;
    Widget always = nullptr, needs = nullptr, tested = nullptr, untested = nullptr;
    auto* a = list.addButton("Always", pressed, nullptr, false, false);
    auto* n = list.addButton("Needs", pressed, nullptr, true, false);
    auto* t = list.addButton("Tested", pressed, answerFlag, &flag, false);
    // A null in the place where "Always" and "Needs" pass a bool makes this a tested button, one
    // that has no test to ask. It must stay insensitive whatever is selected.
    auto* u = list.addButton("Untested", pressed, nullptr, nullptr, false);
    show(list, 3);
    // The widgets are fetched after show() because the entries have none before the row is built.
    always = a->widget();
    needs = n->widget();
    tested = t->widget();
    untested = u->widget();
    EXPECT_TRUE(XtIsSensitive(always));
    EXPECT_FALSE(XtIsSensitive(needs));
    EXPECT_FALSE(XtIsSensitive(tested));
    EXPECT_FALSE(XtIsSensitive(untested)) << "a tested button without a test";
    // Changing the flag alone notifies nobody; the selection that follows makes the row ask the
    // test again.
    flag = true;
    select(list, {2});
    EXPECT_TRUE(XtIsSensitive(always));
    EXPECT_TRUE(XtIsSensitive(needs));
    EXPECT_TRUE(XtIsSensitive(tested));
    EXPECT_FALSE(XtIsSensitive(untested));
    list.deselectAll(false);
    EXPECT_FALSE(XtIsSensitive(needs));
}

// The query's answer, the sensitivity each widget is given beforehand, and the sensitivity
// expected after the update. Up is the control's incButton, down its decButton.
struct StateCase {
    const char* name;
    int answer;
    bool startControl, startUp, startDown;
    bool control, up, down;
};

class MoveStateTable : public RowFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(MoveStateTable, theQuerysAnswerSetsTheArrows) {
    KwList list;
    Moves moves;
    moves.state = GetParam().answer;
    list.setMoveControl("Move", nullptr, nullptr, nullptr, nullptr, Moves::query, &moves, nullptr,
                        nullptr);
    show(list, 3);
    KwMoveButton& control = list.buttons.moveControl;
    // show() has already asked the query once, so the starting values are forced here and the
    // second update is the one being measured.
    XtSetSensitive(control.form(), GetParam().startControl);
    XtSetSensitive(control.incButton(), GetParam().startUp);
    XtSetSensitive(control.decButton(), GetParam().startDown);
    list.updateItems();
    // XtIsSensitive also looks at the ancestors, so an arrow counts as sensitive only if the
    // control's form is too.
    EXPECT_EQ(bool(XtIsSensitive(control.form())), GetParam().control);
    EXPECT_EQ(bool(XtIsSensitive(control.incButton())), GetParam().up);
    EXPECT_EQ(bool(XtIsSensitive(control.decButton())), GetParam().down);
}

// The starting values are chosen to differ from the result wherever the answer must change
// something. Answer 7 is outside 0 to 3 and must touch nothing, so its mixed start of on, off, on
// comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Answers, MoveStateTable,
    ::testing::Values(StateCase{"upOnly", 0, false, false, true, true, true, false},
                      StateCase{"downOnly", 1, false, true, false, true, false, true},
                      StateCase{"both", 2, false, false, false, true, true, true},
                      // The arrows of an insensitive control read as insensitive.
                      StateCase{"controlOff", 3, true, true, true, false, false, false},
                      StateCase{"otherLeavesAll", 7, true, false, true, true, false, true}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(RowFixture, withoutAQueryTheControlFollowsTheSelection) {
    KwList list;
    list.setMoveControl("Move", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    show(list, 3);
    Widget control = list.buttons.moveControl.form();
    // With no query given, having a selection is what turns the control on.
    EXPECT_FALSE(XtIsSensitive(control));
    select(list, {1});
    EXPECT_TRUE(XtIsSensitive(control));
}

TEST_F(RowFixture, movesSwapReselectAndScroll) {
    KwList list;
    Moves moves;
    list.setMoveControl("Move", Moves::after, &moves, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    list.setSelectionPolicy(2);
    show(list, 30);
    int v = 0;
    XtVaGetValues(list.listWidget(), XmNvisibleItemCount, &v, nullptr);
    // The scrolling part needs rows below the visible ones: v + 1 has to exist, and row 5 must be
    // able to become the top row. With 30 rows and v below 25 both hold.
    ASSERT_LT(v, 25);

    select(list, {3});
    // Row 3 swaps places with row 2, and the selection goes with it to position 2. The closure is
    // checked too, as it must travel with its text.
    list.buttons.moveUp();
    EXPECT_EQ(texts(list)[1], "row 3");
    EXPECT_EQ(texts(list)[2], "row 2");
    EXPECT_EQ(list.closures()[1], tag(3));
    EXPECT_EQ(selected(list), std::vector<int>{2});
    EXPECT_EQ(moves.afterMove, 1);
    EXPECT_EQ(moves.lastDirection, 0);

    // Several selected: up takes the first, down the last.
    select(list, {2, 5});
    // The list starts as rows 1, 3, 2, 4, 5, 6. Down takes position 5, so "row 5" and "row 6"
    // swap; only the moved row is selected afterwards and position 2 is dropped.
    list.buttons.moveDown();
    EXPECT_EQ(texts(list)[5], "row 5");
    EXPECT_EQ(texts(list)[4], "row 6");
    EXPECT_EQ(selected(list), std::vector<int>{6});
    EXPECT_EQ(moves.lastDirection, 1);

    // The ends refuse and call nothing.
    select(list, {1});
    list.buttons.moveUp();
    select(list, {30});
    list.buttons.moveDown();
    // Still 2 from the two moves above: neither refused move reached the callback.
    EXPECT_EQ(moves.afterMove, 2);
    EXPECT_EQ(texts(list)[0], "row 1");

    // Moving down past the last visible row scrolls it into view at the bottom.
    XmListSetPos(list.listWidget(), 1);
    // Rows 1 to v are visible and the last of them moves to v + 1. With v = 4 the view becomes
    // rows 2 to 5, so the top is 2.
    select(list, {v});
    list.buttons.moveDown();
    EXPECT_EQ(selected(list), std::vector<int>{v + 1});
    EXPECT_EQ(top(list), 2);
    // Moving up from the top row scrolls up.
    XmListSetPos(list.listWidget(), 5);
    select(list, {5});
    // Row 5 is the top one and moves to 4, so the view has to start at 4 to keep it visible.
    list.buttons.moveUp();
    EXPECT_EQ(top(list), 4);
}

TEST_F(RowFixture, aVetoedMoveLeavesTheItemsButRefreshesTheControl) {
    KwList list;
    Moves moves;
    moves.allow = false;
    list.setMoveControl("Move", Moves::after, &moves, Moves::may, &moves, Moves::query, &moves,
                        nullptr, nullptr);
    show(list, 4);
    select(list, {2});
    // Building the row and selecting may already have asked the query, so the count is taken just
    // before the move and only the difference is checked.
    const int asked = moves.stateAsked;
    list.buttons.moveDown();
    EXPECT_EQ(moves.mayMoveAsked, 1);
    EXPECT_EQ(moves.afterMove, 0);
    EXPECT_EQ(texts(list)[1], "row 2");
    EXPECT_EQ(moves.stateAsked, asked + 1);
}

TEST_F(RowFixture, aMoveActionReplacesTheBuiltInMoveAndTheArrowsCallIt) {
    KwList list;
    Moves moves;
    list.setMoveControl("Move", Moves::after, &moves, nullptr, nullptr, nullptr, nullptr,
                        Moves::action, &moves);
    show(list, 4);
    select(list, {2});
    // Goes through the arrow widget itself rather than calling moveDown(), so the link from the
    // arrow to the action is tested as well.
    kwtest::click(list.buttons.moveControl.decButton());
    kwtest::waitIdle();
    EXPECT_GE(moves.moved, 1);
    // The after-move callback follows each call of the action, so the two counts agree however
    // many times the click makes the arrow fire.
    EXPECT_EQ(moves.afterMove, moves.moved);
    EXPECT_EQ(texts(list)[1], "row 2") << "the action moved nothing itself";
}

// Counts how often a default action is reported, not how many buttons it pressed.
void defaultSeen(KwList*, void* count, KuListBtnsClient<KwList>*, KwListBtns<KwList>*) {
    ++*static_cast<int*>(count);
}

TEST_F(RowFixture, defaultActionPressesSensitiveDefaultButtonsThenTellsTheCallback) {
    KwList list;
    int first = 0, second = 0, plain = 0, told = 0;
    // "First" is a default button that needs a selection, "Second" a default button without that
    // need, and "Plain" is not a default button, so a default action must not press it.
    list.addButton("First", pressed, &first, true, true);
    list.addButton("Second", pressed, &second, false, true);
    list.addButton("Plain", pressed, &plain, false, false);
    list.buttons.defaultActionCallback = defaultSeen;
    list.buttons.defaultActionUserData = &told;
    show(list, 2);
    list.defaultAction(); // nothing selected: "First" is insensitive
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(told, 1);
    select(list, {1});
    list.defaultAction();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // The second action pressed two buttons but raised this count by one, from 1 to 2.
    EXPECT_EQ(told, 2);
}

// Stands in for a list with no items and no selection and has no KwList behind it, so a row can be
// built and destroyed by itself.
struct NullClient : KuListBtnsClient<KwList> {
    NullClient() : KuListBtnsClient<KwList>(nullptr) {}
    bool hasSelection() override { return false; }
    KtArray<int> selectedPositions() override { return KtArray<int>(); }
    int topPosition() override { return 1; }
    int bottomPosition() override { return 1; }
    void swapItems(int, int) override {}
    void selectPosition(int, bool) override {}
    void setTopPosition(int) override {}
    void setBottomPosition(int) override {}
    int itemCount() override { return 0; }
};

TEST_F(RowFixture, aRowFreedWithoutItsResetFreesItsEntriesAndLeavesNoCallbacks) {
    // Run under the leak checker: entries left behind would be reported at exit. The
    // buttons' widgets outlive the row; their later destruction must not reach the entries.
    NullClient client;
    // The shell is not popped up in this test, so the row is built and freed without being shown.
    Widget form = XmCreateForm(shell, const_cast<char*>("looseRow"), nullptr, 0);
    {
        // The inner block ends the row's life while the form and its buttons still exist, the
        // reverse of destroying the widgets first.
        KwListBtns<KwList> row(&client);
        row.addButton("A", pressed, nullptr, false, false);
        row.addSpacer();
        row.addButton("B", pressed, nullptr, nullptr, true);
        row.create(form, "btnForm", KwArgList());
        EXPECT_FALSE(row.isUnbuilt());
        // The spacer counts as an entry just as the two buttons do, so there are three to free.
        EXPECT_EQ(row.entries.count(), 3);
    }
    XtDestroyWidget(form);
    kwtest::waitIdle();
}

} // namespace
