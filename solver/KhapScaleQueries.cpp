// Queries on the scaled model, the scaling solve over the combined values, the results for
// the scale test mode and the marker error report.

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "model/KaGraphicScaling.h"
#include "motion/KaMotion.h"
#include "solver/KhapScaleManager.h"
#include "solver/KhpAnalyzeManager.h"
#include "solver/KpBone.h"
#include "solver/KpKernels.h"
#include "solver/KpSearch.h"
#include "toolkit/KtMessageList.h"

namespace {
// The scaling directions are the rows of an axis rotation, so row k is the direction that scaling
// term k acts along.
KtPoint axisRow(const KtMatrix3& m, int k) {
    return KtPoint(m(k, 0), m(k, 1), m(k, 2));
}

// Two 1-based steps lead to the value: scaling variable s gives an id in scaleVarSysVarIds, and
// that id minus one is the index into x. With s = 2 and an id of 31 in the second slot, the result
// is x[30]. A number or id out of range gives 0, which adds nothing to a scale term.
double valueOf(const KhapScaleManager_ScalingData& data, const KpDoubleVector& x, int s) {
    if (s < 1 || s > data.scaleVarSysVarIds.count())
        return 0;
    int i = data.scaleVarSysVarIds[s - 1] - 1;
    return i >= 0 && i < x.n ? x[i] : 0;
}

// The active set of a description, put back after a stage that searched a part of it; the
// searches change nothing else of the description, and copying it whole would copy the bone
// lists, which grow with the square of a chain's length.
class ActiveSet {
public:
    // Copies the flags alone, so it has to be built before deactivateAll changes them.
    explicit ActiveSet(const KpSysVarDesc& desc)
        : _active(desc.active.items(), desc.active.items() + desc.count) {}
    void restore(KpSysVarDesc& desc) const {
        for (int i = 0; i < desc.count && i < static_cast<int>(_active.size()); ++i)
            desc.active[i] = _active[i];
        // The flags and the list of active variables are kept separately; without the rebuild the
        // next search would still work from the shortened list.
        desc.rebuildActiveList();
    }

private:
    std::vector<int> _active;
};

// Leaves out the variables of the ids (ids outside the description are ignored); the list is
// rebuilt once, where taking them out one by one would shift it for every variable.
template <class Ids> void deactivateAll(KpSysVarDesc& desc, const Ids& forEachId) {
    // The caller passes a function that is handed a callback and calls it once per id, so ids can
    // come from several loops without being collected first. Ids are 1-based, hence the id - 1
    // below.
    forEachId([&desc](int id) {
        if (id >= 1 && id <= desc.count)
            desc.active[id - 1] = 0;
    });
    desc.rebuildActiveList();
}

bool allFinite(const KpDoubleVector& x) {
    for (int i = 0; i < x.n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}
} // namespace

// Gives the change relative to unscaled size, not the factor itself: 0 means no scaling, and
// KhapBodyScaleFactors adds the 1. A code of 1 or more names one scaling variable directly, 0 is a
// fixed zero, and a negative code selects the linear form, a constant plus factor times variable
// for each term. With constant 0.1 and one term of factor 0.5 on a variable at 0.2, the result is
// 0.1 + 0.5 * 0.2 = 0.2.
float KhapEvaluateScaleTerm(const KhapScaleManager_ScalingData& data,
                            const KhScaleDefData::Mapping& term, const KpDoubleVector& x) {
    if (term.code >= 1)
        return static_cast<float>(valueOf(data, x, term.code));
    if (term.code == 0)
        return 0;
    float sum = term.constant.evaluate(data.measured.get());
    for (KtDLListReadCursor c(term.terms); !c.atEnd(); c.next()) {
        const auto* t = static_cast<const KhScaleDefData::MappingTerm*>(c.data());
        sum += t->factor.evaluate(data.measured.get()) *
               static_cast<float>(valueOf(data, x, t->sysVar));
    }
    return sum;
}

// Adds to the point, for each direction, its component along that direction times the scale term.
// For orthonormal directions this multiplies the component by 1 + term: with directions along x,
// y, z, terms 0.1, 0, 0 and the point (2, 3, 4), the result is (2.2, 3, 4). An axis without body
// scaling returns the point as it came.
KtPoint KhapScalePoint(const KhapScaleManager_ScalingData& data, const ScalingAxisData& axis,
                       const KpDoubleVector& x, const KtPoint& point) {
    if (!axis.bodyScaling)
        return point;
    KtPoint out = point;
    for (int k = 0; k < 3; ++k) {
        float m = KhapEvaluateScaleTerm(data, axis.bodyScaling->scalings[k], x);
        KtPoint a = axisRow(axis.rotation, k);
        // The projection uses the original point, not the partly scaled out, so the order of the
        // three directions has no effect on the result.
        float s = m * point.dot(a);
        out.x += s * a.x;
        out.y += s * a.y;
        out.z += s * a.z;
    }
    return out;
}

// Writes just the scaling variables' places in the combined vector; the other entries, and those
// of scaling variables beyond count, keep what x held before.
void KhapFillScalingValues(const KhapScaleManager_ScalingData& data, KpDoubleVector& x,
                           const float* scalingValues, int count) {
    for (int k = 1; k <= data.scaleDef.scalingVars.count() && k <= count; ++k) {
        int i = data.scaleVarSysVarIds[k - 1] - 1;
        if (i >= 0 && i < x.n)
            x[i] = scalingValues[k - 1];
    }
}

// A body's origin is scaled with its parent's axis, not its own, because the offset stretches with
// the body it hangs from. Without a parent, or with a parent that has no axis, the translation
// stays as it is but is still stored in points. The translations in bodyDef are overwritten, so a
// second call on the same definition would scale them twice; computeBodyScalings starts from a
// fresh unscaled copy for that reason.
void KhapScaledBodyPositions(const KhapScaleManager_ScalingData& data, const KpDoubleVector& x,
                             KtArray<KtPoint>& points, KhBodyDefData& bodyDef) {
    const KhProbDefData& pd = data.unscaledProbDef;
    for (int i = 0; i < pd.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* b = pd.bodyMaps[i];
        const KhPDDBodyMap* parent = pd.findBodyMap(b->parent.chars());
        KhBDBody* body = KhapFindBody(bodyDef.bodies, b->name.chars());
        // A body missing from the definition leaves its slot in points at whatever the caller put
        // there.
        if (!body)
            continue;
        KtPoint t = body->base.translation();
        if (parent)
            if (const ScalingAxisData* axis = KhapFindAxis(parent->name.chars(), data.axes))
                t = KhapScalePoint(data, *axis, x, t);
        body->base.setTranslation(t);
        // Graphics ids are 1-based, so id 5 lands in points[4]; an id of 0 or one beyond the array
        // is not stored.
        if (b->graphicsId > 0 && b->graphicsId <= points.count())
            points[b->graphicsId - 1] = t;
    }
}

// The defaults are set before any check, so a missing manager state, a null body map or a body
// without scaling all come out as factors of 1. KhapUnscalePoint relies on the null case. A scale
// term of 0.1 becomes a factor of 1.1 along the matching row of rotation.
void KhapBodyScaleFactors(const KhapScaleManager& manager, KtMatrix3& rotation, float factors[3],
                          const KhPDDBodyMap* bodyMap, const KpDoubleVector& x) {
    rotation = KtMatrix3();
    factors[0] = factors[1] = factors[2] = 1;
    const KhapScaleManager_ScalingData* data = manager.data();
    if (!data || !bodyMap)
        return;
    const ScalingAxisData* axis = KhapFindAxis(bodyMap->name.chars(), data->axes);
    if (!axis || !axis->bodyScaling)
        return;
    rotation = axis->rotation;
    for (int k = 0; k < 3; ++k)
        factors[k] = 1 + KhapEvaluateScaleTerm(*data, axis->bodyScaling->scalings[k], x);
}

// The points array has to be filled by KhapScaledBodyPositions beforehand, since the scaled body
// origin is taken from it as the correction. If the graphics id lies outside the array,
// otoCorrection keeps the value out already had.
void KhapBodyScaling(const KhapScaleManager& manager, KaBodyScaling& out,
                     const KhPDDBodyMap& bodyMap, const KpDoubleVector& x,
                     const KtArray<KtPoint>& points) {
    KtMatrix3 r;
    float f[3];
    KhapBodyScaleFactors(manager, r, f, &bodyMap, x);
    out.id = bodyMap.graphicsId;
    out.setRotation(r);
    out.onRotationSet();
    out.scale = KtPoint(f[0], f[1], f[2]);
    if (bodyMap.graphicsId >= 1 && bodyMap.graphicsId <= points.count())
        out.otoCorrection = points[bodyMap.graphicsId - 1];
}

// Reverses KhapScalePoint for a point in the body's own axes. With a factor of 1.1 along x, the
// point (2.2, 3, 4) returns to (2, 3, 4). A null name, the reference system and an unknown body
// all leave b null, which means factors of 1 and an unchanged point; of these only the unknown
// body is reported.
void KhapUnscalePoint(const KhapScaleManager& manager, KtPoint& out, const KtPoint& point,
                      const char* bodyName, const KpDoubleVector& x) {
    const KhapScaleManager_ScalingData* data = manager.data();
    const KhPDDBodyMap* b = nullptr;
    if (data && bodyName && !(KtStr(bodyName) == KhReferenceSystemZero)) {
        b = data->unscaledProbDef.findBodyMap(bodyName);
        if (!b)
            std::cerr << "Couldn't find body " << bodyName << " in the unscaled probdef\n";
    }
    KtMatrix3 r;
    float f[3];
    KhapBodyScaleFactors(manager, r, f, b, x);
    // p times the inverse of R^T diag(f) R: each component along a scaling direction is
    // divided by that direction's factor, which never goes below the bound.
    out = KtPoint(0, 0, 0);
    KtPoint rest = point;
    for (int k = 0; k < 3; ++k) {
        KtPoint a = axisRow(r, k);
        float along = point.dot(a);
        // A factor that is NaN or infinite is also replaced by the bound, so a bad scaling value
        // cannot spread into the point through the division.
        float factor = std::isfinite(f[k]) && f[k] > KhapScaleManager::kMinScaleFactor
                           ? f[k]
                           : KhapScaleManager::kMinScaleFactor;
        float s = along / factor;
        out.x += s * a.x;
        out.y += s * a.y;
        out.z += s * a.z;
        // Takes away the undivided component, so that rest ends up holding just the part of the
        // point outside the three directions.
        rest.x -= along * a.x;
        rest.y -= along * a.y;
        rest.z -= along * a.z;
    }
    // What the three directions do not span (none for an orthonormal set) stays as it is.
    out.x += rest.x;
    out.y += rest.y;
    out.z += rest.z;
}

// A negative pose number selects the global constraints, which are read from the first pose
// record; otherwise the number is looked up in selectedPoses, whose order matches poseData. The
// index is 0-based. On any failed lookup both marker pointers are left untouched, so callers have
// to set them to null first, as KhapConstraintTargetPosition does.
void KhapConstraintMarkers(const KhapScaleManager& manager, int constraintIndex, int poseNumber,
                           KpMarker*& childMarker, KpMarker*& parentMarker) {
    const KhapScaleManager_ScalingData* data = manager.data();
    const KhapSolverState* state = manager.state();
    if (!data || !state || data->poseData.empty())
        return;
    const PoseData_t* rec = nullptr;
    const std::vector<PositionConstraintData>* list = nullptr;
    if (poseNumber < 0) {
        rec = &data->poseData[0];
        list = &rec->globalPositionConstraints;
    } else {
        for (int i = 0; i < data->selectedPoses.count() && !rec; ++i)
            if (data->selectedPoses[i] == poseNumber) {
                rec = &data->poseData[i];
                list = &rec->posePositionConstraints;
            }
    }
    if (!rec || constraintIndex < 0 || constraintIndex >= static_cast<int>(list->size()))
        return;
    const PositionConstraintData& e = (*list)[constraintIndex];
    // Shifts the constraint's pair ids to ids in the combined marker table. If the record's
    // firstPairId is 101 and its firstPairMarker is 51, d is -50 and child id 103 becomes marker
    // 53.
    int d = rec->firstPairMarker - rec->firstPairId;
    childMarker = state->markers.byId(e.childMarkerId + d);
    parentMarker = state->markers.byId(e.parentMarkerId + d);
}

// Finds the body a marker sits on and its id in the combined model. An unknown marker, or a
// manager without data, gives id 0 and a null name, which callers test with isNull.
void KhapMarkerBody(const KhapScaleManager& manager, int& combinedId, KtStr& bodyName,
                    int markerId) {
    combinedId = 0;
    bodyName = KtStr();
    const KhapScaleManager_ScalingData* data = manager.data();
    if (!data)
        return;
    const KhProbDefData& pd = data->unscaledProbDef;
    // Real markers keep their id in the combined model. They are searched before the artificial
    // ones and from the end, so an id present in both sets counts as real and the last of several
    // real duplicates wins.
    for (int i = pd.realMarkers.count() - 1; i >= 0; --i)
        if (pd.realMarkers[i]->id == markerId) {
            bodyName = pd.realMarkers[i]->body;
            combinedId = markerId;
            return;
        }
    for (int j = 0; j < pd.artificialMarkers.count(); ++j) {
        const KhPDDArtificialMarker* a = pd.artificialMarkers[j];
        if (a->id != markerId && a->secondId != markerId)
            continue;
        // An artificial marker joins two bodies under two ids, and the id asked for decides which
        // of the two bodies is returned.
        bodyName = a->id == markerId ? a->body : a->secondBody;
        int firstPairMarker = data->poseData.empty() ? 0 : data->poseData[0].firstPairMarker;
        // Moves the id from the problem definition's numbering to that of the first pose record.
        // With a first artificial id of 101 and a firstPairMarker of 51, marker 103 becomes 53.
        combinedId = markerId + firstPairMarker - pd.artificialMarkers[0]->id;
        return;
    }
}

// Collects the variables whose two limits coincide and whose limit weights are both -1, for
// example lower = upper = 0.5. The ids are 1-based, as deactivateAll expects them.
KtDArray<int> KhapPinnedVariables(const KpSysVarDesc& v) {
    KtDArray<int> out;
    for (int i = 0; i < v.count; ++i)
        if (v.limitKind[i] == KpSysVarDesc::kBothLimits && v.lowerWeight[i] == -1 &&
            v.upperWeight[i] == -1 && v.lower[i] == v.upper[i])
            out.append(i + 1);
    return out;
}

// Lays out the start values: each pose has its own block beginning at the 0-based firstVariable,
// filled from the frame with the matching position in frameIds. With firstVariable 40, frame value
// 2 goes to x[42]. A pose whose id is not positive, or whose frame is missing, keeps the values
// already in x. A null motion fills the scaling values alone, and a null scaling frame the poses
// alone.
void KhapFillValues(const KhapScaleManager_ScalingData& data, KpDoubleVector& x,
                    const KaMotion* motion, const KtArray<int>& frameIds,
                    const KaFrame* scalingFrame) {
    const int n = data.unscaledProbDef.maxSysVarId();
    if (motion)
        for (int i = 0; i < static_cast<int>(data.poseData.size()) && i < frameIds.count(); ++i) {
            if (frameIds[i] <= 0)
                continue;
            const KaFrame* f = motion->frame(frameIds[i]);
            if (!f)
                continue;
            const PoseData_t& p = data.poseData[i];
            for (int j = 0; j < n && j < f->numSysVars(); ++j)
                if (p.firstVariable + j < x.n)
                    x[p.firstVariable + j] = f->value(j);
            // The variables of the block after the first n belong to the pose's constraints. A
            // motion frame has no values for them, so they start at 0.
            for (int j = std::max(n, 0); j < p.variableCount; ++j)
                if (p.firstVariable + j < x.n)
                    x[p.firstVariable + j] = 0;
        }
    // The scaling frame stores its values from 0 while scaling variables count from 1; a frame
    // that is shorter than the definition fills as many as it has.
    if (scalingFrame) {
        const int s = std::min(data.scaleDef.scalingVars.count(), scalingFrame->numSysVars());
        for (int k = 1; k <= s; ++k) {
            int i = data.scaleVarSysVarIds[k - 1] - 1;
            if (i >= 0 && i < x.n)
                x[i] = scalingFrame->value(k - 1);
        }
    }
}

// Gives every pose the same frame by inserting one copy per pose into a temporary motion. The
// copies need distinct ids, and the ids start at 1 because KhapFillValues skips those that are not
// positive.
void KhapFillValuesFromFrame(const KhapScaleManager_ScalingData& data, KpDoubleVector& x,
                             const KaFrame& frame, const KaFrame* scalingFrame) {
    KaMotion motion;
    KtArray<int> ids;
    const int n = static_cast<int>(data.poseData.size());
    ids.resize(n);
    for (int i = 0; i < n; ++i) {
        KaFrame copy(frame);
        copy.setId(i + 1);
        motion.insertFrame(copy);
        ids[i] = i + 1;
    }
    KhapFillValues(data, x, &motion, ids, scalingFrame);
}

// The vector has one entry per variable of the combined solver model, which is the size
// KhapEvaluateAt insists on. Without data or state a default vector comes back.
KpDoubleVector KhapValuesFromFrame(const KhapScaleManager& manager, const KaFrame& frame,
                                   const KaFrame* scalingFrame) {
    if (!manager.data() || !manager.state())
        return KpDoubleVector();
    KpDoubleVector x(manager.state()->variables.count);
    KhapFillValuesFromFrame(*manager.data(), x, frame, scalingFrame);
    return x;
}

// The error value is dropped on purpose: the evaluation is run for the bone transforms and
// predicted marker positions it leaves in the solver state, which the position queries read
// afterwards. Those results last until the next evaluation or solve replaces them.
void KhapEvaluateFrame(const KhapScaleManager& manager, const KaFrame& frame,
                       const KaFrame* scalingFrame) {
    KhapSolverState* state = manager.state();
    if (!manager.data() || !state)
        return;
    KpDoubleVector x = KhapValuesFromFrame(manager, frame, scalingFrame);
    KpMeanSquareError(state->root, x, state->variables, nullptr, state->params.hardLimitWeight, 0);
}

// Reads the transform left by the last evaluation and does not evaluate by itself, so the caller
// has to do that first. The combined model holds a set of bodies per pose, so the name is first
// turned into the one used for the first selected pose. If no such bone exists, a default
// transform is returned.
KpTransform KhapPoseBoneFrame(const KhapScaleManager& manager, const char* bodyName) {
    const KhapScaleManager_ScalingData* data = manager.data();
    if (!data || !manager.state() || data->selectedPoses.count() == 0)
        return KpTransform();
    const KhScaleDefData::Pose_t* pose = data->poses()[data->selectedPoses[0]];
    KtStr name = KhapPoseBodyName(pose->name, KtStr(bodyName));
    const KpBone* bone = KpBone::find(manager.state()->root, name.chars());
    return bone ? bone->worldTransform : KpTransform();
}

// The order matters: the translation is removed, the difference is turned into the body's axes,
// and then the scaling is undone, because the scale directions are given in those axes. The values
// in x should be the ones last evaluated, or the bone transform and the scale factors would belong
// to different states.
void KhapWorldToUnscaledLocal(const KhapScaleManager& manager, KtPoint& out, const char* bodyName,
                              const KtPoint& worldPoint, const KpDoubleVector& x) {
    KpTransform t = KhapPoseBoneFrame(manager, bodyName);
    KpPosVector d(worldPoint.x - t.translation.x, worldPoint.y - t.translation.y,
                  worldPoint.z - t.translation.z),
        local;
    t.rotation.apply(local, d);
    KhapUnscalePoint(manager, out,
                     KtPoint(static_cast<float>(local.x), static_cast<float>(local.y),
                             static_cast<float>(local.z)),
                     bodyName, x);
}

// The target is where the model places the parent marker of the constraint, so the frame is
// evaluated before the prediction is read. If the constraint has no parent marker, the origin is
// returned, which a caller cannot tell from a real target there.
KtPoint KhapConstraintTargetPosition(const KhapScaleManager& manager, int constraintIndex,
                                     int poseNumber, const KaFrame& frame,
                                     const KaFrame* scalingFrame) {
    KhapEvaluateFrame(manager, frame, scalingFrame);
    KpMarker* child = nullptr;
    KpMarker* parent = nullptr;
    KhapConstraintMarkers(manager, constraintIndex, poseNumber, child, parent);
    if (!parent)
        return KtPoint(0, 0, 0);
    return KtPoint(static_cast<float>(parent->predicted.x), static_cast<float>(parent->predicted.y),
                   static_cast<float>(parent->predicted.z));
}

// ---- Further queries ----

namespace {
KtPoint toPoint(const KpPosVector& v) {
    return KtPoint(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
KpPosVector toPos(const KtPoint& p) {
    return KpPosVector(p.x, p.y, p.z);
}
} // namespace

// Returns the error for a complete vector and leaves the model posed at x, so that
// KhapLocalToWorld can follow. NaN signals a missing state or a vector of the wrong length; since
// NaN compares unequal to everything, test it with isnan.
double KhapEvaluateAt(const KhapScaleManager& manager, const KpDoubleVector& x) {
    KhapSolverState* s = manager.state();
    if (!s || x.n != s->variables.count)
        return std::nan("");
    return KpMeanSquareError(s->root, x, s->variables, nullptr, s->params.hardLimitWeight, 0);
}

// Works on the pose of the last evaluation. The local point is taken as already scaled, because no
// scale factors are applied here; applyToRow turns the opposite way to the apply used in
// KhapWorldToUnscaledLocal.
KtPoint KhapLocalToWorld(const KhapScaleManager& manager, const char* bodyName,
                         const KtPoint& local) {
    if (!manager.state())
        return KtPoint(0, 0, 0);
    KpTransform t = KhapPoseBoneFrame(manager, bodyName);
    KpPosVector w;
    t.rotation.applyToRow(w, toPos(local));
    return toPoint(w + t.translation);
}

// A direction has no position, so unlike in KhapLocalToWorld the bone's translation is left out.
// The frame is evaluated here, and the caller needs no earlier evaluation.
KtPoint KhapRotateIntoWorld(const KhapScaleManager& manager, const KaFrame& frame,
                            const KaFrame* scalingFrame, const char* bodyName,
                            const KtPoint& vector) {
    KhapEvaluateFrame(manager, frame, scalingFrame);
    KpTransform t = KhapPoseBoneFrame(manager, bodyName);
    KpPosVector w;
    t.rotation.applyToRow(w, toPos(vector));
    return toPoint(w);
}

// The counterpart of KhapRotateIntoWorld: apply takes the world vector into the body's axes. No
// scaling is undone, and the input part of vector stays unchanged.
void KhapRotateIntoBody(const KhapScaleManager& manager, const KaFrame& frame,
                        const KaFrame* scalingFrame, KhapBodyVector& vector) {
    KhapEvaluateFrame(manager, frame, scalingFrame);
    KpTransform t = KhapPoseBoneFrame(manager, vector.bodyName.chars());
    KpPosVector b;
    t.rotation.apply(b, KpPosVector(vector.in[0], vector.in[1], vector.in[2]));
    vector.out[0] = static_cast<float>(b.x);
    vector.out[1] = static_cast<float>(b.y);
    vector.out[2] = static_cast<float>(b.z);
}

// Does the same id shift as KhapConstraintMarkers for callers that already hold the pose record
// and the entry. Without a solver state both pointers keep their old values.
void KhapPoseRecordConstraintMarkers(const KhapScaleManager& manager, const PoseData_t& pose,
                                     const PositionConstraintData& entry, KpMarker*& childMarker,
                                     KpMarker*& parentMarker) {
    if (!manager.state())
        return;
    int d = pose.firstPairMarker - pose.firstPairId;
    childMarker = manager.state()->markers.byId(entry.childMarkerId + d);
    parentMarker = manager.state()->markers.byId(entry.parentMarkerId + d);
}

// The evaluation and the vector x are made from the same two frames, so the bone transform and the
// scale factors agree. Without a solver state, out is not written.
void KhapUnscaledLocalPosition(const KhapScaleManager& manager, KtPoint& out, const char* bodyName,
                               const KtPoint& worldPoint, const KaFrame& frame,
                               const KaFrame* scalingFrame) {
    if (!manager.state())
        return;
    KhapEvaluateFrame(manager, frame, scalingFrame);
    KpDoubleVector x = KhapValuesFromFrame(manager, frame, scalingFrame);
    KhapWorldToUnscaledLocal(manager, out, bodyName, worldPoint, x);
}

// If no body is found for the marker, out stays unchanged, so a caller should give it a starting
// value.
void KhapMarkerUnscaledLocalPosition(const KhapScaleManager& manager, KtPoint& out, int markerId,
                                     const KtPoint& worldPoint, const KaFrame& frame,
                                     const KaFrame* scalingFrame) {
    int combined = 0;
    KtStr body;
    KhapMarkerBody(manager, combined, body, markerId);
    if (!body.isNull())
        KhapUnscaledLocalPosition(manager, out, body.chars(), worldPoint, frame, scalingFrame);
}

// Finds the first temp with the id, brings the world point into the unscaled axes of its body and
// passes it through relativeBodyOffsetInverse. That last step uses the unscaled body definition,
// since the scaling has been removed by then. For an unknown id the result is false and out is
// untouched.
bool KhapTempUnscaledLocalPosition(const KhapScaleManager& manager, KtPoint& out, int tempId,
                                   const KtPoint& worldPoint, const KaFrame& frame,
                                   const KaFrame* scalingFrame) {
    const KhapScaleManager_ScalingData* data = manager.data();
    if (!data)
        return false;
    const KhScaleDefData::TempData_t* t = nullptr;
    for (int i = 0; i < data->scaleDef.temps.count() && !t; ++i)
        if (data->scaleDef.temps[i].id == tempId)
            t = &data->scaleDef.temps[i];
    if (!t)
        return false;
    KtPoint local;
    KhapUnscaledLocalPosition(manager, local, t->bodyName.chars(), worldPoint, frame, scalingFrame);
    out = data->unscaledProbDef.relativeBodyOffsetInverse(data->unscaledBodyDef, local, t->bodyName,
                                                          t->relativeBodyName);
    return true;
}

// The point is already in the body's axes, so no pose is evaluated. Filling the scaling variables
// is enough, because a scale term reads no other entries of x. A marker without a known body gives
// a null name, and its point comes back unscaled.
void KhapMarkerPointUnscaled(const KhapScaleManager& manager, KtPoint& out, int markerId,
                             const KtPoint& point, const KaFrame& scalingFrame) {
    if (!manager.data() || !manager.state())
        return;
    int combined = 0;
    KtStr body;
    KhapMarkerBody(manager, combined, body, markerId);
    KpDoubleVector x(manager.state()->variables.count);
    KhapFillValues(*manager.data(), x, nullptr, KtArray<int>(), &scalingFrame);
    KhapUnscalePoint(manager, out, point, body.isNull() ? nullptr : body.chars(), x);
}

// ---- Graphic scaling helpers ----

namespace {
// Null covers several cases: no data, a body missing from the unscaled problem definition, a
// negative graphics id, or a scaling without an entry for that id. KhapGraphicScalePoint treats
// them all as nothing to scale.
const KaBodyScaling* scalingOf(const KhapScaleManager& manager, const KaGraphicScaling& scaling,
                               const KtStr& bodyName) {
    const KhapScaleManager_ScalingData* data = manager.data();
    const KhPDDBodyMap* b = data ? data->unscaledProbDef.findBodyMap(bodyName.chars()) : nullptr;
    if (!b || b->graphicsId < 0 || !scaling.hasBodyScaling(b->graphicsId))
        return nullptr;
    return scaling.bodyScaling(b->graphicsId);
}

// The caller has to make sure that manager.data() is not null. All three coordinates are read
// before the first is written, because scaling along a rotated direction mixes them. The measured
// data is passed both when reading and when writing the values.
void scaleTemp(const KhapScaleManager& manager, const KaGraphicScaling& scaling,
               KhScaleDefData::TempData_t& t, bool inverse) {
    const KhMeasuredData* measured = manager.data()->measured.get();
    KtPoint p =
        KhapGraphicScalePoint(manager, scaling, t.bodyName.chars(), t.position(measured), inverse);
    t.x.setValue(measured, p.x);
    t.y.setValue(measured, p.y);
    t.z.setValue(measured, p.z);
}
} // namespace

// Stops at the first body that fails, so a call adds at most one message. The list is used without
// a test and must not be null.
bool KhapCheckGraphicScaling(const KhapScaleManager& manager, const KhScaleDefData& scaleDef,
                             const KaGraphicScaling& scaling, KtMessageList* list) {
    const KhapScaleManager_ScalingData* data = manager.data();
    if (!data)
        return false;
    // The text is built separately because constructing a std::string from a null pointer is
    // undefined.
    auto check = [&](const KtStr& name) {
        std::string text = name.isNull() ? std::string() : std::string(name.chars());
        if (!data->unscaledProbDef.findBodyMap(name.chars())) {
            list->addError(KtStr(("The scaling definition refers to body " + text +
                                  ", which is not in the probdef.\n")
                                     .c_str()));
            return false;
        }
        // The body map is known to exist here, so a null result means that the body has a negative
        // graphics id or no entry in the scaling.
        if (!scalingOf(manager, scaling, name)) {
            list->addError(KtStr(("The problem definition refers to body " + text +
                                  " which is not in the scaling.\n")
                                     .c_str()));
            return false;
        }
        return true;
    };
    for (int i = 0; i < scaleDef.temps.count(); ++i)
        if (!check(scaleDef.temps[i].relativeBodyName))
            return false;
    for (int i = 0; i < scaleDef.positionConstraints.count(); ++i)
        if (!check(scaleDef.positionConstraints[i].bodyName))
            return false;
    return true;
}

// Forward and inverse share one transform, which is inverted on request, so applying both in turn
// gives the point back up to rounding. A body without scaling returns the point unchanged.
KtPoint KhapGraphicScalePoint(const KhapScaleManager& manager, const KaGraphicScaling& scaling,
                              const char* bodyName, const KtPoint& point, bool inverse) {
    const KaBodyScaling* b = scalingOf(manager, scaling, KtStr(bodyName));
    if (!b)
        return point;
    KtCoordSystem t;
    b->scalingTransform(t);
    if (inverse)
        t.invert();
    KtPoint p = point;
    p *= t;
    return p;
}

// Changes the definition in place, so a second call with the same scaling would scale everything
// twice. Temps, global constraints and the constraints of each pose are covered; null poses are
// skipped.
void KhapApplyGraphicScaling(const KhapScaleManager& manager, const KaGraphicScaling& scaling,
                             KhScaleDefData& scaleDef) {
    if (!manager.data())
        return;
    for (int i = 0; i < scaleDef.temps.count(); ++i)
        scaleTemp(manager, scaling, scaleDef.temps[i], false);
    auto constraints = [&](KtDArray<KhScaleDefData::PositionConst_t>& list) {
        for (int i = 0; i < list.count(); ++i)
            list[i].localPosition = KhapGraphicScalePoint(
                manager, scaling, list[i].bodyName.chars(), list[i].localPosition, false);
    };
    constraints(scaleDef.positionConstraints);
    for (int p = 0; p < scaleDef.poses.count(); ++p)
        if (scaleDef.poses[p])
            constraints(scaleDef.poses[p]->positionConstraints);
}

// Takes back the scaling of one temp, the first with this id, and leaves the constraints as they
// are. False means no data or an unknown id.
bool KhapUnapplyGraphicScalingToTemp(const KhapScaleManager& manager,
                                     const KaGraphicScaling& scaling, KhScaleDefData& scaleDef,
                                     int tempId) {
    if (!manager.data())
        return false;
    for (int i = 0; i < scaleDef.temps.count(); ++i)
        if (scaleDef.temps[i].id == tempId) {
            scaleTemp(manager, scaling, scaleDef.temps[i], true);
            return true;
        }
    return false;
}

// ---- Solve ----

void KhapScaleManager::solve(KaMotion& motion, KaFrame& scalingFrame,
                             const KtArray<int>& poseFrameIds) {
    if (!_data || !_state) {
        std::cerr << "No scaling data\n";
        return;
    }
    const int n = _data->unscaledProbDef.maxSysVarId();
    const int s = _data->scaleDef.scalingVars.count();
    // This has to be worked out before the missing frames are inserted below, or every frame would
    // seem to be present. With pose ids 3 and 7 and a motion that has only frame 3, present is
    // false and solveValues runs its full starting search.
    bool present = motion.numFrames() > 0;
    for (int i = 0; i < poseFrameIds.count() && present; ++i)
        if (poseFrameIds[i] > 0 && !motion.frame(poseFrameIds[i]))
            present = false;
    // An empty scaling frame is sized first; one that already has values keeps them as the
    // starting point of the solve.
    if (scalingFrame.numSysVars() == 0)
        scalingFrame.setNumSysVars(s);
    for (int i = 0; i < poseFrameIds.count(); ++i)
        if (poseFrameIds[i] > 0 && !motion.frame(poseFrameIds[i]))
            motion.insertFrame(KaFrame(poseFrameIds[i], n));
    KpDoubleVector x(_state->variables.count);
    KhapFillValues(*_data, x, &motion, poseFrameIds, &scalingFrame);
    if (std::isnan(solveValues(x, present)))
        return; // nothing that is not a finite number reaches the motion or the frame
    for (int i = 0; i < static_cast<int>(_data->poseData.size()) && i < poseFrameIds.count(); ++i) {
        if (poseFrameIds[i] <= 0)
            continue;
        KaFrame* f = motion.frame(poseFrameIds[i]);
        if (!f)
            continue;
        if (f->numSysVars() < n)
            f->setNumSysVars(n);
        // Only the first n variables of each pose block go back to the frame. The constraint
        // variables behind them are dropped, and KhapFillValues sets them to 0 again for the next
        // solve.
        for (int j = 0; j < n; ++j)
            f->setValueAt(j, static_cast<float>(x[_data->poseData[i].firstVariable + j]));
    }
    if (scalingFrame.numSysVars() < s)
        scalingFrame.setNumSysVars(s);
    for (int k = 1; k <= s; ++k)
        scalingFrame.setValueAt(k - 1, static_cast<float>(x[_data->scaleVarSysVarIds[k - 1] - 1]));
}

// Copies the frame into a plain array for the other overload. An empty frame gives a count of 0,
// and the pointer is then not read.
void KhapScaleManager::computeBodyScalings(const KaFrame& scalingFrame, KaGraphicScaling& scaling,
                                           KhBodyDefData& bodyDef) const {
    std::vector<float> values(scalingFrame.numSysVars());
    for (int k = 0; k < scalingFrame.numSysVars(); ++k)
        values[k] = scalingFrame.value(k);
    computeBodyScalings(values.data(), static_cast<int>(values.size()), scaling, bodyDef);
}

// Solves in stages: a broad search if frames were missing, a search over the constraint variables,
// one over the whole active set, and a last one without the pinned variables if there are any. The
// return value is the error of the last search, or NaN on failure, in which case x is unchanged.
double KhapScaleManager::solveValues(KpDoubleVector& x, bool framesPresent) {
    if (!_data || !_state) {
        std::cerr << "No scaling data\n";
        return std::nan("");
    }
    KpSearch& search = *_state->search;
    KpSysVarDesc& desc = _state->variables;
    // The stages work on a copy, so x can be replaced at the end in one step or kept as it was.
    KpDoubleVector work(x);
    const int n = _data->unscaledProbDef.maxSysVarId();
    // A repeat solve (every pose frame present) keeps to the pose solver's search budget in
    // each of its stages, so that a drag in the scale test mode answers in bounded time.
    const int maxSearches =
        framesPresent ? KpSearch::cappedLimit(search.settings.maxSearchesTotal,
                                              KhpAnalyzeManager::kDefaultContinueSearchBudget)
                      : search.settings.maxSearchesTotal;
    // With frames missing, the given values are no useful start, so this search chooses its own
    // starting points. A repeat solve skips it and goes on from the values in x.
    if (!framesPresent)
        search.solve(work, KpSearch::kStartZeroAndLimits, KpSearch::kMoveToZero, 1e-4,
                     KpKernelFamily::A);
    search.clampAllToHardLimits(work);

    // Constraint stage: only the poses' constraint variables move.
    {
        const ActiveSet saved(desc);
        // Switches off the first n variables of every pose and all scaling variables. With n = 30,
        // firstVariable 40 and 36 variables in the block, ids 41 to 70 go off and 71 to 76, the
        // constraint variables, stay. This lets the constraints settle before the poses and scales
        // are moved to meet them.
        deactivateAll(desc, [&](auto off) {
            for (const PoseData_t& p : _data->poseData)
                for (int id = p.firstVariable + 1; id <= p.firstVariable + n; ++id)
                    off(id);
            for (int k = 0; k < _data->scaleVarSysVarIds.count(); ++k)
                off(_data->scaleVarSysVarIds[k]);
        });
        search.search(work, nullptr, 0, KpKernelFamily::A, maxSearches);
        // The saved flags have to be back before the next search, which works on poses, scales and
        // constraints together.
        saved.restore(desc);
    }
    double e = search.search(work, nullptr, 0, KpKernelFamily::A, maxSearches);
    KtDArray<int> pinned = KhapPinnedVariables(desc);
    if (pinned.count() > 0) {
        // The clamp comes before the pinned variables are switched off, since the search after it
        // no longer moves them. The other variables then adjust to the pinned values.
        search.clampToHardLimits(work);
        const ActiveSet saved(desc);
        deactivateAll(desc, [&](auto off) {
            for (int i = 0; i < pinned.count(); ++i)
                off(pinned[i]);
        });
        // Replaces the earlier error, so that the returned value belongs to the values that are
        // handed back.
        e = search.search(work, nullptr, 0, KpKernelFamily::A, maxSearches);
        saved.restore(desc);
    }
    // Both tests are needed: the vector could hold a bad entry in a variable that does not show in
    // the error, and the error could overflow with finite values.
    if (!allFinite(work) || !std::isfinite(e)) {
        KtReportError("The scaling solve gave values or an error that are not finite numbers; "
                      "the previous values are kept.");
        return std::nan("");
    }
    x = work;
    return e;
}

// ---- Results ----

void KhapScaleManager::getResults(KtDArray<KpMarker*>& markers,
                                  KtDArray<KpMarker*>& pairMarkers) const {
    // Both lists are emptied before the check, so without a solve model the caller gets empty
    // lists, not old pointers. The pointers refer to the markers of the solver state itself, not
    // to copies.
    markers.resize(0);
    pairMarkers.resize(0);
    if (!_data || !_state)
        return;
    // Real markers come first in the table and the temps follow: with 40 real markers and 3 temps,
    // entries 0 to 42 are taken.
    int first = _data->scaleDef.realCount + _data->scaleDef.temps.count();
    for (int i = 0; i < first && i < _state->markers.count; ++i)
        markers.append(_state->markers[i]);
    int start = _data->poseData.empty() ? 0 : _data->poseData[0].firstPairMarker;
    int pairs = _data->unscaledBodyDef.artificialMarkers.count();
    // Pair markers have consecutive ids from the first pose record on: a start of 51 and 4 pairs
    // give ids 51 to 54. Ids without a marker are left out, so a position in the list need not
    // match the artificial marker's index.
    for (int k = 0; k < pairs; ++k)
        if (KpMarker* m = _state->markers.byId(start + k))
            pairMarkers.append(m);
}

// The results pass through local lists because an array of pointers does not convert to an array
// of pointers to const. Either argument may be null if that list is not wanted.
void KhapScaleManager::getConstResults(KtDArray<const KpMarker*>* markers,
                                       KtDArray<const KpMarker*>* pairMarkers) const {
    KtDArray<KpMarker*> a, b;
    getResults(a, b);
    if (markers) {
        markers->resize(0);
        for (int i = 0; i < a.count(); ++i)
            markers->append(a[i]);
    }
    if (pairMarkers) {
        pairMarkers->resize(0);
        for (int i = 0; i < b.count(); ++i)
            pairMarkers->append(b[i]);
    }
}

// Adds one entry per temp even if the lookup finds no marker, so entry i belongs to temp i and may
// be null.
void KhapScaleManager::tempMarkers(KtDArray<KpMarker*>& out) const {
    out.resize(0);
    if (!_data || !_state)
        return;
    for (int i = 0; i < _data->scaleDef.temps.count(); ++i)
        out.append(_state->markers.byId(_data->scaleDef.temps[i].id));
}

void KhapScaleManager::computeBodyScalings(const float* scalingValues, int count,
                                           KaGraphicScaling& scaling,
                                           KhBodyDefData& bodyDef) const {
    if (!_data || !_state) {
        std::cerr << "No scaling data\n";
        return;
    }
    // All values are checked before bodyDef or scaling is touched, so a bad value leaves both as
    // they were. The message counts variables from 1.
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(scalingValues[k])) {
            KtReportError("Scaling variable %d is not a finite number; the scaled bodies are "
                          "not computed.",
                          k + 1);
            return;
        }
    // Starting from the unscaled definition keeps repeated calls from adding up, because the steps
    // below change the positions in place.
    bodyDef = _data->unscaledBodyDef;
    KpDoubleVector x(_state->variables.count);
    KhapFillScalingValues(*_data, x, scalingValues, count);
    KtArray<KtPoint> points;
    // One slot per graphics id, set to zero, so a body that gets no position has a zero
    // correction.
    points.resize(_data->maxGraphicsId, KtPoint(0, 0, 0));
    KhapScaledBodyPositions(*_data, x, points, bodyDef);
    // Markers scale with the axis stored in their own record, while body origins use the parent's.
    // Real markers are searched before artificial ones, and the first match is taken. A marker
    // that cannot be found is reported and skipped, and the rest are still scaled.
    for (const ScaledMarkerData_t& s : _data->scaledMarkers) {
        KhBDMarker* m = nullptr;
        for (int i = 0; i < bodyDef.realMarkers.count() && !m; ++i)
            if (bodyDef.realMarkers[i]->id == s.markerId)
                m = bodyDef.realMarkers[i];
        for (int i = 0; i < bodyDef.artificialMarkers.count() && !m; ++i)
            if (bodyDef.artificialMarkers[i]->id == s.markerId)
                m = bodyDef.artificialMarkers[i];
        if (!m) {
            std::cerr << "Could not find marker " << s.markerId << " in the body def file\n";
            KtReportError("Could not find marker %d in the body definition; it keeps its "
                          "position.",
                          s.markerId);
            continue;
        }
        KtPoint p = KhapScalePoint(*_data, *s.axis, x, m->position());
        m->x = p.x;
        m->y = p.y;
        m->z = p.z;
    }
    const KhProbDefData& pd = _data->unscaledProbDef;
    // Runs after KhapScaledBodyPositions because the correction of each body is read from points.
    // A graphics id of 0 marks a body that gets no entry in the scaling.
    for (int i = 0; i < pd.bodyMaps.count(); ++i) {
        if (pd.bodyMaps[i]->graphicsId == 0)
            continue;
        KaBodyScaling b;
        KhapBodyScaling(*this, b, *pd.bodyMaps[i], x, points);
        scaling.addBodyScaling(b, &KtDefaultMessageList);
    }
}

// Prints the predictions left by the last evaluation or solve and computes nothing new, so run one
// of them first to get current distances.
void KhapScaleManager::printMarkerErrors() const {
    if (!_data || !_state)
        return;
    std::ostream& os = std::cerr;
    const KpMarkerTable& t = _state->markers;
    const int r = _data->scalingProblem.probDef.realMarkers.count();
    auto distance = [](const KpPosVector& a, const KpPosVector& b) {
        double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    };
    // Streaming a null character pointer is undefined, so a marker without a bone or a bone
    // without a name prints as empty text.
    auto boneName = [](const KpMarker* m) {
        return m->bone && m->bone->name.get() ? m->bone->name.get() : "";
    };
    os << "Real Marker errors (predicted & actual):\n";
    for (int i = 1; i <= r && i <= t.count; ++i) {
        const KpMarker* m = t[i - 1];
        // Written as a negated comparison so that a NaN weight is skipped along with zero and
        // negative ones.
        if (!m || !(m->weight > 0))
            continue;
        os << i << ": " << distance(m->predicted, m->target) << '\t';
        m->predicted.printOn(os);
        os << '\t';
        m->target.printOn(os);
        os << "\n  attached to " << boneName(m) << '\n';
    }
    os << "Artificial Marker errors (predicted1 & predicted2):\n";
    // Artificial markers follow the real ones: with 43 real markers the loop starts at 44, and the
    // printed numbers are 1-based. They have no measured target, so the error is the distance to
    // the partner's prediction, and a marker without a partner is skipped.
    for (int i = r + 1; i <= _state->counts.total && i <= t.count; ++i) {
        const KpMarker* m = t[i - 1];
        if (!m || !(m->weight > 0) || !m->partner)
            continue;
        os << i << ": " << distance(m->predicted, m->partner->predicted) << '\t';
        m->predicted.printOn(os);
        os << '\t';
        m->partner->predicted.printOn(os);
        os << "\n  attached to " << boneName(m) << '\n';
    }
}
