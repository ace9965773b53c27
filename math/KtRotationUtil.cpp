// Re-orthonormalisation, rotation vectors, Euler angle continuity, axis
// restriction and angle helpers.
#include "math/KtRotationUtil.h"

#include "math/KtCoordSystem.h"
#include "math/KtQuaternion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const double kTwoPiDouble = 6.283185307179586;

// Coefficients of the series of (1 + x)^(-1/2).
const float kInverseRootSeries[10] = {
    1.0f,         -1.0f / 2,     3.0f / 8,       -5.0f / 16,      35.0f / 128,
    -63.0f / 256, 231.0f / 1024, -429.0f / 2048, 6435.0f / 32768, -12155.0f / 65536};

int continuityMode = KtEulerCosineSign;

// c shifted by whole turns into p - pi .. p + pi. A value too far off for
// single steps is first brought near in double precision; values that are
// not finite stay as they are, since no whole turn brings them nearer.
float shiftNear(float c, float p) {
    if (!std::isfinite(c) || !std::isfinite(p)) {
        return c;
    }
    if (std::fabs(double(c) - double(p)) > 1024 * kTwoPiDouble) {
        c = float(c + kTwoPiDouble * std::nearbyint((double(p) - c) / kTwoPiDouble));
    }
    for (int n = 0; n < 4096 && c > p + kPi; ++n) {
        c -= kTwoPi;
    }
    for (int n = 0; n < 4096 && c < p - kPi; ++n) {
        c += kTwoPi;
    }
    return c;
}

// c plus the whole turn count nearest to p - c, rounded as the motion
// conversion has always done it: the division and the final product in double,
// the rounding to the nearest count in single precision.
float nearestTurn(float c, float p) {
    const float turns = std::floor(float((p - c) / kTwoPiDouble) + 0.5f);
    return float(c + kTwoPiDouble * turns);
}

// The nearest set for angles already in application order; false, with out
// unwritten, for an unknown mode.
bool nearestInOrder(float out[3], const float p[3], const float n[3], int mode) {
    // For three different axes both sets describe the same rotation.
    const float other[3] = {n[0] + kPi, kPi - n[1], n[2] + kPi};
    if (mode == KtEulerLeastSquares) {
        float a[3], b[3];
        float costA = 0.0f, costB = 0.0f;
        for (int k = 0; k < 3; ++k) {
            a[k] = shiftNear(n[k], p[k]);
            b[k] = shiftNear(other[k], p[k]);
            const double da = double(a[k]) - p[k], db = double(b[k]) - p[k];
            costA = float(costA + da * da);
            costB = float(costB + db * db);
        }
        const float* chosen = (costB < costA) ? b : a;
        for (int k = 0; k < 3; ++k) {
            out[k] = chosen[k];
        }
    } else if (mode == KtEulerCosineSign) {
        const float* candidate = (KtCosineSign(p[1]) + KtCosineSign(n[1]) != 0) ? n : other;
        float r[3];
        for (int k = 0; k < 3; ++k) {
            r[k] = nearestTurn(candidate[k], p[k]);
        }
        for (int k = 0; k < 3; ++k) {
            out[k] = r[k];
        }
    } else {
        return false;
    }
    return true;
}

float cofactor3(const KtMatrix3& a, int i, int j) {
    const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
    // The cyclic choice of rows and columns already carries the sign.
    return a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
}

} // namespace

void KtMatrix3::orthonormalize() {
    // R := R (R^T R)^(-1/2), the inverse root by the series in D = R^T R - I.
    KtMatrix3 transposed = *this, d;
    transposed.transpose();
    KtMatrix3Multiply(d, transposed, *this);
    KtMatrix3Subtract(d, d, KtIdentityMatrix3);
    KtMatrix3 sum, power, term;
    for (int n = 1; n < 10; ++n) {
        KtMatrix3Multiply(power, power, d);
        KtMatrix3Scale(term, power, kInverseRootSeries[n]);
        sum += term;
    }
    KtMatrix3Multiply(*this, *this, sum);
}

void KtMatrix3::orthonormalizeByAveraging() {
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < 3; ++r) {
            const float len = std::sqrt(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] +
                                        m[3 * r + 2] * m[3 * r + 2]);
            for (int c = 0; c < 3; ++c) {
                m[3 * r + c] /= len;
            }
        }
        for (int c = 0; c < 3; ++c) {
            const float len = std::sqrt(m[c] * m[c] + m[3 + c] * m[3 + c] + m[6 + c] * m[6 + c]);
            for (int r = 0; r < 3; ++r) {
                m[3 * r + c] /= len;
            }
        }
        // For a rotation the cofactor matrix is the matrix itself.
        const KtMatrix3 old = *this;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                m[3 * i + j] = 0.5f * (old(i, j) + cofactor3(old, i, j));
            }
        }
    }
}

