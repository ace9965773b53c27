// The problem-specification editor of the main window: a tab box of seven lists ("Hierarchy",
// "Body", "Mapping", "Scaling", "Marker", "Transform", "SysVar") over the edited model. Only
// the visible list is rebuilt when the model changes; every other one is rebuilt when its tab
// is next shown, so that nothing reaches the rows of a list built before the change. The
// editor keeps the selected body in step with its lists and, through TextInfoWidgetCallback,
// with the 3D view, and it serves the menu commands of every row kind. Commands whose dialogs
// and steps are not part of the editor yet do nothing.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <memory>

#include "dialogs/CapturedTarget.h"
#include "dialogs/BodyPairDialog.h"
#include "dialogs/EditLimitsDialog.h"
#include "dialogs/MotifBodyMapEditDialog.h"
#include "dialogs/MotifBodyTreeLists.h"
#include "dialogs/MotifBodyTypeEditDialog.h"
#include "dialogs/MotifEditScaleLimitsDialog.h"
#include "dialogs/MotifEditScaleVarDialog.h"
#include "dialogs/ScalingCombinationEditDialog.h"
#include "dialogs/ScalingCommandSupport.h"
#include "dialogs/TextInfoWidget.h"
#include "dialogs/VarChooserDialogs.h"
#include "dialogs/VectorDialogs.h"
#include "editor/motif/MotifMarkerGroupList.h"
#include "editor/motif/MotifScalingGroupList.h"
#include "editor/motif/MotifSysVarGroupList.h"
#include "editor/MotifTextInfoSteps.h"
#include "editor/motif/MotifTransformGroupList.h"
#include "editor/motif/ReplaceDialog.h"
#include "widgets/KwListDialog.h"
#include "widgets/KwSingleValueDialog.h"
#include "widgets/KwStrDialog.h"
#include "widgets/KwTabBox.h"

class EditorMarkerCommands;
class KwArgList;
class MotifCreateMarkerDialog;

