// Body selection by mode (replace, toggle, range along the hierarchy, current only), by relation
// to the current body, from a map of bodies, and by clicks that step through the bodies stacked
// under the pointer while they come in quick succession.
#include <map>
#include <set>
#include <vector>

#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagScene.h"
#include "scene/KagSceneView.h"
#include "toolkit/KtSystem.h"

namespace {

// Null means the system's elapsed ticks are used. The clock is shared by all scenes.
KagScene::ClickClock gClickClock = nullptr;

long clickTicks() {
    return gClickClock ? gClickClock() : KtElapsedTicks();
}

std::vector<KagBody*> listItems(const KtList<KagBody*>& list) {
    std::vector<KagBody*> out;
    // The cursor yields the address of the stored pointer, so it is cast to a pointer to a pointer
    // and read through once.
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        out.push_back(*static_cast<KagBody* const*>(c.data()));
    return out;
}

// The position of the body among its parent's children; -1 when it is not there.
int childIndex(const KagBody* parent, const KagBody* body) {
    for (int i = 0; i < parent->children.count(); ++i)
        if (parent->children[i] == body)
            return i;
    return -1;
}

} // namespace

// Returns the clock it replaces so that a caller can put it back. The new clock must count in the
// unit of KtClockTicksPerSecond, by which clickSelect divides.
KagScene::ClickClock KagScene::setClickClock(ClickClock clock) {
    const ClickClock old = gClickClock;
    gClickClock = clock;
    return old;
}

// The pick filter may refuse before anything changes. Modes 0, 1 and 2 replace, toggle and extend
// the selection, and other values only move the current body; without a current animation every
// mode replaces. Toggling a selected body off returns early, so that body is not made current.
void KagScene::selectBody(KagAnim* anim, int bodyId, int mode) {
    if (mPickFilter && !mPickFilter(this, anim, bodyId, mPickFilterData))
        return;
    // An id without a body in the animation's model selects nothing: no pair without a body
    // enters the selection.
    KagBody* body = anim && anim->model ? anim->model->body(bodyId) : nullptr;
    if (!body)
        return;
    KagAnim* const oldCurrent = mCurrentAnim;
    if (!mCurrentAnim || mode == 0) {
        clearSelection();
        addToSelection(anim, body);
    } else if (mode == 1) {
        if (anim->isSelected(bodyId)) {
            removeFromSelection(anim, body);
            return;
        }
        mCurrentAnim->clearCurrent();
        addToSelection(anim, body);
    } else if (mode == 2) {
        // The range runs from the current body to the picked one and is added without clearing
        // what was selected before.
        KtDArray<KagAnimBody_t> range;
        rangePairs(mCurrentAnim, mCurrentBody, anim, body, range);
        for (int i = 0; i < range.count(); ++i)
            addToSelection(range[i].anim, range[i].body);
    } else {
        mCurrentAnim->clearCurrent();
    }
    // The old mark is cleared before the new one is made: in the other order, a move within one
    // animation would wipe the mark just set.
    if (mode >= 0 && mode <= 2 && oldCurrent)
        oldCurrent->clearCurrent();
    anim->makeCurrent(bodyId);
    mCurrentAnim = anim;
    mCurrentBody = body;
}

// Lists the pairs met walking up from b1 to the nearest body both paths share, then down to b2.
// With path1 = hand, arm, torso and path2 = leg, torso, the common positions are 2 and 1 and the
// result is hand, arm, torso, leg. Different animations share no body, so the first path is listed
// to its top and the second from its top down.
void KagScene::rangePairs(KagAnim* a1, KagBody* b1, KagAnim* a2, KagBody* b2,
                          KtDArray<KagAnimBody_t>& out) {
    if (a1 == a2 && b1 == b2) {
        out.append(KagAnimBody_t{a1, b1});
        return;
    }
    const std::vector<KagBody*> path1 =
        a1 ? listItems(a1->bodyAndAncestors(b1)) : std::vector<KagBody*>();
    const std::vector<KagBody*> path2 =
        a2 ? listItems(a2->bodyAndAncestors(b2)) : std::vector<KagBody*>();
    // The common body, as its position in each path.
    size_t common1 = path1.size(), common2 = path2.size();
    // A position equal to the path's size stands for no common body; the outer loop also uses it
    // to stop at the first match.
    if (a1 == a2)
        for (size_t i = 0; i < path1.size() && common1 == path1.size(); ++i)
            for (size_t j = 0; j < path2.size(); ++j)
                if (path1[i] == path2[j]) {
                    common1 = i;
                    common2 = j;
                    break;
                }
    for (size_t i = 0; i < common1; ++i)
        out.append(KagAnimBody_t{a1, path1[i]});
    if (common1 < path1.size())
        out.append(KagAnimBody_t{a1, path1[common1]});
    // Down from the top (or from below the common body) to b2.
    for (size_t j = common2; j-- > 0;)
        out.append(KagAnimBody_t{a2, path2[j]});
}

