// The crash handler. Everything that runs inside a signal handler sticks to async-signal-safe
// calls (write, open, close, sigaction, backtrace_symbols_fd) and formats its numbers itself.
#include "toolkit/KtCrashHandler.h"

#include "toolkit/KtUserTempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <ostream>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Turns a fatal signal into a backtrace on stderr, a report file and a last chance to salvage
// data, then lets the process die by that same signal. KtInstallCrashHandler fills one static
// settings record and installs the handlers, which later take their names, hooks and directory
// from that record. KtOnFatalSignal restores the default actions, prints, calls writeReport, runs
// the salvage hook and ends in dieBySignal. SIGINT and SIGTERM take a shorter path without a
// report, through the interrupt callback if one is set.
const int kMaxFrames = 100;
const size_t kReportPathSize = 256;

struct CrashSettings {
    const char* programName = nullptr;
    const char* description = nullptr;
    KtSalvageHook salvageHook = nullptr;
    void* salvageArg = nullptr;
    const char* reportDir = nullptr;
    char reportPath[kReportPathSize] = "";
    KtInterruptCallback interruptCallback = nullptr;
    intptr_t interruptArg = 0;
};

// The initial values are all constants, so the record needs no construction at run time and a
// handler may be the first to call this.
CrashSettings& settings() {
    static CrashSettings s;
    return s;
}

const int kFatalSignals[] = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV};
// Must hold each signal whose action KtInstallSignalHandlers changes, because
// KtRestoreDefaultSignalHandlers walks this list; a signal left out would keep its handler while
// the process is dying.
const int kHandledSignals[] = {SIGQUIT, SIGILL,  SIGABRT, SIGFPE, SIGBUS,
                               SIGSEGV, SIGPIPE, SIGINT,  SIGTERM};

// Output through write(2) with a small fixed buffer, for use inside signal handlers.
class SafeWriter {
public:
    explicit SafeWriter(int fd) : _fd(fd) {}
    ~SafeWriter() { flush(); }

