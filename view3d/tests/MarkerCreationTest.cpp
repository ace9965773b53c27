// Marker creation in the 3D view on a generated problem: "XYZ Create..." previews its marker as
// the highlighted current marker while the create-marker dialog is up; OK hands a clone (an
// artificial clone pair pointing at each other) to the marker-created callback; Cancel, the
// window's close and kind changes leave no preview behind; exhausted ids open no dialog; a
// placed point reaches the point-placed callback with the creation type, in both placement
// modes.
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/TempMarker.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "view3d/testsupport/TestModeSample.h"
#include "widgets/KwXUtil.h"

using editortest::FixtureSize;
using kgwtest::pump;

namespace {

using view3dtest::markersOf;

// The markers the view handed over, freed at the end of the test (with a pair's partner).
struct Received {
    // Each entry is owned here. An artificial pair adds one entry, not two, because the callback
    // passes one half and the other is reached through MarkerPairOf.
    std::vector<TempMarker*> markers;
    ~Received() {
        for (TempMarker* m : markers) {
            // The partner goes first, while m can still be asked for it. One artificial entry
            // therefore frees two markers. If both halves of a pair were ever in the list, each
            // would be deleted twice.
            if (m->isArtificial())
                delete MarkerPairOf(*m);
            delete m;
        }
    }
    // Matches the plain function pointer that setMarkerCreatedCallback takes, so the object
    // arrives as untyped self. It has to be the Received registered along with this function.
    static void take(MotifThreeDView*, void* self, TempMarker* marker) {
        static_cast<Received*>(self)->markers.push_back(marker);
    }
};

// Fixture with one loaded problem for a whole suite and a new view for each test. Since the model
// outlives the view, a test that changes the model has to undo that itself, as the one with the
// exhausted ids does with its extra marker.
class MarkerCreation : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite, and the derived fixtures PreviewClosed and
    // PlacedPoint count as suites of their own, so each loads the problem anew into the same
    // static pointer. Without an X application the pointer stays null.
    static void SetUpTestSuite() {
        if (!kwtest::testApp())
            return;
        view3dtest::setResource("viewSize", "300");
        problem = view3dtest::loadFixture(FixtureSize::Small).release();
    }
    static void TearDownTestSuite() {
        delete problem;
        // Nulled because the next suite built on this fixture uses the same pointer. If its set-up
        // returned early, SetUp would otherwise test a deleted problem.
        problem = nullptr;
    }
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_TRUE(problem && problem->ok) << "the small problem did not load";
        // The message list is global to the process, so it is emptied before and after each test
        // to keep one test's messages out of the next.
        KtDefaultMessageList.clear();
        AppOptions::instance().applyMotionAlways = true;
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
        deadline = std::make_unique<kwtest::ModalDeadline>(60000);
    }
    // GoogleTest calls this even when SetUp stopped at a failed assertion, so the view, its
    // toggle, its model and its shell are each checked before use.
    void TearDown() override {
        deadline.reset();
        if (view) {
            // The last False keeps the toggle's callbacks from running. The change is applied by
            // the direct call to applyTestMode below, which needs the model and so comes before
            // detachProblemSpec.
            if (view->testToggle())
                XmToggleButtonSetState(view->testToggle(), False, False);
            if (view->model()) {
                view->applyTestMode(view->model());
                view->detachProblemSpec(view->model());
            }
            // The widget has to be fetched while the view still exists, because it is destroyed
            // only after the view object has gone.
            Widget shell = view->shell();
            view.reset();
            if (shell)
                XtDestroyWidget(kwtest::shellOf(shell));
            // Handles the events that destroying the windows leaves behind, before the next test
            // builds its view.
            pump(30);
        }
        KtDefaultMessageList.clear();
    }
    void attach(ProbSpecModel& m) {
        view->attachProblemSpec(&m);
        view->updateControls();
    }
    // A problem-definition body with a parent, selected in the scene.
    KagBody* selectProbDefBody(ProbSpecModel& m) {
        // The search begins at index 1, passes over empty slots and takes the first match, so
        // tests on the same problem get the same body. With no match nothing is selected and the
        // result is null.
        KagModel* scene = m.sceneModel();
        for (int i = 1; i < scene->bodies.count(); ++i) {
            KagBody* b = scene->body(i);
            if (b && m.isBodyInProbDef(b)) {
                view->selectBody(b);
                return b;
            }
        }
        return nullptr;
    }
    // Dereferences the view's pointer unchecked, so call it only once xyzCreateMarker has made the
    // dialog. Where none may exist, test createMarkerDialog() for null first.
    MotifCreateMarkerDialog& dialog() { return *view->createMarkerDialog(); }
    // The body's drawables drawn in its frame.
    int bodyDrawableCount(KagBody* body) {
        // A body without a record counts as 0. Tests compare this number with one taken earlier
        // instead of expecting a fixed value, because the body may already carry other drawables.
        const KagAnimBodyData_t* record = view->firstAnim()->bodyRecord(body->id());
        return record ? record->bodyDrawables.count() : 0;
    }
    // Runs the button's activate callbacks directly, with null call data and no pointer events,
    // then pumps so that whatever they set off is done before the test looks.
    void press(Widget button) {
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
        pump(30);
    }

    static view3dtest::LoadedProblem* problem;
    std::unique_ptr<MotifThreeDView> view;
    std::unique_ptr<kwtest::ModalDeadline> deadline;
};

