/*
 * Runs one-shot timers on the Xt event loop and builds the repeat of a held push button on them.
 * The allocator ties each Xt timeout to a KwTimedEvent, which is deleted after it fires or when it
 * is cancelled. For the repeat, arming the button starts a timer, and each tick calls the activate
 * callbacks and schedules the next. Disarming, a focus change, a real activation or an insensitive
 * button ends the chain.
 */
#include "widgets/KwTimedEvent.h"

#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include "widgets/KwXUtil.h"

namespace {

void timeOutReaction(XtPointer clientData, XtIntervalId*) {
    KwTimedEvent* event = static_cast<KwTimedEvent*>(clientData);
    // The event still exists during its callback and is deleted right after, so the callback must
    // neither cancel it nor keep the pointer.
    event->fire();
    delete event;
}

} // namespace

KtTimedEvent* KwTimedEventAllocator::schedule(unsigned long milliseconds,
                                              KtTimedEventCallback callback, void* userData) {
    KwTimedEvent* event = new KwTimedEvent(milliseconds, callback, userData);
    // Xt runs timeouts from its event loop, so _id is set before the event can fire, even with a
    // delay of 0.
    event->_id = XtAppAddTimeOut(_context, milliseconds, timeOutReaction, event);
    return event;
}

void KwTimedEventAllocator::cancel(KtTimedEvent* event) {
    KwTimedEvent* own = static_cast<KwTimedEvent*>(event);
    XtRemoveTimeOut(own->_id);
    delete own;
}

KtTimedEvent* KwSchedule(XtAppContext context, unsigned long milliseconds,
                         KtTimedEventCallback callback, void* userData) {
    // The context counts in the call that installs the allocator; later calls use the one already
    // there.
    if (!KtHasTimedEventAllocator())
        KtSetTimedEventAllocator(new KwTimedEventAllocator(context));
    return KtScheduleTimedEvent(milliseconds, callback, userData);
}

namespace {

// In milliseconds, for the wait after arming; from then on the record's interval applies.
const unsigned long firstRepeatDelay = 350;

void repeat(KtTimedEvent* event, void* userData);

void schedule(KwAutoRepeat* record, unsigned long milliseconds) {
    record->pending =
        KwSchedule(XtWidgetToApplicationContext(record->widget), milliseconds, repeat, record);
}

void repeat(KtTimedEvent* event, void* userData) {
    KwAutoRepeat* record = static_cast<KwAutoRepeat*>(userData);
    bool current = event == record->pending;
    if (current)
        record->pending = nullptr; // the event deletes itself after this call
    if (!record->widget)
        return;
    if (!XtIsSensitive(record->widget)) {
        record->stopRequested = true;
        return;
    }
    if (!current || record->stopRequested)
        return;
    XmPushButtonCallbackStruct call;
    call.reason = XmCR_ACTIVATE;
    // A null event marks this activation as made by the timer: activated stops the repeat when it
    // finds an event, so a real one here would end it after one tick.
    call.event = nullptr;
    call.click_count = 1;
    XtCallCallbacks(record->widget, XmNactivateCallback, &call);
    if (record->stopRequested || !record->widget)
        return;
    KwFlushEvents(record->widget);
    // Handling the pending events may have released, disabled or destroyed the button.
    if (record->stopRequested || !record->widget || record->pending)
        return;
    // The next tick is scheduled after the callbacks are done, so slow callbacks stretch the
    // period instead of piling up timers.
    schedule(record, unsigned(record->interval));
}

void armed(Widget, XtPointer clientData, XtPointer) {
    KwAutoRepeat* record = static_cast<KwAutoRepeat*>(clientData);
    record->stopRequested = false;
    // Keeps at most one timer pending when the button is armed again before the old one has fired.
    record->cancelPending();
    schedule(record, firstRepeatDelay);
}

void disarmed(Widget, XtPointer clientData, XtPointer) {
    // The timer keeps running and finds the flag when it fires, so a click shorter than the first
    // delay causes no repeat.
    static_cast<KwAutoRepeat*>(clientData)->stopRequested = true;
}

void activated(Widget, XtPointer clientData, XtPointer callData) {
    XmAnyCallbackStruct* call = static_cast<XmAnyCallbackStruct*>(callData);
    if (call && call->event)
        static_cast<KwAutoRepeat*>(clientData)->stopRequested = true;
}

void focusChanged(Widget, XtPointer clientData, XEvent*, Boolean*) {
    static_cast<KwAutoRepeat*>(clientData)->stopRequested = true;
}

void buttonDestroyed(Widget, XtPointer clientData, XtPointer) {
    KwAutoRepeat* record = static_cast<KwAutoRepeat*>(clientData);
    record->cancelPending();
    record->stopRequested = true;
    record->widget = nullptr;
}

} // namespace

void KwAutoRepeat::cancelPending() {
    if (pending)
        KtCancelTimedEvent(pending);
    pending = nullptr;
}

KwAutoRepeat::~KwAutoRepeat() {
    cancelPending();
    if (widget) {
        // Xt finds a callback by function and client data together, so these pairs must match the
        // ones added in attach.
        XtRemoveCallback(widget, XmNarmCallback, armed, this);
        XtRemoveCallback(widget, XmNdisarmCallback, disarmed, this);
        XtRemoveCallback(widget, XmNactivateCallback, activated, this);
        XtRemoveCallback(widget, XmNdestroyCallback, buttonDestroyed, this);
        XtRemoveEventHandler(widget, FocusChangeMask, False, focusChanged, this);
    }
}

void KwAutoRepeat::attach(KwAutoRepeat* record, Widget button, int interval) {
    record->widget = button;
    record->interval = interval;
    XtAddCallback(button, XmNarmCallback, armed, record);
    XtAddCallback(button, XmNdisarmCallback, disarmed, record);
    XtAddCallback(button, XmNactivateCallback, activated, record);
    XtAddCallback(button, XmNdestroyCallback, buttonDestroyed, record);
    XtAddEventHandler(button, FocusChangeMask, False, focusChanged, record);
}
