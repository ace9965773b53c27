// Camera calibrations: the DLT of each camera, its camera vectors, projection and rays, the
// operations that set or change a DLT, per-frame DLT sets and the file conversion.
#include "capture/KhCalibrationData.h"

#include <cmath>
#include <new>

#include "capture/KhCalibrationFileData.h"
#include "capture/KhInputFile.h"
#include "math/KtDMatrix.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {

// Turns each camera's eleven DLT parameters into a matrix, and that matrix into world space
// vectors used for projection, rays and visibility. Matrices act on row vectors: (x, y, z, 1) goes
// to (U, V, W, 1), and the image point is (256 + U/W, 256 - V/W). Operations that compute a new
// DLT end in setDltFromMatrix, which normalises, checks and stores it, then refreshes the vectors.
// Code that writes dlt directly must call updateCameraVectors afterwards, or projectToImage and
// imageRay use stale vectors. Files pass through KhCalibrationFileData.
float det3(const KtCoordSystem& m) {
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) -
           m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

void setVector(KhCalibrationData::Vector3& v, const float h[4]) {
    v.v[0] = h[0];
    v.v[1] = h[1];
    v.v[2] = h[2];
}

} // namespace

KhCalibrationData::KhCalibrationData(const KhCalibrationFileData& data) {
    fromFileData(data);
}

// The camera vectors are copied, not recomputed, so they match the copied DLT exactly as they did
// in the source. The copy constructor relies on this operator.
KhCalibrationData& KhCalibrationData::operator=(const KhCalibrationData& other) {
    if (this == &other)
        return *this;
    numCameras = other.numCameras;
    calibrated = other.calibrated;
    frames = other.frames;
    extraParameters = other.extraParameters;
    for (int k = 0; k < 11; ++k)
        dlt[k] = other.dlt[k];
    focalPoint = other.focalPoint;
    perXPixel = other.perXPixel;
    perYPixel = other.perYPixel;
    opticalAxis = other.opticalAxis;
    imageCenter = other.imageCenter;
    return *this;
}

bool KhCalibrationData::operator==(const KhCalibrationData& other) const {
    if (numCameras != other.numCameras)
        return false;
    for (int i = 0; i < numCameras; ++i) {
        if (calibrated[i] != other.calibrated[i])
            return false;
        if (frames[i].count() != other.frames[i].count())
            return false;
        for (int f = 0; f < frames[i].count(); ++f) {
            const KtDArray<float>& a = frames[i][f];
            const KtDArray<float>& b = other.frames[i][f];
            if (a.count() != b.count())
                return false;
            // Written as a negated ==, so a NaN parameter makes two objects differ even when one
            // is an exact copy of the other.
            for (int k = 0; k < a.count(); ++k)
                if (!(a[k] == b[k]))
                    return false;
        }
        const ExtraParameters& a = extraParameters[i];
        const ExtraParameters& b = other.extraParameters[i];
        if (!(a.k == b.k) || a.distortion != b.distortion)
            return false;
        for (int k = 0; k < 11; ++k)
            if (!(dlt[k][i] == other.dlt[k][i]))
                return false;
    }
    return true;
}

// Cameras below the new count keep their data. Added ones are cleared only after all arrays have
// their new size, because clearCamera indexes them.
void KhCalibrationData::setNumCameras(int n) {
    if (n < 0)
        n = 0;
    const int old = numCameras;
    frames.resize(n);
    focalPoint.resize(n);
    perXPixel.resize(n);
    perYPixel.resize(n);
    opticalAxis.resize(n);
    imageCenter.resize(n);
    for (int k = 0; k < 11; ++k)
        dlt[k].resize(n);
    extraParameters.resize(n);
    calibrated.resize(n);
    numCameras = n;
    for (int i = old; i < n; ++i) {
        // clearCamera resets only k and the distortion of this record, so the region and name get
        // their defaults here.
        extraParameters[i] = ExtraParameters();
        clearCamera(i);
    }
}

// Only the calibrated flag and the frames count; leftover DLT values, a lens or a name do not make
// the object non-empty.
bool KhCalibrationData::isEmpty() const {
    for (int i = 0; i < numCameras; ++i)
        if (calibrated[i] || frames[i].count() > 0)
            return false;
    return true;
}

