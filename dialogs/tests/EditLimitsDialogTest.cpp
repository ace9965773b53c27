// The system-variable limits dialog on copies of variables: its frames by name, refresh over
// sets of copies (equal, different and unset values and weights; limits on, off and mixed)
// without switching any limit, the validation and its order, the buttons' previews, and the
// owner's variables changing only through its own OK and Apply callbacks.
#include "DialogTestSupport.h"

#include <Xm/ToggleB.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/EditLimitsDialog.h"
#include "toolkit/KtTextValidator.h"
#include "widgets/KwThumbWheel.h"

namespace {

using dialogtest::VarSpec;

// "mode upper/lower/guide weights" of a copy, for comparisons in one line.
std::string describe(const SysVar& v) {
    // An unset weight prints as "-", so it can't be mistaken for a set weight of 0: "u1/-" against
    // "u1/0".
    auto weight = [](const KtNullable<float>& w) {
        return w.isNull ? std::string("-") : std::string(KtFormatFloat(nullptr, w.value).chars());
    };
    std::ostringstream os;
    // Values and weights are printed even for a limit that is off in the mode, so a write hidden
    // behind an off limit still shows up in a comparison.
    os << v.id << ":m" << v.mode << " u" << KtFormatFloat(nullptr, v.upper).chars() << "/"
       << weight(v.upperLimitWeight()) << " l" << KtFormatFloat(nullptr, v.lower).chars() << "/"
       << weight(v.lowerLimitWeight()) << " g" << KtFormatFloat(nullptr, v.guideValue).chars()
       << "/" << KtFormatFloat(nullptr, v.guideWeight).chars();
    return os.str();
}

// Joins the copies with " | " in their order. An empty array gives an empty string.
std::string describe(const KtArray<SysVar>& copies) {
    std::string out;
    for (int i = 0; i < copies.count(); ++i)
        out += (i ? " | " : "") + describe(copies[i]);
    return out;
}

// The enabling toggle as "on", "off" or "mixed".
std::string toggleState(Widget toggle) {
    // XtVaGetValues writes through the pointer with the size of the resource, so the variable has
    // to be the unsigned char that XmNset uses. XmINDETERMINATE is a third value, which a plain
    // true/false test would lose.
    unsigned char set = XmUNSET;
    XtVaGetValues(toggle, XmNset, &set, nullptr);
    return set == XmSET ? "on" : set == XmINDETERMINATE ? "mixed" : "off";
}

// Plays the owner of the dialog. The dialog edits its own copies, while `model` holds the owner's
// variables, which change after load() only through apply() in the OK and Apply callbacks. Each
// callback also leaves a trace in `events`, so a test can check what was called and in which
// order.
struct LimitsFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        dialog.setModality(0);
        // The callbacks are a static function and lambdas without captures, so the fixture reaches
        // them through the user data pointer.
        dialog.setUserData(this);
        dialog.setPreviewCallback(record);
        // The event is recorded before the copies are written back. The dialog is hidden here by
        // the owner's callback, and the tests of an accepted OK expect it to be gone afterwards.
        dialog.setOkCallback([](MotifEditLimitsDialog* d, void* data) {
            LimitsFixture* f = static_cast<LimitsFixture*>(data);
            f->events.push_back("ok");
            f->apply(*d);
            d->hide();
        });
        // Unlike the OK callback it does not hide the dialog, which has to stay open after an
        // Apply.
        dialog.setApplyCallback([](MotifEditLimitsDialog* d, void* data) {
            LimitsFixture* f = static_cast<LimitsFixture*>(data);
            f->events.push_back("apply");
            f->apply(*d);
            return 1;
        });
        dialog.create(kwtest::topLevel(), "editLimitsDialog");
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp ended early, so the Xt calls are made only when
        // there is an application. Hiding and then waiting lets pending events run while the
        // dialog member still exists.
        if (kwtest::testApp()) {
            dialog.hide();
            kwtest::waitIdle();
        }
        // The message list is global, so messages left by one test would otherwise be seen by the
        // next.
        KtDefaultMessageList.clear();
    }
    // Records one preview twice: with its ids and exact value in `previews`, and as formatted text
    // in `events`, where its place among "ok" and "apply" can be checked.
    static void record(EditLimitsDialog*, void* userData, const KtDArray<int>& ids, float value) {
        LimitsFixture* f = static_cast<LimitsFixture*>(userData);
        dialogtest::Preview p{{}, value};
        for (int i = 0; i < ids.count(); ++i)
            p.ids.push_back(ids[i]);
        f->previews.push_back(p);
        f->events.push_back("preview " + std::string(KtFormatFloat(nullptr, value).chars()));
    }
    // What an owner does in its callbacks: the copies go back into its variables.
    void apply(MotifEditLimitsDialog& d) {
        // Matches by id and assigns the whole record, so mode, weights and guide are taken over
        // along with the limits. A variable without a copy of the same id keeps its values.
        for (int i = 0; i < d.sysVars().count(); ++i)
            for (SysVar& v : model)
                if (v.id == d.sysVars()[i].id)
                    v = d.sysVars()[i];
    }
    // Replaces the owner's variables and hands them to the dialog. It doesn't show the dialog, so
    // it also serves to change the set while the dialog is open.
    void load(const std::vector<VarSpec>& specs) {
        model.clear();
        for (const VarSpec& s : specs)
            model.push_back(dialogtest::makeVar(s));
        // The addresses are taken in a second loop, once `model` is complete. A push_back after
        // that could move the elements and leave the earlier pointers dangling.
        KtDArray<SysVar*> pointers;
        for (SysVar& v : model)
            pointers.append(&v);
        dialog.setSysVars(pointers);
    }
    // The variables are loaded before the dialog is shown, and the wait lets the events caused by
    // showing it run before a test reads or changes a field.
    void showWith(const std::vector<VarSpec>& specs) {
        load(specs);
        dialog.show();
        kwtest::waitIdle();
    }
    MotifLimitFrame& upper() { return dialog.frames().upper; }
    MotifLimitFrame& lower() { return dialog.frames().lower; }
    MotifLimitFrame& guide() { return dialog.frames().guide; }

    MotifEditLimitsDialog dialog;
    // The owner's variables, not the dialog's copies; those are read with dialog.sysVars().
    std::vector<SysVar> model;
    // All previews since the start of the test or the last clear(). Tests that look only at later
    // previews clear it first.
    std::vector<dialogtest::Preview> previews;
    // The order of the callbacks, such as {"preview 0", "ok"}. Clearing `previews` does not clear
    // this list.
    std::vector<std::string> events;
};

