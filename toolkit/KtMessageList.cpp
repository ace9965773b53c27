// Message lists: pushing, the printed form, the default list and the cancel check.
#include "toolkit/KtMessageList.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "toolkit/KtStringStream.h"

// Keeps error and warning messages as a chain with the newest at the head, where each message owns
// the older ones behind it. A push makes a new head that takes over the old chain, and printing
// walks from the head, so the newest message comes out first and its kind decides the prefix and
// the result. The report shorthands and the cancel check push onto the shared default list, which
// nothing here locks, and the flush functions print and empty it.
KtMessageList KtDefaultMessageList;
KtCancelHookFunc KtCancelHook = nullptr;
void* KtCancelHookData = nullptr;

namespace {

// Formats into a 1024-byte buffer; longer output is cut to 1023 characters.
KtStr formatText(const char* format, va_list args) {
    char buf[1024];
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    // A negative result means formatting failed and the buffer can't be relied on, so the message
    // becomes an empty string.
    if (n < 0)
        buf[0] = 0;
    return KtStr(buf);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// KtMessage

KtMessage::KtMessage(const KtMessage& other)
    : _isWarning(other._isWarning), _text(other._text), _next(nullptr) {
    // tail always addresses the link to fill next, so the copy keeps the order without recursion:
    // each node is made with a null successor and then hooked on.
    KtMessage** tail = &_next;
    for (const KtMessage* m = other._next; m; m = m->_next) {
        *tail = new KtMessage(m->_isWarning, m->_text, nullptr);
        tail = &(*tail)->_next;
    }
}

KtMessage::~KtMessage() {
    // Frees the chain behind this message iteratively, so long lists cannot exhaust the stack.
    KtMessage* m = _next;
    while (m) {
        KtMessage* next = m->_next;
        // Detached before the delete, because m's own destructor would otherwise free the rest of
        // the chain and leave next dangling.
        m->_next = nullptr;
        delete m;
        m = next;
    }
}

void KtMessage::appendLine(const KtStr& line) {
    KtStr text = _text.isNull() ? KtStr("") : _text;
    text += "\n";
    text += line;
    _text = text;
}

void KtMessage::prependLine(const KtStr& line) {
    KtStr text = line.isNull() ? KtStr("") : line;
    text += "\n";
    text += _text;
    _text = text;
}

void KtMessage::printOn(std::ostream& os, const char* prefix, int mode) const {
    os << '\n' << std::flush;
    os << '\n' << std::flush;
    os << prefix;
    KtFormatMessageText(os, _isWarning, _text, mode);
    os << '\n';
    KtStr indent("");
    indent.appendChars(int(std::strlen(prefix)), ' ');
    // Older messages carry no prefix of their own and are formatted with the head's kind, so their
    // wrapped lines align with it; a warning behind an error head therefore prints as part of the
    // error.
    for (const KtMessage* m = _next; m; m = m->_next) {
        os << indent;
        KtFormatMessageText(os, _isWarning, m->_text, mode);
        os << '\n';
    }
    os << '\n' << std::flush;
}

void KtMessage::printOn(std::ostream& os, int mode) const {
    printOn(os, _isWarning ? "WARNING: " : "ERROR: ", mode);
}

KtStr KtMessage::toString() const {
    KtOSStream os;
    printOn(os, 0);
    return KtStr(os.text());
}

void KtFormatMessageText(std::ostream& os, bool isWarning, const KtStr& text, int mode) {
    if (text.isNull())
        return;
    KtStr body = mode == 0 ? text.wordWrap(70, 8) : text;
    // The indents are 9 and 7 spaces, the widths of "WARNING: " and "ERROR: "; a caller printing
    // with another prefix still gets these.
    const char* indent = isWarning ? "\n         " : "\n       ";
    const char* t = body.chars();
    int len = body.length(), start = 0;
    // Each newline is replaced by the indent. For the error text "ab\ncd", i = 2 writes "ab" and
    // the indent and sets start to 3; the write after the loop then adds "cd".
    for (int i = 0; i < len; ++i)
        if (t[i] == '\n') {
            os.write(t + start, i - start);
            os << indent;
            start = i + 1;
        }
    os.write(t + start, len - start);
}

// ---------------------------------------------------------------------------------------------
// KtMessageList

KtMessageList::KtMessageList(const KtMessageList& other)
    : _first(other._first ? new KtMessage(*other._first) : nullptr) {}

KtMessageList& KtMessageList::operator=(const KtMessageList& other) {
    // Without this test, self-assignment would free the chain before copying it.
    if (&other != this) {
        clear();
        _first = other._first ? new KtMessage(*other._first) : nullptr;
    }
    return *this;
}

void KtMessageList::clear() {
    // Deleting the head frees the whole chain, so pointers obtained from first() or next() are
    // invalid afterwards.
    delete _first;
    _first = nullptr;
}

void KtMessageList::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    verror(format, args);
    va_end(args);
}

void KtMessageList::verror(const char* format, va_list args) {
    _first = new KtMessage(false, formatText(format, args), _first);
}

void KtMessageList::warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwarning(format, args);
    va_end(args);
}

