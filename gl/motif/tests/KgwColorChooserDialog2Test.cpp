// The colour chooser on the private X server: its fields found by name after create and
// setColor, keystrokes in the hexadecimal fields kept or refused by the check (each kept one
// calling changed), HSV text ignored when out of range or unchanged, the arrows, the window
// manager's close and Escape acting as Cancel, and OK and Apply handing the chosen colour over.
#include "gl/motif/tests/KgwEventLoop.h"
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <functional>
#include <string>

#include "gl/motif/KgwColorChooserDialog2.h"
#include "widgets/KwTextField.h"

namespace {

using kgwtest::pump;
using kgwtest::runUntil;

std::string text(Widget dialog, const char* name) {
    return KwTextFieldGetString(kwtest::find(dialog, name)).chars();
}

struct Counts {
    int changed = 0, cancel = 0, ok = 0, apply = 0;
    uint32_t okColour = 0, applyColour = 0;
};

class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        chooser = std::make_unique<KgwColorChooserDialog2>();
        chooser->setClientData(&counts);
        chooser->changedCallback.function = [](KgwColorChooserDialog2*, void* d) {
            ++static_cast<Counts*>(d)->changed;
        };
        chooser->create(kwtest::topLevel(), "colorChooser");
    }
    void TearDown() override {
        chooser.reset();
        pump(20);
    }
    void showIt() {
        chooser->show();
        ASSERT_TRUE(runUntil([&] {
            return chooser->hexagon.mainWindow.isGLInitialized() &&
                   chooser->currentSwatch.mainWindow.isGLInitialized();
        }));
        pump(50);
    }
    Counts counts;
    std::unique_ptr<KgwColorChooserDialog2> chooser;
};

TEST_F(ChooserTest, FieldsReadAsTheColourAfterCreateAndSetColor) {
    Widget d = chooser->dialog;
    ASSERT_TRUE(chooser->isCreated());
    EXPECT_FALSE(chooser->isVisible());
    const struct {
        uint32_t colour;
        const char *hue, *sat, *val, *r, *g, *b;
    } cases[] = {{0xffffff, "0.000", "0.000", "1.000", "0xff", "0xff", "0xff"},
                 {0x0000ff, "0.000", "1.000", "1.000", "0xff", "0x00", "0x00"},
                 {0x00ff00, "0.333", "1.000", "1.000", "0x00", "0xff", "0x00"},
                 {0x808080, "0.000", "0.000", "0.502", "0x80", "0x80", "0x80"}};
    bool first = true;
    for (const auto& c : cases) {
        if (!first)
            chooser->setColor(c.colour);
        first = false;
        EXPECT_EQ(c.hue, text(d, "hueText")) << std::hex << c.colour;
        EXPECT_EQ(c.sat, text(d, "satText")) << std::hex << c.colour;
        EXPECT_EQ(c.val, text(d, "valText")) << std::hex << c.colour;
        EXPECT_EQ(c.r, text(d, "rText")) << std::hex << c.colour;
        EXPECT_EQ(c.g, text(d, "gText")) << std::hex << c.colour;
        EXPECT_EQ(c.b, text(d, "bText")) << std::hex << c.colour;
        EXPECT_EQ(c.colour, chooser->color());
        EXPECT_EQ(c.colour, chooser->currentSwatch.mainWindow.clearColor);
    }
    EXPECT_EQ(0u, counts.changed) << "setColor calls no callback";
    for (const char* button : {"OK", "Apply", "Cancel"})
        EXPECT_TRUE(XtIsManaged(kwtest::find(d, button))) << button;
    chooser->removeApplyButton();
    chooser->removeCancelButton();
    EXPECT_FALSE(XtIsManaged(kwtest::find(d, "Apply")));
    EXPECT_FALSE(XtIsManaged(kwtest::find(d, "Cancel")));
    EXPECT_TRUE(XtIsManaged(kwtest::find(d, "OK")));
    EXPECT_EQ(0xffffffu, chooser->storedSwatch.mainWindow.clearColor);
    // Red: the value ramp runs from black to red.
    chooser->setColor(0x0000ff);
    EXPECT_EQ(0.0f, chooser->valStops[0].red);
    EXPECT_EQ(1.0f, chooser->valStops[1].red);
    EXPECT_EQ(0.0f, chooser->valStops[1].green);
}

