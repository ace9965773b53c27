// Tests of re-orthonormalisation, rotation vectors, Euler angle continuity,
// axis restriction and the angle helpers.
#include "math/KtRotationUtil.h"

#include "math/KtCoordSystem.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

using mathtest::kOrders;
using mathtest::kPi;

namespace {

using mathtest::expectMatrixNear;

// Largest deviation of R R^T from the identity.
float orthonormalityError(const KtMatrix3& r) {
    // The copy is transposed so that r stays untouched. Diagonal entries of the product hold
    // squared row lengths, compared with 1, and the others hold dot products of row pairs,
    // compared with 0. A uniform scale of 1.01 gives 1.0201 on the diagonal and so an error of
    // 0.0201. A mirrored matrix also scores zero, so this measure alone does not prove a rotation.
    KtMatrix3 t = r, p;
    t.transpose();
    KtMatrix3Multiply(p, r, t);
    float worst = 0;
    for (int k = 0; k < 9; ++k) {
        worst = std::max(worst, std::fabs(p.m[k] - KtIdentityMatrix3.m[k]));
    }
    return worst;
}

// Going through Euler angles gives a matrix that is orthonormal up to float rounding, which the
// repair tests need as their known target.
KtMatrix3 randomRotation(mathtest::Random& rnd) {
    KtMatrix3 r;
    KtEulerToMatrix3(r, rnd.point(kPi), kOrders[0]);
    return r;
}

// Each of the nine elements moves on its own, so the result is both scaled and skewed. With an
// amount of 0.01 the squared length of a row can be off by about 0.035.
KtMatrix3 perturbed(mathtest::Random& rnd, const KtMatrix3& r, float amount) {
    KtMatrix3 p = r;
    for (float& e : p.m) {
        e += rnd.uniform(-amount, amount);
    }
    return p;
}

// The turn about a unit axis, written out with Rodrigues' formula.
KtMatrix3 axisAngleReference(const KtPoint& u, float angle) {
    // Points are row vectors, so row i is the image of basis vector i. For a quarter turn about z,
    // the x axis has dot product 0 and cross product (0, 1, 0), which makes row 0 equal to (0, 1,
    // 0). The axis must have unit length, or the dot product term is no projection.
    const KtPoint e[3] = {KtPoint(1, 0, 0), KtPoint(0, 1, 0), KtPoint(0, 0, 1)};
    KtMatrix3 r;
    for (int row = 0; row < 3; ++row) {
        const KtPoint p = e[row];
        const double c = std::cos(double(angle)), s = std::sin(double(angle));
        const double k = u.x * p.x + u.y * p.y + u.z * p.z;
        const KtPoint cr(u.y * p.z - u.z * p.y, u.z * p.x - u.x * p.z, u.x * p.y - u.y * p.x);
        r(row, 0) = float(p.x * c + cr.x * s + u.x * k * (1 - c));
        r(row, 1) = float(p.y * c + cr.y * s + u.y * k * (1 - c));
        r(row, 2) = float(p.z * c + cr.z * s + u.z * k * (1 - c));
    }
    return r;
}

// The continuity mode is a setting that outlives a single call. Saving it before and restoring it
// after each test keeps a mode chosen here from changing later results, even when a failed
// assertion ends the test early.
class ContinuityMode : public ::testing::Test {
protected:
    void SetUp() override { saved_ = KtEulerContinuityMode(); }
    void TearDown() override { KtSetEulerContinuityMode(saved_); }

private:
    int saved_ = 1;
};

TEST(KtRotationUtilTest, OrthonormalizeRepairsNearlyOrthonormalMatrices) {
    KtMatrix3 scaled;
    scaled.setScaledIdentity(1.01f);
    scaled.orthonormalize();
    expectMatrixNear(scaled, KtIdentityMatrix3, 1e-6f);

    mathtest::Random rnd(51);
    for (int n = 0; n < 200; ++n) {
        const KtMatrix3 r = randomRotation(rnd);
        // The second variable is copied from the first before either is repaired, so both methods
        // start from the same disturbed matrix.
        KtMatrix3 series = perturbed(rnd, r, 0.01f), averaged = series;
        series.orthonormalize();
        EXPECT_LT(orthonormalityError(series), 2e-6f);
        // Being orthonormal is not enough: the result must also still be the rotation it came
        // from. The bound allows three times the largest change made to an element.
        expectMatrixNear(series, r, 0.03f);
        averaged.orthonormalizeByAveraging();
        EXPECT_LT(orthonormalityError(averaged), 1e-4f);
        expectMatrixNear(averaged, r, 0.03f);
    }
    // A rotation stays as it is.
    const KtMatrix3 r = randomRotation(rnd);
    KtMatrix3 same = r, sameAveraged = r;
    same.orthonormalize();
    sameAveraged.orthonormalizeByAveraging();
    expectMatrixNear(same, r, 1e-6f);
    expectMatrixNear(sameAveraged, r, 1e-6f);
}

TEST(KtRotationUtilTest, CoordSystemOrthonormalizeKeepsTheTranslation) {
    mathtest::Random rnd(52);
    KtCoordSystem c;
    c.set(perturbed(rnd, randomRotation(rnd), 0.01f), KtPoint(1, 2, 3));
    // This element belongs to neither the rotation nor the translation. The odd value shows that
    // the repair writes back the 3x3 part alone and does not reset the rest of the matrix.
    c.m[3] = 0.25f;
    c.orthonormalize();
    KtMatrix3 r;
    c.getRotation(r);
    EXPECT_LT(orthonormalityError(r), 2e-6f);
    EXPECT_EQ(c.m[3], 0.25f);
    EXPECT_EQ(c.translation().y, 2);
    EXPECT_EQ(c.m[15], 1);
}

TEST(KtRotationUtilTest, RotationVectorsAndMatrices) {
    KtMatrix3 r;
    // A zero vector has no direction to normalise, so it needs its own path to the exact identity.
    KtRotationVectorToMatrix3(r, KtPoint(0, 0, 0));
    EXPECT_EQ(r, KtIdentityMatrix3);
    KtRotationVectorToMatrix3(r, KtPoint(0, 0, kPi / 2));
    expectMatrixNear(r, KtMatrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-6f);
    KtPoint v;
    KtMatrix3ToRotationVector(r, v);
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    EXPECT_NEAR(v.z, kPi / 2, 1e-6f);

    mathtest::Random rnd(53);
    for (int n = 0; n < 300; ++n) {
        const KtPoint u = rnd.unitVector();
        // The limit stays below pi so that the way back has one answer. A negative angle gives a
        // vector of length |angle| pointing against u, which describes the same turn.
        const float angle = rnd.uniform(-3.1f, 3.1f);
        const KtPoint vector(u.x * angle, u.y * angle, u.z * angle);
        KtRotationVectorToMatrix3(r, vector);
        expectMatrixNear(r, axisAngleReference(u, angle), 2e-6f);
        KtMatrix3ToRotationVector(r, v);
        // Opposite vectors of length pi name one rotation; stay clear of them.
        EXPECT_NEAR(v.x, vector.x, 2e-4f);
        EXPECT_NEAR(v.y, vector.y, 2e-4f);
        EXPECT_NEAR(v.z, vector.z, 2e-4f);
    }
}

TEST(KtRotationUtilTest, SmallTurnGivesTwiceTheQuaternionVector) {
    KtMatrix3 r;
    // For this angle the quaternion's vector part is sin(0.00075), and twice that differs from
    // 0.0015 by about 1.4e-10, far inside the tolerance.
    KtRotationVectorToMatrix3(r, KtPoint(0.0015f, 0, 0));
    KtPoint v;
    KtMatrix3ToRotationVector(r, v);
    EXPECT_NEAR(v.x, 0.0015f, 1e-6f);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
}

TEST_F(ContinuityMode, DocumentedChoices) {
    const int xyz[3] = {1, 2, 3};
    // With three different axes, angles (x, y, z) and (x + pi, pi - y, z + pi) give the same
    // rotation, and whole turns may be added to each. In the last row the new set costs 9 + 7.29 +
    // 9 = 25.29 against the previous one, the other set about 0.042, so least squares switches.
    const struct {
        int mode;
        float previous[3], next[3], expected[3];
    } cases[] = {
        // A whole turn up: -3.1 + 2 pi.
        {KtEulerCosineSign, {3.1f, 0, 0}, {-3.1f, 0, 0}, {3.1831853f, 0, 0}},
        {KtEulerLeastSquares, {3.1f, 0, 0}, {-3.1f, 0, 0}, {3.1831853f, 0, 0}},
        // N costs 7.84, the other set about 19.74.
        {KtEulerLeastSquares, {0, 3.0f, 0}, {0, 0.2f, 0}, {0, 0.2f, 0}},
        // The cosine sign of the middle angle flips: the other set.
        {KtEulerCosineSign, {0, 3.0f, 0}, {0, 0.2f, 0}, {kPi, kPi - 0.2f, kPi}},
        {KtEulerLeastSquares, {3.0f, 2.9f, 3.0f}, {0, 0.2f, 0}, {kPi, kPi - 0.2f, kPi}},
    };
    for (const auto& c : cases) {
        float out[3];
        KtNearestEulerAngles(out, c.previous, c.next, xyz, c.mode);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[k], c.expected[k], 1e-5f) << "mode " << c.mode << " angle " << k;
        }
        KtSetEulerContinuityMode(c.mode);
        // Here the output array is also the input array, so the function must have read the new
        // angles before it overwrites them. This call passes no mode and therefore depends on the
        // one stored just above.
        float alias[3] = {c.next[0], c.next[1], c.next[2]};
        KtNearestEulerAngles(alias, c.previous, alias, xyz);
        EXPECT_EQ(alias[1], out[1]);
    }
}

