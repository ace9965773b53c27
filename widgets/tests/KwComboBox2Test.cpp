// The combo box on the private X server: item operations and the current index, the
// callback rules, stepping with the arrow keys and the bell at the ends, and the popup list
// opened and closed with real pointer and key input, its placement and its grabs.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <memory>
#include <string>
#include <vector>

#include "KwBellWatch.h"
#include "KwPointerDrive.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwXUtil.h"

namespace {

// Runs the combo box through its item operations, callback rules, keyboard stepping and popup
// list. The fixture owns a shell, a form and one box; a test sets options on the box, calls
// build() to create and show it, then adds items. The addresses of these four integers serve as
// item closures, and their values play no part. The box's callback adds to one counter, which
// tests compare together with the field's text and the current index. Tables hold the item
// operations and the ways a box can vanish while open, and the pointer grab is probed as another
// client would.
int itemA = 1, itemB = 2, itemC = 3, itemD = 4;

// The members are public because the functions of the GoneCase table act on the shell and the box
// from outside the class.
struct ComboFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("comboTestShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 400, XmNheight, 300, XmNx, 0, XmNy, 0, nullptr);
        form = XtVaCreateManagedWidget("comboTestForm", xmFormWidgetClass, shell, nullptr);
        combo = std::make_unique<KwComboBox2>();
    }
    // A failing test's picture is taken first, while the window still exists. An open popup is
    // closed next, since some tests leave theirs up, then the box goes while its parent form is
    // still there, and the shell goes last.
    void TearDown() override {
        if (HasFailure() && form)
            kwtest::saveFailureShot(form);
        if (combo && combo->isPopupShown())
            combo->popdown();
        combo.reset();
        if (shell)
            XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    // Editability and columns are set before create(). Options that only some tests need, such as
    // a label or the number of visible items, are set by those tests ahead of this call.
    void build(bool editable, int columns = 12) {
        combo->setEditable(editable);
        combo->setColumns(columns);
        combo->setCallback([](KwComboBox2*, void* data) { ++*static_cast<int*>(data); }, &calls);
        combo->create(form, "combo");
        combo->manage();
        // Shown after the box is built, as a dialog is, so that the forms lay out on realizing.
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    void fillABC() {
        combo->addItem("A", &itemA);
        combo->addItem("B", &itemB);
        combo->addItem("C", &itemC);
    }
    std::string field() const { return combo->text().charsOrEmpty(); }
    // A click in the list row at the position (the first y the list maps to it, plus 2).
    void clickRow(int position) {
        Widget list = combo->listWidget();
        Dimension width = 0, height = 0;
        XtVaGetValues(list, XmNwidth, &width, XmNheight, &height, nullptr);
        // The row height is not known here, so the list is asked about one pixel line after
        // another. A row scrolled out of view matches none of them and ends in the failure below.
        for (int y = 0; y < height; ++y)
            if (XmListYToPos(list, Position(y)) == position) {
                kwtest::clickAt(list, width / 2, y + 2);
                return;
            }
        ADD_FAILURE() << "no row " << position << " in the list";
    }

    Widget shell = nullptr, form = nullptr;
    std::unique_ptr<KwComboBox2> combo;
    int calls = 0;
};

// Item operations, each from a fresh non-editable or editable box, and what they leave.
struct ItemCase {
    const char* name;
    bool editable;
    void (*run)(KwComboBox2* combo);
    const char* field;
    // Positions count from 1, and 0 means that no item is current.
    int current;
    int items;
    int calls;
};

std::vector<ItemCase> itemCases() {
    return {
        {"FirstItemShownWithoutCallback", false, [](KwComboBox2* c) { c->addItem("A", &itemA); },
         "A", 1, 1, 0},
        {"EditableFieldKeepsItsText", true,
         [](KwComboBox2* c) {
             // An editable box does not take over the first item added: the typed text stays and
             // the index remains 0. The row above shows a non-editable box selecting it.
             c->setText("typed");
             c->addItem("A", &itemA);
         },
         "typed", 0, 1, 0},
        {"SetItemsShowsFirst", false,
         [](KwComboBox2* c) {
             KtArray<KtStr> texts;
             KtArray<void*> closures;
             texts.resize(2);
             closures.resize(2);
             // Texts and closures belong together by index, so both arrays are sized alike before
             // they are filled.
             texts[0] = "A", texts[1] = "B";
             closures[0] = &itemA, closures[1] = &itemB;
             c->setItems(texts, closures);
         },
         "A", 1, 2, 0},
        {"ClearEmptiesField", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA);
             // In a non-editable box the field can show nothing but an item, so it goes empty with
             // the list. The editable row after this one keeps what was typed.
             c->clear();
         },
         "", 0, 0, 0},
        {"ClearKeepsTypedText", true,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA);
             c->setText("typed");
             c->clear();
         },
         "typed", 0, 0, 0},
        {"RemovingBeforeCurrentShiftsIt", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA), c->addItem("B", &itemB), c->addItem("C", &itemC);
             c->selectClosure(&itemC, false);
             // Two items are removed starting with A, which takes A and B. C was current at
             // position 3 and stays current at position 1, without a callback.
             c->removeItems(&itemA, 2);
         },
         "C", 1, 1, 0},
        {"RemovingCurrentEmptiesField", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA), c->addItem("B", &itemB);
             c->selectClosure(&itemB, false);
             // No neighbour takes over when the current item is removed: A is still in the list,
             // yet the field is empty and the index is 0.
             c->removeItem(&itemB);
         },
         "", 0, 1, 0},
        {"RemovingAfterCurrentKeepsIt", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA), c->addItem("B", &itemB);
             c->removeItem(&itemB);
         },
         "A", 1, 1, 0},
        {"UnknownClosureChangesNothing", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA), c->addItem("B", &itemB);
             // A closure that is not in the list makes each of these calls do nothing, and asking
             // for a callback in the last one does not bring one.
             c->removeItem(&itemD);
             c->removeItems(&itemD, 1);
             c->selectClosure(&itemD, true);
         },
         "A", 1, 2, 0},
        {"SelectClosureNotifiesOnChange", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA), c->addItem("B", &itemB);
             // The first call moves from A to B and counts once. The second finds B already
             // current, so by default nothing is reported.
             c->selectClosure(&itemB, true);
             c->selectClosure(&itemB, true);
         },
         "B", 2, 2, 1},
        {"SelectTextNeverNotifies", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA), c->addItem("B", &itemB);
             // The field and the index move to B, but the true given here brings no callback,
             // unlike the one given to selectClosure().
             c->selectText("B", true);
         },
         "B", 2, 2, 0},
        {"SetItemTextOfSelectedShowsIt", false,
         [](KwComboBox2* c) {
             c->addItem("A", &itemA), c->addItem("B", &itemB);
             c->setItemText(&itemA, "A2");
         },
         "A2", 1, 2, 0},
        {"SetTextNeverNotifies", true, [](KwComboBox2* c) { c->setText("quiet"); }, "quiet", 0, 0,
         0},
    };
}

