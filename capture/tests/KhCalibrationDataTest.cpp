// Camera calibrations: the DLT matrix and its sign, camera vectors, projection and rays, the
// visibility test, the operations that set or change a camera, frames and the file round trip.
#include "capture/KhCalibrationData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "CalibrationTestUtil.h"
#include "capture/KhCalibrationFileData.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

using namespace capturetest;

namespace {

// A tolerance of 0 asks for equal coordinates, which the camera copy test relies on.
void expectPointNear(const KtPoint& a, const KtPoint& b, float tolerance, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Normalises the direction, takes the part of p - origin along it away and returns the length of
// the rest. The direction may have any length but zero: a zero one divides 0 by 0, and the
// resulting NaN fails the caller's less-than check.
float distanceToLine(const KtPoint& p, const KtPoint& origin, const KtPoint& direction) {
    const KtPoint d(p.x - origin.x, p.y - origin.y, p.z - origin.z);
    const float len = direction.length();
    const KtPoint u(direction.x / len, direction.y / len, direction.z / len);
    const float along = d.x * u.x + d.y * u.y + d.z * u.z;
    const KtPoint off(d.x - along * u.x, d.y - along * u.y, d.z - along * u.z);
    return off.length();
}

// With these eleven values the depth term is 0.1 * z + 1 and the image offsets from the centre are
// x and y divided by it, so expected results can be worked out by hand.
KhCalibrationData simpleCamera() {
    KhCalibrationData c;
    c.setNumCameras(1);
    setDlt(c, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f});
    return c;
}

TEST(KhCalibrationData, ProjectsThroughTheDlt) {
    KhCalibrationData c = simpleCamera();
    float u, v;
    // At z = 0 the divisor is 1, so the offsets are 10 and 20. They count from the centre at 256,
    // and v grows downwards: u = 256 + 10 and v = 256 - 20.
    c.projectToImage(0, KtPoint(10, 20, 0), u, v);
    EXPECT_FLOAT_EQ(266.0f, u);
    EXPECT_FLOAT_EQ(236.0f, v);
    // The third component is the divisor itself, 0.1 * 5 + 1 = 1.5. The point lies on the axis, so
    // the first two are 0 and it projects to the centre.
    const KtPoint h = c.projectHomogeneous(0, KtPoint(0, 0, 5));
    expectPointNear(KtPoint(0, 0, 1.5f), h, 1e-6f);
    c.projectToImage(0, KtPoint(0, 0, 5), u, v);
    EXPECT_FLOAT_EQ(256.0f, u);
    EXPECT_FLOAT_EQ(256.0f, v);
    // Positive determinant: the matrix is negated, the vectors face the fixed way.
    const KtCoordSystem m = c.dltMatrix(0);
    EXPECT_EQ(-1.0f, m.m[14]);
    EXPECT_EQ(-1.0f, m.m[0]);
    EXPECT_EQ(-0.1f, m.m[10]);
    EXPECT_EQ(1.0f, m.m[15]);
    // The focal point is where the divisor vanishes: 0.1 * z + 1 = 0 gives z = -10.
    expectPointNear(KtPoint(0, 0, -10), c.focalPoint[0].point(), 1e-5f);
    expectPointNear(KtPoint(-1, 0, 0), c.perXPixel[0].point(), 1e-6f);
    expectPointNear(KtPoint(0, -1, 0), c.perYPixel[0].point(), 1e-6f);
    expectPointNear(KtPoint(0, 0, -20), c.imageCenter[0].point(), 1e-5f);
    expectPointNear(KtPoint(0, 0, -10), c.opticalAxis[0].point(), 1e-5f);

    KhCalibrationData d;
    d.setNumCameras(1);
    // The matrix carries the flipped sign, yet the DLT comes back exactly, because dividing by
    // element 14, here -1, cancels the negation.
    ASSERT_TRUE(d.setDltFromMatrix(0, m));
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(c.dlt[k][0], d.dlt[k][0]) << k;
}

TEST(KhCalibrationData, SetDltFromMatrixScalesByElementFourteen) {
    KtCoordSystem m;
    // The 9s sit in the fourth column, which a DLT does not hold, so none of them may come back.
    // Element 14 is 2 and divides the others: 30 in element 12 becomes 15.
    const float e[16] = {2, 0.5f, -0.1f, 9, 0.25f, 3, 0.2f, 9, -1, 0.75f, -4, 9, 30, -20, 2, 9};
    for (int k = 0; k < 16; ++k)
        m.m[k] = e[k];
    KhCalibrationData c;
    c.setNumCameras(2);
    ASSERT_TRUE(c.setDltFromMatrix(1, m));
    EXPECT_TRUE(c.cameraFlag(1));
    EXPECT_FALSE(c.cameraFlag(0));
    const KtCoordSystem back = c.dltMatrix(1);
    // After the division element 14 is 1 or -1, so it serves as the sign of the returned matrix.
    // Multiplying by it lets the comparison hold whichever way the matrix was turned.
    const float sign = back.m[14];
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})
        EXPECT_FLOAT_EQ(e[k] / 2 * sign, back.m[k]) << k;
    for (int k : {3, 7, 11})
        EXPECT_EQ(0.0f, back.m[k]);
    EXPECT_EQ(1.0f, back.m[15]);

    KtCoordSystem zero = m;
    // Element 14 is the divisor, so a zero there leaves no finite DLT. The call must refuse and
    // keep camera index 1 as it was; the message counts cameras from 1 and so names camera 2.
    zero.m[14] = 0;
    KhCalibrationData before(c);
    EXPECT_FALSE(c.setDltFromMatrix(1, zero));
    EXPECT_EQ("Cannot compute a finite DLT for camera 2.", takeJoinedMessages());
    EXPECT_TRUE(c == before);
}

