// Tests of body masses and system-variable weights.
#include "model/KaBodyMass.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/testsupport/ModelElementTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

namespace {

// Checks that KaSysVarMassWeights gives a system variable the summed mass of the body subtrees it
// drives, where a body with polygons weighs the volume of its bounding box. The helpers supply the
// input: polygon spans a box with a few corners, simpleMap ties transforms to variables, and
// addArm joins bodies into a fixed tree. The tests hand model and mapping to the function together
// and read variable v at index v - 1 of the result. The random test gets the same sums another
// way, by climbing parent links.
KaPolygon polygon(int body, std::initializer_list<KtPoint> corners) {
    return modeltest::polygonOf(body, 0, corners);
}

// In a pair, the first number is the transformation code and the second the id of the driving
// variable; id 0 leaves the transform undriven.
KaUnlockedBodyMap simpleMap(int body, const std::vector<std::pair<int, int>>& dofIds) {
    KaUnlockedBodyMap m;
    m.setBodyId(body);
    for (const auto& d : dofIds)
        m.addTransform(d.first, d.second);
    return m;
}

const int kRotX = 4, kTransX = 1;

// Root 0; 1 upper arm (box 2 x 1 x 1) under 0; 2 forearm (1 x 1 x 3) under 1; 3 hand (no
// geometry) under 2; 4 only a bone; 5 a flat polygon; 6 only a line; 4 to 6 under 0.
void addArm(KaGraphicModel& model) {
    model.addReferenceSystemZero();
    model.createBody(1, 0, "UpperArm", KtCoordSystem());
    model.createBody(2, 1, "Forearm", KtCoordSystem());
    model.createBody(3, 2, "Hand", KtCoordSystem());
    model.createBody(4, 0, "Stick", KtCoordSystem());
    model.createBody(5, 0, "Flat", KtCoordSystem());
    model.createBody(6, 0, "Wire", KtCoordSystem());
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {2, 0, 0}, {2, 1, 1}}));
    model.addPolygon(2, polygon(2, {{0, 0, 0}, {1, 1, 0}, {1, 1, 3}}));
    KaBone bone;
    bone.bodyId = 4;
    bone.second = KtPoint(0, 0, 10);
    model.addBone(bone);
    // All corners have z = 0, so the box volume is 4 * 4 * 0 = 0. Having a polygon, the body keeps
    // that 0 and does not get the mass 1 of a body without geometry.
    model.addPolygon(5, polygon(5, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}));
    KaLine line;
    line.bodyId = 6;
    KtDArray<KaVertex> lv;
    KaAppendVertex(lv, KaVertex(0, 0, 0));
    KaAppendVertex(lv, KaVertex(5, 5, 5));
    line.setVertices(lv);
    model.addLine(6, line);
}

// Builds the same bone as addArm and takes the volume from its own bounds. The last two arguments
// must agree with those used by the mass code, or the expected value drifts from the computed one.
float stickMass() {
    KaBone bone;
    bone.second = KtPoint(0, 0, 10);
    float l[3], h[3];
    bone.bounds(l[0], h[0], l[1], h[1], l[2], h[2], 0.15f, 4);
    return (h[0] - l[0]) * (h[1] - l[1]) * (h[2] - l[2]);
}

