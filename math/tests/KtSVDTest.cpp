// Tests of the singular value decomposition, its rank and pseudo-inverse.
#include "math/KtSVD.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Values go in storage order and their number is not checked, so a list must not hold more than
// rows * columns entries.
KtFloatMatrix matrix(int rows, int columns, std::initializer_list<float> values) {
    KtFloatMatrix a(rows, columns);
    int k = 0;
    for (float v : values) {
        a.elements[k++] = v;
    }
    return a;
}

// The generator is passed by reference, so successive calls give different matrices while a fixed
// seed keeps a run repeatable. The standard does not fix the exact output of the distribution, so
// tests should not expect particular elements.
KtFloatMatrix randomMatrix(std::mt19937& rng, int rows, int columns) {
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    KtFloatMatrix a(rows, columns);
    for (int k = 0; k < rows * columns; ++k) {
        a.elements[k] = u(rng);
    }
    return a;
}

// The columns of a must match the rows of b; nothing checks this. Sums are kept in double so that
// the helper adds little rounding of its own to the tolerances of its callers.
KtFloatMatrix multiply(const KtFloatMatrix& a, const KtFloatMatrix& b) {
    KtFloatMatrix r(a.rows, b.columns);
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < b.columns; ++j) {
            double sum = 0;
            for (int k = 0; k < a.columns; ++k) {
                sum += double(a.at(i, k)) * b.at(k, j);
            }
            r.at(i, j) = float(sum);
        }
    }
    return r;
}

KtFloatMatrix transposed(const KtFloatMatrix& a) {
    KtFloatMatrix t(a.columns, a.rows);
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < a.columns; ++j) {
            t.at(j, i) = a.at(i, j);
        }
    }
    return t;
}

void expectNear(const KtFloatMatrix& a, const KtFloatMatrix& b, float tol) {
    // Sizes are compared first because the loop indexes both matrices with the size of a. A failed
    // assertion leaves only this helper, and the calling test goes on. A tolerance of 0 demands
    // equal elements.
    ASSERT_EQ(a.rows, b.rows);
    ASSERT_EQ(a.columns, b.columns);
    for (int k = 0; k < a.rows * a.columns; ++k) {
        EXPECT_NEAR(a.elements[k], b.elements[k], tol) << "element " << k;
    }
}

KtFloatMatrix identity(int n) {
    KtFloatMatrix a(n, n);
    for (int i = 0; i < n; ++i) {
        a.at(i, i) = 1;
    }
    return a;
}

// U * diag(s) * transpose(V) over the first min(m, n) singular values.
KtFloatMatrix reconstruct(const KtSVD& svd) {
    // The list of singular values can be one longer than this count, and a thin U has only this
    // many columns, so the sum must stop here. V is stored untransposed, which is why its column
    // index is k.
    const int count = std::min(svd.rows(), svd.columns());
    KtFloatMatrix r(svd.rows(), svd.columns());
    for (int i = 0; i < svd.rows(); ++i) {
        for (int j = 0; j < svd.columns(); ++j) {
            double sum = 0;
            for (int k = 0; k < count; ++k) {
                sum += double(svd.u().at(i, k)) * svd.singularValues()[k] * svd.v().at(j, k);
            }
            r.at(i, j) = float(sum);
        }
    }
    return r;
}

