// Camera moves of the interactive scene on the shared GL context: the drop rule of tumbles,
// twist and roll, pivots and the view centre keeping their window position, track following the
// pointer, both zoom kinds with their bounds, eye transforms, preset orientations, framing, and
// the window projection against the pixel ray (property tests over random values).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "scene/KagBody.h"
#include "toolkit/testsupport/XvfbServer.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneManipTestSupport.h"

using scenetest::TestSceneManip;

namespace {

// Drives a scene through its camera operations and reads the result back as placement angles,
// window positions, eye distances or raw matrix elements. Most tests reset the placement to
// identity, set angles and a view centre, make a move and compare the state before and after.
// Placement, centre, orthoMode and scalingFactor belong to the scene, while the projection and
// modelview matrices sit in the GL context shared with other tests. After a direct change of
// orthoMode or scalingFactor, applyProjection must run before points are projected or framed.
constexpr float kPi = 3.14159265f;

// gtest constructs a new fixture for each test, so the scene and the random sequence start afresh
// and no test depends on the moves of another.
class SceneManipCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        // Loads the scene's projection into the shared context, whose matrices may still be those
        // of an earlier test. It needs the context, so it has to follow the check above.
        scene.applyProjection();
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp failed or skipped, and without a context glGetError
        // has nothing to ask.
        if (gltest::sharedGLContext()) {
            // The error flag lives in the shared context, so an error left unread here would be
            // blamed on a later test.
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        }
    }
    void angles(float& a, float& b, float& c) { scene.placementAngles(a, b, c); }
    // The zeros matter when windowPosition writes nothing, as it does for an empty window: the
    // result then reads as (0, 0) instead of uninitialised values.
    KtPoint windowOf(const KtPoint& p) {
        float x = 0, y = 0;
        scene.windowPosition(x, y, p);
        return KtPoint(x, y, 0);
    }
    KtPoint centre() {
        KtPoint c;
        scene.viewCentre(c);
        return c;
    }
    TestSceneManip scene;
    // The fixed seed makes a failure repeatable with the same build. Another standard library may
    // map the same engine output to other floats, and compilers may evaluate several uniform()
    // arguments of one call in a different order.
    std::mt19937 random{4711};
    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    }
};

