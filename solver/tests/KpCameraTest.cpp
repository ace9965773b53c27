// The solver camera and the closed-form ray geometry of the triangulation.
#include "solver/KpCamera.h"

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "CameraFixtures.h"
#include "solver/KpDenseMatrix.h"

namespace {

// Compares each component by itself with an absolute tolerance. A tolerance of 0.0 demands equal
// values, which the degenerate-ray test uses to show that an output was not written.
void expectNear(const KpPosVector& a, const KpPosVector& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The direction is taken by value and scaled to unit length, so callers may pass any difference of
// points, such as meet minus an origin. plainLeastSquares relies on that length: its projection
// holds only for unit directions.
KpImage_t ray(double w, KpPosVector o, KpPosVector d) {
    d.normalize();
    KpImage_t r;
    r.weight = w;
    r.origin = o;
    r.direction = d;
    return r;
}

KpCamera pinhole(const KpPosVector& focal, const KpPosVector& target, const KhLensDistortion& lens,
                 double pixels = 800.0) {
    // The lens is handed to the camera apart from the eleven coefficients, so one pose can be
    // tested with and without distortion.
    double l[11];
    pinholeDlt(focal, target, pixels, l);
    return KpCamera(l, lens);
}

TEST(KpCameraTest, PinholeCameraGeometryAndReport) {
    KpPosVector focal(4, -3, 1.5), target(0, 0, 1);
    KpCamera cam = pinhole(focal, target, KhLensDistortion());
    ASSERT_TRUE(cam.isValid());
    expectNear(cam.focalPoint, focal, 1e-9);
    double x, y;
    cam.project(cam.imageCenter, x, y);
    EXPECT_NEAR(x, 256.0, 1e-9);
    EXPECT_NEAR(y, 256.0, 1e-9);
    // Depth is 0 at the focal point and 1 at the image centre, so a positive depth puts the target
    // on the same side of the focal point as the image.
    EXPECT_NEAR(cam.depth(cam.imageCenter), 1.0, 1e-12);
    EXPECT_NEAR(cam.depth(focal), 0.0, 1e-12);
    EXPECT_GT(cam.depth(target), 0.0);
    KpImage_t r = cam.castRay(256.0, 256.0);
    // castRay returns a unit direction, while the camera's axis may have another length, so a
    // normalised copy is compared.
    KpPosVector axis = cam.axis;
    axis.normalize();
    expectNear(r.direction, axis, 1e-12);
    expectNear(r.origin, focal, 1e-12);
    EXPECT_EQ(r.weight, 1.0);
    // The aim point lies on the axis, a point above it lands above the image centre.
    cam.project(target, x, y);
    EXPECT_NEAR(x, 256.0, 1e-9);
    EXPECT_NEAR(y, 256.0, 1e-9);
    cam.project(target + KpPosVector(0, 0, 0.1), x, y);
    EXPECT_LT(y, 256.0);

    std::ostringstream report;
    cam.printOn(report);
    std::string text = report.str();
    EXPECT_NE(text.find("   Focal point\n"), std::string::npos);
    EXPECT_NE(text.find("   Per Y Pixel Sensitivity\n"), std::string::npos);
    EXPECT_NE(text.find("A 1 pixel shift in the camera y direction corresponds to a movement\nof "),
              std::string::npos);
    EXPECT_NE(text.find("Orthogonality Parameter = 90\n"), std::string::npos) << text;
}

// Points at three distances along each cast ray are projected back and must all land on the
// starting pixel, because the distance along a ray does not change its image. With the second
// lens, castRay and project must also treat the distortion as inverses of each other.
TEST(KpCameraTest, CastThenProjectGivesThePixelBack) {
    KhLensDistortion lenses[2] = {KhLensDistortion(), KhLensDistortion(2e-7f)};
    const double pixels[][2] = {{256, 256}, {10, 20}, {500, 430}, {300.25, 100.5}, {40, 400}};
    for (const KhLensDistortion& lens : lenses) {
        KpCamera cam = pinhole(KpPosVector(-2, 5, 2), KpPosVector(0.5, 0, 0.8), lens);
        for (const auto& p : pixels) {
            KpImage_t r = cam.castRay(p[0], p[1]);
            EXPECT_NEAR(r.direction.length(), 1.0, 1e-12);
            for (double t : {0.5, 3.0, 20.0}) {
                double x, y;
                cam.project(r.origin + r.direction * t, x, y);
                EXPECT_NEAR(x, p[0], 1e-3) << "k1 " << lens.k1 << " t " << t;
                EXPECT_NEAR(y, p[1], 1e-3) << "k1 " << lens.k1 << " t " << t;
            }
        }
    }
}

TEST(KpCameraTest, SingularParametersMakeAnInvalidCamera) {
    const double zero[11] = {};
    EXPECT_FALSE(KpCamera(zero, KhLensDistortion()).isValid());
    double l[11];
    pinholeDlt(KpPosVector(0, -5, 1), KpPosVector(0, 0, 1), 600.0, l);
    // Every space point now gets equal x and y, so all images fall on one diagonal line and the
    // parameters no longer fix a ray for each pixel.
    for (int i = 4; i < 8; ++i)
        l[i] = l[i - 4]; // image y copies image x: no pixel frame
    EXPECT_FALSE(KpCamera(l, KhLensDistortion()).isValid());
}

TEST(KpRayGeometryTest, TwoWeightedRays) {
    // One line is the x axis, the other runs along y at height 2, so their shortest link lies on
    // the z axis. The weighted mean height is (1*0 + 3*2) / 4 = 1.5. The squared gap is 2*2 = 4,
    // and the weighted error is 1*1.5*1.5 + 3*0.5*0.5 = 3.
    KpImage_t r1 = ray(1, {0, 0, 0}, {1, 0, 0});
    KpImage_t r2 = ray(3, {0, 0, 2}, {0, 1, 0});
    KpPosVector p(9, 9, 9);
    ASSERT_TRUE(KpClosestPoint(p, r1, r2));
    expectNear(p, {0, 0, 1.5}, 1e-15);
    EXPECT_DOUBLE_EQ(KpRayGapSquared(r1, r2), 4.0);
    EXPECT_DOUBLE_EQ(KpWeightedRayGapSquared(r1, r2), 3.0);
    double error = 0;
    ASSERT_TRUE(KpTriangulateWithError(r1, r2, p, error));
    EXPECT_DOUBLE_EQ(error, 3.0);
    KpImage_t both[2] = {r1, r2};
    KpPosVector q;
    ASSERT_TRUE(KpClosestPoint(q, both, 2));
    // Exact comparison on purpose: the array form must return the same doubles as the form for two
    // rays.
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);
    // The ray is the x axis, so the point's x does not count: 1*1 + 2*2 = 5.
    EXPECT_DOUBLE_EQ(KpRayDistanceSquared(r1, {3, 1, 2}), 5.0);
}

TEST(KpRayGeometryTest, RaysThroughOnePointGiveItWithZeroError) {
    KpPosVector meet(1, -2, 0.5);
    const double weights[][4] = {{1, 1, 1, 1}, {0.1, 5, 2, 7}, {3, 0.5, 0.5, 1}};
    for (const auto& w : weights) {
        KpImage_t r[4] = {ray(w[0], {5, 0, 0}, meet - KpPosVector(5, 0, 0)),
                          ray(w[1], {0, 4, 1}, meet - KpPosVector(0, 4, 1)),
                          ray(w[2], {-3, -3, 3}, meet - KpPosVector(-3, -3, 3)),
                          ray(w[3], {2, 2, -4}, meet - KpPosVector(2, 2, -4))};
        KpPosVector p;
        // A start value of -1 cannot pass for the expected zero, so the call has to write the
        // error.
        double error = -1;
        ASSERT_TRUE(KpTriangulateWithError(r[0], r[1], r[2], p, error));
        expectNear(p, meet, 1e-12);
        EXPECT_NEAR(error, 0.0, 1e-20);
        ASSERT_TRUE(KpTriangulateWithError(r[0], r[1], r[2], r[3], p, error));
        expectNear(p, meet, 1e-12);
        EXPECT_NEAR(KpTriangulateWithError(r[0], r[1], r[2], r[3]), 0.0, 1e-20);
    }
}

// The nearest point by a plain solve of the normal equations with the general inversion.
KpPosVector plainLeastSquares(const std::vector<KpImage_t>& rays) {
    // Setting the gradient of the weighted squared distances to zero gives a * x = b, where a sums
    // w*P and b sums w*P*o over the rays. P removes the part of a vector along the ray.
    double a[9] = {}, b[3] = {};
    for (const KpImage_t& r : rays) {
        const double u[3] = {r.direction.x, r.direction.y, r.direction.z};
        const double o[3] = {r.origin.x, r.origin.y, r.origin.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Entry (i, j) of the identity minus u*u^T. For u = (1, 0, 0) this is diag(0, 1,
                // 1): only the offset across the ray is left.
                double p = (i == j ? 1.0 : 0.0) - u[i] * u[j];
                a[3 * i + j] += r.weight * p;
                b[i] += r.weight * p * o[j];
            }
    }
    // The inversion takes an array of row pointers, so these point into the flat matrix. The
    // inverse it returns must be handed back through KpFreeRows with the same order.
    double* rows[3] = {a, a + 3, a + 6};
    double** inv = KpInvertFullPivot(rows, 3);
    KpPosVector x(0, 0, 0);
    double* out[3] = {&x.x, &x.y, &x.z};
    for (int i = 0; i < 3; ++i)
        *out[i] = inv[i][0] * b[0] + inv[i][1] * b[1] + inv[i][2] * b[2];
    KpFreeRows(inv, 3);
    return x;
}

TEST(KpRayGeometryTest, EveryCountAgreesWithAPlainLeastSquaresSolve) {
    // The fixed seed repeats the same rays on each run of one build. Other compilers may draw
    // other rays, since the order in which the arguments of ray() are evaluated is not fixed.
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-3.0, 3.0), w(0.2, 4.0);
    for (int n : {2, 3, 4, 5, 9}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<KpImage_t> rays;
            for (int i = 0; i < n; ++i)
                rays.push_back(ray(w(gen), {u(gen), u(gen), u(gen)}, {u(gen), u(gen), u(gen)}));
            KpPosVector expected = plainLeastSquares(rays);
            KpPosVector p;
            ASSERT_TRUE(KpClosestPoint(p, rays.data(), n));
            expectNear(p, expected, 1e-8);
            // Stays true for 5 and 9 rays, which have no form with separate arguments here; p then
            // still holds the result of the array form.
            bool solved = true;
            if (n == 2)
                solved = KpClosestPoint(p, rays[0], rays[1]);
            else if (n == 3)
                solved = KpClosestPoint(p, rays[0], rays[1], rays[2]);
            else if (n == 4)
                solved = KpClosestPoint(p, rays[0], rays[1], rays[2], rays[3]);
            ASSERT_TRUE(solved);
            expectNear(p, expected, 1e-8);
            if (n == 3 || n == 4) {
                double error = 0, direct = 0;
                for (const KpImage_t& r : rays)
                    direct += r.weight * KpRayDistanceSquared(r, expected);
                bool solvedWithError =
                    n == 3 ? KpTriangulateWithError(rays[0], rays[1], rays[2], p, error)
                           : KpTriangulateWithError(rays[0], rays[1], rays[2], rays[3], p, error);
                ASSERT_TRUE(solvedWithError);
                // The bound is absolute for small errors and relative for large ones.
                EXPECT_NEAR(error, direct, 1e-8 * (1 + direct));
            }
        }
    }
}

