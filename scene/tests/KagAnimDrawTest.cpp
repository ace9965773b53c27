// Drawing an animation: bodies and world drawables in pixels, which pass draws what by table,
// observer hooks and the process-wide state restored on every path, picking, the render flags
// prepareBody sets, sliders and texture images per frame, the drawable lists and their listing.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "model/KaGraphicMapping.h"
#include "model/KaMatAttr.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "scene/KagAnim.h"
#include "scene/KagPickContext.h"
#include "scene/KagSliderGroup.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneGLTest.h"

using animtest::Bodies;
using namespace motiontest;
using namespace scenetest;

namespace {

// A quad from (x0, y0) to (x1, y1) in unlit white.
void whiteQuad(float x0, float y0, float x1, float y1) {
    KagReleaseMaterial();
    KgColor(0x00ffffff, 255);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x1, y0, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x0, y1, 0);
    glEnd();
}

// A world drawable: a white quad at the lower right, and what it saw.
struct QuadDrawable : KagDrawable {
    void draw(bool preserve) override {
        // The draw is recorded before any GL call, so draws and preserves keep one entry per call
        // and match up by position until a test resets draws.
        ++draws;
        preserves.push_back(preserve);
        whiteQuad(44, 4, 60, 20);
        // Drawables may change the state the animation sets for its bodies.
        glDisable(GL_CULL_FACE);
        // Together with the culling switch above, this undoes what a flat shaded animation with
        // backface removal has set, so a test can tell whether the animation sets both again
        // afterwards.
        glShadeModel(GL_SMOOTH);
    }
    bool isPickable() override { return pickable; }
    int draws = 0;
    std::vector<bool> preserves;
    bool pickable = false;
};

// An animation that counts its draws and the bodies it prepares.
struct RecordingAnim : KagAnim {
    void drawContents(const KtCoordSystem& placement, bool preserve,
                      const KagDrawPass& pass) override {
        // Counted on entry, before the base class decides whether the pass has anything to do. A
        // call that draws nothing still counts, so zero means the animation was not entered at
        // all.
        ++contents;
        KagAnim::drawContents(placement, preserve, pass);
    }
    bool prepareBody(KagBody* body, const KagBodyDrawPass& params, KtCoordSystem& m) override {
        // Counts the root as well as the other bodies, and counts a body that is prepared but then
        // not drawn in the pass. The result is handed on unchanged, because it tells the caller
        // whether a motion transform was applied.
        ++prepared;
        return KagAnim::prepareBody(body, params, m);
    }
    int contents = 0, prepared = 0;
};

// Records the hooks in two ways: the log keeps their order for comparison as text, and the open
// stack checks that each end matches the innermost begin.
struct RecordingObserver : KagRenderObserver {
    void beginAnimation(KagAnim* a) override {
        log += "begin;";
        open.push_back(a);
    }
    // Hooks nest: each end names the animation of the innermost open begin.
    void endAnimation(KagAnim* a) override {
        log += "end;";
        // A fatal check is needed here because back() on an empty vector is undefined. It returns
        // from this hook, leaving the drawing to carry on.
        ASSERT_FALSE(open.empty());
        EXPECT_EQ(open.back(), a);
        open.pop_back();
    }
    std::string log;
    std::vector<KagAnim*> open;
};

// Base for the tests that need a GL context. Tests attach their own locals to anim, which outlives
// them, so whatever they attach has to be detached before the test body ends.
class AnimDraw : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone. Without
        // this check the code below would go on to build the scene after a failed or skipped
        // set-up.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Body 1: a box from (10, 10) to (20, 20) in unlit white.
        addBox(*bodies.add(1, 0), 10, 10, -1, 20, 20, 1);
        bodies[1]->partitionElements();
        anim.setModel(&bodies.model);
        // The options are changed on a copy and handed back through the setter, so the animation
        // gets the new colour and the material switch in one call.
        KagDisplayOptions o = anim.displayOptions;
        o.useMaterial = false;
        o.colour = 0x00ffffff;
        anim.setDisplayOptions(o, false);
        // The pick context is one instance for the process, and tests below expect its stack to
        // hold zero entries after drawing, so leftovers from an earlier test must go first.
        KagPickContext::instance().animStack.clear();
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so world goes before anim and must be off its
        // list by then. Removing a drawable that was not added changes nothing, so this suits
        // tests that leave world unattached.
        anim.removeDrawable(&world);
        // The current observer is process-wide and may still point at a local of the finished test
        // body.
        KagSetCurrentRenderObserver(nullptr);
        SceneGLTest::TearDown();
    }
    // One pixel stands for the whole shape: (15, 15) is the middle of the box from 10 to 20.
    bool bodyShown() { return litPixels().count({15, 15}) == 1; }
    // The middle of the quad in QuadDrawable: x is (44 + 60) / 2 = 52 and y is (4 + 20) / 2 = 12.
    // Moving the quad means changing this as well.
    bool worldShown() { return litPixels().count({52, 12}) == 1; }

    // Declared before anim so that the model outlives the animation pointing at it.
    Bodies bodies;
    RecordingAnim anim;
    QuadDrawable world;
};

