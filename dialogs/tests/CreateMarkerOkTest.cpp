// OK in the create-marker dialog over small marker sets: the weight cut to three decimals and
// its bounds, the ID bounds of each kind with their messages, the Double's partner, the new
// Artificial partner by local or global coordinates, the reference body of a Temp marker, and
// a marker edited while it is still in the model checked as if it were out. A refused OK
// changes neither the held marker nor the model and keeps what was typed; OK can follow a
// correction.
#include "DialogTestSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/CreateMarkerDialog.h"
#include "dialogs/DialogWidgets.h"
#include "editor/MarkerTexts.h"

#include "MarkerDialogTestSupport.h"

namespace {

using markertest::near;

enum MarkerSet { NoMarkers, ScaleIdGaps, RealOnly, Mixed };

// NoMarkers; ScaleIdGaps: Scale IDs 1, 2 and 4 (Real, Temp, Double); RealOnly: Real 1 to 5;
// Mixed: Real 1 to 3, Double 4 and 5, Artificial 6 and 7 (First Field IDs) and a Temp marker.
void populate(markertest::MarkerModel& m, MarkerSet set) {
    switch (set) {
    case NoMarkers:
        break;
    case ScaleIdGaps:
        m.add(0);
        m.add(3);
        // Moving the third marker to Scale ID 4 leaves 3 unused below an ID in use, so the cases
        // can tell "lowest unused" (3) from "highest plus one" (5).
        m.add(1)->setScaleId(4);
        break;
    case RealOnly:
        for (int i = 0; i < 5; ++i)
            m.add(0);
        break;
    case Mixed:
        // The type codes are 0 Real, 1 Double, 2 Artificial and 3 Temp. First Field IDs run on
        // from kind to kind in that order, while a Temp marker has none and reads as 0.
        for (int code : {0, 0, 0, 1, 1, 2, 2, 3})
            m.add(code);
        break;
    }
}

// (type code, Scale ID, First Field ID) of every marker of the model, in list order.
std::vector<std::vector<int>> ids(const ProbSpecModel& model) {
    std::vector<std::vector<int>> out;
    for (TempMarker* t : editortest::listed(model.markers()))
        out.push_back({t->typeCode(), t->scaleId(), MarkerFirstFieldIdOf(*t)});
    return out;
}

// Holds one marker outside the model, as the owner of a create dialog does, and counts accepted
// OKs. A test fills the model, calls hold, types into the fields and calls ok; the returned text
// and `oks` together tell whether the OK was refused.
struct OkFixture : ::testing::Test {
    explicit OkFixture(MotifCreateMarkerDialog::Mode mode = MotifCreateMarkerDialog::CreateMode)
        : dialog(mode) {}
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        KtDefaultMessageList.clear();
        dialog.setModality(0);
        dialog.setUserData(&oks);
        // The counter is reached through the user data set above. The callback also hides the
        // dialog, so a dialog still shown after OK means a refusal, and a test that wants a second
        // accepted OK has to show it again.
        dialog.setOkCallback([](MotifCreateMarkerDialog* d, void* data) {
            ++*static_cast<int*>(data);
            d->hide();
        });
        dialog.create(kwtest::topLevel(), "CreateMarkerDialog");
        dialog.setModel(&m.model);
    }
    void TearDown() override {
        // Only hold sets `held`. A marker under edit belongs to the model and leaves this null, so
        // it is not deleted through the dialog here.
        if (held)
            dialog.deleteMarker();
        held = nullptr;
        // Google Test runs TearDown even when SetUp ended early, so events are worked off only if
        // there is an application.
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }
    // A new marker of the kind on the pelvis at (1, 2, 3), numbered and shown.
    TempMarker* hold(int code) {
        // Fill the model before calling this: the new IDs are taken from the markers in the model
        // at that moment. The marker itself is not added to the model, so it does not count in the
        // ID bounds or in the result of ids.
        held = editortest::newMarkerOfType(code);
        held->setBody(m.body(1));
        held->setLocalPosition(KtPoint(1, 2, 3));
        m.model.assignNewMarkerIds(held);
        dialog.setMarker(held, {});
        dialog.show();
        kwtest::waitIdle();
        return held;
    }
    void type(Widget field, const char* text) { dialogtest::setFieldText(field, text); }
    // Presses OK and answers the boxes; their texts joined.
    std::string ok() {
        // The deadline and the answerer must exist before the press. XtCallCallbacks returns only
        // when the button's callbacks have, and a box that waits for its answer inside them is
        // closed by the answerer's timer. The result is empty when no box was answered; several
        // texts are joined with " | ", so comparing with a single message also proves that there
        // was only one.
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        dialogtest::press(dialog.okButton());
        kwtest::waitIdle();
        return boxes.joined();
    }

