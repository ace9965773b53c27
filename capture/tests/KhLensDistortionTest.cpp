// Lens distortion in both directions, and image regions with their pixel mapping and order.
#include "capture/KhLensDistortion.h"
#include "capture/KhImageRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/KtRandom.h"

namespace {

TEST(KhLensDistortion, IdentityLensLeavesPointsUnchangedBothWays) {
    KhLensDistortion lens;
    for (float x : {0.0f, 100.25f, 256.0f, 511.0f})
        for (float y : {0.0f, 37.5f, 439.0f}) {
            // Both functions change their arguments in place, so each direction gets its own copy
            // of the point.
            float ux = x, uy = y, dx = x, dy = y;
            KhLensDistortion::undistort(ux, uy, lens);
            KhLensDistortion::distort(dx, dy, lens);
            // Exact equality, without a tolerance: with a default lens neither direction may add
            // even a rounding error.
            EXPECT_EQ(x, ux);
            EXPECT_EQ(y, uy);
            EXPECT_EQ(x, dx);
            EXPECT_EQ(y, dy);
        }
}

TEST(KhLensDistortion, SingleCoefficientMeasuresRadiusInImageUnits) {
    // The lone argument is k1; the centre stays at 256 and the scale at 1, so radii are measured
    // in pixels.
    KhLensDistortion lens(0.001f);
    EXPECT_EQ(256.0f, lens.cx);
    EXPECT_EQ(1.0f, lens.sy);
    // The point lies 10 to the right of the centre, so r squared is 100 and 10 * (1 + 0.001 * 100)
    // = 11, which puts x at 267. On the centre line y has nothing to scale and stays 256.
    double x = 266, y = 256;
    KhLensDistortion::undistort(x, y, lens);
    EXPECT_NEAR(267.0, x, 1e-6);
    EXPECT_NEAR(256.0, y, 1e-12);
}

TEST(KhLensDistortion, TangentialTermsUseTheUnchangedCoordinates) {
    KhLensDistortion lens;
    lens.p1 = 0.001f;
    lens.p2 = 0.002f;
    // Here xy = -100, r squared = 200 and 2x squared = 2y squared = 200. x becomes 266 - 0.2 + 0.8
    // = 266.6 and y becomes 246 - 0.4 + 0.4 = 246. Using the new x while working out y would give
    // another y.
    double x = 266, y = 246; // normalised (10, -10)
    KhLensDistortion::undistort(x, y, lens);
    // Float literals widened to double carry the same rounding as the lens fields, which the
    // tolerance of 1e-9 needs.
    const double p1 = 0.001f, p2 = 0.002f;
    EXPECT_NEAR(256 + 10 + 2 * p1 * -100 + p2 * (200 + 200), x, 1e-9);
    EXPECT_NEAR(256 - 10 + 2 * p2 * -100 + p1 * (200 + 200), y, 1e-9);
}

// Undistorting the distorted point gives the point back over the whole frame.
TEST(KhLensDistortion, DistortInvertsUndistortOverTheFrame) {
    struct Case {
        const char* name;
        KhLensDistortion lens;
        double tolerance;
    };
    // With a scale of 1 the radius is in pixels: at the corner (0, 0) r squared is 131072, so even
    // this tiny k1 changes the offset by about 13 percent.
    KhLensDistortion small(0.000001f);
    // The centre and scales differ between x and y, so mixing up the two axes would show.
    KhLensDistortion scaled(0.05f);
    scaled.k2 = -0.01f;
    scaled.p1 = 0.002f;
    scaled.p2 = -0.001f;
    scaled.cx = 250;
    scaled.cy = 260;
    scaled.sx = 600;
    scaled.sy = 580;
    for (const Case& c : {Case{"small", small, 0.001}, Case{"scaled", scaled, 0.001}}) {
        for (double x = 0; x <= 512; x += 32)
            for (double y = 0; y <= 440; y += 40) {
                // distort runs first and undistort must lead back to the start. The tolerance is
                // needed because distort works by iteration.
                double dx = x, dy = y;
                KhLensDistortion::distort(dx, dy, c.lens);
                KhLensDistortion::undistort(dx, dy, c.lens);
                EXPECT_NEAR(x, dx, c.tolerance) << c.name << " at " << x << ", " << y;
                EXPECT_NEAR(y, dy, c.tolerance) << c.name << " at " << x << ", " << y;
            }
    }
}

TEST(KhLensDistortion, DistortLeavesPointsThatLeaveTheRangeUnchanged) {
    // Both coordinates must come back exactly as given, not as the last iterate reached.
    KhLensDistortion lens(0.5f); // strong: iterates run away far from the centre
    for (float x : {1000.0f, 900.0f, -400.0f}) {
        float dx = x, dy = 10.0f;
        KhLensDistortion::distort(dx, dy, lens);
        EXPECT_EQ(x, dx);
        EXPECT_EQ(10.0f, dy);
    }
    // The double overload has to keep the same rule as the float one.
    double dx = 1000, dy = 10;
    KhLensDistortion::distort(dx, dy, lens);
    EXPECT_EQ(1000.0, dx);
}

TEST(KhLensDistortion, RandomizeDrawsEveryValueInItsInterval) {
    // A fixed seed gives the same 200 lenses on each run, so a failure can be repeated.
    KtSeedRandom(7);
    for (int i = 0; i < 200; ++i) {
        KhLensDistortion l;
        l.randomize();
        // The intervals are half open: the lower end may be drawn, the upper may not.
        EXPECT_TRUE(l.k1 >= -0.25f && l.k1 < 0.25f);
        EXPECT_TRUE(l.k3 >= -0.1f && l.k3 < 0.1f);
        EXPECT_TRUE(l.p2 >= -0.01f && l.p2 < 0.01f);
        EXPECT_TRUE(l.cx >= 246.0f && l.cx < 266.0f);
        EXPECT_TRUE(l.sy >= 250.0f && l.sy < 1000.0f);
    }
}

TEST(KhImageRegion, RegionOfAnImageMapsFramePointsToPixels) {
    // Pixel centres lie on whole numbers, so the image reaches half a pixel beyond them on each
    // side. For x = 100: (100 + 0.5) / 512 * 512 - 0.5 = 100.
    KhImageRegion r = KhImageRegion::forImageSize(512, 440);
    EXPECT_EQ(-0.5f, r.left);
    EXPECT_EQ(511.5f, r.right);
    EXPECT_EQ(-0.5f, r.top);
    EXPECT_EQ(439.5f, r.bottom);
    KtPoint2D p = r.toPixel(100, 50, 512, 440);
    EXPECT_FLOAT_EQ(100.0f, p.x);
    EXPECT_FLOAT_EQ(50.0f, p.y);

    KhImageRegion half = KhImageRegion::forImageSize(256, 220);
    for (int i : {0, 17, 255}) {
        // In a half-size image pixel 17 answers to frame coordinate 34. For i = 255 the frame y is
        // 510, beyond 440, and still maps to 255: toPixel does not clamp.
        KtPoint2D q = half.toPixel(512.0f * i / 256, 440.0f * i / 220, 256, 220);
        EXPECT_NEAR(i, q.x, 1e-3);
        EXPECT_NEAR(i, q.y, 1e-3);
        KtPoint2D back = half.fromPixel(q.x, q.y, 256, 220);
        EXPECT_NEAR(512.0f * i / 256, back.x, 1e-3);
    }
    // The edges of the region land on the outer edges of the image, -0.5 and 640 - 0.5, not on the
    // centres of the outer pixels.
    KhImageRegion whole(0, 512, 0, 440);
    EXPECT_FLOAT_EQ(-0.5f, whole.toPixel(0, 0, 640, 480).x);
    EXPECT_FLOAT_EQ(639.5f, whole.toPixel(512, 0, 640, 480).x);
}

TEST(KhImageRegion, NullEqualityAndOrder) {
    KhImageRegion r;
    EXPECT_TRUE(r.isNull());
    // Negative zero compares equal to zero, so the region still counts as null.
    r.bottom = -0.0f;
    EXPECT_TRUE(r.isNull());
    r.top = 1;
    EXPECT_FALSE(r.isNull());
    r.clear();
    EXPECT_TRUE(r.isNull());
    // NaN is unequal to everything, itself included, so such a region is neither null nor equal to
    // itself.
    r.left = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(r.isNull());
    EXPECT_FALSE(r == r);
    EXPECT_TRUE(r != r);

    // The two differ in bottom alone, which therefore has to take part in the order.
    KhImageRegion a(0, 512, 0, 400), b(0, 512, 0, 440);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == KhImageRegion(0, 512, 0, 400));
    // The smaller left decides, although right and top are larger than those of a.
    EXPECT_TRUE(KhImageRegion(-1, 600, 9, 9) < a);
    EXPECT_EQ(512.0f, KhImageRegion::defaultRegion().bottom);
}

TEST(KhImageRegion, ValidImagePointBounds) {
    // Both limits belong to the range: 256 units of margin on either side of a 512 frame.
    EXPECT_TRUE(KhIsValidImagePoint(-256, 768));
    EXPECT_TRUE(KhIsValidImagePoint(0, 0));
    EXPECT_FALSE(KhIsValidImagePoint(768.5f, 0));
    EXPECT_FALSE(KhIsValidImagePoint(0, -256.5f));
    // A comparison with NaN is false, so the check must be written to accept what lies inside, not
    // to reject what lies outside.
    EXPECT_FALSE(KhIsValidImagePoint(std::nanf(""), 0));
}

} // namespace
