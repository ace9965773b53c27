// Double-precision DLT sets, their camera vectors and the camera view of a calibration.
#include "capture/KhDlt.h"

#include <cmath>

#include "capture/KhCalibrationFileData.h"
#include "math/KtPointUtil.h"
#include "toolkit/KtMessageList.h"

namespace {

// The determinant of the n x n matrix formed by the given rows and columns of m (4 x 4),
// expanded along its first row.
double minorDeterminant(const double m[16], const int* rows, const int* cols, int n) {
    // The recursion ends at a single element. Each level drops the first row and one column, so a
    // 4 x 4 call works down through 3 x 3 and 2 x 2 minors.
    if (n == 1)
        return m[4 * rows[0] + cols[0]];
    double sum = 0.0;
    int sub[4];
    for (int c = 0; c < n; ++c) {
        for (int k = 0, j = 0; k < n; ++k)
            if (k != c)
                sub[j++] = cols[k];
        // sub holds the columns left after taking out cols[c], and rows + 1 leaves out the row
        // just used. The sign follows the position c in the list, not the column's own number in
        // m.
        const double term = m[4 * rows[0] + cols[c]] * minorDeterminant(m, rows + 1, sub, n - 1);
        sum += (c % 2 == 0) ? term : -term;
    }
    return sum;
}

KhDlt_t::Double3 toDouble3(const double h[4]) {
    KhDlt_t::Double3 d;
    d.x = h[0];
    d.y = h[1];
    d.z = h[2];
    return d;
}

// p must not have zero length, as its components are divided by that length.
KtPoint normalized(const KtPoint& p) {
    const float length = p.length();
    return KtPoint(p.x / length, p.y / length, p.z / length);
}

} // namespace

// The signed cofactor of element (r, c) is stored at (c, r), because the inverse is the transposed
// cofactor matrix over the determinant. Collecting in result first lets out and m be the same
// array. A zero determinant gives non-finite elements, which setDltFromVectors tests for.
void KhInverse4x4(double out[16], const double m[16]) {
    const int all[4] = {0, 1, 2, 3};
    const double det = minorDeterminant(m, all, all, 4);
    double result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int rows[3], cols[3];
            for (int k = 0, j = 0; k < 4; ++k)
                if (k != r)
                    rows[j++] = k;
            for (int k = 0, j = 0; k < 4; ++k)
                if (k != c)
                    cols[j++] = k;
            const double cofactor =
                ((r + c) % 2 == 0 ? 1.0 : -1.0) * minorDeterminant(m, rows, cols, 3);
            result[4 * c + r] = cofactor / det;
        }
    for (int k = 0; k < 16; ++k)
        out[k] = result[k];
}

void KhTransformHomogen4(double out[4], const double v[4], const double m[16]) {
    double r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
    for (int c = 0; c < 4; ++c)
        out[c] = r[c];
}

// Cameras below both the old and the new count keep their values; added ones start with zero DLT
// and vectors and default extra parameters. A negative n counts as 0.
void KhDlt_t::setNumCameras(int n) {
    if (n < 0)
        n = 0;
    const int old = numCameras;
    extraParameters.resize(n);
    for (int k = 0; k < 11; ++k)
        dlt[k].resize(n);
    focalPoint.resize(n);
    perXPixel.resize(n);
    perYPixel.resize(n);
    imageCenter.resize(n);
    numCameras = n;
    for (int i = old; i < n; ++i) {
        extraParameters[i] = KhCalibrationData::ExtraParameters();
        for (int k = 0; k < 11; ++k)
            dlt[k][i] = 0.0;
        focalPoint[i] = perXPixel[i] = perYPixel[i] = imageCenter[i] = Double3();
    }
}

// The four camera vectors are not derived here, so computeCameraVectors must follow before they
// are used; setFromFileData does both.
void KhDlt_t::fromFileData(const KhCalibrationFileData& data) {
    setNumCameras(data.numCameras);
    for (int i = 0; i < numCameras && i < data.cameras.count(); ++i) {
        extraParameters[i] = data.cameras[i];
        for (int k = 0; k < 11; ++k)
            dlt[k][i] = data.dlt[k][i];
    }
}

void KhDlt_t::setFromFileData(const KhCalibrationFileData& data) {
    fromFileData(data);
    computeCameraVectors();
}

