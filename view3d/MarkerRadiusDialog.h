// The dialog of the marker radius: one "Radius" scale with its text field (0.05 to 1.00, two
// decimals) and a Close button. Every movement of the scale is reported at once, so the scene
// follows the radius live.
#pragma once

#include "widgets/KwDialog.h"
#include "widgets/KwScaleText.h"

class MarkerRadiusDialog : public KwDialog<MarkerRadiusDialog> {
public:
    using RadiusCallback = void (*)(MarkerRadiusDialog* dialog, void* userData, float radius);

    MarkerRadiusDialog();
    void createContents(Widget parent) override;
    // Stores the radius and, once the dialog is built, moves the scale to it.
    void setRadius(float radius);
    float radius() const { return _radius; }
    void setRadiusCallback(RadiusCallback callback, void* userData) {
        _client = {callback, userData};
    }
    KwScaleText& scaleText() { return _scale; }

private:
    static void _scaleChanged(KuScaleText* scale, void* dialog);

    KwScaleText _scale;
    float _radius = 1.0f;
    struct {
        RadiusCallback function = nullptr;
        void* userData = nullptr;
    } _client;
};
