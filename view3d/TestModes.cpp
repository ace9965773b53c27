// The 3D view's test modes: "Test" runs the edited problem through the analysis manager and
// "Scale\nTest" through the scale manager; the solving drawable shows the measured points,
// which can be dragged, and the solved pose (and scaled model) is shown after every change.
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
    // Body id, or -1 when this animation had no current body; restore() relies on ids being 0 or
    // greater.
    int current = -1;

    // The scene has one current body, so it counts here only when this animation is the scene's
    // current one. It is kept out of the selected list, so that restore() doesn't add it twice.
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
        // Ids are looked up afresh in the animation's present model, because the KagBody pointers
        // seen by remember() belong to the model that was shown then.
        for (int id : selected)
            scene.addToSelection(anim, model->body(id));
        if (current >= 0)
            scene.addToSelection(anim, model->body(current));
        scene.chooseCurrent();
    }
};

// Two zero samples: a real marker without samples counts as unmeasured in the error.
void giveTwoSamples(KpMarker& m) {
    // Samples the marker already has are not overwritten: with one sample, the loop fills index 1
    // alone, and with two or more it does nothing. The three arrays are resized together because
    // they share the index k.
    const int old = m.rays.count();
    m.rays.resize(2);
    m.rayWeights.resize(2);
    m.rayPoints.resize(2);
    for (int k = old; k < 2; ++k) {
        m.rays[k] = KpInitWeightImage_t();
        m.rayWeights[k] = 1.0;
        m.rayPoints[k].setZero();
    }
}

// The solver takes a list of frame ids; here it holds a single one, with id 1 standing in when
// there is no frame.
KtArray<int> frameIdList(const KaFrame* frame) {
    KtArray<int> ids;
    ids.resize(1);
    ids[0] = frame ? frame->id() : 1;
    return ids;
}

} // namespace

// ---- The solving drawable's client ----

void MotifThreeDView::SolvingDrawableClient::pointMoved() {
    // The order matters: the solve updates _scalingFrame, showScaledBodies() derives the body
    // scalings from that frame, and the last call puts the resulting model into the animation.
    _view->_solveScaling();
    _view->showScaledBodies();
    if (_view->_model)
        _view->showModelForTestState(_view->_model);
}

// Converts the id recorded by setUpScaling(); a problem without artificial markers gives nullopt.
std::optional<int> MotifThreeDView::SolvingDrawableClient::firstArtificialMarkerId() {
    const KtNullable<int>& id = _view->_firstArtificialId;
    return id.hasValue() ? std::optional<int>(id.value) : std::nullopt;
}

std::optional<int> MotifThreeDView::SolvingDrawableClient::firstTempScaleId() {
    const KtNullable<int>& id = _view->_firstTempScaleId;
    return id.hasValue() ? std::optional<int>(id.value) : std::nullopt;
}

// ---- Toggles ----

bool MotifThreeDView::testOn() const {
    // The toggle may not exist yet, and Motif must not be asked for the state of a null widget; a
    // missing toggle counts as off.
    return _testToggle && XmToggleButtonGetState(_testToggle);
}

bool MotifThreeDView::scaleTestOn() const {
    return _scaleTestToggle && XmToggleButtonGetState(_scaleTestToggle);
}

void MotifThreeDView::onTestToggled() {
    if (!_model) {
        // The last False suppresses the value-changed callback, so putting the button back doesn't
        // call this handler again.
        XmToggleButtonSetState(_testToggle, False, False);
        return;
    }
    // The two modes exclude each other. The other toggle must be off before applyTestMode() runs,
    // since that method reads the mode from the toggles alone.
    if (scaleTestOn())
        XmToggleButtonSetState(_scaleTestToggle, False, False);
    applyTestMode(_model);
}

void MotifThreeDView::onScaleTestToggled() {
    if (!_model) {
        XmToggleButtonSetState(_scaleTestToggle, False, False);
        return;
    }
    if (testOn())
        XmToggleButtonSetState(_testToggle, False, False);
    applyTestMode(_model);
}

