// A private directory for the benchmark and fuzzing programs, which write their inputs as files
// and leave nothing behind: made once per process and removed at exit.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// Makes the directory from a mkdtemp pattern ("/tmp/name-XXXXXX") the first time it is asked
// for, and removes it at exit with the plain files left directly inside it. Empty when it
// cannot be made; later calls give the same result.
inline const std::string& scratchDirAtExit(const char* pattern) {
    static std::string dir = [pattern] {
        std::string made = pattern;
        if (!mkdtemp(&made[0]))
            return std::string();
        return made;
    }();
    static bool removalRegistered = false;
    if (!dir.empty() && !removalRegistered) {
        removalRegistered = true;
        atexit([] {
            const std::string& path = dir;
            if (DIR* d = opendir(path.c_str())) {
                while (dirent* e = readdir(d)) {
                    const std::string name = e->d_name;
                    if (name != "." && name != "..")
                        unlink((path + "/" + name).c_str());
                }
                closedir(d);
            }
            rmdir(path.c_str());
        });
    }
    return dir;
}
