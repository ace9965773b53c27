// The 3D view's test modes on the full-body sample in a real window on the private X server:
// the toggles' state rule, the measured boxes and predicted glyphs in pixels, real drags by
// XTest that solve the pose again, the samples every measured point needs, the set-up again
// after a changed marker, the scale test's scaled copy of the scene model, aiming at the
// current marker, and set-ups that fail.
#include "view3d/testsupport/ThreeDViewHarness.h"
#include "view3d/testsupport/TestModeSample.h"

#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialogs/ThreeDViewScene.h"
#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/SysVar.h"
#include "editor/TempMarker.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "model/KaFrame.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "solver/KhapScaleManager.h"
#include "toolkit/KtMessageList.h"

using editortest::FixtureSize;
using kgwtest::pump;
using kgwtest::runUntil;
using view3dtest::ScenePicture;

namespace {

using view3dtest::markersOf;

std::vector<float> valuesOf(const KaFrame* frame) {
    std::vector<float> out;
    if (frame)
        for (int i = 0; i < frame->numSysVars(); ++i)
            out.push_back(frame->value(i));
    return out;
}

bool allZero(const KaFrame* frame) {
    for (float v : valuesOf(frame))
        if (v != 0.0f)
            return false;
    return true;
}

KtPoint pointOf(const KpPosVector& p) { return KtPoint(float(p.x), float(p.y), float(p.z)); }

// Switches a toggle as a click does: its value-changed handler runs.
void setToggle(Widget toggle, bool on) { XmToggleButtonSetState(toggle, on, True); }

class TestModes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!kwtest::testApp())
            return;
        view3dtest::setResource("viewSize", "300");
        sample = view3dtest::loadTestModeSample(true).release();
        withDouble = view3dtest::loadTestModeSample(false).release();
        // The scale manager's first solve of the full-body sample is a global search of
        // seconds; the scale tests run on the trunk.
        trunk = view3dtest::loadTestModeSample(true, FixtureSize::Small).release();
    }
    static void TearDownTestSuite() {
        delete sample;
        delete withDouble;
        delete trunk;
        sample = withDouble = trunk = nullptr;
    }
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_TRUE(sample && sample->ok) << "the sample did not load";
        AppOptions::instance().applyMotionAlways = true;
        KtDefaultMessageList.clear();
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
        // A message box nobody expected fails the test instead of hanging it.
        deadline = std::make_unique<kwtest::ModalDeadline>(90000);
    }
    void TearDown() override {
        deadline.reset();
        if (view) {
            if (view->testToggle())
                XmToggleButtonSetState(view->testToggle(), False, False);
            if (view->scaleTestToggle())
                XmToggleButtonSetState(view->scaleTestToggle(), False, False);
            if (view->model())
                view->applyTestMode(view->model());
        }
        view3dtest::destroyWindow(view);
        KtDefaultMessageList.clear();
        AppOptions::instance().applyMotionAlways = true;
    }
    ProbSpecModel& model() { return sample->model; }
    void attach(ProbSpecModel& m) {
        view->attachProblemSpec(&m);
        view->updateControls();
    }
    KaFrame* firstFrame() { return TestModeFirstFrame(&view->scene()); }
    Widget glWidget() { return view->scene().mainWindow.widget; }
    // Widget coordinates (y downwards) of a scene point.
    void toWidget(const KtPoint& p, int& x, int& y) {
        view3dtest::projectToWindow(*view, p, x, y);
        y = view->scene().mainWindow.height - y;
    }
    void drawAndSettle() {
        view->scene().mainWindow.drawNow();
        pump(30);
    }
    bool solvingAttached() { return view->scene().containsDrawable(&view->solvingDrawable()); }

    static view3dtest::LoadedProblem* sample;
    static view3dtest::LoadedProblem* withDouble;
    static view3dtest::LoadedProblem* trunk;
    std::unique_ptr<MotifThreeDView> view;
    std::unique_ptr<kwtest::ModalDeadline> deadline;
};

view3dtest::LoadedProblem* TestModes::sample = nullptr;
view3dtest::LoadedProblem* TestModes::withDouble = nullptr;
view3dtest::LoadedProblem* TestModes::trunk = nullptr;

// ---- The state rule ----

TEST_F(TestModes, ATogglePressedWithoutAModelGoesStraightBackOff) {
    for (Widget toggle : {view->testToggle(), view->scaleTestToggle()}) {
        setToggle(toggle, true);
        EXPECT_FALSE(XmToggleButtonGetState(toggle));
    }
    EXPECT_FALSE(solvingAttached());
    EXPECT_TRUE(view->scene().mCameraEnabled);
}

