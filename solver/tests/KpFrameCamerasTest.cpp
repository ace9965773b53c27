// Cameras from a calibration, glob tables from a raw frame with glob ids, ray casting and
// triangulation from image points.
#include "solver/KpFrameCameras.h"

#include <cmath>

#include <gtest/gtest.h>

#include "CameraFixtures.h"

namespace {

// Each focal point is about 4 units from the common aim point, in a clearly different direction,
// so the rays cross at wide angles and triangulation is well conditioned.
const KpPosVector kFocal[3] = {{4, 0, 1}, {0, 4, 1.5}, {-4, 0.5, 2}};

// A calibration of three pinhole cameras aimed at (0, 0, 1), all calibrated.
KhCalibrationData rigCalibration() {
    KhCalibrationData cal;
    cal.setNumCameras(3);
    for (int i = 0; i < 3; ++i) {
        double l[11];
        pinholeDlt(kFocal[i], KpPosVector(0, 0, 1), 800.0, l);
        // The table is indexed by parameter first and camera second. The parameters are narrowed
        // to float here, which is why later comparisons allow errors of about 1e-3 or 1e-4.
        for (int k = 0; k < 11; ++k)
            cal.dlt[k][i] = float(l[k]);
        cal.calibrated[i] = 1;
    }
    return cal;
}

TEST(KpFrameCamerasTest, CamerasFromTheCalibration) {
    KhCalibrationData cal = rigCalibration();
    KtDArray<KpCamera*> cameras;
    KpCalibrationCameras(cameras, cal);
    ASSERT_EQ(cameras.count(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(cameras[i], nullptr);
        EXPECT_NEAR((cameras[i]->focalPoint - kFocal[i]).length(), 0.0, 1e-3);
    }
    // The array holds plain pointers that the caller must release through this call, which also
    // empties it.
    KpDeleteCameras(cameras);
    EXPECT_EQ(cameras.count(), 0);
    // Parameters that are all zero describe no camera, and the result is null instead of an
    // object.
    const double zero[11] = {};
    EXPECT_EQ(KpCameraFromDlt(zero, KhLensDistortion()), nullptr);
    cal.setK(1, 1e-6f);
    EXPECT_EQ(KpCalibrationLens(cal, 1).k1, 1e-6f);
}

TEST(KpFrameCamerasTest, FrameSetsCoverTheirFramesAndTheLastOneTheRest) {
    KhCalibrationData cal = rigCalibration();
    for (int s = 0; s < 2; ++s) {
        double l[11];
        // The two sets differ only in the height of the focal point, 1 for the first and 2 for the
        // second, so the z coordinate tells which set a frame uses.
        pinholeDlt(KpPosVector(4, 0, 1.0 + s), KpPosVector(0, 0, 1), 800.0, l);
        KtDArray<float> set;
        for (int k = 0; k < 11; ++k)
            set.append(float(l[k]));
        cal.frames[0].append(set);
    }
    KtDArray<KtDArray<KpCamera*>> tables;
    KtDArray<KpCamera*> created;
    // Five frames but only two sets: frame 0 takes the first, frames 1 to 4 share the second.
    KpBuildFrameCameras(tables, created, cal, 5);
    ASSERT_EQ(tables.count(), 5);
    EXPECT_EQ(created.count(), 4); // two frame sets for camera 1, one camera each for 2 and 3
    EXPECT_NEAR(tables[0][0]->focalPoint.z, 1.0, 1e-3);
    for (int j = 1; j < 5; ++j) {
        // Equal pointers, not just equal cameras: several table entries share one object. Deleting
        // through the tables would free it more than once, so created lists each camera a single
        // time for the release.
        EXPECT_EQ(tables[j][0], tables[1][0]);
        EXPECT_EQ(tables[j][1], tables[0][1]);
    }
    EXPECT_NEAR(tables[1][0]->focalPoint.z, 2.0, 1e-3);
    KpReleaseFrameCameras(tables, created);
    EXPECT_EQ(tables.count(), 0);
    EXPECT_EQ(created.count(), 0);
}

TEST(KpFrameCamerasTest, GlobTableFromARawFrameTriangulatesMarkers) {
    KhCalibrationData cal = rigCalibration();
    KtDArray<KpCamera*> cameras;
    KpCalibrationCameras(cameras, cal);
    const KpPosVector truth[2] = {{0.1, 0.2, 1.0}, {-0.2, 0.0, 1.3}};
    KhRDFrame frame;
    frame.number = 1;
    KtList<KhGIDFrameCam*> records;
    KhGIDFrameCam gids[3];
    for (int c = 1; c <= 3; ++c) {
        KhRDCamera* raw = new KhRDCamera;
        raw->number = c;
        for (int k = 0; k < 3; ++k) {
            KhRDGlob g;
            // The counts 10, 11 and 12 mark the three globs, so the table checks below can tell
            // which raw glob was copied.
            g.pixelCount = 10 + k;
            double x = 100, y = 100;
            // Only the first two globs are images of real points; the third stays at (100, 100).
            if (k < 2)
                cameras[c - 1]->project(truth[k], x, y);
            g.x = float(x);
            g.y = float(y);
            raw->globs.append(g);
        }
        frame.cameras.append(raw);
        gids[c - 1] = KhGIDFrameCam(1, c);
        // One id per glob in glob order: the first belongs to marker 1, the other two end up
        // unassigned.
        KtList<int> ids;
        ids.append(1);
        ids.append(11); // above the highest marker id: left unassigned
        ids.append(0);
        gids[c - 1].setGlobIds(ids);
        // The list holds addresses of the local array, which must outlive the table's
        // construction.
        records.append(&gids[c - 1]);
    }
    KhGIDFrameCam stray(1, 9); // a camera the frame does not have
    records.append(&stray);
    // The last argument, 10, becomes markerCount and is the limit that id 11 exceeds.
    std::unique_ptr<KpGlobTable> table = KpBuildGlobTable(frame, records, 12, 10);
    ASSERT_EQ(table->cameraCount(1), 3u);
    EXPECT_EQ(table->frame(1).markerCount, 10u);
    for (unsigned c = 1; c <= 3; ++c) {
        EXPECT_EQ(table->globCount(1, c), 3);
        EXPECT_EQ(table->glob(1, c, 1)->markerId, 1);
        EXPECT_EQ(table->glob(1, c, 2)->markerId, 0);
        EXPECT_EQ(table->glob(1, c, 3)->markerId, 0);
        // The glob of id 11 keeps the empty state; the unassigned glob of id 0 is filled.
        EXPECT_EQ(table->glob(1, c, 2)->pixelCount, 0);
        EXPECT_EQ(table->glob(1, c, 2)->x, 0.0);
        EXPECT_EQ(table->glob(1, c, 2)->y, 0.0);
        EXPECT_EQ(table->glob(1, c, 3)->pixelCount, 12);
    }
    // Triangulation works on the globs' rays, so they must be cast first.
    KpCastGlobRays(*table, cameras);
    KpMarker m1(1, 0, KpPosVector(0, 0, 0), nullptr);
    // One pointer per marker, with marker 1 at index 0; the nine others are null and have no globs
    // assigned.
    KpMarker* markers[10] = {&m1};
    table->triangulateMarkers(1, markers);
    EXPECT_NEAR((m1.target - truth[0]).length(), 0.0, 1e-4);

    // A missing camera casts no ray: its globs keep the camera-less ray.
    KtDArray<KpCamera*> partial;
    partial.append(cameras[0]);
    // The table already holds rays from all three cameras, so the x direction found on camera 3
    // shows that this second cast resets such globs rather than skipping them.
    KpCastGlobRays(*table, partial);
    EXPECT_EQ(table->glob(1, 3, 1)->camera, nullptr);
    EXPECT_EQ(table->glob(1, 3, 1)->image.direction.x, 1.0);
    KpCastGlobRaysFromCalibration(*table, cal);
    EXPECT_EQ(table->glob(1, 1, 1)->camera, nullptr); // no pointer to a deleted camera remains
    KpDeleteCameras(cameras);
}

TEST(KpFrameCamerasTest, TriangulationFromImagePoints) {
    KhCalibrationData cal = rigCalibration();
    KtDArray<KpCamera*> cameras;
    KpCalibrationCameras(cameras, cal);
    const KpPosVector truth(0.15, -0.1, 1.2);
    float points[6];
    for (int i = 0; i < 3; ++i) {
        double x, y;
        cameras[i]->project(truth, x, y);
        // Points are stored as x, y pairs: camera i at 2i and 2i + 1.
        points[2 * i] = float(x);
        points[2 * i + 1] = float(y);
    }
    // One flag per camera, where nonzero means that its point takes part.
    const int all[3] = {1, 1, 1}, one[3] = {0, 1, 0};
    KpPosVector p(9, 9, 9);
    // A single ray fixes no point: the result is 0 and p keeps its 9s. A return of 0 therefore
    // does not prove that p was written.
    EXPECT_EQ(KpTriangulateCameras(points, one, cameras, p), 0.0f);
    EXPECT_EQ(p.x, 9.0);
    EXPECT_LT(KpTriangulateCameras(points, all, cameras, p), 1e-3f);
    EXPECT_NEAR((p - truth).length(), 0.0, 1e-3);
    p = KpPosVector(9, 9, 9);
    EXPECT_LT(KpTriangulateCalibrated(points, all, cal, p), 1e-3f);
    EXPECT_NEAR((p - truth).length(), 0.0, 1e-3);
    // The flags in all still select three cameras; the calibration alone reduces them to one. This
    // form reports that with -1, unlike the 0 from KpTriangulateCameras.
    cal.calibrated[0] = 0;
    cal.calibrated[2] = 0; // one calibrated camera left: no point
    p = KpPosVector(9, 9, 9);
    EXPECT_EQ(KpTriangulateCalibrated(points, all, cal, p), -1.0f);
    EXPECT_EQ(p.x, 9.0);

    KtDArray<KpImage_t> rays;
    KpImage_t a, b;
    // The first ray is the x axis, the second the line x = 2 along y. They meet at (2, 0, 0), so
    // the residual is 0.
    a.origin = KpPosVector(0, 0, 0);
    a.direction = KpPosVector(1, 0, 0);
    b.origin = KpPosVector(2, -1, 0);
    b.direction = KpPosVector(0, 1, 0);
    rays.append(a);
    rays.append(b);
    EXPECT_EQ(KpTriangulate(2, rays, p), 0.0f);
    EXPECT_NEAR((p - KpPosVector(2, 0, 0)).length(), 0.0, 1e-15);
    EXPECT_EQ(KpTriangulate(0, rays, p), 0.0f);
    // Both lines now run along x, one unit apart, so no single point is closest to both; p must
    // stay untouched.
    rays[1].direction = KpPosVector(-1, 0, 0); // parallel
    p = KpPosVector(9, 9, 9);
    EXPECT_EQ(KpTriangulate(2, rays, p), -1.0f);
    EXPECT_EQ(p.x, 9.0);
    KpDeleteCameras(cameras);
}

} // namespace
