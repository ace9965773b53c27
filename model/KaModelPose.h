// Localizing and posing whole graphic models: vertices given in world coordinates re-expressed
// in their bodies' frames, and every vertex moved to where one frame of system-variable values
// puts it under a graphic mapping (flex and flex2 effects blending it toward another body),
// with the per-body rest and posed placements that posing needs.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

class KaFrame;
class KaGraphicMapping;
class KaGraphicModel;

// cs is changed by every transform of the mapping's body map of the id, in list order;
// unchanged when the mapping has no body map there.
void KaApplyBodyMap(KtCoordSystem& cs, const KaGraphicMapping& mapping, const KaFrame& frame,
                    int bodyId);

// p becomes (p - t) * R^T, t the origin and R the rotation part of m: the inverse of a rigid m.
void KaInverseRigidTransformPoint(KtPoint& p, const KtCoordSystem& m);

// The rest world placement of the body at index and, through the child lists, of its
// descendants: identity for a body without parent, else its placement times its parent's.
// The arrays hold one entry per body slot. A descent deeper than the model has bodies (a
// cycle in the child lists) stops with an error on the default message list.
void KaRestPlacements(KtArray<KtCoordSystem>& rest, const KaGraphicModel& model, int index);
// The posed world placement for the frame: the body map's local pose times the body's
// placement, times the parent's posed placement.
void KaPosedPlacements(KtArray<KtCoordSystem>& posed, const KaGraphicModel& model,
                       const KaGraphicMapping& mapping, const KaFrame& frame, int index);
