// Three-point frame fits and hinge angles.
#include "solver/KpFrameFit.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Applies the rotation first and the translation second; the round-trip checks depend on this
// order.
KpPosVector image(const KpTransform& t, const KpPosVector& p) {
    KpPosVector r;
    t.rotation.applyToRow(r, p);
    return r + t.translation;
}

// A tolerance of 0 demands equal coordinates, which some callers use to show that points were not
// touched.
void expectNear(const KpPosVector& a, const KpPosVector& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The three points are not on one line, so they fix a frame completely.
const KpPosVector kA1{0.3, -0.2, 1.0}, kA2{2.0, 0.4, 0.7}, kA3{0.9, 1.8, -0.4};

// The parameter is the kind, handed to the fit as its last argument.
class FitFrameTest : public ::testing::TestWithParam<int> {};

TEST_P(FitFrameTest, EqualTriplesGiveTheIdentity) {
    // Working copies, because the fit may move its first triple; the checks at the end show that
    // equal triples leave it in place.
    KpPosVector a1 = kA1, a2 = kA2, a3 = kA3;
    KpTransform t;
    KpFitFrame(t, a1, a2, a3, kA1, kA2, kA3, GetParam());
    EXPECT_TRUE(t.rotated);
    // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t.rotation.m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
    expectNear(t.translation, {0, 0, 0});
    expectNear(a1, kA1);
    expectNear(a2, kA2);
    expectNear(a3, kA3);
}

TEST_P(FitFrameTest, RigidlyMovedTripleGivesTheInverseMotion) {
    KpMatrix3 r;
    r.setFromRotationVector({0.4, -0.9, 0.3});
    const KpTransform motion(r, {1.5, -2.0, 0.25});
    const KpPosVector b1 = image(motion, kA1), b2 = image(motion, kA2), b3 = image(motion, kA3);
    KpPosVector a1 = kA1, a2 = kA2, a3 = kA3;
    KpTransform t;
    KpFitFrame(t, a1, a2, a3, b1, b2, b3, GetParam());
    // The last point took no part in the fit. It shows that the transform undoes the motion
    // everywhere, not just at the three fitted points.
    for (const KpPosVector& p : {kA1, kA2, kA3, KpPosVector{5, -3, 2}})
        expectNear(image(t, image(motion, p)), p);
    expectNear(a1, kA1);
    expectNear(a2, kA2);
    expectNear(a3, kA3);
}

TEST_P(FitFrameTest, UnmovedPointsMatchThePlainFit) {
    KpPosVector a[2][3] = {{kA1, kA2, kA3}, {kA1, kA2, kA3}};
    // This triple has other side lengths than the first, so no rigid motion matches the two and
    // the kinds may differ in their outcome.
    const KpPosVector b1{1, 0, 0}, b2{0, 2, 0}, b3{0, 0, 3};
    KpTransform plain, moved, base(KpPosVector{4, 5, 6});
    KpFitFrame(plain, a[0][0], a[0][1], a[0][2], b1, b2, b3, GetParam());
    // The 0 after b3 selects no point, so the angle 0.7, the base and the axis must have no
    // influence on the result.
    KpFitFrameMoved(moved, a[1][0], a[1][1], a[1][2], b1, b2, 0.7, b3, 0, base, {0, 1, 1},
                    GetParam());
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(plain.rotation.m[i], moved.rotation.m[i]);
    for (int i = 0; i < 3; ++i)
        expectNear(a[0][i], a[1][i], 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FitFrameTest, ::testing::Values(0, 1, 2, 3, 4),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

TEST(FitFrameMovedTest, MovesOnlyTheSelectedPoints) {
    // A quarter turn about z, then a shift: moving all three points of a triple that already
    // equals the first one gives the inverse of that move.
    KpPosVector a1 = kA1, a2 = kA2, a3 = kA3;
    KpTransform t, base(KpPosVector{1, 2, 3});
    // The 7 has the three lowest bits set, one for each point. The axis has length 2, yet the
    // expected move is a plain quarter turn, so its length must not scale the angle.
    KpFitFrameMoved(t, a1, a2, a3, kA1, kA2, M_PI / 2, kA3, 7, base, {0, 0, 2}, 0);
    KpMatrix3 q;
    q.setFromRotationVector({0, 0, M_PI / 2});
    KpTransform m(q);
    m.compose(base);
    for (const KpPosVector& p : {kA1, kA2, kA3})
        expectNear(image(t, image(m, p)), p);
}

TEST(HingeAnglesTest, ReachableSeparationLeavesThePointsAlone) {
    KpPosVector p1{0, 0, 0}, p2{1.5, 0, 0};
    double first = 0, second = 0;
    KpTransform base;
    KpHingeAngles(first, second, p1, p2, {0, 1, 0}, {0, 1, 0}, base, {0, 0, 1}, 0);
    expectNear(p1, {0, 0, 0}, 0);
    expectNear(p2, {1.5, 0, 0}, 0);
    // g = u = 1: cos(alpha) = (2 - 2.25) / 2.
    const double alpha = std::acos(-0.125);
    EXPECT_NEAR(first - second, 2 * M_PI - 2 * alpha, 1e-12);
}

struct UnreachableCase {
    const char* name;
    int kind;
    // Where the two points are expected to end, not where they start.
    KpPosVector p1, p2;
};

class HingeUnreachableTest : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(HingeUnreachableTest, PointsEndAtTheReachableSeparation) {
    // With g = u = 1 and no offset along the axis the separation spans 0 to 2; ask for 3.
    const UnreachableCase& c = GetParam();
    // The points are one unit too far apart. Kind 1 moves the first by 1, kind 2 moves each by 0.5
    // and kind 0 moves the second by 1; each leaves a separation of 2.
    KpPosVector p1{0, 0, 0}, p2{3, 0, 0};
    double first = 0, second = 0;
    KpTransform base;
    KpHingeAngles(first, second, p1, p2, {0, 1, 0}, {0, 1, 0}, base, {0, 0, 1}, c.kind);
    expectNear(p1, c.p1);
    expectNear(p2, c.p2);
    // At separation 2 the cosine is (2 - 4) / 2 = -1, so 2 pi - 2 alpha is 0.
    EXPECT_NEAR(first - second, 0.0, 1e-12); // alpha = pi
}

INSTANTIATE_TEST_SUITE_P(Kinds, HingeUnreachableTest,
                         ::testing::Values(UnreachableCase{"FirstMoves", 1, {1, 0, 0}, {3, 0, 0}},
                                           UnreachableCase{"BothMove", 2, {0.5, 0, 0}, {2.5, 0, 0}},
                                           UnreachableCase{"SecondMoves", 0, {0, 0, 0}, {2, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
