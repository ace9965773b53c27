// The short-cut table on real widgets under the test program's own X server: registering,
// attaching with and without an installed accelerator, real key presses, change callbacks,
// the disable switches of focused text fields, invoking by name, purging and destroyed widgets.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <ostream>
#include <string>
#include <vector>

#include "toolkit/KtLog.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwAccelerator.h"
#include "widgets/KwShortCut.h"
#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwShortCutTestSupport.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Each test starts from an empty table with every switch off.
void clearTable() {
    kwtest::clearShortCutTable();
}

// Names come back in table order, which follows the order of registration, so the purge test
// compares both which names are left and their sequence.
std::vector<std::string> tableNames() {
    KtDArray<KwShortCut> all;
    KwGetShortCuts(all);
    std::vector<std::string> names;
    for (int i = 0; i < all.count(); ++i)
        names.push_back(all[i].functionName.chars());
    return names;
}

// A widget without accelerator text reads as an empty string. The resource hands out its own copy
// of the compound string, which is freed here once the characters are taken; the null test matters
// because std::string cannot be built from a null pointer.
std::string acceleratorText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNacceleratorText, &s, nullptr);
    KtStr text = KwXmStringText(s);
    XmStringFree(s);
    return text.isNull() ? std::string() : std::string(text.chars());
}

// Plants a text that no short-cut would produce. A later refresh of the widget overwrites it, so a
// test that still reads "stale" knows the widget was left alone. The label keeps its own copy,
// hence the free straight after setting.
void setAcceleratorText(Widget w, const char* text) {
    XmString s = XmStringCreateLocalized(const_cast<char*>(text));
    XtVaSetValues(w, XmNacceleratorText, s, nullptr);
    XmStringFree(s);
}

// countPlain receives no data pointer and so has to count in a global. A test that reads it must
// set it to zero first.
int counter = 0;
void countPlain() {
    ++counter;
}
// Expects the callback's data to point to an int, which has to live for as long as the callback
// stays registered.
void countInto(const KwShortCutCallback& self) {
    ++*static_cast<int*>(self.data());
}

// Built-in and extra functions share one set of names: a name taken by either kind is refused for
// the other, with a message on stderr. Removal checks the kind as well, so a call for the wrong
// kind leaves the entry in place.
TEST(ShortCutTable, refusesAnExistingNameAndRemovesOnlyItsOwnKind) {
    clearTable();
    KwAddShortCutFunction("open");
    KwAddExtraShortCutFunction("recent");
    // Capturing starts after the two accepted registrations, so the compared text holds just the
    // two refusals, in call order.
    testing::internal::CaptureStderr();
    KwAddExtraShortCutFunction("open");
    KwAddShortCutFunction("recent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Short cut function already exists: open\nShort cut function already exists: recent\n");
    KtDArray<KwShortCut> all;
    KwGetShortCuts(all);
    ASSERT_EQ(all.count(), 2);
    EXPECT_TRUE(all[0].builtIn);
    // A function registered without a key has neither a current key nor a default one.
    EXPECT_TRUE(all[0].none && all[0].defaultNone);
    EXPECT_FALSE(all[1].builtIn);

    // Both calls name an existing function but of the other kind: "open" is built in and "recent"
    // is extra. The table must therefore still hold both.
    KwRemoveExtraShortCutFunction("open");
    KwRemoveShortCutFunction("recent");
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"open", "recent"}));
    KwRemoveShortCutFunction("open");
    KwRemoveExtraShortCutFunction("recent");
    EXPECT_TRUE(tableNames().empty());
    EXPECT_FALSE(KwShortCutExists("open"));
}

