/*
 * Lists the transforms that system variables drive, as rows built from the scene's bodies and
 * their unlocked-body maps. Four shared records, one per kind of row, carry the menus, callbacks
 * and model, and must outlive the rows that point to them.
 */
#include "editor/motif/MotifTransformGroupList.h"

#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

void MotifTransformGroupList::create(Widget parent, const char* name, const KwArgList& args) {
    // The base goes first because the four menus are created under its tree widget.
    MotifProbSpecHList2::create(parent, name, args);
    _tf.create(_tree.tree());
    _linComb.create(_tree.tree());
    _term.create(_tree.tree());
    _constant.create(_tree.tree());
}

void MotifTransformGroupList::setModel(ProbSpecModel* model) {
    MotifProbSpecHList2::setModel(model);
    _tf.model = _linComb.model = _term.model = _constant.model = model;
}

void MotifTransformGroupList::_forgetCurrentRows() {
    // Each record points to a row of its own kind, so all four are cleared together.
    _tf.clearCurrent();
    _linComb.clearCurrent();
    _term.clearCurrent();
    _constant.clearCurrent();
}

KtList<MotifProbSpecItem*> MotifTransformGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model || !_model->sceneModel())
        return rows;
    const KagModel& scene = *_model->sceneModel();
    // Starts at 1 to leave out the root body at index 0.
    for (int index = 1; index < scene.bodies.count(); ++index) {
        KagBody* body = scene.body(index);
        if (!body || !_model->isBodyInProbDef(body))
            continue;
        KaUnlockedBodyMap* map = _model->unlockedBodyMap(body);
        if (!map)
            continue;
        for (int t = 0; t < map->count(); ++t) {
            KaUnlockedTransform* transform = (*map)[t];
            if (!transform)
                continue;
            switch (transform->typeCode()) {
            case KaUnlockedTransform::translation:
            case KaUnlockedTransform::rotation:
                // An id of 0 means that no variable drives the transform, so it gets no row.
                if (transform->sysVarId() != 0)
                    rows.append(new MotifTFItemGroup(body, transform, &_tf));
                break;
            case KaUnlockedTransform::combTranslation:
            case KaUnlockedTransform::combRotation:
                rows.append(NewLinCombGroupRow(&_linComb, body, transform, &_term, &_constant));
                break;
            default:
                break;
            }
        }
    }
    // Expansion carries over by position, so the old rows must still be under the root here.
    copyExpansion(_root.children(), rows);
    return rows;
}
