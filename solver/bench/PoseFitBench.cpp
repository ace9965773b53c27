// Pose fitting on the synthetic full-body problem (about 40 markers and 40 system variables,
// limits, marker noise, a smooth 2,000-frame motion): every frame is solved from the previous
// one by the analysis manager and, from the same start, by Ceres Solver (Levenberg-Marquardt,
// dense QR) on the same least-squares objective. Prints frames per second and final errors
// side by side with Ceres's iterations and termination, the share of frames where ours ends
// higher, the time per frame over the motion, and the time of one continue solve over 500
// random drags, each goal with its verdict; then the kernels' calls per second through Google
// Benchmark.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <ceres/ceres.h>

#include "solver/KhpAnalyzeManager.h"
#include "solver/KpBone.h"
#include "solver/KpChain.h"
#include "solver/KpKernels.h"
#include "solver/KpMarker.h"
#include "solver/KpSysVarDesc.h"
#include "solver/testsupport/KpSyntheticBody.h"
#include "toolkit/KtMessageList.h"

namespace {

using Clock = std::chrono::steady_clock;
using solvertest::Point3;
using solvertest::SyntheticBody;

const double kHardLimitWeight = 2000.0;
const int kFrames = 2000;
const int kDrags = 500;
const double kNoise = 0.002; // metres

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The manager's objective as residuals: sqrt(w / S) (predicted - target) per marker (S the sum
// of the marker weights, as the manager averages by it) and sqrt(hard weight) * excess per
// violated limit, so that half the squared sum is half the manager's error.
struct PoseResiduals {
    const SyntheticBody* body;
    const std::vector<double>* targets;
    std::vector<int> limited;

    template <class T> bool operator()(const T* const values, T* residuals) const {
        int markers = body->realMarkerCount();
        std::vector<T> positions(3 * body->markerCount());
        body->markerPositions(values, positions.data());
        double scale = 1.0 / std::sqrt(static_cast<double>(markers));
        for (int k = 0; k < 3 * markers; ++k)
            residuals[k] = scale * (positions[k] - (*targets)[k]);
        double limitScale = std::sqrt(kHardLimitWeight);
        int r = 3 * markers;
        for (int i : limited) {
            T excess(0.0);
            if (body->hasLower(i) && values[i] < body->lower(i))
                excess = values[i] - body->lower(i);
            else if (body->hasUpper(i) && values[i] > body->upper(i))
                excess = values[i] - body->upper(i);
            residuals[r++] = limitScale * excess;
        }
        return true;
    }
};

const int kVariables = 43;

void setTargets(KhpAnalyzeManager& manager, const std::vector<double>& targets) {
    for (int id = 1; id <= manager.realMarkerCount(); ++id)
        manager.setMarkerPosition(
            id, {targets[3 * (id - 1)], targets[3 * (id - 1) + 1], targets[3 * (id - 1) + 2]});
}

const char* verdict(bool met) {
    return met ? "goal met" : "goal missed";
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::ceil(p * v.size())) - 1;
    return v[std::min(i, v.size() - 1)];
}

