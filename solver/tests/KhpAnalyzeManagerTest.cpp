// The analysis manager: set-up checks and their state, the division into objects with the id
// tables, fresh and continue solves on the synthetic full-body problem, the test-mode protocol,
// and the accessors by problem id.
#include "solver/KhpAnalyzeManager.h"

#include <cfloat>
#include <cmath>
#include <random>
#include <sstream>

#include <ostream>

#include <gtest/gtest.h>

#include "SolverFixtures.h"
#include "solver/KpBone.h"
#include "solver/testsupport/KpSyntheticBody.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using solvertest::Point3;
using solvertest::SyntheticBody;

// The vector is sized and indexed by int, hence the casts. Entry i holds the variable with id i +
// 1, the layout that every solve call in these tests relies on.
KpDoubleVector toVector(const std::vector<double>& values) {
    KpDoubleVector v(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        v[static_cast<int>(i)] = values[i];
    return v;
}

// Every real marker measured at the given points: two rays stand for a given 3D point.
void measure(KhpAnalyzeManager& manager, const std::vector<Point3>& points) {
    // Marker ids count from 1 and the points from 0, so marker 21 takes points[20]. The vector
    // must hold at least realMarkerCount() points.
    for (int id = 1; id <= manager.realMarkerCount(); ++id) {
        manager.setMarkerSampleCount(id, 2);
        manager.setMarkerPosition(id, {points[id - 1].x, points[id - 1].y, points[id - 1].z});
    }
}

// Gives the largest absolute difference in one variable, so a single wrong joint shows at full
// size instead of being averaged away. The loop runs over a.n, so b must be at least as long as a.
double largestDifference(const KpDoubleVector& a, const std::vector<double>& b) {
    double d = 0;
    for (int i = 0; i < a.n; ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Holds one synthetic body and a manager set up from it, both new for each test. The body is
// declared first and so outlives the manager, whose set-up took its definitions.
class KhpAnalyzeManagerBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        KtMessageList list;
        manager.setUp(body.probDef, body.bodyDef, body.limits, body.search, &list);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // the manager without checking it again.
        ASSERT_TRUE(manager.isSetUp()) << takeJoinedMessages(list);
    }
    SyntheticBody body;
    KhpAnalyzeManager manager;
};

TEST_F(KhpAnalyzeManagerBodyTest, FreshSolveRecoversAKnownPose) {
    EXPECT_EQ(manager.objectCount(), 1);
    EXPECT_EQ(manager.highestSysVarId(), body.sysVarCount());
    EXPECT_EQ(manager.realMarkerCount(), body.realMarkerCount());
    std::mt19937 random(11);
    // The generator has a set seed, so each run draws the same pose and a failure can be repeated.
    std::vector<double> truth = body.randomPose(random, 0.5);
    measure(manager, body.markerPositions(truth));
    KpDoubleVector values(body.sysVarCount());
    // With false the solve takes no start from the caller: the values handed in are output, and
    // the pose must come from the measured points alone.
    KhpMeanError result = manager.solve(values, false, nullptr, 0);
    // The count is the number of objects that went into the mean. The body's bones all hang
    // together, so it is 1 here.
    EXPECT_EQ(result.count, 1);
    EXPECT_LT(result.mean, 1e-9);
    EXPECT_LT(largestDifference(values, truth), 1e-3);
}

TEST_F(KhpAnalyzeManagerBodyTest, ContinueSolveRecoversFromAPerturbedStart) {
    std::mt19937 random(12);
    // The trials share one manager. Each measure() call overwrites all targets, so a later trial
    // would fail if the solver carried over state from the pose before it.
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> truth = body.randomPose(random, 0.6);
        measure(manager, body.markerPositions(truth));
        std::vector<double> start = truth;
        std::uniform_real_distribution<double> unit(-1, 1);
        // Each variable moves by at most 0.05 either way, which may carry it past a limit. The
        // clamp below brings the start back inside, so the trial tests the search and not the
        // clamping that a continue solve does.
        for (double& v : start)
            v += 0.05 * unit(random);
        body.clampToLimits(start, 0.0);
        KpDoubleVector values = toVector(start);
        KhpMeanError result = manager.solve(values, true, nullptr, 0);
        EXPECT_LT(result.mean, 1e-9) << "trial " << trial;
        EXPECT_LT(largestDifference(values, truth), 1e-3) << "trial " << trial;
    }
}

