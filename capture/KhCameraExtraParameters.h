// KhCameraExtraParameters: what a calibrated camera carries besides its DLT (lens, image region
// and name). It is the camera record of the calibration file and of every calibration class, so
// it stands below both the file's contents and the working calibration.
#pragma once

#include "capture/KhImageRegion.h"
#include "capture/KhLensDistortion.h"
#include "toolkit/KtStr.h"

struct KhCameraExtraParameters {
    float k = 0.0f; // single radial coefficient; non-zero means distortion = lens of k
    KhLensDistortion distortion;
    KhImageRegion region;
    KtStr name;

    // Whether any of the nine distortion values differs from its default.
    bool hasDistortion() const { return distortion != KhLensDistortion(); }
};
