// The "Select By Pattern" dialog of the list and table views: a pattern field with an
// "Apply" button and an "Allow partial matches" toggle, closed with Close. Apply and Return in
// the field call the client's apply callback; the pattern is a wildcard text.
#pragma once

#include "toolkit/KtStr.h"
#include "widgets/KwDialog.h"
#include "widgets/KwLayout.h"

class KwPatternDialog : public KwDialog<KwPatternDialog> {
public:
    typedef int (*PatternCallback)(KwPatternDialog* dialog, void* userData);

    KwPatternDialog();
    ~KwPatternDialog() override;

    // Shows the dialog with the keyboard focus in the pattern field.
    void show() override;
    void createContents(Widget contentForm) override;

    // "*" for an empty field, "*text*" with partial matches allowed, else the text itself
    // (trailing white space removed).
    KtStr pattern() const;
    // The apply callback's answer with the dialog's user data; 0 without one.
    int apply();

    Widget patternText() const { return _patternText; }
    Widget matchSubstringsToggle() const { return _matchSubstringsToggle; }
    Widget childArea() const { return _childArea; }

    // Set by the client before creation.
    bool noPatternLabel;
    bool wantChildArea;
    PatternCallback applyCallback;

private:
    void _applyActivated(XtPointer, XtPointer);

    Widget _patternText;
    Widget _matchSubstringsToggle;
    Widget _childArea;
    KwSpringBox _applySpringBox;
};