// The file contents hold floats, so the doubles are rounded here and a round trip through them
// loses precision.
void KhDlt_t::toFileData(KhCalibrationFileData& data) const {
    data.setNumCameras(numCameras);
    KtDArray<float> values[11];
    for (int k = 0; k < 11; ++k) {
        values[k].resize(numCameras);
        for (int i = 0; i < numCameras; ++i)
            values[k][i] = float(dlt[k][i]);
    }
    for (int i = 0; i < numCameras; ++i)
        data.cameras[i] = extraParameters[i];
    data.setDlt(values);
}

bool KhDlt_t::hasDlt(int i) const {
    for (int k = 0; k < 11; ++k)
        if (dlt[k][i] != 0.0)
            return true;
    return false;
}

// An exact comparison is enough, since a camera without a DLT gets exact zeros from
// computeCameraVectors and clearCamera.
bool KhDlt_t::hasCameraVectors(int i) const {
    for (const KtDArray<Double3>* a : {&focalPoint, &perXPixel, &perYPixel, &imageCenter}) {
        const Double3& d = (*a)[i];
        if (d.x != 0.0 || d.y != 0.0 || d.z != 0.0)
            return true;
    }
    return false;
}

// Builds the affine matrix that takes a space point, as a row vector, to unnormalised image terms,
// inverts it and reads the four vectors off the inverse. It must run again after each change of
// dlt.
void KhDlt_t::computeCameraVectors() {
    for (int i = 0; i < numCameras; ++i) {
        // An all-zero DLT would make the matrix singular, so such a camera gets zero vectors
        // instead.
        if (!hasDlt(i)) {
            focalPoint[i] = perXPixel[i] = perYPixel[i] = imageCenter[i] = Double3();
            continue;
        }
        auto L = [&](int n) { return dlt[n - 1][i]; };
        // The last column is 0, 0, 0, 1, so the inverse is affine too. The factor 10 on L(4) and
        // L(8) is divided out again in setDltFromVectors; change both together.
        double m[16] = {L(1), L(5), L(9),  0, L(2),        L(6),        L(10), 0,
                        L(3), L(7), L(11), 0, 10.0 * L(4), 10.0 * L(8), 1,     1};
        const float c0 = float(m[5] * m[10] - m[6] * m[9]);
        const float c1 = float(m[4] * m[10] - m[6] * m[8]);
        const float c2 = float(m[4] * m[9] - m[5] * m[8]);
        const float det = float(m[0]) * c0 - float(m[1]) * c1 + float(m[2]) * c2;
        // A DLT is defined only up to sign. Negating the three value columns flips the sign of the
        // 3 x 3 determinant, so it is not positive afterwards; focalPoint stays the same while the
        // two pixel steps and imageCenter - focalPoint turn round.
        if (det > 0.0f) {
            for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13})
                m[k] = -m[k];
            m[14] = -1.0;
        }
        double inverse[16];
        KhInverse4x4(inverse, m);
        // The first and last inputs have fourth component 1 and give points; the two middle ones
        // have 0 and give steps per pixel. The last is the focal point plus row 2 of the inverse,
        // so imageCenter - focalPoint is that row. No division by the fourth component is needed.
        static const double inputs[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}};
        KtDArray<Double3>* outputs[4] = {&focalPoint, &perXPixel, &perYPixel, &imageCenter};
        for (int v = 0; v < 4; ++v) {
            double h[4];
            KhTransformHomogen4(h, inputs[v], inverse);
            (*outputs[v])[i] = toDouble3(h);
        }
    }
}

// Reverses computeCameraVectors: the rows of m are the rows of the inverse found there, so
// inverting them gives back its matrix.
bool KhDlt_t::setDltFromVectors(int i) {
    const Double3 &x = perXPixel[i], &y = perYPixel[i], &f = focalPoint[i], &c = imageCenter[i];
    const double m[16] = {x.x,       x.y,       x.z,       0, y.x, y.y, y.z, 0,
                          c.x - f.x, c.y - f.y, c.z - f.z, 0, f.x, f.y, f.z, 1};
    double n[16];
    KhInverse4x4(n, m);
    // n[14] stands where computeCameraVectors put 1 or -1, so dividing by it sets the constant
    // term to 1 and undoes a sign flip.
    const double r = n[14];
    const double L[11] = {n[0] / r, n[4] / r,       n[8] / r, n[12] / 10 / r, n[1] / r, n[5] / r,
                          n[9] / r, n[13] / 10 / r, n[2] / r, n[6] / r,       n[10] / r};
    // Dependent vectors, such as all zeros, end here: the inversion then gives infinities or NaN.
    // All eleven values are tested before the first is stored.
    bool finite = r != 0.0;
    for (double v : L)
        finite = finite && std::isfinite(v);
    if (!finite) {
        KtReportError("Cannot compute a finite DLT for camera %d.", i + 1);
        return false;
    }
    for (int k = 0; k < 11; ++k)
        dlt[k][i] = L[k];
    return true;
}

