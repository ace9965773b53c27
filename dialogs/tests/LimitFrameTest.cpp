// The limit-editing frame over a recording delegate: its widget trees by name, the enabling
// and weight toggles, the wheel read in hundredths (a full turn, the home button), previews
// on focus and on Return (nothing stored), and the weight's parse with negatives refused.
#include "DialogTestSupport.h"

#include <X11/extensions/XTest.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/LimitFrame.h"
#include "toolkit/KtTextValidator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwThumbWheel.h"

namespace {

// A delegate that answers from fixed fields and records what the frame asks of it.
struct RecordingDelegate final : LimitFrame::Delegate {
    // Kept apart from the calls, so a test can show that a value was previewed while nothing was
    // stored.
    void preview(float value) override { previews.push_back(value); }
    void setValue(int kind, float value) override { calls.push_back(call("setValue", kind, value)); }
    bool isEnabled(int) const override { return enabled; }
    // A null answer stands for variables that disagree; the frame then shows "mixed".
    KtNullable<float> value(int) const override { return commonValue; }
    bool hasWeight(int) const override { return weighted; }
    KtNullable<float> weight(int) const override { return commonWeight; }
    // The flag is passed on as a float, so switching on is recorded as "setEnabled(1,1)" for the
    // upper limit.
    void setEnabled(int kind, bool on) override { calls.push_back(call("setEnabled", kind, on)); }
    void setWeight(int kind, float w) override { calls.push_back(call("setWeight", kind, w)); }
    // There is no value to record, so a 0 fills the place: "clearWeight(1,0)".
    void clearWeight(int kind) override { calls.push_back(call("clearWeight", kind, 0)); }
    bool hasVariables() const override { return variables; }
    bool isEnabledInAll(int) const override { return enabledInAll; }

    static std::string call(const char* name, int kind, float v) {
        return std::string(name) + "(" + std::to_string(kind) + "," + KtFormatFloat(nullptr, v).chars() + ")";
    }

    // The setters above record calls but leave these fields alone. A test must therefore set what
    // the frame is to read back before it triggers a refresh.
    bool enabled = true, enabledInAll = true, weighted = true, variables = true;
    KtNullable<float> commonValue = 1.5f, commonWeight = 3.0f;
    std::vector<float> previews;
    std::vector<std::string> calls;
};

// Holds one frame over the recording delegate. SetUp makes just the parent form, and a test picks
// the kind and title through make().
struct LimitFrameFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        // Managed once the frame is built, so that the frame is laid out as in a dialog that
        // is realized after its contents.
        form = XtVaCreateWidget("frameTestForm", xmFormWidgetClass, kwtest::topLevel(), nullptr);
    }
    void TearDown() override {
        // The frame goes before the form, so its destructor runs while the widgets it was built
        // from still exist.
        frame.reset();
        if (form) {
            XtDestroyWidget(form);
            kwtest::waitIdle();
        }
        KtDefaultMessageList.clear();
    }
    // Builds the frame, then manages the form and waits for the layout to settle. It does not
    // refresh, so a test that needs the delegate's values shown calls refresh() itself.
    MotifLimitFrame& make(int kind, const char* title) {
        frame.reset(new MotifLimitFrame(&delegate, kind));
        KwArgList args;
        args.attachForm("TLR");
        frame->create(form, title, args);
        XtManageChild(form);
        kwtest::waitIdle();
        return *frame;
    }

    Widget form = nullptr;
    // Declared before the frame, which holds its address, so that it is destroyed after it.
    RecordingDelegate delegate;
    std::unique_ptr<MotifLimitFrame> frame;
};

