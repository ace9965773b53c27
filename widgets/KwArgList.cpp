/*
 * Collects Xt resource arguments in a growing C array that can be handed straight to Motif
 * creation functions or XtSetValues. Pairs enter through `add`; the attachment operations
 * translate side letters into resource names in `_perLetter` and then call `add` too. Compound
 * strings made by `xmString` are kept in a second array and freed with the list, so the list must
 * live until the widget call that uses them has returned. Copying duplicates those strings and
 * repoints the copied values, while `append` and `addArgs` copy bare values only.
 */
#include "widgets/KwArgList.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "toolkit/KtArray.h"
#include "widgets/KwXmStr.h"

namespace {

// What a per-letter attachment appends after the attachment pair itself.
enum { kNothing = 0, kOffset = 1, kWidget = 2, kPosition = 4 };

} // namespace

// The returned pointers are Motif's own resource name constants, so they can be stored in a list
// without being copied.
KwAttachmentNames KwAttachmentResourceNames(char side) {
    switch (side) {
    case 'L':
    case 'l':
        return {XmNleftAttachment, XmNleftWidget, XmNleftOffset, XmNleftPosition};
    case 'R':
    case 'r':
        return {XmNrightAttachment, XmNrightWidget, XmNrightOffset, XmNrightPosition};
    case 'T':
    case 't':
        return {XmNtopAttachment, XmNtopWidget, XmNtopOffset, XmNtopPosition};
    case 'B':
    case 'b':
        return {XmNbottomAttachment, XmNbottomWidget, XmNbottomOffset, XmNbottomPosition};
    default:
        fputs("invalid direction\n", stderr);
        fflush(stderr);
        abort();
    }
}

KwArgList::KwArgList() : _pairs(nullptr), _count(0) {}

// Reads the variable arguments alternately as value and name. Each value must be passed at the
// width of `XtArgVal`, and the ending null must be passed as a pointer, because `va_arg` cannot
// convert what the caller pushed.
KwArgList::KwArgList(const char* name, ...) : _pairs(nullptr), _count(0) {
    va_list args;
    va_start(args, name);
    for (const char* n = name; n; n = va_arg(args, const char*))
        add(n, va_arg(args, XtArgVal));
    va_end(args);
}

KwArgList::KwArgList(const KwArgList& other) : _pairs(nullptr), _count(0) {
    _copyFrom(other);
}

KwArgList& KwArgList::operator=(const KwArgList& other) {
    if (this != &other) {
        // The self-assignment test matters here: releasing first would empty the very list that is
        // about to be copied.
        _release();
        _copyFrom(other);
    }
    return *this;
}

KwArgList::~KwArgList() {
    _release();
}

void KwArgList::_release() {
    free(_pairs);
    _pairs = nullptr;
    _count = 0;
    for (KwXmStr* s : _owned)
        delete s;
    _owned.clear();
}

// Expects an empty list, as both callers provide, because `addArgs` appends to whatever is there.
void KwArgList::_copyFrom(const KwArgList& other) {
    addArgs(other._pairs, other._count);
    // The copy owns its own compound strings: values that point at the other list's
    // strings are redirected to the copies, so neither list outlives what it hands out.
    for (KwXmStr* s : other._owned) {
        KwXmStr* copy = new KwXmStr(*s);
        _owned.push_back(copy);
        // The scan goes over all pairs without stopping at a match, since one string may serve as
        // the value of several pairs.
        for (int i = 0; i < _count; ++i)
            if (_pairs[i].value == XtArgVal(s->xmString()))
                _pairs[i].value = XtArgVal(copy->xmString());
    }
}

void KwArgList::add(const char* name, XtArgVal value) {
    // Grows by one pair at a time and may move the array, so a pointer obtained from `args()` must
    // not be kept across an `add`. The result goes through a local because `realloc` leaves the
    // old block allocated when it fails.
    Arg* pairs = static_cast<Arg*>(realloc(_pairs, sizeof(Arg) * size_t(_count + 1)));
    if (!pairs)
        KtArrayAllocationFailed(_count + 1, sizeof(Arg));
    _pairs = pairs;
    _pairs[_count].name = const_cast<char*>(name);
    _pairs[_count].value = value;
    ++_count;
}

// Ownership stays behind: compound strings owned by `other` are still freed by `other`, which must
// therefore outlive the use of the appended values.
void KwArgList::append(const KwArgList& other) {
    addArgs(other._pairs, other._count);
}

void KwArgList::addArgs(const Arg* args, int n) {
    for (int i = 0; i < n; ++i)
        add(args[i].name, args[i].value);
}

