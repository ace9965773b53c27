// Tests of localizing and posing whole graphic models.
#include "model/KaModelPose.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/KaBodyEval.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Checks localizing, which takes world vertices into body coordinates, and posing, which takes
// body vertices out to the world, against placements worked out another way. Small helpers build
// triangles, placements and random body trees, read vertices back by body and multiply placements
// up the parent chain. Both operations change the model in place, so a test records the positions
// first or works on a copy. Body maps number system variables from 1, while the values of a frame
// are indexed from 0.
const float kPi = 3.14159265f;

// The body id is set on the polygon itself because positions() selects polygons by it.
KaPolygon triangle(int body, const KtPoint& a, const KtPoint& b, const KtPoint& c) {
    KaPolygon p;
    p.bodyId = body;
    KtDArray<KaVertex> v;
    KaAppendVertex(v, KaVertex(a));
    KaAppendVertex(v, KaVertex(b));
    KaAppendVertex(v, KaVertex(c));
    p.setVertices(v);
    return p;
}

// Setting the translation after the turn leaves the origin itself unturned: placed(kPi / 2, (1, 0,
// 0)) takes the point (1, 0, 0) to (0, 1, 0) and then to (1, 1, 0).
KtCoordSystem placed(float angleZ, const KtPoint& origin) {
    KtCoordSystem cs;
    cs.preRotateZ(angleZ);
    cs.setTranslation(origin);
    return cs;
}

