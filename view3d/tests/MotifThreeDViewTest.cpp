// The "3D View" window built on a generated problem in a real Motif window on the private X
// server: the marker drawables in their lists through attach, test toggles and detach, the
// current marker's colour and the glyph sizes read back in pixels, motion notices, body
// selection and hiding, the menus and accelerators, the icon bar and panels, the shell, and the
// window's destruction.
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <Xm/MwmUtil.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/ThreeDViewScene.h"
#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/TempMarker.h"
#include "gl/motif/KgwColorChooserDialog2.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

using editortest::FixtureSize;
using kgwtest::pump;
using kgwtest::runUntil;
using view3dtest::ScenePicture;

namespace {

using view3dtest::markersOf;

// Each test gets its own window over one small problem that is loaded once per suite and shared.
// SetUp leaves the window without a problem, so a test can look at the unloaded state first and
// then call attach(). From there tests drive the view through its methods, widget callbacks or key
// presses, and read the result from its accessors, toolkit state or pixels. Since the model and
// several process globals outlive the window, a test must undo what it changes in the model, and
// TearDown resets the globals it knows of.
class ThreeDView : public ::testing::Test {
protected:
    // gtest also runs this for the derived pixel fixture, so the problem is loaded again for that
    // suite. Without an application it returns early and leaves the pointer null. The size
    // resource is set before any window is built.
    static void SetUpTestSuite() {
        if (!kwtest::testApp())
            return;
        view3dtest::setResource("viewSize", "240");
        problem = view3dtest::loadFixture(FixtureSize::Small).release();
    }
    // The suite owns the problem, released from its unique_ptr above. The pointer goes back to
    // null because the derived fixture shares the same static and fills it again for its own run.
    static void TearDownTestSuite() {
        delete problem;
        problem = nullptr;
    }
    void SetUp() override {
        // This guard stands before the assertion on the problem, because SetUpTestSuite loads
        // nothing when there is no application.
        VANDRA_REQUIRE_XT_APP();
        ASSERT_TRUE(problem && problem->ok) << "the small problem did not load";
        AppOptions::instance().applyMotionAlways = true;
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
    }
    void TearDown() override {
        // The window goes before the globals are put back. These are process-wide, so a radius or
        // hiding mode left over from one test would change what the next one draws.
        view3dtest::destroyWindow(view);
        MarkerRadius = 0.5f;
        HideMarkersWithBody = 0;
        AppOptions::instance().applyMotionAlways = true;
    }
    ProbSpecModel& model() { return problem->model; }
    // Attaching is followed by updateControls(), so that button and menu sensitivity is up to date
    // when a test reads it.
    void attach() {
        view->attachProblemSpec(&model());
        view->updateControls();
    }
    KagBody* bodyNamed(const char* name) {
        KagBody* b = model().sceneModel()->findBody(name);
        EXPECT_TRUE(b) << name;
        return b;
    }
    // Some body that has a parent other than the root and at least one child.
    KagBody* middleBody() {
        KagModel* m = model().sceneModel();
        // Starts at 1 to pass over the first body. The parent test then rejects children of body
        // id 0, so a match has a non-root parent above it and a child below it, and tests can step
        // in both directions.
        for (int i = 1; i < m->bodies.count(); ++i) {
            KagBody* b = m->body(i);
            if (b && b->parent() && b->parent()->id() != 0 && b->numChildren() > 0)
                return b;
        }
        // Null means that the loaded tree is too shallow: a match needs root, parent, body and
        // child, four levels in all.
        return nullptr;
    }
    Widget named(const char* name) { return kwtest::find(view->form(), name); }

