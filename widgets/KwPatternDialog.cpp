/*
 * Builds the contents of a pattern dialog and turns its field and toggle into one wildcard text.
 * The Apply button and Return in the field both lead through _applyActivated to apply, which hands
 * the dialog itself to the client's callback; the client then calls pattern to fetch the text. The
 * label and child area flags are read once, in createContents, so later changes have no effect on
 * the widgets.
 */
#include "widgets/KwPatternDialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

// The widget pointers stay null until createContents has run; show and pattern test for that.
KwPatternDialog::KwPatternDialog()
    : noPatternLabel(false), wantChildArea(false), applyCallback(nullptr), _patternText(nullptr),
      _matchSubstringsToggle(nullptr), _childArea(nullptr) {
    setTitle("Select By Pattern");
    setButtons(3);
}

KwPatternDialog::~KwPatternDialog() {}

// The focus is moved after the base class has shown the dialog, because Motif can only give it to
// a widget that is visible.
void KwPatternDialog::show() {
    KwDialog<KwPatternDialog>::show();
    if (_patternText)
        XmProcessTraversal(_patternText, XmTRAVERSE_CURRENT);
}

// An empty field matches everything, whatever the toggle says. Wildcards typed by the user are
// kept: "a*" with partial matches on gives "*a**".
KtStr KwPatternDialog::pattern() const {
    const KtStr text = _patternText ? KwTextFieldGetString(_patternText) : KtStr();
    if (text.isNull() || text.length() == 0)
        return KtStr("*");
    if (_matchSubstringsToggle && XmToggleButtonGetState(_matchSubstringsToggle))
        return KtStr("*") + text + "*";
    return text;
}

int KwPatternDialog::apply() {
    return applyCallback ? applyCallback(this, userData()) : 0;
}

// The callback's answer is dropped here; only code that calls apply directly sees it.
void KwPatternDialog::_applyActivated(XtPointer, XtPointer) {
    apply();
}

void KwPatternDialog::createContents(Widget form) {
    const bool compact = KwGetCompactLayout() != 0;
    KwArgList patternFormArgs;
    patternFormArgs.attachForm("LRT");
    Widget patternForm = XmCreateForm(form, const_cast<char*>("patternForm"),
                                      patternFormArgs.args(), Cardinal(patternFormArgs.count()));
    Widget label = nullptr;
    if (!noPatternLabel) {
        KwArgList labelArgs;
        labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString("Pattern:")));
        labelArgs.attachForm("LTB");
        label = XmCreateLabel(patternForm, const_cast<char*>("patternLabel"), labelArgs.args(),
                              Cardinal(labelArgs.count()));
        XtManageChild(label);
    }

    // The button's spring box is created before the text field, which attaches its right side to
    // it and takes the width left between label and button.
    KwArgList springArgs;
    springArgs.attachForm("RTB");
    _applySpringBox.create(patternForm, "applySpringBox", springArgs);
    KwArgList buttonArgs;
    buttonArgs.add(XmNlabelString, XtArgVal(buttonArgs.xmString("Apply")));
    buttonArgs.add(XmNmarginWidth, compact ? 5 : 10);
    buttonArgs.add(XmNmarginHeight, compact ? 0 : 2);
    buttonArgs.add(XmNshadowThickness, KwGetShadowThickness());
    buttonArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget applyButton = XmCreatePushButton(_applySpringBox.form(), const_cast<char*>("applyBtn"),
                                            buttonArgs.args(), Cardinal(buttonArgs.count()));
    XtManageChild(applyButton);
    connect(applyButton, XmNactivateCallback, &KwPatternDialog::_applyActivated, nullptr);
    _applySpringBox.manage();

    KwArgList textArgs;
    // Without a label the field starts at the left edge of the form, as there is no widget to
    // attach it to.
    if (label)
        textArgs.attachWidgetNoOffset("L", label);
    else
        textArgs.attachForm("L");
    textArgs.attachForm("TB");
    textArgs.attachWidget("R", _applySpringBox.form(), compact ? 5 : 10);
    textArgs.add(XmNshadowThickness, KwGetShadowThickness());
    textArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    _patternText = XmCreateTextField(patternForm, const_cast<char*>("patternText"), textArgs.args(),
                                     Cardinal(textArgs.count()));
    XtManageChild(_patternText);
    KwSetTextEditable(_patternText, true);
    connect(_patternText, XmNactivateCallback, &KwPatternDialog::_applyActivated, nullptr);
    XtManageChild(patternForm);

    KwArgList toggleArgs;
    toggleArgs.add(XmNlabelString, XtArgVal(toggleArgs.xmString("Allow partial matches")));
    // Partial matches are on from the start, so "abc" searches for "*abc*" until the user clears
    // the toggle.
    toggleArgs.add(XmNset, True);
    toggleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    toggleArgs.attachForm("L");
    toggleArgs.attachWidget("T", patternForm, compact ? 0 : 5);
    _matchSubstringsToggle = XmCreateToggleButton(form, const_cast<char*>("matchSubstringsToggle"),
                                                  toggleArgs.args(), Cardinal(toggleArgs.count()));
    XtManageChild(_matchSubstringsToggle);

    // An empty form below the toggle that the client can fill with its own widgets; childArea
    // returns null when it wasn't asked for.
    if (wantChildArea) {
        KwArgList areaArgs;
        areaArgs.attachForm("LR");
        areaArgs.attachWidget("T", _matchSubstringsToggle, compact ? 5 : 10);
        _childArea = XmCreateForm(form, const_cast<char*>("childArea"), areaArgs.args(),
                                  Cardinal(areaArgs.count()));
        XtManageChild(_childArea);
    }
}
