// Calibrated cameras, glob tables from raw frames and triangulation from image points.
#include "KpFrameCameras.h"

#include <cmath>

// Eleven zeros are turned away before a camera is built; any other set is built first and deleted
// again if the camera reports itself invalid. The caller owns the result.
KpCamera* KpCameraFromDlt(const double l[11], const KhLensDistortion& lens) {
    bool allZero = true;
    for (int k = 0; k < 11; ++k)
        allZero = allZero && l[k] == 0.0;
    if (allZero)
        return nullptr;
    KpCamera* camera = new KpCamera(l, lens);
    if (!camera->isValid()) {
        delete camera;
        return nullptr;
    }
    return camera;
}

KpCamera* KpCameraFromDltFloats(const KtDArray<float>& l, const KhLensDistortion& lens) {
    if (l.count() < 11)
        return nullptr;
    double d[11];
    for (int k = 0; k < 11; ++k)
        d[k] = l[k];
    return KpCameraFromDlt(d, lens);
}

KhLensDistortion KpCalibrationLens(const KhCalibrationData& cal, int i) {
    // Only the upper end is tested here, so i must not be negative; both calibration camera
    // functions check that before they call.
    if (i >= cal.extraParameters.count())
        return KhLensDistortion();
    const KhCalibrationData::ExtraParameters& e = cal.extraParameters[i];
    return e.k != 0.0f ? KhLensDistortion(e.k) : e.distortion;
}

KpCamera* KpCalibrationCamera(const KhCalibrationData& cal, int i) {
    double d[11];
    for (int k = 0; k < 11; ++k) {
        // Each of the eleven coefficient arrays has its own length, so the index is tested against
        // every one.
        if (i < 0 || i >= cal.dlt[k].count())
            return nullptr;
        d[k] = cal.dlt[k][i];
    }
    return KpCameraFromDlt(d, KpCalibrationLens(cal, i));
}

KpCamera* KpCalibrationFrameCamera(const KhCalibrationData& cal, int i, int frame) {
    // Frames count from 1: frame 1 reads element 0, and a frame past the stored sets gives null.
    if (i < 0 || i >= cal.frames.count() || frame < 1 || frame > cal.frames[i].count())
        return nullptr;
    return KpCameraFromDltFloats(cal.frames[i][frame - 1], KpCalibrationLens(cal, i));
}

// Entry i belongs to camera i and is null where the calibration yields none, so positions stay
// aligned. Pointers already in out are overwritten, not deleted; release them first with
// KpDeleteCameras.
void KpCalibrationCameras(KtDArray<KpCamera*>& out, const KhCalibrationData& cal) {
    out.resize(cal.numCameras);
    for (int i = 0; i < cal.numCameras; ++i)
        out[i] = KpCalibrationCamera(cal, i);
}

void KpDeleteCamera(KpCamera*& camera) {
    delete camera;
    camera = nullptr;
}

void KpDeleteCameras(KtDArray<KpCamera*>& cameras) {
    for (int i = 0; i < cameras.count(); ++i)
        KpDeleteCamera(cameras[i]);
    cameras.resize(0);
}

// tables is indexed by frame, then camera, both from 0. One camera object may fill many cells, so
// created lists each object once for deletion. It is appended to, so call KpReleaseFrameCameras
// before a rebuild.
void KpBuildFrameCameras(KtDArray<KtDArray<KpCamera*>>& tables, KtDArray<KpCamera*>& created,
                         const KhCalibrationData& cal, int frameCount) {
    if (frameCount < 0)
        frameCount = 0;
    tables.resize(frameCount);
    for (int j = 0; j < frameCount; ++j) {
        int old = tables[j].count();
        tables[j].resize(cal.numCameras);
        for (int i = old; i < cal.numCameras; ++i)
            tables[j][i] = nullptr;
    }
    for (int i = 0; i < cal.numCameras; ++i) {
        int sets = i < cal.frames.count() ? cal.frames[i].count() : 0;
        if (sets == 0) {
            KpCamera* camera = KpCalibrationCamera(cal, i);
            if (camera)
                created.append(camera);
            for (int j = 0; j < frameCount; ++j)
                tables[j][i] = camera;
            continue;
        }
        // Frames beyond the stored sets repeat the result of the last set: with 3 sets and 5
        // frames, frames 3 and 4 share the camera of frame 2. A set that yields no camera puts
        // null in its frame, not the previous camera.
        KpCamera* last = nullptr;
        for (int j = 0; j < frameCount; ++j) {
            if (j < sets) {
                last = KpCameraFromDltFloats(cal.frames[i][j], KpCalibrationLens(cal, i));
                if (last)
                    created.append(last);
            }
            tables[j][i] = last;
        }
    }
}

void KpReleaseFrameCameras(KtDArray<KtDArray<KpCamera*>>& tables, KtDArray<KpCamera*>& created) {
    // Deleting through the tables would free a shared camera more than once.
    KpDeleteCameras(created);
    tables.resize(0);
}

