// Hostile input, for the reader tests of every library: a named pipe, a device or a directory
// given as the file, and files made to exhaust a reader (long lines, zero bytes, out-of-range
// ids). Each case makes its input in a scratch directory, reads it under a deadline, and expects
// a failed read whose messages hold the case's texts, with the previous data kept.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace testsupport {

struct HostileRead {
    bool succeeded = false;
    bool previousKept = true; // the data read before this read is as it was
};

struct HostileInputCase {
    const char* name;
    // Makes the input in the directory and gives its path.
    std::function<std::string(const ScratchDir&)> make;
    std::function<HostileRead(const std::string&)> read;
    // Texts that must each stand within one of the read's messages ("@" is the input's path).
    std::vector<std::string> messages;
};

inline void PrintTo(const HostileInputCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string hostileInputName(const ::testing::TestParamInfo<HostileInputCase>& info) {
    return info.param.name;
}

// A file of that name holding the text (which may hold zero bytes).
inline std::function<std::string(const ScratchDir&)> fileWith(const std::string& name,
                                                              const std::string& text) {
    return [name, text](const ScratchDir& dir) {
        const std::string path = dir.file(name);
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), std::streamsize(text.size()));
        EXPECT_TRUE(out.good()) << path;
        return path;
    };
}

// A gzip-compressed file of that name: the head, then the piece repeated count times, then the
// tail. The data is written through the compressing stream piece by piece, so that an input of
// many megabytes takes little room on disk and never stands whole in memory.
inline std::function<std::string(const ScratchDir&)> gzipFile(const std::string& name,
                                                              const std::string& head,
                                                              const std::string& piece, int count,
                                                              const std::string& tail) {
    return [=](const ScratchDir& dir) {
        const std::string path = dir.file(name);
        KtMessageList list;
        KtCompOFStream out;
        out.open(path.c_str(), &list);
        out.write(head.data(), std::streamsize(head.size()));
        for (int i = 0; i < count; ++i)
            out.write(piece.data(), std::streamsize(piece.size()));
        out.write(tail.data(), std::streamsize(tail.size()));
        EXPECT_TRUE(out.close()) << path;
        return path;
    };
}

// A named pipe of that name, with nobody writing to it: opening it for reading blocks.
inline std::function<std::string(const ScratchDir&)> namedPipe(const std::string& name) {
    return [name](const ScratchDir& dir) {
        const std::string path = dir.file(name);
        EXPECT_EQ(0, mkfifo(path.c_str(), 0600));
        return path;
    };
}

// A directory of that name.
inline std::function<std::string(const ScratchDir&)> directoryNamed(const std::string& name) {
    return [name](const ScratchDir& dir) {
        const std::string path = dir.file(name);
        EXPECT_EQ(0, mkdir(path.c_str(), 0700));
        return path;
    };
}

// A link of that name to the endless zero device.
inline std::function<std::string(const ScratchDir&)> zeroDevice(const std::string& name) {
    return [name](const ScratchDir& dir) {
        const std::string path = dir.file(name);
        EXPECT_EQ(0, symlink("/dev/zero", path.c_str()));
        return path;
    };
}

// The read's outcome for a reader that tells failure only through the default message list.
inline HostileRead failedIfError() {
    HostileRead r;
    r.succeeded = !newestIsError();
    return r;
}

// The text of the refusal of a special file by the toolkit's checks.
inline const char* const kNotRegular = "File is not a regular file.";

inline void expectHostileInputRefused(const HostileInputCase& c, const ScratchDir& dir) {
    const std::string path = c.make(dir);
    ASSERT_EQ(std::vector<std::string>(), takeMessages());
    alarm(120); // a read that blocks fails the test instead of hanging it
    const auto start = std::chrono::steady_clock::now();
    const HostileRead r = c.read(path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    alarm(0);
    EXPECT_FALSE(r.succeeded);
    EXPECT_TRUE(r.previousKept);
    const std::vector<std::string> texts = takeMessages();
    for (std::string expected : c.messages) {
        for (size_t at = expected.find('@'); at != std::string::npos;
             at = expected.find('@', at + path.size()))
            expected.replace(at, 1, path);
        bool found = false;
        for (const std::string& text : texts)
            found = found || text.find(expected) != std::string::npos;
        EXPECT_TRUE(found) << "'" << expected << "' in " << ::testing::PrintToString(texts);
    }
}

} // namespace testsupport

namespace testsupport {

// The fixture of a table of hostile inputs: the default list is empty before and after each
// case, and each case has its own scratch directory. A library's test names the suite with an
// alias and instantiates it with its table.
class HostileInputTest : public ::testing::TestWithParam<HostileInputCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    void expectRefused() { expectHostileInputRefused(GetParam(), dir); }
    ScratchDir dir;
};

} // namespace testsupport
