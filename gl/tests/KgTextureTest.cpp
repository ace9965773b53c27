// Textures on a live context: texels drawn on a full-viewport quad read back exactly, the cache
// shares and renews textures, numbered sequences give their frames in natural order, alpha
// overrides replace alpha, sizes fall back through the proxy, and binding follows the units.
#include "gl/KgTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "gl/KgExtensions.h"
#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// A binary P6 picture: three bytes per pixel, rows from the top, so v must hold w * h * 3 bytes.
std::string ppm(int w, int h, const Bytes& v) {
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
           std::string(v.begin(), v.end());
}
std::string pam(int w, int h, const Bytes& rgba) {
    return "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
           std::string(rgba.begin(), rgba.end());
}
Bytes solid(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    Bytes v;
    for (int i = 0; i < w * h; ++i)
        v.insert(v.end(), {r, g, b});
    return v;
}

// The texture cache, the message list, the plugin directory and the GL state outlive a single
// test, so SetUp and TearDown both reset what a test may have changed.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        ASSERT_FALSE(dir.path().empty());
        // This path is not created, so plugins installed on the machine cannot influence how
        // pictures are read.
        KtDirectories::instance().setPluginDir(dir.file("no-plugins").c_str());
        KtDefaultMessageList.clear();
        KgSetColorOverride(0, 0);
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
        KgViewport(0, 63, 0, 63);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early; without a context the GL calls below have
        // nothing to work on.
        if (!gltest::sharedGLContext())
            return;
        // Textures are unbound while they still exist, then the cache lets them go; the error
        // check comes after both calls so that it covers them.
        KgUnbindAllTextures();
        KgClearTextureCache();
        KgSetTextureProxyQuery(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        KtDirectories::instance().resetPluginDir();
        KtDefaultMessageList.clear();
    }

    // Writes a Netpbm source and converts it with /usr/bin/convert into name.
    std::string make(const std::string& name, const std::string& source) {
        // The extension in name decides the format convert writes. The source is deleted
        // afterwards, so that it is not among the files when a sequence is looked up. The path is
        // returned even if the conversion failed, which is reported but does not stop the test.
        const std::string in = dir.file(name + ".src.pnm");
        testsupport::writeFile(in, source);
        const std::string out = dir.file(name);
        EXPECT_EQ(0, testsupport::runTool({"convert", in, out})) << name;
        std::remove(in.c_str());
        return out;
    }

    // Draws the texture's current frame over the whole viewport in white.
    static void drawQuad(KgTexture* texture) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        texture->activate();
        glColor4ub(255, 255, 255, 255);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(-1, -1);
        glTexCoord2f(1, 0), glVertex2f(1, -1);
        glTexCoord2f(1, 1), glVertex2f(1, 1);
        glTexCoord2f(0, 1), glVertex2f(-1, 1);
        glEnd();
        KgUnbindAllTextures();
    }

    ScratchDir dir;
};

TEST_F(TextureTest, DrawnTexelsReadBackExactly) {
    // 64 x 64: red x * 4, green y * 4 (top row y = 0), blue (x + y) mod 256.
    Bytes v;
    // Different functions of column and row in red, green and blue make a swapped channel, a
    // mirrored row or a shifted column show up. On the 64 by 64 viewport each texel meets exactly
    // one pixel, so filtering blends nothing.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            v.insert(v.end(), {(unsigned char)(x * 4), (unsigned char)(y * 4),
                               (unsigned char)((x + y) & 0xff)});
    const std::string path = make("pattern.png", ppm(64, 64, v));
    KgTexture* texture = KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, texture) << takeJoinedMessages();
    EXPECT_EQ(0, texture->kind());
    EXPECT_EQ(64, texture->width);
    EXPECT_EQ(3, texture->components);
    EXPECT_FALSE(texture->hasTransparency());
    // Creating reads the file into memory; the GL texture exists only after realize.
    EXPECT_FALSE(texture->isRealized());
    texture->realize();
    EXPECT_TRUE(texture->isRealized());
    drawQuad(texture);
    const std::vector<uint8_t> pixels = gltest::readPixels(0, 0, 64, 64);
    int wrong = 0;
    for (int wy = 0; wy < 64; ++wy)
        for (int x = 0; x < 64; ++x) {
            const int y = 63 - wy; // window rows grow upwards, the picture's downwards
            const uint8_t* p = &pixels[size_t(wy * 64 + x) * 4];
            if (p[0] != x * 4 || p[1] != y * 4 || p[2] != ((x + y) & 0xff))
                ++wrong;
        }
    EXPECT_EQ(0, wrong);
    EXPECT_FALSE(texture->fileChanged());
}