// The order of calls matters: pose the model, copy its predictions into the targets, move one
// target, then solve. The targets then fit the starting pose except for the drag, so the remaining
// error comes from the dragged marker.
TEST_F(KhpAnalyzeManagerBodyTest, TestModeDragMovesThePoseTowardsTheDraggedPoint) {
    std::mt19937 random(13);
    KpDoubleVector frame = toVector(body.randomPose(random, 0.4));
    // Called as much for its side effect as for its result: it poses the model at the frame's
    // values, and predictedPosition() in the loop below reads that pose.
    KhpMeanError first = manager.meanError(frame);
    EXPECT_EQ(first.count, 1);
    // Every real marker's measured position starts at its predicted one.
    for (int id = 1; id <= manager.realMarkerCount(); ++id) {
        manager.setMarkerSampleCount(id, 2);
        manager.setMarkerPosition(id, *manager.predictedPosition(id));
    }
    // Targets equal predictions at this point, so what is left of the error is rounding. This
    // proves the base line before the drag.
    EXPECT_LT(manager.meanError(frame).mean, 1e-20);
    // Drag the last hand marker by 2 cm.
    int id = 21;
    // This is a copy, so changing y has no effect on the manager until setMarkerPosition() hands
    // it back.
    KpPosVector dragged = *manager.markerPosition(id);
    dragged.y += 0.02;
    manager.setMarkerPosition(id, dragged);
    KpDoubleVector before = frame;
    // Taken before the solve, which overwrites the frame. The check below asks the solve to remove
    // at least a fifth of this error.
    double start = manager.meanError(frame).mean;
    KhpMeanError solved = manager.solve(frame, true, nullptr, 0);
    EXPECT_LT(solved.mean, 0.8 * start);
    // Copied before meanError() poses the model again, so the two poses can be compared: the one
    // the solve left behind and the one its written values give. The marker began 0.02 below
    // dragged.y, so the later bound of dragged.y - 0.015 asks it to rise by more than 0.005, a
    // quarter of the drag.
    KpPosVector moved = *manager.predictedPosition(id);
    manager.meanError(frame); // poses the model at the values written back
    EXPECT_NEAR(manager.predictedPosition(id)->y, moved.y, 1e-9);
    // A marker of a rigid hand cannot follow alone, but the pose moves it a good part of the way.
    EXPECT_GT(moved.y, dragged.y - 0.015);
    for (int i = 0; i < frame.n; ++i)
        EXPECT_TRUE(std::isfinite(frame[i]));
}

// A hard limit is enforced by clamping the start values, while a weighted limit acts through the
// error and leaves the start value alone. Without a search, the clamping is the one thing that can
// change the values.
TEST_F(KhpAnalyzeManagerBodyTest, ContinueSolveClampsHardLimitsButNotWeightedOnes) {
    std::mt19937 random(14);
    std::vector<double> truth = body.randomPose(random, 0.3);
    measure(manager, body.markerPositions(truth));
    // The left knee (variable 33) has hard limits -2.5 .. 0.05; give the right knee (40) a
    // weighted lower limit.
    manager.setLowerLimitWeight(40, 1.0f);
    // The change is made on a copy of the current parameters, so the tolerances and other settings
    // go back in as they were.
    manager.setSearchParams([&] {
        KpSearchParams p = manager.searchParams();
        p.maxSearchesTotal = -1; // clamp only, no search
        return p;
    }());
    KpDoubleVector values = toVector(truth);
    // Index 32 is variable 33 and index 39 is variable 40. Both get -3.0, which is 0.5 below the
    // left knee's lower limit of -2.5.
    values[32] = -3.0;
    values[39] = -3.0;
    manager.solve(values, true, nullptr, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(values[32]), -2.5f);
    // Compared exactly: the weighted variable must come back untouched, not merely close to its
    // start.
    EXPECT_EQ(values[39], -3.0);
}

