// Xt argument lists built pair by pair, with form attachments written as side letters
// ("L", "R", "T", "B") and compound strings owned by the list.
#pragma once

#include <Xm/Xm.h>

#include <iosfwd>
#include <vector>

class KwXmStr;

// Widget resource arguments. Resource names are not copied (callers pass constants); the
// compound strings made by xmString live as long as the list, and a copy of the list holds
// copies of them.
class KwArgList {
public:
    KwArgList();
    // (name, value) pairs ended by a null name.
    explicit KwArgList(const char* name, ...);
    KwArgList(const KwArgList& other);
    KwArgList& operator=(const KwArgList& other);
    ~KwArgList();

    void add(const char* name, XtArgVal value);
    void append(const KwArgList& other);
    void addArgs(const Arg* args, int n);

    // Per side letter, the attachment pair first, then the side's widget, offset and position
    // pairs that the operation sets, in that order.
    void attachForm(const char* sides);
    void attachFormWithOffset(const char* sides, int offset);
    void attachOppositeForm(const char* sides);
    void attachOppositeFormWithOffset(const char* sides, int offset);
    void attachWidget(const char* side, Widget widget, int offset);
    void attachWidgetNoOffset(const char* side, Widget widget);
    void attachOppositeWidget(const char* side, Widget widget, int offset);
    void attachOppositeWidgetNoOffset(const char* side, Widget widget);
    void attachPosition(const char* sides, int position, int offset);
    void attachPositionNoOffset(const char* sides, int position);

    int count() const { return _count; }
    Arg* args() const { return _pairs; }
    void setValues(Widget widget) const;
    bool find(const char* name, XtArgVal* value) const;
    XtArgVal value(const char* name) const;
    // A compound string the list owns, for use as a value.
    XmString xmString(const char* text);
    int ownedStringCount() const { return int(_owned.size()); }
    static KwArgList withLabelString(const KwXmStr& label);
    void printOn(std::ostream& os) const;

private:
    void _copyFrom(const KwArgList& other);
    void _release();
    void _perLetter(const char* sides, int attachment, int what, XtArgVal value, int offset);

    Arg* _pairs;
    int _count;
    std::vector<KwXmStr*> _owned;
};

// The four resource names of one side letter (either case); any other letter writes
// "invalid direction" on the standard error stream and aborts.
struct KwAttachmentNames {
    const char* attachment;
    const char* widget;
    const char* offset;
    const char* position;
};
KwAttachmentNames KwAttachmentResourceNames(char side);
