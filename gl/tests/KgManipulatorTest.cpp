// Manipulators over a live GL view: picking the point nearest the pick ray under the distance
// limits, dragging it in the plane parallel to the screen, projection through the recorded
// matrices, views never drawn in, the transform editors and the ray-sphere helpers; and the
// handler choosing by depth, grabbing and notifying.
#include "gl/KgManipulator.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "gl/KgManipHandler.h"
#include "toolkit/testsupport/XvfbServer.h"
// Last: the X headers define macros that clash with GoogleTest names.
#include "gl/testsupport/GLTestContext.h"

namespace {

// makeCurrent does nothing because the test context is already current. The size matches the 64 by
// 64 viewport set in the fixture.
struct View : KgDrawingArea {
    View() { width = height = 64; }
    void makeCurrent() override {}
};

// Points in a plain vector, logging drag starts, ends and moves.
class Points : public KgPointManip {
public:
    int pointCount() override { return int(points.size()); }
    void getPoint(int i, KtPoint& out) override { out = points[size_t(i)]; }
    void pointDragChanged(int i, bool dragging) override {
        log += (dragging ? "start " : "end ") + std::to_string(i) + ";";
    }
    void movePoint(int i, const KtPoint& p) override {
        points[size_t(i)] = p;
        log += "move;";
    }
    bool isPointPickable(int i) override { return !(unpickable >> i & 1); }
    std::vector<KtPoint> points;
    std::string log;
    unsigned unpickable = 0;
};

// The manipulator owns its listener, so the count lives outside and is reached through a pointer,
// which must stay valid as long as the manipulator can pick.
struct CountingListener : KgPointManip::PickListener {
    explicit CountingListener(int* count) : count(count) {}
    void noPointPicked() override { ++*count; }
    int* count;
};

class ManipulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        // One unit per pixel, the origin at the window's centre, z from -100 to 100.
        KgViewport(0, 63, 0, 63);
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgOrtho(-32, 32, -32, 32, -100, 100);
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
    }
    void TearDown() override {
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    // Takes over the matrices in force at the time of the call; picks and projections for the view
    // use these afterwards. Change the modelview matrix before calling it, as the drag test does
    // with its rotation.
    void record(KgManipulator& m) {
        view.beginGL();
        m.recordViewMatrices();
        view.endGL();
    }
    View view;
};

TEST_F(ManipulatorTest, PicksThePointNearestTheRayWithinTheLimits) {
    struct Case {
        const char* name;
        std::vector<KtPoint> points;
        // A ray limit of 0 switches that limit off, as the case with points 9 and 5 units away
        // shows. With rayOnly false the screen distance counts as well, and there a limit of 0
        // accepts just a point exactly under the pointer.
        float rayLimit;
        bool rayOnly;
        unsigned unpickable;
        int picked;
    } cases[] = {
        {"0.9 from the ray", {{0.9f, 0, 0}}, 1.0f, true, 0, 0},
        {"1.1 from the ray", {{1.1f, 0, 0}}, 1.0f, true, 0, -1},
        {"equal distances keep the lower index", {{0.5f, 0, 0}, {-0.5f, 0, 5}}, 1.0f, true, 0, 0},
        {"nearest wins", {{0.7f, 0, 0}, {0, 0.2f, 0}}, 1.0f, true, 0, 1},
        {"no limit", {{9, 0, 0}, {5, 0, 0}}, 0.0f, true, 0, 1},
        {"unpickable skipped", {{0, 0, 0}, {0.5f, 0, 0}}, 1.0f, true, 1, 1},
        {"every point unpickable", {{0, 0, 0}}, 1.0f, true, 1, -1},
        {"no points", {}, 1.0f, true, 0, -1},
        {"screen limit 0, exactly under the pointer", {{0, 0, 0}}, 1.0f, false, 0, 0},
        {"screen limit 0, a pixel off", {{1, 0, 0}}, 1.0f, false, 0, -1},
    };
    for (const Case& c : cases) {
        Points m;
        int misses = 0;
        m.pickListener = std::make_unique<CountingListener>(&misses);
        m.points = c.points;
        m.rayDistanceLimit = c.rayLimit;
        m.rayOnly = c.rayOnly;
        m.unpickable = c.unpickable;
        record(m);
        // Window position (32, 32) is the world origin.
        const float depth = m.pickIfAccepted(&view, 32, 32, 0);
        EXPECT_EQ(c.picked, m.pickedIndex) << c.name;
        EXPECT_EQ(c.picked < 0 ? 1 : 0, misses) << c.name;
        if (c.picked < 0) {
            EXPECT_EQ(KgNoPick, depth) << c.name;
        } else {
            // Depth is the device z: with z from -100 to 100, a point at z gets -z / 100, so
            // points nearer the viewer give smaller values.
            EXPECT_NEAR(-c.points[size_t(c.picked)].z / 100, depth, 1e-5) << c.name;
        }
    }
}

