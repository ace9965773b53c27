// The working box on real widgets: its names and resources, button presses and the window
// close going to the client's callbacks (the close bound when the box first shows), the
// progress clamped and the bar's filled width read back from the window, the message wrapped
// and drawn at once, and the widgets gone with the record or before it.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/MessageB.h>

#include <ostream>
#include <string>

#include "widgets/KwStyle.h"
#include "widgets/KwWorkingDialog.h"
#include "widgets/KwXUtil.h"

#include "KwPointerDrive.h"

namespace {

struct WorkingFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    // Runs after the test body has returned, so dialogs declared in the body are already
    // destructed; draining the events here finishes what their destruction left to the event loop
    // before the next case builds its own box.
    void TearDown() override {
        // TearDown also runs when SetUp found no application and the body was skipped; there is
        // then no event loop to drain.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }

    // Calls of the two callbacks, with what they were handed.
    struct Calls {
        int ok = 0, cancel = 0;
        KwWorkingDialog* dialog = nullptr;
    };
    // Keeps the dialog it was handed as well as the count, so that a test can tell that the
    // callback got the very record the client connected and not merely that it ran.
    static void countOk(KwWorkingDialog* d, void* data) {
        Calls* c = static_cast<Calls*>(data);
        ++c->ok;
        c->dialog = d;
    }
    static void countCancel(KwWorkingDialog* d, void* data) {
        Calls* c = static_cast<Calls*>(data);
        ++c->cancel;
        c->dialog = d;
    }
    // The address in userData comes back as the second argument of both callbacks, which is how
    // the static functions find their counters. The dialog holds a bare pointer, so calls must
    // still be there whenever a press or a close is delivered.
    static void connect(KwWorkingDialog& dialog, Calls* calls) {
        dialog.okCallback = countOk;
        dialog.cancelCallback = countCancel;
        dialog.userData = calls;
    }
    static std::string message(Widget box) {
        XmString s = nullptr;
        XtVaGetValues(box, XmNmessageString, &s, nullptr);
        // Motif hands out a copy of the string, which the caller must free. The text goes into a
        // std::string first, so nothing returned here depends on the freed copy.
        std::string text = KwXmStringText(s).charsOrEmpty();
        XmStringFree(s);
        return text;
    }
    static Widget button(const KwWorkingDialog& dialog, unsigned char which) {
        return XmMessageBoxGetChild(dialog.box, which);
    }
};

TEST_F(WorkingFixture, theBoxCarriesTheSettingsAsResources) {
    KwWorkingDialog dialog;
    // The fields are set before create, which turns them into resources. Once the widgets exist,
    // changes go through the setters, as the end of this case does.
    dialog.hasProgressBar = true;
    dialog.cancelLabel = "Stop";
    dialog.title = "Loading";
    dialog.create(kwtest::topLevel(), "loadingWorkingDialog");
    ASSERT_NE(dialog.box, nullptr);
    EXPECT_STREQ(XtName(dialog.box), "loadingWorkingDialog");
    EXPECT_FALSE(dialog.isShown()); // created unmanaged

    // XtVaGetValues writes as many bytes as the resource itself has, and Motif keeps these two as
    // unsigned char; a wider variable would be filled only in part.
    unsigned char style = 0, dialogType = 0;
    // Starts as the opposite of the expected value, so a fetch that left it untouched would fail
    // the check below.
    Boolean autoUnmanage = True;
    XmString title = nullptr;
    XtVaGetValues(dialog.box, XmNdialogStyle, &style, XmNautoUnmanage, &autoUnmanage, XmNdialogType,
                  &dialogType, XmNdialogTitle, &title, nullptr);
    EXPECT_EQ(style, XmDIALOG_FULL_APPLICATION_MODAL);
    // With auto-unmanage off, Motif leaves the box up after a button press, so taking it down is
    // up to the client. The button test below depends on that.
    EXPECT_FALSE(autoUnmanage);
    EXPECT_EQ(dialogType, XmDIALOG_WORKING);
    EXPECT_EQ(std::string(KwXmStringText(title).charsOrEmpty()), "Loading");
    XmStringFree(title);
    // No message was set before create, so the label shows the default one.
    EXPECT_EQ(message(dialog.box), "Working...");
    EXPECT_EQ(kwtest::labelText(button(dialog, XmDIALOG_CANCEL_BUTTON)), "Stop");

    int functions = 0;
    unsigned char deleteResponse = 0;
    // These two resources belong to the dialog shell, the box's parent, and not to the message box
    // itself.
    XtVaGetValues(XtParent(dialog.box), XmNmwmFunctions, &functions, XmNdeleteResponse,
                  &deleteResponse, nullptr);
    EXPECT_EQ(functions, -20);
    // The shell must neither unmap nor destroy itself when the window manager asks it to close:
    // the close is only passed on to a callback, and the box stays up.
    EXPECT_EQ(deleteResponse, XmDO_NOTHING);

    ASSERT_NE(dialog.progressBar, nullptr);
    EXPECT_STREQ(XtName(dialog.progressBar), "progressBar");
    EXPECT_TRUE(XtIsManaged(dialog.progressBar));
    Dimension border = 0, height = 0;
    XtVaGetValues(dialog.progressBar, XmNborderWidth, &border, XmNheight, &height, nullptr);
    EXPECT_EQ(border, 1);
    EXPECT_EQ(height, 10);

    // From here on the widgets exist, so each setter must reach the live resource and not just the
    // stored field: modality 0 has to read back as XmDIALOG_MODELESS.
    dialog.setModality(0);
    XtVaGetValues(dialog.box, XmNdialogStyle, &style, nullptr);
    EXPECT_EQ(style, XmDIALOG_MODELESS);
    dialog.setTitle("Saving");
    XtVaGetValues(dialog.box, XmNdialogTitle, &title, nullptr);
    EXPECT_EQ(std::string(KwXmStringText(title).charsOrEmpty()), "Saving");
    XmStringFree(title);

    Boolean recompute = False;
    // A label that does not recompute its size stays as large as it was when its text changes. The
    // message test below relies on this to keep watching the same pixels.
    dialog.fixMessageSize();
    XtVaGetValues(KwWidgetByName(dialog.box, "Message"), XmNrecomputeSize, &recompute, nullptr);
    EXPECT_FALSE(recompute);
}

// The process-wide style reaches the box's margins and its three buttons.
class Style : public WorkingFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // If the base SetUp gives up early, its return ends only that function, so the settings
        // below are still read and TearDown never writes back values that were not saved.
        WorkingFixture::SetUp();
        compact = KwGetCompactLayout();
        shadow = KwGetShadowThickness();
        highlight = KwGetHighlightThickness();
    }
    void TearDown() override {
        // These settings are shared by the whole process, so a value left behind here would change
        // the boxes of the cases that run later.
        KwSetCompactLayout(compact);
        KwSetShadowThickness(shadow);
        KwSetHighlightThickness(highlight);
        WorkingFixture::TearDown();
    }
    int compact = 0, shadow = 0, highlight = 0;
};

