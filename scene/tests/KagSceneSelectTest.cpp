// Body selection by mode, by relation and from a map of bodies: after every step the scene's
// list, its current pair and the animations' per-body flags agree; refused bodies and ids
// without a body change nothing.
#include "scene/KagScene.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AnimTestSupport.h"
#include "TestScenes.h"

using animtest::Bodies;

namespace {

using TestScene = scenetest::QuietScene;

// A pair written as animation letter and body id: "a5".
typedef std::pair<char, int> Pair;

// Two animations of one shape each: root 0; 1 { 2 { 5 { 6 } }, 3, 4 }; 7 { 8 }.
class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() {
        for (Bodies* m : {&modelA, &modelB}) {
            // Entry i is the parent of body i. Entry 0 is a filler, as the loop starts at 1. Each
            // parent has a lower id than its children, so it is added before them: 2 under 1, then
            // 5 under 2, then 6 under 5.
            const int parents[9] = {-1, 0, 1, 1, 1, 2, 5, 0, 7};
            for (int id = 1; id < 9; ++id)
                m->add(id, parents[id]);
            // Slot 9 stays empty.
            m->add(10, 0);
        }
        a.setModel(&modelA.model);
        b.setModel(&modelB.model);
        scene.addSubAnimation(&a);
        scene.addSubAnimation(&b);
    }
    // The scene holds plain pointers to the two animations. This body runs before any member is
    // destroyed, so both are detached while they still exist.
    ~SelectionTest() override {
        scene.removeSubAnimation(&a);
        scene.removeSubAnimation(&b);
    }

    KagAnim* animOf(char c) { return c == 'a' ? &a : &b; }
    Bodies& modelOf(char c) { return c == 'a' ? modelA : modelB; }
    // An animation that is neither of the fixture's two gives '?', while animOf turns every letter
    // but 'a' into b. So expectConsistent cannot be used while a foreign animation is selected.
    char letterOf(const KagAnim* anim) { return anim == &a ? 'a' : anim == &b ? 'b' : '?'; }
    void select(const Pair& p, int mode) { scene.selectBody(animOf(p.first), p.second, mode); }

    // Keeps the order of the scene's list, so comparing with it checks where a body was inserted
    // as well as whether it is there.
    std::vector<Pair> list() {
        std::vector<Pair> out;
        for (int i = 0; i < scene.mSelection.count(); ++i)
            out.push_back({letterOf(scene.mSelection[i].anim), scene.mSelection[i].body->id()});
        return out;
    }
    // With nothing current the result is {'-', -1}, which equals no pair of a real animation and
    // body. The body is read whenever an animation is current, so the two must be set and cleared
    // together.
    Pair current() {
        if (!scene.currentAnim())
            return {'-', -1};
        return {letterOf(scene.currentAnim()), scene.currentBody()->id()};
    }

    // The list, the current pair and the records tell the same story.
    void expectConsistent() {
        std::set<Pair> listed;
        for (const Pair& p : list()) {
            EXPECT_TRUE(listed.insert(p).second) << "listed twice: " << p.first << p.second;
            EXPECT_TRUE(animOf(p.first)->isSelected(p.second)) << p.first << p.second;
            // The set grows by one for each new pair, so its size minus 1 is the index of the pair
            // in hand: at the third pair the size is 3 and the index 2. This holds as long as no
            // pair is listed twice, which the insert above checks.
            EXPECT_EQ(modelOf(p.first)[p.second], scene.mSelection[int(listed.size()) - 1].body);
        }
        for (char c : {'a', 'b'}) {
            KagAnim* anim = animOf(c);
            // The loop above goes from list to flags; this one goes from flags to list, over every
            // record. It catches a flag left set on a body that has already been dropped from the
            // list.
            for (int i = 0; i < anim->bodyRecords.count(); ++i) {
                const KagAnimBodyData_t& r = anim->bodyRecords[i];
                const Pair p{c, r.bodyId};
                EXPECT_EQ(r.selected, listed.count(p) == 1) << c << r.bodyId;
                EXPECT_EQ(r.current, current() == p) << "current flag of " << c << r.bodyId;
            }
        }
        EXPECT_EQ(scene.currentAnim() == nullptr, scene.currentBody() == nullptr);
        EXPECT_EQ(scene.hasSelection(), !list().empty());
    }

    TestScene scene;
    Bodies modelA, modelB;
    KagAnim a, b;
};

