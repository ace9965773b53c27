/*
 * Keeps seven tabbed lists in step with one model while rebuilding as little as possible. A change
 * raises a flag for each affected list, the visible list is brought up to date at once, and
 * _tabChanged rebuilds a flagged list when its tab is chosen. After a refresh, the windows and
 * axes that depend on list selections are updated too. buildTabs has to create the widgets first;
 * setModel then attaches a model, and markAllListsDirty fills the lists from it. The selected body
 * and the visible tab are shared state that most of the selection code reads.
 */
#include "dialogs/MotifTextInfoWidget.h"

#include <cstdint>

#include "dialogs/EditorBodyCommands.h"
#include "dialogs/EditorConstraintCommands.h"
#include "dialogs/EditorMarkerCommands.h"
#include "dialogs/EditorScalingCommands.h"
#include "dialogs/EditorSysVarCommands.h"
#include "dialogs/EditorTransformCommands.h"
#include "editor/AppOptions.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "widgets/KwArgList.h"

// Indexed by Tab, so the order must match that enum. The labels are also the keys by which the tab
// box finds pages and selects tabs.
const char* const MotifTextInfoWidget::kTabLabels[kTabCount] = {
    "Hierarchy", "Body", "Mapping", "Scaling", "Marker", "Transform", "SysVar"};
const char* const MotifTextInfoWidget::kListNames[kTabCount] = {
    "hierarchicalList", "bodyList",      "mappingList", "scalingList",
    "markerList",       "transformList", "sysVarList"};

namespace {

// A tab's value in the tab box is its index plus one (a null value would be no tab).
void* tabValue(int tab) {
    return reinterpret_cast<void*>(intptr_t(tab + 1));
}

// Reverses tabValue: "Hierarchy" is 0, stored as 1 and read back as 0. A null value gives -1,
// which _tabChanged rejects.
int tabOfValue(void* value) {
    return int(reinterpret_cast<intptr_t>(value)) - 1;
}

} // namespace

// The scaling list takes the address of its client, so the client is declared before it in the
// class. The three lambdas hand the steps' results back to this widget, which changes the model
// and refreshes the lists.
MotifTextInfoWidget::MotifTextInfoWidget()
    : _scalingListClient(this), _scalingList(&_scalingListClient), _selectedBody(nullptr),
      _visibleTab(kHierarchy), _modelGeneration(0),
      _steps([this](TempMarker* marker,
                    const KtNullable<float>& weight) { addMarker(marker, weight); },
             [this](const SysVarList& vars, int id) { appendCombinationTerm(vars, id); },
             [this](TempMarker* marker) { removeMarker(marker); }),
      _markerCommands(std::make_unique<EditorMarkerCommands>(*this)),
      _sysVarCommands(std::make_unique<EditorSysVarCommands>(*this)),
      _scalingCommands(std::make_unique<EditorScalingCommands>(*this)) {
    // All flags start clear, so choosing a tab rebuilds nothing until a change has been announced.
    for (int tab = 0; tab < kTabCount; ++tab) {
        _rebuildFlags[tab] = false;
        _rebuildCounts[tab] = 0;
    }
    _bodyCommands = std::make_unique<EditorBodyCommands>(*this);
    _transformCommands = std::make_unique<EditorTransformCommands>(*this);
    _constraintCommands = std::make_unique<EditorConstraintCommands>(*this);
}

// The members go in reverse order: dialogs, clients, lists (with their rows), tab box.
MotifTextInfoWidget::~MotifTextInfoWidget() = default;

// ---- Building ----

