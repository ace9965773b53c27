/*
 * Shows and edits one bound of a group of variables through a value field, a thumb wheel and a
 * weight field. Values flow from the owner's delegate through refresh() into an abstract widget
 * set, and back through the toolkit callbacks. Turning the wheel and clicking the toggles change
 * the delegate at once, while typed text is only previewed on Enter and waits for the owner to
 * read it. The widget pointers stay null until create() has run, and a guide never gets the two
 * toggles, so the Motif widget set tests them before use.
 */
#include "dialogs/LimitFrame.h"

#include "dialogs/DialogWidgets.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cfloat>
#include <climits>
#include <cmath>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtTextValidator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwThumbWheel.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

// Serves both as the text written for a null value and as the text isValueMixed() and
// isWeightMixed() compare with, so both sides must keep using this one constant.
const char* const mixedText = "mixed";

} // namespace

// ---- LimitFrame ----

KtStr LimitFrame::shownText(const KtNullable<float>& value) {
    return value.isNull ? KtStr(mixedText) : KtFormatFloat(nullptr, value.value);
}

// Reads the delegate and writes the widget set, nothing else. The setters run no toggle handler,
// so filling the widgets cannot store anything back.
void LimitFrame::refresh() {
    Widgets& w = widgets();
    w.setSensitive(_delegate->hasVariables());
    if (_delegate->isEnabled(_kind)) {
        const KtNullable<float> value = _delegate->value(_kind);
        w.setValueText(shownText(value));
        // Some but not all variables have the limit: the toggle says so instead of
        // switching it on or off in all of them.
        w.setEnabledToggle(_delegate->isEnabledInAll(_kind) ? KtNullable<bool>(true)
                                                            : KtNullable<bool>());
        w.setFormSensitive(true);
        w.setValueSensitive(true);
        // A mixed value has no number to show, so the wheel and its home both rest at 0. Position
        // and home come from the same number, which lets unitsAt() return the shown value exactly.
        w.setWheelValue(value.isNull ? 0.0f : value.value);
        w.setWheelHome(value.isNull ? 0.0f : value.value);
        const bool weighted = _delegate->hasWeight(_kind);
        w.setWeightToggle(weighted);
        w.setWeightSensitive(weighted);
        // With no weight on any variable the insensitive field reads "mixed".
        w.setWeightText(weighted ? shownText(_delegate->weight(_kind)) : KtStr(mixedText));
        return;
    }
    // With the bound off in all variables the weight widgets keep their contents; they sit inside
    // the form, which goes insensitive as a whole.
    w.setValueText("");
    w.setEnabledToggle(false);
    w.setFormSensitive(false);
    w.setValueSensitive(false);
    w.setWheelValue(0);
    w.setWheelHome(0);
}

bool LimitFrame::isValueMixed() const {
    return widgets().valueText() == mixedText;
}

bool LimitFrame::isWeightMixed() const {
    return widgets().weightText() == mixedText;
}

// ---- Shared rows and wheel ----

