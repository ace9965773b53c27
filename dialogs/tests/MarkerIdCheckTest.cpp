// The ID bounds of the create-marker dialog over random marker sets against a plain reference
// written from the rules (Temp: up to the lowest unused Scale ID; the fixed kinds between the
// next free First Field IDs of the kind before and of their own), the exhausted numbering, and
// the markers around an edited one against what taking it out of the model leaves.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dialogs/MarkerIdCheck.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "editor/tests/EditorTestSupport.h"

namespace {

struct Plain {
    int kind, scaleId, firstFieldId;
};

int plainNext(const std::vector<Plain>& set, int kind) {
    static const std::vector<std::vector<int>> order = {{0}, {1, 0}, {2, 1, 0}};
    for (int k : order[kind]) {
        int highest = 0;
        for (const Plain& p : set)
            if (p.kind == k && p.firstFieldId > highest)
                highest = p.firstFieldId;
        if (highest > 0)
            return highest + 1 > 999 ? -1 : highest + 1;
    }
    return 1;
}

std::string plainMessage(const char* relation, int bound) {
    return std::string("The ID must be ") + relation + " equal to " + std::to_string(bound);
}

std::string plainRefusal(const std::vector<Plain>& set, int kind, int id) {
    if (kind == 3) {
        int b = -1;
        for (int candidate = 1; candidate <= 999 && b == -1; ++candidate) {
            bool used = false;
            for (const Plain& p : set)
                used = used || p.scaleId == candidate;
            if (!used)
                b = candidate;
        }
        if (b == -1 || id > b)
            return plainMessage(b == 1 ? "" : "less than or", b);
        return "";
    }
    const int c = plainNext(set, kind);
    const int d = kind == 0 ? 0 : plainNext(set, kind - 1);
    if (id > c)
        return plainMessage(c == 1 || c == d ? "" : "less than or", c);
    if (id < d)
        return plainMessage(d == c ? "" : "greater than or", d);
    return "";
}

// Owns the markers of a list made from plain records.
struct OwnedList {
    explicit OwnedList(const std::vector<Plain>& set) {
        for (const Plain& p : set) {
            TempMarker* m = editortest::newMarkerOfType(p.kind);
            m->setScaleId(p.scaleId);
            SetMarkerFirstFieldId(*m, p.firstFieldId);
            list.append(m);
        }
    }
    ~OwnedList() {
        ForEachMarker(list, [](TempMarker* m) { delete m; });
    }
    KtList<TempMarker*> list;
};

std::string shown(const KtStr& refusal) {
    return refusal.isNull() ? "" : refusal.chars();
}

TEST(MarkerIdBounds, matchThePlainRulesOverRandomMarkerSets) {
    std::mt19937 random(61);
    for (int round = 0; round < 150; ++round) {
        std::vector<Plain> set;
        const int count = std::uniform_int_distribution<int>(0, 25)(random);
        for (int i = 0; i < count; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 3)(random);
            int firstFieldId = 0;
            if (kind != 3)
                firstFieldId = round % 10 == 0 ? std::uniform_int_distribution<int>(990, 999)(random)
                                               : std::uniform_int_distribution<int>(0, 30)(random);
            set.push_back({kind, std::uniform_int_distribution<int>(0, 40)(random), firstFieldId});
        }
        OwnedList owned(set);
        for (int kind = 0; kind < 4; ++kind)
            for (int id = 1; id <= 999; id += id < 45 ? 1 : 97)
                ASSERT_EQ(shown(MarkerIdRefusal(owned.list, kind, id)), plainRefusal(set, kind, id))
                    << "round " << round << " kind " << kind << " id " << id;
    }
}

TEST(MarkerIdBounds, refuseEveryIdWhenTheNumberingIsExhausted) {
    // Every Scale ID in use; the Real marker holds First Field ID 999.
    std::vector<Plain> set;
    for (int id = 1; id < 999; ++id)
        set.push_back({3, id, 0});
    set.push_back({0, 999, 999});
    OwnedList owned(set);
    EXPECT_EQ(LowestUnusedScaleId(owned.list), -1);
    // Double and Artificial fall back on the Real numbering: both bounds are -1.
    const char* expected[4] = {"The ID must be less than or equal to -1",
                               "The ID must be  equal to -1", "The ID must be  equal to -1",
                               "The ID must be less than or equal to -1"};
    for (int kind = 0; kind < 4; ++kind)
        for (int id : {1, 500, 999})
            EXPECT_EQ(shown(MarkerIdRefusal(owned.list, kind, id)), expected[kind])
                << "kind " << kind << " id " << id;
}

// Two models built alike: in one the chosen marker is taken out, in the other it is looked at
// in place; the markers around it must carry the ids the first model's markers have.
TEST(MarkersAroundAnEditedMarker, carryTheIdsTakingItOutWouldLeave) {
    std::mt19937 random(1061);
    for (int round = 0; round < 60; ++round) {
        ProbSpecModel taken, kept;
        const int count = std::uniform_int_distribution<int>(1, 20)(random);
        for (int i = 0; i < count; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 3)(random);
            for (ProbSpecModel* model : {&taken, &kept}) {
                TempMarker* m = editortest::newMarkerOfType(kind);
                model->assignNewMarkerIds(m);
                model->addMarker(m);
            }
        }
        const int chosen = std::uniform_int_distribution<int>(0, count - 1)(random);
        TempMarker* out = editortest::listed(taken.markers())[chosen];
        taken.removeMarker(out);
        std::vector<std::vector<int>> expected;
        for (TempMarker* m : editortest::listed(taken.markers()))
            expected.push_back({m->typeCode(), m->scaleId(), MarkerFirstFieldIdOf(*m)});
        delete out;

        TempMarker* edited = editortest::listed(kept.markers())[chosen];
        MarkersAround around(kept.markers(), edited);
        std::vector<std::vector<int>> seen;
        for (TempMarker* m : editortest::listed(around.list()))
            seen.push_back({m->typeCode(), m->scaleId(), MarkerFirstFieldIdOf(*m)});
        ASSERT_EQ(seen, expected) << "round " << round;
        // The model itself is not touched.
        EXPECT_EQ(kept.markerCount(), count);
    }
}

TEST(MarkersAroundANewMarker, areTheListItself) {
    ProbSpecModel model;
    TempMarker* listed = new RealMarker;
    model.assignNewMarkerIds(listed);
    model.addMarker(listed);
    RealMarker fresh;
    MarkersAround around(model.markers(), &fresh);
    EXPECT_EQ(&around.list(), &model.markers());
}

} // namespace
