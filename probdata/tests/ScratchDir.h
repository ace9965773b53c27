// A private scratch directory for the file tests, made with mkdtemp and removed with everything
// in it when the test is done.
#pragma once

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/probdata-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(nullptr, made) << "cannot make a scratch directory";
        _path = made ? made : "";
    }
    ~ScratchDir() {
        if (_path.empty())
            return;
        // Depth first, links removed and never followed.
        const int failed = nftw(
            _path.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 8,
            FTW_DEPTH | FTW_PHYS);
        if (failed != 0)
            ADD_FAILURE() << "could not remove " << _path;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the directory could not be made.
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};