TEST_F(ContinuityMode, ChosenAnglesDescribeTheSameRotationNearThePreviousSet) {
    mathtest::Random rnd(54);
    for (int mode : {KtEulerLeastSquares, KtEulerCosineSign}) {
        for (const auto& order : kOrders) {
            for (int n = 0; n < 100; ++n) {
                // The previous set is drawn with a bound of 10 rather than pi, so more than one
                // whole turn may have to be added to come near it.
                const KtPoint prev = rnd.point(10.0f), next = rnd.point(kPi);
                const float p[3] = {prev.x, prev.y, prev.z}, q[3] = {next.x, next.y, next.z};
                float out[3];
                KtNearestEulerAngles(out, p, q, order, mode);
                KtMatrix3 expected, got;
                KtEulerToMatrix3(expected, q, order);
                KtEulerToMatrix3(got, out, order);
                expectMatrixNear(got, expected, 5e-5f);
                for (int k = 0; k < 3; ++k) {
                    // Adding whole turns can bring any angle to within half a turn of its
                    // predecessor, whichever of the two sets is chosen. The small slack covers
                    // rounding.
                    EXPECT_LE(std::fabs(out[k] - p[k]), kPi + 1e-5f);
                }
            }
        }
    }
}

TEST_F(ContinuityMode, AngleCurvesOfASmoothMotionFollowTheMotion) {
    // Frame by frame the matrix angles jump by whole turns or come out as the
    // other set; the set nearest to the previous frame recovers the motion's
    // own angles. The cosine-sign strategy keeps the middle angle on one side
    // of gimbal lock, so only least squares follows a motion through it.
    const struct {
        const char* name;
        float middleBase, middleSwing;
        bool cosineSignToo;
    } motions[] = {
        {"middle near 0", 0.0f, 1.2f, true},
        {"middle beyond pi/2", 2.2f, 0.5f, true},
        {"middle crossing pi/2", 1.2f, 0.9f, false},
    };
    for (const auto& motion : motions) {
        for (int mode : {KtEulerLeastSquares, KtEulerCosineSign}) {
            // The middle angle swings over -1.2 to 1.2, 1.7 to 2.7 and 0.3 to 2.1. Only the last
            // range contains pi/2, where the cosine changes sign.
            if (mode == KtEulerCosineSign && !motion.cosineSignToo) {
                continue;
            }
            KtSetEulerContinuityMode(mode);
            for (const auto& order : kOrders) {
                SCOPED_TRACE(::testing::Message() << motion.name << " mode " << mode << " order "
                                                  << order[0] << order[1] << order[2]);
                float previous[3];
                for (int frame = 0; frame <= 400; ++frame) {
                    // Time runs from 0 to 8, so the first angle climbs from -0.5 to 9.9 and the
                    // last falls from 0.4 to -6. Both leave the range of one turn, which makes the
                    // accumulated turns matter.
                    const float t = frame * 0.02f;
                    float truth[3];
                    // Axis numbers in an order start at 1 while the angle arrays are indexed by
                    // axis from 0, hence the subtraction.
                    truth[order[0] - 1] = 1.3f * t - 0.5f;
                    truth[order[1] - 1] =
                        motion.middleBase + motion.middleSwing * std::sin(0.7f * t);
                    truth[order[2] - 1] = 0.4f - 0.8f * t;
                    // The first frame has no predecessor. Starting from the true angles fixes
                    // which set and which whole turn the search follows from then on.
                    if (frame == 0) {
                        std::copy(truth, truth + 3, previous);
                    }
                    KtMatrix3 r;
                    KtEulerToMatrix3(r, truth, order);
                    float raw[3], chosen[3];
                    KtMatrix3ToEuler(raw, order, r);
                    KtNearestEulerAngles(chosen, previous, raw, order);
                    for (int k = 0; k < 3; ++k) {
                        // A wrong choice would become the reference for the next frame, so the
                        // test stops here instead of reporting the same slip hundreds of times.
                        ASSERT_NEAR(chosen[k], truth[k], 2e-3f) << "frame " << frame;
                    }
                    std::copy(chosen, chosen + 3, previous);
                }
            }
        }
    }
}