TEST_F(SelectionTest, SelectionByMode) {
    // The list and current pair are those expected after the pick. As the cases show, mode 0
    // replaces the selection, 1 toggles the body, 2 adds the path from the current body, and
    // another value only moves the current pair.
    struct Step {
        Pair pick;
        int mode;
        std::vector<Pair> list;
        Pair current;
    };
    // The steps of a case build on each other. For the range from a8 to a3 the path climbs 8, 7,
    // skips root 0, and comes down through 1 to 3, which gives a8, a7, a1, a3. Between animations
    // both ends climb to their top bodies: a5, a2, a1, then b7, b8.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"replace replaces",
         {{{'a', 2}, 0, {{'a', 2}}, {'a', 2}}, {{'a', 3}, 0, {{'a', 3}}, {'a', 3}}}},
        {"the first selection replaces in any mode", {{{'a', 3}, 1, {{'a', 3}}, {'a', 3}}}},
        {"a range without a current body replaces", {{{'a', 3}, 2, {{'a', 3}}, {'a', 3}}}},
        {"toggle adds and takes away",
         {{{'a', 2}, 0, {{'a', 2}}, {'a', 2}},
          {{'a', 3}, 1, {{'a', 2}, {'a', 3}}, {'a', 3}},
          {{'b', 8}, 1, {{'a', 2}, {'a', 3}, {'b', 8}}, {'b', 8}},
          {{'a', 2}, 1, {{'a', 3}, {'b', 8}}, {'b', 8}},
          {{'b', 8}, 1, {{'a', 3}}, {'a', 3}},
          {{'a', 3}, 1, {}, {'-', -1}}}},
        {"toggling off the current body makes the latest remaining one current",
         {{{'a', 4}, 0, {{'a', 4}}, {'a', 4}},
          {{'a', 2}, 1, {{'a', 4}, {'a', 2}}, {'a', 2}},
          {{'a', 3}, 1, {{'a', 4}, {'a', 2}, {'a', 3}}, {'a', 3}},
          {{'a', 3}, 1, {{'a', 4}, {'a', 2}}, {'a', 2}}}},
        {"range up a chain",
         {{{'a', 6}, 0, {{'a', 6}}, {'a', 6}},
          {{'a', 2}, 2, {{'a', 6}, {'a', 5}, {'a', 2}}, {'a', 2}}}},
        {"range down a chain",
         {{{'a', 2}, 0, {{'a', 2}}, {'a', 2}},
          {{'a', 6}, 2, {{'a', 2}, {'a', 5}, {'a', 6}}, {'a', 6}}}},
        {"range between branches through the common body",
         {{{'a', 5}, 0, {{'a', 5}}, {'a', 5}},
          {{'a', 4}, 2, {{'a', 5}, {'a', 2}, {'a', 1}, {'a', 4}}, {'a', 4}}}},
        {"range between top bodies never takes the root",
         {{{'a', 8}, 0, {{'a', 8}}, {'a', 8}},
          {{'a', 3}, 2, {{'a', 8}, {'a', 7}, {'a', 1}, {'a', 3}}, {'a', 3}}}},
        {"range between two animations",
         {{{'a', 5}, 0, {{'a', 5}}, {'a', 5}},
          {{'b', 8}, 2, {{'a', 5}, {'a', 2}, {'a', 1}, {'b', 7}, {'b', 8}}, {'b', 8}}}},
        {"range keeps selected bodies where they are",
         {{{'a', 2}, 0, {{'a', 2}}, {'a', 2}},
          {{'a', 6}, 1, {{'a', 2}, {'a', 6}}, {'a', 6}},
          {{'a', 5}, 2, {{'a', 2}, {'a', 6}, {'a', 5}}, {'a', 5}}}},
        {"range to the current body",
         {{{'a', 2}, 0, {{'a', 2}}, {'a', 2}}, {{'a', 2}, 2, {{'a', 2}}, {'a', 2}}}},
        {"another mode makes current without selecting",
         {{{'a', 2}, 0, {{'a', 2}}, {'a', 2}},
          {{'b', 3}, 7, {{'a', 2}}, {'b', 3}},
          {{'a', 4}, 1, {{'a', 2}, {'a', 4}}, {'a', 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one scene, and the cases about a first selection hold only if nothing is
        // selected or current when they start.
        scene.clearSelection();
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++n));
            select(s.pick, s.mode);
            EXPECT_EQ(s.list, list());
            EXPECT_EQ(s.current, current());
            expectConsistent();
        }
    }
}