TEST_F(LimitFrameFixture, aLimitFrameBuildsItsTreeByName) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    Widget top = f.frameWidget();
    EXPECT_STREQ(XtName(top), "upperLimitFrame");
    EXPECT_TRUE(XtIsManaged(top));
    const struct {
        const char* path;
        WidgetClass cls;
    } tree[] = {
        {"toggle", xmToggleButtonWidgetClass},
        {"form", xmFormWidgetClass},
        {"form.valueForm", xmFormWidgetClass},
        {"form.valueForm.value_label", nullptr},
        {"form.valueForm.thumbWheel", xmFormWidgetClass},
        {"form.valueForm.textfield", nullptr},
        {"form.weightForm", xmFormWidgetClass},
        {"form.weightForm.label", xmToggleButtonWidgetClass},
        {"form.weightForm.textField", nullptr},
    };
    // A null class means that just the widget's presence is checked.
    for (const auto& node : tree) {
        Widget w = XtNameToWidget(top, node.path);
        ASSERT_TRUE(w) << node.path;
        if (node.cls) {
            EXPECT_EQ(XtClass(w), node.cls) << node.path;
        }
    }
    EXPECT_EQ(XtNameToWidget(top, "form.valueForm.textfield"), f.valueField());
    EXPECT_EQ(XtNameToWidget(top, "form.weightForm.textField"), f.weightField());
    EXPECT_EQ(kwtest::labelText(f.enabledToggle()), "Upper Limit");
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(top, "form.valueForm.value_label")), "Value:");
    EXPECT_EQ(kwtest::labelText(f.weightToggle()), "Weight");
    // A short, as XmNcolumns is; XtVaGetValues writes exactly that size.
    short columns = 0;
    XtVaGetValues(f.valueField(), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 15);
    // The toggle starts off, so the rows start insensitive.
    EXPECT_FALSE(XtIsSensitive(XtNameToWidget(top, "form")));
}

// A guide cannot be switched off: it counts as enabled and offers no toggles. Both toggle
// accessors return null for it, so code that handles all kinds must check them.
TEST_F(LimitFrameFixture, aGuideFrameHasLabelsInPlaceOfToggles) {
    MotifLimitFrame& f = make(LimitFrame::Guide, "Guide");
    Widget top = f.frameWidget();
    EXPECT_STREQ(XtName(top), "guideFrame");
    // Compares the exact class. A toggle button is a subclass of the label, so a subclass test
    // would pass for either.
    EXPECT_EQ(XtClass(XtNameToWidget(top, "toggle")), xmLabelWidgetClass);
    EXPECT_EQ(XtClass(XtNameToWidget(top, "form.weightForm.label")), xmLabelWidgetClass);
    EXPECT_EQ(f.enabledToggle(), nullptr);
    EXPECT_EQ(f.weightToggle(), nullptr);
    EXPECT_TRUE(f.isEnabled());
    EXPECT_FALSE(f.isEnabledMixed());
}

TEST_F(LimitFrameFixture, theWheelIsUnboundedAndCountsHundredths) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    KwThumbWheel& wheel = f.wheel();
    // Equal limits leave the wheel without bounds, as the test's name says, so it can turn past
    // zero either way.
    EXPECT_EQ(wheel.minimum, 0);
    EXPECT_EQ(wheel.maximum, 0);
    EXPECT_EQ(wheel.unitsPerTurn, 480);
    EXPECT_EQ(wheel.homeValue, 0);
    // A full turn is 300 positions: 480 units, 4.8 as the frame shows it.
    EXPECT_EQ(wheel.positionToValue(300), 480);
    delegate.enabled = true;
    delegate.commonValue = 1.5f;
    f.refresh();
    // 1.5 is 150 hundredths, kept exactly as the home value.
    EXPECT_EQ(wheel.homeValue, 150);
    // One position is 480 / 300 = 1.6 units, so 150 falls between position 93 (148.8) and 94
    // (150.4). The wheel's own value is therefore compared after the same round trip.
    EXPECT_EQ(wheel.value(), wheel.positionToValue(wheel.valueToPosition(150)));
}