struct ComboItems : ComboFixture, ::testing::WithParamInterface<ItemCase> {};

TEST_P(ComboItems, LeaveFieldIndexAndCallbacks) {
    const ItemCase& c = GetParam();
    build(c.editable);
    c.run(combo.get());
    EXPECT_EQ(field(), c.field);
    EXPECT_EQ(combo->currentIndex(), c.current);
    EXPECT_EQ(combo->itemCount(), c.items);
    EXPECT_EQ(calls, c.calls);
}

void PrintTo(const ItemCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ComboItems, ::testing::ValuesIn(itemCases()),
                         [](const ::testing::TestParamInfo<ItemCase>& info) {
                             return std::string(info.param.name);
                         });

// The arrow button is the way to open the list with the pointer: it is a square as high as
// the text field's own height, not the pixel an arrow button without a width gets in its frame.
TEST_F(ComboFixture, TheArrowButtonIsASquareBesideTheField) {
    build(false, 20);
    Dimension arrowWidth = 0, arrowHeight = 0;
    XtVaGetValues(combo->arrowButton(), XmNwidth, &arrowWidth, XmNheight, &arrowHeight, nullptr);
    // The lower limit matters as much as the equality below: a button collapsed to one pixel each
    // way would be square as well.
    EXPECT_GE(arrowHeight, 10);
    EXPECT_EQ(arrowWidth, arrowHeight);
}

