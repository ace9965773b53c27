// The crash handler: on a fatal signal it prints a backtrace, leaves a crash report, lets the
// application salvage its data and dies by the signal; plus KtCrashInfoStack, a bounded record
// of operations in progress kept for diagnostics.
#ifndef TOOLKIT_KTCRASHHANDLER_H
#define TOOLKIT_KTCRASHHANDLER_H

#include <csignal>
#include <cstdint>
#include <iosfwd>

typedef void (*KtSalvageHook)(void* arg);
typedef void (*KtInterruptCallback)(intptr_t arg);

// Stores the settings (the strings are not copied) and installs the signal handlers. The crash
// report "<program>_debug_<pid>" goes into the private per-user temporary directory
// (KtUserTempDir), which is created here when missing.
void KtInstallCrashHandler(const char* programName, const char* description,
                           KtSalvageHook salvageHook, void* salvageArg);
// Fatal signals (SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV) go to KtOnFatalSignal;
// SIGINT and SIGTERM to KtOnTerminateSignal unless an interrupt callback is set; SIGPIPE is
// ignored.
void KtInstallSignalHandlers();
// The default action on every signal the handlers above take.
void KtRestoreDefaultSignalHandlers();
// SIGINT and SIGTERM call the callback once and then end the process by the signal.
void KtSetInterruptCallback(KtInterruptCallback callback, intptr_t arg);
// The path of the last crash report (empty before a crash).
const char* KtCrashReportPath();

void KtOnFatalSignal(int sig, siginfo_t* info, void* context);
void KtOnTerminateSignal(int sig);
void KtOnInterruptCallbackSignal(int sig);

// A plain record of printers describing operations in progress. Users push an entry (count + 1)
// before an operation that may crash and pop it (count - 1) afterwards, and report an overflow or
// underflow through fatal themselves.
struct KtCrashInfoStack {
    enum { MaxEntries = 10 };
    struct Entry;
    typedef void (*PrintFn)(const Entry& entry, std::ostream& os);
    struct Entry {
        PrintFn printOn;
        intptr_t context[2];
    };

    unsigned count;
    Entry entries[MaxEntries];

    // Calls the printer of every entry from the first to the last.
    void printOn(std::ostream& os) const;
    // Writes "KtCrashInfoStack: ", the message and a line feed to stderr and aborts.
    [[noreturn]] static void fatal(const char* message);
};

#endif