TEST_F(AnimDraw, BodyDrawsUnlessHiddenOrWithoutAMotionFrame) {
    anim.addDrawable(&world);
    clear();
    anim.draw(true);
    EXPECT_TRUE(bodyShown());
    EXPECT_TRUE(worldShown());
    // The two rectangles do not overlap, so their sizes add up. Equality with the lit count rules
    // out stray pixels, which the two probes above would miss.
    EXPECT_EQ(rect(10, 10, 20, 20).size() + rect(44, 4, 60, 20).size(), litPixels().size());
    // A hidden animation is passed over by the list that holds it.
    KagAnim holder;
    // The holder has no model of its own, so anything lit after its draw would have come from
    // anim.
    holder.addSubAnimation(&anim);
    anim.hidden = true;
    clear();
    holder.draw(true);
    EXPECT_TRUE(litPixels().empty());
    holder.removeSubAnimation(&anim);
    anim.hidden = false;
    // A motion that has no frame 3: no bodies, the world drawable still draws.
    KaMotion motion = animtest::motionOf({10});
    anim.setMotion(&motion);
    anim.setFrame(3);
    clear();
    anim.draw(true);
    EXPECT_FALSE(bodyShown());
    EXPECT_TRUE(worldShown());
    anim.setFrame(10);
    clear();
    anim.draw(true);
    EXPECT_TRUE(bodyShown());
    // The motion is a local, while anim lives on into TearDown, so the pointer is dropped here.
    anim.setMotion(nullptr);
}

TEST_F(AnimDraw, DepthOnlyAnimationDrawsItsBodiesInTheDepthPassAlone) {
    anim.depthOnly = true;
    clear();
    anim.draw(true);
    EXPECT_FALSE(bodyShown());
    clear();
    // The pass is called directly, with the flag still set, to show that draw() left the box out
    // because of the pass and not because the body cannot be drawn.
    anim.drawDepthPass(anim.placement(), true);
    EXPECT_TRUE(bodyShown());
}

TEST_F(AnimDraw, ViewCullingAloneSkipsABodyOutsideTheView) {
    KgTranslate(500, 0, 0); // the box lies far right of the view
    GLuint query = 0;
    glGenQueries(1, &query);
    // Counts primitives instead of pixels. A box outside the view lights no pixel whether it is
    // culled or not, but the query counts primitives before clipping, so it tells a skipped body
    // from a clipped one.
    auto primitives = [&] {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        // The matrix is preserved, so the second call starts from the same translation and differs
        // from the first in the culling setting alone.
        anim.draw(true);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint n = 0;
        // Asking for the result waits until the GL has finished the query, so no separate polling
        // is needed.
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
        return n;
    };
    EXPECT_GT(primitives(), 0u);
    anim.setViewCulling(true, false);
    EXPECT_EQ(0u, primitives());
    glDeleteQueries(1, &query);
    // Takes the translation off the current matrix again, since the test applied it without a
    // push.
    KgLoadIdentity();
}

