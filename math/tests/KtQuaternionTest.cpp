// Tests of homogeneous coordinates and quaternions.
#include "math/KtQuaternion.h"
#include "math/KtHomogenCoord.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using mathtest::kPi;

namespace {

using mathtest::expectMatrixNear;

// Rodrigues' formula, the reference turn of p about the unit axis u.
KtPoint turnAboutAxis(const KtPoint& u, float angle, const KtPoint& p) {
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    // The axis must have unit length. With u = Z, p = X and a quarter turn, k is 0 and cr is (0,
    // 1, 0), so the point arrives at Y.
    const double k = u.x * p.x + u.y * p.y + u.z * p.z;
    const KtPoint cr(u.y * p.z - u.z * p.y, u.z * p.x - u.x * p.z, u.x * p.y - u.y * p.x);
    return KtPoint(float(p.x * c + cr.x * s + u.x * k * (1 - c)),
                   float(p.y * c + cr.y * s + u.y * k * (1 - c)),
                   float(p.z * c + cr.z * s + u.z * k * (1 - c)));
}

// The half angle is needed because the quaternion acts on both sides of the point. The result has
// unit length if u has, and w comes first in the constructor. Adding a full turn to the angle
// negates all four components but describes the same rotation.
KtQuaternion axisAngle(const KtPoint& u, float angle) {
    const float s = std::sin(angle / 2);
    return KtQuaternion(std::cos(angle / 2), s * u.x, s * u.y, s * u.z);
}

// This compares signs too: q and -q describe the same turn but fail here. Use it only where the
// sign is determined, and compare matrices otherwise.
void expectQuaternionNear(const KtQuaternion& a, const KtQuaternion& b, float tol) {
    EXPECT_NEAR(a.w, b.w, tol);
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(KtHomogenCoordTest, PrintsItsFourValues) {
    std::ostringstream out;
    KtHomogenCoord(1, 2, 3, 1).printOn(out);
    EXPECT_EQ(out.str(), "[ 1  2  3  1 ]");
    std::ostringstream matrix;
    // Each row is printed in the layout of a single coordinate, indented by two blanks, and a
    // newline follows the closing bracket.
    KtIdentityHomogenMatrix.printOn(matrix);
    EXPECT_EQ(matrix.str(), "[\n  [ 1  0  0  0 ]\n  [ 0  1  0  0 ]\n  [ 0  0  1  0 ]\n"
                            "  [ 0  0  0  1 ]\n]\n");
}

TEST(KtHomogenCoordTest, MultipliesAsARowVector) {
    KtHomogenCoord v(1, 0, 0, 1);
    v *= KtIdentityHomogenMatrix;
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.w, 1);
    // The expected values rely on this constructor giving the identity. The product is then row 0
    // plus row 3: (1, 0, 0, 0) + (5, 6, 7, 1) = (6, 6, 7, 1).
    KtHomogenMatrix moved(false);
    moved.rows[3].set(5, 6, 7, 1);
    v *= moved;
    EXPECT_EQ(v.x, 6);
    EXPECT_EQ(v.y, 6);
    EXPECT_EQ(v.z, 7);
    EXPECT_EQ(v.w, 1);
    // Every new value is formed from the old ones.
    float values[16];
    // Distinct values from 1 to 16 in row order make a swapped row and column visible. With (1, 2,
    // 3, 4) the new x is 90 and the new w is 120; using the new x for w would give 476.
    for (int k = 0; k < 16; ++k) {
        values[k] = float(k + 1);
    }
    KtHomogenMatrix h;
    h.setFromArray(values);
    KtHomogenCoord u(1, 2, 3, 4);
    u *= h;
    EXPECT_EQ(u.x, 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
    EXPECT_EQ(u.w, 1 * 4 + 2 * 8 + 3 * 12 + 4 * 16);
    // A directional light (w = 0) ignores the translation row.
    KtHomogenCoord d(0, 0, 1, 0);
    d *= moved;
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.z, 1);
}

TEST(KtHomogenCoordTest, MatrixConstructionAndArrays) {
    float values[16], back[16];
    for (int k = 0; k < 16; ++k) {
        values[k] = float(k);
    }
    KtHomogenMatrix h;
    h.setFromArray(values);
    h.getArray(back);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(back[k], values[k]);
    }
    const KtHomogenMatrix t(h, KtHomogenMatrix::transposed);
    t.getArray(back);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Element (r, c) comes from (c, r): entry 1 of the transposed array is 4, the first
            // value of the second row.
            EXPECT_EQ(back[4 * r + c], values[4 * c + r]);
        }
    }
    KtZeroHomogenMatrix.getArray(back);
    for (float b : back) {
        EXPECT_EQ(b, 0);
    }
    const KtHomogenMatrix rows(KtHomogenCoord(1, 2, 3, 4), KtHomogenCoord(), KtHomogenCoord(),
                               KtHomogenCoord(0, 0, 0, 9));
    EXPECT_EQ(rows.rows[0].z, 3);
    EXPECT_EQ(rows.rows[3].w, 9);
    float four[4];
    rows.rows[0].getArray(four);
    KtHomogenCoord copy;
    copy.setFromArray(four);
    EXPECT_EQ(copy.y, 2);
}