TEST_F(SelectionTest, RefusedBodiesAndMissingBodiesChangeNothing) {
    struct Refusal {
        // True accepts the body. The id to refuse arrives through the data pointer, because a
        // plain function pointer cannot capture the local variable.
        static bool filter(KagScene*, KagAnim*, int bodyId, void* data) {
            return bodyId != *static_cast<int*>(data);
        }
    };
    int refused = 3;
    scene.mPickFilter = Refusal::filter;
    scene.mPickFilterData = &refused;
    struct Case {
        const char* name;
        char anim;
        int bodyId;
    } cases[] = {
        {"refused by the filter", 'a', 3},
        {"an empty slot", 'a', 9},
        {"beyond the body table", 'b', 99},
        {"a negative id", 'b', -1},
    };
    // One mode for each behaviour: replace, toggle, range, and 5 for the kind that only makes
    // current. A refusal has to come before any of them touches the list, and for mode 0 that
    // means before the old selection is cleared.
    for (const Case& c : cases)
        for (int mode : {0, 1, 2, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            // Mode 0 drops whatever an earlier round left, then mode 1 adds b4, so each round
            // starts from a2, b4 with b4 current. Neither id is 3, so the filter lets both
            // through.
            scene.selectBody(&a, 2, 0);
            scene.selectBody(&b, 4, 1);
            const std::vector<Pair> before = list();
            scene.selectBody(animOf(c.anim), c.bodyId, mode);
            EXPECT_EQ(before, list());
            EXPECT_EQ(Pair('b', 4), current());
            expectConsistent();
        }
    // No animation at all.
    scene.selectBody(nullptr, 2, 0);
    EXPECT_EQ(Pair('b', 4), current());
    expectConsistent();
    // The scene belongs to the fixture and outlives this function, while the filter reads a local
    // variable. It is taken off before that variable goes away.
    scene.mPickFilter = nullptr;
}

TEST_F(SelectionTest, SelectRelatedByType) {
    // Types 0 to 5 are parent, first child, previous sibling, next sibling, movable part and end
    // of the first-child chain. Siblings 2, 3, 4 form a ring, so the one before 2 is 4. For type 5
    // from body 2 the chain runs 2, 5, 6 and ends at 6.
    struct Case {
        const char* name;
        int from, type;
        int to; // -1: false, nothing changes
    } cases[] = {
        {"parent", 5, 0, 2},
        {"parent of a top body", 1, 0, -1},
        {"first child", 2, 1, 5},
        {"first child of a leaf", 3, 1, -1},
        {"previous sibling", 3, 2, 2},
        {"previous sibling wraps to the last", 2, 2, 4},
        {"no siblings among top bodies", 1, 2, -1},
        {"next sibling", 3, 3, 4},
        {"next sibling wraps to the first", 4, 3, 2},
        {"no next sibling among top bodies", 7, 3, -1},
        {"an only child wraps to itself", 5, 3, 5},
        {"the movable part: the top body without a mapping", 6, 4, 1},
        {"the movable part of a top body", 7, 4, 7},
        {"the end of the first-child chain", 2, 5, 6},
        {"the end of the chain of a leaf", 6, 5, -1},
        {"a type above 5", 2, 6, -1},
        {"a negative type", 2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 0 clears the result of the previous case, so the toggle on the next line is sure to
        // add. The extra b8 shows that a success replaces the whole selection and a failure leaves
        // both pairs.
        scene.selectBody(&b, 8, 0);
        scene.selectBody(&a, c.from, 1);
        const std::vector<Pair> before = list();
        const bool changed = scene.selectRelated(c.type);
        EXPECT_EQ(c.to != -1, changed);
        if (c.to != -1) {
            EXPECT_EQ(std::vector<Pair>{Pair('a', c.to)}, list());
            EXPECT_EQ(Pair('a', c.to), current());
        } else {
            EXPECT_EQ(before, list());
            EXPECT_EQ(Pair('a', c.from), current());
        }
        expectConsistent();
    }
    scene.clearSelection();
    for (int type = 0; type <= 5; ++type)
        EXPECT_FALSE(scene.selectRelated(type)) << "nothing selected, type " << type;
    // A current body that is not selected has no relations.
    scene.selectBody(&a, 2, 0);
    // Mode 7 makes a5 current while only a2 is selected. The parent of 5 is 2, so the list would
    // read a2 even if the call went through; the false result is what tells the two apart.
    scene.selectBody(&a, 5, 7);
    EXPECT_FALSE(scene.selectRelated(0));
    EXPECT_EQ(std::vector<Pair>{Pair('a', 2)}, list());
}

TEST_F(SelectionTest, SelectBodiesLeavesTheGivenBodyCurrentAndLast) {
    // A body that is not in the map, so the comparison below also shows that the old selection is
    // replaced.
    scene.selectBody(&b, 3, 0);
    std::map<KagAnim*, std::set<KagBody*>> map;
    map[&a] = {modelA[2], modelA[4]};
    map[&b] = {modelB[8]};
    scene.selectBodies(map, &a, modelA[4]);
    const std::vector<Pair> selected = list();
    // The map and its sets are ordered by pointer value, which differs from run to run, so only
    // the last place in the list is predictable. A multiset ignores the order but still shows a
    // body selected twice.
    const std::multiset<Pair> got(selected.begin(), selected.end());
    EXPECT_EQ((std::multiset<Pair>{{'a', 2}, {'a', 4}, {'b', 8}}), got);
    EXPECT_EQ(Pair('a', 4), list().back());
    EXPECT_EQ(Pair('a', 4), current());
    expectConsistent();

    // The given body alone, and an empty map without a body leaves the selection.
    scene.selectBodies({}, &b, modelB[7]);
    EXPECT_EQ(std::vector<Pair>{Pair('b', 7)}, list());
    EXPECT_EQ(Pair('b', 7), current());
    scene.selectBodies({}, nullptr, nullptr);
    EXPECT_EQ(std::vector<Pair>{Pair('b', 7)}, list());
    expectConsistent();
}

TEST_F(SelectionTest, RangePairsAppendsAlongTheHierarchy) {
    KtDArray<KagAnimBody_t> out;
    out.append(KagAnimBody_t{&b, modelB[1]});
    // The path climbs 6, 5, 2 to the common body 1, which appears once, and goes down to 3. Both
    // end bodies are included, and b1, put in beforehand, must stay in front.
    scene.rangePairs(&a, modelA[6], &a, modelA[3], out);
    std::vector<Pair> got;
    for (int i = 0; i < out.count(); ++i)
        got.push_back({letterOf(out[i].anim), out[i].body->id()});
    EXPECT_EQ((std::vector<Pair>{{'b', 1}, {'a', 6}, {'a', 5}, {'a', 2}, {'a', 1}, {'a', 3}}), got)
        << "appended after what the list held";
}

TEST_F(SelectionTest, AnimationsWithoutAModelOrOutsideTheScene) {
    KagAnim empty;
    scene.addSubAnimation(&empty);
    scene.selectBody(&a, 2, 0);
    // Mode 0 must not clear a2 and mode 7 must not move the current pair, even though the
    // animation itself is a valid one in the scene.
    for (int mode : {0, 1, 2, 7})
        scene.selectBody(&empty, 1, mode);
    EXPECT_EQ(std::vector<Pair>{Pair('a', 2)}, list()) << "no model, no body";
    scene.removeSubAnimation(&empty);

    // An animation the scene does not hold can still be selected and cleared again.
    Bodies model;
    model.add(1, 0);
    KagAnim outside;
    outside.setModel(&model.model);
    // Toggling adds the body behind a2 and makes it current. The second toggle below takes it away
    // again, and a2, the latest pair left, becomes current.
    scene.selectBody(&outside, 1, 1);
    EXPECT_EQ(2, scene.mSelection.count());
    EXPECT_EQ(&outside, scene.currentAnim());
    EXPECT_TRUE(outside.isCurrent(1));
    scene.selectBody(&outside, 1, 1);
    EXPECT_EQ(std::vector<Pair>{Pair('a', 2)}, list());
    EXPECT_EQ(Pair('a', 2), current());
    // Replacing leaves the outside animation as the only one selected, so the clear must reach its
    // flags through the list and not through the scene's tree. It also drops the pointers to these
    // locals before they are destroyed.
    scene.selectBody(&outside, 1, 0);
    scene.clearSelection();
    EXPECT_FALSE(outside.isSelected(1));
    EXPECT_FALSE(scene.hasCurrent());
    expectConsistent();
}

} // namespace
