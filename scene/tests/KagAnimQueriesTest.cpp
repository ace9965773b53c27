// Body queries and body records on a small chain model, with and without a mapping: top driven
// bodies, movable parts, driven roots, capability tests, shown bodies, branch ghosting, the
// order of selection, the current body and the body filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"

#include "AnimTestSupport.h"

using animtest::Bodies;
using namespace motiontest;

namespace {

// A null entry is recorded as -1, so it fails the comparison with the expected ids instead of
// being dereferenced.
std::vector<int> idsOf(const KtList<KagBody*>& list) {
    std::vector<int> ids;
    for (KagBody* b : kaglist::items(list))
        ids.push_back(b ? b->id() : -1);
    return ids;
}

// Reads the id straight through each pair's body, so the pairs passed in must have one; the
// animation half of the pair is ignored here.
std::vector<int> idsOf(const KtDArray<KagAnimBody_t>& pairs) {
    std::vector<int> ids;
    for (int i = 0; i < pairs.count(); ++i)
        ids.push_back(pairs[i].body->id());
    return ids;
}

// The list hands out pointers to its ids, so each is dereferenced and copied into a vector that
// can be compared with a literal.
std::vector<int> ghostedIds(const KagAnim& a) {
    KtList<int> ids;
    a.ghostedBodyIds(ids);
    std::vector<int> out;
    for (int i = 0; i < ids.count(); ++i)
        out.push_back(*static_cast<int*>(ids[i]));
    return out;
}

// root 0 -> 1 (translates and rotates fully) -> 2 (rotates about X) -> 3
//        -> 4 -> 5                (nothing driven)
//        -> 6 -> 7, 8 (translates along X and Y), 9
class ChainModel : public ::testing::Test {
protected:
    // The motion has frames 1 and 2 with six values each, enough for the highest system variable,
    // 6, used by the maps below.
    ChainModel() : motion(animtest::motionOf({1, 2}, 6)) {
        // Parents come before their children in this list. The names b1 to b9 let a test leave a
        // body out by name.
        for (auto [id, parent] : {std::pair{1, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 4}, {6, 0},
                                  {7, 6}, {8, 6}, {9, 6}})
            bodies.add(id, parent)->setName(KtStr(("b" + std::to_string(id)).c_str()));
        // The second number of each pair is the system variable that drives the channel. Body 2's
        // X rotation shares variable 4 with body 1, and body 8 shares variables 1 and 2.
        mapping.addBodyMap(mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotX, 4},
                                     {kRotY, 5}, {kRotZ, 6}}));
        mapping.addBodyMap(mapOf(2, {{kRotX, 4}}));
        mapping.addBodyMap(mapOf(8, {{kTransX, 1}, {kTransY, 2}}));
        anim.setModel(&bodies.model);
        anim.setMapping(&mapping);
        anim.setMotion(&motion);
    }
    // Calls movableParts on the fixture's animation alone and reduces the result to ids, in the
    // order the parts were listed.
    std::vector<int> movable(bool skipGhosted = false) {
        KtList<KagBody*> parts;
        anim.movableParts(parts, skipGhosted);
        return idsOf(parts);
    }
    Bodies bodies;
    KaGraphicMapping mapping;
    KaMotion motion;
    // Declared last so that it is destroyed first, while the model, mapping and motion it points
    // to still exist.
    KagAnim anim;
};

// Body 2 has a map too, but it lies below driven body 1 and so is not a top body. Body 4 is a
// movable part although nothing in its branch is driven, whereas 6 gives way to the driven 8
// beneath it.
TEST_F(ChainModel, TopDrivenBodiesAndMovablePartsFollowTheMapping) {
    KtList<KagBody*> top;
    anim.topDrivenBodies(top);
    EXPECT_EQ((std::vector<int>{1, 8}), idsOf(top));
    EXPECT_EQ(2, anim.topDrivenBodyCount());
    // 6 holds a driven body on its second of three branches: 8 is a part, 6 is not.
    EXPECT_EQ((std::vector<int>{1, 4, 8}), movable());
    EXPECT_EQ(bodies[1], anim.firstMovablePart());
    // Without a mapping the parts are the root's children and nothing is driven.
    anim.setMapping(nullptr);
    KtList<KagBody*> none;
    anim.topDrivenBodies(none);
    EXPECT_EQ(0, none.count());
    EXPECT_EQ((std::vector<int>{1, 4, 6}), movable());
}

