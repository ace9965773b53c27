// Planning the save of member files that include sub-files, on real files: data read back
// through the includes is no change in any record order; the file's own records changed keep
// the INCLUDE entries and write only those records; a changed included record, or own edits
// that would shift the included records' ids, ask for a file without INCLUDE entries; removed
// included records stay supplied, named; each for problem definitions, body definitions and
// limits.
#include <gtest/gtest.h>

#include <string>

#include "editor/ProbSpecIncludes.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

using testsupport::ScratchDir;

// Weight is 1 for every marker made here, so the records differ only in id and body, and the
// counts in the tests can be traced back to one file or the other.
void addRealMarker(KhProbDefData& def, int id, const char* body) {
    KhPDDRealMarker marker;
    marker.id = id;
    marker.weight = 1.0f;
    marker.body = body;
    def.addRealMarker(marker);
}

// main.pdf: system variables 1 and 2, the body "thigh" and real markers 1 and 2, including
// sub.pdf with one system variable, the body "arm" and one real marker.
struct ProbDefIncludes : ::testing::Test {
    ScratchDir scratch;
    std::string mainPath, subPath;
    KhProbDefData merged; // what loading main.pdf gives, and so what the model generates

    void SetUp() override {
        KtDefaultMessageList.clear();
        mainPath = scratch.file("main.pdf");
        subPath = scratch.file("sub.pdf");
        // Both files number their records from 1. When main.pdf is read through its include, the
        // own records come first and the included ones are numbered on after them: hip stays 1,
        // knee stays 2 and shoulder, 1 in sub.pdf, becomes 3. The tests look variables up by these
        // merged ids.
        KhProbDefData sub;
        sub.sysVars.append(new KhPDDSysVar(1, KtStr("shoulder")));
        sub.addBodyMap(KtStr("arm"), KtStr(KhReferenceSystemZero), 5);
        addRealMarker(sub, 1, "arm");
        ASSERT_TRUE(sub.writeFile(subPath.c_str()));
        KhProbDefData own;
        own.sysVars.append(new KhPDDSysVar(1, KtStr("hip")));
        own.sysVars.append(new KhPDDSysVar(2, KtStr("knee")));
        own.addBodyMap(KtStr("thigh"), KtStr(KhReferenceSystemZero), 1);
        addRealMarker(own, 1, "thigh");
        addRealMarker(own, 2, "thigh");
        own.addInclude(KtStr(subPath.c_str()), KtStr(""), 0, -1);
        ASSERT_TRUE(own.writeFile(mainPath.c_str()));
        // Both files have to be on disk by now, because this read follows the include. An empty
        // message list and the counts 2 + 1 = 3 then show that the records of both files arrived.
        merged.readFile(mainPath.c_str(), true);
        ASSERT_FALSE(KtDefaultMessageList.hasMessages());
        ASSERT_EQ(merged.sysVars.count(), 3);
        ASSERT_EQ(merged.realMarkers.count(), 3);
    }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(ProbDefIncludes, theMergedDataInAnyRecordOrderIsNoChange) {
    EXPECT_EQ(PlanProbDefSave(mainPath.c_str(), merged).outcome, IncludePlan::Unchanged);
    KhProbDefData reordered(merged);
    // The swaps move positions only, as the variables carry their ids with them: shoulder, id 3,
    // now stands first and hip, id 1, last. An included record ahead of the own ones must still be
    // matched to its file, so the comparison cannot go by index.
    std::swap(reordered.sysVars[0], reordered.sysVars[2]);
    std::swap(reordered.bodyMaps[0], reordered.bodyMaps[1]);
    std::swap(reordered.realMarkers[0], reordered.realMarkers[2]);
    EXPECT_EQ(PlanProbDefSave(mainPath.c_str(), reordered).outcome, IncludePlan::Unchanged);
}

TEST_F(ProbDefIncludes, anOwnRecordChangedKeepsTheIncludeAndWritesOnlyOwnRecords) {
    // Read before anything is saved, so that the comparison further down can show that writing
    // main.pdf leaves sub.pdf as it was.
    const std::string subBefore = testsupport::readWhole(subPath);
    KhProbDefData edited(merged);
    edited.findSysVarById(2)->description = "ankle";
    IncludePlan plan = PlanProbDefSave(mainPath.c_str(), edited);
    ASSERT_EQ(plan.outcome, IncludePlan::KeepIncludes);
    ASSERT_TRUE(plan.keepProbDef);
    // The merged data has 3 variables, 2 bodies and 3 markers. Taking away the one of each that
    // sub.pdf supplies leaves 2, 1 and 2. If the included ones were written too, the next read
    // would bring them in a second time.
    EXPECT_EQ(plan.keepProbDef->includes.count(), 1);
    EXPECT_EQ(plan.keepProbDef->sysVars.count(), 2);
    EXPECT_EQ(plan.keepProbDef->bodyMaps.count(), 1);
    EXPECT_EQ(plan.keepProbDef->realMarkers.count(), 2);
    EXPECT_TRUE(plan.stillSupplied.empty());

    ASSERT_TRUE(plan.keepProbDef->writeFile(mainPath.c_str()));
    EXPECT_NE(testsupport::readWhole(mainPath).find("INCLUDE {"), std::string::npos);
    EXPECT_EQ(testsupport::readWhole(subPath), subBefore);
    // Planning once more against the file just written closes the circle: own records plus include
    // must read back as hip, ankle and shoulder.
    EXPECT_EQ(PlanProbDefSave(mainPath.c_str(), edited).outcome, IncludePlan::Unchanged)
        << "the written file reads back as the edited data";
}

TEST_F(ProbDefIncludes, aChangedIncludedRecordAsksNamingTheIncludedFile) {
    KhProbDefData edited(merged);
    // Id 3 is shoulder, which comes from sub.pdf. The own records of main.pdf cannot carry this
    // change while the include stays, so the plan asks and names the file concerned.
    edited.findSysVarById(3)->description = "elbow";
    IncludePlan plan = PlanProbDefSave(mainPath.c_str(), edited);
    EXPECT_EQ(plan.outcome, IncludePlan::AskToFlatten);
    EXPECT_EQ(std::string(plan.changedInclude.charsOrEmpty()), subPath);
}

TEST_F(ProbDefIncludes, anOwnAdditionThatShiftsTheIncludedIdsAsks) {
    // The included system variable follows the file's own; one more own variable would move
    // it, so the text could not give the edited data.
    KhProbDefData edited(merged);
    // With three own variables a read would number ankle 3 and shoulder 4, while the edited data
    // has shoulder at 3 and ankle at 4.
    edited.sysVars.append(new KhPDDSysVar(4, KtStr("ankle")));
    EXPECT_EQ(PlanProbDefSave(mainPath.c_str(), edited).outcome, IncludePlan::AskToFlatten);
}

TEST_F(ProbDefIncludes, anIncludedRecordRemovedStaysSuppliedByItsFile) {
    KhProbDefData edited(merged);
    // The last of the three markers is the one on the arm, supplied by sub.pdf. Dropping it from
    // the data does not drop it from a file that is still included, so the plan keeps the INCLUDE
    // entry for the own edit below and lists sub.pdf as still supplying records.
    edited.removeLastRealMarker();
    edited.findSysVarById(1)->description = "pelvis";
    IncludePlan plan = PlanProbDefSave(mainPath.c_str(), edited);
    ASSERT_EQ(plan.outcome, IncludePlan::KeepIncludes);
    ASSERT_EQ(plan.stillSupplied.size(), 1u);
    EXPECT_EQ(std::string(plan.stillSupplied[0].charsOrEmpty()), subPath);
}

TEST_F(ProbDefIncludes, aFileWithoutIncludesComparesAsAWhole) {
    KhProbDefData plain(merged);
    ASSERT_TRUE(plain.writeFile(mainPath.c_str()));
    EXPECT_EQ(PlanProbDefSave(mainPath.c_str(), plain).outcome, IncludePlan::Unchanged);
    // The same kind of swap that is no change with an include present counts as one here: without
    // includes, the order of the records matters.
    std::swap(plain.sysVars[0], plain.sysVars[1]);
    EXPECT_EQ(PlanProbDefSave(mainPath.c_str(), plain).outcome, IncludePlan::Changed);
}

TEST_F(ProbDefIncludes, aFileThatDoesNotReadBackIsChangedAndNoted) {
    // The text ends after its second line, so there is no data to compare with. The plan must then
    // report a change, not Unchanged, and set readFailed so that the caller can tell this from an
    // ordinary edit.
    ASSERT_TRUE(testsupport::writeWhole(mainPath, "Kyn Problem Definition File\nv7.00\n"));
    IncludePlan plan = PlanProbDefSave(mainPath.c_str(), merged);
    EXPECT_EQ(plan.outcome, IncludePlan::Changed);
    EXPECT_TRUE(plan.readFailed);
}

// main.lmt: limits of variables 1 and 2, including sub.lmt with the limit of variable 3.
struct LimitsIncludes : ::testing::Test {
    ScratchDir scratch;
    std::string mainPath, subPath;
    KhSysVarLimits merged;