TEST_F(ManipulatorTest, DragsThePickedPointParallelToTheScreen) {
    Points m;
    m.points = {{5, 5, 10}, {-10, 0, 0}};
    KgMatrixMode(KgModelviewMatrix);
    KgRotateY(0.3f); // the screen plane is not a world plane
    record(m);
    KtPoint window;
    m.project(window, &view, m.points[0]);
    // Picks take whole pixels, so the pointer may start up to half a pixel from the point; the
    // comparisons below allow one pixel for it.
    const int x = int(std::lround(window.x)), y = int(std::lround(window.y));
    ASSERT_LT(m.pickIfAccepted(&view, x, y, 0), KgNoPick);
    ASSERT_EQ(0, m.pickedIndex);
    KgManipHandler handler;
    handler.addManipulator(&m);
    handler.buttonRelease(&view); // nothing grabbed: nothing happens
    handler.buttonPress(&view, x, y, 0);
    handler.buttonRelease(&view);
    EXPECT_EQ("start 0;end 0;", m.log) << "a press and release without motion moves nothing";

    m.log.clear();
    handler.buttonPress(&view, x, y, 0);
    for (int step = 1; step <= 3; ++step) {
        // Positions are absolute window coordinates, 7 right and 4 down per step from the start,
        // and the point follows the pointer; each motion gives one move in the log.
        handler.pointerMotion(&view, x + 7 * step, y - 4 * step);
        KtPoint now;
        m.project(now, &view, m.points[0]);
        EXPECT_NEAR(float(x + 7 * step), now.x, 1.0f) << step;
        EXPECT_NEAR(float(y - 4 * step), now.y, 1.0f) << step;
        EXPECT_NEAR(window.z, now.z, 1e-4) << "stays in the plane parallel to the screen";
    }
    handler.buttonRelease(&view);
    EXPECT_EQ("start 0;move;move;move;end 0;", m.log);
    EXPECT_EQ(-1, m.pickedIndex);
    handler.removeManipulator(&m);
}

TEST_F(ManipulatorTest, ProjectionRoundTripsAndUnknownViewsPickNothing) {
    Points m;
    m.points = {{0, 0, 0}};
    m.translate(KtPoint(3, 4, 0));
    record(m);
    KtPoint window, back;
    m.project(window, &view, KtPoint(1, 2, 50));
    // The manipulator's own translation applies first: (1, 2, 50) becomes (4, 6, 50) in the world,
    // which is window (36, 38) with the origin at 32, and depth -50 / 100.
    EXPECT_NEAR(32 + 4, window.x, 1e-4);
    EXPECT_NEAR(32 + 6, window.y, 1e-4);
    EXPECT_NEAR(-0.5f, window.z, 1e-5);
    m.unproject(back, &view, window);
    EXPECT_NEAR(1, back.x, 1e-4);
    EXPECT_NEAR(2, back.y, 1e-4);
    EXPECT_NEAR(50, back.z, 1e-3);
    // The point is at (36, 38), 3 and 4 pixels from (33, 34), so the distance is 5.
    EXPECT_NEAR(5.0f, m.screenDistance(&view, KtPoint(1, 2, 50), 33, 34), 1e-4);

    View other;
    EXPECT_FALSE(m.hasViewMatrices(&other));
    // The translated origin lies at window (35, 36), so the position would hit it; the pick fails
    // just because no matrices were recorded for this view.
    EXPECT_EQ(KgNoPick, m.pickIfAccepted(&other, 35, 36, 0));
    m.motion(&other, 40, 40);
    EXPECT_EQ("", m.log);
    // The base refuses any modifier, Shift among them, without asking for a depth.
    EXPECT_EQ(KgNoPick, m.pickIfAccepted(&view, 35, 36, KgShiftBit));
    EXPECT_EQ(-1, m.pickedIndex);
    EXPECT_EQ(0, m.modifierMask);
}

