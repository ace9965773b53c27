// MotifThreeDView: the "3D View" window. The scene widget that draws the graphic model of the
// problem specification being edited, posed from its motion, with every marker's glyph; the
// window's menus, icon bar, Skin and Bones toggles, selected-body panel and dialogs. The main
// window hands it the model after every load and forwards every editor notification that
// concerns the scene; the view reports back through three client callbacks.
#pragma once

#include <X11/Intrinsic.h>

#include "dialogs/CreateMarkerDialog.h"
#include "dialogs/ThreeDViewScene.h"
#include "editor/TempMarker.h"
#include "scene/KagMaterial.h"
#include "scene/motif/KagwSceneManip.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtNullable.h"
#include "view3d/MarkerRadiusDialog.h"
#include "view3d/ScalingAxesDrawable.h"
#include "view3d/ViewMenus.h"
#include "view3d/ViewPanels.h"
#include "widgets/KwAxesDialog.h"
#include "widgets/KwRenderDialog.h"

#include <memory>

class KaFrame;
class KagAnim;
class KagBody;
class KagModel;
class KaGraphicMapping;
class KaMotion;
class KgwColorChooserDialog2;
class KhapScaleManager;
class KhBodySearchData;
class KhpAnalyzeManager;
class KtMessageList;
class KwArgList;
class ProbSpecModel;
class SolvingDrawable;
class TempMarker;
class TestModeSession;

class MotifThreeDView {
public:
    using SelectionChanged = void (*)(MotifThreeDView* view, void* userData);
    using PointPlaced = void (*)(MotifThreeDView* view, void* userData, const KtPoint& point,
                                 int markerCreationType, bool flag);
    using MarkerCreated = void (*)(MotifThreeDView* view, void* userData, TempMarker* marker);

    MotifThreeDView();
    ~MotifThreeDView();
    MotifThreeDView(const MotifThreeDView&) = delete;
    MotifThreeDView& operator=(const MotifThreeDView&) = delete;

    // ---- Window ----
    void buildWindow(Widget parent, const char* name);
    void buildSceneArea(Widget parent, const char* name, const KwArgList& args);
    void show();
    void hide();
    void close() { hide(); }
    void redraw();
    void updateControls();
    // Whether the window's form is managed and realized, so that a redraw can be seen.
    bool isWindowShown() const { return _formManaged() && _formRealized(); }

    // ---- Model binding ----
    void attachProblemSpec(ProbSpecModel* model);
    void detachProblemSpec(ProbSpecModel* model);
    void loadGraphicModel(KagModel* model, KaGraphicMapping* mapping, KaMotion* motion);
    void syncMarkerDrawables(ProbSpecModel* model);
    void attachMarkerDrawables(ProbSpecModel* model);
    void detachMarkerDrawables(ProbSpecModel* model);
    void addMarkerDrawables(TempMarker* marker);
    void removeMarkerDrawables(TempMarker* marker);
    // Whether the drawable the marker is drawn through sits in the first animation's lists.
    bool markerDrawablesAttached(const TempMarker* marker) const;

    // ---- Editor notifications ----
    void setCurrentMarker(TempMarker* marker);
    TempMarker* currentMarker() const { return _currentMarker; }
    int markerCreationType() const { return _markerCreationType; }
    void setMarkerCreationType(int type) { _markerCreationType = type; }
    void setMarkerPlacementMode(int mode) { _scene.mPlacementKind = mode; }
    int markerPlacementMode() const { return _scene.mPlacementKind; }
    void markerChanged(TempMarker* marker, bool resolve);
    void markerRemoved(TempMarker* marker);
    void resetMotion(int n);
    void setSysVarValue(int id, float value);
    void clearMotion();
    void mappingChanged();
    void showScalingAxes(const KtNullable<ScalingAxes>& axes);

    // ---- Test modes (held by the test-mode session) ----
    // The value-changed handlers of "Test" and "Scale\nTest".
    void onTestToggled();
    void onScaleTestToggled();
    // Enters, switches or leaves the test modes from the toggle states.
    void applyTestMode(ProbSpecModel* model);
    void setUpAnalysis(KtMessageList* messages);
    void setUpScaling(KtMessageList* messages);
    // The set-up of the active mode and the seeding of its measured points; false when the
    // set-up reported an error (the mode has then been left).
    bool prepareSolve();
    void applySolution();
    void showScaledBodies();
    void showModelForTestState(ProbSpecModel* model);
    void collectMeasuredPositions(KtDArray<KtPoint>& points);
    void seedMeasuredPositions(int first, int last);
    void setCenterFromCurrentMarker();
    bool testOn() const;
    bool scaleTestOn() const;
    SolvingDrawable& solvingDrawable();
    KhpAnalyzeManager& analysisManager();
    KhapScaleManager* scaleManager();
    KaFrame& scalingFrame();
    KagModel* scaledSceneModel() const;
    const KtNullable<int>& firstArtificialMarkerId() const;
    const KtNullable<int>& firstTempScaleId() const;
    // The four search parameters a set-up uses: the model's, or the defaults when all are 0.
    KhBodySearchData testSearchParameters() const;

