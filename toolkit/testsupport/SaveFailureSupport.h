// Saves that cannot succeed, for the writer tests of every library: the target stands in a
// read-only directory, is a named pipe, is a full device, or is written beyond the file-size
// limit. Each save runs in a child process (unprivileged for the read-only directory, since
// permissions do not bind the superuser, under a deadline so that a save that blocks fails),
// and the test learns whether it saved, its messages oldest first and whether the old file (or
// the pipe or device) stayed as it was with nothing left beside it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace testsupport {

enum class SaveTarget { ReadOnlyDirectory, NamedPipe, FullDevice, FileSizeLimit };

inline const char* saveTargetName(SaveTarget target) {
    switch (target) {
    case SaveTarget::ReadOnlyDirectory:
        return "ReadOnlyDirectory";
    case SaveTarget::NamedPipe:
        return "NamedPipe";
    case SaveTarget::FullDevice:
        return "FullDevice";
    case SaveTarget::FileSizeLimit:
        return "FileSizeLimit";
    }
    return "";
}

inline void PrintTo(SaveTarget target, std::ostream* os) {
    *os << saveTargetName(target);
}

inline const SaveTarget kAllSaveTargets[] = {SaveTarget::ReadOnlyDirectory, SaveTarget::NamedPipe,
                                             SaveTarget::FullDevice, SaveTarget::FileSizeLimit};

// The part of the system's reason that a failed save at the target names.
inline std::string saveTargetReason(SaveTarget target) {
    switch (target) {
    case SaveTarget::ReadOnlyDirectory:
        return std::strerror(EACCES);
    case SaveTarget::NamedPipe:
    case SaveTarget::FullDevice:
        return "is not a regular file.";
    case SaveTarget::FileSizeLimit:
        return std::strerror(EFBIG);
    }
    return "";
}

struct SaveAttempt {
    std::string path;                  // where the save was made
    bool finished = false;             // the child ended by itself within the deadline
    bool saved = false;                // the writer said it saved
    std::vector<std::string> messages; // the default list's messages, oldest first
    bool oldKept = false;              // the old file, pipe or device is as it was, alone
};

namespace detail {

inline void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

inline std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, size_t(n));
    }
}

} // namespace detail

// Saves through `save` at a target of the given kind made in `dir` under `fileName` (the
// device is /dev/full itself). A file target first holds "previous".
inline SaveAttempt attemptSave(SaveTarget target, const ScratchDir& dir,
                               const std::string& fileName,
                               const std::function<bool(const std::string& path)>& save) {
    SaveAttempt attempt;
    std::string folder = dir.path();
    const bool dropPrivileges = target == SaveTarget::ReadOnlyDirectory && geteuid() == 0;
    const uid_t nobody = 65534;
    if (target == SaveTarget::ReadOnlyDirectory) {
        folder = dir.file("read-only");
        mkdir(folder.c_str(), 0755);
    }
    attempt.path = target == SaveTarget::FullDevice ? "/dev/full" : folder + "/" + fileName;
    if (target == SaveTarget::NamedPipe)
        mkfifo(attempt.path.c_str(), 0600);
    else if (target != SaveTarget::FullDevice)
        writeWhole(attempt.path, "previous");
    if (target == SaveTarget::ReadOnlyDirectory) {
        // The file itself may be written; only the directory refuses a new file beside it.
        if (dropPrivileges) {
            chmod(dir.path().c_str(), 0755);
            if (chown(attempt.path.c_str(), nobody, nobody) != 0)
                return attempt;
        }
        chmod(folder.c_str(), 0555);
    }
    const std::vector<std::string> before = directoryEntries(folder);

    int channel[2];
    if (pipe(channel) != 0)
        return attempt;
    const pid_t child = fork();
    if (child < 0)
        return attempt;
    if (child == 0) {
        close(channel[0]);
        alarm(20); // a save that blocks ends the child instead of hanging the test
        if (dropPrivileges &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(3);
        if (target == SaveTarget::FileSizeLimit) {
            // The signal keeps its default action (ending the process): the save itself must
            // turn a write beyond the limit into EFBIG.
            signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 16;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        KtDefaultMessageList.clear();
        std::string report(1, save(attempt.path) ? '1' : '0');
        for (const std::string& text : takeInOrder())
            report += text + '\0';
        detail::writeAll(channel[1], report);
        _exit(0);
    }
    close(channel[1]);
    const std::string report = detail::readAll(channel[0]);
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    chmod(folder.c_str(), 0755);
    attempt.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty();
    if (!report.empty()) {
        attempt.saved = report[0] == '1';
        for (size_t at = 1; at < report.size();) {
            size_t end = report.find('\0', at);
            attempt.messages.push_back(report.substr(at, end - at));
            at = end == std::string::npos ? report.size() : end + 1;
        }
    }
    struct stat st;
    const bool present = lstat(attempt.path.c_str(), &st) == 0;
    switch (target) {
    case SaveTarget::NamedPipe:
        attempt.oldKept = present && S_ISFIFO(st.st_mode);
        break;
    case SaveTarget::FullDevice:
        attempt.oldKept = present && S_ISCHR(st.st_mode);
        return attempt;
    default:
        attempt.oldKept = present && readWhole(attempt.path) == "previous";
        break;
    }
    attempt.oldKept = attempt.oldKept && directoryEntries(folder) == before;
    return attempt;
}

// Whether any message holds `part`.
inline bool anyMessageHolds(const std::vector<std::string>& messages, const std::string& part) {
    for (const std::string& text : messages)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// A writer of one file kind with the summaries of its failed saves.
struct SaveWriter {
    const char* name;
    const char* notCreated; // the summary when the file cannot be made, "%s" the path
    const char* notSaved;   // the summary when writing fails, or null when there is none
    // Saves the writer's sample at the path; true when it says it saved.
    std::function<bool(const std::string& path)> save;
};

inline void PrintTo(const SaveWriter& writer, std::ostream* os) {
    *os << writer.name;
}

// The fixture of a library's save-failure test over its writers and the targets.
class SaveFailureTest : public ::testing::TestWithParam<std::tuple<SaveWriter, SaveTarget>> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

// The test name of a writer at a target, for parametrized tests over both.
inline std::string
saveCaseName(const ::testing::TestParamInfo<std::tuple<SaveWriter, SaveTarget>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" +
           saveTargetName(std::get<1>(info.param));
}

// The writer saves where it can; at the target its save fails within the deadline with the
// system's reason and ends with the writer's summary, and the old file stays whole.
inline void expectSaveFailsAndKeepsTheOldFile(const SaveWriter& writer, SaveTarget target) {
    ScratchDir dir;
    ASSERT_TRUE(writer.save(dir.file("first.file"))) << takeJoinedMessages();
    KtDefaultMessageList.clear();
    const SaveAttempt attempt = attemptSave(target, dir, "saved.file", writer.save);
    ASSERT_TRUE(attempt.finished) << "the save blocked or ended the process";
    EXPECT_FALSE(attempt.saved);
    EXPECT_TRUE(anyMessageHolds(attempt.messages, saveTargetReason(target)))
        << ::testing::PrintToString(attempt.messages);
    const char* summary = target == SaveTarget::FileSizeLimit ? writer.notSaved : writer.notCreated;
    if (summary) {
        std::string expected = summary;
        expected.replace(expected.find("%s"), 2, attempt.path);
        ASSERT_FALSE(attempt.messages.empty());
        EXPECT_EQ(attempt.messages.back(), expected);
    }
    EXPECT_TRUE(attempt.oldKept);
}

} // namespace testsupport