view3dtest::LoadedProblem* MarkerCreation::problem = nullptr;

TEST_F(MarkerCreation, xyzCreatePreviewsTheHighlightedMarkerAndOkHandsOverAClone) {
    Received received;
    view->setMarkerCreatedCallback(Received::take, &received);
    attach(problem->model);
    KagBody* body = selectProbDefBody(problem->model);
    ASSERT_NE(body, nullptr);
    // Both counts are taken before the preview exists. While it is up the body must have one
    // drawable more and the model the same number of markers; after OK both must be back at these
    // values.
    const int markers = problem->model.markerCount();
    const int drawables = bodyDrawableCount(body);
    view->setMarkerCreationType(0);
    view->xyzCreateMarker();
    pump(30);
    ASSERT_NE(view->createMarkerDialog(), nullptr);
    EXPECT_TRUE(dialog().isShown());
    EXPECT_EQ(dialog().title(), KtStr("Create Marker"));
    EXPECT_EQ(std::string(XtName(dialog().dialogWidget())), "XYZCreateMarkerDialog");
    TempMarker* preview = view->previewMarker();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(view->currentMarker(), preview);
    EXPECT_EQ(preview->material, &view->highlightMarkerMaterial());
    EXPECT_EQ(preview->body, body);
    EXPECT_TRUE(view->markerDrawablesAttached(preview));
    EXPECT_EQ(bodyDrawableCount(body), drawables + 1);
    EXPECT_EQ(problem->model.markerCount(), markers) << "the preview is not the model's";

    press(dialog().okButton());
    EXPECT_FALSE(dialog().isShown());
    ASSERT_EQ(received.markers.size(), 1u);
    TempMarker* clone = received.markers[0];
    // From here the preview is compared by address only and not read, since it does not outlive
    // the dialog's OK.
    EXPECT_NE(clone, preview);
    EXPECT_EQ(clone->typeCode(), 0);
    EXPECT_EQ(clone->body, body);
    EXPECT_EQ(view->previewMarker(), nullptr);
    EXPECT_EQ(view->currentMarker(), nullptr);
    EXPECT_EQ(bodyDrawableCount(body), drawables) << "the preview left the scene";
    EXPECT_EQ(problem->model.markerCount(), markers);
}

