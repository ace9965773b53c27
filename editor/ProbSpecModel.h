// ProbSpecModel: the one problem specification being edited. It owns the scene model, the
// graphic mapping, the preview motion, the markers, the system variables, the type-one records
// and the scaling definition, and keeps which scene bodies are in the problem definition under
// which names. It sends no notifications: callers refresh their views after each operation.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/MarkerNumbering.h"
#include "editor/SysVar.h"
#include "editor/TypeOneInfo.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtNullable.h"
#include "toolkit/KtStr.h"

struct AppOptions;
class DoubleMarker;
class KagBody;
class KagModel;
class KhSysVarLimit;
class KtMessageList;
class ProbSpecFileSet;
class KaGraphicMapping;
class KaGraphicModel;
class KaModelData;
class KaMotion;
class KaUnlockedBodyMap;
class KaUnlockedTransform;
class TempMarker;

class ProbSpecModel {
public:
    ProbSpecModel();
    ProbSpecModel(const ProbSpecModel&) = delete;
    ProbSpecModel& operator=(const ProbSpecModel&) = delete;
    ~ProbSpecModel();

    // ---- State ----
    // A scene model and a mapping are held and the name table has one slot per scene body.
    bool hasData() const;
    // The non-const form is for changing it: the model's override lookups then look at it
    // afresh. A reference kept across a later lookup is changed through a new call.
    KhScaleDefData& scaleDef() {
        _overridesChanged();
        _entryIds.known = false;
        return _scaleDef;
    }
    const KhScaleDefData& scaleDef() const { return _scaleDef; }
    KagBody* rootBody() const;
    KagBody* root() const { return rootBody(); }
    // The mapping's body map of the body's id; null beyond the mapping's index.
    KaUnlockedBodyMap* unlockedBodyMap(const KagBody* body) const;
    // Takes ownership of the mapping; the one held before is let go without being deleted
    // (its holder deletes it), and nothing is rebuilt.
    void setMapping(KaGraphicMapping* mapping);
    KaGraphicMapping* mapping() const { return _mapping.get(); }
    // Takes ownership of a scene model, sizing the name and type-one tables to its bodies
    // (empty names, no type-one records); the model held before is deleted.
    void adoptSceneModel(KagModel* model);
    // A new scene model built from the graphic model, adopted as above.
    void setSceneModel(const KaGraphicModel& graphic);
    // A new scene model built from the other model's scene model (through its graphic model
    // form); with no scene model there the model holds none either.
    void setSceneModel(const ProbSpecModel& other);
    KagModel* sceneModel() const { return _sceneModel.get(); }
    KaMotion* previewMotion() const { return _previewMotion.get(); }
    void setSearchData(const KhBodySearchData& data) { searchData = data; }
    // The mapping is absent or carries its record tag.
    bool mappingWellFormed() const;

    // ---- Problem-definition membership (bodies of the current scene model only) ----
    bool isBodyInProbDef(const KagBody* body) const;
    KtStr& probDefBodyName(const KagBody* body);
    const KtStr& probDefBodyName(const KagBody* body) const;
    void setProbDefBodyName(const KagBody* body, const KtStr& name);
    bool isProbDefName(const KtStr& name) const;
    // The body whose slot holds the name (the highest id on ties); null when none.
    KagBody* bodyByProbDefName(const KtStr& name) const;
    // Puts the body in with its ancestors, top down, each under its model name.
    void addBodyToProbDef(KagBody* body);
    // Takes the body and its members below out; returns how many were taken out.
    int removeBodyFromProbDef(KagBody* body);
    int probDefSubtreeSize(const KagBody* body) const;
    // A new list (the caller owns it, not the bodies) of the member bodies 1 upward, by id.
    KtList<KagBody*>* probDefBodies() const;
    int longestBodyName(bool probDefOnly) const;

