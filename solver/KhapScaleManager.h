#pragma once

// The scale manager: builds one combined model-scaling problem in which every selected pose is a
// prefixed copy of the scaled body model and all poses share the scaling variables, solves it
// and yields the scaled bodies.

#include <memory>
#include <optional>
#include <vector>

#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhMeasuredData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "solver/KpBlockSearch.h"
#include "solver/KpCaptureSource.h"
#include "solver/KpMarker.h"
#include "solver/KpSysVarDesc.h"
#include "solver/KpVector.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KpBone;
class KpSearch;
class KtMessageList;
class KaBodyScaling;
class KaGraphicScaling;
class KhBodySearchData;
class KaFrame;
class KaMotion;

// Capture data for the scale manager's measured positions: raw 2D data, glob ids, cameras and
// 3D positions by frame, or instead a table of 3D points by marker index (entry id - 1, null
// where a marker has none).
struct KhapCaptureSource {
    KpCaptureSource capture;
    const KtDArray<const KtPoint*>* points = nullptr; // not owned; null for none
};

// A problem definition with its body definition and limits, copied deeply member by member.
struct ProblemData {
    KhProbDefData probDef;
    KhBodyDefData bodyDef;
    KhSysVarLimits limits;
};

// The scaling directions of one body (rows, in the body's own frame) and the body scaling that
// applies to it: its own or the one inherited from the nearest scaled ancestor.
struct ScalingAxisData {
    KtMatrix3 rotation;
    std::optional<KhScaleDefData::BodyParams_t> bodyScaling;
    KtStr bodyName; // null for a body the walk from the root does not reach
};

// A marker attached to a body, with its unscaled local position.
struct ScaledMarkerData_t {
    int markerId = 0;
    ScalingAxisData* axis = nullptr; // an element of the axes; not owned
    KtPoint position;
};

// The two markers of the pair that stands for one position constraint.
struct PositionConstraintData {
    int childMarkerId = 0;
    int parentMarkerId = 0;
};

// Where one pose's variables and markers lie in the combined problem.
struct PoseData_t {
    int realMarkerOffset = 0;
    int firstVariable = 0;
    int firstPairId = 0;
    int firstPairMarker = 0;
    int variableCount = 0;
    std::vector<PositionConstraintData> globalPositionConstraints;
    std::vector<PositionConstraintData> posePositionConstraints;
    float markerWeight = 0, tempWeight = 0, constraintWeight = 0;
};

// The arrays of records with lists or definitions inside are std::vector: KtDArray moves its
// elements byte-wise, which these records do not survive.
class KhapScaleManager_ScalingData {
public:
    KhProbDefData unscaledProbDef;
    KhBodyDefData unscaledBodyDef;
    std::vector<ProblemData> poseProblems;
    ProblemData scalingProblem;
    std::unique_ptr<KhMeasuredData> measured; // null for none
    KhScaleDefData scaleDef;
    int maxGraphicsId = -1;
    std::vector<ScaledMarkerData_t> scaledMarkers;
    KtDArray<int> scaleVarSysVarIds;
    std::vector<ScalingAxisData> axes;
    KtDArray<int> selectedPoses;
    float markerWeight = 0;
    float tempWeight = 0;
    float constraintWeight = 0;
    std::vector<PoseData_t> poseData;

    KhapScaleManager_ScalingData() = default;
    ~KhapScaleManager_ScalingData();
    KhapScaleManager_ScalingData(const KhapScaleManager_ScalingData&) = delete;
    KhapScaleManager_ScalingData& operator=(const KhapScaleManager_ScalingData&) = delete;

    // The pose list: the scale definition's own, or the default pose list when it has none.
    const KtDArray<KhScaleDefData::Pose_t*>& poses() const { return scaleDef.effectivePoses(); }

    void build(const KhScaleDefData& scaleDef, const KhMeasuredData* measured,
               const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
               const KhSysVarLimits& limits, bool keepMarkerPositions,
               const KtDArray<int>& selectedPoses);
};

