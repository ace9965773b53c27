// KhCalibrationFileData: the contents of a camera calibration file ("Kyn Camera Calibration
// File", tagged text): per camera its name, its eleven DLT parameters or one DLT set per
// capture frame, its lens distortion (a single K or a DISTORTION block) and its image region.
#pragma once

#include <iosfwd>

#include "capture/KhCameraExtraParameters.h"
#include "capture/KhImageRegion.h"
#include "capture/KhLensDistortion.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KtMessageList;

// The magic line of calibration files.
extern const KtStr KhCalibrationFileMagic;

// The most frames a file may give all its cameras together (skipped frame numbers are filled
// with copies); FRAME_ID values beyond it are taken as damage.
const int KhCalibrationMaxFrameId = 1000000;

class KhCalibrationFileData {
public:
    struct Camera {
        KtDArray<float> dlt;
        float k = 0.0f;
        KhLensDistortion distortion;
        KhImageRegion region;
        KtStr name;
        KtDArray<KtDArray<float>> frames;
    };

    int numCameras = 0; // also the expected camera count of a read (0: any)
    KtDArray<float> dlt[11];
    KtDArray<KhCameraExtraParameters> cameras;
    KtDArray<KtDArray<KtDArray<float>>> frames;

    void setNumCameras(int n);
    void setDlt(const KtDArray<float> (&values)[11]);
    void setCameraDlt(int i, const KtDArray<float>& values);
    bool hasFrames(int i) const { return frames[i].count() > 0; }
    bool anyFrames() const;
    bool hasCalibration(int i) const;
    void cameraDlt(int i, KtDArray<float>& out) const;
    void cameraDltAtFrame(KtDArray<float>& out, int i, int n) const;
    Camera camera(int i) const;
    void setCamera(int i, const Camera& camera);
    void resetCamera(int i);

    // Writes the whole file; a camera name that would not read back (a line break, blanks at
    // its ends, a last character of "{" or a backslash) is an error and nothing is written,
    // the stream's fail state set.
    void write(std::ostream& os) const;
    bool writeFile(const char* path) const;
    void read(std::istream& is);
    void readFile(const char* path);

private:
    void _appendCamera();
    void _readCamera(const KtStr& body, int i, KtMessageList* list);
    bool _readFrame(const KtStr& body, int i, KtMessageList* list);
};
