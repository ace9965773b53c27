/*
 * Shows the solver's measured points as boxes and its predicted positions as glyphs, and turns
 * drags of the boxes into new solves. The analysis manager is asked first and the scale manager
 * only when it is null, so the owner picks the mode by which one it sets. Positions are read from
 * the manager for each use, so a new set-up shows at the next draw. A drag under the analysis
 * manager is solved here into the animation's first frame, while one under the scale manager
 * stores the target and leaves solving to the client. Point indexes count from 0, solver marker
 * ids from 1.
 */
#include "view3d/SolvingDrawable.h"

#include <cmath>

#include "editor/MarkerGlyphs.h"
#include "editor/TempMarker.h"
#include "gl/KgGL.h"
#include "model/KaFrame.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagMaterial.h"
#include "scene/KagSceneManip.h"
#include "solver/KhapScaleManager.h"
#include "solver/KhpAnalyzeManager.h"
#include "solver/KpMarker.h"

namespace {

constexpr uint32_t kPickedColour = 0x00FFFF;   // yellow
constexpr uint32_t kMeasuredColour = 0xA00000; // dark blue

KtPoint toPoint(const KpPosVector& p) { return KtPoint(float(p.x), float(p.y), float(p.z)); }

GlyphSpot spotAt(const KpPosVector& p) {
    return GlyphSpot{float(p.x), float(p.y), float(p.z), MarkerRadius};
}

// The glyphs of a frame in their order, each after its material: consecutive spheres are
// gathered and drawn in one call, and whatever comes after them (another glyph, a point box,
// another material) waits until they are drawn, so the picture is that of one glyph at a time.
class GlyphRun {
public:
    explicit GlyphRun(SphereGlyphBatch& spheres) : _spheres(spheres) {}
    GlyphRun(const GlyphRun&) = delete;
    GlyphRun& operator=(const GlyphRun&) = delete;
    // The last spheres have no later glyph to flush them, so the end of the scope draws them.
    ~GlyphRun() { _spheres.draw(); }

    // Gathered spheres must be drawn before the new material is applied, or they would come out in
    // it. A null material leaves the current one in force.
    void material(KagMaterial* m) {
        if (m && m != KagCurrentMaterial()) {
            _spheres.draw();
            m->apply();
        }
    }
    // The glyph of the marker type: the pyramid, cross or frame drawn at once, after the
    // spheres before them; the sphere of a real marker gathered.
    void glyph(int typeCode, const GlyphSpot& spot) {
        switch (typeCode) {
        case kDoubleMarker:
            _spheres.draw();
            InitMarkerPyramidMeshes();
            DrawPyramidGlyph(spot);
            break;
        case kArtificialMarker:
            _spheres.draw();
            DrawCrossGlyph(spot);
            break;
        case kTempMarker:
            _spheres.draw();
            DrawFrameGlyph(spot);
            break;
        default:
            _spheres.add(spot);
            break;
        }
    }
    void pointBox(const GlyphSpot& spot) {
        _spheres.draw();
        DrawPointBox(spot);
    }

private:
    SphereGlyphBatch& _spheres;
};

// The measured boxes in their order, each run of one colour drawn in one call.
class BoxRun {
public:
    // The vector belongs to the drawable and is reused: old centres go, the storage stays.
    explicit BoxRun(std::vector<KtPoint>& centres) : _centres(centres) { _centres.clear(); }
    BoxRun(const BoxRun&) = delete;
    BoxRun& operator=(const BoxRun&) = delete;
    ~BoxRun() { flush(); }

    void add(const KtPoint& p, bool picked) {
        const uint32_t wanted = picked ? kPickedColour : kMeasuredColour;
        // The flush draws in the colour still stored, so it has to come before the new one is set.
        // With five points and index 2 picked there are three draw calls: points 0 and 1, point 2,
        // points 3 and 4.
        if (wanted != _colour) {
            flush();
            _colour = wanted;
        }
        _centres.push_back(p);
    }

private:
    void flush() {
        if (_centres.empty())
            return;
        KgColorOpaque(_colour);
        KgDrawBoxes(_centres.data(), int(_centres.size()), 1.5f * MarkerRadius);
        _centres.clear();
    }

    std::vector<KtPoint>& _centres;
    uint32_t _colour = 0xFFFFFFFFu; // none set yet
};

} // namespace

KagAnim* TestModeFirstAnim(KagSceneManip* scene) {
    if (!scene || scene->subAnimations.empty())
        return nullptr;
    return scene->subAnimations.front();
}

