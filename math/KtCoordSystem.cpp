// KtCoordSystem: products, local- and parent-frame steps, inverses, tests and
// printing of the 4x4 transform.
#include "math/KtCoordSystem.h"

#include <cmath>

#include "math/KtMatrixOps.h"

const KtCoordSystem KtIdentityCoordSystem;

namespace {

inline float rowLength3(const float* row) {
    return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

// Row-vector rotation about the unit axis a by angle (not normalised here).
KtMatrix3 axisAngleMatrix(const KtPoint& a, float angle) {
    // Rodrigues' formula, row by row. For the z axis and 90 degrees, c = 0 and s = t = 1 give the
    // rows 0 1 0, -1 0 0 and 0 0 1, the same signs as setRotationZ.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = a.x, y = a.y, z = a.z;
    return KtMatrix3(x * x * t + c, x * y * t + z * s, x * z * t - y * s, x * y * t - z * s,
                     y * y * t + c, y * z * t + x * s, x * z * t + y * s, y * z * t - x * s,
                     z * z * t + c);
}

} // namespace

void KtCoordSystem::setScaledIdentity(float v) {
    for (float& e : m) {
        e = 0.0f;
    }
    m[0] = m[5] = m[10] = m[15] = v;
}

// Leaves the twelve elements off the diagonal as they are, unlike setScaledIdentity.
void KtCoordSystem::setDiagonal(float v) {
    m[0] = m[5] = m[10] = m[15] = v;
}

void KtCoordSystem::set(const KtMatrix3& r, const KtPoint& t) {
    setRotation(r);
    // The last column becomes 0, 0, 0, 1, so the result is affine whatever the matrix held before.
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    setTranslation(t);
}

void KtCoordSystem::getRotation(KtMatrix3& r) const {
    KtMatrixOps::getBlock3(r.m, m);
}

void KtCoordSystem::setRotation(const KtMatrix3& r) {
    KtMatrixOps::setBlock3(m, r.m);
}

// Points are row vectors, so the translation is the fourth row, not the fourth column.
void KtCoordSystem::setTranslation(const KtPoint& t) {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

void KtCoordSystem::setRotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    setScaledIdentity(1.0f);
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
}

// Measures the three axis rows and also normalises them in place: a row (3, 4, 0) yields 5 and
// becomes (0.6, 0.8, 0). No row may be zero, since it is divided by its own length.
KtPoint KtCoordSystem::axisLengths() {
    float lengths[3];
    for (int r = 0; r < 3; ++r) {
        float* row = m + 4 * r;
        lengths[r] = rowLength3(row);
        row[0] /= lengths[r];
        row[1] /= lengths[r];
        row[2] /= lengths[r];
    }
    return KtPoint(lengths[0], lengths[1], lengths[2]);
}

// Scales m[15] too, so a point divided by its w afterwards ends up where it did before.
KtCoordSystem& KtCoordSystem::operator*=(float s) {
    for (float& e : m) {
        e *= s;
    }
    return *this;
}

void KtCoordSystem::setTransposed(const KtCoordSystem& src) {
    KtMatrixOps::transpose<float, 4>(m, src.m);
}

// The pre functions multiply on the left, so the step runs along the matrix's own axes. After
// setRotationZ of 90 degrees the x row is (0, 1, 0), and a step of 2 adds (0, 2, 0) to the
// translation.
void KtCoordSystem::preTranslateX(float d) {
    for (int k = 0; k < 4; ++k) {
        m[12 + k] += d * m[k];
    }
}

void KtCoordSystem::preTranslateY(float d) {
    for (int k = 0; k < 4; ++k) {
        m[12 + k] += d * m[4 + k];
    }
}

void KtCoordSystem::preTranslateZ(float d) {
    for (int k = 0; k < 4; ++k) {
        m[12 + k] += d * m[8 + k];
    }
}

// Equals the three single steps in any order, because the rows they read are not changed.
void KtCoordSystem::preTranslate(float tx, float ty, float tz) {
    for (int k = 0; k < 4; ++k) {
        m[12 + k] += tx * m[k] + ty * m[4 + k] + tz * m[8 + k];
    }
}

// The fourth row is left out, so the origin stays put; postScale moves it.
void KtCoordSystem::preScale(float sx, float sy, float sz) {
    for (int k = 0; k < 4; ++k) {
        m[k] *= sx;
        m[4 + k] *= sy;
        m[8 + k] *= sz;
    }
}

// The row pairs run cyclically, 1 2 for x, 2 0 for y and 0 1 for z, which keeps the sense of turn
// alike; swapping a pair would reverse the angle.
void KtCoordSystem::preRotateX(float angle) {
    KtMatrixOps::rotateRows<float, 4>(m, 1, 2, std::cos(angle), std::sin(angle));
}

void KtCoordSystem::preRotateY(float angle) {
    KtMatrixOps::rotateRows<float, 4>(m, 2, 0, std::cos(angle), std::sin(angle));
}

void KtCoordSystem::preRotateZ(float angle) {
    KtMatrixOps::rotateRows<float, 4>(m, 0, 1, std::cos(angle), std::sin(angle));
}

void KtCoordSystem::preRotate(const KtPoint& axis, float angle) {
    const KtMatrix3 r = axisAngleMatrix(axis, angle);
    for (int k = 0; k < 4; ++k) {
        // All three old values of the column are needed for each new one, so they are read before
        // any is overwritten.
        const float a = m[k], b = m[4 + k], c = m[8 + k];
        m[k] = r.m[0] * a + r.m[1] * b + r.m[2] * c;
        m[4 + k] = r.m[3] * a + r.m[4] * b + r.m[5] * c;
        m[8 + k] = r.m[6] * a + r.m[7] * b + r.m[8] * c;
    }
}

// Works on the first three columns only, where the axis and angle form does all four. The two
// agree when m[3], m[7] and m[11] are 0.
void KtCoordSystem::preRotate(const KtMatrix3& r) {
    const KtMatrix3 rot = r;
    for (int k = 0; k < 3; ++k) {
        const float a = m[k], b = m[4 + k], c = m[8 + k];
        m[k] = rot.m[0] * a + rot.m[1] * b + rot.m[2] * c;
        m[4 + k] = rot.m[3] * a + rot.m[4] * b + rot.m[5] * c;
        m[8 + k] = rot.m[6] * a + rot.m[7] * b + rot.m[8] * c;
    }
}

// The post functions multiply on the right, in the parent frame: d is weighted by each row's w. In
// an affine matrix that is 0 for the axes and 1 for the translation, so only m[12] changes.
void KtCoordSystem::postTranslateX(float d) {
    for (int r = 0; r < 4; ++r) {
        m[4 * r] += d * m[4 * r + 3];
    }
}

void KtCoordSystem::postTranslateY(float d) {
    for (int r = 0; r < 4; ++r) {
        m[4 * r + 1] += d * m[4 * r + 3];
    }
}

void KtCoordSystem::postTranslateZ(float d) {
    for (int r = 0; r < 4; ++r) {
        m[4 * r + 2] += d * m[4 * r + 3];
    }
}

void KtCoordSystem::postTranslate(float tx, float ty, float tz) {
    for (int r = 0; r < 4; ++r) {
        float* row = m + 4 * r;
        row[0] += row[3] * tx;
        row[1] += row[3] * ty;
        row[2] += row[3] * tz;
    }
}

// Scales whole columns, translation included: with sx = 2 an m[12] of 5 becomes 10.
void KtCoordSystem::postScale(float sx, float sy, float sz) {
    for (int r = 0; r < 4; ++r) {
        float* row = m + 4 * r;
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
    }
}

// The columns are named in the reverse order of preRotateX's rows, because multiplying by the same
// rotation on the right gives the sine the opposite sign in each pair.
void KtCoordSystem::postRotateX(float angle) {
    KtMatrixOps::rotateColumns<float, 4, 4>(m, 2, 1, std::cos(angle), std::sin(angle));
}

void KtCoordSystem::postRotateY(float angle) {
    KtMatrixOps::rotateColumns<float, 4, 4>(m, 0, 2, std::cos(angle), std::sin(angle));
}

void KtCoordSystem::postRotateZ(float angle) {
    KtMatrixOps::rotateColumns<float, 4, 4>(m, 1, 0, std::cos(angle), std::sin(angle));
}

void KtCoordSystem::postRotate(const KtPoint& axis, float angle) {
    postRotate(axisAngleMatrix(axis, angle));
}

void KtCoordSystem::postRotate(const KtMatrix3& r) {
    const KtMatrix3 rot = r;
    // The translation row is turned as well, so the whole frame swings about the parent's origin.
    for (int i = 0; i < 4; ++i) {
        float* row = m + 4 * i;
        KtPoint p(row[0], row[1], row[2]);
        KtRotatePoint(p, p, rot);
        row[0] = p.x;
        row[1] = p.y;
        row[2] = p.z;
    }
}

// Composes this matrix, then other, without reading other's last column; this matrix has to be
// affine too, since other's translation is added to the fourth row alone. A translation of 1
// followed by a scale of 2 and a step of 3 gives 1 * 2 + 3 = 5.
void KtCoordSystem::postMultiplyAffine(const KtCoordSystem& other) {
    // The copy lets a matrix be multiplied by itself; otherwise the first row written would change
    // the factors for the rows after it.
    const KtCoordSystem o = other;
    for (int i = 0; i < 4; ++i) {
        float* row = m + 4 * i;
        const float x = row[0], y = row[1], z = row[2];
        for (int j = 0; j < 3; ++j) {
            row[j] = x * o.m[j] + y * o.m[4 + j] + z * o.m[8 + j];
        }
    }
    m[12] += o.m[12];
    m[13] += o.m[13];
    m[14] += o.m[14];
}

// Makes the transform act around p instead of the origin. For a half turn about z and p = (1, 0,
// 0), the first step sets m[12] to 1 and the second to 2, so x goes to 2 - x and p stays fixed.
void KtCoordSystem::aboutPoint(const KtPoint& p) {
    preTranslate(-p.x, -p.y, -p.z);
    postTranslate(p);
}

void KtCoordSystem::setInverse(const KtCoordSystem& src) {
    const float* s = src.m;
    const float A = s[10] * s[15] - s[11] * s[14];
    const float B = s[9] * s[15] - s[11] * s[13];
    const float C = s[9] * s[14] - s[10] * s[13];
    const float D = s[1] * s[6] - s[2] * s[5];
    const float E = s[8] * s[15] - s[11] * s[12];
    const float F = s[0] * s[5] - s[1] * s[4];
    const float G = s[0] * s[6] - s[2] * s[4];
    const float H = s[0] * s[7] - s[3] * s[4];
    const float I = s[8] * s[14] - s[10] * s[12];
    const float J = s[1] * s[7] - s[3] * s[5];
    const float K = s[8] * s[13] - s[9] * s[12];
    const float L = s[2] * s[7] - s[3] * s[6];
    // Laplace expansion: each product pairs a minor of the upper rows with the one of the lower
    // rows in the other two columns.
    const float det = D * E + F * A - G * B + H * C - I * J + K * L;
    // Results are collected here first, so src may be this matrix.
    float r[16];
    r[0] = s[5] * A - s[6] * B + s[7] * C;
    r[1] = s[2] * B - s[1] * A - s[3] * C;
    r[2] = s[13] * L - s[14] * J + s[15] * D;
    r[3] = s[10] * J - s[9] * L - s[11] * D;
    r[4] = s[6] * E - s[4] * A - s[7] * I;
    r[5] = s[0] * A - s[2] * E + s[3] * I;
    r[6] = s[14] * H - s[12] * L - s[15] * G;
    r[7] = s[8] * L - s[10] * H + s[11] * G;
    r[8] = s[4] * B - s[5] * E + s[7] * K;
    r[9] = s[1] * E - s[0] * B - s[3] * K;
    r[10] = s[12] * J - s[13] * H + s[15] * F;
    r[11] = s[9] * H - s[8] * J - s[11] * F;
    r[12] = s[5] * I - s[4] * C - s[6] * K;
    r[13] = s[0] * C - s[1] * I + s[2] * K;
    r[14] = s[13] * G - s[12] * D - s[14] * F;
    r[15] = s[8] * D - s[9] * G + s[10] * F;
    for (int k = 0; k < 16; ++k) {
        // A singular matrix is not detected: det is then 0 and the elements become infinite or not
        // a number.
        m[k] = r[k] / det;
    }
}

// Cofactors of the transpose, divided by the determinant, form the inverse. They are gathered in r
// because every one of them reads m.
void KtCoordSystem::invert() {
    const float det = determinant();
    transpose();
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[4 * i + j] = KtMatrixOps::cofactor4(m, i, j) / det;
        }
    }
    for (int k = 0; k < 16; ++k) {
        m[k] = r[k];
    }
}