    static view3dtest::LoadedProblem* problem;
    std::unique_ptr<MotifThreeDView> view;
};

view3dtest::LoadedProblem* ThreeDView::problem = nullptr;

// ---- Marker drawables ----

TEST_F(ThreeDView, AttachPutsEachMarkerInItsListOnceAndDetachTakesThemAllOut) {
    attach();
    const auto markers = markersOf(model());
    // Without markers the loops below would pass without checking anything.
    ASSERT_FALSE(markers.empty());
    // A second attach request changes nothing.
    view->attachMarkerDrawables(&model());
    for (TempMarker* m : markers) {
        ASSERT_TRUE(view->markerDrawablesAttached(m));
        // A marker on a body has two drawables, glyph and id, in that body's lists in the first
        // animation. A marker without a body uses the single combined drawable in the scene's
        // world list. Its combined drawable must therefore stay out of any animation when a body
        // is set.
        if (m->body) {
            EXPECT_EQ(m->geoDrawable.anim, view->firstAnim());
            EXPECT_EQ(m->geoDrawable.bodyId, m->body->id());
            EXPECT_EQ(m->idDrawable.anim, view->firstAnim());
            EXPECT_FALSE(m->geoIdDrawable.anim);
            // Taken out once, it is gone: it was in once.
            EXPECT_TRUE(view->firstAnim()->removeBodyDrawable(m->body->id(), &m->geoDrawable));
            EXPECT_FALSE(view->firstAnim()->containsBodyDrawable(m->body->id(), &m->geoDrawable));
            // Put back so that the detach below meets the marker in the same state as after an
            // ordinary attach.
            view->firstAnim()->addBodyDrawable(m->body->id(), &m->geoDrawable);
        } else {
            EXPECT_TRUE(view->scene().containsDrawable(&m->geoIdDrawable));
        }
        EXPECT_EQ(m->material, &view->normalMarkerMaterial());
    }
    view->detachProblemSpec(&model());
    // The model still holds the markers after the detach, so the pointers collected earlier can be
    // read. A null anim on all three drawables shows that no animation is still linked to them.
    for (TempMarker* m : markers) {
        EXPECT_FALSE(m->geoDrawable.anim);
        EXPECT_FALSE(m->idDrawable.anim);
        EXPECT_FALSE(m->geoIdDrawable.anim);
    }
    EXPECT_FALSE(view->firstAnim()->model);
    EXPECT_FALSE(view->mappingCopy());
}

TEST_F(ThreeDView, AGlobalMarkerGoesIntoTheWorldListAndOutWhenRemoved) {
    attach();
    auto* temp = new TempMarker;
    // The marker is given a world position and no body, which is what sends it to the world list.
    temp->setWorldPosition(KtPoint(1, 2, 3));
    model().addMarker(temp, KtNullable<float>());
    // The model and the view are told separately: addMarker() puts the marker in the model, and
    // markerChanged() is the notice after which the view is expected to hold its drawable.
    view->markerChanged(temp, false);
    EXPECT_TRUE(view->scene().containsDrawable(&temp->geoIdDrawable));
    EXPECT_EQ(temp->material, &view->normalMarkerMaterial());
    // Made current first, so that the removal has to clear the view's current marker as well as
    // the list entry. Otherwise the view would keep a pointer to a marker that is deleted a few
    // lines later.
    view->setCurrentMarker(temp);
    view->markerRemoved(temp);
    EXPECT_FALSE(view->scene().containsDrawable(&temp->geoIdDrawable));
    EXPECT_FALSE(view->currentMarker());
    // The model is shared by the whole suite, so the marker leaves it before being deleted. The
    // test deletes it itself once it is out.
    model().removeMarker(temp);
    delete temp;
}

TEST_F(ThreeDView, ATestToggleSwitchedOnAndOffTakesTheMarkersOutAndBack) {
    attach();
    kwtest::ModalDeadline deadline(30000);
    for (Widget toggle : {view->testToggle(), view->scaleTestToggle()}) {
        // The last argument asks Motif to run the value-changed callback, so this acts like a
        // click and not just a change of appearance.
        XmToggleButtonSetState(toggle, True, True);
        EXPECT_TRUE(XmToggleButtonGetState(toggle));
        for (TempMarker* m : markersOf(model()))
            EXPECT_FALSE(view->markerDrawablesAttached(m));
        // Each toggle is switched off before the next goes on, so the second one also starts with
        // the markers in their lists.
        XmToggleButtonSetState(toggle, False, True);
    }
    for (TempMarker* m : markersOf(model()))
        EXPECT_TRUE(view->markerDrawablesAttached(m));
    EXPECT_STREQ(XtName(view->testToggle()), "testToggle");
    EXPECT_STREQ(XtName(view->scaleTestToggle()), "scaleTestToggle");
}

TEST_F(ThreeDView, TheCurrentMarkerIsHighlightedAndTheOldOneBecomesNormal) {
    attach();
    const auto markers = markersOf(model());
    ASSERT_GE(markers.size(), 2u);
    view->setCurrentMarker(markers[0]);
    // Setting the same marker again must not treat it as the old current marker and give it back
    // the normal material.
    view->setCurrentMarker(markers[0]);
    EXPECT_EQ(markers[0]->material, &view->highlightMarkerMaterial());
    view->setCurrentMarker(markers[1]);
    // Materials are compared by address: a marker points at one of the view's two material
    // objects, so changing the current marker only moves pointers.
    EXPECT_EQ(markers[0]->material, &view->normalMarkerMaterial());
    EXPECT_EQ(markers[1]->material, &view->highlightMarkerMaterial());
    view->setCurrentMarker(nullptr);
    EXPECT_EQ(markers[1]->material, &view->normalMarkerMaterial());
}

// ---- Pixels ----

// Markers alone on the black background: skin off, so that no body covers a glyph.
class ThreeDViewPixels : public ThreeDView {
protected:
    void SetUp() override {
        ThreeDView::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function. Without
        // this check the code below would go on to use a view that may not exist.
        if (HasFatalFailure() || IsSkipped())
            return;
        attach();
        view->skinToggle().setState(false);
        // Axes and floor would add lit pixels of their own, and the tests here count every lit
        // pixel as part of a marker.
        view->scene().mAxes.hidden = true;
        view->scene().mFloor.hidden = true;
        // Small glyphs over the whole problem in view.
        MarkerRadius = 0.02f;
        const auto markers = markersOf(model());
        // Framing the markers' world positions brings them into the picture wherever the problem
        // lies in space.
        KtDArray<KtPoint> points;
        for (TempMarker* m : markers)
            points.append(m->worldPosition());
        view->scene().nearClip = 0.01f;
        view->scene().framePoints(points, true);
        pump(30);
    }
    // Moves the dialog's scale as a drag does: the widget's value, then its callback.
    static void moveScale(MarkerRadiusDialog& dialog, int held) {
        // XmScaleSetValue changes the widget without calling its callbacks, so the callback is
        // called by hand with the structure Motif would pass. The scale holds hundredths of the
        // radius: a held value of 15 gives 0.15.
        Widget scale = dialog.scaleText().scale();
        XmScaleSetValue(scale, held);
        XmScaleCallbackStruct call = {};
        call.reason = XmCR_VALUE_CHANGED;
        call.value = held;
        XtCallCallbacks(scale, XmNvalueChangedCallback, &call);
    }
    // Red is in the lowest byte. Channels 100, 110, 90 pass, since both differences from red are
    // 10; 100, 115, 100 fail, since green is 15 away. The lower bound of 40 keeps the black
    // background out.
    static bool isGrey(uint32_t c) {
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return r > 40 && std::abs(r - g) <= 12 && std::abs(r - b) <= 12;
    }
    // Green and blue must each stay below a quarter of red, in integer division: with red 200 they
    // may reach 49. No colour passes both tests, because a grey above 60 has green and blue within
    // 12 of red.
    static bool isRed(uint32_t c) {
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return r > 60 && g < r / 4 && b < r / 4;
    }
    // Counts what is not background, so it holds only while the clear colour is black.
    int litPixels(const ScenePicture& picture) {
        return picture.width() * picture.height() - picture.count(0);
    }
};

TEST_F(ThreeDViewPixels, MarkersShowGreyAndTheCurrentOneRed) {
    auto countIf = [](const ScenePicture& picture, bool (*test)(uint32_t)) {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += test(picture.at(x, y)) ? 1 : 0;
        return n;
    };
    const auto markers = markersOf(model());
    ScenePicture plain(*view);
    ASSERT_TRUE(plain.ok());
    // Both counts are taken before any marker is current. The zero for red shows that red found
    // later can come only from the highlight.
    EXPECT_GT(countIf(plain, isGrey), 0);
    EXPECT_EQ(countIf(plain, isRed), 0);
    // The marker drawn nearest the middle of the picture becomes current.
    TempMarker* current = nullptr;
    // Takes the first marker in list order whose highlight leaves at least one red pixel. A marker
    // covered by others or outside the picture gives none and is passed over; the next call turns
    // it back to normal.
    for (TempMarker* m : markers) {
        view->setCurrentMarker(m);
        if (countIf(ScenePicture(*view), isRed) > 0) {
            current = m;
            break;
        }
    }
    ASSERT_TRUE(current) << "no marker turned red";
    ScenePicture highlighted(*view);
    // The glyph that turned red was grey before, so the grey count has to fall.
    EXPECT_LT(countIf(highlighted, isGrey), countIf(plain, isGrey));
    view->setCurrentMarker(nullptr);
    EXPECT_EQ(countIf(ScenePicture(*view), isRed), 0);
}

TEST_F(ThreeDViewPixels, TheRadiusDialogGrowsTheGlyphsLive) {
    // Set before the dialog opens, in place of the small radius from SetUp, to show that the
    // dialog loads the radius in force at that moment.
    MarkerRadius = 0.5f;
    view->showMarkerRadiusDialog();
    MarkerRadiusDialog* dialog = view->markerRadiusDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FLOAT_EQ(dialog->scaleText().value(), 0.5f);
    moveScale(*dialog, 5);
    EXPECT_FLOAT_EQ(MarkerRadius, 0.05f);
    const int before = litPixels(ScenePicture(*view));
    moveScale(*dialog, 15);
    EXPECT_FLOAT_EQ(MarkerRadius, 0.15f);
    const int after = litPixels(ScenePicture(*view));
    // The radius triples from 0.05 to 0.15, which could give a filled glyph up to nine times the
    // area. Overlapping glyphs and thin outlines grow by less, so only a doubling is asked for.
    EXPECT_GT(after, before * 2) << before << " -> " << after;
    moveScale(*dialog, 5);
    EXPECT_FLOAT_EQ(MarkerRadius, 0.05f);
    // Going back to the same radius must give exactly the same number of lit pixels, so nothing
    // from the larger size may linger.
    EXPECT_EQ(litPixels(ScenePicture(*view)), before);
    dialog->hide();
    // The second opening has to show the radius as it was left, 0.05, and not the 0.5 the dialog
    // was first opened with.
    view->showMarkerRadiusDialog();
    EXPECT_FLOAT_EQ(dialog->scaleText().value(), 0.05f);
    dialog->hide();
}

// Wheel notches by the thousand, in past the view centre or out, then back: every notch that
// moved the eye away from the centre grew the next, until the placement overflowed and the
// picture stayed black whatever came after. The camera now stays finite and within reach, and
// the picture is back within some dozens of notches the other way.
TEST_F(ThreeDViewPixels, AThousandWheelNotchesEitherWayAndThePictureComesBack) {
    KagwSceneManip& scene = view->scene();
    const int framed = litPixels(ScenePicture(*view));
    ASSERT_GT(framed, 0);
    const KtCoordSystem start = scene.placement();
    // Each run pairs a step away with a step back as pointers to member functions. The coarse run
    // returns by the ordinary step.
    const struct {
        const char* name;
        void (KagSceneManip::*away)();
        void (KagSceneManip::*back)();
    } runs[] = {{"in past the centre", &KagSceneManip::zoomInStep, &KagSceneManip::zoomOutStep},
                {"out", &KagSceneManip::zoomOutStep, &KagSceneManip::zoomInStep},
                {"coarse out", &KagSceneManip::zoomOutCoarseStep, &KagSceneManip::zoomInStep}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // Every run starts from the framed placement, so none inherits the distance travelled by
        // the one before.
        scene.setPlacement(start);
        for (int i = 0; i < 1000; ++i)
            (scene.*run.away)();
        // Checks all elements of the placement: a single infinity or NaN would spread through each
        // later step and could not be undone by stepping back.
        for (float v : scene.placement().m)
            ASSERT_TRUE(std::isfinite(v));
        int notches = 0, lit = litPixels(ScenePicture(*view));
        // Stops as soon as half the framed pixels are lit again, or after 200 notches. With 900
        // pixels framed, 450 end the loop. The picture is drawn anew after each notch, so the
        // count belongs to the current camera.
        for (; notches < 200 && lit < framed / 2; ++notches) {
            (scene.*run.back)();
            lit = litPixels(ScenePicture(*view));
        }
        EXPECT_GE(lit, framed / 2) << "after " << notches << " notches back";
    }
    scene.setPlacement(start);
}

TEST_F(ThreeDViewPixels, HidingMarkersWithTheirBodyTakesThemOffScreen) {
    const int all = litPixels(ScenePicture(*view));
    ASSERT_GT(all, 0);
    // The skin is off: hiding a body alone changes no pixel; with the setting on, its
    // markers go. Some body's markers are in the picture.
    bool someWent = false;
    KagModel* scene = model().sceneModel();
    for (int i = 1; i < scene->bodies.count(); ++i) {
        KagBody* body = scene->body(i);
        // Empty slots and bodies without markers are passed over, as hiding them could not remove
        // a glyph.
        if (!body || !model().hasMarkersOnBody(body))
            continue;
        view->setBodyHidden(body, true);
        EXPECT_EQ(litPixels(ScenePicture(*view)), all) << body->name().chars();
        view->setHideMarkersWithBody(true);
        // Hiding is not expected to cost pixels for every body, since a marker may be covered by
        // another or lie off the picture. One body that loses some is enough.
        someWent = someWent || litPixels(ScenePicture(*view)) < all;
        // Both settings are undone before the next body, so each comparison starts from the full
        // picture. The final count after the loop confirms that nothing stayed hidden.
        view->setHideMarkersWithBody(false);
        view->setBodyHidden(body, false);
    }
    EXPECT_TRUE(someWent);
    EXPECT_EQ(litPixels(ScenePicture(*view)), all);
}

TEST_F(ThreeDViewPixels, ScalingAxesShowInTheirColoursUntilACallWithoutARecord) {
    ScalingAxes axes;
    axes.bodyId = 0;
    // X to the right, Y away from the viewer, Z up: no arrow points at the eye.
    axes.axes[0] = KtPoint(1, 0, 0);
    axes.axes[1] = KtPoint(0, 0, -1);
    axes.axes[2] = KtPoint(0, 1, 0);
    // Axis 1 is the selected one and is drawn in the selection colour instead of its own. That is
    // why its own colour must be absent below while those of axes 0 and 2 are present.
    axes.selectedAxis = KtNullable<int>(1);
    view->showScalingAxes(axes);
    ScenePicture shown(*view);
    EXPECT_GT(shown.count(ScalingAxesDrawable::kSelectedColour, 2), 0);
    EXPECT_GT(shown.count(ScalingAxesDrawable::kAxisColours[0], 2), 0);
    EXPECT_GT(shown.count(ScalingAxesDrawable::kAxisColours[2], 2), 0);
    EXPECT_EQ(shown.count(ScalingAxesDrawable::kAxisColours[1], 2), 0);
    // An empty nullable is the request to stop showing the axes; the drawable then reports body
    // -1.
    view->showScalingAxes(KtNullable<ScalingAxes>());
    ScenePicture gone(*view);
    EXPECT_EQ(gone.count(ScalingAxesDrawable::kSelectedColour, 2), 0);
    EXPECT_EQ(gone.count(ScalingAxesDrawable::kAxisColours[0], 2), 0);
    EXPECT_EQ(view->scalingAxesDrawable().shownBodyId, -1);
}

TEST_F(ThreeDViewPixels, TheBackgroundColourDialogAppliesAcceptsAndCancels) {
    view->showBackgroundColorDialog();
    KgwColorChooserDialog2* dialog = view->backgroundColorDialog();
    ASSERT_TRUE(dialog);
    dialog->setColor(0x00204080);
    // The dialog's callbacks are called directly with the data registered for them, which takes
    // the place of pressing its buttons.
    dialog->applyCallback.function(dialog, dialog->applyCallback.data);
    EXPECT_EQ(view->scene().mainWindow.clearColor, 0x00204080u);
    EXPECT_TRUE(view3dtest::closeColour(ScenePicture(*view).at(1, 1), 0x00204080, 2));
    // The black set here is never applied. Cancelling therefore has to leave the colour applied
    // before, and the next opening has to load that colour back into the dialog.
    dialog->setColor(0x00000000);
    dialog->cancelCallback.function(dialog, dialog->cancelCallback.data);
    EXPECT_EQ(view->scene().mainWindow.clearColor, 0x00204080u);
    view->showBackgroundColorDialog();
    EXPECT_EQ(dialog->color(), 0x00204080u);
    dialog->setColor(0x00000000);
    // OK takes the dialog's colour by itself, without an apply beforehand.
    dialog->okCallback.function(dialog, dialog->okCallback.data);
    EXPECT_EQ(view->scene().mainWindow.clearColor, 0x00000000u);
}

// ---- Motion ----

TEST_F(ThreeDView, MotionOperationsFollowApplyMotionAlways) {
    attach();
    KaMotion* modelMotion = view->firstAnim()->motion();
    // With the option on, the animation stays on the motion it got at attach: neither a reset nor
    // a clear may replace it.
    view->resetMotion(3);
    EXPECT_EQ(view->firstAnim()->motion(), modelMotion);
    view->clearMotion();
    EXPECT_EQ(view->firstAnim()->motion(), modelMotion);

    AppOptions::instance().applyMotionAlways = false;
    // With the option off, the reset gives the view a motion of its own, holding one frame with id
    // 1 and three system variables.
    view->resetMotion(3);
    KaMotion* own = view->firstAnim()->motion();
    ASSERT_TRUE(own && own != modelMotion);
    ASSERT_EQ(own->numFrames(), 1);
    EXPECT_EQ(own->frameAt(0)->id(), 1);
    // Variables are numbered from 1 here but stored from 0, so variable 2 is read back as
    // value(1). Numbers 4 and 0 lie outside 1 to 3 and are ignored: the count stays 3 and value(0)
    // stays 0.
    view->setSysVarValue(2, 0.5f);
    view->setSysVarValue(4, 9.0f);
    view->setSysVarValue(0, 9.0f);
    ASSERT_EQ(own->frameAt(0)->numSysVars(), 3);
    EXPECT_FLOAT_EQ(own->frameAt(0)->value(1), 0.5f);
    EXPECT_FLOAT_EQ(own->frameAt(0)->value(0), 0.0f);
    // A reset to no variables leaves an empty frame, so even variable 1 is out of range. The
    // motion is fetched again below instead of using the earlier pointer, which the reset may have
    // made stale.
    view->resetMotion(0);
    view->setSysVarValue(1, 1.0f);
    EXPECT_EQ(view->firstAnim()->motion()->frameAt(0)->numSysVars(), 0);
    view->clearMotion();
    EXPECT_FALSE(view->firstAnim()->motion());
}

TEST_F(ThreeDView, MappingChangedGivesTheAnimationAFreshCopy) {
    attach();
    const KaGraphicMapping* before = view->mappingCopy();
    ASSERT_TRUE(before);
    // The view works on its own copy, so the animation does not read the model's mapping directly.
    EXPECT_NE(before, model().mapping());
    view->mappingChanged();
    EXPECT_TRUE(view->mappingCopy());
    // The animation must point at the copy the view holds now; a pointer to the replaced one would
    // be left dangling.
    EXPECT_EQ(view->firstAnim()->mapping, view->mappingCopy());
    EXPECT_TRUE(SceneHasValidMapping());
}

// ---- Selection and hiding ----

TEST_F(ThreeDView, OnlySelectRelativeCallsTheSelectionCallback) {
    attach();
    int calls = 0;
    // The counter travels through the callback's user data, so the test can tell exactly how many
    // notices were sent.
    view->setSelectionChangedCallback([](MotifThreeDView*, void* n) { ++*static_cast<int*>(n); },
                                      &calls);
    KagBody* body = middleBody();
    ASSERT_TRUE(body);
    // Selecting through the view's own method sends no notice. Only the step to a relative does,
    // and clearing afterwards leaves the count at 1.
    view->selectBody(body);
    EXPECT_EQ(view->currentBody(), body);
    EXPECT_TRUE(view->hasSceneSelection());
    view->setBodyAxesShown(body, true);
    EXPECT_TRUE(view->isBodyAxesShown(body));
    EXPECT_EQ(calls, 0);
    view->selectRelative(KagScene::kParent);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view->currentBody(), body->parent());
    view->clearBodySelection();
    EXPECT_FALSE(view->hasSceneSelection());
    EXPECT_EQ(calls, 1);
}

