// The editor widget's toolkit-independent side: the notifications it sends to the main window
// (TextInfoWidgetCallback), the record of the scaling axes shown at a body (ScalingAxes), and
// the abstract editor (TextInfoWidget) with the model and the notification target it holds
// without owning them.
#pragma once

#include "dialogs/ScalingAxes.h"
#include "editor/SysVar.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtNullable.h"

class KagBody;
class ProbSpecModel;
class TempMarker;

// What the editor tells the main window, which passes the scene's share to the 3D view. The
// editor never sends a notification while no target is set.
class TextInfoWidgetCallback {
public:
    virtual ~TextInfoWidgetCallback() = default;

    // The body becomes the scene's only selected body.
    virtual void selectBody(KagBody* body) = 0;
    // The axes of a body scaling at its body, the selected one highlighted; null hides them.
    virtual void showScalingAxes(const KtNullable<ScalingAxes>& axes) = 0;
    // The scene has no selected body any more.
    virtual void clearBodySelection() = 0;
    virtual void setBodyHidden(KagBody* body, bool hidden) = 0;
    // The body and its ancestors up to the root are hidden.
    virtual void hideBodyToRoot(KagBody* body) = 0;
    // The body and all its descendants are hidden.
    virtual void hideBodyWithDescendants(KagBody* body) = 0;
    virtual void setBodyAxesShown(KagBody* body, bool shown) = 0;
    // A one-frame motion of that many zero values.
    virtual void resetMotion(int sysVarCount) = 0;
    // Every listed variable of the current frame takes the value; the scene is posed again.
    virtual void setSysVarValues(const KtDArray<int>& ids, float value) = 0;
    // The preview pose is dropped.
    virtual void clearMotion() = 0;
    virtual bool isBodyHidden(KagBody* body) = 0;
    virtual bool isBodyAxesShown(KagBody* body) = 0;
    virtual bool hasSceneSelection() = 0;
    // The marker becomes the scene's current marker; null clears it.
    virtual void setCurrentMarker(TempMarker* marker) = 0;
    virtual TempMarker* currentMarker() = 0;
    // The type chosen in the 3D view for new markers: 0 Real, 1 Double, 2 Artificial, 3 Temp.
    virtual int newMarkerType() = 0;
    // The marker's drawables are built again from its data.
    virtual void markerChanged(TempMarker* marker) = 0;
    // The marker's drawables leave the scene.
    virtual void markerRemoved(TempMarker* marker) = 0;
    virtual void redraw() = 0;
    // The scene's copy of the graphic mapping is built again from the model.
    virtual void mappingChanged() = 0;
    virtual void redrawIfApplyingMotion() = 0;
};

class TextInfoWidget {
public:
    TextInfoWidget() = default;
    TextInfoWidget(const TextInfoWidget&) = delete;
    TextInfoWidget& operator=(const TextInfoWidget&) = delete;

    // Adds a marker made elsewhere (the 3D view, the marker-pair dialog) to the model; a set
    // weight of a Real marker becomes its weight override.
    virtual void addMarker(TempMarker* marker, const KtNullable<float>& realWeight) = 0;
    // Offers a term for a combination: a copy of the system variables in which `newId` is the
    // slot of a variable still to be made.
    virtual void appendCombinationTerm(const KtArray<SysVar>& sysVars, int newId) = 0;
    virtual ~TextInfoWidget() = default;

    // The notification target; not owned.
    void setCallback(TextInfoWidgetCallback* target) { callback = target; }

    ProbSpecModel* model = nullptr;            // not owned; null until a model is attached
    TextInfoWidgetCallback* callback = nullptr; // not owned; null until set
};
