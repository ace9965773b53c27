// The solver's value types: vectors of doubles, points, matrices, quaternions and transforms.
#include "solver/KpVector.h"

#include <cmath>
#include <sstream>

#include <ostream>

#include <gtest/gtest.h>

namespace {

const double kPi = 3.14159265358979323846;

void expectNear(const KpPosVector& a, const KpPosVector& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void expectMatrixNear(const KpMatrix3& a, const KpMatrix3& b, double tolerance = 1e-12) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(KpDoubleVectorTest, SizesCopiesAndArithmetic) {
    KpDoubleVector empty;
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.values, nullptr);
    EXPECT_EQ(empty.norm(), 0.0);
    EXPECT_EQ(empty.dot(empty), 0.0);

    KpDoubleVector v(3);
    v[0] = 3, v[1] = 0, v[2] = 4;
    KpDoubleVector copy(v);
    copy += v;
    EXPECT_EQ(copy[2], 8.0);
    copy -= v;
    EXPECT_EQ(copy.dot(v), 25.0);
    EXPECT_EQ(v.normalize(), 5.0);
    EXPECT_DOUBLE_EQ(v[0], 0.6);

    KpDoubleVector zero(2);
    EXPECT_EQ(zero.normalize(), 0.0);
    EXPECT_EQ(zero[0], 0.0);

    v.resize(3); // the same size still zeroes
    EXPECT_EQ(v[0], 0.0);
}

TEST(KpDoubleVectorTest, SelfAssignmentKeepsTheValues) {
    KpDoubleVector v(2);
    v[0] = 1.5, v[1] = -2;
    KpDoubleVector& alias = v;
    v = alias;
    EXPECT_EQ(v.n, 2);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2.0);
    KpDoubleVector longer(4);
    longer = v;
    EXPECT_EQ(longer.n, 2);
    EXPECT_EQ(longer[1], -2.0);
}

TEST(KpDoubleVectorDeathTest, UnequalSizesAbortInsteadOfReadingPastTheEnd) {
    KpDoubleVector a(2), b(3);
    EXPECT_DEATH(a += b, "sizes 2 and 3 differ");
    EXPECT_DEATH(a.dot(b), "sizes 2 and 3 differ");
}

TEST(KpDoubleVectorTest, PrintsCountThenElementsWithTheirIndex) {
    KpDoubleVector v(2);
    v[0] = 0.5, v[1] = 1.0 / 3.0;
    std::ostringstream os;
    os.precision(3);
    v.printOn(os);
    EXPECT_EQ(os.str(), "2\n0.5  1\n0.33333333333333  2");
    EXPECT_EQ(os.precision(), 3);
}

TEST(KpPosVectorTest, NormalizeAndRayFoot) {
    KpPosVector zero{0, 0, 0};
    EXPECT_EQ(zero.normalize(), -1);
    expectNear(zero, {0, 0, 0});
    KpPosVector p{0, 0, 2};
    EXPECT_EQ(p.normalize(), 0);
    expectNear(p, {0, 0, 1});

    KpInitWeightImage_t ray;
    ray.origin = {1, 1, 0};
    ray.direction = {1, 0, 0};
    double d2 = 0;
    expectNear(KpFootOnRay(ray, {5, 4, 3}, &d2), {5, 1, 0});
    EXPECT_DOUBLE_EQ(d2, 18.0);
}

struct AxesCase {
    const char* name;
    KpPosVector a, b;
    KpMatrix3 expected;
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const AxesCase& c, std::ostream* os) {
    *os << c.name;
}

KpMatrix3 rows(KpPosVector r0, KpPosVector r1, KpPosVector r2) {
    KpMatrix3 m;
    m.setRow(0, r0);
    m.setRow(1, r1);
    m.setRow(2, r2);
    return m;
}

class KpMatrixFromAxesTest : public ::testing::TestWithParam<AxesCase> {};