// Like invert without the division, so it also works for a singular matrix. The product with the
// original is the determinant times identity: the diagonal 1, 2, 3, 1 gives 6, 3, 2, 6, with
// determinant 6.
void KtCoordSystem::adjugate() {
    transpose();
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[4 * i + j] = KtMatrixOps::cofactor4(m, i, j);
        }
    }
    for (int k = 0; k < 16; ++k) {
        m[k] = r[k];
    }
}

float KtCoordSystem::determinant() const {
    return KtMatrixOps::determinant4(m);
}

float KtCoordSystem::cofactor(int i, int j) const {
    return KtMatrixOps::cofactor4(m, i, j);
}

// Correct only for unit, mutually perpendicular axes and an affine src, since the transpose stands
// in for the inverse of the 3x3 block.
void KtCoordSystem::setRigidInverse(const KtCoordSystem& src) {
    const KtCoordSystem s = src;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[4 * i + j] = s.m[4 * j + i];
        }
        m[4 * i + 3] = 0.0f;
    }
    for (int j = 0; j < 3; ++j) {
        const float* row = s.m + 4 * j;
        // The new translation is the old one, negated and taken through the transposed block. A 90
        // degree turn about z with translation (2, 0, 0) gives (0, 2, 0).
        m[12 + j] = -(row[0] * s.m[12] + row[1] * s.m[13] + row[2] * s.m[14]);
    }
    m[15] = 1.0f;
}

