// Dense inversion on row pointers and the DLT fit.
#include "solver/KpDenseMatrix.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A matrix as owned rows plus the row-pointer array the inversions take.
struct Rows {
    // Owns the numbers. The pointers array refers into these rows, so a row must not grow after
    // construction, and a copied Rows would still point into the rows of the object it was copied
    // from.
    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;
    explicit Rows(const std::vector<std::vector<double>>& values) : data(values) {
        for (auto& row : data)
            pointers.push_back(row.data());
    }
    // The inversions see only this pointer array and an order, so they cannot tell how long a row
    // really is.
    double** get() { return pointers.data(); }
};

// The same seed gives the same matrix. Entries lie in -2 to 2 and the diagonal, after the shift by
// 4, in 2 to 6.
std::vector<std::vector<double>> randomMatrix(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::vector<std::vector<double>> m(n, std::vector<double>(n));
    for (auto& row : m)
        for (double& v : row)
            v = u(gen);
    for (int i = 0; i < n; ++i)
        m[i][i] += 4.0; // diagonally dominant: safe without pivoting too
    return m;
}

// Multiplies a by inv and compares each entry of the product with the identity. Callers pass the
// original values, not the Rows handed to the inversion, so the check holds even if the inversion
// overwrites its input.
void expectIsInverse(const std::vector<std::vector<double>>& a, double** inv, int n,
                     double tolerance) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += a[i][k] * inv[k][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tolerance) << i << "," << j;
        }
}

TEST(KpInvertTest, IdentityOfEveryOrderInvertsToItself) {
    for (int n = 1; n <= 6; ++n) {
        std::vector<std::vector<double>> id(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i)
            id[i][i] = 1.0;
        for (bool full : {false, true}) {
            // Built anew for each inversion, so the second one does not start from rows the first
            // may have changed.
            Rows a(id);
            double** inv = full ? KpInvertFullPivot(a.get(), n) : KpInvertNoPivot(a.get(), n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    EXPECT_EQ(inv[i][j], i == j ? 1.0 : 0.0) << "n " << n << " full " << full;
            // The caller owns the returned rows and releases them with the order they were made
            // for.
            KpFreeRows(inv, n);
        }
    }
}

TEST(KpInvertTest, PermutationMatrixInvertsToItsTransposeWithFullPivoting) {
    const int perm[5] = {3, 0, 4, 1, 2};
    // Row i has its single 1 in column perm[i]. For example p[0][3] is 1, so the inverse must have
    // its 1 at [3][0]. Since p[0][0] is 0, elimination cannot start without exchanging rows or
    // columns.
    std::vector<std::vector<double>> p(5, std::vector<double>(5, 0.0));
    for (int i = 0; i < 5; ++i)
        p[i][perm[i]] = 1.0;
    Rows a(p);
    double** inv = KpInvertFullPivot(a.get(), 5);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(inv[i][j], p[j][i]) << i << "," << j;
    KpFreeRows(inv, 5);
}

TEST(KpInvertTest, ZeroLeadingEntryInvertsWithFullPivoting) {
    // Regular although its first entry is 0: the determinant is -2 * 15 + 1 * (-1) = -31. Dividing
    // by the first entry would give infinities or NaN.
    std::vector<std::vector<double>> m = {{0, 2, 1}, {3, 1, 0}, {1, 0, 5}};
    Rows a(m);
    double** inv = KpInvertFullPivot(a.get(), 3);
    expectIsInverse(m, inv, 3, 1e-13);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(std::isfinite(inv[i][j]));
    KpFreeRows(inv, 3);
}

TEST(KpInvertTest, BothInversionsAgreeOnRandomRegularMatrices) {
    for (int n : {2, 3, 4, 7, 11}) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            // Every n is below 31, so each pair of seed and order gets a generator seed of its
            // own.
            auto m = randomMatrix(n, seed * 31 + unsigned(n));
            Rows a(m), b(m);
            double** inv1 = KpInvertNoPivot(a.get(), n);
            double** inv2 = KpInvertFullPivot(b.get(), n);
            expectIsInverse(m, inv1, n, 1e-11);
            expectIsInverse(m, inv2, n, 1e-11);
            // Each inverse has already passed on its own; this bounds the distance between the
            // two, entry by entry.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    EXPECT_NEAR(inv1[i][j], inv2[i][j], 1e-11) << "n " << n << " seed " << seed;
            KpFreeRows(inv1, n);
            KpFreeRows(inv2, n);
        }
    }
}

TEST(KpInvertTest, RowsLongerThanTheOrderKeepTheirExtraEntries) {
    // Order 2 on rows of three entries. The inverted part is the diagonal 2 and 4, hence 0.5 and
    // 0.25, while 7 and 9 lie outside the order.
    Rows a({{2, 0, 7}, {0, 4, 9}});
    double** inv = KpInvertNoPivot(a.get(), 2);
    EXPECT_DOUBLE_EQ(inv[0][0], 0.5);
    EXPECT_DOUBLE_EQ(inv[1][1], 0.25);
    // Reads the storage the inversion worked on, so a row operation running past column 1 would
    // show here.
    EXPECT_EQ(a.data[0][2], 7.0);
    EXPECT_EQ(a.data[1][2], 9.0);
    KpFreeRows(inv, 2);
}

