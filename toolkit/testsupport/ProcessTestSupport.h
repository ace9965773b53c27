// Child programs in tests: running a program with both output streams caught, running a
// system tool with its output into a file, and a stand-in gzip that fails. Includes the scratch
// directory, file, environment and message helpers, which the tests of external programs use
// together.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/KtProgram.h"
#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

// What a program run left: its standard output, its standard error and its exit status
// (128 + the signal number when a signal ended it, -1 when it could not start).
struct ProgramRun {
    std::string out, err;
    int status = -1;
};

// Where a started program's standard output goes: the pipe that collects it, a full device, or
// nowhere (the descriptor closed).
enum class ProgramOutput { Collected, FullDevice, Closed };

// Starts the program with the arguments (argument vector, no shell) in `directory` and collects
// both streams until it ends.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory,
                             ProgramOutput output = ProgramOutput::Collected) {
    ProgramRun result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    if (output == ProgramOutput::FullDevice)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    else if (output == ProgramOutput::Closed)
        posix_spawn_file_actions_addclose(&actions, 1);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }

    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The names in a directory, sorted.
inline std::vector<std::string> listNames(const std::string& dir) {
    return directoryEntries(dir);
}

// Runs a program found in /usr/bin or /bin with its output into outPath (or discarded) and
// returns its wait status.
inline int runTool(std::vector<std::string> args, const std::string& outPath = "") {
    std::string program = "/usr/bin/" + args[0];
    if (access(program.c_str(), X_OK) != 0)
        program = "/bin/" + args[0];
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int out =
        outPath.empty() ? KtSpawnNull : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KtSpawnStreams streams;
    streams.out = out;
    streams.err = KtSpawnNull;
    pid_t pid = KtSpawnProgram(program.c_str(), argv.data(), streams);
    if (out >= 0)
        close(out);
    return KtWaitProgram(pid);
}

// A program that runs beside the test (a GUI program the test inspects and drives): started
// from an argument vector with its standard output collected through a pipe, its standard
// error passed through. Ended by its pid with SIGTERM when the object goes and still running.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        std::vector<const char*> argv{program.c_str()};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        KtSpawnStreams streams;
        streams.out = pipeEnds[1];
        _pid = KtSpawnProgram(program.c_str(), argv.data(), streams);
        close(pipeEnds[1]);
        _out = pipeEnds[0];
        if (_pid < 0)
            ADD_FAILURE() << "cannot start " << program;
    }
    ~BackgroundProgram() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            KtWaitProgram(_pid);
        }
        if (_out >= 0)
            close(_out);
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t pid() const { return _pid; }
    // What the program wrote so far.
    const std::string& output() const { return _output; }
    // Reads its output until it holds the text, the output ends or the time passes; whether
    // the text came.
    bool waitForOutput(const std::string& text, int timeoutMilliseconds) {
        const auto deadline = _deadline(timeoutMilliseconds);
        while (_output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline || !_read(20))
                return _output.find(text) != std::string::npos;
        }
        return true;
    }
    // Waits for the program to end (reading the rest of its output) and gives its exit
    // status as runProgram does; -1 when it still runs after the time.
    int waitForExit(int timeoutMilliseconds) {
        const auto deadline = _deadline(timeoutMilliseconds);
        while (_pid > 0) {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                _drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            if (!_read(20))
                usleep(20000); // the output has ended: wait for the process alone
        }
        return -1;
    }

private:
    // Reads what arrives within the time; false once the output has ended.
    bool _read(int timeoutMilliseconds) {
        if (_out < 0)
            return false;
        pollfd fd = {_out, POLLIN, 0};
        if (poll(&fd, 1, timeoutMilliseconds) <= 0)
            return true;
        char buffer[4096];
        ssize_t n = read(_out, buffer, sizeof buffer);
        if (n <= 0) {
            close(_out);
            _out = -1;
            return false;
        }
        _output.append(buffer, size_t(n));
        return true;
    }
    // Reads what is already there.
    void _drain() {
        for (;;) {
            if (_out < 0)
                return;
            pollfd fd = {_out, POLLIN, 0};
            if (poll(&fd, 1, 0) <= 0 || !_read(0))
                return;
        }
    }
    static std::chrono::steady_clock::time_point _deadline(int milliseconds) {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    }

    pid_t _pid = -1;
    int _out = -1;
    std::string _output;
};

// Puts a gzip first on PATH that swallows its input and fails, as a full disk would make a
// save fail.
class FailingGzip {
public:
    FailingGzip() : _path("PATH", nullptr) {
        writeScript(_bin.file("gzip"), "cat >/dev/null\necho 'gzip: no space left' >&2\nexit 1\n");
        setenv("PATH", (_bin.path() + ":/usr/bin:/bin").c_str(), 1);
    }

private:
    ScratchDir _bin;
    EnvGuard _path;
};

} // namespace testsupport

using testsupport::FailingGzip;
