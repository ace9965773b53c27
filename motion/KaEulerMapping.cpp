// Conversion of a motion to a mapping of Euler joints.
#include "motion/KaEulerMapping.h"

#include "math/KtRotation.h"
#include "model/KaBody.h"
#include "model/KaBodyEval.h"
#include "model/KaBodyTreeMatch.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "motion/KaMotion.h"

// Both models are checked before newMapping or newMotion is touched, so a refused conversion
// leaves them as they were. System-variable ids run on from body to body in the order of model a.
void KaConvertToEulerMapping(KaGraphicMapping& newMapping, KaMotion& newMotion,
                             const KaGraphicModel& a, const KaGraphicModel& b,
                             const KaGraphicMapping& oldMapping, const KaMotion& oldMotion) {
    // Every body is placed through its parents: a cycle of parents converts nothing.
    for (const KaGraphicModel* model : {&a, &b})
        for (int i = 0; i < model->bodies.count(); ++i)
            if (!KaCheckBodyChain(model->bodies[i]))
                return;
    newMotion = oldMotion;
    // The copied frames stay, so index f below means the same frame in both motions; only the
    // system variables are numbered anew from 1.
    newMotion.setNumSysVars(0);
    int last = 0; // the last system-variable id handed out
    for (int i = 0; i < a.bodies.count(); ++i) {
        const KaBody* bodyA = a.bodies[i];
        const KaBody* bodyB = b.body(i);
        // Model b must hold every body of a; a body it lacks gets no body map.
        if (!bodyA || !bodyB)
            continue;
        // X maps rest coordinates of body A to rest coordinates of body B.
        KtCoordSystem parentA, parentB, restA, inverse, x, xi;
        KaBodyRestCoordSystem(parentA, bodyA->parent());
        KaBodyRestCoordSystem(parentB, bodyB->parent());
        KtCoordSystemMultiply(restA, bodyA->placement, parentA);
        inverse.setOrthogonalInverse(parentB);
        KtCoordSystemMultiply(x, restA, inverse);
        inverse.setOrthogonalInverse(bodyB->placement);
        // B's rest placement is its own placement times its parent's, so its inverse takes the
        // parent's inverse first and the body's own second.
        KtCoordSystemMultiply(x, x, inverse);
        xi.setOrthogonalInverse(x);

        const KaUnlockedBodyMap* old = oldMapping.bodyMap(i);
        KtMatrix3 rotation;
        x.getRotation(rotation);
        if (!old && rotation == KtMatrix3())
            continue;

        KaExtBodyMap map;
        map.setBodyId(i);
        const KaUnlockedTransform* driven[6];
        KaDrivenTransformsByDof(driven, old);
        const bool translations = driven[0] || driven[1] || driven[2];
        for (int code = 1; code <= 3; ++code)
            map.addTransform(code, translations ? last + code : 0);
        if (translations)
            last += 3;
        // Codes 6, 5, 4 are the rotations Z, Y, X. If last was 6 before this body, driven
        // translations take ids 7 to 9 and the rotations 10 to 12; without driven translations the
        // rotations take 7 to 9.
        for (int k = 0; k < 3; ++k)
            map.addTransform(6 - k, last + 1 + k);
        last += 3;
        // Must come before the frame loop, which writes to the ids just handed out.
        newMotion.setNumSysVars(last);

        static const int order[3] = {3, 2, 1};
        for (int f = 0; f < oldMotion.numFrames(); ++f) {
            const KaFrame* oldFrame = oldMotion.frameAt(f);
            KaFrame* frame = newMotion.frameAt(f);
            if (!oldFrame || !frame)
                continue;
            KtCoordSystem local;
            KaEvalTransforms(local, *oldFrame, old);
            // xi carries rest coordinates of B to A, the old pose moves them there, and x carries
            // them back to B.
            KtCoordSystemMultiply(local, xi, local);
            KtCoordSystemMultiply(local, local, x);
            if (translations) {
                map.transformForDof(1)->setValue(*frame, local.m[12]);
                map.transformForDof(2)->setValue(*frame, local.m[13]);
                map.transformForDof(3)->setValue(*frame, local.m[14]);
            }
            KtMatrix3 r;
            local.getRotation(r);
            float angles[3];
            // order repeats the Z, Y, X sequence in which the rotations were added, while angles
            // is indexed by axis, X first.
            KtMatrix3ToEuler(angles, order, r);
            for (int axis = 0; axis < 3; ++axis)
                map.transformForDof(4 + axis)->setValue(*frame, angles[axis]);
        }
        newMapping.addBodyMap(map);
    }
}
