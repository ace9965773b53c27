// Tests of quadratic, rotation and coordinate-system interpolation and of the
// sampled progress curve.
#include "math/KtInterpolate.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using mathtest::expectMatrixNear;

using mathtest::kPi;

// The turn about a unit axis by angle for row vectors (p' = p * M), written
// out from Rodrigues' formula in double precision.
KtMatrix3 turn(const KtPoint& axis, double angle) {
    // At a quarter turn about z, c = 0, s = 1 and t = 1, so r becomes 0 -1 0 / 1 0 0 / 0 0 1. The
    // formula holds only for an axis of unit length; nothing here normalizes it.
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    // Column form R, stored transposed.
    const double r[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                         t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                         t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    // Passing r[0], r[3], r[6] first is the transposition. The quarter turn about z gives 0 1 0 as
    // the first three elements, the image of the x axis under p * M. Rounding to float happens
    // only here, after the double arithmetic.
    return KtMatrix3(float(r[0]), float(r[3]), float(r[6]), float(r[1]), float(r[4]), float(r[7]),
                     float(r[2]), float(r[5]), float(r[8]));
}

KtMatrix3 randomRotation(mathtest::Random& rnd) {
    return turn(rnd.unitVector(), rnd.uniform(-kPi, kPi));
}

// Rotations do not commute, so the callers keep one order: the added turn first, the starting
// rotation second.
KtMatrix3 product(const KtMatrix3& a, const KtMatrix3& b) {
    KtMatrix3 out;
    KtMatrix3Multiply(out, a, b);
    return out;
}

TEST(KtQuadraticInterpolate, PassesThroughTheSamplesAndIsExactForQuadratics) {
    // The arguments are time and value pairs followed by the time asked for. The samples (0, 0),
    // (1, 1) and (2, 4) lie on t^2, and 1.5^2 = 2.25.
    EXPECT_NEAR(2.25f, KtQuadraticInterpolate(0, 0, 1, 1, 2, 4, 1.5f), 1e-5f);
    mathtest::Random rnd(71);
    for (int trial = 0; trial < 500; ++trial) {
        const float a = rnd.uniform(-3, 3), b = rnd.uniform(-3, 3), c = rnd.uniform(-3, 3);
        auto f = [&](double t) { return a * t * t + b * t + c; };
        const float t1 = rnd.uniform(-5, 5), t0 = rnd.uniform(-5, 5), t2 = rnd.uniform(-5, 5);
        // The quadratic through three samples divides by differences of their times, so close
        // times would magnify rounding beyond the tolerance. The times are not sorted: t0 may lie
        // outside the span of t1 and t2.
        if (std::fabs(t1 - t0) < 0.5f || std::fabs(t1 - t2) < 0.5f || std::fabs(t0 - t2) < 0.5f)
            continue;
        const float x1 = float(f(t1)), x0 = float(f(t0)), x2 = float(f(t2));
        // With |t| at most 5, the factors 25 and 5 bound t^2 and t, so the tolerance grows with
        // the largest value the quadratic can take. For a = b = c = 3 it is 2e-4 * 94, about
        // 0.019.
        const float tol = 2e-4f * (1 + std::fabs(a) * 25 + std::fabs(b) * 5 + std::fabs(c));
        EXPECT_NEAR(x1, KtQuadraticInterpolate(t1, x1, t0, x0, t2, x2, t1), tol);
        EXPECT_NEAR(x0, KtQuadraticInterpolate(t1, x1, t0, x0, t2, x2, t0), tol);
        EXPECT_NEAR(x2, KtQuadraticInterpolate(t1, x1, t0, x0, t2, x2, t2), tol);
        // This time can fall outside the three samples, so extrapolation is checked as well.
        const float t = rnd.uniform(-5, 5);
        EXPECT_NEAR(f(t), KtQuadraticInterpolate(t1, x1, t0, x0, t2, x2, t), tol);
    }
}

TEST(KtInterpolateRotation, QuarterTurnHalfwayIsTheEighthTurn) {
    const KtPoint z(0, 0, 1);
    // The default-constructed matrix has to be the identity for the halfway result to be a plain
    // turn by pi / 4.
    expectMatrixNear(turn(z, kPi / 4), KtInterpolateRotation(KtMatrix3(), turn(z, kPi / 2), 0.5f),
                     1e-6f);
    // Equal inputs leave no turn between them from which to take an axis, yet the result must stay
    // r, even at t = 2, beyond the second input.
    const KtMatrix3 r = turn(KtPoint(0.6f, 0, 0.8f), 1.0);
    for (float t : {0.0f, 0.3f, 1.0f, 2.0f})
        expectMatrixNear(r, KtInterpolateRotation(r, r, t), 1e-6f);
}

TEST(KtInterpolateRotation, TurnsAtAConstantRateAboutOneAxis) {
    mathtest::Random rnd(72);
    for (int trial = 0; trial < 200; ++trial) {
        const KtMatrix3 from = randomRotation(rnd);
        const KtPoint axis = rnd.unitVector();
        // The angle stays under a half turn because two matrices cannot tell a longer turn from
        // the shorter one the other way: 3.5 about an axis equals about -2.78.
        const double angle = rnd.uniform(-3.0f, 3.0f);
        const KtMatrix3 to = product(turn(axis, angle), from);
        for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
            KtMatrix3 out;
            KtInterpolateRotation(out, from, to, t);
            expectMatrixNear(product(turn(axis, t * angle), from), out, 2e-4f);
        }
        // The output may be either input.
        KtMatrix3 aliasFrom = from, aliasTo = to;
        KtInterpolateRotation(aliasFrom, aliasFrom, to, 0.5f);
        KtInterpolateRotation(aliasTo, from, aliasTo, 0.5f);
        expectMatrixNear(product(turn(axis, 0.5 * angle), from), aliasFrom, 2e-4f);
        // This bound is tighter than the one above because both calls interpolate the same two
        // rotations and differ only in which input they overwrite.
        expectMatrixNear(aliasFrom, aliasTo, 1e-6f);
    }
}

