// The button-and-text widget and its optional variant on real widgets: the widget tree and
// its resources, the default text and the insertion point, the label before and after
// creation, the button's callback on a real click, and every cell of the toggle's mode table.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <ostream>
#include <string>

#include "widgets/KwBtnText.h"

namespace {

// Exercises the button-and-text widget, and its variant with a toggle, inside a popup shell that
// the fixture makes for each test. A test sets up the object, calls create() under the fixture's
// form and then popup(), which puts the shell on the screen; positions and real clicks depend on
// that step. Text goes in through the object and is read back from the Motif widget, while
// callbacks count into variables passed as user data. A table of modes fixes when the toggle calls
// back and when it clears the text.
class BtnTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("btnTextShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 200, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
        XtManageChild(form);
    }
    // The shell may be null, either because SetUp stopped before making it or because a test
    // destroyed it itself. Objects local to a test are gone by now, so their widgets are destroyed
    // here after them.
    void TearDown() override {
        if (shell)
            XtDestroyWidget(shell);
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    void popup() {
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    // XmTextGetString hands out an allocated copy, which is turned into a string and then released
    // with XtFree.
    static std::string shown(Widget text) {
        char* raw = XmTextGetString(text);
        std::string s = raw;
        XtFree(raw);
        return s;
    }
    Widget shell = nullptr, form = nullptr;
};

// The side is the name of an attachment resource. The variable must be a single byte, since that
// is the size XtVaGetValues writes for it.
unsigned char attachment(Widget w, const char* side) {
    unsigned char a = 0;
    XtVaGetValues(w, side, &a, nullptr);
    return a;
}

TEST_F(BtnTextTest, buildsAButtonAboveAReadOnlyTextAndAChildArea) {
    KwBtnText widget;
    widget.setLabel("Browse...");
    widget.setDefaultText("(none)");
    Widget text = nullptr;
    // The last argument receives the text widget, which must be the one textWidget() returns
    // afterwards. The form is still unmanaged after this call; it takes manage() to bring it into
    // the layout.
    widget.create(form, "pathSelector", KwArgList(), &text);
    EXPECT_FALSE(XtIsManaged(widget.form()));
    widget.manage();
    popup();
    ASSERT_EQ(text, widget.textWidget());
    EXPECT_EQ(widget.button(), kwtest::find(widget.form(), "pushBtnOrForm"));
    EXPECT_EQ(text, kwtest::find(widget.form(), "text"));
    EXPECT_EQ(widget.childArea(), kwtest::find(widget.form(), "childArea"));
    EXPECT_EQ("Browse...", kwtest::labelText(widget.button()));
    Boolean editable = True, cursorVisible = True;
    XtVaGetValues(text, XmNeditable, &editable, XmNcursorPositionVisible, &cursorVisible, nullptr);
    EXPECT_FALSE(editable);
    EXPECT_FALSE(cursorVisible);
    // The scrolled window of the text lies below the button; the child area to its right.
    Widget window = XtParent(text);
    EXPECT_EQ(XmATTACH_WIDGET, attachment(window, XmNtopAttachment));
    EXPECT_EQ(XmATTACH_WIDGET, attachment(widget.childArea(), XmNleftAttachment));
    EXPECT_EQ(XmATTACH_WIDGET, attachment(widget.childArea(), XmNbottomAttachment));
    Position areaY = 0, windowY = 0, buttonX = 0, areaX = 0;
    Dimension areaHeight = 0, buttonWidth = 0;
    XtVaGetValues(widget.childArea(), XmNy, &areaY, XmNx, &areaX, XmNheight, &areaHeight, nullptr);
    XtVaGetValues(window, XmNy, &windowY, nullptr);
    XtVaGetValues(widget.button(), XmNx, &buttonX, XmNwidth, &buttonWidth, nullptr);
    // Positions and sizes are final only once the shell has been popped up. The child area must
    // end at or above the top of the text's window, and below it must start at or beyond the
    // button's right edge.
    EXPECT_LE(areaY + areaHeight, windowY);
    EXPECT_GE(areaX, buttonX + buttonWidth);
    EXPECT_EQ("(none)", shown(text));

    widget.setLabel("Choose");
    EXPECT_EQ("Choose", kwtest::labelText(widget.button()));
}

TEST_F(BtnTextTest, aTextShowsWithTheInsertionPointAtItsEndAndNoTextShowsTheDefaultAtZero) {
    KwBtnText widget;
    // There is no text widget yet, so the object has to keep the string and put it in when
    // create() makes one.
    widget.setText("/data/before/creation");
    widget.create(form, "selector", KwArgList());
    widget.manage();
    popup();
    EXPECT_EQ("/data/before/creation", shown(widget.textWidget()));
    EXPECT_EQ(XmTextGetLastPosition(widget.textWidget()),
              XmTextGetInsertionPosition(widget.textWidget()));
    widget.setDefaultText("nothing chosen");
    // An empty string and a null pointer both count as no text. The default then appears with the
    // insertion point at 0, so its beginning stays in view, where a real text has the point at its
    // end.
    widget.setText("");
    EXPECT_EQ("nothing chosen", shown(widget.textWidget()));
    EXPECT_EQ(0, XmTextGetInsertionPosition(widget.textWidget()));
    widget.setText(nullptr);
    EXPECT_EQ("nothing chosen", shown(widget.textWidget()));
    widget.setText("/x");
    EXPECT_EQ("/x", shown(widget.textWidget()));
    // "/x" is two characters long, so its end is position 2.
    EXPECT_EQ(2, XmTextGetInsertionPosition(widget.textWidget()));
}

TEST_F(BtnTextTest, aRealClickOnTheButtonCallsBack) {
    KwBtnText widget;
    int calls = 0;
    widget.setActivateCallback([](KwBtnText*, void* data) { ++*static_cast<int*>(data); }, &calls);
    widget.create(form, "selector", KwArgList());
    widget.manage();
    popup();
    kwtest::click(widget.button());
    EXPECT_EQ(1, calls);

    // A click at a point of the button with Shift held around the press and the release.
    unsigned int state = 0;
    // This callback is added beside the object's own and keeps the modifier state of the event
    // that activated the button. A missing event is recorded as 0.
    XtAddCallback(
        widget.button(), XmNactivateCallback,
        [](Widget, XtPointer data, XtPointer call) {
            XEvent* event = static_cast<XmAnyCallbackStruct*>(call)->event;
            *static_cast<unsigned int*>(data) = event ? event->xbutton.state : 0;
        },
        &state);
    // The button activates on the release, so Shift must still be down at that moment to appear in
    // the recorded state.
    kwtest::clickAt(widget.button(), 3, 3, 1, ShiftMask);
    EXPECT_EQ(2, calls);
    EXPECT_TRUE(state & ShiftMask);
    // Held around the press only: the release that activates comes without it.
    kwtest::pressButtonAt(widget.button(), 4, 4, 1, ShiftMask);
    kwtest::releaseButtonAt(widget.button(), 4, 4, 1);
    EXPECT_EQ(3, calls);
    EXPECT_FALSE(state & ShiftMask);
}

struct ModeCase {
    const char* label;
    int mode;
    bool tick; // the toggle goes on (from off) or off (from on)
    // How often the toggle's callback must run for the one click of the row, and below it whether
    // that click empties the text.
    int calls;
    bool cleared;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.label;
}

// Mode 0 calls back on ticking, mode 1 on unticking and mode 2 on both; 7 stands for a mode
// outside these and calls for neither. Unticking clears the text in all of them, even where no
// callback follows.
const ModeCase modeCases[] = {
    {"Mode0Tick", 0, true, 1, false},     {"Mode0Untick", 0, false, 0, true},
    {"Mode1Tick", 1, true, 0, false},     {"Mode1Untick", 1, false, 1, true},
    {"Mode2Tick", 2, true, 1, false},     {"Mode2Untick", 2, false, 1, true},
    {"OtherModeTick", 7, true, 0, false}, {"OtherModeUntick", 7, false, 0, true},
};

class ToggleModes : public BtnTextTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ToggleModes, callBackAndClearAsTheTableSays) {
    const ModeCase& c = GetParam();
    KwOptBtnText widget;
    widget.setMode(c.mode);
    struct Seen {
        int calls = 0;
        std::string textAtCall;
    } seen;
    widget.setToggleCallback(
        [](KwOptBtnText* w, void* data) {
            Seen* s = static_cast<Seen*>(data);
            ++s->calls;
            char* raw = XmTextGetString(w->textWidget());
            s->textAtCall = raw;
            XtFree(raw);
        },
        &seen);
    // With an empty default, a cleared text reads as "" and cannot be mistaken for a default put
    // in its place.
    widget.setDefaultText("");
    widget.create(form, "optSelector", KwArgList());
    popup();
    EXPECT_EQ(widget.toggle(), kwtest::find(widget.outerForm(), "toggleButtonSpringBox.toggleBtn"));
    EXPECT_EQ(widget.form(), kwtest::find(widget.outerForm(), "btn"));
    // The text also sets the toggle: an empty one leaves it off and a path turns it on. That puts
    // it in the state from which the click goes the way the row says.
    widget.setText(c.tick ? "" : "/data/dir");
    EXPECT_EQ(!c.tick, widget.isEnabled());
    kwtest::click(widget.toggle());
    EXPECT_EQ(c.tick, widget.isEnabled());
    EXPECT_EQ(c.calls, seen.calls);
    EXPECT_EQ(c.cleared ? "" : (c.tick ? "" : "/data/dir"), shown(widget.textWidget()));
    // This applies to the untick rows of modes 1 and 2. The callback read the text itself, so an
    // empty string proves the order of the two steps.
    if (c.calls && !c.tick) {
        EXPECT_EQ("", seen.textAtCall); // cleared before the call
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ToggleModes, ::testing::ValuesIn(modeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(BtnTextTest, settingATextTicksOrUnticksTheToggleSilently) {
    KwOptBtnText widget;
    // Mode 2 calls back in both directions, so a count of 0 after several changes proves that it
    // was the setters that kept quiet.
    widget.setMode(2);
    int calls = 0;
    widget.setToggleCallback([](KwOptBtnText*, void* data) { ++*static_cast<int*>(data); }, &calls);
    // Set before creation, this text must have the toggle on as soon as the toggle exists.
    widget.setText("/before");
    widget.create(form, "optSelector", KwArgList());
    popup();
    EXPECT_TRUE(widget.isEnabled());
    widget.setText("");
    EXPECT_FALSE(widget.isEnabled());
    widget.setText("/again");
    EXPECT_TRUE(widget.isEnabled());
    EXPECT_EQ("/again", shown(widget.textWidget()));
    // The second argument decides about the callback: false changes the toggle quietly, and true
    // below adds the one call that is counted.
    widget.setEnabled(false, false);
    EXPECT_EQ(0, calls);
    widget.setEnabled(true, true);
    EXPECT_EQ(1, calls);
}

TEST_F(BtnTextTest, widgetsThatOutliveTheirObjectsCanStillBeUsedAndDestroyed) {
    KwOptBtnText* widget = new KwOptBtnText;
    widget->create(form, "optSelector", KwArgList());
    // The widgets are fetched while the object is alive, because its getters cannot be used after
    // the delete.
    Widget toggle = widget->toggle(), button = widget->button();
    popup();
    delete widget;
    kwtest::click(toggle); // no callback into the deleted object
    kwtest::click(button);
    XtDestroyWidget(shell);
    // Without this TearDown would destroy the same shell a second time.
    shell = nullptr;
    kwtest::waitIdle();
}

} // namespace
