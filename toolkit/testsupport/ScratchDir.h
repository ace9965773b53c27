// A private scratch directory for the file tests, made with mkdtemp and removed with everything
// in it when the test is done, and a listing of a directory's entries.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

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

class ScratchDir {
public:
    // An empty path when the directory could not be made.
    ScratchDir() {
        char pattern[] = "/tmp/kt-test.XXXXXX";
        const char* made = mkdtemp(pattern);
        _path = made ? made : "";
    }
    ~ScratchDir() { remove(); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

    // Removes the directory now; true when nothing of it is left.
    bool remove() {
        if (_path.empty())
            return true;
        removeTree(_path);
        struct stat st;
        return lstat(_path.c_str(), &st) != 0;
    }

    // Removes a file or a whole tree; links are removed, never followed, and directories a
    // test made unreadable are opened up first.
    static void removeTree(const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return;
        if (!S_ISDIR(st.st_mode)) {
            unlink(path.c_str());
            return;
        }
        chmod(path.c_str(), 0700);
        for (const std::string& name : directoryEntries(path))
            removeTree(path + "/" + name);
        rmdir(path.c_str());
    }

private:
    std::string _path;
};

} // namespace testsupport

using testsupport::directoryEntries;
using testsupport::ScratchDir;
