// KtMatrix3 algebra and the Euler angle conversions for every axis order.
#include "math/KtRotation.h"

#include <cmath>

#include "math/KtMatrixOps.h"

// Carries out the 3x3 matrix algebra for row vectors and converts between matrices and Euler
// angles. Members such as += and toEuler pass their work to the free functions, and several loops
// over rows and columns come from the KtMatrixOps templates. One Euler conversion multiplies
// single-axis turns together; the other reads the angles back from particular elements of that
// product. Both therefore depend on the signs chosen in axisRotation and have to change together
// with it.
const KtMatrix3 KtIdentityMatrix3;

namespace {

inline float rowLength(const KtMatrix3& a, int row) {
    const float* r = a.m + 3 * row;
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// The matrix of a turn about one axis (number 1, 2 or 3), row-vector form.
void axisRotation(KtMatrix3& out, int axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    switch (axis) {
    case 1:
        // Each row is the image of one axis: here Y goes to (0, c, s), so a quarter turn about X
        // takes Y to Z.
        out = KtMatrix3(1, 0, 0, 0, c, s, 0, -s, c);
        break;
    case 2:
        out = KtMatrix3(c, 0, -s, 0, 1, 0, s, 0, c);
        break;
    default:
        out = KtMatrix3(c, s, 0, -s, c, 0, 0, 0, 1);
        break;
    }
}

} // namespace

void KtMatrix3::setScaledIdentity(float v) {
    *this = KtMatrix3(v, 0, 0, 0, v, 0, 0, 0, v);
}

void KtMatrix3::setDiagonal(float v) {
    m[0] = m[4] = m[8] = v;
}

void KtMatrix3::setTransposed(const KtMatrix3& src) {
    KtMatrixOps::transpose<float, 3>(m, src.m);
}

KtMatrix3& KtMatrix3::operator+=(const KtMatrix3& other) {
    KtMatrix3Add(*this, *this, other);
    return *this;
}

KtMatrix3& KtMatrix3::operator*=(float s) {
    KtMatrix3Scale(*this, *this, s);
    return *this;
}

// Expansion along row 0; the middle bracket is written with its terms swapped, which supplies the
// minus sign.
float KtMatrix3::determinant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void KtMatrix3::setInverse(const KtMatrix3& src) {
    // The copy keeps the source elements intact while m is overwritten, since src may be this
    // matrix.
    const KtMatrix3 s = src;
    const float det = s.determinant();
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Row and column of s are exchanged (j before i), which makes this the adjugate. The
            // cyclic indices already carry the cofactor signs, so no separate factor of -1 is
            // needed.
            m[3 * i + j] = (s(j1, i1) * s(j2, i2) - s(j1, i2) * s(j2, i1)) / det;
        }
    }
}

// A matrix with orthogonal rows is D * Q, D holding the row lengths and Q orthonormal, so its
// inverse is transpose(Q) * 1/D. Row 0 = (0, 2, 0) becomes (0, 1, 0), then column 0, and is scaled
// to (0, 0.5, 0); the product with the old row is 1. No row may have length zero, as each is
// divided by its length.
void KtMatrix3::setOrthogonalInverse(const KtMatrix3& src) {
    KtMatrix3 s = src;
    float lengths[3];
    for (int r = 0; r < 3; ++r) {
        lengths[r] = rowLength(src, r);
        for (int c = 0; c < 3; ++c) {
            s.m[3 * r + c] /= lengths[r];
        }
    }
    setTransposed(s);
    postScale(1.0f / lengths[0], 1.0f / lengths[1], 1.0f / lengths[2]);
}

// From the left, the turn mixes rows only: row 1 becomes c * row1 + s * row2 and row 2 becomes c *
// row2 - s * row1. The row pair is cyclic for each axis (1 2, 2 0, 0 1); swapping a pair would
// reverse the turn.
void KtMatrix3::preRotateX(float angle) {
    KtMatrixOps::rotateRows<float, 3>(m, 1, 2, std::cos(angle), std::sin(angle));
}

void KtMatrix3::preRotateY(float angle) {
    KtMatrixOps::rotateRows<float, 3>(m, 2, 0, std::cos(angle), std::sin(angle));
}

void KtMatrix3::preRotateZ(float angle) {
    KtMatrixOps::rotateRows<float, 3>(m, 0, 1, std::cos(angle), std::sin(angle));
}

