// The scene model's lights and materials on a live context: at most seven lights on, lights that
// are off not counted, attributes loaded with the intensity, the attenuation without its third
// value, GL's eight lights as the limit, the lights of an animation tree, the display lists of
// the model's materials, placing the root by a GL matrix, and drawing the body tree.
#include "scene/KagLight.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "model/KaModelData.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "ModelTestSupport.h"
#include "SceneGLTest.h"

namespace {

class KagModelLightsTest : public scenetest::SceneGLTest {
protected:
    void TearDown() override {
        for (int i = 0; i < 8; ++i)
            glDisable(GLenum(GL_LIGHT0 + i));
        scenetest::SceneGLTest::TearDown();
    }

    static KagLight* light(bool on) {
        auto* l = new KagLight();
        l->on = on;
        l->addAttr(KaLightDiffuseAttr(1, 1, 1));
        return l;
    }

    static std::vector<bool> enabledLights() {
        std::vector<bool> out;
        for (int i = 0; i < 8; ++i)
            out.push_back(glIsEnabled(GLenum(GL_LIGHT0 + i)) == GL_TRUE);
        return out;
    }
};

TEST_F(KagModelLightsTest, AtMostSevenLightsAreOn) {
    struct Case {
        const char* name;
        std::vector<bool> on;
        std::vector<bool> enabled;
        bool warned;
    };
    const Case cases[] = {
        {"eight on",
         {true, true, true, true, true, true, true, true},
         {true, true, true, true, true, true, true, false},
         true},
        {"seven on",
         {true, true, true, true, true, true, true},
         {true, true, true, true, true, true, true, false},
         false},
        {"seven on, two off",
         {false, true, true, true, false, true, true, true, true},
         {true, true, true, true, true, true, true, false},
         false},
        {"two on",
         {false, true, false, true},
         {true, true, false, false, false, false, false, false},
         false},
    };
    for (const Case& c : cases) {
        KagModel model;
        int on = 0;
        for (bool b : c.on) {
            model.lights.append(light(b));
            on += b ? 1 : 0;
        }
        for (int i = 0; i < 8; ++i)
            glDisable(GLenum(GL_LIGHT0 + i));
        EXPECT_EQ(on, model.countLightsOn()) << c.name;
        model.applyLights();
        EXPECT_EQ(c.enabled, enabledLights()) << c.name;
        const std::vector<std::string> warning = {
            "Too many lights are on.  Ignoring extra lights."};
        EXPECT_EQ(c.warned ? warning : std::vector<std::string>(), testsupport::takeInOrder())
            << c.name;
        EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    }
}

// An animation switches its model's lights on, and with recursion those of the models of its
// sub-animations too (each model numbers its lights from GL light 0).
TEST_F(KagModelLightsTest, AnimationsEnableTheirModelsLights) {
    KagModel dark, lit;
    dark.lights.append(light(false));
    lit.lights.append(light(false));
    lit.lights.append(light(true));
    KagAnim parent, noModel, sub;
    parent.setModel(&dark);
    sub.setModel(&lit);
    parent.addSubAnimation(&noModel);
    noModel.addSubAnimation(&sub);
    const std::vector<bool> none(8, false);
    std::vector<bool> first = none;
    first[0] = true;
    struct Case {
        const char* name;
        KagAnim* anim;
        bool recursive;
        std::vector<bool> enabled;
    };
    for (const Case& c : {Case{"no light on, alone", &parent, false, none},
                          Case{"down the tree", &parent, true, first},
                          Case{"without a model, alone", &noModel, false, none},
                          Case{"without a model, down the tree", &noModel, true, first},
                          Case{"the lit model alone", &sub, false, first}}) {
        for (int i = 0; i < 8; ++i)
            glDisable(GLenum(GL_LIGHT0 + i));
        c.anim->enableLights(c.recursive);
        EXPECT_EQ(c.enabled, enabledLights()) << c.name;
    }
    EXPECT_TRUE(parent.hasLightsOn()) << "asked down the tree";
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    noModel.removeSubAnimation(&sub);
    parent.removeSubAnimation(&noModel);
}

// The root body takes a GL matrix in front of its base placement; the GL matrix stays as it was.
TEST_F(KagModelLightsTest, LoadRootMatrixPlacesTheRootByAGLMatrix) {
    KagModel model;
    model.createDefaults();
    KagBody& root = *model.body(0);
    root.baseTransform.setTranslation(KtPoint(1, 0, 0));
    // A quarter turn about z, column-major as GL keeps it.
    const float quarterTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float before[16], after[16];
    KgGetModelviewMatrix(before);
    model.loadRootMatrix(quarterTurn);
    KgGetModelviewMatrix(after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]) << "GL matrix element " << i;
    const KtPoint moved = root.localTransform.translation();
    EXPECT_NEAR(0.0f, moved.x, 1e-6);
    EXPECT_NEAR(1.0f, moved.y, 1e-6) << "the base translation turned";
    EXPECT_NEAR(-1.0f, root.localTransform.m[4], 1e-6) << "the turn itself";
    EXPECT_TRUE(root.localTransform == root.baseTransform);
    // Applied again it turns what the first call left.
    model.loadRootMatrix(quarterTurn);
    EXPECT_NEAR(-1.0f, root.localTransform.translation().x, 1e-6);
    EXPECT_NEAR(0.0f, root.localTransform.translation().y, 1e-6);
    // An empty model has no root to place.
    KagModel empty;
    empty.loadRootMatrix(quarterTurn);
    EXPECT_EQ(0, empty.bodies.count());
}

TEST_F(KagModelLightsTest, AttributesScaledByTheIntensity) {
    KagLight l;
    l.on = true;
    l.intensity = 0.5f;
    l.addAttr(KaLightDiffuseAttr(1, 1, 1));
    l.addAttr(KaLightAmbientAttr(0.2f, 0.4f, 0.6f));
    l.addAttr(KaLightAttenuationAttr(2, 3, 0.7f));
    l.apply(3);
    EXPECT_EQ(GL_LIGHT3, l.glLight);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
    std::array<float, 4> v;
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, v.data());
    EXPECT_EQ((std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}), v);
    glGetLightfv(GL_LIGHT3, GL_AMBIENT, v.data());
    EXPECT_NEAR(0.1f, v[0], 1e-6f);
    EXPECT_NEAR(0.3f, v[2], 1e-6f);
    float f = -1;
    glGetLightfv(GL_LIGHT3, GL_CONSTANT_ATTENUATION, &f);
    EXPECT_EQ(2.0f, f);
    glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, &f);
    EXPECT_EQ(3.0f, f);
    glGetLightfv(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, &f);
    EXPECT_EQ(0.0f, f);

    // A light that is off leaves GL and its record alone.
    KagLight off;
    off.addAttr(KaLightDiffuseAttr(1, 0, 0));
    off.apply(4);
    EXPECT_EQ(-1, off.glLight);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT4));
}

TEST_F(KagModelLightsTest, LightingModelAmbient) {
    KagLightingModel m;
    m.addAttr(KaLightAmbientAttr(0.25f, 0.5f, 0.75f));
    m.apply();
    std::array<float, 4> v;
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v.data());
    EXPECT_EQ((std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}), v);
    KagLightingModel().apply();
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v.data());
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 1}), v);
}

TEST(KagLightDeathTest, AnIndexBeyondGLsLightsAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KagLight l;
    l.on = true;
    EXPECT_DEATH(l.apply(8), "GL light 8 does not exist");
    EXPECT_DEATH(l.apply(-1), "GL light -1 does not exist");
}

TEST_F(KagModelLightsTest, MaterialsCompileOnceAndRelease) {
    KagModel model;
    KaModelData data;
    scenetest::readData(data, scenetest::bodyRecord("a", "GLOBAL") +
                                  scenetest::materialRecord("skin") +
                                  scenetest::materialRecord("bone"));
    model.build(data);
    model.prepareForDrawing();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(0, model.builtInMaterials[i]->displayList);
    const int list = model.material(1)->displayList;
    EXPECT_NE(0, list);
    model.compileMaterials();
    EXPECT_EQ(list, model.material(1)->displayList);
    // Compiled materials keep their alpha.
    EXPECT_FALSE(model.setAlpha(0.5f));
    model.releaseDisplayLists();
    EXPECT_EQ(0, model.material(1)->displayList);
    EXPECT_EQ(0, model.builtInMaterials[0]->displayList);
    EXPECT_TRUE(model.setAlpha(0.5f));
}

TEST_F(KagModelLightsTest, DrawsTheBodyTreeFromTheRoot) {
    // A square of 10 x 10 units in a body under a body placed at (20, 20).
    KagModel model;
    KaModelData data;
    scenetest::readData(
        data, scenetest::bodyRecord("a", "GLOBAL", 0, "20 20 0") +
                  scenetest::bodyRecord("b", "a", 0, "5 5 0") + scenetest::materialRecord("m") +
                  "VERTICES {\n  NAME: b_vertices\n  COORDINATES {\n    0 0 0\n    10 0 0\n"
                  "    10 10 0\n    0 10 0\n  }\n}\nGEOMETRY {\n  BODY: b\n"
                  "  VERTICES: b_vertices\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
                  "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n");
    model.build(data);
    model.prepareForDrawing();
    KagBodyDrawPass pass;
    pass.beforeBody = [](KagBody* b, const KagBodyDrawPass&, KtCoordSystem&, void*) {
        b->drawGeometry = true;
        b->useColour(0xffffffff);
        return false;
    };
    model.drawBodies(pass);
    const auto lit = litPixels();
    EXPECT_EQ(100u, lit.size());
    EXPECT_TRUE(lit.count({25, 25}));
    EXPECT_TRUE(lit.count({34, 34}));
    // Without a pass record no body is told to draw its geometry.
    clear();
    model.drawBodies();
    EXPECT_TRUE(litPixels().empty());
    model.releaseDisplayLists();
}

} // namespace
