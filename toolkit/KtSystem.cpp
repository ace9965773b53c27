// Operating-system helpers and the toolkit's event hooks.
#include "toolkit/KtSystem.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/sysinfo.h>
#include <sys/times.h>
#include <unistd.h>

namespace {

// Wraps operating-system calls for the environment, clock, error texts and locale, and forwards
// timed events and event pumping to hooks installed at run time. The allocator and the hook sit in
// process-wide pointers that the schedule, cancel and call functions use without a test, so they
// must be installed beforehand.
KtTimedEventAllocator* gTimedEventAllocator = nullptr;
KtEventHook gEventHook = nullptr;
bool gLocaleSet = false;

// strerror_r comes in a GNU form returning the text and a POSIX form filling the buffer;
// these two overloads accept whichever the C library declares.
[[maybe_unused]] const char* errorTextResult(char* text, const char*) {
    return text;
}
[[maybe_unused]] const char* errorTextResult(int rc, const char* buffer) {
    return rc == 0 ? buffer : "Unknown error";
}

} // namespace

KtTimedEvent::KtTimedEvent(unsigned long milliseconds, KtTimedEventCallback callback,
                           void* userData)
    : _mark(recordMark), _interval(milliseconds), _callback(callback), _userData(userData) {}

KtTimedEvent::~KtTimedEvent() {}

void KtTimedEvent::fire() {
    // An event without a callback fires with no effect.
    if (_callback)
        _callback(this, _userData);
}

KtTimedEventAllocator::~KtTimedEventAllocator() {}

void KtSetTimedEventAllocator(KtTimedEventAllocator* allocator) {
    gTimedEventAllocator = allocator;
}

bool KtHasTimedEventAllocator() {
    return gTimedEventAllocator != nullptr;
}

KtTimedEvent* KtScheduleTimedEvent(unsigned long milliseconds, KtTimedEventCallback callback,
                                   void* userData) {
    return gTimedEventAllocator->schedule(milliseconds, callback, userData);
}

void KtCancelTimedEvent(KtTimedEvent* event) {
    gTimedEventAllocator->cancel(event);
}

void KtSetEventHook(KtEventHook hook) {
    gEventHook = hook;
}

bool KtEventHookIsSet() {
    return gEventHook != nullptr;
}

long KtCallEventHook(unsigned long argument) {
    return gEventHook(argument);
}

std::vector<std::pair<int, int>> KtCollapseRanges(const std::vector<int>& values) {
    std::vector<std::pair<int, int>> runs;
    // A value that does not continue the last run opens a new one, duplicates included: 1, 2, 3,
    // 7, 7 gives (1,3), (7,7), (7,7). Empty input gives no runs.
    for (int value : values) {
        // Compared as long so that INT_MAX followed by INT_MIN does not count as a run.
        if (!runs.empty() && static_cast<long>(value) == static_cast<long>(runs.back().second) + 1)
            runs.back().second = value;
        else
            runs.emplace_back(value, value);
    }
    return runs;
}

KtStr KtTempDir() {
    return KtStr("/var/tmp");
}

char* KtGetEnvCopy(const char* name) {
    const char* value = getenv(name);
    // The copy stays valid when a later change to the environment overwrites or moves the text
    // getenv points to.
    return value ? strdup(value) : nullptr;
}

char* KtGetEnvValue(const char* name) {
    return KtGetEnvCopy(name);
}

char* KtGetEnvRequired(const char* name) {
    char* value = KtGetEnvCopy(name);
    if (!value) {
        fprintf(stderr, "Environment variable '%s' is not set.\n", name);
        exit(1);
    }
    return value;
}

bool KtEnvIsSet(const char* name) {
    return getenv(name) != nullptr;
}

void KtSetEnv(const char* name, const char* value) {
    setenv(name, value, 1);
}

void KtUnsetEnv(const char* name) {
    unsetenv(name);
}

long KtElapsedTicks() {
    struct tms unused;
    // times counts from an arbitrary point, so only the difference between two results has a
    // meaning.
    return static_cast<long>(times(&unused));
}

long KtClockTicksPerSecond() {
    return sysconf(_SC_CLK_TCK);
}

void KtSleepTicks(int ticks) {
    long rate = KtClockTicksPerSecond();
    if (rate <= 0 || ticks <= 0)
        return;
    struct timespec duration;
    // Whole seconds and the rest are split: at 100 ticks per second, 250 ticks give 2 s and 50 *
    // 10000000 = 500000000 ns, which keeps tv_nsec below one second.
    duration.tv_sec = ticks / rate;
    duration.tv_nsec = (ticks % rate) * (1000000000L / rate);
    // Sleep the full time even when a signal interrupts the wait.
    struct timespec remaining;
    while (nanosleep(&duration, &remaining) != 0)
        duration = remaining;
}

int KtCpuCount() {
    return get_nprocs_conf();
}

char* KtErrorText(int errorNumber) {
    char buffer[1024];
    buffer[0] = '\0';
    // The text may lie in the local buffer, so it has to be copied before returning.
    return strdup(errorTextResult(strerror_r(errorNumber, buffer, sizeof buffer), buffer));
}

void KtSetLocaleFromLang() {
    if (gLocaleSet)
        return;
    // Set before LANG is looked at, so a missing variable is reported once and later calls do
    // nothing.
    gLocaleSet = true;
    const char* lang = getenv("LANG");
    if (!lang) {
        fputs("LANG environment variable is not defined!\n", stderr);
        return;
    }
    // Only whether LANG names a language matters: the encoding part after '.' is ignored.
    char language[32];
    // strncpy adds no zero when it fills its count, hence the explicit one. Cutting a long name is
    // harmless, as only its being empty is tested.
    strncpy(language, lang, 31);
    language[31] = '\0';
    if (char* dot = strchr(language, '.'))
        *dot = '\0';
    // An empty LANG, or one that starts with '.', leaves the locale as it is.
    if (language[0] == '\0')
        return;
    // setlocale returns null on failure, and LANG then keeps its value.
    if (const char* name = setlocale(LC_ALL, "POSIX"))
        setenv("LANG", name, 1);
}
