/*
 * Edits the upper limit, lower limit and guide of several system variables at once. setSysVars
 * copies the variables, and everything after that works on the copies. Through FrameDelegate the
 * three frames read what the copies have in common and write changes to all of them. On OK and
 * Apply, validate reads the frames, checks the order of the values and stores them in the copies.
 * Previews go to the owner's callback as ids with a value, and OK and Cancel both finish with a
 * preview of 0.
 */
#include "dialogs/EditLimitsDialog.h"

#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"

namespace {

// Any kind but UpperLimit is taken as the lower limit, so callers must deal with Guide before they
// ask.
bool hasLimit(const SysVar& v, int kind) {
    return kind == LimitFrame::UpperLimit ? v.hasUpper() : v.hasLower();
}

void setLimitEnabled(SysVar& v, int kind, bool on) {
    if (kind == LimitFrame::UpperLimit)
        v.setUpperEnabled(on);
    else
        v.setLowerEnabled(on);
}

float limitValue(const SysVar& v, int kind) {
    switch (kind) {
    case LimitFrame::UpperLimit:
        return v.upper;
    case LimitFrame::LowerLimit:
        return v.lower;
    default:
        return v.guideValue;
    }
}

// Storing a bound also turns that limit on. Code that wants a limit to stay off must therefore not
// store a value in it.
void setLimitValue(SysVar& v, int kind, float value) {
    switch (kind) {
    case LimitFrame::UpperLimit:
        v.upper = value;
        v.setUpperEnabled(true);
        break;
    case LimitFrame::LowerLimit:
        v.lower = value;
        v.setLowerEnabled(true);
        break;
    default:
        v.guideValue = value;
    }
}

KtNullable<float> limitWeight(const SysVar& v, int kind) {
    switch (kind) {
    case LimitFrame::UpperLimit:
        return v.upperLimitWeight();
    case LimitFrame::LowerLimit:
        return v.lowerLimitWeight();
    default:
        return v.guideWeight;
    }
}

void setLimitWeight(SysVar& v, int kind, const KtNullable<float>& w) {
    switch (kind) {
    case LimitFrame::UpperLimit:
        v.setUpperLimitWeight(w);
        break;
    case LimitFrame::LowerLimit:
        v.setLowerLimitWeight(w);
        break;
    // A null weight clears a limit's weight, but it leaves the guide's weight as it was.
    default:
        if (!w.isNull)
            v.guideWeight = w.value;
    }
}

// The common value of all copies: the first when every one equals it (a NaN differs from
// everything), null otherwise or without copies.
template <class Get> KtNullable<float> common(const KtArray<SysVar>& copies, Get get) {
    if (copies.count() == 0)
        return KtNullable<float>();
    const KtNullable<float> first = get(copies[0]);
    // Null covers two cases, copies that all lack the value and copies that differ. Callers that
    // need to tell them apart ask hasWeight as well.
    if (first.isNull)
        return first;
    // The loop starts at 0 on purpose: comparing the first value with itself is what catches a NaN
    // there. Values 2, 2, 2 give 2, while 2, 2, 3 give null.
    for (int i = 0; i < copies.count(); ++i) {
        const KtNullable<float> v = get(copies[i]);
        if (v.isNull || !(v.value == first.value))
            return KtNullable<float>();
    }
    return first;
}

} // namespace

// ---- FrameDelegate ----

EditLimitsDialog::FrameDelegate::FrameDelegate(EditLimitsDialog* d)
    : dialog(d), upper(this, LimitFrame::UpperLimit), lower(this, LimitFrame::LowerLimit),
      guide(this, LimitFrame::Guide) {}

EditLimitsDialog::FrameDelegate::~FrameDelegate() = default;

void EditLimitsDialog::FrameDelegate::preview(float value) {
    dialog->preview(value);
}

// Copies whose limit was off get it turned on as well, through setLimitValue.
void EditLimitsDialog::FrameDelegate::setValue(int kind, float value) {
    KtArray<SysVar>& copies = dialog->_copies;
    for (int i = 0; i < copies.count(); ++i)
        setLimitValue(copies[i], kind, value);
}

// True as soon as one copy has the limit. Together with isEnabledInAll this separates three
// states: for one copy on and one off, this gives true and isEnabledInAll false, which means the
// copies disagree.
bool EditLimitsDialog::FrameDelegate::isEnabled(int kind) const {
    const KtArray<SysVar>& copies = dialog->_copies;
    if (kind == LimitFrame::Guide)
        return copies.count() > 0;
    for (int i = 0; i < copies.count(); ++i)
        if (hasLimit(copies[i], kind))
            return true;
    return false;
}

