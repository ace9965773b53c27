// vandra: the program entry. Prints the usage or version text when asked, prepares the
// directory history and the widget style, opens the toolkit with the option table and the
// fallback resources, builds and shows the main window and runs the event loop. The
// workspace check and the load of a ".psp" named on the command line wait for the main
// window's first visibility.
#include <Xm/Xm.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/AppStartup.h"
#include "app/MotifMainWindow.h"
#include "app/VandraIcon.h"
#include "editor/AppOptions.h"
#include "toolkit/KtDirHistLib.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwIconPixmaps.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwWorkspaceCheck.h"

namespace {

KtStr startupFileName;

void exitProgram(MotifMainWindow*, void*) { std::exit(0); }

void firstVisibility(Widget form, XtPointer clientData, XEvent*, Boolean*) {
    auto* window = static_cast<MotifMainWindow*>(clientData);
    XtRemoveEventHandler(form, VisibilityChangeMask, True, firstVisibility, clientData);
    if (!KwCheckWorkspace(form))
        std::exit(0);
    KwReportGlobalMessages(form);
    if (startupFileName.isNull())
        return;
    window->files().loadProbSpec(startupFileName);
    KwReportGlobalMessages(form);
}

} // namespace

int main(int argc, char** argv) {
    switch (ScanInfoOptions(argc, argv)) {
    case InfoOption::Usage:
        std::fputs(VandraUsageText(), stdout);
        return 0;
    case InfoOption::Version:
        std::printf("%s\n", VandraVersionText().chars());
        return 0;
    case InfoOption::Run:
        break;
    }
    // A Boolean option without a value, or with a file name in its place, stops the start
    // before anything is read or shown.
    const KtStr optionProblem = BooleanOptionProblem(argc, argv);
    if (!optionProblem.isNull()) {
        std::fprintf(stderr, "vandra: %s\n\n", optionProblem.chars());
        std::fputs(VandraUsageText(), stderr);
        return 1;
    }

    KtDirHistLib& history = KtDirHistLib::instance();
    history.setFilePath(KtDirHistoryDir());
    history.setPathVariable(KtDataDirVarName());
    if (KtFileExists(history.filePath().chars())) {
        history.load();
        KtDefaultMessageList.printToStderr();
        KtDefaultMessageList.clear();
    }

    KwSetCompactLayout(1);
    KwSetNarrowScrollBars(1);
    KwSetShadowThickness(1);
    KwSetHighlightThickness(1);

    XtAppContext context = nullptr;
    Widget shell = XtVaOpenApplication(&context, "Vandra", kVandraOptions, 8, &argc, argv,
                                       kVandraFallbackResources, applicationShellWidgetClass,
                                       nullptr);
    // Numbers are read and written with a point, whatever the locale the toolkit took.
    std::setlocale(LC_NUMERIC, "C");
    if (const char* unknown = UnknownOption(argc, argv)) {
        std::fprintf(stderr, "vandra: unknown option \"%s\"\n\n", unknown);
        std::fputs(VandraUsageText(), stderr);
        return 1;
    }
    ReadAppOptions(shell, AppOptions::instance());

    auto* window = new MotifMainWindow(context, shell); // lives until the process ends
    window->setExitAction(exitProgram, nullptr);
    window->buildWidgets(shell, "mainWindow");
    window->installCloseHandler(shell);
    window->show();
    XtAddEventHandler(window->topForm(), VisibilityChangeMask, True, firstVisibility, window);
    XtRealizeWidget(shell);
    KwSetApplicationIcon(shell, kVandraIconXpm, &KtDefaultMessageList);
    if (KtDefaultMessageList.hasMessages()) {
        KtDefaultMessageList.printToStderr();
        KtDefaultMessageList.clear();
    }
    startupFileName = ResolveStartupFileName(StartupArgument(argc, argv));
    XtAppMainLoop(context);
    return 0;
}
