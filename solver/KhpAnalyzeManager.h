// KhpAnalyzeManager: the one entry point through which the rest of the system fits the
// kinematic body model to measured marker positions. It checks a problem, divides it into
// independent analysis objects (each with its own bone model, markers, variable description
// and search), maps the problem's marker and system-variable ids onto them, and solves them for
// one vector of system-variable values (indexed by problem id - 1) at a time.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "probdata/KhBodySearchData.h"
#include "probdata/KhSysVarLimits.h"
#include "solver/KpKernels.h"
#include "solver/KpMarker.h"
#include "solver/KpSearch.h"
#include "solver/KpSysVarDesc.h"
#include "solver/KpVector.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KhProbDefData;
class KhBodyDefData;
class KhGIDFrameCam;
class KhKeyedSysVarFloats;
class KhRDFrame;
class KtMessageList;
class KpBone;
class KpCamera;
class KpGlobTable;
struct KhKeyedMarkerFloat;
struct KhKeyedMarkerPoint;
struct KpCaptureSource;
template <class T> class KtList;

// Where a problem id lives: the 0-based object and the 1-based index inside it; {-1, 0} for an
// id of no object.
struct ObjectId {
    int object = -1;
    int index = 0;
};

// The mean of the objects' errors and the number of objects; the mean is not a number when
// there is no object (or the last set-up did not complete).
struct KhpMeanError {
    double mean;
    int count;
};

class KhpAnalyzeManager_LocalData;

class KhpAnalyzeManager {
public:
    // The one-dimensional search budget of a continue solve (mode 1): one re-solve after a
    // drag stays within a few milliseconds even when it does not converge.
    static const int kDefaultContinueSearchBudget = 400;

    // ---- Life cycle and counts ----
    // A handle of a new, empty record; destroy(handle) clears the record and frees it (a handle
    // without a record is ignored). A handle moves; it is never copied.
    static KhpAnalyzeManager create();
    static void destroy(KhpAnalyzeManager& handle);
    // The same pair for a manager kept as an object: construction creates, destruction
    // destroys.
    KhpAnalyzeManager();
    ~KhpAnalyzeManager();
    KhpAnalyzeManager(KhpAnalyzeManager&& other) noexcept;
    KhpAnalyzeManager& operator=(KhpAnalyzeManager&& other) noexcept;
    KhpAnalyzeManager(const KhpAnalyzeManager&) = delete;
    KhpAnalyzeManager& operator=(const KhpAnalyzeManager&) = delete;

    void clear();
    // The search settings are the record of four floats KpSearchParams::set reads.
    void setUp(const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
               const KhSysVarLimits& limits, const KhBodySearchData& settings, KtMessageList* list);
    int highestMarkerId() const;
    int realMarkerCount() const;
    int fixMarkerCount() const;
    int doubleMarkerCount() const;
    int artificialMarkerCount() const;
    int highestSysVarId() const;
    int objectCount() const;
    bool isEmpty() const;
    bool isSetUp() const;
    int activeSysVarCount() const;
    KtDArray<int> objectSysVarIds(int object) const;
    int objectOfMarker(int id) const;
    bool isMarkerInObject(int object, int id) const;
    double objectMarkerCount(int object) const;
    double objectMarkerWeight(int object) const;

    // ---- Solving and evaluation (values by problem id - 1, read and written in place) ----
    KhpMeanError solve(KpDoubleVector& values, bool continueFromValues, const KpDoubleVector* prior,
                       double priorWeight);
    double solveObject(KpDoubleVector& values, int object, bool continueFromValues,
                       const KpDoubleVector* prior, double priorWeight);
    KhpMeanError solveStaged(KpDoubleVector& values, bool useRayPoints);
    KhpMeanError solveRayPoints(KpDoubleVector& values, bool continueFromValues,
                                const KpDoubleVector* prior, double priorWeight);
    KhpMeanError meanError(const KpDoubleVector& values);
    double objectError(const KpDoubleVector& values, int object);
    KhpMeanError meanErrorWithLimitWeight(const KpDoubleVector& values, double hardLimitWeight);
    void clampToLimits(KpDoubleVector& values);
    void applyMarkerDeltas(bool print, double priorWeight);
    double applyPairedMarkerShifts(int print, double priorWeight);
    void printStatistics();

    // The budget of one-dimensional searches of a continue solve; 0 means no limit.
    void setContinueSearchBudget(int searches);
    int continueSearchBudget() const;

