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

#include "SceneTestSupport.h"

namespace scenetest {

constexpr int kSize = 64;

class SceneGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        gltest::usePixelView(kSize);
        KtDefaultMessageList.clear();
        KgSetColorOverride(0, 0);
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
    // One white directional light along +z with a white diffuse material: a surface whose
    // normal is (0, 0, 1) shows white, one whose normal is (0, 0, -1) black.
    static void light() {
        const float dir[4] = {0, 0, 1, 0}, white4[4] = {1, 1, 1, 1}, black4[4] = {0, 0, 0, 1};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, dir);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white4);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black4);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black4);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black4);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white4);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black4);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black4);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black4);
    }
    // A bound and enabled 2 x 2 texture of four colours (red, green / blue, yellow) that
    // replaces the fragment colour, sampled without filtering: coordinates at texel centres show
    // one colour each.
    static GLuint fourColourTexture() {
        const unsigned char texels[16] = {255, 0, 0,   255, 0,   255, 0, 255,
                                          0,   0, 255, 255, 255, 255, 0, 255};
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_TEXTURE_2D);
        return name;
    }
    static void dropTexture(GLuint name) {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    }
    // Every RGBA byte of the view.
    static std::vector<uint8_t> pixels() { return gltest::readPixels(0, 0, kSize, kSize); }
    // What a drawing call leaves in the view, from a cleared view.
    template <class Draw> static std::vector<uint8_t> drawn(Draw draw) {
        clear();
        draw();
        return pixels();
    }
    // The lit pixels (red set) a drawing call leaves, from a cleared view.
    template <class Draw> static std::set<std::pair<int, int>> drawnPixels(Draw draw) {
        clear();
        draw();
        return litPixels();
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
