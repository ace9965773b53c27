// Tests of vertex flexing: effects for corners that bodies share, the passes that pull close
// corners together, and the spread of flex weights one ring per call.
#include "model/KaVertexFlex.h"
#include "model/KaGraphicModel.h"

#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KaPolygon polygon(int body, const std::vector<KtPoint>& ps) {
    KtDArray<KaVertex> v;
    for (const KtPoint& p : ps)
        KaAppendVertex(v, KaVertex(p));
    KaPolygon p;
    p.bodyId = body;
    p.setVertices(v);
    return p;
}

// Root 0, "Upper" 1 under it at the origin and "Lower" 2 under 1, placed at (1, 0, 0).
void addTwoBodies(KaGraphicModel& model) {
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Upper", KtCoordSystem());
    KtCoordSystem lower;
    lower.setTranslation(KtPoint(1, 0, 0));
    model.createBody(2, 1, "Lower", lower);
}

// "kind:weight" or "kind:weight:body" of every effect, in order.
std::string effects(const KaVertex& v) {
    std::string out;
    for (int i = 0; i < v.effects().count(); ++i) {
        const Ka_VertexEffect* e = v.effects()[i];
        char buf[64];
        if (e->kind() == Ka_VertexEffect::Flex)
            snprintf(buf, sizeof buf, "flex:%g", static_cast<const KaVertexFlexEffect*>(e)->weight);
        else if (e->kind() == Ka_VertexEffect::Flex2) {
            const auto* f = static_cast<const KaVertexFlex2Effect*>(e);
            snprintf(buf, sizeof buf, "flex2:%g:%d", f->weight, f->bodyId);
        } else
            snprintf(buf, sizeof buf, "kind%d", e->kind());
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

const KaVertex& vertex(const KaGraphicModel& m, int polygon, int i) {
    return m.polygons[std::size_t(polygon)]->vertices()[i];
}

TEST(FlexVertices, ASharedSeamCornerBlendsParentAndChild) {
    KaGraphicModel model;
    addTwoBodies(model);
    // Upper's corner (1, 0, 0) and Lower's local (0, 0, 0) meet in the world.
    model.addPolygon(1, polygon(1, {{1, 0, 0}, {0, 5, 0}, {0, 0, 5}}));
    model.addPolygon(2, polygon(2, {{0, 0, 0}, {3, 5, 0}, {3, 0, 5}}));
    for (KaPolygon* p : model.polygons)
        p->vertices()[0].addEffect(new KaVertexBulgeEffect);
    model.body(2)->polygons[0]->vertices()[1].addEffect(new KaVertexBulgeEffect);
    KtDefaultMessageList.clear();

    model.flexVertices(*model.body(1), KtList<int>(), 0.01f);

    EXPECT_EQ(testsupport::messages(), "");
    EXPECT_EQ(effects(vertex(model, 0, 0)), "flex2:0.5:2");
    EXPECT_EQ(effects(vertex(model, 1, 0)), "flex:0.5");
    EXPECT_EQ(effects(vertex(model, 0, 1)), "");
    EXPECT_EQ(effects(vertex(model, 1, 1)), "kind1"); // not shared: kept
}

TEST(FlexVertices, ThreeBodiesAtOnePointAndAnIdListLimitingThePairs) {
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "only body 3 listed" : "all bodies");
        KaGraphicModel model;
        addTwoBodies(model);
        model.createBody(3, 1, "Side", KtCoordSystem());
        model.addPolygon(1, polygon(1, {{1, 0, 0}, {0, 5, 0}, {0, 0, 5}}));
        model.addPolygon(2, polygon(2, {{0, 0, 0}, {3, 5, 0}, {3, 0, 5}}));
        model.addPolygon(3, polygon(3, {{1, 0, 0}, {-3, 7, 0}, {-3, 0, 7}}));
        KtList<int> ids;
        if (limited)
            ids.append(3);
        model.flexVertices(*model.body(1), ids, 0.01f);
        if (!limited) {
            EXPECT_EQ(effects(vertex(model, 0, 0)), "flex2:0.333333:2 flex2:0.333333:3");
            EXPECT_EQ(effects(vertex(model, 1, 0)), "flex:0.333333 flex2:0.333333:3");
        } else {
            EXPECT_EQ(effects(vertex(model, 0, 0)), "flex2:0.333333:3");
            EXPECT_EQ(effects(vertex(model, 1, 0)), "flex2:0.333333:3");
        }
        EXPECT_EQ(effects(vertex(model, 2, 0)), "flex:0.333333 flex2:0.333333:2");
    }
}

