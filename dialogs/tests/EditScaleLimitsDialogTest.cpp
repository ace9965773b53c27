// The scaling-limits dialog: its two groups by name, the switches insensitive while no
// variable is loaded, the limits switch's unbounded display, the validation over the rows and
// the guide (lower above upper refused with a message, any guide weight taken), and the
// previews of rows, guide field and guide wheel.
#include "DialogTestSupport.h"

#include <Xm/ToggleB.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialogs/MotifEditScaleLimitsDialog.h"
#include "toolkit/KtTextValidator.h"

namespace {

typedef KhScaleDefData::ScaleFloat ScaleFloat;
// Stands for "no limit": as it is for an upper limit, negated for a lower one.
const float unbounded = KhScaleDefData::kUnbounded;

// Writes a limit as its value, then "#" and the measured constant's ID, then "+" and the offset.
// The last two are left out when they are 0, so a plain limit reads "2" and one with the ID 5
// reads "2#5".
std::string describe(const ScaleFloat& f) {
    std::ostringstream os;
    // The unbounded values are assigned, not computed, so an exact comparison finds them.
    if (f.value == unbounded)
        os << "+inf";
    else if (f.value == -unbounded)
        os << "-inf";
    else
        os << KtFormatFloat(nullptr, f.value).chars();
    if (f.measuredId)
        os << "#" << f.measuredId;
    if (f.offset != 0)
        os << "+" << f.offset;
    return os.str();
}

// Plays the owner of the dialog, but unlike an owner that takes values over, it only counts the OK
// and Apply calls. What a test reads back are the dialog's own records, through limits() and
// dialog.guide().
struct ScaleLimitsFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        dialog.setModality(0);
        dialog.setUserData(this);
        // This dialog previews one variable at a time. The id is wrapped in a list so that the
        // shared Preview type can be used.
        dialog.setPreviewCallback([](MotifEditScaleLimitsDialog*, void* data, int id, float v) {
            static_cast<ScaleLimitsFixture*>(data)->previews.push_back({{id}, v});
        });
        // The dialog is hidden by this callback, so a later load() in the same test shows it anew.
        dialog.setOkCallback([](MotifEditScaleLimitsDialog* d, void* data) {
            static_cast<ScaleLimitsFixture*>(data)->oks++;
            d->hide();
        });
        dialog.setApplyCallback([](MotifEditScaleLimitsDialog*, void* data) {
            static_cast<ScaleLimitsFixture*>(data)->applies++;
            return 1;
        });
        dialog.create(kwtest::topLevel(), "EditScaleLimitsDialog");
    }
    void TearDown() override {
        // TearDown also runs when SetUp ended early, so the Xt calls depend on there being an
        // application. Waiting after hide() lets pending events finish before the dialog member is
        // destroyed.
        if (kwtest::testApp()) {
            dialog.hide();
            kwtest::waitIdle();
        }
        KtDefaultMessageList.clear();
    }
    // Loads a variable as the editor does, with both switches, and shows the dialog.
    void load(int id, ScaleFloat lower, ScaleFloat upper, float guide, float weight,
              bool limitsOn, bool guideOn) {
        KhScaleDefData::LimitOverride_t limits;
        limits.sysVarId = id;
        limits.lower = lower;
        limits.upper = upper;
        KhScaleDefData::SysVarGuideOverride g;
        g.sysVarId = id;
        g.value = guide;
        g.weight = weight;
        // The records come first, then the switches, and show() last. The rows then show the
        // stored limits even with the limits switch off; a switch turned off while the dialog is
        // shown empties them instead.
        dialog.setLimits(limits);
        dialog.setGuide(g);
        dialog.setLimitsOverride(limitsOn);
        dialog.setGuideOverride(guideOn);
        dialog.show();
        kwtest::waitIdle();
    }
    // Reads the stored record and not the rows, as in "-1..2". A difference between this and the
    // field texts means an edit that has not been stored.
    std::string limits() const {
        return describe(dialog.limits().lower) + ".." + describe(dialog.limits().upper);
    }

    MotifEditScaleLimitsDialog dialog;
    std::vector<dialogtest::Preview> previews;
    // How often OK and Apply passed the validation and reached the owner.
    int oks = 0, applies = 0;
};