TEST_P(KpMatrixFromAxesTest, BuildsTheOrthonormalFrame) {
    KpMatrix3 m;
    m.setRow(0, {9, 9, 9});
    m.setFromAxes(GetParam().a, GetParam().b);
    expectMatrixNear(m, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KpMatrixFromAxesTest,
    ::testing::Values(
        AxesCase{"ParallelAxesFallBack", {1, 0, 0}, {1, 0, 0}, KpMatrix3()},
        AxesCase{"ZeroFirstAxis", {0, 0, 0}, {0, 2, 0}, KpMatrix3()},
        AxesCase{"BothZero", {0, 0, 0}, {0, 0, 0}, KpMatrix3()},
        AxesCase{"SkewSecondAxis", {0, 2, 0}, {1, 1, 0}, rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1})}),
    [](const ::testing::TestParamInfo<AxesCase>& info) { return info.param.name; });

TEST(KpMatrix3Test, RotationsRowsAndConversions) {
    KpMatrix3 z;
    z.setAxisRotation(2, kPi / 2);
    KpPosVector out;
    z.applyToRow(out, {1, 0, 0});
    expectNear(out, {0, 1, 0}); // a local x axis turns onto the parent's y axis
    KpMatrix3 unchanged = z;
    unchanged.setAxisRotation(7, 1.0);
    expectMatrixNear(unchanged, z);

    expectNear(KpMatrix3().toRotationVector(), {0, 0, 0});
    KpMatrix3 x;
    x.setAxisRotation(0, kPi);
    expectNear(x.toRotationVector(), {kPi, 0, 0}, 1e-9);

    KpMatrix3 r;
    r.setFromRotationVector({0.3, -0.2, 0.5});
    expectNear(r.toRotationVector(), {0.3, -0.2, 0.5});
    KpMatrix3 half = r;
    half.scaleRotation(0.5);
    expectNear(half.toRotationVector(), {0.15, -0.1, 0.25});

    KpQuaternion q;
    q.setFromRotationVector({0.3, -0.2, 0.5});
    KpPosVector viaQuaternion, viaMatrix;
    q.rotate(viaQuaternion, {0.4, 1.0, -2.0});
    r.applyToRow(viaMatrix, {0.4, 1.0, -2.0});
    expectNear(viaQuaternion, viaMatrix);
    KpPosVector back;
    q.rotateInverse(back, viaQuaternion);
    expectNear(back, {0.4, 1.0, -2.0});
}

TEST(KpTransformTest, InvertAndComposeHonourTheRotatedFlag) {
    KpTransform shift(KpPosVector{1, 2, 3});
    shift.invert();
    expectNear(shift.translation, {-1, -2, -3});
    EXPECT_EQ(shift.rotated, 0);

    KpTransform a(KpPosVector{1, 0, 0});
    a.compose(KpTransform(KpPosVector{0, 5, 0}));
    expectNear(a.translation, {1, 5, 0});
    EXPECT_EQ(a.rotated, 0);

    KpMatrix3 r;
    r.setFromRotationVector({0.1, 0.7, -0.3});
    KpTransform t(r, {0.5, -1, 2});
    KpTransform inverse = t;
    inverse.invert();
    KpTransform both = t;
    both.compose(inverse);
    expectMatrixNear(both.rotation, KpMatrix3());
    expectNear(both.translation, {0, 0, 0});

    // applyInverse undoes p * R + t.
    KpPosVector world, local;
    r.applyToRow(world, {0.2, 0.3, 0.4});
    world += t.translation;
    KpTransform::applyInverse(local, t, world);
    expectNear(local, {0.2, 0.3, 0.4});
}

TEST(KpInertiaTensorTest, RotateAndShiftKeepTheTensorSymmetric) {
    KpInertiaTensor t;
    t.setDiagonal(1, 2, 3);
    KpMatrix3 r;
    r.setFromRotationVector({0.4, 0.1, -0.2});
    t.rotate(r);
    t.shiftPointMass({0, 0, 0}, {1, 2, 3}, 2.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(t.m[3 * i + j], t.m[3 * j + i], 1e-12);
}

} // namespace

