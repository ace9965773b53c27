// Saving changed member files on real files and real dialogs: unchanged members left alone
// (inode, time and bytes), deleted or changed ones written again in saving order, the
// messages and the error report before saving, write errors that stop the save and keep the
// old file, missing paths, the prompting saver's questions, file dialog and chosen paths, the
// backup of a member file that does not read back, and member paths that are no file.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor/ProbSpecFileSet.h"
#include "editor/motif/ProbSpecSaver.h"
#include "editor/StrTree.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/OtherUserSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

#include "SaverMembers.h"
#include "SaverTestSupport.h"

namespace {

using namespace savertest;
using testsupport::ScratchDir;

// ---- The fixture: four member files in a scratch folder ----

struct SaverFixture : ::testing::Test {
    ScratchDir scratch;
    Members members;
    KhProbSpec spec;
    // Indexed by MemberKind. SetUp fills the array by name and then hands it out by number, so the
    // kinds have to run 0 to 3 in the order problem definition, body definition, scaledef, limits.
    // The entries array in the NoPath test and the questions array rest on the same order.
    std::string paths[kMemberKindCount];

    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_FALSE(scratch.path().empty());
        // The message list is shared by the whole process, and saveGenerated shows what is queued
        // in it and stops on an error. A message left by an earlier test would otherwise turn up
        // in this test's log or stop its save.
        KtDefaultMessageList.clear();
        paths[kProbDefMember] = scratch.file("walk.pdf");
        paths[kBodyDefMember] = scratch.file("walk.bdf");
        paths[kScaleDefMember] = scratch.file("walk.sdf");
        paths[kLimitsMember] = scratch.file("walk.lmt");
        spec.probDef.path = paths[0].c_str();
        spec.unscaledBodyDef.path = paths[1].c_str();
        spec.scaleDef.path = paths[2].c_str();
        spec.limits.path = paths[3].c_str();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped the test or failed, so the test
        // application may not exist here and has to be checked before its events are run.
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }
    // Brings disk and memory into agreement, so that a following save finds no change until a test
    // edits a member or a file. The body definition and scaledef writers also take the problem
    // definition, so all three have to come from the same Members object. The function returns
    // void because the ASSERT macros need that.
    void writeAll() {
        ASSERT_TRUE(members.probDef.writeFile(paths[0].c_str()));
        ASSERT_TRUE(members.bodyDef.writeFile(paths[1].c_str(), &members.probDef));
        ASSERT_TRUE(members.scaleDef.writeFile(paths[2].c_str(), members.probDef));
        ASSERT_TRUE(members.limits.writeFile(paths[3].c_str()));
        for (const std::string& p : paths)
            dateBack(p);
    }
    std::vector<FileState> states() {
        std::vector<FileState> out;
        for (const std::string& p : paths)
            out.push_back(stateOf(p));
        return out;
    }
    // Which members were rewritten (or created, or removed) since the states were taken.
    std::vector<bool> rewritten(const std::vector<FileState>& before) {
        // The result has one flag per kind in MemberKind order, such as {false, false, true,
        // false} when only the scaledef was written. The states have to be taken after the test's
        // own unlinks and writes and just before the save, or the test's own work counts as a
        // rewrite.
        std::vector<bool> out;
        for (int i = 0; i < kMemberKindCount; ++i)
            out.push_back(!sameFile(before[size_t(i)], stateOf(paths[i])));
        return out;
    }
    bool run(Responder& responder, const std::function<bool()>& save) {
        return runAnswered(responder, save);
    }
    bool saveDirect(Responder& responder) {
        return run(responder, [&] {
            // Each call makes a new saver, so a second save can't lean on anything the first saver
            // object remembered. What carries over between calls is the descriptor, passed by
            // pointer, the members and the files themselves.
            NonPromptingProbSpecSaver saver(kwtest::topLevel(), nullptr, &spec);
            return saver.saveChanged(members.view());
        });
    }
};

// A non-prompting saver that records the order of its save operations.
class RecordingSaver : public NonPromptingProbSpecSaver {
public:
    RecordingSaver(KhProbSpec* spec)
        : NonPromptingProbSpecSaver(kwtest::topLevel(), nullptr, spec) {}
    // Each override notes its name before it forwards to the real save, so a member whose save
    // fails is recorded too. The returned value is passed on unchanged, which keeps the saver's
    // own stop and go decisions in force.
    bool saveProbDef(const ProbSpecFileSet& m) override {
        order.push_back("probdef");
        return NonPromptingProbSpecSaver::saveProbDef(m);
    }
    bool saveBodyDef(const ProbSpecFileSet& m) override {
        order.push_back("bodydef");
        return NonPromptingProbSpecSaver::saveBodyDef(m);
    }
    bool saveScaleDef(const ProbSpecFileSet& m) override {
        order.push_back("scaledef");
        return NonPromptingProbSpecSaver::saveScaleDef(m);
    }
    bool saveLimits(const ProbSpecFileSet& m) override {
        order.push_back("limits");
        return NonPromptingProbSpecSaver::saveLimits(m);
    }
    Strings order;
};

// ---- Direct saves ----

TEST_F(SaverFixture, unchangedMembersKeepInodeTimeAndBytesAndNothingIsAsked) {
    writeAll();
    const std::vector<FileState> before = states();
    Responder direct;
    EXPECT_TRUE(saveDirect(direct));
    EXPECT_EQ(rewritten(before), std::vector<bool>(4, false));

    // This dialog is never given a parent or widgets, unlike the one in PromptingFixture. That is
    // enough here because no member is changed, so the prompting saver has no reason to open it.
    KwFSDialog fileDialog;
    FileChooserDefaults defaults;
    Responder prompting;
    EXPECT_TRUE(run(prompting, [&] {
        PromptingProbSpecSaver saver(kwtest::topLevel(), nullptr, &spec, &defaults, &fileDialog);
        return saver.saveChanged(members.view());
    }));
    EXPECT_EQ(rewritten(before), std::vector<bool>(4, false));
    EXPECT_TRUE(prompting.log.empty());
}