// Both callbacks hang on "save" and count separately, so after set, clear and reset each count
// must stand at 3. The default Ctrl+S given at registration survives the first two changes and is
// what the reset goes back to.
TEST(ShortCutTable, callsChangeCallbacksOnSetClearAndReset) {
    clearTable();
    KwAddShortCut("save", XK_s, KwControlModifier);
    int calls = 0;
    KwShortCutCallback withData(&calls, countInto);
    KwAddShortCutCallback("save", withData);
    KwAddShortCutCallback("save", KwShortCutCallback(countPlain));
    counter = 0;

    KwSetShortCutKey("save", XK_F5, KwShiftModifier);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(counter, 1);
    KtDArray<KwShortCut> all;
    KwGetShortCuts(all);
    EXPECT_EQ(all[0].key, KeySym(XK_F5));
    EXPECT_EQ(all[0].modifiers, KwShiftModifier);
    // Setting a key changes the current one and leaves the default alone; the reset below depends
    // on that.
    EXPECT_EQ(all[0].defaultKey, KeySym(XK_s));

    // Clearing marks the entry as having no key and drops its modifiers to 0, and it counts as a
    // change, so the callbacks run a second time.
    KwClearShortCutKey("save");
    KwGetShortCuts(all);
    EXPECT_TRUE(all[0].none);
    EXPECT_EQ(all[0].modifiers, 0);
    EXPECT_EQ(calls, 2);

    // Takes the entry from no key back to Ctrl+S and runs the callbacks a third time.
    KwResetShortCuts();
    KwGetShortCuts(all);
    EXPECT_FALSE(all[0].none);
    EXPECT_EQ(all[0].key, KeySym(XK_s));
    EXPECT_EQ(all[0].modifiers, KwControlModifier);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(counter, 3);

    // Only the callback with the same data and call function goes.
    KwRemoveShortCutCallback("save", KwShortCutCallback(&counter, countInto));
    // Data and function both match the registered callback, so this call takes it off. The next
    // key change then leaves calls at 3 and moves just counter, from 3 to 4.
    KwRemoveShortCutCallback("save", withData);
    KwSetShortCutKey("save", XK_F6, 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(counter, 4);
    KwRemoveShortCutCallback("save", KwShortCutCallback(countPlain));
    // Names that are not registered change nothing.
    KwSetShortCutKey("nothing", XK_F6, 0);
    KwClearShortCutKey("nothing");
    EXPECT_EQ(counter, 4);
}

// Lock keys and most modifier keysyms in the list are refused, as are backslash and bar. Super_L
// is accepted although Hyper_L is not, so the rule is not simply "no modifier keys".
TEST(ShortCutTable, tellsWhichKeysCanBeShortCuts) {
    const KeySym refused[] = {XK_backslash, XK_bar,       XK_Scroll_Lock, XK_Num_Lock, XK_Shift_L,
                              XK_Shift_R,   XK_Control_L, XK_Control_R,   XK_Caps_Lock, XK_Meta_L,
                              XK_Meta_R,    XK_Alt_L,     XK_Alt_R,       XK_Hyper_L,  0x100abcd};
    for (KeySym k : refused)
        EXPECT_FALSE(KwIsShortCutKey(k)) << k;
    for (KeySym k : {KeySym(XK_a), KeySym(XK_Z), KeySym(XK_F1), KeySym(XK_KP_Add),
                     KeySym(XK_Super_L), KeySym(XK_quotedbl)})
        EXPECT_TRUE(KwIsShortCutKey(k)) << k;
}

// The name column is 52 characters wide. "Open File" has 9 characters and gets 43 spaces before
// "Ctrl+O"; a name of 60 characters is cut to 52 and the key follows without a gap. An entry
// without a key gives the bare name, with no padding.
TEST(ShortCutTable, listTextPadsOrCutsTheNameBeforeTheKey) {
    KwShortCut s;
    s.functionName = "Open File";
    EXPECT_STREQ(KwShortCutListText(s).chars(), "Open File");
    s.none = false;
    s.key = XK_o;
    s.modifiers = KwControlModifier;
    EXPECT_EQ(std::string(KwShortCutListText(s).chars()),
              "Open File" + std::string(43, ' ') + "Ctrl+O");
    // Longer than the column, to reach the cutting branch instead of the padding one.
    s.functionName = std::string(60, 'n').c_str();
    EXPECT_EQ(std::string(KwShortCutListText(s).chars()), std::string(52, 'n') + "Ctrl+O");
}

// The disable switches in the order they are tested; a short-cut without key is in no class.
TEST(ShortCutTable, disabledStatesFollowTheSwitches) {
    clearTable();
    // One entry for each modifier class on the same letter, so the switches can be told apart by
    // modifiers alone. The digits of the state string follow this order: plain, shift, ctrl, alt,
    // no key.
    KwAddShortCut("plain", XK_a, 0);
    KwAddShortCut("shift", XK_a, KwShiftModifier);
    KwAddShortCut("ctrl", XK_a, KwControlModifier);
    KwAddShortCut("alt", XK_a, KwAltModifier);
    KwAddShortCutFunction("nokey");
    auto states = [] {
        KtDArray<bool> d = KwShortCutDisabledStates();
        std::string s;
        for (int i = 0; i < d.count(); ++i)
            s += d[i] ? '1' : '0';
        return s;
    };
    EXPECT_EQ(states(), "00000");
    KwDisablePlainShortCuts(true);
    EXPECT_EQ(states(), "10000");
    KwDisablePlainShortCuts(false);
    // The first argument stands for Alt: with it alone the fourth digit turns to 1. The other two
    // together switch off Shift and Ctrl, giving "01100".
    KwDisableModifiedShortCuts(true, false, false);
    EXPECT_EQ(states(), "00010");
    KwDisableModifiedShortCuts(false, true, true);
    EXPECT_EQ(states(), "01100");
    KwDisableModifiedShortCuts(false, false, false);
    // The timecode switch goes by key as well as modifiers. The letter a is not among the keys
    // such a field takes, so no entry here is disabled, whatever its modifiers.
    KwSetTimecodeFieldFocus(true);
    EXPECT_EQ(states(), "00000");
    KwSetTimecodeFieldFocus(false);
}

// Shows a real shell with a button, a toggle and a text field, so that key presses and focus
// changes travel through Xt as they do in the program. The counters saves and toggles record
// whether a short-cut really reached its widget.
struct ShortCutFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        clearTable();
        shell = XtVaCreatePopupShell("shortCutShell", topLevelShellWidgetClass,
                                     kwtest::topLevel(), XmNwidth, 300, XmNheight, 200, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("shortCutForm"), nullptr, 0);
        save = XmCreatePushButton(form, const_cast<char*>("saveBtn"), nullptr, 0);
        toggle = XmCreateToggleButton(form, const_cast<char*>("gridTogl"), nullptr, 0);
        field = XmCreateTextField(form, const_cast<char*>("valueText"), nullptr, 0);
        // The attachments put the toggle to the right of the button and the field below it, so the
        // three do not lie on top of each other in the form.
        XtVaSetValues(toggle, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, save, nullptr);
        XtVaSetValues(field, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, save, nullptr);
        for (Widget w : {save, toggle, field})
            XtManageChild(w);
        // The form is managed after its children, so it lays them out once with their sizes known.
        XtManageChild(form);
        XtAddCallback(save, XmNactivateCallback, count, &saves);
        XtAddCallback(toggle, XmNvalueChangedCallback, count, &toggles);
        XtPopup(shell, XtGrabNone);
        // Lets the pending map and expose events be handled, so that the tests start with a shell
        // that is on the screen.
        kwtest::waitIdle();
    }
    void TearDown() override {
        clearTable();
        // TearDown also runs when SetUp ended before the shell was created, and then there is
        // nothing to destroy.
        if (!shell)
            return;
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    // An entry of the form's pop-up menu: Motif shows an accelerator text only in menus.
    Widget addButton(const char* name) {
        // The menu is made for the first entry and shared by the later ones. It is a child of the
        // form, so it goes away with the shell and needs no clean-up of its own.
        if (!menu)
            menu = XmCreatePopupMenu(form, const_cast<char*>("popupMenu"), nullptr, 0);
        Widget b = XmCreatePushButton(menu, const_cast<char*>(name), nullptr, 0);
        XtManageChild(b);
        return b;
    }
    // Gives the field the keyboard focus, as a user's click would.
    void focusField(Widget f) {
        // The shell needs the X focus first. Traversal just picks a widget inside the shell, and
        // without the shell's focus the field would not get the focus event its callbacks wait
        // for.
        kwtest::focusShell(shell);
        XmProcessTraversal(f, XmTRAVERSE_CURRENT);
        kwtest::waitIdle();
    }
    // Ignores the widget and the call data, so the same function serves the activate callback of
    // buttons and the value-changed callback of toggles. The client data must be the address of an
    // int.
    static void count(Widget, XtPointer data, XtPointer) { ++*static_cast<int*>(data); }
    Widget shell = nullptr, form = nullptr, save = nullptr, toggle = nullptr, field = nullptr;
    Widget menu = nullptr;
    int saves = 0, toggles = 0;
};

