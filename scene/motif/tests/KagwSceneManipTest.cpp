// The 3D scene widget in a real Motif window on the private X server with real XTest input: the
// stencil visual, the rotation-axes cross while a tumble is held, wheel zooms, the pop-up menu
// of mouse modes, the cursors of the alternative scheme read back through XFixes, modifier keys
// on pointer entry, bad events, redraws coalescing under a burst of motion, and queued motion
// taken at its newest position.
#include "widgets/testsupport/KwTestApp.h"

#include <GL/glx.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgLRect.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagVertex.h"
#include "scene/motif/KagwSceneManip.h"
#include "widgets/KwXUtil.h"

using kgwtest::pump;
using kgwtest::runUntil;

namespace {

constexpr int kWidth = 200, kHeight = 150;

// Counts the frames drawn and the presses that did not post the menu.
class CountingScene : public KagwSceneManip {
public:
    void draw() override {
        ++frames;
        KagwSceneManip::draw();
    }
    void popupModifiedPressHook() override { ++modifiedPresses; }
    void pointerMotion(int mask, int x, int y) override {
        // Logged after handleEvent has merged queued motion, so one entry stands for one camera
        // step and not for one X event.
        motionXs.push_back(x);
        KagwSceneManip::pointerMotion(mask, x, y);
    }
    void handleEvent(XEvent* event) override {
        // The scene goes first and may replace the event by a newer one. The type is logged even
        // when the scene ignored the event; a null event is passed on but not logged.
        KagwSceneManip::handleEvent(event);
        if (event)
            handledTypes.push_back(event->type);
    }
    int frames = 0, modifiedPresses = 0;
    std::vector<int> motionXs, handledTypes;
};

// Notes at every frame the newest pointer position the scene has taken and whether motion of
// its window still waited in the queue (read in from the connection, looked at, left there).
class StreamScene : public CountingScene {
public:
    // The state a frame starts from; x is -1 as long as no motion has been taken.
    struct Frame {
        int x;
        bool motionWaiting;
    };
    void draw() override {
        Display* display = XtDisplay(widget());
        XEventsQueued(display, QueuedAfterReading);
        XEvent event;
        bool waiting = false;
        // XCheckIfEvent takes a plain function, so the lambda cannot capture; the window and the
        // result flag travel through its data pointer.
        struct Look {
            ::Window window;
            bool* found;
        } look{XtWindow(widget()), &waiting};
        // Returning False for each event makes XCheckIfEvent walk the whole queue without removing
        // anything. The answer comes back through the found flag, and the event variable stays
        // unused.
        auto motionOfOurs = [](Display*, XEvent* e, XPointer data) -> Bool {
            const Look* l = reinterpret_cast<const Look*>(data);
            if (e->type == MotionNotify && e->xmotion.window == l->window)
                *l->found = true;
            return False;
        };
        XCheckIfEvent(display, &event, motionOfOurs, reinterpret_cast<XPointer>(&look));
        // Logged before drawing, so that the entry describes what this frame is about to show.
        frameLog.push_back({motionXs.empty() ? -1 : motionXs.back(), waiting});
        CountingScene::draw();
    }
    std::vector<Frame> frameLog;
};

// Gives each test its own shell. The scene is made by show, or by the test itself when something
// must be set up before creation, and TearDown takes down menu, scene and shell in that order.
class SceneWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        // The shell sits in the screen's corner, so the point (700, 500), where some tests park
        // the pointer, lies well outside it.
        shell =
            XtVaCreatePopupShell("sceneShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                 XmNwidth, kWidth, XmNheight, kHeight, XmNx, 0, XmNy, 0, nullptr);
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave the menu posted, so it is taken down
        // before its parent goes.
        if (scene && scene->mPopupMenu)
            XtUnmanageChild(scene->mPopupMenu);
        // The scene destroys its own widgets and must do so while the shell above them still
        // exists.
        scene.reset();
        if (shell)
            XtDestroyWidget(shell);
        pump(50);
    }
    // The widget created (optionally with the alternative scheme on first), shown and ready.
    void show(bool altScheme, bool withPopup = true) {
        scene = std::make_unique<CountingScene>();
        // Set before create, which reads the scheme to decide whether a pop-up menu is built.
        scene->mAltViewManip = altScheme;
        scene->create(shell, "scene", nullptr, withPopup);
        scene->manage();
        XtPopup(shell, XtGrabNone);
        // GL comes up while the event loop runs, not inside create, so the loop is driven until
        // the area reports it.
        ASSERT_TRUE(runUntil([this] { return scene->mainWindow.isGLInitialized(); }));
        pump(50);
        area = scene->widget();
    }
    KgLRect picture() {
        KgLRect rect;
        // A failed read is reported here, but the test goes on with whatever the rectangle holds.
        EXPECT_TRUE(scene->mainWindow.readPixels(rect));
        return rect;
    }
    static int redPixels(const KgLRect& rect) {
        int n = 0;
        for (int r = 0; r < rect.height(); ++r)
            for (int c = 0; c < rect.width(); ++c) {
                // Words of red, green, blue and alpha bytes from the top down.
                const uint32_t p = rect.pixel(c, r);
                // Red must be above 200 with green and blue below 60: 0xFF0000FF counts, while
                // white, 0xFFFFFFFF, fails on green.
                if ((p >> 24) > 200 && ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60)
                    ++n;
            }
        return n;
    }
    static bool samePixels(const KgLRect& a, const KgLRect& b) {
        // Sizes are compared first, so that the loops below stay within both pictures.
        if (a.width() != b.width() || a.height() != b.height())
            return false;
        for (int r = 0; r < a.height(); ++r)
            for (int c = 0; c < a.width(); ++c)
                if (a.pixel(c, r) != b.pixel(c, r))
                    return false;
        return true;
    }
    // Lets the event loop run until the pending redraw is done.
    void settle() {
        // The order matters: the queued events are handled first, because they may ask for the
        // redraw that the second wait is for.
        kwtest::waitIdle();
        runUntil([this] { return !scene->mainWindow.isRedrawPending(); });
    }
    // Taken from the area's current size, so the centre stays right after a resize.
    int centreX() const { return scene->mainWindow.width / 2; }
    int centreY() const { return scene->mainWindow.height / 2; }

