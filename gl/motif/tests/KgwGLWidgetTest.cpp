// The OpenGL widget in a real Motif window on the private X server: creation through GLw with
// depth and stencil, coalesced redraws from the idle procedures and the timer, a redraw that
// leaves the frame to queued events for a bounded time, a destroyed widget with a pending
// timer, resizes, nested scopes over two widgets, shared display lists, the traversal resource,
// GL before initialisation, and text lists going with their context.
#include "widgets/testsupport/KwTestApp.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgwGLFont.h"
#include "gl/motif/KgwGLWidget.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "widgets/KwArgList.h"
// Last: the X headers define macros that clash with GoogleTest names.
#include "gl/KgwXFont.h"
#include "gl/testsupport/XFontAliases.h"

namespace {

class CountingView : public KgwGLXWidget {
public:
    void draw() override {
        ++draws;
        glGetIntegerv(GL_VIEWPORT, viewportAtDraw);
        // Read before the swap: the back buffer holds the picture only until then.
        GLubyte rgba[4] = {0, 0, 0, 0};
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pixelAtDraw = uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16;
    }
    void resized() override { ++resizes; }
    void initGL() override { ++inits; }
    // Notes each event with the frames drawn before it.
    void handleEvent(XEvent* event) override {
        if (event)
            handled.push_back({event->type, draws});
    }
    struct Handled {
        int type, drawsBefore;
    };
    std::vector<Handled> handled;

    int draws = 0, resizes = 0, inits = 0;
    GLint viewportAtDraw[4] = {0, 0, 0, 0};
    uint32_t pixelAtDraw = 0;
};

using kgwtest::pump;
using kgwtest::runUntil;

class GLWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("glShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 200, XmNheight, 150, nullptr);
    }
    void TearDown() override {
        views.clear();
        if (shell)
            XtDestroyWidget(shell);
        pump(50);
    }
    // A view in its own form under the shell, shown and initialised.
    CountingView* showView(GLXContext* shareSlot = nullptr, Widget parent = nullptr) {
        auto view = std::make_unique<CountingView>();
        view->mainWindow.stencilWanted = true;
        view->mainWindow.KgDrawingArea::depth = true; // depth() is the visual's
        view->mainWindow.clearColor = 0x00ff0000;     // blue
        view->create(parent ? parent : shell, "view", KwArgList(), shareSlot);
        view->manage();
        XtPopup(shell, XtGrabNone);
        CountingView* raw = view.get();
        views.push_back(std::move(view));
        EXPECT_TRUE(runUntil([raw] { return raw->mainWindow.isGLInitialized(); }));
        pump(50);
        return raw;
    }
    Widget shell = nullptr;
    std::vector<std::unique_ptr<CountingView>> views;
};

TEST_F(GLWidgetTest, CreatesTheGLwAreaWithDepthAndStencilAndDrawsOnExpose) {
    CountingView* view = showView();
    ASSERT_NE(nullptr, view->widget());
    EXPECT_EQ(view->widget(), kwtest::find(view->form, "glWidget"));
    EXPECT_EQ(1, view->inits);
    EXPECT_GE(view->mainWindow.depthBits, 16);
    EXPECT_TRUE(view->hasStencil());
    EXPECT_TRUE(view->mainWindow.context().created);
    EXPECT_GT(view->mainWindow.width, 0);
    // The expose drew once, from the idle procedure, after clearing to the clear colour.
    EXPECT_EQ(1, view->draws);
    EXPECT_EQ(0x00ff0000u, view->pixelAtDraw);
    EXPECT_FALSE(view->mainWindow.isRedrawPending());
    EXPECT_EQ(nullptr, KgDrawingArea::current());
}

TEST_F(GLWidgetTest, RequestsWithinTheIntervalGiveOneDraw) {
    CountingView* view = showView();
    const int start = view->draws;
    view->mainWindow.requestRedraw();
    view->mainWindow.requestRedraw();
    view->mainWindow.requestRedraw();
    EXPECT_TRUE(view->mainWindow.isRedrawPending());
    EXPECT_EQ(start, view->draws) << "a request never draws at once";
    EXPECT_TRUE(runUntil([view] { return !view->mainWindow.isRedrawPending(); }));
    pump(30);
    EXPECT_EQ(start + 1, view->draws);

    // An expose while a request is pending registers no idle procedure.
    view->mainWindow.requestRedraw();
    KgwGLWidget::Window::exposeCallback(view->widget(), &view->mainWindow, nullptr);
    EXPECT_FALSE(view->mainWindow.idlePending);
    pump(30);
    EXPECT_EQ(start + 2, view->draws);

    // An expose and then a request: whichever runs first draws, the other finds nothing.
    KgwGLWidget::Window::exposeCallback(view->widget(), &view->mainWindow, nullptr);
    EXPECT_TRUE(view->mainWindow.idlePending);
    view->mainWindow.requestRedraw();
    pump(30);
    EXPECT_EQ(start + 3, view->draws);
    EXPECT_FALSE(view->mainWindow.timerPending);
    EXPECT_FALSE(view->mainWindow.idlePending);
}