TEST_F(ShortCutFixture, anInstalledShortCutAnswersItsKeyAndShowsItsText) {
    Widget entry = addButton("saveEntry");
    KwAddShortCut("save", XK_s, KwControlModifier);
    // The button is attached with install and the menu entry without. Both belong to "save", but
    // one accelerator is counted for the shell and pressing the key adds a single activation.
    KwAttachShortCutWidget("save", save, true);
    KwAttachShortCutWidget("save", entry, false);
    EXPECT_EQ(acceleratorText(entry), "Ctrl+S");
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 1);
    // The key goes to the toggle and not to the button, which shows that the accelerator answers
    // from elsewhere in the shell.
    kwtest::pressKey(toggle, XK_s, ControlMask);
    EXPECT_EQ(saves, 1);

    KwSetShortCutKey("save", XK_F5, KwShiftModifier);
    EXPECT_EQ(acceleratorText(entry), "Ctrl+S"); // the widgets wait for a refresh
    // The refresh takes the old accelerator off as well as putting the new one on: Ctrl+S then
    // leaves saves at 1, and Shift+F5 raises it to 2.
    KwRefreshShortCuts();
    EXPECT_EQ(acceleratorText(entry), "Shift+F5");
    kwtest::pressKey(toggle, XK_s, ControlMask);
    EXPECT_EQ(saves, 1);
    kwtest::pressKey(toggle, XK_F5, ShiftMask);
    EXPECT_EQ(saves, 2);

    KtStr name, text;
    ASSERT_TRUE(KwShortCutOfWidget(save, &name));
    EXPECT_STREQ(name.chars(), "save");
    ASSERT_TRUE(KwShortCutTextOfWidget(save, &text));
    EXPECT_STREQ(text.chars(), "Shift+F5");
    // The toggle was never attached, so the lookup reports failure.
    EXPECT_FALSE(KwShortCutOfWidget(toggle, &name));

    // After clearing and refreshing, the widget shows no text and has no accelerator, and asking
    // for its short-cut text fails as there is no key to describe.
    KwClearShortCutKey("save");
    KwRefreshShortCuts();
    EXPECT_EQ(acceleratorText(entry), "");
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 0);
    EXPECT_FALSE(KwShortCutTextOfWidget(save, &text));
}