TEST(KhCalibrationData, VisibilityTest) {
    KhCalibrationData c;
    c.setNumCameras(1);
    KtCoordSystem pose;
    // A scale of 1/100 stands for 100 pixels per unit at depth 1. The camera sits at z = 10
    // looking down -z, so points in the plane z = 0 are at depth 10.
    pose.preScale(1.0f / 100, 1.0f / 100, 1);
    pose.setTranslation(KtPoint(0, 0, 10));
    ASSERT_TRUE(c.setCameraFromPose(0, pose));
    // At depth 10 a unit is 10 pixels; v grows downwards.
    auto at = [](float u, float v) { return KtPoint((u - 256) / 10, (256 - v) / 10, 0); };
    float u, v;
    // For (300, 440) the helper gives the point (4.4, -18.4, 0), and 10 pixels per unit lead back
    // to 256 + 44 and 256 + 184.
    EXPECT_TRUE(c.projectToImage(0, at(300, 440), u, v));
    EXPECT_NEAR(300.0f, u, 1e-3);
    EXPECT_NEAR(440.0f, v, 1e-3);
    struct Case {
        float u, v;
        bool visible;
    };
    // The frame runs from 0 to 512 across and 0 to 440 down with its edges included. The cases
    // step half a pixel over the bottom, right and left edges, so a strict comparison or a swapped
    // limit shows up.
    const Case cases[] = {{300, 440, true},     {300, 440.5f, false}, {512, 100, true},
                          {512.5f, 100, false}, {0, 0, true},         {-0.5f, 0, false}};
    for (const Case& k : cases)
        EXPECT_EQ(k.visible, c.isVisible(0, at(k.u, k.v))) << k.u << ", " << k.v;
    // At z = 20 the point is behind the camera at z = 10. The division alone could still give
    // image coordinates, so the return value has to tell the two sides apart.
    KtPoint behind(0, 0, 20);
    EXPECT_FALSE(c.projectToImage(0, behind, u, v));
    EXPECT_FALSE(c.isVisible(0, behind));
    // The arguments are left, right, top, bottom. The region narrows the frame: (300, 150) lies
    // inside the full frame but right of the edge at 200, while (150, 150) passes both.
    c.extraParameters[0].region = KhImageRegion(100, 200, 100, 200);
    EXPECT_FALSE(c.isVisible(0, at(300, 150)));
    EXPECT_TRUE(c.isVisible(0, at(150, 150)));
    // The flag alone hides the point; the DLT values are still in place and would project it.
    c.calibrated[0] = 0;
    EXPECT_FALSE(c.isVisible(0, at(150, 150)));
}

