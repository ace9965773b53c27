// X and Xt utilities: resources and their conversion fallbacks, colours and their
// brightness, editability of fields and scrolled texts,
// widgets by name, labels, the modal wait and how it ends, wheel steps, the cursor cache,
// and the reports of the error handlers.
#include <gtest/gtest.h>

#include <ostream>

#include <csignal>

#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// XrmPutStringResource changes the display's database in place, so an entry outlives the test that
// wrote it and is seen by later tests in the same process. Each test therefore uses resource or
// widget names of its own; writing a name again replaces its value. The display must already have
// a database: db is a local copy, and one created for a null pointer would not be attached to the
// display.
void putResource(const char* spec, const char* value) {
    XrmDatabase db = XtDatabase(kwtest::display());
    XrmPutStringResource(&db, spec, value);
}

TEST(KwResources, readAndConvertTheApplicationsResources) {
    VANDRA_REQUIRE_XT_APP();
    Widget top = kwtest::topLevel();
    // The trailing blanks are deliberate: the plain string getter must hand them back unchanged,
    // the trimmed one must drop them, and the integer and boolean getters must convert in spite of
    // them.
    putResource("Vandra.testInt", "42  ");
    putResource("Vandra.testFloat", "2.5");
    putResource("Vandra.testBool", "True ");
    putResource("Vandra.testColour", "#ff8000");
    EXPECT_TRUE(KwHasResource(top, "testInt"));
    EXPECT_FALSE(KwHasResource(top, "noSuchResource"));
    EXPECT_STREQ(KwGetStrResource(top, "testInt"), "42  ");
    // The trimmed text is a separate allocation owned by the caller and released with free, while
    // the untrimmed string above is not freed here.
    char* trimmed = KwGetTrimmedStrResource(top, "testInt");
    EXPECT_STREQ(trimmed, "42");
    free(trimmed);
    EXPECT_EQ(KwGetIntResource(top, "testInt"), 42);
    EXPECT_FLOAT_EQ(KwGetFloatResource(top, "testFloat"), 2.5f);
    EXPECT_TRUE(KwGetBoolResource(top, "testBool"));
    // The packed form holds red in the lowest byte, then green, then blue: #ff8000 has red 0xff,
    // green 0x80 and blue 0x00, which gives 0x0080ff.
    EXPECT_EQ(KwGetColorResourcePacked(top, "testColour"), 0x0080ff);
    unsigned short r = 0, g = 0, b = 0;
    // These channels are 16 bits wide, and full red is expected as 0xffff rather than 0xff00. Only
    // the high byte of green is compared, so that the low byte may differ with the way the channel
    // is scaled.
    KwGetColorResourceRGB(top, "testColour", &r, &g, &b);
    EXPECT_EQ(r, 0xffff);
    EXPECT_EQ(g >> 8, 0x80);
    EXPECT_EQ(b, 0);
}

TEST(KwResources, aNameWithAStarIsWarnedAboutAndStillQualified) {
    VANDRA_REQUIRE_XT_APP();
    // The capture has to be open before the name is built, because the warning is written during
    // that call. The star is reported but kept, so "a*b" still becomes "Vandra.a*b", in memory the
    // caller frees.
    testing::internal::CaptureStderr();
    char* name = KwResourceName(kwtest::topLevel(), "a*b");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(name, "Vandra.a*b");
    free(name);
    EXPECT_EQ(err, "WARNING: Invalid resource \"a*b\" queried.\n");
}

// One unusable resource text together with the getter that has to cope with it. The number is used
// by the switch in the test body, where anything other than 0, 1 or 2 reaches the pixel getter.
struct BadValueCase {
    const char* label;
    const char* value;
    int which; // 0 int, 1 float, 2 bool, 3 pixel
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const BadValueCase& c, std::ostream* os) {
    *os << c.label;
}

const BadValueCase badValueCases[] = {
    {"IntFromWord", "many", 0},
    {"FloatFromWord", "wide", 1},
    {"BoolFromNumberWord", "perhaps", 2},
    {"PixelFromUnknownColour", "notacolour", 3},
};