TEST_F(ShortCutFixture, withoutInstallOnlyTheTextShows) {
    Widget entry = addButton("gridEntry");
    KwAddShortCut("grid", XK_g, 0);
    KwAttachShortCutWidget("grid", toggle, false);
    KwAttachShortCutWidget("grid", entry, false);
    EXPECT_EQ(acceleratorText(entry), "G");
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 0);
    kwtest::pressKey(save, XK_g);
    EXPECT_EQ(toggles, 0);
    // Attached again with install, the same widget gets the accelerator and is kept once.
    KwAttachShortCutWidget("grid", toggle, true);
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 1);
    kwtest::pressKey(save, XK_g);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(XmToggleButtonGetState(toggle));
    KtDArray<KwShortCut> all;
    KwGetShortCuts(all);
    // Two widgets, the toggle and the menu entry: attaching the toggle a second time changed its
    // install flag and added no second place in the list.
    EXPECT_EQ(KwShortCutTable()[0].widgets.count(), 2);
}

TEST_F(ShortCutFixture, aMenuEntryShowsItsTextAndCarriesTheAccelerator) {
    Widget bar = XmCreateMenuBar(form, const_cast<char*>("menuBar"), nullptr, 0);
    // The accelerator sits on an entry of a pane that is never posted. The cascade button ties the
    // pane to the menu bar through XmNsubMenuId, as in a real menu.
    Widget pane = XmCreatePulldownMenu(bar, const_cast<char*>("file_pulldown"), nullptr, 0);
    Widget cascade = XtVaCreateManagedWidget("file_cascade", xmCascadeButtonWidgetClass, bar,
                                             XmNsubMenuId, pane, nullptr);
    Widget entry = XtVaCreateManagedWidget("openBtn", xmPushButtonWidgetClass, pane, nullptr);
    (void)cascade;
    XtManageChild(bar);
    KwAddShortCut("open", XK_o, KwControlModifier | KwShiftModifier);
    KwAttachShortCutWidget("open", entry, true);
    // The same key is written in two forms: "Shift+Ctrl+O" for the user, and "Shift Ctrl<Key>O" in
    // Xt's translation syntax for the accelerator resource.
    EXPECT_EQ(acceleratorText(entry), "Shift+Ctrl+O");
    char* accelerator = nullptr;
    XtVaGetValues(entry, XmNaccelerator, &accelerator, nullptr);
    ASSERT_NE(accelerator, nullptr);
    EXPECT_STREQ(accelerator, "Shift Ctrl<Key>O");
    XtFree(accelerator); // the label hands out a copy
    // Takes both the text and the accelerator off the widget; the disable switch must not stay on
    // afterwards, or later refreshes would show nothing.
    KwRemoveShortCutAccelerators();
    EXPECT_EQ(acceleratorText(entry), "");
    accelerator = nullptr;
    XtVaGetValues(entry, XmNaccelerator, &accelerator, nullptr);
    EXPECT_EQ(accelerator, nullptr);
    XtFree(accelerator);
    // The switch is off again.
    EXPECT_FALSE(KwShortCutDisabledStates()[0]);
}

