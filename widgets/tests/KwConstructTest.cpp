// Creation wrappers and builders, option-menu indexes, integer-list resources, the mean
// character width of a font list, and the immediate redraw of a gadget.
#include <gtest/gtest.h>

#include <ostream>

#include <X11/Xresource.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <vector>

#include "widgets/KwConstruct.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

#include "KwPointerDrive.h"

namespace {

struct IntListCase {
    const char* label;
    const char* value;
    std::vector<int> numbers;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const IntListCase& c, std::ostream* os) {
    *os << c.label;
}

const IntListCase intListCases[] = {
    {"SkipsEmptyAndWordPieces", "1 2  x 3 ", {1, 2, 3}},
    {"OneNumber", "17", {17}},
    {"Negative", "-4 5", {-4, 5}},
    {"OnlyWords", "a b", {}},
    {"PartlyNumeric", "12a 7", {7}},
};

class IntListResource : public ::testing::TestWithParam<IntListCase> {};

TEST_P(IntListResource, keepsTheWholeNumbersInOrder) {
    VANDRA_REQUIRE_XT_APP();
    XrmDatabase db = XtDatabase(kwtest::display());
    XrmPutStringResource(&db, "Vandra.intList", GetParam().value);
    KtDArray<int> values;
    values.append(99);
    KwGetIntListResource(kwtest::topLevel(), "intList", &values);
    std::vector<int> got(values.items(), values.items() + values.count());
    EXPECT_EQ(got, GetParam().numbers);
}

INSTANTIATE_TEST_SUITE_P(Values, IntListResource, ::testing::ValuesIn(intListCases),
                         [](const ::testing::TestParamInfo<IntListCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(KwBuilders, labelledTextFieldAndButtonTextFieldAreNamedAndAttached) {
    VANDRA_REQUIRE_XT_APP();
    Widget parent = XmCreateForm(kwtest::topLevel(), const_cast<char*>("buildForm"), nullptr, 0);
    Widget text = nullptr, label = nullptr, button = nullptr, text2 = nullptr;
    KwArgList textArgs(XmNleftOffset, XtArgVal(9), static_cast<const char*>(nullptr));
    Widget form = KwCreateLabelledTextField(parent, "name", KwArgList(), "Name:", 12, &text, &label,
                                            &textArgs, nullptr);
    EXPECT_STREQ(XtName(form), "nameForm");
    EXPECT_FALSE(XtIsManaged(form));
    EXPECT_STREQ(XtName(label), "nameLabel");
    EXPECT_STREQ(XtName(text), "nameTextField");
    short columns = 0;
    int offset = 0;
    Widget leftWidget = nullptr;
    XtVaGetValues(text, XmNcolumns, &columns, XmNleftOffset, &offset, XmNleftWidget, &leftWidget,
                  nullptr);
    EXPECT_EQ(columns, 12);
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(leftWidget, label);
    EXPECT_TRUE(KwIsEditable(text));

    Widget form2 = KwCreateButtonTextField(parent, "path", KwArgList(), "Browse", 20, &text2,
                                           &button, nullptr, nullptr);
    EXPECT_STREQ(XtName(form2), "pathForm");
    EXPECT_STREQ(XtName(button), "pathBtn");
    EXPECT_STREQ(XtName(text2), "pathTextField");
    XtVaGetValues(text2, XmNleftOffset, &offset, XmNleftWidget, &leftWidget, nullptr);
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(leftWidget, button);
    XtDestroyWidget(parent);
}

TEST(KwOptionMenu, indexFollowsTheButtonNames) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("optIdxForm"), nullptr, 0);
    Widget pulldown = XmCreatePulldownMenu(form, const_cast<char*>("idxPulldown"), nullptr, 0);
    for (const char* name : {"button_0", "button_1", "button_x"})
        XtManageChild(XmCreatePushButton(pulldown, const_cast<char*>(name), nullptr, 0));
    Arg args[1];
    XtSetArg(args[0], XmNsubMenuId, pulldown);
    Widget option = XmCreateOptionMenu(form, const_cast<char*>("idxOption"), args, 1);
    KwOptionMenuSetIndex(option, 1);
    EXPECT_EQ(KwOptionMenuGetIndex(option), 1);
    KwOptionMenuSetIndex(option, 0);
    EXPECT_EQ(KwOptionMenuGetIndex(option), 0);
    XtVaSetValues(option, XmNmenuHistory, XtNameToWidget(pulldown, "button_x"), nullptr);
    EXPECT_EQ(KwOptionMenuGetIndex(option), -1);
    XtDestroyWidget(form);
}

TEST(KwWrappers, extendACopyOfTheListAndClickToggles) {
    VANDRA_REQUIRE_XT_APP();
    Widget parent = XmCreateForm(kwtest::topLevel(), const_cast<char*>("wrapForm"), nullptr, 0);
    KwArgList base(XmNwidth, XtArgVal(50), static_cast<const char*>(nullptr));
    Widget w = KwVaCreateManagedWidgetWithArgList(XmCreateForm, parent, "wrapped", base, XmNheight,
                                                  XtArgVal(60), static_cast<const char*>(nullptr));
    EXPECT_EQ(base.count(), 1);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 60);
    EXPECT_TRUE(XtIsManaged(w));
    EXPECT_FALSE(XtIsManaged(KwCreateWidgetNoArgs(XmCreateForm, parent, "bare")));