TEST_F(AnimDraw, WhichPassDrawsBodiesWorldDrawablesAndBodySubAnimations) {
    RecordingAnim sub;
    // Without a model the sub-animation draws nothing, but its contents counter still shows
    // whether the pass reached it.
    anim.addSubAnimation(1, &sub);
    anim.addDrawable(&world);
    enum Flag { Plain, Early, DepthOnly };
    struct Row {
        const char* name;
        KagDrawPass pass;
        Flag flag;
        bool bodies, worldDrawn, subDrawn;
    };
    // Names the four switches in one place. The ghost pass below sets translucent as well as
    // ghost, so ghost is not a separate kind of pass but a variant of the translucent one.
    auto passOf = [](bool translucent, bool early, bool depthOnly, bool ghost) {
        KagDrawPass p;
        p.translucent = translucent;
        p.early = early;
        p.depthOnly = depthOnly;
        p.ghost = ghost;
        return p;
    };
    const KagDrawPass normal = passOf(false, false, false, false);
    const KagDrawPass early = passOf(false, true, false, false);
    const KagDrawPass depth = passOf(false, false, true, false);
    const KagDrawPass ghost = passOf(true, false, false, true);
    const KagDrawPass translucent = passOf(true, false, false, false);
    // The bodies column stands for calls of prepareBody, not for pixels. In the plain ghost row
    // body 1 is not ghosted, yet the value is true because the bodies are prepared before that is
    // decided. The flags move only the bodies between passes: a depth-only animation still draws
    // its world drawables in the normal pass.
    const Row rows[] = {
        {"normal pass", normal, Plain, true, true, true},
        {"normal pass, early animation", normal, Early, false, true, false},
        {"normal pass, depth-only animation", normal, DepthOnly, false, true, true},
        {"early pass", early, Plain, false, false, false},
        {"early pass, early animation", early, Early, true, false, true},
        {"early pass, depth-only animation", early, DepthOnly, false, false, true},
        {"depth pass", depth, Plain, false, false, false},
        {"depth pass, depth-only animation", depth, DepthOnly, true, false, false},
        {"ghost pass", ghost, Plain, true, false, false},
        {"ghost pass, early animation", ghost, Early, false, false, false},
        {"translucent pass without translucent content", translucent, Plain, false, false,
         false},
    };
    for (const Row& r : rows) {
        // Both flags are assigned for every row, so a row cannot inherit the flag of the one
        // before it.
        anim.earlyPass = r.flag == Early;
        anim.depthOnly = r.flag == DepthOnly;
        anim.prepared = 0;
        world.draws = 0;
        sub.contents = 0;
        clear();
        // Calls drawContents directly, so the row's pass is used as given instead of one chosen by
        // draw() or another entry point.
        anim.drawContents(anim.placement(), true, r.pass);
        EXPECT_EQ(r.bodies, anim.prepared > 0) << r.name;
        EXPECT_EQ(r.worldDrawn, world.draws > 0) << r.name;
        EXPECT_EQ(r.subDrawn, sub.contents > 0) << r.name;
        // Compares addresses to find the first row, which works because the loop takes r by
        // reference. With a copy the addresses would differ and the pixel checks would silently
        // stop running.
        if (&r.pass == &rows[0].pass) {
            EXPECT_TRUE(bodyShown()) << r.name;
            EXPECT_TRUE(worldShown()) << r.name;
        }
    }
    // sub is destroyed before anim, so it has to leave the body's list first.
    anim.removeBodySubAnimation(1, &sub);
}

TEST_F(AnimDraw, ObserverHooksPairAndTheSharedStateComesBackOnEveryPath) {
    RecordingObserver observer, outer;
    KagPickContext& pick = KagPickContext::instance();
    // With a non-null observer already current, putting the old one back can be told apart from
    // merely clearing it.
    KagSetCurrentRenderObserver(&outer);
    // Index 0 is the modelview stack and index 1 the projection stack. Both depths are taken
    // before any drawing, as the reference for the two paths below.
    const int modelview = KgGetStackDepth(0), projection = KgGetStackDepth(1);
    anim.depthBias = true;
    anim.addDrawable(&world);
    KagAnim sub; // inherits the observer through the world list
    anim.addSubAnimation(&sub);
    anim.drawWithObserver(anim.placement(), true, &observer);
    // The sub-animation's pair lies inside its parent's. The world drawable is drawn in between
    // but adds no hooks, as it is no animation.
    EXPECT_EQ("begin;begin;end;end;", observer.log);
    EXPECT_EQ(&outer, KagCurrentRenderObserver());
    EXPECT_EQ(0, pick.animStack.count());
    EXPECT_EQ(modelview, KgGetStackDepth(0));
    EXPECT_EQ(projection, KgGetStackDepth(1));
    // Skipped: the translucent pass without translucent content, and picking while not pickable.
    observer.log.clear();
    KagDrawPass translucent;
    translucent.translucent = true;
    translucent.observer = &observer;
    // The matrix need not be preserved here, but the stack depths checked below must still
    // balance.
    anim.drawContents(anim.placement(), false, translucent);
    anim.pickable = false;
    pick.beginSelection(15, 15);
    anim.drawWithObserver(anim.placement(), false, &observer);
    pick.endSelection();
    // Each skipped draw still gives a full pair, so an observer can rely on the pairing without
    // knowing whether anything was drawn. The sub-animation leaves no trace, because it is not
    // entered.
    EXPECT_EQ("begin;end;begin;end;", observer.log);
    EXPECT_EQ(&outer, KagCurrentRenderObserver());
    EXPECT_EQ(0, pick.animStack.count());
    EXPECT_EQ(modelview, KgGetStackDepth(0));
    EXPECT_EQ(projection, KgGetStackDepth(1));
    anim.removeSubAnimation(&sub);
}

