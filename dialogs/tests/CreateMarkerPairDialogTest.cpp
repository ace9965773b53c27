// The marker-pair dialog: its widgets, the partner it makes for each kind, the body list and
// the coordinates menu on every show, the partner placed by world or local coordinates and
// paired on OK, and a partner not handed over deleted on Cancel, window close and a second
// setMarker (the sanitizer build catches a leak or a double delete).
#include "DialogTestSupport.h"

#include <Xm/RowColumn.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/CreateMarkerPairDialog.h"
#include "dialogs/DialogWidgets.h"

#include "MarkerDialogTestSupport.h"

namespace {

using markertest::near;

// Plays the owner of the dialog. The created marker belongs to the test; the partner belongs to
// the dialog until an accepted OK, when the callback moves it into `taken`.
struct PairFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        KtDefaultMessageList.clear();
        dialog.setModality(0);
        dialog.setUserData(this);
        dialog.setOkCallback([](CreateMarkerPairDialog* d, void* data) {
            PairFixture* self = static_cast<PairFixture*>(data);
            ++self->oks;
            // The owner takes the partner.
            self->taken.reset(d->partnerMarker());
            d->hide();
        });
        // Leaves the partner alone: after a cancel the dialog deletes it itself, so taking it here
        // as well would delete it twice.
        dialog.setCancelCallback([](CreateMarkerPairDialog* d, void* data) {
            ++static_cast<PairFixture*>(data)->cancels;
            d->hide();
        });
        dialog.create(kwtest::topLevel(), "CreateMarkerPairDialog");
        dialog.setTitle("Create Marker Pair");
        dialog.setModel(&m.model);
    }
    void TearDown() override {
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }

    // A created marker of the kind on the pelvis at (1, 0, 0).
    std::unique_ptr<TempMarker> created(int code) {
        // The marker gets its IDs from the model but is not added to it, so it does not count when
        // the partner is numbered. The test's local pointer is destroyed before the fixture, which
        // means the dialog's destructor must not use the created marker.
        std::unique_ptr<TempMarker> c(editortest::newMarkerOfType(code));
        c->setBody(m.body(1));
        c->setLocalPosition(KtPoint(1, 0, 0));
        m.model.assignNewMarkerIds(c.get());
        return c;
    }
    std::vector<std::string> bodyTexts() {
        std::vector<std::string> texts;
        // Reads the names of the bodies behind the items, not the texts on show; the two can
        // differ, as with "Thigh" and "ThighPD". Positions count from 1.
        for (int i = 1; i <= dialog.comboBox().itemCount(); ++i)
            texts.push_back(static_cast<KagBody*>(dialog.comboBox().closureAt(i))->name().chars());
        return texts;
    }
    void showAndWait() {
        dialog.show();
        kwtest::waitIdle();
    }

    markertest::MarkerModel m;
    CreateMarkerPairDialog dialog;
    // Destroyed before the dialog, being declared after it, so a dialog that still held on to a
    // partner handed over would delete it a second time.
    std::unique_ptr<TempMarker> taken;
    int oks = 0;
    int cancels = 0;
};

TEST_F(PairFixture, buildsItsWidgetsByName) {
    Widget content = dialog.contentForm();
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(content, "otherMarkerLabel")), "Other Marker");
    EXPECT_NE(XtNameToWidget(content, "separator"), nullptr);
    // Asserted because the next check reads the label gadget of this same menu.
    ASSERT_EQ(XtNameToWidget(content, "optionMenu"), dialog.optionMenu());
    EXPECT_EQ(kwtest::labelText(XmOptionLabelGadget(dialog.optionMenu())),
              "Duplicate of created marker using");
    EXPECT_STREQ(XtName(dialog.localCoordsItem()), "LocalCoordsItem");
    EXPECT_EQ(kwtest::labelText(dialog.localCoordsItem()), "Local Coordinates");
    EXPECT_STREQ(XtName(dialog.globalCoordsItem()), "GlobalCoordsItem");
    EXPECT_EQ(kwtest::labelText(dialog.globalCoordsItem()), "Global Coordinates");
    EXPECT_STREQ(XtName(XtParent(dialog.localCoordsItem())), "optionPane");
    EXPECT_EQ(XtNameToWidget(content, "comboBox"), dialog.comboBox().widget());
    EXPECT_TRUE(dialog.comboBox().hasLabel());
    EXPECT_EQ(dialog.comboBox().columns(), 20);
    EXPECT_EQ(dialog.buttonSet(), 2);
}

