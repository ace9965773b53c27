// Extension, version and texture-unit queries: the token and version parsers, and the answers of
// the live context compared with what GL itself reports.
#include "gl/KgExtensions.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gl/testsupport/GLTestContext.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

struct TokenCase {
    const char* name;
    const char* token;
    const char* list;
    bool expected;
};

class TokenInListTest : public ::testing::TestWithParam<TokenCase> {};

// The token is the first argument and the list, which may be null, the second.
TEST_P(TokenInListTest, MatchesWholeTokensIgnoringCase) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(c.expected, KgTokenInList(c.token, c.list));
}

// A list is split at each single blank: "a  b" gives "a", "" and "b", so the empty name matches,
// while "a b" has no empty token. A longer token does not match its own prefix, nor the other way
// round.
const TokenCase tokenCases[] = {
    {"LowerCaseFound", "gl_arb_multitexture", "GL_EXT_abgr GL_ARB_multitexture", true},
    {"FirstToken", "GL_EXT_abgr", "GL_EXT_abgr GL_ARB_multitexture", true},
    {"LongerTokenIsNoMatch", "GL_ARB_multitexture", "GL_ARB_multitexture_extra", false},
    {"PrefixIsNoMatch", "GL_ARB_multitexture_extra", "GL_ARB_multitexture", false},
    {"NullList", "GL_ARB_multitexture", nullptr, false},
    {"EmptyNameMatchesDoubleBlank", "", "a  b", true},
    {"EmptyNameWithoutEmptyToken", "", "a b", false},
    {"TrailingBlankLeavesEmptyToken", "b", "a b ", true},
};

// The case name becomes part of the test's name, so GoogleTest needs it unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TokenInListTest, ::testing::ValuesIn(tokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
    const char* name;
    const char* text;
    int major, minor, release;
};

class GLVersionParseTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(GLVersionParseTest, ReadsUpToThreeNumbersOfTheVersionPart) {
    const VersionCase& c = GetParam();
    // Starting from -1 shows that the parser writes all three numbers, zeros included, even for
    // null or empty text.
    int major = -1, minor = -1, release = -1;
    KgParseGLVersion(c.text, major, minor, release);
    EXPECT_EQ(c.major, major);
    EXPECT_EQ(c.minor, minor);
    EXPECT_EQ(c.release, release);
}

