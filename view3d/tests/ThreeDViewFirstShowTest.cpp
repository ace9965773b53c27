// The 3D view as a new user first meets it: the window opens beside the window it belongs to
// when the screen has room, and the repository's example problem loads without a message,
// shows whole and large in the first camera, and runs both test modes, where a drag of a
// measured point moves the figure.
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <Xm/ToggleB.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/TempMarker.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "model/KaFrame.h"
#include "scene/KagAnim.h"
#include "scene/KagModel.h"
#include "solver/KhapScaleManager.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "view3d/TestModeSession.h"

using kgwtest::pump;

namespace {

// A top-level window's rectangle on the screen, its frame included when it has one.
struct ScreenRect {
    // The right and bottom edges lie one past the last pixel. A rectangle left at these defaults
    // is empty and not viewable, which is what a failed lookup returns.
    int left = 0, top = 0, right = 0, bottom = 0;
    bool viewable = false;
};

// Climbs from the shell's own window to the last ancestor below the root. A window manager may
// reparent the shell into a frame, and only that outermost window has coordinates relative to the
// screen.
ScreenRect screenRectOf(Widget shell) {
    ScreenRect r;
    // An unrealized shell has no window to ask about. The default result has viewable false, so a
    // caller polling for a visible window simply keeps waiting.
    if (!shell || !XtIsRealized(shell))
        return r;
    Display* display = XtDisplay(shell);
    Window window = XtWindow(shell);
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            break;
        // XQueryTree allocates the child list on each step and the caller must free it; it is null
        // for a window without children.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        window = parent;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a))
        return r;
    r.left = a.x;
    r.top = a.y;
    // X reports the width without the border, while x is the border's outer corner, so both
    // borders are added: x 20, width 400 and border 2 give a right edge of 424.
    r.right = a.x + a.width + 2 * a.border_width;
    r.bottom = a.y + a.height + 2 * a.border_width;
    r.viewable = a.map_state == IsViewable;
    return r;
}

// The comparisons are strict because the far edges are exclusive: a window ending at 420 and one
// starting at 420 touch but do not overlap.
bool overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string describe(const ScreenRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Copies the values out, so that a pose taken before a drag can be compared with the frame after
// it. A null frame gives an empty list.
std::vector<float> valuesOf(const KaFrame* frame) {
    std::vector<float> out;
    if (frame)
        for (int i = 0; i < frame->numSysVars(); ++i)
            out.push_back(frame->value(i));
    return out;
}

// The last argument makes Motif call the toggle's value-changed callbacks, as a click would;
// without it only the button's look would change.
void setToggle(Widget toggle, bool on) { XmToggleButtonSetState(toggle, on, True); }

// ---- Where the window opens ----

class ThreeDViewPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        owner = kwtest::topLevel();
        XtVaGetValues(owner, XmNx, &ownerX, XmNy, &ownerY, nullptr);
    }
    // The owner is put back where SetUp found it, after the view is gone, so the next test starts
    // from the same place. It is still null if SetUp stopped early.
    void TearDown() override {
        view3dtest::destroyWindow(view);
        if (owner)
            moveOwnerTo(ownerX, ownerY);
    }
    // The window manager carries out a move in its own time, so this waits until the outermost
    // window is really at the requested corner. A failed assertion here ends this helper, not the
    // test that called it.
    void moveOwnerTo(int x, int y) {
        XtVaSetValues(owner, XmNx, Position(x), XmNy, Position(y), nullptr);
        ASSERT_TRUE(kgwtest::runUntil([&] {
            const ScreenRect r = screenRectOf(owner);
            return r.viewable && r.left == x && r.top == y;
        })) << "the owner did not move to " << x << "," << y;
    }
    // Opens a new 3D view on the owner; false when it did not come up.
    bool open() {
        // Stored in the member before it is shown, so TearDown destroys it even when showing
        // fails.
        view = std::make_unique<MotifThreeDView>();
        if (!view3dtest::buildAndShow(*view))
            return false;
        return kgwtest::runUntil([&] { return viewRect().viewable; });
    }
    ScreenRect viewRect() { return screenRectOf(kwtest::shellOf(view->shell())); }
    int screenWidth() { return WidthOfScreen(XtScreen(owner)); }

    Widget owner = nullptr;
    Position ownerX = 0, ownerY = 0;
    std::unique_ptr<MotifThreeDView> view;
};