TEST_F(SaverFixture, aMemberDeletedFromDiskIsWrittenAgainAlone) {
    writeAll();
    unlink(paths[kScaleDefMember].c_str());
    // Taken after the unlink, so the scaledef's state is that of an absent file and its return
    // counts as rewritten. Taken before it, the flag would only show that a new file replaced the
    // old one.
    const std::vector<FileState> before = states();
    Responder responder;
    EXPECT_TRUE(saveDirect(responder));
    EXPECT_EQ(rewritten(before), (std::vector<bool>{false, false, true, false}));
    KhScaleDefData readBack;
    readBack.readFile(members.probDef, paths[kScaleDefMember].c_str(), true);
    EXPECT_FALSE(ScaleDefTextsDiffer(members.scaleDef, readBack, members.probDef));
}

TEST_F(SaverFixture, aSecondSaveRightAfterASaveWritesNothing) {
    writeAll();
    members.probDef.sysVars[1]->description = "ankle";
    members.bodyDef.numCameras = 6; // a camera-only edit is a change too
    members.limits.setUpperLimit(1, 3.0f);
    // The edits above are in memory only, so these are still the states of the old files. Any
    // difference found later comes from the save.
    std::vector<FileState> before = states();
    Responder first;
    EXPECT_TRUE(saveDirect(first));
    // The scaledef flag stays false although its writer takes the problem definition, which did
    // change: a new description for a system variable does not make the scaledef count as changed.
    EXPECT_EQ(rewritten(before), (std::vector<bool>{true, true, false, true}));
    // The first save replaced three of the files, so the states are taken anew. Against the old
    // ones the second save would seem to have written them again.
    before = states();
    Responder second;
    EXPECT_TRUE(saveDirect(second));
    EXPECT_EQ(rewritten(before), std::vector<bool>(4, false));
}

TEST_F(SaverFixture, changedMembersAreSavedInTheirOrder) {
    Responder responder;
    RecordingSaver* saver = nullptr;
    Strings order;
    // No file was written beforehand, and a member whose file is absent counts as changed, so all
    // four save operations are due without any edit.
    EXPECT_TRUE(run(responder, [&] {
        RecordingSaver s(&spec);
        saver = &s;
        const bool ok = s.saveChanged(members.view());
        // The saver lives only inside this lambda, so its record is copied out before it is
        // destroyed and compared after the dialogs are done.
        order = s.order;
        return ok;
    }));
    (void)saver;
    EXPECT_EQ(order, (Strings{"probdef", "bodydef", "scaledef", "limits"}));
    for (const std::string& p : paths)
        EXPECT_TRUE(testsupport::exists(p)) << p;
}