TEST_F(SceneManipCameraTest, TumbleDropsTheMinorComponentOfANearlyStraightDrag) {
    struct Case {
        int dx, dy;
        bool horizontalOnly;
        // A drag down tilts by -dy / 80 and a drag to the right turns by dx / 80. The smaller
        // component is dropped at 4 against 20 but kept at 6 against 20, so (20, 6) gives a tilt
        // of -0.075 and a heading of 0.25. The limit lies between those two ratios.
        float tilt, heading; // expected changes in pixels of 80 a radian
    } cases[] = {
        {20, 0, false, 0, 20},  {20, 4, false, 0, 20}, {20, 6, false, -6, 20},
        {4, 20, false, -20, 0}, {5, 5, false, -5, 5},  {-5, 5, false, -5, -5},
        {10, 10, true, 0, 10},  {0, 0, false, 0, 0},   {0, -3, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // Starting from identity makes the angles read back below the effect of this one drag, not
        // a sum over the cases.
        scene.setPlacement(KtCoordSystem());
        scene.rotateView(c.dx, c.dy, c.horizontalOnly, true);
        float a, b, r;
        angles(a, b, r);
        EXPECT_NEAR(c.tilt / 80, a, 1e-5);
        EXPECT_NEAR(c.heading / 80, b, 1e-5);
        EXPECT_NEAR(0, r, 1e-5);
    }
    // About the eye a turn is half as fast.
    scene.setPlacement(KtCoordSystem());
    // 16 pixels at 160 a radian give 0.1, where a turn about the centre would give 0.2.
    scene.rotateView(16, 0, false, false);
    float a, b, r;
    angles(a, b, r);
    EXPECT_NEAR(0.1f, b, 1e-5);
}

TEST_F(SceneManipCameraTest, TwistAndRollTurnAboutTheViewAxisByTheLargerComponent) {
    struct Case {
        int dx, dy;
        bool aboutCenter;
        // The component with the larger magnitude counts, with its own sign, and a tie goes to dy:
        // (5, -5) rolls by -5 / 80. Away from the centre the rate halves, so (-2, 8) gives 8 / 160
        // = 0.05.
        float roll;
    } cases[] = {{5, -5, true, -5.0f / 80}, {7, 3, true, 7.0f / 80}, {-2, 8, false, 8.0f / 160}};
    for (const Case& c : cases) {
        scene.setPlacement(KtCoordSystem());
        scene.twistOrRoll(c.dx, c.dy, c.aboutCenter);
        float a, b, r;
        angles(a, b, r);
        EXPECT_NEAR(c.roll, r, 1e-5) << c.dx << ", " << c.dy;
        EXPECT_NEAR(0, a, 1e-5);
        EXPECT_NEAR(0, b, 1e-5);
    }
}

TEST_F(SceneManipCameraTest, APivotKeepsItsWindowPositionThroughAnyTurn) {
    for (int i = 0; i < 40; ++i) {
        scene.setPlacement(KtCoordSystem());
        scene.setPlacementAngles(uniform(-0.5f, 0.5f), uniform(-1, 1), uniform(-0.5f, 0.5f));
        scene.setViewCentre(KtPoint(uniform(-20, 20), uniform(-20, 20), uniform(-20, 20)));
        // The centre is a point in scene coordinates. The turn changes the placement, not this
        // point, so projecting the same c again afterwards shows whether the pivot held.
        const KtPoint c = centre();
        const KtPoint before = windowOf(c);
        KtPoint eyeBefore;
        scene.eyePosition(eyeBefore);
        // Even rounds turn about the view centre, odd ones about the eye, and each kind has its
        // own fixed point to check.
        const bool aboutCenter = i % 2 == 0;
        scene.turnAboutPivot(aboutCenter, uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f),
                             uniform(-0.3f, 0.3f));
        if (aboutCenter) {
            const KtPoint after = windowOf(c);
            EXPECT_NEAR(before.x, after.x, 0.02) << i;
            EXPECT_NEAR(before.y, after.y, 0.02) << i;
        } else {
            KtPoint eyeAfter;
            // The eye is given in scene coordinates, which depend on the placement. A turn about
            // the eye must therefore compensate with a translation to leave this value unchanged.
            scene.eyePosition(eyeAfter);
            EXPECT_NEAR(0, (eyeAfter - eyeBefore).length(), 0.01) << "the eye stays put " << i;
        }
    }
}

TEST_F(SceneManipCameraTest, TrackKeepsTheViewCentreUnderThePointer) {
    for (int i = 0; i < 20; ++i) {
        scene.setPlacement(KtCoordSystem());
        scene.setPlacementAngles(uniform(-0.5f, 0.5f), uniform(-1, 1), 0);
        scene.setViewCentre(KtPoint(uniform(-10, 10), uniform(-10, 10), uniform(-10, 10)));
        const KtPoint before = windowOf(centre());
        // The cast truncates towards zero, so the drag is whole pixels of either sign and may be
        // zero in one or both directions.
        const int dx = int(uniform(-15, 15)), dy = int(uniform(-15, 15));
        scene.trackView(dx, dy);
        const KtPoint after = windowOf(centre());
        // The centre moves by exactly the drag, with dy in the same sense as the window's y. This
        // holds at whatever depth the random centre lies, so the step has to scale with that
        // depth.
        EXPECT_NEAR(before.x + dx, after.x, 0.05) << i;
        EXPECT_NEAR(before.y + dy, after.y, 0.05) << i;
    }
    // A view centre in the eye plane projects nowhere: no step.
    scene.setPlacement(KtCoordSystem());
    KtCoordSystem view;
    scene.viewTransform(view);
    // m[14] is the view's z translation. Under the identity placement a point at z = -m[14]
    // reaches eye depth -m[14] + m[14] = 0, where the perspective divide has no result.
    scene.setViewCentre(KtPoint(0, 0, -view.m[14]));
    const KtCoordSystem placement = scene.placement();
    scene.trackView(5, 5);
    EXPECT_EQ(placement, scene.placement());
}

