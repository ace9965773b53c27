// Per-vertex effects of the graphic model (morph, bulge, flex, flex2 and blend) and
// KaVertexEffects, the owning array of them that every vertex holds.
#pragma once

#include <cstdint>

#include "math/KtPoint.h"
#include "model/KaArrayGrowth.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class Ka_VertexEffect {
public:
    static const uint64_t kRecordTag = 0x821714;
    enum Kind { Morph = 0, Bulge = 1, Flex = 2, Flex2 = 3, Blend = 4 };

    virtual ~Ka_VertexEffect() {}
    // A new copy; the caller owns it.
    virtual Ka_VertexEffect* clone() const = 0;

    int kind() const { return _kind; }
    // The effect's id in version-1 files, which differs from its kind: bulge 0, morph 1, flex
    // 2, flex2 3; -1 for the blend effect, which has no version-1 form.
    int fileId() const {
        static const int ids[] = {1, 0, 2, 3};
        return _kind >= 0 && _kind < 4 ? ids[_kind] : -1;
    }

    uint64_t recordTag = kRecordTag;

protected:
    explicit Ka_VertexEffect(int kind) : _kind(kind) {}
    Ka_VertexEffect(const Ka_VertexEffect&) = default;
    Ka_VertexEffect& operator=(const Ka_VertexEffect&) = default;

private:
    int32_t _kind;
};

// A morph effect of version-1 files.
class KaVertexMorphL1V2Effect : public Ka_VertexEffect {
public:
    KaVertexMorphL1V2Effect() : Ka_VertexEffect(Morph) {}
    Ka_VertexEffect* clone() const override { return new KaVertexMorphL1V2Effect(*this); }

    KtPoint op;
    int32_t vn = 0;
    float lv = 0.0f;
    float uv = 0.0f;
};

// A bulge effect of version-1 files.
class KaVertexBulgeEffect : public Ka_VertexEffect {
public:
    KaVertexBulgeEffect() : Ka_VertexEffect(Bulge) {}
    Ka_VertexEffect* clone() const override { return new KaVertexBulgeEffect(*this); }

    KtPoint bo;
    KtPoint bc;
    float br = 0.0f;
    int32_t vn = 0;
    float fv = 0.0f;
};

// The weight of the vertex's own body.
class KaVertexFlexEffect : public Ka_VertexEffect {
public:
    explicit KaVertexFlexEffect(float w = 0.0f) : Ka_VertexEffect(Flex), weight(w) {}
    Ka_VertexEffect* clone() const override { return new KaVertexFlexEffect(*this); }

    float weight;
};

// A weight towards another body, named by its id.
class KaVertexFlex2Effect : public Ka_VertexEffect {
public:
    explicit KaVertexFlex2Effect(float w = 0.0f, int32_t body = 0)
        : Ka_VertexEffect(Flex2), weight(w), bodyId(body) {}
    Ka_VertexEffect* clone() const override { return new KaVertexFlex2Effect(*this); }

    float weight;
    int32_t bodyId;
};

// An offset at full value of a named slider of a slider group (version-2 definitions only).
class KaVertexBlendEffect : public Ka_VertexEffect {
public:
    KaVertexBlendEffect() : Ka_VertexEffect(Blend) {}
    KaVertexBlendEffect(const KtPoint& o, const KtStr& group, const KtStr& slider)
        : Ka_VertexEffect(Blend), offset(o), sliderGroup(group), sliderName(slider) {}
    Ka_VertexEffect* clone() const override { return new KaVertexBlendEffect(*this); }

    KtPoint offset;
    KtStr sliderGroup;
    KtStr sliderName;
};

// An array of effects that owns them: destroying or clearing it deletes them, copying clones
// them in order. Appends grow the storage geometrically.
class KaVertexEffects : public KtDArray<Ka_VertexEffect*> {
public:
    KaVertexEffects() {}
    KaVertexEffects(const KaVertexEffects& other);
    // Clones the source's effects before deleting the target's, so self-assignment and
    // sources that the target owns are safe.
    KaVertexEffects& operator=(const KaVertexEffects& other);
    ~KaVertexEffects() override;

    // Appends, taking ownership.
    void append(Ka_VertexEffect* e) { KaAppendGrowing<Ka_VertexEffect*>(*this, e); }
    // Deletes every effect and empties the array.
    void clear();
    // Takes the effect at index out of the array by moving the last effect into its place;
    // the effect is not deleted and passes to the caller.
    Ka_VertexEffect* takeAt(int index);
    // Exchanges the contents of two arrays without copying any effect.
    void swap(KaVertexEffects& other);
};
