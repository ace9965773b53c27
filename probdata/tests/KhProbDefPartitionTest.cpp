// Tests of the partitioning of a problem into independent groups of trees and of the
// extraction of one group's standalone definitions with their id tables.
#include "probdata/KhProbDefPartition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KhPDDTestUtil.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"

namespace {

// Copies the names in list order, which the tests compare as part of the result.
std::vector<std::string> namesOf(const KtList<KtStr>& list) {
    std::vector<std::string> names;
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        names.push_back(static_cast<const KtStr*>(c.data())->chars());
    return names;
}

// The three vectors run in parallel, with the group as the outer index. Marker and variable flags
// sit at id minus one, so {0, 1} marks id 2.
struct Partition {
    std::vector<std::vector<std::string>> bodies;
    std::vector<std::vector<int>> markers;
    std::vector<std::vector<int>> variables;
};

// Uses default body definitions and limits, so the grouping comes from the problem definition
// alone. The counts are checked with EXPECT because ASSERT cannot be used in a function that
// returns a value.
Partition partition(const KhProbDefData& def) {
    KtDArray<KtList<KtStr>> bodies;
    KtDArray<KtDArray<int>> markers, variables;
    KhPartitionProbDef(bodies, &markers, &variables, def, KhBodyDefData(), KhSysVarLimits());
    EXPECT_EQ(bodies.count(), markers.count());
    EXPECT_EQ(bodies.count(), variables.count());
    Partition p;
    for (int g = 0; g < bodies.count(); ++g) {
        p.bodies.push_back(namesOf(bodies[g]));
        p.markers.push_back(toVector(markers[g]));
        p.variables.push_back(toVector(variables[g]));
    }
    return p;
}

const char* const kWorld = KhReferenceSystemZero;

// A1 and C1 share variable 3, which ties the trees of A and C together. The roots are A, B and C
// at 0, 1 and 2. Group {B} has largest root 1 and the other has 2, so B comes first although A
// leads the array.
TEST(ProbDefPartitionTest, TreesSharingAVariableFormOneGroupOrderedByTheirLargestRoot) {
    PDDBuilder b;
    for (int id = 1; id <= 5; ++id)
        b.sysVar(id, "v");
    b.body("A", kWorld, 0, {1}).body("B", kWorld, 0, {2}).body("A1", "A", 0, {3});
    b.body("C", kWorld, 0, {4}).body("C1", "C", 0, {3, 5});
    b.real(1, "A").real(2, "B").real(3, "A1").real(4, "C1");

    const Partition p = partition(b.def);
    EXPECT_EQ(p.bodies, (std::vector<std::vector<std::string>>{{"B"}, {"A", "A1", "C", "C1"}}));
    EXPECT_EQ(p.markers, (std::vector<std::vector<int>>{{0, 1, 0, 0}, {1, 0, 1, 1}}));
    EXPECT_EQ(p.variables, (std::vector<std::vector<int>>{{0, 1, 0, 0, 0}, {1, 0, 1, 1, 1}}));

    const KtDArray<const KhPDDBodyMap*> roots = KhRootBodies(b.def);
    ASSERT_EQ(roots.count(), 3);
    // A link is stored once, in the row of the later root and the column of the earlier one. The
    // shared variable therefore shows at [2][0], while [0][2] and the diagonal stay 0.
    const KtDArray<KtDArray<int>> matrix = KhRootLinkMatrix(roots, b.def);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(matrix[i][k], i == 2 && k == 0 ? 1 : 0) << i << "," << k;
    }