TEST_F(SceneManipCameraTest, PerspectiveZoomStepsByTheDistanceToTheCentreWithAFloor) {
    KtPoint eye;
    // Read under the identity placement, which each case restores before it zooms, so the
    // distances built from eye.z below stay exact.
    scene.eyePosition(eye); // on the view axis in front of the origin
    struct Case {
        float centreZ;
        int dx, dy;
        // A pixel moves the placement by a hundredth of the distance to the centre, but by no less
        // than 0.25. At 13 units the hundredth would be 0.13, so the floor applies and 4 pixels
        // move 1 unit. A positive move brings the scene towards the eye.
        float move;
    } cases[] = {
        {eye.z - 13, 4, 1, 4 * 0.25f},    // within 25 units: 0.25 a pixel
        {eye.z - 1000, 2, -1, 2 * 10.0f}, // 1000 units: 10 a pixel
        {eye.z - 100, 1, -3, -3 * 1.0f},  // the larger component, dy
        {eye.z - 100, 5, 5, 5 * 1.0f},    // ties take dy
    };
    for (const Case& c : cases) {
        scene.setPlacement(KtCoordSystem());
        scene.setViewCentre(KtPoint(0, 0, c.centreZ));
        scene.zoomBy(c.dx, c.dy);
        EXPECT_NEAR(c.move, scene.placement().m[14], 1e-3) << c.centreZ;
        // Exact zeros: a zoom shifts the placement along the view axis and must not add any
        // sideways drift.
        EXPECT_EQ(0, scene.placement().m[12]);
        EXPECT_EQ(0, scene.placement().m[13]);
    }
}

TEST_F(SceneManipCameraTest, PerspectiveZoomRunsStayWithinHalfTheFarClipOfTheCentreAndFinite) {
    // One infinite or NaN element spoils whatever is later multiplied by the matrix, so the whole
    // array is checked and not just the translation.
    auto finitePlacement = [this] {
        for (float v : scene.placement().m)
            if (!std::isfinite(v))
                return false;
        return true;
    };
    auto distance = [this] {
        KtPoint eye;
        scene.eyePosition(eye);
        return (eye - centre()).length();
    };
    // Runs of wheel steps (10 a notch) and of coarse drags, each way and back: every step that
    // grows the distance grows the next, which overflowed the placement within a thousand
    // notches and left every later picture empty, whatever the user did next.
    struct Run {
        const char* name;
        int first, second, steps;
    } runs[] = {{"in past the centre, then out", 10, -10, 1000},
                {"out, then in", -10, 10, 1000},
                {"coarse out, then in", -400, 400, 300}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        scene.setPlacement(KtCoordSystem());
        scene.setViewCentre(KtPoint(0, 0, 0));
        for (int i = 0; i < run.steps; ++i)
            scene.zoomBy(run.first, 0);
        EXPECT_TRUE(finitePlacement());
        // The factor 1.001 leaves room for rounding in the eye position; the bound itself is half
        // the far clip distance.
        EXPECT_LE(distance(), scene.farClip * 0.5f * 1.001f);
        for (int i = 0; i < run.steps; ++i)
            scene.zoomBy(run.second, 0);
        EXPECT_TRUE(finitePlacement());
        EXPECT_LE(distance(), scene.farClip * 0.5f * 1.001f);
        // The way back still moves: a few wheel notches towards the centre shorten the
        // distance.
        const float far = distance();
        // The second leg carries the eye through the centre or back out on the side it came from,
        // so a step with the sign of the first leg is the one that leads towards the centre again.
        for (int i = 0; i < 5; ++i)
            scene.zoomBy(run.first > 0 ? 10 : -10, 0);
        EXPECT_LT(distance(), far);
    }
    // An eye that stands farther already (framed on a large scene) still closes in
    // and goes no farther.
    scene.setPlacement(KtCoordSystem());
    KtPoint eye;
    scene.eyePosition(eye);
    // Puts the eye two far clip distances from the centre, four times the bound, without any zoom
    // having led there.
    scene.setViewCentre(KtPoint(0, 0, eye.z - 2 * scene.farClip));
    const float start = distance();
    scene.zoomBy(-10, 0);
    EXPECT_EQ(start, distance()) << "a step away is refused";
    scene.zoomBy(10, 0);
    // Ten pixels at a hundredth of the distance each close a tenth of it, hence 0.9. The tolerance
    // is relative because the distance is large.
    EXPECT_NEAR(start * 0.9f, distance(), start * 1e-4f);
}

