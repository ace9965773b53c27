/*
 * Edits the limit pair and the guide value and weight that override scaling for one system
 * variable. The dialog keeps the data in _limits and _guide: _refresh() copies these records into
 * the widgets, and validate() parses the widgets back into them on OK and Apply. Focus changes and
 * edits in the rows reach preview() through static callbacks or small delegate objects, and
 * preview() passes them on with the variable's id. Widgets exist only after createContents(), so
 * code that may run earlier tests a widget pointer first.
 */
#include "dialogs/MotifEditScaleLimitsDialog.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cfloat>

#include "toolkit/KtTextValidator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

// The rows get these both when a limit is shown and when it is read back, so each side has one
// fixed number for "no limit": positive for the upper, negative for the lower.
const float unboundedUpper = KhScaleDefData::kUnbounded;
const float unboundedLower = -KhScaleDefData::kUnbounded;

// A framed group with a title toggle, as both groups of the dialog are.
Widget titledFrame(Widget parent, const char* title, const KwArgList& extra, Widget* toggle,
                   XtCallbackProc toggled, XtPointer clientData) {
    KwArgList frameArgs;
    frameArgs.add(XmNmarginHeight, 9);
    frameArgs.add(XmNmarginWidth, 9);
    frameArgs.add(XmNshadowType, XmSHADOW_ETCHED_IN);
    frameArgs.append(extra);
    // The widget name comes from the title, so changing a title also renames the frame: "Override
    // Guide During Scaling" gives "overrideGuideDuringScalingFrame".
    const KtStr name = KwLabelToWidgetName(title) + "Frame";
    Widget frame = XmCreateFrame(parent, const_cast<char*>(name.chars()), frameArgs.args(),
                                 Cardinal(frameArgs.count()));
    KwArgList toggleArgs;
    toggleArgs.add(XmNlabelString, XtArgVal(toggleArgs.xmString(title)));
    // Makes the toggle the frame's title, which leaves the work area free for the form that the
    // caller adds.
    toggleArgs.add(XmNchildType, XmFRAME_TITLE_CHILD);
    toggleArgs.add(XmNchildHorizontalAlignment, XmALIGNMENT_CENTER);
    toggleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    *toggle = XmCreateToggleButton(frame, const_cast<char*>("titleToggle"), toggleArgs.args(),
                                   Cardinal(toggleArgs.count()));
    XtAddCallback(*toggle, XmNvalueChangedCallback, toggled, clientData);
    XtManageChild(*toggle);
    // The frame is returned unmanaged; the caller fills it first and then manages it.
    return frame;
}

} // namespace

// ---- MotifGuideFrameWidgets ----

MotifGuideFrameWidgets::MotifGuideFrameWidgets(Client* client)
    : _delegate(this), _frame(nullptr), _titleToggle(nullptr), _form(nullptr),
      _valueField(nullptr), _weightField(nullptr), _client(client) {
    // The wheel is set up with the address of _delegate, and _delegate points back to this object,
    // so the object must stay at one address.
    LimitEditingWidgetsUtil::setUpWheel(_wheel, &_delegate);
}

// Only clears the pointers; no widget is destroyed here.
MotifGuideFrameWidgets::~MotifGuideFrameWidgets() {
    _frame = _titleToggle = _form = _valueField = _weightField = nullptr;
    _client = nullptr;
}

void MotifGuideFrameWidgets::LimitEditingWidgetsDelegate::focusValueField() {
    if (guide->_valueField)
        XmProcessTraversal(guide->_valueField, XmTRAVERSE_CURRENT);
}

// A null value empties the field instead of showing a number.
void MotifGuideFrameWidgets::LimitEditingWidgetsDelegate::showValue(const KtNullable<float>& v) {
    if (guide->_valueField)
        KwTextFieldSetString(guide->_valueField,
                             v.isNull ? "" : KtFormatFloat(nullptr, v.value).chars());
}

