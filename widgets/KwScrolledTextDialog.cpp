/*
 * Builds a dialog around one scrolled text widget and passes text in and out of it. The
 * constructor's defaults and the header's setters take effect only when createContents reads them.
 * The widget exists from then on: earlier calls to setText, appendText and setInsertionPosition do
 * nothing, and text() answers an empty string. The static callbacks get the dialog back from their
 * client data.
 */
#include "widgets/KwScrolledTextDialog.h"

#include <Xm/Form.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>

#include <algorithm>

#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

KwScrolledTextDialog::KwScrolledTextDialog()
    : _text(nullptr), _columns(20), _rows(1), _editMode(XmMULTI_LINE_EDIT), _editable(true),
      _cursorPositionVisible(true), _bottomForm(nullptr), _wantBottomForm(false),
      _wheelScroller(nullptr), _activateCallback(nullptr), _activateData(nullptr) {
    setResizable(true);
}

KwScrolledTextDialog::~KwScrolledTextDialog() {
    // The scroller holds this dialog as client data for _wheel, so it must go before the dialog
    // does.
    KwRemoveWheelScroll(_wheelScroller);
    _wheelScroller = nullptr;
}

void KwScrolledTextDialog::createContents(Widget form) {
    // The bottom form comes first because the text's lower edge is attached to it.
    if (_wantBottomForm) {
        KwArgList bottomArgs;
        bottomArgs.attachForm("LRB");
        _bottomForm = XmCreateForm(form, const_cast<char*>("childArea"), bottomArgs.args(),
                                   Cardinal(bottomArgs.count()));
        XtManageChild(_bottomForm);
    }
    KwArgList args;
    args.add(XmNeditMode, _editMode);
    args.add(XmNcolumns, _columns);
    args.add(XmNrows, _rows);
    args.add(XmNeditable, _editable);
    args.add(XmNcursorPositionVisible, _cursorPositionVisible);
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    // XmCreateScrolledText hands these to the scrolled window as well, which is the form's actual
    // child, so the attachments work there.
    args.attachForm("LRT");
    if (_bottomForm)
        args.attachWidget("B", _bottomForm, 5);
    else
        args.attachForm("B");
    _text =
        XmCreateScrolledText(form, const_cast<char*>("text"), args.args(), Cardinal(args.count()));
    XtManageChild(_text);
    KwSetTextColoursForEditable(_text, _editable);
    XtAddCallback(_text, XmNactivateCallback, _activated, this);
    // _wheel uses the scroll bar without a test, so the scroller is added only when there is one.
    Widget vertical = nullptr;
    XtVaGetValues(XtParent(_text), XmNverticalScrollBar, &vertical, nullptr);
    if (vertical)
        _wheelScroller = KwAddWheelScroll(_text, vertical, _wheel, this);
}

void KwScrolledTextDialog::_activated(Widget, XtPointer clientData, XtPointer) {
    KwScrolledTextDialog* self = static_cast<KwScrolledTextDialog*>(clientData);
    if (self->_activateCallback)
        self->_activateCallback(self, self->_activateData);
}

// XmTextScroll takes a number of lines to move, not a position: going from 12 to 15 scrolls by 3,
// from 12 to 9 by -3.
void KwScrolledTextDialog::_wheel(int newValue, void* clientData) {
    KwScrolledTextDialog* self = static_cast<KwScrolledTextDialog*>(clientData);
    Widget vertical = nullptr;
    XtVaGetValues(XtParent(self->_text), XmNverticalScrollBar, &vertical, nullptr);
    int value = 0;
    XtVaGetValues(vertical, XmNvalue, &value, nullptr);
    XmTextScroll(self->_text, newValue - value);
}

void KwScrolledTextDialog::setText(const KtStr& text) {
    if (_text)
        XmTextSetString(_text, const_cast<char*>(text.chars() ? text.chars() : ""));
}

void KwScrolledTextDialog::appendText(const KtStr& text) {
    if (!_text)
        return;
    XmTextInsert(_text, XmTextGetLastPosition(_text),
                 const_cast<char*>(text.chars() ? text.chars() : ""));
    // Moving the cursor to the new end keeps the appended text in view.
    XmTextSetInsertionPosition(_text, XmTextGetLastPosition(_text));
}

void KwScrolledTextDialog::setInsertionPosition(int position) {
    if (!_text)
        return;
    XmTextSetInsertionPosition(_text, position);
    if (position == 0)
        XmTextSetTopCharacter(_text, 0);
}

KtStr KwScrolledTextDialog::text() const {
    if (!_text)
        return KtStr();
    char* value = XmTextGetString(_text);
    KtStr result(value ? value : "");
    // XmTextGetString allocates the string for the caller, so it is freed once copied.
    XtFree(value);
    return result;
}
