// Tests of the 4x4 transform: composition sides, point transforms, the
// OpenGL reading of the 16 floats, inverses, tests and printing.
#include "math/KtCoordSystem.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using mathtest::kOrders;
using mathtest::kPi;

namespace {

using mathtest::expectPointNear;

// Fills the matrix in storage order, so each group of four values is one row and the last group
// holds the translation. The list may hold at most 16 values, the size of m.
KtCoordSystem fromRows(std::initializer_list<float> values) {
    KtCoordSystem c;
    int k = 0;
    for (float v : values) {
        c.m[k++] = v;
    }
    return c;
}

// Compares element by element with an absolute tolerance. A reported element k is row k / 4,
// column k % 4.
void expectNear(const KtCoordSystem& a, const KtCoordSystem& b, float tol) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(a.m[k], b.m[k], tol) << "element " << k;
    }
}

// A random affine transform: rotation, per-axis scale and translation.
KtCoordSystem randomAffine(mathtest::Random& rnd, bool scaled) {
    KtMatrix3 r;
    KtEulerToMatrix3(r, rnd.point(kPi), kOrders[0]);
    KtCoordSystem c;
    c.set(r, rnd.point(10.0f));
    if (scaled) {
        // Scaling on the left multiplies whole rows, so the three axes change length but stay
        // perpendicular. The orthogonal inverse test depends on that. Factors of at least 0.3 keep
        // the matrix well away from singular.
        c.preScale(rnd.uniform(0.3f, 3.0f), rnd.uniform(0.3f, 3.0f), rnd.uniform(0.3f, 3.0f));
    }
    return c;
}

// All 16 elements are free, so the last column is generally not 0, 0, 0, 1 and the matrix may be
// close to singular. A test that inverts it has to check the determinant first.
KtCoordSystem randomGeneral(mathtest::Random& rnd) {
    KtCoordSystem c;
    for (float& e : c.m) {
        e = rnd.uniform(-2.0f, 2.0f);
    }
    return c;
}

// Relies on a default-constructed matrix being the identity, so that only the translation row
// differs from it.
KtCoordSystem translation(float x, float y, float z) {
    KtCoordSystem t;
    t.setTranslation(KtPoint(x, y, z));
    return t;
}

KtCoordSystem rotation(const KtMatrix3& r) {
    KtCoordSystem t;
    t.setRotation(r);
    return t;
}

// Axis is 1, 2 or 3 for X, Y or Z. The other two angles are zero, so the choice of rotation order
// has no effect on the result.
KtMatrix3 axisTurn(int axis, float angle) {
    float a[3] = {0, 0, 0};
    a[axis - 1] = angle;
    KtMatrix3 r;
    KtEulerToMatrix3(r, a, kOrders[0]);
    return r;
}

TEST(KtCoordSystemTest, PostStepActsInTheParentFrameAfterTheMatrix) {
    KtCoordSystem c;
    c.preTranslate(1, 2, 3);
    // The quarter turn also acts on the translation already stored: row (1, 2, 3) becomes (-2, 1,
    // 3). The point (1, 0, 0) is first moved to (2, 2, 3) and then turned to (-2, 2, 3).
    c.postRotateZ(kPi / 2);
    expectNear(c, fromRows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -2, 1, 3, 1}), 1e-6f);
    KtPoint p;
    KtTransformPoint(p, KtPoint(1, 0, 0), c);
    expectPointNear(p, KtPoint(-2, 2, 3), 1e-6f);
}

TEST(KtCoordSystemTest, PreStepActsInTheLocalFrameBeforeTheMatrix) {
    KtCoordSystem c;
    c.preTranslate(1, 2, 3);
    // Here the translation row stays (1, 2, 3), because the turn comes before the move: (1, 0, 0)
    // turns to (0, 1, 0) and then moves to (1, 3, 3).
    c.preRotateZ(kPi / 2);
    expectNear(c, fromRows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), 1e-6f);
    KtPoint p(1, 0, 0);
    // Source and destination are the same point, so the transform must also work in place.
    KtTransformPoint(p, p, c);
    expectPointNear(p, KtPoint(1, 3, 3), 1e-6f);
}