TEST_F(ContinuityMode, UnknownModeLeavesTheOutputAlone) {
    KtSetEulerContinuityMode(7);
    EXPECT_EQ(KtEulerContinuityMode(), 7);
    const int xyz[3] = {1, 2, 3};
    const float p[3] = {0, 0, 0}, q[3] = {1, 1, 1};
    // The nines are markers: they survive only if the call returns without writing.
    float out[3] = {9, 9, 9};
    KtNearestEulerAngles(out, p, q, xyz);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[2], 9);
}

TEST_F(ContinuityMode, AnglesThatAreNotFiniteOrHugeEndTheSearch) {
    const int xyz[3] = {1, 2, 3};
    const float p[3] = {0, 0, 0};
    // Neighbouring floats near 1e30 are about 7.6e22 apart, so subtracting 2 pi changes nothing
    // and a loop stepping by turns would never end. The value 1e6 is some 159155 turns away but
    // can still be reduced.
    const float q[3] = {INFINITY, 1e30f, 1e6f};
    for (int mode : {KtEulerLeastSquares, KtEulerCosineSign}) {
        float out[3];
        KtNearestEulerAngles(out, p, q, xyz, mode);
        EXPECT_TRUE(std::isinf(out[0]) || std::isnan(out[0]));
    }
    float out[3];
    KtNearestEulerAngles(out, p, q, xyz, KtEulerLeastSquares);
    EXPECT_LE(std::fabs(out[2]), kPi + 0.01f);
}

