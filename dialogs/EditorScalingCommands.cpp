// The "Scaling" tab: scaling variables, limit and weight overrides, poses and
// their limit adjustments, and what follows the Scaling list's selection.
//
// Every command either changes the scale definition at once (after a question where one is
// asked) or fills a member dialog and returns; the dialog's OK handler makes the change. The
// handlers act on what the command captured when it filled the dialog (a variable, a pose, a
// weight override, a marker), not on the row selected when OK is pressed; a target gone
// meanwhile changes nothing and the lists are refreshed. Every change ends with
// markAllListsDirty, whose rebuild of the Scaling list restores its selection.
#include "dialogs/EditorScalingCommands.h"

#include <cfloat>
#include <cstdint>
#include <iostream>
#include <memory>

#include "dialogs/EditorSysVarCommands.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "dialogs/ScalingCommandSupport.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwXUtil.h"

namespace {

// The id itself travels as the pointer's value, so nothing is allocated or freed for a row: id 7
// goes in as the value 7 and idOfClosure gives 7 back. Such a closure must not be dereferenced.
void* idClosure(int id) {
    return reinterpret_cast<void*>(intptr_t(id));
}

int idOfClosure(void* closure) {
    return int(reinterpret_cast<intptr_t>(closure));
}

// The arguments go on to a printf-style format, so they must match its conversions; a KtStr is
// therefore passed as charsOrEmpty(), not as the object.
template <class... Args> KtStr formatted(const char* format, Args... args) {
    KtStr text;
    text.format(format, args...);
    return text;
}

// The static OK handlers get their object back through the untyped user data. The cast is valid
// because the commands here register `this` of exactly this class.
EditorScalingCommands* commandsOf(void* commands) {
    return static_cast<EditorScalingCommands*>(commands);
}

// A new override: both limits 0, no offset, no measured constant.
KhScaleDefData::LimitOverride_t zeroLimits(int sysVarId) {
    KhScaleDefData::LimitOverride_t limits;
    limits.sysVarId = sysVarId;
    limits.lower = KhScaleDefData::ScaleFloat(0.0f);
    limits.upper = KhScaleDefData::ScaleFloat(0.0f);
    return limits;
}

// The variables the pose has no limit adjustment for.
class PoseHasLimitOverrideFn : public SysVarHasOverrideFn {
public:
    // Holds the pose's position, not its name, so two poses with one name are told apart. The
    // object serves one filling of the chooser and is not kept for the OK handler.
    explicit PoseHasLimitOverrideFn(int pose) : _pose(pose) {}
    bool operator()(const ProbSpecModel& model, int sysVarId) const override {
        return model.poseHasLimitOverride(sysVarId, _pose);
    }

private:
    int _pose;
};

// The ids of the selected rows of a list dialog, in the list's order; with none selected the
// error box says what to choose (the dialog stays up) and false comes back.
bool chosenIds(KwListDialog* dialog, const char* chooseWhat, KtDArray<int>& ids) {
    // The ids are appended, so the caller passes an empty array. A false result means the user has
    // already been told, and the handler just returns with the dialog still up.
    KtDArray<void*> closures = dialog->list()->selectedClosures();
    for (int i = 0; i < closures.count(); ++i)
        ids.append(idOfClosure(closures[i]));
    if (ids.count() == 0)
        KwReportError(dialog->widget(), chooseWhat);
    return ids.count() > 0;
}

// The choosers of variables and markers: modal, resizable, OK and Cancel, several rows at once.
void createChooser(KwListDialog& dialog, Widget parent, const char* name) {
    // Callers come here while the dialog is not yet created, as the settings are made ahead of
    // create(). Title, OK handler and user data stay with the caller.
    dialog.setButtons(2);
    dialog.setModality(1);
    dialog.setResizable(true);
    dialog.list()->setSelectionPolicy(3);
    dialog.create(parent, name);
}

// The pose-name dialog: "Name:" and a field 20 columns wide, application-modal.
void createPoseNameDialog(KwStrDialog& dialog, Widget parent) {
    dialog.valueLabel = KtStr("Name:");
    dialog.columns = 20;
    dialog.columnsUnset = false;
    dialog.setModality(1);
    dialog.create(parent, "poseNameDialog");
}

// Refuses, while typed, a pose name the scale definition file would not give back as it is:
// Save All Changes would refuse it only afterwards.
bool refusedPoseName(KuStrDialog* dialog, const KtStr& name) {
    // KhPoseNameProblem gives null for a name that can be stored; otherwise its text is the end of
    // a sentence that starts with "it". True means the refusal has been shown, so the caller
    // returns and leaves the dialog open for another try.
    const char* why = KhPoseNameProblem(name);
    if (!why)
        return false;
    KwReportError(dialog->widget(),
                  (KtStr("The pose name cannot be saved: it ") + why + ".").chars());
    return true;
}

// The marker's weight override takes the weight; one is added when there is none.
void storeRealWeight(ProbSpecModel& model, int markerId, float weight) {
    KhScaleDefData::RealWeightOverride_t o;
    o.markerId = markerId;
    o.weight = weight;
    // Asking first keeps one override per marker id: an existing one is replaced, and a second one
    // is not added beside it.
    if (model.hasRealWeightOverride(markerId))
        model.setRealWeightOverride(o);
    else
        model.addRealWeightOverride(o);
}

// Hides the number dialog and reads its number, which its own check has let through.
bool acceptedNumber(KwSingleValueDialogBase* dialog, float& value) {
    // The dialog is hidden whatever getValue then answers, so a caller that returns on false
    // leaves no dialog behind. The cast relies on the handlers being attached to the editor's
    // number dialog, which holds a float.
    dialog->hide();
    return static_cast<KwSingleValueDialog<float>*>(dialog)->getValue(&value, true);
}

// "Real " and the First Field ID together in exactly 12 columns (cut or padded), then the
// body's name in full.
KtStr markerRowText(const TempMarker& marker) {
    std::string text = std::string("Real ") + FormatFirstFieldId(marker).charsOrEmpty();
    // "Real " takes 5 of the 12 columns and leaves 7 for the id: a two-character id is followed by
    // 5 blanks, a nine-character id loses its last two characters. Body names therefore start in
    // one column for every row.
    text.resize(12, ' ');
    if (marker.body)
        text += marker.body->name().charsOrEmpty();
    return KtStr(text.c_str());
}

} // namespace

