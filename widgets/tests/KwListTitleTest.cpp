// The title line of a list view: "U", the "S" button's "Select" dialog stepping through
// matches by policy, invalid patterns, no matches, "All" by policy, the extra button told of
// Shift, and random patterns against the matcher.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "KwListCallbackCounts.h"
#include "widgets/KwList.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Row i gets the value 0x4000 + i, so row 0 already has a non-null one. It is carried as a pointer
// and never dereferenced here.
void* tag(int i) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x4000 + i));
}

typedef KwListCallbackCounts Counts;

// Reports through pointers into the test's own variables, so a clone adds to the same press count
// and overwrites the same shift flag as the object it came from.
struct Action : KwListTitleAction {
    Action(int* presses, bool* shift) : presses(presses), shift(shift) {}
    void activate(bool shiftHeld, XtPointer) override {
        ++*presses;
        *shift = shiftHeld;
    }
    // The test hands over a temporary Action, so whatever outlives that call has to be a heap copy
    // made here.
    KwListTitleAction* clone() const override { return new Action(presses, shift); }
    int* presses;
    bool* shift;
};

struct TitleFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("titleShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 300, nullptr);
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp was left early by a skip or a fatal failure, and
        // then shell is still null.
        if (!shell)
            return;
        kwtest::releaseButton();
        kwtest::unmanageDialogs(shell);
        // The KwList is a local of the test body and is already destructed by now, so the list
        // object goes before the shell it was created in.
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    // Sets up the title, builds the list, fills it and puts it on screen. The title members are
    // set before create(), which decides whether a title is built at all.
    void show(KwList& list, const std::vector<std::string>& items, int policy) {
        // The numbers are those named by the AllToggle cases: 0 single, 1 browse, 2 multiple, 3
        // extended. They differ from Motif's own constants, where 1 is XmMULTIPLE_SELECT.
        list.setSelectionPolicy(policy);
        list.title.titleText = "Items";
        list.title.controlFormWanted = true;
        list.title.unselectButtonWanted = true;
        list.title.patternButtonWanted = true;
        list.title.allToggleWanted = true;
        list.create(shell, "titledList");
        for (size_t i = 0; i < items.size(); ++i)
            list.addItem(items[i].c_str(), tag(int(i)));
        list.setManaged(true);
        XtPopup(shell, XtGrabNone);
        // The tests click on real widgets, so the popup's pending events are worked off before
        // show() returns.
        kwtest::waitIdle();
    }
    // Copies the selection into a vector for comparison. Positions count from 1, as in Motif, so
    // the first row is 1, and no selection gives an empty vector.
    static std::vector<int> selected(KwList& list) {
        KtDArray<int> p = list.selectedPositions();
        return std::vector<int>(p.items(), p.items() + p.count());
    }
    // Types the pattern into the dialog's field and presses Apply.
    static void apply(KwList& list, const char* pattern, bool partial) {
        KwPatternDialog& dialog = list.title.patternDialog;
        XmTextFieldSetString(dialog.patternText(), const_cast<char*>(pattern));
        // The last False keeps Motif from calling the toggle's value-changed callbacks, so the
        // dialog has to read the state when Apply is pressed.
        XmToggleButtonSetState(dialog.matchSubstringsToggle(), partial ? True : False, False);
        kwtest::click(kwtest::find(dialog.dialogWidget(), "applyBtn"));
    }
    static void openDialog(KwList& list) {
        kwtest::click(kwtest::find(list.widget(), "sBtn"));
        kwtest::waitIdle();
        // A failed ASSERT returns from this helper only. The calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(list.title.patternDialog.isShown());
    }
    Widget shell = nullptr;
};

TEST_F(TitleFixture, controlsAreBuiltRightToLeftAndTheDialogIsTheSelectDialog) {
    KwList list;
    show(list, {"a"}, 1);
    Widget controls = kwtest::find(list.widget(), "listTitle*selUnselForm");
    ASSERT_NE(controls, nullptr);
    Widget u = kwtest::find(controls, "uBtn"), s = kwtest::find(controls, "sBtn"),
           all = kwtest::find(controls, "allToggle");
    ASSERT_TRUE(u && s && all);
    // The attachments give the order: "U" stands rightmost, "S" is attached to its left and "All"
    // to the left of "S".
    Widget right = nullptr;
    XtVaGetValues(s, XmNrightWidget, &right, nullptr);
    EXPECT_EQ(right, u);
    XtVaGetValues(all, XmNrightWidget, &right, nullptr);
    EXPECT_EQ(right, s);
    EXPECT_EQ(kwtest::labelText(all), "All");
    // Starts as True so that a read that stores nothing fails the check below.
    Boolean indicator = True;
    XtVaGetValues(all, XmNindicatorOn, &indicator, nullptr);
    EXPECT_FALSE(indicator);
    EXPECT_EQ(kwtest::labelText(kwtest::find(list.widget(), "titleLabel")), "Items");
    openDialog(list);
    EXPECT_STREQ(list.title.patternDialog.title().chars(), "Select");
    EXPECT_EQ(kwtest::find(list.title.patternDialog.dialogWidget(), "patternLabel"), nullptr);
}

