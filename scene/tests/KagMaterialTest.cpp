// Scene materials on a live context: what the compiled display list puts into GL's material
// state, the state apply, plain colours and release leave, the transparency rule, textures from
// the cache with only the last one enabled on unit 0, unreadable textures, the write-back into
// both model forms and the contrast material.
#include "scene/KagMaterial.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gl/KgExtensions.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "model/KaTexture.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "SceneGLTest.h"

namespace {

typedef std::array<float, 4> Rgba;

Rgba material(GLenum what) {
    // GL leaves the output alone when a query fails, so the -1 values stay and cannot match an
    // expected colour.
    Rgba v = {-1, -1, -1, -1};
    glGetMaterialfv(GL_FRONT, what, v.data());
    return v;
}

float shininess() {
    float v = -1;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &v);
    return v;
}

// Compares channel by channel with a small tolerance, since the values pass through GL's float
// state; the message names the property and the channel.
void expectNear(const Rgba& want, const Rgba& got, const std::string& what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(want[size_t(i)], got[size_t(i)], 1e-5) << what << " channel " << i;
}

// One row of the compile test: setUp edits a default material, and the rest is what GL must report
// after compile and apply. The material's opacity is expected in the alpha of diffuse, while the
// other three colours keep alpha 1.
struct CompileCase {
    const char* name;
    std::function<void(KagMaterial&)> setUp;
    Rgba emission, ambient, diffuse, specular;
    float shininess;
};

// Googletest finds this overload by argument type and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const CompileCase& c, std::ostream* os) {
    *os << c.name;
}

// Compiling makes a display list and applying changes GL state, so the parameterised test needs
// the fixture with a live context.
class MaterialCompileTest : public scenetest::SceneGLTest,
                            public ::testing::WithParamInterface<CompileCase> {};

// Takes the common base of the colour attributes, so one helper fills emission, ambient, diffuse
// and specular.
void rgb(Ka_MatRGBAttr* a, float r, float g, float b) {
    a->r = r;
    a->g = g;
    a->b = b;
}

// A material with every attribute set to distinct values.
void full(KagMaterial& m) {
    rgb(m.addEmission(), 0.1f, 0.2f, 0.3f);
    rgb(m.addAmbient(), 0.4f, 0.5f, 0.6f);
    rgb(m.addDiffuse(), 0.7f, 0.8f, 0.9f);
    rgb(m.addSpecular(), 0.25f, 0.5f, 0.75f);
    m.addShininess()->value = 30;
    // Shows up in GL as the fourth channel of diffuse, not as a value of its own.
    m.addAlpha()->value = 0.75f;
}

// What full() leaves in GL for the colours that alpha does not touch. Diffuse has no constant
// because its fourth channel differs between the rows that use full().
const Rgba kEmission = {0.1f, 0.2f, 0.3f, 1};
const Rgba kAmbient = {0.4f, 0.5f, 0.6f, 1};
const Rgba kSpecular = {0.25f, 0.5f, 0.75f, 1};

} // namespace

TEST_P(MaterialCompileTest, CompiledListSetsTheMaterialState) {
    const CompileCase& c = GetParam();
    KagMaterial m;
    // Attributes have to be in place before compile, because the list records the state they give.
    c.setUp(m);
    m.compile();
    EXPECT_NE(0, m.displayList);
    EXPECT_TRUE(glIsList(GLuint(m.displayList)));
    // The list is compiled first and run here; the queries below read the state it leaves behind.
    m.apply();
    expectNear(c.emission, material(GL_EMISSION), "emission");
    expectNear(c.ambient, material(GL_AMBIENT), "ambient");
    expectNear(c.diffuse, material(GL_DIFFUSE), "diffuse");
    expectNear(c.specular, material(GL_SPECULAR), "specular");
    // GL accepts a shininess from 0 to 128 and rejects other values with an error, so the rows
    // with 200 and -5 expect 128 and 0.
    EXPECT_FLOAT_EQ(c.shininess, shininess());
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(&m, KagCurrentMaterial());
}