TEST_F(ComboFixture, BuildsItsNamedWidgets) {
    // The label text is given before building. A box built without one, as in the next test, has
    // no label widget and its inner form is attached to the outer form instead.
    combo->setLabelText("Pick:");
    combo->setLabelOffset(5);
    build(false, 8);
    EXPECT_TRUE(combo->hasLabel());
    for (const char* name : {"dummyDefaultBtn", "label", "innerForm", "arrowFrame", "arrowButton",
                             "comboBoxText", "comboBoxShell", "comboBoxList"})
        EXPECT_NE(kwtest::find(combo->widget(), name), nullptr) << name;
    Widget label = kwtest::find(combo->widget(), "label");
    EXPECT_EQ(kwtest::labelText(label), "Pick:");
    // Once the label exists, a new text must reach the widget itself.
    combo->setLabelText("Other:");
    EXPECT_EQ(kwtest::labelText(label), "Other:");
    Widget inner = XtParent(combo->textField());
    Widget leftWidget = nullptr;
    int leftOffset = 0;
    XtVaGetValues(inner, XmNleftWidget, &leftWidget, XmNleftOffset, &leftOffset, nullptr);
    EXPECT_EQ(leftWidget, label);
    EXPECT_EQ(leftOffset, 5);
    Widget defaultButton = nullptr;
    XtVaGetValues(combo->widget(), XmNdefaultButton, &defaultButton, nullptr);
    EXPECT_EQ(defaultButton, kwtest::find(combo->widget(), "dummyDefaultBtn"));
    short columns = 0;
    XtVaGetValues(combo->textField(), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 8);
    // A window manager leaves override-redirect windows alone, which lets the popup appear
    // undecorated at exactly the place it asks for.
    Boolean overrideRedirect = False;
    XtVaGetValues(combo->popupShell(), XmNoverrideRedirect, &overrideRedirect, nullptr);
    EXPECT_TRUE(overrideRedirect);
}

