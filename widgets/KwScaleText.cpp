/*
 * Edits one number through a slider and a text field. KuScaleText keeps the range and value as
 * integers, the real number times a power of ten, because the Motif scale works in integers;
 * toHeld and toFloat convert at the border. User input enters through textCommitted, scaleDragged
 * and scaleValueChanged, which store the value, refresh the other widget and then call the client.
 * KwScaleText supplies the Motif widgets, which the logic reaches through calls such as
 * setScaleRange and setText.
 */
#include "widgets/KwScaleText.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "toolkit/KtTextValidator.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

// This bound and maxFloat stand for an open end: toHeld maps them to the sentinels, and toFloat
// maps the sentinels back.
float KuScaleText::minFloat() {
    return -FLT_MAX;
}

float KuScaleText::maxFloat() {
    return FLT_MAX;
}

// Starts in integer mode with the range 0 to 100. The Set flags tell a size given by the client
// from one left to the toolkit, so a given 0 still counts.
KuScaleText::KuScaleText()
    : _applyOnLosingFocus(false), _extendRange(false), _minimum(0), _maximum(100), _value(0),
      _horizontal(1), _scaleWidth(0), _scaleHeight(0), _textColumns(0), _textMarginHeight(0),
      _scaleWidthSet(false), _scaleHeightSet(false), _textColumnsSet(false),
      _textMarginHeightSet(false), _decimals(0), _integerMode(true), _dragging(false),
      _lostFocus(false) {}

KuScaleText::~KuScaleText() {}

void KuScaleText::setScaleWidth(int width) {
    _scaleWidth = width;
    _scaleWidthSet = true;
}

void KuScaleText::setScaleHeight(int height) {
    _scaleHeight = height;
    _scaleHeightSet = true;
}

void KuScaleText::setTextColumns(int columns) {
    _textColumns = columns;
    _textColumnsSet = true;
}

void KuScaleText::setTextMarginHeight(int height) {
    _textMarginHeight = height;
    _textMarginHeightSet = true;
}

// Values already held are not rescaled: 250 reads as 25.0 with one decimal and as 2.50 with two.
// Set the decimals before the range and value. The limit of 9 keeps the factor, at most
// 1000000000, within an int.
void KuScaleText::setDecimals(int decimals) {
    _decimals = std::max(0, std::min(decimals, 9));
    _integerMode = false;
}

void KuScaleText::setIntegerMode() {
    _integerMode = true;
}

void KuScaleText::setDragStartCallback(Callback callback, void* userData) {
    _dragStart = ClientCallback{callback, userData};
}

void KuScaleText::setValueChangedCallback(Callback callback, void* userData) {
    _valueChanged = ClientCallback{callback, userData};
}

void KuScaleText::setTextCommittedCallback(Callback callback, void* userData) {
    _textCommitted = ClientCallback{callback, userData};
}

void KuScaleText::_call(const ClientCallback& callback) {
    if (callback.function)
        callback.function(this, callback.userData);
}

double KuScaleText::_factor() const {
    return _integerMode ? 1.0 : std::pow(10.0, _decimals);
}

// Returns false for NaN and leaves *held as it was, which callers use to keep their old value.
// Otherwise it rounds to the nearest step, halves upward: with one decimal 1.26 gives floor(12.6 +
// 0.5) = 13, and in integer mode -2.5 gives -2.
bool KuScaleText::toHeld(float x, int* held) const {
    if (std::isnan(x))
        return false;
    if (x == -FLT_MAX) {
        *held = minSentinel();
        return true;
    }
    if (x == FLT_MAX) {
        *held = maxSentinel();
        return true;
    }
    // Computed in double and kept strictly inside the sentinels, so that a large number with
    // decimals neither overflows an int nor reads back as an unbounded end.
    const double scaled = std::floor(double(x) * _factor() + 0.5);
    const double largest = double(maxSentinel() - 1);
    *held = int(std::max(-largest, std::min(scaled, largest)));
    return true;
}

float KuScaleText::toFloat(int held) const {
    if (held <= minSentinel())
        return -FLT_MAX;
    if (held >= maxSentinel())
        return FLT_MAX;
    return float(double(held) / _factor());
}

// Divides in double instead of going through toFloat, whose float would lose digits: 123456789
// with two decimals prints as 1234567.89, while the nearest float is 1234567.875. The sentinels do
// go through toFloat, so an open end prints as the full float limit; in integer mode they print as
// plain integers.
KtStr KuScaleText::textOf(int held) const {
    KtCNumericScope numbers;
    KtStr text;
    if (_integerMode)
        text.format("%d", held);
    else if (held <= minSentinel() || held >= maxSentinel())
        text.format("%.*f", _decimals, double(toFloat(held)));
    else
        text.format("%.*f", _decimals, double(held) / _factor());
    return text;
}