class BadResourceValue : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(BadResourceValue, warnsAndAnswersTheFallbackInsteadOfEndingTheProgram) {
    VANDRA_REQUIRE_XT_APP();
    Widget top = kwtest::topLevel();
    // All cases share this one resource name; each run overwrites the value left by the run before
    // it.
    putResource("Vandra.badValue", GetParam().value);
    testing::internal::CaptureStderr();
    switch (GetParam().which) {
    case 0:
        EXPECT_EQ(KwGetIntResource(top, "badValue"), 0);
        break;
    case 1:
        EXPECT_EQ(KwGetFloatResource(top, "badValue"), 0.0f);
        break;
    case 2:
        EXPECT_FALSE(KwGetBoolResource(top, "badValue"));
        break;
    default:
        // A pixel has no natural zero, so the fallback is the black pixel of the default screen,
        // whatever number the server gave it.
        EXPECT_EQ(KwGetPixelResource(top, "badValue"),
                  BlackPixelOfScreen(DefaultScreenOfDisplay(kwtest::display())));
    }
    std::string err = testing::internal::GetCapturedStderr();
    // Only the common ending of the warning is compared, since the words before it may differ by
    // type; the whole captured text is printed when the check fails.
    EXPECT_NE(err.find("conversion failed."), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Conversions, BadResourceValue, ::testing::ValuesIn(badValueCases),
                         [](const ::testing::TestParamInfo<BadValueCase>& info) {
                             // The label becomes the last part of the test's name, so it has to be
                             // unique in the table and made of letters, digits or underscores, as
                             // GoogleTest requires.
                             return std::string(info.param.label);
                         });

TEST(KwResourcesDeathTest, aMissingStringResourceAbortsWithItsFullName) {
    VANDRA_REQUIRE_XT_APP();
    // EXPECT_EXIT runs the call in a child process, so the abort does not end the test run. The
    // expected text is a regular expression matched against the child's standard error.
    EXPECT_EXIT(KwGetStrResource(kwtest::topLevel(), "absentResource"),
                ::testing::KilledBySignal(SIGABRT),
                "KwGetStrResource: cannot retrieve \"Vandra.absentResource\" from resource "
                "database.");
}

TEST(KwColours, convertBetweenPixelsChannelsAndBrightness) {
    VANDRA_REQUIRE_XT_APP();
    Widget top = kwtest::topLevel();
    // Channels go in as integers from 0 to 255 and come back as fractions from 0 to 1, so green
    // 128 returns as about 0.502. The tolerance of 0.001 is smaller than one 8-bit step, which is
    // about 0.0039, so a channel that is off by one still fails.
    Pixel orange = KwRGBToPixel(top, 255, 128, 0);
    float r = 0, g = 0, b = 0;
    KwPixelToRGB(top, orange, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_NEAR(g, 128.0f / 255.0f, 1e-3);
    EXPECT_FLOAT_EQ(b, 0.0f);
    // Channels outside 0..255 are clamped instead of overrunning the colour name.
    EXPECT_EQ(KwRGBToPixel(top, 1000, -5, 255), KwRGBToPixel(top, 255, 0, 255));
    Pixel white = KwStringToPixel(top, "white");
    Pixel black = KwStringToPixel(top, "black");
    EXPECT_FLOAT_EQ(KwBrightness(top, white), 1.0f);
    EXPECT_FLOAT_EQ(KwBrightness(top, black), 0.0f);
    EXPECT_TRUE(KwIsBright(top, white));
    EXPECT_FALSE(KwIsBright(top, black));
    // The text has four hexadecimal digits for each channel. An 8-bit value is spread over 16 bits
    // by repeating its byte: 255 gives ffff, 128 gives 8080 and 0 gives 0000.
    EXPECT_STREQ(KwPixelToString(top, orange).chars(), "#ffff80800000");
}

TEST(KwColours, contrastingColourShadesOnlyColoursCloseToTheForeground) {
    VANDRA_REQUIRE_XT_APP();
    Widget label =
        XmCreateLabel(kwtest::topLevel(), const_cast<char*>("contrastLabel"), nullptr, 0);
    Widget top = kwtest::topLevel();
    // The function compares the given colour with the widget's own foreground, so the foreground
    // is set explicitly rather than left to defaults. White is far from black and comes back as
    // the same pixel.
    XtVaSetValues(label, XmNforeground, KwStringToPixel(top, "black"), nullptr);
    Pixel white = KwStringToPixel(top, "white");
    EXPECT_EQ(KwContrastingColor(label, white), white);
    // Black on black: 40 % of the way towards white.
    float r = 0, g = 0, b = 0;
    // The given colour equals the foreground, so it is moved towards white: 0 + 0.4 * 255 = 102 in
    // each channel.
    KwPixelToRGB(label, KwContrastingColor(label, KwStringToPixel(top, "black")), &r, &g, &b);
    EXPECT_NEAR(r, 102.0f / 255.0f, 1e-3);
    EXPECT_NEAR(g, 102.0f / 255.0f, 1e-3);
    // Light grey on white foreground: 40 % of the way towards black.
    XtVaSetValues(label, XmNforeground, white, nullptr);
    // With a white foreground the shading goes the other way: 200 counts as close to 255, and 200
    // * (1 - 0.4) = 120.
    KwPixelToRGB(label, KwContrastingColor(label, KwRGBToPixel(top, 200, 200, 200)), &r, &g, &b);
    EXPECT_NEAR(r, 120.0f / 255.0f, 1e-3);
    XtDestroyWidget(label);
}

TEST(KwWidgetByName, findsDescendantsAndAnswersWhetherOneExists) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("byNameForm"), nullptr, 0);
    Widget button = XmCreatePushButton(form, const_cast<char*>("deepBtn"), nullptr, 0);
    EXPECT_EQ(KwWidgetByName(form, "deepBtn"), button);
    // This query is the one to use when a widget may be absent: it answers false, whereas
    // KwWidgetByName aborts the program for a missing name.
    EXPECT_TRUE(KwHasWidgetNamed(form, "deepBtn"));
    EXPECT_FALSE(KwHasWidgetNamed(form, "missingBtn"));
    // A name far longer than the lookup buffer is cut, not overrun.
    EXPECT_FALSE(KwHasWidgetNamed(form, std::string(300, 'x').c_str()));
    XtDestroyWidget(form);
}

