// The process-wide style values, their appliers and the creation helpers.
#include <gtest/gtest.h>

#include <Xm/CascadeBG.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Checks that the style values held for the whole process reach the widgets they are meant for. A
// test sets the values, then either creates widgets through the Kw helpers or passes ready Motif
// widgets to an applier, and reads the resources back. The order matters, because a helper uses
// the values in force when it is called. StyleFixture puts the start values back, so that no test
// depends on the one before.
int shadowOf(Widget w) {
    // XtVaGetValues stores a Dimension, which is narrower than an int, so the value is fetched
    // into the exact type and widened on return.
    Dimension v = 0;
    XtVaGetValues(w, XmNshadowThickness, &v, nullptr);
    return v;
}

int highlightOf(Widget w) {
    Dimension v = 0;
    XtVaGetValues(w, XmNhighlightThickness, &v, nullptr);
    return v;
}

// Restores the start values after each test.
struct StyleFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        // A value left at 1 would make the checks of the start values fail in a test that runs
        // later in the same process.
        KwSetCompactLayout(0);
        KwSetShadowThickness(2);
        KwSetHighlightThickness(2);
        KwSetNarrowScrollBars(0);
    }
};

TEST_F(StyleFixture, startsAtTwoPixelsAndTheCreationHelpersUseTheSetValues) {
    EXPECT_EQ(KwGetCompactLayout(), 0);
    EXPECT_EQ(KwGetShadowThickness(), 2);
    EXPECT_EQ(KwGetHighlightThickness(), 2);
    EXPECT_EQ(KwGetNarrowScrollBars(), 0);
    Widget menu = XmCreateMenuBar(kwtest::topLevel(), const_cast<char*>("styleBar"), nullptr, 0);
    // Made and measured before the setters run, this menu shows the start value of 2; the menu
    // made after them must show 1.
    Widget before = KwCreatePulldownMenu(menu, "early", "Early", 0);
    EXPECT_EQ(shadowOf(before), 2);
    KwSetShadowThickness(1);
    KwSetHighlightThickness(1);
    KwSetCompactLayout(1);
    KwSetNarrowScrollBars(1);
    EXPECT_EQ(KwGetCompactLayout(), 1);
    EXPECT_EQ(KwGetNarrowScrollBars(), 1);
    Widget after = KwCreatePulldownMenu(menu, "late", "Late", 'L');
    EXPECT_EQ(shadowOf(after), 1);
    // One call makes two widgets from the name "late": the cascade button "late_cascade" in the
    // bar and the menu "late_pulldown", which is the one returned.
    Widget cascade = kwtest::find(menu, "late_cascade");
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(shadowOf(cascade), 1);
    KeySym mnemonic = 0;
    Widget sub = nullptr;
    XtVaGetValues(cascade, XmNmnemonic, &mnemonic, XmNsubMenuId, &sub, nullptr);
    EXPECT_EQ(mnemonic, KeySym('L'));
    // The cascade must be linked to the returned menu, or pressing it would not post that menu.
    EXPECT_EQ(sub, after);
    EXPECT_STREQ(XtName(after), "late_pulldown");

    KwCreateHelpPulldownMenu(menu, "help", "Help", 'H');
    Widget helpWidget = nullptr;
    // The menu bar has to know the help cascade as its help widget, since Motif places that entry
    // apart from the others.
    XtVaGetValues(menu, XmNmenuHelpWidget, &helpWidget, nullptr);
    EXPECT_EQ(helpWidget, kwtest::find(menu, "help_cascade"));

    int pressed = 0;
    Widget button = KwCreateMenuButton(
        after, "itemBtn", "Item", [](Widget, XtPointer d, XtPointer) { ++*static_cast<int*>(d); },
        &pressed, 'I', XmCreatePushButtonGadget, XmNactivateCallback);
    EXPECT_TRUE(XtIsManaged(button));
    EXPECT_TRUE(XtIsSensitive(button));
    // Runs the callback list directly, with no pointer event and null call data, which the lambda
    // ignores.
    XtCallCallbacks(button, XmNactivateCallback, nullptr);
    EXPECT_EQ(pressed, 1);
    XmString label = nullptr;
    XtVaGetValues(button, XmNlabelString, &label, XmNmnemonic, &mnemonic, nullptr);
    EXPECT_STREQ(KwXmStringText(label).chars(), "Item");
    // Motif returns a copy of the label string from XtVaGetValues, and the caller must free it.
    XmStringFree(label);
    EXPECT_EQ(mnemonic, KeySym('I'));
    XtDestroyWidget(menu);
}