    // ---- Body selection and hiding ----
    void selectBody(KagBody* body);
    void clearBodySelection();
    void setBodyHidden(KagBody* body, bool hidden);
    void hideBodyToRoot(KagBody* body);
    void hideBodyWithDescendants(KagBody* body);
    void setBodyAxesShown(KagBody* body, bool on);
    bool isBodyHidden(KagBody* body) const;
    bool isBodyAxesShown(KagBody* body) const;
    bool hasSceneSelection() const { return _scene.hasSelection(); }
    KagBody* currentBody() const { return _scene.currentBody(); }
    void unselectBody();
    void hideSelectedBody();
    void hideSelectedBodyToRoot();
    void hideSelectedBodyWithDescendants();
    void hideAllOthers();
    void setSelectedBodyAxesShown(bool on);
    void selectRelative(KagScene::Relation relation);

    // ---- Display preferences ----
    void applyRenderSettings();
    void showRenderDialog();
    void onRenderSettingsChanged();
    void showMarkerRadiusDialog();
    void onMarkerRadiusChanged(float radius);
    void showBackgroundColorDialog();
    void onBackgroundColorAccept();
    void onBackgroundColorApply();
    void onBackgroundColorCancel();
    void showAxesDialog();
    void onAxesSettingsChanged();
    void showAllBodyAxes() { _setAllBodyAxes(true); }
    void clearAllBodyAxes() { _setAllBodyAxes(false); }
    void setPerspective(bool on);
    void setHideMarkersWithBody(bool on);
    void setShowMarkerIdMode(MarkerIdShown mode);
    void setMayaViewManipulation(bool on) { _scene.mAltViewManip = on; }
    void aimAtSelectedBody();

    // ---- Marker creation ----
    // The scene's point-placed callback (user data the view): the view's point-placed
    // callback gets the point with the creation type and the scene's flag.
    static void onScenePointPlaced(KagSceneManip* scene, void* view, const KtPoint* point,
                                   bool flag);
    // "XYZ Create...": a new marker of the creation type on the selected body, previewed as
    // the current marker while the create-marker dialog is up.
    void xyzCreateMarker();
    static void onCreateDialogOk(MotifCreateMarkerDialog* dialog, void* view);
    static void onCreateDialogCancel(MotifCreateMarkerDialog* dialog, void* view);
    static void onCreateDialogTypeChanged(MotifCreateMarkerDialog* dialog, void* view);
    // Null until the first "XYZ Create...".
    MotifCreateMarkerDialog* createMarkerDialog() { return _createDialog.get(); }
    // The marker the dialog previews; null when it is not up.
    TempMarker* previewMarker() const { return _preview; }

    // ---- Client callbacks ----
    void setSelectionChangedCallback(SelectionChanged f, void* data) { _selectionChanged = {f, data}; }
    void setPointPlacedCallback(PointPlaced f, void* data) { _pointPlaced = {f, data}; }
    void setMarkerCreatedCallback(MarkerCreated f, void* data) { _markerCreated = {f, data}; }

    // ---- Parts, for the window's owner and its tests ----
    KagwSceneManip& scene() { return _scene; }
    KagAnim* firstAnim() const { return _anim.get(); }
    Widget shell() const { return _shell; }
    Widget form() const { return _form; }
    Widget testToggle() const { return _testToggle; }
    Widget scaleTestToggle() const { return _scaleTestToggle; }
    ViewMenuBar& menus() { return _menus; }
    IconBar& iconBar() { return _iconBar; }
    SelectedBodyPanel& selectedBodyPanel() { return _selectedBodyPanel; }
    SceneFlagToggle& skinToggle() { return _skinToggle; }
    SceneFlagToggle& bonesToggle() { return _bonesToggle; }
    ScalingAxesDrawable& scalingAxesDrawable() { return _scalingAxes; }
    KagMaterial& normalMarkerMaterial() { return _normalMaterial; }
    KagMaterial& highlightMarkerMaterial() { return _highlightMaterial; }
    KwRenderDialog* renderDialog() { return _renderDialog.get(); }
    MarkerRadiusDialog* markerRadiusDialog() { return _radiusDialog.get(); }
    KgwColorChooserDialog2* backgroundColorDialog() { return _colorDialog.get(); }
    KwAxesDialog* axesDialog() { return _axesDialog.get(); }
    ProbSpecModel* model() const { return _model; }
    const KaGraphicMapping* mappingCopy() const { return _mappingCopy.get(); }
    KwRenderDialog::Shading renderStyle() const { return _renderStyle; }

