// The record of the scaling axes of a body scaling, which the editor hands through the main
// window to the 3D view to draw at the body.
#pragma once

#include "math/KtPoint.h"
#include "toolkit/KtNullable.h"

// The three scaling axes of a body scaling, drawn at the body in the 3D view.
struct ScalingAxes {
    int bodyId = 0;
    KtPoint axes[3];
    KtNullable<int> selectedAxis; // null: all three are shown alike

    bool operator==(const ScalingAxes& other) const {
        return bodyId == other.bodyId && axes[0] == other.axes[0] && axes[1] == other.axes[1] &&
               axes[2] == other.axes[2] && selectedAxis == other.selectedAxis;
    }
    bool operator!=(const ScalingAxes& other) const { return !(*this == other); }
};
