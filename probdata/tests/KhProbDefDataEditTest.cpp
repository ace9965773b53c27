/*
 * Tests the operations that edit a problem definition: adding, inserting, renumbering, removing,
 * renaming, looking up and replacing whole lists. Most of the care goes into what an edit does to
 * other records, such as marker ids that shift, mappings that follow a renumbered variable, or
 * bodies that go with their parent. The tests also pin down what an edit leaves alone. Each builds
 * its own definition with PDDBuilder, applies the edit and compares the ids, names and mappings
 * left, so the order of records in the lists matters.
 */
#include <gtest/gtest.h>

#include "KhPDDTestUtil.h"

namespace {

// Filled as a KtDArray, which can grow, and handed back as the KtArray that the removal calls are
// given here.
KtArray<int> intArray(std::vector<int> v) {
    KtDArray<int> a;
    for (int x : v)
        a.append(x);
    return a;
}

TEST(KhProbDefDataEdit, AddBodyMap) {
    KhProbDefData def;
    KhPDDBodyMap* arm = def.addBodyMap("Arm", "Torso", 3);
    ASSERT_EQ(def.bodyMaps.count(), 1);
    EXPECT_EQ(def.bodyMaps[0], arm);
    EXPECT_EQ(arm->graphicsId, 3);
    EXPECT_EQ(arm->type, 0);
    // The rotations or shifts behind these numbers don't matter to the test; it fixes the order
    // that a newly added body starts with.
    EXPECT_EQ(toVector(arm->transformOrder), (std::vector<int>{1, 2, 3, 6, 5, 4}));
    EXPECT_EQ(def.findBodyIndex("Arm"), 0);
    EXPECT_EQ(def.findBodyIndex("Leg"), -1);
    EXPECT_EQ(def.findBodyMapByGraphicsId(3), arm);
}

TEST(KhProbDefDataEdit, InsertRealMarkerShiftsLaterIds) {
    PDDBuilder b;
    b.real(1, "A").real(2, "A").real(3, "A").fix(4, "A").dbl(5, 2, "A").pair(6, 7, "A", "A");
    b.global(9, "A");
    KhPDDRealMarker m;
    m.id = 2;
    m.body = "New";
    // Ids from 2 upwards move up by one to make room: reals 2 and 3 become 3 and 4, fix 4 becomes
    // 5, double 5 becomes 6, and the pair 6, 7 becomes 7, 8. The double marker's doubleId and the
    // global direction marker's id stay as they were.
    b.def.insertRealMarker(m);
    EXPECT_EQ(idsOf(b.def.realMarkers), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(b.def.realMarkers[1]->body, "New");
    EXPECT_EQ(idsOf(b.def.fixMarkers), std::vector<int>{5});
    EXPECT_EQ(idsOf(b.def.doubleMarkers), std::vector<int>{6});
    EXPECT_EQ(b.def.doubleMarkers[0]->doubleId, 2);
    EXPECT_EQ(b.def.artificialMarkers[0]->id, 7);
    EXPECT_EQ(b.def.artificialMarkers[0]->secondId, 8);
    EXPECT_EQ(idsOf(b.def.globalDirectionMarkers), std::vector<int>{9});

    m.id = 50;
    // With an id above those of the real markers, the record goes to the end and keeps its id,
    // even though that leaves a gap after 4.
    b.def.insertRealMarker(m);
    EXPECT_EQ(idsOf(b.def.realMarkers), (std::vector<int>{1, 2, 3, 4, 50}));
}

TEST(KhProbDefDataEdit, RenumberMarkersConsecutively) {
    PDDBuilder b;
    b.real(5, "A").real(2, "A").fix(9, "A").pair(7, 8, "A", "A").dbl(10, 5, "A");
    KtDArray<int> table = b.def.renumberMarkersConsecutively();
    // Entry i holds the new id of old marker i + 1, or 0 if there was no such marker. Numbers are
    // given in list order, not by old id: real 5 becomes 1 and real 2 becomes 2. Then come fix 9
    // as 3, double 10 as 4, and the pair 7, 8 as 5 and 6.
    EXPECT_EQ(toVector(table), (std::vector<int>{0, 2, 0, 0, 1, 0, 5, 6, 3, 4}));
    EXPECT_EQ(idsOf(b.def.realMarkers), (std::vector<int>{1, 2}));
    EXPECT_EQ(idsOf(b.def.fixMarkers), std::vector<int>{3});
    EXPECT_EQ(idsOf(b.def.doubleMarkers), std::vector<int>{4});
    EXPECT_EQ(b.def.doubleMarkers[0]->doubleId, 5) << "double ids are not renumbered";
    EXPECT_EQ(b.def.artificialMarkers[0]->id, 5);
    EXPECT_EQ(b.def.artificialMarkers[0]->secondId, 6);
}

TEST(KhProbDefDataEdit, RenumberMarkersConsecutivelyWithoutDoubles) {
    PDDBuilder b;
    b.real(5, "A").real(2, "A").fix(9, "A").pair(7, 8, "A", "A");
    // With no double marker the pair follows the fix marker directly, so 7 and 8 become 4 and 5.
    // The table ends at the highest old id, 9.
    EXPECT_EQ(toVector(b.def.renumberMarkersConsecutively()),
              (std::vector<int>{0, 2, 0, 0, 1, 0, 4, 5, 3}));
}

TEST(KhProbDefDataEdit, RenumberSysVarsConsecutively) {
    PDDBuilder b;
    b.sysVar(3, "c").sysVar(1, "a");
    b.body("A", "ReferenceSystemZero", 0, {3, 1});
    b.lastBody().setMapping(2, combination(0, {{1, 2}}));
    // Variable 3 stands first in the list and becomes 1, variable 1 becomes 2, and the 0 marks the
    // unused id 2. Mappings follow, including the id inside a combination, whose factor 2 stays
    // the same.
    EXPECT_EQ(toVector(b.def.renumberSysVarsConsecutively()), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(idsOf(b.def.sysVars), (std::vector<int>{1, 2}));
    EXPECT_EQ(b.def.bodyMaps[0]->mappings[0].code, 1);
    EXPECT_EQ(b.def.bodyMaps[0]->mappings[1].code, 2);
    EXPECT_TRUE(b.def.bodyMaps[0]->mappings[2] == combination(0, {{2, 2}}));
}

TEST(KhProbDefDataEdit, RemoveBodyTakesDescendantsAndTheirMarkers) {
    PDDBuilder b;
    b.body("Torso", "ReferenceSystemZero").body("Arm", "Torso").body("Leg", "ReferenceSystemZero");
    // Hand is a grandchild of Torso and stands after an unrelated body, so the removal has to
    // follow parents over the whole list.
    b.body("Hand", "Arm");
    b.real(1, "Hand").real(2, "Leg").fix(3, "Arm").dbl(4, 1, "Torso");
    // The first pair goes because one of its points is on Hand, although the other is on Leg,
    // which stays. The second has no point on a removed body.
    b.pair(5, 6, "Leg", "Hand").pair(7, 8, "Leg", "ReferenceSystemZero");
    b.def.removeBody("Torso");
    ASSERT_EQ(b.def.bodyMaps.count(), 1);
    EXPECT_EQ(b.def.bodyMaps[0]->name, "Leg");
    EXPECT_EQ(idsOf(b.def.realMarkers), std::vector<int>{2});
    EXPECT_EQ(b.def.fixMarkers.count(), 0);
    EXPECT_EQ(b.def.doubleMarkers.count(), 0);
    EXPECT_EQ(idsOf(b.def.artificialMarkers), std::vector<int>{7});
}

TEST(KhProbDefDataEdit, RemoveBodyEndsOnParentLoops) {
    PDDBuilder b;
    // A and B are each other's parent, so following descendants without noting those already found
    // would never end. Both are removed.
    b.body("A", "B").body("B", "A").body("C", "ReferenceSystemZero");
    b.def.removeBody("A");
    ASSERT_EQ(b.def.bodyMaps.count(), 1);
    EXPECT_EQ(b.def.bodyMaps[0]->name, "C");
}

TEST(KhProbDefDataEdit, RemovalsByBodyNameSkipRecordsWithoutNames) {
    PDDBuilder b;
    b.body("Torso", "ReferenceSystemZero").body("Leg", "ReferenceSystemZero");
    b.real(1, "Torso");
    KhPDDRealMarker noBody; // a marker whose body was never set
    noBody.id = 2;
    b.def.addRealMarker(noBody);
    KhPDDArtificialMarker firstOnly; // a pair whose second point was never placed
    firstOnly.id = 3;
    firstOnly.body = "Leg";
    b.def.addArtificialMarker(firstOnly);
    b.def.bodyMaps.append(new KhPDDBodyMap); // a body without a name
    // Records whose body or name is null must be passed over, neither matched nor tripped on. Leg
    // and the nameless body remain.
    b.def.removeBody("Torso");
    EXPECT_EQ(idsOf(b.def.realMarkers), std::vector<int>{2});
    EXPECT_EQ(idsOf(b.def.artificialMarkers), std::vector<int>{3});
    ASSERT_EQ(b.def.bodyMaps.count(), 2);

    KtDArray<KtStr> names;
    names.append("Leg");
    b.def.removeBodyMaps(names);
    ASSERT_EQ(b.def.bodyMaps.count(), 1);
    EXPECT_TRUE(b.def.bodyMaps[0]->name.isNull());
}

TEST(KhProbDefDataEdit, RemoveSysVarsClearsMappings) {
    PDDBuilder b;
    b.sysVar(1, "a").sysVar(2, "b").sysVar(3, "c").sysVar(4, "d");
    b.body("A", "ReferenceSystemZero", 0, {2, 3});
    b.lastBody().setMapping(2, combination(1, {{2, 1}, {4, 2}}));
    b.lastBody().typeOneSysVar = 2;
    // A plain mapping to variable 2 is reset to 0. In the combination only the term for 2 is
    // dropped; the constant and the other term stay. The remaining variables keep their ids, so a
    // gap is left at 2.
    b.def.removeSysVars(intArray({2}));
    EXPECT_EQ(idsOf(b.def.sysVars), (std::vector<int>{1, 3, 4}));
    const KhPDDBodyMap& body = *b.def.bodyMaps[0];
    EXPECT_EQ(body.mappings[0].code, 0);
    EXPECT_EQ(body.mappings[1].code, 3);
    EXPECT_TRUE(body.mappings[2] == combination(1, {{4, 2}}));
    EXPECT_EQ(body.typeOneSysVar, 2) << "type variables are left alone";
}

TEST(KhProbDefDataEdit, RenameBodyAndMarkerBodies) {
    PDDBuilder b;
    b.body("Torso", "ReferenceSystemZero").body("Arm", "Torso");
    b.real(1, "Torso").real(2, "ReferenceSystemZero").fix(3, "Torso");
    b.pair(4, 5, "ReferenceSystemZero", "Torso");
    // The new name reaches the body, the parent field of its children, the real markers and the
    // pairs.
    b.def.renameBody("Torso", "Chest");
    EXPECT_EQ(b.def.bodyMaps[0]->name, "Chest");
    EXPECT_EQ(b.def.bodyMaps[1]->parent, "Chest");
    EXPECT_EQ(b.def.realMarkers[0]->body, "Chest");
    EXPECT_EQ(b.def.fixMarkers[0]->body, "Torso") << "fix markers keep their body";
    EXPECT_EQ(b.def.artificialMarkers[0]->secondBody, "Chest");

    // Changes markers only: a body whose parent has this name keeps it.
    b.def.renameMarkerBody("ReferenceSystemZero", "[GLOBAL]");
    EXPECT_EQ(b.def.realMarkers[1]->body, "[GLOBAL]");
    EXPECT_EQ(b.def.artificialMarkers[0]->body, "[GLOBAL]");
    EXPECT_EQ(b.def.bodyMaps[0]->parent, "ReferenceSystemZero");
}

TEST(KhProbDefDataEdit, RemovalsCloseUp) {
    PDDBuilder b;
    b.real(1, "A").real(2, "A").real(3, "A").global(4, "A").fix(5, "A").dbl(6, 1, "A");
    b.pair(7, 8, "A", "A").pair(9, 10, "A", "A");
    // Id 8 is the second id of pair 7, so it removes nothing, while 9 is a first id and takes its
    // pair along. The gaps in the ids remain.
    b.def.removeMarkers(intArray({2, 4, 6, 8, 9}));
    EXPECT_EQ(idsOf(b.def.realMarkers), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.def.globalDirectionMarkers.count(), 0);
    EXPECT_EQ(idsOf(b.def.fixMarkers), std::vector<int>{5});
    EXPECT_EQ(b.def.doubleMarkers.count(), 0);
    EXPECT_EQ(idsOf(b.def.artificialMarkers), std::vector<int>{7}) << "only first ids count";

    b.def.removeRealMarker(1);
    // An id that isn't there changes nothing.
    b.def.removeRealMarker(42);
    EXPECT_EQ(idsOf(b.def.realMarkers), std::vector<int>{3});
    b.def.removeLastRealMarker();
    // The first call took the only marker left, so this one must cope with an empty list.
    b.def.removeLastRealMarker();
    EXPECT_EQ(b.def.realMarkers.count(), 0);

    b.body("X", "ReferenceSystemZero").body("Y", "X").body("Z", "ReferenceSystemZero");
    KtDArray<KtStr> names;
    names.append("X");
    names.append("Z");
    // Removes just the bodies named. Unlike removeBody it leaves descendants, so Y stays and still
    // names the missing X as its parent.
    b.def.removeBodyMaps(names);
    ASSERT_EQ(b.def.bodyMaps.count(), 1);
    EXPECT_EQ(b.def.bodyMaps[0]->parent, "X");
}

TEST(KhProbDefDataEdit, LookupsAndLists) {
    PDDBuilder b;
    b.sysVar(1, "a").sysVar(2, "b");
    b.real(1, "A").real(2, "B").real(3, "A").pair(4, 5, "A", "B").pair(6, 7, "B", "A");
    EXPECT_EQ(b.def.findSysVar("b")->id, 2);
    EXPECT_EQ(b.def.findSysVarById(1)->description, "a");
    EXPECT_EQ(b.def.findSysVar("c"), nullptr);
    EXPECT_EQ(b.def.realMarkerIndex(3), 2);
    // The pair is found by its first id, and the result is the record itself, not a copy.
    // Searching for 5, a second id, gives -1 below.
    EXPECT_EQ(b.def.findArtificialPair(6), b.def.artificialMarkers[1]);
    EXPECT_EQ(b.def.artificialPairIndex(5), -1);
    KtList<KhPDDRealMarker*> onA;
    b.def.realMarkersOnBody(onA, "A");
    EXPECT_EQ(onA.count(), 2);
    KtList<int> ids;
    b.def.artificialIdsOnBody(ids, "A");
    std::vector<int> got;
    for (KtDLListReadCursor c(ids); !c.atEnd(); c.next())
        got.push_back(*static_cast<const int*>(c.data()));
    // Only the ids of points on A are listed: 4 is the first point of one pair, 7 the second point
    // of the other.
    EXPECT_EQ(got, (std::vector<int>{4, 7}));
}

TEST(KhProbDefDataEdit, SetOperationsCopy) {
    PDDBuilder source;
    source.real(1, "A").fix(2, "A").pair(3, 4, "A", "A").sysVar(1, "x").body("A", "B");
    PDDBuilder target;
    target.real(9, "Z").sysVar(7, "y");
    target.def.setRealMarkers(source.def.realMarkers);
    target.def.setFixMarkers(source.def.fixMarkers);
    target.def.setArtificialMarkers(source.def.artificialMarkers);
    target.def.setSysVars(source.def.sysVars);
    target.def.setBodyMaps(source.def.bodyMaps);
    EXPECT_TRUE(target.def == source.def);
    // The records are equal but not the same objects, so a later change to the source can't reach
    // the target.
    EXPECT_NE(target.def.realMarkers[0], source.def.realMarkers[0]);
    // Source and target are the same list here, so clearing the target before copying would lose
    // everything.
    target.def.setRealMarkers(target.def.realMarkers);
    EXPECT_EQ(idsOf(target.def.realMarkers), std::vector<int>{1});

    target.def.addInclude("f", KtStr(), 0, -1);
    target.def.addInclude("g", "_a", 0, -1);
    // The suffix goes after an existing one, and a null suffix becomes the new text alone.
    target.def.appendIncludeSuffix("_b");
    std::vector<std::string> suffixes;
    for (KtDLListReadCursor c(target.def.includes); !c.atEnd(); c.next())
        suffixes.push_back((*static_cast<KhPDDInclude* const*>(c.data()))->bodyNameSuffix.chars());
    EXPECT_EQ(suffixes, (std::vector<std::string>{"_b", "_a_b"}));
}

TEST(KhProbDefDataEdit, SetOperationsAcceptASelectionOfTheirOwnRecords) {
    PDDBuilder b;
    b.real(1, "A").real(2, "B").real(3, "A").sysVar(1, "x").sysVar(2, "y");
    KtDArray<KhPDDRealMarker*> onA;
    onA.append(b.def.realMarkers[0]);
    onA.append(b.def.realMarkers[2]);
    // onA holds pointers to records of the very list being replaced, so they have to be copied
    // before the old ones are released.
    b.def.setRealMarkers(onA);
    EXPECT_EQ(idsOf(b.def.realMarkers), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.def.realMarkers[1]->body, "A");

    KtList<KhPDDSysVar*> second;
    second.append(b.def.sysVars[1]);
    // The same rule for the call that takes a KtList: the chosen record must survive the
    // replacement of its own list.
    b.def.setSysVarsFromList(second);
    ASSERT_EQ(b.def.sysVars.count(), 1);
    EXPECT_EQ(b.def.sysVars[0]->description, "y");
}

} // namespace