void KtMessageList::vwarning(const char* format, va_list args) {
    _first = new KtMessage(true, formatText(format, args), _first);
}

void KtMessageList::addError(const KtStr& text) {
    // A text of 1023 characters is kept whole, while one of 1024 becomes its first 1023 plus
    // "...". A null text stays null instead of turning into "".
    _first = new KtMessage(
        false, text.isNull() ? text : KtQuoteForMessage(text, KtMessageTextLimit), _first);
}

void KtMessageList::addWarning(const KtStr& text) {
    _first = new KtMessage(true, text.isNull() ? text : KtQuoteForMessage(text, KtMessageTextLimit),
                           _first);
}

bool KtMessageList::printAndClear(std::ostream& os) {
    if (!_first)
        return false;
    // Read before clear() frees the message it comes from.
    bool wasError = _first->isError();
    _first->printOn(os, wasError ? "ERROR: " : "WARNING: ", 0);
    clear();
    return wasError;
}

bool KtMessageList::printToStderr() {
    return printAndClear(std::cerr);
}

// ---------------------------------------------------------------------------------------------
// Free functions

void KtError(KtMessageList* list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The list is dereferenced as given; a caller whose list may be null has to pass it through
    // KtListOrDefault first.
    list->verror(format, args);
    va_end(args);
}

void KtWarning(KtMessageList* list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    list->vwarning(format, args);
    va_end(args);
}

void KtAddError(KtMessageList* list, const KtStr& text) {
    list->addError(text);
}
void KtAddWarning(KtMessageList* list, const KtStr& text) {
    list->addWarning(text);
}

void KtReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    KtDefaultMessageList.verror(format, args);
    va_end(args);
}

void KtReportWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    KtDefaultMessageList.vwarning(format, args);
    va_end(args);
}

void KtReportErrorStr(const KtStr& text) {
    KtDefaultMessageList.addError(text);
}
void KtReportWarningStr(const KtStr& text) {
    KtDefaultMessageList.addWarning(text);
}

KtStr KtQuoteForMessage(const char* text, int limit) {
    if (!text)
        return KtStr("");
    // Looking one character past the limit is enough to tell that the text is too long, without
    // scanning all of a huge one. With limit 200, a longer text yields 201 and is cut to 200
    // characters plus "...".
    size_t length = strnlen(text, size_t(limit) + 1);
    if (length <= size_t(limit))
        return KtStr(text);
    return KtStr(text, limit) + "...";
}

KtStr KtQuoteForMessage(const KtStr& text, int limit) {
    if (text.isNull())
        return KtStr("");
    if (text.length() <= limit)
        return text;
    return KtStr(text.chars(), limit) + "...";
}

void KtAppendToLastMessage(KtMessageList* list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    KtStr text = formatText(format, args);
    va_end(args);
    // Only the newest message's text changes, not its kind. On an empty list the text becomes an
    // error, so newestIsError() turns true.
    if (list->first())
        list->first()->appendLine(text);
    else
        list->addError(text); // nothing to append to: keep the text as a message of its own
}

void KtPrependToLastMessage(KtMessageList* list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    KtStr text = formatText(format, args);
    va_end(args);
    if (list->first())
        list->first()->prependLine(text);
    else
        list->addError(text);
}

bool KtFlushDefaultMessages() {
    return KtDefaultMessageList.printAndClear(std::cerr);
}

bool KtFlushDefaultMessagesWithError(const char* format, ...) {
    // The summary is pushed last and so prints first, with the details beneath it. It can't change
    // the result, since the newest message was already an error; with only a warning newest, or an
    // empty list, it is dropped.
    if (KtDefaultMessageList.newestIsError()) {
        va_list args;
        va_start(args, format);
        KtDefaultMessageList.verror(format, args);
        va_end(args);
    }
    return KtFlushDefaultMessages();
}

bool KtCheckCanceled() {
    if (!KtCancelHook || !KtCancelHook(KtCancelHookData))
        return false;
    // Goes to the default list whichever list the caller uses, and every call made while the hook
    // returns true pushes another one.
    KtDefaultMessageList.error("Canceled.");
    return true;
}

bool KtMessageList::anyErrorSince(const KtMessageMark& mark) const {
    // Stops at the message that was newest when the mark was taken; a mark from an empty list is
    // null, so the whole chain is searched. After an error and then a warning this gives true,
    // whereas errorSince() looks only at the warning and gives false.
    for (const KtMessage* m = _first; m && m != mark._newest; m = m->next())
        if (m->isError())
            return true;
    return false;
}