// ---- The editor's forwards ----

void MotifTextInfoWidget::add(MotifScaleVarGroupItem* row) {
    // The row's type picks the overload here and again in EditorScalingCommands, so a new row type
    // needs a function in both classes.
    _scalingCommands->add(row);
}
void MotifTextInfoWidget::edit(MotifScaleVarItem* row) {
    _scalingCommands->edit(row);
}
void MotifTextInfoWidget::remove(MotifScaleVarItem* row) {
    _scalingCommands->remove(row);
}
void MotifTextInfoWidget::add(MotifSVLimitOverrideGroupItem* row) {
    _scalingCommands->add(row);
}
void MotifTextInfoWidget::edit(MotifSVLimitOverrideItem* row) {
    _scalingCommands->edit(row);
}
void MotifTextInfoWidget::remove(MotifSVLimitOverrideItem* row) {
    _scalingCommands->remove(row);
}
void MotifTextInfoWidget::add(MotifPoseLimitAdjsGroupItem* row) {
    _scalingCommands->add(row);
}
void MotifTextInfoWidget::add(MotifMarkerWeightOverrideGroupItem* row) {
    _scalingCommands->add(row);
}
void MotifTextInfoWidget::editDefaultWeight(MotifMarkerWeightOverrideGroupItem* row) {
    _scalingCommands->editDefaultWeight(row);
}
void MotifTextInfoWidget::edit(MotifMarkerWeightOverrideItem* row) {
    _scalingCommands->edit(row);
}
void MotifTextInfoWidget::remove(MotifMarkerWeightOverrideItem* row) {
    _scalingCommands->remove(row);
}
void MotifTextInfoWidget::selectMarker(MotifMarkerWeightOverrideItem* row) {
    _scalingCommands->selectMarker(row);
}
// This one takes the marker itself instead of a Scaling row, so it also works for a marker that
// has no weight override yet.
void MotifTextInfoWidget::editMarkerScaleWeight(TempMarker* marker) {
    _scalingCommands->editMarkerScaleWeight(marker);
}
void MotifTextInfoWidget::add(MotifPosesGroupItem* row) {
    _scalingCommands->add(row);
}
void MotifTextInfoWidget::edit(MotifPoseItem* row) {
    _scalingCommands->edit(row);
}
void MotifTextInfoWidget::remove(MotifPoseItem* row) {
    _scalingCommands->remove(row);
}
void MotifTextInfoWidget::showSelectedScalingAxes() {
    _scalingCommands->showSelectedScalingAxes();
}

// Only the editor reference is stored here. The dialogs get their widgets in the first command
// that needs them, with the editor's widgets as parents.
EditorScalingCommands::EditorScalingCommands(MotifTextInfoWidget& editor) : _editor(editor) {}

// ---- Captured targets ----

bool EditorScalingCommands::_modelHoldsScaleVar(const ProbSpecModel& model,
                                                const ScaleVarKey& key) {
    // Ids run from 1 to the count inclusive, and the range is tested before the name is read. The
    // name guards against a number that now means another variable: a key of id 3 and name "a" no
    // longer matches once variable 3 is called "b".
    return key.id >= 1 && key.id <= model.scaleVarCount() && model.scaleVarName(key.id) == key.name;
}

