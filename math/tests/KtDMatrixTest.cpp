// Tests of the double-precision matrices against their float twins.
#include "math/KtDMatrix.h"

#include "math/KtCoordSystem.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// Each of the 16 elements is drawn from [-2, 2), the last row and column included, so these are
// general 4x4 matrices rather than rigid motions. A transformed point therefore has a real
// homogeneous divisor. Every call advances the shared generator, so adding or reordering calls
// changes the data later iterations see.
KtDCoordSystem randomDCoordSystem(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    KtDCoordSystem m;
    for (double& e : m.m) {
        e = u(rng);
    }
    return m;
}

// Rounds every element to float, so a float twin starts from slightly different input. That, on
// top of float arithmetic, is why comparisons with float results use wide tolerances.
KtCoordSystem toFloat(const KtDCoordSystem& d) {
    KtCoordSystem f;
    for (int k = 0; k < 16; ++k) {
        f.m[k] = float(d.m[k]);
    }
    return f;
}

void expectIdentity(const KtDCoordSystem& m, double tol) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(m.m[k], KtIdentityDCoordSystem.m[k], tol) << "element " << k;
    }
}

TEST(KtDMatrixTest, InverseIntoItselfIsTheInverseToDoubleRounding) {
    std::mt19937 rng(61);
    for (int n = 0; n < 200; ++n) {
        const KtDCoordSystem m = randomDCoordSystem(rng);
        // The inverse grows as the determinant shrinks, and rounding errors grow with it. Nearly
        // singular draws would break the 1e-11 bounds without any fault in the arithmetic.
        if (std::fabs(m.determinant()) < 0.1) {
            continue;
        }
        KtDCoordSystem self = m, separate, inverted = m, left, right;
        self.setInverse(self);
        separate.setInverse(m);
        inverted.invert();
        // Equality is exact here. An in-place inverse that overwrote an element before its last
        // use would differ from the one written to a separate matrix.
        EXPECT_EQ(self, separate);
        EXPECT_EQ(inverted, separate);
        KtDCoordSystemMultiply(left, m, self);
        KtDCoordSystemMultiply(right, self, m);
        expectIdentity(left, 1e-11);
        expectIdentity(right, 1e-11);

        // The adjugate times the matrix is the determinant times the identity. This checks the
        // cofactors without the division that inversion adds.
        KtDCoordSystem adj = m, product;
        adj.adjugate();
        KtDCoordSystemMultiply(product, adj, m);
        KtDCoordSystem scaled;
        scaled.setScaledIdentity(m.determinant());
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(product.m[k], scaled.m[k], 1e-11);
        }
    }
}