KaFrame* TestModeFirstFrame(KagSceneManip* scene) {
    KagAnim* anim = TestModeFirstAnim(scene);
    KaMotion* motion = anim ? anim->motion() : nullptr;
    if (!motion || motion->numFrames() == 0)
        return nullptr;
    return motion->frameAt(0);
}

void FrameToSolveValues(const KaFrame* frame, int n, KpDoubleVector& out) {
    // A negative count gives an empty vector. With n = 5 and a frame of 3 values, only the first
    // three entries are copied below.
    out.resize(n < 0 ? 0 : n);
    const int held = frame ? frame->numSysVars() : 0;
    for (int i = 0; i < out.n && i < held; ++i)
        out[i] = double(frame->value(i));
}

void SolveValuesToFrame(const KpDoubleVector& values, KaFrame* frame) {
    if (!frame)
        return;
    // The shorter side sets the bound: 8 solved values and a frame of 6 write 6, and the frame
    // never grows.
    const int n = values.n < frame->numSysVars() ? values.n : frame->numSysVars();
    for (int i = 0; i < n; ++i)
        frame->setValueAt(i, float(values[i]));
}

int TempMarkerTypeOfSolverType(int solverType) {
    if (solverType == KpMarker::kDouble)
        return 1;
    if (solverType == KpMarker::kArtificial)
        return 2;
    return 0;
}

SolvingDrawable::SolvingDrawable(KagSceneManip* scene, Client* client)
    : _scene(scene), _client(client) {
    KagDrawable::name = "Solving Drawable";
}

// In the scale test only the marker results can be dragged; the artificial pairs are drawn but
// have no point index.
int SolvingDrawable::pointCount() {
    if (_analysis)
        return _analysis->realMarkerCount();
    if (_scale) {
        KtDArray<KpMarker*> markers, pairs;
        _scale->getResults(markers, pairs);
        return markers.count();
    }
    return 0;
}

void SolvingDrawable::getPoint(int index, KtPoint& out) {
    out = KtPoint(0, 0, 0);
    // A picked index can outlast a set-up that shrank the arrays.
    if (index < 0 || index >= pointCount())
        return;
    if (_analysis) {
        // Point 0 is marker 1. A marker without a position leaves the origin set above.
        if (const KpPosVector* p = _analysis->markerPosition(index + 1))
            out = toPoint(*p);
    } else if (_scale) {
        KtDArray<KpMarker*> markers, pairs;
        _scale->getResults(markers, pairs);
        if (markers[index])
            out = toPoint(markers[index]->target);
    }
}

void SolvingDrawable::movePoint(int index, const KtPoint& p) {
    if (index < 0 || index >= pointCount())
        return;
    // A position that is not a point (the unprojection of a degenerate view) would leave the
    // measured point where it can be neither drawn nor picked again: the point stays.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return;
    const KpPosVector position(p.x, p.y, p.z);
    if (_analysis) {
        _analysis->setMarkerPosition(index + 1, position);
        KaFrame* frame = TestModeFirstFrame(_scene);
        KpDoubleVector values;
        // The frame's present pose goes into the solve, and the same vector comes back with the
        // result and is written to the frame.
        FrameToSolveValues(frame, _analysis->highestSysVarId(), values);
        _analysis->solve(values, true, nullptr, 0);
        ++solveCount;
        SolveValuesToFrame(values, frame);
    } else if (_scale) {
        KtDArray<KpMarker*> markers, pairs;
        _scale->getResults(markers, pairs);
        // The target is changed through the result pointer, and it has to be in place before the
        // client solves.
        if (markers[index])
            markers[index]->target = position;
        ++solveCount;
        // The client runs the solve and shows the scaled bodies; the solve is only counted here.
        if (_client)
            _client->pointMoved();
    }
}

// A marker result has its index plus 1 as Scale ID, and ids from the first temp id up are temp
// markers: with a first temp id of 6, index 4 is real marker 5 and index 5 is temp marker 6. Pairs
// are numbered from the first artificial id, so with 20 there, id 22 is pairs[2]. A current marker
// of type 1 matches nothing.
KpMarker* SolvingDrawable::_currentScaleEntry(const KtDArray<KpMarker*>& markers,
                                              const KtDArray<KpMarker*>& pairs) {
    if (_noCurrent || !_client)
        return nullptr;
    const std::optional<int> firstTemp = _client->firstTempScaleId();
    for (int j = 0; j < markers.count(); ++j) {
        const int id = j + 1;
        const bool temp = firstTemp && id >= *firstTemp;
        if (_currentType == (temp ? 3 : 0) && _currentId == id)
            return markers[j];
    }
    if (_currentType == 2) {
        const std::optional<int> firstArtificial = _client->firstArtificialMarkerId();
        if (firstArtificial)
            for (int j = 0; j < pairs.count(); ++j)
                if (_currentId == *firstArtificial + j)
                    return pairs[j];
    }
    return nullptr;
}