TEST_F(TitleFixture, unselectClearsWithNotificationAndDoesNothingWithoutSelection) {
    KwList list;
    Counts counts;
    counts.attach(list);
    show(list, {"a", "b"}, 1);
    kwtest::click(kwtest::find(list.widget(), "uBtn"));
    // Nothing is selected yet, so pressing "U" must not reach a single callback.
    EXPECT_EQ(counts.total(), 0);
    KtArray<int> one;
    one.resize(1);
    one[0] = 2;
    // The counts are not cleared after this call, so the browse count of 1 below allows one
    // callback for this selection and the click together.
    list.selectPositions(one, false);
    kwtest::click(kwtest::find(list.widget(), "uBtn"));
    EXPECT_FALSE(list.hasSelection());
    EXPECT_EQ(counts.calls["deselect"], 1);
    EXPECT_EQ(counts.calls["browse"], 1);
}

TEST_F(TitleFixture, browseApplyStepsThroughTheMatchesAndWraps) {
    KwList list;
    show(list, {"a1", "b", "a2"}, 1);
    openDialog(list);
    // "A*" matches rows 1 and 3 whatever their case. The first Apply takes row 1, the second goes
    // on to row 3, and the third finds nothing further down and wraps to row 1.
    const std::vector<std::vector<int>> steps = {{1}, {3}, {1}};
    for (const auto& expected : steps) {
        apply(list, "A*", false);
        EXPECT_EQ(selected(list), expected);
    }
    apply(list, "1", true); // partial: *1*
    // Row 1 is selected already and is the sole match of *1*, so the step wraps around onto the
    // same row.
    EXPECT_EQ(selected(list), std::vector<int>{1});
}

TEST_F(TitleFixture, multipleApplySelectsEveryMatchAndAnEmptyFieldSelectsAll) {
    KwList list;
    Counts counts;
    counts.attach(list);
    show(list, {"Pelvis", "Femur L", "Femur R", "Tibia"}, 2);
    openDialog(list);
    apply(list, "fem", true);
    // Under the multiple policy one Apply takes all matches at once: "fem" is found in rows 2 and
    // 3, and the two rows together make one callback.
    EXPECT_EQ(selected(list), (std::vector<int>{2, 3}));
    EXPECT_EQ(counts.calls["multiple"], 1);
    apply(list, "", false);
    EXPECT_EQ(selected(list), (std::vector<int>{1, 2, 3, 4}));
    apply(list, "pelvis|tibia", false);
    // The bar separates alternatives. Rows 2 and 3 were selected before and are gone now, so Apply
    // replaces the selection and does not add to it.
    EXPECT_EQ(selected(list), (std::vector<int>{1, 4}));
}

TEST_F(TitleFixture, noMatchClearsWithNotificationAndAnInvalidPatternIsReported) {
    KwList list;
    Counts counts;
    counts.attach(list);
    show(list, {"a", "b"}, 1);
    openDialog(list);
    apply(list, "b", false);
    EXPECT_EQ(selected(list), std::vector<int>{2});
    // Drops the counts from selecting "b", so that the zero total below speaks for the invalid
    // pattern alone.
    counts.calls.clear();
    std::string message;
    XmTextFieldSetString(list.title.patternDialog.patternText(), const_cast<char*>("[a"));
    // The pointer stays put from here on: the box is answered while its modal run lasts.
    kwtest::movePointerInto(kwtest::find(list.title.patternDialog.dialogWidget(), "applyBtn"));
    // The answer is arranged first because apply() does not return until the error box is closed.
    // "[a" is invalid for its unclosed bracket.
    kwtest::answerMessageBox("errorMessageBox", &message);
    {
        kwtest::ModalDeadline deadline;
        list.title.patternDialog.apply(); // what Apply and Return in the field call
    }
    EXPECT_EQ(message, "Invalid pattern.");
    EXPECT_EQ(selected(list), std::vector<int>{2}) << "the selection stays";
    EXPECT_EQ(counts.total(), 0);
    // A valid pattern without a match differs from an invalid one: it empties the selection and
    // reports that once as deselect and once as browse.
    apply(list, "zzz", false);
    EXPECT_TRUE(selected(list).empty());
    EXPECT_EQ(counts.calls["deselect"], 1);
    EXPECT_EQ(counts.calls["browse"], 1);
}

// Policies that allow several rows select all of them with one callback. Browse and single take
// just the first row and stay silent.
struct AllCase {
    const char* name;
    int policy;
    std::vector<int> selected;
    const char* callback; // the one callback called, or null
};

class AllToggle : public TitleFixture, public ::testing::WithParamInterface<AllCase> {};

