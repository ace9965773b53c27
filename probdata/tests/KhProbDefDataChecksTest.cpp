/*
 * Tests the rules that a problem definition has to meet. A table of cases runs validate on a small
 * base definition changed in one way or another, and compares the message it leaves word for word.
 * The remaining tests call the single checks directly: marker numbering, unused variables,
 * duplicate names, parents and the bodies of real markers. Definitions come from PDDBuilder, which
 * doesn't check what it is given, and a check that reports gets a local message list, so cases
 * don't see each other's messages.
 */
#include <functional>
#include <gtest/gtest.h>

#include "KhPDDTestUtil.h"

namespace {

// A valid base: two variables, bodies Torso and Arm, real markers 1 and 2.
PDDBuilder base() {
    PDDBuilder b;
    b.sysVar(1, "a").sysVar(2, "b");
    // Torso maps variable 1 and Arm variable 2, each in its first slot. Marker ids in a case start
    // from nothing, since the cases add the markers themselves.
    b.body("Torso", "ReferenceSystemZero", 0, {1}).body("Arm", "Torso", 1, {2});
    return b;
}

// build changes a fresh base, and message is the complete text expected from validate, not a part
// of it.
struct ValidateCase {
    const char* name;
    std::function<void(PDDBuilder&)> build;
    const char* message; // null when validate passes
};

// Each failing case must give exactly one message, so a case that breaks two rules also shows
// which of them is checked first.
TEST(KhProbDefDataValidate, ReportsTheFirstFailingRule) {
    ValidateCase cases[] = {
        {"empty", [](PDDBuilder& b) { b.def.clear(); }, nullptr},
        {"valid",
         [](PDDBuilder& b) {
             // The ids run on from one marker kind to the next: real 1 and 2, fix 3, double 4,
             // then the pair with 6 and 5. The two ids of a pair may stand in either order. Real
             // markers and pairs may lie on ReferenceSystemZero, while the cases below show fix,
             // double and global direction markers refused there.
             b.real(1, "Torso").real(2, "ReferenceSystemZero").fix(3, "Arm").dbl(4, 1, "Arm");
             b.pair(6, 5, "ReferenceSystemZero", "Arm");
         },
         nullptr},
        {"missing parent",
         [](PDDBuilder& b) {
             // Variables 1, 2, 5 would break the numbering rule as well, so the single message
             // shows that parents are checked before variables.
             b.body("Hand", "Root");
             b.sysVar(5, "dup"); // never reached
         },
         "The parent (Root) of body 'Hand' does not exist."},
        {"vars not at one",
         [](PDDBuilder& b) {
             // The ids become 0, 1, 2. They are still consecutive, so only the rule about starting
             // at 1 is broken.
             b.def.sysVars[0]->id = 0;
             b.def.sysVars[1]->id = 1;
             b.sysVar(2, "c");
         },
         "The system variables do not start at 1 in the problem definition."},
        {"vars gap", [](PDDBuilder& b) { b.sysVar(4, "c"); },
         "The system variables are not consecutively numbered in the problem definition."},
        {"var names", [](PDDBuilder& b) { b.sysVar(3, "a"); },
         "The system variables do not have unique names in the problem definition."},
        {"body names",
         [](PDDBuilder& b) { b.body("Torso", "ReferenceSystemZero").body("Arm", "Torso"); },
         "Body Arm occurs more than once in the problem definition."},
        {"markers not at one", [](PDDBuilder& b) { b.real(2, "Torso"); },
         "The marker ids do not start at 1 in the problem definition."},
        {"markers gap", [](PDDBuilder& b) { b.real(1, "Torso").fix(3, "Arm"); },
         "The markers do not have consecutive ids in the problem definition."},
        {"pair gap", [](PDDBuilder& b) { b.real(1, "Torso").pair(2, 4, "Arm", "Arm"); },
         "The markers do not have consecutive ids in the problem definition."},
        {"fix on reference",
         [](PDDBuilder& b) { b.real(1, "Torso").real(2, "Arm").fix(3, "ReferenceSystemZero"); },
         "Fix marker (3) references a body (ReferenceSystemZero) that does not exist in the "
         "problem definition."},
        {"fix on a body named like the reference",
         [](PDDBuilder& b) {
             // Even when a body really has this name, a fix marker on it is refused: the name
             // alone decides.
             b.body("ReferenceSystemZero", "Torso");
             b.real(1, "Torso").fix(2, "ReferenceSystemZero");
         },
         "Fix marker (2) references a body (ReferenceSystemZero) that does not exist in the "
         "problem definition."},
        {"fixes unknown", [](PDDBuilder& b) { b.fix(1, "X").fix(2, "Arm").fix(3, "Y"); },
         "Fix markers (1,3) reference bodies (X,Y) that does not exist in the problem "
         "definition."},
        {"real unknown", [](PDDBuilder& b) { b.real(1, "Torso").real(2, "Leg"); },
         "Real marker 2 references a body (Leg) that does not exist in the problem "
         "definition."},
        {"reals unknown", [](PDDBuilder& b) { b.real(1, "Leg").real(2, "Foot"); },
         "Real markers 1, 2 reference bodies that does not exist in the problem definition."},
        {"global on reference", [](PDDBuilder& b) { b.global(1, "ReferenceSystemZero"); },
         "Bad global direction marker body names."},
        {"double unknown", [](PDDBuilder& b) { b.dbl(1, 1, "ReferenceSystemZero"); },
         "Double marker 1 references a body that does not exist in the problem definition."},
        {"doubles unknown", [](PDDBuilder& b) { b.dbl(1, 1, "X").dbl(2, 1, "Y"); },
         "Double markers 1, 2 reference bodies that does not exist in the problem definition."},
        {"pair unknown", [](PDDBuilder& b) { b.pair(1, 2, "Arm", "Leg"); },
         "Artificial marker (1) references a body (Arm,Leg) that does not exist in the problem "
         "definition."},
        {"pairs unknown",
         [](PDDBuilder& b) {
             // The ids cover 1 to 6 without a gap, so the numbering rules pass and the body rule
             // is reached. The middle pair is on a known body and must be missing from the
             // message.
             b.pair(1, 2, "X", "Arm").pair(3, 4, "Arm", "Arm").pair(5, 6, "Arm", "Y");
         },
         "Artificial markers (1,5) reference bodies (X,Arm),(Arm,Y) that does not exist in the "
         "problem definition."},
        {"name with percent", [](PDDBuilder& b) { b.real(1, "%s%n"); },
         "Real marker 1 references a body (%s%n) that does not exist in the problem "
         "definition."},
    };
    for (ValidateCase& c : cases) {
        // A new base for every case, because build changes it.
        PDDBuilder b = base();
        c.build(b);
        KtMessageList list;
        bool ok = b.def.validate(&list);
        std::vector<std::string> messages = takeMessages(list);
        if (!c.message) {
            EXPECT_TRUE(ok) << c.name;
            EXPECT_TRUE(messages.empty()) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            // Comparing with a one-element list also fails when a second message follows the
            // expected one.
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
        }
    }
}

TEST(KhProbDefDataChecks, MarkerIdRules) {
    PDDBuilder onlyPairs;
    // The lowest id, 1, is the pair's second one, so both ids of a pair must count for the start
    // and for the sequence.
    onlyPairs.pair(2, 1, "A", "A");
    EXPECT_TRUE(onlyPairs.def.markerIdsStartAtOne());
    EXPECT_TRUE(onlyPairs.def.markerIdsConsecutive());

    PDDBuilder mixed;
    mixed.real(1, "A").real(2, "A").fix(3, "A").pair(5, 4, "A", "A");
    EXPECT_TRUE(mixed.def.markerIdsConsecutive());
    // The ids are now 1, 2, 3, 4 and 6, with 5 missing.
    mixed.def.artificialMarkers[0]->id = 6;
    EXPECT_FALSE(mixed.def.markerIdsConsecutive());

    PDDBuilder globalFollows;
    // Global direction markers take part in the numbering: real 1, global 2, fix 3, double 4.
    globalFollows.real(1, "A").global(2, "A").fix(3, "A").dbl(4, 1, "A");
    EXPECT_TRUE(globalFollows.def.markerIdsConsecutive());
    EXPECT_TRUE(globalFollows.def.globalDirectionIdsFollowReal());

    PDDBuilder pairClash;
    // The pair's second id is also the id of real marker 1. Moving it to 3, which is free, settles
    // the clash.
    pairClash.real(1, "A").pair(2, 1, "A", "A");
    EXPECT_FALSE(pairClash.def.artificialIdsDistinct());
    pairClash.def.artificialMarkers[0]->secondId = 3;
    EXPECT_TRUE(pairClash.def.artificialIdsDistinct());

    PDDBuilder maxima;
    maxima.real(1, "A").fix(2, "A").pair(3, 40, "A", "A");
    // The highest id is a second id, and the pair counts as two markers: 1 + 1 + 2 = 4. An empty
    // definition gives 0 as its highest id.
    EXPECT_EQ(maxima.def.maxMarkerId(), 40);
    EXPECT_EQ(maxima.def.markerCount(), 4);
    EXPECT_EQ(KhProbDefData().maxMarkerId(), 0);
}

TEST(KhProbDefDataChecks, UnusedSysVars) {
    PDDBuilder b;
    for (int i = 1; i <= 5; ++i)
        b.sysVar(i, std::to_string(i).c_str());
    b.body("A", "ReferenceSystemZero", 0, {1, 3});
    // Variables 1 and 3 are used by plain mappings, 2 and 3 as terms of a combination, which
    // leaves 4 and 5.
    b.lastBody().setMapping(2, combination(0, {{2, 1}, {3, 1}}));
    EXPECT_EQ(toVector(b.def.unusedSysVars()), (std::vector<int>{4, 5}));
    EXPECT_TRUE(b.def.hasUnusedSysVars());
    EXPECT_TRUE(b.def.hasCompoundMapping());

    // A stale type variable: counted by sysVarUsed but not by unusedSysVars.
    b.lastBody().typeOneSysVar = 4;
    EXPECT_TRUE(b.def.sysVarUsed(4));
    EXPECT_EQ(toVector(b.def.unusedSysVars()), (std::vector<int>{4, 5}));
    // Once the body has the matching type, its typeOneSysVar counts as a use, so 4 drops out of
    // the list.
    b.lastBody().type = KhPDDBodyMap::kTypeOne;
    EXPECT_EQ(toVector(b.def.unusedSysVars()), (std::vector<int>{5}));
}

TEST(KhProbDefDataChecks, NamesAndParents) {
    PDDBuilder b;
    b.body("B", "ReferenceSystemZero").body("A", "B").body("A", "B").body("A", "B");
    // Three bodies named A give two entries, since the last one has no later repeat.
    EXPECT_EQ(toVector(b.def.duplicateBodyNames()), (std::vector<KtStr>{"A", "A"}));
    KtStr duplicate;
    EXPECT_FALSE(b.def.bodyNamesUnique(&duplicate));
    EXPECT_EQ(duplicate, "A");
    KtDArray<KtStr> sorted;
    b.def.sortedBodyNames(sorted);
    // Sorting keeps the duplicates. The list is filled here because checkParents takes it as
    // input.
    EXPECT_EQ(toVector(sorted), (std::vector<KtStr>{"A", "A", "A", "B"}));
    KtMessageList list;
    // ReferenceSystemZero is not in the list of names, yet it is accepted as a parent.
    EXPECT_TRUE(b.def.checkParents(sorted, &list));
    EXPECT_FALSE(list.hasMessages());
    EXPECT_EQ(b.def.maxGraphicsId(), 0);
}

TEST(KhProbDefDataChecks, DuplicatesFoundWhereverTheyStand) {
    // Names listed in body order for each body that a later one repeats.
    PDDBuilder b;
    for (const char* name : {"A", "B", "A", "C", "A", "B"})
        b.body(name, "ReferenceSystemZero");
    // A at position 0 is repeated at 2, B at 1 is repeated at 5, and A at 2 is repeated at 4. C
    // and the last A and B have no later repeat.
    EXPECT_EQ(toVector(b.def.duplicateBodyNames()), (std::vector<KtStr>{"A", "B", "A"}));

    struct {
        // A null description and an empty one count as different, but two null ones are
        // duplicates.
        std::vector<const char*> descriptions; // null stands for the null string
        bool unique;
    } cases[] = {
        {{"a", "b", "c"}, true}, {{"a", "b", "c", "d", "a"}, false}, {{"c", "b", "c"}, false},
        {{nullptr, ""}, true},   {{nullptr, "x", nullptr}, false},   {{}, true},
    };
    for (const auto& c : cases) {
        PDDBuilder vars;
        int id = 1;
        for (const char* d : c.descriptions)
            vars.def.sysVars.append(new KhPDDSysVar(id++, d ? KtStr(d) : KtStr()));
        EXPECT_EQ(vars.def.sysVarNamesUnique(), c.unique) << c.descriptions.size();
    }

    // A pair's second id may repeat another pair's first id, not a double or fix marker id.
    PDDBuilder pairs;
    // Id 4 is the first id of one pair and the second id of the other, which is allowed. The
    // changes below move that second id onto the double marker 3 and then onto the fix marker 2,
    // and both are refused.
    pairs.real(1, "A").fix(2, "A").dbl(3, 1, "A").pair(4, 5, "A", "A").pair(6, 4, "A", "A");
    EXPECT_TRUE(pairs.def.artificialIdsDistinct());
    pairs.def.artificialMarkers[1]->secondId = 3;
    EXPECT_FALSE(pairs.def.artificialIdsDistinct());
    pairs.def.artificialMarkers[1]->secondId = 2;
    EXPECT_FALSE(pairs.def.artificialIdsDistinct());
}

TEST(KhProbDefDataChecks, CheckRealMarkersNamesTheUnknownBody) {
    PDDBuilder b = base();
    // Markers 3 and 4 both name unknown bodies, but only the first is reported. Marker 1 shows
    // that the reference system is accepted.
    b.real(1, "ReferenceSystemZero").real(2, "Arm").real(3, "Leg").real(4, "Foot");
    KtMessageList list;
    b.def.checkRealMarkers(&list);
    EXPECT_EQ(takeMessages(list),
              std::vector<std::string>{"Marker 3 is on body Leg which does not exist."});
}

TEST(KhProbDefDataChecks, CheckRealMarkersStopsAtFirstError) {
    PDDBuilder b = base();
    // Marker 3 is on an unknown body too; the bad id before it ends the check.
    b.real(1, "Torso").real(0, "Arm").real(3, "Leg");
    KtMessageList list;
    b.def.checkRealMarkers(&list);
    EXPECT_EQ(takeMessages(list), std::vector<std::string>{"Invalid marker ID: 0"});
}

} // namespace
