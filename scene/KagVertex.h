// Scene vertices and their effects. A scene vertex is a position with a normal and the owned
// effects that deform it while the model is posed (morph and bulge carried only, flex and
// second-flex weights towards bodies, blend offsets driven by sliders). Vertices are made from
// model vertices, shared by position within a body, kept in step when bodies are renumbered or
// merged, and exported back into model vertices.
#pragma once

#include <cstdint>
#include <map>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaVertexEffect.h"
#include "scene/KagPool.h"
#include "toolkit/KtArray.h"

class KaVertex;
class KagSliderGroup;
class KagVertex;

// A vertex effect of the scene; its kind is that of the model effect it came from.
class Kag_VertexEffect : public Ka_VertexEffect {
public:
    ~Kag_VertexEffect() override {}
    // Made and freed by the hundred thousand on the build's threads: pooled blocks.
    static void* operator new(size_t size) { return KagPool::newObject(size); }
    static void operator delete(void* p, size_t size) { KagPool::deleteObject(p, size); }
    // Construction in place (arrays of values) stays as it is.
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void*, void*) noexcept {}
    Kag_VertexEffect* clone() const override { return copy(); }
    // A new effect of the same class, kind and parameters.
    virtual Kag_VertexEffect* copy() const = 0;
    // Moves the vertex's position; only the flex effect acts.
    virtual void applyTo(KagVertex& vertex, const KtCoordSystem& m) const;

protected:
    explicit Kag_VertexEffect(int kind) : Ka_VertexEffect(kind) {}
    Kag_VertexEffect(const Kag_VertexEffect&) = default;
};

class KagVertexMorphL1V2Effect : public Kag_VertexEffect {
public:
    KagVertexMorphL1V2Effect() : Kag_VertexEffect(Morph) {}
    Kag_VertexEffect* copy() const override { return new KagVertexMorphL1V2Effect(*this); }

    KtPoint op;
    int32_t vn = 0;
    float lv = 0.0f;
    float uv = 0.0f;
};

class KagVertexBulgeEffect : public Kag_VertexEffect {
public:
    KagVertexBulgeEffect() : Kag_VertexEffect(Bulge) {}
    Kag_VertexEffect* copy() const override { return new KagVertexBulgeEffect(*this); }

    KtPoint bo;
    KtPoint bc;
    float br = 0.0f;
    int32_t vn = 0;
    float fv = 0.0f;
};

// The weight with which the vertex follows its flex body (the parent of its own body).
class KagVertexFlexEffect : public Kag_VertexEffect {
public:
    explicit KagVertexFlexEffect(float w = 0.0f) : Kag_VertexEffect(Flex), weight(w) {}
    Kag_VertexEffect* copy() const override { return new KagVertexFlexEffect(*this); }
    // position = w * (position in m's frame) + (1 - w) * position.
    void applyTo(KagVertex& vertex, const KtCoordSystem& m) const override;

    float weight;
};

// The weight with which the vertex follows the named body.
class KagVertexFlex2Effect : public Kag_VertexEffect {
public:
    explicit KagVertexFlex2Effect(float w = 0.0f, int body = 0)
        : Kag_VertexEffect(Flex2), weight(w), bodyId(body) {}
    Kag_VertexEffect* copy() const override { return new KagVertexFlex2Effect(*this); }

    float weight;
    int32_t bodyId;
};

// An offset applied in proportion to a slider's value; the group is null and the index -1 when
// the model lacks them, and the effect then moves nothing.
class KagVertexBlendEffect : public Kag_VertexEffect {
public:
    KagVertexBlendEffect() : Kag_VertexEffect(Blend) {}
    Kag_VertexEffect* copy() const override { return new KagVertexBlendEffect(*this); }

    KtPoint offset;
    int32_t sliderIndex = -1;
    KagSliderGroup* sliderGroup = nullptr; // not owned
};

// Flex weights by body id, in ascending body order.
typedef std::map<int, float> KagBodyWeights;

class KagVertex : public KtPoint {
public:
    static constexpr uint64_t kRecordTag = 0x11937a;

