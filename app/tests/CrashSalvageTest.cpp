// The salvage after a fatal signal, in a copy of this program that loads and edits the sample
// in a main window of its own and then raises SIGSEGV: the crash handler's lines, then the
// salvage lines in order, the four files in the private salvage directory read back by the
// project's readers, and death by the signal. With nothing loaded only the banner; a salvage
// directory that cannot be made is reported and nothing is written; a salvage that hangs is
// ended by its time limit.
#include "app/tests/AppTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "app/CrashSalvage.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtUserTempDir.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

// Crashes a copy of the test program on purpose and examines what it leaves: its exit status, its
// error output and its salvage directory. Each test runs in two processes. The parent calls
// crash(), which starts this same executable filtered to the same test with this environment
// variable set; the child sees the variable and goes to crashingChild instead of the checks. The
// variable's value selects the scenario. The child reports its pid and the moment of the signal on
// stdout, from which the parent works out the directory's name and the duration.
const char* const kChildMode = "VANDRA_SALVAGE_CHILD";
// Exactly representable as a float, so it can be compared with == after being written as text and
// read back.
const float kEditedUpper = 123.5f;

// ---- The crashing child ----

[[noreturn]] void crashingChild(const std::string& mode) {
    std::string why;
    if (!kwtest::testApp(&why)) {
        std::printf("no X server: %s\n", why.c_str());
        std::exit(3);
    }
    apptest::Workspace workspace;
    apptest::MainWindowShell main; // its show() installed the crash handler with the salvage
    if (mode != "empty") {
        if (apptest::loadSample(main, workspace).empty())
            std::exit(4);
        SysVar& v = main.window->model()->sysVars[1];
        // The edit is made straight in the model and never saved, so finding it in the .lmt proves
        // that the salvage wrote the live data and not a copy of the loaded file.
        v.mode = KhSysVarLimit::kBoth;
        v.upper = kEditedUpper;
        // Keeps the limits in order: a lower limit of 200 would become 122.5, below the new upper
        // limit of 123.5.
        if (v.lower > v.upper)
            v.lower = v.upper - 1.0f;
    }
    if (mode == "hang")
        SetSalvageTestHook([] {
            // pause() returns after a signal has been handled, so the loop is needed to keep the
            // salvage hanging.
            for (;;)
                pause();
        });
    if (mode == "blocked") {
        // A file where the salvage directory should be.
        const std::string dir = std::string(KtUserTempDir()) + "/vandra_" + std::to_string(getpid());
        apptest::writeText(dir, "x");
    }
    std::printf("raising at %lld\n",
                (long long)std::chrono::steady_clock::now().time_since_epoch().count());
    // Death by a signal does not flush stdio. Without this the parent could lose both the pid line
    // and the time.
    std::fflush(stdout);
    std::raise(SIGSEGV);
    // Reached only if the signal did not end the process.
    std::exit(5);
}

// ---- The parent ----

struct Crash {
    testsupport::ProgramRun run;
    // Worked out from the child's pid, whether or not the directory exists; empty if no pid was
    // printed.
    std::string dir; // the salvage directory of the child
    double seconds = 0; // from the signal to the end of the child
};

std::string selfPath() {
    char self[4096] = "";
    // readlink adds no terminator, so one byte is held back for it. On failure the buffer stays
    // empty and so does the returned path.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        self[n] = '\0';
    return self;
}

// The test argument must be the exact name of the calling TEST, or the child's filter selects
// nothing and it never crashes.
Crash crash(const std::string& mode, const std::string& test) {
    testsupport::EnvGuard child(kChildMode, mode.c_str());
    // With handle_segv=0 AddressSanitizer leaves SIGSEGV alone, so in such a build the signal
    // still reaches the program's own handler.
    testsupport::EnvGuard fastUnwind("ASAN_OPTIONS", "detect_leaks=0:fast_unwind_on_malloc=1:handle_segv=0");
    Crash c;
    c.run = testsupport::runProgram(selfPath(), {"--gtest_filter=CrashSalvageTest." + test}, "/");
    const long long end = (long long)std::chrono::steady_clock::now().time_since_epoch().count();
    const size_t raised = c.run.out.find("raising at ");
    // Skips the 11 characters of "raising at ". The steady clock is shared by processes on Linux,
    // so the two readings can be subtracted; with nanosecond ticks, 2500000000 divided by den is
    // 2.5 seconds.
    if (raised != std::string::npos)
        c.seconds = double(end - std::atoll(c.run.out.c_str() + raised + 11)) /
                    double(std::chrono::steady_clock::period::den);
    const size_t at = c.run.out.find("child pid ");
    if (at != std::string::npos)
        c.dir = std::string(KtUserTempDir()) + "/vandra_" +
                std::to_string(std::atol(c.run.out.c_str() + at + 10));
    return c;
}