TEST_P(Style, reachesTheMarginsAndTheButtons) {
    const bool compactLayout = GetParam();
    // The style is set before create, since what is tested is that a new box takes over the
    // settings in force at that time.
    KwSetCompactLayout(compactLayout ? 1 : 0);
    KwSetShadowThickness(3);
    KwSetHighlightThickness(2);
    KwWorkingDialog dialog;
    dialog.create(kwtest::topLevel(), "styleWorkingDialog");
    Dimension marginWidth = 0, marginHeight = 0;
    XtVaGetValues(dialog.box, XmNmarginWidth, &marginWidth, XmNmarginHeight, &marginHeight,
                  nullptr);
    // The margins have fixed numbers only in the compact layout. The shadow and highlight widths
    // are checked in both layouts.
    if (compactLayout) {
        EXPECT_EQ(marginWidth, 5);
        EXPECT_EQ(marginHeight, 5);
    }
    // The message box's three buttons are fetched by Motif's child constants, so the loop does not
    // depend on their names or on their order among the children.
    for (unsigned char which : {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON}) {
        Widget b = button(dialog, which);
        Dimension shadowThickness = 0, highlightThickness = 0, width = 0, height = 0, top = 0,
                  bottom = 0, left = 0, right = 0;
        XtVaGetValues(b, XmNshadowThickness, &shadowThickness, XmNhighlightThickness,
                      &highlightThickness, XmNmarginWidth, &width, XmNmarginHeight, &height,
                      XmNmarginTop, &top, XmNmarginBottom, &bottom, XmNmarginLeft, &left,
                      XmNmarginRight, &right, nullptr);
        EXPECT_EQ(shadowThickness, 3) << XtName(b);
        EXPECT_EQ(highlightThickness, 2) << XtName(b);
        if (compactLayout) {
            EXPECT_EQ(width, 5) << XtName(b);
            EXPECT_EQ(height, 0) << XtName(b);
            for (Dimension side : {top, bottom, left, right})
                EXPECT_EQ(side, 4) << XtName(b);
        }
    }
}