// The names matter beyond this test, since X resource files address widgets by them. The frames
// are stacked in the order upper, lower, guide, each attached below the one before.
TEST_F(LimitsFixture, buildsTheThreeFramesInTheContentForm) {
    Widget content = dialog.contentForm();
    EXPECT_EQ(XtNameToWidget(content, "upperLimitFrame"), upper().frameWidget());
    EXPECT_EQ(XtNameToWidget(content, "lowerLimitFrame"), lower().frameWidget());
    EXPECT_EQ(XtNameToWidget(content, "guideFrame"), guide().frameWidget());
    Widget above = nullptr;
    int offset = 0;
    XtVaGetValues(lower().frameWidget(), XmNtopWidget, &above, XmNtopOffset, &offset, nullptr);
    EXPECT_EQ(above, upper().frameWidget());
    EXPECT_EQ(offset, 10);
    // `above` still holds the upper frame from the previous query, so a call that stored nothing
    // would fail the next check too.
    XtVaGetValues(guide().frameWidget(), XmNtopWidget, &above, nullptr);
    EXPECT_EQ(above, lower().frameWidget());
    EXPECT_TRUE(dialog.applyButton() && dialog.okButton() && dialog.cancelButton());
}

// The variables to load and the texts and toggle states expected after the refresh. In a field,
// "mixed" is the literal text shown where the copies differ, and "" is an empty field.
struct RefreshCase {
    const char* label;
    std::vector<VarSpec> vars;
    // Follows the modes only. Modes 1 and 2 in two copies give "mixed", even where both copies
    // hold the same value, which is then still shown.
    const char* upperToggle;
    const char* upperValue;
    // "off" when no copy has a weight, "on" as soon as one has. Weights 5 and unset therefore give
    // "on" with the text "mixed".
    const char* upperWeightToggle;
    // With the limit on and no weight set, the field reads "mixed" next to a toggle that is off. A
    // weight of NaN counts as set but reads "mixed" as well.
    const char* upperWeight;
    const char* lowerToggle;
    const char* lowerValue;
    const char* guideValue;
    const char* guideWeight;
};

