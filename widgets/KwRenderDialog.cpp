/*
 * Keeps six rendering settings and their toggles in step. The public fields hold the state and the
 * toggles display it: a setter writes both silently, while a click goes from the toggle through
 * _shadingToggled or _optionToggled into the field and then out to the client. createContents
 * builds the toggles from the fields, so settings made before the contents exist show up once they
 * do. Until then the toggle pointers are null and the setters change the fields alone.
 */
#include "widgets/KwRenderDialog.h"

#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include "widgets/KwStyle.h"

namespace {

// The options in the order of their toggles, as the client data of their callbacks.
enum Option { WireFraming, XRay, FlexiblePolygons, DynamicNormals, BackfaceRemoval };

} // namespace

// Null toggle pointers mark contents not yet created. The dialog starts smooth shaded, with
// backface removal and flexible polygons on.
KwRenderDialog::KwRenderDialog()
    : shading(SmoothShaded), wireFraming(false), xRay(false), backfaceRemoval(true),
      flexiblePolygons(true), dynamicNormals(false), smoothShadedChosen(nullptr),
      flatShadedChosen(nullptr), boundingBoxChosen(nullptr), wireFramingChanged(nullptr),
      xRayChanged(nullptr), backfaceRemovalChanged(nullptr), flexiblePolygonsChanged(nullptr),
      dynamicNormalsChanged(nullptr), anyChange(nullptr), _smoothToggle(nullptr),
      _flatToggle(nullptr), _boxToggle(nullptr), _wireToggle(nullptr), _xRayToggle(nullptr),
      _cullingToggle(nullptr), _flexibleToggle(nullptr), _flexNormToggle(nullptr) {
    setTitle("Render Style");
    setButtons(3);
    setModality(0);
    setResizable(false);
}

KwRenderDialog::~KwRenderDialog() {}

// Yields null for a code outside Shading, and for a valid one while createContents has not run.
Widget KwRenderDialog::shadingToggle(int code) const {
    return code == SmoothShaded  ? _smoothToggle
           : code == FlatShaded  ? _flatToggle
           : code == BoundingBox ? _boxToggle
                                 : nullptr;
}

// Passing False for the notify argument keeps Motif from running the value-changed callbacks, so a
// setter called from a client callback does not come back into the handlers below.
void KwRenderDialog::_set(Widget toggle, bool on) {
    if (toggle)
        XmToggleButtonSetState(toggle, on, False);
}

// Writes the three toggles one by one, so the old choice is cleared as the new one is set: code 1
// leaves smooth off, flat on and box off. A code outside Shading is stored too and clears all
// three.
void KwRenderDialog::setShading(int code) {
    shading = code;
    _set(_smoothToggle, code == SmoothShaded);
    _set(_flatToggle, code == FlatShaded);
    _set(_boxToggle, code == BoundingBox);
}

void KwRenderDialog::setWireFraming(bool on) {
    wireFraming = on;
    _set(_wireToggle, on);
}

void KwRenderDialog::setXRay(bool on) {
    xRay = on;
    _set(_xRayToggle, on);
}

void KwRenderDialog::setBackfaceRemoval(bool on) {
    backfaceRemoval = on;
    _set(_cullingToggle, on);
}

void KwRenderDialog::setFlexiblePolygons(bool on) {
    flexiblePolygons = on;
    _set(_flexibleToggle, on);
}

void KwRenderDialog::setDynamicNormals(bool on) {
    dynamicNormals = on;
    _set(_flexNormToggle, on);
}

void KwRenderDialog::_run(Callback callback, XtPointer callData) {
    if (callback)
        callback(this, userData(), callData);
}

// Going from smooth to flat brings two reports: the one for smooth has set at 0 and is dropped,
// the one for flat has code 1 against a stored 0 and goes on.
void KwRenderDialog::_shadingToggled(XtPointer shadingCode, XtPointer callData) {
    // The radio box also reports the toggle it unsets, and a click on the chosen toggle
    // reports it set again; only a toggle that becomes set counts.
    const int code = int(reinterpret_cast<intptr_t>(shadingCode));
    if (!static_cast<XmToggleButtonCallbackStruct*>(callData)->set || code == shading)
        return;
    // Stored before the callbacks run, so a client that reads the field there gets the new mode.
    shading = code;
    _run(shading == SmoothShaded ? smoothShadedChosen
         : shading == FlatShaded ? flatShadedChosen
                                 : boundingBoxChosen,
         callData);
    // anyChange is read after the mode's own callback has returned, so that callback must not
    // delete the dialog.
    _run(anyChange, callData);
}