    KtDArray<KtDArray<int>> table;
    // Row 0 lists the bodies on the world and row i + 1 the children of body i, as array indices.
    // Five bodies make six rows; row 4 belongs to C at index 3 and holds C1 at index 4.
    b.def.childTable(table);
    ASSERT_EQ(table.count(), 6);
    EXPECT_EQ(toVector(table[0]), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(toVector(table[1]), (std::vector<int>{2}));
    EXPECT_EQ(toVector(table[4]), (std::vector<int>{4}));
    // The parent's variables come before the child's, so C gives 4 and then C1 gives 3 and 5.
    EXPECT_EQ(toVector(KhTreeSysVars(b.def, 3, table)), (std::vector<int>{4, 3, 5}));
    // The result is a position among the roots, not a body index: C is root 2 but body 3. The
    // world has no root and gives -1.
    EXPECT_EQ(KhRootOfBody(b.def, roots, "C1"), 2);
    EXPECT_EQ(KhRootOfBody(b.def, roots, kWorld), -1);
}

// A pair inside one tree, or between a tree and the world, joins nothing. In the last case both
// ids of the pair still go to the group of B, although the second marker is on the world.
TEST(ProbDefPartitionTest, ArtificialPairsJoinTreesOnlyAcrossTrees) {
    struct Case {
        const char* first;
        const char* second;
        std::vector<std::vector<std::string>> bodies;
        std::vector<std::vector<int>> markers;
    } cases[] = {
        {"A", "A1", {{"A", "A1"}, {"B"}}, {{1, 1, 1, 0}, {0, 0, 0, 1}}},
        {"A1", "B", {{"A", "A1", "B"}}, {{1, 1, 1, 1}}},
        {"B", kWorld, {{"A", "A1"}, {"B"}}, {{0, 0, 1, 0}, {1, 1, 0, 1}}},
    };
    for (const Case& c : cases) {
        PDDBuilder b;
        b.sysVar(1, "x").sysVar(2, "y").sysVar(3, "z");
        // No two bodies share a variable, so only the pair can join the trees.
        b.body("A", kWorld, 0, {1}).body("A1", "A", 0, {2}).body("B", kWorld, 0, {3});
        b.pair(1, 2, c.first, c.second).real(3, "A").real(4, "B");
        // Artificial ids follow the real ones in the number space; the flags go by id.
        const Partition p = partition(b.def);
        EXPECT_EQ(p.bodies, c.bodies) << c.first << "-" << c.second;
        EXPECT_EQ(p.markers, c.markers) << c.first << "-" << c.second;
    }
}

// The extra group has no bodies but keeps full-length flag arrays. It also takes numbers that no
// marker uses: with markers 1, 2 and 4, number 3 is flagged there. Without leftover numbers there
// is no extra group.
TEST(ProbDefPartitionTest, MarkersNoGroupHoldsEndInOneMoreGroup) {
    struct Case {
        const char* what;
        PDDBuilder builder;
        std::vector<std::vector<std::string>> bodies;
        std::vector<std::vector<int>> markers;
        std::vector<std::vector<int>> variables;
    };
    std::vector<Case> cases(4);
    cases[0].what = "fix marker on the world";
    cases[0].builder.sysVar(1, "x").body("A", kWorld, 0, {1}).real(1, "A").fix(2, kWorld);
    cases[0].bodies = {{"A"}, {}};
    cases[0].markers = {{1, 0}, {0, 1}};
    cases[0].variables = {{1}, {0}};
    cases[1].what = "unused marker number";
    cases[1].builder.body("A", kWorld).real(1, "A").real(2, "A").real(4, "A");
    cases[1].bodies = {{"A"}, {}};
    cases[1].markers = {{1, 1, 0, 1}, {0, 0, 1, 0}};
    cases[1].variables = {{}, {}};
    cases[2].what = "no markers";
    cases[2].builder.body("A", kWorld).body("B", kWorld);
    cases[2].bodies = {{"A"}, {"B"}};
    cases[2].markers = {{}, {}};
    cases[2].variables = {{}, {}};
    // The expected vectors stay empty here: no bodies and no markers give no groups.
    cases[3].what = "nothing at all";
    for (const Case& c : cases) {
        const Partition p = partition(c.builder.def);
        EXPECT_EQ(p.bodies, c.bodies) << c.what;
        EXPECT_EQ(p.markers, c.markers) << c.what;
        EXPECT_EQ(p.variables, c.variables) << c.what;
    }

    KtDArray<KtList<KtStr>> bodies;
    KtDArray<KtDArray<int>> flags;
    // Without an array for the variable flags, no groups are produced, even though marker flags
    // are asked for.
    KhPartitionProbDef(bodies, &flags, nullptr, cases[0].builder.def, KhBodyDefData(),
                       KhSysVarLimits());
    EXPECT_EQ(bodies.count(), 0);
    EXPECT_EQ(flags.count(), 0);
}

// L1 and L2 are each other's parent, and Orphan names a parent that does not exist. Marker 2 on L1
// falls to the extra group, while the pair follows A, the one end that has a root.
TEST(ProbDefPartitionTest, BodiesWhoseParentsNeverReachTheWorldBelongToNoGroup) {
    PDDBuilder b;
    b.body("A", kWorld).body("L1", "L2").body("L2", "L1").body("Orphan", "Missing");
    b.real(1, "A").real(2, "L1").pair(3, 4, "L2", "A");
    const Partition p = partition(b.def);
    EXPECT_EQ(p.bodies, (std::vector<std::vector<std::string>>{{"A"}, {}}));
    EXPECT_EQ(p.markers, (std::vector<std::vector<int>>{{1, 0, 1, 1}, {0, 1, 0, 0}}));
    const KtDArray<const KhPDDBodyMap*> roots = KhRootBodies(b.def);
    // The walk up from L1 goes round the cycle, so it must end by itself and give -1.
    EXPECT_EQ(KhRootOfBody(b.def, roots, "L1"), -1);
    EXPECT_EQ(KhRootOfBody(b.def, roots, "Orphan"), -1);
}

// Both tables are indexed by number minus one, and 0 means not taken over. Entry 3 holds 1, so old
// number 4 becomes new 1; entry 1 holds 2, so old 2 becomes new 2. That gives {4, 2}.
TEST(ProbDefPartitionTest, InvertingAnIdTable) {
    KtArray<int> oldToNew;
    oldToNew.resize(5, 0);
    oldToNew[1] = 2;
    oldToNew[3] = 1;
    oldToNew[4] = 7; // beyond the new count: ignored
    EXPECT_EQ(toVector(KhInvertIdTable(oldToNew, 2)), (std::vector<int>{4, 2}));
    EXPECT_EQ(KhInvertIdTable(oldToNew, 0).count(), 0);
}

// Bodies in array order A, B1, B with B1 a child of B; group {B, B1} uses variables 4 and 9.
class ExtractGroupTest : public ::testing::Test {
protected:
    PDDBuilder b;
    KhBodyDefData bodyDef;
    KhSysVarLimits limits;