TEST_F(ContinuityMode, ArrayForms) {
    KtArray<float> previous, next, out;
    KtArray<int> order;
    previous.resize(3, 0.0f);
    next.resize(3, 0.0f);
    order.resize(3, 0);
    order[0] = 1;
    order[1] = 2;
    order[2] = 3;
    previous[0] = 3.1f;
    next[0] = -3.1f;
    KtNearestEulerAngles(out, previous, next, order);
    ASSERT_EQ(out.count(), 3);
    EXPECT_NEAR(out[0], 3.1831853f, 1e-5f);
    // Already in application order: previous (z, y, x) against new.
    KtArray<float> inOrder;
    next[0] = 0;
    next[1] = 0.2f;
    previous[0] = 0;
    previous[1] = 3.0f;
    // This form takes no axis order and treats index 1 as the middle angle. The expected pi - 0.2
    // depends on the cosine-sign mode being in force, which this test does not set itself: least
    // squares would keep 0.2, at a cost of 7.84 against 19.74.
    KtNearestEulerAnglesInOrder(inOrder, previous, next);
    ASSERT_EQ(inOrder.count(), 3);
    EXPECT_NEAR(inOrder[1], kPi - 0.2f, 1e-5f);
}

TEST(KtRotationUtilTest, AngleHelpers) {
    // The sign has three values. The float nearest to pi/2 has a cosine of about -4e-8 and must
    // count as 0, while 0.01 past -pi/2 must already count as negative.
    const struct {
        float angle;
        int sign;
    } signs[] = {
        {0, 1},      {kPi, -1}, {1.5707964f, 0},       {-1.5707964f, 0}, {2 * kPi + 0.1f, 1},
        {-2.0f, -1}, {7.0f, 1}, {-kPi / 2 - 0.01f, -1}};
    for (const auto& s : signs) {
        EXPECT_EQ(KtCosineSign(s.angle), s.sign) << s.angle;
    }
    // The nearest turn wins, not the first one reached: from 10, the angle 0.5 + 4 pi is 3.07 away
    // and 0.5 + 2 pi is 3.22 away.
    const struct {
        float reference, angle, expected;
    } wraps[] = {{0, 7.0f, 7.0f - 2 * kPi},
                 {10.0f, 0.5f, 0.5f + 4 * kPi},
                 {-3.0f, 3.0f, 3.0f - 2 * kPi},
                 {1.0f, 1.5f, 1.5f}};
    for (const auto& w : wraps) {
        EXPECT_NEAR(KtWrapAngleNear(w.reference, w.angle), w.expected, 1e-5f);
    }
    // The sign of c picks the half circle: sine 0.5 with a negative cosine gives pi - pi/6. Sines
    // outside -1 to 1 are clamped, and the last result, 7 pi/6, is not wrapped back below pi.
    const struct {
        float s, c, expected;
    } sines[] = {{0.5f, 1, kPi / 6},
                 {0.5f, -1, 5 * kPi / 6},
                 {1.2f, 1, kPi / 2},
                 {-1.5f, 0.3f, -kPi / 2},
                 {-0.5f, -1, kPi + kPi / 6}};
    for (const auto& s : sines) {
        EXPECT_NEAR(KtAngleFromSine(s.s, s.c), s.expected, 1e-6f);
    }
    float a = 0;
    // The sine part comes before the cosine part. Swapped arguments would give -pi/4.
    KtAtan2(a, 1, -1);
    EXPECT_NEAR(a, 3 * kPi / 4, 1e-6f);
}