bool EditorScalingCommands::_modelHoldsWeightOverride(const ProbSpecModel& model,
                                                      const int& markerId) {
    // The marker id alone identifies an override, so one removed and added again under the same id
    // still counts as the captured target.
    return model.hasRealWeightOverride(markerId);
}

// ---- Scaling variables ----

void EditorScalingCommands::add(MotifScaleVarGroupItem*) {
    ProbSpecModel* model = _editor.model;
    if (!model)
        return;
    // Adding and editing share this dialog. Its widgets are made once, by whichever command comes
    // first, while title, OK handler and contents are set on every opening; leaving one out would
    // show or run what the other command left there.
    if (!_scaleVarDialog.dialogWidget()) {
        _scaleVarDialog.setModality(0);
        _scaleVarDialog.create(_editor.widget(), "editScaleVarDialog");
    }
    _scaleVarDialog.setTitle("Add Scaling Variable");
    _scaleVarDialog.setOkCallback(_addScaleVarOk);
    _scaleVarDialog.setUserData(this);
    // The new variable starts with the whole finite float range as its limits, which restricts
    // nothing until the user narrows it. No target is captured, since nothing in the model is
    // being edited yet.
    KhScaleDefData::ScaleVar empty;
    empty.name = KtStr("");
    empty.lower = KhScaleDefData::ScaleFloat(-FLT_MAX);
    empty.upper = KhScaleDefData::ScaleFloat(FLT_MAX);
    _scaleVarDialog.setScaleVar(empty);
    _scaleVarDialog.show();
}

// Adds the dialog's variable to the model attached when OK is pressed. A name already in use is
// reported over the dialog, which stays open with the user's entries; it is hidden only after the
// insertion.
void EditorScalingCommands::_addScaleVarOk(MotifEditScaleVarDialog* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    KwUpdateDisplay(dialog->dialogWidget());
    if (!self->_editor.model)
        return;
    // Ids start at 1, so inserting at n + 1 puts the variable last: with 3 variables it becomes
    // number 4, and the numbers of the others do not change.
    const int n = self->_editor.model->scaleVarCount();
    KhScaleDefData::ScaleVar var = dialog->scaleVar();
    if (self->_editor.model->hasScaleVarNamed(var.name)) {
        KtReportError("An existing scaling variable already has this name.");
        KwReportGlobalMessages(dialog->dialogWidget());
        return;
    }
    self->_editor.model->insertScaleVar(n + 1, var);
    dialog->hide();
    self->_editor.markAllListsDirty();
}

void EditorScalingCommands::edit(MotifScaleVarItem* row) {
    ProbSpecModel* model = _editor.model;
    // The row's index is checked against the model's present count before it is used as an id, so
    // a row left over from a longer list does nothing.
    if (!model || !row || row->index() < 1 || row->index() > model->scaleVarCount())
        return;
    if (!_scaleVarDialog.dialogWidget()) {
        _scaleVarDialog.setModality(0);
        _scaleVarDialog.create(_editor.widget(), "editScaleVarDialog");
    }
    _scaleVarDialog.setTitle("Edit Scaling Variable");
    _scaleVarDialog.setOkCallback(_editScaleVarOk);
    _scaleVarDialog.setUserData(this);
    ScaleVarKey key;
    key.id = row->index();
    key.name = model->scaleVarName(key.id);
    // Number and name are captured together, and _modelHoldsScaleVar compares both again when OK
    // is pressed. The row is not kept, as a rebuild of the list may replace it.
    _editor.captureTarget(_editedScaleVar, key, _modelHoldsScaleVar);
    _scaleVarDialog.setScaleVar(model->scaleVar(key.id));
    _scaleVarDialog.show();
}

void EditorScalingCommands::_editScaleVarOk(MotifEditScaleVarDialog* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    KwUpdateDisplay(dialog->dialogWidget());
    // The values are copied out of the dialog before it is hidden. The dialog closes even if the
    // variable has gone meanwhile; in that case the action is not run.
    const KhScaleDefData::ScaleVar var = dialog->scaleVar();
    dialog->hide();
    if (self->_editor.actOnTarget(self->_editedScaleVar, [&](const ScaleVarKey& key) {
            self->_editor.model->setScaleVar(key.id, var);
        }))
        self->_editor.markAllListsDirty();
}