TEST_F(KhpAnalyzeManagerBodyTest, NonFiniteResultsNeverReachTheCallersValues) {
    std::mt19937 random(15);
    std::vector<double> truth = body.randomPose(random, 0.3);
    measure(manager, body.markerPositions(truth));
    KpDoubleVector values = toVector(truth);
    // Index 3 is variable 4. One value that is not a number is enough to spoil the whole pose, so
    // the solve has no finite result to write.
    values[3] = NAN;
    KpDoubleVector before = values;
    // The default list is shared and may hold older messages. The mark must be taken before the
    // solve so that errorSince() looks at this solve's messages alone.
    KtMessageMark mark = KtDefaultMessageList.mark();
    manager.solve(values, true, nullptr, 0);
    EXPECT_TRUE(KtDefaultMessageList.errorSince(mark));
    // Empties the shared list, so the error expected here does not reach a test that runs later.
    takeMessages();
    // Index 3 is left out because NaN compares unequal to itself, so EXPECT_EQ would fail on it
    // even when it was left alone.
    for (int i = 0; i < values.n; ++i)
        if (i != 3) {
            EXPECT_EQ(values[i], before[i]) << i;
        }
}

// A measured point that is not finite (a drag through a degenerate view) fails the solve: its
// error is not a finite number, so that no caller takes it for a fit, and the values stay as
// they were. Once the point is back, the same manager fits again.
TEST_F(KhpAnalyzeManagerBodyTest, AMeasuredPointThatIsNotFiniteLeavesTheValuesAndComesBack) {
    std::mt19937 random(17);
    const std::vector<double> truth = body.randomPose(random, 0.3);
    const std::vector<Point3> points = body.markerPositions(truth);
    // Three bad values in two modes give six passes over the same manager, so each pass also shows
    // that the one before it left no damage.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)})
        for (bool continueFromValues : {true, false}) {
            SCOPED_TRACE(testing::Message() << bad << (continueFromValues ? " continue" : " fresh"));
            measure(manager, points);
            // One coordinate of one marker is spoiled and the other targets stay good. A single
            // bad coordinate must still fail the whole solve.
            KpPosVector p = *manager.markerPosition(21);
            p.y = bad;
            manager.setMarkerPosition(21, p);
            KpDoubleVector values = toVector(truth);
            const KpDoubleVector before = values;
            const KtMessageMark mark = KtDefaultMessageList.mark();
            KhpMeanError r = manager.solve(values, continueFromValues, nullptr, 0);
            EXPECT_TRUE(KtDefaultMessageList.errorSince(mark));
            takeMessages();
            // Accepts NaN and both infinities, since which of them comes out may depend on the bad
            // value. What counts is that a test such as mean < 1e-9 cannot pass.
            EXPECT_FALSE(std::isfinite(r.mean));
            for (int i = 0; i < values.n; ++i)
                EXPECT_EQ(values[i], before[i]) << "variable " << i + 1;

            measure(manager, points);
            // The values still equal the truth here, so a good fit needs little search. A
            // non-finite number kept in the manager's markers or searches would show up as a bad
            // mean.
            r = manager.solve(values, true, nullptr, 0);
            EXPECT_LT(r.mean, 1e-9);
            EXPECT_LT(largestDifference(values, truth), 1e-3);
        }
}

// The budget set by setContinueSearchBudget() caps a continue solve when the parameters themselves
// set no limit. The test reads the number of searches from the printed statistics.
TEST_F(KhpAnalyzeManagerBodyTest, ContinueSolveKeepsToItsSearchBudget) {
    std::mt19937 random(16);
    measure(manager, body.markerPositions(body.randomPose(random, 0.8)));
    manager.setContinueSearchBudget(7);
    KpSearchParams p = manager.searchParams();
    p.maxSearchesTotal = 0; // interactive callers ask for no limit
    // With a gradient tolerance of 0 the solve does not stop early at a small gradient, so it uses
    // up the whole budget and the count can be checked as exactly 7.
    p.gradientTolerance = 0;
    manager.setSearchParams(p);
    // The rest pose is a start well away from targets drawn with a spread of 0.8, which leaves
    // enough work for more than seven searches.
    KpDoubleVector values = toVector(body.restPose());
    manager.solve(values, true, nullptr, 0);
    // printStatistics() writes to stderr, so the capture must start before the call. The first
    // line alone is compared, which leaves the rest of the print-out free to change.
    testing::internal::CaptureStderr();
    manager.printStatistics();
    std::string stats = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stats.substr(0, stats.find('\n')), "1D searches:              7");
    // The budget applies within the solve and is not written back: the caller's 0 for no limit
    // must still be there afterwards.
    EXPECT_EQ(manager.searchParams().maxSearchesTotal, 0);
}