void compareWithCeres() {
    SyntheticBody body;
    if (body.sysVarCount() != kVariables) {
        std::fprintf(stderr, "the synthetic body has %d variables, the fit expects %d\n",
                     body.sysVarCount(), kVariables);
        return;
    }
    KhpAnalyzeManager manager;
    KtMessageList list;
    manager.setUp(body.probDef, body.bodyDef, body.limits, body.search, &list);
    if (!manager.isSetUp()) {
        std::fprintf(stderr, "set-up failed\n");
        return;
    }
    KpSearchParams params = manager.searchParams();
    params.maxSearchesTotal = 0; // as interactive callers set it
    manager.setSearchParams(params);
    for (int id = 1; id <= manager.realMarkerCount(); ++id)
        manager.setMarkerSampleCount(id, 2);

    std::vector<std::vector<double>> motion = body.motion(kFrames, 21);
    std::mt19937 random(22);
    std::normal_distribution<double> noise(0.0, kNoise);

    PoseResiduals residuals;
    residuals.body = &body;
    for (int i = 0; i < body.sysVarCount(); ++i)
        if (body.hasLower(i) || body.hasUpper(i))
            residuals.limited.push_back(i);
    int residualCount = 3 * body.realMarkerCount() + static_cast<int>(residuals.limited.size());

    std::vector<double> start = body.restPose();
    double oursSeconds = 0, ceresSeconds = 0, oursError = 0, ceresError = 0;
    int oursHigher = 0;
    long long ceresIterations = 0;
    std::map<std::string, int> ceresTerminations;
    std::vector<double> frameSeconds(kFrames);
    std::vector<double> targets(3 * body.realMarkerCount());
    for (int f = 0; f < kFrames; ++f) {
        std::vector<Point3> points = body.markerPositions(motion[f]);
        for (int id = 0; id < body.realMarkerCount(); ++id) {
            targets[3 * id] = points[id].x + noise(random);
            targets[3 * id + 1] = points[id].y + noise(random);
            targets[3 * id + 2] = points[id].z + noise(random);
        }
        setTargets(manager, targets);

        KpDoubleVector ours(kVariables);
        for (int i = 0; i < kVariables; ++i)
            ours[i] = start[i];
        Clock::time_point t0 = Clock::now();
        manager.solve(ours, true, nullptr, 0);
        frameSeconds[f] = secondsSince(t0);
        oursSeconds += frameSeconds[f];

        std::vector<double> theirs = start;
        residuals.targets = &targets;
        ceres::Problem problem;
        auto* cost = new ceres::AutoDiffCostFunction<PoseResiduals, ceres::DYNAMIC, kVariables>(
            new PoseResiduals(residuals), residualCount);
        problem.AddResidualBlock(cost, nullptr, theirs.data());
        ceres::Solver::Options options;
        options.minimizer_type = ceres::TRUST_REGION;
        options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
        options.linear_solver_type = ceres::DENSE_QR;
        options.logging_type = ceres::SILENT;
        ceres::Solver::Summary summary;
        Clock::time_point t1 = Clock::now();
        ceres::Solve(options, &problem, &summary);
        ceresSeconds += secondsSince(t1);
        ceresIterations += summary.num_successful_steps + summary.num_unsuccessful_steps;
        ++ceresTerminations[ceres::TerminationTypeToString(summary.termination_type)];

        KpDoubleVector theirsVector(kVariables);
        for (int i = 0; i < kVariables; ++i)
            theirsVector[i] = theirs[i];
        double e2 = manager.meanError(theirsVector).mean;
        double e1 = manager.meanError(ours).mean;
        oursError += e1;
        ceresError += e2;
        if (e1 > e2 * (1 + 1e-6))
            ++oursHigher;
        for (int i = 0; i < kVariables; ++i)
            start[i] = ours[i];
    }
    std::printf("Pose fit over %d frames, %d markers, %d variables, marker noise %.1f mm\n",
                kFrames, body.realMarkerCount(), kVariables, kNoise * 1000);
    std::printf("%-28s %14s %14s\n", "", "analysis mgr", "Ceres LM/QR");
    std::printf("%-28s %14.1f %14.1f\n", "frames per second", kFrames / oursSeconds,
                kFrames / ceresSeconds);
    std::printf("%-28s %14.4g %14.4g\n", "mean final error", oursError / kFrames,
                ceresError / kFrames);
    std::printf("%-28s %13.2f%%\n", "frames ours > Ceres (1e-6)", 100.0 * oursHigher / kFrames);
    std::printf("%-28s %14.2f\n", "time ratio ours / Ceres", oursSeconds / ceresSeconds);
    std::printf("%-28s %14s %14.1f\n", "Ceres iterations per frame", "",
                static_cast<double>(ceresIterations) / kFrames);
    for (const auto& t : ceresTerminations)
        std::printf("Ceres termination %-10s %d frames\n", t.first.c_str(), t.second);
    // The time per frame in the first and the last quarter of the motion.
    double firstQuarter = 0, lastQuarter = 0;
    for (int f = 0; f < kFrames / 4; ++f) {
        firstQuarter += frameSeconds[f];
        lastQuarter += frameSeconds[kFrames - 1 - f];
    }
    double rate = (kFrames / oursSeconds) / (kFrames / ceresSeconds);
    std::printf("goal: frames per second %.2f x Ceres's (at least 2): %s\n", rate,
                verdict(rate >= 2.0));
    std::printf("goal: frames ours > Ceres %.2f%% (at most 1%%): %s\n",
                100.0 * oursHigher / kFrames, verdict(oursHigher <= kFrames / 100));
    std::printf("goal: time per frame, last / first quarter %.2f (constant: at most 1.25): %s\n",
                lastQuarter / firstQuarter, verdict(lastQuarter <= 1.25 * firstQuarter));

    // Test-mode drags: measured points start at the predicted ones; each drag moves one
    // marker up to 3 cm and solves again from the current values.
    KpDoubleVector frame(kVariables);
    for (int i = 0; i < kVariables; ++i)
        frame[i] = motion[0][i];
    manager.meanError(frame);
    for (int id = 1; id <= manager.realMarkerCount(); ++id)
        manager.setMarkerPosition(id, *manager.predictedPosition(id));
    std::uniform_int_distribution<int> pick(1, manager.realMarkerCount());
    std::uniform_real_distribution<double> offset(-0.03, 0.03);
    std::vector<double> times;
    for (int k = 0; k < kDrags; ++k) {
        int id = pick(random);
        KpPosVector p = *manager.markerPosition(id);
        p.x += offset(random);
        p.y += offset(random);
        p.z += offset(random);
        manager.setMarkerPosition(id, p);
        Clock::time_point t0 = Clock::now();
        manager.solve(frame, true, nullptr, 0);
        times.push_back(secondsSince(t0) * 1000);
    }
    double p95 = percentile(times, 0.95);
    double slowest = *std::max_element(times.begin(), times.end());
    std::printf("one continue solve after a drag (budget %d searches), ms: p50 %.3f  p95 %.3f  "
                "max %.3f\n",
                manager.continueSearchBudget(), percentile(times, 0.5), p95, slowest);
    std::printf("goal: continue solve p95 %.3f ms (at most 2): %s\n", p95, verdict(p95 <= 2.0));
    std::printf("goal: continue solve max %.3f ms (at most 5): %s\n", slowest,
                verdict(slowest <= 5.0));
    std::fflush(stdout);
}