namespace LimitEditingWidgetsUtil {

int wheelUnits(float v) {
    // Truncation goes toward zero: 1.239 gives 123 and -1.239 gives -123.
    const float units = std::trunc(v * 100.0f);
    // NaN fails both range comparisons below, so without this test it would reach the int
    // conversion, which is undefined for it.
    if (std::isnan(units))
        return 0;
    // The bound is 2 to the 31st, which a float holds exactly, unlike INT_MAX. A value of 3e7
    // gives 3e9 units and is held at INT_MAX; infinity ends here too.
    if (units >= 2147483648.0f)
        return INT_MAX;
    if (units <= -2147483648.0f)
        return INT_MIN;
    return int(units);
}

// A wheel position covers 1.6 units, so the home position's own value may be a hundredth off
// the home value; at that position the home value is the one meant, so that a filled wheel,
// and its home button, give back exactly the value that was shown.
static int unitsAt(const KuThumbWheel& wheel, int units) {
    // Positions are compared, not values, because several neighbouring unit values share one
    // position.
    return wheel.position == wheel.valueToPosition(wheel.homeValue) ? wheel.homeValue : units;
}

float wheelValue(const KuThumbWheel& wheel) {
    return float(unitsAt(wheel, wheel.value())) / 100.0f;
}

void setWheelPosition(KuThumbWheel& wheel, int units) {
    // The picture is derived from the position, so the position must be set first. The home value
    // is left alone; setWheelHome() changes it separately.
    wheel.position = wheel.valueToPosition(units);
    wheel.picture = (unsigned short)(KuThumbWheel::pictureIndex(wheel.position));
    wheel.showFrame(wheel.picture);
}

// The delegate parameter is already the base pointer when it turns into client data, which is what
// wheelCallback() casts back to. It must live as long as the wheel can call back.
void setUpWheel(KuThumbWheel& wheel, Delegate* delegate) {
    wheel.minimum = 0;
    wheel.maximum = 0;
    wheel.unitsPerTurn = unitsPerTurn;
    wheel.homeValue = 0;
    wheel.position = 0;
    wheel.startPosition = 0;
    wheel.picture = 0;
    wheel.setDragStartCallback(wheelCallback, delegate);
    wheel.setDragCallback(wheelCallback, delegate);
    wheel.setValueChangedCallback(wheelCallback, delegate);
}

void wheelCallback(KuThumbWheel* wheel, void* clientData, KwThumbWheelCallbackData* data) {
    Delegate* delegate = static_cast<Delegate*>(clientData);
    // A press carries no new value: it only brings the focus over, and nothing is stored or
    // previewed from here.
    if (data->reason == KwThumbWheelCallbackData::DragStart) {
        delegate->focusValueField();
        return;
    }
    // The reported value goes through unitsAt() as well, so a return to the home position stores
    // the shown value and not a neighbour. Away from home, 250 units become 2.5.
    const float v = float(unitsAt(*wheel, data->value)) / 100.0f;
    delegate->showValue(v);
    delegate->valueChanged(v);
    delegate->focusValueField();
    // Moving the focus can run the field's focus handler, which previews too; previewing last
    // makes v the value that stands.
    delegate->preview(v);
}

// Widgets are made from left to right and top to bottom, because each attachment names a widget
// that must already exist. The forms are managed after their children, so they are laid out once
// with everything in them.
void createValueAndWeightRows(Widget form, KwThumbWheel& wheel, Widget& valueField,
                              Widget* weightToggle, Widget& weightField, void* clientData,
                              XtCallbackProc activate, XtCallbackProc focus,
                              XtCallbackProc losingFocus, XtCallbackProc weightToggled) {
    Widget valueForm = XmCreateForm(form, const_cast<char*>("valueForm"), nullptr, 0);
    KwArgList labelArgs;
    labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString("Value:")));
    labelArgs.attachForm("LTB");
    Widget label = XmCreateLabelGadget(valueForm, const_cast<char*>("value_label"),
                                       labelArgs.args(), Cardinal(labelArgs.count()));
    XtManageChild(label);

    KwArgList wheelArgs;
    wheelArgs.attachWidget("L", label, 0);
    wheelArgs.attachForm("TB");
    wheel.create(valueForm, "thumbWheel", wheelArgs);
    wheel.manage();

    KwArgList valueArgs;
    // The field attaches to the wheel's own form, which exists only after wheel.create() above.
    valueArgs.attachWidget("L", wheel.form(), 0);
    valueArgs.attachForm("TBR");
    valueField = CreateDialogTextField(valueForm, "textfield", 15, valueArgs);
    XtAddCallback(valueField, XmNactivateCallback, activate, clientData);
    XtAddCallback(valueField, XmNfocusCallback, focus, clientData);
    // Motif calls this one just before the field gives up the focus, which is the moment to end a
    // preview.
    XtAddCallback(valueField, XmNlosingFocusCallback, losingFocus, clientData);
    XtManageChild(valueForm);

    KwArgList weightFormArgs;
    weightFormArgs.attachWidget("T", valueForm, 0);
    weightFormArgs.attachForm("LR");
    Widget weightForm = XmCreateForm(form, const_cast<char*>("weightForm"), weightFormArgs.args(),
                                     Cardinal(weightFormArgs.count()));
    KwArgList weightLabelArgs;
    weightLabelArgs.add(XmNlabelString, XtArgVal(weightLabelArgs.xmString("Weight")));
    weightLabelArgs.attachForm("TBL");
    // Without a toggle pointer the caller gets a plain label in the same place, and weightToggled
    // is not used.
    if (weightToggle) {
        weightLabelArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
        *weightToggle =
            XmCreateToggleButton(weightForm, const_cast<char*>("label"), weightLabelArgs.args(),
                                 Cardinal(weightLabelArgs.count()));
        XtAddCallback(*weightToggle, XmNvalueChangedCallback, weightToggled, clientData);
        XtManageChild(*weightToggle);
    } else {
        Widget weightLabel = XmCreateLabel(weightForm, const_cast<char*>("label"),
                                           weightLabelArgs.args(), Cardinal(weightLabelArgs.count()));
        XtManageChild(weightLabel);
    }
    KwArgList weightArgs;
    weightArgs.attachForm("RTB");
    weightField = CreateDialogTextField(weightForm, "textField", 15, weightArgs);
    // Enter in the weight field runs the same handler as Enter in the value field. There are no
    // focus handlers here, so entering this field starts no preview.
    XtAddCallback(weightField, XmNactivateCallback, activate, clientData);
    XtManageChild(weightForm);
}

