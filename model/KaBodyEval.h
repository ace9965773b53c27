// Body evaluation: the local pose of a body map for a frame, the per-axis values its
// translations, rotations and factor variables take, the rest and posed placement of a body in
// the world (body map and model coordinate system at each level of the chain, the root
// excluded), the difference of a body's local pose between two frames, and the mapping of
// points and rotations between a body's frame and the world.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "model/KaBodyMap.h"

class KaFrame;
class KaGenericBody;
class KaGraphicMapping;

// A body map with the marks that apply, through which frame values are written (posing). It
// is usable wherever the read-only view is.
struct KaWritableBodyMapWrapper : KaReadOnlyBodyMapWrapper {
    KaWritableBodyMapWrapper(const KaUnlockedBodyMap* m = nullptr, const KaSysVarMarks* k = nullptr)
        : KaReadOnlyBodyMapWrapper(m, k) {}
};

// A value handle holding one wrapper (the two pointers, neither owned), kept in arrays indexed
// by body id; an entry without a body map holds two nulls.
template <class T> struct KtWrapperPtr {
    KtWrapperPtr() {}
    KtWrapperPtr(const T& w) : wrapper(w) {}
    KtWrapperPtr(const KaUnlockedBodyMap* map, const KaSysVarMarks* marks) : wrapper(map, marks) {}

    bool isNull() const { return wrapper.map == nullptr; }
    const T& operator*() const { return wrapper; }
    const T* operator->() const { return &wrapper; }

    T wrapper;
};

// Local pose and per-axis values. Values of ids beyond the frame's read as 0 and are never
// written, so a frame shorter than the body map needs is never read or written past its end.

// out = identity, then every transform of the body map applied in list order.
void KaEvalBodyMap(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map);
// The rotation part and the origin of the local pose.
void KaBodyMapLocalPose(KtMatrix3& rotation, KtPoint& translation, const KaFrame& frame,
                        const KaReadOnlyBodyMapWrapper& map);
// Per axis the value of the driven rotations (translations) in list order, 0 where none; a
// later transform of an axis overwrites an earlier one.
void KaBodyMapRotationAngles(KtPoint& out, const KaFrame& frame,
                             const KaReadOnlyBodyMapWrapper& map);
void KaBodyMapTranslationValues(const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map,
                                KtPoint& out);
// The scale factors of the three axes: 1 + the value of the axis' factor variable, 1 without one.
void KaBodyMapScale(const KaFrame& frame, const KaReadOnlyBodyMapWrapper& map, KtPoint& out);
// Stores factor - 1 in the factor variable of every axis that has one.
void KaBodyMapSetScale(KaFrame& frame, const KaWritableBodyMapWrapper& map, const KtPoint& factors);
// One factor variable: out = 1 + its value (1 for an id outside the frame) / stores factor - 1
// (nothing for an id outside the frame).
void KaBodyMapScaleValue(const KaFrame& frame, int id, float& out);
void KaBodyMapSetScaleValue(KaFrame& frame, int id, float factor);

// The difference of the body's local pose between frames a and b. Mode 1 gives the rotation
// RB^T * RA, any other mode RA * RB^T; mode 2 also turns the translation tA - tB by RB^T.
void KaBodyMapRelativePose(KtMatrix3& rotation, KtPoint& translation,
                           const KaReadOnlyBodyMapWrapper& map, const KaFrame& a, const KaFrame& b,
                           int mode);

// The rotation of the driven rotations alone (translations and undriven rotations skipped).
void KaBodyRotation(KtMatrix3& out, const KaFrame& frame, const KaUnlockedBodyMap& map);

// Transform lists without marks. KaApplyTransforms starts from cs as it is, KaEvalTransforms
// from the identity; a null map applies nothing.
void KaApplyTransforms(KtCoordSystem& cs, const KaFrame& frame, const KaUnlockedBodyMap* map);
void KaEvalTransforms(KtCoordSystem& out, const KaFrame& frame, const KaUnlockedBodyMap* map);
// The local pose through the mapping's body map of the body; the identity without one.
void KaEvalBodyMapById(KtCoordSystem& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                       const KaGenericBody* body);

// World placement. The chain runs from the body up to, not including, body 0 (or a body
// without parent); a null body or body 0 gives the identity, and so does a chain with a cycle
// of parents, which is reported.

// The product of the model coordinate systems of the body and its ancestors.
void KaBodyRestCoordSystem(KtCoordSystem& out, const KaGenericBody* body);
// The posed placement for the frame: p lands at
// p * Map(b) * Model(b) * Map(parent) * Model(parent) * ...
void KaBodyGlobalCoordSystem(KtCoordSystem& out, const KaGenericBody* body,
                             const KaGraphicMapping& mapping, const KaFrame& frame);
// The posed placement with each body's uniform scale in front of its body map:
// p * S(b) * Map(b) * Model(b) * S(parent) * ...
void KaBodyPoseCoordSystem(KtCoordSystem& out, const KaFrame& frame,
                           const KaGraphicMapping& mapping, const KaGenericBody* body);
// The rest placement with element 15 reset to 1 after every product.
void KaBodyRestPoseCoordSystem(KtCoordSystem& out, const KaGenericBody* body);

// Points between the body's frame and the world, posed for a frame or at rest.
void KaBodyPointToWorld(KtPoint& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                        const KaGenericBody* body, const KtPoint& p);
void KaBodyRestPointToWorld(KtPoint& out, const KaGenericBody* body, const KtPoint& p);
void KaBodyPointFromWorld(KtPoint& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                          const KaGenericBody* body, const KtPoint& p);
void KaBodyRestPointFromWorld(KtPoint& out, const KaGenericBody* body, const KtPoint& p);
// out = m * R^-1, R the rotation part of the posed / rest placement.
void KaBodyRotationToLocal(KtMatrix3& out, const KaFrame& frame, const KaGraphicMapping& mapping,
                           const KaGenericBody* body, const KtMatrix3& m);
void KaBodyRestRotationToLocal(KtMatrix3& out, const KaGenericBody* body, const KtMatrix3& m);