TEST_F(PairFixture, makesARealPartnerForADoubleAndAnArtificialOneForAnArtificial) {
    m.add(0);
    std::unique_ptr<TempMarker> dbl = created(1);
    dialog.setMarker(dbl.get());
    EXPECT_EQ(dialog.marker(), dbl.get());
    ASSERT_NE(dialog.partnerMarker(), nullptr);
    EXPECT_EQ(dialog.partnerMarker()->typeCode(), 0);

    std::unique_ptr<TempMarker> art = created(2);
    dialog.setMarker(art.get()); // the unused Real partner goes
    ASSERT_NE(dialog.partnerMarker(), nullptr);
    EXPECT_EQ(dialog.partnerMarker()->typeCode(), 2);
    // The partner is made by setMarker but paired only by OK. Nobody takes this one, so the dialog
    // has to delete it.
    EXPECT_EQ(MarkerPairOf(*dialog.partnerMarker()), nullptr);
}

TEST_F(PairFixture, everyShowListsTheProblemBodiesAndStartsAtGlobalCoordinates) {
    m.add(0);
    m.add(0);
    std::unique_ptr<TempMarker> dbl = created(1);
    dialog.setMarker(dbl.get());
    showAndWait();
    EXPECT_EQ(bodyTexts(), (std::vector<std::string>{"Pelvis", "Thigh"}));
    EXPECT_FALSE(dialog.comboBox().hasSelection());
    EXPECT_EQ(dialog.comboBox().selectedText().length(), 0);
    EXPECT_EQ(OptionMenuShown(dialog.optionMenu()), dialog.globalCoordsItem());
    // The partner is numbered as the next Real marker.
    EXPECT_EQ(MarkerFirstFieldIdOf(*dialog.partnerMarker()), 3);
    EXPECT_EQ(dialog.partnerMarker()->scaleId(), 3);

    // Both choices are changed from their initial state, and a body is renamed while the dialog is
    // hidden, so the second show has to reset the menu and the selection and read the names
    // afresh.
    XtVaSetValues(dialog.optionMenu(), XmNmenuHistory, dialog.localCoordsItem(), nullptr);
    dialog.comboBox().selectClosure(m.body(2), true);
    dialog.hide();
    m.model.setProbDefBodyName(m.body(1), "Hips");
    showAndWait();
    EXPECT_EQ(OptionMenuShown(dialog.optionMenu()), dialog.globalCoordsItem());
    EXPECT_FALSE(dialog.comboBox().hasSelection());
    std::vector<std::string> shown;
    // Selects each item in turn to read its text as the user sees it: the names from the problem
    // definition, with the new "Hips".
    for (int i = 1; i <= dialog.comboBox().itemCount(); ++i) {
        dialog.comboBox().selectPosition(i, false);
        shown.push_back(dialog.comboBox().selectedText().chars());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Hips", "ThighPD"}));
    dialogtest::press(dialog.cancelButton());
}

struct PlacementCase {
    const char* label;
    int kind;   // of the created marker
    bool local; // "Local Coordinates"
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.label;
}

class Placement : public PairFixture, public ::testing::WithParamInterface<PlacementCase> {};

// Chooses the coordinates and two bodies in turn, then presses OK. The partner's address is kept
// from before the show, to prove that the very object made by setMarker is the one handed over.
TEST_P(Placement, okPlacesThePartnerOnTheLastChosenBodyAndPairsTheMarkers) {
    const PlacementCase& c = GetParam();
    m.add(0);
    std::unique_ptr<TempMarker> first = created(c.kind);
    dialog.setMarker(first.get());
    TempMarker* partner = dialog.partnerMarker();
    showAndWait();
    // Setting the menu history shows the item without running its callback, so OK has to read the
    // menu itself to learn the choice.
    XtVaSetValues(dialog.optionMenu(), XmNmenuHistory,
                  c.local ? dialog.localCoordsItem() : dialog.globalCoordsItem(), nullptr);
    dialog.comboBox().selectClosure(m.body(1), true);
    // A choice reaches the partner at once, before OK; choosing the thigh next must replace it.
    EXPECT_EQ(partner->body, m.body(1));
    dialog.comboBox().selectClosure(m.body(2), true);
    dialogtest::press(dialog.okButton());
    ASSERT_EQ(oks, 1);
    ASSERT_EQ(taken.get(), partner);
    EXPECT_EQ(partner->body, m.body(2));
    EXPECT_TRUE(partner->positionSet);
    // The marker is on the pelvis and the partner on the thigh, whose frames differ. Equal local
    // numbers (1, 0, 0) therefore mean different world points and the other way round, and each
    // branch checks both halves so that mixing up the two modes fails.
    if (c.local) {
        EXPECT_TRUE(near(partner->localPosition, KtPoint(1, 0, 0))) << partner->localPosition;
        EXPECT_FALSE(near(partner->worldPosition(), first->worldPosition()));
    } else {
        EXPECT_TRUE(near(partner->worldPosition(), first->worldPosition()))
            << partner->worldPosition() << " " << first->worldPosition();
        EXPECT_FALSE(near(partner->localPosition, KtPoint(1, 0, 0)));
    }
    EXPECT_EQ(MarkerPairOf(*first), partner);
    // A Double points at its Real partner in one direction only, while two Artificial markers
    // point at each other.
    if (c.kind == 1)
        EXPECT_EQ(partner->typeCode(), 0); // a Real partner points nowhere
    else
        EXPECT_EQ(MarkerPairOf(*partner), first.get());
    // The created marker stays where it was.
    EXPECT_EQ(first->body, m.body(1));
    EXPECT_TRUE(near(first->localPosition, KtPoint(1, 0, 0)));
}

// Covers the two kinds that get a partner, each with both ways of placing it.
const PlacementCase placementCases[] = {
    {"DoubleByGlobalCoordinates", 1, false},
    {"DoubleByLocalCoordinates", 1, true},
    {"ArtificialByGlobalCoordinates", 2, false},
    {"ArtificialByLocalCoordinates", 2, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Placement, ::testing::ValuesIn(placementCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(PairFixture, withNoBodyChosenThePartnerStaysGlobalAtTheWorldPosition) {
    std::unique_ptr<TempMarker> art = created(2);
    dialog.setMarker(art.get());
    showAndWait();
    dialogtest::press(dialog.okButton());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body, nullptr);
    // Without a body there is no frame to convert into, so the local position holds the world
    // coordinates themselves.
    EXPECT_TRUE(near(taken->localPosition, art->worldPosition()));
}

TEST_F(PairFixture, cancelAndWindowCloseLeaveTheCreatedMarkerAloneAndDropThePartner) {
    std::unique_ptr<TempMarker> dbl = created(1);
    dialog.setMarker(dbl.get());
    showAndWait();
    dialogtest::press(dialog.cancelButton());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(dialog.partnerMarker(), nullptr);
    EXPECT_EQ(MarkerPairOf(*dbl), nullptr);

    // The cancel dropped the partner, so the marker must be set again to get a new one before the
    // next show.
    dialog.setMarker(dbl.get());
    showAndWait();
    // Closing the window takes the same path as Cancel: the cancel callback runs and the partner
    // is deleted, while the dialog still knows its marker.
    kwtest::closeWindow(dialog.shell());
    kwtest::waitIdle();
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(dialog.partnerMarker(), nullptr);
    EXPECT_EQ(dialog.marker(), dbl.get());
}

TEST_F(PairFixture, aModalRunPairsOnOkAndLeavesThePartnerToTheOwner) {
    std::unique_ptr<TempMarker> art = created(2);
    dialog.setMarker(art.get());
    TempMarker* partner = dialog.partnerMarker();
    dialog.setOkCallback(nullptr);
    kwtest::ModalDeadline deadline;
    // The modal run blocks until a button is pressed, so the press is put on a timer beforehand.
    kwtest::after(100, [this] { dialogtest::press(dialog.okButton()); });
    dialog.show();
    EXPECT_EQ(dialog.runModalAndHide(), KwResultOk);
    // With no OK callback to take it, the partner can still be fetched after the run; from then on
    // the caller has to delete it.
    EXPECT_EQ(dialog.partnerMarker(), partner);
    EXPECT_EQ(MarkerPairOf(*art), partner);
    taken.reset(partner);
    // Taken: neither the next setMarker nor the destructor deletes it.
    dialog.setMarker(art.get());
}

} // namespace