// Both groups contain a "titleToggle" and a "form", so these are looked up from their own frame
// and not from the content form.
TEST_F(ScaleLimitsFixture, buildsBothGroupsByName) {
    Widget content = dialog.contentForm();
    Widget limitsFrame = XtNameToWidget(content, "overrideLimitsDuringScalingFrame");
    Widget guideFrame = XtNameToWidget(content, "overrideGuideDuringScalingFrame");
    // The lookups below start from these widgets, so the test can't go on without them.
    ASSERT_TRUE(limitsFrame && guideFrame);
    EXPECT_EQ(XtNameToWidget(limitsFrame, "titleToggle"), dialog.limitsToggle());
    EXPECT_EQ(XtNameToWidget(limitsFrame, "form"), dialog.limitsForm());
    EXPECT_EQ(XtParent(dialog.upperRow().frame()), dialog.limitsForm());
    EXPECT_EQ(XtParent(dialog.lowerRow().frame()), dialog.limitsForm());
    EXPECT_EQ(kwtest::labelText(dialog.upperRow().toggle()), "Upper Limit");
    EXPECT_EQ(kwtest::labelText(dialog.lowerRow().toggle()), "Lower Limit");
    EXPECT_EQ(kwtest::labelText(dialog.limitsToggle()), "Override Limits During Scaling");
    EXPECT_EQ(XtNameToWidget(guideFrame, "titleToggle"), dialog.guideRow().titleToggle());
    EXPECT_EQ(kwtest::labelText(dialog.guideRow().titleToggle()), "Override Guide During Scaling");
    // Widget names are matched with their case: the value field is "textfield" and the weight
    // field "textField".
    const char* const guidePaths[] = {
        "form.springBox.innerForm.valueForm.textfield",
        "form.springBox.innerForm.valueForm.thumbWheel",
        "form.springBox.innerForm.weightForm.label",
        "form.springBox.innerForm.weightForm.textField",
    };
    for (const char* path : guidePaths)
        EXPECT_TRUE(XtNameToWidget(guideFrame, path)) << path;
    EXPECT_EQ(XtNameToWidget(guideFrame, "form.springBox.innerForm.valueForm.textfield"),
              dialog.guideRow().valueField());
    // Built unbounded, the limits form insensitive, nothing loaded.
    EXPECT_EQ(dialog.limits().sysVarId, -1);
    // An ID of -1 means that no variable is loaded.
    EXPECT_FALSE(XtIsSensitive(dialog.limitsForm()));
    EXPECT_EQ(describe(dialog.upperRow().value(unbounded)), "+inf");
}

// An ID of -1 turns off the switches and every preview tried here, both the direct call and the
// one that Cancel would otherwise send.
TEST_F(ScaleLimitsFixture, withNoVariableTheSwitchesAreInsensitiveAndNothingIsPreviewed) {
    load(-1, ScaleFloat(0), ScaleFloat(0), 0, 0, false, false);
    EXPECT_FALSE(XtIsSensitive(dialog.limitsToggle()));
    EXPECT_FALSE(XtIsSensitive(dialog.guideRow().titleToggle()));
    dialog.preview(3);
    dialogtest::press(dialog.cancelButton());
    EXPECT_TRUE(previews.empty());

    // The same dialog must recover once a variable is loaded, so the switches are checked again
    // without building a new one.
    load(7, ScaleFloat(0), ScaleFloat(1), 0, 0, false, false);
    EXPECT_TRUE(XtIsSensitive(dialog.limitsToggle()));
    EXPECT_TRUE(XtIsSensitive(dialog.guideRow().titleToggle()));
}

