// Title-line buttons and the "All" toggle, the move button's repeating arrows, and the item
// bubble's text for the row under the pointer.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <string>

#include "widgets/KwListAccessories.h"
#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// The shell is created without being popped up. Tests that need real pointer or button events pop
// it up themselves, and the others look only at the widget tree.
struct AccessoryFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("accessoryShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 200, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("selUnselForm"), nullptr, 0);
        XtManageChild(form);
    }
    void TearDown() override {
        if (!shell)
            return;
        // A test that stops at a failed assertion may leave the button pressed, which would
        // disturb the tests after it. It is released while the shell still exists.
        kwtest::releaseButton();
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    Widget shell = nullptr, form = nullptr;
};

// The title keeps clones and not the object passed in, so the counters lie outside and are reached
// through pointers that the clones share. The destructor counts each copy that goes, which makes
// the ownership of the clone visible.
struct CountingAction : KwListTitleAction {
    CountingAction(int* activations, int* deletions, bool* shift)
        : activations(activations), deletions(deletions), shift(shift) {}
    ~CountingAction() override { ++*deletions; }
    void activate(bool shiftHeld, XtPointer) override {
        ++*activations;
        *shift = shiftHeld;
    }
    KwListTitleAction* clone() const override {
        return new CountingAction(activations, deletions, shift);
    }
    int* activations;
    int* deletions;
    bool* shift;
};

