// A dialog whose content is one scrolled text area, optionally with a form below it for
// extra controls; the text scrolls with the mouse wheel. Read-only texts such as a list of
// changes use it, and the message dialog derives from it.
#pragma once

#include "widgets/KwDialog.h"

struct KwWheelScroll;

class KwScrolledTextDialog : public KwDialog<KwScrolledTextDialog> {
public:
    typedef void (*ActivateCallback)(KwScrolledTextDialog* dialog, void* data);

    KwScrolledTextDialog();
    ~KwScrolledTextDialog() override;

    void createContents(Widget contentForm) override;
    void setText(const KtStr& text);
    void appendText(const KtStr& text);
    void setInsertionPosition(int position);
    KtStr text() const;

    // Settings before create.
    void setColumns(int columns) { _columns = columns; }
    void setRows(int rows) { _rows = rows; }
    void setEditMode(int mode) { _editMode = mode; }
    void setEditable(bool editable) { _editable = editable; }
    void setCursorPositionVisible(bool visible) { _cursorPositionVisible = visible; }
    void wantBottomForm() { _wantBottomForm = true; }
    void setActivateCallback(ActivateCallback callback, void* data) {
        _activateCallback = callback;
        _activateData = data;
    }

    Widget textWidget() const { return _text; }
    Widget bottomForm() const { return _bottomForm; }

private:
    static void _activated(Widget, XtPointer, XtPointer);
    static void _wheel(int newValue, void* clientData);

    Widget _text;
    int _columns;
    int _rows;
    int _editMode;
    bool _editable;
    bool _cursorPositionVisible;
    Widget _bottomForm;
    bool _wantBottomForm;
    KwWheelScroll* _wheelScroller;
    ActivateCallback _activateCallback;
    void* _activateData;
};