TEST(KtSVDTest, DecomposesRandomMatricesOfEveryShape) {
    std::mt19937 rng(71);
    const struct {
        int rows, columns;
        bool thin;
    } shapes[] = {{3, 3, true}, {3, 3, false}, {6, 3, true},  {6, 3, false}, {5, 5, true},
                  {1, 4, true}, {3, 5, true},  {3, 5, false}, {8, 1, true},  {4, 2, false}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(::testing::Message()
                     << shape.rows << "x" << shape.columns << (shape.thin ? " thin" : " full"));
        for (int n = 0; n < 20; ++n) {
            const KtFloatMatrix a = randomMatrix(rng, shape.rows, shape.columns);
            KtMessageList messages;
            const KtSVD svd(a, shape.thin, true, true, &messages);
            ASSERT_TRUE(svd.isValid());
            EXPECT_FALSE(messages.hasMessages());
            const int count = std::min(shape.rows, shape.columns);
            // A matrix with fewer rows than columns gets one extra entry: 3x5 gives min(4, 5) = 4
            // values although at most three can differ from zero.
            EXPECT_EQ(svd.singularValues().count(), std::min(shape.rows + 1, shape.columns));
            // Thin 6x3 input gives a U of three columns, the full form six. V has no thin form and
            // stays square, so its check below uses all columns.
            EXPECT_EQ(svd.u().columns, shape.thin ? count : shape.rows);
            for (int k = 0; k < count; ++k) {
                EXPECT_GE(svd.singularValues()[k], 0.0f);
                if (k > 0) {
                    EXPECT_LE(svd.singularValues()[k], svd.singularValues()[k - 1]);
                }
            }
            expectNear(reconstruct(svd), a, 2e-5f * 10);
            expectNear(multiply(transposed(svd.v()), svd.v()), identity(shape.columns), 1e-5f);
            if (shape.rows >= shape.columns || !shape.thin) {
                expectNear(multiply(transposed(svd.u()), svd.u()), identity(svd.u().columns),
                           1e-5f);
            }
        }
    }
}

TEST(KtSVDTest, OnlyWantedFactorsChangeNothingInTheSingularValues) {
    std::mt19937 rng(72);
    const KtFloatMatrix a = randomMatrix(rng, 4, 3);
    // The last two flags ask for U and V. Leaving them out may take another path through the
    // computation, so the values are compared with a tolerance rather than exactly.
    const KtSVD both(a, true, true, true), none(a, true, false, false);
    ASSERT_TRUE(none.isValid());
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(none.singularValues()[k], both.singularValues()[k], 1e-5f);
    }
}

TEST(KtSVDTest, DiagonalMatrixGivesSortedValuesAndPermutations) {
    const KtFloatMatrix a = matrix(3, 3, {3, 0, 0, 0, 1, 0, 0, 0, 2});
    const KtSVD svd(a, true, true, true);
    EXPECT_EQ(svd.singularValues()[0], 3);
    EXPECT_EQ(svd.singularValues()[1], 2);
    EXPECT_EQ(svd.singularValues()[2], 1);
    // Sorting moves the diagonal 3, 1, 2 to 3, 2, 1, so the second singular vector lies on axis 2
    // and the third on axis 1.
    const int axisOf[3] = {0, 2, 1};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            const float expected = (i == axisOf[k]) ? 1.0f : 0.0f;
            // Signs are free, since negating a column in both U and V leaves the product
            // unchanged. The reconstruction afterwards verifies that the signs of each pair agree.
            EXPECT_FLOAT_EQ(std::fabs(svd.u().at(i, k)), expected);
            EXPECT_FLOAT_EQ(std::fabs(svd.v().at(i, k)), expected);
        }
    }
    expectNear(reconstruct(svd), a, 1e-6f);
}

TEST(KtSVDTest, NearIdentityIsTakenAsItIs) {
    // The deviations are below 1e-6, so no decomposition takes place: U is the input itself, the
    // values are exactly 1 and V is the identity. Their product returns the input without any
    // rounding.
    const KtFloatMatrix a = matrix(3, 3, {1.0000005f, 0, 0, 0, 1, 4e-7f, 0, 0, 1});
    const KtSVD svd(a, true, true, true);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(svd.singularValues()[k], 1);
    }
    EXPECT_EQ(svd.u().elements[0], a.elements[0]);
    EXPECT_EQ(svd.u().elements[5], a.elements[5]);
    expectNear(svd.v(), identity(3), 0);
}

