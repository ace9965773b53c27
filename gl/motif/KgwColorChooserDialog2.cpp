/*
 * Builds a Motif dialog that shows one colour in several ways: a hexagon, three component ramps,
 * six text fields and a swatch, with a second swatch to store a colour. The hexagon holds the
 * colour that is read back. A change from a ramp or component field goes through componentChanged,
 * one from the hexagon or a packed colour through hexagonChanged; both recompute the ramp stops
 * and end in showColor. User callbacks run after that update. Two marks keep the fields from
 * feeding back: fieldBeingWritten for text the dialog sets itself, and editing for the field being
 * typed in.
 */
#include "gl/motif/KgwColorChooserDialog2.h"

#include <Xm/ArrowB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cmath>
#include <string>

#include "math/KtColor.h"
#include "widgets/KwAccelerator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace {

// The field the dialog itself is writing; its change callbacks are not user input.
Widget fieldBeingWritten = nullptr;

// Null gives an empty string. The cast is needed because isspace is undefined for negative values,
// which a plain char can have.
std::string withoutWhiteSpace(const char* text) {
    std::string out;
    for (const char* p = text; p && *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            out += *p;
    return out;
}

// XmTextFieldGetString returns a copy that the caller must free, so the text is taken over before
// XtFree.
std::string fieldText(Widget field) {
    char* raw = XmTextFieldGetString(field);
    std::string text = withoutWhiteSpace(raw);
    XtFree(raw);
    return text;
}

KtPoint hsvToRgb(float h, float s, float v) {
    const KtPoint rgb = KtHSVToRGB(KtPoint(h, s, v));
    return rgb;
}

// The client data must be the chooser's own pointer, as create registers it; static_cast checks
// nothing.
KgwColorChooserDialog2* chooserOf(XtPointer data) {
    return static_cast<KgwColorChooserDialog2*>(data);
}

} // namespace

// Hue runs from 0 to 1 here, not in degrees. The seven hue stops lie at 0, 1/6 and so on to 1, the
// points between which RGB is linear in hue. The saturation and value ramps need just two stops
// each, and recomputeStops later overwrites those by index, so they must be appended here. The
// members start out as white: saturation 0, value 1 and both swatches 0xffffff.
KgwColorChooserDialog2::KgwColorChooserDialog2() {
    for (int i = 0; i <= 6; ++i) {
        const float p = float(i) / 6;
        const KtPoint c = hsvToRgb(p, 1, 1);
        hueStops.append({p, c.x, c.y, c.z});
    }
    satStops.append({0, 1, 1, 1});
    satStops.append({1, 1, 0, 0});
    valStops.append({0, 0, 0, 0});
    valStops.append({1, 1, 1, 1});
    hueRamp.setStops(hueStops);
    satRamp.setStops(satStops);
    valRamp.setStops(valStops);
    valRamp.value = 1;
    hexagon.hue = 0, hexagon.saturation = 0, hexagon.value = 1;
    currentSwatch.mainWindow.clearColor = storedSwatch.mainWindow.clearColor = 0xffffff;
    // Cancel hides the dialog by default. A caller that installs another function here takes over
    // the hiding too.
    cancelCallback.function = [](KgwColorChooserDialog2* d, void*) { d->hide(); };
}

// The form made by XmCreateFormDialog sits in a shell of its own, so the shell is destroyed and
// takes the form with it. dialog is cleared first, so that isVisible and shown already answer
// false to callbacks run during the destruction.
KgwColorChooserDialog2::~KgwColorChooserDialog2() {
    if (dialog) {
        Widget shell = XtParent(dialog);
        Widget gone = dialog;
        dialog = nullptr;
        XtDestroyWidget(XtIsShell(shell) ? shell : gone);
    }
}

// Judges a field's text while it is being typed. A bare "0x" is not yet a number but must pass, or
// nobody could type "0x1f" from the left. Otherwise the number must fit a channel: "0xff" passes
// and "0x100", which is 256, does not.
bool KgwColorChooserDialog2::hexFieldTextAllowed(const KtStr& text) {
    const char* s = text.chars() ? text.chars() : "";
    if (std::string(s) == "0x" || std::string(s) == "0X")
        return true;
    int value = 0;
    return KwParseHexInt(s, &value) && value >= 0 && value <= 255;
}