KtPoint halfway(const KtPoint& a, const KtPoint& b) {
    return KtPoint((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}

KtPoint transformed(const KtPoint& p, const KtCoordSystem& m) {
    KtPoint out;
    KtTransformPoint(out, p, m);
    return out;
}

// A tolerance of 0 demands equal coordinates; tests pass it where no vertex may move at all.
void expectNear(const KtPoint& a, const KtPoint& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Every vertex position of the body's polygons and meshes, in model order.
std::vector<KtPoint> positions(const KaGraphicModel& model, int body) {
    // Polygons are read before meshes, so index 0 is the first vertex of the body's first polygon.
    // Comparisons pair vertices by index and rely on this order. A body without geometry gives an
    // empty list.
    std::vector<KtPoint> out;
    for (const KaPolygon* p : model.polygons)
        if (p->bodyId == body)
            for (int i = 0; i < p->vertices().count(); ++i)
                out.push_back(p->vertices()[i]);
    for (const KaTMesh* m : model.tmeshes)
        if (m->bodyId == body)
            for (int i = 0; i < m->vertices.count(); ++i)
                out.push_back(m->vertices[i]);
    return out;
}

// A random tree below the root: body i under a random earlier body, turned and moved (and,
// when asked, scaled uniformly, so that every world placement has orthogonal axes), each with a
// triangle and a three-vertex mesh.
void randomModel(KaGraphicModel& model, std::mt19937& rng, int bodies, bool scaled) {
    std::uniform_real_distribution<float> coord(-5, 5), angle(-kPi, kPi), scale(0.5f, 2);
    model.addReferenceSystemZero();
    for (int i = 1; i <= bodies; ++i) {
        KtCoordSystem cs;
        if (scaled) {
            const float s = scale(rng);
            cs.preScale(s, s, s);
        }
        cs.preRotateX(angle(rng));
        cs.preRotateY(angle(rng));
        cs.preRotateZ(angle(rng));
        // C++ leaves the evaluation order of arguments open, so the same seed can give different
        // models with different compilers. Tests may therefore compare results with each other but
        // not with fixed coordinates.
        cs.setTranslation(KtPoint(coord(rng), coord(rng), coord(rng)));
        // Drawing from 0 to i - 1 picks a body that already exists, so no cycle can form: body 3
        // hangs below 0, 1 or 2.
        const int parent = std::uniform_int_distribution<int>(0, i - 1)(rng);
        model.createBody(i, parent, ("b" + std::to_string(i)).c_str(), cs);
        auto p = [&] { return KtPoint(coord(rng), coord(rng), coord(rng)); };
        model.addPolygon(i, triangle(i, p(), p(), p()));
        KaTMesh mesh;
        mesh.bodyId = i;
        for (int k = 0; k < 3; ++k)
            KaAppendVertex(mesh.vertices, KaVertex(p()));
        // One flag for each of the three vertices appended above.
        mesh.swapFlags.resize(3);
        model.addTMesh(i, mesh);
    }
}

// The world placement of a body by its parent ids, up to but not including the root.
KtCoordSystem worldOf(const KaGraphicModel& model, int id) {
    // Walks upward and multiplies each parent's placement on the right, so the body's own
    // placement acts on a point first. For body 2 under body 1 under the root, the result is
    // placement 2 times placement 1. Asking for the root gives the identity.
    KtCoordSystem w;
    for (const KaBody* b = model.body(id); b && b->id() != 0; b = model.body(b->parentId()))
        KtCoordSystemMultiply(w, w, b->placement);
    return w;
}

// The message list is global. Clearing it before a test drops what earlier tests left there, so
// that checks for messages see just those of their own test.
class ModelPose : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(ModelPose, ARootOnlyModelIsLeftAsItIs) {
    KaGraphicModel model;
    KaBody* root = model.addReferenceSystemZero();
    // Not the identity, so that applying the root's placement would show in the vertices.
    root->placement = placed(1, KtPoint(3, 4, 5));
    model.addPolygon(0, triangle(0, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}));
    const std::vector<KtPoint> before = positions(model, 0);
    KaGraphicMapping mapping;
    KaUnlockedBodyMap map;
    map.setBodyId(0);
    map.addTransform(1, 1);
    mapping.addBodyMap(map);
    KaFrame frame(0, 1);
    frame.setValueAt(0, 2);

    // All three calls run on the same model before a single comparison with tolerance 0, so
    // neither the root's placement nor its body map may have any effect.
    model.localize();
    model.pose(nullptr, frame);
    model.pose(&mapping, frame);
    const std::vector<KtPoint> after = positions(model, 0);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        expectNear(after[i], before[i], 0);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// The chain of placements stops below the root: its placement and its body map move no
// vertex of the bodies below it.
TEST_F(ModelPose, TheRootMovesNoOtherBody) {
    KaGraphicModel model;
    model.addReferenceSystemZero()->placement = placed(1, KtPoint(3, 4, 5));
    const KtCoordSystem child = placed(0.5f, KtPoint(1, 0, 0));
    model.createBody(1, 0, "child", child);
    model.addPolygon(1, triangle(1, {1, 2, 3}, {0, 1, 0}, {2, 0, 1}));
    KaGraphicMapping mapping;
    KaUnlockedBodyMap map;
    map.setBodyId(0);
    map.addTransform(1, 1);
    map.addTransform(6, 2);
    mapping.addBodyMap(map);
    KaFrame frame(0, 2);
    frame.setValueAt(0, 2);
    frame.setValueAt(1, 0.7f);
    KtCoordSystem inverse;
    // A rigid inverse is enough because `child` holds a turn and a translation but no scale.
    inverse.setRigidInverse(child);

    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture and receive the mapping
        // and the frame as arguments.
        void (*run)(KaGraphicModel&, const KaGraphicMapping&, const KaFrame&);
        const KtCoordSystem& expected;
    } cases[] = {
        {"localize",
         [](KaGraphicModel& m, const KaGraphicMapping&, const KaFrame&) { m.localize(); }, inverse},
        {"pose at rest",
         [](KaGraphicModel& m, const KaGraphicMapping&, const KaFrame& f) { m.pose(nullptr, f); },
         child},
        {"pose with the root's body map",
         [](KaGraphicModel& m, const KaGraphicMapping& g, const KaFrame& f) { m.pose(&g, f); },
         child},
    };
    const std::vector<KtPoint> before = positions(model, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run moves vertices in place, so without a fresh copy a case would start from the
        // result of the one before it.
        KaGraphicModel copy(model);
        c.run(copy, mapping, frame);
        const std::vector<KtPoint> after = positions(copy, 1);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            expectNear(after[i], transformed(before[i], c.expected));
    }
}

// Localizing world coordinates and placing each body at its world placement gives them back,
// for rigid and for axis-scaled placements.
TEST_F(ModelPose, LocalizeUndoesTheWorldPlacementsOnRandomModels) {
    std::mt19937 rng(19);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        KaGraphicModel model;
        // Odd rounds are scaled, which splits the twenty rounds evenly between rigid and scaled
        // placements. The random vertices are taken as world coordinates here.
        randomModel(model, rng, 8, round % 2 == 1);
        std::vector<std::vector<KtPoint>> world;
        // Starts at 0 so that the outer index equals the body id; the root has no geometry and its
        // entry stays empty.
        for (int b = 0; b <= 8; ++b)
            world.push_back(positions(model, b));
        model.localize();
        for (int b = 1; b <= 8; ++b) {
            const KtCoordSystem w = worldOf(model, b);
            const std::vector<KtPoint> local = positions(model, b);
            ASSERT_EQ(local.size(), world[size_t(b)].size());
            // The wider tolerance leaves room for float rounding, which builds up along a chain of
            // up to eight placements.
            for (size_t i = 0; i < local.size(); ++i)
                expectNear(transformed(local[i], w), world[size_t(b)][i], 1e-3f);
        }
    }
}

// Without a mapping every vertex is moved by its body's rest world placement, effects ignored;
// with one every vertex without effects lands where body evaluation places its body.
TEST_F(ModelPose, PoseAgreesWithBodyEvaluationOnRandomModels) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-1, 1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        KaGraphicModel model;
        randomModel(model, rng, 8, false);
        // A flex effect that the pose without a mapping must ignore.
        model.polygons[0]->vertices()[0].addEffect(new KaVertexFlexEffect(1));
        KaGraphicMapping mapping;
        int sysVar = 0;
        // Even rounds map every body; odd rounds map bodies 1, 3, 5 and 7, so that chains also run
        // through bodies without a map.
        for (int b = 1; b <= 8; b += 1 + round % 2) {
            KaUnlockedBodyMap map;
            map.setBodyId(b);
            for (int code : {1, 3, 6, 4})
                map.addTransform(code, ++sysVar);
            mapping.addBodyMap(map);
        }
        // `sysVar` counts across all bodies and ends as both the highest variable number and the
        // number of values: 32 in even rounds, 16 in odd ones.
        KaFrame frame(0, sysVar);
        for (int v = 0; v < sysVar; ++v)
            frame.setValueAt(v, value(rng));

        // `model` itself stays in body coordinates, so that `local` can still be read from it
        // after both copies are posed.
        KaGraphicModel rest(model), posed(model);
        rest.pose(nullptr, frame);
        posed.pose(&mapping, frame);
        for (int b = 1; b <= 8; ++b) {
            KtCoordSystem restWorld, posedWorld;
            KaBodyRestCoordSystem(restWorld, model.body(b));
            KaBodyGlobalCoordSystem(posedWorld, model.body(b), mapping, frame);
            const std::vector<KtPoint> local = positions(model, b);
            const std::vector<KtPoint> r = positions(rest, b), p = positions(posed, b);
            for (size_t i = 0; i < local.size(); ++i) {
                expectNear(r[i], transformed(local[i], restWorld), 1e-3f);
                // Leaves out the vertex with the flex effect, which is index 0 of its body. Under
                // a mapping it is blended toward the parent and need not land where its own body
                // would take it.
                if (b != model.polygons[0]->bodyId || i != 0)
                    expectNear(p[i], transformed(local[i], posedWorld), 1e-3f);
            }
        }
        EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
    }
}