TEST_F(ThreeDViewPlacement, OpensToTheRightOfItsOwnerWhenTheScreenHasRoom) {
    moveOwnerTo(20, 30);
    ASSERT_TRUE(open());
    const ScreenRect main = screenRectOf(owner), shown = viewRect();
    EXPECT_FALSE(overlap(main, shown)) << describe(main) << " and " << describe(shown);
    EXPECT_GE(shown.left, main.right);
    EXPECT_LE(shown.left - main.right, 40) << "beside it, not far away";
    EXPECT_EQ(shown.top, main.top);
    EXPECT_LE(shown.right, screenWidth());

    // Shown again after a close, it stays where it was.
    view->hide();
    // Lets the hide take effect first; otherwise the wait below could be satisfied by the window
    // that is still up.
    pump(30);
    view->show();
    ASSERT_TRUE(kgwtest::runUntil([&] { return viewRect().viewable; }));
    EXPECT_EQ(viewRect().left, shown.left);
    EXPECT_EQ(viewRect().top, shown.top);
}

TEST_F(ThreeDViewPlacement, WithoutRoomBesideItsOwnerItStaysOnTheScreen) {
    const ScreenRect main = screenRectOf(owner);
    // Leaves 10 pixels to the right of the owner: on a screen 1280 wide, an owner 400 wide goes to
    // x = 870.
    moveOwnerTo(screenWidth() - (main.right - main.left) - 10, 30);
    ASSERT_TRUE(open());
    const ScreenRect shown = viewRect();
    EXPECT_GE(shown.left, 0) << describe(shown);
    EXPECT_LE(shown.right, screenWidth()) << describe(shown);
}

// ---- The example problem ----

class ExampleProblemInTheView : public ::testing::Test {
protected:
    // The problem is loaded once and shared by the tests of this suite. The outcome is kept in
    // static members, and SetUp reports a failure in each test.
    static void SetUpTestSuite() {
        if (!kwtest::testApp())
            return;
        // The program's own size of the scene.
        view3dtest::setResource("viewSize", "500");
        KtDefaultMessageList.clear();
        model = new ProbSpecModel;
        // Opened as the user does, from the repository root, where its member paths start.
        char* here = getcwd(nullptr, 0);
        if (here && chdir(VANDRA_SOURCE_DIR) == 0) {
            loaded = view3dtest::loadProblem("examples/sample/sample.psp", *model);
            loadMessages = testsupport::messages();
            // The change back stands first in the condition so that it runs even after a failed
            // load. Not getting back also counts as not loaded, since later relative paths would
            // start in the wrong place.
            loaded = chdir(here) == 0 && loaded;
        }
        free(here);
        KtDefaultMessageList.clear();
    }
    static void TearDownTestSuite() {
        delete model;
        model = nullptr;
    }
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_TRUE(loaded) << loadMessages;
        KtDefaultMessageList.clear();
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
        view->attachProblemSpec(model);
        view->updateControls();
        deadline = std::make_unique<kwtest::ModalDeadline>(120000);
    }
    // The model outlives the view, so both test modes are switched off while the view still
    // exists. The toggles are reset without callbacks, then the mode is applied once for both.
    void TearDown() override {
        deadline.reset();
        if (view) {
            for (Widget toggle : {view->testToggle(), view->scaleTestToggle()})
                if (toggle)
                    XmToggleButtonSetState(toggle, False, False);
            if (view->model())
                view->applyTestMode(view->model());
        }
        view3dtest::destroyWindow(view);
        KtDefaultMessageList.clear();
    }
    void drawAndSettle() {
        view->scene().mainWindow.drawNow();
        pump(30);
    }
    KaFrame* firstFrame() { return TestModeFirstFrame(&view->scene()); }
    // The index of the measured point farthest out along x: a hand's marker.
    int outermostPoint() {
        // Returns -1 when there are no points, which callers must check. On a tie the first point
        // wins: x values 3, 8, 8 give index 1.
        SolvingDrawable& d = view->solvingDrawable();
        int best = -1;
        float farthest = -1e30f;
        for (int i = 0; i < d.pointCount(); ++i) {
            KtPoint p;
            d.getPoint(i, p);
            if (p.x > farthest) {
                farthest = p.x;
                best = i;
            }
        }
        return best;
    }
    // Counts exact colour differences over the area both pictures share; anything outside it is
    // ignored.
    static int differingPixels(const view3dtest::ScenePicture& a,
                               const view3dtest::ScenePicture& b) {
        int n = 0;
        for (int y = 0; y < a.height() && y < b.height(); ++y)
            for (int x = 0; x < a.width() && x < b.width(); ++x)
                n += a.at(x, y) != b.at(x, y) ? 1 : 0;
        return n;
    }

    static ProbSpecModel* model;
    static bool loaded;
    static std::string loadMessages;
    std::unique_ptr<MotifThreeDView> view;
    std::unique_ptr<kwtest::ModalDeadline> deadline;
};