TEST_P(AllToggle, selectsByPolicyAndCallsOnce) {
    KwList list;
    Counts counts;
    counts.attach(list);
    show(list, {"a", "b", "c"}, GetParam().policy);
    kwtest::click(kwtest::find(list.widget(), "allToggle"));
    EXPECT_EQ(selected(list), GetParam().selected);
    // The total also catches a callback of another kind, which looking up the expected name alone
    // would miss.
    EXPECT_EQ(counts.total(), GetParam().callback ? 1 : 0);
    if (GetParam().callback) {
        EXPECT_EQ(counts.calls[GetParam().callback], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, AllToggle,
                         ::testing::Values(AllCase{"multiple", 2, {1, 2, 3}, "multiple"},
                                           AllCase{"extended", 3, {1, 2, 3}, "extended"},
                                           AllCase{"browse", 1, {1}, nullptr},
                                           AllCase{"single", 0, {1}, nullptr}),
                         [](const ::testing::TestParamInfo<AllCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(TitleFixture, aClickInTheListTurnsTheAllToggleOff) {
    KwList list;
    show(list, {"a", "b", "c"}, 2);
    Widget all = kwtest::find(list.widget(), "allToggle");
    kwtest::click(all);
    EXPECT_TRUE(list.title.isAllSet());
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    // The bounds are in the list widget's own coordinates, and the call fails if row 2 is not
    // visible. Half the width and height added to the corner give the row's middle.
    ASSERT_TRUE(XmListPosToBounds(list.listWidget(), 2, &x, &y, &w, &h));
    kwtest::clickAt(list.listWidget(), x + w / 2, y + h / 2);
    EXPECT_FALSE(list.title.isAllSet());
}

TEST_F(TitleFixture, theExtraButtonIsToldWhetherShiftWasHeldAndHasItsBubble) {
    KwList list;
    int presses = 0;
    bool shift = false;
    // Set before show(), since the title with its buttons is built during create(). The label
    // "Find" leads to the widget names findBtn and findHelp looked up below.
    list.title.setExtraButton("Find", Action(&presses, &shift), "Finds things");
    show(list, {"a"}, 1);
    Widget button = kwtest::find(list.widget(), "findBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_NE(kwtest::find(button, "findHelp"), nullptr);
    kwtest::clickAt(button, 3, 3);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(shift);
    kwtest::clickAt(button, 3, 3, 1, ShiftMask);
    // The count runs on from the first click, while the shift flag holds the latest press alone.
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(shift);
}

TEST_F(TitleFixture, anEmptyTitleWithoutControlsIsNotBuilt) {
    KwList list;
    // Calls create() directly, because show() would set a title text and ask for the controls.
    list.create(shell, "plain");
    EXPECT_EQ(kwtest::find(list.widget(), "listTitle"), nullptr);
}

TEST_F(TitleFixture, randomPatternsReturnOnlyAndAllMatchingPositions) {
    KwList list;
    // Many rows contain characters with a meaning in patterns, and the last row is empty, so
    // literal text and an empty subject are both covered.
    const std::vector<std::string> items = {"Pelvis", "femur.l",     "(tibia)",   "a+b",
                                            "x$y",    "^top",        "[bracket]", "star*",
                                            "q?",     "back\\slash", ""};
    show(list, items, 2);
    const std::string alphabet = "aAbeflr*?|.+$^()[]{}\\-_ 1";
    // The fixed seed yields the same patterns on every run, so a failing round can be repeated.
    std::mt19937 random(122);
    for (int round = 0; round < 400; ++round) {
        std::string pattern;
        for (int i = 0, n = 1 + int(random() % 8); i < n; ++i)
            pattern += alphabet[random() % alphabet.size()];
        // Round 0 swaps its random pattern of 1 to 8 characters for 5000 open parentheses, to try
        // deep nesting.
        if (round == 0)
            pattern = std::string(5000, '(');
        SCOPED_TRACE(pattern.substr(0, 40));
        KtDArray<int> positions;
        list.title.collectMatches(pattern.c_str(), &positions, true);
        KtStrMatcher check;
        KtStr upper(pattern.c_str());
        upper.toUpper();
        // The expectation uses the same matcher class on upper-cased pattern and text. The test
        // therefore checks the collecting, the case folding and the positions, not the pattern
        // language itself.
        const bool compiled = check.setPattern(upper.chars(), true, false);
        std::vector<int> expected;
        // With a pattern that does not compile the loop never runs, so collectMatches has to
        // return no positions for it.
        for (size_t i = 0; compiled && i < items.size(); ++i) {
            KtStr text(items[i].c_str());
            text.toUpper();
            if (check.matches(text.charsOrEmpty()))
                expected.push_back(int(i) + 1);
        }
        EXPECT_EQ(std::vector<int>(positions.items(), positions.items() + positions.count()),
                  expected);
    }
}

} // namespace