TEST(KhpAnalyzeManagerTest, AnEmptyManagerGivesNotANumberAndLeavesTheValues) {
    KhpAnalyzeManager manager;
    KpDoubleVector values(3);
    // A marker value in the middle of the vector: a solve over no objects must write nothing, not
    // even zeros.
    values[1] = 4;
    KhpMeanError r = manager.solve(values, false, nullptr, 0);
    EXPECT_TRUE(std::isnan(r.mean));
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(values[1], 4.0);
    EXPECT_TRUE(std::isnan(manager.meanError(values).mean));
    // Unmapped ids give the empty results.
    EXPECT_EQ(manager.lowerLimit(1), -FLT_MAX);
    // Limits of plus and minus FLT_MAX constrain no float value, so a caller can use them without
    // asking first whether the id is mapped.
    EXPECT_EQ(manager.upperLimit(1), FLT_MAX);
    EXPECT_EQ(manager.lowerLimitWeight(1), 2000.0f);
    // Ids start at 1, so 0 lies below the table. It must give the same default weight as the
    // unmapped id 1 above.
    EXPECT_EQ(manager.upperLimitWeight(0), 2000.0f);
    EXPECT_FALSE(manager.limitMode(1).has_value());
    EXPECT_FALSE(manager.isSysVarActive(1));
    EXPECT_EQ(manager.solverMarker(1), nullptr);
}

TEST(KhpAnalyzeManagerTest, AHandleFromCreateIsAnEmptyRecordUntilDestroyed) {
    KhpAnalyzeManager manager = KhpAnalyzeManager::create();
    EXPECT_EQ(0, manager.highestMarkerId());
    EXPECT_EQ(0, manager.realMarkerCount());
    EXPECT_EQ(0, manager.fixMarkerCount());
    EXPECT_EQ(0, manager.doubleMarkerCount());
    EXPECT_EQ(0, manager.artificialMarkerCount());
    EXPECT_EQ(0, manager.highestSysVarId());
    EXPECT_EQ(0, manager.objectCount());
    EXPECT_TRUE(manager.isEmpty());
    EXPECT_FALSE(manager.isSetUp());
    EXPECT_EQ(0, manager.activeSysVarCount());
    EXPECT_EQ(0, manager.objectSysVarIds(0).count());
    EXPECT_EQ(0.0, manager.objectMarkerCount(0));
    EXPECT_EQ(0.0, manager.objectMarkerWeight(0));
    EXPECT_EQ(0, manager.searchVerbose());
    // The second argument is a running error value. With no paired markers there is nothing to
    // add, so it comes back unchanged.
    EXPECT_EQ(2.5, manager.applyPairedMarkerShifts(0, 2.5));
    EXPECT_EQ(nullptr, manager.findBone(1));
    EXPECT_EQ(nullptr, manager.findBoneByName("A"));
    EXPECT_EQ(-1, manager.objectOfBone(1));
    // A value that no lookup here would produce, so the check after the call can tell an untouched
    // index from one set to 0.
    int local = 7;
    EXPECT_EQ(nullptr, manager.sysVarDesc(1, &local));
    EXPECT_EQ(7, local); // beyond the (empty) table: the index is left alone
    EXPECT_FALSE(manager.sysVarLimit(1).has_value());
    EXPECT_FALSE(manager.sysVarPriorWeight(1).has_value());
    // Every solve and error form: not a number over no objects, the values untouched.
    KpDoubleVector values(2);
    values[0] = 3;
    // The braces evaluate the five calls from left to right on the same vector, so one check of
    // values[0] at the end covers them all.
    const KhpMeanError results[] = {
        manager.solve(values, true, nullptr, 0),           manager.solveStaged(values, false),
        manager.solveRayPoints(values, false, nullptr, 0), manager.meanError(values),
        manager.meanErrorWithLimitWeight(values, 10.0),
    };
    for (const KhpMeanError& r : results) {
        EXPECT_TRUE(std::isnan(r.mean));
        EXPECT_EQ(0, r.count);
    }
    manager.clampToLimits(values);
    manager.setLowerLimit(1, 1.0f); // unmapped: nothing happens
    EXPECT_EQ(-FLT_MAX, manager.lowerLimit(1));
    EXPECT_EQ(3.0, values[0]);
    // destroy() also clears the handle it is given, which is why the handle can still be asked for
    // its count on the next line.
    KhpAnalyzeManager::destroy(manager);
    EXPECT_EQ(0, manager.objectCount());
    KhpAnalyzeManager::destroy(manager); // a handle without a record is ignored
}