// Drives the wheel with real pointer events through the X server, so the button grab, the warping
// and the frame's reaction are tested together.
TEST_F(LimitFrameFixture, aFullTurnShowsAndStoresFourPointEight) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    delegate.commonValue = 0.0f;
    f.refresh();
    // Drops whatever was recorded during the set-up, so the calls checked below come from the
    // wheel.
    delegate.calls.clear();
    Widget area = f.wheel().drawingArea();
    Display* d = kwtest::display();
    // The pointer must be over the wheel and the move handled before the press, which the server
    // delivers at the current position.
    kwtest::movePointerTo(area, 40, 8);
    kwtest::waitIdle();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    kwtest::waitIdle();
    // Each motion of 50 pixels is warped back: six of them are 300 positions, one turn.
    for (int i = 0; i < 6; ++i) {
        // The same target works each time because the warp has put the pointer back at 40; without
        // it the second move would cover no distance.
        kwtest::movePointerTo(area, 90, 8);
        kwtest::waitIdle();
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    kwtest::waitIdle();
    EXPECT_EQ(f.wheel().position, 300);
    EXPECT_EQ(dialogtest::fieldText(f.valueField()), "4.8");
    ASSERT_FALSE(delegate.calls.empty());
    // The 1 is the kind of the upper limit; 480 units come out as 4.8.
    EXPECT_EQ(delegate.calls.back(), "setValue(1,4.8)");
    ASSERT_FALSE(delegate.previews.empty());
    EXPECT_FLOAT_EQ(delegate.previews.back(), 4.8f);
    // The home button returns to the value the refresh showed.
    kwtest::click(f.wheel().homeButton());
    // The refresh showed 0, so home is position 0 here.
    EXPECT_EQ(f.wheel().position, 0);
    EXPECT_EQ(dialogtest::fieldText(f.valueField()), "0");
    EXPECT_EQ(delegate.calls.back(), "setValue(1,0)");
}

TEST_F(LimitFrameFixture, theHomeButtonGivesBackExactlyTheValueShown) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    // 1 is 100 units, between two wheel positions (62 and 63 give 99 and 101 units).
    delegate.commonValue = 1.0f;
    f.refresh();
    // Calls the wheel's handlers directly. The drag from 10 to 40 adds 30 positions to the 63 it
    // starts from, giving 93.
    f.wheel().pointerPressed(10, 5);
    f.wheel().pointerMoved(true, false, false, false, 40, 5);
    f.wheel().pointerReleased();
    EXPECT_EQ(dialogtest::fieldText(f.valueField()), "1.49"); // position 93: 148.8 units
    kwtest::click(f.wheel().homeButton());
    // Neither neighbouring position gives 1, so the text must come from the stored home value of
    // 100 units and not from the wheel's position.
    EXPECT_EQ(dialogtest::fieldText(f.valueField()), "1");
    EXPECT_EQ(delegate.calls.back(), "setValue(1,1)");
    EXPECT_FLOAT_EQ(delegate.previews.back(), 1.0f);
}

TEST_F(LimitFrameFixture, theEnablingToggleSwitchesTheLimitAndFillsTheField) {
    MotifLimitFrame& f = make(LimitFrame::LowerLimit, "Lower Limit");
    // Stays false for the whole test, as setEnabled only records. The field's later states thus
    // follow the toggle and not a new answer from the delegate.
    delegate.enabled = false;
    f.refresh();
    EXPECT_EQ(dialogtest::fieldText(f.valueField()), "");
    EXPECT_FALSE(XtIsSensitive(f.valueField()));
    delegate.commonValue = KtNullable<float>();
    // The last argument makes Motif run the value-changed callbacks. With False the button would
    // change its look and the frame would hear nothing.
    XmToggleButtonSetState(f.enabledToggle(), True, True);
    EXPECT_EQ(dialogtest::fieldText(f.valueField()), "mixed");
    EXPECT_TRUE(XtIsSensitive(f.valueField()));
    XmToggleButtonSetState(f.enabledToggle(), False, True);
    EXPECT_EQ(dialogtest::fieldText(f.valueField()), "");
    // The lower limit is kind 0. Exactly two calls also show that the refresh itself switched
    // nothing.
    EXPECT_EQ(delegate.calls, std::vector<std::string>({"setEnabled(0,1)", "setEnabled(0,0)"}));
}

