// The kernels keep what an evaluation computed for the next one (the sine and cosine of every
// rotation angle). After random changes of random variables, the error and gradient of a model
// evaluated many times in a row equal those of a freshly built model evaluated once, for both
// kernel families, every built marker kind and every limit kind.
#include "solver/KpKernels.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

#include "SolverModel.h"

namespace {

using solvertest::Point3;
using solvertest::SyntheticBody;

struct CacheCase {
    const char* name;
    KpKernelFamily family;
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const CacheCase& c, std::ostream* os) {
    *os << c.name;
}

// The same targets, rays and limits on every model: measured real markers with one or two
// rays, unmeasured ones, and variables limited below only, above only and on both sides, with
// soft and hard weights.
void prepare(SolverModel& model, const SyntheticBody& body) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Point3> truth = body.markerPositions(body.randomPose(random, 0.6));
    for (int id = 1; id <= model.table.count; ++id) {
        KpMarker* m = model.table.byId(id);
        KpPosVector t{truth[id - 1].x, truth[id - 1].y, truth[id - 1].z};
        m->target = t;
        int rays = m->type == KpMarker::kReal ? id % 3 : 0;
        m->rays.resize(rays);
        m->rayWeights.resize(rays);
        m->rayPoints.resize(rays);
        for (int j = 0; j < rays; ++j) {
            KpInitWeightImage_t& ray = m->rays[j];
            ray.direction = {unit(random), unit(random), 1.0};
            ray.direction.normalize();
            ray.origin = t - ray.direction * (2.0 + unit(random));
            ray.weight = 0.5 + 0.5 * std::fabs(unit(random));
            m->rayWeights[j] = 0.3 + std::fabs(unit(random));
        }
        if (m->type == KpMarker::kGlobalDirection) {
            m->target = {unit(random), 1, unit(random)};
            m->target.normalize();
        }
    }
    KpSysVarDesc& d = model.desc;
    const struct {
        int index;
        int kind;
        double weight; // below 0 a hard limit
    } limits[] = {{2, KpSysVarDesc::kLowerOnly, 4.0},  {3, KpSysVarDesc::kLowerOnly, -1.0},
                  {4, KpSysVarDesc::kUpperOnly, 4.0},  {6, KpSysVarDesc::kUpperOnly, -1.0},
                  {10, KpSysVarDesc::kBothLimits, 4.0}, {12, KpSysVarDesc::kBothLimits, -1.0},
                  {13, KpSysVarDesc::kNoLimit, 0.0}};
    for (const auto& l : limits) {
        d.limitKind[l.index] = l.kind;
        d.lower[l.index] = -0.2;
        d.upper[l.index] = 0.2;
        d.lowerWeight[l.index] = l.weight;
        d.upperWeight[l.index] = l.weight;
    }
    d.setGuideValue(5, 0.2);
    d.setGuideWeight(5, 3.0);
    d.deactivate(9);
}

class KpKernelCacheTest : public ::testing::TestWithParam<CacheCase> {};

TEST_P(KpKernelCacheTest, RepeatedEvaluationEqualsAFreshOne) {
    const KpKernelFamily family = GetParam().family;
    SyntheticBody body = everyMarkerKindBody();
    SolverModel warm(body);
    ASSERT_NE(warm.root, nullptr);
    prepare(warm, body);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, body.sysVarCount() - 1);
    KpDoubleVector prior(body.sysVarCount());
    for (int i = 0; i < prior.n; ++i)
        prior[i] = 0.1 * unit(random);
    KpDoubleVector v = warm.vector(body.randomPose(random, 0.6));
    KpDoubleVector g(v.n), freshG(v.n);

    for (int step = 0; step < 25; ++step) {
        // A few random variables move, some of them well beyond their limits; now and then
        // one moves back to exactly its earlier value.
        int changes = 1 + step % 4;
        for (int k = 0; k < changes; ++k) {
            int i = pick(random);
            v[i] = step % 7 == 3 ? v[i] : 0.5 * unit(random);
        }
        // The warm model evaluates a line of trial values before the compared point, as a
        // one-dimensional search does.
        for (int trial = 0; trial < 3; ++trial) {
            KpDoubleVector near(v);
            near[pick(random)] += 0.01 * unit(random);
            KpFamilyError(family, warm.root, near, warm.desc, &prior, 2000.0, 0.4);
        }
        double e = KpFamilyError(family, warm.root, v, warm.desc, &prior, 2000.0, 0.4);
        double eg = KpFamilyGradient(family, warm.root, v, warm.desc, g, &prior, 2000.0, 0.4);

        SolverModel fresh(body);
        prepare(fresh, body);
        double freshE = KpFamilyError(family, fresh.root, v, fresh.desc, &prior, 2000.0, 0.4);
        SolverModel freshForGradient(body);
        prepare(freshForGradient, body);
        double freshEg = KpFamilyGradient(family, freshForGradient.root, v, freshForGradient.desc,
                                          freshG, &prior, 2000.0, 0.4);
        EXPECT_NEAR(e, freshE, 1e-13 * (1 + std::fabs(freshE))) << "step " << step;
        EXPECT_NEAR(eg, freshEg, 1e-13 * (1 + std::fabs(freshEg))) << "step " << step;
        for (int i = 0; i < v.n; ++i)
            EXPECT_NEAR(g[i], freshG[i], 1e-12 * (1 + std::fabs(freshG[i])))
                << "variable " << i + 1 << " step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KpKernelCacheTest,
                         ::testing::Values(CacheCase{"Targets", KpKernelFamily::A},
                                           CacheCase{"PerRay", KpKernelFamily::B}),
                         [](const ::testing::TestParamInfo<CacheCase>& info) {
                             return info.param.name;
                         });

} // namespace