// GoogleTest finds this overload by the argument's namespace, so it has to stay next to the
// struct. Failures then name the case instead of dumping its bytes.
void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.label;
}

// VarSpec: id, mode, upper, lower, guide, guide weight, upper weight, lower weight (-1 unset).
const RefreshCase refreshCases[] = {
    {"EqualUpperLimits", {{1, 1, 1, 0, 0, 0}, {2, 1, 1, 0, 0, 0}, {3, 1, 1, 0, 0, 0}}, "on", "1",
     "off", "mixed", "off", "", "0", "0"},
    {"DifferentUpperLimits", {{1, 1, 1, 0, 0, 0}, {2, 1, 1, 0, 0, 0}, {3, 1, 2, 0, 0, 0}}, "on",
     "mixed", "off", "mixed", "off", "", "0", "0"},
    {"UpperOnInSomeOnly", {{1, 1, 4, -1, 0, 0}, {2, 2, 4, -1, 0, 0}}, "mixed", "4", "off",
     "mixed", "mixed", "-1", "0", "0"},
    // An off limit leaves the weight row as it was: empty in a new dialog.
    {"BothOff", {{1, 0, 4, 2, 0, 0}}, "off", "", "off", "", "off", "", "0", "0"},
    {"EqualWeights", {{1, 3, 4, 1, 0, 0, 5, 1}, {2, 3, 4, 1, 0, 0, 5, 2}}, "on", "4", "on", "5",
     "on", "1", "0", "0"},
    {"DifferentWeights", {{1, 1, 4, 0, 0, 0, 5}, {2, 1, 4, 0, 0, 0, 6}}, "on", "4", "on", "mixed",
     "off", "", "0", "0"},
    {"OneWeightUnset", {{1, 1, 4, 0, 0, 0, 5}, {2, 1, 4, 0, 0, 0}}, "on", "4", "on", "mixed",
     "off", "", "0", "0"},
    {"GuidesDiffer", {{1, 0, 0, 0, 1.5f, 2}, {2, 0, 0, 0, 2.5f, 2}}, "off", "", "off", "",
     "off", "", "mixed", "2"},
    {"NaNWeightFromAFile", {{1, 1, 4, 0, 0, NAN, NAN}}, "on", "4", "on", "mixed", "off", "", "0",
     "mixed"},
};

// Deriving from the fixture as well as the parameter interface gives the parameterized tests the
// same dialog and owner as the TEST_F tests.
class LimitsRefresh : public LimitsFixture, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(LimitsRefresh, showsTheCopiesAndChangesNone) {
    const RefreshCase& c = GetParam();
    showWith(c.vars);
    // Taken after the first refresh, for comparison with the state after the explicit refresh() at
    // the end.
    const std::string before = describe(dialog.sysVars());
    EXPECT_EQ(toggleState(upper().enabledToggle()), c.upperToggle);
    EXPECT_EQ(dialogtest::fieldText(upper().valueField()), c.upperValue);
    // A mixed toggle leaves the field usable, since a typed value can still go to the copies that
    // have the limit. Only "off" makes it insensitive.
    EXPECT_EQ(XtIsSensitive(upper().valueField()), std::string(c.upperToggle) != "off");
    EXPECT_EQ(toggleState(upper().weightToggle()), c.upperWeightToggle);
    EXPECT_EQ(dialogtest::fieldText(upper().weightField()), c.upperWeight);
    EXPECT_EQ(toggleState(lower().enabledToggle()), c.lowerToggle);
    EXPECT_EQ(dialogtest::fieldText(lower().valueField()), c.lowerValue);
    EXPECT_EQ(dialogtest::fieldText(guide().valueField()), c.guideValue);
    EXPECT_EQ(dialogtest::fieldText(guide().weightField()), c.guideWeight);
    // The guide doesn't depend on the limit toggles: its frame is sensitive even in the case where
    // both limits are off.
    EXPECT_TRUE(XtIsSensitive(guide().frameWidget()));
    // A second refresh, as when the dialog follows the selection, switches nothing either.
    dialog.refresh();
    EXPECT_EQ(describe(dialog.sysVars()), before);
}