// Goes through the displayed text, so the result is the number the field would show: with one
// decimal, 1.26 becomes "1.3" and then 1.3. NaN and text that does not parse hand back the input.
void KuScaleText::roundedFloat(float in, float* out) const {
    int held = 0;
    if (!toHeld(in, &held)) {
        *out = in;
        return;
    }
    const KtStr text = textOf(held);
    KtCNumericScope numbers;
    double back = 0;
    if (text.toDouble(&back, false))
        *out = std::fabs(back) > double(FLT_MAX) ? (back > 0 ? FLT_MAX : -FLT_MAX) : float(back);
    else
        *out = in;
}

// Grows the range to take in the value and does not shrink it again: 120 in a range of 0 to 100
// makes it 0 to 120. Without _extendRange the range stays as set.
void KuScaleText::_widenRange() {
    if (!_extendRange)
        return;
    _minimum = std::min(_minimum, _value);
    _maximum = std::max(_maximum, _value);
}

// Widening comes first, so that an extended range already contains the value when the scale
// receives both.
void KuScaleText::_updateWidget() {
    if (!isCreated())
        return;
    _widenRange();
    setScaleRange(_minimum, _maximum, _value);
}

void KuScaleText::showValue(int value) {
    setText(textOf(value));
}

void KuScaleText::sync() {
    _updateWidget();
    showValue(_value);
}

// An empty or reversed range is refused as a whole, so the value passed with it is dropped too.
// Before creation the numbers are just stored, and create reads them.
void KuScaleText::setRangeInt(int minimum, int maximum, int value) {
    if (minimum >= maximum)
        return;
    _minimum = minimum;
    _maximum = maximum;
    _value = value;
    if (isCreated())
        sync();
}

// Each number starts from the held one, so a NaN argument leaves that part unchanged. With one
// decimal, 0, 2.5 and 1.2 become 0, 25 and 12.
void KuScaleText::setRangeAndValue(float minimum, float maximum, float value) {
    int low = _minimum, high = _maximum, held = _value;
    toHeld(minimum, &low);
    toHeld(maximum, &high);
    toHeld(value, &held);
    setRangeInt(low, high, held);
}

// Does not call the client. The comparison is made after rounding, so with one decimal 1.26 is no
// change when 13 is held.
void KuScaleText::setValue(float value) {
    int held = _value;
    if (!toHeld(value, &held) || held == _value)
        return;
    _value = held;
    if (isCreated())
        sync();
}

void KuScaleText::setValueInt(int value, bool notify) {
    if (value == _value)
        return;
    _value = value;
    if (isCreated())
        sync();
    if (notify) {
        // Cleared before the call, so the client does not take a change made by the program for a
        // drag or a loss of focus.
        _dragging = false;
        _lostFocus = false;
        _call(_valueChanged);
    }
}

// Once created, reads the scale itself. rangeAsFloats gives the stored value instead, and the two
// can differ while a scale callback is being handled.
float KuScaleText::value() const {
    return toFloat(isCreated() ? scaleValue() : _value);
}

void KuScaleText::rangeAsFloats(float* minimum, float* maximum, float* value) const {
    *minimum = toFloat(_minimum);
    *maximum = toFloat(_maximum);
    *value = toFloat(_value);
}

void KuScaleText::setEnabled(bool enabled) {
    setTextEditable(enabled);
    setScaleSensitive(enabled);
}

// Text that cannot be taken is replaced by the last good value, and then only the commit callback
// runs. Accepted text notifies the value callback even if the number is the same, followed by the
// commit callback.
void KuScaleText::textCommitted(bool byFocusLoss) {
    _lostFocus = byFocusLoss;
    _dragging = false;
    bool taken = false;
    if (_integerMode) {
        int typed = 0;
        if (textInt(typed, _minimum, _maximum)) {
            _value = typed;
            taken = true;
        }
    } else {
        float typed = 0;
        if (textFloat(typed)) {
            // Clamped only when the range is fixed; otherwise _updateWidget widens it to fit. With
            // one decimal and a fixed range of 0 to 5, typing 7.36 gives 5.0; with an extending
            // range it gives 7.4 and a new maximum.
            if (!_extendRange)
                typed = std::max(toFloat(_minimum), std::min(typed, toFloat(_maximum)));
            toHeld(typed, &_value);
            taken = true;
        }
    }
    // The scale is updated before the callbacks, because value() reads from it. The text is
    // rewritten in either case, to show the rounded or restored number.
    if (taken)
        _updateWidget();
    showValue(_value);
    if (taken)
        _call(_valueChanged);
    _call(_textCommitted);
}