struct WriteErrorCase {
    const char* label;
    MemberKind member;
    std::function<void(Members&)> refuse; // makes the member's writer refuse its content
    const char* error;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stand in the
// same namespace as the struct. Without it a failing case would be printed as the raw bytes of the
// struct instead of its label.
void PrintTo(const WriteErrorCase& c, std::ostream* os) {
    *os << c.label;
}

class WriteError : public SaverFixture, public ::testing::WithParamInterface<WriteErrorCase> {};

TEST_P(WriteError, stopsTheSaveAndKeepsTheOldFileWhole) {
    const WriteErrorCase& c = GetParam();
    writeAll();
    // Every member is changed: none is written, neither those before the failing one nor
    // those after it, so that the files never hold half of the edit.
    for (const std::string& p : paths)
        unlink(p.c_str());
    // The failing member gets a file with known text that is no valid member file. It differs from
    // the member in memory, so a save is due, and any partial write over it would show in the
    // comparison below.
    ASSERT_TRUE(testsupport::writeWhole(paths[c.member], "the old file\n"));
    c.refuse(members);
    Responder responder;
    // Queues the answer to one message box. The log is then expected to hold exactly that one
    // entry, so neither a second error nor a message for a later member may follow.
    responder.message();
    EXPECT_FALSE(saveDirect(responder));
    ASSERT_EQ(responder.log.size(), 1u);
    // Only part of the text is looked for, because the box may carry more than this sentence, such
    // as the writer's own complaint. The NoPath test below can compare its whole message.
    EXPECT_NE(responder.log[0].find(c.error), std::string::npos) << responder.log[0];
    EXPECT_EQ(testsupport::readWhole(paths[c.member]), "the old file\n");
    for (int m = 0; m < kMemberKindCount; ++m) {
        if (m != c.member) {
            EXPECT_FALSE(testsupport::exists(paths[m])) << paths[m];
        }
    }
    // The writer's complaint must have been taken out of the shared list by the time the save
    // returns, or it would be shown again at the next save.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

const WriteErrorCase writeErrorCases[] = {
    // A description on two lines, a negative number of cameras, values that are not finite:
    // each refused by its writer before anything is written.
    {"ProbDef", kProbDefMember,
     [](Members& m) { m.probDef.sysVars[0]->description = "hip\nflexion"; },
     "Error while saving Problem Definition file."},
    {"BodyDef", kBodyDefMember, [](Members& m) { m.bodyDef.numCameras = -1; },
     "Error while saving Body Definition file."},
    {"ScaleDef", kScaleDefMember,
     [](Members& m) { m.scaleDef.defaultRealWeight = std::nanf(""); },
     "Error while saving Scaledef file."},
    {"Limits", kLimitsMember, [](Members& m) { m.limits.setUpperLimit(1, std::nanf("")); },
     "Error while saving Limits file."},
};

// The label becomes the end of the test's name, as in
// Members/WriteError.stopsTheSaveAndKeepsTheOldFileWhole/ProbDef. Labels therefore have to be
// unique within their table and made of letters, digits and underscores, since GoogleTest rejects
// other names.
INSTANTIATE_TEST_SUITE_P(Members, WriteError, ::testing::ValuesIn(writeErrorCases),
                         [](const ::testing::TestParamInfo<WriteErrorCase>& info) {
                             return std::string(info.param.label);
                         });

struct NoPathCase {
    const char* label;
    MemberKind member;
    const char* error;
};

void PrintTo(const NoPathCase& c, std::ostream* os) {
    *os << c.label;
}

class NoPath : public SaverFixture, public ::testing::WithParamInterface<NoPathCase> {};

TEST_P(NoPath, aChangedMemberWithoutAPathStopsTheDirectSave) {
    const NoPathCase& c = GetParam();
    // Pointers in MemberKind order, so that the case's kind picks the one path to empty. The other
    // three entries keep usable paths, and no file exists yet, so all four members count as
    // changed.
    KtStr* entries[] = {&spec.probDef.path, &spec.unscaledBodyDef.path, &spec.scaleDef.path,
                        &spec.limits.path};
    *entries[c.member] = KtStr();
    Responder responder;
    responder.message();
    EXPECT_FALSE(saveDirect(responder));
    ASSERT_EQ(responder.log.size(), 1u);
    // The whole entry is compared, including the "message: " that the Responder puts before the
    // text. In the Limits case three members with good paths come first, and still none of them
    // may be written: the paths are checked for all members before the first write.
    EXPECT_EQ(responder.log[0], std::string("message: ") + c.error);
    // Nothing is written, not even the members before it.
    for (int m = 0; m < kMemberKindCount; ++m)
        EXPECT_FALSE(testsupport::exists(paths[m])) << paths[m];
}

const NoPathCase noPathCases[] = {
    {"ProbDef", kProbDefMember, "The probdef has changed, but it has no filename."},
    {"BodyDef", kBodyDefMember,
     "The unscaled bodydef has changed, but it has no filename."},
    {"ScaleDef", kScaleDefMember, "The scaledef has changed, but it has no filename."},
    {"Limits", kLimitsMember, "The limits have changed, but there is no limits filename."},
};

INSTANTIATE_TEST_SUITE_P(Members, NoPath, ::testing::ValuesIn(noPathCases),
                         [](const ::testing::TestParamInfo<NoPathCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(SaverFixture, anEmptyMemberWithoutAPathIsNoChange) {
    writeAll();
    spec.unscaledBodyDef.path = KtStr();
    members.bodyDef.clear(); // no records; the cameras have no file to go to
    const std::vector<FileState> before = states();
    Responder responder;
    EXPECT_TRUE(saveDirect(responder));
    // The old walk.bdf is still on disk but no entry names it any more, so it has to stay as it
    // was. A body definition that does have records and no path counts as changed, as the
    // prompting test with an empty path shows further down.
    EXPECT_EQ(rewritten(before), std::vector<bool>(4, false));
}

// ---- Messages of the generation and the error report ----

TEST_F(SaverFixture, generationMessagesAreShownAndAnErrorStopsTheSave) {
    KtReportWarning("There were 1 unused system variables generated.");
    KtReportError("Marker with First Field ID of 4 does not have a defined position.");
    Responder responder;
    responder.message();
    EXPECT_FALSE(run(responder, [&] {
        NonPromptingProbSpecSaver saver(kwtest::topLevel(), nullptr, &spec);
        // The empty tree means that there are no findings to report, so no error report opens and
        // the queued messages alone decide the outcome. With findings, the ErrorReport test below
        // answers that dialog.
        return saver.saveGenerated(members.view(), StrTree());
    }));
    // Two messages were queued but only one box is logged: they are shown together. The error
    // stops the save even though a mere warning stands beside it.
    ASSERT_EQ(responder.log.size(), 1u);
    EXPECT_NE(responder.log[0].find("does not have a defined position"), std::string::npos);
    // Showing the messages also empties the list. The second half of this test depends on it,
    // since the old error would otherwise stop the save that is meant to go on.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    for (const std::string& p : paths)
        EXPECT_FALSE(testsupport::exists(p));

    // A warning alone is shown and the save goes on.
    KtReportWarning("There were 1 unused system variables generated.");
    Responder goesOn;
    goesOn.message();
    EXPECT_TRUE(run(goesOn, [&] {
        NonPromptingProbSpecSaver saver(kwtest::topLevel(), nullptr, &spec);
        return saver.saveGenerated(members.view(), StrTree());
    }));
    for (const std::string& p : paths)
        EXPECT_TRUE(testsupport::exists(p));
}

struct ReportCase {
    const char* label;
    const char* how; // "OK", "Cancel", "close"
    bool saved;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.label;
}

class ErrorReport : public SaverFixture, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ErrorReport, decidesWhetherTheSaveGoesOn) {
    const ReportCase& c = GetParam();
    StrTree errors("Errors");
    StrTree finding("Marker ids do not start at one");
    // The tree is filled from the inside out: the finding has its child before it is added to the
    // root. The result is then the same whether addChild keeps a copy of its argument or not.
    finding.addChild(StrTree("3"));
    errors.addChild(finding);
    Responder responder;
    std::string title;
    responder.expect("HListDialog", [&](Widget dialog) {
        char* t = nullptr;
        XtVaGetValues(kwtest::shellOf(dialog), XmNtitle, &t, nullptr);
        // The title is copied while the dialog is still open. XtVaGetValues gives a pointer to the
        // shell's own string, which must not be freed and does not outlive the shell, while the
        // expectation on it runs after the dialog is gone.
        title = t ? t : "";
        if (std::string(c.how) == "close")
            kwtest::closeWindow(kwtest::shellOf(dialog));
        else
            activate(kwtest::find(dialog, std::string(c.how) == "OK" ? "OKBtn" : "CancelBtn"));
    });
    EXPECT_EQ(run(responder,
                  [&] {
                      NonPromptingProbSpecSaver saver(kwtest::topLevel(), nullptr, &spec);
                      return saver.saveGenerated(members.view(), errors);
                  }),
              c.saved);
    EXPECT_EQ(title, "Errors in the Current Files");
    // One flag covers all four files. The folder started without any of them, so OK has to create
    // every one, and both Cancel and closing the window have to leave none.
    for (const std::string& p : paths)
        EXPECT_EQ(testsupport::exists(p), c.saved) << p;
}

const ReportCase reportCases[] = {
    {"OkSaves", "OK", true},
    {"CancelWritesNothing", "Cancel", false},
    {"WindowCloseWritesNothing", "close", false},
};

INSTANTIATE_TEST_SUITE_P(Ends, ErrorReport, ::testing::ValuesIn(reportCases),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                             return std::string(info.param.label);
                         });

// ---- Prompting saves ----

struct PromptingFixture : SaverFixture {
    KwFSDialog fileDialog;
    FileChooserDefaults defaults;
    void SetUp() override {
        SaverFixture::SetUp();
        // A skip or a failed assertion in the base SetUp only leaves that function and then
        // returns here. Without this check the file dialog would be created under a top level
        // widget that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        fileDialog.create(kwtest::topLevel(), "saveFileDialog");
        // A new FileChooserDefaults starts its groups in the problem specification folder of the
        // machine. The four member groups are pointed at the scratch folder instead, and their
        // paths emptied, so that a path found there later must come from the user's choice.
        for (KuFSDialogSettings* g :
             {&defaults.probDef, &defaults.bodyDef, &defaults.scaleDef, &defaults.limits}) {
            g->directory = scratch.path().c_str();
            g->path = KtStr();
        }
    }
    bool save(Responder& responder) {
        return run(responder, [&] {
            // The saver is new for each save, but it gets the descriptor and the defaults by
            // pointer. That is how the chosen paths are still there for the tests to look at after
            // the saver is gone.
            PromptingProbSpecSaver saver(kwtest::topLevel(), nullptr, &spec, &defaults,
                                         &fileDialog);
            return saver.saveChanged(members.view());
        });
    }
};

// Indexed by MemberKind and compared as whole log entries, so the wording counts to the letter:
// the first says "has been changed", the others "has changed", and each has two spaces between its
// sentences.
const char* const questions[] = {
    "question: The data in the Problem Definition file has been changed.  Do you wish to save it?",
    "question: The data in the Body Definition file has changed.  Do you wish to save it?",
    "question: The data in the Scaledef file has changed.  Do you wish to save it?",
    "question: The data in the Limits file has changed.  Do you wish to save it?"};

TEST_F(PromptingFixture, asksAboutEachChangedMemberAndStoresTheChosenPaths) {
    // Any value other than 0 will do: it makes visible that saving under a chosen path sets the
    // time back to 0. The body definition gets none, as its question is answered with No.
    spec.probDef.modTime = 77;
    spec.scaleDef.modTime = 77;
    spec.limits.modTime = 77;
    const std::string chosenProbDef = scratch.file("chosen.pdf");
    const std::string chosenScaleDef = scratch.file("chosen.sdf");
    const std::string chosenLimits = scratch.file("chosen.lmt");
    Responder responder;
    responder.question("Yes");
    responder.fileDialog(&fileDialog, chosenProbDef);
    // No leaves out this member alone. No file dialog follows for it, and the save goes on with
    // the scaledef question, so the log has seven entries: four questions and three file dialogs.
    responder.question("No");
    responder.question("Yes");
    responder.fileDialog(&fileDialog, chosenScaleDef);
    responder.question("Yes");
    responder.fileDialog(&fileDialog, chosenLimits);
    EXPECT_TRUE(save(responder));
    EXPECT_EQ(responder.log, (Strings{questions[0], "file dialog: Save Problem Definition file",
                                      questions[1], questions[2], "file dialog: Save Scaledef file",
                                      questions[3], "file dialog: Save Limits file"}));
    for (const std::string& chosen : {chosenProbDef, chosenScaleDef, chosenLimits})
        EXPECT_TRUE(testsupport::exists(chosen)) << chosen;
    // The three saved members went to the chosen names and the body definition was declined, so
    // nothing may appear under the names the descriptor held before.
    for (const std::string& p : paths)
        EXPECT_FALSE(testsupport::exists(p)) << p;
    for (const auto& entry : {std::make_pair(&spec.probDef, chosenProbDef),
                              std::make_pair(&spec.scaleDef, chosenScaleDef),
                              std::make_pair(&spec.limits, chosenLimits)}) {
        EXPECT_EQ(std::string(entry.first->path.charsOrEmpty()), entry.second);
        EXPECT_EQ(entry.first->modTime, 0);
    }
    EXPECT_EQ(std::string(spec.unscaledBodyDef.path.chars()), paths[kBodyDefMember])
        << "No leaves the entry as it was";
    // The chosen path is stored in two places, the descriptor entry and the dialog's group in the
    // defaults. SetUp had emptied the latter.
    EXPECT_EQ(std::string(defaults.probDef.path.chars()), chosenProbDef);
}

struct StopCase {
    const char* label;
    const char* question; // the answer to the first question
    const char* file;     // what is done in the file dialog, or null when it does not show
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.label;
}

class PromptingStops : public PromptingFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PromptingStops, writeNothingAndOfferNothingMore) {
    const StopCase& c = GetParam();
    // A copy of the whole descriptor, so the comparison at the end also catches a path or time
    // that was changed before the user backed out.
    const KhProbSpec original = spec;
    Responder responder;
    responder.question(c.question);
    // All four members count as changed here, yet answers are queued for the first one only. The
    // save has to end at that point, without a question about the other three.
    if (c.file)
        responder.fileDialog(&fileDialog, c.file);
    EXPECT_FALSE(save(responder));
    for (const std::string& p : paths)
        EXPECT_FALSE(testsupport::exists(p)) << p;
    EXPECT_TRUE(spec == original);
}

const StopCase stopCases[] = {
    {"CancelQuestion", "Cancel", nullptr},
    {"CloseQuestion", "close", nullptr},
    {"UnansweredQuestion", "unanswered", nullptr},
    // The user wanted the member saved: leaving the file dialog stops what would discard it.
    {"CancelFileDialog", "Yes", "Cancel"},
    {"CloseFileDialog", "Yes", "close"},
};

INSTANTIATE_TEST_SUITE_P(Answers, PromptingStops, ::testing::ValuesIn(stopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.label);
                         });