void EditorScalingCommands::remove(MotifScaleVarItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row)
        return;
    const int id = row->index();
    if (id < 1 || id > model->scaleVarCount())
        return;
    // The name is copied now because it is needed twice later: in the texts, and after the
    // question to tell whether the id still means the same variable.
    const KtStr name = model->scaleVarName(id);
    // A variable that the scale definition still uses is refused before any question is asked, so
    // its users are not left pointing at a missing number.
    if (model->scaleDef().usesScalingVar(id)) {
        KwReportError(_editor.widget(),
                      formatted("Scaling var \"%s\" is being used and cannot be removed.",
                                name.charsOrEmpty())
                          .chars());
        return;
    }
    const KtStr question = formatted("Remove scaling var \"%s\"?", name.charsOrEmpty());
    if (KwAskYesNo(_editor.widget(), question.chars()) != KwAnswerYes)
        return;
    // The question ran a modal loop: remove the variable only while it is still the one asked
    // about.
    if (id > model->scaleVarCount() || model->scaleVarName(id) != name)
        return;
    model->removeScaleVar(id);
    _editor.markAllListsDirty();
}

// ---- Limit overrides ----

void EditorScalingCommands::_fillLimitOverrideList(const char* title,
                                                   const SysVarHasOverrideFn& has,
                                                   KwListDialog::Callback okHandler) {
    ProbSpecModel* model = _editor.model;
    const char* scalingTab = MotifTextInfoWidget::kTabLabels[MotifTextInfoWidget::kScaling];
    // One chooser serves both the system variables' own limit overrides and those of a pose. It is
    // created once, but title, OK handler and rows are set on each call, because the previous use
    // may have been the other kind.
    if (_limitOverrideChooser.notCreated())
        createChooser(_limitOverrideChooser, _editor.tabBox().pageWidget(scalingTab),
                      "addSVLimitOverrideDialog");
    _limitOverrideChooser.setTitle(title);
    _limitOverrideChooser.setOkCallback(okHandler);
    _limitOverrideChooser.setUserData(this);
    KwList* list = _limitOverrideChooser.list();
    list->removeAllItems();
    const SysVarList& vars = model->sysVars;
    // Id 0 is passed over and the bound is exclusive: an element count of 5 offers ids 1 to 4. Ids
    // the model calls invalid, and those that already have the override in question, are left out.
    for (int id = 1; id < vars.elementCount(); ++id) {
        if (!model->isSysVarValid(id) || has(*model, id))
            continue;
        // The id goes along as the closure because a row's place in the list is not its id once
        // some variables are skipped. Id 7 described as knee reads "  7 "knee"", the number
        // right-aligned in three columns.
        list->addItem(formatted("%3d \"%s\"", id, vars[id].description.charsOrEmpty()),
                      idClosure(id));
    }
    list->updateItems();
    _limitOverrideChooser.show();
}

void EditorScalingCommands::add(MotifSVLimitOverrideGroupItem*) {
    ProbSpecModel* model = _editor.model;
    if (!model)
        return;
    _fillLimitOverrideList("Add System Variable Limit Override", SysVarHasScaleLimitOverrideFn(),
                           _addLimitOverridesOk);
}

void EditorScalingCommands::_addLimitOverridesOk(KwListDialog* dialog, void* commands) {
    // The selection is checked before the model, so an empty choice gets its message and the
    // chooser stays open for another try.
    EditorScalingCommands* self = commandsOf(commands);
    KtDArray<int> ids;
    if (!chosenIds(dialog, "Select a System Variable.", ids))
        return;
    if (!self->_editor.model)
        return;
    // The rows date from when the chooser was filled, so each id is tested again against the model
    // as it is now. An override that exists by then is left alone and keeps its limits.
    for (int i = 0; i < ids.count(); ++i)
        if (self->_editor.model->isSysVarValid(ids[i]) &&
            !self->_editor.model->hasLimitOverride(ids[i]))
            self->_editor.model->setLimitOverrideEnabled(ids[i], true);
    // The lists are marked before a row is selected, since the new override has no row in the old
    // contents.
    self->_editor.markAllListsDirty();
    dialog->hide();
    if (self->_editor.visibleTab() != MotifTextInfoWidget::kScaling)
        return;
    // A single new override is selected, ready to be edited. With several there is no one row to
    // prefer, so their group is opened instead.
    if (ids.count() == 1)
        self->_editor.scalingList().selectLimitOverride(ids[0]);
    else
        self->_editor.scalingList().expandLimitOverrides();
}

void EditorScalingCommands::edit(MotifSVLimitOverrideItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row)
        return;
    // The null pose asks for the variable's own scale limits; the pose adjustment row opens the
    // same window with its pose's key.
    _editor.sysVarCommands().openScaleLimitsWindow(row->id(), nullptr);
}

void EditorScalingCommands::remove(MotifSVLimitOverrideItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row)
        return;
    // The override is taken away through the setter, with zeroed limits and the flags false, not
    // through a separate removal call. No question is asked first.
    model->setSysVarLimitOverride(zeroLimits(row->id()), false, 0.0f, 0.0f, false);
    _editor.markAllListsDirty();
}

