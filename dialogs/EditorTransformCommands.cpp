// The commands of the mapping and transform rows.
#include "dialogs/EditorTransformCommands.h"

#include <memory>

#include "dialogs/EditorBodyCommands.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "dialogs/TransformEditing.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVarRenumbering.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "model/KaTransform.h"
#include "scene/KagBody.h"

namespace {

// The body map of the mapping that holds that very transform object, in the mapping's order.
KaUnlockedBodyMap* mapHolding(const ProbSpecModel& model, const KaUnlockedTransform* t) {
    // Transforms are matched by address, so an equal transform in another map does not count. Once
    // found is set the inner loop no longer runs, which keeps the first match while ForEachBodyMap
    // visits the remaining maps.
    KaUnlockedBodyMap* found = nullptr;
    if (!model.mapping() || !t)
        return nullptr;
    ForEachBodyMap(*model.mapping(), [&](KaUnlockedBodyMap& map) {
        for (int i = 0; !found && i < map.count(); ++i)
            if (map[i] == t)
                found = &map;
    });
    return found;
}

} // namespace

// ---- The row callbacks the editor widget inherits ----

void MotifTextInfoWidget::edit(MotifMappingGroupItem* row) { _transformCommands->edit(row); }
void MotifTextInfoWidget::edit(MotifTFItem* row) { _transformCommands->edit(row); }
void MotifTextInfoWidget::convertToLinearCombination(MotifTFItem* row) {
    _transformCommands->convertToLinearCombination(row);
}
void MotifTextInfoWidget::appendTerm(MotifTFLinCombItem* row) {
    _transformCommands->appendTerm(row);
}
void MotifTextInfoWidget::edit(MotifTFCombSingleItem* row) { _transformCommands->edit(row); }
void MotifTextInfoWidget::removeTerm(MotifTFCombSingleItem* row) {
    _transformCommands->removeTerm(row);
}
void MotifTextInfoWidget::edit(MotifTFConstItem* row) { _transformCommands->edit(row); }
void MotifTextInfoWidget::appendCombinationTerm(const KtArray<SysVar>& sysVars, int newId) {
    _transformCommands->appendCombinationTerm(sysVars, newId);
}
// The body type dialog shows driven variables too.
void MotifTextInfoWidget::closeSysVarIdDialogs() {
    _transformCommands->closeSysVarIdDialogs();
    _bodyCommands->closeTypeDialog();
}
// This accessor and the next three return members of the commands object, so the references are
// valid before any widget has been made; callers that need the widget must test dialogWidget().
MotifBodyMapEditDialog& MotifTextInfoWidget::bodyMapDialog() {
    return _transformCommands->bodyMapDialog();
}
StdSysVarChooserDialog& MotifTextInfoWidget::variableChooser() {
    return _transformCommands->variableChooser();
}
MotifCombinationEditDialog& MotifTextInfoWidget::combinationDialog() {
    return _transformCommands->combinationDialog();
}
ConstantEditDialog& MotifTextInfoWidget::constantDialog() {
    return _transformCommands->constantDialog();
}

EditorTransformCommands::EditorTransformCommands(MotifTextInfoWidget& editor) : _editor(editor) {}

void EditorTransformCommands::_mappingEdited() {
    // The editor's callback is optional; the lists are marked dirty whether or not one is set.
    if (_editor.callback)
        _editor.callback->mappingChanged();
    _editor.markAllListsDirty();
}

// ---- Mapping rows ----