// The solver model of the combined problem.
struct KhapSolverState {
    KpBone* root = nullptr;
    KpMarkerCounts counts;
    KpMarkerTable markers;
    KpSysVarDesc variables;
    KpSearchParams params;
    KpSearch* search = nullptr;
    // The search's damped Gauss-Newton method, with the poses as its groups and the scaling
    // variables shared between them.
    KpBlockSearch blockSearch;

    KhapSolverState() = default;
    ~KhapSolverState();
    KhapSolverState(const KhapSolverState&) = delete;
    KhapSolverState& operator=(const KhapSolverState&) = delete;
};

class KhapScaleManager {
public:
    // Factors 1 + m of a scaling never go below this bound: the limits of plain scaling
    // variables are clamped to keep them above it, and unscaling divides by at least it.
    static constexpr float kMinScaleFactor = 0.01f;

    static KhapScaleManager* create();
    static void destroy(KhapScaleManager* manager);

    KhapScaleManager() = default;
    ~KhapScaleManager();
    KhapScaleManager(const KhapScaleManager&) = delete;
    KhapScaleManager& operator=(const KhapScaleManager&) = delete;

    // Builds and checks the combined problem; messages on the default list. A set-up that
    // reports an error leaves the previous problem and solver state in place.
    void setUp(const KhScaleDefData& scaleDef, const KhMeasuredData* measured,
               const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
               const KhSysVarLimits& limits, const KhBodySearchData& searchSettings,
               bool keepMarkerPositions, const KtDArray<int>& selectedPoses);

    bool hasScalingData() const { return _data != nullptr; }
    const KhapScaleManager_ScalingData* data() const { return _data; }
    KhapSolverState* state() const { return _state; }
    const KhProbDefData* problemDefinition() const {
        return _data ? &_data->scalingProblem.probDef : nullptr;
    }
    const KhBodyDefData* bodyDefinition() const {
        return _data ? &_data->scalingProblem.bodyDef : nullptr;
    }

    // Solves the scaling problem for the pose frames (entry i: the frame id of pose record i;
    // 0 or less for none) of the motion and the scaling frame, and writes the solved values
    // back into both. Missing pose frames are inserted with zeros and start a global solve.
    void solve(KaMotion& motion, KaFrame& scalingFrame, const KtArray<int>& poseFrameIds);

    // The staged searches over the combined values x (global solve first unless
    // `framesPresent`); writes x back only when every value is finite.
    double solveValues(KpDoubleVector& x, bool framesPresent);

    void getResults(KtDArray<KpMarker*>& markers, KtDArray<KpMarker*>& pairMarkers) const;
    void getConstResults(KtDArray<const KpMarker*>* markers,
                         KtDArray<const KpMarker*>* pairMarkers) const;
    void tempMarkers(KtDArray<KpMarker*>& out) const;

    // The scaled body definition and the body scalings for the scaling-variable values
    // (value k - 1 for scaling variable k).
    void computeBodyScalings(const float* scalingValues, int count, KaGraphicScaling& scaling,
                             KhBodyDefData& bodyDef) const;

    void computeBodyScalings(const KaFrame& scalingFrame, KaGraphicScaling& scaling,
                             KhBodyDefData& bodyDef) const;

