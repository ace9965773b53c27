// KhScaleDefData: the scale definition of a problem specification (scaling variables, poses
// with their overrides and constraints, body scalings, temps, weight overrides) with its
// records, its file form and the editing operations the editing model uses.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>

#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "probdata/KhBasicVarMapping.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KhMeasuredData;
class KhProbDefData;
class KhBodyDefData;

class KhScaleDefData {
public:
    // The largest finite float: a limit of this magnitude is unbounded on its side and is
    // written "*" in the file.
    static constexpr float kUnbounded = 3.40282347e+38f;

    // A number of the scale definition: a plain value, or measured constant `measuredId`
    // (1-based) divided by the scale factor `value` minus 1, or (when `value` is 0) plus
    // `offset`.
    struct ScaleFloat {
        float value;
        float offset;
        int32_t measuredId;

        constexpr ScaleFloat() : value(0.0f), offset(0.0f), measuredId(0) {}
        constexpr explicit ScaleFloat(float v, float o = 0.0f, int32_t id = 0)
            : value(v), offset(o), measuredId(id) {}

        // All three fields equal (floats with ==).
        bool operator==(const ScaleFloat& other) const {
            return value == other.value && offset == other.offset && measuredId == other.measuredId;
        }
        bool operator!=(const ScaleFloat& other) const { return !(*this == other); }

        // The number's value; a measured reference must be valid (see checkMeasured).
        float evaluate(const KhMeasuredData* measured) const;
        // Stores v so that evaluate gives v back.
        void setValue(const KhMeasuredData* measured, float v);
        // The plain value, the offset of an offset form, 0 for a scale-factor form.
        float constantPart() const;
        // False, with an error on the default list, when the measured reference cannot be
        // evaluated with the given data (which may be null).
        bool checkMeasured(const KhMeasuredData* measured) const;
        // The short form: the value, "[m<n> + <offset>]" or "[m<n> <factor>]".
        std::ostream& printOn(std::ostream& os) const;
    };

    // A value expressed through the scaling variables of this definition (terms name
    // scaling-variable numbers, 1-based).
    typedef KhBasicVarMapping<ScaleFloat> Mapping;
    typedef KhVarMappingTermOf<ScaleFloat> MappingTerm;

    struct RealWeightOverride_t {
        int32_t markerId = 0;
        float weight = 0.0f;
    };

    struct ArtificialWeightOverride_t {
        int32_t markerId = 0;
        int32_t otherMarkerId = 0;
        float weight = 0.0f;
    };

    // A LIMIT_ADJUSTMENTS entry for one system variable.
    struct LimitOverride_t {
        int32_t sysVarId = 0;
        ScaleFloat lower;
        ScaleFloat upper;
    };

    struct SysVarGuideOverride {
        int32_t sysVarId = 0;
        float value = 0.0f;
        float weight = 0.0f;
    };

    struct ScaleVar {
        KtStr name;        // one word, unique within the definition
        KtStr description; // null when there is none
        ScaleFloat lower = ScaleFloat(-kUnbounded);
        ScaleFloat upper = ScaleFloat(kUnbounded);

        // The description, or "Scale Var " and the name when there is none.
        KtStr displayName() const;
        bool checkMeasured(const KhMeasuredData* measured) const;
    };

    // A direction fixed on a body (`local`) that must point along `global` in the world.
    struct GlobalConst_t {
        KtStr bodyName;
        KtPoint local;
        KtPoint global;
    };

    // A body placed relative to a parent ("GLOBAL" for the world) through six mapped
    // transforms applied after a base translation and rotation.
    struct PositionConst_t {
        KtArray<int> transformOrder; // six transform ids 1 to 6
        KtArray<Mapping> mappings;   // six, the mapping of transform id k at index k - 1
        KtStr bodyName;
        KtStr parentName;
        float weight = 1.0f;
        KtPoint localPosition;
        KtPoint baseTranslation;
        KtMatrix3 baseRotation; // identity

        // Transform order 1 2 3 4 5 6, code-0 mappings, null names.
        PositionConst_t();
        bool operator==(const PositionConst_t& other) const;
        bool operator!=(const PositionConst_t& other) const { return !(*this == other); }
    };

    // The scaling of one body along three orthonormal axes, each through a mapping.
    struct BodyParams_t {
        KtStr bodyName;
        KtPoint firstAxis;
        KtPoint secondAxis;
        KtPoint thirdAxis;
        Mapping scalings[3];
    };

    // A temporary marker; its position is given in the frame of `relativeBodyName`.
    struct TempData_t {
        int32_t id = 0;
        ScaleFloat x, y, z;
        KtStr bodyName;
        KtStr relativeBodyName;
        float weight = 0.0f;

        KtPoint position(const KhMeasuredData* measured) const;
    };

    struct Pose_t {
        KtStr name;
        KtDArray<LimitOverride_t> limitOverrides;
        KtDArray<SysVarGuideOverride> guideOverrides; // ascending ids, one per variable
        KtDArray<GlobalConst_t> globalConstraints;
        KtDArray<PositionConst_t> positionConstraints;