TEST_F(StyleFixture, optionMenuStyleSkipsSeparators) {
    KwSetShadowThickness(1);
    KwSetHighlightThickness(0);
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("optForm"), nullptr, 0);
    Widget pulldown = XmCreatePulldownMenu(form, const_cast<char*>("optPulldown"), nullptr, 0);
    Widget first = XmCreatePushButton(pulldown, const_cast<char*>("first"), nullptr, 0);
    Widget separator = XmCreateSeparator(pulldown, const_cast<char*>("sep"), nullptr, 0);
    // A thickness of 3 differs from the style value of 1, so the check below shows whether the
    // separator was left alone.
    XtVaSetValues(separator, XmNshadowThickness, 3, nullptr);
    XtManageChild(first);
    XtManageChild(separator);
    Arg args[1];
    XtSetArg(args[0], XmNsubMenuId, pulldown);
    Widget option = XmCreateOptionMenu(form, const_cast<char*>("option"), args, 1);
    KwApplyOptionMenuStyle(option);
    // Motif itself creates this button inside an option menu under the fixed name "OptionButton",
    // and the applier depends on it.
    Widget optionButton = KwWidgetByName(option, "OptionButton");
    EXPECT_EQ(shadowOf(optionButton), 1);
    EXPECT_EQ(highlightOf(optionButton), 0);
    // The style reaches beyond the button to the pulldown menu and the push button in it.
    EXPECT_EQ(shadowOf(pulldown), 1);
    EXPECT_EQ(shadowOf(first), 1);
    EXPECT_EQ(shadowOf(separator), 3);
    XtDestroyWidget(form);
}

// A plain TEST without the fixture, since it changes no style value.
TEST(KwStyleDeathTest, anOptionMenuWithoutItsButtonAbortsWithTheMissingName) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("noOption"), nullptr, 0);
    // The applier runs in a child process because the failed lookup aborts; the test process
    // survives to check the outcome and destroy its own form.
    kwtest::ChildOutcome child = kwtest::runInChild([form] { KwApplyOptionMenuStyle(form); });
    EXPECT_TRUE(child.aborted);
    EXPECT_EQ(child.out, "KwWidgetByName(): unable to locate widget with name = 'OptionButton'\n");
    XtDestroyWidget(form);
}

TEST_F(StyleFixture, scrolledWindowStyleWithNarrowScrollBars) {
    KwSetShadowThickness(1);
    KwSetHighlightThickness(1);
    KwSetNarrowScrollBars(1);
    Arg args[1];
    // With the automatic policy Motif creates both scroll bars itself, so they exist for the
    // applier to style and for the test to read.
    XtSetArg(args[0], XmNscrollingPolicy, XmAUTOMATIC);
    Widget window =
        XmCreateScrolledWindow(kwtest::topLevel(), const_cast<char*>("styleSW"), args, 1);
    KwApplyScrolledWindowStyle(window);
    EXPECT_EQ(shadowOf(window), 1);
    Dimension spacing = 0, width = 0, height = 0;
    Widget horizontal = nullptr, vertical = nullptr;
    XtVaGetValues(window, XmNspacing, &spacing, XmNhorizontalScrollBar, &horizontal,
                  XmNverticalScrollBar, &vertical, nullptr);
    EXPECT_EQ(spacing, 1);
    // Fatal, because the sizes are read through these two widgets next.
    ASSERT_TRUE(horizontal && vertical);
    XtVaGetValues(horizontal, XmNheight, &height, nullptr);
    XtVaGetValues(vertical, XmNwidth, &width, nullptr);
    // A narrow bar is 15 pixels across: the height for the horizontal one, the width for the
    // vertical one.
    EXPECT_EQ(height, 15);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(highlightOf(vertical), 1);
    XtDestroyWidget(window);
}

