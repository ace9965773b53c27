// Scene drawables: the attachment to an animation's body and the reference rotation.
#include "scene/KagDrawable.h"

#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

// Leaves anim and bodyId at their defaults, so the copy needs its own attach call before
// attachedBody can find anything.
KagDrawable::KagDrawable(const KagDrawable& other)
    : KgDrawable(other), referenceBody(other.referenceBody), rotationMode(other.rotationMode) {}

// Keeps the body's id instead of its pointer; attachedBody looks the body up afresh in the
// animation's current model on each call.
void KagDrawable::attach(KagAnim* a, KagBody* body) {
    anim = a;
    bodyId = body ? body->id() : -1;
}

void KagDrawable::detach() {
    anim = nullptr;
    bodyId = -1;
}

KagBody* KagDrawable::attachedBody() const {
    if (!anim || !anim->model)
        return nullptr;
    return anim->model->body(bodyId);
}

namespace {

// The rotation part of m, without translation.
KtCoordSystem rotationOf(const KtCoordSystem& m) {
    KtCoordSystem r = m;
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    return r;
}

// out := m * out: m acts first.
void prepend(KtCoordSystem& out, const KtCoordSystem& m) { KtCoordSystemMultiply(out, m, out); }

} // namespace

// Builds the product by prepending, so the factor added last acts first: animated inverse, then
// reference rotation, then attached inverse. An early return leaves the shorter product built so
// far, which is the identity when there is neither body.
void KagDrawable::referenceRotation(KtCoordSystem& out) {
    out = KtCoordSystem();
    KagBody* attached = bodyId != -1 ? attachedBody() : nullptr;
    KagBody* reference = referenceBody;
    // When both are the same body, its rotation and the inverse would cancel, so neither factor is
    // multiplied in.
    if (attached && attached != reference) {
        KtCoordSystem inverse;
        inverse.setOrthogonalInverse(rotationOf(attached->worldTransform));
        prepend(out, inverse);
    }
    if (reference && reference != attached)
        prepend(out, rotationOf(reference->worldTransform));
    if (!reference || rotationMode != 1 || !anim || !anim->mapping)
        return;
    const KaUnlockedBodyMap* map = anim->mapping->bodyMap(reference->id());
    if (!map || !anim->hasMotion())
        return;
    const KaFrame* frame = anim->currentFrameRecord(false);
    if (!frame)
        return;
    KtCoordSystem local;
    KaEvalBodyMap(local, *frame, KaReadOnlyBodyMapWrapper(map));
    KtCoordSystem inverse;
    inverse.setOrthogonalInverse(rotationOf(local));
    prepend(out, inverse);
}
