// The scrolled-text dialog: its layout with and without the bottom form, text operations,
// activation, and wheel scrolling of a read-only text.
#include <gtest/gtest.h>

#include <Xm/ScrollBar.h>
#include <Xm/Text.h>

#include <string>

#include "widgets/KwScrolledTextDialog.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Drives a real dialog under a running Xt application and reads back widget resources, text and
// callback counts. Each test sets its options first, then calls create, which builds the widgets
// under the shared top-level shell, and then checks them through textWidget, bottomForm or shell.
// The teardown lets pending events drain, so that one test's leftovers do not reach the next.
struct TextDialogFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        // GoogleTest runs the teardown even when the setup stopped early, so there may be no
        // application to wait for.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
};

TEST_F(TextDialogFixture, theTextFillsTheFormOrEndsFivePixelsAboveTheBottomForm) {
    KwScrolledTextDialog plain;
    plain.create(kwtest::topLevel(), "plainText");
    // Motif puts a scrolled text inside a scrolled window of its own, and it is that parent, not
    // the text, that carries the form attachments.
    Widget window = XtParent(plain.textWidget());
    EXPECT_STREQ(XtName(window), "textSW");
    // The attachment resource is an unsigned char, and XtVaGetValues writes through the pointer by
    // the resource's size, so the variable's type has to match.
    unsigned char bottom = 0;
    XtVaGetValues(window, XmNbottomAttachment, &bottom, nullptr);
    EXPECT_EQ(bottom, XmATTACH_FORM);
    EXPECT_EQ(plain.bottomForm(), nullptr);

    KwScrolledTextDialog withForm;
    withForm.wantBottomForm();
    withForm.create(kwtest::topLevel(), "formText");
    ASSERT_NE(withForm.bottomForm(), nullptr);
    Widget below = nullptr;
    int offset = 0;
    XtVaGetValues(XtParent(withForm.textWidget()), XmNbottomAttachment, &bottom, XmNbottomWidget,
                  &below, XmNbottomOffset, &offset, nullptr);
    EXPECT_EQ(bottom, XmATTACH_WIDGET);
    EXPECT_EQ(below, withForm.bottomForm());
    EXPECT_EQ(offset, 5);
    int functions = 0;
    XtVaGetValues(withForm.shell(), XmNmwmFunctions, &functions, nullptr);
    // -2 has all bits set but the lowest, the Motif "all functions" bit, which would turn the
    // other bits into exclusions. The resize bit therefore counts as allowed.
    EXPECT_EQ(functions, -2); // resizable
}

TEST_F(TextDialogFixture, appendingFollowsTheEndAndSetTextReplaces) {
    KwScrolledTextDialog dialog;
    dialog.create(kwtest::topLevel(), "appendText");
    dialog.appendText("first line\n");
    // Ten letters and blanks plus the line feed make 11; the six letters of "second" then bring
    // the end to 17.
    EXPECT_EQ(XmTextGetInsertionPosition(dialog.textWidget()), 11);
    dialog.appendText("second");
    EXPECT_STREQ(dialog.text().chars(), "first line\nsecond");
    EXPECT_EQ(XmTextGetInsertionPosition(dialog.textWidget()), 17);
    dialog.setInsertionPosition(0);
    EXPECT_EQ(XmTextGetInsertionPosition(dialog.textWidget()), 0);
    dialog.setText("replaced");
    EXPECT_STREQ(dialog.text().chars(), "replaced");
}

TEST_F(TextDialogFixture, returnInASingleLineTextCallsTheActivateCallback) {
    KwScrolledTextDialog dialog;
    dialog.setEditMode(XmSINGLE_LINE_EDIT);
    int activations = 0;
    dialog.setActivateCallback([](KwScrolledTextDialog*, void* d) { ++*static_cast<int*>(d); },
                               &activations);
    dialog.create(kwtest::topLevel(), "activateText");
    // The callback list is called directly, with null call data, so this checks the wiring from
    // the widget to the dialog's callback and not the key translation.
    XtCallCallbacks(dialog.textWidget(), XmNactivateCallback, nullptr);
    EXPECT_EQ(activations, 1);
}

TEST_F(TextDialogFixture, aReadOnlyTextScrollsWithTheWheelAndStopsAtTheEnds) {
    KwScrolledTextDialog dialog;
    dialog.setColumns(40);
    dialog.setRows(5);
    dialog.setEditable(false);
    dialog.setCursorPositionVisible(false);
    dialog.setModality(0);
    dialog.setButtons(3);
    dialog.create(kwtest::topLevel(), "wheelText");
    std::string text;
    // Sixty lines against five visible rows leave plenty to scroll.
    for (int i = 0; i < 60; ++i)
        text += "line " + std::to_string(i) + "\n";
    dialog.setText(text.c_str());
    dialog.show();
    kwtest::waitIdle();
    Widget vertical = nullptr;
    XtVaGetValues(XtParent(dialog.textWidget()), XmNverticalScrollBar, &vertical, nullptr);
    ASSERT_NE(vertical, nullptr);
    // The scroll bar is asked anew at each call, since the clicks between the calls move it.
    auto value = [vertical] {
        int v = 0;
        XtVaGetValues(vertical, XmNvalue, &v, nullptr);
        return v;
    };
    EXPECT_EQ(value(), 0);
    // X reports wheel up as button 4 and wheel down as button 5.
    kwtest::click(dialog.textWidget(), 4); // at the top: nothing
    EXPECT_EQ(value(), 0);
    kwtest::click(dialog.textWidget(), 5);
    int afterDown = value();
    EXPECT_GT(afterDown, 0);
    kwtest::click(dialog.textWidget(), 4);
    // The test fixes the direction of the step but not its size.
    EXPECT_LT(value(), afterDown);
    dialog.hide();
}

} // namespace
