#include "widgets/KuThumbWheel.h"

#include <climits>
#include <cmath>

namespace {

// A whole float held inside the int range; NaN gives 0.
int wholeToInt(float whole) {
    if (std::isnan(whole))
        return 0;
    if (whole >= 2147483648.0f)
        return INT_MAX;
    if (whole < -2147483648.0f)
        return INT_MIN;
    return int(whole);
}

// The largest integer not above x + 0.5.
int roundToInt(float x) {
    return wholeToInt(std::floor(x + 0.5f));
}

int clampToInt(long long v) {
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

} // namespace

KuThumbWheel::KuThumbWheel()
    : hasHomeButton(true), homeValue(50), maximum(100), minimum(0), unitsPerTurn(300), degrees(150),
      position(0), startPosition(0), pressed(false), dragging(false), referenceX(0), warpX(0),
      warpY(0), picture(0) {
    position = valueToPosition(50);
    startPosition = position;
    picture = (unsigned short)(pictureIndex(position));
}

int KuThumbWheel::lowPosition() const {
    int half = degrees / 2;
    return wholeToInt(std::ceil(float(-half) / 360.0f * 300.0f));
}

int KuThumbWheel::highPosition() const {
    int half = degrees / 2;
    return wholeToInt(std::floor(float(half) / 360.0f * 300.0f));
}

bool KuThumbWheel::hasRange() const {
    return maximum != minimum && degrees != 0;
}

// With a range the value runs linearly from the low to the high position; degrees so small
// that both positions coincide leave the wheel at that one position, showing the minimum.
// Without a range a full turn of 300 pixels is the units per turn; with no units per turn
// the wheel and the value stay at 0. Every step is computed in single precision from the
// fields as given, so that a backward range or negative degrees only mirror the mapping.
int KuThumbWheel::valueToPosition(int value) const {
    if (hasRange()) {
        float low = float(lowPosition()), high = float(highPosition());
        float fraction = (float(value) - float(minimum)) / (float(maximum) - float(minimum));
        return roundToInt(fraction * (high - low) + low);
    }
    if (unitsPerTurn == 0)
        return 0;
    return roundToInt(float(value) / float(unitsPerTurn) * 300.0f);
}

int KuThumbWheel::positionToValue(int position) const {
    if (hasRange()) {
        int low = lowPosition(), high = highPosition();
        if (low == high)
            return minimum;
        float fraction = (float(position) - float(low)) / (float(high) - float(low));
        return roundToInt(fraction * (float(maximum) - float(minimum)) + float(minimum));
    }
    return roundToInt(float(unitsPerTurn) * (float(position) / 300.0f));
}

int KuThumbWheel::pictureIndex(int position) {
    return ((position % 4) + 4) % 4;
}

void KuThumbWheel::_call(const Callback& callback, KuThumbWheelCallbackData& data) {
    if (callback.function)
        callback.function(this, callback.clientData, &data);
}

void KuThumbWheel::_show(int newPosition) {
    position = newPosition;
    picture = (unsigned short)(pictureIndex(position));
    showFrame(picture);
}

void KuThumbWheel::pointerPressed(int x, int y) {
    setPointerVisible(false);
    dragging = true;
    pressed = true;
    referenceX = x;
    warpX = x;
    warpY = y;
    startPosition = position;
    KuThumbWheelCallbackData data;
    data.reason = KuThumbWheelCallbackData::DragStart;
    data.value = positionToValue(position);
    _call(_dragStart, data);
}

void KuThumbWheel::pointerMoved(bool button1, bool shift, bool control, bool mod1, int x, int y) {
    if (!dragging)
        return;
    if (!button1) {
        // The release went elsewhere: the drag is over and the pointer must not stay blank.
        dragging = false;
        setPointerVisible(true);
        return;
    }
    long long deltaX = (long long)(x)-referenceX;
    if (x == warpX && y == warpY)
        return;
    // The pointer goes back to the press point; the reference moves by as much, so that
    // later motions keep adding up while the pointer stays in place.
    warpPointer(warpX, warpY);
    referenceX = clampToInt((long long)(referenceX) - ((long long)(x)-warpX));
    long long target = (long long)(startPosition) + deltaX;
    if (hasRange()) {
        long long a = valueToPosition(minimum), b = valueToPosition(maximum);
        long long lo = a < b ? a : b, hi = a < b ? b : a;
        target = target < lo ? lo : (target > hi ? hi : target);
    }
    int newPosition = clampToInt(target);
    if (newPosition == position)
        return;
    int oldValue = positionToValue(position);
    _show(newPosition);
    int newValue = positionToValue(position);
    if (newValue == oldValue)
        return;
    KuThumbWheelCallbackData data;
    data.reason = KuThumbWheelCallbackData::Drag;
    data.shift = shift;
    data.control = control;
    data.mod1 = mod1;
    data.value = newValue;
    data.delta = clampToInt((long long)(newValue)-oldValue);
    _call(_drag, data);
}

void KuThumbWheel::pointerReleased() {
    setPointerVisible(true);
    dragging = false;
    KuThumbWheelCallbackData data;
    data.reason = KuThumbWheelCallbackData::ValueChanged;
    data.value = positionToValue(position);
    _call(_valueChanged, data);
    pressed = false;
    KuThumbWheelCallbackData end;
    end.reason = KuThumbWheelCallbackData::DragEnd;
    end.value = positionToValue(position);
    _call(_dragEnd, end);
}

void KuThumbWheel::goHome() {
    int home = valueToPosition(homeValue);
    if (home != position)
        _show(home);
    KuThumbWheelCallbackData data;
    data.reason = KuThumbWheelCallbackData::ValueChanged;
    data.value = positionToValue(position);
    _call(_valueChanged, data);
}

void KuThumbWheel::setDragStartCallback(KuThumbWheelCallback callback, void* clientData) {
    _dragStart = {callback, clientData};
}

void KuThumbWheel::setDragCallback(KuThumbWheelCallback callback, void* clientData) {
    _drag = {callback, clientData};
}

void KuThumbWheel::setDragEndCallback(KuThumbWheelCallback callback, void* clientData) {
    _dragEnd = {callback, clientData};
}

void KuThumbWheel::setValueChangedCallback(KuThumbWheelCallback callback, void* clientData) {
    _valueChanged = {callback, clientData};
}
