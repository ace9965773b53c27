// Tests of the transforms along a body chain: base matrices combined from a body up to an
// ancestor, the ancestor test, and point offsets between two bodies of one chain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KhPDDTestUtil.h"
#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"

namespace {

KtCoordSystem translated(float x, float y, float z) {
    KtCoordSystem m;
    m.postTranslate(x, y, z);
    return m;
}

void expectPoint(const KtPoint& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5);
    EXPECT_NEAR(p.y, y, 1e-5);
    EXPECT_NEAR(p.z, z, 1e-5);
}

// Root R, its child C (turned 90 degrees about Z and moved), C's child G.
class BodyChainsTest : public ::testing::Test {
protected:
    PDDBuilder builder;
    KhBodyDefData bodyDef;
    KtCoordSystem rootBase, childBase, grandchildBase;

    void SetUp() override {
        builder.body("R", KhReferenceSystemZero).body("C", "R").body("G", "C");
        builder.body("Loop1", "Loop2").body("Loop2", "Loop1").body("NoModel", "R");
        rootBase = translated(1, 0, 0);
        childBase.postRotateZ(float(M_PI / 2));
        childBase.postTranslate(0, 2, 0);
        grandchildBase = translated(0, 0, 3);
        addBody("R", rootBase);
        addBody("C", childBase);
        addBody("G", grandchildBase);
        addBody("Loop1", rootBase);
        addBody("Loop2", rootBase);
    }
    void addBody(const char* name, const KtCoordSystem& base) {
        KhBDBody body;
        body.name = name;
        body.base = base;
        bodyDef.addBody(body);
    }
    const KhProbDefData& def() const { return builder.def; }
};

TEST_F(BodyChainsTest, ChainTransformMultipliesTheBaseMatricesFromTheStartBodyUp) {
    KtCoordSystem out = translated(9, 9, 9);
    def().bodyChainTransform(out, bodyDef, "G", "G");
    EXPECT_TRUE(out.isClose(KtCoordSystem()));
    def().bodyChainTransform(out, bodyDef, "C", "R");
    EXPECT_TRUE(out.isClose(childBase));
    def().bodyChainTransform(out, bodyDef, "G", "R");
    KtCoordSystem expected;
    KtCoordSystemMultiply(expected, grandchildBase, childBase);
    EXPECT_TRUE(out.isClose(expected));
    // The origin of G lies 3 above C's origin, which sits at (0, 2, 0) in R's frame.
    expectPoint(out.translation(), 0, 2, 3);
}

TEST_F(BodyChainsTest, AncestorTest) {
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    } cases[] = {
        {"R", "G", true},
        {"C", "G", true},
        {"G", "G", true},
        {"G", "R", false},
        {"C", "R", false},
        {KhReferenceSystemZero, "G", true},
        {KhReferenceSystemZero, KhReferenceSystemZero, true},
        {"R", KhReferenceSystemZero, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(def().isAncestorOrSelf(c.a, c.b), c.expected) << c.a << " of " << c.b;
}

TEST_F(BodyChainsTest, OffsetsAddOrSubtractTheOtherBodysOriginInTheFirstBodysFrame) {
    const KtPoint p(10, 20, 30);
    expectPoint(def().relativeBodyOffset(bodyDef, p, "C", "C"), 10, 20, 30);
    // a the parent of b: b's base translation.
    expectPoint(def().relativeBodyOffset(bodyDef, p, "R", "C"), 10, 22, 30);
    expectPoint(def().relativeBodyOffsetInverse(bodyDef, p, "R", "C"), 10, 18, 30);
    // a the child of b: the translation of the inverse of a's base matrix. C is turned 90
    // degrees about Z, so R's origin, 2 below C's along R's y axis, lies along C's x axis.
    KtCoordSystem inverse = childBase;
    inverse.invert();
    const KtPoint t = inverse.translation();
    expectPoint(def().relativeBodyOffset(bodyDef, p, "C", "R"), 10 + t.x, 20 + t.y, 30 + t.z);
    expectPoint(def().relativeBodyOffsetInverse(bodyDef, p, "C", "R"), 10 - t.x, 20 - t.y,
                30 - t.z);
    EXPECT_NEAR(std::fabs(t.x) + std::fabs(t.y), 2, 1e-5);
    // Two levels up: the product of both bases.
    expectPoint(def().relativeBodyOffset(bodyDef, p, "R", "G"), 10, 22, 33);
}

TEST_F(BodyChainsTest, BrokenChainsEndWithAMessageAndTheIdentity) {
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"NoModel", "R", "Body 'NoModel' not found in MODELS file\n"},
        {"Nobody", "R", "Body Nobody is not in the problem definition.\n"},
        {"R", "G", "Body 'G' is not an ancestor of body 'R'.\n"},
        {"G", KhReferenceSystemZero,
         "Body 'ReferenceSystemZero' is not an ancestor of body 'G'.\n"},
        {"Loop1", "R", "The parents of body 'Loop1' form a cycle.\n"},
    };
    for (const Case& c : cases) {
        KtCoordSystem out = translated(5, 5, 5);
        testing::internal::CaptureStderr();
        def().bodyChainTransform(out, bodyDef, c.from, c.to);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.from;
        EXPECT_TRUE(out.isClose(KtCoordSystem())) << c.from;
    }

    testing::internal::CaptureStderr();
    EXPECT_FALSE(def().isAncestorOrSelf("R", "Loop1"));
    EXPECT_FALSE(def().isAncestorOrSelf("R", "Nobody"));
    // Neither body is an ancestor of the other: the point comes back unchanged.
    const KtPoint p(1, 2, 3);
    expectPoint(def().relativeBodyOffset(bodyDef, p, "G", "Loop1"), 1, 2, 3);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("The parents of body 'Loop1' form a cycle."), std::string::npos);
    EXPECT_NE(messages.find("Body Nobody is not in the problem definition."), std::string::npos);
}

} // namespace