void KhDlt_t::clearCamera(int i) {
    focalPoint[i] = perXPixel[i] = perYPixel[i] = imageCenter[i] = Double3();
    for (int k = 0; k < 11; ++k)
        dlt[k][i] = 0.0;
    extraParameters[i].distortion = KhLensDistortion();
}

// v grows downwards while perYPixel is added for smaller v. At u = 256, v = 256 the result is
// imageCenter - focalPoint; v = 255 adds one perYPixel.
KtPoint KhDlt_t::rayDirection(int i, float u, float v) const {
    const Double3 &x = perXPixel[i], &y = perYPixel[i], &f = focalPoint[i], &c = imageCenter[i];
    const double du = double(u) - 256.0, dv = 256.0 - double(v);
    return KtPoint(float(c.x - f.x + x.x * du + y.x * dv), float(c.y - f.y + x.y * du + y.y * dv),
                   float(c.z - f.z + x.z * du + y.z * dv));
}

bool KhWriteDltFile(const char* path, const KhDlt_t& dlt) {
    KhCalibrationFileData data;
    dlt.toFileData(data);
    return data.writeFile(path);
}

void KhReadDltFile(const char* path, KhDlt_t& dlt) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhCalibrationFileData data;
    data.readFile(path);
    // readFile returns nothing, so failure shows only as an error added since the mark; earlier
    // errors do not count.
    if (KtDefaultMessageList.errorSince(mark))
        return;
    dlt.fromFileData(data);
    dlt.computeCameraVectors();
}

// The arc tangent of cross length over dot product needs no unit vectors and stays accurate near 0
// and pi. For (1, 0, 0) and (0, 2, 0) it is atan2(2, 0), a right angle.
float KtVectorAngle(const KtPoint& a, const KtPoint& b) {
    const KtPoint cross = KtCrossProduct(a, b);
    return std::atan2(cross.length(), a.dot(b));
}

void KhComputeCameraView(const KhCalibrationData& calibration, int i, const KhImageRegion& region,
                         KtCoordSystem& pose, float& horizontalFov, float& verticalFov) {
    KhCalibrationFileData data;
    calibration.toFileData(data);
    KhDlt_t dlt;
    dlt.fromFileData(data);
    dlt.computeCameraVectors();

    const float cx = (region.left + region.right) * 0.5f;
    const float cy = (region.top + region.bottom) * 0.5f;
    const KhDlt_t::Double3& f = dlt.focalPoint[i];
    const KhDlt_t::Double3& x0 = dlt.perXPixel[i];
    const KtPoint P(float(f.x), float(f.y), float(f.z));
    const KtPoint X0(float(x0.x), float(x0.y), float(x0.z));
    // The rays run through the midpoints of the left, right, top and bottom edges. They are made
    // unit length so that c + d below bisects the vertical angle.
    const KtPoint a = normalized(dlt.rayDirection(i, region.left, cy));
    const KtPoint b = normalized(dlt.rayDirection(i, region.right, cy));
    const KtPoint c = normalized(dlt.rayDirection(i, cx, region.top));
    const KtPoint d = normalized(dlt.rayDirection(i, cx, region.bottom));
    horizontalFov = KtVectorAngle(a, b);
    verticalFov = KtVectorAngle(c, d);
    const KtPoint Z =
        normalized(KtPoint(-(c.x + d.x) * 0.5f, -(c.y + d.y) * 0.5f, -(c.z + d.z) * 0.5f));
    // X0 need not be perpendicular to Z, so Y is taken from Z x X and X is then rebuilt from Y x
    // Z. The axes are thus orthogonal and right-handed, with Z kept exact.
    KtPoint X = normalized(X0);
    const KtPoint Y = normalized(KtCrossProduct(Z, X));
    X = normalized(KtCrossProduct(Y, Z));
    const KtPoint rows[4] = {X, Y, Z, P};
    for (int r = 0; r < 4; ++r) {
        pose.m[4 * r] = rows[r].x;
        pose.m[4 * r + 1] = rows[r].y;
        pose.m[4 * r + 2] = rows[r].z;
        pose.m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
}