// The salvage directory with its files, and the crash report the child left beside it.
void removeSalvage(const std::string& dir) {
    // With an empty name the paths below would point into the root directory.
    if (dir.empty())
        return;
    const std::string pid = dir.substr(dir.rfind('_') + 1);
    unlink((std::string(KtUserTempDir()) + "/vandra_debug_" + pid).c_str());
    for (const char* ext : {".pdf", ".bdf", ".sdf", ".lmt"})
        unlink((dir + "/crash_recovery" + ext).c_str());
    // One of these two calls applies: rmdir removes the directory once its files are gone, and
    // unlink removes the plain file of the blocked case. Results are ignored because not every
    // scenario leaves every file.
    rmdir(dir.c_str());
    unlink(dir.c_str());
}

// Runs the child's part when this process is the child.
#define CRASH_CHILD_PART()                                                                          \
    do {                                                                                           \
        if (const char* mode = std::getenv(kChildMode)) {                                          \
            std::printf("child pid %ld\n", long(getpid()));                                        \
            crashingChild(mode);                                                               \
        }                                                                                          \
    } while (0)

TEST(CrashSalvageTest, WritesTheFourFilesAndDiesByTheSignal) {
    // Has to come first: in the child it never returns, so everything after it runs in the parent
    // only.
    CRASH_CHILD_PART();
    const Crash c = crash("loaded", "WritesTheFourFilesAndDiesByTheSignal");
    if (c.run.status == 3)
        GTEST_SKIP() << c.run.out;
    ASSERT_FALSE(c.dir.empty()) << c.run.out << c.run.err;
    // Death by a signal is reported the way a shell does it, 128 plus the number, here 128 + 11 =
    // 139.
    EXPECT_EQ(c.run.status, 128 + SIGSEGV) << c.run.err;

    const std::string base = c.dir + "/crash_recovery";
    const std::string expected =
        "\n* A FATAL ERROR HAS OCCURRED *\n\n"
        " - Salvaging Data -\n"
        "Saving Problem Definition to file: \"" + base + ".pdf\"\nSave successful.\n"
        "Saving models information to file: \"" + base + ".bdf\"\nSave successful.\n"
        "Saving scaling definition variable limits information to file: \"" + base +
        ".sdf\"\nSave successful.\n"
        "Saving system variable limits information to file: \"" + base + ".lmt\"\nSave successful.\n"
        " - End Salvage Data -\n\n";
    const std::string& err = c.run.err;
    const size_t signalLine = err.find("Got signal 11");
    const size_t banner = err.find("\n* A FATAL ERROR HAS OCCURRED *");
    ASSERT_NE(signalLine, std::string::npos) << err;
    ASSERT_NE(banner, std::string::npos) << err;
    EXPECT_LT(signalLine, banner) << "the crash handler reports before the salvage";
    // Compared through to the end of the output, so an extra line after the salvage fails too.
    EXPECT_EQ(err.substr(banner), expected);

    struct stat st;
    ASSERT_EQ(stat(c.dir.c_str(), &st), 0);
    // The mask leaves only the permission bits; 0700 gives access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The message list is shared by the whole process, so messages from earlier work would spoil
    // the checks below.
    KtDefaultMessageList.clear();
    // The problem definition is read first because the body and scale definition readers both take
    // it as an argument.
    KhProbDefData probDef;
    probDef.readFile((base + ".pdf").c_str(), false);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << KtDefaultMessageList.first()->text().chars();
    EXPECT_GT(probDef.realMarkers.count(), 0);
    KhBodyDefData bodyDef;
    bodyDef.readFile((base + ".bdf").c_str(), &probDef, false);
    KhScaleDefData scaleDef;
    EXPECT_TRUE(scaleDef.readFile(probDef, (base + ".sdf").c_str()));
    KhSysVarLimits limits;
    EXPECT_TRUE(limits.readFile((base + ".lmt").c_str(), false));
    EXPECT_FALSE(KtDefaultMessageList.newestIsError()) << KtDefaultMessageList.first()->text().chars();
    // Limit 1 belongs to sysVars[1], the variable the child edited. The assert protects the
    // dereference in the next check.
    ASSERT_NE(limits.findLimit(1), nullptr);
    EXPECT_EQ(limits.findLimit(1)->upper, kEditedUpper) << "the unsaved edit is in the salvage";
    KtDefaultMessageList.clear();
    removeSalvage(c.dir);
}

