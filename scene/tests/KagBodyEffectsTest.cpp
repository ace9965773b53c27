// Body vertex effects: effects made from the model's flex and blend records, the rest geometry
// of effect vertices, and the effects applied for a frame (flex, flex towards another body,
// slider blends, the animated-geometry shortcut).
#include "scene/KagBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/KaModelData.h"
#include "scene/KagModel.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagVertex.h"

#include "BodyTestSupport.h"

using namespace scenetest;

namespace {

// A model of three bodies: 0 the parent "pelvis", 1 the body under test "thigh", 2 "hand".
struct Fixture {
    Fixture() {
        const char* names[3] = {"pelvis", "thigh", "hand"};
        for (int id = 0; id < 3; ++id) {
            auto* b = new KagBody();
            b->setId(id);
            b->setName(KtStr(names[id]));
            b->model = &model;
            b->restWorldTransform = KtIdentityCoordSystem;
            b->worldTransform = KtIdentityCoordSystem;
            model.bodies.append(b);
        }
        body().setParent(model.bodies[0]);
        model.bodies[0]->children.append(model.bodies[1]);
        for (int k = 0; k < 3; ++k)
            addVertex(body(), float(k), 1, 0, KtPoint(0, 0, 1));
        map.append(0);
        map.append(-1);
        map.append(2);
        map.append(1);
        group.name = KtStr("face");
        group.sliderValues.append(0.5f);
        group.sliderValues.append(1.0f);
        groups.append(&group);
    }
    KagBody& body() { return *model.bodies[1]; }
    KagVertex& vertex(int i) { return *body().vertices[i]; }

