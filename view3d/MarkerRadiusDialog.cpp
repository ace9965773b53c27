/*
 * Keeps three things in step: the stored radius, the scale that shows it and the client that is
 * told of it. setRadius brings a value in from the program, _scaleChanged takes one from the user,
 * stores it and passes it on.
 */
#include "view3d/MarkerRadiusDialog.h"

#include <Xm/Form.h>

#include "widgets/KwArgList.h"

MarkerRadiusDialog::MarkerRadiusDialog() {
    setButtons(3);
    // The shell shows what the "Marker Radius..." entry opened, not the dialog's widget name.
    setTitle("Marker Radius");
}

void MarkerRadiusDialog::createContents(Widget parent) {
    _scale.setLabel("Radius");
    _scale.setHorizontal(true);
    _scale.setScaleWidth(150);
    _scale.setTextColumns(5);
    _scale.setDecimals(2);
    _scale.setRangeAndValue(0.05f, 1.0f, _radius);
    _scale.setValueChangedCallback(_scaleChanged, this);
    KwArgList args;
    args.add(XmNresizePolicy, XmRESIZE_GROW);
    args.attachForm("LRT");
    _scale.create(parent, "scaleText", args);
    _scale.manage();
}

void MarkerRadiusDialog::setRadius(float radius) {
    _radius = radius;
    // Before the dialog is built the value just waits in _radius, where createContents picks it
    // up.
    if (dialogWidget())
        _scale.setValue(radius);
}

void MarkerRadiusDialog::_scaleChanged(KuScaleText* scale, void* data) {
    auto* dialog = static_cast<MarkerRadiusDialog*>(data);
    dialog->_radius = scale->value();
    if (dialog->_client.function)
        dialog->_client.function(dialog, dialog->_client.userData, dialog->_radius);
}
