// The toolkit-independent part of the thumb wheel: the value range, the conversions between
// the wheel's position in pixels (300 to a full turn) and the value, the drag state machine
// and the client callbacks. The widget side implements the four virtual operations.
#pragma once

struct KuThumbWheelCallbackData {
    enum Reason { ValueChanged = 0, DragStart = 1, Drag = 2, DragEnd = 3 };
    int reason = ValueChanged;
    // Held during a drag motion; false for the other reasons.
    bool shift = false;
    bool control = false;
    bool mod1 = false;
    int value = 0;
    // Change of the value since the previous drag callback; 0 for the other reasons.
    int delta = 0;
};

class KuThumbWheel;
typedef void (*KuThumbWheelCallback)(KuThumbWheel* wheel, void* clientData,
                                     KuThumbWheelCallbackData* data);

class KuThumbWheel {
public:
    KuThumbWheel();

    virtual void showHomeButton(bool show) = 0;
    virtual void setPointerVisible(bool visible) = 0;
    virtual void warpPointer(int x, int y) = 0;
    virtual void showFrame(int index) = 0;

    // Whole results rounded half up, clamped into the int range; defined for any field
    // values (see the source for the fallbacks).
    int valueToPosition(int value) const;
    int positionToValue(int position) const;
    // The positions of the range's ends for the degrees: the wheel turns within them.
    int lowPosition() const;
    int highPosition() const;
    // Whether the value follows the range (maximum differs from minimum, degrees not 0)
    // rather than the units per turn.
    bool hasRange() const;
    // The picture of a position: the position modulo 4, taken non-negative.
    static int pictureIndex(int position);
    int value() const { return positionToValue(position); }

    void pointerPressed(int x, int y);
    void pointerMoved(bool button1, bool shift, bool control, bool mod1, int x, int y);
    void pointerReleased();
    void goHome();

    void setDragStartCallback(KuThumbWheelCallback callback, void* clientData);
    void setDragCallback(KuThumbWheelCallback callback, void* clientData);
    void setDragEndCallback(KuThumbWheelCallback callback, void* clientData);
    void setValueChangedCallback(KuThumbWheelCallback callback, void* clientData);

    bool hasHomeButton;
    int homeValue;
    int maximum;
    int minimum;
    int unitsPerTurn;
    int degrees;
    int position;
    int startPosition;
    bool pressed;
    bool dragging;
    int referenceX;
    int warpX;
    int warpY;
    unsigned short picture;

protected:
    // Not deleted through this base.
    ~KuThumbWheel() {}

private:
    struct Callback {
        KuThumbWheelCallback function = nullptr;
        void* clientData = nullptr;
    };
    void _call(const Callback& callback, KuThumbWheelCallbackData& data);
    void _show(int newPosition);

    Callback _dragStart;
    Callback _drag;
    Callback _dragEnd;
    Callback _valueChanged;
};