TEST(KtCoordSystemTest, EveryStepEqualsTheProductOnItsSide) {
    // pre... is T * M and post... is M * T for the step's own matrix T.
    mathtest::Random rnd(21);
    const float d = 1.7f, angle = 0.9f;
    // The negative z factor makes the scale step cover mirroring as well.
    const KtPoint t(0.5f, -2.0f, 3.0f), s(2.0f, 0.5f, -1.5f);
    // The rotation formula below holds only for an axis of length 1.
    const KtPoint axis = rnd.unitVector();
    KtMatrix3 axisRotation;
    {
        // The turn about axis as the matrix that maps p to its rotated image.
        const KtPoint e[3] = {KtPoint(1, 0, 0), KtPoint(0, 1, 0), KtPoint(0, 0, 1)};
        // With row vectors, the image of the unit vector e[r] is row r of the matrix. Each pass
        // rotates one unit vector by Rodrigues' formula, where k is its dot product with the axis
        // and cr the cross product of the axis with it, and stores the image as that row.
        for (int r = 0; r < 3; ++r) {
            const double c = std::cos(angle), sn = std::sin(angle);
            const KtPoint& v = e[r];
            const double k = axis.x * v.x + axis.y * v.y + axis.z * v.z;
            const KtPoint cr(axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z,
                             axis.x * v.y - axis.y * v.x);
            axisRotation(r, 0) = float(v.x * c + cr.x * sn + axis.x * k * (1 - c));
            axisRotation(r, 1) = float(v.y * c + cr.y * sn + axis.y * k * (1 - c));
            axisRotation(r, 2) = float(v.z * c + cr.z * sn + axis.z * k * (1 - c));
        }
    }
    KtCoordSystem scale;
    scale.m[0] = s.x;
    scale.m[5] = s.y;
    scale.m[10] = s.z;
    const KtMatrix3 someRotation = axisTurn(2, 0.4f);

    // Each entry pairs a step matrix with the calls that should apply it on the left and on the
    // right. The step matrices are built by other means than the calls under test. The last
    // entry's lambda finds its own matrix as cases[10], which is read only when the lambda runs,
    // after the table is complete. Inserting or removing an entry above it changes that index.
    const struct {
        const char* name;
        KtCoordSystem step;
        std::function<void(KtCoordSystem&)> pre, post;
    } cases[] = {
        {"translateX", translation(d, 0, 0), [&](KtCoordSystem& c) { c.preTranslateX(d); },
         [&](KtCoordSystem& c) { c.postTranslateX(d); }},
        {"translateY", translation(0, d, 0), [&](KtCoordSystem& c) { c.preTranslateY(d); },
         [&](KtCoordSystem& c) { c.postTranslateY(d); }},
        {"translateZ", translation(0, 0, d), [&](KtCoordSystem& c) { c.preTranslateZ(d); },
         [&](KtCoordSystem& c) { c.postTranslateZ(d); }},
        {"translate", translation(t.x, t.y, t.z), [&](KtCoordSystem& c) { c.preTranslate(t); },
         [&](KtCoordSystem& c) { c.postTranslate(t.x, t.y, t.z); }},
        {"scale", scale, [&](KtCoordSystem& c) { c.preScale(s); },
         [&](KtCoordSystem& c) { c.postScale(s.x, s.y, s.z); }},
        {"rotateX", rotation(axisTurn(1, angle)), [&](KtCoordSystem& c) { c.preRotateX(angle); },
         [&](KtCoordSystem& c) { c.postRotateX(angle); }},
        {"rotateY", rotation(axisTurn(2, angle)), [&](KtCoordSystem& c) { c.preRotateY(angle); },
         [&](KtCoordSystem& c) { c.postRotateY(angle); }},
        {"rotateZ", rotation(axisTurn(3, angle)), [&](KtCoordSystem& c) { c.preRotateZ(angle); },
         [&](KtCoordSystem& c) { c.postRotateZ(angle); }},
        {"rotateAxis", rotation(axisRotation), [&](KtCoordSystem& c) { c.preRotate(axis, angle); },
         [&](KtCoordSystem& c) { c.postRotate(axis, angle); }},
        {"rotateMatrix", rotation(someRotation),
         [&](KtCoordSystem& c) { c.preRotate(someRotation); },
         [&](KtCoordSystem& c) { c.postRotate(someRotation); }},
        {"affine", randomAffine(rnd, true), nullptr,
         [&](KtCoordSystem& c) { c.postMultiplyAffine(cases[10].step); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 20; ++n) {
            const KtCoordSystem m = randomAffine(rnd, true);
            KtCoordSystem expected;
            // The affine entry has no left-hand form; its null function tests as false and only
            // the right-hand product is checked.
            if (c.pre) {
                KtCoordSystem got = m;
                c.pre(got);
                KtCoordSystemMultiply(expected, c.step, m);
                expectNear(got, expected, 1e-4f);
            }
            KtCoordSystem got = m;
            c.post(got);
            // The operands swap places compared with the pre check, which is the whole difference
            // between the two families.
            KtCoordSystemMultiply(expected, m, c.step);
            expectNear(got, expected, 1e-4f);
        }
    }
}

TEST(KtCoordSystemTest, PostMultiplyAffineAcceptsItself) {
    mathtest::Random rnd(22);
    const KtCoordSystem a = randomAffine(rnd, true);
    KtCoordSystem expected, self = a;
    KtCoordSystemMultiply(expected, a, a);
    // Argument and target are the same object, so the product must not read elements it has
    // already overwritten. The expected value comes from a separate copy.
    self.postMultiplyAffine(self);
    expectNear(self, expected, 1e-4f);
}

TEST(KtCoordSystemTest, AboutPointKeepsThePointFixed) {
    mathtest::Random rnd(23);
    for (int n = 0; n < 50; ++n) {
        KtCoordSystem turn;
        turn.postRotate(rnd.unitVector(), rnd.uniform(-kPi, kPi));
        const KtPoint centre = rnd.point(5.0f);
        // Before this call the turn is about the origin and would move any centre that is not on
        // its axis. Afterwards the centre must map to itself.
        turn.aboutPoint(centre);
        KtPoint p;
        KtTransformPoint(p, centre, turn);
        expectPointNear(p, centre, 1e-4f);
    }
}

TEST(KtCoordSystemTest, SixteenFloatsReadAsOpenGLColumnMajorMatrixGiveTheSamePoints) {
    // OpenGL reads m[c * 4 + r] as row r, column c and multiplies a column
    // vector; glMultMatrixf(A) then glMultMatrixf(B) applies B to a vertex
    // first. Both readings must agree with the row-vector convention.
    mathtest::Random rnd(24);
    // out must not overlap v, since out[r] is cleared and summed while v is still being read.
    auto glApply = [](const float* gl, const float v[4], float out[4]) {
        for (int r = 0; r < 4; ++r) {
            out[r] = 0;
            for (int c = 0; c < 4; ++c) {
                out[r] += gl[c * 4 + r] * v[c];
            }
        }
    };
    auto glMult = [](const float* a, const float* b, float* out) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) {
                    // Read with row vectors, this sum is row c of b times column r of a. The
                    // OpenGL product a * b therefore holds the same 16 floats as the row-vector
                    // product of b and then a.
                    sum += a[k * 4 + r] * b[c * 4 + k];
                }
                out[c * 4 + r] = sum;
            }
        }
    };
    for (int n = 0; n < 300; ++n) {
        // Even passes use a rigid transform and odd passes a scaled one.
        const KtCoordSystem a = randomAffine(rnd, n % 2 == 1);
        const KtCoordSystem b = randomAffine(rnd, true);
        const KtPoint p = rnd.point(10.0f);
        const float v[4] = {p.x, p.y, p.z, 1};
        float glOut[4];
        glApply(a.m, v, glOut);
        KtPoint row;
        KtTransformPoint(row, p, a);
        expectPointNear(row, KtPoint(glOut[0], glOut[1], glOut[2]), 1e-4f);
        // For an affine matrix w stays 1, which is why the undivided OpenGL output could be
        // compared with the transformed point above.
        EXPECT_FLOAT_EQ(glOut[3], 1.0f);

        // Stack: load A, multiply by B: the vertex goes through B, then A.
        float stack[16];
        glMult(a.m, b.m, stack);
        KtCoordSystem bThenA;
        // The operand order is the reverse of the glMult call, yet the floats must match one for
        // one without a transpose.
        KtCoordSystemMultiply(bThenA, b, a);
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(bThenA.m[k], stack[k], 1e-4f);
        }
    }
}

