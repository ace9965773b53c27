// Icons take the colours of their widget (read back from the pixmaps), a set made for one
// kind of button serves the next as it is, the application icon's _NET_WM_ICON layout, and
// the reports of XPM data that does not convert.
#include <gtest/gtest.h>

#include <ostream>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "widgets/KwIconPixmaps.h"
#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Foreground at (0, 0), background ("none") at (1, 0), top shadow at (2, 0), bottom at (3, 0).
const char* const probe[] = {
    "4 1 4 1", "  c none", ". c foreground", "o c topShadowColor", "x c bottomShadowColor", ". ox"};
// Has the bottom shadow colour at (0, 0), where the normal picture has the foreground, so reading
// that one pixel tells the two pictures apart.
const char* const probeInsensitive[] = {"4 1 2 1", "  c none", "x c bottomShadowColor", "x   "};

// Fetches a fixed area of 4 by 1 pixels, so the pixmap must be at least that large, with x from 0
// to 3 and y 0. The value can be compared directly with a colour resource.
unsigned long pixelAt(Pixmap pixmap, int x, int y) {
    XImage* image = XGetImage(kwtest::display(), pixmap, 0, 0, 4, 1, AllPlanes, ZPixmap);
    unsigned long value = XGetPixel(image, x, y);
    XDestroyImage(image);
    return value;
}

struct IconFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("iconForm"), nullptr, 0);
        button = XmCreatePushButton(form, const_cast<char*>("iconBtn"), nullptr, 0);
        toggle = XmCreateToggleButton(form, const_cast<char*>("iconToggle"), nullptr, 0);
        Widget top = kwtest::topLevel();
        // Background, foreground and armed colour all differ, so a picture drawn in the wrong one
        // is noticed. They must be set before applyTo(), which makes the pictures in the colours
        // of the widget.
        for (Widget w : {button, toggle})
            XtVaSetValues(w, XmNbackground, KwStringToPixel(top, "#c03020"), XmNforeground,
                          KwStringToPixel(top, "#2040a0"), XmNarmColor,
                          KwStringToPixel(top, "#10e010"), nullptr);
    }
    void TearDown() override {
        // Null when SetUp ended early. Destroying the form destroys the button and the toggle with
        // it.
        if (form)
            XtDestroyWidget(form);
    }
    // Only for resources of type Pixel: Xt writes the value through the address, so the variable
    // must have the size of the resource.
    Pixel resource(Widget w, const char* name) {
        Pixel p = 0;
        XtVaGetValues(w, name, &p, nullptr);
        return p;
    }
    Widget form = nullptr, button = nullptr, toggle = nullptr;
};

TEST_F(IconFixture, picturesAreDrawnInTheWidgetsColours) {
    KwIconPixmaps set(probe, "probe.xpm", probeInsensitive, "probei.xpm");
    set.applyTo(button);
    ASSERT_NE(set.normalPixmap(), 0u);
    Pixel top = 0, bottom = 0;
    Colormap colormap = 0;
    XtVaGetValues(button, XmNcolormap, &colormap, nullptr);
    // The expected shadows are those Motif derives from the button's background, computed here in
    // its own colormap. The null arguments are colours not needed.
    XmGetColors(XtScreen(button), colormap, resource(button, XmNbackground), nullptr, &top, &bottom,
                nullptr);
    EXPECT_EQ(pixelAt(set.normalPixmap(), 0, 0), resource(button, XmNforeground));
    EXPECT_EQ(pixelAt(set.normalPixmap(), 1, 0), resource(button, XmNbackground));
    EXPECT_EQ(pixelAt(set.normalPixmap(), 2, 0), top);
    EXPECT_EQ(pixelAt(set.normalPixmap(), 3, 0), bottom);
    // The armed picture stands on the pressed button's colour.
    ASSERT_NE(set.armedPixmap(), 0u);
    // Only the "none" pixels change to the armed colour; the foreground stays the same.
    EXPECT_EQ(pixelAt(set.armedPixmap(), 1, 0), resource(button, XmNarmColor));
    EXPECT_EQ(pixelAt(set.armedPixmap(), 0, 0), resource(button, XmNforeground));
    EXPECT_EQ(pixelAt(set.insensitivePixmap(), 0, 0), bottom);

    // Xt stores labelType as a single byte, so a wider variable would be filled only in part.
    unsigned char labelType = 0;
    Pixmap label = 0, arm = 0, insensitive = 0;
    XtVaGetValues(button, XmNlabelType, &labelType, XmNlabelPixmap, &label, XmNarmPixmap, &arm,
                  XmNlabelInsensitivePixmap, &insensitive, nullptr);
    // The button shows its pixmaps only with this label type; with the string type it would show
    // its text.
    EXPECT_EQ(labelType, XmPIXMAP);
    EXPECT_EQ(label, set.normalPixmap());
    EXPECT_EQ(arm, set.armedPixmap());
    EXPECT_EQ(insensitive, set.insensitivePixmap());
}

