// Compound strings, widget names made from labels, and the plain vararg argument list behind
// the toolkit's variadic widget functions.
#pragma once

#include <Xm/Xm.h>

#include <cstdarg>
#include <cstdint>

#include "toolkit/KtStr.h"

// Owner of one Motif compound string (null when empty). Lines of the text become lines of
// the string; the default font-list tag is used.
class KwXmStr {
public:
    KwXmStr() : _string(nullptr) {}
    KwXmStr(const char* text);
    KwXmStr(const KtStr& text);
    explicit KwXmStr(XmString string); // owns a copy
    KwXmStr(const KwXmStr& other);
    ~KwXmStr() { clear(); }

    KwXmStr& operator=(const KwXmStr& other);
    void assign(const char* text);
    void assign(const KtStr& text);
    void assign(XmString string); // a copy
    void clear();
    bool isNull() const { return _string == nullptr; }
    // The text of the default-tag segments; a null string when there is none.
    KtStr toKtStr() const;
    // The owned string for use as a resource value; ownership stays here.
    XmString xmString() const { return _string; }

private:
    XmString _string;
};

// The camel-case widget name of a label: punctuation becomes blanks, a character after
// blanks is upper-cased, the first one lower-cased, and everything that is not a printable
// non-blank character is dropped ("Show Details" -> "showDetails").
KtStr KwLabelToWidgetName(const KtStr& label);
KtStr KwLabelToWidgetName(const char* label);

// The names of the widget and its ancestors below `ancestor` (or up to the root when the
// ancestor is not among them), outermost first, joined with "."; unnamed widgets skipped.
KtStr KwWidgetPath(Widget widget, Widget ancestor);

KeySym KwKeyEventToKeysym(XKeyEvent* event);

// A growable array of Xt argument pairs guarded by a magic number; every operation checks
// it and a wrong one prints "ArgList has invalid magic number" on the standard output and
// aborts.
struct KwVaArgList {
    static const uint64_t validMagic = 0x996712bdULL;

    uint64_t magic;
    Arg* items;
    int itemCount;

    void init();
    void add(const char* name, XtArgVal value);
    void appendArgs(const Arg* args, int n);
    void appendList(const KwVaArgList& other);
    // init, then (name, value) pairs until a null name.
    void fromVaList(va_list args);
    void addVaList(va_list args);
    Arg* args() const;
    int count() const;
    void clear();
    void destroy();
};
