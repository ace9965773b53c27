// The body definition in memory: comparison tolerances, deep copies, id checks, editing with
// renumbering, merging, validation and the comparison with the problem definition.
#include "probdata/KhBodyDefData.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BodyDefTestSupport.h"
#include "PdFilesTestSupport.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"

namespace {

// These tests build small body definitions in memory, edit or compare them, and check ids, names
// and coordinates afterwards. fillMarkers gives a marker an x equal to its starting id, so x shows
// which marker ended up where after ids have been reassigned. Validation writes its messages to
// KtDefaultMessageList, which all tests share, so the fixture clears it before and after each test
// to keep one test's messages out of the next. Checks that accept a list are given a local one
// instead.
class BodyDefDataTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

using Ids = std::vector<std::vector<int>>;

TEST_F(BodyDefDataTest, BodyComparisonTolerancesApplyOnlyToTheBase) {
    struct Case {
        const char* what;
        void (*change)(KhBDBody&);
        bool equal;
    };
    // The two base rows bracket the tolerance: a difference of 0.0004 still counts as equal,
    // 0.0006 does not. Element 15 takes part in the comparison too, even though it is not stored.
    // Type-one values get no tolerance, the type-two value is ignored, and names are
    // case-sensitive.
    const Case cases[] = {
        {"base element 0.0004 off", [](KhBDBody& b) { b.base.m[13] = 0.0004f; }, true},
        {"base element 0.0006 off", [](KhBDBody& b) { b.base.m[13] = 0.0006f; }, false},
        {"unstored base element off", [](KhBDBody& b) { b.base.m[15] = 2; }, false},
        {"type-one length 1.0000001", [](KhBDBody& b) { b.typeOneLength = 1.0000001f; }, false},
        {"direction component", [](KhBDBody& b) { b.typeOneDirection[2] = 0.5f; }, false},
        {"type-two value", [](KhBDBody& b) { b.typeTwoValue = 7; }, true},
        {"name", [](KhBDBody& b) { b.name = "arm"; }, false},
    };
    for (const Case& c : cases) {
        KhBDBody a = makeBody("Arm");
        // Starting from exactly 1.0f makes the 1.0000001f row differ by a single float step, the
        // smallest change an exact comparison has to notice.
        a.typeOneLength = 1.0f;
        KhBDBody b = a;
        c.change(b);
        EXPECT_EQ(c.equal, a == b) << c.what;
    }
}

TEST_F(BodyDefDataTest, CopiesAreDeepAndComparisonIgnoresCamerasAndAuxMarkers) {
    KhBodyDefData a;
    a.addBody(makeBody("Pelvis"));
    fillMarkers(a.realMarkers, {1, 2});
    fillMarkers(a.artificialMarkers, {3, 4});
    a.includes.append(new KhBodyDefInclude{KtStr("sub.bdf"), KtStr("_L")});
    a.mismatchIsError = false;

    // The copy constructor does not take over mismatchIsError: a holds false, yet the copy comes
    // out true. The two still compare equal, so the flag plays no part in operator==.
    KhBodyDefData b(a);
    EXPECT_TRUE(b.mismatchIsError);
    EXPECT_TRUE(a == b);
    // The arrays hold pointers, so a shallow copy would let this write reach a's marker as well.
    b.realMarkers[0]->x = 9;
    EXPECT_EQ(1.0f, a.realMarkers[0]->x);
    EXPECT_FALSE(a == b);

    KhBodyDefData c;
    // Set to the opposite of a's value, so that an assignment which copied the flag would show up.
    c.mismatchIsError = true;
    c = a;
    EXPECT_TRUE(c.mismatchIsError); // assignment keeps the target's setting
    c.numCameras = 4;
    c.addAuxMarker(KhBDMarker(9, 0, 0, 0));
    EXPECT_TRUE(a == c);
    (*static_cast<KhBodyDefInclude**>(c.includes.nodeAt(0)->data))->bodyNameSuffix = "_R";
    // Include suffixes count in the comparison. This also proves that the includes were copied
    // deeply: with a shared include object both sides would have changed together and still be
    // equal.
    EXPECT_FALSE(a == c);
    KhBodyDefData& alias = c;
    // Self-assignment through a reference. An operator= that freed its own bodies before copying
    // from the source would lose the one body here.
    c = alias;
    EXPECT_EQ(1, c.bodies.count());
}

TEST_F(BodyDefDataTest, IdChecks) {
    struct Case {
        Ids ids; // real, fixed, double, artificial
        bool startAtOne;
        bool consecutive;
    };
    // The ids run on from kind to kind, so real {1, 2} followed by fixed {4} is a gap just as real
    // {1, 3} is. The two answers are separate: 3, 4, 5 beginning in the real markers is
    // consecutive without starting at 1. With no real markers, however, fixed {2, 3} fails both
    // checks.
    const Case cases[] = {
        {{{}, {}, {}, {}}, true, true},         {{{1, 2, 3}, {4}, {5}, {6, 7}}, true, true},
        {{{3, 4}, {5}, {}, {}}, false, true},   {{{}, {2, 3}, {}, {}}, false, false},
        {{{}, {1, 2}, {}, {3, 4}}, true, true}, {{{1, 2}, {4}, {}, {}}, true, false},
        {{{1, 3}, {}, {}, {}}, true, false},    {{{1}, {}, {}, {2, 4}}, true, false},
    };
    for (const Case& c : cases) {
        KhBodyDefData d;
        fillMarkers(d.realMarkers, c.ids[0]);
        fillMarkers(d.fixedMarkers, c.ids[1]);
        fillMarkers(d.doubleMarkers, c.ids[2]);
        fillMarkers(d.artificialMarkers, c.ids[3]);
        EXPECT_EQ(c.startAtOne, d.markerIdsStartAtOne()) << ::testing::PrintToString(c.ids);
        EXPECT_EQ(c.consecutive, d.markerIdsConsecutive()) << ::testing::PrintToString(c.ids);
    }

    KhBodyDefData d;
    EXPECT_EQ(0, d.markerCount());
    EXPECT_EQ(0, d.highestMarkerId());
    EXPECT_FALSE(d.realIdsStartAtOne()); // an empty kind does not start at one
    // An empty kind has no gap, so it passes this check although it fails the one above.
    EXPECT_TRUE(d.realIdsConsecutive());
    fillMarkers(d.fixedMarkers, {1, 2});
    fillMarkers(d.doubleMarkers, {5, 7});
    EXPECT_TRUE(d.fixedIdsStartAtOne());
    EXPECT_FALSE(d.doubleIdsConsecutive());
    // The highest id is not the count: ids 1, 2, 5 and 7 give 7, while there are four markers.
    EXPECT_EQ(7, d.highestMarkerId());
    EXPECT_EQ(4, d.markerCount());
}

TEST_F(BodyDefDataTest, InsertingARealMarkerShiftsTheLaterIds) {
    KhBodyDefData d;
    fillMarkers(d.realMarkers, {1, 2, 3});
    fillMarkers(d.fixedMarkers, {4});
    fillMarkers(d.artificialMarkers, {5, 6});
    fillMarkers(d.auxMarkers, {7});
    // The new marker takes id 2, so old real ids 2 and 3 become 3 and 4, fixed 4 becomes 5, and
    // artificial 5 and 6 become 6 and 7. The auxiliary marker stays outside this numbering and
    // keeps its 7.
    d.insertRealMarker(KhBDMarker(2, 0.5f, 0, 0));
    EXPECT_EQ((Ids{{1, 2, 3, 4}, {5}, {}, {6, 7}}), allIds(d));
    EXPECT_EQ(0.5f, d.realMarkers[1]->x);
    EXPECT_EQ(2.0f, d.realMarkers[2]->x); // the marker that had id 2
    EXPECT_EQ(7, d.auxMarkers[0]->id);

    // An id beyond the last real marker is kept as given, not pulled back to 5, so an insertion
    // can leave a gap.
    d.insertRealMarker(KhBDMarker(10, 0, 0, 0));
    EXPECT_EQ(10, d.lastRealMarkerId());
}

TEST_F(BodyDefDataTest, RenumberingMapsIdsAndSortsEachKind) {
    KhBodyDefData d;
    fillMarkers(d.realMarkers, {1, 2, 3});
    // The table is indexed by old id minus one and holds the new id: 1 becomes 3, 2 becomes 1 and
    // 3 becomes 2. The markers are then sorted by new id, so the one that was 2 moves to the
    // front.
    KtIntArray table(3);
    table[0] = 3;
    table[1] = 1;
    table[2] = 2;
    d.renumberMarkers(table);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), idsOf(d.realMarkers));
    EXPECT_EQ(2.0f, d.realMarkers[0]->x); // had id 2
    EXPECT_EQ(1.0f, d.realMarkers[2]->x); // had id 1

    // Ids the table does not cover stay as they are.
    fillMarkers(d.fixedMarkers, {7, 0});
    // With three entries the table covers ids 1 to 3. Both 0 and 7 fall outside, and 0 must not be
    // turned into index -1. They keep their ids but are still sorted.
    d.renumberMarkers(table);
    EXPECT_EQ((std::vector<int>{0, 7}), idsOf(d.fixedMarkers));
}