class Observer : public KgTextureCacheObserver {
public:
    void textureCreated(const KgTextureFiles& f) override { events += "created " + name(f) + ";"; }
    void textureReused(const KgTextureFiles& f) override { events += "reused " + name(f) + ";"; }
    void textureReleased(const KgTextureFiles& f) override {
        events += "released " + name(f) + ";";
    }
    // Cuts off the directory, so the expected texts do not depend on the scratch path. Without a
    // slash rfind gives npos, and npos + 1 is 0, which keeps the whole path.
    static std::string name(const KgTextureFiles& f) {
        const std::string path = f.image.path.chars();
        return path.substr(path.rfind('/') + 1);
    }
    std::string events;
};

TEST_F(TextureTest, CacheSharesByFilesWhateverTheKindAndRenewsChangedFiles) {
    const std::string path = make("a.png", ppm(4, 4, solid(4, 4, 10, 20, 30)));
    Observer observer;
    KgTextureCache::addObserver(&observer);
    KgTextureCache::addObserver(&observer);
    KgTextureCache::removeObserver(&observer); // every registration goes
    KgTextureCache::addObserver(&observer);

    KgTexture* first = KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, first);
    // The kind is not part of the key: asking for a sphere returns the 2D texture already cached,
    // and kind() stays 0.
    KgTexture* second = KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKindSphere);
    EXPECT_EQ(first, second);
    EXPECT_EQ(0, second->kind());
    // An alpha override makes another key.
    KgTexture* withAlpha =
        KgCreateTexture(KgTextureFiles(path.c_str(), path.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, withAlpha);
    EXPECT_NE(first, withAlpha);

    // The file changes on disk: the old texture stays under its key, a fresh key gets a new one.
    struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    // Moves the modification time. KgTextureFiles built from now on carry the new time and no
    // longer match the key of first, so both the lookup and the releases below concern the renewed
    // texture.
    utimes(path.c_str(), later);
    EXPECT_TRUE(first->fileChanged());
    KgTexture* renewed = KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKind2d);
    EXPECT_NE(first, renewed);
    KgReleaseTexture(KgTextureFiles(path.c_str()));
    KgReleaseTexture(KgTextureFiles(path.c_str())); // absent: nothing
    EXPECT_EQ("created a.png;reused a.png;created a.png;created a.png;released a.png;",
              observer.events);
    KgTextureCache::removeObserver(&observer);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(TextureTest, FailuresReportAndGiveNull) {
    const std::string path = make("a.png", ppm(4, 4, solid(4, 4, 1, 2, 3)));
    EXPECT_EQ(nullptr, KgCreateTexture(KgTextureFiles(path.c_str()), 7));
    // An unknown kind gives two messages, one with the kind asked for and one general.
    EXPECT_EQ((std::vector<std::string>{"Insufficient memory to load texture.",
                                        "Not a valid texture type: 7"}),
              takeMessages());

    for (int kind : {0, 1, 2}) {
        EXPECT_EQ(nullptr, KgCreateTexture(KgTextureFiles(dir.file("none.png").c_str()), kind));
        EXPECT_TRUE(newestIsError()) << kind;
        // Cleared per round, so newestIsError speaks of the kind being tried.
        KtDefaultMessageList.clear();
    }
    const std::string bad = dir.file("bad.png");
    testsupport::writeFile(bad, "not a picture");
    EXPECT_EQ(nullptr, KgCreateTexture(KgTextureFiles(bad.c_str()), KgTextureKind2d));
    EXPECT_EQ("Unable to read texture '" + bad + "'.", newestText());
    KtDefaultMessageList.clear();

    // An earlier error on the list does not fail a good texture.
    KtReportError("an earlier failure");
    EXPECT_NE(nullptr, KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKind2d));
    // Exactly the old text: the successful load added no message and removed none.
    EXPECT_EQ("an earlier failure", takeJoinedMessages());
}

