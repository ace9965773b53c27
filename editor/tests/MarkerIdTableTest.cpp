#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "editor/MarkerMaking.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"

#include "EditorTestSupport.h"

namespace {

std::unique_ptr<TempMarker> makeMarker(int code, int scaleId, int firstFieldId) {
    std::unique_ptr<TempMarker> m(editortest::newMarkerOfType(code));
    m->setScaleId(scaleId);
    SetMarkerFirstFieldId(*m, firstFieldId);
    return m;
}

std::vector<int> idsOf(const std::vector<std::unique_ptr<TempMarker>>& markers) {
    std::vector<int> ids;
    for (const std::unique_ptr<TempMarker>& m : markers) {
        ids.push_back(m->scaleId());
        ids.push_back(MarkerFirstFieldIdOf(*m));
    }
    return ids;
}

// ---- The table's shift against the walk over the markers ----

struct ShiftCase {
    const char* name;
    int markers;     // how many twins; above 256 the table has more than one block
    int lowestId;    // ids are drawn from lowestId ... 40 (80 when set in place)
    int largestStep; // shifts move by 1 ... largestStep either way
    bool leaveGaps;  // whether some markers leave the table (and come back) between shifts
    // Whether each kind's ids lie in a range of their own (kind * 100 + the drawn id), as a
    // model numbers them in groups: a bound then mostly leaves whole blocks on one side.
    bool byKind;
};
void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkerIdTableShift : public ::testing::TestWithParam<ShiftCase> {};

// Twins of random kinds and ids: one set in a table, shifted by it, the other in a list shifted
// by the walk over the markers, now and then both given new ids in place. After every shift both
// sets hold the same ids; markers that left the table keep theirs and are moved by neither.
TEST_P(MarkerIdTableShift, MovesTheIdsAsTheMarkerWalkDoes) {
    const ShiftCase& c = GetParam();
    std::mt19937 random(1234);
    const auto draw = [&](int low, int high) {
        return low + int(random() % unsigned(high - low + 1));
    };
    MarkerIdTable table;
    KtList<TempMarker*> walked;
    std::vector<std::unique_ptr<TempMarker>> inTable, inList;
    const auto groupBase = [&](int code) { return c.byKind ? code * 100 : 0; };
    for (int i = 0; i < c.markers; ++i) {
        const int code = draw(0, 3), scaleId = groupBase(code) + draw(c.lowestId, 40);
        const int firstFieldId = groupBase(code) + draw(c.lowestId, 40);
        inTable.push_back(makeMarker(code, scaleId, firstFieldId));
        inList.push_back(makeMarker(code, scaleId, firstFieldId));
        table.attach(inTable.back().get());
        walked.append(inList.back().get());
    }
    std::vector<bool> out(size_t(c.markers), false);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        if (c.leaveGaps) {
            const size_t k = size_t(draw(0, c.markers - 1));
            TempMarker* m = inTable[k].get();
            if (out[k]) {
                table.attach(m);
                ProbSpecModel::insertInMarkerOrder(walked, inList[k].get());
            } else {
                table.detach(m);
                for (Kt_DLListNode* node = walked.head(); node; node = node->next)
                    if (!node->deleted &&
                        *static_cast<TempMarker**>(node->data) == inList[k].get()) {
                        delete static_cast<TempMarker**>(walked.removeNode(node));
                        break;
                    }
            }
            out[k] = !out[k];
            ASSERT_EQ(table.holds(m), !out[k]);
        }
        if (round % 7 == 0) {
            // Ids set in place, at times above every id the table held: later shifts reach them.
            const size_t k = size_t(draw(0, c.markers - 1));
            const int base = groupBase(inTable[k]->typeCode());
            const int scaleId = base + draw(c.lowestId, 80);
            const int firstFieldId = base + draw(c.lowestId, 80);
            for (TempMarker* m : {inTable[k].get(), inList[k].get()}) {
                m->setScaleId(scaleId);
                SetMarkerFirstFieldId(*m, firstFieldId);
            }
        }
        // Grouped, the bound lies in any kind's range, whatever the kind of the marker.
        const std::unique_ptr<TempMarker> by =
            c.byKind ? makeMarker(draw(0, 3), groupBase(draw(0, 3)) + draw(c.lowestId, 40),
                                  groupBase(draw(0, 3)) + draw(c.lowestId, 40))
                     : makeMarker(draw(0, 3), draw(c.lowestId, 40), draw(c.lowestId, 40));
        const int delta = draw(1, c.largestStep) * (random() % 2 ? 1 : -1);
        table.shift(by->scaleId(), by->isFixed(), MarkerFirstFieldIdOf(*by), delta);
        ProbSpecModel::shiftMarkerIds(by.get(), walked, delta);
        ASSERT_EQ(idsOf(inTable), idsOf(inList));
    }
    int held = 0;
    for (bool o : out)
        held += o ? 0 : 1;
    EXPECT_EQ(table.count(), held);
}