TEST(KtQuaternionTest, AxisAngleQuaternionTurnsLikeTheRotationMatrix) {
    mathtest::Random rnd(41);
    for (int n = 0; n < 300; ++n) {
        const KtPoint u = rnd.unitVector();
        // Angles beyond pi give a negative w, so both signs of the quaternion are exercised.
        const float angle = rnd.uniform(-2 * kPi, 2 * kPi);
        const KtQuaternion q = axisAngle(u, angle);
        const KtPoint p = rnd.point(5.0f);
        const KtPoint expected = turnAboutAxis(u, angle, p);
        KtMatrix3 r;
        // The matrix and the direct rotation are each checked against the reference formula, so an
        // error common to both would still be found.
        KtQuaternionToMatrix3(r, q);
        KtPoint byMatrix;
        KtRotatePoint(byMatrix, p, r);
        const KtPoint byRotate = q.rotate(p);
        for (const KtPoint& got : {byMatrix, byRotate}) {
            EXPECT_NEAR(got.x, expected.x, 1e-4f);
            EXPECT_NEAR(got.y, expected.y, 1e-4f);
            EXPECT_NEAR(got.z, expected.z, 1e-4f);
        }
    }
    const KtQuaternion quarterZ(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4));
    KtMatrix3 r;
    KtQuaternionToMatrix3(r, quarterZ);
    // The rows are the images of the axes, so the first row shows X going to Y.
    expectMatrixNear(r, KtMatrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-6f);
    const KtPoint p = quarterZ.rotate(KtPoint(1, 0, 0));
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
}

TEST(KtQuaternionTest, ProductMatrixIsTheSecondMatrixTimesTheFirst) {
    KtQuaternion k;
    // This is i * j = k, which fixes the sign convention of the product. The factors are 0 and 1,
    // so the result is exact.
    KtQuaternionMultiply(k, KtQuaternion(0, 1, 0, 0), KtQuaternion(0, 0, 1, 0));
    expectQuaternionNear(k, KtQuaternion(0, 0, 0, 1), 0);

    mathtest::Random rnd(42);
    for (int n = 0; n < 100; ++n) {
        const KtQuaternion a = axisAngle(rnd.unitVector(), rnd.uniform(-kPi, kPi));
        const KtQuaternion b = axisAngle(rnd.unitVector(), rnd.uniform(-kPi, kPi));
        // The second product writes into its own left operand. It has to match the separate output
        // exactly, because the same arithmetic runs on the same inputs.
        KtQuaternion ab, aliased = a;
        KtQuaternionMultiply(ab, a, b);
        KtQuaternionMultiply(aliased, aliased, b);
        expectQuaternionNear(aliased, ab, 0);
        KtMatrix3 ma, mb, mab, expected;
        KtQuaternionToMatrix3(ma, a);
        KtQuaternionToMatrix3(mb, b);
        KtQuaternionToMatrix3(mab, ab);
        // Points are rows, so p * (mb * ma) turns by b first and by a second. That is also what
        // the quaternion product ab means, hence the reversed matrix order.
        KtMatrix3Multiply(expected, mb, ma);
        expectMatrixNear(mab, expected, 1e-5f);
    }
}