// Projects through L1..L11 in the camera convention.
void projectDlt(const double* l, const KpPosVector& p, double& x, double& y) {
    // The eleven parameters fix the denominator's constant term at 1. For a point at the origin
    // with l[3] = 2 and l[7] = -3, w is 1, x is 256 + 20 = 276 and y is 256 + 30 = 286, as y is
    // subtracted.
    double w = l[8] * p.x + l[9] * p.y + l[10] * p.z + 1.0;
    x = 256.0 + (l[0] * p.x + l[1] * p.y + l[2] * p.z + 10.0 * l[3]) / w;
    y = 256.0 - (l[4] * p.x + l[5] * p.y + l[6] * p.z + 10.0 * l[7]) / w;
}

struct ImagePoint {
    double x, y;
};

struct DltCase {
    const char* name;
    double scale; // world units of the point cloud
    // Each correspondence gives two linear equations for eleven unknowns, so six points (twelve
    // equations) are the fewest that can determine a fit.
    int count;
};

class KpFitDltTest : public ::testing::TestWithParam<DltCase> {};

TEST_P(KpFitDltTest, RecoversKnownParameters) {
    const DltCase& c = GetParam();
    // A camera about 3 m (scaled) in front of the cloud; the parameters are in the convention
    // with constant terms scaled by 10.
    const double s = c.scale;
    // Coefficients that multiply a coordinate are divided by s, so the images do not depend on the
    // scale; l[3] and l[7] multiply none and stay as they are. With coordinates in -s to s, the
    // denominator stays between 0.67 and 1.33 and cannot reach zero.
    const double known[11] = {120.0 / s, 5.0 / s, -30.0 / s, 2.0,       4.0 / s, 118.0 / s,
                              12.0 / s,  -3.0,    0.01 / s,  -0.02 / s, 0.3 / s};
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-s, s);
    std::vector<KpPosVector> world;
    std::vector<ImagePoint> image;
    for (int i = 0; i < c.count; ++i) {
        KpPosVector p(u(gen), u(gen), u(gen));
        ImagePoint q;
        projectDlt(known, p, q.x, q.y);
        world.push_back(p);
        image.push_back(q);
    }
    // The pointers are taken only once both vectors are full, because a later push_back could move
    // the elements.
    std::vector<const KpPosVector*> wp;
    std::vector<const ImagePoint*> ip;
    for (int i = 0; i < c.count; ++i) {
        wp.push_back(&world[i]);
        ip.push_back(&image[i]);
    }
    double* l = KpFitDlt(c.count, ip.data(), wp.data());
    ASSERT_NE(l, nullptr);
    // Relative tolerance with a small floor that shrinks with the scale, so that the parameters
    // for coordinates up to 1000 are not compared too loosely.
    for (int j = 0; j < 11; ++j)
        EXPECT_NEAR(l[j], known[j], 1e-7 * (std::fabs(known[j]) + 1e-3 / s)) << "L" << j + 1;
    for (int i = 0; i < c.count; ++i) {
        double x, y;
        projectDlt(l, world[i], x, y);
        EXPECT_NEAR(x, image[i].x, 1e-6);
        EXPECT_NEAR(y, image[i].y, 1e-6);
    }
    // The fit is released with free, not delete[]; the caller owns it.
    std::free(l);
}

// Six points leave one equation to spare, and the scale of 1000 tests conditioning with large
// coordinates.
INSTANTIATE_TEST_SUITE_P(Clouds, KpFitDltTest,
                         ::testing::Values(DltCase{"SixMetrePoints", 1.0, 6},
                                           DltCase{"TwentyMetrePoints", 1.0, 20},
                                           DltCase{"FortyMillimetrePoints", 1000.0, 40}),
                         [](const ::testing::TestParamInfo<DltCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KpFitDltFailureTest, TooFewOrDegeneratePointsGiveNoFit) {
    std::vector<KpPosVector> world;
    std::vector<ImagePoint> image;
    for (int i = 0; i < 8; ++i) {
        world.emplace_back(1.0, 2.0, 3.0); // every correspondence the same point
        image.push_back({300.0, 200.0});
    }
    std::vector<const KpPosVector*> wp;
    std::vector<const ImagePoint*> ip;
    for (int i = 0; i < 8; ++i) {
        wp.push_back(&world[i]);
        ip.push_back(&image[i]);
    }
    // Five points give ten equations for eleven unknowns.
    EXPECT_EQ(KpFitDlt(5, ip.data(), wp.data()), nullptr);
    EXPECT_EQ(KpFitDlt(0, ip.data(), wp.data()), nullptr);
    // Eight copies of one correspondence hold only two independent equations, so either null or
    // finite numbers are accepted.
    double* l = KpFitDlt(8, ip.data(), wp.data());
    if (l) { // rounding may leave a finite but meaningless fit: never a non-finite one
        for (int j = 0; j < 11; ++j)
            EXPECT_TRUE(std::isfinite(l[j]));
        std::free(l);
    }
}

TEST(KpExitOutOfMemoryDeathTest, ReportsTheByteCountAndAborts) {
    // The call runs in a child process and the pattern is matched against its error output, so the
    // test itself survives the abort.
    EXPECT_DEATH(KpExitOutOfMemory(1234), "Out of memory - couldn't allocate another 1234 bytes");
    EXPECT_DEATH(KpExitOutOfMemoryRealloc(99), "Out of memory - couldn't reallocate 99 bytes");
}

} // namespace