    // ---- Measured positions from capture data (messages on the default list) ----
    // Fills the measured positions of the pose frames (entry i: the raw frame of pose record
    // i, 0 for none) and, unless that reported an error, solves.
    void loadMeasuredData(const KhapCaptureSource& source, KaMotion& motion, KaFrame& scalingFrame,
                          const KtArray<int>& poseFrameIds, bool isScalePose);
    // The measured positions of one raw frame for the first pose record; a frame without glob
    // ids is taken as it is.
    void loadFrameMeasuredData(const KhapCaptureSource& source, int frame);
    // loadFrameMeasuredData, then, unless that reported an error, the model posed at the values
    // frame and the scaling frame.
    void evaluateMeasuredFrame(const KhapCaptureSource& source, int frame, const KaFrame& values,
                               const KaFrame* scalingFrame);
    // The same, then the markers as getResults gives them.
    void evaluateMeasuredFrame(const KhapCaptureSource& source, int frame, const KaFrame& values,
                               const KaFrame* scalingFrame, KtDArray<KpMarker*>& markers,
                               KtDArray<KpMarker*>& pairMarkers);
    // The same, then the temp markers as tempMarkers gives them.
    void evaluateMeasuredFrame(const KhapCaptureSource& source, int frame, const KaFrame& values,
                               const KaFrame* scalingFrame, KtDArray<KpMarker*>& temps);
    // Where the measured marker of frame f lies in the world and in the unscaled local frame of
    // its body, the model posed at the values. A marker that is neither real nor artificial, or
    // one without a measured position, leaves both outputs as they are.
    void measureMarker(KtPoint& local, KtPoint& world, int markerId,
                       const KhapCaptureSource& source, int frame, const KaFrame& values,
                       const KaFrame* scalingFrame);
    // The same for a temp, the local point taken to the temp's relative body; a temp id the
    // scale definition lacks is an error on the default list.
    void measureTemp(KtPoint& local, KtPoint& world, int tempId, const KhapCaptureSource& source,
                     int frame, const KaFrame& values, const KaFrame* scalingFrame);

    static KtDArray<int> allPoseIndices(const KhScaleDefData& scaleDef);
    void printMarkerErrors() const;

private:
    void loadMeasured(const KhapCaptureSource& source, const KtArray<int>& poseFrameIds,
                      bool isScalePose, bool checkIdentified);
    // Measures the marker of the combined id on the named body; false when it has no world
    // point.
    bool measureOnBody(KtPoint& local, KtPoint& world, int combinedId, const char* bodyName,
                       const KhapCaptureSource& source, int frame, const KaFrame& values,
                       const KaFrame* scalingFrame);

    KhapScaleManager_ScalingData* _data = nullptr;
    KhapSolverState* _state = nullptr;
};

// ---- Set-up steps ----
void KhapCheckScaleInput(const KhScaleDefData& scaleDef, const KhMeasuredData* measured,
                         const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                         const KhSysVarLimits& limits);
void KhapApplyLimitOverrides(KhSysVarLimits& limits,
                             const KtDArray<KhScaleDefData::LimitOverride_t>& limitOverrides,
                             const KtDArray<KhScaleDefData::SysVarGuideOverride>& guideOverrides,
                             const KhProbDefData& unscaledProbDef, const KhMeasuredData* measured,
                             KtMessageList* list);
void KhapAddScalingVariables(const KhScaleDefData& scaleDef, const KhMeasuredData* measured,
                             ProblemData& problem, KtDArray<int>& scaleVarSysVarIds);

// ---- Axes and scaled bodies ----
void KhapBuildAxes(std::vector<ScalingAxisData>& axes, const KhProbDefData& probDef,
                   const KhBodyDefData& bodyDef, const KhScaleDefData& scaleDef);
ScalingAxisData* KhapFindAxis(const char* bodyName, const std::vector<ScalingAxisData>& axes);
const KhScaleDefData::BodyParams_t* KhapFindBodyScaling(const char* bodyName,
                                                        const KhScaleDefData& scaleDef);
KhBDBody* KhapFindBody(const KtDArray<KhBDBody*>& bodies, const char* name);
KhPDDBodyMap* KhapFindBodyMap(const KhProbDefData& probDef, const char* name, KtMessageList* list);
void KhapBuildScaledMarkers(KhapScaleManager_ScalingData& data);
void KhapAddScaleBodies(ProblemData& problem, const std::vector<ScalingAxisData>& axes);
void KhapAddMarkerBodies(KhProbDefData& probDef, KhBodyDefData& bodyDef,
                         const std::vector<ScalingAxisData>& axes, KtMessageList* list);
void KhapAddScaledTranslations(ProblemData& problem, const std::vector<ScalingAxisData>& axes,
                               const KhMeasuredData* measured,
                               const KtDArray<int>& scaleVarSysVarIds);
