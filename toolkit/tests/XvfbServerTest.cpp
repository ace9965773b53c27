// The private X server of the GUI tests: it comes up on a display of its own and goes away
// with its object.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

} // namespace