INSTANTIATE_TEST_SUITE_P(Copies, LimitsRefresh, ::testing::ValuesIn(refreshCases),
                         [](const ::testing::TestParamInfo<RefreshCase>& info) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the table and made of letters, digits or underscores.
                             return std::string(info.param.label);
                         });

// With an empty set the limit frames raise no message of their own, so the empty guide field is
// the first thing the validation complains about.
TEST_F(LimitsFixture, withoutCopiesEveryFrameIsInsensitiveAndOkNamesTheGuide) {
    showWith({});
    for (MotifLimitFrame* f : {&upper(), &lower(), &guide()})
        EXPECT_FALSE(XtIsSensitive(f->frameWidget()));
    EXPECT_EQ(dialogtest::fieldText(guide().valueField()), "");
    kwtest::ModalDeadline deadline;
    // Has to exist before the buttons are pressed, because the texts of the boxes they raise are
    // read from it right afterwards.
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(dialog.okButton());
    dialogtest::press(dialog.applyButton());
    // One message from OK and one from Apply: both buttons run the same validation, and neither
    // reaches its callback.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>(2, "No value entered for Guide."));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(dialog.isShown());
}

// One validation: the copies loaded, the fields as the user left them (null: as refreshed),
// and what OK then gives.
struct ValidationCase {
    const char* label;
    std::vector<VarSpec> vars;
    // As for the other typed fields, null leaves the text from the refresh while "" empties the
    // field, which is an error of its own.
    const char* upperValue;
    const char* upperWeight; // typed with the weight toggle switched on
    const char* lowerValue;
    const char* guideValue;
    const char* guideWeight;
    const char* message; // empty: accepted
    // Includes what was written before a refusal, so it shows how far the validation came.
    const char* copies;  // the copies afterwards
};

void PrintTo(const ValidationCase& c, std::ostream* os) {
    *os << c.label;
}

// Mode 3 has both limits on and mode 1 only the upper one. All values start at 0, so most typed
// values that reach a copy can be told from the loaded ones.
const VarSpec bothOn = {1, 3, 0, 0, 0, 0};
const VarSpec upperOn = {1, 1, 0, 0, 0, 0};

const ValidationCase validationCases[] = {
    {"EqualBoundsAccepted", {bothOn}, "2", nullptr, "2", "2", "1", "", "1:m3 u2/- l2/- g2/1"},
    {"LowerAboveUpper", {bothOn}, "1", nullptr, "2", nullptr, nullptr,
     "The upper limit must be higher than the lower limit.", "1:m3 u1/- l2/- g0/0"},
    {"LoadedLowerAboveUpper", {{1, 3, 1, 2, 1.5f, 0}}, nullptr, nullptr, nullptr, nullptr, nullptr,
     "The upper limit must be higher than the lower limit.", "1:m3 u1/- l2/- g1.5/0"},
    {"GuideAboveWithoutWeightIsClamped", {upperOn}, "1", nullptr, nullptr, "3", "0", "",
     "1:m1 u1/- l0/- g1/0"},
    {"GuideAboveWithWeight", {upperOn}, "1", nullptr, nullptr, "3", "0.5",
     "The guide value must not be above the upper limit.", "1:m1 u1/- l0/- g0/0"},
    {"UpperCheckComesFirst", {bothOn}, "1", nullptr, "0", "5", "0", "", "1:m3 u1/- l0/- g1/0"},
    {"GuideBelowWithWeight", {bothOn}, "3", nullptr, "1", "-1", "2",
     "The guide value must not be below the lower limit.", "1:m3 u3/- l1/- g0/0"},
    {"GuideBelowWithoutWeightIsClamped", {bothOn}, "3", nullptr, "1", "-1", "0", "",
     "1:m3 u3/- l1/- g1/0"},
    {"NegativeUpperWeight", {upperOn}, "1", "-1", nullptr, nullptr, nullptr,
     "Upper Limit Weight must not be negative.", "1:m1 u1/2000 l0/- g0/0"},
    {"ZeroWeightAccepted", {upperOn}, "1", "0", nullptr, nullptr, nullptr, "",
     "1:m1 u1/0 l0/- g0/0"},
    {"EmptyLowerValue", {bothOn}, "1", nullptr, "", nullptr, nullptr,
     "No value entered for Lower Limit.", "1:m3 u1/- l0/- g0/0"},
    {"UnreadableUpperValue", {bothOn}, "1x", nullptr, nullptr, nullptr, nullptr,
     "Invalid input for Upper Limit.", "1:m3 u0/- l0/- g0/0"},
    {"NegativeGuideWeight", {upperOn}, nullptr, nullptr, nullptr, "0", "-2",
     "Guide Weight must not be negative.", "1:m1 u0/- l0/- g0/0"},
    {"MixedUpperTakesPartInNoComparison",
     {{1, 3, -1, 5, 0, 0}, {2, 3, -2, 5, 0, 0}},
     nullptr, nullptr, "0", "0", "1", "",
     "1:m3 u-1/- l0/- g0/1 | 2:m3 u-2/- l0/- g0/1"},
    {"MixedGuideKeepsEachGuide",
     {{1, 1, 1, 0, 0.5f, 2}, {2, 1, 1, 0, 0.25f, 2}},
     "0.1", nullptr, nullptr, nullptr, nullptr, "",
     "1:m1 u0.1/- l0/- g0.5/2 | 2:m1 u0.1/- l0/- g0.25/2"},
    {"MixedGuideWeightRefusesAGuideOutsideTheBounds",
     {{1, 1, 1, 0, 0, 2}, {2, 1, 1, 0, 0, 3}},
     nullptr, nullptr, nullptr, "3", nullptr,
     "The guide value must not be above the upper limit.",
     "1:m1 u1/- l0/- g0/2 | 2:m1 u1/- l0/- g0/3"},
};