TEST_F(LimitFrameFixture, refreshNeverSwitchesALimitAndShowsDisagreementAsIndeterminate) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    // Goes through both changes of state, on to off and off to on, since either could set off the
    // toggle's callback by mistake.
    for (bool enabled : {true, false, true}) {
        delegate.enabled = enabled;
        f.refresh();
    }
    // The limit is still enabled, but not in all variables, which is what makes the toggle
    // indeterminate.
    delegate.enabledInAll = false;
    f.refresh();
    // Reading front() of an empty vector is no danger here: the message is evaluated only when the
    // check fails, and then there is a call.
    EXPECT_TRUE(delegate.calls.empty()) << delegate.calls.front();
    EXPECT_TRUE(f.isEnabledMixed());
    // An indeterminate limit does not count as enabled, yet its field stays usable, so callers
    // must ask isEnabledMixed() to tell it from one that is off.
    EXPECT_FALSE(f.isEnabled());
    EXPECT_TRUE(XtIsSensitive(f.valueField()));

    // The user's click on the indeterminate toggle switches the limit on in all variables.
    kwtest::click(f.enabledToggle());
    EXPECT_FALSE(f.isEnabledMixed());
    EXPECT_TRUE(f.isEnabled());
    // One click gives one call, and the earlier refreshes gave none.
    EXPECT_EQ(delegate.calls, std::vector<std::string>({"setEnabled(1,1)"}));
    // And the toggle has two states again.
    kwtest::click(f.enabledToggle());
    EXPECT_FALSE(f.isEnabled());
    EXPECT_FALSE(f.isEnabledMixed());
    EXPECT_EQ(delegate.calls.back(), "setEnabled(1,0)");
}

TEST_F(LimitFrameFixture, theWeightToggleWrites2000OrClearsAndRefreshes) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    delegate.weighted = false;
    f.refresh();
    // The delegate still has a common weight of 3, but without weights in place the field shows
    // "mixed" and cannot be edited.
    EXPECT_EQ(dialogtest::fieldText(f.weightField()), "mixed");
    EXPECT_FALSE(XtIsSensitive(f.weightField()));
    // Set before the toggle moves, because the frame reads the delegate again after writing, and
    // this delegate does not take over the 2000 it is given.
    delegate.weighted = true;
    delegate.commonWeight = 2000.0f;
    XmToggleButtonSetState(f.weightToggle(), True, True);
    EXPECT_EQ(delegate.calls, std::vector<std::string>({"setWeight(1,2000)"}));
    EXPECT_EQ(dialogtest::fieldText(f.weightField()), "2000");
    EXPECT_TRUE(XtIsSensitive(f.weightField()));
    // As above, the answer must change first; otherwise the refresh would find the weight still
    // there.
    delegate.weighted = false;
    XmToggleButtonSetState(f.weightToggle(), False, True);
    EXPECT_EQ(delegate.calls.back(), "clearWeight(1,0)");
    EXPECT_EQ(dialogtest::fieldText(f.weightField()), "mixed");
    EXPECT_FALSE(XtIsSensitive(f.weightField()));
}