// ---- Pose limit adjustments ----

void EditorScalingCommands::add(MotifPoseLimitAdjsGroupItem* row) {
    PoseKey key;
    // livePoseOfRow both checks the row's pose against the model and fills the key with its
    // position and name. On false the key must not be used.
    if (!scalingcommands::livePoseOfRow(_editor.model, row, key))
        return;
    // The chooser's OK handler gets nothing but this object, so the pose has to be remembered
    // here. The filter below uses the same key, so the variables offered and the later change
    // concern one pose.
    _editor.captureTarget(_poseOfNewLimits, key, scalingcommands::ModelHoldsPose);
    _fillLimitOverrideList("Add System Variable Limit Override",
                           PoseHasLimitOverrideFn(key.position), _addPoseLimitOverridesOk);
}

void EditorScalingCommands::_addPoseLimitOverridesOk(KwListDialog* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    KtDArray<int> ids;
    if (!chosenIds(dialog, "Select a System Variable.", ids))
        return;
    dialog->hide();
    // The name is copied out of the action because the lines after it still need it to find the
    // pose in the Scaling list, while the key is only handed to the action for its duration.
    KtStr poseName;
    if (!self->_editor.actOnTarget(self->_poseOfNewLimits, [&](const PoseKey& key) {
            poseName = key.name;
            // The pose is addressed by position, so with two poses of one name the captured one
            // gets the adjustments. Variables that are no longer valid are passed over and the
            // rest are still handled.
            for (int i = 0; i < ids.count(); ++i)
                if (self->_editor.model->isSysVarValid(ids[i]))
                    self->_editor.model->setPoseLimitOverrideEnabled(ids[i], key.position, true);
        }))
        return;
    self->_editor.markAllListsDirty();
    if (self->_editor.visibleTab() != MotifTextInfoWidget::kScaling)
        return;
    if (ids.count() == 1)
        self->_editor.scalingList().selectPoseLimitOverride(poseName, ids[0]);
    else
        self->_editor.scalingList().expandPoseLimitOverrides(poseName);
}

void EditorScalingCommands::edit(MotifPoseLimitAdjsItem* row) {
    PoseKey key;
    if (!scalingcommands::livePoseOfRow(_editor.model, row, key))
        return;
    // The key is passed by address, which makes the window show this pose's adjustment instead of
    // the variable's own limits.
    _editor.sysVarCommands().openScaleLimitsWindow(row->id(), &key);
}

void EditorScalingCommands::remove(MotifPoseLimitAdjsItem* row) {
    ProbSpecModel* model = _editor.model;
    PoseKey key;
    if (!scalingcommands::livePoseOfRow(model, row, key))
        return;
    model->setPoseLimitOverride(key.position, zeroLimits(row->id()), false, 0.0f, 0.0f, false);
    _editor.markAllListsDirty();
}

// ---- Marker weight overrides ----

void EditorScalingCommands::add(MotifMarkerWeightOverrideGroupItem*) {
    ProbSpecModel* model = _editor.model;
    if (!model)
        return;
    // This chooser has one purpose, so title and handler are set once, with its creation. Its rows
    // are filled anew on every opening, because markers and overrides change in between.
    if (_markerChooser.notCreated()) {
        _markerChooser.setTitle("Add Marker Weight Override");
        _markerChooser.setOkCallback(_addWeightOverridesOk);
        _markerChooser.setUserData(this);
        createChooser(_markerChooser, _editor.widget(), "markerDialog");
    }
    KwList* list = _markerChooser.list();
    list->removeAllItems();
    for (KtDLListReadCursor cursor(model->markers()); !cursor.atEnd(); cursor.next()) {
        // The list stores pointers, so the cursor's data is the address of a stored TempMarker*
        // and is dereferenced once to get the marker.
        TempMarker* marker = *static_cast<TempMarker* const*>(cursor.data());
        if (marker->typeCode() != kRealMarker || model->hasRealWeightOverride(marker->scaleId()))
            continue;
        // The row carries the marker's id, not its pointer, so a marker deleted while the chooser
        // is up leaves no dangling pointer in the list. The id is also what overrides are stored
        // under.
        list->addItem(markerRowText(*marker), idClosure(marker->scaleId()));
    }
    list->updateItems();
    _markerChooser.show();
}