    Widget shell = nullptr;
    Widget area = nullptr;
    // Owned here and held by base pointer, so that a test can put in a StreamScene instead.
    std::unique_ptr<CountingScene> scene;
};

TEST_F(SceneWidgetTest, HasTheStencilTheShadowsNeed) {
    show(true);
    EXPECT_TRUE(scene->hasStencil());
    XVisualInfo* visual = scene->mainWindow.visualInfo();
    ASSERT_NE(nullptr, visual);
    int stencil = 0;
    // glXGetConfig returns 0 on success, so this checks the query itself before its value is used.
    EXPECT_EQ(0, glXGetConfig(XtDisplay(area), visual, GLX_STENCIL_SIZE, &stencil));
    EXPECT_GE(stencil, 8);
    EXPECT_EQ(nullptr, scene->mPopupMenu) << "the alternative scheme at create: no pop-up";
    // These two are set in the scene's constructor; the check is that creating the widget has kept
    // them.
    EXPECT_FALSE(scene->mainWindow.frontImagesInClear);
    EXPECT_TRUE(scene->mainWindow.KgDrawingArea::depth);
}

TEST_F(SceneWidgetTest, ReadyAndResizeCallbacksAndDepthPlacedImagesInTheFrame) {
    // Built by hand instead of through show, since the callbacks have to be in place before GL
    // comes up.
    scene = std::make_unique<CountingScene>();
    struct Seen {
        int ready = 0, resizes = 0, width = 0;
    } seen;
    // The callbacks are plain function pointers, so the counters are reached through the data
    // pointer.
    scene->setGLReadyCallback([](KagwSceneManip*, void* d) { ++static_cast<Seen*>(d)->ready; },
                              &seen);
    scene->setResizeCallback(
        [](KagwSceneManip*, void* d, int w, int) {
            ++static_cast<Seen*>(d)->resizes;
            static_cast<Seen*>(d)->width = w;
        },
        &seen);
    scene->create(shell, "scene");
    scene->manage();
    XtPopup(shell, XtGrabNone);
    ASSERT_TRUE(runUntil([&] { return seen.ready == 1; }));
    area = scene->widget();
    settle();
    // Widening the shell by 40 makes the area inside it follow, which is what triggers the resize
    // callback.
    XtVaSetValues(shell, XmNwidth, kWidth + 40, nullptr);
    ASSERT_TRUE(runUntil([&] { return seen.width > kWidth - 20; }));
    // The last width reported must be the one the area holds now, as resized passes the area's own
    // fields.
    EXPECT_EQ(scene->mainWindow.width, seen.width);

    // An image placed in depth is drawn by the scene's frame, not by the area's clear.
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    scene->mainWindow.setBackgroundImage(pixels.data(), 16, 16, false, 0.5f);
    settle();
    const KgLRect rect = picture();
    int lit = 0;
    // Each comparison adds 0 or 1. The image has 16 x 16 = 256 white pixels, so the limit of 200
    // leaves room for 56 that do not come out pure white.
    for (int r = 0; r < rect.height(); ++r)
        for (int c = 0; c < rect.width(); ++c)
            lit += rect.pixel(c, r) == 0xFFFFFFFFu;
    EXPECT_GE(lit, 200);
    // The image is named by the address of its pixels, so it is removed while that vector still
    // exists.
    scene->mainWindow.removeBackgroundImage(pixels.data());
}