    KagVertex() = default;
    // Made from a model vertex: its position and one scene effect per model effect. A flex or
    // flex2 weight of 0 adds none; a blend effect finds its group and slider by name among the
    // scene's groups; an unknown kind is reported on the standard output and skipped.
    KagVertex(const KaVertex& model, const KtArray<KagSliderGroup*>& sliderGroups);
    // Copies clone the effects.
    KagVertex(const KagVertex& other);
    KagVertex& operator=(const KagVertex& other);
    virtual ~KagVertex();
    // Made and freed by the hundred thousand on the build's threads: pooled blocks.
    static void* operator new(size_t size) { return KagPool::newObject(size); }
    static void operator delete(void* p, size_t size) { KagPool::deleteObject(p, size); }
    // Construction in place (arrays of values) stays as it is.
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void*, void*) noexcept {}

    const KtPoint& position() const { return *this; }
    void setPosition(const KtPoint& p) { KtPoint::operator=(p); }

    // Appends; the vertex owns the effect.
    void addEffect(Kag_VertexEffect* effect);
    // Deletes an effect the vertex holds; the last effect takes its place.
    void removeEffect(Kag_VertexEffect* effect);
    bool hasEffects() const { return effects.count() > 0; }
    bool effectsValid() const;
    bool holdsEffect(const Kag_VertexEffect* effect) const;
    bool hasDuplicateEffects() const;
    float flexWeightSum() const;
    // Flex2 effects naming body `from` name `to`.
    void retargetFlex2(int from, int to);
    // The position becomes base, then each effect acts on it in order.
    void applyEffects(const KtPoint& base, const KtCoordSystem& m);

    // Deletes the flex2 effects naming the body and, when it is the own body, the flex effects;
    // the last effect fills each gap.
    void removeFlexEffectsOf(int bodyId, int ownBodyId);
    // Deletes every flex and flex2 effect, keeping the order of the others.
    void removeFlexEffects();
    // Adds the weights of the effects not naming the excluded body (flex effects name the flex
    // body) and gives the excluded body the remainder, unless it is exactly 0; returns it.
    float collectFlexWeights(KagBodyWeights& weights, int excludedBody, int flexBody) const;
    // Replaces the flex effects by the weights: a flex effect for the own body, a flex2 for
    // every other one except the skipped body.
    void setFlexWeights(const KagBodyWeights& weights, int skippedBody, int ownBody);
    // Moves body `from`'s weight onto body `to` while the flex body becomes newFlexBody.
    void moveBodyWeight(int from, int to, int ownBody, int flexBody, int newFlexBody);

    // Writes the position and the exportable effects into a model vertex; morph and bulge
    // effects are dropped, blend effects without group or slider too. Flex bodies go through
    // the optional body id map; weights of the dropped body are left out; the own body's
    // remainder is written when it is not 0. Every group a blend effect names joins `groups`.
    void exportTo(KaVertex& model, int ownBody, int droppedBody, int flexBody, int targetBody,
                  const KtArray<int>* bodyIdMap, KtDArray<KagSliderGroup*>& groups) const;

    KtDArray<Kag_VertexEffect*> effects; // owned, in order
    uint64_t recordTag = kRecordTag;
    KtPoint normal;

private:
    void _deleteEffects();
};

// A vertex of a model flexible polygon, with that vertex's body field.
class KagFlexibleVertex : public KagVertex {
public:
    KagFlexibleVertex() = default;
    KagFlexibleVertex(const KaVertex& model, const KtArray<KagSliderGroup*>& sliderGroups,
                      int bodyField)
        : KagVertex(model, sliderGroups), body(bodyField) {}

    int32_t body = 0;
};

// The order of a body's vertex set over KagVertex pointers: z, then y, then x, ascending (NaN
// after every number, equal to NaN); -1, 0 or 1. Effects and normals take no part.
int KagVertexOrder(const void* a, const void* b);

// Model vertex i from scene vertex i, for each of the count vertices (see exportTo).
void KagExportVertices(KagVertex* const* vertices, int count, KtDArray<KaVertex>& out, int ownBody,
                       int droppedBody, int flexBody, int targetBody, const KtArray<int>* bodyIdMap,
                       KtDArray<KagSliderGroup*>& groups);
// The same for every vertex of an array of vertex pointers or an element's vertex list.
template <class Vertices>
void KagExportVertices(const Vertices& vertices, KtDArray<KaVertex>& out, int ownBody,
                       int droppedBody, int flexBody, int targetBody, const KtArray<int>* bodyIdMap,
                       KtDArray<KagSliderGroup*>& groups) {
    KagExportVertices(vertices.items(), vertices.count(), out, ownBody, droppedBody, flexBody,
                      targetBody, bodyIdMap, groups);
}

class KtSearchTree;
// Offers a new vertex to a body's vertex set: returns the set's vertex at the same position
// (deleting the new one) or the new one, now in the set.
KagVertex* KagShareVertex(KagVertex* made, KtSearchTree& vertexSet);
