// Walks up a body chain: telling chains that end from chains that loop, and every walk up the
// parent links (placements, flexing, re-homing, moving a body) ending with an error on a cycle
// of parents instead of running for ever.
#include "model/KaBody.h"
#include "model/KaBodyEval.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/testsupport/ModelElementTestSupport.h"

#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bodies 0 .. n-1 whose parents are given by index (-1: none), linked both ways.
struct Chain {
    explicit Chain(const std::vector<int>& parents) {
        // All bodies are made before any link is set, because a parent index may point forward:
        // with {-1, 2, 1} body 1 needs the address of body 2.
        for (size_t i = 0; i < parents.size(); ++i) {
            bodies.emplace_back(new KaBodyObj);
            bodies.back()->setId(int(i));
        }
        for (size_t i = 0; i < parents.size(); ++i)
            if (parents[i] >= 0) {
                // Parent id, parent pointer and the parent's child list are set together, so a
                // walk finds the same parent by id as by pointer. An index of -1 leaves the body
                // as it was constructed.
                bodies[i]->setParentId(parents[i]);
                bodies[i]->setParent(bodies[size_t(parents[i])].get());
                bodies[size_t(parents[i])]->appendChild(bodies[i].get());
            }
    }
    // Owns the bodies. The links are raw pointers, which stay good because the vector moves only
    // the unique_ptrs when it grows, not the bodies.
    std::vector<std::unique_ptr<KaBodyObj>> bodies;
};

struct ChainCase {
    const char* name;
    std::vector<int> parents;
    // Index of the body from which the walk goes up. It need not lie on the cycle itself.
    int start;
    bool ends;
};

class BodyChainEnds : public ::testing::TestWithParam<ChainCase> {};

TEST_P(BodyChainEnds, OnlyWhenNoBodyComesBack) {
    Chain chain(GetParam().parents);
    EXPECT_EQ(KaBodyChainEnds(chain.bodies[size_t(GetParam().start)].get()), GetParam().ends);
    EXPECT_EQ(KaCheckBodyChain(chain.bodies[size_t(GetParam().start)].get()), GetParam().ends);
    // The messages are taken after both calls, so on a cycle the two together may report the error
    // just once, and on a chain that ends they must stay silent.
    EXPECT_EQ(takeJoinedMessages(),
              GetParam().ends ? "" : "The body tree has a cycle of parent ids.");
}

// Each body hangs under the one before it, and body 0 gets backTo as its parent. With n = 1000, -1
// gives a plain chain of 1000 bodies, while 999 closes all of them into one ring. n must be at
// least 1.
std::vector<int> longChain(int n, int backTo) {
    std::vector<int> parents{-1};
    for (int i = 1; i < n; ++i)
        parents.push_back(i - 1);
    parents[0] = backTo;
    return parents;
}