bool EditLimitsDialog::FrameDelegate::isEnabledInAll(int kind) const {
    const KtArray<SysVar>& copies = dialog->_copies;
    // Without this test the loop below would report true for an empty set.
    if (copies.count() == 0)
        return false;
    if (kind == LimitFrame::Guide)
        return true;
    for (int i = 0; i < copies.count(); ++i)
        if (!hasLimit(copies[i], kind))
            return false;
    return true;
}

// The stored number counts even where the limit is off, so a switched-off copy with another number
// makes the result null.
KtNullable<float> EditLimitsDialog::FrameDelegate::value(int kind) const {
    return common(dialog->_copies,
                  [kind](const SysVar& v) { return KtNullable<float>(limitValue(v, kind)); });
}

// One weighted copy is enough. With weights 1 and null this is true while weight returns null,
// which marks a disagreement.
bool EditLimitsDialog::FrameDelegate::hasWeight(int kind) const {
    const KtArray<SysVar>& copies = dialog->_copies;
    for (int i = 0; i < copies.count(); ++i)
        if (!limitWeight(copies[i], kind).isNull)
            return true;
    return false;
}

KtNullable<float> EditLimitsDialog::FrameDelegate::weight(int kind) const {
    return common(dialog->_copies, [kind](const SysVar& v) { return limitWeight(v, kind); });
}

// The guide has no on/off state, and setLimitEnabled would take its kind for the lower limit.
void EditLimitsDialog::FrameDelegate::setEnabled(int kind, bool on) {
    if (kind == LimitFrame::Guide)
        return;
    KtArray<SysVar>& copies = dialog->_copies;
    for (int i = 0; i < copies.count(); ++i)
        setLimitEnabled(copies[i], kind, on);
}

void EditLimitsDialog::FrameDelegate::setWeight(int kind, float weight) {
    KtArray<SysVar>& copies = dialog->_copies;
    for (int i = 0; i < copies.count(); ++i)
        setLimitWeight(copies[i], kind, weight);
}

void EditLimitsDialog::FrameDelegate::clearWeight(int kind) {
    if (kind == LimitFrame::Guide)
        return;
    KtArray<SysVar>& copies = dialog->_copies;
    for (int i = 0; i < copies.count(); ++i)
        setLimitWeight(copies[i], kind, KtNullable<float>());
}

bool EditLimitsDialog::FrameDelegate::hasVariables() const {
    return dialog->_copies.count() > 0;
}

// ---- EditLimitsDialog ----

EditLimitsDialog::EditLimitsDialog() : _frames(new FrameDelegate(this)), _previewCallback(nullptr) {}

EditLimitsDialog::~EditLimitsDialog() = default;

void EditLimitsDialog::refresh() {
    _frames->upper.refresh();
    _frames->lower.refresh();
    _frames->guide.refresh();
}

// The callback gets the ids of all copies and one value for them, and it is not called when there
// is nothing to preview.
void EditLimitsDialog::preview(float value) {
    if (!_previewCallback || _copies.count() == 0)
        return;
    KtDArray<int> ids;
    for (int i = 0; i < _copies.count(); ++i)
        ids.append(_copies[i].id);
    _previewCallback(this, previewUserData(), ids, value);
}

void EditLimitsDialog::setSysVars(const KtDArray<SysVar*>& vars) {
    _copies.resize(0);
    _copies.resize(vars.count());
    // Copies by value, so the pointers must be non-null but are not kept after this call.
    for (int i = 0; i < vars.count(); ++i)
        _copies[i] = *vars[i];
    // A hidden dialog can wait, since MotifEditLimitsDialog::show refreshes the frames itself.
    if (isShown())
        refresh();
}

// ---- MotifEditLimitsDialog ----

MotifEditLimitsDialog::MotifEditLimitsDialog() {
    setButtons(4);
}

MotifEditLimitsDialog::~MotifEditLimitsDialog() = default;

// The frames are created from top to bottom, because each one is attached to the widget above it.
// Only the guide is attached to the form's bottom.
void MotifEditLimitsDialog::createContents(Widget contentForm) {
    FrameDelegate& f = frames();
    KwArgList upperArgs;
    upperArgs.attachForm("TLR");
    Widget upper = f.upper.create(contentForm, "Upper Limit", upperArgs);
    KwArgList lowerArgs;
    lowerArgs.attachWidget("T", upper, 10);
    lowerArgs.attachForm("LR");
    Widget lower = f.lower.create(contentForm, "Lower Limit", lowerArgs);
    KwArgList guideArgs;
    guideArgs.attachWidget("T", lower, 0);
    guideArgs.attachForm("LRB");
    f.guide.create(contentForm, "Guide", guideArgs);
}

void MotifEditLimitsDialog::show() {
    refresh();
    KwDialog<MotifEditLimitsDialog>::show();
}

// The preview is reset only after the check has passed; a refused OK leaves it as it is.
int MotifEditLimitsDialog::preOk() {
    if (!validate())
        return 0;
    preview(0);
    return 1;
}