std::unique_ptr<KpGlobTable> KpBuildGlobTable(const KhRDFrame& frame,
                                              const KtList<KhGIDFrameCam*>& records,
                                              unsigned markerSlotCount, int highestMarkerId) {
    auto table = std::make_unique<KpGlobTable>();
    // Counts go in from the outside inwards: the frame must exist before cameras and slots can be
    // sized, and the cameras before setGlobCount below.
    table->setFrameCount(1);
    int cameraCount = frame.cameraCount();
    table->setCameraCount(unsigned(cameraCount));
    table->setMarkerSlotCount(markerSlotCount);
    int m = highestMarkerId;
    if (m > int(markerSlotCount))
        m = int(markerSlotCount); // ids beyond the slots have nowhere to go
    table->setMarkerCount(unsigned(m > 0 ? m : 0));
    int n = records.count();
    KtDLListReadCursor cursor(records);
    for (int r = 0; r < n && !cursor.atEnd(); ++r, cursor.next()) {
        const KhGIDFrameCam* rec = *static_cast<KhGIDFrameCam* const*>(cursor.data());
        if (!rec)
            continue;
        int c = rec->camera;
        if (c < 1 || c > cameraCount || !frame.cameras[c - 1])
            continue;
        const KhRDCamera& raw = *frame.cameras[c - 1];
        int globs = raw.globs.count();
        table->setGlobCount(1, unsigned(c), globs);
        for (int k = 1; k <= globs; ++k) {
            // A glob without an entry in the id list counts as unassigned, id 0.
            int id = k <= rec->globIds.count() ? rec->globIds[k - 1] : 0;
            // A glob of an id beyond the markers keeps the empty state (no pixels at 0, 0).
            if (id > m)
                continue;
            const KhRDGlob& g = raw.globs[k - 1];
            // set clears the glob's marker id, so it has to come before assignGlob. When two globs
            // of a camera carry the same id, the later one keeps the marker.
            table->glob(1, unsigned(c), k)->set(g.pixelCount, double(g.x), double(g.y));
            if (id >= 1)
                table->assignGlob(1, unsigned(c), k, id);
        }
    }
    return table;
}

void KpCastGlobRays(KpGlobTable& table, const KtDArray<KpCamera*>& cameras) {
    if (table.frameCount < 1)
        return;
    KpGlobTable::Frame_t& fr = table.frame(1);
    for (unsigned c = 1; c <= fr.cameraCount; ++c) {
        KpCamera* camera = int(c) <= cameras.count() ? cameras[int(c) - 1] : nullptr;
        for (int g = 1; g <= table.globCount(1, c); ++g)
            table.glob(1, c, g)->setCamera(camera);
    }
}

void KpCastGlobRaysFromCalibration(KpGlobTable& table, const KhCalibrationData& cal) {
    KtDArray<KpCamera*> cameras;
    KpCalibrationCameras(cameras, cal);
    // The rays are stored in the globs and outlive the cameras. The pointers are cleared directly
    // below because setCamera(nullptr) would replace each ray with the default one.
    KpCastGlobRays(table, cameras);
    // The globs must not keep pointers to the cameras deleted here.
    if (table.frameCount >= 1)
        for (unsigned c = 1; c <= table.cameraCount(1); ++c)
            for (int g = 1; g <= table.globCount(1, c); ++g)
                table.glob(1, c, g)->camera = nullptr;
    KpDeleteCameras(cameras);
}

float KpTriangulate(int n, const KtArray<KpImage_t>& rays, KpPosVector& out) {
    if (n <= 0)
        return 0.0f;
    if (n > rays.count())
        return -1.0f;
    KpPosVector p;
    // The nearest point goes to a local first, so out changes only on success.
    if (!KpClosestPoint(p, rays.items(), n))
        return -1.0f;
    out = p;
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        double d = KpRayDistanceSquared(rays[i], p);
        if (d > worst)
            worst = d;
    }
    // Squares are compared and one root is taken at the end: squared distances 4 and 9 return 3.
    return float(std::sqrt(worst));
}

float KpTriangulateCalibrated(const float* points, const int* mask, const KhCalibrationData& cal,
                              KpPosVector& out) {
    KtDArray<KpImage_t> rays;
    for (int i = 0; i < cal.numCameras; ++i) {
        if (!mask[i] || i >= cal.calibrated.count() || !cal.cameraFlag(i))
            continue;
        double d[11];
        bool complete = true;
        for (int k = 0; k < 11; ++k) {
            // Once one array is too short, complete stays false and no later array is read; the
            // filler zeros never reach a camera.
            complete = complete && i < cal.dlt[k].count();
            d[k] = complete ? cal.dlt[k][i] : 0.0;
        }
        if (!complete)
            continue;
        KhLensDistortion lens = i < cal.extraParameters.count() ? cal.extraParameters[i].distortion
                                                                : KhLensDistortion();
        KpCamera camera(d, lens);
        if (!camera.isValid())
            continue;
        rays.append(camera.castRay(points[2 * i], points[2 * i + 1]));
    }
    return KpTriangulate(rays.count(), rays, out);
}

float KpTriangulateCameras(const float* points, const int* mask, const KtDArray<KpCamera*>& cameras,
                           KpPosVector& out) {
    int selected = 0;
    // The mask alone is counted, so a selected camera that is null still counts towards the two;
    // it just adds no ray below.
    for (int k = 0; k < cameras.count(); ++k)
        selected += mask[k] != 0;
    if (selected < 2)
        return 0.0f;
    KtDArray<KpImage_t> rays;
    for (int k = 0; k < cameras.count(); ++k)
        if (mask[k] && cameras[k])
            rays.append(cameras[k]->castRay(points[2 * k], points[2 * k + 1]));
    return KpTriangulate(rays.count(), rays, out);
}
