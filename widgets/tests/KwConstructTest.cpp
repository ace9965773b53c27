// Creation wrappers and builders, option-menu indexes, integer-list resources, the mean
// character width of a font list, the immediate redraw of a gadget, the geometry of a
// window as the user sees it placed, and the page keys of a scrolled window.
#include <gtest/gtest.h>

#include <ostream>

#include <X11/Xresource.h>
#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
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


// A shell of its own at a known place and size, holding a scrolled window (with a border, so
// that its own size differs from the shell's) whose work area is far taller than the view and
// narrower than it. The keyboard focus follows the pointer, so that keys typed with the pointer
// beside the work area go to the clip window rather than to a scroll bar.
struct PlacedScrolledWindow {
    PlacedScrolledWindow() {
        shell = XtVaCreatePopupShell("placedShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNx, 30, XmNy, 40, XmNwidth, 220, XmNheight, 160,
                                     XmNkeyboardFocusPolicy, XmPOINTER, nullptr);
        scrolled = XtVaCreateManagedWidget("placedWindow", xmScrolledWindowWidgetClass, shell,
                                           XmNscrollingPolicy, XmAUTOMATIC, XmNborderWidth, 5,
                                           nullptr);
        XtVaCreateManagedWidget("tallForm", xmFormWidgetClass, scrolled, XmNwidth, 60, XmNheight,
                                3000, nullptr);
        XtVaGetValues(scrolled, XmNclipWindow, &clip, XmNverticalScrollBar, &bar, nullptr);
    }
    ~PlacedScrolledWindow() {
        if (shell)
            XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    void show() {
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    int value() const {
        int v = -1;
        XtVaGetValues(bar, XmNvalue, &v, nullptr);
        return v;
    }
    // The key typed with the pointer in the clip window, right of the work area.
    void type(KeySym key) {
        kwtest::movePointerTo(clip, 150, 40);
        kwtest::typeKey(key);
    }
    Widget shell = nullptr, scrolled = nullptr, clip = nullptr, bar = nullptr;
};

// Page Down and Page Up step the view a page down and up, whether the keys were given before
// the window was realized or after. Under Motif the keys reach the translations as its
// virtual page keys; a table naming the plain keys matched nothing and left the keys dead.
TEST(KwScrolledWindowPageKeys, pageDownAndUpStepTheViewByAPage) {
    VANDRA_REQUIRE_XT_APP();
    for (bool beforeRealizing : {true, false}) {
        SCOPED_TRACE(beforeRealizing ? "given before realizing" : "given after realizing");
        PlacedScrolledWindow window;
        ASSERT_NE(window.clip, nullptr);
        ASSERT_NE(window.bar, nullptr);
        if (beforeRealizing)
            KwScrolledWindowPageKeys(window.scrolled);
        window.show();
        if (!beforeRealizing)
            KwScrolledWindowPageKeys(window.scrolled);
        int page = 0;
        XtVaGetValues(window.bar, XmNpageIncrement, &page, nullptr);
        ASSERT_GT(page, 0);
        ASSERT_EQ(window.value(), 0);
        window.type(XK_Next);
        EXPECT_EQ(window.value(), page);
        window.type(XK_Next);
        EXPECT_EQ(window.value(), 2 * page);
        window.type(XK_Prior);
        EXPECT_EQ(window.value(), page);
        window.type(XK_Prior);
        EXPECT_EQ(window.value(), 0);
    }
}

// The place is the outermost window's below the root (a window manager's frame, when there
// is one), the size the shell's, not the widget's own.
TEST(KwWindowGeometry, isTheFramesPlaceAndTheShellsSize) {
    VANDRA_REQUIRE_XT_APP();
    PlacedScrolledWindow window;
    window.show();
    int x = -1, y = -1, width = -1, height = -1;
    KwWindowGeometry(window.scrolled, &x, &y, &width, &height);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 220);
    EXPECT_EQ(height, 160);

    // A window manager puts the shell into a frame of its own: the frame's place counts.
    Display* d = kwtest::display();
    const Window frame =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 50, 240, 200, 0, 0, 0);
    XMapWindow(d, frame);
    XReparentWindow(d, XtWindow(window.shell), frame, 4, 20);
    XSync(d, False);
    kwtest::waitIdle();
    XtVaSetValues(window.shell, XmNwidth, 230, XmNheight, 170, nullptr);
    XSync(d, False);
    kwtest::waitIdle();
    KwWindowGeometry(window.scrolled, &x, &y, &width, &height);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(width, 230);
    EXPECT_EQ(height, 170);
    XtDestroyWidget(window.shell);
    window.shell = nullptr;
    XDestroyWindow(d, frame);
    XSync(d, False);
}

} // namespace
