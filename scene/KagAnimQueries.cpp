// Body queries over the model's body tree: which bodies are driven by their body maps, which
// move as one part, which body moves a given one, which are shown, what can translate or
// rotate, and the ghosting of whole branches.
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

// A missing mapping or body comes back as null, and fullTranslation and fullRotation answer false
// for a null map, so callers can chain these without checks of their own.
const KaUnlockedBodyMap* mapOf(const KaGraphicMapping* mapping, const KagBody* body) {
    return mapping && body ? mapping->bodyMap(body->id()) : nullptr;
}

bool fullTranslation(const KaUnlockedBodyMap* m) {
    return m && m->hasTranslationX() && m->hasTranslationY() && m->hasTranslationZ();
}

bool fullRotation(const KaUnlockedBodyMap* m) {
    return m && m->hasRotationX() && m->hasRotationY() && m->hasRotationZ();
}

// Body 0 is taken as the root. The upward walks here stop at id 0 and the collectors start from
// the root's children, so the root itself never becomes a part.
KagBody* rootOf(const KagModel* model) { return model ? model->body(0) : nullptr; }

// Whether the candidate is the body itself or one of its ancestors below the root.
bool isBodyOrAncestor(const KagBody* candidate, const KagBody* body) {
    if (!candidate || !body)
        return false;
    // The body itself is matched by id, its ancestors below by pointer.
    if (candidate->id() == body->id())
        return true;
    // The walk ends before the root, so a root candidate matches only when the body asked about is
    // the root too.
    for (const KagBody* p = body->parent(); p && p->id() != 0; p = p->parent())
        if (p == candidate)
            return true;
    return false;
}

// The lists from _collectTopDriven and _collectMovable hold no body below another listed one,
// because neither goes on below a body it has appended. At most one entry can therefore contain
// the body, and list order does not matter for them.
KagBody* firstContaining(const KtList<KagBody*>& list, const KagBody* body) {
    for (KagBody* b : kaglist::items(list))
        if (isBodyOrAncestor(b, body))
            return b;
    return nullptr;
}

// Appends in depth-first order, parents before their children. The starting body is left out, so
// callers that want the whole branch append it first.
void appendDescendants(const KagBody* body, KtList<KagBody*>& out) {
    for (int i = 0; i < body->children.count(); ++i)
        if (KagBody* c = body->children[i]) {
            out.append(c);
            appendDescendants(c, out);
        }
}

} // namespace

bool KagAnim::isDriven(const KagBody* body) const {
    const KaUnlockedBodyMap* m = mapOf(mapping, body);
    // One mapped translation or rotation axis is enough to count as driven; canTranslate asks for
    // all three.
    return m && (m->hasTranslation() || m->hasRotation());
}

// The driven bodies below the body with no driven ancestor between; true when any was found.
bool KagAnim::_collectTopDriven(const KagBody* body, KtList<KagBody*>& out,
                                bool skipGhosted) const {
    bool found = false;
    for (int i = 0; i < body->children.count(); ++i) {
        KagBody* c = body->children[i];
        if (!c)
            continue;
        // A ghosted body is passed over, but its children are still searched, so a driven body
        // under a ghosted one is found.
        if (skipGhosted && isGhosted(c->id())) {
            // The recursive call has to stand left of the ||. With found first, the call would be
            // skipped as soon as one body was found, and the driven bodies of later branches would
            // be missing from out.
            found = _collectTopDriven(c, out, skipGhosted) || found;
        } else if (isDriven(c)) {
            // The search does not go below a driven body: whatever hangs there is carried along by
            // it, even if it has a map of its own.
            out.append(c);
            found = true;
        } else {
            found = _collectTopDriven(c, out, skipGhosted) || found;
        }
    }
    return found;
}

// The movable parts below the body: top driven bodies, and branches without any driven body
// as one part each.
void KagAnim::_collectMovable(const KagBody* body, KtList<KagBody*>& out, bool skipGhosted) const {
    for (int i = 0; i < body->children.count(); ++i) {
        KagBody* c = body->children[i];
        if (!c)
            continue;
        // Say the root has undriven children A and D, with driven B and C below A and nothing
        // driven below D. For A, _collectTopDriven appends B and C and returns true, so A is not
        // listed. For D it returns false, so D is appended as one part. The result is B, C, D.
        // Without a mapping, each child of the root is a part.
        if (skipGhosted && isGhosted(c->id()))
            _collectMovable(c, out, true);
        else if (!mapping || isDriven(c))
            out.append(c);
        else if (!_collectTopDriven(c, out, skipGhosted))
            out.append(c);
    }
}

