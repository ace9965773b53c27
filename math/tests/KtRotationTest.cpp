// Tests of KtMatrix3 and the Euler angle conversions.
#include "math/KtRotation.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using mathtest::kOrders;
using mathtest::kPi;

namespace {

using mathtest::expectMatrixNear;

// Row i is the image of axis i, since points multiply from the left as rows.
KtMatrix3 rows(const KtPoint& r0, const KtPoint& r1, const KtPoint& r2) {
    return KtMatrix3(r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z);
}

// The angles are indexed by axis, not by their place in the order: ax turns about X whichever
// position X has. The order holds axis numbers starting at 1.
KtMatrix3 eulerMatrix(float ax, float ay, float az, const int order[3]) {
    const float angles[3] = {ax, ay, az};
    KtMatrix3 r;
    KtEulerToMatrix3(r, angles, order);
    return r;
}

// The entries are unrelated, so the result is in general no rotation. Tests using it cannot pass
// by relying on orthogonal rows.
KtMatrix3 randomMatrix(mathtest::Random& rnd) {
    KtMatrix3 r;
    for (float& e : r.m) {
        e = rnd.uniform(-2.0f, 2.0f);
    }
    return r;
}

TEST(KtRotationTest, EulerAnglesGiveTheDocumentedMatrices) {
    // Both cases use the same angles and differ only in the order. The sine of the middle angle,
    // sin(0.2) = 0.198669, stands alone at the lower left for xyz and negated at the upper right
    // for zyx, which makes swapped orders easy to spot.
    const struct {
        int order[3];
        KtMatrix3 expected;
    } cases[] = {
        {{1, 2, 3},
         rows(KtPoint(0.975170f, 0.153792f, -0.159345f), KtPoint(-0.097843f, 0.944702f, 0.312992f),
              KtPoint(0.198669f, -0.289629f, 0.936293f))},
        {{3, 2, 1},
         rows(KtPoint(0.975170f, 0.097843f, -0.198669f), KtPoint(-0.036957f, 0.956425f, 0.289629f),
              KtPoint(0.218351f, -0.275096f, 0.936293f))},
    };
    for (const auto& c : cases) {
        expectMatrixNear(eulerMatrix(0.3f, 0.2f, 0.1f, c.order), c.expected, 2e-6f);
    }
}

TEST(KtRotationTest, QuarterTurnAboutZInEveryOrder) {
    const KtMatrix3 expected(0, 1, 0, -1, 0, 0, 0, 0, 1);
    for (const auto& order : kOrders) {
        // With a single nonzero angle the other two turns are the identity, so all six orders must
        // agree.
        const KtMatrix3 r = eulerMatrix(0, 0, kPi / 2, order);
        expectMatrixNear(r, expected, 1e-6f);
        KtPoint p(1, 0, 0);
        // The point is both input and output.
        KtRotatePoint(p, p, r);
        EXPECT_NEAR(p.x, 0, 1e-6f);
        EXPECT_NEAR(p.y, 1, 1e-6f);
    }
}

TEST(KtRotationTest, EulerMatrixTurnsPointsAboutFixedAxesLastAxisFirst) {
    // p * R(o3) * R(o2) * R(o1): the point turns about the fixed axis o3 first.
    mathtest::Random rnd(101);
    for (const auto& order : kOrders) {
        for (int n = 0; n < 200; ++n) {
            const KtPoint angles = rnd.point(kPi);
            const float a[3] = {angles.x, angles.y, angles.z};
            KtMatrix3 r;
            KtEulerToMatrix3(r, angles, order);
            const KtPoint p = rnd.point(10.0f);
            KtPoint expected = p;
            // The loop runs backwards through the order: for xyz it turns about Z, then Y, then X.
            // Subtracting 1 maps the axis number to its angle.
            for (int step = 2; step >= 0; --step) {
                expected = mathtest::turnAbout(order[step], a[order[step] - 1], expected);
            }
            KtPoint got;
            KtRotatePoint(got, p, r);
            EXPECT_NEAR(got.x, expected.x, 2e-5f);
            EXPECT_NEAR(got.y, expected.y, 2e-5f);
            EXPECT_NEAR(got.z, expected.z, 2e-5f);
        }
    }
}

TEST(KtRotationTest, MatrixToEulerAndBackGivesTheRotationInEveryOrder) {
    mathtest::Random rnd(7);
    for (int o = 0; o < 6; ++o) {
        const int* order = kOrders[o];
        for (int n = 0; n < 600; ++n) {
            float a[3] = {rnd.uniform(-kPi, kPi), rnd.uniform(-kPi, kPi), rnd.uniform(-kPi, kPi)};
            // A third of the samples sit at or near gimbal lock.
            if (n % 3 == 0) {
                // Gimbal lock occurs when the middle angle of the order is plus or minus pi/2, as
                // the outer two axes then line up. The sign alternates with n.
                const float lock = (n % 2 ? 1 : -1) * kPi / 2;
                // Every ninth sample sits at the lock itself, and the other selected ones lie
                // within 0.01 of it, where the conversion is most sensitive to rounding.
                a[order[1] - 1] = lock + ((n % 9 == 0) ? 0.0f : rnd.uniform(-0.01f, 0.01f));
            }
            KtMatrix3 r;
            KtEulerToMatrix3(r, a, order);
            float back[3];
            KtMatrix3ToEuler(back, order, r);
            for (float angle : back) {
                EXPECT_LE(std::fabs(angle), kPi + 1e-6f);
            }
            // The middle angle is confined to a half turn while the outer two may span the full
            // circle.
            EXPECT_LE(std::fabs(back[order[1] - 1]), kPi / 2 + 1e-6f);
            KtMatrix3 again;
            KtEulerToMatrix3(again, back, order);
            // The matrices are compared rather than the angles, because several triples describe
            // one rotation. For example (x, y, z) and (x + pi, pi - y, z + pi) are the same, and
            // at the lock only a combination of the outer angles is defined.
            expectMatrixNear(again, r, 2e-5f);
        }
    }
}

TEST(KtRotationTest, MatrixToEulerRecoversAnglesAwayFromLock) {
    mathtest::Random rnd(8);
    for (const auto& order : kOrders) {
        for (int n = 0; n < 200; ++n) {
            float a[3] = {rnd.uniform(-3.0f, 3.0f), rnd.uniform(-3.0f, 3.0f),
                          rnd.uniform(-3.0f, 3.0f)};
            // Keeping the middle angle well inside pi/2 and the outer ones inside pi makes the
            // triple unique, so here the angles themselves can be compared.
            a[order[1] - 1] = rnd.uniform(-0.7f, 0.7f);
            KtMatrix3 r;
            KtEulerToMatrix3(r, a, order);
            float back[3];
            KtMatrix3ToEuler(back, order, r);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(back[k], a[k], 1e-4f);
            }
        }
    }
    const int xyz[3] = {1, 2, 3};
    float back[3];
    KtMatrix3ToEuler(back, xyz, eulerMatrix(0.3f, 0.2f, 0.1f, xyz));
    EXPECT_NEAR(back[0], 0.3f, 1e-6f);
    EXPECT_NEAR(back[1], 0.2f, 1e-6f);
    EXPECT_NEAR(back[2], 0.1f, 1e-6f);
}

