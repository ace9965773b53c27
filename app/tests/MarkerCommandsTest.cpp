// Markers made and changed in vandra: the real main window with its tabbed editor and 3D view
// on the sample problem. "XYZ Create..." in the view hands its marker to the main window, which
// adds it (an artificial marker with its partner) and makes it current; Cancel and the window's
// close leave nothing; the editor's marker rows create, copy, edit, remove, bind and unbind
// with the 3D view following. The files File > Save All Changes writes afterwards are read
// back by specprobe.
#include "app/tests/SaveTestSupport.h"

#include <Xm/TextF.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/MainWindowSeams.h"
#include "dialogs/CreateMarkerDialog.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "editor/MarkerNumbering.h"
#include "editor/motif/MotifBodyItems.h"
#include "editor/ProbSpecModel.h"
#include "editor/MarkerMaking.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "view3d/MotifThreeDView.h"

namespace {

using apptest::MainWindowShell;

std::vector<TempMarker*> markersOf(const ProbSpecModel& model) {
    std::vector<TempMarker*> out;
    ForEachMarker(model.markers(), [&](TempMarker* m) { out.push_back(m); });
    return out;
}

bool near(const KtPoint& a, const KtPoint& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f &&
           std::fabs(a.z - b.z) < 1e-4f;
}

// The lines of specprobe's listing that begin with the word.
int linesStarting(const std::string& listing, const std::string& word) {
    int n = 0;
    size_t at = 0;
    while (at < listing.size()) {
        const size_t end = listing.find('\n', at);
        const std::string line = listing.substr(at, end == std::string::npos ? end : end - at);
        n += line.compare(0, word.size() + 1, word + " ") == 0;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return n;
}

class MarkerCommandsInVandra : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        if (IsSkipped())
            return;
        main = std::make_unique<MainWindowShell>();
        psp = apptest::loadSample(*main, workspace);
        ASSERT_FALSE(psp.empty());
        model = main->window->model();
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override {
        groupRows.clear();
        markerRows.clear();
        main.reset();
        apptest::GuiTest::TearDown();
    }
    MotifThreeDView& view() { return main->window->threeDView(); }
    MotifTextInfoWidget& editor() {
        return dynamic_cast<TabbedMainWindowEditor&>(main->window->editor()).widget();
    }
    KagBody* body(const char* name) {
        KagBody* b = model->sceneModel()->findBody(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    MotifMarkerGroupItem* groupRow(KagBody* b) {
        groupRows.emplace_back(new MotifMarkerGroupItem(b, &groupShared));
        return groupRows.back().get();
    }
    MotifMarkerItem* row(TempMarker* m) {
        markerRows.emplace_back(new MotifMarkerItem(m, &markerShared));
        return markerRows.back().get();
    }
    void press(Widget button) {
        kwtest::ModalDeadline deadline(20000);
        apptest::DialogAnswerer boxes(main->shell);
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
        kgwtest::pump(50);
    }
    // Saves with File > Save All Changes, which must ask nothing and report nothing, then
    // gives specprobe's listing of the .psp.
    std::string savedListing() {
        EXPECT_EQ(apptest::chooseMenuEntry(*main, apptest::kSaveAllChanges),
                  std::vector<std::string>{});
        const testsupport::ProgramRun run = apptest::specprobeInfo(psp);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    std::unique_ptr<MainWindowShell> main;
    std::string psp;
    ProbSpecModel* model = nullptr;
    MotifMarkerGroupItemShared groupShared;
    MotifMarkerItemShared markerShared;
    std::vector<std::unique_ptr<MotifMarkerGroupItem>> groupRows;
    std::vector<std::unique_ptr<MotifMarkerItem>> markerRows;
};

TEST_F(MarkerCommandsInVandra, xyzCreateInTheViewAddsAnArtificialPairThatIsSaved) {
    const std::string before = savedListing();
    const int markers = model->markerCount();
    main->window->selectBody(body("Chest"));
    ASSERT_TRUE(view().hasSceneSelection());
    view().setMarkerCreationType(2);
    view().xyzCreateMarker();
    kgwtest::pump(50);
    TempMarker* preview = view().previewMarker();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(view().currentMarker(), preview);
    EXPECT_EQ(model->markerCount(), markers);
    // The partner goes on the head, so that the problem definition can hold the pair.
    view().createMarkerDialog()->artificialBodiesComboBox().selectClosure(body("Head"), false);
    press(view().createMarkerDialog()->okButton());

    ASSERT_EQ(model->markerCount(), markers + 2);
    TempMarker* made = view().currentMarker();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, preview);
    ASSERT_TRUE(made->isArtificial());
    TempMarker* partner = MarkerPairOf(*made);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(MarkerPairOf(*partner), made);
    EXPECT_EQ(partner->body, body("Head"));
    EXPECT_NE(MarkerFirstFieldIdOf(*partner), MarkerFirstFieldIdOf(*made));
    EXPECT_TRUE(view().markerDrawablesAttached(made));
    EXPECT_TRUE(view().markerDrawablesAttached(partner));

    const std::string after = savedListing();
    EXPECT_EQ(linesStarting(after, "artificial_marker"),
              linesStarting(before, "artificial_marker") + 2);
    EXPECT_EQ(linesStarting(after, "artificial_pair"), linesStarting(before, "artificial_pair") + 1);
    EXPECT_EQ(linesStarting(after, "real_marker"), linesStarting(before, "real_marker"));
}

TEST_F(MarkerCommandsInVandra, anArtificialPairWithoutAnIdForItsPartnerIsNotAdded) {
    // Fill the First Field IDs up to one left: the created marker takes it, its partner none.
    KagBody* chest = body("Chest");
    std::vector<TempMarker*> fillers;
    for (;;) {
        TempMarker* filler = NewMarkerOfKind(0).release();
        filler->body = chest;
        const KtMessageMark mark = KtDefaultMessageList.mark();
        model->assignNewMarkerIds(filler);
        if (KtDefaultMessageList.errorSince(mark)) {
            delete filler;
            KtDefaultMessageList.clear();
            break;
        }
        model->addMarker(filler);
        fillers.push_back(filler);
        ASSERT_LT(fillers.size(), 1000u);
    }
    ASSERT_FALSE(fillers.empty());
    model->removeMarker(fillers.back());
    delete fillers.back();
    editor().markAllListsDirty();
    const int markers = model->markerCount();
    const auto firstFieldIds = [&] {
        std::vector<int> ids;
        for (TempMarker* m : markersOf(*model))
            ids.push_back(MarkerFirstFieldIdOf(*m));
        return ids;
    };
    const std::vector<int> idsBefore = firstFieldIds();

    TempMarker* made = NewMarkerOfKind(2).release();
    TempMarker* partner = NewMarkerOfKind(2).release();
    made->body = chest;
    partner->body = body("Head");
    SetMarkerPair(*made, partner);
    SetMarkerPair(*partner, made);
    model->assignNewMarkerIds(made);
    {
        kwtest::ModalDeadline deadline(20000);
        apptest::DialogAnswerer boxes(main->shell);
        MotifMainWindow::OnThreeDViewMarkerCreated(&view(), main->window.get(), made);
        kgwtest::pump(50);
    }
    EXPECT_EQ(model->markerCount(), markers) << "neither marker of the pair stays";
    EXPECT_EQ(view().currentMarker(), nullptr);
    EXPECT_EQ(firstFieldIds(), idsBefore);
}

TEST_F(MarkerCommandsInVandra, cancelAndTheWindowsCloseLeaveNoMarker) {
    const int markers = model->markerCount();
    main->window->selectBody(body("Chest"));
    for (bool windowClose : {false, true}) {
        view().setMarkerCreationType(windowClose ? 0 : 3);
        view().xyzCreateMarker();
        kgwtest::pump(50);
        ASSERT_NE(view().previewMarker(), nullptr);
        MotifCreateMarkerDialog* dialog = view().createMarkerDialog();
        if (windowClose) {
            kwtest::closeWindow(dialog->shell());
            // The close request comes back from the server as an event.
            kgwtest::runUntil([&] { return !dialog->isShown(); });
        } else {
            press(dialog->cancelButton());
        }
        EXPECT_FALSE(dialog->isShown());
        EXPECT_EQ(view().previewMarker(), nullptr);
        EXPECT_EQ(view().currentMarker(), nullptr);
        EXPECT_EQ(model->markerCount(), markers);
    }
}

// A point the scene reports reaches the main window through the view with the view's
// creation type, whichever placement reported it.
TEST_F(MarkerCommandsInVandra, aPlacedPointBecomesAMarkerOfTheCreationType) {
    main->window->selectBody(body("Chest"));
    const int markers = model->markerCount();
    view().setMarkerCreationType(3);
    view().scene().callPointPlaced(KtPoint(0.1f, 1.2f, 0.05f), false);
    ASSERT_EQ(model->markerCount(), markers + 1);
    TempMarker* temp = view().currentMarker();
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->typeCode(), 3);
    EXPECT_EQ(temp->body, body("Chest"));
    EXPECT_TRUE(near(temp->worldPosition(), KtPoint(0.1f, 1.2f, 0.05f)));

    view().setMarkerCreationType(0);
    view().scene().callSurfacePointPlaced(KtPoint(0.2f, 1.1f, 0.05f), KtPoint(0, 0, 1), false);
    ASSERT_EQ(model->markerCount(), markers + 2);
    TempMarker* real = view().currentMarker();
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->typeCode(), 0);
    EXPECT_TRUE(near(real->worldPosition(), KtPoint(0.2f, 1.1f, 0.05f)));
    EXPECT_TRUE(view().markerDrawablesAttached(real));
}

TEST_F(MarkerCommandsInVandra, theEditorsRowCommandsReachTheViewAndTheSavedFiles) {
    const std::string before = savedListing();
    const int markers = model->markerCount();
    MotifTextInfoWidget& ed = editor();

    // Create on a body's marker group: the preview is the view's current marker.
    ed.xyzCreate(groupRow(body("Pelvis")));
    kgwtest::pump(50);
    MotifCreateMarkerDialog& create = ed.createMarkerDialog();
    ASSERT_TRUE(create.isShown());
    TempMarker* preview = view().currentMarker();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(view().markerDrawablesAttached(preview));
    press(create.okButton());
    ASSERT_EQ(model->markerCount(), markers + 1);
    TempMarker* created = view().currentMarker();
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created, preview);
    EXPECT_EQ(created->body, body("Pelvis"));
    EXPECT_TRUE(view().markerDrawablesAttached(created));