// Ghosting 1 does not ghost its children, so with skipping on, the search goes on below it and 2
// takes its place. With skipping off the ghosting has no effect on the parts.
TEST_F(ChainModel, GhostedBodiesArePassedOverWhenAsked) {
    anim.ghostBody(1);
    EXPECT_EQ((std::vector<int>{2, 4, 8}), movable(true));
    EXPECT_EQ((std::vector<int>{1, 4, 8}), movable(false));
}

TEST_F(ChainModel, DrivenRootAndMovablePartOfABody) {
    // Zero can stand for "none" because the root is never an expected answer; as the body asked
    // about, 0 does mean the root.
    struct Case {
        int body, drivenRoot, movablePart; // 0: none
    };
    // The driven root is the topmost driven body on the way up: 3 has no map and passes 2 to reach
    // 1, and 2 also yields 1 despite its own map. Body 5 has no driven body above it but belongs
    // to part 4. Body 9 has neither, because its parent 6 is not a part once 8 is driven.
    for (const Case& c : {Case{3, 1, 1}, Case{2, 1, 1}, Case{1, 1, 1}, Case{5, 0, 4},
                          Case{8, 8, 8}, Case{9, 0, 0}, Case{0, 0, 0}}) {
        KagBody* root = anim.drivenRootOf(bodies[c.body]);
        KagBody* part = anim.movablePartOf(bodies[c.body]);
        EXPECT_EQ(c.drivenRoot ? bodies[c.drivenRoot] : nullptr, root) << "body " << c.body;
        EXPECT_EQ(c.movablePart ? bodies[c.movablePart] : nullptr, part) << "body " << c.body;
    }
    EXPECT_EQ(nullptr, anim.drivenRootOf(nullptr));
    // The first list starts at the driven root and runs downwards, whichever body of the branch
    // was asked about. bodyAndAncestors runs upwards and leaves out the root, so it is empty for
    // the root itself. descendants leaves out the body it starts from.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), idsOf(anim.drivenRootAndDescendants(bodies[3])));
    EXPECT_EQ(0, anim.drivenRootAndDescendants(bodies[5]).count());
    EXPECT_EQ((std::vector<int>{3, 2, 1}), idsOf(anim.bodyAndAncestors(bodies[3])));
    EXPECT_EQ((std::vector<int>{4}), idsOf(anim.bodyAndAncestors(bodies[4])));
    EXPECT_EQ(0, anim.bodyAndAncestors(bodies[0]).count());
    EXPECT_EQ((std::vector<int>{7, 8, 9}), idsOf(anim.descendants(bodies[6])));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}), idsOf(anim.descendants(bodies[0])));
}

// The answer comes from the driven root's map, not the body's own: 3 has no map and 2 has only an
// X rotation, yet both pass because body 1 has all six channels.
TEST_F(ChainModel, CapabilitiesNeedTheDrivenRootsFullMapAndAMotion) {
    EXPECT_TRUE(anim.canTranslate(bodies[3]));
    EXPECT_TRUE(anim.canTranslateAndRotate(bodies[2]));
    EXPECT_FALSE(anim.canTranslate(bodies[8])); // X and Y only
    EXPECT_FALSE(anim.canTranslate(bodies[5])); // no driven root
    EXPECT_TRUE(anim.anyPartCanTranslate());
    EXPECT_TRUE(anim.anyPartCanTranslateAndRotate());
    EXPECT_TRUE(anim.anyPartInTreeCanTranslate());
    EXPECT_TRUE(anim.anyPartInTreeCanTranslateAndRotate());
    anim.setMotion(nullptr);
    EXPECT_FALSE(anim.canTranslate(bodies[3]));
    EXPECT_FALSE(anim.anyPartCanTranslate());
    EXPECT_FALSE(anim.anyPartInTreeCanTranslate());
    // A sub-animation with everything answers for the tree, not for this animation's parts.
    KagAnim sub(&bodies.model, &mapping, &motion, nullptr);
    anim.addSubAnimation(&sub);
    EXPECT_TRUE(anim.anyPartInTreeCanTranslateAndRotate());
    EXPECT_FALSE(anim.anyPartCanTranslate());
    // sub is a local and is destroyed before the fixture's anim, so it is detached first.
    anim.removeSubAnimation(&sub);
}