// Tells changed entries from unchanged ones by the "stale" texts and the two callback counts. An
// entry handed back as it was read is neither refreshed nor reported.
TEST_F(ShortCutFixture, getAndSetCopyOnlyChangedShortCutsAndRefreshThem) {
    Widget a = addButton("aBtn"), b = addButton("bBtn");
    KwAddShortCut("first", XK_F1, 0);
    KwAddShortCut("second", XK_F2, 0);
    KwAttachShortCutWidget("first", a, true);
    KwAttachShortCutWidget("second", b, true);
    int firstCalls = 0, secondCalls = 0;
    KwAddShortCutCallback("first", KwShortCutCallback(&firstCalls, countInto));
    KwAddShortCutCallback("second", KwShortCutCallback(&secondCalls, countInto));
    setAcceleratorText(a, "stale");
    setAcceleratorText(b, "stale");

    KtDArray<KwShortCut> all;
    KwGetShortCuts(all);
    ASSERT_EQ(all.count(), 2);
    all[1].key = XK_F3;
    all[1].modifiers = KwAltModifier;
    // A copy of a valid entry under a name the table does not know. Setting must skip it and not
    // register it as a new function.
    KwShortCut unknown = all[0];
    unknown.functionName = "unknown";
    unknown.key = XK_F4;
    all.append(unknown);
    // Unlike KwSetShortCutKey, which leaves the widgets waiting for a refresh, this call refreshes
    // the changed entry itself: b shows "Alt+F3" at once.
    KwSetShortCuts(all);
    EXPECT_EQ(acceleratorText(a), "stale");
    EXPECT_EQ(acceleratorText(b), "Alt+F3");
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_FALSE(KwShortCutExists("unknown"));
    KtDArray<KwShortCut> after;
    KwGetShortCuts(after);
    EXPECT_EQ(after[1].key, KeySym(XK_F3));
}

TEST_F(ShortCutFixture, refreshingPlainShortCutsOrSomePositionsLeavesTheOthers) {
    Widget plain = addButton("plainBtn"), ctrl = addButton("ctrlBtn"), third = addButton("thirdBtn");
    KwAddShortCut("plain", XK_p, 0);
    KwAddShortCut("ctrl", XK_p, KwControlModifier);
    KwAddShortCut("third", XK_F12, KwAltModifier);
    KwAttachShortCutWidget("plain", plain, false);
    KwAttachShortCutWidget("ctrl", ctrl, false);
    KwAttachShortCutWidget("third", third, false);
    for (Widget w : {plain, ctrl, third})
        setAcceleratorText(w, "stale");
    // Plain means without modifiers, so the entry on P is rewritten while Ctrl+P on the same key
    // keeps its stale text.
    KwRefreshPlainShortCuts();
    EXPECT_EQ(acceleratorText(plain), "P");
    EXPECT_EQ(acceleratorText(ctrl), "stale");
    KtDArray<int> positions;
    // Positions count from 0 in table order, so 2 is "third". The table has three entries, and the
    // 7 that follows must be passed over without harm.
    positions.append(2);
    positions.append(7); // no short-cut there
    KwRefreshShortCutsAt(positions);
    EXPECT_EQ(acceleratorText(ctrl), "stale");
    EXPECT_EQ(acceleratorText(third), "Alt+F12");
}

// Purging drops extra functions that no widget carries. "extraAlone" goes, while "builtIn" stays
// although it has no widget either. One button is attached to two functions here, so its
// destruction has to be noticed in both.
TEST_F(ShortCutFixture, purgeKeepsAFunctionWhileAWidgetCarriesIt) {
    Widget carried = addButton("carriedBtn");
    KwAddExtraShortCutFunction("extraWithWidget");
    KwAddExtraShortCutFunction("extraAlone");
    KwAddShortCutFunction("builtIn");
    KwAddShortCut("second", XK_F7, 0);
    KwAttachShortCutWidget("extraWithWidget", carried, false);
    KwAttachShortCutWidget("second", carried, true);
    KwPurgeShortCuts();
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"extraWithWidget", "builtIn", "second"}));

    // The destroyed widget leaves both functions that carried it.
    XtDestroyWidget(carried);
    kwtest::waitIdle();
    // Position 0 is "extraWithWidget" and 2 is "second", as in the list of names above. The
    // install flags run parallel to the widgets and have to shrink with them.
    EXPECT_EQ(KwShortCutTable()[0].widgets.count(), 0);
    EXPECT_EQ(KwShortCutTable()[0].install.count(), 0);
    EXPECT_EQ(KwShortCutTable()[2].widgets.count(), 0);
    // With its widget gone, "extraWithWidget" is now dropped, while "second" stays without a
    // widget because it is not an extra function.
    KwPurgeShortCuts();
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"builtIn", "second"}));
    KwRefreshShortCuts(); // nothing left of the destroyed widget is touched
}