TEST_F(AccessoryFixture, titleButtonsLineUpFromTheRightAndTheExtraButtonOwnsItsAction) {
    KwListTitleBase title;
    title.buttonForm = form;
    // addButton attaches the new button to the one in previous, or to the form when that is null,
    // and then stores the new button there. The same variable therefore has to be handed to each
    // call in turn.
    Widget previous = nullptr;
    Widget s = title.addButton(form, &previous, "S");
    Widget u = title.addButton(form, &previous, "U");
    // Widget names are derived from the label: "S" becomes "sBtn", and "Find Similar" becomes
    // "findSimilarBtn" for the button and "findSimilarHelp" for its bubble.
    EXPECT_STREQ(XtName(s), "sBtn");
    EXPECT_STREQ(XtName(u), "uBtn");
    EXPECT_EQ(previous, u);
    // Motif keeps attachments as unsigned char, and the variable must have the same size as the
    // resource.
    unsigned char attachment = 0;
    Widget right = nullptr;
    XtVaGetValues(s, XmNrightAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
    XtVaGetValues(u, XmNrightAttachment, &attachment, XmNrightWidget, &right, nullptr);
    EXPECT_EQ(attachment, XmATTACH_WIDGET);
    EXPECT_EQ(right, s);

    int activations = 0, deletions = 0;
    bool shift = false;
    CountingAction action(&activations, &deletions, &shift);
    title.setExtraButton("Find Similar", action, "Selects similar rows");
    title.setExtraButton("Other", action, ""); // a second one changes nothing
    EXPECT_STREQ(title.extraLabel.chars(), "Find Similar");
    title.addExtraButton(&previous);
    Widget extra = kwtest::find(form, "findSimilarBtn");
    ASSERT_NE(extra, nullptr);
    EXPECT_NE(kwtest::find(extra, "findSimilarHelp"), nullptr);
    // The clone has passed from the title to the button. From here on it lives as long as the
    // button widget, and the title holds no pointer to it.
    EXPECT_EQ(title.extraAction, nullptr);
    // The synthetic click needs a window on the screen, so the shell is popped up and its events
    // are handled first.
    XtPopup(shell, XtGrabNone);
    kwtest::waitIdle();
    kwtest::click(extra);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(shift);
    XtDestroyWidget(extra);
    kwtest::waitIdle();
    // The local action is still alive at this point, so the one deletion counted is that of a
    // clone.
    EXPECT_EQ(deletions, 1); // the button's clone went with the button
}

TEST_F(AccessoryFixture, anExtraButtonSetAfterTheTitleExistsChangesNothing) {
    KwListTitleBase title;
    // A title form that is set stands for a title that already exists. From then on setExtraButton
    // stores neither label nor request, and addExtraButton leaves previous untouched.
    title.titleForm = form;
    int activations = 0, deletions = 0;
    bool shift = false;
    title.setExtraButton("Late", CountingAction(&activations, &deletions, &shift), "");
    EXPECT_FALSE(title.extraButtonWanted);
    EXPECT_TRUE(title.extraLabel.isNull());
    Widget previous = nullptr;
    title.addExtraButton(&previous);
    EXPECT_EQ(previous, nullptr);
}

TEST_F(AccessoryFixture, theAllToggleIsSetWithoutNotification) {
    KwListTitleBase title;
    EXPECT_FALSE(title.isAllSet());
    title.setAll(true); // no toggle: nothing
    title.allToggle = XmCreateToggleButton(form, const_cast<char*>("allToggle"), nullptr, 0);
    int changes = 0;
    // Counts value-changed notifications. Setting the toggle from the program must not cause one,
    // or the change would look like a click by the user.
    XtAddCallback(
        title.allToggle, XmNvalueChangedCallback,
        [](Widget, XtPointer d, XtPointer) { ++*static_cast<int*>(d); }, &changes);
    title.setAll(true);
    EXPECT_TRUE(title.isAllSet());
    title.clearAll();
    EXPECT_FALSE(title.isAllSet());
    EXPECT_EQ(changes, 0);
}

TEST_F(AccessoryFixture, theMoveButtonRepeatsWhileHeldAndForgetsItsWidgetsWhenDestroyed) {
    KwMoveButton* move = new KwMoveButton;
    int ups = 0, downs = 0;
    // Both callbacks get the same client pointer, so the two counters are bundled in one
    // structure.
    struct Counts {
        int* ups;
        int* downs;
    } counts = {&ups, &downs};
    move->setCallbacks([](void* d, XtPointer) { ++*static_cast<Counts*>(d)->ups; },
                       [](void* d, XtPointer) { ++*static_cast<Counts*>(d)->downs; }, &counts);
    move->setLabel("Move");
    move->create(form, "moveButton", KwArgList());
    move->manage();
    for (const char* name : {"outerForm", "innerForm", "incBtn", "decBtn", "labelForm", "label"})
        EXPECT_NE(kwtest::find(move->form(), name), nullptr) << name;
    // The arrow gets a definite size before the shell is popped up, so the pointer has an area to
    // press.
    XtVaSetValues(move->incButton(), XmNwidth, 30, XmNheight, 30, nullptr);
    XtPopup(shell, XtGrabNone);
    kwtest::waitIdle();
    kwtest::click(move->decButton());
    EXPECT_EQ(downs, 1);
    // Pressing without releasing starts the repetition, whereas the click above gave exactly one
    // call.
    kwtest::pressButton(move->incButton());
    // Held until the repetitions come (as fast as the loop runs, after the first pause).
    EXPECT_TRUE(kwtest::runUntil([&] { return ups >= 2; }));
    kwtest::releaseButton();
    kwtest::waitIdle();
    // Read only after the release has been handled, because the release adds the button's normal
    // activation: at least two repetitions and one click make three.
    int held = ups;
    EXPECT_GE(held, 3); // the repetitions, then the own click
    // A while after the release: no more come.
    kwtest::runFor(200);
    EXPECT_EQ(ups, held);
    // The first label was set before create(). This one has to reach the label widget that already
    // exists.
    move->setLabel("Order");
    XmString text = nullptr;
    // Motif hands out a copy of the label string, which the caller has to free.
    XtVaGetValues(move->labelWidget(), XmNlabelString, &text, nullptr);
    EXPECT_STREQ(KwXmStringText(text).chars(), "Order");
    XmStringFree(text);
    move->redraw();
    // The form goes first and the object afterwards. In between, the object must answer with null
    // pointers instead of the destroyed widgets.
    XtDestroyWidget(move->form());
    kwtest::waitIdle();
    EXPECT_EQ(move->form(), nullptr);
    EXPECT_EQ(move->incButton(), nullptr);
    delete move;
}

// Rows of 20 pixels from the top; three rows, one column.
struct FakeRows : KwListItemBubbleHandler::ListClient {
    explicit FakeRows(Widget w) : area(w) {}
    // There is deliberately no limit at the bottom: y 90 gives row 90 / 20 + 1 = 5 although there
    // are only three rows, so the handler has to compare the row with rowCount() itself.
    bool cellAt(int* row, int* column, int, int y) override {
        if (y < 0)
            return false;
        *row = y / 20 + 1;
        *column = 1;
        return true;
    }
    int rowCount() override { return 3; }
    int columnCount() override { return 1; }
    KtStr cellText(int row, int) override { return KtStr(("row " + std::to_string(row)).c_str()); }
    Widget widget() override { return area; }
    Widget area;
};

TEST_F(AccessoryFixture, theItemBubbleShowsTheTextOfTheRowUnderThePointer) {
    Widget area = XmCreateLabel(form, const_cast<char*>("rows"), nullptr, 0);
    // The fixed height of 100 leaves 40 pixels below the three rows and puts the middle of the
    // widget inside row 3.
    XtVaSetValues(area, XmNwidth, 100, XmNheight, 100, XmNrecomputeSize, False, nullptr);
    XtManageChild(area);
    FakeRows rows(area);
    KwListItemBubbleHandler handler(&rows);
    handler.create();
    EXPECT_STREQ(XtName(handler.shell()), "itemBubble");
    // 25 / 20 + 1 = 2, and the text comes from cellText() because no text callback is set yet. For
    // -3 it is cellAt() itself that finds no cell.
    EXPECT_STREQ(handler.textAt(5, 25).chars(), "row 2");
    EXPECT_STREQ(handler.textAt(5, 90).chars(), ""); // below the last row
    EXPECT_STREQ(handler.textAt(5, -3).chars(), "");
    // Once set, the callback supplies the text in place of the one from cellText(), and it gets
    // the row already worked out: y 45 gives 45 / 20 + 1 = 3.
    handler.setTextCallback([](KwListItemBubbleHandler*, KtStr* text, int row,
                               void*) { *text = KtStr(("custom " + std::to_string(row)).c_str()); },
                            nullptr);
    EXPECT_STREQ(handler.textAt(5, 45).chars(), "custom 3");

    XtPopup(shell, XtGrabNone);
    kwtest::waitIdle();
    kwtest::movePointerInto(area); // the middle: y 50, row 3
    // Read right after the pointer move, without waiting for the bubble to appear.
    EXPECT_STREQ(handler.text().chars(), "custom 3");
}

} // namespace
