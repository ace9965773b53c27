/*
 * Turns two use counts into one of three fixed texts or none, then lets the answer decide whether
 * the model is altered. The delegate hears of a change only after the deletion is done.
 */
#include "dialogs/RemoveSysVarUtil.h"

#include "editor/ProbSpecModel.h"

const char* RemoveSysVarUtil::question(int typeOneUses, int transformUses) {
    if (typeOneUses < 1) {
        if (transformUses < 2)
            return nullptr;
        return "This system variable is mapped to multiple body transformations.  Removing this "
               "system variable will remove the associated transformations in the mapping.  Are "
               "you sure you want to delete it?";
    }
    // A single transform counts here, though alone it asks nothing: counts 0 and 1 give null, 1
    // and 0 this text, 1 and 1 the combined one.
    if (transformUses < 1)
        return "This system variable is associated with at least one type one body.  Deleting "
               "this system variable will convert the associated bodies to type zero bodies.  "
               "Are you sure you want to delete this system variable?";
    return "This system variable is associated with at least one type one body.  Deleting this "
           "system variable will convert the associated bodies to type zero bodies.  This "
           "system variable is also mappped to multiple body transformations.  Removing this "
           "system variable will remove the associated transformations in the mapping.  Are you "
           "sure you want to delete this system variable?";
}

bool RemoveSysVarUtil::remove(ProbSpecModel& model, int id, Delegate& delegate) {
    if (!model.isSysVarValid(id))
        return false;
    // A null question skips the delegate's prompt and goes straight to the deletion.
    if (const char* q = question(model.typeOneUseCount(id), model.sysVarUseCount(id)))
        if (!delegate.ask(q))
            return false;
    // The model deletes by list, so the one id is wrapped.
    KtDArray<int> ids;
    ids.append(id);
    model.deleteSysVars(ids);
    delegate.listsChanged();
    return true;
}
