// A picture of an X window for a GUI test that failed: ImageMagick's import writes
// <binary dir>/<folder>/<suite>.<test>.png, and the path is printed on the standard error
// stream. Started by argument vector and full path.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace testsupport {

inline void saveFailedTestWindow(unsigned long window, const char* folder) {
    if (!window)
        return;
    std::string dir = std::string(VANDRA_BINARY_DIR) + "/" + folder;
    mkdir(dir.c_str(), 0755);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::string file = dir + "/" + name + ".png";
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    const char* argv[] = {"/usr/bin/import", "-window", id, file.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::fprintf(stderr, "window of the failed test: %s\n", file.c_str());
    }
}

} // namespace testsupport
