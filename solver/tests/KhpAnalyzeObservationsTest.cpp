// The analysis manager's per-frame curves (limits, guides and weights of the system variables,
// marker local positions and weights) and its 2D capture observations: pinhole cameras around
// the synthetic subject see its markers, the frame's globs with their ids triangulate them and
// a solve recovers the pose.
#include "solver/KhpAnalyzeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CameraFixtures.h"
#include "SolverFixtures.h"
#include "capture/KhGIDFrameCam.h"
#include "capture/KhRawData.h"
#include "project/KhKeyedValues.h"
#include "solver/KpCaptureSource.h"
#include "solver/KpFrameCameras.h"
#include "solver/KpGlobTable.h"
#include "solver/testsupport/KpSyntheticBody.h"
#include "toolkit/KtList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using solvertest::Point3;
using solvertest::SyntheticBody;
using solvertest::SyntheticOptions;

// The curve tests set up a manager but run no solve, so these settings merely complete their
// set-up. The observation tests use the synthetic body's own.
KhBodySearchData searchSettings() {
    KhBodySearchData s;
    s.entry3 = 1e-9f; // gradient tolerance
    s.entry2 = 0;     // step tolerance
    s.entry1 = 0.03f; // initial step
    s.entry4 = 5e-5f; // line tolerance
    return s;
}

// A curve with a single key has that key's value at every frame, which is why the tests below can
// apply these curves at frames 1, 3, 5 or 7 alike.
KtFCurve constantCurve(float value) {
    KtFCurve c;
    KhSetKeyAtFrame(c, 1, KT_TANGENT_FLAT, value);
    return c;
}

KhKeyedSysVarFloat keyed(int id, float value) {
    KhKeyedSysVarFloat k;
    k.id = id;
    k.curve = constantCurve(value);
    return k;
}

// ---- System-variable curves ----

// Variable 1 has both limits [0, 10], 2 only an upper limit 8, 3 only a lower limit -2 whose
// weight is unset, 4 both limits [-1, 1] with weights 5 and 6; 5 has no limits.
class KhpAnalyzeCurvesTest : public ::testing::Test {
protected:
    // All five variables sit on one body and so in one object. The manager is new for each test,
    // so the limits that one test changes do not reach the next.
    void SetUp() override {
        problem.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
        problem.real("A", 1, 0, 0);
        problem.real("A", 0, 1, 0);
        problem.limit(1, KhSysVarLimit::kBoth, 0, 10);
        // The limit that a mode does not use still has a stored value: 0 is the lower value of
        // variable 2 and the upper value of variable 3. The limit cases below expect to read those
        // zeros back.
        problem.limit(2, KhSysVarLimit::kUpper, 0, 8);
        problem.limit(3, KhSysVarLimit::kLower, -2, 0);
        problem.limit(4, KhSysVarLimit::kBoth, -1, 1);
        KtMessageList list;
        manager.setUp(problem.probDef, problem.bodyDef, problem.limits, searchSettings(), &list);
        ASSERT_TRUE(manager.isSetUp()) << testsupport::messages(list);
        // Weights are given to variable 4 alone. Variables 1 to 3 keep theirs unset, which
        // LimitWeightsOnlyWhereTheLimitHasAWeight relies on.
        manager.setLowerLimitWeight(4, 5);
        manager.setUpperLimitWeight(4, 6);
    }
    double guide(int id) {
        // The descriptor belongs to the object and the index counts from 1 within it, hence the -
        // 1. An id without a descriptor gives NaN, which fails any comparison in a test instead of
        // passing as a guide of 0.
        int local = 0;
        KpSysVarDesc* d = manager.sysVarDesc(id, &local);
        return d ? d->guides[local - 1].value : std::nan("");
    }
    SmallProblem problem{5};
    KhpAnalyzeManager manager;
    KhKeyedSysVarFloats curves;
};