void KagAnim::topDrivenBodies(KtList<KagBody*>& out) const {
    // Results are appended to out, which is not cleared first. Without a mapping nothing is added.
    if (KagBody* root = rootOf(model); root && mapping)
        _collectTopDriven(root, out, false);
}

int KagAnim::topDrivenBodyCount() const {
    KtList<KagBody*> list;
    topDrivenBodies(list);
    return list.count();
}

void KagAnim::movableParts(KtList<KagBody*>& out, bool skipGhosted) const {
    if (KagBody* root = rootOf(model))
        _collectMovable(root, out, skipGhosted);
}

KagBody* KagAnim::firstMovablePart() const {
    KtList<KagBody*> list;
    movableParts(list, false);
    // Indexing the list gives the address of the stored element, hence the cast to a pointer to a
    // body pointer before it is read.
    return list.count() ? *static_cast<KagBody**>(list[0]) : nullptr;
}

void KagAnim::selectedBodies(KtArray<KagBody*>& out) const {
    int n = 0;
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].selected)
            ++n;
    // The array is sized before it is filled, which is why the records are walked twice with the
    // same condition; both tests must stay alike or k would not end at n.
    out.resize(n);
    int k = 0;
    // The entry is null when there is no model, so users of the result test each body before using
    // it.
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (bodyRecords[i].selected)
            out[k++] = model ? model->body(bodyRecords[i].bodyId) : nullptr;
}

KtList<KagBody*> KagAnim::bodyAndAncestors(KagBody* body) const {
    KtList<KagBody*> out;
    // The order is nearest first, beginning with the body itself. The root is left out, so asking
    // for the root gives an empty list.
    for (KagBody* b = body; b && b->id() != 0; b = b->parent())
        out.append(b);
    return out;
}

KtList<KagBody*> KagAnim::descendants(KagBody* body) const {
    KtList<KagBody*> out;
    if (body)
        appendDescendants(body, out);
    return out;
}

// Gives null for a body that lies in no part, such as an undriven body above driven ones, since
// only the driven ones are listed there.
KagBody* KagAnim::movablePartOf(const KagBody* body) const {
    if (!body || !model)
        return nullptr;
    KtList<KagBody*> parts;
    movableParts(parts, false);
    return firstContaining(parts, body);
}

// This finds the topmost driven body, not the nearest. In a chain 1, 2, 3 with 1 and 3 driven,
// asking for 3 gives 1, because the search stopped at 1 and never listed 3.
KagBody* KagAnim::drivenRootOf(const KagBody* body) const {
    if (!body)
        return nullptr;
    KtList<KagBody*> roots;
    topDrivenBodies(roots);
    return firstContaining(roots, body);
}

KtList<KagBody*> KagAnim::drivenRootAndDescendants(const KagBody* body) const {
    KtList<KagBody*> out;
    if (KagBody* root = drivenRootOf(body)) {
        out.append(root);
        appendDescendants(root, out);
    }
    return out;
}

void KagAnim::_appendShownBodies(std::vector<KagAnimBody_t>& out, bool recursive,
                                 const std::set<KtStr>* excluded) const {
    // Returning here also skips the recursion below, so a hidden animation takes its whole branch
    // of sub-animations out of the result.
    if (hidden)
        return;
    for (int i = 0; i < bodyRecords.count(); ++i) {
        const KagAnimBodyData_t& r = bodyRecords[i];
        KagBody* b = model ? model->body(r.bodyId) : nullptr;
        if (!b)
            continue;
        // Selection wins over ghosting and over the skin and bone switches. An unselected body
        // must be unghosted and have something to draw in a mode that is switched on.
        const bool shows = r.selected || (!r.ghosted && ((skinShown && b->elementCount > 0) ||
                                                         (bonesShown && b->bones.count() > 0)));
        // Exclusion goes by name and is applied last, so it removes selected bodies too.
        if (shows && !(excluded && excluded->count(b->name())))
            out.push_back(KagAnimBody_t{const_cast<KagAnim*>(this), b});
    }
    if (recursive)
        for (const KagAnim* s : subAnimations)
            s->_appendShownBodies(out, true, excluded);
}

