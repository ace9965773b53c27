// The commands of the body rows and of the mapping and transform rows.
#include "dialogs/MotifTextInfoWidget.h"

#include <memory>

#include "dialogs/TransformEditing.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVarRenumbering.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "model/KaTransform.h"
#include "scene/KagBody.h"
#include "toolkit/KtList.h"
#include "widgets/KwMessageBox.h"

namespace {

// A problem-definition body name holds at most this many characters.
const int kMaxProbDefNameLength = 20;

// The markers bound to the body, then those of its problem-definition children, depth first.
void collectMarkers(const ProbSpecModel& model, const KagBody* body,
                    KtDArray<TempMarker*>& markers) {
    if (model.hasMarkersOnBody(body)) {
        std::unique_ptr<KtList<TempMarker*>> on(model.markersOnBody(body));
        for (KtDLListReadCursor cursor(*on); !cursor.atEnd(); cursor.next())
            markers.append(*static_cast<TempMarker* const*>(cursor.data()));
    }
    for (int i = 0; i < body->numChildren(); ++i)
        if (model.isBodyInProbDef(body->child(i)))
            collectMarkers(model, body->child(i), markers);
}

// Translations and rotations of the map that something drives, each axis counted once.
int drivenAxisCount(const KaUnlockedBodyMap* map) {
    if (!map)
        return 0;
    return int(map->hasTranslationX()) + int(map->hasTranslationY()) +
           int(map->hasTranslationZ()) + int(map->hasRotationX()) + int(map->hasRotationY()) +
           int(map->hasRotationZ());
}

int degreesOfFreedom(const ProbSpecModel& model, const KagBody* body) {
    int count = drivenAxisCount(model.unlockedBodyMap(body));
    for (int i = 0; i < body->numChildren(); ++i)
        if (model.isBodyInProbDef(body->child(i)))
            count += degreesOfFreedom(model, body->child(i));
    return count;
}

// Every driven axis of the body and of its problem-definition descendants (children first)
// becomes undriven. Each driven transform is replaced, so that an axis that two transforms
// drive (a repeated axis) is left undriven as well.
void detachDrivenAxes(ProbSpecModel& model, const KagBody* body) {
    for (int i = 0; i < body->numChildren(); ++i)
        if (model.isBodyInProbDef(body->child(i)))
            detachDrivenAxes(model, body->child(i));
    KaUnlockedBodyMap* map = model.unlockedBodyMap(body);
    if (!map || (!map->hasTranslation() && !map->hasRotation()))
        return;
    for (int position = 0; position < map->count(); ++position) {
        KaUnlockedTransform* t = (*map)[position];
        if (!t || !t->isDriven())
            continue;
        if (KaUnlockedTransform* undriven = KaUnlockedTransform::createSimple(t->dofCode(), 0)) {
            (*map)[position] = undriven;
            delete t;
        }
    }
}

// What deleting m markers, d degrees of freedom and b bodies asks; empty when nothing but a
// bare body goes.
KtStr deletionQuestion(int m, int d, int b) {
    KtStr message("");
    if (m > 0) {
        if (d < 1)
            message.format("%d markers will be deleted.", m);
        else
            message.format("%d markers and %d degrees of freedom will be deleted.", m, d);
    } else if (d > 0) {
        message.format("%d degrees of freedom will be deleted.", d);
    }
    if (b > 1) {
        const bool alone = message.length() == 0;
        message = KtStr().format("%i bodies will be deleted from the problem definition%s%s", b,
                                 alone ? "." : ", also ", alone ? "" : message.chars());
    }
    return message;
}

// The new name of a problem-definition body under Rename Descendants.
KtStr renamedDescendant(const KtStr& name, const KtStr& search, const KtStr& replacement) {
    KtStr renamed(name);
    renamed.replaceAll(search.charsOrEmpty(), replacement.charsOrEmpty());
    if (renamed.length() > kMaxProbDefNameLength)
        renamed = renamed.left(kMaxProbDefNameLength);
    return renamed;
}

void renameBelow(ProbSpecModel& model, const KagBody* body, const KtStr& search,
                 const KtStr& replacement) {
    for (int i = 0; i < body->numChildren(); ++i) {
        const KagBody* child = body->child(i);
        if (model.isBodyInProbDef(child)) {
            const KtStr renamed =
                renamedDescendant(model.probDefBodyName(child), search, replacement);
            // An empty name would take the body out of the problem definition and leave its
            // markers and transforms behind; such a body keeps its name.
            if (renamed.length() > 0)
                model.setProbDefBodyName(child, renamed);
        }
        renameBelow(model, child, search, replacement);
    }
}

// The body map of the mapping that holds that very transform object, in the mapping's order.
KaUnlockedBodyMap* mapHolding(const ProbSpecModel& model, const KaUnlockedTransform* t) {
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

// After a change of a body map: the 3D view takes the mapping again and the lists follow.
void mappingEdited(MotifTextInfoWidget& editor) {
    if (editor.callback)
        editor.callback->mappingChanged();
    editor.markAllListsDirty();
}

} // namespace

// ---- Body rows ----

void MotifTextInfoWidget::addToProbDef(KagBody* body) {
    if (!model || !body)
        return;
    model->addBodyToProbDef(body);
    markAllListsDirty();
    setSelectedBody(body->id());
}

void MotifTextInfoWidget::deleteFromProbDef(KagBody* body) {
    if (!model || !body)
        return;
    KtDArray<TempMarker*> markers;
    collectMarkers(*model, body, markers);
    const int d = degreesOfFreedom(*model, body);
    const int b = model->probDefSubtreeSize(body);
    const KtStr question = deletionQuestion(markers.count(), d, b);
    if (b <= 0)
        return;
    if (question.length() > 0) {
        if (KwAskQuestion(widget(), question.chars(), "OK", "Cancel", 50) != 1)
            return;
        _removeMarkerList(markers);
        detachDrivenAxes(*model, body);
    }
    model->removeBodyFromProbDef(body);
    markAllListsDirty();
    setSelectedBody(body->id());
}

void MotifTextInfoWidget::_removeMarkerList(const KtDArray<TempMarker*>& markers) {
    if (markers.count() == 0)
        return;
    if (callback)
        callback->setCurrentMarker(nullptr);
    // Partners go out of the model with the marker that pairs them; when the list names one of
    // them later it is only destroyed.
    KtDArray<TempMarker*> partners;
    auto takeOut = [this](TempMarker* marker) {
        model->removeMarker(marker);
        markAllListsDirty();
        if (callback)
            callback->markerRemoved(marker);
    };
    for (int i = 0; i < markers.count(); ++i) {
        TempMarker* marker = markers[i];
        if (partners.removeValue(marker)) {
            delete marker;
            continue;
        }
        if (!ModelHoldsMarker(*model, marker))
            continue;
        // Found before the marker goes: its removal forgets who pointed at it.
        KtDArray<TempMarker*> going;
        if (marker->isArtificial()) {
            TempMarker* pair = MarkerPairOf(*marker);
            if (pair && ModelHoldsMarker(*model, pair))
                going.append(pair);
        } else if (marker->typeCode() == 0) {
            for (KtDLListReadCursor cursor(model->markers()); !cursor.atEnd(); cursor.next()) {
                TempMarker* other = *static_cast<TempMarker* const*>(cursor.data());
                if (other->typeCode() == 1 && MarkerPairOf(*other) == marker)
                    going.append(other);
            }
        }
        takeOut(marker);
        for (int k = 0; k < going.count(); ++k) {
            takeOut(going[k]);
            partners.append(going[k]);
        }
        delete marker;
    }
    for (int i = 0; i < partners.count(); ++i)
        delete partners[i];
}

void MotifTextInfoWidget::editType(KagBody* body) {
    if (!model || !body)
        return;
    if (!_bodyTypeDialog.dialogWidget()) {
        _bodyTypeDialog.setUserData(this);
        _bodyTypeDialog.setOkCallback([](MotifBodyTypeEditDialog* dialog, void* editor) {
            // The dialog has stored the type on the body it was filled with.
            dialog->hide();
            static_cast<MotifTextInfoWidget*>(editor)->markAllListsDirty();
        });
        _bodyTypeDialog.create(widget(), "bodyTypeEditDialog");
    }
    _bodyTypeDialog.setModel(model);
    _bodyTypeDialog.setTitle((KtStr("Edit ") + body->name().charsOrEmpty() + " Type").chars());
    _bodyTypeDialog.setBody(body);
    _bodyTypeDialog.show();
}

void MotifTextInfoWidget::rename(KagBody* body) {
    if (!model || !body)
        return;
    if (!_renameDialog.dialogWidget())
        _renameDialog.create(widget(), "searchAndReplaceDialog");
    _renameDialog.setUserData(this);
    _renameDialog.setOkCallback(
        [](ReplaceDialog*, void* editor) { static_cast<MotifTextInfoWidget*>(editor)->_renameOk(); });
    _renameDialog.setSearchEnabled(false);
    const KtStr& name = model->probDefBodyName(body);
    _renameDialog.setSearchText(name.charsOrEmpty());
    _renameDialog.setReplaceText(name.charsOrEmpty());
    captureTarget(_bodyRenameTarget, body, ModelHoldsBody);
    _renameDialog.show();
}

void MotifTextInfoWidget::_renameOk() {
    const KtStr name = _renameDialog.replaceText();
    if (name.length() > kMaxProbDefNameLength) {
        KwReportError(_renameDialog.dialogWidget(),
                      KtStr()
                          .format("The Problem Definition body name cannot be greater than %d "
                                  "characters.",
                                  kMaxProbDefNameLength)
                          .chars());
        return;
    }
    if (name.length() == 0) {
        // An empty name would take the body out of the problem definition behind the back of
        // Delete From Problem Definition, its markers and transforms left behind.
        KwReportError(_renameDialog.dialogWidget(),
                      "The Problem Definition body name cannot be empty.");
        return;
    }
    _renameDialog.hide();
    if (actOnTarget(_bodyRenameTarget,
                    [&](KagBody* body) { model->setProbDefBodyName(body, name); }))
        markAllListsDirty();
}

void MotifTextInfoWidget::renameDescendants(KagBody* body) {
    if (!model || !body)
        return;
    if (!_renameDialog.dialogWidget())
        _renameDialog.create(widget(), "searchAndReplaceDialog");
    _renameDialog.setUserData(this);
    _renameDialog.setOkCallback([](ReplaceDialog*, void* editor) {
        static_cast<MotifTextInfoWidget*>(editor)->_renameDescendantsOk();
    });
    _renameDialog.setSearchEnabled(true);
    _renameDialog.setSearchText("");
    _renameDialog.setReplaceText("");
    captureTarget(_bodyRenameTarget, body, ModelHoldsBody);
    _renameDialog.show();
}

void MotifTextInfoWidget::_renameDescendantsOk() {
    _renameDialog.hide();
    const KtStr search = _renameDialog.searchText();
    const KtStr replacement = _renameDialog.replaceText();
    if (actOnTarget(_bodyRenameTarget,
                    [&](KagBody* body) { renameBelow(*model, body, search, replacement); }))
        markAllListsDirty();
}

void MotifTextInfoWidget::setHidden(KagBody* body, bool hidden) {
    if (callback)
        callback->setBodyHidden(body, hidden);
}

void MotifTextInfoWidget::hideToRoot(KagBody* body) {
    if (callback)
        callback->hideBodyToRoot(body);
}

void MotifTextInfoWidget::hideWithDescendants(KagBody* body) {
    if (callback)
        callback->hideBodyWithDescendants(body);
}

void MotifTextInfoWidget::setAxesShown(KagBody* body, bool shown) {
    if (callback)
        callback->setBodyAxesShown(body, shown);
}

// ---- Mapping rows ----

void MotifTextInfoWidget::edit(MotifMappingGroupItem* row) {
    if (!model || !row || !row->body())
        return;
    if (!_bodyMapDialog.dialogWidget()) {
        _bodyMapDialog.setUserData(this);
        _bodyMapDialog.setOkCallback([](MotifBodyMapEditDialog* dialog, void* data) {
            // The dialog's own step before this one has written its copies into the model.
            auto* editor = static_cast<MotifTextInfoWidget*>(data);
            dialog->hide();
            editor->closeSysVarIdDialogs();
            if (editor->model)
                editor->model->renumberSysVars(); // closes the gaps in the ids
            dialog->clearBodyMap();
            mappingEdited(*editor);
        });
        _bodyMapDialog.setCancelCallback([](MotifBodyMapEditDialog* dialog, void*) {
            dialog->hide();
            dialog->clearBodyMap();
        });
        _bodyMapDialog.create(widget(), "bodyMapEditDialog");
    }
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
    _bodyMapDialog.setTitle(
        (KtStr(model->probDefBodyName(row->body()).charsOrEmpty()) + " Mapping").chars());
    _bodyMapDialog.show();
}

// ---- Transform rows ----

void MotifTextInfoWidget::_captureTransform(KagBody* body, KaUnlockedTransform* transform) {
    captureTarget(_transformTarget, BodyTransformTarget{body, transform}, ModelHoldsTransform);
}

void MotifTextInfoWidget::_createTransformDialogs() {
    if (!_variableChooser.dialogWidget()) {
        _variableChooser.setUserData(this);
        _variableChooser.setResizable(true);
        _variableChooser.setTitle("Edit System Variable");
        _variableChooser.setOkCallback([](StdVarChooserDialog* chooser, void* data) {
            auto* editor = static_cast<MotifTextInfoWidget*>(data);
            chooser->hide();
            const int id = chooser->selectedId();
            if (editor->actOnTarget(editor->_transformTarget, [&](const BodyTransformTarget& t) {
                    if (id > 0 && t.transform->isSimple())
                        t.transform->setSysVarId(id);
                }))
                mappingEdited(*editor);
        });
        _variableChooser.setCancelCallback([](StdVarChooserDialog* chooser, void* data) {
            static_cast<MotifTextInfoWidget*>(data)->_transformTarget.release();
            chooser->hide();
        });
        _variableChooser.create(widget(), "editTransformVariableDialog");
    }
    if (!_combinationDialog.dialogWidget()) {
        _combinationDialog.setUserData(this);
        _combinationDialog.setCancelCallback([](MotifCombinationEditDialog* dialog, void* data) {
            static_cast<MotifTextInfoWidget*>(data)->_transformTarget.release();
            dialog->hide();
        });
        // Titled at creation too: the dialog is built ahead of its first showing.
        _combinationDialog.setTitle("Edit Linear Combination");
        _combinationDialog.create(widget(), "sysVarCombinationEditDialog");
    }
    if (!_constantDialog.dialogWidget()) {
        _constantDialog.setUserData(this);
        _constantDialog.setTitle("Edit Constant");
        _constantDialog.setOkCallback([](ConstantEditDialog* dialog, void* data) {
            auto* editor = static_cast<MotifTextInfoWidget*>(data);
            dialog->hide();
            const float shown = dialog->constant();
            if (editor->actOnTarget(editor->_transformTarget, [&](const BodyTransformTarget& t) {
                    if (KaSysVarComb* comb = t.transform->sysVarComb())
                        comb->setConstant(OffsetStored(*t.transform, shown));
                }))
                mappingEdited(*editor);
        });
        _constantDialog.setCancelCallback([](ConstantEditDialog* dialog, void* data) {
            static_cast<MotifTextInfoWidget*>(data)->_transformTarget.release();
            dialog->hide();
        });
        _constantDialog.create(widget(), "constantEditDialog");
    }
}

void MotifTextInfoWidget::edit(MotifTFItem* row) {
    if (!model || !row || !row->transform() || !row->transform()->isSimple())
        return;
    _createTransformDialogs();
    _closeTransformDialogs();
    _variableChooser.setTitle("Edit System Variable");
    _variableChooser.setSysVars(model->sysVars, false);
    _variableChooser.select(row->transform()->sysVarId());
    _captureTransform(row->body(), row->transform());
    _variableChooser.show();
}

void MotifTextInfoWidget::convertToLinearCombination(MotifTFItem* row) {
    if (!model || !row || !row->transform() || !row->transform()->isSimple())
        return;
    KaUnlockedTransform* old = row->transform();
    KaUnlockedBodyMap* map = mapHolding(*model, old);
    if (!map)
        return;
    // An open dialog on the old transform would otherwise act on nothing at OK.
    _closeTransformDialogs();
    ConvertTransformToCombination(*map, old);
    delete old;
    markAllListsDirty();
}

void MotifTextInfoWidget::appendTerm(MotifTFLinCombItem* row) {
    if (!model || !row || !row->transform() || !row->transform()->sysVarComb())
        return;
    _closeTransformDialogs();
    _captureTransform(row->body(), row->transform());
    beginAppendTerm(row);
}

void MotifTextInfoWidget::appendCombinationTerm(const KtArray<SysVar>& sysVars, int newId) {
    if (!model || !_transformTarget.isCaptured())
        return;
    _createTransformDialogs();
    _combinationDialog.setOkCallback([](MotifCombinationEditDialog* dialog, void* data) {
        auto* editor = static_cast<MotifTextInfoWidget*>(data);
        dialog->hide();
        const int id = dialog->selectedId();
        const float factor = dialog->factor();
        if (editor->actOnTarget(editor->_transformTarget, [&](const BodyTransformTarget& t) {
                editor->appendTermToCombination(t.transform, t.body->id(), id, factor);
            }))
            mappingEdited(*editor);
    });
    _combinationDialog.setTitle("Append Linear Combination");
    _combinationDialog.setSysVars(sysVars);
    _combinationDialog.select(newId);
    _combinationDialog.setFactor(1.0f);
    _combinationDialog.show();
}

void MotifTextInfoWidget::edit(MotifTFCombSingleItem* row) {
    if (!model || !row || !row->transform())
        return;
    const KaSysVarComb* comb = row->transform()->sysVarComb();
    if (!comb || row->termIndex() < 0 || row->termIndex() >= comb->numTerms())
        return;
    _createTransformDialogs();
    _closeTransformDialogs();
    _combinationDialog.setOkCallback([](MotifCombinationEditDialog* dialog, void* data) {
        auto* editor = static_cast<MotifTextInfoWidget*>(data);
        dialog->hide();
        const int id = dialog->selectedId();
        const float factor = dialog->factor();
        const int index = editor->_termIndex;
        if (editor->actOnTarget(editor->_transformTarget, [&](const BodyTransformTarget& t) {
                const KaSysVarComb* c = t.transform->sysVarComb();
                if (c && index >= 0 && index < c->numTerms())
                    SetCombinationTerm(t.transform, index, id > 0 ? id : c->termId(index),
                                       factor);
            }))
            mappingEdited(*editor);
    });
    _combinationDialog.setTitle("Edit Linear Combination");
    _combinationDialog.setSysVars(model->sysVars);
    _combinationDialog.select(comb->termId(row->termIndex()));
    _combinationDialog.setFactor(comb->termCoefficient(row->termIndex()));
    _termIndex = row->termIndex();
    _captureTransform(row->body(), row->transform());
    _combinationDialog.show();
}

void MotifTextInfoWidget::removeTerm(MotifTFCombSingleItem* row) {
    if (!model || !row || !row->transform())
        return;
    KaSysVarComb* comb = row->transform()->sysVarComb();
    if (!comb || row->termIndex() < 0 || row->termIndex() >= comb->numTerms())
        return;
    // A term dialog open on this combination would name a term that moved.
    _closeTransformDialogs();
    comb->removeTerm(row->termIndex());
    mappingEdited(*this);
}

void MotifTextInfoWidget::edit(MotifTFConstItem* row) {
    if (!model || !row || !row->transform())
        return;
    const KaSysVarComb* comb = row->transform()->sysVarComb();
    if (!comb)
        return;
    _createTransformDialogs();
    _closeTransformDialogs();
    _constantDialog.setConstant(OffsetShown(*row->transform(), comb->constant()));
    _captureTransform(row->body(), row->transform());
    _constantDialog.show();
}

void MotifTextInfoWidget::_closeTransformDialogs() {
    _transformTarget.release();
    _termIndex = -1;
    if (_variableChooser.dialogWidget() && _variableChooser.isShown())
        _variableChooser.hide();
    if (_combinationDialog.dialogWidget() && _combinationDialog.isShown())
        _combinationDialog.hide();
    if (_constantDialog.dialogWidget() && _constantDialog.isShown())
        _constantDialog.hide();
}

void MotifTextInfoWidget::closeSysVarIdDialogs() {
    _closeTransformDialogs();
    if (_bodyTypeDialog.dialogWidget() && _bodyTypeDialog.isShown())
        _bodyTypeDialog.hide();
    if (_bodyMapDialog.dialogWidget() && _bodyMapDialog.isShown()) {
        // Its copies follow the ids of before; they are dropped, not committed.
        _bodyMapDialog.hide();
        _bodyMapDialog.clearBodyMap();
    }
}
