/*
 * Checks that a problem definition can be copied, assigned, compared and asked for emptiness, and
 * that its marker and body map records keep their own rules. The definition tests mostly start
 * from the small problem that sample() builds, change one thing and compare with an unchanged
 * build. The record tests work on single markers or body maps, with a definition only where body
 * names must be looked up. sample() returns a fresh builder by value, so no state passes from one
 * test to another.
 */
#include "probdata/KhProbDefData.h"

#include <gtest/gtest.h>

#include "KhPDDTestUtil.h"

namespace {

// Marker ids run on without gaps: real 1, fix 2, double 3, pair 4 and 5. It holds no global
// direction marker; tests that need one add it themselves.
PDDBuilder sample() {
    PDDBuilder b;
    b.sysVar(1, "Torso X").sysVar(2, "Arm Z");
    b.body("Torso", "ReferenceSystemZero", 0, {1}).body("Arm", "Torso", 1, {0, 0, 0, 0, 0, 2});
    b.real(1, "Torso").fix(2, "Arm").dbl(3, 1, "Arm").pair(4, 5, "Torso", "Arm");
    b.def.addInclude("sub.pdf", "_L", 3, -1);
    return b;
}

TEST(KhProbDefData, CopyIsDeepAndEqual) {
    PDDBuilder b = sample();
    b.global(6, "Arm");
    KhProbDefData copy(b.def);
    EXPECT_TRUE(copy == b.def);
    // Equal contents are not enough: the record pointers must differ, or a change through the copy
    // would reach the original.
    EXPECT_NE(copy.bodyMaps[0], b.def.bodyMaps[0]);
    EXPECT_EQ(copy.globalDirectionMarkers.count(), 1);
    copy.realMarkers[0]->weight = 2;
    EXPECT_FALSE(copy == b.def);
    EXPECT_EQ(b.def.realMarkers[0]->weight, 1);
}

TEST(KhProbDefData, EqualityIgnoresIncludeFileNameAndTypeTwoVariable) {
    PDDBuilder a = sample(), b = sample();
    // The cursor gives the address of the list's slot, and the slot holds a pointer, hence the
    // second dereference. The entry is then changed in place inside b's list.
    KhPDDInclude* entry = *static_cast<KhPDDInclude**>(KtDLListCursor(b.def.includes).data());
    entry->fileName = "other.pdf";
    b.def.bodyMaps[1]->typeTwoSysVar = 2;
    EXPECT_TRUE(a.def == b.def);
}

TEST(KhProbDefData, EqualityNoticesEachKindOfRecord) {
    using Change = void (*)(KhProbDefData&);
    // The lambdas capture nothing, so they convert to plain function pointers and fit in one
    // array.
    Change changes[] = {
        [](KhProbDefData& d) { d.sysVars[1]->description = "Arm Y"; },
        [](KhProbDefData& d) { d.bodyMaps[1]->parent = "ReferenceSystemZero"; },
        [](KhProbDefData& d) { d.bodyMaps[1]->typeOneSysVar = 1; },
        [](KhProbDefData& d) { d.bodyMaps[0]->transformOrder[0] = 2; },
        [](KhProbDefData& d) { d.bodyMaps[0]->setMappingSysVar(2, 2); },
        [](KhProbDefData& d) { d.fixMarkers[0]->body = "Torso"; },
        [](KhProbDefData& d) { d.realMarkers[0]->predictionType = 1; },
        [](KhProbDefData& d) { d.doubleMarkers[0]->doubleId = 2; },
        [](KhProbDefData& d) { d.artificialMarkers[0]->secondBody = "Torso"; },
        [](KhProbDefData& d) { d.appendIncludeSuffix("x"); },
        [](KhProbDefData& d) { d.addInclude("b.pdf", "", 0, -1); },
        [](KhProbDefData& d) { d.removeLastRealMarker(); },
    };
    for (size_t i = 0; i < sizeof(changes) / sizeof(changes[0]); ++i) {
        // Both builders are made anew for every change. Otherwise an earlier difference would hide
        // a later change that equality fails to notice.
        PDDBuilder a = sample(), b = sample();
        changes[i](b.def);
        EXPECT_FALSE(a.def == b.def) << "change " << i;
    }
}

TEST(KhProbDefData, EqualityLeavesOutGlobalDirectionMarkers) {
    // Covers none against one and one against two, so neither the count nor the contents of these
    // markers may matter.
    PDDBuilder plain = sample(), one = sample(), other = sample();
    one.global(6, "Arm");
    other.global(7, "Torso").global(8, "Arm");
    EXPECT_TRUE(plain.def == one.def);
    EXPECT_TRUE(one.def == plain.def);
    EXPECT_TRUE(one.def == other.def);
    // Everything else still counts beside them.
    other.def.realMarkers[0]->weight = 3;
    EXPECT_FALSE(one.def == other.def);
}

TEST(KhProbDefData, AssignmentReplacesEverything) {
    PDDBuilder a = sample();
    // Self-assignment must not clear the records before copying them.
    a.def = a.def;
    EXPECT_TRUE(a.def == sample().def);
    PDDBuilder target;
    // Fills the target with records that the source lacks; they must be gone afterwards, not
    // merged.
    target.fix(7, "X").global(8, "X").real(9, "X");
    target.def = a.def;
    EXPECT_TRUE(target.def == a.def);
    EXPECT_EQ(target.def.globalDirectionMarkers.count(), 0);
    EXPECT_EQ(idsOf(target.def.fixMarkers), std::vector<int>{2});
}

TEST(KhProbDefData, EmptinessQueries) {
    // isEmpty() passes over includes while isBlank() counts them, and isIncludeOnly() needs at
    // least one include. A global direction marker makes a definition non-empty although equality
    // ignores it.
    KhProbDefData empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.isBlank());
    EXPECT_FALSE(empty.isIncludeOnly());
    empty.addInclude("a.pdf", "", 0, -1);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isBlank());
    EXPECT_TRUE(empty.isIncludeOnly());
    PDDBuilder onlyGlobal;
    onlyGlobal.global(1, "A");
    EXPECT_FALSE(onlyGlobal.def.isEmpty());
    empty.clear();
    EXPECT_TRUE(empty.isBlank());
}

