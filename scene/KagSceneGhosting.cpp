// Ghosting across the scene: whole animations, one body of a direct sub-animation, the current
// animation around its current body, and the selected pairs with the animation's own ghosting
// forms; and a body's origin taken up the tree into the scene.
#include <algorithm>

#include "scene/KagBody.h"
#include "scene/KagScene.h"

namespace {

// Runs one of the animation's ghosting forms on every selected pair, in selection order.
void forSelectedPairs(const KtDArray<KagAnimBody_t>& selection, void (KagAnim::*form)(int)) {
    // A copy: ghosting never changes the selection, but the list must not move under the walk.
    const KtDArray<KagAnimBody_t> pairs = selection;
    for (int i = 0; i < pairs.count(); ++i)
        if (pairs[i].anim && pairs[i].body)
            (pairs[i].anim->*form)(pairs[i].body->id());
}

} // namespace

void KagScene::ghostAnimation(KagAnim* anim, bool recursive) {
    if (anim)
        anim->ghostAll(recursive);
}

void KagScene::unghostAnimation(KagAnim* anim, bool recursive) {
    if (anim)
        anim->unghostAll(recursive);
}

void KagScene::unghostEverything() {
    for (KagAnim* sub : subAnimations)
        sub->unghostAll(true);
}

void KagScene::ghostBodyOf(KagAnim* anim, int bodyId) {
    if (anim && std::find(subAnimations.begin(), subAnimations.end(), anim) != subAnimations.end())
        anim->ghostBodyAndUpdate(bodyId);
}

void KagScene::unghostBodyOf(KagAnim* anim, int bodyId) {
    if (anim && std::find(subAnimations.begin(), subAnimations.end(), anim) != subAnimations.end())
        anim->unghostBodyAndUpdate(bodyId);
}

void KagScene::ghostAllButCurrent() {
    if (hasSelection() && mCurrentAnim && mCurrentBody)
        mCurrentAnim->ghostAllExcept(mCurrentBody->id());
}

void KagScene::ghostSelected() {
    forSelectedPairs(mSelection, &KagAnim::ghostBodyAndUpdate);
}

void KagScene::unghostSelected() {
    forSelectedPairs(mSelection, &KagAnim::unghostBodyAndUpdate);
}

void KagScene::ghostSelectedUpward() {
    forSelectedPairs(mSelection, &KagAnim::ghostUpward);
}

void KagScene::ghostSelectedBranches() {
    forSelectedPairs(mSelection, &KagAnim::ghostBranch);
}

void KagScene::unghostSelectedBranches() {
    forSelectedPairs(mSelection, &KagAnim::unghostBranch);
}

void KagScene::ghostSelectedPartBranches() {
    forSelectedPairs(mSelection, &KagAnim::ghostPartBranch);
}

void KagScene::unghostSelectedPartBranches() {
    forSelectedPairs(mSelection, &KagAnim::unghostPartBranch);
}

void KagScene::bodyOriginInScene(KtPoint& p, KagAnim* anim, KagBody* body, bool& ok) const {
    ok = false;
    if (!anim)
        return;
    anim->bodyOrigin(p, body, ok);
    if (!ok)
        return;
    KtCoordSystem up;
    toAncestorTransform(this, up, anim);
    KtTransformPoint(p, p, up);
}
