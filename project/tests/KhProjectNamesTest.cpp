// Default names of a project's member files against a private data directory and
// environment: the rules of each kind, both scaling path styles, the upward search for the
// problem specification, the messages of the rules that give up, and project path resolution.
#include "project/KhProject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::str;

// Replaces every "D" standing alone as the first path piece by the data directory.
std::string expand(const std::string& pattern, const std::string& d, const std::string& c) {
    // Only index 0 can be a placeholder, and only when the pattern ends there or a slash follows.
    // "C/alice.walk.raw" becomes c plus "/alice.walk.raw", while "<null>" passes through
    // unchanged, so a row can expect a null name in the same column.
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'D' && (i + 1 == pattern.size() || pattern[i + 1] == '/') && i == 0)
            out += d;
        else if (pattern[i] == 'C' && i == 0 && (i + 1 == pattern.size() || pattern[i + 1] == '/'))
            out += c;
        else
            out += pattern[i];
    }
    return out;
}

// Members are built in declaration order, so scratch has to stay ahead of d and work, which take
// their paths from it. The data directory and the default message list are shared by the whole
// process, which is why SetUp and TearDown bracket each test with a clean list and a swapped
// directory.
struct NamesTest : ::testing::Test {
    testsupport::ScratchDir scratch;
    std::string d = scratch.file("ws");
    std::string work = scratch.file("capA");
    KtStr oldDataDir;
    KhProject p;

    void SetUp() override {
        KtDefaultMessageList.clear();
        // Saved before the next line overwrites it; TearDown puts this value back.
        oldDataDir = KtDirectories::instance().dataDir();
        KtDirectories::instance().setDataDir(d.c_str());
        // mkdir makes one level at a time, so the empty entry, which is d itself, comes first and
        // "/subject" precedes "/subject/alice". There is no marker or calib folder, although the
        // tests expect names below both: those rules do not need the folder to exist.
        for (const char* sub :
             {"", "/subject", "/subject/alice", "/probspec", "/model", "/capture", "/scaling"})
            mkdir((d + sub).c_str(), 0755);
        mkdir(work.c_str(), 0755);
        // Assigned directly, with no file written at that path. The tests work from the name
        // alone: "alice.walk.prj" yields the project name "alice.walk" and the subject "alice".
        p.fileName = (work + "/alice.walk.prj").c_str();
    }
    void TearDown() override {
        KtDirectories::instance().setDataDir(oldDataDir);
        KtDefaultMessageList.clear();
    }
    // The project path without ".prj", which is the capture directory expected as long as no raw
    // data entry is set. SetUp creates only its parent, so a test that puts files here must make
    // the folder first.
    std::string c() const { return work + "/alice.walk"; }
};

