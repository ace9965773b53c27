// TestModeSession: what the 3D view's test modes hold while they run. "Test" runs the edited
// problem through the analysis manager and "Scale\nTest" through the scale manager; the solving
// drawable shows the measured points, which can be dragged, and the solved pose (and the scaled
// copy of the scene model) is shown after every change. The view's two toggles say which mode
// is on; the view forwards its test-mode calls and the editor's notifications here.
#pragma once

#include <memory>
#include <optional>

#include "model/KaFrame.h"
#include "probdata/KhBodySearchData.h"
#include "solver/KhpAnalyzeManager.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtNullable.h"
#include "view3d/SolvingDrawable.h"

class KagModel;
class KhapScaleManager;
class KtMessageList;
class MotifThreeDView;
class ProbSpecModel;
class TempMarker;
struct KtPoint;

class TestModeSession {
public:
    // Bound to the view for its whole life: the view's scene, first animation, toggles,
    // materials and model are read from it as they are when asked.
    explicit TestModeSession(MotifThreeDView& view);
    ~TestModeSession();
    TestModeSession(const TestModeSession&) = delete;
    TestModeSession& operator=(const TestModeSession&) = delete;

    // ---- The toggles ----
    bool testOn() const;
    bool scaleTestOn() const;
    // Either mode is on: the measured points then stand in for the markers.
    bool anyOn() const;
    void onTestToggled();
    void onScaleTestToggled();
    // Enters, switches or leaves the modes from the toggle states.
    void apply(ProbSpecModel* model);

    // ---- Set-up and solving ----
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
    // The four search parameters a set-up uses: the model's, or the defaults when all are 0.
    KhBodySearchData searchParameters() const;

    // ---- The view's notifications ----
    // The view's current marker changed: the drawable's materials and current marker follow.
    void currentMarkerChanged();
    // A marker was changed by the editor: in "Test", set up again keeping the dragged points.
    void markerChanged(TempMarker* marker);
    // Set-up and solve again in "Test" after a change, then a redraw.
    void resolve();
    // The view was given a problem (File > Open or Edit..., a mapping import) while a mode
    // runs: the mode is set up for it afresh, with a scaled copy of its own scene model.
    void problemAttached(ProbSpecModel* model);
    // Takes the solving drawable out of the scene and its manipulators.
    void leaveScene();

    // ---- Parts ----
    SolvingDrawable& solvingDrawable() { return _solving; }
    KhpAnalyzeManager& analysisManager() { return _analysis; }
    KhapScaleManager* scaleManager() { return _scaleManager.get(); }
    KaFrame& scalingFrame() { return _scalingFrame; }
    KagModel* scaledSceneModel() const { return _scaledModel.get(); }
    const KtNullable<int>& firstArtificialMarkerId() const { return _firstArtificialId; }
    const KtNullable<int>& firstTempScaleId() const { return _firstTempScaleId; }

private:
    // The session's side of the solving drawable.
    class DrawableClient : public SolvingDrawable::Client {
    public:
        explicit DrawableClient(TestModeSession* session) : _session(session) {}
        void pointMoved() override;
        std::optional<int> firstArtificialMarkerId() override;
        std::optional<int> firstTempScaleId() override;

    private:
        TestModeSession* _session;
    };

    // Leaves a mode whose set-up failed: both toggles off without notification, the no-test
    // state, and the messages shown.
    void _leaveAfterError(bool printFirst);
    void _solveScaling();
    void _giveSolvingDrawableCurrentMarker();
    void _deleteScaledModel();
    bool _formRealized() const;

    struct ScaleManagerRelease {
        void operator()(KhapScaleManager* manager) const;
    };

    MotifThreeDView& _view;
    DrawableClient _client{this};
    SolvingDrawable _solving;
    KhpAnalyzeManager _analysis;
    KaFrame _scalingFrame;
    std::unique_ptr<KhapScaleManager, ScaleManagerRelease> _scaleManager;
    KtNullable<int> _firstArtificialId, _firstTempScaleId;
    KhBodySearchData _defaultSearch;
    std::unique_ptr<KagModel> _scaledModel; // the scaled copy of the scale test's scene model
};
