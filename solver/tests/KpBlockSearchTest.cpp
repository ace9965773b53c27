// The damped Newton search by pose blocks, on the scale manager's combined problem of several
// poses of the scaled synthetic subject: the block solve against one dense solve, the few steps
// it needs near the solution, and a first solve that grows with the poses about linearly; and
// on the analysis manager's pose fit, the few steps it needs with a residual that stays.
#include "solver/KpBlockSearch.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "solver/KhapScaleManager.h"
#include "solver/KhpAnalyzeManager.h"
#include "solver/KpKernels.h"
#include "solver/KpSearch.h"
#include "solver/testsupport/KpScaledSubject.h"
#include "solver/testsupport/KpSyntheticBody.h"
#include "toolkit/KtMessageList.h"

namespace {

using solvertest::Point3;
using solvertest::ScaledSubject;

const ScaledSubject& subject() {
    static const ScaledSubject* s = new ScaledSubject;
    return *s;
}

// The combined problem of `poses` poses, each measured at its own random pose, all at one
// known scale.
struct PosedProblem {
    KhapScaleManager manager;
    std::vector<std::vector<double>> truths;
    const std::vector<float> scale = {0.12f, -0.08f, 0.1f, 0.06f, -0.1f};

    explicit PosedProblem(int poses) {
        const ScaledSubject& s = subject();
        KhScaleDefData def = s.scaleDef;
        def.clearPoses();
        for (int p = 0; p < poses; ++p)
            def.poses.append(solvertest::newPose(("P" + std::to_string(p)).c_str()));
        manager.setUp(def, nullptr, s.body.probDef, s.body.bodyDef, s.body.limits, s.body.search,
                      false, KhapScaleManager::allPoseIndices(def));
        if (!manager.hasScalingData())
            return;
        std::mt19937 random(17);
        const int perPose = s.body.realMarkerCount();
        for (int p = 0; p < poses; ++p) {
            truths.push_back(s.pose(random, 0.4));
            std::vector<Point3> targets = s.targets(manager, truths.back(), scale);
            for (int i = 0; i < perPose; ++i) {
                KpMarker* m = manager.state()->markers.byId(p * perPose + i + 1);
                m->rays.resize(2);
                m->target = {targets[i].x, targets[i].y, targets[i].z};
            }
        }
    }