TEST(KwWidgetByNameDeathTest, aMissingNamePrintsOnTheStandardOutputAndAborts) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("missingForm"), nullptr, 0);
    // A name with a percent sign is printed as it is.
    kwtest::ChildOutcome child = kwtest::runInChild([form] { KwWidgetByName(form, "no%sBtn"); });
    EXPECT_TRUE(child.aborted);
    EXPECT_EQ(child.out, "KwWidgetByName(): unable to locate widget with name = 'no%sBtn'\n");
    XtDestroyWidget(form);
}

TEST(KwLabels, setTextsIntegersAndCutFloatTexts) {
    VANDRA_REQUIRE_XT_APP();
    Widget label = XmCreateLabel(kwtest::topLevel(), const_cast<char*>("textLabel"), nullptr, 0);
    // Reads the label back as plain text. Motif hands out a copy of the compound string, which is
    // freed here; that may happen before the characters are used because KwXmStringText returns a
    // text of its own. The null check is needed since a std::string cannot be built from a null
    // pointer.
    auto text = [label] {
        XmString s = nullptr;
        XtVaGetValues(label, XmNlabelString, &s, nullptr);
        KtStr t = KwXmStringText(s);
        XmStringFree(s);
        return std::string(t.chars() ? t.chars() : "");
    };
    KwSetLabelString(label, "plain");
    EXPECT_EQ(text(), "plain");
    KwSetLabelInt(label, -17);
    EXPECT_EQ(text(), "-17");
    // The value is exactly representable as a float, so its decimals are a 5 followed by zeros. Of
    // the formatted text the label keeps 20 characters: seven digits, the point and twelve of the
    // eighteen decimals.
    KwSetLabelFloat(label, "%.18f", 1234567.5f); // 25 characters
    EXPECT_EQ(text(), "1234567.500000000000");
    XtDestroyWidget(label);
}

TEST(KwXmStringText, returnsOwnedTextsThatStayValidTogether) {
    VANDRA_REQUIRE_XT_APP();
    XmString a = KwXmStringCreate("first");
    XmString b = KwXmStringCreate("second");
    // Both texts are taken before either is compared, and both sources are freed in between. A
    // shared static buffer would make the first text read "second", and a borrowed pointer would
    // dangle.
    KtStr ta = KwXmStringText(a);
    KtStr tb = KwXmStringText(b);
    KwXmStringFree(a);
    KwXmStringFree(b);
    EXPECT_STREQ(ta.chars(), "first");
    EXPECT_STREQ(tb.chars(), "second");
}

TEST(KwTextEditable, returnActivatesOnlyAnEditableFieldAndTheTextStays) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("editForm"), nullptr, 0);
    Widget field = XmCreateTextField(form, const_cast<char*>("field"), nullptr, 0);
    XtManageChild(field);
    XtManageChild(form);
    XmTextFieldSetString(field, const_cast<char*>("keep me"));
    // The callback receives the address of this counter as its client data, so the counter has to
    // live until the form is destroyed at the end of the test.
    int activations = 0;
    XtAddCallback(
        field, XmNactivateCallback,
        [](Widget, XtPointer data, XtPointer) { ++*static_cast<int*>(data); }, &activations);
    // The key presses need a field that is managed and settled on the screen, so pending events
    // are handled first.
    kwtest::waitIdle();

    KwSetTextEditable(field, true);
    kwtest::pressKey(field, XK_Return);
    EXPECT_EQ(activations, 1);
    // Switching off twice in a row is intended: the second call must change nothing, and the
    // single switch back on further down must be enough to restore activation. The counter
    // therefore goes 1, stays at 1, then reaches 2 with one more Return.
    KwSetTextEditable(field, false);
    KwSetTextEditable(field, false);
    EXPECT_FALSE(KwIsEditable(field));
    kwtest::pressKey(field, XK_Return);
    EXPECT_EQ(activations, 1);
    char* text = XmTextFieldGetString(field);
    EXPECT_STREQ(text, "keep me");
    XtFree(text);
    KwSetTextEditable(field, true);
    EXPECT_TRUE(KwIsEditable(field));
    kwtest::pressKey(field, XK_Return);
    EXPECT_EQ(activations, 2);
    XtDestroyWidget(form);
}

TEST(KwTextEditable, controlReturnActivatesOnlyAnEditableMultiLineText) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("multiForm"), nullptr, 0);
    Arg args[2];
    XtSetArg(args[0], XmNeditMode, XmMULTI_LINE_EDIT);
    // The text starts read-only, so the first call below has to make a real change from read-only
    // to editable instead of confirming a state it already had.
    XtSetArg(args[1], XmNeditable, False);
    Widget text = XmCreateText(form, const_cast<char*>("multiText"), args, 2);
    XtManageChild(text);
    XtManageChild(form);
    int activations = 0;
    XtAddCallback(
        text, XmNactivateCallback,
        [](Widget, XtPointer data, XtPointer) { ++*static_cast<int*>(data); }, &activations);
    kwtest::waitIdle();
    KwSetMultiLineEditable(text, true);
    // In a multi-line text a plain Return inserts a line break, so activation is bound to Control
    // with Return. The same key must do nothing once the text is read-only again.
    kwtest::pressKey(text, XK_Return, ControlMask);
    EXPECT_EQ(activations, 1);
    KwSetMultiLineEditable(text, false);
    kwtest::pressKey(text, XK_Return, ControlMask);
    EXPECT_EQ(activations, 1);
    XtDestroyWidget(form);
}