// The rows without a colour of their own expect ambient 0.2, diffuse 0.8 and black specular and
// emission, which are also GL's initial material values.
INSTANTIATE_TEST_SUITE_P(
    AttributeSets, MaterialCompileTest,
    ::testing::Values(
        CompileCase{"defaults",
                    [](KagMaterial&) {},
                    {0, 0, 0, 1},
                    {0.2f, 0.2f, 0.2f, 1},
                    {0.8f, 0.8f, 0.8f, 1},
                    {0, 0, 0, 1},
                    0},
        CompileCase{"allSet", full, kEmission, kAmbient, {0.7f, 0.8f, 0.9f, 0.75f}, kSpecular, 30},
        CompileCase{"lastOfAKindWins",
                    [](KagMaterial& m) {
                        // The add calls append, so the material holds two diffuse and two alpha
                        // attributes. The later ones decide: green with alpha 0.3.
                        rgb(m.addDiffuse(), 1, 0, 0);
                        m.addAlpha()->value = 0.1f;
                        rgb(m.addDiffuse(), 0, 1, 0);
                        m.addAlpha()->value = 0.3f;
                    },
                    {0, 0, 0, 1},
                    {0.2f, 0.2f, 0.2f, 1},
                    {0, 1, 0, 0.3f},
                    {0, 0, 0, 1},
                    0},
        CompileCase{"shininessAbove128",
                    [](KagMaterial& m) { m.addShininess()->value = 200; },
                    {0, 0, 0, 1},
                    {0.2f, 0.2f, 0.2f, 1},
                    {0.8f, 0.8f, 0.8f, 1},
                    {0, 0, 0, 1},
                    128},
        CompileCase{"negativeShininess",
                    [](KagMaterial& m) { m.addShininess()->value = -5; },
                    {0, 0, 0, 1},
                    {0.2f, 0.2f, 0.2f, 1},
                    {0.8f, 0.8f, 0.8f, 1},
                    {0, 0, 0, 1},
                    0},
        CompileCase{"alphaOverride",
                    [](KagMaterial& m) {
                        full(m);
                        // The override takes the place of the alpha attribute: diffuse alpha
                        // becomes 0.5 where full() set 0.75.
                        m.setAlpha(0.5f);
                    },
                    kEmission,
                    kAmbient,
                    {0.7f, 0.8f, 0.9f, 0.5f},
                    kSpecular,
                    30},
        CompileCase{"alphaOverrideCleared",
                    [](KagMaterial& m) {
                        full(m);
                        m.setAlpha(0.5f);
                        // The attribute was kept under the override, so clearing brings 0.75 back.
                        m.clearAlphaOverride();
                    },
                    kEmission,
                    kAmbient,
                    {0.7f, 0.8f, 0.9f, 0.75f},
                    kSpecular,
                    30},
        CompileCase{"blendTint",
                    [](KagMaterial& m) {
                        rgb(m.addDiffuse(), 0.2f, 0.4f, 0.6f);
                        // The factor mixes diffuse towards the tint: red 0.2 * 0.5 + 1 * 0.5 =
                        // 0.6, green 0.4 * 0.5 = 0.2, blue 0.6 * 0.5 = 0.3.
                        m.setBlend(1, 0, 0, 0.5f);
                    },
                    {0, 0, 0, 1},
                    {0.2f, 0.2f, 0.2f, 1},
                    {0.6f, 0.2f, 0.3f, 1},
                    {0, 0, 0, 1},
                    0},
        CompileCase{"blendTintClamped",
                    [](KagMaterial& m) {
                        rgb(m.addDiffuse(), 0.2f, 0.4f, 0.6f);
                        // Used as it is, a factor of 2 would give red 0.2 * -1 + 2 = 1.8, green
                        // -0.4 and blue -0.6. The expected colour is the tint itself, (1, 0, 0).
                        m.setBlend(1, 0, 0, 2.0f);
                    },
                    {0, 0, 0, 1},
                    {0.2f, 0.2f, 0.2f, 1},
                    {1, 0, 0, 1},
                    {0, 0, 0, 1},
                    0}),
    [](const ::testing::TestParamInfo<CompileCase>& info) { return std::string(info.param.name); });