void EditorTransformCommands::edit(MotifMappingGroupItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row || !row->body())
        return;
    if (!_bodyMapDialog.dialogWidget()) {
        // The handlers are lambdas without captures, passed as plain function pointers, so the
        // commands object reaches them only as user data and has to stay at the same address for
        // as long as the dialog lives.
        _bodyMapDialog.setUserData(this);
        _bodyMapDialog.setOkCallback([](MotifBodyMapEditDialog* dialog, void* data) {
            // The dialog's own step before this one has written its copies into the model.
            auto* commands = static_cast<EditorTransformCommands*>(data);
            MotifTextInfoWidget& editor = commands->_editor;
            // Hiding comes first because closeSysVarIdDialogs acts on the body-map dialog only
            // while it is shown. The transform dialogs must be closed before the renumbering,
            // since they hold variable ids chosen under the old numbers.
            dialog->hide();
            editor.closeSysVarIdDialogs();
            if (editor.model)
                editor.model->renumberSysVars(); // closes the gaps in the ids
            dialog->clearBodyMap();
            commands->_mappingEdited();
        });
        _bodyMapDialog.setCancelCallback([](MotifBodyMapEditDialog* dialog, void*) {
            dialog->hide();
            dialog->clearBodyMap();
        });
        _bodyMapDialog.setModality(0);
        _bodyMapDialog.create(_editor.widget(), "bodyMapEditDialog");
    }
    // The widget is kept between openings, so the model, the map and the title are set again each
    // time rather than in the creation block.
    _bodyMapDialog.setModel(model);
    const KaUnlockedBodyMap* map = model->unlockedBodyMap(row->body());
    if (map) {
        _bodyMapDialog.setBodyMap(*map);
    } else {
        // A body without a map starts from an empty one under its id.
        KaUnlockedBodyMap empty;
        empty.setBodyId(row->body()->id());
        _bodyMapDialog.setBodyMap(empty);
    }
    // A body called "Pelvis" gives the title "Pelvis Mapping".
    _bodyMapDialog.setTitle(
        (KtStr(model->probDefBodyName(row->body()).charsOrEmpty()) + " Mapping").chars());
    _bodyMapDialog.show();
}

// ---- Transform rows ----

void EditorTransformCommands::_captureTransform(KagBody* body, KaUnlockedTransform* transform) {
    // The target is a pair of plain pointers that can outlive what they point to while a dialog
    // stays open, so ModelHoldsTransform goes along as the test of whether the model still has
    // that transform.
    _editor.captureTarget(_transformTarget, BodyTransformTarget{body, transform},
                          ModelHoldsTransform);
}

void EditorTransformCommands::_createTransformDialogs() {
    // Each dialog is guarded by its own widget test, so this can be called before every opening
    // and builds only what is not there yet.
    if (!_variableChooser.dialogWidget()) {
        _variableChooser.setUserData(this);
        _variableChooser.setResizable(true);
        _variableChooser.setTitle("Edit System Variable");
        _variableChooser.setOkCallback([](StdVarChooserDialog* chooser, void* data) {
            auto* commands = static_cast<EditorTransformCommands*>(data);
            chooser->hide();
            const int id = chooser->selectedId();
            // The lists and the 3D view are refreshed only when actOnTarget reports that it acted
            // on the captured transform.
            if (commands->_editor.actOnTarget(commands->_transformTarget,
                                              [&](const BodyTransformTarget& t) {
                                                  // The row's test for a simple transform was made at
                                                  // opening, so it is repeated at OK. An id of 0 or
                                                  // below changes no variable.
                                                  if (id > 0 && t.transform->isSimple())
                                                      t.transform->setSysVarId(id);
                                              }))
                commands->_mappingEdited();
        });
        _variableChooser.setCancelCallback([](StdVarChooserDialog* chooser, void* data) {
            // Releasing the target on Cancel keeps a later appendCombinationTerm from taking the
            // abandoned transform for its own.
            static_cast<EditorTransformCommands*>(data)->_transformTarget.release();
            chooser->hide();
        });
        _variableChooser.setModality(0);
        _variableChooser.create(_editor.widget(), "editTransformVariableDialog");
    }
    if (!_combinationDialog.dialogWidget()) {
        _combinationDialog.setUserData(this);
        // No OK handler is set here: appending and editing a term share this dialog, and each
        // installs its own handler before showing it.
        _combinationDialog.setCancelCallback([](MotifCombinationEditDialog* dialog, void* data) {
            static_cast<EditorTransformCommands*>(data)->_transformTarget.release();
            dialog->hide();
        });
        // Titled at creation too: the dialog is built ahead of its first showing.
        _combinationDialog.setTitle("Edit Linear Combination");
        _combinationDialog.setModality(0);
        _combinationDialog.create(_editor.widget(), "sysVarCombinationEditDialog");
    }
    if (!_constantDialog.dialogWidget()) {
        _constantDialog.setUserData(this);
        _constantDialog.setTitle("Edit Constant");
        _constantDialog.setOkCallback([](ConstantEditDialog* dialog, void* data) {
            auto* commands = static_cast<EditorTransformCommands*>(data);
            dialog->hide();
            // The field holds the constant as displayed. OffsetStored converts it back with the
            // same transform that OffsetShown used when the dialog was filled.
            const float shown = dialog->constant();
            if (commands->_editor.actOnTarget(
                    commands->_transformTarget, [&](const BodyTransformTarget& t) {
                        if (KaSysVarComb* comb = t.transform->sysVarComb())
                            comb->setConstant(OffsetStored(*t.transform, shown));
                    }))
                commands->_mappingEdited();
        });
        _constantDialog.setCancelCallback([](ConstantEditDialog* dialog, void* data) {
            static_cast<EditorTransformCommands*>(data)->_transformTarget.release();
            dialog->hide();
        });
        _constantDialog.setModality(0);
        _constantDialog.create(_editor.widget(), "constantEditDialog");
    }
}

