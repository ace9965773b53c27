/*
 * Holds a Motif compound string as an owned copy, turns labels and widget trees into names, reads
 * keysyms, and gathers Xt resource pairs in a growable array. The string constructors null
 * `_string` and then go through `assign`, which frees the previous string, so the pointer must be
 * null or owned at that point. An argument list must start with `init` or `fromVaList`; its other
 * operations check the magic number first and abort on a mismatch.
 */
#include "widgets/KwXmStr.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/KtArray.h"

KwXmStr::KwXmStr(const char* text) : _string(nullptr) {
    assign(text);
}

KwXmStr::KwXmStr(const KtStr& text) : _string(nullptr) {
    assign(text);
}

KwXmStr::KwXmStr(XmString string) : _string(nullptr) {
    assign(string);
}

KwXmStr::KwXmStr(const KwXmStr& other) : _string(nullptr) {
    assign(other._string);
}

KwXmStr& KwXmStr::operator=(const KwXmStr& other) {
    if (this != &other)
        assign(other._string);
    return *this;
}

void KwXmStr::assign(const char* text) {
    // Null text leaves the object without a string, as after `clear`.
    clear();
    if (text)
        _string =
            XmStringCreateLtoR(const_cast<char*>(text), const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
}

void KwXmStr::assign(const KtStr& text) {
    assign(text.chars());
}

void KwXmStr::assign(XmString string) {
    // Copied before `clear`, so that assigning the string already held does not read freed memory.
    XmString copy = string ? XmStringCopy(string) : nullptr;
    clear();
    _string = copy;
}

void KwXmStr::clear() {
    if (_string)
        XmStringFree(_string);
    _string = nullptr;
}

KtStr KwXmStr::toKtStr() const {
    if (!_string)
        return KtStr();
    // Text segments joined, each separator a line break (empty lines included).
    XmStringContext context = nullptr;
    if (!XmStringInitContext(&context, _string))
        return KtStr();
    std::string text;
    bool anyText = false;
    for (;;) {
        unsigned int length = 0;
        XtPointer value = nullptr;
        XmStringComponentType type = XmStringGetNextTriple(context, &length, &value);
        if (type == XmSTRING_COMPONENT_END)
            break;
        if (type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT ||
            type == XmSTRING_COMPONENT_WIDECHAR_TEXT) {
            // The segment is appended by its reported length, without relying on a terminator.
            if (value && type != XmSTRING_COMPONENT_WIDECHAR_TEXT)
                text.append(static_cast<const char*>(value), length);
            anyText = true;
        } else if (type == XmSTRING_COMPONENT_SEPARATOR) {
            text += '\n';
            anyText = true;
        }
        // `XmStringGetNextTriple` hands out an allocated value, which the caller must free.
        if (value)
            XtFree(static_cast<char*>(value));
    }
    XmStringFreeContext(context);
    if (!anyText)
        return KtStr();
    return KtStr(text.c_str());
}

// Builds a camel-case name: punctuation becomes blanks, a letter after a blank is raised, the
// first character is lowered, then blanks are dropped. "Re-read file..." passes through "Re Read
// File" and gives "reReadFile". Null gives an empty name.
KtStr KwLabelToWidgetName(const char* label) {
    if (!label)
        return KtStr("");
    std::string text(label);
    for (char& c : text)
        if (ispunct(static_cast<unsigned char>(c)))
            c = ' ';
    bool afterBlank = false;
    for (char& c : text) {
        if (c == ' ') {
            afterBlank = true;
            continue;
        }
        if (afterBlank)
            c = char(toupper(static_cast<unsigned char>(c)));
        afterBlank = false;
    }
    if (!text.empty())
        text[0] = char(tolower(static_cast<unsigned char>(text[0])));
    std::string name;
    for (char c : text)
        if (isgraph(static_cast<unsigned char>(c)))
            name += c;
    return KtStr(name.c_str());
}

KtStr KwLabelToWidgetName(const KtStr& label) {
    return KwLabelToWidgetName(label.chars());
}

// Walks up the parents, prepending each name; `ancestor` itself is left out, and a null one means
// up to the root. For "ok" inside "form" inside the ancestor the result is "form.ok".
KtStr KwWidgetPath(Widget widget, Widget ancestor) {
    std::string path;
    for (Widget w = widget; w && w != ancestor; w = XtParent(w)) {
        const char* name = XtName(w);
        if (!name || !*name)
            continue;
        path = path.empty() ? std::string(name) : std::string(name) + "." + path;
    }
    return KtStr(path.c_str());
}

KeySym KwKeyEventToKeysym(XKeyEvent* event) {
    char buffer[40];
    KeySym keysym = NoSymbol;
    // Only the keysym is wanted; the translated characters in `buffer` are discarded.
    XLookupString(event, buffer, sizeof(buffer), &keysym, nullptr);
    return keysym;
}

namespace {

void checkMagic(const KwVaArgList& list) {
    if (list.magic != KwVaArgList::validMagic) {
        fputs("ArgList has invalid magic number\n", stdout);
        // Flushed by hand because `abort` need not write out buffered output.
        fflush(stdout);
        abort();
    }
}

} // namespace

// Overwrites the fields without freeing, so use it only on a list that owns no array.
void KwVaArgList::init() {
    magic = validMagic;
    items = nullptr;
    itemCount = 0;
}

// Grows by one slot per call, which may move the array. Only the name pointer is stored, so the
// name must outlive the list.
void KwVaArgList::add(const char* name, XtArgVal value) {
    checkMagic(*this);
    Arg* grown = static_cast<Arg*>(realloc(items, sizeof(Arg) * size_t(itemCount + 1)));
    if (!grown)
        KtArrayAllocationFailed(itemCount + 1, sizeof(Arg));
    items = grown;
    items[itemCount].name = const_cast<char*>(name);
    items[itemCount].value = value;
    ++itemCount;
}

void KwVaArgList::appendArgs(const Arg* args, int n) {
    checkMagic(*this);
    for (int i = 0; i < n; ++i)
        add(args[i].name, args[i].value);
}

void KwVaArgList::appendList(const KwVaArgList& other) {
    checkMagic(*this);
    checkMagic(other);
    // The other list may be this one: take its pairs as they are before growing.
    int n = other.itemCount;
    // `other.items` is read anew on each pass, so self-appending follows the array when `add`
    // moves it.
    for (int i = 0; i < n; ++i)
        add(other.items[i].name, other.items[i].value);
}

void KwVaArgList::fromVaList(va_list args) {
    init();
    addVaList(args);
}

void KwVaArgList::addVaList(va_list args) {
    checkMagic(*this);
    // Stops at a null name. Each value is read as `XtArgVal`, so callers must pass arguments of
    // that width.
    for (const char* name = va_arg(args, const char*); name; name = va_arg(args, const char*))
        add(name, va_arg(args, XtArgVal));
}

// The list keeps ownership; the pointer holds only until the next addition or `clear`.
Arg* KwVaArgList::args() const {
    checkMagic(*this);
    return items;
}

int KwVaArgList::count() const {
    checkMagic(*this);
    return itemCount;
}

void KwVaArgList::clear() {
    checkMagic(*this);
    free(items);
    items = nullptr;
    itemCount = 0;
}

// Unlike `clear`, which leaves the list reusable, this invalidates the magic number, so later use
// aborts until `init` runs again.
void KwVaArgList::destroy() {
    clear();
    magic = 0;
}
