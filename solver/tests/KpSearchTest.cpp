// The search: budgets of the quasi-Newton search, the staged search, start candidates, the
// critical-variable helpers, and the six one-dimensional methods with their bounds.
#include "solver/KpSearch.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "SolverFixtures.h"
#include "SolverModel.h"
#include "solver/KpChain.h"
#include "solver/KpKernels.h"

namespace {

using solvertest::SyntheticBody;

// Turns the zero-based indices in activeList into the one-based variable ids that activate,
// isActive and limit take. The order of activeList is kept, so comparing the result with a vector
// checks the order too.
std::vector<int> activeIds(const KpSysVarDesc& d) {
    std::vector<int> ids;
    for (int k = 0; k < d.activeCount; ++k)
        ids.push_back(static_cast<int>(d.activeList[k]) + 1);
    return ids;
}

// Variable 1 slides a fixed marker along X, variable 2 along Y: E = (x - 0.37)^2 + (y + 0.2)^2.
struct Slide {
    // Declared before model, so that it is destroyed after the model built from its definitions.
    SmallProblem p{2};
    std::unique_ptr<SolverModel> model;
    // Mode 0 leaves variable 1 without limits, and lower and upper are then ignored. Variable 2
    // never has a limit.
    explicit Slide(int mode = 0, float lower = 0, float upper = 0) {
        p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}, {2, 2}});
        KhPDDFixMarker fix;
        fix.id = 1;
        fix.weight = 1;
        fix.body = KtStr("A");
        p.probDef.fixMarkers.append(new KhPDDFixMarker(fix));
        p.bodyDef.fixedMarkers.append(new KhBDMarker(1, 0, 0, 0));
        if (mode)
            p.limit(1, mode, lower, upper);
        model = std::make_unique<SolverModel>(p.probDef, p.bodyDef, p.limits);
        // The target is set through the marker table once the model exists. It lies in the plane
        // the body can slide in, so the smallest error is exactly zero. At the zero vector the
        // error is 0.1369 + 0.04 = 0.1769.
        model->table.byId(1)->target = {0.37, -0.2, 0};
    }
};

TEST(KpSearchTest, FindsTheMinimumOfAQuadratic) {
    Slide slide;
    KpSearch search(slide.model->root, &slide.model->desc);
    search.settings.gradientTolerance = 1e-9;
    // Far tighter than the position check needs, so that short steps do not end the search before
    // the gradient tolerance is met, which the last expectation asks for.
    search.settings.stepTolerance = 1e-12;
    KpDoubleVector v(2);
    double e = search.search(v, nullptr, 0, KpKernelFamily::A);
    EXPECT_NEAR(v[0], 0.37, 1e-6);
    EXPECT_NEAR(v[1], -0.2, 1e-6);
    EXPECT_LT(e, 1e-12);
    EXPECT_LE(search.lastGradientNorm, 1e-9);
}

// The one-dimensional searches of a search from the rest pose towards a random pose, with no
// tolerance to stop it before its budget.
int lineSearchesWithin(int perRestart, int total) {
    SyntheticBody body;
    SolverModel model(body);
    // The fixed seed gives every call the same target pose, so the cases differ in their budgets
    // alone.
    std::mt19937 random(5);
    model.measure(body.markerPositions(body.randomPose(random, 0.5)), body.realMarkerCount());
    KpSearch search(model.root, &model.desc);
    search.settings.gradientTolerance = 0;
    search.settings.stepTolerance = 0;
    search.settings.hardLimitWeight = 2000;
    search.settings.maxSearchesPerRestart = perRestart;
    search.settings.maxSearchesTotal = total;
    KpDoubleVector v = model.vector(body.restPose());
    search.search(v, nullptr, 0, KpKernelFamily::A);
    return search.lineSearchCount;
}

// A total of 0 means no total limit, and a negative total switches the search off. A positive
// total caps the count over all restarts together.
struct BudgetCase {
    const char* name;
    int perRestart;
    int total;
    int most; // most one-dimensional searches
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const BudgetCase& c, std::ostream* os) {
    *os << c.name;
}

class KpSearchBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(KpSearchBudgetTest, StaysWithinItsBudget) {
    const int count = lineSearchesWithin(GetParam().perRestart, GetParam().total);
    EXPECT_LE(count, GetParam().most);
    // A disabled search has to report a count of exactly 0, not merely one within the bound.
    if (GetParam().total < 0) {
        EXPECT_EQ(count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KpSearchBudgetTest,
                         ::testing::Values(BudgetCase{"TotalOfFive", 100, 5, 5},
                                           BudgetCase{"OnePerRestart", 1, 0, 100},
                                           BudgetCase{"Disabled", 100, -1, 0}),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) {
                             // The name becomes part of the test's name, so googletest needs it
                             // unique within the suite and made of ASCII letters and digits.
                             return info.param.name;
                         });

// With no tolerance to stop it earlier, a search with a total budget uses all of it: the count
// ends on the budget, across restarts too.
struct ExactBudgetCase {
    const char* name;
    int perRestart;
    int total;
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const ExactBudgetCase& c, std::ostream* os) {
    *os << c.name;
}

class KpSearchExactBudgetTest : public ::testing::TestWithParam<ExactBudgetCase> {};

// Equality catches a search that gives up early as well as one that overruns. With 3 per restart
// and a total of 7, two full restarts use 6, so at least a third must begin and be cut off by the
// total rather than by its own budget.
TEST_P(KpSearchExactBudgetTest, StopsExactlyAtItsTotalBudget) {
    EXPECT_EQ(lineSearchesWithin(GetParam().perRestart, GetParam().total), GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(Cases, KpSearchExactBudgetTest,
                         ::testing::Values(ExactBudgetCase{"TotalOfOne", 100, 1},
                                           ExactBudgetCase{"TotalOfFive", 100, 5},
                                           ExactBudgetCase{"SevenAcrossRestartsOfThree", 3, 7}),
                         [](const ::testing::TestParamInfo<ExactBudgetCase>& info) {
                             return info.param.name;
                         });

TEST(KpSearchTest, AGivenLimitTakesThePlaceOfTheSettingsAndLeavesThem) {
    SyntheticBody body;
    SolverModel model(body);
    std::mt19937 random(5);
    model.measure(body.markerPositions(body.randomPose(random, 0.5)), body.realMarkerCount());
    // The settings have no total limit here, so whatever holds the count down comes from the
    // argument: 3 caps it, and -1 disables the search, for which the bound below becomes max(-1,
    // 0) = 0.
    for (int limit : {3, -1}) {
        KpSearch search(model.root, &model.desc);
        search.settings.gradientTolerance = 0;
        search.settings.stepTolerance = 0;
        search.settings.maxSearchesTotal = 0; // no limit of its own
        KpDoubleVector v = model.vector(body.restPose());
        search.search(v, nullptr, 0, KpKernelFamily::A, limit);
        EXPECT_LE(search.lineSearchCount, std::max(limit, 0)) << "limit " << limit;
        // The argument holds for one call only. If it were written into the settings, later
        // searches with the same object would inherit it.
        EXPECT_EQ(search.settings.maxSearchesTotal, 0);
    }
}

// Since 0 stands for no limit on either side, a plain minimum would be wrong: for (0, 400) it
// would give 0, no limit at all, where the cap of 400 must hold, and for (50, 0) it would drop the
// limit of 50. A negative limit passes through unchanged, so a cap cannot turn a disabled search
// on again.
TEST(KpSearchTest, ACappedLimitKeepsADisabledSearchAndTheSmallerLimit) {
    struct Case {
        int limit, cap, expected;
    } cases[] = {{0, 400, 400}, {1000, 400, 400}, {50, 400, 50},
                 {-1, 400, -1}, {50, 0, 50},      {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KpSearch::cappedLimit(c.limit, c.cap), c.expected)
            << "limit " << c.limit << " cap " << c.cap;
}

TEST(KpSearchTest, NoActiveVariableMeansNoLineSearch) {
    Slide slide;
    // Inactive variables still count in the error at their present values; they just cannot move.
    // The search therefore returns the error of the zero vector, 0.37 * 0.37 + 0.2 * 0.2, and
    // reports a gradient norm of 0.
    slide.model->desc.deactivateAll();
    KpSearch search(slide.model->root, &slide.model->desc);
    search.settings.gradientTolerance = 0;
    KpDoubleVector v(2);
    double e = search.search(v, nullptr, 0, KpKernelFamily::A);
    EXPECT_DOUBLE_EQ(e, 0.37 * 0.37 + 0.04);
    EXPECT_EQ(search.lineSearchCount, 0);
    EXPECT_EQ(search.lastGradientNorm, 0.0);
}

// Three bodies in a chain give three levels and so three stages, although the last body has no
// variable of its own.
TEST(KpSearchTest, StagedSearchOpensLimitsLevelByLevel) {
    SmallProblem p(2);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
    p.body("B", "A", 0, 1, 0, {{2, 2}});
    p.body("C", "B", 0, 1, 0);
    p.real("C", 0, 0, 0);
    p.limit(1, KhSysVarLimit::kBoth, -3, 3);
    SolverModel model(p.probDef, p.bodyDef, p.limits);
    // The marker on the last body asks for x = 2, which variable 1 must supply. Its upper limit of
    // 3 opens in thirds around the start at 0, to 1, 2 and 3, so the first stage alone could not
    // allow the value.
    model.measure({{2, 0, 0}}, 1);
    KpSearch search(model.root, &model.desc);
    struct Seen {
        int stages = 0;
        double firstUpper = 0;
    } seen;
    search.stageCallbackData = &seen;
    // The callback captures nothing and gets its state through stageCallbackData, so seen must
    // live until the search has ended.
    search.stageCallback = [](KpSearch* s, void* data, double) {
        Seen* seen = static_cast<Seen*>(data);
        if (seen->stages++ == 0)
            seen->firstUpper = s->variables->upper[0];
    };
    search.settings.gradientTolerance = 1e-9;
    KpDoubleVector v(2);
    search.stagedSearch(v, KpKernelFamily::A);
    EXPECT_EQ(seen.stages, 3);
    // Stages may work on a description of their own, but the caller's must be back in place
    // afterwards.
    EXPECT_EQ(search.variables, &model.desc);
    EXPECT_NEAR(v[0], 2.0, 1e-5);

    // With nothing but the root there is no level to search, so the staged search has to return 0
    // for an empty vector without running a stage.
    SmallProblem lone(0);
    SolverModel rootOnly(lone.probDef, lone.bodyDef, lone.limits);
    KpSearch none(rootOnly.root, &rootOnly.desc);
    KpDoubleVector empty(0);
    EXPECT_EQ(none.stagedSearch(empty, KpKernelFamily::A), 0.0);
}

// The staged search by its definition: per level, a fresh copy of the description with only
// the variables whose every bone has been reached active, their limits opened by the level's
// share around the start, and a full search.
double stageByStage(KpSearch& search, KpDoubleVector& values, KpKernelFamily family) {
    // The level of the list's last bone is taken as the deepest one. This, and the single pass
    // over the bones below, rely on a list ordered by rising level.
    KpBone* last = KpChainLast(search.root);
    const int deepest = last ? last->level : 0;
    KpSysVarDesc* original = search.variables;
    const int n = original->count;
    // Every stage opens the limits around these first values. Taking the current values instead
    // would shift the limits with the result of the stage before.
    const KpDoubleVector start(values);
    // Counts, for each variable, the bones that use it. The root is left out here and in the
    // stages alike, so the counts can come down to zero.
    std::vector<int> users(n, 0);
    for (KpBone* b = search.root->nextInList; b; b = b->nextInList) {
        // An empty description serves as a set: activating one bone's variables in it lists just
        // that bone's.
        KpSysVarDesc own(n);
        own.activateBoneVariables(b);
        for (int k = 0; k < own.activeCount; ++k)
            ++users[own.activeList[k]];
    }
    KpSysVarDesc finished(n);
    double e = 0.0;
    KpBone* b = search.root->nextInList;
    for (int stage = 1; stage <= deepest; ++stage) {
        // b carries on from stage to stage, so each bone is taken off the counts once.
        while (b && b->level < stage)
            b = b->nextInList;
        for (; b && b->level == stage; b = b->nextInList) {
            KpSysVarDesc own(n);
            own.activateBoneVariables(b);
            // A variable joins when its last bone is reached: one that drives bones on levels 1
            // and 3 stays inactive until stage 3, when its count falls to 0.
            for (int k = 0; k < own.activeCount; ++k)
                if (--users[own.activeList[k]] <= 0)
                    finished.activate(static_cast<int>(own.activeList[k]) + 1);
        }
        // Copied afresh from the original each time, because opening limits that an earlier stage
        // had already narrowed would scale them twice. The intersection also keeps inactive what
        // the caller had switched off.
        KpSysVarDesc working(*original);
        working.intersectActive(finished);
        for (int k = 0; k < working.activeCount; ++k) {
            const int i = static_cast<int>(working.activeList[k]);
            // With a start of 0, an upper limit of 0.4 and 40 levels, stage 1 allows 0.01 and
            // stage 40 the whole 0.4. The product is formed before the division; another order
            // could round differently, and the results are compared to the last bit.
            if (KpSysVarDesc::hasUpperLimit(working.limitKind[i]))
                working.upper[i] = start[i] + stage * (working.upper[i] - start[i]) / deepest;
            if (KpSysVarDesc::hasLowerLimit(working.limitKind[i]))
                working.lower[i] = start[i] - stage * (start[i] - working.lower[i]) / deepest;
        }
        // The search points at a local copy during the stage, so the original must be put back
        // before working goes out of scope. The values carry over, each stage starting where the
        // last one ended.
        search.variables = &working;
        e = search.search(values, nullptr, 0.0, family);
        search.variables = original;
    }
    // The error of the last stage, under the fully opened limits, or 0 when there was no level.
    return e;
}

// A chain of bodies turning about z, one real marker each, measured where the rest pose puts
// them except for the moved ones.
struct MeasuredChain {
    SmallProblem p;
    std::unique_ptr<SolverModel> model;
    // Builds bodies b1 to bn, each hanging from the one before and turned by the variable of its
    // own number. The ids in moved count from 1, and those markers are measured 0.1 further along
    // x than the rest pose puts them.
    MeasuredChain(int n, std::initializer_list<int> moved, bool limits) : p(n) {
        char name[16], parent[16];
        for (int i = 1; i <= n; ++i) {
            std::snprintf(name, sizeof name, "b%d", i);
            std::snprintf(parent, sizeof parent, "b%d", i - 1);
            p.body(name, i == 1 ? "ReferenceSystemZero" : parent, 0, i == 1 ? 0.0f : 0.1f, 0,
                   {{6, i}});
            p.real(name, 0.05f, 0.05f, 0);
            // The limits are not symmetric about the start at 0, so over 40 levels the two sides
            // open by different shares, 0.0075 below and 0.01 above, and a mix-up of the sides
            // would show.
            if (limits)
                p.limit(i, KhSysVarLimit::kBoth, -0.3f, 0.4f);
        }
        model = std::make_unique<SolverModel>(p.probDef, p.bodyDef, p.limits);
        KpDoubleVector rest(n);
        // Called for its side effect: evaluating the error at the rest pose fills in the predicted
        // marker positions read below. The returned error is of no use yet, as the measured points
        // are set only afterwards.
        KpMeanSquareError(model->root, rest, model->desc, nullptr, 0, 0);
        std::vector<solvertest::Point3> points;
        for (int id = 1; id <= n; ++id) {
            const KpPosVector& q = model->table.byId(id)->predicted;
            points.push_back({q.x, q.y, q.z});
        }
        for (int id : moved)
            points[id - 1].x += 0.1;
        model->measure(points, n);
    }
};

// make is called twice per case, once for each side of the comparison, so it must build equal
// models on every call. start receives the number of variables.
struct StagedCase {
    const char* name;
    std::function<std::unique_ptr<SolverModel>()> make;
    std::function<KpDoubleVector(int)> start;
};

class StagedSearchDefinitionTest : public ::testing::TestWithParam<StagedCase> {};

// Each search gets a model of its own, so neither sees positions left behind by the other. Exact
// equality is intended, and the equal counts of line searches show that both took the same path,
// not only that they ended at the same place.
TEST_P(StagedSearchDefinitionTest, GivesTheStageByStageValuesAndErrorToTheLastBit) {
    std::unique_ptr<SolverModel> ours = GetParam().make();
    std::unique_ptr<SolverModel> reference = GetParam().make();
    KpSearch fast(ours->root, &ours->desc);
    KpSearch slow(reference->root, &reference->desc);
    fast.settings.gradientTolerance = slow.settings.gradientTolerance = 1e-7;
    // Limits that bind: the opened limits of the early levels hold the values back.
    fast.settings.hardLimitWeight = slow.settings.hardLimitWeight = 50;
    KpDoubleVector a = GetParam().start(ours->desc.count);
    KpDoubleVector b = a;
    const double e = fast.stagedSearch(a, KpKernelFamily::A);
    const double f = stageByStage(slow, b, KpKernelFamily::A);
    EXPECT_EQ(e, f);
    EXPECT_EQ(fast.lastGradientNorm, slow.lastGradientNorm);
    EXPECT_EQ(fast.lineSearchCount, slow.lineSearchCount);
    // Stops at the first variable that differs, since one difference in a chain tends to spread to
    // the others.
    for (int i = 0; i < a.n; ++i)
        ASSERT_EQ(a[i], b[i]) << "variable " << i + 1;
    EXPECT_EQ(fast.variables, &ours->desc);
}

std::unique_ptr<SolverModel> measuredSyntheticBody() {
    // Built once and shared by both models of a case. Together with the fixed seed this gives both
    // the same measured pose, without which a bitwise comparison would mean nothing.
    static const SyntheticBody body;
    auto model = std::make_unique<SolverModel>(body);
    std::mt19937 random(7);
    model->measure(body.markerPositions(body.randomPose(random, 0.4)), body.realMarkerCount());
    return model;
}

// A new KpDoubleVector holds zeros, which for the chains is the pose they were measured in. Only
// the moved markers then pull on the variables.
KpDoubleVector zeros(int n) {
    return KpDoubleVector(n);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagedSearchDefinitionTest,
    ::testing::Values(
        StagedCase{"SyntheticBodyWithLimits", measuredSyntheticBody,
                   [](int n) {
                       // Starts from the body's rest pose, so the limits open around that pose
                       // rather than around zero.
                       static const SyntheticBody body;
                       KpDoubleVector v(n);
                       const std::vector<double> rest = body.restPose();
                       for (int i = 0; i < n; ++i)
                           v[i] = rest[i];
                       return v;
                   }},
        StagedCase{"ChainWithOneDeepMarkerMoved",
                   [] { return std::move(MeasuredChain(40, {31}, false).model); }, zeros},
        StagedCase{"ChainWithMarkersMovedAtTwoDepths",
                   [] {
                       // Takes the model out of the temporary chain. The chain and its
                       // SmallProblem are gone once the statement ends, so the returned model
                       // outlives the definitions it was built from.
                       return std::move(MeasuredChain(40, {5, 33}, false).model);
                   },
                   zeros},
        StagedCase{"ChainWithLimitsAndOneMarkerMoved",
                   [] { return std::move(MeasuredChain(40, {22}, true).model); }, zeros},
        StagedCase{"ChainMeasuredWhereItStands",
                   [] { return std::move(MeasuredChain(40, {}, false).model); }, zeros}),
    [](const ::testing::TestParamInfo<StagedCase>& info) { return std::string(info.param.name); });

TEST(KpSearchTest, SolveFindsTheMinimumThroughEveryStartMode) {
    for (int mode : {-2, -1, 0, 1, 2, 3, 4, 7}) {
        Slide slide(KhSysVarLimit::kBoth, -1, 1);
        KpSearch search(slide.model->root, &slide.model->desc);
        search.settings.gradientTolerance = 1e-9;
        search.settings.hardLimitWeight = 2000;
        KpDoubleVector v(2);
        v[0] = 0.9;
        double e = search.solve(v, mode, 3, 1e-4, KpKernelFamily::A);
        EXPECT_NEAR(v[0], 0.37, 1e-5) << "start mode " << mode;
        EXPECT_LT(e, 1e-9) << "start mode " << mode;
    }
}

// With two limits the tolerance is 1e-4 of the range of 10, that is 1e-3, so 9.9995, at 5e-4 from
// the limit, is critical. With an upper limit alone there is no range and 1e-4 holds as it is:
// 9.9995 is too far away, while 9.99995, at 5e-5, is critical.
TEST(KpSearchHelpersTest, CriticalToleranceIsARangeFractionForTwoLimits) {
    struct Case {
        int mode;
        double value;
        bool critical;
    } cases[] = {{KhSysVarLimit::kBoth, 9.9995, true},
                 {KhSysVarLimit::kUpper, 9.9995, false},
                 {KhSysVarLimit::kUpper, 9.99995, true},
                 {KhSysVarLimit::kBoth, 5.0, false}};
    for (const Case& c : cases) {
        Slide slide(c.mode, 0, 10);
        KpSearch search(slide.model->root, &slide.model->desc);
        KpSysVarDesc set(2);
        KpDoubleVector v(2);
        v[0] = c.value;
        search.markCritical(v, set, 1e-4);
        EXPECT_EQ(set.isActive(1), c.critical) << c.mode << " " << c.value;
    }
}

// The far end is approached to half the critical tolerance: 1e-4 of the range 10 is 1e-3, so the
// value lands 0.0005 inside the limit and is still within the critical zone there.
TEST(KpSearchHelpersTest, VariantTwoJumpsToTheFarEnd) {
    Slide slide(KhSysVarLimit::kBoth, 0, 10);
    KpSearch search(slide.model->root, &slide.model->desc);
    KpSysVarDesc set(2);
    set.activate(1);
    KpDoubleVector v(2);
    v[0] = 9.9999;
    search.moveFromLimits(v, set, 2, 1e-4);
    EXPECT_NEAR(v[0], 0.0005, 1e-12);
    // 5 is equally far from both limits, and the tie goes to the upper end.
    v[0] = 5;
    search.moveFromLimits(v, set, 2, 1e-4);
    EXPECT_NEAR(v[0], 9.9995, 1e-12);
    // Variant 1 instead brings the value to the middle of its range, here from 9.9995 to 5.
    search.moveFromLimits(v, set, 1, 1e-4);
    EXPECT_EQ(v[0], 5.0);
}

// push returns the new node, which setResult then fills in, so the call to pickBest goes through
// the newest node, whose error is NaN. It must not win merely by being looked at first, and of the
// two errors of 0.5 the one pushed first must be kept.
TEST(KpSearchHelpersTest, PickBestPrefersTheEarliestOfEqualErrors) {
    KpDoubleVector a(1), b(1), c(1), out(1);
    a[0] = 1, b[0] = 2, c[0] = 3;
    KpSearchNode* list = KpSearchNode::push(nullptr, a, "");
    list->setResult(a, 0.5);
    list = KpSearchNode::push(list, b, "");
    list->setResult(b, 0.5);
    list = KpSearchNode::push(list, c, "");
    list->setResult(c, NAN);
    EXPECT_EQ(list->pickBest(out), 0.5);
    EXPECT_EQ(out[0], 1.0);
    KpSearchNode::freeList(list);
}

struct MethodCase {
    const char* name;
    int method;
    double tolerance; // how near the step must come to the minimum at 0.37
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const MethodCase& c, std::ostream* os) {
    *os << c.name;
}

class KpLineSearchTest : public ::testing::TestWithParam<MethodCase> {};

// Variable 2 is held at 0, which adds a constant 0.04 to the error and leaves the minimum along
// the line at 0.37. The slope handed in is the derivative of (t - 0.37)^2 at t = 0, that is -0.74.
// step goes in as the trial step and comes out as the step taken.
TEST_P(KpLineSearchTest, StepsTowardsTheMinimumAlongTheLine) {
    Slide slide;
    slide.model->desc.deactivate(2);
    KpSearch search(slide.model->root, &slide.model->desc);
    search.method = GetParam().method;
    search.settings.lineTolerance = 1e-6;
    search.settings.stepTolerance = 1e-9;
    KpDoubleVector v(2), d(2);
    d[0] = 1;
    double e0 = KpMeanSquareError(slide.model->root, v, slide.model->desc, nullptr, 0, 0);
    double step = 0.1;
    search.lineSearch(KpKernelFamily::A, v, d, e0, step, -2 * 0.37, 0.37, 0, nullptr);
    EXPECT_NEAR(step, 0.37, GetParam().tolerance);
    // The values began at 0 and the direction is 1, so the first value must equal the step itself.
    EXPECT_DOUBLE_EQ(v[0], step); // the values are left at the step taken
    EXPECT_EQ(search.lineSearchCount, 1);
}

TEST_P(KpLineSearchTest, AnErrorWithoutLowerBoundEndsWithinTheEvaluationCap) {
    Slide slide;
    slide.model->desc.deactivate(2);
    KpSearch search(slide.model->root, &slide.model->desc);
    search.method = GetParam().method;
    search.settings.lineTolerance = 1e-6;
    KpDoubleVector v(2), d(2), prior(2);
    d[0] = 1;
    // A negative prior factor makes the error fall for ever along the line.
    double e0 = KpMeanSquareError(slide.model->root, v, slide.model->desc, &prior, 0, -10);
    // On such a curve a method that widens its step until the error rises would never stop by
    // itself. The evaluation cap has to end it, before the step or the values overflow to infinity
    // or NaN.
    double step = 0.1;
    search.lineSearch(KpKernelFamily::A, v, d, e0, step, -0.74, 0.37, -10, &prior);
    EXPECT_TRUE(std::isfinite(step));
    EXPECT_TRUE(std::isfinite(v[0]));
    EXPECT_LE(search.errorEvaluationCount, KpSearch::kMaxLineEvaluations + 9);
}

// The tolerances follow how each method works. Those that use the parabola or the slope hit a
// quadratic's minimum almost exactly, while bracketing methods stop at the width of their bracket.
// Backtracking only looks for a step that lowers the error enough: it takes min(0.1, 0.37) = 0.1,
// which is 0.27 from the minimum and so within 0.3.
INSTANTIATE_TEST_SUITE_P(
    Methods, KpLineSearchTest,
    ::testing::Values(MethodCase{"Golden", KpSearch::kGolden, 1e-4},
                      MethodCase{"ExpandParabola", KpSearch::kExpandParabola, 1e-9},
                      MethodCase{"Parabola", KpSearch::kParabola, 1e-9},
                      MethodCase{"Slope", KpSearch::kSlope, 1e-9},
                      MethodCase{"Brent", KpSearch::kBrent, 1e-4},
                      MethodCase{"Backtrack", KpSearch::kBacktrack, 0.3}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return info.param.name; });

TEST(KpLineSearchTest, BacktrackingStartsAtTheShorterOfTenthAndDirectionLength) {
    for (double norm : {0.05, 5.0}) {
        Slide slide;
        KpSearch search(slide.model->root, &slide.model->desc);
        search.method = KpSearch::kBacktrack;
        KpDoubleVector v(2), d(2);
        d[0] = 1;
        double e0 = KpMeanSquareError(slide.model->root, v, slide.model->desc, nullptr, 0, 0);
        // Deliberately absurd: backtracking chooses its own first step, so the one handed in must
        // have no effect.
        double step = 99;
        search.lineSearch(KpKernelFamily::A, v, d, e0, step, -0.74, norm, 0, nullptr);
        // At 0.1 the part of the error along x falls from 0.1369 to 0.0729, and at 0.05 to 0.1024,
        // so neither first step is shortened.
        EXPECT_DOUBLE_EQ(step, std::min(0.1, norm)); // the full step passes
    }
}

// A search without a model is enough here, as only the counters are used.
TEST(KpSearchTest, StatisticsAreReportedAndReset) {
    KpSearch search;
    search.lineSearchCount = 3;
    search.concaveDownEvaluationCount = 12;
    testing::internal::CaptureStderr();
    search.printStatistics();
    // Compared character by character, with the padding and the spelling of the labels, so any
    // change to the printed text must be made here as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "1D searches:              3\n"
                                                      "mean square error calls:  0\n"
                                                      "concave up occurances:    0\n"
                                                      "concave up mse calls:     0\n"
                                                      "concave down occurances:  0\n"
                                                      "concave down mse calls:   12\n");
    // Printing also clears the counters, so the next report starts from zero.
    EXPECT_EQ(search.lineSearchCount, 0);
    EXPECT_EQ(search.concaveDownEvaluationCount, 0);
}

} // namespace

namespace {

// Five bodies in a chain, each turned by one variable, so that variable k belongs to the bone on
// level k.
TEST(KpSearchHelpersTest, ACriticalVariableIsSearchedWithTheTwoBonesAboveIt) {
    SmallProblem p(5);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{6, 1}});
    p.body("B", "A", 0, 1, 0, {{6, 2}});
    p.body("C", "B", 0, 1, 0, {{6, 3}});
    p.body("D", "C", 0, 1, 0, {{6, 4}});
    p.body("E", "D", 0, 1, 0, {{6, 5}});
    p.real("E", 1, 0, 0);
    SolverModel model(p.probDef, p.bodyDef, p.limits);
    EXPECT_EQ(KpBoneListTopLevel(model.desc.boneList(5)), 5);
    EXPECT_EQ(KpBoneListTopLevel(model.desc.boneList(1)), 1);
    KpSysVarDesc critical(5), adjusted(5);
    // The deeper variable is activated first, so the order of activation cannot explain the choice
    // of variable 2.
    critical.activate(5);
    critical.activate(2);
    testing::internal::CaptureStderr();
    // Variable 2 sits higher in the tree, so it is chosen first; near the root the whole chain
    // is adjusted.
    EXPECT_EQ(pickCriticalVariable(model.desc, critical, adjusted, 1), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Variable 2 critical.\nVariables being adjusted include :   1  2\n");
    // With variable 2 gone, 5 is chosen and adjusted along with the variables of the two bones
    // above it, 3 and 4. The set still holds 1 and 2 from the first call, so the function must
    // empty it before filling it.
    critical.deactivate(2);
    EXPECT_EQ(pickCriticalVariable(model.desc, critical, adjusted, 0), 5);
    EXPECT_EQ(activeIds(adjusted), (std::vector<int>{3, 4, 5}));
}

} // namespace

namespace {

// Each candidate start is searched on its own, so the number of candidates decides how much work a
// start mode costs. The last mode lies beyond the others and must still give one candidate.
TEST(KpSearchTest, StartModesMakeTheirCandidates) {
    struct Case {
        int mode;
        int candidates;
    } cases[] = {{-2, 2}, {-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 1}};
    for (const Case& c : cases) {
        Slide slide(KhSysVarLimit::kBoth, -1, 1);
        KpSearch search(slide.model->root, &slide.model->desc);
        search.settings.gradientTolerance = 1e-9;
        int stages = 0; // the model has one level, so one stage per candidate
        search.stageCallbackData = &stages;
        search.stageCallback = [](KpSearch*, void* data, double) { ++*static_cast<int*>(data); };
        KpDoubleVector v(2);
        search.solve(v, c.mode, 7, 1e-4, KpKernelFamily::A);
        EXPECT_EQ(stages, c.candidates) << "start mode " << c.mode;
    }
}

// The one-dimensional methods on chosen error curves: a fixed marker slides along X with the
// values, and its target sets the curve E(t) = (t - target)^2.
struct LineCase {
    const char* name;
    int method;
    double target;
    double step;      // the trial step handed in
    double tolerance; // lineTolerance for method 0, stepTolerance otherwise
    double expected;  // the step taken
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class KpLineSearchEdgeTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(KpLineSearchEdgeTest, TakesTheExpectedStep) {
    const LineCase& c = GetParam();
    Slide slide;
    slide.model->desc.deactivate(2);
    // Moves the target onto the X axis, replacing the one from Slide, so the curve has no constant
    // part and falls to exactly 0.
    slide.model->table.byId(1)->target = {c.target, 0, 0};
    KpSearch search(slide.model->root, &slide.model->desc);
    search.method = c.method;
    // Both tolerances get the case's value, as a method reads the one that concerns it.
    search.settings.lineTolerance = c.tolerance;
    search.settings.stepTolerance = c.tolerance;
    KpDoubleVector v(2), d(2);
    d[0] = 1;
    double e0 = KpMeanSquareError(slide.model->root, v, slide.model->desc, nullptr, 0, 0);
    double step = c.step;
    // The slope is the exact derivative at 0. For a target of -1 it is +2, so the line leads
    // uphill from the start and no step along it can improve the error.
    search.lineSearch(KpKernelFamily::A, v, d, e0, step, -2 * c.target, 1.0, 0, nullptr);
    EXPECT_NEAR(step, c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KpLineSearchEdgeTest,
    ::testing::Values(
        // A better first step whose widened bracket is within the tolerance: back to 0.
        LineCase{"GoldenTinyBracketReturnsZero", KpSearch::kGolden, 0.01, 0.01, 1.0, 0.0},
        // Every halved step is worse than the start (the minimum lies behind it): 1.5, 0.75,
        // ... down to 0.09375, at most a third of the step tolerance, and half of that is taken.
        LineCase{"ExpandHalvesDownToTheTolerance", KpSearch::kExpandParabola, -1.0, 1.0, 0.3,
                 0.046875},
        // Errors 1, 0, 1 at 0, h, 2h: the parabola's vertex is h.
        LineCase{"ParabolaThroughThreePoints", KpSearch::kParabola, 0.5, 0.5, 0.0, 0.5},
        // The minimum at 1e-20 gives a step below 1e-14, which is raised to it.
        LineCase{"SlopeStepAtLeastTheFloor", KpSearch::kSlope, 1e-20, 1.0, 0.0, 1e-14}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

} // namespace