TEST_F(ChainModel, TreeWideListsTakeEveryAnimationInOrder) {
    Bodies small;
    small.add(1, 0);
    small.add(2, 1);
    KagAnim sub; // no mapping: its root's children
    sub.setModel(&small.model);
    anim.addSubAnimation(&sub);
    KtList<KagBody*> bodiesOut;
    KtList<KagAnim*> animsOut;
    // The two output lists run in parallel: entry i of the animations owns entry i of the bodies.
    // The animation's own parts 1, 4 and 8 come before the sub-animation's 1.
    anim.movablePartsInTree(bodiesOut, animsOut, false);
    EXPECT_EQ((std::vector<int>{1, 4, 8, 1}), idsOf(bodiesOut));
    EXPECT_EQ((std::vector<KagAnim*>{&anim, &anim, &anim, &sub}), kaglist::items(animsOut));
    EXPECT_EQ(4, anim.movablePartCountInTree());
    // Body 4 is counted although it has no map: what matters is that its animation has a mapping.
    EXPECT_EQ(3, anim.driveablePartCount()); // the sub-animation has no mapping
    EXPECT_TRUE(sub.hasMovableParts());
    KagAnim* first = nullptr;
    KagBody* part = nullptr;
    KagAnim empty;
    // From here sub hangs under empty, which is why the end of the test detaches it from empty and
    // not from anim. Having no model, empty offers no part itself and the search must go down to
    // sub.
    sub.moveTo(&empty, -1, -1);
    empty.firstAnimationWithMovablePart(first, part);
    EXPECT_EQ(&sub, first);
    EXPECT_EQ(small[1], part);
    empty.removeSubAnimation(&sub);
    EXPECT_FALSE(empty.hasMovableParts());
}

// With the skin off and bones on, a body is shown if it has bones or is selected. Of the
// candidates 2, 5, 7 and 9, ghosting removes 5 and the excluded name removes 9 even though it is
// selected.
TEST_F(ChainModel, ShownBodiesFollowSkinBonesSelectionGhostingAndExcludedNames) {
    bodies[2]->bones.append(KagBone());
    bodies[5]->bones.append(KagBone());
    anim.setSkinShown(false, false);
    anim.setBonesShown(true, false);
    anim.selectBody(7); // no bones, but selected
    anim.ghostBody(5);
    const std::set<KtStr> excluded{KtStr("b9")};
    anim.selectBody(9);
    KtDArray<KagAnimBody_t> shown;
    anim.shownBodies(shown, false, &excluded);
    EXPECT_EQ((std::vector<int>{2, 7}), idsOf(shown));
    anim.setBonesShown(false, false);
    // With bones off too, only selection is left to show a body, so 2 drops out, and 9 returns
    // because no names are excluded. The result replaces the earlier contents of the list.
    anim.shownBodies(shown, false, nullptr);
    EXPECT_EQ((std::vector<int>{7, 9}), idsOf(shown));
    anim.hidden = true;
    anim.shownBodies(shown, true, nullptr);
    EXPECT_EQ(0, shown.count());
}

