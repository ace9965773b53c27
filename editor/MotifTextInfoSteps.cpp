/*
 * Moves combination terms and temporary markers between the model, the term dialog and the marker
 * dialog. A term is added in two steps: appendTerm offers a copy of the variables with one new id,
 * and addTermToTransform later puts a variable the model does not know yet into it and adds the
 * term. The load methods hand a marker and its weight to the dialog, and applyMarkerDialog brings
 * a clone of the dialog's marker back through the add callback. Without a model the term steps do
 * nothing and markers load without a weight.
 */
#include "editor/MotifTextInfoSteps.h"

#include <memory>

#include "editor/MarkerMaking.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaTransform.h"
#include "probdata/KhProbDefData.h"

void MotifTextInfoSteps::appendTerm(MotifTFLinCombItem*) {
    if (!_model)
        return;
    SysVarList vars = _model->sysVars;
    const int id = vars.firstUnusedId();
    vars.ensure(id);
    if (_showTermDialog)
        _showTermDialog(vars, id);
}

void MotifTextInfoSteps::addTermToTransform(KaUnlockedTransform* combination, int bodyIndex,
                                            int sysVarId, float coefficient) {
    if (!_model || !combination || !combination->sysVarComb() || sysVarId <= 0)
        return;
    // The variable has to be in the model before the term refers to it. The changes go into a
    // local copy of the list, and only the finished copy, description included, is assigned back.
    if (!_model->isSysVarValid(sysVarId)) {
        SysVarList vars = _model->sysVars;
        vars.ensure(sysVarId);
        KtStr description = FormatBodyTransformName(*_model, bodyIndex, *combination, false);
        description += " term";
        // Made from a body name of any length: cut to what the file keeps.
        vars[sysVarId].description = KhWritableSysVarDescription(description);
        _model->sysVars = vars;
    }
    combination->sysVarComb()->addTerm(sysVarId, coefficient);
}

void MotifTextInfoSteps::loadNewMarker(MarkerDialogOperations* dialog, TempMarker* marker) {
    dialog->setMarker(marker, KtNullable<float>());
}

void MotifTextInfoSteps::loadMarker(MarkerDialogOperations* dialog, TempMarker* marker) {
    dialog->setMarker(marker, _model && marker ? MarkerWeight(*marker, *_model)
                                               : KtNullable<float>());
}

void MotifTextInfoSteps::loadMarkerCopy(MarkerDialogOperations* dialog, TempMarker* source,
                                        TempMarker* copy) {
    dialog->setMarker(copy, _model && source ? MarkerWeight(*source, *_model)
                                             : KtNullable<float>());
}

TempMarker* MotifTextInfoSteps::applyMarkerDialog(MarkerDialogOperations* dialog,
                                                  MarkerNotifications* callback, int mode,
                                                  ProbSpecModel* model, KtMessageList* messages) {
    if (!dialog || !model)
        return nullptr;
    KtNullable<float> weight;
    TempMarker* edited = dialog->marker(&weight);
    if (!edited)
        return nullptr;
    // The model always gets a copy: the dialog keeps and later deletes its own marker.
    std::unique_ptr<TempMarker> copy(CloneMarker(*edited));
    if (!copy)
        return nullptr;
    // Kept because both paths below give up the unique_ptr, one by release and the other by move,
    // while the callbacks and the result still need the address.
    TempMarker* added = copy.get();
    if (mode == kEditFromDialog) {
        if (edited->isArtificial())
            SetMarkerPair(*added, MarkerPairOf(*edited));
        _addMarker(copy.release(), weight);
        if (callback)
            callback->setCurrentMarker(added->typeCode() == kRealMarker ? added : nullptr);
        return added;
    }
    // A new artificial marker comes with a copy of its partner, which gets ids of its own.
    if (TempMarker* pair = edited->isArtificial() ? MarkerPairOf(*edited) : nullptr)
        SetMarkerPair(*added, CloneMarker(*pair));
    MarkerInsertion through;
    through.add = _addMarker;
    through.remove = _removeMarker;
    // After a refused insertion the clone is no longer held here, so the return comes before any
    // notification could name it.
    if (!AddNewMarker(*model, std::move(copy), weight, messages, through))
        return nullptr;
    if (callback) {
        callback->markerChanged(added);
        if (TempMarker* addedPair = added->isArtificial() ? MarkerPairOf(*added) : nullptr)
            callback->markerChanged(addedPair);
        callback->setCurrentMarker(added);
    }
    return added;
}
