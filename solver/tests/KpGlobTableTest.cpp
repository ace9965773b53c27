// Globs, the glob table's two assignment directions, marker triangulation, coverage and the
// reprojection-weighted triangulations.
#include "solver/KpGlobTable.h"

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "CameraFixtures.h"

namespace {

// One frame with the given cameras, globs per camera and marker slots.
void makeTable(KpGlobTable& t, unsigned cameras, int globs, unsigned slots) {
    // The frame and camera counts come before setGlobCount, which addresses a frame and a camera
    // by number.
    t.setFrameCount(1);
    t.setCameraCount(cameras);
    t.setMarkerSlotCount(slots);
    t.setMarkerCount(slots);
    for (unsigned c = 1; c <= cameras; ++c)
        t.setGlobCount(1, c, globs);
}

// Every glob's markerId matches the slot entries and every assignedCount counts its entries.
void expectConsistent(KpGlobTable& t) {
    // Checks the links in both directions. Frames, cameras, globs and markers are numbered from 1,
    // while the slot arrays start at 0, hence the - 1 in each index.
    KpGlobTable::Frame_t& fr = t.frame(1);
    for (unsigned m = 1; m <= fr.markerSlotCount; ++m) {
        int count = 0;
        for (unsigned c = 1; c <= fr.cameraCount; ++c) {
            // Glob number 0 means that the marker has no glob in this camera.
            int g = fr.slots[m - 1].globOfCamera[c - 1];
            if (g != 0) {
                ++count;
                EXPECT_EQ(t.glob(1, c, g)->markerId, int(m));
            }
        }
        EXPECT_EQ(fr.slots[m - 1].assignedCount, count) << "slot " << m;
    }
    // The first pass visits only globs that some slot names. This one also finds a glob that still
    // carries a marker id after its slot has moved on to another glob.
    for (unsigned c = 1; c <= fr.cameraCount; ++c)
        for (int g = 1; g <= t.globCount(1, c); ++g) {
            int m = t.glob(1, c, g)->markerId;
            if (m != 0) {
                EXPECT_EQ(fr.slots[m - 1].globOfCamera[c - 1], g);
            }
        }
}

TEST(KpGlobTableTest, AssignmentFromTheGlobSide) {
    KpGlobTable t;
    makeTable(t, 2, 3, 5);
    // The arguments are frame, camera, glob and marker. The second call moves glob 2 from marker 3
    // to marker 4, so slot 3 must lose both its entry and its count.
    t.assignGlob(1, 1, 2, 3);
    t.assignGlob(1, 1, 2, 4);
    EXPECT_EQ(t.markerSlot(1, 3).globOfCamera[0], 0);
    EXPECT_EQ(t.markerSlot(1, 3).assignedCount, 0);
    EXPECT_EQ(t.markerSlot(1, 4).globOfCamera[0], 2);
    EXPECT_EQ(t.glob(1, 1, 2)->markerId, 4);
    // Another glob of the same camera for marker 4 replaces glob 2.
    t.assignGlob(1, 1, 1, 4);
    EXPECT_EQ(t.glob(1, 1, 2)->markerId, 0);
    EXPECT_EQ(t.markerSlot(1, 4).assignedCount, 1);
    EXPECT_EQ(t.markerSlot(1, 4).globOfCamera[0], 1);
    // Marker 0 releases the glob.
    t.assignGlob(1, 1, 1, 0);
    EXPECT_EQ(t.markerSlot(1, 4).assignedCount, 0);
    expectConsistent(t);
}

TEST(KpGlobTableTest, AssignmentFromTheMarkerSide) {
    KpGlobTable t;
    makeTable(t, 2, 3, 5);
    t.setMarkerGlob(1, 2, 3, 1);
    t.setMarkerGlob(1, 2, 3, 1); // the same again changes nothing
    EXPECT_EQ(t.markerSlot(1, 1).assignedCount, 1);
    t.setMarkerGlob(1, 2, 3, 2); // the glob moves to marker 2
    EXPECT_EQ(t.markerSlot(1, 1).assignedCount, 0);
    EXPECT_EQ(t.markerSlot(1, 2).globOfCamera[1], 3);
    // Glob 0 clears the marker's entry for camera 2, and the glob that was there must lose its
    // marker id as well.
    t.setMarkerGlob(1, 2, 0, 2);
    EXPECT_EQ(t.markerSlot(1, 2).assignedCount, 0);
    EXPECT_EQ(t.glob(1, 2, 3)->markerId, 0);
    expectConsistent(t);
}

TEST(KpGlobTableTest, RandomAssignmentsFromBothSidesStayConsistent) {
    // The fixed seed repeats the same sequence of steps, so a failure can be reproduced.
    std::mt19937 gen(5);
    KpGlobTable t;
    makeTable(t, 4, 6, 7);
    for (int step = 0; step < 2000; ++step) {
        unsigned c = 1 + gen() % 4;
        int g = int(gen() % 7); // 0 only used from the marker side
        // Marker 0 releases a glob from the glob side; from the marker side it names no slot and
        // the step is skipped.
        int m = int(gen() % 8);
        if (gen() % 2) {
            if (g != 0)
                t.assignGlob(1, c, g, m);
        } else if (m != 0) {
            t.setMarkerGlob(1, c, g, m);
        }
        // The full check runs every hundred steps, which narrows a broken link down to the steps
        // since the last check.
        if (step % 100 == 0) {
            expectConsistent(t);
            if (step == 1000) { // resizing keeps the invariant too
                // Dropping camera 4 must also take its globs out of the slots' counts. Its six
                // globs are then set up again, because the following steps keep addressing them.
                t.setCameraCount(3);
                t.setCameraCount(4);
                t.setGlobCount(1, 4, 6);
            }
        }
    }
    expectConsistent(t);
}

TEST(KpGlobTableTest, CoverageCountsValidAssignedGlobs) {
    KpGlobTable t;
    makeTable(t, 2, 2, 2);
    t.assignGlob(1, 1, 1, 1);
    t.assignGlob(1, 2, 2, 2);
    // The -1 shows that the value for the frame is really written.
    double out[1] = {-1};
    // Two of four possible assignments are made, hence 0.5. An invalid glob stays assigned but no
    // longer counts, which leaves 0.25.
    EXPECT_DOUBLE_EQ(t.coverage(1, 1, out), 0.5);
    EXPECT_DOUBLE_EQ(out[0], 0.5);
    t.glob(1, 2, 2)->valid = 0;
    EXPECT_DOUBLE_EQ(t.coverage(1, 1, out), 0.25);
    // The range from frame 2 to frame 1 is empty and gives 0 instead of a division by zero.
    EXPECT_EQ(t.coverage(2, 1, out), 0.0);
}

TEST(KpGlobTest, StatesRaysAndReport) {
    KpGlob_t g;
    EXPECT_EQ(g.valid, 1);
    EXPECT_EQ(g.camera, nullptr);
    EXPECT_EQ(g.image.direction.x, 1.0);
    double l[11];
    pinholeDlt(KpPosVector(0, -5, 1), KpPosVector(0, 0, 1), 700.0, l);
    KpCamera cam(l, KhLensDistortion());
    // Made from a camera and a world point: the glob's ray must pass through that point, so the
    // foot of the point on the ray is the point itself.
    KpGlob_t seen(&cam, KpPosVector(0.2, 0.1, 1.3));
    KpPosVector foot = KpFootOnRay(seen.image, KpPosVector(0.2, 0.1, 1.3));
    EXPECT_NEAR((foot - KpPosVector(0.2, 0.1, 1.3)).length(), 0.0, 1e-9);
    // Moving changes the current position only; the initial one is kept so that reset can return
    // to it.
    seen.moveTo(100, 100);
    EXPECT_EQ(seen.x, 100.0);
    EXPECT_NE(seen.initialX, 100.0);
    seen.reset();
    EXPECT_EQ(seen.x, seen.initialX);
    g.set(&cam, 12, 300, 200, 2.5);
    EXPECT_EQ(g.image.weight, 2.5);
    g.set(&cam, 12, 300, 200); // with a camera the weight stays
    EXPECT_EQ(g.image.weight, 2.5);
    g.setInvalid(&cam, 1, 3, 4, 1.0);
    EXPECT_EQ(g.valid, 0);
    std::ostringstream os;
    KpGlob_t plain;
    plain.set(7, 1.5, 2.0);
    plain.printOn(os);
    // Searching backwards from position 0 tests for a prefix, which leaves out the pointer text at
    // the end, as that differs from run to run.
    EXPECT_EQ(os.str().rfind("id: 0  x: 1.5  y: 2  num pixels: 7  camera ptr: ", 0), 0u);
}

struct Rig {
    // Globs keep plain pointers to these cameras, so the rig must outlive every use of the table.
    std::vector<std::unique_ptr<KpCamera>> cameras;
    Rig() {
        const KpPosVector focal[4] = {{4, 0, 1}, {0, 4, 1.5}, {-4, 0.5, 2}, {0, -4, 0.5}};
        for (const KpPosVector& f : focal) {
            double l[11];
            pinholeDlt(f, KpPosVector(0, 0, 1), 800.0, l);
            cameras.push_back(std::make_unique<KpCamera>(l, KhLensDistortion()));
        }
    }
};

TEST(KpGlobTableTest, TriangulatesMarkersFromTheirAssignedGlobs) {
    Rig rig;
    const KpPosVector truth(0.1, -0.2, 1.1);
    KpGlobTable t;
    makeTable(t, 4, 1, 3);
    for (unsigned c = 1; c <= 4; ++c) {
        double x, y;
        rig.cameras[c - 1]->project(truth, x, y);
        // Every camera's glob is an image of the same point, including camera 4, whose glob goes
        // to another marker below.
        t.glob(1, c, 1)->set(rig.cameras[c - 1].get(), 5, x, y);
    }
    // Marker 1 seen by cameras 1..3, marker 2 by camera 4 alone, marker 3 by none.
    for (unsigned c = 1; c <= 3; ++c)
        t.assignGlob(1, c, 1, 1);
    t.assignGlob(1, 4, 1, 2);
    KpMarker m1(1, 0, KpPosVector(0, 0, 0), nullptr), m2(2, 0, KpPosVector(0, 0, 0), nullptr),
        m3(3, 0, KpPosVector(0, 0, 0), nullptr);
    // The weight of 3 must not show up in rayWeights, which are expected to be 1 for each ray.
    m1.weight = 3.0;
    // Marker 2 gets a single ray, which fixes no point, so this target has to survive.
    m2.target = KpPosVector(9, 9, 9);
    // Leftover rays from an earlier use: a marker without globs must end with empty arrays, not
    // with old entries.
    m3.rays.resize(2);
    m3.rayWeights.resize(2);
    KpMarker* markers[3] = {&m1, &m2, &m3};
    EXPECT_EQ(t.triangulateMarkersWeighted(1, markers), 0);
    EXPECT_NEAR((m1.target - truth).length(), 0.0, 1e-9);
    ASSERT_EQ(m1.rays.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(m1.rayWeights[i], 1.0);
    ASSERT_EQ(m2.rays.count(), 1);
    EXPECT_EQ(m2.target.x, 9.0);
    EXPECT_EQ(m3.rays.count(), 0);
    EXPECT_EQ(m3.rayWeights.count(), 0);
    EXPECT_EQ(m3.rayPoints.count(), 0);

    // Reprojection-weighted forms recover the same point.
    KpPosVector p;
    ASSERT_TRUE(KpGlobTriangulate(p, *t.glob(1, 1, 1), *t.glob(1, 2, 1)));
    EXPECT_NEAR((p - truth).length(), 0.0, 1e-9);
    ASSERT_TRUE(KpGlobTriangulate(p, *t.glob(1, 1, 1), *t.glob(1, 2, 1), *t.glob(1, 3, 1)));
    EXPECT_NEAR((p - truth).length(), 0.0, 1e-9);
    // The fourth glob belongs to marker 2 in the table, but these functions look at the globs
    // alone, and its ray passes through the same point.
    ASSERT_TRUE(KpGlobTriangulate(p, *t.glob(1, 1, 1), *t.glob(1, 2, 1), *t.glob(1, 3, 1),
                                  *t.glob(1, 4, 1)));
    EXPECT_NEAR((p - truth).length(), 0.0, 1e-9);
    EXPECT_TRUE(std::isfinite(p.x));
}

TEST(KpGlobTableTest, ParallelRaysLeaveTheTargetAlone) {
    KpGlobTable t;
    makeTable(t, 2, 1, 1);
    for (unsigned c = 1; c <= 2; ++c) {
        KpGlob_t* g = t.glob(1, c, 1); // no camera: both rays along x
        // The rays run along x at y = 1 and y = 2, so they are parallel and never meet.
        g->image.origin = KpPosVector(0, double(c), 0);
        t.assignGlob(1, c, 1, 1);
    }
    KpMarker m(1, 0, KpPosVector(0, 0, 0), nullptr);
    m.target = KpPosVector(1, 2, 3);
    KpMarker* markers[1] = {&m};
    t.triangulateMarkers(1, markers);
    EXPECT_EQ(m.target.x, 1.0);
    EXPECT_EQ(m.target.z, 3.0);
    // The rays are collected even though no point comes out of them.
    EXPECT_EQ(m.rays.count(), 2);
    KpPosVector p(5, 5, 5);
    // Failure is reported by the return value, and p keeps what it held before.
    EXPECT_FALSE(KpGlobTriangulate(p, *t.glob(1, 1, 1), *t.glob(1, 2, 1)));
    EXPECT_EQ(p.x, 5.0);
}

} // namespace
