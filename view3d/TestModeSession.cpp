// The 3D view's test modes: "Test" runs the edited problem through the analysis manager and
// "Scale\nTest" through the scale manager; the solving drawable shows the measured points,
// which can be dragged, and the solved pose (and scaled model) is shown after every change.
#include "view3d/TestModeSession.h"

#include <Xm/ToggleB.h>

#include <iostream>
#include <memory>
#include <vector>

#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "solver/KhapScaleManager.h"
#include "toolkit/KtMessageList.h"
#include "view3d/MotifThreeDView.h"
#include "widgets/KwMessageBox.h"

namespace {

// The selection of one animation by body ids, to be put back after its model changed.
struct SelectionMemory {
    std::vector<int> selected; // without the current body
    int current = -1;

    // Ids are kept instead of pointers because the bodies of another model are other objects. The
    // current body counts only when this animation is the scene's current one, and it is stored
    // apart so that restore() can add it last.
    void remember(KagScene& scene, KagAnim* anim) {
        selected.clear();
        current = -1;
        KagBody* cur = scene.currentAnim() == anim ? scene.currentBody() : nullptr;
        if (cur)
            current = cur->id();
        KtArray<KagBody*> bodies;
        anim->selectedBodies(bodies);
        for (int i = 0; i < bodies.count(); ++i)
            if (bodies[i] && bodies[i] != cur)
                selected.push_back(bodies[i]->id());
    }

    // The remembered bodies that the animation's model has are selected again, the current
    // body last so that it becomes current.
    void restore(KagScene& scene, KagAnim* anim) const {
        scene.clearSelection();
        KagModel* model = anim->model;
        if (!model)
            return;
        for (int id : selected)
            scene.addToSelection(anim, model->body(id));
        if (current >= 0)
            scene.addToSelection(anim, model->body(current));
        scene.chooseCurrent();
    }
};

// Two zero samples: a real marker without samples counts as unmeasured in the error.
void giveTwoSamples(KpMarker& m) {
    const int old = m.rays.count();
    // The marker ends up with exactly two samples: one that had 5 is cut to its first two, and one
    // that had 1 keeps it and gets only the second slot filled below.
    m.rays.resize(2);
    m.rayWeights.resize(2);
    m.rayPoints.resize(2);
    for (int k = old; k < 2; ++k) {
        m.rays[k] = KpInitWeightImage_t();
        m.rayWeights[k] = 1.0;
        m.rayPoints[k].setZero();
    }
}

// The solver is given the id of the one frame the test works on, or id 1 when there is no frame.
KtArray<int> frameIdList(const KaFrame* frame) {
    KtArray<int> ids;
    ids.resize(1);
    ids[0] = frame ? frame->id() : 1;
    return ids;
}

} // namespace

// ---- The session ----

TestModeSession::TestModeSession(MotifThreeDView& view)
    : _view(view), _solving(&view.scene(), &_client), _scaleManager(KhapScaleManager::create()) {
    // The search parameters of a problem whose own four are all 0.
    _defaultSearch.entry3 = 0.05f;
    _defaultSearch.entry2 = 0.00002f;
    _defaultSearch.entry1 = 0.05f;
    _defaultSearch.entry4 = 0.000001f;
}

TestModeSession::~TestModeSession() = default;

// A manager obtained from create() has to go back through destroy(), not through delete.
void TestModeSession::ScaleManagerRelease::operator()(KhapScaleManager* manager) const {
    KhapScaleManager::destroy(manager);
}

// Guards redraws and GL work: the form may not be built yet, or may have no X window yet.
bool TestModeSession::_formRealized() const {
    return _view.form() && XtIsRealized(_view.form());
}

// The two registrations are tested one by one, so the call is harmless when the drawable is in
// neither place.
void TestModeSession::leaveScene() {
    KagwSceneManip& scene = _view.scene();
    if (_solving.anim)
        scene.removeDrawable(&_solving);
    if (scene.mManipHandler.contains(&_solving))
        scene.mManipHandler.removeManipulator(&_solving);
}

// ---- The solving drawable's client ----