TEST(KtSVDTest, RankAndPseudoInverseWithTolerance) {
    const KtFloatMatrix a = matrix(3, 3, {1, 0, 0, 0, 1e-9f, 0, 0, 0, 0});
    const KtSVD svd(a, true, true, true);
    float tolerance = 0;
    // The tolerance is returned through the argument: 3 * 1 * FLT_EPSILON, about 3.6e-7. The value
    // 1e-9 lies below it, which leaves rank 1.
    EXPECT_EQ(svd.rank(tolerance), 1);
    EXPECT_FLOAT_EQ(tolerance, 3 * FLT_EPSILON);
    // The caller owns the returned matrix.
    std::unique_ptr<KtFloatMatrix> pinv(svd.pseudoInverse(true));
    expectNear(*pinv, matrix(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0}), 1e-6f);
    // Without the tolerance even 1e-9 is inverted, giving 1e9, but an exact zero still maps to 0
    // instead of infinity.
    std::unique_ptr<KtFloatMatrix> exact(svd.pseudoInverse(false));
    EXPECT_NEAR(exact->at(1, 1), 1e9f, 1e3f);
    EXPECT_EQ(exact->at(2, 2), 0);

    // When the largest singular value is 0, a tolerance scaled by it is 0 too. Zero must then not
    // pass as a value that reaches the tolerance, or the inverse would divide by it.
    const KtSVD zero(KtFloatMatrix(2, 3), true, true, true);
    EXPECT_EQ(zero.rank(), 0);
    std::unique_ptr<KtFloatMatrix> zeroInverse(zero.pseudoInverse(true));
    EXPECT_EQ(zeroInverse->rows, 3);
    EXPECT_EQ(zeroInverse->columns, 2);
    expectNear(*zeroInverse, KtFloatMatrix(3, 2), 0);
}

TEST(KtSVDTest, ValueEqualToTheToleranceIsInvertedButNotRanked) {
    // 3 * 2^-23 is exactly the tolerance 3 * 1 * FLT_EPSILON of this matrix.
    const float atTolerance = 3 * FLT_EPSILON;
    const KtSVD svd(matrix(3, 3, {1, 0, 0, 0, atTolerance, 0, 0, 0, 0}), true, true, true);
    float tolerance = 0;
    // The rest of the test needs this value bit for bit, because it tells two comparisons apart:
    // rank counts values strictly above the tolerance, while the pseudo-inverse also accepts
    // equality.
    ASSERT_EQ(svd.singularValues()[1], atTolerance);
    EXPECT_EQ(svd.rank(tolerance), 1);
    EXPECT_EQ(tolerance, atTolerance);
    std::unique_ptr<KtFloatMatrix> pinv(svd.pseudoInverse(true));
    EXPECT_FLOAT_EQ(pinv->at(1, 1), float(1.0 / atTolerance));
    EXPECT_EQ(pinv->at(2, 2), 0);
}

TEST(KtSVDTest, PseudoInverseSatisfiesThePenroseConditions) {
    std::mt19937 rng(73);
    const struct {
        int rows, columns, rank;
    } cases[] = {{3, 3, 3}, {3, 3, 2}, {5, 3, 2}, {4, 4, 1}, {6, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns << " rank " << c.rank);
        // A product with an inner size of r has rank r at most, and random factors practically
        // always reach it. That gives matrices of known rank without zero rows or columns.
        const KtFloatMatrix a =
            multiply(randomMatrix(rng, c.rows, c.rank), randomMatrix(rng, c.rank, c.columns));
        const KtSVD svd(a, true, true, true);
        EXPECT_EQ(svd.rank(), c.rank);
        std::unique_ptr<KtFloatMatrix> p(svd.pseudoInverse(true));
        ASSERT_EQ(p->rows, c.columns);
        ASSERT_EQ(p->columns, c.rows);
        // The four conditions are A P A = A, P A P = P, and symmetry of both A P and P A. The
        // tolerance is needed for the deficient cases: rounding leaves tiny singular values there,
        // and their reciprocals would swamp the result.
        expectNear(multiply(multiply(a, *p), a), a, 1e-3f);
        expectNear(multiply(multiply(*p, a), *p), *p, 1e-3f);
        const KtFloatMatrix ap = multiply(a, *p), pa = multiply(*p, a);
        expectNear(ap, transposed(ap), 1e-4f);
        expectNear(pa, transposed(pa), 1e-4f);
    }
}