TEST_F(ThreeDView, RelationCodesWalkTheBodyTree) {
    attach();
    KagBody* body = middleBody();
    ASSERT_TRUE(body);
    KagBody* parent = body->parent();
    // Climbs to the ancestor just below body id 0, which is what the root relation is expected to
    // give: the body at the top of the branch and not the scene root itself.
    KagBody* top = body;
    while (top->parent() && top->parent()->id() != 0)
        top = top->parent();
    // Follows the first child at each level down to a leaf. The last descendant is thus the end of
    // the first-child chain, not the last of the siblings.
    KagBody* last = body;
    while (last->numChildren() > 0)
        last = last->child(0);
    int index = 0;
    while (parent->child(index) != body)
        ++index;
    // Siblings wrap round. With three children and index 0, the previous one is (0 + 3 - 1) % 3 =
    // 2 and the next is 1. With a single child both give the body itself.
    const int n = parent->numChildren();
    struct Case {
        KagScene::Relation code;
        KagBody* expected;
    } cases[] = {{KagScene::kParent, parent},
                 {KagScene::kFirstChild, body->child(0)},
                 {KagScene::kPrevSibling, parent->child((index + n - 1) % n)},
                 {KagScene::kNextSibling, parent->child((index + 1) % n)},
                 {KagScene::kRoot, top},
                 {KagScene::kLastDescendant, last}};
    for (const Case& c : cases) {
        // Selected anew for every case, since each step moves the selection.
        view->selectBody(body);
        view->selectRelative(c.code);
        EXPECT_EQ(view->currentBody(), c.expected) << "relation " << c.code;
    }
    // A top-level body has no parent to go to, and is its own root.
    view->selectBody(top);
    view->selectRelative(KagScene::kParent);
    EXPECT_EQ(view->currentBody(), top);
    view->selectRelative(KagScene::kRoot);
    EXPECT_EQ(view->currentBody(), top);
}

