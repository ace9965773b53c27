// Scene vertices: the factory from model vertices by effect kind, sharing by exact position in
// a body's vertex set, effects applied to positions, the flex bookkeeping and the export back
// into model vertices.
#include "scene/KagVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/KaModelData.h"
#include "model/KaVertex.h"
#include "scene/KagSliderGroup.h"
#include "toolkit/KtSearchTree.h"

#include "SceneTestSupport.h"

namespace {

// An effect of a kind the scene does not know.
class OddEffect : public Ka_VertexEffect {
public:
    // Takes any number as its kind, including a negative one, to reach the factory's branch for
    // unknown kinds.
    explicit OddEffect(int kind) : Ka_VertexEffect(kind) {}
    Ka_VertexEffect* clone() const override { return new OddEffect(*this); }
};

// Writes a vertex's effects as one line in list order, so that a test compares kinds, parameters
// and order at once. Weights have the six decimals of std::to_string: 0.5 reads flex:0.500000.
std::string sceneEffects(const KagVertex& v) {
    std::string out;
    for (int i = 0; i < v.effects.count(); ++i) {
        const Kag_VertexEffect* e = v.effects[i];
        if (!out.empty())
            out += " ";
        switch (e->kind()) {
        case Ka_VertexEffect::Morph:
            out += "morph";
            break;
        case Ka_VertexEffect::Bulge:
            out += "bulge";
            break;
        case Ka_VertexEffect::Flex:
            out += "flex:" + std::to_string(static_cast<const KagVertexFlexEffect*>(e)->weight);
            break;
        case Ka_VertexEffect::Flex2: {
            const KagVertexFlex2Effect* f = static_cast<const KagVertexFlex2Effect*>(e);
            out += "flex2:" + std::to_string(f->weight) + "@" + std::to_string(f->bodyId);
            break;
        }
        case Ka_VertexEffect::Blend: {
            const KagVertexBlendEffect* b = static_cast<const KagVertexBlendEffect*>(e);
            // A blend effect may have no group, so the pointer is tested before the name is read;
            // the index is printed either way.
            out += "blend:" +
                   std::string(b->sliderGroup ? b->sliderGroup->name.charsOrEmpty() : "<none>") +
                   "/" + std::to_string(b->sliderIndex);
            break;
        }
        default:
            out += std::to_string(e->kind());
        }
    }
    return out;
}

// The counterpart for model vertices, where a blend names its slider instead of giving an index.
// Morph and bulge have no case here and would show up as a kind number, so an expected text
// without one also states that they were not exported.
std::string modelEffects(const KaVertex& v) {
    std::string out;
    for (int i = 0; i < v.effects().count(); ++i) {
        const Ka_VertexEffect* e = v.effects()[i];
        if (!out.empty())
            out += " ";
        switch (e->kind()) {
        case Ka_VertexEffect::Flex:
            out += "flex:" + std::to_string(static_cast<const KaVertexFlexEffect*>(e)->weight);
            break;
        case Ka_VertexEffect::Flex2: {
            const KaVertexFlex2Effect* f = static_cast<const KaVertexFlex2Effect*>(e);
            out += "flex2:" + std::to_string(f->weight) + "@" + std::to_string(f->bodyId);
            break;
        }
        case Ka_VertexEffect::Blend: {
            const KaVertexBlendEffect* b = static_cast<const KaVertexBlendEffect*>(e);
            out += "blend:" + std::string(b->sliderGroup.charsOrEmpty()) + "/" +
                   b->sliderName.charsOrEmpty();
            break;
        }
        default:
            out += std::to_string(e->kind());
        }
    }
    return out;
}

// The words of a description, sorted.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        // The last word has no space after it and ends at the text's end; start then lies one past
        // the size and the loop stops.
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A group with smile at index 0 and blink at index 1, the numbers that the blend tests below rely
// on.
KagSliderGroup faceGroup() {
    KaMDSliderGroup r;
    r.name = "face";
    KtDArray<KtStr> names;
    names.append(KtStr("smile"));
    names.append(KtStr("blink"));
    r.setSliders(names);
    KagSliderGroup g;
    g.set(r);
    return g;
}

// The effect comes from a function, so that each run of a case gets a new object; lambdas without
// captures convert to this pointer type.
struct FactoryCase {
    const char* name;
    Ka_VertexEffect* (*make)();
    const char* effects;
    bool reportsUnknown;
};

void PrintTo(const FactoryCase& c, std::ostream* os) {
    *os << c.name;
}

class VertexFactoryTest : public ::testing::TestWithParam<FactoryCase> {};

// Builds a scene vertex by way of a model vertex, with no slider groups to look names up in. The
// caller owns the result.
KagVertex* vertexWith(std::vector<Ka_VertexEffect*> effects, const KtPoint& p = KtPoint()) {
    KaVertex model(p);
    for (Ka_VertexEffect* e : effects)
        model.addEffect(e);
    return new KagVertex(model, KtDArray<KagSliderGroup*>());
}

} // namespace

