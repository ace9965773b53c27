// The marker glyphs as the view draws them, read back through GL feedback mode: each kind's
// glyph grows with the marker radius, and only the Double marker's pyramid is drawn with
// back faces culled.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "editor/TempMarker.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

constexpr int kSize = 128;
constexpr float kCentre = 64.0f;

struct Feedback {
    int polygons = 0;
    float extent = 0; // the farthest vertex from the centre along X or Y, in pixels
};

// Draws in feedback mode under a pixel view and measures what came out.
Feedback feedbackOf(const std::function<void()>& draw) {
    gltest::usePixelView(kSize);
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    Feedback out;
    for (GLint i = 0; i < n;) {
        const int token = int(buffer[size_t(i++)]);
        int vertices = 0;
        if (token == GL_POLYGON_TOKEN) {
            vertices = int(buffer[size_t(i++)]);
            ++out.polygons;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            vertices = 2;
        } else if (token == GL_POINT_TOKEN) {
            vertices = 1;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        for (int v = 0; v < vertices; ++v, i += 3) {
            out.extent = std::max(out.extent, std::fabs(buffer[size_t(i)] - kCentre));
            out.extent = std::max(out.extent, std::fabs(buffer[size_t(i + 1)] - kCentre));
        }
    }
    return out;
}

struct GlyphCase {
    const char* name;
    // Draws the glyph at the centre at the current marker radius; `culled` tells the kind.
    std::function<void()> draw;
    std::function<void(const GlyphSpot&)> plain;
    bool culled;
};

const KtPoint kAt(kCentre, kCentre, 0);

std::vector<GlyphCase> glyphCases() {
    return {
        {"Real", [] { RealMarker m; m.setLocalPosition(kAt); m.drawGeometry(); },
         DrawSphereGlyph, false},
        {"Double", [] { DoubleMarker m; m.setLocalPosition(kAt); m.drawGeometry(); },
         DrawPyramidGlyph, true},
        {"Artificial", [] { ArtificialMarker m; m.setLocalPosition(kAt); m.drawGeometry(); },
         DrawCrossGlyph, false},
        {"Temp",
         [] {
             TempMarker m;
             m.setLocalPosition(kAt);
             m.cachedPosition = kAt;
             m.drawGeometry();
         },
         DrawFrameGlyph, false},
        {"PointBox", [] { DrawPointBox({kCentre, kCentre, 0, MarkerRadius}); }, DrawPointBox,
         false},
    };
}

class MarkerGlyphFeedback : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        InitMarkerPyramidMeshes();
    }
    void TearDown() override { MarkerRadius = 0.5f; }
};

TEST_P(MarkerGlyphFeedback, GrowsWithTheRadiusAndCullsOnlyAroundADoubleMarker) {
    const GlyphCase c = glyphCases()[size_t(GetParam())];
    float unit = 0;
    for (float radius : {3.0f, 7.0f, 15.0f}) {
        MarkerRadius = radius;
        const Feedback drawn = feedbackOf(c.draw);
        ASSERT_GT(drawn.extent, 0) << radius;
        // The extent is a fixed multiple of the radius.
        if (unit == 0)
            unit = drawn.extent / radius;
        else
            EXPECT_NEAR(drawn.extent / radius, unit, 0.05f * unit) << radius;
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "culling left on";
        const Feedback plain = feedbackOf([&] { c.plain({kCentre, kCentre, 0, radius}); });
        if (c.culled)
            EXPECT_LT(drawn.polygons, plain.polygons) << radius;
        else
            EXPECT_EQ(drawn.polygons, plain.polygons) << radius;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarkerGlyphFeedback, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(glyphCases()[size_t(info.param)].name);
                         });

} // namespace