void TestModeSession::DrawableClient::pointMoved() {
    // The order matters: the solve fills the scaling frame, the body scalings are computed from
    // it, and the model to show depends on whether the scaled copy exists by then.
    _session->_solveScaling();
    _session->showScaledBodies();
    if (ProbSpecModel* model = _session->_view.model())
        _session->showModelForTestState(model);
}

std::optional<int> TestModeSession::DrawableClient::firstArtificialMarkerId() {
    const KtNullable<int>& id = _session->_firstArtificialId;
    return id.hasValue() ? std::optional<int>(id.value) : std::nullopt;
}

std::optional<int> TestModeSession::DrawableClient::firstTempScaleId() {
    const KtNullable<int>& id = _session->_firstTempScaleId;
    return id.hasValue() ? std::optional<int>(id.value) : std::nullopt;
}

// ---- Toggles ----

bool TestModeSession::testOn() const {
    Widget toggle = _view.testToggle();
    return toggle && XmToggleButtonGetState(toggle);
}

bool TestModeSession::scaleTestOn() const {
    Widget toggle = _view.scaleTestToggle();
    return toggle && XmToggleButtonGetState(toggle);
}

bool TestModeSession::anyOn() const { return testOn() || scaleTestOn(); }

void TestModeSession::onTestToggled() {
    ProbSpecModel* model = _view.model();
    if (!model) {
        // With no model there is nothing to test, so the toggle springs back. The last False keeps
        // the value-changed callback from running again.
        XmToggleButtonSetState(_view.testToggle(), False, False);
        return;
    }
    // The modes exclude each other. The other toggle goes off before apply(), which reads both to
    // decide what to do.
    if (scaleTestOn())
        XmToggleButtonSetState(_view.scaleTestToggle(), False, False);
    apply(model);
}

void TestModeSession::onScaleTestToggled() {
    ProbSpecModel* model = _view.model();
    if (!model) {
        XmToggleButtonSetState(_view.scaleTestToggle(), False, False);
        return;
    }
    if (testOn())
        XmToggleButtonSetState(_view.testToggle(), False, False);
    apply(model);
}

void TestModeSession::_giveSolvingDrawableCurrentMarker() {
    const TempMarker* current = _view.currentMarker();
    if (!current) {
        _solving.setNoCurrentMarker();
        return;
    }
    // "Test" addresses markers by their problem-definition id, the scale test by Scale ID.
    const int id = testOn() ? MarkerFirstFieldIdOf(*current) : current->scaleId();
    _solving.setCurrentMarker(current->typeCode(), id);
}

void TestModeSession::currentMarkerChanged() {
    if (anyOn())
        _solving.setMaterials(&_view.normalMarkerMaterial(), &_view.highlightMarkerMaterial());
    else
        _solving.setMaterials(nullptr, nullptr);
    _giveSolvingDrawableCurrentMarker();
}

// Enters, switches or leaves a mode purely from the toggle states, so callers set the toggles
// first. The drawable gets its materials, marker and manager before the set-up, but joins the
// scene only once the set-up has succeeded and the solved model is shown.
void TestModeSession::apply(ProbSpecModel* model) {
    KagwSceneManip& scene = _view.scene();
    _view.syncMarkerDrawables(model);
    const bool on = anyOn();
    if (on)
        _solving.setMaterials(&_view.normalMarkerMaterial(), &_view.highlightMarkerMaterial());
    else
        _solving.setMaterials(nullptr, nullptr);
    _giveSolvingDrawableCurrentMarker();
    _solving.setAnalysisManager(testOn() ? &_analysis : nullptr);
    _solving.setScaleManager(scaleTestOn() ? _scaleManager.get() : nullptr);
    // A failed prepareSolve() has already run apply() again through _leaveAfterError(), with both
    // toggles off. Going on here would put the drawable back into a scene whose mode has just
    // ended.
    if (on) {
        // A failed set-up has left the mode already.
        if (!prepareSolve())
            return;
        applySolution();
        showModelForTestState(model);
        // A set anim means the drawable is already in the scene, as when switching from one test
        // to the other; adding it again would register it twice. The scene's camera stays disabled
        // while the points are there to drag.
        if (!_solving.anim) {
            scene.mManipHandler.addManipulator(&_solving);
            scene.addDrawable(&_solving);
            scene.mCameraEnabled = false;
        }
    } else {
        // When the very first set-up failed, the drawable was never added and the camera never
        // disabled, so there is nothing to undo.
        if (_solving.anim) {
            scene.removeDrawable(&_solving);
            scene.mManipHandler.removeManipulator(&_solving);
            scene.mCameraEnabled = true;
        }
        // The solves wrote their pose into this frame, so leaving sets all its values back to
        // zero.
        if (KaFrame* frame = TestModeFirstFrame(&scene))
            frame->fill(0.0f);
        _scalingFrame.clear();
        // With "Scale\nTest" off this puts the model's own scene model back and deletes the scaled
        // copy.
        showModelForTestState(model);
    }
    if (_formRealized())
        _view.redraw();
}

