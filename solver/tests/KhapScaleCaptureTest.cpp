// The scale manager's measured positions from capture data: synthetic pinhole cameras around the
// scaled synthetic subject see its markers at a known pose and scale; the globs of a raw frame
// with their ids give measured points close to the truth and a solve that recovers pose and
// scale. Also the table of 3D points, the 3D list, the frame checks and their messages, cameras
// without a calibration, globs that cast no usable ray, and the measurement of one marker.
#include "solver/KhapScaleManager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "CameraFixtures.h"
#include "motion/KaMotion.h"
#include "solver/KpFrameCameras.h"
#include "solver/testsupport/KpScaledSubject.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using solvertest::Point3;
using solvertest::ScaledSubject;

// Built on first use, shared by the tests and never deleted. It is handed out as const, so tests
// that need extra poses or temps copy its scale definition and change the copy.
const ScaledSubject& subject() {
    static const ScaledSubject* s = new ScaledSubject;
    return *s;
}

// Raw frames are stored by number less one, so a first frame of 3 leaves frames 1 and 2 as gaps.
// The refusal cases rely on that gap and spell out frame 4 (kFrame + 1) in a message, so changing
// kFrame means changing them too.
constexpr int kCameras = 8;
constexpr int kFrame = 3;
// One value for each of the five scaling variables. They are floats so that they go into a KaFrame
// without rounding.
const std::vector<float> kScale = {0.12f, -0.08f, 0.1f, 0.06f, -0.1f};

// The ids go in pose order: entry i is the raw frame that pose i of the manager is measured from.
KtArray<int> frameIds(std::initializer_list<int> ids) {
    KtArray<int> out;
    out.resize(static_cast<int>(ids.size()));
    int i = 0;
    for (int id : ids)
        out[i++] = id;
    return out;
}

// The subject at a known pose and scale, seen by a ring of cameras in raw frame kFrame.
class ScaleCaptureTest : public ::testing::Test {
protected:
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    // The pose variables by id less one, and below them the marker positions they give together
    // with kScale, by marker id less one.
    std::vector<double> truth;
    std::vector<Point3> targets;
    // The fixture owns these cameras. Tests may delete some of them early, and TearDown deletes
    // what the array still holds.
    KtDArray<KpCamera*> cameras;
    KhRawData raw;
    KhGIDRecords ids;
    // Holds pointers to the raw data, ids and cameras above, so a change a test makes to any of
    // them is seen by the next load without setting the source again.
    KhapCaptureSource source;

    void SetUp() override {
        // The message list is global and the tests compare its whole text, so anything left by an
        // earlier test has to go first.
        KtDefaultMessageList.clear();
        KtDArray<int> poses;
        poses.append(0);
        m.setUp(s.scaleDef, nullptr, s.body.probDef, s.body.bodyDef, s.body.limits, s.body.search,
                false, poses);
        ASSERT_TRUE(m.hasScalingData());
        // The fixed seed gives the same pose on every run, so the tolerances below are always met
        // or missed alike.
        std::mt19937 random(11);
        truth = s.pose(random, 0.4);
        targets = s.targets(m, truth, kScale);
        // The tests loop over ids 1 to 48 and index targets with them, so a different marker count
        // has to stop here.
        ASSERT_EQ(targets.size(), 48u);

        // The mean of the markers, which every camera looks at.
        KpPosVector centre(0, 0, 0);
        for (const Point3& p : targets)
            centre = centre + KpPosVector(p.x, p.y, p.z) * (1.0 / targets.size());
        for (int c = 0; c < kCameras; ++c) {
            // Cameras stand on a circle of radius 4 in the x-z plane, each 0.2 higher than the
            // last. For c = 2 the angle is a quarter turn and the offset is (0, 0.9, 4).
            double a = 2.0 * M_PI * c / kCameras;
            KpPosVector focal =
                centre + KpPosVector(4 * std::cos(a), 0.5 + 0.2 * c, 4 * std::sin(a));
            double l[11];
            // Cameras 2 and 6 look almost along z (for c = 6, 4 / 4.35 = 0.92, above the 0.9
            // limit), so pinholeDlt takes y as their up direction. The ring therefore covers both
            // of its branches.
            pinholeDlt(focal, centre, 500.0, l);
            cameras.append(KpCameraFromDlt(l, KhLensDistortion()));
            ASSERT_NE(cameras[c], nullptr);
        }

        // Must come after the camera loop, because the globs are made by projecting the markers
        // through those cameras.
        addFrame(kFrame, targets);
        KhRDFrame empty;
        empty.number = kFrame + 1;
        raw.addFrame(empty); // frame 4 exists but has no glob ids
        source.capture.rawData = &raw;
        source.capture.globIds = &ids;
        source.capture.cameras = &cameras;
    }