// The five slots share one pointer, so this replaces data set earlier for a single slot.
void KgwColorChooserDialog2::setClientData(void* data) {
    for (CallbackSlot* slot :
         {&okCallback, &applyCallback, &cancelCallback, &changingCallback, &changedCallback})
        slot->data = data;
}

bool KgwColorChooserDialog2::isVisible() const {
    return dialog && XtIsManaged(dialog);
}

// Stricter than isVisible: the dialog must also be realized, that is have its windows, before
// anything is redrawn.
bool KgwColorChooserDialog2::shown() const {
    return dialog && XtIsManaged(dialog) && XtIsRealized(dialog);
}

// Does nothing before create. The channel fields are rewritten first, so unfinished text from an
// earlier showing gives way to the current colour.
void KgwColorChooserDialog2::showDialog() {
    if (!dialog)
        return;
    rewriteRGBFields();
    XtManageChild(dialog);
}

void KgwColorChooserDialog2::hide() {
    if (dialog)
        XtUnmanageChild(dialog);
}

// Setting the text makes Motif run the field's verify and change callbacks before the call
// returns. The mark makes them return at once; without it each write would be taken for typing and
// set the colour again. Fields not created yet are null and are skipped.
void KgwColorChooserDialog2::writeField(Widget field, const char* text) {
    if (!field)
        return;
    fieldBeingWritten = field;
    KwTextFieldSetString(field, text);
    fieldBeingWritten = nullptr;
}

// editing is 1, 2 or 3 while the user types in the red, green or blue field. That field is left
// alone, since rewriting it would turn a half-typed "0x" into "0x00" under the cursor. The others
// get two hexadecimal digits, so 10 becomes "0x0a".
void KgwColorChooserDialog2::rewriteRGBFields() {
    int rgb[3];
    colorRGB(rgb[0], rgb[1], rgb[2]);
    Widget fields[3] = {redText, greenText, blueText};
    for (int i = 0; i < 3; ++i) {
        if (editing == i + 1)
            continue;
        char text[16];
        std::snprintf(text, sizeof text, "0x%02x", rgb[i]);
        writeField(fields[i], text);
    }
}

// The component fields count on from the channels: editing 4, 5 and 6 are hue, saturation and
// value. The numbers come from the ramps, not the hexagon, so the ramps must be up to date before
// this runs.
void KgwColorChooserDialog2::rewriteHSVFields() {
    const float values[3] = {hueRamp.value, satRamp.value, valRamp.value};
    Widget fields[3] = {hueText, satText, valText};
    for (int i = 0; i < 3; ++i) {
        if (editing == i + 4)
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "%-1.3f", double(values[i]));
        writeField(fields[i], text);
    }
}

// Gives each ramp the colours reached by moving its own component while the other two stay. For
// hue 0, saturation 1 and value 0.5, the saturation ramp runs from grey (0.5, 0.5, 0.5) to dark
// red (0.5, 0, 0), and the value ramp from black to full red. The hue stops keep their positions
// and change only in colour.
void KgwColorChooserDialog2::recomputeStops(float h, float s, float v) {
    for (int i = 0; i < hueStops.count(); ++i) {
        const KtPoint c = hsvToRgb(hueStops[i].position, s, v);
        hueStops[i] = {hueStops[i].position, c.x, c.y, c.z};
    }
    const KtPoint s0 = hsvToRgb(h, 0, v), s1 = hsvToRgb(h, 1, v);
    satStops[0] = {0, s0.x, s0.y, s0.z};
    satStops[1] = {1, s1.x, s1.y, s1.z};
    const KtPoint v0 = hsvToRgb(h, s, 0), v1 = hsvToRgb(h, s, 1);
    valStops[0] = {0, v0.x, v0.y, v0.z};
    valStops[1] = {1, v1.x, v1.y, v1.z};
    hueRamp.setStops(hueStops);
    satRamp.setStops(satStops);
    valRamp.setStops(valStops);
    for (KgwColorRamp* ramp : {&hueRamp, &satRamp, &valRamp})
        if (shown() && ramp->widget())
            ramp->updateCurrentColor();
}