TEST(KtInterpolateRotationQuadratic, MeetsTheKeysAndFollowsAQuadraticAngle) {
    mathtest::Random rnd(73);
    for (int trial = 0; trial < 200; ++trial) {
        const KtMatrix3 r0 = randomRotation(rnd);
        const KtPoint axis = rnd.unitVector();
        // An angle that grows quadratically in time, 0 at t0, kept below a half turn.
        const double a = rnd.uniform(-0.3f, 0.3f), b = rnd.uniform(-0.5f, 0.5f);
        const float t0 = rnd.uniform(-1, 1);
        // The key times are ordered t1 < t0 < t2, with gaps from 0.5 to 2.
        const float t1 = t0 - rnd.uniform(0.5f, 2), t2 = t0 + rnd.uniform(0.5f, 2);
        // The largest angle is 0.3 * 2^2 + 0.5 * 2 = 2.2, less than pi, so each outer key has an
        // unambiguous turn from r0.
        auto angle = [&](double t) { return a * (t - t0) * (t - t0) + b * (t - t0); };
        const KtMatrix3 r1 = product(turn(axis, angle(t1)), r0);
        const KtMatrix3 r2 = product(turn(axis, angle(t2)), r0);
        // The angle is zero at t0, so the middle key itself must come back, and a tighter
        // tolerance applies than at the outer keys.
        expectMatrixNear(r0, KtInterpolateRotationQuadratic(r1, r0, r2, t1, t0, t2, t0), 1e-5f);
        expectMatrixNear(r1, KtInterpolateRotationQuadratic(r1, r0, r2, t1, t0, t2, t1), 2e-4f);
        expectMatrixNear(r2, KtInterpolateRotationQuadratic(r1, r0, r2, t1, t0, t2, t2), 2e-4f);
        const float t = rnd.uniform(t1, t2);
        KtMatrix3 out = r1; // aliasing the first key
        KtInterpolateRotationQuadratic(out, out, r0, r2, t1, t0, t2, t);
        expectMatrixNear(product(turn(axis, angle(t)), r0), out, 2e-4f);
    }
}

KtCoordSystem placed(const KtMatrix3& r, const KtPoint& t) {
    KtCoordSystem cs;
    cs.set(r, t);
    return cs;
}

TEST(KtInterpolateCoordSystem, RotatesAndMovesLinearly) {
    const KtCoordSystem from = placed(KtMatrix3(), KtPoint(0, 0, 0));
    KtCoordSystem to = placed(turn(KtPoint(0, 0, 1), kPi / 2), KtPoint(2, 4, 6));
    // A stray last column in an input does not reach the result.
    to.m[3] = 0.5f;
    const KtCoordSystem half = KtInterpolateCoordSystem(from, to, 0.5f);
    const KtCoordSystem expected = placed(turn(KtPoint(0, 0, 1), kPi / 4), KtPoint(1, 2, 3));
    // All 16 elements are compared so that the last column counts too. Had the stray 0.5 been
    // blended in, element 3 would be off by about 0.25.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(expected.m[k], half.m[k], 1e-6f) << "element " << k;

    KtCoordSystem alias = from;
    KtInterpolateCoordSystem(alias, alias, to, 0.5f);
    EXPECT_TRUE(alias.isClose(expected));
}