TEST_F(SceneWidgetTest, TheRotationAxesShowWhileATumblePressIsHeld) {
    show(false);
    settle();
    // No red before the press and none after the release, so the red counted in between belongs to
    // the cross.
    EXPECT_EQ(0, redPixels(picture()));
    kwtest::pressButtonAt(area, centreX(), centreY(), 1);
    settle();
    EXPECT_GT(redPixels(picture()), 10) << "the red cross at the view centre";
    kwtest::releaseButtonAt(area, centreX(), centreY(), 1);
    settle();
    EXPECT_EQ(0, redPixels(picture()));
}

TEST_F(SceneWidgetTest, APlainWheelTurnZoomsAndAnAltTurnDoesNot) {
    show(false);
    // Zooming is judged by comparing pictures, so the view needs detail that changes with the
    // distance.
    scene->setPlacementAngles(0.6f, 0.3f, 0); // look down onto the floor's grid
    settle();
    const KgLRect before = picture();
    // The Alt turn comes first: it must change nothing, so the same earlier picture still serves
    // for the plain turn after it.
    kwtest::clickAt(area, centreX(), centreY(), 4, Mod1Mask);
    settle();
    EXPECT_TRUE(samePixels(before, picture())) << "Alt and the wheel: nothing";
    kwtest::clickAt(area, centreX(), centreY(), 4);
    settle();
    EXPECT_FALSE(samePixels(before, picture()));
    // A horizontal wheel (X button 7) arrives as button 5 and zooms out.
    const float z = scene->placement().m[14];
    XEvent event{};
    // The structs in an XEvent share their leading fields, so this also sets event.type, and the
    // window below is the one handleEvent compares. The state stays 0, meaning no modifiers.
    event.xbutton.type = ButtonRelease;
    event.xbutton.window = XtWindow(area);
    event.xbutton.button = 7;
    event.xbutton.x = centreX();
    event.xbutton.y = centreY();
    scene->handleEvent(&event);
    // Zooming out moves the scene away from the viewer, which lowers the z translation.
    EXPECT_LT(scene->placement().m[14], z);
}

TEST_F(SceneWidgetTest, BadEventsAreIgnored) {
    show(false);
    const KtCoordSystem placement = scene->placement();
    scene->handleEvent(nullptr);
    XEvent event{};
    // With the right window this release of button 4 would be a wheel turn, so an unchanged
    // placement shows that the window check stopped it.
    event.xbutton.type = ButtonRelease;
    event.xbutton.window = XtWindow(shell); // another window
    event.xbutton.button = 4;
    scene->handleEvent(&event);
    // Now the window is right and the type is not: the event passes the window check and falls
    // through to the default case.
    event.xbutton.window = XtWindow(area);
    event.type = ClientMessage;
    scene->handleEvent(&event);
    EXPECT_EQ(placement, scene->placement());
    // An unmap of the pop-up without an event.
    XmAnyCallbackStruct info{};
    info.reason = XmCR_UNMAP;
    info.event = nullptr;
    // Runs the menu's callback list directly, which reaches popupUnmapped with a record whose
    // event is null.
    XtCallCallbacks(scene->mPopupMenu, XmNunmapCallback, &info);
    pump(20);
}