    // Copy a real marker to the selected body keeping its world position.
    TempMarker* source = markersOf(*model)[0];
    const KtPoint world = source->worldPosition();
    ed.setSelectedBody(body("LShin")->id());
    ed.copyToSelectedBodyGlobal(row(source));
    kgwtest::pump(50);
    press(create.okButton());
    ASSERT_EQ(model->markerCount(), markers + 2);
    TempMarker* copied = view().currentMarker();
    EXPECT_EQ(copied->body, body("LShin"));
    EXPECT_TRUE(near(copied->worldPosition(), world));

    // Edit OK stores the new weight of a real marker.
    TempMarker* edited = markersOf(*model)[1];
    ed.edit(row(edited));
    kgwtest::pump(50);
    MotifCreateMarkerDialog& edit = ed.editMarkerDialog();
    ASSERT_TRUE(edit.isShown());
    EXPECT_EQ(model->markerCount(), markers + 2) << "the edited marker stays in the model";
    XmTextFieldSetString(edit.weightTextField(), const_cast<char*>("3.25"));
    press(edit.okButton());
    EXPECT_FLOAT_EQ(edited->weight, 3.25f);

    // Bind and unbind keep the world position.
    TempMarker* moved = markersOf(*model)[2];
    const KtPoint at = moved->worldPosition();
    ed.setSelectedBody(body("Head")->id());
    ed.bindToSelectedBody(row(moved));
    EXPECT_EQ(moved->body, body("Head"));
    EXPECT_TRUE(near(moved->worldPosition(), at));
    EXPECT_TRUE(view().markerDrawablesAttached(moved));

    // Remove a real marker; selecting a row makes its marker the view's current one.
    TempMarker* removed = markersOf(*model)[3];
    ed.remove(row(removed));
    EXPECT_EQ(model->markerCount(), markers + 1);
    TempMarker* picked = markersOf(*model)[4];
    ed.selectMarker(row(picked));
    EXPECT_EQ(view().currentMarker(), picked);

    const std::string after = savedListing();
    EXPECT_EQ(linesStarting(after, "real_marker"), linesStarting(before, "real_marker") + 1);
    EXPECT_NE(after.find("weight=3.25"), std::string::npos) << after;
    EXPECT_NE(after.find("body=Head"), std::string::npos);
}

} // namespace
