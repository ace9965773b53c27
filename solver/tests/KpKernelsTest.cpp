// The error and gradient kernels: the gradient is half the derivative of the error (checked
// against central differences on random poses of a model with every built marker kind and with
// twisting and stretching bones), the error's own rules, and no allocation while evaluating.
#include "solver/KpKernels.h"

#include <cmath>
#include <random>

#include <ostream>

#include <gtest/gtest.h>

#include "SolverFixtures.h"
#include "SolverModel.h"
#include "toolkit/testsupport/AllocationWatchSupport.h"

// Kernel families print as their names, so that test names stay stable.
void PrintTo(KpKernelFamily family, std::ostream* os) {
    *os << (family == KpKernelFamily::A ? "Targets" : "PerRay");
}

namespace {

using solvertest::Point3;
using solvertest::SyntheticBody;
using solvertest::SyntheticOptions;

// Picks the kernel family and the number of rays on marker 1. Zero rays leave the Double pair
// unmeasured, so its members are compared with each other; two rays make it a measured pair.
struct GradientCase {
    const char* name;
    KpKernelFamily family;
    int raysOnFirstMarker; // marker 1 is the real partner of the Double marker
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const GradientCase& c, std::ostream* os) {
    *os << c.name;
}

class KpGradientPropertyTest : public ::testing::TestWithParam<GradientCase> {};

// Builds a ray that passes exactly through the point. The z part of 1 keeps the direction from
// having zero length before it is normalized, the origin lies 1 to 3 units behind the point, and
// the weight lies between 0.5 and 1.
KpInitWeightImage_t rayThrough(const KpPosVector& point, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    KpInitWeightImage_t ray;
    ray.direction = {unit(random), unit(random), 1.0};
    ray.direction.normalize();
    ray.origin = point - ray.direction * (2.0 + unit(random));
    ray.weight = 0.5 + 0.5 * std::fabs(unit(random));
    return ray;
}

// For six random set-ups, this takes the gradient once and then shifts one active variable at a
// time, comparing twice its gradient entry with the slope of the error-only kernel. Both kernels
// must get the same prior, limit weight and last factor, or they would describe different
// functions.
TEST_P(KpGradientPropertyTest, GradientIsHalfTheCentralDifferenceOfTheError) {
    SyntheticBody body = everyMarkerKindBody();
    SolverModel model(body);
    ASSERT_NE(model.root, nullptr);
    const GradientCase& c = GetParam();
    // The fixed seed repeats the same poses and rays on each run, so a failing variable and trial
    // can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);

    // The prior is kept off zero so that a gradient which ignored the prior value itself would
    // show up in the differences.
    KpDoubleVector prior(body.sysVarCount());
    for (int i = 0; i < prior.n; ++i)
        prior[i] = 0.1 * unit(random);
    // The setters and deactivate count variables from 1, while the vectors count from 0: variable
    // 9 here is g[8] below.
    model.desc.setGuideValue(5, 0.2);
    model.desc.setGuideWeight(5, 3.0);
    model.desc.priorWeight[7] = 2.5;
    model.desc.deactivate(9); // inactive variables get no gradient
    // The two members of the artificial pair with different weights.
    KpMarker* second = model.table.byId(model.table.count);
    // The weight below is meant for the second member of the artificial pair, which is found by
    // having the highest id. If the fixture numbers its markers differently, the test stops here
    // instead of changing another kind of marker.
    ASSERT_EQ(second->type, KpMarker::kArtificial);
    second->weight = 1.3;

    for (int trial = 0; trial < 6; ++trial) {
        // The evaluated pose and the pose behind the targets are drawn separately. With the same
        // pose for both, the marker distances would be near zero and the gradient would have
        // little to prove.
        std::vector<double> pose = body.randomPose(random, 0.6);
        std::vector<Point3> truth = body.markerPositions(body.randomPose(random, 0.6));
        // Targets and rays: a mix of given 3D targets, single rays and unmeasured markers.
        for (int id = 1; id <= model.table.count; ++id) {
            KpMarker* m = model.table.byId(id);
            KpPosVector t{truth[id - 1].x, truth[id - 1].y, truth[id - 1].z};
            m->target = t;
            // Only real markers keep rays. Id 5 gets one, ids 2 to 4 get two if they are real, and
            // marker 1 follows the test case.
            int rays = id == 1 ? c.raysOnFirstMarker : (id % 5 == 0 ? 1 : 2);
            if (m->type != KpMarker::kReal)
                rays = 0;
            // The three arrays run in parallel, one entry per ray, so they change size together.
            // Resizing on each trial also fits markers that have no rays.
            m->rays.resize(rays);
            m->rayWeights.resize(rays);
            m->rayPoints.resize(rays);
            for (int j = 0; j < rays; ++j) {
                m->rays[j] = rayThrough(t, random);
                m->rayWeights[j] = 0.3 + std::fabs(unit(random));
            }
            // For this kind the target is a direction and not a point, so the position set above
            // is replaced by a unit vector. The y part of 1 keeps its length above zero before it
            // is normalized.
            if (m->type == KpMarker::kGlobalDirection) {
                m->target = {unit(random), 1, unit(random)};
                m->target.normalize();
            }
        }
        // Some values beyond their limits so that the limit terms count too.
        pose[18] = 2.7;
        pose[32] = -2.6;
        KpDoubleVector v = model.vector(pose);
        KpDoubleVector g(v.n);
        // The gradient kernel also returns the error. It has to match the error-only kernel up to
        // rounding, since the differences below are taken from that other kernel.
        double e = KpFamilyGradient(c.family, model.root, v, model.desc, g, &prior, 2000.0, 0.4);
        double plain = KpFamilyError(c.family, model.root, v, model.desc, &prior, 2000.0, 0.4);
        EXPECT_NEAR(e, plain, 1e-12 * std::fabs(e));
        EXPECT_EQ(g[8], 0.0);
        for (int i = 0; i < v.n; ++i) {
            // An inactive variable has no gradient entry to compare with a slope, so only active
            // ones are shifted.
            if (!model.desc.active[i])
                continue;
            // A central difference is off by an amount that grows with h squared, while rounding
            // grows as h shrinks; 1e-6 keeps both well below the tolerance used here.
            const double h = 1e-6;
            double saved = v[i];
            v[i] = saved + h;
            double up = KpFamilyError(c.family, model.root, v, model.desc, &prior, 2000.0, 0.4);
            v[i] = saved - h;
            double down = KpFamilyError(c.family, model.root, v, model.desc, &prior, 2000.0, 0.4);
            // The stored value is put back instead of subtracting h again, so rounding does not
            // drift into the checks of the variables that follow.
            v[i] = saved;
            double difference = (up - down) / (2 * h);
            // The tolerance is absolute for small slopes and relative for large ones: a slope of 0
            // allows 1e-5, a slope of 1000 about 0.01.
            EXPECT_NEAR(2 * g[i], difference, 1e-5 * (1 + std::fabs(difference)))
                << "variable " << i + 1 << " trial " << trial;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, KpGradientPropertyTest,
    ::testing::Values(GradientCase{"TargetsUnmeasuredDoublePair", KpKernelFamily::A, 0},
                      GradientCase{"TargetsMeasuredDoublePartner", KpKernelFamily::A, 2},
                      GradientCase{"PerRayUnmeasuredDoublePair", KpKernelFamily::B, 0}),
    [](const ::testing::TestParamInfo<GradientCase>& info) { return info.param.name; });

// A fixed marker of weight 1 on a bone translated along X by variable 1, target at 0.
struct SlideProblem {
    // Two variables: the first slides body A along X, the second turns it about Z. The marker sits
    // at A's origin, so the second variable can change without moving it, which lets other tests
    // study limit terms alone.
    SmallProblem p{2};
    SlideProblem() {
        p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}, {6, 2}});
        KhPDDFixMarker fix;
        fix.id = 1;
        fix.weight = 1;
        fix.body = KtStr("A");
        p.probDef.fixMarkers.append(new KhPDDFixMarker(fix));
        p.bodyDef.fixedMarkers.append(new KhBDMarker(1, 0, 0, 0));
    }
};