TEST_F(AnimDraw, WhilePickingBodiesRegisterUnderTheAnimationDrawingThem) {
    // The world drawable draws a foreign body tree: it must register under no animation.
    Bodies foreign;
    addBox(*foreign.add(1, 0), 40, 40, -1, 50, 50, 1);
    foreign[1]->partitionElements();
    struct TreeDrawable : KagDrawable {
        // Draws the tree through its model with no animation involved, which is what makes the
        // owner of its bodies worth checking.
        void draw(bool) override { model->drawBodies(); }
        bool isPickable() override { return true; }
        KagModel* model = nullptr;
    } tree;
    tree.model = &foreign.model;
    anim.addDrawable(&tree);
    KagPickContext& pick = KagPickContext::instance();
    // The registry has to be emptied before the selection starts, or entries of an earlier one
    // would be counted as this one's.
    pick.resetRegistry();
    pick.beginSelection(15, 15);
    anim.draw(true);
    pick.endSelection();
    std::vector<std::pair<KagAnim*, KagBody*>> registered;
    for (int i = 0; i < pick.registeredCount; ++i)
        registered.push_back({pick.registry[i].anim, pick.registry[i].body});
    // Without these flags the loop would also pass on an empty registry, as its expectations sit
    // inside the matches.
    bool ownSeen = false, foreignSeen = false;
    for (auto& [a, b] : registered) {
        if (b == bodies[1]) {
            ownSeen = true;
            EXPECT_EQ(&anim, a);
        }
        if (b == foreign[1]) {
            foreignSeen = true;
            EXPECT_EQ(nullptr, a);
        }
    }
    EXPECT_TRUE(ownSeen);
    EXPECT_TRUE(foreignSeen);
    KtDArray<KagPickAnimBody> hits;
    pick.collectHits(hits);
    // Fatal, because the next line reads the first hit. The foreign box spans 40 to 50 and does
    // not lie under the pick point (15, 15), so the first hit must be the animation's own body.
    ASSERT_GE(hits.count(), 1);
    EXPECT_EQ(bodies[1], hits[0].body);
    // Not pickable: nothing at all registers.
    anim.pickable = false;
    pick.resetRegistry();
    pick.beginSelection(15, 15);
    anim.draw(true);
    pick.endSelection();
    EXPECT_EQ(0, pick.registeredCount);
    anim.removeDrawable(&tree);
}

TEST_F(AnimDraw, WorldListPreservesTheMatrixForAllButTheLastAndRestoresStateAfterBodyDrawables) {
    QuadDrawable second, third;
    // The hidden one sits in the middle, so the test covers both its being skipped and the visible
    // last entry still counting as last.
    second.hidden = true;
    anim.addDrawable(&world);
    anim.addDrawable(&second);
    anim.addDrawable(&third);
    anim.draw(false);
    // world is followed by another drawable and must keep the matrix, while third is the last and
    // gets the caller's false.
    EXPECT_EQ(std::vector<bool>{true}, world.preserves);
    EXPECT_EQ(0, second.draws);
    EXPECT_EQ(std::vector<bool>{false}, third.preserves);
    // A caller that wants its matrix back gets it from the animation's own push: the last
    // drawable of the list still need not keep the matrix.
    anim.draw(true);
    // The vectors collect over both draws, hence two entries each. The extra parentheses keep the
    // comma in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<bool>{true, true}), world.preserves);
    EXPECT_EQ((std::vector<bool>{false, false}), third.preserves);
    anim.removeDrawable(&second);
    anim.removeDrawable(&third);
    // A body drawable that changes culling and shading gets them set again after it.
    anim.removeDrawable(&world);
    anim.addBodyDrawable(1, &world);
    anim.setBackfaceRemoval(true, false);
    anim.setFlatShading(1, false);
    world.draws = 0;
    anim.draw(true);
    EXPECT_EQ(1, world.draws);
    // The quad switched culling off and shading to smooth as it drew, so finding both as the
    // animation wants them shows they were set after the drawable ran.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(GL_FLAT, shade);
    EXPECT_EQ(&world, anim.removeBodyDrawable(1, &world));
    anim.setBackfaceRemoval(false, false);
    anim.setFlatShading(0, false);
    // Clearing the animation's settings leaves the GL state of the last draw in place, so it is
    // reset separately for whatever draws next.
    KgSetCulling(false);
    KgSetFlatShading(false);
}