// Settings as a problem's body search parameters give them.
KhBodySearchData searchSettings() {
    // The entry names do not tell their role and are not in numeric order here, so the notes at
    // the line ends matter. That entry3 is the gradient tolerance is confirmed by
    // BodySearchParametersStopAtAnUnknownBody, which reads it back as gradientTolerance.
    KhBodySearchData s;
    s.entry3 = 1e-9f; // gradient tolerance
    s.entry2 = 0;     // step tolerance
    s.entry1 = 0.03f; // initial step
    s.entry4 = 5e-5f; // line tolerance
    return s;
}

// Two trees: A (variables 1, 2) with markers 1, 2 and B (variable 3) with marker 3.
SmallProblem twoTrees() {
    // Both bodies hang directly from the root, so no bone or marker ties them together. The solve
    // results show what the variables do: 1 and 2 move A along x and y, and 3 moves B along z.
    SmallProblem p(3);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}, {2, 2}});
    p.body("B", "ReferenceSystemZero", 1, 0, 0, {{3, 3}});
    // Marker ids follow the order of these calls, so A carries markers 1 and 3 and B carries
    // marker 2. The object checks in UnconnectedTreesBecomeTwoObjects depend on this order.
    p.real("A", 1, 0, 0);
    p.real("B", 0, 1, 0);
    p.real("A", 0, 0, 1);
    return p;
}

TEST(KhpAnalyzeManagerTest, UnconnectedTreesBecomeTwoObjects) {
    SmallProblem p = twoTrees();
    KhpAnalyzeManager manager;
    KtMessageList list;
    KhBodySearchData search = searchSettings();
    manager.setUp(p.probDef, p.bodyDef, p.limits, search, &list);
    ASSERT_TRUE(manager.isSetUp()) << takeJoinedMessages(list);
    ASSERT_EQ(manager.objectCount(), 2);
    // The object is looked up through marker 2 instead of assuming that B gets a certain number.
    // The order of the objects is left open.
    int b = manager.objectOfMarker(2);
    EXPECT_NE(b, manager.objectOfMarker(1));
    EXPECT_EQ(manager.objectOfMarker(3), manager.objectOfMarker(1));
    // Starts at a value that is no valid index, so the check for 1 proves that the lookup wrote
    // it.
    int local = -5;
    KpSysVarDesc* desc = manager.sysVarDesc(3, &local);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(local, 1); // local indices count from 1 in each object
    EXPECT_EQ(manager.objectSysVarIds(b).count(), 1);
    EXPECT_EQ(manager.partnerMarkerId(1), 0);
    EXPECT_STREQ(manager.markerBone(2)->name.get(), "B");
    EXPECT_EQ(manager.sysVarDesc(9, &local), nullptr);

    // Mode 3: every active variable starts from 0; ids of no object are never touched.
    KpDoubleVector values(5);
    values[4] = 42;
    for (int id = 1; id <= 3; ++id) {
        manager.setMarkerSampleCount(id, 2);
    }
    // Worked targets: A's marker 1 rests at (1, 0, 0) and is measured at (1.5, 0.25, 0), so
    // variables 1 and 2 must be 0.5 and 0.25; marker 3 shifts by the same amount. B's marker 2
    // rests at (1, 1, 0) and is measured at z = 0.5, so variable 3 must be 0.5.
    manager.setMarkerPosition(1, {1.5, 0.25, 0});
    manager.setMarkerPosition(2, {1, 1, 0.5});
    manager.setMarkerPosition(3, {0.5, 0.25, 1});
    manager.setGradientTolerance(1e-9);
    KhpMeanError r = manager.solve(values, false, nullptr, 0);
    EXPECT_EQ(r.count, 2);
    EXPECT_NEAR(values[0], 0.5, 1e-5);
    EXPECT_NEAR(values[1], 0.25, 1e-5);
    EXPECT_NEAR(values[2], 0.5, 1e-5);
    EXPECT_EQ(values[4], 42.0);
}