    // ---- Type-one records, by body id (the model owns them) ----
    TypeOneInfo* typeOneInfo(const KagBody* body) const;
    // Replaces the body's record (null: the body is of type zero).
    void setTypeOneInfo(const KagBody* body, TypeOneInfo* info);
    bool hasTypeOneInfo(const KagBody* body) const { return typeOneInfo(body) != nullptr; }
    // Makes the body type one on the variable with the twist vector; a variable that loses
    // its only use is described "Unused", one that gains its first "<body> Type 1 variable".
    void setTypeOneInfo(const KagBody* body, int sysVarId, const KtPoint& direction, float length);
    // Makes the body an ordinary body again (nothing for a body without a record); a variable
    // that loses its only use is described "Unused".
    void removeTypeOneInfo(const KagBody* body);
    // The records on a are put on b and those on b on a.
    void swapTypeOneSysVars(int a, int b);
    void deleteTypeOneInfosOn(int sysVarId);
    // The body's existing record takes the given record's contents.
    void copyTypeOneInfo(const KagBody* body, const TypeOneInfo& info);

    // ---- System variables ----
    int sysVarCount() const { return sysVars.count(); }
    bool isSysVarValid(int id) const { return sysVars.isValid(id); }
    const KtStr& sysVarDescription(int id) const { return sysVars[id].description; }
    void setSysVarDescription(int id, const KtStr& text) { sysVars[id].description = text; }
    void markSysVarUnused(int id) { setSysVarDescription(id, "Unused"); }
    int longestSysVarDescription() const;
    // Transforms of the mapping that read the variable (a combination counts once); variable
    // 0 is read by none.
    int sysVarUseCount(int id) const;
    int typeOneUseCount(int id) const;
    // A new array of the variables in use that neither transforms nor type-one records read.
    KtArray<int>* unusedSysVars() const;
    // Deletes the variables (ids outside the table are passed over), their type-one records,
    // their references in the mapping and their limit and guide overrides, then closes the
    // gaps; returns whether a variable was renumbered.
    bool deleteSysVars(const KtArray<int>& ids);
    // Exchanges two variables with every reference and override; each keeps its id. Ids
    // outside 1 .. table count - 1 change nothing.
    void swapSysVars(int a, int b);
    // Closes the gaps in the ids of the variables in use, every reference following (the
    // mapping, the type-one records and the scaling definition); true when a variable moved.
    bool renumberSysVars();
    void swapSysVarWithNext(int id) { swapSysVars(id, id + 1); }
    void swapSysVarWithPrevious(int id) { swapSysVars(id, id - 1); }

    // ---- Limit and guide overrides by variable; a scope is globalScope or a pose index ----
    static const int globalScope = -1;
    bool hasLimitOverride(int id) const { return _scaleDef.hasLimitOverride(id); }
    KhScaleDefData::LimitOverride_t* findLimitOverride(int id) { return _scaleDef.findLimitOverride(id); }
    void setLimitOverride(const KhScaleDefData::LimitOverride_t& o) { _scaleDef.setLimitOverride(o); }
    // On appends an override with both limits 0; off removes the existing one.
    void setLimitOverrideEnabled(int id, bool on);
    bool poseHasLimitOverride(int id, int pose) const;
    KhScaleDefData::LimitOverride_t* findPoseLimitOverride(int id, int pose);
    void storePoseLimitOverride(const KhScaleDefData::LimitOverride_t& o, int pose);
    void setPoseLimitOverrideEnabled(int id, int pose, bool on);
    bool hasGuideOverride(int id) const { return findGuideOverride(id, globalScope) != nullptr; }
    KhScaleDefData::SysVarGuideOverride* findGuideOverride(int id, int scope);
    const KhScaleDefData::SysVarGuideOverride* findGuideOverride(int id, int scope) const;
    // Value and weight of the scope's override of the same variable.
    void setGuideOverride(const KhScaleDefData::SysVarGuideOverride& o, int scope);
    // On adds a zero override in id order; off removes the variable's override.
    void setGuideOverrideEnabled(int id, bool on, int scope);
    // Switches and stores the global limit and guide overrides of the override's variable.
    void setSysVarLimitOverride(const KhScaleDefData::LimitOverride_t& o, bool limitOn,
                                float guideValue, float guideWeight, bool guideOn);
    // The same for one pose's limit adjustments and guide overrides.
    void setPoseLimitOverride(int pose, const KhScaleDefData::LimitOverride_t& o, bool limitOn,
                              float guideValue, float guideWeight, bool guideOn);

