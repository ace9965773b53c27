// KhCalibrationData: the calibration of a set of cameras as the solver uses it. Each camera has
// the eleven parameters of its direct linear transformation (DLT; the constant terms L4 and L8
// enter multiplied by 10), a lens model, an image region and a name, optionally one DLT set
// per capture frame, and five camera vectors derived from its current DLT. The image frame is
// the nominal one: centre (256, 256), u to the right, v downwards.
#pragma once

#include <iosfwd>

#include "capture/KhCameraExtraParameters.h"
#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KhCalibrationFileData;

class KhCalibrationData {
public:
    // Per-camera parameters besides the DLT (also the camera record of the calibration file).
    using ExtraParameters = KhCameraExtraParameters;

    struct Vector3 {
        float v[3] = {0, 0, 0};
        KtPoint point() const { return KtPoint(v[0], v[1], v[2]); }
    };

    static const long long recordTag = 9532010;

    KtDArray<KtDArray<KtDArray<float>>> frames; // per camera, frame n at n - 1
    long long tag = recordTag;
    int numCameras = 0;
    KtDArray<Vector3> focalPoint;
    KtDArray<Vector3> perXPixel;
    KtDArray<Vector3> perYPixel;
    KtDArray<Vector3> opticalAxis;
    KtDArray<Vector3> imageCenter;
    KtDArray<float> dlt[11]; // entry k: parameter L(k+1) of every camera
    KtDArray<ExtraParameters> extraParameters;
    KtDArray<int> calibrated;

    KhCalibrationData() {}
    explicit KhCalibrationData(const KhCalibrationFileData& data);
    KhCalibrationData(const KhCalibrationData& other) { *this = other; }
    KhCalibrationData& operator=(const KhCalibrationData& other);
    // Counts, calibrated flags, frames, k, distortion and DLT compared exactly; regions, names
    // and camera vectors are not compared.
    bool operator==(const KhCalibrationData& other) const;
    bool operator!=(const KhCalibrationData& other) const { return !(*this == other); }

    void setNumCameras(int n);
    bool isEmpty() const;

    bool cameraFlag(int i) const { return calibrated[i] != 0; }
    void clearCamera(int i);
    void clearAll();
    void setK(int i, float k);
    void resetDistortionFromK(int i);
    void copyCamera(int i, const KhCalibrationData& other, int j);
    KtCoordSystem dltMatrix(int i) const;
    KtCoordSystem inverseDltMatrix(int i) const;
    void updateCameraVectors(int i);
    void updateAllCameraVectors();

    KtPoint projectHomogeneous(int i, const KtPoint& p) const;
    // The ideal image point; true when the point is in front of the camera.
    bool projectToImage(int i, const KtPoint& p, float& u, float& v) const;
    // The image point as the camera records it (lens distortion applied).
    bool projectObserved(int i, const KtPoint& p, float& u, float& v) const;
    // The ray through an observed image point: origin the centre of projection, direction
    // not normalised.
    void imageRay(int i, float u, float v, KtPoint& origin, KtPoint& direction) const;
    bool isVisible(int i, const KtPoint& p) const;

    // Setting a camera's DLT; each marks the camera calibrated and recomputes its vectors.
    // False (with an error on the default list, nothing changed) for a matrix whose element 14
    // is 0.
    bool setDltFromMatrix(int i, const KtCoordSystem& m);
    bool setDltFromInverse(int i, const KtCoordSystem& m);
    bool setCameraFromPose(int i, const KtCoordSystem& pose);
    bool changeCoordinateFrame(int i, const KtCoordSystem& t);
    bool moveCamera(int i, const KtCoordSystem& t);
    bool shiftImage(int i, float du, float dv);

    int frameCount(int i) const { return frames[i].count(); }
    KtDArray<int> frameIds(int i) const;
    const KtDArray<float>* frameDlt(int i, int n) const;
    void selectFrame(int n);
    void storeFrame(int i, int n);

    void toFileData(KhCalibrationFileData& data) const;
    void toFileDataAtFrame(KhCalibrationFileData& data, int n) const;
    void fromFileData(const KhCalibrationFileData& data);
    void write(std::ostream& os) const;
    bool writeFile(const char* path) const;
    void read(std::istream& is);
    void readFile(const char* path);
};