    // A raw frame in which every camera sees every marker, the globs in reverse id order, with
    // an unidentified glob and one identified beyond the real markers; and its glob ids.
    void addFrame(int number, const std::vector<Point3>& points) {
        // Gives a place in view for the two globs that belong to no marker.
        KpPosVector centre(0, 0, 0);
        for (const Point3& p : points)
            centre = centre + KpPosVector(p.x, p.y, p.z) * (1.0 / points.size());
        const int n = static_cast<int>(points.size());
        KhRDFrame frame;
        frame.number = number;
        frame.setCameraCount(kCameras);
        for (int c = 1; c <= kCameras; ++c) {
            auto* camera = new KhRDCamera(c);
            // The record is created inside ids, which keeps it until TearDown clears them all.
            // Camera numbers count from 1 here, while the arrays count from 0.
            KhGIDFrameCam* record = KhGIDFrameCam::create(ids, number, c, 0);
            KtList<int> globIds;
            // Marker id lands at glob index n + 1 - id. With 48 points the ids run 49, 48, ..., 1,
            // 0, so marker 48 is at index 1 and a mix-up of index and id cannot go unnoticed.
            for (int id = n + 1; id >= 0; --id) {
                KpPosVector p = id >= 1 && id <= n ? KpPosVector(points[id - 1].x, points[id - 1].y,
                                                                 points[id - 1].z)
                                                   : centre;
                double x, y;
                cameras[c - 1]->project(p, x, y);
                KhRDGlob g;
                g.pixelCount = 9;
                // Rounding the image position to float is one reason why triangulated positions
                // are compared with a tolerance and not exactly.
                g.x = static_cast<float>(x);
                g.y = static_cast<float>(y);
                camera->globs.append(g);
                // Globs and ids are matched by position, so both lists must grow together in every
                // pass.
                globIds.append(id);
            }
            record->setGlobIds(globIds);
            frame.cameras[c - 1] = camera;
        }
        raw.addFrame(frame);
    }

    void TearDown() override {
        KpDeleteCameras(cameras);
        KhGIDFrameCam::clearAll(ids);
        KtDefaultMessageList.clear();
    }

    // The marker belongs to the manager's state; the pointer is only borrowed.
    KpMarker* marker(int id) { return m.state()->markers.byId(id); }

    // Every marker's target set far from the truth, so that a test sees what a load wrote.
    void spoilTargets() {
        // No real target is near 100, and 100 is exact in floating point, so a test can tell an
        // untouched target by plain equality.
        for (int id = 1; id <= 48; ++id)
            marker(id)->target = KpPosVector(100, 100, 100);
    }

    // The ray count is the number of cameras that contributed to the marker, so a lost or doubled
    // ray fails even when the position still comes out right.
    void expectMeasuredNearTruth(int id, int rays, double tolerance) {
        const KpMarker* mk = marker(id);
        EXPECT_EQ(mk->rays.count(), rays) << "marker " << id;
        EXPECT_NEAR(mk->target.x, targets[id - 1].x, tolerance) << "marker " << id;
        EXPECT_NEAR(mk->target.y, targets[id - 1].y, tolerance) << "marker " << id;
        EXPECT_NEAR(mk->target.z, targets[id - 1].z, tolerance) << "marker " << id;
    }
};

