// A private X server for tests that need a display: Xvfb started on a display number it picks
// itself (-displayfd), stopped by its pid when the object goes. Tests that cannot get a server
// skip with the reason instead of passing silently.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class XvfbServer {
public:
    // Starts Xvfb with one screen of the given geometry ("1280x1024x24"); waits at most
    // `timeoutSeconds` for it to announce its display. started() tells whether it came up.
    explicit XvfbServer(const char* screen = "1280x1024x24", int timeoutSeconds = 20);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool started() const { return _pid > 0 && !_display.empty(); }
    // ":N", or empty when the server did not start.
    const std::string& display() const { return _display; }
    // The server's process id; -1 when it is not running.
    pid_t pid() const { return _pid; }
    // Why the server did not start; empty when it did.
    const std::string& failure() const { return _failure; }
    // Sets DISPLAY to this server's display for the process.
    void exportDisplay() const;
    // Stops the server now (also done by the destructor).
    void stop();

private:
    pid_t _pid = -1;
    std::string _display;
    std::string _failure;
};

// One server for the whole test program, started on first use and stopped at exit; DISPLAY
// is set to it. Null when no server could be started (failure text in `why`).
XvfbServer* sharedXvfbServer(std::string* why = nullptr);

} // namespace testsupport

// Skips the current test with the reason when no X server can be started; otherwise DISPLAY
// names the program's private server.
#define VANDRA_REQUIRE_X_SERVER()                                                                  \
    do {                                                                                           \
        std::string vandraXWhy;                                                                    \
        if (!testsupport::sharedXvfbServer(&vandraXWhy))                                           \
            GTEST_SKIP() << "no X server could be started: " << vandraXWhy;                        \
    } while (0)