// The last argument names the instances, so the value false runs as
// Layouts/Style.reachesTheMarginsAndTheButtons/Normal and true as the same name ending in Compact.
INSTANTIATE_TEST_SUITE_P(Layouts, Style, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Compact" : "Normal");
                         });

TEST_F(WorkingFixture, withoutABarThereIsNoBarWidgetAndTheDefaultsHold) {
    KwWorkingDialog dialog;
    EXPECT_EQ(dialog.box, nullptr);
    dialog.setProgress(30); // no box: stored only
    EXPECT_EQ(dialog.progress, 30.0f);
    dialog.create(kwtest::topLevel(), "plainWorkingDialog");
    EXPECT_EQ(dialog.progressBar, nullptr);
    EXPECT_EQ(kwtest::find(dialog.box, "progressBar"), nullptr);
    dialog.showNow();
    EXPECT_TRUE(dialog.isShown());
    dialog.setProgress(50); // nothing to draw in
    dialog.hide();
    EXPECT_FALSE(dialog.isShown());
}

TEST_F(WorkingFixture, buttonPressesGoToTheCallbacksAndLeaveTheBoxUp) {
    KwWorkingDialog dialog;
    Calls calls;
    connect(dialog, &calls);
    dialog.create(kwtest::topLevel(), "pressWorkingDialog");
    dialog.showNow();
    // The box must be on the screen before the pointer can press one of its buttons, so the events
    // of showing it are handled first.
    kwtest::waitIdle();
    kwtest::click(button(dialog, XmDIALOG_CANCEL_BUTTON));
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_EQ(calls.dialog, &dialog);
    // This second press is possible only because the box stayed up after Cancel, so it tests that
    // as well as the OK callback.
    kwtest::click(button(dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(calls.ok, 1);
    EXPECT_TRUE(dialog.isShown());
}

// Which entry the window close reaches, decided by the buttons shown at first visibility.
struct CloseCase {
    const char* label;
    bool hideCancelBefore; // before the box first shows
    bool hideCancelAfter;  // once it has shown
    bool withCallbacks;
    // The calls expected after a single window close; at most one of the two is 1.
    int ok, cancel;
};

// GoogleTest finds this overload through the namespace of CloseCase and prints the label when a
// case fails, instead of the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.label;
}

// Rows two and three differ only in when Cancel is hidden. Hidden before the first showing, the
// close counts as OK (1, 0); hidden afterwards, it still cancels (0, 1), because the choice was
// made when the box first showed.
const CloseCase closeCases[] = {
    {"CancelShownCloseCancels", false, false, true, 0, 1},
    {"CancelHiddenCloseIsOk", true, false, true, 1, 0},
    {"CancelHiddenLaterStillCancels", false, true, true, 0, 1},
    {"NoCallbacksCloseDoesNothing", true, false, false, 0, 0},
};

class WindowClose : public WorkingFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WindowClose, reachesTheEntryChosenAtFirstVisibility) {
    const CloseCase& c = GetParam();
    KwWorkingDialog dialog;
    Calls calls;
    if (c.withCallbacks)
        connect(dialog, &calls);
    dialog.create(kwtest::topLevel(), "closeWorkingDialog");
    dialog.hideHelpButton();
    // The row without callbacks also has hideCancelBefore set, so with Help and OK gone too the
    // box has no button left when the close is bound.
    if (!c.withCallbacks)
        dialog.hideOkButton();
    if (c.hideCancelBefore)
        dialog.hideCancelButton();
    dialog.showNow();
    kwtest::waitIdle();
    // This has to come after showNow and the drained events: hiding the button any earlier would
    // turn this row into the one where the close means OK.
    if (c.hideCancelAfter)
        dialog.hideCancelButton();
    kwtest::closeWindow(XtParent(dialog.box));
    kwtest::waitIdle();
    EXPECT_EQ(calls.ok, c.ok);
    EXPECT_EQ(calls.cancel, c.cancel);
    EXPECT_TRUE(dialog.isShown()); // the close never hides the box by itself
    EXPECT_NE(kwtest::findShown("closeWorkingDialog"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Buttons, WindowClose, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.label);
                         });

