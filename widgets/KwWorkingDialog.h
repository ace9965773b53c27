// The "Working..." box shown while a long operation runs in the event-loop thread: a title, a
// message, optional OK and Cancel buttons whose presses go to client callbacks, and an
// optional progress bar. It never waits for an answer: the caller shows it, works (pumping
// events now and then, so that a Cancel press reaches its callback), hides it and destroys it.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"

class KwWorkingDialog {
public:
    typedef void (*Callback)(KwWorkingDialog* dialog, void* userData);

    KwWorkingDialog();
    ~KwWorkingDialog();
    KwWorkingDialog(const KwWorkingDialog&) = delete;
    KwWorkingDialog& operator=(const KwWorkingDialog&) = delete;

    void create(Widget parent, const char* name);
    void createWithArgs(Widget parent, const char* name, const KwArgList& args);

    void setTitle(const KtStr& title);
    // On a created box the text is wrapped at 50 columns and drawn at once.
    void setMessage(const KtStr& message);
    // Percent, clamped to 0..100.
    void setProgress(float percent);
    // 1: full application modal; any other value: modeless.
    void setModality(int modality);
    void hideHelpButton();
    void hideOkButton();
    void hideCancelButton();
    // Keeps the box from growing and shrinking with the message.
    void fixMessageSize();

    bool isShown() const;
    // Manages the box and waits briefly until it is drawn, so that it shows before the work.
    void showNow();
    void hide();
    // Draws the message and the progress bar at once.
    void redraw();

    Widget box;         // null before creation and after destruction
    Widget progressBar; // null without a bar
    KtStr title;
    KtStr message;
    KtStr cancelLabel;   // null: the box's own label
    GC progressGC;       // null until the bar is first drawn
    bool hasProgressBar; // set before creation
    float progress;
    int modality;
    Callback okCallback;
    Callback cancelCallback;
    void* userData;

private:
    static void _okEntry(Widget, XtPointer clientData, XtPointer);
    static void _cancelEntry(Widget, XtPointer clientData, XtPointer);
    static void _destroyed(Widget, XtPointer clientData, XtPointer);
    static void _barExposed(Widget, XtPointer clientData, XtPointer);
    static void _visibilityChangeHandler(Widget, XtPointer clientData, XEvent* event, Boolean*);
    void _drawBar();
    void _releaseWidgets();

    // The entry the window-manager close was bound to (null until the box was first visible),
    // so that exactly that binding is removed again.
    XtCallbackProc _closeEntry;
};
