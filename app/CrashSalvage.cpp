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
#include <string>

#include "app/MotifMainWindow.h"
#include "editor/MemberFiles.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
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

    // The problem definition is built once; the body definition is built from it only when
    // it was built without an error, and the body and scaling definitions are written against
    // it as well.
    ProbSpecFileSet salvaged;
    bool probDefBuilt = false;
    for (const MemberFile& member : MemberFiles()) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        bool built = !member.generatedFromProbDef || probDefBuilt;
        if (built) {
            member.generate(model, salvaged, KtDefaultMessageList);
            built = !KtDefaultMessageList.errorSince(mark);
        }
        if (member.kind == kProbDefMember)
            probDefBuilt = built;
        if (!built)
            writeText(member.texts.salvageNotGenerated);
        else
            saveFile(member.texts.salvageAnnouncement, base + member.extension,
                     [&](const char* path) { member.write(salvaged, path); });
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