TEST_F(ChainModel, BranchGhostingFormsUpdateAllGhosted) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the animation is
        // passed in.
        void (*ghost)(KagAnim&);
        std::vector<int> ghosted;
    };
    const Case cases[] = {
        {"branch", [](KagAnim& a) { a.ghostBranch(6); }, {6, 7, 8, 9}},
        {"upward", [](KagAnim& a) { a.ghostUpward(3); }, {1, 2, 3}},
        {"upward from the root", [](KagAnim& a) { a.ghostUpward(0); }, {0}},
        {"part branch", [](KagAnim& a) { a.ghostPartBranch(5); }, {4, 5}},
        {"part branch without a part", [](KagAnim& a) { a.ghostPartBranch(9); }, {9}},
        {"below selection",
         [](KagAnim& a) {
             a.selectBody(1);
             a.ghostBelowSelection();
         },
         {2, 3}},
        {"driven branches of the selection",
         [](KagAnim& a) {
             a.selectBody(3);
             a.selectBody(5);
             a.ghostDrivenBranchesOfSelection();
         },
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Rebuilding clears the ghosting left by the previous row; otherwise 6 to 9 from the first
        // row would show up in the second. The flag is then set by hand, so finding it false
        // proves that the call recomputed it.
        anim.rebuild();
        anim.allGhosted = true;
        c.ghost(anim);
        EXPECT_EQ(c.ghosted, ghostedIds(anim)) << c.name;
        EXPECT_FALSE(anim.allGhosted) << c.name;
    }
    // A body without a record changes nothing, the flag included.
    anim.rebuild();
    anim.allGhosted = true;
    anim.ghostBranch(42);
    anim.ghostUpward(42);
    anim.ghostPartBranch(42);
    EXPECT_TRUE(ghostedIds(anim).empty());
    EXPECT_TRUE(anim.allGhosted);
    // Starting at the root ghosts all ten records, so the recomputed flag is true. Unghosting the
    // branch of 1 then frees 1, 2 and 3, and the part branch of 8 is just 8, which is its own part
    // and has no children.
    anim.ghostBranch(0);
    EXPECT_TRUE(anim.allGhosted);
    anim.unghostBranch(1);
    EXPECT_EQ((std::vector<int>{0, 4, 5, 6, 7, 8, 9}), ghostedIds(anim));
    EXPECT_FALSE(anim.allGhosted);
    anim.unghostPartBranch(8);
    EXPECT_EQ((std::vector<int>{0, 4, 5, 6, 7, 9}), ghostedIds(anim));
}

TEST_F(ChainModel, DrivenBranchesOfTheSelectionReachSubAnimationsOncePerSelectedBody) {
    // Both animations use the same model and mapping, but selection and ghosting are kept per
    // animation: 8 is selected and later ghosted in sub while anim's count stays 0.
    KagAnim sub(&bodies.model, &mapping, nullptr, nullptr);
    anim.addSubAnimation(&sub);
    sub.selectBody(8);
    anim.ghostDrivenBranchesOfSelection(); // nothing selected here: the sub-animation is not visited
    EXPECT_EQ(0, sub.ghostedCount());
    anim.selectBody(4); // selected, without a driven root
    anim.ghostDrivenBranchesOfSelection();
    EXPECT_EQ((std::vector<int>{8}), ghostedIds(sub));
    EXPECT_EQ(0, anim.ghostedCount());
    anim.removeSubAnimation(&sub);
}

// Records.

TEST_F(ChainModel, LastSelectedFollowsTheOrderOfSelection) {
    // Both outputs start with values that cannot be the answer, to show that an empty selection
    // overwrites them with null and 0.
    KagBody* body = bodies[1];
    int serial = -7;
    anim.lastSelected(body, serial);
    EXPECT_EQ(nullptr, body);
    EXPECT_EQ(0, serial);
    anim.selectBody(3);
    anim.selectBody(5);
    anim.selectBody(4);
    anim.lastSelected(body, serial);
    EXPECT_EQ(bodies[4], body);
    int before = serial;
    anim.deselectBody(4);
    // Taking away the newest selection falls back to the one before it, 5. Serials grow with each
    // selection, so its serial is below that of 4, and a deselected record goes back to 0.
    anim.lastSelected(body, serial);
    EXPECT_EQ(bodies[5], body);
    EXPECT_LT(serial, before);
    EXPECT_EQ(2, anim.selectedCount());
    EXPECT_EQ(0u, anim.bodyRecord(4)->selectionSerial);
    KtArray<KagBody*> selected;
    anim.selectedBodies(selected);
    ASSERT_EQ(2, selected.count());
    EXPECT_EQ(bodies[3], selected[0]); // record order
    EXPECT_EQ(bodies[5], selected[1]);
}

