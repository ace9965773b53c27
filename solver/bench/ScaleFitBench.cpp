// Model scaling on the scaled synthetic subject: for 1, 3 and 5 poses with 10 and 20 scaling
// variables, times the scale manager's set-up, its first solve (global solve from zero) and a
// repeat solve after a drag, and solves the same combined least-squares problem (one block per
// pose plus the shared scaling variables, the residuals of the pose benchmark) with Ceres
// Solver from the same start (its defaults apart from the linear solver). Prints times, final
// errors, our one-dimensional searches and Ceres's iterations and termination side by side,
// the first solve of 8 poses for the growth with the pose count, and each goal's verdict.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <ceres/ceres.h>

#include "motion/KaMotion.h"
#include "solver/KhapScaleManager.h"
#include "solver/KpKernels.h"
#include "solver/KpSearch.h"
#include "solver/testsupport/KpScaledSubject.h"
#include "toolkit/KtMessageList.h"

namespace {

using Clock = std::chrono::steady_clock;
using solvertest::Point3;
using solvertest::ScaledSubject;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Twenty body scalings, each one plain scaling variable along one direction.
void addScalings(KhScaleDefData& def, int count) {
    struct Scaled {
        const char* body;
        int direction;
    };
    const Scaled all[] = {{"Spine", 1},     {"LThigh", 1},   {"RThigh", 1},   {"LUpperArm", 0},
                          {"RUpperArm", 0}, {"Chest", 1},    {"Head", 1},     {"LShin", 1},
                          {"RShin", 1},     {"LForeArm", 0}, {"RForeArm", 0}, {"LHand", 0},
                          {"RHand", 0},     {"LFoot", 2},    {"RFoot", 2},    {"Pelvis", 0},
                          {"Chest", 0},     {"Head", 2},     {"Spine", 2},    {"Pelvis", 2}};
    def.scalingVars.resize(0);
    def.bodyScalings.resize(0);
    for (int k = 0; k < count; ++k) {
        KhScaleDefData::ScaleVar v;
        v.name = KtStr(("s" + std::to_string(k + 1)).c_str());
        v.lower = KhScaleDefData::ScaleFloat(-0.4f);
        v.upper = KhScaleDefData::ScaleFloat(0.4f);
        def.scalingVars.append(v);
        KhScaleDefData::BodyParams_t* p = def.findBodyScaling(KtStr(all[k].body));
        if (!p) {
            KhScaleDefData::BodyParams_t b;
            b.bodyName = KtStr(all[k].body);
            b.firstAxis = KtPoint(1, 0, 0);
            b.secondAxis = KtPoint(0, 1, 0);
            b.thirdAxis = KtPoint(0, 0, 1);
            def.bodyScalings.append(b);
            p = &def.bodyScalings[def.bodyScalings.count() - 1];
        }
        p->scalings[all[k].direction].code = k + 1;
    }
}

// The manager's objective as residuals over the combined values: sqrt(w / S) (predicted -
// target) per real marker and sqrt(hard weight) * excess per violated hard limit, evaluated on
// the manager's own model (its kernels pose it), differentiated numerically.
struct CombinedResiduals {
    KhapScaleManager* manager;
    std::vector<int> blockSizes;
    std::vector<int> limited;
    double weightSum;