void KhCalibrationData::clearCamera(int i) {
    calibrated[i] = 0;
    for (int k = 0; k < 11; ++k)
        dlt[k][i] = 0.0f;
    focalPoint[i] = Vector3();
    perXPixel[i] = Vector3();
    perYPixel[i] = Vector3();
    opticalAxis[i] = Vector3();
    imageCenter[i] = Vector3();
    extraParameters[i].k = 0.0f;
    extraParameters[i].distortion = KhLensDistortion();
    frames[i].resize(0);
}

void KhCalibrationData::clearAll() {
    for (int i = 0; i < numCameras; ++i) {
        calibrated[i] = 0;
        frames[i].resize(0);
    }
}

// Both forms of the lens are set together: projection reads only the distortion record, while the
// file writer prefers k whenever it is not 0.
void KhCalibrationData::setK(int i, float k) {
    extraParameters[i].k = k;
    extraParameters[i].distortion = KhLensDistortion(k);
}

// A k of 0 means that the distortion record alone describes the lens, so it is left as it is.
void KhCalibrationData::resetDistortionFromK(int i) {
    if (extraParameters[i].k != 0.0f)
        extraParameters[i].distortion = KhLensDistortion(extraParameters[i].k);
}

// Takes over the current DLT and lens but not the per-frame sets. The vectors are derived again
// from the copied DLT.
void KhCalibrationData::copyCamera(int i, const KhCalibrationData& other, int j) {
    for (int k = 0; k < 11; ++k)
        dlt[k][i] = other.dlt[k][j];
    extraParameters[i] = other.extraParameters[j];
    calibrated[i] = other.calibrated[j];
    if (calibrated[i])
        updateCameraVectors(i);
}

// The columns hold the factors for U, V and W, so (x, y, z, 1) times the matrix gives what
// projectHomogeneous computes, up to a common sign. With L4 = 5, element 12 is 50.
KtCoordSystem KhCalibrationData::dltMatrix(int i) const {
    auto L = [&](int n) { return dlt[n - 1][i]; };
    KtCoordSystem m;
    const float rows[4][4] = {{L(1), L(5), L(9), 0},
                              {L(2), L(6), L(10), 0},
                              {L(3), L(7), L(11), 0},
                              {10.0f * L(4), 10.0f * L(8), 1, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[4 * r + c] = rows[r][c];
    // A fixed orientation: the 3x3 part with a negative determinant.
    if (det3(m) > 0.0f) {
        // Negating U, V and W together leaves U/W and V/W unchanged but flips the sign of the
        // determinant. The fourth column must stay 0, 0, 0, 1 for the affine inverse, so its
        // elements are left out. Without one fixed sign, the optical axis could point away from
        // the scene.
        for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13})
            m.m[k] = -m.m[k];
        m.m[14] = -1.0f;
    }
    return m;
}

KtCoordSystem KhCalibrationData::inverseDltMatrix(int i) const {
    KtCoordSystem inverse;
    inverse.setAffineInverse(dltMatrix(i));
    return inverse;
}

void KhCalibrationData::updateCameraVectors(int i) {
    const KtCoordSystem inverse = inverseDltMatrix(i);
    // (0, 0, 0, 1) is where U, V and W all vanish, the centre of projection. The three inputs
    // ending in 0 give displacements: the world step for one unit of U, V or W. (0, 0, 1, 1) is
    // the focal point plus the optical axis, a point that projects to (256, 256). The order must
    // match outputs.
    static const float inputs[5][4] = {
        {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}};
    KtDArray<Vector3>* outputs[5] = {&focalPoint, &perXPixel, &perYPixel, &opticalAxis,
                                     &imageCenter};
    for (int v = 0; v < 5; ++v) {
        float h[4];
        KtTransformHomogen(h, inputs[v], inverse);
        setVector((*outputs[v])[i], h);
    }
}

// Uncalibrated cameras are skipped because a cleared, all-zero DLT gives a matrix without an
// inverse.
void KhCalibrationData::updateAllCameraVectors() {
    for (int i = 0; i < numCameras; ++i)
        if (calibrated[i])
            updateCameraVectors(i);
}