    // Declared before the dialog and so destroyed after it, because the dialog is given a pointer
    // to this model.
    markertest::MarkerModel m;
    MotifCreateMarkerDialog dialog;
    TempMarker* held = nullptr; // the dialog's, deleted through it
    int oks = 0;
};

// One OK on a new marker. The ID and weight are raw field texts, so they may be empty or
// unreadable; `stored` is read only for accepted rows, and refused ones leave it out.
struct OkCase {
    const char* label;
    MarkerSet set;
    int kind;
    const char* id;
    const char* weight;
    const char* message; // empty: accepted
    float stored = 0;    // the weight taken
};

// Google Test finds this by argument lookup and prints the label for a failed case instead of the
// bytes of the struct.
void PrintTo(const OkCase& c, std::ostream* os) {
    *os << c.label;
}

class OkCases : public OkFixture, public ::testing::WithParamInterface<OkCase> {};

TEST_P(OkCases, acceptOrRefuseWithTheirMessage) {
    const OkCase& c = GetParam();
    populate(m, c.set);
    TempMarker* marker = hold(c.kind);
    // A Double without a chosen partner is refused, which would hide the ID message under test, so
    // the first item is taken. List positions count from 1.
    if (c.kind == 1 && dialog.doublePartnersComboBox().itemCount() > 0)
        dialog.doublePartnersComboBox().selectPosition(1, false);
    type(dialog.scaleTextField(), c.id);
    type(dialog.weightTextField(), c.weight);
    // Differs from the x of 1 given by hold, so an accepted OK visibly stores it and a refused one
    // visibly does not.
    type(dialog.coordinateField(0), "-7.5");
    // A separate copy to compare with after the OK, since the dialog writes into the held marker
    // itself.
    std::unique_ptr<TempMarker> before(CloneMarker(*marker));
    const std::vector<std::vector<int>> modelBefore = ids(m.model);

    const std::string shown = ok();
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(ids(m.model), modelBefore) << "the dialog never changes the model";
    if (*c.message) {
        EXPECT_EQ(oks, 0);
        EXPECT_TRUE(dialog.isShown());
        EXPECT_TRUE(*marker == *before);
        EXPECT_EQ(MarkerFirstFieldIdOf(*marker), MarkerFirstFieldIdOf(*before));
        // Matters for the refused Double rows: a partner was chosen in the list, yet the marker
        // must not be paired when its ID fails.
        EXPECT_EQ(MarkerPairOf(*marker), nullptr);
        EXPECT_EQ(dialogtest::fieldText(dialog.scaleTextField()), c.id);
        EXPECT_EQ(dialogtest::fieldText(dialog.weightTextField()), c.weight);
        EXPECT_EQ(dialogtest::fieldText(dialog.coordinateField(0)), "-7.5");
        EXPECT_FALSE(KtDefaultMessageList.hasMessages());
        return;
    }
    EXPECT_EQ(oks, 1);
    // Reached only by accepted rows, whose ID text is a number. Above the return, texts such as
    // "one" or "" would make stoi throw.
    const int id = std::stoi(c.id);
    EXPECT_EQ(marker->scaleId(), id);
    // A fixed marker carries the typed number both as Scale ID and as First Field ID; a Temp
    // marker takes it as Scale ID only.
    EXPECT_EQ(MarkerFirstFieldIdOf(*marker), marker->isFixed() ? id : 0);
    EXPECT_FLOAT_EQ(marker->weight, c.stored);
    // Only x was typed; y and z are still 2 and 3 from hold, read back from their fields.
    EXPECT_TRUE(near(marker->localPosition, KtPoint(-7.5f, 2, 3)));
    EXPECT_EQ(marker->body, m.body(1));
}