// Adds one group of pairs per letter; `what` is a bit set choosing the extra pairs.
// `attachPosition("LR", 50, 2)` adds six: left attachment, left offset 2, left position 50, then
// the same three for the right. A null or empty `sides` adds nothing.
void KwArgList::_perLetter(const char* sides, int attachment, int what, XtArgVal value,
                           int offset) {
    if (!sides)
        return;
    for (const char* p = sides; *p; ++p) {
        KwAttachmentNames names = KwAttachmentResourceNames(*p);
        add(names.attachment, attachment);
        // The side's pairs in the order of its resource names: widget, offset, position.
        if (what & kWidget)
            add(names.widget, value);
        if (what & kOffset)
            add(names.offset, offset);
        if (what & kPosition)
            add(names.position, value);
    }
}

void KwArgList::attachForm(const char* sides) {
    _perLetter(sides, XmATTACH_FORM, kNothing, 0, 0);
}

void KwArgList::attachFormWithOffset(const char* sides, int offset) {
    _perLetter(sides, XmATTACH_FORM, kOffset, 0, offset);
}

void KwArgList::attachOppositeForm(const char* sides) {
    _perLetter(sides, XmATTACH_OPPOSITE_FORM, kNothing, 0, 0);
}

void KwArgList::attachOppositeFormWithOffset(const char* sides, int offset) {
    _perLetter(sides, XmATTACH_OPPOSITE_FORM, kOffset, 0, offset);
}

namespace {

// Single-side operations look at the first letter only.
std::string firstLetter(const char* side) {
    // A null or empty side becomes an empty string, for which `_perLetter` adds no pairs; "LT" is
    // cut to "L".
    return (side && *side) ? std::string(1, *side) : std::string();
}

} // namespace

void KwArgList::attachWidget(const char* side, Widget widget, int offset) {
    _perLetter(firstLetter(side).c_str(), XmATTACH_WIDGET, kWidget | kOffset, XtArgVal(widget),
               offset);
}

void KwArgList::attachWidgetNoOffset(const char* side, Widget widget) {
    _perLetter(firstLetter(side).c_str(), XmATTACH_WIDGET, kWidget, XtArgVal(widget), 0);
}

void KwArgList::attachOppositeWidget(const char* side, Widget widget, int offset) {
    _perLetter(firstLetter(side).c_str(), XmATTACH_OPPOSITE_WIDGET, kWidget | kOffset,
               XtArgVal(widget), offset);
}

void KwArgList::attachOppositeWidgetNoOffset(const char* side, Widget widget) {
    _perLetter(firstLetter(side).c_str(), XmATTACH_OPPOSITE_WIDGET, kWidget, XtArgVal(widget), 0);
}

void KwArgList::attachPosition(const char* sides, int position, int offset) {
    _perLetter(sides, XmATTACH_POSITION, kPosition | kOffset, position, offset);
}

void KwArgList::attachPositionNoOffset(const char* sides, int position) {
    _perLetter(sides, XmATTACH_POSITION, kPosition, position, 0);
}

void KwArgList::setValues(Widget widget) const {
    if (_count > 0)
        XtSetValues(widget, _pairs, Cardinal(_count));
}

// Returns the first pair of that name. `add` does not replace earlier pairs, so a name added twice
// is found with its older value. `value` may be null to test for presence only.
bool KwArgList::find(const char* name, XtArgVal* value) const {
    for (int i = 0; i < _count; ++i)
        if (strcmp(_pairs[i].name, name) == 0) {
            if (value)
                *value = _pairs[i].value;
            return true;
        }
    return false;
}

// A missing name and a stored zero both give 0; use `find` where the difference matters.
XtArgVal KwArgList::value(const char* name) const {
    XtArgVal v = 0;
    return find(name, &v) ? v : 0;
}

// The list stores a pointer to the string object, so the returned compound string stays valid when
// `_owned` grows.
XmString KwArgList::xmString(const char* text) {
    KwXmStr* s = new KwXmStr(text);
    _owned.push_back(s);
    return s->xmString();
}

// The value is borrowed from `label` and is not entered in `_owned`, so `label` has to outlive the
// returned list and its copies.
KwArgList KwArgList::withLabelString(const KwXmStr& label) {
    KwArgList list;
    list.add(XmNlabelString, XtArgVal(label.xmString()));
    return list;
}

void KwArgList::printOn(std::ostream& os) const {
    os << "KwArgList: [\n";
    for (int i = 0; i < _count; ++i)
        os << "  " << _pairs[i].name << "     " << static_cast<long>(_pairs[i].value) << "\n";
    os << "]\n";
}