// The width of the blue run from the bar's left edge, read from its window's middle row.
int filledWidth(Widget bar) {
    Display* d = XtDisplay(bar);
    XSync(d, False);
    Dimension width = 0, height = 0;
    XtVaGetValues(bar, XmNwidth, &width, XmNheight, &height, nullptr);
    // The window must be mapped, since XGetImage on an unmapped one is an X error; callers
    // therefore show the box and drain the events first. The size read above leaves out the
    // border, so column 0 is the first one inside it.
    XImage* image = XGetImage(d, XtWindow(bar), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const unsigned long blue = KwStringToPixel(bar, "blue");
    int filled = 0;
    while (filled < int(width) && XGetPixel(image, filled, height / 2) == blue)
        ++filled;
    // Nothing blue may follow the run: the rest is cleared.
    for (int x = filled; x < int(width); ++x)
        if (XGetPixel(image, x, height / 2) == blue) {
            filled = -2;
            break;
        }
    XDestroyImage(image);
    return filled;
}

struct ProgressCase {
    const char* label;
    float given;
    float stored;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.label;
}

// The given value is held within 0 to 100 before it is stored: -5 becomes 0, 40 stays 40 and 150
// becomes 100.
const ProgressCase progressCases[] = {
    {"BelowZeroIsEmpty", -5, 0},
    {"ZeroIsEmpty", 0, 0},
    {"PartlyFilled", 40, 40},
    {"AboveHundredIsFull", 150, 100},
};

class Progress : public WorkingFixture, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, isClampedAndDrawnAsTheFilledWidth) {
    const ProgressCase& c = GetParam();
    KwWorkingDialog dialog;
    dialog.hasProgressBar = true;
    dialog.create(kwtest::topLevel(), "progressWorkingDialog");
    dialog.showNow();
    kwtest::waitIdle();
    dialog.setProgress(70); // something drawn before, which the new value must clear
    dialog.setProgress(c.given);
    EXPECT_EQ(dialog.progress, c.stored);
    Dimension width = 0;
    XtVaGetValues(dialog.progressBar, XmNwidth, &width, nullptr);
    // A bar wider than 20 pixels gives the 40 percent case a run of at least 8 pixels, clearly
    // apart from both an empty and a full bar.
    ASSERT_GT(width, 20);
    // The fraction is cut off and not rounded: a bar 203 pixels wide at 40 gives 81.2 and so 81.
    // The comparison is exact, so the drawing has to cut off in the same way.
    const int expected = int(float(width) * c.stored / 100.0f);
    EXPECT_EQ(filledWidth(dialog.progressBar), expected);

    // The bar draws itself again when it is shown anew.
    dialog.hide();
    kwtest::waitIdle();
    // No progress is set between hiding and showing, so the run read below can only come from the
    // stored value.
    dialog.showNow();
    kwtest::waitIdle();
    EXPECT_EQ(filledWidth(dialog.progressBar), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, Progress, ::testing::ValuesIn(progressCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                             return std::string(info.param.label);
                         });

// Paints the message label's area black, so that a redraw of it shows.
struct LabelArea {
    Widget box;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0;
    // The geometry is read once, so an area is right only while the label neither moves nor
    // changes size. The position is relative to the box, which is why it can be used unchanged in
    // the box's window.
    explicit LabelArea(Widget messageBox) : box(messageBox) {
        Widget label = XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL);
        Position px = 0, py = 0;
        Dimension w = 0, h = 0;
        XtVaGetValues(label, XmNx, &px, XmNy, &py, XmNwidth, &w, XmNheight, &h, nullptr);
        x = px;
        y = py;
        width = w;
        height = h;
    }
    // This draws behind the toolkit's back: no expose event follows, so the black stays until
    // something draws the label again.
    void paintBlack() const {
        Display* d = XtDisplay(box);
        GC gc = XCreateGC(d, XtWindow(box), 0, nullptr);
        XSetForeground(d, gc, BlackPixelOfScreen(XtScreen(box)));
        XFillRectangle(d, XtWindow(box), gc, x, y, width, height);
        XFreeGC(d, gc);
        XSync(d, False);
    }
    // How many pixels of the area have the colour.
    int count(unsigned long pixel) const {
        return kwtest::pixelCount(XtWindow(box), x, y, width, height, pixel);
    }
    bool allBlack() const {
        return count(BlackPixelOfScreen(XtScreen(box))) == int(width * height);
    }
    // Text drawn in the box's foreground (a cleared area has none).
    bool hasText() const {
        Pixel foreground = 0;
        XtVaGetValues(box, XmNforeground, &foreground, nullptr);
        return count(foreground) > 0;
    }
};

