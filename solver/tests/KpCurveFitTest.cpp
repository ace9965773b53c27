// Smoothest-curve slopes, band factorisation with its check, and the line fit.
#include "solver/KpCurveFit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Band storage in the shape the solver takes: an array of row pointers. Entry j of row r holds
// matrix entry (r, r + j), so column 0 is the diagonal. The pointers aim into the buffers of data,
// so rows must keep their number and width after construction. Returning a Rows by value is fine,
// since moving the vectors keeps those buffers.
struct Rows {
    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;
    Rows(int count, int width) : data(count, std::vector<double>(width, 0.0)) {
        for (auto& row : data)
            pointers.push_back(row.data());
    }
    double* const* get() const { return pointers.data(); }
};

struct SlopeCase {
    std::string name;
    std::vector<double> times, values, slopes;
};

class NaturalSplineSlopesTest : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(NaturalSplineSlopesTest, GivesTheSlopesOfTheSmoothestCurve) {
    const SlopeCase& c = GetParam();
    const int n = int(c.times.size());
    // The scratch space must exist before the slopes are computed and is released with the same
    // size, n + 2. The 99.0 in the output shows up any knot that is left unwritten.
    KpSplineAllocate(n + 2);
    std::vector<double> slopes(n, 99.0);
    KpNaturalSplineSlopes(n, c.times.data(), c.values.data(), slopes.data());
    KpSplineRelease(n + 2);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(slopes[i], c.slopes[i], 1e-9) << "knot " << i;
}

// On a line every slope is the line's own, whatever the spacing: (5 - 1) / 2 = 2 for the first
// case. For the peak, the first piece is 1.5t - 0.5t^3, with value 1 and slope 0 at t = 1 and no
// curvature at t = 0; the second piece mirrors it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalSplineSlopesTest,
    ::testing::Values(SlopeCase{"TwoKnotsOnALine", {0, 2}, {1, 5}, {2, 2}},
                      SlopeCase{"UnevenKnotsOnALine",
                                {0, 0.5, 2, 2.25, 7},
                                {3, 2, -1, -1.5, -11},
                                {-2, -2, -2, -2, -2}},
                      SlopeCase{"ConstantValues", {1, 2, 4, 8}, {4, 4, 4, 4}, {0, 0, 0, 0}},
                      // The natural cubic spline through (0, 0), (1, 1), (2, 0).
                      SlopeCase{"PeakIsTheNaturalSpline", {0, 1, 2}, {0, 1, 0}, {1.5, 0, -1.5}}),
    [](const auto& info) { return info.param.name; });

// A symmetric positive definite band matrix of order n with bandwidth w.
Rows bandMatrix(int n, int w) {
    // Positive definite because the diagonal dominates: it is at least 10, while an off-diagonal
    // entry is at most 1/2 and the widest band used, 6, puts no more than ten of them in a full
    // row. Places past the last column stay 0.
    Rows a(n, w);
    for (int r = 0; r < n; ++r) {
        a.data[r][0] = 10.0 + r;
        for (int j = 1; j < w && r + j < n; ++j)
            a.data[r][j] = 1.0 / (1.0 + j + 0.3 * r);
    }
    return a;
}

// Full L*D*L^T entry (r, j), j >= r, from the factor rows.
double product(const Rows& f, int w, int r, int j) {
    // Row k of the factor holds the pivot D(k) in entry 0 and L(k + j, k) in entry j; the unit
    // diagonal of L is not stored. Terms with k > r vanish as L is lower triangular. For entry (3,
    // 5) with w = 4, k = 2 adds f[2][1] * f[2][0] * f[2][3] and k = 3 adds f[3][0] * f[3][2].
    double sum = 0.0;
    for (int k = 0; k <= r; ++k) {
        const double lr = k == r ? 1.0 : (r - k < w ? f.data[k][r - k] : 0.0);
        const double lj = k == j ? 1.0 : (j - k < w ? f.data[k][j - k] : 0.0);
        sum += lr * f.data[k][0] * lj;
    }
    return sum;
}