TEST_F(BodyDefDataTest, RemovingBodiesAndMarkersKeepsTheOrder) {
    KhBodyDefData d;
    for (const char* name : {"A", "B", "C", "D"})
        d.addBody(makeBody(name));
    KtArray<KtStr> names;
    names.resize(2, KtStr("B"));
    names[1] = "D";
    d.removeBodies(names);
    ASSERT_EQ(2, d.bodies.count());
    EXPECT_EQ(KtStr("A"), d.bodies[0]->name);
    EXPECT_EQ(KtStr("C"), d.bodies[1]->name);
    // findBody returns the stored body itself, not a copy, and its match is case-sensitive.
    EXPECT_EQ(d.bodies[1], d.findBody("C"));
    EXPECT_EQ(nullptr, d.findBody("c"));

    fillMarkers(d.realMarkers, {1, 2, 3});
    fillMarkers(d.fixedMarkers, {4, 5});
    fillMarkers(d.artificialMarkers, {6, 7});
    fillMarkers(d.auxMarkers, {2});
    KtIntArray ids(3);
    ids[0] = 2;
    ids[1] = 5;
    ids[2] = 6;
    // One id list serves all kinds, auxiliary markers included. The remaining markers are not
    // renumbered, so gaps stay: real {1, 3}, fixed {4}, artificial {7}.
    d.removeMarkers(ids);
    EXPECT_EQ((Ids{{1, 3}, {4}, {}, {7}}), allIds(d));
    EXPECT_EQ(0, d.auxMarkers.count());
    EXPECT_EQ(4.0f, d.findMarker(4)->x);
    EXPECT_EQ(nullptr, d.findMarker(2));

    d.removeRealMarker(1);
    d.removeLastRealMarker();
    // The real markers have run out by this call, so removing the last one from an empty array
    // must do nothing.
    d.removeLastRealMarker();
    EXPECT_EQ(0, d.realMarkers.count());
    EXPECT_EQ(0, d.lastRealMarkerId());
}