TEST(KtDMatrixTest, AgreesWithTheFloatTwins) {
    std::mt19937 rng(62);
    mathtest::Random rnd(63);
    for (int n = 0; n < 100; ++n) {
        const KtDCoordSystem a = randomDCoordSystem(rng), b = randomDCoordSystem(rng);
        const KtCoordSystem fa = toFloat(a), fb = toFloat(b);
        KtDCoordSystem product = a;
        // The destination doubles as the left operand here and as the right operand for intoB.
        // Both must equal the same product bit for bit, so elements may not be overwritten while
        // still needed.
        KtDCoordSystemMultiply(product, product, b);
        KtCoordSystem fproduct;
        KtCoordSystemMultiply(fproduct, fa, fb);
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(product.m[k], fproduct.m[k], 1e-5);
        }
        KtDCoordSystem intoB = b;
        KtDCoordSystemMultiply(intoB, a, intoB);
        EXPECT_EQ(intoB, product);

        const KtPoint p = rnd.point(3.0f);
        KtPoint dRow = p, dColumn = p, fRow, fColumn;
        KtDTransformPoint(dRow, dRow, a);
        KtDTransformPointColumn(dColumn, a, dColumn);
        KtTransformPoint(fRow, p, fa);
        KtTransformPointColumn(fColumn, fa, p);
        // A point enters the homogeneous form with fourth component 1. The point functions should
        // then equal these results divided by h[3] or hc[3].
        const double v[4] = {p.x, p.y, p.z, 1};
        double h[4], hc[4];
        KtDTransformHomogen(h, v, a);
        KtDTransformHomogenColumn(hc, a, v);
        // Dividing by a value near zero magnifies float rounding beyond the tolerances, so such
        // draws are skipped. The absolute value keeps negative divisors in the test.
        if (std::fabs(h[3]) > 0.2 && std::fabs(hc[3]) > 0.2) {
            EXPECT_NEAR(dRow.x, fRow.x, 1e-3f);
            EXPECT_NEAR(dRow.z, fRow.z, 1e-3f);
            EXPECT_NEAR(dColumn.y, fColumn.y, 1e-3f);
            EXPECT_NEAR(dRow.y, h[1] / h[3], 1e-5);
            EXPECT_NEAR(dColumn.x, hc[0] / hc[3], 1e-5);
        }
        double alias[4] = {p.x, p.y, p.z, 1};
        KtDTransformHomogen(alias, alias, a);
        EXPECT_EQ(alias[2], h[2]);
        double aliasColumn[4] = {p.x, p.y, p.z, 1};
        KtDTransformHomogenColumn(aliasColumn, a, aliasColumn);
        EXPECT_EQ(aliasColumn[3], hc[3]);

        KtDMatrix3 r, s;
        a.getRotation(r);
        b.getRotationMatrix(s);
        // Points are row vectors here: rotating by r and then by s matches one rotation by r times
        // s, in that order. The product is again formed in place.
        KtDMatrix3 rs = r;
        KtDMatrix3Multiply(rs, rs, s);
        KtPoint viaProduct, viaSteps;
        KtDRotatePoint(viaProduct, p, rs);
        KtDRotatePoint(viaSteps, p, r);
        KtDRotatePoint(viaSteps, viaSteps, s);
        EXPECT_NEAR(viaProduct.x, viaSteps.x, 1e-5f);
        EXPECT_NEAR(viaProduct.z, viaSteps.z, 1e-5f);
        KtPoint transposed;
        KtDRotatePointTransposed(transposed, r, p);
        KtDMatrix3 rt = r;
        rt.transpose();
        KtPoint expected;
        KtDRotatePoint(expected, p, rt);
        EXPECT_NEAR(transposed.x, expected.x, 1e-6f);
        EXPECT_NEAR(transposed.y, expected.y, 1e-6f);
    }
}

TEST(KtDMatrixTest, IdentityTransformIsExact) {
    KtPoint p;
    // Only multiplications by 0 and 1, sums and a division by 1 are involved, so the results can
    // be compared without a tolerance.
    KtDTransformPoint(p, KtPoint(1, 2, 3), KtIdentityDCoordSystem);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(p.z, 3);
    KtDRotatePoint(p, KtPoint(4, 5, 6), KtIdentityDMatrix3);
    EXPECT_EQ(p.z, 6);
}