TEST_F(ScaleCaptureTest, TriangulatedGlobsGiveTheMarkersAndASolveRecoversPoseAndScale) {
    spoilTargets();
    // Both start empty, so the load itself has to create frame 3 and the five scaling values from
    // the solve's result.
    KaMotion motion;
    KaFrame scaling;
    m.loadMeasuredData(source, motion, scaling, frameIds({kFrame}), true);
    EXPECT_EQ(testsupport::messages(), "");
    for (int id = 1; id <= 48; ++id)
        expectMeasuredNearTruth(id, kCameras, 1e-4);

    const KaFrame* f = motion.frame(kFrame);
    ASSERT_NE(f, nullptr);
    // These variables are left out of the comparison. The list holds ids counted from 1, hence the
    // i + 1 in the search.
    std::vector<int> hidden = s.body.twistAndStretchVars();
    for (int i = 0; i < 43; ++i)
        if (std::find(hidden.begin(), hidden.end(), i + 1) == hidden.end()) {
            EXPECT_NEAR(f->value(i), truth[i], 2e-3) << "variable " << i + 1;
        }
    ASSERT_EQ(scaling.numSysVars(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(scaling.value(k), kScale[k], 2e-3) << "scaling variable " << k + 1;
}

// Two of eight cameras are gone, so markers 1 to 47 keep 6 rays. Marker 48 also loses its glob in
// camera 1 and keeps 5, which is still enough to find its position.
TEST_F(ScaleCaptureTest, CamerasWithoutACalibrationAndUnusableGlobsCastNoRay) {
    spoilTargets();
    KpDeleteCamera(cameras[1]);
    // Guards the glob index used below: the list starts with id 49, so index 1 must be marker 48.
    KpDeleteCamera(cameras[5]);
    // Marker 48's glob of camera 1 lies at a position no ray can be cast from.
    ASSERT_EQ(KhGIDFrameCam::find(ids, kFrame, 1)->globIds[1], 48);
    raw.frames[kFrame - 1]->cameras[0]->globs[1].x = std::nanf("");
    m.loadFrameMeasuredData(source, kFrame);
    EXPECT_EQ(testsupport::messages(), "");
    for (int id = 1; id <= 47; ++id)
        expectMeasuredNearTruth(id, kCameras - 2, 1e-4);
    expectMeasuredNearTruth(48, kCameras - 3, 1e-4);
    for (int id = 1; id <= 48; ++id)
        for (int k = 0; k < marker(id)->rays.count(); ++k) {
            // A glob at NaN must be skipped outright; a ray made from it would spread NaN into the
            // solve.
            const KpInitWeightImage_t& r = marker(id)->rays[k];
            EXPECT_TRUE(std::isfinite(r.origin.x) && std::isfinite(r.direction.x)) << id;
        }
}

// A single ray fixes a line but no point, so the ray is recorded while the target keeps its old
// value.
TEST_F(ScaleCaptureTest, OneCalibratedCameraLeavesEveryTargetAsItWas) {
    spoilTargets();
    for (int c = 1; c < kCameras; ++c)
        KpDeleteCamera(cameras[c]);
    m.loadFrameMeasuredData(source, kFrame);
    for (int id = 1; id <= 48; ++id) {
        EXPECT_EQ(marker(id)->rays.count(), 1);
        EXPECT_EQ(marker(id)->target.x, 100.0);
    }
}

TEST_F(ScaleCaptureTest, TheThreeDimensionalListOverridesTheTriangulationOfItsFrame) {
    spoilTargets();
    // The same entry is changed and appended three times, so fields not set again carry over: the
    // entry for marker 7 keeps y and z from marker 5 and only its x is unusable.
    KpMeasuredMarkerPoint e;
    e.markerId = 5;
    e.frame = kFrame;
    e.x = 1.5f;
    e.y = 2.5f;
    e.z = -0.5f;
    source.capture.points.append(e);
    e.markerId = 6;
    e.frame = kFrame + 1; // another frame: not used
    source.capture.points.append(e);
    e.markerId = 7;
    e.frame = kFrame;
    e.x = std::nanf(""); // never written into a marker
    source.capture.points.append(e);
    m.loadFrameMeasuredData(source, kFrame);
    // Eight cameras saw marker 5, yet it ends with two rays: the listed point replaces the
    // triangulated rays and does not add to them. The coordinates are exact in float, so equality
    // is the right check.
    EXPECT_EQ(marker(5)->rays.count(), 2);
    EXPECT_EQ(marker(5)->target.x, 1.5);
    EXPECT_EQ(marker(5)->target.y, 2.5);
    EXPECT_EQ(marker(5)->target.z, -0.5);
    // Markers 6 and 7 fall back to the triangulation, since one entry is for another frame and the
    // other is not finite.
    expectMeasuredNearTruth(6, kCameras, 1e-4);
    expectMeasuredNearTruth(7, kCameras, 1e-4);
}

TEST_F(ScaleCaptureTest, ATableOfPointsSetsTheMeasuredPositionsAndWarnsOfPointsBeyondTheIds) {
    spoilTargets();
    KtPoint p1(0.25f, 1.0f, -0.75f), extra(1, 1, 1), bad(std::nanf(""), 0, 0);
    // Entry i holds the point for id i + 1, and null means not measured. Of the 50 entries only 0,
    // 2 and 48 are filled, so the warning must name id 49 and say nothing of the empty last entry.
    KtDArray<const KtPoint*> points;
    points.resize(50);
    for (int i = 0; i < 50; ++i)
        points[i] = nullptr;
    points[0] = &p1;
    points[2] = &bad;
    points[48] = &extra; // index 49: beyond the 48 real markers
    source.points = &points;
    m.loadFrameMeasuredData(source, kFrame);
    EXPECT_EQ(
        testsupport::takeJoinedMessages(),
        "A marker is identified as 49, but the highest valid id is 48 (48 reals and 0 temps.");
    EXPECT_FALSE(KtDefaultMessageList.newestIsError());
    // Asserted and not just expected, because the next two lines index both rays.
    ASSERT_EQ(marker(1)->rays.count(), 2);
    EXPECT_EQ(marker(1)->rays[0].weight, 1.0);
    EXPECT_EQ(marker(1)->rays[1].weight, 1.0);
    EXPECT_EQ(marker(1)->target.x, 0.25);
    EXPECT_EQ(marker(1)->target.z, -0.75);
    // Null, not finite and null again. The frame does have globs for these markers, so zero rays
    // shows that a given table is used in place of the triangulation.
    for (int id : {2, 3, 48}) {
        EXPECT_EQ(marker(id)->rays.count(), 0) << id;
        EXPECT_EQ(marker(id)->target.x, 100.0) << id;
    }
}

TEST_F(ScaleCaptureTest, TwoPosesTakeTheGlobsOfTheirOwnFramesIntoTheirOwnMarkers) {
    // A copy, so that the two poses do not leak into the subject shared with other tests.
    KhScaleDefData scaleDef(s.scaleDef);
    scaleDef.poses.append(solvertest::newPose("Stand"));
    scaleDef.poses.append(solvertest::newPose("Reach"));
    KtDArray<int> poses;
    poses.append(0);
    poses.append(1);
    KhapScaleManager two;
    two.setUp(scaleDef, nullptr, s.body.probDef, s.body.bodyDef, s.body.limits, s.body.search,
              false, poses);
    ASSERT_TRUE(two.hasScalingData()) << testsupport::messages();
    // Each pose has its own run of 48 solver markers: marker id of pose 1 is solver marker 48 +
    // id. The checks below depend on this offset.
    ASSERT_EQ(two.data()->poseData[1].realMarkerOffset, 48);
    std::mt19937 random(5);
    std::vector<double> reach = s.pose(random, 0.4);
    std::vector<Point3> reachTargets = s.targets(two, reach, kScale);
    addFrame(7, reachTargets);
    // Names marker 2 in frame 7, the second pose's frame, so it must reach solver marker 48 + 2 =
    // 50 and leave marker 2 of the first pose alone.
    KpMeasuredMarkerPoint e;
    e.markerId = 2;
    e.frame = 7;
    e.x = 3.0f;
    source.capture.points.append(e);
    for (int id = 1; id <= 96; ++id)
        two.state()->markers.byId(id)->target = KpPosVector(100, 100, 100);

    // Both pose frames start at their poses, so that the solve only continues.
    KaMotion motion;
    KaFrame standFrame(kFrame, 43), reachFrame(7, 43), scaling(0, 5);
    for (int i = 0; i < 43; ++i) {
        standFrame.setValueAt(i, static_cast<float>(truth[i]));
        reachFrame.setValueAt(i, static_cast<float>(reach[i]));
    }
    for (int k = 0; k < 5; ++k)
        scaling.setValueAt(k, kScale[k]);
    motion.insertFrame(standFrame);
    motion.insertFrame(reachFrame);
    // The frame ids stand in the order of the poses: pose 0 takes frame 3 and pose 1 takes frame
    // 7.
    two.loadMeasuredData(source, motion, scaling, frameIds({kFrame, 7}), true);
    EXPECT_EQ(testsupport::messages(), "");
    for (int id = 1; id <= 96; ++id) {
        const KpMarker* mk = two.state()->markers.byId(id);
        // Ids 49 to 96 belong to the second pose, so id 49 reads reachTargets[0].
        const Point3& p = id <= 48 ? targets[id - 1] : reachTargets[id - 49];
        if (id == 50) {
            EXPECT_EQ(mk->rays.count(), 2);
            EXPECT_EQ(mk->target.x, 3.0);
            continue;
        }
        EXPECT_EQ(mk->rays.count(), kCameras) << "marker " << id;
        EXPECT_NEAR(mk->target.x, p.x, 1e-4) << "marker " << id;
        EXPECT_NEAR(mk->target.y, p.y, 1e-4) << "marker " << id;
        EXPECT_NEAR(mk->target.z, p.z, 1e-4) << "marker " << id;
    }
    // The frame started at its true pose, but marker 50 was pulled to x = 3, so a solve that ran
    // has to move it.
    EXPECT_NE(*motion.frame(7), reachFrame); // solved
}

TEST_F(ScaleCaptureTest, AMeasuredTempGoesToItsRelativeBody) {
    KhScaleDefData scaleDef(s.scaleDef);
    KhScaleDefData::TempData_t t;
    // Temps are numbered on from the 48 real markers, so this is the first free id and also the
    // glob id by which frame 5 identifies it.
    t.id = 49;
    t.x = t.y = t.z = KhScaleDefData::ScaleFloat(0.0f);
    t.bodyName = KtStr("Head");
    t.relativeBodyName = KtStr("Spine");
    t.weight = 1.0f;
    scaleDef.temps.append(t);
    KtDArray<int> poses;
    poses.append(0);
    KhapScaleManager withTemp;
    withTemp.setUp(scaleDef, nullptr, s.body.probDef, s.body.bodyDef, s.body.limits, s.body.search,
                   false, poses);
    ASSERT_TRUE(withTemp.hasScalingData()) << testsupport::messages();
    std::vector<Point3> points = targets;
    // The 49th point gets id 49 in addFrame. It lies slightly off marker 13, so taking that
    // marker's glob by mistake would show.
    points.push_back({targets[12].x + 0.03, targets[12].y + 0.05, targets[12].z - 0.02});
    addFrame(5, points);

    KaFrame pose(1, 43), scaling(0, 5);
    for (int i = 0; i < 43; ++i)
        pose.setValueAt(i, static_cast<float>(truth[i]));
    for (int k = 0; k < 5; ++k)
        scaling.setValueAt(k, kScale[k]);
    // The starting values lie far from any result, so outputs that were never written fail the
    // checks.
    KtPoint local(-9, -9, -9), world(-9, -9, -9);
    withTemp.measureTemp(local, world, 49, source, 5, pose, &scaling);
    EXPECT_EQ(testsupport::messages(), "");
    EXPECT_NEAR(world.x, points[48].x, 1e-4);
    EXPECT_NEAR(world.y, points[48].y, 1e-4);
    EXPECT_NEAR(world.z, points[48].z, 1e-4);
    KtPoint expected;
    // The expected local position is worked out from the measured world position, so this
    // comparison tests the conversion apart from the triangulation error.
    ASSERT_TRUE(KhapTempUnscaledLocalPosition(withTemp, expected, 49, world, pose, &scaling));
    EXPECT_NEAR(local.x, expected.x, 1e-5);
    EXPECT_NEAR(local.y, expected.y, 1e-5);
    EXPECT_NEAR(local.z, expected.z, 1e-5);
}

// One load that must be refused: the frame asked for, whether it is loaded as a scale pose, which
// changes the wording for a missing frame, and the exact message.
struct RefusalCase {
    const char* name;
    int frame;
    bool isScalePose;
    int cameras; // solver cameras kept
    const char* message;
};

// The raw data holds frames 3 and 4 only, so 9 lies past the end, 1 in the gap before them and -2
// below the range. Only the last case drops a camera, leaving globs with no camera to cast them.
const RefusalCase kRefusals[] = {
    {"ScalePoseBeyondTheRawData", 9, true, kCameras,
     "A scale pose uses frame 9 which does not exist in the raw data."},
    {"FrameBeyondTheRawData", 9, false, kCameras, "Frame 9 does not exist in the raw data."},
    {"MissingFrameInsideTheRawData", 1, true, kCameras,
     "A scale pose uses frame 1 which does not exist in the raw data."},
    {"NegativeFrame", -2, false, kCameras, "Frame -2 does not exist in the raw data."},
    {"FrameWithoutGlobIds", kFrame + 1, true, kCameras, "Frame 4 is not identified."},
    {"GlobsInUncalibratedCameras", kFrame, true, kCameras - 1,
     "There are globs in uncalibrated cameras."},
};

// Each case runs the fixture's SetUp again, so cameras removed by one case are back for the next.
class ScaleCaptureRefusalTest : public ScaleCaptureTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ScaleCaptureRefusalTest, ReportsItsErrorAndNeitherMeasuresNorSolves) {
    const RefusalCase& c = GetParam();
    // Cameras go from the end, and the array shrinks with each one, so TearDown does not meet a
    // deleted camera. Cases that keep all eight skip the loop.
    while (cameras.count() > c.cameras) {
        KpDeleteCamera(cameras[cameras.count() - 1]);
        cameras.resize(cameras.count() - 1);
    }
    spoilTargets();
    // A 3D point for the refused frame. It must not be written either, so marker 5 is held to the
    // same check as the others.
    KpMeasuredMarkerPoint e;
    e.markerId = 5;
    e.frame = c.frame;
    source.capture.points.append(e);
    KaMotion motion;
    KaFrame scaling;
    m.loadMeasuredData(source, motion, scaling, frameIds({c.frame}), c.isScalePose);
    EXPECT_EQ(testsupport::messages(), c.message);
    EXPECT_TRUE(KtDefaultMessageList.newestIsError());
    // Empty outputs show that the load stopped before the solve, which would have added a frame
    // and scaling values.
    EXPECT_EQ(motion.numFrames(), 0);
    EXPECT_EQ(scaling.numSysVars(), 0);
    for (int id = 1; id <= 48; ++id)
        EXPECT_EQ(marker(id)->target.x, 100.0) << id;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleCaptureRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             // The name becomes part of the test's name, so googletest needs it to
                             // be unique and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// The same frame is an error for loadMeasuredData, as the refusal cases show. Loading a single
// frame instead stays silent and leaves every marker without rays.
TEST_F(ScaleCaptureTest, AFrameWithoutGlobIdsLoadsForOneFrameAndMeasuresNothing) {
    spoilTargets();
    m.loadFrameMeasuredData(source, kFrame + 1);
    EXPECT_EQ(testsupport::messages(), "");
    for (int id = 1; id <= 48; ++id)
        EXPECT_EQ(marker(id)->rays.count(), 0);
}

TEST_F(ScaleCaptureTest, AMeasuredMarkerGoesBackToItsUnscaledLocalPosition) {
    // The pose carries frame number 1 although the globs come from frame 3: the raw frame is
    // chosen by the separate argument.
    KaFrame pose(1, 43), scaling(0, 5);
    for (int i = 0; i < 43; ++i)
        pose.setValueAt(i, static_cast<float>(truth[i]));
    for (int k = 0; k < 5; ++k)
        scaling.setValueAt(k, kScale[k]);
    const KhBodyDefData& bd = s.body.bodyDef;
    for (int id : {1, 4, 8, 30}) {
        KtPoint local(-9, -9, -9), world(-9, -9, -9);
        m.measureMarker(local, world, id, source, kFrame, pose, &scaling);
        EXPECT_NEAR(world.x, targets[id - 1].x, 1e-4) << id;
        EXPECT_NEAR(world.y, targets[id - 1].y, 1e-4) << id;
        EXPECT_NEAR(world.z, targets[id - 1].z, 1e-4) << id;
        // With the true pose and scale, undoing both must lead back to the position in the body
        // definition, whichever body the marker is on.
        EXPECT_NEAR(local.x, bd.realMarkers[id - 1]->x, 1e-4) << id;
        EXPECT_NEAR(local.y, bd.realMarkers[id - 1]->y, 1e-4) << id;
        EXPECT_NEAR(local.z, bd.realMarkers[id - 1]->z, 1e-4) << id;
    }
    EXPECT_EQ(testsupport::messages(), "");

    // A frame that is not there, a marker the frame does not measure, a marker and a temp the
    // problem lacks leave the outputs alone.
    KtPoint local(-9, -9, -9), world(-9, -9, -9);
    m.measureMarker(local, world, 4, source, 9, pose, &scaling);
    EXPECT_EQ(testsupport::takeJoinedMessages(), "Frame 9 does not exist in the raw data.");
    m.measureMarker(local, world, 4, source, kFrame + 1, pose, &scaling);
    // Expects no text at all, which relies on the previous take having emptied the list.
    EXPECT_EQ(testsupport::takeJoinedMessages(), "");
    m.measureMarker(local, world, 77, source, kFrame, pose, &scaling);
    EXPECT_EQ(testsupport::takeJoinedMessages(),
              "Could not find marker 77 in the problem definition.");
    m.measureTemp(local, world, 49, source, kFrame, pose, &scaling);
    EXPECT_EQ(testsupport::takeJoinedMessages(), "There is no temp 49 in the scale definition.");
    // One pair of outputs goes through all four calls, so a write by any of them shows here.
    EXPECT_EQ(world.x, -9.0f);
    EXPECT_EQ(local.x, -9.0f);
}

} // namespace

TEST_F(ScaleCaptureTest, EvaluatingAMeasuredFrameListsTheMarkersOrTheTemps) {
    // Evaluating the frame at the true pose and scale measures every marker and poses the model
    // onto it; the marker form lists the real and temp markers (with their measured targets and
    // predicted positions), the temp form the temps only. A frame that is not there is reported
    // and nothing is evaluated.
    KaFrame pose(1, 43), scaling(0, 5);
    for (int i = 0; i < 43; ++i)
        pose.setValueAt(i, static_cast<float>(truth[i]));
    for (int k = 0; k < 5; ++k)
        scaling.setValueAt(k, kScale[k]);
    spoilTargets();
    KtDArray<KpMarker*> markers, pairs, temps;
    m.evaluateMeasuredFrame(source, kFrame, pose, &scaling, markers, pairs);
    EXPECT_EQ(testsupport::messages(), "");
    KtDArray<KpMarker*> expectedMarkers, expectedPairs, expectedTemps;
    // Asked for after the evaluation and compared by pointer: the lists must hold the manager's
    // own markers, in the same order, and not copies.
    m.getResults(expectedMarkers, expectedPairs);
    m.tempMarkers(expectedTemps);
    // Makes the indexing by id - 1 below valid, where the real markers are expected first and in
    // id order.
    ASSERT_GE(markers.count(), 48);
    ASSERT_EQ(markers.count(), expectedMarkers.count());
    ASSERT_EQ(pairs.count(), expectedPairs.count());
    for (int i = 0; i < markers.count(); ++i)
        EXPECT_EQ(markers[i], expectedMarkers[i]);
    for (int id = 1; id <= 48; ++id) {
        const KpMarker* mk = markers[id - 1];
        EXPECT_NEAR(mk->target.x, targets[id - 1].x, 1e-4) << id;
        // Looser than the target check, as the prediction comes from posing the model with values
        // rounded to float.
        EXPECT_NEAR(mk->predicted.x, targets[id - 1].x, 1e-3) << id;
        EXPECT_NEAR(mk->predicted.y, targets[id - 1].y, 1e-3) << id;
        EXPECT_NEAR(mk->predicted.z, targets[id - 1].z, 1e-3) << id;
    }

    m.evaluateMeasuredFrame(source, kFrame, pose, &scaling, temps);
    EXPECT_EQ(testsupport::messages(), "");
    ASSERT_EQ(temps.count(), expectedTemps.count());
    for (int i = 0; i < temps.count(); ++i)
        EXPECT_EQ(temps[i], expectedTemps[i]);

    // Spoiled again because the earlier evaluation wrote good targets; otherwise the last check
    // could not tell whether the missing frame was measured.
    spoilTargets();
    m.evaluateMeasuredFrame(source, 9, pose, &scaling, markers, pairs);
    EXPECT_EQ(testsupport::takeJoinedMessages(), "Frame 9 does not exist in the raw data.");
    EXPECT_EQ(markers[0]->target.x, 100.0);
}
