// Body records: ghosting, selection with its process-wide order, the current body and body axes;
// and small queries over the animation and its tree (content, bodies passing a filter, lights).
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"
#include "scene/KagBody.h"
#include "scene/KagLight.h"
#include "scene/KagModel.h"

namespace {

// Hands out increasing selection serials from 1; 0 marks a record that is not selected.
uint64_t gNextSelectionSerial = 1;

} // namespace

// Switching on takes a new serial even for a body that is already selected, which makes it the
// latest again: with the counter at 1, selecting A, B and A leaves B at 2 and A at 3, and
// lastSelected gives A. The counter is shared by the whole process, so serials from different
// animations can be compared.
void KagAnimBodyData_t::setSelected(bool on) {
    selected = on;
    selectionSerial = on ? gNextSelectionSerial++ : 0;
}

// Ghosting.

void KagAnim::ghostBody(int bodyId) {
    // Leaves allGhosted as it was, so that a loop can ghost many bodies and call updateAllGhosted
    // once at the end. For a single body ghostBodyAndUpdate does both. An id with no record is
    // ignored.
    if (KagAnimBodyData_t* r = bodyRecord(bodyId))
        r->ghosted = true;
}

void KagAnim::unghostBody(int bodyId) {
    if (KagAnimBodyData_t* r = bodyRecord(bodyId))
        r->ghosted = false;
}

void KagAnim::ghostAll(bool recursive) {
    for (int i = 0; i < bodyRecords.count(); ++i)
        ghostBody(bodyRecords[i].bodyId);
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->ghostAll(true);
    // Covers this animation's own records only; each sub-animation has refreshed its own flag
    // inside its recursive call.
    updateAllGhosted();
}

void KagAnim::unghostAll(bool recursive) {
    for (int i = 0; i < bodyRecords.count(); ++i)
        unghostBody(bodyRecords[i].bodyId);
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->unghostAll(true);
    updateAllGhosted();
}

void KagAnim::ghostBodyAndUpdate(int bodyId) {
    ghostBody(bodyId);
    updateAllGhosted();
}

void KagAnim::unghostBodyAndUpdate(int bodyId) {
    unghostBody(bodyId);
    updateAllGhosted();
}

void KagAnim::ghostSelected() {
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].selected)
            ghostBody(bodyRecords[i].bodyId);
    updateAllGhosted();
}

void KagAnim::ghostUnselected() {
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (!bodyRecords[i].selected)
            ghostBody(bodyRecords[i].bodyId);
    updateAllGhosted();
}

void KagAnim::ghostAllExcept(int bodyId) {
    if (!model)
        return;
    // The body left out keeps its flag: if it was ghosted before, it stays ghosted and allGhosted
    // can still come out true.
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].bodyId != bodyId)
            ghostBody(bodyRecords[i].bodyId);
    updateAllGhosted();
}

void KagAnim::ghostBodies(const KtList<KagBody*>& bodies) { _setGhosted(bodies, true); }

void KagAnim::unghostBodies(const KtList<KagBody*>& bodies) { _setGhosted(bodies, false); }

bool KagAnim::isGhosted(int bodyId) const {
    const KagAnimBodyData_t* r = bodyRecord(bodyId);
    return r && r->ghosted;
}

int KagAnim::ghostedCount() const {
    int n = 0;
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].ghosted)
            ++n;
    return n;
}

int KagAnim::ghostedCountInTree() const {
    int n = ghostedCount();
    for (const KagAnim* s : subAnimations)
        n += s->ghostedCountInTree();
    return n;
}

bool KagAnim::anyGhosted(bool recursive) const {
    if (ghostedCount() > 0)
        return true;
    if (recursive)
        for (const KagAnim* s : subAnimations)
            if (s->anyGhosted(true))
                return true;
    return false;
}

void KagAnim::ghostedBodyIds(KtList<int>& out) const {
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].ghosted)
            out.append(bodyRecords[i].bodyId);
}

void KagAnim::updateAllGhosted() {
    // Starts from true and stops at the first body that is not ghosted, so an animation without
    // records counts as all ghosted.
    allGhosted = true;
    for (int i = 0; i < bodyRecords.count() && allGhosted; ++i)
        if (!bodyRecords[i].ghosted)
            allGhosted = false;
}

// Selection.

void KagAnim::selectBody(int bodyId) {
    if (KagAnimBodyData_t* r = bodyRecord(bodyId))
        r->setSelected(true);
}