TEST_F(SceneManipCameraTest, OrthographicZoomScalesAndRefusesScalesOutsideThePositiveFloats) {
    scene.orthoMode = 1;
    scene.applyProjection();
    const int projections = scene.projections;
    scene.zoomBy(10, 0);
    // A pixel scales by 1.02, so ten give about 1.219.
    EXPECT_NEAR(std::pow(1.02, 10), scene.scalingFactor, 1e-5);
    // The new scale has to reach GL, and one zoom reloads the projection exactly once.
    EXPECT_EQ(projections + 1, scene.projections);
    EXPECT_EQ(KtCoordSystem(), scene.placement());
    scene.scalingFactor = 1e38f;
    // 1.02 to the power 100000 overflows, so the step is refused as a whole and the old scale
    // stays, bit for bit. The opposite step below would underflow to zero, a scale from which no
    // factor leads back.
    scene.zoomBy(0, 100000);
    EXPECT_EQ(1e38f, scene.scalingFactor) << "past the largest float";
    scene.scalingFactor = 1e-38f;
    scene.zoomBy(-100000, 0);
    EXPECT_EQ(1e-38f, scene.scalingFactor) << "down to zero";
    scene.orthoMode = 0;
    scene.scalingFactor = 1;
    scene.applyProjection();
}

TEST_F(SceneManipCameraTest, OrthographicWheelRunsStayWithinUsefulScalesAndComeBackSoon) {
    scene.orthoMode = 1;
    scene.scalingFactor = 1;
    scene.applyProjection();
    const float notch = float(std::pow(1.02, 10));
    for (int i = 0; i < 1000; ++i)
        scene.zoomBy(10, 0);
    EXPECT_LE(scene.scalingFactor, 1e4f);
    // The run must end within one notch of the upper bound, above 1e4 / 1.219 or about 8203. A
    // lower value would mean that zooming stopped while another notch still fitted.
    EXPECT_GT(scene.scalingFactor, 1e4f / notch);
    for (int i = 0; i < 1000; ++i)
        scene.zoomBy(-10, 0);
    EXPECT_GE(scene.scalingFactor, 1e-4f);
    EXPECT_LT(scene.scalingFactor, 1e-4f * notch);
    // From the smallest scale the model is back at its framed size within fifty notches.
    int notches = 0;
    // ln(1e4) / ln(1.219) is about 46.5, so 47 notches suffice from the lower bound. The cap of
    // 1000 ends the loop should the scale stop growing.
    while (scene.scalingFactor < 1 && notches < 1000) {
        scene.zoomBy(10, 0);
        ++notches;
    }
    EXPECT_LE(notches, 50);
    // A scale beyond the range (as framing may leave it) comes back but goes no farther.
    scene.scalingFactor = 1e6f;
    scene.zoomBy(10, 0);
    EXPECT_EQ(1e6f, scene.scalingFactor);
    scene.zoomBy(-10, 0);
    // The result, about 820348, is still far above the bound. A step towards the range is accepted
    // even when it does not reach it.
    EXPECT_NEAR(1e6 / notch, scene.scalingFactor, 1);
    scene.orthoMode = 0;
    scene.scalingFactor = 1;
    scene.applyProjection();
}

TEST_F(SceneManipCameraTest, EyeTransformsAgreeAndSetEyeTransformRoundTrips) {
    for (int i = 0; i < 20; ++i) {
        KtCoordSystem eye;
        eye.postRotateX(uniform(-1, 1));
        eye.postRotateY(uniform(-3, 3));
        eye.postRotateZ(uniform(-1, 1));
        // Set after the rotations, so the position is the chosen one whatever the turns did to the
        // translation.
        eye.setTranslation(KtPoint(uniform(-100, 100), uniform(-100, 100), uniform(-100, 100)));
        scene.setEyeTransform(eye);
        KtCoordSystem fromConfiguration, fromGL;
        scene.eyeTransformFromConfiguration(fromConfiguration);
        scene.eyeTransform(fromGL);
        // Both ways of reading the transform are held against the one that was set, so an error
        // common to the two would show as well.
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(eye.m[k], fromConfiguration.m[k], 2e-3) << i << " " << k;
            EXPECT_NEAR(eye.m[k], fromGL.m[k], 2e-3) << i << " " << k;
        }
    }
}