TEST_F(NamesTest, NamesOfAProjectWithoutEntries) {
    EXPECT_EQ(str(p.projectName()), "alice.walk");
    EXPECT_EQ(str(p.subjectName()), "alice");
    EXPECT_EQ(str(p.captureDir()), c());
    struct Row {
        const char* name;
        std::function<KtStr()> rule;
        std::string expected;
    };
    // Paths are compared as exact text, so a trailing slash matters: the body definition directory
    // is expected without one, the calibration directory with one. The null rows are the problem
    // scope, which has no problem name to build on here, and 7, which is no known scope.
    const std::vector<Row> rows = {
        {"raw data", [&] { return p.rawDataFile(); }, "C/alice.walk.raw"},
        {"glob ids", [&] { return p.globIdFile(); }, "C/alice.walk.gid"},
        {"3d data", [&] { return p.threeDDataFile(); }, "C/alice.walk.3d"},
        {"motion", [&] { return p.motionFile(); }, "C/alice.walk.kmo"},
        {"images", [&] { return p.imagesDir(); }, "C/images"},
        {"mask", [&] { return p.rawDataMaskFile(); }, "C/alice.walk.rdmask"},
        {"marker", [&] { return p.markerFile(); }, "D/marker/alice.walk.mkr"},
        {"measured", [&] { return p.measuredFile(); }, "D/subject/alice.mea"},
        {"body def dir", [&] { return p.bodyDefDir(); }, "D/subject"},
        {"calibration dir", [&] { return p.calibrationDir(); }, "D/calib/"},
        {"probspec dir", [&] { return p.probSpecDir(); }, "D/probspec/"},
        {"limits capture", [&] { return p.limitsFileFor(KhProject::Capture); }, "C/alice.walk.lmt"},
        {"limits subject", [&] { return p.limitsFileFor(KhProject::Subject); },
         "D/subject/alice/alice.lmt"},
        {"limits problem", [&] { return p.limitsFileFor(KhProject::Problem); }, "<null>"},
        {"probdef subject", [&] { return p.probDefFileFor(KhProject::Subject); },
         "D/subject/alice/alice.pdf"},
        {"probdef capture", [&] { return p.probDefFileFor(KhProject::Capture); },
         "C/alice.walk.pdf"},
        {"scaledef capture", [&] { return p.scaleDefFileFor(KhProject::Capture); },
         "C/alice.walk.sdf"},
        {"body def capture", [&] { return p.bodyDefFileFor(KhProject::Capture); }, "C/alice.bdf"},
        {"body def subject dir", [&] { return p.bodyDefDirFor(KhProject::Subject); }, "D/subject/"},
        {"search capture", [&] { return p.searchParamsFileFor(KhProject::Capture); },
         "C/alice.walk.sch"},
        {"models capture", [&] { return p.modelsFileFor(KhProject::Capture); }, "C/alice.walk.bdf"},
        {"other scope", [&] { return p.bodyDefFileFor(7); }, "<null>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(str(row.rule()), expand(row.expected, d, c())) << row.name;
    // The rows that yield null must do so silently, unlike the rules that report when they give
    // up. The joined messages are fetched only if the check fails.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << takeJoinedMessages();
}

TEST_F(NamesTest, ExistingCandidatesWinAndCompressedFilesAreFound) {
    mkdir(c().c_str(), 0755);
    // Only the compressed name exists, so the rule has to return the path with ".gz" instead of
    // the plain default.
    testsupport::writeFile(c() + "/alice.walk.raw.gz", "x");
    // With this file present the measured data is found in the subject's own folder; without it
    // the default is "D/subject/alice.mea", one level higher.
    testsupport::writeFile(d + "/subject/alice/alice.mea", "x");
    testsupport::writeFile(d + "/subject/alice/alice.lmt", "x");
    EXPECT_EQ(str(p.rawDataFile()), c() + "/alice.walk.raw.gz");
    EXPECT_EQ(str(p.measuredFile()), d + "/subject/alice/alice.mea");
    // There is still no problem name, so this answer rests on the existing subject file alone.
    // Without that file the same call reports a message and returns null.
    EXPECT_EQ(str(p.limitsFile()), d + "/subject/alice/alice.lmt");
    EXPECT_EQ(str(p.limitsDir()), d + "/subject/alice");
    p.rawData = "take.raw"; // no folder: the capture directory is "."
    // The entry decides the folder only. The base name still comes from the project, hence
    // "alice.walk" and not "take".
    EXPECT_EQ(str(p.threeDDataFile()), "./alice.walk.3d");
}

TEST_F(NamesTest, RulesWithoutAProblemNameReportAndGiveUp) {
    struct Row {
        std::function<KtStr()> rule;
        const char* message;
    };
    const std::vector<Row> rows = {
        {[&] { return p.estPositionFile(); },
         "Unable to determine a reasonable default 3d estimate file name."},
        {[&] { return p.limitsFile(); },
         "Unable to determine a reasonable default limits file name."},
        {[&] { return p.probDefFile(); },
         "Unable to determine a reasonable default probdef file name."},
        {[&] { return p.scaleDefFile(); },
         "Unable to determine a reasonable default scaledef file name."},
        {[&] { return p.unscaledBodyDefFile(); },
         "Unable to determine a reasonable default unscaled file name."},
        {[&] { return p.searchParamsFile(); },
         "Unable to determine a reasonable default search params file name."},
        {[&] { return p.graphicsModelFile(); },
         "Unable to determine a reasonable default graphics model file name."},
        {[&] { return p.sysVarPredictionFile(); },
         "Unable to determine a reasonable default sysvar prediction file name."},
    };
    // takeMessages empties the list on each pass, so every rule is held to exactly one message and
    // cannot hide behind an earlier one.
    for (const Row& row : rows) {
        EXPECT_TRUE(row.rule().isNull()) << row.message;
        EXPECT_EQ(takeMessages(), std::vector<std::string>{row.message});
    }
    // The directory forms fall back quietly and keep older messages.
    KtReportWarning("older");
    // The older message has to be the only one left after these three calls. A directory form that
    // leaked its own message, or cleared the whole list to hide it, would fail the last
    // comparison.
    EXPECT_EQ(str(p.searchParamsDir()), d + "/probspec/");
    EXPECT_EQ(str(p.graphicsModelDir()), d + "/model/");
    EXPECT_EQ(str(p.probDefDir()), d + "/probspec/");
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"older"});
}