// Uses the stored parameters without the sign choice of dltMatrix. W is therefore 1 at the world
// origin wherever the camera looks, and its sign does not tell whether a point is in front.
KtPoint KhCalibrationData::projectHomogeneous(int i, const KtPoint& p) const {
    auto L = [&](int n) { return dlt[n - 1][i]; };
    return KtPoint(L(1) * p.x + L(2) * p.y + L(3) * p.z + 10.0f * L(4),
                   L(5) * p.x + L(6) * p.y + L(7) * p.z + 10.0f * L(8),
                   L(9) * p.x + L(10) * p.y + L(11) * p.z + 1.0f);
}

bool KhCalibrationData::projectToImage(int i, const KtPoint& p, float& u, float& v) const {
    const KtPoint h = projectHomogeneous(i, p);
    u = 256.0f + h.x / h.z;
    v = 256.0f - h.y / h.z;
    const KtPoint f = focalPoint[i].point();
    const KtPoint a = opticalAxis[i].point();
    // The side is decided by the offset from the focal point along the optical axis, whose sign
    // dltMatrix has fixed. u and v are set even when the result is false.
    return (p.x - f.x) * a.x + (p.y - f.y) * a.y + (p.z - f.z) * a.z > 0.0f;
}

bool KhCalibrationData::projectObserved(int i, const KtPoint& p, float& u, float& v) const {
    const bool inFront = projectToImage(i, p, u, v);
    KhLensDistortion::distort(u, v, extraParameters[i].distortion);
    return inFront;
}

// Reverses projectObserved: the distortion is removed first, then the three step vectors are
// combined for W = 1. An undistorted point (356, 206) gives 100 * perXPixel + 50 * perYPixel +
// opticalAxis.
void KhCalibrationData::imageRay(int i, float u, float v, KtPoint& origin,
                                 KtPoint& direction) const {
    KhLensDistortion::undistort(u, v, extraParameters[i].distortion);
    origin = focalPoint[i].point();
    direction = perXPixel[i].point() * (u - 256.0f) + perYPixel[i].point() * (256.0f - v) +
                opticalAxis[i].point();
}

bool KhCalibrationData::isVisible(int i, const KtPoint& p) const {
    if (!calibrated[i])
        return false;
    float u, v;
    if (!projectToImage(i, p, u, v))
        return false;
    if (!KhIsValidImagePoint(u, v))
        return false;
    const KhLensDistortion& lens = extraParameters[i].distortion;
    float ou = u, ov = v;
    KhLensDistortion::distort(ou, ov, lens);
    float cu = ou, cv = ov;
    KhLensDistortion::undistort(cu, cv, lens);
    // Distorting and undistorting must return to within one pixel of the ideal point, or the lens
    // model cannot be inverted there. The negated comparison also rejects NaN.
    if (!((cu - u) * (cu - u) + (cv - v) * (cv - v) <= 1.0f))
        return false;
    KhImageRegion r = extraParameters[i].region;
    // A null region stands for the default area, 0 to 512 across and 0 to 440 down. The distorted
    // point is tested against it, not the ideal one.
    if (r.isNull())
        r = KhImageRegion(0, 512, 0, 440);
    return r.left <= ou && ou <= r.right && r.top <= ov && ov <= r.bottom;
}

bool KhCalibrationData::setDltFromMatrix(int i, const KtCoordSystem& m) {
    // The scale brings the constant of W to 1, and the division by 10 undoes the factor in
    // dltMatrix. With element 14 = -1 and element 12 = -50, L4 becomes 5.
    const float s = 1.0f / m.m[14];
    const float L[11] = {m.m[0] * s, m.m[4] * s, m.m[8] * s, m.m[12] * s / 10.0f,
                         m.m[1] * s, m.m[5] * s, m.m[9] * s, m.m[13] * s / 10.0f,
                         m.m[2] * s, m.m[6] * s, m.m[10] * s};
    // Element 14 is W at the world origin. It is 0 when the origin lies in the plane through the
    // focal point parallel to the image, and then no DLT with constant 1 exists. Values are
    // checked before any is stored.
    bool finite = m.m[14] != 0.0f;
    for (float value : L)
        finite = finite && std::isfinite(value);
    if (!finite) {
        KtReportError("Cannot compute a finite DLT for camera %d.", i + 1);
        return false;
    }
    for (int k = 0; k < 11; ++k)
        dlt[k][i] = L[k];
    calibrated[i] = 1;
    updateCameraVectors(i);
    return true;
}

