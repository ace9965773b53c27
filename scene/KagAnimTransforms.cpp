// Where bodies and animations are at a frame: body-map transforms, a body's world transform at
// any frame, the chain of transforms up to an ancestor animation, placements built from and split
// into their parts, and averaged body positions. None of it changes what is drawn.
#include <cmath>
#include <functional>

#include "gl/KgGL.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

// out := out * diag(s, s, s, 1): the scale acts after what out already does.
void postUniformScale(KtCoordSystem& out, float s) {
    // Points are row vectors, with the translation in m[12] to m[14]. Scaling the first three
    // columns of all four rows includes that translation: an offset of (1, 2, 3) scaled by 2
    // becomes (2, 4, 6).
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            out.m[4 * row + col] *= s;
}

// out := diag(s, s, s, 1) * out: the scale acts first, in the body's own frame.
void preUniformScale(KtCoordSystem& out, float s) {
    // Only the three axis rows are touched and their fourth column is skipped, so the translation
    // keeps its value, unlike in postUniformScale.
    for (int i = 0; i < 12; ++i)
        if (i % 4 != 3)
            out.m[i] *= s;
}

// The length of an axis row is the scale along that axis, provided that the scale was applied
// before the rotation, as KagComposePlacement does.
float rowLength(const KtCoordSystem& m, int row) {
    const float* r = m.m + 4 * row;
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// This axis order goes with the Z, Y, X order of the pre-rotations in the angle form of
// KagComposePlacement. Change both together, or angles that were split off will not rebuild the
// same rotation.
const int kZYX[3] = {3, 2, 1};

} // namespace

// Placements.

void KagComposePlacement(KtCoordSystem& out, const KtPoint& translation, const KtMatrix3& rotation,
                         const KtPoint& scales) {
    out = KtCoordSystem();
    out.setRotation(rotation);
    out.setTranslation(translation);
    // The scale is put in front of the rotation and translation, so it does not stretch the
    // translation, and KagDecomposePlacement can read it back from the row lengths.
    out.preScale(scales.x, scales.y, scales.z);
}

void KagComposePlacement(KtCoordSystem& out, const KtPoint& translation, const KtPoint& angles,
                         const KtPoint& scales) {
    KtMatrix3 rotation;
    // Rotations do not commute, so the order of these three calls is part of what the angles mean.
    rotation.preRotateZ(angles.z);
    rotation.preRotateY(angles.y);
    rotation.preRotateX(angles.x);
    KagComposePlacement(out, translation, rotation, scales);
}

void KagDecomposePlacement(const KtCoordSystem& placement, KtPoint& translation, float angles[3],
                           KtPoint& scales) {
    translation = placement.translation();
    // Lengths are never negative: a scale of -2 comes back as 2, and its sign stays in the
    // rotation rows.
    scales = KtPoint(rowLength(placement, 0), rowLength(placement, 1), rowLength(placement, 2));
    // The axis rows are brought to unit length first, so that scaled placements give the angles
    // of their rotation.
    KtMatrix3 rotation;
    const float lengths[3] = {scales.x, scales.y, scales.z};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            rotation.m[3 * row + col] =
                lengths[row] > 0.0f ? placement.m[4 * row + col] / lengths[row] : 0.0f;
    KtMatrix3ToEuler(angles, kZYX, rotation);
}

void KagAnim::composePlacement(const KtPoint& t, const KtMatrix3& r, const KtPoint& s) {
    KagComposePlacement(_placement, t, r, s);
}

void KagAnim::composePlacement(const KtPoint& t, const KtPoint& angles, const KtPoint& s) {
    KagComposePlacement(_placement, t, angles, s);
}

void KagAnim::decomposePlacement(KtPoint& t, float angles[3], KtPoint& s) const {
    KagDecomposePlacement(_placement, t, angles, s);
}

void KagAnim::multiplyPlacement(const KtCoordSystem& m) {
    // The placement acts first and m after it. The output is also the first operand, as in many
    // products below, so KtCoordSystemMultiply has to allow that.
    KtCoordSystemMultiply(_placement, _placement, m);
}

// Body maps.

void KagAnim::mapTransform(KtCoordSystem& out, const KaFrame* frame, const KaUnlockedBodyMap* map) {
    // Starts from the identity, whereas applyMapTransform adds to what m already holds.
    out = KtCoordSystem();
    applyMapTransform(out, frame, map);
}

