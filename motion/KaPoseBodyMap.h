// Posing body maps: the inverse of body evaluation. From a wanted local pose of a body (rotation
// and origin relative to its parent's placement) the frame's system-variable values are set so
// that the body map reproduces the pose as far as its transforms allow, marked variables held.
// On top of that: copying the local poses of a body tree between frames and mappings, storing
// the difference of a body's pose between two frames, and adding such a difference onto a frame.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "model/KaBodyEval.h"

class KaFrame;
class KaGenericBody;
class KaGraphicMapping;
class KaMarkedGraphicMapping;

struct KaPoseOptions {
    // After posing, measure how far the achieved pose is from the wanted one and report an
    // error when a tolerance is exceeded.
    bool check = false;
    // Read by motion conversion only: a body that cannot be posed stays an error (true) or
    // becomes a warning (false).
    bool strict = true;
    float rotationTolerance = 0.1f;    // radians
    float translationTolerance = 0.1f; // model length units
};

// For each driven rotation (translation) of the body map in list order, the value of its axis,
// written through the marks.
void KaBodyMapSetRotationAngles(KaFrame& frame, const KaWritableBodyMapWrapper& map,
                                const KtPoint& angles);
void KaBodyMapSetTranslationValues(KaFrame& frame, const KaWritableBodyMapWrapper& map,
                                   const KtPoint& values);

// Sets the frame's values so that the body's local pose approaches (rotation, origin). previous,
// when given, is the frame whose angles the new ones stay close to. False only when the options
// ask for a check and it fails (errors on the default list); the values written stay.
bool KaPoseBodyMap(const KtMatrix3& rotation, const KtPoint& origin, KaFrame& frame,
                   const KaWritableBodyMapWrapper& map, const KaFrame* previous,
                   KaPoseOptions options);
// KaPoseBodyMap with the rotation part and origin of the wanted coordinate system.
bool KaPoseBodyMapTo(const KtCoordSystem& wanted, KaFrame& frame,
                     const KaWritableBodyMapWrapper& map, const KaFrame* previous,
                     KaPoseOptions options);

// Poses the target body (and with withDescendants child i of each with child i of the other)
// to the source body's local pose for the source frame, where both mappings have body maps.
void KaCopyLocalPoses(const KaGenericBody* sourceBody, const KaGraphicMapping& sourceMapping,
                      const KaFrame& sourceFrame, const KaGenericBody* targetBody,
                      const KaMarkedGraphicMapping& targetMapping, KaFrame& targetFrame,
                      bool withDescendants);

// Poses out to the base frame's local pose changed by (dR, dt). Mode 1: Rb * dR and tb + dt;
// any other mode: dR * Rb and tb + dt * Rb.
void KaApplyPoseDifference(KaFrame& out, const KaWritableBodyMapWrapper& map, const KtMatrix3& dR,
                           const KtPoint& dt, const KaFrame& base, int mode);
// Poses out to base plus the difference stored in the frame difference.
void KaAddPoseDifference(KaFrame& out, const KaWritableBodyMapWrapper& map,
                         const KaFrame& difference, const KaFrame& base, int mode);
// KaAddPoseDifference for the body where the mapping has its body map, then with
// withDescendants for every child.
void KaAddPoseDifferences(KaFrame& out, const KaGenericBody* body,
                          const KaMarkedGraphicMapping& mapping, const KaFrame& difference,
                          const KaFrame& base, int mode, bool withDescendants);
// Stores into out the difference of the body's local pose between frames a and b, in the form
// KaAddPoseDifference reads back.
void KaStorePoseDifference(KaFrame& out, const KaWritableBodyMapWrapper& map, const KaFrame& a,
                           const KaFrame& b, int mode);
