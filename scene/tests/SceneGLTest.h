// Drawing tests of the scene library: a fixture on the shared GL context with a 64 x 64 pixel
// orthographic view (one unit a pixel, origin at the lower left), and pixel counting.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgTexture.h"
#include "gl/testsupport/GLTestContext.h"
#include "scene/KagMaterial.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace scenetest {

constexpr int kSize = 64;

class SceneGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        while (glGetError() != GL_NO_ERROR) {
        }
        KtDefaultMessageList.clear();
        KgSetColorOverride(0, 0);
        KgViewport(0, kSize - 1, 0, kSize - 1);
        KgMatrixMode(1);
        KgLoadIdentity();
        KgOrtho(0, kSize, 0, kSize, -100, 100);
        KgMatrixMode(0);
        KgLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glShadeModel(GL_SMOOTH);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glLineWidth(1);
        clear();
    }
    void TearDown() override {
        if (!gltest::sharedGLContext())
            return;
        KagReleaseMaterial();
        KgUnbindAllTextures();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        KtDefaultMessageList.clear();
    }

    static void clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Unlit opaque white, the colour that drawing tests count.
    static void white() {
        glDisable(GL_LIGHTING);
        glColor4ub(255, 255, 255, 255);
    }
    // The pixels whose red channel is set, as (x, y) from the lower left.
    static std::set<std::pair<int, int>> litPixels() {
        const std::vector<uint8_t> p = gltest::readPixels(0, 0, kSize, kSize);
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (p[size_t(y * kSize + x) * 4] != 0)
                    lit.insert({x, y});
        return lit;
    }
    // The pixels of the rectangle [x0, x1) x [y0, y1).
    static std::set<std::pair<int, int>> rect(int x0, int y0, int x1, int y1) {
        std::set<std::pair<int, int>> r;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                r.insert({x, y});
        return r;
    }
};

} // namespace scenetest