void MotifThreeDView::_giveSolvingDrawableCurrentMarker() {
    if (!_currentMarker) {
        _solving.setNoCurrentMarker();
        return;
    }
    // "Test" addresses markers by their problem-definition id, the scale test by Scale ID.
    const int id = testOn() ? MarkerFirstFieldIdOf(*_currentMarker) : _currentMarker->scaleId;
    _solving.setCurrentMarker(_currentMarker->typeCode(), id);
}

// Brings the drawable, the scene and the shown model in line with the toggles, so the toggles must
// be set before the call. It serves entering, leaving and switching directly between modes, and is
// also how a failed set-up gets back to the normal state.
void MotifThreeDView::applyTestMode(ProbSpecModel* model) {
    syncMarkerDrawables(model);
    const bool on = testOn() || scaleTestOn();
    if (on)
        _solving.setMaterials(&_normalMaterial, &_highlightMaterial);
    else
        _solving.setMaterials(nullptr, nullptr);
    _giveSolvingDrawableCurrentMarker();
    // The drawable gets the manager of the active mode and null for the other, so after a switch
    // it no longer refers to the previous mode's manager.
    _solving.setAnalysisManager(testOn() ? &_analysis : nullptr);
    _solving.setScaleManager(scaleTestOn() ? _scaleManager : nullptr);
    if (on) {
        // A failed set-up has left the mode already.
        if (!prepareSolve())
            return;
        // Solving comes first because in the scale test it also creates the scaled model, which
        // showModelForTestState() then puts into the animation.
        applySolution();
        showModelForTestState(model);
        // A set anim means that the drawable is already in the scene. This keeps it from being
        // added twice when the user switches from one mode to the other or a mode is applied
        // again.
        if (!_solving.anim) {
            _scene.mManipHandler.addManipulator(&_solving);
            _scene.addDrawable(&_solving);
            _scene.mCameraEnabled = false;
        }
    } else {
        if (_solving.anim) {
            _scene.removeDrawable(&_solving);
            _scene.mManipHandler.removeManipulator(&_solving);
            _scene.mCameraEnabled = true;
        }
        // Leaving a mode drops the solved pose: the first frame goes back to zeros and the scaling
        // frame is emptied before the problem's own model is shown.
        if (KaFrame* frame = TestModeFirstFrame(&_scene))
            frame->fill(0.0f);
        _scalingFrame.clear();
        showModelForTestState(model);
    }
    if (_formRealized())
        redraw();
}

// Called from prepareSolve(), which applyTestMode() itself may have called. The nested
// applyTestMode() below finds both toggles off and takes the leaving branch, so it can't come back
// here; the outer call must then stop without touching the scene further.
void MotifThreeDView::_leaveTestModeAfterError(bool printFirst) {
    if (printFirst) {
        // A copy is printed, so the default list itself is left as it was for the message box
        // below.
        KtMessageList copy(KtDefaultMessageList);
        copy.printToStderr();
    }
    if (_testToggle)
        XmToggleButtonSetState(_testToggle, False, False);
    if (_scaleTestToggle)
        XmToggleButtonSetState(_scaleTestToggle, False, False);
    applyTestMode(_model);
    if (_form)
        KwReportMessages(&KtDefaultMessageList, _form);
}

// ---- Set-up ----

KhBodySearchData MotifThreeDView::testSearchParameters() const {
    const KhBodySearchData& own = _model->searchData;
    // The defaults replace the model's values as a set, not one by one: with entry1 at 0.5 and the
    // other three at 0, the model's own values are returned, zeros included.
    if (own.entry1 == 0.0f && own.entry2 == 0.0f && own.entry3 == 0.0f && own.entry4 == 0.0f)
        return _defaultSearch;
    return own;
}