TEST_F(TestModes, TogglesAreExclusiveAndLeavingRestoresTheNoTestState) {
    attach(trunk->model);
    const auto markers = markersOf(trunk->model);
    setToggle(view->testToggle(), true);
    ASSERT_TRUE(view->testOn());
    EXPECT_TRUE(solvingAttached());
    EXPECT_TRUE(view->scene().mManipHandler.contains(&view->solvingDrawable()));
    EXPECT_FALSE(view->scene().mCameraEnabled);
    EXPECT_EQ(view->solvingDrawable().analysisManager(), &view->analysisManager());
    for (TempMarker* m : markers)
        EXPECT_FALSE(view->markerDrawablesAttached(m));
    EXPECT_GT(view->solvingDrawable().pointCount(), 0);

    // The scale test takes over: "Test" goes off, the drawable stays in once.
    setToggle(view->scaleTestToggle(), true);
    EXPECT_FALSE(view->testOn());
    EXPECT_TRUE(view->scaleTestOn());
    EXPECT_TRUE(view->scene().removeDrawable(&view->solvingDrawable()));
    EXPECT_FALSE(view->scene().containsDrawable(&view->solvingDrawable()));
    view->scene().addDrawable(&view->solvingDrawable());
    EXPECT_FALSE(view->solvingDrawable().analysisManager());
    EXPECT_EQ(view->solvingDrawable().scaleManager(), view->scaleManager());
    EXPECT_FALSE(view->scene().mCameraEnabled);
    EXPECT_GT(view->scalingFrame().numSysVars(), 0);

    setToggle(view->scaleTestToggle(), false);
    EXPECT_FALSE(solvingAttached());
    EXPECT_FALSE(view->scene().mManipHandler.contains(&view->solvingDrawable()));
    EXPECT_TRUE(view->scene().mCameraEnabled);
    EXPECT_TRUE(allZero(firstFrame()));
    EXPECT_EQ(view->scalingFrame().numSysVars(), 0);
    EXPECT_EQ(view->firstAnim()->model, trunk->model.sceneModel());
    EXPECT_FALSE(view->scaledSceneModel());
    for (TempMarker* m : markers) {
        ASSERT_TRUE(view->markerDrawablesAttached(m));
        if (m->body) {
            // In once: taken out once, it is gone.
            EXPECT_TRUE(view->firstAnim()->removeBodyDrawable(m->body->id(), &m->geoDrawable));
            EXPECT_FALSE(
                view->firstAnim()->containsBodyDrawable(m->body->id(), &m->geoDrawable));
            view->firstAnim()->addBodyDrawable(m->body->id(), &m->geoDrawable);
        }
    }
    // With no test mode a system-variable value is stored again.
    view->setSysVarValue(1, 0.25f);
    EXPECT_EQ(firstFrame()->value(0), 0.25f);
    firstFrame()->setValueAt(0, 0.0f);
}

TEST_F(TestModes, SetSysVarValueChangesNothingWhileATestModeRuns) {
    attach(model());
    setToggle(view->testToggle(), true);
    const std::vector<float> before = valuesOf(firstFrame());
    view->setSysVarValue(1, 12.5f);
    EXPECT_EQ(valuesOf(firstFrame()), before);
}

// ---- "Test" ----

