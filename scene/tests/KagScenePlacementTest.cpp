// The scene placement's numbers under both up axes: position and angle round trips, the
// smaller-magnitude choice between equivalent angle triples, and window rays that invert the
// scene-to-clip map.
#include "scene/KagScenePlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "scene/KagDecorations.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The floor serves here only as the holder of the axis indices. As made it has y up, and setZUp
// changes that.
KagFloor axesFor(bool zUp) {
    KagFloor f;
    if (zUp)
        f.setZUp();
    return f;
}

void expectSameMatrix(const KtCoordSystem& want, const KtCoordSystem& got, float tol = 1e-5f) {
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(want.m[k], got.m[k], tol) << "element " << k;
}

class PlacementUnderAxis : public ::testing::TestWithParam<bool> {};

TEST_P(PlacementUnderAxis, PositionNamesTheTranslationByAxis) {
    const KagFloor axes = axesFor(GetParam());
    KtCoordSystem p;
    KagSetPlacementPosition(p, axes, 1, 2, 3);
    // The translation sits in elements 12 to 14. Reading them straight from the matrix first means
    // that a setter and a getter sharing the same mistake cannot pass by cancelling out.
    float t[3] = {p.m[12], p.m[13], p.m[14]};
    EXPECT_EQ(1, t[axes.planeAxis1]);
    EXPECT_EQ(2, t[axes.upAxis]);
    EXPECT_EQ(3, t[axes.planeAxis2]);
    float a, b, c;
    KagPlacementPosition(p, axes, a, b, c);
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(3, c);
}

TEST_P(PlacementUnderAxis, AnglesWellInsideAQuarterTurnComeBack) {
    const KagFloor axes = axesFor(GetParam());
    // The angles stay below a quarter turn, about 1.57, with 1.3 the largest. Past that a
    // different but equivalent triple may come back, as the next test shows.
    const float triples[][3] = {
        {0, 0, 0}, {0.3f, -0.7f, 1.1f}, {-1.2f, 0.4f, -0.2f}, {0.9f, 1.3f, 0.05f}};
    for (const auto& t : triples) {
        KtCoordSystem p;
        p.setTranslation(KtPoint(4, 5, 6));
        KagSetPlacementAngles(p, axes, t[0], t[1], t[2]);
        EXPECT_EQ(KtPoint(4, 5, 6), p.translation()) << "the translation stays";
        float a, b, c;
        KagPlacementAngles(p, axes, a, b, c);
        EXPECT_NEAR(t[0], a, 1e-5);
        EXPECT_NEAR(t[1], b, 1e-5);
        EXPECT_NEAR(t[2], c, 1e-5);
    }
}

TEST_P(PlacementUnderAxis, OfTwoEquivalentTriplesTheSmallerViewAxisAngleIsGiven) {
    const KagFloor axes = axesFor(GetParam());
    KtCoordSystem p;
    // The same rotation comes from (pi - a, b + pi, c - pi). The last angle, 2.8, becomes -0.34,
    // which is smaller in magnitude, so that triple is returned although the others grow: 0.3 to
    // 2.84 and 0.2 to 3.34, which is not wrapped at pi.
    KagSetPlacementAngles(p, axes, 0.3f, 0.2f, 2.8f);
    float a, b, c;
    KagPlacementAngles(p, axes, a, b, c);
    EXPECT_NEAR(2.8f - kPi, c, 1e-5);
    EXPECT_NEAR(kPi - 0.3f, a, 1e-5);
    EXPECT_NEAR(0.2f + kPi, b, 1e-5);
    KtCoordSystem again;
    // Rebuilding the matrix from the returned angles shows that both triples describe the same
    // turn.
    KagSetPlacementAngles(again, axes, a, b, c);
    expectSameMatrix(p, again);
}

INSTANTIATE_TEST_SUITE_P(UpAxes, PlacementUnderAxis, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ZUp" : "YUp");
                         });

TEST(WindowRay, InvertsTheSceneToClipMap) {
    std::mt19937 random(47);
    std::uniform_real_distribution<float> angle(-kPi, kPi), shift(-50, 50), ndc(-1, 1);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        KtCoordSystem placement, modelview, projection;
        KagSetPlacementAngles(placement, axesFor(round % 2), angle(random), angle(random),
                              angle(random));
        placement.setTranslation(KtPoint(shift(random), shift(random), shift(random)));
        // The shift in z runs from -250 to -150. With up to 50 more from the placement, the
        // scene's origin stays in front of the eye and between the near and far planes.
        modelview.setTranslation(KtPoint(shift(random), shift(random), -200 + shift(random)));
        // A perspective frustum: near 1, far 1000, a little off-centre.
        const float l = -0.6f, r = 0.4f, bt = -0.5f, tp = 0.5f, n = 1, f = 1000;
        projection.setScaledIdentity(0);
        projection.m[0] = 2 * n / (r - l);
        projection.m[5] = 2 * n / (tp - bt);
        projection.m[8] = (r + l) / (r - l);
        projection.m[9] = (tp + bt) / (tp - bt);
        projection.m[10] = -(f + n) / (f - n);
        projection.m[11] = -1;
        projection.m[14] = -2 * f * n / (f - n);
        KtCoordSystem toClip, toScene;
        KagSceneToClip(toClip, placement, modelview, projection);
        toScene.setInverse(toClip);
        const float x = ndc(random), y = ndc(random);
        KtPoint nearP, farP;
        KagWindowRay(toScene, x, y, nearP, farP);
        // The near point belongs to clip depth -1 and the far point to 1. Projecting both forward
        // again and dividing by w must give back the window point the ray was asked for.
        for (auto [p, z] : {std::pair<KtPoint, float>{nearP, -1.0f}, {farP, 1.0f}}) {
            const float* m = toClip.m;
            const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
            EXPECT_NEAR(x, (p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]) / w, 1e-3);
            EXPECT_NEAR(y, (p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]) / w, 1e-3);
            EXPECT_NEAR(z, (p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]) / w, 2e-3);
        }
    }
}

} // namespace
