// The scale beside a text field: conversions between floats and held integers (halves,
// integer mode, decimals, both sentinels, overflow, NaN), the widgets' resources, values set
// by the client, typing committed by Return and by focus loss with the scale read back, a real
// drag of the slider, and random typed texts.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Scale.h>
#include <Xm/ScrollBarP.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "toolkit/testsupport/LocaleTestSupport.h"
#include "widgets/KwScaleText.h"

namespace {

// One float on its way through the model: in becomes held, an integer counted in the last decimal
// place, and held becomes text and back. With two decimals 1.25 is held as 125, shown as "1.25"
// and read back as 1.25.
struct ConversionCase {
    const char* label;
    int decimals; // -1: integer mode
    float in;
    int held;
    const char* text;
    float back; // the held integer as a float
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.label;
}

// Halves round upwards, not away from zero: 2.5 gives 3 but -2.5 gives -2. The sentinels 536870911
// and -536870911 stand for FLT_MAX and -FLT_MAX. An ordinary value that is too large stops one
// short of them, so it cannot be taken for a sentinel: 1e9 with two decimals would be 100000000000
// and is held as 536870910. The text of a sentinel is FLT_MAX written out when decimals are set,
// but the held integer itself in integer mode.
const ConversionCase conversionCases[] = {
    {"HalfGoesUp", 0, 2.5f, 3, "3", 3},
    {"NegativeHalfGoesUp", 0, -2.5f, -2, "-2", -2},
    {"SmallNegativeHalf", 0, -0.5f, 0, "0", 0},
    {"IntegerModeRounds", -1, 7.5f, 8, "8", 8},
    {"IntegerModeNegative", -1, -7.6f, -8, "-8", -8},
    {"TwoDecimals", 2, 1.25f, 125, "1.25", 1.25f},
    {"TwoDecimalsNegative", 2, -1.25f, -125, "-1.25", -1.25f},
    {"TwoDecimalsRounded", 2, 0.126f, 13, "0.13", 0.13f},
    {"LowSentinelDecimals", 0, -FLT_MAX, -536870911, "-340282346638528859811704183484516925440",
     -FLT_MAX},
    {"HighSentinelTwoDecimals", 2, FLT_MAX, 536870911, "340282346638528859811704183484516925440.00",
     FLT_MAX},
    {"HighSentinelIntegerMode", -1, FLT_MAX, 536870911, "536870911", FLT_MAX},
    {"OverflowIsClampedInsideTheSentinels", 2, 1e9f, 536870910, "5368709.10", 5368709.10f},
    {"NegativeOverflowIsClamped", -1, -1e30f, -536870910, "-536870910", -536870910.0f},
};

class Conversions : public ::testing::TestWithParam<ConversionCase> {};

// No widgets are created here; the conversions work on the object alone.
TEST_P(Conversions, betweenFloatsHeldIntegersAndTexts) {
    const ConversionCase& c = GetParam();
    KwScaleText scale;
    if (c.decimals >= 0)
        scale.setDecimals(c.decimals);
    // The widest range there is, so that the range does not cut off a value from the table. Read
    // back as floats below, its ends must come out as -FLT_MAX and FLT_MAX.
    scale.setRangeInt(KuScaleText::minSentinel(), KuScaleText::maxSentinel(), 0);
    scale.setValue(c.in);
    EXPECT_EQ(c.held, scale.heldValue());
    // The text is made from the expected integer, not from the held one, so a rounding error above
    // does not also show up as a wrong text.
    EXPECT_EQ(c.text, std::string(scale.textOf(c.held).chars()));
    EXPECT_EQ(c.back, scale.value());
    float minimum = 0, maximum = 0, value = 0;
    scale.rangeAsFloats(&minimum, &maximum, &value);
    EXPECT_EQ(-FLT_MAX, minimum);
    EXPECT_EQ(FLT_MAX, maximum);
    EXPECT_EQ(c.back, value);
}

// The label becomes part of the test's name, so labels must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Values, Conversions, ::testing::ValuesIn(conversionCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(ScaleTextValues, nanAndRefusedRangesLeaveTheHeldValues) {
    KwScaleText scale;
    scale.setDecimals(1);
    // With one decimal this is held as minimum -10, maximum 10 and value 5.
    scale.setRangeAndValue(-1, 1, 0.5f);
    scale.setValue(NAN);
    EXPECT_EQ(5, scale.heldValue());
    // Each NaN leaves its own held number alone while the valid argument beside it is taken: the
    // maximum becomes 20, the minimum stays -10 and the value stays 5.
    scale.setRangeAndValue(NAN, 2, NAN);
    EXPECT_EQ(-10, scale.minimum());
    EXPECT_EQ(20, scale.maximum());
    EXPECT_EQ(5, scale.heldValue());
    // Equal ends and reversed ends are refused as a whole, so the value handed over with them is
    // not taken either.
    scale.setRangeInt(30, 30, 30);
    scale.setRangeAndValue(4, 3, 3.5f);
    EXPECT_EQ(-10, scale.minimum());
    EXPECT_EQ(20, scale.maximum());
    EXPECT_EQ(5, scale.heldValue());