TEST_F(ThreeDView, HidingThroughTheSelectionLeavesNothingSelected) {
    attach();
    KagBody* body = middleBody();
    ASSERT_TRUE(body);
    KagBody* other = nullptr;
    for (int i = 1; i < model().sceneModel()->bodies.count() && !other; ++i)
        if (model().sceneModel()->body(i) != body)
            other = model().sceneModel()->body(i);
    // A different body is selected on purpose: hiding must drop the selection even though it was
    // not asked for on the selected body.
    view->selectBody(other);
    view->hideBodyToRoot(body);
    EXPECT_FALSE(view->hasSceneSelection());
    for (KagBody* b = body; b && b->id() != 0; b = b->parent())
        EXPECT_TRUE(view->isBodyHidden(b)) << b->name().chars();
    // Hiding towards the root goes upwards only, so the children stay visible.
    EXPECT_FALSE(view->isBodyHidden(body->child(0)));
    // Everything is shown again between the parts, so that each checks only what its own command
    // hid.
    view->scene().unghostEverything();

    view->hideBodyWithDescendants(body);
    EXPECT_FALSE(view->hasSceneSelection());
    EXPECT_TRUE(view->isBodyHidden(body->child(0)));
    // The opposite direction from before: the descendants go and the parent stays.
    EXPECT_FALSE(view->isBodyHidden(body->parent()));
    view->scene().unghostEverything();

    view->selectBody(body);
    view->hideAllOthers();
    EXPECT_FALSE(view->isBodyHidden(body));
    int visible = 0;
    // Counts from 0 so that the root is included; exactly one visible body means that the root was
    // hidden too.
    for (int i = 0; i < model().sceneModel()->bodies.count(); ++i)
        if (KagBody* b = model().sceneModel()->body(i))
            visible += view->isBodyHidden(b) ? 0 : 1;
    EXPECT_EQ(visible, 1);
    view->scene().unghostEverything();

    view->selectBody(body);
    view->hideSelectedBody();
    EXPECT_TRUE(view->isBodyHidden(body));
    view->setBodyHidden(body, false);
    EXPECT_FALSE(view->isBodyHidden(body));
}

