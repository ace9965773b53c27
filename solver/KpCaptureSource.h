// The capture data a manager takes measured marker positions from: raw 2D capture data with its
// glob-id assignments and the solver cameras that cast the globs' rays, and a list of measured
// 3D marker positions. The record refers to data its caller owns.
#pragma once

#include "capture/KhGIDFrameCam.h"
#include "capture/KhRawData.h"
#include "toolkit/KtArray.h"

class KpCamera;

// One measured 3D marker position of one frame.
struct KpMeasuredMarker {
    int markerId = 0;
    int frame = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct KpCaptureSource {
    const KhRawData* rawData = nullptr;           // not owned; null for none
    const KhGIDRecords* globIds = nullptr;        // not owned; null for none
    const KtDArray<KpCamera*>* cameras = nullptr; // not owned; camera c at c - 1, null entries
                                                  // for cameras without a calibration
    KtDArray<KpMeasuredMarker> measured;
};
