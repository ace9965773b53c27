// Solver cameras made from a camera calibration (per camera and per frame), glob tables loaded
// from one raw-data frame with its glob-id assignments, the casting of their rays, and the
// triangulation of one point from the image points of calibrated cameras.
#pragma once

#include <memory>

#include "KpCamera.h"
#include "KpGlobTable.h"
#include "capture/KhCalibrationData.h"
#include "capture/KhGIDFrameCam.h"
#include "capture/KhRawData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

// Null when all eleven values are exactly 0 or they have no camera (a singular DLT).
KpCamera* KpCameraFromDlt(const double l[11], const KhLensDistortion& lens);
KpCamera* KpCameraFromDltFloats(const KtDArray<float>& l, const KhLensDistortion& lens);
// The lens of calibration camera i: that of its radial coefficient when it is not 0, else its
// stored distortion.
KhLensDistortion KpCalibrationLens(const KhCalibrationData& cal, int i);
KpCamera* KpCalibrationCamera(const KhCalibrationData& cal, int i);
KpCamera* KpCalibrationFrameCamera(const KhCalibrationData& cal, int i, int frame);
void KpCalibrationCameras(KtDArray<KpCamera*>& out, const KhCalibrationData& cal);
void KpDeleteCamera(KpCamera*& camera);
void KpDeleteCameras(KtDArray<KpCamera*>& cameras);

void KpBuildFrameCameras(KtDArray<KtDArray<KpCamera*>>& tables, KtDArray<KpCamera*>& created,
                         const KhCalibrationData& cal, int frameCount);
void KpReleaseFrameCameras(KtDArray<KtDArray<KpCamera*>>& tables, KtDArray<KpCamera*>& created);

// A new one-frame table sized from the raw frame's own camera and glob counts; records naming
// a camera the frame does not have are skipped.
std::unique_ptr<KpGlobTable> KpBuildGlobTable(const KhRDFrame& frame,
                                              const KtList<KhGIDFrameCam*>& records,
                                              unsigned markerSlotCount, int highestMarkerId);
// Casts every glob's ray of frame 1; a camera that is missing (null or beyond the array) casts
// none: its globs keep the ray of a glob without a camera.
void KpCastGlobRays(KpGlobTable& table, const KtDArray<KpCamera*>& cameras);
void KpCastGlobRaysFromCalibration(KpGlobTable& table, const KhCalibrationData& cal);

// The point nearest to the n rays and the largest distance of it from any ray; 0 for n <= 0;
// -1 with the point untouched when the rays have no nearest point.
float KpTriangulate(int n, const KtArray<KpImage_t>& rays, KpPosVector& out);
// points holds x, y per camera; cameras with a mask entry 0 (or not calibrated) take no part.
float KpTriangulateCalibrated(const float* points, const int* mask, const KhCalibrationData& cal,
                              KpPosVector& out);
float KpTriangulateCameras(const float* points, const int* mask, const KtDArray<KpCamera*>& cameras,
                           KpPosVector& out);
