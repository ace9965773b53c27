/*
 * Checks the geometry behind body scalings at two levels. First a free function is tried that
 * turns three axes in place so that one of them lies along a given direction. Then the model
 * methods are tried that store scaling variables and body scalings, turn a scaling's axes, and
 * carry the axes of one body over to another. The fixture builds a model from a small problem
 * before each test, and the tests edit it by body name or id and read the result back. Refused
 * edits are recognised by their text, taken from the message list or from stderr.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "math/KtCoordSystem.h"
#include "math/KtRotation.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "FileSetTestSupport.h"

using namespace filesettest;
using testsupport::str;

namespace {

// The tolerance bounds each coordinate separately, not the distance between the points.
void expectNear(const KtPoint& a, const KtPoint& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(AxisFrameFromDirection, GivesARightHandedOrthonormalFrameAlongTheDirection) {
    // The fixed seed repeats the same sequence on each run, so a failing trial number can be
    // looked at again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1, 1);
    auto point = [&] { return KtPoint(coordinate(random), coordinate(random), coordinate(random)); };
    for (int trial = 0; trial < 500; ++trial) {
        KtPoint axes[3] = {point(), point(), point()};
        const KtPoint direction = point();
        // The remainder is 0 to 6, so n runs from -3 to 3.
        const int n = int(random() % 7) - 3; // any axis number, negative ones too
        // In C++ the remainder of a negative number is negative or zero, so 3 is added before the
        // second remainder: n = -1 gives -1, then 2, and k = 2.
        const int k = ((n % 3) + 3) % 3;
        // The function overwrites its axes, so the expectations have to be computed from a copy.
        const KtPoint before[3] = {axes[0], axes[1], axes[2]};
        const KtPoint unit = direction * (1.0f / direction.length());
        // Length of what is left of axis i once its part along the direction is taken away. An
        // axis nearly parallel to the direction leaves almost nothing and is a poor base for the
        // frame.
        auto rest = [&](int i) { return (before[i] - unit * before[i].dot(unit)).length(); };
        // On a tie the axis after k wins, because the comparison is >=.
        const int kept = rest((k + 1) % 3) >= rest((k + 2) % 3) ? (k + 1) % 3 : (k + 2) % 3;
        AxisFrameFromDirection(axes, n, direction);
        SCOPED_TRACE(trial);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(axes[i].length(), 1, 1e-4f);
            // The index wraps round, so the pairs checked are 0 with 1, 1 with 2 and 2 with 0.
            EXPECT_NEAR(axes[i].dot(axes[(i + 1) % 3]), 0, 1e-4f);
        }
        // Unit length and right angles also hold for a mirrored frame; only the cross product
        // tells the right-handed one apart.
        expectNear(KtCrossProduct(axes[0], axes[1]), axes[2], 1e-4f);
        expectNear(axes[k], unit, 1e-5f);
        // The other axis that kept more of its length keeps its direction.
        const KtPoint restKept = before[kept] - unit * before[kept].dot(unit);
        // The tolerance is wider here because dividing by a short remainder magnifies rounding
        // errors.
        expectNear(axes[kept], restKept * (1.0f / restKept.length()), 1e-3f);
    }
}

TEST(AxisFrameFromDirection, EdgeCases) {
    struct Case {
        const char* name;
        int n;
        KtPoint direction;
        KtPoint expected[3];
    };
    // In the second case axis 0 moves onto Y. The old Y axis has nothing left beside that
    // direction, so Z is kept and axis 1 becomes Z x Y = (-1, 0, 0). The first case passes a
    // direction of length 2, which must come out as a unit axis.
    const Case cases[] = {
        {"AlongTheAxisItself", 2, KtPoint(0, 0, 2), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"OntoTheNextAxis", 0, KtPoint(0, 1, 0), {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
        {"ZeroDirectionChangesNothing", 1, KtPoint(0, 0, 0), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtPoint axes[3] = {KtPoint(1, 0, 0), KtPoint(0, 1, 0), KtPoint(0, 0, 1)};
        AxisFrameFromDirection(axes, c.n, c.direction);
        for (int i = 0; i < 3; ++i)
            expectNear(axes[i], c.expected[i]);
    }
    // Both other axes along the direction: nothing to build a frame from.
    KtPoint parallel[3] = {KtPoint(1, 0, 0), KtPoint(2, 0, 0), KtPoint(-1, 0, 0)};
    AxisFrameFromDirection(parallel, 0, KtPoint(3, 0, 0));
    // This axis still has length 2, which shows that nothing was normalised. Axis 0 alone would
    // not show it, since its old value equals the unit direction.
    EXPECT_EQ(parallel[1], KtPoint(2, 0, 0));
    EXPECT_EQ(parallel[0], KtPoint(1, 0, 0));
}

// The small problem's model: Thigh is scaled, Pelvis is turned a quarter about Z in the scene.
class Scaling : public ::testing::Test {
protected:
    // The turn must be in the problem before integrate() builds the scene from it. Messages are
    // cleared again at the end so that a test sees only those of its own calls. One test calls
    // this a second time after changing the problem.
    void SetUp() override {
        KtDefaultMessageList.clear();
        KtCoordSystem turned;
        turned.setRotationZ(float(M_PI / 2));
        problem.graphic.bodies[1]->placement = turned;
        model.integrate(setOf(problem), AppOptions());
        KtDefaultMessageList.clear();
    }
    KagBody* body(int id) { return model.sceneModel()->body(id); }
    // Matching reports its failures on stderr, so an empty result stands for success.
    std::string matchAxes(const char* target, const KagBody* source) {
        testing::internal::CaptureStderr();
        model.matchBodyScalingAxes(target, source);
        return testing::internal::GetCapturedStderr();
    }

    SmallProblem problem;
    ProbSpecModel model;
};

TEST_F(Scaling, ScalingVariablesById) {
    KhScaleDefData::ScaleVar v;
    v.name = "shinLength";
    v.description = "length of the shin";
    model.insertScaleVar(2, v);
    EXPECT_EQ(model.scaleVarCount(), 2);
    EXPECT_EQ(str(model.scaleVarName(2)), "shinLength");
    EXPECT_EQ(str(model.scaleVarDescription(2)), "length of the shin");
    EXPECT_TRUE(model.hasScaleVarNamed("thighLength"));
    EXPECT_FALSE(model.hasScaleVarNamed("armLength"));
    // "thighLength", which the problem brings along, has 11 characters and "shinLength" has 10.
    EXPECT_EQ(model.longestScaleVarName(), 11);
    EXPECT_EQ(model.longestScaleVarDescription(), 18);
    // Ids have no gaps: with two variables stored, 3 is the last position that can be inserted at,
    // and 5 is refused.
    model.insertScaleVar(5, v);
    EXPECT_EQ(testsupport::takeInOrder(), std::vector<std::string>{"The highest valid id is 3."});
    model.insertScaleVar(0, v);
    EXPECT_EQ(testsupport::takeInOrder(),
              std::vector<std::string>{"The id must be greater than zero."});
    // Removing a variable moves the later ones down, so the former number 2 answers to id 1.
    model.removeScaleVar(1);
    EXPECT_EQ(str(model.scaleVarName(1)), "shinLength");
    model.setDefaultRealWeight(2.5f);
    EXPECT_FLOAT_EQ(model.defaultRealWeight(), 2.5f);
}

TEST_F(Scaling, BodyScalingsAndTheirAxes) {
    // Adding does not look for an existing entry of that name. With the one scaling from the
    // problem, two calls give three.
    model.addBodyScalings("Shin");
    model.addBodyScalings("Shin");
    EXPECT_EQ(model.bodyScalingCount(), 3);
    EXPECT_TRUE(model.hasBodyScaling("Shin"));
    EXPECT_FALSE(model.hasBodyScaling(""));
    EXPECT_FALSE(model.hasBodyScaling(KtStr()));
    const KhScaleDefData::BodyParams_t* shin = model.findBodyScaling("Shin");
    ASSERT_NE(shin, nullptr);
    EXPECT_EQ(shin->secondAxis, KtPoint(0, 1, 0));
    EXPECT_EQ(shin->scalings[1].code, 0);

    KhScaleDefData::Mapping m;
    m.code = -2;
    m.constant = KhScaleDefData::ScaleFloat(0.5f);
    KhScaleDefData::MappingTerm term;
    term.sysVar = 1;
    term.factor = KhScaleDefData::ScaleFloat(2);
    m.terms.append(term);
    model.setBodyScalingAxis("Shin", 1, m);
    KhScaleDefData::Mapping back;
    // The mapping is written into the caller's object, which is then compared whole with the one
    // stored.
    model.bodyScalingAxis("Shin", 1, back);
    EXPECT_TRUE(back == m);
    m.terms.clear(); // the copy owns its terms
    EXPECT_EQ(back.terms.count(), 1);

    // Every scaling of the name is turned.
    model.setBodyScalingAxisDirection("Shin", 0, KtPoint(0, 1, 0));
    int turned = 0;
    for (auto it = model.bodyScalingsBegin(); it != model.bodyScalingsEnd(); ++it)
        if (it->bodyName == "Shin") {
            expectNear(it->firstAxis, KtPoint(0, 1, 0));
            // X is turned onto Y, so the old second axis has nothing left and is rebuilt from the
            // third, just as in the "OntoTheNextAxis" case.
            expectNear(it->secondAxis, KtPoint(-1, 0, 0));
            ++turned;
        }
    // Without this count the loop would also pass if it met no scaling of that name.
    EXPECT_EQ(turned, 2);
    model.removeBodyScaling("Shin");
    // Unlike turning, removing takes away just one of the two entries with the name: 3 becomes 2.
    EXPECT_EQ(model.bodyScalingCount(), 2);
}

TEST_F(Scaling, SectionIteratorsWalkInStoredOrder) {
    KhScaleDefData::GlobalConst_t a, b;
    a.bodyName = "Thigh";
    b.bodyName = "Shin";
    model.scaleDef().globalConstraints.append(a);
    model.scaleDef().globalConstraints.append(b);
    std::vector<std::string> bodies;
    for (auto it = model.globalConstraintsBegin(); it != model.globalConstraintsEnd(); ++it)
        bodies.push_back(str(it->bodyName));
    EXPECT_EQ(bodies, (std::vector<std::string>{"Thigh", "Shin"}));
    // A section without entries gives equal begin and end iterators, so a loop over it does not
    // run.
    EXPECT_TRUE(model.positionConstraintsBegin() == model.positionConstraintsEnd());
    EXPECT_TRUE(model.posesBegin() == model.posesEnd());
}

// The world direction of a direction given in the body's frame (points are row vectors).
KtPoint inWorld(const KagBody* body, const KtPoint& p) {
    KtCoordSystem global;
    body->globalTransform(global);
    KtMatrix3 r;
    global.getRotation(r);
    return KtPoint(p.x * r(0, 0) + p.y * r(1, 0) + p.z * r(2, 0),
                   p.x * r(0, 1) + p.y * r(1, 1) + p.z * r(2, 1),
                   p.x * r(0, 2) + p.y * r(1, 2) + p.z * r(2, 2));
}

TEST_F(Scaling, MatchingAxesToABodyOfTheSameRotationCopiesThem) {
    // Thigh and Arm both sit unturned under the turned Pelvis. Shin is served by its scaled
    // parent Thigh.
    model.setBodyScalingAxisDirection("Thigh", 0, KtPoint(0, 1, 1));
    model.addBodyScalings("Arm");
    // With equal rotations in the scene, going from one body's frame to the other's changes
    // nothing, so the local axes themselves must agree.
    EXPECT_EQ(matchAxes("Arm", body(3)), "");
    const KhScaleDefData::BodyParams_t* thigh = model.findBodyScaling("Thigh");
    const KhScaleDefData::BodyParams_t* arm = model.findBodyScaling("Arm");
    expectNear(arm->firstAxis, thigh->firstAxis);
    expectNear(arm->secondAxis, thigh->secondAxis);
    expectNear(arm->thirdAxis, thigh->thirdAxis);
}

TEST_F(Scaling, MatchedAxesPointTheSameWayInTheScene) {
    // Thigh is turned back under the turned Pelvis; Pelvis' axes go to Thigh.
    const float c = std::cos(0.4f), sn = std::sin(0.4f);
    problem.graphic.bodies[2]->placement.setRotation(KtMatrix3(1, 0, 0, 0, c, sn, 0, -sn, c));
    // The fixture has already integrated the problem once; the model is built again so that the
    // scene has the changed placement.
    SetUp();
    model.addBodyScalings("Pelvis");
    model.setBodyScalingAxisDirection("Pelvis", 1, KtPoint(1, 2, 0.5f));
    EXPECT_EQ(matchAxes("Thigh", body(1)), "");
    const KhScaleDefData::BodyParams_t* pelvis = model.findBodyScaling("Pelvis");
    const KhScaleDefData::BodyParams_t* thigh = model.findBodyScaling("Thigh");
    expectNear(inWorld(body(2), thigh->firstAxis), inWorld(body(1), pelvis->firstAxis));
    expectNear(inWorld(body(2), thigh->secondAxis), inWorld(body(1), pelvis->secondAxis));
    expectNear(inWorld(body(2), thigh->thirdAxis), inWorld(body(1), pelvis->thirdAxis));
    // A plain copy of the local axes would be wrong here. For unit axes a dot product away from 1
    // proves that they really differ.
    EXPECT_GT(std::fabs(thigh->firstAxis.dot(pelvis->firstAxis) - 1), 1e-3f);
}

TEST_F(Scaling, MatchingAxesStopsWithItsReason) {
    struct Case {
        const char* name;
        const char* target;
        int source;
        const char* error;
    };
    model.setProbDefBodyName(body(4), "");
    // Shin is refused as a target although it works as a source elsewhere: falling back on a
    // scaled parent serves the source only. Pelvis fails as a source because neither it nor a
    // parent is scaled.
    const Case cases[] = {
        {"SourceNotInTheProblemDefinition", "Thigh", 4, "Body is not in the problem definition\n"},
        {"SourceNotScaled", "Thigh", 1, "The source body is not being scaled.\n"},
        {"TargetNotInTheProblemDefinition", "Tail", 3, "Couldn't find body Tail\n"},
        {"TargetNotScaled", "Shin", 2, "Body Shin is not being scaled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchAxes(c.target, body(c.source)), c.error);
    }
}

} // namespace