    Widget toggle = KwCreateManagedWidgetNoArgs(XmCreateToggleButton, parent, "clickToggle");
    XtManageChild(parent);
    kwtest::waitIdle();
    int changes = 0;
    XtAddCallback(
        toggle, XmNvalueChangedCallback,
        [](Widget, XtPointer d, XtPointer) { ++*static_cast<int*>(d); }, &changes);
    KwClickToggle(toggle);
    EXPECT_TRUE(XmToggleButtonGetState(toggle));
    EXPECT_GE(changes, 1);
    KwRedrawWidget(toggle);
    XtDestroyWidget(parent);
    kwtest::waitIdle();
}

TEST(KwRedrawWidget, drawsAGadgetAtOnceInItsParentsWindow) {
    VANDRA_REQUIRE_XT_APP();
    Widget top = kwtest::topLevel();
    Widget form = XmCreateForm(top, const_cast<char*>("gadgetForm"), nullptr, 0);
    const Pixel black = KwStringToPixel(top, "black"), white = KwStringToPixel(top, "white");
    XtVaSetValues(form, XmNforeground, black, XmNbackground, white, nullptr);
    KwXmStr text("Redrawn");
    Widget label = XmCreateLabelGadget(form, const_cast<char*>("gadgetLabel"), nullptr, 0);
    XtVaSetValues(label, XmNlabelString, text.xmString(), XmNleftAttachment, XmATTACH_FORM,
                  XmNleftOffset, 20, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, nullptr);
    XtManageChild(label);
    XtManageChild(form);
    kwtest::waitIdle();
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(label, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
    ASSERT_GT(width, 0);
    const Window window = XtWindow(form);
    ASSERT_GT(kwtest::pixelCount(window, x, y, width, height, black), 0); // the text
    XClearArea(kwtest::display(), window, x, y, width, height, False);
    EXPECT_EQ(kwtest::pixelCount(window, x, y, width, height, black), 0);
    KwRedrawWidget(label); // no event loop in between
    EXPECT_GT(kwtest::pixelCount(window, x, y, width, height, black), 0);
    XtDestroyWidget(form);
    kwtest::waitIdle();
}

TEST(KwShowToggleState, bordersASetToggleAndOthersInTheirBackground) {
    VANDRA_REQUIRE_XT_APP();
    Widget top = kwtest::topLevel();
    Widget toggle = XmCreateToggleButton(top, const_cast<char*>("stateToggle"), nullptr, 0);
    XtVaSetValues(toggle, XmNforeground, KwStringToPixel(top, "black"), XmNbackground,
                  KwStringToPixel(top, "grey"), nullptr);
    XmToggleButtonSetState(toggle, True, False);
    KwShowToggleState(toggle);
    Pixel border = 0;
    XtVaGetValues(toggle, XtNborderColor, &border, nullptr);
    EXPECT_EQ(border, KwStringToPixel(top, "blue")); // dark foreground
    XtVaSetValues(toggle, XmNforeground, KwStringToPixel(top, "white"), nullptr);
    KwShowToggleState(toggle);
    XtVaGetValues(toggle, XtNborderColor, &border, nullptr);
    EXPECT_EQ(border, KwStringToPixel(top, "cyan"));
    XmToggleButtonSetState(toggle, False, False);
    KwShowToggleState(toggle);
    XtVaGetValues(toggle, XtNborderColor, &border, nullptr);
    EXPECT_EQ(border, KwStringToPixel(top, "grey"));
    XtDestroyWidget(toggle);
}

TEST(KwFontAverageWidth, isTheCharacterWidthOfAFixedFont) {
    VANDRA_REQUIRE_XT_APP();
    XFontStruct* font = XLoadQueryFont(kwtest::display(), "fixed");
    ASSERT_NE(font, nullptr);
    XmFontList fontList = XmFontListCreate(font, const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    Widget label = XmCreateLabel(kwtest::topLevel(), const_cast<char*>("fontLabel"), nullptr, 0);
    XtVaSetValues(label, XmNfontList, fontList, nullptr);
    EXPECT_EQ(KwFontAverageWidth(label), XTextWidth(font, "M", 1));
    XtDestroyWidget(label);
    XmFontListFree(fontList);
    XFreeFont(kwtest::display(), font);
}

} // namespace
