#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/MarkerNumbering.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "EditorTestSupport.h"

using namespace editortest;
using testsupport::str;

namespace {

// A model over a root, "Pelvis" (1) and "Thigh" (2, below Pelvis, problem-definition name
// "ThighPD") and "Loose" (3, not in the problem definition).
class ModelMarkers : public ::testing::Test {
protected:
    void SetUp() override {
        KtDefaultMessageList.clear();
        model.adoptSceneModel(makeScene({{0, -1, "ReferenceSystemZero", KtCoordSystem()},
                                         {1, 0, "Pelvis", translated(1, 2, 3)},
                                         {2, 1, "Thigh", turnedZ(0.5f, 0, -4, 0)},
                                         {3, 0, "Loose", translated(-2, 0, 0)}}));
        model.setProbDefBodyName(body(0), "ReferenceSystemZero");
        model.addBodyToProbDef(body(2));
        model.setProbDefBodyName(body(2), "ThighPD");
    }
    void TearDown() override { KtDefaultMessageList.clear(); }
    KagBody* body(int id) { return model.sceneModel()->body(id); }

    // A new marker of the type code with its ids assigned and a position, added to the model.
    TempMarker* create(int code, KagBody* on = nullptr, KtNullable<float> weight = {}) {
        TempMarker* m = make(code);
        m->setBody(on);
        m->setLocalPosition(KtPoint(0.5f, 1.5f, -2.5f));
        model.assignNewMarkerIds(m);
        model.addMarker(m, weight);
        return m;
    }
    static TempMarker* make(int code) { return newMarkerOfType(code); }
    // Scale ID -> weight of every TEMPS entry.
    std::map<int, float> tempEntries() const {
        std::map<int, float> out;
        for (int i = 0; i < model.scaleDef().temps.count(); ++i)
            out[model.scaleDef().temps[i].id] = model.scaleDef().temps[i].weight;
        return out;
    }
    // What the listed Temp markers should have in TEMPS.
    std::map<int, float> tempMarkers() const {
        std::map<int, float> out;
        for (TempMarker* t : listed(model.markers()))
            if (t->typeCode() == kTempMarker)
                out[t->scaleId()] = t->weight;
        return out;
    }
    // (type code, Scale ID, First Field ID) of every listed marker, in list order.
    std::vector<std::vector<int>> ids() const {
        std::vector<std::vector<int>> out;
        for (TempMarker* m : listed(model.markers()))
            out.push_back({m->typeCode(), m->scaleId(), MarkerFirstFieldIdOf(*m)});
        return out;
    }

