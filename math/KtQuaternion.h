// KtQuaternion, the rotation quaternion (scalar first), its algebra and its
// conversions to and from KtMatrix3.
#ifndef MATH_KTQUATERNION_H
#define MATH_KTQUATERNION_H

#include "math/KtPoint.h"
#include "math/KtRotation.h"

// w, x, y, z. The unit quaternion (cos(a/2), sin(a/2) * u) is the turn by a
// about the unit axis u, with the row-vector conventions of KtMatrix3.
// A default-constructed quaternion is the identity turn (1, 0, 0, 0).
struct KtQuaternion {
    float w, x, y, z;

    constexpr KtQuaternion() : w(1), x(0), y(0), z(0) {}
    constexpr KtQuaternion(float qw, float qx, float qy, float qz) : w(qw), x(qx), y(qy), z(qz) {}

    float dot(const KtQuaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    // The point turned by this (unit) quaternion.
    KtPoint rotate(const KtPoint& p) const;
};

// Every function reads all of its inputs before writing, so the output may be
// an input.
// Hamilton product a (x) b; its matrix is matrix(b) * matrix(a).
void KtQuaternionMultiply(KtQuaternion& out, const KtQuaternion& a, const KtQuaternion& b);
void KtQuaternionAdd(KtQuaternion& out, const KtQuaternion& a, const KtQuaternion& b);
void KtQuaternionScale(KtQuaternion& out, const KtQuaternion& q, float s);
void KtQuaternionNegate(KtQuaternion& out, const KtQuaternion& q);
void KtQuaternionConjugate(KtQuaternion& out, const KtQuaternion& q);
// Along the great arc from q0 (t = 0) to q1 (t = 1). There is no sign flip
// towards the shorter arc: a negative dot product takes the longer one.
void KtQuaternionSlerp(KtQuaternion& out, const KtQuaternion& q0, const KtQuaternion& q1, float t);
// The rotation matrix of a unit quaternion.
void KtQuaternionToMatrix3(KtMatrix3& out, const KtQuaternion& q);
// The quaternion of a rotation matrix (its scalar part may be negative).
void KtMatrix3ToQuaternion(const KtMatrix3& m, KtQuaternion& out);

#endif
