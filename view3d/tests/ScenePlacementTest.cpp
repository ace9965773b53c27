// Points placed in the 3D view by real pointer input on a body of the trunk problem: with each
// creation kind chosen as the "Marker" menu chooses it and each placement mode, a Control+click
// on the body's surface (or two from turned views) reaches the view's point-placed callback
// once, with the kind and the surface point the user aimed at. A run of this program by hand,
// with sanitizer options that do not name the unwinder, places as well instead of hanging.
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <Xm/ToggleB.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

using editortest::FixtureSize;
using kgwtest::pump;

namespace {

struct Placed {
    int count = 0;
    int type = -1;
    bool flag = true;
    KtPoint point;
    static void take(MotifThreeDView*, void* self, const KtPoint& p, int type, bool flag) {
        Placed* placed = static_cast<Placed*>(self);
        ++placed->count;
        placed->type = type;
        placed->flag = flag;
        placed->point = p;
    }
};

struct GestureCase {
    const char* name;
    const char* kindToggle; // the "Marker" menu's toggle, or null for the setter alone
    int type;
    const char* placementToggle;
    int mode;
};
void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

class ScenePlacement : public ::testing::TestWithParam<GestureCase> {
protected:
    static void SetUpTestSuite() {
        if (!kwtest::testApp())
            return;
        view3dtest::setResource("viewSize", "300");
        problem = view3dtest::loadFixture(FixtureSize::Small).release();
    }
    static void TearDownTestSuite() {
        delete problem;
        problem = nullptr;
    }
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_TRUE(problem && problem->ok) << "the small problem did not load";
        KtDefaultMessageList.clear();
        AppOptions::instance().applyMotionAlways = true;
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
        deadline = std::make_unique<kwtest::ModalDeadline>(60000);
        view->attachProblemSpec(&problem->model);
        view->updateControls();
    }
    void TearDown() override {
        deadline.reset();
        if (view)
            view->setPointPlacedCallback(nullptr, nullptr);
        view3dtest::destroyWindow(view);
        KtDefaultMessageList.clear();
    }
    // A problem-definition body below another with geometry of its own.
    KagBody* bodyToPlaceOn() {
        KagModel* scene = problem->model.sceneModel();
        for (int i = 1; i < scene->bodies.count(); ++i)
            if (KagBody* b = scene->body(i))
                if (b->parent() && b->parent()->id() != 0 && b->vertices.count() > 0 &&
                    problem->model.isBodyInProbDef(b))
                    return b;
        return nullptr;
    }
    void choose(const char* toggleName) {
        Widget toggle = kwtest::find(view->shell(), toggleName);
        ASSERT_NE(toggle, nullptr) << toggleName;
        XmToggleButtonSetState(toggle, True, True);
    }

    // The case's kind and placement mode chosen as the menu chooses them, the placed points
    // going to `placed`, and the body selected, framed and aimed at.
    void prepare(const GestureCase& c, Placed& placed, view3dtest::SurfaceAim& aim) {
        body = bodyToPlaceOn();
        ASSERT_NE(body, nullptr);
        view->selectBody(body);
        view->setPointPlacedCallback(Placed::take, &placed);
        if (c.kindToggle)
            choose(c.kindToggle);
        else
            view->setMarkerCreationType(c.type);
        choose(c.placementToggle);
        ASSERT_EQ(view->markerCreationType(), c.type);
        ASSERT_EQ(view->markerPlacementMode(), c.mode);
        ASSERT_TRUE(view3dtest::aimAtBodySurface(*view, body, aim));
    }

    static view3dtest::LoadedProblem* problem;
    std::unique_ptr<MotifThreeDView> view;
    std::unique_ptr<kwtest::ModalDeadline> deadline;
    KagBody* body = nullptr;
};

view3dtest::LoadedProblem* ScenePlacement::problem = nullptr;

