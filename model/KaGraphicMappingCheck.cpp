// Checking a mapping against the mapping of its source model, with body names from the model.
#include "model/KaBody.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "toolkit/KtMessageList.h"

namespace {

// The list node's data points at the stored element, which is itself a pointer, hence the extra
// dereference.
KaUnlockedBodyMap* mapOf(Kt_DLListNode* node) {
    return *static_cast<KaUnlockedBodyMap**>(node->data);
}

// "<prefix> \"<name>\"." with the body's name, or "<prefix> with id of <id>." without one.
void reportBody(const char* prefix, int bodyId, const KaGraphicModel* model) {
    const KaGenericBody* body = model ? model->body(bodyId) : nullptr;
    KtStr text(prefix);
    if (body) {
        text += " \"";
        text += body->name();
        text += "\".";
    } else {
        text.appendFormat(" with id of %d.", bodyId);
    }
    KtReportErrorStr(text);
}

} // namespace

// Pairs maps by body id, so stored order does not matter, and stops at the first difference,
// reporting one error. A body found only in this mapping does not fail the check; one found only
// in the source does.
bool KaGraphicMapping::checkAgainstSource(const KaGraphicMapping& source,
                                          const KaGraphicModel* model) const {
    // One flag per source map, by list position. Both loops over the source advance k in the for
    // header, so it stays in step even on continue.
    std::vector<bool> matched(size_t(source.bodyMaps.count()), false);
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next) {
        int k = 0;
        for (Kt_DLListNode* r = source.bodyMaps.head(); r; r = r->next, ++k) {
            if (mapOf(r)->bodyId() != mapOf(n)->bodyId())
                continue;
            if (!(*mapOf(r) == *mapOf(n))) {
                reportBody("The transformations do not match for body", mapOf(n)->bodyId(), model);
                return false;
            }
            matched[size_t(k)] = true;
        }
    }
    int k = 0;
    // With source bodies 1, 2, 3 and equal maps here for 3 and 1, the flags are true, false, true,
    // and body 2 is reported.
    for (Kt_DLListNode* r = source.bodyMaps.head(); r; r = r->next, ++k)
        if (!matched[size_t(k)]) {
            reportBody("The source model has extra transformations for body", mapOf(r)->bodyId(),
                       model);
            return false;
        }
    return true;
}
