/*
 * Builds three dialogs that edit vectors as X, Y and Z text fields. VectorDialog and
 * EditGlobalConstDialog hold no numbers: their setters write to the fields, OK just checks them,
 * and the getters parse the text again. PointEditDialog instead keeps a point, which OK replaces
 * after its checks and which is shown once the fields exist. For the first two, the contents must
 * therefore be created before values are set.
 */
#include "dialogs/VectorDialogs.h"

#include "dialogs/DialogWidgets.h"
#include "dialogs/FormUtil.h"

#include <Xm/Form.h>
#include <Xm/TextF.h>

#include <cfloat>

#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwTextField.h"

namespace {

void showVector(Widget x, Widget y, Widget z, const KtPoint& v) {
    // Testing x is enough, because each dialog creates its three fields together.
    if (!x)
        return;
    KwTextFieldSetFloat(x, nullptr, v.x);
    KwTextFieldSetFloat(y, nullptr, v.y);
    KwTextFieldSetFloat(z, nullptr, v.z);
}

KtPoint vectorOrOrigin(Widget x, Widget y, Widget z) {
    KtPoint v;
    // Without fields the point is returned as its default constructor leaves it.
    if (x)
        FormUtil::readVectorQuietly(v, x, y, z);
    return v;
}

} // namespace

// ---- VectorDialog ----

VectorDialog::VectorDialog() : _padWidth(0), _x(nullptr), _y(nullptr), _z(nullptr) {}

VectorDialog::~VectorDialog() = default;

void VectorDialog::createContents(Widget contentForm) {
    // The row is built first and attached afterwards, because the helper takes no attachment
    // arguments; the four attachments make it fill the content form.
    Widget row = FormUtil::createXYZRow(_x, _y, _z, contentForm, "vec", _padWidth);
    KwArgList args;
    args.attachForm("LRTB");
    XtSetValues(row, args.args(), Cardinal(args.count()));
    for (Widget field : {_x, _y, _z})
        connect(field, XmNactivateCallback, &VectorDialog::_returnPressed, nullptr);
}

void VectorDialog::_returnPressed(XtPointer, XtPointer) {
    okPressed();
}

int VectorDialog::preOk() {
    KtPoint v;
    // The parsed vector is dropped: this call just decides whether OK goes on, and vector() reads
    // the fields again.
    return FormUtil::readVector(v, _x, "X", _y, "Y", _z, "Z") ? 1 : 0;
}

void VectorDialog::setVector(const KtPoint& v) {
    showVector(_x, _y, _z, v);
}

KtPoint VectorDialog::vector() const {
    return vectorOrOrigin(_x, _y, _z);
}

// ---- PointEditDialog ----

PointEditDialog::PointEditDialog()
    : _x(nullptr), _y(nullptr), _z(nullptr), _zeroRefused(false) {
    setButtons(2);
}

PointEditDialog::~PointEditDialog() = default;

void PointEditDialog::createContents(Widget contentForm) {
    Widget* const fields[] = {&_x, &_y, &_z};
    const char* const labelNames[] = {"x_label", "y_label", "z_label"};
    const char* const fieldNames[] = {"x_text", "y_text", "z_text"};
    const char* const labels[] = {"X:", "Y:", "Z:"};
    Widget before = nullptr;
    for (int i = 0; i < 3; ++i) {
        KwArgList labelArgs;
        labelArgs.attachForm("TB");
        // Each label hangs on the field before it. The first has none, so it is attached to the
        // form instead, and the last field is also tied to the form's right edge.
        AttachToWidgetOrForm(labelArgs, "L", before, 10);
        Widget label = CreateDialogLabel(contentForm, labelNames[i], labels[i], labelArgs);
        KwArgList fieldArgs;
        fieldArgs.attachForm(i == 2 ? "TBR" : "TB");
        fieldArgs.attachWidget("L", label, 10);
        fieldArgs.add(XmNwidth, 90);
        *fields[i] = CreateDialogTextField(contentForm, fieldNames[i], 0, fieldArgs);
        before = *fields[i];
    }
    // Shows a point that was set before the fields were created.
    _showPoint();
}