// In TailIntoThreeCycle the walk goes 1, 2, 3, 4, 2 and does not come back to body 1, so a check
// that waits only for the start to return would not stop there.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyChainEnds,
    ::testing::Values(ChainCase{"RootAlone", {-1}, 0, true},
                      ChainCase{"ThreeUnderTheRoot", {-1, 0, 1, 2}, 3, true},
                      ChainCase{"OwnParent", {-1, 1}, 1, false},
                      ChainCase{"TwoParentsOfEachOther", {-1, 2, 1}, 1, false},
                      ChainCase{"TailIntoThreeCycle", {-1, 2, 3, 4, 2}, 1, false},
                      ChainCase{"ThousandDeep", longChain(1000, -1), 999, true},
                      ChainCase{"ThousandRound", longChain(1000, 999), 500, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BodyChainEnds, NullEnds) {
    EXPECT_TRUE(KaBodyChainEnds(nullptr));
    EXPECT_TRUE(KaCheckBodyChain(nullptr));
    EXPECT_EQ(takeJoinedMessages(), "");
}

// Root 0; 1 under 0, 2 under 1; then 1 is hung under 2, so 1 and 2 are parents of each other
// and neither is reached from the root. Body 2 holds a polygon that flexes wholly toward body 1.
void addCycle(KaGraphicModel& model) {
    model.addReferenceSystemZero();
    KtCoordSystem moved;
    // Both bodies get a placement that differs from the identity, so a walk that left part of the
    // chain in its result would fail isIdentity.
    moved.m[12] = 1;
    model.createBody(1, 0, "Upper", moved);
    model.createBody(2, 1, "Lower", moved);
    KaBody* upper = model.body(1);
    KaBody* lower = model.body(2);
    // Body 1 leaves the root's child list before it is hung under body 2; otherwise two parents
    // would list it.
    model.body(0)->removeChild(upper);
    upper->setParentId(2);
    upper->setParent(lower);
    lower->appendChild(upper);
    modeltest::addMaterial(model, 1, "skin");
    KaPolygon p =
        modeltest::polygonOf(2, 1, {KtPoint(0, 0, 0), KtPoint(1, 0, 0), KtPoint(0, 1, 0)});
    for (int i = 0; i < p.vertices().count(); ++i)
        p.vertices()[i].addEffect(new KaVertexFlexEffect(1.0f));
    model.addPolygon(2, p);
}

struct WalkCase {
    const char* name;
    // Runs the walk on the model; false when it changed what it must leave alone.
    std::function<bool(KaGraphicModel&)> walk;
};

class WalkUpACycle : public ::testing::TestWithParam<WalkCase> {};

bool isIdentity(const KtCoordSystem& cs) {
    // Exact comparison without a tolerance: on a cycle the result has to be the plain default
    // value, not something close to it.
    return cs == KtCoordSystem();
}

TEST_P(WalkUpACycle, EndsWithAnError) {
    KaGraphicModel model;
    addCycle(model);
    // Drops whatever building the cycle reported, so the first message below comes from the walk.
    takeMessages();
    alarm(10); // a walk that loops ends the test program instead of hanging it
    const bool leftAlone = GetParam().walk(model);
    // Cancels the pending alarm, which would otherwise end the program during a later test.
    alarm(0);
    EXPECT_TRUE(leftAlone);
    const std::vector<std::string> messages = takeMessages();
    // Stops here when there is no message, since front() on an empty vector is undefined. Further
    // messages after the first are allowed.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "The body tree has a cycle of parent ids.");
}

KaFrame frame() {
    return KaFrame(0, 2);
}

// The walks start from body 1 or body 2, both on the cycle, so none of them can reach the root.
INSTANTIATE_TEST_SUITE_P(
    Walks, WalkUpACycle,
    ::testing::Values(
        WalkCase{"RestPlacement",
                 [](KaGraphicModel& m) {
                     KtCoordSystem cs;
                     KaBodyRestCoordSystem(cs, m.body(1));
                     return isIdentity(cs);
                 }},
        WalkCase{"RestPosePlacement",
                 [](KaGraphicModel& m) {
                     KtCoordSystem cs;
                     KaBodyRestPoseCoordSystem(cs, m.body(2));
                     return isIdentity(cs);
                 }},
        WalkCase{"PosedPlacement",
                 [](KaGraphicModel& m) {
                     KtCoordSystem cs;
                     KaBodyGlobalCoordSystem(cs, m.body(1), KaGraphicMapping(), frame());
                     return isIdentity(cs);
                 }},
        WalkCase{"ScaledPosedPlacement",
                 [](KaGraphicModel& m) {
                     KtCoordSystem cs;
                     KaBodyPoseCoordSystem(cs, frame(), KaGraphicMapping(), m.body(2));
                     return isIdentity(cs);
                 }},
        WalkCase{"DescendantTest",
                 [](KaGraphicModel& m) { return !m.body(1)->isDescendantOf(*m.body(2)); }},
        WalkCase{"AccumulatedPlacement",
                 [](KaGraphicModel& m) {
                     KtCoordSystem cs;
                     KaAccumulateBodyTransform(cs, *m.body(1));
                     return isIdentity(cs);
                 }},
        WalkCase{"Flexing",
                 [](KaGraphicModel& m) {
                     m.flexVertices(*m.body(1), KtList<int>(), 0.05f);
                     // No state is compared here; the walk passes by coming back and reporting the
                     // cycle.
                     return true;
                 }},
        WalkCase{"Rehoming",
                 [](KaGraphicModel& m) {
                     m.rehomePolygons();
                     // All vertices flex wholly to body 1, yet the polygon has to stay with body 2
                     // when the chain cannot be walked.
                     return m.body(2)->polygons.count() == 1 && m.body(1)->polygons.count() == 0;
                 }},
        WalkCase{"MovingABodyToTheWorld",
                 [](KaGraphicModel& m) {
                     KaGraphicModel other;
                     m.moveBodyTo(other, 1, true);
                     // The move is refused as a whole: body 1 is still in its model and the other
                     // model has not received it.
                     return m.body(1) && !other.body(1);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