TEST_P(VertexFactoryTest, MakesOneSceneEffectPerModelEffect) {
    KagSliderGroup other;
    other.name = "other";
    KagSliderGroup face = faceGroup();
    KtDArray<KagSliderGroup*> groups;
    // The group that is not meant stands first, so a lookup that took the first entry instead of
    // comparing names would fail.
    groups.append(&other);
    groups.append(&face);
    KaVertex model(KtPoint(1, 2, 3));
    model.addEffect(GetParam().make());
    // The capture encloses the constructor alone, so the text compared below is what the factory
    // printed for this one effect.
    testing::internal::CaptureStdout();
    KagVertex v(model, groups);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetParam().effects, sceneEffects(v));
    EXPECT_EQ(GetParam().reportsUnknown ? "Unknown vertex effect\n" : "", printed);
    EXPECT_EQ(1.0f, v.x);
    EXPECT_EQ(3.0f, v.z);
    EXPECT_EQ(KagVertex::kRecordTag, v.recordTag);
    EXPECT_TRUE(v.effectsValid());
}

// A flex or flex2 weight of exactly 0 produces no effect, while NaN, which is not equal to 0, is
// kept. A blend is kept even if its group or slider is not found, with index -1 marking the failed
// lookup. Kinds outside the known ones produce no effect and one printed line.
INSTANTIATE_TEST_SUITE_P(
    EffectKinds, VertexFactoryTest,
    ::testing::Values(
        FactoryCase{"morph", [] { return (Ka_VertexEffect*)new KaVertexMorphL1V2Effect(); },
                    "morph", false},
        FactoryCase{"bulge", [] { return (Ka_VertexEffect*)new KaVertexBulgeEffect(); }, "bulge",
                    false},
        FactoryCase{"flex", [] { return (Ka_VertexEffect*)new KaVertexFlexEffect(0.5f); },
                    "flex:0.500000", false},
        FactoryCase{"flexWeightZero", [] { return (Ka_VertexEffect*)new KaVertexFlexEffect(0.0f); },
                    "", false},
        FactoryCase{"flexWeightNaN",
                    [] {
                        return (Ka_VertexEffect*)new KaVertexFlexEffect(
                            std::numeric_limits<float>::quiet_NaN());
                    },
                    "flex:nan", false},
        FactoryCase{"flex2", [] { return (Ka_VertexEffect*)new KaVertexFlex2Effect(0.25f, 7); },
                    "flex2:0.250000@7", false},
        FactoryCase{"flex2WeightZero",
                    [] { return (Ka_VertexEffect*)new KaVertexFlex2Effect(0.0f, 7); }, "", false},
        FactoryCase{"blend",
                    [] {
                        return (Ka_VertexEffect*)new KaVertexBlendEffect(
                            KtPoint(0, 1, 0), KtStr("face"), KtStr("blink"));
                    },
                    "blend:face/1", false},
        FactoryCase{"blendMissingSlider",
                    [] {
                        return (Ka_VertexEffect*)new KaVertexBlendEffect(
                            KtPoint(0, 1, 0), KtStr("face"), KtStr("wink"));
                    },
                    "blend:face/-1", false},
        FactoryCase{"blendMissingGroup",
                    [] {
                        return (Ka_VertexEffect*)new KaVertexBlendEffect(
                            KtPoint(0, 1, 0), KtStr("hands"), KtStr("blink"));
                    },
                    "blend:<none>/-1", false},
        FactoryCase{"blendNamingNoGroup",
                    [] { return (Ka_VertexEffect*)new KaVertexBlendEffect(); }, "blend:<none>/-1",
                    false},
        FactoryCase{"unknownKind", [] { return (Ka_VertexEffect*)new OddEffect(9); }, "", true},
        FactoryCase{"negativeKind", [] { return (Ka_VertexEffect*)new OddEffect(-1); }, "", true}),
    [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.name); });

