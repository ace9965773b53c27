// Manipulator events from real X input (XTest) on a GL widget: presses with GL's y axis and
// masks, releases of other buttons ignored, key presses ending drags, bursts of motion
// compressed to the newest position, a point manipulator following the pointer, the handler's
// removal from the widget, and the code tables.
#include "gl/motif/tests/KgwEventLoop.h"
#include "widgets/testsupport/KwTestApp.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgManipulator.h"
#include "gl/motif/KgwGLWidget.h"
#include "gl/motif/KgwManipHandler.h"
#include "widgets/KwArgList.h"

namespace {

using kgwtest::pump;
using kgwtest::runUntil;

// Records what reaches it; picks at depth 0 whatever the position.
class Recorder : public KgManipulator {
public:
    bool acceptsModifiers(int) override { return true; }
    // The position and mask arrive with the pick and not with buttonPress, so presses are noted
    // here. The tests that count presses rely on one pick for each press.
    float pickDepth(KgDrawingArea*, int x, int y, int mask) override {
        presses.push_back({x, y, mask});
        return 0;
    }
    void buttonPress(KgDrawingArea*) override { log += "press;"; }
    void motion(KgDrawingArea*, int x, int y) override {
        motions.push_back({x, y, 0});
        log += "motion;";
    }
    void buttonRelease(KgDrawingArea*) override { log += "release;"; }
    struct Event {
        int x, y, mask;
    };
    std::vector<Event> presses, motions;
    std::string log;
};

// One point at the world origin, drawn (and so recorded) by the view.
class OnePoint : public KgPointManip {
public:
    int pointCount() override { return 1; }
    void getPoint(int, KtPoint& out) override { out = point; }
    void pointDragChanged(int, bool) override {}
    // The dragged position is stored where getPoint reads it, so a test can project the point and
    // see where the drag took it.
    void movePoint(int, const KtPoint& p) override { point = p; }
    KtPoint point{0, 0, 0};
};

class View : public KgwGLXWidget {
public:
    // Projecting a manipulator's point needs the matrices of a drawn view, so the drawing records
    // them; with no manipulator set it does nothing.
    void draw() override {
        if (drawn)
            drawn->recordViewMatrices();
    }
    void resized() override {}
    void initGL() override {}
    void handleEvent(XEvent*) override {}
    KgManipulator* drawn = nullptr;
};

class ManipEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        display = kwtest::display();
        shell = XtVaCreatePopupShell("manipShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 308, XmNheight, 208, nullptr);
        view = std::make_unique<View>();
        view->create(shell, "view", KwArgList());
        view->manage();
        XtPopup(shell, XtGrabNone);
        // If this assertion fails, SetUp ends with the handler still null, which the resets in
        // TearDown accept.
        ASSERT_TRUE(runUntil([&] { return view->mainWindow.isGLInitialized(); }));
        pump(100);
        handler = std::make_unique<KgwManipHandler>();
        handler->attach(view.get());
        handler->addManipulator(&recorder);
    }
    void TearDown() override {
        // The handler goes first, because it is attached to the view and removes its input handler
        // from it; the view goes before the shell that is its parent.
        handler.reset();
        view.reset();
        if (shell)
            XtDestroyWidget(shell);
        pump(20);
    }
    // Moves the real pointer to window pixel (x, y) of the GL area, X's y downwards.
    void moveTo(int x, int y) {
        ::Window child;
        // This only sends the motion and leaves running the loop to the caller, so that several
        // moves can pile up before one is handled.
        int rootX, rootY;
        XTranslateCoordinates(display, XtWindow(view->widget()), DefaultRootWindow(display), x, y,
                              &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
    }
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display, number, down, CurrentTime);
        XFlush(display);
    }
    void key(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down, CurrentTime);
        XFlush(display);
    }
    Display* display = nullptr;
    Widget shell = nullptr;
    std::unique_ptr<View> view;
    std::unique_ptr<KgwManipHandler> handler;
    Recorder recorder;
};

TEST_F(ManipEventsTest, PressesReachTheManipulatorWithGLsYAxisAndMasks) {
    // GL counts y from the bottom, so X's 5 is expected as h - 5; a height of 200 would give 195.
    const int h = view->mainWindow.height;
    ASSERT_GT(h, 0);
    moveTo(10, 5);
    pump(30);
    button(1, true);
    ASSERT_TRUE(runUntil([&] { return !recorder.presses.empty(); }));
    EXPECT_EQ(10, recorder.presses[0].x);
    EXPECT_EQ(h - 5, recorder.presses[0].y);
    EXPECT_EQ(0, recorder.presses[0].mask);
    button(2, true); // another button: ignored
    button(2, false);
    pump(30);
    EXPECT_EQ("press;", recorder.log);
    button(1, false);
    ASSERT_TRUE(runUntil([&] { return recorder.log == "press;release;"; }));

    // Shift and Control held: the press's state holds them (not the button being pressed).
    handler->setButton(3);
    key(XK_Shift_L, true);
    key(XK_Control_L, true);
    pump(30);
    button(3, true);
    ASSERT_TRUE(runUntil([&] { return recorder.presses.size() == 2; }));
    EXPECT_EQ(KgControlBit | KgShiftBit, recorder.presses[1].mask);
    button(3, false);
    // Keys pressed through XTest stay down on the server until they are released, and would mark
    // the state of later events.
    key(XK_Control_L, false);
    key(XK_Shift_L, false);
    pump(30);

    // A key press during a drag ends it.
    recorder.log.clear();
    button(3, true);
    ASSERT_TRUE(runUntil([&] { return recorder.log == "press;"; }));
    key(XK_a, true);
    key(XK_a, false);
    ASSERT_TRUE(runUntil([&] { return recorder.log == "press;release;"; }));
    button(3, false);
    pump(30);
    EXPECT_EQ("press;release;", recorder.log) << "the later release reaches nobody";
}