TEST(KtCoordSystemTest, PerspectiveRowsDivideByW) {
    // A general matrix: the division by w of both point forms.
    mathtest::Random rnd(25);
    for (int n = 0; n < 100; ++n) {
        const KtCoordSystem m = randomGeneral(rnd);
        const KtPoint p = rnd.point(3.0f);
        const float v[4] = {p.x, p.y, p.z, 1};
        float h[4], hc[4];
        KtTransformHomogen(h, v, m);
        KtTransformHomogenColumn(hc, m, v);
        // Dividing by a w near zero would magnify rounding errors beyond the tolerance used below,
        // so such samples are skipped.
        if (std::fabs(h[3]) < 0.1f || std::fabs(hc[3]) < 0.1f) {
            continue;
        }
        KtPoint row = p, column = p;
        // Both point forms run in place here, so each must finish reading the old coordinates
        // before it replaces them.
        KtTransformPoint(row, row, m);
        KtTransformPointColumn(column, m, column);
        expectPointNear(row, KtPoint(h[0] / h[3], h[1] / h[3], h[2] / h[3]), 1e-3f);
        expectPointNear(column, KtPoint(hc[0] / hc[3], hc[1] / hc[3], hc[2] / hc[3]), 1e-3f);
        // The column form is the row form through the transpose.
        KtCoordSystem t = m;
        t.transpose();
        float ht[4];
        KtTransformHomogen(ht, v, t);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(ht[k], hc[k], 1e-5f);
            // Each result is the input times column k. The last term has no factor because v[3] is
            // 1.
            EXPECT_NEAR(h[k], v[0] * m.m[k] + v[1] * m.m[4 + k] + v[2] * m.m[8 + k] + m.m[12 + k],
                        1e-5f);
        }
        // The homogeneous forms must also accept the same array as input and output. The
        // comparison is exact, since aliasing must not change the arithmetic.
        float alias[4] = {p.x, p.y, p.z, 1};
        KtTransformHomogen(alias, alias, m);
        EXPECT_EQ(alias[3], h[3]);
        float aliasColumn[4] = {p.x, p.y, p.z, 1};
        KtTransformHomogenColumn(aliasColumn, m, aliasColumn);
        EXPECT_EQ(aliasColumn[0], hc[0]);
    }
}