TEST_F(AnimDraw, PrepareBodyMergesOptionsAndShowsTheSelection) {
    KagBody* root = bodies[0];
    KagBody* body = bodies[1];
    KagBodyDrawPass params;
    KtCoordSystem motion;
    KagMaterial own, highlightCurrent, highlightSelected;
    // The record's override wins where its set flags say so.
    KagDisplayOptions* o = anim.bodyDisplayOptions(1);
    // Each group of override values has its own set flag. Here style is taken because of styleSet,
    // and wireframe because of flagsSet.
    o->styleSet = true;
    o->style = 2;
    o->flagsSet = true;
    o->wireframe = true;
    o->flexiblePolygons = false;
    anim.setBodyAxesShown(1, true);
    anim.ghostBody(1);
    // False because neither a mapping nor a motion is set, so there is no transform to apply. The
    // options are merged all the same.
    EXPECT_FALSE(anim.prepareBody(body, params, motion));
    EXPECT_TRUE(body->boxStyle);
    EXPECT_TRUE(body->wireframe);
    EXPECT_TRUE(body->effectsOff);
    EXPECT_TRUE(body->ghosted);
    EXPECT_EQ(2, body->axesMode);
    EXPECT_FALSE(body->useMaterials); // the animation's own colour
    // The root takes no style, wireframe or material.
    anim.bodyDisplayOptions(0)->styleSet = true;
    anim.bodyDisplayOptions(0)->style = 2;
    // Switched on beforehand so that the check can show the root keeps it, even though the
    // animation's options turn materials off for body 1.
    root->useOwnMaterials();
    anim.prepareBody(root, params, motion);
    EXPECT_FALSE(root->boxStyle);
    EXPECT_TRUE(root->useMaterials);
    // Selection display by mode.
    anim.setDisplayOptions(KagDisplayOptions(), false);
    anim.setMaterial(&own, false);
    KagSetHighlightMaterials(&highlightCurrent, &highlightSelected);
    KagSetSelectionColours(0x000000ff, 0x0000ff00);
    anim.selectBody(1);
    // One way of showing a selected body. When highlight is false the colour is not compared, so
    // the 0 in those rows is a filler.
    struct Case {
        int mode;
        bool current;
        bool highlight;
        uint32_t colour;
        KagMaterial* material;
    };
    // Mode 0 shows the selection box, in the first colour for the current body and the second for
    // one merely selected, and keeps the animation's material. Mode 1 swaps the material instead,
    // and mode 2 leaves the body looking unselected. Body 1 stays selected throughout; clearing
    // the current body does not deselect it.
    for (const Case& c : {Case{0, true, true, 0x000000ff, &own}, Case{0, false, true, 0x0000ff00, &own},
                          Case{1, true, false, 0, &highlightCurrent},
                          Case{1, false, false, 0, &highlightSelected},
                          Case{2, true, false, 0, &own}}) {
        KagSetSelectionDisplayMode(c.mode);
        if (c.current)
            anim.makeCurrent(1);
        else
            anim.clearCurrent();
        // Cleared by hand so that true left over from a mode 0 case cannot pass for the result of
        // a later one.
        body->showSelectionBox = false;
        anim.prepareBody(body, params, motion);
        EXPECT_EQ(c.highlight, body->showSelectionBox) << "mode " << c.mode;
        if (c.highlight) {
            EXPECT_EQ(c.colour, body->highlightColour) << "mode " << c.mode;
        }
        EXPECT_EQ(c.material, body->overrideMaterial) << "mode " << c.mode;
    }
    KagSetSelectionDisplayMode(0);
    // These process-wide pointers refer to locals of this test, so they must be cleared before it
    // returns.
    KagSetHighlightMaterials(nullptr, nullptr);
    anim.setMaterial(nullptr, false);
}

TEST_F(AnimDraw, MotionTransformNeedsMappingMotionAndFrame) {
    KaGraphicMapping mapping;
    mapping.addBodyMap(mapOf(1, {{kTransX, 1}}));
    KaMotion motion = animtest::motionOf({1, 2}, 1); // frame f moves x by f * 10 + 1
    KagBodyDrawPass params;
    KtCoordSystem out;
    struct Case {
        const char* name;
        bool withMapping, withMotion;
        int frame;
        bool applied;
    };
    // The first row has everything in place and each other row takes away one condition. The last
    // row keeps mapping and motion set, which the updateBodyTransforms checks after the loop
    // depend on.
    for (const Case& c : {Case{"mapping, motion and frame", true, true, 2, true},
                          Case{"no mapping", false, true, 2, false},
                          Case{"no motion", true, false, 2, false},
                          Case{"no such frame", true, true, 7, false}}) {
        anim.setMapping(c.withMapping ? &mapping : nullptr);
        anim.setMotion(c.withMotion ? &motion : nullptr);
        anim.setFrame(c.frame);
        // The push returns the depth that the matching pop needs. Starting from identity makes the
        // matrix read below the transform of prepareBody alone.
        const uint16_t depth = KgPushMatrix();
        KgLoadIdentity();
        EXPECT_EQ(c.applied, anim.prepareBody(bodies[1], params, out)) << c.name;
        float m[16];
        KgGetModelviewMatrix(m);
        // Element 12 is the x translation of a column-major matrix. Frame 2 gives 2 * 10 + 1 = 21.
        EXPECT_FLOAT_EQ(c.applied ? 21.0f : 0.0f, m[12]) << c.name;
        KgPopMatrix(depth);
    }
    // frameAt takes a position, not a frame number: position 1 is the second frame, number 2, so x
    // is again 21. Starting at the root reaches body 1 below it, and the current frame, still 7
    // here, plays no part.
    anim.updateBodyTransforms(bodies[0], motion.frameAt(1));
    EXPECT_FLOAT_EQ(21.0f, bodies[1]->worldTransform.m[12]);
    // A null frame clears the earlier motion, so the body does not keep its 21.
    anim.updateBodyTransforms(bodies[0], nullptr);
    EXPECT_FLOAT_EQ(0.0f, bodies[1]->worldTransform.m[12]);
    anim.setMotion(nullptr);
    anim.setMapping(nullptr);
}

