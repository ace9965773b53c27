// The test modes' problems on long chains of bodies: setting up and solving "Test" (the
// analysis manager, markers seeded at their predictions, a continue solve) and "Scale Test"
// (the scale manager, a first solve from no frames) grow about linearly with the number of
// bodies, and the memory they hold stays far below the square of the chain's length.
#if !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "SolverFixtures.h"
#include "motion/KaMotion.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhScaleDefData.h"
#include "solver/KhapScaleManager.h"
#include "solver/KhpAnalyzeManager.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A chain of n bodies, each turning about z by its own variable and carrying one real marker,
// with one scaling variable on the first body (which every body below inherits).
struct Chain {
    SmallProblem problem;
    KhScaleDefData scaleDef;
    KhBodySearchData search;

    explicit Chain(int n) : problem(n) {
        char name[16], parent[16];
        for (int i = 1; i <= n; ++i) {
            std::snprintf(name, sizeof name, "b%d", i);
            std::snprintf(parent, sizeof parent, "b%d", i - 1);
            problem.body(name, i == 1 ? KhReferenceSystemZero : parent, 0, i == 1 ? 0.0f : 0.1f, 0,
                         {{6, i}});
            problem.real(name, 0.05f, 0.05f, 0);
        }
        KhScaleDefData::ScaleVar v;
        v.name = KtStr("s1");
        v.lower = KhScaleDefData::ScaleFloat(-0.4f);
        v.upper = KhScaleDefData::ScaleFloat(0.4f);
        scaleDef.scalingVars.append(v);
        KhScaleDefData::BodyParams_t p;
        p.bodyName = KtStr("b1");
        p.firstAxis = KtPoint(1, 0, 0);
        p.secondAxis = KtPoint(0, 1, 0);
        p.thirdAxis = KtPoint(0, 0, 1);
        p.scalings[1].code = 1;
        scaleDef.bodyScalings.append(p);
        scaleDef.realCount = n;
        scaleDef.defaultRealWeight = 1.0f;
    }
};

// What switching "Test" on does with the solver: set up, evaluate, seed every measured point
// at its prediction, and solve on from the current values.
void setUpTest(KhpAnalyzeManager& manager, const Chain& chain, int n) {
    KtMessageList list;
    manager.setUp(chain.problem.probDef, chain.problem.bodyDef, chain.problem.limits, chain.search,
                  &list);
    ASSERT_TRUE(manager.isSetUp()) << (list.first() ? list.first()->text().chars() : "");
    ASSERT_EQ(manager.realMarkerCount(), n);
    KpDoubleVector values(manager.highestSysVarId());
    manager.meanError(values);
    for (int id = 1; id <= manager.realMarkerCount(); ++id) {
        manager.setMarkerSampleCount(id, 2);
        manager.setMarkerPosition(id, *manager.predictedPosition(id));
    }
    const KhpMeanError error = manager.solve(values, true, nullptr, 0);
    EXPECT_EQ(error.count, 1);
    EXPECT_LT(error.mean, 1e-12); // every point lies on its prediction
}

void runTest(const Chain& chain, int n) {
    KhpAnalyzeManager manager;
    setUpTest(manager, chain, n);
}

// What switching "Scale Test" on does: set up the first pose and solve with no frame yet.
void setUpScaleTest(KhapScaleManager& manager, const Chain& chain, int n) {
    KtDArray<int> poses;
    poses.append(0);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    manager.setUp(chain.scaleDef, nullptr, chain.problem.probDef, chain.problem.bodyDef,
                  chain.problem.limits, chain.search, false, poses);
    ASSERT_FALSE(KtDefaultMessageList.errorSince(mark)) << newestText();
    KaMotion motion;
    KaFrame scalingFrame;
    KtArray<int> frames;
    frames.resize(1);
    frames[0] = 1;
    manager.solve(motion, scalingFrame, frames);
    ASSERT_FALSE(KtDefaultMessageList.errorSince(mark)) << newestText();
    const KaFrame* pose = motion.frame(1);
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->numSysVars(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(std::isfinite(pose->value(i))) << "variable " << i + 1;
    ASSERT_EQ(scalingFrame.numSysVars(), 1);
    EXPECT_TRUE(std::isfinite(scalingFrame.value(0)));
}

void runScaleTest(const Chain& chain, int n) {
    KhapScaleManager manager;
    setUpScaleTest(manager, chain, n);
}

// The best of three runs of each size, the sizes taking turns, so that a busy machine slows a
// size only when it slows every run of it, and a stretch of load falls on both sizes alike.
void bestSeconds(const std::function<void(const Chain&, int)>& run, int small, int large,
                 double& smallBest, double& largeBest) {
    const Chain smallChain(small), largeChain(large);
    smallBest = largeBest = 1e300;
    for (int k = 0; k < 3; ++k) {
        for (const bool isLarge : {false, true}) {
            const auto start = Clock::now();
            run(isLarge ? largeChain : smallChain, isLarge ? large : small);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            double& best = isLarge ? largeBest : smallBest;
            best = std::min(best, seconds);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

struct ModeCase {
    const char* name;
    void (*run)(const Chain&, int);
};

class TestModeChainGrowth : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TestModeChainGrowth, FourTimesTheBodiesTakeAtMostEightTimesTheTime) {
    double small = 0, large = 0;
    bestSeconds(GetParam().run, 1000, 4000, small, large);
    if (HasFatalFailure())
        return;
    // Linear growth gives about 4; the square of the chain's length would give 16.
    EXPECT_LT(large, 8 * small) << "1,000 bodies " << small << " s, 4,000 bodies " << large << " s";
}

INSTANTIATE_TEST_SUITE_P(Modes, TestModeChainGrowth,
                         ::testing::Values(ModeCase{"Test", runTest},
                                           ModeCase{"ScaleTest", runScaleTest}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the program holds on the heap now (the sanitizer's allocator keeps its own count).
size_t heapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The heap both modes hold while they are on, for a chain of n bodies.
double heldMegabytes(int n) {
    const Chain chain(n);
    const size_t before = heapBytes();
    KhpAnalyzeManager test;
    setUpTest(test, chain, n);
    KhapScaleManager scale;
    setUpScaleTest(scale, chain, n);
    return double(heapBytes() - before) / (1024.0 * 1024.0);
}

TEST(TestModeChainMemory, FourTimesTheBodiesHoldAtMostSixTimesTheMemory) {
    // The search's inverse-Hessian estimate for every variable, or a bone-list node for every
    // variable and every bone below it, grows with the square of the chain's length: at 4,000
    // bodies each would hold more than 100 MB.
    const double small = heldMegabytes(1000);
    const double large = heldMegabytes(4000);
    EXPECT_LT(large, 6 * small) << "1,000 bodies " << small << " MB, 4,000 bodies " << large
                                << " MB";
    EXPECT_LT(large, 100.0) << large << " MB";
}

} // namespace