bool readWeight(Widget field, const KtStr& title, float* out) {
    const KtStr name = title + " Weight";
    float w = 0;
    // The widest float range is passed so that a negative number gets past the parser and meets
    // the specific message below. The result goes to a local first: *out stays untouched on any
    // failure.
    if (!KwTextFieldGetFloat(field, name.chars(), &w, -FLT_MAX, FLT_MAX))
        return false;
    if (w < 0) {
        KtReportErrorStr(name + " must not be negative.");
        KwReportMessages(&KtDefaultMessageList, field);
        return false;
    }
    *out = w;
    return true;
}

} // namespace LimitEditingWidgetsUtil

// ---- MotifLimitFrame ----

struct MotifLimitFrame::Impl {
    // The wheel's owner: stores, shows and previews through the frame's delegate.
    struct LimitEditingWidgetsDelegate final : LimitEditingWidgetsUtil::Delegate {
        // The back pointer is not owned; the frame owns the Impl that holds this delegate, so it
        // outlives it.
        explicit LimitEditingWidgetsDelegate(MotifLimitFrame* f) : frame(f) {}
        void valueChanged(float v) override;
        void preview(float v) override { frame->delegate()->preview(v); }
        void focusValueField() override;
        void showValue(const KtNullable<float>& v) override;
        MotifLimitFrame* frame;
    };

