// The scale manager's measured positions from capture data: a table of 3D points, or the globs
// of the pose frames of raw 2D data triangulated through the solver cameras; and the measured
// position of one marker or temp in the unscaled local frame of its body.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "motion/KaMotion.h"
#include "solver/KhapScaleManager.h"
#include "solver/KpBone.h"
#include "solver/KpFrameCameras.h"
#include "solver/KpGlobTable.h"
#include "solver/KpKernels.h"
#include "toolkit/KtMessageList.h"

namespace {

// A NaN or an infinity in one coordinate rejects the whole point. The loaders below rely on this
// so that such values don't reach a marker's target or the triangulation.
bool finitePoint(double x, double y, double z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool finitePoint(const KpPosVector& v) {
    return finitePoint(v.x, v.y, v.z);
}

bool finiteRay(const KpImage_t& r) {
    return std::isfinite(r.weight) && finitePoint(r.origin) && finitePoint(r.direction);
}

// The three ray arrays of a marker resized to n; new rays have weight 1.0.
void setSampleCount(KpMarker& m, int n) {
    // The old length is kept because only the added entries are initialised. Growing from 0 to 2
    // makes two fresh entries, while shrinking from 5 to 2 keeps the first two as they were. The
    // three arrays are indexed together, so they must be resized together.
    int old = m.rays.count();
    m.rays.resize(n);
    m.rayWeights.resize(n);
    m.rayPoints.resize(n);
    for (int k = old; k < n; ++k) {
        m.rays[k] = KpInitWeightImage_t();
        m.rayWeights[k] = 0.0;
        m.rayPoints[k].setZero();
    }
}

// Stores a position known directly, not found from rays. The count of 2 marks the marker as
// measured: measureOnBody refuses a real marker with fewer than two rays.
void setMeasured(KpMarker& m, double x, double y, double z) {
    m.target = KpPosVector(x, y, z);
    setSampleCount(m, 2);
}

// Frame ids start at 1, so id 1 reads frames[0] and an id equal to the count reads the last entry.
// Null data, 0, negative ids and ids past the end give null, which callers must check.
const KhRDFrame* rawFrame(const KhRawData* raw, int f) {
    if (!raw || f < 1 || f > raw->frames.count())
        return nullptr;
    return raw->frames[f - 1];
}

KtPoint toPoint(const KpPosVector& v) {
    return KtPoint(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

} // namespace

// Fills the targets of the real markers by one of two routes: straight from a point table, or by
// merging the pose frames into one frame whose globs are triangulated. It returns nothing, so
// callers learn of a failure only by marking the default message list beforehand and asking for
// errors since. Without a problem or solver state it returns silently.
void KhapScaleManager::loadMeasured(const KhapCaptureSource& source,
                                    const KtArray<int>& poseFrameIds, bool isScalePose,
                                    bool checkIdentified) {
    if (!_data || !_state)
        return;
    KpMarkerTable& markers = _state->markers;
    // Taking the smaller count keeps the index loop below inside the marker table.
    const int realCount = std::min(_state->counts.real, markers.count);

    // A table of 3D points replaces the raw data altogether.
    if (source.points) {
        const KtDArray<const KtPoint*>& points = *source.points;
        const int r = _data->scaleDef.realCount;
        const int t = _data->scaleDef.temps.count();
        // Index i stands for id i + 1. With 40 reals and 3 temps the valid ids end at 43, so the
        // scan starts at index 43 and warns about id 44. These points are only reported; loading
        // goes on.
        for (int i = r + t; i < points.count(); ++i)
            if (points[i])
                KtReportWarningStr(
                    KtStr(("A marker is identified as " + std::to_string(i + 1) +
                           ", but the highest valid id is " + std::to_string(r + t) + " (" +
                           std::to_string(r) + " reals and " + std::to_string(t) + " temps.")
                              .c_str()));
        for (int i = 0; i < realCount; ++i) {
            KpMarker* m = markers[i];
            if (!m)
                continue;
            // The table may be shorter than the marker list. A marker past its end is treated like
            // one with a null entry.
            const KtPoint* p = i < points.count() ? points[i] : nullptr;
            if (p && finitePoint(p->x, p->y, p->z))
                setMeasured(*m, p->x, p->y, p->z);
            else
                setSampleCount(*m, 0);
        }
        return;
    }

    // The mark limits the later error test to messages reported during this call.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    const KpCaptureSource& capture = source.capture;
    // An empty list to bind to when no glob ids are given. It must outlive the reference below, so
    // it can't be a temporary inside the conditional.
    const KhGIDRecords noRecords;
    const KhGIDRecords& globIds = capture.globIds ? *capture.globIds : noRecords;
    const int poseCount = std::min(static_cast<int>(_data->poseData.size()), poseFrameIds.count());

    // Every pose frame must exist (and carry glob ids when that is checked).
    for (int i = 0; i < poseCount; ++i) {
        const int f = poseFrameIds[i];
        // Only 0 means that a pose has no frame. A negative id goes on to rawFrame, gets null and
        // is reported as missing.
        if (f == 0)
            continue;
        if (!rawFrame(capture.rawData, f)) {
            if (isScalePose)
                KtReportErrorStr(KtStr(("A scale pose uses frame " + std::to_string(f) + " which" +
                                        " does not exist in the raw data.")
                                           .c_str()));
            else
                KtReportErrorStr(KtStr(
                    ("Frame " + std::to_string(f) + " does not exist in the raw data.").c_str()));
            // Nothing in the solver state has been changed yet, so a bad frame id leaves the
            // earlier measured positions in place.
            return;
        }
        if (checkIdentified && !KhGIDFrameCam::hasFrame(globIds, f)) {
            KtReportErrorStr(KtStr(("Frame " + std::to_string(f) + " is not identified.").c_str()));
            return;
        }
    }

    // One combined frame: per camera, the globs of every pose frame in pose order, with their
    // marker ids moved to the pose's markers.
    int cameraCount = 0;
    // The frames may differ in camera count; frames with 4 and 6 cameras give a combined frame
    // with 6.
    for (int i = 0; i < poseCount; ++i)
        if (const KhRDFrame* fr =
                poseFrameIds[i] > 0 ? rawFrame(capture.rawData, poseFrameIds[i]) : nullptr)
            cameraCount = std::max(cameraCount, fr->cameraCount());
    KhRDFrame combined;
    combined.number = 1;
    combined.setCameraCount(cameraCount);
    // Owns the records while the list below holds plain pointers to them. They have to stay alive
    // until the glob table is built.
    std::vector<std::unique_ptr<KhGIDFrameCam>> ownRecords;
    KtList<KhGIDFrameCam*> records;
    for (int c = 1; c <= cameraCount; ++c) {
        KhRDCamera* camera = new KhRDCamera(c);
        combined.cameras[c - 1] = camera;
        // Frame number 1 matches combined.number, and c is the one-based camera number, stored at
        // index c - 1.
        auto record = std::make_unique<KhGIDFrameCam>(1, c);
        record->flag = true;
        std::vector<short> ids;
        for (int i = 0; i < poseCount; ++i) {
            const int f = poseFrameIds[i];
            const KhRDFrame* fr = f > 0 ? rawFrame(capture.rawData, f) : nullptr;
            // A pose lacking this camera adds neither globs nor ids, which keeps the two lists
            // parallel.
            if (!fr || c > fr->cameraCount() || !fr->cameras[c - 1])
                continue;
            const KhRDCamera& raw = *fr->cameras[c - 1];
            const KhGIDFrameCam* assigned = KhGIDFrameCam::find(globIds, f, c);
            const int offset = _data->poseData[i].realMarkerOffset;
            for (int g = 0; g < raw.globs.count(); ++g) {
                camera->globs.append(raw.globs[g]);
                // Each appended glob gets exactly one id, even if it has no assignment; then the
                // id is 0, meaning no marker. Skipping the id would shift the ids of the globs
                // after it.
                int id = assigned && g < assigned->globIds.count() ? assigned->globIds[g] : 0;
                // Moves a marker id into its pose's range: id 5 in a pose with offset 40 becomes
                // 45. An id of 0 must stay 0, or an unassigned glob would turn into a marker.
                if (id > 0 && offset > 0)
                    id += offset;
                // The ids are stored as short. An id of 32760 with offset 40 gives 32800, above
                // 32767, so the glob becomes unassigned instead of wrapping to a wrong id.
                ids.push_back(id > SHRT_MAX ? 0 : static_cast<short>(id));
            }
        }
        record->globIds.resize(static_cast<int>(ids.size()));
        for (size_t k = 0; k < ids.size(); ++k)
            record->globIds[static_cast<int>(k)] = ids[k];
        records.append(record.get());
        ownRecords.push_back(std::move(record));
    }
    std::vector<KpMeasuredMarkerPoint> entries;
    for (int e = 0; e < capture.points.count(); ++e) {
        // Works on a copy, since the marker id is shifted and the source's entry must stay as it
        // is. The entry goes to the first pose that uses its frame; entries of other frames are
        // dropped.
        KpMeasuredMarkerPoint entry = capture.points[e];
        for (int i = 0; i < poseCount; ++i)
            if (poseFrameIds[i] > 0 && entry.frame == poseFrameIds[i]) {
                entry.markerId += _data->poseData[i].realMarkerOffset;
                entries.push_back(entry);
                break;
            }
    }

    // The total is clamped to 0 before the cast, because a negative int would become a huge
    // unsigned count.
    std::unique_ptr<KpGlobTable> table(KpBuildGlobTable(
        combined, records, static_cast<unsigned>(std::max(_state->counts.total, 0)), realCount));
    // Without a camera list the count is 0, so a single camera in the table is enough to stop
    // here, before rays are cast.
    const int solverCameras = capture.cameras ? capture.cameras->count() : 0;
    if (static_cast<int>(table->cameraCount(1)) > solverCameras) {
        KtReportError("There are globs in uncalibrated cameras.");
        return;
    }
    KtDArray<KpCamera*> noCameras;
    KpCastGlobRays(*table, capture.cameras ? *capture.cameras : noCameras);
    // A glob of a camera without a calibration, or one whose ray is not finite, casts no ray.
    for (unsigned c = 1; c <= table->cameraCount(1); ++c)
        for (int g = 1; g <= table->globCount(1, c); ++g) {
            KpGlob_t* glob = table->glob(1, c, g);
            // This has to run after the rays are cast and before triangulation, so that a NaN ray
            // can't spoil a marker's position. Assigning marker 0 detaches the glob.
            if (glob->markerId != 0 && (!glob->camera || !finiteRay(glob->image)))
                table->assignGlob(1, c, g, 0);
        }
    KpActivateMarkers(realCount, markers.entries, _state->variables);
    table->triangulateMarkers(1, markers.entries);

    if (KtDefaultMessageList.errorSince(mark))
        return;
    // These 3D positions come after triangulation on purpose: for the same marker they replace the
    // triangulated target, and a later entry replaces an earlier one. An entry with an id out of
    // range or a coordinate that isn't finite leaves the marker untouched.
    for (const KpMeasuredMarkerPoint& entry : entries) {
        if (entry.markerId < 1 || entry.markerId > realCount ||
            !finitePoint(entry.x, entry.y, entry.z))
            continue;
        if (KpMarker* m = markers.byId(entry.markerId))
            setMeasured(*m, entry.x, entry.y, entry.z);
    }
}

void KhapScaleManager::loadMeasuredData(const KhapCaptureSource& source, KaMotion& motion,
                                        KaFrame& scalingFrame, const KtArray<int>& poseFrameIds,
                                        bool isScalePose) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    loadMeasured(source, poseFrameIds, isScalePose, true);
    // A load that returned early for lack of a problem reports no error, so solve is still called
    // then.
    if (!KtDefaultMessageList.errorSince(mark))
        solve(motion, scalingFrame, poseFrameIds);
}

// Reuses the pose loader with the frame in the first slot only: with three poses, frame 120
// becomes 120, 0, 0. The identification check is off, so globs without ids just stay unassigned.
void KhapScaleManager::loadFrameMeasuredData(const KhapCaptureSource& source, int frame) {
    if (!_data)
        return;
    KtArray<int> ids;
    ids.resize(static_cast<int>(_data->poseData.size()));
    for (int i = 0; i < ids.count(); ++i)
        ids[i] = i == 0 ? frame : 0;
    loadMeasured(source, ids, false, false);
}

void KhapScaleManager::evaluateMeasuredFrame(const KhapCaptureSource& source, int frame,
                                             const KaFrame& values, const KaFrame* scalingFrame) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    loadFrameMeasuredData(source, frame);
    if (!KtDefaultMessageList.errorSince(mark))
        KhapEvaluateFrame(*this, values, scalingFrame);
}

void KhapScaleManager::evaluateMeasuredFrame(const KhapCaptureSource& source, int frame,
                                             const KaFrame& values, const KaFrame* scalingFrame,
                                             KtDArray<KpMarker*>& markers,
                                             KtDArray<KpMarker*>& pairMarkers) {
    evaluateMeasuredFrame(source, frame, values, scalingFrame);
    // The lists are fetched even if loading reported an error and the evaluation was skipped, so
    // callers should check the messages before using them.
    getResults(markers, pairMarkers);
}

void KhapScaleManager::evaluateMeasuredFrame(const KhapCaptureSource& source, int frame,
                                             const KaFrame& values, const KaFrame* scalingFrame,
                                             KtDArray<KpMarker*>& temps) {
    evaluateMeasuredFrame(source, frame, values, scalingFrame);
    tempMarkers(temps);
}

// Loads the frame, poses the model, picks a world point for the marker and converts it to the
// body's local frame. Both outputs are written only after the last check, so a false result leaves
// them unchanged.
bool KhapScaleManager::measureOnBody(KtPoint& local, KtPoint& world, int combinedId,
                                     const char* bodyName, const KhapCaptureSource& source,
                                     int frame, const KaFrame& values,
                                     const KaFrame* scalingFrame) {
    if (!_data || !_state)
        return false;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    loadFrameMeasuredData(source, frame);
    if (KtDefaultMessageList.errorSince(mark))
        return false;
    KpDoubleVector x = KhapValuesFromFrame(*this, values, scalingFrame);
    // The returned error is dropped. The call is made to pose the model at x, which the predicted
    // position and the conversion to local coordinates below depend on.
    KpMeanSquareError(_state->root, x, _state->variables, nullptr, _state->params.hardLimitWeight,
                      0);
    const KpMarker* m = _state->markers.byId(combinedId);
    if (!m)
        return false;
    KpPosVector point;
    if (m->type == KpMarker::kReal) {
        // Only a marker this frame measured has a target to report.
        if (m->rays.count() < 2)
            return false;
        point = m->target;
    } else if (m->type == KpMarker::kArtificial && m->partner) {
        // An artificial marker reports where the evaluation placed its partner. That position is
        // computed, not captured, so no ray count is required.
        point = m->partner->predicted;
    } else {
        return false;
    }
    if (!finitePoint(point))
        return false;
    world = toPoint(point);
    KhapWorldToUnscaledLocal(*this, local, bodyName, world, x);
    return true;
}

void KhapScaleManager::measureMarker(KtPoint& local, KtPoint& world, int markerId,
                                     const KhapCaptureSource& source, int frame,
                                     const KaFrame& values, const KaFrame* scalingFrame) {
    int combinedId = 0;
    KtStr bodyName;
    KhapMarkerBody(*this, combinedId, bodyName, markerId);
    // The lookup signals an unknown marker by leaving the body name null.
    if (bodyName.isNull()) {
        KtReportError("Could not find marker %d in the problem definition.", markerId);
        return;
    }
    // The result is ignored: a marker not measured in this frame is no error and just leaves the
    // outputs as they were.
    measureOnBody(local, world, combinedId, bodyName.chars(), source, frame, values, scalingFrame);
}

void KhapScaleManager::measureTemp(KtPoint& local, KtPoint& world, int tempId,
                                   const KhapCaptureSource& source, int frame,
                                   const KaFrame& values, const KaFrame* scalingFrame) {
    if (!_data)
        return;
    const KhScaleDefData::TempData_t* temp = nullptr;
    // The search stops at the first match, so with duplicate ids the earlier temp is used.
    for (int i = 0; i < _data->scaleDef.temps.count() && !temp; ++i)
        if (_data->scaleDef.temps[i].id == tempId)
            temp = &_data->scaleDef.temps[i];
    if (!temp) {
        KtReportError("There is no temp %d in the scale definition.", tempId);
        return;
    }
    // A separate point holds the intermediate result in the temp's own body, so local changes only
    // on success. The temp id is passed on as the combined id directly, whereas measureMarker has
    // to look its id up.
    KtPoint onBody;
    if (measureOnBody(onBody, world, tempId, temp->bodyName.chars(), source, frame, values,
                      scalingFrame))
        local = _data->unscaledProbDef.relativeBodyOffsetInverse(
            _data->unscaledBodyDef, onBody, temp->bodyName, temp->relativeBodyName);
}