// Reads the colour from the hexagon and the components from the ramps, so both must agree before
// the call. The swatch's clear colour is stored even while the dialog is hidden; only the redraw
// waits for a shown widget.
void KgwColorChooserDialog2::showColor() {
    currentSwatch.mainWindow.clearColor = color();
    rewriteRGBFields();
    rewriteHSVFields();
    if (shown() && currentSwatch.widget())
        currentSwatch.mainWindow.requestRedraw();
}

// Here the ramps are the source. The hexagon must take their values first, because showColor reads
// the colour back from it.
void KgwColorChooserDialog2::componentChanged() {
    hexagon.setHSV(hueRamp.value, satRamp.value, valRamp.value);
    recomputeStops(hueRamp.value, satRamp.value, valRamp.value);
    showColor();
}

// Here the hexagon is the source, and its hue and saturation are copied to the ramps. Its value is
// not, so code that changes the hexagon's value must set valRamp itself beforehand, as setColor
// does.
void KgwColorChooserDialog2::hexagonChanged() {
    const KtPoint hsv = hexagon.hsv();
    recomputeStops(hsv.x, hsv.y, hsv.z);
    hueRamp.setValue(hsv.x);
    satRamp.setValue(hsv.y);
    showColor();
}

// Red is in the lowest byte: 0xff8000 means red 0, green 128 and blue 255. The value ramp is set
// before hexagonChanged, which would otherwise write the old value into the value field. No user
// callback is called from here; callers that act for the user do that afterwards.
void KgwColorChooserDialog2::setColor(uint32_t packed) {
    const float r = float(packed & 0xff) / 255.0f, g = float((packed >> 8) & 0xff) / 255.0f,
                b = float((packed >> 16) & 0xff) / 255.0f;
    hexagon.setRGB(r, g, b);
    valRamp.setValue(hexagon.value);
    hexagonChanged();
}

// Channels are cut to their low eight bits, not clamped: 256 becomes 0 and -1 becomes 255.
void KgwColorChooserDialog2::setColorRGB(int red, int green, int blue) {
    setColor(uint32_t(red & 0xff) | uint32_t(green & 0xff) << 8 | uint32_t(blue & 0xff) << 16);
}

// The packing must match the byte order that setColor reads, since applyChannel and the arrow
// buttons pass this result back to it.
uint32_t KgwColorChooserDialog2::color() const {
    const KtPoint c = hexagon.rgb();
    return uint32_t(KtPackRGB(c.x, c.y, c.z));
}

// Rounds to the nearest step: 0.5 gives int(127.5 + 0.5), which is 128. A component slightly above
// 1 is held at 255.
void KgwColorChooserDialog2::colorRGB(int& red, int& green, int& blue) const {
    const KtPoint c = hexagon.rgb();
    auto channel = [](float v) {
        const int n = int(v * 255 + 0.5f);
        return n > 255 ? 255 : n;
    };
    red = channel(c.x), green = channel(c.y), blue = channel(c.z);
}

// All or nothing: if one field is missing or holds no number from 0 to 255, the colour stays as it
// was. The changed callback is not called here.
void KgwColorChooserDialog2::applyRGBTexts() {
    int rgb[3];
    Widget fields[3] = {redText, greenText, blueText};
    for (int i = 0; i < 3; ++i)
        if (!fields[i] || !KwParseHexInt(fieldText(fields[i]).c_str(), &rgb[i]) || rgb[i] < 0 ||
            rgb[i] > 255)
            return;
    setColorRGB(rgb[0], rgb[1], rgb[2]);
}