TEST(KtCoordSystemTest, ProductsAgreeAndAllowAliasingWhereDocumented) {
    mathtest::Random rnd(26);
    const KtCoordSystem a = randomGeneral(rnd), b = randomGeneral(rnd);
    KtCoordSystem expected;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                // The textbook sum over k, written out as a reference that uses none of the
                // product functions.
                sum += a(i, k) * b(k, j);
            }
            expected(i, j) = sum;
        }
    }
    // intoA and intoB start as copies of the operand they will overwrite, which tests aliasing on
    // either side. KtMatrix4Multiply is only given a separate output.
    KtCoordSystem separate, intoA = a, intoB = b, direct, post = a;
    KtCoordSystemMultiply(separate, a, b);
    KtCoordSystemMultiply(intoA, intoA, b);
    KtCoordSystemMultiply(intoB, a, intoB);
    KtMatrix4Multiply(direct, a, b);
    KtMatrix4PostMultiply(post, b);
    expectNear(separate, expected, 1e-5f);
    // The variants must agree bit for bit with each other; only the comparison with the reference
    // loop allows for rounding.
    EXPECT_EQ(intoA, separate);
    EXPECT_EQ(intoB, separate);
    EXPECT_EQ(direct, separate);
    EXPECT_EQ(post, separate);
    KtCoordSystem square = a, expectedSquare;
    KtCoordSystemMultiply(expectedSquare, a, a);
    // The hardest aliasing case: the output and both inputs are one object.
    KtCoordSystemMultiply(square, square, square);
    EXPECT_EQ(square, expectedSquare);
}