// Type 3 is the kind whose marker also has a reference body; with one body selected, both links
// must lead to it.
TEST_F(MarkerCreation, aTempMarkersReferenceBodyAndBodyAreTheSelectedBody) {
    attach(problem->model);
    KagBody* body = selectProbDefBody(problem->model);
    view->setMarkerCreationType(3);
    view->xyzCreateMarker();
    pump(30);
    TempMarker* preview = view->previewMarker();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->typeCode(), 3);
    EXPECT_EQ(preview->body, body);
    EXPECT_EQ(preview->referenceBody, body);
    press(dialog().cancelButton());
}

TEST_F(MarkerCreation, anArtificialCloneComesWithAClonedPartnerPointingBack) {
    Received received;
    view->setMarkerCreatedCallback(Received::take, &received);
    attach(problem->model);
    selectProbDefBody(problem->model);
    view->setMarkerCreationType(2);
    view->xyzCreateMarker();
    pump(30);
    press(dialog().okButton());
    ASSERT_EQ(received.markers.size(), 1u);
    TempMarker* clone = received.markers[0];
    ASSERT_TRUE(clone->isArtificial());
    TempMarker* partner = MarkerPairOf(*clone);
    ASSERT_NE(partner, nullptr);
    EXPECT_TRUE(partner->isArtificial());
    // The link has to work both ways: clone to partner and partner to clone. Received relies on
    // the first direction to free the partner, which was never passed to the callback.
    EXPECT_EQ(MarkerPairOf(*partner), clone);
}

struct CloseCase {
    const char* name;
    bool windowClose;
};
// GoogleTest finds this by argument lookup and prints the case's name in messages in place of the
// struct's raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class PreviewClosed : public MarkerCreation, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PreviewClosed, leavesNoMarkerInTheModelOrTheScene) {
    Received received;
    view->setMarkerCreatedCallback(Received::take, &received);
    attach(problem->model);
    KagBody* body = selectProbDefBody(problem->model);
    TempMarker* before = markersOf(problem->model).front();
    // A listed marker is made current first, so that creation has to displace it. Closing the
    // preview must leave it in the normal material and no marker current; the earlier choice does
    // not come back.
    view->setCurrentMarker(before);
    const int drawables = bodyDrawableCount(body);
    const int markers = problem->model.markerCount();
    view->xyzCreateMarker();
    pump(30);
    ASSERT_TRUE(dialog().isShown());
    if (GetParam().windowClose) {
        kwtest::closeWindow(dialog().shell());
        // The close request comes back from the server as an event.
        kgwtest::runUntil([&] { return !dialog().isShown(); });
    } else {
        press(dialog().cancelButton());
    }
    EXPECT_FALSE(dialog().isShown());
    EXPECT_TRUE(received.markers.empty());
    EXPECT_EQ(view->previewMarker(), nullptr);
    EXPECT_EQ(view->currentMarker(), nullptr);
    EXPECT_EQ(before->material, &view->normalMarkerMaterial());
    EXPECT_EQ(bodyDrawableCount(body), drawables);
    EXPECT_EQ(problem->model.markerCount(), markers);
}

// The names become part of the test names, for which GoogleTest accepts only letters, digits and
// underscores, and they must differ from each other.
const CloseCase closeCases[] = {{"cancelButton", false}, {"windowClose", true}};
INSTANTIATE_TEST_SUITE_P(Ways, PreviewClosed, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase>& i) {
                             return std::string(i.param.name);
                         });

