// The single-value dialog: a labelled value field with an optional information text above it,
// OK and Cancel; Return in the field presses OK (or Apply, by the button set). The typed
// dialogs read and write the field as an int, a float (with an optional minimum and maximum
// checked before OK reaches any handler) or a string.
#pragma once

#include "toolkit/KtStr.h"
#include "widgets/KwDialog.h"
#include "widgets/KwLayout.h"

class KwSingleValueDialogBase : public KwDialog<KwSingleValueDialogBase> {
public:
    KwSingleValueDialogBase();
    ~KwSingleValueDialogBase() override;

    // Reads the field, shows the dialog and selects a text that is not empty.
    void show() override;
    void createContents(Widget contentForm) override;

    // Width of the field in characters and its maximum length (effective at creation).
    void setColumns(int columns) { _columns = columns; }
    // Shown above the field by the creation, which uses it up.
    void setInfoText(const KtStr& text) { _infoText = text; }
    // The field's label (a colon follows it) and its name in messages; "Value" by default.
    void setValueLabel(const KtStr& label) { _valueLabel = label; }
    const KtStr& valueLabel() const { return _valueLabel; }
    void selectAll();
    void clearValue();

    Widget infoLabel() const { return _infoLabel; }
    Widget valueText() const { return _valueText; }

private:
    void _returnPressed(XtPointer, XtPointer);

    Widget _infoLabel;
    Widget _valueText;
    KwSpringBox _springBox;
    KtStr _infoText;
    KtStr _valueLabel;
    int _columns;
};

template <class T> class KwSingleValueDialog;

template <> class KwSingleValueDialog<int> : public KwSingleValueDialogBase {
public:
    // The field within INT_MIN..INT_MAX; with the flag a failure names the value label.
    bool getValue(int* value, bool nameInMessages);
    void setValue(int value);
};

template <> class KwSingleValueDialog<float> : public KwSingleValueDialogBase {
public:
    KwSingleValueDialog();

    // The field within -FLT_MAX..FLT_MAX; with the flag a failure names the value label.
    bool getValue(float* value, bool nameInMessages);
    // Written with "%g".
    void setValue(float value);

    // Optional bounds that OK enforces before any handler runs (none by default).
    void setMinimum(float minimum);
    void setMaximum(float maximum);
    void clearBounds();

    // A value that cannot be read or lies outside the bounds keeps the dialog open with an
    // error box.
    int preOk() override;

private:
    bool _hasMinimum, _hasMaximum;
    float _minimum, _maximum;
};

template <> class KwSingleValueDialog<KtStr> : public KwSingleValueDialogBase {
public:
    // The field's text without trailing white space; always true.
    bool getValue(KtStr* value);
    // A null string empties the field.
    void setValue(const KtStr& value);
};