TEST_F(IconFixture, aSetMadeForAToggleGivesAPushButtonNoArmedPicture) {
    KwIconPixmaps set(probe, "probe.xpm", probeInsensitive, "probei.xpm");
    // Remembered to compare with later, since this set is built without select pictures and must
    // leave the toggle's resource as it was.
    Pixmap before = 0;
    XtVaGetValues(toggle, XmNselectPixmap, &before, nullptr);
    set.applyTo(toggle);
    Pixmap select = 0;
    XtVaGetValues(toggle, XmNselectPixmap, &select, nullptr);
    EXPECT_EQ(select, before); // no select pictures: untouched
    Pixmap normal = set.normalPixmap();
    set.applyTo(button);
    // The pixmaps made for the toggle serve the button as well. The armed picture is therefore
    // missing, because the toggle, for which the set was made, had no use for one.
    EXPECT_EQ(set.normalPixmap(), normal); // made once
    // No armed picture: handed to Motif as "unspecified", which pixmap 0 is not.
    Pixmap arm = 1;
    // The variable starts at 1, which is neither 0 nor XmUNSPECIFIED_PIXMAP, so a value that was
    // never written cannot pass.
    XtVaGetValues(button, XmNarmPixmap, &arm, nullptr);
    EXPECT_EQ(set.armedPixmap(), 0u);
    EXPECT_EQ(arm, Pixmap(XmUNSPECIFIED_PIXMAP));
    // Lets pending events be handled while the set and the button still exist.
    kwtest::waitIdle();
}

TEST_F(IconFixture, aToggleSetSetsItsSelectPictures) {
    // The last four arguments are the select picture and its insensitive form, each with its name.
    KwIconPixmaps set(probe, "n", probeInsensitive, "i", probe, "s", probeInsensitive, "si");
    set.applyTo(toggle);
    Pixmap select = 0, selectInsensitive = 0;
    XtVaGetValues(toggle, XmNselectPixmap, &select, XmNselectInsensitivePixmap, &selectInsensitive,
                  nullptr);
    EXPECT_EQ(select, set.selectPixmap());
    EXPECT_EQ(selectInsensitive, set.selectInsensitivePixmap());
    // The comparisons above would also hold if both sides were 0, so this makes sure that a
    // picture exists.
    EXPECT_NE(select, 0u);
}

