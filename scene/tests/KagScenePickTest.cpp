// Picking by GL selection through a scene that draws its render passes: hits nearest first with
// the depth of their hit records, the pick size from the rectangle, the pick filter, bodies drawn
// outside an animation or twice, ghosted bodies, an overflowing select buffer and a viewport
// without pixels; the two sorts against a stable sort by key; and click selection stepping
// through stacked bodies on an injected clock.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "scene/KagBody.h"
#include "scene/KagPickContext.h"
#include "scene/KagPickSort.h"
#include "scene/KagScene.h"
#include "scene/KagSceneRender.h"
#include "scene/KagSceneView.h"
#include "toolkit/KtSystem.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneGLTest.h"
#include "TestScenes.h"

using animtest::Bodies;
using namespace scenetest;

namespace {

using TestScene = scenetest::PassScene;

// The window depth of the near face of a box whose faces lie at z - 1 and z + 1 in the
// fixture's view (z 100 nearest, -100 farthest).
float depthOf(float z) {
    // Depth 0 belongs to z 100 and depth 1 to z -100. For the box at z 40 the near face lies at
    // 41, which gives (1 - 0.41) * 0.5 = 0.295.
    return (1.0f - (z + 1.0f) / 100.0f) * 0.5f;
}

// In ticks of KtClockTicksPerSecond, not seconds. click() moves it by hand, so the time between
// two clicks is exact however slowly the test runs.
long gNow = 0;
long testClock() {
    return gNow;
}

// The stacked boxes are body 2 at z 40, body 1 at z 10 and body 3 at z -30, so nearest first reads
// 2, 1, 3, which is not the order of their ids. Body 4 stands apart.
class KagScenePickTest : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        // A failed assertion or a skip in the base set-up returns from the base method only, so
        // this check is needed to keep the rest from running without what the base was to prepare.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The table of passes is global, and one put there by another test would stay. A pick has
        // to draw the real bodies, so the default table goes back in.
        KagCurrentFramePasses() = KagFramePasses();
        // Three squares stacked over (20, 20) - (40, 40) at depths 40, 10, -30, and one apart.
        addPickBoxes(bodies);
        bodies.add(5, 0); // nothing to draw: never registers
        setUpAnim(anim, bodies);
        scene.addSubAnimation(&anim);
        scene.mFloor.hidden = true;
        gNow = 0;
        KagScene::setClickClock(testClock);
    }
    void TearDown() override {
        KagScene::setClickClock(nullptr);
        // The selection refers to bodies of the animation, so it is emptied while the animation is
        // still in the scene.
        scene.clearSelection();
        scene.removeSubAnimation(&anim);
        SceneGLTest::TearDown();
    }
    static void setUpAnim(KagAnim& a, Bodies& model) {
        a.setModel(&model.model);
        KagDisplayOptions o = a.displayOptions;
        o.useMaterial = false;
        o.colour = 0x00ffffff;
        a.setDisplayOptions(o, false);
    }
    std::vector<std::pair<int, float>> pick(float x1, float y1, float x2, float y2,
                                            bool keepGhosts = false) {
        KtDArray<KagPickAnimBody> hits;
        scene.pick(hits, keepGhosts, x1, y1, x2, y2);
        std::vector<std::pair<int, float>> out;
        for (int i = 0; i < hits.count(); ++i) {
            EXPECT_EQ(&anim, hits[i].anim);
            out.push_back({hits[i].body->id(), hits[i].depth});
        }
        return out;
    }
    static std::vector<int> ids(const std::vector<std::pair<int, float>>& hits) {
        std::vector<int> out;
        for (const auto& h : hits)
            out.push_back(h.first);
        return out;
    }
    int currentId() const { return scene.currentBody() ? scene.currentBody()->id() : -1; }
    std::vector<int> selectedIds() const {
        std::vector<int> out;
        for (int i = 0; i < scene.mSelection.count(); ++i)
            out.push_back(scene.mSelection[i].body->id());
        return out;
    }
    // Takes the time in seconds and sets the clock first, since clickSelect reads the time during
    // the call. In the cases below mode 0 replaces the selection, 1 toggles a body and 2 extends
    // by range.
    void click(int mode, float x, float y, long at) {
        gNow = at * KtClockTicksPerSecond();
        SceneView view(&scene);
        scene.clickSelect(mode, view, x, y);
    }

    // Members are destroyed from last to first, so the scene outlives the animation and the
    // bodies. TearDown must therefore take the animation out, or the scene would be left pointing
    // at it.
    TestScene scene;
    Bodies bodies;
    KagAnim anim;
};