namespace {

// Fixture for tests that read image files: each test gets its own scratch directory, and the
// helpers write images there and look at GL's texture bindings.
class MaterialTest : public scenetest::SceneGLTest {
protected:
    void SetUp() override {
        scenetest::SceneGLTest::SetUp();
        // A fatal failure or skip in the base SetUp only leaves that function, so it has to be
        // checked before going on without a context.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_FALSE(dir.path().empty());
        // Names a directory that the fixture does not create, so plugins installed on the machine
        // play no part.
        KtDirectories::instance().setPluginDir(dir.file("no-plugins").c_str());
    }
    // The texture cache and the directory settings outlive the fixture, so they are put back here.
    // Materials local to a test body are already destroyed at this point.
    void TearDown() override {
        scenetest::SceneGLTest::TearDown();
        KgClearTextureCache();
        KtDirectories::instance().resetPluginDir();
    }

    // A PNG of w x h pixels of one colour, with alpha when a is below 255.
    std::string image(const std::string& name, int w, int h, unsigned char r, unsigned char g,
                      unsigned char b, unsigned char a = 255) {
        std::string pixels;
        for (int i = 0; i < w * h; ++i) {
            pixels += char(r);
            pixels += char(g);
            pixels += char(b);
            // The bytes per pixel must agree with the header chosen below: a 2 x 2 image has 12
            // bytes without alpha and 16 with it.
            if (a != 255)
                pixels += char(a);
        }
        // Binary PPM has no alpha channel, so an image with alpha is written as a PAM file with
        // four channels.
        const std::string header =
            a == 255 ? "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"
                     : "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        const std::string in = dir.file(name + ".pnm");
        testsupport::writeFile(in, header + pixels);
        const std::string out = dir.file(name);
        // Turns the raw file into the format given by the extension in name. A fatal assertion
        // cannot be used in a function that returns a value, so a failed conversion is reported
        // and the path is returned all the same.
        EXPECT_EQ(0, testsupport::runTool({"convert", in, out})) << name;
        return out;
    }

    static KaMDTexture texture(const std::string& path, int unit) {
        KaMDTexture t;
        t.name = path.c_str();
        t.type = 0;
        t.unit = unit;
        return t;
    }

    // Checks at most five units, and fewer where GL offers fewer, so that boundOn is not asked
    // about a unit that does not exist.
    static int units() { return std::min(KgMaxTextureUnits(), 5); }
    // The texture bound to 2D on a unit.
    static GLint boundOn(int unit) {
        // Bindings belong to the active unit, so the unit is switched for the query. Unit 0 is
        // active afterwards, whichever one was active before.
        KgActiveTexture(unit);
        GLint name = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        KgActiveTexture(0);
        return name;
    }

    ScratchDir dir;
};

} // namespace