// ---- Controls ----

TEST_F(ThreeDView, IconBarPanelAndTogglesBeforeAndAfterALoad) {
    IconBar& bar = view->iconBar();
    EXPECT_FALSE(XtIsSensitive(bar.frame));
    EXPECT_FALSE(XtIsSensitive(bar.unhideAllButton));
    EXPECT_FALSE(XtIsSensitive(view->skinToggle().toggle));
    EXPECT_FALSE(XtIsSensitive(view->bonesToggle().toggle));
    EXPECT_EQ(view->selectedBodyPanel().text(), KtStr("No Selection"));

    attach();
    EXPECT_TRUE(XtIsSensitive(bar.aimAtRootButton));
    // The buttons depend on more than a loaded problem: aiming at a body needs a selection,
    // unhiding needs a hidden body, and aiming at a marker needs a current marker.
    EXPECT_FALSE(XtIsSensitive(bar.aimAtBodyButton));
    EXPECT_FALSE(XtIsSensitive(bar.unhideAllButton));
    EXPECT_FALSE(XtIsSensitive(bar.aimAtMarkerButton));
    EXPECT_TRUE(view->skinToggle().state());
    EXPECT_FALSE(view->bonesToggle().state());
    EXPECT_TRUE(XtIsSensitive(view->skinToggle().toggle));

    KagBody* body = middleBody();
    view->selectBody(body);
    EXPECT_TRUE(XtIsSensitive(bar.aimAtBodyButton));
    // The panel shows the body's name, and for a body in the problem definition also a colon and
    // its name there, such as "a: b".
    KtStr expected = body->name();
    if (model().isBodyInProbDef(body))
        expected += KtStr(": ") + model().probDefBodyName(body);
    EXPECT_EQ(view->selectedBodyPanel().text(), expected);

    view->setBodyHidden(body, true);
    EXPECT_TRUE(XtIsSensitive(bar.unhideAllButton));
    XtCallCallbacks(bar.unhideAllButton, XmNactivateCallback, nullptr);
    EXPECT_FALSE(view->isBodyHidden(body));
    EXPECT_FALSE(XtIsSensitive(bar.unhideAllButton));

    // The reposition toggle goes off with the current marker.
    view->setCurrentMarker(markersOf(model())[0]);
    view->updateControls();
    EXPECT_TRUE(XtIsSensitive(bar.repositionToggle));
    bar.setRepositionOn(true);
    view->markerRemoved(markersOf(model())[0]);
    // The marker was never taken out of the model, so the view is told about it again after the
    // removal notice. It comes back without being current, so the reposition toggle has to stay
    // off and insensitive.
    view->markerChanged(markersOf(model())[0], false);
    EXPECT_FALSE(bar.isRepositionOn());
    EXPECT_FALSE(XtIsSensitive(bar.repositionToggle));
}

