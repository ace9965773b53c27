/*
 * Local poses are built in one place, KaEvalTransforms, which resets its output and lets
 * KaApplyTransforms run the transforms of a body map over it in list order. World placement walks
 * from a body towards the root and multiplies each level onto the right of the result:
 * posedPlacement does this for the posed variants, the rest functions from the model coordinate
 * systems alone. The point and rotation mappings first build such a placement, then apply it or
 * its inverse. System variable ids count from 1 while frame values count from 0, hence the id - 1
 * at the frame accesses. Nothing is kept between calls.
 */
#include "model/KaBodyEval.h"

#include "model/KaBody.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"

namespace {

float& axisOf(KtPoint& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

float axisOf(const KtPoint& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Per axis the value of the driven transforms of one kind, in list order.
void drivenValues(KtPoint& out, const KaFrame& frame, const KaUnlockedBodyMap* map,
                  bool rotations) {
    out = KtPoint();
    if (!map)
        return;
    for (int i = 0; i < map->count(); ++i) {
        const KaUnlockedTransform* t = (*map)[i];
        if (t->isRotation() != rotations || !t->isDriven())
            continue;
        // axisOf takes any axis other than 0 and 1 as z, so without this check a stray axis number
        // would overwrite the z value.
        if (t->axis() >= 0 && t->axis() <= 2)
            axisOf(out, t->axis()) = t->value(frame);
    }
}

} // namespace

void KaEvalBodyMap(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map) {
    KaEvalTransforms(out, frame, map.map);
}

void KaBodyMapLocalPose(KtMatrix3& rotation, KtPoint& translation, const KaFrame& frame,
                        const KaReadOnlyBodyMapWrapper& map) {
    KtCoordSystem pose;
    KaEvalBodyMap(pose, frame, map);
    pose.getRotation(rotation);
    translation = pose.translation();
}

void KaBodyMapRotationAngles(KtPoint& out, const KaFrame& frame,
                             const KaReadOnlyBodyMapWrapper& map) {
    drivenValues(out, frame, map.map, true);
}

void KaBodyMapTranslationValues(const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map,
                                KtPoint& out) {
    drivenValues(out, frame, map.map, false);
}

void KaBodyMapScale(const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map, KtPoint& out) {
    // The factors start at 1, so an axis without a factor variable (id 0) and a null map both read
    // as unscaled.
    out = KtPoint(1, 1, 1);
    if (!map.map)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        int id = map.map->factorSysVar(axis);
        if (id > 0)
            KaBodyMapScaleValue(frame, id, axisOf(out, axis));
    }
}

void KaBodyMapSetScale(KaFrame& frame, const KaWritableBodyMapWrapper& map,
                       const KtPoint& factors) {
    if (!map.map)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        int id = map.map->factorSysVar(axis);
        if (id > 0)
            KaBodyMapSetScaleValue(frame, id, axisOf(factors, axis));
    }
}

// The frame stores the factor as its distance from 1, so a frame value of 0 means no scaling: a
// stored 0.25 reads as 1.25, and KaBodyMapSetScaleValue turns 1.25 back into 0.25.
void KaBodyMapScaleValue(const KaFrame& frame, int id, float& out) {
    out = frame.holdsId(id) ? 1.0f + frame.value(id - 1) : 1.0f;
}

void KaBodyMapSetScaleValue(KaFrame& frame, int id, float factor) {
    if (frame.holdsId(id))
        frame.setValueAt(id - 1, factor - 1.0f);
}

