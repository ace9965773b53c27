// Motion conversion between body maps: the same bodies under a differently numbered mapping,
// retargeting onto another graphic model by posing each target body to the world placement of
// the same-named source body, and transferring the motion of one body (tree) onto another
// over a range of frames, variable by variable or pose by pose, optionally as a difference
// added onto a base motion. Problems are reported on the default message list.
#pragma once

#include <map>

#include "math/KtCoordSystem.h"
#include "model/KaBodyEval.h"
#include "motion/KaPoseBodyMap.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KaBody;
class KaFrame;
class KaGenericBody;
class KaGraphicMapping;
class KaGraphicModel;
class KaMarkedGraphicMapping;
class KaMotion;

// How one system variable moves one degree of freedom of one body.
struct KaDofContribution {
    int sysVarId = 0;
    int poseSlot = 0; // 0 rx, 1 ry, 2 rz, 3 tx, 4 ty, 5 tz
    float coefficient = 1.0f;
    int bodyId = 0;
};

// System variable id -> the degrees of freedom it moves.
typedef std::map<int, KtList<KaDofContribution>> KaDofContributionMap;

// Source ids and, at the same index, the destination ids that take that source variable's
// value.
struct KaVariablePairs {
    KtDArray<int> sourceIds;
    KtDArray<KtDArray<int>> destinationIds;

    int count() const { return sourceIds.count(); }
    void clear() {
        sourceIds.resize(0);
        destinationIds.resize(0);
    }
};

// Appends one source id with a one-element destination list.
void KaAddVariablePair(KaVariablePairs& pairs, int sourceId, int destinationId);

// Placements of a model's bodies in the world, with the index of each body id (-1 where none).
struct KaPlacementTable {
    KtDArray<KtCoordSystem> placements;
    KtDArray<int> indexById;

    void clear() {
        placements.resize(0);
        indexById.resize(0);
    }
    // The placement of a body id, or null.
    const KtCoordSystem* find(int id) const;
    void add(int id, const KtCoordSystem& placement);
};

// Per body id of the target model of a retarget: the same-named source body, the target body
// map with its marks (two nulls without one), and the rest placements of the target bodies.
struct KaRetargetTables {
    KtDArray<KaBody*> sourceBodies;
    KtDArray<KtWrapperPtr<KaWritableBodyMapWrapper>> wrappers;
    KaPlacementTable targetRest;
};

// Degree-of-freedom selection codes of the dofs argument: 0 tx, 1 ty, 2 tz, 3 rx, 4 ry, 5 rz.

// Appends to destination the source frames with every destination variable fed from the source
// variables that drive the same transform positions (their mean when several). False, with the
// reasons, when the mappings do not correspond; nothing is written then.
bool KaConvertMotionMapping(KaMotion& destination, const KaMotion& source,
                            const KaMarkedGraphicMapping& sourceMapping,
                            const KaMarkedGraphicMapping& destinationMapping);

// Appends to destination the source frames with every target body posed to the world placement
// of the same-named source body (origins times scale). False at the first failure; frames
// converted before it stay.
bool KaRetargetMotion(KaMotion& destination, const KaGraphicModel& sourceModel,
                      const KaMarkedGraphicMapping& sourceMapping, const KaMotion& source,
                      const KaGraphicModel& targetModel,
                      const KaMarkedGraphicMapping& targetMapping, float scale, bool matchRestPose,
                      bool movingOnly, KaPoseOptions options, float tolerance,
                      bool missingAsWarning);

// Changes the destination frames destinationFirst .. destinationLast to carry the motion of the
// source body (tree) from frame sourceFirst on. With dofs, the variables of the selected degrees
// of freedom are copied where the two trees correspond; otherwise local poses are copied. With
// base, each changed frame becomes base's frame of the same id plus the transferred pose taken
// as a difference (in the given mode). False, changing nothing, when the bodies cannot be
// paired.
bool KaTransferBodyMotion(const KaGenericBody* destinationBody,
                          const KaMarkedGraphicMapping& destinationMapping, KaMotion& destination,
                          const KaGenericBody* sourceBody, const KaGraphicMapping& sourceMapping,
                          const KaMotion& source, int destinationFirst, int destinationLast,
                          int sourceFirst, bool withDescendants, const KaMotion* base, int mode,
                          const KtArray<int>* dofs);

// The contributions of the selected degrees of freedom of a body (tree); marked variables fold
// into constants and contribute nothing.
void KaCollectDofSysVars(KaDofContributionMap& out, const KaGenericBody* body,
                         const KaMarkedGraphicMapping& mapping, bool withDescendants,
                         const KtArray<int>& dofs);

// Pairs bodies by position in the two trees (the roots, then child i with child i); false as
// soon as two paired bodies differ in child count.
bool KaPairBodyTrees(std::map<int, int>& sourceToDestination, const KaGenericBody* destination,
                     const KaGenericBody* source, bool withDescendants);

// Pairs the variables of the selected degrees of freedom transform by transform; false with an
// error when the transforms do not correspond.
bool KaPairTransformsByOrder(KaVariablePairs& pairs, const KaGenericBody* destination,
                             const KaMarkedGraphicMapping& destinationMapping,
                             const KaGenericBody* source, const KaGraphicMapping& sourceMapping,
                             bool withDescendants, const KtArray<int>& dofs);

// True when (with withDescendants) every body has as many children as its counterpart;
// otherwise an error naming both.
bool KaCheckChildCounts(const KaGenericBody* destination, const KaGenericBody* source,
                        bool withDescendants);

// Fill a placement table top-down from a body: model coordinate system times the parent's
// entry, at rest, or posed with the local pose through the wrapper of the body id in front.
void KaBodyRestPlacements(KaPlacementTable& table, const KaGenericBody* body);
void KaBodyPosedPlacements(KaPlacementTable& table, const KaGenericBody* body, const KaFrame& frame,
                           const KtDArray<KtWrapperPtr<KaReadOnlyBodyMapWrapper>>& wrappers);
