// Costs of the two self-drawn compound widgets on a private X server, each beside the plain
// X toolkit calls it is made of, with the two ratios printed at the end:
// - 1,000 motions through the thumb wheel's motion handling (clamp, picture, drag callback,
//   pointer warp) beside 1,000 plain settings of the drawing area's "backgroundPixmap" with
//   one XWarpPointer each;
// - selecting each of 12 tabs in turn (colours, page mapping, frames and base line redrawn)
//   beside the same colour changes made with XtSetValues alone.
// Every iteration ends with the server's work done and the events it caused handled.
#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/XvfbServer.h"
#include "widgets/KwArgList.h"
#include "widgets/KwTabBox.h"
#include "widgets/KwThumbWheel.h"

namespace {

constexpr int Motions = 1000;
constexpr int Tabs = 12;

struct Application {
    XtAppContext context = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
    Widget form = nullptr;
    bool ok = false;

    Application() {
        if (!testsupport::sharedXvfbServer())
            return;
        static int argc = 1;
        static char name[] = "vandraBench";
        static char* argv[] = {name, nullptr};
        shell = XtVaOpenApplication(&context, "Vandra", nullptr, 0, &argc, argv, nullptr,
                                    applicationShellWidgetClass, XmNwidth, 800, XmNheight, 300,
                                    nullptr);
        if (!shell)
            return;
        display = XtDisplay(shell);
        form = XtVaCreateManagedWidget("benchForm", xmFormWidgetClass, shell, nullptr);
        XtRealizeWidget(shell);
        ok = true;
        settle();
    }
    // Waits for the server and handles every event it sent.
    void settle() {
        XSync(display, False);
        while (XtAppPending(context))
            XtAppProcessEvent(context, XtIMAll);
    }
};

Application& app() {
    static Application a;
    return a;
}

// A wheel on the left half of the form. The drag is begun again in every iteration: the
// motions the warps cause carry no button and end it when the events are handled.
struct Wheel {
    KwThumbWheel wheel;
    Wheel() {
        KwArgList args;
        args.attachForm("LTB");
        args.attachPosition("R", 50, 0);
        wheel.create(app().form, "wheel", args);
        wheel.manage();
        wheel.setDragCallback([](KuThumbWheel*, void* count,
                                 KwThumbWheelCallbackData*) { ++*static_cast<long*>(count); },
                              &dragCalls);
        app().settle();
    }
    long dragCalls = 0;
};

Wheel& wheel() {
    static Wheel w;
    return w;
}

// Fifty pixels one way, fifty back: the wheel never stays at an end of its range.
int motionX(int i) {
    return ((i / 50) % 2 == 0) ? 61 : 59;
}

void BM_WheelMotions(benchmark::State& state) {
    if (!app().ok) {
        state.SkipWithError("no private X server");
        return;
    }
    KwThumbWheel& w = wheel().wheel;
    wheel().dragCalls = 0;
    for (auto _ : state) {
        w.pointerPressed(60, 8);
        for (int i = 0; i < Motions; ++i)
            w.pointerMoved(true, false, false, false, motionX(i), 8);
        app().settle();
    }
    state.counters["drag_callbacks"] =
        benchmark::Counter(double(wheel().dragCalls), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * Motions);
}

void BM_PlainPixmapAndWarp(benchmark::State& state) {
    if (!app().ok) {
        state.SkipWithError("no private X server");
        return;
    }
    KwThumbWheel& w = wheel().wheel;
    Widget area = w.drawingArea();
    Window window = XtWindow(area);
    for (auto _ : state) {
        for (int i = 0; i < Motions; ++i) {
            XtVaSetValues(area, XmNbackgroundPixmap, w.wheelPixmap(i & 3), nullptr);
            XWarpPointer(app().display, None, window, 0, 0, 0, 0, 60, 8);
        }
        app().settle();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Motions);
}

// Twelve tabs on the right half of the form.
struct Tabbed {
    KwTabBox box;
    std::vector<std::string> names;
    Tabbed() {
        for (int i = 0; i < Tabs; ++i) {
            names.push_back("Tab " + std::to_string(i + 1));
            box.addTab(names.back().c_str(), nullptr, false);
        }
        KwArgList args;
        args.attachForm("RTB");
        args.attachPosition("L", 50, 0);
        box.create(app().form, "tabs", args);
        box.manage();
        app().settle();
    }
};

Tabbed& tabbed() {
    static Tabbed t;
    return t;
}

void BM_SelectEachTab(benchmark::State& state) {
    if (!app().ok) {
        state.SkipWithError("no private X server");
        return;
    }
    Tabbed& t = tabbed();
    for (auto _ : state) {
        for (const std::string& name : t.names)
            t.box.selectTab(name.c_str(), false);
        app().settle();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Tabs);
}

void BM_ColourChangesOnly(benchmark::State& state) {
    if (!app().ok) {
        state.SkipWithError("no private X server");
        return;
    }
    Tabbed& t = tabbed();
    // The colours the tab box gives its current and its other tabs.
    t.box.selectTab(t.names[0].c_str(), false);
    app().settle();
    Widget first = t.box.labelWidget(t.names[0].c_str());
    Widget second = t.box.labelWidget(t.names[1].c_str());
    Pixel activeBackground = 0, activeForeground = 0, inactiveBackground = 0,
          inactiveForeground = 0;
    XtVaGetValues(first, XmNbackground, &activeBackground, XmNforeground, &activeForeground,
                  nullptr);
    XtVaGetValues(second, XmNbackground, &inactiveBackground, XmNforeground, &inactiveForeground,
                  nullptr);
    std::vector<Widget> labels;
    for (const std::string& name : t.names)
        labels.push_back(t.box.labelWidget(name.c_str()));
    auto colour = [](Widget label, Pixel background, Pixel foreground) {
        for (Widget w : {label, XtParent(label)})
            XtVaSetValues(w, XmNbackground, background, XmNforeground, foreground,
                          XmNhighlightColor, foreground, nullptr);
    };
    for (auto _ : state) {
        for (int i = 0; i < Tabs; ++i) {
            colour(labels[size_t((i + Tabs - 1) % Tabs)], inactiveBackground, inactiveForeground);
            colour(labels[size_t(i)], activeBackground, activeForeground);
        }
        app().settle();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Tabs);
}

BENCHMARK(BM_WheelMotions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPixmapAndWarp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectEachTab)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourChangesOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios to the plain X toolkit calls\n");
    reporter.printRatio("BM_WheelMotions", "BM_PlainPixmapAndWarp");
    reporter.printRatio("BM_SelectEachTab", "BM_ColourChangesOnly");
    benchmark::Shutdown();
    return 0;
}