TEST_F(SceneManipCameraTest, PresetOrientationsTurnThePlacementAndKeepThePivot) {
    struct Case {
        const char* name;
        void (KagSceneManip::*preset)(bool);
        int axis; // 0 X, 1 Y
        float angle;
    } cases[] = {
        {"X+90", &KagSceneManip::viewAboutXPlus90, 0, kPi / 2},
        {"X-90", &KagSceneManip::viewAboutXMinus90, 0, -kPi / 2},
        {"identity", &KagSceneManip::viewIdentity, 0, 0},
        {"Y180", &KagSceneManip::viewAboutY180, 1, kPi},
        {"Y+90", &KagSceneManip::viewAboutYPlus90, 1, kPi / 2},
        {"Y-90", &KagSceneManip::viewAboutYMinus90, 1, -kPi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.setPlacement(KtCoordSystem());
        // A skewed start shows that a preset replaces the rotation: the expected matrix below is
        // built from identity and holds nothing of these angles.
        scene.setPlacementAngles(0.3f, -0.7f, 0.2f);
        scene.setViewCentre(KtPoint(3, -4, 5));
        const KtPoint before = windowOf(centre());
        (scene.*c.preset)(true);
        KtMatrix3 wanted;
        if (c.axis == 0)
            wanted.preRotateX(c.angle);
        else
            wanted.preRotateY(c.angle);
        KtMatrix3 got;
        scene.placement().getRotation(got);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(wanted.m[k], got.m[k], 1e-5) << k;
        // The rotation has changed completely, yet the centre must project to the same pixel, so
        // the preset has to adjust the translation too.
        const KtPoint after = windowOf(centre());
        EXPECT_NEAR(before.x, after.x, 0.02);
        EXPECT_NEAR(before.y, after.y, 0.02);
    }
}

// The largest normalised device coordinate magnitude of the points, and whether all lie in
// front of the near plane, under the scene's placement and the current GL matrices.
void extentInView(TestSceneManip& scene, const KtArray<KtPoint>& pts, float& largest,
                  float& nearestDepth) {
    KtCoordSystem toClip;
    scene.sceneToClip(toClip);
    KtCoordSystem modelview;
    KgGetModelviewMatrix(modelview.m);
    KtCoordSystem toEye;
    // The placement acts on the points first and the modelview second, giving eye coordinates in
    // which visible points have negative z.
    KtCoordSystemMultiply(toEye, scene.placement(), modelview);
    largest = 0;
    // Lower than any depth met here, so the first point replaces it. The largest eye z belongs to
    // the point nearest the eye.
    nearestDepth = -1e30f;
    for (int i = 0; i < pts.count(); ++i) {
        const float v[4] = {pts[i].x, pts[i].y, pts[i].z, 1};
        float clip[4];
        KtTransformHomogen(clip, v, toClip);
        // A point behind the eye has a negative w and can still give a small magnitude after the
        // divide. This value alone does not prove that a perspective view shows the point, which
        // is why the depth is returned as well.
        largest = std::max({largest, std::fabs(clip[0] / clip[3]), std::fabs(clip[1] / clip[3])});
        KtPoint eye;
        KtTransformPoint(eye, pts[i], toEye);
        nearestDepth = std::max(nearestDepth, eye.z);
    }
}

TEST_F(SceneManipCameraTest, FramingPutsEveryPointInsideTheViewWithOneOnItsEdge) {
    for (int ortho = 0; ortho <= 1; ++ortho) {
        scene.orthoMode = ortho;
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(testing::Message() << "ortho " << ortho << " set " << i);
            // Framing in orthographic mode changes the scale, so it is reset and loaded again
            // before each set.
            scene.scalingFactor = 1;
            scene.applyProjection();
            scene.setPlacement(KtCoordSystem());
            scene.setPlacementAngles(uniform(-0.5f, 0.5f), uniform(-1, 1), 0);
            const KtPoint offset(uniform(-300, 300), uniform(-300, 300), uniform(-300, 300));
            // Gives 1 to 12 points, so the single point, a set without extent, comes up too.
            const int n = 1 + int(uniform(0, 12));
            KtArray<KtPoint> pts;
            pts.resize(n);
            for (int k = 0; k < n; ++k)
                pts[k] = offset + KtPoint(uniform(-50, 50), uniform(-50, 50), uniform(-50, 50));
            const bool recenter = i % 2 == 1;
            scene.framePoints(pts, recenter);
            float largest = 0, nearestDepth = 0;
            extentInView(scene, pts, largest, nearestDepth);
            EXPECT_LE(largest, 1.0005f);
            if (ortho) {
                // A single point comes to the centre, where no scale brings it to an edge.
                EXPECT_NEAR(n > 1 ? 1.0f : 0.0f, largest, 1e-3) << "one point on an edge";
            } else {
                EXPECT_LE(nearestDepth, -scene.nearClip + 1e-3f);
                // A small or single set may meet the near plane before it fills the window. Either
                // contact shows that the eye could not have come closer.
                const bool touches = std::fabs(largest - 1) < 1e-3f ||
                                     std::fabs(nearestDepth + scene.nearClip) < 1e-3f;
                EXPECT_TRUE(touches) << largest << " " << nearestDepth;
            }
            if (recenter) {
                KtPoint lo = pts[0], hi = pts[0];
                for (int k = 1; k < n; ++k) {
                    lo = KtPoint(std::min(lo.x, pts[k].x), std::min(lo.y, pts[k].y),
                                 std::min(lo.z, pts[k].z));
                    hi = KtPoint(std::max(hi.x, pts[k].x), std::max(hi.y, pts[k].y),
                                 std::max(hi.z, pts[k].z));
                }
                // The new centre is the middle of the points' box along the scene's axes, not
                // their average and not a box turned with the view.
                EXPECT_NEAR(0, (centre() - (lo + hi) * 0.5f).length(), 1e-3);
            }
        }
    }
    scene.orthoMode = 0;
    scene.scalingFactor = 1;
    scene.applyProjection();
    // Nothing to frame: nothing moves.
    const KtCoordSystem placement = scene.placement();
    scene.framePointsIfAny(KtArray<KtPoint>(), true);
    EXPECT_EQ(placement, scene.placement());
}