    KhapSolverState& state() { return *manager.state(); }
    double scaleValue(const KpDoubleVector& x, int k) const {
        return x[manager.data()->scaleVarSysVarIds[k] - 1];
    }
    // The values of the truth moved by up to `spread` in every pose variable.
    KpDoubleVector nearTruth(double spread) const {
        KpDoubleVector x(manager.state()->variables.count);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> d(-spread, spread);
        for (size_t p = 0; p < truths.size(); ++p)
            for (size_t i = 0; i < truths[p].size(); ++i)
                x[manager.data()->poseData[p].firstVariable + static_cast<int>(i)] =
                    truths[p][i] + d(random);
        return x;
    }
};

TEST(BlockSearchTest, TheFirstSolveByPoseBlocksEndsWhereOneDenseSolveEnds) {
    PosedProblem problem(3);
    ASSERT_TRUE(problem.manager.hasScalingData());
    KpBlockSearch& method = problem.state().blockSearch;
    const int n = problem.state().variables.count;

    method.dense = false;
    method.blockSteps = method.denseSteps = 0;
    KpDoubleVector byBlocks(n);
    double blockError = problem.manager.solveValues(byBlocks, false);
    const int blockSteps = method.blockSteps;
    EXPECT_EQ(method.denseSteps, 0);

    method.dense = true;
    method.blockSteps = method.denseSteps = 0;
    KpDoubleVector dense(n);
    double denseError = problem.manager.solveValues(dense, false);
    EXPECT_EQ(method.blockSteps, 0);
    EXPECT_GT(method.denseSteps, 0);
    EXPECT_GT(blockSteps, 0);

    EXPECT_LT(blockError, 1e-9);
    EXPECT_LT(denseError, 1e-9);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(byBlocks[i], dense[i], 1e-6) << "variable " << i + 1;
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(problem.scaleValue(byBlocks, k), problem.scale[k], 1e-3)
            << "scaling variable " << k + 1;
}

// Near the solution the steps are Gauss-Newton's: the error falls to rounding within a few
// steps, which a wrong derivative of any marker or a wrongly assembled block would not allow.
TEST(BlockSearchTest, ASearchNearTheSolutionConvergesInAFewSteps) {
    for (bool dense : {false, true}) {
        PosedProblem problem(2);
        ASSERT_TRUE(problem.manager.hasScalingData());
        KhapSolverState& state = problem.state();
        state.blockSearch.dense = dense;
        KpDoubleVector x = problem.nearTruth(0.05);
        for (int k = 0; k < 5; ++k)
            x[problem.manager.data()->scaleVarSysVarIds[k] - 1] = problem.scale[k] + 0.03;
        double start = KpMeanSquareError(state.root, x, state.variables, nullptr,
                                         state.params.hardLimitWeight, 0);
        state.search->lineSearchCount = 0;
        double e = state.search->search(x, nullptr, 0.0, KpKernelFamily::A);
        EXPECT_GT(start, 1e-4) << (dense ? "dense" : "blocks");
        EXPECT_LT(e, 1e-12) << (dense ? "dense" : "blocks");
        EXPECT_LE(state.search->lineSearchCount, 12) << (dense ? "dense" : "blocks");
        // The model is left posed at the values returned.
        EXPECT_DOUBLE_EQ(KpMeanSquareError(state.root, x, state.variables, nullptr,
                                           state.params.hardLimitWeight, 0),
                         e);
    }
}

// A pose fit to noisy points (a residual that stays) from values off in every variable, the
// fore-arm twists and shin stretches included, is as good after fifteen steps as after four
// hundred: the steps are Newton's, which a missing second derivative of a twist or a rotation
// would slow to a crawl.
TEST(BlockSearchTest, APoseFitWithAResidualThatStaysConvergesInFifteenSteps) {
    solvertest::SyntheticBody body;
    std::mt19937 random(9);
    std::vector<double> truth = body.randomPose(random, 0.5);
    std::vector<solvertest::Point3> points = body.markerPositions(truth);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::uniform_real_distribution<double> off(-0.05, 0.05);
    KpDoubleVector start(body.sysVarCount());
    for (int i = 0; i < start.n; ++i)
        start[i] = truth[i] + off(random);
    std::vector<KpPosVector> targets;
    for (int id = 0; id < body.realMarkerCount(); ++id)
        targets.push_back({points[id].x + noise(random), points[id].y + noise(random),
                           points[id].z + noise(random)});

    auto fit = [&](int budget, KpDoubleVector& values) {
        KhpAnalyzeManager manager;
        KtMessageList list;
        manager.setUp(body.probDef, body.bodyDef, body.limits, body.search, &list);
        EXPECT_TRUE(manager.isSetUp());
        if (!manager.isSetUp())
            return std::nan("");
        KpSearchParams params = manager.searchParams();
        params.maxSearchesTotal = budget;
        manager.setSearchParams(params);
        for (int id = 1; id <= manager.realMarkerCount(); ++id) {
            manager.setMarkerSampleCount(id, 2);
            manager.setMarkerPosition(id, targets[id - 1]);
        }
        values = start;
        return manager.solve(values, true, nullptr, 0).mean;
    };
    KpDoubleVector fewSteps, manySteps;
    const double eFew = fit(15, fewSteps), eMany = fit(400, manySteps);
    EXPECT_GT(eMany, 1e-6); // the noise stays
    EXPECT_LE(eFew, eMany * (1 + 1e-9));
    for (int i = 0; i < fewSteps.n; ++i)
        EXPECT_NEAR(fewSteps[i], manySteps[i], 1e-5) << "variable " << i + 1;
}

// A search whose first, long steps cross hard limits far from the values (limits narrowed
// around the start, as a stage of the staged search narrows them) reaches its gradient
// tolerance: a limit term that a long trial step met must not stay in the model of the shorter
// ones, which do not reach that limit and would be pulled towards it, uphill, until the
// damping runs out.
TEST(BlockSearchTest, ASearchWhoseLongStepsCrossFarLimitsReachesItsTolerance) {
    struct Case {
        int poses;
        int narrowing; // each range of two limits divided by this
    };
    for (const Case& c : {Case{1, 8}, Case{1, 10}, Case{3, 10}}) {
        const std::string label =
            std::to_string(c.poses) + " poses, ranges / " + std::to_string(c.narrowing);
        PosedProblem problem(c.poses);
        ASSERT_TRUE(problem.manager.hasScalingData());
        KhapSolverState& state = problem.state();
        KpSysVarDesc& vars = state.variables;
        int narrowed = 0;
        for (int i = 0; i < vars.count; ++i)
            if (vars.limitKind[i] == KpSysVarDesc::kBothLimits && vars.upper[i] > vars.lower[i]) {
                vars.lower[i] /= c.narrowing;
                vars.upper[i] /= c.narrowing;
                ++narrowed;
            }
        ASSERT_GT(narrowed, 0);
        KpDoubleVector x(vars.count);
        state.search->lineSearchCount = 0;
        const double start =
            KpMeanSquareError(state.root, x, vars, nullptr, state.params.hardLimitWeight, 0);
        const double e = state.search->search(x, nullptr, 0.0, KpKernelFamily::A);
        EXPECT_LT(e, start) << label;
        EXPECT_LE(state.search->lastGradientNorm, state.params.gradientTolerance)
            << label << ": error " << e << " after " << state.search->lineSearchCount << " steps";
        EXPECT_LE(state.search->lineSearchCount, 60) << label;
    }
}

// The first solve (two start candidates, each a staged search over the levels of the bone
// tree) takes few steps, and hardly more for eight poses than for one: the stages before the
// last end near their minimum instead of at the gradient tolerance. Stages that stall at a
// limit, or that all run to full precision, take more than these bounds.
TEST(BlockSearchTest, TheFirstSolveTakesFewStepsForAnyNumberOfPoses) {
    int stepsOfOne = 0;
    for (int poses : {1, 3, 8}) {
        PosedProblem problem(poses);
        ASSERT_TRUE(problem.manager.hasScalingData());
        KpDoubleVector x(problem.state().variables.count);
        problem.state().search->lineSearchCount = 0;
        const double e = problem.manager.solveValues(x, false);
        const int steps = problem.state().search->lineSearchCount;
        EXPECT_LT(e, 1e-12) << poses << " poses";
        EXPECT_LE(steps, 160) << poses << " poses";
        if (poses == 1)
            stepsOfOne = steps;
        else
            EXPECT_LE(steps, 1.25 * stepsOfOne) << poses << " poses, one pose " << stepsOfOne;
    }
}

// A first solve of eight poses costs about eight times one pose's: the steps it takes grow
// little, and each step costs time linear in the poses. The bounds leave room for a loaded
// machine; a solve whose cost grows with the square of the poses exceeds them several times.
TEST(BlockSearchTest, AFirstSolveGrowsAboutLinearlyWithThePoses) {
    struct Run {
        double seconds = 0;
        int steps = 0;
    };
    auto firstSolve = [](int poses) {
        PosedProblem problem(poses);
        Run run;
        if (!problem.manager.hasScalingData())
            return run;
        KpDoubleVector x(problem.state().variables.count);
        problem.state().search->lineSearchCount = 0;
        auto t0 = std::chrono::steady_clock::now();
        double e = problem.manager.solveValues(x, false);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run.steps = problem.state().search->lineSearchCount;
        EXPECT_LT(e, 1e-9) << poses << " poses";
        return run;
    };
    Run one = firstSolve(1), eight = firstSolve(8);
    ASSERT_GT(one.steps, 0);
    ASSERT_GT(eight.steps, 0);
    EXPECT_LE(eight.steps, 5 * one.steps);
    EXPECT_LE(eight.seconds / 8, 8 * one.seconds)
        << "one pose " << one.seconds << " s, eight " << eight.seconds << " s";
}

} // namespace