TEST_F(AnimDraw, SlidersTakeTheFrameValuesOrZero) {
    KagSliderGroup group;
    group.name = "face";
    group.sliderNames.append(KtStr("a"));
    group.sliderNames.append(KtStr("b"));
    // The sliders start at a value that is neither the frame's nor zero, so either result must
    // have been written by applySliders.
    group.sliderValues.append(5.0f);
    group.sliderValues.append(5.0f);
    KagSliderGroupMap map;
    map.group = &group;
    // The first number is the slider counted from 0, the second the frame value counted from 1.
    map.maps.append(KagSliderMap{0, 2});
    map.maps.append(KagSliderMap{1, 9}); // beyond the frame's values
    map.maps.append(KagSliderMap{7, 1}); // beyond the group's values
    anim.sliderGroupMaps.append(map);
    KaMotion motion = animtest::motionOf({3}, 2);
    anim.applySliders(motion.frameAt(0));
    // Value 2 of frame 3 is 3 * 10 + 2 = 32. Slider 1 asks for value 9 of two and falls to zero,
    // and the map for slider 7 is passed over.
    EXPECT_FLOAT_EQ(32.0f, group.sliderValues[0]);
    EXPECT_FLOAT_EQ(0.0f, group.sliderValues[1]);
    group.sliderValues[0] = 5.0f;
    anim.applySliders(nullptr);
    EXPECT_FLOAT_EQ(0.0f, group.sliderValues[0]);
    // The map points at the local group, so it must not stay in the animation past this test.
    anim.sliderGroupMaps.resize(0);
}

TEST(AnimDrawables, RemovalDetachesAndReturnsTheDrawable) {
    Bodies bodies;
    bodies.add(1, 0);
    KagAnim anim;
    anim.setModel(&bodies.model);
    animtest::NullDrawable a, b;
    a.name = "a";
    b.name = "b";
    std::ostringstream empty;
    anim.printDrawables(empty);
    EXPECT_EQ("  There are no drawables on this animation.\n", empty.str());
    anim.addDrawable(&a);
    anim.addDrawable(&b);
    std::ostringstream listed;
    anim.printDrawables(listed);
    EXPECT_EQ("  The list of drawables on this animation are:\n    a\n    b\n", listed.str());
    anim.removeDrawable(&a);
    anim.removeDrawable(&b);
    // One kind of drawable list with its add and remove calls. The lambdas capture nothing, so
    // they convert to plain function pointers and one loop can run the same checks on all five
    // lists.
    struct Case {
        const char* name;
        void (*add)(KagAnim&, KagDrawable*);
        KagDrawable* (*remove)(KagAnim&, KagDrawable*);
    };
    const Case cases[] = {
        {"world", [](KagAnim& x, KagDrawable* d) { x.addDrawable(d); },
         [](KagAnim& x, KagDrawable* d) { return x.removeDrawable(d); }},
        {"translucent", [](KagAnim& x, KagDrawable* d) { x.addTranslucentDrawable(d); },
         [](KagAnim& x, KagDrawable* d) { return x.removeTranslucentDrawable(d); }},
        {"show-through", [](KagAnim& x, KagDrawable* d) { x.addShowThroughDrawable(d); },
         [](KagAnim& x, KagDrawable* d) { return x.removeShowThroughDrawable(d); }},
        {"body", [](KagAnim& x, KagDrawable* d) { x.addBodyDrawable(1, d); },
         [](KagAnim& x, KagDrawable* d) { return x.removeBodyDrawable(1, d); }},
        {"body show-through", [](KagAnim& x, KagDrawable* d) { x.addBodyShowThroughDrawable(1, d); },
         [](KagAnim& x, KagDrawable* d) { return x.removeBodyDrawable2(1, d); }},
    };
    for (const Case& c : cases) {
        c.add(anim, &a);
        c.add(anim, &a); // twice: one removal takes out one entry
        EXPECT_EQ(&a, c.remove(anim, &a)) << c.name;
        // The first removal already detaches the drawable although its second entry is still
        // listed. The next removal must therefore find that entry by searching the list, not by
        // looking at the drawable's own anim or bodyId.
        EXPECT_EQ(nullptr, a.anim) << c.name;
        EXPECT_EQ(-1, a.bodyId) << c.name;
        EXPECT_EQ(&a, c.remove(anim, &a)) << c.name;
        // Absent now: null and no change, nor for a null drawable; b stays attached.
        c.add(anim, &b);
        EXPECT_EQ(nullptr, c.remove(anim, &a)) << c.name;
        EXPECT_EQ(nullptr, c.remove(anim, nullptr)) << c.name;
        EXPECT_EQ(&anim, b.anim) << c.name;
        EXPECT_EQ(&b, c.remove(anim, &b)) << c.name;
    }
    // An id with no body behind it gives null, just like a drawable that is absent.
    EXPECT_EQ(nullptr, anim.removeBodyDrawable(99, &a));
    EXPECT_FALSE(anim.containsDrawable(&a));
    EXPECT_FALSE(anim.containsBodyDrawable(99, &a));
}

} // namespace