TEST(KtQuaternionTest, MatrixToQuaternionAndBackGivesTheMatrix) {
    mathtest::Random rnd(43);
    for (int n = 0; n < 300; ++n) {
        KtMatrix3 r;
        KtQuaternionToMatrix3(r, axisAngle(rnd.unitVector(), rnd.uniform(-kPi, kPi)));
        KtQuaternion q;
        // The conversion may return either q or -q, so the test checks the length and then
        // compares matrices instead of components.
        KtMatrix3ToQuaternion(r, q);
        EXPECT_NEAR(q.dot(q), 1.0f, 1e-5f);
        KtMatrix3 back;
        KtQuaternionToMatrix3(back, q);
        expectMatrixNear(back, r, 2e-5f);
    }
}

TEST(KtQuaternionTest, ComponentHelpers) {
    const KtQuaternion q(1, 2, 3, 4);
    KtQuaternion r = q;
    // In this and the next two calls the output is also an input.
    KtQuaternionAdd(r, r, q);
    expectQuaternionNear(r, KtQuaternion(2, 4, 6, 8), 0);
    KtQuaternionScale(r, r, 0.5f);
    expectQuaternionNear(r, q, 0);
    KtQuaternionNegate(r, r);
    expectQuaternionNear(r, KtQuaternion(-1, -2, -3, -4), 0);
    KtQuaternionConjugate(r, q);
    expectQuaternionNear(r, KtQuaternion(1, -2, -3, -4), 0);
    // The conjugate flips x, y and z only, so the dot product is w^2 minus the rest: -28.
    EXPECT_EQ(q.dot(r), 1 - 4 - 9 - 16);
    // q (x) conjugate(q) is |q|^2.
    KtQuaternionMultiply(r, q, r);
    // The product reads r while writing it, and the vector part must cancel to leave 1 + 4 + 9 +
    // 16 = 30.
    expectQuaternionNear(r, KtQuaternion(30, 0, 0, 0), 0);
}

TEST(KtQuaternionTest, SlerpFollowsTheArcWithoutChoosingTheShorterOne) {
    const KtQuaternion one(1, 0, 0, 0);
    const KtQuaternion quarter(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4));
    const KtQuaternion negatedQuarter(-std::cos(kPi / 4), 0, 0, -std::sin(kPi / 4));
    // Equal and opposite ends both have a vanishing sine of the angle between them, so the usual
    // weights would divide by zero; opposite ends are expected to give q0 whatever t is. For the
    // longer arc that angle is 135 degrees, and half of it gives 3 pi / 8. Negating an end to take
    // the shorter way would give pi / 8 instead.
    const struct {
        const char* name;
        KtQuaternion q0, q1;
        float t;
        KtQuaternion expected;
    } cases[] = {
        {"equal ends", quarter, quarter, 0.3f, quarter},
        {"half way", one, quarter, 0.5f, KtQuaternion(std::cos(kPi / 8), 0, 0, std::sin(kPi / 8))},
        {"start", one, quarter, 0.0f, one},
        {"end", one, quarter, 1.0f, quarter},
        {"longer arc", one, negatedQuarter, 0.5f,
         KtQuaternion(std::cos(3 * kPi / 8), 0, 0, -std::sin(3 * kPi / 8))},
        {"opposite", one, KtQuaternion(-1, 0, 0, 0), 0.7f, one},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KtQuaternion out;
        KtQuaternionSlerp(out, c.q0, c.q1, c.t);
        expectQuaternionNear(out, c.expected, 2e-6f);
    }
    // The output may be an input.
    KtQuaternion q0 = one;
    // The inputs repeat the half way case, so writing into q0 must not disturb the result.
    KtQuaternionSlerp(q0, q0, quarter, 0.5f);
    expectQuaternionNear(q0, KtQuaternion(std::cos(kPi / 8), 0, 0, std::sin(kPi / 8)), 2e-6f);
}

} // namespace