TEST_F(TestModes, EveryRealMarkerHasTwoSamplesAndAMeasuredPointAtItsPrediction) {
    attach(model());
    setToggle(view->testToggle(), true);
    KhpAnalyzeManager& a = view->analysisManager();
    ASSERT_GT(a.realMarkerCount(), 0);
    for (int id = 1; id <= a.realMarkerCount(); ++id) {
        EXPECT_EQ(a.markerSampleCount(id), 2) << id;
        KtPoint p;
        view->solvingDrawable().getPoint(id - 1, p);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    // Indices outside the points are ignored, whatever a stale pick holds.
    const int n = view->solvingDrawable().pointCount();
    KtPoint p(7, 7, 7);
    view->solvingDrawable().getPoint(n, p);
    EXPECT_EQ(p, KtPoint(0, 0, 0));
    const std::vector<float> before = valuesOf(firstFrame());
    view->solvingDrawable().movePoint(n, KtPoint(100, 100, 100));
    view->solvingDrawable().movePoint(-1, KtPoint(100, 100, 100));
    EXPECT_EQ(valuesOf(firstFrame()), before);
}

TEST_F(TestModes, AMeasuredPointWithoutSamplesIsIgnoredBySolving) {
    attach(model());
    setToggle(view->testToggle(), true);
    KhpAnalyzeManager& a = view->analysisManager();
    SolvingDrawable& d = view->solvingDrawable();
    KtPoint p;
    d.getPoint(0, p);
    const std::vector<float> start = valuesOf(firstFrame());
    // Solves from the same start: the moved point against the point where it was.
    auto solvedWith = [&](const KtPoint& q) {
        for (size_t i = 0; i < start.size(); ++i)
            firstFrame()->setValueAt(int(i), start[i]);
        d.movePoint(0, q);
        return valuesOf(firstFrame());
    };
    const KtPoint moved = p + KtPoint(0, 0, 8);
    a.setMarkerSampleCount(1, 0);
    EXPECT_EQ(solvedWith(moved), solvedWith(p)) << "a marker without samples moved the pose";
    a.setMarkerSampleCount(1, 2);
    const std::vector<float> dragged = solvedWith(moved);
    EXPECT_NE(dragged, solvedWith(p)) << "the dragged point did not move the pose";
    for (float v : dragged)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(TestModes, BoxesAndGlyphsAreDrawnAtTheirPointsInTheirColours) {
    MarkerRadius = 1.5f; // boxes of half size 2.25, glyphs easy to find
    attach(model());
    setToggle(view->testToggle(), true);
    KhpAnalyzeManager& a = view->analysisManager();
    SolvingDrawable& d = view->solvingDrawable();
    // Move point 0 away from its glyph so that box and glyph are seen apart.
    KtPoint p;
    d.getPoint(0, p);
    a.setMarkerPosition(1, KpPosVector(p.x + 6, p.y, p.z));
    drawAndSettle();
    {
        ScenePicture picture(*view);
        ASSERT_TRUE(picture.ok());
        int seenBlue = 0;
        for (int i = 1; i <= a.realMarkerCount(); ++i) {
            const KtPoint m = pointOf(*a.markerPosition(i));
            const float h = 1.5f * MarkerRadius;
            int x, y;
            view3dtest::projectToWindow(*view, m + KtPoint(h, h, h), x, y);
            seenBlue += picture.near(x, y, 2, 0xA00000, 40) ? 1 : 0;
        }
        EXPECT_GT(seenBlue, a.realMarkerCount() / 2) << "measured boxes missing";
        EXPECT_FALSE(picture.near(0, 0, 1000, 0x00FFFF, 8)) << "yellow without a picked point";
    }
    // The picked point is yellow, the others stay dark blue.
    d.pickedIndex = 0;
    drawAndSettle();
    {
        ScenePicture picture(*view);
        const KtPoint m = pointOf(*a.markerPosition(1));
        const float h = 1.5f * MarkerRadius;
        int x, y;
        view3dtest::projectToWindow(*view, m + KtPoint(h, h, h), x, y);
        EXPECT_TRUE(picture.near(x, y, 2, 0x00FFFF, 40));
        EXPECT_FALSE(picture.near(x, y, 2, 0xA00000, 8));
    }
    d.pickedIndex = -1;
    MarkerRadius = 0.5f;
}

TEST_F(TestModes, ARealDragSolvesOncePerHandledMotionAndEndsAtTheLastPosition) {
    attach(model());
    setToggle(view->testToggle(), true);
    drawAndSettle();
    SolvingDrawable& d = view->solvingDrawable();
    // Press on the first measured point; the handler picks the point nearest the ray.
    KtPoint first;
    d.getPoint(0, first);
    int x = 0, y = 0;
    toWidget(first, x, y);
    const std::vector<float> before = valuesOf(firstFrame());
    ScenePicture beforePicture(*view);
    const int solves = d.solveCount, draws = d.drawCount;

    kwtest::pressButtonAt(glWidget(), x, y);
    pump(30);
    const int index = d.pickedIndex;
    ASSERT_GE(index, 0) << "the press picked no point";
    for (int step = 1; step <= 10; ++step) {
        kwtest::movePointerTo(glWidget(), x + 3 * step, y);
        pump(20);
    }
    // A burst: the handler sees only the newest position.
    for (int step = 11; step <= 20; ++step)
        kwtest::movePointerTo(glWidget(), x + 3 * step, y);
    pump(60);
    const int solved = d.solveCount - solves;
    EXPECT_GE(solved, 2);
    EXPECT_LE(solved, 20);
    EXPECT_GE(d.drawCount - draws, solved);
    KtPoint last;
    d.getPoint(index, last);
    int lx, ly;
    toWidget(last, lx, ly);
    EXPECT_NEAR(lx, x + 60, 2);
    EXPECT_NEAR(ly, y, 2);
    kwtest::releaseButtonAt(glWidget(), x + 60, y);
    pump(30);
    EXPECT_EQ(d.pickedIndex, -1);
    EXPECT_NE(valuesOf(firstFrame()), before);
    ScenePicture afterPicture(*view);
    ASSERT_TRUE(beforePicture.ok() && afterPicture.ok());
    int differing = 0;
    for (int py = 0; py < afterPicture.height(); ++py)
        for (int px = 0; px < afterPicture.width(); ++px)
            differing += afterPicture.at(px, py) != beforePicture.at(px, py) ? 1 : 0;
    EXPECT_GT(differing, 0) << "the picture did not change";

    // Leaving returns the model to the reference pose.
    setToggle(view->testToggle(), false);
    EXPECT_TRUE(allZero(firstFrame()));
}

// The window closed while a button is held in it gets no release from the server: the drag
// ends as the window goes, so that nothing is left held (the tumble's axes, a picked point)
// and, shown again, the pointer moves no point until a new press.
TEST_F(TestModes, AWindowClosedDuringADragEndsTheDrag) {
    struct Case {
        const char* name;
        bool test; // a measured point dragged in "Test"; else a tumble of the camera
    } cases[] = {{"a measured point in Test", true}, {"a tumble", false}};
    attach(model());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setToggle(view->testToggle(), c.test);
        drawAndSettle();
        SolvingDrawable& d = view->solvingDrawable();
        int x = 10, y = 10;
        KtPoint first;
        if (c.test) {
            d.getPoint(0, first);
            toWidget(first, x, y);
        }
        kwtest::pressButtonAt(glWidget(), x, y);
        pump(30);
        for (int step = 1; step <= 3; ++step) {
            kwtest::movePointerTo(glWidget(), x + 4 * step, y);
            pump(20);
        }
        ASSERT_TRUE(view->scene().mButton1Down);
        if (c.test)
            ASSERT_GE(d.pickedIndex, 0) << "the press picked no point";
        else
            ASSERT_FALSE(view->scene().mRotationAxes.hidden) << "no tumble under way";

        view->hide();
        pump(50);
        // The release reaches no window of the view.
        kwtest::releaseButtonAt(glWidget(), x + 12, y);
        pump(30);
        EXPECT_FALSE(view->scene().mButton1Down);
        EXPECT_TRUE(view->scene().mRotationAxes.hidden);
        EXPECT_EQ(d.pickedIndex, -1);

        view->show();
        Display* display = XtDisplay(glWidget());
        ASSERT_TRUE(runUntil([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(display, XtWindow(glWidget()), &a) &&
                   a.map_state == IsViewable;
        }));
        pump(50);
        if (c.test) {
            KtPoint held;
            d.getPoint(0, held);
            kwtest::movePointerTo(glWidget(), x + 40, y + 20);
            pump(50);
            KtPoint after;
            d.getPoint(0, after);
            EXPECT_NEAR((after - held).length(), 0.0f, 1e-6f) << "the point still follows";
        }
        setToggle(view->testToggle(), false);
    }
}

TEST_F(TestModes, AChangedMarkerKeepsTheDraggedPointsAndSeedsOnlyItself) {
    attach(model());
    setToggle(view->testToggle(), true);
    KhpAnalyzeManager& a = view->analysisManager();
    SolvingDrawable& d = view->solvingDrawable();
    KtPoint p;
    d.getPoint(0, p);
    const KtPoint dragged = p + KtPoint(0, 3, 0);
    d.movePoint(0, dragged);
    const std::vector<float> pose = valuesOf(firstFrame());

    // A changed Real marker other than the first: set up again, no solve.
    TempMarker* changed = nullptr;
    for (TempMarker* m : markersOf(model()))
        if (m->typeCode() == 0 && MarkerFirstFieldIdOf(*m) == 3)
            changed = m;
    ASSERT_TRUE(changed);
    view->markerChanged(changed, true);
    EXPECT_EQ(valuesOf(firstFrame()), pose);
    KtPoint kept;
    d.getPoint(0, kept);
    EXPECT_NEAR((kept - dragged).length(), 0.0f, 1e-4f);
    for (int id = 1; id <= a.realMarkerCount(); ++id)
        EXPECT_EQ(a.markerSampleCount(id), 2) << id;
    const KtPoint seeded = pointOf(*a.markerPosition(3));
    const KtPoint predicted = pointOf(*a.predictedPosition(3));
    EXPECT_NEAR((seeded - predicted).length(), 0.0f, 1e-4f);

    // Removing a marker, clearing the motion or changing the mapping solves again.
    a.setMarkerPosition(1, KpPosVector(dragged.x, dragged.y + 5, dragged.z));
    view->mappingChanged();
    for (float v : valuesOf(firstFrame()))
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(view->testOn());
}

// The limits dialog's Apply, OK and Cancel end in clearMotion. While "Test" runs, the
// analysis is set up again from the edited limits and solved, whether or not the view keeps
// the motion, so that the pose and the next drag obey the new limits.
TEST_F(TestModes, LimitsEditedWhileTestRunsReachThePoseAndTheNextDrag) {
    for (bool applyMotionAlways : {true, false}) {
        SCOPED_TRACE(applyMotionAlways ? "applyMotionAlways" : "motion dropped");
        AppOptions::instance().applyMotionAlways = applyMotionAlways;
        attach(model());
        setToggle(view->testToggle(), true);
        ASSERT_TRUE(view->testOn());
        KhpAnalyzeManager& a = view->analysisManager();
        SolvingDrawable& d = view->solvingDrawable();
        // "RUpperArm RZ" pinned at 0.9 by two equal limits, as the dialog writes them.
        const int id = 23;
        const SysVar kept = model().sysVars[id];
        SysVar pinned = kept;
        pinned.mode = 3;
        pinned.lower = pinned.upper = 0.9f;
        model().sysVars[id] = pinned;
        view->resetMotion(model().sysVarCount());
        view->clearMotion();
        EXPECT_FLOAT_EQ(a.lowerLimit(id), 0.9f);
        EXPECT_FLOAT_EQ(a.upperLimit(id), 0.9f);
        KaFrame* frame = firstFrame();
        ASSERT_TRUE(frame) << "the solved pose has no frame to go to";
        EXPECT_NEAR(frame->value(id - 1), 0.9f, 0.05f);
        // A drag solves from there and keeps to the limits.
        KtPoint p;
        d.getPoint(0, p);
        d.movePoint(0, p + KtPoint(0, 3, 0));
        ASSERT_EQ(firstFrame(), frame);
        EXPECT_NEAR(frame->value(id - 1), 0.9f, 0.05f);
        model().sysVars[id] = kept;
        setToggle(view->testToggle(), false);
        view->detachProblemSpec(&model());
    }
}

// The same dialog closed during the scale test, with the preview motion dropped on close:
// the motion that holds the scaled pose stays, so that the next drag still poses the model.
TEST_F(TestModes, ALimitsDialogClosedDuringTheScaleTestKeepsThePosedMotion) {
    AppOptions::instance().applyMotionAlways = false;
    attach(trunk->model);
    testing::internal::CaptureStderr();
    setToggle(view->scaleTestToggle(), true);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(view->scaleTestOn());
    view->resetMotion(trunk->model.sysVarCount());
    view->clearMotion();
    KaFrame* frame = firstFrame();
    ASSERT_TRUE(frame) << "the scale test lost the motion it poses";
    const std::vector<float> before = valuesOf(frame);
    SolvingDrawable& d = view->solvingDrawable();
    KtPoint p;
    d.getPoint(0, p);
    testing::internal::CaptureStderr();
    d.movePoint(0, p + KtPoint(0, 3, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(valuesOf(firstFrame()), before);
    setToggle(view->scaleTestToggle(), false);
    view->detachProblemSpec(&trunk->model);
}

TEST_F(TestModes, AimingAtTheCurrentMarkerFollowsTheMode) {
    attach(trunk->model);
    TempMarker* real = nullptr;
    TempMarker* temp = nullptr;
    for (TempMarker* m : markersOf(trunk->model)) {
        if (!real && m->typeCode() == 0)
            real = m;
        if (!temp && m->typeCode() == 3)
            temp = m;
    }
    ASSERT_TRUE(real);
    KtPoint centre;
    // No test mode: the marker's world position; no marker: the origin.
    view->setCurrentMarker(real);
    view->setCenterFromCurrentMarker();
    view->scene().viewCentre(centre);
    EXPECT_NEAR((centre - real->worldPosition()).length(), 0.0f, 1e-4f);
    view->setCurrentMarker(nullptr);
    view->setCenterFromCurrentMarker();
    view->scene().viewCentre(centre);
    EXPECT_EQ(centre, KtPoint(0, 0, 0));

    // "Test": the prediction of the marker's First Field ID; a Temp marker keeps the centre.
    setToggle(view->testToggle(), true);
    view->setCurrentMarker(real);
    view->setCenterFromCurrentMarker();
    view->scene().viewCentre(centre);
    const int ff = MarkerFirstFieldIdOf(*real);
    EXPECT_NEAR((centre - pointOf(*view->analysisManager().predictedPosition(ff))).length(), 0.0f,
                1e-4f);
    // A marker the solver does not know by its First Field ID keeps the centre.
    view->scene().setViewCentre(KtPoint(1, 2, 3));
    TempMarker* unknown = temp ? temp : real;
    const int ownId = MarkerFirstFieldIdOf(*real);
    if (!temp)
        SetMarkerFirstFieldId(*real, 0);
    view->setCurrentMarker(unknown);
    view->setCenterFromCurrentMarker();
    view->scene().viewCentre(centre);
    EXPECT_EQ(centre, KtPoint(1, 2, 3));
    SetMarkerFirstFieldId(*real, ownId);

    // "Scale\nTest": the prediction of the marker's result entry.
    setToggle(view->scaleTestToggle(), true);
    view->setCurrentMarker(real);
    view->setCenterFromCurrentMarker();
    view->scene().viewCentre(centre);
    KtDArray<KpMarker*> markers, pairs;
    view->scaleManager()->getResults(markers, pairs);
    ASSERT_GE(markers.count(), real->scaleId());
    EXPECT_NEAR((centre - pointOf(markers[real->scaleId() - 1]->predicted)).length(), 0.0f, 1e-4f);
    view->setCurrentMarker(nullptr);
}

TEST_F(TestModes, AFrameShorterThanTheProblemIsSolvedWhereItHasValues) {
    AppOptions::instance().applyMotionAlways = false;
    attach(model());
    view->resetMotion(3);
    setToggle(view->testToggle(), true);
    ASSERT_TRUE(view->testOn());
    EXPECT_GT(view->analysisManager().highestSysVarId(), 3);
    EXPECT_EQ(firstFrame()->numSysVars(), 3);
    KtPoint p;
    view->solvingDrawable().getPoint(0, p);
    view->solvingDrawable().movePoint(0, p + KtPoint(0, 2, 0));
    EXPECT_EQ(firstFrame()->numSysVars(), 3);
    setToggle(view->testToggle(), false);
    view->clearMotion();
}

// ---- "Scale\nTest" ----

TEST_F(TestModes, TheScaledCopyIsBuiltOnceAndKeepsSelectionAndAxes) {
    attach(trunk->model);
    KagBody* body = trunk->model.sceneModel()->findBody("Spine");
    ASSERT_TRUE(body);
    view->selectBody(body);
    view->setBodyAxesShown(body, true);
    ScalingAxes axes;
    axes.bodyId = body->id();
    view->showScalingAxes(KtNullable<ScalingAxes>(axes));

    testing::internal::CaptureStderr();
    setToggle(view->scaleTestToggle(), true);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(view->scaleTestOn());
    KagModel* scaled = view->scaledSceneModel();
    ASSERT_TRUE(scaled);
    EXPECT_EQ(view->firstAnim()->model, scaled);
    KagBody* current = view->scene().currentBody();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id(), body->id());
    EXPECT_EQ(view->scene().currentBody()->name(), body->name());
    EXPECT_TRUE(view->firstAnim()->bodyAxesShown(scaled->body(body->id())));
    EXPECT_EQ(view->scalingAxesDrawable().anim, view->firstAnim());
    EXPECT_EQ(view->scalingAxesDrawable().shownBodyId, body->id());

    // A drag solves the scaling again into the same copy.
    SolvingDrawable& d = view->solvingDrawable();
    ASSERT_GT(d.pointCount(), 0);
    KtPoint p;
    d.getPoint(0, p);
    const int solves = d.solveCount;
    d.movePoint(0, p + KtPoint(0, 0, 2));
    EXPECT_EQ(d.solveCount, solves + 1);
    EXPECT_EQ(view->scaledSceneModel(), scaled);
    EXPECT_EQ(view->firstAnim()->model, scaled);
    d.getPoint(0, p);
    EXPECT_TRUE(std::isfinite(p.z));
    for (int i = 0; i < view->scalingFrame().numSysVars(); ++i)
        EXPECT_TRUE(std::isfinite(view->scalingFrame().value(i)));

    setToggle(view->scaleTestToggle(), false);
    EXPECT_FALSE(view->scaledSceneModel());
    EXPECT_EQ(view->firstAnim()->model, trunk->model.sceneModel());
    ASSERT_TRUE(view->scene().currentBody());
    EXPECT_EQ(view->scene().currentBody(), body);
    EXPECT_TRUE(view->firstAnim()->bodyAxesShown(body));
    EXPECT_EQ(view->scalingAxesDrawable().shownBodyId, body->id());
    view->showScalingAxes(KtNullable<ScalingAxes>());
}

TEST_F(TestModes, ScaleSetUpMessagesGoToTheErrorStream) {
    attach(trunk->model);
    KtDefaultMessageList.warning("a warning before the set-up");
    testing::internal::CaptureStderr();
    setToggle(view->scaleTestToggle(), true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("a warning before the set-up"), std::string::npos) << err;
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(view->scaleTestOn());
}

// A drag position that is not a finite point (a degenerate view's unprojection) moves
// nothing: the measured point stays where it was, pickable, and the pose stays finite.
TEST_F(TestModes, ADragToAPointThatIsNotFiniteMovesNothing) {
    struct Case {
        const char* name;
        bool scale;
    } cases[] = {{"Test", false}, {"Scale Test", true}};
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(trunk->model);
        Widget toggle = c.scale ? view->scaleTestToggle() : view->testToggle();
        testing::internal::CaptureStderr();
        setToggle(toggle, true);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(XmToggleButtonGetState(toggle));
        SolvingDrawable& d = view->solvingDrawable();
        KtPoint before;
        d.getPoint(0, before);
        const std::vector<float> pose = valuesOf(firstFrame());
        for (float b : bad)
            for (int axis = 0; axis < 3; ++axis) {
                KtPoint p = before;
                (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = b;
                const int solves = d.solveCount;
                d.movePoint(0, p);
                EXPECT_EQ(d.solveCount, solves) << b << " on axis " << axis;
            }
        KtPoint after;
        d.getPoint(0, after);
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.z, before.z);
        EXPECT_EQ(valuesOf(firstFrame()), pose);
        // The point still drags.
        testing::internal::CaptureStderr();
        d.movePoint(0, before + KtPoint(0, 2, 0));
        testing::internal::GetCapturedStderr();
        d.getPoint(0, after);
        EXPECT_NEAR((after - (before + KtPoint(0, 2, 0))).length(), 0.0f, 1e-4f);
        setToggle(toggle, false);
        view->detachProblemSpec(&trunk->model);
    }
}

// File > Edit..., Open and the graphic-mapping import let go of the problem and attach the one
// read while a mode runs: the mode is set up again for it, so that its points, its pose and
// (in the scale test) its scaled copy are shown, not those of the problem that went.
TEST_F(TestModes, AProblemAttachedWhileAModeRunsIsSetUpAgain) {
    struct Case {
        const char* name;
        bool scale;
    } cases[] = {{"Test", false}, {"Scale Test", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The problem read again, one Real marker short.
        auto next = view3dtest::loadTestModeSample(true, FixtureSize::Small);
        ASSERT_TRUE(next && next->ok);
        TempMarker* dropped = nullptr;
        for (TempMarker* m : markersOf(next->model))
            if (!dropped && m->typeCode() == 0)
                dropped = m;
        ASSERT_TRUE(dropped);
        next->model.removeMarker(dropped);
        delete dropped;

        attach(trunk->model);
        Widget toggle = c.scale ? view->scaleTestToggle() : view->testToggle();
        testing::internal::CaptureStderr();
        setToggle(toggle, true);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(XmToggleButtonGetState(toggle));
        SolvingDrawable& d = view->solvingDrawable();
        const int points = d.pointCount();
        const KagModel* oldCopy = view->scaledSceneModel();

        view->detachProblemSpec(&trunk->model);
        testing::internal::CaptureStderr();
        attach(next->model);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(XmToggleButtonGetState(toggle));
        EXPECT_EQ(d.pointCount(), points - 1) << "the points of the problem that went";
        if (c.scale) {
            ASSERT_TRUE(view->scaledSceneModel());
            EXPECT_NE(view->scaledSceneModel(), oldCopy);
            EXPECT_EQ(view->firstAnim()->model, view->scaledSceneModel());
            EXPECT_EQ(view->scaledSceneModel()->bodies.count(),
                      next->model.sceneModel()->bodies.count());
        } else {
            EXPECT_EQ(view->firstAnim()->model, next->model.sceneModel());
        }
        // A drag solves the problem now attached.
        KtPoint p;
        d.getPoint(0, p);
        testing::internal::CaptureStderr();
        d.movePoint(0, p + KtPoint(0, 2, 0));
        testing::internal::GetCapturedStderr();
        for (float v : valuesOf(firstFrame()))
            EXPECT_TRUE(std::isfinite(v));
        drawAndSettle();

        setToggle(toggle, false);
        view->detachProblemSpec(&next->model);
    }
}

// ---- Set-ups that fail ----

TEST_F(TestModes, AFailedSetUpLeavesTheModeAndShowsItsMessages) {
    attach(withDouble->model);
    std::string shown;
    kwtest::whenShown("exceptionDialog", [&shown](Widget dialog) {
        char* text = XmTextGetString(kwtest::find(dialog, "text"));
        shown = text;
        XtFree(text);
        kwtest::click(kwtest::find(dialog, "CloseBtn"));
    });
    setToggle(view->testToggle(), true);
    EXPECT_NE(shown.find("Double markers are not supported."), std::string::npos) << shown;
    EXPECT_FALSE(view->testOn());
    EXPECT_FALSE(solvingAttached());
    EXPECT_TRUE(view->scene().mCameraEnabled);
    for (TempMarker* m : markersOf(withDouble->model))
        EXPECT_TRUE(view->markerDrawablesAttached(m));
    view->detachProblemSpec(&withDouble->model);
}

TEST_F(TestModes, TestWithoutARealMarkerHasNoPointsButStaysOn) {
    auto empty = view3dtest::loadFixture(FixtureSize::Small);
    ASSERT_TRUE(empty->ok);
    // First a problem with points, so that a stale manager would show.
    attach(model());
    setToggle(view->testToggle(), true);
    ASSERT_GT(view->solvingDrawable().pointCount(), 0);
    setToggle(view->testToggle(), false);
    view->detachProblemSpec(&model());

    for (TempMarker* m : markersOf(empty->model)) {
        empty->model.removeMarker(m);
        delete m;
    }
    attach(empty->model);
    setToggle(view->testToggle(), true);
    EXPECT_TRUE(view->testOn());
    EXPECT_EQ(view->solvingDrawable().pointCount(), 0);
    drawAndSettle();
    setToggle(view->testToggle(), false);
    view->detachProblemSpec(&empty->model);
}

// ---- Closing the window ----

// The window closed while a mode runs, its problem still attached: the solving drawable
// leaves the scene and the animation, the scaled copy it shows and the solver managers go
// without one touching another after it went (the sanitizer build sees every such touch).
TEST_F(TestModes, AWindowClosedWhileAModeRunsLetsGoOfEverything) {
    struct Case {
        const char* name;
        bool scale;
    } cases[] = {{"Test", false}, {"Scale Test", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!view) {
            view = std::make_unique<MotifThreeDView>();
            ASSERT_TRUE(view3dtest::buildAndShow(*view));
        }
        ProbSpecModel& problem = c.scale ? trunk->model : model();
        attach(problem);
        testing::internal::CaptureStderr();
        setToggle(c.scale ? view->scaleTestToggle() : view->testToggle(), true);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(c.scale ? view->scaleTestOn() : view->testOn());
        ASSERT_TRUE(solvingAttached());
        if (c.scale) {
            ASSERT_EQ(view->firstAnim()->model, view->scaledSceneModel());
        }
        drawAndSettle();

        const KagSceneManip* scene = &view->scene();
        Widget shell = view->shell();
        view.reset();
        EXPECT_NE(ThreeDViewScene(), scene) << "the editor could still reach the scene";
        XtDestroyWidget(kwtest::shellOf(shell));
        pump(30);
        for (TempMarker* m : markersOf(problem)) {
            EXPECT_FALSE(m->geoDrawable.anim);
            EXPECT_FALSE(m->idDrawable.anim);
            EXPECT_FALSE(m->geoIdDrawable.anim);
            // Its materials went with the view; the next view gives its own.
            m->material = nullptr;
        }
    }
}

} // namespace