TEST_F(BodyDefDataTest, DuplicateBodiesListsEveryRepeat) {
    KhBodyDefData d;
    for (const char* name : {"A", "B", "A", "a", "A"})
        d.addBody(makeBody(name));
    // Each body is compared with those after it, and a body with later repeats is listed followed
    // by them. "A" at 0, 2 and 4 gives 0, 2, 4 and then 2, 4 again, so callers must expect the
    // same body more than once. The entries point at the definition's own bodies.
    KtList<KhBDBody*> dups = d.duplicateBodies();
    std::vector<KhBDBody*> got;
    for (KtDLListReadCursor c(dups); !c.atEnd(); c.next())
        got.push_back(*static_cast<KhBDBody**>(c.data()));
    std::vector<KhBDBody*> expected = {d.bodies[0], d.bodies[2], d.bodies[4], d.bodies[2],
                                       d.bodies[4]};
    EXPECT_EQ(expected, got);

    // Two names repeated in turn, and unnamed bodies, which count as one name.
    KhBodyDefData mixed;
    for (const char* name :
         std::initializer_list<const char*>{"A", "B", "A", nullptr, "B", nullptr, "C"})
        mixed.addBody(makeBody(name));
    dups = mixed.duplicateBodies();
    got.clear();
    for (KtDLListReadCursor c(dups); !c.atEnd(); c.next())
        got.push_back(*static_cast<KhBDBody**>(c.data()));
    expected = {mixed.bodies[0], mixed.bodies[2], mixed.bodies[1],
                mixed.bodies[4], mixed.bodies[3], mixed.bodies[5]};
    EXPECT_EQ(expected, got);
}

