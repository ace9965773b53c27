// Tests of vertex effects, vertices and the vertex-array helpers.
#include "model/KaVertex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// A vertex at (x, 0, 0) whose single flex effect has weight x: the weight tells which vertex
// an effect came from after vertices moved.
KaVertex tagged(float x) {
    KaVertex v(x, 0, 0);
    v.addEffect(new KaVertexFlexEffect(x));
    return v;
}

float flexWeight(const KaVertex& v) {
    for (int i = 0; i < v.effects().count(); ++i)
        if (v.effects()[i]->kind() == Ka_VertexEffect::Flex)
            return static_cast<const KaVertexFlexEffect*>(v.effects()[i])->weight;
    return -1.0f;
}

std::vector<float> flex2Weights(const KaVertex& v) {
    std::vector<float> out;
    for (int i = 0; i < v.effects().count(); ++i)
        if (v.effects()[i]->kind() == Ka_VertexEffect::Flex2)
            out.push_back(static_cast<const KaVertexFlex2Effect*>(v.effects()[i])->weight);
    return out;
}

TEST(VertexEffect, EveryClassCarriesItsKindAndFileIdAndClonesItsFields) {
    KaVertexMorphL1V2Effect morph;
    morph.op = KtPoint(1, 2, 3);
    morph.vn = 4;
    morph.lv = 0.5f;
    morph.uv = 0.75f;
    KaVertexBulgeEffect bulge;
    bulge.bo = KtPoint(1, 1, 1);
    bulge.bc = KtPoint(2, 2, 2);
    bulge.br = 3;
    bulge.vn = 6;
    bulge.fv = 0.25f;
    KaVertexFlexEffect flex(0.5f);
    KaVertexFlex2Effect flex2(0.25f, 8);
    KaVertexBlendEffect blend(KtPoint(0.1f, 0.2f, 0.3f), "face", "Smile");

    struct {
        Ka_VertexEffect* effect;
        int kind;
        int fileId;
    } cases[] = {{&morph, 0, 1}, {&bulge, 1, 0}, {&flex, 2, 2}, {&flex2, 3, 3}, {&blend, 4, -1}};
    for (auto& c : cases) {
        EXPECT_EQ(c.effect->kind(), c.kind);
        EXPECT_EQ(c.effect->fileId(), c.fileId);
        EXPECT_EQ(c.effect->recordTag, 0x821714u);
        std::unique_ptr<Ka_VertexEffect> clone(c.effect->clone());
        EXPECT_EQ(clone->kind(), c.kind);
        const Ka_VertexEffect& cloned = *clone;
        EXPECT_EQ(typeid(cloned), typeid(*c.effect));
    }
    std::unique_ptr<Ka_VertexEffect> m(morph.clone());
    auto* mc = static_cast<KaVertexMorphL1V2Effect*>(m.get());
    EXPECT_EQ(mc->op.z, 3);
    EXPECT_EQ(mc->vn, 4);
    EXPECT_EQ(mc->uv, 0.75f);
    std::unique_ptr<Ka_VertexEffect> b(bulge.clone());
    auto* bc = static_cast<KaVertexBulgeEffect*>(b.get());
    EXPECT_EQ(bc->bc.x, 2);
    EXPECT_EQ(bc->vn, 6);
    EXPECT_EQ(bc->fv, 0.25f);
    std::unique_ptr<Ka_VertexEffect> f2(flex2.clone());
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(f2.get())->bodyId, 8);

    KaVertexFlexEffect fresh;
    KaVertexFlex2Effect fresh2;
    KaVertexMorphL1V2Effect freshMorph;
    EXPECT_EQ(fresh.weight, 0.0f);
    EXPECT_EQ(fresh2.bodyId, 0);
    EXPECT_EQ(freshMorph.vn, 0);
    EXPECT_EQ(freshMorph.op.x, 0.0f);
}

TEST(Vertex, CopyOfABlendEffectIsIndependent) {
    std::unique_ptr<KaVertex> original(new KaVertex(1, 2, 3));
    original->addEffect(new KaVertexBlendEffect(KtPoint(0.5f, 0, 0), "face", "Smile"));
    KaVertex copy(*original);
    KaVertex assigned;
    assigned.addEffect(new KaVertexFlexEffect(1));
    assigned = *original;
    original->reset();
    EXPECT_EQ(original->effects().count(), 0);
    EXPECT_EQ(original->x, 0.0f);
    original.reset();
    for (KaVertex* v : {&copy, &assigned}) {
        EXPECT_EQ(v->y, 2.0f);
        ASSERT_EQ(v->effects().count(), 1);
        auto* blend = dynamic_cast<KaVertexBlendEffect*>(v->effects()[0]);
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(blend->offset.x, 0.5f);
        EXPECT_EQ(blend->sliderGroup, "face");
        EXPECT_EQ(blend->sliderName, "Smile");
    }
    EXPECT_NE(copy.effects()[0], assigned.effects()[0]);
}

