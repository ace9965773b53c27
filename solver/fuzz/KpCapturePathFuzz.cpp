// Fuzzing the 2D capture path: the input holds a camera calibration file, a raw data file and a
// glob-id file, separated by NUL bytes. The calibration's cameras (also per frame), the first
// raw frame and its glob ids become a glob table whose rays are cast and whose markers are
// triangulated, from the cameras and from the calibration. Nothing may crash or hang, and no
// target or triangulated point may be anything but a finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/KhCalibrationFileData.h"
#include "capture/KhGIDFrameCam.h"
#include "capture/KhRDReader.h"
#include "solver/KpFrameCameras.h"
#include "solver/KpGlobTable.h"
#include "solver/KpMarker.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "capture path fuzz: %s\n", what);
    abort();
}

bool finite(const KpPosVector& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Triangulates every marker from the table and checks what each one was given.
void triangulate(KpGlobTable& table, std::vector<std::unique_ptr<KpMarker>>& markers) {
    std::vector<KpMarker*> pointers;
    for (auto& m : markers) {
        m->target = KpPosVector(0, 0, 0);
        pointers.push_back(m.get());
    }
    table.triangulateMarkers(1, pointers.data());
    for (auto& m : markers) {
        if (!finite(m->target))
            fail("a marker's target is not finite");
        if (m->rays.count() != table.markerSlot(1, unsigned(m->id)).assignedCount)
            fail("a marker's ray count differs from its assigned globs");
        KpPosVector p(0, 0, 0);
        KtDArray<KpImage_t> rays;
        for (int k = 0; k < m->rays.count(); ++k)
            rays.append(m->rays[k]);
        KpTriangulate(rays.count(), rays, p);
        if (!finite(p))
            fail("a triangulated point is not finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    std::string calibrationText = fuzzSection(text, at);
    std::string rawText = fuzzSection(text, at);
    std::string idsText = fuzzSection(text, at);

    KhCalibrationFileData file;
    {
        std::istringstream is(calibrationText);
        file.read(is);
    }
    KhCalibrationData cal(file);
    KtDArray<KpCamera*> cameras;
    KpCalibrationCameras(cameras, cal);
    {
        KtDArray<KtDArray<KpCamera*>> tables;
        KtDArray<KpCamera*> created;
        KpBuildFrameCameras(tables, created, cal, 3);
        KpReleaseFrameCameras(tables, created);
    }

    KhRDFrame frame;
    {
        std::istringstream is(rawText);
        KhRDReader reader(is);
        if (reader.frameCount > 0)
            reader.readNextFrame(frame);
    }
    KhGIDRecords records;
    {
        std::istringstream is(idsText);
        KhGIDFrameCam::readAll(is, records);
    }
    KtList<KhGIDFrameCam*> ofFrame;
    KhGIDFrameCam::recordsOfFrame(records, frame.number, ofFrame);

    // One more slot than the highest id but one, so that some ids lie beyond the markers.
    int highest = KhGIDFrameCam::maxGlobIdOf(records);
    if (highest > 63)
        highest = 63;
    const unsigned slots = unsigned(highest + 1);
    std::unique_ptr<KpGlobTable> table(KpBuildGlobTable(frame, ofFrame, slots, highest));
    if (int(table->cameraCount(1)) != frame.cameraCount())
        fail("the table's camera count differs from the frame's");
    std::vector<std::unique_ptr<KpMarker>> markers;
    for (unsigned id = 1; id <= table->frame(1).markerCount; ++id)
        markers.push_back(
            std::make_unique<KpMarker>(int(id), KpMarker::kReal, KpPosVector(0, 0, 0), nullptr));

    KpCastGlobRays(*table, cameras);
    triangulate(*table, markers);
    KpCastGlobRaysFromCalibration(*table, cal);
    triangulate(*table, markers);

    // Each camera's first glob as image points of the calibrated cameras.
    const int n = cal.numCameras;
    std::vector<float> points(2 * size_t(n > 0 ? n : 0), 0.0f);
    std::vector<int> mask(size_t(n > 0 ? n : 0), 0);
    for (int c = 1; c <= n && c <= frame.cameraCount(); ++c)
        if (frame.cameras[c - 1] && frame.cameras[c - 1]->globs.count() > 0) {
            points[2 * size_t(c - 1)] = frame.cameras[c - 1]->globs[0].x;
            points[2 * size_t(c - 1) + 1] = frame.cameras[c - 1]->globs[0].y;
            mask[size_t(c - 1)] = 1;
        }
    if (n > 0) {
        KpPosVector p(0, 0, 0);
        KpTriangulateCalibrated(points.data(), mask.data(), cal, p);
        if (!finite(p))
            fail("a calibrated triangulation is not finite");
        KpTriangulateCameras(points.data(), mask.data(), cameras, p);
        if (!finite(p))
            fail("a camera triangulation is not finite");
    }

    markers.clear();
    table.reset();
    KpDeleteCameras(cameras);
    KhGIDFrameCam::clearAll(records);
    KtDefaultMessageList.clear();
    return 0;
}