// The toggle widget itself holds the state, with no copy kept here; before create() the answer is
// false.
bool MotifGuideFrameWidgets::isOverride() const {
    return _titleToggle && XmToggleButtonGetState(_titleToggle);
}

// The bounds let every finite float through, so only text that fails to parse, or a field not yet
// created, gives false.
bool MotifGuideFrameWidgets::guideValue(const KtStr& fieldName, float& out) const {
    return _valueField &&
           KwTextFieldGetFloat(_valueField, fieldName.chars(), &out, -FLT_MAX, FLT_MAX);
}

bool MotifGuideFrameWidgets::guideWeight(const KtStr& fieldName, float& out) const {
    return _weightField &&
           KwTextFieldGetFloat(_weightField, fieldName.chars(), &out, -FLT_MAX, FLT_MAX);
}

Widget MotifGuideFrameWidgets::create(Widget parent, const KwArgList& extra) {
    _frame = titledFrame(parent, "Override Guide During Scaling", extra, &_titleToggle, _toggled,
                         this);
    // The form is a child of the frame beside the title toggle, so greying it locks the rows but
    // leaves the switch usable.
    _form = XmCreateForm(_frame, const_cast<char*>("form"), nullptr, 0);
    KwArgList springArgs;
    springArgs.attachForm("LR");
    _springBox.setVertical(true);
    _springBox.create(_form, "springBox", springArgs);
    Widget innerForm = XmCreateForm(_springBox.form(), const_cast<char*>("innerForm"), nullptr, 0);
    // The rows receive this object as client data, which the static callbacks cast back to
    // MotifGuideFrameWidgets; passing another pointer here would break those casts.
    LimitEditingWidgetsUtil::createValueAndWeightRows(innerForm, _wheel, _valueField, nullptr,
                                                      _weightField, this, _activated, _focusIn,
                                                      _focusOut, nullptr);
    XtManageChild(innerForm);
    _springBox.manage();
    // _toggled runs only on a change, so the starting sensitivity has to be copied from the toggle
    // by hand.
    XtSetSensitive(_form, XmToggleButtonGetState(_titleToggle));
    XtManageChild(_form);
    XtManageChild(_frame);
    return _frame;
}

void MotifGuideFrameWidgets::show(float value, float weight) {
    if (!_valueField)
        return;
    KwTextFieldSetFloat(_valueField, nullptr, value);
    const int units = LimitEditingWidgetsUtil::wheelUnits(value);
    LimitEditingWidgetsUtil::setWheelPosition(_wheel, units);
    // Home follows the loaded value, so the wheel's rest position is the record last shown, not
    // zero.
    _wheel.homeValue = units;
    KwTextFieldSetFloat(_weightField, nullptr, weight);
}

void MotifGuideFrameWidgets::_toggled(Widget, XtPointer clientData, XtPointer callData) {
    MotifGuideFrameWidgets* guide = static_cast<MotifGuideFrameWidgets*>(clientData);
    XtSetSensitive(guide->_form, static_cast<XmToggleButtonCallbackStruct*>(callData)->set == XmSET);
}

// Text that does not parse leaves the wheel and the preview as they were. A good value moves the
// wheel and is previewed, but home stays put and the guide record is not written; validate() reads
// the field later.
void MotifGuideFrameWidgets::_activated(Widget, XtPointer clientData, XtPointer) {
    MotifGuideFrameWidgets* guide = static_cast<MotifGuideFrameWidgets*>(clientData);
    float v = 0;
    if (!guide->guideValue("Guide Value", v))
        return;
    LimitEditingWidgetsUtil::setWheelPosition(guide->_wheel, LimitEditingWidgetsUtil::wheelUnits(v));
    guide->_client->preview(v);
}

// Starts the preview with the number already in the field. Text that does not parse counts as 0,
// the value that ends a preview.
void MotifGuideFrameWidgets::_focusIn(Widget, XtPointer clientData, XtPointer) {
    MotifGuideFrameWidgets* guide = static_cast<MotifGuideFrameWidgets*>(clientData);
    float v = 0;
    if (!KwTextFieldGetFloat(guide->_valueField, nullptr, &v, -FLT_MAX, FLT_MAX))
        v = 0;
    guide->_client->preview(v);
}