TEST(KpKernelsTest, TheGradientIsHalfTheDerivative) {
    SlideProblem slide;
    SolverModel model(slide.p.probDef, slide.p.bodyDef, slide.p.limits);
    model.table.byId(1)->target = {0, 0, 0};
    KpDoubleVector v(2), g(2);
    v[0] = 0.3;
    // With no prior and zero weights only the marker counts: 1 * 0.3 * 0.3 / 1 = 0.09. The full
    // derivative would be 0.6, so the kernel's gradient is 0.3.
    EXPECT_DOUBLE_EQ(KpMeanSquareErrorGradient(model.root, v, model.desc, g, nullptr, 0, 0), 0.09);
    EXPECT_DOUBLE_EQ(g[0], 0.3);
    EXPECT_DOUBLE_EQ(g[1], 0.0); // the rotation axis passes through the marker
}

struct LimitCase {
    const char* name;
    // As the cases below show, 1 limits the upper side only, 2 the lower side only and 3 both
    // sides.
    int mode;
    double value;
    double weight; // -1: none of its own
    double expected;
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class KpLimitTermTest : public ::testing::TestWithParam<LimitCase> {};

// The limits are -1 and 1 on the rotation variable, which leaves the marker on its target. The
// marker error is therefore zero and the result is the limit term alone: a value of 1.5 without
// its own weight gives 2000 * 0.5 * 0.5 = 500.
TEST_P(KpLimitTermTest, AddsTheWeightedSquaredExcess) {
    SlideProblem slide;
    slide.p.limit(2, GetParam().mode, -1, 1);
    KhSysVarLimit* l = slide.p.limits.findLimit(2);
    // The flags tell a given weight of 0 from no weight at all. With a given 0 the value 3.0 costs
    // nothing; without the flags the general weight of 2000 would make it 2000 * 4 = 8000.
    if (GetParam().weight >= 0) {
        l->lowerWeight = l->upperWeight = static_cast<float>(GetParam().weight);
        l->lowerWeightGiven = l->upperWeightGiven = true;
    }
    SolverModel model(slide.p.probDef, slide.p.bodyDef, slide.p.limits);
    model.table.byId(1)->target = {0, 0, 0};
    KpDoubleVector v(2);
    v[1] = GetParam().value;
    EXPECT_NEAR(KpMeanSquareError(model.root, v, model.desc, nullptr, 2000.0, 0),
                GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, KpLimitTermTest,
                         ::testing::Values(LimitCase{"ExactlyAtTheLimit", 3, 1.0, -1, 0.0},
                                           LimitCase{"HardUpper", 3, 1.5, -1, 2000.0 * 0.25},
                                           LimitCase{"WeightedLower", 3, -1.5, 8, 8 * 0.25},
                                           LimitCase{"ZeroWeight", 3, 3.0, 0, 0.0},
                                           LimitCase{"LowerOnlyIgnoresUpperSide", 2, 3.0, -1, 0.0},
                                           LimitCase{"UpperOnly", 1, 2.0, 4, 4.0}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return info.param.name;
                         });

// Below a lower-only limit the error grows by the weighted squared excess and the gradient
// points down the excess (so that the search moves the value back up to the limit); above it
// nothing is added.
TEST(KpKernelsTest, ALowerOnlyLimitPullsAValueBelowItBackUp) {
    SlideProblem slide;
    slide.p.limit(2, 2, -1, 1);
    KhSysVarLimit* l = slide.p.limits.findLimit(2);
    l->lowerWeight = l->upperWeight = 4;
    l->lowerWeightGiven = l->upperWeightGiven = true;
    SolverModel model(slide.p.probDef, slide.p.bodyDef, slide.p.limits);
    model.table.byId(1)->target = {0, 0, 0};
    KpDoubleVector v(2), g(2);
    v[1] = -1.5; // 0.5 below the lower limit -1
    EXPECT_NEAR(KpMeanSquareError(model.root, v, model.desc, nullptr, 2000.0, 0), 4 * 0.25, 1e-9);
    EXPECT_NEAR(KpMeanSquareErrorGradient(model.root, v, model.desc, g, nullptr, 2000.0, 0),
                4 * 0.25, 1e-9);
    // The value lies 0.5 below the limit, so half the derivative is 4 * -0.5 = -2. The negative
    // sign means that a step against the gradient raises the value towards -1.
    EXPECT_NEAR(g[1], 4 * -0.5, 1e-9);
    v[1] = -0.5;
    EXPECT_NEAR(KpMeanSquareErrorGradient(model.root, v, model.desc, g, nullptr, 2000.0, 0), 0.0,
                1e-9);
    // The same vector still held -2 from the call before, so this also checks that the kernel
    // starts each gradient afresh and does not add to old contents.
    EXPECT_NEAR(g[1], 0.0, 1e-9);
}

struct QuadrantCase {
    const char* name;
    double angle;
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const QuadrantCase& c, std::ostream* os) {
    *os << c.name;
}

class KpRotationQuadrantTest : public ::testing::TestWithParam<QuadrantCase> {};

// The marker sits at (1, 0, 0) on a bone that only turns about Z, so its predicted position is the
// cosine and sine of the angle.
TEST_P(KpRotationQuadrantTest, PosesLikeTheExactRotation) {
    SmallProblem p(1);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{6, 1}});
    p.real("A", 1, 0, 0);
    SolverModel model(p.probDef, p.bodyDef, p.limits);
    KpDoubleVector v(1);
    v[0] = GetParam().angle;
    // The returned error is not needed. The call is made because evaluating poses the bones and
    // fills in the marker's predicted position, which is read next.
    KpMeanSquareError(model.root, v, model.desc, nullptr, 0, 0);
    const KpPosVector& pred = model.table.byId(1)->predicted;
    EXPECT_NEAR(pred.x, std::cos(GetParam().angle), 1e-12);
    EXPECT_NEAR(pred.y, std::sin(GetParam().angle), 1e-12);
}