// Builds the definitions from the edited model and hands them to the analysis manager. Nothing is
// returned: prepareSolve() learns of a failure from the errors added to the message list. The
// built definitions are owned here and freed on return.
void MotifThreeDView::setUpAnalysis(KtMessageList* messages) {
    if (!_model)
        return;
    KtMessageList* list = KtListOrDefault(messages);
    std::unique_ptr<KhProbDefData> probDef(_model->buildProblemDefinition(*list));
    if (!probDef)
        return;
    std::unique_ptr<KhBodyDefData> bodyDef(_model->buildBodyDefinition(*probDef, *list));
    std::unique_ptr<KhSysVarLimits> limits(_model->sysVars.limitsList());
    if (!bodyDef || !limits)
        return;
    if (probDef->realMarkers.count() == 0) {
        // Nothing to measure: a fresh manager, so that no point of an earlier problem can be
        // drawn or dragged.
        _analysis = KhpAnalyzeManager();
        return;
    }
    _analysis.setUp(*probDef, *bodyDef, *limits, testSearchParameters(), &KtDefaultMessageList);
}

void MotifThreeDView::setUpScaling(KtMessageList* messages) {
    if (!_model)
        return;
    KtMessageList* list = KtListOrDefault(messages);
    // Errors are counted from this mark, so messages left in the list by earlier work don't stop
    // the set-up.
    const KtMessageMark mark = list->mark();
    std::unique_ptr<KhProbDefData> probDef(_model->buildProblemDefinition(*list));
    if (!probDef || list->errorSince(mark))
        return;
    std::unique_ptr<KhBodyDefData> bodyDef(_model->buildBodyDefinition(*probDef, *list));
    if (!bodyDef || list->errorSince(mark))
        return;
    KhScaleDefData scaleDef;
    scaleDef = static_cast<const ProbSpecModel*>(_model)->scaleDef();
    std::unique_ptr<KhSysVarLimits> limits(_model->sysVars.limitsList());
    KtDArray<int> poses;
    poses.append(0);
    _scaleManager->setUp(scaleDef, nullptr, *probDef, *bodyDef, *limits, testSearchParameters(),
                         false, poses);
    // The first entry's id is recorded, or no value when the list is empty; the solving drawable
    // asks for both ids through its client.
    _firstArtificialId = probDef->artificialMarkers.count() > 0
                             ? KtNullable<int>(probDef->artificialMarkers[0]->id)
                             : KtNullable<int>();
    _firstTempScaleId =
        scaleDef.temps.count() > 0 ? KtNullable<int>(scaleDef.temps[0].id) : KtNullable<int>();
}

bool MotifThreeDView::prepareSolve() {
    if (testOn()) {
        // The mark must be taken before the set-up, so that only errors added from here on make
        // the mode fail.
        const KtMessageMark mark = KtDefaultMessageList.mark();
        setUpAnalysis(&KtDefaultMessageList);
        if (KtDefaultMessageList.anyErrorSince(mark)) {
            _leaveTestModeAfterError(false);
            return false;
        }
        // The error value itself is not used. The evaluation at the first frame's pose comes
        // before the seeding below, which reads the predicted positions.
        if (_analysis.isSetUp()) {
            KpDoubleVector values;
            FrameToSolveValues(TestModeFirstFrame(&_scene), _analysis.highestSysVarId(), values);
            _analysis.meanError(values);
        }
        // With no real markers the range is 1 to 0, and nothing is seeded.
        seedMeasuredPositions(1, _analysis.realMarkerCount());
        return true;
    }
    if (scaleTestOn()) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        setUpScaling(&KtDefaultMessageList);
        if (KtDefaultMessageList.anyErrorSince(mark)) {
            _leaveTestModeAfterError(true);
            return false;
        }
        KtDefaultMessageList.printToStderr();
        KagAnim* anim = _anim;
        KaFrame* first = TestModeFirstFrame(&_scene);
        // The solve needs a motion to write to even when the animation has none, so it fills a
        // local one that is copied over if the animation has its own.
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
                // Each measured point starts where the model predicts it, so the mode opens
                // without an offset between the two until a point is dragged.
                m->target = m->predicted;
            }
    }
    return true;
}