void KagAnim::deselectBody(int bodyId) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    if (!r)
        return;
    // The record is cleared before the body is looked up, so deselecting works without a model
    // too. The current mark stays; currentBody ignores it until the body is selected again.
    r->setSelected(false);
    // A highlight material of the selection display goes: the body takes the material choice
    // of the animation's options merged with its record's override, as drawing outside the
    // ghost pass gives it.
    KagBody* body = model ? model->body(bodyId) : nullptr;
    if (!body)
        return;
    _applyMaterialChoice(*body, mergedOptions(*r), false);
    model->refreshTranslucency();
}

void KagAnim::makeCurrent(int bodyId) {
    // Old marks go first, which keeps at most one body current per animation; an id with no record
    // therefore leaves none current. Selection is not touched, and currentBody needs both marks.
    clearCurrent();
    if (KagAnimBodyData_t* r = bodyRecord(bodyId))
        r->current = true;
}

void KagAnim::clearCurrent() {
    for (int i = 0; i < bodyRecords.count(); ++i)
        bodyRecords[i].current = false;
}

bool KagAnim::isSelected(int bodyId) const {
    const KagAnimBodyData_t* r = bodyRecord(bodyId);
    return r && r->selected;
}

bool KagAnim::isCurrent(int bodyId) const {
    const KagAnimBodyData_t* r = bodyRecord(bodyId);
    return r && r->current;
}

bool KagAnim::anySelected() const { return selectedCount() > 0; }

int KagAnim::selectedCount() const {
    int n = 0;
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].selected)
            ++n;
    return n;
}

void KagAnim::lastSelected(KagBody*& body, int& serial) const {
    // Both outputs are set before the search: with nothing selected the caller gets null and 0. A
    // null body with another serial means that a selected record was found but there was no model
    // or no body for its id.
    body = nullptr;
    serial = 0;
    bool found = false;
    for (int i = 0; i < bodyRecords.count(); ++i) {
        const KagAnimBodyData_t& r = bodyRecords[i];
        if (!r.selected)
            continue;
        // The low half of the serial, compared as a signed int: the order holds for 2^31
        // selections.
        const int s = int(int32_t(uint32_t(r.selectionSerial)));
        // The found flag admits the first selected record whatever its serial. Serial 2147483648
        // reads as -2147483648 here, and a plain comparison with the initial 0 would pass it over.
        if (!found || s > serial) {
            found = true;
            serial = s;
            body = model ? model->body(r.bodyId) : nullptr;
        }
    }
}

KagBody* KagAnim::currentBody() const {
    if (!model)
        return nullptr;
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].selected && bodyRecords[i].current)
            return model->body(bodyRecords[i].bodyId);
    return nullptr;
}

// Axes.

void KagAnim::setBodyAxesShown(int bodyId, bool on) {
    if (KagAnimBodyData_t* r = bodyRecord(bodyId))
        r->axesShown = on;
}

bool KagAnim::bodyAxesShown(const KagBody* body) const {
    const KagAnimBodyData_t* r = body ? bodyRecord(body->id()) : nullptr;
    return r && r->axesShown;
}

int KagAnim::axesShownCount() const {
    int n = 0;
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].axesShown)
            ++n;
    return n;
}

// Tree and content queries.

bool KagAnim::hasGeometry() const {
    return kagtree::any(*this, [](const KagAnim& a) { return a.model && a.model->hasGeometry(); });
}

bool KagAnim::hasBones() const {
    return kagtree::any(*this, [](const KagAnim& a) { return a.model && a.model->hasBones(); });
}

bool KagAnim::isEmpty() const {
    // A sub-animation that is itself empty does not count as content, so a tree of bare nodes is
    // still empty.
    for (const KagAnim* s : subAnimations)
        if (!s->isEmpty())
            return false;
    return !model && !mapping && !_motion && !_userPointer;
}

bool KagAnim::hasAnimatedContent() const {
    // The three have to meet in one animation: a model here and a motion in a sub-animation do not
    // add up to animated content.
    return kagtree::any(*this,
                        [](const KagAnim& a) { return a.model && a.mapping && a._motion; });
}

bool KagAnim::containsBody(const KagBody* body) const {
    if (!body)
        return false;
    for (const KagAnim* s : subAnimations)
        if (s->containsBody(body))
            return true;
    // Ids are looked up per model, so the pointers are compared as well; a body of another model
    // with the same id does not match.
    return model && model->body(body->id()) == body;
}

