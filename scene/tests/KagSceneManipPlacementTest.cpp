// Placement, face picking and rectangle selection of the interactive scene on the shared GL
// context: two-ray placement with its marker builder and the cases it refuses, surface placement
// of both kinds, picking by faces against GL selection, click selection by the middle button,
// the rubber band of the background manipulator with its masks, and rectangle selection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "scene/KagBody.h"
#include "scene/KagSceneRender.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneGLTest.h"
#include "SceneManipTestSupport.h"

using animtest::Bodies;
using scenetest::TestSceneManip;

namespace {

constexpr int CTRL = 0x10, SHIFT = 0x20;

// What the client callbacks were told.
struct ClientLog {
    std::vector<std::string> events;
    std::vector<KtPoint> points, normals;
    std::vector<bool> flags;
    std::vector<std::vector<int>> rectangles;

    void install(KagSceneManip& scene) {
        scene.pointPlaced.set(
            [](KagSceneManip*, void* d, const KtPoint* p, bool flag) {
                auto* log = static_cast<ClientLog*>(d);
                log->events.push_back("placed");
                log->points.push_back(*p);
                log->flags.push_back(flag);
            },
            this);
        scene.surfacePointPlaced.set(
            [](KagSceneManip*, void* d, const KtPoint* p, const KtPoint* n, bool flag) {
                auto* log = static_cast<ClientLog*>(d);
                log->events.push_back("surface");
                log->points.push_back(*p);
                log->normals.push_back(*n);
                log->flags.push_back(flag);
            },
            this);
        scene.placementFailed.set(
            [](KagSceneManip*, void* d) { static_cast<ClientLog*>(d)->events.push_back("failed"); },
            this);
        scene.placementStarted.set(
            [](KagSceneManip*, void* d) {
                static_cast<ClientLog*>(d)->events.push_back("started");
            },
            this);
        scene.placementEnded.set(
            [](KagSceneManip*, void* d) { static_cast<ClientLog*>(d)->events.push_back("ended"); },
            this);
        scene.beforePick.set(
            [](KagSceneManip*, void* d) { static_cast<ClientLog*>(d)->events.push_back("before"); },
            this);
        scene.afterPick.set(
            [](KagSceneManip*, void* d) { static_cast<ClientLog*>(d)->events.push_back("after"); },
            this);
    }
};

// Three boxes over the pixels (20, 20) - (40, 40), near faces at z 41, 11 and -29 (nearest
// first), and one over (50, 50) - (60, 60), in the fixture's pixel view (z 100 nearest).
class SceneManipPlacementTest : public scenetest::SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        KagCurrentFramePasses() = KagFramePasses();
        scenetest::addPickBoxes(bodies);
        anim.setModel(&bodies.model);
        scene.addSubAnimation(&anim);
        scene.mFloor.hidden = true;
        log.install(scene);
    }
    void TearDown() override {
        scene.endMarkerBuilder();
        scene.clearSelection();
        scene.removeSubAnimation(&anim);
        SceneGLTest::TearDown();
    }
    // Window y (downwards) of a GL y in the 64-pixel view.
    static int down(int yGl) { return 63 - yGl; }
    std::vector<int> selectedIds() const {
        std::vector<int> out;
        for (int i = 0; i < scene.mSelection.count(); ++i)
            out.push_back(scene.mSelection[i].body->id());
        return out;
    }
    std::vector<int> ids(const KtDArray<KagPickAnimBody>& hits) const {
        std::vector<int> out;
        for (int i = 0; i < hits.count(); ++i)
            out.push_back(hits[i].body->id());
        return out;
    }

    TestSceneManip scene;
    Bodies bodies;
    KagAnim anim;
    ClientLog log;
};

