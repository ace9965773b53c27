// The render passes over the tree of animations: each draws the animation for its pass and then
// walks the sub-animations, placing each in its parent's space or on its parent body; the
// show-through walk; and the tree queries that tell whether a pass has anything to do.
#include "gl/KgGL.h"
#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagPickContext.h"

namespace {

// Shown drawables of a list, pickable ones only while picking, each with the matrix kept.
void drawShownPreserving(const KtList<KagDrawable*>& list, bool includeHidden = false) {
    const bool picking = KagPicking();
    for (KagDrawable* d : kaglist::items(list))
        if (d && (includeHidden || !d->hidden) && (!picking || d->isPickable()))
            d->draw(true);
}

// The walk hands its step one untyped pointer, so the early pass's flag travels in this struct.
// drawEarlyPass keeps it on its own stack, which is enough because the walk ends before that
// method returns.
struct EarlyData {
    bool translucent;
};

void earlyStep(KagAnim* s, bool preserve, const void* data) {
    s->drawEarlyPass(s->placement(), static_cast<const EarlyData*>(data)->translucent, preserve);
}
void depthStep(KagAnim* s, bool preserve, const void*) { s->drawDepthPass(s->placement(), preserve); }
// Passes no placement, unlike the other steps, because drawGhostPass reads the sub-animation's own
// _placement.
void ghostStep(KagAnim* s, bool preserve, const void*) { s->drawGhostPass(preserve); }
void bodiesOnlyStep(KagAnim* s, bool preserve, const void*) {
    s->drawBodiesOnlyPass(s->placement(), preserve);
}
void translucentStep(KagAnim* s, bool preserve, const void*) {
    s->drawTranslucentPass(s->placement(), preserve);
}

} // namespace

// Applies placement to the current matrix and runs the pass on each sub-animation that is not
// hidden; the pass recurses by calling this walk again. With preserveMatrix false the matrix is
// left changed, so the caller must not draw anything afterwards that relies on the old one.
void KagAnim::_walkSubAnimations(const KtCoordSystem& placement, bool preserveMatrix,
                                 void (*pass)(KagAnim*, bool, const void*), const void* data) {
    uint16_t depth = 0;
    if (preserveMatrix)
        depth = KgPushMatrix();
    KgMultMatrix(placement.m);
    // Iterates over a copy, so a pass that changes subAnimations cannot disturb the index or the
    // size used below.
    const std::vector<KagAnim*> subs(subAnimations);
    for (size_t i = 0; i < subs.size(); ++i) {
        KagAnim* s = subs[i];
        // Skipping a hidden sub-animation also skips everything below it, since its own walk is
        // never started.
        if (s->hidden)
            continue;
        if (s->parentBody) {
            const uint16_t d = KgPushMatrix();
            // The body's transform is used as it stands. The walk does not pose the parent, so
            // that must have happened before.
            KgMultMatrix(s->parentBody->worldTransform.m);
            pass(s, false, data);
            KgPopMatrix(d);
        } else {
            // Only the last entry may spoil the matrix, as no sibling follows it. With three
            // unattached sub-animations the flags are true, true, false. Attached ones get false
            // above because the push and pop there already protect the matrix.
            pass(s, i + 1 < subs.size(), data);
        }
    }
    if (preserveMatrix)
        KgPopMatrix(depth);
}

void KagAnim::drawEarlyPass(const KtCoordSystem& placement, bool translucent, bool preserveMatrix) {
    KagDrawPass pass;
    pass.early = true;
    pass.translucent = translucent;
    // The matrix must be preserved here whatever the caller asked for: the walk multiplies by the
    // same placement again, which would otherwise be applied twice.
    drawContents(placement, true, pass);
    const EarlyData data{translucent};
    _walkSubAnimations(placement, preserveMatrix, &earlyStep, &data);
}

void KagAnim::drawDepthPass(const KtCoordSystem& placement, bool preserveMatrix) {
    KagDrawPass pass;
    pass.depthOnly = true;
    drawContents(placement, true, pass);
    _walkSubAnimations(placement, preserveMatrix, &depthStep, nullptr);
}

void KagAnim::drawGhostPass(bool preserveMatrix) {
    // Returns at once when this animation has no ghosted bodies, but the walk still runs, so
    // ghosted bodies further down are reached.
    drawGhostBodies(_placement, true);
    _walkSubAnimations(_placement, preserveMatrix, &ghostStep, nullptr);
}

void KagAnim::drawGhostBodies(const KtCoordSystem& placement, bool preserveMatrix) {
    if (ghostedCount() == 0)
        return;
    KagDrawPass pass;
    pass.translucent = true;
    pass.ghost = true;
    drawContents(placement, preserveMatrix, pass);
}

void KagAnim::drawBodiesOnlyPass(const KtCoordSystem& placement, bool preserveMatrix) {
    drawWithoutDrawables(placement, true);
    _walkSubAnimations(placement, preserveMatrix, &bodiesOnlyStep, nullptr);
}

void KagAnim::drawWithoutDrawables(const KtCoordSystem& placement, bool preserveMatrix) {
    // The former value is put back afterwards, not simply true, so drawables that were already
    // switched off stay off.
    const bool wasShown = drawablesShown;
    drawablesShown = false;
    drawContents(placement, preserveMatrix, KagDrawPass());
    drawablesShown = wasShown;
}