TEST_F(ThreeDView, TheMenusFollowTheSelectionAndTheModel) {
    Widget selectedCascade = named("selectedBodyPulldown_cascade");
    Widget markerCascade = named("markerPulldown_cascade");
    ASSERT_TRUE(selectedCascade && markerCascade);
    EXPECT_FALSE(XtIsSensitive(selectedCascade));
    EXPECT_FALSE(XtIsSensitive(markerCascade));
    attach();
    EXPECT_TRUE(XtIsSensitive(markerCascade));
    Widget xyz = named("xYZCreateBtn");
    ASSERT_TRUE(xyz);
    KagBody* body = middleBody();
    const bool inProbDef = model().isBodyInProbDef(body);
    view->selectBody(body);
    EXPECT_TRUE(XtIsSensitive(selectedCascade));
    // Creating a marker needs a body that the problem definition knows, so the entry's sensitivity
    // follows that and not the selection alone.
    EXPECT_EQ(bool(XtIsSensitive(xyz)), inProbDef);
    Widget axes = named("displayAxesToggle");
    EXPECT_FALSE(XmToggleButtonGadgetGetState(axes));
    view->setBodyAxesShown(body, true);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(axes));
    view->clearBodySelection();
    // The toggle shows the state of the selected body. With none selected it has to read as off,
    // although the body's axes were switched on.
    EXPECT_FALSE(XmToggleButtonGadgetGetState(axes));
    EXPECT_FALSE(XtIsSensitive(selectedCascade));
}

// A mnemonic of 0 means that the entry must have none. A null accelerator only means that no
// accelerator text is checked.
struct MenuEntry {
    const char* name;
    char mnemonic;
    const char* accelerator;
};

TEST_F(ThreeDView, MenuEntriesCarryTheirNamesMnemonicsAndAccelerators) {
    const MenuEntry entries[] = {
        {"unselectBtn", 'U', nullptr},          {"hideBtn", 'H', nullptr},
        {"hideToRootBtn", 'T', nullptr},        {"hideWithDescendantsBtn", 'W', nullptr},
        {"hideAllOthersBtn", 'O', nullptr},     {"selectParentBtn", 0, "Up"},
        {"selectChildBtn", 0, "Down"},          {"selectPrevSiblingBtn", 0, "Left"},
        {"selectNextSiblingBtn", 0, "Right"},   {"selectRootBtn", 0, "Home"},
        {"selectLastDescendantBtn", 0, "End"},  {"displayAxesToggle", 'D', nullptr},
        {"xYZCreateBtn", 'X', nullptr},         {"tempTgl", 0, nullptr},
        {"realTgl", 0, nullptr},                {"artflTgl", 0, nullptr},
        {"linePointTgl", 0, nullptr},           {"geoSurfaceTgl", 0, nullptr},
        {"perspectiveToggle", 0, nullptr},      {"renderingBtn", 'R', nullptr},
        {"NoneTgl", 0, nullptr},                {"scaleTgl", 0, nullptr},
        {"firstFieldTgl", 0, nullptr},          {"markerRadiusBtn", 0, nullptr},
        {"hideAllMarkersWithBodies", 0, nullptr}, {"mayaViewManip", 0, nullptr},
        {"axesBtn", 'A', nullptr},              {"backgroundColorBtn", 'C', nullptr},
        {"aimAtSelectedBodyBtn", 0, "Ctrl+S"},  {"closeBtn", 'C', nullptr}};
    for (const MenuEntry& e : entries) {
        Widget w = kwtest::find(view->shell(), e.name);
        ASSERT_TRUE(w) << e.name;
        KeySym mnemonic = 0;
        XtVaGetValues(w, XmNmnemonic, &mnemonic, nullptr);
        if (e.mnemonic)
            EXPECT_EQ(mnemonic, KeySym(e.mnemonic)) << e.name;
        else
            EXPECT_TRUE(mnemonic == NoSymbol || mnemonic == XK_VoidSymbol) << e.name;
        if (e.accelerator) {
            XmString text = nullptr;
            // Motif hands out a copy of a compound string resource, so the caller frees it.
            XtVaGetValues(w, XmNacceleratorText, &text, nullptr);
            EXPECT_EQ(KwXmStringText(text), KtStr(e.accelerator)) << e.name;
            XmStringFree(text);
        }
    }
    Widget tempToggle = kwtest::find(view->shell(), "tempTgl");
    XmString label = nullptr;
    XtVaGetValues(tempToggle, XmNlabelString, &label, nullptr);
    EXPECT_EQ(KwXmStringText(label), KtStr("Create Temps"));
    XmStringFree(label);
}

TEST_F(ThreeDView, InitialTogglesAndRadioGroupsKeepOneSet) {
    EXPECT_EQ(MarkerIdMode, 0);
    EXPECT_EQ(view->markerCreationType(), 0);
    EXPECT_EQ(view->scene().mPlacementKind, 0);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(named("NoneTgl")));
    EXPECT_TRUE(XmToggleButtonGadgetGetState(named("mayaViewManip")));
    EXPECT_TRUE(XmToggleButtonGadgetGetState(named("perspectiveToggle")));

    Widget real = named("realTgl"), temp = named("tempTgl"), artfl = named("artflTgl");
    XmToggleButtonGadgetSetState(artfl, True, True);
    // The callbacks run for both toggles, as for two clicks in turn: the group has to clear the
    // first when the second is set, and the creation type follows the last one.
    XmToggleButtonGadgetSetState(temp, True, True);
    EXPECT_EQ(view->markerCreationType(), 3);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(temp));
    EXPECT_FALSE(XmToggleButtonGadgetGetState(artfl));
    EXPECT_FALSE(XmToggleButtonGadgetGetState(real));
    // Clicking the set toggle again leaves it set and runs its callback once more.
    view->setMarkerCreationType(0);
    // The type was just set to 0 without touching the toggle. Finding 3 afterwards proves that the
    // callback ran again, although the toggle looks the same as before.
    XmToggleButtonGadgetSetState(temp, False, True);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(temp));
    EXPECT_EQ(view->markerCreationType(), 3);

    XmToggleButtonGadgetSetState(named("geoSurfaceTgl"), True, True);
    EXPECT_EQ(view->scene().mPlacementKind, 1);
    XmToggleButtonGadgetSetState(named("scaleTgl"), True, True);
    EXPECT_EQ(MarkerIdMode, 1);
    EXPECT_FALSE(XmToggleButtonGadgetGetState(named("NoneTgl")));
    // MarkerIdMode is a global that TearDown does not reset, so the test has to end with it at 0,
    // the value expected at its own start.
    XmToggleButtonGadgetSetState(named("NoneTgl"), True, True);
    EXPECT_EQ(MarkerIdMode, 0);
}