class MotifTextInfoWidget : public TextInfoWidget,
                            public MotifBodyItemMenuCallbacks,
                            public MotifMappingGroupItemMenuCallbacks,
                            public MotifTFItemMenuCallbacks,
                            public MotifTFLinCombItemMenuCallbacks,
                            public MotifTFCombSingleItemMenuCallbacks,
                            public MotifTFConstItemMenuCallbacks,
                            public MotifMarkerGroupItemMenuCallbacks,
                            public MotifMarkerItemMenuCallbacks,
                            // The "Scaling" tab.
                            public MotifSVLimitOverrideGroupItemMenuCallbacks,
                            public MotifSVLimitOverrideItemMenuCallbacks,
                            public MotifPoseLimitAdjsGroupItemMenuCallbacks,
                            public MotifScaleVarGroupItemMenuCallbacks,
                            public MotifScaleVarItemMenuCallbacks,
                            public MotifMarkerWeightOverrideGroupItemMenuCallbacks,
                            public MotifMarkerWeightOverrideItemMenuCallbacks,
                            public MotifBodyParamGroupItemMenuCallbacks,
                            public MotifBodyParamItemMenuCallbacks,
                            public MotifBodyParamAxisItemMenuCallbacks,
                            public BodyParamAxisLinCombItemMenuCallbacks,
                            public MotifBodyParamCoefItemMenuCallbacks,
                            public MotifBodyParamConstItemMenuCallbacks,
                            public MotifGlobalConstGroupItemMenuCallbacks,
                            public MotifGlobalConstItemMenuCallbacks,
                            public MotifPosConstGroupItemMenuCallbacks,
                            public MotifPosConstItemMenuCallbacks,
                            public MotifPosConstLocalItemMenuCallbacks,
                            public MotifPosConstWeightItemMenuCallbacks,
                            public MotifPosConstBaseTItemMenuCallbacks,
                            public MotifPosConstBaseRItemMenuCallbacks,
                            public MotifPosConstMapGroupItemMenuCallbacks,
                            public MotifPosConstTFItemMenuCallbacks,
                            public MotifPosConstLinCombItemMenuCallbacks,
                            public MotifPosConstCoefItemMenuCallbacks,
                            public MotifPosConstConstItemMenuCallbacks,
                            public MotifPosesGroupItemMenuCallbacks,
                            public MotifPoseItemMenuCallbacks,
                            public MotifPoseGlobalConstGroupItemMenuCallbacks,
                            public MotifPoseGlobalConstItemMenuCallbacks,
                            public MotifPosePosConstGroupItemMenuCallbacks,
                            public MotifPosePosConstItemMenuCallbacks,
                            public MotifPosePosConstLocalItemMenuCallbacks,
                            public MotifPosePosConstWeightItemMenuCallbacks,
                            public MotifPosePosConstBaseTItemMenuCallbacks,
                            public MotifPosePosConstBaseRItemMenuCallbacks,
                            public MotifPosePosConstMapGroupItemMenuCallbacks,
                            public MotifPosePosConstTFItemMenuCallbacks,
                            public MotifPosePosConstLinCombItemMenuCallbacks,
                            public MotifPosePosConstLinCoefItemMenuCallbacks,
                            public MotifPosePosConstLinConstItemMenuCallbacks {
public:
    // The tabs in their order; a tab's index is its position.
    enum Tab { kHierarchy = 0, kBody, kMapping, kScaling, kMarker, kTransform, kSysVar, kTabCount };
    // The tab labels ("Hierarchy" ... "SysVar") and the widget names of their lists
    // ("hierarchicalList" ... "sysVarList"), by index.
    static const char* const kTabLabels[kTabCount];
    static const char* const kListNames[kTabCount];

    MotifTextInfoWidget();
    ~MotifTextInfoWidget() override;

    // ---- What the main window calls ----
    // Creates the tab box under the parent with its seven lists and shows "Hierarchy".
    void buildTabs(Widget parent, const char* name, const KwArgList& args);
    // Manages the tab box unless it is managed already.
    void show();
    // Attaches the model (not owned) to every list, which empties; the lists stay empty until
    // markAllListsDirty. A new model also drops the selected body, a body of the old one.
    void setModel(ProbSpecModel* newModel);
    // The one refresh after any change of the model: the visible list is rebuilt at once,
    // every other one when its tab is next shown.
    void markAllListsDirty();
    // The body of that id (its index in the scene model) becomes the selected body, selected
    // in the visible "Hierarchy" or "Body" list under "autoSelectListBody"; the "SysVar" list,
    // whose filter follows the selected body, is rebuilt when it is visible. Nothing is sent
    // to the 3D view.
    void setSelectedBody(int bodyIndex);
    // Forgets the selected body; lists and scene stay as they are.
    void clearSelectedBody() { _selectedBody = nullptr; }
    bool hasSelectedBody() override { return _selectedBody != nullptr; }
    KagBody* selectedBody() const { return _selectedBody; }
    // Selects the marker's row in the visible list without notification: the first marker row
    // on "Hierarchy" (scrolled to) and "Body", the marker's row on "Marker" (scrolled to when
    // reveal is set); nothing on the other tabs or when no row shows it.
    void selectInList(TempMarker* marker, bool reveal);
    void addMarker(TempMarker* marker, const KtNullable<float>& realWeight) override;
    // Takes the marker out of the model (the caller owns it afterwards) and refreshes.
    void removeMarker(TempMarker* marker);
    void appendCombinationTerm(const KtArray<SysVar>& sysVars, int newId) override;
    // Before system variables are renumbered: closes the open member dialogs that hold
    // system-variable ids (the variable chooser, the term and constant dialogs).
    void closeSysVarIdDialogs();

    // ---- The selected body and the body rows ----
    // The body row's "Select": nothing for the selected body; otherwise it becomes the
    // selected body and the 3D view selects it.
    void selectBody(KagBody* body);
    // The body row's "Unselect": while a body is selected, forget it and clear the 3D view's
    // selection.
    void unselectBody();

    // ---- Term and marker steps ----
    // The first step of "Append Term...": a copy of the variables with the first free id.
    void beginAppendTerm(MotifTFLinCombItem* row) { _steps.appendTerm(row); }
    // Makes the variable when the id is new, then appends the term to the combination.
    void appendTermToCombination(KaUnlockedTransform* combination, int bodyIndex, int sysVarId,
                                 float factor) {
        _steps.addTermToTransform(combination, bodyIndex, sysVarId, factor);
    }
    void loadMarkerIntoDialog(MarkerDialogOperations* dialog, TempMarker* marker) {
        _steps.loadMarker(dialog, marker);
    }
    void loadCopyIntoDialog(MarkerDialogOperations* dialog, TempMarker* copied, TempMarker* copy) {
        _steps.loadMarkerCopy(dialog, copied, copy);
    }
    // The steps themselves, for the command families.
    MotifTextInfoSteps& steps() { return _steps; }

    // ---- Targets of modeless dialogs ----
    // Captures the target from the attached model when a command fills its dialog.
    template <class T>
    void captureTarget(CapturedTarget<T>& slot, const T& target,
                       typename CapturedTarget<T>::StillThere stillThere) const {
        slot.capture(model, _modelGeneration, target, stillThere);
    }
    // At OK: runs the action with the captured target while the model still holds it and
    // gives true; otherwise changes nothing, refreshes the lists and gives false.
    template <class T, class Action> bool actOnTarget(CapturedTarget<T>& slot, Action action) {
        const T* target = slot.resolve(model, _modelGeneration);
        slot.release();
        if (!target) {
            markAllListsDirty();
            return false;
        }
        action(*target);
        return true;
    }

    // ---- State, for the main window, the 3D view and tests ----
    Widget widget() { return _tabBox.widget(); }
    KwTabBox& tabBox() { return _tabBox; }
    int visibleTab() const { return _visibleTab; }
    // Whether the tab's list waits for its rebuild, and how often it was rebuilt.
    bool listNeedsRebuild(int tab) const { return _rebuildFlags[tab]; }
    int rebuildCount(int tab) const { return _rebuildCounts[tab]; }
    MotifHierarchicalGroupList& hierarchyList() { return _hierarchyList; }
    MotifBodyGroupList& bodyList() { return _bodyList; }
    MotifMappingGroupList& mappingList() { return _mappingList; }
    MotifScalingGroupList& scalingList() { return _scalingList; }
    MotifMarkerGroupList& markerList() { return _markerList; }
    MotifTransformGroupList& transformList() { return _transformList; }
    MotifSysVarGroupList& sysVarList() { return _sysVarList; }

    // ---- Row menus (Body) ----
    void select(MotifBodyItem* row) override;
    void unselect() override { unselectBody(); }
    void deleteFromProbDef(KagBody*) override;
    void addToProbDef(KagBody*) override;
    void setHidden(KagBody*, bool) override;
    bool isHidden(KagBody* body) override;
    bool isAxesShown(KagBody* body) override;
    void editType(KagBody*) override;
    void rename(KagBody*) override;
    void renameDescendants(KagBody*) override;
    void hideToRoot(KagBody*) override;
    void hideWithDescendants(KagBody*) override;
    void setAxesShown(KagBody*, bool) override;
    // ---- Mapping and transforms ----
    void edit(MotifMappingGroupItem*) override;
    void edit(MotifTFItem*) override;
    void convertToLinearCombination(MotifTFItem*) override;
    void appendTerm(MotifTFLinCombItem* row) override;
    void edit(MotifTFCombSingleItem*) override;
    void removeTerm(MotifTFCombSingleItem*) override;
    void edit(MotifTFConstItem*) override;
    // ---- Markers ----
    void xyzCreate(MotifMarkerGroupItem*) override;
    int newMarkerType() override;
    void edit(MotifMarkerItem*) override;
    void selectMarker(MotifMarkerItem*) override;
    void copy(TempMarker*) override;
    void copyToSelectedBodyLocal(MotifMarkerItem*) override;
    void copyToSelectedBodyGlobal(MotifMarkerItem*) override;
    void remove(MotifMarkerItem*) override;
    void removeMarkers(const KtDArray<TempMarker*>&) override;
    void bindToSelectedBody(MotifMarkerItem*) override;
    void unbind(MotifMarkerItem*) override;
    void editScaleWeight(MotifMarkerItem*) override;
    // ---- Scaling: limit overrides, scaling variables, weights ----
    void add(MotifSVLimitOverrideGroupItem*) override;
    void edit(MotifSVLimitOverrideItem*) override;
    void remove(MotifSVLimitOverrideItem*) override;
    void add(MotifPoseLimitAdjsGroupItem*) override;
    void add(MotifScaleVarGroupItem*) override;
    void edit(MotifScaleVarItem*) override;
    void remove(MotifScaleVarItem*) override;
    void add(MotifMarkerWeightOverrideGroupItem*) override;
    void editDefaultWeight(MotifMarkerWeightOverrideGroupItem*) override;
    void edit(MotifMarkerWeightOverrideItem*) override;
    void remove(MotifMarkerWeightOverrideItem*) override;
    void selectMarker(MotifMarkerWeightOverrideItem*) override;
    // ---- Scaling: body scalings ----
    void add(MotifBodyParamGroupItem*) override;
    void remove(MotifBodyParamItem*) override;
    void matchSelectedBodyScalingAxes(MotifBodyParamItem*) override;
    void setAxis(MotifBodyParamAxisItem*) override;
    void setScalingVariable(MotifBodyParamAxisItem*, int) override;
    void convertToLinearCombination(MotifBodyParamAxisItem*) override;
    void setAxis(MotifBodyParamAxisLinCombItem*) override;
    void appendTerm(MotifBodyParamAxisLinCombItem*) override;
    void convertToSimple(MotifBodyParamAxisLinCombItem*) override;
    // The term, constant and combination rows of every context share these; the row's record
    // tells its context.
    void editCoefficient(MotifScaleCoefItem*) override;
    void removeCoefficient(MotifScaleCoefItem*) override;
    void editConstant(MotifScaleConstItem*) override;
    void appendLinCombTerm(MotifScaleLinCombItem*) override;
    void convertLinCombToSimple(MotifScaleLinCombItem*) override;
    void removeLinComb(MotifScaleLinCombItem*) override;
    // ---- Scaling: vector and position constraints ----
    void add(MotifGlobalConstGroupItem*) override;
    void edit(MotifGlobalConstItem*) override;
    void remove(MotifGlobalConstItem*) override;
    void add(MotifPosConstGroupItem*) override;
    void remove(MotifPosConstItem*) override;
    void edit(MotifPosConstLocalItem*) override;
    void edit(MotifPosConstWeightItem*) override;
    void edit(MotifPosConstBaseTItem*) override;
    void edit(MotifPosConstBaseRItem*) override;
    void edit(MotifPosConstMapGroupItem*) override;
    void edit(MotifPosConstTFItem*) override;
    void convertToLinearCombination(MotifPosConstTFItem*) override;
    void remove(MotifPosConstTFItem*) override;
    // ---- Scaling: poses ----
    void add(MotifPosesGroupItem*) override;
    void edit(MotifPoseItem*) override;
    void remove(MotifPoseItem*) override;
    void add(MotifPoseGlobalConstGroupItem*) override;
    void edit(MotifPoseGlobalConstItem*) override;
    void remove(MotifPoseGlobalConstItem*) override;
    void add(MotifPosePosConstGroupItem*) override;
    void remove(MotifPosePosConstItem*) override;
    void edit(MotifPosePosConstLocalItem*) override;
    void edit(MotifPosePosConstWeightItem*) override;
    void edit(MotifPosePosConstBaseTItem*) override;
    void edit(MotifPosePosConstBaseRItem*) override;
    void edit(MotifPosePosConstMapGroupItem*) override;
    void edit(MotifPosePosConstTFItem*) override;
    void convertToLinearCombination(MotifPosePosConstTFItem*) override;
    void remove(MotifPosePosConstTFItem*) override;

private:
    // Told when the Scaling list's selection changes.
    class ScalingListClient : public MotifScalingGroupList::Client {
    public:
        explicit ScalingListClient(MotifTextInfoWidget* editor) : _editor(editor) {}
        void selectionChanged() override;

    private:
        [[maybe_unused]] MotifTextInfoWidget* _editor;
    };
    // Serves the rows of the SysVar list.
    class SVItemMenuClient : public MotifSVItemMenuCallbacks {
    public:
        explicit SVItemMenuClient(MotifTextInfoWidget* editor) : _editor(editor) {}
        void selectionChanged() override;
        void rename(MotifSVItem*) override;
        void editLimits(MotifSVItem*) override;
        void editScalingLimits(MotifSVItem*) override;
        void remove(MotifSVItem*) override;
        KagBody* selectedBody() override { return _editor->_selectedBody; }

    private:
        MotifTextInfoWidget* _editor;
    };
    // Serves the limit adjustments of the poses.
    class PoseLimitAdjsItemMenuClient : public MotifPoseLimitAdjsItemMenuCallbacks {
    public:
        explicit PoseLimitAdjsItemMenuClient(MotifTextInfoWidget* editor) : _editor(editor) {}
        void edit(MotifPoseLimitAdjsItem*) override;
        void remove(MotifPoseLimitAdjsItem*) override;

    private:
        [[maybe_unused]] MotifTextInfoWidget* _editor;
    };
    void _setCallbacks();
    void _createList(int tab);
    void _rebuild(int tab);
    // Selects the selected body's row in the visible "Hierarchy" or "Body" list.
    void _selectBodyInVisibleList();
    static void _tabChanged(KwTabBox* box, void* editor);
    static void _sysVarListChanged(MotifSysVarGroupList*, void* editor);

    KwTabBox _tabBox;
    MotifHierarchicalGroupList _hierarchyList;
    MotifBodyGroupList _bodyList;
    MotifMappingGroupList _mappingList;
    ScalingListClient _scalingListClient;
    MotifScalingGroupList _scalingList;
    MotifMarkerGroupList _markerList;
    MotifTransformGroupList _transformList;
    MotifSysVarGroupList _sysVarList;
    KagBody* _selectedBody; // a body of the attached model's scene; not owned
    int _visibleTab;
    bool _rebuildFlags[kTabCount];
    int _rebuildCounts[kTabCount];
    unsigned long _modelGeneration; // counts the models attached, for captured targets

    // Member dialogs; their widgets are made on first use and kept.
    ReplaceDialog _renameDialog;                    // "searchAndReplaceDialog"
    MotifBodyTypeEditDialog _bodyTypeDialog;        // "bodyTypeEditDialog"
    StdSysVarChooserDialog _variableChooser;        // "editTransformVariableDialog"
    MotifCombinationEditDialog _combinationDialog;  // "sysVarCombinationEditDialog"
    ConstantEditDialog _constantDialog;             // "constantEditDialog"
    MotifEditLimitsDialog _limitsDialog;            // "editLimitsDialog"
    MotifEditScaleLimitsDialog _scaleLimitsWindow;  // "EditScaleLimitsDialog"
    MotifEditScaleVarDialog _scaleVarDialog;        // "editScaleVarDialog"
    SVItemMenuClient _svItemClient;
    PoseLimitAdjsItemMenuClient _poseLimitClient;
    MotifBodyMapEditDialog _bodyMapDialog;          // "bodyMapEditDialog"
    KwListDialog _limitOverrideChooser;             // "addSVLimitOverrideDialog"
    KwListDialog _markerChooser;                    // "markerDialog"
    KwSingleValueDialog<float> _valueDialog;        // "floatDialog"
    KwListDialog _bodyChooser;                      // "pdBodiesDialog", "addPDBodiesDialog"
    PointEditDialog _pointDialog;                   // "pointEditDialog"
    ScalingCombinationEditDialog _scalingTermDialog; // "scaleVarCombinationEditDialog"
    EditGlobalConstDialog _vectorConstraintDialog;  // "editGlobalConstDialog"
    BodyPairDialog _bodyPairDialog;                 // "addGlobalConstScalingDialog"
    VectorDialog _localDialog;                      // "posConstLocalDialog"
    VectorDialog _baseTranslationDialog;            // "posConstBaseTDialog"
    VectorDialog _baseRotationDialog;               // "posConstBaseRDialog"
    MotifBodyMapEditDialog _posConstMapDialog;      // "posConstMapEditDialog"
    StdScaleVarChooserDialog _scaleVarChooser;      // "editScaleVarDialog"
    KwStrDialog _poseNameDialog;                    // "poseNameDialog"

    MotifTextInfoSteps _steps;

    // ---- State of the body, mapping and transform commands ----
public:
    // The member dialogs of these commands, for tests.
    ReplaceDialog& renameDialog() { return _renameDialog; }
    MotifBodyTypeEditDialog& bodyTypeDialog() { return _bodyTypeDialog; }
    MotifBodyMapEditDialog& bodyMapDialog() { return _bodyMapDialog; }
    StdSysVarChooserDialog& variableChooser() { return _variableChooser; }
    MotifCombinationEditDialog& combinationDialog() { return _combinationDialog; }
    ConstantEditDialog& constantDialog() { return _constantDialog; }

private:
    // The body the rename dialog was opened on; the transform (and term) the variable chooser,
    // the term dialog and the constant dialog were opened on.
    CapturedTarget<KagBody*> _bodyRenameTarget;
    CapturedTarget<BodyTransformTarget> _transformTarget;
    int _termIndex = -1;

    // Rename and Rename Descendants at OK.
    void _renameOk();
    void _renameDescendantsOk();
    // The three transform dialogs made on first use, the Cancel of each only hiding it.
    void _createTransformDialogs();
    // Hides the three transform dialogs, which share one target, and releases it.
    void _closeTransformDialogs();
    // Captures the row's transform for the dialog about to open.
    void _captureTransform(KagBody* body, KaUnlockedTransform* transform);
    // Takes the listed markers out of the model, each with the partners that go with it, and
    // destroys every one of them once.
    void _removeMarkerList(const KtDArray<TempMarker*>& markers);

    // ---- State of the marker commands ----
public:
    // The marker rows' commands with their two dialogs.
    EditorMarkerCommands& markerCommands() { return *_markerCommands; }
    // The two marker dialogs, for the 3D view's tests and the program's.
    MotifCreateMarkerDialog& createMarkerDialog();
    MotifCreateMarkerDialog& editMarkerDialog();

private:
    std::unique_ptr<EditorMarkerCommands> _markerCommands;


    // ---- State of the system-variable commands ----
public:
    // The scaling-limits window, shared with the "Scaling" tab: made on first use with its
    // handlers, loaded for a variable's global overrides or a pose's (the unbounded limits
    // with the switch off where there is no override), or emptied (id -1, switches
    // insensitive).
    void createScaleLimitsWindow();
    void loadScaleLimitsWindow(int sysVarId);
    void loadScaleLimitsWindow(int sysVarId, int pose);
    void clearScaleLimitsWindow();
    // While shown, the scaling-limits window follows the single selected row of the visible
    // "Scaling" or "SysVar" list, and the limits dialog the rows selected in the SysVar list
    // (unapplied edits are replaced).
    void refreshScaleLimitsWindow();
    void followSysVarSelection();
    // The index in the scale definition of the pose a limit-adjustment row belongs to; -1
    // when the model has no such pose.
    int poseIndexOfRow(MotifPoseLimitAdjsItem* row) const;
    MotifEditLimitsDialog& sysVarLimitsDialog() { return _limitsDialog; }
    MotifEditScaleLimitsDialog& scaleLimitsWindow() { return _scaleLimitsWindow; }
    ReplaceDialog& sysVarRenameDialog() { return _renameDialog; }

private:
    // The variable a rename was opened for: its id and the description it had then.
    struct SysVarTarget {
        int id = 0;
        KtStr description;
    };
    static bool _holdsSysVarTarget(const ProbSpecModel& model, const SysVarTarget& target);
    void _sysVarSelected();
    void _renameSysVar(MotifSVItem* row);
    void _editSysVarLimits(MotifSVItem* row);
    void _editSysVarScalingLimits(MotifSVItem* row);
    void _removeSysVar(MotifSVItem* row);
    void _createLimitsDialog();
    void _loadLimitsDialog(const KtDArray<int>& ids);
    int _applyLimits();
    void _loadScaleLimitsWindow(const KhScaleDefData::LimitOverride_t* limits,
                                const KhScaleDefData::SysVarGuideOverride* guide, int sysVarId);
    MotifProbSpecItem* _scaleLimitsRow();
    void _storeScaleLimitOverride();
    int _applyScaleLimits();
    static void _renameSysVarConfirmed(ReplaceDialog* dialog, void* editor);
    static void _limitsOk(MotifEditLimitsDialog* dialog, void* editor);
    static int _limitsApply(MotifEditLimitsDialog* dialog, void* editor);
    static void _limitsCancel(MotifEditLimitsDialog* dialog, void* editor);
    static void _limitsPreview(EditLimitsDialog* dialog, void* editor, const KtDArray<int>& ids,
                               float value);
    static void _scaleLimitsOk(MotifEditScaleLimitsDialog* dialog, void* editor);
    static int _scaleLimitsApply(MotifEditScaleLimitsDialog* dialog, void* editor);
    static void _scaleLimitsCancel(MotifEditScaleLimitsDialog* dialog, void* editor);
    static void _scaleLimitsPreview(MotifEditScaleLimitsDialog* dialog, void* editor,
                                    int sysVarId, float value);

    CapturedTarget<SysVarTarget> _renameTarget;


    // ---- State of the scaling-variable, override and pose commands ----
public:
    // Shows the selected body scaling's axes in the 3D view, or none (see the .cpp).
    void showSelectedScalingAxes();
    // The Real marker row's "Edit Scale Weight...": the number dialog "Edit Weight" for the
    // marker's weight override (the default weight when it has none); OK stores the weight,
    // adding the override when there is none.
    void editMarkerScaleWeight(TempMarker* marker);

private:
    // A scaling variable as a command captured it: its id and its name at that moment.
    struct ScaleVarKey {
        int id = 0;
        KtStr name;
    };
    static bool _modelHoldsScaleVar(const ProbSpecModel& model, const ScaleVarKey& key);
    static bool _modelHoldsWeightOverride(const ProbSpecModel& model, const int& markerId);
    // Fills and shows the add-limit-override list with the variables in use the predicate
    // refuses.
    void _fillLimitOverrideList(const char* title, const SysVarHasOverrideFn& has,
                                KwListDialog::Callback okHandler);
    // Opens the scaling-limits window for the variable's override, global or of the pose.
    void _openScaleLimitsWindow(int sysVarId, const PoseKey* pose);
    static void _addScaleVarOk(MotifEditScaleVarDialog* dialog, void* editor);
    static void _editScaleVarOk(MotifEditScaleVarDialog* dialog, void* editor);
    static void _addLimitOverridesOk(KwListDialog* dialog, void* editor);
    static void _addPoseLimitOverridesOk(KwListDialog* dialog, void* editor);
    static void _addWeightOverridesOk(KwListDialog* dialog, void* editor);
    static void _defaultWeightOk(KwSingleValueDialogBase* dialog, void* editor);
    static void _weightOverrideOk(KwSingleValueDialogBase* dialog, void* editor);
    static void _markerWeightOk(KwSingleValueDialogBase* dialog, void* editor);
    static void _addPoseOk(KuStrDialog* dialog, void* editor);
    static void _renamePoseOk(KuStrDialog* dialog, void* editor);

    bool _scalingAxesShown = false; // whether the last axes sent to the 3D view were some
    CapturedTarget<ScaleVarKey> _editedScaleVar;
    CapturedTarget<int> _editedWeightOverride;    // by marker id
    CapturedTarget<TempMarker*> _weightedMarker;
    CapturedTarget<PoseKey> _renamedPose;
    CapturedTarget<PoseKey> _poseOfNewLimits;


    // ---- State of the body-scaling and constraint commands ----
public:
    // The member dialogs of these commands, for tests.
    PointEditDialog& axisDirectionDialog() { return _pointDialog; }
    ScalingCombinationEditDialog& scalingTermDialog() { return _scalingTermDialog; }
    KwSingleValueDialog<float>& numberDialog() { return _valueDialog; }
    KwListDialog& scalingBodyChooser() { return _bodyChooser; }
    EditGlobalConstDialog& vectorConstraintDialog() { return _vectorConstraintDialog; }
    BodyPairDialog& bodyPairDialog() { return _bodyPairDialog; }
    VectorDialog& posConstVectorDialog(int which) {
        return which == 0 ? _localDialog : which == 1 ? _baseTranslationDialog : _baseRotationDialog;
    }
    MotifBodyMapEditDialog& posConstMapDialog() { return _posConstMapDialog; }
    StdScaleVarChooserDialog& scaleVarChooser() { return _scaleVarChooser; }

private:
    // What an OK handler of these commands edits, captured when its dialog was filled: a body
    // scaling by name (with an axis and a term position), or a vector or position constraint
    // by its copy (with a mapping and a term position), in the global lists or in the pose
    // at a position (whose name must still be the one it had).
    struct ScalingEditTarget {
        enum Kind { kNone, kBodyScaling, kVector, kPosition };
        Kind kind = kNone;
        PoseKey pose; // position -1: the lists for all poses
        KtStr bodyName;
        int axis = -1; // axis 0 to 2, or mapping 0 to 5 of a position constraint
        int term = -1;
        KhScaleDefData::GlobalConst_t vector;
        KhScaleDefData::PositionConst_t position;
    };
    // One modeless dialog's pending edit: its target and what OK does with it. A check that
    // fails keeps the dialog open; the edit itself runs only while the target is still there.
    struct PendingScalingEdit {
        MotifTextInfoWidget* editor = nullptr;
        CapturedTarget<ScalingEditTarget> target;
        std::function<bool()> check;
        std::function<void(const ScalingEditTarget&)> apply;
    };
    template <class Dialog>
    void _armScalingEdit(Dialog& dialog, PendingScalingEdit& pending, const ScalingEditTarget& target,
                         std::function<void(const ScalingEditTarget&)> apply,
                         std::function<bool()> check = nullptr);
    static void _runScalingEdit(KwDialogBase* dialog, void* pending);
    static bool _scalingTargetThere(const ProbSpecModel& model, const ScalingEditTarget& target);
    Widget _scalingParent();
    // The body scaling and axis of an axis row.
    bool _axisTargetOf(MotifBodyParamAxisItemBase* row, ScalingEditTarget& target);
    void _setBodyScalingAxis(MotifBodyParamAxisItemBase* row);
    // The body list of "Add Bodies for Scaling" and "Add Vector Constraint", made on first use.
    void _createBodyChooser(const char* name, int modality);
    // The vector and position constraints of a row's context.
    bool _vectorTargetOf(KwHListItem* row, const KhScaleDefData::GlobalConst_t& copy, bool inPose,
                         ScalingEditTarget& target);
    bool _positionTargetOf(KwHListItem* row, ScalingEditTarget& target);
    // The position constraint as stored: replaced whole by the changed copy.
    void _replacePosition(const ScalingEditTarget& target, const KhScaleDefData::PositionConst_t& repl);
    void _addVectorConstraints(KwHListItem* groupRow, const char* title);
    void _removeVectorConstraint(KwHListItem* row, const KhScaleDefData::GlobalConst_t& copy,
                                 bool inPose);
    void _editVectorConstraint(KwHListItem* row, const KhScaleDefData::GlobalConst_t& copy,
                               bool inPose, const char* title);
    void _addPositionConstraint(KwHListItem* groupRow);
    void _removePositionConstraint(KwHListItem* row);
    void _editPositionVector(KwHListItem* row, int which);
    void _editPositionWeight(KwHListItem* row);
    void _editPositionMapping(KwHListItem* row);
    void _editPositionTransform(KwHListItem* row, int typeCode);
    void _convertPositionTransform(KwHListItem* row, int typeCode);
    void _clearPositionTransform(KwHListItem* row, int typeCode);
    // The term dialog filled with the scaling variables, one selected, the factor shown.
    void _showScalingTermDialog(const char* title, int variable, float factor);

    PendingScalingEdit _bodyChooserEdit, _pointEdit, _scalingTermEdit, _numberEdit,
        _vectorConstraintEdit, _bodyPairEdit, _localEdit, _baseTranslationEdit,
        _baseRotationEdit, _posConstMapEdit, _scaleVarChooserEdit;

};