    // roundedFloat rounds to the precision in force without touching the held value: 1.26 gives
    // 1.3 with one decimal, and -2.6 gives -3 in integer mode. NaN comes through as NaN.
    float rounded = 0;
    scale.roundedFloat(1.26f, &rounded);
    EXPECT_EQ(1.3f, rounded);
    scale.roundedFloat(NAN, &rounded);
    EXPECT_TRUE(std::isnan(rounded));
    scale.setIntegerMode();
    scale.roundedFloat(-2.6f, &rounded);
    EXPECT_EQ(-3.0f, rounded);
}

TEST(ScaleTextValues, textsKeepThePointUnderADecimalCommaLocale) {
    testsupport::DecimalCommaNumbers comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale: " << comma.why();
    KwScaleText scale;
    scale.setDecimals(2);
    // Held -150 with two decimals is -1.50, with a point even where the C library would print a
    // comma.
    EXPECT_STREQ("-1.50", scale.textOf(-150).chars());
    float rounded = 0;
    scale.roundedFloat(2.344f, &rounded);
    EXPECT_EQ(2.34f, rounded);
}

// A scale text in a shell of its own, with a second field to take the focus.
class ScaleTextTest : public ::testing::Test {
protected:
    // Prepares the shell, the second field and the callbacks, but does not create the scale: a
    // test first makes its settings and then calls build(). The second field hangs at the bottom
    // of the form, the scale at its top.
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("scaleShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNx, 30, XmNy, 30, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
        XtManageChild(form);
        Arg bottom[] = {{const_cast<char*>(XmNbottomAttachment), XmATTACH_FORM}};
        other = XmCreateTextField(form, const_cast<char*>("other"), bottom, 1);
        XtManageChild(other);
        scale.setDragStartCallback(count, &dragStarts);
        scale.setValueChangedCallback(record, &changes);
        scale.setTextCommittedCallback(count, &commits);
    }
    // Runs also when SetUp stopped early, so the shell may be null; a test that destroys the shell
    // itself must set it to null. The widgets go here, before the scale member, so in these tests
    // the object outlives its widgets.
    void TearDown() override {
        if (shell)
            XtDestroyWidget(shell);
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    // Call it once, after the settings that are to shape the widgets. The shell is popped up last,
    // when the scale is already in the form.
    void build(const char* name = "sizeScale") {
        KwArgList args;
        args.attachForm("LRT");
        scale.create(form, name, args);
        scale.manage();
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    // Xt copies only as many bytes as the resource has. For resources narrower than an int the
    // callers therefore cast the result to the resource's own type, unsigned char for an
    // orientation or attachment and Dimension for a width.
    int scaleResource(const char* name) {
        int v = 0;
        XtVaGetValues(scale.scale(), name, &v, nullptr);
        return v;
    }
    // XmTextFieldGetString hands out an allocated copy that the caller must release with XtFree,
    // hence the std::string made before it.
    std::string shownText() {
        char* raw = XmTextFieldGetString(scale.textField());
        std::string s = raw;
        XtFree(raw);
        return s;
    }
    // The client data is the address of the counter to raise, so one function serves both the drag
    // starts and the commits.
    static void count(KuScaleText*, void* data) { ++*static_cast<int*>(data); }
    // Reads the value from the widget during the callback, so the list also shows that the new
    // value is already held when the client is told.
    static void record(KuScaleText* widget, void* data) {
        static_cast<std::vector<int>*>(data)->push_back(widget->heldValue());
    }
    Widget shell = nullptr, form = nullptr, other = nullptr;
    KwScaleText scale;
    int dragStarts = 0, commits = 0;
    std::vector<int> changes;
};

TEST_F(ScaleTextTest, horizontalResourcesFollowTheSettings) {
    scale.setLabel("Size (Percent)");
    scale.setTextColumns(4);
    scale.setScaleWidth(200);
    scale.setRangeInt(1, 1000, 60);
    build();
    EXPECT_EQ(scale.textField(), kwtest::find(scale.form(), "text"));
    EXPECT_EQ(scale.labelWidget(), kwtest::find(scale.form(), "label"));
    EXPECT_EQ(scale.scale(), kwtest::find(scale.form(), "scale"));
    EXPECT_EQ(10, scaleResource(XmNscaleMultiple));
    EXPECT_EQ(XmHORIZONTAL, (unsigned char)scaleResource(XmNorientation));
    EXPECT_EQ(7, scaleResource(XmNtopOffset));
    EXPECT_EQ(5, scaleResource(XmNleftOffset));
    EXPECT_EQ(200, (Dimension)scaleResource(XmNwidth));
    short columns = 0;
    Boolean editable = False;
    XtVaGetValues(scale.textField(), XmNcolumns, &columns, XmNeditable, &editable, nullptr);
    EXPECT_EQ(4, columns);
    EXPECT_TRUE(editable);
    EXPECT_EQ("60", shownText());
    // The cursor stands behind the two characters of "60".
    EXPECT_EQ(2, XmTextFieldGetInsertionPosition(scale.textField()));
}

TEST_F(ScaleTextTest, smallRangesTitlesAndMarginsAndTheVerticalLayout) {
    scale.setRangeInt(0, 9, 3);
    scale.setTitle("Radius");
    scale.setHorizontal(false);
    scale.setScaleHeight(120);
    build();
    EXPECT_EQ(1, scaleResource(XmNscaleMultiple));
    EXPECT_EQ(XmVERTICAL, (unsigned char)scaleResource(XmNorientation));
    EXPECT_EQ(XmATTACH_WIDGET, (unsigned char)scaleResource(XmNbottomAttachment));

    // This object and the next one go at the end of the test, before their widgets, which stay in
    // the form until TearDown destroys the shell.
    KwScaleText titled;
    titled.setTitle("Radius");
    titled.create(form, "titled");
    unsigned char bottom = 0;
    XtVaGetValues(titled.scale(), XmNbottomAttachment, &bottom, nullptr);
    EXPECT_EQ(XmATTACH_FORM, bottom);

    KwScaleText margined;
    margined.setTextMarginHeight(4);
    margined.create(form, "margined");
    int top = 0;
    XtVaGetValues(margined.scale(), XmNtopOffset, &top, nullptr);
    EXPECT_EQ(6, top);
}

TEST_F(ScaleTextTest, extendRangeWidensTheScaleToTheValue) {
    scale.setExtendRange(true);
    // The value lies above the maximum; with extending on, the maximum moves up to 150 instead of
    // the value being cut to 100.
    scale.setRangeInt(0, 100, 150);
    build();
    EXPECT_EQ(150, scaleResource(XmNmaximum));
    EXPECT_EQ(150, scale.scaleValue());
    // The same at the lower end, after the widgets exist: the new minimum must reach the Motif
    // scale. The false asks for no notification, so the list stays empty.
    scale.setValueInt(-20, false);
    EXPECT_EQ(-20, scaleResource(XmNminimum));
    EXPECT_EQ(-20.0f, scale.value());
    EXPECT_TRUE(changes.empty());
}

TEST_F(ScaleTextTest, clientValuesMoveScaleAndTextAndNotifyOnlyWhenAsked) {
    scale.setDecimals(2);
    // With two decimals the range is held as 0 to 1000 and the value as 150, which are the numbers
    // the Motif scale works with.
    scale.setRangeAndValue(0, 10, 1.5f);
    build();
    EXPECT_EQ(150, scale.scaleValue());
    EXPECT_EQ("1.50", shownText());
    scale.setValue(2.25f);
    EXPECT_EQ(225, scale.scaleValue());
    EXPECT_EQ("2.25", shownText());
    EXPECT_EQ(2.25f, scale.value());
    EXPECT_TRUE(changes.empty());
    scale.setValueInt(300, true);
    EXPECT_EQ((std::vector<int>{300}), changes);
    scale.setValueInt(300, true); // unchanged: nothing
    EXPECT_EQ(1u, changes.size());

    // A range whose minimum is not below its maximum reaches neither the model nor Motif.
    scale.setRangeInt(50, 50, 50);
    scale.setRangeAndValue(9, 1, 5);
    EXPECT_EQ(0, scaleResource(XmNminimum));
    EXPECT_EQ(1000, scaleResource(XmNmaximum));
    EXPECT_EQ(300, scale.scaleValue());
    EXPECT_EQ(300, scale.heldValue());

    // Disabling works differently on the two parts: the text field becomes read-only, while the
    // scale becomes insensitive.
    scale.setEnabled(false);
    Boolean editable = True;
    XtVaGetValues(scale.textField(), XmNeditable, &editable, nullptr);
    EXPECT_FALSE(editable);
    EXPECT_FALSE(XtIsSensitive(scale.scale()));
    scale.setEnabled(true);
    EXPECT_TRUE(XtIsSensitive(scale.scale()));
}

enum Commit { ByReturn, ByFocusLoss };

// The modes treat numbers outside the range differently. Integer mode refuses "150" and restores
// "40", even when extending is on. With one decimal "250" means 2500 and is cut to the maximum
// 1000, or moves the maximum to 2500 when extending is on. Text that is no number, such as "5x" or
// "1,5", is refused in both modes.
struct TypingCase {
    const char* label;
    int decimals; // -1: integer mode
    bool extend;
    const char* typed;
    Commit commit;
    bool taken;
    int held;         // afterwards
    const char* text; // afterwards
    int scaleMinimum, scaleMaximum;
};

void PrintTo(const TypingCase& c, std::ostream* os) {
    *os << c.label;
}

// Every case starts from the range 0 to 100 (in shown units) and the value 40.
const TypingCase typingCases[] = {
    {"IntValidByReturn", -1, false, "55", ByReturn, true, 55, "55", 0, 100},
    {"IntValidByFocusLoss", -1, false, "56", ByFocusLoss, true, 56, "56", 0, 100},
    {"IntInvalid", -1, false, "5x", ByReturn, false, 40, "40", 0, 100},
    {"IntOutOfRange", -1, false, "150", ByReturn, false, 40, "40", 0, 100},
    {"IntOutOfRangeExtending", -1, true, "150", ByFocusLoss, false, 40, "40", 0, 100},
    {"DecimalsValid", 1, false, "12.34", ByReturn, true, 123, "12.3", 0, 1000},
    {"DecimalsInvalid", 1, false, "1,5", ByFocusLoss, false, 400, "40.0", 0, 1000},
    {"DecimalsAboveIsClamped", 1, false, "250", ByReturn, true, 1000, "100.0", 0, 1000},
    {"DecimalsBelowIsClamped", 1, false, "-3", ByFocusLoss, true, 0, "0.0", 0, 1000},
    {"DecimalsAboveExtends", 1, true, "250", ByReturn, true, 2500, "250.0", 0, 2500},
    {"DecimalsHugeExtendsToTheLargestHeld", 1, true, "1e20", ByReturn, true, 536870910,
     "53687091.0", 0, 536870910},
};

class Typing : public ScaleTextTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, commitsValidTextsAndRestoresTheOthers) {
    const TypingCase& c = GetParam();
    if (c.decimals >= 0)
        scale.setDecimals(c.decimals);
    scale.setExtendRange(c.extend);
    scale.setApplyOnLosingFocus(true);
    // Given in shown units: with one decimal this is held as 0 to 1000 with the value 400.
    scale.setRangeAndValue(0, 100, 40);
    build();
    // The keys typed below go to the widget with the focus, so the shell and then the field must
    // have it before typing starts.
    kwtest::focusShell(shell);
    XmProcessTraversal(scale.textField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // Empties the field so that the typed characters do not join the old text; the check after
    // typing shows that the keys arrived.
    XmTextFieldSetString(scale.textField(), const_cast<char*>(""));
    kwtest::typeText(c.typed);
    EXPECT_EQ(c.typed, shownText());
    kwtest::typeKey(c.commit == ByReturn ? XK_Return : XK_Tab);
    if (c.commit == ByFocusLoss) {
        EXPECT_EQ(other, XmGetFocusWidget(other));
    }
    EXPECT_EQ(c.held, scale.heldValue());
    EXPECT_EQ(c.text, shownText());
    EXPECT_EQ(c.held, scale.scaleValue()); // the scale read back
    EXPECT_EQ(c.scaleMinimum, scaleResource(XmNminimum));
    EXPECT_EQ(c.scaleMaximum, scaleResource(XmNmaximum));
    // A refused text must not notify, whereas the commit callback counted below runs once for
    // accepted and refused texts alike.
    EXPECT_EQ(c.taken ? std::vector<int>{c.held} : std::vector<int>{}, changes);
    EXPECT_EQ(1, commits);
    EXPECT_EQ(c.commit == ByFocusLoss, scale.lostFocus());
}

INSTANTIATE_TEST_SUITE_P(Texts, Typing, ::testing::ValuesIn(typingCases),
                         [](const ::testing::TestParamInfo<TypingCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(ScaleTextTest, withoutApplyOnLosingFocusOnlyReturnCommits) {
    scale.setRangeInt(0, 100, 40);
    build();
    kwtest::focusShell(shell);
    XmProcessTraversal(scale.textField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    XmTextFieldSetString(scale.textField(), const_cast<char*>("70"));
    // Applying on focus loss was not switched on, so leaving the field with "70" in it neither
    // commits nor changes the held 40.
    kwtest::typeKey(XK_Tab);
    EXPECT_EQ(0, commits);
    EXPECT_EQ(40, scale.heldValue());
}

// The slider's middle in the scale's scroll bar.
struct Slider {
    Widget bar = nullptr;
    int x = 0, y = 0;
};

// Finds the scroll bar among the scale's children and reads the slider's place from its private
// record, hence the ScrollBarP.h include. The point is relative to the scroll bar's window; bar
// stays null when there is none. The child list belongs to the scale and must not be freed.
Slider sliderOf(Widget scaleWidget) {
    Slider s;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(scaleWidget, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
        if (XmIsScrollBar(children[i]))
            s.bar = children[i];
    if (s.bar) {
        XmScrollBarWidget bar = reinterpret_cast<XmScrollBarWidget>(s.bar);
        s.x = bar->scrollBar.slider_x + bar->scrollBar.slider_width / 2;
        s.y = bar->scrollBar.slider_y + bar->scrollBar.slider_height / 2;
    }
    return s;
}

TEST_F(ScaleTextTest, aRealDragStartsOncePerGestureAndReportsEachChangedValue) {
    scale.setScaleWidth(300);
    scale.setDecimals(2);
    scale.setRangeAndValue(0, 10, 5);
    build();
    for (int gesture = 1; gesture <= 2; ++gesture) {
        changes.clear();
        // Looked up again for each gesture, because the first drag leaves the slider in another
        // place.
        const Slider slider = sliderOf(scale.scale());
        ASSERT_NE(nullptr, slider.bar);
        kwtest::pressButtonAt(slider.bar, slider.x, slider.y);
        const int direction = gesture == 1 ? 1 : -1;
        for (int step = 1; step <= 6; ++step)
            kwtest::movePointerTo(slider.bar, slider.x + direction * 8 * step, slider.y);
        // A motion that does not move the slider reports nothing.
        kwtest::movePointerTo(slider.bar, slider.x + direction * 48, slider.y + 1);
        kwtest::releaseButtonAt(slider.bar, slider.x + direction * 48, slider.y + 1);
        // The drag starts are not cleared between the gestures, so the total equals the gesture's
        // number; the list of changes is cleared and covers one gesture.
        EXPECT_EQ(gesture, dragStarts);
        EXPECT_FALSE(scale.dragging());
        ASSERT_GE(changes.size(), 3u);
        // Two equal neighbours would mean that a motion was reported although the value had not
        // changed.
        for (size_t k = 1; k < changes.size(); ++k)
            EXPECT_NE(changes[k - 1], changes[k]);
        EXPECT_EQ(changes.back(), scale.scaleValue());
        EXPECT_EQ(std::string(scale.textOf(scale.scaleValue()).chars()), shownText());
        // The start value 5 is held as 500. The first drag goes 48 pixels to the right and must
        // end above it; the second goes the same 48 pixels back and must end at 500 or below.
        EXPECT_EQ(gesture == 1, changes.back() > 500);
    }
}

// Random texts committed in integer and decimal fields, extending or not: an accepted value
// lies within the range (or the widened range), a refused one leaves value and text.
TEST_F(ScaleTextTest, randomTextsKeepTheValueInsideItsRange) {
    scale.setDecimals(2);
    scale.setRangeAndValue(-5, 5, 1);
    build();
    // The fixed seed and the plain remainders give the same texts in every run, so a failure can
    // be repeated.
    std::mt19937 random(1539);
    // Besides digits the letters allow exponents and near-numbers such as "nan" or "0x"; a length
    // of 0 gives the empty text.
    const std::string alphabet = "0123456789+-.e xna,";
    // Three stretches of 200 rounds on the same object: two decimals, then integer mode, then
    // integer mode with extending on. The value left by one round is the start of the next.
    for (int round = 0; round < 600; ++round) {
        if (round == 200)
            scale.setIntegerMode();
        if (round == 400)
            scale.setExtendRange(true);
        std::string text;
        const size_t length = random() % 10;
        for (size_t k = 0; k < length; ++k)
            text += alphabet[random() % alphabet.size()];
        const int before = scale.heldValue();
        const size_t changesBefore = changes.size();
        XmTextFieldSetString(scale.textField(), const_cast<char*>(text.c_str()));
        // Commits directly, without key events or focus, which keeps 600 rounds quick.
        scale.textCommitted(false);
        const int after = scale.heldValue();
        // The limits are read after the commit, so a range widened by it counts.
        EXPECT_GE(after, scale.minimum()) << text;
        EXPECT_LE(after, scale.maximum()) << text;
        // No notification must mean no change; a value that changed silently would be caught here.
        if (changes.size() == changesBefore) {
            EXPECT_EQ(before, after) << text;
        }
        // Whatever was typed, the field must afterwards show the held value in its standard form.
        EXPECT_EQ(std::string(scale.textOf(after).chars()), shownText()) << text;
        EXPECT_EQ(after, scale.scaleValue()) << text;
    }
}

// The reverse of the fixture's usual order: the object goes first and its widgets live on. build()
// is not called, so the fixture's own scale has no widgets in this test.
TEST_F(ScaleTextTest, widgetsThatOutliveTheirObjectCanStillBeUsedAndDestroyed) {
    KwScaleText* doomed = new KwScaleText;
    doomed->setApplyOnLosingFocus(true);
    doomed->create(form, "doomed");
    doomed->manage();
    XtPopup(shell, XtGrabNone);
    kwtest::waitIdle();
    // Fetched before the delete, since the object cannot be asked afterwards.
    Widget text = doomed->textField(), scaleWidget = doomed->scale();
    delete doomed;
    XtCallCallbacks(text, XmNactivateCallback, nullptr); // no call into the deleted object
    XmScaleSetValue(scaleWidget, 20);
    XtDestroyWidget(shell);
    // Keeps TearDown from destroying the shell a second time.
    shell = nullptr;
    kwtest::waitIdle();
}

} // namespace
