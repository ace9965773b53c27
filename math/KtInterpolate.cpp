// Interpolation of values, rotations and coordinate systems between keys, and
// the sampled progress curve.
#include "math/KtInterpolate.h"

#include "math/KtRotationUtil.h"

// Interpolates between two or three keys and evaluates a sampled progress curve. Rotations are
// turned into rotation vectors relative to a reference key, blended there as plain vectors, and
// turned back by multiplying onto that reference. Coordinate systems are split into a rotation,
// which takes that path, and a translation interpolated per component, then reassembled. The forms
// returning a value call the ones with an output parameter.
float KtQuadraticInterpolate(float t1, float x1, float t0, float x0, float t2, float x2, float t) {
    // The product is zero as soon as two of the times are equal, and every coefficient is divided
    // by it. For the keys (1, 1), (0, 0), (2, 4), d = 1 * -1 * -2 = 2, giving c0 = 0, c1 = 0, c2 =
    // (-2 + 4) / 2 = 1, which is t squared.
    const float d = (t1 - t0) * (t1 - t2) * (t0 - t2);
    const float c0 =
        (t1 * t0 * (t1 - t0) * x2 + x0 * t2 * t1 * (t2 - t1) + x1 * (t0 - t2) * t0 * t2) / d;
    const float c1 =
        ((t1 * t1 - t2 * t2) * x0 + (t2 * t2 - t0 * t0) * x1 + (t0 * t0 - t1 * t1) * x2) / d;
    const float c2 = ((t0 - t2) * x1 + (t2 - t1) * x0 + (t1 - t0) * x2) / d;
    return c0 + t * (c2 * t) + c1 * t;
}

namespace {

// The rotation vector of a * transpose(reference).
KtPoint relativeRotationVector(const KtMatrix3& a, const KtMatrix3& reference) {
    KtMatrix3 inverse;
    // The transpose equals the inverse only for a pure rotation, so a reference with scale or
    // shear gives a wrong relative turn.
    inverse.setTransposed(reference);
    KtMatrix3 relative;
    KtMatrix3Multiply(relative, a, inverse);
    KtPoint v;
    KtMatrix3ToRotationVector(relative, v);
    return v;
}

// out = rotation of v, applied after reference: R(v) * reference. out may
// be reference.
void applyRotationVector(KtMatrix3& out, const KtPoint& v, const KtMatrix3& reference) {
    KtMatrix3 turn;
    KtRotationVectorToMatrix3(turn, v);
    // This reverses relativeRotationVector: with v unscaled, a * transpose(reference) * reference
    // gives a again.
    KtMatrix3Multiply(out, turn, reference);
}

} // namespace

void KtInterpolateRotation(KtMatrix3& out, const KtMatrix3& from, const KtMatrix3& to, float t) {
    const KtPoint v = relativeRotationVector(to, from);
    // Scaling the vector keeps its axis and scales its angle: t = 0.25 of an 80 degree turn is 20
    // degrees. t is not clamped, so values outside 0 to 1 extrapolate.
    applyRotationVector(out, KtPoint(v.x * t, v.y * t, v.z * t), from);
}

KtMatrix3 KtInterpolateRotation(const KtMatrix3& from, const KtMatrix3& to, float t) {
    KtMatrix3 out;
    KtInterpolateRotation(out, from, to, t);
    return out;
}

void KtInterpolateRotationQuadratic(KtMatrix3& out, const KtMatrix3& r1, const KtMatrix3& r0,
                                    const KtMatrix3& r2, float t1, float t0, float t2, float t) {
    const KtPoint q1 = relativeRotationVector(r1, r0);
    const KtPoint q2 = relativeRotationVector(r2, r0);
    const float a = t1 - t0, b = t2 - t0, d = t - t0;
    const float c = a * b * (b - a);
    // Quadratic weights with times measured from t0. r0 has the zero vector relative to itself, so
    // its weight is left out and w1 + w2 need not be 1. For a = 1, b = 2, d = 1.5, c is 2, w2 =
    // 0.375 and w1 = 0.75.
    const float w2 = a * d * (d - a) / c;
    const float w1 = b * d * (b - d) / c;
    const KtPoint q(q2.x * w2 + q1.x * w1, q2.y * w2 + q1.y * w1, q2.z * w2 + q1.z * w1);
    applyRotationVector(out, q, r0);
}