void MotifTextInfoWidget::_setCallbacks() {
    // The hierarchy and body lists show the same body and marker rows, so both sets of records are
    // pointed at this widget.
    MotifBodyRowRecords* bodyRecords[] = {&_hierarchyList.records(), &_bodyList.records()};
    for (MotifBodyRowRecords* records : bodyRecords) {
        records->body.callbacks = this;
        records->markerGroup.callbacks = this;
        records->marker.callbacks = this;
    }
    // Mapping rows occur in three lists: nested in the records of the two body lists, and as the
    // mapping list's own records.
    MotifMappingRowRecords* mappingRecords[] = {&_hierarchyList.records().mapping,
                                                &_bodyList.records().mapping,
                                                &_mappingList.records()};
    for (MotifMappingRowRecords* records : mappingRecords) {
        records->mappingGroup.callbacks = this;
        records->transform.callbacks = this;
        records->combination.callbacks = this;
        records->term.callbacks = this;
        records->constant.callbacks = this;
    }

    MotifScalingGroupList::Records& r = _scalingList.records();
    r.scaleVarGroup.callbacks = this;
    r.scaleVar.callbacks = this;
    r.limitGroup.callbacks = this;
    r.limit.callbacks = this;
    r.weightGroup.callbacks = this;
    r.weight.callbacks = this;
    r.bodyParamGroup.callbacks = this;
    r.bodyParam.callbacks = this;
    r.axis.callbacks = this;
    r.axisLinComb.callbacks = this;
    // The widget inherits separate interfaces for the term, constant and combination rows of body
    // scalings, position constraints and pose positions. The cast names the base that serves this
    // row kind.
    r.bodyParamCoef.callbacks = static_cast<MotifBodyParamCoefItemMenuCallbacks*>(this);
    r.bodyParamConst.callbacks = static_cast<MotifBodyParamConstItemMenuCallbacks*>(this);
    r.vectorGroup.callbacks = this;
    r.vector.callbacks = this;
    r.posGroup.callbacks = this;
    r.pos.callbacks = this;
    r.posLocal.callbacks = this;
    r.posWeight.callbacks = this;
    r.posBaseT.callbacks = this;
    r.posBaseR.callbacks = this;
    r.posMapGroup.callbacks = this;
    r.posTF.callbacks = this;
    r.posLinComb.callbacks = static_cast<MotifPosConstLinCombItemMenuCallbacks*>(this);
    r.posCoef.callbacks = static_cast<MotifPosConstCoefItemMenuCallbacks*>(this);
    r.posConst.callbacks = static_cast<MotifPosConstConstItemMenuCallbacks*>(this);
    r.posesGroup.callbacks = this;
    r.pose.callbacks = this;
    r.poseLimitGroup.callbacks = this;
    // Pose limit rows are served by the scaling commands object rather than by this widget. It is
    // held here as a plain pointer, so that object must not be replaced while the list uses it.
    r.poseLimit.callbacks = _scalingCommands.get();
    r.poseVectorGroup.callbacks = this;
    r.poseVector.callbacks = this;
    r.posePosGroup.callbacks = this;
    r.posePos.callbacks = this;
    r.poseLocal.callbacks = this;
    r.poseWeight.callbacks = this;
    r.poseBaseT.callbacks = this;
    r.poseBaseR.callbacks = this;
    r.poseMapGroup.callbacks = this;
    r.poseTF.callbacks = this;
    r.poseLinComb.callbacks = static_cast<MotifPosePosConstLinCombItemMenuCallbacks*>(this);
    r.poseCoef.callbacks = static_cast<MotifPosePosConstLinCoefItemMenuCallbacks*>(this);
    r.poseConst.callbacks = static_cast<MotifPosePosConstLinConstItemMenuCallbacks*>(this);

    _markerList.setCallbacks(this);
    _transformList.setTFItemCallbacks(this);
    _transformList.setTFLinCombItemCallbacks(this);
    _transformList.setTFCombSingleItemCallbacks(this);
    _transformList.setTFConstItemCallbacks(this);
    _sysVarList.setCallbacks(_sysVarCommands.get());
    _sysVarList.setChangeCallback(_sysVarListChanged, this);
}

void MotifTextInfoWidget::_createList(int tab) {
    // The page is looked up by label, so the tab box must already have been created with this tab.
    Widget page = _tabBox.pageWidget(kTabLabels[tab]);
    KwArgList args;
    args.attachFormWithOffset("LRTB", 3);
    const char* name = kListNames[tab];
    switch (tab) {
    case kHierarchy:
        _hierarchyList.create(page, name, args);
        _hierarchyList.manage();
        break;
    case kBody:
        _bodyList.create(page, name, args);
        _bodyList.manage();
        break;
    case kMapping:
        _mappingList.create(page, name, args);
        _mappingList.manage();
        break;
    case kScaling:
        _scalingList.create(page, name, args);
        _scalingList.manage();
        break;
    case kMarker:
        _markerList.create(page, name, args);
        _markerList.manage();
        break;
    case kTransform:
        _transformList.create(page, name, args);
        _transformList.manage();
        break;
    case kSysVar:
        _sysVarList.create(page, name, args);
        _sysVarList.manage();
        break;
    }
}

// Runs once; a second call returns at the first test. The tabs are added before the tab box is
// created, and the row callbacks are set before the lists are created in its pages.
void MotifTextInfoWidget::buildTabs(Widget parent, const char* name, const KwArgList& args) {
    if (_tabBox.widget())
        return;
    for (int tab = 0; tab < kTabCount; ++tab)
        _tabBox.addTab(kTabLabels[tab], tabValue(tab), false);
    _tabBox.setTabChangedCallback(_tabChanged, this);
    _tabBox.create(parent, name, args);
    _setCallbacks();
    for (int tab = 0; tab < kTabCount; ++tab)
        _createList(tab);
    _tabBox.selectTab(kTabLabels[kHierarchy], false);
    // Set directly, so that it agrees with the tab box whether or not the selection above ran
    // _tabChanged.
    _visibleTab = kHierarchy;
}

