// Modal message boxes (warning, error, information), question boxes with two, three or
// four buttons and with a toggle, the message dialog that shows a message list, and the
// reporting of message lists at the end of an operation. Every box lives only during its
// call and answers only for itself.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"
#include "widgets/KwScrolledTextDialog.h"

void KwShowWarning(Widget parent, const char* message, const char* buttonLabel, bool* showAgain,
                   int columns);
void KwShowError(Widget parent, const char* message, const char* buttonLabel, int columns);
void KwShowInfo(Widget parent, const char* message, const char* buttonLabel, int columns);
// Nothing when the flag is given and false.
void KwShowOptionalWarning(Widget parent, const char* message, const char* buttonLabel,
                           bool* showAgain, int columns);
void KwReportError(Widget parent, const char* message);
void KwReportWarning(Widget parent, const char* message, bool* showAgain);

// 1 first button, 0 second button or window close, -1 unanswered.
int KwAskQuestion(Widget parent, const char* message, const char* first, const char* second,
                  int columns);
// 1 first, 0 second, 2 third, window close or unanswered.
int KwAskQuestion3(Widget parent, const char* message, const char* first, const char* second,
                   const char* third, int columns);
// As KwAskQuestion3, and 3 for the extra button.
int KwAskQuestionNoToAll(Widget parent, const char* message, const char* first, const char* extra,
                         const char* second, const char* third, int columns);
int KwAskQuestionWithToggle(Widget parent, const char* message, const char* toggleLabel,
                            int* toggleState, const char* first, const char* second);
int KwAskQuestion3WithToggle(Widget parent, const char* message, const char* toggleLabel,
                             int* toggleState, const char* first, const char* second,
                             const char* third);
int KwAskYesNo(Widget parent, const char* message);
int KwAskYesNoCancel(Widget parent, const char* message);
int KwAskYesNoToAllNoCancel(Widget parent, const char* message);

// The dialog of a message list: the newest message in full and, behind it, the older ones
// (for an error only with "Show Details").
class KwExceptionDialog : public KwScrolledTextDialog {
public:
    KwExceptionDialog();
    ~KwExceptionDialog() override {}
    void create(Widget parent);
    void setMessages(const KtMessage* newest);
    void summarize(const KtMessage* newest);
    KtStr composeText(bool showDetails) const;
    Widget detailsToggle() const { return _detailsToggle; }
    bool hasOlder() const { return _hasOlder; }
    bool isError() const { return _isError; }

private:
    static void _detailsChanged(Widget, XtPointer, XtPointer);

    bool _hasOlder;
    bool _isError;
    KtStr _details;
    KtStr _first;
    Widget _detailsToggle;
};

void KwShowMessageDialog(Widget parent, const KtMessage* newest);
// Shows the list; the list keeps its messages, and those pushed while the dialog ran.
void KwShowMessages(Widget parent, KtMessageList* list);
void KwShowGlobalMessages(Widget parent);
// False for an empty list; otherwise shows it, takes the shown messages off the list
// (messages pushed meanwhile stay) and answers whether the newest shown was an error.
bool KwReportMessages(KtMessageList* list, Widget parent);
bool KwReportGlobalMessages(Widget parent);
// With an error newest on the default list, first pushes the formatted summary (taken
// literally) as one more error.
bool KwReportGlobalMessagesWithSummary(Widget parent, const char* format, ...)
    KT_PRINTF_FORMAT(2, 3);