TEST_F(ManipulatorTest, HandleSegmentAndScaleHelpers) {
    Points m;
    record(m);
    // The ray through the window centre runs along -z through the origin's handle.
    m.computePickRay(&view, 32, 32);
    float t = 0;
    EXPECT_TRUE(m.pickHandleFaces(&view, KtPoint(0, 0, 0), t));
    KtPoint hit;
    m.pointOnPickRay(hit, t);
    EXPECT_NEAR(0.08f, hit.z, 1e-4) << "the nearest face";
    EXPECT_FALSE(m.pickPointHandle(&view, KtPoint(5, 0, 0), 1, t));
    // A miss still overwrites t, here with 2.
    EXPECT_EQ(2.0f, t);

    float along = 0, distance = 0, depth = 0;
    KtPoint foot;
    // In the window the segment runs from (22, 37) to (42, 37). The pointer at (37, 30) projects
    // to (37 - 22) / 20 = 0.75 along it and is 7 pixels off; the foot is returned in world units,
    // (5, 5).
    m.closestPointOnScreenSegment(&view, KtPoint(-10, 5, 0), KtPoint(10, 5, 0), 37, 30, along,
                                  distance, depth, &foot);
    EXPECT_NEAR(0.75f, along, 1e-5);
    EXPECT_NEAR(7.0f, distance, 1e-4);
    EXPECT_NEAR(5.0f, foot.x, 1e-3);
    EXPECT_NEAR(5.0f, foot.y, 1e-3);

    float sx = 0, sy = 0;
    m.ndcScale(&view, true, sx, sy);
    EXPECT_NEAR(32.0f, sx, 1e-3) << "one device unit is half the 64-unit view";
    EXPECT_NEAR(32.0f, sy, 1e-3);
    m.ndcScale(&view, false, sx, sy);
    EXPECT_NEAR(32.0f, sx, 1e-3);
}

TEST_F(ManipulatorTest, TransformEditorsAndRaySphere) {
    Points m;
    m.translate(KtPoint(1, 2, 3));
    m.rotateZ(0.5f);
    m.rotateAboutAxis(KtPoint(0, 1, 0), 0.25f);
    // Rotations added after the translation leave it alone: they turn the manipulator about its
    // own origin, not about the world's.
    const KtPoint t = m.transform().translation();
    EXPECT_FLOAT_EQ(1, t.x);
    EXPECT_FLOAT_EQ(2, t.y);
    EXPECT_FLOAT_EQ(3, t.z);
    KtMatrix3 r;
    m.transform().getRotation(r);
    EXPECT_TRUE(r.isOrthogonal());
    m.resetTransform();
    EXPECT_FLOAT_EQ(0, m.transform().translation().x);

    // The sphere is centred on the origin. Ahead, the nearer hit counts (4, not 6); from inside,
    // the exit at 2; a sphere behind gives the larger root, -4 rather than -6; a line passing 3
    // away from a sphere of radius 1 gives -1. A negative result therefore covers both a miss and
    // a sphere behind.
    struct {
        KtPoint origin, direction;
        float radius, t;
    } cases[] = {{{0, 0, -5}, {0, 0, 1}, 1, 4},
                 {{0, 0, 0}, {0, 0, 1}, 2, 2},
                 {{0, 3, -5}, {0, 0, 1}, 1, -1},
                 {{0, 0, 5}, {0, 0, 1}, 1, -4}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.t, KgRaySphere(c.origin, c.direction, c.radius), 1e-5);
}

// Answers a fixed depth and logs what the handler asks.
class Fixed : public KgManipulator {
public:
    Fixed(float depth, std::string* log, const char* name) : depth(depth), log(log), name(name) {}
    // Refuses exactly one mask. The default -1 differs from the 0 the tests press with, so nothing
    // is refused.
    bool acceptsModifiers(int mask) override { return mask != refusedMask; }
    float pickDepth(KgDrawingArea*, int, int, int) override {
        *log += std::string(name) + "?";
        return depth;
    }
    void buttonPress(KgDrawingArea*) override { *log += std::string(name) + "+"; }
    void motion(KgDrawingArea*, int, int) override { *log += std::string(name) + "~"; }
    void buttonRelease(KgDrawingArea*) override { *log += std::string(name) + "-"; }
    float depth;
    // Shared by several manipulators, so the order of calls across them is visible: ? is a depth
    // query, + a press, ~ a motion, - a release.
    std::string* log;
    const char* name;
    int refusedMask = -1;
};