TEST(KtRotationTest, ExactGimbalLockSharesTheCombinedAngle) {
    // Order xyz with y = pi/2 exactly: only x + z is defined and is split
    // evenly. The matrix is R_Z(0.1) * R_Y(pi/2) * R_X(0.3) with exact zeros.
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    // The matrix is written out with true zeros because a rounded pi/2 has a tiny but nonzero
    // cosine, so building it from angles might not reach the exact lock.
    const KtMatrix3 locked(0, s, -c, 0, c, s, 1, 0, 0);
    const int xyz[3] = {1, 2, 3};
    // This confirms that the hand-written matrix stands for the angles 0.3, pi/2 and 0.1 before it
    // is used as input.
    expectMatrixNear(eulerMatrix(0.3f, kPi / 2, 0.1f, xyz), locked, 1e-6f);
    float back[3];
    KtMatrix3ToEuler(back, xyz, locked);
    // The combined angle 0.3 + 0.1 = 0.4 is shared as 0.2 and 0.2. The original outer angles
    // cannot be recovered, yet the last check shows that the rotation is the same.
    EXPECT_NEAR(back[0], 0.2f, 1e-6f);
    EXPECT_NEAR(back[1], kPi / 2, 1e-6f);
    EXPECT_NEAR(back[2], 0.2f, 1e-6f);
    expectMatrixNear(eulerMatrix(back[0], back[1], back[2], xyz), locked, 1e-6f);
}