TEST(KwEvents, theDispatchFilterSwallowsWhatItAnswersAndIsClearedOnlyByItsOwner) {
    VANDRA_REQUIRE_XT_APP();
    // The counter is static because only a lambda without captures converts to the plain function
    // pointer that the filter type needs.
    static int filtered = 0;
    // Zero lets the event go on to normal dispatching. Any other answer stops it there and becomes
    // the result of KwDispatchEvent, which is how the 7 reaches the checks below.
    KwDispatchFilter filter = [](XEvent* event, void*) -> int {
        if (event->type != KeyPress)
            return 0;
        ++filtered;
        return 7;
    };
    int tag = 0;
    KwSetDispatchFilter(filter, &tag);
    XEvent key;
    // The event is built by hand and given straight to the dispatcher, never sent through the
    // server. Clearing it first keeps the fields that are not set below from holding random
    // values.
    memset(&key, 0, sizeof(key));
    key.type = KeyPress;
    key.xkey.display = kwtest::display();
    key.xkey.window = XtWindow(kwtest::topLevel());
    EXPECT_EQ(KwDispatchEvent(&key), 7);
    KwClearDispatchFilter(filter, nullptr); // not the installed data: stays
    EXPECT_EQ(KwDispatchEvent(&key), 7);
    // Function and data both have to match the installed pair for the filter to go. The third
    // dispatch then bypasses it, so the count stays at 2.
    KwClearDispatchFilter(filter, &tag);
    KwDispatchEvent(&key);
    EXPECT_EQ(filtered, 2);
}

TEST(KwEvents, manageAndWaitForExposeReturnsWithTheWidgetOnScreen) {
    VANDRA_REQUIRE_XT_APP();
    // The shell gets an explicit size because its form is still unmanaged when it pops up and so
    // cannot give it one; Xt refuses to realize a shell with zero width or height.
    Widget shell = XtVaCreatePopupShell("exposeShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                        XmNwidth, 100, XmNheight, 80, nullptr);
    Widget form = XmCreateForm(shell, const_cast<char*>("exposeForm"), nullptr, 0);
    XtPopup(shell, XtGrabNone);
    KwManageAndWaitForExpose(form);
    EXPECT_TRUE(XtIsManaged(form));
    XWindowAttributes attributes;
    XGetWindowAttributes(kwtest::display(), XtWindow(form), &attributes);
    // IsViewable is stricter than mapped: the window and all its ancestors must be mapped, so this
    // fails if the call returns before the shell itself is on the screen.
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_NE(KwTopLevelWindow(form), 0u);
    KwUpdateDisplay(form);
    XtDestroyWidget(shell);
}

TEST(KwStateBackground, sensitivityTakesTheStateColourWithItsShadows) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("sensForm"), nullptr, 0);
    Widget field = XmCreateTextField(form, const_cast<char*>("sensField"), nullptr, 0);
    // The resource is added after the field was created, so creation cannot have picked it up. The
    // colour has to be looked up when the sensitivity changes.
    putResource("*sensField.readOnlyBackground", "#a0a0a0");
    KwSetSensitive(field, false);
    EXPECT_FALSE(XtIsSensitive(field));
    Pixel background = 0, top = 0, bottom = 0;
    XtVaGetValues(field, XmNbackground, &background, XmNtopShadowColor, &top, XmNbottomShadowColor,
                  &bottom, nullptr);
    float r = 0, g = 0, b = 0;
    KwPixelToRGB(field, background, &r, &g, &b);
    EXPECT_NEAR(r, 0xa0 / 255.0f, 1e-3);
    // The shadows must be derived from the new background, since a shadow of the same colour would
    // make the field's border vanish.
    EXPECT_NE(top, background);
    EXPECT_NE(bottom, background);
    KwSetSensitive(field, true);
    EXPECT_TRUE(XtIsSensitive(field));
    XtDestroyWidget(form);
}

// Menu entries are gadgets, which have no window, display or screen of their own: the state
// colour is looked up and set through the object's ancestors.
TEST(KwStateBackground, sensitivityOfAGadgetChangesWithoutAWindowOfItsOwn) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("gadgetForm"), nullptr, 0);
    Widget gadget =
        XmCreatePushButtonGadget(form, const_cast<char*>("sensGadget"), nullptr, 0);
    putResource("*sensGadget.readOnlyBackground", "#a0a0a0");
    KwSetSensitive(gadget, false);
    EXPECT_FALSE(XtIsSensitive(gadget));
    Pixel background = 0;
    XtVaGetValues(gadget, XmNbackground, &background, nullptr);
    float r = 0, g = 0, b = 0;
    // The pixel is converted through the form, a real widget with a display and colormap, because
    // the gadget has none of its own.
    KwPixelToRGB(form, background, &r, &g, &b);
    EXPECT_NEAR(r, 0xa0 / 255.0f, 1e-3);
    KwSetSensitive(gadget, true);
    EXPECT_TRUE(XtIsSensitive(gadget));
    XtDestroyWidget(form);
}

