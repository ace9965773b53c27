// The tree of sub-animations: adding, removing and moving a sub-animation on the world frame or
// on a body of its parent, the walks below an animation and the deepest common ancestor.
#include <cassert>

#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

// The pairs from the top of the tree down to the animation: an empty pair first, then each
// ancestor with the body through which the path goes on, then the animation itself.
std::vector<KagAnimBody_t> ancestryPath(KagAnim* a) {
    std::vector<KagAnimBody_t> path;
    KagBody* below = nullptr;
    for (KagAnim* x = a; x; x = x->parent) {
        path.push_back(KagAnimBody_t{x, x == a ? nullptr : below});
        below = x->parentBody;
    }
    path.push_back(KagAnimBody_t{});
    return std::vector<KagAnimBody_t>(path.rbegin(), path.rend());
}

} // namespace

void KagAnim::addSubAnimation(KagAnim* sub, int position, int bodyId) {
    // One parent per animation and no cycles: this animation must not lie below sub.
    const bool acceptable = sub && !sub->parent && sub != this && !isAncestorOf(this, sub);
    assert((!sub || acceptable) && "sub-animation already in a tree or above its new parent");
    if (!acceptable)
        return;
    KagAnimBodyData_t* record = nullptr;
    KagBody* body = nullptr;
    if (bodyId != -1) {
        record = bodyRecord(bodyId);
        body = model ? model->body(bodyId) : nullptr;
        if (!record || !body)
            return;
    }
    if (position < 0 || size_t(position) >= subAnimations.size())
        subAnimations.push_back(sub);
    else
        subAnimations.insert(subAnimations.begin() + position, sub);
    sub->parent = this;
    if (!body) {
        sub->parentBody = nullptr;
        addDrawable(sub);
    } else {
        sub->parentBody = body;
        record->subAnimations.append(sub);
        record->bodyDrawables.append(sub);
        sub->attach(this, body);
    }
    sub->setBodyAxesLabelled(axesLabelled);
    // Not clamped here: the sub-animation's own setFrame passes the rule down its subtree.
    sub->setFrame(*framePtr - sub->frameOffset);
}

void KagAnim::_leaveVector(KagAnim* sub) {
    for (auto it = subAnimations.begin(); it != subAnimations.end();)
        it = *it == sub ? subAnimations.erase(it) : it + 1;
    sub->parent = nullptr;
    sub->parentBody = nullptr;
}

void KagAnim::removeSubAnimation(KagAnim* sub) {
    if (!sub || sub->parent != this || sub->parentBody)
        return;
    removeDrawable(sub);
    _leaveVector(sub);
    forgetSelection(sub);
}

void KagAnim::removeBodySubAnimation(int bodyId, KagAnim* sub) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    if (!sub || !r || sub->parent != this || !kaglist::contains(r->subAnimations, sub))
        return;
    kaglist::removeFirst(r->subAnimations, sub);
    removeBodyDrawable(bodyId, sub);
    _leaveVector(sub);
    forgetSelection(sub);
}

void KagAnim::_leaveParent(bool forget) {
    KagAnim* p = parent;
    if (!p)
        return;
    // Every list of the parent is searched: the body the sub-animation hangs on may have left
    // the parent's model since.
    kaglist::removeFirst(p->worldDrawables, static_cast<KagDrawable*>(this));
    for (int i = 0; i < p->bodyRecords.count(); ++i) {
        kaglist::removeFirst(p->bodyRecords[i].subAnimations, this);
        kaglist::removeFirst(p->bodyRecords[i].bodyDrawables, static_cast<KagDrawable*>(this));
    }
    detach();
    p->_leaveVector(this);
    if (forget)
        p->forgetSelection(this);
}

void KagAnim::moveTo(KagAnim* newParent, int bodyId, int position) {
    // The new place must exist and lie outside this animation's own subtree.
    if (!newParent || newParent == this || isAncestorOf(newParent, this))
        return;
    if (bodyId != -1 && (!newParent->bodyRecord(bodyId) || !newParent->model ||
                         !newParent->model->body(bodyId)))
        return;
    _leaveParent(false);
    newParent->addSubAnimation(this, position, bodyId);
}

void KagAnim::forgetSelection(KagAnim* anim) {
    if (parent)
        parent->forgetSelection(anim);
}

void KagAnim::allSubAnimations(KtList<KagAnim*>& out) const {
    for (KagAnim* s : subAnimations) {
        out.append(s);
        s->allSubAnimations(out);
    }
}

KtList<KagAnim*> KagAnim::subAnimationsAtBody(int bodyId) const {
    const KagAnimBodyData_t* r = bodyRecord(bodyId);
    return r ? r->subAnimations : KtList<KagAnim*>();
}

void KagAnim::attachedSubAnimations(KtDArray<KagAnim*>& anims, KtDArray<int>& bodyIds) const {
    int n = 0;
    for (int i = 0; i < bodyRecords.count(); ++i)
        n += bodyRecords[i].subAnimations.count();
    anims.resize(n);
    bodyIds.resize(n);
    int k = 0;
    for (int i = 0; i < bodyRecords.count(); ++i)
        for (KagAnim* s : kaglist::items(bodyRecords[i].subAnimations)) {
            anims[k] = s;
            bodyIds[k] = bodyRecords[i].bodyId;
            ++k;
        }
}

KagAnimBody_t KagAnim::commonAncestor(KagAnim* a, KagAnim* b) {
    KagAnimBody_t result;
    if (!a || !b)
        return result;
    const std::vector<KagAnimBody_t> pa = ancestryPath(a), pb = ancestryPath(b);
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        if (pa[i].anim != pb[i].anim)
            break;
        result.anim = pa[i].anim;
        if (pa[i].body != pb[i].body) {
            result.body = nullptr;
            break;
        }
        result.body = pa[i].body;
    }
    return result;
}

KagAnimBody_t KagAnim::commonAncestor(const KtList<KagAnim*>& anims) {
    const std::vector<KagAnim*> v = kaglist::items(anims);
    if (v.empty())
        return KagAnimBody_t{};
    if (v.size() == 1)
        return KagAnimBody_t{v[0], nullptr};
    KagAnimBody_t r = commonAncestor(v[0], v[1]);
    for (size_t i = 2; i < v.size() && r.anim; ++i)
        r = commonAncestor(r.anim, v[i]);
    return r;
}

KagAnimBody_t KagAnim::commonAncestor(const std::set<KagAnim*>& anims) {
    KtList<KagAnim*> list;
    for (KagAnim* a : anims)
        list.append(a);
    return commonAncestor(list);
}