TEST(KtCoordSystemTest, EveryInverseComposedWithTheMatrixIsTheIdentity) {
    using Inverse = std::function<KtCoordSystem(const KtCoordSystem&, bool)>;
    // Wraps a member that stores the inverse of its argument, so that the same loop can run it in
    // two ways: from a separate source, or with the object as its own source.
    auto viaSet = [](void (KtCoordSystem::*set)(const KtCoordSystem&)) {
        return Inverse([set](const KtCoordSystem& m, bool inPlace) {
            KtCoordSystem out;
            if (inPlace) {
                // The object must hold m before the call, because it then serves as both source
                // and target.
                out = m;
                (out.*set)(out);
            } else {
                (out.*set)(m);
            }
            return out;
        });
    };
    // The kind decides which matrices the switch below generates, so each routine only meets input
    // that satisfies its own precondition.
    const struct {
        const char* name;
        Inverse inverse;
        int kind; // 0 rigid, 1 orthogonal with scale, 2 affine, 3 general
    } cases[] = {
        {"setInverse", viaSet(&KtCoordSystem::setInverse), 3},
        {"invert",
         [](const KtCoordSystem& m, bool) {
             // invert has no source argument, so the in-place flag makes no difference for this
             // entry.
             KtCoordSystem out = m;
             out.invert();
             return out;
         },
         3},
        {"setRigidInverse", viaSet(&KtCoordSystem::setRigidInverse), 0},
        {"setOrthogonalInverse", viaSet(&KtCoordSystem::setOrthogonalInverse), 1},
        {"setAffineInverse", viaSet(&KtCoordSystem::setAffineInverse), 2},
    };
    mathtest::Random rnd(27);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 100; ++n) {
            KtCoordSystem m;
            switch (c.kind) {
            case 0:
                m = randomAffine(rnd, false);
                break;
            case 1:
                m = randomAffine(rnd, true);
                break;
            case 2:
                m = randomAffine(rnd, true);
                // Changing one element of the x axis row tilts it against the other axes. The
                // matrix stays affine because the last column is untouched, but a transpose-based
                // inverse would no longer fit.
                m.m[1] += 0.7f; // shear
                break;
            default:
                m = randomGeneral(rnd);
                // The elements of an inverse grow as the determinant shrinks, and the rounding
                // errors with them. Skipping small determinants keeps the products within 2e-4;
                // the continue moves on to the next n.
                if (std::fabs(m.determinant()) < 0.5f) {
                    continue;
                }
            }
            for (bool inPlace : {false, true}) {
                const KtCoordSystem inv = c.inverse(m, inPlace);
                KtCoordSystem left, right;
                // The product is checked in both orders, so an error that shows on only one side
                // is still caught.
                KtCoordSystemMultiply(left, m, inv);
                KtCoordSystemMultiply(right, inv, m);
                expectNear(left, KtIdentityCoordSystem, 2e-4f);
                expectNear(right, KtIdentityCoordSystem, 2e-4f);
            }
        }
    }
}

TEST(KtCoordSystemTest, OrthogonalInverseOfAUniformScale) {
    KtCoordSystem c;
    c.preScale(2, 2, 2);
    // For perpendicular axes the inverse is the transpose with each axis divided by its squared
    // length: 2 / 4 = 0.5. A bare transpose would leave 2. These values are exact in binary, so
    // equality can be tested directly.
    c.invertOrthogonal();
    EXPECT_EQ(c, fromRows({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}));
}

