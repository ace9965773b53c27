// Overlay drawing over a drawing area: hidden drawables left out, the "more follow" flag, pixel
// coordinates, and the matrices and depth test afterwards; and a drawable's printed name.
#include "gl/KgDrawable.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

class SharedArea : public KgDrawingArea {
public:
    // The shared test context is already current, so there is nothing to switch.
    void makeCurrent() override {}
};

// Records its draw flags and marks the two corner pixels in white.
class Recorder : public KgDrawable {
public:
    // The recorders of a test share one log, so its order is the drawing order. The log belongs to
    // the test and must outlive them.
    explicit Recorder(std::vector<bool>* log) : _log(log) {}
    void draw(bool more) override {
        _log->push_back(more);
        glColor3f(1, 1, 1);
        glBegin(GL_POINTS);
        // These reach the corner pixels of the 64 x 64 viewport only under a projection of one
        // unit per pixel, not under the scaled matrices from SetUp.
        glVertex2f(0, 0);
        glVertex2f(63, 63);
        glEnd();
    }

private:
    std::vector<bool>* _log;
};

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        KgViewport(0, 63, 0, 63);
        // The area's size has to match the viewport set above, 0 to 63 both ways.
        area.width = area.height = 64;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgScale(0.5f, 0.5f, 0.5f); // something an overlay must leave as it was
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
        // With neither matrix at identity, a mere reset to identity after the overlay would not
        // pass for a restore.
        KgTranslate(1, 2, 3);
    }
    // The matrices and the depth test belong to the shared context and would otherwise carry over
    // into the next test. The error check covers the whole test body.
    void TearDown() override {
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    // Projection first, then modelview, 32 floats in one vector, so that a single comparison
    // covers both.
    static std::vector<float> matrices() {
        float p[16], m[16];
        KgGetProjectionMatrix(p);
        KgGetModelviewMatrix(m);
        std::vector<float> out(p, p + 16);
        out.insert(out.end(), m, m + 16);
        return out;
    }
    SharedArea area;
};

TEST_F(OverlayTest, VisibleDrawablesGetMoreFlagsAndPixelCoordinatesThenStateIsRestored) {
    std::vector<bool> log;
    Recorder a(&log), hidden(&log), b(&log), c(&log);
    hidden.hidden = true;
    KtList<KgDrawable*> list;
    for (KgDrawable* d : {static_cast<KgDrawable*>(&a), static_cast<KgDrawable*>(&hidden),
                          static_cast<KgDrawable*>(&b), static_cast<KgDrawable*>(&c)})
        list.append(d);
    const std::vector<float> before = matrices();
    // Equal matrices alone would not reveal a push without its pop, so the stack depths are
    // compared too; 1 selects the projection stack, 0 the modelview stack.
    const int projectionDepth = KgGetStackDepth(1), modelviewDepth = KgGetStackDepth(0);
    // Switched off first, so that finding it on afterwards shows that the overlay call enables it
    // rather than restoring the earlier setting.
    glDisable(GL_DEPTH_TEST);
    KgDrawOverlays(area, list);
    // Three entries for four drawables: a and b are followed by a visible one, c is not, and the
    // hidden one makes no entry.
    EXPECT_EQ((std::vector<bool>{true, true, false}), log);
    // The mask drops the alpha byte, which is not under test.
    EXPECT_EQ(0x00ffffffu, gltest::readPixel(0, 0) & 0x00ffffffu);
    EXPECT_EQ(0x00ffffffu, gltest::readPixel(63, 63) & 0x00ffffffu);
    EXPECT_EQ(0u, gltest::readPixel(1, 1) & 0x00ffffffu);
    EXPECT_EQ(before, matrices());
    EXPECT_EQ(projectionDepth, KgGetStackDepth(1));
    EXPECT_EQ(modelviewDepth, KgGetStackDepth(0));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(OverlayTest, AllHiddenDrawsNothingAndTouchesNoState) {
    std::vector<bool> log;
    Recorder a(&log), b(&log);
    a.hidden = b.hidden = true;
    KtList<KgDrawable*> list;
    list.append(&a);
    list.append(&b);
    const std::vector<float> before = matrices();
    // Off before and still off below: with nothing visible the call does not even enable the depth
    // test, as it does when something is drawn.
    glDisable(GL_DEPTH_TEST);
    KgDrawOverlays(area, list);
    KgDrawOverlays(area, KtList<KgDrawable*>());
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(before, matrices());
    EXPECT_EQ(0u, gltest::readPixel(0, 0) & 0x00ffffffu);
}

// Nothing is drawn here, so this test needs no GL context.
TEST(DrawableTest, PrintsItsNameOrNull) {
    std::vector<bool> log;
    Recorder d(&log);
    EXPECT_EQ(KgDrawable::RecordTag, d.tag);
    EXPECT_FALSE(d.hidden);
    struct {
        const char* name;
        const char* expected;
    } cases[] = {{nullptr, "drawable name = [NULL]"},
                 {"band", "drawable name = [band]"},
                 {"", "drawable name = []"}};
    for (const auto& c : cases) {
        // A null string and an empty one print differently, "[NULL]" and "[]", so the null case
        // uses the default constructor.
        d.name = c.name ? KtStr(c.name) : KtStr();
        std::ostringstream os;
        d.printOn(os);
        EXPECT_EQ(c.expected, os.str());
    }
}

} // namespace
