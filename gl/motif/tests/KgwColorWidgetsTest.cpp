// The colour hexagon and ramp: layout and colour geometry by table, finite values for unsized
// windows, pixels of a drawn hexagon, and drags with the real pointer reporting changing for
// every motion and changed once at the release.
#include "gl/motif/tests/KgwEventLoop.h"
#include "widgets/testsupport/KwTestApp.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/extensions/XTest.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <cmath>
#include <functional>

#include "gl/motif/KgwColorWidgets.h"
#include "widgets/KwArgList.h"

namespace {

using kgwtest::pump;
using kgwtest::runUntil;

TEST(ColorGeometryTest, HexagonLayoutAndColourPointsByTable) {
    // The origin centres the hexagon, halves rounded down: the 250 by 250 window gives (250 - 240)
    // / 2 = 5 and (250 - 214) / 2 = 18, the flat one (300 - 100) / 2 = 100 and (100 - 89) / 2 = 5.
    // The expected q is a quarter of the width, 240 / 4 = 60.
    struct {
        int width, height, x0, w, h, y0, q;
    } layouts[] = {{250, 250, 5, 240, 214, 18, 60}, {300, 100, 100, 100, 89, 5, 25}};
    for (const auto& c : layouts) {
        const KgwHexagonLayout l(c.width, c.height);
        EXPECT_EQ(c.x0, l.x0) << c.width;
        EXPECT_EQ(c.w, l.w) << c.width;
        EXPECT_EQ(c.h, l.h) << c.width;
        EXPECT_EQ(c.y0, l.y0) << c.width;
        EXPECT_EQ(c.q, l.q) << c.width;
    }
    // Hue steps of a sixth walk the six corners at full saturation. With saturation 0 the hue has
    // no effect on the point, so hue 0.3 still gives the centre.
    struct {
        float h, s, x, y;
    } corners[] = {{0, 1, 1, 0},         {1.0f / 6, 1, 0.5f, 1},   {2.0f / 6, 1, -0.5f, 1},
                   {3.0f / 6, 1, -1, 0}, {4.0f / 6, 1, -0.5f, -1}, {5.0f / 6, 1, 0.5f, -1},
                   {0.3f, 0, 0, 0}};
    for (const auto& c : corners) {
        float x, y;
        KgwHSVToHexagonPoint(c.h, c.s, x, y);
        EXPECT_NEAR(c.x, x, 1e-5) << c.h;
        EXPECT_NEAR(c.y, y, 1e-5) << c.h;
    }
    // Points outside the hexagon keep their direction and are held at saturation 1: 2, -4 lies on
    // the ray through the corner 0.5, -1, so it gives hue 5/6. The centre has no hue of its own,
    // and the -1 in the table leaves it unchecked.
    struct {
        float x, y, h, s;
    } picks[] = {{1, 0, 0, 1},
                 {0, 0, -1, 0},
                 {3, 0, 0, 1},
                 {-0.5f, 1, 2.0f / 6, 1},
                 {2, -4, 5.0f / 6, 1}};
    for (const auto& p : picks) {
        float h, s, v;
        KgwHexagonPointToHSV(p.x, p.y, 0.7f, h, s, v);
        if (p.h >= 0) {
            EXPECT_NEAR(p.h, h, 1e-4) << p.x << "," << p.y;
        }
        EXPECT_NEAR(p.s, s, 1e-4) << p.x << "," << p.y;
        EXPECT_LE(s, 1.0f);
        EXPECT_EQ(0.7f, v);
    }
    for (int size : {0, -1}) {
        const KgwHexagonLayout l(size, size);
        EXPECT_GE(l.w, -20) << "finite layout";
    }
}

TEST(ColorGeometryTest, RampValuesAndInterpolatedColour) {
    KgwColorRamp ramp;
    ramp.mainWindow.width = 200;
    // In a window 200 wide the scale runs from x 9 to x 190, so x 100 gives (100 - 9) / 181.
    // Positions beyond either end are held at 0 and 1.
    struct {
        int x;
        float value;
    } cases[] = {{9, 0}, {190, 1}, {100, 91.0f / 181}, {0, 0}, {400, 1}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.value, ramp.valueAtX(c.x)) << c.x;
    for (int width : {0, -1}) {
        ramp.mainWindow.width = width;
        EXPECT_TRUE(std::isfinite(ramp.valueAtX(50))) << width;
    }
    // A stop is its position followed by red, green and blue, so these two run from black to
    // white.
    KtDArray<KgwColorRamp::Stop> stops;
    stops.append({0, 0, 0, 0});
    stops.append({1, 1, 1, 1});
    ramp.setStops(stops);
    // The value is written straight to the field, so the colour is brought up to date by hand
    // before it is read.
    ramp.value = 0.25f;
    ramp.updateCurrentColor();
    EXPECT_FLOAT_EQ(0.25f, ramp.currentColor().x);
    EXPECT_FLOAT_EQ(0.25f, ramp.currentColor().z);
    KgwColorHexagon hexagon;
    hexagon.setRGB(1, 0, 0);
    EXPECT_NEAR(0, hexagon.hue, 1e-6);
    EXPECT_NEAR(1, hexagon.saturation, 1e-6);
    EXPECT_NEAR(1, hexagon.rgb().x, 1e-6);
}

class ColorWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        display = kwtest::display();
        shell = XtVaCreatePopupShell("colorShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 250, XmNheight, 280, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
        XtManageChild(form);
    }
    void TearDown() override {
        // The shell is null if SetUp left before creating it. The widget objects are locals of the
        // test bodies, so they are gone before their parent shell is destroyed here.
        if (shell)
            XtDestroyWidget(shell);
        pump(20);
    }
    void moveTo(Widget w, int x, int y) {
        ::Window child;
        // XTest places the pointer in root coordinates, so the position is translated first, which
        // needs a realised window. Screen -1 means the one the pointer is on.
        int rootX, rootY;
        XTranslateCoordinates(display, XtWindow(w), DefaultRootWindow(display), x, y, &rootX,
                              &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
        // Running the loop after each move lets the widget handle the moves one by one, which the
        // exact count in the ramp test relies on.
        pump(20);
    }
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display, number, down, CurrentTime);
        XFlush(display);
        pump(20);
    }
    Display* display = nullptr;
    Widget shell = nullptr, form = nullptr;
};