// "Repos Marker" moves the current marker through the model: a preview, which the model does
// not list and the dialog frees, is never the marker it moves.
TEST_F(MarkerCreation, repositioningIsOffAndGreyedWhileThePreviewIsCurrent) {
    attach(problem->model);
    selectProbDefBody(problem->model);
    Widget toggle = view->iconBar().repositionToggle;
    ASSERT_NE(toggle, nullptr);
    TempMarker* listed = markersOf(problem->model).front();
    view->setCurrentMarker(listed);
    view->updateControls();
    ASSERT_TRUE(XtIsSensitive(toggle)) << "a listed marker can be moved";
    // Switched on without notifying, so the toggle is really on when the preview appears. The
    // later check that it is off then shows that creation cleared it.
    XmToggleButtonSetState(toggle, True, False);

    view->xyzCreateMarker();
    pump(30);
    ASSERT_TRUE(dialog().isShown());
    ASSERT_EQ(view->currentMarker(), view->previewMarker());
    EXPECT_FALSE(view->iconBar().isRepositionOn()) << "the next placed point moves no preview";
    // A later refresh of the controls (a selection in the lists) keeps it so.
    view->updateControls();
    EXPECT_FALSE(XtIsSensitive(toggle));
    EXPECT_FALSE(view->iconBar().isRepositionOn());

    press(dialog().cancelButton());
    // Cancel leaves no marker current, so the listed one has to be chosen again before the toggle
    // can become sensitive.
    view->setCurrentMarker(listed);
    view->updateControls();
    EXPECT_TRUE(XtIsSensitive(toggle)) << "a listed marker current again can be moved again";
    view->setCurrentMarker(nullptr);
}

// Changes the kind twice, to 3 and then to 1, to see that each change replaces the preview in the
// view, the dialog and the scene together.
TEST_F(MarkerCreation, twoKindChangesLeaveExactlyOnePreview) {
    attach(problem->model);
    KagBody* body = selectProbDefBody(problem->model);
    const int drawables = bodyDrawableCount(body);
    view->xyzCreateMarker();
    pump(30);
    TempMarker* first = view->previewMarker();
    press(dialog().kindButton(3));
    press(dialog().kindButton(1));
    TempMarker* preview = view->previewMarker();
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview, first);
    EXPECT_EQ(preview->typeCode(), 1);
    KtNullable<float> weight;
    EXPECT_EQ(dialog().marker(weight), preview);
    EXPECT_EQ(view->currentMarker(), preview);
    EXPECT_EQ(preview->material, &view->highlightMarkerMaterial());
    // Three kinds have been chosen by now, counting the one the dialog opened with. A preview left
    // behind by either change would make this drawables + 2 or more.
    EXPECT_EQ(bodyDrawableCount(body), drawables + 1);
    press(dialog().cancelButton());
    EXPECT_EQ(bodyDrawableCount(body), drawables);
}

TEST_F(MarkerCreation, exhaustedIdsShowTheMessageAndOpenNoDialog) {
    attach(problem->model);
    selectProbDefBody(problem->model);
    // Takes the highest Scale ID allowed, so the next one would be 1000 and creation must refuse.
    // The marker goes into the shared model, hence its removal and deletion further down.
    TempMarker* top = new TempMarker;
    top->setScaleId(999);
    problem->model.addMarker(top);
    view->setMarkerCreationType(3);
    std::string shown;
    // Both handlers are registered before the call, because the message may come up while
    // xyzCreateMarker is still running. Either kind of box may carry it; each handler stores the
    // text in shown and then closes the dialogs.
    kwtest::whenShown("exceptionDialog", [&shown](Widget box) {
        Widget text = kwtest::find(box, "text");
        char* s = text ? XmTextGetString(text) : nullptr;
        // A std::string must not be built from a null pointer, so a missing text widget gives an
        // empty string. XmTextGetString returns a copy the caller frees, and XtFree accepts null.
        shown = s ? s : "";
        XtFree(s);
        kwtest::unmanageDialogs(kwtest::topLevel());
    });
    kwtest::whenShown("errorMessageBox", [&shown](Widget box) {
        shown = kwtest::messageBoxText(box);
        kwtest::unmanageDialogs(kwtest::topLevel());
    });
    view->xyzCreateMarker();
    pump(30);
    // Taken out of the model before it is deleted, so that the model never lists a freed marker.
    problem->model.removeMarker(top);
    delete top;
    // The box may break the message over several lines. With breaks turned into spaces,
    // "greater\nthan 999." still matches the sentence searched for.
    for (char& c : shown)
        if (c == '\n')
            c = ' ';
    EXPECT_NE(shown.find("Cannot create a new marker because a marker's Scale ID cannot be "
                         "greater than 999."),
              std::string::npos)
        << shown;
    EXPECT_EQ(view->previewMarker(), nullptr);
    // The null check has to come first, since dialog() dereferences the pointer; the dialog may
    // never have been made.
    EXPECT_TRUE(view->createMarkerDialog() == nullptr || !dialog().isShown());
}