TEST(Vertex, AssignmentIsSafeOnItselfAndWithinOneArray) {
    KaVertex v = tagged(0.5f);
    KaVertex& alias = v;
    v = alias;
    EXPECT_EQ(flexWeight(v), 0.5f);

    KaVertexEffects& effects = v.effects();
    KaVertexEffects& sameEffects = v.effects();
    effects = sameEffects;
    EXPECT_EQ(flexWeight(v), 0.5f);

    // Elements shifting down within one array, as removals do.
    KtDArray<KaVertex> array;
    for (float x : {1.0f, 2.0f, 3.0f})
        KaAppendVertex(array, tagged(x));
    array[0] = array[1];
    array[1] = array[2];
    EXPECT_EQ(flexWeight(array[0]), 2.0f);
    EXPECT_EQ(flexWeight(array[1]), 3.0f);
    EXPECT_NE(array[1].effects()[0], array[2].effects()[0]);
}

// Assigning effects drops the target's own (the sanitizer build reports any that leak) and
// leaves exactly the source's, for empty and non-empty sources and targets alike.
TEST(Vertex, EffectAssignmentReplacesWhateverTheTargetHeld) {
    for (int held : {0, 1, 3})
        for (int given : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << held << " held, " << given << " given");
            KaVertex target(0, 0, 0), source(1, 0, 0);
            for (int i = 0; i < held; ++i)
                target.addEffect(new KaVertexFlex2Effect(0.25f, 10 + i));
            for (int i = 0; i < given; ++i)
                source.addEffect(new KaVertexFlex2Effect(0.5f + float(i), 20 + i));
            target.effects() = source.effects();
            ASSERT_EQ(target.effects().count(), given);
            EXPECT_EQ(flex2Weights(target), flex2Weights(source));
            for (int i = 0; i < given; ++i)
                EXPECT_NE(target.effects()[i], source.effects()[i]) << "cloned, not shared";
        }
}

TEST(Vertex, AppendingGrowsWithoutLosingPositionsOrEffects) {
    KtDArray<KaVertex> array;
    for (int i = 0; i < 1000; ++i)
        KaAppendVertex(array, tagged(float(i)));
    // An element of the array itself, appended while the storage moves.
    for (int i = 0; i < 24; ++i)
        KaAppendVertex(array, array[i]);
    ASSERT_EQ(array.count(), 1024);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(flexWeight(array[i]), float(i)) << i;
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(array[1000 + i].x, float(i));
        EXPECT_NE(array[1000 + i].effects()[0], array[i].effects()[0]);
    }
    // The toolkit's own operations still work on the grown storage.
    KtDArray<KaVertex> copy(array);
    array.resize(3);
    EXPECT_EQ(flexWeight(copy[1023]), 23.0f);
    KaAppendVertex(array, tagged(7));
    EXPECT_EQ(flexWeight(array[3]), 7.0f);
}

TEST(Vertex, FlexEffectsMergeAndFlex2EffectsMergePerBody) {
    KaVertex v;
    KaVertexFlexEffect* first = new KaVertexFlexEffect(0.25f);
    EXPECT_TRUE(v.addFlexEffect(first));
    KaVertexFlexEffect second(0.5f);
    EXPECT_FALSE(v.addFlexEffect(&second));
    ASSERT_EQ(v.effects().count(), 1);
    EXPECT_EQ(first->weight, 0.75f);

    EXPECT_TRUE(v.addFlex2Effect(new KaVertexFlex2Effect(0.25f, 3)));
    EXPECT_TRUE(v.addFlex2Effect(new KaVertexFlex2Effect(0.5f, 4)));
    KaVertexFlex2Effect again(0.125f, 3);
    EXPECT_FALSE(v.addFlex2Effect(&again));
    EXPECT_EQ(flex2Weights(v), (std::vector<float>{0.375f, 0.5f}));
    EXPECT_TRUE(v.hasDistinctFlex2Bodies());
    v.addEffect(new KaVertexFlex2Effect(0.1f, 4));
    EXPECT_FALSE(v.hasDistinctFlex2Bodies());
}

