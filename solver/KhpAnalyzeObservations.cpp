// The analysis manager's per-frame curves (limits, guides and weights of the system variables,
// local positions and weights of the markers) and its 2D capture observations (a raw frame
// with its glob ids becomes a glob table whose rays triangulate the markers).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "capture/KhGIDFrameCam.h"
#include "capture/KhRawData.h"
#include "project/KhKeyedValues.h"
#include "solver/KhpAnalyzeManager.h"
#include "solver/KpCaptureSource.h"
#include "solver/KpFrameCameras.h"
#include "solver/KpGlobTable.h"
#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"

namespace {

// The value of a keyed curve at the frame; none for a curve without keys or a value that is
// not finite, so that no such value reaches the limits or the markers.
std::optional<float> valueAt(const KtFCurve& curve, int frame) {
    if (curve.keyCount() < 1)
        return std::nullopt;
    const float v = KhEvaluateAtFrame(curve, frame);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// The counted curve of every id of a list; a later entry replaces an earlier one.
std::map<int, const KtFCurve*> curvesById(const KtDArray<KhKeyedSysVarFloat>& list) {
    std::map<int, const KtFCurve*> byId;
    for (int i = 0; i < list.count(); ++i)
        if (list[i].curve.keyCount() > 0)
            byId[list[i].id] = &list[i].curve;
    return byId;
}

std::optional<float> valueOf(const std::map<int, const KtFCurve*>& byId, int id, int frame) {
    auto it = byId.find(id);
    return it == byId.end() ? std::nullopt : valueAt(*it->second, frame);
}

// Copies a present value into out; false when there is none.
bool copyValue(const std::optional<float>& value, float& out) {
    if (!value)
        return false;
    out = *value;
    return true;
}

bool isFinite(const KpPosVector& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

// ---- Per-frame curves ----

void KhpAnalyzeManager::applySysVarCurves(const KhKeyedSysVarFloats& curves, int frame) {
    const auto lowers = curvesById(curves.list(KhKeyedSysVarFloats::LowerLimit));
    const auto uppers = curvesById(curves.list(KhKeyedSysVarFloats::UpperLimit));
    const auto guides = curvesById(curves.list(KhKeyedSysVarFloats::GuideValue));
    std::map<int, bool> ids; // ascending
    for (const auto* byId : {&lowers, &uppers, &guides})
        for (const auto& entry : *byId)
            ids[entry.first] = true;

    for (const auto& entry : ids) {
        const int id = entry.first;
        const std::optional<int> mode = limitMode(id);
        if (!mode)
            continue; // an unmapped id has nowhere to write
        const bool lowerMode = KpSysVarDesc::hasLowerLimit(*mode),
                   upperMode = KpSysVarDesc::hasUpperLimit(*mode);
        const std::optional<float> g = valueOf(guides, id, frame);
        // The keyed limits as a flag and a value each: with optionals, GCC's optimiser warns
        // that the values may be unset, which stops the optimised builds with debug data.
        float lower = 0.0f, upper = 0.0f;
        const bool hasLower = lowerMode && copyValue(valueOf(lowers, id, frame), lower);
        const bool hasUpper = upperMode && copyValue(valueOf(uppers, id, frame), upper);
        const float currentLower = lowerLimit(id), currentUpper = upperLimit(id);

        std::optional<float> newLower, newUpper;
        if (hasLower && hasUpper) {
            newLower = lower;
            newUpper = upper;
            if (upper < lower)
                newLower = newUpper = (lower + upper) / 2;
        } else if (hasLower) {
            newLower = upperMode ? std::min(lower, currentUpper) : lower;
        } else if (hasUpper) {
            newUpper = lowerMode ? std::max(upper, currentLower) : upper;
        }

        std::optional<float> newGuide;
        if (g) {
            std::optional<float> lowerBound = newLower, upperBound = newUpper;
            if (!lowerBound && lowerMode)
                lowerBound = currentLower;
            if (!upperBound && upperMode)
                upperBound = currentUpper;
            float v = *g;
            if (lowerBound)
                v = std::max(v, *lowerBound);
            if (upperBound)
                v = std::min(v, *upperBound);
            newGuide = v;
        }

        if (newLower)
            setLowerLimit(id, *newLower);
        if (newUpper)
            setUpperLimit(id, *newUpper);
        if (newGuide)
            setGuideValue(id, *newGuide);
    }

    // Limit weights only where the limit exists and has a weight of its own (not -1, which
    // stands for the search's hard-limit weight).
    struct WeightList {
        KhKeyedSysVarFloats::Property property;
        bool lower;
    };
    for (WeightList w : {WeightList{KhKeyedSysVarFloats::LowerLimitWeight, true},
                         WeightList{KhKeyedSysVarFloats::UpperLimitWeight, false}}) {
        const KtDArray<KhKeyedSysVarFloat>& list = curves.list(w.property);
        for (int i = 0; i < list.count(); ++i) {
            const int id = list[i].id;
            const std::optional<float> v = valueAt(list[i].curve, frame);
            const std::optional<int> mode = limitMode(id);
            if (!v || !mode ||
                !(w.lower ? KpSysVarDesc::hasLowerLimit(*mode)
                          : KpSysVarDesc::hasUpperLimit(*mode)))
                continue;
            const float current = w.lower ? lowerLimitWeight(id) : upperLimitWeight(id);
            if (current == -1.0f)
                continue;
            if (w.lower)
                setLowerLimitWeight(id, std::max(*v, 0.0f));
            else
                setUpperLimitWeight(id, std::max(*v, 0.0f));
        }
    }

    const KtDArray<KhKeyedSysVarFloat>& guideWeights =
        curves.list(KhKeyedSysVarFloats::GuideWeight);
    for (int i = 0; i < guideWeights.count(); ++i) {
        const std::optional<float> v = valueAt(guideWeights[i].curve, frame);
        if (v && limitMode(guideWeights[i].id))
            setGuideWeight(guideWeights[i].id, std::max(*v, 0.0f));
    }
}

void KhpAnalyzeManager::applyMarkerLocalCurves(int frame,
                                               const KtDArray<KhKeyedMarkerPoint>& curves) {
    for (int i = 0; i < curves.count(); ++i) {
        if (curves[i].curve.keyCount() < 1)
            continue;
        const KtPoint p = KhEvaluateAtFrame(curves[i].curve, frame);
        const KpPosVector local(p.x, p.y, p.z);
        if (isFinite(local))
            setLocalPosition(curves[i].id, local);
    }
}

void KhpAnalyzeManager::applyMarkerWeightCurves(int frame,
                                                const KtDArray<KhKeyedMarkerFloat>& curves) {
    for (int i = 0; i < curves.count(); ++i)
        if (const std::optional<float> v = valueAt(curves[i].curve, frame))
            setMarkerWeight(curves[i].id, std::max(*v, 0.0f));
}

// ---- 2D capture observations ----

bool KhpAnalyzeManager::loadFrameObservations(const KpCaptureSource& source, int frame,
                                              bool divideWeights, KtMessageList* list) {
    if (highestMarkerId() == 0)
        return true;
    const KhRawData* raw = source.rawData;
    if (!raw || frame < 1 || frame > raw->frames.count() || !raw->frames[frame - 1]) {
        KtListOrDefault(list)->error("Frame %d does not exist in the raw data.", frame);
        return false;
    }
    KtList<KhGIDFrameCam*> records;
    if (source.globIds)
        KhGIDFrameCam::recordsOfFrame(*source.globIds, frame, records);
    const KtDArray<KpCamera*> noCameras;
    loadObservations(*raw->frames[frame - 1], records, source.cameras ? *source.cameras : noCameras,
                     divideWeights);

    // Measured 3D points of real markers replace what the triangulation gave them; they stand
    // for two rays.
    for (int i = 0; i < source.points.count(); ++i) {
        const KpMeasuredMarkerPoint& p = source.points[i];
        const KpPosVector position(p.x, p.y, p.z);
        if (p.markerId < 1 || p.markerId > realMarkerCount() || !isFinite(position))
            continue;
        setMarkerPosition(p.markerId, position);
        setMarkerSampleCount(p.markerId, 2);
    }
    return true;
}

void KhpAnalyzeManager::loadObservations(const KhRDFrame& frame,
                                         const KtList<KhGIDFrameCam*>& records,
                                         const KtDArray<KpCamera*>& cameras, bool divideWeights) {
    if (highestMarkerId() == 0)
        return;
    std::unique_ptr<KpGlobTable> table(
        KpBuildGlobTable(frame, records, unsigned(highestMarkerId()), realMarkerCount()));
    KpCastGlobRays(*table, cameras);
    // A glob whose camera is missing has no ray (only the placeholder of a camera-less glob),
    // and a ray that is not finite cannot be used: neither takes part.
    for (unsigned c = 1; c <= table->cameraCount(1); ++c)
        for (int g = 1; g <= table->globCount(1, c); ++g) {
            const KpGlob_t& glob = *table->glob(1, c, g);
            if (glob.markerId != 0 &&
                (!glob.camera || !isFinite(glob.image.origin) || !isFinite(glob.image.direction)))
                table->assignGlob(1, c, g, 0);
        }
    attachObservations(*table, divideWeights);
}

void KhpAnalyzeManager::attachObservations(KpGlobTable& table, bool divideWeights) {
    if (table.frameCount < 1)
        return;
    KpGlobTable::Frame_t& fr = table.frame(1);
    for (int id = 1; id <= highestMarkerId(); ++id) {
        KpMarker* m = solverMarker(id);
        if (!m || unsigned(id) > fr.markerSlotCount)
            continue;
        // The table's slots are numbered by problem id, the object's markers by local index.
        const KpPosVector before = m->target;
        fr.triangulateMarkerAt(unsigned(id), m, nullptr, divideWeights, false);
        if (!isFinite(m->target))
            m->target = before;
    }
}
