// Making a new marker and adding it: the kind, body and place, the ids the model gives it, a
// Temp marker's reference body and weight, an artificial marker's partner under ids of its own,
// and, when no id is left, the message on the caller's list with nothing made or added.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor/MarkerMaking.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "EditorTestSupport.h"

using namespace editortest;

namespace {

// One row per marker, as plain ints, so that a whole marker list can be compared in one EXPECT_EQ
// and a failure prints every id.
typedef std::vector<std::vector<int>> Ids;

// Compared as whole text, so a rewording of the message has to be made here as well.
const char* const kFirstFieldMessage =
    "Cannot create a new marker because a marker's First Field ID cannot be greater than 999.";
const char* const kScaleMessage =
    "Cannot create a new marker because a marker's Scale ID cannot be greater than 999.";

// The tolerance is absolute and holds for each coordinate by itself. It takes up the float
// rounding of a point that goes into a turned body's frame and back.
bool near(const KtPoint& a, const KtPoint& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f &&
           std::fabs(a.z - b.z) < 1e-4f;
}

// A root, "Pelvis" (1, in the problem definition) and "Thigh" (2, below Pelvis, turned), with
// one Real and one Temp marker on Pelvis.
class MarkerMaking : public ::testing::Test {
protected:
    // The default message list is shared by the whole process, so it is emptied on both sides of a
    // test. The scene model goes in before the first body(), which looks bodies up there. The Real
    // marker gets Scale ID 1 and First Field ID 1, the Temp marker Scale ID 2 and First Field ID
    // 0: Scale IDs run through both kinds, while a Temp marker uses up no First Field ID.
    void SetUp() override {
        KtDefaultMessageList.clear();
        model.adoptSceneModel(makeScene({{0, -1, "ReferenceSystemZero", KtCoordSystem()},
                                         {1, 0, "Pelvis", translated(1, 2, 3)},
                                         {2, 1, "Thigh", turnedZ(0.5f, 0, -4, 0)}}));
        model.addBodyToProbDef(body(1));
        model.addBodyToProbDef(body(2));
        for (int kind : {kRealMarker, kTempMarker}) {
            TempMarker* m = newMarkerOfType(kind);
            m->setBody(body(1));
            m->setLocalPosition(KtPoint(0, 0, 0));
            model.assignNewMarkerIds(m);
            model.addMarker(m);
        }
    }
    void TearDown() override { KtDefaultMessageList.clear(); }
    KagBody* body(int id) { return model.sceneModel()->body(id); }
    // (type code, Scale ID, First Field ID) of every listed marker, in list order.
    Ids ids() const {
        Ids out;
        for (TempMarker* m : listed(model.markers()))
            out.push_back({m->typeCode(), m->scaleId(), MarkerFirstFieldIdOf(*m)});
        return out;
    }
    // Real markers until the First Field IDs up to `highest` are held.
    void fillRealsUpTo(int highest) {
        // Real markers already listed count towards `highest`, so SetUp's one is included:
        // fillRealsUpTo(997) adds 996. Double and Artificial markers are not counted, though they
        // hold First Field IDs too.
        int reals = 0;
        for (TempMarker* m : listed(model.markers()))
            reals += m->typeCode() == kRealMarker;
        for (; reals < highest; ++reals) {
            TempMarker* m = new RealMarker;
            model.assignNewMarkerIds(m);
            model.addMarker(m);
        }
    }