TEST(KtRotationTest, ProductsAllowTheOutputToBeAnOperand) {
    mathtest::Random rnd(9);
    const KtMatrix3 a = randomMatrix(rnd), b = randomMatrix(rnd);
    KtMatrix3 expected;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The reference writes to a separate matrix, so it cannot suffer from the aliasing
            // under test.
            expected(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
        }
    }
    KtMatrix3 x = a;
    // Here the output is the left operand, below it is the right one, and then both at once. A
    // product that wrote its elements directly would read entries of the result while forming
    // later ones.
    KtMatrix3Multiply(x, x, b);
    expectMatrixNear(x, expected, 1e-5f);
    KtMatrix3 y = b;
    KtMatrix3Multiply(y, a, y);
    expectMatrixNear(y, expected, 1e-5f);
    KtMatrix3 sq = a, expectedSquare;
    KtMatrix3Multiply(expectedSquare, a, a);
    KtMatrix3Multiply(sq, sq, sq);
    // The comparison can be exact because both products run the same arithmetic on the same
    // values.
    EXPECT_EQ(sq, expectedSquare);

    KtPoint p(1, 2, 3), q = p;
    KtRotatePoint(p, p, a);
    // The row form reads down a column of the matrix, elements 0, 3 and 6.
    EXPECT_NEAR(p.x, q.x * a.m[0] + q.y * a.m[3] + q.z * a.m[6], 1e-5f);
    KtPoint t = q;
    KtRotatePointTransposed(t, a, t);
    // The transposed form reads along a row instead, elements 0, 1 and 2, and must also work when
    // its output is its input.
    EXPECT_NEAR(t.x, a.m[0] * q.x + a.m[1] * q.y + a.m[2] * q.z, 1e-5f);
    EXPECT_NEAR(t.z, a.m[6] * q.x + a.m[7] * q.y + a.m[8] * q.z, 1e-5f);
}

TEST(KtRotationTest, PreAndPostRotationsMultiplyOnTheirSide) {
    mathtest::Random rnd(10);
    // Each order merely has to be a valid permutation: just one angle is nonzero, so the remaining
    // two turns change nothing.
    const int axisOrders[3][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}};
    for (int n = 0; n < 50; ++n) {
        const KtMatrix3 m = randomMatrix(rnd);
        const float angle = rnd.uniform(-kPi, kPi);
        for (int axis = 0; axis < 3; ++axis) {
            float a[3] = {0, 0, 0};
            a[axis] = angle;
            KtMatrix3 r;
            KtEulerToMatrix3(r, a, axisOrders[axis]);
            KtMatrix3 pre = m, post = m, expectedPre, expectedPost;
            // The pre-rotation puts the turn on the left, so a row point is turned before m is
            // applied; the post-rotation turns it afterwards. The matrix m is not a rotation, so
            // the two results differ.
            KtMatrix3Multiply(expectedPre, r, m);
            KtMatrix3Multiply(expectedPost, m, r);
            if (axis == 0) {
                pre.preRotateX(angle);
                post.postRotateX(angle);
            } else if (axis == 1) {
                pre.preRotateY(angle);
                post.postRotateY(angle);
            } else {
                pre.preRotateZ(angle);
                post.postRotateZ(angle);
            }
            expectMatrixNear(pre, expectedPre, 1e-5f);
            expectMatrixNear(post, expectedPost, 1e-5f);
        }
    }
}