void KaBodyMapRelativePose(KtMatrix3& rotation, KtPoint& translation,
                           const KaReadOnlyBodyMapWrapper& map, const KaFrame& a, const KaFrame& b,
                           int mode) {
    KtCoordSystem poseA, poseB;
    KaEvalBodyMap(poseA, a, map);
    KaEvalBodyMap(poseB, b, map);
    KtMatrix3 ra, rb, rbT;
    poseA.getRotation(ra);
    poseB.getRotation(rb);
    rbT.setTransposed(rb);
    // Equal rotations are answered with the exact identity, since the product of a matrix and its
    // transpose can carry rounding residue.
    if (ra == rb)
        rotation = KtIdentityMatrix3;
    else if (mode == 1)
        KtMatrix3Multiply(rotation, rbT, ra);
    else
        KtMatrix3Multiply(rotation, ra, rbT);
    // Elements 12 to 14 hold the origin of a pose. With tA = (3, 0, 0) and tB = (1, 0, 0) the
    // difference is (2, 0, 0), which stays in the axes both poses are given in unless mode 2 turns
    // it.
    translation =
        KtPoint(poseA.m[12] - poseB.m[12], poseA.m[13] - poseB.m[13], poseA.m[14] - poseB.m[14]);
    if (mode == 2)
        KtRotatePoint(translation, translation, rbT);
}

void KaBodyRotation(KtMatrix3& out, const KaFrame& frame, const KaUnlockedBodyMap& map) {
    out = KtIdentityMatrix3;
    for (int i = 0; i < map.count(); ++i) {
        const KaUnlockedTransform* t = map[i];
        if (!t->isRotation() || !t->isDriven())
            continue;
        float angle = t->value(frame);
        switch (t->axis()) {
        case 0:
            out.preRotateX(angle);
            break;
        case 1:
            out.preRotateY(angle);
            break;
        case 2:
            out.preRotateZ(angle);
            break;
        default:
            break;
        }
    }
}

// cs is both input and output, so a caller can continue from a placement it already has;
// KaEvalTransforms is the same walk from a fresh start.
void KaApplyTransforms(KtCoordSystem& cs, const KaFrame& frame, const KaUnlockedBodyMap* map) {
    if (!map)
        return;
    for (int i = 0; i < map->count(); ++i)
        (*map)[i]->apply(frame, cs);
}

void KaEvalTransforms(KtCoordSystem& out, const KaFrame& frame, const KaUnlockedBodyMap* map) {
    out = KtIdentityCoordSystem;
    KaApplyTransforms(out, frame, map);
}

void KaEvalBodyMapById(KtCoordSystem& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                       const KaGenericBody* body) {
    // A null body and a body without a map both end up as a null map, which KaApplyTransforms
    // skips, leaving the identity.
    KaEvalTransforms(out, frame, body ? mapping.bodyMap(body->id()) : nullptr);
}

void KaBodyRestCoordSystem(KtCoordSystem& out, const KaGenericBody* body) {
    out = KtIdentityCoordSystem;
    // The chain is checked before the walk because the loop below stops only at a null parent or
    // at body 0; a cycle of parents would keep it running forever.
    if (!KaCheckBodyChain(body))
        return;
    KtCoordSystem step;
    for (const KaGenericBody* b = body; b && b->id() != 0; b = b->parent()) {
        b->transform(step);
        // Each ancestor goes on the right, so a point passes through the body's own system first.
        // For body 5 under body 2 under body 0 the result is Model(5) * Model(2).
        out.postMultiplyAffine(step);
    }
}

namespace {

// The posed walk, with each body's uniform scale in front of its body map when asked.
void posedPlacement(KtCoordSystem& out, const KaGenericBody* body, const KaGraphicMapping& mapping,
                    const KaFrame& frame, bool withScale) {
    out = KtIdentityCoordSystem;
    if (!KaCheckBodyChain(body))
        return;
    KtCoordSystem step;
    for (const KaGenericBody* b = body; b && b->id() != 0; b = b->parent()) {
        if (withScale) {
            float s = b->scale();
            // The scale is multiplied on after everything the walk has gathered so far, so a
            // parent's scale also stretches the offsets of its children. With no body maps, a
            // child shifted by (1, 0, 0) under a parent of scale 2 has its origin 2 away from the
            // parent's.
            out.postScale(s, s, s);
        }
        // bodyMap gives null for ids outside the index, so such bodies are placed by their
        // model coordinate system alone.
        if (const KaUnlockedBodyMap* map = mapping.bodyMap(b->id())) {
            KaEvalTransforms(step, frame, map);
            out.postMultiplyAffine(step);
        }
        // The model system follows the body map, so the driven transforms act in the body's own
        // frame before the body is placed in its parent.
        b->transform(step);
        out.postMultiplyAffine(step);
    }
    // Element 15 is put back to 1 once, after the whole walk, and only when scales were multiplied
    // in.
    if (withScale)
        out.m[15] = 1.0f;
}

} // namespace

