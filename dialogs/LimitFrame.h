// The limit-editing frame: one framed group that edits the lower limit, the upper limit or the
// guide of one or several system variables at once, with a value (typed or turned on a thumb
// wheel) and a weight, "mixed" where the variables disagree. The frame keeps no values: they
// live in a delegate over the owner's copies. LimitFrame holds the refresh logic over an
// abstract widget set; MotifLimitFrame builds the Motif widgets. The row builder and the wheel
// handler are shared with the guide row of the scaling-limits dialog.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "toolkit/KtNullable.h"
#include "toolkit/KtStr.h"
#include "widgets/KuThumbWheel.h"

class KwArgList;
class KwThumbWheel;

class LimitFrame {
public:
    // The bound a frame edits, fixed at construction.
    enum Kind { LowerLimit = 0, UpperLimit = 1, Guide = 2 };

    // The widgets of a frame as the refresh logic reaches them.
    class Widgets {
    public:
        virtual void setSensitive(bool on) = 0;
        virtual void setFormSensitive(bool on) = 0;
        virtual void setValueText(const KtStr& text) = 0;
        virtual KtStr valueText() const = 0;
        virtual void setValueSensitive(bool on) = 0;
        virtual void setWeightText(const KtStr& text) = 0;
        virtual void setWeightSensitive(bool on) = 0;
        virtual KtStr weightText() const = 0;
        // Sets the enabling toggle without running its handler: on, off, or (null) the
        // indeterminate state shown while the edited variables disagree. Nothing without a
        // toggle.
        virtual void setEnabledToggle(const KtNullable<bool>& state) = 0;
        // Sets the weight toggle without running its handler; nothing without a toggle.
        virtual void setWeightToggle(bool on) = 0;
        // The wheel's position, and the value its home button returns to, from a shown value.
        virtual void setWheelValue(float v) = 0;
        virtual void setWheelHome(float v) = 0;

    protected:
        ~Widgets() = default;
    };

    // The owner's side: every value the frame shows or changes lives here.
    class Delegate {
    public:
        // Shows the edited variables at the value; 0 ends the preview.
        virtual void preview(float value) = 0;
        // Stores the value in every edited variable and switches that limit on (a guide
        // stores its guide value).
        virtual void setValue(int kind, float value) = 0;
        // Some edited variable has that limit on (a guide: there is a variable).
        virtual bool isEnabled(int kind) const = 0;
        // The common value, null when the variables differ.
        virtual KtNullable<float> value(int kind) const = 0;
        // Some edited variable has a weight for that limit (a guide: there is a variable).
        virtual bool hasWeight(int kind) const = 0;
        // The common weight, null when they differ or any is unset.
        virtual KtNullable<float> weight(int kind) const = 0;
        virtual void setEnabled(int kind, bool on) = 0;
        virtual void setWeight(int kind, float weight) = 0;
        virtual void clearWeight(int kind) = 0;
        virtual bool hasVariables() const = 0;
        // Every edited variable has that limit on (a guide: there is a variable); with
        // isEnabled it tells whether the variables disagree.
        virtual bool isEnabledInAll(int kind) const = 0;

    protected:
        ~Delegate() = default;
    };

    LimitFrame(Delegate* delegate, int kind) : _kind(kind), _delegate(delegate) {}
    LimitFrame(const LimitFrame&) = delete;
    LimitFrame& operator=(const LimitFrame&) = delete;

    virtual Widgets& widgets() = 0;
    virtual const Widgets& widgets() const = 0;

    // Fills the widgets from the delegate. It never switches a limit on or off: that comes
    // only from the user's own toggle.
    void refresh();
    // The field still reads "mixed", as refresh left it.
    bool isValueMixed() const;
    bool isWeightMixed() const;

    int kind() const { return _kind; }
    bool isGuide() const { return _kind == Guide; }
    Delegate* delegate() const { return _delegate; }
    // The frame's title; the field name of its input messages.
    const KtStr& title() const { return _title; }

protected:
    ~LimitFrame() = default;
    // The text a field shows for a common value: "mixed" for null, else "%g".
    static KtStr shownText(const KtNullable<float>& value);

    int _kind;
    Delegate* _delegate; // not owned
    KtStr _title;
};

// The value and weight rows and the thumb wheel, shared by the limit frames and the guide row
// of the scaling-limits dialog.
namespace LimitEditingWidgetsUtil {

// What the shared wheel handler asks of its owner.
class Delegate {
public:
    virtual void valueChanged(float v) = 0;
    virtual void preview(float v) = 0;
    virtual void focusValueField() = 0;
    // Writes the value into the value field ("%g", empty for null).
    virtual void showValue(const KtNullable<float>& v) = 0;

protected:
    ~Delegate() = default;
};

// Wheel units per full turn: the shown value is the wheel value in hundredths, so a turn is
// 4.8 and the finest step 0.01.
const int unitsPerTurn = 480;

// The integer part of v x 100, held inside the int range (NaN gives 0).
int wheelUnits(float v);
// The wheel's shown value: its value in hundredths (the home value at the home position).
float wheelValue(const KuThumbWheel& wheel);
// Puts the wheel at the position of the units and shows that picture.
void setWheelPosition(KuThumbWheel& wheel, int units);
// Sets a wheel up without a range, 480 units a turn, home 0, with its press, drag and value
// callbacks going to wheelCallback with the delegate (the release callback is not used).
void setUpWheel(KuThumbWheel& wheel, Delegate* delegate);

// Builds "valueForm" (label, wheel, value field) and "weightForm" (weight toggle, or a plain
// "Weight" label when weightToggle is null, and the weight field) into the form. The activate
// handler goes on both fields, the focus handlers on the value field, the toggle handler on
// the weight toggle; all get clientData.
void createValueAndWeightRows(Widget form, KwThumbWheel& wheel, Widget& valueField,
                              Widget* weightToggle, Widget& weightField, void* clientData,
                              XtCallbackProc activate, XtCallbackProc focus,
                              XtCallbackProc losingFocus, XtCallbackProc weightToggled);

// The thumb-wheel handler: a press moves the focus to the value field; any other reason shows
// the value, stores it, moves the focus and previews it.
void wheelCallback(KuThumbWheel* wheel, void* clientData, KuThumbWheelCallbackData* data);

// Parses a weight field with the title followed by " Weight" as the field name; a negative
// weight is refused with "<title> Weight must not be negative.", shown over the field.
bool readWeight(Widget field, const KtStr& title, float* out);

} // namespace LimitEditingWidgetsUtil

class MotifLimitFrame final : public LimitFrame {
public:
    MotifLimitFrame(LimitFrame::Delegate* delegate, int kind);
    ~MotifLimitFrame();

    // Builds the frame's widgets under the parent (extra: the caller's form attachments) and
    // returns the managed frame widget.
    Widget create(Widget parent, const char* title, const KwArgList& extra);

    Widgets& widgets() override;
    const Widgets& widgets() const override;

    // The enabling toggle is on; always true for a guide.
    bool isEnabled() const;
    // The enabling toggle shows the variables' disagreement (never for a guide).
    bool isEnabledMixed() const;
    // Parses the value field, the title as the field name; false also for a null out.
    bool value(float* out) const;
    // The weight toggle is on (limit frames).
    bool hasWeight() const;
    // Parses the weight field; a negative weight is refused.
    bool weight(float* out) const;

    Widget frameWidget() const;
    Widget valueField() const;
    Widget enabledToggle() const;
    Widget weightToggle() const;
    Widget weightField() const;
    KwThumbWheel& wheel();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};
