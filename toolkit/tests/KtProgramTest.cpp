// Finding and starting programs.
#include "toolkit/KtProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/GenerousWait.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

using namespace testsupport;

namespace {

// Exercises program lookup, spawning, terminal launching, signal reporting and Tcl script search
// against scripts written to scratch folders that PATH is pointed at. A spawned program hands its
// output back through a pipe, which captureOutput drains before it waits, while a detached one
// cannot be waited for and leaves a file that waitForFile polls. The Tcl tests start no process
// and put fakes in place of the environment, the executable's path and the existence check. PATH,
// the default message list and the directories singleton are shared by the whole process, so each
// test that depends on one sets or clears it.
std::vector<std::string> strings(const KtArray<KtStr>& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(array[i].chars());
    return out;
}

// Waits for a file to appear with content, for at most the generous wait; "" when none came.
std::string waitForFile(const std::string& path) {
    // A steady clock keeps the limit right even if the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(testsupport::kGenerousWaitMilliseconds);
    for (;;) {
        // The file is read before the clock is looked at, so content that arrives during the last
        // sleep is still returned. A file that exists but is empty counts as not there yet.
        std::string content = readFile(path);
        if (!content.empty() || std::chrono::steady_clock::now() >= end)
            return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs argv with standard output into a pipe and returns what it wrote and its wait status.
std::string captureOutput(const char* path, const char* const argv[], int* status,
                          int in = KtSpawnNull) {
    int fds[2];
    // Close-on-exec keeps both of these descriptors out of the program, which should get the pipe
    // only as its standard output.
    EXPECT_EQ(0, pipe2(fds, O_CLOEXEC));
    KtSpawnStreams streams;
    streams.in = in;
    streams.out = fds[1];
    pid_t pid = KtSpawnProgram(path, argv, streams);
    // The write end here has to go before reading starts: read gives 0 only once every write end
    // is closed, so the loop below would otherwise never finish.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before the wait. Its capacity is limited, so waiting first would hang on
    // a program that writes more than fits.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    close(fds[0]);
    *status = KtWaitProgram(pid);
    return out;
}

TEST(FindInPath, SearchesTheElementsOfPathInOrder) {
    // Both folders hold the same names, so the path that comes back tells which folder won.
    ScratchDir a, b;
    writeScript(a.file("tool"), "exit 0\n");
    writeScript(b.file("tool"), "exit 0\n");
    writeFile(a.file("plain"), "not executable");
    writeScript(b.file("plain"), "exit 0\n");
    // A directory of the program's name earlier on PATH is no program.
    mkdir(a.file("filter").c_str(), 0755);
    writeScript(b.file("filter"), "exit 0\n");
    struct Case {
        std::string path;
        const char* name;
        std::string expected; // empty: not found
    };
    // An empty element adds no folder, and a trailing slash must not be doubled in the result.
    // With a:b, "plain" gives b/plain because the file in a lacks execute permission; with a alone
    // it is not found.
    const Case cases[] = {
        {a.path() + ":" + b.path(), "tool", a.file("tool")},
        {"::" + b.path() + ":", "tool", b.file("tool")},
        {b.path() + "/", "tool", b.file("tool")},
        {a.path() + ":" + b.path(), "plain", b.file("plain")},
        {a.path(), "plain", ""},
        {a.path() + ":" + b.path(), "filter", b.file("filter")},
        {a.path(), "filter", ""},
        {a.path(), "missing", ""},
        {"", "tool", ""},
    };
    for (const Case& c : cases) {
        EnvGuard path("PATH", c.path.c_str());
        // The marker text shows that a failed search leaves the result as it was.
        KtStr found("untouched");
        bool ok = KtFindInPath(c.name, &found);
        EXPECT_EQ(!c.expected.empty(), ok) << c.path << " " << c.name;
        EXPECT_EQ(c.expected.empty() ? "untouched" : c.expected, found.chars()) << c.path;
    }
    // With PATH unset there is no built-in list to fall back on, so even sh is not found.
    EnvGuard unset("PATH", nullptr);
    EXPECT_FALSE(KtFindInPath("sh", nullptr));
}

TEST(SplitPathList, SkipsEmptyElements) {
    // "/a::/b:" splits into "/a", "", "/b" and "", and the two empty ones are dropped. A trailing
    // slash stays part of its element.
    EXPECT_EQ((std::vector<std::string>{"/a", "/b"}), strings(KtSplitPathList(KtStr("/a::/b:"))));
    EXPECT_EQ((std::vector<std::string>{"/x/"}), strings(KtSplitPathList(KtStr(":/x/"))));
    EXPECT_EQ(0, KtSplitPathList(KtStr("")).count());
}

TEST(SpawnProgram, PassesEveryArgumentUnchangedWithoutAShell) {
    // printf repeats its format for each remaining argument, so each one shows up in its own
    // brackets. Any splitting, expansion or quote removal on the way would change the brackets or
    // their content.
    const char* argv[] = {"printf", "[%s]", "a b", "$(echo no)", "*", "'\";|&", "-n", nullptr};
    int status = 0;
    std::string out = captureOutput("/usr/bin/printf", argv, &status);
    EXPECT_EQ("[a b][$(echo no)][*]['\";|&][-n]", out);
    EXPECT_EQ("exit status 0", std::string(KtDescribeWaitStatus(status).chars()));
}

TEST(SpawnProgram, StandardInputIsDevNullAndOtherDescriptorsStayBehind) {
    // A descriptor open here without close-on-exec must not reach the program.
    int leaked[2];
    ASSERT_EQ(0, pipe(leaked));
    // cat ends at once without output when standard input is /dev/null. The shell then looks for
    // the leaked descriptor under its own number, and the exit code 4 proves that the script ran
    // to its end.
    std::string script =
        "cat; test -e /proc/self/fd/" + std::to_string(leaked[0]) + " && echo " + "leaked; exit 4";
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    int status = 0;
    std::string out = captureOutput("/bin/sh", argv, &status);
    close(leaked[0]);
    close(leaked[1]);
    EXPECT_EQ("", out);
    EXPECT_EQ("exit status 4", std::string(KtDescribeWaitStatus(status).chars()));
}

TEST(SpawnProgram, SignalsIgnoredHereAreDefaultInTheProgram) {
    // An ignored signal stays ignored across exec, unlike a caught one, so starting the program
    // has to reset it explicitly.
    void (*old)(int) = signal(SIGPIPE, SIG_IGN);
    // If SIGPIPE were still ignored, the shell would survive its own kill and the status would
    // read "exit status 0".
    const char* argv[] = {"sh", "-c", "kill -PIPE $$; exit 0", nullptr};
    int status = 0;
    captureOutput("/bin/sh", argv, &status);
    signal(SIGPIPE, old);
    EXPECT_EQ("signal 13", std::string(KtDescribeWaitStatus(status).chars()));
}

TEST(SpawnProgram, AProgramThatCannotRunGivesTheReason) {
    ScratchDir d;
    writeFile(d.file("noexec"), "#!/bin/sh\n");
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {{d.file("missing"), ENOENT}, {d.file("noexec"), EACCES}};
    for (const Case& c : cases) {
        const char* argv[] = {"x", nullptr};
        int error = 0;
        EXPECT_EQ(-1, KtSpawnProgram(c.path.c_str(), argv, KtSpawnStreams(), &error));
        EXPECT_EQ(c.error, error) << c.path;
        // Cleared so that the second check cannot pass on the value the first call stored.
        error = 0;
        EXPECT_FALSE(KtStartDetached(c.path.c_str(), argv, &error));
        EXPECT_EQ(c.error, error) << c.path;
    }
}

TEST(StartDetached, TheProgramRunsAndIsNotLeftAsAChild) {
    ScratchDir d;
    std::string out = d.file("out");
    // The sleep keeps the program running while the check for children below is made.
    std::string script = "sleep 0.2; echo done > '" + out + "'";
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    ASSERT_TRUE(KtStartDetached("/bin/sh", argv));
    int status;
    // A running child would give 0 here. The -1 with ECHILD means that this process has no
    // children at all, so a child left over from an earlier test would also break this check.
    EXPECT_EQ(-1, waitpid(-1, &status, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
    EXPECT_EQ("done\n", waitForFile(out));
}

class TerminalTest : public ::testing::Test {
protected:
    // A fake terminal program that records its arguments, one a line, in a file named after it.
    // The file appears whole (written aside, then renamed), so a reader never sees a part of it.
    void makeTerminal(const std::string& name) {
        std::string args = bin.file(name) + ".args";
        // The script uses shell built-ins and calls mv by its full path, because PATH holds
        // nothing but the scratch folder. An argument that contains line feeds takes up several
        // lines of the file.
        writeScript(bin.file(name), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args +
                                        ".part' && /bin/mv '" + args + ".part' '" + args + "'\n");
    }
    std::string argsOf(const std::string& name) { return waitForFile(bin.file(name) + ".args"); }
    // Messages outlive a test in the shared list, so an error reported in one would be seen by the
    // next.
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir bin;
};

TEST_F(TerminalTest, KonsoleIsPreferredAndNullTitlesPassNoOption) {
    makeTerminal("konsole");
    makeTerminal("rxvt");
    EnvGuard path("PATH", bin.path().c_str());
    KtRunInTerminal("make all # build", nullptr, "job");
    // The last three lines are the single argument after -c. The line feed behind the command ends
    // its "# build" comment, which would otherwise swallow the echo and the read.
    EXPECT_EQ("--name\njob\n-e\nsh\n-c\nmake all # build\necho \"Command COMPLETE\"\nread dummy\n",
              argsOf("konsole"));
    EXPECT_FALSE(exists(bin.file("rxvt.args")));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(TerminalTest, RxvtTakesItsOwnOptionNames) {
    makeTerminal("rxvt");
    EnvGuard path("PATH", bin.path().c_str());
    KtRunInTerminal("ls", "Listing", "win");
    EXPECT_EQ("-title\nListing\n-n\nwin\n-e\nsh\n-c\nls\necho \"Command COMPLETE\"\nread dummy\n",
              argsOf("rxvt"));
}

TEST_F(TerminalTest, WithoutATerminalProgramAnErrorIsReported) {
    EnvGuard path("PATH", bin.path().c_str());
    KtRunInTerminal("ls", nullptr, nullptr);
    ASSERT_TRUE(lastIsError(KtDefaultMessageList));
    EXPECT_STREQ("Unable to execute terminal program.  Supported terminals are konsole and rxvt.",
                 KtDefaultMessageList.first()->text().chars());
}

TEST(SignalReporterDeath, PrintsTheSignalsTextAndAborts) {
    // The statement runs in a child process whose error output is matched, so the abort does not
    // end the test run.
    EXPECT_DEATH(KtReportSignal(11), "signal caught: \nSegmentation Fault\n");
    EXPECT_DEATH(KtReportSignal(21), "signal caught: \nStopped\n");
    // A bus error has no text.
    EXPECT_DEATH(KtReportSignal(7), "signal caught: \n$");
    // The handlers are installed inside the child too, so the test process keeps its own.
    EXPECT_DEATH(
        {
            KtInstallSignalReporter(true);
            raise(SIGFPE);
        },
        "signal caught: \nArithmetic Exception\n");
}

TEST(SignalReporter, KillCannotBeCaught) {
    // The installer's result leaves the child as its exit code, 0 standing for SIG_ERR.
    EXPECT_EXIT(_exit(KtInstallSignalReporter(true) == SIG_ERR ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

// ---- Companion applications ----

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directories object is a singleton, so every test moves it to its own scratch folder
        // first.
        KtDirectories::instance().setBaseDir(base.path().c_str());
        mkdir(base.file("bin").c_str(), 0755);
    }
    ScratchDir base, pathDir;
};

TEST_F(ApplicationTest, TheInstallationFolderComesBeforePathAndOnlyExistenceCounts) {
    // This file cannot be run, yet it wins over the executable script on PATH. KtFindInPath, in
    // contrast, passes over such files.
    writeFile(base.file("bin/both"), "not executable");
    writeScript(pathDir.file("both"), "exit 0\n");
    writeFile(pathDir.file("onlypath"), "");
    EnvGuard path("PATH", (":" + pathDir.path() + ":/usr/bin").c_str());
    // The installation folder comes back with a trailing slash and a PATH folder without one; the
    // full path has a single slash either way.
    EXPECT_EQ(base.file("bin/"), KtFindApplication("both").chars());
    EXPECT_EQ(base.file("bin/both"), KtFindApplicationPath("both").chars());
    EXPECT_EQ(pathDir.path(), KtFindApplication("onlypath").chars());
    EXPECT_EQ(pathDir.file("onlypath"), KtFindApplicationPath("onlypath").chars());
}

TEST_F(ApplicationTest, AMissingApplicationListsEveryFolderLookedIn) {
    EnvGuard path("PATH", (pathDir.path() + "::/nonexistent").c_str());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KtFindApplication("no-such-app").isNull());
    EXPECT_TRUE(KtFindApplicationPath("no-such-app").isNull());
    std::string err = testing::internal::GetCapturedStderr();
    std::string exeDir = KtDirName(KtExecutablePath().chars()).chars();
    // The order is installation folder, the executable's own folder, then PATH. The empty element
    // gets no line, but a folder that does not exist does. Both calls above print the list, hence
    // the doubled text.
    std::string once = "Couldn't find application no-such-app\n  looked in " + base.file("bin/") +
                       "\n  looked in " + exeDir + "\n  looked in " + pathDir.path() +
                       "\n  looked in /nonexistent\n";
    EXPECT_EQ(once + once, err);
}

TEST_F(ApplicationTest, StartApplicationSplitsTheCommandLineIntoWords) {
    std::string out = pathDir.file("args");
    writeScript(pathDir.file("companion"),
                "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out + "'\n");
    EnvGuard path("PATH", pathDir.path().c_str());
    // Runs of blanks, tabs and line ends separate words and make no empty ones at either end.
    // "$HOME;x" arrives as it stands because no shell reads the line.
    KtStartApplication("  companion one\ttwo\r\n$HOME;x  ");
    EXPECT_EQ("[one][two][$HOME;x]", waitForFile(out));
    int status;
    EXPECT_EQ(-1, waitpid(-1, &status, WNOHANG));
}

// ---- Tcl scripts ----

// An environment of its own, so that the tests see only the variables they set.
class MapEnv : public KtAbstractEnv {
public:
    char* get(const char* name) override {
        auto it = values.find(name);
        // The copy comes from malloc and belongs to the caller; null means that the variable is
        // not set.
        return it == values.end() ? nullptr : strdup(it->second.c_str());
    }
    void set(const char* name, const char* value) override { values[name] = value; }
    void unset(const char* name) override { values.erase(name); }
    std::map<std::string, std::string> values;
};

class FixedExecutable : public KtTclScriptFinder::ExecutableFinder {
public:
    KtStr executablePath() override { return KtStr("/opt/suite/bin/vandra"); }
};

// Accepts a single path and keeps every question in order, so a test can see both the answer and
// where the search stopped.
class AcceptOne : public KtTclScriptFinder::ExistenceChecker {
public:
    explicit AcceptOne(const std::string& path) : accepted(path) {}
    bool exists(const KtStr& path) override {
        asked.push_back(path.chars());
        return accepted == path.chars();
    }
    std::string accepted;
    std::vector<std::string> asked;
};

class TclFinderTest : public ::testing::Test {
protected:
    TclFinderTest() : layout(env, suite, KtStr("/data"), KtStr(), KtStr()) {
        layout.setBaseDir("/base");
    }
    // env and suite must stay declared above layout: members are initialised in declaration order,
    // and layout's constructor takes both.
    MapEnv env;
    bool suite = false;
    KtDirectories layout;
    FixedExecutable executable;
};

TEST_F(TclFinderTest, SearchPathComesFromTovakTclOrTheDefaults) {
    KtTclScriptFinder finder(KtStr("app"), &layout, &executable);
    EXPECT_EQ((std::vector<std::string>{"/data/tcl", "/base/lib/tcl", "/opt/suite/lib/tcl"}),
              strings(finder.searchPath()));
    // The variable replaces the default folders instead of adding to them. The same finder gives a
    // new answer, so the environment is read at each call.
    env.values["TOVAK_TCL"] = "/a::/b";
    EXPECT_EQ((std::vector<std::string>{"/a", "/b"}), strings(finder.searchPath()));
    env.values["TOVAK_TCL"] = "$TOVAK_DATA_DIR/x:$OTHER/y";
    env.values["OTHER"] = "/o/";
    EXPECT_EQ((std::vector<std::string>{"/data/x", "/o/y"}), strings(finder.searchPath()));
}

TEST_F(TclFinderTest, CandidatesTrySubFoldersFirstAndFindStopsAtTheFirstHit) {
    env.values["TOVAK_TCL"] = "/a:/b";
    KtTclScriptFinder finder(KtStr("app"), &layout, &executable);
    // Each folder is tried with the application's name below it before the folder itself; the
    // upper-case variant goes between the two.
    EXPECT_EQ((std::vector<std::string>{"/a/app", "/a", "/b/app", "/b"}),
              strings(finder.candidateDirs()));
    finder.upperCaseVariant = true;
    EXPECT_EQ((std::vector<std::string>{"/a/app", "/a/APP", "/a", "/b/app", "/b/APP", "/b"}),
              strings(finder.candidateDirs()));

    AcceptOne checker("/a/s.tcl");
    EXPECT_STREQ("/a/s.tcl", finder.find(KtStr("s.tcl"), checker).chars());
    // The hit is the third candidate, so nothing below /b is asked for.
    EXPECT_EQ((std::vector<std::string>{"/a/app/s.tcl", "/a/APP/s.tcl", "/a/s.tcl"}),
              checker.asked);
    AcceptOne nothing("");
    EXPECT_TRUE(finder.find(KtStr("s.tcl"), nothing).isNull());
    // Two folders with three candidates each make the six questions of a search that finds
    // nothing.
    EXPECT_EQ(6u, nothing.asked.size());
}

TEST(TclDir, TheFolderBesideTheExecutable) {
    struct Case {
        const char* exe;
        const char* expected;
    };
    // The program's folder is replaced by lib/tcl beside it. The parent of the root is the root
    // again, and a bare name counts from the current folder.
    const Case cases[] = {{"/opt/suite/bin/vandra", "/opt/suite/lib/tcl"},
                          {"/bin/vandra", "/lib/tcl"},
                          {"/vandra", "/lib/tcl"},
                          {"vandra", "./lib/tcl"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, KtTclDirFromExecutable(KtStr(c.exe)).chars()) << c.exe;
    testing::internal::CaptureStderr();
    KtTclDirFromExecutable(KtStr());
    EXPECT_EQ("Could not get path of executable\n", testing::internal::GetCapturedStderr());
}

} // namespace