KtMatrix3 KtInterpolateRotationQuadratic(const KtMatrix3& r1, const KtMatrix3& r0,
                                         const KtMatrix3& r2, float t1, float t0, float t2,
                                         float t) {
    KtMatrix3 out;
    KtInterpolateRotationQuadratic(out, r1, r0, r2, t1, t0, t2, t);
    return out;
}

void KtInterpolateCoordSystem(KtCoordSystem& out, const KtCoordSystem& from,
                              const KtCoordSystem& to, float t) {
    KtMatrix3 rFrom, rTo, r;
    from.getRotation(rFrom);
    to.getRotation(rTo);
    KtInterpolateRotation(r, rFrom, rTo, t);
    const KtPoint a = from.translation(), b = to.translation();
    const KtPoint translation(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    // out may be one of the inputs, so it is reset only after both rotations and translations have
    // been read.
    out = KtCoordSystem();
    out.setRotation(r);
    out.setTranslation(translation);
}

KtCoordSystem KtInterpolateCoordSystem(const KtCoordSystem& from, const KtCoordSystem& to,
                                       float t) {
    KtCoordSystem out;
    KtInterpolateCoordSystem(out, from, to, t);
    return out;
}

void KtInterpolateCoordSystemQuadratic(KtCoordSystem& out, const KtCoordSystem& c1,
                                       const KtCoordSystem& c0, const KtCoordSystem& c2, float t1,
                                       float t0, float t2, float t) {
    KtMatrix3 r1, r0, r2, r;
    c1.getRotation(r1);
    c0.getRotation(r0);
    c2.getRotation(r2);
    KtInterpolateRotationQuadratic(r, r1, r0, r2, t1, t0, t2, t);
    // Collected in a local array because out may be c1, c0 or c2, whose elements 12 to 14 are
    // still being read.
    float translation[3];
    for (int k = 0; k < 3; ++k)
        translation[k] =
            KtQuadraticInterpolate(t1, c1.m[12 + k], t0, c0.m[12 + k], t2, c2.m[12 + k], t);
    out = KtCoordSystem();
    out.setRotation(r);
    out.setTranslation(KtPoint(translation[0], translation[1], translation[2]));
}

KtCoordSystem KtInterpolateCoordSystemQuadratic(const KtCoordSystem& c1, const KtCoordSystem& c0,
                                                const KtCoordSystem& c2, float t1, float t0,
                                                float t2, float t) {
    KtCoordSystem out;
    KtInterpolateCoordSystemQuadratic(out, c1, c0, c2, t1, t0, t2, t);
    return out;
}

KtInterpFloatArrayCurve::KtInterpFloatArrayCurve(const KtArray<float>& samples) {
    _samples.resize(samples.count());
    for (int i = 0; i < samples.count(); ++i)
        _samples[i] = samples[i];
}

float KtInterpFloatArrayCurve::value(float parameter) const {
    const int n = _samples.count();
    if (n == 0)
        return 1.0f;
    // The negated test also takes a parameter that is not a number as 0.
    if (!(parameter > 0.0f))
        parameter = 0.0f;
    else if (parameter > 1.0f)
        parameter = 1.0f;
    // The sample position: five samples and parameter 0.6 give x = 2.4, so i = 2 and f = 0.4.
    // Samples 1, 0.75, 0.5, 0.25, 0 then yield 1 - (0.4 * 0.25 + 0.6 * 0.5) = 0.6.
    const float x = float(n - 1) * parameter;
    int i = int(x);
    // float(n - 1) can round up for very large counts, which would put i past the last sample.
    if (i > n - 1)
        i = n - 1;
    const float f = x - float(i);
    const float a = _samples[i];
    // The last sample has no successor, so it is paired with itself.
    const float b = i + 1 < n ? _samples[i + 1] : a;
    return 1.0f - (f * b + (1.0f - f) * a);
}

KtInterpCurve* KtInterpFloatArrayCurve::clone() const {
    // A derived class needs its own override, or its clone is reduced to this type.
    return new KtInterpFloatArrayCurve(*this);
}