TEST(Vertex, RemoveEffectMovesTheLastIntoItsPlaceAndHandsItBack) {
    KaVertex v;
    Ka_VertexEffect* a = new KaVertexFlexEffect(1);
    Ka_VertexEffect* b = new KaVertexFlex2Effect(2, 1);
    Ka_VertexEffect* c = new KaVertexFlex2Effect(3, 2);
    v.addEffect(a);
    v.addEffect(b);
    v.addEffect(c);
    v.removeEffect(a);
    ASSERT_EQ(v.effects().count(), 2);
    EXPECT_EQ(v.effects()[0], c);
    EXPECT_EQ(v.effects()[1], b);
    KaVertexFlexEffect stranger;
    v.removeEffect(&stranger);
    EXPECT_EQ(v.effects().count(), 2);
    delete a; // ours again
    v.addEffect(new KaVertexFlexEffect(4));
    EXPECT_EQ(v.effects().count(), 3);
}

struct NormalizeCase {
    const char* name;
    std::vector<float> weights;
    std::vector<float> expected;
};

void PrintTo(const NormalizeCase& c, std::ostream* os) {
    *os << c.name;
}

class Flex2Normalize : public testing::TestWithParam<NormalizeCase> {};

TEST_P(Flex2Normalize, DividesOnlyWhenTheSumExceedsOne) {
    const NormalizeCase& c = GetParam();
    KaVertex v;
    v.addEffect(new KaVertexFlexEffect(0.9f));
    for (size_t i = 0; i < c.weights.size(); ++i)
        v.addEffect(new KaVertexFlex2Effect(c.weights[i], int(i) + 1));
    v.normalizeFlex2Weights();
    EXPECT_EQ(flex2Weights(v), c.expected);
    EXPECT_EQ(flexWeight(v), 0.9f) << "flex weights are not touched";
}

INSTANTIATE_TEST_SUITE_P(Sums, Flex2Normalize,
                         testing::Values(NormalizeCase{"Above", {0.6f, 0.6f}, {0.5f, 0.5f}},
                                         NormalizeCase{"Below", {0.3f, 0.3f}, {0.3f, 0.3f}},
                                         NormalizeCase{"ExactlyOne", {0.5f, 0.5f}, {0.5f, 0.5f}},
                                         NormalizeCase{"None", {}, {}}),
                         [](const testing::TestParamInfo<NormalizeCase>& i) {
                             return i.param.name;
                         });

TEST(Vertex, RenumbersAndCollectsFlex2Bodies) {
    KaVertex v;
    v.addEffect(new KaVertexFlex2Effect(0.1f, 2));
    v.addEffect(new KaVertexFlexEffect(0.5f));
    v.addEffect(new KaVertexFlex2Effect(0.2f, 5));
    v.addEffect(new KaVertexFlex2Effect(0.3f, 2));
    v.renumberFlex2Body(2, 9);
    KtList<int> ids;
    ids.append(5);
    v.collectFlex2BodyIds(ids);
    std::vector<int> got;
    KtDLListReadCursor cursor(ids);
    for (; !cursor.atEnd(); cursor.next())
        got.push_back(*static_cast<const int*>(cursor.data()));
    EXPECT_EQ(got, (std::vector<int>{5, 9}));
}

TEST(Vertex, TransformUsesRowVectorsAndLeavesEffects) {
    KtCoordSystem m;
    // Rotation by 90 degrees about Z (x axis to y) and a translation.
    m.m[0] = 0;
    m.m[1] = 1;
    m.m[4] = -1;
    m.m[5] = 0;
    m.m[12] = 10;
    m.m[13] = 20;
    m.m[14] = 30;
    m.m[15] = 2; // no perspective divide
    KaVertex v = tagged(1);
    v.y = 2;
    v.z = 3;
    v.transform(m);
    EXPECT_EQ(v.x, 8.0f);
    EXPECT_EQ(v.y, 21.0f);
    EXPECT_EQ(v.z, 33.0f);
    EXPECT_EQ(flexWeight(v), 1.0f);
}

struct DuplicateCase {
    const char* name;
    std::vector<float> positions; // x of each vertex, tagged
    int coordCount;               // pairs given; pair i has s = i
    std::vector<float> expected;
    std::vector<float> expectedCoords; // s of the remaining pairs
    bool removed;
};

void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoveDuplicates : public testing::TestWithParam<DuplicateCase> {};

