/*
 * Parses a stream lazily into a tree of tagged values and walks it with a stack whose top is the
 * innermost entered value. find scans that value on first use and then looks in its child map;
 * enter pushes a child and marks it used, and leave pops it. getValue puts a simple value's text
 * into one shared buffer, which checkEnd inspects, so checkEnd must run before the next getValue.
 * Messages take their paths from the stack and so must be issued before leave.
 */
#include "project/KhScanner.h"

#include <sstream>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"

void KhScannerDeleteValues(KtDArray<KhScanner::Value*>& values) {
    for (int i = 0; i < values.count(); ++i)
        delete values[i];
    values.resize(0);
}

KhScanner::Value::~Value() {
    for (auto& entry : children)
        KhScannerDeleteValues(entry.second);
    // The root reads the caller's stream and keeps ownsStream false; only a stream created in scan
    // is deleted.
    if (ownsStream)
        delete in;
}

bool KhScanner::Value::scan() {
    if (!in) {
        in = new KtISStream(text.isNull() ? "" : text.chars());
        ownsStream = true;
    }
    for (;;) {
        KtStr tag;
        KtStr value;
        bool simple = false;
        if (!KtReadTag(*in, &tag, &value, &simple, &KtDefaultMessageList)) {
            // Set on failure too, so the error is reported once: the lookup that triggered the
            // scan fails, and later ones use the entries read before it.
            scanned = true;
            return false;
        }
        // A successful read with a null tag marks the end of the entries.
        if (tag.isNull()) {
            text = KtStr();
            scanned = true;
            return true;
        }
        Value* child = new Value;
        child->text = value;
        child->isSimple = simple;
        // A repeated tag extends the same list, which is how enter can detect duplicates.
        children[tag].append(child);
    }
}

KhScanner::KhScanner(std::istream& in) {
    _root.in = &in;
    // The root stays at the bottom of the stack, so _top() always has an element.
    _stack.append(&_root);
}

KhScanner::~KhScanner() {}

KhScanner::Value* KhScanner::current() {
    Value* v = _top();
    if (!v->scanned && !v->scan())
        return nullptr;
    return v;
}

KtDArray<KhScanner::Value*>* KhScanner::find(const KtStr& tag) {
    Value* v = _top();
    if (!v->scanned) {
        if (!v->scan())
            return nullptr;
    }
    auto it = v->children.find(tag);
    if (it == v->children.end())
        return nullptr;
    return &it->second;
}

int KhScanner::count(const KtStr& tag) {
    KtDArray<Value*>* values = find(tag);
    return values ? values->count() : 0;
}

bool KhScanner::enter(const KtStr& tag, KtMessageList* list) {
    KtDArray<Value*>* values = find(tag);
    // A failed scan also ends here, so a syntax error is followed by this message.
    if (!values || values->count() == 0) {
        KtAddError(list, "No value specified for " + path(tag) + ".");
        return false;
    }
    if (values->count() > 1) {
        KtAddError(list, "Multiple values specified for " + path(tag) + ".");
        return false;
    }
    Value* v = (*values)[0];
    v->used = true;
    _stack.append(v);
    return true;
}

bool KhScanner::enter(const KtStr& tag) {
    return enter(tag, &KtDefaultMessageList);
}

void KhScanner::enter(const KtStr& tag, int index) {
    KtDArray<Value*>* values = find(tag);
    Value* v = (*values)[index];
    v->used = true;
    _stack.append(v);
}

void KhScanner::leave() {
    // Keeps the root in place; a surplus leave() does nothing.
    if (_stack.count() > 1)
        _stack.resize(_stack.count() - 1);
}

bool KhScanner::getValue(KtMessageList* list) {
    Value* v = _top();
    if (!v->isSimple) {
        KtAddError(list, "Invalid value specified for " + path() + ".");
        return false;
    }
    _text = v->text;
    return true;
}

void KhScanner::checkEnd(KtMessageList* list) {
    if (_text.isNull())
        return;
    _text.skipComments(true);
    if (_text.length() > 0)
        KtAddWarning(list, "Extra characters after value for " + path() + ".");
}

bool KhScanner::expectSection() {
    if (_top()->isSimple) {
        KtReportErrorStr(path() + " specifies a single value, but should be a section.");
        return false;
    }
    return true;
}

// Looks only at entries already scanned and does not descend, so it has to be called in each
// section before leaving it.
bool KhScanner::warnUnknown() {
    Value* v = _top();
    for (auto& entry : v->children)
        if (entry.second.count() > 0 && !entry.second[0]->used)
            KtReportWarningStr("Unknown value: " + path(entry.first) + ".");
    return true;
}

// A value does not store its own tag, so the parent's lists are searched for its pointer.
KtStr KhScanner::nameOf(const Value* parent, const Value* child) {
    for (const auto& entry : parent->children)
        for (int i = 0; i < entry.second.count(); ++i)
            if (entry.second[i] == child)
                return entry.first;
    return KtStr();
}

KtStr KhScanner::path() {
    KtStr result("");
    // Starts at 1 because the root has no tag. With "a" and then "b" entered, the result is "a.b".
    for (int i = 1; i < _stack.count(); ++i) {
        if (i > 1)
            result += ".";
        result += nameOf(_stack[i - 1], _stack[i]);
    }
    return result;
}

KtStr KhScanner::path(const KtStr& tag) {
    if (_stack.count() <= 1)
        return tag;
    return path() + "." + tag;
}