// Property: over random cameras with mild lenses, the ray cast through the observed image of a
// point passes through the point, and the point is visible there.
TEST(KhCalibrationData, RayThroughProjectedPointPassesThroughIt) {
    RandomCameras random(11);
    int inFrame = 0;
    for (int camera = 0; camera < 40; ++camera) {
        KhCalibrationData c;
        c.setNumCameras(1);
        ASSERT_TRUE(c.setCameraFromPose(0, random.pose()));
        // The lens is set after the pose, directly in the parameters and without recomputing the
        // camera vectors. The check holds only if imageRay takes out the same distortion that
        // projectObserved puts in.
        c.extraParameters[0].distortion = random.lens();
        for (int n = 0; n < 25; ++n) {
            const KtPoint p = random.point();
            float u, v;
            ASSERT_TRUE(c.projectObserved(0, p, u, v));
            KtPoint origin, direction;
            c.imageRay(0, u, v, origin, direction);
            EXPECT_LT(distanceToLine(p, origin, direction), 2e-3f) << camera << " " << n;
            // Points may land outside the frame, where isVisible is expected to say no, so only
            // those inside are asked. The limits match the inclusive edges checked in
            // VisibilityTest.
            if (u >= 0 && u <= 512 && v >= 0 && v <= 440) {
                EXPECT_TRUE(c.isVisible(0, p));
                ++inFrame;
            }
        }
    }
    // Guards against an empty success: of the 40 * 25 = 1000 points more than half must land in
    // the frame, or the visibility check above would have been skipped too often to mean much.
    EXPECT_GT(inFrame, 500);
}

// Property: moving the camera with a transform t lets it see p * t where it saw p; changing the
// coordinate frame by t lets p project as p * t did.
TEST(KhCalibrationData, MovesAndFrameChangesKeepTheImage) {
    RandomCameras random(5);
    for (int n = 0; n < 20; ++n) {
        KhCalibrationData c;
        c.setNumCameras(1);
        ASSERT_TRUE(c.setCameraFromPose(0, random.pose()));
        KtCoordSystem t;
        t.postRotateX(random.uniform(-0.3f, 0.3f));
        t.postRotateZ(random.uniform(-0.3f, 0.3f));
        t.setTranslation(
            KtPoint(random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)));
        const KtPoint p = random.point();
        KtPoint moved = p;
        moved *= t;
        float u, v, mu, mv;
        c.projectToImage(0, p, u, v);

        // Each operation works on its own copy, so c stays the reference and one operation's
        // rounding does not reach the next.
        KhCalibrationData carried(c);
        ASSERT_TRUE(carried.moveCamera(0, t));
        carried.projectToImage(0, moved, mu, mv);
        EXPECT_NEAR(u, mu, 0.05f) << n;
        EXPECT_NEAR(v, mv, 0.05f) << n;

        KhCalibrationData framed(c);
        float fu, fv, pu, pv;
        // The reference is the moved point seen by the unchanged camera, the reverse of moveCamera
        // above. Mixing up t and its inverse in either operation would break one of the two
        // comparisons.
        c.projectToImage(0, moved, pu, pv);
        ASSERT_TRUE(framed.changeCoordinateFrame(0, t));
        framed.projectToImage(0, p, fu, fv);
        EXPECT_NEAR(pu, fu, 0.05f) << n;
        EXPECT_NEAR(pv, fv, 0.05f) << n;

        KhCalibrationData shifted(c);
        // Setting K first gives the shift a lens to carry along. Afterwards k reads 0 and the
        // distortion block describes the lens alone, its centre moved with the image to 268.5 and
        // 249.
        shifted.setK(0, 1e-7f);
        ASSERT_TRUE(shifted.shiftImage(0, 12.5f, -7));
        float su, sv;
        shifted.projectToImage(0, p, su, sv);
        EXPECT_NEAR(u + 12.5f, su, 0.01f);
        EXPECT_NEAR(v - 7, sv, 0.01f);
        EXPECT_EQ(0.0f, shifted.extraParameters[0].k);
        EXPECT_FLOAT_EQ(256 + 12.5f, shifted.extraParameters[0].distortion.cx);
        EXPECT_FLOAT_EQ(256 - 7.0f, shifted.extraParameters[0].distortion.cy);

        KhCalibrationData inverse;
        inverse.setNumCameras(1);
        // Rebuilding the camera from its inverse matrix is compared by projection, not by
        // parameters, since the inversions round.
        ASSERT_TRUE(inverse.setDltFromInverse(0, c.inverseDltMatrix(0)));
        float iu, iv;
        inverse.projectToImage(0, p, iu, iv);
        EXPECT_NEAR(u, iu, 0.01f);
        EXPECT_NEAR(v, iv, 0.01f);
    }
}