TEST(KhpAnalyzeManagerTest, DestroyFreesASetUpRecordAndTheHandleMoves) {
    SmallProblem p = twoTrees();
    KhpAnalyzeManager first = KhpAnalyzeManager::create();
    KtMessageList list;
    first.setUp(p.probDef, p.bodyDef, p.limits, searchSettings(), &list);
    ASSERT_TRUE(first.isSetUp()) << takeJoinedMessages(list);
    // The move hands over the record itself, so the new handle must show the set-up problem
    // without another setUp().
    KhpAnalyzeManager moved = std::move(first);
    EXPECT_EQ(2, moved.objectCount());
    EXPECT_EQ(3, moved.realMarkerCount());
    // The record with its bone models, markers and searches goes under ASan's leak check.
    KhpAnalyzeManager::destroy(moved);
    EXPECT_FALSE(moved.isSetUp());
    EXPECT_EQ(0, moved.objectCount());
}

TEST(KhpAnalyzeManagerTest, AHandleDestroyedOrMovedFromIsSetUpAfresh) {
    SmallProblem p = twoTrees();
    KhpAnalyzeManager first = KhpAnalyzeManager::create();
    KhpAnalyzeManager second = std::move(first);
    KhpAnalyzeManager::destroy(second);
    // The loop covers both ways a handle can lose its record: first was moved from and second was
    // destroyed. For each, setUp() has to make a new record instead of using the old one.
    for (KhpAnalyzeManager* handle : {&first, &second}) {
        KtMessageList list;
        handle->setUp(p.probDef, p.bodyDef, p.limits, searchSettings(), &list);
        ASSERT_TRUE(handle->isSetUp()) << takeJoinedMessages(list);
        EXPECT_EQ(3, handle->realMarkerCount());
    }
}

struct SetUpFailure {
    const char* name;
    // A plain function pointer, so the cases can use lambdas as long as they capture nothing.
    void (*spoil)(SmallProblem&);
    // An empty text means that the case checks for an error but not for its wording.
    const char* message;
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const SetUpFailure& c, std::ostream* os) {
    *os << c.name;
}

class KhpAnalyzeManagerSetUpTest : public ::testing::TestWithParam<SetUpFailure> {};