TEST(KtInterpolateCoordSystemQuadratic, TranslationsFollowTheQuadratic) {
    const KtMatrix3 r0 = turn(KtPoint(1, 0, 0), 0.3);
    const KtPoint axis(0, 1, 0);
    // Translation (t^2, -t, 2 t^2 + 1) and a rotation angle 0.2 t about y, at times 0, 1, 2.
    auto at = [&](float t) {
        // The turn is measured from the middle key: -0.2 at time 0, none at time 1 and 0.2 at time
        // 2. The matching translations are (0, 0, 1), (1, -1, 3) and (4, -2, 9).
        return placed(product(turn(axis, 0.2 * (t - 1)), r0), KtPoint(t * t, -t, 2 * t * t + 1));
    };
    const KtCoordSystem c1 = at(0), c0 = at(1), c2 = at(2);
    // Time 3 lies past the last key, where the quadratic still gives the translation (9, -3, 19).
    for (float t : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f}) {
        const KtCoordSystem got = KtInterpolateCoordSystemQuadratic(c1, c0, c2, 0, 1, 2, t);
        const KtCoordSystem expected = at(t);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(expected.m[k], got.m[k], 2e-4f) << "t " << t << " element " << k;
    }
    // Here the output is also the last key, so that key must be read before it is overwritten.
    KtCoordSystem alias = c2;
    KtInterpolateCoordSystemQuadratic(alias, c1, c0, alias, 0, 1, 2, 1.5f);
    EXPECT_TRUE(alias.isClose(at(1.5f)));
}

KtInterpFloatArrayCurve curve(std::initializer_list<float> samples) {
    KtArray<float> a;
    a.resize(int(samples.size()));
    int i = 0;
    for (float s : samples)
        a[i++] = s;
    return KtInterpFloatArrayCurve(a);
}

TEST(KtInterpFloatArrayCurve, ValueIsThePartDone) {
    // Samples hold the part still to do, and value() returns one minus the interpolated sample.
    // Parameter 0.25 lies halfway between the samples 1 and 0.5, giving 1 - 0.75 = 0.25.
    const KtInterpFloatArrayCurve c = curve({1, 0.5f, 0});
    struct Case {
        float parameter, value;
    } cases[] = {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.75f}, {1, 1}};
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(k.value, c.value(k.parameter)) << k.parameter;

    // Four samples make three equal intervals. Parameter 0.5 is position 1.5, midway between 0.9
    // and 0.2, hence 0.55; parameter 1/3 falls on the second sample.
    const KtInterpFloatArrayCurve uneven = curve({1, 0.9f, 0.2f, 0});
    EXPECT_NEAR(1 - 0.55f, uneven.value(0.5f), 1e-6f);
    EXPECT_NEAR(1 - 0.9f, uneven.value(1 / 3.0f), 1e-6f);

    // With one sample there is no interval to interpolate over, so the curve is constant at 1 -
    // 0.3.
    const KtInterpFloatArrayCurve single = curve({0.3f});
    for (float p : {0.0f, 0.4f, 1.0f})
        EXPECT_FLOAT_EQ(0.7f, single.value(p));
}

TEST(KtInterpFloatArrayCurve, OutOfRangeParametersAndEmptyCurvesStayInBounds) {
    const KtInterpFloatArrayCurve c = curve({1, 0.5f, 0});
    // Parameters outside 0 to 1 take the value of the nearer end. NaN, which fails every ordered
    // comparison, must give the start value.
    EXPECT_FLOAT_EQ(0, c.value(-3));
    EXPECT_FLOAT_EQ(1, c.value(7));
    EXPECT_FLOAT_EQ(0, c.value(std::nanf("")));
    const KtInterpFloatArrayCurve empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(c.isEmpty());
    // A curve without samples reports everything as done.
    EXPECT_FLOAT_EQ(1, empty.value(0.5f));
}

TEST(KtInterpFloatArrayCurve, CloneCopiesTheSamples) {
    KtInterpFloatArrayCurve c = curve({1, 0});
    // The call goes through the base class, and the caller owns the returned object, hence the
    // unique_ptr.
    std::unique_ptr<KtInterpCurve> copy(static_cast<const KtInterpCurve&>(c).clone());
    // Writing to the original shows that the clone has its own samples: the copy still holds 1 and
    // 0, giving 0.5, while the original now holds 0 and 0, giving 1.
    c.samples()[0] = 0;
    EXPECT_FLOAT_EQ(0.5f, copy->value(0.5f));
    EXPECT_FLOAT_EQ(1, c.value(0.5f));
    EXPECT_FALSE(copy->isEmpty());
}

} // namespace