TEST(KtRotationTest, InversesUndoTheMatrix) {
    mathtest::Random rnd(12);
    for (int n = 0; n < 100; ++n) {
        KtMatrix3 m = randomMatrix(rnd);
        // Matrices close to singular are skipped, since their inverse magnifies rounding errors
        // beyond the tolerance below.
        if (std::fabs(m.determinant()) < 0.5f) {
            continue;
        }
        KtMatrix3 inv, product;
        inv.setInverse(m);
        KtMatrix3Multiply(product, m, inv);
        expectMatrixNear(product, KtIdentityMatrix3, 1e-4f);
        KtMatrix3 self = m;
        // Inverting in place must give the same elements as a separate output, so no source entry
        // may be lost before its last use.
        self.setInverse(self);
        EXPECT_EQ(self, inv);

        // Orthogonal rows of different lengths: a rotation scaled per row.
        KtMatrix3 o;
        KtEulerToMatrix3(o, rnd.point(kPi), kOrders[n % 6]);
        const KtPoint len(rnd.uniform(0.2f, 5.0f), rnd.uniform(0.2f, 5.0f),
                          rnd.uniform(0.2f, 5.0f));
        // Scaling whole rows keeps them perpendicular but gives them different lengths, so the
        // transpose alone is no longer the inverse. Each row also has to be divided by its squared
        // length: a row (2, 0, 0) turns into the column (2/4, 0, 0).
        for (int c = 0; c < 3; ++c) {
            o(0, c) *= len.x;
            o(1, c) *= len.y;
            o(2, c) *= len.z;
        }
        KtMatrix3 oi = o;
        oi.invertOrthogonal();
        KtMatrix3Multiply(product, o, oi);
        expectMatrixNear(product, KtIdentityMatrix3, 1e-5f);
    }
}

TEST(KtRotationTest, ElementWiseHelpersAndTests) {
    // The last entry is 10 because 9 would make the rows dependent and the determinant 0. As it
    // stands the determinant is -3, which also makes the matrix left-handed.
    const KtMatrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    KtMatrix3 r;
    KtMatrix3Add(r, a, a);
    EXPECT_EQ(r, KtMatrix3(2, 4, 6, 8, 10, 12, 14, 16, 20));
    KtMatrix3Subtract(r, r, a);
    EXPECT_EQ(r, a);
    KtMatrix3Scale(r, a, 0.5f);
    EXPECT_EQ(r, KtMatrix3(0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 5));
    KtMatrix3AddScalar(r, a, 1);
    // Adding 1 and then subtracting 2 lowers each element by 1, with the second call working in
    // place.
    KtMatrix3SubtractScalar(r, r, 2);
    EXPECT_EQ(r, KtMatrix3(0, 1, 2, 3, 4, 5, 6, 7, 9));
    r = a;
    r += a;
    r *= 0.5f;
    EXPECT_EQ(r, a);
    // Only the diagonal changes here, whereas setScaledIdentity below also clears the other six
    // elements.
    r.setDiagonal(9);
    EXPECT_EQ(r, KtMatrix3(9, 2, 3, 4, 9, 6, 7, 8, 9));
    r.setScaledIdentity(2);
    EXPECT_EQ(r, KtMatrix3(2, 0, 0, 0, 2, 0, 0, 0, 2));
    r = a;
    r.transpose();
    EXPECT_EQ(r, KtMatrix3(1, 4, 7, 2, 5, 8, 3, 6, 10));
    EXPECT_FLOAT_EQ(a.determinant(), -3.0f);
    EXPECT_FALSE(a.isRightHanded());
    // Scaling on the right multiplies the columns: the first row (1, 4, 7) becomes (1, 8, 21).
    r.postScale(1, 2, 3);
    EXPECT_EQ(r, KtMatrix3(1, 8, 21, 2, 10, 24, 3, 12, 30));

    KtMatrix3 nan = a;
    nan.m[4] = std::nanf("");
    EXPECT_FALSE(nan.isValid());
    // NaN differs from itself, so a matrix holding one is unequal even to its own copy. Equality
    // therefore cannot stand in for isValid.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(a.isValid());

    // The two tests are independent: one looks at the angles between the axes, the other at their
    // lengths. A shear of 0.001 breaks the first but lengthens its row by only about 5e-7. A
    // length error of 0.00005 is accepted and one of 0.0002 is not.
    const struct {
        KtMatrix3 m;
        bool orthogonal, unitAxes;
    } cases[] = {
        {KtIdentityMatrix3, true, true},
        {KtMatrix3(2, 0, 0, 0, 3, 0, 0, 0, 0.5f), true, false},
        {KtMatrix3(1, 0.001f, 0, 0, 1, 0, 0, 0, 1), false, true},
        {KtMatrix3(1.00005f, 0, 0, 0, 1, 0, 0, 0, 0.99995f), true, true},
        {KtMatrix3(1.0002f, 0, 0, 0, 1, 0, 0, 0, 1), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.m.isOrthogonal(), c.orthogonal) << c.m;
        EXPECT_EQ(c.m.hasUnitAxes(), c.unitAxes) << c.m;
    }
    KtMatrix3 zero;
    zero.setScaledIdentity(0);
    KtMatrix3 near;
    near.setScaledIdentity(0);
    // The limit itself still counts as close: a difference of 0.0001 passes and 0.00011 does not.
    KtMatrix3AddScalar(near, near, 0.0001f);
    EXPECT_TRUE(zero.isClose(near));
    KtMatrix3AddScalar(near, zero, 0.00011f);
    EXPECT_FALSE(zero.isClose(near));
}