TEST(KagVertexTest, FactoryCopiesMorphAndBulgeParametersUnchanged) {
    KaVertexMorphL1V2Effect* morph = new KaVertexMorphL1V2Effect();
    morph->op = KtPoint(1, 2, 3);
    morph->vn = 4;
    morph->lv = 5;
    morph->uv = 6;
    KaVertexBulgeEffect* bulge = new KaVertexBulgeEffect();
    bulge->bo = KtPoint(1, 2, 3);
    bulge->bc = KtPoint(4, 5, 6);
    bulge->br = 7;
    bulge->vn = 8;
    bulge->fv = 9;
    std::unique_ptr<KagVertex> v(vertexWith({morph, bulge}));
    ASSERT_EQ(2, v->effects.count());
    const KagVertexMorphL1V2Effect* m = static_cast<KagVertexMorphL1V2Effect*>(v->effects[0]);
    EXPECT_EQ(3.0f, m->op.z);
    EXPECT_EQ(4, m->vn);
    EXPECT_EQ(6.0f, m->uv);
    const KagVertexBulgeEffect* b = static_cast<KagVertexBulgeEffect*>(v->effects[1]);
    EXPECT_EQ(6.0f, b->bc.z);
    EXPECT_EQ(8, b->vn);
    EXPECT_EQ(9.0f, b->fv);
    // Copies are deep and of the same classes.
    KagVertex copy(*v);
    // The copied vertex must have effect objects of its own; the differing pointers show this, and
    // the casts and values show that the class and parameters came along.
    ASSERT_EQ(2, copy.effects.count());
    EXPECT_NE(v->effects[0], copy.effects[0]);
    EXPECT_EQ(4, static_cast<KagVertexMorphL1V2Effect*>(copy.effects[0])->vn);
    // clone returns a new object that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<Ka_VertexEffect> clone(copy.effects[1]->clone());
    EXPECT_EQ(7.0f, static_cast<KagVertexBulgeEffect*>(clone.get())->br);
}