    bool operator()(double const* const* blocks, double* residuals) const {
        KhapSolverState& s = *manager->state();
        KpDoubleVector x(s.variables.count);
        int at = 0;
        for (size_t b = 0; b < blockSizes.size(); ++b)
            for (int i = 0; i < blockSizes[b]; ++i)
                x[at++] = blocks[b][i];
        KpMeanSquareError(s.root, x, s.variables, nullptr, s.params.hardLimitWeight, 0);
        int r = 0;
        for (int id = 1; id <= s.counts.real; ++id) {
            const KpMarker* m = s.markers.byId(id);
            double scale = std::sqrt(m->weight / weightSum);
            residuals[r++] = scale * (m->predicted.x - m->target.x);
            residuals[r++] = scale * (m->predicted.y - m->target.y);
            residuals[r++] = scale * (m->predicted.z - m->target.z);
        }
        double limitScale = std::sqrt(s.params.hardLimitWeight);
        for (int i : limited) {
            double excess = 0;
            int kind = s.variables.limitKind[i];
            if (KpSysVarDesc::hasLowerLimit(kind) && x[i] < s.variables.lower[i])
                excess = x[i] - s.variables.lower[i];
            else if (KpSysVarDesc::hasUpperLimit(kind) && x[i] > s.variables.upper[i])
                excess = x[i] - s.variables.upper[i];
            residuals[r++] = limitScale * excess;
        }
        return true;
    }
};

// One row of the table: our times, errors and one-dimensional searches beside Ceres's.
struct Row {
    int poses = 0;
    int scales = 0;
    double firstMs = 0;
    double firstError = 0;
    int firstSearches = 0;
    double repeatMs = 0;
    bool ceres = false;
    double ceresMs = 0;
    double ceresError = 0;
    int ceresIterations = 0;
    std::string ceresTermination;
};

Row run(int poseCount, int scalingCount, bool withCeres) {
    Row row;
    row.poses = poseCount;
    row.scales = scalingCount;
    ScaledSubject subject;
    addScalings(subject.scaleDef, scalingCount);
    subject.scaleDef.clearPoses();
    for (int p = 0; p < poseCount; ++p)
        subject.scaleDef.poses.append(solvertest::newPose(("P" + std::to_string(p)).c_str()));
    KtDArray<int> poses = KhapScaleManager::allPoseIndices(subject.scaleDef);
    const solvertest::SyntheticBody& body = subject.body;

    KhapScaleManager manager;
    Clock::time_point t0 = Clock::now();
    manager.setUp(subject.scaleDef, nullptr, body.probDef, body.bodyDef, body.limits, body.search,
                  false, poses);
    double setUpSeconds = secondsSince(t0);
    if (!manager.hasScalingData()) {
        std::fprintf(stderr, "set-up failed for %d poses\n", poseCount);
        KtDefaultMessageList.clear();
        return row;
    }
    KhapSolverState& state = *manager.state();

    // Targets: each pose at its own random pose, all at one known scale.
    std::mt19937 random(31 + poseCount);
    std::uniform_real_distribution<float> scaleValue(-0.15f, 0.15f);
    std::vector<float> scale(scalingCount);
    for (float& v : scale)
        v = scaleValue(random);
    KtDArray<KpMarker*> markers, pairs;
    manager.getResults(markers, pairs);
    const int perPose = body.realMarkerCount();
    for (int p = 0; p < poseCount; ++p) {
        std::vector<Point3> targets = subject.targets(manager, subject.pose(random, 0.3), scale);
        for (int i = 0; i < perPose; ++i) {
            KpMarker* m = state.markers.byId(p * perPose + i + 1);
            m->rays.resize(2);
            m->target = {targets[i].x, targets[i].y, targets[i].z};
        }
    }

    KaMotion motion;
    KaFrame scalingFrame;
    KtArray<int> ids;
    ids.resize(poseCount);
    for (int p = 0; p < poseCount; ++p)
        ids[p] = p + 1;
    state.search->lineSearchCount = 0;
    t0 = Clock::now();
    manager.solve(motion, scalingFrame, ids);
    double firstSeconds = secondsSince(t0);
    row.firstSearches = state.search->lineSearchCount;
    KpDoubleVector x(state.variables.count);
    KhapFillValues(*manager.data(), x, &motion, ids, &scalingFrame);
    double firstError =
        KpMeanSquareError(state.root, x, state.variables, nullptr, state.params.hardLimitWeight, 0);

    // A drag of one marker of the first pose, then a repeat solve.
    markers[0]->target.x += 0.01;
    t0 = Clock::now();
    manager.solve(motion, scalingFrame, ids);
    double repeatSeconds = secondsSince(t0);
    KhapFillValues(*manager.data(), x, &motion, ids, &scalingFrame);
    double repeatError =
        KpMeanSquareError(state.root, x, state.variables, nullptr, state.params.hardLimitWeight, 0);

    row.firstMs = 1e3 * firstSeconds;
    row.firstError = firstError;
    row.repeatMs = 1e3 * repeatSeconds;
    std::printf("%5d %6d %10.1f %12.1f %12.3g %9d %12.1f %12.3g", poseCount, scalingCount,
                1e3 * setUpSeconds, 1e3 * firstSeconds, firstError, row.firstSearches,
                1e3 * repeatSeconds, repeatError);
    if (!withCeres) {
        std::printf("\n");
        std::fflush(stdout);
        KtDefaultMessageList.clear();
        return row;
    }

    // Ceres on the same problem from the same start as the first solve (all zeros).
    CombinedResiduals* functor = new CombinedResiduals;
    functor->manager = &manager;
    functor->weightSum = manager.data()->markerWeight;
    for (const PoseData_t& p : manager.data()->poseData)
        functor->blockSizes.push_back(p.variableCount);
    functor->blockSizes.push_back(scalingCount);
    for (int i = 0; i < state.variables.count; ++i)
        if (state.variables.limitKind[i] != KpSysVarDesc::kNoLimit)
            functor->limited.push_back(i);
    markers[0]->target.x -= 0.01; // the targets of the first solve
    std::vector<std::vector<double>> blocks;
    for (int size : functor->blockSizes)
        blocks.emplace_back(size, 0.0);
    auto* cost = new ceres::DynamicNumericDiffCostFunction<CombinedResiduals>(functor);
    for (int size : functor->blockSizes)
        cost->AddParameterBlock(size);
    cost->SetNumResiduals(3 * state.counts.real + static_cast<int>(functor->limited.size()));
    ceres::Problem problem;
    std::vector<double*> pointers;
    for (auto& b : blocks)
        pointers.push_back(b.data());
    problem.AddResidualBlock(cost, nullptr, pointers);
    ceres::Solver::Options options;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    t0 = Clock::now();
    ceres::Solve(options, &problem, &summary);
    double ceresSeconds = secondsSince(t0);
    double ceresError = 2.0 * summary.final_cost;

    row.ceres = true;
    row.ceresMs = 1e3 * ceresSeconds;
    row.ceresError = ceresError;
    row.ceresIterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
    row.ceresTermination = ceres::TerminationTypeToString(summary.termination_type);
    std::printf(" %12.1f %12.3g %6d  %s\n", row.ceresMs, ceresError, row.ceresIterations,
                row.ceresTermination.c_str());
    std::fflush(stdout);
    KtDefaultMessageList.clear();
    return row;
}

const char* verdict(bool met) {
    return met ? "goal met" : "goal missed";
}

// Two errors near zero count as the same error when they differ by less than this.
const double kSameError = 1e-9;

} // namespace