TEST(KwStateBackground, usesTheStateResourceOrElseTheBackground) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("stateForm"), nullptr, 0);
    Widget field = XmCreateTextField(form, const_cast<char*>("stateField"), nullptr, 0);
    // Only the editable state has a resource of its own here. The editable query must find
    // #ffffe0, told apart by its blue of 0xe0, and the read-only query has to fall back to the
    // ordinary background #c0c0c0.
    putResource("*stateField.textFieldBackground", "#ffffe0");
    putResource("*stateField.background", "#c0c0c0");
    Pixel pixel = 0;
    ASSERT_TRUE(KwGetStateBackground(&pixel, field, true));
    float r = 0, g = 0, b = 0;
    KwPixelToRGB(field, pixel, &r, &g, &b);
    EXPECT_NEAR(b, 0xe0 / 255.0f, 1e-3);
    ASSERT_TRUE(KwGetStateBackground(&pixel, field, false));
    KwPixelToRGB(field, pixel, &r, &g, &b);
    EXPECT_NEAR(r, 0xc0 / 255.0f, 1e-3);
    XtDestroyWidget(form);
}


// Brightness is judged on the weighted channels against one half: green counts most, blue
// least, and a grey is bright from the middle of the range up.
struct BrightCase {
    const char* label;
    int red, green, blue;
    bool bright;
};

void PrintTo(const BrightCase& c, std::ostream* os) {
    *os << c.label;
}

// The two greys enclose the limit: 127 / 255 is about 0.498 and 128 / 255 about 0.502. Red alone
// passes and blue alone does not, and even full blue with red at 160 stays below one half.
const BrightCase brightCases[] = {
    {"White", 255, 255, 255, true},  {"Black", 0, 0, 0, false},
    {"GreyJustBelowHalf", 127, 127, 127, false}, {"GreyAtHalf", 128, 128, 128, true},
    {"PureGreen", 0, 255, 0, true},   {"PureRed", 255, 0, 0, true},
    {"PureBlue", 0, 0, 255, false},   {"DarkRedAndBlue", 160, 0, 255, false},
};

class BrightColour : public ::testing::TestWithParam<BrightCase> {};

// Each check reads its own resource: the other one is set to the opposite brightness.
TEST_P(BrightColour, isJudgedAloneAndOnTheResourceAsked) {
    VANDRA_REQUIRE_XT_APP();
    const BrightCase& c = GetParam();
    Widget top = kwtest::topLevel();
    const Pixel colour = KwRGBToPixel(top, c.red, c.green, c.blue);
    const Pixel opposite = KwStringToPixel(top, c.bright ? "black" : "white");
    EXPECT_EQ(KwIsBright(top, colour), c.bright);
    Widget label = XmCreateLabel(top, const_cast<char*>("brightLabel"), nullptr, 0);
    XtVaSetValues(label, XmNbackground, colour, XmNforeground, opposite, nullptr);
    EXPECT_EQ(KwIsBackgroundBright(label), c.bright);
    EXPECT_EQ(KwIsForegroundBright(label), !c.bright);
    // The colours change places, so each of the two functions is checked with the tested colour
    // and with its opposite. A function that read the other resource would fail in both rounds.
    XtVaSetValues(label, XmNbackground, opposite, XmNforeground, colour, nullptr);
    EXPECT_EQ(KwIsBackgroundBright(label), !c.bright);
    EXPECT_EQ(KwIsForegroundBright(label), c.bright);
    XtDestroyWidget(label);
}

INSTANTIATE_TEST_SUITE_P(Colours, BrightColour, ::testing::ValuesIn(brightCases),
                         [](const ::testing::TestParamInfo<BrightCase>& info) {
                             return std::string(info.param.label);
                         });

// A scrolled text and its scroll bars, their colours read back.
struct ScrolledTextColours {
    Pixel background = 0, top = 0, bottom = 0;
    // XtVaGetValues writes through the addresses it is given, with the size of the resource, so
    // the members must keep the type Pixel.
    static ScrolledTextColours of(Widget w) {
        ScrolledTextColours c;
        XtVaGetValues(w, XmNbackground, &c.background, XmNtopShadowColor, &c.top,
                      XmNbottomShadowColor, &c.bottom, nullptr);
        return c;
    }
    bool operator==(const ScrolledTextColours& o) const {
        return background == o.background && top == o.top && bottom == o.bottom;
    }
};

