// The file selection dialog's rescan beside the plain calls it stands on, on a private X
// server: a directory of 10,000 files read into the dialog's lists, sorted by name and by
// modification time, beside listing the directory (KtListDirectory) and filling a plain Motif
// list with the names in one XmListAddItems, in the same run. The ratios are printed at the
// end. Not a timed test: it is run by hand.
#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <Xm/List.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KwBenchApp.h"
#include "toolkit/KtDirList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwListBox.h"

namespace {

const int fileCount = 10000;

struct App {
    XtAppContext context = nullptr;
    Widget form = nullptr;
    Widget plain = nullptr;
    KwFSDialog* dialog = nullptr;
    ScratchDir scratch;
    std::string dir;
};
App* app = nullptr;

void flush() {
    kwbench::flush(app->context, app->form);
}

bool openApp(std::string* why) {
    app = new App;
    if (app->scratch.path().empty()) {
        *why = "no scratch directory";
        return false;
    }
    app->dir = app->scratch.file("big") + "/";
    mkdir(app->dir.c_str(), 0755);
    // Modification times spread over the files, so that sorting by time has work to do.
    for (int i = 0; i < fileCount; ++i) {
        const std::string path = app->dir + "file" + std::to_string((i * 7919) % fileCount);
        close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
        struct utimbuf times = {time_t(100000 + i), time_t(100000 + i)};
        utime(path.c_str(), &times);
    }
    app->form = kwbench::openAppForm(&app->context, 600, 400, why);
    if (!app->form)
        return false;
    Arg listArgs[] = {{const_cast<char*>(XmNvisibleItemCount), 20}};
    app->plain = XmCreateScrolledList(app->form, const_cast<char*>("plain"), listArgs, 1);
    XtManageChild(app->plain);
    XtRealizeWidget(XtParent(app->form));
    app->dialog = new KwFSDialog;
    app->dialog->create(app->form, "fileDialog");
    app->dialog->setDirectory(KtStr(app->dir.c_str()), false, true);
    flush();
    return true;
}

void rescanSortedBy(benchmark::State& state, int key) {
    app->dialog->setSortOrder(key, KuFSSortOptions{key == 2, false});
    for (auto _ : state) {
        app->dialog->rescan();
        flush();
    }
    if (KwListBoxGetItemCount(app->dialog->fileListView().listBox()) != fileCount)
        state.SkipWithError("the file list does not hold every file");
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_RescanByName(benchmark::State& state) {
    rescanSortedBy(state, 1);
}
BENCHMARK(BM_RescanByName)->Unit(benchmark::kMillisecond);

void BM_RescanByTime(benchmark::State& state) {
    rescanSortedBy(state, 2);
}
BENCHMARK(BM_RescanByTime)->Unit(benchmark::kMillisecond);

void listAndFill(benchmark::State& state, int sortBy) {
    for (auto _ : state) {
        KtDArray<KtStr> names;
        KtListDirectory(names, app->dir.c_str(), KtListAll, sortBy, sortBy == KtSortByTime ? 1 : 0,
                        nullptr);
        std::vector<const char*> chars;
        chars.reserve(size_t(names.count()));
        for (int i = 0; i < names.count(); ++i)
            chars.push_back(names[i].chars());
        XmListDeleteAllItems(app->plain);
        XmString* strings = KwMakeXmStringArray(chars.data(), int(chars.size()));
        XmListAddItems(app->plain, strings, int(chars.size()), 0);
        KwFreeXmStringArray(strings, int(chars.size()));
        flush();
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_ListAndAddItemsByName(benchmark::State& state) {
    listAndFill(state, KtSortByName);
}
BENCHMARK(BM_ListAndAddItemsByName)->Unit(benchmark::kMillisecond);

void BM_ListAndAddItemsByTime(benchmark::State& state) {
    listAndFill(state, KtSortByTime);
}
BENCHMARK(BM_ListAndAddItemsByTime)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string why;
    if (!openApp(&why)) {
        std::fprintf(stderr, "no X server for the benchmark: %s\n", why.c_str());
        return 1;
    }
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_RescanByName", "BM_ListAndAddItemsByName");
    reporter.printRatio("BM_RescanByTime", "BM_ListAndAddItemsByTime");
    benchmark::Shutdown();
    delete app->dialog;
    delete app;
    return 0;
}