TEST_F(SceneWidgetTest, APlainRightPressPostsThePopupWhoseEntriesSetTheirModes) {
    show(false);
    ASSERT_NE(nullptr, scene->mPopupMenu);
    int notified = 0;
    scene->modeChanged.set([](KagSceneManip*, void* d) { ++*static_cast<int*>(d); }, &notified);

    kwtest::pressButtonAt(area, centreX(), centreY(), 3, ShiftMask);
    kwtest::releaseButtonAt(area, centreX(), centreY(), 3, ShiftMask);
    // There is no condition to wait for when nothing should happen, so the loop simply gets some
    // time in which a menu could appear.
    pump(100);
    EXPECT_FALSE(XtIsManaged(scene->mPopupMenu)) << "Shift and button 3 post nothing";
    kwtest::clickAt(area, centreX(), centreY(), 3, ControlMask);
    pump(100);
    EXPECT_FALSE(XtIsManaged(scene->mPopupMenu));
    // The hook runs for a press and for a release, so the Shift pair alone accounts for two calls.
    EXPECT_GE(scene->modifiedPresses, 2);

    kwtest::pressButtonAt(area, centreX(), centreY(), 3);
    EXPECT_TRUE(runUntil([this] { return XtIsManaged(scene->mPopupMenu); }));
    kwtest::releaseButtonAt(area, centreX(), centreY(), 3);
    pump(50);
    // A posted menu holds the pointer, so it is taken down before the entries are tried.
    XtUnmanageChild(scene->mPopupMenu);
    pump(50);

    // The modes are written as numbers, so a change in the enum's values shows up here. Tumble
    // stands last: its 0 then follows Roll's 4 and is a real change of mode.
    const struct {
        const char* name;
        int mode;
    } entries[] = {
        {"trackBtn", 1}, {"twistBtn", 2}, {"panTiltBtn", 3}, {"rollBtn", 4}, {"tumbleBtn", 0}};
    int expected = 0;
    for (const auto& e : entries) {
        // The entries are found by widget name and activated through their callback list, without
        // depending on where the menu appears on screen.
        Widget button = KwWidgetByName(scene->mPopupMenu, e.name);
        XmAnyCallbackStruct info{};
        info.reason = XmCR_ACTIVATE;
        XtCallCallbacks(button, XmNactivateCallback, &info);
        EXPECT_EQ(e.mode, scene->mMode) << e.name;
        // One activation must give exactly one notification, so the running count rises by one per
        // entry.
        EXPECT_EQ(++expected, notified) << e.name;
    }
    EXPECT_NE(nullptr, KwWidgetByName(scene->mPopupMenu, "sep1"));
}

