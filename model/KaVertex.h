// KaVertex: a position in the body's local frame with its owned per-vertex effects, and the
// helpers over arrays of vertices.
#pragma once

#include <iosfwd>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaTextureCoords.h"
#include "model/KaVertexEffect.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KaVertex : public KtPoint {
public:
    KaVertex() {}
    explicit KaVertex(const KtPoint& p) : KtPoint(p) {}
    KaVertex(float px, float py, float pz) : KtPoint(px, py, pz) {}
    KaVertex(const KaVertex& other) = default;
    KaVertex& operator=(const KaVertex& other) = default;
    virtual ~KaVertex() {}

    // Version-1 form: x, y, z, the effects and the end mark -1.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    void setPosition(const KtPoint& p) { KtPoint::operator=(p); }
    const KtPoint& position() const { return *this; }
    // Position (0, 0, 0), every effect deleted.
    void reset();

    const KaVertexEffects& effects() const { return _effects; }
    KaVertexEffects& effects() { return _effects; }
    // Appends, taking ownership.
    void addEffect(Ka_VertexEffect* e) { _effects.append(e); }
    // With a flex effect already there, adds e's weight to it and returns false (the caller
    // still owns e); otherwise appends e, takes ownership and returns true.
    bool addFlexEffect(KaVertexFlexEffect* e);
    // The same for a flex2 effect of the same body; effects of different bodies stay apart.
    bool addFlex2Effect(KaVertexFlex2Effect* e);
    // Takes e out of the effects (the last effect moves into its place); e is not deleted and
    // passes to the caller. An effect the vertex does not hold changes nothing.
    void removeEffect(Ka_VertexEffect* e);

    void renumberFlex2Body(int oldId, int newId);
    // Removes and deletes every flex2 effect naming the body; the last effect takes each
    // removed one's place.
    void removeFlex2EffectsFor(int bodyId);
    // Appends the body id of every flex2 effect that ids does not hold yet.
    void collectFlex2BodyIds(KtList<int>& ids) const;
    // When the flex2 weights add up to more than 1, divides each by their sum.
    void normalizeFlex2Weights();
    // False when two flex2 effects name the same body.
    bool hasDistinctFlex2Bodies() const;
    // Position p becomes p * m (row vector, no perspective divide); effects are not changed.
    void transform(const KtCoordSystem& m);

    // Exchanges positions and effects without copying any effect.
    void swap(KaVertex& other);

private:
    KaVertexEffects _effects;
};

// Appends a copy of v (which may be an element of the array) with geometric growth.
void KaAppendVertex(KtDArray<KaVertex>& array, const KaVertex& v);

// Removes every vertex whose position equals (exactly) that of the vertex before it, so a run
// of equal positions shrinks to one, then the last vertex when it equals the first. The texture
// coordinates, when given, lose the pair at each removed position. True when anything was
// removed.
bool KaRemoveDuplicateVertices(KtDArray<KaVertex>& v, KtDArray<KaTextureCoords>* coords);

// Removes each vertex whose position equals the previous one's (runs shrink to one, the first
// and the last are not compared), with the matching texture coordinates; when it removed any,
// warns "Duplicate vertex coordinates in polygon removed." on the default list.
void KaDropRepeatedVertices(KtDArray<KaVertex>& v, KtDArray<KaTextureCoords>* coords);

// The unit normal of the closed polygon through the positions (zero for a degenerate one).
KtPoint KaVertexArrayNormal(const KtDArray<KaVertex>& v);