    // ---- Markers ----
    const KtList<TempMarker*>& markers() const { return _markers; }
    // Takes ownership; makes room in both numberings, inserts in marker order and updates the
    // scaling definition (a real marker's optional weight becomes its weight override).
    void addMarker(TempMarker* marker, const KtNullable<float>& realWeight = KtNullable<float>());
    // Takes the marker out (the caller owns it again), updates the scaling definition, closes
    // the gaps and clears every pair pointer that named it.
    void removeMarker(TempMarker* marker);
    // The same as removeMarker: the caller owns the marker afterwards.
    void deleteMarker(TempMarker* marker) { removeMarker(marker); }
    void moveMarker(TempMarker* marker, const KtPoint& world);
    // Binds the marker to the body keeping its world position and re-inserts it, so that its
    // scaling-definition entries follow; its weight stays.
    void rebindMarker(TempMarker* marker, KagBody* body);
    // A listed marker whose ids or data changed in place: takes it out under the ids it was
    // numbered under (the others close up) and adds it back under its own ids with the weight.
    // The markers that name it as their partner keep pointing at it.
    void reinsertMarker(TempMarker* marker, int oldScaleId, int oldFirstFieldId,
                        const KtNullable<float>& realWeight);
    static void shiftMarkerIds(const TempMarker* marker, KtList<TempMarker*>& list, int delta);
    // The index before which the marker went, -1 when appended.
    static int insertInMarkerOrder(KtList<TempMarker*>& list, TempMarker* marker);
    // The ids of a marker about to be added; at the ceiling an error on the default list and
    // no change.
    void assignNewMarkerIds(TempMarker* marker) const;
    // The check every way of making a marker runs first: assignNewMarkerIds, true when the
    // marker got its ids; false when no id of its kind is left (the error is then on the
    // default list for the caller to show, and the marker is unchanged).
    bool numberNewMarker(TempMarker* marker) const;
    void prepareMarkerRenumbering();
    // Carries the ids the markers took since the preparation into the scaling definition.
    void applyMarkerRenumbering();

    TempMarker* findMarkerById(int scaleId) const;
    int markerCount() const { return _markers.count(); }
    TempMarker* findFixedMarkerByFirstFieldId(int id) const;
    TempMarker* findDoubleMarkerOf(const TempMarker* marker) const;
    KtList<TempMarker*>* markersOnBody(const KagBody* body) const;
    bool hasMarkersOnBody(const KagBody* body) const;
    // Whether the marker, by address, is one the model lists (not a dialog's copy or preview).
    bool listsMarker(const TempMarker* marker) const;

    // ---- Real-marker weight overrides, by Scale ID ----
    bool hasRealWeightOverride(int id) const { return findRealWeightOverride(id) != nullptr; }
    const KhScaleDefData::RealWeightOverride_t* findRealWeightOverride(int id) const;
    KhScaleDefData::RealWeightOverride_t* findRealWeightOverride(int id);
    KtNullable<float> realWeightOverride(int id) const;
    int realWeightOverrideCount() const { return _scaleDef.realWeightOverrides.count(); }
    void setRealWeightOverride(const KhScaleDefData::RealWeightOverride_t& o);
    void addRealWeightOverride(const KhScaleDefData::RealWeightOverride_t& o);
    void removeRealWeightOverride(const KhScaleDefData::RealWeightOverride_t& o);
    struct RealWeightIterator {
        const KtDArray<KhScaleDefData::RealWeightOverride_t>* array;
        int index;
        const KhScaleDefData::RealWeightOverride_t& operator*() const { return (*array)[index]; }
        RealWeightIterator& operator++() {
            ++index;
            return *this;
        }
        bool operator!=(const RealWeightIterator& o) const { return index != o.index; }
    };
    RealWeightIterator realWeightOverridesBegin() const { return {&_scaleDef.realWeightOverrides, 0}; }
    RealWeightIterator realWeightOverridesEnd() const {
        return {&_scaleDef.realWeightOverrides, _scaleDef.realWeightOverrides.count()};
    }