// Seeds the markers numbered first to last, both included, with their predicted positions. Numbers
// start at 1 and count undeleted markers: in a list A, B (deleted), C, marker C is number 2.
void MotifThreeDView::seedMeasuredPositions(int first, int last) {
    if (!_model)
        return;
    int number = 0;
    for (const Kt_DLListNode* node = _model->markers().head(); node; node = node->next) {
        if (node->deleted)
            continue;
        const TempMarker* marker = *static_cast<TempMarker* const*>(node->data);
        // Stops at the first marker of another type, so the numbering relies on type 0 markers
        // standing at the front of the list.
        if (marker->typeCode() != 0)
            break;
        ++number;
        if (number < first)
            continue;
        if (number > last)
            break;
        // The marker is given its two samples before a position is set; without a prediction the
        // position is left alone.
        _analysis.setMarkerSampleCount(number, 2);
        if (const KpPosVector* predicted = _analysis.predictedPosition(number))
            _analysis.setMarkerPosition(number, *predicted);
    }
}

// ---- Solving ----

void MotifThreeDView::applySolution() {
    if (testOn()) {
        if (!_analysis.isSetUp())
            return;
        KaFrame* frame = TestModeFirstFrame(&_scene);
        KpDoubleVector values;
        // The frame's present values are the starting point of the solve, and the result is
        // written back to the same frame, so each solve continues from the last pose shown.
        FrameToSolveValues(frame, _analysis.highestSysVarId(), values);
        _analysis.solve(values, true, nullptr, 0);
        SolveValuesToFrame(values, frame);
    } else if (scaleTestOn()) {
        _solveScaling();
        showScaledBodies();
    }
}

void MotifThreeDView::_solveScaling() {
    if (!_scaleManager->hasScalingData())
        return;
    // The solve writes straight into the animation's motion, which is why motionChanged() has to
    // follow.
    KaMotion* motion = _anim->motion();
    if (!motion)
        return;
    _scaleManager->solve(*motion, _scalingFrame, frameIdList(TestModeFirstFrame(&_scene)));
    _anim->motionChanged();
}

void MotifThreeDView::_resolveTest() {
    if (!testOn())
        return;
    // When the set-up fails, the mode has already been left and there is nothing to solve; the
    // redraw then shows the normal state.
    if (prepareSolve())
        applySolution();
    if (_formRealized())
        redraw();
}

// ---- The scaled model ----

void MotifThreeDView::_deleteScaledModel() {
    if (!_scaledModel)
        return;
    // The selection may hold bodies of the model about to be deleted, so it is cleared first. The
    // caller must already have given the animation another model. The delete is bracketed by
    // beginGL() and endGL() once the form is realized.
    _scene.clearSelection();
    if (_formRealized())
        _scene.beginGL();
    delete _scaledModel;
    if (_formRealized())
        _scene.endGL();
    _scaledModel = nullptr;
}

// The first call builds the scaled copy, and later ones, such as those during a drag, just give
// the existing copy new scalings. The copy is not put into the animation here;
// showModelForTestState() does that.
void MotifThreeDView::showScaledBodies() {
    if (!_model || !_scaleManager->hasScalingData())
        return;
    KaGraphicScaling scaling;
    KhBodyDefData bodyDef;
    _scaleManager->computeBodyScalings(_scalingFrame, scaling, bodyDef);
    KagModel* own = _model->sceneModel();
    if (!own)
        return;
    if (_scaledModel) {
        _scaledModel->setScaling(scaling);
        return;
    }
    SelectionMemory selection;
    selection.remember(_scene, _anim);
    _scene.clearSelection();
    KaModelData data;
    // The copy is built from exported data, so the scaling is applied to it and the problem's own
    // scene model keeps its size.
    own->exportModelData(data, false);
    auto copy = std::make_unique<KagModel>();
    copy->build(data);
    copy->setScaling(scaling);
    // Ownership passes to the plain pointer here; _deleteScaledModel() frees it.
    _scaledModel = copy.release();
    if (_formRealized()) {
        _scene.beginGL();
        _scaledModel->prepareForDrawing();
        _scene.endGL();
    }
    selection.restore(_scene, _anim);
}