// A member saved into the file of another entry of the descriptor (a member, also one chosen
// a moment ago, the graphic model, the search parameters) would leave two entries naming one
// file: it is refused with an error box and the dialog comes back for another name.
struct TakenFile {
    const char* label;
    std::function<std::string(PromptingFixture&)> take; // makes the taken file, gives its path
    const char* named;                                  // how the refusal names it
};

void PrintTo(const TakenFile& c, std::ostream* os) {
    *os << c.label;
}

class PromptingTakenFile : public PromptingFixture,
                           public ::testing::WithParamInterface<TakenFile> {};

TEST_P(PromptingTakenFile, isRefusedAndAnotherNameIsAskedFor) {
    writeAll();
    // This may create the taken file and may also put its path into the descriptor, so it has to
    // run before the file's state and the descriptor are copied below. It follows writeAll because
    // it builds on the member files.
    const std::string taken = GetParam().take(*this);
    const FileState was = stateOf(taken);
    // The only change, so the limits are the only member asked about. 42 has an exact float value,
    // which lets the value read back be compared with == below.
    members.limits.setUpperLimit(1, 42.0f);
    const std::string chosen = scratch.file("chosen.lmt");
    const KhProbSpec original = spec;
    Responder responder;
    responder.question("Yes");
    responder.fileDialog(&fileDialog, taken);
    // The refusal leads straight back to the file dialog. The question whether to save is not
    // asked a second time, so the log goes question, dialog, error, dialog.
    responder.error();
    responder.fileDialog(&fileDialog, chosen);
    EXPECT_TRUE(save(responder));
    EXPECT_EQ(responder.log,
              (Strings{questions[kLimitsMember], "file dialog: Save Limits file",
                       "error: \"" + taken + "\" is the " + GetParam().named +
                           " file of the open problem specification; choose another file.",
                       "file dialog: Save Limits file"}));
    // For the search parameters the file did not exist at the start, so being the same here means
    // that it was not created either.
    EXPECT_TRUE(sameFile(was, stateOf(taken))) << "the taken file stays as it was";
    KhSysVarLimits readBack;
    readBack.readFile(chosen.c_str(), true);
    KtDefaultMessageList.clear();
    ASSERT_NE(readBack.findLimit(1), nullptr);
    EXPECT_EQ(readBack.findLimit(1)->upper, 42.0f);
    EXPECT_EQ(std::string(spec.limits.path.charsOrEmpty()), chosen);
    EXPECT_STREQ(spec.probDef.path.charsOrEmpty(), original.probDef.path.charsOrEmpty());
}