TEST_F(ComboFixture, NoLabelWithoutLabelText) {
    build(true);
    EXPECT_FALSE(combo->hasLabel());
    EXPECT_EQ(kwtest::find(combo->widget(), "label"), nullptr);
    unsigned char attachment = 0;
    XtVaGetValues(XtParent(combo->textField()), XmNleftAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
}

TEST_F(ComboFixture, AlwaysNotifyCallsBackForTheSameItem) {
    build(false);
    combo->setAlwaysNotify(true);
    fillABC();
    // fillABC() already left A current, so this selects the same item again and counts only
    // because of the always-notify setting. The call after it passes false, which overrides that
    // setting.
    combo->selectClosure(&itemA, true);
    EXPECT_EQ(calls, 1);
    combo->selectClosure(&itemA, false);
    EXPECT_EQ(calls, 1);
}

// A list client told of a selection reads the box as it now is: field text and selection.
TEST_F(ComboFixture, SelectingAPositionNotifiesTheListAfterTheFieldShowsIt) {
    build(false);
    fillABC();
    struct Seen {
        KwComboBox2* combo;
        std::vector<std::string> texts;
    } seen{combo.get(), {}};
    auto record = [](KwList*, void* data) {
        Seen* s = static_cast<Seen*>(data);
        s->texts.push_back(s->combo->text().charsOrEmpty());
    };
    KwList* list = combo->list();
    // Both callbacks get the recorder, so it does not matter which one the list's selection mode
    // uses. The single entry expected below also rules out that both run.
    list->browseCallback = list->singleCallback = record;
    list->browseUserData = list->singleUserData = &seen;
    combo->selectPosition(2, true);
    ASSERT_EQ(seen.texts.size(), 1u);
    // Reading "B" inside the callback proves that the field was updated first; an "A" would mean
    // that clients are told too early.
    EXPECT_EQ(seen.texts[0], "B");
    EXPECT_EQ(combo->selectedClosure(), &itemB);
    combo->selectPosition(1, false);
    EXPECT_EQ(seen.texts.size(), 1u);
    EXPECT_STREQ(combo->text().charsOrEmpty(), "A");
    // The recorder writes to a local variable that ends with this test, while the box lives on
    // until TearDown.
    list->browseCallback = list->singleCallback = nullptr;
}

// Emptying the list must not shrink the field: an editable box would then take only one
// typed character.
TEST_F(ComboFixture, RemovingTheLastItemKeepsColumnsAndLength) {
    build(true, 20);
    int maxLength = 0;
    // The limit is noted while the list is still empty, and has to be the same after an item has
    // come and gone.
    XtVaGetValues(combo->textField(), XmNmaxLength, &maxLength, nullptr);
    combo->addItem("A", &itemA);
    combo->removeItem(&itemA);
    short columns = 0;
    int lengthAfter = 0;
    XtVaGetValues(combo->textField(), XmNcolumns, &columns, XmNmaxLength, &lengthAfter, nullptr);
    EXPECT_EQ(columns, 20);
    EXPECT_EQ(combo->columns(), 20);
    EXPECT_EQ(lengthAfter, maxLength);
    combo->setText("longer than one");
    EXPECT_EQ(field(), "longer than one");
}

TEST_F(ComboFixture, TypingCallsBackForEveryChange) {
    build(true);
    XmProcessTraversal(combo->textField(), XmTRAVERSE_CURRENT);
    kwtest::focusShell(shell);
    XmProcessTraversal(combo->textField(), XmTRAVERSE_CURRENT);
    kwtest::typeText("ab");
    EXPECT_EQ(field(), "ab");
    // Two typed characters give two calls, where a text set from code gives none.
    EXPECT_EQ(calls, 2);
}

TEST_F(ComboFixture, ArrowKeysStepAndRingAtTheEnds) {
    build(false);
    fillABC();
    // The watcher sees bells from its creation onwards, so it must exist before the first key is
    // typed.
    kwtest::BellWatch bells(kwtest::display());
    if (!bells.ok())
        GTEST_SKIP() << "the server has no XKB extension";
    kwtest::focusShell(shell);
    XmProcessTraversal(combo->textField(), XmTRAVERSE_CURRENT);
    // The application's own connection is flushed first. Otherwise a bell still in its buffer
    // would not have reached the server when the watcher's separate connection is asked.
    auto rung = [&] {
        XSync(kwtest::display(), False);
        return bells.take();
    };
    // Discards any bells rung before the keys under test.
    rung();

    // A is already the first item, so the step is refused: the field stays, nothing is reported
    // and the bell rings once.
    kwtest::typeKey(XK_Up);
    EXPECT_EQ(field(), "A");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rung(), 1);

    // The ordinary and the keypad key each move one step, from A to B to C. That gives index 3,
    // two callbacks and no bell.
    kwtest::typeKey(XK_Down);
    kwtest::typeKey(XK_KP_Down);
    EXPECT_EQ(field(), "C");
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(rung(), 0);

    kwtest::typeKey(XK_Down);
    EXPECT_EQ(field(), "C");
    EXPECT_EQ(rung(), 1);

    kwtest::typeKey(XK_Up);
    EXPECT_EQ(field(), "B");
    // Of the five keys so far three moved the selection; the two refused at the ends rang the bell
    // but added no call.
    EXPECT_EQ(calls, 3);

    // An insensitive arrow button also disables the keys.
    combo->setArrowSensitive(false);
    kwtest::typeKey(XK_Up);
    EXPECT_EQ(field(), "B");
}

