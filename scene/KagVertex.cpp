/*
 * Holds a scene vertex with the effects that move it, converts it from and to the model's form,
 * and shares vertices by position. A vertex owns its effects: they are copied with it and deleted
 * with it. Flex weights follow one convention throughout: a plain flex names no body, so callers
 * pass the body it stands for, and the share of the vertex's own body is left implicit as 1 minus
 * the others. Changing weights therefore goes by way of a map per body, collected, edited and
 * written back, and export writes the implicit share out.
 */
#include "scene/KagVertex.h"

#include <cmath>
#include <iostream>
#include <set>

#include "model/KaVertex.h"
#include "scene/KagSliderGroup.h"
#include "toolkit/KtSearchTree.h"

namespace {

// A total order of floats: NaN after every number and equal to NaN, so that a vertex set stays
// a proper search tree even for positions that are not numbers.
int compareCoordinate(float a, float b) {
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    // All three comparisons failed, so at least one value is NaN: (NaN, 5) gives 1, (5, NaN) gives
    // -1 and (NaN, NaN) gives 0.
    if (std::isnan(a))
        return std::isnan(b) ? 0 : 1;
    return -1;
}

bool isFlexKind(const Kag_VertexEffect* e) {
    return e->kind() == Ka_VertexEffect::Flex || e->kind() == Ka_VertexEffect::Flex2;
}

// Deletes entry i and fills the gap with the last entry.
void deleteByLast(KtDArray<Kag_VertexEffect*>& effects, int i) {
    delete effects[i];
    effects[i] = effects[effects.count() - 1];
    effects.resize(effects.count() - 1);
}

} // namespace

// Effects.

void Kag_VertexEffect::applyTo(KagVertex&, const KtCoordSystem&) const {}

void KagVertexFlexEffect::applyTo(KagVertex& vertex, const KtCoordSystem& m) const {
    // Subtracting the origin and taking dot products with the columns inverts m, provided its axes
    // are orthonormal. The local point is complete before the vertex changes, so the three blends
    // below do not disturb each other. With weight 0.25, x = 10, unrotated axes and an origin at
    // 4, local x is 6 and the result is 0.25 * 6 + 0.75 * 10 = 9.
    const KtPoint d(vertex.x - m.m[12], vertex.y - m.m[13], vertex.z - m.m[14]);
    const KtPoint local(m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z,
                        m.m[4] * d.x + m.m[5] * d.y + m.m[6] * d.z,
                        m.m[8] * d.x + m.m[9] * d.y + m.m[10] * d.z);
    vertex.x = weight * local.x + (1.0f - weight) * vertex.x;
    vertex.y = weight * local.y + (1.0f - weight) * vertex.y;
    vertex.z = weight * local.z + (1.0f - weight) * vertex.z;
}

// Construction.

KagVertex::KagVertex(const KaVertex& model, const KtArray<KagSliderGroup*>& sliderGroups)
    : KtPoint(model.position()) {
    const KaVertexEffects& source = model.effects();
    for (int i = 0; i < source.count(); ++i) {
        const Ka_VertexEffect* e = source[i];
        if (!e)
            continue;
        switch (e->kind()) {
        case Ka_VertexEffect::Morph: {
            const KaVertexMorphL1V2Effect& m = *static_cast<const KaVertexMorphL1V2Effect*>(e);
            KagVertexMorphL1V2Effect* made = new KagVertexMorphL1V2Effect();
            made->op = m.op;
            made->vn = m.vn;
            made->lv = m.lv;
            made->uv = m.uv;
            addEffect(made);
            break;
        }
        case Ka_VertexEffect::Bulge: {
            const KaVertexBulgeEffect& b = *static_cast<const KaVertexBulgeEffect*>(e);
            KagVertexBulgeEffect* made = new KagVertexBulgeEffect();
            made->bo = b.bo;
            made->bc = b.bc;
            made->br = b.br;
            made->vn = b.vn;
            made->fv = b.fv;
            addEffect(made);
            break;
        }
        case Ka_VertexEffect::Flex: {
            const float w = static_cast<const KaVertexFlexEffect*>(e)->weight;
            // A flex without weight would change nothing, so none is made.
            if (w != 0.0f)
                addEffect(new KagVertexFlexEffect(w));
            break;
        }
        case Ka_VertexEffect::Flex2: {
            const KaVertexFlex2Effect& f = *static_cast<const KaVertexFlex2Effect*>(e);
            if (f.weight != 0.0f)
                addEffect(new KagVertexFlex2Effect(f.weight, f.bodyId));
            break;
        }
        case Ka_VertexEffect::Blend: {
            const KaVertexBlendEffect& b = *static_cast<const KaVertexBlendEffect*>(e);
            KagVertexBlendEffect* made = new KagVertexBlendEffect();
            made->offset = b.offset;
            // Names are resolved to a group pointer and a slider index once, here. The effect is
            // added even when the group or slider is not found; exportTo leaves such an effect
            // out.
            for (int g = 0; g < sliderGroups.count() && !made->sliderGroup; ++g)
                if (sliderGroups[g] && sliderGroups[g]->name == b.sliderGroup)
                    made->sliderGroup = sliderGroups[g];
            if (made->sliderGroup)
                made->sliderIndex = made->sliderGroup->findSlider(b.sliderName);
            addEffect(made);
            break;
        }
        default:
            std::cout << "Unknown vertex effect" << std::endl;
            break;
        }
    }
}

