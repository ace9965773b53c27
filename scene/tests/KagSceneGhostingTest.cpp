// Ghosting across the scene: the forms over the selected pairs, the current animation around
// its current body, one body of a direct sub-animation only, everything unghosted down the tree;
// and a body's origin taken up the tree into scene coordinates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/KagScene.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "TestScenes.h"

using animtest::Bodies;
using animtest::translation;

namespace {

using TestScene = scenetest::QuietScene;

// Root 0 with children 1 and 4, 1 with child 2, 2 with child 3; each body one unit further
// along x than its parent.
struct Chain {
    Chain() {
        bodies.add(1, 0, translation(1, 0, 0));
        bodies.add(2, 1, translation(1, 0, 0));
        bodies.add(3, 2, translation(1, 0, 0));
        bodies.add(4, 0, translation(0, 1, 0));
        anim.setModel(&bodies.model);
    }
    // One character a body, 0 to 4: 'g' ghosted, '.' not.
    std::string ghosted() const {
        std::string s;
        for (int id = 0; id <= 4; ++id)
            s += anim.isGhosted(id) ? 'g' : '.';
        return s;
    }
    Bodies bodies;
    KagAnim anim;
};

TEST(KagSceneGhosting, FormsOverTheSelectionTakeEveryPair) {
    struct Case {
        const char* name;
        std::vector<int> selected; // in the top animation, in this order
        bool startGhosted;
        void (KagScene::*form)();
        const char* top;    // ghosted bodies of the top animation afterwards
        const char* nested; // of the nested one, whose body 3 is selected last
    } cases[] = {
        {"ghost selected", {2, 4}, false, &KagScene::ghostSelected, "..g.g", "...g."},
        {"unghost selected", {2, 4}, true, &KagScene::unghostSelected, "gg.g.", "ggg.g"},
        {"ghost upward stops below the root", {3}, false, &KagScene::ghostSelectedUpward,
         ".ggg.", ".ggg."},
        {"ghost branches", {2, 4}, false, &KagScene::ghostSelectedBranches, "..ggg", "...g."},
        {"unghost branches", {1}, true, &KagScene::unghostSelectedBranches, "g...g", "ggg.g"},
        // Without driven bodies the part of a body is its top body.
        {"ghost part branches", {2}, false, &KagScene::ghostSelectedPartBranches, ".ggg.",
         ".ggg."},
        {"unghost part branches", {2}, true, &KagScene::unghostSelectedPartBranches, "g...g",
         "g...g"},
        // The nested body, selected last, is the current one.
        {"all but the current body", {2, 4}, false, &KagScene::ghostAllButCurrent, ".....",
         "ggg.g"},
        {"all but the current body without a selection", {}, false,
         &KagScene::ghostAllButCurrent, ".....", "....."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        Chain top, nested;
        scene.addSubAnimation(&top.anim);
        top.anim.addSubAnimation(&nested.anim);
        if (c.startGhosted)
            scene.ghostAnimation(&top.anim, true);
        for (int id : c.selected)
            scene.addToSelection(&top.anim, top.bodies[id]);
        if (!c.selected.empty())
            scene.addToSelection(&nested.anim, nested.bodies[3]);
        scene.chooseCurrent();
        (scene.*c.form)();
        EXPECT_EQ(c.top, top.ghosted());
        EXPECT_EQ(c.nested, nested.ghosted());
        EXPECT_EQ(int(c.selected.size()) + !c.selected.empty(), scene.mSelection.count())
            << "ghosting leaves the selection as it was";
        scene.clearSelection();
        top.anim.removeSubAnimation(&nested.anim);
        scene.removeSubAnimation(&top.anim);
    }
}

TEST(KagSceneGhosting, OneBodyOnlyOfADirectSubAnimationAndEverythingUnghostedDownTheTree) {
    TestScene scene;
    Chain top, nested;
    scene.addSubAnimation(&top.anim);
    top.anim.addSubAnimation(&nested.anim);

    scene.ghostBodyOf(&top.anim, 2);
    scene.ghostBodyOf(&nested.anim, 2);
    scene.ghostBodyOf(nullptr, 2);
    scene.ghostBodyOf(&top.anim, 9); // no such body
    EXPECT_EQ("..g..", top.ghosted());
    EXPECT_EQ(".....", nested.ghosted()) << "not a direct sub-animation of the scene";
    scene.unghostBodyOf(&top.anim, 2);
    EXPECT_EQ(".....", top.ghosted());

    scene.ghostAnimation(&top.anim, false);
    EXPECT_EQ("ggggg", top.ghosted());
    EXPECT_EQ(".....", nested.ghosted());
    scene.ghostAnimation(&top.anim, true);
    EXPECT_EQ("ggggg", nested.ghosted());
    EXPECT_TRUE(nested.anim.allGhosted);
    scene.unghostAnimation(&top.anim, false);
    EXPECT_EQ(".....", top.ghosted());
    EXPECT_EQ("ggggg", nested.ghosted());

    scene.ghostAnimation(&top.anim, true);
    scene.unghostEverything();
    EXPECT_EQ(".....", top.ghosted());
    EXPECT_EQ(".....", nested.ghosted());
    EXPECT_FALSE(scene.anyGhosted(true));
    top.anim.removeSubAnimation(&nested.anim);
    scene.removeSubAnimation(&top.anim);
}

TEST(KagSceneGhosting, BodyOriginInSceneGoesThroughEveryPlacementUpTheTree) {
    TestScene scene;
    Chain top, nested;
    top.anim.setPlacement(translation(10, 0, 0));
    nested.anim.setPlacement(translation(0, 0, 5));
    scene.addSubAnimation(&top.anim);
    top.anim.addSubAnimation(&nested.anim);
    struct Case {
        const char* name;
        KagAnim* anim;
        KagBody* body;
        bool ok;
        KtPoint origin;
    } cases[] = {
        {"body of the top animation", &top.anim, top.bodies[2], true, KtPoint(12, 0, 0)},
        {"body of the nested animation", &nested.anim, nested.bodies[3], true,
         KtPoint(13, 0, 5)},
        {"no body", &top.anim, nullptr, false, KtPoint()},
        {"no animation", nullptr, top.bodies[2], false, KtPoint()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtPoint p(-1, -1, -1);
        bool ok = !c.ok;
        scene.bodyOriginInScene(p, c.anim, c.body, ok);
        EXPECT_EQ(c.ok, ok);
        if (c.ok)
            scenetest::expectPoint(c.origin, p);
    }
    top.anim.removeSubAnimation(&nested.anim);
    scene.removeSubAnimation(&top.anim);
}

} // namespace