TEST_F(KagScenePickTest, HitsComeNearestFirstWithTheirDepth) {
    const auto hits = pick(28, 28, 32, 32);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), ids(hits));
    const float z[3] = {40, 10, -30};
    // The id check above does not stop the test, so the bound of 3 keeps surplus hits from reading
    // past z.
    for (size_t i = 0; i < hits.size() && i < 3; ++i)
        EXPECT_NEAR(depthOf(z[i]), hits[i].second, 1e-4) << "hit " << i;
    EXPECT_EQ(5.0f, KagPickContext::instance().pickWidth);
    EXPECT_EQ(5.0f, KagPickContext::instance().pickHeight);
}

TEST_F(KagScenePickTest, TheRectangleSetsThePickSize) {
    // The expected size counts both edge pixels: the swapped corners 55 and 45 give 11, and 56 and
    // 44 give 13. The rectangle is not cut to the viewport, so 200 to 300 stays 101 although
    // nothing can be hit there.
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        float width, height;
        std::vector<int> ids;
    } cases[] = {
        {"one point", 30, 30, 30, 30, 1, 1, {2, 1, 3}},
        {"a point beside the stack", 18, 30, 18, 30, 1, 1, {}},
        {"a click's rectangle reaching the stack", 16, 28, 20, 32, 5, 5, {2, 1, 3}},
        {"corners swapped", 55, 56, 45, 44, 11, 13, {4}},
        {"over everything", 0, 0, 63, 63, 64, 64, {2, 1, 4, 3}},
        {"beyond the viewport", 200, 200, 300, 300, 101, 101, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ids, ids(pick(c.x1, c.y1, c.x2, c.y2)));
        EXPECT_EQ(c.width, KagPickContext::instance().pickWidth);
        EXPECT_EQ(c.height, KagPickContext::instance().pickHeight);
    }
}

TEST_F(KagScenePickTest, ThePickFilterDropsRefusedBodiesBeforeSorting) {
    struct Filter {
        // The return value means keep: true lets the body through and false drops it. The ids to
        // drop come in through data.
        static bool refuse(KagScene* s, KagAnim* a, int bodyId, void* data) {
            EXPECT_NE(nullptr, s);
            EXPECT_NE(nullptr, a);
            const std::vector<int>& refused = *static_cast<std::vector<int>*>(data);
            return std::find(refused.begin(), refused.end(), bodyId) == refused.end();
        }
    };
    std::vector<int> refused = {2};
    scene.mPickFilter = Filter::refuse;
    // The scene holds a pointer to the vector, so assigning new ids to it below changes the filter
    // without setting it again.
    scene.mPickFilterData = &refused;
    EXPECT_EQ((std::vector<int>{1, 3}), ids(pick(28, 28, 32, 32)));
    refused = {1, 2, 3};
    EXPECT_TRUE(pick(28, 28, 32, 32).empty());
    scene.mPickFilter = nullptr;
}

