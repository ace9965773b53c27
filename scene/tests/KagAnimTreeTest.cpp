// The tree of sub-animations: adding, removing and moving on the world frame and on bodies, the
// frames handed down on add, the deepest common ancestor, one parent per animation, leaving the
// tree on destruction, and the invariants under a random sequence of edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"

#include "AnimTestSupport.h"

using animtest::Bodies;
using animtest::NullDrawable;

namespace {

// Returns a copy of the children in their order, so that a test can compare it with a vector
// written out in one expression.
std::vector<KagAnim*> subsOf(const KagAnim& a) { return a.subAnimations; }

// The parent holding a sub-animation as the tree's invariants say.
void expectAttached(KagAnim& parent, KagAnim& sub, int bodyId) {
    // The link is stored at both ends. A sub-animation is also a drawable of its parent, so it has
    // the tree link parent and the drawable link anim, and the two must agree.
    EXPECT_EQ(&parent, sub.parent);
    EXPECT_EQ(&parent, sub.anim);
    // Exactly one entry, because a second one would be left behind after a removal.
    EXPECT_EQ(1, std::count(parent.subAnimations.begin(), parent.subAnimations.end(), &sub));
    // A body id of -1 stands for the world frame: no parent body, and a place in the parent's own
    // drawable list.
    if (bodyId == -1) {
        EXPECT_EQ(nullptr, sub.parentBody);
        EXPECT_EQ(-1, sub.bodyId);
        EXPECT_TRUE(parent.containsDrawable(&sub));
    } else {
        // Stops the helper before the lines below read through the pointer.
        ASSERT_NE(nullptr, sub.parentBody);
        EXPECT_EQ(bodyId, sub.parentBody->id());
        EXPECT_EQ(bodyId, sub.bodyId);
        // On a body the sub-animation is in two lists of that body, the sub-animations and the
        // drawables, and must not be in the world list as well.
        EXPECT_TRUE(kaglist::contains(parent.bodyRecord(bodyId)->subAnimations, &sub));
        EXPECT_TRUE(parent.containsBodyDrawable(bodyId, &sub));
        EXPECT_FALSE(parent.containsDrawable(&sub));
    }
}

// Checks the fields of the detached animation and not the lists of its old parent, which the
// calling test has to look at itself.
void expectFree(KagAnim& sub) {
    EXPECT_EQ(nullptr, sub.parent);
    EXPECT_EQ(nullptr, sub.parentBody);
    EXPECT_EQ(nullptr, sub.anim);
    EXPECT_EQ(-1, sub.bodyId);
}

// A parent that counts the sub-animations whose selection it is told to forget.
struct ForgettingAnim : KagAnim {
    // Keeps the pointer without reading through it, since the call can also come while a
    // sub-animation is being destroyed. The order of the calls is kept, so tests can compare it
    // with the order of removal.
    void forgetSelection(KagAnim* a) override { forgotten.push_back(a); }
    std::vector<KagAnim*> forgotten;
};

class AnimTree : public ::testing::Test {
protected:
    // Body 2 is a child of body 1. The model goes to root alone, so in these tests sub-animations
    // are put on bodies of root, while a, b and c take theirs on the world frame.
    AnimTree() {
        bodies.add(1, 0);
        bodies.add(2, 1);
        root.setModel(&bodies.model);
    }
    // Destruction runs from the last member up: c, b and a leave the tree while root still exists,
    // and root goes before the bodies it refers to.
    Bodies bodies;
    ForgettingAnim root;
    KagAnim a, b, c;
};

TEST_F(AnimTree, AddsOnTheWorldAndOnBodiesInDrawingOrder) {
    root.addSubAnimation(&a);
    root.addSubAnimation(2, &b);
    // Position 0 puts c in front of a and b; without a position an animation goes to the end.
    // World and body children share this one vector, whatever they are attached to.
    root.addSubAnimation(&c, 0);
    EXPECT_EQ((std::vector<KagAnim*>{&c, &a, &b}), subsOf(root));
    expectAttached(root, a, -1);
    expectAttached(root, b, 2);
    expectAttached(root, c, -1);
    // The position counts in the vector; the world list keeps its order of insertion.
    EXPECT_EQ(&a, *static_cast<KagDrawable**>(root.worldDrawables[0]));
}

TEST_F(AnimTree, AddHandsTheParentFrameDownMinusTheOffsetUnclamped) {
    // Adding hands down 25 - 10 = 15 to a, and a hands 15 - 0 = 15 on to b. With the parent at 5,
    // a gets 5 - 10 = -5 as it is, while b, one level further down, gets -1.
    a.frameOffset = 10;
    b.frameOffset = 0;
    a.addSubAnimation(&b);
    root.setFrame(25);
    root.addSubAnimation(&a);
    EXPECT_EQ(15, a.currentFrame());
    EXPECT_EQ(15, b.currentFrame());
    root.removeSubAnimation(&a);
    root.setFrame(5);
    root.addSubAnimation(&a);
    EXPECT_EQ(-5, a.currentFrame()); // not clamped when added
    EXPECT_EQ(-1, b.currentFrame()); // frames below 1 become -1 further down
    // The same frame number once more, and not without effect: setFrame goes through the clamping
    // path, so the -5 that the add left in a becomes -1.
    root.setFrame(5);
    EXPECT_EQ(-1, a.currentFrame());
}

TEST_F(AnimTree, AddGivesTheSubtreeTheParentsAxesLabelling) {
    // b is below a before a joins root, so the setting has to travel two levels down and not just
    // to the animation being added.
    a.addSubAnimation(&b);
    root.axesLabelled = false;
    root.addSubAnimation(&a);
    EXPECT_FALSE(a.axesLabelled);
    EXPECT_FALSE(b.axesLabelled);
}

TEST_F(AnimTree, RemovalDetachesAndTellsTheParentToForgetTheSelection) {
    root.addSubAnimation(&a);
    root.addSubAnimation(1, &b);
    root.addSubAnimation(&c);
    // World children and body children have separate removal calls. This one takes a, which is on
    // the world frame; b, on body 1, needs the body's id as well.
    root.removeSubAnimation(&a);
    expectFree(a);
    // The remaining children close up and keep their order.
    EXPECT_EQ((std::vector<KagAnim*>{&b, &c}), subsOf(root));
    EXPECT_FALSE(root.containsDrawable(&a));
    root.removeBodySubAnimation(1, &b);
    expectFree(b);
    EXPECT_EQ(0, root.bodyRecord(1)->subAnimations.count());
    EXPECT_FALSE(root.containsBodyDrawable(1, &b));
    // The parent is told once per removal, in the order of the removals. c was not removed and is
    // not in the list.
    EXPECT_EQ((std::vector<KagAnim*>{&a, &b}), root.forgotten);
    expectAttached(root, c, -1);
}

TEST_F(AnimTree, RemovingWhatIsNotThereChangesNothing) {
    root.addSubAnimation(&a);
    root.addSubAnimation(1, &b);
    // Each of these calls names a pair that does not match the stored links. They have to be
    // ignored, even though b really is a child of root in four of them.
    root.removeSubAnimation(&b);          // on a body, not the world
    root.removeBodySubAnimation(2, &b);   // on another body
    root.removeBodySubAnimation(1, &a);   // on the world
    root.removeBodySubAnimation(99, &b);  // no record
    root.removeSubAnimation(&c);          // not a sub-animation
    root.removeSubAnimation(nullptr);
    a.removeSubAnimation(&b);             // of another animation
    expectAttached(root, a, -1);
    expectAttached(root, b, 1);
    // A removal that finds nothing must not make the parent drop a selection either.
    EXPECT_TRUE(root.forgotten.empty());
}

TEST_F(AnimTree, MovingKeepsTheOffsetAndTakesTheNewParentsFrame) {
    KagAnim other;
    other.setFrame(30);
    b.frameOffset = 4;
    root.addSubAnimation(2, &b);
    // The arguments are the new parent, the body id and the position, with -1 for the world frame
    // and for the end. The new frame is 30 - 4 = 26, from the offset that b keeps.
    b.moveTo(&other, -1, -1);
    // All the places that held b on the old side are emptied: the body's two lists and the vector
    // of root.
    EXPECT_EQ(0, root.bodyRecord(2)->subAnimations.count());
    EXPECT_FALSE(root.containsBodyDrawable(2, &b));
    EXPECT_TRUE(root.subAnimations.empty());
    expectAttached(other, b, -1);
    EXPECT_EQ(4, b.frameOffset);
    EXPECT_EQ(26, b.currentFrame());
    EXPECT_TRUE(root.forgotten.empty()); // the selection stays
    // Back again, this time from the world frame to a body and to the front, so both directions of
    // the change are covered.
    b.moveTo(&root, 1, 0);
    expectAttached(root, b, 1);
    EXPECT_TRUE(other.subAnimations.empty());
}

TEST_F(AnimTree, OneParentAndNoCyclesAreKept) {
    root.addSubAnimation(&a);
    a.addSubAnimation(&b);
    // In a debug build the statement runs in a child process and must die there, leaving this
    // process unchanged. In a build without assertions it runs right here, and the checks further
    // down then show that the add was refused.
    EXPECT_DEBUG_DEATH(a.addSubAnimation(&a), "");
    EXPECT_DEBUG_DEATH(b.addSubAnimation(&root), "");
    EXPECT_DEBUG_DEATH(c.addSubAnimation(&b), "");
    // Moves into the animation's own subtree, and to nowhere, change nothing either.
    a.moveTo(&b, -1, -1);
    // moveTo ignores a bad target without an assertion, unlike the adds above: itself, no parent
    // at all, and a body id that root has no record for.
    a.moveTo(&a, -1, -1);
    a.moveTo(nullptr, -1, -1);
    a.moveTo(&root, 99, -1);
    expectAttached(root, a, -1);
    expectAttached(a, b, -1);
    // c tried to take b, which has a parent already, and b tried to take its own ancestor root;
    // neither may have gained a child.
    EXPECT_TRUE(c.subAnimations.empty());
    EXPECT_TRUE(b.subAnimations.empty());
    // A body without a record and a null sub-animation are refused as well.
    root.addSubAnimation(99, &c);
    root.addSubAnimation(nullptr);
    expectFree(c);
}

TEST_F(AnimTree, DestroyedAnimationLeavesItsParentAndFreesItsChildren) {
    {
        // Lives for this block only, so its destructor runs at the closing brace with a parent
        // above it and two children below.
        KagAnim middle;
        root.addSubAnimation(1, &middle);
        middle.addSubAnimation(&a);
        middle.addSubAnimation(&b);
    }
    EXPECT_TRUE(root.subAnimations.empty());
    EXPECT_EQ(0, root.bodyRecord(1)->subAnimations.count());
    EXPECT_EQ(0, root.bodyRecord(1)->bodyDrawables.count());
    // Only the number is compared, because the recorded pointer names an animation that is gone by
    // now.
    EXPECT_EQ(1u, root.forgotten.size());
    // The children are not owned: they outlive middle and must not keep a pointer to it, or adding
    // them again would be refused.
    EXPECT_EQ(nullptr, a.parent);
    EXPECT_EQ(nullptr, b.parent);
    // The freed ones can be added anew.
    root.addSubAnimation(&a);
    expectAttached(root, a, -1);
}

TEST_F(AnimTree, ListsEveryAnimationBelowInPreOrderAndTheBodyAttachedOnes) {
    root.addSubAnimation(&a);
    a.addSubAnimation(&b);
    root.addSubAnimation(2, &c);
    KtList<KagAnim*> all;
    root.allSubAnimations(all);
    // b comes before c because the walk goes down below a before it moves on to the next child of
    // root.
    EXPECT_EQ((std::vector<KagAnim*>{&a, &b, &c}), kaglist::items(all));
    KtList<KagAnim*> none;
    b.allSubAnimations(none);
    EXPECT_EQ(0, none.count());
    EXPECT_EQ((std::vector<KagAnim*>{&c}), kaglist::items(root.subAnimationsAtBody(2)));
    EXPECT_EQ(0, root.subAnimationsAtBody(99).count());
    // Two parallel arrays, with the body id at the same index as its animation. a is on the world
    // frame and b is not a direct child of root, which leaves c on body 2.
    KtDArray<KagAnim*> anims;
    KtDArray<int> ids;
    root.attachedSubAnimations(anims, ids);
    ASSERT_EQ(1, anims.count());
    EXPECT_EQ(&c, anims[0]);
    EXPECT_EQ(2, ids[0]);
}

TEST_F(AnimTree, CommonAncestorOfPairsListsAndSets) {
    // root: a and b on body 1, c on body 2; d below a.
    KagAnim d, lone;
    root.addSubAnimation(1, &a);
    root.addSubAnimation(1, &b);
    root.addSubAnimation(2, &c);
    a.addSubAnimation(&d);
    struct Case {
        const char* name;
        KagAnim* x;
        KagAnim* y;
        KagAnim* anim;
        int bodyId; // -1: none
    };
    // A body is given only when both branches leave the ancestor through the same body. If one of
    // the two is itself the ancestor, it leaves through none and the body is null; separate trees
    // give no ancestor either.
    const Case cases[] = {
        {"same animation", &a, &a, &a, -1},
        {"same body", &a, &b, &root, 1},
        {"different bodies", &a, &c, &root, -1},
        {"descendant on the same body", &d, &b, &root, 1},
        {"ancestor and descendant", &a, &d, &a, -1},
        {"root and sub-animation", &root, &c, &root, -1},
        {"separate trees", &a, &lone, nullptr, -1},
    };
    for (const Case& k : cases) {
        const KagAnimBody_t r = KagAnim::commonAncestor(k.x, k.y);
        EXPECT_EQ(k.anim, r.anim) << k.name;
        EXPECT_EQ(k.bodyId == -1 ? nullptr : bodies[k.bodyId], r.body) << k.name;
    }
    // Builds the list argument from braces, so that the empty, single and longer lists can be
    // written inside the calls.
    auto listOf = [](std::initializer_list<KagAnim*> v) {
        KtList<KagAnim*> l;
        for (KagAnim* x : v)
            l.append(x);
        return l;
    };
    EXPECT_EQ(nullptr, KagAnim::commonAncestor(listOf({})).anim);
    // One animation is its own ancestor, and there is no second branch to share a body with.
    const KagAnimBody_t one = KagAnim::commonAncestor(listOf({&d}));
    EXPECT_EQ(&d, one.anim);
    EXPECT_EQ(nullptr, one.body);
    // d and b alone would give root with body 1. c hangs on body 2, so the body is dropped again
    // while the ancestor stays root.
    const KagAnimBody_t three = KagAnim::commonAncestor(listOf({&d, &b, &c}));
    EXPECT_EQ(&root, three.anim);
    EXPECT_EQ(nullptr, three.body);
    const KagAnimBody_t set = KagAnim::commonAncestor(std::set<KagAnim*>{&d, &b});
    EXPECT_EQ(&root, set.anim);
    EXPECT_EQ(bodies[1], set.body);
}

// Random adds, moves and removals of sub-animations and drawables keep every invariant.
TEST(AnimTreeRandom, EditsKeepEveryInvariant) {
    // Declared before the animations, so the model is still there when they are destroyed.
    Bodies bodies;
    bodies.add(1, 0);
    bodies.add(2, 0);
    constexpr int kAnims = 6;
    std::vector<std::unique_ptr<KagAnim>> anims;
    for (int i = 0; i < kAnims; ++i) {
        anims.emplace_back(new KagAnim());
        anims.back()->setModel(&bodies.model);
    }
    NullDrawable drawables[4];
    // A fixed seed, so a failure at some step comes back at the same step in the next run.
    std::mt19937 random(46);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int step = 0; step < 2000; ++step) {
        KagAnim* p = anims[size_t(pick(kAnims))].get();
        KagAnim* s = anims[size_t(pick(kAnims))].get();
        // There is no body 0, so a quarter of the picks name a body without a record and try the
        // refusals along with the ordinary edits.
        const int bodyId = pick(4) - 1; // -1, 0, 1 or 2
        NullDrawable& d = drawables[pick(4)];
        switch (pick(6)) {
        case 0:
            // Adding a child that has a parent, itself or an ancestor is refused with an assertion
            // in debug builds, so such picks are filtered here. A missing body is not filtered.
            if (!s->parent && s != p && !isAncestorOf(p, s))
                p->addSubAnimation(s, pick(3) - 1, bodyId);
            break;
        case 1:
            // Not filtered at all: moves to itself, into its own subtree or onto a missing body
            // must be harmless on their own.
            s->moveTo(p, bodyId, pick(3) - 1);
            break;
        case 2:
            // The removal call has to match where the child hangs, so the stored parent body
            // decides which one is used.
            if (s->parent && !s->parentBody)
                s->parent->removeSubAnimation(s);
            else if (s->parent)
                s->parent->removeBodySubAnimation(s->parentBody->id(), s);
            break;
        case 3:
            // A drawable sits in one list at a time, so it is added only while it is free.
            if (!d.anim)
                p->addBodyDrawable(bodyId, &d);
            break;
        case 4:
            if (d.anim) {
                // The removal must hand back the drawable it took out and clear its link to the
                // animation.
                KagDrawable* out = d.bodyId == -1 ? d.anim->removeDrawable(&d)
                                                  : d.anim->removeBodyDrawable(d.bodyId, &d);
                EXPECT_EQ(&d, out);
                EXPECT_EQ(nullptr, d.anim);
            }
            break;
        default:
            if (!d.anim)
                p->addDrawable(&d);
            break;
        }
        // Every animation is checked after every step, not just the two picked, so damage to a
        // bystander shows at the step that did it.
        for (const auto& x : anims) {
            std::string where = "step " + std::to_string(step);
            if (x->parent)
                expectAttached(*x->parent, *x, x->parentBody ? x->parentBody->id() : -1);
            else
                EXPECT_EQ(nullptr, x->parentBody) << where;
            // No animation is its own ancestor.
            int depth = 0;
            // The bound ends the walk even if the links run in a circle. Among six animations the
            // longest chain has five above the lowest; a circle would count up to seven and fail
            // the check below.
            for (KagAnim* up = x->parent; up && depth <= kAnims; up = up->parent)
                ++depth;
            EXPECT_LE(depth, kAnims - 1) << where;
        }
        // The link stored in the drawable says which list it should be in, and that list must
        // really hold it.
        for (NullDrawable& nd : drawables)
            if (nd.anim) {
                const bool held = nd.bodyId == -1 ? nd.anim->containsDrawable(&nd)
                                                  : nd.anim->containsBodyDrawable(nd.bodyId, &nd);
                EXPECT_TRUE(held) << "step " << step;
            }
    }
    // Every drawable leaves its list before the animations go.
    for (NullDrawable& nd : drawables)
        if (nd.anim) {
            if (nd.bodyId == -1)
                nd.anim->removeDrawable(&nd);
            else
                nd.anim->removeBodyDrawable(nd.bodyId, &nd);
        }
}

} // namespace