// Covers two ways for the limits switch to be off. Turned off while the dialog is shown, it
// empties the rows, and OK stores them as unbounded. Already off when the dialog is shown, it
// leaves the stored limits in the rows, and OK keeps them.
TEST_F(ScaleLimitsFixture, theLimitsSwitchShowsUnboundedRowsAndOkStoresThem) {
    load(4, ScaleFloat(-1), ScaleFloat(2), 0, 0, true, false);
    EXPECT_TRUE(dialog.isLimitsOverride());
    EXPECT_TRUE(XtIsSensitive(dialog.limitsForm()));
    EXPECT_EQ(dialogtest::fieldText(dialog.upperRow().valueField()), "2");
    dialog.setLimitsOverride(false);
    EXPECT_FALSE(XtIsSensitive(dialog.limitsForm()));
    EXPECT_EQ(dialogtest::fieldText(dialog.upperRow().valueField()), "");
    EXPECT_FALSE(XmToggleButtonGetState(dialog.upperRow().toggle()));
    // The stored record is kept until OK.
    EXPECT_EQ(limits(), "-1..2");
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    // An empty lower row is stored as minus infinity and an empty upper row as plus infinity.
    EXPECT_EQ(limits(), "-inf..+inf");

    // Shown with the switch off, the rows show the stored limits and OK keeps them.
    load(4, ScaleFloat(-1), ScaleFloat(2), 0, 0, false, false);
    EXPECT_FALSE(XtIsSensitive(dialog.limitsForm()));
    EXPECT_EQ(dialogtest::fieldText(dialog.lowerRow().valueField()), "-1");
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(limits(), "-1..2");
    EXPECT_FALSE(dialog.isLimitsOverride());
}

// The rows and guide as typed (null: as loaded) and what OK makes of them.
struct ScaleValidationCase {
    const char* label;
    // Put into the rows by the test, while the stored limits start from 0.
    ScaleFloat lower, upper;
    const char* upperText;
    // Typed into the lower row's ID field. An empty string is not "no change" but an unreadable
    // ID; null leaves the field alone.
    const char* lowerId;
    bool guideOn;
    const char* guideValue;
    const char* guideWeight;
    const char* message; // empty: accepted
    // "0..0" means that the validation stopped before storing either row.
    const char* limits;  // the stored limits afterwards
    // "1/0" shows a guide value that was stored before its weight was refused.
    const char* guide;   // the stored guide value and weight afterwards
};

void PrintTo(const ScaleValidationCase& c, std::ostream* os) {
    *os << c.label;
}

// A lower limit of 2 over an upper limit of 1 is refused when both are plain, but passes when the
// lower one refers to the measured constant 5, since only plain values are compared. The two rows
// are stored together: an error in either leaves "0..0". The guide is read after that, value
// before weight, so an empty weight leaves the limits "1..2" and the guide "1/0". With the guide
// switch off its fields are not read at all, and "abc" passes.
const ScaleValidationCase scaleValidationCases[] = {
    {"PlainLimitsInOrder", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, false, nullptr, nullptr,
     "", "1..2", "0/0"},
    {"EqualLimits", ScaleFloat(2), ScaleFloat(2), nullptr, nullptr, false, nullptr, nullptr, "",
     "2..2", "0/0"},
    {"PlainLowerAbovePlainUpper", ScaleFloat(2), ScaleFloat(1), nullptr, nullptr, false, nullptr,
     nullptr, "The upper limit must be higher than the lower limit.", "0..0", "0/0"},
    {"MeasuredLowerIsNotCompared", ScaleFloat(2, 0.3f, 5), ScaleFloat(1), nullptr, nullptr, false,
     nullptr, nullptr, "", "2#5..1", "0/0"},
    {"UnreadableUpper", ScaleFloat(1), ScaleFloat(2), "x", nullptr, false, nullptr, nullptr,
     "Invalid value.", "0..0", "0/0"},
    // The file numbers measured constants from 1; 0 reads back as a plain value.
    {"NegativeLowerId", ScaleFloat(1, 0, 3), ScaleFloat(2), nullptr, "-1", false, nullptr, nullptr,
     "A measured constant ID cannot be below 0.", "0..0", "0/0"},
    {"ZeroLowerIdIsAPlainValue", ScaleFloat(1, 0, 3), ScaleFloat(2), nullptr, "0", false, nullptr,
     nullptr, "", "1..2", "0/0"},
    {"UnreadableLowerId", ScaleFloat(1, 0, 3), ScaleFloat(2), nullptr, "", false, nullptr, nullptr,
     "Invalid ID", "0..0", "0/0"},
    {"GuideStored", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, true, "1.5", "4", "", "1..2",
     "1.5/4"},
    {"GuideZeroWeight", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, true, "1.5", "0", "",
     "1..2", "1.5/0"},
    {"GuideUnreadable", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, true, "abc", "4",
     "Invalid input for Guide Value.", "1..2", "0/0"},
    {"GuideWeightEmpty", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, true, "1", "",
     "No value entered for Guide Weight.", "1..2", "1/0"},
    {"GuideWeightNegativeTaken", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, true, "1", "-1",
     "", "1..2", "1/-1"},
    {"GuideWeightFractionalNegativeTaken", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, true,
     "0.5", "-0.25", "", "1..2", "0.5/-0.25"},
    {"GuideOffIsNotRead", ScaleFloat(1), ScaleFloat(2), nullptr, nullptr, false, "abc", "-1", "",
     "1..2", "0/0"},
};