TEST(KtRotationUtilTest, RestrictToAxisKeepsTheTurnAboutThatAxis) {
    // Each order starts with the axis under test, so the large angle is never the middle one and
    // the decomposition below stays away from gimbal lock.
    const int axisOrders[3][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float angle : {0.5f, -2.0f, 3.0f}) {
            float pure[3] = {0, 0, 0};
            pure[axis] = angle;
            KtMatrix3 r;
            KtEulerToMatrix3(r, pure, axisOrders[axis]);
            const KtMatrix3 expected = r;
            r.restrictToAxis(axis);
            expectMatrixNear(r, expected, 1e-5f);

            // Small turns about the other axes are dropped.
            float mixed[3] = {0.05f, -0.04f, 0.03f};
            mixed[axis] = angle;
            KtEulerToMatrix3(r, mixed, axisOrders[axis]);
            r.restrictToAxis(axis);
            // Dropping the small turns may shift the kept angle a little, hence the much wider
            // tolerance than for the pure turn.
            expectMatrixNear(r, expected, 0.1f);
            float back[3];
            KtMatrix3ToEuler(back, axisOrders[axis], r);
            for (int k = 0; k < 3; ++k) {
                if (k != axis) {
                    EXPECT_NEAR(back[k], 0, 1e-5f);
                }
            }
        }
    }
}

TEST(KtRotationUtilDeathTest, RestrictToAxisAbortsOnABadIndex) {
    KtMatrix3 r;
    EXPECT_DEATH(r.restrictToAxis(3), "restrictToAxis");
    EXPECT_DEATH(r.restrictToAxis(-1), "restrictToAxis");
}

TEST(KtRotationUtilTest, ScaleAlongStretchesOnlyTheGivenDirection) {
    mathtest::Random rnd(55);
    for (int n = 0; n < 100; ++n) {
        KtMatrix3 m = randomRotation(rnd);
        const KtPoint dir = rnd.unitVector();
        const float factor = rnd.uniform(0.2f, 4.0f);
        const KtPoint p = rnd.point(3.0f);
        KtPoint before;
        KtRotatePoint(before, p, m);
        // The vector carries both inputs, its direction being the axis and its length the factor.
        // The stretch acts after the rotation: a rotated point (2, 1, 0) stretched by 3 along x
        // has an extra of 2 * 2 = 4 and ends at (6, 1, 0).
        m.scaleAlong(KtPoint(dir.x * factor, dir.y * factor, dir.z * factor));
        KtPoint after;
        KtRotatePoint(after, p, m);
        const float along = before.x * dir.x + before.y * dir.y + before.z * dir.z;
        const float extra = along * (factor - 1);
        EXPECT_NEAR(after.x, before.x + extra * dir.x, 1e-4f);
        EXPECT_NEAR(after.y, before.y + extra * dir.y, 1e-4f);
        EXPECT_NEAR(after.z, before.z + extra * dir.z, 1e-4f);
    }
}

} // namespace