class CountingHandler : public KgManipHandler {
public:
    void changed() override { ++changes; }
    int changes = 0;
};

TEST(ManipHandlerTest, TheSmallestDepthGrabsUntilRelease) {
    // bRefuses is the mask b turns down: 0 matches the press below, -1 does not. An expected log
    // such as a?b?b+b~b- reads as both asked, then b alone pressed, moved and released.
    struct Case {
        const char* name;
        float a, b;
        bool bEnabled;
        int bRefuses;
        const char* log;
    } cases[] = {
        {"nearer second", 0.3f, -0.2f, true, -1, "a?b?b+b~b-"},
        {"equal depths: first registered", 0.1f, 0.1f, true, -1, "a?b?a+a~a-"},
        {"disabled not asked", 0.3f, -0.2f, false, -1, "a?a+a~a-"},
        {"refusing not chosen", 0.3f, -0.2f, true, 0, "a?a+a~a-"},
        {"nothing picked", 2.0f, 5.0f, true, -1, "a?b?"},
    };
    for (const Case& c : cases) {
        std::string log;
        Fixed a(c.a, &log, "a"), b(c.b, &log, "b");
        b.enabled = c.bEnabled;
        b.refusedMask = c.bRefuses;
        CountingHandler handler;
        handler.addManipulator(&a);
        handler.addManipulator(&b);
        handler.buttonPress(nullptr, 1, 2, 0);
        EXPECT_EQ(1, handler.changes) << c.name << ": a press always notifies once";
        handler.pointerMotion(nullptr, 3, 4);
        handler.buttonRelease(nullptr);
        EXPECT_EQ(c.log, log) << c.name;
        EXPECT_EQ(handler.grabbed(), nullptr) << c.name;
        // Four characters mean that both were asked and none grabbed, so only the press notified.
        // With a grab, press, motion and release notify once each, 3 in all.
        EXPECT_EQ(std::string(c.log).size() > 4 ? 3 : 1, handler.changes) << c.name;
    }
}

TEST(ManipHandlerTest, RemovalCallbacksAndPressesDuringAGrab) {
    std::string log;
    Fixed a(0.5f, &log, "a"), b(0.1f, &log, "b");
    CountingHandler handler;
    handler.addManipulator(&a);
    handler.addManipulator(&a);
    EXPECT_EQ(2, a.attachCount);
    handler.buttonPress(nullptr, 0, 0, 0);
    EXPECT_EQ(&a, handler.grabbed());
    handler.removeManipulator(&a); // both entries, one detach, the grab dropped unreleased
    EXPECT_EQ(1, a.attachCount);
    EXPECT_FALSE(handler.contains(&a));
    EXPECT_EQ(nullptr, handler.grabbed());
    handler.pointerMotion(nullptr, 1, 1);
    handler.buttonRelease(nullptr);
    // Both entries were asked, then a was pressed. There is no a-, and the motion and release
    // after the removal reached nobody and notified nobody.
    EXPECT_EQ("a?a?a+", log);
    EXPECT_EQ(1, handler.changes);

    // A press during a grab releases the old grab first.
    log.clear();
    handler.addManipulator(&a);
    handler.addManipulator(&b);
    handler.buttonPress(nullptr, 0, 0, 0);
    b.depth = 5; // the second press picks a
    handler.buttonPress(nullptr, 0, 0, 0);
    handler.buttonRelease(nullptr);
    // First press: a?b?b+. The second begins with b-, then asks again and gets a+; the release
    // ends with a-.
    EXPECT_EQ("a?b?b+b-a?b?a+a-", log);

    int calls = 0;
    handler.setChangeCallback([](KgManipHandler*, void* data) { ++*static_cast<int*>(data); },
                              &calls);
    const int changes = handler.changes;
    handler.buttonPress(nullptr, 0, 0, 0);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(changes, handler.changes) << "the callback replaces changed()";
    // A null callback brings changed() back.
    handler.setChangeCallback(nullptr, nullptr);
    handler.notifyChanged();
    EXPECT_EQ(changes + 1, handler.changes);
}

} // namespace