TEST_F(WorkingFixture, aNewMessageIsWrappedAndDrawnAtOnceAndTheSameOneIsNot) {
    const std::string longText =
        "Loading the problem definition, the body definition and the limits of the problem";
    KwWorkingDialog dialog;
    dialog.setMessage(longText.c_str()); // before creation: shown unwrapped
    dialog.create(kwtest::topLevel(), "messageWorkingDialog");
    EXPECT_EQ(message(dialog.box), longText);
    dialog.fixMessageSize(); // the label keeps its place while the text changes
    dialog.showNow();
    kwtest::waitIdle();

    LabelArea area(dialog.box);
    area.paintBlack();
    // Setting the text that is already held must draw nothing, so the whole area is still black
    // afterwards.
    dialog.setMessage(longText.c_str());
    EXPECT_TRUE(area.allBlack()) << "the same message was drawn again";

    const std::string next = longText + " and the scaling definition";
    dialog.setMessage(next.c_str());
    // No events are handled between setMessage and this check, so the new text must have been
    // drawn within the call itself.
    EXPECT_FALSE(area.allBlack());
    EXPECT_TRUE(area.hasText()) << "the new message was not drawn at once";

    const std::string shown = message(dialog.box);
    std::string joined = shown;
    // start is the index of the current line's first character, so i - start is the line's length
    // when a newline is met. Each newline is turned back into a space, so that joined can be
    // compared with the unwrapped text.
    size_t lines = 1, start = 0;
    for (size_t i = 0; i < joined.size(); ++i)
        if (joined[i] == '\n') {
            EXPECT_LE(i - start, 50u) << shown;
            start = i + 1;
            joined[i] = ' ';
            ++lines;
        }
    // The last line ends without a newline, so the loop has not measured it.
    EXPECT_LE(joined.size() - start, 50u) << shown;
    // The text has 108 characters, while two lines of 50 and the break between them cover only
    // 101, so at least three lines are needed.
    EXPECT_GE(lines, 3u) << shown;
    EXPECT_EQ(joined, next);
    EXPECT_EQ(std::string(dialog.message.charsOrEmpty()), next); // held unwrapped
}

TEST_F(WorkingFixture, theWidgetsGoWithTheRecordOrBeforeIt) {
    {
        // The inner block ends the record's life while its widgets still exist, so its destructor
        // has to take them down.
        KwWorkingDialog dialog;
        dialog.hasProgressBar = true;
        dialog.create(kwtest::topLevel(), "goneWorkingDialog");
        dialog.showNow();
        dialog.setProgress(50); // makes the bar's graphics context
        kwtest::waitIdle();
        EXPECT_NE(dialog.progressGC, nullptr);
    }
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::find(kwtest::topLevel(), "goneWorkingDialog"), nullptr);
    // Motif names a message dialog's shell after the box with _popup added, so this lookup shows
    // that the shell has gone too and not only the box inside it.
    EXPECT_EQ(kwtest::find(kwtest::topLevel(), "goneWorkingDialog_popup"), nullptr);

    KwWorkingDialog dialog;
    Calls calls;
    connect(dialog, &calls);
    dialog.hasProgressBar = true;
    dialog.create(kwtest::topLevel(), "destroyedWorkingDialog");
    dialog.showNow();
    dialog.setProgress(20);
    kwtest::waitIdle();
    XtDestroyWidget(XtParent(dialog.box)); // from outside, as a parent's destruction does
    kwtest::waitIdle();
    // The record outlives its widgets here, so it must have noticed their destruction and cleared
    // its handles; the calls below and its own destructor still come after this point.
    EXPECT_EQ(dialog.box, nullptr);
    EXPECT_EQ(dialog.progressBar, nullptr);
    EXPECT_EQ(dialog.progressGC, nullptr);
    EXPECT_FALSE(dialog.isShown());
    dialog.showNow(); // without widgets these do nothing
    dialog.setMessage("Still working");
    dialog.hide();
}

} // namespace