TEST(KagVertexTest, OrderComparesZThenYThenX) {
    struct Case {
        KtPoint a, b;
        int order;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The search tree needs a total order, and plain float comparison gives none with NaN. Here
    // NaN comes after every number and equals itself, and -0 equals 0. The first differing
    // coordinate decides: (9, 9, 0) comes before (0, 0, 1) because of z, whatever x and y are.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0},       {{9, 9, 0}, {0, 0, 1}, -1},
        {{0, 0, 1}, {9, 9, 0}, 1},       {{9, 0, 0}, {0, 1, 0}, -1},
        {{0, 1, 0}, {9, 0, 0}, 1},       {{0, 0, 0}, {1, 0, 0}, -1},
        {{1, 0, 0}, {0, 0, 0}, 1},       {{-0.0f, 0, 0}, {0, 0, 0}, 0},
        {{0, 0, nan}, {0, 0, 1e30f}, 1}, {{0, 0, 1}, {0, 0, nan}, -1},
        {{nan, 0, 0}, {nan, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        KagVertex a, b;
        a.setPosition(c.a);
        b.setPosition(c.b);
        EXPECT_EQ(c.order, KagVertexOrder(&a, &b))
            << c.a.x << "," << c.a.y << "," << c.a.z << " vs " << c.b.x << "," << c.b.y << ","
            << c.b.z;
    }
}

TEST(KagVertexTest, VerticesAtOnePositionAreSharedAndTheFirstKeepsItsEffects) {
    scenetest::VertexSet set;
    // The second vertex has the same position but another effect. Sharing returns the first
    // vertex, whose effect list stays as it was, so the flex2 effect does not appear in the final
    // check.
    KagVertex* first =
        KagShareVertex(vertexWith({new KaVertexFlexEffect(0.5f)}, {1, 2, 3}), set.tree);
    KagVertex* second =
        KagShareVertex(vertexWith({new KaVertexFlex2Effect(0.25f, 4)}, {1, 2, 3}), set.tree);
    KagVertex* third = KagShareVertex(vertexWith({}, {1, 2, 3.5f}), set.tree);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // This would fail with a comparison in which NaN differs from itself, as the second lookup
    // would not find the first vertex.
    KagVertex* odd = KagShareVertex(vertexWith({}, {nan, 0, 0}), set.tree);
    KagVertex* oddAgain = KagShareVertex(vertexWith({}, {nan, 0, 0}), set.tree);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    EXPECT_EQ(odd, oddAgain);
    // The three entries are (1, 2, 3), (1, 2, 3.5) and (NaN, 0, 0).
    EXPECT_EQ(3, set.tree.count());
    EXPECT_EQ("flex:0.500000", sceneEffects(*first));
}

TEST(KagVertexTest, EffectsMoveThePositionInOrderAndOnlyFlexActs) {
    KagSliderGroup face = faceGroup();
    // The slider is fully on and the offset is (5, 5, 5), so a blend that took part would move the
    // result visibly.
    face.sliderValues[1] = 1.0f;
    KagVertex v;
    KagVertexBlendEffect* blend = new KagVertexBlendEffect();
    blend->offset = KtPoint(5, 5, 5);
    blend->sliderGroup = &face;
    blend->sliderIndex = 1;
    v.addEffect(blend);
    v.addEffect(new KagVertexMorphL1V2Effect());
    v.addEffect(new KagVertexFlexEffect(0.5f));
    // A frame translated by (1, 0, 0) and turned 90 degrees about z (row-vector convention).
    KtCoordSystem m;
    m.m[0] = 0;
    m.m[1] = 1;
    m.m[4] = -1;
    m.m[5] = 0;
    m.m[12] = 1;
    // The flex weight 0.5 mixes the given point with its local position in the frame: halfway
    // between (3, 0, 2) and (0, -2, 2) lies (1.5, -1, 2). The blend and the morph leave the point
    // alone.
    v.applyEffects(KtPoint(3, 0, 2), m);
    // Local of (3, 0, 2): d = (2, 0, 2); rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) give (0, -2, 2).
    EXPECT_FLOAT_EQ(1.5f, v.x);
    EXPECT_FLOAT_EQ(-1.0f, v.y);
    EXPECT_FLOAT_EQ(2.0f, v.z);
}

TEST(KagVertexTest, EffectListQueriesAndRemoval) {
    KagVertex v;
    EXPECT_FALSE(v.hasEffects());
    EXPECT_TRUE(v.effectsValid());
    KagVertexFlexEffect* a = new KagVertexFlexEffect(0.25f);
    KagVertexFlex2Effect* b = new KagVertexFlex2Effect(0.5f, 3);
    KagVertexBulgeEffect* c = new KagVertexBulgeEffect();
    v.addEffect(a);
    v.addEffect(b);
    v.addEffect(c);
    EXPECT_TRUE(v.holdsEffect(b));
    EXPECT_FALSE(v.hasDuplicateEffects());
    // Flex and flex2 add up to 0.25 + 0.5; the bulge has no weight to add.
    EXPECT_FLOAT_EQ(0.75f, v.flexWeightSum());
    // Effects at body 3 move to body 8. The second call names a body that no effect refers to and
    // changes nothing.
    v.retargetFlex2(3, 8);
    v.retargetFlex2(5, 9);
    EXPECT_EQ(8, b->bodyId);
    // The last effect moves into the gap, so the list a, b, c becomes c, b. Code that holds an
    // index into the list must not keep it across a removal.
    v.removeEffect(a);
    EXPECT_EQ("bulge flex2:0.500000@8", sceneEffects(v));
    KagVertexFlexEffect stranger;
    // Removal goes by pointer, so an effect that is not in the list leaves it unchanged.
    v.removeEffect(&stranger);
    EXPECT_EQ(2, v.effects.count());
    // The tag is what effectsValid looks at. It is put back afterwards, before the duplicate check
    // uses the same effect.
    c->recordTag = 0;
    EXPECT_FALSE(v.effectsValid());
    c->recordTag = Ka_VertexEffect::kRecordTag;
    v.effects.append(c); // the same pointer twice
    EXPECT_TRUE(v.hasDuplicateEffects());
    // Takes the repeated pointer off again, so that the vertex is not destroyed with one effect
    // listed twice.
    v.effects.resize(2);
}

TEST(KagVertexTest, RemovingFlexEffectsOfABody) {
    struct Case {
        const char* label;
        int body, own;
        const char* left;
    };
    // The first number is the body to remove and the second the vertex's own body. Only if the two
    // are equal does the plain flex effect go too: body 3 loses flex2 at 3, while body 1 as own
    // body loses flex 0.1.
    const Case cases[] = {
        {"flex2 of the body", 3, 1, "flex:0.100000 bulge flex2:0.300000@4"},
        {"own body takes flex effects", 1, 1, "bulge flex2:0.200000@3 flex2:0.300000@4"},
        {"no match", 9, 1, "flex:0.100000 flex2:0.200000@3 bulge flex2:0.300000@4"},
    };
    for (const Case& c : cases) {
        KagVertex v;
        v.addEffect(new KagVertexFlexEffect(0.1f));
        v.addEffect(new KagVertexFlex2Effect(0.2f, 3));
        v.addEffect(new KagVertexBulgeEffect());
        v.addEffect(new KagVertexFlex2Effect(0.3f, 4));
        v.removeFlexEffectsOf(c.body, c.own);
        // The last effect fills each gap, so the kept ones are compared as a set.
        EXPECT_EQ(tokens(c.left), tokens(sceneEffects(v))) << c.label;
    }
    // All three effects match. As the last one fills each gap, the filled place has to be tested
    // again; moving on at once would leave an effect behind.
    KagVertex only;
    only.addEffect(new KagVertexFlex2Effect(0.2f, 3));
    only.addEffect(new KagVertexFlex2Effect(0.3f, 3));
    only.addEffect(new KagVertexFlex2Effect(0.4f, 3));
    only.removeFlexEffectsOf(3, 1);
    EXPECT_EQ(0, only.effects.count());
}

TEST(KagVertexTest, FlexBookkeeping) {
    KagVertex v;
    v.addEffect(new KagVertexMorphL1V2Effect());
    v.addEffect(new KagVertexFlex2Effect(0.25f, 3));
    v.addEffect(new KagVertexBulgeEffect());
    v.addEffect(new KagVertexFlex2Effect(0.25f, 4));
    KagBodyWeights w;
    // Body 1 receives what the others leave: 1 - (0.25 + 0.25) = 0.5, which is also the return
    // value.
    EXPECT_FLOAT_EQ(0.5f, v.collectFlexWeights(w, 1, 2));
    EXPECT_EQ((KagBodyWeights{{1, 0.5f}, {3, 0.25f}, {4, 0.25f}}), w);

    // Weights that add up to exactly 1 leave the excluded body out.
    KagVertex full;
    full.addEffect(new KagVertexFlexEffect(0.5f));
    full.addEffect(new KagVertexFlex2Effect(0.5f, 4));
    KagBodyWeights fw;
    EXPECT_EQ(0.0f, full.collectFlexWeights(fw, 1, 2));
    EXPECT_EQ((KagBodyWeights{{2, 0.5f}, {4, 0.5f}}), fw);
    // The flex body is the one the caller names; an excluded flex body is left out.
    KagBodyWeights ew;
    // Body 2 is both the flex body and the one that gets the remainder, so the flex weight is not
    // counted: 1 - 0.5 at body 4 leaves 0.5 for body 2.
    EXPECT_FLOAT_EQ(0.5f, full.collectFlexWeights(ew, 2, 2));
    EXPECT_EQ((KagBodyWeights{{2, 0.5f}, {4, 0.5f}}), ew);

    // Removal keeps the order of the other effects.
    v.removeFlexEffects();
    EXPECT_EQ("morph bulge", sceneEffects(v));
    // Body 1 gets no effect because its share follows from the rest. The flex body 2 becomes a
    // flex effect, and body 3 a flex2 effect that carries its number.
    v.setFlexWeights(KagBodyWeights{{1, 0.5f}, {2, 0.2f}, {3, 0.3f}}, 1, 2);
    EXPECT_EQ("morph bulge flex:0.200000 flex2:0.300000@3", sceneEffects(v));
}

TEST(KagVertexTest, MovingABodyWeight) {
    struct Case {
        const char* label;
        int from, to, own, flexBody, newFlexBody;
        const char* effects;
    };
    // Start: flex 0.2 (towards the flex body), flex2 0.3 at body 5; own body 1.
    const Case cases[] = {
        {"flex2 body onto another", 5, 6, 1, 2, 2, "flex:0.200000 flex2:0.300000@6"},
        {"flex body onto another", 2, 7, 1, 2, 2, "flex2:0.300000@5 flex2:0.200000@7"},
        {"a body with no weight", 9, 6, 1, 2, 2, "flex:0.200000 flex2:0.300000@5"},
        {"new flex body", 9, 9, 1, 2, 5, "flex2:0.200000@2 flex:0.300000"},
        {"onto itself", 5, 5, 1, 2, 2, "flex:0.200000 flex2:0.300000@5"},
    };
    for (const Case& c : cases) {
        KagVertex v;
        v.addEffect(new KagVertexFlexEffect(0.2f));
        v.addEffect(new KagVertexFlex2Effect(0.3f, 5));
        v.moveBodyWeight(c.from, c.to, c.own, c.flexBody, c.newFlexBody);
        EXPECT_EQ(c.effects, sceneEffects(v)) << c.label;
    }
}

TEST(KagVertexTest, ExportWithTheModelsParametersWritesFlexEffectsBackOneToOne) {
    KagSliderGroup face = faceGroup();
    KagVertex v;
    v.setPosition(KtPoint(1, 2, 3));
    v.addEffect(new KagVertexMorphL1V2Effect());
    v.addEffect(new KagVertexFlexEffect(0.2f));
    KagVertexBlendEffect* blend = new KagVertexBlendEffect();
    blend->sliderGroup = &face;
    blend->sliderIndex = 1;
    blend->offset = KtPoint(0, 0, 1);
    v.addEffect(blend);
    v.addEffect(new KagVertexBulgeEffect());
    v.addEffect(new KagVertexFlex2Effect(0.3f, 4));
    v.addEffect(new KagVertexBlendEffect()); // no group: not exported
    KagVertexBlendEffect* again = new KagVertexBlendEffect();
    again->sliderGroup = &face;
    again->sliderIndex = 0;
    v.addEffect(again);
    KagVertexBlendEffect* noSlider = new KagVertexBlendEffect();
    noSlider->sliderGroup = &face;
    // This one has a group but was given no slider, and the expected text shows that it is left
    // out too.
    v.addEffect(noSlider);

    KaVertex model;
    model.addEffect(new KaVertexFlexEffect(0.9f)); // replaced by the export
    KtDArray<KagSliderGroup*> groups;
    // Flex body and target are both -1, so the flex effect stays a flex effect. Own and dropped
    // body are both -2, and no remainder is written although the weights add up to 0.5.
    v.exportTo(model, -2, -2, -1, -1, nullptr, groups);
    EXPECT_EQ(3.0f, model.z);
    EXPECT_EQ("flex:0.200000 blend:face/blink flex2:0.300000@4 blend:face/smile",
              modelEffects(model));
    // Several blends refer to this group, yet it is entered once.
    ASSERT_EQ(1, groups.count());
    EXPECT_EQ(&face, groups[0]);
    const KaVertexBlendEffect* b = static_cast<const KaVertexBlendEffect*>(model.effects()[1]);
    EXPECT_EQ(1.0f, b->offset.z);
}

TEST(KagVertexTest, ExportOfABodyMapsBodiesDropsOneAndAddsTheOwnRemainder) {
    struct Case {
        const char* label;
        int own, dropped, flexBody, target;
        bool useMap;
        const char* effects;
    };
    // Effects: flex 0.25 (flex body), flex2 0.25 at body 3, flex2 0.125 at body 1 (own body).
    // The map sends body i to 10 + i below 4 and nothing at 4 and above.
    const Case cases[] = {
        {"unmapped", 1, -5, 2, 2, false,
         "flex:0.250000 flex2:0.250000@3 flex2:0.125000@1 flex2:0.500000@1"},
        {"mapped", 1, -5, 2, 12, true,
         "flex:0.250000 flex2:0.250000@13 flex2:0.125000@11 flex2:0.500000@11"},
        {"dropping the own body", 1, 11, 2, 12, true, "flex:0.250000 flex2:0.250000@13"},
        {"own body is the target", 1, -5, 2, 11, true,
         "flex2:0.250000@12 flex2:0.250000@13 flex:0.125000 flex:0.500000"},
        {"flex body beyond the map", 1, -5, 7, 12, true,
         "flex2:0.250000@-1 flex2:0.250000@13 flex2:0.125000@11 flex2:0.500000@11"},
    };
    for (const Case& c : cases) {
        KagVertex v;
        v.addEffect(new KagVertexFlexEffect(0.25f));
        v.addEffect(new KagVertexFlex2Effect(0.25f, 3));
        v.addEffect(new KagVertexFlex2Effect(0.125f, 1));
        KtArray<int> map;
        map.resize(4);
        for (int i = 0; i < 4; ++i)
            map[i] = 10 + i;
        KaVertex model;
        KtDArray<KagSliderGroup*> groups;
        v.exportTo(model, c.own, c.dropped, c.flexBody, c.target, c.useMap ? &map : nullptr,
                   groups);
        EXPECT_EQ(c.effects, modelEffects(model)) << c.label;
    }
}

TEST(KagVertexTest, ExportingAnArrayGivesOneModelVertexPerSceneVertex) {
    KagVertex a, b;
    a.setPosition(KtPoint(1, 0, 0));
    b.setPosition(KtPoint(0, 2, 0));
    b.addEffect(new KagVertexFlexEffect(0.5f));
    KtArray<KagVertex*> scene;
    scene.resize(2);
    scene[0] = &a;
    scene[1] = &b;
    KtDArray<KaVertex> out;
    // The output starts longer than the input; the export has to cut it to one model vertex per
    // scene vertex.
    out.resize(5);
    KtDArray<KagSliderGroup*> groups;
    KagExportVertices(scene, out, -2, -2, -1, -1, nullptr, groups);
    ASSERT_EQ(2, out.count());
    EXPECT_EQ(1.0f, out[0].x);
    // A vertex without effects exports without any, so no remainder is added for it here.
    EXPECT_EQ("", modelEffects(out[0]));
    EXPECT_EQ(2.0f, out[1].y);
    EXPECT_EQ("flex:0.500000", modelEffects(out[1]));
}