    ProbSpecModel model;
};

struct MakeCase {
    const char* name;
    int kind;
    // When false, place.world stays unset and the marker is expected at its body's own origin.
    bool atWorldPoint;
    KtNullable<float> tempWeight;
    // What the made marker carries.
    int scaleId;
    // 0 for a Temp marker. For the other kinds it falls behind the Scale ID by the Temp markers
    // numbered before them: the Double gets Scale ID 3 but First Field ID 2.
    int firstFieldId;
    float weight;
};

// GoogleTest finds this overload through the argument's type and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that is already a ::testing::Test;
// TestWithParam would bring in a second Test base.
class MakeByKind : public MarkerMaking, public ::testing::WithParamInterface<MakeCase> {};

TEST_P(MakeByKind, givesTheMarkerItsBodyPlaceAndTheNextIdsOfItsKind) {
    const MakeCase& c = GetParam();
    const Ids before = ids();
    // Thigh is both moved and turned, so a world point stored unconverted as the local position
    // would fail the check below.
    const KtPoint world(2, -1, 5);
    NewMarkerPlace place;
    place.body = body(2);
    if (c.atWorldPoint)
        place.world = world;
    place.tempWeight = c.tempWeight;
    KtMessageList messages;
    std::unique_ptr<TempMarker> made = MakeNewMarker(model, c.kind, place, &messages);
    ASSERT_NE(made, nullptr) << testsupport::messages(messages);
    EXPECT_FALSE(messages.hasMessages());
    EXPECT_EQ(made->typeCode(), c.kind);
    EXPECT_EQ(made->body, body(2));
    EXPECT_EQ(made->referenceBody, body(2));
    EXPECT_TRUE(made->positionSet);
    EXPECT_TRUE(c.atWorldPoint ? near(made->worldPosition(), world)
                               : near(made->localPosition, KtPoint(0, 0, 0)));
    // The ids are those the marker will have once added, even if a listed marker still holds one.
    // A new Real gets Scale ID 2 while the Temp marker has it; adding the Real later moves the
    // Temp to 3.
    EXPECT_EQ(made->scaleId(), c.scaleId);
    EXPECT_EQ(MarkerFirstFieldIdOf(*made), c.firstFieldId);
    EXPECT_FLOAT_EQ(made->weight, c.weight);
    EXPECT_EQ(MarkerPairOf(*made), nullptr) << "an artificial marker's partner is made later";
    EXPECT_EQ(ids(), before) << "making adds nothing";
}

// The model holds Real 1 (Scale ID 1) and Temp (Scale ID 2).
const MakeCase makeCases[] = {
    {"realAtTheOrigin", kRealMarker, false, {}, 2, 2, 2.0f},
    {"doubleAtAPoint", kDoubleMarker, true, {}, 3, 2, 2.0f},
    {"artificialAtAPoint", kArtificialMarker, true, {}, 3, 2, 2.0f},
    {"tempAtTheOrigin", kTempMarker, false, {}, 3, 0, 2.0f},
    {"placedTempTakesItsWeight", kTempMarker, true, kPlacedTempMarkerWeight, 3, 0, 10.0f},
    {"aRealMarkerIgnoresTheTempWeight", kRealMarker, true, kPlacedTempMarkerWeight, 2, 2, 2.0f},
};
INSTANTIATE_TEST_SUITE_P(Kinds, MakeByKind, ::testing::ValuesIn(makeCases),
                         [](const ::testing::TestParamInfo<MakeCase>& i) {
                             // The name becomes part of the test's name, so case names must be
                             // unique and made of letters, digits and underscores.
                             return std::string(i.param.name);
                         });

struct ExhaustedCase {
    const char* name;
    int kind;
    const char* message;
};

void PrintTo(const ExhaustedCase& c, std::ostream* os) { *os << c.name; }

class NoIdLeft : public MarkerMaking, public ::testing::WithParamInterface<ExhaustedCase> {};

TEST_P(NoIdLeft, makesNothingAndPutsTheMessageOnTheCallersList) {
    // 999 Reals use up the First Field IDs, and with the Temp marker there are 1000 markers, so
    // the Scale IDs are used up too. The kinds that need both are expected to report the First
    // Field ID alone; a Temp marker needs no such ID and reports the Scale ID.
    fillRealsUpTo(999);
    const Ids before = ids();
    // Put there first so that both a message added to the default list and a clearing of that list
    // would show.
    KtReportWarning("an earlier warning");
    NewMarkerPlace place;
    place.body = body(1);
    KtMessageList messages;
    EXPECT_EQ(MakeNewMarker(model, GetParam().kind, place, &messages), nullptr);
    EXPECT_EQ(testsupport::takeMessages(messages),
              std::vector<std::string>{GetParam().message});
    EXPECT_EQ(testsupport::takeMessages(), std::vector<std::string>{"an earlier warning"})
        << "the default list is as it was";
    EXPECT_EQ(ids(), before);

    // Without a list of its own the caller finds the message on the default list.
    EXPECT_EQ(MakeNewMarker(model, GetParam().kind, place), nullptr);
    // The earlier warning was taken off the list above, so the new message stands alone.
    EXPECT_EQ(testsupport::takeMessages(), std::vector<std::string>{GetParam().message});
}

const ExhaustedCase exhaustedCases[] = {
    {"real", kRealMarker, kFirstFieldMessage},
    {"double", kDoubleMarker, kFirstFieldMessage},
    {"artificial", kArtificialMarker, kFirstFieldMessage},
    {"temp", kTempMarker, kScaleMessage},
};
INSTANTIATE_TEST_SUITE_P(Kinds, NoIdLeft, ::testing::ValuesIn(exhaustedCases),
                         [](const ::testing::TestParamInfo<ExhaustedCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- Adding ----

// An artificial marker made for adding, with a partner of its own when asked.
std::unique_ptr<TempMarker> artificial(const ProbSpecModel& model, KagBody* on, bool partnered) {
    NewMarkerPlace place;
    place.body = on;
    std::unique_ptr<TempMarker> made = MakeNewMarker(model, kArtificialMarker, place);
    // With no id left `made` is null, and no partner may be created that nobody would own. The
    // link goes one way here; the partner's link back is expected from AddNewMarker.
    if (made && partnered)
        SetMarkerPair(*made, new ArtificialMarker);
    return made;
}

TEST_F(MarkerMaking, anArtificialMarkerGoesInWithItsPartnerUnderIdsOfItsOwn) {
    std::unique_ptr<TempMarker> made = artificial(model, body(2), true);
    ASSERT_NE(made, nullptr);
    // Both pointers are taken before the move, which leaves `made` empty. They stay usable because
    // the model keeps the markers.
    TempMarker* first = made.get();
    TempMarker* partner = MarkerPairOf(*first);
    std::vector<std::string> calls;
    // AddNewMarker changes the model through these two callbacks, so `add` has to call addMarker
    // itself or the ids below would not change.
    MarkerInsertion through;
    through.add = [&](TempMarker* m, const KtNullable<float>& weight) {
        calls.push_back(m == first ? "add first" : m == partner ? "add partner" : "add other");
        EXPECT_EQ(weight, KtNullable<float>(3.5f));
        model.addMarker(m, weight);
    };
    through.remove = [&](TempMarker*) { calls.push_back("remove"); };
    EXPECT_TRUE(AddNewMarker(model, std::move(made), 3.5f, nullptr, through));
    EXPECT_EQ(calls, (std::vector<std::string>{"add first", "add partner"}));
    // The first marker takes Scale ID 3 and First Field ID 2. Its partner is numbered with that
    // one already listed and gets 4 and 3, which is why the order of the calls matters.
    EXPECT_EQ(ids(), (Ids{{0, 1, 1}, {3, 2, 0}, {2, 3, 2}, {2, 4, 3}}));
    EXPECT_EQ(MarkerPairOf(*first), partner);
    EXPECT_EQ(MarkerPairOf(*partner), first);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(MarkerMaking, withoutAnIdForThePartnerNeitherMarkerStays) {
    // One Scale ID is left beside the Real and Temp markers: the marker takes it, its partner
    // finds none.
    fillRealsUpTo(997);
    std::unique_ptr<TempMarker> made = artificial(model, body(2), true);
    ASSERT_NE(made, nullptr);
    // 997 Reals and the Temp marker hold Scale IDs 1 to 998. First Field ID 999 is still free for
    // the partner, so it is the Scale ID that runs out.
    ASSERT_EQ(made->scaleId(), 999);
    TempMarker* first = made.get();
    const Ids before = ids();
    std::vector<std::string> calls;
    MarkerInsertion through;
    through.add = [&](TempMarker* m, const KtNullable<float>& weight) {
        calls.push_back(m == first ? "add first" : "add other");
        model.addMarker(m, weight);
    };
    through.remove = [&](TempMarker* m) {
        calls.push_back(m == first ? "remove first" : "remove other");
        // This takes the marker out of the model, which then no longer owns it; it is not deleted
        // here.
        model.removeMarker(m);
    };
    KtMessageList messages;
    // The sanitizer build checks that both markers are freed.
    EXPECT_FALSE(AddNewMarker(model, std::move(made), {}, &messages, through));
    // The partner fails before it reaches `add`, so the first marker is the one thing to undo.
    EXPECT_EQ(calls, (std::vector<std::string>{"add first", "remove first"}));
    EXPECT_EQ(testsupport::takeMessages(messages), std::vector<std::string>{kScaleMessage});
    EXPECT_EQ(ids(), before) << "the model is as before";
}

struct AddCase {
    const char* name;
    int kind;
    // The whole list after adding, which also shows the move of the Temp marker from Scale ID 2 to
    // 3 when a Real goes in before it.
    Ids after;
    bool weightOverride; // the weight became the Real marker's override
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddByKind : public MarkerMaking, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddByKind, putsTheMarkerAloneIntoTheModelWithItsWeight) {
    NewMarkerPlace place;
    place.body = body(2);
    std::unique_ptr<TempMarker> made = MakeNewMarker(model, GetParam().kind, place);
    ASSERT_NE(made, nullptr);
    TempMarker* marker = made.get();
    EXPECT_TRUE(AddNewMarker(model, std::move(made), 4.0f));
    EXPECT_EQ(ids(), GetParam().after);
    // The override is looked up by Scale ID, so the id is read after the marker is in the model.
    EXPECT_EQ(model.realWeightOverride(marker->scaleId()),
              GetParam().weightOverride ? KtNullable<float>(4.0f) : KtNullable<float>());
}

const AddCase addCases[] = {
    {"real", kRealMarker, {{0, 1, 1}, {0, 2, 2}, {3, 3, 0}}, true},
    {"double", kDoubleMarker, {{0, 1, 1}, {3, 2, 0}, {1, 3, 2}}, false},
    {"artificialWithoutPartner", kArtificialMarker, {{0, 1, 1}, {3, 2, 0}, {2, 3, 2}}, false},
    {"temp", kTempMarker, {{0, 1, 1}, {3, 2, 0}, {3, 3, 0}}, false},
};
INSTANTIATE_TEST_SUITE_P(Kinds, AddByKind, ::testing::ValuesIn(addCases),
                         [](const ::testing::TestParamInfo<AddCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(MarkerMaking, aPartnerGivenLaterGetsIdsOfItsOwnOrStaysOut) {
    std::unique_ptr<TempMarker> made = artificial(model, body(2), false);
    TempMarker* first = made.get();
    ASSERT_TRUE(AddNewMarker(model, std::move(made), {}));
    TempMarker* partner = new ArtificialMarker;
    // AddPartnerMarker is not handed the first marker, so the test links the two both ways
    // beforehand.
    SetMarkerPair(*first, partner);
    SetMarkerPair(*partner, first);
    EXPECT_TRUE(AddPartnerMarker(model, std::unique_ptr<TempMarker>(partner)));
    EXPECT_EQ(ids(), (Ids{{0, 1, 1}, {3, 2, 0}, {2, 3, 2}, {2, 4, 3}}));

    // The two Artificial markers hold First Field IDs besides the 999 Reals, so none is left for
    // another marker.
    fillRealsUpTo(999);
    const Ids before = ids();
    KtMessageList messages;
    // A Real marker serves as well here, since it too needs a First Field ID. The call takes over
    // the pointer, so a refusal leaves the test nothing to free.
    EXPECT_FALSE(AddPartnerMarker(model, std::make_unique<RealMarker>(), &messages));
    EXPECT_EQ(testsupport::takeMessages(messages),
              std::vector<std::string>{kFirstFieldMessage});
    EXPECT_EQ(ids(), before);
}

} // namespace