    // ---- Integrating a loaded file set ----
    // Replaces the whole content of the model by the file set's members; of the options only
    // applyMotionAlways is read. Warnings go to the default list.
    void integrate(const ProbSpecFileSet& set, const AppOptions& options);
    // The first of two steps that integrate a set that is dropped afterwards: the set's graphic
    // model is converted to records, gives up its polygons and meshes, and is integrated with a
    // scene of its bodies and materials alone. This step reports every error the integration
    // can (building the geometry reports none); the records are held for the second step,
    // integrateHeldGeometry, which a load runs once the problem open has gone, so that the
    // scene's build reuses that problem's memory instead of adding to it.
    void integrateHoldingGeometry(ProbSpecFileSet& set, const AppOptions& options);
    bool holdsGeometry() const { return _heldGeometry != nullptr; }
    // The second step: integrates the set again, the whole scene built from the records that
    // `holding` holds, which it takes. Its messages repeat those of the first step.
    void integrateHeldGeometry(ProbSpecModel& holding, const ProbSpecFileSet& set,
                               const AppOptions& options);
    // One empty slot per body of the graphic model.
    void resetNameTable(const KaGraphicModel& graphic);
    void resetTypeOneTable(const KaGraphicModel& graphic);
    // Deletes every marker; the scaling definition's real count becomes 0 and its temps go.
    void clearMarkers();
    // System variables, names, mapping, type-one records and markers of the problem
    // definition, bodies matched by graphics id (mode 0) or by name (mode 1).
    void integrateProbDef(const KhProbDefData& probDef, int matchMode);
    void buildMappingFromProbDef(const KhProbDefData& probDef);
    void buildDefaultMapping(const KaGraphicModel& graphic);
    // Markers appended in array order (double markers paired by their partner's First Field
    // ID), then Scale IDs for every marker without one.
    void addRealMarkersFrom(const KtDArray<KhPDDRealMarker*>& markers);
    void addDoubleMarkersFrom(const KtDArray<KhPDDDoubleMarker*>& markers);
    void addArtificialMarkersFrom(const KtDArray<KhPDDArtificialMarker*>& markers);
    // Each marker in list order takes the smallest positive Scale ID no marker holds (-1 from
    // 1000 on).
    void assignScaleIds();
    void applyBodyDefPositions(const KhBodyDefData& bodyDef);
    void applyBodyDefTypeOne(const KhBodyDefData& bodyDef, const KhProbDefData& probDef);
    // One Temp marker per entry, in marker order; the entries stay in the scaling definition.
    void addTempMarkersFrom(const KtDArray<KhScaleDefData::TempData_t>& temps);
    // The records of variables in use give them their limits; the others are reported.
    void applyLimits(const KtList<KhSysVarLimit*>& limits);
    // With applyMotionAlways: a one-frame motion of zero values replaces the preview motion.
    void makePreviewMotion(const AppOptions& options);

    // ---- Graphic mapping ----
    // Makes a copy of the mapping read from a mapping file the model's mapping: the mapped
    // bodies join the problem definition, ids the scene lacks are dropped with a warning, the
    // system variables are generated from it and the preview motion is made again. The caller
    // keeps the mapping.
    void importGraphicMapping(const KaGraphicMapping& mapping, const AppOptions& options,
                              KtMessageList& messages);
    // The matching step of the import on the mapping (changed in place).
    void applyGraphicMapping(KaGraphicMapping& mapping, const KagModel& scene);
    // A new mapping with the given mapping's body map, else the default one, for every
    // non-root scene body.
    KaGraphicMapping* completeMapping(const KaGraphicMapping& mapping, const KagModel& scene) const;
    // The table rebuilt from the variables the mapping reads, each described by the first
    // transform that reads it; limits and guides of variables still read, and the variables of
    // type-one records, stay.
    void generateSysVars(SysVarList& table, const KaGraphicMapping& mapping,
                         const KagModel& scene) const;
    // A new mapping for Export (the caller owns it): every body map, or only those of the
    // problem definition's bodies.
    KaGraphicMapping* exportMapping(bool allBodies) const;
    // A new body map (the caller owns it): translations X Y Z, rotations Z Y X, none driven.
    static KaUnlockedBodyMap* defaultBodyMap(int bodyId);
    // The body's driven transform of the axis (0 to 2) and kind (0 translation, 2 rotation)
    // becomes an undriven one.
    void clearBodyTransform(const KagBody* body, int axis, int kind);