class LimitsValidation : public LimitsFixture,
                         public ::testing::WithParamInterface<ValidationCase> {};

// Each limit is stored as it is read, upper before lower, and only then are the two compared. That
// is why upper 1 and lower 2 are refused but still stand in the copies, and why an empty lower
// field leaves the new upper value behind. The guide is different: its value and weight are stored
// only after the check against the limits, so a refused guide leaves "g0/0".
TEST_P(LimitsValidation, checksInOrderAndWritesTheCopiesAsItGoes) {
    const ValidationCase& c = GetParam();
    showWith(c.vars);
    // Skips null, so a case can leave a field as the refresh filled it.
    auto type = [](Widget field, const char* text) {
        if (text)
            dialogtest::setFieldText(field, text);
    };
    // The weight toggle first: its handler refreshes the frame.
    if (c.upperWeight) {
        // The last argument runs the toggle's callback as a user's click would, and that callback
        // writes the weight 2000 into the copies. A refused weight of -1 therefore leaves 2000
        // behind, not an unset weight.
        XmToggleButtonSetState(upper().weightToggle(), True, True);
        type(upper().weightField(), c.upperWeight);
    }
    type(upper().valueField(), c.upperValue);
    type(lower().valueField(), c.lowerValue);
    type(guide().valueField(), c.guideValue);
    type(guide().weightField(), c.guideWeight);
    // A full copy of the owner's variables, because a refused OK must leave them alone even when
    // the dialog's copies have changed.
    const std::vector<SysVar> modelBefore = model;
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(dialog.okButton());
    const bool accepted = *c.message == 0;
    if (accepted) {
        EXPECT_TRUE(boxes.texts().empty()) << boxes.joined();
        // An accepted OK first ends the preview with the value 0 and then calls the owner. Filling
        // the fields before that must not have previewed anything.
        EXPECT_EQ(events, std::vector<std::string>({"preview 0", "ok"}));
        EXPECT_FALSE(dialog.isShown());
    } else {
        EXPECT_EQ(boxes.joined(), c.message);
        // A refused OK doesn't even end the preview, so the list stays empty.
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(dialog.isShown());
        // The owner's variables change only in its callbacks.
        for (size_t i = 0; i < model.size(); ++i)
            EXPECT_EQ(describe(model[i]), describe(modelBefore[i]));
    }
    // Checked for accepted and refused input alike.
    EXPECT_EQ(describe(dialog.sysVars()), c.copies);
}