// Replaces one channel of the current colour, where channel 1, 2 or 3 sits at bit 0, 8 or 16. With
// colour 0x332211, channel 2 and the text "0xff", the mask clears the 0x22 and the result is
// 0x33ff11. Edits in a dialog that is not managed are ignored.
void KgwColorChooserDialog2::applyChannel(int channel, Widget field) {
    if (!isVisible())
        return;
    int value = 0;
    if (!KwParseHexInt(fieldText(field).c_str(), &value) || value < 0 || value > 255)
        value = 0; // a field holding no usable number counts as 0
    uint32_t packed = color();
    const int shift = 8 * (channel - 1);
    packed = (packed & ~(0xffu << shift)) | uint32_t(value) << shift;
    // editing covers only the update, so the typed field keeps its text. It is back at 0 before
    // the callback, which may therefore set another colour and have every field rewritten.
    editing = channel;
    setColor(packed);
    editing = 0;
    call(changedCallback);
}

// component must be 4, 5 or 6, as it indexes the ramps after subtracting 4. If no value can be
// read, or it equals the ramp's, nothing changes and no callback is called; typing a further zero
// after "0.5" is such a case.
void KgwColorChooserDialog2::applyComponent(int component, Widget field) {
    KgwColorRamp* ramps[3] = {&hueRamp, &satRamp, &valRamp};
    KgwColorRamp& ramp = *ramps[component - 4];
    float value = 0;
    if (!KwTextFieldGetFloat(field, nullptr, &value, 0, 1) || value == ramp.value)
        return;
    editing = component;
    // The ramp must hold the new value before componentChanged, which takes all three components
    // from the ramps.
    ramp.setValue(value);
    componentChanged();
    editing = 0;
    call(changedCallback);
}

// The button is unmanaged but not destroyed, so okButton keeps pointing at a live widget. Taking
// it out of buttonColumn lets align arrange the remaining buttons without it.
void KgwColorChooserDialog2::removeOKButton() {
    if (!okButton)
        return;
    XtUnmanageChild(okButton);
    buttonColumn.remove(okButton);
    buttonColumn.align();
}

void KgwColorChooserDialog2::removeApplyButton() {
    if (!applyButton)
        return;
    XtUnmanageChild(applyButton);
    buttonColumn.remove(applyButton);
    buttonColumn.align();
}

// No member holds the Cancel button; it is found by its widget name, which create took from
// cancelLabel. The label must therefore not have changed since. The accelerator goes as well, so
// that Escape no longer works a button that cannot be seen.
void KgwColorChooserDialog2::removeCancelButton() {
    if (!dialog)
        return;
    Widget cancel = KwWidgetByName(dialog, cancelLabel.chars());
    KwRemoveAccelerator(cancel);
    XtUnmanageChild(cancel);
    buttonColumn.remove(cancel);
    buttonColumn.align();
}

void KgwColorChooserDialog2::create(Widget parent, const char* name) {
    create(parent, name, KwArgList());
}

// Lays out one component row from left to right: label, text field, then the ramp filling the
// rest. A null above puts the row at the top of the parent. The row's form is returned, so that
// the next row can be attached below it.
Widget KgwColorChooserDialog2::buildRow(Widget parent, const char* formName, const char* labelName,
                                        const char* labelText, const char* textName,
                                        KgwColorRamp& ramp, const char* scaleName, Widget above) {
    const int gap = KwGetCompactLayout() ? 2 : 5;
    KwArgList formArgs;
    formArgs.attachForm("LR");
    if (above)
        formArgs.attachWidget("T", above, 0);
    else
        formArgs.attachForm("T");
    Widget form = XmCreateForm(parent, const_cast<char*>(formName), formArgs.args(),
                               Cardinal(formArgs.count()));
    KwArgList labelArgs;
    labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString(labelText)));
    labelArgs.add(XmNalignment, XmALIGNMENT_BEGINNING);
    labelArgs.attachForm("LTB");
    Widget label = XmCreateLabel(form, const_cast<char*>(labelName), labelArgs.args(),
                                 Cardinal(labelArgs.count()));
    XtManageChild(label);
    Widget text = KwVaCreateManagedWidget(
        XmCreateTextField, form, textName, XmNcolumns, 5, XmNleftAttachment, XmATTACH_WIDGET,
        XmNleftWidget, label, XmNleftOffset, gap, XmNtopAttachment, XmATTACH_FORM, nullptr);
    KwSetTextEditable(text, true);
    KwArgList rampArgs;
    rampArgs.attachWidget("L", text, gap);
    rampArgs.attachFormWithOffset("RTB", 4);
    ramp.create(form, scaleName, rampArgs, &shareSlot);
    ramp.manage();
    XtManageChild(form);
    return form;
}

