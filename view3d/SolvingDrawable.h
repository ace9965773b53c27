// SolvingDrawable: the measured points of the 3D view's test modes. A scene drawable that shows
// the solver's measured marker points as boxes and the model's predicted marker positions as
// marker glyphs, and a point manipulator that lets the user drag the measured points; every
// drag solves again. It knows nothing of the view: it talks to the analysis manager or the
// scale manager it is given and to its client.
#pragma once

#include <optional>
#include <vector>

#include "editor/MarkerGlyphs.h"
#include "gl/KgManipulator.h"
#include "scene/KagDrawable.h"
#include "solver/KpVector.h"
#include "toolkit/KtArray.h"

class KagAnim;
class KagMaterial;
class KagSceneManip;
class KaFrame;
class KhapScaleManager;
class KhpAnalyzeManager;
class KpMarker;

// The first frame of the scene's first animation's motion, or null when there is none.
KaFrame* TestModeFirstFrame(KagSceneManip* scene);
KagAnim* TestModeFirstAnim(KagSceneManip* scene);
// The solve vector of n values: the frame's value where the frame has one, 0 elsewhere.
void FrameToSolveValues(const KaFrame* frame, int n, KpDoubleVector& out);
// The solved values back into the frame, narrowed to floats; only the values the frame holds.
void SolveValuesToFrame(const KpDoubleVector& values, KaFrame* frame);
// The TempMarker type code of a solver marker type: Double 1, Artificial 2, any other 0.
int TempMarkerTypeOfSolverType(int solverType);

class SolvingDrawable : public KagDrawable, public KgPointManip {
public:
    // What the drawable asks of its owner.
    class Client {
    public:
        // A measured point of the scale test was moved: solve the scaling again and show it.
        virtual void pointMoved() = 0;
        virtual std::optional<int> firstArtificialMarkerId() = 0;
        virtual std::optional<int> firstTempScaleId() = 0;

    protected:
        ~Client() = default;
    };

    // Unattached, with no animation and body id -1.
    SolvingDrawable(KagSceneManip* scene, Client* client);

    // ---- Scene drawable ----
    void draw(bool more) override;
    bool isPickable() override { return false; }

    // ---- Point manipulator: point k is marker k + 1 ("Test") or result entry k ----
    int pointCount() override;
    void getPoint(int index, KtPoint& out) override;
    void pointDragChanged(int, bool) override {}
    void movePoint(int index, const KtPoint& p) override;
    bool isPointPickable(int) override { return true; }

    // ---- Settings of the view ----
    void setMaterials(KagMaterial* normal, KagMaterial* highlight) {
        _normal = normal;
        _highlight = highlight;
    }
    // The current marker by type code and the id its mode addresses it by: the First Field ID
    // while an analysis manager is set, the Scale ID while a scale manager is set.
    void setCurrentMarker(int typeCode, int id) {
        _currentType = typeCode;
        _currentId = id;
        _noCurrent = false;
    }
    void setNoCurrentMarker() { _noCurrent = true; }
    void setAnalysisManager(KhpAnalyzeManager* manager) { _analysis = manager; }
    void setScaleManager(KhapScaleManager* manager) { _scale = manager; }
    KhpAnalyzeManager* analysisManager() const { return _analysis; }
    KhapScaleManager* scaleManager() const { return _scale; }
    bool hasCurrentMarker() const { return !_noCurrent; }
    int currentMarkerType() const { return _currentType; }
    int currentMarkerId() const { return _currentId; }

    // Where the model puts the current marker, found as the drawing finds it; false when there
    // is no current marker or no such solver marker.
    bool currentMarkerPrediction(KtPoint& out);

    // Solves and draws, counted: the tests check that one handled motion runs one of each.
    int solveCount = 0;
    int drawCount = 0;

private:
    // The current marker's entry among the scale manager's results, or null.
    KpMarker* _currentScaleEntry(const KtDArray<KpMarker*>& markers,
                                 const KtDArray<KpMarker*>& pairs);
    KagMaterial* _material(bool highlight) const { return highlight ? _highlight : _normal; }
    void _drawTest();
    void _drawScaleTest();

    KagMaterial* _normal = nullptr;    // held
    KagMaterial* _highlight = nullptr; // held
    int _currentType = 0;
    int _currentId = 0;
    bool _noCurrent = true;
    KhpAnalyzeManager* _analysis = nullptr; // held
    KhapScaleManager* _scale = nullptr;     // held
    KagSceneManip* _scene;                  // held
    Client* _client;                        // held
    // Kept between frames so that a frame allocates nothing: the sphere glyphs drawn together
    // and the centres of the measured boxes of one colour.
    SphereGlyphBatch _spheres;
    std::vector<KtPoint> _boxCentres;
};