// In Mixed the next free IDs are 4 for Real, 6 for Double and 8 for Artificial, so the ranges are
// 1 to 4, 4 to 6 and 6 to 8, sharing their ends. When both bounds coincide the message names one
// value, and its two blanks are compared as they stand. For the weight, 2.0009 is stored as 2.000,
// but -0.0001 is refused although cutting it first would give zero: the sign counts before the
// cut.
const OkCase okCases[] = {
    // Temp: up to the lowest unused Scale ID.
    {"NoMarkersTempTakesOne", NoMarkers, 3, "1", "2", "", 2},
    {"NoMarkersTempRefusesTwo", NoMarkers, 3, "2", "2", "The ID must be  equal to 1"},
    {"GapsTempTakesThree", ScaleIdGaps, 3, "3", "2", "", 2},
    {"GapsTempTakesOne", ScaleIdGaps, 3, "1", "2", "", 2},
    {"GapsTempRefusesFour", ScaleIdGaps, 3, "4", "2", "The ID must be less than or equal to 3"},
    // Real: 1 to the next free First Field ID.
    {"NoMarkersRealTakesOne", NoMarkers, 0, "1", "2", "", 2},
    {"NoMarkersRealRefusesTwo", NoMarkers, 0, "2", "2", "The ID must be  equal to 1"},
    {"RealOnlyRealTakesSix", RealOnly, 0, "6", "2", "", 2},
    {"RealOnlyRealTakesOne", RealOnly, 0, "1", "2", "", 2},
    {"RealOnlyRealRefusesSeven", RealOnly, 0, "7", "2", "The ID must be less than or equal to 6"},
    // Double: from the next free Real to the next free Double.
    {"RealOnlyDoubleTakesSix", RealOnly, 1, "6", "2", "", 2},
    {"RealOnlyDoubleRefusesSeven", RealOnly, 1, "7", "2", "The ID must be  equal to 6"},
    {"RealOnlyDoubleRefusesFive", RealOnly, 1, "5", "2", "The ID must be  equal to 6"},
    {"MixedDoubleTakesFour", Mixed, 1, "4", "2", "", 2},
    {"MixedDoubleRefusesThree", Mixed, 1, "3", "2", "The ID must be greater than or equal to 4"},
    {"MixedDoubleRefusesSeven", Mixed, 1, "7", "2", "The ID must be less than or equal to 6"},
    {"MixedRealRefusesFive", Mixed, 0, "5", "2", "The ID must be less than or equal to 4"},
    // Artificial: from the next free Double to the next free Artificial.
    {"MixedArtificialTakesEight", Mixed, 2, "8", "2", "", 2},
    {"MixedArtificialRefusesFive", Mixed, 2, "5", "2",
     "The ID must be greater than or equal to 6"},
    {"MixedArtificialRefusesNine", Mixed, 2, "9", "2", "The ID must be less than or equal to 8"},
    {"RealOnlyArtificialTakesSix", RealOnly, 2, "6", "2", "", 2},
    // The field reader's own messages.
    {"IdZero", NoMarkers, 3, "0", "2", "The valid range for ID is 1 - 999."},
    {"IdAboveTheCeiling", NoMarkers, 0, "1000", "2", "The valid range for ID is 1 - 999."},
    {"IdNegative", RealOnly, 0, "-3", "2", "The valid range for ID is 1 - 999."},
    {"IdUnreadable", NoMarkers, 0, "one", "2", "Invalid input for ID."},
    {"IdEmpty", NoMarkers, 0, "", "2", "No value entered for ID."},
    // The weight, cut to three decimals.
    {"WeightCut", NoMarkers, 0, "1", "2.0009", "", 2.0f},
    {"WeightZero", NoMarkers, 3, "1", "0", "", 0.0f},
    {"WeightCeiling", NoMarkers, 0, "1", "999.999", "", 999.999f},
    {"WeightJustNegative", NoMarkers, 0, "1", "-0.0001",
     "Weight must be greater than or equal to 0.000"},
    {"WeightAboveTheCeiling", NoMarkers, 0, "1", "1000",
     "Weight must be less than or equal to 999.999"},
    {"WeightHugeNegative", NoMarkers, 0, "1", "-1e30",
     "Weight must be greater than or equal to 0.000"},
    // The weight is read first.
    {"WeightBeforeId", NoMarkers, 0, "0", "x", "Invalid input for Weight."},
};

// The labels become test names, so each must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(MarkerSets, OkCases, ::testing::ValuesIn(okCases),
                         [](const ::testing::TestParamInfo<OkCase>& info) {
                             return std::string(info.param.label);
                         });

