/*
 * Turns the values of a frame into placements. One body map's transforms make a local pose, and
 * local poses chained with the model coordinate systems up the parents make a world placement. The
 * comparison of two frames uses the same local evaluation, so a null map counts as the identity
 * there too.
 */
#include "motion/KaBodyEval.h"

#include "model/KaBody.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"

void KaEvalBodyMap(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map) {
    out = KtIdentityCoordSystem;
    if (!map.map)
        return;
    const KaUnlockedBodyMap& transforms = *map.map;
    for (int i = 0; i < transforms.count(); ++i)
        transforms[i]->apply(frame, out);
}

void KaBodyGlobalCoordSystem(KtCoordSystem& out, const KaGenericBody* body,
                             const KaGraphicMapping& mapping, const KaFrame& frame) {
    out = KtIdentityCoordSystem;
    KtCoordSystem step;
    for (const KaGenericBody* b = body; b && b->id() != 0; b = b->parent()) {
        // bodyMap gives null for ids outside the index, so such bodies are placed by their
        // model coordinate system alone.
        if (const KaUnlockedBodyMap* map = mapping.bodyMap(b->id())) {
            KaEvalBodyMap(step, frame, KaReadOnlyBodyMapWrapper(map));
            out.postMultiplyAffine(step);
        }
        // step serves twice per level: the map pose must be multiplied in before transform
        // overwrites it, so a point takes its pose first and its model placement second.
        b->transform(step);
        out.postMultiplyAffine(step);
    }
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
    // Equal rotations give the exact identity, without the rounding a product with the transpose
    // can leave.
    if (ra == rb)
        rotation = KtIdentityMatrix3;
    else if (mode == 1)
        KtMatrix3Multiply(rotation, rbT, ra);
    else
        KtMatrix3Multiply(rotation, ra, rbT);
    translation =
        KtPoint(poseA.m[12] - poseB.m[12], poseA.m[13] - poseB.m[13], poseA.m[14] - poseB.m[14]);
    if (mode == 2)
        KtRotatePoint(translation, translation, rbT);
}