void KhapAddMappingConstant(KhPDDBodyMap& bodyMap, int index, float x);
void KhapAddMappingTerm(KhPDDBodyMap& bodyMap, int index, int sysVarId, float factor);

// ---- Constraints ----
void KhapAddPositionConstraints(const KtDArray<KhScaleDefData::PositionConst_t>& constraints,
                                int firstNumber, const KhMeasuredData* measured,
                                KhProbDefData& probDef, KhBodyDefData& bodyDef,
                                std::vector<PositionConstraintData>& out, float& weightSum,
                                const KtDArray<int>& scaleVarSysVarIds);
void KhapAddGlobalConstraints(const KtDArray<KhScaleDefData::GlobalConst_t>& constraints,
                              int variableCount, int firstNumber, ProblemData& problem,
                              float& weightSum);
KhBasicVarMapping<float> KhapScaleMapping(const KhScaleDefData::Mapping& mapping,
                                          const KhMeasuredData* measured,
                                          const KtDArray<int>& scaleVarSysVarIds);
void KhapShiftMappingVariables(KhPDDBodyMap& bodyMap, int lowShift, int highShift, int limit);

// ---- Poses and the combined problem ----
void KhapBuildPoseProblems(KhapScaleManager_ScalingData& data, const ProblemData& base);
ProblemData& KhapBuildCombinedProblem(ProblemData& out, const KhScaleDefData& scaleDef,
                                      const std::vector<ProblemData>& poseProblems,
                                      const KtDArray<int>& selectedPoses,
                                      std::vector<PoseData_t>& poseData,
                                      KtDArray<int>& scaleVarSysVarIds);
KtStr KhapPoseBodyName(const KtStr& poseName, const KtStr& bodyName);

// ---- Scaled model queries ----
float KhapEvaluateScaleTerm(const KhapScaleManager_ScalingData& data,
                            const KhScaleDefData::Mapping& term, const KpDoubleVector& x);
KtPoint KhapScalePoint(const KhapScaleManager_ScalingData& data, const ScalingAxisData& axis,
                       const KpDoubleVector& x, const KtPoint& point);
void KhapScaledBodyPositions(const KhapScaleManager_ScalingData& data, const KpDoubleVector& x,
                             KtArray<KtPoint>& points, KhBodyDefData& bodyDef);
void KhapBodyScaleFactors(const KhapScaleManager& manager, KtMatrix3& rotation, float factors[3],
                          const KhPDDBodyMap* bodyMap, const KpDoubleVector& x);
void KhapBodyScaling(const KhapScaleManager& manager, KaBodyScaling& out,
                     const KhPDDBodyMap& bodyMap, const KpDoubleVector& x,
                     const KtArray<KtPoint>& points);
void KhapUnscalePoint(const KhapScaleManager& manager, KtPoint& out, const KtPoint& point,
                      const char* bodyName, const KpDoubleVector& x);
void KhapConstraintMarkers(const KhapScaleManager& manager, int constraintIndex, int poseNumber,
                           KpMarker*& childMarker, KpMarker*& parentMarker);
void KhapMarkerBody(const KhapScaleManager& manager, int& combinedId, KtStr& bodyName,
                    int markerId);
KtDArray<int> KhapPinnedVariables(const KpSysVarDesc& variables);
void KhapFillValues(const KhapScaleManager_ScalingData& data, KpDoubleVector& x,
                    const KaMotion* motion, const KtArray<int>& frameIds,
                    const KaFrame* scalingFrame);
void KhapFillValuesFromFrame(const KhapScaleManager_ScalingData& data, KpDoubleVector& x,
                             const KaFrame& frame, const KaFrame* scalingFrame);
KpDoubleVector KhapValuesFromFrame(const KhapScaleManager& manager, const KaFrame& frame,
                                   const KaFrame* scalingFrame);