// A zero typed with a sign is stored as 0: the lists would show "-0.00" and the files
// "-0.000" otherwise.
class SignedZero : public OkFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(SignedZero, isStoredWithoutItsSign) {
    TempMarker* marker = hold(0);
    type(dialog.weightTextField(), GetParam());
    for (int axis = 0; axis < 3; ++axis)
        type(dialog.coordinateField(axis), GetParam());
    EXPECT_EQ(ok(), "");
    ASSERT_EQ(oks, 1);
    EXPECT_EQ(marker->weight, 0.0f);
    // Negative zero compares equal to 0, so the comparison above passes with either sign; only
    // signbit tells them apart.
    EXPECT_FALSE(std::signbit(marker->weight));
    EXPECT_FALSE(std::signbit(marker->localPosition.x));
    EXPECT_FALSE(std::signbit(marker->localPosition.y));
    EXPECT_FALSE(std::signbit(marker->localPosition.z));
}

INSTANTIATE_TEST_SUITE_P(Texts, SignedZero, ::testing::Values("-0", "-0.000", "-0e7"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The typed texts hold characters that a test name may not contain,
                             // so names go by index and must follow the order of the values above.
                             return std::string(info.index == 0   ? "minusZero"
                                                : info.index == 1 ? "minusZeroWithDecimals"
                                                                  : "minusZeroWithExponent");
                         });

// Five Real markers allow 1 to 6, so 9 is refused. The 2 is accepted although a Real marker in the
// model already has it: the bounds decide, not whether the number is taken.
TEST_F(OkFixture, okCanFollowACorrection) {
    populate(m, RealOnly);
    TempMarker* marker = hold(0);
    type(dialog.scaleTextField(), "9");
    EXPECT_EQ(ok(), "The ID must be less than or equal to 6");
    type(dialog.scaleTextField(), "2");
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(MarkerFirstFieldIdOf(*marker), 2);
}

// Y and Z are both bad, yet each OK reports one field, in axis order. The position stays (1, 2, 3)
// even after Y is corrected to 4, because nothing is stored until every field reads well.
TEST_F(OkFixture, theFirstBadCoordinateIsTheOneReported) {
    TempMarker* marker = hold(3);
    type(dialog.coordinateField(1), "up");
    type(dialog.coordinateField(2), "");
    EXPECT_EQ(ok(), "Invalid input for Y Coordinate.");
    type(dialog.coordinateField(1), "4");
    EXPECT_EQ(ok(), "No value entered for Z Coordinate.");
    EXPECT_TRUE(near(marker->localPosition, KtPoint(1, 2, 3)));
    EXPECT_EQ(oks, 0);
}

TEST_F(OkFixture, aDoubleNeedsAPartnerFromTheList) {
    TempMarker* real = m.add(0);
    TempMarker* dbl = hold(1);
    std::string shown = ok();
    // Searched for rather than compared whole, so other text in the message dialog does not
    // matter.
    EXPECT_NE(shown.find("You must choose a marker from the list."), std::string::npos) << shown;
    EXPECT_EQ(oks, 0);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    dialog.doublePartnersComboBox().selectClosure(real, false);
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(MarkerPairOf(*dbl), real);
    // The link goes one way: the Double points at its Real partner, and the Real marker is not
    // changed.
    EXPECT_EQ(MarkerPairOf(*real), nullptr);
}

TEST_F(OkFixture, aPartnerThatLeftTheModelMeanwhileIsRefused) {
    m.add(0);
    TempMarker* gone = m.add(0);
    TempMarker* dbl = hold(1);
    dialog.doublePartnersComboBox().selectClosure(gone, false);
    // The combo box now holds a pointer to a deleted marker. OK may compare it with the markers of
    // the model but must not read through it.
    m.model.removeMarker(gone);
    delete gone;
    type(dialog.scaleTextField(), "2"); // the one Real marker left moves the bounds
    std::string shown = ok();
    EXPECT_NE(shown.find("You must choose a marker from the list."), std::string::npos) << shown;
    // The refusal also refills the list, so the marker that left can no longer be chosen.
    EXPECT_EQ(dialog.doublePartnersComboBox().itemCount(), 1);
    EXPECT_EQ(MarkerPairOf(*dbl), nullptr);
    EXPECT_EQ(oks, 0);
}