// Unlike buildRow this returns the text field, not the form. The caller reaches the form with
// XtParent to attach the next row below it.
Widget KgwColorChooserDialog2::buildChannelRow(Widget parent, const char* formName,
                                               const char* labelName, const char* labelText,
                                               const char* textName, Widget above, int offset) {
    Widget form = XtVaCreateManagedWidget(formName, xmFormWidgetClass, parent, XmNleftAttachment,
                                          XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                          XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above,
                                          XmNtopOffset, offset, nullptr);
    XmString labelString = XmStringCreateLocalized(const_cast<char*>(labelText));
    XtVaCreateManagedWidget(labelName, xmLabelWidgetClass, form, XmNlabelString, labelString,
                            XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                            XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // The label widget keeps its own copy of the string, so this one is freed here.
    XmStringFree(labelString);
    Widget text = KwVaCreateManagedWidget(XmCreateTextField, form, textName, XmNcolumns, 5,
                                          XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                                          XmATTACH_FORM, nullptr);
    KwSetTextEditable(text, true);
    return text;
}

// Builds the widgets from the outside in and from the bottom up, because each area is attached to
// one made before it: the rows to the buttons, the upper part to the rows. The inner forms are
// managed only once their children exist, which saves laying them out again for every child. The
// dialog itself stays unmanaged until showDialog.
void KgwColorChooserDialog2::create(Widget parent, const char* name, const KwArgList& args) {
    const bool compact = KwGetCompactLayout() != 0;
    // Works on a copy, so the caller's list does not gain the title. A title the caller passed
    // takes precedence over the member's.
    KwArgList dialogArgs(args);
    if (!dialogArgs.find(XmNdialogTitle, nullptr))
        dialogArgs.add(XmNdialogTitle, XtArgVal(dialogArgs.xmString(title.chars())));
    dialog = XmCreateFormDialog(parent, const_cast<char*>(name), dialogArgs.args(),
                                Cardinal(dialogArgs.count()));
    Widget inner =
        XtVaCreateWidget("innerForm", xmFormWidgetClass, dialog, XmNresizePolicy, 1, nullptr);
    KwArgList innerAttach;
    innerAttach.attachFormWithOffset("LRTB", compact ? 3 : 10);
    innerAttach.setValues(inner);

    // Buttons.
    Widget buttons = XtVaCreateWidget("btnForm", xmFormWidgetClass, inner, XmNleftAttachment,
                                      XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                      XmNbottomAttachment, XmATTACH_FORM, nullptr);
    const char* labels[3] = {"OK", "Apply", cancelLabel.chars()};
    Widget made[3];
    for (int i = 0; i < 3; ++i) {
        XmString label = XmStringCreateLocalized(const_cast<char*>(labels[i]));
        // The label text is also the widget's name, which is how removeCancelButton finds the
        // Cancel button later.
        made[i] = KwVaCreateManagedWidget(XmCreatePushButton, buttons, labels[i], XmNlabelString,
                                          label, XmNmarginWidth, compact ? 5 : 10, XmNmarginHeight,
                                          compact ? 0 : 2, XmNtopAttachment, XmATTACH_FORM,
                                          XmNbottomAttachment, XmATTACH_FORM, nullptr);
        XmStringFree(label);
        buttonColumn.add(made[i]);
    }
    okButton = made[0], applyButton = made[1];
    // The slot is read when the button is pressed, not here, so a callback may be set or replaced
    // after create. The same holds for the other buttons.
    XtAddCallback(
        okButton, XmNactivateCallback,
        [](Widget, XtPointer d, XtPointer) { chooserOf(d)->call(chooserOf(d)->okCallback); }, this);
    XtAddCallback(
        applyButton, XmNactivateCallback,
        [](Widget, XtPointer d, XtPointer) { chooserOf(d)->call(chooserOf(d)->applyCallback); },
        this);
    XtAddCallback(
        made[2], XmNactivateCallback,
        [](Widget, XtPointer d, XtPointer) { chooserOf(d)->call(chooserOf(d)->cancelCallback); },
        this);
    // Escape is Cancel, as in the program's other dialogs.
    KwAddAccelerator(made[2], KtStr("<Key>Esc"));
    XtManageChild(buttons);

    // Hue, saturation and value rows.
    Widget bottom =
        XtVaCreateWidget("bottomForm", xmFormWidgetClass, inner, XmNleftAttachment, XmATTACH_FORM,
                         XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                         XmNbottomWidget, buttons, XmNbottomOffset, compact ? 5 : 10, nullptr);
    Widget hueForm =
        buildRow(bottom, "hueForm", "hueLabel", "Hue:", "hueText", hueRamp, "hueScale", nullptr);
    Widget satForm = buildRow(bottom, "satForm", "satLabel", "Saturation:", "satText", satRamp,
                              "satScale", hueForm);
    buildRow(bottom, "valForm", "valLabel", "Value:", "valText", valRamp, "valScale", satForm);
    // buildRow hands back only the forms, so the fields are looked up by name; these names must
    // match the ones passed above.
    hueText = KwWidgetByName(bottom, "hueText");
    satText = KwWidgetByName(bottom, "satText");
    valText = KwWidgetByName(bottom, "valText");
    // The three text fields line up only if their labels are equally wide. "Saturation:" is the
    // longest, so the other two take its width, and XmNrecomputeSize False keeps them from
    // shrinking back to their own text.
    Dimension labelWidth = 0;
    XtVaGetValues(KwWidgetByName(bottom, "satLabel"), XmNwidth, &labelWidth, nullptr);
    for (const char* label : {"hueLabel", "valLabel"})
        XtVaSetValues(KwWidgetByName(bottom, label), XmNrecomputeSize, False, XmNwidth, labelWidth,
                      nullptr);
    XtManageChild(bottom);

    // Swatches, arrows, channel fields and the hexagon.
    Widget top = XtVaCreateWidget(
        "topForm", xmFormWidgetClass, inner, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
        XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
        XmNbottomWidget, bottom, XmNbottomOffset, compact ? 5 : 10, nullptr);
    Widget colorForm = XtVaCreateWidget("colorForm", xmFormWidgetClass, top, XmNleftAttachment,
                                        XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                                        XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // Makes one framed swatch at the right edge with its label to the left. The label is attached
    // to the frame's top and bottom, so it spans the same height. Without a widget above, the
    // frame goes to the top of the form.
    auto swatch = [&](KgwGLWidget& glWidget, const char* frameName, const char* widgetName,
                      const char* labelName, const char* labelText, Widget above) {
        Widget frame = XtVaCreateManagedWidget(
            frameName, xmFrameWidgetClass, colorForm, XmNmarginWidth, 0, XmNmarginHeight, 0,
            XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
            above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, XmNtopOffset,
            above ? (compact ? 2 : 4) : 0, nullptr);
        KwArgList size;
        size.add(XmNwidth, 50);
        size.add(XmNheight, 35);
        glWidget.createWidgets(frame, widgetName, size, &shareSlot);
        glWidget.manage();
        // XmStringCreateLtoR turns the newline in the text into a line break, which gives the
        // two-line labels.
        XmString label = XmStringCreateLtoR(const_cast<char*>(labelText),
                                            const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
        XtVaCreateManagedWidget(labelName, xmLabelWidgetClass, colorForm, XmNlabelString, label,
                                XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, frame,
                                XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, frame,
                                XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget,
                                frame, XmNleftAttachment, XmATTACH_FORM, nullptr);
        XmStringFree(label);
        return frame;
    };
    Widget storedFrame = swatch(storedSwatch, "storedColorFrame", "storedColorGLWidget",
                                "storedColorLabel", "Stored\nColor:", nullptr);
    const int arrowGap = compact ? 2 : 4;
    Widget up = XtVaCreateManagedWidget(
        "fromCurrentArrowBtn", xmArrowButtonWidgetClass, colorForm, XmNarrowDirection, XmARROW_UP,
        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, storedFrame, XmNtopOffset, arrowGap,
        XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, storedFrame, nullptr);
    Widget down = XtVaCreateManagedWidget(
        "toCurrentArrowBtn", xmArrowButtonWidgetClass, colorForm, XmNarrowDirection, XmARROW_DOWN,
        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, storedFrame, XmNtopOffset, arrowGap,
        XmNrightAttachment, XmATTACH_OPPOSITE_WIDGET, XmNrightWidget, storedFrame, nullptr);
    // The up arrow copies the current colour into the stored swatch. The chosen colour does not
    // change, so no user callback is called.
    XtAddCallback(
        up, XmNactivateCallback,
        [](Widget, XtPointer d, XtPointer) {
            KgwColorChooserDialog2* self = chooserOf(d);
            self->storedSwatch.mainWindow.clearColor = self->color();
            if (self->shown() && self->storedSwatch.widget())
                self->storedSwatch.mainWindow.requestRedraw();
        },
        this);
    // The down arrow makes the stored colour the current one. That is a change by the user, so the
    // changed callback follows.
    XtAddCallback(
        down, XmNactivateCallback,
        [](Widget, XtPointer d, XtPointer) {
            KgwColorChooserDialog2* self = chooserOf(d);
            self->setColor(self->storedSwatch.mainWindow.clearColor);
            self->call(self->changedCallback);
        },
        this);
    Widget currentFrame = swatch(currentSwatch, "currentColorFrame", "currentColorGLWidget",
                                 "currentColorLabel", "Current\nColor:", up);
    redText = buildChannelRow(colorForm, "rForm", "rLabel", "Red:", "rText", currentFrame,
                              compact ? 8 : 16);
    // The row above is given as XtParent of its text field, since the forms are the siblings that
    // can be attached to each other.
    greenText =
        buildChannelRow(colorForm, "gForm", "gLabel", "Green:", "gText", XtParent(redText), 0);
    blueText =
        buildChannelRow(colorForm, "bForm", "bLabel", "Blue:", "bText", XtParent(greenText), 0);
    XtManageChild(colorForm);

    KwArgList hexArgs;
    hexArgs.add(XmNwidth, 250);
    hexArgs.add(XmNheight, 250);
    hexArgs.attachWidget("L", colorForm, compact ? 3 : 7);
    hexArgs.attachFormWithOffset("RTB", 3);
    // A colour may have been set before the widgets existed, so the hexagon starts from the ramps'
    // values.
    hexagon.value = valRamp.value;
    hexagon.hue = hueRamp.value;
    hexagon.saturation = satRamp.value;
    hexagon.create(top, "cubeDrawingArea", hexArgs, &shareSlot);
    // The changing and the changed callback update the dialog in the same way and differ only in
    // the user slot they call. The update comes first, so color() already gives the new colour
    // inside the user's callback.
    hexagon.setChangingCallback(
        [](KgwColorHexagon*, void* d) {
            chooserOf(d)->hexagonChanged();
            chooserOf(d)->call(chooserOf(d)->changingCallback);
        },
        this);
    hexagon.setChangedCallback(
        [](KgwColorHexagon*, void* d) {
            chooserOf(d)->hexagonChanged();
            chooserOf(d)->call(chooserOf(d)->changedCallback);
        },
        this);
    for (KgwColorRamp* ramp : {&hueRamp, &satRamp, &valRamp}) {
        ramp->setChangingCallback(
            [](KgwColorRamp*, void* d) {
                chooserOf(d)->componentChanged();
                chooserOf(d)->call(chooserOf(d)->changingCallback);
            },
            this);
        ramp->setChangedCallback(
            [](KgwColorRamp*, void* d) {
                chooserOf(d)->componentChanged();
                chooserOf(d)->call(chooserOf(d)->changedCallback);
            },
            this);
    }
    XtManageChild(top);
    XtManageChild(inner);

    // Channel fields: activate, change, focus loss and the hexadecimal check.
    for (Widget field : {redText, greenText, blueText}) {
        // On Enter no field counts as being edited, so all three are rewritten in full form: "0x5"
        // becomes "0x05". The colour itself was already applied while typing.
        XtAddCallback(
            field, XmNactivateCallback,
            [](Widget w, XtPointer d, XtPointer) {
                if (w == fieldBeingWritten)
                    return;
                chooserOf(d)->rewriteRGBFields();
                chooserOf(d)->call(chooserOf(d)->changedCallback);
            },
            this);
        // Applies the channel at each change of the text, not only on Enter. The callback is
        // shared, so the widget tells which channel it is.
        XtAddCallback(
            field, XmNvalueChangedCallback,
            [](Widget w, XtPointer d, XtPointer) {
                KgwColorChooserDialog2* self = chooserOf(d);
                if (w == fieldBeingWritten)
                    return;
                self->applyChannel(w == self->redText ? 1 : w == self->greenText ? 2 : 3, w);
            },
            this);
        // Leaving the field tidies its text to the current colour, which also replaces an
        // unfinished "0x".
        XtAddCallback(
            field, XmNlosingFocusCallback,
            [](Widget w, XtPointer d, XtPointer) {
                if (w != fieldBeingWritten)
                    chooserOf(d)->rewriteRGBFields();
            },
            this);
        XtAddCallback(
            field, XmNmodifyVerifyCallback,
            [](Widget w, XtPointer, XtPointer call) {
                if (w == fieldBeingWritten)
                    return;
                auto* verify = static_cast<XmTextVerifyCallbackStruct*>(call);
                char* raw = XmTextFieldGetString(w);
                std::string text = raw ? raw : "";
                XtFree(raw);
                // Apply the change to the text as shown, then judge it without
                // white space, as the channel is read.
                const size_t start = size_t(std::max<XmTextPosition>(0, verify->startPos));
                // The positions are held within the text before they are used as indexes. With
                // "0x1f" shown, typing 5 at position 4 gives "0x1f5", which is 501 and is refused;
                // replacing positions 2 to 4 with "a0" gives "0xa0", which passes.
                const size_t end =
                    std::min(text.size(), size_t(std::max<XmTextPosition>(0, verify->endPos)));
                // A deletion brings no text and counts as inserting nothing. The length comes from
                // the structure, so no terminating zero is relied on.
                const std::string inserted =
                    verify->text && verify->text->ptr
                        ? std::string(verify->text->ptr, size_t(verify->text->length))
                        : std::string();
                if (start <= text.size())
                    text.replace(start, end > start ? end - start : 0, inserted);
                const std::string judged = withoutWhiteSpace(text.c_str());
                // With doit False Motif drops the edit, so the field keeps its text and no change
                // callback follows.
                if (!hexFieldTextAllowed(KtStr(judged.c_str())))
                    verify->doit = False;
            },
            this);
    }
    // The component fields work like the channel fields but have no check while typing;
    // applyComponent ignores text it cannot read, and Enter rewrites the fields from the ramps.
    for (Widget field : {hueText, satText, valText}) {
        XtAddCallback(
            field, XmNactivateCallback,
            [](Widget w, XtPointer d, XtPointer) {
                if (w == fieldBeingWritten)
                    return;
                chooserOf(d)->rewriteHSVFields();
                chooserOf(d)->call(chooserOf(d)->changedCallback);
            },
            this);
        XtAddCallback(
            field, XmNvalueChangedCallback,
            [](Widget w, XtPointer d, XtPointer) {
                KgwColorChooserDialog2* self = chooserOf(d);
                if (w == fieldBeingWritten)
                    return;
                self->applyComponent(w == self->hueText ? 4 : w == self->satText ? 5 : 6, w);
            },
            this);
    }

    // The window manager's close is Cancel.
    Widget shell = XtParent(dialog);
    // Motif would otherwise act on the close by itself. With XmDO_NOTHING the cancel callback
    // alone decides whether the dialog goes away.
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    KwAddDeleteWindowCallback(
        shell,
        [](Widget, XtPointer d, XtPointer) { chooserOf(d)->call(chooserOf(d)->cancelCallback); },
        this);
    // This must come last: writes to the fields were skipped while they were null, so a colour set
    // before create reaches them, the ramps and the hexagon only now.
    setColor(currentSwatch.mainWindow.clearColor);
}