// Owns one form per test; the texts and scroll bars are its descendants and go with it. The form
// stays null if SetUp stops before creating it, which is why TearDown checks it.
struct ScrolledTextFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("scrolledForm"), nullptr, 0);
    }
    void TearDown() override {
        if (form)
            XtDestroyWidget(form);
    }
    // XmCreateScrolledText returns the text, not the scrolled window around it, so the scroll bars
    // are read from the text's parent. The members hold the bars of the text made last; a second
    // call in one test replaces them.
    Widget makeText(const char* name) {
        Arg args[2];
        XtSetArg(args[0], XmNeditMode, XmMULTI_LINE_EDIT);
        XtSetArg(args[1], XmNscrollHorizontal, True);
        Widget text = XmCreateScrolledText(form, const_cast<char*>(name), args, 2);
        // A nearly black foreground keeps light state colours far enough away to be used unshaded,
        // so the tests can compare with the exact resource values.
        XtVaSetValues(text, XmNforeground, KwRGBToPixel(form, 0x10, 0x00, 0x10), nullptr);
        XtVaGetValues(XtParent(text), XmNhorizontalScrollBar, &bars[0], XmNverticalScrollBar,
                      &bars[1], nullptr);
        return text;
    }
    // One channel is enough because the state colours checked with it are greys, whose three
    // channels are equal.
    float red(Pixel p) {
        float r = 0, g = 0, b = 0;
        KwPixelToRGB(form, p, &r, &g, &b);
        return r;
    }
    Widget form = nullptr;
    Widget bars[2] = {nullptr, nullptr};
};

// The text and both scroll bars take the state's colour with its shadows; the highlight is
// the text's own foreground.
TEST_F(ScrolledTextFixture, theTextAndItsScrollBarsTakeTheStatesColours) {
    Widget text = makeText("stateText");
    ASSERT_NE(bars[0], nullptr);
    ASSERT_NE(bars[1], nullptr);
    // Both far enough from the dark foreground to be taken as they are.
    putResource("*stateText.readOnlyBackground", "#c0c0c0");
    putResource("*stateText.textFieldBackground", "#f0f0f0");
    // Read-only comes both first and last, so the change is checked in both directions and the
    // colours must return to the first ones: 0xc0, then 0xf0, then 0xc0 again.
    struct Step {
        bool editable;
        int red;
    } steps[] = {{false, 0xc0}, {true, 0xf0}, {false, 0xc0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.editable ? "editable" : "read-only");
        KwSetScrolledTextEditable(text, step.editable);
        EXPECT_EQ(KwIsEditable(text), step.editable);
        const ScrolledTextColours colours = ScrolledTextColours::of(text);
        EXPECT_NEAR(red(colours.background), step.red / 255.0f, 1e-3);
        EXPECT_NE(colours.top, colours.background);
        EXPECT_NE(colours.bottom, colours.background);
        // The bars are compared with the values read from the text rather than with the resource,
        // so background and both shadows must agree exactly.
        for (Widget bar : bars)
            EXPECT_TRUE(ScrolledTextColours::of(bar) == colours) << XtName(bar);
        Pixel highlight = 0, foreground = 0;
        XtVaGetValues(text, XmNhighlightColor, &highlight, XmNforeground, &foreground, nullptr);
        EXPECT_EQ(highlight, foreground);
    }
}

// Without any colour for the state the text is left as it is, editability included.
TEST_F(ScrolledTextFixture, withoutAStateColourNothingChanges) {
    Widget text = makeText("uncolouredText");
    // Editability is set explicitly so that the later check can show that the request for
    // read-only was not carried out.
    XtVaSetValues(text, XmNeditable, True, nullptr);
    const ScrolledTextColours before = ScrolledTextColours::of(text);
    const ScrolledTextColours barBefore = ScrolledTextColours::of(bars[1]);
    KwSetScrolledTextEditable(text, false);
    EXPECT_TRUE(KwIsEditable(text));
    EXPECT_TRUE(ScrolledTextColours::of(text) == before);
    EXPECT_TRUE(ScrolledTextColours::of(bars[1]) == barBefore);
}

// A text whose parent is no scrolled window has no scroll bars to colour.
TEST_F(ScrolledTextFixture, aTextOutsideAScrolledWindowTakesTheColourAlone) {
    // The form is the direct parent here, so code that took any parent for a scrolled window would
    // ask it for scroll bars it does not have.
    Widget text = XmCreateText(form, const_cast<char*>("bareText"), nullptr, 0);
    XtVaSetValues(text, XmNforeground, KwRGBToPixel(form, 0x10, 0x00, 0x10), nullptr);
    putResource("*bareText.readOnlyBackground", "#c0c0c0");
    KwSetScrolledTextEditable(text, false);
    EXPECT_FALSE(KwIsEditable(text));
    EXPECT_NEAR(red(ScrolledTextColours::of(text).background), 0xc0 / 255.0f, 1e-3);
}

// Modal waits: how each ends.
struct ModalFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        outer = XmCreateForm(kwtest::topLevel(), const_cast<char*>("modalOuter"), nullptr, 0);
        inner = XmCreateForm(outer, const_cast<char*>("modalInner"), nullptr, 0);
        XtManageChild(inner);
        XtManageChild(outer);
        kwtest::waitIdle();
    }
    void TearDown() override {
        if (outer)
            XtDestroyWidget(outer);
        // Xt may finish destroying widgets only later, so pending work is handled here before the
        // next test builds its own forms.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    Widget outer = nullptr;
    Widget inner = nullptr;
    int flag = 0;
};

