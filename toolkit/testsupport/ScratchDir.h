// A private scratch directory for the file tests, made with mkdtemp and removed with everything
// in it when the test is done, and a listing of a directory's entries.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// The names in a directory other than "." and "..", sorted; empty when it cannot be opened.
inline std::vector<std::string> directoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