    // ---- Search settings ----
    KpSearchParams searchParams(int object = 0) const;
    void setSearchParams(const KpSearchParams& params);
    void setObjectSearchSettings(int object, const KhBodySearchData& settings);
    void setGradientTolerance(double tolerance);
    double gradientTolerance() const;
    void setSearchVerbose(int verbose);
    int searchVerbose() const;
    // One record of settings per body, in order; stops with an error at a body that no
    // object holds.
    void applyBodySearchParams(const KtDArray<KhBodySearchData::Entry>& entries,
                               KtMessageList* list);
    static float defaultHardLimitWeight(const KhBodySearchData& settings);

    // ---- System variables by problem id ----
    KpSysVarDesc* sysVarDesc(int id, int* localIndex) const;
    std::optional<int> limitMode(int id) const;
    std::optional<KhSysVarLimit> sysVarLimit(int id) const;
    void setSysVarLimit(const KhSysVarLimit& limit);
    void setLowerLimit(int id, float value);
    void setUpperLimit(int id, float value);
    void setLowerLimitWeight(int id, float weight);
    void setUpperLimitWeight(int id, float weight);
    float lowerLimit(int id) const;
    float upperLimit(int id) const;
    float lowerLimitWeight(int id) const;
    float upperLimitWeight(int id) const;
    void setGuideValue(int id, float value);
    void setGuideWeight(int id, float weight);
    void setSysVarPriorWeight(int id, float weight);
    std::optional<float> sysVarPriorWeight(int id) const;
    bool isSysVarActive(int id) const;
    void activateSysVar(int id);
    void deactivateSysVar(int id);
    void activateAllSysVars();
    void deactivateAllSysVars();

    // ---- Markers by problem id (null or nothing for an id of no marker) ----
    KpMarker* solverMarker(int id) const;
    KpPosVector* markerPosition(int id) const;
    KpPosVector* predictedPosition(int id) const;
    void setMarkerPosition(int id, const KpPosVector& position);
    KpPosVector* localPosition(int id) const;
    void setLocalPosition(int id, const KpPosVector& position);
    double* markerWeight(int id) const;
    void setMarkerWeight(int id, double weight);
    int markerType(int id) const; // -1 for an id of no marker
    KpBone* markerBone(int id) const;
    int partnerMarkerId(int id) const; // 0 without a partner
    bool isMarkerActive(int id) const;
    bool isValidMarker(int id) const;
    void activateAllMarkers();
    void deactivateAllMarkers();
    int markerSampleCount(int id) const;
    void setMarkerSampleCount(int id, int n);
    void setMarkerRay(int id, int k, const KpInitWeightImage_t& ray);
    KpPosVector& markerWorldToLocal(KpPosVector& out, int id, const KpTransform& transform,
                                    const KpDoubleVector& values, const KpPosVector& point);
    void printMarkers(std::ostream& os) const;

    // ---- Per-frame curves (a curve without keys is left out) ----
    // Limits, guides and their weights from the six property lists at the frame.
    void applySysVarCurves(const KhKeyedSysVarFloats& curves, int frame);
    void applyMarkerLocalCurves(int frame, const KtDArray<KhKeyedMarkerPoint>& curves);
    void applyMarkerWeightCurves(int frame, const KtDArray<KhKeyedMarkerFloat>& curves);

    // ---- 2D capture observations ----
    // Triangulates every marker from the globs assigned to it in the frame, then applies the
    // source's measured 3D points of real markers. False, with an error on the list (the
    // default list when null), when the raw data has no such frame.
    bool loadFrameObservations(const KpCaptureSource& source, int frame, bool divideWeights,
                               KtMessageList* list = nullptr);
    // The same for an explicit raw frame with its glob-id records, without the 3D points; a
    // glob of a camera that is missing from the array gives no ray.
    void loadObservations(const KhRDFrame& frame, const KtList<KhGIDFrameCam*>& records,
                          const KtDArray<KpCamera*>& cameras, bool divideWeights);
    // Triangulates every marker from frame 1 of a table whose rays are cast.
    void attachObservations(KpGlobTable& table, bool divideWeights);

    // ---- Bones ----
    KpBone* findBone(int id) const;
    KpBone* findBoneInObject(int object, int id) const;
    KpBone* findBoneByName(const char* name) const;
    KpBone* findBoneByNameInObject(int object, const char* name) const;
    int objectOfBone(int id) const;

private:
    KhpAnalyzeManager_LocalData* _data;
};