class BandedFactorTest : public ::testing::TestWithParam<int> {};

TEST_P(BandedFactorTest, FactorReproducesTheMatrixAndTheCheckIsSilent) {
    const int w = GetParam(), n = 9;
    Rows a = bandMatrix(n, w), f(n, w);
    KpBandedFactor(n, w, a.get(), f.get());
    for (int r = 0; r < n; ++r)
        for (int j = r; j < n && j - r < w; ++j)
            EXPECT_NEAR(product(f, w, r, j), a.data[r][j - r], 1e-12) << r << "," << j;
    // KpBandedCheck reports through stderr only, so an empty capture means that the factor
    // reproduced the matrix. Each capture has to be fetched before the next one starts.
    testing::internal::CaptureStderr();
    KpBandedCheck(n, w, a.get(), f.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, BandedFactorTest, ::testing::Values(1, 2, 3, 4, 6),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

TEST(BandedCheckTest, OneChangedEntryGivesExactlyOneReport) {
    const int n = 7, w = 4;
    Rows a = bandMatrix(n, w), f(n, w);
    KpBandedFactor(n, w, a.get(), f.get());
    // The matrix is changed after factoring, so the factor no longer fits it in this one place.
    // Row 3, band entry 2 is column 3 + 2 = 5.
    a.data[3][2] += 1e-6; // entry (3, 5)
    testing::internal::CaptureStderr();
    KpBandedCheck(n, w, a.get(), f.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Off diagonal evaluation error, row 3, column 5\n");
    // The first change is taken back so that the second capture holds the diagonal report alone.
    a.data[3][2] -= 1e-6;
    a.data[0][0] += 1e-6;
    testing::internal::CaptureStderr();
    KpBandedCheck(n, w, a.get(), f.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Diagonal evaluation error, row 0\n");
}

TEST(BandedFactorTest, VanishingPivotGivesAZeroColumnAndLaterRowsContinue) {
    // Row 1 nearly repeats row 0, leaving a pivot of 1e-13; rows 2 and 3 are independent.
    const int n = 4, w = 3;
    Rows a(n, w);
    // Eliminating row 0 leaves row 1 the pivot 1 + 1e-13 - 1*1*1, about 1e-13, which counts as
    // zero. Row 2 keeps its pivot 5 and gets 1/5 = 0.2 beside it, so row 3 ends with 2 - 0.2*0.2*5
    // = 1.8.
    a.data[0] = {1, 1, 0};
    a.data[1] = {1.0 + 1e-13, 0, 0};
    a.data[2] = {5, 1, 0};
    a.data[3] = {2, 0, 0};
    Rows f(n, w);
    // The filler of 7 proves that the zeros of the dropped row are written by the factorisation
    // and not just left over.
    for (auto& row : f.data)
        for (double& v : row)
            v = 7.0;
    KpBandedFactor(n, w, a.get(), f.get());
    EXPECT_EQ(f.data[1][0], 0.0);
    EXPECT_EQ(f.data[1][1], 0.0);
    EXPECT_EQ(f.data[1][2], 0.0);
    EXPECT_DOUBLE_EQ(f.data[2][0], 5.0);
    EXPECT_DOUBLE_EQ(f.data[2][1], 0.2);
    EXPECT_DOUBLE_EQ(f.data[3][0], 2.0 - 0.2 * 0.2 * 5.0);
}

// result is 1 when the line is accepted and 0 when it is refused. intercept and slope are the
// values expected in both cases, since the fitted line is reported even when it misses the
// tolerance.
struct LineCase {
    std::string name;
    std::vector<double> times, samples;
    double tolerance;
    int result;
    double intercept, slope;
};

class FitLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FitLineTest, FitsAndWritesOnlyWhenWithinTolerance) {
    const LineCase& c = GetParam();
    const int n = int(c.times.size());
    // The fillers 5 and 99.0 tell written arrays from untouched ones: an accepted fit clears the
    // flags and fills both arrays, a refused one must leave all three alone.
    std::vector<int> flags(n, 5);
    std::vector<double> fitted(n, 99.0), slopes(n, 99.0);
    double intercept = 0, slope = 0;
    EXPECT_EQ(KpFitLine(n, c.times.data(), c.samples.data(), flags.data(), fitted.data(),
                        slopes.data(), c.tolerance, &intercept, &slope),
              c.result);
    EXPECT_NEAR(intercept, c.intercept, 1e-12);
    EXPECT_NEAR(slope, c.slope, 1e-12);
    for (int i = 0; i < n; ++i) {
        if (c.result) {
            EXPECT_EQ(flags[i], 0);
            EXPECT_NEAR(fitted[i], c.intercept + c.slope * c.times[i], 1e-12);
            EXPECT_EQ(slopes[i], slope);
        } else {
            EXPECT_EQ(flags[i], 5);
            EXPECT_EQ(fitted[i], 99.0);
            EXPECT_EQ(slopes[i], 99.0);
        }
    }
}

// The largest residual, 0.7, lies between the tolerances 0.5 and 0.75, so the same samples are
// refused once and accepted once. The mirrored samples put it below the line, which shows that its
// size counts and not its sign. Samples at one time give their mean, 2, with slope 0, and are
// refused although the tolerance of 10 exceeds every residual.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitLineTest,
    ::testing::Values(
        LineCase{"ExactLineZeroTolerance", {0, 1, 2, 3}, {1, 3, 5, 7}, 0.0, 1, 1, 2},
        // Residuals of the fit are -0.4, 0.7, -0.2, -0.1 (and negated for the mirrored samples).
        LineCase{"OffLineBeyondTolerance", {0, 1, 2, 3}, {1, 4, 5, 7}, 0.5, 0, 1.4, 1.9},
        LineCase{"OffLineWithinTolerance", {0, 1, 2, 3}, {1, 4, 5, 7}, 0.75, 1, 1.4, 1.9},
        LineCase{"BelowLineBeyondTolerance", {0, 1, 2, 3}, {-1, -4, -5, -7}, 0.5, 0, -1.4, -1.9},
        LineCase{"NoSamples", {}, {}, 1.0, 0, 0, 0},
        LineCase{"AllAtOneTime", {2, 2, 2}, {1, 2, 3}, 10.0, 0, 2, 0}),
    [](const auto& info) { return info.param.name; });

} // namespace

// ---- Hermite weights ----

TEST(HermiteWeightsTest, ReproduceACubicFromItsEndValuesAndSlopes) {
    // A cubic is fixed by its two end values and two end slopes, so the weights must reproduce it
    // to rounding.
    auto p = [](double t) { return t * t * t - 2 * t * t + 0.5 * t + 1; };
    auto dp = [](double t) { return 3 * t * t - 4 * t + 0.5; };
    const double a = -0.5, h = 1.75;
    for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        // h is the length of the interval and u the fraction of it, from 0 to 1. evaluate takes
        // start slope, start value, end value, end slope; the slopes are per unit of t, so the
        // scaling by h is done inside the weights.
        KpHermiteWeights w(h, u);
        EXPECT_NEAR(w.h00 + w.h01, 1.0, 1e-15);
        EXPECT_NEAR(w.evaluate(dp(a), p(a), p(a + h), dp(a + h)), p(a + u * h), 1e-12) << u;
    }
    // At the ends the values must come back exactly, with no trace of the slopes 5 and 7.
    KpHermiteWeights start(h, 0.0), end(h, 1.0);
    EXPECT_EQ(start.evaluate(5, 1, 2, 7), 1.0);
    EXPECT_EQ(end.evaluate(5, 1, 2, 7), 2.0);
}