// Sends events to the view's window and syncs, so that they wait in the queue: motion, a
// press and a release of button 2, none of which the toolkit folds into another.
void queueEvents(CountingView* view, std::initializer_list<int> types) {
    Display* display = XtDisplay(view->widget());
    for (int type : types) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = XtWindow(view->widget());
        event.xbutton.x = 10;
        event.xbutton.y = 20;
        event.xbutton.button = type == MotionNotify ? 0 : Button2;
        event.xbutton.state = type == ButtonRelease ? Button2Mask : 0;
        XSendEvent(display, event.xbutton.window, False, 0, &event);
    }
    XSync(display, False);
}

// Spins until the redraw timer requested at `since` is due; a precondition, not a result.
void waitUntilTheTimerIsDue(std::chrono::steady_clock::time_point since) {
    while (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(3)) {
    }
}

TEST_F(GLWidgetTest, ARedrawComingDueWhileEventsWaitDrawsOnceAfterThem) {
    CountingView* view = showView();
    Display* display = XtDisplay(view->widget());
    const int start = view->draws;
    view->handled.clear();
    const auto requested = std::chrono::steady_clock::now();
    view->mainWindow.requestRedraw();
    const std::vector<int> types = {MotionNotify, ButtonPress, ButtonRelease};
    queueEvents(view, {MotionNotify, ButtonPress, ButtonRelease});
    waitUntilTheTimerIsDue(requested);
    ASSERT_TRUE(runUntil(
        [&] { return !view->mainWindow.isRedrawPending() && XPending(display) == 0; }));
    pump(30);
    EXPECT_EQ(start + 1, view->draws);
    ASSERT_EQ(types.size(), view->handled.size());
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i], view->handled[i].type) << "in their order";
        EXPECT_EQ(start, view->handled[i].drawsBefore) << "all handled before the frame";
    }
    EXPECT_FALSE(view->mainWindow.timerPending);
    EXPECT_FALSE(view->mainWindow.redrawWorkPending);
}

// Where the events never let the queue run empty, the timer still draws the frame once the
// request has waited its longest; the waiting events stay queued for the loop.
TEST_F(GLWidgetTest, WaitingEventsDelayARedrawByNoMoreThanTheLongestDeferral) {
    using Window = KgwGLWidget::Window;
    CountingView* view = showView();
    Display* display = XtDisplay(view->widget());
    const int start = view->draws;
    view->handled.clear();
    const auto requested = std::chrono::steady_clock::now();
    view->mainWindow.requestRedraw();
    queueEvents(view, {MotionNotify});
    // Only timers run here, so the event stays queued all along.
    const auto deadline = requested + std::chrono::milliseconds(kwtest::kGenerousWait);
    while (view->draws == start && std::chrono::steady_clock::now() < deadline)
        XtAppProcessEvent(kwtest::context(), XtIMTimer);
    const auto drawnAfter = std::chrono::steady_clock::now() - requested;
    EXPECT_EQ(start + 1, view->draws);
    EXPECT_GE(drawnAfter, Window::kLongestDeferral);
    EXPECT_TRUE(view->handled.empty());
    EXPECT_GT(XPending(display), 0);
    EXPECT_FALSE(view->mainWindow.isRedrawPending());
    ASSERT_TRUE(runUntil([&] { return XPending(display) == 0; }));
    pump(30);
    EXPECT_EQ(1u, view->handled.size());
    EXPECT_EQ(start + 1, view->draws) << "the event after the frame asked for none";
}

TEST_F(GLWidgetTest, AWidgetDestroyedWithATimerPendingNeverDraws) {
    CountingView* view = showView();
    const int start = view->draws;
    view->mainWindow.requestRedraw();
    ASSERT_TRUE(view->mainWindow.timerPending);
    view->destroy();
    EXPECT_EQ(nullptr, view->widget());
    EXPECT_FALSE(view->mainWindow.timerPending);
    EXPECT_FALSE(view->mainWindow.context().created);
    pump(50);
    EXPECT_EQ(start, view->draws);
    // Drawing a window without a widget does nothing.
    view->mainWindow.drawNow();
    view->mainWindow.requestRedraw();
    pump(20);
    EXPECT_EQ(start, view->draws);
}

