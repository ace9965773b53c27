// Reading a whole file into a string and writing a string out as a whole file, byte for byte,
// for tests that set up input files or compare what was saved, and the path of a test data file.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

#ifdef VANDRA_TEST_DATA_DIR
// The path of `name` in the including folder's tests/data directory (test programs only).
inline std::string testData(const std::string& name) {
    return std::string(VANDRA_TEST_DATA_DIR) + "/" + name;
}
#endif

// The file's bytes; empty when it cannot be read.
inline std::string readWhole(const std::string& path) {
    std::ifstream is(path, std::ios::binary);
    std::ostringstream os;
    os << is.rdbuf();
    return os.str();
}

// Replaces the file's contents with `text`; false when it could not be written.
inline bool writeWhole(const std::string& path, const std::string& text) {
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    os << text;
    return bool(os);
}

// Whether anything (a link included) stands at the path.
inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// An executable shell script.
inline void writeScript(const std::string& path, const std::string& body) {
    writeWhole(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

// The names the toolkit tests were written with.
inline std::string readFile(const std::string& path) {
    return readWhole(path);
}
inline bool writeFile(const std::string& path, const std::string& data) {
    return writeWhole(path, data);
}

} // namespace testsupport

using testsupport::readWhole;
#ifdef VANDRA_TEST_DATA_DIR
using testsupport::testData;
#endif
using testsupport::writeWhole;