// For perpendicular axes of any nonzero length: the lengths are divided out, the rigid rest is
// inverted, and the inverse scale is applied last. postScale has to reach the translation too,
// because undoing the transform undoes the scale after everything else.
void KtCoordSystem::setOrthogonalInverse(const KtCoordSystem& src) {
    KtCoordSystem s = src;
    float lengths[3];
    for (int r = 0; r < 3; ++r) {
        float* row = s.m + 4 * r;
        lengths[r] = rowLength3(src.m + 4 * r);
        row[0] /= lengths[r];
        row[1] /= lengths[r];
        row[2] /= lengths[r];
    }
    s.invertRigid();
    s.postScale(1.0f / lengths[0], 1.0f / lengths[1], 1.0f / lengths[2]);
    *this = s;
}

// Allows shear as well, as long as the 3x3 block can be inverted. The inverse translation is -t
// taken through the inverted block, and src's last column is taken to be 0, 0, 0, 1 without a
// check.
void KtCoordSystem::setAffineInverse(const KtCoordSystem& src) {
    KtMatrix3 r;
    src.getRotation(r);
    r.setInverse(r);
    KtPoint t = src.translation();
    KtRotatePoint(t, t, r);
    set(r, KtPoint(-t.x, -t.y, -t.z));
}

bool KtCoordSystem::operator==(const KtCoordSystem& other) const {
    return KtMatrixOps::equal<float, 4>(m, other.m);
}