// Unlike in the radio group, turning a toggle off counts as a change here, so there is no early
// return and both directions notify.
void KwRenderDialog::_optionToggled(XtPointer option, XtPointer callData) {
    const bool on = static_cast<XmToggleButtonCallbackStruct*>(callData)->set != 0;
    Callback own = nullptr;
    switch (int(reinterpret_cast<intptr_t>(option))) {
    case WireFraming:
        wireFraming = on;
        own = wireFramingChanged;
        break;
    case XRay:
        xRay = on;
        own = xRayChanged;
        break;
    case FlexiblePolygons:
        flexiblePolygons = on;
        own = flexiblePolygonsChanged;
        break;
    case DynamicNormals:
        dynamicNormals = on;
        own = dynamicNormalsChanged;
        break;
    // BackfaceRemoval, the one option without a case of its own, lands here.
    default:
        backfaceRemoval = on;
        own = backfaceRemovalChanged;
        break;
    }
    _run(own, callData);
    _run(anyChange, callData);
}

void KwRenderDialog::createContents(Widget form) {
    KwArgList radioArgs;
    radioArgs.attachForm("LRT");
    Widget radioBox = XmCreateRadioBox(form, const_cast<char*>("radioBox"), radioArgs.args(),
                                       Cardinal(radioArgs.count()));
    // The table pairs each member's address with its creation data, so the loop can store the new
    // widget straight into the member that setShading and shadingToggle use.
    struct ShadingToggle {
        Widget* widget;
        const char* name;
        const char* label;
        int code;
    } shadings[] = {{&_smoothToggle, "smoothToggle", "Smooth Shaded", SmoothShaded},
                    {&_flatToggle, "flatToggle", "Flat Shaded", FlatShaded},
                    {&_boxToggle, "boxToggle", "Bounding Box", BoundingBox}};
    for (const ShadingToggle& s : shadings) {
        KwArgList args;
        args.add(XmNlabelString, XtArgVal(args.xmString(s.label)));
        args.add(XmNset, shading == s.code);
        args.add(XmNhighlightThickness, KwGetHighlightThickness());
        *s.widget = XmCreateToggleButton(radioBox, const_cast<char*>(s.name), args.args(),
                                         Cardinal(args.count()));
        XtManageChild(*s.widget);
        // The code travels inside the pointer-sized client data and is cast back in
        // _shadingToggled, so no storage has to outlive this function.
        connect(*s.widget, XmNvalueChangedCallback, &KwRenderDialog::_shadingToggled,
                reinterpret_cast<XtPointer>(intptr_t(s.code)));
    }
    // Managed after its children, so the box can work out its layout with the three toggles
    // already in it.
    XtManageChild(radioBox);

    // The rows stand in screen order. The handler goes by the option value and not by the
    // position, so moving a row does not change which field a toggle drives.
    struct OptionToggle {
        Widget* widget;
        const char* name;
        const char* label;
        bool set;
        Option option;
    } options[] = {
        {&_wireToggle, "boundingWireToggle", "Wire Framing", wireFraming, WireFraming},
        {&_xRayToggle, "xRayToggle", "X-Ray", xRay, XRay},
        {&_flexibleToggle, "flexibleToggle", "Apply Flexible Polygons", flexiblePolygons,
         FlexiblePolygons},
        {&_flexNormToggle, "flexNormToggle", "Dynamic Normals", dynamicNormals, DynamicNormals},
        {&_cullingToggle, "cullingToggle", "Backface Removal", backfaceRemoval, BackfaceRemoval},
    };
    // Each toggle is attached to the one created before it, starting from the radio box; the
    // offset is 10 after the box and 5 between toggles.
    Widget above = radioBox;
    for (const OptionToggle& o : options) {
        KwArgList args;
        args.add(XmNlabelString, XtArgVal(args.xmString(o.label)));
        args.add(XmNset, o.set);
        args.add(XmNhighlightThickness, KwGetHighlightThickness());
        args.attachForm("L");
        args.attachWidget("T", above, above == radioBox ? 10 : 5);
        *o.widget = XmCreateToggleButton(form, const_cast<char*>(o.name), args.args(),
                                         Cardinal(args.count()));
        XtManageChild(*o.widget);
        connect(*o.widget, XmNvalueChangedCallback, &KwRenderDialog::_optionToggled,
                reinterpret_cast<XtPointer>(intptr_t(o.option)));
        above = *o.widget;
    }

    KwArgList separatorArgs;
    separatorArgs.add(XmNorientation, XmHORIZONTAL);
    separatorArgs.attachForm("LR");
    separatorArgs.attachWidget("T", above, 10);
    Widget separator = XmCreateSeparator(form, const_cast<char*>("separator"), separatorArgs.args(),
                                         Cardinal(separatorArgs.count()));
    XtManageChild(separator);
}