struct PassCase {
    const char* name;
    KtPoint upperCorner; // world
    KtPoint lowerCorner; // world
    const char* messages;
    bool joined;
};

class FlexPasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(FlexPasses, CloseCornersInNeighbourCells) {
    const PassCase& c = GetParam();
    KaGraphicModel model;
    addTwoBodies(model);
    model.addPolygon(1, polygon(1, {c.upperCorner, {0, 5, 0}, {0, 0, 5}}));
    KtPoint local(c.lowerCorner.x - 1, c.lowerCorner.y, c.lowerCorner.z);
    model.addPolygon(2, polygon(2, {local, {3, 5, 0}, {3, 0, 5}}));
    KtDefaultMessageList.clear();

    model.flexVertices(*model.body(1), KtList<int>(), 0.1f);

    EXPECT_EQ(testsupport::takeJoinedMessages(), c.messages);
    EXPECT_EQ(effects(vertex(model, 0, 0)), c.joined ? "flex2:0.5:2" : "");
    EXPECT_EQ(effects(vertex(model, 1, 0)), c.joined ? "flex:0.5" : "");
}

const PassCase passCases[] = {
    {"SameCell", {1, 1, 0}, {1.02f, 1, 0}, "", true},
    {"NextCellOnOneAxis",
     {1, 1, 0},
     {1.06f, 1, 0},
     "1 close pairs unflexed, the tolerance is too high.",
     true},
    {"CellsUpOnOneAxisAndDownOnAnother", {1, 1, 0}, {1.06f, 0.94f, 0}, "", false},
    {"FartherThanTheTolerance", {1, 1, 0}, {1.15f, 1, 0}, "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FlexPasses, ::testing::ValuesIn(passCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PropagateFlexWeights, OneRingPerCallAndFlexedOrOtherEffectsStayUntouched) {
    KaGraphicModel model;
    addTwoBodies(model);
    // A loop of five corners one apart: A B C D E, A flexed toward body 9, C a bulge.
    model.addPolygon(2, polygon(2, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}));
    KaPolygon& loop = *model.body(2)->polygons[0];
    loop.vertices()[0].addEffect(new KaVertexFlex2Effect(0.5f, 9));
    loop.vertices()[2].addEffect(new KaVertexBulgeEffect);
    // The root has no parent and is never touched.
    model.addPolygon(0, polygon(0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    model.polygons.back()->vertices()[0].addEffect(new KaVertexFlex2Effect(0.5f, 9));

    const char* afterCall[][5] = {
        {"flex2:0.5:9", "flex2:0.25:9", "kind1", "", "flex2:0.25:9"},
        {"flex2:0.5:9", "flex2:0.25:9", "kind1", "flex2:0.125:9", "flex2:0.25:9"},
    };
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call + 1);
        model.propagateFlexWeights(KtList<int>(), 0.1f);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(effects(loop.vertices()[i]), afterCall[call][i]) << "corner " << i;
        EXPECT_EQ(effects(model.polygons.back()->vertices()[1]), "");
    }
}

TEST(PropagateFlexWeights, AFlexEffectSpreadsTowardTheParentAndTheIdListSelectsBodies) {
    KaGraphicModel model;
    addTwoBodies(model);
    model.addPolygon(2, polygon(2, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    model.polygons[0]->vertices()[0].addEffect(new KaVertexFlexEffect(0.5f));
    model.polygons[1]->vertices()[0].addEffect(new KaVertexFlexEffect(0.5f));
    KtList<int> ids;
    ids.append(2);
    model.propagateFlexWeights(ids, 0.1f);
    EXPECT_EQ(effects(model.polygons[0]->vertices()[1]), "flex:0.25");
    EXPECT_EQ(effects(model.polygons[1]->vertices()[1]), "");
}

TEST(PropagateFlexWeights, StripTrianglesMakeTheirCornersNeighbours) {
    KaGraphicModel model;
    addTwoBodies(model);
    KaTMesh strip;
    strip.bodyId = 2;
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f})
        KaAppendVertex(strip.vertices, KaVertex(KtPoint(x, x * x, 0)));
    strip.vertices[0].addEffect(new KaVertexFlex2Effect(0.6f, 9));
    model.addTMesh(2, strip);
    model.propagateFlexWeights(KtList<int>(), 0.1f);
    // Triangles (0, 1, 2) and (2, 1, 3): corners 1 and 2 have three neighbours, 3 none flexed.
    const KtDArray<KaVertex>& v = model.tmeshes[0]->vertices;
    EXPECT_EQ(effects(v[1]), "flex2:0.2:9");
    EXPECT_EQ(effects(v[2]), "flex2:0.2:9");
    EXPECT_EQ(effects(v[3]), "");
}

} // namespace
