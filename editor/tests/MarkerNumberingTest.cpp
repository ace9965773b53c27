#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"

#include "EditorTestSupport.h"

namespace {

// A marker list owning its markers, made from (type code, Scale ID, First Field ID) triples.
struct Markers {
    KtList<TempMarker*> list;
    std::vector<std::unique_ptr<TempMarker>> owned;

    Markers(std::initializer_list<std::vector<int>> specs) {
        for (const std::vector<int>& s : specs)
            add(s[0], s[1], s.size() > 2 ? s[2] : 0);
    }
    TempMarker* add(int code, int scaleId, int firstFieldId) {
        TempMarker* m = editortest::newMarkerOfType(code);
        m->setScaleId(scaleId);
        SetMarkerFirstFieldId(*m, firstFieldId);
        owned.emplace_back(m);
        list.append(m);
        return m;
    }
};

struct NextCase {
    const char* name;
    std::vector<std::vector<int>> markers;
    int nextScale[4];  // by type code 0 to 3
    int nextMarker[4]; // by type code 0 to 3
};
void PrintTo(const NextCase& c, std::ostream* os) {
    *os << c.name;
}

class NextFreeIds : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextFreeIds, NumberEachKindAtTheEndOfItsGroup) {
    const NextCase& c = GetParam();
    Markers m({});
    for (const auto& s : c.markers)
        m.add(s[0], s[1], s.size() > 2 ? s[2] : 0);
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(NextFreeScaleId(m.list, code), c.nextScale[code]);
        EXPECT_EQ(NextFreeMarkerId(m.list, code), c.nextMarker[code]);
    }
    EXPECT_EQ(NextFreeScaleId(m.list, 9), 1);
    EXPECT_EQ(NextFreeMarkerId(m.list, 9), 1);
}

std::vector<std::vector<int>> realsOneToTen() {
    std::vector<std::vector<int>> v;
    for (int i = 1; i <= 10; ++i)
        v.push_back({0, i, i});
    return v;
}