bool SolvingDrawable::currentMarkerPrediction(KtPoint& out) {
    if (_noCurrent)
        return false;
    if (_analysis) {
        KpMarker* m = _analysis->solverMarker(_currentId);
        // Id and type must both agree, as for the highlight in _drawTest. The conversion gives
        // only 0, 1 or 2, so a temp marker has no prediction here.
        if (!m || TempMarkerTypeOfSolverType(m->type) != _currentType)
            return false;
        const KpPosVector* p = _analysis->predictedPosition(_currentId);
        if (!p)
            return false;
        out = toPoint(*p);
        return true;
    }
    if (_scale) {
        KtDArray<KpMarker*> markers, pairs;
        _scale->getResults(markers, pairs);
        if (KpMarker* m = _currentScaleEntry(markers, pairs)) {
            out = toPoint(m->predicted);
            return true;
        }
    }
    return false;
}

void SolvingDrawable::draw(bool) {
    ++drawCount;
    recordViewMatrices();
    if (_analysis)
        _drawTest();
    else if (_scale)
        _drawScaleTest();
}

void SolvingDrawable::_drawTest() {
    KagReleaseMaterial();
    {
        // The scope ends the run, so the last boxes are drawn before the first glyph applies a
        // material.
        BoxRun boxes(_boxCentres);
        const int n = _analysis->realMarkerCount();
        for (int i = 1; i <= n; ++i)
            if (const KpPosVector* p = _analysis->markerPosition(i))
                boxes.add(toPoint(*p), i - 1 == pickedIndex);
    }

    const KpMarker* current =
        _noCurrent || _currentType == kTempMarker ? nullptr : _analysis->solverMarker(_currentId);
    const int highest = _analysis->highestMarkerId();
    GlyphRun glyphs(_spheres);
    // The highest id is only an upper bound: ids without a solver marker or a predicted position
    // are skipped.
    for (int i = 1; i <= highest; ++i) {
        KpMarker* m = _analysis->solverMarker(i);
        const KpPosVector* p = _analysis->predictedPosition(i);
        if (!m || !p)
            continue;
        const int type = TempMarkerTypeOfSolverType(_analysis->markerType(i));
        const bool highlight =
            !_noCurrent && _currentType != kTempMarker && _currentType == type && _currentId == i;
        glyphs.material(_material(highlight));
        const GlyphSpot spot = spotAt(*p);
        glyphs.glyph(type, spot);
        // Markers whose partner is the current one get a box around their glyph, so the pair can
        // be seen together.
        if (current && m->partner == current)
            glyphs.pointBox(spot);
    }
}

void SolvingDrawable::_drawScaleTest() {
    KtDArray<KpMarker*> markers, pairs;
    _scale->getResults(markers, pairs);
    const KpMarker* current = _currentScaleEntry(markers, pairs);
    const std::optional<int> firstTemp = _client ? _client->firstTempScaleId() : std::nullopt;
    {
        GlyphRun glyphs(_spheres);
        for (int j = 0; j < markers.count(); ++j) {
            const KpMarker* m = markers[j];
            if (!m)
                continue;
            const bool temp = firstTemp && j + 1 >= *firstTemp;
            // m is not null here, so a null current entry highlights nothing.
            glyphs.material(_material(m == current));
            glyphs.glyph(temp ? kTempMarker : kRealMarker, spotAt(m->predicted));
        }
        for (int j = 0; j < pairs.count(); ++j) {
            const KpMarker* m = pairs[j];
            if (!m)
                continue;
            glyphs.material(_material(m == current));
            const GlyphSpot spot = spotAt(m->predicted);
            glyphs.glyph(kArtificialMarker, spot);
            if (current && m->partner == current)
                glyphs.pointBox(spot);
        }
    }
    // The glyph run has ended and its spheres are drawn, so the material can be released for the
    // plainly coloured boxes.
    KagReleaseMaterial();
    BoxRun boxes(_boxCentres);
    // Null entries are skipped but still counted in j, which keeps it in step with pickedIndex.
    for (int j = 0; j < markers.count(); ++j)
        if (markers[j])
            boxes.add(toPoint(markers[j]->target), j == pickedIndex);
}