void KhapEvaluateFrame(const KhapScaleManager& manager, const KaFrame& frame,
                       const KaFrame* scalingFrame);
KpTransform KhapPoseBoneFrame(const KhapScaleManager& manager, const char* bodyName);
void KhapWorldToUnscaledLocal(const KhapScaleManager& manager, KtPoint& out, const char* bodyName,
                              const KtPoint& worldPoint, const KpDoubleVector& x);
KtPoint KhapConstraintTargetPosition(const KhapScaleManager& manager, int constraintIndex,
                                     int poseNumber, const KaFrame& frame,
                                     const KaFrame* scalingFrame);

// ---- Further queries of the scaled model ----
// The error of the model at x (NaN without a solver state); poses the model.
double KhapEvaluateAt(const KhapScaleManager& manager, const KpDoubleVector& x);
// A local point of a body (first selected pose) in the world, as the last evaluation posed it.
KtPoint KhapLocalToWorld(const KhapScaleManager& manager, const char* bodyName,
                         const KtPoint& local);
KtPoint KhapRotateIntoWorld(const KhapScaleManager& manager, const KaFrame& frame,
                            const KaFrame* scalingFrame, const char* bodyName,
                            const KtPoint& vector);
struct KhapBodyVector {
    KtStr bodyName;
    float out[3] = {0, 0, 0};
    float in[3] = {0, 0, 0};
};
void KhapRotateIntoBody(const KhapScaleManager& manager, const KaFrame& frame,
                        const KaFrame* scalingFrame, KhapBodyVector& vector);
void KhapPoseRecordConstraintMarkers(const KhapScaleManager& manager, const PoseData_t& pose,
                                     const PositionConstraintData& entry, KpMarker*& childMarker,
                                     KpMarker*& parentMarker);
void KhapUnscaledLocalPosition(const KhapScaleManager& manager, KtPoint& out, const char* bodyName,
                               const KtPoint& worldPoint, const KaFrame& frame,
                               const KaFrame* scalingFrame);
void KhapMarkerUnscaledLocalPosition(const KhapScaleManager& manager, KtPoint& out, int markerId,
                                     const KtPoint& worldPoint, const KaFrame& frame,
                                     const KaFrame* scalingFrame);
// False when the scale definition has no temp of that id.
bool KhapTempUnscaledLocalPosition(const KhapScaleManager& manager, KtPoint& out, int tempId,
                                   const KtPoint& worldPoint, const KaFrame& frame,
                                   const KaFrame* scalingFrame);
void KhapMarkerPointUnscaled(const KhapScaleManager& manager, KtPoint& out, int markerId,
                             const KtPoint& point, const KaFrame& scalingFrame);

// ---- Graphic scaling helpers ----
// The temps' relative bodies and the position constraints' bodies must be bodies of the
// problem definition with a body scaling; the first that is not gives its error on the list.
bool KhapCheckGraphicScaling(const KhapScaleManager& manager, const KhScaleDefData& scaleDef,
                             const KaGraphicScaling& scaling, KtMessageList* list);
// A point transformed by the body scaling of the named body (or by its inverse); unchanged
// when the body has none.
KtPoint KhapGraphicScalePoint(const KhapScaleManager& manager, const KaGraphicScaling& scaling,
                              const char* bodyName, const KtPoint& point, bool inverse);
// Every temp's position and every position constraint's local position (global and per pose)
// transformed by the body scaling of its body.
void KhapApplyGraphicScaling(const KhapScaleManager& manager, const KaGraphicScaling& scaling,
                             KhScaleDefData& scaleDef);
// One temp's position transformed back by the inverse; false when there is no such temp.
bool KhapUnapplyGraphicScalingToTemp(const KhapScaleManager& manager,
                                     const KaGraphicScaling& scaling, KhScaleDefData& scaleDef,
                                     int tempId);

// x's scaling variables from scaling-variable values (value k - 1 for variable k).
void KhapFillScalingValues(const KhapScaleManager_ScalingData& data, KpDoubleVector& x,
                           const float* scalingValues, int count);