TEST_F(SceneManipCameraTest, FramingBodiesShowsEveryCornerOfTheirBoxes) {
    animtest::Bodies bodies;
    KtCoordSystem local;
    local.setTranslation(KtPoint(200, 0, -50));
    scenetest::addBox(*bodies.add(1, 0, local), -20, -20, -20, 20, 20, 20);
    scenetest::addBox(*bodies.add(2, 0), 0, 0, 0, 30, 10, 5);
    KagAnim anim;
    anim.setModel(&bodies.model);
    scene.addSubAnimation(&anim);
    KtList<KagAnimBody_t> list;
    list.append(KagAnimBody_t{&anim, bodies[1]});
    list.append(KagAnimBody_t{&anim, bodies[2]});
    // In the scene the boxes span x 0 to 220, y -20 to 20 and z -70 to 5, whose middle is the
    // (110, 0, -32.5) expected below.
    scene.frameBodyList(list, true);
    KtArray<KtPoint> corners;
    KtDArray<KagAnimBody_t> pairs;
    pairs.append(KagAnimBody_t{&anim, bodies[1]});
    pairs.append(KagAnimBody_t{&anim, bodies[2]});
    scene.bodyBoxCornersNow(corners, pairs);
    // Two boxes of eight corners each. A wrong count stops the test, since the extents below would
    // then describe other points.
    ASSERT_EQ(16, corners.count());
    float largest = 0, nearestDepth = 0;
    extentInView(scene, corners, largest, nearestDepth);
    EXPECT_LE(largest, 1.0005f);
    EXPECT_GT(largest, 0.999f);
    EXPECT_NEAR(0, (centre() - KtPoint(110, 0, -32.5f)).length(), 1e-3) << "the boxes' centre";
    // No pairs: nothing moves.
    const KtCoordSystem placement = scene.placement();
    scene.frameBodies(KtDArray<KagAnimBody_t>(), true);
    EXPECT_EQ(placement, scene.placement());
    // The centre of the movable parts, when there are any.
    KtPoint parts;
    ASSERT_TRUE(scene.movablePartsCentre(parts, &scene, false, nullptr));
    EXPECT_TRUE(scene.setCenterFromMovableParts(&scene, false, nullptr));
    EXPECT_EQ(parts, centre());
    // The animation and its bodies are locals that die before the fixture's scene, so they must be
    // detached first.
    scene.removeSubAnimation(&anim);
    // A tree without movable parts leaves the centre as it is.
    scene.setViewCentre(KtPoint(1, 2, 3));
    EXPECT_FALSE(scene.setCenterFromMovableParts(&scene, false, nullptr));
    EXPECT_EQ(KtPoint(1, 2, 3), centre());
}

