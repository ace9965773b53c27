// The axes and render-style dialogs of the 3D view on real widgets: widget names, values before and
// after creation, clamping, silent setters, one callback per real click or typed size, the two
// buttons, the shells' window-manager hints, the radio box's one chosen and one any-change
// callback per change, and fields set before the callbacks run.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/MwmUtil.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <map>
#include <string>
#include <vector>

#include "widgets/KwAxesDialog.h"
#include "widgets/KwRenderDialog.h"

namespace {

// Drives the axes dialog and the render-style dialog on real widgets and checks that their stored
// state and their controls agree in both directions. Values go in through setters, before or after
// creation, and are read back through getters, public fields and toggle states. User changes go in
// as real clicks and keys, and a counter or record handed over as user data shows which callbacks
// ran. Each test builds its own dialog on the common top-level shell, and shows it before sending
// any input.
struct OptionDialogFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    // GoogleTest calls this even when SetUp ended the test early, hence the check for an
    // application. The test's dialog is already destroyed at this point, and the wait lets the
    // events it left behind be handled before the next test.
    void TearDown() override {
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    static bool isSet(Widget toggle) { return XmToggleButtonGetState(toggle) != 0; }
    // The function hint belongs to the shell, while the dialog style is a resource of the bulletin
    // board inside it, so two widgets are asked. The pointer types matter: XtVaGetValues writes as
    // many bytes as the resource has, an int for the first and one byte for the second.
    static void shellHints(KwDialogBase& dialog, int* functions, unsigned char* style) {
        XtVaGetValues(dialog.shell(), XmNmwmFunctions, functions, nullptr);
        XtVaGetValues(dialog.dialogWidget(), XmNdialogStyle, style, nullptr);
    }
};

// One counter for each callback of the axes dialog. The address is registered as the user data of
// all three, and each callback raises its own member.
struct AxesCalls {
    int changed = 0, displayAll = 0, clearAll = 0;
};

TEST_F(OptionDialogFixture, axesValuesBeforeCreationAreStoredAndClamped) {
    KwAxesDialog dialog;
    EXPECT_FALSE(dialog.isCreated());
    EXPECT_EQ(60, dialog.sizePercent());
    EXPECT_FALSE(dialog.displayGlobal());
    EXPECT_FALSE(dialog.labelGlobal());
    EXPECT_FALSE(dialog.labelBody());
    EXPECT_FALSE(dialog.displayHidden());
    // Sizes are limited to 1 to 1000 even while there is no control to do it: 0 becomes 1 and 5000
    // becomes 1000. The 250 set last is in range, and must still be there once the control exists.
    dialog.setSizePercent(0);
    EXPECT_EQ(1, dialog.sizePercent());
    dialog.setSizePercent(5000);
    EXPECT_EQ(1000, dialog.sizePercent());
    dialog.setSizePercent(250);
    dialog.setLabelGlobal(true);
    dialog.setDisplayHidden(true);
    EXPECT_TRUE(dialog.labelGlobal());
    EXPECT_TRUE(dialog.displayHidden());

    dialog.create(kwtest::topLevel(), "axesDialog");
    EXPECT_TRUE(dialog.isCreated());
    // X resource files match widgets by name, so renaming one of these would silently detach the
    // settings written for it.
    const char* names[] = {"globalFrame",         "globalFrameTitle",  "globalForm",
                           "displayGlobalToggle", "labelGlobalToggle", "bodyFrame",
                           "bodyFrameTitle",      "bodyForm",          "topForm",
                           "displayAllBtn",       "clearAllBtn",       "toggleForm",
                           "labelBodyToggle",     "dispHiddenToggle",  "scaleText"};
    for (const char* name : names)
        EXPECT_NE(nullptr, kwtest::find(dialog.dialogWidget(), name)) << name;
    // Display-global was not set above and starts off. The other two toggles must show the values
    // that were stored before they existed.
    EXPECT_FALSE(isSet(kwtest::find(dialog.dialogWidget(), "displayGlobalToggle")));
    EXPECT_TRUE(isSet(kwtest::find(dialog.dialogWidget(), "labelGlobalToggle")));
    EXPECT_TRUE(isSet(kwtest::find(dialog.dialogWidget(), "dispHiddenToggle")));
    EXPECT_EQ(250, dialog.sizePercent());
    EXPECT_EQ(1, dialog.sizeControl().minimum());
    EXPECT_EQ(1000, dialog.sizeControl().maximum());

    // Once created the getters read the controls.
    XmToggleButtonSetState(kwtest::find(dialog.dialogWidget(), "labelBodyToggle"), True, False);
    // The last argument of the call above is False, so the toggle reported nothing. The getter can
    // know the new state only by asking the widget.
    EXPECT_TRUE(dialog.labelBody());
    XmToggleButtonSetState(kwtest::find(dialog.dialogWidget(), "labelGlobalToggle"), False, False);
    EXPECT_FALSE(dialog.labelGlobal());

    int functions = 0;
    unsigned char style = 0;
    shellHints(dialog, &functions, &style);
    EXPECT_EQ(-2, functions); // resizable
    EXPECT_EQ(XmDIALOG_MODELESS, style);
    EXPECT_STREQ("Axis Options", dialog.title().chars());
}

TEST_F(OptionDialogFixture, axesReportEveryUserChangeOnceAndSettersNever) {
    KwAxesDialog dialog;
    AxesCalls calls;
    dialog.setChangedCallback([](KuAxesDialog*, void* d) { ++static_cast<AxesCalls*>(d)->changed; },
                              &calls);
    dialog.setDisplayAllCallback(
        [](KuAxesDialog*, void* d) { ++static_cast<AxesCalls*>(d)->displayAll; }, &calls);
    dialog.setClearAllCallback(
        [](KuAxesDialog*, void* d) { ++static_cast<AxesCalls*>(d)->clearAll; }, &calls);
    dialog.create(kwtest::topLevel(), "axesDialog");
    // Real pointer and key events need windows on the screen, so the dialog is shown and settled
    // before any input is sent.
    dialog.show();
    kwtest::waitIdle();

    dialog.setDisplayGlobal(true);
    dialog.setLabelGlobal(true);
    dialog.setLabelBody(true);
    dialog.setDisplayHidden(true);
    dialog.setSizePercent(300);
    // Four toggles and the size were changed by setters, and none of the five may count as a user
    // change.
    EXPECT_EQ(0, calls.changed);
    EXPECT_TRUE(isSet(kwtest::find(dialog.dialogWidget(), "displayGlobalToggle")));
    EXPECT_EQ(300, dialog.sizePercent());
    // XmTextFieldGetString returns a copy that the caller must release with XtFree. It shows that
    // the setter reached the visible text as well as the stored number.
    char* text = XmTextFieldGetString(dialog.sizeControl().textField());
    EXPECT_STREQ("300", text);
    XtFree(text);

    // A running total, so each click must add exactly one call. The setters left all four toggles
    // on, which is why the clicks turn them off.
    int expected = 0;
    for (const char* name :
         {"displayGlobalToggle", "labelGlobalToggle", "labelBodyToggle", "dispHiddenToggle"}) {
        kwtest::click(kwtest::find(dialog.dialogWidget(), name));
        EXPECT_EQ(++expected, calls.changed) << name;
    }
    EXPECT_FALSE(dialog.displayGlobal());
    EXPECT_FALSE(dialog.labelGlobal());
    EXPECT_FALSE(dialog.labelBody());
    EXPECT_FALSE(dialog.displayHidden());

    // Keys go to the window with the input focus, so the shell needs it first and the text field
    // must then be made current within the shell.
    kwtest::focusShell(dialog.shell());
    XmProcessTraversal(dialog.sizeControl().textField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // The field still holds 300; unless it were emptied, the digits typed next would join the old
    // text.
    XmTextFieldSetString(dialog.sizeControl().textField(), const_cast<char*>(""));
    kwtest::typeText("125");
    kwtest::typeKey(XK_Return);
    // Emptying the field, typing three digits and pressing Return add a single call between them:
    // a size is reported when it is entered, not at each character.
    EXPECT_EQ(++expected, calls.changed);
    EXPECT_EQ(125, dialog.sizePercent());

    // The two buttons have callbacks of their own. One click and two clicks must show up in the
    // matching counters and leave the count of changes as it was.
    kwtest::click(kwtest::find(dialog.dialogWidget(), "displayAllBtn"));
    kwtest::click(kwtest::find(dialog.dialogWidget(), "clearAllBtn"));
    kwtest::click(kwtest::find(dialog.dialogWidget(), "clearAllBtn"));
    EXPECT_EQ(1, calls.displayAll);
    EXPECT_EQ(2, calls.clearAll);
    EXPECT_EQ(expected, calls.changed);

    kwtest::click(dialog.cancelButton()); // Close hides
    EXPECT_FALSE(dialog.isShown());
}

// What the render dialog's callbacks saw: the callback's name and the field it reports.
struct RenderSeen {
    std::vector<std::string> calls;
    // Shadings are 0, 1 and 2, so -1 means that no shading callback has run since the record was
    // reset.
    int shadingAtCall = -1;
    // False is also a real answer, so this has a meaning only when the call list shows that an
    // option's callback ran.
    bool optionAtCall = false;
};

// The callbacks receive the dialog's user data untyped. The cast holds as long as the dialog was
// given a RenderSeen through setUserData().
RenderSeen* seenOf(void* data) {
    return static_cast<RenderSeen*>(data);
}

TEST_F(OptionDialogFixture, renderDefaultsAndWindowManagerHints) {
    KwRenderDialog dialog;
    EXPECT_EQ(0, dialog.shading);
    EXPECT_FALSE(dialog.wireFraming);
    EXPECT_FALSE(dialog.xRay);
    EXPECT_TRUE(dialog.backfaceRemoval);
    EXPECT_TRUE(dialog.flexiblePolygons);
    EXPECT_FALSE(dialog.dynamicNormals);
    dialog.setTitle("Rendering");
    dialog.create(kwtest::topLevel(), "renderDialog");
    // The toggles must mirror the defaults checked above: shading 0 is the smooth toggle, backface
    // removal is shown by cullingToggle and dynamic normals by flexNormToggle.
    const std::map<std::string, bool> initial = {
        {"smoothToggle", true},        {"flatToggle", false},  {"boxToggle", false},
        {"boundingWireToggle", false}, {"xRayToggle", false},  {"flexibleToggle", true},
        {"flexNormToggle", false},     {"cullingToggle", true}};
    for (const auto& [name, set] : initial) {
        Widget toggle = kwtest::find(dialog.dialogWidget(), name.c_str());
        // A missing toggle has to end the test here, since the next line reads the widget's state.
        ASSERT_NE(nullptr, toggle) << name;
        EXPECT_EQ(set, isSet(toggle)) << name;
    }
    EXPECT_NE(nullptr, kwtest::find(dialog.dialogWidget(), "radioBox"));
    EXPECT_NE(nullptr, kwtest::find(dialog.dialogWidget(), "separator"));
    int functions = 0;
    unsigned char style = 0;
    shellHints(dialog, &functions, &style);
    // Taken as a bit mask, -20 is the complement of 19, which is 1 + 2 + 16. It therefore lacks
    // the resize bit (2) that is present in the -2 of the axes dialog.
    EXPECT_EQ(-20, functions); // not resizable
    EXPECT_EQ(XmDIALOG_MODELESS, style);
    EXPECT_STREQ("Rendering", dialog.title().chars());

    // Choosing a shading from code has to move the radio box as a click does: toggle 2 goes on and
    // toggle 0, on by default, goes off.
    dialog.setShading(2);
    dialog.setXRay(true);
    dialog.setBackfaceRemoval(false);
    EXPECT_TRUE(isSet(dialog.shadingToggle(2)));
    EXPECT_FALSE(isSet(dialog.shadingToggle(0)));
    EXPECT_TRUE(isSet(kwtest::find(dialog.dialogWidget(), "xRayToggle")));
    EXPECT_FALSE(isSet(kwtest::find(dialog.dialogWidget(), "cullingToggle")));
}

TEST_F(OptionDialogFixture, renderChangesSetTheFieldThenCallTheirOwnAndTheAnyChangeCallback) {
    KwRenderDialog dialog;
    RenderSeen seen;
    // This dialog has one user data pointer for all its callbacks, where the axes dialog takes one
    // with each.
    dialog.setUserData(&seen);
    // Each of these callbacks notes its name and then the dialog's field as it is at that moment.
    // A dialog that called first and stored afterwards would leave the old value in the record.
    dialog.smoothShadedChosen = [](KwRenderDialog* d, void* u, XtPointer) {
        seenOf(u)->calls.push_back("smooth");
        seenOf(u)->shadingAtCall = d->shading;
    };
    dialog.flatShadedChosen = [](KwRenderDialog* d, void* u, XtPointer) {
        seenOf(u)->calls.push_back("flat");
        seenOf(u)->shadingAtCall = d->shading;
    };
    dialog.boundingBoxChosen = [](KwRenderDialog* d, void* u, XtPointer) {
        seenOf(u)->calls.push_back("box");
        seenOf(u)->shadingAtCall = d->shading;
    };
    dialog.wireFramingChanged = [](KwRenderDialog* d, void* u, XtPointer) {
        seenOf(u)->calls.push_back("wire");
        seenOf(u)->optionAtCall = d->wireFraming;
    };
    dialog.xRayChanged = [](KwRenderDialog* d, void* u, XtPointer) {
        seenOf(u)->calls.push_back("xray");
        seenOf(u)->optionAtCall = d->xRay;
    };
    dialog.backfaceRemovalChanged = [](KwRenderDialog* d, void* u, XtPointer) {
        seenOf(u)->calls.push_back("backface");
        seenOf(u)->optionAtCall = d->backfaceRemoval;
    };
    dialog.flexiblePolygonsChanged = [](KwRenderDialog* d, void* u, XtPointer) {
        seenOf(u)->calls.push_back("flexible");
        seenOf(u)->optionAtCall = d->flexiblePolygons;
    };
    // Dynamic normals has no callback of its own: it is skipped.
    dialog.anyChange = [](KwRenderDialog*, void* u, XtPointer call) {
        // The sign comes from the clicked toggle's own event data. A shading click also switches
        // another toggle off, and the tables below allow no "any-" for that one.
        seenOf(u)->calls.push_back(static_cast<XmToggleButtonCallbackStruct*>(call)->set ? "any+"
                                                                                         : "any-");
    };
    dialog.create(kwtest::topLevel(), "renderDialog");
    dialog.show();
    kwtest::waitIdle();

    // The calls are listed in the order they must arrive, the specific callback before the general
    // one. The shading column is checked for option rows too, where it has to stay at 0.
    struct Click {
        const char* toggle;
        std::vector<std::string> calls;
        bool isShading;
        int shading;
        bool option; // the option's field when its callback ran
    } clicks[] = {
        {"flatToggle", {"flat", "any+"}, true, 1, false},
        {"boxToggle", {"box", "any+"}, true, 2, false},
        {"smoothToggle", {"smooth", "any+"}, true, 0, false},
        {"boundingWireToggle", {"wire", "any+"}, false, 0, true},
        {"xRayToggle", {"xray", "any+"}, false, 0, true},
        {"cullingToggle", {"backface", "any-"}, false, 0, false},
        {"flexibleToggle", {"flexible", "any-"}, false, 0, false},
        {"flexNormToggle", {"any+"}, false, 0, false},
    };
    // The rows depend on their order, because each click starts from the state the last one left.
    // Flat, box and smooth end at shading 0, as the option rows expect, and culling and flexible
    // go off because they start on.
    for (const Click& c : clicks) {
        // The record is overwritten in place, so the address the dialog holds as user data remains
        // valid.
        seen = RenderSeen();
        kwtest::click(kwtest::find(dialog.dialogWidget(), c.toggle));
        EXPECT_EQ(c.calls, seen.calls) << c.toggle;
        EXPECT_EQ(c.shading, dialog.shading) << c.toggle;
        if (c.isShading) {
            EXPECT_EQ(c.shading, seen.shadingAtCall) << c.toggle;
        } else if (c.calls.size() == 2) {
            // Rows with two calls had an option callback that filled this in. The dynamic normals
            // row has one call and is left out; its field is checked after the loop.
            EXPECT_EQ(c.option, seen.optionAtCall) << c.toggle;
        }
    }
    EXPECT_TRUE(dialog.wireFraming);
    EXPECT_TRUE(dialog.xRay);
    EXPECT_FALSE(dialog.backfaceRemoval);
    EXPECT_FALSE(dialog.flexiblePolygons);
    EXPECT_TRUE(dialog.dynamicNormals);
    // Clicking the chosen shading again changes nothing.
    seen = RenderSeen();
    // The last shading row left toggle 0 chosen. An empty list shows that neither the smooth
    // callback nor the general one runs for a choice that stays the same.
    kwtest::click(dialog.shadingToggle(0));
    EXPECT_TRUE(seen.calls.empty());
    dialog.hide();
}

} // namespace