    SafeWriter& text(const char* s) {
        if (!s)
            s = "(null)";
        while (*s)
            put(*s++);
        return *this;
    }
    SafeWriter& number(long value) {
        // Negating in unsigned arithmetic keeps the lowest long from overflowing; -42 becomes 42
        // here and gets its sign below.
        unsigned long magnitude =
            value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        if (value < 0)
            put('-');
        return digits(magnitude, 10);
    }
    // The form of printf's %p: "0x" and hex digits, "(nil)" for null.
    SafeWriter& pointer(const void* p) {
        if (!p)
            return text("(nil)");
        text("0x");
        return digits(reinterpret_cast<uintptr_t>(p), 16);
    }
    // Repeats write because it may take only part of the buffer or be interrupted by a signal. On
    // another error the rest is dropped; the buffer is empty afterwards in either case, which put
    // relies on for room.
    void flush() {
        size_t done = 0;
        while (done < _used) {
            ssize_t n = write(_fd, _buffer + done, _used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        _used = 0;
    }

private:
    void put(char c) {
        if (_used == sizeof _buffer)
            flush();
        _buffer[_used++] = c;
    }
    // Collects the digits from the lowest up and writes them backwards: 26 in base 16 is stored as
    // 'a', '1' and comes out as "1a". The do loop makes zero print as "0", and 32 places hold a
    // 64-bit value in base 10 (20 digits) or 16.
    SafeWriter& digits(unsigned long value, unsigned base) {
        char reversed[32];
        int n = 0;
        do {
            reversed[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (n > 0)
            put(reversed[--n]);
        return *this;
    }

    int _fd;
    char _buffer[256];
    size_t _used = 0;
};

// Appends text to the report path, cutting it at the buffer's end.
void appendPath(char* out, size_t* pos, const char* text) {
    // The + 1 keeps a place for the terminator, so at most 255 characters are stored. A null text
    // adds nothing.
    while (text && *text && *pos + 1 < kReportPathSize)
        out[(*pos)++] = *text++;
    out[*pos] = '\0';
}

void formatReportPath(char* out, const char* dir, const char* program, long pid) {
    size_t pos = 0;
    out[0] = '\0';
    appendPath(out, &pos, dir);
    appendPath(out, &pos, "/");
    appendPath(out, &pos, program);
    appendPath(out, &pos, "_debug_");
    char digits[24];
    int n = 0;
    // Digits come lowest first and are turned round below: pid 4711 is collected as "1174" and
    // appended as "4711".
    do {
        digits[n++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid > 0);
    char number[24];
    for (int i = 0; i < n; ++i)
        number[i] = digits[n - 1 - i];
    number[n] = '\0';
    appendPath(out, &pos, number);
}

// Reads the program counter saved when the signal arrived, which is the interrupted place and not
// one inside the handler. Null, for an unsupported processor or no context, shows up as "(nil)" in
// the report.
void* instructionAddress(void* context) {
    if (!context)
        return nullptr;
    ucontext_t* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

void setAction(int sig, void (*handler)(int)) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// SA_SIGINFO is what makes the system pass the siginfo and the context. The empty mask blocks only
// sig itself while the handler runs, so a different signal can still arrive during it.
void setInfoAction(int sig, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void onTerminate(int sig, siginfo_t*, void*) {
    KtOnTerminateSignal(sig);
}
void onInterruptCallback(int sig, siginfo_t*, void*) {
    KtOnInterruptCallbackSignal(sig);
}

// Ends the process by sig with its default action, which the caller has restored. The signal is
// blocked while its own handler runs, so it is unblocked to take effect at once.
[[noreturn]] void dieBySignal(int sig) {
    // Inside the handler of sig this only leaves the signal pending; it is delivered when it is
    // unblocked below.
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Reached only if the signal did not end the process. The status follows the shell's
    // convention, such as 143 for SIGTERM (15).
    _exit(128 + sig);
}

void writeReport(int sig, siginfo_t* info, void* context, void* const* frames, int frameCount) {
    CrashSettings& s = settings();
    SafeWriter err(STDERR_FILENO);
    // No directory is set when KtInstallSignalHandlers was called without KtInstallCrashHandler.
    const char* dir = s.reportDir ? s.reportDir : KtUserTempDir();
    formatReportPath(s.reportPath, dir, s.programName ? s.programName : "unknown",
                     static_cast<long>(getpid()));

    // The directory may have been removed by a temporary-file cleaner since installation.
    const KtPrivateDirStatus dirStatus = KtEnsurePrivateDir(dir, true);
    int fd = -1;
    if (dirStatus == KtPrivateDirOk) {
        fd = KtOpenPrivateFile(s.reportPath, O_EXCL);
        if (fd < 0 && errno == EEXIST) {
            // A report left by an earlier process with the same id, in our own directory.
            unlink(s.reportPath);
            fd = KtOpenPrivateFile(s.reportPath, O_EXCL);
        }
    } else {
        err.text("\n ** Crash report directory ").text(dir).text(" ");
        err.text(KtPrivateDirProblem(dirStatus)).text("\n");
    }
    if (fd < 0) {
        err.text("\n ** Could not create file ").text(s.reportPath).text("\n");
        return;
    }
    {
        // The inner scope makes the writer flush before close(fd). Its buffer is still empty while
        // backtrace_symbols_fd writes straight to fd, so the frames come first in the file and the
        // fields follow.
        SafeWriter report(fd);
        backtrace_symbols_fd(frames, frameCount, fd);
        report.text("signal=").number(sig).text("\n");
        // The address is meaningful for faults such as SIGSEGV and SIGBUS; for a signal sent by a
        // process these bytes hold other data.
        report.text("si_addr=").pointer(info ? info->si_addr : nullptr).text("\n");
        report.text("eip=").pointer(instructionAddress(context)).text("\n");
        report.text("desc=").text(s.description ? s.description : "").text("\n");
    }
    close(fd);
    err.text("\n ** Wrote debugging information to ").text(s.reportPath).text("\n");
}

} // namespace

void KtInstallCrashHandler(const char* programName, const char* description,
                           KtSalvageHook salvageHook, void* salvageArg) {
    CrashSettings& s = settings();
    // The settings are stored before the handlers go in, so a crash right after installation
    // already finds them.
    s.programName = programName;
    s.description = description;
    s.salvageHook = salvageHook;
    s.salvageArg = salvageArg;
    s.reportDir = KtUserTempDir();
    // A failure is only printed: the handlers are still installed, so the backtrace on stderr and
    // the salvage hook do not depend on the directory.
    const KtPrivateDirStatus status = KtEnsurePrivateDir(s.reportDir, true);
    if (status != KtPrivateDirOk)
        fprintf(stderr, "Crash reports disabled: the directory \"%s\" %s.\n", s.reportDir,
                KtPrivateDirProblem(status));
    // The first backtrace loads the unwinder; doing it now keeps allocation out of the handler.
    void* frames[1];
    backtrace(frames, 1);
    KtInstallSignalHandlers();
}

void KtInstallSignalHandlers() {
    for (int sig : kFatalSignals)
        setInfoAction(sig, KtOnFatalSignal);
    // Leaves the handlers of KtSetInterruptCallback in place, so it may be called before or after
    // the installation.
    if (!settings().interruptCallback) {
        setInfoAction(SIGINT, onTerminate);
        setInfoAction(SIGTERM, onTerminate);
    }
    // Writing to a pipe whose reader is gone then fails with EPIPE instead of ending the process.
    setAction(SIGPIPE, SIG_IGN);
}

void KtRestoreDefaultSignalHandlers() {
    for (int sig : kHandledSignals)
        setAction(sig, SIG_DFL);
}

// The callback and its argument are stored first, so a signal that arrives once the handlers are
// in finds both. With a null callback the signal just ends the process.
void KtSetInterruptCallback(KtInterruptCallback callback, intptr_t arg) {
    settings().interruptCallback = callback;
    settings().interruptArg = arg;
    setInfoAction(SIGINT, onInterruptCallback);
    setInfoAction(SIGTERM, onInterruptCallback);
}

const char* KtCrashReportPath() {
    return settings().reportPath;
}

void KtOnFatalSignal(int sig, siginfo_t* info, void* context) {
    // First of all: a second fault from here on ends the process.
    KtRestoreDefaultSignalHandlers();
    {
        // The scope flushes this text before backtrace_symbols_fd writes directly to the same
        // descriptor; otherwise the lines would come out in the wrong order.
        SafeWriter err(STDERR_FILENO);
        err.text("\nGot signal ").number(sig).text("\n");
    }
    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, frameCount, STDERR_FILENO);
    {
        SafeWriter err(STDERR_FILENO);
        err.text(settings().description ? settings().description : "").text("\n");
    }
    writeReport(sig, info, context, frames, frameCount);

    // Runs after the report is written, because application code may fault again on damaged data,
    // and with the default actions back that ends the process at once. The hook can already read
    // KtCrashReportPath.
    if (settings().salvageHook)
        settings().salvageHook(settings().salvageArg);
    dieBySignal(sig);
}

void KtOnTerminateSignal(int sig) {
    KtRestoreDefaultSignalHandlers();
    dieBySignal(sig);
}

void KtOnInterruptCallbackSignal(int sig) {
    // While the callback runs, the other of the two signals ends the process at once; sig itself
    // stays blocked until dieBySignal.
    setAction(SIGINT, SIG_DFL);
    setAction(SIGTERM, SIG_DFL);
    if (settings().interruptCallback)
        settings().interruptCallback(settings().interruptArg);
    dieBySignal(sig);
}

void KtCrashInfoStack::printOn(std::ostream& os) const {
    // Users change count directly, so it is checked before it is used as a bound. It is unsigned:
    // one pop too many turns 0 into 4294967295, which this test catches as well, while a full
    // stack of 10 passes.
    if (count > MaxEntries)
        fatal("printOn: invalid stack size");
    for (unsigned i = 0; i < count; ++i) {
        if (!entries[i].printOn)
            fatal("printOn: invalid print_on_fn");
        entries[i].printOn(entries[i], os);
    }
}

// abort raises SIGABRT, so with the handlers installed this also produces a backtrace and a crash
// report.
void KtCrashInfoStack::fatal(const char* message) {
    fprintf(stderr, "KtCrashInfoStack: %s\n", message);
    abort();
}
