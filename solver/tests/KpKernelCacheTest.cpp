// The kernels keep what an evaluation computed for the next one (the sine and cosine of every
// rotation angle, the world transforms of bones whose inputs did not change and their markers'
// predictions). After random changes of random variables, and of the bases, marker positions,
// active markers and predictions the cache depends on, the error and gradient of a model
// evaluated many times in a row equal those of a freshly built model evaluated once, for both
// kernel families, every built marker kind and every limit kind.
#include "solver/KpKernels.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SolverModel.h"
#include "solver/KpChain.h"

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

// The bones of the chain below the root, in list order.
std::vector<KpBone*> chainBones(KpBone* root) {
    std::vector<KpBone*> bones;
    for (KpBone* b = root->nextInList; b; b = b->nextInList)
        bones.push_back(b);
    return bones;
}

// Gives a fresh model the bases, marker positions and active markers of another, as the scale
// set-up and the marker update write them.
void copyWrites(SolverModel& to, SolverModel& from) {
    for (KpBone* b : chainBones(from.root)) {
        KpBone* t = KpBone::find(to.root, b->name.get());
        ASSERT_NE(t, nullptr) << b->name.get();
        t->baseTransform = b->baseTransform;
    }
    for (int id = 1; id <= from.table.count; ++id) {
        to.table.byId(id)->localPosition = from.table.byId(id)->localPosition;
        to.table.byId(id)->active = from.table.byId(id)->active;
    }
    KpChainRebuildActiveMarkers(to.root);
    KpChainCountActive(to.root);
}

// What changes between two evaluations of the warm model.
enum class Write { kVariables, kBase, kLocalPosition, kActiveMarkers, kPrediction, kOutsidePose };

const char* writeName(Write w) {
    switch (w) {
    case Write::kVariables:
        return "variables";
    case Write::kBase:
        return "base";
    case Write::kLocalPosition:
        return "local position";
    case Write::kActiveMarkers:
        return "active markers";
    case Write::kPrediction:
        return "prediction";
    case Write::kOutsidePose:
        return "outside pose";
    }
    return "";
}