TEST_F(BodyDefDataTest, ValidationReportsTheFirstFailingCheck) {
    struct Case {
        std::vector<const char*> bodies;
        Ids ids;
        const char* message; // null: passes
    };
    // Each failing row breaks a single check and satisfies the others, so its message can come
    // from nowhere else. For instance, ids 2, 3, 4 have no gap and the right count, but a wrong
    // start.
    const Case cases[] = {
        {{"A", "B"}, {{1, 2}, {3}, {}, {}}, nullptr},
        {{"A", "A"}, {{1, 2}, {3}, {}, {}}, "There are duplicate body names in the bodydef."},
        {{"A"},
         {{1, 2}, {3}, {}, {}},
         "The number of bodies in the bodydef does not match the problem definition."},
        {{"A", "B"}, {{2, 3}, {4}, {}, {}}, "The marker ids do not start at 1 in the bodydef."},
        {{"A", "B"},
         {{1, 2}, {4}, {}, {}},
         "The markers are not consecutively numbered in the bodydef."},
        {{"A", "B"},
         {{1, 2}, {}, {}, {}},
         "The number of markers in the bodydef does not match the problem definition."},
    };
    KhProbDefData def;
    buildProbDef(def, {{"A", 0}, {"B", 0}}, 2, 1);
    for (const Case& c : cases) {
        KhBodyDefData d;
        // The definition does not own probDef: def lives on the stack and is used again by the
        // next row.
        d.probDef = &def;
        for (const char* name : c.bodies)
            d.addBody(makeBody(name));
        fillMarkers(d.realMarkers, c.ids[0]);
        fillMarkers(d.fixedMarkers, c.ids[1]);
        d.validate();
        std::vector<std::string> expected;
        if (c.message)
            expected.push_back(c.message);
        // Reading the messages must also empty the shared list, or the next row would see them
        // again.
        EXPECT_EQ(expected, takeMessages());
    }
}

TEST_F(BodyDefDataTest, CheckAgainstTheProblemDefinitionStopsAtTheFirstMismatch) {
    KhProbDefData def;
    buildProbDef(def, {{"Pelvis", 0}, {"Arm", 1}}, 2, 1, 1, 1);
    auto bodyDef = [](Ids ids, std::vector<const char*> bodies) {
        KhBodyDefData d;
        fillMarkers(d.realMarkers, ids[0]);
        fillMarkers(d.fixedMarkers, ids[1]);
        fillMarkers(d.doubleMarkers, ids[2]);
        fillMarkers(d.artificialMarkers, ids[3]);
        for (const char* name : bodies)
            d.addBody(makeBody(name));
        return d;
    };
    struct Case {
        Ids ids;
        std::vector<const char*> bodies;
        std::vector<std::string> messages; // oldest first
    };
    const std::string summary = " markers in the problem definition and body definition do not "
                                "match.";
    // Real markers are checked first, then fixed, double, artificial and finally body names. The
    // second row also lacks the other markers and all bodies, yet only the real count is reported,
    // and it alone gets a detail message before the summary. A surplus body such as "Extra" is
    // accepted; a missing one is not, and "arm" does not stand in for "Arm".
    const Case cases[] = {
        {{{1, 2}, {3}, {4}, {5, 6}}, {"Pelvis", "Arm", "Extra"}, {}},
        {{{1, 2, 3}, {}, {}, {}},
         {},
         {"The problem definition has 2 real markers, but the body definition has 3.",
          "The number of real" + summary}},
        {{{1, 2}, {}, {4}, {5, 6}}, {"Pelvis", "Arm"}, {"The number of fix" + summary}},
        {{{1, 2}, {3}, {}, {5, 6}}, {"Pelvis", "Arm"}, {"The number of double" + summary}},
        {{{1, 2}, {3}, {4}, {5}}, {"Pelvis", "Arm"}, {"The number of artificial" + summary}},
        {{{1, 2}, {3}, {4}, {5, 6}},
         {"Pelvis", "arm"},
         {"Body \"Arm\" is in the problem definition but not in the body definition."}},
    };
    for (const Case& c : cases) {
        KtMessageList list;
        // The result is true exactly when no message is expected.
        EXPECT_EQ(c.messages.empty(), def.checkAgainstBodyDef(bodyDef(c.ids, c.bodies), &list));
        EXPECT_EQ(c.messages, takeInOrder(list));
    }
}