void EditorScalingCommands::_addWeightOverridesOk(KwListDialog* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    KtDArray<int> ids;
    if (!chosenIds(dialog, "Select a marker to add.", ids))
        return;
    if (!self->_editor.model)
        return;
    // New overrides start at the default weight. If the default is 2, each added marker gets an
    // override of 2, which the user can then edit.
    const float weight = self->_editor.model->defaultRealWeight();
    for (int i = 0; i < ids.count(); ++i) {
        // The test runs inside the loop, so if two chosen rows carry the same id, the second finds
        // the override the first has just added and is skipped.
        if (self->_editor.model->hasRealWeightOverride(ids[i]))
            continue;
        KhScaleDefData::RealWeightOverride_t o;
        o.markerId = ids[i];
        o.weight = weight;
        self->_editor.model->addRealWeightOverride(o);
    }
    self->_editor.markAllListsDirty();
    dialog->hide();
}

void EditorScalingCommands::editDefaultWeight(MotifMarkerWeightOverrideGroupItem*) {
    ProbSpecModel* model = _editor.model;
    if (!model)
        return;
    // The number dialog belongs to the editor and is shared by the weight commands, so title,
    // starting value and handler are passed on every call.
    scalingcommands::showNumberDialog(_editor.numberDialog(), _editor.widget(),
                                      "Edit Default Weight", model->defaultRealWeight(),
                                      scalingcommands::NumberKind::Weight, _defaultWeightOk, this);
}

void EditorScalingCommands::_defaultWeightOk(KwSingleValueDialogBase* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    float value = 0;
    // No target is captured for this command, as the default weight belongs to the model as a
    // whole: the number goes to the model attached when OK is pressed. acceptedNumber comes first
    // in the test, so the dialog is hidden even with no model.
    if (!acceptedNumber(dialog, value) || !self->_editor.model)
        return;
    self->_editor.model->setDefaultRealWeight(value);
    self->_editor.markAllListsDirty();
}

void EditorScalingCommands::edit(MotifMarkerWeightOverrideItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row)
        return;
    const KhScaleDefData::RealWeightOverride_t* o = model->findRealWeightOverride(row->scaleId());
    if (!o)
        return;
    // The id is captured, not the pointer just found: the override may be replaced or removed
    // while the dialog is up, and the id can be looked up again.
    _editor.captureTarget(_editedWeightOverride, row->scaleId(), _modelHoldsWeightOverride);
    scalingcommands::showNumberDialog(_editor.numberDialog(), _editor.widget(), "Edit Weight",
                                      o->weight, scalingcommands::NumberKind::Weight,
                                      _weightOverrideOk, this);
}

void EditorScalingCommands::_weightOverrideOk(KwSingleValueDialogBase* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    float value = 0;
    if (!acceptedNumber(dialog, value))
        return;
    // This target counts as present only while the override exists, so here storeRealWeight
    // replaces a weight; an override removed meanwhile is not brought back by OK.
    if (self->_editor.actOnTarget(self->_editedWeightOverride, [&](const int& markerId) {
            storeRealWeight(*self->_editor.model, markerId, value);
        }))
        self->_editor.markAllListsDirty();
}

void EditorScalingCommands::remove(MotifMarkerWeightOverrideItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row)
        return;
    const int id = row->scaleId();
    const KtStr question = formatted("Remove marker weight override for marker %d?", id);
    if (KwAskYesNo(_editor.widget(), question.chars()) != KwAnswerYes)
        return;
    // The override is looked up after the question, not before, since the question runs a modal
    // loop in which it may have gone. The lists are marked in either case.
    if (const KhScaleDefData::RealWeightOverride_t* o = model->findRealWeightOverride(id)) {
        // The pointer leads to the model's own entry, so a copy is passed and the argument does
        // not depend on the entry being removed.
        const KhScaleDefData::RealWeightOverride_t copy = *o;
        model->removeRealWeightOverride(copy);
    }
    _editor.markAllListsDirty();
}

void EditorScalingCommands::selectMarker(MotifMarkerWeightOverrideItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!_editor.callback || !model || !row)
        return;
    // The row knows only an id; if the model has no marker with that id, the current marker stays
    // as it is.
    if (TempMarker* marker = model->findMarkerById(row->scaleId()))
        _editor.callback->setCurrentMarker(marker);
}

void EditorScalingCommands::editMarkerScaleWeight(TempMarker* marker) {
    ProbSpecModel* model = _editor.model;
    // The pointer is looked for in the model before anything is read through it, so scaleId()
    // below is called only on a marker the model holds.
    if (!model || !marker || !ModelHoldsMarker(*model, marker))
        return;
    const KtNullable<float> current = model->realWeightOverride(marker->scaleId());
    _editor.captureTarget(_weightedMarker, marker, ModelHoldsMarker);
    // Without an override the dialog starts from the default weight. Pressing OK unchanged still
    // creates an override: with a default of 2 the marker then has its own weight of 2 and no
    // longer follows later changes of the default.
    scalingcommands::showNumberDialog(_editor.numberDialog(), _editor.widget(), "Edit Weight",
                                      current.isNull ? model->defaultRealWeight() : current.value,
                                      scalingcommands::NumberKind::Weight, _markerWeightOk, this);
}