// Effects are cloned through copy(), since two vertices holding the same effect would both delete
// it.
KagVertex::KagVertex(const KagVertex& other) : KtPoint(other), normal(other.normal) {
    for (int i = 0; i < other.effects.count(); ++i)
        if (other.effects[i])
            addEffect(other.effects[i]->copy());
}

KagVertex& KagVertex::operator=(const KagVertex& other) {
    if (this == &other)
        return *this;
    // The clones are made before the old effects are deleted; the array assignment then hands over
    // the bare pointers.
    KtDArray<Kag_VertexEffect*> copies;
    for (int i = 0; i < other.effects.count(); ++i)
        if (other.effects[i])
            copies.append(other.effects[i]->copy());
    _deleteEffects();
    effects = copies;
    KtPoint::operator=(other);
    normal = other.normal;
    return *this;
}

KagVertex::~KagVertex() {
    _deleteEffects();
    recordTag = 0;
}

void KagVertex::_deleteEffects() {
    for (int i = 0; i < effects.count(); ++i)
        delete effects[i];
    effects.resize(0);
}

// Queries and simple changes.

void KagVertex::addEffect(Kag_VertexEffect* effect) {
    // The vertex takes ownership: the effect must come from new and must not be added twice, or it
    // would be deleted twice.
    effects.append(effect);
}

void KagVertex::removeEffect(Kag_VertexEffect* effect) {
    // Only the first matching entry goes, and a pointer that is not held changes nothing.
    for (int i = 0; i < effects.count(); ++i)
        if (effects[i] == effect) {
            deleteByLast(effects, i);
            return;
        }
}

bool KagVertex::effectsValid() const {
    for (int i = 0; i < effects.count(); ++i)
        if (!effects[i] || effects[i]->recordTag != Ka_VertexEffect::kRecordTag)
            return false;
    return true;
}

bool KagVertex::holdsEffect(const Kag_VertexEffect* effect) const {
    for (int i = 0; i < effects.count(); ++i)
        if (effects[i] == effect)
            return true;
    return false;
}

bool KagVertex::hasDuplicateEffects() const {
    // A set keeps one of each pointer, so the entries {a, b, a} give 2 against a count of 3. Two
    // null entries count as a duplicate as well.
    std::set<const Kag_VertexEffect*> distinct(effects.items(), effects.items() + effects.count());
    return int(distinct.size()) != effects.count();
}

// Entries must not be null here, nor in the flex functions below, which also read the kind without
// a test.
float KagVertex::flexWeightSum() const {
    float sum = 0.0f;
    for (int i = 0; i < effects.count(); ++i) {
        if (effects[i]->kind() == Ka_VertexEffect::Flex)
            sum += static_cast<const KagVertexFlexEffect*>(effects[i])->weight;
        else if (effects[i]->kind() == Ka_VertexEffect::Flex2)
            sum += static_cast<const KagVertexFlex2Effect*>(effects[i])->weight;
    }
    return sum;
}

// A plain flex stores no body id and is left alone. Two effects can end up naming the same body;
// they are not merged here, but collectFlexWeights adds them up.
void KagVertex::retargetFlex2(int from, int to) {
    for (int i = 0; i < effects.count(); ++i)
        if (effects[i]->kind() == Ka_VertexEffect::Flex2) {
            KagVertexFlex2Effect* f = static_cast<KagVertexFlex2Effect*>(effects[i]);
            if (f->bodyId == from)
                f->bodyId = to;
        }
}

void KagVertex::applyEffects(const KtPoint& base, const KtCoordSystem& m) {
    // Starting from the base position keeps repeated calls from piling up. The effects then run in
    // array order, each on the position the one before it left.
    setPosition(base);
    for (int i = 0; i < effects.count(); ++i)
        effects[i]->applyTo(*this, m);
}

// Flex bookkeeping.