    ProbSpecModel model;
};

// The scale definition written with its writer and read back.
KhScaleDefData writtenAndRead(const KhScaleDefData& def) {
    KhProbDefData probDef;
    std::ostringstream out;
    EXPECT_TRUE(def.write(out, probDef)) << testsupport::messages();
    KhScaleDefData back;
    std::istringstream in(out.str());
    back.read(in, probDef, true);
    KtDefaultMessageList.clear(); // warnings about the empty problem definition
    return back;
}

TEST_F(ModelMarkers, NewMarkersAreNumberedAtTheEndOfTheirGroups) {
    for (int code : {0, 0, 3, 1, 2, 0, 3, 1})
        create(code);
    EXPECT_EQ(ids(), (std::vector<std::vector<int>>{{0, 1, 1},
                                                    {0, 2, 2},
                                                    {0, 3, 3},
                                                    {3, 4, 0},
                                                    {3, 5, 0},
                                                    {1, 6, 4},
                                                    {1, 7, 5},
                                                    // a Temp marker moves every later group
                                                    {2, 8, 6}}));
    EXPECT_EQ(model.scaleDef().realCount, 3);
    ASSERT_EQ(model.scaleDef().temps.count(), 2);
    EXPECT_EQ(model.scaleDef().temps[0].id, 4);
    EXPECT_EQ(model.scaleDef().temps[1].id, 5);
}

TEST_F(ModelMarkers, InsertingARealMarkerMovesTheLaterIds) {
    for (int i = 1; i <= 3; ++i) {
        RealMarker* m = new RealMarker;
        m->setFirstFieldId(i);
        m->setScaleId(i);
        model.addMarker(m, KtNullable<float>(float(i)));
    }
    TempMarker* temp = create(3);
    ASSERT_EQ(temp->scaleId(), 4);
    RealMarker* inserted = new RealMarker;
    inserted->setFirstFieldId(2);
    inserted->setScaleId(2);
    EXPECT_EQ(ProbSpecModel::insertInMarkerOrder(
                  const_cast<KtList<TempMarker*>&>(model.markers()), inserted),
              1);
    // insertInMarkerOrder alone does not renumber; take it out again for addMarker.
    KtDLListCursor cursor(const_cast<KtList<TempMarker*>&>(model.markers()));
    cursor.seek(1);
    delete static_cast<TempMarker**>(cursor.remove());
    model.addMarker(inserted, KtNullable<float>(9.0f));
    EXPECT_EQ(ids(), (std::vector<std::vector<int>>{{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4},
                                                    {3, 5, 0}}));
    EXPECT_EQ(listed(model.markers())[1], inserted);
    // The overrides follow their markers: the old 2 and 3 are now 3 and 4.
    EXPECT_EQ(model.realWeightOverride(1), KtNullable<float>(1.0f));
    EXPECT_EQ(model.realWeightOverride(2), KtNullable<float>(9.0f));
    EXPECT_EQ(model.realWeightOverride(3), KtNullable<float>(2.0f));
    EXPECT_EQ(model.realWeightOverride(4), KtNullable<float>(3.0f));
    EXPECT_EQ(model.scaleDef().realCount, 4);
    EXPECT_EQ(model.scaleDef().temps[0].id, 5);
}

TEST_F(ModelMarkers, TemporaryMarkersMirrorIntoTheTemps) {
    TempMarker* onThigh = create(3, body(2));
    TempMarker* loose = create(3, body(3));
    TempMarker* global = new TempMarker;
    global->weight = 4.5f;
    model.assignNewMarkerIds(global);
    model.addMarker(global);
    const auto& temps = model.scaleDef().temps;
    ASSERT_EQ(temps.count(), 3);
    EXPECT_EQ(str(temps[0].bodyName), "ThighPD");
    EXPECT_EQ(str(temps[0].relativeBodyName), "ThighPD");
    EXPECT_EQ(temps[0].x.value, 0.5f);
    EXPECT_EQ(temps[0].z.value, -2.5f);
    EXPECT_EQ(temps[0].weight, 2.0f);
    // A body outside the problem definition, and a global marker, take the root's name.
    EXPECT_EQ(str(temps[1].bodyName), "ReferenceSystemZero");
    EXPECT_EQ(str(temps[2].bodyName), "ReferenceSystemZero");
    EXPECT_EQ(str(temps[2].relativeBodyName), "ReferenceSystemZero");
    EXPECT_EQ(temps[2].x.value, 0.0f); // no position
    EXPECT_EQ(temps[2].weight, 4.5f);
    model.removeMarker(loose);
    delete loose;
    ASSERT_EQ(temps.count(), 2);
    EXPECT_EQ(temps[1].id, 2);
    EXPECT_EQ(global->scaleId(), 2);
    model.removeMarker(onThigh);
    delete onThigh;
    model.removeMarker(global);
    delete global;
    EXPECT_EQ(temps.count(), 0);
}

TEST_F(ModelMarkers, RemovingARealMarkerDropsItsOverride) {
    TempMarker* a = create(0, nullptr, 1.5f);
    TempMarker* b = create(0, nullptr, 2.5f);
    model.removeMarker(a);
    delete a;
    EXPECT_EQ(model.realWeightOverrideCount(), 1);
    EXPECT_EQ(b->scaleId(), 1);
    EXPECT_EQ(model.realWeightOverride(1), KtNullable<float>(2.5f));
    EXPECT_EQ(model.scaleDef().realCount, 1);
}

TEST_F(ModelMarkers, RealMarkerBeyondTheRealCountStillLosesItsOverride) {
    RealMarker* loose = new RealMarker;
    loose->setScaleId(5); // beyond the scaling definition's real count of 0
    loose->setFirstFieldId(5);
    model.addMarker(loose, KtNullable<float>(4.0f));
    EXPECT_EQ(model.scaleDef().realCount, 0);
    EXPECT_EQ(model.realWeightOverride(5), KtNullable<float>(4.0f));
    model.removeMarker(loose);
    delete loose;
    EXPECT_EQ(model.realWeightOverrideCount(), 0);
}

TEST_F(ModelMarkers, MovingOnTheSameBodyKeepsIdsAndOverride) {
    create(0, body(2), 1.0f);
    TempMarker* m = create(0, body(2), 3.0f);
    create(3, body(2));
    const std::vector<std::vector<int>> before = ids();
    model.moveMarker(m, KtPoint(7, 8, 9));
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(model.realWeightOverride(m->scaleId()), KtNullable<float>(3.0f));
    EXPECT_NEAR(m->worldPosition().x, 7.0f, 1e-4f);
    model.rebindMarker(m, body(3));
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(m->body, body(3));
    EXPECT_NEAR(m->worldPosition().y, 8.0f, 1e-4f);
    EXPECT_EQ(model.realWeightOverride(m->scaleId()), KtNullable<float>(3.0f));
}

// Re-inserting a marker takes it out of the list, which clears every pointer that names it;
// the Double that doubles it and the other marker of its artificial pair must keep theirs.
TEST_F(ModelMarkers, ReinsertingKeepsThePartnersThatNameTheMarker) {
    TempMarker* real = create(0, body(2), 1.5f);
    TempMarker* dbl = create(1, body(2));
    SetMarkerPair(*dbl, real);
    TempMarker* a = create(2, body(2));
    TempMarker* b = create(2, body(2));
    SetMarkerPair(*a, b);
    SetMarkerPair(*b, a);
    model.rebindMarker(real, body(3));
    EXPECT_EQ(MarkerPairOf(*dbl), real);
    EXPECT_EQ(model.realWeightOverride(real->scaleId()), KtNullable<float>(1.5f));
    model.rebindMarker(a, body(3));
    EXPECT_EQ(MarkerPairOf(*b), a);
    EXPECT_EQ(MarkerPairOf(*a), b);

}

// A marker whose ids changed in place leaves the numbering under the ids it had and comes
// back under its new ones, the others making room.
TEST_F(ModelMarkers, ReinsertingUnderNewIdsRenumbersTheOthers) {
    create(0, body(2));
    TempMarker* second = create(0, body(2));
    TempMarker* third = create(0, body(2));
    third->setScaleId(1);
    SetMarkerFirstFieldId(*third, 1);
    model.reinsertMarker(third, 3, 3, KtNullable<float>());
    EXPECT_EQ(listed(model.markers())[0], third);
    EXPECT_EQ(ids(), (std::vector<std::vector<int>>{{0, 1, 1}, {0, 2, 2}, {0, 3, 3}}));
    EXPECT_EQ(second->scaleId(), 3);
}

// A marker added under ids of its own (the marker dialog's Scale ID and First Field ID) moves
// the markers numbered from there up; the scaling definition's entries move with them: the
// temps and the real-weight overrides keep naming their markers, REAL_COUNT keeps covering
// the real markers, and removing the marker again puts everything back.
struct ExplicitCase {
    const char* name;
    int code;
    int scaleId;
    int firstFieldId;
    int realCount; // expected while the marker is listed
};
void PrintTo(const ExplicitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExplicitIds : public ModelMarkers, public ::testing::WithParamInterface<ExplicitCase> {
protected:
    // Real markers 1 and 2 with overrides 1.5 and 2.5, Temp markers 3 and 4 weighing 7 and 8.
    void SetUp() override {
        ModelMarkers::SetUp();
        reals = {create(0, body(2), 1.5f), create(0, body(2), 2.5f)};
        for (float weight : {7.0f, 8.0f}) {
            TempMarker* t = make(3);
            t->setBody(body(2));
            t->weight = weight;
            model.assignNewMarkerIds(t);
            model.addMarker(t);
            temps.push_back(t);
        }
        ASSERT_EQ(ids(), (std::vector<std::vector<int>>{{0, 1, 1}, {0, 2, 2}, {3, 3, 0}, {3, 4, 0}}));
    }
    void expectRealWeights(const KhScaleDefData& def) {
        for (size_t i = 0; i < reals.size(); ++i) {
            const float weight = i == 0 ? 1.5f : 2.5f;
            EXPECT_EQ(MarkerWeight(*reals[i], model), KtNullable<float>(weight)) << "real " << i;
            bool found = false;
            for (int k = 0; k < def.realWeightOverrides.count(); ++k)
                if (def.realWeightOverrides[k].markerId == reals[i]->scaleId()) {
                    EXPECT_EQ(def.realWeightOverrides[k].weight, weight);
                    found = true;
                }
            EXPECT_TRUE(found) << "no override names real " << i << " (" << reals[i]->scaleId()
                               << ")";
            EXPECT_LE(reals[i]->scaleId(), def.realCount)
                << "REAL_COUNT leaves real " << i << " out";
        }
    }
    std::vector<TempMarker*> reals, temps;
};

TEST_P(ExplicitIds, ScaleDefinitionEntriesFollowTheMarkersTheyName) {
    const ExplicitCase& c = GetParam();
    TempMarker* added = make(c.code);
    added->setBody(body(2));
    added->setScaleId(c.scaleId);
    SetMarkerFirstFieldId(*added, c.firstFieldId);
    model.addMarker(added, c.code == 0 ? KtNullable<float>(4.0f) : KtNullable<float>());
    EXPECT_EQ(model.findMarkerById(c.scaleId), added);
    EXPECT_EQ(tempEntries(), tempMarkers());
    EXPECT_EQ(model.scaleDef().realCount, c.realCount);
    {
        SCOPED_TRACE("in the model");
        expectRealWeights(model.scaleDef());
    }
    {
        SCOPED_TRACE("written and read back");
        expectRealWeights(writtenAndRead(model.scaleDef()));
    }

    // Removing the Temp markers takes their own entries and no other.
    model.removeMarker(temps[0]);
    delete temps[0];
    EXPECT_EQ(tempEntries(), tempMarkers());
    model.removeMarker(temps[1]);
    delete temps[1];
    EXPECT_TRUE(tempEntries().empty());
    expectRealWeights(model.scaleDef());

    model.removeMarker(added);
    delete added;
    EXPECT_EQ(ids(), (std::vector<std::vector<int>>{{0, 1, 1}, {0, 2, 2}}));
    EXPECT_EQ(model.scaleDef().realCount, 2);
    EXPECT_EQ(model.realWeightOverrideCount(), 2);
    expectRealWeights(model.scaleDef());
}

const ExplicitCase explicitCases[] = {
    {"DoubleAtATempMarkersScaleId", 1, 3, 3, 2},
    {"DoubleAmongTheRealMarkers", 1, 2, 3, 3},
    {"ArtificialAtTheLastTempMarkersScaleId", 2, 4, 3, 2},
    {"ArtificialBeforeEveryMarker", 2, 1, 3, 3},
    {"RealBeforeTheOtherReals", 0, 1, 1, 3},
};
INSTANTIATE_TEST_SUITE_P(Kinds, ExplicitIds, ::testing::ValuesIn(explicitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A scaling definition read from a file may list its temps in any order; the entries go on
// naming their markers whatever the order when a marker is added among them or taken out.
struct TempOrderCase {
    const char* name;
    int order[3]; // the positions of the Temp markers' entries, as the file lists them
    int code;     // the added marker
    int scaleId;
};
void PrintTo(const TempOrderCase& c, std::ostream* os) {
    *os << c.name;
}

class TempEntryOrder : public ModelMarkers, public ::testing::WithParamInterface<TempOrderCase> {
};

TEST_P(TempEntryOrder, EntriesFollowTheirMarkers) {
    const TempOrderCase& c = GetParam();
    // Temp markers 1, 2 and 3 weighing 7, 8 and 9.
    for (float weight : {7.0f, 8.0f, 9.0f}) {
        TempMarker* t = make(kTempMarker);
        t->weight = weight;
        model.assignNewMarkerIds(t);
        model.addMarker(t);
    }
    KtDArray<KhScaleDefData::TempData_t>& temps = model.scaleDef().temps;
    ASSERT_EQ(temps.count(), 3);
    const KtDArray<KhScaleDefData::TempData_t> inIdOrder = temps;
    for (int i = 0; i < 3; ++i)
        temps[i] = inIdOrder[c.order[i]];
    ASSERT_EQ(tempEntries(), tempMarkers());

    TempMarker* added = make(c.code);
    added->setScaleId(c.scaleId);
    if (added->isFixed())
        SetMarkerFirstFieldId(*added, 1);
    added->weight = 4.0f;
    model.addMarker(added);
    EXPECT_EQ(model.findMarkerById(c.scaleId), added);
    EXPECT_EQ(tempEntries(), tempMarkers());
    // Another one numbered after the Temp markers moves none of them.
    TempMarker* last = make(kTempMarker);
    last->weight = 5.0f;
    model.assignNewMarkerIds(last);
    model.addMarker(last);
    EXPECT_EQ(tempEntries(), tempMarkers());

    model.removeMarker(added);
    delete added;
    EXPECT_EQ(tempEntries(), tempMarkers());
    EXPECT_EQ(tempEntries(), (std::map<int, float>{{1, 7.0f}, {2, 8.0f}, {3, 9.0f}, {4, 5.0f}}));
}

const TempOrderCase tempOrderCases[] = {
    {"TempInTheMiddleOfEntriesInIdOrder", {0, 1, 2}, kTempMarker, 2},
    {"TempInTheMiddleOfEntriesInFileOrder", {2, 0, 1}, kTempMarker, 2},
    {"TempFirstOfEntriesInFileOrder", {1, 2, 0}, kTempMarker, 1},
    {"DoubleAtTheLastOfEntriesInFileOrder", {1, 2, 0}, kDoubleMarker, 3},
    {"RealBeforeEntriesInReverseOrder", {2, 1, 0}, kRealMarker, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, TempEntryOrder, ::testing::ValuesIn(tempOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelMarkers, NewIdsStopAtTheCeilingWithAMessage) {
    TempMarker* high = new TempMarker;
    high->setScaleId(999);
    model.addMarker(high);
    TempMarker fresh;
    fresh.setScaleId(17);
    model.assignNewMarkerIds(&fresh);
    EXPECT_EQ(testsupport::takeMessages(),
              (std::vector<std::string>{"Cannot create a new marker because a marker's Scale ID "
                                        "cannot be greater than 999."}));
    EXPECT_EQ(fresh.scaleId(), 17);
    // Fixed kinds: the First Field ID is looked at first.
    RealMarker* top = new RealMarker;
    top->setFirstFieldId(999);
    top->setScaleId(5);
    model.addMarker(top);
    DoubleMarker dbl;
    model.assignNewMarkerIds(&dbl);
    EXPECT_EQ(testsupport::takeMessages(),
              (std::vector<std::string>{"Cannot create a new marker because a marker's First "
                                        "Field ID cannot be greater than 999."}));
    EXPECT_EQ(dbl.firstFieldId(), 0);
    EXPECT_EQ(dbl.scaleId(), 0);
    ArtificialMarker art;
    top->setFirstFieldId(3);
    model.assignNewMarkerIds(&art); // Scale ID after the Temp marker's 999+1
    EXPECT_EQ(testsupport::takeMessages(),
              (std::vector<std::string>{"Cannot create a new marker because a marker's Scale ID "
                                        "cannot be greater than 999."}));
    EXPECT_EQ(art.firstFieldId(), 0);
}

// The check every way of making a marker runs: true with the ids given; false, with the
// message and the marker unchanged, when no id of the kind is left.
TEST_F(ModelMarkers, NumberingANewMarkerSaysWhetherAnIdIsLeft) {
    const std::string scaleMessage =
        "Cannot create a new marker because a marker's Scale ID cannot be greater than 999.";
    const std::string firstFieldMessage =
        "Cannot create a new marker because a marker's First Field ID cannot be greater than 999.";
    // A warning already on the list is no refusal.
    KtReportWarning("an earlier warning");
    TempMarker first;
    EXPECT_TRUE(model.numberNewMarker(&first));
    EXPECT_EQ(first.scaleId(), 1);
    KtDefaultMessageList.clear();

    // Real markers holding every id: no kind has one left, the first Temp marker included.
    for (int id = 1; id <= 999; ++id) {
        RealMarker* r = new RealMarker;
        r->setFirstFieldId(id);
        r->setScaleId(id);
        model.addMarker(r);
    }
    for (int code : {0, 1, 2, 3}) {
        SCOPED_TRACE("type " + std::to_string(code));
        std::unique_ptr<TempMarker> m(make(code));
        m->setScaleId(17);
        EXPECT_FALSE(model.numberNewMarker(m.get()));
        EXPECT_EQ(testsupport::takeMessages(),
                  std::vector<std::string>{code == 3 ? scaleMessage : firstFieldMessage});
        EXPECT_EQ(m->scaleId(), 17);
        EXPECT_EQ(MarkerFirstFieldIdOf(*m), 0);
    }
}

TEST_F(ModelMarkers, RemovedMarkerIsNoLongerAnybodysPair) {
    TempMarker* real = create(0);
    DoubleMarker* dbl = static_cast<DoubleMarker*>(create(1));
    dbl->pairedMarker = real;
    ArtificialMarker* first = static_cast<ArtificialMarker*>(create(2));
    ArtificialMarker* second = static_cast<ArtificialMarker*>(create(2));
    first->pairedMarker = second;
    second->pairedMarker = first;
    EXPECT_EQ(model.findDoubleMarkerOf(real), dbl);
    model.removeMarker(real);
    delete real;
    EXPECT_EQ(dbl->pairedMarker, nullptr);
    EXPECT_EQ(model.findDoubleMarkerOf(real), nullptr);
    model.removeMarker(second);
    EXPECT_EQ(first->pairedMarker, nullptr);
    // The removed marker keeps its own pointer; it belongs to the caller now.
    EXPECT_EQ(second->pairedMarker, first);
    delete second;
    MarkPairedMarkers(const_cast<KtList<TempMarker*>&>(model.markers()), first);
}

TEST_F(ModelMarkers, ArtificialPairOverridesMoveWithTheirPairs) {
    create(0);                     // First Field ID 1
    create(1);                     // 2
    TempMarker* a1 = create(2);    // 3
    TempMarker* a2 = create(2);    // 4
    TempMarker* b1 = create(2);    // 5
    TempMarker* b2 = create(2);    // 6
    auto& overrides = model.scaleDef().artificialWeightOverrides;
    model.scaleDef().addArtificialWeightOverride({3, 4, 0.5f});
    model.scaleDef().addArtificialWeightOverride({5, 6, 0.25f});
    auto pairs = [&] {
        std::vector<std::vector<int>> out;
        for (int i = 0; i < overrides.count(); ++i)
            out.push_back({overrides[i].markerId, overrides[i].otherMarkerId});
        return out;
    };
    // A double marker before the pairs moves them up with their markers.
    TempMarker* extra = make(1);
    SetMarkerFirstFieldId(*extra, 3);
    extra->setScaleId(3);
    model.addMarker(extra);
    EXPECT_EQ(MarkerFirstFieldIdOf(*a1), 4);
    EXPECT_EQ(pairs(), (std::vector<std::vector<int>>{{4, 5}, {6, 7}}));
    // Removing one marker of a pair drops that pair's override; the next pair moves down.
    model.removeMarker(a2);
    delete a2;
    EXPECT_EQ(pairs(), (std::vector<std::vector<int>>{{5, 6}}));
    EXPECT_EQ(MarkerFirstFieldIdOf(*b1), 5);
    EXPECT_EQ(MarkerFirstFieldIdOf(*b2), 6);
    // A real marker moves every pair (the scale definition renumbers them itself).
    create(0);
    EXPECT_EQ(pairs(), (std::vector<std::vector<int>>{{6, 7}}));
    EXPECT_EQ(MarkerFirstFieldIdOf(*b1), 6);
    (void)a1;
}

TEST_F(ModelMarkers, RenumberingCarriesTheNewIdsIntoTheScaleDefinition) {
    TempMarker* r1 = create(0, nullptr, 1.0f);
    TempMarker* r2 = create(0, nullptr, 2.0f);
    TempMarker* t = create(3);
    TempMarker* a1 = create(2);
    TempMarker* a2 = create(2);
    model.scaleDef().addArtificialWeightOverride({3, 4, 0.75f});
    ASSERT_EQ(MarkerFirstFieldIdOf(*a1), 3);
    ASSERT_EQ(t->scaleId(), 3);
    model.prepareMarkerRenumbering();
    // The main window renumbers: the reals swap, the temporary marker and the pair move.
    r1->setScaleId(2);
    r2->setScaleId(1);
    SetMarkerFirstFieldId(*r1, 2);
    SetMarkerFirstFieldId(*r2, 1);
    t->setScaleId(5);
    SetMarkerFirstFieldId(*a1, 4);
    SetMarkerFirstFieldId(*a2, 3);
    model.applyMarkerRenumbering();
    EXPECT_EQ(model.realWeightOverride(1), KtNullable<float>(2.0f));
    EXPECT_EQ(model.realWeightOverride(2), KtNullable<float>(1.0f));
    ASSERT_EQ(model.scaleDef().temps.count(), 1);
    EXPECT_EQ(model.scaleDef().temps[0].id, 5);
    const auto& pair = model.scaleDef().artificialWeightOverrides[0];
    EXPECT_EQ(pair.markerId, 4);
    EXPECT_EQ(pair.otherMarkerId, 3);
    // A second apply without preparation changes nothing.
    r1->setScaleId(9);
    model.applyMarkerRenumbering();
    EXPECT_EQ(model.realWeightOverride(2), KtNullable<float>(1.0f));
}

TEST_F(ModelMarkers, RenumberingPassesOverMarkersDeletedSincePreparation) {
    TempMarker* keep = create(0, nullptr, 1.0f);
    TempMarker* gone = create(0, nullptr, 2.0f);
    model.prepareMarkerRenumbering();
    model.removeMarker(gone);
    delete gone; // the snapshot still names it; applying must not read it
    keep->setScaleId(1);
    model.applyMarkerRenumbering();
    EXPECT_EQ(model.realWeightOverride(1), KtNullable<float>(1.0f));
    EXPECT_EQ(model.realWeightOverrideCount(), 1);
}

TEST_F(ModelMarkers, Lookups) {
    TempMarker* real = create(0, body(2));
    TempMarker* temp = create(3);
    TempMarker* dbl = create(1, body(2));
    EXPECT_EQ(model.markerCount(), 3);
    EXPECT_EQ(model.findMarkerById(2), temp);
    EXPECT_EQ(model.findMarkerById(42), nullptr);
    EXPECT_EQ(model.findFixedMarkerByFirstFieldId(2), dbl);
    EXPECT_EQ(model.findFixedMarkerByFirstFieldId(0), nullptr); // the Temp marker is not fixed
    std::unique_ptr<KtList<TempMarker*>> onThigh(model.markersOnBody(body(2)));
    EXPECT_EQ(listed(*onThigh), (std::vector<TempMarker*>{real, dbl}));
    EXPECT_TRUE(model.hasMarkersOnBody(body(2)));
    EXPECT_FALSE(model.hasMarkersOnBody(body(1)));
    EXPECT_TRUE(model.hasMarkersOnBody(body(0))); // the global Temp marker
    model.removeMarker(temp);
    delete temp;
    EXPECT_FALSE(model.hasMarkersOnBody(body(0)));
}

TEST_F(ModelMarkers, WeightOverridesForwardToTheScaleDefinition) {
    model.addRealWeightOverride({3, 1.25f});
    model.addRealWeightOverride({3, 9.0f});
    EXPECT_EQ(testsupport::takeMessages(), (std::vector<std::string>{"Duplicate entry."}));
    EXPECT_TRUE(model.hasRealWeightOverride(3));
    model.setRealWeightOverride({3, 2.5f});
    EXPECT_EQ(model.realWeightOverride(3), KtNullable<float>(2.5f));
    // A change made directly in the scaling definition is seen by the next lookup.
    model.scaleDef().realWeightOverrides[0].markerId = 4;
    EXPECT_FALSE(model.hasRealWeightOverride(3));
    EXPECT_EQ(model.realWeightOverride(4), KtNullable<float>(2.5f));
    model.addRealWeightOverride({1, 0.5f});
    std::vector<int> order;
    for (auto it = model.realWeightOverridesBegin(); it != model.realWeightOverridesEnd(); ++it)
        order.push_back((*it).markerId);
    EXPECT_EQ(order, (std::vector<int>{4, 1}));
    model.removeRealWeightOverride({4, 0});
    EXPECT_EQ(model.realWeightOverrideCount(), 1);
    EXPECT_TRUE(model.realWeightOverride(4).isNull);
}

// Marker order by (type code, Scale ID, First Field ID): where a new marker goes among listed ones.
struct OrderCase {
    const char* name;
    std::vector<std::vector<int>> listed;
    std::vector<int> added;
    int index; // -1: appended
};
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MarkerOrder, InsertsBeforeTheFirstMarkerItDoesNotFollow) {
    const OrderCase& c = GetParam();
    std::vector<std::unique_ptr<TempMarker>> owned;
    KtList<TempMarker*> list;
    auto make = [&](const std::vector<int>& s) {
        TempMarker* m = newMarkerOfType(s[0]);
        m->setScaleId(s[1]);
        SetMarkerFirstFieldId(*m, s[2]);
        owned.emplace_back(m);
        return m;
    };
    for (const auto& s : c.listed)
        list.append(make(s));
    TempMarker* added = make(c.added);
    EXPECT_EQ(ProbSpecModel::insertInMarkerOrder(list, added), c.index);
    const std::vector<TempMarker*> after = listed(list);
    const int at = c.index < 0 ? int(after.size()) - 1 : c.index;
    EXPECT_EQ(after[at], added);
}

const OrderCase orderCases[] = {
    {"Empty", {}, {0, 1, 1}, -1},
    {"GroupsRealTempDoubleArtificial",
     {{0, 1, 1}, {3, 2, 0}, {1, 3, 2}, {2, 4, 3}}, {3, 9, 0}, 2},
    {"RealBeforeEveryTemp", {{3, 1, 0}}, {0, 5, 5}, 0},
    {"ByFirstFieldId", {{0, 1, 1}, {0, 2, 3}}, {0, 9, 2}, 1},
    {"EqualGoesBefore", {{0, 1, 1}, {0, 2, 2}}, {0, 2, 2}, 1},
    {"NumberedBeforeUnnumbered", {{0, 1, 0}}, {0, 7, 3}, 0},
    {"UnnumberedAfterNumbered", {{0, 1, 4}}, {0, 1, 0}, -1},
    {"NegativeFirstFieldIdLast", {{0, 1, 2}}, {0, 1, -3}, -1},
    {"BeforeANegativeFirstFieldId", {{0, 1, -2}}, {0, 1, 5}, 0},
    {"ScaleIdZeroAfterPositive", {{3, 2, 0}}, {3, 0, 0}, -1},
    {"ScaleIdZeroEqualToZero", {{3, 0, 0}}, {3, 0, 0}, 0},
    {"PositiveBeforeZero", {{3, 0, 0}}, {3, 5, 0}, 0},
    {"NegativeScaleIdAfterPositive", {{3, 1, 0}}, {3, -1, 0}, -1},
    {"TempsByScaleId", {{3, 1, 0}, {3, 3, 0}}, {3, 2, 0}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkerOrder, ::testing::ValuesIn(orderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Random edits against an oracle of the shifting rules ----

// What the oracle knows of one marker.
struct Expected {
    TempMarker* marker;
    int code;
    int scaleId;
    int firstFieldId;
    KtNullable<float> realWeight;
};

int groupOf(int code) {
    return code == 0 ? 0 : code == 3 ? 1 : code == 1 ? 2 : 3;
}

// The shifting rules, written out for the oracle's records.
void shift(std::vector<Expected>& all, const Expected& e, int delta) {
    for (Expected& o : all) {
        if (e.code != 3 && o.code != 3 && o.firstFieldId >= e.firstFieldId)
            o.firstFieldId += delta;
        if (o.scaleId >= e.scaleId)
            o.scaleId += delta;
    }
}

TEST_F(ModelMarkers, RandomEditsKeepOrderIdsAndTheScaleDefinition) {
    std::mt19937 random(5011);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Expected> oracle;
    KagBody* bodies[] = {nullptr, body(1), body(2), body(3)};
    // Ids a user may give a marker of the kind in the marker dialog, among the oracle's
    // markers: a real marker among the real ones or just after them, a Temp marker after the
    // real markers, a Double or an Artificial anywhere, each at most one past the highest.
    auto explicitIds = [&](int code) {
        int highestReal = 0, highestFixed = 0;
        for (const Expected& o : oracle) {
            if (o.code == 0)
                highestReal = std::max(highestReal, o.scaleId);
            if (o.code != 3)
                highestFixed = std::max(highestFixed, o.firstFieldId);
        }
        const int n = int(oracle.size());
        const int lowest = code == 3 ? highestReal + 1 : 1;
        const int highest = code == 0 ? highestReal + 1 : n + 1;
        const int scaleId = lowest + pick(highest - lowest + 1);
        const int firstFieldId = code == 3 ? 0 : 1 + pick(highestFixed + 1);
        return std::make_pair(scaleId, firstFieldId);
    };
    for (int step = 0; step < 500; ++step) {
        const int action = oracle.empty() ? 0 : pick(12);
        SCOPED_TRACE("step " + std::to_string(step) + ", action " + std::to_string(action));
        if (action < 5) {
            const int code = pick(4);
            TempMarker* m = make(code);
            m->setBody(bodies[pick(4)]);
            m->setLocalPosition(KtPoint(pick(100) * 0.1f, pick(100) * 0.1f, pick(100) * 0.1f));
            m->weight = 1.0f + pick(8) * 0.25f;
            if (pick(2)) {
                model.assignNewMarkerIds(m);
                ASSERT_FALSE(KtDefaultMessageList.hasMessages());
            } else {
                const auto given = explicitIds(code);
                m->setScaleId(given.first);
                SetMarkerFirstFieldId(*m, given.second);
            }
            KtNullable<float> weight;
            if (code == 0 && pick(2))
                weight = 0.5f + pick(6) * 0.5f;
            Expected e{m, code, m->scaleId(), MarkerFirstFieldIdOf(*m), weight};
            shift(oracle, e, +1);
            oracle.push_back(e);
            model.addMarker(m, weight);
        } else if (action < 7) {
            const int i = pick(int(oracle.size()));
            Expected e = oracle[i];
            oracle.erase(oracle.begin() + i);
            shift(oracle, e, -1);
            model.removeMarker(e.marker);
            delete e.marker;
        } else if (action < 10) {
            // Moving and rebinding take the marker out and add it again with its ids.
            const int i = pick(int(oracle.size()));
            Expected e = oracle[i];
            oracle.erase(oracle.begin() + i);
            shift(oracle, e, -1);
            shift(oracle, e, +1);
            oracle.push_back(e);
            if (action < 9)
                model.moveMarker(e.marker, KtPoint(pick(50) * 0.2f, -1.0f, pick(50) * 0.3f));
            else
                model.rebindMarker(e.marker, bodies[pick(4)]);
        } else {
            // New ids given in the marker dialog: out under the old ids, in under the new.
            const int i = pick(int(oracle.size()));
            Expected e = oracle[i];
            oracle.erase(oracle.begin() + i);
            shift(oracle, e, -1);
            const int oldScaleId = e.scaleId, oldFirstFieldId = e.firstFieldId;
            const auto given = explicitIds(e.code);
            e.scaleId = given.first;
            e.firstFieldId = given.second;
            shift(oracle, e, +1);
            oracle.push_back(e);
            e.marker->setScaleId(e.scaleId);
            SetMarkerFirstFieldId(*e.marker, e.firstFieldId);
            model.reinsertMarker(e.marker, oldScaleId, oldFirstFieldId, e.realWeight);
        }

        // The list holds the oracle's markers in marker order, each with its expected ids.
        const std::vector<TempMarker*> list = listed(model.markers());
        ASSERT_EQ(list.size(), oracle.size());
        std::map<TempMarker*, const Expected*> byMarker;
        for (const Expected& e : oracle)
            byMarker[e.marker] = &e;
        for (size_t k = 0; k < list.size(); ++k) {
            ASSERT_TRUE(byMarker.count(list[k]));
            const Expected& e = *byMarker[list[k]];
            EXPECT_EQ(list[k]->scaleId(), e.scaleId);
            EXPECT_EQ(MarkerFirstFieldIdOf(*list[k]), e.firstFieldId);
            if (k == 0)
                continue;
            const TempMarker* p = list[k - 1];
            const TempMarker* q = list[k];
            ASSERT_LE(groupOf(p->typeCode()), groupOf(q->typeCode()));
            if (groupOf(p->typeCode()) == groupOf(q->typeCode())) {
                if (q->isFixed()) {
                    EXPECT_LT(MarkerFirstFieldIdOf(*p), MarkerFirstFieldIdOf(*q));
                } else {
                    EXPECT_LT(p->scaleId(), q->scaleId());
                }
            }
            // Temp markers stay numbered after the real markers.
            if (p->typeCode() == 0 && q->typeCode() == 3) {
                EXPECT_LT(p->scaleId(), q->scaleId());
            }
        }

        // REAL_COUNT, TEMPS and the real-weight overrides, as the scale definition file says.
        const KhScaleDefData back = writtenAndRead(model.scaleDef());
        int highestReal = 0;
        std::map<int, float> temps, overrides;
        for (const Expected& e : oracle) {
            if (e.code == 0) {
                highestReal = std::max(highestReal, e.scaleId);
                if (e.realWeight.hasValue())
                    overrides[e.scaleId] = e.realWeight.value;
            } else if (e.code == 3) {
                temps[e.scaleId] = e.marker->weight;
            }
        }
        // REAL_COUNT covers the real markers and no marker numbered after them.
        EXPECT_EQ(back.realCount, highestReal);
        EXPECT_EQ(model.scaleDef().realCount, highestReal);
        std::map<int, float> readTemps, readOverrides;
        for (int k = 0; k < back.temps.count(); ++k)
            readTemps[back.temps[k].id] = back.temps[k].weight;
        for (int k = 0; k < back.realWeightOverrides.count(); ++k)
            readOverrides[back.realWeightOverrides[k].markerId] = back.realWeightOverrides[k].weight;
        EXPECT_EQ(readTemps, temps);
        EXPECT_EQ(readOverrides, overrides);
        std::map<int, float> held;
        for (int k = 0; k < model.scaleDef().realWeightOverrides.count(); ++k)
            held[model.scaleDef().realWeightOverrides[k].markerId] =
                model.scaleDef().realWeightOverrides[k].weight;
        EXPECT_EQ(held, overrides);
        // The model answers the same as the file.
        for (const auto& o : overrides)
            EXPECT_EQ(model.realWeightOverride(o.first), KtNullable<float>(o.second));
        if (HasFailure())
            break;
    }
    EXPECT_GT(oracle.size(), 10u);
}

} // namespace

namespace {

TEST_F(ModelMarkers, OddIdsAndPositionsGetTheRulesResults) {
    // Ids of 0 and below, a marker without body or position, coordinates that are not finite.
    TempMarker* zero = make(0);
    model.addMarker(zero, KtNullable<float>(1.0f));
    TempMarker* negative = make(3);
    negative->setScaleId(-3);
    model.addMarker(negative);
    TempMarker* unplaced = make(2);
    unplaced->setScaleId(999);
    SetMarkerFirstFieldId(*unplaced, 999);
    model.addMarker(unplaced);
    TempMarker* wild = make(3);
    wild->setScaleId(5);
    wild->setBody(body(2));
    wild->setLocalPosition(KtPoint(std::numeric_limits<float>::infinity(), 1, 1));
    model.addMarker(wild);
    EXPECT_EQ(wild->localPosition.x, 0.0f);
    model.moveMarker(wild, KtPoint(std::numeric_limits<float>::quiet_NaN(), 2, 2));
    EXPECT_EQ(wild->localPosition.x, 0.0f);
    model.rebindMarker(unplaced, body(1));
    EXPECT_EQ(unplaced->body, body(1));
    EXPECT_FALSE(unplaced->positionSet);
    for (TempMarker* m : {zero, negative, unplaced, wild}) {
        EXPECT_FALSE(str(FormatMarkerRow(*m, model)).empty());
        model.removeMarker(m);
        delete m;
    }
    EXPECT_EQ(model.markerCount(), 0);
    // The real marker numbered 0 was never one of the markers REAL_COUNT covers.
    EXPECT_EQ(model.scaleDef().realCount, 0);
}

} // namespace

namespace {

// The processor time of this thread in seconds: time the thread waited for a processor on a
// busy machine does not count.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds to number and add the markers of the kinds, one by one, to an empty model; the
// markers are made beforehand and the model's teardown is not counted.
double secondsToAdd(const std::vector<int>& kinds) {
    std::vector<TempMarker*> made;
    for (int code : kinds)
        made.push_back(newMarkerOfType(code));
    ProbSpecModel model;
    const double start = threadSeconds();
    for (TempMarker* m : made) {
        model.assignNewMarkerIds(m);
        model.addMarker(m);
    }
    const double end = threadSeconds();
    EXPECT_EQ(model.markerCount(), int(kinds.size()));
    return end - start;
}

// How the kinds of the markers come, and how many times the time four times the markers may
// take. In kind order every new marker is numbered after all others, so that nothing is
// renumbered and only the model's own work grows: a walk of the list on every add shows there.
// In random order each new real, Temp or Double marker renumbers the markers of the kinds after
// it, work that grows with the square of the markers by the numbering rules themselves (16
// times for four times the markers, once the renumbering outweighs the rest); the bound allows
// the square with room for the caches of a busy machine, and catches anything growing faster.
struct GrowthCase {
    const char* name;
    bool kindOrder;
    double bound;
};
void PrintTo(const GrowthCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkerAddingGrowth : public ::testing::TestWithParam<GrowthCase> {};

// Adding markers does not walk the list on every add: a model of four times the markers is
// made within the bound of the time (the ids end at 999, so the sizes are 249 and 996), each
// size the best of seven runs taken in turns: a run takes milliseconds, so that one stretch of
// load on a busy machine must not decide a size.
TEST_P(MarkerAddingGrowth, FourTimesTheMarkersWithinTheBound) {
    const GrowthCase& c = GetParam();
    std::mt19937 random(7);
    std::vector<int> large(996);
    for (int& code : large)
        code = int(random() % 4);
    std::vector<int> small(large.begin(), large.begin() + 249);
    if (c.kindOrder) {
        // Real, Temp, Double, Artificial: the order of the groups.
        const auto rank = [](int code) { return code == 0 ? 0 : code == 3 ? 1 : code + 1; };
        for (std::vector<int>* kinds : {&large, &small})
            std::stable_sort(kinds->begin(), kinds->end(),
                             [&](int a, int b) { return rank(a) < rank(b); });
    }
    double bestSmall = 1e9, bestLarge = 1e9;
    for (int run = 0; run < 7; ++run) {
        bestSmall = std::min(bestSmall, secondsToAdd(small));
        bestLarge = std::min(bestLarge, secondsToAdd(large));
    }
    EXPECT_LT(bestLarge, c.bound * bestSmall) << bestSmall << " s against " << bestLarge << " s";
}

const GrowthCase growthCases[] = {
    {"KindOrder", true, 6.0},
    {"RandomKinds", false, 20.0},
};
INSTANTIATE_TEST_SUITE_P(Orders, MarkerAddingGrowth, ::testing::ValuesIn(growthCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