class ScaleLimitsValidation : public ScaleLimitsFixture,
                              public ::testing::WithParamInterface<ScaleValidationCase> {};

// The limits switch is on in every case, so the rows are read each time; only the guide switch
// varies.
TEST_P(ScaleLimitsValidation, checksTheRowsThenTheGuide) {
    const ScaleValidationCase& c = GetParam();
    load(3, c.lower, c.upper, 0, 0, true, c.guideOn);
    // The validation writes into the records; start them from zero to see what it wrote.
    KhScaleDefData::LimitOverride_t zero;
    // The ID has to be kept, since with -1 the dialog would count as having no variable and would
    // preview nothing.
    zero.sysVarId = 3;
    dialog.setLimits(zero);
    // The rows are filled after the zeroed record is set, so that they hold the case's limits
    // while the record holds 0. The second argument is the unbounded value for that side, negative
    // for the lower row.
    dialog.upperRow().setValue(c.upper, unbounded);
    dialog.lowerRow().setValue(c.lower, -unbounded);
    if (c.upperText)
        dialogtest::setFieldText(dialog.upperRow().valueField(), c.upperText);
    if (c.lowerId)
        dialogtest::setFieldText(dialog.lowerRow().idField(), c.lowerId);
    if (c.guideValue)
        dialogtest::setFieldText(dialog.guideRow().valueField(), c.guideValue);
    if (c.guideWeight)
        dialogtest::setFieldText(dialog.guideRow().weightField(), c.guideWeight);
    // Only previews caused by the button itself are to be counted below.
    previews.clear();
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    // Apply is used because it leaves the dialog open.
    dialogtest::press(dialog.applyButton());
    const bool accepted = *c.message == 0;
    EXPECT_EQ(applies, accepted ? 1 : 0);
    if (accepted) {
        EXPECT_TRUE(boxes.texts().empty()) << boxes.joined();
        // An accepted Apply ends the preview here, with a single value of 0 for the loaded
        // variable.
        EXPECT_EQ(previews, std::vector<dialogtest::Preview>({{{3}, 0.0f}}));
    } else {
        EXPECT_EQ(boxes.joined(), c.message);
        EXPECT_TRUE(previews.empty());
    }
    EXPECT_EQ(limits(), c.limits);
    EXPECT_EQ(std::string(KtFormatFloat(nullptr, dialog.guide().value).chars()) + "/" +
                  KtFormatFloat(nullptr, dialog.guide().weight).chars(),
              c.guide);
    // Errors have to reach the user in the box alone and not pile up in the global message list as
    // well.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(dialog.isShown());
}

INSTANTIATE_TEST_SUITE_P(Fields, ScaleLimitsValidation, ::testing::ValuesIn(scaleValidationCases),
                         [](const ::testing::TestParamInfo<ScaleValidationCase>& info) {
                             // Becomes part of the test's name, so labels must be unique and
                             // contain only letters, digits or underscores.
                             return std::string(info.param.label);
                         });