TEST_F(ShortCutFixture, aDestroyedWidgetLeavesTheOthersTheirInstallFlags) {
    Widget a = addButton("aBtn"), b = addButton("bBtn"), c = addButton("cBtn");
    KwAddShortCut("three", XK_F8, 0);
    KwAttachShortCutWidget("three", a, true);
    KwAttachShortCutWidget("three", b, true);
    KwAttachShortCutWidget("three", c, false);
    // The middle widget goes. The flags were true, true, false and must become true, false; if
    // just the widget list shrank, c would take over b's true flag and count as installed.
    XtDestroyWidget(b);
    kwtest::waitIdle();
    const KwWidgetShortCut& s = KwShortCutTable()[0];
    ASSERT_EQ(s.widgets.count(), 2);
    EXPECT_EQ(s.widgets[0], a);
    EXPECT_TRUE(s.install[0]);
    EXPECT_EQ(s.widgets[1], c);
    EXPECT_FALSE(s.install[1]);
}

TEST_F(ShortCutFixture, invokeUsesTheFirstShowingSensitiveWidget) {
    Widget dialog = XtVaCreatePopupShell("otherShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                         XmNwidth, 100, XmNheight, 50, nullptr);
    Widget dialogForm = XmCreateForm(dialog, const_cast<char*>("dialogForm"), nullptr, 0);
    Widget inDialog = XmCreatePushButton(dialogForm, const_cast<char*>("dialogBtn"), nullptr, 0);
    XtManageChild(inDialog);
    XtManageChild(dialogForm);
    XtPopup(dialog, XtGrabNone);
    kwtest::waitIdle();
    int dialogCalls = 0;
    XtAddCallback(inDialog, XmNactivateCallback, count, &dialogCalls);

    KwAddShortCutFunction("run");
    // The dialog's button is attached first and is therefore tried first; save is the fallback
    // when that one cannot be used.
    KwAttachShortCutWidget("run", inDialog, false);
    KwAttachShortCutWidget("run", save, false);
    // The form is made insensitive, not the button. Xt treats a widget as insensitive when an
    // ancestor is, so the button is passed over and save runs.
    XtSetSensitive(dialogForm, False);
    EXPECT_TRUE(KwInvokeShortCut("run"));
    EXPECT_EQ(dialogCalls, 0);
    EXPECT_EQ(saves, 1);
    XtSetSensitive(dialogForm, True);
    EXPECT_TRUE(KwInvokeShortCut("run"));
    EXPECT_EQ(dialogCalls, 1);
    // Of the given shell only.
    EXPECT_TRUE(KwInvokeShortCut("run", shell));
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(dialogCalls, 1);
    // A form that is not managed hides its button.
    XtUnmanageChild(dialogForm);
    // The button itself is still managed, but its parent is not, so it does not show. Save would
    // be usable but lies in another shell, and the call reports that nothing ran.
    EXPECT_FALSE(KwInvokeShortCut("run", dialog));
    EXPECT_FALSE(KwInvokeShortCut("nothing"));

    KwAddShortCutFunction("grid");
    KwAttachShortCutWidget("grid", toggle, false);
    // Invoking a toggle changes its state and also runs its value-changed callback, like a click
    // by the user.
    EXPECT_TRUE(KwInvokeShortCut("grid"));
    EXPECT_TRUE(XmToggleButtonGetState(toggle));
    EXPECT_EQ(toggles, 1);
    XtSetSensitive(toggle, False);
    EXPECT_FALSE(KwInvokeShortCut("grid"));
    // This shell is a child of the top level and not of the fixture's shell, so TearDown would not
    // destroy it.
    XtDestroyWidget(dialog);
}

// A gadget has no window of its own and keeps its state behind separate gadget functions, so it
// needs its own path through the invoking code.
TEST_F(ShortCutFixture, invokeSwitchesAToggleGadget) {
    Widget gadget = XtVaCreateManagedWidget("gadgetTogl", xmToggleButtonGadgetClass, form, nullptr);
    int changes = 0;
    XtAddCallback(gadget, XmNvalueChangedCallback, count, &changes);
    KwAddShortCutFunction("gadget");
    KwAttachShortCutWidget("gadget", gadget, false);
    EXPECT_TRUE(KwInvokeShortCut("gadget"));
    EXPECT_TRUE(XmToggleButtonGadgetGetState(gadget));
    EXPECT_EQ(changes, 1);
}

// One short-cut of a focus table: its key, and whether the field takes it off.
struct FieldKey {
    int modifiers;
    KeySym keysym;
    bool lost;
};

struct FieldCase {
    // Also becomes the end of the test's name, so it may hold just letters, digits and underscores
    // and must differ from the other labels.
    const char* label;
    int type;
    std::vector<FieldKey> keys;
};

// GoogleTest finds this by argument lookup and prints the label when a case is named in a message,
// instead of the bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.label;
}