TEST_F(ThreeDView, PerspectiveOffDrawsOrthographicAtOnce) {
    attach();
    Widget perspective = named("perspectiveToggle");
    XmToggleButtonGadgetSetState(perspective, False, True);
    EXPECT_TRUE(view->scene().isOrthographic());
    XmToggleButtonGadgetSetState(perspective, True, True);
    EXPECT_FALSE(view->scene().isOrthographic());
    XmToggleButtonGadgetSetState(named("mayaViewManip"), False, True);
    EXPECT_FALSE(view->scene().mAltViewManip);
    // Written straight into the scene, past the toggle, so that only updateControls() can bring
    // the toggle into line with it.
    view->scene().orthoMode = 1;
    view->updateControls();
    EXPECT_FALSE(XmToggleButtonGadgetGetState(perspective));
}

TEST_F(ThreeDView, CtrlSAimsAtTheSelectedBodyWhileTheHiddenMenuStaysUnmapped) {
    attach();
    Widget hiddenCascade = named("hiddenPulldown_cascade");
    ASSERT_TRUE(hiddenCascade);
    Boolean mapped = True;
    XtVaGetValues(hiddenCascade, XmNmappedWhenManaged, &mapped, nullptr);
    // The menu's cascade button exists but is not mapped, so the user never sees it, while the
    // shortcut must still work.
    EXPECT_FALSE(mapped);

    KtPoint before;
    view->scene().viewCentre(before);
    // Nothing selected: nothing moves.
    kwtest::pressKey(view->scene().widget(), XK_s, ControlMask);
    pump(100);
    KtPoint unchanged;
    view->scene().viewCentre(unchanged);
    EXPECT_EQ(unchanged.x, before.x);
    EXPECT_EQ(unchanged.z, before.z);

    KagBody* body = middleBody();
    view->selectBody(body);
    KtPoint expected;
    bool placed = false;
    // Aiming directly first shows that this body can be aimed at. The old centre is then put back,
    // so that any movement seen afterwards comes from the key press.
    view->scene().setCenterFromBody(view->firstAnim(), body, placed);
    ASSERT_TRUE(placed);
    view->scene().viewCentre(expected);
    view->scene().setViewCentre(before);
    kwtest::pressKey(view->scene().widget(), XK_s, ControlMask);
    // The key press arrives as an X event, so the centre is polled while events are handled,
    // instead of being read at once.
    ASSERT_TRUE(runUntil([&] {
        KtPoint c;
        view->scene().viewCentre(c);
        return c.x != before.x || c.y != before.y || c.z != before.z;
    }));
}

TEST_F(ThreeDView, ArrowKeysSelectRelatedBodies) {
    attach();
    KagBody* body = middleBody();
    view->selectBody(body);
    kwtest::pressKey(view->scene().widget(), XK_Up);
    ASSERT_TRUE(runUntil([&] { return view->currentBody() == body->parent(); }));
    kwtest::pressKey(view->scene().widget(), XK_Down);
    // Down goes to the parent's first child, which need not be the body the test started from.
    ASSERT_TRUE(runUntil([&] { return view->currentBody() == body->parent()->child(0); }));
}

// ---- Shell ----

TEST_F(ThreeDView, TheShellOffersNoCloseAndFileCloseHidesIt) {
    Widget shell = kwtest::shellOf(view->shell());
    Display* display = XtDisplay(shell);
    Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for up to five items, but only the first two are used: the flags and the functions.
    // Xlib delivers 32-bit property items as an array of long, whatever the size of long, hence
    // the cast below.
    ASSERT_EQ(XGetWindowProperty(display, XtWindow(shell), hints, 0, 5, False, AnyPropertyType,
                                 &type, &format, &count, &after, &data),
              Success);
    ASSERT_TRUE(data);
    ASSERT_GE(count, 2u);
    const long* values = reinterpret_cast<const long*>(data);
    EXPECT_TRUE(values[0] & MWM_HINTS_FUNCTIONS);
    // When the "all" bit is set, the other bits name functions to leave out. All (1) together with
    // close (32) gives 33, which is everything except close.
    EXPECT_EQ(values[1], long(MWM_FUNC_ALL | MWM_FUNC_CLOSE));
    XFree(data);

    EXPECT_TRUE(XtIsManaged(view->shell()));
    Widget close = kwtest::find(view->shell(), "closeBtn");
    // Closing only unmanages the window and does not destroy it. A second close changes nothing,
    // and show() brings the same window back.
    XtCallCallbacks(close, XmNactivateCallback, nullptr);
    EXPECT_FALSE(XtIsManaged(view->shell()));
    view->close();
    EXPECT_FALSE(XtIsManaged(view->shell()));
    view->show();
    EXPECT_TRUE(XtIsManaged(view->shell()));
}

TEST_F(ThreeDView, TheRenderDialogLoadsAndAppliesTheSettings) {
    attach();
    view->showRenderDialog();
    KwRenderDialog* dialog = view->renderDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->shading, 0);
    EXPECT_TRUE(dialog->dynamicNormals);
    EXPECT_TRUE(dialog->backfaceRemoval);
    EXPECT_FALSE(dialog->wireFraming || dialog->xRay || dialog->flexiblePolygons);
    // A shading toggle takes effect at once, with no apply step: the view's style and the
    // animation's flat flag are read straight after it.
    XmToggleButtonSetState(dialog->shadingToggle(KwRenderDialog::BoundingBox), True, True);
    EXPECT_EQ(view->renderStyle(), KwRenderDialog::BoundingBox);
    EXPECT_EQ(view->firstAnim()->flatShading, 1);
    XmToggleButtonSetState(dialog->shadingToggle(KwRenderDialog::SmoothShaded), True, True);
    EXPECT_EQ(view->renderStyle(), KwRenderDialog::SmoothShaded);
    EXPECT_EQ(view->firstAnim()->flatShading, 0);
    dialog->hide();
}

TEST_F(ThreeDView, TheAxesDialogSetsTheSceneAxes) {
    attach();
    view->showAxesDialog();
    KwAxesDialog* dialog = view->axesDialog();
    ASSERT_TRUE(dialog);
    dialog->setDisplayGlobal(false);
    dialog->setSizePercent(250);
    // The setters only change the dialog, so the view's handler is called by hand to carry the
    // values over. The size passes through unscaled: 250 percent arrives as 250.
    view->onAxesSettingsChanged();
    EXPECT_TRUE(view->scene().mAxes.hidden);
    EXPECT_FLOAT_EQ(view->firstAnim()->bodyAxesSize, 250.0f);
    view->showAllBodyAxes();
    EXPECT_GE(view->firstAnim()->axesShownCount(), model().sceneModel()->bodyCount);
    view->clearAllBodyAxes();
    EXPECT_EQ(view->firstAnim()->axesShownCount(), 0);
    dialog->hide();
}

