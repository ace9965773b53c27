// Snapshots of a real 400 x 300 GL window painted in quadrants: resampled smaller, by aspect,
// larger and with letterboxed rows, and the sizes refused.
#include "gl/motif/tests/KgwEventLoop.h"
#include "widgets/testsupport/KwTestApp.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <Xm/Xm.h>

#include <functional>

#include "gl/KgLRect.h"
#include "gl/motif/KgwGLWidget.h"
#include "widgets/KwArgList.h"

namespace {

// ABGR words of the quadrants: lower left red, lower right green, upper left blue, upper right
// white.
constexpr uint32_t Red = 0xff0000ffu, Green = 0x00ff00ffu, Blue = 0x0000ffffu, White = 0xffffffffu;

class QuadrantView : public KgwGLXWidget {
public:
    // The quadrants are half the window's size, 200 x 150 in a 400 x 300 window, and y counts from
    // the bottom. Scissor boxes are in window pixels, so the painting needs no projection set up.
    void draw() override {
        const int w = mainWindow.width, h = mainWindow.height;
        glEnable(GL_SCISSOR_TEST);
        const struct {
            int x, y;
            float r, g, b;
        } quadrants[] = {
            {0, 0, 1, 0, 0}, {w / 2, 0, 0, 1, 0}, {0, h / 2, 0, 0, 1}, {w / 2, h / 2, 1, 1, 1}};
        for (const auto& q : quadrants) {
            glScissor(q.x, q.y, w / 2, h / 2);
            glClearColor(q.r, q.g, q.b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Left enabled, the scissor test would confine later clears to the upper right quadrant.
        glDisable(GL_SCISSOR_TEST);
    }
    void resized() override {}
    void initGL() override {}
    void handleEvent(XEvent*) override {}
};

bool runUntil(const std::function<bool()>& condition) {
    return kgwtest::runUntil(condition);
}

// The borders 200 and 150 are half of 400 and 300, so this holds just for the size the test waits
// for below.
uint32_t expectedAt(int x, int y) {
    if (y < 150)
        return x < 200 ? Red : Green;
    return x < 200 ? Blue : White;
}

TEST(SnapshotTest, ResampledSnapshotsReadBackAsComputed) {
    VANDRA_REQUIRE_XT_APP();
    Widget shell = XtVaCreatePopupShell("snapShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                        XmNwidth, 408, XmNheight, 308, nullptr);
    QuadrantView view;
    KgLRect rect;
    EXPECT_FALSE(view.snapshot(rect, 10, 10)) << "no widget yet";
    view.create(shell, "view", KwArgList());
    view.manage();
    // Creating and managing the widget is not enough: the shell has not been popped up yet.
    EXPECT_FALSE(view.snapshot(rect, 10, 10)) << "not initialised yet";
    XtPopup(shell, XtGrabNone);
    // Both conditions count, because the expected colours and scales below are fixed for 400 x
    // 300.
    ASSERT_TRUE(runUntil([&] {
        return view.mainWindow.isGLInitialized() && view.mainWindow.width == 400 &&
               view.mainWindow.height == 300;
    }));

    // The unscaled picture is checked first, at the edges and on both sides of the borders, so
    // that later mismatches point to the resampling.
    ASSERT_TRUE(view.mainWindow.readPixels(rect));
    for (int y : {0, 149, 150, 299})
        for (int x : {0, 199, 200, 399})
            ASSERT_EQ(expectedAt(x, y), rect.pixel(x, y)) << x << "," << y;

    struct Case {
        const char* name;
        // A height of -1 asks for the source's aspect: 200 * 300 / 400 = 150 rows.
        int width, height, outHeight;
        // Source pixels per output pixel, and the source row under output row 0. The square takes
        // the scale 400 / 100 = 4 both ways; its 100 rows span 400 source rows, so it starts at
        // (300 - 400) / 2 = -50.
        float sx, sy, oy;
    } cases[] = {
        {"half by aspect", 200, -1, 150, 2, 2, 0},
        {"square, letterboxed", 100, 100, 100, 4, 4, -50},
        {"double", 800, 600, 600, 0.5f, 0.5f, 0},
        {"wide, centred rows", 400, 100, 100, 1, 1, 100},
    };
    for (const Case& c : cases) {
        KgLRect out;
        ASSERT_TRUE(view.snapshot(out, c.width, c.height)) << c.name;
        ASSERT_EQ(c.width, out.width()) << c.name;
        ASSERT_EQ(c.outHeight, out.height()) << c.name;
        int mismatches = 0;
        for (int i = 0; i < out.height(); ++i)
            for (int j = 0; j < out.width(); ++j) {
                const int r = int(double(float(i) * c.sy + c.oy) + 0.5);
                int col = int(double(float(j) * c.sx) + 0.5);
                // When doubling, column 799 gives 399.5 + 0.5 = 400 and is held at 399. Rows are
                // not held: row 599 gives 300 and is expected to be 0.
                col = col > 399 ? 399 : col;
                const uint32_t want = (r >= 0 && r < 300) ? expectedAt(col, r) : 0u;
                mismatches += out.pixel(j, i) != want;
            }
        EXPECT_EQ(0, mismatches) << c.name;
    }
    // The letterboxed square: rows 0 to 12 and 88 to 99 lie outside the source.
    KgLRect square;
    // Row 12 maps to 12 * 4 - 50 = -2 and row 13 to 2; row 87 maps to 298 and row 88 to 302, past
    // the last row 299.
    ASSERT_TRUE(view.snapshot(square, 100, 100));
    EXPECT_EQ(0u, square.pixel(50, 12));
    EXPECT_NE(0u, square.pixel(50, 13));
    EXPECT_NE(0u, square.pixel(50, 87));
    EXPECT_EQ(0u, square.pixel(50, 88));

    // Of the negative heights, -1 means "by aspect" above, so -2 stands for the refused ones.
    for (auto [w, h] : {std::pair{0, 10}, {-3, 10}, {10, 0}, {10, -2}}) {
        KgLRect refused;
        EXPECT_FALSE(view.snapshot(refused, w, h)) << w << " x " << h;
    }
    // The view goes while its parent still exists; destroying the shell destroys its child widgets
    // too.
    view.destroy();
    XtDestroyWidget(shell);
}

} // namespace