TEST(KtDMatrixTest, ElementWiseHelpersAndAccessors) {
    KtDMatrix3 a;
    for (int k = 0; k < 9; ++k) {
        a.m[k] = k;
    }
    KtDMatrix3 r;
    KtDMatrix3Add(r, a, a);
    KtDMatrix3Subtract(r, r, a);
    EXPECT_EQ(r, a);
    // Element 4 starts as 4 and runs 4 + 2 = 6, 6 - 1 = 5, 5 * 2 = 10.
    KtDMatrix3AddScalar(r, a, 2);
    KtDMatrix3SubtractScalar(r, r, 1);
    KtDMatrix3Scale(r, r, 2);
    EXPECT_EQ(r.m[4], 10);
    r = a;
    r += a;
    r *= 0.5;
    EXPECT_EQ(r, a);
    // Only the diagonal changes, so element 7 (row 2, column 1) keeps its 7. The transpose then
    // moves it to element 5 (row 1, column 2).
    r.setDiagonal(-1);
    EXPECT_EQ(r.m[8], -1);
    EXPECT_EQ(r.m[7], 7);
    r.transpose();
    EXPECT_EQ(r.m[5], 7);
    r.setScaledIdentity(3);
    EXPECT_EQ(r.m[0], 3);
    EXPECT_EQ(r.m[1], 0);
    // NaN is unequal to itself, so a matrix holding one must not even equal itself. A comparison
    // by address or by bytes would fail this.
    r.m[2] = std::nan("");
    EXPECT_FALSE(r.isValid());
    EXPECT_FALSE(r == r);

    KtDCoordSystem c;
    for (int k = 0; k < 16; ++k) {
        c.m[k] = k;
    }
    KtDCoordSystem s;
    KtDCoordSystemAdd(s, c, c);
    KtDCoordSystemSubtract(s, s, c);
    EXPECT_EQ(s, c);
    KtDCoordSystemAddScalar(s, c, 1);
    KtDCoordSystemScale(s, s, 2);
    EXPECT_EQ(s.m[15], 32);
    s *= 0.5;
    EXPECT_EQ(s.m[15], 16);
    // Element 1 takes c's element 4. Element 11 (row 2, column 3) takes c's element 14, and
    // setting the diagonal afterwards leaves it alone.
    s.setTransposed(c);
    EXPECT_EQ(s.m[1], 4);
    s.setDiagonal(9);
    EXPECT_EQ(s.m[10], 9);
    EXPECT_EQ(s.m[11], 14);
    KtDMatrix3 part;
    c.getRotation(part);
    EXPECT_EQ(part.m[3], 4);
    EXPECT_EQ(part.m[8], 10);
    // Starting from the identity shows what setRotationMatrix leaves untouched: elements 3 and 15
    // keep their 0 and 1, while element 6 receives the 6 from row 1, column 2 of the part.
    s.setScaledIdentity(1);
    s.setRotationMatrix(part);
    EXPECT_EQ(s.m[6], 6);
    EXPECT_EQ(s.m[3], 0);
    EXPECT_EQ(s.m[15], 1);
    EXPECT_TRUE(s.isValid());
    s.m[12] = std::nan("");
    EXPECT_FALSE(s.isValid());
    EXPECT_DOUBLE_EQ(KtIdentityDCoordSystem.cofactor(2, 2), 1.0);
}

TEST(KtDMatrixTest, PrintsInTheColumnLayout) {
    std::ostringstream out;
    out << KtIdentityDMatrix3;
    const std::string one = std::string(13, ' ') + "1  ", zero = std::string(13, ' ') + "0  ";
    EXPECT_EQ(out.str(), "[\n[" + one + zero + zero + "]\n [" + zero + one + zero + "]\n [" + zero +
                             zero + one + "]\n]");
    std::ostringstream four;
    four << KtIdentityDCoordSystem;
    std::ostringstream floatFour;
    floatFour << KtIdentityCoordSystem;
    // The 4x4 layout is only compared with the float version's output, so a change to the format
    // has to be made in both.
    EXPECT_EQ(four.str(), floatFour.str());
}

TEST(KtDMatrixTest, AngleFromSine) {
    const double pi = 3.141592653589793;
    // The second number picks the half plane by its sign: sine 0.5 gives pi/6 with 1, and pi -
    // pi/6 = 5pi/6 with -1. Sines beyond the range -1 to 1 are clamped, so 2.0 gives pi/2 and -3.0
    // gives -pi/2.
    const struct {
        double s, c, expected;
    } cases[] = {{0.5, 1, pi / 6}, {0.5, -1, 5 * pi / 6}, {2.0, 1, pi / 2}, {-3.0, 0, -pi / 2}};
    for (const auto& c : cases) {
        EXPECT_NEAR(KtDAngleFromSine(c.s, c.c), c.expected, 1e-15);
    }
}

} // namespace