TEST_P(ScenePlacement, aGestureOnABodyReachesTheCallbackWithTheKindAndTheSurfacePoint) {
    const GestureCase& c = GetParam();
    Placed placed;
    view3dtest::SurfaceAim aim;
    ASSERT_NO_FATAL_FAILURE(prepare(c, placed, aim));
    {
        view3dtest::ScenePicture picture(*view);
        ASSERT_TRUE(picture.ok());
        const int row = picture.height() - 1 - aim.y;
        EXPECT_NE(picture.at(aim.x, row), picture.at(2, 2)) << "the aimed pixel shows no body";
    }
    view3dtest::placeByGesture(*view, aim, c.mode);

    ASSERT_EQ(placed.count, 1) << "the gesture placed no point (or more than one)";
    EXPECT_EQ(placed.type, c.type);
    EXPECT_FALSE(placed.flag) << "no Shift was held";
    // Within a few pixels of the aimed vertex (a pixel is about a hundredth of the radius).
    EXPECT_LT((placed.point - aim.surface).length(), 0.1f * aim.radius)
        << "placed at (" << placed.point.x << ", " << placed.point.y << ", " << placed.point.z
        << "), aimed at (" << aim.surface.x << ", " << aim.surface.y << ", " << aim.surface.z
        << ")";
    EXPECT_FALSE(view->scene().isPlacing()) << "the line of the first click is gone";
    EXPECT_EQ(view->currentBody(), body) << "placing does not change the selection";
}

// A first Control+click by line and point only starts the line; a Control+click on the
// background places nothing on the surface.
TEST_P(ScenePlacement, aClickThatCannotPlaceReportsNothing) {
    const GestureCase& c = GetParam();
    Placed placed;
    view3dtest::SurfaceAim aim;
    ASSERT_NO_FATAL_FAILURE(prepare(c, placed, aim));
    Widget area = view->scene().mainWindow.widget;
    if (c.mode == 0) {
        kwtest::clickAt(area, aim.x, aim.y, 1, ControlMask);
        pump(30);
        EXPECT_TRUE(view->scene().isPlacing());
        view->scene().endMarkerBuilder();
    } else {
        kwtest::clickAt(area, 2, 2, 1, ControlMask);
        pump(30);
    }
    EXPECT_EQ(placed.count, 0);
}

const GestureCase gestureCases[] = {
    {"RealOnTheSurface", "realTgl", 0, "geoSurfaceTgl", 1},
    {"DoubleOnTheSurface", nullptr, 1, "geoSurfaceTgl", 1},
    {"ArtificialOnTheSurface", "artflTgl", 2, "geoSurfaceTgl", 1},
    {"TempOnTheSurface", "tempTgl", 3, "geoSurfaceTgl", 1},
    {"RealByLineAndPoint", "realTgl", 0, "linePointTgl", 0},
    {"DoubleByLineAndPoint", nullptr, 1, "linePointTgl", 0},
    {"ArtificialByLineAndPoint", "artflTgl", 2, "linePointTgl", 0},
    {"TempByLineAndPoint", "tempTgl", 3, "linePointTgl", 0},
};
INSTANTIATE_TEST_SUITE_P(KindsAndModes, ScenePlacement, ::testing::ValuesIn(gestureCases),
                         [](const ::testing::TestParamInfo<GestureCase>& i) {
                             return std::string(i.param.name);
                         });

// The test runner gives these programs the fast unwinder; by hand they used to get the widget
// harness's slow one, which deadlocks in the GL driver's JIT at the first new shader. One
// gesture case in a copy of this program with plain options, under a hard time limit.
TEST(ScenePlacementByHand, aRunWithPlainSanitizerOptionsPlacesInsteadOfHanging) {
    VANDRA_REQUIRE_XT_APP();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    testsupport::EnvGuard plain("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0");
    const testsupport::ProgramRun run = testsupport::runProgram(
        "/usr/bin/timeout",
        {"-s", "KILL", "60", self,
         "--gtest_filter=KindsAndModes/ScenePlacement.aGesture*/ArtificialByLineAndPoint"},
        "/");
    // The time limit's own status, or its KILL's.
    ASSERT_TRUE(run.status != 124 && run.status != 128 + 9)
        << "the program hung:\n" << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
}

} // namespace