    // ---- Scaling definition ----
    // Scaling variables by id 1 ... scaleVarCount (not range-tested).
    int scaleVarCount() const { return _scaleDef.scalingVarCount(); }
    const KhScaleDefData::ScaleVar& scaleVar(int id) const { return _scaleDef.scalingVars[id - 1]; }
    const KtStr& scaleVarName(int id) const { return scaleVar(id).name; }
    const KtStr& scaleVarDescription(int id) const { return scaleVar(id).description; }
    bool hasScaleVarNamed(const KtStr& name) const;
    int longestScaleVarName() const;
    int longestScaleVarDescription() const;
    void insertScaleVar(int id, const KhScaleDefData::ScaleVar& v) { scaleDef().insertScalingVar(id, v); }
    void removeScaleVar(int id) { scaleDef().removeScalingVar(id); }
    void setScaleVar(int id, const KhScaleDefData::ScaleVar& v) { scaleDef().setScalingVar(id, v); }
    float defaultRealWeight() const { return _scaleDef.defaultRealWeight; }
    void setDefaultRealWeight(float weight) { _scaleDef.defaultRealWeight = weight; }
    // Body scalings by body name.
    // Appends one with the unit axes and three empty mappings.
    void addBodyScalings(const KtStr& name);
    void removeBodyScaling(const KtStr& name) { scaleDef().removeBodyScaling(name); }
    KhScaleDefData::BodyParams_t* findBodyScaling(const KtStr& name) {
        return scaleDef().findBodyScaling(name);
    }
    // False for a null or empty name.
    bool hasBodyScaling(const KtStr& name) const;
    int bodyScalingCount() const { return _scaleDef.bodyScalings.count(); }
    // Code, constant and a copy of the terms of axis 0 to 2 of the first scaling of the name.
    void setBodyScalingAxis(const KtStr& name, int axis, const KhScaleDefData::Mapping& mapping);
    void bodyScalingAxis(const KtStr& name, int axis, KhScaleDefData::Mapping& mapping) const;
    // Every scaling of the name gets its frame rebuilt around the direction on that axis.
    void setBodyScalingAxisDirection(const KtStr& name, int axis, const KtPoint& direction);
    // The target's scaling takes the axes of the scaling that serves the source body,
    // pointing the same way in the scene; reasons for stopping go to the standard error.
    void matchBodyScalingAxes(const KtStr& targetName, const KagBody* sourceBody);
    // The first of the name and its ancestors in the problem definition that has a body
    // scaling; null when none ("ReferenceSystemZero" ends the climb).
    KtStr scaledAncestorName(const KtStr& name, const KhProbDefData& probDef) const;

    // Iteration over a section of the scaling definition, in stored order.
    template <class T> struct SectionIterator {
        const KtDArray<T>* array;
        int index;
        const T& operator*() const { return (*array)[index]; }
        const T* operator->() const { return &(*array)[index]; }
        SectionIterator& operator++() {
            ++index;
            return *this;
        }
        bool operator!=(const SectionIterator& o) const { return index != o.index; }
        bool operator==(const SectionIterator& o) const { return index == o.index; }
    };
    using BodyScalingIterator = SectionIterator<KhScaleDefData::BodyParams_t>;
    using GlobalConstraintIterator = SectionIterator<KhScaleDefData::GlobalConst_t>;
    using PositionConstraintIterator = SectionIterator<KhScaleDefData::PositionConst_t>;
    using PoseIterator = SectionIterator<KhScaleDefData::Pose_t*>;
    BodyScalingIterator bodyScalingsBegin() const { return {&_scaleDef.bodyScalings, 0}; }
    BodyScalingIterator bodyScalingsEnd() const {
        return {&_scaleDef.bodyScalings, _scaleDef.bodyScalings.count()};
    }
    GlobalConstraintIterator globalConstraintsBegin() const {
        return {&_scaleDef.globalConstraints, 0};
    }
    GlobalConstraintIterator globalConstraintsEnd() const {
        return {&_scaleDef.globalConstraints, _scaleDef.globalConstraints.count()};
    }
    PositionConstraintIterator positionConstraintsBegin() const {
        return {&_scaleDef.positionConstraints, 0};
    }
    PositionConstraintIterator positionConstraintsEnd() const {
        return {&_scaleDef.positionConstraints, _scaleDef.positionConstraints.count()};
    }
    PoseIterator posesBegin() const { return {&_scaleDef.poses, 0}; }
    PoseIterator posesEnd() const { return {&_scaleDef.poses, _scaleDef.poses.count()}; }