TEST_F(TextureTest, SequenceFramesComeInNaturalOrderAndDrawInTurn) {
    struct Frame {
        const char* name;
        unsigned char red;
    } frames[] = {{"wood.png", 40}, {"wood1.png", 80}, {"wood2.png", 120}, {"wood10.png", 160}};
    // Natural order compares the digits as a number: 10 comes after 2, where plain text order
    // would put wood10 before wood2. The name without a number counts as a frame and comes first.
    for (const Frame& f : frames)
        make(f.name, ppm(4, 4, solid(4, 4, f.red, 0, 0)));
    // Names that contain the pattern without being it are no frames.
    make("wood1.png.bak", ppm(1, 1, solid(1, 1, 1, 1, 1)));
    make("oldwood3.png", ppm(1, 1, solid(1, 1, 1, 1, 1)));
    KgTexture* sequence =
        KgCreateTexture(KgTextureFiles(dir.file("wood%N.png").c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, sequence) << takeJoinedMessages();
    ASSERT_EQ(4, sequence->subTextures.count());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dir.file(frames[i].name),
                  static_cast<KgTexture2d*>(sequence->subTextures[i])->imageStamp.path.chars());
    // The frames are cached on their own.
    EXPECT_EQ(sequence->subTextures[2],
              KgCreateTexture(KgTextureFiles(dir.file("wood2.png").c_str()), KgTextureKind2d));
    sequence->realize();
    EXPECT_TRUE(sequence->subTextures[3]->isRealized());
    for (int i = 0; i < 4; ++i) {
        // setFrame chooses which frame activate binds. The pixel read back has alpha on top and
        // red lowest: frame 2 with red 120 gives 0xff000078.
        sequence->setFrame(i);
        drawQuad(sequence);
        EXPECT_EQ(0xff000000u | frames[i].red, gltest::readPixel(32, 32)) << "frame " << i;
    }
    EXPECT_FALSE(sequence->hasTransparency());
}

TEST_F(TextureTest, SequencePatternEscapesAlternationAndBackslash) {
    // The name with %N becomes a search pattern, in which a bar would mean a choice and a
    // backslash an escape. zebra.png contains an a, and cd1.png is the name without the backslash;
    // either could slip in as a frame if these characters were not taken literally.
    make("a|b1.png", ppm(2, 2, solid(2, 2, 9, 9, 9)));
    make("zebra.png", ppm(2, 2, solid(2, 2, 9, 9, 9)));
    make("c\\d1.png", ppm(2, 2, solid(2, 2, 9, 9, 9)));
    make("cd1.png", ppm(2, 2, solid(2, 2, 9, 9, 9)));
    KgTexture* bar = KgCreateTexture(KgTextureFiles(dir.file("a|b%N.png").c_str()), 0);
    ASSERT_NE(nullptr, bar) << takeJoinedMessages();
    EXPECT_EQ(1, bar->subTextures.count());
    KgTexture* slash = KgCreateTexture(KgTextureFiles(dir.file("c\\d%N.png").c_str()), 0);
    ASSERT_NE(nullptr, slash) << takeJoinedMessages();
    ASSERT_EQ(1, slash->subTextures.count());
    EXPECT_EQ(dir.file("c\\d1.png"),
              static_cast<KgTexture2d*>(slash->subTextures[0])->imageStamp.path.chars());
}

