// Finding and starting external programs: the PATH search, processes started from an argument
// vector (never through a shell string), companion applications, the terminal launcher, the Tcl
// script finder and a diagnostic signal reporter.
#pragma once

#include <sys/types.h>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KtDirectories;

// ---- Starting processes ----

// Where a started program's standard streams go: a descriptor of this process for each, or
// KtSpawnNull for /dev/null.
constexpr int KtSpawnNull = -1;
struct KtSpawnStreams {
    int in = KtSpawnNull;
    int out = 1;
    int err = 2;
};

// Starts the program file `path` (no PATH search) with the null-terminated argument vector
// `argv` (argv[0] first) in a new process. No shell is involved; the new process gets the
// three standard streams given and no other descriptor of this one, and the default action
// for every signal. Returns the process id, or -1 with *errorNumber (when not null) set to the
// reason the program could not be started.
pid_t KtSpawnProgram(const char* path, const char* const argv[], const KtSpawnStreams& streams,
                     int* errorNumber = nullptr);

// Waits for a process started by KtSpawnProgram and returns its wait status (as waitpid gives
// it), or -1 when it cannot be waited for.
int KtWaitProgram(pid_t pid);

// Describes a wait status for a message: "exit status N" or "signal N".
KtStr KtDescribeWaitStatus(int status);

// Starts a program that runs on its own: nothing waits for it, and it is never left behind as
// a child of this process. Its standard input is /dev/null. False with *errorNumber set when
// it cannot be started.
bool KtStartDetached(const char* path, const char* const argv[], int* errorNumber = nullptr);

// ---- Finding programs ----

// Searches the directories of PATH for an executable file called name; true when found, and
// *outPath (when not null) receives its full path. False when PATH is not set.
bool KtFindInPath(const char* name, KtStr* outPath);

// Splits a colon-separated list; empty elements are skipped.
KtDArray<KtStr> KtSplitPathList(const KtStr& list);

// The two installation directories searched before PATH for companion applications: the
// installation's "bin" folder and the folder of the running executable.
KtDArray<KtStr> KtApplicationDirs();

// The directory (as written where it was found) that holds the companion application name,
// or a null string after a message on the standard error stream.
KtStr KtFindApplication(const char* name);
// The directory from KtFindApplication joined with name, or null.
KtStr KtFindApplicationPath(const char* name);

// Starts a companion application: the first blank-separated word of commandLine is the
// program, found with KtFindApplication, the other words its arguments. Not waited for.
void KtStartApplication(const char* commandLine);

// Runs a shell command in a new konsole or rxvt window that stays open until Enter is pressed.
// title and name may be null. Failures are reported on the default message list.
void KtRunInTerminal(const char* command, const char* title, const char* name);

// ---- Tcl scripts ----

// The "tcl" folder in the "lib" folder beside the executable's folder.
KtStr KtTclDirFromExecutable(const KtStr& exePath);
// The base directory's "lib/tcl" when that is a directory, else the one beside the executable;
// ends in '/'.
KtStr KtTclDir();

// Finds a Tcl script along a search path of directories, each tried with a sub-folder first.
class KtTclScriptFinder {
public:
    // Supplies the running executable's path.
    class ExecutableFinder {
    public:
        virtual KtStr executablePath() = 0;
    };
    // Answers whether a candidate path exists.
    class ExistenceChecker {
    public:
        virtual bool exists(const KtStr& path) = 0;
    };

    // layout and executableFinder are not owned.
    KtTclScriptFinder(const KtStr& subdir, KtDirectories* layout,
                      ExecutableFinder* executableFinder);

    // A variable through the layout's environment object (null when not set).
    KtStr getEnv(const char* name) const;
    // $NAME expansion in which $TOVAK_DATA_DIR and $TOVAK_DIR resolve to the layout.
    KtStr expand(const KtStr& path) const;
    // TOVAK_TCL, or the default list plus the folder beside the executable.
    KtDArray<KtStr> searchPath() const;
    // For each directory of the search path: dir/subdir, dir/SUBDIR (upperCaseVariant), dir.
    KtDArray<KtStr> candidateDirs() const;
    KtDArray<KtStr> candidatePaths(const KtStr& script) const;
    // The first candidate path the checker accepts, or null.
    KtStr find(const KtStr& script, ExistenceChecker& checker) const;

    KtStr subdir;
    KtDirectories* layout;
    ExecutableFinder* executableFinder;
    bool upperCaseVariant;
};

// Reads the link /proc/self/exe.
class RealExecutableFinder : public KtTclScriptFinder::ExecutableFinder {
public:
    KtStr executablePath() override;
};

// Tests existence with KtFileExists.
class RealExistenceChecker : public KtTclScriptFinder::ExistenceChecker {
public:
    bool exists(const KtStr& path) override;
};

// A finder over the process-wide layout with the real executable path and existence test.
KtStr KtFindTclScript(const KtStr& script, const KtStr& subdir, bool upperCaseVariant);

// ---- Signals ----

typedef void (*KtSignalHandler)(int);

// Installs KtReportSignal for the fatal signals (and, unless fatalOnly, the others of the
// table) and returns the result of the last signal() call.
KtSignalHandler KtInstallSignalReporter(bool fatalOnly);

// Prints "signal caught: " and the signal's text on the standard error stream and aborts.
[[noreturn]] void KtReportSignal(int signal);