int PointEditDialog::preOk() {
    KtPoint p;
    if (!FormUtil::readVector(p, _x, "X Axis", _y, "Y Axis", _z, "Z Axis"))
        return 0;
    // Only a length of exactly 0 is refused, and only where the dialog was told to refuse it; a
    // very short direction passes.
    if (_zeroRefused && p.length() == 0) {
        KwReportError(dialogWidget(), ZeroDirectionMessage);
        return 0;
    }
    // A refused entry never gets here, so the earlier point survives a failed OK.
    _point = p;
    return 1;
}

void PointEditDialog::setPoint(const KtPoint& p) {
    _point = p;
    _showPoint();
}

void PointEditDialog::_showPoint() {
    showVector(_x, _y, _z, _point);
}

// ---- EditGlobalConstDialog ----

EditGlobalConstDialog::EditGlobalConstDialog()
    : _local{nullptr, nullptr, nullptr}, _global{nullptr, nullptr, nullptr}, _weight(nullptr) {}

EditGlobalConstDialog::~EditGlobalConstDialog() = default;

void EditGlobalConstDialog::createContents(Widget contentForm) {
    // The parts are stacked by attachment: the global frame takes the local frame as its upper
    // neighbour, and the weight box hangs 10 below the global frame. The order of creation must
    // stay, since each needs the widget above it.
    Widget localFrame = FormUtil::createXYZFrame(_local[0], _local[1], _local[2], contentForm,
                                                 "local", "Local", nullptr);
    Widget globalFrame = FormUtil::createXYZFrame(_global[0], _global[1], _global[2],
                                                  contentForm, "global", "Global", localFrame);
    KwArgList boxArgs;
    boxArgs.attachForm("LR");
    boxArgs.attachWidget("T", globalFrame, 10);
    _weightBox.create(contentForm, "weightSB", boxArgs);
    FormUtil::createLabeledTextField(_weight, _weightBox.form(), "weight", "Weight:", KwArgList());
    _weightBox.manage();
    for (Widget field : {_local[0], _local[1], _local[2], _global[0], _global[1], _global[2],
                         _weight})
        connect(field, XmNactivateCallback, &EditGlobalConstDialog::_returnPressed, nullptr);
}

void EditGlobalConstDialog::_returnPressed(XtPointer, XtPointer) {
    okPressed();
}

int EditGlobalConstDialog::preOk() {
    KtPoint local, global;
    float weight = 0;
    // Reading stops at the first part that fails, so later fields are not examined until the
    // earlier ones parse.
    if (!FormUtil::readVector(local, _local[0], "Local X", _local[1], "Local Y", _local[2],
                              "Local Z") ||
        !FormUtil::readVector(global, _global[0], "Global X", _global[1], "Global Y",
                              _global[2], "Global Z") ||
        !KwTextFieldGetFloat(_weight, "Weight", &weight, -FLT_MAX, FLT_MAX))
        return 0;
    // One refusal is reported at a time, the vectors before the weight. The weight test is a
    // negation, so 0, negative numbers and NaN are all refused.
    const char* refusal = nullptr;
    if (local.length() == 0 || global.length() == 0)
        refusal = "The vectors must not have zero length.";
    else if (!(weight > 0))
        refusal = "The weight must be positive.";
    if (refusal) {
        KwReportError(dialogWidget(), refusal);
        return 0;
    }
    return 1;
}

void EditGlobalConstDialog::setLocal(const KtPoint& v) {
    // Nothing is remembered here: before the fields exist the vector is simply lost.
    showVector(_local[0], _local[1], _local[2], v);
}

void EditGlobalConstDialog::setGlobal(const KtPoint& v) {
    showVector(_global[0], _global[1], _global[2], v);
}

void EditGlobalConstDialog::setWeight(float weight) {
    if (_weight)
        KwTextFieldSetFloat(_weight, nullptr, weight);
}

KtPoint EditGlobalConstDialog::local() const {
    return vectorOrOrigin(_local[0], _local[1], _local[2]);
}

KtPoint EditGlobalConstDialog::global() const {
    return vectorOrOrigin(_global[0], _global[1], _global[2]);
}

float EditGlobalConstDialog::weight() const {
    float weight = 0;
    // The result is put back to 0 after a failed parse, so it does not depend on what the call
    // left behind. A caller may thus see 0, which OK itself would refuse.
    if (_weight && !KwTextFieldGetFloat(_weight, nullptr, &weight, -FLT_MAX, FLT_MAX))
        weight = 0;
    return weight;
}