INSTANTIATE_TEST_SUITE_P(Fields, LimitsValidation, ::testing::ValuesIn(validationCases),
                         [](const ::testing::TestParamInfo<ValidationCase>& info) {
                             return std::string(info.param.label);
                         });

// A mixed toggle means "leave each limit's state alone", so Apply has to write the typed value and
// weight per copy, depending on that copy's own mode.
TEST_F(LimitsFixture, anIndeterminateToggleKeepsEachLimitAndTypedValuesReachOnlyTheOnes) {
    // Variable 1 has an upper limit, variable 2 none; neither should change its state.
    showWith({{1, 1, 4, 0, 0, 0}, {2, 0, 7, 0, 0, 0}});
    ASSERT_EQ(toggleState(upper().enabledToggle()), "mixed");
    XmToggleButtonSetState(upper().weightToggle(), True, True);
    // The weight toggle's callback refreshes the frame, which must not settle the mixed state to
    // on or off.
    ASSERT_EQ(toggleState(upper().enabledToggle()), "mixed");
    dialogtest::setFieldText(upper().valueField(), "3");
    dialogtest::setFieldText(upper().weightField(), "9");
    dialogtest::press(dialog.applyButton());
    EXPECT_EQ(events, std::vector<std::string>({"apply"}));
    // The copy with the limit on takes both typed values: 4 becomes 3, and the weight 2000 becomes
    // 9.
    EXPECT_EQ(describe(model[0]), "1:m1 u3/9 l0/- g0/0");
    // The weight toggle wrote 2000 into every copy; the typed 9 only into the one with the limit.
    EXPECT_EQ(describe(model[1]), "2:m0 u7/2000 l0/- g0/0");
}

// From the mixed state a click goes to on and the next one to off, for all copies at once. The
// value 4 survives being switched off, so switching the limit on again can bring it back.
TEST_F(LimitsFixture, clickingTheIndeterminateToggleSwitchesTheLimitOnInAll) {
    showWith({{1, 1, 4, 0, 0, 0}, {2, 0, 4, 0, 0, 0}});
    kwtest::click(upper().enabledToggle());
    EXPECT_EQ(toggleState(upper().enabledToggle()), "on");
    EXPECT_EQ(describe(dialog.sysVars()), "1:m1 u4/- l0/- g0/0 | 2:m1 u4/- l0/- g0/0");
    kwtest::click(upper().enabledToggle());
    EXPECT_EQ(toggleState(upper().enabledToggle()), "off");
    EXPECT_EQ(describe(dialog.sysVars()), "1:m0 u4/- l0/- g0/0 | 2:m0 u4/- l0/- g0/0");
}

// Cancel undoes nothing in the dialog's copies; the edit is dropped simply because no callback
// hands the copies to the owner.
TEST_F(LimitsFixture, cancelEndsThePreviewAndLeavesTheOwnerAlone) {
    showWith({{3, 2, 0, 1, 0, 0}, {5, 2, 0, 1, 0, 0}});
    XmToggleButtonSetState(lower().weightToggle(), True, True);
    EXPECT_EQ(dialogtest::fieldText(lower().weightField()), "2000");
    dialogtest::press(dialog.cancelButton());
    EXPECT_FALSE(dialog.isShown());
    // A single preview of 0 for both ids. Switching the weight on previewed nothing.
    EXPECT_EQ(previews, std::vector<dialogtest::Preview>({{{3, 5}, 0.0f}}));
    // The copies still hold the weight 2000 after the Cancel, while the owner's variable below has
    // none.
    EXPECT_EQ(describe(dialog.sysVars()), "3:m2 u0/- l1/2000 g0/0 | 5:m2 u0/- l1/2000 g0/0");
    EXPECT_EQ(describe(model[0]), "3:m2 u0/- l1/- g0/0");
    // Closing the window is a Cancel too.
    dialog.show();
    kwtest::waitIdle();
    kwtest::closeWindow(dialog.shell());
    kwtest::waitIdle();
    // The list was not cleared, so this is one preview from the Cancel button and one from closing
    // the window.
    EXPECT_EQ(previews.size(), 2u);
    EXPECT_FALSE(dialog.isShown());
}