TEST_F(TextureTest, AlphaOverrideAndNearlyOpaqueAlpha) {
    // Alpha 249, 250, 254 and 255 across a 4 x 1 picture: 250 and more read as 255.
    const std::string rgba =
        make("rgba.png", pam(4, 1, {1, 2, 3, 249, 2, 3, 4, 250, 3, 4, 5, 254, 4, 5, 6, 255}));
    KgTexture* texture = KgCreateTexture(KgTextureFiles(rgba.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, texture) << takeJoinedMessages();
    auto* t2d = static_cast<KgTexture2d*>(texture);
    ASSERT_EQ(4, texture->components);
    // Pixels are four bytes each with alpha last, so the alphas sit at 3, 7, 11 and 15. The single
    // 249 is enough to make the texture transparent.
    EXPECT_EQ((Bytes{249, 255, 255, 255}),
              (Bytes{t2d->pixels[3], t2d->pixels[7], t2d->pixels[11], t2d->pixels[15]}));
    EXPECT_TRUE(texture->hasTransparency());

    // A grey override, 8 x 2 with luminance 0, 100, 252 and 255 in the top row pairs; it is
    // resized to the 4 x 2 texture, so the values are read back as they land.
    const std::string rgb = make("rgb.png", ppm(4, 2, solid(4, 2, 50, 60, 70)));
    Bytes grey = {0, 100, 252, 255, 0, 100, 252, 255};
    // Two equal rows of 0, 100, 252 and 255, the same 4 by 2 as the picture, so the bytes meet the
    // pixels one to one and it does not matter which row is read first.
    testsupport::writeFile(dir.file("grey.pgm"),
                           "P5\n4 2\n255\n" + std::string(grey.begin(), grey.end()));
    const std::string alpha = dir.file("alpha.png");
    ASSERT_EQ(0, testsupport::runTool({"convert", dir.file("grey.pgm"), alpha}));
    KgTexture* overridden =
        KgCreateTexture(KgTextureFiles(rgb.c_str(), alpha.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, overridden) << takeJoinedMessages();
    auto* o2d = static_cast<KgTexture2d*>(overridden);
    // The override adds an alpha channel to a picture that has three components, while the colours
    // stay: red is still 50.
    ASSERT_EQ(4, overridden->components);
    EXPECT_EQ((Bytes{0, 100, 255, 255}),
              (Bytes{o2d->pixels[3], o2d->pixels[7], o2d->pixels[11], o2d->pixels[15]}));
    EXPECT_EQ(50, o2d->pixels[0]);
    EXPECT_TRUE(overridden->hasTransparency());

    // A missing override is a warning; the texture keeps its own alpha.
    KgTexture* missing =
        KgCreateTexture(KgTextureFiles(rgb.c_str(), dir.file("none.png").c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, missing);
    EXPECT_FALSE(missing->hasTransparency());
    ASSERT_TRUE(KtDefaultMessageList.first());
    EXPECT_TRUE(KtDefaultMessageList.first()->isWarning());
    KtDefaultMessageList.clear();
}

// Asks GL about level 0 of the texture currently bound, so the caller binds first. For a cube map
// the target has to be one of the faces. A level without an image gives 0.
GLint levelSize(GLenum target, GLenum which) {
    GLint v = 0;
    glGetTexLevelParameteriv(target, 0, which, &v);
    return v;
}

TEST_F(TextureTest, UploadSizesForEveryKindAndTheOneRowCase) {
    const std::string wide = make("wide.png", ppm(300, 200, solid(300, 200, 5, 6, 7)));
    KgTexture* plain = KgCreateTexture(KgTextureFiles(wide.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, plain);
    plain->realize();
    glBindTexture(GL_TEXTURE_2D, plain->glName);
    EXPECT_EQ(300, levelSize(GL_TEXTURE_2D, GL_TEXTURE_WIDTH));
    EXPECT_EQ(200, levelSize(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT));
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // A mipmap filter needs the smaller levels; where GL cannot generate them, the plain linear
    // filter keeps the texture complete.
    EXPECT_EQ(KgGLProcAddress("glGenerateMipmap") ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR, minFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Needed before the same file is asked for as a sphere: the cache ignores the kind and would
    // hand back the 2D texture.
    KgReleaseTexture(KgTextureFiles(wide.c_str()));

    KgTexture* sphere = KgCreateTexture(KgTextureFiles(wide.c_str()), KgTextureKindSphere);
    ASSERT_NE(nullptr, sphere);
    EXPECT_EQ(1, sphere->kind());
    // An error left pending by earlier calls is not taken for a refused size.
    glEnable(0x7fff);
    sphere->realize();
    // Takes away the error planted above if realize left it there, so that TearDown does not
    // report it.
    glGetError();
    glBindTexture(GL_TEXTURE_2D, sphere->glName);
    // A sphere map is brought down to powers of two: 300 to 256 and 200 to 128.
    EXPECT_EQ(256, levelSize(GL_TEXTURE_2D, GL_TEXTURE_WIDTH));
    EXPECT_EQ(128, levelSize(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT));
    // The direct bind bypassed the record that activate keeps, so the binding is put back to 0
    // before activate runs.
    glBindTexture(GL_TEXTURE_2D, 0);
    sphere->activate();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    KgUnbindAllTextures();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // A picture one row high goes to the 1D target, with nearest filtering and its own enable
    // flag.
    const std::string row = make("row.png", ppm(64, 1, solid(64, 1, 200, 100, 50)));
    KgTexture* line = KgCreateTexture(KgTextureFiles(row.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, line);
    line->realize();
    line->activate();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
    EXPECT_EQ(GLint(line->glName), bound);
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(GL_NEAREST, minFilter);
    EXPECT_EQ(64, levelSize(GL_TEXTURE_1D, GL_TEXTURE_WIDTH));
    KgUnbindAllTextures();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
}

// Accepts nothing wider or higher than 64 texels.
bool smallProxy(unsigned, int w, int h, int) {
    return w <= 64 && h <= 64;
}
// Accepts nothing at all.
bool refusingProxy(unsigned, int, int, int) {
    return false;
}

TEST_F(TextureTest, RefusedSizesFallBackThroughTheProxy) {
    const std::string wide = make("wide.png", ppm(300, 200, solid(300, 200, 90, 60, 30)));
    // Replaces the question put to GL's proxy textures, so the fallback can be tried without a
    // driver that refuses these sizes.
    KgSetTextureProxyQuery(smallProxy);
    KgTexture* plain = KgCreateTexture(KgTextureFiles(wide.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, plain);
    // Stale GL errors do not make the search refuse a size.
    glEnable(0x7fff);
    plain->realize();
    glGetError();
    glBindTexture(GL_TEXTURE_2D, plain->glName);
    // 256 x 128 and 128 x 64 are refused, 64 x 32 is taken.
    EXPECT_EQ(64, levelSize(GL_TEXTURE_2D, GL_TEXTURE_WIDTH));
    EXPECT_EQ(32, levelSize(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT));
    glBindTexture(GL_TEXTURE_2D, 0);
    drawQuad(plain);
    // Red is the lowest byte: 90, 60 and 30 are 0x5a, 0x3c and 0x1e, with alpha 255 on top.
    EXPECT_EQ(0xff1e3c5au, gltest::readPixel(20, 20)); // the scaled texels keep their colour

    // A file of its own, since wide.png is cached as a 2D texture and would come back as such.
    KgTexture* sphere = KgCreateTexture(
        KgTextureFiles(make("sphere.png", ppm(300, 200, solid(300, 200, 1, 2, 3))).c_str()),
        KgTextureKindSphere);
    ASSERT_NE(nullptr, sphere);
    sphere->realize();
    glBindTexture(GL_TEXTURE_2D, sphere->glName);
    EXPECT_EQ(64, levelSize(GL_TEXTURE_2D, GL_TEXTURE_WIDTH));
    EXPECT_EQ(32, levelSize(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT));
    glBindTexture(GL_TEXTURE_2D, 0);

    // Nothing accepted: the search ends at 1 x 1 and uploads an empty level.
    KgSetTextureProxyQuery(refusingProxy);
    KgTexture* none =
        KgCreateTexture(KgTextureFiles(make("none.png", ppm(8, 8, solid(8, 8, 1, 2, 3))).c_str()),
                        KgTextureKindSphere);
    ASSERT_NE(nullptr, none);
    none->realize();
    glBindTexture(GL_TEXTURE_2D, none->glName);
    EXPECT_EQ(0, levelSize(GL_TEXTURE_2D, GL_TEXTURE_WIDTH));
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureTest, CubeSequenceFindsCompleteFaceSets) {
    ASSERT_TRUE(KgHasGLFeature(KgFeatureCubeMap));
    // Face suffixes in the order of the faces: r l u d f b, each face its own red value.
    const char* suffixes[6] = {"_r", "_l", "_u", "_d", "_f", "_b"};
    // Red runs from 10 to 60, so a face loaded in the wrong place shows in the comparison below.
    for (int f = 0; f < 6; ++f)
        make(std::string("sky1") + suffixes[f] + ".png",
             ppm(8, 8, solid(8, 8, (unsigned char)(10 * (f + 1)), 0, 0)));
    // An incomplete set is no frame.
    for (int f = 0; f < 5; ++f)
        make(std::string("sky2") + suffixes[f] + ".png", ppm(8, 8, solid(8, 8, 1, 1, 1)));
    // The pattern names no face: the suffix goes between the number and the extension, so frame
    // sky1.png means sky1_r.png to sky1_b.png.
    KgTexture* cube =
        KgCreateTexture(KgTextureFiles(dir.file("sky%N.png").c_str()), KgTextureKindCube);
    ASSERT_NE(nullptr, cube) << takeJoinedMessages();
    ASSERT_EQ(1, cube->subTextures.count());
    auto* frame = static_cast<KgTextureCube*>(cube->subTextures[0]);
    EXPECT_EQ(2, frame->kind());
    ASSERT_EQ(6, frame->faceStamps.count());
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(dir.file(std::string("sky1") + suffixes[f] + ".png"),
                  frame->faceStamps[f].path.chars());
        EXPECT_EQ(10 * (f + 1), frame->faces[f][0]) << f;
    }
    cube->realize();
    cube->activate();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    // The bound name is the frame's: the sequence passes activate on to its current frame.
    EXPECT_EQ(GLint(frame->glName), bound);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_EQ(8, levelSize(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_WIDTH));
    KgUnbindAllTextures();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    // The suffix goes before the extension, or at the end of a name that has none; face 5 is _b.
    EXPECT_EQ("sky1_r.png", std::string(KgTextureCube::faceFileName("sky1.png", 0).chars()));
    EXPECT_EQ("d/sky_b", std::string(KgTextureCube::faceFileName("d/sky", 5).chars()));

    // A face of another size fails the cube.
    for (int f = 0; f < 6; ++f)
        make(std::string("odd") + suffixes[f] + ".png",
             ppm(f == 3 ? 4 : 8, 8, solid(f == 3 ? 4 : 8, 8, 1, 1, 1)));
    // Face 3 is 4 by 8 while the others are 8 by 8, so the error names _d and the whole cube is
    // refused.
    EXPECT_EQ(nullptr,
              KgCreateTexture(KgTextureFiles(dir.file("odd.png").c_str()), KgTextureKindCube));
    EXPECT_EQ("Unable to read texture '" + dir.file("odd_d.png") + "'.", takeJoinedMessages());
}

TEST_F(TextureTest, ActivateBindsOnTheTexturesUnitOnce) {
    const std::string path = make("u.png", ppm(4, 4, solid(4, 4, 1, 2, 3)));
    KgTexture* texture = KgCreateTexture(KgTextureFiles(path.c_str()), KgTextureKind2d);
    ASSERT_NE(nullptr, texture);
    texture->realize();
    texture->unit = 1;
    texture->activate();
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Activating on unit 1 has put the active unit back to 0. Binding queries answer for the
    // active unit, so the test switches to 1 before it looks.
    EXPECT_EQ(GL_TEXTURE0, active);
    KgActiveTexture(1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLint(texture->glName), bound);
    // Recorded: a second activate does not bind again.
    glBindTexture(GL_TEXTURE_2D, 0);
    KgActiveTexture(0);
    texture->activate();
    KgActiveTexture(1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Still 0: the direct bind did not touch the record, by which the texture is on unit 1
    // already, so activate skipped the bind.
    EXPECT_EQ(0, bound);
    KgActiveTexture(0);
    KgUnbindAllTextures();

    texture->unit = 5; // beyond the five units: nothing happens
    texture->activate();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Releasing a bound texture unbinds it first.
    texture->unit = 0;
    texture->activate();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    KgReleaseTexture(KgTextureFiles(path.c_str()));
    // The release has switched the target off, not just deleted the texture; otherwise drawing
    // would go on with texturing enabled and no image.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    KgUnbindAllTextures();
}

} // namespace