// The reference system is a valid body without a body map of its own, and ids must be above zero.
// The name "100%s" must come out unchanged, so it may not be used as a format string.
TEST(KhPDDMarker, Checks) {
    PDDBuilder b;
    b.body("Arm", "ReferenceSystemZero");
    struct Case {
        int id;
        const char* body;
        std::vector<std::string> errors;
    } cases[] = {
        {1, "Arm", {}},
        {1, "ReferenceSystemZero", {}},
        {0, "Arm", {"Invalid marker ID: 0"}},
        {-1, "Arm", {"Invalid marker ID: -1"}},
        {3, "Leg", {"Marker 3 is on body Leg which does not exist."}},
        {3, "100%s", {"Marker 3 is on body 100%s which does not exist."}},
    };
    for (const Case& c : cases) {
        KhPDDRealMarker m;
        m.id = c.id;
        m.body = c.body;
        KtMessageList list;
        m.checkBody(b.def, &list);
        m.checkId(&list);
        EXPECT_EQ(takeMessages(list), c.errors) << c.id << " " << c.body;
    }
    // A marker whose id was never set carries -1 and is reported like any other bad id.
    KhPDDMarker fresh;
    KtMessageList list;
    fresh.checkId(&list);
    EXPECT_EQ(takeMessages(list), std::vector<std::string>{"Invalid marker ID: -1"});
}

TEST(KhPDDFixMarker, KindQueries) {
    KhPDDFixMarker fix;
    KhPDDRealMarker real;
    KhPDDDoubleMarker dbl;
    KhPDDArtificialMarker art;
    // All four kinds are reached through the fix marker type, so each query must answer for the
    // actual object.
    const KhPDDFixMarker* all[] = {&fix, &real, &dbl, &art};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i]->isFix(), i == 0);
        EXPECT_EQ(all[i]->isReal(), i == 1);
        EXPECT_EQ(all[i]->isDouble(), i == 2);
        EXPECT_EQ(all[i]->isArtificial(), i == 3);
    }
    EXPECT_EQ(art.secondId, -1);
    EXPECT_TRUE(art.secondBody.isNull());
}

TEST(KhPDDBodyMap, DefaultsAndSysVars) {
    KhPDDBodyMap body;
    EXPECT_EQ(body.graphicsId, -1);
    EXPECT_EQ(toVector(body.transformOrder), std::vector<int>(6, 0));
    ASSERT_EQ(body.mappings.count(), 6);
    body.setMappingSysVar(0, 3);
    body.mappings[1].code = 0;
    body.mappings[2].code = -1;
    // Variable 3 is used twice but listed once, and the codes 0 and -1 add nothing. Type one comes
    // last, which gives 3, 5, 7.
    body.setTransformMapping(4, combination(0, {{5, 1}, {3, 2}}));
    body.typeOneSysVar = 7;
    EXPECT_EQ(toVector(body.sysVars()), (std::vector<int>{3, 5, 7}));
    EXPECT_TRUE(body.usesSysVar(5));
    EXPECT_FALSE(body.usesSysVar(4));
}

TEST(KhPDDBodyMap, RenumberSysVars) {
    KhPDDBodyMap body;
    body.setMappingSysVar(0, 2);
    body.setMapping(1, combination(1, {{1, 1}, {3, 1}}));
    body.mappings[2].code = -1;
    body.typeOneSysVar = 3;
    // The table is indexed by the old number minus one: old 2 finds table[1] and becomes 20.
    // Values of 0 and -1 name no variable and must stay as they are.
    KtArray<int> table;
    table.resize(3, 0);
    table[0] = 10;
    table[1] = 20;
    table[2] = 30;
    body.renumberSysVars(table);
    EXPECT_EQ(body.mappings[0].code, 20);
    EXPECT_TRUE(body.mappings[1] == combination(1, {{10, 1}, {30, 1}}));
    EXPECT_EQ(body.mappings[2].code, -1);
    EXPECT_EQ(body.typeOneSysVar, 30);
    EXPECT_EQ(body.typeTwoSysVar, 0);
}

TEST(KhPDDBodyMap, AssignmentCopiesMappingsWithTerms) {
    KhPDDBodyMap a, b;
    a.name = "A";
    a.setMapping(3, combination(2, {{1, 0.5f}}));
    b = a;
    EXPECT_TRUE(a == b);
    // Clearing the source's terms shows that b holds its own.
    a.mappings[3].terms.clear();
    EXPECT_EQ(b.mappings[3].terms.count(), 1);
}

} // namespace
