// Smoothest-curve slopes, band factorisation with its check, and the line fit.
#include "solver/KpCurveFit.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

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
    KpSplineAllocate(n + 2);
    std::vector<double> slopes(n, 99.0);
    KpNaturalSplineSlopes(n, c.times.data(), c.values.data(), slopes.data());
    KpSplineRelease(n + 2);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(slopes[i], c.slopes[i], 1e-9) << "knot " << i;
}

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
    a.data[3][2] += 1e-6; // entry (3, 5)
    testing::internal::CaptureStderr();
    KpBandedCheck(n, w, a.get(), f.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Off diagonal evaluation error, row 3, column 5\n");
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
    a.data[0] = {1, 1, 0};
    a.data[1] = {1.0 + 1e-13, 0, 0};
    a.data[2] = {5, 1, 0};
    a.data[3] = {2, 0, 0};
    Rows f(n, w);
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