TEST(KhCalibrationData, FramesSelectAndStore) {
    KhCalibrationData c = simpleCamera();
    c.setNumCameras(2);
    // The first parameter doubles as a tag, so frame f holds f there. Storing at one past the
    // count appends; the frames are numbered from 1.
    for (int f = 1; f <= 3; ++f) {
        c.dlt[0][0] = float(f);
        c.storeFrame(0, c.frameCount(0) + 1);
    }
    ASSERT_EQ(3, c.frameCount(0));
    EXPECT_EQ(3, c.frameIds(0)[2]);
    EXPECT_EQ(0.1f, (*c.frameDlt(0, 2))[10]);
    EXPECT_EQ(nullptr, c.frameDlt(1, 1));
    struct Case {
        int select;
        float l1;
    };
    // Frame numbers outside the stored range are clamped: 0 selects frame 1 and 9 selects frame 3.
    // Camera 1 has no frames and stays uncalibrated throughout.
    for (const Case& k : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{9, 3}}) {
        c.selectFrame(k.select);
        EXPECT_EQ(k.l1, c.dlt[0][0]) << k.select;
        EXPECT_TRUE(c.cameraFlag(0));
        EXPECT_FALSE(c.cameraFlag(1));
    }
    c.dlt[5][0] = 2;
    // A number within the count replaces that frame. The current DLT came from frame 3 by the last
    // selection, so frame 2 now holds those values with the sixth set to 2.
    c.storeFrame(0, 2);
    EXPECT_EQ(2.0f, (*c.frameDlt(0, 2))[5]);
    c.storeFrame(0, 9); // beyond the next frame: nothing
    EXPECT_EQ(3, c.frameCount(0));
    EXPECT_FALSE(c.isEmpty());
    c.clearAll();
    EXPECT_TRUE(c.isEmpty());
    // clearAll makes the calibration count as empty but leaves the numbers in dlt; the 3 is still
    // there from the last selected frame. Callers must go by the flags, not by the values.
    EXPECT_EQ(3.0f, c.dlt[0][0]);
}