struct Counts {
    int changing = 0, changed = 0;
};

TEST_F(ColorWidgetsTest, HexagonDrawsAndPicksWithTheRealPointer) {
    KgwColorHexagon hexagon;
    KwArgList args;
    args.add(XmNwidth, 250);
    args.add(XmNheight, 250);
    args.attachForm("LTR");
    hexagon.create(form, "cubeDrawingArea", args, nullptr);
    hexagon.setHSV(0.5f, 0.5f, 0.3f);
    Counts counts;
    hexagon.setChangingCallback(
        [](KgwColorHexagon*, void* d) { ++static_cast<Counts*>(d)->changing; }, &counts);
    hexagon.setChangedCallback(
        [](KgwColorHexagon*, void* d) { ++static_cast<Counts*>(d)->changed; }, &counts);
    XtPopup(shell, XtGrabNone);
    ASSERT_TRUE(runUntil([&] { return hexagon.mainWindow.isGLInitialized(); }));
    pump(50);
    ASSERT_EQ(250, hexagon.mainWindow.width);

    // The drawn picture: grey at the centre, red near the right corner, the marker white on a
    // dark hexagon.
    KgLRect picture;
    ASSERT_TRUE(hexagon.mainWindow.readPixels(picture));
    // Pixels hold red in the top byte, then green and blue. The centre has saturation 0, so the
    // value 0.3 gives a grey of 0.3 * 255 = 76.5, about 77.
    const uint32_t centre = picture.pixel(125, 125);
    EXPECT_NEAR(77, int(centre >> 24), 3);
    EXPECT_NEAR(77, int((centre >> 8) & 0xff), 3);
    const uint32_t right = picture.pixel(240, 125);
    EXPECT_GT(int(right >> 24), 60);
    EXPECT_LT(int((right >> 16) & 0xff), 20);
    float mx, my;
    KgwHSVToHexagonPoint(0.5f, 0.5f, mx, my);
    const KgwHexagonLayout l(250, 250);
    // This maps -1..1 onto the layout's pixels, rounded to the nearest: a point at -0.5, 0 falls
    // on 0.25 * 239 + 5 = 64.75, so column 65, and on 0.5 * 213 + 18 = 124.5, so row 125.
    const int cx = int(std::floor((mx + 1) / 2 * float(l.w - 1) + float(l.x0) + 0.5f));
    const int cy = int(std::floor((my + 1) / 2 * float(l.h - 1) + float(l.y0) + 0.5f));
    bool whiteMarker = false;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            whiteMarker |= (picture.pixel(cx + dx, cy + dy) & 0xffffff00u) == 0xffffff00u;
    EXPECT_TRUE(whiteMarker);

    // A press of button 3 does nothing; a drag of button 1 from the centre to the right corner.
    moveTo(hexagon.widget(), 125, 125);
    button(3, true);
    button(3, false);
    EXPECT_EQ(0, counts.changing + counts.changed);
    EXPECT_NEAR(0.5f, hexagon.saturation, 1e-6);
    button(1, true);
    // The press alone already picks the colour under the pointer, before any motion.
    EXPECT_NEAR(0, hexagon.saturation, 0.02);
    // The last step, x 250, is past the right corner and past the last column, 249. The server's
    // implicit grab keeps sending motion while the button is down, and the saturation is held at
    // 1.
    for (int x = 150; x <= 250; x += 25)
        moveTo(hexagon.widget(), x, 125);
    button(1, false);
    EXPECT_GE(counts.changing, 3);
    EXPECT_EQ(1, counts.changed);
    EXPECT_NEAR(0, hexagon.hue, 0.02);
    EXPECT_NEAR(1, hexagon.saturation, 1e-5);
    EXPECT_EQ(0.3f, hexagon.value) << "the value stays";
    moveTo(hexagon.widget(), 30, 30); // motion without a press changes nothing
    EXPECT_EQ(1, counts.changed);
}