TEST_F(LimitsFixture, applyWritesThroughTheOwnerWithoutEndingThePreview) {
    showWith({{3, 1, 1, 0, 0, 0}});
    dialogtest::setFieldText(upper().valueField(), "2");
    dialogtest::press(dialog.applyButton());
    // No "preview 0" comes before "apply": in this dialog OK and Cancel end the preview, Apply
    // does not.
    EXPECT_EQ(events, std::vector<std::string>({"apply"}));
    EXPECT_EQ(describe(model[0]), "3:m1 u2/- l0/- g0/0");
    EXPECT_TRUE(dialog.isShown());
}

// The lower limit is off in variable 4 and on in variable 6, so the toggle starts out mixed, and
// turning the wheel has to switch the limit on in both.
TEST_F(LimitsFixture, aTurnedWheelPreviewsTheEditedIdsAndStoresInTheCopiesOnly) {
    showWith({{4, 0, 0, 0, 0, 0}, {6, 2, 0, 1, 0, 0}});
    KwThumbWheel& wheel = lower().wheel();
    // A drag of 50 positions is 80 wheel units: 0.8.
    wheel.pointerPressed(10, 5);
    // The horizontal position goes from 10 to 60, which makes the 50 positions of the drag.
    wheel.pointerMoved(true, false, false, false, 60, 5);
    wheel.pointerReleased();
    EXPECT_EQ(dialogtest::fieldText(lower().valueField()), "0.8");
    EXPECT_EQ(toggleState(lower().enabledToggle()), "on");
    // back() on an empty vector is undefined, so the test has to stop here if nothing was
    // previewed. Only the last preview is compared, as a drag may cause several.
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previews.back(), (dialogtest::Preview{{4, 6}, 0.8f}));
    // Variable 4 went from mode 0 to mode 2 and both lower limits became 0.8, while the owner's
    // variable below is unchanged.
    EXPECT_EQ(describe(dialog.sysVars()), "4:m2 u0/- l0.8/- g0/0 | 6:m2 u0/- l0.8/- g0/0");
    EXPECT_EQ(describe(model[0]), "4:m0 u0/- l0/- g0/0");
    // The home button goes back to the value shown when the dialog was filled.
    wheel.goHome();
    EXPECT_EQ(dialogtest::fieldText(lower().valueField()), "0");
}

TEST_F(LimitsFixture, returnInAFieldPreviewsTheTypedValueAndPressesNoButton) {
    showWith({{4, 1, 1, 0, 0, 0}, {6, 1, 1, 0, 0, 0}});
    // Keyboard traversal and typed keys only reach the field while its shell has the focus.
    kwtest::focusShell(dialog.shell());
    XmProcessTraversal(upper().valueField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    dialogtest::setFieldText(upper().valueField(), "1.234567");
    // Drops the preview caused by focusing the field. `events` is kept, so both previews can still
    // be checked there.
    previews.clear();
    kwtest::typeKey(XK_Return);
    // The typed 1.234567 is previewed as 1.23, once, for both ids.
    EXPECT_EQ(previews, std::vector<dialogtest::Preview>({{{4, 6}, 1.23f}}));
    EXPECT_TRUE(dialog.isShown());
    // The focus previewed the shown value exactly, though its wheel position reads 1.01.
    EXPECT_EQ(events, std::vector<std::string>({"preview 1", "preview 1.23"}));
    // Return only previews. The copies keep 1 until OK or Apply reads the field.
    EXPECT_EQ(describe(dialog.sysVars()), "4:m1 u1/- l0/- g0/0 | 6:m1 u1/- l0/- g0/0");
}

// The typed 9 was not yet stored when the new set arrives, and it is lost: the new copy has its
// upper limit off, so the field is empty, and variable 1 is no longer among the copies.
TEST_F(LimitsFixture, newCopiesWhileShownRefreshAndReplaceTheOldOnes) {
    showWith({{1, 1, 5, 0, 0, 0}});
    dialogtest::setFieldText(upper().valueField(), "9");
    load({{2, 0, 0, 0, 0.5f, 1}});
    EXPECT_EQ(dialogtest::fieldText(upper().valueField()), "");
    EXPECT_EQ(dialogtest::fieldText(guide().valueField()), "0.5");
    EXPECT_EQ(describe(dialog.sysVars()), "2:m0 u0/- l0/- g0.5/1");
}

} // namespace