    struct MotifWidgets final : LimitFrame::Widgets {
        void setSensitive(bool on) override {
            if (frameWidget)
                XtSetSensitive(frameWidget, on);
        }
        void setFormSensitive(bool on) override {
            if (form)
                XtSetSensitive(form, on);
        }
        void setValueText(const KtStr& text) override {
            if (valueField)
                KwTextFieldSetString(valueField, text.charsOrEmpty());
        }
        KtStr valueText() const override {
            // Before create() the text is empty, so both mixed tests answer false.
            return valueField ? KwTextFieldGetString(valueField) : KtStr("");
        }
        void setValueSensitive(bool on) override {
            if (valueField)
                KwSetSensitive(valueField, on);
        }
        void setWeightText(const KtStr& text) override {
            if (weightField)
                KwTextFieldSetString(weightField, text.charsOrEmpty());
        }
        void setWeightSensitive(bool on) override {
            if (weightField)
                KwSetSensitive(weightField, on);
        }
        KtStr weightText() const override {
            return weightField ? KwTextFieldGetString(weightField) : KtStr("");
        }
        void setEnabledToggle(const KtNullable<bool>& state) override {
            if (!enabledToggle)
                return;
            if (state.isNull) {
                // The mode has to change before the value: a toggle in boolean mode does not
                // accept XmINDETERMINATE. The False argument keeps enabledToggled() from running,
                // which would switch the limit on in the delegate.
                XtVaSetValues(enabledToggle, XmNtoggleMode, XmTOGGLE_INDETERMINATE, nullptr);
                XmToggleButtonSetValue(enabledToggle, XmINDETERMINATE, False);
                return;
            }
            // Going back to two states also matters to enabledToggled(), which takes the
            // indeterminate mode as the sign that the variables disagreed before the click.
            XtVaSetValues(enabledToggle, XmNtoggleMode, XmTOGGLE_BOOLEAN, nullptr);
            XmToggleButtonSetState(enabledToggle, state.value, False);
        }
        void setWeightToggle(bool on) override {
            if (weightToggle)
                XmToggleButtonSetState(weightToggle, on, False);
        }
        void setWheelValue(float v) override {
            LimitEditingWidgetsUtil::setWheelPosition(wheel,
                                                      LimitEditingWidgetsUtil::wheelUnits(v));
        }
        // The home is kept in hundredths like the wheel's value, so 2.5 is stored as 250.
        void setWheelHome(float v) override { wheel.homeValue = LimitEditingWidgetsUtil::wheelUnits(v); }

        Widget frameWidget = nullptr;
        Widget form = nullptr;
        Widget enabledToggle = nullptr; // none for a guide
        KwThumbWheel wheel;
        Widget valueField = nullptr;
        Widget weightToggle = nullptr; // none for a guide
        Widget weightField = nullptr;
    };

    explicit Impl(MotifLimitFrame* f) : frame(f), wheelDelegate(f) {}

    // 0 off, 1 on, 2 indeterminate.
    unsigned char enabledState() const {
        // XtVaGetValues writes through the address, so the variable must have the resource's own
        // type, unsigned char. With no toggle the answer stays off.
        unsigned char set = XmUNSET;
        if (widgets.enabledToggle)
            XtVaGetValues(widgets.enabledToggle, XmNset, &set, nullptr);
        return set;
    }

    static void enabledToggled(Widget, XtPointer clientData, XtPointer callData);
    static void weightToggled(Widget, XtPointer clientData, XtPointer callData);
    static void activated(Widget, XtPointer clientData, XtPointer);
    static void focusIn(Widget, XtPointer clientData, XtPointer);
    static void focusOut(Widget, XtPointer clientData, XtPointer);

    MotifLimitFrame* frame;
    // The constructor hands this member's address to the wheel. The Impl sits on the heap and does
    // not move, and being declared before widgets it is destroyed after the wheel inside them.
    LimitEditingWidgetsDelegate wheelDelegate;
    MotifWidgets widgets;
};

void MotifLimitFrame::Impl::LimitEditingWidgetsDelegate::valueChanged(float v) {
    // A wheel turn is stored immediately, unlike typed text, which waits for the owner to read the
    // field.
    frame->delegate()->setValue(frame->kind(), v);
    // Storing switched the limit on in every variable; the toggle follows.
    if (!frame->isGuide()) {
        frame->_impl->widgets.setEnabledToggle(true);
        frame->_impl->widgets.setFormSensitive(true);
        frame->_impl->widgets.setValueSensitive(true);
    }
}

void MotifLimitFrame::Impl::LimitEditingWidgetsDelegate::focusValueField() {
    Widget field = frame->valueField();
    if (field)
        XmProcessTraversal(field, XmTRAVERSE_CURRENT);
}

void MotifLimitFrame::Impl::LimitEditingWidgetsDelegate::showValue(const KtNullable<float>& v) {
    // Null empties the field here, where shownText() would write "mixed".
    frame->_impl->widgets.setValueText(v.isNull ? KtStr("") : KtFormatFloat(nullptr, v.value));
}

