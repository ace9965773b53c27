// Shared pieces of the fuzz harnesses: the failure report, which prints what went wrong with
// the input and aborts so that libFuzzer keeps the input, and a private scratch directory for
// readers that take a path.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/testsupport/ScratchDirAtExit.h"

[[noreturn]] inline void fuzzFail(const char* harness, const std::string& what,
                                  const std::string& text = std::string()) {
    fprintf(stderr, "%s: %s\n%s\n", harness, what.c_str(), text.c_str());
    abort();
}

// A private directory made once per process (removed at exit with what is left in it).
inline const std::string& fuzzScratchDir() {
    const std::string& dir = scratchDirAtExit("/tmp/vandra-fuzz-XXXXXX");
    if (dir.empty())
        fuzzFail("fuzz support", "cannot make a scratch directory", "/tmp/vandra-fuzz-XXXXXX");
    return dir;
}

// Writes bytes to a file of the scratch directory and gives its path.
inline std::string fuzzWriteFile(const std::string& name, const std::string& bytes) {
    std::string path = fuzzScratchDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        fuzzFail("fuzz support", "cannot write a scratch file", path);
    fclose(f);
    return path;
}

// The next part of a fuzz input whose parts are separated by zero bytes, from `start` on;
// `start` moves past the separator (to the end when there is none).
inline std::string fuzzSection(const std::string& text, size_t& start) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos)
        end = text.size();
    std::string out = text.substr(start, end - start);
    start = end < text.size() ? end + 1 : end;
    return out;
}
