// The scaling limit row: one bound of a scale-definition number in a framed group whose title
// toggle says whether the bound exists, with an option menu between a plain value (typed or
// turned on a thumb wheel) and a measured reference (measured-constant number and reference
// value). A bound that does not exist is the caller's unbounded value. The offset of a
// scale-definition number is neither shown nor kept.
#pragma once

#include <X11/Intrinsic.h>

#include "dialogs/LimitFrame.h"
#include "probdata/KhScaleDefData.h"
#include "widgets/KwThumbWheel.h"

class KwArgList;

class ScaleLimitRow {
public:
    // Called when the value field gains or loses the focus (hasFocus tells which).
    typedef void (*FocusCallback)(ScaleLimitRow* row, void* userData);
    // Called with the value after Return in the value field or a wheel turn.
    typedef void (*ValueCallback)(ScaleLimitRow* row, void* userData, float value);

    ScaleLimitRow();
    ~ScaleLimitRow();
    ScaleLimitRow(const ScaleLimitRow&) = delete;
    ScaleLimitRow& operator=(const ScaleLimitRow&) = delete;

    // Builds the row under the parent; the frame stays unmanaged.
    void create(Widget parent, const char* title, const KwArgList& extra);
    void manage();

    void setCallbacks(FocusCallback focus, ValueCallback value, void* userData);

    void setValue(const KhScaleDefData::ScaleFloat& v, float unbounded);
    // Reads the row; problems go onto the default message list as errors.
    KhScaleDefData::ScaleFloat value(float unbounded) const;
    // The value field parsed without a message; 0 when it does not parse.
    float textValue() const;
    bool isMeasured() const;
    bool hasFocus() const { return _focus; }

    Widget frame() const { return _frame; }
    Widget toggle() const { return _toggle; }
    Widget form() const { return _form; }
    Widget optionMenu() const { return _optionMenu; }
    Widget valueItem() const { return _valueItem; }
    Widget referenceItem() const { return _referenceItem; }
    Widget valueForm() const { return _valueForm; }
    Widget referenceForm() const { return _referenceForm; }
    Widget valueField() const { return _valueField; }
    Widget idField() const { return _idField; }
    Widget referenceField() const { return _referenceField; }
    KwThumbWheel& wheel() { return _wheel; }

private:
    // The wheel's owner for the shared handler: shows the value, moves the focus and reports
    // the value; it stores nothing.
    struct WheelDelegate final : LimitEditingWidgetsUtil::Delegate {
        explicit WheelDelegate(ScaleLimitRow* r) : row(r) {}
        void valueChanged(float) override {}
        void preview(float v) override;
        void focusValueField() override;
        void showValue(const KtNullable<float>& v) override;
        ScaleLimitRow* row;
    };

    void _select(bool measured);
    void _setToggle(bool on, bool notify);
    static void _toggled(Widget, XtPointer clientData, XtPointer callData);
    static void _valueChosen(Widget, XtPointer clientData, XtPointer);
    static void _referenceChosen(Widget, XtPointer clientData, XtPointer);
    static void _focusIn(Widget, XtPointer clientData, XtPointer);
    static void _focusOut(Widget, XtPointer clientData, XtPointer);
    static void _activated(Widget, XtPointer clientData, XtPointer);

    Widget _frame;
    Widget _toggle;
    Widget _form;
    Widget _optionMenu;
    Widget _valueItem;
    Widget _referenceItem;
    Widget _valueForm;
    KwThumbWheel _wheel;
    Widget _valueField;
    Widget _referenceForm;
    Widget _idField;
    Widget _referenceField;
    FocusCallback _focusCallback;
    ValueCallback _valueCallback;
    void* _userData;
    bool _focus;
    WheelDelegate _wheelDelegate;
};