void KagAnim::shownBodies(KtDArray<KagAnimBody_t>& out, bool recursive,
                          const std::set<KtStr>* excluded) const {
    // The number of pairs is known only after the recursion, so they are gathered in a vector
    // first; out is then resized to fit and its earlier contents are replaced.
    std::vector<KagAnimBody_t> pairs;
    _appendShownBodies(pairs, recursive, excluded);
    out.resize(int(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i)
        out[int(i)] = pairs[i];
}

// Tree-wide queries: this animation first, then each sub-animation, depth first.

void KagAnim::firstAnimationWithMovablePart(KagAnim*& anim, KagBody*& body) {
    // Both outputs are cleared on every entry, so a null anim afterwards means that nothing was
    // found. The recursive calls clear them again, which loses nothing because they are made only
    // while anim is still null.
    anim = nullptr;
    body = nullptr;
    if (model)
        if (KagBody* b = firstMovablePart()) {
            anim = this;
            body = b;
            return;
        }
    for (KagAnim* s : subAnimations) {
        s->firstAnimationWithMovablePart(anim, body);
        if (anim)
            return;
    }
}

bool KagAnim::hasMovableParts() const {
    if (model) {
        // Without a mapping the root's children are the parts, so counting them replaces building
        // the list.
        if (mapping) {
            if (firstMovablePart())
                return true;
        } else if (KagBody* root = rootOf(model); root && root->children.count() > 0) {
            return true;
        }
    }
    for (const KagAnim* s : subAnimations)
        if (s->hasMovableParts())
            return true;
    return false;
}

// The two lists are filled in step: entry i of anims is the animation that owns entry i of bodies.
// Animations without a mapping add nothing, but their sub-animations are still visited.
void KagAnim::driveableParts(KtList<KagBody*>& bodies, KtList<KagAnim*>& anims) {
    if (model && mapping) {
        KtList<KagBody*> parts;
        movableParts(parts, false);
        for (KagBody* b : kaglist::items(parts)) {
            bodies.append(b);
            anims.append(this);
        }
    }
    for (KagAnim* s : subAnimations)
        s->driveableParts(bodies, anims);
}

int KagAnim::driveablePartCount() {
    KtList<KagBody*> bodies;
    KtList<KagAnim*> anims;
    driveableParts(bodies, anims);
    return bodies.count();
}

// Unlike driveableParts, this also lists unmapped animations, by the root's direct children. For
// those skipGhosted has no effect.
void KagAnim::movablePartsInTree(KtList<KagBody*>& bodies, KtList<KagAnim*>& anims,
                                 bool skipGhosted) {
    if (model) {
        KtList<KagBody*> parts;
        if (mapping) {
            movableParts(parts, skipGhosted);
        } else if (KagBody* root = rootOf(model)) {
            for (int i = 0; i < root->children.count(); ++i)
                if (root->children[i])
                    parts.append(root->children[i]);
        }
        for (KagBody* b : kaglist::items(parts)) {
            bodies.append(b);
            anims.append(this);
        }
    }
    for (KagAnim* s : subAnimations)
        s->movablePartsInTree(bodies, anims, skipGhosted);
}

int KagAnim::movablePartCountInTree() {
    KtList<KagBody*> bodies;
    KtList<KagAnim*> anims;
    movablePartsInTree(bodies, anims, false);
    return bodies.count();
}

// Capability tests.

bool KagAnim::canTranslate(const KagBody* body) const {
    if (!mapping || !hasMotion())
        return false;
    // The question is put to the driven root because its map moves the whole part. A body without
    // a driven root gets a null map here and so the answer false.
    return fullTranslation(mapOf(mapping, drivenRootOf(body)));
}

bool KagAnim::canTranslateAndRotate(const KagBody* body) const {
    if (!model || !mapping || !hasMotion())
        return false;
    // Translation and rotation must both be complete on this one map; axes spread over several
    // bodies do not count.
    const KaUnlockedBodyMap* m = mapOf(mapping, drivenRootOf(body));
    return fullTranslation(m) && fullRotation(m);
}

bool KagAnim::anyPartCanTranslate() const {
    if (!model || !mapping || !hasMotion())
        return false;
    KtList<KagBody*> parts;
    movableParts(parts, false);
    for (KagBody* b : kaglist::items(parts))
        if (canTranslate(b))
            return true;
    return false;
}

bool KagAnim::_treeHasAnimatedModel() const {
    return kagtree::any(*this,
                        [](const KagAnim& a) { return a.model && a.mapping && a.hasMotion(); });
}

bool KagAnim::anyPartCanTranslateAndRotate() const {
    // The tree test can be met by a sub-animation alone. Whether this animation has a mapping and
    // motion is settled per part by canTranslateAndRotate.
    if (!_treeHasAnimatedModel() || !model)
        return false;
    KtList<KagBody*> parts;
    movableParts(parts, false);
    for (KagBody* b : kaglist::items(parts))
        if (canTranslateAndRotate(b))
            return true;
    return false;
}

bool KagAnim::_anyPartInTree(bool (KagAnim::*test)(const KagBody*) const) {
    if (!_treeHasAnimatedModel())
        return false;
    KtList<KagBody*> bodies;
    KtList<KagAnim*> anims;
    movablePartsInTree(bodies, anims, false);
    const std::vector<KagBody*> b = kaglist::items(bodies);
    const std::vector<KagAnim*> a = kaglist::items(anims);
    // The test runs on the animation paired with the body, since body ids are looked up in that
    // animation's own mapping.
    for (size_t i = 0; i < b.size() && i < a.size(); ++i)
        if (a[i]->mapping && a[i]->hasMotion() && (a[i]->*test)(b[i]))
            return true;
    return false;
}

bool KagAnim::anyPartInTreeCanTranslate() { return _anyPartInTree(&KagAnim::canTranslate); }

bool KagAnim::anyPartInTreeCanTranslateAndRotate() {
    return _anyPartInTree(&KagAnim::canTranslateAndRotate);
}

// Ghosting of branches.

void KagAnim::_setGhosted(const KtList<KagBody*>& bodies, bool ghost) {
    // updateAllGhosted is left to the callers, which run it after the whole batch instead of once
    // per body.
    for (KagBody* b : kaglist::items(bodies)) {
        if (!b)
            continue;
        if (ghost)
            ghostBody(b->id());
        else
            unghostBody(b->id());
    }
}

void KagAnim::_ghostBranch(int bodyId, bool ghost, bool wholePart) {
    KagBody* body = model ? model->body(bodyId) : nullptr;
    if (!body || !bodyRecord(bodyId))
        return;
    // Widens the branch to the top of the part that contains the body. If no part does, the branch
    // starts at the body itself.
    if (wholePart)
        if (KagBody* part = movablePartOf(body))
            body = part;
    KtList<KagBody*> branch;
    branch.append(body);
    appendDescendants(body, branch);
    _setGhosted(branch, ghost);
    updateAllGhosted();
}

void KagAnim::ghostBranch(int bodyId) { _ghostBranch(bodyId, true, false); }
void KagAnim::unghostBranch(int bodyId) { _ghostBranch(bodyId, false, false); }
void KagAnim::ghostPartBranch(int bodyId) { _ghostBranch(bodyId, true, true); }
void KagAnim::unghostPartBranch(int bodyId) { _ghostBranch(bodyId, false, true); }

void KagAnim::ghostUpward(int bodyId) {
    KagBody* body = model ? model->body(bodyId) : nullptr;
    if (!body || !bodyRecord(bodyId))
        return;
    ghostBody(bodyId);
    // Ancestors are ghosted one by one and the root is spared; side branches are not touched.
    for (KagBody* b = body->parent(); b && b->id() != 0; b = b->parent())
        ghostBody(b->id());
    updateAllGhosted();
}

void KagAnim::ghostBelowSelection() {
    KtArray<KagBody*> selected;
    selectedBodies(selected);
    // Only what lies below each selected body is ghosted. A selected body is itself ghosted only
    // if it is below another selected one.
    for (int i = 0; i < selected.count(); ++i)
        if (selected[i])
            _setGhosted(descendants(selected[i]), true);
    updateAllGhosted();
}

void KagAnim::ghostDrivenBranchesOfSelection() {
    KtArray<KagBody*> selected;
    selectedBodies(selected);
    for (int i = 0; i < selected.count(); ++i) {
        // A null entry or a body without a driven root yields an empty list, so no check is needed
        // before this call.
        _setGhosted(drivenRootAndDescendants(selected[i]), true);
        updateAllGhosted();
        // Once for every selected body of this animation, the sub-animations do the same.
        for (KagAnim* s : subAnimations)
            s->ghostDrivenBranchesOfSelection();
    }
    updateAllGhosted();
}