TEST_F(KagScenePickTest, OnlyRegisteredBodiesOfAnAnimationComeBack) {
    // A drawable that loads a name of its own, and one that draws a body tree of no animation.
    Bodies foreign;
    // This box lies over the stack with its near face at z 62, in front of body 2 at 41, and its
    // id is also used in the fixture. Had it registered, it would come first.
    addBox(*foreign.add(1, 0), 20, 20, 60, 40, 40, 62);
    foreign[1]->partitionElements();
    struct OwnNames : KagDrawable {
        void draw(bool) override {
            // The name goes with the quad below, which fills the window at z 80 and so makes the
            // nearest hit record. The pick has to discard it, since no registered body owns the
            // name.
            KgLoadName(123456);
            glBegin(GL_QUADS);
            glVertex3f(0, 0, 80);
            glVertex3f(64, 0, 80);
            glVertex3f(64, 64, 80);
            glVertex3f(0, 64, 80);
            glEnd();
            model->drawBodies();
        }
        bool isPickable() override { return true; }
        KagModel* model = nullptr;
    } drawable;
    drawable.model = &foreign.model;
    anim.addDrawable(&drawable);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), ids(pick(28, 28, 32, 32)));
    anim.removeDrawable(&drawable);
}

TEST_F(KagScenePickTest, ABodyDrawnTwiceComesBackTwice) {
    // The outline pass draws the contents a second time, so body 4 registers twice. The pick does
    // not merge the two hits; a caller that wants distinct bodies must do so.
    scene.mOutlinePass = 1;
    const auto hits = pick(53, 53, 55, 55);
    EXPECT_EQ((std::vector<int>{4, 4}), ids(hits));
    scene.mOutlinePass = 0;
    EXPECT_EQ((std::vector<int>{4}), ids(pick(53, 53, 55, 55)));
}

TEST_F(KagScenePickTest, GhostedBodiesOnlyWithKeepGhostsWhileGhostsAreShown) {
    // The ghost pass draws ghosted bodies with their materials (colour mode shows only in the
    // opaque passes).
    KagDisplayOptions o = anim.displayOptions;
    o.useMaterial = true;
    anim.setDisplayOptions(o, false);
    anim.ghostBody(2);
    struct Case {
        const char* name;
        bool shown, keep;
        std::vector<int> ids;
    } cases[] = {
        {"ghosts hidden", false, false, {1, 3}},
        {"ghosts hidden, kept", false, true, {1, 3}},
        {"ghosts shown, not kept", true, false, {1, 3}},
        {"ghosts shown and kept", true, true, {2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.mShowGhosts = c.shown;
        EXPECT_EQ(c.ids, ids(pick(28, 28, 32, 32, c.keep)));
        EXPECT_EQ(c.shown, scene.mShowGhosts) << "the setting comes back after the pick";
    }
    scene.mShowGhosts = false;
    anim.unghostBody(2);
}

TEST_F(KagScenePickTest, AnOverflowingSelectBufferAndAnEmptyViewportGiveNoHits) {
    // 13000 registered hits need more than the 50000 names of the buffer.
    Bodies many;
    // A hit record in the select buffer takes a count, two depths and its names, so at least 4
    // entries with one name. 13000 * 4 = 52000 is above 50000, and GL then reports an overflow
    // instead of a number of hits.
    for (int id = 1; id <= 13000; ++id) {
        KagBody& b = *many.add(id, 0);
        KagVertex* v[4] = {addVertex(b, 0, 0, 0), addVertex(b, 64, 0, 0), addVertex(b, 64, 64, 0),
                           addVertex(b, 0, 64, 0)};
        addPolygon(b, {v[0], v[1], v[2], v[3]});
        b.partitionElements();
    }
    KagAnim crowd;
    setUpAnim(crowd, many);
    scene.addSubAnimation(&crowd);
    KtDArray<KagPickAnimBody> hits;
    scene.pick(hits, false, 30, 30, 32, 32);
    EXPECT_EQ(0, hits.count());
    scene.removeSubAnimation(&crowd);
    while (glGetError() != GL_NO_ERROR) {
    }
    // The three stacked bodies are found again, so a failed pick does not spoil the next one.
    EXPECT_EQ(3u, pick(28, 28, 32, 32).size());

    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"no width", 0, 64}, {"no height", 64, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glViewport(0, 0, c.width, c.height);
        EXPECT_TRUE(pick(28, 28, 32, 32).empty());
        // A pick without pixels must still end with picking mode off, or later drawing would go on
        // as if for a pick.
        EXPECT_FALSE(KagPicking());
    }
    glViewport(0, 0, kSize, kSize);
}

TEST_F(KagScenePickTest, ClicksInQuickSuccessionStepThroughTheStack) {
    struct Click {
        int mode;
        float x, y;
        long second;
        int current;
        std::vector<int> selected;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
    } cases[] = {
        {"three clicks step down, a fourth wraps",
         {{0, 30, 30, 0, 2, {2}},
          {0, 30, 30, 1, 1, {1}},
          {0, 31, 29, 2, 3, {3}},
          {0, 30, 30, 4, 2, {2}}}},
        {"a pause starts again at the nearest",
         {{0, 30, 30, 0, 2, {2}}, {0, 30, 30, 2, 1, {1}}, {0, 30, 30, 5, 2, {2}}}},
        {"a click on another body starts there",
         {{0, 30, 30, 0, 2, {2}}, {0, 55, 55, 1, 4, {4}}, {0, 30, 30, 1, 2, {2}}}},
        {"cycling in range mode adds along the hierarchy",
         {{0, 55, 55, 0, 4, {4}}, {2, 30, 30, 1, 2, {4, 2}}}},
        {"a replace click on empty space clears the selection",
         {{0, 30, 30, 0, 2, {2}}, {0, 5, 5, 1, -1, {}}}},
        {"toggle clicks add and take away the nearest",
         {{1, 30, 30, 0, 2, {2}},
          {1, 55, 55, 0, 4, {2, 4}},
          {1, 30, 30, 0, 4, {4}},
          {1, 55, 55, 0, -1, {}}}},
        {"a toggle click on empty space changes nothing",
         {{0, 55, 55, 0, 4, {4}}, {1, 30, 30, 0, 2, {4, 2}}, {1, 5, 5, 0, 2, {4, 2}}}},
    };
    // The time limit shows in the second case: a click 2 seconds after the first steps from body 2
    // to body 1, but one 3 seconds after that starts again at body 2. A small move does not break
    // the run, as (31, 29) steps on from (30, 30).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.clearSelection();
        // The clicks start at 100 seconds, so a last click at 0 puts the first one of a case long
        // after it. Otherwise it could count as the continuation of the previous case.
        scene.mLastClickTime = 0;
        int n = 0;
        for (const Click& k : c.clicks) {
            SCOPED_TRACE("click " + std::to_string(++n));
            click(k.mode, k.x, k.y, 100 + k.second);
            EXPECT_EQ(k.current, currentId());
            EXPECT_EQ(k.selected, selectedIds());
        }
    }
}

