// Reading a whole file into a string and writing a string out as a whole file, byte for byte,
// for tests that set up input files or compare what was saved, and the path of a test data file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The path of `name` in the including folder's tests/data directory.
inline std::string testData(const std::string& name) {
    return std::string(VANDRA_TEST_DATA_DIR) + "/" + name;
}

// The file's bytes; empty when it cannot be read.
inline std::string readWhole(const std::string& path) {
    std::ifstream is(path, std::ios::binary);
    std::ostringstream os;
    os << is.rdbuf();
    return os.str();
}

// Replaces the file's contents with `text`.
inline void writeWhole(const std::string& path, const std::string& text) {
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    os << text;
}
