// The member table: every member file's label, .psp entry and file-set slot, its generation
// from the model, its change tests against another set and against its file, and the
// generation of the whole set that stops at the first member that fails.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/MemberFiles.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecIncludes.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "FileSetTestSupport.h"

using namespace filesettest;
using testsupport::ScratchDir;

namespace {

struct MemberCase {
    const char* name;
    MemberKind kind;
    const char* label;
    const char* extension;
    KtFileTimestamp KhProbSpec::*entry;
    // An edit of the member in a set that its file and every other set notice.
    std::function<void(ProbSpecFileSet&)> edit;
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

const MemberCase memberCases[] = {
    {"ProbDef", kProbDefMember, "Problem Definition", ".pdf", &KhProbSpec::probDef,
     [](ProbSpecFileSet& s) { s.probDef.sysVars[0]->description = "Pelvis forward"; }},
    {"BodyDef", kBodyDefMember, "Body Definition", ".bdf", &KhProbSpec::unscaledBodyDef,
     [](ProbSpecFileSet& s) { s.bodyDef.bodies[1]->base = placedAt(0.3f, 0.2f, 0.1f); }},
    {"ScaleDef", kScaleDefMember, "Scaling Definition", ".sdf", &KhProbSpec::scaleDef,
     [](ProbSpecFileSet& s) { s.scaleDef.defaultRealWeight = 3.25f; }},
    {"Limits", kLimitsMember, "Limits", ".lmt", &KhProbSpec::limits,
     [](ProbSpecFileSet& s) {
         KhSysVarLimit twist(8);
         twist.mode = KhSysVarLimit::kLower;
         twist.lower = -0.5f;
         s.limits.addLimit(twist);
     }},
};

// The small problem written to disk, loaded as the editor loads it and integrated into a model.
class MemberTable : public ::testing::TestWithParam<MemberCase> {
protected:
    void SetUp() override {
        KtDefaultMessageList.clear();
        writeProblem(SmallProblem(), paths);
        loaded.loadFiles(specFor(paths));
        ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
        KtDefaultMessageList.clear();
        model.integrate(loaded, options);
        ASSERT_TRUE(model.hasData()) << testsupport::takeJoinedMessages();
        KtDefaultMessageList.clear();
    }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // The member generated alone, after the problem definition when it needs one.
    ProbSpecFileSet generatedAlone(const MemberFile& member) {
        ProbSpecFileSet set;
        KtMessageList list;
        if (member.generatedFromProbDef || member.writtenAgainstProbDef)
            MemberFileOf(kProbDefMember).generate(model, set, list);
        member.generate(model, set, list);
        EXPECT_FALSE(list.hasMessages()) << list.first()->text().charsOrEmpty();
        return set;
    }