// Follows the previews by Return and by focus. The rows and the guide field share one callback, so
// the order of the values shows which field sent them.
TEST_F(ScaleLimitsFixture, rowsAndTheGuidePreviewTheLoadedVariable) {
    load(9, ScaleFloat(-1), ScaleFloat(2), 0.5f, 1, true, true);
    // Return in a row previews its value; in the guide it parses with a message.
    dialogtest::setFieldText(dialog.upperRow().valueField(), "1.25");
    dialogtest::activate(dialog.upperRow().valueField());
    dialogtest::setFieldText(dialog.guideRow().valueField(), "0.75");
    // Return is given in the weight field, yet what gets previewed is the guide value 0.75, not
    // the weight.
    dialogtest::activate(dialog.guideRow().weightField());
    EXPECT_EQ(previews, std::vector<dialogtest::Preview>({{{9}, 1.25f}, {{9}, 0.75f}}));
    // The wheel counts in hundredths, so the typed 0.75 has to move it to the position for 75.
    EXPECT_EQ(dialog.guideRow().wheel().position, dialog.guideRow().wheel().valueToPosition(75));
    // The field alone stores nothing.
    EXPECT_EQ(dialog.guide().value, 0.5f);

    // Focus on a row's field previews its text; leaving it previews 0.
    previews.clear();
    // Focus moves between the fields only while the shell itself has the focus. Waiting after each
    // step keeps the previews in the order of the moves.
    kwtest::focusShell(dialog.shell());
    XmProcessTraversal(dialog.lowerRow().valueField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    XmProcessTraversal(dialog.guideRow().valueField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    XmProcessTraversal(dialog.guideRow().weightField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // Entering the lower row gives -1. Moving on to the guide value gives 0 for leaving the row
    // and 0.75 for entering the guide. Moving to the weight field gives 0 again, and the weight
    // field itself previews nothing.
    EXPECT_EQ(previews, std::vector<dialogtest::Preview>(
                            {{{9}, -1.0f}, {{9}, 0.0f}, {{9}, 0.75f}, {{9}, 0.0f}}));
}

// The wheel differs from the guide's text field: turning it writes the stored guide right away,
// while typed text waits for OK or Apply.
TEST_F(ScaleLimitsFixture, theGuideWheelStoresAtOnceAndCancelEndsThePreview) {
    load(2, ScaleFloat(-1), ScaleFloat(2), 0, 1, true, true);
    KwThumbWheel& wheel = dialog.guideRow().wheel();
    wheel.pointerPressed(10, 5);
    wheel.pointerMoved(true, false, false, false, 60, 5);
    wheel.pointerReleased();
    EXPECT_EQ(dialogtest::fieldText(dialog.guideRow().valueField()), "0.8");
    // The value comes out of a calculation with wheel units, so it is compared with a tolerance of
    // a few units in the last place.
    EXPECT_FLOAT_EQ(dialog.guide().value, 0.8f);
    // Guards the back() below, which is undefined for an empty vector.
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previews.back(), (dialogtest::Preview{{2}, 0.8f}));
    dialogtest::press(dialog.cancelButton());
    EXPECT_FALSE(dialog.isShown());
    // Cancel ends the preview with 0 for the loaded variable but does not touch the record, as the
    // last check shows.
    EXPECT_EQ(previews.back(), (dialogtest::Preview{{2}, 0.0f}));
    // Cancelled, the wheel's value stays in the record.
    EXPECT_FLOAT_EQ(dialog.guide().value, 0.8f);
}

// Switching the guide on while the dialog is shown makes the form usable, and its weight field
// reads the loaded 1.
TEST_F(ScaleLimitsFixture, theGuideSwitchSetsItsFormsSensitivity) {
    load(2, ScaleFloat(-1), ScaleFloat(2), 0, 1, false, false);
    EXPECT_FALSE(XtIsSensitive(dialog.guideRow().form()));
    dialog.setGuideOverride(true);
    EXPECT_TRUE(dialog.isGuideOverride());
    EXPECT_TRUE(XtIsSensitive(dialog.guideRow().form()));
    EXPECT_EQ(dialogtest::fieldText(dialog.guideRow().weightField()), "1");
}

} // namespace