// ---- The bandwidth-3 factor of the bending energy ----

// The bending-energy matrix of knots at the times, dense (order 2n, values and slopes
// interleaved), assembled from the element matrix of each interval.
std::vector<std::vector<double>> stiffness(const std::vector<double>& t) {
    // Row 2i belongs to the value at knot i and row 2i + 1 to its slope. Each element matrix gives
    // the integral of the squared second derivative of the cubic on one interval. Neighbouring
    // intervals share the 2 by 2 block of their common knot, hence the adding. No entry lies more
    // than three places off the diagonal, so four band entries per row hold the matrix.
    const int n = static_cast<int>(t.size());
    std::vector<std::vector<double>> k(2 * n, std::vector<double>(2 * n, 0.0));
    for (int i = 0; i + 1 < n; ++i) {
        const double h = t[i + 1] - t[i], h2 = h * h, h3 = h2 * h;
        const double e[4][4] = {{12 / h3, 6 / h2, -12 / h3, 6 / h2},
                                {6 / h2, 4 / h, -6 / h2, 2 / h},
                                {-12 / h3, -6 / h2, 12 / h3, -6 / h2},
                                {6 / h2, 2 / h, -6 / h2, 4 / h}};
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                k[2 * i + a][2 * i + b] += e[a][b];
    }
    return k;
}