void EditorScalingCommands::_markerWeightOk(KwSingleValueDialogBase* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    float value = 0;
    if (!acceptedNumber(dialog, value))
        return;
    // The captured target is the marker, not its override, so the change goes through when there
    // was no override at the start; storeRealWeight then adds one.
    if (self->_editor.actOnTarget(self->_weightedMarker, [&](TempMarker* const& marker) {
            storeRealWeight(*self->_editor.model, marker->scaleId(), value);
        }))
        self->_editor.markAllListsDirty();
}

// ---- Poses ----

void EditorScalingCommands::add(MotifPosesGroupItem*) {
    ProbSpecModel* model = _editor.model;
    if (!model)
        return;
    // Adding and renaming share the name dialog. Each sets title, handler and data before showing
    // it, so the handler that runs belongs to the command that opened it last.
    if (_poseNameDialog.notCreated())
        createPoseNameDialog(_poseNameDialog, _editor.widget());
    _poseNameDialog.setTitle("Add Pose");
    _poseNameDialog.okCallback = _addPoseOk;
    _poseNameDialog.okData = this;
    _poseNameDialog.show();
}

// Checks the name in two steps, first whether it can be stored, then whether it is taken. Either
// refusal leaves the dialog open and the model unchanged.
void EditorScalingCommands::_addPoseOk(KuStrDialog* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    if (!self->_editor.model)
        return;
    const KtStr name = dialog->getString();
    if (refusedPoseName(dialog, name))
        return;
    KhScaleDefData& scaleDef = self->_editor.model->scaleDef();
    if (scaleDef.hasPose(name)) {
        KwReportError(dialog->widget(), "Another pose already has that name.");
        return;
    }
    // The pose is held by the unique_ptr while it is being filled and handed over by release()
    // when it enters the list, which owns its poses from then on.
    auto pose = std::make_unique<KhScaleDefData::Pose_t>();
    pose->name = name;
    scaleDef.poses.append(pose.release());
    self->_editor.markAllListsDirty();
    dialog->setShown(false);
    // The row is found by name, which can mean only the new pose here, as hasPose has just ruled
    // out another. The selection follows the marking of the lists because the old contents have no
    // row for it.
    if (self->_editor.visibleTab() == MotifTextInfoWidget::kScaling) {
        self->_editor.scalingList().selectPose(name);
        self->_editor.scalingList().expandPose(name);
    }
}

void EditorScalingCommands::edit(MotifPoseItem* row) {
    PoseKey key;
    if (!scalingcommands::livePoseOfRow(_editor.model, row, key))
        return;
    if (_poseNameDialog.notCreated())
        createPoseNameDialog(_poseNameDialog, _editor.widget());
    // The position is captured with the name, so the rename reaches the pose of this row even
    // where another has the same name.
    _editor.captureTarget(_renamedPose, key, scalingcommands::ModelHoldsPose);
    _poseNameDialog.setTitle("Edit Pose");
    _poseNameDialog.okCallback = _renamePoseOk;
    _poseNameDialog.okData = this;
    _poseNameDialog.setString(key.name.charsOrEmpty());
    _poseNameDialog.show();
}

void EditorScalingCommands::_renamePoseOk(KuStrDialog* dialog, void* commands) {
    EditorScalingCommands* self = commandsOf(commands);
    const KtStr name = dialog->getString();
    // Only looks at the target, so that the name checks can keep the dialog open and the next OK
    // still finds the pose captured. A null key means the pose has gone; the checks that need it
    // are then skipped.
    const PoseKey* key =
        self->_renamedPose.resolve(self->_editor.model, self->_editor.modelGeneration());
    // An unchanged name closes the dialog with no change to the model. This comes before the other
    // checks: otherwise a pose could not keep a name that the storage check refuses, and hasPose
    // would find the pose itself.
    if (key && key->name == name) {
        self->_renamedPose.release();
        dialog->setShown(false);
        return;
    }
    if (refusedPoseName(dialog, name))
        return;
    // The pose's own name was dealt with above, so a match here is another pose.
    if (key && self->_editor.model->scaleDef().hasPose(name)) {
        KwReportError(dialog->widget(), "Another pose already has that name.");
        return;
    }
    dialog->setShown(false);
    // The pose is renamed in place, at its own position: a file may hold two poses of one
    // name, and only the captured one is meant.
    if (self->_editor.actOnTarget(self->_renamedPose, [&](const PoseKey& target) {
            // The pose is looked up from the key at the moment of the change, with no pointer kept
            // from when the dialog was opened, and a failed lookup renames nothing.
            if (KhScaleDefData::Pose_t* pose =
                    scalingcommands::findPose(self->_editor.model->scaleDef(), target))
                pose->name = name;
        }))
        self->_editor.markAllListsDirty();
}

