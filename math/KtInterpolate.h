// Interpolation between keys (quadratic values, rotations by rotation vectors, coordinate
// systems) and curves of progress over a parameter from 0 to 1.
#ifndef MATH_KTINTERPOLATE_H
#define MATH_KTINTERPOLATE_H

#include "math/KtCoordSystem.h"
#include "math/KtRotation.h"
#include "toolkit/KtArray.h"

// The value at t of the quadratic through (t1, x1), (t0, x0), (t2, x2), in
// single precision. The three times must differ.
float KtQuadraticInterpolate(float t1, float x1, float t0, float x0, float t2, float x2, float t);

// The rotation a fraction t of the way from from to to, turning about the
// fixed axis of to * transpose(from): t = 0 gives from, t = 1 gives to. out
// may be from or to.
void KtInterpolateRotation(KtMatrix3& out, const KtMatrix3& from, const KtMatrix3& to, float t);
KtMatrix3 KtInterpolateRotation(const KtMatrix3& from, const KtMatrix3& to, float t);

// The rotation at t through r1 at t1, r0 at t0 and r2 at t2, the rotation
// vectors of r1 and r2 relative to r0 interpolated by the quadratic through
// the three times. out may be any of the inputs.
void KtInterpolateRotationQuadratic(KtMatrix3& out, const KtMatrix3& r1, const KtMatrix3& r0,
                                    const KtMatrix3& r2, float t1, float t0, float t2, float t);
KtMatrix3 KtInterpolateRotationQuadratic(const KtMatrix3& r1, const KtMatrix3& r0,
                                         const KtMatrix3& r2, float t1, float t0, float t2,
                                         float t);

// Rotation parts by KtInterpolateRotation, translations linearly; the last
// column of the result is 0, 0, 0, 1. out may be from or to.
void KtInterpolateCoordSystem(KtCoordSystem& out, const KtCoordSystem& from,
                              const KtCoordSystem& to, float t);
KtCoordSystem KtInterpolateCoordSystem(const KtCoordSystem& from, const KtCoordSystem& to, float t);

// Rotation parts by KtInterpolateRotationQuadratic (reference c0),
// translations by KtQuadraticInterpolate per component; the last column of
// the result is 0, 0, 0, 1. out may be any of the inputs.
void KtInterpolateCoordSystemQuadratic(KtCoordSystem& out, const KtCoordSystem& c1,
                                       const KtCoordSystem& c0, const KtCoordSystem& c2, float t1,
                                       float t0, float t2, float t);
KtCoordSystem KtInterpolateCoordSystemQuadratic(const KtCoordSystem& c1, const KtCoordSystem& c0,
                                                const KtCoordSystem& c2, float t1, float t0,
                                                float t2, float t);

// A curve over a parameter from 0 to 1.
class KtInterpCurve {
public:
    virtual ~KtInterpCurve() {}
    virtual bool isEmpty() const = 0;
    virtual float value(float parameter) const = 0;
    // A new heap copy that the caller owns.
    virtual KtInterpCurve* clone() const = 0;
};

// A curve given by samples spread evenly over the parameter range, the first
// at 0 and the last at 1. The samples hold the part of a transition still to
// go (1 at the start, falling to 0 at the end); the value is the part done,
// 1 minus the sample interpolated linearly.
class KtInterpFloatArrayCurve : public KtInterpCurve {
public:
    KtInterpFloatArrayCurve() {}
    explicit KtInterpFloatArrayCurve(const KtArray<float>& samples);
    ~KtInterpFloatArrayCurve() override {}

    KtDArray<float>& samples() { return _samples; }
    const KtDArray<float>& samples() const { return _samples; }

    bool isEmpty() const override { return _samples.count() == 0; }
    // Parameters below 0 are taken as 0 and above 1 as 1; an empty curve has
    // nothing left to go and gives 1.
    float value(float parameter) const override;
    KtInterpCurve* clone() const override;

private:
    KtDArray<float> _samples;
};

#endif