// Replaces the selection by a relative of the current body: parent, first child, previous or next
// sibling, movable part, or the end of the chain of first children for types 0 to 5. Returns
// false, with the selection unchanged, when there is no such relative.
bool KagScene::selectRelated(int type) {
    if (!hasSelection() || type < 0 || type > 5 || !mCurrentAnim)
        return false;
    KagBody* b = mCurrentAnim->currentBody();
    if (!b)
        return false;
    KagBody* p = b->parent();
    // A parent with id 0 does not count, so bodies directly below it have neither a parent nor
    // siblings to step to.
    const bool belowTop = p && p->id() != 0;
    KagBody* related = nullptr;
    switch (type) {
    case 0:
        related = belowTop ? p : nullptr;
        break;
    case 1:
        related = b->children.count() > 0 ? b->children[0] : nullptr;
        break;
    case 2:
    case 3:
        if (belowTop) {
            const int n = p->children.count();
            const int at = childIndex(p, b);
            // Siblings wrap around: with four children, the one before index 0 is (0 + 3) % 4 = 3
            // and the one after index 3 is 0. Adding n - 1 instead of subtracting 1 keeps the
            // remainder from going negative.
            if (at >= 0)
                related = p->children[type == 2 ? (at + n - 1) % n : (at + 1) % n];
        }
        break;
    case 4:
        related = mCurrentAnim->movablePartOf(b);
        break;
    default:
        for (KagBody* c = b->children.count() > 0 ? b->children[0] : nullptr; c;
             c = c->children.count() > 0 ? c->children[0] : nullptr)
            related = c;
        break;
    }
    if (!related)
        return false;
    selectBody(mCurrentAnim, related->id(), 0);
    return true;
}

void KagScene::selectBodies(const std::map<KagAnim*, std::set<KagBody*>>& bodies, KagAnim* anim,
                            KagBody* body) {
    bool called = false;
    for (const auto& entry : bodies)
        for (KagBody* b : entry.second) {
            // The given pair is held back for the end so that it becomes the current body;
            // selected here as well, it would be toggled off by the final call in mode 1.
            if (!b || (entry.first == anim && b == body))
                continue;
            selectBody(entry.first, b->id(), called ? 1 : 0);
            called = true;
        }
    if (anim && body)
        selectBody(anim, body->id(), called ? 1 : 0);
}

// Only reports a body and leaves the selection alone; both outputs are null when nothing is hit.
// While cycling, it gives the hit after the current body: with three hits and the current one at
// index 1 it gives index 2, and from index 2 it returns to 0. A current body not among the hits
// also leads to index 0.
void KagScene::pickCycling(KagAnim*& anim, KagBody*& body, bool restart,
                           KagSceneViewInterface& view, float x, float y) {
    anim = nullptr;
    body = nullptr;
    const bool stepPast = hasSelection() && !restart && mCurrentAnim;
    KtDArray<KagPickAnimBody> hits;
    pickRect(hits, mPickGhosts, view, x - 2, y - 2, x + 2, y + 2);
    if (hits.count() == 0)
        return;
    int next = 0;
    if (stepPast)
        for (int i = 0; i < hits.count(); ++i)
            if (hits[i].anim == mCurrentAnim && hits[i].body == mCurrentBody) {
                next = i + 1 < hits.count() ? i + 1 : 0;
                break;
            }
    anim = hits[next].anim;
    body = hits[next].body;
}

void KagScene::clickSelect(int mode, KagSceneViewInterface& view, float x, float y) {
    // Toggling takes the first hit that acceptsPick lets through and returns before the click time
    // is stored, so it neither cycles nor affects the timing of later clicks.
    if (mode == 1) {
        KtDArray<KagPickAnimBody> hits;
        pickRect(hits, mPickGhosts, view, x - 2, y - 2, x + 2, y + 2);
        const KagPickAnimBody* hit = nullptr;
        for (int i = 0; i < hits.count() && !hit; ++i)
            if (hits[i].anim && hits[i].body && acceptsPick(hits[i].anim, hits[i].body->id()))
                hit = &hits[i];
        if (!hit)
            return;
        if (hit->anim->isSelected(hit->body->id())) {
            removeFromSelection(hit->anim, hit->body);
            return;
        }
        addToSelection(hit->anim, hit->body);
        if (mCurrentAnim)
            mCurrentAnim->clearCurrent();
        hit->anim->makeCurrent(hit->body->id());
        mCurrentAnim = hit->anim;
        mCurrentBody = hit->body;
        return;
    }
    const long now = clickTicks();
    const long perSecond = KtClockTicksPerSecond();
    // Whole seconds since the last click: within less than three the clicks cycle.
    const bool restart = perSecond <= 0 || (now - long(mLastClickTime)) / perSecond > 2;
    KagAnim* anim = nullptr;
    KagBody* body = nullptr;
    pickCycling(anim, body, restart, view, x, y);
    mLastClickTime = now;
    // A click that hits nothing empties the selection, in range mode as well.
    if (body)
        selectBody(anim, body->id(), mode);
    else
        clearSelection();
}
