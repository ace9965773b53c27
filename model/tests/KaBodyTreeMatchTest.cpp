// Tests of body-tree matching.
#include "model/KaBodyTreeMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/testsupport/BodyTreeTestSupport.h"

namespace {

using namespace bodytreetest;
using namespace motiontest;

// Exercises the matching of two body trees together with their mappings, and the functions that
// find driven bodies and driven transforms. Most tests build two equal skeletons, change one or
// both, and ask KaMatchModels whether the bodies still pair up. The correspondence table maps a
// body name of the first model to its partner's name in the second. Tests that need just the
// verdict pass a null table, and the last argument chooses whether offsets of translated children
// are ignored.
std::vector<int> ids(const KtList<KaGenericBody*>& list) {
    std::vector<int> out;
    // An element of the list is reached by its address, and the element is itself a body pointer,
    // hence the cast to a pointer to pointer and the second dereference.
    for (int i = 0; i < list.count(); ++i)
        out.push_back((*static_cast<KaGenericBody**>(list[i]))->id());
    return out;
}

TEST(DrivenBodies, TopDrivenBodiesAndDrivenDescendants) {
    Skeleton s;
    KtList<KaGenericBody*> top;
    KaCollectTopDrivenBodies(top, s.model, s.mapping);
    // Body 5 is driven too but is not listed: it hangs below body 4, and the collection does not
    // go below a driven body.
    EXPECT_EQ(ids(top), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(KaHasDrivenDescendant(*s.model.body(0), s.mapping));
    EXPECT_TRUE(KaHasDrivenDescendant(*s.model.body(1), s.mapping));
    // Driven itself, but nothing below it is.
    EXPECT_FALSE(KaHasDrivenDescendant(*s.model.body(5), s.mapping));
    // A body map with only locked transforms drives nothing.
    s.mapping.addBodyMap(mapOf(5, {{kRotX, 0}}));
    // The new map takes the place of body 5's earlier one, so nothing below body 4 is driven any
    // more.
    EXPECT_FALSE(KaHasDrivenDescendant(*s.model.body(4), s.mapping));
}

TEST(MatchModels, AModelMatchesItselfBodyForBody) {
    Skeleton a, b;
    KaBodyCorrespondence table;
    ASSERT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, false));
    for (int id = 0; id <= 5; ++id) {
        const KtStr& name = a.model.body(id)->name();
        // The subscript inserts a name that is absent, so count has to be asked first, and the
        // size check below shows that no further pair exists.
        ASSERT_EQ(table.count(name), 1u) << name.chars();
        EXPECT_EQ(table[name], name);
    }
    EXPECT_EQ(table.size(), 6u);
}

// The table given holds the correspondence of the match afterwards, nothing left from before;
// a failed match leaves it as it was.
TEST(MatchModels, TheTableGivenReceivesTheCorrespondence) {
    Skeleton a, b;
    KaBodyCorrespondence table;
    // Neither pair belongs to the expected result; if one survived the match, the comparison with
    // the identity table would fail.
    table[KtStr("hips")] = KtStr("elsewhere");
    table[KtStr("tail")] = KtStr("stale");
    ASSERT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, false));
    KaBodyCorrespondence itself;
    for (int id = 0; id <= 5; ++id)
        itself[a.model.body(id)->name()] = a.model.body(id)->name();
    EXPECT_EQ(table, itself);

    b.model.body(0)->placement = placed(0, {1, 0, 0});
    KaBodyCorrespondence untouched;
    untouched[KtStr("tail")] = KtStr("stale");
    // The match gets a copy, so that the original remains to compare with after the failure.
    KaBodyCorrespondence kept = untouched;
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &kept, false));
    EXPECT_EQ(kept, untouched);
}

