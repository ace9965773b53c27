// KhDlt_t: a double-precision copy of the static DLT parameters of a set of cameras with their
// extra parameters and four camera vectors; the double 4x4 inversion it uses; the DLT file
// read and written through the calibration file; and the viewing pose and fields of view of a
// calibrated camera over an image region.
#pragma once

#include "capture/KhCalibrationData.h"
#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

class KhCalibrationFileData;

class KhDlt_t {
public:
    struct Double3 {
        double x = 0, y = 0, z = 0;
    };

    KtDArray<KhCalibrationData::ExtraParameters> extraParameters;
    KtDArray<double> dlt[11]; // entry k: parameter L(k+1) of every camera
    KtDArray<Double3> focalPoint;
    KtDArray<Double3> perXPixel;
    KtDArray<Double3> perYPixel;
    KtDArray<Double3> imageCenter;
    int numCameras = 0;

    void setNumCameras(int n);
    // The static DLT and the extra parameters; per-frame sets are ignored.
    void fromFileData(const KhCalibrationFileData& data);
    void setFromFileData(const KhCalibrationFileData& data);
    void toFileData(KhCalibrationFileData& data) const;
    bool hasDlt(int i) const;
    bool hasCameraVectors(int i) const;
    void computeCameraVectors();
    // The DLT from the four vectors; false (with an error, nothing changed) when the vectors
    // give no finite DLT.
    bool setDltFromVectors(int i);
    void clearCamera(int i);
    // imageCenter - focalPoint + perXPixel * (u - 256) + perYPixel * (256 - v), not normalised.
    KtPoint rayDirection(int i, float u, float v) const;
};

// The inverse of a 4x4 matrix (16 doubles, row by row): cofactors over the determinant, the
// determinant by expansion along the first row of each minor; no test for a singular matrix.
void KhInverse4x4(double out[16], const double m[16]);
// The row 4-vector v times the matrix, no division; out may be v.
void KhTransformHomogen4(double out[4], const double v[4], const double m[16]);

bool KhWriteDltFile(const char* path, const KhDlt_t& dlt);
// A failed read leaves dlt unchanged.
void KhReadDltFile(const char* path, KhDlt_t& dlt);

// A right-handed pose at camera i's centre of projection, x along the image's x axis, y up in
// the image, looking along -z into the middle of the region, and the region's horizontal and
// vertical fields of view in radians.
void KhComputeCameraView(const KhCalibrationData& calibration, int i, const KhImageRegion& region,
                         KtCoordSystem& pose, float& horizontalFov, float& verticalFov);

// The angle between two vectors, 0 to pi.
float KtVectorAngle(const KtPoint& a, const KtPoint& b);