// Runs through three states in order: no specification on disk, a readable one, then the same path
// with unreadable content. Later expectations depend on the files written before them.
TEST_F(NamesTest, ProblemSpecificationIsFoundUpwardAndConsulted) {
    // A unique problem name, so that no folder above the scratch directory can answer.
    std::string problem = "walk" + std::to_string(getpid());
    p.problemDef = ("/elsewhere/" + problem + ".pdf").c_str();
    EXPECT_EQ(str(p.problemName()), problem);
    EXPECT_TRUE(KhProject::locateProbSpec(p.problemSpec, d.c_str(), p.problemName()).isNull());
    EXPECT_EQ(str(p.unscaledBodyDefFile()), d + "/probspec/" + problem + "/" + problem + ".bdf");
    // The scale definition is placed beside the problem definition entry, in "/elsewhere", and not
    // in the data directory.
    EXPECT_EQ(str(p.scaleDefFile()), "/elsewhere/" + problem + ".sdf");
    // This folder is a sibling of d, which is "ws" in the scratch directory. The search starts at
    // d, so it must climb one level to find the file.
    mkdir(scratch.file("probspec").c_str(), 0755);
    std::string spec = scratch.file("probspec/" + problem + ".psp");
    testsupport::writeFile(spec, "Kyn Problem Specification File\nv1.00\nPROBDEF: /p/x.pdf\n"
                                 "LIMITS: /l/x.lmt\nMatch: BodyID\n");
    EXPECT_EQ(str(KhProject::locateProbSpec(p.problemSpec, d.c_str(), p.problemName())), spec);
    // An entry that is set wins over the file found upward; without a problem nothing is found.
    EXPECT_EQ(str(KhProject::locateProbSpec("/given/x.psp", d.c_str(), p.problemName())),
              "/given/x.psp");
    EXPECT_TRUE(KhProject::locateProbSpec(KtStr(), d.c_str(), KtStr()).isNull());
    EXPECT_EQ(str(p.limitsFileFor(KhProject::Problem)), "/l/x.lmt");
    EXPECT_EQ(str(p.limitsFile()), "/l/x.lmt");
    // The specification names "/p/x.pdf", but the entry set on the project takes precedence.
    EXPECT_EQ(str(p.probDefFile()), "/elsewhere/" + problem + ".pdf"); // the entry itself
    // Before the specification existed this name had an extra folder called after the problem. The
    // search parameters on the next line keep that folder.
    EXPECT_EQ(str(p.unscaledBodyDefFile()), d + "/probspec/" + problem + ".bdf");
    EXPECT_EQ(str(p.searchParamsFile()), d + "/probspec/" + problem + "/" + problem + ".sch");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << takeJoinedMessages();
    // A specification that cannot be read.
    testsupport::writeFile(spec, "not a specification\n");
    EXPECT_TRUE(p.searchParamsFile().isNull());
    std::vector<std::string> got = takeMessages();
    // An assertion that ends the test, because the next lines index the first two messages.
    // Further messages are allowed; the order is the general failure first, then its cause.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "Unable to determine a reasonable default search params file name.");
    EXPECT_EQ(got[1], "Unable to read problem specification \"" + spec + "\".");
    KtReportWarning("older");
    EXPECT_EQ(str(p.searchParamsDir()), d + "/probspec/");
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"older"});
    // With the specification unreadable, its LIMITS value is gone and the name falls back to the
    // folder and base name of the problem definition entry, without a message.
    EXPECT_EQ(str(p.limitsFileFor(KhProject::Problem)), "/elsewhere/" + problem + ".lmt");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(NamesTest, ProblemNameFromTheSpecificationPath) {
    struct Row {
        const char* spec;
        const char* name;
    };
    // The expected names fit dropping the last four characters of the file name, whatever they
    // are: "walk.psp" gives "walk", "abcd" gives an empty name, and "abc" is too short and gives
    // null.
    for (Row r :
         {Row{"/a/probspec/walk.psp", "walk"}, Row{"/a/abcd", ""}, Row{"/a/abc", "<null>"}}) {
        p.problemSpec = r.spec;
        EXPECT_EQ(str(p.problemName()), r.name) << r.spec;
    }
    p.problemSpec = "/a/abc";
    EXPECT_TRUE(p.probDefFile().isNull());
    // Nothing emptied the list during the loop, so finding a single message also shows that
    // problemName reported nothing for the short path.
    EXPECT_EQ(takeMessages(), std::vector<std::string>{
                                  "Unable to determine a reasonable default probdef file name."});
}