TEST_F(SceneWidgetTest, ClicksSelectByFacePickingAndControlClicksPlaceOnTheSurface) {
    // A box of side 20 around the origin, the view's centre.
    KagModel model;
    auto* root = new KagBody();
    root->setId(0);
    root->model = &model;
    model.bodies.append(root);
    auto* box = new KagBody();
    box->setId(1);
    box->model = &model;
    box->setParent(root);
    root->children.append(box);
    model.bodies.append(box);
    KagVertex* c[8];
    for (int k = 0; k < 8; ++k) {
        c[k] = new KagVertex();
        // The three bits of k choose the signs of x, y and z: k = 5, binary 101, gives (10, -10,
        // 10).
        c[k]->setPosition(KtPoint(k & 1 ? 10 : -10, k & 2 ? 10 : -10, k & 4 ? 10 : -10));
        box->vertices.append(c[k]);
    }
    // Each face lists its corners counter-clockwise as seen from outside. Face {4, 5, 7, 6}, for
    // example, runs around z = 10 with its normal along +z, towards the viewer.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                             {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    for (const auto& f : faces) {
        KtDArray<KagVertex*> loop;
        for (int k : f)
            loop.append(c[k]);
        auto* p = new KagPolygon();
        p->setVertices(loop);
        box->appendElement(p);
    }
    box->partitionElements();
    KagAnim anim;
    anim.setModel(&model);
    show(false);
    scene->addSubAnimation(&anim);
    // With the floor hidden, a click beside the box meets nothing but the background.
    scene->mFloor.hidden = true;
    settle();

    kwtest::clickAt(area, centreX(), centreY(), 2);
    ASSERT_EQ(1, scene->mSelection.count());
    EXPECT_EQ(box, scene->mSelection[0].body);
    // (5, 5) is near the area's corner, clear of the box in the middle.
    kwtest::clickAt(area, 5, 5, 2);
    EXPECT_EQ(0, scene->mSelection.count()) << "a click on the background clears";

    std::vector<KtPoint> placed;
    // The point is copied into the vector during the call, so the test does not keep the pointer
    // it is given.
    scene->pointPlaced.set([](KagSceneManip*, void* d, const KtPoint* p,
                              bool) { static_cast<std::vector<KtPoint>*>(d)->push_back(*p); },
                           &placed);
    scene->mPlacementKind = 1;
    kwtest::clickAt(area, centreX(), centreY(), 1, ControlMask);
    ASSERT_EQ(1u, placed.size());
    // The box reaches from z = -10 to 10, so 10 means the nearer face was hit and not the far one.
    // In x and y some slack is needed, because the centre pixel need not lie exactly on the axis.
    EXPECT_NEAR(10, placed[0].z, 1e-2) << "on the front face";
    EXPECT_LT(std::fabs(placed[0].x), 1.5f);
    EXPECT_LT(std::fabs(placed[0].y), 1.5f);
    kwtest::clickAt(area, 5, 5, 1, ControlMask);
    EXPECT_EQ(1u, placed.size()) << "nothing over the background";
    // The animation and its model are locals, while the scene lives until TearDown, so the scene
    // must let go of them here.
    scene->removeSubAnimation(&anim);
}

// The pixels and hot spot of the cursor on screen.
struct CursorPicture {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    // The hot spot counts too, so cursors with equal pixels but another hot spot are different.
    bool operator==(const CursorPicture& o) const {
        return width == o.width && height == o.height && xhot == o.xhot && yhot == o.yhot &&
               pixels == o.pixels;
    }
};

CursorPicture screenCursor(Display* display) {
    // Makes the server finish the cursor changes requested so far before its picture is read.
    XSync(display, False);
    CursorPicture out;
    // Without an image the picture stays empty, with size 0.
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        out.width = image->width;
        out.height = image->height;
        out.xhot = image->xhot;
        out.yhot = image->yhot;
        out.pixels.assign(image->pixels, image->pixels + image->width * image->height);
        // The image and its pixels are one allocation, so the pixels are copied out first and a
        // single XFree releases both.
        XFree(image);
    }
    return out;
}

// What a font cursor looks like on screen: shown on the root window under the pointer.
CursorPicture fontCursor(Display* display, unsigned shape) {
    const Window root = DefaultRootWindow(display);
    const Cursor cursor = XCreateFontCursor(display, shape);
    XDefineCursor(display, root, cursor);
    // The root window's cursor shows only where no other window is under the pointer, so the
    // pointer moves to a free spot.
    XTestFakeMotionEvent(display, DefaultScreen(display), 700, 500, CurrentTime);
    const CursorPicture picture = screenCursor(display);
    // Puts the root window back as it was; the picture has already been taken.
    XUndefineCursor(display, root);
    XFreeCursor(display, cursor);
    XSync(display, False);
    return picture;
}