// Swaps the animation between the problem's own scene model and the scaled copy. What hangs on the
// old model's bodies (scaling axes, body axes, marker drawables, selection) is taken off or noted
// first and put back by body id afterwards.
void MotifThreeDView::showModelForTestState(ProbSpecModel* model) {
    const int axesBody = _scalingAxes.shownBodyId;
    if (axesBody >= 0 && _scalingAxes.anim)
        _scalingAxes.anim->removeBodyDrawable(axesBody, &_scalingAxes);

    SelectionMemory selection;
    selection.remember(_scene, _anim);
    std::vector<int> axesShown;
    if (KagModel* shown = _anim->model)
        for (int i = 0; i < shown->bodies.count(); ++i)
            if (KagBody* b = shown->body(i))
                if (_anim->bodyAxesShown(b))
                    axesShown.push_back(i);

    // Until a scaled copy exists, the scale test shows the problem's own model.
    const bool scaled = scaleTestOn() && _scaledModel;
    KagModel* target = scaled ? _scaledModel : model->sceneModel();
    if (target != _anim->model) {
        // Marker drawables come off while the old model is still set and go back on once the new
        // one is in place.
        detachMarkerDrawables(model);
        _scene.clearSelection();
        _anim->setModel(target);
        for (int id : axesShown)
            _anim->setBodyAxesShown(id, true);
        attachMarkerDrawables(model);
    }
    // This has to wait until setModel() above has taken the animation off the copy; deleting it
    // earlier would leave the animation with a dangling model.
    if (!scaleTestOn())
        _deleteScaledModel();
    selection.restore(_scene, _anim);

    // The body id was saved at the top. If adding the axes leaves them without an animation, -1
    // records that they are not shown.
    if (axesBody >= 0) {
        _anim->addBodyDrawable(axesBody, &_scalingAxes);
        _scalingAxes.shownBodyId = _scalingAxes.anim ? axesBody : -1;
    }
}

// ---- Measured points after a change ----

void MotifThreeDView::collectMeasuredPositions(KtDArray<KtPoint>& points) {
    if (!testOn()) {
        std::cerr << "Need getSolverMeasuredPositions()\n";
        return;
    }
    const int real = _analysis.realMarkerCount();
    int number = 0;
    if (_model)
        for (const Kt_DLListNode* node = _model->markers().head(); node; node = node->next) {
            if (node->deleted)
                continue;
            const TempMarker* marker = *static_cast<TempMarker* const*>(node->data);
            if (marker->typeCode() != 0 || ++number > real)
                break;
            // A marker without samples is skipped but still counted, which keeps the numbers in
            // step with the solver's. With three markers and the second unsampled, points 1 and 3
            // are added.
            if (_analysis.markerSampleCount(number) == 0)
                continue;
            if (const KpPosVector* p = _analysis.markerPosition(number))
                points.append(KtPoint(float(p->x), float(p->y), float(p->z)));
        }
    // The origin is added last, so in "Test" the caller gets at least one point even when no
    // marker was measured.
    points.append(KtPoint(0, 0, 0));
}

void MotifThreeDView::setCenterFromCurrentMarker() {
    KtPoint centre(0, 0, 0);
    if (_currentMarker) {
        if (scaleTestOn()) {
            // Resets the centre in case the failed call wrote to it; unlike "Test" below, the
            // scale test then centres on the origin.
            if (!_solving.currentMarkerPrediction(centre))
                centre = KtPoint(0, 0, 0);
        } else if (testOn()) {
            // A marker without a First Field ID, or one the solver lacks, keeps the centre.
            if (!_solving.currentMarkerPrediction(centre))
                return;
        } else {
            centre = _currentMarker->worldPosition();
        }
    }
    _scene.setViewCentre(centre);
}