TEST_F(BodyDefDataTest, CheckRealMarkerIdsReportsOnlyTheFirstBadId) {
    KhBodyDefData d;
    // Id 1 is valid, 0 is reported, and -1 is passed over because the check has already stopped.
    fillMarkers(d.realMarkers, {1, 0, -1});
    KtMessageList list;
    d.checkRealMarkerIds(&list);
    EXPECT_EQ(std::vector<std::string>{"Invalid marker ID: 0"}, takeMessages(list));
}

TEST_F(BodyDefDataTest, CountComparisonsAndGraphicsIdLookup) {
    KhProbDefData def;
    buildProbDef(def, {{"Pelvis", 0}, {"Arm", 0}}, 1, 0, 0, 1);
    KhBodyDefData d;
    d.probDef = &def;
    d.addBody(makeBody("Pelvis"));
    fillMarkers(d.realMarkers, {1});
    fillMarkers(d.artificialMarkers, {2});
    // Without an argument the comparison uses probDef. One body against two gives -1, meaning the
    // body definition has fewer.
    EXPECT_EQ(-1, d.compareBodyCount());
    EXPECT_EQ(-1, d.compareMarkerCount());
    fillMarkers(d.artificialMarkers, {2, 3, 4});
    EXPECT_EQ(1, d.compareMarkerCount(def));
    d.addBody(makeBody("Arm"));
    EXPECT_EQ(0, d.compareBodyCount(def));

    // This lookup ignores case, unlike findBody, and returns -1 for an unknown name.
    EXPECT_EQ(2, KhGraphicsIdForBodyName(KtStr("ARM"), def.bodyMaps));
    EXPECT_EQ(-1, KhGraphicsIdForBodyName(KtStr("Leg"), def.bodyMaps));

    KhBodyDefData empty;
    EXPECT_TRUE(empty.isEmpty());
    empty.includes.append(new KhBodyDefInclude{KtStr("a.bdf"), KtStr()});
    // An include alone makes the definition non-empty, although it still has no bodies or markers
    // of its own.
    EXPECT_FALSE(empty.isEmpty());
    EXPECT_TRUE(empty.hasNoBodiesOrMarkers());
}

TEST_F(BodyDefDataTest, MergingSuffixesNamesAndNumbersMarkersInKindOrder) {
    KhBodyDefData base, sub;
    base.addBody(makeBody("Pelvis"));
    sub.addBody(makeBody("Arm"));
    fillMarkers(base.realMarkers, {1, 2, 3});
    fillMarkers(base.fixedMarkers, {4});
    fillMarkers(base.artificialMarkers, {5, 6});
    fillMarkers(sub.realMarkers, {1, 2});
    fillMarkers(sub.fixedMarkers, {3});
    fillMarkers(sub.doubleMarkers, {4});
    base.numCameras = 2;
    sub.includes.append(new KhBodyDefInclude{KtStr("x.bdf"), KtStr("")});
    sub.addAuxMarker(KhBDMarker(1, 0, 0, 0));

    KhBodyDefData merged;
    // Markers are grouped by kind, base before sub, and numbered straight through: real 1 to 3 and
    // 4 to 5, fixed 6 and 7, double 8, artificial 9 and 10. Cameras, includes and auxiliary
    // markers are not carried over from either input.
    merged.setMerged(base, sub, KtStr(""), KtStr("_L"));
    ASSERT_EQ(2, merged.bodies.count());
    EXPECT_EQ(KtStr("Pelvis"), merged.bodies[0]->name);
    EXPECT_EQ(KtStr("Arm_L"), merged.bodies[1]->name);
    EXPECT_EQ((Ids{{1, 2, 3, 4, 5}, {6, 7}, {8}, {9, 10}}), allIds(merged));
    EXPECT_EQ(4.0f, merged.fixedMarkers[0]->x); // the base's fixed marker comes first
    EXPECT_EQ(0, merged.numCameras);
    EXPECT_EQ(0, merged.includes.count());
    EXPECT_EQ(0, merged.auxMarkers.count());

    // The result may be one of the inputs.
    base.setMerged(base, sub, KtStr("_B"), KtStr(""));
    EXPECT_EQ(KtStr("Pelvis_B"), base.bodies[0]->name);
    EXPECT_EQ(10, base.markerCount());
}

} // namespace
