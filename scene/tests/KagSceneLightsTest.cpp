// Light slots of a scene: ids by slot, full and empty arrays, slots outside the array, owned
// lights destroyed when displaced, the default light and lighting model, and which lights
// reach GL for the eye-fixed and the placed half and with shadow casters left out.
#include "scene/KagSceneLights.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/KgGL.h"

#include "SceneGLTest.h"

using namespace scenetest;

namespace {

// A light that notes its destruction.
class NotedLight : public KagLight {
public:
    explicit NotedLight(bool* gone) : _gone(gone) {}
    ~NotedLight() override { *_gone = true; }

private:
    // Not owned: the flag is written by the destructor, so it has to outlive the light.
    bool* _gone;
};

// A switched-on directional light (w is 0) with only a position and a diffuse colour. The caller
// owns it until it hands it to a light array.
KagLight* onLight(bool eyeFixed, bool casts = false) {
    auto* l = new KagLight();
    l->on = true;
    l->eyeFixed = eyeFixed;
    l->shadow = casts;
    l->addAttr(KaLightPosAttr(0, 0, 1, 0));
    l->addAttr(KaLightDiffuseAttr(1, 1, 1));
    return l;
}

// An id is the slot plus one, so the same light goes from id 2 in slot 1 to id 3 in slot 2. Id 0
// marks a light that was never put in a slot.
TEST(KagSceneLights, SlotsGiveIdsAndFillInOrder) {
    KagSceneLights lights(3);
    EXPECT_EQ(2, lights.lastLightSlot());
    EXPECT_FALSE(lights.lightsFull());
    KagLight* a = new KagLight();
    KagLight* b = new KagLight();
    EXPECT_EQ(0, lights.addLight(a));
    EXPECT_EQ(1, lights.addLight(b));
    EXPECT_EQ(1, a->id);
    EXPECT_EQ(2, b->id);
    // Taking a light empties its slot without destroying the light, which is why b can be put into
    // slot 2 below.
    EXPECT_EQ(b, lights.takeLight(1));
    EXPECT_EQ(nullptr, lights.light(1));
    lights.setLight(b, 2);
    EXPECT_EQ(3, b->id);
    KagLight* c = new KagLight();
    EXPECT_EQ(1, lights.addLight(c)) << "the freed slot is the first free one";
    EXPECT_TRUE(lights.lightsFull());
    KagLight* d = new KagLight();
    EXPECT_EQ(-1, lights.addLight(d));
    EXPECT_EQ(0, d->id) << "a light that finds no slot is not touched";
    // A refused light stays with the caller, while those in slots go with the array.
    delete d;
    EXPECT_EQ(-1, lights.addDefaultLight());
    lights.deleteLight(0);
    EXPECT_EQ(nullptr, lights.light(0));
    lights.deleteLight(0); // an empty slot: nothing
}

// With a count of 0 there is no free slot to find, so the array counts as full and its last slot
// is 0 - 1 = -1. Adding a light, the default one included, is then refused.
TEST(KagSceneLights, ArraysWithoutSlotsAreFull) {
    KagSceneLights none;
    EXPECT_TRUE(none.lightsFull());
    EXPECT_EQ(-1, none.lastLightSlot());
    KagLight* l = new KagLight();
    EXPECT_EQ(-1, none.addLight(l));
    EXPECT_EQ(-1, none.addDefaultLight());
    none.ensureDefaultLight();
    EXPECT_EQ(0, none.count());
    delete l;
}

TEST(KagSceneLights, SlotsOutsideTheArrayChangeNothing) {
    KagSceneLights lights(2);
    lights.addLight(new KagLight());
    // One slot below the range, the first one past the end of two, and two far beyond it.
    for (int slot : {-1, 2, 8, 1000}) {
        SCOPED_TRACE(slot);
        // On the stack on purpose: an array that took it would later delete an object that was
        // never allocated with new. The id still being 0 shows that it was not touched.
        KagLight stray;
        lights.setLight(&stray, slot);
        EXPECT_EQ(0, stray.id);
        EXPECT_EQ(nullptr, lights.light(slot));
        EXPECT_EQ(nullptr, lights.takeLight(slot));
        lights.deleteLight(slot);
        lights.setLightCastsShadows(slot, true);
        lights.setLightShowsVolumes(slot, true);
    }
    EXPECT_NE(nullptr, lights.light(0));
    EXPECT_EQ(nullptr, lights.light(1));
}

TEST(KagSceneLights, OwnsItsLights) {
    // Declared outside the inner block because the array's destructor sets the last two flags as
    // that block closes.
    bool displaced = false, kept = false, again = false;
    {
        KagSceneLights lights(2);
        KagLight* first = new NotedLight(&displaced);
        lights.setLight(first, 0);
        lights.setLight(new NotedLight(&kept), 0);
        EXPECT_TRUE(displaced) << "the displaced light is destroyed";
        KagLight* same = lights.light(0);
        // Destroying the slot's occupant before comparing it with the new light would leave a
        // dangling pointer in the slot here.
        lights.setLight(same, 0);
        EXPECT_FALSE(kept) << "setting a slot's own light again keeps it";
        lights.setLight(new NotedLight(&again), 1);
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(again);
}

TEST(KagSceneLights, FlagSettersReachTheLightInTheSlot) {
    KagSceneLights lights(2);
    lights.addLight(new KagLight());
    lights.setLightCastsShadows(0, true);
    lights.setLightShowsVolumes(0, true);
    EXPECT_TRUE(lights.light(0)->shadow);
    EXPECT_TRUE(lights.light(0)->showsVolumes);
    lights.setLightCastsShadows(1, true); // empty: nothing
    EXPECT_EQ(nullptr, lights.light(1));
}

TEST(KagSceneLights, DefaultLightIsAWhiteEyeFixedLightAlongTheViewAxis) {
    KagSceneLights lights(3);
    lights.addLight(new KagLight());
    // Slot 0 is taken, so the default light goes to slot 1 and gets id 2.
    EXPECT_EQ(1, lights.addDefaultLight());
    const KagLight* l = lights.light(1);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(2, l->id);
    EXPECT_TRUE(l->on);
    EXPECT_TRUE(l->eyeFixed);
    EXPECT_FALSE(l->shadow);
    const KaLightPosAttr* p = l->positionAttr();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(std::vector<float>({0, 0, 1, 0}), std::vector<float>({p->x, p->y, p->z, p->w}));
    const KaLightDiffuseAttr* d = l->diffuseAttr();
    EXPECT_EQ(1.0f, d->r);
    EXPECT_EQ(1.0f, l->specularAttr()->b);
    EXPECT_EQ(-1.0f, l->spotDirectionAttr()->z);
    // In GL a cutoff of 180 means no cone at all: the light shines in every direction, and the
    // spot direction has no effect.
    EXPECT_EQ(180.0f, l->spotLightAttr()->cutoff);
    EXPECT_EQ(0.0f, l->spotLightAttr()->exponent);
    EXPECT_EQ(1.0f, l->attenuationAttr()->constant);
    const auto* ambient =
        static_cast<const KaLightAmbientAttr*>(l->findAttr(Ka_LightAttr::Ambient));
    ASSERT_NE(nullptr, ambient);
    EXPECT_EQ(0.0f, ambient->r);

    KagSceneLights empty(2);
    empty.ensureDefaultLight();
    EXPECT_NE(nullptr, empty.light(0));
    KagLight* first = empty.light(0);
    // A second call finds a light present and adds none, so slot 1 stays empty.
    empty.ensureDefaultLight();
    EXPECT_EQ(first, empty.light(0));
    EXPECT_EQ(nullptr, empty.light(1));
}

TEST(KagSceneLights, AimingTurnsEveryPositionIntoADirection) {
    KagSceneLights lights(3);
    lights.addLight(onLight(false));
    lights.addLight(new KagLight()); // no position
    // With w at 1 this is a point in space; aiming has to clear w as well as replace x, y and z.
    lights.light(0)->positionAttr()->set(5, 6, 7, 1);
    lights.aimLights(1, 0, 0);
    const KaLightPosAttr* p = lights.light(0)->positionAttr();
    EXPECT_EQ(std::vector<float>({1, 0, 0, 0}), std::vector<float>({p->x, p->y, p->z, p->w}));
    EXPECT_EQ(nullptr, lights.light(1)->positionAttr());
}

// The default lights and model are single objects shared by the whole process, so a change made
// here would be seen by later tests.
TEST(KagDefaultLighting, IsSharedAndFilledOnce) {
    EXPECT_EQ(&KagDefaultSceneLights(), &KagDefaultSceneLights());
    EXPECT_EQ(8, KagDefaultSceneLights().count());
    KagFillDefaultLightingModel();
    KagLightingModel& model = KagDefaultLightingModel();
    EXPECT_EQ(3, model.attrCount());
    EXPECT_EQ(1, model.id);
    EXPECT_TRUE(model.on);
    ASSERT_NE(nullptr, model.ambientAttr());
    EXPECT_FLOAT_EQ(0.2f, model.ambientAttr()->g);
    // A value the fill would not write itself, so that a second fill overwriting the model would
    // show.
    model.ambientAttr()->g = 0.5f;
    KagFillDefaultLightingModel();
    EXPECT_EQ(3, model.attrCount()) << "a filled model is left as it is";
    EXPECT_FLOAT_EQ(0.5f, model.ambientAttr()->g);
    // Puts the shared model back to its filled value.
    model.ambientAttr()->g = 0.2f;
}

class KagSceneLightsGL : public SceneGLTest {
protected:
    void TearDown() override {
        // Enabled lights are GL state, not part of the light array, and would stay on after the
        // array is gone.
        for (int i = 0; i < 8; ++i)
            KgDisableLight(i);
        SceneGLTest::TearDown();
    }
    // One character a GL light, light 0 first: "10000100" means that lights 0 and 5 are enabled.
    static std::string enabled() {
        std::string s;
        for (int i = 0; i < 8; ++i)
            s += KgIsLightEnabled(i) ? '1' : '0';
        return s;
    }
};

// The slots hold an eye-fixed light (0), a placed one (2), a placed caster (3), an eye-fixed
// caster (5) and a placed one switched off (6). The placed half therefore lights 2 and 3, and only
// 2 when casters are skipped; slot 6 never shows.
TEST_F(KagSceneLightsGL, AppliesTheLightsOfOneHalfInTheirSlots) {
    KagSceneLights lights(8);
    lights.setLight(onLight(true), 0);
    lights.setLight(onLight(false), 2);
    lights.setLight(onLight(false, true), 3);
    lights.setLight(onLight(true, true), 5);
    KagLight* off = onLight(false);
    off->on = false;
    lights.setLight(off, 6);
    KagLightingModel model;
    model.addAttr(KaLightAmbientAttr(0.25f, 0.5f, 0.75f));
    struct Case {
        const char* name;
        bool eyeFixed, skip;
        const char* lit;
    } cases[] = {
        {"eye-fixed lights", true, false, "10000100"},
        {"placed lights", false, false, "00110000"},
        {"eye-fixed lights without casters", true, true, "10000000"},
        {"placed lights without casters", false, true, "00100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lights and ambient are reset for each case, so that what is read back comes from this
        // one call and not from the case before.
        for (int i = 0; i < 8; ++i)
            KgDisableLight(i);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, std::vector<float>({0, 0, 0, 0}).data());
        lights.applyLights(model, c.eyeFixed, c.skip);
        EXPECT_EQ(c.lit, enabled());
        float ambient[4];
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
        // The model's ambient colour arrives with either half, its alpha filled in as 1.
        EXPECT_EQ(std::vector<float>({0.25f, 0.5f, 0.75f, 1}),
                  std::vector<float>(ambient, ambient + 4));
    }
}

TEST(KagSceneLightsDeath, ALightBeyondGLsEightStopsTheProgram) {
    // The threadsafe style runs the test program anew for the dying child instead of continuing
    // from a plain fork, which is risky once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nine slots make slot 8 valid for the array, so setting the light succeeds and the stop comes
    // from applying it. The message names the GL light, which has the same number as the slot.
    EXPECT_DEATH(
        {
            KagSceneLights lights(9);
            lights.setLight(onLight(false), 8);
            lights.applyLights(KagLightingModel(), false, false);
        },
        "GL light 8");
}

} // namespace