namespace {

// Pass walks over the tree.
class AnimPasses : public AnimDraw {};

TEST_F(AnimPasses, GhostPassWalksSubAnimationsAndDrawsOnlyGhostedBodies) {
    RecordingAnim sub;
    Bodies subBodies;
    addBox(*subBodies.add(1, 0), 30, 30, -1, 40, 40, 1);
    subBodies[1]->partitionElements();
    sub.setModel(&subBodies.model);
    sub.setDisplayOptions(anim.displayOptions, false);
    anim.addSubAnimation(&sub);
    sub.ghostBody(1);
    anim.drawGhostPass(true);
    // The pass goes down to the sub-animation without entering the parent's own contents, since
    // each animation is judged by its own ghosted bodies.
    EXPECT_EQ(0, anim.contents); // nothing ghosted here
    EXPECT_EQ(1, sub.contents);
    // The root and body 1 are both prepared, although only body 1 is ghosted.
    EXPECT_EQ(2, sub.prepared);
    // A ghosted body is not drawn by the normal pass.
    clear();
    sub.draw(true);
    EXPECT_FALSE(litPixels().count({35, 35}));
    anim.removeSubAnimation(&sub);
}

TEST_F(AnimPasses, TranslucentPassNeedsTranslucentContentSomewhereBelow) {
    RecordingAnim sub;
    anim.addSubAnimation(&sub);
    anim.drawTranslucentPass(true);
    // With nothing translucent anywhere below, neither animation is entered, so the pass costs no
    // drawing set-up.
    EXPECT_EQ(0, anim.contents);
    EXPECT_EQ(0, sub.contents);
    sub.addTranslucentDrawable(&world);
    EXPECT_TRUE(anim.hasTranslucentContent());
    clear();
    anim.drawTranslucentPass(true);
    // The parent holds nothing translucent itself but is entered once, because its sub-animation
    // is reached through the parent's contents.
    EXPECT_EQ(1, anim.contents);
    EXPECT_EQ(1, sub.contents);
    EXPECT_EQ(1, world.draws);
    EXPECT_TRUE(worldShown());
    sub.removeTranslucentDrawable(&world);
    anim.removeSubAnimation(&sub);
}

TEST_F(AnimPasses, ShowThroughAsksHiddenBodySubAnimationsButNotHiddenWorldOnes) {
    struct ShowThroughAnim : KagAnim {
        // Replaces the drawing with a counter, so the test sees which sub-animations are asked
        // whatever they hold.
        void drawShowThroughDrawables(bool) override { ++asked; }
        int asked = 0;
    } onBody, onWorld;
    onBody.hidden = onWorld.hidden = true;
    anim.addSubAnimation(1, &onBody);
    anim.addSubAnimation(&onWorld);
    anim.addBodyShowThroughDrawable(1, &world);
    EXPECT_TRUE(anim.hasShowThroughContent(false));
    clear();
    anim.drawShowThrough(anim.placement(), true);
    EXPECT_EQ(1, onBody.asked);
    EXPECT_EQ(0, onWorld.asked);
    EXPECT_EQ(1, world.draws);
    anim.removeBodyDrawable2(1, &world);
    world.hidden = true;
    anim.addShowThroughDrawable(&world);
    // The body's entry was removed just before, so the hidden drawable in the world list is the
    // one candidate left, and hidden ones do not count.
    EXPECT_FALSE(anim.hasShowThroughContent(true)); // only a hidden drawable
    anim.removeShowThroughDrawable(&world);
    anim.removeBodySubAnimation(1, &onBody);
    anim.removeSubAnimation(&onWorld);
}

TEST_F(AnimPasses, BodiesOnlyPassLeavesTheDrawablesFlagAsItWas) {
    anim.addDrawable(&world);
    // Both starting values are tried because a pass that simply set the flag to true afterwards
    // would pass with the first alone.
    for (bool shown : {true, false}) {
        anim.drawablesShown = shown;
        clear();
        anim.drawBodiesOnlyPass(anim.placement(), true);
        EXPECT_EQ(shown, anim.drawablesShown);
        EXPECT_TRUE(bodyShown());
        EXPECT_EQ(0, world.draws);
    }
    anim.drawablesShown = true;
    EXPECT_FALSE(anim.usesEarlyPass());
    KagAnim sub;
    sub.earlyPass = true;
    sub.depthOnly = true;
    anim.addSubAnimation(&sub);
    // The parent's own flags are off, so both answers come from the sub-animation.
    EXPECT_TRUE(anim.usesEarlyPass());
    EXPECT_TRUE(anim.usesDepthOnly());
    anim.removeSubAnimation(&sub);
}

// An alpha override set after the materials were compiled shows at the next draw.
TEST_F(AnimPasses, AlphaOverrideOnCompiledMaterialsShowsAtTheNextDraw) {
    auto own = std::make_unique<KagMaterial>();
    KagMaterial* m = own.get();
    // White emission with black diffuse makes the lit colour independent of the lights. The alpha
    // of a lit vertex comes from the diffuse term, so that is where the override shows.
    m->setAttr(KaMatEmissionAttr(1, 1, 1));
    m->setAttr(KaMatDiffuseAttr(0, 0, 0));
    anim.setDisplayOptions(KagDisplayOptions(), false);
    anim.setMaterial(m, false);
    m->compile();
    ASSERT_GE(m->displayList, 1);
    // Blending turns the alpha into a visible change of colour, which a read of the red channel
    // can measure.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // What the material's display list shows on a quad.
    auto redThroughList = [&] {
        clear();
        m->apply();
        glEnable(GL_LIGHTING);
        // Black, so a quad that missed the list's material would not come out bright by way of the
        // current colour.
        glColor4ub(0, 0, 0, 255);
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(10, 10, 0);
        glVertex3f(20, 10, 0);
        glVertex3f(20, 20, 0);
        glVertex3f(10, 20, 0);
        glEnd();
        KagReleaseMaterial();
        glDisable(GL_LIGHTING);
        return int(gltest::readPixel(15, 15) & 0xff);
    };
    EXPECT_GT(redThroughList(), 250);
    anim.setAlphaOverride(false, false, 0.5f);
    anim.draw(true); // the draw makes the list again
    // Half of 255 over a black background is about 128; the tolerance allows for rounding.
    EXPECT_NEAR(128, redThroughList(), 8);
    anim.clearAlphaOverride(false, false);
    anim.draw(true);
    EXPECT_GT(redThroughList(), 250);
    glDisable(GL_BLEND);
    // anim outlives the local owner of the material, so it must let go of the pointer first. The
    // display list is then deleted while the GL context is still there.
    anim.forgetMaterial(m, false);
    m->deleteDisplayList();
}

} // namespace

