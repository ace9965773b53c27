// The Xt application of a widget benchmark program: opened on the shared private X server
// with a managed form in its shell, the pump that runs it until idle, and the main program
// that runs the benchmarks and prints the ratios of their pairs.
#pragma once

#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Form.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace kwbench {

// The form of a new application shell of the given size, or null (the reason in `why`).
inline Widget openAppForm(XtAppContext* context, int width, int height, std::string* why) {
    if (!testsupport::sharedXvfbServer(why))
        return nullptr;
    static int argc = 1;
    static char name[] = "vandraBench";
    static char* argv[] = {name, nullptr};
    Widget top = XtVaOpenApplication(context, "Vandra", nullptr, 0, &argc, argv, nullptr,
                                     applicationShellWidgetClass, XmNwidth, width, XmNheight,
                                     height, nullptr);
    if (!top) {
        *why = "XtVaOpenApplication failed";
        return nullptr;
    }
    Widget form = XmCreateForm(top, const_cast<char*>("form"), nullptr, 0);
    XtManageChild(form);
    return form;
}

// Sends what is queued and handles events until none is pending.
inline void flush(XtAppContext context, Widget widget) {
    XSync(XtDisplay(widget), False);
    while (XtAppPending(context))
        XtAppProcessEvent(context, XtIMAll);
}

// Opens the application with `open`, runs the benchmarks the command line selects and prints
// "a / b" for each pair that ran; 1 when the application does not open.
inline int runWithRatios(int argc, char** argv, bool (*open)(std::string* why),
                         const std::vector<std::pair<const char*, const char*>>& ratios) {
    benchmark::Initialize(&argc, argv);
    std::string why;
    if (!open(&why)) {
        std::fprintf(stderr, "no X server for the benchmark: %s\n", why.c_str());
        return 1;
    }
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& ratio : ratios)
        reporter.printRatio(ratio.first, ratio.second);
    benchmark::Shutdown();
    return 0;
}

} // namespace kwbench