// The angles cover each quadrant, a quarter turn, a full turn and negative values, because a sine
// or cosine derived from the other could keep its size and lose its sign. At 4.0, for example,
// both are negative.
INSTANTIATE_TEST_SUITE_P(
    Angles, KpRotationQuadrantTest,
    ::testing::Values(QuadrantCase{"Small", 0.3}, QuadrantCase{"HalfPi", 1.5707963267948966},
                      QuadrantCase{"SecondQuadrant", 2.0}, QuadrantCase{"ThirdQuadrant", 4.0},
                      QuadrantCase{"FourthQuadrant", 5.5},
                      QuadrantCase{"FullTurn", 6.283185307179586},
                      QuadrantCase{"NegativeSecond", -2.0}, QuadrantCase{"NegativeFourth", -5.5}),
    [](const ::testing::TestParamInfo<QuadrantCase>& info) { return info.param.name; });

// Body B has no variables and stays at the origin while A slides by 3, so the two members are 3
// apart.
TEST(KpKernelsTest, ArtificialPairCountsOnceWithTheSecondWeightAndLeavesNoMark) {
    SmallProblem p(1);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
    p.body("B", "ReferenceSystemZero", 0, 0, 0);
    KhPDDArtificialMarker pair;
    pair.id = 1;
    pair.secondId = 2;
    pair.weight = 2;
    pair.body = KtStr("A");
    pair.secondBody = KtStr("B");
    p.probDef.artificialMarkers.append(new KhPDDArtificialMarker(pair));
    // The problem data describes the pair in one entry, but the body data needs a position for
    // each of its two ids.
    p.bodyDef.artificialMarkers.append(new KhBDMarker(1, 0, 0, 0));
    p.bodyDef.artificialMarkers.append(new KhBDMarker(2, 0, 0, 0));
    SolverModel model(p.probDef, p.bodyDef, p.limits);
    KpDoubleVector v(1);
    v[0] = 3;
    double first = KpMeanSquareError(model.root, v, model.desc, nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(first, 9.0); // 2 * 9 / 2
    // Evaluating again must give the same value. A pair mark left over from the first call could
    // make the second one treat the pair as already counted.
    EXPECT_DOUBLE_EQ(KpMeanSquareError(model.root, v, model.desc, nullptr, 0, 0), first);
    EXPECT_EQ(model.table.byId(1)->pairSeen + model.table.byId(2)->pairSeen, 0);
    EXPECT_EQ(model.table.byId(1)->rays.count(), 0);
}

TEST(KpKernelsTest, RootAloneGivesOnlyTheAddedTerms) {
    SmallProblem p(1);
    KhSysVarLimit guide(1);
    guide.guideValue = 1;
    guide.guideWeight = 2;
    p.limits.addLimit(guide);
    SolverModel model(p.probDef, p.bodyDef, p.limits);
    model.desc.activate(1); // no bone needs it, so the set-up left it inactive
    KpDoubleVector v(1);
    v[0] = 3;
    // There is no marker weight to divide by, so the guide term stands as it is: 2 * (3 - 1) * (3
    // - 1) = 8. The kernel has to cope with a weight sum of zero here.
    EXPECT_DOUBLE_EQ(KpMeanSquareError(model.root, v, model.desc, nullptr, 0, 0), 8.0);
}

TEST(KpKernelsTest, EvaluatingAllocatesNothing) {
    // Without the hooks a count of zero would prove nothing, so the test is skipped and does not
    // pass by default.
    if (!testsupport::canWatchAllocations())
        GTEST_SKIP() << "allocation hooks need the address sanitizer build";
    SyntheticOptions options;
    options.extraMarkerKinds = true;
    SyntheticBody body(options);
    SolverModel model(body);
    std::mt19937 random(3);
    std::vector<Point3> truth = body.markerPositions(body.randomPose(random, 0.4));
    model.measure(truth, body.realMarkerCount());
    KpDoubleVector v = model.vector(body.randomPose(random, 0.4));
    KpDoubleVector g(v.n);
    // Anything that is allocated once on first use by this kernel happens here, before the
    // watching begins.
    KpMeanSquareErrorGradient(model.root, v, model.desc, g, nullptr, 2000.0, 0); // warm-up
    const testsupport::WatchedAllocations seen = testsupport::watchAllocationsDuring([&] {
        for (int i = 0; i < 10; ++i) {
            KpMeanSquareError(model.root, v, model.desc, nullptr, 2000.0, 0);
            KpMeanSquareErrorGradient(model.root, v, model.desc, g, nullptr, 2000.0, 0);
            KpMeanSquareErrorPerRay(model.root, v, model.desc, nullptr, 2000.0, 0);
            KpMeanSquareErrorGradientPerRay(model.root, v, model.desc, g, nullptr, 2000.0, 0);
        }
    });
    EXPECT_EQ(seen.count, 0);
}

} // namespace