TEST_F(SceneManipPlacementTest, FacePickingGivesEachBodyOnceNearestFirstLikeGLSelection) {
    KtDArray<KagPickAnimBody> faces, selection;
    scene.pick(faces, false, 28, 28, 32, 32);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), ids(faces));
    // Each body once although several of its faces show, with its nearest face's depth.
    EXPECT_GT(scene.mFaceHits.count(), faces.count());
    EXPECT_NEAR(-0.41f, faces[0].depth, 1e-3);
    EXPECT_NEAR(-0.11f, faces[1].depth, 1e-3);
    KagSceneManipView view(scene);
    scene.KagScene::pickRect(selection, false, view, 28, 28, 32, 32);
    EXPECT_EQ(ids(selection), ids(faces)) << "the same order as GL selection";
    // A rectangle over everything and the pick filter refusing body 2.
    scene.mPickFilter = [](KagScene*, KagAnim*, int id, void*) { return id != 2; };
    scene.pick(faces, false, 0, 0, 63, 63);
    EXPECT_EQ((std::vector<int>{1, 4, 3}), ids(faces));
    scene.mPickFilter = nullptr;
    scene.pick(faces, false, 5, 5, 8, 8);
    EXPECT_TRUE(faces.count() == 0);
}

TEST_F(SceneManipPlacementTest, AMiddleClickSelectsTheBodyUnderThePointer) {
    scene.buttonPress(2, 0, 30, down(30));
    scene.buttonRelease(2, 0, 30, down(30));
    EXPECT_EQ(std::vector<int>{2}, selectedIds());
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), log.events);
    EXPECT_GT(scene.redraws, 0);
    // Without the setting a middle click selects nothing.
    scene.mMiddleClickSelect = false;
    scene.buttonPress(2, 0, 55, down(55));
    scene.buttonRelease(2, 0, 55, down(55));
    EXPECT_EQ(std::vector<int>{2}, selectedIds());
    // Control and Shift clicks toggle and extend with the modifiers setting.
    scene.mMiddleClickSelect = true;
    scene.mMiddleClickModifiers = true;
    scene.buttonPress(2, CTRL, 55, down(55));
    scene.buttonRelease(2, CTRL, 55, down(55));
    EXPECT_EQ((std::vector<int>{2, 4}), selectedIds());
    scene.buttonPress(2, 0, 5, down(5));
    scene.buttonRelease(2, 0, 5, down(5));
    EXPECT_TRUE(selectedIds().empty()) << "a click on the background clears";
}

TEST_F(SceneManipPlacementTest, SurfacePlacementReportsThePointAndNormalInSceneCoordinates) {
    // The animation turned half a turn about X and moved: the faces the viewer sees are the
    // bodies' -z faces, turned towards +z in the scene.
    KtCoordSystem placement;
    placement.postRotateX(3.14159265f);
    placement.postTranslate(KtPoint(0, 64, 0));
    anim.setPlacement(placement);
    // Body 1's -z face (z 9) now lies at z -9 in the scene over y 24 - 44; body 3's (z -31)
    // at 31 over the same pixels, nearest.
    scene.mPlacementKind = 1;
    scene.buttonPress(1, CTRL, 30, down(30));
    scene.buttonRelease(1, CTRL, 30, down(30));
    ASSERT_EQ(std::vector<std::string>{"placed"}, log.events);
    EXPECT_NEAR(30.5f, log.points[0].x, 0.6f);
    EXPECT_NEAR(30.5f, log.points[0].y, 0.6f);
    EXPECT_NEAR(31, log.points[0].z, 1e-3);
    EXPECT_FALSE(log.flags[0]);

    scene.mPlacementKind = 2;
    scene.buttonPress(1, CTRL | SHIFT, 55, down(9)); // body 4 now over y 4 - 14
    scene.buttonRelease(1, CTRL | SHIFT, 55, down(9));
    ASSERT_EQ((std::vector<std::string>{"placed", "surface"}), log.events);
    EXPECT_NEAR(1, log.points[1].z, 1e-3) << "body 4's -z face at z 1";
    EXPECT_NEAR(0, (log.normals[0] - KtPoint(0, 0, 1)).length(), 1e-5);
    EXPECT_TRUE(log.flags[1]);

    // The background places nothing, and neither does kind 0 in a surface mode.
    scene.buttonPress(1, CTRL, 5, down(5));
    scene.buttonRelease(1, CTRL, 5, down(5));
    scene.mPlacementKind = 0;
    scene.mMode = KagSceneManip::kSurfacePlacement;
    scene.buttonPress(1, 0, 30, down(30));
    scene.buttonRelease(1, 0, 30, down(30));
    EXPECT_EQ(2u, log.events.size());
}