TEST_F(SceneManipCameraTest, WindowPositionInvertsThePixelRay) {
    for (int i = 0; i < 50; ++i) {
        scene.setPlacement(KtCoordSystem());
        scene.setPlacementAngles(uniform(-1, 1), uniform(-3, 3), uniform(-1, 1));
        scene.multiplyPlacement([&] {
            KtCoordSystem t;
            t.setTranslation(KtPoint(uniform(-50, 50), uniform(-50, 50), uniform(-50, 50)));
            return t;
        }());
        const int x = int(uniform(0, 64)), y = int(uniform(0, 64));
        KtPoint nearP, farP;
        KagSceneManipView view(scene);
        ASSERT_TRUE(scene.rayThroughPixel(nearP, farP, x, y, view));
        // Both ends of the ray must land on the same pixel, which checks the projection at two
        // very different depths.
        for (const KtPoint& p : {nearP, farP}) {
            const KtPoint w = windowOf(p);
            EXPECT_NEAR(x, w.x, 0.02) << i;
            EXPECT_NEAR(y, w.y, 0.02) << i;
        }
    }
}

TEST_F(SceneManipCameraTest, AnEmptyWindowGivesNoRayProjectionOrTrackStep) {
    TestSceneManip empty(0, 0);
    // Arbitrary marks: they show that a refused call leaves its outputs untouched. The -3 values
    // below serve the same purpose.
    KtPoint nearP(7, 7, 7), farP(7, 7, 7);
    KagSceneManipView view(empty);
    EXPECT_FALSE(empty.rayThroughPixel(nearP, farP, 0, 0, view));
    EXPECT_EQ(KtPoint(7, 7, 7), nearP);
    float wx = -3, wy = -3;
    empty.windowPosition(wx, wy, KtPoint(0, 0, 0));
    EXPECT_EQ(-3, wx);
    EXPECT_EQ(-3, wy);
    empty.trackView(5, 5);
    EXPECT_EQ(KtCoordSystem(), empty.placement());
    // The empty window's button input keeps its y conversion finite.
    empty.buttonPress(1, 0, 3, 3);
    empty.buttonRelease(1, 0x01, 3, 3);
}

TEST_F(SceneManipCameraTest, ProjectEyePointGivesWindowCoordinatesAndRefusesTheEyePlane) {
    float P[16];
    KgGetProjectionMatrix(P);
    const float size[2] = {64, 64};
    KtPoint out(9, 9, 9);
    EXPECT_TRUE(KagSceneManip::projectEyePoint(out, KtPoint(0, 0, -100), P, size));
    // A point on the view axis falls in the middle of the window, 64 / 2 = 32, while z stays in
    // the normalised range from -1 to 1.
    EXPECT_NEAR(32, out.x, 1e-4);
    EXPECT_NEAR(32, out.y, 1e-4);
    EXPECT_GT(out.z, -1);
    EXPECT_LT(out.z, 1);
    out = KtPoint(9, 9, 9);
    EXPECT_FALSE(KagSceneManip::projectEyePoint(out, KtPoint(3, 4, 0), P, size));
    EXPECT_EQ(KtPoint(9, 9, 9), out);
    // The same through a drawing area as the view.
    scenetest::TestArea area;
    // The area has to match the scene's window size, or the exact comparison of the two
    // projections below could not hold.
    area.width = area.height = 64;
    scene.setPlacement(KtCoordSystem());
    KtPoint viaArea, viaScene;
    ASSERT_TRUE(KagSceneManip::projectThroughDrawingArea(viaArea, area, &scene, KtPoint(1, 2, 3)));
    KagSceneManipView view(scene);
    ASSERT_TRUE(scene.projectThroughView(viaScene, view, KtPoint(1, 2, 3)));
    EXPECT_EQ(viaScene, viaArea);
    const KtPoint w = windowOf(KtPoint(1, 2, 3));
    EXPECT_NEAR(w.x + 0.5f, viaScene.x, 1e-3) << "pixel edges against pixel centres";
}