struct PartnerCase {
    const char* label;
    bool local;
    bool onThigh;
};

void PrintTo(const PartnerCase& c, std::ostream* os) {
    *os << c.label;
}

class ArtificialPartner : public OkFixture, public ::testing::WithParamInterface<PartnerCase> {};

TEST_P(ArtificialPartner, isMadeOnTheChosenBodyByLocalOrGlobalCoordinates) {
    const PartnerCase& c = GetParam();
    populate(m, Mixed);
    TempMarker* art = hold(2);
    // Rows with `local` false leave the menu alone, so they also show that global coordinates are
    // the initial choice.
    if (c.local)
        ShowInOptionMenu(dialog.useMenu(), dialog.localCoordsItem());
    if (c.onThigh)
        dialog.artificialBodiesComboBox().selectClosure(m.body(2), false);
    EXPECT_EQ(ok(), "");
    ASSERT_EQ(oks, 1);
    TempMarker* partner = MarkerPairOf(*art);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->typeCode(), 2);
    EXPECT_EQ(MarkerPairOf(*partner), nullptr) << "the owners pair the copies";
    EXPECT_EQ(partner->body, c.onThigh ? m.body(2) : nullptr);
    // Local coordinates repeat the numbers in the partner's own body frame; global ones keep the
    // point in space, whatever body the partner is on.
    if (c.local)
        EXPECT_TRUE(near(partner->localPosition, art->localPosition));
    else
        EXPECT_TRUE(near(partner->worldPosition(), art->worldPosition()))
            << partner->worldPosition() << " " << art->worldPosition();
    // Numbered as the next Artificial marker of the model.
    EXPECT_EQ(MarkerFirstFieldIdOf(*partner), 8);
    // Mixed has eight markers, seven of them with a First Field ID, so the next numbers are 9 and
    // 8. The held marker is outside the model and is not counted.
    EXPECT_EQ(partner->scaleId(), 9);
}

const PartnerCase partnerCases[] = {
    {"LocalOnTheThigh", true, true},
    {"GlobalOnTheThigh", false, true},
    {"GlobalWithNoBody", false, false},
};