const int S = KwShiftModifier, C = KwControlModifier, A = KwAltModifier;

// Modifiers and key decide together. The general field takes plain and shifted keys, even F1, and
// also Ctrl+Shift+A, but not Ctrl+A or Alt+A. The integer field takes minus without Shift but plus
// with it. The float field adds the period and E to the number keys, with E taken shifted or not.
// The timecode field takes digits even with Ctrl and Alt held, yet leaves Ctrl+Home and minus
// alone.
const FieldCase fieldCases[] = {
    {"General",
     KwGeneralTextField,
     {{0, XK_a, true},
      {S, XK_a, true},
      {C, XK_a, false},
      {A, XK_a, false},
      {0, XK_F1, true},
      {C | S, XK_a, true},
      {C, XK_5, false}}},
    {"Integer",
     KwIntegerTextField,
     {{0, XK_5, true},
      {C, XK_5, false},
      {0, XK_minus, true},
      {S, XK_minus, false},
      {0, XK_KP_Add, true},
      {S, XK_plus, true},
      {S, XK_KP_5, true},
      {C, XK_KP_5, false},
      {0, XK_BackSpace, true},
      {S, XK_Home, false},
      {0, XK_a, false},
      {0, XK_period, false},
      {0, XK_E, false}}},
    {"Float",
     KwFloatTextField,
     {{0, XK_period, true},
      {S, XK_period, false},
      {0, XK_E, true},
      {S, XK_E, true},
      {C, XK_E, false},
      {0, XK_KP_Decimal, true},
      {S, XK_KP_Up, true},
      {0, XK_5, true},
      {0, XK_Delete, true},
      {0, XK_a, false}}},
    {"Timecode",
     KwTimecodeTextField,
     {{0, XK_5, true},
      {C | A, XK_5, true},
      {0, XK_colon, true},
      {S, XK_semicolon, true},
      {A, XK_KP_3, true},
      {0, XK_Home, true},
      {C, XK_Home, false},
      {0, XK_a, false},
      {0, XK_minus, false}}},
};

class FieldFocus : public ShortCutFixture, public ::testing::WithParamInterface<FieldCase> {};

