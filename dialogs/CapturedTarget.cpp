/*
 * Checks, when OK comes, that what a dialog captured is still in the model. The pointer checks
 * walk the model's own lists and compare addresses, so a deleted object is never read.
 */
#include "dialogs/CapturedTarget.h"

#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "scene/KagModel.h"

bool ModelHoldsBody(const ProbSpecModel& model, KagBody* const& body) {
    const KagModel* scene = model.sceneModel();
    if (!scene || !body)
        return false;
    for (int i = 0; i < scene->bodies.count(); ++i)
        if (scene->bodies[i] == body)
            return true;
    return false;
}

bool ModelHoldsMarker(const ProbSpecModel& model, TempMarker* const& marker) {
    return model.listsMarker(marker);
}

bool ModelHoldsTransform(const ProbSpecModel& model, const BodyTransformTarget& target) {
    // The body is confirmed first because its map is then looked up with that pointer, which may
    // be stale.
    if (!target.transform || !ModelHoldsBody(model, target.body))
        return false;
    const KaUnlockedBodyMap* map = model.unlockedBodyMap(target.body);
    if (!map)
        return false;
    for (int i = 0; i < map->count(); ++i)
        if ((*map)[i] == target.transform)
            return true;
    return false;
}

bool ModelHoldsSysVar(const ProbSpecModel& model, const int& id) {
    return model.isSysVarValid(id);
}