TEST_F(ManipEventsTest, ABurstOfMotionGivesOnePointerMotionAtTheLastPosition) {
    moveTo(20, 20);
    button(1, true);
    ASSERT_TRUE(runUntil([&] { return recorder.log == "press;"; }));
    // Ten motions reach the client before it processes any: one motion, at the tenth.
    XGrabServer(display);
    // The tenth step ends at 20 + 3 * 10 = 50 and 20 + 10 = 30, which the recorder must see as x
    // 50 and y h - 30.
    for (int i = 1; i <= 10; ++i)
        moveTo(20 + 3 * i, 20 + i);
    XUngrabServer(display);
    XSync(display, False);
    ASSERT_TRUE(runUntil([&] { return !recorder.motions.empty(); }));
    // The extra time lets a second motion show up, should one have been left over.
    pump(50);
    ASSERT_EQ(1u, recorder.motions.size());
    EXPECT_EQ(50, recorder.motions[0].x);
    EXPECT_EQ(view->mainWindow.height - 30, recorder.motions[0].y);
    button(1, false);
    ASSERT_TRUE(runUntil([&] { return recorder.log == "press;motion;release;"; }));
}

TEST_F(ManipEventsTest, APointManipulatorFollowsTheRealPointer) {
    // The recorder answers each pick with depth 0 and would compete with the point for the press.
    handler->removeManipulator(&recorder);
    OnePoint point;
    handler->addManipulator(&point);
    view->drawn = &point;
    view->mainWindow.drawNow(); // records the view's matrices
    KtPoint window;
    point.project(window, &view->mainWindow, point.point);
    // The projection gives y upwards as in GL while the pointer is placed with y downwards, so y
    // is turned over with h; rounding brings it to a whole pixel.
    const int h = view->mainWindow.height;
    moveTo(int(std::lround(window.x)), h - int(std::lround(window.y)));
    pump(30);
    button(1, true);
    ASSERT_TRUE(runUntil([&] { return handler->grabbed() == &point; }));
    // The offsets count from the first projected position, not from the previous step: the last
    // move ends 25 left of and 12 above the start. The pointer stands on whole pixels, so a
    // difference of one pixel is allowed.
    for (auto [dx, dy] : {std::pair{15, 0}, {30, -20}, {-25, 12}}) {
        const int x = int(std::lround(window.x)) + dx, y = int(std::lround(window.y)) + dy;
        moveTo(x, h - y);
        ASSERT_TRUE(runUntil([&] {
            KtPoint now;
            point.project(now, &view->mainWindow, point.point);
            return std::fabs(now.x - float(x)) <= 1 && std::fabs(now.y - float(y)) <= 1;
        })) << dx
            << "," << dy;
        KtPoint now;
        point.project(now, &view->mainWindow, point.point);
        EXPECT_NEAR(window.z, now.z, 1e-4) << "parallel to the screen";
    }
    button(1, false);
    ASSERT_TRUE(runUntil([&] { return handler->grabbed() == nullptr; }));
    // The point is a local while the handler lives until TearDown, so it is taken out before it
    // goes.
    handler->removeManipulator(&point);
}

TEST_F(ManipEventsTest, AGoneHandlerIsNoLongerCalled) {
    handler.reset(); // removes its input handler and any motion procedure
    moveTo(30, 30);
    button(1, true);
    moveTo(40, 40);
    button(1, false);
    pump(50);
    // The recorder is a member of the fixture and outlives the handler, so a pick that still
    // arrived would show up here.
    EXPECT_TRUE(recorder.presses.empty());
}

TEST(ManipCodesTest, MasksAndCodesByTable) {
    // The mask is a union of bits: three states held at once give 52 = 32 + 16 + 4. Buttons 4 and
    // 5 share bit 4, and Lock and Mod2 add nothing, so Caps Lock left on does not alter the mask.
    struct {
        unsigned state;
        int mask;
    } masks[] = {{0, 0},           {Button1Mask, 1},
                 {Button2Mask, 2}, {Button3Mask | ShiftMask | ControlMask, 52},
                 {Button4Mask, 4}, {Button5Mask, 4},
                 {Mod1Mask, 8},    {LockMask | Mod2Mask, 0}};
    for (const auto& m : masks)
        EXPECT_EQ(m.mask, KgwModifierMask(m.state)) << m.state;
    // Left and right keys have codes of their own, while Alt and Meta on the same side share one.
    // The lock keys give 0, just like an ordinary letter.
    struct {
        KeySym keysym;
        int code;
    } keys[] = {{XK_Shift_L, 6},   {XK_Shift_R, 5},    {XK_Control_L, 4}, {XK_Control_R, 3},
                {XK_Caps_Lock, 0}, {XK_Shift_Lock, 0}, {XK_Alt_L, 2},     {XK_Meta_L, 2},
                {XK_Alt_R, 1},     {XK_Meta_R, 1},     {XK_a, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(k.code, KgwModifierKeyCode(k.keysym)) << k.keysym;
    // Buttons 1 to 4 keep their numbers and the higher ones tried here all give 5, so 5, 6 and 7
    // cannot be told apart by their code.
    for (unsigned number = 1; number <= 7; ++number) {
        XButtonEvent event{};
        event.button = number;
        EXPECT_EQ(number <= 4 ? int(number) : 5, KgwMouseButtonCode(event)) << number;
    }
}

} // namespace