TEST(KtRotationTest, PrintsInBothLayouts) {
    std::ostringstream columns;
    columns << KtMatrix3(1, 0, 0, 0, 2, 0, 0, 0, 0.5f);
    // Each number is right-aligned in 14 characters and followed by two blanks, so a one-digit
    // value has 13 blanks before it and 0.5 has 11.
    const std::string pad(13, ' ');
    EXPECT_EQ(columns.str(), "[\n[" + pad + "1  " + pad + "0  " + pad + "0  ]\n [" + pad + "0  " +
                                 pad + "2  " + pad + "0  ]\n [" + pad + "0  " + pad + "0  " +
                                 std::string(11, ' ') + "0.5  ]\n]");
    std::ostringstream plain;
    // This layout uses no padding, and it leaves an empty line before the closing bracket.
    KtMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 9).printOn(plain);
    EXPECT_EQ(plain.str(), "[\n  [ 1 2 3 ]\n  [ 4 5 6 ]\n  [ 7 8 9 ]\n\n]");
}

} // namespace

namespace {

// The elements are axis numbers from 1 to 3, but nothing is checked here, so tests can also build
// invalid triples.
KtArray<int> axesOf(int a, int b, int c) {
    KtArray<int> axes;
    axes.resize(3, 0);
    axes[0] = a;
    axes[1] = b;
    axes[2] = c;
    return axes;
}

TEST(KtRotationOrderTest, NamesAxesAndOrdersAgree) {
    // The names, the enumerators and kOrders share one index, so all three have to be kept in the
    // same sequence.
    const char* names[6] = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};
    for (int order = 0; order < 6; ++order) {
        const KtRotationOrder o = static_cast<KtRotationOrder>(order);
        EXPECT_EQ(KtRotationOrderName(o), names[order]);
        // The array is allocated for the caller, who has to delete it.
        KtArray<int>* axes = KtRotationOrderAxes(o);
        ASSERT_EQ(axes->count(), 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ((*axes)[k], kOrders[order][k]);
        }
        EXPECT_EQ(KtRotationOrderFromAxes(*axes), o);
        delete axes;
        KtRotationOrder parsed = KtRotationOrderXYZ;
        EXPECT_TRUE(KtParseRotationOrder(parsed, KtStr(names[order])));
        EXPECT_EQ(parsed, o);
    }
    // Values outside the enumeration give a null name, whereas asking for their axes falls back to
    // zyx.
    EXPECT_TRUE(KtRotationOrderName(static_cast<KtRotationOrder>(6)).isNull());
    EXPECT_TRUE(KtRotationOrderName(static_cast<KtRotationOrder>(-1)).isNull());
    KtArray<int>* fallback = KtRotationOrderAxes(static_cast<KtRotationOrder>(9));
    EXPECT_EQ(KtRotationOrderFromAxes(*fallback), KtRotationOrderZYX);
    delete fallback;
}