// The checks must run before the manager gives up its old state. If setUp() cleared first and
// checked afterwards, a refused problem would leave the caller with nothing to solve.
TEST_P(KhpAnalyzeManagerSetUpTest, AFailedCheckKeepsTheEarlierSetUp) {
    SmallProblem good = twoTrees();
    KhpAnalyzeManager manager;
    KtMessageList list;
    KhBodySearchData search = searchSettings();
    manager.setUp(good.probDef, good.bodyDef, good.limits, search, &list);
    ASSERT_TRUE(manager.isSetUp());

    // Starts from the same good problem, so the one change made by spoil() is the reason for the
    // failure.
    SmallProblem bad = twoTrees();
    GetParam().spoil(bad);
    // An older message in the list ahead of the mark makes sure that the error found below was
    // added by the second setUp().
    list.addWarning(KtStr("an older warning"));
    KtMessageMark mark = list.mark();
    manager.setUp(bad.probDef, bad.bodyDef, bad.limits, search, &list);
    EXPECT_TRUE(list.errorSince(mark));
    if (GetParam().message[0]) {
        EXPECT_EQ(newestText(list), GetParam().message);
    }
    EXPECT_TRUE(manager.isSetUp());
    EXPECT_EQ(manager.objectCount(), 2);
    KpDoubleVector values(3);
    // The object count alone could come from a stale table; evaluating the error shows that both
    // objects still work.
    EXPECT_EQ(manager.meanError(values).count, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KhpAnalyzeManagerSetUpTest,
    ::testing::Values(
        SetUpFailure{"DoubleMarker",
                     [](SmallProblem& p) {
                         // The marker is added to the problem and to the body definition alike.
                         // With one side alone the counts would differ, which is an error of its
                         // own, as the MarkerCountsDiffer case shows.
                         KhPDDDoubleMarker d;
                         d.id = 4;
                         d.doubleId = 1;
                         d.weight = 1;
                         d.body = KtStr("A");
                         p.probDef.doubleMarkers.append(new KhPDDDoubleMarker(d));
                         p.bodyDef.doubleMarkers.append(new KhBDMarker(4, 0, 0, 0));
                     },
                     "Double markers are not supported."},
        SetUpFailure{"SysVarIdBeyondTheTables",
                     [](SmallProblem& p) {
                         // The id still fits a signed 32-bit int, so it arrives as a large
                         // positive number and not as a wrapped one. It has to be refused before a
                         // table is sized by it.
                         p.probDef.sysVars.append(new KhPDDSysVar(2000000000, KtStr("far")));
                     },
                     "System variable id 2000000000 is too large; ids go up to "
                     "10000000."},
        SetUpFailure{"MarkerIdBeyondTheTables",
                     [](SmallProblem& p) {
                         KhPDDArtificialMarker a;
                         // One above the highest id allowed, 10000000, so this case pins the exact
                         // boundary.
                         a.id = 10000001;
                         a.secondId = 2;
                         a.body = KtStr("A");
                         a.secondBody = KtStr("A");
                         p.probDef.artificialMarkers.append(new KhPDDArtificialMarker(a));
                     },
                     "Marker id 10000001 is too large; ids go up to 10000000."},
        SetUpFailure{"MarkerCountsDiffer",
                     [](SmallProblem& p) { p.bodyDef.removeLastRealMarker(); }, ""},
        SetUpFailure{"LimitBeyondTheVariables", [](SmallProblem& p) { p.limit(9, 3, -1, 1); }, ""}),
    [](const ::testing::TestParamInfo<SetUpFailure>& info) { return info.param.name; });

TEST(KhpAnalyzeManagerTest, ASetUpWithoutAListReportsOnTheDefaultList) {
    // Empties the shared default list first, so the check for no messages after the good set-up
    // speaks of that set-up alone.
    takeMessages();
    KhBodySearchData search = searchSettings();
    KhpAnalyzeManager manager;
    SmallProblem good = twoTrees();
    manager.setUp(good.probDef, good.bodyDef, good.limits, search, nullptr);
    EXPECT_TRUE(manager.isSetUp());
    EXPECT_EQ(manager.objectCount(), 2);
    EXPECT_TRUE(takeMessages().empty());

    SmallProblem bad = twoTrees();
    bad.limit(9, 3, -1, 1); // a limit for a variable the problem does not have
    manager.setUp(bad.probDef, bad.bodyDef, bad.limits, search, nullptr);
    EXPECT_TRUE(newestIsError());
    EXPECT_FALSE(takeMessages().empty());
    EXPECT_EQ(manager.objectCount(), 2); // the earlier set-up stays
}

TEST(KhpAnalyzeManagerTest, ASetUpThatFailsPartWayLeavesEverySolveInert) {
    // Unlike the failed checks above, this failure comes while the models are being built, when
    // there is no earlier set-up to fall back on. The manager may then hold filled tables but must
    // not act on them.
    SmallProblem p = twoTrees();
    // The second tree's body carries the root's name: its model cannot be built.
    p.body("ReferenceSystemZero", "B", 0, 0, 0);
    KhpAnalyzeManager manager;
    KtMessageList list;
    KhBodySearchData search = searchSettings();
    manager.setUp(p.probDef, p.bodyDef, p.limits, search, &list);
    takeMessages();
    if (manager.isSetUp())
        GTEST_SKIP() << "the partition kept the body out of every group";
    // The marker table is already filled, so a solve cannot rely on empty tables to do nothing; it
    // has to respect the failed set-up.
    EXPECT_GT(manager.highestMarkerId(), 0);
    KpDoubleVector values(3);
    values[0] = 7;
    KhpMeanError r = manager.solve(values, false, nullptr, 0);
    EXPECT_TRUE(std::isnan(r.mean));
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(values[0], 7.0);
    EXPECT_TRUE(std::isnan(manager.objectError(values, 0)));
    manager.clampToLimits(values);
    manager.applyMarkerDeltas(false, 0);
    EXPECT_EQ(values[0], 7.0);
}

TEST(KhpAnalyzeManagerTest, MarkerAccessorsByProblemId) {
    SmallProblem p(1);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
    p.body("B", "A", 0, 1, 0);
    p.real("A", 1, 0, 0);
    // One problem record describes both ends of the pair, ids 2 and 3, while the body definition
    // lists each end as a marker of its own. That is why two body markers go with one record and
    // the count below is 2.
    KhPDDArtificialMarker pair;
    pair.id = 2;
    pair.secondId = 3;
    pair.weight = 1;
    pair.body = KtStr("A");
    pair.secondBody = KtStr("B");
    p.probDef.artificialMarkers.append(new KhPDDArtificialMarker(pair));
    p.bodyDef.artificialMarkers.append(new KhBDMarker(2, 0, 0, 0));
    p.bodyDef.artificialMarkers.append(new KhBDMarker(3, 0, 0, 0));
    KhpAnalyzeManager manager;
    KtMessageList list;
    KhBodySearchData search = searchSettings();
    manager.setUp(p.probDef, p.bodyDef, p.limits, search, &list);
    ASSERT_TRUE(manager.isSetUp()) << takeJoinedMessages(list);
    EXPECT_EQ(manager.artificialMarkerCount(), 2);
    EXPECT_EQ(manager.markerType(2), 3);
    EXPECT_EQ(manager.partnerMarkerId(2), 3);
    // The two ends share one weight: it is set through marker 2 and read back through its partner
    // 3.
    manager.setMarkerWeight(2, 0.25);
    EXPECT_EQ(*manager.markerWeight(3), 0.25);
    EXPECT_TRUE(manager.isValidMarker(1));

    manager.setMarkerSampleCount(1, 2);
    EXPECT_EQ(manager.markerSampleCount(1), 2);
    // Index 1 is the second of the two rays just made. Setting a sample count fills the rays with
    // weight 1, and setting it to 0 must empty both the rays and their points.
    EXPECT_EQ(manager.solverMarker(1)->rays[1].weight, 1.0);
    manager.setMarkerSampleCount(1, 0);
    EXPECT_EQ(manager.solverMarker(1)->rays.count(), 0);
    EXPECT_EQ(manager.solverMarker(1)->rayPoints.count(), 0);

    std::ostringstream os;
    manager.printMarkers(os);
    EXPECT_NE(os.str().find("Marker Id = 3\nMarker Type = Artificial\n"), std::string::npos);
    EXPECT_NE(os.str().find("Pair marker Id = 2   attached to body A\n"), std::string::npos);
}

TEST(KhpAnalyzeManagerTest, BodySearchParametersStopAtAnUnknownBody) {
    SmallProblem p = twoTrees();
    KhpAnalyzeManager manager;
    KtMessageList list;
    KhBodySearchData search = searchSettings();
    manager.setUp(p.probDef, p.bodyDef, p.limits, search, &list);
    KhBodySearchData tight;
    tight.entry3 = 0.5f; // gradient tolerance
    KtDArray<KhBodySearchData::Entry> entries;
    // The unknown name stands between two known ones, so the result tells where the work stopped:
    // B has been changed and A has not. Its percent signs must reach the message as plain text and
    // not be taken as a format.
    for (const char* name : {"B", "%s%s", "A"}) {
        KhBodySearchData::Entry entry;
        entry.name = KtStr(name);
        entry.data = tight;
        entries.append(entry);
    }
    manager.applyBodySearchParams(entries, &list);
    EXPECT_EQ(newestText(list), "Invalid body %s%s in BODY_SEARCH_PARAMS.");
    int b = manager.objectOfBone(manager.findBoneByName("B")->graphicsId);
    int a = manager.objectOfBone(manager.findBoneByName("A")->graphicsId);
    EXPECT_EQ(manager.searchParams(b).gradientTolerance, 0.5);
    // The setting is a float that was widened to double, and 1e-9f widened is not the same number
    // as the double 1e-9. The cast makes the exact comparison hold, while the 0.5 above has no
    // such difference.
    EXPECT_EQ(manager.searchParams(a).gradientTolerance, static_cast<double>(1e-9f));
}

} // namespace
