// Tests of polygon re-homing and of the dominant body of a polygon.
#include "model/KaPolygonRehome.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/KaBodyEval.h"
#include "model/KaGraphicModel.h"

namespace {

// One effect of a vertex: flex (body -1) or flex2 toward the body, with its weight.
struct Pull {
    // A value below 0, as in {-1, 0.6f}, selects a flex effect, which names no body: its weight
    // counts for the parent of whichever body holds the polygon.
    int body;
    float weight;
};

// The order of the pulls is the order of the addEffect calls, which need not be the order in which
// effects() later lists them; the last test of this file shows the difference.
KaVertex vertex(const KtPoint& p, const std::vector<Pull>& pulls) {
    KaVertex v(p);
    for (const Pull& pull : pulls) {
        if (pull.body < 0)
            v.addEffect(new KaVertexFlexEffect(pull.weight));
        else
            v.addEffect(new KaVertexFlex2Effect(pull.weight, pull.body));
    }
    return v;
}

// A polygon of the body through the points, every vertex carrying the same pulls.
template <class P = KaPolygon>
P polygon(int body, const std::vector<KtPoint>& points, const std::vector<Pull>& pulls) {
    P p;
    // The same body id is passed to addPolygon by the callers. expectConsistentLists later
    // compares bodyId with the slot of the body that lists the polygon, so a move has to update
    // both.
    p.bodyId = body;
    KtDArray<KaVertex> v;
    for (const KtPoint& x : points)
        KaAppendVertex(v, vertex(x, pulls));
    p.setVertices(v);
    return p;
}

// No two corners coincide, so a move drops none of them. Vertex 1 has x = 1, which a later test
// reads to see that the coordinates were left alone.
const std::vector<KtPoint> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// One row of the table for KaDominantBody. At each vertex the own body gets 1 minus the weights
// that lead away from it, and the shares are then summed over the vertices.
struct DominantCase {
    const char* name;
    // A parent of -1 marks the root.
    int body, parent;
    std::vector<Pull> pulls; // on each of the three vertices
    int expected;
    // The winner's sum over all three vertices, not an average: a pull of 0.8 on each vertex gives
    // 2.4.
    float weight;
};

const DominantCase kDominantCases[] = {
    {"NoEffectsKeepTheOwnBody", 3, 0, {}, 3, 3},
    {"Flex2WeightsOfAnotherBodyWin", 3, 0, {{5, 0.8f}}, 5, 2.4f},
    {"TieGoesToTheSmallerOtherBody", 5, 0, {{3, 0.5f}}, 3, 1.5f},
    {"TieGoesToTheSmallerOwnBody", 3, 0, {{5, 0.5f}}, 3, 1.5f},
    {"FlexCountsForTheParent", 3, 7, {{-1, 0.75f}}, 7, 2.25f},
    {"EffectsTowardTheBodyItselfAreSkipped", 3, 0, {{3, 0.9f}, {5, 0.4f}}, 3, 1.8f},
    {"WeightsAboveOneLeaveTheOwnBodyNegative", 3, 0, {{5, 0.7f}, {6, 0.6f}}, 5, 2.1f},
    // The root has no parent: its flex weights count for no body and cannot win.
    {"FlexOfTheRootCountsForNoBody", 0, -1, {{-1, 0.6f}, {2, 0.3f}}, 2, 0.9f},
};

class DominantBody : public ::testing::TestWithParam<DominantCase> {};

TEST_P(DominantBody, SumsTheVertexWeightsPerBody) {
    const DominantCase& c = GetParam();
    KaBodyObj body;
    body.setId(c.body);
    body.setParentId(c.parent);
    const KaPolygon p = polygon(c.body, kTriangle, c.pulls);
    // No row expects a negative weight, so a call that left the output unwritten would be noticed.
    float weight = -1;
    EXPECT_EQ(KaDominantBody(p.vertices(), body, weight), c.expected);
    // The expected sums are decimal values while the result adds up floats, hence a tolerance
    // instead of equality.
    EXPECT_NEAR(weight, c.weight, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Polygons, DominantBody, ::testing::ValuesIn(kDominantCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DominantBodyEmpty, APolygonWithoutVerticesHasNoDominantBody) {
    KaBodyObj body;
    body.setId(2);
    // The value 5 shows that the call overwrites the weight with 0 even when it finds no body.
    float weight = 5;
    EXPECT_EQ(KaDominantBody(KtDArray<KaVertex>(), body, weight), -1);
    EXPECT_EQ(weight, 0);
}

KtCoordSystem placed(float angleZ, const KtPoint& origin) {
    KtCoordSystem cs;
    cs.preRotateZ(angleZ);
    cs.setTranslation(origin);
    return cs;
}

// Takes a point from a body's local frame to the world in the rest pose. A re-homed vertex gets
// new local coordinates but must keep this world position, so the tests compare positions through
// this function.
KtPoint restWorld(const KaGraphicModel& model, int body, const KtPoint& p) {
    KtCoordSystem cs;
    KaBodyRestPoseCoordSystem(cs, model.body(body));
    KtPoint out;
    KtTransformPoint(out, p, cs);
    return out;
}

int flex2Count(const KaVertex& v, int body) {
    int n = 0;
    // The kind is tested before the cast because only a Flex2 effect may be read as
    // KaVertexFlex2Effect; the && keeps the cast from running on other kinds.
    for (int e = 0; e < v.effects().count(); ++e)
        if (v.effects()[e]->kind() == Ka_VertexEffect::Flex2 &&
            static_cast<const KaVertexFlex2Effect*>(v.effects()[e])->bodyId == body)
            ++n;
    return n;
}

// Root; 1 under the root, turned and moved; 2 under 3; 3 under the root; 5 under 1.
class Rehome : public ::testing::Test {
protected:
    // Each body is created after its parent, so 3 comes before 2. Body 2 thus has a lower id than
    // its parent, which the test of repeated examination relies on: a polygon can climb from 2 to
    // 3 within one pass.
    void SetUp() override {
        model.addReferenceSystemZero();
        model.createBody(1, 0, "one", placed(0.5f, KtPoint(1, 2, 0)));
        model.createBody(3, 0, "three", placed(-1, KtPoint(0, 0, 4)));
        model.createBody(2, 3, "two", placed(2, KtPoint(3, 0, 0)));
        model.createBody(5, 1, "five", placed(1.5f, KtPoint(0, 1, 1)));
    }

    // The model's and the bodies' polygon lists hold the same polygons, each once.
    void expectConsistentLists() {
        // Every polygon of a body must occur once in the model's list, and the totals must agree;
        // the totals catch entries left behind in the model's list. Textured polygons are not
        // looked at here.
        size_t inBodies = 0;
        // The table is indexed by body id and may hold null where no body has the id, such as 4 in
        // this fixture.
        for (int b = 0; b < model.bodies.count(); ++b)
            if (KaBody* body = model.bodies[b]) {
                inBodies += size_t(body->polygons.count());
                for (KaPolygon* p : body->polygons) {
                    EXPECT_EQ(p->bodyId, b);
                    EXPECT_EQ(std::count(model.polygons.begin(), model.polygons.end(), p), 1);
                    EXPECT_EQ(p->vertexCount, p->vertices().count());
                }
            }
        EXPECT_EQ(inBodies, model.polygons.size());
    }

    KaGraphicModel model;
};

TEST_F(Rehome, ADominatedPolygonMovesIntoItsBodyRestFrame) {
    // Body 5 gets 3 * 0.8 = 2.4, while body 2 and the own body 1 get about 0.3 each, so the
    // polygon moves to 5. There the effects toward 5 are dropped, since it is now the own body,
    // and the one toward 2 stays.
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{5, 0.8f}, {2, 0.1f}}));
    model.addPolygon(1, polygon(1, {{2, 2, 2}, {3, 2, 2}, {2, 3, 2}}, {}));
    // The positions are taken before the call because re-homing rewrites the local coordinates
    // they are computed from.
    std::vector<KtPoint> world;
    for (int v = 0; v < 3; ++v)
        world.push_back(restWorld(model, 1, model.polygons[0]->vertices()[v]));