// The uneven spacing gives each interval its own element matrix, so a mix-up of neighbouring
// intervals shows.
const std::vector<double> kKnotTimes = {0, 0.5, 1.25, 2, 3, 3.5, 4.75};

// The energy with a data weight of 1 on every value (positive definite), in band rows.
Rows energyMatrix() {
    std::vector<std::vector<double>> k = stiffness(kKnotTimes);
    const int rows = static_cast<int>(k.size());
    Rows a(rows, 4);
    // Only even rows, the values, get the extra 1. Without it the matrix would be singular,
    // because constant and straight curves have no bending energy.
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < 4 && r + j < rows; ++j)
            a.data[r][j] = k[r][r + j] + (j == 0 && r % 2 == 0 ? 1.0 : 0.0);
    return a;
}

// The matrix with the rows and columns of the fixed values replaced by the identity.
Rows withFixedValues(const Rows& a, const std::vector<int>& fixed) {
    Rows out(static_cast<int>(a.data.size()), 4);
    // Copying the numbers alone, between equal shapes, leaves the row pointers of out aimed at its
    // own rows.
    out.data = a.data;
    const int rows = static_cast<int>(a.data.size());
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < 4 && r + j < rows; ++j) {
            // Even indices are values, and index / 2 is their knot; slopes are never fixed. Fixing
            // knot 3 clears row and column 6: band entry 1 of row 5, which is (5, 6), becomes 0
            // and entry 0 of row 6 becomes 1.
            const int c = r + j;
            if ((r % 2 == 0 && fixed[r / 2]) || (c % 2 == 0 && fixed[c / 2]))
                out.data[r][j] = j == 0 ? 1.0 : 0.0;
        }
    return out;
}

// Comparing entry by entry is valid because a positive definite matrix has just one factor of this
// form.
void expectSameFactor(const Rows& f, const Rows& g, const char* what) {
    for (size_t r = 0; r < f.data.size(); ++r)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(f.data[r][j], g.data[r][j], 1e-9) << what << " row " << r << " entry " << j;
}

struct KnotCase {
    std::string name;
    std::vector<int> knots; // fixed in this order, released in the reverse order
};

class Band3KnotTest : public ::testing::TestWithParam<KnotCase> {};