void EditorTransformCommands::edit(MotifTFItem* row) {
    ProbSpecModel* model = _editor.model;
    // Only a single-variable transform has one variable to choose; combinations are edited through
    // their term and constant rows.
    if (!model || !row || !row->transform() || !row->transform()->isSimple())
        return;
    _createTransformDialogs();
    // This has to come before _captureTransform, because closing also releases the shared target.
    // In the opposite order the chooser would open with nothing to act on.
    _closeTransformDialogs();
    _variableChooser.setTitle("Edit System Variable");
    // The list is filled before the selection is made, so that the transform's present variable
    // can be found in it.
    _variableChooser.setSysVars(model->sysVars, false);
    _variableChooser.select(row->transform()->sysVarId());
    _captureTransform(row->body(), row->transform());
    _variableChooser.show();
}

void EditorTransformCommands::convertToLinearCombination(MotifTFItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row || !row->transform() || !row->transform()->isSimple())
        return;
    KaUnlockedTransform* old = row->transform();
    // The map is looked up while the old transform is still in it; after the conversion its
    // address would no longer be found there.
    KaUnlockedBodyMap* map = mapHolding(*model, old);
    if (!map)
        return;
    // An open dialog on the old transform would otherwise act on nothing at OK.
    _closeTransformDialogs();
    ConvertTransformToCombination(*map, old);
    // The map holds the combination in the old transform's place; the old one goes here.
    const std::unique_ptr<KaUnlockedTransform> replaced(old);
    // The old transform is freed on return, after the lists are marked. Rows built earlier may
    // still point to it, so they must not be used for it afterwards.
    _editor.markAllListsDirty();
}

void EditorTransformCommands::appendTerm(MotifTFLinCombItem* row) {
    if (!_editor.model || !row || !row->transform() || !row->transform()->sysVarComb())
        return;
    _closeTransformDialogs();
    // The capture must precede beginAppendTerm: the step returns through appendCombinationTerm,
    // which gives up at once when no target is captured.
    _captureTransform(row->body(), row->transform());
    _editor.beginAppendTerm(row);
}

void EditorTransformCommands::appendCombinationTerm(const KtArray<SysVar>& sysVars, int newId) {
    if (!_editor.model || !_transformTarget.isCaptured())
        return;
    // Unlike the edit methods, this one must not call _closeTransformDialogs, which would release
    // the target that appendTerm captured.
    _createTransformDialogs();
    // The handler is installed on every opening because the last use of the dialog may have been
    // an edit, whose handler would overwrite a term instead of adding one.
    _combinationDialog.setOkCallback([](MotifCombinationEditDialog* dialog, void* data) {
        auto* commands = static_cast<EditorTransformCommands*>(data);
        MotifTextInfoWidget& editor = commands->_editor;
        dialog->hide();
        const int id = dialog->selectedId();
        const float factor = dialog->factor();
        if (editor.actOnTarget(commands->_transformTarget, [&](const BodyTransformTarget& t) {
                editor.appendTermToCombination(t.transform, t.body->id(), id, factor);
            }))
            commands->_mappingEdited();
    });
    _combinationDialog.setTitle("Append Linear Combination");
    _combinationDialog.setSysVars(sysVars);
    // The variable given by newId is preselected with a factor of 1, so a plain OK appends it
    // unscaled.
    _combinationDialog.select(newId);
    _combinationDialog.setFactor(1.0f);
    _combinationDialog.show();
}

