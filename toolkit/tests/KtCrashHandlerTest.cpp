/*
 * Exercises the crash handler from outside: child processes fault, abort or take signals, and the
 * parent judges what they leave behind. runChild forks the child, holds it until the parent is
 * ready and stores its process id, exit status and error text in the fixture, where the assertions
 * look. A dying child can't return values, so its hooks talk to the parent through the marker
 * file, whose path is set before the fork. A report path contains the process id, so it is built
 * after the fork. KtCrashInfoStack is tested directly, without the fixture.
 */
#include "toolkit/KtCrashHandler.h"
#include "toolkit/KtUserTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A page that faults on every access, mapped before the fork so the parent knows its address.
void* faultPage() {
    static void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}

// The volatile access keeps the compiler from dropping a store whose result is never used; on a
// page without access rights it raises SIGSEGV.
void touchFaultPage() {
    *static_cast<volatile char*>(faultPage()) = 1;
}

// The salvage hook records what it saw of the report when it ran.
std::string gSalvageMarker;

// The "report:" prefix tells a hook that ran but found no report apart from a hook that did not
// run at all.
void recordReportInHook(void*) {
    writeFile(gSalvageMarker, "report:" + readFile(KtCrashReportPath()));
}

void faultInHook(void*) {
    writeFile(gSalvageMarker, "hook ran");
    touchFaultPage();
}

void recordInterrupt(intptr_t arg) {
    writeFile(gSalvageMarker, "interrupt " + std::to_string(arg));
}

class KtCrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratchDir.path().empty());
        scratch = scratchDir.path();
        gSalvageMarker = scratch + "/marker";
        ASSERT_NE(faultPage(), MAP_FAILED);
    }
    void TearDown() override {
        // Reports lie in KtUserTempDir() and not under scratch, so they are deleted by name;
        // unlink simply fails for paths that hold no report.
        for (const std::string& path : toRemove)
            unlink(path.c_str());
        scratchDir.remove();
    }

    // Runs body in a child process with its standard error in a file. beforeStart runs in the
    // parent, with the child's process id, before the child begins.
    void runChild(const std::function<void()>& body,
                  const std::function<void(pid_t)>& beforeStart = nullptr) {
        // The gate holds the child in read() until beforeStart has returned. This matters because
        // the report's name contains the child's process id, which is not known before the fork.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        // Buffered output would be copied into the child by fork() and could then be written
        // twice.
        fflush(nullptr);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // With its own copy of the write end closed, the child sees end of file if the parent
            // goes away, and leaves with 90 instead of waiting for good.
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 1)
                _exit(90);
            int fd = open((scratch + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            body();
            // A body that returns must not fall back into the parent's test code, so the child
            // ends here, without running exit handlers.
            _exit(0);
        }
        close(gate[0]);
        if (beforeStart)
            beforeStart(pid);
        ASSERT_EQ(write(gate[1], "g", 1), 1);
        close(gate[1]);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        errText = readFile(scratch + "/stderr");
    }

    // Program ktsigtest with process id 1234 gives ktsigtest_debug_1234 in the user's temporary
    // directory. The path is also queued for deletion at tear-down, whether or not a report
    // exists.
    std::string reportPathFor(const std::string& program, pid_t child) {
        std::string path =
            std::string(KtUserTempDir()) + "/" + program + "_debug_" + std::to_string(child);
        toRemove.push_back(path);
        return path;
    }

    testsupport::ScratchDir scratchDir;
    std::string scratch;
    std::vector<std::string> toRemove;
    pid_t pid = -1;
    int status = 0;
    std::string errText;
};

