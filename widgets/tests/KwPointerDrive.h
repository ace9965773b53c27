// Pointer input and window pictures for the GUI tests of the self-drawn widgets, beside the
// harness's own: a click in the middle of a widget with modifiers held, the pointer position
// read back, and an "import -window" picture of a widget whose test failed.
#pragma once

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

#include "widgets/testsupport/KwTestApp.h"

extern char** environ;

namespace kwtest {

// The pointer's position in the widget's window.
inline std::pair<int, int> pointerIn(Widget widget) {
    Display* d = XtDisplay(widget);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int state = 0;
    XQueryPointer(d, XtWindow(widget), &root, &child, &rx, &ry, &x, &y, &state);
    return {x, y};
}

// A click in the middle of the widget with the modifier keys held around it.
inline void clickWith(Widget widget, unsigned int button, unsigned int modifiers) {
    Dimension width = 0, height = 0;
    XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
    clickAt(widget, width / 2, height / 2, button, modifiers);
}

// Writes <binary dir>/widget-test-failures/<suite>.<test>.png of the widget's window.
inline void saveFailureShot(Widget widget) {
    if (!widget || !XtWindow(widget))
        return;
    std::string dir = std::string(VANDRA_BINARY_DIR) + "/widget-test-failures";
    mkdir(dir.c_str(), 0755);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::string file = dir + "/" + name + ".png";
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", XtWindow(widget));
    const char* argv[] = {"/usr/bin/import", "-window", id, file.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::fprintf(stderr, "window of the failed test: %s\n", file.c_str());
    }
}

} // namespace kwtest