TEST_P(RemoveDuplicates, ShrinksRunsAndTheClosingVertexWithTheirPairs) {
    const DuplicateCase& c = GetParam();
    KtDArray<KaVertex> v;
    for (float x : c.positions)
        KaAppendVertex(v, tagged(x));
    KtDArray<KaTextureCoords> coords;
    for (int i = 0; i < c.coordCount; ++i)
        coords.append(KaTextureCoords(float(i), 0));
    EXPECT_EQ(KaRemoveDuplicateVertices(v, &coords), c.removed);
    std::vector<float> got, gotCoords;
    for (int i = 0; i < v.count(); ++i) {
        got.push_back(v[i].x);
        EXPECT_EQ(flexWeight(v[i]), v[i].x) << "effects move with their vertex";
    }
    for (int i = 0; i < coords.count(); ++i)
        gotCoords.push_back(coords[i].s);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(gotCoords, c.expectedCoords);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, RemoveDuplicates,
    testing::Values(
        DuplicateCase{"RunAtTheStart", {1, 1, 1, 2}, 4, {1, 2}, {0, 3}, true},
        DuplicateCase{"ClosingVertex", {1, 2, 3, 1}, 4, {1, 2, 3}, {0, 1, 2}, true},
        DuplicateCase{"SingleVertex", {1}, 1, {}, {}, true},
        DuplicateCase{"Empty", {}, 0, {}, {}, false},
        DuplicateCase{"NothingEqual", {1, 2, 3}, 3, {1, 2, 3}, {0, 1, 2}, false},
        DuplicateCase{
            "RunsInTheMiddle", {1, 2, 2, 3, 3, 3, 4}, 7, {1, 2, 3, 4}, {0, 1, 3, 6}, true},
        DuplicateCase{"RunThenClosing", {1, 2, 2, 1, 1}, 5, {1, 2}, {0, 1}, true},
        DuplicateCase{"FewerPairsThanVertices", {1, 1, 2, 3}, 2, {1, 2, 3}, {0}, true},
        DuplicateCase{"MorePairsThanVertices", {1, 1, 2}, 5, {1, 2}, {0, 2, 3, 4}, true}),
    [](const testing::TestParamInfo<DuplicateCase>& i) { return i.param.name; });

TEST(RemoveDuplicates, WorksWithoutCoordinatesAndOnlyOnExactEquality) {
    KtDArray<KaVertex> v;
    KaAppendVertex(v, KaVertex(1, 2, 3));
    KaAppendVertex(v, KaVertex(1, 2, 3.0001f));
    KaAppendVertex(v, KaVertex(1, 2, 3.0001f));
    EXPECT_TRUE(KaRemoveDuplicateVertices(v, nullptr));
    EXPECT_EQ(v.count(), 2);
}

TEST(DropRepeatedVertices, KeepsTheClosingVertexAndWarnsOnlyOnRemoval) {
    KtDefaultMessageList.clear();
    KtDArray<KaVertex> v;
    for (float x : {1.0f, 2.0f, 3.0f, 1.0f})
        KaAppendVertex(v, tagged(x));
    KaDropRepeatedVertices(v, nullptr);
    EXPECT_EQ(v.count(), 4);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    KaAppendVertex(v, tagged(1));
    KtDArray<KaTextureCoords> coords;
    for (int i = 0; i < 5; ++i)
        coords.append(KaTextureCoords(float(i), 0));
    KaDropRepeatedVertices(v, &coords);
    EXPECT_EQ(v.count(), 4);
    EXPECT_EQ(coords.count(), 4);
    EXPECT_TRUE(KtDefaultMessageList.lastIsWarning());
    EXPECT_EQ(takeJoinedMessages(), "Duplicate vertex coordinates in polygon removed.");
}

TEST(VertexArrayNormal, UnitNormalOfTheClosedPolygon) {
    KtDArray<KaVertex> v;
    KaAppendVertex(v, KaVertex(0, 0, 0));
    KaAppendVertex(v, KaVertex(2, 0, 0));
    KaAppendVertex(v, KaVertex(2, 2, 0));
    KaAppendVertex(v, KaVertex(0, 2, 0));
    KtPoint n = KaVertexArrayNormal(v);
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, 0);
    EXPECT_FLOAT_EQ(n.z, 1);
    KtPoint zero = KaVertexArrayNormal(KtDArray<KaVertex>());
    EXPECT_EQ(zero.length(), 0.0f);
}

} // namespace