// Being current and being selected are separate marks, and currentBody needs both on the same
// record. After makeCurrent(4), 3 is selected but not current and 4 is current but not selected,
// so there is no current body.
TEST_F(ChainModel, CurrentBodyIsOnlyASelectedCurrentRecord) {
    anim.makeCurrent(3);
    EXPECT_TRUE(anim.isCurrent(3));
    EXPECT_EQ(nullptr, anim.currentBody());
    anim.selectBody(3);
    EXPECT_EQ(bodies[3], anim.currentBody());
    anim.makeCurrent(4);
    EXPECT_FALSE(anim.isCurrent(3));
    EXPECT_FALSE(anim.hasCurrentBody());
    anim.clearCurrent();
    EXPECT_FALSE(anim.isCurrent(4));
    // Ids without a record answer false and change nothing.
    anim.selectBody(42);
    anim.makeCurrent(42);
    EXPECT_FALSE(anim.isSelected(42));
    EXPECT_EQ(1, anim.selectedCount());
}

// Deselecting does not bring back the body's previous override. It applies the animation's own
// material, or null when the animation has none, as the two halves of the test show.
TEST_F(ChainModel, DeselectionTakesTheHighlightMaterialOff) {
    KagMaterial highlight, own;
    anim.setMaterial(&own, false);
    anim.selectBody(2);
    bodies[2]->setOverrideMaterial(&highlight, true, false);
    anim.deselectBody(2);
    EXPECT_EQ(&own, bodies[2]->overrideMaterial);
    anim.setMaterial(nullptr, false);
    anim.selectBody(2);
    bodies[2]->setOverrideMaterial(&highlight, true, false);
    anim.deselectBody(2);
    EXPECT_EQ(nullptr, bodies[2]->overrideMaterial);
}

TEST_F(ChainModel, GhostingAllLeavesTheFlagStaleUntilUpdated) {
    anim.ghostAll(false);
    EXPECT_TRUE(anim.allGhosted);
    // Nine bodies and the root make ten records. Unghosting one body leaves the flag as it was
    // until updateAllGhosted recounts.
    EXPECT_EQ(10, anim.ghostedCount());
    anim.unghostBody(3);
    EXPECT_TRUE(anim.allGhosted);
    anim.updateAllGhosted();
    EXPECT_FALSE(anim.allGhosted);
    anim.unghostAll(false);
    EXPECT_FALSE(anim.anyGhosted(true));
    anim.selectBody(2);
    anim.ghostUnselected();
    EXPECT_FALSE(anim.isGhosted(2));
    EXPECT_EQ(9, anim.ghostedCount());
    // Body 2 was the only one left unghosted, so ghosting the selection completes the set. Unlike
    // unghostBody, this call brings the flag up to date itself.
    anim.ghostSelected();
    EXPECT_TRUE(anim.allGhosted);
    KagAnim bare;
    bare.ghostAllExcept(3);
    EXPECT_EQ(0, bare.ghostedCountInTree());
    anim.unghostAll(false);
    anim.ghostAllExcept(3);
    EXPECT_EQ(9, anim.ghostedCount());
    EXPECT_FALSE(anim.isGhosted(3));
}