TEST_F(IconFixture, theProgramsIconSetsAllConvert) {
    using Getter = KwIconPixmaps& (*)();
    const Getter getters[] = {
        KwIconAimRoot,   KwIconAimSelected, KwIconAimMarker,  KwIconUnhide,    KwIconUndo,
        KwIconIK,        KwIconCurve,       KwIconNLCurve,    KwIconFromGhost, KwIconToGhost,
        KwIconSwapGhost, KwIconMarkerSet,   KwIconSelWorking, KwIconAudio,     KwIconTabPopupMenu};
    // A picture that fails to convert is reported on the error output, so capturing nothing over
    // the whole loop means that all the sets converted.
    testing::internal::CaptureStderr();
    for (Getter get : getters) {
        get().applyTo(button);
        // Each getter is called again after applyTo() and must return the same set, or the pixmaps
        // just made would not be found.
        EXPECT_NE(get().normalPixmap(), 0u) << get().normalName().chars();
        EXPECT_NE(get().insensitivePixmap(), 0u) << get().insensitiveName().chars();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(KwIconNLCurve().insensitiveName().chars(), "nlcurve.xpm");
    // Select pictures are made even when the set is applied to a push button, provided the set has
    // them; the undo set has none.
    EXPECT_NE(KwIconAudio().selectPixmap(), 0u);
    EXPECT_EQ(KwIconUndo().selectPixmap(), 0u);
}

struct BadXpmCase {
    const char* label;
    std::vector<const char*> data;
    const char* report;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const BadXpmCase& c, std::ostream* os) {
    *os << c.label;
}

// An XPM header gives width, height, number of colours and characters per pixel. TooFewColours
// announces 3 colours and brings 2, ShortRow is 4 wide with a row of 2, and HugeSize has no rows
// at all. Each fails with the same report.
const BadXpmCase badXpmCases[] = {
    {"NoHeader", {"not an xpm"}, "Data does not contain a pixmap."},
    {"TooFewColours", {"2 1 3 1", "  c none", ". c red"}, "Data does not contain a pixmap."},
    {"ShortRow", {"4 1 1 1", ". c red", ".."}, "Data does not contain a pixmap."},
    {"NegativeWidth", {"-4 1 1 1", ". c red", "...."}, "Data does not contain a pixmap."},
    {"HugeSize", {"99999999 99999999 1 1", ". c red"}, "Data does not contain a pixmap."},
};

class BadXpm : public ::testing::TestWithParam<BadXpmCase> {};

TEST_P(BadXpm, isReportedAndGivesNoPixmap) {
    VANDRA_REQUIRE_XT_APP();
    std::vector<const char*> data = GetParam().data;
    // The cases leave out the closing null; it is added here so that a reader going past the last
    // string meets an end.
    data.push_back(nullptr);
    testing::internal::CaptureStderr();
    // The name contains "%s" on purpose. It must appear unchanged in the message, which shows that
    // it is not used as a format.
    Pixmap p = KwCreatePixmapFromXpm(kwtest::display(), DefaultRootWindow(kwtest::display()),
                                     data.data(), "broken%s.xpm", nullptr, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, 0u);
    EXPECT_EQ(err, std::string("Error:  Cannot convert 'broken%s.xpm' to a pixmap.\n        ") +
                       GetParam().report + "\n");

    KtMessageList messages;
    KtMessageMark mark = messages.mark();
    // The icon call may write to the error output as well; that is swallowed here, as only the
    // entry in the message list matters.
    testing::internal::CaptureStderr();
    KwSetApplicationIcon(kwtest::topLevel(), data.data(), &messages);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(messages.errorSince(mark));
}

INSTANTIATE_TEST_SUITE_P(Data, BadXpm, ::testing::ValuesIn(badXpmCases),
                         [](const ::testing::TestParamInfo<BadXpmCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // each label must be unique.
                             return std::string(info.param.label);
                         });

TEST(KwSetApplicationIcon, writesWidthHeightAndOnePackedColourPerPixel) {
    VANDRA_REQUIRE_XT_APP();
    const char* const icon[] = {"3 2 4 1",  "  c None", "r c #ff0000", "g c #00ff8000ffff",
                                "b c blue", "r g",      "b  "};
    KtMessageList messages;
    KtMessageMark mark = messages.mark();
    Widget shell = kwtest::topLevel();
    // The picture is 3 by 2, with red, none and green-blue in the first row and blue, none, none
    // in the second.
    KwSetApplicationIcon(shell, icon, &messages);
    EXPECT_FALSE(messages.anyErrorSince(mark));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Display* d = kwtest::display();
    // Asks for up to 100 items, far more than the 2 + 3 * 2 = 8 expected, so the whole property
    // arrives in one call.
    ASSERT_EQ(XGetWindowProperty(d, XtWindow(shell), XInternAtom(d, "_NET_WM_ICON", False), 0, 100,
                                 False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(type, XA_CARDINAL);
    EXPECT_EQ(format, 32);
    // Format-32 items come back as longs, sign-extended: compare their 32 bits.
    std::vector<unsigned long> values;
    for (unsigned long i = 0; i < count; ++i)
        values.push_back(reinterpret_cast<unsigned long*>(data)[i] & 0xfffffffful);
    XFree(data);
    // Width and height come first, then the pixels row by row as alpha, red, green and blue.
    // "#00ff8000ffff" has four digits per colour, of which the upper two count: 00, 80 and ff give
    // 0xff0080ff. "None" becomes 0, fully transparent.
    EXPECT_EQ(values, (std::vector<unsigned long>{3, 2, 0xffff0000ul, 0, 0xff0080fful, 0xff0000fful,
                                                  0, 0}));
    // The same call also gives the shell an ordinary icon pixmap and a mask, besides the property.
    Pixmap iconPixmap = 0, iconMask = 0;
    XtVaGetValues(shell, XtNiconPixmap, &iconPixmap, XtNiconMask, &iconMask, nullptr);
    EXPECT_NE(iconPixmap, 0u);
    EXPECT_NE(iconMask, 0u);
}

} // namespace