    KagModel model;
    KtDArray<int> map; // model vertex id - 1 -> body vertex
    KagSliderGroup group;
    KtDArray<KagSliderGroup*> groups;
};

KaMDFlexVEffects* flexRecord(const char* bodyName, std::vector<std::pair<float, int>> weights) {
    auto* r = new KaMDFlexVEffects();
    r->body = KtStr(bodyName);
    for (auto& w : weights) {
        KaMDFlexVEffects::Weight entry;
        entry.weight = w.first;
        entry.vertexIndex = w.second;
        r->weights.append(entry);
    }
    return r;
}

struct FlexCase {
    const char* name;
    const char* bodyName;
    float weight;
    int modelVertex;
    int vertex;   // the body vertex that gets the effect, -1 none
    int kind;     // 2 flex, 3 second flex
    int targetId; // for kind 3
};

TEST(KagBodyEffectsTest, FlexRecordsMakeEffectsByTable) {
    const FlexCase cases[] = {
        {"naming the parent", "pelvis", 0.5f, 1, 0, 2, 0},
        {"naming another body", "hand", 0.25f, 4, 1, 3, 2},
        {"naming no body", "nobody", 0.5f, 3, 2, 2, 0},
        {"weight 0", "pelvis", 0.0f, 1, -1, 0, 0},
        {"weight -0", "hand", -0.0f, 1, -1, 0, 0},
        {"vertex id mapped to none", "pelvis", 0.5f, 2, -1, 0, 0},
        {"vertex id 0", "pelvis", 0.5f, 0, -1, 0, 0},
        {"vertex id past the map", "pelvis", 0.5f, 9, -1, 0, 0},
        {"negative vertex id", "pelvis", 0.5f, -3, -1, 0, 0},
    };
    for (const FlexCase& c : cases) {
        Fixture f;
        KtList<KaMDFlexVEffects*> records;
        records.append(flexRecord(c.bodyName, {{c.weight, c.modelVertex}}));
        f.body().addFlexEffects(records, f.model.bodies, f.map);
        delete *static_cast<KaMDFlexVEffects**>(records[0]);
        for (int i = 0; i < 3; ++i) {
            const KagVertex& v = f.vertex(i);
            if (i != c.vertex) {
                EXPECT_EQ(0, v.effects.count()) << c.name << ", vertex " << i;
                continue;
            }
            ASSERT_EQ(1, v.effects.count()) << c.name;
            ASSERT_EQ(c.kind, v.effects[0]->kind()) << c.name;
            if (c.kind == 2) {
                EXPECT_EQ(c.weight, static_cast<KagVertexFlexEffect*>(v.effects[0])->weight);
            } else {
                auto* e = static_cast<KagVertexFlex2Effect*>(v.effects[0]);
                EXPECT_EQ(c.weight, e->weight) << c.name;
                EXPECT_EQ(c.targetId, e->bodyId) << c.name;
            }
        }
    }
}

TEST(KagBodyEffectsTest, BlendRecordsFindTheirGroupAndSkipUnknownVertices) {
    Fixture f;
    KaMDBlendVEffects known, unknown;
    known.sliderGroup = KtStr("face");
    known.sliderIndex = 1;
    known.vectors.append({1, 2, 3, 1});
    known.vectors.append({1, 1, 1, 2}); // mapped to none
    known.vectors.append({1, 1, 1, 7}); // past the map
    unknown.sliderGroup = KtStr("hands");
    unknown.sliderIndex = 0;
    unknown.vectors.append({4, 5, 6, 4});
    KtDArray<KaMDBlendVEffects*> records;
    records.append(&known);
    records.append(&unknown);
    f.body().addBlendEffects(records, f.map, f.groups);
    ASSERT_EQ(1, f.vertex(0).effects.count());
    auto* e = static_cast<KagVertexBlendEffect*>(f.vertex(0).effects[0]);
    EXPECT_EQ(&f.group, e->sliderGroup);
    EXPECT_EQ(1, e->sliderIndex);
    expectPoint(KtPoint(1, 2, 3), e->offset);
    ASSERT_EQ(1, f.vertex(1).effects.count());
    EXPECT_EQ(nullptr, static_cast<KagVertexBlendEffect*>(f.vertex(1).effects[0])->sliderGroup);
    EXPECT_EQ(0, f.vertex(2).effects.count());
}


TEST(KagBodyEffectsTest, EffectVerticesKeepRestGeometry) {
    Fixture f;
    f.vertex(0).addEffect(new KagVertexBulgeEffect());
    f.body().rebuildEffectVertices();
    EXPECT_EQ(1, f.body().effectVertices.count());
    EXPECT_FALSE(f.body().deformsShape) << "a bulge effect does not deform";
    f.vertex(2).addEffect(blend(&f.group, 0, KtPoint(1, 0, 0)));
    f.body().rebuildEffectVertices();
    ASSERT_EQ(2, f.body().effectVertices.count());
    EXPECT_TRUE(f.body().deformsShape);
    EXPECT_EQ(&f.vertex(2), f.body().effectVertices[1].vertex);

    f.vertex(2).setPosition(KtPoint(7, 7, 7));
    f.body().resetAllEffectVertices();
    expectPoint(KtPoint(2, 1, 0), f.vertex(2).position());
    f.vertex(2).setPosition(KtPoint(7, 7, 7));
    f.body().storeRestGeometry();
    f.vertex(2).setPosition(KtPoint(0, 0, 0));
    f.body().resetAllEffectVertices();
    expectPoint(KtPoint(7, 7, 7), f.vertex(2).position());
}

TEST(KagBodyEffectsTest, BlendsAddSliderWeightedOffsets) {
    Fixture f;
    f.vertex(0).addEffect(blend(&f.group, 0, KtPoint(1, 0, 0)));
    f.vertex(0).addEffect(blend(&f.group, 1, KtPoint(0, 2, 0)));
    // A channel outside the group's values, and no group, add nothing.
    f.vertex(1).addEffect(blend(&f.group, -1, KtPoint(5, 5, 5)));
    f.vertex(1).addEffect(blend(&f.group, 2, KtPoint(5, 5, 5)));
    f.vertex(1).addEffect(blend(nullptr, 0, KtPoint(5, 5, 5)));
    f.body().rebuildEffectVertices();
    f.body().boundsValid = true;
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(0.5f, 3, 0), f.vertex(0).position());
    expectPoint(KtPoint(1, 1, 0), f.vertex(1).position());
    EXPECT_FALSE(f.body().boundsValid);
    // Twice is once: every frame starts from the rest geometry.
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(0.5f, 3, 0), f.vertex(0).position());
    // Effects off: the vertices keep what they have.
    f.group.sliderValues[0] = 1.0f;
    f.body().effectsOff = true;
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(0.5f, 3, 0), f.vertex(0).position());
    f.body().effectsOff = false;
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(1, 3, 0), f.vertex(0).position());
}

TEST(KagBodyEffectsTest, FlexFollowsTheMotionByItsWeight) {
    Fixture f;
    f.vertex(1).addEffect(new KagVertexFlexEffect(0.5f));
    f.body().rebuildEffectVertices();
    KtCoordSystem identity = KtIdentityCoordSystem;
    f.body().applyVertexEffects(&identity);
    expectPoint(KtPoint(1, 1, 0), f.vertex(1).position(), "identity: at rest");
    expectPoint(KtPoint(0, 0, 1), f.vertex(1).normal);

    // A quarter turn about z with a shift: the rest point taken into the motion's frame.
    KtCoordSystem m = KtIdentityCoordSystem;
    m.setRotationZ(float(M_PI / 2));
    m.setTranslation(KtPoint(2, 0, 0));
    f.body().applyVertexEffects(&m);
    // d = (1, 1, 0) - (2, 0, 0) = (-1, 1, 0); (d . X, d . Y, d . Z) with X = (0, 1, 0),
    // Y = (-1, 0, 0): (1, 1, 0); half of ((1, 1, 0) - (1, 1, 0)) leaves it.
    expectPoint(KtPoint(1, 1, 0), f.vertex(1).position());
    m.setTranslation(KtPoint(0, 2, 0));
    f.body().applyVertexEffects(&m);
    // d = (1, -1, 0): (-1, -1, 0); position += 0.5 ((-1, -1, 0) - (1, 1, 0)).
    expectPoint(KtPoint(0, 0, 0), f.vertex(1).position());
    // Without a motion the flex effect does nothing.
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(1, 1, 0), f.vertex(1).position());
}