TEST(KhCalibrationData, CamerasCountCopyClearAndCompare) {
    KhCalibrationData c = simpleCamera();
    c.setK(0, 0.01f);
    c.extraParameters[0].name = "one";
    // Growing the count keeps camera 0 as it was and gives the added cameras no flag, a null name
    // and a lens centre at 256.
    c.setNumCameras(3);
    EXPECT_EQ(1.0f, c.dlt[0][0]);
    EXPECT_EQ(0.01f, c.extraParameters[0].distortion.k1);
    EXPECT_FALSE(c.cameraFlag(2));
    EXPECT_TRUE(c.extraParameters[2].name.isNull());
    EXPECT_EQ(256.0f, c.extraParameters[2].distortion.cx);

    // Source and target are the same object here, so the copy must also work within one
    // calibration.
    c.copyCamera(2, c, 0);
    EXPECT_TRUE(c.cameraFlag(2));
    expectPointNear(c.focalPoint[0].point(), c.focalPoint[2].point(), 0);
    EXPECT_TRUE(c.extraParameters[2].name == "one");

    KhCalibrationData other(c);
    other.extraParameters[1].name = "renamed";
    other.extraParameters[1].region = KhImageRegion(1, 2, 3, 4);
    // Equality leaves out names and image regions. Distortion and DLT values do count, as the two
    // changes below show.
    EXPECT_TRUE(other == c);
    other.extraParameters[1].distortion.p2 = 0.5f;
    EXPECT_FALSE(other == c);
    other = c;
    other.dlt[4][2] = 0.5f;
    EXPECT_FALSE(other == c);

    c.extraParameters[0].region = KhImageRegion(0, 5, 0, 5);
    // Clearing a camera drops its calibration and K but keeps its name and region.
    c.clearCamera(0);
    EXPECT_FALSE(c.cameraFlag(0));
    EXPECT_EQ(0.0f, c.dlt[0][0]);
    EXPECT_EQ(0.0f, c.extraParameters[0].k);
    EXPECT_TRUE(c.extraParameters[0].name == "one");
    EXPECT_EQ(5.0f, c.extraParameters[0].region.right);
    c.setK(1, 0);
    EXPECT_FALSE(c.extraParameters[1].hasDistortion());
}

TEST(KhCalibrationData, FileDataAndFiles) {
    KhCalibrationData c = simpleCamera();
    c.setNumCameras(2);
    c.setK(0, 0.002f);
    c.extraParameters[1].name = "moving";
    // Gives camera 1 the DLT of camera 0 by way of the matrix, so its first parameter is 1 in
    // frame 1 and -2 in frame 2. Selecting frame 1 afterwards makes 1 current again.
    c.setDltFromMatrix(1, c.dltMatrix(0));
    c.storeFrame(1, 1);
    c.dlt[0][1] = -2;
    c.storeFrame(1, 2);
    c.selectFrame(1);

    KhCalibrationFileData data;
    c.toFileData(data);
    EXPECT_EQ(2, data.frames[1].count());
    KhCalibrationData back(data);
    EXPECT_TRUE(back == c);
    EXPECT_EQ(0.002f, back.extraParameters[0].distortion.k1);

    KhCalibrationFileData atFrame;
    // The data for a single frame has no frame lists: the values of frame 2 become the plain DLT,
    // so camera 1 shows -2 although frame 1 is selected in c. Camera 0 has no frames and keeps its
    // DLT.
    c.toFileDataAtFrame(atFrame, 2);
    EXPECT_FALSE(atFrame.anyFrames());
    EXPECT_EQ(-2.0f, atFrame.dlt[0][1]);
    EXPECT_EQ(1.0f, atFrame.dlt[0][0]);

    ScratchDir dir;
    const std::string path = dir.file("cams.cal");
    ASSERT_TRUE(c.writeFile(path.c_str()));
    KhCalibrationData read;
    // The target has no cameras yet, so it accepts the two in the file; the calibration with three
    // further down refuses them.
    read.readFile(path.c_str());
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_TRUE(read == c);
    std::ostringstream first, second;
    c.write(first);
    read.write(second);
    EXPECT_EQ(first.str(), second.str());
    EXPECT_EQ(first.str(), readWhole(path));

    // A file with another number of cameras leaves a calibration with cameras unchanged.
    KhCalibrationData three;
    three.setNumCameras(3);
    setDlt(three, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    KhCalibrationData kept(three);
    three.readFile(path.c_str());
    EXPECT_EQ("Unable to read " + path +
                  " | The calibration file contains 2 cameras, but 3 cameras were expected.",
              takeJoinedMessages());
    EXPECT_TRUE(three == kept);

    const std::string missing = dir.file("none.cal");
    three.readFile(missing.c_str());
    EXPECT_EQ("Cannot open calibration file '" + missing + "'.", takeJoinedMessages());
    // The directory does not exist. Only the presence of an error is checked, not its text, and
    // taking the messages leaves the list empty for the next test.
    EXPECT_FALSE(c.writeFile((dir.path() + "/no/dir/c.cal").c_str()));
    EXPECT_TRUE(newestIsError());
    takeMessages();
}

} // namespace