const ShiftCase shiftCases[] = {
    {"PositiveIdsByOne", 40, 1, 1, false, false},
    {"ZeroAndNegativeIdsByOne", 40, -5, 1, false, false},
    {"LargerSteps", 40, -5, 7, false, false},
    {"MarkersLeavingAndComingBack", 60, 0, 1, true, false},
    {"SeveralBlocks", 700, -3, 2, true, false},
    // Blocks moved whole (through their offset) and cut through, markers coming back into a
    // block that has moved, ids set in place there.
    {"GroupedIdsInSeveralBlocks", 700, -3, 2, true, true},
    {"GroupedIdsLargerSteps", 300, 1, 9, true, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, MarkerIdTableShift, ::testing::ValuesIn(shiftCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Slots ----

// A marker attached first keeps a working slot while the table grows by several blocks, and a
// shift reaches it in the first block as in the last.
TEST(MarkerIdTable, SlotStaysValidWhileTheTableGrowsPastABlock) {
    MarkerIdTable table;
    std::unique_ptr<TempMarker> first = makeMarker(kRealMarker, 5, 6);
    table.attach(first.get());
    std::vector<std::unique_ptr<TempMarker>> more;
    for (int i = 0; i < 3 * MarkerIdTable::kBlockSize; ++i) {
        more.push_back(makeMarker(kTempMarker, 100 + i, 0));
        table.attach(more.back().get());
    }
    EXPECT_EQ(table.blockCount(), 4);
    EXPECT_EQ(first->scaleId(), 5);
    EXPECT_EQ(MarkerFirstFieldIdOf(*first), 6);
    first->setScaleId(8);
    SetMarkerFirstFieldId(*first, 9);
    table.shift(8, true, 9, +2);
    EXPECT_EQ(first->scaleId(), 10);
    EXPECT_EQ(MarkerFirstFieldIdOf(*first), 11);
    EXPECT_EQ(more.back()->scaleId(), 100 + 3 * MarkerIdTable::kBlockSize - 1 + 2);
    // A Temp marker's unused First Field slot never moves.
    EXPECT_EQ(MarkerFirstFieldIdOf(*more.back()), 0);
    table.detach(first.get());
    EXPECT_EQ(first->scaleId(), 10);
    EXPECT_EQ(MarkerFirstFieldIdOf(*first), 11);
}

// A marker destroyed in the table gives its slot back, and the next marker of its kind takes it
// with its own ids; a table that goes first hands every marker its ids back.
TEST(MarkerIdTable, SlotsGoBackWhenMarkerOrTableGoes) {
    std::unique_ptr<TempMarker> survivor = makeMarker(kDoubleMarker, 3, 4);
    {
        MarkerIdTable table;
        std::unique_ptr<TempMarker> gone = makeMarker(kRealMarker, 1, 1);
        table.attach(gone.get());
        table.attach(survivor.get());
        gone.reset();
        EXPECT_EQ(table.count(), 1);
        std::unique_ptr<TempMarker> next = makeMarker(kRealMarker, 7, 8);
        table.attach(next.get());
        EXPECT_EQ(table.blockCount(), 2); // one for each kind
        table.shift(3, true, 4, +1);
        EXPECT_EQ(next->scaleId(), 8);
        EXPECT_EQ(MarkerFirstFieldIdOf(*next), 9);
        table.detach(next.get());
    }
    EXPECT_EQ(survivor->scaleId(), 4);
    EXPECT_EQ(MarkerFirstFieldIdOf(*survivor), 5);
    survivor->setScaleId(6);
    EXPECT_EQ(survivor->scaleId(), 6);
}

// A marker attached to a second table leaves the first: only the second moves it.
TEST(MarkerIdTable, MarkerIsInOneTableAtATime) {
    MarkerIdTable a, b;
    std::unique_ptr<TempMarker> m = makeMarker(kRealMarker, 2, 2);
    a.attach(m.get());
    b.attach(m.get());
    EXPECT_FALSE(a.holds(m.get()));
    EXPECT_TRUE(b.holds(m.get()));
    EXPECT_EQ(a.count(), 0);
    a.shift(1, true, 1, +5);
    EXPECT_EQ(m->scaleId(), 2);
    b.shift(1, true, 1, +5);
    EXPECT_EQ(m->scaleId(), 7);
    EXPECT_EQ(MarkerFirstFieldIdOf(*m), 7);
}

// ---- Markers going out of and into a model ----

struct ModelWithMarkers {
    ProbSpecModel model;
    std::vector<TempMarker*> added;
    ModelWithMarkers() {
        for (int code : {kRealMarker, kRealMarker, kTempMarker, kDoubleMarker, kArtificialMarker}) {
            TempMarker* m = editortest::newMarkerOfType(code);
            model.assignNewMarkerIds(m);
            model.addMarker(m);
            added.push_back(m);
        }
    }
};

// A copy of a listed marker (a dialog's, the clipboard's) has the listed ids in a slot of its
// own: changing either leaves the other, and adds to the model do not move the copy.
// A plain assignment would copy where the ids live, so that two markers shared one slot; the
// data goes across by assign and copyFrom only.
static_assert(!std::is_copy_assignable_v<TempMarker> && !std::is_copy_assignable_v<RealMarker>,
              "markers are not assigned plainly");

TEST(MarkerIdsInAModel, CopyOfAListedMarkerKeepsItsIdsApart) {
    ModelWithMarkers f;
    TempMarker* listed = f.added[3]; // the Double marker
    const int scaleId = listed->scaleId(), firstFieldId = MarkerFirstFieldIdOf(*listed);
    const std::unique_ptr<TempMarker> copy(CloneMarker(*listed));
    EXPECT_EQ(copy->scaleId(), scaleId);
    EXPECT_EQ(MarkerFirstFieldIdOf(*copy), firstFieldId);
    copy->setScaleId(scaleId + 50);
    EXPECT_EQ(listed->scaleId(), scaleId);
    // A new real marker moves the listed Double marker's ids up, not the copy's.
    TempMarker* real = editortest::newMarkerOfType(kRealMarker);
    f.model.assignNewMarkerIds(real);
    f.model.addMarker(real);
    EXPECT_EQ(listed->scaleId(), scaleId + 1);
    EXPECT_EQ(MarkerFirstFieldIdOf(*listed), firstFieldId + 1);
    EXPECT_EQ(copy->scaleId(), scaleId + 50);
    EXPECT_EQ(MarkerFirstFieldIdOf(*copy), firstFieldId);
    // Copying data into the listed marker writes its ids where the model keeps them.
    copy->setScaleId(77);
    static_cast<FixMarker*>(listed)->copyFrom(*copy);
    EXPECT_EQ(listed->scaleId(), 77);
    EXPECT_EQ(MarkerFirstFieldIdOf(*listed), firstFieldId);
    EXPECT_EQ(f.model.findMarkerById(77), listed);
}

// A marker taken out keeps the ids it had then; the model's later edits do not move them, and
// put back it is numbered in the model again.
TEST(MarkerIdsInAModel, RemovedMarkerKeepsItsIdsAndComesBackWithThem) {
    ModelWithMarkers f;
    TempMarker* taken = f.added[1]; // the second real marker
    const int scaleId = taken->scaleId(), firstFieldId = MarkerFirstFieldIdOf(*taken);
    f.model.removeMarker(taken);
    std::unique_ptr<TempMarker> owned(taken);
    EXPECT_EQ(taken->scaleId(), scaleId);
    EXPECT_EQ(MarkerFirstFieldIdOf(*taken), firstFieldId);
    TempMarker* real = editortest::newMarkerOfType(kRealMarker);
    f.model.assignNewMarkerIds(real);
    f.model.addMarker(real);
    EXPECT_EQ(real->scaleId(), scaleId); // numbered where the taken one was
    EXPECT_EQ(taken->scaleId(), scaleId);
    EXPECT_EQ(MarkerFirstFieldIdOf(*taken), firstFieldId);
    f.model.addMarker(owned.release());
    EXPECT_EQ(taken->scaleId(), scaleId);
    EXPECT_EQ(real->scaleId(), scaleId + 1);
    EXPECT_EQ(f.model.findMarkerById(scaleId), taken);
}

// The model's list holds markers added through the model and markers put in by the list's own
// means (as a loaded scaling definition's Temp markers are); each node's data is freed once,
// whether the marker leaves by removal, by clearing or with the model, and whether the model's
// index is up to date or not then. The sanitizer build reports a double or a missing free.
TEST(MarkerIdsInAModel, MarkersListedEitherWayAreFreedOnce) {
    for (bool indexStale : {false, true}) {
        SCOPED_TRACE(indexStale ? "index stale" : "index up to date");
        ModelWithMarkers f;
        auto& list = const_cast<KtList<TempMarker*>&>(f.model.markers());
        TempMarker* put = editortest::newMarkerOfType(kTempMarker);
        put->setScaleId(40);
        ProbSpecModel::insertInMarkerOrder(list, put);
        TempMarker* appended = editortest::newMarkerOfType(kArtificialMarker);
        appended->setScaleId(41);
        SetMarkerFirstFieldId(*appended, 41);
        list.append(appended);
        ASSERT_EQ(f.model.markerCount(), 7);
        // One of each taken out through the model, which owns them no longer.
        f.model.removeMarker(put);
        delete put;
        f.model.removeMarker(f.added[0]);
        delete f.added[0];
        EXPECT_EQ(editortest::listed(f.model.markers()),
                  (std::vector<TempMarker*>{f.added[1], f.added[2], f.added[3], f.added[4],
                                            appended}));
        // Cleared, then filled both ways again for the model to free.
        f.model.clearMarkers();
        EXPECT_EQ(f.model.markerCount(), 0);
        for (int code : {kRealMarker, kDoubleMarker}) {
            TempMarker* m = editortest::newMarkerOfType(code);
            f.model.assignNewMarkerIds(m);
            f.model.addMarker(m);
        }
        list.append(editortest::newMarkerOfType(kTempMarker));
        if (indexStale)
            f.model.prepareMarkerRenumbering();
        else
            f.model.findMarkerById(1);
    }
}

} // namespace