int main(int argc, char** argv) {
    // "--row POSES SCALES [COUNT]" runs that row alone, COUNT times (to profile one solve).
    if (argc >= 4 && std::string(argv[1]) == "--row") {
        auto number = [](const char* text) {
            int v = 0;
            const char* end = text + std::strlen(text);
            auto [at, ec] = std::from_chars(text, end, v);
            return ec == std::errc() && at == end ? v : 0;
        };
        const int poses = number(argv[2]), scales = number(argv[3]);
        const int count = argc >= 5 ? number(argv[4]) : 1;
        if (poses < 1 || scales < 1 || scales > 20 || count < 1) {
            std::fprintf(stderr, "usage: %s [--row POSES SCALES [COUNT]] (1 to 20 scales)\n",
                         argv[0]);
            return 2;
        }
        for (int k = 0; k < count; ++k)
            run(poses, scales, k == 0);
        return 0;
    }
    std::printf("%5s %6s %10s %12s %12s %9s %12s %12s %12s %12s %6s  %s\n", "poses", "scales",
                "setup ms", "first ms", "first err", "searches", "repeat ms", "repeat err",
                "Ceres ms", "Ceres err", "iters", "Ceres termination");
    std::vector<Row> rows;
    for (int scales : {10, 20})
        for (int poses : {1, 3, 5})
            rows.push_back(run(poses, scales, true));
    // The growth of the first solve with the number of poses (ours only: Ceres's dense
    // solve of 8 poses takes minutes).
    std::vector<Row> growth(rows.begin(), rows.begin() + 3); // 1, 3 and 5 poses, 10 scales
    growth.push_back(run(8, 10, false));

    std::printf("\nGoals\n");
    for (const Row& r : rows) {
        if (!r.ceres)
            continue;
        bool sameError = std::fabs(r.firstError - r.ceresError) <= kSameError;
        bool notHigher = r.firstError <= r.ceresError + kSameError;
        if (sameError)
            std::printf("first solve %d poses %2d scales: ours / Ceres time %.2f (at most 1), "
                        "same error: %s\n",
                        r.poses, r.scales, r.firstMs / r.ceresMs,
                        verdict(r.firstMs <= r.ceresMs));
        else
            std::printf("first solve %d poses %2d scales: Ceres stops at error %.3g, ours %.3g "
                        "(not higher): %s\n",
                        r.poses, r.scales, r.ceresError, r.firstError, verdict(notHigher));
    }
    for (const Row& r : rows)
        if (r.poses == 3)
            std::printf("repeat solve 3 poses %2d scales: %.1f ms (at most 10): %s\n", r.scales,
                        r.repeatMs, verdict(r.repeatMs <= 10.0));
    std::printf("first solve by poses (10 scales), ms:");
    for (const Row& r : growth)
        std::printf("  %d: %.1f", r.poses, r.firstMs);
    std::printf("\n");
    // The goal is taken at the most poses timed: eight poses cost at most a quarter more per pose
    // than one. The smaller counts are printed beside it; a count's own problem can take more
    // steps than the next (three poses here take more than five), which says nothing of growth.
    const Row& most = growth.back();
    std::printf("first solve time per pose against the one-pose time:");
    for (const Row& r : growth)
        std::printf("  %d: %.2f", r.poses, r.firstMs / r.poses / growth[0].firstMs);
    std::printf("\n");
    std::printf("first solve time per pose at %d poses at most 1.25 x the one-pose time: %s\n",
                most.poses, verdict(most.firstMs / most.poses <= 1.25 * growth[0].firstMs));
    return 0;
}