// While the field has the focus exactly the short-cuts of its key classes lose their
// accelerator and text; the others are not even refreshed (their stale text stays). Leaving the
// field brings the lost ones back.
TEST_P(FieldFocus, takesOffTheKeysTheFieldNeedsAndRestoresThem) {
    const FieldCase& c = GetParam();
    std::vector<Widget> buttons;
    int kept = 0;
    for (size_t i = 0; i < c.keys.size(); ++i) {
        std::string name = "key" + std::to_string(i);
        buttons.push_back(addButton((name + "Btn").c_str()));
        KwAddShortCut(name.c_str(), c.keys[i].keysym, c.keys[i].modifiers);
        KwAttachShortCutWidget(name.c_str(), buttons.back(), true);
        // Has to come after attaching, which writes the real text and would overwrite the planted
        // one.
        setAcceleratorText(buttons.back(), "stale");
        kept += c.keys[i].lost ? 0 : 1;
    }
    int installed = KwAcceleratorEntryCount(shell);
    // Every entry starts with a working accelerator. The counts below are compared with this
    // number, so the test stops here if it is wrong.
    ASSERT_EQ(installed, int(c.keys.size()));
    KwWatchTextFieldFocus(field, c.type);
    focusField(field);
    for (size_t i = 0; i < c.keys.size(); ++i)
        EXPECT_EQ(acceleratorText(buttons[i]), c.keys[i].lost ? "" : "stale") << "key " << i;
    // For the general field, 7 accelerators are installed and 4 keys are marked lost, so 3 must
    // remain.
    EXPECT_EQ(KwAcceleratorEntryCount(shell), kept);

    // Moving the focus to the button makes the field lose it, which triggers the restoring.
    XmProcessTraversal(save, XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    for (size_t i = 0; i < c.keys.size(); ++i) {
        // A restored entry shows its proper text and not the planted one, since restoring
        // refreshes it; entries that were not taken off still read "stale".
        std::string shown = KwShortCutText(c.keys[i].modifiers, c.keys[i].keysym).chars();
        EXPECT_EQ(acceleratorText(buttons[i]), c.keys[i].lost ? shown : "stale") << "key " << i;
    }
    EXPECT_EQ(KwAcceleratorEntryCount(shell), installed);
    KtDArray<bool> disabled = KwShortCutDisabledStates();
    for (int i = 0; i < disabled.count(); ++i)
        EXPECT_FALSE(disabled[i]) << "key " << i;
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldFocus, ::testing::ValuesIn(fieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(ShortCutFixture, aFieldThatIsNotEditableChangesNothing) {
    Widget entry = addButton("plainEntry");
    KwAddShortCut("plain", XK_a, 0);
    KwAttachShortCutWidget("plain", save, true);
    KwAttachShortCutWidget("plain", entry, false);
    // A general field would take the plain A if it could be edited, so the text and accelerator
    // that remain are due to this line.
    XmTextFieldSetEditable(field, False);
    KwWatchTextFieldFocus(field, KwGeneralTextField);
    focusField(field);
    EXPECT_EQ(acceleratorText(entry), "A");
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 1);
    EXPECT_FALSE(KwShortCutDisabledStates()[0]);
}

// Focused twice without losing the focus, a field that is then destroyed restores once; the
// debug lines name the widget path, also one far longer than a line's buffer.
TEST_F(ShortCutFixture, aFieldFocusedTwiceRestoresOnceWhenDestroyed) {
    ScratchDir dir;
    // The log file is a setting of the whole process. The old one is kept and put back before the
    // scratch directory is removed.
    KtStr oldLog = KtLogFile();
    KtSetLogFile(KtStr(dir.file("short.log").c_str()));
    KwSetShortCutDebug(true);
    std::string longName(3000, 'x');
    Widget deep = XmCreateTextField(form, const_cast<char*>(longName.c_str()), nullptr, 0);
    XtManageChild(deep);
    Widget entry = addButton("plainEntry");
    KwAddShortCut("plain", XK_a, 0);
    KwAttachShortCutWidget("plain", save, true);
    KwAttachShortCutWidget("plain", entry, false);
    KwWatchTextFieldFocus(deep, KwGeneralTextField);
    focusField(deep);
    // Runs the focus callbacks by hand while the field already has the focus, giving a second gain
    // without a loss between.
    XmAnyCallbackStruct call = {XmCR_FOCUS, nullptr};
    XtCallCallbacks(deep, XmNfocusCallback, &call);
    EXPECT_TRUE(KwShortCutDisabledStates()[0]);
    // The field is destroyed while its switch is on. No ordinary loss of focus turns it off, so
    // the destruction has to do the restoring.
    XtDestroyWidget(deep);
    kwtest::waitIdle();
    KwSetShortCutDebug(false);
    KtSetLogFile(oldLog);
    EXPECT_FALSE(KwShortCutDisabledStates()[0]);
    EXPECT_EQ(acceleratorText(entry), "A");

    std::string log = testsupport::readWhole(dir.file("short.log"));
    auto countOf = [&log](const std::string& what) {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    // Two lines for the two focus calls and one for the restore on destruction; a second restore
    // would make four.
    EXPECT_EQ(countOf("short cuts: "), 3) << log;
    // The name of 3000 characters fills the line, so the closing words are cut off while the start
    // of the path is still there.
    EXPECT_EQ(countOf("lost focus"), 0) << "a cut line ends before its text";
    EXPECT_EQ(countOf("short cuts: " + std::string(kwtest::topLevel() ? XtName(kwtest::topLevel()) : "") +
                      "->shortCutShell->shortCutForm->xxx"),
              3);
}

TEST_F(ShortCutFixture, debugLinesNameTheFieldPathOutermostFirst) {
    ScratchDir dir;
    KtStr oldLog = KtLogFile();
    KtSetLogFile(KtStr(dir.file("short.log").c_str()));
    KwSetShortCutDebug(true);
    KwWatchTextFieldFocus(field, KwIntegerTextField);
    focusField(field);
    XmProcessTraversal(save, XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // The percent signs arrive as an argument and must reach the log unchanged, so the finished
    // text may not be used as a format again.
    KwShortCutDebug("%s", "%s%s%n");
    KwSetShortCutDebug(false);
    // The scratch file is still the log here, so the missing text shows that the debug switch
    // stopped it and not the change of file.
    KwShortCutDebug("not logged");
    KtSetLogFile(oldLog);
    std::string log = testsupport::readWhole(dir.file("short.log"));
    std::string path = std::string(XtName(kwtest::topLevel())) + "->shortCutShell->shortCutForm->valueText";
    EXPECT_NE(log.find("short cuts: " + path + " obtained focus, disabling subset of shortcuts."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("short cuts: " + path + " lost focus, restoring subset of shortcuts."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("short cuts: %s%s%n"), std::string::npos) << log;
    EXPECT_EQ(log.find("not logged"), std::string::npos);
}

} // namespace