// From the right, the turn mixes columns, and the sine changes sides, so the pairs run opposite to
// those of the preRotate methods.
void KtMatrix3::postRotateX(float angle) {
    KtMatrixOps::rotateColumns<float, 3, 3>(m, 2, 1, std::cos(angle), std::sin(angle));
}

void KtMatrix3::postRotateY(float angle) {
    KtMatrixOps::rotateColumns<float, 3, 3>(m, 0, 2, std::cos(angle), std::sin(angle));
}

void KtMatrix3::postRotateZ(float angle) {
    KtMatrixOps::rotateColumns<float, 3, 3>(m, 1, 0, std::cos(angle), std::sin(angle));
}

// With row vectors, column c produces component c of the result, so this scales along the parent
// axes after M.
void KtMatrix3::postScale(float sx, float sy, float sz) {
    for (int r = 0; r < 3; ++r) {
        m[3 * r] *= sx;
        m[3 * r + 1] *= sy;
        m[3 * r + 2] *= sz;
    }
}

bool KtMatrix3::operator==(const KtMatrix3& other) const {
    return KtMatrixOps::equal<float, 3>(m, other.m);
}

bool KtMatrix3::isClose(const KtMatrix3& other) const {
    for (int k = 0; k < 9; ++k) {
        // A comparison with a NaN is false, so a NaN element does not count as a difference here;
        // isValid tests for that.
        if (std::fabs(m[k] - other.m[k]) > 0.0001f) {
            return false;
        }
    }
    return true;
}

bool KtMatrix3::isValid() const {
    return !KtMatrixOps::hasNaN<float, 3>(m);
}

bool KtMatrix3::isOrthogonal() const {
    KtMatrix3 n = *this;
    for (int r = 0; r < 3; ++r) {
        const float len = rowLength(*this, r);
        for (int c = 0; c < 3; ++c) {
            // Normalising first makes the tolerance independent of scale. A zero row turns into
            // NaN, which fails the <= tests below, so the answer is false.
            n.m[3 * r + c] /= len;
        }
    }
    auto rowDot = [&n](int a, int b) {
        return n.m[3 * a] * n.m[3 * b] + n.m[3 * a + 1] * n.m[3 * b + 1] +
               n.m[3 * a + 2] * n.m[3 * b + 2];
    };
    return std::fabs(rowDot(0, 1)) <= 0.0001f && std::fabs(rowDot(0, 2)) <= 0.0001f &&
           std::fabs(rowDot(1, 2)) <= 0.0001f;
}

bool KtMatrix3::hasUnitAxes() const {
    for (int r = 0; r < 3; ++r) {
        const double len = rowLength(*this, r);
        if (std::fabs(len - 1.0) > 0.0001) {
            return false;
        }
    }
    return true;
}

void KtMatrix3::toEuler(float angles[3], const int order[3]) const {
    KtMatrix3ToEuler(angles, order, *this);
}

std::ostream& KtMatrix3::printOn(std::ostream& stream) const {
    KtMatrixOps::printPlain<float, 3>(stream, m);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KtMatrix3& m) {
    KtMatrixOps::printAligned<float, 3>(stream, m.m);
    return stream;
}

void KtMatrix3Multiply(KtMatrix3& out, const KtMatrix3& a, const KtMatrix3& b) {
    KtMatrixOps::multiply<float, 3>(out.m, a.m, b.m);
}

// Each element depends only on the operands' elements at the same index, which is why += and *=
// can pass this matrix as both input and output.
void KtMatrix3Add(KtMatrix3& out, const KtMatrix3& a, const KtMatrix3& b) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = a.m[k] + b.m[k];
    }
}

void KtMatrix3Subtract(KtMatrix3& out, const KtMatrix3& a, const KtMatrix3& b) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = a.m[k] - b.m[k];
    }
}

void KtMatrix3Scale(KtMatrix3& out, const KtMatrix3& m, float s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] * s;
    }
}

void KtMatrix3AddScalar(KtMatrix3& out, const KtMatrix3& m, float s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] + s;
    }
}

void KtMatrix3SubtractScalar(KtMatrix3& out, const KtMatrix3& m, float s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] - s;
    }
}