TEST_P(KpKernelCacheTest, IncrementalEvaluationEqualsAFreshOneAfterEveryKindOfWrite) {
    const KpKernelFamily family = GetParam().family;
    SyntheticBody body = everyMarkerKindBody();
    SolverModel warm(body);
    ASSERT_NE(warm.root, nullptr);
    prepare(warm, body);
    std::vector<KpBone*> bones = chainBones(warm.root);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pickVariable(0, body.sysVarCount() - 1);
    std::uniform_int_distribution<int> pickBone(0, static_cast<int>(bones.size()) - 1);
    std::uniform_int_distribution<int> pickMarker(1, warm.table.count);
    KpDoubleVector v = warm.vector(body.randomPose(random, 0.6));
    KpDoubleVector g(v.n), freshG(v.n);
    const Write writes[] = {Write::kVariables,     Write::kBase,          Write::kVariables,
                            Write::kLocalPosition, Write::kActiveMarkers, Write::kVariables,
                            Write::kPrediction,    Write::kOutsidePose};

    for (int step = 0; step < 64; ++step) {
        const Write write = writes[step % 8];
        switch (write) {
        case Write::kVariables:
            // Only the variables of one bone or two move, as in a search over a few of them.
            for (int k = 0; k < 1 + step % 2; ++k)
                v[pickVariable(random)] = 0.5 * unit(random);
            break;
        case Write::kBase: {
            KpTransform& base = bones[pickBone(random)]->baseTransform;
            base.translation += KpPosVector{unit(random), unit(random), unit(random)} * 0.02;
            if (step % 3 == 0) {
                base.rotation.turnAboutRow(step % 3, std::sin(0.1), std::cos(0.1));
                base.rotated = 1;
            }
            break;
        }
        case Write::kLocalPosition:
            warm.table.byId(pickMarker(random))->localPosition +=
                KpPosVector{unit(random), unit(random), unit(random)} * 0.01;
            break;
        case Write::kActiveMarkers: {
            // One marker goes inactive or comes back with its partner.
            KpMarker* m = warm.table.byId(pickMarker(random));
            unsigned char active = m->active ? 0 : 1;
            m->active = active;
            if (m->partner)
                m->partner->active = active;
            KpChainRebuildActiveMarkers(warm.root);
            KpChainCountActive(warm.root);
            break;
        }
        case Write::kPrediction:
            for (int id = 1; id <= warm.table.count; ++id)
                warm.table.byId(id)->predicted = {9, 9, 9};
            break;
        case Write::kOutsidePose: {
            KpDoubleVector other(v);
            for (int i = 0; i < other.n; ++i)
                other[i] += 0.3;
            KpChainPose(warm.root, other);
            break;
        }
        }
        // The warm model evaluates trial values first, some moving one variable only, as a
        // one-dimensional search does, and the gradient comes before the error now and then.
        // Now and then a long line of trials moves every variable, after which the kernels
        // pose without keeping anything for a while.
        for (int trial = 0; trial < (step % 8 == 7 ? 12 : 0); ++trial) {
            KpDoubleVector moved(v);
            for (int i = 0; i < moved.n; ++i)
                moved[i] += 0.001 * (trial + 1);
            KpFamilyError(family, warm.root, moved, warm.desc, nullptr, 2000.0, 0.0);
        }
        for (int trial = 0; trial < 3; ++trial) {
            KpDoubleVector near(v);
            near[pickVariable(random)] += 0.01 * unit(random);
            if (trial == 1 && step % 2)
                KpFamilyGradient(family, warm.root, near, warm.desc, g, nullptr, 2000.0, 0.0);
            else
                KpFamilyError(family, warm.root, near, warm.desc, nullptr, 2000.0, 0.0);
        }
        double e, eg;
        if (step % 3 == 1) {
            eg = KpFamilyGradient(family, warm.root, v, warm.desc, g, nullptr, 2000.0, 0.0);
            e = KpFamilyError(family, warm.root, v, warm.desc, nullptr, 2000.0, 0.0);
        } else {
            e = KpFamilyError(family, warm.root, v, warm.desc, nullptr, 2000.0, 0.0);
            eg = KpFamilyGradient(family, warm.root, v, warm.desc, g, nullptr, 2000.0, 0.0);
        }

        SolverModel fresh(body);
        prepare(fresh, body);
        copyWrites(fresh, warm);
        double freshE = KpFamilyError(family, fresh.root, v, fresh.desc, nullptr, 2000.0, 0.0);
        SolverModel freshForGradient(body);
        prepare(freshForGradient, body);
        copyWrites(freshForGradient, warm);
        double freshEg = KpFamilyGradient(family, freshForGradient.root, v, freshForGradient.desc,
                                          freshG, nullptr, 2000.0, 0.0);
        // The kept values are the ones a fresh posing computes, so the results agree exactly.
        const std::string where = std::string("step ") + std::to_string(step) + " after a " +
                                  writeName(write) + " change";
        EXPECT_EQ(e, freshE) << where;
        EXPECT_EQ(eg, freshEg) << where;
        for (int i = 0; i < v.n; ++i)
            EXPECT_EQ(g[i], freshG[i]) << "variable " << i + 1 << ", " << where;
        for (int id = 1; id <= warm.table.count; ++id) {
            const KpPosVector& p = warm.table.byId(id)->predicted;
            const KpPosVector& q = freshForGradient.table.byId(id)->predicted;
            if (warm.table.byId(id)->active && warm.table.byId(id)->bone->activeCount != 0) {
                EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z)
                    << "marker " << id << ", " << where;
            }
        }
    }
}

// A prepared model of the body with every marker kind, at a random pose.
class KpKernelPoseCacheTest : public ::testing::Test {
protected:
    SyntheticBody body = everyMarkerKindBody();
    SolverModel model{body};
    std::mt19937 random{3};
    KpDoubleVector v;
    KpDoubleVector g;

    void SetUp() override {
        ASSERT_NE(model.root, nullptr);
        prepare(model, body);
        v = model.vector(body.randomPose(random, 0.6));
        g.resize(v.n);
    }
};

