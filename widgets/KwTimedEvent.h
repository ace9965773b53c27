// Timed events over X toolkit time-outs, the entry that installs them in the base toolkit
// on first use, and the auto-repeat of arrow and push buttons held down.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtSystem.h"

// A timed event with its X toolkit time-out; it deletes itself after it fired.
class KwTimedEvent : public KtTimedEvent {
public:
    KwTimedEvent(unsigned long milliseconds, KtTimedEventCallback callback, void* userData)
        : KtTimedEvent(milliseconds, callback, userData), _id(0) {}
    ~KwTimedEvent() override {}
    XtIntervalId id() const { return _id; }

private:
    friend class KwTimedEventAllocator;
    XtIntervalId _id;
};

class KwTimedEventAllocator : public KtTimedEventAllocator {
public:
    explicit KwTimedEventAllocator(XtAppContext context) : _context(context) {}
    ~KwTimedEventAllocator() override {}
    KtTimedEvent* schedule(unsigned long milliseconds, KtTimedEventCallback callback,
                           void* userData) override;
    // The event must be one of this allocator's that has not fired yet.
    void cancel(KtTimedEvent* event) override;

private:
    XtAppContext _context;
};

// Schedules the callback once after the given milliseconds, installing the allocator for
// the application context on first use. Time-outs fire only while an event loop runs.
KtTimedEvent* KwSchedule(XtAppContext context, unsigned long milliseconds,
                         KtTimedEventCallback callback, void* userData);

// Repeats a button's activation while it is held down: 350 ms after the press, then every
// `interval` milliseconds, until it is released, becomes insensitive or loses the focus.
// The record is embedded in the button's owner; a pending repetition is cancelled when the
// button or the record goes.
struct KwAutoRepeat {
    Widget widget = nullptr;
    KtTimedEvent* pending = nullptr;
    int interval = 0;
    bool stopRequested = true;

    KwAutoRepeat() = default;
    KwAutoRepeat(const KwAutoRepeat&) = delete;
    KwAutoRepeat& operator=(const KwAutoRepeat&) = delete;
    ~KwAutoRepeat();

    static void attach(KwAutoRepeat* record, Widget button, int interval);
    // Cancels a pending repetition.
    void cancelPending();
};