void MotifGuideFrameWidgets::_focusOut(Widget, XtPointer clientData, XtPointer) {
    static_cast<MotifGuideFrameWidgets*>(clientData)->_client->preview(0);
}

// ---- MotifEditScaleLimitsDialog ----

struct MotifEditScaleLimitsDialog::Impl {
    struct MotifWidgets {
        // The guide row's client: previews through the dialog and stores the wheel's value.
        struct GuideWidgetsClient final : MotifGuideFrameWidgets::Client {
            explicit GuideWidgetsClient(MotifEditScaleLimitsDialog* d) : dialog(d) {}
            void preview(float v) override { dialog->preview(v); }
            // Goes straight into the guide record without waiting for OK or Apply; with the guide
            // switch on, validate() later writes the field's number over it.
            void setGuideValue(float v) override { dialog->_guide.value = v; }
            MotifEditScaleLimitsDialog* dialog;
        };
        explicit MotifWidgets(MotifEditScaleLimitsDialog* d) : client(d), guide(&client) {}
        GuideWidgetsClient client;
        MotifGuideFrameWidgets guide;
    };

    // Runs while the dialog's _impl is still unset, so the members built here may store the dialog
    // pointer but must not call the dialog.
    explicit Impl(MotifEditScaleLimitsDialog* d) : dialog(d), widgets(d) {}

    static void limitsToggled(Widget, XtPointer clientData, XtPointer callData);
    static void rowFocus(ScaleLimitRow* row, void* userData);
    static void rowValue(ScaleLimitRow* row, void* userData, float value);
    // Changes the rows only. _limits keeps its numbers, which lets limitsToggled() bring them back
    // when the switch goes on again.
    void showUnbounded() {
        upper.setValue(KhScaleDefData::ScaleFloat(unboundedUpper), unboundedUpper);
        lower.setValue(KhScaleDefData::ScaleFloat(unboundedLower), unboundedLower);
    }

    MotifEditScaleLimitsDialog* dialog;
    ScaleLimitRow upper;
    ScaleLimitRow lower;
    Widget limitsToggle = nullptr;
    Widget limitsForm = nullptr;
    MotifWidgets widgets;
    PreviewCallback previewCallback = nullptr;
};

// Switching on fills the rows from the record, and switching off shows them as unbounded. Row text
// typed since the last successful validate() is therefore lost when the switch goes off and on.
void MotifEditScaleLimitsDialog::Impl::limitsToggled(Widget, XtPointer clientData,
                                                     XtPointer callData) {
    MotifEditScaleLimitsDialog* dialog = static_cast<MotifEditScaleLimitsDialog*>(clientData);
    Impl& impl = *dialog->_impl;
    if (static_cast<XmToggleButtonCallbackStruct*>(callData)->set == XmSET) {
        XtSetSensitive(impl.limitsForm, True);
        impl.upper.setValue(dialog->_limits.upper, unboundedUpper);
        impl.lower.setValue(dialog->_limits.lower, unboundedLower);
    } else {
        impl.showUnbounded();
        XtSetSensitive(impl.limitsForm, False);
    }
}

// Serves both gaining and losing the focus: a row that has it previews its text, and one that lost
// it sends 0 to end the preview.
void MotifEditScaleLimitsDialog::Impl::rowFocus(ScaleLimitRow* row, void* userData) {
    static_cast<MotifEditScaleLimitsDialog*>(userData)->preview(row->hasFocus() ? row->textValue()
                                                                                : 0.0f);
}

void MotifEditScaleLimitsDialog::Impl::rowValue(ScaleLimitRow*, void* userData, float value) {
    static_cast<MotifEditScaleLimitsDialog*>(userData)->preview(value);
}