// The curves ask for a lower limit of 5 and an upper one of 3. Both move to the middle, (5 + 3) /
// 2 = 4, and the guide of 10 is then held within [4, 4]. The guide therefore has to be handled
// after both limits.
TEST_F(KhpAnalyzeCurvesTest, CrossedLimitsMeetHalfWayAndTheGuideFollows) {
    curves.list(KhKeyedSysVarFloats::LowerLimit).append(keyed(1, 5));
    curves.list(KhKeyedSysVarFloats::UpperLimit).append(keyed(1, 3));
    curves.list(KhKeyedSysVarFloats::GuideValue).append(keyed(1, 10));
    manager.applySysVarCurves(curves, 7);
    EXPECT_FLOAT_EQ(manager.lowerLimit(1), 4);
    EXPECT_FLOAT_EQ(manager.upperLimit(1), 4);
    EXPECT_DOUBLE_EQ(guide(1), 4);
    // The -9 stands in when there is no mode at all, so a missing mode fails the comparison
    // instead of throwing.
    EXPECT_EQ(manager.limitMode(1).value_or(-9),
              KpSysVarDesc::kBothLimits); // the mode never changes
}

// One limit or guide curve on one variable: the limits and guide it leaves (a limit that the
// mode lacks keeps its stored value).
struct LimitCase {
    const char* name;
    int id;
    KhKeyedSysVarFloats::Property property;
    float value;
    // The guide column is used by the GuideValue cases alone. For a limit curve the test compares
    // with the guide read before the curves were applied.
    float lower, upper, guide;
};

// gtest finds this overload through the type's namespace. Without it the parameter would print as
// raw bytes, pointers included, which can differ from run to run.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture is already a gtest Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class KhpAnalyzeLimitCurveTest : public KhpAnalyzeCurvesTest,
                                 public ::testing::WithParamInterface<LimitCase> {};

TEST_P(KhpAnalyzeLimitCurveTest, OneCurveFollowsTheLimitMode) {
    const LimitCase& c = GetParam();
    // Has to be read before the curves are applied, since it is the expected value for every case
    // that is not about the guide.
    const double guideBefore = guide(c.id);
    curves.list(c.property).append(keyed(c.id, c.value));
    manager.applySysVarCurves(curves, 3);
    EXPECT_FLOAT_EQ(manager.lowerLimit(c.id), c.lower);
    EXPECT_FLOAT_EQ(manager.upperLimit(c.id), c.upper);
    // A limit curve does not pull the guide along: when variable 2 gets an upper limit of -3, its
    // guide stays where it was, above the new limit.
    const double expectedGuide =
        c.property == KhKeyedSysVarFloats::GuideValue ? c.guide : guideBefore;
    EXPECT_DOUBLE_EQ(guide(c.id), expectedGuide);
}

