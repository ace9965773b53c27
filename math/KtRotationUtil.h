// Rotation vectors, the Euler angle set nearest to a previous one (continuous
// angle curves) and small angle helpers; matrix repairs are KtMatrix3 members.
#ifndef MATH_KTROTATIONUTIL_H
#define MATH_KTROTATIONUTIL_H

#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "toolkit/KtArray.h"

// The rotation vector (axis times angle in radians, angle in -pi .. pi) of a
// rotation matrix.
void KtMatrix3ToRotationVector(const KtMatrix3& m, KtPoint& out);
// The rotation matrix of a rotation vector; the zero vector gives the identity.
void KtRotationVectorToMatrix3(KtMatrix3& out, const KtPoint& v);

// Strategies of KtNearestEulerAngles: the smaller sum of squared differences,
// or the set whose middle angle has the cosine sign of the previous one.
enum { KtEulerLeastSquares = 0, KtEulerCosineSign = 1 };

// The process-wide strategy, KtEulerCosineSign until changed.
int KtEulerContinuityMode();
void KtSetEulerContinuityMode(int mode);

// Of the two Euler angle sets that describe the rotation of next (for three
// different axes), shifted by whole turns, the one nearest to previous. The
// angles are indexed by axis; order holds the three axis numbers. With a mode
// other than the two strategies out is left unwritten. out may be an input.
void KtNearestEulerAngles(float out[3], const float previous[3], const float next[3],
                          const int order[3], int mode);
// The same with the process-wide strategy.
void KtNearestEulerAngles(float out[3], const float previous[3], const float next[3],
                          const int order[3]);
// Array forms (the first three elements are read; out gets three elements).
void KtNearestEulerAngles(KtArray<float>& out, const KtArray<float>& previous,
                          const KtArray<float>& next, const KtArray<int>& order);
// The angles are already in application order: no reordering.
void KtNearestEulerAnglesInOrder(KtArray<float>& out, const KtArray<float>& previous,
                                 const KtArray<float>& next);

// The sign of the cosine of an angle: 1, -1, or 0 at exactly +-pi/2.
int KtCosineSign(float angle);
// angle plus the whole turns that bring it into reference - pi .. reference + pi.
float KtWrapAngleNear(float reference, float angle);
// The angle whose sine is s (clamped to -1 .. 1) on the side given by the
// sign of its cosine c.
float KtAngleFromSine(float s, float c);
void KtAtan2(float& out, float y, float x);

#endif