// Both functions fill an array indexed by body id, from the given start body down. Starting at 0
// and then at 3 on the same arrays covers both trees. The second call must keep the entries of the
// first, as all four bodies are checked at the end.
TEST_F(ModelPose, PlacementArraysFollowTheChildLists) {
    KaGraphicModel model;
    model.addReferenceSystemZero();
    model.createBody(1, 0, "upper", placed(0.5f, KtPoint(1, 0, 0)));
    model.createBody(2, 1, "lower", placed(-0.25f, KtPoint(0, 2, 0)));
    // Outside the root's tree, without a parent.
    model.createBody(3, -1, "loose", placed(1, KtPoint(5, 5, 5)));
    model.createBody(4, 3, "under loose", placed(0, KtPoint(0, 0, 1)));
    KaGraphicMapping mapping;
    for (int b : {1, 2}) {
        KaUnlockedBodyMap map;
        map.setBodyId(b);
        map.addTransform(6, b);
        mapping.addBodyMap(map);
    }
    KaFrame frame(0, 2);
    frame.setValueAt(0, 0.3f);
    frame.setValueAt(1, -0.7f);

    KtArray<KtCoordSystem> rest, posed;
    // Sized before the calls to the highest id plus one: ids 0 to 4 need five entries.
    rest.resize(5, KtCoordSystem());
    posed.resize(5, KtCoordSystem());
    KaRestPlacements(rest, model, 0);
    KaPosedPlacements(posed, model, mapping, frame, 0);
    KaRestPlacements(rest, model, 3);
    KaPosedPlacements(posed, model, mapping, frame, 3);
    for (int b = 1; b <= 4; ++b) {
        SCOPED_TRACE(b);
        KtCoordSystem r, p;
        KaBodyRestCoordSystem(r, model.body(b));
        KaBodyGlobalCoordSystem(p, model.body(b), mapping, frame);
        // A body without parent rests at the identity and poses at its own placement; the
        // bodies below it follow.
        if (b == 3) {
            r = KtCoordSystem();
            p = model.body(3)->placement;
        }
        // Its parent rests at the identity, so the rest placement of body 4 is its own (0, 0, 1)
        // without the (5, 5, 5) of body 3.
        if (b == 4)
            r = model.body(4)->placement;
        EXPECT_TRUE(rest[b].isClose(r));
        EXPECT_TRUE(posed[b].isClose(p));
    }
}

