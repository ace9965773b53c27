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
#include "dialogs/MotifBodyTreeLists.h"
#include "dialogs/ScalingCommandSupport.h"
#include "dialogs/TextInfoWidget.h"
#include "editor/motif/MotifMarkerGroupList.h"
#include "editor/motif/MotifScalingGroupList.h"
#include "editor/motif/MotifSysVarGroupList.h"
#include "editor/MotifTextInfoSteps.h"
#include "editor/motif/MotifTransformGroupList.h"
#include "editor/motif/ReplaceDialog.h"
#include "widgets/KwListDialog.h"
#include "widgets/KwSingleValueDialog.h"
#include "widgets/KwTabBox.h"

class BodyPairDialog;
class ConstantEditDialog;
class EditGlobalConstDialog;
class EditorBodyCommands;
class EditorConstraintCommands;
class EditorMarkerCommands;
class EditorScalingCommands;
class EditorSysVarCommands;
class EditorTransformCommands;
class KwArgList;
class MotifBodyMapEditDialog;
class MotifBodyTypeEditDialog;
class MotifCombinationEditDialog;
class MotifCreateMarkerDialog;
class MotifEditLimitsDialog;
class MotifEditScaleLimitsDialog;
class PointEditDialog;
class ScalingCombinationEditDialog;
class StdScaleVarChooserDialog;
class StdSysVarChooserDialog;
class VectorDialog;

// Each row kind calls the widget through its own callback interface, and several interfaces name
// their commands alike (edit, remove, appendTerm) for other row types; the widget's overrides
// for one row type hide the others' by name, which clang reports. No caller reaches those
// commands through the widget itself, so the hiding is what the design means.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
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
    // The refresh after the model's mapping was replaced (an imported mapping file). When bodies
    // joined the problem definition, markAllListsDirty. Otherwise only the lists showing
    // what the mapping gives wait for their rebuild: every one but "Marker", whose rows show
    // no mapping. A visible "Hierarchy" or "Body" list keeps its rows and brings their texts
    // up to date in place (rebuilt when its rows no longer match the bodies); another visible
    // list is rebuilt at once.
    void mappingChanged(bool membersChanged);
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
    // Counts the models attached; a target captured under another count is gone.
    unsigned long modelGeneration() const { return _modelGeneration; }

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
    void _setCallbacks();
    void _createList(int tab);
    void _rebuild(int tab);
    // After the lists were marked or refreshed: the windows and marks that follow the lists'
    // selection and filters catch up.
    void _followRefreshedLists();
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
    KwSingleValueDialog<float> _valueDialog;        // "floatDialog"

    MotifTextInfoSteps _steps;

    // ---- State of the body, mapping and transform commands ----
public:
    EditorBodyCommands& bodyCommands() { return *_bodyCommands; }
    EditorTransformCommands& transformCommands() { return *_transformCommands; }
    // The rename dialog, shared by the body rows and the system-variable rows.
    ReplaceDialog& renameDialog() { return _renameDialog; }
    // The rename dialog, made (modeless) on first use, with the opener's OK handler and data:
    // the body and system-variable rows share it, so each opening sets both again.
    ReplaceDialog& openRenameDialog(ReplaceDialog::Callback ok, void* data);
    // The member dialogs of these commands, for tests.
    MotifBodyTypeEditDialog& bodyTypeDialog();
    MotifBodyMapEditDialog& bodyMapDialog();
    StdSysVarChooserDialog& variableChooser();
    MotifCombinationEditDialog& combinationDialog();
    ConstantEditDialog& constantDialog();

private:
    std::unique_ptr<EditorBodyCommands> _bodyCommands;
    std::unique_ptr<EditorTransformCommands> _transformCommands;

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
    // While shown, the scaling-limits window follows the single selected row of the visible
    // "Scaling" or "SysVar" list, and the limits dialog the rows selected in the SysVar list
    // (unapplied edits are replaced).
    void refreshScaleLimitsWindow();
    void followSysVarSelection();
    // The commands of the SysVar rows and the scaling-limits window they share with the
    // "Scaling" tab; the rename dialog is the one the body rows use.
    EditorSysVarCommands& sysVarCommands() { return *_sysVarCommands; }
    MotifEditLimitsDialog& sysVarLimitsDialog();
    MotifEditScaleLimitsDialog& scaleLimitsWindow();
    ReplaceDialog& sysVarRenameDialog() { return _renameDialog; }

private:
    std::unique_ptr<EditorSysVarCommands> _sysVarCommands;


    // ---- State of the scaling-variable, override and pose commands ----
public:
    // Shows the selected body scaling's axes in the 3D view, or none (see the .cpp).
    void showSelectedScalingAxes();
    // The Real marker row's "Edit Scale Weight...": the number dialog "Edit Weight" for the
    // marker's weight override (the default weight when it has none); OK stores the weight,
    // adding the override when there is none.
    void editMarkerScaleWeight(TempMarker* marker);
    EditorScalingCommands& scalingCommands() { return *_scalingCommands; }

private:
    std::unique_ptr<EditorScalingCommands> _scalingCommands;


    // ---- State of the body-scaling and constraint commands ----
public:
    EditorConstraintCommands& constraintCommands() { return *_constraintCommands; }
    // The number dialog, shared by the constraints and the scaling weights.
    KwSingleValueDialog<float>& numberDialog() { return _valueDialog; }
    // The member dialogs of these commands, for tests.
    PointEditDialog& axisDirectionDialog();
    ScalingCombinationEditDialog& scalingTermDialog();
    KwListDialog& scalingBodyChooser();
    EditGlobalConstDialog& vectorConstraintDialog();
    BodyPairDialog& bodyPairDialog();
    // which: 0 the local position, 1 the base translation, 2 the base rotation.
    VectorDialog& posConstVectorDialog(int which);
    MotifBodyMapEditDialog& posConstMapDialog();
    StdScaleVarChooserDialog& scaleVarChooser();

private:
    std::unique_ptr<EditorConstraintCommands> _constraintCommands;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