namespace {

TEST_F(AnimDraw, TextureSequenceImageFollowsTheFrameValue) {
    // Material 1 shows a sequence of three images; system variable 1 picks the image.
    auto* material = new KagMaterial();
    bodies.model.materials.append(material); // the model owns it
    KgTexture2d sequence, images[3];
    for (KgTexture2d& image : images)
        sequence.subTextures.append(&image);
    material->addTexture(&sequence, true);
    KaGraphicMapping mapping;
    // The first number is the material, the second the system variable, both counted from 1.
    mapping.textureIndexMaps.append(KaTextureIndexMap{1, 1});
    mapping.textureIndexMaps.append(KaTextureIndexMap{2, 1}); // no such material
    mapping.textureIndexMaps.append(KaTextureIndexMap{1, 5}); // beyond the frame's values
    anim.setMapping(&mapping);
    struct Case {
        float value;
        int image;
    };
    // The value is cut to a whole number, counted from 1 and held within the three images: 2.9
    // becomes 2 and gives image 1, 7 is held at the last image 2, and 0 and -3 are held at image
    // 0.
    for (const Case& c : {Case{0.0f, 0}, Case{-3.0f, 0}, Case{1.0f, 0}, Case{2.9f, 1},
                          Case{3.0f, 2}, Case{7.0f, 2}}) {
        KaMotion motion;
        motion.setNumSysVars(1);
        KaFrame frame(1, 1);
        // Position 0 in the frame holds system variable 1.
        frame.setValueAt(0, c.value);
        motion.insertFrame(frame);
        anim.setMotion(&motion);
        anim.setFrame(1);
        // No image has the number -1, so an expected 0 must have been set by the draw.
        sequence.frame = -1;
        anim.draw(true);
        EXPECT_EQ(c.image, sequence.frame) << "value " << c.value;
        anim.setMotion(nullptr);
    }
    // Bodies not drawn in the pass leave the image alone.
    KaMotion motion = animtest::motionOf({1}, 1);
    anim.setMotion(&motion);
    // An early animation leaves its bodies out of the normal pass, so the image should not be
    // chosen there either.
    anim.earlyPass = true;
    sequence.frame = -1;
    anim.draw(true);
    EXPECT_EQ(-1, sequence.frame);
    anim.setMotion(nullptr);
    anim.setMapping(nullptr);
    // The model keeps the material after this test, while the textures are locals, so they are
    // taken off it here.
    material->clearTextures();
}

} // namespace