    // Only the upper side is in force, and the callers pass an upper value equal to the id, so a
    // limit that turned up under the wrong variable would show.
    static KhSysVarLimit limit(int id, float upper) {
        KhSysVarLimit l(id);
        l.mode = KhSysVarLimit::kUpper;
        l.upper = upper;
        return l;
    }
    void SetUp() override {
        KtDefaultMessageList.clear();
        mainPath = scratch.file("main.lmt");
        subPath = scratch.file("sub.lmt");
        KhSysVarLimits sub;
        sub.addLimit(limit(3, 3.0f));
        ASSERT_TRUE(sub.writeFile(subPath.c_str()));
        KhSysVarLimits own;
        own.addLimit(limit(1, 1.0f));
        own.addLimit(limit(2, 2.0f));
        own.addInclude(subPath.c_str(), 0);
        ASSERT_TRUE(own.writeFile(mainPath.c_str()));
        ASSERT_TRUE(merged.readFile(mainPath.c_str(), true));
        ASSERT_FALSE(KtDefaultMessageList.hasMessages());
        // The limit written as 3 in sub.lmt is found as 3 after the merge: unlike the problem
        // definition's variables, it is not numbered on after the own entries.
        ASSERT_NE(merged.findLimit(3), nullptr);
    }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(LimitsIncludes, ownChangesKeepTheIncludeAndIncludedChangesAsk) {
    EXPECT_EQ(PlanLimitsSave(mainPath.c_str(), merged).outcome, IncludePlan::Unchanged);

    KhSysVarLimits ownEdit(merged);
    ownEdit.setUpperLimit(2, 2.5f);
    IncludePlan plan = PlanLimitsSave(mainPath.c_str(), ownEdit);
    ASSERT_EQ(plan.outcome, IncludePlan::KeepIncludes);
    EXPECT_EQ(plan.keepLimits->includes.count(), 1);
    EXPECT_EQ(plan.keepLimits->limits.count(), 2);
    // Limit 3 has to be absent from the records to write, since the INCLUDE entry already brings
    // it in.
    EXPECT_EQ(plan.keepLimits->findLimit(3), nullptr);

    KhSysVarLimits includedEdit(merged);
    // This starts again from the merged data, so the own edit of variable 2 plays no part and the
    // change from 3 to 4 in the included limit alone leads to the question.
    includedEdit.setUpperLimit(3, 4.0f);
    plan = PlanLimitsSave(mainPath.c_str(), includedEdit);
    EXPECT_EQ(plan.outcome, IncludePlan::AskToFlatten);
    EXPECT_EQ(std::string(plan.changedInclude.charsOrEmpty()), subPath);
}

// main.bdf: the body "thigh" with its markers 1 and 2, including sub.bdf with the body "arm"
// and its marker.
TEST(BodyDefIncludes, ownChangesKeepTheIncludeAndIncludedChangesAsk) {
    // There is no fixture here, so the shared message list is cleared by hand at both ends.
    KtDefaultMessageList.clear();
    ScratchDir scratch;
    const std::string mainPath = scratch.file("main.bdf"), subPath = scratch.file("sub.bdf");
    // Body definitions are written, read and planned against a problem definition. This one
    // describes the merged state, with both bodies and with markers 1 and 2 on the thigh and 3 on
    // the arm.
    KhProbDefData probDef;
    probDef.addBodyMap(KtStr("thigh"), KtStr(KhReferenceSystemZero), 1);
    probDef.addBodyMap(KtStr("arm"), KtStr(KhReferenceSystemZero), 2);
    for (int id = 1; id <= 3; ++id)
        addRealMarker(probDef, id, id < 3 ? "thigh" : "arm");

    KhBodyDefData sub;
    KhBDBody arm;
    arm.name = "arm";
    sub.addBody(arm);
    // As in the problem definitions, the included file counts from 1. Its marker is the third one
    // after the merge, behind the two of the thigh.
    sub.addRealMarker(KhBDMarker(1, 0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(sub.writeFile(subPath.c_str(), &probDef));
    KhBodyDefData own;
    KhBDBody thigh;
    thigh.name = "thigh";
    own.addBody(thigh);
    own.addRealMarker(KhBDMarker(1, 1.0f, 0.0f, 0.0f));
    own.addRealMarker(KhBDMarker(2, 2.0f, 0.0f, 0.0f));
    own.includes.append(new KhBodyDefInclude{KtStr(subPath.c_str()), KtStr()});
    ASSERT_TRUE(own.writeFile(mainPath.c_str(), &probDef));
    KhBodyDefData merged;
    // Differences from the problem definition are not to count as errors in this read. Other
    // messages may remain, which is why the check below asks only about an error and the list is
    // cleared afterwards.
    merged.mismatchIsError = false;
    merged.readFile(mainPath.c_str(), &probDef, true);
    // The merged data gives up its pointer to the problem definition, which the planning calls
    // receive as an argument of their own.
    merged.probDef = nullptr;
    ASSERT_FALSE(KtDefaultMessageList.newestIsError());
    KtDefaultMessageList.clear();
    ASSERT_EQ(merged.bodies.count(), 2);
    ASSERT_EQ(merged.realMarkers.count(), 3);

    EXPECT_EQ(PlanBodyDefSave(mainPath.c_str(), merged, probDef).outcome, IncludePlan::Unchanged);

    KhBodyDefData ownEdit(merged);
    // Index 1 is the second thigh marker, an own record, whose x goes from 2 to 2.5.
    ownEdit.realMarkers[1]->x = 2.5f;
    IncludePlan plan = PlanBodyDefSave(mainPath.c_str(), ownEdit, probDef);
    ASSERT_EQ(plan.outcome, IncludePlan::KeepIncludes);
    EXPECT_EQ(plan.keepBodyDef->includes.count(), 1);
    EXPECT_EQ(plan.keepBodyDef->bodies.count(), 1);
    EXPECT_EQ(plan.keepBodyDef->realMarkers.count(), 2);

    KhBodyDefData includedEdit(merged);
    // Index 2 is the arm's marker, so this edit belongs to sub.bdf.
    includedEdit.realMarkers[2]->z = 7.0f;
    plan = PlanBodyDefSave(mainPath.c_str(), includedEdit, probDef);
    EXPECT_EQ(plan.outcome, IncludePlan::AskToFlatten);
    EXPECT_EQ(std::string(plan.changedInclude.charsOrEmpty()), subPath);
    KtDefaultMessageList.clear();
}

} // namespace