void KagAnim::_collectBodies(const KagBody* body, KtDArray<KagAnimBody_t>& out,
                             const KagBodyFilter& filter) {
    for (int i = 0; i < body->children.count(); ++i) {
        KagBody* c = body->children[i];
        if (!c)
            continue;
        bool descend = true;
        bool accepted = c->id() != 0;
        // Read before the tests below, because they clear accepted: with stopAtRejected a body
        // that fails them keeps descend false and hides its whole branch, without it the children
        // get their own chance. A body with id 0 is not collected but is still walked through.
        if (accepted && filter.stopAtRejected)
            descend = false;
        if (accepted && (filter.drivenOnly || filter.allTranslations || filter.allRotations)) {
            const KaUnlockedBodyMap* m = mapping ? mapping->bodyMap(c->id()) : nullptr;
            // A missing map fails each of the three options, so without a mapping they give no
            // bodies. drivenOnly is content with one translation or rotation; allTranslations and
            // allRotations need X, Y and Z.
            if (!m || (filter.drivenOnly && !(m->hasTranslation() || m->hasRotation())) ||
                (filter.allTranslations &&
                 !(m->hasTranslationX() && m->hasTranslationY() && m->hasTranslationZ())) ||
                (filter.allRotations &&
                 !(m->hasRotationX() && m->hasRotationY() && m->hasRotationZ())))
                accepted = false;
        }
        // A ghosted body that got this far closes its branch even without stopAtRejected. One
        // already turned down by the map tests is not asked, and its children may still be
        // visited.
        if (accepted && filter.skipGhosted && isGhosted(c->id())) {
            accepted = false;
            descend = false;
        }
        if (accepted) {
            out.append(KagAnimBody_t{this, c});
            // Only the topmost match of a branch is taken: in a chain 1, 2, 3 where each would
            // pass, the result holds 1 alone.
            descend = false;
        }
        if (descend)
            _collectBodies(c, out, filter);
    }
}

// Appends to out without clearing it, own bodies before those of sub-animations. An entry pairs
// the body with its animation, since an id is looked up within one model.
void KagAnim::collectBodies(KtDArray<KagAnimBody_t>& out, const KagBodyFilter& filter,
                            bool recursive) {
    if (model && model->body(0))
        _collectBodies(model->body(0), out, filter);
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->collectBodies(out, filter, true);
}

int KagAnim::subAnimationIndex() const {
    // The result -1 stands both for a root and for an animation its parent does not list.
    if (!parent)
        return -1;
    for (size_t i = 0; i < parent->subAnimations.size(); ++i)
        if (parent->subAnimations[i] == this)
            return int(i);
    return -1;
}

bool KagAnim::hasBodyAttachedSubAnimation() const {
    for (const KagAnim* s : subAnimations)
        if (s->parentBody)
            return true;
    return false;
}

int KagAnim::attachedSubAnimationCount() const {
    int n = 0;
    for (int i = 0; i < bodyRecords.count(); ++i)
        n += bodyRecords[i].subAnimations.count();
    return n;
}

bool KagAnim::hasAttachedSubAnimations() const { return attachedSubAnimationCount() > 0; }

bool KagAnim::hasBodyDrawables() const {
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].bodyDrawables.count() > 0)
            return true;
    return false;
}

int KagAnim::subAnimationCount(bool recursive) const {
    int n = int(subAnimations.size());
    if (recursive)
        for (const KagAnim* s : subAnimations)
            n += s->subAnimationCount(true);
    return n;
}

bool KagAnim::hasLightsOn() const {
    return kagtree::any(*this,
                        [](const KagAnim& a) { return a.model && a.model->countLightsOn() > 0; });
}

void KagAnim::enableLights(bool recursive) {
    if (model)
        model->applyLights();
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->enableLights(true);
}

bool KagAnim::isModelValid(bool recursive) const {
    // An animation without a model passes, so only models that are present can make the tree
    // invalid.
    if (model && !(model->materialsValid() && model->allBodiesValid()))
        return false;
    if (recursive)
        for (const KagAnim* s : subAnimations)
            if (!s->isModelValid(true))
                return false;
    return true;
}

bool KagAnim::isMotionValid() const {
    if (_motion)
        (void)_motion->check();
    return true;
}

// With duplicate names the lowest index wins; -1 means no match.
int KagAnim::indexOfName(const KtArray<KtStr>& names, const KtStr& name) {
    for (int i = 0; i < names.count(); ++i)
        if (names[i] == name)
            return i;
    return -1;
}