    model.rehomePolygons();
    ASSERT_EQ(model.body(5)->polygons.count(), 1);
    ASSERT_EQ(model.body(1)->polygons.count(), 1);
    const KaPolygon& moved = *model.body(5)->polygons[0];
    ASSERT_EQ(moved.vertices().count(), 3);
    for (int v = 0; v < 3; ++v) {
        const KtPoint w = restWorld(model, 5, moved.vertices()[v]);
        EXPECT_NEAR(w.x, world[size_t(v)].x, 1e-4f);
        EXPECT_NEAR(w.y, world[size_t(v)].y, 1e-4f);
        EXPECT_NEAR(w.z, world[size_t(v)].z, 1e-4f);
        EXPECT_EQ(flex2Count(moved.vertices()[v], 5), 0);
        EXPECT_EQ(flex2Count(moved.vertices()[v], 2), 1);
    }
    // The polygon without effects stayed, unchanged.
    EXPECT_EQ(model.body(1)->polygons[0]->vertices()[0].x, 2);
    expectConsistentLists();
}

TEST_F(Rehome, PolygonsStayWhenTheirOwnBodyOrNoBodyDominates) {
    // In the last two rows the absent body would win by 2.7 to 0.3, so only the lack of a body to
    // move to keeps the polygon in place.
    struct Case {
        const char* name;
        int body;
        std::vector<Pull> pulls;
    } cases[] = {
        {"no effects", 3, {}},
        {"a tie with a higher id", 3, {{5, 0.5f}}},
        {"a dominant id naming no body", 3, {{9, 0.9f}}},
        {"a dominant id beyond the table", 1, {{1000, 0.9f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy of the fixture's model, so the counts of 1 below are not
        // disturbed by polygons of earlier cases.
        KaGraphicModel copy(model);
        copy.addPolygon(c.body, polygon(c.body, kTriangle, c.pulls));
        copy.rehomePolygons();
        ASSERT_EQ(copy.body(c.body)->polygons.count(), 1);
        // Local x is still 1, so the vertices were not transformed either.
        EXPECT_EQ(copy.body(c.body)->polygons[0]->vertices()[1].x, 1);
        EXPECT_EQ(copy.polygons.size(), 1u);
    }
}

TEST_F(Rehome, ATieWithASmallerIdMovesThePolygon) {
    // Bodies 5 and 3 both reach 1.5 and the smaller id wins, so here the tie moves the polygon,
    // while a tie of body 3 with 5 leaves it where it is.
    model.addPolygon(5, polygon(5, kTriangle, {{3, 0.5f}}));
    model.rehomePolygons();
    EXPECT_EQ(model.body(5)->polygons.count(), 0);
    EXPECT_EQ(model.body(3)->polygons.count(), 1);
    expectConsistentLists();
}

// Moved from 1 into 2 by its flex2 weights, the polygon is examined again at body 2's turn,
// where its flex weights now count for 2's parent 3, and again at 3's turn, where they count
// for the root.
TEST_F(Rehome, APolygonMovedIntoAHigherSlotIsExaminedAgain) {
    // At body 1 the sums are 2.1 for body 2, 1.8 for the parent 0 and -0.9 for 1. After the move
    // only the flex weight is left: at body 2 its parent 3 gets 1.8 against 1.2, and at body 3 the
    // root gets 1.8 against 1.2.
    model.addPolygon(1, polygon(1, kTriangle, {{-1, 0.6f}, {2, 0.7f}}));
    const KtPoint world = restWorld(model, 1, model.polygons[0]->vertices()[2]);
    model.rehomePolygons();
    ASSERT_EQ(model.body(0)->polygons.count(), 1);
    EXPECT_EQ(model.body(1)->polygons.count() + model.body(2)->polygons.count() +
                  model.body(3)->polygons.count(),
              0);
    const KtPoint w = restWorld(model, 0, model.body(0)->polygons[0]->vertices()[2]);
    EXPECT_NEAR(w.x, world.x, 1e-4f);
    EXPECT_NEAR(w.y, world.y, 1e-4f);
    EXPECT_NEAR(w.z, world.z, 1e-4f);
    expectConsistentLists();
}

// Many polygons moving and collapsing keep the model's list dense and in step with the
// bodies' lists (the last polygon takes a removed one's place).
TEST_F(Rehome, CollapsedPolygonsAreRemovedAndTheListsStayInStep) {
    const KtPoint a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    for (int i = 0; i < 6; ++i) {
        // Neighbouring vertices at the same point are merged during the move. Two vertices are
        // left here, too few for a polygon, so it is removed from both lists.
        model.addPolygon(1, polygon(1, {a, a, b, b}, {{5, 0.9f}})); // collapses to a, b
        model.addPolygon(1, polygon(1, {a, b, c}, {{5, 0.9f}}));    // moves
        model.addPolygon(3, polygon(3, {a, b, c, c}, {{2, 0.9f}})); // moves, loses one vertex
        model.addPolygon(1, polygon(1, {a, b, c}, {}));             // stays
    }
    model.rehomePolygons();
    EXPECT_EQ(model.body(1)->polygons.count(), 6);
    EXPECT_EQ(model.body(5)->polygons.count(), 6);
    ASSERT_EQ(model.body(2)->polygons.count(), 6);
    EXPECT_EQ(model.body(2)->polygons[0]->vertices().count(), 3);
    // Of the 24 polygons added, 6 collapse; the other 18 are spread evenly over bodies 1, 5 and 2.
    EXPECT_EQ(model.polygons.size(), 18u);
    expectConsistentLists();
}

TEST_F(Rehome, AMovedTexturedPolygonKeepsOneCoordinatePairPerVertex) {
    auto p =
        polygon<KaTexturedPolygon>(1, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{5, 0.9f}});
    p.setTextureCoords(KtDArray<KaTextureCoords>());
    // Every vertex gets a different s, so the values left after the move tell which pairs were
    // kept.
    for (float s : {0.1f, 0.2f, 0.3f, 0.4f})
        p.textureCoords.append(KaTextureCoords(s, 1 - s));
    model.addTexturedPolygon(1, p);
    model.rehomePolygons();
    ASSERT_EQ(model.body(5)->texturedPolygons.count(), 1);
    const KaTexturedPolygon& moved = *model.body(5)->texturedPolygons[0];
    ASSERT_EQ(moved.vertices().count(), 3);
    ASSERT_EQ(moved.textureCoords.count(), 3);
    // Vertices 0 and 1 coincide. The second is dropped together with its pair of s = 0.2, so 0.1,
    // 0.3 and 0.4 remain in step with the vertices.
    EXPECT_FLOAT_EQ(moved.textureCoords[0].s, 0.1f);
    EXPECT_FLOAT_EQ(moved.textureCoords[1].s, 0.3f);
    EXPECT_FLOAT_EQ(moved.textureCoords[2].s, 0.4f);
    EXPECT_EQ(model.texturedPolygons.size(), 1u);
    // Both lists must point to the same object, not to equal copies.
    EXPECT_EQ(model.texturedPolygons[0], &moved);
}

TEST(VertexEffects, RemovingTheFlex2EffectsOfOneBodyKeepsTheOthers) {
    KaVertex v = vertex({0, 0, 0}, {{4, 0.1f}, {-1, 0.2f}, {4, 0.3f}, {6, 0.4f}});
    v.removeFlex2EffectsFor(4);
    ASSERT_EQ(v.effects().count(), 2);
    EXPECT_EQ(flex2Count(v, 4), 0);
    EXPECT_EQ(flex2Count(v, 6), 1);
    // The effect toward 6 was added after the flex effect and yet is listed first, so code that
    // walks effects() must not count on the order of the addEffect calls.
    EXPECT_EQ(v.effects()[0]->kind(), Ka_VertexEffect::Flex2);
    EXPECT_EQ(v.effects()[1]->kind(), Ka_VertexEffect::Flex);
}

} // namespace