TEST(KtCoordSystemTest, AdjugateDeterminantAndCofactors) {
    mathtest::Random rnd(28);
    for (int n = 0; n < 30; ++n) {
        const KtCoordSystem m = randomGeneral(rnd);
        KtCoordSystem adj = m, product;
        adj.adjugate();
        // A matrix times its adjugate is its determinant times the identity. This also holds for
        // singular matrices, so no sample has to be skipped.
        KtCoordSystemMultiply(product, m, adj);
        KtCoordSystem scaledIdentity;
        scaledIdentity.setScaledIdentity(m.determinant());
        expectNear(product, scaledIdentity, 1e-3f);
        // Expansion along any row gives the same determinant.
        for (int i = 0; i < 4; ++i) {
            float sum = 0;
            for (int j = 0; j < 4; ++j) {
                // The sum only works if cofactor already includes the alternating sign.
                sum += m(i, j) * m.cofactor(i, j);
            }
            EXPECT_NEAR(sum, m.determinant(), 1e-4f);
        }
    }
    // The upper block is diagonal, giving 2 * 3 * 4 = 24; the translation row contributes nothing.
    EXPECT_FLOAT_EQ(fromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}).determinant(),
                    24.0f);
}

TEST(KtCoordSystemTest, AccessorsAndElementWiseHelpers) {
    KtCoordSystem c = fromRows({3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 7, 8, 9, 1});
    // Besides returning the lengths, the call changes the matrix: it leaves the axes at unit
    // length and keeps the translation, as the comparison with fromRows below expects.
    const KtPoint lengths = c.axisLengths();
    EXPECT_EQ(lengths.x, 3);
    EXPECT_EQ(lengths.y, 4);
    EXPECT_EQ(lengths.z, 5);
    EXPECT_EQ(c, fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}));

    const KtMatrix3 r(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The nines mark the elements that setRotation must leave alone: the last column and the
    // translation row. The later call to set replaces all 16 elements, so no nine survives it.
    KtCoordSystem s = fromRows({0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9});
    s.setRotation(r);
    EXPECT_EQ(s, fromRows({1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 0, 0, 0, 9}));
    s.set(r, KtPoint(-1, -2, -3));
    EXPECT_EQ(s, fromRows({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, -1, -2, -3, 1}));
    KtMatrix3 back;
    s.getRotationMatrix(back);
    EXPECT_EQ(back, r);
    KtPoint t;
    s.getTranslation(t);
    EXPECT_EQ(t.z, -3);
    EXPECT_EQ(s.translation().y, -2);

    KtCoordSystem sum;
    KtCoordSystemAdd(sum, s, s);
    // The destination is also the first operand. Small whole numbers keep the sum and difference
    // exact.
    KtCoordSystemSubtract(sum, sum, s);
    EXPECT_EQ(sum, s);
    // The scalar goes into every element, not just the diagonal: m[3] rises from 0 to 1 and m[15]
    // from 1 to 2.
    KtCoordSystemAddScalar(sum, s, 1);
    EXPECT_EQ(sum.m[3], 1);
    EXPECT_EQ(sum.m[15], 2);
    // Element 0 becomes (1 + 1) * 2 = 4 and element 1 becomes (2 + 1) * 2 = 6. That 6 must survive
    // setDiagonal, whereas setScaledIdentity clears it.
    sum *= 2;
    EXPECT_EQ(sum.m[0], 4);
    sum.setDiagonal(7);
    EXPECT_EQ(sum.m[5], 7);
    EXPECT_EQ(sum.m[1], 6);
    sum.setScaledIdentity(1);
    EXPECT_EQ(sum, KtIdentityCoordSystem);
    KtCoordSystem z;
    z.setRotationZ(kPi / 2);
    KtCoordSystem expectedZ = rotation(axisTurn(3, kPi / 2));
    expectNear(z, expectedZ, 1e-7f);
}