    // ---- Member-file data built from the model (the model is not changed) ----
    // New data the caller owns; messages on the given list.
    KhProbDefData* buildProblemDefinition(KtMessageList& messages) const;
    // Against the problem definition just built from this model.
    KhBodyDefData* buildBodyDefinition(const KhProbDefData& probDef, KtMessageList& messages) const;
    // A new file set of every member (the .psp left empty); messages on the default
    // list. Without a scene model the set is empty.
    ProbSpecFileSet* toFileSet() const;
    // The steps of the generation. Records put into the lists and arrays belong to them.
    void buildSysVarList(KtList<KhPDDSysVar*>& list, KtMessageList& messages) const;
    void bodiesBreadthFirst(KtList<KagBody*>& list) const;
    void buildProbDefBodyMaps(KtDArray<KhPDDBodyMap*>& array, const KtList<KagBody*>& bodies) const;
    // Each adds to the count the markers of its kind the problem definition cannot hold.
    void buildRealMarkers(KtDArray<KhPDDRealMarker*>& array, const KtList<TempMarker*>& markers,
                          int* unwritable = nullptr) const;
    void buildDoubleMarkers(KtDArray<KhPDDDoubleMarker*>& array, const KtList<TempMarker*>& markers,
                            int* unwritable = nullptr) const;
    void buildArtificialMarkers(KtDArray<KhPDDArtificialMarker*>& array,
                                const KtList<TempMarker*>& markers, int* unwritable = nullptr) const;
    // The three kinds, with the fix markers the loaded problem definition held.
    void buildMarkers(KhProbDefData& probDef, KtMessageList& messages) const;
    void buildBodyDefBodies(KtDArray<KhBDBody*>& array, const KhProbDefData& probDef) const;
    void buildBodyDefMarkers(KtDArray<KhBDMarker*>& array, const KtList<TempMarker*>& markers,
                             int type, KtMessageList& messages) const;

    // The fix markers of the loaded problem definition, which are written again as they were
    // read; their ids are First Field IDs beside those of the markers.
    const KtDArray<KhPDDFixMarker*>& keptFixMarkers() const { return _keptProbDef.fixMarkers; }
    // The fix markers kept from the loaded definitions take the First Field IDs from firstId
    // on, in the problem definition's order (after a renumbering of the markers); the body
    // definition's fixed marker of an old id follows the problem definition's.
    void renumberKeptFixMarkers(int firstId);

    // ---- Plain fields ----
    int numCameras = 4; // a never-integrated model counts the cameras of integration without
                        // a body definition
private:
    std::unique_ptr<KagModel> _sceneModel;
    std::unique_ptr<KaModelData> _heldGeometry; // integrateHoldingGeometry's records
    std::unique_ptr<KaGraphicMapping> _mapping;
    std::unique_ptr<KaMotion> _previewMotion;
    KtList<TempMarker*> _markers;          // owns its markers, in marker order
    // The markers' order, ids and highest ids beside the list, so that adding a marker walks
    // no list; built again after the list or the ids changed by other ways than through it.
    mutable MarkerIdIndex _markerIndex;

public:
    KhBodySearchData searchData;
    SysVarList sysVars;

private:
    KtDArray<TypeOneInfo*> _typeOneInfo; // owned, by body id
    KtDArray<KtStr> _probDefNames;       // by body id; empty: not in the problem definition
    KhScaleDefData _scaleDef;
    std::unique_ptr<KtArray<int>> _renumberingIds; // Scale IDs taken before renumbering
    KtList<TempMarker*> _renumberingSnapshot;      // not owning
    std::unique_ptr<KtArray<int>> _renumberingFirstFieldIds; // First Field IDs taken with them