// The first report of a drag calls the start callback before _value changes, so rangeAsFloats
// still gives the old value there. Later reports skip it until scaleValueChanged or another input
// clears _dragging.
void KuScaleText::scaleDragged(int value) {
    const bool first = !_dragging;
    _dragging = true;
    if (first)
        _call(_dragStart);
    _lostFocus = false;
    if (value == _value)
        return;
    _value = value;
    showValue(value);
    _call(_valueChanged);
}

// Ends a drag. The last drag report has usually stored this value already, and the comparison then
// spares the client a second call. A change without a drag, such as a key press on the scale, is
// stored and reported here.
void KuScaleText::scaleValueChanged(int value) {
    _dragging = false;
    _lostFocus = false;
    if (value != _value) {
        _value = value;
        showValue(value);
        _call(_valueChanged);
    }
    if (_extendRange)
        _updateWidget();
}

KwScaleText::KwScaleText()
    : _form(nullptr), _labelWidget(nullptr), _scale(nullptr), _text(nullptr) {}

// Removes the callbacks that hold this object's address, for widgets that live on after it. A null
// _form means they were never made or are already destroyed.
KwScaleText::~KwScaleText() {
    if (!_form)
        return;
    XtRemoveCallback(_form, XmNdestroyCallback, _destroyed, this);
    XtRemoveCallback(_text, XmNactivateCallback, _activated, this);
    XtRemoveCallback(_text, XmNlosingFocusCallback, _losingFocus, this);
    XtRemoveCallback(_scale, XmNdragCallback, _dragged, this);
    XtRemoveCallback(_scale, XmNvalueChangedCallback, _valueChangedByScale, this);
}

void KwScaleText::setScaleValue(int value) {
    if (_scale)
        XmScaleSetValue(_scale, value);
}

// Set in one call, so the scale does not check the value against a half-changed range: moving from
// 0..100 to 200..300 has no valid intermediate step.
void KwScaleText::setScaleRange(int minimum, int maximum, int value) {
    if (_scale)
        XtVaSetValues(_scale, XmNminimum, minimum, XmNmaximum, maximum, XmNvalue, value, nullptr);
}

int KwScaleText::scaleValue() const {
    int value = 0;
    if (_scale)
        XmScaleGetValue(_scale, &value);
    return value;
}

// Replacing the string is followed by moving the cursor to its end, so typing continues after the
// last digit.
void KwScaleText::setText(const KtStr& text) {
    if (!_text)
        return;
    XmTextFieldSetString(_text, const_cast<char*>(text.chars()));
    XmTextFieldSetInsertionPosition(_text, XmTextFieldGetLastPosition(_text));
}

void KwScaleText::setTextEditable(bool editable) {
    if (_text)
        KwSetTextEditable(_text, editable);
}

void KwScaleText::setScaleSensitive(bool sensitive) {
    if (_scale)
        XtSetSensitive(_scale, sensitive);
}

bool KwScaleText::textFloat(float& value) {
    return KwTextFieldGetFloat(_text, nullptr, &value, -FLT_MAX, FLT_MAX);
}

bool KwScaleText::textInt(int& value, int minimum, int maximum) {
    return KwTextFieldGetInt(_text, nullptr, &value, minimum, maximum);
}

void KwScaleText::create(Widget parent, const char* name) {
    create(parent, name, KwArgList());
}