void EditorScalingCommands::remove(MotifPoseItem* row) {
    ProbSpecModel* model = _editor.model;
    PoseKey key;
    if (!scalingcommands::livePoseOfRow(model, row, key))
        return;
    if (KwAskYesNo(_editor.widget(), "Remove pose?") != KwAnswerYes)
        return;
    // Removed by position, so that of two poses with one name only the row's goes. A pose's
    // number is its position, so the later poses move down one place in their order.
    KhScaleDefData& scaleDef = model->scaleDef();
    // The pose is the list's until it leaves it, then this call's.
    KhScaleDefData::Pose_t* pose = scalingcommands::findPose(scaleDef, key);
    // The lookup comes after the question, so a pose that went while the question was up ends the
    // command here, before the list is touched.
    if (!pose)
        return;
    KtDArray<KhScaleDefData::Pose_t*>& poses = scaleDef.poses;
    const int n = poses.count();
    // Closes the gap by copying later pointers one place down. With n = 4 and position 1, places 2
    // and 3 move to 1 and 2, and resize(3) drops the last, now doubled, pointer. For the last pose
    // the loop does not run and the resize alone removes it.
    for (int k = key.position; k + 1 < n; ++k)
        poses[k] = poses[k + 1];
    poses.resize(n - 1);
    // The array holds plain pointers, so shrinking it deletes no pose; this owner does. It is
    // destroyed at the end of the function, so the pose still exists while the lists are being
    // marked.
    const std::unique_ptr<KhScaleDefData::Pose_t> removed(pose);
    _editor.markAllListsDirty();
}

// ---- Following the Scaling list's selection ----

void MotifTextInfoWidget::ScalingListClient::selectionChanged() {
    // Both followers read the selection from the list themselves, so nothing is passed to them.
    _editor->refreshScaleLimitsWindow();
    _editor->showSelectedScalingAxes();
}

// The axes of the selected body scaling, or of the selected axis row's body scaling with that
// axis picked out, go to the 3D view; any other row, no row, another tab or a body the scene
// does not have clears the display.
void EditorScalingCommands::showSelectedScalingAxes() {
    ProbSpecModel* model = _editor.model;
    if (!_editor.callback)
        return;
    KtNullable<ScalingAxes> shown;
    // Without a model, or with another tab in front, the row is null. Both casts below then give
    // null too, and the function runs on to the clearing at its end.
    MotifProbSpecItem* row = model && _editor.visibleTab() == MotifTextInfoWidget::kScaling
                                 ? _editor.scalingList().selectedItem()
                                 : nullptr;
    const KhScaleDefData::BodyParams_t* scaling = nullptr;
    KtNullable<int> axis;
    if (MotifBodyParamItem* scalingRow = dynamic_cast<MotifBodyParamItem*>(row)) {
        scaling = &scalingRow->scaling();
    } else if (MotifBodyParamAxisItemBase* axisRow =
                   dynamic_cast<MotifBodyParamAxisItemBase*>(row)) {
        // An axis row does not supply the body scaling itself, so its parent row is asked for it.
        // With no parent found, scaling stays null and the display is cleared.
        if (MotifBodyParamItem* parent = _editor.scalingList().bodyParamOfAxis(axisRow)) {
            scaling = &parent->scaling();
            axis = KtNullable<int>(axisRow->axis());
        }
    }
    const KagModel* scene = model ? model->sceneModel() : nullptr;
    if (scaling && scene) {
        // The scaling names its body by text, while the view is given the id of the body found in
        // the scene. A name the scene lacks leaves `shown` null.
        if (KagBody* body = scene->findBody(scaling->bodyName.charsOrEmpty())) {
            ScalingAxes axes;
            axes.bodyId = body->id();
            axes.axes[0] = scaling->firstAxis;
            axes.axes[1] = scaling->secondAxis;
            axes.axes[2] = scaling->thirdAxis;
            // Null when the body scaling's own row is selected, so no single axis is picked out.
            axes.selectedAxis = axis;
            shown = KtNullable<ScalingAxes>(axes);
        }
    }
    // Clearing is sent only when axes are shown, so that refreshes elsewhere stay silent.
    if (shown.isNull && !_scalingAxesShown)
        return;
    // The flag follows what is sent: axes set it, and the next clearing is sent once and resets
    // it, so further clearings return above. Axes are sent on every call, even if they are the
    // same as before, which lets edited axes reach the view.
    _scalingAxesShown = !shown.isNull;
    _editor.callback->showScalingAxes(shown);
}