// m leads from image space to world space, the direction of inverseDltMatrix, so it is inverted
// before it is stored.
bool KhCalibrationData::setDltFromInverse(int i, const KtCoordSystem& m) {
    KtCoordSystem inverse;
    inverse.setInverse(m);
    return setDltFromMatrix(i, inverse);
}

// Negating the third row makes the camera look along the negative z axis of the pose. For a
// right-handed pose this also gives the negative determinant that dltMatrix keeps, so the viewing
// direction survives the normalisation.
bool KhCalibrationData::setCameraFromPose(int i, const KtCoordSystem& pose) {
    KtCoordSystem flipped = pose;
    flipped.m[8] = -flipped.m[8];
    flipped.m[9] = -flipped.m[9];
    flipped.m[10] = -flipped.m[10];
    KtCoordSystem inverse;
    inverse.setAffineInverse(flipped);
    return setDltFromMatrix(i, inverse);
}

// t acts on a point before the old DLT does, so it must map new coordinates to old ones.
bool KhCalibrationData::changeCoordinateFrame(int i, const KtCoordSystem& t) {
    KtCoordSystem m;
    KtCoordSystemMultiply(m, t, dltMatrix(i));
    return setDltFromMatrix(i, m);
}

bool KhCalibrationData::moveCamera(int i, const KtCoordSystem& t) {
    KtDCoordSystem F, S, R, T, M, inverseR;
    const KtCoordSystem f = inverseDltMatrix(i);
    for (int k = 0; k < 16; ++k) {
        F.m[k] = f.m[k];
        T.m[k] = t.m[k];
    }
    // The rows are four image space points that do not lie in one plane, the last being the centre
    // of projection. Their world positions are therefore enough to fix the whole matrix.
    const double s[16] = {256, 0, 1, 1, 0, 256, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k)
        S.m[k] = s[k];
    KtDCoordSystemMultiply(R, S, F);
    KtDCoordSystemMultiply(R, R, T);
    // Each moved row is divided by its fourth component so that it is a plain point again before
    // the inversion.
    for (int row = 0; row < 4; ++row) {
        const double w = R.m[4 * row + 3];
        for (int c = 0; c < 3; ++c)
            R.m[4 * row + c] /= w;
        R.m[4 * row + 3] = 1.0;
    }
    inverseR.setInverse(R);
    // R holds the moved world points and S their image space coordinates. M solves R * M = S, so
    // the moved points keep the image they had before the move.
    KtDCoordSystemMultiply(M, inverseR, S);
    KtCoordSystem m;
    for (int k = 0; k < 16; ++k)
        m.m[k] = float(M.m[k]);
    return setDltFromMatrix(i, m);
}

bool KhCalibrationData::shiftImage(int i, float du, float dv) {
    KtCoordSystem t;
    // Adds du * W to U and subtracts dv * W from V. After the division by W, u grows by du and,
    // since v runs downwards, v grows by dv.
    t.m[8] = du;
    t.m[9] = -dv;
    KtCoordSystem m;
    KtCoordSystemMultiply(m, dltMatrix(i), t);
    if (!setDltFromMatrix(i, m))
        return false;
    extraParameters[i].distortion.cx += du;
    extraParameters[i].distortion.cy += dv;
    // The lens centre has moved with the image, which k alone cannot express. A k left non-zero
    // would make the writer drop the distortion record and its new centre.
    extraParameters[i].k = 0.0f;
    return true;
}

KtDArray<int> KhCalibrationData::frameIds(int i) const {
    KtDArray<int> ids;
    ids.resize(frameCount(i));
    for (int f = 0; f < ids.count(); ++f)
        ids[f] = f + 1;
    return ids;
}

// Clamps n to the stored range: with 5 frames, 0 gives frame 1 and 9 gives frame 5. The pointer
// leads into frames, so it must not be kept across a change of their number.
const KtDArray<float>* KhCalibrationData::frameDlt(int i, int n) const {
    const int count = frameCount(i);
    if (count == 0)
        return nullptr;
    n = n < 1 ? 1 : (n > count ? count : n);
    return &frames[i][n - 1];
}

// Makes frame n the current DLT. Cameras without frames keep theirs, and a set shorter than eleven
// values is filled up with zeros.
void KhCalibrationData::selectFrame(int n) {
    for (int i = 0; i < numCameras; ++i) {
        const KtDArray<float>* values = frameDlt(i, n);
        if (!values)
            continue;
        for (int k = 0; k < 11; ++k)
            dlt[k][i] = k < values->count() ? (*values)[k] : 0.0f;
        calibrated[i] = 1;
        updateCameraVectors(i);
    }
}