    // What the loaded files held that the editor does not edit, generated again as it was
    // read: the problem definition's fix and global-direction markers, the order of its
    // bodies and their type-two stretch, and the body definition's bodies (base matrices and type vectors) and fixed
    // markers.
    KhProbDefData _keptProbDef;
    KhBodyDefData _keptBodyDef;
    // Double markers from a problem definition whose partner was not among the markers added
    // before them, with the partner's First Field ID; paired once the artificial markers are in.
    std::vector<std::pair<DoubleMarker*, int>> _pendingDoubles;

    // Position of the first weight override of each Scale ID, rebuilt after the scaling
    // definition may have changed, so that a lookup does not walk the overrides.
    mutable std::unordered_map<int, int> _overrideIndex;
    mutable const void* _overrideIndexItems = nullptr;
    mutable int _overrideIndexCount = -1;
    mutable bool _overrideIndexStale = true;

    int _slot(const KagBody* body) const;
    bool _isOnlyUse(int id) const { return typeOneUseCount(id) + sysVarUseCount(id) == 1; }
    KtDArray<KhScaleDefData::SysVarGuideOverride>* _guideList(int scope);
    void _overridesChanged() { _overrideIndexStale = true; }
    int _findOverridePosition(int id) const;
    // The highest Scale ID the temps and the real-weight overrides name, taken at the entry
    // counts given, so that a marker numbered above all of them moves none without a walk; taken
    // again after the scaling definition was handed out for changing.
    struct EntryIdCeiling {
        int temps = 0, weights = 0;
        int tempCount = -1, weightCount = -1;
        bool known = false;
        // Whether the temps come in ascending id order, as adding and shifting keep them, so
        // that a shift finds its first entry by halving and moves the rest without a test.
        bool tempsSorted = false;
    };
    EntryIdCeiling _entryIds;
    KtStr _noRootName; // the temps' body name without a root body: "", made on first use
    // Deletes every listed marker and empties the list.
    void _deleteMarkers();
    void _knowEntryIds();
    void _addToScaleDef(TempMarker* marker, const KtNullable<float>& realWeight);
    void _removeFromScaleDef(TempMarker* marker);
    // The scaling-definition entries of the markers that the marker's adding (+1) or removing
    // (-1) renumbers move with them.
    void _shiftScaleDefIds(const TempMarker* marker, int delta);
    // The fix markers kept from the loaded problem and body definitions share the First Field
    // IDs of the model's markers: they move with them when a fixed marker is added or removed.
    void _shiftKeptFixMarkerIds(const TempMarker* marker, int delta);
    // Double and artificial markers numbered after the real and Temp markers.
    void _renumberPairScaleIds();
    void _pairPendingDoubles();
    // integrate, the scene built from `converted` (the set's graphic model as records) when
    // given, without their vertex sets and geometries unless withGeometry; else from the
    // set's graphic model.
    void _integrate(const ProbSpecFileSet& set, const AppOptions& options,
                    KaModelData* converted = nullptr, bool withGeometry = true);
    // n empty slots, the records held before deleted.
    void _resetNameTable(int n);
    void _resetTypeOneTable(int n);
    // The scene body of the lowest id whose slot holds the name; null when none.
    KagBody* _firstBodyWithProbDefName(const KtStr& name) const;
};

// Rebuilds the axes around the direction on axis n (modulo 3): axis n becomes the unit
// direction, the other axis that keeps more of its length after losing its part along it
// (axis n + 1 on ties) is normalised, and the third is their cross product, so the frame is
// right-handed and orthonormal. A zero direction, or other axes that lose all their length,
// leave the frame as it was.
void AxisFrameFromDirection(KtPoint axes[3], int n, const KtPoint& direction);

// Parent steps from the body until there is no parent.
int BodyAncestorCount(const KagBody* body);
// The bodies of the subtree with a non-zero id (0 for the root itself).
int BodySubtreeSize(const KagBody* body);

// The label of a transform of the scene body at the index: its name, a blank and the type and
// axis in lower case ("Pelvis tx", or "Pelvis translation x" in the long form).
KtStr FormatBodyTransformName(const ProbSpecModel& model, int bodyIndex,
                              const KaUnlockedTransform& transform, bool shortForm);
// Every unnamed ancestor (id 1 or more) of a named body gets its scene name; a walk stops at
// the first ancestor already named.
void CompleteAncestorNames(KtDArray<KtStr>& names, const KagModel& scene);
