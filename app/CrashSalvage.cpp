// The salvage after a fatal signal. The crash handler calls the hook inside its signal handler,
// after it restored the default signal handling and wrote its report. The hook uses only
// async-signal-safe calls: it prints the banner, makes the private salvage directory and forks;
// the child, which may touch a heap the crash left damaged, builds and writes the files under
// an alarm, and the parent waits for it and returns to the crash handler, which raises the
// signal again.
#include "app/CrashSalvage.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "app/MotifMainWindow.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtUserTempDir.h"

namespace {

SalvageTestHook testHook = nullptr;

void writeText(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

// Appends text to a fixed buffer, cut to its size; async-signal-safe.
void appendText(char* out, size_t size, const char* text) {
    size_t at = std::strlen(out);
    while (*text && at + 1 < size)
        out[at++] = *text++;
    out[at] = '\0';
}

void appendNumber(char* out, size_t size, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(sizeof digits));
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    appendText(out, size, text);
}

// The steps after a file was built: announce it, write it, tell how it went.
template <class Write>
void saveFile(const char* announcement, const std::string& path, Write write) {
    writeText((std::string(announcement) + "\"" + path + "\"\n").c_str());
    const KtMessageMark mark = KtDefaultMessageList.mark();
    write(path.c_str());
    writeText(KtDefaultMessageList.errorSince(mark) ? "Save UNSUCCESSFUL!\n" : "Save successful.\n");
}

// Runs in the child: builds and writes the four files into the directory.
void salvageFiles(const ProbSpecModel& model, const std::string& dir) {
    const std::string base = dir + "/crash_recovery";
    KtDefaultMessageList.clear();

    // The problem definition, built once; the body and scaling definitions are built and
    // written against it as well.
    KhProbDefData salvageProbDef;
    std::unique_ptr<KhProbDefData> built;
    bool probDefBuilt = false;
    {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        built.reset(model.buildProblemDefinition(KtDefaultMessageList));
        if (built)
            salvageProbDef = *built;
        probDefBuilt = built && !KtDefaultMessageList.errorSince(mark);
        if (!probDefBuilt)
            writeText("Problem Definition file could not be generated to be saved.\n");
        else
            saveFile("Saving Problem Definition to file: ", base + ".pdf",
                     [&](const char* path) { salvageProbDef.writeFile(path); });
        KtDefaultMessageList.clear();
    }
    {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        std::unique_ptr<KhBodyDefData> bodyDef;
        if (probDefBuilt)
            bodyDef.reset(model.buildBodyDefinition(*built, KtDefaultMessageList));
        if (KtDefaultMessageList.errorSince(mark) || !bodyDef)
            writeText("Body Definition file could not be generated to be saved.\n");
        else
            saveFile("Saving models information to file: ", base + ".bdf",
                     [&](const char* path) { bodyDef->writeFile(path, built.get()); });
        KtDefaultMessageList.clear();
    }
    {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        const KhScaleDefData scaleDef(model.scaleDef());
        if (KtDefaultMessageList.errorSince(mark))
            writeText("Scaling definition could not be generated to be saved.\n");
        else
            saveFile("Saving scaling definition variable limits information to file: ",
                     base + ".sdf",
                     [&](const char* path) { scaleDef.writeFile(path, salvageProbDef); });
        KtDefaultMessageList.clear();
    }
    {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        std::unique_ptr<KhSysVarLimits> limits(model.sysVars.limitsList());
        if (KtDefaultMessageList.errorSince(mark) || !limits)
            writeText("System variable limits file could not be generated to be saved.\n");
        else
            saveFile("Saving system variable limits information to file: ", base + ".lmt",
                     [&](const char* path) { limits->writeFile(path); });
        KtDefaultMessageList.clear();
    }
    writeText(" - End Salvage Data -\n\n");
}

} // namespace

void SetSalvageTestHook(SalvageTestHook hook) { testHook = hook; }

void SalvageCrashData(void* mainWindow) {
    SalvageModel(mainWindow ? static_cast<MotifMainWindow*>(mainWindow)->model() : nullptr);
}

void SalvageModel(const ProbSpecModel* model) {
    writeText("\n");
    writeText("* A FATAL ERROR HAS OCCURRED *\n\n");
    if (!model || !model->hasData())
        return;

    // "vandra_" and the process id inside the private temporary directory, which must be
    // private itself.
    char dir[600] = "";
    appendText(dir, sizeof dir, KtUserTempDir());
    appendText(dir, sizeof dir, "/vandra_");
    appendNumber(dir, sizeof dir, long(getpid()));
    KtPrivateDirStatus status = KtEnsurePrivateDir(KtUserTempDir(), true);
    if (status == KtPrivateDirOk)
        status = KtEnsurePrivateDir(dir, true);
    if (status != KtPrivateDirOk) {
        writeText("Could not create directory ");
        writeText(dir);
        writeText(" (");
        writeText(KtPrivateDirProblem(status));
        writeText(")\n");
        return;
    }
    writeText(" - Salvaging Data -\n");

    const pid_t child = _Fork();
    if (child < 0) {
        writeText("The salvage could not be started.\n");
        return;
    }
    if (child == 0) {
        // The child ends by the alarm when the salvage does not finish in time, and dies of
        // a second fault by the default action.
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = SIG_DFL;
        sigaction(SIGALRM, &action, nullptr);
        alarm(kSalvageTimeLimit);
        if (testHook)
            testHook();
        salvageFiles(*model, dir);
        _exit(0);
    }
    int childStatus = 0;
    while (waitpid(child, &childStatus, 0) < 0) {
        if (errno != EINTR)
            return;
    }
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
        writeText("The salvage did not finish.\n");
}