// Overwrites an existing frame or appends the next one. With 3 frames, n may be 1 to 4; other
// values are ignored, so no gap can arise.
void KhCalibrationData::storeFrame(int i, int n) {
    const int count = frameCount(i);
    if (n < 1 || n > count + 1)
        return;
    if (n == count + 1) {
        KtDArray<float> zeros;
        zeros.resize(11, 0.0f);
        frames[i].append(zeros);
    }
    KtDArray<float>& values = frames[i][n - 1];
    if (values.count() != 11)
        values.resize(11);
    for (int k = 0; k < 11; ++k)
        values[k] = dlt[k][i];
}

void KhCalibrationData::toFileData(KhCalibrationFileData& data) const {
    data.setNumCameras(numCameras);
    for (int i = 0; i < numCameras; ++i) {
        data.frames[i] = frames[i];
        data.cameras[i] = extraParameters[i];
    }
    data.setDlt(dlt);
}

void KhCalibrationData::toFileDataAtFrame(KhCalibrationFileData& data, int n) const {
    data.setNumCameras(numCameras);
    KtDArray<float> values;
    values.resize(11);
    for (int i = 0; i < numCameras; ++i) {
        const KtDArray<float>* frame = frameDlt(i, n);
        for (int k = 0; k < 11; ++k)
            values[k] = frame ? (k < frame->count() ? (*frame)[k] : 0.0f) : dlt[k][i];
        data.setCameraDlt(i, values);
        data.cameras[i] = extraParameters[i];
        // With no frames left, the file writer emits the single DLT set above.
        data.frames[i].resize(0);
    }
}

void KhCalibrationData::fromFileData(const KhCalibrationFileData& data) {
    // Data without cameras leaves the present count and cameras alone.
    if (data.numCameras > 0)
        setNumCameras(data.numCameras);
    for (int j = 0; j < numCameras && j < data.cameras.count(); ++j) {
        extraParameters[j] = data.cameras[j];
        resetDistortionFromK(j);
        frames[j] = data.frames[j];
        // A camera with frames gets its DLT and flag from selectFrame(1) below. For the others,
        // eleven zeros mean not calibrated.
        if (frames[j].count() == 0) {
            bool any = false;
            for (int k = 0; k < 11; ++k) {
                dlt[k][j] = data.dlt[k][j];
                any = any || data.dlt[k][j] != 0.0f;
            }
            calibrated[j] = any ? 1 : 0;
        }
    }
    updateAllCameraVectors();
    selectFrame(1);
}

void KhCalibrationData::write(std::ostream& os) const {
    KhCalibrationFileData data;
    toFileData(data);
    data.write(os);
}

bool KhCalibrationData::writeFile(const char* path) const {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    return KtSaveFile(
        path, &KtDefaultMessageList,
        {"Cannot create calibration file '%s'.", "Unable to write calibration file '%s'."},
        [&](std::ostream& os) {
            // The lambda returns true even if write refuses a camera name; that shows only in the
            // failbit and the message list.
            write(os);
            return true;
        },
        KtSaveWithStreamNotes);
}

void KhCalibrationData::read(std::istream& is) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhCalibrationFileData data;
    // Hands the present count over as the expected one: an object with 4 cameras refuses a file
    // with 3, while an empty object accepts any number.
    data.setNumCameras(numCameras);
    data.read(is);
    if (!KtDefaultMessageList.errorSince(mark))
        fromFileData(data);
}

void KhCalibrationData::readFile(const char* path) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhInputFile file;
    file.refuseZeroBytes();
    if (!file.open(path)) {
        KtReportError("Cannot open calibration file '%s'.", path);
        return;
    }
    // Read into a copy first, so that a damaged compressed file leaves this one unchanged.
    KhCalibrationData copy(*this);
    try {
        copy.read(file.stream());
    } catch (const std::bad_alloc&) {
        KtReportError("Insufficient memory.");
    }
    // Finishing comes before the error check, so that an error reported at this point also
    // prevents the assignment.
    file.finish();
    if (KtDefaultMessageList.errorSince(mark)) {
        KtReportErrorStr(KtStr("Unable to read ") + path);
        return;
    }
    *this = copy;
}
