// Child programs in tests: running a system tool with its output caught, and a stand-in gzip
// that fails. Includes the scratch directory, file, environment and message helpers, which the
// tests of external programs use together.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/KtProgram.h"
#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace testsupport {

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