    ScratchDir dir;
    MemberPaths paths{dir};
    ProbSpecFileSet loaded;
    AppOptions options;
    ProbSpecModel model;
};

TEST_P(MemberTable, NamesTheMemberItsEntryAndItsPlaceInSavingOrder) {
    const MemberCase& c = GetParam();
    const MemberFile& member = MemberFileOf(c.kind);
    EXPECT_EQ(member.kind, c.kind);
    EXPECT_STREQ(member.label, c.label);
    EXPECT_STREQ(member.extension, c.extension);
    EXPECT_TRUE(member.entry == c.entry);
    EXPECT_EQ(&MemberFiles().begin()[c.kind], &member);
    // The entry the table names holds the member's file in the .psp.
    const KhProbSpec spec = specFor(paths);
    EXPECT_EQ(std::string((spec.*member.entry).path.charsOrEmpty()),
              dir.file(std::string("p") + c.extension));
}

TEST_P(MemberTable, GeneratesWhatWasReadAndFindsNoChangeInItsOwnFile) {
    const MemberFile& member = MemberFileOf(GetParam().kind);
    const ProbSpecFileSet generated = generatedAlone(member);
    EXPECT_FALSE(member.differs(generated, loaded));

    const std::string path = dir.file(std::string("written") + member.extension);
    ASSERT_TRUE(member.write(generated, path.c_str())) << testsupport::takeJoinedMessages();
    const IncludePlan plan = member.compareWithFile(path.c_str(), generated);
    KtDefaultMessageList.clear();
    EXPECT_FALSE(plan.readFailed);
    EXPECT_EQ(plan.outcome, IncludePlan::Unchanged);
}

TEST_P(MemberTable, EditIsAChangeAgainstTheOtherSetAndTheFile) {
    const MemberCase& c = GetParam();
    const MemberFile& member = MemberFileOf(c.kind);
    ProbSpecFileSet edited = generatedAlone(member);
    c.edit(edited);
    EXPECT_TRUE(member.differs(edited, loaded));
    EXPECT_TRUE(member.differs(loaded, edited));

    const IncludePlan plan = member.compareWithFile((specFor(paths).*member.entry).path.chars(),
                                                    edited);
    KtDefaultMessageList.clear();
    EXPECT_FALSE(plan.readFailed);
    EXPECT_EQ(plan.outcome, IncludePlan::Changed);

    // Written and read back, the edit is what the file holds.
    const std::string path = dir.file(std::string("edited") + member.extension);
    ASSERT_TRUE(member.write(edited, path.c_str())) << testsupport::takeJoinedMessages();
    EXPECT_EQ(member.compareWithFile(path.c_str(), edited).outcome, IncludePlan::Unchanged);
    KtDefaultMessageList.clear();
}

TEST_P(MemberTable, CopiesItsOwnSlotAndNoOther) {
    const MemberFile& member = MemberFileOf(GetParam().kind);
    ProbSpecFileSet into;
    member.copy(loaded, into);
    // The scaling definitions are compared against the first set's problem definition, which
    // the loaded set has.
    for (const MemberFile& other : MemberFiles())
        EXPECT_EQ(other.differs(loaded, into), other.kind != member.kind) << other.label;
}

TEST_P(MemberTable, AFileThatHoldsSomethingElseCountsAsChanged) {
    const MemberFile& member = MemberFileOf(GetParam().kind);
    const std::string path = dir.file("broken" + std::string(member.extension));
    testsupport::writeWhole(path, "not a member file\n");
    const IncludePlan plan = member.compareWithFile(path.c_str(), loaded);
    KtDefaultMessageList.clear();
    EXPECT_NE(plan.outcome, IncludePlan::Unchanged);
}

INSTANTIATE_TEST_SUITE_P(Members, MemberTable, ::testing::ValuesIn(memberCases),
                         [](const ::testing::TestParamInfo<MemberCase>& info) {
                             return std::string(info.param.name);
                         });

class MemberGeneration : public MemberTable {};

TEST_F(MemberGeneration, GeneratesEveryMemberInSavingOrder) {
    ProbSpecFileSet set;
    KtMessageList list;
    EXPECT_EQ(GenerateMemberData(model, set, list), nullptr);
    EXPECT_FALSE(list.hasMessages());
    for (const MemberFile& member : MemberFiles())
        EXPECT_FALSE(member.differs(set, loaded)) << member.label;
}

TEST_F(MemberGeneration, StopsAtTheFirstMemberThatFailsAndNamesIt) {
    // A marker without a position cannot go into the body definition.
    TempMarker* marker = nullptr;
    ForEachMarker(model.markers(), [&](TempMarker* m) {
        if (!marker && m->typeCode() == 0)
            marker = m;
    });
    ASSERT_NE(marker, nullptr);
    marker->positionSet = false;

    ProbSpecFileSet set;
    KtMessageList list;
    const MemberFile* failed = GenerateMemberData(model, set, list);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->kind, kBodyDefMember);
    EXPECT_TRUE(list.newestIsError());
    // The problem definition before it was generated; the members after it were not.
    EXPECT_FALSE(MemberFileOf(kProbDefMember).differs(set, loaded));
    EXPECT_TRUE(MemberFileOf(kLimitsMember).differs(set, loaded));
    EXPECT_EQ(set.limits.limits.count(), 0);
}

} // namespace