TEST_F(SceneWidgetTest, TheAlternativeSchemeShowsEachFeedbackCursorAndTheOwnOneAfterwards) {
    Display* display = kwtest::display();
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
        GTEST_SKIP() << "the X server has no XFixes";
    // The same shapes as kTumbleCursor, kTrackCursor and kZoomCursor. They are photographed before
    // the scene is shown, as this moves the pointer and changes the root's cursor.
    const CursorPicture tumble = fontCursor(display, 50), track = fontCursor(display, 52),
                        zoom = fontCursor(display, 120);
    // Two empty pictures would compare equal, so this also makes sure that the cursors were really
    // read.
    ASSERT_FALSE(tumble == track);
    show(true);
    // The screen shows the cursor of the window under the pointer, so the pointer must be over the
    // area before any comparison.
    kwtest::movePointerTo(area, centreX(), centreY());
    const CursorPicture own = screenCursor(display);
    const struct {
        unsigned button;
        const CursorPicture* cursor;
        const char* name;
    } cases[] = {{1, &tumble, "tumble"}, {2, &track, "track"}, {3, &zoom, "zoom"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alt goes down before the button, so that the press already carries it in its state and
        // starts the alternative manipulation.
        kwtest::holdModifiers(display, Mod1Mask, true);
        kwtest::waitIdle();
        kwtest::pressButtonAt(area, centreX(), centreY(), c.button);
        EXPECT_TRUE(screenCursor(display) == *c.cursor);
        kwtest::releaseButtonAt(area, centreX(), centreY(), c.button);
        EXPECT_TRUE(screenCursor(display) == own);
        kwtest::holdModifiers(display, Mod1Mask, false);
        kwtest::waitIdle();
    }
    // A shape of the widget's own is what the feedback goes back to.
    scene->setCursorShape(58);
    const CursorPicture hand = screenCursor(display);
    EXPECT_FALSE(hand == own);
    kwtest::holdModifiers(display, Mod1Mask, true);
    kwtest::pressButtonAt(area, centreX(), centreY(), 1);
    // The feedback cursor covers the widget's own shape without replacing it, so the release
    // brings the hand back.
    EXPECT_TRUE(screenCursor(display) == tumble);
    kwtest::releaseButtonAt(area, centreX(), centreY(), 1);
    EXPECT_TRUE(screenCursor(display) == hand);
    kwtest::holdModifiers(display, Mod1Mask, false);
    scene->resetCursorShape();
    EXPECT_TRUE(screenCursor(display) == own);
}

TEST_F(SceneWidgetTest, EnteringWithControlHeldReportsTheControlKeyOnce) {
    // The alternative scheme is on here on purpose: it suppresses the report for Alt on entry, but
    // not the one for Control.
    show(true);
    std::vector<std::string> log;
    scene->controlKey.set(
        [](KagSceneManip*, bool pressed, void* d) {
            static_cast<std::vector<std::string>*>(d)->push_back(pressed ? "down" : "up");
        },
        &log);
    Display* display = kwtest::display();
    // The pointer is parked outside first, so Control goes down elsewhere and only the later
    // crossing event can tell the scene about it.
    XTestFakeMotionEvent(display, DefaultScreen(display), 700, 500, CurrentTime);
    kwtest::waitIdle();
    kwtest::holdModifiers(display, ControlMask, true);
    kwtest::waitIdle();
    log.clear(); // the key itself went to whatever had the focus
    kwtest::movePointerTo(area, centreX(), centreY());
    EXPECT_EQ(std::vector<std::string>{"down"}, log);
    // Control is still held when the pointer leaves, and the scene reports it as up all the same.
    XTestFakeMotionEvent(display, DefaultScreen(display), 700, 500, CurrentTime);
    kwtest::waitIdle();
    EXPECT_EQ((std::vector<std::string>{"down", "up"}), log);
    kwtest::holdModifiers(display, ControlMask, false);
    kwtest::waitIdle();
}

TEST_F(SceneWidgetTest, ABurstOfMotionRendersFarFewerFramesThanEvents) {
    show(false);
    settle();
    Display* display = kwtest::display();
    kwtest::pressButtonAt(area, 20, centreY(), 1);
    settle();
    const int frames = scene->frames;
    const KtCoordSystem placement = scene->placement();
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so the start point (20, centre) of the area is
    // translated once.
    XTranslateCoordinates(display, XtWindow(area), DefaultRootWindow(display), 20, centreY(),
                          &rootX, &rootY, &child);
    const int events = 200;
    // The remainder keeps x between 20 and 169, inside the area of about 200. The last event, i =
    // 200, ends at 20 + 50 = 70, which is where the button is released below.
    for (int i = 1; i <= events; ++i)
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX + i % 150, rootY, CurrentTime);
    // Returns when the server has processed all the motion, so the burst is waiting before the
    // loop runs again.
    XSync(display, False);
    settle();
    kwtest::releaseButtonAt(area, 20 + events % 150, centreY(), 1);
    settle();
    EXPECT_NE(placement, scene->placement()) << "the drag turned the view";
    const int drawn = scene->frames - frames;
    EXPECT_GT(drawn, 0);
    // For 200 events fewer than 50 frames are allowed.
    EXPECT_LT(drawn, events / 4) << drawn << " frames for " << events << " events";
}