TEST(KtCoordSystemTest, ValidityTests) {
    const float nan = std::nanf(""), inf = INFINITY;
    KtCoordSystem rigid;
    rigid.preRotateX(0.4f);
    rigid.preTranslate(1, 2, 3);
    // The flags show what each test looks at. isValid rejects NaN but accepts infinity. isAffine
    // compares the last column exactly, so even 1.0000001 fails. isOrthogonal ignores axis length,
    // and hasUnitAxes ignores shear: the row (1, 0.01, 0) has length of about 1.00005 and passes,
    // though its dot product with the y axis is 0.01. hasUnitAxes is also false when the last
    // column is not 0, 0, 0, 1.
    const struct {
        const char* name;
        KtCoordSystem m;
        bool valid, affine, orthogonal, unitAxes;
    } cases[] = {
        {"identity", KtIdentityCoordSystem, true, true, true, true},
        {"rigid", rigid, true, true, true, true},
        {"scaled", fromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), true, true, true,
         false},
        {"sheared", fromRows({1, 0.01f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), true, true,
         false, true},
        {"w just above 1", fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0000001f}),
         true, false, true, false},
        {"projective", fromRows({1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), true, false,
         true, false},
        {"infinite", fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, inf, 0, 0, 1}), true, true, true,
         true},
        {"not a number", fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 0, 0, 1}), false, false,
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m.isValid(), c.valid);
        EXPECT_EQ(c.m.isAffine(), c.affine);
        EXPECT_EQ(c.m.isOrthogonal(), c.orthogonal);
        EXPECT_EQ(c.m.hasUnitAxes(), c.unitAxes);
        // NaN is unequal to itself, so a matrix containing one does not even equal itself, and the
        // result matches the valid flag.
        EXPECT_EQ(c.m == c.m, c.valid);
    }
    KtCoordSystem zero, close, far;
    zero.setScaledIdentity(0);
    // The tolerance of isClose is inclusive: a difference of 0.0001 in every element passes, and
    // 0.00011 does not.
    KtCoordSystemAddScalar(close, zero, 0.0001f);
    KtCoordSystemAddScalar(far, zero, 0.00011f);
    EXPECT_TRUE(zero.isClose(close));
    EXPECT_FALSE(zero.isClose(far));
}

TEST(KtCoordSystemTest, ToEulerReadsTheRotationPart) {
    mathtest::Random rnd(29);
    for (const auto& order : kOrders) {
        const KtPoint angles(rnd.uniform(-3, 3), rnd.uniform(-1.4f, 1.4f), rnd.uniform(-3, 3));
        float a[3] = {angles.x, angles.y, angles.z};
        // Angles are stored by axis, so order[1] - 1 is the slot of the middle turn. Holding it
        // within 1.4, under pi/2, and the others within 3, under pi, leaves one set of angles for
        // the rotation, so the values read back can be compared directly.
        a[order[1] - 1] = rnd.uniform(-1.4f, 1.4f);
        KtMatrix3 r;
        KtEulerToMatrix3(r, a, order);
        KtCoordSystem c;
        // The non-zero translation must have no influence on the angles.
        c.set(r, KtPoint(4, 5, 6));
        float back[3];
        c.toEuler(back, order);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(back[k], a[k], 1e-4f);
        }
    }
}

TEST(KtCoordSystemTest, PrintsInBothLayouts) {
    std::ostringstream columns;
    columns << KtIdentityCoordSystem;
    // In this layout each number is padded to 14 characters and followed by two spaces.
    const std::string one = std::string(13, ' ') + "1  ", zero = std::string(13, ' ') + "0  ";
    EXPECT_EQ(columns.str(), "[\n[" + one + zero + zero + zero + "]\n [" + zero + one + zero +
                                 zero + "]\n [" + zero + zero + one + zero + "]\n [" + zero + zero +
                                 zero + one + "]\n]");
    std::ostringstream plain;
    // printOn writes the rows in storage order, so the translation appears in the last line.
    translation(1.5f, 2, 3).printOn(plain);
    EXPECT_EQ(plain.str(), "[\n  [ 1 0 0 0 ]\n  [ 0 1 0 0 ]\n  [ 0 0 1 0 ]\n  [ 1.5 2 3 1 ]\n\n]");
}

} // namespace
