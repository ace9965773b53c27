// System-variable descriptions (active set, limits, guides, copies) and search parameters.
#include "solver/KpSysVarDesc.h"

#include <cmath>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "SolverFixtures.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhSysVarLimits.h"

namespace {

std::vector<int> activeList(const KpSysVarDesc& d) {
    std::vector<int> out;
    for (int k = 0; k < d.activeCount; ++k)
        out.push_back(static_cast<int>(d.activeList[k]));
    return out;
}

TEST(KpSysVarDescTest, ActivationKeepsTheListSortedAndPositionsInStep) {
    KpSysVarDesc d(8);
    d.activate(2);
    d.activate(7);
    d.activate(5);
    EXPECT_EQ(activeList(d), (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(d.position[1], 1);
    EXPECT_EQ(d.position[4], 2);
    EXPECT_EQ(d.position[6], 3);
    d.deactivate(2);
    EXPECT_EQ(activeList(d), (std::vector<int>{4, 6}));
    EXPECT_EQ(d.position[4], 1);
    EXPECT_EQ(d.position[6], 2);
    EXPECT_EQ(d.position[1], 0);

    d.updateSelectedGuides();
    d.activate(5); // already active: nothing changes but the guides go stale
    EXPECT_EQ(d.activeCount, 2);
    EXPECT_EQ(d.selectedDirty, 1);

    d.enabled[0] = 0;
    d.invertActive();
    EXPECT_EQ(activeList(d), (std::vector<int>{1, 2, 3, 5, 7}));
}

TEST(KpSysVarDescTest, SetUpActivatesEveryVariableAndAppliesTheLimits) {
    SmallProblem p(3);
    // A record joins the list in front of the records of its id: the lower-only one comes last.
    p.limit(2, KhSysVarLimit::kLower, -0.5f, 0);
    p.limit(2, KhSysVarLimit::kBoth, -1, 1);
    KhSysVarLimit guide(3);
    guide.guideValue = 0.25f;
    guide.guideWeight = NAN;
    p.limits.addLimit(guide);

    KpSysVarDesc d;
    d.setUp(p.probDef, p.limits);
    EXPECT_EQ(activeList(d), (std::vector<int>{0, 1, 2}));
    EXPECT_STREQ(d.description[1], "v2");
    // The later lower-only record wins and keeps the earlier upper value in place.
    EXPECT_EQ(d.limitKind[1], KpSysVarDesc::kLowerOnly);
    EXPECT_EQ(d.lower[1], -0.5);
    EXPECT_EQ(d.upper[1], 1.0);
    EXPECT_EQ(d.lowerWeight[1], -1.0);

    d.updateSelectedGuides();
    ASSERT_EQ(d.selectedCount, 1); // a NaN weight counts as a guide, a 0 weight does not
    EXPECT_EQ(d.selectedGuides[0].id, 3);

    KhSysVarLimit back = d.limitOf(2);
    EXPECT_EQ(back.mode, +KhSysVarLimit::kLower);
    EXPECT_FLOAT_EQ(back.lower, -0.5f);
    EXPECT_FALSE(back.lowerWeightGiven);
}

TEST(KpSysVarDescTest, CopiesAreDeepAndSelfAssignmentIsSafe) {
    KpSysVarDesc d(3);
    d.activate(1);
    d.activate(3);
    d.setDescription(3, "knee");
    d.limitKind[2] = KpSysVarDesc::kUpperOnly;
    d.upper[2] = 2.0;
    d.upperWeight[2] = 5.0;
    KpSysVarDesc& alias = d;
    d = alias;
    EXPECT_EQ(activeList(d), (std::vector<int>{0, 2}));
    EXPECT_STREQ(d.description[2], "knee");

    KpSysVarDesc copy(d);
    d.setDescription(3, "elbow");
    EXPECT_STREQ(copy.description[2], "knee");
    EXPECT_EQ(copy.upper[2], 2.0);
    EXPECT_EQ(copy.upperWeight[2], 5.0);
    EXPECT_EQ(copy.lowerWeight[2], -1.0);
    EXPECT_EQ(activeList(copy), (std::vector<int>{0, 2}));
}

TEST(KpSearchParamsTest, SetReadsTheFourSettingsInOrder) {
    KpSearchParams params;
    const float settings[4] = {1e-5f, 2e-4f, 0.03f, 5e-5f};
    params.set(settings, 200);
    EXPECT_EQ(params.gradientTolerance, static_cast<double>(1e-5f));
    EXPECT_EQ(params.stepTolerance, static_cast<double>(2e-4f));
    EXPECT_EQ(params.initialStep, static_cast<double>(0.03f));
    EXPECT_EQ(params.lineTolerance, static_cast<double>(5e-5f));
    EXPECT_EQ(params.maxSearchesPerRestart, 200);
    EXPECT_EQ(params.hardLimitWeight, 2000.0);
    EXPECT_EQ(params.maxSearchesTotal, 0);

    // A body search parameters record holds the same four floats in that order.
    KhBodySearchData record;
    record.entry3 = 1e-5f;
    record.entry2 = 2e-4f;
    record.entry1 = 0.03f;
    record.entry4 = 5e-5f;
    KpSearchParams fromRecord;
    fromRecord.set(record, 200);
    EXPECT_EQ(fromRecord.gradientTolerance, params.gradientTolerance);
    EXPECT_EQ(fromRecord.initialStep, params.initialStep);
}

} // namespace

namespace {

TEST(KpSysVarDescTest, PrintsOneEntryPerVariable) {
    KpSysVarDesc d(3);
    d.activate(2);
    d.limitKind[1] = KpSysVarDesc::kBothLimits;
    d.lower[1] = -1;
    d.upper[1] = 1.5;
    d.setDescription(2, "Knee");
    d.limitKind[2] = KpSysVarDesc::kUpperOnly;
    d.upper[2] = 4;
    std::ostringstream os;
    d.printOn(os);
    EXPECT_EQ(os.str(), "3  1\n1  1  0  0  0\n2  1  1  1  2  -1  1.5  Knee\n3  1  0  0  1  4");
    EXPECT_EQ(d.printEntry(os, 0), -1);
    EXPECT_EQ(d.printEntry(os, 4), -1);
}

} // namespace