void TestModeSession::_leaveAfterError(bool printFirst) {
    if (printFirst) {
        // A copy is printed, so the list itself is left for KwReportMessages() below.
        KtMessageList copy(KtDefaultMessageList);
        copy.printToStderr();
    }
    if (Widget toggle = _view.testToggle())
        XmToggleButtonSetState(toggle, False, False);
    if (Widget toggle = _view.scaleTestToggle())
        XmToggleButtonSetState(toggle, False, False);
    // Both toggles are off now, so this takes the leaving branch and cannot come back into
    // prepareSolve().
    apply(_view.model());
    if (Widget form = _view.form())
        KwReportMessages(&KtDefaultMessageList, form);
}

// ---- Set-up ----

KhBodySearchData TestModeSession::searchParameters() const {
    const KhBodySearchData& own = _view.model()->searchData;
    // The defaults apply only when all four are 0. A single nonzero entry keeps the problem's own
    // set, zeros included.
    if (own.entry1 == 0.0f && own.entry2 == 0.0f && own.entry3 == 0.0f && own.entry4 == 0.0f)
        return _defaultSearch;
    return own;
}

// A definition that cannot be built ends the set-up early without a return value; prepareSolve()
// learns of trouble only from errors added to the message list.
void TestModeSession::setUpAnalysis(KtMessageList* messages) {
    ProbSpecModel* model = _view.model();
    if (!model)
        return;
    KtMessageList* list = KtListOrDefault(messages);
    std::unique_ptr<KhProbDefData> probDef(model->buildProblemDefinition(*list));
    if (!probDef)
        return;
    std::unique_ptr<KhBodyDefData> bodyDef(model->buildBodyDefinition(*probDef, *list));
    std::unique_ptr<KhSysVarLimits> limits(model->sysVars.limitsList());
    if (!bodyDef || !limits)
        return;
    if (probDef->realMarkers.count() == 0) {
        // Nothing to measure: a fresh manager, so that no point of an earlier problem can be
        // drawn or dragged.
        _analysis = KhpAnalyzeManager();
        return;
    }
    _analysis.setUp(*probDef, *bodyDef, *limits, searchParameters(), &KtDefaultMessageList);
}

void TestModeSession::setUpScaling(KtMessageList* messages) {
    ProbSpecModel* model = _view.model();
    if (!model)
        return;
    KtMessageList* list = KtListOrDefault(messages);
    // The list may hold older errors. Only those added after this mark stop the set-up, even when
    // a definition was returned along with them.
    const KtMessageMark mark = list->mark();
    std::unique_ptr<KhProbDefData> probDef(model->buildProblemDefinition(*list));
    if (!probDef || list->errorSince(mark))
        return;
    std::unique_ptr<KhBodyDefData> bodyDef(model->buildBodyDefinition(*probDef, *list));
    if (!bodyDef || list->errorSince(mark))
        return;
    KhScaleDefData scaleDef;
    scaleDef = static_cast<const ProbSpecModel*>(model)->scaleDef();
    std::unique_ptr<KhSysVarLimits> limits(model->sysVars.limitsList());
    // A single pose, number 0, is set up, as the test works on one frame.
    KtDArray<int> poses;
    poses.append(0);
    _scaleManager->setUp(scaleDef, nullptr, *probDef, *bodyDef, *limits, searchParameters(),
                         false, poses);
    // These two ids let the drawable map the current marker to a result entry. They come from the
    // same definitions the manager was just set up with, and stay without a value when the problem
    // has no such markers.
    _firstArtificialId = probDef->artificialMarkers.count() > 0
                             ? KtNullable<int>(probDef->artificialMarkers[0]->id)
                             : KtNullable<int>();
    _firstTempScaleId =
        scaleDef.temps.count() > 0 ? KtNullable<int>(scaleDef.temps[0].id) : KtNullable<int>();
}