namespace {

TEST(KpRotationHelpersTest, AnglesBetweenAndAlongRotations) {
    KpMatrix3 a, b;
    a.setFromRotationVector({0.2, 0.1, -0.3});
    b.setFromRotationVector({0.2, 0.1, -0.3});
    EXPECT_NEAR(KpRotationAngle(a, b), 0.0, 1e-7);
    KpMatrix3 turned;
    KpRotateByScaledVector(b, {0, 0, 0.5}, 0.5, turned);
    EXPECT_NEAR(KpRotationAngle(turned, b), 0.25, 1e-12);
    EXPECT_NEAR(KpRotationAngleSquared(turned, b), 0.0625, 1e-12);
    KpPosVector relative;
    KpRelativeRotationVector(turned, b, relative);
    EXPECT_NEAR(relative.z, 0.25, 1e-12);

    KpMatrix3 halfway;
    KpPosVector w;
    KpInterpolateRotationLinear(b, {0.4, 0, 0}, 1.0, 3.0, 2.0, halfway, w);
    EXPECT_NEAR(KpRotationAngle(halfway, b), 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(w.x, 0.2);
}

TEST(KpRotationHelpersTest, UnwrapsEulerAnglesNearTheReference) {
    double angles[3] = {0.1 + 4 * kPi, -0.2, 0.3 - 2 * kPi};
    const double reference[3] = {0, 0, 0};
    KpUnwrapEulerAngles(angles, reference, false);
    EXPECT_NEAR(angles[0], 0.1, 1e-12);
    EXPECT_NEAR(angles[1], -0.2, 1e-12);
    EXPECT_NEAR(angles[2], 0.3, 1e-12);
    // The second solution (a + pi, pi - b, c + pi) is taken when it is nearer.
    double far[3] = {kPi - 0.1, kPi - 0.05, kPi + 0.1};
    KpUnwrapEulerAngles(far, reference, false);
    EXPECT_NEAR(far[0], -0.1, 1e-12);
    EXPECT_NEAR(far[1], 0.05, 1e-12);
    EXPECT_NEAR(far[2], 0.1, 1e-12);
}

} // namespace

namespace {

// The rotation a bone's chain makes: about the first axis, then the second, then the last.
KpMatrix3 chainRotation(const int sequence[3], const double angles[3]) {
    KpMatrix3 r;
    for (int n = 0; n < 3; ++n) {
        KpMatrix3 step;
        step.setAxisRotation(sequence[n], angles[n]);
        r.preMultiply(step);
    }
    return r;
}

TEST(KpEulerAnglesTest, RecoverTheAnglesOfEverySequence) {
    const int sequences[12][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0},
                                  {0, 1, 0}, {0, 2, 0}, {1, 0, 1}, {1, 2, 1}, {2, 0, 2}, {2, 1, 2}};
    for (const auto& sequence : sequences) {
        bool repeated = sequence[0] == sequence[2];
        const double angles[3] = {0.4, repeated ? 1.1 : -0.6, -1.3};
        KpMatrix3 r = chainRotation(sequence, angles);
        double out[3];
        r.toEulerAngles(sequence, out);
        for (int n = 0; n < 3; ++n)
            EXPECT_NEAR(out[n], angles[n], 1e-12)
                << sequence[0] << sequence[1] << sequence[2] << " angle " << n;
    }
}

TEST(KpEulerAnglesTest, AtTheSingularMiddleAngleTheLastAngleIsZero) {
    const int sequence[3] = {0, 1, 2};
    // About X by 0.3, then exactly a quarter turn about Y.
    KpMatrix3 r, quarter = rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0});
    r.setAxisRotation(0, 0.3);
    r.preMultiply(quarter);
    double out[3];
    r.toEulerAngles(sequence, out);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_NEAR(out[0], 0.3, 1e-12);
    EXPECT_NEAR(out[1], kPi / 2, 1e-12);
    KpMatrix3 back = chainRotation(sequence, out);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back.m[i], r.m[i], 1e-9);
}

} // namespace