    // Render flags.
    bool wireFraming = false, xRay = false, dynamicNormals = true, backfaceRemoval = true,
         flexiblePolygons = false;

    // "renderMode" text to a style: trimmed at the end, compared without case; anything else
    // keeps the style given.
    static KwRenderDialog::Shading renderStyleFromText(const char* text,
                                                       KwRenderDialog::Shading fallback);

    void initMarkerMaterials();
    void onSceneSelectionChanged();

private:
    friend struct MotifThreeDViewPlacement;
    class SceneManipWrapper : public MotifThreeDViewWidgetsDetails::SceneManipInterface {
    public:
        explicit SceneManipWrapper(KagwSceneManip* scene) : _scene(scene) {}
        bool isMayaViewManipulation() override { return _scene->mAltViewManip; }
        bool isPerspective() override { return !_scene->isOrthographic(); }

    private:
        KagwSceneManip* _scene;
    };

    // Set-up and solve again in "Test" after a change, then a redraw.
    void _resolveTest();

    // Puts the window beside its owner's as it is first mapped.
    void _placeBesideOwner();
    // Ends the drags of the buttons the scene still holds as pressed, as their releases
    // would: a window unmapped under a held button never receives its release.
    void _releaseHeldButtons();
    static void _shellStructureChanged(Widget, XtPointer view, XEvent* event, Boolean*);

    bool _formManaged() const;
    bool _formRealized() const;
    // Whether the current marker is one of the model's (not a create dialog's preview).
    bool _currentMarkerIsListed() const;
    void _refresh();
    void _refreshAndRedraw();
    bool _testModeOn() const;
    void _setAllBodyAxes(bool on);
    void _hideThroughSelection(KagBody* body, bool toRoot);
    // The motion the animation shows: one held for the caller, or one the view owns.
    void _giveMotion(KaMotion* motion);
    void _giveOwnMotion(std::unique_ptr<KaMotion> motion);
    Widget _createViewToggle(Widget parent, const char* label, const KwArgList& args);
    void _updateSelectedBodyMenu();
    void _updateMarkerMenu();
    // Takes the preview out of the scene (and out of "Test"'s solution).
    void _removePreview(TempMarker* preview);
    // Cancels a preview still up; the dialog then holds no marker.
    void _cancelPreview();

    Widget _form = nullptr;
    ViewMenuBar _menus;
    KagwSceneManip _scene;
    ScalingAxesDrawable _scalingAxes;
    // What a running test mode holds; it goes after the dialogs and the animation, before the
    // scene its drawable was in.
    std::unique_ptr<TestModeSession> _testModes;
    Widget _testToggle = nullptr, _scaleTestToggle = nullptr;
    IconBar _iconBar;
    SceneFlagToggle _bonesToggle{SceneFlagToggle::kBones};
    SceneFlagToggle _skinToggle{SceneFlagToggle::kSkin};
    SelectedBodyPanel _selectedBodyPanel;
    struct {
        SelectionChanged function = nullptr;
        void* data = nullptr;
    } _selectionChanged;
    struct {
        PointPlaced function = nullptr;
        void* data = nullptr;
    } _pointPlaced;
    struct {
        MarkerCreated function = nullptr;
        void* data = nullptr;
    } _markerCreated;
    KagMaterial _normalMaterial, _highlightMaterial;
    TempMarker* _currentMarker = nullptr; // held
    int _markerCreationType = 0;
    std::unique_ptr<KgwColorChooserDialog2> _colorDialog;
    std::unique_ptr<KwRenderDialog> _renderDialog;
    KwRenderDialog::Shading _renderStyle = KwRenderDialog::SmoothShaded;
    std::unique_ptr<MarkerRadiusDialog> _radiusDialog;
    ProbSpecModel* _model = nullptr;            // held
    std::unique_ptr<KaGraphicMapping> _mappingCopy;
    std::unique_ptr<KwAxesDialog> _axesDialog;
    bool _markerDrawablesWanted = false;
    std::unique_ptr<KaMotion> _ownMotion; // made by resetMotion
    std::unique_ptr<KagAnim> _anim;       // the animation of the model
    Widget _shell = nullptr;
    bool _placed = false; // placed beside its owner once
    KtNullable<ScalingAxes> _scalingRequest;
    std::unique_ptr<SceneManipWrapper> _wrapper;
    std::unique_ptr<MotifCreateMarkerDialog> _createDialog; // "XYZCreateMarkerDialog"
    TempMarker* _preview = nullptr; // held by the dialog while it is up
};