void KagAnim::drawTranslucentPass(const KtCoordSystem& placement, bool preserveMatrix) {
    if (!hasTranslucentContent())
        return;
    KagDrawPass pass;
    pass.translucent = true;
    drawContents(_placement, true, pass);
    uint16_t depth = 0;
    if (preserveMatrix)
        depth = KgPushMatrix();
    KgMultMatrix(placement.m);
    drawShownPreserving(translucentDrawables);
    // The placement is already on the matrix for the drawables above, so the walk gets a
    // default-constructed system rather than placement again. It need not preserve the matrix,
    // because the pop below does so when asked.
    _walkSubAnimations(KtCoordSystem(), false, &translucentStep, nullptr);
    if (preserveMatrix)
        KgPopMatrix(depth);
}

void KagAnim::drawTranslucentPass(bool preserveMatrix) {
    drawTranslucentPass(_placement, preserveMatrix);
}

void KagAnim::drawShowThroughDrawables(bool preserveMatrix) {
    drawShowThrough(_placement, preserveMatrix);
}

void KagAnim::drawShowThrough(const KtCoordSystem& placement, bool preserveMatrix) {
    if (!hasShowThroughContent(true))
        return;
    uint16_t depth = 0;
    if (preserveMatrix)
        depth = KgPushMatrix();
    KgMultMatrix(placement.m);
    // Attached sub-animations are left out here and drawn with their body's record further down.
    // The matrix is preserved for each, since siblings and this animation's own drawables still
    // need it.
    for (KagAnim* s : std::vector<KagAnim*>(subAnimations))
        if (!s->hidden && !s->parentBody)
            s->drawShowThroughDrawables(true);
    drawShownPreserving(showThroughDrawables);
    const KaFrame* frame = currentFrameRecord(false);
    // An animation that has motion but no current frame cannot be posed, so its bodies and
    // whatever hangs on them are skipped. One without motion goes on with a null frame.
    if (frame || !hasMotion()) {
        // Must come before the loop, which reads each body's worldTransform.
        if (model)
            updateBodyTransforms(model->body(0), frame);
        const bool xRayBones = displayOptions.xRay && bonesShown;
        for (int i = 0; i < bodyRecords.count(); ++i) {
            const KagAnimBodyData_t& r = bodyRecords[i];
            if (r.bodyShowThroughDrawables.count() == 0 && r.subAnimations.count() == 0 &&
                !xRayBones)
                continue;
            KagBody* body = model ? model->body(r.bodyId) : nullptr;
            if (!body)
                continue;
            const uint16_t d = KgPushMatrix();
            KgMultMatrix(body->worldTransform.m);
            // Attached sub-animations are asked even when hidden: their own content decides.
            for (KagAnim* s : kaglist::items(r.subAnimations))
                if (s)
                    s->drawShowThroughDrawables(true);
            drawShownPreserving(r.bodyShowThroughDrawables);
            if (!r.ghosted && xRayBones) {
                // A selected body in display mode 1 takes a highlight material, even if there is a
                // palette. Otherwise, without a palette, the single material is used if set, else
                // the one from the display options. With a palette and no highlight, m stays null.
                KagMaterial* m = nullptr;
                if (r.selected && KagSelectionDisplayMode() == 1)
                    m = r.current ? KagCurrentBodyHighlightMaterial()
                                  : KagSelectedBodyHighlightMaterial();
                else if (!boneColors->palette())
                    m = boneColors->singleMaterial() ? boneColors->singleMaterial()
                                                     : displayOptions.material;
                body->drawAllBones(boneColors->palette(), displayOptions.wireframe, m);
            }
            KgPopMatrix(d);
        }
    }
    if (preserveMatrix)
        KgPopMatrix(depth);
}

// Tree queries.

bool KagAnim::usesEarlyPass() const {
    return kagtree::any(*this, [](const KagAnim& a) { return a.earlyPass; });
}

bool KagAnim::usesDepthOnly() const {
    return kagtree::any(*this, [](const KagAnim& a) { return a.depthOnly; });
}

bool KagAnim::hasTranslucentContent() const {
    // Hidden flags of the drawables are not looked at, so a true answer does not promise that
    // something will be drawn.
    return kagtree::any(*this, [](const KagAnim& a) {
        return (a.model && a.model->hasTranslucentContent()) || a.translucentDrawables.count() > 0;
    });
}

bool KagAnim::hasShowThroughContent(bool recursive) const {
    auto anyShown = [](const KtList<KagDrawable*>& list) {
        for (const KagDrawable* d : kaglist::items(list))
            if (d && !d->hidden)
                return true;
        return false;
    };
    if (anyShown(showThroughDrawables))
        return true;
    // Having a model is enough under x-ray; bonesShown is not consulted, though the drawing needs
    // it for bones.
    if (displayOptions.xRay && model)
        return true;
    for (int i = 0; i < bodyRecords.count(); ++i)
        if (anyShown(bodyRecords[i].bodyShowThroughDrawables))
            return true;
    // Hidden sub-animations are asked too, in keeping with drawShowThrough, which draws attached
    // ones even when hidden.
    if (recursive)
        for (const KagAnim* s : subAnimations)
            if (s->hasShowThroughContent(true))
                return true;
    return false;
}