// Each case spoils the second model; the match must then fail (or, where marked, still hold).
TEST(MatchModels, DifferencesThatBreakOrKeepTheMatch) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they get
        // the skeleton as their argument.
        void (*spoil)(Skeleton&);
        bool translationFree;
        bool matches;
    } cases[] = {
        {"another body map",
         [](Skeleton& s) {
             s.mapping.addBodyMap(mapOf(5, {{kRotY, 5}}));
         },
         false, false},
        {"a marked variable", [](Skeleton& s) { s.mapping.marks.markedSysVars.insert(5); }, false,
         false},
        {"a turned child",
         [](Skeleton& s) {
             // The offset y = 1 is kept and the turn alone differs, so the rotation by itself must
             // break the match.
             s.model.body(5)->placement = placed(0.1f, {0, 1, 0});
         },
         false, false},
        {"a moved child",
         [](Skeleton& s) {
             s.model.body(5)->placement = placed(0, {0, 1.1f, 0});
         },
         false, false},
        {"a moved child within the tolerance",
         [](Skeleton& s) {
             // An offset 0.0005 away still matches while 0.1 away does not, so the tolerance lies
             // between the two.
             s.model.body(5)->placement = placed(0, {0, 1.0005f, 0});
         },
         false, true},
        {"an extra driven child",
         [](Skeleton& s) {
             s.model.createBody(6, 4, "jaw", KtCoordSystem());
             s.mapping.addBodyMap(mapOf(6, {{kRotX, 20}}));
         },
         false, false},
        {"an extra undriven child below an undriven body",
         [](Skeleton& s) {
             // The added body has no body map, so no variable drives it, and the match holds
             // although the body exists in one tree alone.
             s.model.createBody(6, 2, "finger", placed(1, {3, 3, 3}));
         },
         false, true},
        {"a moved root",
         [](Skeleton& s) {
             s.model.body(0)->placement = placed(0, {1, 0, 0});
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Skeleton a, b;
        // Only the second skeleton is changed; the first stays as built for comparison.
        c.spoil(b);
        KaBodyCorrespondence table;
        EXPECT_EQ(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, c.translationFree),
                  c.matches);
    }
}

TEST(MatchModels, TranslationFreeIgnoresTheOffsetOfTranslatedChildren) {
    Skeleton a, b;
    // Both skeletons get a translation variable on body 5, so the body maps agree and the offset
    // of 1.5 set below is the one difference.
    for (Skeleton* s : {&a, &b})
        s->mapping.addBodyMap(mapOf(5, {{kTransY, 30}, {kRotX, 5}}));
    b.model.body(5)->placement = placed(0, {0, 1.5f, 0});
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false));
    EXPECT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, true));
    // A rotation-only child still needs its offset.
    b.model.body(4)->placement = placed(0, {0, 2.5f, 0});
    // Body 5 still differs, but that was accepted just above, so the failure comes from body 4.
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, true));
}

// Two children with the same placement and body maps: only their names tell them apart.
TEST(MatchModels, MirrorSymmetricChildrenArePairedByName) {
    auto build = [](Skeleton& s, const char* first, const char* second) {
        s.model.body(2)->setName(first);
        s.model.body(3)->setName(second);
        // Body 3 takes over the placement of body 2, which leaves position useless for telling
        // them apart.
        s.model.body(3)->placement = s.model.body(2)->placement;
        s.mapping.addBodyMap(mapOf(3, {{kRotX, 2}, {kRotZ, 12}}));
    };
    Skeleton a, b;
    build(a, "left", "right");
    // The names are swapped here: "left" is body 2 in the first model and body 3 in the second, so
    // pairing by id or child order would join the wrong ones.
    build(b, "right", "left");
    KaBodyCorrespondence table;
    ASSERT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, false));
    EXPECT_EQ(table[KtStr("left")], KtStr("left"));
    EXPECT_EQ(table[KtStr("right")], KtStr("right"));

    Skeleton twice;
    build(twice, "left", "left");
    // With two bodies called "left", the first model's "right" finds no partner.
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, twice.model, twice.mapping, nullptr, false));
}

TEST(MatchModels, ChildListsThatLoopBackEndTheMatch) {
    Skeleton a, b;
    // Body 4 becomes a child of its own descendant, which makes an endless loop. Both trees get
    // the same loop, so no other difference can cause the failure.
    for (Skeleton* s : {&a, &b})
        s->model.body(5)->appendChild(s->model.body(4));
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false));
    KtList<KaGenericBody*> top;
    // The collection ends at body 4 because it is driven, and so does not enter the loop.
    KaCollectTopDrivenBodies(top, a.model, a.mapping);
    EXPECT_EQ(ids(top), (std::vector<int>{2, 3, 4}));
}

TEST(DrivenTransforms, OnlyDrivenTransformsAreListedByDof) {
    KaUnlockedBodyMap map = mapOf(1, {{kTransX, 0}, {kTransY, 3}, {kRotZ, 4}, {kRotX, 0}});
    // A combination without terms still counts as driven, because its constant 0.5 sets the
    // transform.
    map.addCombTransform(kRotY, KtArray<int>(), KtArray<float>(), 0.5f);
    // One slot for each degree of freedom, with code d at index d - 1; transforms with variable id
    // 0 leave a null pointer.
    const KaUnlockedTransform* out[6];
    KaDrivenTransformsByDof(out, &map);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], map.transformForDof(kTransY));
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(out[3], nullptr);
    EXPECT_EQ(out[4], map.transformForDof(kRotY));
    EXPECT_EQ(out[5], map.transformForDof(kRotZ));
    // A null map must clear the slots filled by the previous call.
    KaDrivenTransformsByDof(out, nullptr);
    for (const KaUnlockedTransform* t : out)
        EXPECT_EQ(t, nullptr);
}

} // namespace