// When one limit alone has a curve, that limit gives way and the other stands. Variable 1 has [0,
// 10], so a lower curve of 12 stops at 10 and not half way at 11, and an upper curve of -3 stops
// at 0. Variable 2 has no lower limit, so its upper limit may go to -3 although 0 is stored as the
// lower value.
INSTANTIATE_TEST_SUITE_P(
    Cases, KhpAnalyzeLimitCurveTest,
    ::testing::Values(LimitCase{"LowerOnAnUpperOnlyVariableIsIgnored", 2,
                                KhKeyedSysVarFloats::LowerLimit, 5, 0, 8, 0},
                      LimitCase{"GuideIsLoweredToTheCurrentUpperLimit", 2,
                                KhKeyedSysVarFloats::GuideValue, 12, 0, 8, 8},
                      LimitCase{"GuideWithoutALowerLimitMayGoLow", 2,
                                KhKeyedSysVarFloats::GuideValue, -50, 0, 8, -50},
                      LimitCase{"LowerAloneIsKeptBelowTheUpperLimit", 1,
                                KhKeyedSysVarFloats::LowerLimit, 12, 10, 10, 0},
                      LimitCase{"UpperAloneIsKeptAboveTheLowerLimit", 1,
                                KhKeyedSysVarFloats::UpperLimit, -3, 0, 0, 0},
                      LimitCase{"UpperAloneWithoutALowerLimit", 2, KhKeyedSysVarFloats::UpperLimit,
                                -3, 0, -3, 0},
                      LimitCase{"GuideIsRaisedToTheCurrentLowerLimit", 3,
                                KhKeyedSysVarFloats::GuideValue, -9, -2, 0, -2}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(KhpAnalyzeCurvesTest, LimitWeightsOnlyWhereTheLimitHasAWeight) {
    curves.list(KhKeyedSysVarFloats::LowerLimitWeight).append(keyed(3, 7)); // weight unset
    // A negative weight from a curve is raised to 0. It must not be stored as it is, because -1 is
    // how an unset weight reads back.
    curves.list(KhKeyedSysVarFloats::LowerLimitWeight).append(keyed(4, -2));
    curves.list(KhKeyedSysVarFloats::UpperLimitWeight).append(keyed(4, 9));
    curves.list(KhKeyedSysVarFloats::UpperLimitWeight).append(keyed(3, 9)); // no upper limit
    curves.list(KhKeyedSysVarFloats::GuideWeight).append(keyed(5, 3));
    curves.list(KhKeyedSysVarFloats::GuideWeight).append(keyed(2, -1));
    // An id outside the problem has to be passed over without disturbing the entries around it.
    curves.list(KhKeyedSysVarFloats::GuideWeight).append(keyed(42, 1)); // no such variable
    manager.applySysVarCurves(curves, 1);
    // Both weights of variable 3 still read -1: a curve can change a weight but cannot give one to
    // a limit that has none, or to a limit that the mode lacks.
    EXPECT_FLOAT_EQ(manager.lowerLimitWeight(3), -1.0f);
    EXPECT_FLOAT_EQ(manager.upperLimitWeight(3), -1.0f);
    EXPECT_FLOAT_EQ(manager.lowerLimitWeight(4), 0.0f);
    EXPECT_FLOAT_EQ(manager.upperLimitWeight(4), 9.0f);
    int local = 0;
    KpSysVarDesc* d = manager.sysVarDesc(5, &local);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->guides[local - 1].weight, 3.0);
    d = manager.sysVarDesc(2, &local);
    EXPECT_DOUBLE_EQ(d->guides[local - 1].weight, 0.0);
}

TEST_F(KhpAnalyzeCurvesTest, CurvesAreEvaluatedAtTheFrameAndKeylessOnesAreLeftOut) {
    // The ramp goes from 0 at frame 0 to 5 at frame 10, so at frame 4 it gives 5 * 4 / 10 = 2.
    KhKeyedSysVarFloat ramp;
    ramp.id = 1;
    KhSetKeyAtFrame(ramp.curve, 0, KT_TANGENT_LINEAR, 0);
    KhSetKeyAtFrame(ramp.curve, 10, KT_TANGENT_LINEAR, 5);
    KhKeyedSysVarFloat keyless;
    keyless.id = 1;
    // Three curves name the same variable and are applied in list order. The constant 1 comes
    // first, the ramp replaces it with 2, and the keyless curve at the end must not undo that.
    curves.list(KhKeyedSysVarFloats::UpperLimit).append(keyed(1, 1)); // replaced by the ramp
    curves.list(KhKeyedSysVarFloats::UpperLimit).append(ramp);
    curves.list(KhKeyedSysVarFloats::UpperLimit).append(keyless);
    curves.list(KhKeyedSysVarFloats::LowerLimit).append(keyless);
    manager.applySysVarCurves(curves, 4);
    EXPECT_FLOAT_EQ(manager.upperLimit(1), 2.0f);
    // The single lower curve has no keys, so the limit stays at the 0 given by the set-up.
    EXPECT_FLOAT_EQ(manager.lowerLimit(1), 0.0f);
}

TEST_F(KhpAnalyzeCurvesTest, ValuesThatAreNotNumbersChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Runs over every property by number, so a property added to the list later is covered as
    // well.
    for (int p = 0; p < KhKeyedSysVarFloats::PropertyCount; ++p)
        curves.properties[p].append(keyed(4, nan));
    manager.applySysVarCurves(curves, 1);
    // These are the limits, weights and guide from SetUp(). Variable 4 is used because it has both
    // limits and both weights, so each curve has something it could have changed.
    EXPECT_FLOAT_EQ(manager.lowerLimit(4), -1);
    EXPECT_FLOAT_EQ(manager.upperLimit(4), 1);
    EXPECT_FLOAT_EQ(manager.lowerLimitWeight(4), 5);
    EXPECT_FLOAT_EQ(manager.upperLimitWeight(4), 6);
    EXPECT_DOUBLE_EQ(guide(4), 0);

    KtDArray<KhKeyedMarkerPoint> locals;
    KhKeyedMarkerPoint point;
    point.id = 1;
    // One coordinate is NaN and the other two are valid. The position read back must still be
    // finite.
    KhSetKeyAtFrame(point.curve, 1, KtPoint(nan, 0, 0), KT_TANGENT_FLAT);
    locals.append(point);
    manager.applyMarkerLocalCurves(1, locals);
    EXPECT_TRUE(std::isfinite(manager.localPosition(1)->x));
    KtDArray<KhKeyedMarkerFloat> weights;
    KhKeyedMarkerFloat weight;
    weight.id = 1;
    weight.curve = constantCurve(nan);
    weights.append(weight);
    manager.applyMarkerWeightCurves(1, weights);
    // The weight was not set in this fixture, so 1 is the value from the set-up, and the NaN must
    // not replace it.
    EXPECT_EQ(*manager.markerWeight(1), 1.0);
}

TEST_F(KhpAnalyzeCurvesTest, MarkerCurvesSetLocalPositionsAndWeights) {
    KtDArray<KhKeyedMarkerPoint> locals;
    KhKeyedMarkerPoint p;
    p.id = 2;
    // Linear keys at frames 1 and 3 put frame 2 half way between (0, 0, 0) and (2, 4, 6), at (1,
    // 2, 3). The checks below read y and z.
    KhSetKeyAtFrame(p.curve, 1, KtPoint(0, 0, 0), KT_TANGENT_LINEAR);
    KhSetKeyAtFrame(p.curve, 3, KtPoint(2, 4, 6), KT_TANGENT_LINEAR);
    locals.append(p);
    KhKeyedMarkerPoint empty;
    empty.id = 1;
    locals.append(empty);
    // Copied by value because localPosition() returns a pointer to the manager's own data; after
    // the call it would show the new position.
    const KpPosVector before = *manager.localPosition(1);
    manager.applyMarkerLocalCurves(2, locals);
    EXPECT_DOUBLE_EQ(manager.localPosition(2)->y, 2.0);
    EXPECT_DOUBLE_EQ(manager.localPosition(2)->z, 3.0);
    EXPECT_EQ(manager.localPosition(1)->x, before.x);

    KtDArray<KhKeyedMarkerFloat> weights;
    KhKeyedMarkerFloat w;
    w.id = 1;
    w.curve = constantCurve(-2);
    weights.append(w);
    // The same object is filled again for marker 2. The list holds its own copy of the first
    // entry, as the two different weights below show.
    w.id = 2;
    w.curve = constantCurve(0.25f);
    weights.append(w);
    manager.applyMarkerWeightCurves(5, weights);
    // The curve's -2 is raised to 0, as with the variable weights, so the marker drops out of the
    // error instead of counting against it.
    EXPECT_EQ(*manager.markerWeight(1), 0.0);
    EXPECT_EQ(*manager.markerWeight(2), 0.25);
}

// ---- Observations from 2D capture ----

// Eight pinhole cameras on a ring around the subject, at two heights.
struct CameraRing {
    // The ring owns these cameras. Tests that build other arrays from the same pointers borrow
    // them and must not delete them.
    KtDArray<KpCamera*> cameras;
    CameraRing() {
        // Steps of 45 degrees on a circle of radius 4, with even cameras at height 0.6 and odd
        // ones at 2.2. Camera 0 stands at (4, 0.6, 0) and camera 1 at about (2.83, 2.2, 2.83). The
        // spread makes the rays to a marker cross at wide angles.
        for (int i = 0; i < 8; ++i) {
            const double a = 2 * M_PI * i / 8;
            const KpPosVector focal(4 * std::cos(a), i % 2 ? 2.2 : 0.6, 4 * std::sin(a));
            // The eleven coefficients of a direct linear transformation, which maps a 3D point to
            // image coordinates. pinholeDlt() fills them for a camera at the given focal point.
            double l[11];
            pinholeDlt(focal, KpPosVector(0, 1, 0), 600.0, l);
            cameras.append(new KpCamera(l, KhLensDistortion()));
        }
    }
    ~CameraRing() {
        for (int i = 0; i < cameras.count(); ++i)
            delete cameras[i];
    }
};

class KhpAnalyzeObservationsTest : public ::testing::Test {
protected:
    // The options are a parameter so that a derived fixture can ask for another body. With the
    // default a plain test gets the standard one.
    explicit KhpAnalyzeObservationsTest(SyntheticOptions options = SyntheticOptions())
        : body(options) {}
    void SetUp() override {
        KtMessageList list;
        manager.setUp(body.probDef, body.bodyDef, body.limits, body.search, &list);
        ASSERT_TRUE(manager.isSetUp()) << testsupport::messages(list);
        // Frame n sits at index n - 1. The new slots are empty until addFrame() fills them, and
        // since no test adds frame 1, it stays within the range but has no data.
        raw.frames.resize(3); // frame 1 is missing, 2 and 3 can be added
        raw.frameCount = 3;
        raw.cameraCount = ring.cameras.count();
        // The source holds pointers to its parts. They are members declared ahead of it and so
        // outlive it, and a test can swap the cameras or leave a part out by changing a pointer.
        source.rawData = &raw;
        source.globIds = &records;
        source.cameras = &ring.cameras;
    }
    // Frees the id records that addFrame() makes, one for each camera of each frame. The ring's
    // cameras are freed by the ring itself.
    void TearDown() override { records.deleteAll(); }

    // A frame in which every camera sees every real marker at its true position, the globs in
    // reverse id order, plus one glob without an id; cameras listed in `unseen` see nothing.
    // The image points are those of the ring's cameras or of the given ones.
    void addFrame(int number, const std::vector<Point3>& truth, std::vector<int> unseen = {},
                  const KtDArray<KpCamera*>* projectWith = nullptr) {
        const KtDArray<KpCamera*>& by = projectWith ? *projectWith : ring.cameras;
        KhRDFrame* frame = new KhRDFrame;
        frame->number = number;
        for (int c = 1; c <= ring.cameras.count(); ++c) {
            KhRDCamera* camera = new KhRDCamera(c);
            KhGIDFrameCam* ids = new KhGIDFrameCam(number, c);
            KtList<int> idList;
            // A camera that sees nothing still gets its record and the stray glob. Unseen
            // therefore means a camera without marker ids, not a camera missing from the frame.
            bool sees = std::find(unseen.begin(), unseen.end(), c) == unseen.end();
            // Counting down makes a glob's place in the list differ from its marker id, so code
            // that mixed up the two would give wrong targets.
            for (int id = body.realMarkerCount(); sees && id >= 1; --id) {
                const Point3& p = truth[id - 1];
                double x, y;
                by[c - 1]->project(KpPosVector(p.x, p.y, p.z), x, y);
                KhRDGlob g;
                g.pixelCount = 9;
                // Image points are stored as float, so the projection loses some digits here. For
                // this reason the triangulated targets are compared to within 1e-5 and not
                // exactly.
                g.x = float(x);
                g.y = float(y);
                camera->globs.append(g);
                idList.append(id);
            }
            KhRDGlob stray;
            stray.x = stray.y = 256;
            camera->globs.append(stray);
            // Id 0 means that the glob belongs to no marker. It is still added, because the ids
            // and the globs are matched by position and both lists must have the same length.
            idList.append(0);
            ids->setGlobIds(idList);
            frame->cameras.append(camera);
            records.append(ids);
        }
        raw.frames[number - 1] = frame;
    }
    // Gives the distance between each real marker's target and its true point and returns the
    // worst one, so one badly triangulated marker cannot hide among good ones.
    double largestTargetError(const std::vector<Point3>& truth) {
        double worst = 0;
        for (int id = 1; id <= body.realMarkerCount(); ++id) {
            const KpPosVector& t = *manager.markerPosition(id);
            const Point3& p = truth[id - 1];
            worst = std::max(worst, (t - KpPosVector(p.x, p.y, p.z)).length());
        }
        return worst;
    }

    SyntheticBody body;
    KhpAnalyzeManager manager;
    CameraRing ring;
    KhRawData raw;
    KhGIDRecords records;
    KpCaptureSource source;
};

// Runs the whole path: image points and ids become rays, the rays become 3D targets, and a fresh
// solve turns the targets into the pose. The targets are checked before the solve, so a failure
// shows which half went wrong.
TEST_F(KhpAnalyzeObservationsTest, TriangulatedTargetsLetTheSolveRecoverThePose) {
    std::mt19937 random(21);
    const std::vector<double> truth = body.randomPose(random, 0.5);
    const std::vector<Point3> points = body.markerPositions(truth);
    addFrame(2, points);
    KtMessageList list;
    ASSERT_TRUE(manager.loadFrameObservations(source, 2, false, &list));
    EXPECT_FALSE(list.hasMessages());
    EXPECT_LT(largestTargetError(points), 1e-5);
    for (int id = 1; id <= body.realMarkerCount(); ++id) {
        // All eight cameras see every marker, so each marker has eight rays. With the flag false,
        // each ray carries the marker's full weight of 1.
        ASSERT_EQ(manager.markerSampleCount(id), 8) << "marker " << id;
        EXPECT_EQ(manager.solverMarker(id)->rayWeights[0], 1.0);
    }
    // The markers keep their local numbering.
    EXPECT_EQ(manager.solverMarker(5)->id, 5);

    KpDoubleVector values(body.sysVarCount());
    KhpMeanError result = manager.solve(values, false, nullptr, 0);
    EXPECT_LT(result.mean, 1e-9);
    double worst = 0;
    for (int i = 0; i < values.n; ++i)
        worst = std::max(worst, std::fabs(values[i] - truth[i]));
    EXPECT_LT(worst, 1e-3);
}

TEST_F(KhpAnalyzeObservationsTest, DividedWeightsShareTheMarkerWeightOverItsRays) {
    const std::vector<Point3> points = body.markerPositions(body.restPose());
    // Cameras 7 and 8 see no marker, which leaves six rays for each.
    addFrame(2, points, {7, 8});
    // Set before loading, because loading shares the weight out: 1.5 over six rays gives 0.25 for
    // each.
    manager.setMarkerWeight(3, 1.5);
    ASSERT_TRUE(manager.loadFrameObservations(source, 2, true));
    ASSERT_EQ(manager.markerSampleCount(3), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ(manager.solverMarker(3)->rayWeights[k], 1.5 / 6);
    EXPECT_LT(largestTargetError(points), 1e-5);
}

TEST_F(KhpAnalyzeObservationsTest, AMissingFrameIsReportedAndChangesNothing) {
    addFrame(2, body.markerPositions(body.restPose()));
    // A target that no triangulation would give. If it is still there after the failed loads,
    // nothing was written.
    manager.setMarkerPosition(1, KpPosVector(7, 8, 9));
    // Covers each way a frame can be missing: 0 and -3 lie below the range, 4 lies above it, and 1
    // is inside it but its slot is empty.
    for (int frame : {0, 1, 4, -3}) {
        KtMessageList list;
        EXPECT_FALSE(manager.loadFrameObservations(source, frame, false, &list));
        EXPECT_EQ(testsupport::messages(list),
                  "Frame " + std::to_string(frame) + " does not exist in the raw data.");
        EXPECT_TRUE(list.newestIsError());
    }
    // Without raw data there is no frame to look up, and the call must fail in the same way as for
    // a wrong number.
    KpCaptureSource none;
    KtMessageList list;
    EXPECT_FALSE(manager.loadFrameObservations(none, 2, false, &list));
    EXPECT_EQ(manager.markerPosition(1)->x, 7.0);
    EXPECT_EQ(manager.markerSampleCount(1), 0);
}

TEST_F(KhpAnalyzeObservationsTest, AManagerWithoutMarkersLoadsNothing) {
    KhpAnalyzeManager empty;
    KtMessageList list;
    KpCaptureSource none; // not even raw data: nothing is looked at
    // With no marker to observe, the call has nothing to load and so succeeds, without a message
    // and without looking for frame 5.
    EXPECT_TRUE(empty.loadFrameObservations(none, 5, false, &list));
    EXPECT_FALSE(list.hasMessages());
}

TEST_F(KhpAnalyzeObservationsTest, CamerasWithoutACalibrationCastNoRay) {
    const std::vector<Point3> points = body.markerPositions(body.restPose());
    addFrame(2, points);
    // Six entries of which one is null leave five usable cameras. The globs of cameras 3, 7 and 8
    // are in the frame but cast no ray, hence the count of 5 below.
    KtDArray<KpCamera*> partial;
    for (int c = 0; c < 6; ++c)
        partial.append(c == 2 ? nullptr : ring.cameras[c]); // camera 3 null, 7 and 8 beyond
    source.cameras = &partial;
    ASSERT_TRUE(manager.loadFrameObservations(source, 2, false));
    for (int id = 1; id <= body.realMarkerCount(); ++id)
        ASSERT_EQ(manager.markerSampleCount(id), 5) << "marker " << id;
    EXPECT_LT(largestTargetError(points), 1e-5);

    // With no cameras at all no marker gets a ray and every target stays as it was.
    KtDArray<KpCamera*> noCameras;
    source.cameras = &noCameras;
    // Marker 4 had five rays from the load before. The next load must drop them to 0 and keep this
    // target, not average over nothing.
    manager.setMarkerPosition(4, KpPosVector(1, 2, 3));
    ASSERT_TRUE(manager.loadFrameObservations(source, 2, false));
    EXPECT_EQ(manager.markerSampleCount(4), 0);
    EXPECT_EQ(manager.markerPosition(4)->z, 3.0);
}

TEST_F(KhpAnalyzeObservationsTest, RaysWithoutANearestPointLeaveTheTargetFinite) {
    // Two cameras at one place see every marker along the same rays.
    KtDArray<KpCamera*> twins;
    twins.append(ring.cameras[0]);
    twins.append(ring.cameras[0]);
    source.cameras = &twins;
    // Cameras 3 to 8 are listed as unseen, so the projection is asked for cameras 1 and 2 alone
    // and the two entries in the array are enough.
    addFrame(2, body.markerPositions(body.restPose()), {3, 4, 5, 6, 7, 8}, &twins);
    manager.setMarkerPosition(2, KpPosVector(1, 2, 3));
    ASSERT_TRUE(manager.loadFrameObservations(source, 2, false));
    // Both rays are kept and counted although they give no target, and the target set above must
    // stay.
    EXPECT_EQ(manager.markerSampleCount(2), 2);
    EXPECT_EQ(manager.markerPosition(2)->x, 1.0);
    for (int id = 1; id <= body.realMarkerCount(); ++id) {
        const KpPosVector& t = *manager.markerPosition(id);
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << id;
    }

    // A marker seen by one camera keeps its target too.
    source.cameras = &ring.cameras;
    // A single ray does not fix a point in space either. The frame goes into slot 3, so the one
    // loaded before stays as it was.
    addFrame(3, body.markerPositions(body.restPose()), {2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(manager.loadFrameObservations(source, 3, false));
    EXPECT_EQ(manager.markerSampleCount(2), 1);
    EXPECT_EQ(manager.markerPosition(2)->x, 1.0);
}

TEST_F(KhpAnalyzeObservationsTest, AttachingATableTriangulatesByProblemId) {
    const std::vector<Point3> points = body.markerPositions(body.restPose());
    addFrame(2, points);
    ASSERT_TRUE(manager.loadFrameObservations(source, 2, false));
    ASSERT_EQ(manager.markerSampleCount(11), 8);
    // Moved away from its true place, so the position checked at the end must come from attaching
    // the table and not from the load above.
    manager.setMarkerPosition(10, KpPosVector(0, 0, 0));
    KtList<KhGIDFrameCam*> frameRecords;
    KhGIDFrameCam::recordsOfFrame(records, 2, frameRecords);
    // Index 1 holds frame 2. The last argument makes 10 the highest marker id of the table,
    // although the manager has more markers.
    std::unique_ptr<KpGlobTable> table(
        KpBuildGlobTable(*raw.frames[1], frameRecords, unsigned(manager.highestMarkerId()), 10));
    // The rays have to be cast before the table is attached, since the triangulation works on
    // them.
    KpCastGlobRays(*table, ring.cameras);
    // Notes each marker's local number, with -1 for an id that has no marker, so that the same
    // list can be built again and compared after attaching.
    std::vector<int> localIds;
    for (int id = 1; id <= manager.highestMarkerId(); ++id)
        localIds.push_back(manager.solverMarker(id) ? manager.solverMarker(id)->id : -1);
    manager.attachObservations(*table, false);
    // The markers keep their local numbers.
    for (int id = 1; id <= manager.highestMarkerId(); ++id)
        EXPECT_EQ(manager.solverMarker(id) ? manager.solverMarker(id)->id : -1, localIds[id - 1])
            << "marker " << id;
    // Only markers up to the table's highest id have globs.
    EXPECT_EQ(manager.markerSampleCount(10), 8);
    // Marker 11 had eight rays from the load. Attaching replaces the rays of every marker, so one
    // that the table does not cover ends up with none instead of keeping old ones.
    EXPECT_EQ(manager.markerSampleCount(11), 0);
    const Point3& p = points[9];
    EXPECT_NEAR((*manager.markerPosition(10) - KpPosVector(p.x, p.y, p.z)).length(), 0, 1e-5);
}

class KhpAnalyzeObservationsAllKindsTest : public KhpAnalyzeObservationsTest {
protected:
    // Static because it is called while the base class is being constructed, before this object's
    // own part exists.
    static SyntheticOptions allKinds() {
        SyntheticOptions o;
        o.extraMarkerKinds = true;
        return o;
    }
    KhpAnalyzeObservationsAllKindsTest() : KhpAnalyzeObservationsTest(allKinds()) {}
    // The manager takes no double markers.
    void SetUp() override {
        // Has to come before the base SetUp(), which hands both definitions to the manager; a
        // problem with double markers is refused there. Both lists are emptied so that their
        // counts still agree.
        body.probDef.doubleMarkers.deleteAll();
        body.bodyDef.doubleMarkers.deleteAll();
        KhpAnalyzeObservationsTest::SetUp();
    }
};

TEST_F(KhpAnalyzeObservationsAllKindsTest, MeasuredPointsOverrideRealMarkersOnly) {
    // Makes sure that there is a marker beyond the real ones; without it the check on the other
    // kind would have nothing to look at.
    ASSERT_GT(manager.highestMarkerId(), manager.realMarkerCount());
    const std::vector<Point3> points = body.markerPositions(body.restPose());
    addFrame(2, points);
    const int real = manager.realMarkerCount();
    const int other = real + 1;
    const KpPosVector otherBefore = *manager.markerPosition(other);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second number is the frame. It is 99 while frame 2 is loaded, and the point is used all
    // the same.
    source.points.append({4, 99, 0.5f, 0.25f, 0.125f}); // the frame is not consulted
    source.points.append({other, 2, 9.0f, 9.0f, 9.0f});
    // Three points that must be passed over: one for a marker that is not real, one with a
    // coordinate that is not a number, and one with id 0, which names no marker.
    source.points.append({6, 2, nan, 0.0f, 0.0f});
    source.points.append({0, 2, 1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(manager.loadFrameObservations(source, 2, false));
    // 0.5 and 0.125 are exact in float and in double, so the target can be compared exactly. A
    // triangulated target would not match them.
    EXPECT_EQ(manager.markerPosition(4)->x, 0.5);
    EXPECT_EQ(manager.markerPosition(4)->z, 0.125);
    // A given point replaces the eight camera rays by a count of 2, the same count that the
    // manager's other tests set for a known 3D point.
    EXPECT_EQ(manager.markerSampleCount(4), 2);
    EXPECT_EQ(manager.markerPosition(other)->x, otherBefore.x);
    EXPECT_TRUE(std::isfinite(manager.markerPosition(6)->x));
    // Marker 6 falls back to its triangulated target: the bad point takes away neither its eight
    // rays nor its position.
    EXPECT_EQ(manager.markerSampleCount(6), 8);
    EXPECT_LT(
        (*manager.markerPosition(6) - KpPosVector(points[5].x, points[5].y, points[5].z)).length(),
        1e-5);
}

} // namespace
