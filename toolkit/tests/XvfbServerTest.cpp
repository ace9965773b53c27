// The private X server of the GUI tests: it comes up on a display of its own and goes away
// with its object, or with its program when that dies without running its destructors.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

// Whether something accepts connections on the display's local socket.
bool displayAnswers(const std::string& display) {
    const std::string socketPath = "/tmp/.X11-unix/X" + display.substr(1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

TEST(XvfbServer, StartsOnItsOwnDisplayAndStopsWithItsObject) {
    std::string display;
    pid_t pid = -1;
    {
        testsupport::XvfbServer server;
        if (!server.started())
            GTEST_SKIP() << "no X server could be started: " << server.failure();
        display = server.display();
        ASSERT_EQ(':', display[0]);
        EXPECT_TRUE(displayAnswers(display));
        pid = server.pid();
        // A second server never takes the first one's display.
        testsupport::XvfbServer second;
        ASSERT_TRUE(second.started()) << second.failure();
        EXPECT_NE(display, second.display());
    }
    // The server process is gone (reaped, so no such process is left). Its display number is
    // free again and may be taken by another test program's server at once, so the socket is
    // not what tells.
    ASSERT_GT(pid, 0);
    EXPECT_NE(0, kill(pid, 0));
}

TEST(XvfbServer, SharedServerSetsDisplay) {
    VANDRA_REQUIRE_X_SERVER();
    const char* env = getenv("DISPLAY");
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(testsupport::sharedXvfbServer()->display(), env);
}

// Whether the process is gone: no such process, or one that has ended and waits to be reaped
// by whoever took it over.
bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 1, 3, " Z ") == 0 ||
           line.compare(close + 1, 3, " X ") == 0;
}

const char* const kOwnerMode = "VANDRA_XVFB_OWNER";

// The owner's part, in a copy of this program: starts a server, says its pid and ends the way
// the mode asks, without running any destructor.
TEST(XvfbServer, OwnerPartInAChildProgram) {
    const char* mode = std::getenv(kOwnerMode);
    if (!mode)
        GTEST_SKIP() << "runs only as the child of "
                        "ServerEndsWithAProgramThatDiesWithoutItsDestructors";
    auto* server = new testsupport::XvfbServer();
    if (!server->started()) {
        std::printf("no server: %s\n", server->failure().c_str());
        std::fflush(stdout);
        _exit(3);
    }
    std::printf("server pid %ld\n", long(server->pid()));
    std::fflush(stdout);
    if (std::string(mode) == "killed")
        raise(SIGKILL);
    _exit(0);
}

// A test program that crashes, is killed or leaves by _exit runs no destructor and no atexit
// handler: its server ends with it rather than stay behind on the machine.
TEST(XvfbServer, ServerEndsWithAProgramThatDiesWithoutItsDestructors) {
    char self[4096] = "";
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    for (const char* mode : {"exited", "killed"}) {
        SCOPED_TRACE(mode);
        testsupport::EnvGuard child(kOwnerMode, mode);
        const testsupport::ProgramRun run = testsupport::runProgram(
            self, {"--gtest_filter=XvfbServer.OwnerPartInAChildProgram"}, "/");
        if (run.status == 3)
            GTEST_SKIP() << "no X server could be started: " << run.out;
        const size_t at = run.out.find("server pid ");
        ASSERT_NE(std::string::npos, at) << run.out << run.err;
        const pid_t pid = pid_t(std::atol(run.out.c_str() + at + 11));
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!processGone(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(processGone(pid)) << "the server " << pid << " outlived its program";
        if (!processGone(pid))
            kill(pid, SIGKILL);
    }
}

} // namespace