namespace {

// A real marker on A (variable 1 slides A along X) and its Double partner on B.
struct DoublePair {
    SmallProblem p{1};
    DoublePair(bool realFirst) {
        // The order in which the bodies are added decides which member of the pair comes first, so
        // both orders can be tested with otherwise equal data.
        if (realFirst) {
            p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
            p.body("B", "ReferenceSystemZero", 0, 0, 0);
        } else {
            p.body("B", "ReferenceSystemZero", 0, 0, 0);
            p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
        }
        // This is the first marker added and gets id 1, the id that the twin's doubleId refers to.
        p.real("A", 0, 0, 0, 1.0f);
        KhPDDDoubleMarker twin;
        twin.id = 2;
        twin.doubleId = 1;
        twin.weight = 3.0f;
        twin.body = KtStr("B");
        p.probDef.doubleMarkers.append(new KhPDDDoubleMarker(twin));
        p.bodyDef.doubleMarkers.append(new KhBDMarker(2, 0, 1, 0));
    }
};

TEST(KpDoublePairTest, AnUnmeasuredPairIsPulledTogetherOnceWithBothWeights) {
    for (bool realFirst : {true, false}) {
        DoublePair pair(realFirst);
        SolverModel model(pair.p.probDef, pair.p.bodyDef, pair.p.limits);
        KpDoubleVector v(1);
        v[0] = 2;
        // (1 + 3) * |(2, 0, 0) - (0, 1, 0)|^2 / (1 + 3)
        EXPECT_DOUBLE_EQ(KpMeanSquareError(model.root, v, model.desc, nullptr, 0, 0), 5.0);
        EXPECT_GT(model.table.byId(1)->weight, 0.0); // every mark is cleared again
        EXPECT_GT(model.table.byId(2)->weight, 0.0);
    }
}

TEST(KpDoublePairTest, TheSharedRayTargetDoesNotDependOnWhichMemberComesFirst) {
    double errors[2];
    // The targets are copied out because each model, and its markers with it, is gone at the end
    // of its loop round.
    KpPosVector targets[2];
    for (int order = 0; order < 2; ++order) {
        DoublePair pair(order == 0);
        SolverModel model(pair.p.probDef, pair.p.bodyDef, pair.p.limits);
        KpMarker* real = model.table.byId(1);
        real->rays.resize(1);
        real->rays[0].origin = {0, 0, -5};
        real->rays[0].direction = {0, 0, 1};
        real->rays[0].weight = 0.5;
        KpDoubleVector v(1);
        v[0] = 2;
        errors[order] = KpMeanSquareError(model.root, v, model.desc, nullptr, 0, 0);
        // The target is read only after the evaluation, because the kernel works it out from the
        // ray, which here runs along Z through x = 0 and y = 0.
        targets[order] = real->target;
    }
    EXPECT_DOUBLE_EQ(errors[0], errors[1]);
    EXPECT_DOUBLE_EQ(targets[0].x, targets[1].x);
    EXPECT_DOUBLE_EQ(targets[0].z, targets[1].z);
}

} // namespace