// The view is new and this test selects no body, so creation has nothing to attach a marker to.
TEST_F(MarkerCreation, nothingIsCreatedWithoutAProblemDefinitionBodySelected) {
    attach(problem->model);
    view->xyzCreateMarker();
    pump(30);
    EXPECT_EQ(view->previewMarker(), nullptr);
    EXPECT_EQ(view->currentMarker(), nullptr);
}

// ---- Placed points ----

struct Placed {
    int count = 0;
    // Starts outside the creation types 0 to 3, so a callback that never ran cannot pass for type
    // 0.
    int type = -1;
    bool flag = false;
    KtPoint point;
    static void take(MotifThreeDView*, void* self, const KtPoint& p, int type, bool flag) {
        Placed* placed = static_cast<Placed*>(self);
        ++placed->count;
        placed->type = type;
        placed->flag = flag;
        placed->point = p;
    }
};

// Compares axis by axis with a strict limit: 1 and 1.00005 are near, 1 and 1.001 are not. A NaN in
// any coordinate makes the answer false.
bool markertestNear(const KtPoint& a, const KtPoint& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f &&
           std::fabs(a.z - b.z) < 1e-4f;
}

class PlacedPoint : public MarkerCreation, public ::testing::WithParamInterface<int> {};

TEST_P(PlacedPoint, reachesTheCallbackWithTheCreationTypeAndTheFlag) {
    attach(problem->model);
    KagBody* body = selectProbDefBody(problem->model);
    ASSERT_NE(body, nullptr);
    Placed placed;
    view->setPointPlacedCallback(Placed::take, &placed);
    // The scene's reports carry only a point and a flag, so the type that reaches the callback
    // must have been added by the view from this setting.
    view->setMarkerCreationType(GetParam());
    // Both of the scene's placement reports reach the view's callback.
    view->scene().callPointPlaced(KtPoint(1, 2, 3), true);
    EXPECT_EQ(placed.count, 1);
    EXPECT_EQ(placed.type, GetParam());
    EXPECT_TRUE(placed.flag);
    EXPECT_TRUE(markertestNear(placed.point, KtPoint(1, 2, 3)));
    // The second report has another point and the opposite flag, so values left from the first
    // cannot pass. The normal (0, 0, 1) goes no further, as the callback has no parameter for it.
    view->scene().callSurfacePointPlaced(KtPoint(4, 5, 6), KtPoint(0, 0, 1), false);
    EXPECT_EQ(placed.count, 2);
    EXPECT_EQ(placed.type, GetParam());
    EXPECT_FALSE(placed.flag);
    EXPECT_TRUE(markertestNear(placed.point, KtPoint(4, 5, 6)));
    // The callback holds the address of the local placed, so it is unregistered before that goes
    // out of scope.
    view->setPointPlacedCallback(nullptr, nullptr);
}

// The placement mode decides what Ctrl+Shift+click in the scene does: by line and point it
// starts the line; on the surface it places at once (nothing here, off any surface).
TEST_F(MarkerCreation, thePlacementModeChoosesHowAClickPlaces) {
    attach(problem->model);
    selectProbDefBody(problem->model);
    Placed placed;
    view->setPointPlacedCallback(Placed::take, &placed);
    Widget area = view->scene().mainWindow.widget;
    const int x = 3, y = 3;
    // Mode 1, on the surface, is tried first because it leaves no placement under way. After mode
    // 0 a line is already begun, and the isPlacing check for mode 1 would then say nothing.
    view->setMarkerPlacementMode(1);
    EXPECT_EQ(view->markerPlacementMode(), 1);
    kwtest::clickAt(area, x, y, 1, ControlMask | ShiftMask);
    pump(30);
    EXPECT_FALSE(view->scene().isPlacing());
    view->setMarkerPlacementMode(0);
    EXPECT_EQ(view->markerPlacementMode(), 0);
    kwtest::clickAt(area, x, y, 1, ControlMask | ShiftMask);
    pump(30);
    EXPECT_TRUE(view->scene().isPlacing());
    EXPECT_EQ(placed.count, 0) << "a line alone places nothing";
    // Ends the line begun by the second click, so the view is not torn down in the middle of a
    // placement.
    view->scene().endMarkerBuilder();
    view->setPointPlacedCallback(nullptr, nullptr);
}