void KagVertex::removeFlexEffectsOf(int bodyId, int ownBodyId) {
    int i = 0;
    while (i < effects.count()) {
        const Kag_VertexEffect* e = effects[i];
        // A plain flex matches only when the body asked for is the one that it stands for.
        const bool matches = (e->kind() == Ka_VertexEffect::Flex2 &&
                              static_cast<const KagVertexFlex2Effect*>(e)->bodyId == bodyId) ||
                             (e->kind() == Ka_VertexEffect::Flex && bodyId == ownBodyId);
        if (matches)
            deleteByLast(effects, i); // the moved effect is looked at in the same place
        else
            ++i;
    }
}

void KagVertex::removeFlexEffects() {
    int kept = 0;
    // Unlike deleteByLast this keeps the order of the remaining effects. kept is at most i, so no
    // unread entry is overwritten.
    for (int i = 0; i < effects.count(); ++i) {
        if (isFlexKind(effects[i]))
            delete effects[i];
        else
            effects[kept++] = effects[i];
    }
    effects.resize(kept);
}

float KagVertex::collectFlexWeights(KagBodyWeights& weights, int excludedBody, int flexBody) const {
    // Weights are added to what the map already holds, so it should come in empty. Effects that
    // name excludedBody are ignored, because its share is worked out below. With excludedBody 1, a
    // plain flex of 0.25 for flexBody 2 and 0.5 on body 5, the others sum to 0.75 and the map
    // becomes {1: 0.25, 2: 0.25, 5: 0.5}.
    for (int i = 0; i < effects.count(); ++i) {
        const Kag_VertexEffect* e = effects[i];
        if (e->kind() == Ka_VertexEffect::Flex) {
            if (flexBody != excludedBody)
                weights[flexBody] += static_cast<const KagVertexFlexEffect*>(e)->weight;
        } else if (e->kind() == Ka_VertexEffect::Flex2) {
            const KagVertexFlex2Effect* f = static_cast<const KagVertexFlex2Effect*>(e);
            if (f->bodyId != excludedBody)
                weights[f->bodyId] += f->weight;
        }
    }
    float others = 0.0f;
    for (const auto& entry : weights)
        if (entry.first != excludedBody)
            others += entry.second;
    const float remainder = 1.0f - others;
    // The comparison is exact: a small rounding rest still becomes an entry, and weights summing
    // to more than 1 give a negative one.
    if (remainder == 0.0f)
        return remainder;
    weights[excludedBody] = remainder;
    return remainder;
}

void KagVertex::setFlexWeights(const KagBodyWeights& weights, int skippedBody, int ownBody) {
    // The old flex effects go first, or their weights would count twice. Morph, bulge and blend
    // effects stay, ahead of the new ones.
    removeFlexEffects();
    for (const auto& entry : weights) {
        // The skipped body gets no effect, as its share is what the other weights leave of 1.
        if (entry.first == skippedBody)
            continue;
        if (entry.first == ownBody)
            addEffect(new KagVertexFlexEffect(entry.second));
        else
            addEffect(new KagVertexFlex2Effect(entry.second, entry.first));
    }
}

void KagVertex::moveBodyWeight(int from, int to, int ownBody, int flexBody, int newFlexBody) {
    // When plain flex keeps its meaning, a vertex without weight on the moved body is left
    // untouched. When it changes, the effects are rewritten in any case, since a plain flex would
    // otherwise refer to the wrong body.
    if (flexBody == newFlexBody) {
        float referring = 0.0f;
        for (int i = 0; i < effects.count(); ++i) {
            const Kag_VertexEffect* e = effects[i];
            if (e->kind() == Ka_VertexEffect::Flex && flexBody == from)
                referring += static_cast<const KagVertexFlexEffect*>(e)->weight;
            else if (e->kind() == Ka_VertexEffect::Flex2 &&
                     static_cast<const KagVertexFlex2Effect*>(e)->bodyId == from)
                referring += static_cast<const KagVertexFlex2Effect*>(e)->weight;
        }
        if (referring == 0.0f)
            return;
    }
    KagBodyWeights weights;
    collectFlexWeights(weights, ownBody, flexBody);
    if (from != to) {
        auto found = weights.find(from);
        if (found != weights.end()) {
            // The weight is read before the erase, which invalidates the iterator. Adding it
            // merges with a weight the target already has: {1: 0.25, 2: 0.25, 5: 0.5} with 5 moved
            // to 2 becomes {1: 0.25, 2: 0.75}.
            const float w = found->second;
            weights.erase(found);
            weights[to] += w;
        }
    }
    // The last argument is the body that plain flex stands for from now on. Weight moved to
    // ownBody is skipped here and so joins its implicit share.
    setFlexWeights(weights, ownBody, newFlexBody);
}

