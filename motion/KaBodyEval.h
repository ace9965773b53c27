// Body evaluation: the local pose of a body map for a frame, the posed placement of a body in
// the world (body map and model coordinate system at each level of the chain, the root excluded),
// and the difference of a body's local pose between two frames.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "model/KaBodyMap.h"

class KaFrame;
class KaGenericBody;
class KaGraphicMapping;

// out = identity, then every transform of the body map applied in list order.
void KaEvalBodyMap(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map);

// The posed placement of the body for the frame: p lands at
// p * Map(b) * Model(b) * Map(parent) * Model(parent) * ..., up to but not including body 0.
void KaBodyGlobalCoordSystem(KtCoordSystem& out, const KaGenericBody* body,
                             const KaGraphicMapping& mapping, const KaFrame& frame);

// The difference of the body's local pose between frames a and b. Mode 1 gives the rotation
// RB^T * RA, any other mode RA * RB^T; mode 2 also turns the translation tA - tB by RB^T.
void KaBodyMapRelativePose(KtMatrix3& rotation, KtPoint& translation,
                           const KaReadOnlyBodyMapWrapper& map, const KaFrame& a, const KaFrame& b,
                           int mode);
