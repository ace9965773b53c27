// The fallbacks of the extension queries, on a context whose driver is told to hide
// multitexturing, cube maps and two-sided stencil and to report an old GL version. The overrides
// are set before the program's first context is made.
#include "gl/KgExtensions.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "gl/KgTexture.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

const bool overridesSet = [] {
    setenv("MESA_EXTENSION_OVERRIDE",
           "-GL_ARB_multitexture -GL_ARB_texture_cube_map -GL_EXT_stencil_two_side", 1);
    setenv("MESA_GL_VERSION_OVERRIDE", "1.3", 1);
    return true;
}();

class ExtensionFallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overridesSet);
        VANDRA_REQUIRE_GL_CONTEXT();
    }
};

TEST_F(ExtensionFallbackTest, MissingExtensionsGiveOneUnitAndNoFeatures) {
    ASSERT_FALSE(KgGLExtensionSupported("GL_ARB_multitexture"));
    int major = 0, minor = 0, release = -1;
    KgGLVersion(major, minor, release);
    EXPECT_EQ(1, major);
    EXPECT_EQ(3, minor);
    EXPECT_EQ(0, release);

    EXPECT_FALSE(KgHasMultitexture());
    EXPECT_FALSE(KgHasGLFeature(KgFeatureMultitexture));
    EXPECT_EQ(1, KgMaxTextureUnits());
    EXPECT_FALSE(KgHasGLFeature(KgFeatureCubeMap));
    EXPECT_FALSE(KgHasGLFeature(KgFeatureTwoSidedStencil));
    EXPECT_FALSE(KgHasSeparateStencil()) << "GL 1.3 has no separate stencil operations";

    // GL 1.3 still has texture units of its own; the layer leaves them alone.
    KgActiveTexture(2);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(GL_TEXTURE0, active);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(ExtensionFallbackTest, TexturesUseUnitZeroOnlyAndCubeMapsAreRefused) {
    ScratchDir dir;
    const std::string path = dir.file("grey.ppm");
    testsupport::writeFile(path, std::string("P6\n2 2\n255\n") + std::string(12, '\x40'));
    KtDefaultMessageList.clear();
    EXPECT_EQ(nullptr, KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKindCube));
    EXPECT_EQ("System does not support cube mapping", takeJoinedMessages());

    KgTexture* texture = KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, texture) << takeJoinedMessages();
    texture->realize();
    texture->unit = 1; // only unit 0 exists without multitexturing
    texture->activate();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    texture->unit = 0;
    texture->activate();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLint(texture->glName), bound);
    KgUnbindAllTextures();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    KgClearTextureCache();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

} // namespace
