// A body's rest and posed transforms and its side of graphic scalings: the inverse of a body
// scaling, scaling the vertices and the listed children along the scaling's axes, the origin
// moves that go with it, and the scaling entry points that keep the result as rest geometry.
#include <iostream>

#include "model/KaGraphicScaling.h"
#include "scene/KagBody.h"
#include "scene/KagVertex.h"

namespace {

// p . Rt . S . R: p's components along the rows of R, each times its scale factor, back along
// the same rows.
KtPoint scaledAlongAxes(const KtPoint& p, const KtMatrix3& r, const float factor[3]) {
    KtPoint out(0, 0, 0);
    for (int a = 0; a < 3; ++a) {
        const KtPoint axis(r(a, 0), r(a, 1), r(a, 2));
        out += axis * (p.dot(axis) * factor[a]);
    }
    return out;
}

void scaleFactors(const KaBodyScaling& scaling, float out[3]) {
    out[0] = scaling.scale.x;
    out[1] = scaling.scale.y;
    out[2] = scaling.scale.z;
}

// 1 / s per component, 1 where the component is 0.
float inverseFactor(float s) {
    return s == 0.0f ? 1.0f : 1.0f / s;
}

void setTranslations(KtCoordSystem& a, KtCoordSystem& b, const KtPoint& t) {
    a.setTranslation(t);
    b.setTranslation(t);
    a.m[15] = 1.0f;
    b.m[15] = 1.0f;
}

// diag(s, s, s, 1) . placement: the map from a body's frame into its parent's.
KtCoordSystem frameToParent(const KtCoordSystem& placement, float s) {
    KtCoordSystem m = placement;
    m.preScale(s, s, s);
    return m;
}

} // namespace

void KagBody::globalTransform(KtCoordSystem& out) const {
    out = KtIdentityCoordSystem;
    for (const KagBody* b = this; b && b->id() != 0; b = b->parent()) {
        const float s = b->scale();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                out(r, c) *= s;
        KtCoordSystem placement;
        b->transform(placement);
        const KtCoordSystem before = out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += before(r, k) * placement(k, c);
                out(r, c) = sum;
            }
        out.m[15] = 1.0f;
    }
}

void KagBody::updateWorldTransform(const KtCoordSystem& motion) {
    KtCoordSystemMultiply(worldTransform, motion, localTransform);
    if (parent())
        KtCoordSystemMultiply(worldTransform, worldTransform, parent()->worldTransform);
    const float s = scale();
    worldTransform.preScale(s, s, s);
}

void KagBody::drawAllBones(const KtArray<KagMaterial*>* context, bool secondForm,
                           KagMaterial* material) const {
    drawSelectedBones(true, false, context, secondForm, material);
}

void KagBody::makeInverseScaling(const KaBodyScaling& scaling, KaBodyScaling& out) const {
    out.id = scaling.id;
    out.weightedId = scaling.weightedId;
    for (int i = 0; i < out.children.count() && i < scaling.children.count(); ++i)
        out.children[i] = scaling.children[i];
    out.setRotation(scaling.rotation);
    out.onRotationSet();
    out.scale = KtPoint(inverseFactor(scaling.scale.x), inverseFactor(scaling.scale.y),
                        inverseFactor(scaling.scale.z));
    out.otoCorrection = baseTransform.translation();
}

void KagBody::applyScaling(const KaBodyScaling& scaling, bool moveOrigin) {
    resetAllEffectVertices();
    float factor[3];
    scaleFactors(scaling, factor);
    for (int i = 0; i < vertices.count(); ++i)
        vertices[i]->setPosition(
            scaledAlongAxes(vertices[i]->position(), scaling.rotation, factor));
    for (int k = 0; k < scaling.children.count(); ++k)
        for (int i = 0; i < children.count(); ++i)
            if (children[i]->id() == scaling.children[k])
                _moveChildWithScaling(*children[i], scaling);
    if (moveOrigin) {
        savedTranslation = localTransform.translation();
        setTranslations(localTransform, baseTransform, scaling.otoCorrection);
    } else {
        setTranslations(localTransform, baseTransform, savedTranslation);
    }
    _refreshAfterScaling();
}