TEST(KpRayGeometryTest, DegenerateRaysGiveNoPointAndLeaveTheOutputAlone) {
    KpImage_t a = ray(1, {0, 0, 0}, {1, 0, 0});
    // Opposite direction, yet still parallel to a. The offset (0, 3, 4) is perpendicular to both,
    // so the lines are 5 apart.
    KpImage_t b = ray(1, {0, 3, 4}, {-1, 0, 0});
    KpImage_t c = ray(1, {0, -1, 0}, {1, 0, 0});
    // In exact arithmetic this line meets a about 1e9 units away, but the squared sine of the
    // angle, 1e-18, vanishes beside 1 in a double. It has to be refused like a truly parallel ray.
    KpImage_t nearlyParallel = ray(1, {0, 1, 0}, {1, 1e-9, 0});
    // The directions are perpendicular, so the zero weights alone make this pair unsolvable.
    KpImage_t zeroWeight[2] = {ray(0, {0, 0, 0}, {1, 0, 0}), ray(0, {0, 1, 0}, {0, 0, 1})};
    const KpPosVector untouched(7, 7, 7);
    KpPosVector p = untouched;
    double error = 42;
    EXPECT_FALSE(KpClosestPoint(p, a, b));
    EXPECT_FALSE(KpClosestPoint(p, a, nearlyParallel));
    EXPECT_FALSE(KpTriangulateWithError(a, b, p, error));
    EXPECT_FALSE(KpClosestPoint(p, a, b, c));
    EXPECT_FALSE(KpTriangulateWithError(a, b, c, p, error));
    // These forms return the error itself and have no flag, so -1, which no sum of squares can
    // reach, marks the failure.
    EXPECT_EQ(KpTriangulateWithError(a, b, c), -1.0);
    EXPECT_EQ(KpTriangulateWithError(a, b, c, a), -1.0);
    EXPECT_FALSE(KpClosestPoint(p, zeroWeight, 2));
    KpImage_t three[3] = {a, b, c};
    EXPECT_FALSE(KpClosestPoint(p, three, 3));
    EXPECT_FALSE(KpClosestPoint(p, three, 1));
    EXPECT_FALSE(KpClosestPoint(p, three, 0));
    expectNear(p, untouched, 0.0);
    EXPECT_EQ(error, 42);
    // Parallel lines still have a finite gap: their distance.
    EXPECT_DOUBLE_EQ(KpRayGapSquared(a, b), 25.0);
    // With both weights 1, the best point lies midway: 2.5*2.5 + 2.5*2.5 = 12.5.
    EXPECT_DOUBLE_EQ(KpWeightedRayGapSquared(a, b), 12.5);
}

} // namespace