TEST_F(MaterialTest, ApplyBindsTheEnabledTextureAndPlainColoursDropEverything) {
    KaMDMaterial record;
    record.name = "skin";
    record.textures.append(texture(image("red.png", 4, 4, 255, 0, 0), 2));
    record.textures.append(texture(image("green.png", 4, 4, 0, 255, 0), 3));
    KagMaterial m(record, 7);
    ASSERT_EQ(2, m.textures.count()) << testsupport::messages();
    // Both records are read as enabled, yet the last one added is the one that stays on.
    EXPECT_FALSE(m.enabled[0]);
    EXPECT_TRUE(m.enabled[1]);
    EXPECT_EQ(3, m.textures[1]->unit);
    // Compiling moves the enabled texture from unit 3 to unit 0 and creates its GL object. The
    // disabled one is left without a GL object.
    m.compile();
    EXPECT_EQ(0, m.textures[1]->unit);
    EXPECT_TRUE(m.textures[1]->isRealized());
    EXPECT_FALSE(m.textures[0]->isRealized());
    m.apply();
    EXPECT_EQ(GLint(m.textures[1]->glName), boundOn(0));
    for (int u = 1; u < units(); ++u)
        EXPECT_EQ(0, boundOn(u)) << "unit " << u;
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));

    // The packed colour has red in its lowest byte: 0x0080ff is red 255, green 128, blue 0. The
    // second argument is the alpha, again out of 255.
    KagSetColor(0x0080ff, 128);
    EXPECT_EQ(nullptr, KagCurrentMaterial());
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Here the loop starts at unit 0, since a plain colour must drop the material's own texture
    // too.
    for (int u = 0; u < units(); ++u)
        EXPECT_EQ(0, boundOn(u)) << "unit " << u;
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(1.0f, c[0]);
    EXPECT_NEAR(128 / 255.0, c[1], 1e-6);
    EXPECT_FLOAT_EQ(0.0f, c[2]);
    EXPECT_NEAR(128 / 255.0, c[3], 1e-6);

    // Without texturing, apply binds nothing.
    m.texturing = false;
    m.apply();
    EXPECT_EQ(0, boundOn(0));
    // Rebinding follows the texturing flag as apply does: nothing is bound while it is off, and
    // the enabled texture comes back once it is on.
    m.rebindTextures();
    EXPECT_EQ(0, boundOn(0));
    m.texturing = true;
    m.rebindTextures();
    EXPECT_EQ(GLint(m.textures[1]->glName), boundOn(0));
    KagReleaseMaterial();
    EXPECT_EQ(0, boundOn(0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(MaterialTest, ASequenceShowsItsFramesOnUnitZero) {
    // The returned path is not needed, because the sequence below finds this file by its pattern.
    image("w1.png", 2, 2, 10, 0, 0);
    const std::string second = image("w2.png", 2, 2, 20, 0, 0);
    // A frame also used on its own, on another unit.
    KagMaterial single;
    // Reads the second frame on its own first, so it is already loaded for unit 2 when the
    // sequence asks for it.
    single.readTexture(texture(second, 2), true);
    ASSERT_EQ(1, single.textures.count()) << testsupport::messages();
    KaMDMaterial record;
    // The pattern matches w1.png and w2.png, which become the two sub-textures of one sequence
    // texture.
    record.textures.append(texture(dir.file("w%N.png"), 3));
    KagMaterial m(record, 1);
    ASSERT_EQ(1, m.textures.count()) << testsupport::messages();
    ASSERT_EQ(2, m.textures[0]->subTextures.count());
    m.compile();
    for (int frame = 0; frame < 2; ++frame) {
        // The frame can change after compile without compiling again; apply binds the sub-texture
        // chosen here.
        m.setTextureFrame(frame);
        m.apply();
        EXPECT_EQ(GLint(m.textures[0]->subTextures[frame]->glName), boundOn(0)) << frame;
    }
    // The same pointer, so the texture really is shared: the frame first read for unit 2 is the
    // one that showed on unit 0.
    EXPECT_EQ(single.textures[0], m.textures[0]->subTextures[1]);
}

TEST_F(MaterialTest, PlainColoursFromFloatsAndReleaseWithoutACurrentMaterial) {
    // Turned on by hand so that a release that wrongly touched GL would be seen, as releasing a
    // current material turns lighting off.
    glEnable(GL_LIGHTING);
    KagReleaseMaterial(); // nothing current: GL is left alone
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    KagSetColorF(1.0f, 0.5f, 0.0f, 0.25f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_NEAR(128 / 255.0, c[1], 1e-6); // 0.5 * 255 + 0.5 rounds to 128
    // 0.25 * 255 + 0.5 = 64.25, which is cut to 64.
    EXPECT_NEAR(64 / 255.0, c[3], 1e-6);
}

TEST_F(MaterialTest, ReleaseDeletesTheListAndDropsTheMaterialWhenCurrent) {
    // Held by pointer so that the destructor can be run in the middle of the test.
    std::unique_ptr<KagMaterial> m(new KagMaterial());
    full(*m);
    m->index = 5;
    m->compile();
    // Remembered because release sets displayList to 0, and the old name is needed to ask GL
    // whether the list is gone.
    const GLuint list = GLuint(m->displayList);
    m->apply();
    m->release();
    EXPECT_EQ(0, m->index);
    EXPECT_EQ(0, m->attributes().count());
    EXPECT_EQ(0, m->displayList);
    EXPECT_FALSE(glIsList(list));
    EXPECT_EQ(nullptr, KagCurrentMaterial());
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // A released material can be used again: compiling it without attributes still makes a list.
    m->compile();
    const GLuint again = GLuint(m->displayList);
    m->apply();
    // Destroying the current material must clean up like release does, or the current material
    // would be a dangling pointer.
    m.reset();
    EXPECT_FALSE(glIsList(again));
    EXPECT_EQ(nullptr, KagCurrentMaterial());
}

TEST_F(MaterialTest, UnreadableTexturesLeaveWarningsAndNoTexture) {
    // Planted before any texture is read, to show that failures of the textures neither remove it
    // nor turn it into a warning.
    KtDefaultMessageList.error("an older failure");
    KaMDMaterial record;
    record.name = "m";
    record.textures.append(texture(dir.file("missing.png"), 0));
    // A record with default values, and so without a file name, is the second way for a texture to
    // fail.
    KaMDTexture unnamed;
    record.textures.append(unnamed);
    KagMaterial m(record, 1);
    EXPECT_EQ(0, m.textures.count());
    EXPECT_EQ(nullptr, m.enabledTexture());
    std::vector<std::string> texts = testsupport::messageTexts();
    ASSERT_GE(texts.size(), 4u);
    // The list starts with the newest message, so the closing line of the last failure comes first
    // and the older error last.
    EXPECT_EQ("Could not read texture.", texts[0]);
    // Everything the textures added is a warning; the older error stays one.
    int errors = 0;
    const KtMessage* last = nullptr;
    for (const KtMessage* msg = KtDefaultMessageList.first(); msg; msg = msg->next()) {
        // Adds one for each error, as a bool converts to 0 or 1.
        errors += msg->isError();
        last = msg;
    }
    EXPECT_EQ(1, errors);
    ASSERT_NE(nullptr, last);
    EXPECT_TRUE(last->isError());
    EXPECT_EQ("an older failure", testsupport::messageText(*last));
    // One closing line for each of the two textures that failed.
    EXPECT_EQ(2, std::count(texts.begin(), texts.end(), "Could not read texture."));
}

TEST_F(MaterialTest, AReadableTextureAfterAnOlderErrorIsAdded) {
    KtDefaultMessageList.error("an older failure");
    KagMaterial m;
    // Success must be judged by this read alone: an error already in the list must not make the
    // new texture look unreadable.
    m.readTexture(texture(image("blue.png", 2, 2, 0, 0, 255), 0), true);
    ASSERT_EQ(1, m.textures.count());
    EXPECT_TRUE(m.enabled[0]);
    // A successful read leaves the list as it was, with the older error as its one entry.
    EXPECT_EQ(std::vector<std::string>{"an older failure"}, testsupport::messageTexts());
    EXPECT_TRUE(KtDefaultMessageList.newestIsError());
}

TEST_F(MaterialTest, TextureBookkeeping) {
    KagMaterial m;
    // These textures are made outside the material and handed to it by pointer, so the bookkeeping
    // can be checked by identity.
    KgTexture* a = KgCreateTexture(KgTextureFiles(image("a.png", 2, 2, 255, 0, 0).c_str()), 0);
    KgTexture* b = KgCreateTexture(KgTextureFiles(image("b.png", 2, 2, 0, 255, 0, 128).c_str()), 0);
    KgTexture* c = KgCreateTexture(KgTextureFiles(image("c.png", 2, 2, 0, 0, 255).c_str()), 0);
    ASSERT_TRUE(a && b && c) << testsupport::messages();
    // Only b is written with an alpha below 255; it is the one that makes the material transparent
    // below.
    ASSERT_TRUE(b->hasTransparency());
    m.addTexture(a, true);
    m.addTexture(b, true);
    // Adding c as disabled leaves b enabled, whereas adding b as enabled turned a off.
    m.addTexture(c, false);
    EXPECT_EQ((std::vector<bool>{false, true, false}),
              (std::vector<bool>{m.enabled[0], m.enabled[1], m.enabled[2]}));
    EXPECT_TRUE(m.textureTransparent);
    EXPECT_TRUE(m.transparent);
    // The enabled one goes: the one before it takes over.
    m.removeTexture(b);
    // From a, b, c with b enabled, a and c are left. Both flags drop too, since a is opaque.
    ASSERT_EQ(2, m.textures.count());
    EXPECT_EQ(a, m.enabledTexture());
    EXPECT_FALSE(m.textureTransparent);
    EXPECT_FALSE(m.transparent);
    // The first one goes while enabled: the new first one takes over.
    m.removeTexture(a);
    EXPECT_EQ(c, m.enabledTexture());
    m.removeTexture(b); // not there: nothing changes
    EXPECT_EQ(1, m.textures.count());
    // Removing b did not destroy it: the texture is still good and can be added again.
    m.addTexture(b, true);
    m.setTextureFrame(0);
    // The enabled flags run parallel to the textures, so both arrays have to be emptied together.
    m.clearTextures();
    EXPECT_EQ(0, m.textures.count());
    EXPECT_EQ(0, m.enabled.count());
    EXPECT_FALSE(m.textureTransparent);
    EXPECT_FALSE(m.transparent);
}

// An override decides alone: below 1 is transparent, 1 or more is opaque. Without one, an alpha
// attribute below 1 or a translucent texture that is being shown makes the material transparent.
TEST(KagMaterialTransparencyTest, TransparencyRule) {
    struct Case {
        const char* label;
        bool overrideOn;
        float overrideAlpha;
        bool texturing, textureTransparent;
        float alphaAttr; // -1: no alpha attribute
        bool transparent;
    };
    const Case cases[] = {
        {"plain", false, 0, true, false, -1, false},
        {"alpha attribute below 1", false, 0, true, false, 0.5f, true},
        {"alpha attribute 1", false, 0, true, false, 1.0f, false},
        {"translucent texture", false, 0, true, true, -1, true},
        {"translucent texture not shown", false, 0, false, true, -1, false},
        {"override above 1 beats the texture", true, 1.2f, true, true, 0.5f, false},
        {"override 1 beats the attribute", true, 1.0f, true, false, 0.5f, false},
        {"override below 1", true, 0.5f, true, false, -1, true},
        {"override below 1, texture", true, 0.5f, true, true, -1, true},
    };
    for (const Case& c : cases) {
        KagMaterial m;
        if (c.alphaAttr >= 0)
            m.addAlpha()->value = c.alphaAttr;
        m.texturing = c.texturing;
        // Sets the flag directly in place of adding a texture, which keeps the rule testable
        // without image files or a context.
        m.textureTransparent = c.textureTransparent;
        if (c.overrideOn)
            m.setAlpha(c.overrideAlpha);
        // Asks the function and not the stored flag, because the fields above were written without
        // any call that would refresh it.
        EXPECT_EQ(c.transparent, m.isTransparent()) << c.label;
    }
}

TEST(KagMaterialTransparencyTest, ChangesReportWhetherAnythingChanged) {
    KagMaterial m;
    EXPECT_FALSE(m.clearAlphaOverride());
    EXPECT_TRUE(m.setAlpha(0.5f));
    EXPECT_TRUE(m.transparent);
    // The same value again is no change, so a caller can tell from the result whether anything has
    // to be redone.
    EXPECT_FALSE(m.setAlpha(0.5f));
    EXPECT_TRUE(m.setAlpha(0.25f));
    EXPECT_TRUE(m.clearAlphaOverride());
    EXPECT_FALSE(m.transparent);
    EXPECT_FALSE(m.clearAlphaOverride());

    // A factor of 0 means no tint, so setting a colour with it on a fresh material changes
    // nothing.
    EXPECT_FALSE(m.setBlend(1, 0, 0, 0));
    EXPECT_TRUE(m.setBlend(1, 0, 0, 0.5f));
    EXPECT_FALSE(m.setBlend(1, 0, 0, 0.5f));
    // The factor stays at 0.5, but with a visible tint a new colour alone counts as a change.
    EXPECT_TRUE(m.setBlend(0, 1, 0, 0.5f));
    EXPECT_TRUE(m.setBlend(0, 1, 0, 0));
    // The tint is off before and after, so the call returns false and does not store its colour:
    // the green of the earlier call is still there below.
    EXPECT_FALSE(m.setBlend(0, 0, 1, 0));
    EXPECT_EQ(0.0f, m.blendFactor);
    EXPECT_EQ(1.0f, m.blendColor.g);
}

TEST(KagMaterialAttributeTest, SetFindAndDelete) {
    KagMaterial m;
    EXPECT_EQ(nullptr, m.findAttr(Ka_MatAttr::Diffuse));
    KaMatDiffuseAttr red(1, 0, 0);
    m.setAttr(red);
    KaMatDiffuseAttr green(0, 1, 0);
    // setAttr replaces the attribute of the same kind, unlike the add calls, which append. One
    // diffuse attribute is left, now green.
    m.setAttr(green);
    ASSERT_EQ(1, m.attributes().count());
    EXPECT_EQ(1.0f, static_cast<Ka_MatRGBAttr*>(m.findAttr(Ka_MatAttr::Diffuse))->g);
    KaMatAlphaAttr alpha(0.5f);
    m.setAttr(alpha);
    // Setting an alpha of 0.5 refreshes the stored flag at once, with no compile needed.
    EXPECT_TRUE(m.transparent);
    KaMaterial model;
    model.addAmbient();
    model.addShininess()->value = 3;
    m.addAttrs(model.attributes());
    // The diffuse and alpha attributes already there plus the ambient and shininess of the model.
    EXPECT_EQ(4, m.attributes().count());
    EXPECT_EQ(3.0f, static_cast<Ka_MatFAttr*>(m.findAttr(Ka_MatAttr::Shininess))->value);
    m.deleteAttrs();
    EXPECT_EQ(0, m.attributes().count());
    // With the alpha attribute gone the flag has to fall back as well.
    EXPECT_FALSE(m.transparent);
}

namespace {

// Writes index, name, attributes, textures and transparency as one string, so two materials can be
// compared in one check and a mismatch shows where they differ.
std::string describe(const KagMaterial& m) {
    std::string out = std::to_string(m.index) + " " + testsupport::str(m.name);
    for (int i = 0; i < m.attributes().count(); ++i) {
        const Ka_MatAttr* a = m.attributes()[i];
        float packed[5] = {0, 0, 0, 0, 0};
        // pack returns the end of what it wrote, so attributes with one value and with three go
        // through the same loop. The loop leaves out slot 0; the kind is printed separately.
        const float* end = a->pack(packed);
        out += " [" + std::to_string(a->kind());
        for (const float* p = packed + 1; p < end; ++p)
            out += " " + std::to_string(*p);
        out += "]";
    }
    for (int i = 0; i < m.textures.count(); ++i)
        out += " tex " + testsupport::str(m.textures[i]->name) + " " +
               testsupport::str(m.textures[i]->alphaName) + " " +
               std::to_string(m.textures[i]->kind()) + (m.enabled[i] ? " on" : " off");
    return out + (m.transparent ? " transparent" : " opaque");
}

} // namespace

TEST_F(MaterialTest, WrittenIntoBothModelFormsAndBuiltAgainItIsTheSame) {
    const std::string path = image("t.png", 2, 2, 9, 9, 9);
    const std::string alphaPath = image("a.png", 2, 2, 128, 128, 128);
    KaMDMaterial record;
    record.name = "coat";
    record.diffuse[0] = 0.5f;
    // A value in the record counts only when its unset flag is cleared, so each attribute wanted
    // here needs both lines. Emission and ambient stay unset.
    record.diffuseUnset = false;
    record.specular[2] = 0.25f;
    record.specularUnset = false;
    record.shininess = 12;
    record.shininessUnset = false;
    record.alpha = 0.5f;
    record.alphaUnset = false;
    KaMDTexture t = texture(path, 1);
    // A separate image supplies the alpha channel, to see which of the two model forms carries it
    // along.
    t.alphaOverride = alphaPath.c_str();
    record.textures.append(t);
    KagMaterial first(record, 4);
    ASSERT_EQ(1, first.textures.count()) << testsupport::messages();

    KaMDMaterial written;
    written.emissionUnset = false; // the write starts from a fresh record
    first.toModelData(written);
    // The flag cleared above is set again, as the material has no emission attribute to write.
    EXPECT_TRUE(written.emissionUnset);
    EXPECT_FALSE(written.diffuseUnset);
    ASSERT_EQ(1, written.textures.count());
    EXPECT_EQ(alphaPath, testsupport::str(written.textures[0].alphaOverride));
    EXPECT_EQ(1, written.textures[0].unit);
    KagMaterial second(written, 4);
    // Covers everything describe prints, the alpha image included, so a round trip through this
    // form must lose none of it.
    EXPECT_EQ(describe(first), describe(second));

    KaMaterial model;
    model.addEmission(); // replaced by the write
    first.toModelMaterial(model);
    EXPECT_EQ(4, model.id);
    EXPECT_TRUE(model.transparent);
    ASSERT_EQ(1, model.textures.count());
    EXPECT_TRUE(model.textures[0].alphaOverride.isNull());
    // The version-1 form keeps no alpha override: the texture comes back from its image alone.
    KagMaterial third(model);
    const std::string plain = describe(first);
    // Compares the text before the first texture: index, name and attributes. One position serves
    // both strings, because equal beginnings have the same length. Texture count, transparency and
    // the enabled flag are checked separately below.
    EXPECT_EQ(plain.substr(0, plain.find(" tex ")), describe(third).substr(0, plain.find(" tex ")));
    ASSERT_EQ(1, third.textures.count());
    EXPECT_TRUE(third.transparent);
    EXPECT_TRUE(third.enabled[0]);
}

// A channel below 0.5 turns to 1 and one of 0.5 or more to 0: (0.2, 0.5, 0.8) becomes (1, 0, 0),
// and 0.49 still gives 1.
TEST(KagMaterialContrastTest, AmbientChannelsTurnToTheirContrast) {
    struct Case {
        const char* label;
        bool hasAmbient;
        float ambient[3];
        float want[3];
    };
    const Case cases[] = {
        {"mixed", true, {0.2f, 0.5f, 0.8f}, {1, 0, 0}},
        {"dark", true, {0, 0.49f, 0.1f}, {1, 1, 1}},
        {"bright", true, {0.5f, 1, 0.9f}, {0, 0, 0}},
        {"none", false, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        KagMaterial source;
        source.name = "source";
        rgb(source.addDiffuse(), 0.3f, 0.3f, 0.3f);
        if (c.hasAmbient)
            rgb(source.addAmbient(), c.ambient[0], c.ambient[1], c.ambient[2]);
        // The new material belongs to the caller, so it is held in a unique_ptr.
        std::unique_ptr<KagMaterial> m(KagMakeContrastMaterial(source, KtStr("contrast"), 9));
        EXPECT_EQ(9, m->index) << c.label;
        EXPECT_EQ("contrast", testsupport::str(m->name)) << c.label;
        // Attributes other than ambient are taken over unchanged.
        EXPECT_EQ(0.3f, static_cast<Ka_MatRGBAttr*>(m->findAttr(Ka_MatAttr::Diffuse))->r);
        const Ka_MatRGBAttr* a = static_cast<Ka_MatRGBAttr*>(m->findAttr(Ka_MatAttr::Ambient));
        // A source without ambient gets no ambient attribute either. The assertion stops the test
        // on a mismatch, before the pointer is used.
        ASSERT_EQ(c.hasAmbient, a != nullptr) << c.label;
        if (a) {
            EXPECT_EQ(c.want[0], a->r) << c.label;
            EXPECT_EQ(c.want[1], a->g) << c.label;
            EXPECT_EQ(c.want[2], a->b) << c.label;
        }
    }
}

TEST(KagMaterialConstructionTest, EmptyAndFromAVersionOneMaterial) {
    KagMaterial empty;
    EXPECT_EQ(0, empty.index);
    // Reads the index through the base class too, so that a base member hidden by one of the same
    // name would also have to start at 0.
    EXPECT_EQ(0, static_cast<Kag_ModelComponent&>(empty).index);
    EXPECT_EQ(KagMaterial::kRecordTag, empty.recordTag);
    EXPECT_TRUE(empty.opaque);
    EXPECT_TRUE(empty.texturing);
    EXPECT_EQ(0, empty.displayList);

    KaMaterial model;
    model.id = 12;
    model.name = "hair";
    model.addAlpha()->value = 0.5f;
    model.transparent = false; // copied as it is
    KagMaterial m(model);
    EXPECT_EQ(12, m.index);
    EXPECT_EQ("hair", testsupport::str(m.name));
    // The stored flag is the model's, while isTransparent works it out from the alpha of 0.5, so
    // the two may disagree right after construction.
    EXPECT_FALSE(m.transparent);
    EXPECT_TRUE(m.isTransparent());
}