TEST(KagBodyEffectsTest, SecondFlexFollowsAnotherBody) {
    Fixture f;
    f.vertex(0).addEffect(new KagVertexFlex2Effect(1.0f, 2));
    f.vertex(1).addEffect(new KagVertexFlex2Effect(0.5f, 2));
    f.vertex(2).addEffect(new KagVertexFlex2Effect(1.0f, 9)); // no such body
    f.vertex(2).addEffect(new KagVertexFlex2Effect(1.0f, -1));
    f.body().rebuildEffectVertices();
    KagBody& hand = *f.model.bodies[2];
    hand.worldTransform.setTranslation(KtPoint(0, 0, 4));
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(0, 1, 4), f.vertex(0).position());
    expectPoint(KtPoint(1, 1, 2), f.vertex(1).position());
    expectPoint(KtPoint(2, 1, 0), f.vertex(2).position(), "unknown bodies add nothing");

    // Rest and world frames on both sides: the vertex keeps its place relative to the hand.
    f.body().restWorldTransform.setTranslation(KtPoint(10, 0, 0));
    f.body().worldTransform.setTranslation(KtPoint(10, 0, 0));
    hand.restWorldTransform.setTranslation(KtPoint(5, 0, 0));
    hand.worldTransform = KtIdentityCoordSystem;
    hand.worldTransform.setRotationZ(float(M_PI / 2));
    hand.worldTransform.setTranslation(KtPoint(5, 0, 0));
    f.body().applyVertexEffects(nullptr);
    // In the model frame the vertex is at (10, 1, 0), (5, 1, 0) from the hand; turned a quarter
    // about z it is (-1, 5, 0) from it: (4, 5, 0), which is (-6, 5, 0) in the body's frame.
    expectPoint(KtPoint(-6, 5, 0), f.vertex(0).position());
    KtPoint n = f.vertex(0).normal;
    expectPoint(KtPoint(0, 0, 1), n, "a normal along the turn axis stays");

    // A body without a model: second-flex effects add nothing.
    f.body().model = nullptr;
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(0, 1, 0), f.vertex(0).position());
}

// Three blend effects of unit offsets on channels d, d + 1, d + 2 give the same positions as
// the animated-geometry shortcut with channel table entry d.
TEST(KagBodyEffectsTest, AnimatedGeometryShortcutMatchesThreeUnitBlends) {
    std::mt19937 random(36);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int round = 0; round < 20; ++round) {
        Fixture blends, shortcut;
        KagSliderGroup source;
        for (int i = 0; i < 9; ++i)
            source.sliderValues.append(value(random));
        std::uniform_int_distribution<int> channel(-2, 8);
        auto table = std::make_unique<KagBlendChannelTable>();
        table->source = &source;
        for (int i = 0; i < 3; ++i) {
            const int d = channel(random);
            table->channels.resize(i + 1);
            table->channels[i] = d;
            const KtPoint unit[3] = {KtPoint(1, 0, 0), KtPoint(0, 1, 0), KtPoint(0, 0, 1)};
            bool inside = d >= 0 && d + 2 < source.sliderValues.count();
            for (int k = 0; k < 3; ++k) {
                // The shortcut takes a vertex only with all three channels inside the values.
                blends.vertex(i).addEffect(blend(&source, inside ? d + k : -1, unit[k]));
                shortcut.vertex(i).addEffect(blend(&source, d + k, unit[k]));
            }
        }
        blends.body().rebuildEffectVertices();
        shortcut.body().rebuildEffectVertices();
        shortcut.body().blendChannelTable = std::move(table);
        blends.body().applyVertexEffects(nullptr);
        shortcut.body().applyVertexEffects(nullptr);
        for (int i = 0; i < 3; ++i)
            expectPoint(blends.vertex(i).position(), shortcut.vertex(i).position(),
                        "round " + std::to_string(round) + ", vertex " + std::to_string(i));
    }
}

TEST(KagBodyEffectsTest, AnimatedGeometryShortcutNeedsAMatchingTable) {
    Fixture f;
    KagSliderGroup source;
    source.sliderValues.resize(3);
    source.sliderValues[0] = 1;
    for (int i = 0; i < 3; ++i)
        f.vertex(i).addEffect(blend(&source, 0, KtPoint(1, 0, 0)));
    f.body().rebuildEffectVertices();
    f.body().blendChannelTable = std::make_unique<KagBlendChannelTable>();
    f.body().blendChannelTable->channels.resize(2); // one entry short
    f.body().blendChannelTable->source = &source;
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(0, 1, 0), f.vertex(0).position(), "nothing happens");
    f.body().blendChannelTable->channels.resize(3);
    f.body().blendChannelTable->source = nullptr;
    f.body().applyVertexEffects(nullptr);
    expectPoint(KtPoint(0, 1, 0), f.vertex(0).position(), "no source: nothing happens");
}

} // namespace