TEST_F(NamesTest, ScalingDefaultsInBothPathStyles) {
    KtStr scaling = KtDirectories::instance().scalingDir();
    KtStr capture = KtDirectories::instance().captureDir();
    // The sub field is the part of the raw data path between the capture directory and the take's
    // folder: "day1/take1/take1.raw" gives "day1/". It stays empty for the flat style, for raw
    // data outside the capture directory, and for an unknown style, which also writes an error
    // line.
    struct Row {
        const char* style; // null: unset
        bool rawInCapture;
        std::string sub;
        const char* error;
    };
    const Row rows[] = {
        {nullptr, true, "", ""},
        {"flat", true, "", ""},
        {"match_capture", false, "", ""},
        {"match_capture", true, "day1/", ""},
        {"nested", true, "", "Unknown value for TOVAK_SCALING_PATH_STYLE: nested\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style ? row.style : "unset");
        // A fresh environment for each row keeps the style of one row from reaching the next. The
        // project is shared by the rows, so its raw data entry is set again each time.
        testsupport::MapEnv env;
        if (row.style)
            env.vars["TOVAK_SCALING_PATH_STYLE"] = row.style;
        p.rawData = row.rawInCapture ? capture + "day1/take1/take1.raw" : KtStr("/other/t/t.raw");
        std::ostringstream errors;
        EXPECT_EQ(str(p.graphicScalingFile(env, errors)),
                  std::string(scaling.chars()) + row.sub + "alice.scl");
        // Compared before modelsDirFor receives the same stream, so the expected text covers the
        // scaling rule alone.
        EXPECT_EQ(errors.str(), row.error);
        EXPECT_EQ(str(p.modelsDirFor(KhProject::Subject, KtDirectories::instance(), env, errors)),
                  d + "/subject/" + (row.sub.empty() ? "" : "day1/") + "alice");
    }
}

TEST_F(NamesTest, ResolvingATypedProjectName) {
    testsupport::ScratchDir cwdDir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The working directory belongs to the whole process. The checks up to the change back are
    // EXPECTs, which carry on after a failure, so the old directory is restored before cwdDir goes
    // out of scope.
    ASSERT_EQ(chdir(cwdDir.path().c_str()), 0);
    testsupport::writeFile(cwdDir.file("here.prj"), "x");
    KtStr capture = KtCaptureDir();
    EXPECT_EQ(str(KhProject::resolveProjectPath("walk")),
              std::string(capture.chars()) + "walk.prj");
    EXPECT_EQ(str(KhProject::resolveProjectPath("walk.prj")),
              std::string(capture.chars()) + "walk.prj");
    // The extension is added before the lookup, so "here" matches "here.prj" in the working
    // directory and wins over the capture directory. Names containing a slash, as in the next two
    // checks, come back untouched, without an extension.
    EXPECT_EQ(str(KhProject::resolveProjectPath("here")), str(KtAbsolutePath("here.prj")));
    EXPECT_EQ(str(KhProject::resolveProjectPath("./x")), "./x");
    EXPECT_EQ(str(KhProject::resolveProjectPath("/x")), "/x");
    ASSERT_EQ(chdir(old), 0);
    KhProject q;
    q.setFileName("/a/b.prj");
    // Clearing the record left by the first call isolates the second one, which sets the same name
    // and must not count as a change.
    q.changes = KtStr();
    q.setFileName("/a/b.prj");
    EXPECT_TRUE(q.changes.isNull());
}

} // namespace
