// Picking through GL selection mode: registered bodies named by their registry index, hits in
// registration order with their depth, the animation they were drawn under, names the registry
// does not hold, registry growth and an overflowing select buffer.
#include "scene/KagPickContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "scene/KagBody.h"

#include "SceneGLTest.h"

using namespace scenetest;

namespace {

class KagPickContextTest : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        KagPickContext::instance().resetRegistry();
        KagPickContext::instance().setPickSize(4, 4);
    }
    void TearDown() override {
        if (KagPicking())
            KagPickContext::instance().endSelection();
        KagPickContext::instance().animStack.clear();
        SceneGLTest::TearDown();
    }
    // A unit-pixel-scaled square with its corner at (x, y), at depth z (-100 far, 100 near in
    // the fixture's view).
    static void square(float x, float y, float size, float z) {
        glBegin(GL_QUADS);
        glVertex3f(x, y, z);
        glVertex3f(x + size, y, z);
        glVertex3f(x + size, y + size, z);
        glVertex3f(x, y + size, z);
        glEnd();
    }
    // Registers the body and draws its square under its name.
    static void drawBody(KagBody& body, float x, float y, float size, float z) {
        glLoadName(GLuint(KagPickContext::instance().registerPickBody(&body)));
        square(x, y, size, z);
    }
    static std::vector<KagPickAnimBody> hits() {
        KtArray<KagPickAnimBody> out;
        KagPickContext::instance().collectHits(out);
        return std::vector<KagPickAnimBody>(out.items(), out.items() + out.count());
    }
};

TEST_F(KagPickContextTest, HitsComeInRegistrationOrderWithTheirDepth) {
    KagBody left, right, missed;
    struct Case {
        const char* what;
        float cx, cy, w, h;
        std::vector<KagBody*> hit;
    };
    const Case cases[] = {
        {"left only", 10, 10, 4, 4, {&left}},
        {"right only", 40, 40, 1, 1, {&right}},
        {"both", 30, 30, 40, 40, {&left, &right}},
        {"nothing", 60, 5, 2, 2, {}},
    };
    for (const Case& c : cases) {
        KagPickContext::instance().resetRegistry();
        KagPickContext::instance().setPickSize(c.w, c.h);
        KagPickContext::instance().beginSelection(c.cx, c.cy);
        EXPECT_TRUE(KagPicking());
        drawBody(right, 32, 32, 16, 50); // registered first, nearer
        drawBody(missed, 0, 60, 2, 0);   // never under the region
        drawBody(left, 4, 4, 16, -50);
        KagPickContext::instance().endSelection();
        EXPECT_FALSE(KagPicking()) << c.what;
        std::vector<KagPickAnimBody> got = hits();
        std::vector<KagBody*> bodies;
        for (const KagPickAnimBody& h : got)
            bodies.push_back(h.body);
        // Registration order: right (0) before left (2).
        std::vector<KagBody*> want = c.hit;
        if (want.size() == 2)
            want = {&right, &left};
        EXPECT_EQ(want, bodies) << c.what;
        for (const KagPickAnimBody& h : got) {
            EXPECT_EQ(nullptr, h.anim) << "empty animation stack";
            // The ortho view maps z 50 to window depth 0.25 and z -50 to 0.75.
            EXPECT_NEAR(h.body == &right ? 0.25f : 0.75f, h.depth, 1e-3) << c.what;
        }
    }
    // The projection is back as it was.
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(2.0f / kSize, projection[0], 1e-6);
    EXPECT_NEAR(0.0f, projection[8], 1e-6);
}

TEST_F(KagPickContextTest, BodiesRegisterWithTheInnermostAnimation) {
    KagBody body, plain;
    auto* outer = reinterpret_cast<KagAnim*>(0x1000);
    auto* inner = reinterpret_cast<KagAnim*>(0x2000);
    KagPickContext::instance().beginSelection(32, 32);
    drawBody(plain, 0, 0, 64, 0);
    KagPickContext::instance().animStack.prepend(outer);
    KagPickContext::instance().animStack.prepend(inner);
    drawBody(body, 0, 0, 64, 0);
    KagPickContext::instance().endSelection();
    const std::vector<KagPickAnimBody> got = hits();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(nullptr, got[0].anim);
    EXPECT_EQ(inner, got[1].anim);
}

TEST_F(KagPickContextTest, NamesOutsideTheRegistryAndTheEmptyNameArePassedOver) {
    KagBody body;
    KagPickContext::instance().beginSelection(32, 32);
    glLoadName(9999); // a drawable's own name: not a registry index
    square(0, 0, 64, 0);
    glLoadName(0xffffffffu);
    square(0, 0, 64, 0);
    drawBody(body, 0, 0, 64, 0);
    glPushName(7777); // a record with two names, one of them the body's
    square(0, 0, 64, 0);
    glPopName();
    KagPickContext::instance().endSelection();
    const std::vector<KagPickAnimBody> got = hits();
    ASSERT_EQ(2u, got.size()) << "the body named in two records";
    EXPECT_EQ(&body, got[0].body);
    EXPECT_EQ(nullptr, got[1].body) << "the tail keeps new elements";
    EXPECT_EQ(FLT_MAX, got[1].depth);
}

TEST_F(KagPickContextTest, RegistryGrowsAndAnOverflowingBufferGivesNoHits) {
    // 300 bodies: the registry grows past its 250 elements in steps of 25.
    std::vector<KagBody> bodies(13000);
    KagPickContext::instance().beginSelection(32, 32);
    for (int i = 0; i < 300; ++i)
        drawBody(bodies[size_t(i)], 0, 0, 64, 0);
    EXPECT_EQ(300, KagPickContext::instance().registeredCount);
    EXPECT_EQ(300, KagPickContext::instance().registry.count());
    KagPickContext::instance().endSelection();
    EXPECT_EQ(300u, hits().size());

    // Every hit record holds four entries: 13000 of them do not fit in 50000.
    KagPickContext::instance().resetRegistry();
    KagPickContext::instance().beginSelection(32, 32);
    for (KagBody& b : bodies)
        drawBody(b, 0, 0, 64, 0);
    KagPickContext::instance().endSelection();
    EXPECT_TRUE(hits().empty());
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace
