// Error and warning message lists: KtMessage, KtMessageList, the process-wide default list
// with its reporting shorthands, the printed form of a list, and the cancel check.
#pragma once

#include <cstdarg>
#include <iosfwd>

#include "toolkit/KtStr.h"

// One message of a list; owns the chain of older messages behind it.
class KtMessage {
public:
    KtMessage() : _isWarning(false), _next(nullptr) {}
    KtMessage(bool isWarning, const KtStr& text, KtMessage* next)
        : _isWarning(isWarning), _text(text), _next(next) {}
    KtMessage(const KtMessage& other); // copies the whole chain behind it
    ~KtMessage();
    KtMessage& operator=(const KtMessage&) = delete;

    bool hasNext() const { return _next != nullptr; }
    KtMessage* next() const { return _next; }
    void setWarning() { _isWarning = true; }
    void setError() { _isWarning = false; }
    bool isWarning() const { return _isWarning; }
    bool isError() const { return !_isWarning; }
    KtStr text() const { return _text; }
    void appendLine(const KtStr& line);  // text + "\n" + line
    void prependLine(const KtStr& line); // line + "\n" + text

    // Prints this message and the older ones behind it (mode 0 word-wraps, mode 1 does not).
    void printOn(std::ostream& os, const char* prefix, int mode) const;
    // The same with the prefix "WARNING: " or "ERROR: " chosen by this message's kind.
    void printOn(std::ostream& os, int mode) const;
    // The printed form (mode 0).
    KtStr toString() const;

private:
    bool _isWarning;
    KtStr _text;
    KtMessage* _next; // next older message, owned
};

class KtMessageList;

// A place in a list's history: the message that was newest when the mark was taken. Messages
// pushed later are "since" the mark; those that were there before never count. Readers take a
// mark when they start and judge only what they pushed themselves.
class KtMessageMark {
public:
    // A mark taken before anything was pushed: every message of the list counts as since.
    KtMessageMark() : _newest(nullptr) {}
    const KtMessage* newestAtMark() const { return _newest; }

private:
    friend class KtMessageList;
    explicit KtMessageMark(const KtMessage* newest) : _newest(newest) {}
    const KtMessage* _newest;
};

// A list of messages, newest first. Copies are deep.
class KtMessageList {
public:
    constexpr KtMessageList() : _first(nullptr) {}
    KtMessageList(const KtMessageList& other);
    KtMessageList& operator=(const KtMessageList& other);
    ~KtMessageList() { clear(); }
    void clear();

    KtMessage* first() const { return _first; }
    bool hasMessages() const { return _first != nullptr; }
    bool lastIsWarning() const { return _first && _first->isWarning(); }
    // A step has failed when the newest message is an error; an empty list holds none.
    bool newestIsError() const { return _first && _first->isError(); }

    // The list's present place, for the two questions below.
    KtMessageMark mark() const { return KtMessageMark(_first); }
    // True when the newest message was pushed after the mark and is an error.
    bool errorSince(const KtMessageMark& mark) const {
        return _first && _first != mark._newest && _first->isError();
    }
    // True when any message pushed after the mark is an error (an error followed by a warning
    // still counts).
    bool anyErrorSince(const KtMessageMark& mark) const;
    // True when any message was pushed after the mark.
    bool hasMessagesSince(const KtMessageMark& mark) const { return _first != mark._newest; }
    // Turns the newest message into a warning when it was pushed after the mark (a lenient
    // reader's way of letting a mismatch pass).
    void demoteNewestSince(const KtMessageMark& mark) {
        if (_first && _first != mark._newest)
            _first->setWarning();
    }

    // printf-style pushes, formatted into 1024 bytes (longer output is cut to 1023
    // characters). Texts from outside (file contents, names) go through "%s" or addError.
    void error(const char* format, ...) KT_PRINTF_FORMAT(2, 3);
    void verror(const char* format, va_list args) KT_PRINTF_FORMAT(2, 0);
    void warning(const char* format, ...) KT_PRINTF_FORMAT(2, 3);
    void vwarning(const char* format, va_list args) KT_PRINTF_FORMAT(2, 0);
    // Push a ready text as it is (shares its record); a text longer than KtMessageTextLimit
    // characters, which can only hold file contents, is cut there and "..." appended.
    void addError(const KtStr& text);
    void addWarning(const KtStr& text);

    // Prints the list ("WARNING: " or "ERROR: " by the newest message) and clears it; true when
    // the newest message was an error. An empty list prints nothing and gives false.
    bool printAndClear(std::ostream& os);
    bool printToStderr();

private:
    KtMessage* _first; // newest message, owns the chain
};

// The process-wide default list.
extern KtMessageList KtDefaultMessageList;

// The list a function reports to: the one given, or the default list when none is given.
inline KtMessageList* KtListOrDefault(KtMessageList* list) {
    return list ? list : &KtDefaultMessageList;
}

void KtError(KtMessageList* list, const char* format, ...) KT_PRINTF_FORMAT(2, 3);
void KtWarning(KtMessageList* list, const char* format, ...) KT_PRINTF_FORMAT(2, 3);
void KtAddError(KtMessageList* list, const KtStr& text);
void KtAddWarning(KtMessageList* list, const KtStr& text);
void KtReportError(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void KtReportWarning(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void KtReportErrorStr(const KtStr& text);
void KtReportWarningStr(const KtStr& text);
// Append "\n" + the formatted text to the newest message, or put the text + "\n" in front of it.
void KtAppendToLastMessage(KtMessageList* list, const char* format, ...) KT_PRINTF_FORMAT(2, 3);
void KtPrependToLastMessage(KtMessageList* list, const char* format, ...) KT_PRINTF_FORMAT(2, 3);
// How much of a text that came from a file (a tag, a name, a value) a message quotes.
constexpr int KtMessageQuoteLimit = 200;
// The longest ready text a list takes whole: as long as a formatted message can be.
constexpr int KtMessageTextLimit = 1023;
// The text as a message quotes it: at most `limit` characters, followed by "..." when the text
// was longer, so that a huge name cannot flood the standard error stream. A null text gives "".
KtStr KtQuoteForMessage(const char* text, int limit = KtMessageQuoteLimit);
KtStr KtQuoteForMessage(const KtStr& text, int limit = KtMessageQuoteLimit);
// Prints and clears the default list on the standard error stream; true when its newest
// message was an error.
bool KtFlushDefaultMessages();
// As KtFlushDefaultMessages, first pushing a summary error when the newest message is an error.
bool KtFlushDefaultMessagesWithError(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
// Writes one message text, wrapped at 70 columns in mode 0, its lines indented under the prefix.
void KtFormatMessageText(std::ostream& os, bool isWarning, const KtStr& text, int mode);

// The cancel hook: true from the hook means the user asked to cancel. Both are null when no
// hook is installed.
typedef bool (*KtCancelHookFunc)(void* userData);
extern KtCancelHookFunc KtCancelHook;
extern void* KtCancelHookData;
// Asks the hook; on a cancel pushes the error "Canceled." onto the default list and gives true.
bool KtCheckCanceled();
