// A Motif scale beside a text field that show one value, set by dragging the scale or typing
// into the field. KuScaleText holds the value model: integers, or fixed-point numbers held as
// integers scaled by a power of ten, with two sentinels for unbounded ends; KwScaleText is its
// Motif widget.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"

class KuScaleText {
public:
    typedef void (*Callback)(KuScaleText* widget, void* userData);

    // The integers that stand for -FLT_MAX and FLT_MAX (plus and minus 2 to the 29th less 1).
    static int minSentinel() { return -536870911; }
    static int maxSentinel() { return 536870911; }
    static float minFloat();
    static float maxFloat();

    KuScaleText();
    virtual ~KuScaleText();
    KuScaleText(const KuScaleText&) = delete;
    KuScaleText& operator=(const KuScaleText&) = delete;

    // The widget part.
    virtual void setExtendRange(bool extend) { _extendRange = extend; }
    virtual bool extendRange() const { return _extendRange; }
    virtual bool isCreated() const = 0;
    virtual void setScaleValue(int value) = 0;
    virtual void setScaleRange(int minimum, int maximum, int value) = 0;
    virtual int scaleValue() const = 0;
    virtual void setText(const KtStr& text) = 0;
    virtual void setTextEditable(bool editable) = 0;
    virtual void setScaleSensitive(bool sensitive) = 0;
    // The text as a float (no bounds) or an int within [minimum, maximum]; no messages.
    virtual bool textFloat(float& value) = 0;
    virtual bool textInt(int& value, int minimum, int maximum) = 0;

    // Values. A range whose minimum is not below its maximum is refused and the held values
    // stay; a NaN leaves the number it stands for unchanged.
    void setRangeAndValue(float minimum, float maximum, float value);
    void setValue(float value);
    // The scale's value (the held value before creation) as a float.
    float value() const;
    void setRangeInt(int minimum, int maximum, int value);
    void setValueInt(int value, bool notify);
    void rangeAsFloats(float* minimum, float* maximum, float* value) const;
    // Writes the text of a held integer.
    void showValue(int value);
    // The scale's range and value from the held numbers, then the text of the value.
    void sync();
    // The float as the text would show it.
    void roundedFloat(float in, float* out) const;
    void setEnabled(bool enabled);

    // Conversions between floats and held integers; toHeld answers false for a NaN.
    bool toHeld(float x, int* held) const;
    float toFloat(int held) const;
    // The text for a held integer.
    KtStr textOf(int held) const;

    // Settings, before creation.
    void setApplyOnLosingFocus(bool apply) { _applyOnLosingFocus = apply; }
    void setHorizontal(bool horizontal) { _horizontal = horizontal ? 1 : 0; }
    void setScaleWidth(int width);
    void setScaleHeight(int height);
    void setTextColumns(int columns);
    void setTextMarginHeight(int height);
    void setLabel(const char* label) { _label = label ? KtStr(label) : KtStr(); }
    void setTitle(const char* title) { _title = title ? KtStr(title) : KtStr(); }
    // Fixed-point values with that many decimals (integer mode off).
    void setDecimals(int decimals);
    void setIntegerMode();
    void setDragStartCallback(Callback callback, void* userData);
    void setValueChangedCallback(Callback callback, void* userData);
    void setTextCommittedCallback(Callback callback, void* userData);

    int minimum() const { return _minimum; }
    int maximum() const { return _maximum; }
    int heldValue() const { return _value; }
    int decimals() const { return _decimals; }
    bool integerMode() const { return _integerMode; }
    bool dragging() const { return _dragging; }
    bool lostFocus() const { return _lostFocus; }

    // Reactions of the widget: the text committed by Return or by losing the focus, a drag
    // step of the scale, the scale's value change at the end of a drag or on a click.
    void textCommitted(bool byFocusLoss);
    void scaleDragged(int value);
    void scaleValueChanged(int value);

protected:
    struct ClientCallback {
        Callback function = nullptr;
        void* userData = nullptr;
    };
    void _call(const ClientCallback& callback);
    // The range widened to hold the value when extend-range is set.
    void _widenRange();
    void _updateWidget();
    double _factor() const;

    bool _applyOnLosingFocus;
    bool _extendRange;
    int _minimum, _maximum, _value;
    int _horizontal;
    int _scaleWidth, _scaleHeight, _textColumns, _textMarginHeight;
    bool _scaleWidthSet, _scaleHeightSet, _textColumnsSet, _textMarginHeightSet;
    KtStr _label;
    KtStr _title;
    ClientCallback _dragStart, _valueChanged, _textCommitted;
    int _decimals;
    bool _integerMode;
    bool _dragging;
    bool _lostFocus;
};

class KwScaleText : public KuScaleText {
public:
    KwScaleText();
    // Takes its callbacks off widgets that outlive it (an owner may destroy the widgets later).
    ~KwScaleText() override;

    bool isCreated() const override { return _form != nullptr; }
    void setScaleValue(int value) override;
    void setScaleRange(int minimum, int maximum, int value) override;
    int scaleValue() const override;
    void setText(const KtStr& text) override;
    void setTextEditable(bool editable) override;
    void setScaleSensitive(bool sensitive) override;
    bool textFloat(float& value) override;
    bool textInt(int& value, int minimum, int maximum) override;

    // Builds the form (unmanaged) with the text field "text", the label "label" when one is
    // set and the scale "scale".
    void create(Widget parent, const char* name, const KwArgList& args);
    void create(Widget parent, const char* name);
    // The held range and value go to the widgets, then the form is managed.
    void manage();
    void unmanage();

    Widget form() const { return _form; }
    Widget labelWidget() const { return _labelWidget; }
    Widget scale() const { return _scale; }
    Widget textField() const { return _text; }

private:
    static void _activated(Widget, XtPointer, XtPointer);
    static void _losingFocus(Widget, XtPointer, XtPointer);
    static void _dragged(Widget, XtPointer, XtPointer);
    static void _valueChangedByScale(Widget, XtPointer, XtPointer);
    static void _destroyed(Widget, XtPointer, XtPointer);

    Widget _form;
    Widget _labelWidget;
    Widget _scale;
    Widget _text;
};