// Body 1 stands still, body 2 below it turns a quarter about Z at its origin (1, 0, 0); the
// vertex under test is (1, 0, 0) of body 2.
struct Elbow {
    Elbow() : frame(0, 1) {
        model.addReferenceSystemZero();
        model.createBody(1, 0, "upper", placed(0, KtPoint(0, 0, 0)));
        model.createBody(2, 1, "lower", placed(0, KtPoint(1, 0, 0)));
        model.createBody(3, 1, "beside", placed(0, KtPoint(0, 3, 0)));
        KaUnlockedBodyMap map;
        map.setBodyId(2);
        map.addTransform(6, 1);
        mapping.addBodyMap(map);
        // Index 0 is system variable 1 of the map. The quarter turn takes (1, 0, 0) to (0, 1, 0),
        // and the origin of body 2 then shifts it to (1, 1, 0).
        frame.setValueAt(0, kPi / 2);
    }
    // The posed position of the vertex carrying the effect.
    KtPoint posed(Ka_VertexEffect* effect) {
        // Adding the triangle to a copy keeps calls independent. While `model` has no polygons of
        // its own, polygons[0] of the copy is the triangle added here.
        KaGraphicModel copy(model);
        KaPolygon p = triangle(2, {1, 0, 0}, {1, 1, 0}, {1, 0, 1});
        if (effect)
            p.vertices()[0].addEffect(effect);
        copy.addPolygon(2, p);
        copy.pose(&mapping, frame);
        return copy.polygons[0]->vertices()[0];
    }
    KaGraphicModel model;
    KaGraphicMapping mapping;
    KaFrame frame;
};