TEST(MassWeights, VariablesCollectTheMassesOfTheSubtreesTheyDrive) {
    KaGraphicModel model;
    addArm(model);
    KaGraphicMapping mapping;
    mapping.addBodyMap(simpleMap(1, {{kRotX, 1}}));
    KaUnlockedBodyMap fore;
    fore.setBodyId(2);
    KtArray<int> ids;
    ids.resize(2, 0);
    ids[0] = 2;
    ids[1] = 3;
    KtArray<float> coefficients;
    coefficients.resize(2, 0.0f);
    // The weight uses the magnitude of a coefficient, so variable 2 gets 4 * 2 = 8 and not -8.
    coefficients[0] = -2;
    coefficients[1] = 0.5f;
    fore.addCombTransform(kRotX, ids, coefficients, 0);
    mapping.addBodyMap(fore);
    mapping.addBodyMap(simpleMap(4, {{kTransX, 0}, {kTransX + 1, 6}}));
    mapping.addBodyMap(simpleMap(5, {{kTransX, 4}}));
    mapping.addBodyMap(simpleMap(6, {{kRotX, 5}}));
    mapping.numSysVars = 6;

    KtDArray<float> weights;
    KaSysVarMassWeights(weights, model, mapping);
    // Upper arm 2 + forearm 3 + hand 1; the forearm subtree 4 at |-2| and 0.5; the flat body
    // 0; the line-only body 1; the bone-only body its bone boxes.
    const std::vector<float> expected = {6, 8, 2, 0, 1, stickMass()};
    ASSERT_EQ(weights.count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(weights[i], expected[std::size_t(i)]) << "variable " << i + 1;
    // Guards the comparison above: with a zero stick mass it would also pass if the bone were
    // ignored.
    EXPECT_GT(stickMass(), 0);

    // A second call adds to the first result.
    KaSysVarMassWeights(weights, model, mapping);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(weights[i], 2 * expected[std::size_t(i)]);
}

TEST(MassWeights, ArraySizeFollowsTheMapping) {
    KaGraphicModel model;
    addArm(model);
    KaGraphicMapping empty;
    KtDArray<float> weights;
    // A leftover element that must vanish, because the empty mapping has no variables.
    weights.append(3.0f);
    KaSysVarMassWeights(weights, model, empty);
    EXPECT_EQ(weights.count(), 0);

    // A count below the ids the transforms use never lets a weight land past the array.
    KaGraphicMapping mapping;
    // Variable 9 exceeds the declared count of 2, so the array grows to 9 and the arm's 2 + 3 + 1
    // = 6 lands at index 8.
    mapping.addBodyMap(simpleMap(1, {{kRotX, 9}}));
    mapping.numSysVars = 2;
    KaSysVarMassWeights(weights, model, mapping);
    ASSERT_EQ(weights.count(), 9);
    EXPECT_FLOAT_EQ(weights[8], 6);
}

TEST(MassWeights, AccumulatedMassesAgreeWithDirectSumsOnRandomTrees) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.5f, 3.0f);
    for (int round = 0; round < 10; ++round) {
        KaGraphicModel model;
        model.addReferenceSystemZero();
        const int n = 2 + int(rng() % 8);
        std::vector<int> parent(std::size_t(n + 1), 0);
        std::vector<float> own(std::size_t(n + 1), 0);
        for (int id = 1; id <= n; ++id) {
            // The remainder lies in 0 to id - 1, so a parent has a smaller id than its child; the
            // tree has no loops and the climb below ends at 0.
            parent[std::size_t(id)] = int(rng() % std::uint32_t(id));
            model.createBody(id, parent[std::size_t(id)], ("B" + std::to_string(id)).c_str(),
                             KtCoordSystem());
            const float a = u(rng), b = u(rng), c = u(rng);
            model.addPolygon(id, polygon(id, {{0, 0, 0}, {a, b, 0}, {a, 0, c}}));
            own[std::size_t(id)] = a * b * c;
        }
        KaGraphicMapping mapping;
        for (int id = 1; id <= n; ++id)
            mapping.addBodyMap(simpleMap(id, {{kRotX, id}}));
        mapping.numSysVars = n;
        KtDArray<float> weights;
        KaSysVarMassWeights(weights, model, mapping);
        ASSERT_EQ(weights.count(), n);
        for (int id = 1; id <= n; ++id) {
            float total = 0;
            for (int k = 1; k <= n; ++k) {
                // Climbs from body k to the root and adds its mass if body id is met on the way; k
                // = id counts itself.
                int a = k;
                while (a != 0 && a != id)
                    a = parent[std::size_t(a)];
                if (a == id)
                    total += own[std::size_t(k)];
            }
            // The tolerance is relative, as the two ways may add the floats in a different order
            // and round differently.
            EXPECT_NEAR(weights[id - 1], total, 1e-3f * total);
        }
    }
}

} // namespace