class TwoRayPlacementTest : public SceneManipPlacementTest {
protected:
    void SetUp() override {
        SceneManipPlacementTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        scene.applyProjection(); // the configuration's perspective
    }
    void controlClick(int x, int yGl, int mask = CTRL) {
        scene.buttonPress(1, mask, x, down(yGl));
        scene.buttonRelease(1, mask, x, down(yGl));
    }
    // The point of the line (a, b) nearest the other line (c, d).
    static KtPoint nearestOn(const KtPoint& a, const KtPoint& b, const KtPoint& c,
                             const KtPoint& d) {
        float t1 = 0, t2 = 0;
        KtLineClosestParams(a, b - a, c, d - c, t1, t2);
        return a + (b - a) * t1;
    }
};

TEST_F(TwoRayPlacementTest, ASecondClickFromAnotherAngleReportsThePointOnTheFirstRay) {
    controlClick(20, 30);
    EXPECT_EQ(std::vector<std::string>{"started"}, log.events);
    EXPECT_TRUE(scene.isPlacing());
    EXPECT_TRUE(scene.containsDrawable(&scene.mMarkerBuilder)) << "a world drawable of the root";
    EXPECT_FALSE(scene.mMarkerBuilder.pressUsed) << "the starting release only clears the mark";
    const KtPoint start = scene.mMarkerBuilder.start, end = scene.mMarkerBuilder.end;

    scene.rotateView(25, 0, false, true);
    KtPoint nearP, farP;
    KagSceneManipView view(scene);
    ASSERT_TRUE(scene.rayThroughPixel(nearP, farP, 40, 30, view));
    controlClick(40, 30);
    ASSERT_EQ((std::vector<std::string>{"started", "ended", "placed"}), log.events);
    const KtPoint p = log.points[0];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(0, (p - nearestOn(start, end, nearP, farP)).length(), 1e-2);
    EXPECT_FALSE(log.flags[0]);
    EXPECT_FALSE(scene.isPlacing());
    EXPECT_TRUE(scene.mMarkerBuilder.idle);

    // Control+Shift: a release starts without a press mark; the next finishes with the flag.
    controlClick(20, 30, CTRL | SHIFT);
    EXPECT_TRUE(scene.isPlacing());
    scene.rotateView(-25, 0, false, true);
    controlClick(40, 30, CTRL | SHIFT);
    EXPECT_FALSE(scene.isPlacing());
    EXPECT_TRUE(log.flags.back());
}

TEST_F(TwoRayPlacementTest, ASecondClickWithoutTurningTheViewFailsAndKeepsTheBuilder) {
    controlClick(20, 30);
    controlClick(20, 30);
    EXPECT_EQ((std::vector<std::string>{"started", "failed"}), log.events);
    EXPECT_TRUE(scene.isPlacing());
    // A click elsewhere from the same angle is still within a degree and fails too.
    controlClick(21, 30);
    EXPECT_EQ("failed", log.events.back());
    EXPECT_TRUE(log.points.empty());
}

TEST_F(TwoRayPlacementTest, APointOffTheFirstRayOrBehindTheSecondFails) {
    KtPoint nearP, farP;
    KagSceneManipView view(scene);
    ASSERT_TRUE(scene.rayThroughPixel(nearP, farP, 32, 32, view));
    const KtPoint along = farP - nearP;
    // A builder line across the ray (along x) whose crossing point is the given one.
    struct Case {
        const char* name;
        float rayParameter; // of the crossing on the second ray
        float offset;       // the builder line's start relative to the crossing, along x
        bool placed;
    } cases[] = {
        {"in front, inside the first ray", 0.3f, -10, true},
        {"behind the second ray's near point", -0.2f, -10, false},
        {"beyond the first ray's start", 0.3f, 5, false},
        {"beyond the first ray's end", 0.3f, -25, false},
    };
    for (const Case& c : cases) {
        const KtPoint crossing = nearP + along * c.rayParameter;
        scene.mMarkerBuilder.start = crossing + KtPoint(c.offset, 0, 0);
        scene.mMarkerBuilder.end = scene.mMarkerBuilder.start + KtPoint(20, 0, 0);
        KtPoint p(7, 7, 7);
        EXPECT_EQ(c.placed, scene.closestPointOnLine(p, 32, 32)) << c.name;
        if (c.placed) {
            EXPECT_NEAR(0, (p - crossing).length(), 1e-2) << c.name;
        }
    }
}