// The search starts at the root's children. A body that passes is taken and its branch is not
// searched further; a rejected one is replaced by passing bodies below it, unless the filter says
// to stop there.
TEST_F(ChainModel, CollectBodiesOffersTheTopmostBodyPassingTheFilter) {
    anim.ghostBody(1);
    struct Case {
        const char* name;
        KagBodyFilter filter;
        std::vector<int> ids;
    };
    // The flags are, in order: stop at rejected, driven only, all translations, all rotations,
    // skip ghosted. Driven only rejects 6 and finds 8 beneath it; stopping at rejected bodies
    // loses 8. Skipping ghosted bodies closes the whole branch of 1, so driven body 2 is not
    // offered, whereas movableParts would go on to it.
    const Case cases[] = {
        {"no filter", {}, {1, 4, 6}},
        {"driven only", {false, true, false, false, false}, {1, 8}},
        {"driven only, stop at rejected", {true, true, false, false, false}, {1}},
        {"all translations", {false, false, true, false, false}, {1}},
        {"all rotations", {false, false, false, true, false}, {1}},
        {"skip ghosted", {false, false, false, false, true}, {4, 6}},
        {"driven, skip ghosted", {false, true, false, false, true}, {8}},
        {"every flag", {true, true, true, true, true}, {}},
    };
    for (const Case& c : cases) {
        KtDArray<KagAnimBody_t> out;
        anim.collectBodies(out, c.filter, false);
        EXPECT_EQ(c.ids, idsOf(out)) << c.name;
    }
    // Without a mapping the driven filters reject everything; recursion adds sub-animations.
    KagAnim sub(&bodies.model, nullptr, nullptr, nullptr);
    anim.addSubAnimation(&sub);
    KtDArray<KagAnimBody_t> out;
    anim.collectBodies(out, KagBodyFilter{false, true, false, false, false}, true);
    EXPECT_EQ((std::vector<int>{1, 8}), idsOf(out));
    // The list still holds 1 and 8 from the call before; emptying it leaves the next check with
    // the unfiltered result alone. There the same ids occur twice, and only the animation in the
    // pair tells them apart.
    out.resize(0);
    anim.collectBodies(out, KagBodyFilter{}, true);
    EXPECT_EQ((std::vector<int>{1, 4, 6, 1, 4, 6}), idsOf(out));
    EXPECT_EQ(&sub, out[3].anim);
    anim.removeSubAnimation(&sub);
}

TEST_F(ChainModel, ContentQueriesOverTheTree) {
    KagAnim sub, holder;
    EXPECT_TRUE(sub.isEmpty());
    int token = 0;
    // A user pointer is enough to make an animation count as not empty, even with no model,
    // mapping or motion.
    sub.setUserPointer(&token);
    EXPECT_FALSE(sub.isEmpty());
    EXPECT_TRUE(anim.hasAnimatedContent());
    EXPECT_FALSE(holder.hasAnimatedContent());
    holder.addSubAnimation(&anim);
    holder.addSubAnimation(&sub);
    EXPECT_TRUE(holder.hasAnimatedContent());
    EXPECT_TRUE(holder.containsBody(bodies[4]));
    // Bodies are matched by identity: this one has the id of a body in the tree but is not in it.
    KagBody stranger;
    stranger.setId(4);
    EXPECT_FALSE(holder.containsBody(&stranger));
    EXPECT_EQ(1, sub.subAnimationIndex());
    EXPECT_EQ(-1, holder.subAnimationIndex());
    EXPECT_EQ(2, holder.subAnimationCount(true));
    // isDriven asks for a map of the body's own, so 3 is not driven although it moves with 1 and 2
    // above it.
    EXPECT_TRUE(anim.isDriven(bodies[2]));
    EXPECT_FALSE(anim.isDriven(bodies[3]));
    EXPECT_FALSE(anim.isDriven(nullptr));
    KtDArray<KtStr> names;
    names.append(KtStr("x"));
    names.append(KtStr("y"));
    EXPECT_EQ(1, KagAnim::indexOfName(names, KtStr("y")));
    EXPECT_EQ(-1, KagAnim::indexOfName(names, KtStr("z")));
    holder.removeSubAnimation(&anim);
    holder.removeSubAnimation(&sub);
}

} // namespace