void MotifTextInfoWidget::show() {
    if (_tabBox.widget() && !_tabBox.isManaged())
        _tabBox.manage();
}

// ---- Model and rebuilds ----

void MotifTextInfoWidget::setModel(ProbSpecModel* newModel) {
    // Attaching the same model again keeps the selected body and the marker dialogs' state. For a
    // different one, modelLeaving is called while the old model is still attached.
    if (newModel != model) {
        _selectedBody = nullptr;
        // The marker dialogs work on markers and bodies of the old model.
        _markerCommands->modelLeaving();
    }
    // Open dialogs hold ids and objects of the model they were filled from.
    closeSysVarIdDialogs();
    model = newModel;
    // Advances even when the same model is attached again. A target captured at count 3 no longer
    // resolves once the count is 4, so an OK in an old dialog changes nothing.
    ++_modelGeneration;
    _hierarchyList.setModel(newModel);
    _bodyList.setModel(newModel);
    _mappingList.setModel(newModel);
    _scalingList.setModel(newModel);
    _markerList.setModel(newModel);
    _transformList.setModel(newModel);
    _sysVarList.setModel(newModel);
    _markerCommands->setModel(newModel);
    _bodyCommands->setModel(newModel);
    _steps.setModel(newModel);
}

// Brings one list up to date whether or not its flag is set. An index outside the tabs returns
// before the arrays are touched. The flag is cleared last, so one raised for the same tab during
// its rebuild is cleared as well.
void MotifTextInfoWidget::_rebuild(int tab) {
    switch (tab) {
    case kHierarchy: _hierarchyList.rebuild(); break;
    case kBody: _bodyList.rebuild(); break;
    case kMapping: _mappingList.rebuild(); break;
    case kScaling: _scalingList.rebuild(); break;
    case kMarker: _markerList.rebuild(); break;
    case kTransform: _transformList.rebuild(); break;
    case kSysVar: _sysVarList.rebuild(); break;
    default: return;
    }
    _rebuildFlags[tab] = false;
    ++_rebuildCounts[tab];
}

ReplaceDialog& MotifTextInfoWidget::openRenameDialog(ReplaceDialog::Callback ok, void* data) {
    // The dialog is created under the tab box's widget, so buildTabs must have run before the
    // first opening. Later openings reuse the dialog and replace just its handler and data.
    if (!_renameDialog.dialogWidget()) {
        _renameDialog.setModality(0);
        _renameDialog.create(widget(), "searchAndReplaceDialog");
    }
    _renameDialog.setUserData(data);
    _renameDialog.setOkCallback(ok);
    return _renameDialog;
}

void MotifTextInfoWidget::markAllListsDirty() {
    // With "Body" visible, all seven flags go up, then _rebuild clears flag 1 and adds one to its
    // count; the other six lists wait for their tabs.
    for (int tab = 0; tab < kTabCount; ++tab)
        _rebuildFlags[tab] = true;
    _rebuild(_visibleTab);
    _followRefreshedLists();
}

// Call this after the visible list is up to date, because the three steps read the lists'
// selections.
void MotifTextInfoWidget::_followRefreshedLists() {
    followSysVarSelection();
    refreshScaleLimitsWindow();
    showSelectedScalingAxes();
}

void MotifTextInfoWidget::mappingChanged(bool membersChanged) {
    if (membersChanged) {
        markAllListsDirty();
        return;
    }
    // The flag of "Marker" is left as it was, so a visible, up-to-date marker list is not rebuilt
    // below.
    for (int tab = 0; tab < kTabCount; ++tab)
        if (tab != kMarker)
            _rebuildFlags[tab] = true;
    bool refreshed = false;
    if (_visibleTab == kHierarchy)
        refreshed = _hierarchyList.refreshMappingRows();
    else if (_visibleTab == kBody)
        refreshed = _bodyList.refreshMappingRows();
    // Refreshing the rows in place clears the flag without adding to the rebuild count. If the
    // list could not do that, or another tab is visible, refreshed is false and a raised flag
    // leads to a full rebuild.
    if (refreshed)
        _rebuildFlags[_visibleTab] = false;
    else if (_rebuildFlags[_visibleTab])
        _rebuild(_visibleTab);
    _followRefreshedLists();
}