// Bursts of motion come in while a redraw is due: each burst is handled before its frame, so
// every frame shows the newest position of its burst and no frame starts with motion waiting;
// the release after the last burst is handled after its motion, and the last frame shows the
// last position.
TEST_F(SceneWidgetTest, EachFrameOfAMotionStreamShowsTheNewestPosition) {
    // show would make a CountingScene, so the steps are repeated here with the logging class. The
    // fixture owns the object and view is the typed way to its logs.
    auto stream = std::make_unique<StreamScene>();
    StreamScene* view = stream.get();
    scene = std::move(stream);
    scene->create(shell, "scene", nullptr, true);
    scene->manage();
    XtPopup(shell, XtGrabNone);
    ASSERT_TRUE(runUntil([this] { return scene->mainWindow.isGLInitialized(); }));
    pump(50);
    area = scene->widget();
    settle();
    Display* display = kwtest::display();
    const ::Window own = XtWindow(area);
    // A real press starts the drag; the motion that follows is sent by hand so that its timing is
    // under control.
    kwtest::pressButtonAt(area, 20, centreY(), 1);
    settle();
    const KtCoordSystem placement = scene->placement();
    // Forgets what the setup and the press logged, so that the counts below cover the bursts
    // alone.
    view->frameLog.clear();
    view->motionXs.clear();
    view->handledTypes.clear();
    auto send = [&](int type, int x) {
        XEvent event{};
        // Button and motion events have the same layout up to the state field, so one set of
        // assignments serves both types.
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = own;
        event.xbutton.x = x;
        event.xbutton.y = centreY();
        event.xbutton.state = Button1Mask;
        event.xbutton.button = Button1;
        // In a motion event this field lies where a button event has its button number, so it is
        // set after the button and only for motion.
        if (type == MotionNotify)
            event.xmotion.is_hint = NotifyNormal;
        // With an empty event mask the event goes to the client that created the window, here this
        // program, and so comes back through its own queue.
        XSendEvent(display, own, False, 0, &event);
    };
    const int bursts = 5, perBurst = 4;
    std::vector<int> newest;
    int x = 20;
    for (int burst = 0; burst < bursts; ++burst) {
        SCOPED_TRACE(burst);
        const auto requested = std::chrono::steady_clock::now();
        // The redraw is asked for before the motion is sent, so that both are waiting when the
        // loop gets its turn.
        scene->mainWindow.requestRedraw();
        // Steps of 3 from x = 20 end the first burst at 32; the five bursts end at 32, 44, 56, 68
        // and 80.
        for (int i = 0; i < perBurst; ++i)
            send(MotionNotify, x += 3);
        // Sent together with the last burst, so the release is already queued behind the motion
        // when that is merged.
        if (burst == bursts - 1)
            send(ButtonRelease, x);
        XSync(display, False);
        newest.push_back(x);
        // The redraw is due before the loop sees the burst.
        while (std::chrono::steady_clock::now() - requested < std::chrono::milliseconds(3)) {
        }
        // Each burst must be fully handled and drawn before the next one, or two bursts could
        // merge into a single frame.
        ASSERT_TRUE(runUntil(
            [&] { return XPending(display) == 0 && !scene->mainWindow.isRedrawPending(); }));
    }
    // An ASSERT, because the loop below indexes the log by burst.
    ASSERT_EQ(size_t(bursts), view->frameLog.size()) << "one frame a burst";
    for (int burst = 0; burst < bursts; ++burst) {
        SCOPED_TRACE(burst);
        EXPECT_EQ(newest[size_t(burst)], view->frameLog[size_t(burst)].x);
        EXPECT_FALSE(view->frameLog[size_t(burst)].motionWaiting);
    }
    EXPECT_EQ(newest.back(), view->frameLog.back().x) << "the last frame shows the last event";
    EXPECT_EQ(std::vector<int>(newest.begin(), newest.end()), view->motionXs)
        << "one camera step a burst, at its newest position";
    ASSERT_FALSE(view->handledTypes.empty());
    EXPECT_EQ(ButtonRelease, view->handledTypes.back());
    // Of the 21 events sent, 20 motions and a release, the scene's handler sees six: one motion
    // per burst and the release.
    EXPECT_EQ(size_t(bursts + 1), view->handledTypes.size());
    EXPECT_FALSE(scene->mButton1Down) << "the release ended the drag";
    EXPECT_NE(placement, scene->placement()) << "the drag turned the view";
}

