// The capture data that the managers take observations from: raw 2D capture data with its
// glob-id assignments and the solver cameras that cast the globs' rays, and measured 3D marker
// positions. The source only refers to the data; its owner keeps it alive.
#pragma once

#include "capture/KhGIDFrameCam.h"
#include "capture/KhRawData.h"
#include "solver/KpCamera.h"
#include "toolkit/KtArray.h"

// One measured 3D position of a marker in a frame.
struct KpMeasuredMarkerPoint {
    int markerId = 0;
    int frame = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct KpCaptureSource {
    const KhRawData* rawData = nullptr;           // not owned; null for none
    const KhGIDRecords* globIds = nullptr;        // not owned; null for no assignments
    const KtDArray<KpCamera*>* cameras = nullptr; // not owned; by camera number - 1, null slots
    KtDArray<KpMeasuredMarkerPoint> points;
};