void MotifTextInfoWidget::_tabChanged(KwTabBox* box, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    const int tab = tabOfValue(box->currentValue());
    if (tab < 0 || tab >= kTabCount)
        return;
    // Set before anything else, because the selection and refresh steps below act on the visible
    // tab.
    self->_visibleTab = tab;
    // Read before the rebuild, which can make another marker current.
    TempMarker* current =
        tab == kMarker && self->callback ? self->callback->currentMarker() : nullptr;
    if (self->_rebuildFlags[tab])
        self->_rebuild(tab);
    // Scaling axes show only while the Scaling tab shows their row.
    self->showSelectedScalingAxes();
    // The selected body's row is selected here regardless of autoSelectListBody, which
    // setSelectedBody does obey.
    if (tab == kHierarchy || tab == kBody) {
        self->_selectBodyInVisibleList();
    } else if (tab == kMarker && current) {
        // The rebuild keeps the selected position and makes that row's marker current; the
        // marker that was current when the tab was chosen stays so.
        if (self->callback->currentMarker() != current)
            self->callback->setCurrentMarker(current);
        self->_markerList.selectMarker(current, false);
    }
    self->refreshScaleLimitsWindow();
}

// An edit made in the system-variable list can show in the other lists too, so all of them are
// marked, the sender included.
void MotifTextInfoWidget::_sysVarListChanged(MotifSysVarGroupList*, void* editor) {
    static_cast<MotifTextInfoWidget*>(editor)->markAllListsDirty();
}

// ---- Selected body ----

void MotifTextInfoWidget::_selectBodyInVisibleList() {
    if (!_selectedBody)
        return;
    if (_visibleTab == kHierarchy)
        _hierarchyList.selectBody(_selectedBody);
    else if (_visibleTab == kBody)
        _bodyList.selectBody(_selectedBody);
}

void MotifTextInfoWidget::setSelectedBody(int bodyIndex) {
    const KagModel* scene = model ? model->sceneModel() : nullptr;
    // Without a model or a scene the selection becomes null, and _selectBodyInVisibleList then
    // does nothing.
    _selectedBody = scene ? scene->body(bodyIndex) : nullptr;
    if (AppOptions::instance().autoSelectListBody)
        _selectBodyInVisibleList();
    if (_visibleTab == kSysVar)
        _rebuild(kSysVar);
}

void MotifTextInfoWidget::selectBody(KagBody* body) {
    // Stops an echo: the new body is stored before the callback runs, so a view that answers by
    // selecting the same body again ends here.
    if (!body || body == _selectedBody)
        return;
    setSelectedBody(body->id());
    if (callback)
        callback->selectBody(body);
}

void MotifTextInfoWidget::unselectBody() {
    if (!_selectedBody)
        return;
    // Cleared before the callback, so that a nested unselectBody returns at once.
    _selectedBody = nullptr;
    if (callback)
        callback->clearBodySelection();
}

void MotifTextInfoWidget::select(MotifBodyItem* row) {
    if (row)
        selectBody(row->body());
}

// Without a callback there is no view to ask, and the body counts as not hidden; isAxesShown
// answers in the same way.
bool MotifTextInfoWidget::isHidden(KagBody* body) {
    return callback && callback->isBodyHidden(body);
}

bool MotifTextInfoWidget::isAxesShown(KagBody* body) {
    return callback && callback->isBodyAxesShown(body);
}

int MotifTextInfoWidget::newMarkerType() {
    return callback ? callback->newMarkerType() : kRealMarker;
}

// ---- Markers ----

void MotifTextInfoWidget::selectInList(TempMarker* marker, bool reveal) {
    if (!marker)
        return;
    switch (_visibleTab) {
    case kHierarchy: _hierarchyList.selectMarker(marker); break;
    case kBody: _bodyList.selectMarker(marker); break;
    case kMarker: _markerList.selectMarker(marker, reveal); break;
    default: break;
    }
}

// Also the path by which the marker steps deliver a finished marker, through the lambda set in the
// constructor. Without a model or a marker nothing changes and no list is refreshed.
void MotifTextInfoWidget::addMarker(TempMarker* marker, const KtNullable<float>& realWeight) {
    if (!model || !marker)
        return;
    model->addMarker(marker, realWeight);
    markAllListsDirty();
}

void MotifTextInfoWidget::removeMarker(TempMarker* marker) {
    if (!model || !marker)
        return;
    // The marker commands are told first, while the model still holds the marker. The lists are
    // refreshed last, so that the rebuilt rows come from a model without it.
    _markerCommands->markerLeaving(marker);
    model->removeMarker(marker);
    markAllListsDirty();
}
