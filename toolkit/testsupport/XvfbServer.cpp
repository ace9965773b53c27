#include "toolkit/testsupport/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

extern char** environ;

namespace testsupport {

namespace {

// The first executable Xvfb on PATH, then the usual place.
std::string findXvfb() {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    dirs += ":/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/Xvfb";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

} // namespace

XvfbServer::XvfbServer(const char* screen, int timeoutSeconds) {
    const std::string program = findXvfb();
    if (program.empty()) {
        _failure = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        _failure = std::string("pipe: ") + strerror(errno);
        return;
    }
    // The server writes its display number on descriptor 3 of its own. Started from the main
    // thread, it is also told to end when this process does: a test program that dies by a
    // signal or leaves by _exit (a crash test's child, a killed run) runs no destructor, and its
    // server would be left running. The signal follows the thread that started the server, so
    // a server started from another thread, which may end first, is stopped by its object only.
    const bool endWithOwner = syscall(SYS_gettid) == getpid();
    const pid_t owner = getpid();
    const char* argv[] = {program.c_str(), "-displayfd", "3",        "-screen", "0", screen,
                          "-nolisten",     "tcp",        "-noreset", nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe in the child of a threaded process, up to the exec.
        if (endWithOwner && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != owner))
            _exit(127);
        if (fds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else if (dup2(fds[1], 3) != 3)
            _exit(127);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
            _exit(127);
        if (null > 3)
            close(null);
        execve(program.c_str(), const_cast<char* const*>(argv), environ);
        _exit(127);
    }
    const int rc = pid < 0 ? errno : 0;
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        _failure = std::string("cannot start Xvfb: ") + strerror(rc);
        return;
    }
    _pid = pid;
    std::string number;
    struct pollfd p = {fds[0], POLLIN, 0};
    int waitedMs = 0;
    while (waitedMs < timeoutSeconds * 1000) {
        const int ready = poll(&p, 1, 100);
        waitedMs += 100;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, size_t(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        _failure = "Xvfb did not announce a display";
        stop();
        return;
    }
    _display = ":" + number;
}

XvfbServer::~XvfbServer() {
    stop();
}

void XvfbServer::exportDisplay() const {
    if (!_display.empty())
        setenv("DISPLAY", _display.c_str(), 1);
}

void XvfbServer::stop() {
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        int status = 0;
        // Give it a moment, then make sure.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                break;
            }
            usleep(20000);
        }
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, &status, 0);
        }
    }
    _pid = -1;
    _display.clear();
}

XvfbServer* sharedXvfbServer(std::string* why) {
    static std::unique_ptr<XvfbServer> server;
    static bool tried = false;
    if (!tried) {
        tried = true;
        server.reset(new XvfbServer());
        if (server->started()) {
            server->exportDisplay();
            atexit([] { server.reset(); });
        }
    }
    if (!server->started()) {
        if (why)
            *why = server->failure();
        return nullptr;
    }
    return server.get();
}

} // namespace testsupport