// Export.

namespace {

int mapBody(int body, const KtArray<int>* bodyIdMap) {
    if (!bodyIdMap)
        return body;
    // An id outside the map becomes -1, so a caller passing -1 as droppedBody leaves out bodies
    // the map does not cover.
    return body >= 0 && body < bodyIdMap->count() ? (*bodyIdMap)[body] : -1;
}

void addModelFlex(KaVertex& model, int mappedBody, int targetBody, float weight) {
    if (mappedBody == targetBody)
        model.addEffect(new KaVertexFlexEffect(weight));
    else
        model.addEffect(new KaVertexFlex2Effect(weight, mappedBody));
}

} // namespace

void KagVertex::exportTo(KaVertex& model, int ownBody, int droppedBody, int flexBody,
                         int targetBody, const KtArray<int>* bodyIdMap,
                         KtDArray<KagSliderGroup*>& groups) const {
    // Earlier content of the model vertex is cleared, because effects are only added below.
    model.reset();
    model.setPosition(*this);
    float others = 0.0f;
    for (int i = 0; i < effects.count(); ++i) {
        const Kag_VertexEffect* e = effects[i];
        switch (e->kind()) {
        case Ka_VertexEffect::Blend: {
            const KagVertexBlendEffect* b = static_cast<const KagVertexBlendEffect*>(e);
            KagSliderGroup* group = b->sliderGroup;
            // The model stores names, so a blend without a group or with an index outside the
            // group's names cannot be written. The break leaves the switch, and the loop goes on.
            if (!group || b->sliderIndex < 0 || b->sliderIndex >= group->sliderNames.count())
                break;
            model.addEffect(new KaVertexBlendEffect(b->offset, group->name,
                                                    group->sliderNames[b->sliderIndex]));
            bool listed = false;
            for (int g = 0; g < groups.count() && !listed; ++g)
                listed = groups[g] == group;
            if (!listed)
                groups.append(group);
            break;
        }
        case Ka_VertexEffect::Flex:
        case Ka_VertexEffect::Flex2: {
            const bool flex = e->kind() == Ka_VertexEffect::Flex;
            const int body = flex ? flexBody : static_cast<const KagVertexFlex2Effect*>(e)->bodyId;
            const float weight = flex ? static_cast<const KagVertexFlexEffect*>(e)->weight
                                      : static_cast<const KagVertexFlex2Effect*>(e)->weight;
            // Weight on a dropped body is counted as well, so it is not handed to the own body.
            // With 0.5 on body 5 and 0.25 on body 2, the own share is 0.25 whether or not 5 is
            // dropped.
            if (body != ownBody)
                others += weight;
            const int mapped = mapBody(body, bodyIdMap);
            if (mapped != droppedBody)
                addModelFlex(model, mapped, targetBody, weight);
            break;
        }
        default: // morph and bulge effects stay in the scene
            break;
        }
    }
    const int mappedOwn = mapBody(ownBody, bodyIdMap);
    const float remainder = 1.0f - others;
    if (mappedOwn != droppedBody && remainder != 0.0f)
        addModelFlex(model, mappedOwn, targetBody, remainder);
}

int KagVertexOrder(const void* a, const void* b) {
    const KagVertex& u = *static_cast<const KagVertex*>(a);
    const KagVertex& v = *static_cast<const KagVertex*>(b);
    // Position alone decides, with z before y before x; normals and effects are not compared. A
    // vertex must not move while it is in a set ordered this way, or later searches may miss it.
    if (int c = compareCoordinate(u.z, v.z))
        return c;
    if (int c = compareCoordinate(u.y, v.y))
        return c;
    return compareCoordinate(u.x, v.x);
}

void KagExportVertices(KagVertex* const* vertices, int count, KtDArray<KaVertex>& out, int ownBody,
                       int droppedBody, int flexBody, int targetBody, const KtArray<int>* bodyIdMap,
                       KtDArray<KagSliderGroup*>& groups) {
    out.resize(0);
    out.resize(count);
    // Output i belongs to vertex i. The group list is not cleared here, so groups collect over the
    // vertices and over repeated calls, with no group added twice.
    for (int i = 0; i < count; ++i)
        vertices[i]->exportTo(out[i], ownBody, droppedBody, flexBody, targetBody, bodyIdMap,
                              groups);
}

// Takes over the new vertex: when the set already has one at that position, the new one is deleted
// together with its effects. Callers must go on with the returned pointer.
KagVertex* KagShareVertex(KagVertex* made, KtSearchTree& vertexSet) {
    void* found = vertexSet.insertUnique(made, KagVertexOrder);
    if (found != made)
        delete made;
    return static_cast<KagVertex*>(found);
}