        bool operator==(const Pose_t& other) const;
        bool operator!=(const Pose_t& other) const { return !(*this == other); }
    };

    KtDArray<Pose_t*> poses; // owned; a slot may be null
    KtDArray<RealWeightOverride_t> realWeightOverrides;
    KtDArray<ArtificialWeightOverride_t> artificialWeightOverrides;
    KtDArray<LimitOverride_t> limitOverrides;
    KtDArray<SysVarGuideOverride> guideOverrides; // ascending ids, one per variable
    KtDArray<BodyParams_t> bodyScalings;
    KtDArray<TempData_t> temps;
    KtDArray<ScaleVar> scalingVars; // scaling variable n at index n - 1
    KtDArray<GlobalConst_t> globalConstraints;
    KtDArray<PositionConst_t> positionConstraints;
    int32_t realCount;
    float defaultRealWeight;

    // ---- Whole object ----
    KhScaleDefData();
    KhScaleDefData(const KhScaleDefData& other);
    ~KhScaleDefData();
    KhScaleDefData& operator=(const KhScaleDefData& other);
    bool operator==(const KhScaleDefData& other) const;
    bool operator!=(const KhScaleDefData& other) const { return !(*this == other); }

    // True when nothing but zero defaults is held (guide overrides and definition-wide
    // position constraints count as content).
    bool isEmpty() const;
    // Checks the measured references that matter for scaling; errors on the default list.
    void validateMeasured(const KhMeasuredData* measured) const;
    // Weight of every real marker 1 ... realCount, and of every overridden marker.
    std::map<int, float> realWeights() const;
    bool tempsStartAfterReals() const;
    bool tempIdsConsecutive() const;

    // The one empty pose named "Default", and the one-element list that holds it.
    static const Pose_t& defaultPose();
    static const KtDArray<Pose_t*>& defaultPoseList();
    // `poses` when it holds a pose, else the default pose list.
    const KtDArray<Pose_t*>& effectivePoses() const;

    // ---- File (messages on the default list) ----
    // Reads the file into the definition, checking it against the problem definition. With
    // `lenient`, mismatches with the problem definition are warnings and the read goes on.
    // True when the read pushed no error.
    bool readFile(const KhProbDefData& probDef, const char* path, bool lenient = true);
    bool read(std::istream& in, const KhProbDefData& probDef, bool lenient = true);
    // Both refuse, with an error and before writing anything, a definition that would not
    // read back as it is (a name no token form keeps, a mapping whose scaling variable cannot
    // be named, a pose without a name, a number that is not finite). writeFile saves through a
    // temporary file that replaces the old one only when everything was written; true when
    // the file was saved.
    bool writeFile(const char* path, const KhProbDefData& probDef) const;
    bool write(std::ostream& out, const KhProbDefData& probDef) const;
    static bool isScaleDefinitionFile(const char* path);

    // ---- Real-marker weights ----
    void setRealCount(int n) { realCount = n; }
    bool hasRealWeightOverride(int id) const { return findRealWeightOverride(id) != nullptr; }
    RealWeightOverride_t* findRealWeightOverride(int id);
    const RealWeightOverride_t* findRealWeightOverride(int id) const;
    void setRealWeightOverride(const RealWeightOverride_t& o) {
        setRealWeight(o.markerId, o.weight);
    }
    void setRealWeight(int id, float weight);
    void addRealWeightOverride(const RealWeightOverride_t& o);
    void addRealWeightOverride(int id, float weight);
    void removeRealWeightOverride(const RealWeightOverride_t& o) {
        removeRealWeightOverride(o.markerId);
    }
    void removeRealWeightOverride(int id);

    // ---- Artificial-pair weights (an override matches either of its two ids) ----
    bool hasArtificialWeightOverride(int id) const;
    ArtificialWeightOverride_t findArtificialWeightOverride(int id) const;
    void setArtificialWeight(int id, float weight);
    void addArtificialWeightOverride(const ArtificialWeightOverride_t& o);
    void removeArtificialWeightOverride(int id);

    // ---- Limit overrides ----
    bool hasLimitOverride(int sysVarId) const { return findLimitOverride(sysVarId) != nullptr; }
    LimitOverride_t* findLimitOverride(int sysVarId);
    const LimitOverride_t* findLimitOverride(int sysVarId) const;
    void setLimitOverride(const LimitOverride_t& o);
    void addLimitOverride(const LimitOverride_t& o) { limitOverrides.append(o); }
    bool removeLimitOverride(const LimitOverride_t& o);
    bool poseHasLimitOverride(int sysVarId, int pose) const;
    LimitOverride_t* findPoseLimitOverride(int sysVarId, int pose);
    void setPoseLimitOverride(const LimitOverride_t& o, int pose);
    void addPoseLimitOverride(const LimitOverride_t& o, int pose);
    void removePoseLimitOverride(const LimitOverride_t& o, int pose);
    void setPoseLimitOverrideEnabled(int sysVarId, int pose, bool on);
    bool removeLimitOverridesOf(int sysVarId);
    void renameLimitOverrideSysVar(int oldId, int newId);