// The tolerance is absolute for each element, so it is strict for large translations: near 10000
// neighbouring floats are already about 0.001 apart.
bool KtCoordSystem::isClose(const KtCoordSystem& other) const {
    for (int k = 0; k < 16; ++k) {
        if (std::fabs(m[k] - other.m[k]) > 0.0001f) {
            return false;
        }
    }
    return true;
}

bool KtCoordSystem::isValid() const {
    return !KtMatrixOps::hasNaN<float, 4>(m);
}

bool KtCoordSystem::isAffine() const {
    // The comparisons see only the last column; isValid covers the other twelve elements.
    return isValid() && m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
}

// Judges the 3x3 block alone; hasUnitAxes also requires an affine last column.
bool KtCoordSystem::isOrthogonal() const {
    KtMatrix3 r;
    getRotation(r);
    return r.isOrthogonal();
}

bool KtCoordSystem::hasUnitAxes() const {
    if (!(m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f)) {
        return false;
    }
    KtMatrix3 r;
    getRotation(r);
    return r.hasUnitAxes();
}

// Passes the block on as it is, with any scale still in it.
void KtCoordSystem::toEuler(float angles[3], const int order[3]) const {
    KtMatrix3 r;
    getRotation(r);
    KtMatrix3ToEuler(angles, order, r);
}

std::ostream& KtCoordSystem::printOn(std::ostream& stream) const {
    KtMatrixOps::printPlain<float, 4>(stream, m);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KtCoordSystem& m) {
    KtMatrixOps::printAligned<float, 4>(stream, m.m);
    return stream;
}

// With row vectors the product applies a first, then b.
void KtCoordSystemMultiply(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b) {
    KtMatrixOps::multiply<float, 4>(out.m, a.m, b.m);
}

void KtMatrix4Multiply(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b) {
    // out is distinct from a and b, which lets every element go straight out.
    KtMatrixOps::multiplyDistinct<float, 4>(out.m, a.m, b.m);
}

void KtMatrix4PostMultiply(KtCoordSystem& m, const KtCoordSystem& b) {
    // m is both output and left operand here, which rules out KtMatrix4Multiply.
    KtCoordSystemMultiply(m, m, b);
}

// Treats v as a row, v times m; KtTransformHomogenColumn computes m times v, which is the same as
// using the transpose here.
void KtTransformHomogen(float out[4], const float v[4], const KtCoordSystem& m) {
    KtMatrixOps::transformRow4(out, v, m.m);
}

void KtTransformHomogenColumn(float out[4], const KtCoordSystem& m, const float v[4]) {
    KtMatrixOps::transformColumn4(out, m.m, v);
}

// Element by element, so out may be a or b. The sum of two affine matrices has 2 in m[15] and is
// no longer affine.
void KtCoordSystemAdd(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] + b.m[k];
    }
}

void KtCoordSystemSubtract(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] - b.m[k];
    }
}

// Adds s to all sixteen elements, not just the diagonal.
void KtCoordSystemAddScalar(KtCoordSystem& out, const KtCoordSystem& m, float s) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = m.m[k] + s;
    }
}