// The full-body model with measured markers, for the kernel benchmarks.
struct KernelModel {
    SyntheticBody body;
    KpBone* root = nullptr;
    KpMarkerTable table;
    KpSysVarDesc desc;
    KpDoubleVector values;
    KpDoubleVector gradient;

    KernelModel() {
        KtMessageList list;
        root = KpBuildModel(body.probDef, body.bodyDef, &list);
        KpChainRelink(root);
        KpMarkerCounts counts;
        KpBuildMarkers(body.probDef, root, counts, table);
        KpSetMarkerPositions(body.bodyDef, table);
        desc.setUp(body.probDef, body.limits);
        KpChainSetUp(root, desc);
        std::mt19937 random(3);
        std::vector<Point3> points = body.markerPositions(body.randomPose(random, 0.5));
        for (int id = 1; id <= body.realMarkerCount(); ++id) {
            KpMarker* m = table.byId(id);
            m->rays.resize(2);
            m->target = {points[id - 1].x, points[id - 1].y, points[id - 1].z};
        }
        std::vector<double> pose = body.randomPose(random, 0.5);
        values.resize(static_cast<int>(pose.size()));
        gradient.resize(values.n);
        for (int i = 0; i < values.n; ++i)
            values[i] = pose[i];
    }
    ~KernelModel() {
        KpChainTearDown(root, desc);
        KpFreeBoneTree(root);
        table.clear();
    }
};

// The same values at every call, so that every bone keeps its pose: the cost of the terms alone.
void BM_ErrorKernel(benchmark::State& state) {
    KernelModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            KpMeanSquareError(model.root, model.values, model.desc, nullptr, 2000.0, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ErrorKernel);

// Error evaluations at trial values that move(t, trial) sets for a step t from 0 to 0.01.
template <class Move> void timeTrials(benchmark::State& state, Move move) {
    KernelModel model;
    KpDoubleVector trial(model.values);
    double t = 0.0;
    for (auto _ : state) {
        t = t < 0.01 ? t + 1e-4 : 0.0;
        move(t, model.values, trial);
        benchmark::DoNotOptimize(
            KpMeanSquareError(model.root, trial, model.desc, nullptr, 2000.0, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

// Trial values along a line through every variable, as a one-dimensional search of the
// quasi-Newton search makes them: no bone keeps its pose from one evaluation to the next.
void BM_ErrorKernelAlongALine(benchmark::State& state) {
    timeTrials(state, [](double t, const KpDoubleVector& origin, KpDoubleVector& trial) {
        for (int i = 0; i < trial.n; ++i)
            trial[i] = origin[i] + t * (0.3 + 0.01 * i);
    });
}
BENCHMARK(BM_ErrorKernelAlongALine);

// Trial values of the last variable alone, as a search over a few variables makes them.
void BM_ErrorKernelOneVariable(benchmark::State& state) {
    timeTrials(state, [](double t, const KpDoubleVector& origin, KpDoubleVector& trial) {
        trial[trial.n - 1] = origin[trial.n - 1] + t;
    });
}
BENCHMARK(BM_ErrorKernelOneVariable);

// The gradient at unchanged values: every bone keeps its pose and its node vectors.
void BM_GradientKernel(benchmark::State& state) {
    KernelModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(KpMeanSquareErrorGradient(model.root, model.values, model.desc,
                                                           model.gradient, nullptr, 2000.0, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GradientKernel);

} // namespace

int main(int argc, char** argv) {
    compareWithCeres();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