    // ---- Guide overrides ----
    SysVarGuideOverride* findGuideOverride(int sysVarId);
    const SysVarGuideOverride* findPoseGuideOverride(int sysVarId, int pose) const;
    void setGuideOverride(const SysVarGuideOverride& g) { _setGuide(g, 0, true); }
    void setPoseGuideOverride(const SysVarGuideOverride& g, int pose) { _setGuide(g, pose, false); }
    void addGuideOverride(const SysVarGuideOverride& g) { _addGuide(g, 0, true); }
    void addPoseGuideOverride(const SysVarGuideOverride& g, int pose) { _addGuide(g, pose, false); }
    void removeGuideOverride(int sysVarId) { _removeGuide(sysVarId, 0, true); }
    void removePoseGuideOverride(int sysVarId, int pose) { _removeGuide(sysVarId, pose, false); }
    // Sorted insertion by system-variable id; an override of a variable already in the list
    // leaves the list unchanged.
    static void insertGuideOverride(KtDArray<SysVarGuideOverride>& list,
                                    const SysVarGuideOverride& g);

    // ---- Scaling variables (numbered 1 ... count) ----
    int scalingVarCount() const { return scalingVars.count(); }
    void setScalingVar(int n, const ScaleVar& v);
    void insertScalingVar(int n, const ScaleVar& v);
    void removeScalingVar(int n);
    bool usesScalingVar(int n) const;

    // ---- Body scalings, temps, constraints, poses ----
    BodyParams_t* findBodyScaling(const KtStr& bodyName);
    void addBodyScaling(const BodyParams_t& b) { bodyScalings.append(b); }
    void removeBodyScaling(const KtStr& bodyName);
    bool hasTemp(int id) const;
    TempData_t* findTemp(int id);
    void addTemp(const TempData_t& t) { temps.append(t); }
    void insertTemp(const TempData_t& t);
    void removeTemp(int id);
    bool replaceGlobalConstraint(const GlobalConst_t& old, const GlobalConst_t& repl);
    bool replacePoseGlobalConstraint(const GlobalConst_t& old, const GlobalConst_t& repl, int pose);
    void removeGlobalConstraint(const GlobalConst_t& c);
    bool removePoseGlobalConstraint(const GlobalConst_t& c, int pose);
    void addPoseGlobalConstraint(const GlobalConst_t& c, int pose);
    bool replacePositionConstraint(const PositionConst_t& old, const PositionConst_t& repl);
    bool replacePosePositionConstraint(const PositionConst_t& old, const PositionConst_t& repl,
                                       int pose);
    void removePositionConstraint(const PositionConst_t& c);
    bool removePosePositionConstraint(const PositionConst_t& c, int pose);
    void addPosePositionConstraint(const PositionConst_t& c, int pose);
    bool hasPose(const KtStr& name) const;
    void replacePose(const KtStr& name, const Pose_t& pose);
    void removePose(const KtStr& name);
    void clearPoses();

    // ---- Renumbering and renaming ----
    void insertRealMarkerId(int n);
    void removeRealMarkerId(int n);
    void renameBody(const KtStr& oldName, const KtStr& newName);

    // ---- Temps into real markers ----
    // Adds every temp as a real marker, numbered after the definition's real markers, to the
    // problem definition and the body definition; the markers after them move up. Stops at
    // the first temp whose measured references the data cannot serve (error on the default
    // list). Every temp's bodies must be in both definitions.
    void makeTempsReal(KhProbDefData& probDef, KhBodyDefData& bodyDef,
                       const KhMeasuredData* measured) const;

private:
    KtDArray<SysVarGuideOverride>& _guideList(int pose, bool definitionWide);
    void _setGuide(const SysVarGuideOverride& g, int pose, bool definitionWide);
    void _addGuide(const SysVarGuideOverride& g, int pose, bool definitionWide);
    void _removeGuide(int sysVarId, int pose, bool definitionWide);
    void _deletePoses();
    void _copyFrom(const KhScaleDefData& other);
};

std::ostream& operator<<(std::ostream& os, const KhScaleDefData::ScaleFloat& number);

// Whether a text written as a token of the file (a scaling variable's description, a body of a
// global constraint) reads back unchanged.
bool KhScaleDefTextWritable(const KtStr& text);
// Whether a scaling variable's name reads back unchanged and can name it in a mapping: not a
// whole number the reader takes as a mapping code.
bool KhScaleVarNameWritable(const KtStr& name);
// Why a pose name would not read back as it is from the file's NAME line, as a phrase that
// follows "it" ("holds a line break"), or null when it reads back.
const char* KhPoseNameProblem(const KtStr& name);