void EditorTransformCommands::edit(MotifTFCombSingleItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row || !row->transform())
        return;
    const KaSysVarComb* comb = row->transform()->sysVarComb();
    // The row keeps an index, not the term itself, so it is checked against the combination as it
    // is now: with three terms, 0 to 2 are accepted.
    if (!comb || row->termIndex() < 0 || row->termIndex() >= comb->numTerms())
        return;
    _createTransformDialogs();
    _closeTransformDialogs();
    _combinationDialog.setOkCallback([](MotifCombinationEditDialog* dialog, void* data) {
        auto* commands = static_cast<EditorTransformCommands*>(data);
        dialog->hide();
        const int id = dialog->selectedId();
        const float factor = dialog->factor();
        // The index is read from the member at OK, since the handler cannot capture it. It is
        // checked again below: index 2 with only two terms left changes nothing.
        const int index = commands->_termIndex;
        if (commands->_editor.actOnTarget(
                commands->_transformTarget, [&](const BodyTransformTarget& t) {
                    const KaSysVarComb* c = t.transform->sysVarComb();
                    if (c && index >= 0 && index < c->numTerms())
                        SetCombinationTerm(t.transform, index, id > 0 ? id : c->termId(index),
                                           factor);
                }))
            commands->_mappingEdited();
    });
    _combinationDialog.setTitle("Edit Linear Combination");
    _combinationDialog.setSysVars(model->sysVars);
    _combinationDialog.select(comb->termId(row->termIndex()));
    _combinationDialog.setFactor(comb->termCoefficient(row->termIndex()));
    // Both the index and the target are set after _closeTransformDialogs, which resets them to -1
    // and to no target. The OK handler needs the two together.
    _termIndex = row->termIndex();
    _captureTransform(row->body(), row->transform());
    _combinationDialog.show();
}

void EditorTransformCommands::removeTerm(MotifTFCombSingleItem* row) {
    if (!_editor.model || !row || !row->transform())
        return;
    KaSysVarComb* comb = row->transform()->sysVarComb();
    if (!comb || row->termIndex() < 0 || row->termIndex() >= comb->numTerms())
        return;
    // A term dialog open on this combination would name a term that moved.
    _closeTransformDialogs();
    // The later terms move down by one: removing term 0 of three turns terms 1 and 2 into 0 and 1.
    // Rows made before this carry the old indices until the lists are rebuilt.
    comb->removeTerm(row->termIndex());
    _mappingEdited();
}

void EditorTransformCommands::edit(MotifTFConstItem* row) {
    if (!_editor.model || !row || !row->transform())
        return;
    const KaSysVarComb* comb = row->transform()->sysVarComb();
    if (!comb)
        return;
    _createTransformDialogs();
    _closeTransformDialogs();
    // The constant is shown in the transform's display unit, and the dialog also gets the ratio of
    // stored to shown values for that transform. Both must come from the same transform that is
    // captured below.
    _constantDialog.setConstant(OffsetShown(*row->transform(), comb->constant()));
    _constantDialog.setStoredPerShown(OffsetStoredPerShown(*row->transform()));
    _captureTransform(row->body(), row->transform());
    _constantDialog.show();
}

void EditorTransformCommands::_closeTransformDialogs() {
    // Target and index are dropped even when no dialog is shown, so every opening starts from a
    // clean state and must capture again afterwards.
    _transformTarget.release();
    _termIndex = -1;
    // The widget test comes first because the dialogs are made on first use and may not exist yet;
    // a dialog that was never opened is skipped.
    if (_variableChooser.dialogWidget() && _variableChooser.isShown())
        _variableChooser.hide();
    if (_combinationDialog.dialogWidget() && _combinationDialog.isShown())
        _combinationDialog.hide();
    if (_constantDialog.dialogWidget() && _constantDialog.isShown())
        _constantDialog.hide();
}

void EditorTransformCommands::closeSysVarIdDialogs() {
    _closeTransformDialogs();
    // A hidden body-map dialog needs nothing here, as its own OK and Cancel handlers clear the map
    // after hiding it.
    if (_bodyMapDialog.dialogWidget() && _bodyMapDialog.isShown()) {
        // Its copies follow the ids of before; they are dropped, not committed.
        _bodyMapDialog.hide();
        _bodyMapDialog.clearBodyMap();
    }
}
