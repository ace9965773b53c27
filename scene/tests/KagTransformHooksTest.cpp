// The GL hooks of body-map transforms: per kind and axis the GL matrix equals what glTranslatef
// or glRotatef (in degrees) makes of the same value; an undriven transform leaves the matrix;
// once installed, the model's transforms draw through them.
#include "scene/KagTransformHooks.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>

#include "gl/KgGL.h"
#include "model/KaFrame.h"
#include "model/KaTransform.h"

#include "SceneGLTest.h"

namespace {

typedef std::array<float, 16> Matrix;

// Reads the matrix back from GL in column-major order, so elements 12 to 14 hold the translation.
Matrix modelview() {
    Matrix m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

void expectNear(const Matrix& want, const Matrix& got, const std::string& what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(want[size_t(i)], got[size_t(i)], 1e-6) << what << " element " << i;
}

// A frame in which system variable 3 has the value v.
KaFrame frameWith(float v) {
    // Values are stored from index 0 while system variables count from 1, so variable 3 is set at
    // index 2.
    KaFrame f(1, 4);
    f.setValueAt(2, v);
    return f;
}

// The value is a distance for a translation and an angle in radians for a rotation; axis 0, 1, 2
// stands for x, y, z.
struct HookCase {
    const char* name;
    bool rotation;
    int axis;
    float value;
};

void PrintTo(const HookCase& c, std::ostream* os) {
    *os << c.name;
}

// Serves TEST_P and TEST_F alike. A TEST_F on this fixture has no parameter and must not call
// GetParam.
class TransformHookTest : public scenetest::SceneGLTest,
                          public ::testing::WithParamInterface<HookCase> {
protected:
    // A start matrix that is not the identity, so that the product shows.
    static void start() {
        KgMatrixMode(0);
        KgLoadIdentity();
        glTranslatef(1, 2, 3);
        glRotatef(30, 1, 1, 0);
    }
};

} // namespace

TEST_P(TransformHookTest, MatchesGLsOwnMatrix) {
    const HookCase& c = GetParam();
    start();
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // GL takes degrees and the hooks radians: 0.7 becomes 0.7 * 180 / pi, about 40.1 degrees.
    if (c.rotation)
        glRotatef(c.value * 180.0f / float(M_PI), axes[c.axis][0], axes[c.axis][1],
                  axes[c.axis][2]);
    else
        glTranslatef(c.value * axes[c.axis][0], c.value * axes[c.axis][1],
                     c.value * axes[c.axis][2]);
    const Matrix want = modelview();

    // GL multiplies onto the current matrix, so the hook has to begin from the same start matrix
    // again and not from the result just read.
    start();
    const KaFrame frame = frameWith(c.value);
    if (c.rotation)
        KagRotationHook(KaRotation(c.axis, 3), frame);
    else
        KagTranslationHook(KaTranslation(c.axis, 3), frame);
    expectNear(want, modelview(), c.name);
}

INSTANTIATE_TEST_SUITE_P(KindsAndAxes, TransformHookTest,
                         ::testing::Values(HookCase{"translateX", false, 0, 1.5f},
                                           HookCase{"translateY", false, 1, 2.5f},
                                           HookCase{"translateZ", false, 2, -4.0f},
                                           HookCase{"rotateX", true, 0, 0.7f},
                                           HookCase{"rotateY", true, 1, -1.2f},
                                           HookCase{"rotateZ", true, 2, float(M_PI / 2)}),
                         [](const ::testing::TestParamInfo<HookCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TransformHookTest, UndrivenTransformsAndUnknownAxesLeaveTheMatrix) {
    start();
    const Matrix before = modelview();
    // The value is not zero, so a hook that did apply it would change the matrix.
    const KaFrame frame = frameWith(2.0f);
    // Variable 0 means that nothing drives the transform. The two calls after these name a driven
    // variable but the axes 3 and -1, outside 0 to 2.
    KagTranslationHook(KaTranslation(1, 0), frame);
    KagRotationHook(KaRotation(2, 0), frame);
    KagTranslationHook(KaTranslation(3, 3), frame);
    KagRotationHook(KaRotation(-1, 3), frame);
    expectNear(before, modelview(), "unchanged");
}

TEST_F(TransformHookTest, ARotationAboutZByAQuarterTurnMapsXOntoY) {
    KgMatrixMode(0);
    KgLoadIdentity();
    KagRotationHook(KaRotation(2, 3), frameWith(float(M_PI / 2)));
    const Matrix m = modelview();
    // Column-major: the image of (1, 0, 0) is the first column.
    EXPECT_NEAR(0.0f, m[0], 1e-6);
    // The sine of the quarter turn lands in the y component of the first column; a turn the other
    // way would give -1.
    EXPECT_NEAR(1.0f, m[1], 1e-6);
    EXPECT_NEAR(0.0f, m[2], 1e-6);
}

TEST_F(TransformHookTest, InstalledHooksAreWhatTheModelsTransformsDrawThrough) {
    // The hooks are global pointers and may be set from an earlier test, so they are cleared to
    // show first that applyGL without a hook leaves the identity.
    KaTranslationHook = nullptr;
    KaRotationHook = nullptr;
    KgMatrixMode(0);
    KgLoadIdentity();
    const KaFrame frame = frameWith(0.5f);
    KaTranslation(0, 3).applyGL(frame);
    expectNear(modelview(), Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "no hook");

    KagInstallTransformHooks();
    EXPECT_EQ(&KagTranslationHook, KaTranslationHook);
    EXPECT_EQ(&KagRotationHook, KaRotationHook);
    // Installing sets the two simple hooks and leaves those of the combined transforms null.
    EXPECT_EQ(nullptr, KaCombTranslationHook);
    EXPECT_EQ(nullptr, KaCombRotationHook);
    // The same 0.5 is a distance here and an angle of about 28.6 degrees in the next call.
    // Translation comes before rotation in both sequences, as the product depends on the order.
    KaTranslation(0, 3).applyGL(frame);
    KaRotation(1, 3).applyGL(frame);
    const Matrix got = modelview();
    KgLoadIdentity();
    glTranslatef(0.5f, 0, 0);
    glRotatef(0.5f * 180.0f / float(M_PI), 0, 1, 0);
    expectNear(modelview(), got, "through applyGL");
}