const NextCase nextCases[] = {
    {"Empty", {}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    {"RealsOneToTen", realsOneToTen(), {11, 11, 11, 11}, {11, 11, 11, 1}},
    {"RealsAndTemps",
     [] {
         auto v = realsOneToTen();
         v.push_back({3, 11});
         v.push_back({3, 12});
         return v;
     }(),
     {11, 13, 13, 13},
     {11, 11, 11, 1}},
    {"AllGroups",
     {{0, 1, 1}, {0, 2, 2}, {3, 3}, {1, 4, 3}, {2, 5, 4}, {2, 6, 5}},
     {3, 5, 7, 4},
     {3, 4, 6, 1}},
    {"IdsOfZeroDoNotCount", {{0, 0, 0}, {0, 0, 0}, {3, 0}}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    {"CeilingGivesMinusOne", {{0, 999, 999}}, {-1, -1, -1, -1}, {-1, -1, -1, 1}},
    {"NegativeIdsAreNotAGroupsEnd", {{0, -4, -4}}, {1, 1, 1, 1}, {1, 1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NextFreeIds, ::testing::ValuesIn(nextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HighestIds, IgnoreZeroAndOtherKinds) {
    Markers m({{0, 4, 2}, {0, 0, 0}, {3, 9}, {1, -3, 7}, {2, 0, 0}});
    EXPECT_EQ(HighestScaleId(m.list, 0), 4);
    EXPECT_EQ(HighestScaleId(m.list, 3), 9);
    EXPECT_EQ(HighestScaleId(m.list, 1), -3); // the highest non-zero id, even below zero
    EXPECT_EQ(HighestScaleId(m.list, 2), -1); // none
    EXPECT_EQ(HighestMarkerId(m.list, 0), 2);
    EXPECT_EQ(HighestMarkerId(m.list, 1), 7);
    EXPECT_EQ(HighestMarkerId(m.list, 3), -1); // temporary markers have no First Field ID
}

TEST(FirstFreeMarkerId, FindsTheFirstGapOfTheFixedMarkers) {
    Markers gap({{0, 1, 1}, {1, 2, 2}, {2, 3, 4}, {3, 4}});
    EXPECT_EQ(FirstFreeMarkerId(gap.list), 3);
    Markers none({});
    EXPECT_EQ(FirstFreeMarkerId(none.list), 1);
    Markers temps({{3, 1}, {3, 2}});
    EXPECT_EQ(FirstFreeMarkerId(temps.list), 1);
    Markers full({});
    for (int i = 1; i <= 999; ++i)
        full.add(i % 3, i, i);
    EXPECT_EQ(FirstFreeMarkerId(full.list), -1);
    Markers beyond({{0, 1, 1500}});
    EXPECT_EQ(FirstFreeMarkerId(beyond.list), 1);
}

TEST(ScaleIdsByIndex, HoldsRealAndTemporaryIdsOnly) {
    Markers m({{0, 1, 1}, {3, 2}, {1, 3, 2}, {2, 4, 3}, {0, 5, 4}});
    KtArray<int> ids = ScaleIdsByIndex(m.list);
    ASSERT_EQ(ids.count(), 5);
    EXPECT_EQ((std::vector<int>{ids[0], ids[1], ids[2], ids[3], ids[4]}),
              (std::vector<int>{1, 2, -1, -1, 5}));
    KtArray<int> first = FirstFieldIdsByIndex(m.list);
    EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3], first[4]}),
              (std::vector<int>{1, -1, 2, 3, 4}));
}

std::vector<int> values(const KtArray<int>& a) {
    std::vector<int> v;
    for (int i = 0; i < a.count(); ++i)
        v.push_back(a[i]);
    return v;
}

KtArray<int> array(const std::vector<int>& v) {
    KtArray<int> a;
    a.resize(int(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i)
        a[int(i)] = v[i];
    return a;
}

TEST(InvertIdMap, MapsOldIdsToNewWhereBothExist) {
    EXPECT_EQ(values(InvertIdMap(array({3, -1, 1, 4}), array({1, 2, -1, 2}))),
              (std::vector<int>{-1, -1, -1, 1, 2}));
    EXPECT_EQ(values(InvertIdMap(KtArray<int>(), KtArray<int>())), (std::vector<int>{-1}));
    EXPECT_EQ(values(InvertIdMap(array({-5, 0}), array({1, 7}))), (std::vector<int>{7}));
}

// ---- The index against the list walks ----

// Two lists of twin markers: one edited through the index, the other by the list walks that
// the index stands in for. Both must hold the twins in the same order with the same ids.
struct Twins {
    MarkerIdIndex index;
    KtList<TempMarker*> indexed, walked;
    std::vector<std::unique_ptr<TempMarker>> owned;
    std::map<const TempMarker*, TempMarker*> twinOf; // indexed marker -> walked one

    static void setIds(TempMarker& m, int scaleId, int firstFieldId) {
        m.setScaleId(scaleId);
        SetMarkerFirstFieldId(m, firstFieldId);
    }
    // As adding a marker does: the others make room, then it goes in; or it goes in beside
    // markers of the same ids.
    void add(int code, int scaleId, int firstFieldId, bool makeRoom = true) {
        TempMarker* a = editortest::newMarkerOfType(code);
        TempMarker* b = editortest::newMarkerOfType(code);
        owned.emplace_back(a);
        owned.emplace_back(b);
        setIds(*a, scaleId, firstFieldId);
        setIds(*b, scaleId, firstFieldId);
        twinOf[a] = b;
        if (makeRoom) {
            index.shiftIds(indexed, a, +1);
            ProbSpecModel::shiftMarkerIds(b, walked, +1);
        }
        index.insert(indexed, a);
        ProbSpecModel::insertInMarkerOrder(walked, b);
    }
    // As removing one does: out of the list, then the others close the gap.
    void remove(TempMarker* a) {
        TempMarker* b = twinOf.at(a);
        ASSERT_TRUE(index.remove(indexed, a));
        index.shiftIds(indexed, a, -1);
        for (Kt_DLListNode* node = walked.head(); node; node = node->next)
            if (!node->deleted && *static_cast<TempMarker**>(node->data) == b) {
                delete static_cast<TempMarker**>(walked.removeNode(node));
                break;
            }
        ProbSpecModel::shiftMarkerIds(b, walked, -1);
    }
};

struct EditCase {
    const char* name;
    int lowestId;  // the lowest explicit id a new marker may be given
    bool inPlace;  // whether listed markers get new ids in place as well
};
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkerIdIndexEdits : public ::testing::TestWithParam<EditCase> {};

// New markers with the next ids of their kind or with given ones (taken, beyond the highest,
// and in the last case 0 or negative), the others making room or not, markers taken out, ids
// changed in place: the index gives the walks' order and ids throughout. Positive ids keep the
// list in marker order, where the index finds a place by looking where the group ends or by
// halving; the others break the order, where it walks.
TEST_P(MarkerIdIndexEdits, AnswerAsTheListWalks) {
    const EditCase& c = GetParam();
    std::mt19937 random(4242);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto givenId = [&](int n) { return c.lowestId + pick(n + 3 - c.lowestId); };
    Twins t;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::vector<TempMarker*> now = editortest::listed(t.indexed);
        const int n = int(now.size());
        const int action = n < 3 ? 0 : pick(c.inPlace ? 11 : 9);
        const int code = pick(4);
        if (action < 4) {
            // The next ids of the kind, as a new marker gets them.
            const int s = t.index.nextFreeScaleId(t.indexed, code);
            const int f = t.index.nextFreeMarkerId(t.indexed, code);
            ASSERT_NE(s, -1);
            t.add(code, s, code == kTempMarker ? 0 : f);
        } else if (action < 6) {
            t.add(code, givenId(n), code == kTempMarker ? 0 : givenId(n));
        } else if (action < 8) {
            t.remove(now[size_t(pick(n))]);
        } else if (action == 8) {
            t.add(code, givenId(n), code == kTempMarker ? 0 : givenId(n), false);
        } else {
            // Ids changed in place: the index is told and builds itself again.
            TempMarker* a = now[size_t(pick(n))];
            const int s = givenId(n), f = givenId(n);
            Twins::setIds(*a, s, f);
            Twins::setIds(*t.twinOf.at(a), s, f);
            t.index.invalidate();
        }
        const std::vector<TempMarker*> indexed = editortest::listed(t.indexed);
        const std::vector<TempMarker*> walked = editortest::listed(t.walked);
        ASSERT_EQ(indexed.size(), walked.size());
        for (size_t k = 0; k < indexed.size(); ++k) {
            ASSERT_EQ(t.twinOf.at(indexed[k]), walked[k]) << "position " << k;
            ASSERT_EQ(indexed[k]->scaleId(), walked[k]->scaleId()) << "position " << k;
            ASSERT_EQ(MarkerFirstFieldIdOf(*indexed[k]), MarkerFirstFieldIdOf(*walked[k]))
                << "position " << k;
        }
        for (int kind = 0; kind < 4; ++kind) {
            ASSERT_EQ(t.index.highestScaleId(t.indexed, kind), HighestScaleId(t.walked, kind))
                << "kind " << kind;
            ASSERT_EQ(t.index.nextFreeScaleId(t.indexed, kind), NextFreeScaleId(t.walked, kind))
                << "kind " << kind;
            ASSERT_EQ(t.index.nextFreeMarkerId(t.indexed, kind), NextFreeMarkerId(t.walked, kind))
                << "kind " << kind;
        }
    }
    EXPECT_GT(t.indexed.count(), 20);
}

const EditCase editCases[] = {
    {"PositiveIds", 1, false},
    {"PositiveIdsChangedInPlace", 1, true},
    {"AnyIdsChangedInPlace", -2, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, MarkerIdIndexEdits, ::testing::ValuesIn(editCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