INSTANTIATE_TEST_SUITE_P(Coordinates, ArtificialPartner, ::testing::ValuesIn(partnerCases),
                         [](const ::testing::TestParamInfo<PartnerCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(OkFixture, aSecondOkReplacesThePartnerTheFirstMade) {
    TempMarker* art = hold(2);
    EXPECT_EQ(ok(), "");
    TempMarker* first = MarkerPairOf(*art);
    ASSERT_NE(first, nullptr);
    dialog.show();
    kwtest::waitIdle();
    EXPECT_EQ(ok(), "");
    // Compared with null only: the first partner may be deleted by now, and the new one could have
    // been given the same address.
    EXPECT_NE(MarkerPairOf(*art), nullptr);
    EXPECT_EQ(oks, 2);
    // The sanitizer build reports the first partner if it leaked.
}

TEST_F(OkFixture, aTempMarkerTakesTheChosenReferenceBodyOrNone) {
    TempMarker* temp = hold(3);
    dialog.bodiesComboBox().selectClosure(m.body(2), false);
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(temp->referenceBody, m.body(2));
    EXPECT_EQ(temp->body, m.body(1));

    dialog.setMarker(temp, {});
    // Cleared after setMarker and before show, so a show that chose the old reference body again
    // would fail the null check below.
    UnselectComboBox(dialog.bodiesComboBox());
    dialog.show();
    kwtest::waitIdle();
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(temp->referenceBody, nullptr);
    EXPECT_EQ(oks, 2);
}

TEST_F(OkFixture, aBodyThatLeftTheProblemDefinitionMeanwhileIsRefused) {
    TempMarker* temp = hold(3);
    dialog.bodiesComboBox().selectClosure(m.body(2), false);
    m.model.removeBodyFromProbDef(m.body(2));
    EXPECT_EQ(ok(), "The chosen body is no longer in the problem definition.");
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(temp->referenceBody, m.body(1));
    // The refusal rebuilt the list without the lost body and dropped the choice, so the next OK
    // passes with no reference body. Until then the marker keeps the pelvis it had.
    EXPECT_EQ(dialog.bodiesComboBox().itemCount(), 1);
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(temp->referenceBody, nullptr);
}

TEST_F(OkFixture, aNewMarkerWhoseBodyLeftTheProblemDefinitionMeanwhileIsRefused) {
    TempMarker* marker = hold(0);
    m.model.removeBodyFromProbDef(m.body(1));
    // Makes sure that the removal took effect; otherwise the OK below would have no reason to be
    // refused.
    ASSERT_FALSE(m.model.isBodyInProbDef(m.body(1)));
    EXPECT_EQ(ok(), "The marker's body is no longer in the problem definition.");
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(dialog.isShown()) << "Cancel is left";
    EXPECT_EQ(marker->body, m.body(1));
}

TEST_F(OkFixture, aModalRunChecksToo) {
    hold(0);
    dialog.setOkCallback(nullptr);
    type(dialog.scaleTextField(), "5");
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    // runModal does not return until the dialog is answered, so the presses come from timers. The
    // first sends 5 with only 1 allowed; the second is set up after that press and leaves time for
    // the box to be answered, then corrects the ID.
    kwtest::after(100, [this] {
        dialogtest::press(dialog.okButton());
        kwtest::after(500, [this] {
            dialogtest::setFieldText(dialog.scaleTextField(), "1");
            dialogtest::press(dialog.okButton());
        });
    });
    EXPECT_EQ(dialog.runModal(), KwResultOk);
    EXPECT_EQ(boxes.joined(), "The ID must be  equal to 1");
    EXPECT_EQ(held->scaleId(), 1);
    // With no OK callback set, nothing has hidden the dialog.
    dialog.hide();
}

// ---- Edit mode: the marker stays in the model while the dialog is open ----

struct EditOkFixture : OkFixture {
    EditOkFixture() : OkFixture(MotifCreateMarkerDialog::EditMode) {}
    // Passes the marker's weight as seen by the model, where hold passes an empty value, and
    // leaves `held` null because the marker stays the model's.
    void edit(TempMarker* marker) {
        dialog.setMarker(marker, MarkerWeight(*marker, m.model));
        dialog.show();
        kwtest::waitIdle();
    }
};

TEST_F(EditOkFixture, theEditedMarkerIsCheckedAsIfItWereOut) {
    populate(m, RealOnly);
    TempMarker* third = editortest::listed(m.model.markers())[2];
    edit(third);
    // The other four close up to 1 to 4: the edited marker may take 1 to 5.
    type(dialog.scaleTextField(), "6");
    // Counting the edited marker among the five would put the bound at 6 and let this through.
    EXPECT_EQ(ok(), "The ID must be less than or equal to 5");
    type(dialog.scaleTextField(), "5");
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(MarkerFirstFieldIdOf(*third), 5);
    EXPECT_EQ(m.model.markerCount(), 5);
}

TEST_F(EditOkFixture, anEditedTempMarkerSeesTheScaleIdsClosedUp) {
    for (int i = 0; i < 3; ++i)
        m.add(3);
    TempMarker* second = editortest::listed(m.model.markers())[1];
    edit(second);
    // With the second marker out, the Scale IDs 1 and 3 close up to 1 and 2, so 3 is the highest
    // allowed. Left as they were, the lowest unused would be 2 and the 3 typed below would be
    // refused.
    type(dialog.scaleTextField(), "4");
    EXPECT_EQ(ok(), "The ID must be less than or equal to 3");
    type(dialog.scaleTextField(), "3");
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(second->scaleId(), 3);
}

TEST_F(EditOkFixture, editingAnArtificialMarkerKeepsItsPartner) {
    TempMarker* a = m.add(2);
    TempMarker* b = m.add(2);
    // Both directions are set by hand, as the dialog pairs only from the marker it holds. In
    // create mode an OK makes a new partner for an Artificial marker; here the frame for it is
    // insensitive and the existing pair must survive.
    SetMarkerPair(*a, b);
    SetMarkerPair(*b, a);
    edit(a);
    EXPECT_FALSE(XtIsSensitive(dialog.artificialFrame()));
    type(dialog.weightTextField(), "7.5");
    EXPECT_EQ(ok(), "");
    EXPECT_EQ(MarkerPairOf(*a), b);
    EXPECT_EQ(MarkerPairOf(*b), a);
    EXPECT_FLOAT_EQ(a->weight, 7.5f);
    EXPECT_EQ(m.model.markerCount(), 2);
}

} // namespace