void KagAnim::applyMapTransform(KtCoordSystem& m, const KaFrame* frame,
                                const KaUnlockedBodyMap* map) {
    // With no frame or no map m stays as it is, so mapTransform then gives the identity and the
    // body is simply not moved by a map.
    if (frame && map)
        KaApplyTransforms(m, *frame, map);
}

void KagAnim::bodyMapTransform(KtCoordSystem& out, const KaFrame* frame,
                               const KaGraphicMapping* mapping, const KagBody* body) {
    mapTransform(out, frame, mapping && body ? mapping->bodyMap(body->id()) : nullptr);
}

KtPoint KagAnim::mapTranslation(const KaFrame* frame, const KaUnlockedBodyMap* map) {
    // A missing frame or map gives the zero vector, that is, no translation.
    KtPoint out(0, 0, 0);
    if (frame && map)
        KaBodyMapTranslationValues(*frame, KaReadOnlyBodyMapWrapper(map), out);
    return out;
}

void KagAnim::multiplyMapTransform(const KaFrame* frame, const KaUnlockedBodyMap* map) {
    KtCoordSystem m;
    mapTransform(m, frame, map);
    KgMultMatrix(m.m);
}

void KagAnim::transformAboutPoint(KtCoordSystem& out, const KtCoordSystem& m, const KtPoint& p) {
    out = m;
    out.aboutPoint(p);
}