// The weight is the other body's share, so 0.5 gives (1.5, 0.5, 0). A flex effect blends toward
// the parent, while flex2 names the body by id. What counts is how the other body moves away from
// rest, not where it is placed: body 3 sits at (0, 3, 0), yet weight 1 toward it gives (2, 0, 0)
// and not (1, 3, 0).
TEST_F(ModelPose, FlexEffectsBlendAVertexTowardAnotherBody) {
    Elbow elbow;
    // Its own body turns it from (2, 0, 0) to (1, 1, 0); its parent alone leaves it at (2, 0, 0).
    const KtPoint own(1, 1, 0), parent(2, 0, 0);
    struct Case {
        const char* name;
        Ka_VertexEffect* effect;
        KtPoint expected;
    } cases[] = {
        {"no effect", nullptr, own},
        {"flex weight 0", new KaVertexFlexEffect(0), own},
        {"flex weight 1 stays with the parent", new KaVertexFlexEffect(1), parent},
        {"flex weight 0.5 halfway", new KaVertexFlexEffect(0.5f), halfway(own, parent)},
        {"flex2 0.5 toward the parent halfway", new KaVertexFlex2Effect(0.5f, 1),
         halfway(own, parent)},
        {"flex2 1 toward an unmoved sibling", new KaVertexFlex2Effect(1, 3), parent},
        {"flex2 toward its own body", new KaVertexFlex2Effect(0.5f, 2), own},
        {"flex2 toward a body outside the model", new KaVertexFlex2Effect(0.5f, 40), own},
        {"bulge adds nothing", new KaVertexBulgeEffect, own},
    };
    // Each effect goes into exactly one posed() call, so no two polygons are given the same effect
    // object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(elbow.posed(c.effect), c.expected);
    }
}

// Both ends of the blend are (1, 1, 0), because body 4 makes the same motion from rest as body 2.
// Taking the vertex as local to body 4 would put that end at (1, 1.5, 0) and the blend at (1,
// 1.25, 0).
TEST_F(ModelPose, AFlex2TowardABodyThatMovesAlongChangesNothing) {
    Elbow elbow;
    // Body 4 hangs below body 2 and so turns with it.
    elbow.model.createBody(4, 2, "hand", placed(0, KtPoint(0.5f, 0, 0)));
    expectNear(elbow.posed(new KaVertexFlex2Effect(0.5f, 4)), KtPoint(1, 1, 0));
}

// The links run from body 1 to body 2 and back to body 1, so following child lists without a check
// would never end.
TEST_F(ModelPose, CyclicChildLinksAreAnErrorAndMoveNothing) {
    Elbow elbow;
    elbow.model.addPolygon(2, triangle(2, {2, 0, 0}, {1, 1, 0}, {1, 0, 1}));
    // Body 2 lists its own parent as a child.
    elbow.model.body(2)->appendChild(elbow.model.body(1));
    const std::vector<KtPoint> before = positions(elbow.model, 2);
    elbow.model.pose(&elbow.mapping, elbow.frame);
    // The whole list is compared, so the cycle must be reported once and not once per body. The
    // exact comparison after it requires that no vertex has moved by the time the cycle is found.
    EXPECT_EQ(testsupport::takeInOrder(),
              std::vector<std::string>{"The body tree has a cycle of child links."});
    const std::vector<KtPoint> after = positions(elbow.model, 2);
    for (size_t i = 0; i < after.size(); ++i)
        expectNear(after[i], before[i], 0);

    // Computing placements directly must report the cycle too, without going through pose().
    KtArray<KtCoordSystem> rest;
    rest.resize(4, KtCoordSystem());
    KaRestPlacements(rest, elbow.model, 0);
    EXPECT_EQ(testsupport::newestText(), "The body tree has a cycle of child links.");
}

} // namespace