// The title the window manager shows for a mapped shell (its WM_NAME), waited for.
std::string windowTitle(Widget shell) {
    std::string title;
    runUntil(
        [&] {
            // An unrealized shell has no window yet to ask for a name, so the wait goes on.
            if (!XtIsRealized(shell))
                return false;
            char* name = nullptr;
            if (!XFetchName(XtDisplay(shell), XtWindow(shell), &name) || !name)
                return false;
            // Copied before the string is given back to Xlib. If no name turns up in time, the
            // result stays empty and the caller's comparison fails.
            title = name;
            XFree(name);
            return true;
        },
        10000);
    return title;
}

TEST_F(ThreeDView, TheMarkerRadiusDialogIsTitledAfterItsMenuEntry) {
    attach();
    view->showMarkerRadiusDialog();
    MarkerRadiusDialog* dialog = view->markerRadiusDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(windowTitle(dialog->shell()), "Marker Radius");
    // A second opening reuses the dialog under the same title.
    dialog->hide();
    // The same dialog object is used again, so its shell must keep its title through hiding and
    // showing.
    view->showMarkerRadiusDialog();
    EXPECT_EQ(windowTitle(dialog->shell()), "Marker Radius");
    dialog->hide();
}

TEST_F(ThreeDView, ThePreferencesDialogsShowReadableTitles) {
    attach();
    struct Case {
        // Each case opens its dialog through the view and returns the shell to ask for the title.
        // The lambdas run in the loop, not when the table is built, so each dialog appears only
        // when its turn comes.
        const char* entry;
        std::function<Widget()> open;
        const char* title;
    };
    const Case cases[] = {
        {"Rendering...", [&] { view->showRenderDialog(); return view->renderDialog()->shell(); },
         "Rendering"},
        {"Axes...", [&] { view->showAxesDialog(); return view->axesDialog()->shell(); },
         "Axis Options"},
        {"Background Color...",
         [&] {
             view->showBackgroundColorDialog();
             // The chooser exposes its inner dialog widget, and the titled shell is that widget's
             // parent.
             return XtParent(view->backgroundColorDialog()->dialog);
         },
         "Background Color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Widget shell = c.open();
        ASSERT_TRUE(shell);
        EXPECT_EQ(windowTitle(shell), c.title);
    }
    view->renderDialog()->hide();
    view->axesDialog()->hide();
    view->onBackgroundColorCancel();
}

// ---- Resources and destruction ----

TEST(ThreeDViewResources, BodySelectionColourIsPackedFromItsResource) {
    VANDRA_REQUIRE_XT_APP();
    // Resources are read when a view is built or attached, so this test sets them first and makes
    // its own views instead of using the fixture.
    view3dtest::setResource("bodySelectionColor", "#ff8000");
    // Lower case and trailing blanks must still be recognised as the flat shaded mode.
    view3dtest::setResource("renderMode", "flatshaded  ");
    auto problem = view3dtest::loadFixture(FixtureSize::Small);
    ASSERT_TRUE(problem->ok);
    Widget shell = nullptr;
    {
        MotifThreeDView view;
        ASSERT_TRUE(view3dtest::buildAndShow(view));
        // The shell outlives the view object, so it is kept here to be destroyed once the view has
        // gone.
        shell = kwtest::shellOf(view.shell());
        EXPECT_EQ(view.renderStyle(), KwRenderDialog::FlatShaded);
        view.attachProblemSpec(&problem->model);
        // Red ends up in the lowest byte: #ff8000 has red ff, green 80 and blue 00, which packs to
        // 0x0080FF.
        EXPECT_EQ(KagCurrentBodyColour(), 0x0080FFu);
        view.detachProblemSpec(&problem->model);
        EXPECT_EQ(ThreeDViewScene(), &view.scene());
    }
    // The scene went with the view: the editor reads no freed scene.
    EXPECT_EQ(ThreeDViewScene(), nullptr);
    EXPECT_TRUE(SceneHasValidMapping());
    // The relation, toggle and bubble records go with the widgets.
    XtDestroyWidget(shell);
    pump(30);
    view3dtest::setResource("bodySelectionColor", "nonsuchcolour");
    view3dtest::setResource("renderMode", "SmoothShaded");
    {
        MotifThreeDView view;
        ASSERT_TRUE(view3dtest::buildAndShow(view));
        view.attachProblemSpec(&problem->model);
        // A colour name that X does not know gives black and does not keep the orange from the
        // first view.
        EXPECT_EQ(KagCurrentBodyColour(), 0x000000u);
        view.detachProblemSpec(&problem->model);
        shell = kwtest::shellOf(view.shell());
    }
    XtDestroyWidget(shell);
    pump(30);
    // The selection colours are global, so the first is set again for later tests, while the
    // second is passed back unchanged.
    KagSetSelectionColours(0x00FFFF, KagSelectedBodyColour());
}

} // namespace

namespace {

TEST(ThreeDViewScenePointer, TheMappingCheckReadsTheLivingViewsFirstAnimation) {
    VANDRA_REQUIRE_XT_APP();
    // Declared outside the block so that it outlives the view, whose animation only points at it.
    KaGraphicMapping mapping;
    {
        MotifThreeDView view;
        // Constructing the view is enough to register its scene; no window has been built yet.
        EXPECT_EQ(ThreeDViewScene(), &view.scene());
        EXPECT_TRUE(SceneHasValidMapping()); // no mapping yet
        view.firstAnim()->setMapping(&mapping);
        EXPECT_TRUE(SceneHasValidMapping());
        // A mapping whose tag is cleared counts as invalid, whereas having no mapping at all
        // counts as valid.
        mapping.tag = 0;
        EXPECT_FALSE(SceneHasValidMapping());
        // The mapping belongs to the test, so it is taken from the animation before the view is
        // destroyed.
        view.firstAnim()->setMapping(nullptr);
    }
    // With no view alive there is no scene to look at, and the check has to answer true instead of
    // reading the old one.
    EXPECT_TRUE(SceneHasValidMapping());
}

} // namespace