void MotifLimitFrame::Impl::enabledToggled(Widget toggle, XtPointer clientData, XtPointer callData) {
    MotifLimitFrame* frame = static_cast<MotifLimitFrame*>(clientData);
    MotifWidgets& w = frame->_impl->widgets;
    bool on = static_cast<XmToggleButtonCallbackStruct*>(callData)->set == XmSET;
    unsigned char mode = XmTOGGLE_BOOLEAN;
    // The mode is read before setEnabledToggle() resets it; afterwards a click on a mixed toggle
    // would look like any other.
    XtVaGetValues(toggle, XmNtoggleMode, &mode, nullptr);
    if (mode == XmTOGGLE_INDETERMINATE) {
        // A click on the indeterminate state switches the limit on in all variables; the
        // toggle goes back to two states.
        on = true;
        w.setEnabledToggle(true);
    }
    w.setFormSensitive(on);
    w.setValueSensitive(on);
    LimitFrame::Delegate* delegate = frame->delegate();
    // The text is taken from the delegate before setEnabled() runs. Variables that hold different
    // values still show "mixed" after being switched on together, and switching off blanks the
    // field.
    w.setValueText(on ? shownText(delegate->value(frame->kind())) : KtStr(""));
    delegate->setEnabled(frame->kind(), on);
}

void MotifLimitFrame::Impl::weightToggled(Widget, XtPointer clientData, XtPointer callData) {
    MotifLimitFrame* frame = static_cast<MotifLimitFrame*>(clientData);
    const bool on = static_cast<XmToggleButtonCallbackStruct*>(callData)->set == XmSET;
    if (on)
        frame->delegate()->setWeight(frame->kind(), 2000.0f);
    else
        frame->delegate()->clearWeight(frame->kind());
    // The toggle, the weight text and its sensitivity are all read back from the delegate instead
    // of being set from the click. The value field and the wheel are rewritten along with them.
    frame->refresh();
}

void MotifLimitFrame::Impl::activated(Widget, XtPointer clientData, XtPointer) {
    MotifLimitFrame* frame = static_cast<MotifLimitFrame*>(clientData);
    float v = 0;
    // On failure the wheel and the current preview stay as they are.
    if (!frame->value(&v))
        return;
    // The preview is the typed value brought to the nearest wheel position; nothing is
    // stored until the owner validates.
    KwThumbWheel& wheel = frame->_impl->widgets.wheel;
    LimitEditingWidgetsUtil::setWheelPosition(wheel, LimitEditingWidgetsUtil::wheelUnits(v));
    frame->delegate()->preview(LimitEditingWidgetsUtil::wheelValue(wheel));
}

void MotifLimitFrame::Impl::focusIn(Widget, XtPointer clientData, XtPointer) {
    MotifLimitFrame* frame = static_cast<MotifLimitFrame*>(clientData);
    // The preview follows the wheel and not the text, which may read "mixed" or be half typed.
    frame->delegate()->preview(LimitEditingWidgetsUtil::wheelValue(frame->_impl->widgets.wheel));
}

void MotifLimitFrame::Impl::focusOut(Widget, XtPointer clientData, XtPointer) {
    static_cast<MotifLimitFrame*>(clientData)->delegate()->preview(0);
}

MotifLimitFrame::MotifLimitFrame(LimitFrame::Delegate* delegate, int kind)
    : LimitFrame(delegate, kind), _impl(new Impl(this)) {
    // Done at construction so that the wheel has its turn size, home and callbacks before create()
    // or refresh() touches it.
    LimitEditingWidgetsUtil::setUpWheel(_impl->widgets.wheel, &_impl->wheelDelegate);
}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
MotifLimitFrame::~MotifLimitFrame() = default;

LimitFrame::Widgets& MotifLimitFrame::widgets() {
    return _impl->widgets;
}

const LimitFrame::Widgets& MotifLimitFrame::widgets() const {
    return _impl->widgets;
}