// Queued motion is taken at its newest position, up to the first event that is not motion of
// the same window with the same state; that event and everything after it stay queued in order.
TEST_F(SceneWidgetTest, QueuedMotionIsTakenAtItsNewestPositionUpToAnyOtherEvent) {
    show(false);
    settle();
    Display* display = kwtest::display();
    const Window own = XtWindow(area);
    auto motion = [&](int x, Window window, unsigned state) {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = display;
        event.xmotion.window = window;
        event.xmotion.x = x;
        event.xmotion.y = 40;
        event.xmotion.state = state;
        return event;
    };
    // The release is of button 2 with no press before it; it only has to be something other than
    // motion.
    XEvent release{};
    release.xbutton.type = ButtonRelease;
    release.xbutton.display = display;
    release.xbutton.window = own;
    release.xbutton.button = 2;
    // The three cases differ from the motion before them in type, in window and in state, which
    // are the three comparisons that end a run.
    const struct {
        const char* name;
        XEvent stop;
    } cases[] = {
        {"a release between", release},
        {"motion of another window", motion(35, XtWindow(shell), 0)},
        {"motion with Shift held", motion(35, own, ShiftMask)},
    };
    // Takes the first event sent here out of the queue without waiting; false when none is left.
    auto takeSent = [display](XEvent& event) {
        // Matches only events that came through XSendEvent, so real pointer or expose events in
        // the queue do not disturb the test.
        auto sent = [](Display*, XEvent* e, XPointer) -> Bool { return e->xany.send_event; };
        return XCheckIfEvent(display, &event, sent, nullptr) == True;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        // The three leading motions should collapse into one, while the stopping event and the
        // motion at 40 must remain.
        XEvent queued[] = {motion(10, own, 0), motion(20, own, 0), motion(30, own, 0), c.stop,
                           motion(40, own, 0)};
        for (XEvent& event : queued)
            XSendEvent(display, event.xany.window, False, 0, &event);
        XSync(display, False);
        XEvent event{};
        // The first motion is taken out by hand and given to the scene directly; the event loop
        // does not run, so the rest of the queue can be examined afterwards.
        ASSERT_TRUE(takeSent(event));
        ASSERT_EQ(10, event.xmotion.x);
        scene->motionXs.clear();
        scene->handleEvent(&event);
        EXPECT_EQ(std::vector<int>{30}, scene->motionXs) << "one step, at the newest position";
        // The local event started at 10 and has been overwritten in place with the newest one of
        // its run.
        EXPECT_EQ(30, event.xmotion.x) << "the handlers after the scene's see the same position";
        XEvent next{};
        ASSERT_TRUE(takeSent(next));
        // The next event in the queue must be the stopping one, neither consumed nor overtaken by
        // the motion at 40.
        EXPECT_EQ(c.stop.type, next.type);
        EXPECT_EQ(c.stop.xany.window, next.xany.window);
        ASSERT_TRUE(takeSent(next));
        EXPECT_EQ(MotionNotify, next.type);
        EXPECT_EQ(40, next.xmotion.x) << "the motion after the other event stays queued";
        // Empties the queue of sent events, so that the next case starts with its own.
        while (takeSent(next)) {
        }
    }
    settle();
}

} // namespace
