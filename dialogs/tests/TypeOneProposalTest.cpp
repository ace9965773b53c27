// The body-type proposal: the type-one record derived from a placement and a body's rotation,
// by table, and the search for the driven descendant along a chain of only children.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "dialogs/MotifBodyTypeEditDialog.h"
#include "dialogs/TypeOneProposal.h"
#include "editor/tests/BodyMapTestSupport.h"
#include "editor/tests/EditorTestSupport.h"
#include "model/KaGraphicMapping.h"

namespace {

using editortest::comb;
using editortest::translated;

KtCoordSystem turnedZ(float angle, const KtPoint& offset) {
    return editortest::turnedZ(angle, offset.x, offset.y, offset.z);
}

struct DeriveCase {
    const char* name;
    KtCoordSystem placement;
    int bodyId;
    bool present;
    int sysVar;
    KtPoint direction;
    float length;
};

void PrintTo(const DeriveCase& c, std::ostream* os) {
    *os << c.name;
}

// Body 1: single rotations about X (var 4), Y (var 5), Z (var 6); body 2: a combination about
// Z and an undriven rotation about X; body 3 has no map.
KaGraphicMapping proposalMapping() {
    KaGraphicMapping mapping;
    mapping.addBodyMap(editortest::bodyMap(1, {{4, 4}, {5, 5}, {6, 6}}));
    mapping.addBodyMap(editortest::bodyMap(2, {comb(6, {{7, 1.0f}}, 0.0f)}));
    return mapping;
}

class Derive : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(Derive, picksThePrincipalAxisAndItsRotation) {
    const DeriveCase& c = GetParam();
    const KtNullable<TypeOneInfo> info = DeriveTypeOneInfo(proposalMapping(), c.placement, c.bodyId);
    ASSERT_EQ(info.hasValue(), c.present);
    if (!c.present)
        return;
    EXPECT_EQ(info.value.sysVarId, c.sysVar);
    EXPECT_NEAR(info.value.direction.x, c.direction.x, 1e-6);
    EXPECT_NEAR(info.value.direction.y, c.direction.y, 1e-6);
    EXPECT_NEAR(info.value.direction.z, c.direction.z, 1e-6);
    EXPECT_NEAR(info.value.length, c.length, 1e-5);
}

const float r = std::sqrt(0.5f);
const DeriveCase deriveCases[] = {
    {"ZeroOffsetIsAbsent", translated(0, 0, 0), 1, false, 0, {}, 0},
    {"NegativeZGivesANegativeLength", translated(0, 0, -2), 1, true, 6, {0, 0, -1}, -2},
    {"PositiveY", translated(0, 3, 0), 1, true, 5, {0, 1, 0}, 3},
    {"DiagonalTieTakesX", translated(1, 1, 0), 1, true, 4, {r, r, 0}, std::sqrt(2.0f)},
    {"NegativeXAfterATurn", turnedZ(float(M_PI), {2, 0, 0}), 1, true, 4, {1, 0, 0}, -2},
    {"TurnedFrameUsesTheLocalAxis", turnedZ(float(M_PI / 2), {0, 2, 0}), 1, true, 4,
     {0, 1, 0}, 2},
    {"CombinationRotationIsAbsent", translated(0, 0, 1), 2, false, 0, {}, 0},
    {"UndrivenRotationIsAbsent", translated(1, 0, 0), 2, false, 0, {}, 0},
    {"BodyWithoutMapIsAbsent", translated(1, 0, 0), 3, false, 0, {}, 0},
    {"BodyBeyondTheIndexIsAbsent", translated(1, 0, 0), 99, false, 0, {}, 0},
    {"NegativeBodyIdIsAbsent", translated(1, 0, 0), -1, false, 0, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, Derive, ::testing::ValuesIn(deriveCases),
                         [](const ::testing::TestParamInfo<DeriveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DeriveTypeOne, aNonFiniteOffsetIsAbsent) {
    KtCoordSystem placement = translated(NAN, 0, 0);
    EXPECT_FALSE(DeriveTypeOneInfo(proposalMapping(), placement, 1).hasValue());
}

// 0 root; 1 with the single child 2; 2 with the single child 3 (driven); 4 with children 5
// and 6 (6 driven); 7 alone; 8 with the single child 9 (undriven, no further child).
struct Chain : ::testing::Test {
    std::unique_ptr<KagModel> scene{editortest::makeScene({
        {0, -1, "Root", KtCoordSystem()},
        {1, 0, "Top", translated(0, 0, 0)},
        {2, 1, "Middle", translated(1, 0, 0)},
        {3, 2, "Driven", turnedZ(float(M_PI / 2), {0, 2, 0})},
        {4, 0, "Fork", KtCoordSystem()},
        {5, 4, "Left", translated(1, 0, 0)},
        {6, 4, "Right", translated(1, 0, 0)},
        {7, 0, "Alone", KtCoordSystem()},
        {8, 0, "Parent", KtCoordSystem()},
        {9, 8, "Leaf", translated(0, 1, 0)},
    })};
    KaGraphicMapping mapping;
    void SetUp() override {
        mapping.addBodyMap(editortest::bodyMap(3, {{4, 2}}));
        mapping.addBodyMap(editortest::bodyMap(6, {{1, 3}}));
        mapping.addBodyMap(editortest::bodyMap(9, {}));
        mapping.addBodyMap(editortest::bodyMap(2, {comb(1, {}, 1.0f)}));
    }
};

TEST_F(Chain, followsOnlyChildrenToTheFirstDrivenBodyAndComposesTheDeeperPlacementFirst) {
    const KtNullable<DrivenDescendant> found = FindDrivenDescendant(mapping, scene->body(1));
    ASSERT_TRUE(found.hasValue());
    EXPECT_EQ(found.value.bodyId, 3);
    // Body 3 turned a quarter about Z at (0, 2, 0) inside body 2 at (1, 0, 0): the offset from
    // body 1 is (1, 2, 0) and the rotation that of body 3.
    const KtPoint t = found.value.placement.translation();
    EXPECT_NEAR(t.x, 1.0f, 1e-6);
    EXPECT_NEAR(t.y, 2.0f, 1e-6);
    EXPECT_NEAR(t.z, 0.0f, 1e-6);
    KtCoordSystem own;
    scene->body(3)->transform(own);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(found.value.placement.m[i], own.m[i], 1e-6) << i;
}

TEST_F(Chain, aCombinationWithoutTermsDoesNotDriveABody) {
    // Body 2's map is a constant alone: the search goes on to body 3.
    const KtNullable<DrivenDescendant> found = FindDrivenDescendant(mapping, scene->body(2));
    ASSERT_TRUE(found.hasValue());
    EXPECT_EQ(found.value.bodyId, 3);
}

TEST_F(Chain, findsNothingAtAForkALeafOrAnUndrivenEnd) {
    EXPECT_FALSE(FindDrivenDescendant(mapping, scene->body(4)).hasValue());
    EXPECT_FALSE(FindDrivenDescendant(mapping, scene->body(7)).hasValue());
    EXPECT_FALSE(FindDrivenDescendant(mapping, scene->body(8)).hasValue());
    EXPECT_FALSE(FindDrivenDescendant(mapping, nullptr).hasValue());
}

} // namespace