Widget MotifLimitFrame::create(Widget parent, const char* title, const KwArgList& extra) {
    // Kept as the field name that value() and weight() use in their input messages.
    _title = title;
    Impl::MotifWidgets& w = _impl->widgets;
    KwArgList frameArgs;
    frameArgs.add(XmNshadowType, XmSHADOW_ETCHED_IN);
    frameArgs.add(XmNmarginWidth, 5);
    frameArgs.add(XmNmarginHeight, 5);
    frameArgs.append(extra);
    const KtStr name = KwLabelToWidgetName(title) + "Frame";
    w.frameWidget = XmCreateFrame(parent, const_cast<char*>(name.chars()), frameArgs.args(),
                                  Cardinal(frameArgs.count()));

    KwArgList titleArgs;
    // The toggle is the frame's title child and not part of the form, so it stays clickable while
    // the form below is insensitive.
    titleArgs.add(XmNchildType, XmFRAME_TITLE_CHILD);
    titleArgs.add(XmNlabelString, XtArgVal(titleArgs.xmString(title)));
    if (isGuide()) {
        Widget label = XmCreateLabel(w.frameWidget, const_cast<char*>("toggle"), titleArgs.args(),
                                     Cardinal(titleArgs.count()));
        XtManageChild(label);
    } else {
        titleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
        w.enabledToggle = XmCreateToggleButton(w.frameWidget, const_cast<char*>("toggle"),
                                               titleArgs.args(), Cardinal(titleArgs.count()));
        XtAddCallback(w.enabledToggle, XmNvalueChangedCallback, Impl::enabledToggled, this);
        XtManageChild(w.enabledToggle);
    }

    w.form = XmCreateForm(w.frameWidget, const_cast<char*>("form"), nullptr, 0);
    // The frame itself is the client data for these handlers, each of which casts it back to
    // MotifLimitFrame; the wheel alone gets the wheel delegate.
    LimitEditingWidgetsUtil::createValueAndWeightRows(
        w.form, w.wheel, w.valueField, isGuide() ? nullptr : &w.weightToggle, w.weightField, this,
        Impl::activated, Impl::focusIn, Impl::focusOut, Impl::weightToggled);
    XtManageChild(w.form);
    // The form starts out matching the toggle, which is normally off until refresh() runs. A guide
    // has no toggle, so its form stays sensitive.
    if (!isGuide())
        XtSetSensitive(w.form, _impl->enabledState() == XmSET);
    XtManageChild(w.frameWidget);
    return w.frameWidget;
}

bool MotifLimitFrame::isEnabled() const {
    // An indeterminate toggle counts as not enabled; a caller that must treat disagreement apart
    // from off asks isEnabledMixed() too.
    return isGuide() || _impl->enabledState() == XmSET;
}

bool MotifLimitFrame::isEnabledMixed() const {
    return !isGuide() && _impl->enabledState() == XmINDETERMINATE;
}

bool MotifLimitFrame::value(float* out) const {
    if (!out || !_impl->widgets.valueField)
        return false;
    // A field reading "mixed" holds no number, so a caller asks isValueMixed() before parsing.
    return KwTextFieldGetFloat(_impl->widgets.valueField, _title.charsOrEmpty(), out, -FLT_MAX,
                               FLT_MAX);
}

bool MotifLimitFrame::hasWeight() const {
    // False for a guide, which has no weight toggle even though it has a weight field.
    return _impl->widgets.weightToggle && XmToggleButtonGetState(_impl->widgets.weightToggle);
}

bool MotifLimitFrame::weight(float* out) const {
    if (!out || !_impl->widgets.weightField)
        return false;
    return LimitEditingWidgetsUtil::readWeight(_impl->widgets.weightField, _title, out);
}

Widget MotifLimitFrame::frameWidget() const {
    return _impl->widgets.frameWidget;
}

Widget MotifLimitFrame::valueField() const {
    return _impl->widgets.valueField;
}

Widget MotifLimitFrame::enabledToggle() const {
    return _impl->widgets.enabledToggle;
}

Widget MotifLimitFrame::weightToggle() const {
    return _impl->widgets.weightToggle;
}

Widget MotifLimitFrame::weightField() const {
    return _impl->widgets.weightField;
}

KwThumbWheel& MotifLimitFrame::wheel() {
    return _impl->widgets.wheel;
}