TEST_F(ComboFixture, StepWithoutSelectionChangesNothing) {
    build(true);
    fillABC();
    // Items added to an editable box leave nothing selected, so there is no position to step from.
    ASSERT_FALSE(combo->hasSelection());
    combo->selectNext();
    combo->selectPrevious();
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(ComboFixture, PopupOpensBelowTheFieldAndHoldsThePointer) {
    build(false);
    fillABC();
    kwtest::click(combo->arrowButton());
    ASSERT_TRUE(combo->isPopupShown());
    kwtest::waitIdle();

    Position rx = 0, ry = 0, sx = 0, sy = 0;
    Dimension fieldHeight = 0, innerWidth = 0, shellWidth = 0;
    XtVaGetValues(combo->textField(), XmNheight, &fieldHeight, nullptr);
    XtVaGetValues(XtParent(combo->textField()), XmNwidth, &innerWidth, nullptr);
    XtTranslateCoords(combo->textField(), 0, 0, &rx, &ry);
    XtVaGetValues(combo->popupShell(), XmNx, &sx, XmNy, &sy, XmNwidth, &shellWidth, nullptr);
    // The popup starts 4 pixels left of the field but not beyond the screen's edge: a field at x
    // 10 gives 6, and one at x 3 gives 0.
    EXPECT_EQ(sx, rx > 4 ? rx - 4 : 0);
    // Vertically the popup begins exactly where the field ends, so it does not cover the text.
    EXPECT_EQ(sy, ry + fieldHeight);
    EXPECT_EQ(shellWidth, innerWidth + 4);
    unsigned char direction = 0;
    XtVaGetValues(combo->arrowButton(), XmNarrowDirection, &direction, nullptr);
    EXPECT_EQ(direction, XmARROW_UP);

    // While the list is open a second client must be refused the pointer. The same probe succeeds
    // after the click, which shows that closing gave the grab back.
    EXPECT_EQ(kwtest::otherClientGrab(), AlreadyGrabbed);

    // A click on a row does everything at once: it closes the list, shows the item, makes it
    // current and calls back one time.
    clickRow(2);
    EXPECT_FALSE(combo->isPopupShown());
    EXPECT_EQ(field(), "B");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(kwtest::otherClientGrab(), GrabSuccess);
}

TEST_F(ComboFixture, PopupNearTheScreenBottomOpensAbove) {
    build(false);
    fillABC();
    Position oldX = 0, oldY = 0;
    XtVaGetValues(shell, XmNx, &oldX, XmNy, &oldY, nullptr);
    const int screenHeight = HeightOfScreen(XtScreen(shell));
    // Leaves 150 pixels between the shell's top and the bottom of the screen, too little for the
    // list to fit under the field.
    XtVaSetValues(shell, XmNy, screenHeight - 150, nullptr);
    kwtest::waitIdle();
    combo->popup();
    kwtest::waitIdle();
    Position rx = 0, ry = 0, sy = 0;
    Dimension shellHeight = 0;
    XtTranslateCoords(combo->textField(), 0, 0, &rx, &ry);
    XtVaGetValues(combo->popupShell(), XmNy, &sy, XmNheight, &shellHeight, nullptr);
    combo->popdown();
    XtVaSetValues(shell, XmNx, oldX, XmNy, oldY, nullptr);
    kwtest::waitIdle();
    // The popup's lower edge has to meet the field's upper edge: with the field at y 900 and a
    // popup 80 pixels high, the popup belongs at 820.
    EXPECT_EQ(sy, ry - shellHeight);
}

TEST_F(ComboFixture, MovingTheShellMovesThePopup) {
    build(false);
    fillABC();
    Position oldX = 0, oldY = 0;
    XtVaGetValues(shell, XmNx, &oldX, XmNy, &oldY, nullptr);
    // At x 50 the field is clear of the left edge, where the popup's position is cut off at 0.
    // Without that the later move could shift the popup by less than 37.
    XMoveWindow(kwtest::display(), XtWindow(shell), 50, oldY);
    // Reads the position Xt has on record. It changes when the move event has been handled, not
    // when the request is sent, so the test can wait on it.
    auto shellX = [&] {
        Position x = 0;
        XtVaGetValues(shell, XmNx, &x, nullptr);
        return x;
    };
    ASSERT_TRUE(kwtest::runUntil([&] { return shellX() == 50; })) << "the shell heard its move";
    combo->popup();
    kwtest::waitIdle();
    Position before = 0, after = 0;
    XtVaGetValues(combo->popupShell(), XmNx, &before, nullptr);
    XMoveWindow(kwtest::display(), XtWindow(shell), 50 + 37, oldY);
    XSync(kwtest::display(), False);
    // Until the shell has heard its move; the popup follows in the same event.
    ASSERT_TRUE(kwtest::runUntil([&] { return shellX() == 50 + 37; }));
    kwtest::waitIdle();
    XtVaGetValues(combo->popupShell(), XmNx, &after, nullptr);
    combo->popdown();
    XMoveWindow(kwtest::display(), XtWindow(shell), oldX, oldY);
    kwtest::runUntil([&] { return shellX() == oldX; });
    EXPECT_EQ(after - before, 37);
}

TEST_F(ComboFixture, ReturnInTheListTakesThePressOutsideDoesNot) {
    build(false);
    fillABC();
    // Each round starts again from A, selected silently, and from a count of 0, so both keys have
    // to prove the same thing on their own.
    for (KeySym key : {XK_Return, XK_KP_Enter}) {
        combo->selectClosure(&itemA, false);
        calls = 0;
        kwtest::click(combo->arrowButton());
        ASSERT_TRUE(combo->isPopupShown());
        // The final False keeps the list from calling its callbacks. The row is marked but not
        // taken until the key is pressed.
        XmListSelectPos(combo->listWidget(), 3, False);
        kwtest::typeKey(key);
        EXPECT_FALSE(combo->isPopupShown());
        EXPECT_EQ(field(), "C");
        EXPECT_EQ(calls, 1);
    }

    calls = 0;
    kwtest::click(combo->arrowButton());
    ASSERT_TRUE(combo->isPopupShown());
    XmListSelectPos(combo->listWidget(), 1, False);
    // The point lies near the lower right corner of the 400 by 300 window, away from the box. Row
    // 1 is marked in the list, yet the field must stay at "C", since a press outside closes
    // without taking the choice.
    kwtest::clickAt(form, 390, 290);
    EXPECT_FALSE(combo->isPopupShown());
    EXPECT_EQ(field(), "C");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(kwtest::otherClientGrab(), GrabSuccess);
}

TEST_F(ComboFixture, TheArrowClosesTakingTheSelection) {
    build(false);
    fillABC();
    kwtest::click(combo->arrowButton());
    ASSERT_TRUE(combo->isPopupShown());
    XmListSelectPos(combo->listWidget(), 2, False);
    // A second click on the arrow counts as accepting the marked row, so the field changes and one
    // call is made, in contrast to a press elsewhere.
    kwtest::click(combo->arrowButton());
    EXPECT_FALSE(combo->isPopupShown());
    EXPECT_EQ(field(), "B");
    EXPECT_EQ(calls, 1);
}

TEST_F(ComboFixture, ScrollBarDragKeepsThePopupOpen) {
    // Three visible rows for twenty items make sure that the list needs its scroll bar.
    combo->setVisibleItemCount(3);
    build(false);
    // The closures are addresses into this array. It is static because the box, which holds them,
    // is destroyed in TearDown after the test's locals have ended.
    static int many[20];
    for (int i = 0; i < 20; ++i)
        combo->addItem(("item" + std::to_string(i)).c_str(), &many[i]);
    kwtest::click(combo->arrowButton());
    ASSERT_TRUE(combo->isPopupShown());
    Widget bar = nullptr;
    XtVaGetValues(XtParent(combo->listWidget()), XmNverticalScrollBar, &bar, nullptr);
    ASSERT_NE(bar, nullptr);
    Dimension width = 0, height = 0;
    XtVaGetValues(bar, XmNwidth, &width, XmNheight, &height, nullptr);
    // The press and the release both fall on the bar, which is neither a row nor outside the
    // popup. The field staying at "item0" with no call shows that the drag was not taken for a
    // choice.
    kwtest::pressButtonAt(bar, width / 2, height / 4);
    kwtest::movePointerTo(bar, width / 2, height - 4);
    kwtest::releaseButtonAt(bar, width / 2, height - 4);
    kwtest::waitIdle();
    EXPECT_TRUE(combo->isPopupShown());
    EXPECT_EQ(field(), "item0");
    EXPECT_EQ(calls, 0);
}

// The popup goes away with the box, so the display is never left grabbed.
struct GoneCase {
    const char* name;
    void (*run)(ComboFixture* f);
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class ComboGone : public ComboFixture, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ComboGone, ReleasesTheGrabs) {
    int otherPressed = 0;
    // A button in the same form, outside the box, shows later whether the window accepts input
    // again.
    Widget other =
        XtVaCreateManagedWidget("otherBtn", xmPushButtonWidgetClass, form, XmNrightAttachment,
                                XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(
        other, XmNactivateCallback,
        [](Widget, XtPointer data, XtPointer) { ++*static_cast<int*>(data); }, &otherPressed);
    build(false);
    fillABC();
    kwtest::click(combo->arrowButton());
    ASSERT_TRUE(combo->isPopupShown());
    // Confirms that the pointer is held before the box goes away; without this, the check after it
    // would pass even if there had been nothing to release.
    ASSERT_EQ(kwtest::otherClientGrab(), AlreadyGrabbed);
    GetParam().run(this);
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::otherClientGrab(), GrabSuccess);
    // The Xt grab went too: the rest of the window takes clicks again.
    if (kwtest::findShown("otherBtn")) {
        // The click is made only where the button is still on the screen, which it is not once the
        // whole shell has been popped down.
        kwtest::click(other);
        EXPECT_EQ(otherPressed, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComboGone,
    ::testing::Values(GoneCase{"Destroyed", [](ComboFixture* f) { f->combo.reset(); }},
                      GoneCase{"Unmanaged", [](ComboFixture* f) { f->combo->unmanage(); }},
                      GoneCase{"DialogHidden",
                               [](ComboFixture* f) {
                                   // Here the box stays managed and only the window around it
                                   // disappears, so the popup has to notice that its shell has
                                   // gone.
                                   XtPopdown(f->shell);
                                   kwtest::waitIdle();
                               }},
                      GoneCase{"WidgetsDestroyed",
                               [](ComboFixture* f) {
                                   // The object outlives its widgets in this row. TearDown still
                                   // asks it whether the popup is shown and then deletes it, so
                                   // both must work without widgets.
                                   XtDestroyWidget(f->combo->widget());
                                   kwtest::waitIdle();
                               }}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// A pointer grab that another client holds: the popup closes again instead of staying up
// without the pointer.
TEST_F(ComboFixture, RefusedPointerGrabClosesThePopup) {
    build(false);
    fillABC();
    // A separate connection counts as a different client to the server, so the grab taken on it
    // makes the box's own request fail.
    Display* other = XOpenDisplay(DisplayString(kwtest::display()));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, 0, 0, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    combo->popup();
    kwtest::waitIdle();
    EXPECT_FALSE(combo->isPopupShown());
    unsigned char direction = 0;
    XtVaGetValues(combo->arrowButton(), XmNarrowDirection, &direction, nullptr);
    // The arrow has to point down again, so that a failed opening leaves no half-open state
    // behind.
    EXPECT_EQ(direction, XmARROW_DOWN);
    // The server drops a client's grabs when its connection closes. The click below then shows
    // that the earlier refusal does not keep the box from opening.
    XCloseDisplay(other);
    kwtest::waitIdle();
    kwtest::click(combo->arrowButton());
    EXPECT_TRUE(combo->isPopupShown());
}

// Inside a modal dialog's run the popup opens, takes a click and closes as it does outside.
TEST_F(ComboFixture, WorksInsideAModalRun) {
    build(false);
    fillABC();
    Widget dialog = XmCreateFormDialog(form, const_cast<char*>("comboDialog"), nullptr, 0);
    XtVaSetValues(dialog, XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL, XmNwidth, 200, XmNheight,
                  120, nullptr);
    KwComboBox2 inDialog;
    int dialogCalls = 0;
    inDialog.setCallback([](KwComboBox2*, void* data) { ++*static_cast<int*>(data); },
                         &dialogCalls);
    inDialog.setColumns(10);
    inDialog.create(dialog, "dialogCombo");
    inDialog.manage();
    XtManageChild(dialog);
    inDialog.addItem("A", &itemA);
    inDialog.addItem("B", &itemB);
    int done = 0;
    bool shown = false, closed = false;
    kwtest::ModalDeadline deadline;
    // Scheduled ahead of the wait, because KwModalWait() holds this function until `done` is set.
    // The steps run from its event loop 200 ms later and record what they see for the checks
    // afterwards.
    kwtest::after(200, [&] {
        kwtest::click(inDialog.arrowButton());
        shown = inDialog.isPopupShown();
        XmListSelectPos(inDialog.listWidget(), 2, False);
        kwtest::typeKey(XK_Return);
        closed = !inDialog.isPopupShown();
        // Set last, as it ends the wait; the results must be in place by then.
        done = 1;
    });
    KwModalWait(dialog, &done);
    EXPECT_FALSE(deadline.expired());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    EXPECT_EQ(std::string(inDialog.text().charsOrEmpty()), "B");
    // The box in the dialog counts into a variable of its own, so the fixture's box cannot have
    // contributed to this call.
    EXPECT_EQ(dialogCalls, 1);
    EXPECT_EQ(kwtest::otherClientGrab(), GrabSuccess);
    XtUnmanageChild(dialog);
    kwtest::waitIdle();
}

} // namespace
