// The start-up workspace check: what counts as a workspace and how one is made, in scratch
// directories under a scratch HOME; the order of asking, creating and reporting; the real
// question and error boxes answered by clicks, the window close and not at all; and a small
// program that ends with status 0 when the user declines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <Xm/MessageB.h>

#include <ostream>
#include <string>
#include <vector>

#include "toolkit/KtDirectories.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "widgets/KwWorkspaceCheck.h"
#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;

// A scratch HOME and a data directory inside it that does not exist yet.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion ends SetUp here, before HOME or the data directory is changed.
        ASSERT_FALSE(scratch.path().empty());
        home.reset(new EnvGuard("HOME", scratch.path().c_str()));
        useDataDir(scratch.file("work/space"));
    }
    // The directories object is shared by the whole process, so the data directory set by a case
    // would otherwise carry over into the next one. This runs before the members go, while the
    // scratch directory still exists.
    void TearDown() override { KtDirectories::instance().resetDataDir(); }

    // Keeps the path the tests compare with and the one the checked code uses in step, so a case
    // should change the directory only through here.
    void useDataDir(const std::string& dir) {
        dataDir = dir;
        KtDirectories::instance().setDataDir(dir.c_str());
    }
    static bool isDirectory(const std::string& path) {
        struct stat st;
        // lstat does not follow links, so a link to a directory does not count as one here, unlike
        // in the policy's own workspaceExists.
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static mode_t modeOf(const std::string& path) {
        struct stat st;
        // The mask drops the file type and keeps the permission bits. A missing path gives 0,
        // which would also pass as private, so the caller checks with isDirectory first.
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    // Members are destroyed in reverse order, so home goes before scratch, the directory that HOME
    // was pointed at.
    ScratchDir scratch;
    std::unique_ptr<EnvGuard> home;
    std::string dataDir;
    StandardWorkspacePolicy policy;
};

TEST_F(Workspace, aDirectoryOrALinkToOneIsAWorkspaceAndNothingElseIs) {
    EXPECT_FALSE(policy.workspaceExists()); // missing

    ASSERT_TRUE(writeFile(scratch.file("plain"), "x"));
    useDataDir(scratch.file("plain"));
    EXPECT_FALSE(policy.workspaceExists());

    ASSERT_EQ(mkdir(scratch.file("real").c_str(), 0700), 0);
    useDataDir(scratch.file("real"));
    EXPECT_TRUE(policy.workspaceExists());
    // The directory is given back with a slash at its end, although it was set without one. The
    // question's text further down relies on the same slash.
    EXPECT_EQ(policy.workspaceDirectory(), KtStr((scratch.file("real") + "/").c_str()));

    ASSERT_EQ(symlink(scratch.file("real").c_str(), scratch.file("link").c_str()), 0);
    useDataDir(scratch.file("link"));
    // The link's target decides, so a workspace kept elsewhere and linked to is accepted.
    EXPECT_TRUE(policy.workspaceExists());

    ASSERT_EQ(symlink(scratch.file("nowhere").c_str(), scratch.file("dangling").c_str()), 0);
    useDataDir(scratch.file("dangling"));
    // The link itself exists but leads nowhere, so a check that looked only at the link would
    // wrongly say yes.
    EXPECT_FALSE(policy.workspaceExists());
}

TEST_F(Workspace, creatingMakesTheMissingParentsAndAPrivateWorkspace) {
    KtStr error("");
    ASSERT_TRUE(policy.createWorkspace(error)) << error.charsOrEmpty();
    // The data directory is work/space and neither part exists at first, so the parent must have
    // been made on the way.
    EXPECT_TRUE(isDirectory(scratch.file("work")));
    EXPECT_TRUE(isDirectory(dataDir));
    // No permission bit may be set for the group or for others: 0700 & 077 is 0 and passes, while
    // 0755 & 077 is 055 and fails.
    EXPECT_EQ(modeOf(dataDir) & 077, 0u) << std::oct << modeOf(dataDir);
    EXPECT_TRUE(policy.workspaceExists());
}

struct CreateFailure {
    const char* label;
    const char* plainFile; // made before the attempt, relative to the scratch directory
    const char* dataDir;
    const char* reasonPath; // the path the reason names
};

void PrintTo(const CreateFailure& c, std::ostream* os) {
    *os << c.label;
}

// The reason names the file that blocks the path and not the directory asked for: with a plain
// file at work, both work/space and work/deeper/space are refused because of work.
const CreateFailure createFailures[] = {
    {"PlainFileAsTheWorkspace", "space", "space", "space"},
    {"PlainFileAmongTheParents", "work", "work/space", "work"},
    {"PlainFileFurtherUp", "work", "work/deeper/space", "work"},
};

class CreateFails : public Workspace, public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(CreateFails, withTheReasonOfTheFileInThePath) {
    const CreateFailure& c = GetParam();
    ASSERT_TRUE(writeFile(scratch.file(c.plainFile), "not a directory"));
    useDataDir(scratch.file(c.dataDir));
    KtStr error("");
    EXPECT_FALSE(policy.createWorkspace(error));
    EXPECT_EQ(std::string(error.charsOrEmpty()),
              scratch.file(c.reasonPath) + " already exists, but is not a directory.");
    // The file in the way keeps its contents; it must not be removed or replaced to make room.
    EXPECT_EQ(readFile(scratch.file(c.plainFile)), "not a directory");
}

INSTANTIATE_TEST_SUITE_P(Paths, CreateFails, ::testing::ValuesIn(createFailures),
                         [](const ::testing::TestParamInfo<CreateFailure>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(Workspace, aDanglingLinkInThePlaceOfTheWorkspaceIsNotFollowed) {
    ASSERT_EQ(symlink(scratch.file("elsewhere").c_str(), scratch.file("space").c_str()), 0);
    useDataDir(scratch.file("space"));
    KtStr error("");
    EXPECT_FALSE(policy.createWorkspace(error));
    // Had the link been followed, the directory would now exist at its target, a place the user
    // was never asked about.
    EXPECT_FALSE(exists(scratch.file("elsewhere")));
    EXPECT_GT(error.length(), 0);
}

// A policy and a checker that record what the check asked of them.
struct Recorder : KwAbstractWorkspaceChecker::WorkspacePolicy {
    bool exists = false;
    bool creates = true;
    const char* unavailable = nullptr;
    std::vector<std::string> calls;

    bool workspaceExists() override { return exists; }
    bool createWorkspace(KtStr& error) override {
        // The error text is logged as it comes in, so the bare "create:" in the expected calls
        // also shows that the check passes an empty string.
        calls.push_back(std::string("create:") + error.charsOrEmpty());
        if (!creates)
            error = "no room";
        return creates;
    }
    KtStr workspaceDirectory() override { return "/data/dir/"; }
    // An empty string means that a workspace can be offered; any other text is reported in place
    // of the question.
    KtStr unavailableReason() override { return unavailable ? KtStr(unavailable) : KtStr(); }
};

// The checker logs into the recorder's list, so questions, creations and reports stand in one
// sequence and their order can be compared.
struct RecordingChecker : KwAbstractWorkspaceChecker {
    RecordingChecker(Recorder* r, bool consent)
        : KwAbstractWorkspaceChecker(r), recorder(r), consents(consent) {}
    bool askCreate(const KtStr& directory) override {
        recorder->calls.push_back(std::string("ask:") + directory.charsOrEmpty());
        return consents;
    }
    void reportError(const KtStr& message) override {
        recorder->calls.push_back(std::string("report:") + message.charsOrEmpty());
    }
    Recorder* recorder;
    bool consents;
};

struct CheckCase {
    const char* label;
    bool exists, consents, creates;
    const char* unavailable;
    bool result;
    std::vector<std::string> calls;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.label;
}

// In the failing row the user consents and the creation sets "no room", so the calls are ask,
// create and a single report with that text behind its prefix, and the result is false. The last
// row has a reason too, but the workspace exists, so the reason is not reported.
const CheckCase checkCases[] = {
    {"ExistingWorkspaceAsksNothing", true, false, false, nullptr, true, {}},
    {"RefusalCreatesNothing", false, false, true, nullptr, false, {"ask:/data/dir/"}},
    {"ConsentCreates", false, true, true, nullptr, true, {"ask:/data/dir/", "create:"}},
    {"FailedCreationIsReportedOnce",
     false,
     true,
     false,
     nullptr,
     false,
     {"ask:/data/dir/", "create:", "report:Failed to create workspace: no room"}},
    {"NoWorkspaceToOfferIsReportedAndNothingAsked",
     false,
     true,
     true,
     "no home",
     false,
     {"report:no home"}},
    {"AnExistingWorkspaceNeedsNoOffer", true, true, true, "no home", true, {}},
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, asksCreatesAndReportsInOrder) {
    const CheckCase& c = GetParam();
    // The recorder is declared before the checker that points to it, and so outlives it.
    Recorder recorder;
    recorder.exists = c.exists;
    recorder.creates = c.creates;
    recorder.unavailable = c.unavailable;
    RecordingChecker checker(&recorder, c.consents);
    EXPECT_EQ(checker.check(), c.result);
    // Comparing the whole list catches a call too many or out of order as well as a missing one.
    EXPECT_EQ(recorder.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Answers, Check, ::testing::ValuesIn(checkCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             return std::string(info.param.label);
                         });

// The real boxes on the application's shell.
enum Answer { CreateButton, ExitButton, CloseWindow, Unanswered };

struct BoxCase {
    const char* label;
    Answer answer;
    bool result;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.label;
}

const BoxCase boxCases[] = {
    {"CreateWorkspace", CreateButton, true},
    {"Exit", ExitButton, false},
    {"WindowClose", CloseWindow, false},
    {"Unanswered", Unanswered, false},
};

class Question : public Workspace, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Question, decidesWhetherTheWorkspaceIsMade) {
    VANDRA_REQUIRE_XT_APP();
    kwtest::ModalDeadline deadline;
    std::string message, createLabel, exitLabel;
    // Starts as true, so the check below fails if the box never came up and the function did not
    // run.
    bool helpShown = true;
    const Answer answer = GetParam().answer;
    // The check runs an event loop of its own and returns only when the box is done with, so the
    // answer must be arranged beforehand. The function runs inside that loop, while the locals it
    // refers to are still alive.
    kwtest::whenShown("questionMessageBox", [&](Widget box) {
        XmString text = nullptr;
        XtVaGetValues(box, XmNmessageString, &text, nullptr);
        message = KwXmStringText(text).charsOrEmpty();
        XmStringFree(text);
        createLabel = kwtest::labelText(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
        exitLabel = kwtest::labelText(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
        helpShown = XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
        switch (answer) {
        case CreateButton:
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
            break;
        case ExitButton:
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
            break;
        case CloseWindow:
            kwtest::closeWindow(XtParent(box));
            break;
        case Unanswered:
            // Unmanaging the box ends the question without an answer, which must count as a
            // refusal.
            XtUnmanageChild(box);
            break;
        }
    });
    EXPECT_EQ(KwCheckWorkspace(kwtest::topLevel()), GetParam().result);
    EXPECT_FALSE(deadline.expired());
    // The result and the disk must agree: the directory exists exactly when the check said yes.
    EXPECT_EQ(isDirectory(dataDir), GetParam().result);

    std::string expected = "This application needs a workspace. Do you want to create a "
                           "workspace in " +
                           dataDir + "/?";
    // The box wraps its message to fit, and where the lines break depends on the length of the
    // scratch path. Turning the newlines back into spaces makes the comparison independent of
    // that.
    std::string unwrapped = message;
    for (char& ch : unwrapped)
        if (ch == '\n')
            ch = ' ';
    EXPECT_EQ(unwrapped, expected);
    EXPECT_EQ(createLabel, "Create Workspace");
    EXPECT_EQ(exitLabel, "Exit");
    EXPECT_FALSE(helpShown);
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::findShown("questionMessageBox"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, Question, ::testing::ValuesIn(boxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(Workspace, anExistingWorkspacePassesWithoutABox) {
    VANDRA_REQUIRE_XT_APP();
    ASSERT_EQ(mkdir(scratch.file("real").c_str(), 0755), 0);
    ASSERT_EQ(symlink(scratch.file("real").c_str(), scratch.file("link").c_str()), 0);
    for (const char* name : {"real", "link"}) {
        useDataDir(scratch.file(name));
        kwtest::ModalDeadline deadline;
        // Declared before the watch, whose function refers to it, so it is still there when the
        // watch ends.
        bool asked = false;
        // A question would come within the check; the watch ends with the case.
        kwtest::ShownWatch answer("questionMessageBox", [&](Widget box) {
            asked = true;
            // If a question did come up, this would end its loop, so the case would fail instead
            // of waiting.
            XtUnmanageChild(box);
        });
        EXPECT_TRUE(KwCheckWorkspace(kwtest::topLevel())) << name;
        EXPECT_FALSE(asked) << name;
    }
}

TEST_F(Workspace, aFileInThePathIsReportedInAnErrorBoxAndTheCheckFails) {
    VANDRA_REQUIRE_XT_APP();
    // The data directory is work/space, so this file stands where the parent directory would have
    // to be made.
    ASSERT_TRUE(writeFile(scratch.file("work"), "x"));
    kwtest::ModalDeadline deadline;
    std::string error;
    // The error box is awaited only once the press is down and the release is left to the
    // question's own loop, so that no poll keeps the harness from finding the queue idle.
    kwtest::whenShown("questionMessageBox", [&error](Widget box) {
        kwtest::pressButton(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
        kwtest::answerMessageBox("errorMessageBox", &error);
        kwtest::releaseButton();
    });
    // The user agrees to the creation here, yet the check must still fail, because no workspace
    // came of it.
    EXPECT_FALSE(KwCheckWorkspace(kwtest::topLevel()));
    EXPECT_FALSE(deadline.expired());
    EXPECT_EQ(error, "Failed to create workspace: " + scratch.file("work") +
                         " already exists, but is not a directory.");
    EXPECT_EQ(readFile(scratch.file("work")), "x");
}

// The program started as the application starts; it answers the box itself.
struct ProgramCase {
    const char* label;
    const char* answer;
    const char* output;
    bool created;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.label;
}

// Only the program that goes on prints its line, so an empty output shows that it ended at the
// question.
const ProgramCase programCases[] = {
    {"ExitEndsWithStatusZero", "exit", "", false},
    {"WindowCloseEndsWithStatusZero", "close", "", false},
    {"CreateGoesOn", "create", "workspace ready\n", true},
};

class Program : public Workspace, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(Program, endsBeforeAnythingElseWhenRefused) {
    VANDRA_REQUIRE_X_SERVER();
    const ProgramCase& c = GetParam();
    // The program is a process of its own and does not see the directory set in this one's
    // directories object, so the path is passed through the environment.
    EnvGuard data("TOVAK_DATA_DIR", dataDir.c_str());
    testsupport::ProgramRun run =
        testsupport::runProgram(VANDRA_WORKSPACE_CHECK_PROGRAM, {c.answer}, scratch.path());
    // Status 77 is taken as the program's word that it cannot run here, with the reason in its
    // error output, and so counts as a skip and not as a failure.
    if (run.status == 77)
        GTEST_SKIP() << run.err;
    // Declining is an ordinary way to end, so the status is 0 in all the rows.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.output);
    EXPECT_EQ(isDirectory(dataDir), c.created);
}

INSTANTIATE_TEST_SUITE_P(Answers, Program, ::testing::ValuesIn(programCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.label);
                         });


// Without HOME the workspace the layout derives from it would lie in "/Documents/...": the
// user is told that HOME is unset, is asked nothing, and nothing is made. A workspace that a
// variable names is still offered.
struct HomelessCase {
    const char* label;
    const char* dataDirVariable; // null: the layout's own choice
    bool refused;
};

void PrintTo(const HomelessCase& c, std::ostream* os) {
    *os << c.label;
}

const HomelessCase homelessCases[] = {
    {"TheDefaultUnderHomeIsNotOffered", nullptr, true},
    {"ANamedWorkspaceIsStillOffered", "TOVAK_DATA_DIR", false},
};

class Homeless : public Workspace, public ::testing::WithParamInterface<HomelessCase> {};

TEST_P(Homeless, programTellsThatHomeIsUnset) {
    VANDRA_REQUIRE_X_SERVER();
    const HomelessCase& c = GetParam();
    EnvGuard noHome("HOME", nullptr);
    // Cleared so that values from the tester's own environment cannot decide which directory is
    // chosen.
    EnvGuard tovakData("TOVAK_DATA_DIR", nullptr), kynData("KYN_DATA_DIR", nullptr);
    EnvGuard tovakDir("TOVAK_DIR", nullptr), kynDir("KYN_DIR", nullptr), quDir("QU_DIR", nullptr);
    // Declared after the guards that clear the variables, so it is set on top of them and is the
    // first to be undone.
    std::unique_ptr<EnvGuard> named;
    if (c.dataDirVariable)
        named.reset(new EnvGuard(c.dataDirVariable, dataDir.c_str()));
    // Even a missed refusal makes nothing: the question is declined.
    testsupport::ProgramRun run =
        testsupport::runProgram(VANDRA_WORKSPACE_CHECK_PROGRAM, {"exit"}, scratch.path());
    if (run.status == 77)
        GTEST_SKIP() << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The program notes in its error output that the question came up, which is how this process
    // can tell a question from a refusal.
    const bool asked = run.err.find("asked: ") != std::string::npos;
    EXPECT_EQ(asked, !c.refused) << run.err;
    EXPECT_EQ(run.err.find("/Documents"), std::string::npos) << run.err;
    if (c.refused) {
        // The whole output is compared, so the message must come exactly once and with nothing
        // else beside it.
        EXPECT_EQ(run.err, "error: HOME is not set, so there is no home directory to keep the "
                           "workspace in. Set HOME, or set TOVAK_DATA_DIR to the workspace's "
                           "directory, and start the program again.\n");
    }
    // Holds for both rows: one is refused before any question, and in the other the question is
    // answered with exit.
    EXPECT_FALSE(isDirectory(dataDir));
}

INSTANTIATE_TEST_SUITE_P(Variables, Homeless, ::testing::ValuesIn(homelessCases),
                         [](const ::testing::TestParamInfo<HomelessCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