// The child's origin moves like a vertex of this body; its vertices are carried into this
// body's frame, scaled there and carried back through the child's new placement, so they keep
// their place relative to the scaled parent.
void KagBody::_moveChildWithScaling(KagBody& child, const KaBodyScaling& scaling) {
    float factor[3];
    scaleFactors(scaling, factor);
    const KtCoordSystem before = frameToParent(child.localTransform, child.scale());
    const KtPoint origin =
        scaledAlongAxes(child.localTransform.translation(), scaling.rotation, factor);
    setTranslations(child.localTransform, child.baseTransform, origin);
    KtCoordSystem back;
    back.setInverse(frameToParent(child.localTransform, child.scale()));
    child.resetAllEffectVertices();
    for (int i = 0; i < child.vertices.count(); ++i) {
        KtPoint p;
        KtTransformPoint(p, child.vertices[i]->position(), before);
        p = scaledAlongAxes(p, scaling.rotation, factor);
        KtTransformPoint(p, p, back);
        child.vertices[i]->setPosition(p);
    }
    child.storeRestGeometry();
    child.updateRestTransforms();
    child.geometryChanged();
}

void KagBody::_refreshAfterScaling() {
    updateRestTransforms();
    recomputeNormalsIfVertices();
    updateBoundingBox();
}

void KagBody::restoreSavedTranslation() {
    setTranslations(localTransform, baseTransform, savedTranslation);
}

// The effect vertices, as the last scaling left them, are carried into the parent frame
// through the placement at the saved translation, scaled by the inverse of `from` and by `to`
// along their axes, carried back, and kept as current and rest positions. Flex effects follow
// the parent frame and hold no target of their own to move; second-flex effects are not
// carried.
void KagBody::rescaleRestGeometry(const KaBodyScaling& from, const KaBodyScaling& to) {
    KtCoordSystem placement = localTransform;
    placement.setTranslation(savedTranslation);
    placement.m[15] = 1.0f;
    KtCoordSystem back;
    back.setInverse(placement);
    const float undo[3] = {inverseFactor(from.scale.x), inverseFactor(from.scale.y),
                           inverseFactor(from.scale.z)};
    float redo[3];
    scaleFactors(to, redo);
    for (int i = 0; i < effectVertices.count(); ++i) {
        KagBody_EffectVertex& ev = effectVertices[i];
        KagVertex* v = ev.vertex;
        for (int k = 0; k < v->effects.count(); ++k)
            if (v->effects[k]->kind() == Ka_VertexEffect::Flex2)
                std::cerr << "Flex2 scaling not implemented!\n";
        KtPoint p;
        KtTransformPoint(p, v->position(), placement);
        p = scaledAlongAxes(scaledAlongAxes(p, from.rotation, undo), to.rotation, redo);
        KtTransformPoint(p, p, back);
        v->setPosition(p);
        ev.restPosition[0] = p.x;
        ev.restPosition[1] = p.y;
        ev.restPosition[2] = p.z;
    }
    boundsValid = false;
}

// Effects back at rest, the scaling, the optional move to the reference scaling, the origin
// set or restored, and the result kept as rest geometry. With the origin moved, the
// translation from before the scaling stays saved: setting the origin again would save the
// moved one over it.
void KagBody::_scaleAsRest(const KaBodyScaling& scaling, const KaBodyScaling* reference,
                           bool moveOrigin) {
    resetAllEffectVertices();
    applyScaling(scaling, moveOrigin);
    if (reference)
        rescaleRestGeometry(scaling, *reference);
    if (moveOrigin) {
        const KtPoint saved = savedTranslation;
        setScalingOrigin(scaling);
        savedTranslation = saved;
    } else {
        restoreSavedTranslation();
    }
    storeRestGeometry();
    geometryChanged();
}

void KagBody::scaleWithOrigin(const KaBodyScaling& scaling, const KaBodyScaling&) {
    _scaleAsRest(scaling, nullptr, true);
}

void KagBody::scaleWithOriginAndReference(const KaBodyScaling& scaling, const KaBodyScaling&,
                                          const KaBodyScaling& reference) {
    _scaleAsRest(scaling, &reference, true);
}

void KagBody::scaleKeepingOrigin(const KaBodyScaling& scaling, const KaBodyScaling&) {
    _scaleAsRest(scaling, nullptr, false);
}

void KagBody::scaleKeepingOriginAndReference(const KaBodyScaling& scaling, const KaBodyScaling&,
                                             const KaBodyScaling& reference) {
    _scaleAsRest(scaling, &reference, false);
}