// Apply checks and stores like OK but does not reset the preview.
int MotifEditLimitsDialog::preApply() {
    return validate() ? 1 : 0;
}

int MotifEditLimitsDialog::preCancel() {
    preview(0);
    return 1;
}

// One limit frame. Off: the limit goes off in every copy. On: a typed value (not "mixed")
// goes into every copy and is the bound for the order checks. Indeterminate (the copies
// disagree and the user left it so): each copy keeps its on/off state, and the typed value
// and weight reach only the copies that have the limit on.
bool MotifEditLimitsDialog::_validateLimit(MotifLimitFrame& frame, KtNullable<float>* bound) {
    KtArray<SysVar>& copies = sysVars();
    const int kind = frame.kind();
    // A mixed state takes precedence over the frame's plain on/off answer, so mixed copies are not
    // all switched off below.
    const bool onlyEnabled = frame.isEnabledMixed();
    if (!frame.isEnabled() && !onlyEnabled) {
        for (int i = 0; i < copies.count(); ++i)
            setLimitEnabled(copies[i], kind, false);
        // The bound stays null here, so a limit that is off takes no part in the order checks.
        return true;
    }
    // setLimitValue turns limits on, but in the mixed case it runs only for copies that are on
    // already. The weight loops below therefore reach the same copies as the value loop.
    auto applies = [&](const SysVar& v) { return !onlyEnabled || hasLimit(v, kind); };
    // A mixed value leaves the copies' own numbers alone and the bound null.
    if (!frame.isValueMixed()) {
        float v = 0;
        if (!frame.value(&v))
            return false;
        for (int i = 0; i < copies.count(); ++i)
            if (applies(copies[i]))
                setLimitValue(copies[i], kind, v);
        *bound = v;
    }
    // No weight in the frame clears it in the copies; a mixed weight skips both branches and keeps
    // each copy's own.
    if (!frame.hasWeight()) {
        for (int i = 0; i < copies.count(); ++i)
            if (applies(copies[i]))
                setLimitWeight(copies[i], kind, KtNullable<float>());
    } else if (!frame.isWeightMixed()) {
        float w = 0;
        if (!frame.weight(&w))
            return false;
        for (int i = 0; i < copies.count(); ++i)
            if (applies(copies[i]))
                setLimitWeight(copies[i], kind, w);
    }
    return true;
}

// The limits come first, because the guide is checked against the bounds they deliver.
bool MotifEditLimitsDialog::validate() {
    FrameDelegate& f = frames();
    KtArray<SysVar>& copies = sysVars();
    KtNullable<float> upper, lower;
    if (!_validateLimit(f.upper, &upper) || !_validateLimit(f.lower, &lower))
        return false;
    // Both bounds must be known for this check: a lower limit of 6 with an upper limit of 5 is
    // refused, but if either is off or mixed nothing is compared.
    if (!upper.isNull && !lower.isNull && lower.value > upper.value) {
        KwReportError(dialogWidget(), "The upper limit must be higher than the lower limit.");
        return false;
    }
    // With a mixed guide value the copies keep their own guides, and these are not compared with
    // the bounds.
    if (!f.guide.isValueMixed()) {
        float g = 0, w = 0;
        if (!f.guide.value(&g))
            return false;
        // A weight that reads "mixed" differs between the copies, so it is not 0 in all of
        // them: a guide outside the bounds is refused rather than moved.
        const bool weightMixed = f.guide.isWeightMixed();
        if (!weightMixed && !f.guide.weight(&w))
            return false;
        // The weight decides what happens to a guide outside the bounds. With limits 2 and 10 and
        // a guide of 12, weight 0 moves the guide to 10, while weight 1 shows the message and
        // stops.
        const bool weighted = weightMixed || w != 0;
        if (!upper.isNull && g > upper.value) {
            if (weighted) {
                KwReportError(dialogWidget(), "The guide value must not be above the upper limit.");
                return false;
            }
            g = upper.value;
        }
        // A guide just moved down to the upper limit cannot fail here, because the bounds were
        // found to be in order above.
        if (!lower.isNull && g < lower.value) {
            if (weighted) {
                KwReportError(dialogWidget(), "The guide value must not be below the lower limit.");
                return false;
            }
            g = lower.value;
        }
        for (int i = 0; i < copies.count(); ++i)
            copies[i].guideValue = g;
    }
    // The weight is read again because the block above is skipped for a mixed guide value, and the
    // weight must be stored in that case too.
    if (!f.guide.isWeightMixed()) {
        float w = 0;
        if (!f.guide.weight(&w))
            return false;
        for (int i = 0; i < copies.count(); ++i)
            copies[i].guideWeight = w;
    }
    return true;
}
