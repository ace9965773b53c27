// Thin operating-system helpers (temporary directory, environment, clock, locale) and the
// hook points through which the widget layer plugs its event loop into the toolkit.
#pragma once

#include <utility>
#include <vector>

#include "toolkit/KtStr.h"

class KtTimedEvent;

// Callback of a timed event: receives the event that fired and its user data.
typedef void (*KtTimedEventCallback)(KtTimedEvent* event, void* userData);

// A pending one-shot event. An allocator derives its own event type from this to hold its
// timer handle; after the event fired or was cancelled the pointer is invalid.
class KtTimedEvent {
public:
    static const unsigned int recordMark = 0x98ab76cdu;

    KtTimedEvent(unsigned long milliseconds, KtTimedEventCallback callback, void* userData);
    virtual ~KtTimedEvent();

    // Calls the callback with this event and its user data.
    void fire();

    unsigned int mark() const { return _mark; }
    unsigned long interval() const { return _interval; }
    KtTimedEventCallback callback() const { return _callback; }
    void* userData() const { return _userData; }

private:
    unsigned int _mark;
    unsigned long _interval;
    KtTimedEventCallback _callback;
    void* _userData;
};

// Creates and cancels timed events on behalf of the toolkit; the widget layer installs one.
// When an interval has passed the implementation calls KtTimedEvent::fire and deletes the event.
class KtTimedEventAllocator {
public:
    virtual ~KtTimedEventAllocator();
    virtual KtTimedEvent* schedule(unsigned long milliseconds, KtTimedEventCallback callback,
                                   void* userData) = 0;
    // Removes the pending event and deletes it.
    virtual void cancel(KtTimedEvent* event) = 0;
};

// The process holds at most one allocator (not owned).
void KtSetTimedEventAllocator(KtTimedEventAllocator* allocator);
bool KtHasTimedEventAllocator();
// Both require an installed allocator.
KtTimedEvent* KtScheduleTimedEvent(unsigned long milliseconds, KtTimedEventCallback callback,
                                   void* userData);
void KtCancelTimedEvent(KtTimedEvent* event);

// Event-pump hook: called with 0 to handle one pending event without waiting (repeated while
// the result is non-zero) and with 1 to wait for and handle one event in a modal wait.
typedef long (*KtEventHook)(unsigned long argument);
void KtSetEventHook(KtEventHook hook);
bool KtEventHookIsSet();
// Requires an installed hook.
long KtCallEventHook(unsigned long argument);

// Splits the values into runs in which each value is one more than the one before and returns
// the (first, last) pair of every run in input order.
std::vector<std::pair<int, int>> KtCollapseRanges(const std::vector<int>& values);

// The temporary directory, "/var/tmp".
KtStr KtTempDir();

// A malloc'd copy of the variable's value (freed by the caller), or null when it is not set.
char* KtGetEnvCopy(const char* name);
char* KtGetEnvValue(const char* name);
// As KtGetEnvCopy, but a variable that is not set ends the process with status 1.
char* KtGetEnvRequired(const char* name);
bool KtEnvIsSet(const char* name);
// Sets the variable, replacing an existing value.
void KtSetEnv(const char* name, const char* value);
void KtUnsetEnv(const char* name);

// Clock ticks for measuring elapsed time, and the tick rate.
long KtElapsedTicks();
long KtClockTicksPerSecond();
void KtSleepTicks(int ticks);
int KtCpuCount();
// A malloc'd copy of the system's text for an error number.
char* KtErrorText(int errorNumber);

// Switches every locale category to POSIX, once per process, when LANG names a locale, so that
// names collate in byte order; LANG is set to the resulting locale's name for child processes.
void KtSetLocaleFromLang();