void KtMatrix3::restrictToAxis(int axis) {
    static const int orders[3][3] = {{1, 3, 2}, {2, 1, 3}, {3, 2, 1}};
    if (axis < 0 || axis > 2) {
        std::fprintf(stderr, "KtMatrix3::restrictToAxis: axis index %d is not 0, 1 or 2.\n", axis);
        std::abort();
    }
    const int* order = orders[axis];
    float e[3];
    KtMatrix3ToEuler(e, order, *this);
    float previous[3] = {0, 0, 0};
    previous[axis] = e[axis];
    // With an unknown process-wide strategy the candidates stay E itself.
    float a[3] = {e[0], e[1], e[2]}, b[3] = {e[0], e[1], e[2]};
    KtNearestEulerAngles(a, previous, e, order);
    previous[axis] = e[axis] + kPi;
    KtNearestEulerAngles(b, previous, e, order);
    const int o2 = order[1] - 1, o3 = order[2] - 1;
    const float sumA = std::fabs(a[o2]) + std::fabs(a[o3]);
    const float sumB = std::fabs(b[o2]) + std::fabs(b[o3]);
    float* chosen = (sumB <= sumA) ? b : a;
    chosen[o2] = 0.0f;
    chosen[o3] = 0.0f;
    KtEulerToMatrix3(*this, chosen, order);
}

void KtMatrix3::scaleAlong(const KtPoint& n) {
    // M := M (I + (|n| - 1) n^ n^T): a scaling by |n| along n after M.
    const float len = n.length();
    const float factor = (len - 1.0f) / len;
    for (int r = 0; r < 3; ++r) {
        float* row = m + 3 * r;
        const float along = (row[0] * n.x + row[1] * n.y + row[2] * n.z) / len * factor;
        row[0] += n.x * along;
        row[1] += n.y * along;
        row[2] += n.z * along;
    }
}

void KtCoordSystem::orthonormalize() {
    KtMatrix3 r;
    getRotation(r);
    r.orthonormalize();
    setRotation(r);
}

void KtMatrix3ToRotationVector(const KtMatrix3& m, KtPoint& out) {
    KtQuaternion q;
    KtMatrix3ToQuaternion(m, q);
    const KtPoint v(q.x, q.y, q.z);
    const float a = v.length();
    float theta = 2.0f * std::atan2(a, q.w);
    if (theta > kPi) {
        theta -= kTwoPi;
    } else if (theta < -kPi) {
        theta += kTwoPi;
    }
    if (double(a) > 0.001) {
        const float f = theta / a;
        out = KtPoint(v.x * f, v.y * f, v.z * f);
    } else {
        // Small turns: sin(theta / 2) is theta / 2 to single precision.
        out = KtPoint(2.0f * v.x, 2.0f * v.y, 2.0f * v.z);
    }
}

void KtRotationVectorToMatrix3(KtMatrix3& out, const KtPoint& v) {
    const float theta = v.length();
    if (!(theta > 0.0f)) {
        out = KtIdentityMatrix3;
        return;
    }
    const float x = v.x / theta, y = v.y / theta, z = v.z / theta;
    const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
    out = KtMatrix3(x * x * t + c, x * y * t + z * s, x * z * t - y * s, x * y * t - z * s,
                    y * y * t + c, y * z * t + x * s, x * z * t + y * s, y * z * t - x * s,
                    z * z * t + c);
}

int KtEulerContinuityMode() {
    return continuityMode;
}

void KtSetEulerContinuityMode(int mode) {
    continuityMode = mode;
}

void KtNearestEulerAngles(float out[3], const float previous[3], const float next[3],
                          const int order[3], int mode) {
    const int i = order[0] - 1, j = order[1] - 1, k = order[2] - 1;
    const float p[3] = {previous[i], previous[j], previous[k]};
    const float n[3] = {next[i], next[j], next[k]};
    float r[3];
    if (nearestInOrder(r, p, n, mode)) {
        out[i] = r[0];
        out[j] = r[1];
        out[k] = r[2];
    }
}

void KtNearestEulerAngles(float out[3], const float previous[3], const float next[3],
                          const int order[3]) {
    KtNearestEulerAngles(out, previous, next, order, continuityMode);
}

void KtNearestEulerAngles(KtArray<float>& out, const KtArray<float>& previous,
                          const KtArray<float>& next, const KtArray<int>& order) {
    const float p[3] = {previous[0], previous[1], previous[2]};
    const float n[3] = {next[0], next[1], next[2]};
    const int o[3] = {order[0], order[1], order[2]};
    if (out.count() < 3) {
        out.resize(3);
    }
    KtNearestEulerAngles(out.items(), p, n, o, continuityMode);
}

void KtNearestEulerAnglesInOrder(KtArray<float>& out, const KtArray<float>& previous,
                                 const KtArray<float>& next) {
    const float p[3] = {previous[0], previous[1], previous[2]};
    const float n[3] = {next[0], next[1], next[2]};
    if (out.count() < 3) {
        out.resize(3);
    }
    nearestInOrder(out.items(), p, n, continuityMode);
}

int KtCosineSign(float angle) {
    // Into -pi .. pi first, with the rounding of nearestTurn.
    const float turns = std::floor(0.5f - float(angle / kTwoPiDouble));
    const float r = float(angle + kTwoPiDouble * turns);
    const float halfPi = 1.5707964f;
    if (r > -halfPi && r < halfPi) {
        return 1;
    }
    if (r < -halfPi || r > halfPi) {
        return -1;
    }
    return 0;
}

float KtWrapAngleNear(float reference, float angle) {
    const double turns = std::floor((double(reference) - angle) / kTwoPiDouble + 0.5);
    return float(angle + kTwoPiDouble * turns);
}

float KtAngleFromSine(float s, float c) {
    const float clamped = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    const float a = std::asin(clamped);
    return c < 0.0f ? kPi - a : a;
}

void KtAtan2(float& out, float y, float x) {
    out = std::atan2(y, x);
}