TEST_F(KagScenePickTest, PickCyclingStepsPastTheCurrentPair) {
    SceneView view(&scene);
    KagAnim* a = &anim;
    KagBody* b = bodies[1];
    scene.pickCycling(a, b, false, view, 5, 5);
    EXPECT_EQ(nullptr, a) << "nothing under the point";
    EXPECT_EQ(nullptr, b);
    // The step starts from the scene's current body, not from what a and b hold, which is null by
    // now. With body 1 current, the hits 2, 1, 3 give body 3.
    scene.selectBody(&anim, 1, 0);
    scene.pickCycling(a, b, false, view, 30, 30);
    EXPECT_EQ(bodies[3], b) << "the hit after the current body";
    scene.pickCycling(a, b, true, view, 30, 30);
    EXPECT_EQ(bodies[2], b) << "a restart takes the nearest";
    scene.selectBody(&anim, 4, 0);
    scene.pickCycling(a, b, false, view, 30, 30);
    EXPECT_EQ(bodies[2], b) << "the current body is not under the point";
    EXPECT_EQ(&anim, a);
}

TEST_F(KagScenePickTest, AnEmptySceneFindsNothing) {
    TestScene empty;
    KagAnim bare; // no model
    empty.addSubAnimation(&bare);
    SceneView view(&empty);
    KtDArray<KagPickAnimBody> hits;
    empty.pick(hits, true, 0, 0, 63, 63);
    EXPECT_EQ(0, hits.count());
    empty.clickSelect(0, view, 30, 30);
    empty.clickSelect(1, view, 30, 30);
    EXPECT_FALSE(empty.hasSelection());
    int faces = 0;
    empty.hitQuery(
        0, 63, 0, 63, 0, 0, 63, 63, true,
        [](KagScene::HitFaceData_t&, void* data) { ++*static_cast<int*>(data); }, nullptr, &faces,
        view);
    EXPECT_EQ(0, faces);
    empty.removeSubAnimation(&bare);
}

