// Finding and starting external programs.
#include "toolkit/KtProgram.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "toolkit/KtDirectories.h"
#include "toolkit/KtEnv.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

// Starts external programs, finds programs and Tcl scripts along lists of directories, and reports
// signals. The launchers first resolve a full path, then build a vector of pointers into strings
// they keep alive, and pass both to KtStartDetached, which forks and calls KtSpawnProgram in the
// child. Start failures travel back as errno values, through the child's exit status where a fork
// lies between. The script finder turns its search path into an ordered list of candidates and
// takes the first one its checker accepts, so directory order decides which script wins.
extern char** environ;

// ---- Starting processes ----

namespace {

// Connects one standard stream of the new process.
int connectStream(posix_spawn_file_actions_t* actions, int fd, int target) {
    // Either call only records an action for the new process to perform. Standard input is opened
    // for reading and the other two for writing, so in = KtSpawnNull gives a program that meets
    // end of file at once.
    if (fd == KtSpawnNull)
        return posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                                target == 0 ? O_RDONLY : O_WRONLY, 0);
    // dup2 onto itself would leave a close-on-exec flag in place; the spawn clears it for this
    // case, as POSIX asks.
    return posix_spawn_file_actions_adddup2(actions, fd, target);
}

} // namespace

// The posix_spawn family returns its error number instead of setting errno, so rc carries the
// first failure through the chain of steps below. Each later step is skipped once rc is nonzero,
// and one cleanup path serves success and failure alike.
pid_t KtSpawnProgram(const char* path, const char* const argv[], const KtSpawnStreams& streams,
                     int* errorNumber) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) {
        if (errorNumber)
            *errorNumber = rc;
        return -1;
    }
    rc = posix_spawnattr_init(&attributes);
    if (rc != 0) {
        // Only the file actions have been initialized at this point, so they alone are destroyed.
        posix_spawn_file_actions_destroy(&actions);
        if (errorNumber)
            *errorNumber = rc;
        return -1;
    }
    // The program starts with default signal actions and an empty signal mask, whatever this
    // process ignores or blocks.
    sigset_t all, none;
    sigfillset(&all);
    // The actions of SIGKILL and SIGSTOP cannot be changed, so neither belongs in the set of
    // signals to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attributes, &all);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&attributes, &none);
    // The two sets stored above take effect only when their flags are set here.
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The new process performs the actions in the order they were added. The streams must
    // therefore be connected before descriptors from 3 up are closed: a pipe on descriptor 5 would
    // otherwise be gone before its dup2.
    if (rc == 0)
        rc = connectStream(&actions, streams.in, 0);
    if (rc == 0)
        rc = connectStream(&actions, streams.out, 1);
    if (rc == 0)
        rc = connectStream(&actions, streams.err, 2);
    // No other descriptor of this process (pipes of other streams above all) reaches the
    // program, so every filter sees the end of its input when its own writer closes.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    if (rc == 0)
        rc =
            posix_spawn(&pid, path, &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        if (errorNumber)
            *errorNumber = rc;
        return -1;
    }
    return pid;
}

int KtWaitProgram(pid_t pid) {
    // waitpid takes 0 and negative numbers to mean a process group or any child, so the -1 of a
    // failed spawn must not reach it.
    if (pid <= 0)
        return -1;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, 0);
        if (done == pid)
            return status;
        // A signal handled during the wait interrupts waitpid with EINTR while the child is still
        // to be collected; the loop then waits again.
        if (done < 0 && errno != EINTR)
            return -1;
    }
}