MotifEditScaleLimitsDialog::MotifEditScaleLimitsDialog() : _impl(new Impl(this)) {
    // -1 means no variable is loaded. Until setLimits() brings another id, preview() sends nothing
    // and _refresh() greys both switches.
    _limits.sysVarId = -1;
    setButtons(4);
    // The rows take their callbacks before createContents() builds their widgets; the dialog
    // passed here is what rowFocus() and rowValue() cast userData back to.
    _impl->upper.setCallbacks(Impl::rowFocus, Impl::rowValue, this);
    _impl->lower.setCallbacks(Impl::rowFocus, Impl::rowValue, this);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it.
MotifEditScaleLimitsDialog::~MotifEditScaleLimitsDialog() = default;

void MotifEditScaleLimitsDialog::setPreviewCallback(PreviewCallback callback) {
    _impl->previewCallback = callback;
}

// The single way out to the owner for both limit rows and the guide row. With no variable loaded
// even the closing 0 is held back.
void MotifEditScaleLimitsDialog::preview(float value) {
    if (_impl->previewCallback && _limits.sysVarId != -1)
        _impl->previewCallback(this, userData(), _limits.sysVarId, value);
}

void MotifEditScaleLimitsDialog::createContents(Widget contentForm) {
    Impl& impl = *_impl;
    Widget limitsFrame = titledFrame(contentForm, "Override Limits During Scaling", KwArgList(),
                                     &impl.limitsToggle, Impl::limitsToggled, this);
    impl.limitsForm = XmCreateForm(limitsFrame, const_cast<char*>("form"), nullptr, 0);
    KwArgList upperArgs;
    upperArgs.attachForm("TLR");
    impl.upper.create(impl.limitsForm, "Upper Limit", upperArgs);
    impl.upper.manage();
    KwArgList lowerArgs;
    // The lower row hangs from the upper row's frame, so the upper row must be created first; the
    // guide frame depends on the limits frame in the same way.
    lowerArgs.attachWidgetNoOffset("T", impl.upper.frame());
    lowerArgs.attachForm("BLR");
    impl.lower.create(impl.limitsForm, "Lower Limit", lowerArgs);
    impl.lower.manage();
    XtManageChild(impl.limitsForm);
    XtManageChild(limitsFrame);

    KwArgList guideArgs;
    guideArgs.attachWidgetNoOffset("T", limitsFrame);
    guideArgs.attachForm("LR");
    impl.widgets.guide.create(contentForm, guideArgs);

    // Both switches start off and no toggle callback has run yet, so the matching "off" look is
    // set here directly.
    impl.showUnbounded();
    XtSetSensitive(impl.limitsForm, False);
}

void MotifEditScaleLimitsDialog::_refresh() {
    Impl& impl = *_impl;
    // The limits toggle is the first widget createContents() makes, so its null pointer stands for
    // all the others.
    if (!impl.limitsToggle)
        return;
    const bool loaded = _limits.sysVarId != -1;
    // Only the title toggles are greyed; their on or off state stays as the owner set it.
    XtSetSensitive(impl.limitsToggle, loaded);
    XtSetSensitive(impl.widgets.guide.titleToggle(), loaded);
    impl.upper.setValue(_limits.upper, unboundedUpper);
    impl.lower.setValue(_limits.lower, unboundedLower);
    impl.widgets.guide.show(_guide.value, _guide.weight);
}

void MotifEditScaleLimitsDialog::show() {
    _refresh();
    KwDialog<MotifEditScaleLimitsDialog>::show();
}

// Also replaces the variable id, so this call loads or unloads the variable. While the dialog is
// hidden only the record changes, and show() carries it into the widgets.
void MotifEditScaleLimitsDialog::setLimits(const KhScaleDefData::LimitOverride_t& limits) {
    _limits = limits;
    if (isShown())
        _refresh();
}

void MotifEditScaleLimitsDialog::setGuide(const KhScaleDefData::SysVarGuideOverride& guide) {
    _guide = guide;
    if (isShown())
        _refresh();
}

bool MotifEditScaleLimitsDialog::isLimitsOverride() const {
    return _impl->limitsToggle && XmToggleButtonGetState(_impl->limitsToggle);
}

bool MotifEditScaleLimitsDialog::isGuideOverride() const {
    return _impl->widgets.guide.isOverride();
}

// The last argument asks Motif to run the callback, which refills the rows and sets their
// sensitivity. Before createContents() the request is dropped, not remembered, so the owner must
// set the switch after the widgets exist.
void MotifEditScaleLimitsDialog::setLimitsOverride(bool on) {
    if (_impl->limitsToggle)
        XmToggleButtonSetState(_impl->limitsToggle, on, True);
}

void MotifEditScaleLimitsDialog::setGuideOverride(bool on) {
    if (_impl->widgets.guide.titleToggle())
        XmToggleButtonSetState(_impl->widgets.guide.titleToggle(), on, True);
}

int MotifEditScaleLimitsDialog::preOk() {
    return validate() ? 1 : 0;
}

int MotifEditScaleLimitsDialog::preApply() {
    return validate() ? 1 : 0;
}

// Skips validate(), so an entry that does not parse cannot block Cancel.
int MotifEditScaleLimitsDialog::preCancel() {
    preview(0);
    return 1;
}

bool MotifEditScaleLimitsDialog::validate() {
    Impl& impl = *_impl;
    // Messages are collected after each row, so a bad upper limit is reported by itself before the
    // lower one is read.
    const KhScaleDefData::ScaleFloat upper = impl.upper.value(unboundedUpper);
    if (KwReportGlobalMessages(dialogWidget()))
        return false;
    const KhScaleDefData::ScaleFloat lower = impl.lower.value(unboundedLower);
    if (KwReportGlobalMessages(dialogWidget()))
        return false;
    // The scale definition file holds measured constants numbered from 1; 0 is a plain value.
    if (upper.measuredId < 0 || lower.measuredId < 0) {
        KwReportError(dialogWidget(), "A measured constant ID cannot be below 0.");
        return false;
    }
    // The order is checked only between two plain numbers, because a measured constant's value is
    // not known here. Lower 5 with upper 2 is refused, but the same pair passes if the upper limit
    // has measured ID 1.
    if (upper.measuredId == 0 && lower.measuredId == 0 && lower.value > upper.value) {
        KwReportError(dialogWidget(), "The upper limit must be higher than the lower limit.");
        return false;
    }
    // The rows as shown; the offsets are not kept.
    _limits.upper = KhScaleDefData::ScaleFloat(upper.value, 0.0f, upper.measuredId);
    _limits.lower = KhScaleDefData::ScaleFloat(lower.value, 0.0f, lower.measuredId);
    MotifGuideFrameWidgets& guide = impl.widgets.guide;
    // With the guide switch off its fields are not parsed, so leftover text there cannot block OK,
    // and _guide stays as it is.
    if (guide.isOverride()) {
        float value = 0;
        if (!guide.guideValue("Guide Value", value))
            return false;
        _guide.value = value;
        // Any float, negative ones too: the scale definition keeps the guide weight as given.
        float weight = 0;
        if (!guide.guideWeight("Guide Weight", weight))
            return false;
        _guide.weight = weight;
    }
    // Reached only when all checks pass; a refused entry returns earlier and leaves the preview
    // running.
    preview(0);
    return true;
}

// The row lives inside _impl, so the reference is valid as long as the dialog is.
ScaleLimitRow& MotifEditScaleLimitsDialog::upperRow() {
    return _impl->upper;
}

ScaleLimitRow& MotifEditScaleLimitsDialog::lowerRow() {
    return _impl->lower;
}

MotifGuideFrameWidgets& MotifEditScaleLimitsDialog::guideRow() {
    return _impl->widgets.guide;
}

// Null until createContents() has run, as is limitsForm().
Widget MotifEditScaleLimitsDialog::limitsToggle() const {
    return _impl->limitsToggle;
}

Widget MotifEditScaleLimitsDialog::limitsForm() const {
    return _impl->limitsForm;
}
