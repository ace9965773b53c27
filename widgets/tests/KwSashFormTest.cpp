// The split form on the private X server: the layout rules for both panes, one pane, the
// keep-left setting and narrow containers; real sash drags past either edge, with Control
// held and with another button let go; the XOR drag line read back in pixels; and a sash
// destroyed in the middle of a drag letting go of the pointer.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <memory>
#include <ostream>
#include <string>

#include "KwPointerDrive.h"
#include "widgets/KwArgList.h"
#include "widgets/KwSashForm.h"

namespace {

const int containerWidth = 300, containerHeight = 100;

struct Geometry {
    int x, width;
    bool operator==(const Geometry& o) const { return x == o.x && width == o.width; }
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << "x " << g.x << " width " << g.width;
}

Geometry geometryOf(Widget w) {
    Position x = 0;
    Dimension width = 0;
    XtVaGetValues(w, XmNx, &x, XmNwidth, &width, nullptr);
    return {x, width};
}

struct SashFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("sashTestShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, containerWidth, XmNheight, containerHeight, XmNx, 20,
                                     XmNy, 20, nullptr);
        Widget form = XtVaCreateManagedWidget("sashTestForm", xmFormWidgetClass, shell, nullptr);
        KwArgList args;
        args.attachForm("LRTB");
        sash = std::make_unique<KwSashForm>();
        sash->create(form, "panedWindow", args);
        sash->manage();
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    void TearDown() override {
        if (HasFailure() && sash && sash->widget())
            kwtest::saveFailureShot(sash->widget());
        sash.reset();
        if (shell)
            XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    // Gives the panes widths without the layout, as a client's content would.
    void setPaneWidths(int left, int right) {
        XtResizeWidget(sash->leftForm(), Dimension(left), containerHeight, 0);
        XtResizeWidget(sash->rightForm(), Dimension(right), containerHeight, 0);
    }
    int containerW() const { return geometryOf(sash->widget()).width; }
    unsigned long pixelAt(int x, int y) {
        XImage* image =
            XGetImage(kwtest::display(), XtWindow(sash->widget()), x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return p;
    }

    Widget shell = nullptr;
    std::unique_ptr<KwSashForm> sash;
};

struct LayoutCase {
    const char* name;
    bool first;    // the first layout; otherwise the layout with a left width
    int leftWidth; // the width handed to the layout with a left width
    bool given;    // that width comes from a drag
    bool keepLeft;
    bool leftHidden, rightHidden;
    int paneLeft, paneRight; // the panes' own widths before the layout
    Geometry left, sash, right;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

const int W = containerWidth;
// clang-format off
const LayoutCase layoutCases[] = {
    // name                       first  Lw   given  keep   hideL  hideR  L    R    left        sash        right
    {"FirstKeepsLeft",            true,  0,   false, true,  false, false, 100, 50,  {0, 100},   {100, 9},   {109, 191}},
    {"FirstGrowsLeftWhenNotKept", true,  0,   false, false, false, false, 100, 50,  {0, 241},   {241, 9},   {250, 50}},
    {"FirstNarrowContainer",      true,  0,   false, true,  false, false, 295, 50,  {0, W - 9}, {W - 9, 9}, {W, 1}},
    {"FirstOnlyRight",            true,  0,   false, true,  true,  false, 100, 50,  {0, 0},     {0, 0},     {0, W}},
    {"FirstOnlyLeft",             true,  0,   false, true,  false, true,  100, 50,  {0, W},     {0, 0},     {0, 0}},
    {"GivenWidth",                false, 120, true,  false, false, false, 100, 50,  {0, 120},   {120, 9},   {129, 171}},
    {"WidthPastTheRightEdge",     false, 295, true,  true,  false, false, 100, 50,  {0, W - 9}, {W - 9, 9}, {0, 0}},
    {"ResizeKeepsRightWhenAsked", false, 100, false, false, false, false, 100, 50,  {0, 241},   {241, 9},   {250, 50}},
    {"ResizeRightTooWide",        false, 100, false, false, false, false, 100, 295, {0, 1},     {0, 9},     {9, 291}},
    {"WidthOnlyRight",            false, 100, true,  true,  true,  false, 100, 50,  {0, 0},     {0, 0},     {0, W}},
};
// clang-format on

struct SashLayout : SashFixture, ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SashLayout, PlacesThePanes) {
    const LayoutCase& c = GetParam();
    ASSERT_EQ(containerW(), W);
    sash->setKeepLeftWidth(c.keepLeft);
    sash->setLeftHidden(c.leftHidden);
    sash->setRightHidden(c.rightHidden);
    setPaneWidths(c.paneLeft, c.paneRight);
    // The right pane's geometry before, for the cases that leave it alone.
    const Geometry rightBefore = geometryOf(sash->rightForm());
    if (c.first)
        sash->firstLayout();
    else
        sash->layoutWithLeftWidth(c.leftWidth, c.given);
    EXPECT_EQ(XtIsManaged(sash->leftForm()), !c.leftHidden);
    EXPECT_EQ(XtIsManaged(sash->rightForm()), !c.rightHidden);
    EXPECT_EQ(XtIsManaged(sash->sash()), !c.leftHidden && !c.rightHidden);
    if (!c.leftHidden) {
        EXPECT_EQ(geometryOf(sash->leftForm()), c.left);
    }
    if (!c.leftHidden && !c.rightHidden) {
        EXPECT_EQ(geometryOf(sash->sash()), c.sash);
    }
    if (!c.rightHidden) {
        // A zero width in the table stands for "kept as it was".
        Geometry expected = c.right.width == 0 ? rightBefore : c.right;
        EXPECT_EQ(geometryOf(sash->rightForm()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SashLayout, ::testing::ValuesIn(layoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// Drags: pressed 4 pixels into the sash at x 100, let go at a container x; the left pane
// grows by the distance moved.
struct DragCase {
    const char* name;
    int toX;
    Geometry left, sash;
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

struct SashDrag : SashFixture, ::testing::WithParamInterface<DragCase> {};

TEST_P(SashDrag, MovesTheBoundary) {
    const DragCase& c = GetParam();
    sash->layoutWithLeftWidth(100, true);
    kwtest::waitIdle();
    kwtest::pressButtonAt(sash->sash(), 4, 50);
    EXPECT_TRUE(sash->isDragging());
    kwtest::movePointerTo(sash->widget(), c.toX, 50);
    kwtest::releaseButtonAt(sash->widget(), c.toX, 50);
    kwtest::waitIdle();
    EXPECT_FALSE(sash->isDragging());
    EXPECT_EQ(geometryOf(sash->leftForm()), c.left);
    EXPECT_EQ(geometryOf(sash->sash()), c.sash);
    EXPECT_EQ(kwtest::otherClientGrab(), GrabSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SashDrag,
    ::testing::Values(DragCase{"ToTheRight", 150, {0, 146}, {146, 9}},
                      DragCase{"PastTheRightEdge", W + 40, {0, W - 9}, {W - 9, 9}},
                      // A left pane of width 0 is shown 1 pixel wide.
                      DragCase{"PastTheLeftEdge", -60, {0, 1}, {0, 9}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(SashFixture, ControlPressDoesNotDrag) {
    sash->layoutWithLeftWidth(100, true);
    kwtest::waitIdle();
    kwtest::pressButtonAt(sash->sash(), 4, 50, 1, ControlMask);
    EXPECT_FALSE(sash->isDragging());
    kwtest::movePointerTo(sash->widget(), 200, 50);
    kwtest::releaseButtonAt(sash->widget(), 200, 50);
    EXPECT_EQ(geometryOf(sash->leftForm()), (Geometry{0, 100}));
}

TEST_F(SashFixture, SecondPressEndsTheDrag) {
    sash->layoutWithLeftWidth(100, true);
    kwtest::waitIdle();
    kwtest::pressButtonAt(sash->sash(), 4, 50);
    ASSERT_TRUE(sash->isDragging());
    kwtest::movePointerTo(sash->widget(), 180, 50);
    kwtest::pressButtonAt(sash->widget(), 180, 50, 3);
    kwtest::releaseButtonAt(sash->widget(), 180, 50, 3);
    EXPECT_FALSE(sash->isDragging());
    EXPECT_EQ(geometryOf(sash->leftForm()), (Geometry{0, 176}));
    kwtest::releaseButtonAt(sash->widget(), 180, 50);
}

TEST_F(SashFixture, AnotherButtonsReleaseDoesNotEndTheDrag) {
    sash->layoutWithLeftWidth(100, true);
    kwtest::waitIdle();
    kwtest::pressButtonAt(sash->sash(), 4, 50);
    ASSERT_TRUE(sash->isDragging());
    // A release event of button 3 without its press, as after a press begun before the drag.
    XEvent event = {};
    event.xbutton.type = ButtonRelease;
    event.xbutton.display = kwtest::display();
    event.xbutton.window = XtWindow(sash->sash());
    event.xbutton.button = Button3;
    XtDispatchEvent(&event);
    EXPECT_TRUE(sash->isDragging());
    kwtest::movePointerTo(sash->widget(), 160, 50);
    kwtest::releaseButtonAt(sash->widget(), 160, 50);
    EXPECT_FALSE(sash->isDragging());
    EXPECT_EQ(geometryOf(sash->leftForm()), (Geometry{0, 156}));
}

TEST_F(SashFixture, DragLineFollowsThePointerAndGoes) {
    sash->layoutWithLeftWidth(100, true);
    kwtest::waitIdle();
    const unsigned long at40 = pixelAt(40, 50), at200 = pixelAt(200, 50);
    kwtest::pressButtonAt(sash->sash(), 4, 50);
    kwtest::movePointerTo(sash->widget(), 200, 50);
    XSync(kwtest::display(), False);
    EXPECT_EQ(sash->lineX(), 200);
    EXPECT_NE(pixelAt(200, 50), at200);
    kwtest::movePointerTo(sash->widget(), 40, 50);
    XSync(kwtest::display(), False);
    EXPECT_EQ(sash->lineX(), 40);
    EXPECT_EQ(pixelAt(200, 50), at200);
    EXPECT_NE(pixelAt(40, 50), at40);
    kwtest::releaseButtonAt(sash->widget(), 40, 50);
    kwtest::waitIdle();
    EXPECT_EQ(sash->lineX(), -1);
    // The boundary moved to 36; the old line places show the panes again.
    EXPECT_EQ(pixelAt(20, 50), at40);
    EXPECT_EQ(pixelAt(200, 50), at200);
}

// A split form that goes in the middle of a drag must not leave the display grabbed.
TEST_F(SashFixture, DestroyedDuringADragLetsGoOfThePointer) {
    sash->layoutWithLeftWidth(100, true);
    kwtest::waitIdle();
    kwtest::pressButtonAt(sash->sash(), 4, 50);
    ASSERT_TRUE(sash->isDragging());
    ASSERT_EQ(kwtest::otherClientGrab(), AlreadyGrabbed);
    XtDestroyWidget(sash->widget());
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::otherClientGrab(), GrabSuccess);
    EXPECT_EQ(sash->widget(), nullptr);
    kwtest::releaseButtonAt(shell, 4, 50);
}

TEST_F(SashFixture, WideningKeepsTheLeftPane) {
    sash->layoutWithLeftWidth(100, true);
    kwtest::waitIdle();
    XtVaSetValues(shell, XmNwidth, W + 100, nullptr);
    kwtest::waitIdle();
    ASSERT_EQ(containerW(), W + 100);
    EXPECT_EQ(geometryOf(sash->leftForm()), (Geometry{0, 100}));
    EXPECT_EQ(geometryOf(sash->rightForm()), (Geometry{109, W + 100 - 109}));
}

} // namespace