const TakenFile takenFiles[] = {
    {"ProblemDefinition",
     [](PromptingFixture& f) { return f.paths[kProbDefMember]; }, "Problem Definition"},
    {"BodyDefinitionThroughALink",
     [](PromptingFixture& f) {
         // The link has another name than the body definition but leads to the same file, so
         // comparing path texts would not find the clash. The refusal quotes the name that was
         // chosen, not the one behind the link.
         const std::string link = f.scratch.file("link.bdf");
         EXPECT_EQ(symlink(f.paths[kBodyDefMember].c_str(), link.c_str()), 0);
         return link;
     },
     "Unscaled Body Definition"},
    {"GraphicModel",
     [](PromptingFixture& f) {
         const std::string model = f.scratch.file("walk.mdl");
         EXPECT_TRUE(testsupport::writeWhole(model, "a graphic model\n"));
         f.spec.model.path = model.c_str();
         return model;
     },
     "Graphic Model"},
    {"SearchParametersNotYetMade",
     [](PromptingFixture& f) {
         // Nothing exists under this name yet, so there is no file whose identity could be
         // compared. The name in the descriptor alone has to be enough for the refusal.
         const std::string sch = f.scratch.file("walk.sch");
         f.spec.searchParameters.path = sch.c_str();
         return sch;
     },
     "Search Parameters"},
};