    void SetUp() override {
        for (int id = 1; id <= 9; ++id)
            b.sysVar(id, ("v" + std::to_string(id)).c_str());
        // B1 stands before its parent B, so array order differs from tree order and the test can
        // tell them apart.
        b.body("A", kWorld, 1, {1}).body("B1", "B", 2, {9}).body("B", kWorld, 3, {4, 9});
        b.real(1, "A").real(2, "B1").real(3, "B").pair(4, 5, "B", "B1");
        for (const char* name : {"A", "B1", "B"}) {
            KhBDBody body;
            body.name = name;
            // Gives each body its own length. For a one-letter name the second character is the
            // terminating zero and adds nothing.
            body.typeOneLength = float(name[0]) + float(name[1]);
            bodyDef.addBody(body);
        }
        // x equals the old id, so a marker can still be recognised after renumbering.
        for (int id = 1; id <= 3; ++id)
            bodyDef.addRealMarker(KhBDMarker(id, float(id), 0, 0));
        bodyDef.addArtificialPair(KhBDMarker(4, 4, 0, 0), KhBDMarker(5, 5, 0, 0));
        limits.setLowerLimit(1, -1);
        limits.setLowerLimit(4, -4);
        limits.setUpperLimit(9, 9);
    }
};

TEST_F(ExtractGroupTest, TheGroupBecomesAStandaloneProblemNumberedFromOne) {
    KtDArray<KtList<KtStr>> groups;
    KtDArray<KtDArray<int>> markerFlags, variableFlags;
    KhPartitionProbDef(groups, &markerFlags, &variableFlags, b.def, bodyDef, limits);
    ASSERT_EQ(groups.count(), 2);
    EXPECT_EQ(namesOf(groups[1]), (std::vector<std::string>{"B", "B1"}));

    KhProbDefBodyIndex index(b.def, bodyDef, limits);
    KhProbDefData def;
    KhBodyDefData outBodyDef;
    KhSysVarLimits outLimits;
    KtArray<int> markerNewToOld, variableNewToOld;
    KhExtractProbDefGroup(index, def, outBodyDef, outLimits, markerNewToOld, variableNewToOld,
                          groups[1], markerFlags[1], variableFlags[1]);

    // Extraction reorders the group's name list in place, from tree order to the array order of
    // the source definition.
    EXPECT_EQ(namesOf(groups[1]), (std::vector<std::string>{"B1", "B"}));
    EXPECT_EQ(idsOf(def.sysVars), (std::vector<int>{1, 2}));
    EXPECT_EQ(def.sysVars[0]->description, "v4");
    // Old variables 4 and 9 become 1 and 2. The table holds the old number at the new number minus
    // one.
    EXPECT_EQ(toVector(variableNewToOld), (std::vector<int>{4, 9}));
    ASSERT_EQ(def.bodyMaps.count(), 2);
    EXPECT_EQ(def.bodyMaps[0]->name, "B1");
    // B1 used variable 9, now 2, and B used 4 and 9, now 1 and 2; references are renumbered along
    // with the variables.
    EXPECT_EQ(toVector(def.bodyMaps[0]->sysVars()), (std::vector<int>{2}));
    EXPECT_EQ(toVector(def.bodyMaps[1]->sysVars()), (std::vector<int>{1, 2}));
    EXPECT_EQ(idsOf(def.realMarkers), (std::vector<int>{1, 2}));
    EXPECT_EQ(def.realMarkers[0]->body, "B1");
    ASSERT_EQ(def.artificialMarkers.count(), 1);
    // Real markers 2 and 3 take the new ids 1 and 2, then the pair 4 and 5 takes 3 and 4.
    EXPECT_EQ(def.artificialMarkers[0]->id, 3);
    EXPECT_EQ(def.artificialMarkers[0]->secondId, 4);
    EXPECT_EQ(toVector(markerNewToOld), (std::vector<int>{2, 3, 4, 5}));

    ASSERT_EQ(outBodyDef.bodies.count(), 2);
    EXPECT_EQ(outBodyDef.bodies[0]->name, "B1");
    EXPECT_EQ(outBodyDef.bodies[1]->name, "B");
    EXPECT_EQ(idsOf(outBodyDef.realMarkers), (std::vector<int>{1, 2}));
    // New marker 1 still has the position of old marker 2.
    EXPECT_EQ(outBodyDef.realMarkers[0]->x, 2);
    EXPECT_EQ(idsOf(outBodyDef.artificialMarkers), (std::vector<int>{3, 4}));

    // The limit on variable 1 belongs to the other group and is left out. The limits of 4 and 9
    // move to 1 and 2.
    ASSERT_EQ(outLimits.limits.count(), 2);
    ASSERT_NE(outLimits.findLimit(1), nullptr);
    EXPECT_EQ(outLimits.findLimit(1)->lower, -4);
    ASSERT_NE(outLimits.findLimit(2), nullptr);
    EXPECT_EQ(outLimits.findLimit(2)->upper, 9);

    // The other group, extracted with the same index.
    KhProbDefData first;
    KhBodyDefData firstBodyDef;
    KhSysVarLimits firstLimits;
    // The two id tables still hold the first group's entries here and must be replaced, not
    // extended.
    KhExtractProbDefGroup(index, first, firstBodyDef, firstLimits, markerNewToOld, variableNewToOld,
                          groups[0], markerFlags[0], variableFlags[0]);
    EXPECT_EQ(toVector(variableNewToOld), (std::vector<int>{1}));
    EXPECT_EQ(toVector(markerNewToOld), (std::vector<int>{1}));
    EXPECT_EQ(firstLimits.findLimit(1)->lower, -1);
    EXPECT_EQ(firstBodyDef.bodies.count(), 1);
}

} // namespace
