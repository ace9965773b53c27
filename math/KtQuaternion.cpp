// Quaternion algebra, interpolation and conversions to and from KtMatrix3.
#include "math/KtQuaternion.h"

#include <cmath>

KtPoint KtQuaternion::rotate(const KtPoint& p) const {
    // t = 2 (v x p); p' = p + w t + v x t.
    const float tx = 2.0f * (y * p.z - z * p.y);
    const float ty = 2.0f * (z * p.x - x * p.z);
    const float tz = 2.0f * (x * p.y - y * p.x);
    return KtPoint(p.x + w * tx + (y * tz - z * ty), p.y + w * ty + (z * tx - x * tz),
                   p.z + w * tz + (x * ty - y * tx));
}

void KtQuaternionMultiply(KtQuaternion& out, const KtQuaternion& a, const KtQuaternion& b) {
    const KtQuaternion r(a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z),
                         a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
                         a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                         a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x));
    out = r;
}

void KtQuaternionAdd(KtQuaternion& out, const KtQuaternion& a, const KtQuaternion& b) {
    out = KtQuaternion(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z);
}

void KtQuaternionScale(KtQuaternion& out, const KtQuaternion& q, float s) {
    out = KtQuaternion(q.w * s, q.x * s, q.y * s, q.z * s);
}

void KtQuaternionNegate(KtQuaternion& out, const KtQuaternion& q) {
    out = KtQuaternion(-q.w, -q.x, -q.y, -q.z);
}

void KtQuaternionConjugate(KtQuaternion& out, const KtQuaternion& q) {
    out = KtQuaternion(q.w, -q.x, -q.y, -q.z);
}

void KtQuaternionSlerp(KtQuaternion& out, const KtQuaternion& q0, const KtQuaternion& q1, float t) {
    const float d = q0.dot(q1);
    const float s = std::sqrt(1.0f - d * d);
    const float theta = std::acos(d);
    // Outside -1 .. 1 by rounding, s is not a number and the test fails.
    if (s > 0.0f) {
        const float a = std::sin((1.0f - t) * theta) / s;
        const float b = std::sin(t * theta) / s;
        out = KtQuaternion(q0.w * a + q1.w * b, q0.x * a + q1.x * b, q0.y * a + q1.y * b,
                           q0.z * a + q1.z * b);
    } else {
        out = q0;
    }
}

void KtQuaternionToMatrix3(KtMatrix3& out, const KtQuaternion& q) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    out = KtMatrix3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y),
                    2 * (x * y - w * z), 1 - 2 * (z * z + x * x), 2 * (y * z + w * x),
                    2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
}

void KtMatrix3ToQuaternion(const KtMatrix3& m, KtQuaternion& out) {
    // Euler angles in the order X, Y, Z: m = R_Z * R_Y * R_X, which is the
    // matrix of (qx (x) qy) (x) qz.
    static const int xyz[3] = {1, 2, 3};
    float a[3];
    KtMatrix3ToEuler(a, xyz, m);
    const KtQuaternion qx(std::cos(a[0] / 2), std::sin(a[0] / 2), 0, 0);
    const KtQuaternion qy(std::cos(a[1] / 2), 0, std::sin(a[1] / 2), 0);
    const KtQuaternion qz(std::cos(a[2] / 2), 0, 0, std::sin(a[2] / 2));
    KtQuaternion r;
    KtQuaternionMultiply(r, qx, qy);
    KtQuaternionMultiply(out, r, qz);
}
