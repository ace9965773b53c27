// The diagnostic log. The log lives in a directory only its user controls, and its files are
// never opened through a symbolic link, so nobody else can redirect or read what is logged.
#include "toolkit/KtLog.h"

#include "toolkit/KtDate.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtUserTempDir.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LogSettings {
    KtStr path;
    KtStr previousPath;
    long maxSize = 100000;
    KtStr prefix;
    // Set once a special file (a named pipe, a directory, a device) was found in place of the
    // log or the previous log: the complaint is made once and the log is not used until
    // another path is set.
    bool refused = false;

    LogSettings() {
        const KtStr dir = KtUserTempDir();
        path = dir + "/default.log";
        previousPath = dir + "/default.last_log";
    }
};

LogSettings& settings() {
    static LogSettings s;
    return s;
}

// Set up before main runs, as the process-wide settings are.
const LogSettings& kInitialSettings = settings();

// Checks the folder that holds the log; the per-user temporary directory is created when
// missing. Writes the reason to the standard error stream when the folder may not be used.
bool logFolderUsable() {
    const KtStr path = settings().path;
    KtStr folder = KtDirName(path.chars());
    if (folder.isNull())
        folder = ".";
    const bool isUserTempDir = folder == KtUserTempDir();
    const KtPrivateDirStatus status = KtEnsurePrivateDir(folder.chars(), isUserTempDir);
    if (status == KtPrivateDirOk)
        return true;
    // A missing folder of a log placed elsewhere needs no words: the log cannot be created.
    if (status == KtPrivateDirCannotCreate && !isUserTempDir)
        return false;
    KtWriteLogPrefix(std::cerr);
    std::cerr << "Refusing to use log folder \"" << folder << "\": it "
              << KtPrivateDirProblem(status) << ".\n";
    return false;
}

// Whether something other than a regular file or a link (which is never opened) stands at path.
bool specialFileAt(const KtStr& path) {
    struct stat st;
    return !path.isNull() && lstat(path.chars(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISLNK(st.st_mode);
}

// False, after one complaint per path setting, when the log or the previous log is a special
// file: opening one could block and writing one is no log.
bool logFilesUsable() {
    LogSettings& s = settings();
    if (s.refused)
        return false;
    for (const KtStr* path : {&s.path, &s.previousPath}) {
        if (specialFileAt(*path)) {
            s.refused = true;
            KtWriteLogPrefix(std::cerr);
            std::cerr << "Refusing to use log file \"" << *path
                      << "\": it is not a regular file.\n";
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void complain(const char* text) {
    KtWriteLogPrefix(std::cerr);
    std::cerr << text;
}

} // namespace

void KtSetLogPrefix(const KtStr& prefix) {
    settings().prefix = prefix;
}
void KtSetLogFile(const KtStr& path) {
    settings().path = path;
    settings().refused = false;
}
void KtSetPreviousLogFile(const KtStr& path) {
    settings().previousPath = path;
    settings().refused = false;
}
KtStr KtLogFile() {
    return settings().path;
}
KtStr KtPreviousLogFile() {
    return settings().previousPath;
}
void KtSetLogMaxSize(long bytes) {
    settings().maxSize = bytes;
}

void KtWriteLogPrefix(std::ostream& os) {
    if (!settings().prefix.isNull())
        os << settings().prefix << ": ";
}

bool KtCreateLogFile() {
    const KtStr path = settings().path;
    if (!logFilesUsable())
        return false;
    if (logFolderUsable()) {
        const int fd = KtOpenPrivateFile(path.chars(), O_TRUNC);
        if (fd >= 0)
            close(fd);
    }
    if (KtFileExists(path.chars()))
        return true;
    KtWriteLogPrefix(std::cerr);
    std::cerr << "Unable to create \"" << path << "\".\n";
    return false;
}

void KtRemoveLogFiles() {
    unlink(settings().previousPath.chars());
    unlink(settings().path.chars());
}

void KtLogAppend(const char* message) {
    if (!logFilesUsable())
        return;
    struct tm now;
    KtLocalTimeNow(now);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%m/%d/%Y %T", &now);

    std::string line;
    if (!settings().prefix.isNull())
        line = std::string(settings().prefix.chars()) + ": ";
    line += "(";
    line += stamp;
    line += ") ";
    line += message ? message : "";
    line += "\n";

    const int fd = logFolderUsable() ? KtOpenPrivateFile(settings().path.chars(), O_APPEND) : -1;
    if (fd < 0) {
        complain("Unable to open log file.\n");
        return;
    }
    // One write per line, so that appends from several processes do not interleave.
    if (!writeAll(fd, line))
        complain("Unable to write log file.\n");
    close(fd);
}

void KtLog(const char* format, ...) {
    LogSettings& s = settings();
    if (!logFilesUsable())
        return;
    if (!KtFileExists(s.path.chars()) && !KtCreateLogFile()) {
        complain("Unable to create log file.\n");
        return;
    }
    if (KtFileSize(s.path.chars()) > s.maxSize) {
        if (KtFileExists(s.previousPath.chars()))
            unlink(s.previousPath.chars());
        // A log that cannot be moved aside is kept as it is rather than truncated.
        if (rename(s.path.chars(), s.previousPath.chars()) != 0 || !KtCreateLogFile()) {
            complain("Unable to rename log file.\n");
            return;
        }
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    KtLogAppend(message);
}