std::string typeName(const ::testing::TestParamInfo<int>& i) {
    // Indexed directly by the parameter, so a new value in the Types list needs its name here at
    // the same position.
    static const char* const names[] = {"real", "double", "artificial", "temp"};
    return names[i.param];
}
INSTANTIATE_TEST_SUITE_P(Types, PlacedPoint, ::testing::Values(0, 1, 2, 3), typeName);

TEST_F(MarkerCreation, aPlacedPointWithoutACallbackDoesNothing) {
    attach(problem->model);
    KtPoint p(1, 2, 3);
    // Calls the scene's handler directly, with the view as its client data. No callback was
    // registered on this new view, so the handler has to cope with there being none.
    MotifThreeDView::onScenePointPlaced(&view->scene(), view.get(), &p, false);
    EXPECT_EQ(view->currentMarker(), nullptr);
}

// ---- In "Test" ----

TEST(MarkerCreationInTest, cancelSolvesAgainWithoutThePreview) {
    VANDRA_REQUIRE_XT_APP();
    std::unique_ptr<view3dtest::LoadedProblem> sample =
        view3dtest::loadTestModeSample(true, FixtureSize::Small);
    ASSERT_TRUE(sample && sample->ok);
    AppOptions::instance().applyMotionAlways = true;
    kwtest::ModalDeadline deadline(90000);
    auto view = std::make_unique<MotifThreeDView>();
    ASSERT_TRUE(view3dtest::buildAndShow(*view));
    view->attachProblemSpec(&sample->model);
    view->updateControls();
    KagBody* body = nullptr;
    // The same search as selectProbDefBody; the loop condition ends it at the first body found.
    for (int i = 1; i < sample->model.sceneModel()->bodies.count() && !body; ++i)
        if (KagBody* b = sample->model.sceneModel()->body(i))
            if (sample->model.isBodyInProbDef(b))
                body = b;
    ASSERT_NE(body, nullptr);
    view->selectBody(body);
    // The last True notifies, so the toggle's own callback switches "Test" on as a user's click
    // would. The fixture's TearDown passes False instead.
    XmToggleButtonSetState(view->testToggle(), True, True);
    pump(30);
    ASSERT_TRUE(view->testOn());
    // Taken before the preview exists. The same number after Cancel shows that the new solve does
    // not count the preview among the real markers.
    const int reals = view->analysisManager().realMarkerCount();
    view->xyzCreateMarker();
    pump(30);
    TempMarker* preview = view->previewMarker();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(view->markerDrawablesAttached(preview)) << "measured points stand in";
    XtCallCallbacks(view->createMarkerDialog()->cancelButton(), XmNactivateCallback, nullptr);
    pump(30);
    EXPECT_TRUE(view->testOn());
    EXPECT_TRUE(view->analysisManager().isSetUp()) << "solved again";
    EXPECT_EQ(view->analysisManager().realMarkerCount(), reals);
    EXPECT_FALSE(view->solvingDrawable().hasCurrentMarker());
    EXPECT_EQ(view->currentMarker(), nullptr);
    // Leaves "Test" through the callback while the model is still attached; detaching, freeing the
    // view and destroying its shell follow in the fixture's order.
    XmToggleButtonSetState(view->testToggle(), False, True);
    view->detachProblemSpec(&sample->model);
    Widget shell = view->shell();
    view.reset();
    if (shell)
        XtDestroyWidget(kwtest::shellOf(shell));
    pump(30);
}

} // namespace