// A change of the variables of one bone poses again that bone and the bones below it only.
TEST_F(KpKernelPoseCacheTest, AChangeBelowABoneLeavesTheBonesAboveAndBesideIt) {
    KpFamilyGradient(KpKernelFamily::A, model.root, v, model.desc, g, nullptr, 2000.0, 0.0);
    KpBone* moved = KpBone::find(model.root, "RForeArm");
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->firstTransform, nullptr);
    ASSERT_GT(moved->firstTransform->code, 0);
    std::vector<KpBone*> bones = chainBones(model.root);
    std::vector<uint64_t> before;
    for (KpBone* b : bones)
        before.push_back(b->poseCache.stamp);
    v[moved->firstTransform->code - 1] += 0.1;
    KpFamilyGradient(KpKernelFamily::A, model.root, v, model.desc, g, nullptr, 2000.0, 0.0);
    for (size_t k = 0; k < bones.size(); ++k) {
        bool below = false;
        for (const KpBone* b = bones[k]; b && !below; b = b->parent)
            below = b == moved;
        if (bones[k]->activeCount == 0)
            continue;
        if (below)
            EXPECT_NE(bones[k]->poseCache.stamp, before[k]) << bones[k]->name.get();
        else
            EXPECT_EQ(bones[k]->poseCache.stamp, before[k]) << bones[k]->name.get();
    }
}

// A marker of the twisting and stretching bone moved between two evaluations at the same values,
// the first of the error only: the gradient that follows needs the marker's twist and stretch
// derivatives, which the error evaluation did not compute.
TEST_F(KpKernelPoseCacheTest, AMarkerPlacedByTheErrorKernelGetsItsDerivativesForTheGradient) {
    SolverModel& warm = model;
    KpDoubleVector freshG(v.n);
    KpBone* fore = KpBone::find(warm.root, "RForeArm");
    ASSERT_NE(fore, nullptr);
    ASSERT_NE(fore->activeMarkers, nullptr);
    KpFamilyGradient(KpKernelFamily::A, warm.root, v, warm.desc, g, nullptr, 2000.0, 0.0);
    for (KpMarker* m = fore->activeMarkers; m; m = m->nextActive)
        m->localPosition += KpPosVector{0.02, -0.03, 0.05};
    KpFamilyError(KpKernelFamily::A, warm.root, v, warm.desc, nullptr, 2000.0, 0.0);
    KpFamilyGradient(KpKernelFamily::A, warm.root, v, warm.desc, g, nullptr, 2000.0, 0.0);

    SolverModel fresh(body);
    prepare(fresh, body);
    copyWrites(fresh, warm);
    KpFamilyGradient(KpKernelFamily::A, fresh.root, v, fresh.desc, freshG, nullptr, 2000.0, 0.0);
    for (int i = 0; i < v.n; ++i)
        EXPECT_EQ(g[i], freshG[i]) << "variable " << i + 1;
}

// Searches that move every variable make the kernels pose for a while without keeping anything;
// values seen before that stretch and seen again after it still get a fresh posing. Every
// number of evaluations elsewhere up to 200 is tried, so that in one of them the stretch ends
// just before the values come back.
TEST_F(KpKernelPoseCacheTest, ValuesSeenAgainAfterAStretchWithoutKeepingArePosedAfresh) {
    SolverModel fresh(body);
    prepare(fresh, body);
    KpDoubleVector expected(v.n);
    KpFamilyGradient(KpKernelFamily::A, fresh.root, v, fresh.desc, expected, nullptr, 2000.0, 0.0);
    auto gradientAt = [&](const KpDoubleVector& values) {
        KpFamilyGradient(KpKernelFamily::A, model.root, values, model.desc, g, nullptr, 2000.0,
                         0.0);
    };
    KpDoubleVector other(v);
    for (int i = 0; i < other.n; ++i)
        other[i] += 0.05;
    for (int stretch = 0; stretch < 200; ++stretch) {
        // Evaluations at unchanged values until every stretch before has ended.
        for (int k = 0; k < 200; ++k)
            gradientAt(v);
        for (int k = 0; k < 3; ++k) {
            KpDoubleVector moved(v);
            for (int i = 0; i < moved.n; ++i)
                moved[i] -= 0.01 * (k + 1);
            gradientAt(moved);
        }
        gradientAt(v);
        for (int k = 0; k < stretch; ++k)
            gradientAt(other);
        gradientAt(v);
        for (int i = 0; i < v.n; ++i)
            ASSERT_EQ(g[i], expected[i])
                << "variable " << i + 1 << " after " << stretch << " evaluations elsewhere";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KpKernelCacheTest,
                         ::testing::Values(CacheCase{"Targets", KpKernelFamily::A},
                                           CacheCase{"PerRay", KpKernelFamily::B}),
                         [](const ::testing::TestParamInfo<CacheCase>& info) {
                             return info.param.name;
                         });

} // namespace