// Sets up the active mode and places its measured points on the predicted ones, so the test starts
// with boxes and glyphs together. It returns true as well when no mode is on.
bool TestModeSession::prepareSolve() {
    KagwSceneManip& scene = _view.scene();
    if (testOn()) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        setUpAnalysis(&KtDefaultMessageList);
        if (KtDefaultMessageList.anyErrorSince(mark)) {
            _leaveAfterError(false);
            return false;
        }
        if (_analysis.isSetUp()) {
            KpDoubleVector values;
            FrameToSolveValues(TestModeFirstFrame(&scene), _analysis.highestSysVarId(), values);
            // Run for the frame's pose before the seeding, which copies the predicted positions;
            // the returned error itself is not used.
            _analysis.meanError(values);
        }
        seedMeasuredPositions(1, _analysis.realMarkerCount());
        return true;
    }
    if (scaleTestOn()) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        setUpScaling(&KtDefaultMessageList);
        if (KtDefaultMessageList.anyErrorSince(mark)) {
            _leaveAfterError(true);
            return false;
        }
        KtDefaultMessageList.printToStderr();
        KagAnim* anim = _view.firstAnim();
        KaFrame* first = TestModeFirstFrame(&scene);
        // Solved into a local motion and then assigned, so the animation keeps the motion object
        // it already has and only the contents change.
        KaMotion motion;
        _scaleManager->solve(motion, _scalingFrame, frameIdList(first));
        if (KaMotion* own = anim->motion()) {
            *own = motion;
            anim->motionChanged();
        }
        KtDArray<KpMarker*> markers, pairs;
        _scaleManager->getResults(markers, pairs);
        for (int j = 0; j < markers.count(); ++j)
            if (KpMarker* m = markers[j]) {
                giveTwoSamples(*m);
                // Each target starts on its own prediction, so a point pulls on the scaling only
                // once it is dragged away.
                m->target = m->predicted;
            }
    }
    return true;
}

// Numbers count the undeleted real markers from 1 in list order, and the range includes both ends.
// With first and last both 3, markers 1 and 2 are passed over, 3 is seeded and the walk stops at
// 4.
void TestModeSession::seedMeasuredPositions(int first, int last) {
    ProbSpecModel* model = _view.model();
    if (!model)
        return;
    int number = 0;
    for (const Kt_DLListNode* node = model->markers().head(); node; node = node->next) {
        if (node->deleted)
            continue;
        const TempMarker* marker = *static_cast<TempMarker* const*>(node->data);
        // Real markers have to come first in the list: the first marker of another type ends the
        // walk.
        if (marker->typeCode() != kRealMarker)
            break;
        ++number;
        if (number < first)
            continue;
        if (number > last)
            break;
        // Samples are set before the position, so the marker counts as measured.
        _analysis.setMarkerSampleCount(number, 2);
        if (const KpPosVector* predicted = _analysis.predictedPosition(number))
            _analysis.setMarkerPosition(number, *predicted);
    }
}

// ---- Solving ----

void TestModeSession::applySolution() {
    if (testOn()) {
        // Without a set-up the frame simply keeps its pose.
        if (!_analysis.isSetUp())
            return;
        KaFrame* frame = TestModeFirstFrame(&_view.scene());
        KpDoubleVector values;
        FrameToSolveValues(frame, _analysis.highestSysVarId(), values);
        _analysis.solve(values, true, nullptr, 0);
        SolveValuesToFrame(values, frame);
    } else if (scaleTestOn()) {
        // showScaledBodies() reads the scaling frame, which this solve fills, so it has to follow.
        _solveScaling();
        showScaledBodies();
    }
}