TEST_F(TwoRayPlacementTest, WithoutThePlacementCallbackOrInAnEmptyWindowNothingIsPlaced) {
    scene.pointPlaced = {};
    controlClick(20, 30);
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(scene.isPlacing());

    TestSceneManip empty(0, 0);
    log.install(empty);
    empty.buttonPress(1, CTRL, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"failed"}, log.events);
    EXPECT_FALSE(empty.isPlacing());
    empty.buttonRelease(1, CTRL, 0, 0);
}

TEST_F(TwoRayPlacementTest, ModeEightPlacesWithPlainClicksAndShiftGivesTheFlag) {
    scene.mMode = KagSceneManip::kTwoRayPlacement;
    scene.buttonPress(1, 0, 20, down(30));
    EXPECT_TRUE(scene.isPlacing());
    scene.buttonRelease(1, 0x01, 20, down(30));
    EXPECT_TRUE(scene.isPlacing());
    scene.rotateView(25, 0, false, true);
    scene.buttonPress(1, SHIFT, 40, down(30));
    scene.buttonRelease(1, SHIFT | 0x01, 40, down(30));
    ASSERT_EQ((std::vector<std::string>{"started", "ended", "placed"}), log.events);
    EXPECT_TRUE(log.flags[0]);
}

TEST_F(SceneManipPlacementTest, TheMarkerBuilderDrawsItsLineAndCopiesAsTheBuilder) {
    KagSceneManip_MarkerBuilder builder;
    builder.start = KtPoint(10, 32, 0);
    builder.end = KtPoint(50, 32, 0);
    const auto lit = drawnPixels([&] { builder.draw(false); });
    EXPECT_GE(lit.size(), 38u);
    EXPECT_TRUE(lit.count({30, 32}) || lit.count({30, 31}));
    builder.name = "Other";
    builder.idle = false;
    KagSceneManip_MarkerBuilder copy(builder);
    EXPECT_EQ(KtStr("Marker Builder"), copy.name);
    EXPECT_FALSE(copy.idle);
    EXPECT_EQ(builder.end, copy.end);
    KagSceneManip_MarkerBuilder assigned;
    assigned.name = "Kept";
    assigned = builder;
    EXPECT_EQ(KtStr("Kept"), assigned.name);
    EXPECT_EQ(builder.start, assigned.start);
    EXPECT_EQ(nullptr, assigned.anim);
}

class RubberBandTest : public SceneManipPlacementTest {
protected:
    void SetUp() override {
        SceneManipPlacementTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        scene.enableBackgroundManipulator(true);
        scene.mMode = KagSceneManip::kSelectBody;
    }
    void TearDown() override {
        scene.enableBackgroundManipulator(false);
        SceneManipPlacementTest::TearDown();
    }
    // A drag through the manipulator handler in GL window coordinates.
    void drag(int x0, int y0, int x1, int y1, int mask, bool release = true) {
        scene.handler.buttonPress(&scene.area, x0, y0, mask);
        scene.handler.pointerMotion(&scene.area, x1, y1);
        if (release)
            scene.handler.buttonRelease(&scene.area);
    }
};

TEST_F(RubberBandTest, TheBandShowsPastThreePixelsOnceInTheWindow) {
    EXPECT_TRUE(scene.handlerAttached);
    EXPECT_TRUE(scene.handler.contains(&scene.mBkgManip));
    drag(5, 5, 8, 8, 0, false);
    EXPECT_TRUE(scene.isBackgroundManipulatorActive());
    EXPECT_TRUE(scene.mRubberBand.hidden) << "three pixels: still a click";
    EXPECT_TRUE(scene.windowDrawables.empty());
    scene.handler.pointerMotion(&scene.area, 9, 6);
    EXPECT_FALSE(scene.mRubberBand.hidden);
    EXPECT_EQ(5, scene.mRubberBand.x1);
    EXPECT_EQ(9, scene.mRubberBand.x2);
    scene.handler.pointerMotion(&scene.area, 12, 12);
    scene.handler.buttonRelease(&scene.area);
    EXPECT_TRUE(scene.mRubberBand.hidden);
    drag(5, 5, 30, 30, 0);
    EXPECT_EQ(1u, scene.windowDrawables.size()) << "added to the window once";
    EXPECT_FALSE(scene.isBackgroundManipulatorActive());
    scene.enableBackgroundManipulator(false);
    EXPECT_FALSE(scene.handler.contains(&scene.mBkgManip));
    EXPECT_FALSE(scene.handlerAttached);
}