// Both sorts order by key as a stable sort would, up to the order of equal keys; items stay
// with their keys, and positions outside the range stay where they are.
TEST(KagPickSortTest, SortsByKeyLikeAStableSort) {
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        const int n = int(random() % 40);
        const int mode = int(random() % 3);
        // The + 0 makes the argument an expression. Written as keys(size_t(n)), the line would
        // declare a function named keys instead of a vector.
        std::vector<float> keys(size_t(n) + 0);
        for (float& k : keys)
            k = float(random() % 7); // many equal keys
        const int first = n ? int(random() % size_t(n)) : 0;
        // last is inclusive and can fall one below first, which is an empty range. With n = 5 and
        // first = 3 the remainder is 0 to 2, so last is 2, 3 or 4.
        const int last = n ? first + int(random() % size_t(n - first + 1)) - 1 : -1;
        SCOPED_TRACE("n " + std::to_string(n) + " mode " + std::to_string(mode) + " range " +
                     std::to_string(first) + ".." + std::to_string(last));

        KtDArray<float> sortKeys;
        KtDArray<KagPickAnimBody> items;
        KtDArray<KagScene::HitFaceData_t> faces;
        for (int i = 0; i < n; ++i) {
            sortKeys.append(keys[size_t(i)]);
            KagPickAnimBody item;
            item.depth = float(i); // the original position
            items.append(item);
            KagScene::HitFaceData_t face;
            // Faces carry the key in depth and their original position in elementIndex, whereas
            // the items above use depth for the position.
            face.depth = keys[size_t(i)];
            face.elementIndex = i;
            faces.append(face);
        }
        KagPickSort(sortKeys, items, mode, first, last);
        KagHitFaceSort(
            faces,
            [](const KagScene::HitFaceData_t& e, const KagScene::HitFaceData_t& p) {
                return e.depth < p.depth ? -1 : e.depth > p.depth ? 1 : 0;
            },
            mode, first, last);

        std::vector<float> want = keys;
        if (mode != 2 && first < last) {
            auto from = want.begin() + first, to = want.begin() + last + 1;
            if (mode == 0)
                std::stable_sort(from, to);
            else
                std::stable_sort(from, to, std::greater<float>());
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(want[size_t(i)], sortKeys[i]) << "key " << i;
            // The item's depth leads back to the key it started with, which must equal the key now
            // beside it. Among equal keys this accepts either order, so the sort need not be
            // stable.
            EXPECT_EQ(keys[size_t(items[i].depth)], sortKeys[i]) << "item " << i;
            EXPECT_EQ(want[size_t(i)], faces[i].depth) << "face " << i;
            EXPECT_EQ(keys[size_t(faces[i].elementIndex)], faces[i].depth) << "face " << i;
            if (i < first || i > last) {
                EXPECT_EQ(float(i), items[i].depth) << "outside the range";
            }
        }
    }
    // Ranges past the arrays are cut to them; a null comparison sorts nothing.
    KtDArray<float> keys;
    KtDArray<KagPickAnimBody> items;
    for (float k : {3.0f, 1.0f, 2.0f}) {
        keys.append(k);
        items.append(KagPickAnimBody());
    }
    // The range is cut to 0..2, so the keys 3, 1, 2 become 1, 2, 3.
    KagPickSort(keys, items, 0, -5, 10);
    EXPECT_EQ(1.0f, keys[0]);
    EXPECT_EQ(3.0f, keys[2]);
    KtDArray<KagScene::HitFaceData_t> faces;
    faces.resize(2);
    KagHitFaceSort(faces, nullptr, 0, 0, 1);
}

} // namespace