namespace {

class KpComponentChainTest : public ::testing::TestWithParam<KpKernelFamily> {};

// Variables 1 and 2 move the followed marker on A, variable 3 the component marker on B. Moving A
// also shifts the ray target that the component marker is compared with, so the gradients of
// variables 1 and 2 must include that indirect share.
TEST_P(KpComponentChainTest, AComponentMarkerPullsThroughTheRayTargetItFollows) {
    const KpKernelFamily family = GetParam();
    SmallProblem p(3);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}, {6, 2}});
    p.body("B", "ReferenceSystemZero", 0, 0, 0, {{2, 3}});
    int followed = p.real("A", 0.5, 0.2, 0.1);
    int component = p.real("B", 0.1, 0.3, 0.0, 2.0f);
    SolverModel model(p.probDef, p.bodyDef, p.limits);
    KpMarker* y = model.table.byId(followed);
    KpMarker* d = model.table.byId(component);
    y->rays.resize(1);
    y->rayWeights.resize(1);
    y->rayPoints.resize(1);
    y->rayWeights[0] = 1.3;
    y->rays[0].origin = {0.2, -1, 0.3};
    y->rays[0].direction = {0.3, 0.9, 0.1};
    y->rays[0].direction.normalize();
    y->rays[0].weight = 0.7;
    // Both markers are built as real ones, so the second is turned into a component marker by hand
    // after the model exists.
    d->type = KpMarker::kOneGlobalComponent;
    d->reference = y;
    d->componentDirection = {0.3, 0.5, 0.8};
    d->componentDirection.normalize();
    // The connection has to be made from both ends: the component marker names its reference, and
    // the followed marker lists who depends on it.
    y->dependents = new KpMarkerLink{d, nullptr};

    KpDoubleVector v(3), g(3);
    v[0] = 0.3, v[1] = 0.4, v[2] = -0.2;
    KpFamilyGradient(family, model.root, v, model.desc, g, nullptr, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const double h = 1e-6;
        double saved = v[i];
        v[i] = saved + h;
        double up = KpFamilyError(family, model.root, v, model.desc, nullptr, 0, 0);
        v[i] = saved - h;
        double down = KpFamilyError(family, model.root, v, model.desc, nullptr, 0, 0);
        v[i] = saved;
        EXPECT_NEAR(2 * g[i], (up - down) / (2 * h), 1e-7) << "variable " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KpComponentChainTest,
                         ::testing::Values(KpKernelFamily::A, KpKernelFamily::B),
                         [](const ::testing::TestParamInfo<KpKernelFamily>& info) {
                             return std::string(info.param == KpKernelFamily::A ? "Targets"
                                                                                : "PerRay");
                         });

} // namespace