TEST_F(GLWidgetTest, AResizeMovesTheProjectionAtOnceAndTheViewportAtTheNextDraw) {
    CountingView* view = showView();
    const int oldWidth = view->mainWindow.width;
    const float oldRight = view->right;
    XtVaSetValues(shell, XmNwidth, 300, XmNheight, 150, nullptr);
    ASSERT_TRUE(runUntil([&] { return view->mainWindow.width != oldWidth; }));
    EXPECT_EQ(1, view->resizes);
    EXPECT_GT(view->right, oldRight) << "a wider window widens the frustum at once";
    EXPECT_TRUE(view->mainWindow.viewportDirty);
    const int draws = view->draws;
    view->mainWindow.drawNow();
    EXPECT_EQ(draws + 1, view->draws);
    EXPECT_EQ(view->mainWindow.width, view->viewportAtDraw[2]);
    EXPECT_EQ(view->mainWindow.height, view->viewportAtDraw[3]);
}

TEST_F(GLWidgetTest, NestedScopesOverTwoWidgetsKeepTheRightContextCurrent) {
    Widget pane = XmCreateForm(shell, const_cast<char*>("pane"), nullptr, 0);
    XtManageChild(pane);
    CountingView* a = showView(nullptr, pane);
    CountingView* b = showView(nullptr, pane);
    XtVaSetValues(b->form, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 50, nullptr);
    ASSERT_TRUE(runUntil(
        [&] { return a->mainWindow.isGLInitialized() && b->mainWindow.isGLInitialized(); }));
    const GLXContext ca = a->mainWindow.context().context, cb = b->mainWindow.context().context;
    ASSERT_NE(ca, cb);
    a->mainWindow.beginGL();
    EXPECT_EQ(ca, glXGetCurrentContext());
    b->mainWindow.beginGL();
    EXPECT_EQ(cb, glXGetCurrentContext());
    b->mainWindow.beginGL();
    b->mainWindow.endGL();
    EXPECT_EQ(cb, glXGetCurrentContext());
    b->mainWindow.endGL();
    EXPECT_EQ(ca, glXGetCurrentContext());
    EXPECT_EQ(&a->mainWindow, KgDrawingArea::current());
    a->mainWindow.endGL();
    EXPECT_EQ(ca, glXGetCurrentContext()) << "the context stays current in GLX";
    EXPECT_EQ(nullptr, KgDrawingArea::current());
}

TEST_F(GLWidgetTest, WidgetsOfOneShareSlotShareDisplayLists) {
    Widget pane = XmCreateForm(shell, const_cast<char*>("pane"), nullptr, 0);
    XtManageChild(pane);
    GLXContext slot = nullptr;
    CountingView* a = showView(&slot, pane);
    ASSERT_TRUE(runUntil([&] { return a->mainWindow.isGLInitialized(); }));
    EXPECT_EQ(a->mainWindow.context().context, slot);
    a->mainWindow.beginGL();
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    a->mainWindow.endGL();
    CountingView* b = showView(&slot, pane);
    ASSERT_TRUE(runUntil([&] { return b->mainWindow.isGLInitialized(); }));
    EXPECT_EQ(a->mainWindow.context().context, slot);
    b->mainWindow.beginGL();
    EXPECT_TRUE(glIsList(list));
    b->mainWindow.endGL();
    // A slot never keeps a dead context.
    a->destroy();
    EXPECT_EQ(nullptr, slot);
}

TEST_F(GLWidgetTest, CreationKeepsTraversalOffAndGLBeforeInitialisationDoesNothing) {
    Widget form = XmCreateForm(shell, const_cast<char*>("plain"), nullptr, 0);
    KgwGLWidget widget;
    KwArgList args;
    args.add(XmNtraversalOn, False);
    widget.createWidgets(form, "glWidget", args, nullptr);
    ASSERT_NE(nullptr, widget.widget());
    Boolean traversal = True;
    XtVaGetValues(widget.widget(), XmNtraversalOn, &traversal, nullptr);
    EXPECT_FALSE(traversal);
    // Not realised: no context, and scopes and draws touch nothing.
    const GLXContext before = glXGetCurrentContext();
    widget.mainWindow.beginGL();
    EXPECT_EQ(before, glXGetCurrentContext());
    widget.mainWindow.endGL();
    widget.mainWindow.drawNow();
    EXPECT_FALSE(widget.mainWindow.isGLInitialized());
    widget.destroyWidgets();
    EXPECT_EQ(nullptr, widget.widget());
    XtDestroyWidget(form);
}