// The text field and label come before the scale, which is attached to them. Sizes, title and
// label are read here, so they have to be set beforehand.
void KwScaleText::create(Widget parent, const char* name, const KwArgList& args) {
    _form = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtAddCallback(_form, XmNdestroyCallback, _destroyed, this);
    Pixel background = 0;
    XtVaGetValues(_form, XmNbackground, &background, nullptr);
    const bool horizontal = _horizontal != 0;

    KwArgList textArgs;
    if (_textColumnsSet)
        textArgs.add(XmNcolumns, _textColumns);
    if (_textMarginHeightSet)
        textArgs.add(XmNmarginHeight, _textMarginHeight);
    textArgs.attachForm(horizontal ? "RT" : "BLR");
    textArgs.add(XmNshadowThickness, KwGetShadowThickness());
    textArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    _text = XmCreateTextField(_form, const_cast<char*>("text"), textArgs.args(),
                              Cardinal(textArgs.count()));
    XtManageChild(_text);
    KwSetTextEditable(_text, true);
    XtAddCallback(_text, XmNactivateCallback, _activated, this);
    // Decided once, at creation; turning _applyOnLosingFocus on later does not add the callback.
    if (_applyOnLosingFocus)
        XtAddCallback(_text, XmNlosingFocusCallback, _losingFocus, this);

    if (!_label.isNull()) {
        KwArgList labelArgs;
        labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString(_label.chars())));
        labelArgs.attachForm(horizontal ? "LTB" : "LRT");
        _labelWidget = XmCreateLabel(_form, const_cast<char*>("label"), labelArgs.args(),
                                     Cardinal(labelArgs.count()));
        XtManageChild(_labelWidget);
    }

    // Done before the range is passed on, so an extending scale is created with its value inside
    // the limits.
    _widenRange();
    KwArgList scaleArgs;
    if (!_title.isNull())
        scaleArgs.add(XmNtitleString, XtArgVal(scaleArgs.xmString(_title.chars())));
    if (horizontal) {
        if (_scaleWidthSet)
            scaleArgs.add(XmNwidth, _scaleWidth);
        scaleArgs.add(XmNorientation, XmHORIZONTAL);
    } else {
        if (_scaleHeightSet)
            scaleArgs.add(XmNheight, _scaleHeight);
        scaleArgs.add(XmNorientation, XmVERTICAL);
    }
    scaleArgs.add(XmNshadowThickness, KwGetShadowThickness());
    scaleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    scaleArgs.add(XmNminimum, _minimum);
    scaleArgs.add(XmNmaximum, _maximum);
    // The difference is taken in 64 bits because it can exceed an int: -2000000000 to 2000000000
    // spans 4000000000. A span of 9 gives a multiple of 1, a span of 10 gives 10.
    scaleArgs.add(XmNscaleMultiple, int64_t(_maximum) - _minimum > 9 ? 10 : 1);
    scaleArgs.add(XmNvalue, _value);
    if (horizontal) {
        if (_labelWidget)
            scaleArgs.attachWidget("L", _labelWidget, 5);
        else
            scaleArgs.attachForm("L");
        scaleArgs.attachWidget("R", _text, 5);
        scaleArgs.attachForm("T");
        // Without a title the scale gets a top offset instead of a bottom attachment: 7 by
        // default, or the text margin plus 2, so a margin of 3 gives 5.
        if (_title.isNull())
            scaleArgs.add(XmNtopOffset, _textMarginHeightSet ? _textMarginHeight + 2 : 7);
        else
            scaleArgs.add(XmNbottomAttachment, XmATTACH_FORM);
    } else {
        if (_labelWidget)
            scaleArgs.attachWidget("T", _labelWidget, 5);
        else
            scaleArgs.attachForm("T");
        scaleArgs.attachForm("R");
        scaleArgs.attachWidget("B", _text, 5);
    }
    scaleArgs.add(XmNbackground, background);
    _scale = XmCreateScale(_form, const_cast<char*>("scale"), scaleArgs.args(),
                           Cardinal(scaleArgs.count()));
    XtManageChild(_scale);
    XtAddCallback(_scale, XmNvalueChangedCallback, _valueChangedByScale, this);
    XtAddCallback(_scale, XmNdragCallback, _dragged, this);
    // The text field was created empty; this gives it the starting value without calling the
    // client.
    showValue(_value);
}

// Pushes the stored range and value to both widgets before they appear. Does nothing before create
// or after the form is destroyed.
void KwScaleText::manage() {
    if (!_form)
        return;
    sync();
    XtManageChild(_form);
}

void KwScaleText::unmanage() {
    if (_form)
        XtUnmanageChild(_form);
}

// Motif activates the field on Return; this and _losingFocus share one path and differ only in the
// flag the client can ask for.
void KwScaleText::_activated(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwScaleText*>(clientData)->textCommitted(false);
}

void KwScaleText::_losingFocus(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwScaleText*>(clientData)->textCommitted(true);
}

void KwScaleText::_dragged(Widget, XtPointer clientData, XtPointer callData) {
    static_cast<KwScaleText*>(clientData)
        ->scaleDragged(static_cast<XmScaleCallbackStruct*>(callData)->value);
}

void KwScaleText::_valueChangedByScale(Widget, XtPointer clientData, XtPointer callData) {
    static_cast<KwScaleText*>(clientData)
        ->scaleValueChanged(static_cast<XmScaleCallbackStruct*>(callData)->value);
}

// The widgets are going away while this object lives on; with null pointers the destructor and the
// guarded widget calls do nothing.
void KwScaleText::_destroyed(Widget, XtPointer clientData, XtPointer) {
    KwScaleText* self = static_cast<KwScaleText*>(clientData);
    self->_form = nullptr;
    self->_labelWidget = nullptr;
    self->_scale = nullptr;
    self->_text = nullptr;
}