void TestModeSession::_solveScaling() {
    if (!_scaleManager->hasScalingData())
        return;
    KagAnim* anim = _view.firstAnim();
    KaMotion* motion = anim->motion();
    if (!motion)
        return;
    _scaleManager->solve(*motion, _scalingFrame, frameIdList(TestModeFirstFrame(&_view.scene())));
    // The motion was changed in place, so the animation has to be told.
    anim->motionChanged();
}

void TestModeSession::resolve() {
    if (!testOn())
        return;
    // After a failed set-up the mode is already left, and only the redraw remains to be done.
    if (prepareSolve())
        applySolution();
    if (_formRealized())
        _view.redraw();
}

void TestModeSession::problemAttached(ProbSpecModel* model) {
    if (!anyOn())
        return;
    // The copy was built from the scene model of the problem that went.
    _deleteScaledModel();
    // Must follow the deletion: with the old copy still there, showScaledBodies() would only
    // rescale it and not build one from the new problem.
    apply(model);
}

void TestModeSession::markerChanged(TempMarker* marker) {
    if (!testOn())
        return;
    // Set up again keeping the dragged points; the pose stays.
    KtDArray<KtPoint> points;
    // Has to come before prepareSolve(), which moves every measured point back onto its
    // prediction.
    collectMeasuredPositions(points);
    if (!prepareSolve())
        return;
    const int real = _analysis.realMarkerCount();
    // points[k - 1] belongs to marker k, and both counts bound the loop because the edit may have
    // added or removed a marker. Say 3 markers were collected, which gives 4 points with the
    // closing origin. If the edit added a fourth real marker, it gets the origin here and is
    // seeded properly below.
    for (int k = 1; k <= points.count() && k <= real; ++k) {
        const KtPoint& p = points[k - 1];
        _analysis.setMarkerSampleCount(k, 2);
        _analysis.setMarkerPosition(k, KpPosVector(p.x, p.y, p.z));
    }
    // The changed real marker loses its dragged point and goes back onto its prediction for the
    // present pose; the others keep theirs.
    if (marker->typeCode() == kRealMarker && _analysis.isSetUp()) {
        KpDoubleVector values;
        FrameToSolveValues(TestModeFirstFrame(&_view.scene()), _analysis.highestSysVarId(), values);
        _analysis.meanError(values);
        const int id = MarkerFirstFieldIdOf(*marker);
        seedMeasuredPositions(id, id);
    }
    if (_formRealized())
        _view.redraw();
}

// ---- The scaled model ----

void TestModeSession::_deleteScaledModel() {
    if (!_scaledModel)
        return;
    KagwSceneManip& scene = _view.scene();
    // The selection may hold bodies of the copy, so it is emptied before they are destroyed.
    scene.clearSelection();
    // Its display lists go with it, in the scene's context.
    if (_formRealized())
        scene.beginGL();
    _scaledModel.reset();
    if (_formRealized())
        scene.endGL();
}

// The first call builds a scaled copy of the scene model, and later calls only give that copy the
// new scaling. The problem's own scene model is never scaled, so leaving the test can simply show
// it again.
void TestModeSession::showScaledBodies() {
    ProbSpecModel* model = _view.model();
    if (!model || !_scaleManager->hasScalingData())
        return;
    KaGraphicScaling scaling;
    KhBodyDefData bodyDef;
    _scaleManager->computeBodyScalings(_scalingFrame, scaling, bodyDef);
    KagModel* own = model->sceneModel();
    if (!own)
        return;
    if (_scaledModel) {
        _scaledModel->setScaling(scaling);
        return;
    }
    KagwSceneManip& scene = _view.scene();
    KagAnim* anim = _view.firstAnim();
    SelectionMemory selection;
    selection.remember(scene, anim);
    scene.clearSelection();
    KaModelData data;
    own->exportModelData(data, false);
    auto copy = std::make_unique<KagModel>();
    copy->build(data);
    copy->setScaling(scaling);
    _scaledModel = std::move(copy);
    // Preparing needs the scene's GL context, so it is skipped while the form is not realized.
    if (_formRealized()) {
        scene.beginGL();
        _scaledModel->prepareForDrawing();
        scene.endGL();
    }
    selection.restore(scene, anim);
}