KtStr KtDescribeWaitStatus(int status) {
    KtStr text("");
    // KtWaitProgram's -1 is not a wait status, so it is tested before the macros take it apart. On
    // Linux a program that ends with 3 has the status 768, which becomes "exit status 3".
    if (status == -1)
        text.format("an unknown status");
    else if (WIFEXITED(status))
        text.format("exit status %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        text.format("signal %d", WTERMSIG(status));
    else
        text.format("status %d", status);
    return text;
}

// The caller blocks only until the intermediate process ends, which is as soon as the spawn has
// succeeded or failed, not until the program is done. *errorNumber is left alone on success.
bool KtStartDetached(const char* path, const char* const argv[], int* errorNumber) {
    // An intermediate process starts the program and ends at once; the program is then nobody's
    // child here, and the intermediate's exit status carries the start's result.
    pid_t middle = fork();
    if (middle < 0) {
        if (errorNumber)
            *errorNumber = errno;
        return false;
    }
    if (middle == 0) {
        KtSpawnStreams streams;
        int error = 0;
        pid_t pid = KtSpawnProgram(path, argv, streams, &error);
        // _exit skips the exit handlers and buffered output copied from the parent, which would
        // otherwise run or be written twice. An exit status keeps only eight bits: ENOENT (2)
        // passes through as 2, while 256 would arrive as 0 and read as success, so numbers outside
        // 1 to 255 become 255.
        _exit(pid < 0 ? (error > 0 && error < 256 ? error : 255) : 0);
    }
    int status = KtWaitProgram(middle);
    int error = 0;
    // No error number came back in these two cases, so one is chosen: ECHILD when the wait failed,
    // EINTR when the intermediate did not exit normally.
    if (status == -1)
        error = ECHILD;
    else if (!WIFEXITED(status))
        error = EINTR;
    else
        error = WEXITSTATUS(status);
    if (error != 0 && errorNumber)
        *errorNumber = error;
    return error == 0;
}

// ---- Finding programs ----

bool KtFindInPath(const char* name, KtStr* outPath) {
    const char* path = getenv("PATH");
    if (!path || !name)
        return false;
    const char* p = path;
    while (*p) {
        // Empty elements are passed over here, so they do not stand for the working directory as
        // they do in a shell.
        if (*p == ':') {
            ++p;
            continue;
        }
        const char* end = strchr(p, ':');
        size_t n = end ? size_t(end - p) : strlen(p);
        KtStr candidate(p, int(n));
        // n is at least 1, because p stands on a character that is neither ':' nor the end; the
        // index n - 1 is therefore valid.
        if (candidate.chars()[n - 1] != '/')
            candidate += "/";
        candidate += name;
        // Only a regular file counts: a directory of that name is executable too.
        struct stat st;
        if (KtFileExists(candidate.chars()) && KtFileExecutable(candidate.chars()) &&
            stat(candidate.chars(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (outPath)
                *outPath = candidate;
            return true;
        }
        // This leaves p on the ':' or at the end of the text, and the next pass skips the ':'.
        p += n;
    }
    return false;
}

// The text "/a::/b:" gives "/a" and "/b". A null list gives an empty array.
KtDArray<KtStr> KtSplitPathList(const KtStr& list) {
    KtDArray<KtStr> result;
    if (list.isNull())
        return result;
    const char* p = list.chars();
    while (*p) {
        const char* end = strchr(p, ':');
        size_t n = end ? size_t(end - p) : strlen(p);
        if (n > 0)
            result.append(KtStr(p, int(n)));
        p += n;
        if (*p == ':')
            ++p;
    }
    return result;
}

void KtRunInTerminal(const char* command, const char* title, const char* name) {
    KtStr terminal;
    // konsole is preferred; rxvt is looked for only when konsole is not found. The flag also
    // selects the spelling of the options below, since the two terminals name them differently.
    bool konsole = KtFindInPath("konsole", &terminal);
    if (!konsole && !KtFindInPath("rxvt", &terminal)) {
        KtReportError("Unable to execute terminal program.  Supported terminals are konsole and "
                      "rxvt.");
        return;
    }
    // The command is the one text handed to a shell, as a single argument; the two statements
    // after it keep the window open until Enter is pressed. They stand on lines of their own so
    // that a command ending in a comment or '&' cannot swallow them.
    KtStr script(command ? command : "");
    script += "\necho \"Command COMPLETE\"\nread dummy";
    std::vector<const char*> argv;
    argv.push_back(konsole ? "konsole" : "rxvt");
    if (title) {
        argv.push_back(konsole ? "--title" : "-title");
        argv.push_back(title);
    }
    if (name) {
        argv.push_back(konsole ? "--name" : "-n");
        argv.push_back(name);
    }
    argv.push_back("-e");
    argv.push_back("sh");
    argv.push_back("-c");
    // argv holds a pointer into script, so script must not change or go out of scope before
    // KtStartDetached returns.
    argv.push_back(script.chars());
    argv.push_back(nullptr);
    // Only a failure to start the terminal shows up here; how the command itself ended is not
    // known to this process.
    if (!KtStartDetached(terminal.chars(), argv.data()))
        KtReportError("Unable to execute command \"%s\".", command ? command : "");
}

// The order is the search order, so the installation's copy wins over one beside the executable.
// The second entry is left out when the executable's folder cannot be determined, and equal
// folders are not merged.
KtDArray<KtStr> KtApplicationDirs() {
    KtDArray<KtStr> dirs;
    dirs.append(KtBinDir());
    KtStr exe = KtExecutablePath();
    KtStr exeDir = exe.isNull() ? KtStr() : KtDirName(exe.chars());
    if (!exeDir.isNull())
        dirs.append(exeDir);
    return dirs;
}

KtStr KtFindApplication(const char* name) {
    // This list starts as the installation folders and grows with each PATH element tried, so that
    // the failure message can name every place searched. Existence is the only test; whether the
    // file can be executed shows when it is started.
    KtDArray<KtStr> looked = KtApplicationDirs();
    for (int i = 0; i < looked.count(); ++i)
        if (KtFileExists(KtJoinPath(looked[i], name).chars()))
            return looked[i];
    KtDArray<KtStr> path = KtSplitPathList(KtGetEnvRequiredStr("PATH"));
    for (int i = 0; i < path.count(); ++i) {
        looked.append(path[i]);
        if (KtFileExists(KtJoinPath(path[i], name).chars()))
            return path[i];
    }
    fprintf(stderr, "Couldn't find application %s\n", name);
    for (int i = 0; i < looked.count(); ++i)
        fprintf(stderr, "  looked in %s\n", looked[i].chars());
    return KtStr();
}

KtStr KtFindApplicationPath(const char* name) {
    KtStr dir = KtFindApplication(name);
    return dir.isNull() ? KtStr() : KtJoinPath(dir, name);
}

void KtStartApplication(const char* commandLine) {
    if (!commandLine)
        return;
    std::vector<KtStr> words;
    KtStr rest(commandLine);
    for (KtStr word = rest.takeToken(" \t\r\n"); !word.isNull(); word = rest.takeToken(" \t\r\n"))
        words.push_back(word);
    if (words.empty())
        return;
    KtStr dir = KtFindApplication(words[0].chars());
    if (dir.isNull())
        return;
    KtStr program = KtJoinPath(dir, words[0].chars());
    // The pointers refer to the strings in words, which must not be changed from here on. argv[0]
    // is the word as typed, while the file started is the full path in program.
    std::vector<const char*> argv;
    for (const KtStr& word : words)
        argv.push_back(word.chars());
    argv.push_back(nullptr);
    if (!KtStartDetached(program.chars(), argv.data()))
        fprintf(stderr, "Couldn't execute %s\n", commandLine);
}

// ---- Tcl scripts ----

KtStr KtTclDirFromExecutable(const KtStr& exePath) {
    KtStr exe = exePath;
    if (exe.isNull()) {
        fprintf(stderr, "Could not get path of executable\n");
        exe = ".";
    }
    // The parent of the root is the root; a path without folders above it is taken to be in
    // the working directory.
    KtStr parent = KtDirName(exe.chars());
    // "/opt/app/bin/tool" has the parent "/opt/app/bin" and the top "/opt/app", which gives
    // "/opt/app/lib/tcl". For "/tool" the parent is "/", which also serves as the top.
    KtStr top = parent.isNull() ? KtStr() : parent == "/" ? parent : KtDirName(parent.chars());
    if (top.isNull())
        top = ".";
    return KtJoinPath(KtJoinPath(top, "lib"), "tcl");
}

KtStr KtTclDir() {
    KtStr dir = KtJoinPath(KtJoinPath(KtBaseDir(), "lib"), "tcl");
    if (!KtIsDirectory(dir.chars(), true))
        dir = KtTclDirFromExecutable(KtExecutablePath());
    // The length is tested first, so the last character is never read from an empty string. The
    // fallback folder is not checked for existence.
    if (dir.length() == 0 || dir.chars()[dir.length() - 1] != '/')
        dir += "/";
    return dir;
}

// Both pointers must stay valid as long as the finder is used. executableFinder may be null, which
// searchPath treats as an unknown executable path; layout is dereferenced without a test and must
// not be null.
KtTclScriptFinder::KtTclScriptFinder(const KtStr& subdir, KtDirectories* layout,
                                     ExecutableFinder* executableFinder)
    : subdir(subdir), layout(layout), executableFinder(executableFinder), upperCaseVariant(false) {}

KtStr KtTclScriptFinder::getEnv(const char* name) const {
    return KtGetEnvVar(layout->env(), name);
}

KtStr KtTclScriptFinder::expand(const KtStr& path) const {
    KtStr result = path;
    VirtualEnv env(layout);
    result.expandEnvPath(env);
    return result;
}

// The list is split before its elements are expanded, so a ':' inside a variable's value does not
// make further directories. The folder beside the executable is added after expansion, and so is
// not expanded itself.
KtDArray<KtStr> KtTclScriptFinder::searchPath() const {
    KtStr list = getEnv("TOVAK_TCL");
    bool useDefault = list.isNull();
    if (useDefault)
        list = "$TOVAK_DATA_DIR/tcl:$TOVAK_DIR/lib/tcl";
    KtDArray<KtStr> dirs = KtSplitPathList(list);
    for (int i = 0; i < dirs.count(); ++i)
        dirs[i] = expand(dirs[i]);
    if (useDefault)
        dirs.append(KtTclDirFromExecutable(executableFinder ? executableFinder->executablePath()
                                                            : KtStr()));
    return dirs;
}

// All forms of one directory come before the next directory. With the subdir "ui", the variant on
// and the path "/a:/b", the order is /a/ui, /a/UI, /a, /b/ui, /b/UI, /b, so a script directly in
// /a wins over one in /b/ui.
KtDArray<KtStr> KtTclScriptFinder::candidateDirs() const {
    KtDArray<KtStr> dirs = searchPath();
    KtDArray<KtStr> result;
    for (int i = 0; i < dirs.count(); ++i) {
        result.append(KtJoinPath(dirs[i], subdir.chars()));
        if (upperCaseVariant) {
            KtStr upper = subdir;
            upper.toUpper();
            result.append(KtJoinPath(dirs[i], upper.chars()));
        }
        result.append(dirs[i]);
    }
    return result;
}

KtDArray<KtStr> KtTclScriptFinder::candidatePaths(const KtStr& script) const {
    KtDArray<KtStr> dirs = candidateDirs();
    KtDArray<KtStr> result;
    for (int i = 0; i < dirs.count(); ++i)
        result.append(KtJoinPath(dirs[i], script.chars()));
    return result;
}

KtStr KtTclScriptFinder::find(const KtStr& script, ExistenceChecker& checker) const {
    KtDArray<KtStr> paths = candidatePaths(script);
    for (int i = 0; i < paths.count(); ++i)
        if (checker.exists(paths[i]))
            return paths[i];
    return KtStr();
}

KtStr RealExecutableFinder::executablePath() {
    return KtExecutablePath();
}

bool RealExistenceChecker::exists(const KtStr& path) {
    return KtFileExists(path.chars());
}

// The finder borrows the helper objects declared here, which outlive it within this call. The
// variant flag has to be set before find, because the constructor turns it off.
KtStr KtFindTclScript(const KtStr& script, const KtStr& subdir, bool upperCaseVariant) {
    RealExecutableFinder executable;
    RealExistenceChecker checker;
    KtTclScriptFinder finder(subdir, &KtDirectories::instance(), &executable);
    finder.upperCaseVariant = upperCaseVariant;
    return finder.find(script, checker);
}

// ---- Signals ----

namespace {

// The numbers are written out and follow Linux numbering on common processors. A number without an
// entry, such as 7, gives null, and KtReportSignal then prints only its first line. The texts are
// literals, so nothing is allocated inside the handler.
const char* signalText(int signal) {
    switch (signal) {
    case 1:
        return "hangup\n";
    case 2:
        return "interrupt (rubout)\n";
    case 3:
        return "quit (ASCII FS)\n";
    case 4:
        return "illegal instruction\n";
    case 6:
        return "Abort\n";
    case 8:
        return "Arithmetic Exception\n";
    case 9:
        return "Killed\n";
    case 10:
        return "User Signal 1\n";
    case 11:
        return "Segmentation Fault\n";
    case 12:
        return "User Signal 2\n";
    case 13:
        return "Broken Pipe\n";
    case 14:
        return "Alarm Clock\n";
    case 15:
        return "Terminated\n";
    case 17:
        return "Child Status Changed\n";
    case 18:
        return "Continued\n";
    case 19:
    case 20:
    case 21:
    case 22:
        return "Stopped\n";
    default:
        return nullptr;
    }
}

// write may take only part of the text, so the loop moves on by what was taken. An error ends it
// without a retry, and the handler goes on to abort.
void writeAll(const char* text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t done = write(2, text, n);
        if (done <= 0)
            return;
        text += done;
        n -= size_t(done);
    }
}

} // namespace

KtSignalHandler KtInstallSignalReporter(bool fatalOnly) {
    static const int fatal[] = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGKILL};
    static const int others[] = {SIGHUP,  SIGINT,  SIGSEGV, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                                 SIGUSR2, SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};
    KtSignalHandler last = SIG_ERR;
    for (int s : fatal)
        last = signal(s, KtReportSignal);
    if (fatalOnly)
        return last;
    // Every call overwrites last, so the order of the table decides what is returned: here it is
    // the result for SIGTTOU.
    for (int s : others)
        last = signal(s, KtReportSignal);
    return last;
}

// The parameter hides the library function of the same name, which is why the call below is
// written ::signal.
void KtReportSignal(int signal) {
    // Only write(2) here: this runs as a signal handler.
    writeAll("signal caught: \n");
    if (const char* text = signalText(signal))
        writeAll(text);
    // The abort must not come back into this handler.
    ::signal(SIGABRT, SIG_DFL);
    abort();
}