TEST(KtRotationOrderTest, AxisTriplesOutsideTheFirstFiveOrdersAreZyx) {
    // Any triple that is not one of the first five orders comes back as zyx, even a repeated axis
    // or zeros. A zyx result therefore does not prove that the input was valid.
    const struct {
        int a, b, c;
        KtRotationOrder expected;
    } cases[] = {{1, 2, 3, KtRotationOrderXYZ}, {2, 1, 3, KtRotationOrderYXZ},
                 {3, 2, 1, KtRotationOrderZYX}, {1, 1, 1, KtRotationOrderZYX},
                 {1, 2, 1, KtRotationOrderZYX}, {0, 0, 0, KtRotationOrderZYX}};
    for (const auto& c : cases) {
        EXPECT_EQ(KtRotationOrderFromAxes(axesOf(c.a, c.b, c.c)), c.expected) << c.a << c.b << c.c;
    }
}

TEST(KtRotationOrderTest, ParsingIgnoresCaseAndNeedsTheWholeName) {
    // The whole text must match, so a prefix, a longer text or a leading blank is rejected. The
    // failing cases expect the starting value of out.
    const struct {
        const char* text;
        bool ok;
        KtRotationOrder expected;
    } cases[] = {{"ZYX", true, KtRotationOrderZYX}, {"yZx", true, KtRotationOrderYZX},
                 {"xy", false, KtRotationOrderXYZ}, {"xyzz", false, KtRotationOrderXYZ},
                 {"", false, KtRotationOrderXYZ},   {" xyz", false, KtRotationOrderXYZ},
                 {"abc", false, KtRotationOrderXYZ}};
    for (const auto& c : cases) {
        KtRotationOrder out = KtRotationOrderXYZ;
        EXPECT_EQ(KtParseRotationOrder(out, KtStr(c.text)), c.ok) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
    // Starting from xzy, which differs from the first enumerator, shows that a failed parse leaves
    // the output alone instead of resetting it to a default.
    KtRotationOrder untouched = KtRotationOrderXZY;
    EXPECT_FALSE(KtParseRotationOrder(untouched, KtStr()));
    EXPECT_EQ(untouched, KtRotationOrderXZY);
}

TEST(KtRotationOrderTest, ArrayFormsOfTheEulerConversion) {
    KtArray<float> angles;
    angles.resize(3, 0.0f);
    // The angles stay in X, Y, Z sequence although the order starts with axis 3.
    angles[0] = 0.3f;
    angles[1] = 0.2f;
    angles[2] = 0.1f;
    const KtArray<int> order = axesOf(3, 2, 1);
    const float triple[3] = {0.3f, 0.2f, 0.1f};
    KtMatrix3 fromArrays, fromPoint, fromTriple;
    KtEulerToMatrix3(fromArrays, angles, order);
    KtEulerToMatrix3(fromPoint, KtPoint(0.3f, 0.2f, 0.1f), order);
    KtEulerToMatrix3(fromTriple, triple, kOrders[5]);
    // The array and point forms must agree exactly with the plain one, so they may not add any
    // arithmetic of their own.
    EXPECT_EQ(fromArrays, fromTriple);
    EXPECT_EQ(fromPoint, fromTriple);
}

} // namespace