TEST_F(ModalFixture, endsWithOneWhenItsFlagIsSetFromATimeOut) {
    kwtest::ModalDeadline deadline;
    // The callback runs from inside the wait, which is why the depth is 1 there. The flag is set
    // to 3 to show that the result is a plain 1 for any nonzero flag, not the flag's value.
    kwtest::after(20, [this] {
        EXPECT_EQ(KwModalDepth(), 1);
        flag = 3;
    });
    EXPECT_EQ(KwModalWait(inner, &flag), 1);
    EXPECT_EQ(KwModalDepth(), 0);
}

TEST_F(ModalFixture, nestedWaitsEachEndThroughTheirOwnFlag) {
    kwtest::ModalDeadline deadline;
    int innerFlag = 0;
    int depthInside = 0;
    // The first time-out fires inside the outer wait, schedules another and starts the inner wait
    // on top, so the second sees a depth of 2. Setting innerFlag ends the inner wait; only then is
    // the outer flag set and the outer wait able to return. The locals captured by reference
    // outlive both waits.
    kwtest::after(10, [&] {
        kwtest::after(10, [&] {
            depthInside = KwModalDepth();
            innerFlag = 1;
        });
        EXPECT_EQ(KwModalWait(inner, &innerFlag), 1);
        flag = 1;
    });
    EXPECT_EQ(KwModalWait(inner, &flag), 1);
    EXPECT_EQ(depthInside, 2);
}

struct EndCase {
    const char* label;
    int what; // 0 unmanage the outer form, 1 unmanage the widget itself, 2 destroy it
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.label;
}

// The parameter interface is added separately because ModalFixture already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class ModalWaitEnds : public ModalFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ModalWaitEnds, withZeroWithoutReadingWhatWasFreed) {
    kwtest::ModalDeadline deadline;
    int* heapFlag = new int(0);
    // The flag is never set in these cases, so only the change to the widget or its ancestor can
    // end the wait. In the first case the inner form itself stays managed, so the wait has to
    // notice its ancestor.
    kwtest::after(20, [this, heapFlag] {
        switch (GetParam().what) {
        case 0:
            XtUnmanageChild(outer);
            break;
        case 1:
            XtUnmanageChild(inner);
            break;
        default:
            // The flag is freed first, while the wait still holds its address. After the
            // destruction the wait must therefore decide from the widget alone and not look at the
            // flag once more.
            delete heapFlag; // the flag's owner goes with its widget
            XtDestroyWidget(inner);
        }
    });
    EXPECT_EQ(KwModalWait(inner, heapFlag), 0);
    // In the destroy case the callback has already freed the flag, and a second delete would be an
    // error.
    if (GetParam().what != 2)
        delete heapFlag;
    EXPECT_EQ(KwModalDepth(), 0);
}

const EndCase endCases[] = {{"OwnerUnmanaged", 0}, {"WidgetUnmanaged", 1}, {"WidgetDestroyed", 2}};

INSTANTIATE_TEST_SUITE_P(Ends, ModalWaitEnds, ::testing::ValuesIn(endCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.label);
                         });

struct WheelCase {
    const char* label;
    int button, minimum, maximum, value, slider, expected;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const WheelCase& c, std::ostream* os) {
    *os << c.label;
}

// The step is a quarter of the slider in whole numbers: 20 / 4 = 5, and 22 / 4 is also 5. Button 5
// adds it, up to maximum minus slider, so 75 becomes 80 and 80 stays. Button 4 subtracts it, down
// to the minimum, so 3 - 5 = -2 becomes 0. Any other button leaves the value alone.
const WheelCase wheelCases[] = {
    {"DownNearTheEnd", 5, 0, 100, 75, 20, 80},  {"DownAtTheEnd", 5, 0, 100, 80, 20, 80},
    {"DownInTheMiddle", 5, 0, 100, 10, 20, 15}, {"UpNearTheStart", 4, 0, 100, 3, 20, 0},
    {"UpInTheMiddle", 4, 0, 100, 50, 22, 45},   {"OtherButton", 2, 0, 100, 50, 20, 50},
};

class WheelStep : public ::testing::TestWithParam<WheelCase> {};

TEST_P(WheelStep, movesAQuarterOfTheSliderWithinTheRange) {
    // The step is pure arithmetic on its arguments, so these cases run without a display.
    const WheelCase& c = GetParam();
    EXPECT_EQ(KwWheelStep(c.button, c.minimum, c.maximum, c.value, c.slider), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, WheelStep, ::testing::ValuesIn(wheelCases),
                         [](const ::testing::TestParamInfo<WheelCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(KwWheelScroll, aRealWheelReleaseReportsTheStepAndNothingAtTheEnd) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("wheelForm"), nullptr, 0);
    Widget area = XmCreateLabel(form, const_cast<char*>("wheelArea"), nullptr, 0);
    Widget bar = XmCreateScrollBar(form, const_cast<char*>("wheelBar"), nullptr, 0);
    // Without switching off XmNrecomputeSize the label could shrink to fit its text and lose the
    // size given here.
    XtVaSetValues(area, XmNwidth, 100, XmNheight, 100, XmNrecomputeSize, False, nullptr);
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, 100, XmNsliderSize, 20, XmNvalue, 75,
                  XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, area, nullptr);
    XtManageChild(area);
    XtManageChild(bar);
    XtManageChild(form);
    kwtest::waitIdle();
    std::vector<int> steps;
    // The address of the vector is handed over as callback data, so it has to outlive the clicks.
    // The returned record belongs to the caller until KwRemoveWheelScroll.
    KwWheelScroll* record = KwAddWheelScroll(
        area, bar,
        [](int value, void* data) { static_cast<std::vector<int>*>(data)->push_back(value); },
        &steps);
    kwtest::click(area, 5);
    // The test moves the bar to its end itself. The first click reported 75 + 5 = 80; from 80
    // another step down changes nothing and reports nothing, and the step up reports 80 - 5 = 75.
    XtVaSetValues(bar, XmNvalue, 80, nullptr);
    kwtest::click(area, 5);
    kwtest::click(area, 4);
    EXPECT_EQ(steps, (std::vector<int>{80, 75}));
    XtDestroyWidget(form);
    // Lets the destruction finish first, so that the record is removed when its widget is truly
    // gone.
    kwtest::waitIdle();
    KwRemoveWheelScroll(record); // after its widget went: nothing to unhook
}