void KaBodyGlobalCoordSystem(KtCoordSystem& out, const KaGenericBody* body,
                             const KaGraphicMapping& mapping, const KaFrame& frame) {
    posedPlacement(out, body, mapping, frame, false);
}

void KaBodyPoseCoordSystem(KtCoordSystem& out, const KaFrame& frame,
                           const KaGraphicMapping& mapping, const KaGenericBody* body) {
    posedPlacement(out, body, mapping, frame, true);
}

void KaBodyRestPoseCoordSystem(KtCoordSystem& out, const KaGenericBody* body) {
    out = KtIdentityCoordSystem;
    // Body 0 has to be tested here because the body's own transform is read before the loop, whose
    // test covers only the ancestors.
    if (!body || body->id() == 0 || !KaCheckBodyChain(body))
        return;
    body->transform(out);
    KtCoordSystem step;
    for (const KaGenericBody* b = body->parent(); b && b->id() != 0; b = b->parent()) {
        b->transform(step);
        out.postMultiplyAffine(step);
        out.m[15] = 1.0f;
    }
}

void KaBodyPointToWorld(KtPoint& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                        const KaGenericBody* body, const KtPoint& p) {
    KtCoordSystem cs;
    KaBodyGlobalCoordSystem(cs, body, mapping, frame);
    KtTransformPoint(out, p, cs);
}

void KaBodyRestPointToWorld(KtPoint& out, const KaGenericBody* body, const KtPoint& p) {
    KtCoordSystem cs;
    KaBodyRestCoordSystem(cs, body);
    KtTransformPoint(out, p, cs);
}

void KaBodyPointFromWorld(KtPoint& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                          const KaGenericBody* body, const KtPoint& p) {
    KtCoordSystem cs;
    KaBodyGlobalCoordSystem(cs, body, mapping, frame);
    // invertOrthogonal suits a rotation with a translation but not a scale, which is why the
    // placement without body scales is used here.
    cs.invertOrthogonal();
    KtTransformPoint(out, p, cs);
}

void KaBodyRestPointFromWorld(KtPoint& out, const KaGenericBody* body, const KtPoint& p) {
    KtCoordSystem cs;
    KaBodyRestCoordSystem(cs, body);
    cs.invertOrthogonal();
    KtTransformPoint(out, p, cs);
}

namespace {

// Shared by the posed and the rest variant. The inverse goes on the right, so m equal to the
// placement's own rotation gives the identity, up to rounding.
void rotationToLocal(KtMatrix3& out, const KtCoordSystem& placement, const KtMatrix3& m) {
    KtMatrix3 r;
    placement.getRotation(r);
    r.invertOrthogonal();
    KtMatrix3Multiply(out, m, r);
}

} // namespace

void KaBodyRotationToLocal(KtMatrix3& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                           const KaGenericBody* body, const KtMatrix3& m) {
    KtCoordSystem cs;
    KaBodyGlobalCoordSystem(cs, body, mapping, frame);
    rotationToLocal(out, cs, m);
}

void KaBodyRestRotationToLocal(KtMatrix3& out, const KaGenericBody* body, const KtMatrix3& m) {
    KtCoordSystem cs;
    KaBodyRestCoordSystem(cs, body);
    rotationToLocal(out, cs, m);
}