ProbSpecModel* ExampleProblemInTheView::model = nullptr;
bool ExampleProblemInTheView::loaded = false;
std::string ExampleProblemInTheView::loadMessages;

TEST_F(ExampleProblemInTheView, LoadsWithoutAnyMessage) {
    EXPECT_EQ("", loadMessages);
    EXPECT_GT(model->sceneModel()->bodies.count(), 10);
}

TEST_F(ExampleProblemInTheView, TheFirstCameraShowsTheWholeFigureLarge) {
    drawAndSettle();
    view3dtest::ScenePicture picture(*view);
    ASSERT_TRUE(picture.ok());
    // The corner pixel stands for the background, which holds as long as the figure stays clear of
    // that corner.
    const uint32_t background = picture.at(0, 0);
    // The bounds start inside out, so the first differing pixel sets all four. If none differs,
    // top stays -1 and the assertion after the loop catches it.
    int left = picture.width(), right = -1, bottom = picture.height(), top = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!view3dtest::closeColour(picture.at(x, y), background, 8)) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
    ASSERT_GE(top, 0) << "nothing drawn";
    // Whole: clear of every edge. Large: most of the height, a good part of the width.
    EXPECT_GT(left, 0);
    EXPECT_GT(bottom, 0);
    EXPECT_LT(right, picture.width() - 1);
    EXPECT_LT(top, picture.height() - 1);
    // In a picture 500 pixels high and wide, the figure must span more than 300 pixels in height
    // and 250 in width.
    EXPECT_GT(top - bottom, picture.height() * 6 / 10);
    EXPECT_GT(right - left, picture.width() * 5 / 10);
}

TEST_F(ExampleProblemInTheView, TestRunsAndADragMovesTheFigure) {
    setToggle(view->testToggle(), true);
    ASSERT_TRUE(view->testOn()) << testsupport::messages();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
    EXPECT_EQ(view->analysisManager().realMarkerCount(), view->solvingDrawable().pointCount());
    drawAndSettle();
    view3dtest::ScenePicture before(*view);

    const int index = outermostPoint();
    ASSERT_GE(index, 0);
    KtPoint p;
    view->solvingDrawable().getPoint(index, p);
    // Taken before the drag, because movePoint changes the frame in place. The check after it runs
    // without handling events, so the solve must be finished when movePoint returns.
    const std::vector<float> pose = valuesOf(firstFrame());
    // The target is absolute, built from the point's present position: (70, 140, 0) would be
    // dragged to (60, 165, 0).
    view->solvingDrawable().movePoint(index, p + KtPoint(-10, 25, 0));
    EXPECT_NE(valuesOf(firstFrame()), pose) << "the drag solved no variable";
    drawAndSettle();
    view3dtest::ScenePicture after(*view);
    ASSERT_TRUE(before.ok() && after.ok());
    EXPECT_GT(differingPixels(before, after), 500) << "the figure did not visibly move";
}

TEST_F(ExampleProblemInTheView, ScaleTestRunsAndADragScalesTheFigure) {
    setToggle(view->scaleTestToggle(), true);
    ASSERT_TRUE(view->scaleTestOn()) << testsupport::messages();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
    ASSERT_GT(view->solvingDrawable().pointCount(), 0);
    // With no scale variables both lists would be empty and equal, and the last check would
    // wrongly blame the drag.
    ASSERT_GT(view->scalingFrame().numSysVars(), 0);

    const int index = outermostPoint();
    ASSERT_GE(index, 0);
    KtPoint p;
    view->solvingDrawable().getPoint(index, p);
    const std::vector<float> scales = valuesOf(&view->scalingFrame());
    // The hand pulled outwards: the arm's length changes.
    view->solvingDrawable().movePoint(index, p + KtPoint(12, 0, 0));
    EXPECT_NE(valuesOf(&view->scalingFrame()), scales) << "the drag changed no scale";
}

} // namespace
