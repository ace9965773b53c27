// The 3D view's "Render Style" dialog: the shading mode (smooth, flat or bounding box) and five
// rendering options. Every change by the user stores the new state in its public field, then
// calls the changed item's callback and the any-change callback. Modeless, closed with Close.
#pragma once

#include "widgets/KwDialog.h"

class KwRenderDialog : public KwDialog<KwRenderDialog> {
public:
    // Given the dialog, the user data of its callback handler and the toggle's call data.
    typedef void (*Callback)(KwRenderDialog* dialog, void* userData, XtPointer callData);

    enum Shading { SmoothShaded = 0, FlatShaded = 1, BoundingBox = 2 };

    KwRenderDialog();
    ~KwRenderDialog() override;

    void createContents(Widget contentForm) override;

    // Each stores and, once created, sets its toggles without calling back.
    void setShading(int shading);
    void setWireFraming(bool on);
    void setXRay(bool on);
    void setBackfaceRemoval(bool on);
    void setFlexiblePolygons(bool on);
    void setDynamicNormals(bool on);

    // The state the client reads in its callbacks.
    int shading;
    bool wireFraming;
    bool xRay;
    bool backfaceRemoval;
    bool flexiblePolygons;
    bool dynamicNormals;

    // Client callbacks; one not set is skipped.
    Callback smoothShadedChosen;
    Callback flatShadedChosen;
    Callback boundingBoxChosen;
    Callback wireFramingChanged;
    Callback xRayChanged;
    Callback backfaceRemovalChanged;
    Callback flexiblePolygonsChanged;
    Callback dynamicNormalsChanged;
    Callback anyChange;

    Widget shadingToggle(int shading) const;

private:
    void _shadingToggled(XtPointer shadingCode, XtPointer callData);
    void _optionToggled(XtPointer option, XtPointer callData);
    void _run(Callback callback, XtPointer callData);
    static void _set(Widget toggle, bool on);

    Widget _smoothToggle, _flatToggle, _boxToggle;
    Widget _wireToggle, _xRayToggle, _cullingToggle, _flexibleToggle, _flexNormToggle;
};