TEST_F(ChooserTest, TheHexCheckKeepsOrRefusesKeystrokes) {
    struct {
        const char* text;
        bool allowed;
    } cases[] = {{"0xff", true},         {"0xf", true},  {"0x", true},
                 {"0X", true},           {"0", true},    {"", false},
                 {"0x1g", false},        {"100", false}, {"-1", false},
                 {"0x1000000ff", false}, {"ff", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.allowed, KgwColorChooserDialog2::hexFieldTextAllowed(KtStr(c.text))) << c.text;

    showIt();
    Widget red = kwtest::find(chooser->dialog, "rText");
    XmProcessTraversal(red, XmTRAVERSE_CURRENT);
    XmTextFieldSetInsertionPosition(red, XmTextFieldGetLastPosition(red));
    // Deleting 0xff from the end down to 0: each kept keystroke calls changed once.
    const char* expected[] = {"0xf", "0x", "0"};
    for (int i = 0; i < 3; ++i) {
        const int before = counts.changed;
        kwtest::pressKey(red, XK_BackSpace);
        ASSERT_TRUE(runUntil([&] { return text(chooser->dialog, "rText") == expected[i]; }))
            << text(chooser->dialog, "rText");
        EXPECT_EQ(before + 1, counts.changed);
    }
    EXPECT_EQ(0x00ffff00u, chooser->color()) << "a field without a number counts as 0";
    const int before = counts.changed;
    kwtest::pressKey(red, XK_BackSpace); // would leave it empty: refused
    pump(50);
    EXPECT_EQ("0", text(chooser->dialog, "rText"));
    EXPECT_EQ(before, counts.changed);
    kwtest::pressKey(red, XK_x);
    kwtest::pressKey(red, XK_1);
    kwtest::pressKey(red, XK_g); // 0x1g: refused
    ASSERT_TRUE(runUntil([&] { return text(chooser->dialog, "rText") == "0x1"; }));
    pump(30);
    EXPECT_EQ("0x1", text(chooser->dialog, "rText"));
    EXPECT_EQ(0x00ffff01u, chooser->color());
}

TEST_F(ChooserTest, HsvTextArrowsAndWindowClose) {
    showIt();
    Widget hue = kwtest::find(chooser->dialog, "hueText");
    const uint32_t colour = chooser->color();
    for (const char* ignored : {"2", "abc", "0.000"}) {
        XmTextFieldSetString(hue, const_cast<char*>(ignored));
        EXPECT_EQ(colour, chooser->color()) << ignored;
    }
    EXPECT_EQ(0, counts.changed);

    chooser->setColor(0x00ff00);
    XtCallCallbacks(kwtest::find(chooser->dialog, "fromCurrentArrowBtn"), XmNactivateCallback,
                    nullptr);
    EXPECT_EQ(0x00ff00u, chooser->storedSwatch.mainWindow.clearColor);
    EXPECT_EQ(0, counts.changed) << "the up arrow calls nothing";
    chooser->setColor(0x0000ff);
    XtCallCallbacks(kwtest::find(chooser->dialog, "toCurrentArrowBtn"), XmNactivateCallback,
                    nullptr);
    EXPECT_EQ(0x00ff00u, chooser->color());
    EXPECT_EQ(1, counts.changed);

    // The window manager's close is Cancel, which by default hides the dialog.
    ASSERT_TRUE(chooser->isVisible());
    kwtest::closeWindow(XtParent(chooser->dialog));
    ASSERT_TRUE(runUntil([&] { return !chooser->isVisible(); }));
    chooser->cancelCallback.function = [](KgwColorChooserDialog2*, void* d) {
        ++static_cast<Counts*>(d)->cancel;
    };
    chooser->show();
    pump(50);
    kwtest::closeWindow(XtParent(chooser->dialog));
    ASSERT_TRUE(runUntil([&] { return counts.cancel == 1; }));
    EXPECT_TRUE(chooser->isVisible());

    // Escape is Cancel too, wherever the focus is in the dialog.
    kwtest::pressKey(hue, XK_Escape);
    ASSERT_TRUE(runUntil([&] { return counts.cancel == 2; }));
}

// OK and Apply pressed for real: each callback receives the chosen colour; the owner's OK
// hides the dialog (as the 3D view's background colour does), Apply leaves it up.
TEST_F(ChooserTest, OKAndApplyHandTheChosenColourToTheirCallbacks) {
    chooser->okCallback.function = [](KgwColorChooserDialog2* dialog, void* d) {
        Counts* c = static_cast<Counts*>(d);
        ++c->ok;
        c->okColour = dialog->color();
        dialog->hide();
    };
    chooser->applyCallback.function = [](KgwColorChooserDialog2* dialog, void* d) {
        Counts* c = static_cast<Counts*>(d);
        ++c->apply;
        c->applyColour = dialog->color();
    };
    showIt();
    chooser->setColor(0x336699);
    kwtest::click(chooser->applyButton);
    ASSERT_TRUE(runUntil([&] { return counts.apply == 1; }));
    EXPECT_EQ(0x336699u, counts.applyColour);
    EXPECT_EQ(0, counts.ok);
    pump(50);
    EXPECT_TRUE(chooser->isVisible()) << "Apply keeps the dialog up";

    // A colour typed into the red field is the one OK hands over.
    Widget red = kwtest::find(chooser->dialog, "rText");
    XmTextFieldSetString(red, const_cast<char*>("0xc0"));
    chooser->applyRGBTexts();
    kwtest::click(chooser->okButton);
    ASSERT_TRUE(runUntil([&] { return counts.ok == 1; }));
    EXPECT_EQ(0x3366c0u, counts.okColour);
    EXPECT_EQ(1, counts.apply);
    ASSERT_TRUE(runUntil([&] { return !chooser->isVisible(); })) << "OK closes the dialog";
    EXPECT_EQ(0, counts.cancel);
}

} // namespace