TEST_F(ColorWidgetsTest, RampDragsItsValue) {
    KgwColorRamp ramp;
    KwArgList args;
    args.add(XmNwidth, 200);
    args.add(XmNheight, 24);
    args.attachForm("LT");
    ramp.create(form, "valScale", args, nullptr);
    ramp.manage();
    KtDArray<KgwColorRamp::Stop> stops;
    stops.append({0, 0, 0, 0});
    stops.append({1, 1, 0, 0});
    ramp.setStops(stops);
    Counts counts;
    ramp.setChangingCallback([](KgwColorRamp*, void* d) { ++static_cast<Counts*>(d)->changing; },
                             &counts);
    ramp.setChangedCallback([](KgwColorRamp*, void* d) { ++static_cast<Counts*>(d)->changed; },
                            &counts);
    XtPopup(shell, XtGrabNone);
    ASSERT_TRUE(runUntil([&] { return ramp.mainWindow.isGLInitialized(); }));
    pump(50);
    ASSERT_EQ(200, ramp.mainWindow.width);
    moveTo(ramp.widget(), 9, 10);
    button(1, true);
    EXPECT_FLOAT_EQ(0, ramp.getValue());
    moveTo(ramp.widget(), 100, 10);
    moveTo(ramp.widget(), 190, 10);
    button(1, false);
    EXPECT_FLOAT_EQ(1, ramp.getValue());
    EXPECT_FLOAT_EQ(1, ramp.currentColor().x);
    // Only the two moves with the button down count as changing; the move to x 9 came before the
    // press.
    EXPECT_EQ(2, counts.changing);
    EXPECT_EQ(1, counts.changed);
    KgLRect picture;
    ASSERT_TRUE(ramp.mainWindow.readPixels(picture));
    // The bar runs from black to red at mid height.
    EXPECT_LT(int(picture.pixel(12, 6) >> 24), 30);
    // Pixel 186 lies just inside the right end of the scale: (186 - 9) / 181 is 0.98, a red of
    // about 249.
    EXPECT_GT(int(picture.pixel(186, 6) >> 24), 220);
}

} // namespace