void KtEulerToMatrix3(KtMatrix3& out, const float angles[3], const int order[3]) {
    // R = R(o3) * R(o2) * R(o1): the matrix of o1, then multiplied from the
    // left by the turns about o2 and o3. A turn from the left changes only
    // two rows, so it is applied in place rather than as a full product.
    KtMatrix3 r;
    // Angles are looked up by axis, not by step: order (3, 1, 2) starts with angles[2], then uses
    // angles[0] and angles[1].
    axisRotation(r, order[0], angles[order[0] - 1]);
    for (int step = 1; step < 3; ++step) {
        const float angle = angles[order[step] - 1];
        switch (order[step]) {
        case 1:
            r.preRotateX(angle);
            break;
        case 2:
            r.preRotateY(angle);
            break;
        default:
            r.preRotateZ(angle);
            break;
        }
    }
    out = r;
}

void KtEulerToMatrix3(KtMatrix3& out, const KtPoint& angles, const int order[3]) {
    const float a[3] = {angles.x, angles.y, angles.z};
    KtEulerToMatrix3(out, a, order);
}

void KtMatrix3ToEuler(float angles[3], const int order[3], const KtMatrix3& m) {
    // Elements at or beyond this magnitude count as gimbal lock: the first and
    // last angles are then derived from their combined angle t.
    const double lockThreshold = 0.70711;
    const int a = order[0], b = order[1];
    const int i = order[0] - 1, j = order[1] - 1, k = order[2] - 1;
    // True when the second axis follows the first cyclically: 3 then 1 is even, 1 then 3 is odd.
    const bool even = (b == (a % 3) + 1);
    float first, middle, last;
    if (k != i) {
        // For an even order, m(k, i) is the sine of the middle angle and s its cosine taken as
        // non-negative, which keeps middle in -pi/2 .. pi/2.
        const float s = std::sqrt(m(k, k) * m(k, k) + m(k, j) * m(k, j));
        middle = std::atan2(m(k, i), s);
        if (static_cast<double>(m(k, i)) >= lockThreshold) {
            // Both arguments carry the factor 1 + sin(middle), which stays large here, so t =
            // first + last is well determined even where s is tiny.
            const float t = std::atan2(m(i, j) + m(j, k), m(j, j) - m(i, k));
            // With s exactly 0 only t is known, and it is split evenly. Otherwise first may be
            // imprecise, but taking last from t keeps their sum accurate.
            first = (s == 0.0f) ? t / 2 : std::atan2(-m(k, j), m(k, k));
            last = t - first;
        } else if (static_cast<double>(m(k, i)) <= -lockThreshold) {
            // At the negative end the roles change: the common factor is 1 - sin(middle) and t is
            // first - last.
            const float t = std::atan2(m(j, k) - m(i, j), m(j, j) + m(i, k));
            first = (s == 0.0f) ? t / 2 : std::atan2(-m(k, j), m(k, k));
            last = first - t;
        } else {
            first = std::atan2(-m(k, j), m(k, k));
            last = std::atan2(-m(j, i), m(i, i));
        }
    } else {
        // First and last axis equal; n is the axis the order leaves out.
        const int n = even ? (a + 1) % 3 : a % 3;
        // Now m(i, i) is the cosine of the middle angle and s its sine, taken as non-negative, so
        // middle starts out in 0 .. pi.
        const float s = std::sqrt(m(i, n) * m(i, n) + m(i, j) * m(i, j));
        middle = std::atan2(s, m(i, i));
        if (static_cast<double>(m(i, i)) >= lockThreshold) {
            const float t = std::atan2(m(j, n) - m(n, j), m(j, j) + m(n, n));
            first = (s == 0.0f) ? t / 2 : std::atan2(m(i, j), -m(i, n));
            last = t - first;
        } else if (static_cast<double>(m(i, i)) <= -lockThreshold) {
            const float t = std::atan2(m(j, n) + m(n, j), m(j, j) - m(n, n));
            first = (s == 0.0f) ? t / 2 : std::atan2(m(i, j), -m(i, n));
            last = first - t;
        } else {
            first = std::atan2(m(i, j), -m(i, n));
            last = std::atan2(m(j, i), m(n, i));
        }
    }
    // The combined angle t and first each lie in -pi .. pi, so last may fall
    // outside; a whole turn brings it back without changing the rotation.
    const float pi = 3.14159265f, twoPi = 6.28318531f;
    // For example, t = 3 and first = -2 give last = 5, which becomes about -1.283.
    if (last > pi) {
        last -= twoPi;
    } else if (last < -pi) {
        last += twoPi;
    }
    // An odd order is an even one seen in a mirror, where every turn runs backwards. The formulas
    // above then yield the negated angles, so the signs are restored here.
    if (!even) {
        first = -first;
        middle = -middle;
        last = -last;
    }
    angles[i] = first;
    angles[j] = middle;
    angles[k] = last;
}