TEST_F(KtCrashHandlerTest, FaultLeavesReportRunsSalvageHookAndDiesBySignal) {
    const std::string program = "ktcrashtest";
    runChild([&] {
        KtInstallCrashHandler("ktcrashtest", "Crash Test Window", recordReportInHook, nullptr);
        touchFaultPage();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << errText;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::string path = reportPathFor(program, pid);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << errText;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());

    const std::string report = readFile(path);
    const size_t signalLine = report.find("signal=11\n");
    ASSERT_NE(signalLine, std::string::npos) << report;
    EXPECT_GT(countOf(report.substr(0, signalLine), "\n"), 1) << "no frame lines: " << report;
    char expectedAddr[64];
    snprintf(expectedAddr, sizeof expectedAddr, "si_addr=%p\n", faultPage());
    const std::string tail = report.substr(signalLine);
    EXPECT_EQ(tail.find(std::string("signal=11\n") + expectedAddr + "eip=0x"), 0u) << tail;
    // The expected last line is 23 characters long with its newline: 5 for "desc=", 17 for the
    // description and 1 for the line end.
    EXPECT_EQ(tail.substr(tail.size() - 23), "desc=Crash Test Window\n");

    // The hook ran once the report was complete.
    EXPECT_EQ(readFile(gSalvageMarker), "report:" + report);

    EXPECT_EQ(errText.find("\nGot signal 11\n"), 0u) << errText;
    EXPECT_NE(errText.find("Crash Test Window\n"), std::string::npos);
    EXPECT_NE(errText.find("\n ** Wrote debugging information to " + path + "\n"),
              std::string::npos)
        << errText;
}

TEST_F(KtCrashHandlerTest, EveryFatalSignalIsReportedAndEndsTheProcess) {
    struct Case {
        int sig;
        bool useAbort;
    } cases[] = {{SIGQUIT, false}, {SIGILL, false}, {SIGABRT, true},
                 {SIGFPE, false},  {SIGBUS, false}, {SIGSEGV, false}};
    for (const Case& c : cases) {
        runChild([&] {
            KtInstallCrashHandler("ktsigtest", "d", nullptr, nullptr);
            if (c.useAbort)
                abort();
            // If the handler returned without ending the process, the body would finish and the
            // child exit with 0, which the WIFSIGNALED check catches.
            raise(c.sig);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.sig << ": " << errText;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        const std::string report = readFile(reportPathFor("ktsigtest", pid));
        EXPECT_NE(report.find("signal=" + std::to_string(c.sig) + "\n"), std::string::npos)
            << c.sig;
        EXPECT_EQ(countOf(errText, "Got signal"), 1) << errText;
    }
}

TEST_F(KtCrashHandlerTest, FaultInsideSalvageHookEndsTheProcessWithoutSecondReport) {
    runChild([&] {
        KtInstallCrashHandler("kthooktest", "d", faultInHook, nullptr);
        raise(SIGABRT);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    // SIGABRT started the crash, but the fault in the hook is what ends the process; the report
    // still names signal 6, the first one.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(readFile(gSalvageMarker), "hook ran");
    EXPECT_EQ(countOf(errText, "Got signal"), 1) << errText;
    EXPECT_NE(readFile(reportPathFor("kthooktest", pid)).find("signal=6\n"), std::string::npos);
}

TEST_F(KtCrashHandlerTest, TerminationRequestsEndByTheSignalWithoutReport) {
    struct Case {
        int sig;
        bool callback;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGTERM, true}};
    for (const Case& c : cases) {
        unlink(gSalvageMarker.c_str());
        runChild([&] {
            if (c.callback)
                KtSetInterruptCallback(recordInterrupt, 42);
            KtInstallCrashHandler("ktinttest", "d", recordReportInHook, nullptr);
            kill(getpid(), c.sig);
            pause();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.sig;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        // The salvage hook would have left text starting with "report:", so this also shows that
        // it does not run for these signals.
        EXPECT_EQ(readFile(gSalvageMarker), c.callback ? "interrupt 42" : "") << c.sig;
        EXPECT_NE(access(reportPathFor("ktinttest", pid).c_str(), F_OK), 0);
        EXPECT_EQ(errText, "");
    }
}

TEST_F(KtCrashHandlerTest, WriteToPipeWithoutReaderFailsInsteadOfKilling) {
    runChild([] {
        KtInstallCrashHandler("ktpipetest", "d", nullptr, nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            _exit(2);
        // Without a reader the write raises SIGPIPE, which by default kills the process. Exit code
        // 0 stands for the one wanted outcome, a failed write with EPIPE.
        close(fds[0]);
        const ssize_t n = write(fds[1], "x", 1);
        _exit(n == -1 && errno == EPIPE ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KtCrashHandlerTest, LongProgramNameGivesCutPath) {
    static const std::string longName(300, 'n');
    runChild([] {
        KtInstallCrashHandler(longName.c_str(), "d", nullptr, nullptr);
        raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string expected = std::string(KtUserTempDir()) + "/" + longName;
    // The name alone has 300 characters, so a cut at 255 loses the "_debug_" part and the process
    // id, and the path can be worked out without them.
    expected.resize(255);
    toRemove.push_back(expected);
    EXPECT_NE(readFile(expected).find("signal=11\n"), std::string::npos);
    EXPECT_NE(errText.find("Wrote debugging information to " + expected + "\n"), std::string::npos);
}

// A link planted under the report's name is replaced, never written through.
TEST_F(KtCrashHandlerTest, ReportIsNotWrittenThroughPlantedLink) {
    const std::string victim = scratch + "/victim";
    ASSERT_TRUE(writeFile(victim, "precious"));
    // The directory has to exist before the link can be planted, which happens before the child
    // has run.
    ASSERT_EQ(KtEnsurePrivateDir(KtUserTempDir(), true), KtPrivateDirOk);
    std::string path;
    runChild(
        [] {
            KtInstallCrashHandler("ktlinktest", "d", nullptr, nullptr);
            raise(SIGSEGV);
        },
        [&](pid_t child) {
            path = reportPathFor("ktlinktest", child);
            ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(victim), "precious");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(readFile(path).find("signal=11\n"), std::string::npos);
}

void printFirst(const KtCrashInfoStack::Entry& e, std::ostream& os) {
    os << "loading " << e.context[0] << ";";
}
void printSecond(const KtCrashInfoStack::Entry& e, std::ostream& os) {
    os << "solving " << e.context[0] << "," << e.context[1] << ";";
}

TEST(KtCrashInfoStackTest, PrintsEntriesInOrder) {
    KtCrashInfoStack stack = {};
    stack.entries[stack.count++] = {printFirst, {7, 0}};
    stack.entries[stack.count++] = {printSecond, {1, 2}};
    std::ostringstream os;
    stack.printOn(os);
    EXPECT_EQ(os.str(), "loading 7;solving 1,2;");
}

TEST(KtCrashInfoStackDeathTest, MisuseAborts) {
    KtCrashInfoStack tooMany = {};
    tooMany.count = 11;
    std::ostringstream os;
    EXPECT_DEATH(tooMany.printOn(os), "KtCrashInfoStack: printOn: invalid stack size");
    KtCrashInfoStack noPrinter = {};
    // The count says one entry, but the zeroed entry has no print function.
    noPrinter.count = 1;
    EXPECT_DEATH(noPrinter.printOn(os), "KtCrashInfoStack: printOn: invalid print_on_fn");
}

} // namespace