// Knots are fixed one by one in the existing factor, and after each step the result must equal a
// factor computed afresh from the matrix with identity rows. Releasing in reverse order must then
// lead back to the starting factor.
TEST_P(Band3KnotTest, FixingMatchesAFreshFactorAndReleasingRestoresTheFactor) {
    const int n = static_cast<int>(kKnotTimes.size()), rows = 2 * n;
    Rows a = energyMatrix(), f(rows, 4), original(rows, 4);
    KpBandedFactor(rows, 4, a.get(), f.get());
    original.data = f.data;
    std::vector<int> fixed(n, 0);
    for (int k : GetParam().knots) {
        KpBand3FixKnot(n, k, f.get());
        fixed[k] = 1;
        Rows fresh(rows, 4), target = withFixedValues(a, fixed);
        KpBandedFactor(rows, 4, target.get(), fresh.get());
        expectSameFactor(f, fresh, "fixed");
        testing::internal::CaptureStderr();
        // The check gets the unchanged matrix together with the flags, so it has to put the
        // identity rows in place of the fixed values itself.
        KpBand3Check(rows, fixed.data(), f.get(), a.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "after fixing " << k;
    }
    const std::vector<int>& knots = GetParam().knots;
    for (auto k = knots.rbegin(); k != knots.rend(); ++k) {
        // The flag is cleared before the release, so the call sees only the knots that stay fixed.
        // It also needs the original matrix, because fixing wiped the couplings of this value from
        // the factor.
        fixed[*k] = 0;
        KpBand3ReleaseKnot(n, *k, f.get(), a.get(), fixed.data());
        testing::internal::CaptureStderr();
        KpBand3Check(rows, fixed.data(), f.get(), a.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "after releasing " << *k;
    }
    expectSameFactor(f, original, "released");
}

// The first and last knots have fewer neighbours in the band, and adjacent fixed knots have
// couplings that are already cleared when the second one is fixed.
INSTANTIATE_TEST_SUITE_P(Knots, Band3KnotTest,
                         ::testing::Values(KnotCase{"First", {0}}, KnotCase{"Inner", {3}},
                                           KnotCase{"Last", {6}}, KnotCase{"Neighbours", {2, 3}},
                                           KnotCase{"NeighboursBackwards", {4, 3, 2}},
                                           KnotCase{"BothEnds", {6, 0}},
                                           KnotCase{"LastTwo", {5, 6}},
                                           KnotCase{"EveryOther", {1, 3, 5}}),
                         [](const auto& info) { return info.param.name; });

// Describes the change A + alpha * z * z^T, where z is zero outside the rows from first on. z[0]
// must not be 0, because the test divides by it, and at most four entries fit the window.
struct UpdateCase {
    std::string name;
    int first;
    std::vector<double> z; // entries from row `first` on
    double alpha;
};

class Band3UpdateTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(Band3UpdateTest, GivesTheFactorOfTheUpdatedMatrix) {
    const UpdateCase& c = GetParam();
    const int rows = 10;
    Rows a = bandMatrix(rows, 4), f(rows, 4);
    KpBandedFactor(rows, 4, a.get(), f.get());
    // The update is given a window that starts with 1, so z is divided by p and p*p moves into the
    // weight. In the first case p = 1.5: the window is 1, -1/3, 4/3, 1/6 and the weight 0.8 * 2.25
    // = 1.8.
    const double p = c.z[0];
    double window[4] = {1.0, 0.0, 0.0, 0.0};
    for (size_t k = 1; k < c.z.size(); ++k)
        window[k] = c.z[k] / p;
    KpBand3Update(rows, c.first, f.get(), window, c.alpha * p * p);
    // Only the upper half is stored, so j starts at i, and entry (first + i, first + j) sits at
    // band place j - i.
    for (size_t i = 0; i < c.z.size(); ++i)
        for (size_t j = i; j < c.z.size(); ++j)
            a.data[c.first + i][j - i] += c.alpha * c.z[i] * c.z[j];
    Rows fresh(rows, 4);
    KpBandedFactor(rows, 4, a.get(), fresh.get());
    expectSameFactor(f, fresh, c.name.c_str());
}

// The negative alpha takes away far less than the diagonal of at least 10, so the matrix stays
// positive definite. The last two cases end at row 9, the last one, where the window is cut short.
INSTANTIATE_TEST_SUITE_P(Updates, Band3UpdateTest,
                         ::testing::Values(UpdateCase{"FullWindow", 2, {1.5, -0.5, 2, 0.25}, 0.8},
                                           UpdateCase{"Downdate", 1, {0.5, 0.25, -0.5, 0.5}, -0.5},
                                           UpdateCase{"GapInTheWindow", 3, {2, 0, 0, 1}, 1.25},
                                           UpdateCase{"LastRows", 7, {1, -1, 0.5}, 0.6},
                                           UpdateCase{"LastRowOnly", 9, {2}, 0.5}),
                         [](const auto& info) { return info.param.name; });

TEST(Band3CheckTest, ReportsEachEntryThatDoesNotReproduce) {
    const int n = static_cast<int>(kKnotTimes.size()), rows = 2 * n;
    Rows a = energyMatrix(), f(rows, 4);
    KpBandedFactor(rows, 4, a.get(), f.get());
    std::vector<int> fixed(n, 0);
    // The report gives the factor's product minus the matrix, hence -0.5, then the row and the
    // band place rather than the column: 5 and 2.
    a.data[5][2] += 0.5; // entry (5, 7)
    testing::internal::CaptureStderr();
    KpBand3Check(rows, fixed.data(), f.get(), a.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nToo big -0.5 5 2\n");
    // With knot 3 (row 6) fixed, the row and column of its value must be those of the identity.
    a.data[5][2] -= 0.5;
    // Only the flag is set and the factor is left as it was, so it still carries the couplings of
    // row 6 that the check now expects to be gone.
    fixed[3] = 1;
    testing::internal::CaptureStderr();
    KpBand3Check(rows, fixed.data(), f.get(), a.get());
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    // The size of the value counts, not its sign. Exactly 1e-9 still passes in silence, while 2e-9
    // is printed with its row and entry.
    KpCheckSmall(2, 1, 1e-9);
    KpCheckSmall(2, 1, -1e-10);
    KpCheckSmall(4, 3, 2e-9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nToo big 2e-09 4 3\n");
}

// ---- Gradients with respect to the values ----

TEST(ValueGradientTest, AgreesWithTheDenseEnergyAndLeavesFixedKnotsAlone) {
    const int n = static_cast<int>(kKnotTimes.size());
    std::vector<std::vector<double>> k = stiffness(kKnotTimes);
    // kyy holds the diagonal and the coupling to the next value; the one to the previous value
    // follows by symmetry from the row before. kys needs three entries, for the slopes of the
    // previous, same and next knot, as value-slope couplings have no such symmetry. Couplings past
    // either end are 0.
    Rows kyy(n, 2), kys(n, 3);
    for (int i = 0; i < n; ++i) {
        kyy.data[i][0] = k[2 * i][2 * i];
        kyy.data[i][1] = i + 1 < n ? k[2 * i][2 * i + 2] : 0.0;
        kys.data[i][0] = i > 0 ? k[2 * i][2 * i - 1] : 0.0;
        kys.data[i][1] = k[2 * i][2 * i + 1];
        kys.data[i][2] = i + 1 < n ? k[2 * i][2 * i + 3] : 0.0;
    }
    const std::vector<double> y = {0.5, -1, 2, 0.25, 1, -0.5, 3}, s = {1, 0, -2, 0.5, 1, 2, -1},
                              w = {1, 2, 3, 4, 5, 6, 7};
    const double lambda = 0.3;
    std::vector<double> x(2 * n);
    for (int i = 0; i < n; ++i) {
        x[2 * i] = y[i];
        x[2 * i + 1] = s[i];
    }
    std::vector<double> want(n);
    double quotient = 0.0;
    for (int i = 0; i < n; ++i) {
        double kx = 0.0;
        for (int j = 0; j < 2 * n; ++j)
            kx += k[2 * i][j] * x[j];
        // The expected gradient is the value row of K*x less lambda * w. The quotient sums y times
        // the same K*x, but subtracts lambda * y * y, without w.
        want[i] = kx - lambda * w[i];
        quotient += y[i] * kx - lambda * y[i] * y[i];
    }
    // Knots 1 and 4 are fixed, so their gradient entries must keep the filler 99.
    std::vector<int> fixed = {0, 1, 0, 0, 1, 0, 0};
    std::vector<double> g(n, 99.0);
    KpValueGradient(n, fixed.data(), g.data(), w.data(), y.data(), s.data(), lambda, kyy.get(),
                    kys.get());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(g[i], fixed[i] ? 99.0 : want[i], 1e-9) << i;
    // Refilled because the second function takes no flags and has to write every entry.
    std::fill(g.begin(), g.end(), 99.0);
    EXPECT_NEAR(KpValueGradientAndQuotient(n, g.data(), w.data(), y.data(), s.data(), lambda,
                                           kyy.get(), kys.get()),
                quotient, 1e-9);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(g[i], want[i], 1e-9) << i;

    // A straight line has no bending energy: only the lambda term is left.
    std::vector<double> line(n), slopes(n, 0.75);
    for (int i = 0; i < n; ++i)
        line[i] = 2 + 0.75 * kKnotTimes[i];
    // lambda is 0 here, so the gradient and the quotient must both vanish.
    double q = KpValueGradientAndQuotient(n, g.data(), w.data(), line.data(), slopes.data(), 0.0,
                                          kyy.get(), kys.get());
    EXPECT_NEAR(q, 0.0, 1e-9);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(g[i], 0.0, 1e-9) << i;
}

// ---- Normalising into a band ----

TEST(NormaliseToBandTest, MapsTheResidualsOntoTheBandAndBack) {
    // Residuals from the line 1 + 0.5 t: 0, -2, 4, 1, 2.5.
    const std::vector<double> t = {0, 1, 2, 3, 4}, r = {0, -2, 4, 1, 2.5};
    // The residuals run from -2 to 4, so the half width q is 3 and the middle m is 1. Each u is (r
    // - 1) / 3, and the ratio is 0.3 / 3 = 0.1. The targets are u shrunk by 1 - 0.1: 0.9 for the
    // top sample, which gets flag -1, and -0.9 for the bottom one, which gets flag 1.
    std::vector<double> y(5);
    for (int i = 0; i < 5; ++i)
        y[i] = 1 + 0.5 * t[i] + r[i];
    std::vector<int> flags(5, 7);
    std::vector<double> u(5), targets(5);
    double ratio = 0, q = 0, m = 0;
    KpNormaliseToBand(5, y.data(), flags.data(), u.data(), targets.data(), &ratio, 0.3, 1, 0.5, &q,
                      &m, t.data());
    EXPECT_DOUBLE_EQ(q, 3);
    EXPECT_DOUBLE_EQ(m, 1);
    EXPECT_DOUBLE_EQ(ratio, 0.1);
    const std::vector<double> wantU = {-1.0 / 3, -1, 1, 0, 0.5};
    const std::vector<int> wantFlags = {0, 1, -1, 0, 0};
    const std::vector<double> wantTargets = {-0.3, -0.9, 0.9, 0, 0.45};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(u[i], wantU[i], 1e-15) << i;
        EXPECT_EQ(flags[i], wantFlags[i]) << i;
        EXPECT_NEAR(targets[i], wantTargets[i], 1e-15) << i;
    }
    // The way back gives the samples again; slopes come back on the line's slope.
    std::vector<double> again(u), slopes = {0, 1, 0, -1, 0};
    KpDenormalise(5, u.data(), again.data(), slopes.data(), t.data(), 1, q, m, 0.5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(u[i], y[i], 1e-12) << i;
        EXPECT_NEAR(again[i], y[i], 1e-12) << i;
    }
    EXPECT_EQ(slopes[1], 3.5);
    EXPECT_EQ(slopes[3], -2.5);
}

TEST(NormaliseToBandTest, SamplesOnTheLineMapToTheMiddleWithoutDividingByZero) {
    // All residuals are 0, so the half width is 0 as well. The ratio must then be set to 0 instead
    // of 0.3 / 0, and the flags, filled with 7, must still be cleared.
    const std::vector<double> t = {0, 1, 2}, y = {1, 1.5, 2};
    std::vector<int> flags(3, 7);
    std::vector<double> u(3), targets(3);
    double ratio = -1, q = -1, m = -1;
    KpNormaliseToBand(3, y.data(), flags.data(), u.data(), targets.data(), &ratio, 0.3, 1, 0.5, &q,
                      &m, t.data());
    EXPECT_EQ(q, 0.0);
    EXPECT_EQ(ratio, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u[i], 0.0);
        EXPECT_EQ(targets[i], 0.0);
        EXPECT_EQ(flags[i], 0);
    }
}