TEST_F(StyleFixture, toggleStyleShadesOnlyTheFillOfAToggleWithoutIndicator) {
    Widget top = kwtest::topLevel();
    Pixel black = KwStringToPixel(top, "black");
    Widget plain = XmCreateToggleButton(top, const_cast<char*>("plainToggle"), nullptr, 0);
    Widget filled = XmCreateToggleButton(top, const_cast<char*>("fillToggle"), nullptr, 0);
    // Both toggles start with the same colours and a shadow of 4, so differences afterwards come
    // from the indicator settings and the applier's argument.
    for (Widget t : {plain, filled})
        XtVaSetValues(t, XmNforeground, black, XmNselectColor, black, XmNshadowThickness, 4,
                      nullptr);
    XtVaSetValues(filled, XmNindicatorOn, False, XmNfillOnSelect, True, nullptr);
    KwSetHighlightThickness(1);
    KwApplyToggleStyle(plain, false);
    KwApplyToggleStyle(filled, true);
    EXPECT_EQ(shadowOf(plain), 4);
    // The shadow style value is not set in this test and so is still 2, which tells the filled
    // toggle apart from the plain one that keeps its 4.
    EXPECT_EQ(shadowOf(filled), 2);
    EXPECT_EQ(highlightOf(plain), 1);
    Pixel select = 0;
    XtVaGetValues(plain, XmNselectColor, &select, nullptr);
    EXPECT_EQ(select, black);
    XtVaGetValues(filled, XmNselectColor, &select, nullptr);
    float r = 0, g = 0, b = 0;
    // A pixel value depends on the display's visual, so the colour is compared as RGB.
    KwPixelToRGB(filled, select, &r, &g, &b);
    // 102/255 is 0.4, where an unshaded black would read 0. The tolerance of 0.001 is below one
    // step of 1/255, about 0.0039, so even the next colour level fails.
    EXPECT_NEAR(r, 102 / 255.0f, 1e-3);
    XtDestroyWidget(plain);
    XtDestroyWidget(filled);
}

TEST_F(StyleFixture, variadicCreationHelpersApplyTheirPairs) {
    Widget parent = XmCreateForm(kwtest::topLevel(), const_cast<char*>("vaParent"), nullptr, 0);
    // Variadic arguments are not converted to the type the callee reads, so the value is passed as
    // a full XtArgVal and the list ends with a typed null pointer rather than a plain 0.
    Widget form = KwVaCreateManagedWidget(XmCreateForm, parent, "vaForm", XmNwidth, XtArgVal(123),
                                          static_cast<const char*>(nullptr));
    EXPECT_TRUE(XtIsManaged(form));
    Dimension width = 0;
    XtVaGetValues(form, XmNwidth, &width, nullptr);
    EXPECT_EQ(width, 123);
    Widget separator = KwCreateSimpleManagedWidget(form, "sep", XmCreateSeparator);
    EXPECT_TRUE(XtIsManaged(separator));
    Widget loose = KwVaCreateWidget(XmCreateForm, form, "loose", static_cast<const char*>(nullptr));
    // KwVaCreateWidget leaves managing to the caller, unlike the two helpers used above.
    EXPECT_FALSE(XtIsManaged(loose));
    // Destroying the parent also destroys the form and the two widgets created in it.
    XtDestroyWidget(parent);
}

} // namespace