TEST(KwCursors, aShapeIsCreatedOncePerDisplay) {
    VANDRA_REQUIRE_XT_APP();
    Widget top = kwtest::topLevel();
    // Only the growth of the cache is checked, since earlier tests may already have put cursors in
    // it. This holds only while nothing before it in the same process uses these two shapes.
    int before = KwCursorCacheSize();
    KwSetCursor(top, XC_watch);
    KwSetCursor(top, XC_watch);
    EXPECT_EQ(KwCursorCacheSize(), before + 1);
    KwSetCursor(top, XC_crosshair);
    EXPECT_EQ(KwCursorCacheSize(), before + 2);
    KwResetCursor(top);
    KwSetBlankCursor(top);
    KwResetCursor(top);
}

TEST(KwXErrors, theReportNamesTheRequestOrUnknown) {
    VANDRA_REQUIRE_XT_APP();
    // The error is filled in by hand, so the report can be checked without provoking the server.
    // Major opcode 150 lies in the range from 128 up that X gives to extensions, which have no
    // fixed names.
    XErrorEvent error;
    memset(&error, 0, sizeof(error));
    error.error_code = BadWindow;
    error.request_code = 150;
    error.serial = 77;
    std::string report = KwFormatXError(kwtest::display(), &error).chars();
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // report begins.
    EXPECT_EQ(report.rfind("\nX Error of failed request:   BadWindow", 0), 0u) << report;
    EXPECT_NE(report.find("\n  Major opcode of failed request:   150 (Unknown)\n"),
              std::string::npos);
    EXPECT_NE(report.find("\n  Serial number of failed request:   77\n"), std::string::npos);
    EXPECT_STREQ(KwRequestName(1), "X_CreateWindow");
    EXPECT_STREQ(KwRequestName(8), "X_MapWindow");
    // These values surround the gap in the core protocol: 119 is the last of the continuous run,
    // 120 to 126 are unassigned, and 127 stands alone. A table indexed by opcode has to cover the
    // gap and also 0.
    EXPECT_STREQ(KwRequestName(119), "X_GetModifierMapping");
    EXPECT_STREQ(KwRequestName(120), "Unknown");
    EXPECT_STREQ(KwRequestName(127), "X_NoOperation");
    EXPECT_STREQ(KwRequestName(0), "Unknown");
}

// The child opens its own connection so that the parent's stays in step with the server.
TEST(KwXErrorsDeathTest, protocolIoAndToolkitErrorsReportAndAbort) {
    VANDRA_REQUIRE_XT_APP();
    // Xlib buffers requests and errors arrive later, so XSync is needed to make the server answer
    // before the child's code ends. Mapping an id that names no window gives BadWindow for opcode
    // 8. The handlers are installed in the child, leaving the parent's untouched.
    EXPECT_EXIT(
        {
            Display* d = XOpenDisplay(nullptr);
            KwInstallErrorHandlers(kwtest::context());
            XMapWindow(d, 0x7ffffff);
            XSync(d, False);
        },
        ::testing::KilledBySignal(SIGABRT),
        "X Error of failed request:   BadWindow.*\n  Major opcode of failed request:   8 "
        "\\(X_MapWindow\\)\n  Serial number of failed request:   [0-9]+");
    // Closing the socket underneath Xlib makes the next round trip fail, which takes the path for
    // input and output errors instead of the one for protocol errors.
    EXPECT_EXIT(
        {
            Display* d = XOpenDisplay(nullptr);
            KwInstallErrorHandlers(kwtest::context());
            close(ConnectionNumber(d));
            XSync(d, False);
        },
        ::testing::KilledBySignal(SIGABRT), "\nX IO-Error");
    // The percent sign has to come out unchanged, which shows that the toolkit's message is
    // printed as text and not used as a format.
    EXPECT_EXIT(
        {
            KwInstallErrorHandlers(kwtest::context());
            XtAppError(kwtest::context(), "bad 100% thing");
        },
        ::testing::KilledBySignal(SIGABRT), "\nXtError\nbad 100% thing\n");
}

} // namespace