TEST_F(SceneManipCameraTest, UpAxisSwitchesTheFloorAndTheConfiguration) {
    scene.setZUp();
    EXPECT_EQ(1, scene.zup);
    // upAxis is an index counted from X as 0, so Z is 2 and Y is 1, whereas zup is a flag. The two
    // have to change together.
    EXPECT_EQ(2, scene.mFloor.upAxis);
    KgGLConfig& config = scene;
    config.setYUp(); // the configuration's own operation reaches the scene's
    EXPECT_EQ(0, scene.zup);
    EXPECT_EQ(1, scene.mFloor.upAxis);
}

TEST_F(SceneManipCameraTest, ViewCentreFromBodiesAndBodyLists) {
    animtest::Bodies bodies;
    KtCoordSystem local;
    local.setTranslation(KtPoint(5, 0, 0));
    KagBody* a = bodies.add(1, 0, local);
    local.setTranslation(KtPoint(0, 0, 8));
    KagBody* b = bodies.add(2, 0, local);
    KagAnim anim;
    anim.setModel(&bodies.model);
    KtCoordSystem placement;
    placement.setTranslation(KtPoint(0, 10, 0));
    // The shift of 10 along y tells the two spaces apart: centres in the scene carry y 10, those
    // in the animation's own space y 0.
    anim.setPlacement(placement);
    scene.addSubAnimation(&anim);

    bool ok = false;
    scene.setCenterFromBody(&anim, a, ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(0, (centre() - KtPoint(5, 10, 0)).length(), 1e-5) << "box centre in the scene";
    scene.centerView();
    KtPoint placed;
    // centerView changes the placement and keeps the centre, so the centre has to be put through
    // the new placement to see it at x = y = 0.
    KtTransformPoint(placed, centre(), scene.placement());
    EXPECT_NEAR(0, placed.x, 1e-5) << "the centre comes onto the view axis";
    EXPECT_NEAR(0, placed.y, 1e-5);

    scene.setCenterFromBody(&anim, nullptr, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(KtPoint(0, 0, 0), centre()) << "a body that cannot be placed centres the origin";

    KtList<KagBody*> list;
    list.append(a);
    list.append(b);
    scene.setCenterFromBodies(&anim, list);
    // The middle of (5, 0, 0) and (0, 0, 8), without the animation's shift. The list of pairs
    // further down gives the same middle with y 10.
    EXPECT_NEAR(0, (centre() - KtPoint(2.5f, 0, 4)).length(), 1e-5) << "the animation's space";
    scene.setCenterFromBodies(&anim, KtList<KagBody*>());
    EXPECT_NEAR(0, (centre() - KtPoint(2.5f, 0, 4)).length(), 1e-5) << "an empty list: kept";

    KtDArray<KagAnimBody_t> pairs;
    pairs.append(KagAnimBody_t{&anim, a});
    pairs.append(KagAnimBody_t{&anim, b});
    // The return value is the number of bodies that contributed, so an empty list gives 0.
    EXPECT_EQ(2, scene.setCenterFromBodyList(pairs));
    EXPECT_NEAR(0, (centre() - KtPoint(2.5f, 10, 4)).length(), 1e-5) << "the scene's space";
    EXPECT_EQ(0, scene.setCenterFromBodyList(KtDArray<KagAnimBody_t>()));
    scene.removeSubAnimation(&anim);
}

} // namespace