// The version part ends at the first blank: "2.1 Mesa 7.0.4" gives 2, 1, 0 and ignores the 7.0.4,
// and " 2.1" has an empty part and gives zeros.
const VersionCase versionCases[] = {
    {"MesaVendorText", "2.1 Mesa 7.0.4", 2, 1, 0},
    {"TwoNumbers", "1.4", 1, 4, 0},
    {"ThreePointZero", "3.0", 3, 0, 0},
    {"ThreeNumbersAndProfile", "4.5.1 (Compatibility Profile)", 4, 5, 1},
    {"Empty", "", 0, 0, 0},
    {"NullText", nullptr, 0, 0, 0},
    {"EmptyVersionPart", " 2.1", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, GLVersionParseTest, ::testing::ValuesIn(versionCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LiveExtensionsTest : public ::testing::Test {
protected:
    void SetUp() override { VANDRA_REQUIRE_GL_CONTEXT(); }

    // A separate search by whole, case-sensitive tokens, so the layer's answers are not checked
    // against its own parser. It needs a current context.
    static bool listed(const std::string& name) {
        std::istringstream tokens(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
        std::string token;
        while (tokens >> token)
            if (token == name)
                return true;
        return false;
    }
};

TEST_F(LiveExtensionsTest, VersionAndExtensionsAgreeWithTheContext) {
    int major = 0, minor = 0, release = 0;
    KgGLVersion(major, minor, release);
    int glMajor = 0, glMinor = 0;
    // Reading an int stops at the point, which leaves the major number.
    std::istringstream(reinterpret_cast<const char*>(glGetString(GL_VERSION))) >> glMajor;
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // std::stoi stops at the first character that is no digit, so "1 Mesa 7.0.4" after the point
    // gives 1.
    glMinor = std::stoi(version.substr(version.find('.') + 1));
    EXPECT_EQ(glMajor, major);
    EXPECT_EQ(glMinor, minor);
    EXPECT_GE(major, 1);

    // The last name is made up, so that at least one absent extension is asked for on any driver.
    for (const char* name : {"GL_ARB_multitexture", "GL_ARB_texture_cube_map",
                             "GL_EXT_stencil_two_side", "GL_EXT_no_such_thing"})
        EXPECT_EQ(listed(name), KgGLExtensionSupported(name)) << name;
    EXPECT_EQ(listed("GL_ARB_texture_cube_map"), KgHasGLFeature(KgFeatureCubeMap));
    EXPECT_EQ(listed("GL_EXT_stencil_two_side"), KgHasGLFeature(KgFeatureTwoSidedStencil));
    // A number that names no feature is answered with false.
    EXPECT_FALSE(KgHasGLFeature(7));
    EXPECT_NE(nullptr, KgGLProcAddress("glActiveTextureARB"));
}

TEST_F(LiveExtensionsTest, SeparateStencilOperationsSetEachFaceAlone) {
    int major = 0, minor = 0, release = 0;
    KgGLVersion(major, minor, release);
    ASSERT_EQ(major >= 2, KgHasSeparateStencil());
    if (!KgHasSeparateStencil())
        GTEST_SKIP() << "GL before 2.0";
    // Both faces start from the same known state, so the differences below come from the two
    // separate calls.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // The arguments after the face are the operations for stencil fail, depth fail and depth pass.
    // They differ between the faces in all three places, so mixed-up faces would show.
    KgStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_DECR_WRAP);
    KgStencilOpSeparate(GL_FRONT, GL_ZERO, GL_DECR_WRAP, GL_KEEP);
    auto get = [](GLenum which) {
        GLint v = 0;
        glGetIntegerv(which, &v);
        return GLenum(v);
    };
    EXPECT_EQ(GLenum(GL_KEEP), get(GL_STENCIL_BACK_FAIL));
    EXPECT_EQ(GLenum(GL_INCR_WRAP), get(GL_STENCIL_BACK_PASS_DEPTH_FAIL));
    EXPECT_EQ(GLenum(GL_DECR_WRAP), get(GL_STENCIL_BACK_PASS_DEPTH_PASS));
    // The queries without BACK in their names report the front face.
    EXPECT_EQ(GLenum(GL_ZERO), get(GL_STENCIL_FAIL));
    EXPECT_EQ(GLenum(GL_DECR_WRAP), get(GL_STENCIL_PASS_DEPTH_FAIL));
    EXPECT_EQ(GLenum(GL_KEEP), get(GL_STENCIL_PASS_DEPTH_PASS));
    // This also leaves the shared context with its initial stencil operations.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    EXPECT_EQ(GLenum(GL_KEEP), get(GL_STENCIL_BACK_PASS_DEPTH_FAIL)) << "one call sets both again";
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(LiveExtensionsTest, TextureUnitsFollowTheContext) {
    ASSERT_TRUE(KgHasMultitexture());
    EXPECT_EQ(KgHasMultitexture(), KgHasGLFeature(KgFeatureMultitexture));
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    EXPECT_EQ(units, KgMaxTextureUnits());
    // The test goes on to select units 1 and 2, so they must exist.
    ASSERT_GE(units, 4);

    GLint active = 0;
    KgActiveTexture(2);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(GL_TEXTURE2_ARB, active);
    KgActiveTexture(5); // beyond the five units the layer uses: nothing happens
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(GL_TEXTURE2_ARB, active);
    KgActiveTexture(0);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(GL_TEXTURE0_ARB, active);

    // Unit 0 is active here; the coordinates go to the unit named in the call.
    KgMultiTexCoord2f(1, 0.25f, 0.75f);
    // GL_CURRENT_TEXTURE_COORDS reports the active unit, so unit 1 must be selected before
    // reading.
    KgActiveTexture(1);
    GLfloat coord[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coord);
    EXPECT_EQ(0.25f, coord[0]);
    EXPECT_EQ(0.75f, coord[1]);
    // Unit 0 is GL's initial choice, and later tests share this context.
    KgActiveTexture(0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(LiveExtensionsTest, GLXExtensionsAreCaseSensitiveAndSwapIntervalIsSet) {
    gltest::GLTestContext* context = gltest::sharedGLContext();
    Display* display = context->display();
    const int screen = DefaultScreen(display);
    const std::string list = glXQueryExtensionsString(display, screen);
    // With a single extension there is no blank; find() then returns npos and substr() takes the
    // whole list.
    const std::string first = list.substr(0, list.find(' '));
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(KgwGLXExtensionSupported(display, screen, first.c_str()));
    // GLX extension names begin with "GLX_", so the lower-case copy is sure to differ.
    std::string lower = first;
    for (char& ch : lower)
        ch = char(tolower(ch));
    EXPECT_FALSE(KgwGLXExtensionSupported(display, screen, lower.c_str()));
    EXPECT_FALSE(KgwGLXExtensionSupported(display, screen, "GLX_no_such_extension"));

    // The interval is set before asking for the extension, so the call must stay silent on stderr
    // with or without it.
    testing::internal::CaptureStderr();
    KgwSetSwapInterval(display, context->window(), 0);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    if (KgwGLXExtensionSupported(display, screen, "GLX_EXT_swap_control")) {
        KgwSetSwapInterval(display, context->window(), 1);
        // 99 is neither of the intervals set here, so a query that writes nothing fails the check.
        unsigned interval = 99;
        glXQueryDrawable(display, context->window(), GLX_SWAP_INTERVAL_EXT, &interval);
        EXPECT_EQ(1u, interval);
        // Besides checking the way back, 0 keeps later buffer swaps on this window from waiting
        // for the vertical retrace.
        KgwSetSwapInterval(display, context->window(), 0);
        glXQueryDrawable(display, context->window(), GLX_SWAP_INTERVAL_EXT, &interval);
        EXPECT_EQ(0u, interval);
    }
}

} // namespace