TEST_F(RubberBandTest, EachMaskEndsWithItsSelection) {
    struct Step {
        int x0, y0, x1, y1, mask;
        std::vector<int> selected;
        bool afterPick;
    } steps[] = {
        {10, 10, 45, 45, 0, {2, 1, 3}, true},        // exactly the bodies in the rectangle
        {45, 45, 62, 62, 0, {4}, true},              // a new rectangle replaces them
        {10, 10, 62, 62, SHIFT, {4, 2, 1, 3}, true}, // Shift adds those not selected
        {10, 10, 45, 45, SHIFT, {4, 2, 1, 3}, false},
        {45, 45, 62, 62, CTRL, {2, 1, 3}, true}, // Control takes selected ones off
        {2, 2, 12, 12, CTRL, {2, 1, 3}, false},
        {30, 30, 32, 32, 0, {2}, true},        // a short drag is a click
        {55, 55, 56, 57, SHIFT, {2, 4}, true}, // a Shift click extends
        {2, 2, 12, 12, 0, {}, true},           // an empty rectangle clears
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message()
                     << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1 << " mask " << s.mask);
        log.events.clear();
        drag(s.x0, s.y0, s.x1, s.y1, s.mask);
        std::vector<int> got = selectedIds();
        EXPECT_EQ(s.selected, got);
        EXPECT_EQ(s.afterPick, !log.events.empty() && log.events.back() == "after");
    }
}

TEST_F(RubberBandTest, TheRectangleCallbackTakesTheDragsOfItsMasks) {
    std::vector<std::vector<int>> got;
    scene.rectangle.set(
        [](KagSceneManip*, int x0, int y0, int x1, int y1, int mask, void* d) {
            static_cast<std::vector<std::vector<int>>*>(d)->push_back({x0, y0, x1, y1, mask});
        },
        &got);
    scene.rectangleMask = SHIFT;
    scene.mMode = KagSceneManip::kTumble; // the callback does not need the selection mode
    drag(5, 5, 20, 20, CTRL, false);
    EXPECT_TRUE(scene.mRubberBand.hidden) << "Control is not among the wanted masks";
    scene.handler.buttonRelease(&scene.area);
    drag(5, 5, 20, 25, SHIFT, false);
    EXPECT_FALSE(scene.mRubberBand.hidden);
    scene.handler.buttonRelease(&scene.area);
    drag(6, 6, 21, 22, 0);
    drag(6, 6, 21, 22, 0x08); // Alt: never a band
    EXPECT_EQ((std::vector<std::vector<int>>{{5, 5, 20, 25, SHIFT}, {6, 6, 21, 22, 0}}), got);
    EXPECT_TRUE(selectedIds().empty()) << "the client selects";
    // Without the callback, a mode other than SelectBody shows no band.
    scene.rectangle = {};
    drag(5, 5, 30, 30, 0, false);
    EXPECT_TRUE(scene.mRubberBand.hidden);
    scene.handler.buttonRelease(&scene.area);
    EXPECT_TRUE(selectedIds().empty());
    // Another window's drags are ignored.
    scene.mMode = KagSceneManip::kSelectBody;
    scenetest::TestArea other;
    scene.handler.buttonPress(&other, 5, 5, 0);
    scene.handler.pointerMotion(&other, 30, 30);
    scene.handler.buttonRelease(&other);
    EXPECT_TRUE(scene.mRubberBand.hidden);
    EXPECT_TRUE(selectedIds().empty());
}

} // namespace