TEST(CrashSalvageTest, WithNothingLoadedOnlyTheBanner) {
    CRASH_CHILD_PART();
    const Crash c = crash("empty", "WithNothingLoadedOnlyTheBanner");
    if (c.run.status == 3)
        GTEST_SKIP() << c.run.out;
    EXPECT_EQ(c.run.status, 128 + SIGSEGV);
    const size_t banner = c.run.err.find("\n* A FATAL ERROR HAS OCCURRED *");
    ASSERT_NE(banner, std::string::npos) << c.run.err;
    // The text ends right after the banner, without even the "Salvaging Data" heading.
    EXPECT_EQ(c.run.err.substr(banner), "\n* A FATAL ERROR HAS OCCURRED *\n\n");
    struct stat st;
    EXPECT_NE(stat(c.dir.c_str(), &st), 0) << "no salvage directory";
    // There is no directory to remove here, but the crash report named after the same pid may
    // still be there.
    removeSalvage(c.dir);
}

TEST(CrashSalvageTest, ADirectoryThatCannotBeMadeIsReportedAndNothingWritten) {
    CRASH_CHILD_PART();
    const Crash c = crash("blocked", "ADirectoryThatCannotBeMadeIsReportedAndNothingWritten");
    if (c.run.status == 3)
        GTEST_SKIP() << c.run.out;
    EXPECT_EQ(c.run.status, 128 + SIGSEGV);
    const size_t banner = c.run.err.find("\n* A FATAL ERROR HAS OCCURRED *");
    ASSERT_NE(banner, std::string::npos) << c.run.err;
    // The failure is reported in place of the "Salvaging Data" heading, and the comparison runs to
    // the end of the output, so no save line may follow it.
    EXPECT_EQ(c.run.err.substr(banner),
              "\n* A FATAL ERROR HAS OCCURRED *\n\nCould not create directory " + c.dir + " (" +
                  KtPrivateDirProblem(KtPrivateDirNotDirectory) + ")\n");
    EXPECT_EQ(apptest::readText(c.dir), "x") << "the file in the way is left alone";
    removeSalvage(c.dir);
}

TEST(CrashSalvageTest, AHangingSalvageEndsWithinItsLimit) {
    CRASH_CHILD_PART();
    const Crash c = crash("hang", "AHangingSalvageEndsWithinItsLimit");
    if (c.run.status == 3)
        GTEST_SKIP() << c.run.out;
    // The time limit must not change the cause of death: the status is still that of the original
    // SIGSEGV.
    EXPECT_EQ(c.run.status, 128 + SIGSEGV);
    // The heading is followed directly by the timeout line, so the hook hangs before the first
    // file is reported.
    EXPECT_NE(c.run.err.find(" - Salvaging Data -\nThe salvage did not finish.\n"), std::string::npos)
        << c.run.err;
    // The lower bound shows that the salvage was given its time and not cut off at once; the upper
    // one leaves 5 seconds for the process to end and the parent to notice.
    EXPECT_GT(c.seconds, kSalvageTimeLimit - 1.0);
    EXPECT_LT(c.seconds, kSalvageTimeLimit + 5.0);
    removeSalvage(c.dir);
}

} // namespace