float KagAnim::length(const KtPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// Body world transforms.

void KagAnim::bodyWorldTransformAt(KtCoordSystem& out, const KaFrame* frame,
                                   const KaGraphicMapping* mapping, const KagBody* body,
                                   bool includeOwnMap) {
    // Walks from the body up to the root, which contributes nothing itself, and appends scale, map
    // and placement at each level. For a body directly under the root with scale 2, a map shift of
    // 3 and a placement shift of 10, a point at x = 1 goes to 2, then 5, then 15. A null frame
    // drops only the maps; scales and placements still act.
    out = KtCoordSystem();
    for (const KagBody* b = body; b && b->id() != 0; b = b->parent()) {
        postUniformScale(out, b->scale());
        // Leaving out the own map gives the body's place as carried by its ancestors, without its
        // own motion but with its own scale and placement.
        if (b != body || includeOwnMap) {
            KtCoordSystem map;
            bodyMapTransform(map, frame, mapping, b);
            KtCoordSystemMultiply(out, out, map);
        }
        KtCoordSystem local;
        b->transform(local);
        KtCoordSystemMultiply(out, out, local);
    }
    // Keeps the corner element at exactly 1, whatever the chain of products left there.
    out.m[15] = 1.0f;
}

// Fills table by body id, with done marking the finished entries, so that calls for several bodies
// share the work on common ancestors. Both arrays must cover the ids of the body and all its
// ancestors, done must start out false, and calls that share a table must use the same frame.
void KagAnim::computeBodyTransforms(const KagBody* body, const KaFrame* frame,
                                    KtCoordSystem table[], bool done[]) const {
    if (!body)
        return;
    const int id = body->id();
    if (done[id])
        return;
    done[id] = true;
    if (id == 0) {
        // The root stands for the model's own space, so its entry is the identity whatever
        // transform the body has. This matches bodyWorldTransformAt, which stops before the root.
        table[0] = KtCoordSystem();
        return;
    }
    KtCoordSystem& m = table[id];
    body->transform(m);
    // The map's transforms act in the body's frame before its placement: applied onto the
    // placement they give map x placement without a separate product.
    if (mapping)
        applyMapTransform(m, frame, mapping->bodyMap(id));
    preUniformScale(m, body->scale());
    // The parent's entry must be complete before the product. The result is scale, map, placement
    // and then the parent's transform, the same order as in bodyWorldTransformAt.
    if (const KagBody* p = body->parent()) {
        computeBodyTransforms(p, frame, table, done);
        KtCoordSystemMultiply(m, m, table[p->id()]);
    }
}

namespace {

// The body posed at the frame when the animation poses its bodies (the identity without a
// frame record), else the body's rest transform; the identity for no body.
void poseOrRest(KtCoordSystem& out, const KagBody* body, bool posed, const KaFrame* frame,
                const KaGraphicMapping* mapping, bool includeOwnMap) {
    out = KtCoordSystem();
    if (!body)
        return;
    // The rest transform ignores includeOwnMap, as no map takes part in it.
    if (!posed)
        body->globalTransform(out);
    else if (frame)
        KagAnim::bodyWorldTransformAt(out, frame, mapping, body, includeOwnMap);
}

} // namespace

void KagAnim::bodyWorldTransform(KtCoordSystem& out, const KagBody* body) {
    const KaFrame* frame = _motion && body ? currentFrameRecord(false) : nullptr;
    // Having motion is enough to count as posed here. bodyWorldTransformAtFrame also requires a
    // mapping and falls back to the rest transform without one.
    poseOrRest(out, body, _motion != nullptr, frame, mapping, true);
}

void KagAnim::bodyWorldTransform(KtCoordSystem& out, int bodyId) {
    bodyWorldTransform(out, model ? model->body(bodyId) : nullptr);
}

void KagAnim::bodyWorldTransformAtFrame(KtCoordSystem& out, int bodyId, int frameId,
                                        const KaMotion* otherMotion) const {
    const bool posed = mapping && _motion;
    const KaFrame* frame = nullptr;
    // Another motion can supply the frame, but it is consulted only if this animation has a motion
    // and a mapping of its own.
    if (posed)
        frame = otherMotion ? otherMotion->frame(frameId) : frameRecord(frameId);
    poseOrRest(out, model ? model->body(bodyId) : nullptr, posed, frame, mapping, true);
}

void KagAnim::bodyWorldTransformAtFrameId(KtCoordSystem& out, const KagBody* body, int frameId,
                                          bool includeOwnMap) const {
    // If there is motion but no record for the frame id, the result is the identity and not the
    // rest transform.
    poseOrRest(out, body, _motion != nullptr, frameRecord(frameId), mapping, includeOwnMap);
}

// From an animation to its parent and ancestors.

void KagAnim::parentBodyTransformAt(KtCoordSystem& out, int frame,
                                    const KaMotion* otherMotion) const {
    out = KtCoordSystem();
    // Adding frameOffset turns this animation's frame number into the parent's: with an offset of
    // 10, frame 5 here reads frame 15 there. An animation not attached to a body gets the
    // identity.
    if (parentBody && parent)
        parent->bodyWorldTransformAtFrame(out, parentBody->id(), frame + frameOffset, otherMotion);
}

void KagAnim::parentBodyTransform(KtCoordSystem& out) const {
    out = KtCoordSystem();
    // Uses whatever frame the parent is showing, so frameOffset plays no part.
    if (parentBody && parent)
        parent->bodyWorldTransform(out, parentBody);
}

void KagAnim::toParentTransformAt(KtCoordSystem& out, int frame,
                                  const KaMotion* otherMotion) const {
    KtCoordSystem body;
    parentBodyTransformAt(body, frame, otherMotion);
    // The placement acts first, in this animation's space, and the parent body then carries the
    // result into the parent's space.
    KtCoordSystemMultiply(out, _placement, body);
}

void KagAnim::toParentTransform(KtCoordSystem& out) const {
    KtCoordSystem body;
    parentBodyTransform(body);
    KtCoordSystemMultiply(out, _placement, body);
}

void KagAnim::toParentTransformAtCurrentFrame(KtCoordSystem& out) const {
    // Takes the frame from this animation's own framePtr and reaches the parent through
    // frameOffset, whereas toParentTransform follows the parent's current frame. framePtr must be
    // set.
    toParentTransformAt(out, *framePtr, nullptr);
}

void KagAnim::toAncestorTransformAt(const KagAnim* ancestor, KtCoordSystem& out,
                                    const KagAnim* anim, int frame, const KaMotion* otherMotion) {
    out = KtCoordSystem();
    int f = frame;
    // If the ancestor is null or not on the chain, the walk goes on to the topmost animation.
    for (const KagAnim* a = anim; a && a != ancestor; a = a->parent) {
        KtCoordSystem step;
        a->toParentTransformAt(step, f, otherMotion);
        KtCoordSystemMultiply(out, out, step);
        // Carries the frame number up one level. From frame 5 with offsets 2 and then 10, the
        // first step reads the parent at frame 7 and the second reads the grandparent at frame 17.
        f += a->frameOffset;
    }
}

void KagAnim::toAncestorTransform(const KagAnim* ancestor, KtCoordSystem& out,
                                  const KagAnim* anim) {
    out = KtCoordSystem();
    for (const KagAnim* a = anim; a && a != ancestor; a = a->parent) {
        KtCoordSystem step;
        // Each level starts again from its own current frame; no number is carried upward as in
        // toAncestorTransformAt.
        a->toParentTransformAtCurrentFrame(step);
        KtCoordSystemMultiply(out, out, step);
    }
}

void KagAnim::toAncestorTransformNow(const KagAnim* ancestor, KtCoordSystem& out,
                                     const KagAnim* anim) {
    out = KtCoordSystem();
    for (const KagAnim* a = anim; a && a != ancestor; a = a->parent) {
        KtCoordSystem step;
        // Each level follows the current frame of its parent, so this chain agrees with
        // bodyWorldTransform on the animations above.
        a->toParentTransform(step);
        KtCoordSystemMultiply(out, out, step);
    }
}

void KagAnim::relativeTransform(const KagAnim* ancestor, KtCoordSystem& out, const KagAnim* a,
                                const KagAnim* b) {
    // Goes up from a to the ancestor and back down into b. If a is shifted by 5 and b by 2 along
    // an axis, the result is a shift of 3. The transform of b must be invertible, so it may not
    // hold a zero scale.
    KtCoordSystem fromA, fromB, inverse;
    toAncestorTransform(ancestor, fromA, a);
    toAncestorTransform(ancestor, fromB, b);
    inverse.setInverse(fromB);
    KtCoordSystemMultiply(out, fromA, inverse);
}

void KagAnim::bodyInAncestorAt(const KagAnim* ancestor, KtCoordSystem& out, int frame,
                               const KagAnim* anim, const KagBody* body) {
    out = KtCoordSystem();
    // anim must not be null. Without a record for the frame the body's part stays the identity.
    if (const KaFrame* record = anim->frameRecord(frame))
        bodyWorldTransformAt(out, record, anim->mapping, body, true);
    for (const KagAnim* a = anim->parent; a && a != ancestor; a = a->parent) {
        KtCoordSystem step;
        a->toParentTransformAtCurrentFrame(step);
        KtCoordSystemMultiply(out, out, step);
    }
}

namespace {

// The animation can say where its bodies are now.
bool posedNow(const KagAnim* a) {
    if (!a->model)
        return false;
    // Only an animation with both mapping and motion needs a current frame record. The const_cast
    // is there because currentFrameRecord is not a const method.
    if (a->mapping && a->hasMotion())
        return const_cast<KagAnim*>(a)->currentFrameRecord(false) != nullptr;
    return true;
}

} // namespace

bool KagAnim::isPlaceable(const KagAnim* ancestor, const KagAnim* anim) {
    if (!anim || !posedNow(anim))
        return false;
    // A level attached to a body needs its parent posed, because that body's transform is part of
    // the step; a level without one uses just its placement. The last level tested looks at the
    // ancestor itself, so the ancestor's pose counts as well.
    for (const KagAnim* a = anim; a && a != ancestor; a = a->parent)
        if (a->parentBody && (!a->parent || !posedNow(a->parent)))
            return false;
    return true;
}

// Point and vector conversions.

namespace {

// p through m, or through its inverse; a vector through the rotation part alone.
void convert(KtPoint& out, const KtCoordSystem& m, const KtPoint& p, bool inverse, bool isVector) {
    KtCoordSystem t = m;
    if (inverse)
        t.setInverse(m);
    // Without its translation, t still holds any scale. With scale 2 and a shift of 10, a point at
    // x = 1 goes to 12, but a vector of length 1 becomes length 2.
    if (isVector)
        t.m[12] = t.m[13] = t.m[14] = 0.0f;
    KtTransformPoint(out, p, t);
}

} // namespace

void KagAnim::bodyToWorld(KtPoint& out, const KagBody* body, const KtPoint& p, bool v) const {
    // This pair uses the rest transform and ignores any motion. For a null body m stays the
    // identity and the point is returned unchanged.
    KtCoordSystem m;
    if (body)
        body->globalTransform(m);
    convert(out, m, p, false, v);
}

void KagAnim::worldToBody(KtPoint& out, const KagBody* body, const KtPoint& p, bool v) const {
    KtCoordSystem m;
    if (body)
        body->globalTransform(m);
    convert(out, m, p, true, v);
}

void KagAnim::bodyToWorldAt(KtPoint& out, const KaFrame* frame, const KagBody* body,
                            const KtPoint& p, bool v) const {
    // A null frame is allowed: the body is then placed by scales and placements alone.
    KtCoordSystem m;
    bodyWorldTransformAt(m, frame, mapping, body, true);
    convert(out, m, p, false, v);
}

void KagAnim::worldToBodyAt(KtPoint& out, const KaFrame* frame, const KagBody* body,
                            const KtPoint& p, bool v) const {
    KtCoordSystem m;
    bodyWorldTransformAt(m, frame, mapping, body, true);
    convert(out, m, p, true, v);
}

bool KagAnim::bodyToWorldNow(KtPoint& out, const KagBody* body, const KtPoint& p, bool v) {
    // An animation with motion but no current record cannot place the body, so the call fails and
    // out is not written. Without motion the rest transform serves.
    if (_motion && !currentFrameRecord(false))
        return false;
    KtCoordSystem m;
    bodyWorldTransform(m, body);
    convert(out, m, p, false, v);
    return true;
}

bool KagAnim::worldToBodyNow(KtPoint& out, const KagBody* body, const KtPoint& p, bool v) {
    if (_motion && !currentFrameRecord(false))
        return false;
    // This is the same transform as in bodyToWorldNow, passed through its inverse, so the two undo
    // each other while the current frame stays the same.
    KtCoordSystem m;
    bodyWorldTransform(m, body);
    convert(out, m, p, true, v);
    return true;
}

void KagAnim::bodyToWorldAtFrameId(KtPoint& out, const KagBody* body, int frameId,
                                   const KtPoint& p, bool v) const {
    // There is no failure report here. With motion but no record for frameId the transform is the
    // identity and the point comes back as it went in.
    KtCoordSystem m;
    bodyWorldTransformAtFrameId(m, body, frameId, true);
    convert(out, m, p, false, v);
}

void KagAnim::worldToBodyAtFrameId(KtPoint& out, const KagBody* body, int frameId,
                                   const KtPoint& p, bool v) const {
    KtCoordSystem m;
    bodyWorldTransformAtFrameId(m, body, frameId, true);
    convert(out, m, p, true, v);
}

void KagAnim::toAncestorAt(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim, int frame,
                           const KtPoint& p, bool v) {
    // The frame is in anim's own numbering; the chain converts it for each level above.
    KtCoordSystem m;
    toAncestorTransformAt(ancestor, m, anim, frame, nullptr);
    convert(out, m, p, false, v);
}

void KagAnim::fromAncestorAt(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim,
                             int frame, const KtPoint& p, bool v) {
    KtCoordSystem m;
    toAncestorTransformAt(ancestor, m, anim, frame, nullptr);
    convert(out, m, p, true, v);
}

void KagAnim::toAncestorNow(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim,
                            const KtPoint& p, bool v) {
    // Follows the current frame at each level, so no frame number is needed.
    KtCoordSystem m;
    toAncestorTransformNow(ancestor, m, anim);
    convert(out, m, p, false, v);
}

void KagAnim::fromAncestorNow(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim,
                              const KtPoint& p, bool v) {
    KtCoordSystem m;
    toAncestorTransformNow(ancestor, m, anim);
    convert(out, m, p, true, v);
}

// Body positions.

namespace {

KtPoint boxCentre(KagBody& body) {
    // The bounds are refreshed only when marked invalid, which is why the body is not const. The
    // centre is in the body's own coordinates: bounds from -1 to 3 give 1.
    if (!body.boundsValid)
        body.updateBoundingBox();
    return KtPoint((body.boundsMinX + body.boundsMaxX) * 0.5f,
                   (body.boundsMinY + body.boundsMaxY) * 0.5f,
                   (body.boundsMinZ + body.boundsMaxZ) * 0.5f);
}

} // namespace

void KagAnim::bodyCentre(KtPoint& out, KagBody* body, bool& ok) const {
    ok = false;
    // With motion but no current record the body would be put at the identity, so this is reported
    // as a failure and out stays untouched.
    if (!body || (_motion && !const_cast<KagAnim*>(this)->currentFrameRecord(false)))
        return;
    KtCoordSystem m;
    const_cast<KagAnim*>(this)->bodyWorldTransform(m, body);
    KtTransformPoint(out, boxCentre(*body), m);
    ok = true;
}

void KagAnim::bodyOrigin(KtPoint& out, KagBody* body, bool& ok) const {
    ok = false;
    if (!body || (_motion && !const_cast<KagAnim*>(this)->currentFrameRecord(false)))
        return;
    KtCoordSystem m;
    const_cast<KagAnim*>(this)->bodyWorldTransform(m, body);
    // Transforming the zero point yields the translation of m, which is where the body's own
    // origin lies.
    KtTransformPoint(out, KtPoint(0, 0, 0), m);
    ok = true;
}

namespace {

// The body's transform at a frame id: posed at that exact frame when the animation can pose it,
// else its rest transform.
void transformAtFrameId(const KagAnim& anim, KtCoordSystem& out, const KagBody& body,
                        int frameId) {
    // Frame id -1 selects the rest transform even for an animation that has motion.
    const bool posed = anim.model && anim.mapping && anim.hasMotion() && frameId != -1;
    poseOrRest(out, &body, posed, anim.frameRecord(frameId), anim.mapping, true);
}

} // namespace

void KagAnim::bodyCentreAtFrame(KtPoint& out, KagBody* body, int frameId) const {
    // There is no ok flag in this form, so out is simply left alone for a null body;
    // averageBodyPositionAtFrame rules that case out beforehand.
    if (!body)
        return;
    KtCoordSystem m;
    transformAtFrameId(*this, m, *body, frameId);
    KtTransformPoint(out, boxCentre(*body), m);
}

void KagAnim::bodyOriginAtFrame(KtPoint& out, KagBody* body, int frameId) const {
    if (!body)
        return;
    KtCoordSystem m;
    transformAtFrameId(*this, m, *body, frameId);
    KtTransformPoint(out, KtPoint(0, 0, 0), m);
}

namespace {

// The mean of the points placed for the (animation, body) pairs of the two lists, walked in
// step; a pair that cannot be placed is not counted. ok is false, and out untouched, when none
// was placed.
void averagePairs(KtPoint& out, const KtList<KagAnim*>& anims, const KtList<KagBody*>& bodies,
                  bool& ok, const std::function<bool(const KagAnim&, KagBody*, KtPoint&)>& place) {
    ok = false;
    KtPoint sum(0, 0, 0);
    int counted = 0;
    KtDLListReadCursor a(anims), b(bodies);
    // Both cursors advance in the loop header, so a skipped pair cannot put the lists out of step.
    // The walk ends with the shorter list.
    for (; !a.atEnd() && !b.atEnd(); a.next(), b.next()) {
        const KagAnim* anim = *static_cast<KagAnim* const*>(a.data());
        KagBody* body = *static_cast<KagBody* const*>(b.data());
        KtPoint p;
        if (!anim || !place(*anim, body, p))
            continue;
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
        ++counted;
    }
    // Returning here avoids a division by zero when no pair was placed.
    if (counted == 0)
        return;
    out = KtPoint(sum.x / counted, sum.y / counted, sum.z / counted);
    ok = true;
}

} // namespace

void KagAnim::averageBodyPosition(const KagAnim* ancestor, bool useCentre, KtPoint& out,
                                  const KtList<KagAnim*>& anims, const KtList<KagBody*>& bodies,
                                  bool& ok) {
    averagePairs(out, anims, bodies, ok, [&](const KagAnim& anim, KagBody* body, KtPoint& p) {
        // Checked before placing, because the transforms themselves fall back to the identity
        // without saying so, and such a point would distort the mean.
        if (!isPlaceable(ancestor, &anim))
            return false;
        bool placed = false;
        if (useCentre)
            anim.bodyCentre(p, body, placed);
        else
            anim.bodyOrigin(p, body, placed);
        if (!placed)
            return false;
        KtCoordSystem up;
        // Each point is brought into the ancestor's space before it is summed, since points from
        // different animations have no common coordinates until then.
        toAncestorTransformNow(ancestor, up, &anim);
        KtTransformPoint(p, p, up);
        return true;
    });
}

void KagAnim::averageBodyPositionAtFrame(const KagAnim* ancestor, bool useCentre, KtPoint& out,
                                         const KtList<KagAnim*>& anims,
                                         const KtList<KagBody*>& bodies, int frame, bool& ok) {
    averagePairs(out, anims, bodies, ok, [&](const KagAnim& anim, KagBody* body, KtPoint& p) {
        if (!anim.model || !body)
            return false;
        // The frame in the animation's own numbering.
        const int f = fromAncestorFrame(ancestor, &anim, frame);
        // A moving animation must have exactly this frame, or its pair is left out of the mean.
        // Animations without mapping or motion go on with their rest transform.
        if (anim.mapping && anim.hasMotion() && !anim.hasFrame(f))
            return false;
        if (useCentre)
            anim.bodyCentreAtFrame(p, body, f);
        else
            anim.bodyOriginAtFrame(p, body, f);
        KtCoordSystem up;
        // Takes f and not frame, because toAncestorTransformAt expects the number in anim's own
        // numbering and adds the offsets itself.
        toAncestorTransformAt(ancestor, up, &anim, f, nullptr);
        KtTransformPoint(p, p, up);
        return true;
    });
}
