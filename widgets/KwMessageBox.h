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

// The answer of a question box: the button pressed, by its place; the Yes/No names are the
// same answers of the boxes whose buttons say so (first "Yes", second "No", third "Cancel",
// extra "No To All").
enum KwAnswer {
    KwAnswerUnanswered = -1, // two buttons: the box went away unanswered
    KwAnswerSecond = 0,      // the second button; with two buttons also the window closed
    KwAnswerFirst = 1,
    KwAnswerThird = 2,       // the third button, the window closed or unanswered
    KwAnswerExtra = 3,       // the extra button of KwAskQuestionNoToAll
    KwAnswerNo = KwAnswerSecond,
    KwAnswerYes = KwAnswerFirst,
    KwAnswerCancel = KwAnswerThird,
    KwAnswerNoToAll = KwAnswerExtra
};

// KwAnswerFirst, KwAnswerSecond or window close, KwAnswerUnanswered.
KwAnswer KwAskQuestion(Widget parent, const char* message, const char* first, const char* second,
                  int columns);
// KwAnswerFirst, KwAnswerSecond, KwAnswerThird (also window close or unanswered).
KwAnswer KwAskQuestion3(Widget parent, const char* message, const char* first, const char* second,
                   const char* third, int columns);
// As KwAskQuestion3, and KwAnswerExtra for the extra button.
KwAnswer KwAskQuestionNoToAll(Widget parent, const char* message, const char* first, const char* extra,
                         const char* second, const char* third, int columns);
KwAnswer KwAskQuestionWithToggle(Widget parent, const char* message, const char* toggleLabel,
                            int* toggleState, const char* first, const char* second);
KwAnswer KwAskQuestion3WithToggle(Widget parent, const char* message, const char* toggleLabel,
                             int* toggleState, const char* first, const char* second,
                             const char* third);
KwAnswer KwAskYesNo(Widget parent, const char* message);
KwAnswer KwAskYesNoCancel(Widget parent, const char* message);
KwAnswer KwAskYesNoToAllNoCancel(Widget parent, const char* message);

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