// Chooses between the scaled copy and the model's own scene model and moves the animation to it.
// What is tied to bodies (scaling axes, shown body axes, marker drawables, selection) is taken off
// or remembered by id first and put back on the new model's bodies.
void TestModeSession::showModelForTestState(ProbSpecModel* model) {
    KagwSceneManip& scene = _view.scene();
    KagAnim* anim = _view.firstAnim();
    ScalingAxesDrawable& scalingAxes = _view.scalingAxesDrawable();
    const int axesBody = scalingAxes.shownBodyId;
    if (axesBody >= 0 && scalingAxes.anim)
        scalingAxes.anim->removeBodyDrawable(axesBody, &scalingAxes);

    SelectionMemory selection;
    selection.remember(scene, anim);
    std::vector<int> axesShown;
    if (KagModel* shown = anim->model)
        for (int i = 0; i < shown->bodies.count(); ++i)
            if (KagBody* b = shown->body(i))
                if (anim->bodyAxesShown(b))
                    axesShown.push_back(i);

    // Until the copy has been built, the scale test shows the unscaled model.
    const bool scaled = scaleTestOn() && _scaledModel;
    KagModel* target = scaled ? _scaledModel.get() : model->sceneModel();
    if (target != anim->model) {
        // Marker drawables come off while the old model is still set and go back on after the
        // change, since they are attached to that model's bodies.
        _view.detachMarkerDrawables(model);
        scene.clearSelection();
        anim->setModel(target);
        for (int id : axesShown)
            anim->setBodyAxesShown(id, true);
        _view.attachMarkerDrawables(model);
    }
    // The copy may go only now that the animation has been moved to the other model.
    if (!scaleTestOn())
        _deleteScaledModel();
    selection.restore(scene, anim);

    if (axesBody >= 0) {
        anim->addBodyDrawable(axesBody, &scalingAxes);
        // The drawable's anim tells whether it was really put on a body; if not, the id is reset
        // to -1, its value for none.
        scalingAxes.shownBodyId = scalingAxes.anim ? axesBody : -1;
    }
}

// ---- Measured points after a change ----

void TestModeSession::collectMeasuredPositions(KtDArray<KtPoint>& points) {
    if (!testOn()) {
        std::cerr << "Need getSolverMeasuredPositions()\n";
        return;
    }
    // The solver still has the count of its last set-up, while the list may have gained a marker
    // since, so this bounds the walk.
    const int real = _analysis.realMarkerCount();
    int number = 0;
    if (ProbSpecModel* model = _view.model())
        for (const Kt_DLListNode* node = model->markers().head(); node; node = node->next) {
            if (node->deleted)
                continue;
            const TempMarker* marker = *static_cast<TempMarker* const*>(node->data);
            // The number goes up only for real markers, because the type test comes first and ends
            // the walk.
            if (marker->typeCode() != kRealMarker || ++number > real)
                break;
            if (_analysis.markerSampleCount(number) == 0)
                continue;
            if (const KpPosVector* p = _analysis.markerPosition(number))
                points.append(KtPoint(float(p->x), float(p->y), float(p->z)));
        }
    // One point more than was collected, so that a real marker just added finds an entry in
    // markerChanged().
    points.append(KtPoint(0, 0, 0));
}

// Without a current marker the view centres on the origin. The scale test falls back to the origin
// too when the marker has no result entry, and with no test on the marker's own world position is
// used.
void TestModeSession::setCenterFromCurrentMarker() {
    KtPoint centre(0, 0, 0);
    if (const TempMarker* current = _view.currentMarker()) {
        if (scaleTestOn()) {
            if (!_solving.currentMarkerPrediction(centre))
                centre = KtPoint(0, 0, 0);
        } else if (testOn()) {
            // A marker without a First Field ID, or one the solver lacks, keeps the centre.
            if (!_solving.currentMarkerPrediction(centre))
                return;
        } else {
            centre = current->worldPosition();
        }
    }
    _view.scene().setViewCentre(centre);
}
