// Timings of the grid widget on a private X server: 100,000 rows added in one call and filled
// with KxGridSetStringsPos while frozen beside XmListAddItems of the same strings; one expose
// of a 30-row view over 1,000 and over 100,000 rows; collapse and expand of the top row of a
// 6,000-row tree. The ratios are printed at the end.
#include <Xm/List.h>
#include <Xm/XmP.h>
#include <benchmark/benchmark.h>

#include <X11/Shell.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "toolkit/testsupport/XvfbServer.h"
#include "widgets/grid/KxGridP.h"

namespace {

// The benchmarks share one application context and one display, which main opens before it runs
// them, and each builds its own shell and widget on that display. Redraws of the grid are deferred
// to idle time, so a benchmark runs the event loop through settle: inside the timed part to count
// the drawing, or while timing is paused to keep setup and teardown out of it. The reporter
// collects the measured times by benchmark name, and main divides pairs of them after the last
// run.
XtAppContext app = nullptr;
Display* dpy = nullptr;

// Takes the place of Xt's default handler, which prints to stderr, so toolkit warnings do not mix
// with the timing table.
void quiet(String) {}

bool openDisplay() {
    // Static, so the server outlives this call and stays up for the benchmarks that use dpy later.
    static testsupport::XvfbServer server("1280x1024x24");
    if (!server.started())
        return false;
    // Has to come before XtOpenDisplay: the display string passed there is null, which makes Xt
    // take the name from the DISPLAY environment variable.
    server.exportDisplay();
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    XtAppSetWarningHandler(app, quiet);
    int argc = 1;
    // XtOpenDisplay parses argc and argv and may edit them, so they are writable statics rather
    // than literals.
    static char name[] = "gridbench";
    static char* argv[] = {name, nullptr};
    dpy = XtOpenDisplay(app, nullptr, "gridbench", "GridBench", nullptr, 0, &argc, argv);
    return dpy != nullptr;
}

Widget newShell() {
    return XtAppCreateShell("gridbench", "GridBench", applicationShellWidgetClass, dpy, nullptr, 0);
}

// Runs the event loop until the grid has no redraw waiting and no event is pending.
void settle(Widget grid) {
    // The bound ends the wait even if the grid never comes to rest; in that case the function
    // returns without saying so. A null grid limits the wait to pending events.
    for (int i = 0; i < 100000; i++) {
        // Makes the server handle the requests sent so far, so that events they cause are already
        // queued when XtAppPending looks.
        XSync(dpy, False);
        bool idle = !grid || kxGridPart(grid).idle == 0;
        if (!XtAppPending(app) && idle)
            return;
        // XtAppProcessEvent blocks until it has something to dispatch, and running a work
        // procedure does not make it return. The 2 ms timer does, so the idle state is tested
        // again soon after a redraw.
        XtIntervalId tick = XtAppAddTimeOut(
            app, 2, [](XtPointer, XtIntervalId*) {}, nullptr);
        XtAppProcessEvent(app, XtIMAll);
        XtRemoveTimeOut(tick);
    }
}

std::vector<std::string> rowTexts(int n) {
    std::vector<std::string> texts(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        texts[size_t(i)] = "row " + std::to_string(i);
    return texts;
}

void BM_GridAddAndFill100k(benchmark::State& state) {
    const int n = 100000;
    std::vector<std::string> texts = rowTexts(n);
    for (auto _ : state) {
        // Building and destroying the widgets stays outside the clock; adding, filling and the
        // final layout and redraw are inside.
        state.PauseTiming();
        Widget shell = newShell();
        Widget grid = KxCreateGrid(shell, "grid", nullptr, 0);
        XtVaSetValues(grid, KxNcolumns, 1, KxNvisibleRows, 30, nullptr);
        XtManageChild(grid);
        XtRealizeWidget(shell);
        settle(grid);
        state.ResumeTiming();
        // A frozen grid schedules no redraw, so the cost of drawing falls on the single settle
        // after the thaw and not on the 100,000 string calls.
        XtVaSetValues(grid, KxNlayoutFrozen, True, nullptr);
        KxGridAddRows(grid, KxCONTENT, -1, n);
        for (int i = 0; i < n; i++)
            KxGridSetStringsPos(grid, KxCONTENT, i, KxCONTENT, 0, texts[size_t(i)].c_str());
        XtVaSetValues(grid, KxNlayoutFrozen, False, nullptr);
        settle(grid);
        state.PauseTiming();
        XtDestroyWidget(shell);
        // The grid is gone by now, so null is passed to keep settle from reading its record.
        settle(nullptr);
        state.ResumeTiming();
    }
}

void BM_XmListAddItems100k(benchmark::State& state) {
    const int n = 100000;
    std::vector<std::string> texts = rowTexts(n);
    for (auto _ : state) {
        state.PauseTiming();
        Widget shell = newShell();
        Arg args[1];
        XtSetArg(args[0], XmNvisibleItemCount, 30);
        Widget list = XmCreateScrolledList(shell, const_cast<char*>("list"), args, 1);
        XtManageChild(list);
        XtRealizeWidget(shell);
        settle(nullptr);
        state.ResumeTiming();
        // Converting the texts and freeing the results is timed too, because the grid's
        // counterpart starts from the same plain strings.
        std::vector<XmString> items(static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            items[size_t(i)] = XmStringCreateLocalized(const_cast<char*>(texts[size_t(i)].c_str()));
        // Position 0 appends. The list keeps its own copies of the items, which is why they can be
        // freed right after.
        XmListAddItems(list, items.data(), n, 0);
        for (XmString s : items)
            XmStringFree(s);
        settle(nullptr);
        state.PauseTiming();
        XtDestroyWidget(shell);
        settle(nullptr);
        state.ResumeTiming();
    }
}

void BM_ExposeOf30Rows(benchmark::State& state) {
    const int n = int(state.range(0));
    Widget shell = newShell();
    Widget grid = KxCreateGrid(shell, "grid", nullptr, 0);
    XtVaSetValues(grid, KxNcolumns, 3, KxNvisibleRows, 30, KxNheadingRows, 1, KxNlayoutFrozen, True,
                  nullptr);
    XtManageChild(grid);
    KxGridAddRows(grid, KxCONTENT, -1, n);
    for (int i = 0; i < n; i++)
        KxGridSetStringsPos(grid, KxCONTENT, i, KxCONTENT, 0, "cell|another cell|third");
    // Asks for the middle row at the top, row 500 of 1,000 or 50,000 of 100,000, so any cost that
    // grows with the rows above the view shows up in the ratio.
    XtVaSetValues(grid, KxNscrollRow, n / 2, KxNlayoutFrozen, False, nullptr);
    XtRealizeWidget(shell);
    settle(grid);
    // A hand-made event covering the whole widget: x and y stay zero from the initializer, and the
    // size is read after realization, when it is settled.
    XExposeEvent ev = {};
    ev.type = Expose;
    ev.display = dpy;
    ev.window = XtWindow(grid);
    ev.width = grid->core.width;
    ev.height = grid->core.height;
    for (auto _ : state) {
        // Calling the class method directly leaves event delivery out of the timing; the XSync
        // after it counts the server's share of the drawing.
        XtClass(grid)->core_class.expose(grid, reinterpret_cast<XEvent*>(&ev), nullptr);
        XSync(dpy, False);
    }
    XtDestroyWidget(shell);
    settle(nullptr);
}

void BM_TreeCollapseExpandTop6000(benchmark::State& state) {
    const int n = 6000;
    Widget shell = newShell();
    Widget tree = KxCreateTree(shell, "tree", nullptr, 0);
    XtVaSetValues(tree, KxNvisibleRows, 30, nullptr);
    XtManageChild(tree);
    XmString s = XmStringCreateLocalized(const_cast<char*>("node"));
    std::vector<KxTreeRowDefinition> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        int level = i == 0 ? 0 : 1 + (i % 3 == 0 ? 0 : 1);
        rows[size_t(i)] = {level, level < 2, True, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s};
    }
    KxTreeAddRows(tree, rows.data(), n, 0);
    XmStringFree(s);
    XtRealizeWidget(shell);
    settle(tree);
    for (auto _ : state) {
        XtVaSetValues(tree, KxNrow, 0, KxNrowIsExpanded, False, nullptr);
        // Waiting here keeps a redraw scheduled by the first change from being merged with one
        // from the second.
        settle(tree);
        XtVaSetValues(tree, KxNrow, 0, KxNrowIsExpanded, True, nullptr);
        settle(tree);
    }
    XtDestroyWidget(shell);
    settle(nullptr);
}

// Keeps each run's mean real time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        // The base class still prints the usual table; without this call only the ratios would
        // appear.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

// The fixed iteration count becomes part of the reported name as "/iterations:3", and main looks
// the time up under that full name, so both must change together.
BENCHMARK(BM_GridAddAndFill100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmListAddItems100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExposeOf30Rows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeCollapseExpandTop6000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!openDisplay()) {
        std::fprintf(stderr, "no X server could be started\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing when either name has no recorded time, as when a filter left that benchmark
    // out, or when the divisor is zero. Both benchmarks of a pair use the same time unit, so 300
    // against 150 gives 2.00.
    auto ratio = [&](const char* a, const char* b) {
        auto ia = reporter.times.find(a), ib = reporter.times.find(b);
        if (ia != reporter.times.end() && ib != reporter.times.end() && ib->second > 0)
            std::printf("%s / %s = %.2f\n", a, b, ia->second / ib->second);
    };
    ratio("BM_GridAddAndFill100k/iterations:3", "BM_XmListAddItems100k/iterations:3");
    ratio("BM_ExposeOf30Rows/100000", "BM_ExposeOf30Rows/1000");
    return 0;
}