TEST_F(LimitFrameFixture, returnPreviewsAtTheNearestWheelPositionAndStoresNothing) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    f.refresh();
    // The previews are not cleared, so the count of 1 below also shows that building and
    // refreshing the frame preview nothing.
    delegate.calls.clear();
    dialogtest::setFieldText(f.valueField(), "1.234567");
    dialogtest::activate(f.valueField());
    ASSERT_EQ(delegate.previews.size(), 1u);
    // 1.234567 is 123 whole hundredths. 123 / 1.6 is 76.9, so the nearest position is 77, or 123.2
    // units, which gives 1.23.
    EXPECT_FLOAT_EQ(delegate.previews[0], 1.23f);
    // Return in the weight field does the same.
    dialogtest::setFieldText(f.valueField(), "-2.5");
    // The preview still takes the value field's text, -2.5, and not the weight.
    dialogtest::activate(f.weightField());
    ASSERT_EQ(delegate.previews.size(), 2u);
    EXPECT_FLOAT_EQ(delegate.previews[1], -2.5f);
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(LimitFrameFixture, focusPreviewsTheWheelValueAndLosingItPreviewsZero) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    delegate.commonValue = 2.5f;
    f.refresh();
    // Keyboard traversal moves the focus only inside a shell that has it.
    kwtest::focusShell(kwtest::topLevel());
    // Starts in the other field, so that the next step is a real gain of focus for the value
    // field.
    XmProcessTraversal(f.weightField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // Leaves out previews caused by the first moves, so just one gain and one loss are counted.
    delegate.previews.clear();
    XmProcessTraversal(f.valueField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    XmProcessTraversal(f.weightField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // 2.5 is 250 units, nearest to position 156 at 249.6, which is previewed as 2.5 again. The 0
    // follows when the focus leaves.
    EXPECT_EQ(delegate.previews, std::vector<float>({2.5f, 0.0f}));
}

struct WeightCase {
    const char* label;
    const char* text;
    bool accepted;
    // Compared only for accepted texts.
    float value;
    const char* message;
};

// GoogleTest finds this by argument lookup and prints the label; without it a failure would show
// the struct's raw bytes.
void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << c.label;
}

// "-0" passes because negative zero is not less than zero and compares equal to 0. "mixed" is what
// the field itself shows for disagreeing weights, so reading it back unchanged fails as invalid
// input.
const WeightCase weightCases[] = {
    {"Zero", "0", true, 0, ""},
    {"Positive", "12.5", true, 12.5f, ""},
    {"NegativeZero", "-0", true, 0, ""},
    {"Negative", "-1", false, 0, "Upper Limit Weight must not be negative."},
    {"Empty", "", false, 0, "No value entered for Upper Limit Weight."},
    {"Mixed", "mixed", false, 0, "Invalid input for Upper Limit Weight."},
};

class LimitFrameWeight : public LimitFrameFixture,
                         public ::testing::WithParamInterface<WeightCase> {};

TEST_P(LimitFrameWeight, isParsedWithTheTitleAndNegativesAreRefused) {
    const WeightCase& c = GetParam();
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    f.refresh();
    dialogtest::setFieldText(f.weightField(), c.text);
    // No case holds 99, so finding it afterwards proves that a refused text wrote nothing.
    float w = 99;
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    EXPECT_EQ(f.weight(&w), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(w, c.value);
        EXPECT_TRUE(boxes.texts().empty());
    } else {
        EXPECT_EQ(w, 99);
        EXPECT_EQ(boxes.joined(), c.message);
    }
    // Holds for refused texts too: a message that was shown must not stay behind in the shared
    // list and turn up in a later box.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

INSTANTIATE_TEST_SUITE_P(Texts, LimitFrameWeight, ::testing::ValuesIn(weightCases),
                         [](const ::testing::TestParamInfo<WeightCase>& info) {
                             return std::string(info.param.label);
                         });

// After the refresh the fields hold the delegate's 1.5 and 3, which would parse, so the null
// pointer is the reason for the failure.
TEST_F(LimitFrameFixture, aNullOutputIsAFailedParse) {
    MotifLimitFrame& f = make(LimitFrame::UpperLimit, "Upper Limit");
    f.refresh();
    EXPECT_FALSE(f.value(nullptr));
    EXPECT_FALSE(f.weight(nullptr));
}

// Fractions are cut towards zero: -1.239 is -123.9 hundredths and gives -123, where rounding down
// would give -124. Values beyond the int range stop at its ends and NaN gives 0, because
// converting such floats straight to int is undefined in C++.
TEST(WheelUnits, takeTheIntegerPartOfHundredthsWithinTheIntRange) {
    const struct {
        float v;
        int units;
    } cases[] = {{1.234567f, 123}, {-1.239f, -123}, {0.0f, 0}, {4.8f, 480},
                 {3.4e38f, 2147483647}, {-3.4e38f, -2147483647 - 1}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LimitEditingWidgetsUtil::wheelUnits(c.v), c.units) << c.v;
}

} // namespace