TEST(KtSVDTest, RefusesElementsThatAreNotFinite) {
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        KtFloatMatrix a = matrix(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
        // Indices start at 0 here, but the message counts from 1, so this element is reported as
        // row 2, column 3.
        a.at(1, 2) = bad;
        KtMessageList messages;
        const KtSVD svd(a, true, true, true, &messages);
        EXPECT_FALSE(svd.isValid());
        ASSERT_TRUE(messages.hasMessages());
        EXPECT_TRUE(messages.first()->isError());
        EXPECT_STREQ(messages.first()->text().chars(),
                     "Singular value decomposition of a matrix with an element that is not "
                     "finite (row 2, column 3).");
        EXPECT_EQ(svd.rank(), 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(svd.singularValues()[k], 0);
        }
        // A refused matrix still leaves an object that can be queried: its values are zero and the
        // pseudo-inverse is a zero matrix of the proper size.
        std::unique_ptr<KtFloatMatrix> p(svd.pseudoInverse(true));
        expectNear(*p, KtFloatMatrix(3, 3), 0);
    }
}

TEST(KtSVDTest, GivesUpWhenTheSweepsDoNotConverge) {
    std::mt19937 rng(74);
    const KtFloatMatrix a = randomMatrix(rng, 6, 6);
    KtMessageList messages;
    // The last argument caps the iterations, and one is too few for a random 6x6 matrix. The
    // half-finished factors are zeroed rather than left for a caller to use.
    const KtSVD capped(a, true, true, true, &messages, 1);
    EXPECT_FALSE(capped.isValid());
    ASSERT_TRUE(messages.hasMessages());
    EXPECT_STREQ(messages.first()->text().chars(),
                 "Singular value decomposition did not converge in 1 iterations.");
    EXPECT_EQ(capped.singularValues()[0], 0);
    EXPECT_EQ(capped.u().elements[0], 0);
    EXPECT_EQ(capped.rank(), 0);

    // Without a list the error goes to the default list.
    KtDefaultMessageList.clear();
    const KtSVD unlisted(a, true, true, true, nullptr, 0);
    EXPECT_FALSE(unlisted.isValid());
    EXPECT_TRUE(KtDefaultMessageList.hasMessages());
    KtDefaultMessageList.clear();

    // The same matrix succeeds with the default cap, so the failures above come from the limit and
    // not from the data.
    const KtSVD normal(a, true, true, true);
    EXPECT_TRUE(normal.isValid());
}

TEST(KtSVDTest, MalformedAndEmptyMatrices) {
    KtFloatMatrix mismatched(2, 2);
    // The matrix now claims six elements but was built with four, so it has to be refused before
    // the elements are read.
    mismatched.rows = 3;
    KtMessageList messages;
    const KtSVD bad(mismatched, true, true, true, &messages);
    EXPECT_FALSE(bad.isValid());
    EXPECT_TRUE(messages.hasMessages());

    // Having no elements is not an error: the result is valid with rank 0, and the pseudo-inverse
    // still swaps the dimensions, so 0x3 input gives three rows.
    for (auto shape : {std::make_pair(0, 3), std::make_pair(3, 0), std::make_pair(0, 0)}) {
        KtMessageList none;
        const KtSVD empty(KtFloatMatrix(shape.first, shape.second), false, true, true, &none);
        EXPECT_TRUE(empty.isValid());
        EXPECT_FALSE(none.hasMessages());
        EXPECT_EQ(empty.rank(), 0);
        std::unique_ptr<KtFloatMatrix> p(empty.pseudoInverse(true));
        EXPECT_EQ(p->rows, shape.second);
    }
}

} // namespace
