#include "editor/MotifTextInfoSteps.h"

#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaTransform.h"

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
    if (!_model->isSysVarValid(sysVarId)) {
        SysVarList vars = _model->sysVars;
        vars.ensure(sysVarId);
        KtStr description = FormatBodyTransformName(*_model, bodyIndex, *combination, false);
        description += " term";
        vars[sysVarId].description = description;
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

void MotifTextInfoSteps::applyMarkerDialog(MarkerDialogOperations* dialog,
                                           MarkerNotifications* callback, int mode,
                                           ProbSpecModel* model) {
    if (!dialog || !model)
        return;
    KtNullable<float> weight;
    TempMarker* edited = dialog->marker(&weight);
    if (!edited)
        return;
    // The model always gets a copy: the dialog keeps and later deletes its own marker.
    TempMarker* added = CloneMarker(*edited);
    if (!added)
        return;
    if (mode == 1) {
        if (edited->isArtificial())
            SetMarkerPair(*added, MarkerPairOf(*edited));
        _addMarker(added, weight);
        if (callback)
            callback->setCurrentMarker(added->typeCode() == 0 ? added : nullptr);
        return;
    }
    _addMarker(added, weight);
    if (callback)
        callback->markerChanged(added);
    TempMarker* pair = edited->isArtificial() ? MarkerPairOf(*edited) : nullptr;
    if (pair) {
        TempMarker* addedPair = CloneMarker(*pair);
        if (addedPair) {
            SetMarkerPair(*added, addedPair);
            SetMarkerPair(*addedPair, added);
            model->assignNewMarkerIds(addedPair);
            _addMarker(addedPair, weight);
            if (callback)
                callback->markerChanged(addedPair);
        }
    }
    if (callback)
        callback->setCurrentMarker(added);
}
