// Double-precision DLT sets: camera vectors and back, the 4x4 inversion against the other two
// inversions of the code base, the camera view of a calibration and the DLT file.
#include "capture/KhDlt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CalibrationTestUtil.h"
#include "capture/KhCalibrationFileData.h"
#include "math/KtDMatrix.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

using namespace capturetest;

namespace {

const double kPi = 3.14159265358979323846;

void expectNear(const KhDlt_t::Double3& d, double x, double y, double z, double tolerance) {
    EXPECT_NEAR(x, d.x, tolerance);
    EXPECT_NEAR(y, d.y, tolerance);
    EXPECT_NEAR(z, d.z, tolerance);
}

KhDlt_t oneCamera(std::initializer_list<double> values) {
    KhDlt_t d;
    d.setNumCameras(1);
    int k = 0;
    for (double v : values)
        d.dlt[k++][0] = v;
    d.computeCameraVectors();
    return d;
}

TEST(KhDlt, CameraVectorsAndBack) {
    struct Case {
        const char* name;
        std::initializer_list<double> dlt;
        double focal[3], perX[3], perY[3], centre[3];
    };
    const Case cases[] = {
        {"negated",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1},
         {0, 0, -10},
         {-1, 0, 0},
         {0, -1, 0},
         {0, 0, -20}},
        {"from a pose",
         {0.2, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, -0.2},
         {0, 0, 5},
         {5, 0, 0},
         {0, 5, 0},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        KhDlt_t d = oneCamera(c.dlt);
        SCOPED_TRACE(c.name);
        expectNear(d.focalPoint[0], c.focal[0], c.focal[1], c.focal[2], 1e-12);
        expectNear(d.perXPixel[0], c.perX[0], c.perX[1], c.perX[2], 1e-12);
        expectNear(d.perYPixel[0], c.perY[0], c.perY[1], c.perY[2], 1e-12);
        expectNear(d.imageCenter[0], c.centre[0], c.centre[1], c.centre[2], 1e-12);
        KhDlt_t back(d);
        for (int k = 0; k < 11; ++k)
            back.dlt[k][0] = 99;
        ASSERT_TRUE(back.setDltFromVectors(0));
        int k = 0;
        for (double v : c.dlt)
            EXPECT_NEAR(v, back.dlt[k++][0], 1e-12);
    }
    KhDlt_t none = oneCamera({});
    EXPECT_FALSE(none.hasDlt(0));
    EXPECT_FALSE(none.hasCameraVectors(0));
    EXPECT_FALSE(none.setDltFromVectors(0));
    EXPECT_EQ("Cannot compute a finite DLT for camera 1.", takeJoinedMessages());
}

TEST(KhDlt, InverseAgreesWithTheDoubleMatrixInverse) {
    RandomCameras random(3);
    for (int n = 0; n < 50; ++n) {
        KtDCoordSystem m;
        for (double& e : m.m)
            e = random.uniform(-2, 2);
        double inverse[16];
        KhInverse4x4(inverse, m.m);
        KtDCoordSystem other;
        other.setInverse(m);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(other.m[k], inverse[k], 1e-9 * (1 + std::fabs(other.m[k])))
                << n << " " << k;
        KtDCoordSystem product;
        for (int k = 0; k < 16; ++k)
            product.m[k] = inverse[k];
        KtDCoordSystemMultiply(product, m, product);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(k % 5 == 0 ? 1.0 : 0.0, product.m[k], 1e-9);
    }
    double v[4] = {1, 2, 3, 4};
    const double m[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1};
    KhTransformHomogen4(v, v, m);
    EXPECT_EQ(5.0, v[0]);
    EXPECT_EQ(8.0, v[1]);
    EXPECT_EQ(13.0, v[2]);
    EXPECT_EQ(4.0, v[3]);
}

// The float camera vectors of a calibration (affine inverse), the double ones here (cofactor
// inverse) and those of the full double inverse agree over random cameras, and so do the
// rays they cast.
TEST(KhDlt, CameraVectorsAgreeAcrossTheInversions) {
    RandomCameras random(17);
    for (int n = 0; n < 40; ++n) {
        KhCalibrationData c;
        c.setNumCameras(1);
        ASSERT_TRUE(c.setCameraFromPose(0, random.pose()));
        KhCalibrationFileData data;
        c.toFileData(data);
        KhDlt_t d;
        d.setFromFileData(data);

        KtDCoordSystem full;
        const KtCoordSystem dltMatrix = c.dltMatrix(0);
        for (int k = 0; k < 16; ++k)
            full.m[k] = dltMatrix.m[k];
        full.invert();
        const double focal[4] = {full.m[12], full.m[13], full.m[14], full.m[15]};

        const float scale = c.perXPixel[0].point().length();
        const float tolerance = 1e-4f * (1 + c.focalPoint[0].point().length());
        EXPECT_NEAR(focal[0], d.focalPoint[0].x, tolerance);
        EXPECT_NEAR(focal[2], d.focalPoint[0].z, tolerance);
        EXPECT_NEAR(c.focalPoint[0].v[0], d.focalPoint[0].x, tolerance);
        EXPECT_NEAR(c.focalPoint[0].v[1], d.focalPoint[0].y, tolerance);
        EXPECT_NEAR(c.perXPixel[0].v[2], d.perXPixel[0].z, 1e-3f * scale);
        EXPECT_NEAR(c.perYPixel[0].v[0], d.perYPixel[0].x, 1e-3f * scale);
        EXPECT_NEAR(c.imageCenter[0].v[1], d.imageCenter[0].y, tolerance);
        EXPECT_NEAR(full.m[4], d.perYPixel[0].x, 1e-3f * scale);

        const float u = random.uniform(0, 512), v = random.uniform(0, 440);
        KtPoint origin, direction;
        c.imageRay(0, u, v, origin, direction);
        const KtPoint other = d.rayDirection(0, u, v);
        const float len = direction.length();
        EXPECT_NEAR(direction.x / len, other.x / other.length(), 1e-4f);
        EXPECT_NEAR(direction.y / len, other.y / other.length(), 1e-4f);
        EXPECT_NEAR(direction.z / len, other.z / other.length(), 1e-4f);
    }
}

TEST(KhDlt, CameraViewOfAPoseCamera) {
    KhCalibrationData c;
    c.setNumCameras(1);
    KtCoordSystem pose;
    pose.setTranslation(KtPoint(0, 0, 5));
    ASSERT_TRUE(c.setCameraFromPose(0, pose));
    EXPECT_FLOAT_EQ(0.2f, c.dlt[0][0]);
    EXPECT_FLOAT_EQ(-0.2f, c.dlt[10][0]);
    KtCoordSystem view;
    float h, v;
    KhComputeCameraView(c, 0, KhImageRegion(0, 512, 0, 512), view, h, v);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(identity[k], view.m[k], 1e-6) << k;
    EXPECT_NEAR(2 * std::atan(256.0), h, 1e-6);
    EXPECT_NEAR(2 * std::atan(256.0), v, 1e-6);

    // A random camera: the view sits at the centre of projection and looks into the middle of
    // the region; its x axis runs along the image's x axis.
    RandomCameras random(23);
    for (int n = 0; n < 20; ++n) {
        ASSERT_TRUE(c.setCameraFromPose(0, random.pose()));
        const KhImageRegion region(40, 480, 20, 400);
        KhComputeCameraView(c, 0, region, view, h, v);
        const KtPoint P = view.translation();
        const KtPoint f = c.focalPoint[0].point();
        EXPECT_NEAR(f.x, P.x, 1e-3f);
        EXPECT_NEAR(f.z, P.z, 1e-3f);
        EXPECT_TRUE(view.hasUnitAxes());
        EXPECT_TRUE(view.isOrthogonal());
        // It looks along the bisector of the rays to the top and bottom middle of the region.
        const KtPoint ahead(P.x - 3 * view.m[8], P.y - 3 * view.m[9], P.z - 3 * view.m[10]);
        const KtPoint look(-view.m[8], -view.m[9], -view.m[10]);
        KtPoint origin, top, bottom;
        c.imageRay(0, 260, 20, origin, top);
        c.imageRay(0, 260, 400, origin, bottom);
        EXPECT_NEAR(v / 2, KtVectorAngle(look, top), 1e-4f) << n;
        EXPECT_NEAR(v / 2, KtVectorAngle(look, bottom), 1e-4f) << n;
        float u, w;
        ASSERT_TRUE(c.projectToImage(0, ahead, u, w));
        EXPECT_NEAR(260, u, 0.5f) << n;
        const KtPoint right(ahead.x + 0.1f * view.m[0], ahead.y + 0.1f * view.m[1],
                            ahead.z + 0.1f * view.m[2]);
        float ru, rw;
        c.projectToImage(0, right, ru, rw);
        EXPECT_GT(ru, u);
        EXPECT_GT(h, 0.0f);
        EXPECT_LT(h, float(kPi));
    }
}

TEST(KhDlt, VectorAngle) {
    struct Case {
        KtPoint a, b;
        double angle;
    };
    const Case cases[] = {{{1, 2, 3}, {1, 2, 3}, 0},
                          {{1, 2, 3}, {-2, -4, -6}, kPi},
                          {{1, 0, 0}, {0, 0, 3}, kPi / 2},
                          {{1, 0, 0}, {1, 1, 0}, kPi / 4}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.angle, KtVectorAngle(c.a, c.b), 1e-6);
}

TEST(KhDlt, DltFilesReadAndWrite) {
    ScratchDir dir;
    KhDlt_t d = oneCamera({0.2, 0, 0, 0.5, 0, 0.2, 0, -0.25, 0, 0, -0.2});
    d.setNumCameras(2);
    d.extraParameters[1].name = "second";
    d.extraParameters[1].k = 0.5f;
    const std::string path = dir.file("cams.dlt");
    ASSERT_TRUE(KhWriteDltFile(path.c_str(), d));
    KhDlt_t back;
    KhReadDltFile(path.c_str(), back);
    EXPECT_EQ("", takeJoinedMessages());
    ASSERT_EQ(2, back.numCameras);
    EXPECT_DOUBLE_EQ(double(0.5f), back.dlt[3][0]);
    EXPECT_TRUE(back.extraParameters[1].name == "second");
    EXPECT_FALSE(back.hasDlt(1));
    expectNear(back.focalPoint[0], d.focalPoint[0].x, d.focalPoint[0].y, d.focalPoint[0].z, 1e-6);

    const std::string frames = dir.file("frames.dlt");
    writeWhole(frames, "Kyn Camera Calibration File\nv1.00\nCAMERA {\n  FRAME {\n    FRAME_ID: 1\n"
                       "    DLT {\n 1 2 3 4 5 6 7 8 9 10 11\n    }\n  }\n}\n");
    KhDlt_t framed = back;
    KhReadDltFile(frames.c_str(), framed);
    EXPECT_EQ("", takeJoinedMessages());
    EXPECT_EQ(1, framed.numCameras);
    EXPECT_FALSE(framed.hasDlt(0));
    EXPECT_FALSE(framed.hasCameraVectors(0));

    KhDlt_t kept = back;
    writeWhole(frames, "Kyn Camera Calibration File\nv1.00\nCAMERA {\n  K: x\n}\n");
    KhReadDltFile(frames.c_str(), kept);
    EXPECT_TRUE(newestIsError());
    takeMessages();
    EXPECT_EQ(2, kept.numCameras);
    EXPECT_TRUE(kept.extraParameters[1].name == "second");

    kept.clearCamera(0);
    EXPECT_FALSE(kept.hasDlt(0));
    EXPECT_FALSE(kept.hasCameraVectors(0));
}

} // namespace