// Where the keyboard focus goes with each focus policy: 1 takes it when the pointer enters the
// view, 2 on a press of button 1 alone, 0 never. Real pointer motion and presses (XTest).
TEST_F(GLWidgetTest, TheFocusPolicyDecidesWhenTheViewTakesTheFocus) {
    struct Case {
        const char* name;
        int policy;
        bool afterEnter, afterButton3, afterButton1WithButton3, afterButton1;
    };
    const Case cases[] = {
        {"policy 1", 1, true, true, true, true},
        {"policy 2", 2, false, false, false, true},
        {"policy 0", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget column = XtVaCreateManagedWidget("column", xmRowColumnWidgetClass, shell, nullptr);
        Widget text = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, column, nullptr);
        auto view = std::make_unique<CountingView>();
        view->focusPolicy = c.policy;
        KwArgList args;
        args.add(XmNwidth, 120);
        args.add(XmNheight, 60);
        view->create(column, "view", args);
        view->manage();
        XtPopup(shell, XtGrabNone);
        ASSERT_TRUE(runUntil([&] { return view->mainWindow.isGLInitialized(); }));
        kwtest::movePointerInto(text);
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        kwtest::waitIdle();
        ASSERT_EQ(text, XmGetFocusWidget(shell));
        const auto focusIsView = [&] {
            kwtest::waitIdle();
            return XmGetFocusWidget(shell) == view->widget();
        };
        kwtest::movePointerInto(view->widget());
        EXPECT_EQ(c.afterEnter, focusIsView()) << "after the pointer entered";
        if (c.policy == 2 || c.policy == 0) {
            kwtest::click(view->widget(), 3);
            EXPECT_EQ(c.afterButton3, focusIsView()) << "after button 3";
            kwtest::pressButton(view->widget(), 3);
            kwtest::click(view->widget(), 1);
            kwtest::releaseButton(3);
            EXPECT_EQ(c.afterButton1WithButton3, focusIsView()) << "after button 1 with 3 held";
            kwtest::click(view->widget(), 1);
            EXPECT_EQ(c.afterButton1, focusIsView()) << "after button 1";
        }
        XtPopdown(shell);
        view.reset();
        XtDestroyWidget(column);
        pump(30);
    }
}

// The server of these tests (Mesa's Xvfb) offers no overlay visual; where one exists the overlay
// window is made beside the main one, initialised and drawn through the overlay operations.
TEST_F(GLWidgetTest, AnOverlayWindowIsMadeWhereTheServerOffersAnOverlayVisual) {
    if (!KgwGLWidget::overlayVisualAvailable(shell))
        GTEST_SKIP() << "the X server offers no GLX overlay visual (GLX_LEVEL 1), as Mesa's Xvfb "
                        "does not; the overlay window cannot be made here";
    struct OverlayView : CountingView {
        void initOverlay() override { ++overlayInits; }
        void drawOverlay() override { ++overlayDraws; }
        int overlayInits = 0, overlayDraws = 0;
    };
    auto view = std::make_unique<OverlayView>();
    view->overlayWanted = true;
    view->create(shell, "view", KwArgList());
    view->manage();
    XtPopup(shell, XtGrabNone);
    ASSERT_NE(nullptr, view->overlayWindow.widget);
    EXPECT_EQ(view->overlayWindow.widget, kwtest::find(view->form, "overlay"));
    ASSERT_TRUE(runUntil([&] { return view->overlayWindow.isGLInitialized(); }));
    EXPECT_EQ(1, view->overlayInits);
    EXPECT_FALSE(view->overlayWindow.rgbaMode);
    view->overlayWindow.drawNow();
    EXPECT_EQ(1, view->overlayDraws);
    view.reset();
}

TEST_F(GLWidgetTest, TextListsGoWithTheirContext) {
    CountingView* view = showView();
    gltest::HelveticaAliases aliases(XtDisplay(view->widget()));
    const int start = KgwTextListRecordCount(), xStart = KgwXFontListRecordCount();
    view->mainWindow.beginGL();
    KgSetGLFontIndex(2);
    KgRasterPos2f(0, 0);
    KgDrawText("abc");
    KgwDrawXFontText("abc");
    view->mainWindow.endGL();
    EXPECT_EQ(start + 1, KgwTextListRecordCount());
    EXPECT_EQ(xStart + 1, KgwXFontListRecordCount());
    EXPECT_GT(KgTextWidth("abc"), 0);
    view->destroy();
    EXPECT_EQ(start, KgwTextListRecordCount());
    EXPECT_EQ(xStart, KgwXFontListRecordCount());
    KgSetGLFontIndex(0);
}

} // namespace
