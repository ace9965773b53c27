// Merging a body's vertices by position (flex weights averaged over the duplicates, other
// effects appended, references to the root dropped), dropping vertices no element uses, and
// copying elements through their model form.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scene/KagBody.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

#include "BodyTestSupport.h"

namespace {

using scenetest::addPolygon;
using scenetest::addVertex;

// The flex weights of a vertex by body, the parent's under -1.
std::map<int, float> flexWeights(const KagVertex& v) {
    std::map<int, float> w;
    for (int i = 0; i < v.effects.count(); ++i) {
        if (v.effects[i]->kind() == Ka_VertexEffect::Flex)
            w[-1] += static_cast<const KagVertexFlexEffect*>(v.effects[i])->weight;
        if (v.effects[i]->kind() == Ka_VertexEffect::Flex2) {
            const auto* e = static_cast<const KagVertexFlex2Effect*>(v.effects[i]);
            w[e->bodyId] += e->weight;
        }
    }
    return w;
}

int countKind(const KagVertex& v, int kind) {
    int n = 0;
    for (int i = 0; i < v.effects.count(); ++i)
        n += v.effects[i]->kind() == kind ? 1 : 0;
    return n;
}

// Two triangles of one body that meet along the edge (1, 0, 0) - (0, 1, 0) without sharing its
// vertices: a1, a2 are the two vertices at (1, 0, 0), b1, b2 those at (0, 1, 0).
struct SplitEdge {
    explicit SplitEdge(int parentId) {
        body.setId(5);
        body.setParentId(parentId);
        KagVertex* o = addVertex(body, 0, 0, 0);
        a1 = addVertex(body, 1, 0, 0);
        b1 = addVertex(body, 0, 1, 0);
        a2 = addVertex(body, 1, 0, 0);
        b2 = addVertex(body, 0, 1, 0);
        KagVertex* f = addVertex(body, 1, 1, 0);
        first = addPolygon(body, {o, a1, b1});
        second = addPolygon(body, {a2, f, b2});
    }
    KagBody body;
    KagVertex *a1, *a2, *b1, *b2;
    KagPolygon *first, *second;
};

TEST(KagBodyMergeTest, DuplicatesShareOneVertexWithAveragedFlexWeights) {
    SplitEdge s(2);
    s.a1->addEffect(new KagVertexFlex2Effect(0.5f, 3));
    s.a2->addEffect(new KagVertexFlex2Effect(0.5f, 3));
    s.b1->addEffect(new KagVertexFlexEffect(0.4f));
    s.b2->addEffect(new KagVertexFlex2Effect(0.2f, 7));
    s.body.mergeVerticesByPosition();

    ASSERT_EQ(4, s.body.vertices.count());
    EXPECT_EQ(s.first->vertices[1], s.second->vertices[0]);
    EXPECT_EQ(s.first->vertices[2], s.second->vertices[2]);
    const KagVertex& a = *s.first->vertices[1];
    const KagVertex& b = *s.first->vertices[2];
    EXPECT_EQ((std::map<int, float>{{3, 0.5f}}), flexWeights(a));
    // The parent's flex weight and the other body's, each halved over the two vertices; the
    // parent id's weight stays a flex effect.
    EXPECT_EQ((std::map<int, float>{{-1, 0.2f}, {7, 0.1f}}), flexWeights(b));
    EXPECT_EQ(1, countKind(b, Ka_VertexEffect::Flex));
    // Ordered by z, then y, then x, with the effect vertices rebuilt.
    for (int i = 1; i < s.body.vertices.count(); ++i)
        EXPECT_LE(KagVertexOrder(s.body.vertices[i - 1], s.body.vertices[i]), 0);
    EXPECT_EQ(2, s.body.effectVertices.count());
    EXPECT_TRUE(s.body.deformsShape);
}

TEST(KagBodyMergeTest, OtherEffectsOfDuplicatesAreAppended) {
    SplitEdge s(2);
    KagSliderGroup group;
    group.name = "face";
    s.a1->addEffect(scenetest::blend(&group, 0, KtPoint(1, 0, 0)));
    s.a2->addEffect(scenetest::blend(&group, 1, KtPoint(0, 1, 0)));
    s.a2->addEffect(new KagVertexMorphL1V2Effect());
    s.body.mergeVerticesByPosition();
    const KagVertex& a = *s.first->vertices[1];
    ASSERT_EQ(2, countKind(a, Ka_VertexEffect::Blend));
    EXPECT_EQ(1, countKind(a, Ka_VertexEffect::Morph));
    EXPECT_TRUE(a.effectsValid());
}

TEST(KagBodyMergeTest, WeightsTowardTheRootAreDropped) {
    // The parent is the root: neither its flex effect nor a flex2 effect naming body 0 survives,
    // even on a vertex without duplicates; a flex2 effect toward another body is kept.
    SplitEdge s(0);
    KagVertex* lone = s.first->vertices[0];
    lone->addEffect(new KagVertexFlexEffect(0.3f));
    lone->addEffect(new KagVertexFlex2Effect(0.3f, 0));
    lone->addEffect(new KagVertexFlex2Effect(0.25f, 4));
    s.body.mergeVerticesByPosition();
    EXPECT_EQ((std::map<int, float>{{4, 0.25f}}), flexWeights(*s.first->vertices[0]));
}

TEST(KagBodyMergeTest, LinesShareMergedVerticesAndUnusedVerticesGo) {
    SplitEdge s(2);
    KagVertex* a3 = addVertex(s.body, 1, 0, 0);
    KagVertex* stray = addVertex(s.body, 9, 9, 9);
    stray->addEffect(new KagVertexFlexEffect(0.5f));
    auto* line = new KagLine();
    KtDArray<KagVertex*> v;
    v.append(a3);
    v.append(s.b2);
    line->setVertices(v);
    scenetest::addElement(s.body, line);
    s.body.mergeVerticesByPosition();
    EXPECT_EQ(s.first->vertices[1], line->vertices[0]);
    EXPECT_EQ(s.first->vertices[2], line->vertices[1]);
    // The stray vertex reached no element, so the merge already let it go.
    EXPECT_EQ(4, s.body.vertices.count());

    KagVertex* unused = addVertex(s.body, 5, 5, 5);
    unused->addEffect(new KagVertexFlexEffect(0.5f));
    s.body.rebuildEffectVertices();
    ASSERT_EQ(1, s.body.effectVertices.count());
    s.body.normalsValid = 1;
    s.body.dropUnusedVertices();
    EXPECT_EQ(4, s.body.vertices.count());
    EXPECT_EQ(0, s.body.effectVertices.count());
    EXPECT_EQ(s.body.elementCount, s.body.elements.count());
    for (int i = 0; i < s.body.vertices.count(); ++i)
        EXPECT_NEAR(1.0f, s.body.vertices[i]->normal.z, 1e-5f) << i;
}

TEST(KagBodyMergeTest, CopiesAnElementThroughItsModelForm) {
    KagBody body;
    body.setId(4);
    body.setParentId(1);
    KagMaterial m;
    m.index = 2;
    KagVertex* a = addVertex(body, 0, 0, 0);
    KagVertex* b = addVertex(body, 1, 0, 0);
    KagVertex* c = addVertex(body, 0, 1, 0);
    a->addEffect(new KagVertexFlexEffect(0.25f));
    auto* p = new KagTexturedPolygon();
    KtDArray<KagVertex*> loop;
    for (KagVertex* v : {a, b, c})
        loop.append(v);
    p->setVertices(loop);
    KtDArray<KaTextureCoords> coords;
    coords.append(KaTextureCoords(0.1f, 0.2f));
    coords.append(KaTextureCoords(0.3f, 0.4f));
    coords.append(KaTextureCoords(0.5f, 0.6f));
    p->setTextureCoords(coords);
    p->material = &m;
    p->translucentTexture = true;
    scenetest::addElement(body, p);

    Kag_BodyElement* made = body.copyElement(*p, 4, 1);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, body.elements[body.elementCount - 1]);
    ASSERT_EQ(Kag_BodyElement::TexturedPolygonType, made->elementType());
    auto* copy = static_cast<KagTexturedPolygon*>(made);
    EXPECT_EQ(&m, copy->material);
    EXPECT_TRUE(copy->translucentTexture);
    ASSERT_EQ(3, copy->vertices.count());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(loop[i], copy->vertices[i]) << "new vertices, in the body's vertex set";
        scenetest::expectPoint(*loop[i], *copy->vertices[i]);
        EXPECT_EQ(coords[i].s, copy->textureCoords[i].s);
        EXPECT_EQ(coords[i].t, copy->textureCoords[i].t);
    }
    EXPECT_EQ((std::map<int, float>{{-1, 0.25f}}), flexWeights(*copy->vertices[0]));
    EXPECT_EQ(3, body.buildVertices.count());

    KagBone bone(KtPoint(0, 0, 0), KtPoint(1, 0, 0));
    EXPECT_EQ(nullptr, body.copyElement(bone, 4, 1));
    // The clean-up takes the copy's vertices over and merges them with the originals.
    body.adoptBuildVertices();
    body.mergeVerticesByPosition();
    EXPECT_EQ(3, body.vertices.count());
    EXPECT_EQ(p->vertices[0], copy->vertices[0]);
    EXPECT_EQ((std::map<int, float>{{-1, 0.25f}}), flexWeights(*copy->vertices[0]));
}

} // namespace