INSTANTIATE_TEST_SUITE_P(Files, PromptingTakenFile, ::testing::ValuesIn(takenFiles),
                         [](const ::testing::TestParamInfo<TakenFile>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(PromptingFixture, aChangedMemberWithoutAPathIsAskedAboutAndTakesTheChosenPath) {
    writeAll();
    // The other three members match their files, so the empty path is the only reason for a
    // question. The direct saver stops with a message in this situation, while here the user can
    // supply the name.
    spec.unscaledBodyDef.path = KtStr();
    const std::string chosen = scratch.file("new.bdf");
    Responder responder;
    responder.question("Yes");
    responder.fileDialog(&fileDialog, chosen);
    EXPECT_TRUE(save(responder));
    EXPECT_EQ(responder.log, (Strings{questions[1], "file dialog: Save Body Definition file"}));
    EXPECT_EQ(std::string(spec.unscaledBodyDef.path.charsOrEmpty()), chosen);
    EXPECT_TRUE(testsupport::exists(chosen));
}

// ---- Member files that do not read back, and paths that are no file ----

struct BadFileCase {
    const char* label;
    const char* contents;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.label;
}

class UnreadableMember : public SaverFixture, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(UnreadableMember, isKeptAsBackupAndWrittenAgain) {
    writeAll();
    const std::string& path = paths[kProbDefMember];
    // Only the file is damaged. The member in memory is still the one writeAll wrote, so the save
    // is caused by the file not reading back and not by an edit.
    ASSERT_TRUE(testsupport::writeWhole(path, GetParam().contents));
    Responder responder;
    EXPECT_TRUE(saveDirect(responder));
    EXPECT_EQ(testsupport::readWhole(path + ".bak"), GetParam().contents);
    KhProbDefData readBack;
    readBack.readFile(path.c_str(), true);
    // Nothing has cleared the list since the save, so this covers two things: the new file reads
    // without complaint, and the saver left none of the messages from its own attempt at the
    // damaged file.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(readBack == members.probDef);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

const BadFileCase badFileCases[] = {
    {"Garbage", "\x01\x02 not a problem definition at all\n"},
    {"NewerVersion", "Kyn Problem Definition File\nv2.00\n2\n"},
    {"SyntaxError", "Kyn Problem Definition File\nv1.00\ntwo system variables\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, UnreadableMember, ::testing::ValuesIn(badFileCases),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                             return std::string(info.param.label);
                         });

// A limits file of plain text holds no limits: it does not read back, so it is kept as a
// backup before the limits are written over it.
TEST_F(SaverFixture, aLimitsFileOfPlainTextIsKeptAsBackup) {
    writeAll();
    const std::string& path = paths[kLimitsMember];
    const std::string text = "this is plain garbage\n";
    ASSERT_TRUE(testsupport::writeWhole(path, text));
    Responder responder;
    EXPECT_TRUE(saveDirect(responder));
    EXPECT_EQ(testsupport::readWhole(path + ".bak"), text);
    KhSysVarLimits readBack;
    EXPECT_TRUE(readBack.readFile(path.c_str(), true));
    EXPECT_TRUE(readBack == members.limits);
    KtDefaultMessageList.clear();
}

// A write that fails after the unreadable file was copied (here beyond the file-size limit,
// as on a full disk) leaves the file whole and takes its copy away again, twice in a row; the
// save that then succeeds keeps the copy under the usual name, not a numbered one.
TEST_F(SaverFixture, aFailedWriteTakesAwayTheCopyItMade) {
    writeAll();
    const std::string& path = paths[kProbDefMember];
    const std::string unreadable = "\x01 not a problem definition\n";
    // The limit lies between two sizes. The unreadable text is 27 bytes long, so its backup copy
    // still fits, while the problem definition is longer than 64 bytes, so writing it fails. The
    // failure thus comes after the copy was made.
    const rlim_t limit = 64;
    ASSERT_GT(testsupport::readWhole(path).size(), limit) << "the new file must pass the limit";
    ASSERT_TRUE(testsupport::writeWhole(path, unreadable));
    // The listing to return to after each failed save. It also shows up a temporary file left
    // behind, which looking for the backup's name alone would miss.
    const Strings entries = testsupport::directoryEntries(scratch.path());

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again afterwards.
        small.rlim_cur = limit;
        // Going over the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error instead, as it would on a full disk. This
        // has to be in place before the limit is lowered.
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        Responder responder;
        responder.message();
        const bool saved = saveDirect(responder);
        // The limit and the handler apply to the whole process, so both are put back before any
        // expectation: a failed ASSERT leaves the test at once, and later tests would then run
        // under the 64 byte limit.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved);
        ASSERT_EQ(responder.log.size(), 1u);
        EXPECT_NE(responder.log[0].find("Error while saving Problem Definition file."),
                  std::string::npos)
            << responder.log[0];
        // The message must not point the user to a backup, since the copy was taken away again.
        EXPECT_EQ(responder.log[0].find("was kept as"), std::string::npos) << responder.log[0];
        EXPECT_EQ(testsupport::readWhole(path), unreadable);
        EXPECT_EQ(testsupport::directoryEntries(scratch.path()), entries);
    }

    Responder responder;
    EXPECT_TRUE(saveDirect(responder));
    // A copy under the usual name is made without a word. A leftover from the failed attempts
    // would have shown here as a message and as a copy named .bak.1.
    EXPECT_EQ(responder.log, Strings{});
    EXPECT_EQ(testsupport::readWhole(path + ".bak"), unreadable);
    EXPECT_FALSE(testsupport::exists(path + ".bak.1"));
    KhProbDefData readBack;
    readBack.readFile(path.c_str(), true);
    EXPECT_TRUE(readBack == members.probDef);
    KtDefaultMessageList.clear();
}

// Whatever stands at the backup's name (a link planted there, a dangling link, an older
// backup, a directory) is neither followed nor replaced: the copy goes to the next free name,
// and a message says where.
struct TakenBackupName {
    const char* label;
    // Puts something at the backup's name. The victim is a file with known text that must never
    // change, whichever way the name leads to it.
    std::function<void(const std::string& bak, const std::string& victim)> plant;
};

void PrintTo(const TakenBackupName& c, std::ostream* os) {
    *os << c.label;
}

class TakenBackup : public SaverFixture, public ::testing::WithParamInterface<TakenBackupName> {};

TEST_P(TakenBackup, isLeftAloneAndTheCopyGoesToAFreshName) {
    writeAll();
    const std::string& path = paths[kProbDefMember];
    const std::string bak = path + ".bak";
    const std::string victim = scratch.file("victim");
    ASSERT_TRUE(testsupport::writeWhole(victim, "precious\n"));
    GetParam().plant(bak, victim);
    struct stat planted;
    // lstat looks at the link itself, where stat would follow it and fail on the dangling one. The
    // assertion also catches a plant that did not work, since a failed ASSERT inside that function
    // leaves only the function.
    ASSERT_EQ(lstat(bak.c_str(), &planted), 0);
    const std::string unreadable = "\x01 not a problem definition\n";
    ASSERT_TRUE(testsupport::writeWhole(path, unreadable));

    Responder responder;
    responder.message();
    EXPECT_TRUE(saveDirect(responder));
    ASSERT_EQ(responder.log.size(), 1u);
    EXPECT_NE(responder.log[0].find("\"" + bak + "\" is taken"), std::string::npos)
        << responder.log[0];
    EXPECT_NE(responder.log[0].find("was kept as \"" + bak + ".1\""), std::string::npos)
        << responder.log[0];
    EXPECT_EQ(testsupport::readWhole(bak + ".1"), unreadable);
    EXPECT_EQ(testsupport::readWhole(victim), "precious\n");
    struct stat after;
    ASSERT_EQ(lstat(bak.c_str(), &after), 0);
    // The same inode and mode mean that the very object planted there is still in place, not a new
    // one under its name. Together with the victim's text this rules out both replacing the link
    // and writing through it.
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_mode, planted.st_mode);
    KhProbDefData readBack;
    readBack.readFile(path.c_str(), true);
    EXPECT_TRUE(readBack == members.probDef);
    KtDefaultMessageList.clear();
}

const TakenBackupName takenBackupNames[] = {
    {"LinkToAnotherFile",
     [](const std::string& bak, const std::string& victim) {
         ASSERT_EQ(symlink(victim.c_str(), bak.c_str()), 0);
     }},
    {"DanglingLink",
     [](const std::string& bak, const std::string& victim) {
         // The target does not exist, so a check that follows links would take the name for free,
         // and a plain creating open would make a new file at the link's target.
         ASSERT_EQ(symlink((victim + ".none").c_str(), bak.c_str()), 0);
     }},
    {"OlderBackup",
     [](const std::string& bak, const std::string&) {
         ASSERT_TRUE(testsupport::writeWhole(bak, "an older backup\n"));
     }},
    {"Directory",
     [](const std::string& bak, const std::string&) { ASSERT_EQ(mkdir(bak.c_str(), 0755), 0); }},
};

INSTANTIATE_TEST_SUITE_P(Names, TakenBackup, ::testing::ValuesIn(takenBackupNames),
                         [](const ::testing::TestParamInfo<TakenBackupName>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(SaverFixture, aMemberPathThatIsNoWritableFileStopsWithTheSaveError) {
    for (const char* how : {"directory", "behindAFile", "fifo"}) {
        SCOPED_TRACE(how);
        // base is what stands on disk and path is what the descriptor names. They differ only for
        // "behindAFile", where the path goes through a regular file as if it were a folder, so
        // that nothing can be opened or created there.
        const std::string base = scratch.file(how);
        std::string path = base;
        if (std::string(how) == "directory") {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else if (std::string(how) == "behindAFile") {
            ASSERT_TRUE(testsupport::writeWhole(base, "a regular file\n"));
            path = base + "/walk.pdf";
        } else {
            // A plain open of a FIFO for reading waits until someone opens it for writing. A saver
            // that tried to compare the file that way would hang here instead of stopping with its
            // error.
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        spec.probDef.path = path.c_str();
        Responder responder;
        responder.message();
        EXPECT_FALSE(saveDirect(responder));
        ASSERT_EQ(responder.log.size(), 1u);
        EXPECT_NE(responder.log[0].find("Error while saving Problem Definition file."),
                  std::string::npos)
            << responder.log[0];
        struct stat st;
        // base is examined rather than path, because in the "behindAFile" case nothing can exist
        // under path. Whatever was put there has to be in place still, with no backup made of it.
        ASSERT_EQ(lstat(base.c_str(), &st), 0);
        EXPECT_FALSE(testsupport::exists(base + ".bak"));
        if (std::string(how) == "fifo") {
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a special file is not replaced";
        }
    }
}

TEST(ScaleDefTextsDiffer, comparesTheWrittenTexts) {
    Members members;
    KhScaleDefData same;
    const std::string formatted = scaleDefText("   2", "1.000", "1   0.50");
    KtISStream text(formatted.c_str());
    same.read(text, members.probDef, true);
    // Checked first, because a text that did not parse would make the comparison below fail for a
    // reason that has nothing to do with formatting.
    ASSERT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_FALSE(ScaleDefTextsDiffer(members.scaleDef, same, members.probDef))
        << "number formatting alone is no difference";
    KhScaleDefData other(same);
    other.setRealCount(1);
    EXPECT_TRUE(ScaleDefTextsDiffer(members.scaleDef, other, members.probDef));
    EXPECT_TRUE(ScaleDefTextsDiffer(members.scaleDef, KhScaleDefData(), members.probDef));
}

TEST(FileChooserDefaults, startEveryGroupInTheProblemSpecificationFolder) {
    FileChooserDefaults defaults;
    const KtStr folder = KtProbSpecDir();
    for (const KuFSDialogSettings* g : {&defaults.searchParameters, &defaults.probDef,
                                        &defaults.bodyDef, &defaults.scaleDef, &defaults.limits}) {
        EXPECT_EQ(g->directory, folder);
        EXPECT_EQ(g->path, folder);
        EXPECT_EQ(g->filter, KtStr("*"));
        EXPECT_EQ(g->historyKey, KtStr("default"));
    }
    // Changing a copy must not reach the original: each group is held by value, so a dialog
    // working on its own copy can set a filter without altering the shared defaults.
    FileChooserDefaults copy(defaults);
    copy.limits.filter = "*.lmt";
    EXPECT_EQ(defaults.limits.filter, KtStr("*"));
}

} // namespace

// ---- Member files that include sub-files ----

// Only the problem definition is in play: walk.pdf with its own system variables 1 and 2, the
// body "thigh" and two real markers, including arm.pdf with one of each.
struct IncludeFixture : PromptingFixture {
    std::string subPath;
    FileState subBefore;
    void SetUp() override {
        PromptingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The included file has to exist before walk.pdf is read back, since reading follows the
        // INCLUDE entry. Its own system variable and marker both have the id 1, which clashes with
        // records of walk.pdf unless they are renumbered.
        subPath = scratch.file("arm.pdf");
        KhProbDefData sub;
        sub.sysVars.append(new KhPDDSysVar(1, KtStr("shoulder")));
        sub.addBodyMap(KtStr("arm"), KtStr(KhReferenceSystemZero), 5);
        KhPDDRealMarker marker;
        marker.id = 1;
        marker.body = "arm";
        sub.addRealMarker(marker);
        ASSERT_TRUE(sub.writeFile(subPath.c_str()));
        KhProbDefData own(members.probDef);
        // The body and the marker that names it are renamed together, so that the marker still
        // refers to a body of the file.
        own.bodyMaps[1]->name = "knee"; // the second body of the file's own
        own.realMarkers[1]->body = "knee";
        own.addInclude(KtStr(subPath.c_str()), KtStr(""), 0, -1);
        ASSERT_TRUE(own.writeFile(paths[kProbDefMember].c_str()));
        // The member is read from the file instead of being kept as built, so it holds the
        // included records along with the INCLUDE entry. The two own system variables come first
        // and the included one, number 1 in arm.pdf, becomes number 3, which is the id the tests
        // below use for it.
        members.probDef.readFile(paths[kProbDefMember].c_str(), true);
        ASSERT_FALSE(KtDefaultMessageList.hasMessages());
        ASSERT_EQ(members.probDef.sysVars.count(), 3);
        // An empty member without a path is no change. This keeps the other three out of every
        // save, so that each question or message logged is about the problem definition.
        members.bodyDef.clear();
        members.scaleDef = KhScaleDefData();
        members.limits = KhSysVarLimits();
        spec.unscaledBodyDef.path = KtStr();
        spec.scaleDef.path = KtStr();
        spec.limits.path = KtStr();
        subBefore = stateOf(subPath);
    }
    // Reads the file again at each call, so a test that needs the text from before a save has to
    // store it first.
    std::string text() { return testsupport::readWhole(paths[kProbDefMember]); }
    std::string question() const {
        const std::string& p = paths[kProbDefMember];
        return "question: The problem definition file \"" + p + "\" includes \"" + subPath +
               "\", whose records were changed.  Write every record into \"" + p +
               "\" without its INCLUDE entries?";
    }
};

TEST_F(IncludeFixture, anUnchangedOrOwnChangedMemberKeepsItsIncludeEntries) {
    const FileState before = stateOf(paths[kProbDefMember]);
    Responder unchanged;
    EXPECT_TRUE(saveDirect(unchanged));
    EXPECT_TRUE(sameFile(before, stateOf(paths[kProbDefMember])));

    // System variable 2 belongs to walk.pdf itself, so the change can be written there without
    // touching arm.pdf, and no question is needed.
    members.probDef.findSysVarById(2)->description = "ankle";
    Responder responder;
    EXPECT_TRUE(saveDirect(responder));
    EXPECT_TRUE(responder.log.empty());
    EXPECT_NE(text().find("INCLUDE {"), std::string::npos);
    EXPECT_EQ(text().find("shoulder"), std::string::npos) << "included records stay included";
    EXPECT_NE(text().find("ankle"), std::string::npos);
    EXPECT_TRUE(sameFile(subBefore, stateOf(subPath))) << "included files are never written";
    KhProbDefData readBack;
    readBack.readFile(paths[kProbDefMember].c_str(), true);
    // Reading follows the INCLUDE entry again, so the comparison covers the included records too,
    // although their text is not in walk.pdf.
    EXPECT_TRUE(readBack == members.probDef);
}

struct FlattenCase {
    const char* label;
    const char* answer;
    bool result;
    bool flattened; // written without INCLUDE entries; otherwise not written at all
};

void PrintTo(const FlattenCase& c, std::ostream* os) {
    *os << c.label;
}

class IncludeFlatten : public IncludeFixture, public ::testing::WithParamInterface<FlattenCase> {};

TEST_P(IncludeFlatten, aChangedIncludedRecordIsAskedAbout) {
    const FlattenCase& c = GetParam();
    // System variable 3 comes from arm.pdf, which is never written. The change can only be kept by
    // writing every record into walk.pdf, and that is what the user is asked, even by the saver
    // that otherwise does not prompt.
    members.probDef.findSysVarById(3)->description = "elbow";
    const std::string before = text();
    Responder responder;
    responder.question(c.answer);
    // No and Cancel both leave the file alone and differ only in the result: No skips the member
    // and the save counts as done, so true, while Cancel stops it, so false.
    EXPECT_EQ(saveDirect(responder), c.result);
    EXPECT_EQ(responder.log, Strings{question()});
    if (c.flattened) {
        EXPECT_EQ(text().find("INCLUDE {"), std::string::npos);
        EXPECT_NE(text().find("elbow"), std::string::npos);
    } else {
        EXPECT_EQ(text(), before);
    }
    EXPECT_TRUE(sameFile(subBefore, stateOf(subPath)));
}

const FlattenCase flattenCases[] = {
    {"YesWritesEveryRecord", "Yes", true, true},
    {"NoSkipsTheMember", "No", true, false},
    {"CancelStopsTheSave", "Cancel", false, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, IncludeFlatten, ::testing::ValuesIn(flattenCases),
                         [](const ::testing::TestParamInfo<FlattenCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(IncludeFixture, anIncludedRecordRemovedInTheEditorIsReportedAsStillSupplied) {
    // Included records follow the file's own, so the last of the three real markers is the one
    // from arm.pdf. Its removal can't be written, because the INCLUDE entry brings it back at the
    // next read.
    members.probDef.removeLastRealMarker();
    members.probDef.findSysVarById(1)->description = "pelvis";
    Responder responder;
    responder.message();
    // The user gets a message here, not a question, and the save still succeeds: the entry stays
    // in the file and the change to the own variable 1 is written.
    EXPECT_TRUE(saveDirect(responder));
    ASSERT_EQ(responder.log.size(), 1u);
    EXPECT_NE(responder.log[0].find("Records removed in the editor are still supplied by the "
                                    "INCLUDE file \"" +
                                    subPath + "\"."),
              std::string::npos)
        << responder.log[0];
    EXPECT_NE(text().find("INCLUDE {"), std::string::npos);
    EXPECT_NE(text().find("pelvis"), std::string::npos);
}

TEST_F(IncludeFixture, thePromptingSaverAsksTooAfterTheFileIsChosen) {
    members.probDef.findSysVarById(3)->description = "elbow";
    Responder responder;
    responder.question("Yes");
    // The file chosen is the member's own, which must not be refused as taken by another entry.
    // The question about the INCLUDE entries comes only after this choice, as its text names the
    // file to be written.
    responder.fileDialog(&fileDialog, paths[kProbDefMember]);
    responder.question("No");
    EXPECT_TRUE(save(responder));
    EXPECT_EQ(responder.log,
              (Strings{questions[0], "file dialog: Save Problem Definition file", question()}));
    EXPECT_NE(text().find("INCLUDE {"), std::string::npos) << "No leaves the file as it was";
}

// ---- A member file the saving user cannot read ----

// Run as nobody over a problem definition of root that everyone may write but only root may
// read: it cannot be compared or kept, so it is not replaced, and the save stops with the
// member's save error.
TEST(UnreadableMemberFile, isNotReplacedWhenItCannotBeKept) {
    VANDRA_REQUIRE_OTHER_USER();
    KtDefaultMessageList.clear();
    testsupport::OtherUserFixture fixture;
    const std::string program = fixture.addProgram(VANDRA_SAVE_MEMBERS_PROGRAM);
    ASSERT_FALSE(program.empty()) << "the save program could not be placed in the fixture";
    // Everyone may create and rename files in this folder, so the other user could replace
    // walk.pdf without reading it. It must stay because the saver declines, not because the system
    // forbids it.
    const std::string folder = fixture.makeDirectory("work", 0777);
    ASSERT_FALSE(folder.empty());
    Members members;
    const std::string probDef = folder + "/walk.pdf";
    ASSERT_TRUE(members.probDef.writeFile(probDef.c_str()));
    ASSERT_EQ(chmod(probDef.c_str(), 0222), 0);
    const FileState before = stateOf(probDef);
    // These three checks make sure that the save can fail only for the reason under test. A folder
    // or program out of reach would also leave the file unchanged and look like success.
    ASSERT_TRUE(fixture.otherUserCan(folder, W_OK | X_OK)) << "the folder is out of reach";
    ASSERT_TRUE(fixture.otherUserCan(program, X_OK)) << "the save program is out of reach";
    ASSERT_FALSE(fixture.otherUserCan(probDef, R_OK)) << "the file must be unreadable";

    const testsupport::ProgramRun run = fixture.run(program, {folder}, folder);
    // The program ends with 0 even though the save was stopped. The stop is read from its output,
    // and another status means that the program itself went wrong.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("message: Error while saving Problem Definition file."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("stopped"), std::string::npos) << run.out;
    EXPECT_TRUE(sameFile(before, stateOf(probDef))) << "the unreadable file stays as it was";
    // Nothing else may be left in the folder: no backup, no temporary file and no other member.
    EXPECT_EQ(testsupport::directoryEntries(folder), (Strings{"walk.pdf"}));
}
