/*
 * Holds the scene-wide behaviour over the animation tree: lights and shadow data, floor axes,
 * frame stepping, coordinate conversion, selection bookkeeping, and the walks serving the shadow
 * and bodies-only passes. Selection lives in two places that must change together, the scene's
 * ordered pair list and the marks kept by each animation; a new current pair is chosen from the
 * marks, not from the list. The shadow and bounding walks accumulate transforms on the GL
 * modelview stack, so they need a current context with the view's matrices loaded, and each push
 * is matched by a pop to the saved depth.
 */
#include "scene/KagScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gl/KgGL.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagScenePlacement.h"
#include "scene/KagSceneRender.h"

namespace {

// Every animation of the tree below and including anim, each before its sub-animations.
template <class Visit> void forTree(KagAnim* anim, Visit visit) {
    visit(anim);
    KtList<KagAnim*> below;
    // The pointers are gathered before the first sub-animation is visited, so a visitor must not
    // delete an animation still waiting in the list.
    anim->allSubAnimations(below);
    for (KtDLListReadCursor c(below); !c.atEnd(); c.next())
        visit(*static_cast<KagAnim* const*>(c.data()));
}

// Every body of every model in the tree, skipping animations without a model or drawn for
// depth only: those never cast shadows.
template <class Visit> void forShadowBodies(KagAnim* root, Visit visit) {
    forTree(root, [&visit](KagAnim* anim) {
        if (!anim->model || anim->depthOnly)
            return;
        KagModel& model = *anim->model;
        for (int id = 0; id < model.bodies.count(); ++id)
            if (KagBody* body = model.body(id))
                visit(*anim, id, *body);
    });
}

} // namespace

KagScene::KagScene() : mLights(&KagDefaultSceneLights()), mRoot(this) {
    name = "Scene";
    mAxes.hidden = true;
    mShadowPass.scene = this;
    // An empty attribute list means the process-wide model has not been filled yet; later scenes
    // find it filled and leave its values alone.
    if (KagDefaultLightingModel().attrCount() == 0)
        KagFillDefaultLightingModel();
    ensureDefaultLight();
}

KagScene::~KagScene() {
    resetSelectionState();
}

// The scene does not own its lights, so the previous collection is neither deleted nor changed
// here. The new pointer must not be null, because it is dereferenced at once and again by the
// light accessors.
void KagScene::setLights(KagSceneLights* lights) {
    mLights = lights;
    ensureDefaultLight();
}

void KagScene::applyLights(bool eyeFixed, bool skipShadowLights) {
    mLights->applyLights(KagDefaultLightingModel(), eyeFixed, skipShadowLights && mShadowMode != 0);
}

// Rebuilds only when shadows go from off to on or back; going from mode 1 to 2, for example, keeps
// the existing volumes. The mode is stored first because rebuildShadowData reads it to decide
// between creating and freeing.
void KagScene::setShadowMode(int mode) {
    const bool changes = (mode != 0) != (mShadowMode != 0);
    mShadowMode = mode;
    if (changes)
        rebuildShadowData();
}

// Walks from the scene itself and creates a volume for each body met, whether or not it casts at
// present. ensureShadowData instead starts at mRoot and fills in only casting bodies that have no
// volume.
void KagScene::rebuildShadowData() {
    const bool on = mShadowMode != 0;
    forShadowBodies(this, [on](KagAnim&, int, KagBody& body) {
        if (on)
            body.createShadowVolume();
        else
            body.releaseShadowVolume();
    });
}

void KagScene::ensureShadowData() {
    forShadowBodies(mRoot ? mRoot : this, [](KagAnim& anim, int id, KagBody& body) {
        if (!body.shadowVolume && anim.castsShadow(id))
            body.createShadowVolume();
    });
}

void KagScene::setUpAxisZ() {
    switchUpAxis(true);
}

void KagScene::setUpAxisY() {
    switchUpAxis(false);
}

void KagScene::switchUpAxis(bool zUp) {
    // The same numbers under the new axes keep the view's orientation numbers.
    float a, b, c, x, y, z;
    // Angles and position are read while the old floor axes still apply. Reading them after the
    // switch would name them by the new axes, and writing them back would no longer carry the old
    // numbers over.
    placementAngles(a, b, c);
    placementPosition(x, y, z);
    if (zUp)
        mFloor.setZUp();
    else
        mFloor.setYUp();
    setPlacementAngles(a, b, c);
    setPlacementPosition(x, y, z);
    if (zUp)
        aimLightsAlongX();
    else
        aimLightsAlongZ();
}

void KagScene::showAllAxes() {
    mAxes.hidden = false;
    for (KagAnim* sub : subAnimations)
        sub->setAllBodyAxesShown(true);
}

void KagScene::hideAllAxes() {
    mAxes.hidden = true;
    for (KagAnim* sub : subAnimations)
        sub->setAllBodyAxesShown(false);
}

void KagScene::contextReady() {
    KgTexEnvMode mode;
    KgModulateTexEnv(mode);
    createGLResources(true);
}

void KagScene::contextLost() {
    KagReleaseMaterial();
    releaseGLResources(true);
}

void KagScene::createAllGLResources() {
    createGLResources(true);
}

void KagScene::releaseAllGLResources() {
    KagReleaseMaterial();
    releaseGLResources(true);
}

// Answers -1 for "no such frame", which stepBackward takes as a reason to stay put. When stepping
// by motion frames, f must lie after the first frame of the tree. Otherwise f is not read and the
// result is one less than the current frame, so from frame 0 it is -1 and the step does nothing.
int KagScene::previousFrameOf(int f) {
    const int first = treeFirstFrame();
    if (first == -1)
        return -1;
    if (mStepByMotionFrames)
        return f > first ? treePreviousFrame(f) : -1;
    return currentFrame() - 1;
}

// Mirrors previousFrameOf, with the last frame as the bound when stepping by motion frames.
// Without that setting there is no upper bound: the current frame plus one is returned even past
// the last motion frame.
int KagScene::nextFrameOf(int f) {
    if (treeFirstFrame() == -1)
        return -1;
    if (mStepByMotionFrames)
        return f < treeLastFrame() ? treeStep(f, 1) : -1;
    return currentFrame() + 1;
}

void KagScene::stepBackward() {
    const int f = previousFrameOf(currentFrame());
    if (f != -1)
        setFrame(f);
}

void KagScene::stepForward() {
    const int f = nextFrameOf(currentFrame());
    if (f != -1)
        setFrame(f);
}

void KagScene::showAnimationFrame(KagAnim* anim, int f) {
    // Each level's offset converts a frame number into its parent's numbering, and the scene's own
    // offset is left out. Frame 10 of an animation with offset 5, under a parent with offset 20,
    // shows at scene frame 35.
    for (const KagAnim* a = anim; a && a != this; a = a->parent)
        f += a->frameOffset;
    setFrame(f);
}

// Tests the frame number at each level on the way up, not just the final sum. With f 3 and offset
// -5 the first level gives -2, so the answer is true even if the parent's offset is +10. A null
// animation or the scene itself gives false.
bool KagScene::frameUnreachable(KagAnim* anim, int f) const {
    for (const KagAnim* a = anim; a && a != this; a = a->parent) {
        f += a->frameOffset;
        if (f <= 0)
            return true;
    }
    return false;
}

void KagScene::placementPosition(float& a, float& b, float& c) const {
    KagPlacementPosition(placement(), mFloor, a, b, c);
}

void KagScene::setPlacementPosition(float a, float b, float c) {
    KtCoordSystem p = placement();
    KagSetPlacementPosition(p, mFloor, a, b, c);
    setPlacement(p);
}

void KagScene::placementAngles(float& a, float& b, float& c) const {
    KagPlacementAngles(placement(), mFloor, a, b, c);
}

void KagScene::setPlacementAngles(float a, float b, float c) {
    KtCoordSystem p = placement();
    KagSetPlacementAngles(p, mFloor, a, b, c);
    setPlacement(p);
}

// Moves the placement back along two floor axes only, leaving the third component zero. With
// planeAxis1 0 and upAxis 1, the point (3, 4, 5) gives the shift (-3, -4, 0).
void KagScene::subtractViewPlaneOffset(const KtPoint& p) {
    float shift[3] = {0, 0, 0};
    const float by[3] = {p.x, p.y, p.z};
    shift[mFloor.planeAxis1] = -by[mFloor.planeAxis1];
    shift[mFloor.upAxis] = -by[mFloor.upAxis];
    KtCoordSystem t;
    t.setTranslation(KtPoint(shift[0], shift[1], shift[2]));
    multiplyPlacement(t);
}

void KagScene::centerOn(const KtPoint& p) {
    KtPoint q = p;
    // The point must be carried through the placement first, because the offset is subtracted in
    // the coordinates the placement leads to.
    q *= placement();
    subtractViewPlaneOffset(q);
}

// Reads the GL matrices as they stand at the call, so the result holds only for the view whose
// modelview and projection are loaded. The placement is supplied separately from that modelview.
void KagScene::sceneToClip(KtCoordSystem& m) const {
    KtCoordSystem modelview, projection;
    KgGetModelviewMatrix(modelview.m);
    KgGetProjectionMatrix(projection.m);
    KagSceneToClip(m, placement(), modelview, projection);
}

void KagScene::clipToScene(KtCoordSystem& m) const {
    KtCoordSystem toClip;
    sceneToClip(toClip);
    m.setInverse(toClip);
}

void KagScene::windowRay(float x, float y, KtPoint& nearP, KtPoint& farP) const {
    KtCoordSystem toScene;
    clipToScene(toScene);
    KagWindowRay(toScene, x, y, nearP, farP);
}

// Climbs from the animation to the scene, appending each level's transform to the product so far.
// The frame is shifted into the parent's numbering only after the level's own transform has been
// taken, since that transform expects the animation's own frame. A null animation or the scene
// itself yields the identity.
void KagScene::animationTransformAt(KtCoordSystem& m, const KagAnim* anim, int f) const {
    m = KtCoordSystem();
    for (const KagAnim* a = anim; a && a != this; a = a->parent) {
        KtCoordSystem step;
        a->toParentTransformAt(step, f, nullptr);
        KtCoordSystemMultiply(m, m, step);
        f += a->frameOffset;
    }
}

void KagScene::animationTransform(KtCoordSystem& m, const KagAnim* anim) const {
    animationTransformAt(m, anim, anim ? anim->currentFrame() : -1);
}

// Empties the list and clears the current marks directly in the records, without choosing a
// successor. The bodies' selected marks are left alone, unlike in clearSelection.
void KagScene::resetSelectionState() {
    mSelection.resize(0);
    if (mCurrentAnim)
        for (int i = 0; i < mCurrentAnim->bodyRecords.count(); ++i)
            mCurrentAnim->bodyRecords[i].current = false;
    mCurrentAnim = nullptr;
    mCurrentBody = nullptr;
}

void KagScene::addToSelection(KagAnim* anim, KagBody* body) {
    if (!anim || !body || anim->isSelected(body->id()))
        return;
    anim->selectBody(body->id());
    mSelection.append(KagAnimBody_t{anim, body});
}

void KagScene::removeFromSelection(KagAnim* anim, KagBody* body) {
    KtDArray<KagAnimBody_t> kept;
    bool found = false;
    for (int i = 0; i < mSelection.count(); ++i) {
        const KagAnimBody_t& pair = mSelection[i];
        if (!found && pair.anim == anim && pair.body == body)
            found = true;
        else
            kept.append(pair);
    }
    if (!found)
        return;
    // The body is deselected before replaceCurrent runs, since chooseCurrent searches the selected
    // marks and could otherwise pick the same body again.
    anim->deselectBody(body->id());
    mSelection = kept;
    if (mCurrentAnim == anim && mCurrentBody == body)
        replaceCurrent();
}

void KagScene::removeAnimationFromSelection(KagAnim* anim) {
    forgetAnimation(anim, false);
}

void KagScene::forgetAnimation(KagAnim* anim, bool recursive) {
    if (!anim)
        return;
    KtDArray<KagAnimBody_t> kept;
    for (int i = 0; i < mSelection.count(); ++i) {
        const KagAnimBody_t& pair = mSelection[i];
        if (pair.anim == anim) {
            if (pair.body)
                anim->deselectBody(pair.body->id());
        } else {
            kept.append(pair);
        }
    }
    mSelection = kept;
    if (mCurrentAnim == anim)
        replaceCurrent();
    // The list already holds the whole subtree, so each entry is forgotten without recursion. A
    // body of a sub-animation may become current for a moment when its parent is forgotten; it is
    // replaced when its own animation's turn comes.
    if (recursive) {
        KtList<KagAnim*> below;
        anim->allSubAnimations(below);
        for (KtDLListReadCursor c(below); !c.atEnd(); c.next())
            forgetAnimation(*static_cast<KagAnim* const*>(c.data()), false);
    }
}

void KagScene::replaceCurrent() {
    if (mCurrentAnim)
        mCurrentAnim->clearCurrent();
    // The pair is emptied before the search because chooseCurrent returns without touching it when
    // nothing is selected.
    mCurrentAnim = nullptr;
    mCurrentBody = nullptr;
    chooseCurrent();
}

void KagScene::forgetSelection(KagAnim* anim) {
    forgetAnimation(anim, true);
}

void KagScene::clearSelection() {
    for (int i = 0; i < mSelection.count(); ++i)
        if (mSelection[i].anim && mSelection[i].body)
            mSelection[i].anim->deselectBody(mSelection[i].body->id());
    mSelection.resize(0);
    if (mCurrentAnim)
        mCurrentAnim->clearCurrent();
    mCurrentAnim = nullptr;
    mCurrentBody = nullptr;
}

void KagScene::chooseCurrent() {
    KagAnim* bestAnim = nullptr;
    KagBody* bestBody = nullptr;
    int bestSerial = 0;
    KtList<KagAnim*> tree;
    allSubAnimations(tree);
    for (KtDLListReadCursor c(tree); !c.atEnd(); c.next()) {
        KagAnim* anim = *static_cast<KagAnim* const*>(c.data());
        if (!anim->anySelected())
            continue;
        KagBody* body = nullptr;
        int serial = 0;
        anim->lastSelected(body, serial);
        // The first candidate is taken whatever its serial; after that only a strictly greater
        // serial replaces it.
        if (body && (!bestBody || serial > bestSerial)) {
            bestAnim = anim;
            bestBody = body;
            bestSerial = serial;
        }
    }
    if (!bestBody)
        return;
    mCurrentAnim = bestAnim;
    mCurrentBody = bestBody;
    bestAnim->makeCurrent(bestBody->id());
}

void KagScene::forEachShadowBody(KagShadowPass& pass, Visit visit) {
    if (mRoot)
        walkShadowAnimation(mRoot, pass, visit);
}

// Draws nothing itself: it sets up the matrix for the animation and hands its bodies to
// walkShadowBody. A hidden animation contributes no bodies of its own, but its sub-animations are
// still walked. They run before the pop, so they inherit this animation's matrix.
void KagScene::walkShadowAnimation(KagAnim* anim, KagShadowPass& pass, Visit visit) {
    pass.culling = anim->displayOptions.backfaceRemoval;
    const uint16_t depth = KgPushMatrix();
    KtCoordSystem onParent;
    anim->parentBodyTransform(onParent);
    KgMultMatrix(onParent.m);
    KgMultMatrix(anim->placement().m);
    if (anim->model && !anim->hidden)
        walkShadowBody(anim, anim->model->body(0), pass, visit);
    for (KagAnim* sub : anim->subAnimations)
        walkShadowAnimation(sub, pass, visit);
    KgPopMatrix(depth);
}

// On reaching the visitor, the modelview matrix includes the body's transform, its motion for the
// current frame and its uniform scale, so a volume can be used in the body's own coordinates.
// Children inherit all three, and are walked even when this body casts nothing or has no volume.
void KagScene::walkShadowBody(KagAnim* anim, KagBody* body, KagShadowPass& pass, Visit visit) {
    if (!body)
        return;
    const uint16_t depth = KgPushMatrix();
    KgMultMatrix(body->localTransform.m);
    if (anim->hasMotion())
        if (const KaFrame* frame = anim->currentFrameRecord(false)) {
            KtCoordSystem motion;
            if (anim->bodyMotionTransform(motion, body, frame))
                KgMultMatrix(motion.m);
        }
    const float s = body->scale();
    KgScale(s, s, s);
    pass.culling = anim->displayOptions.backfaceRemoval;
    if (anim->castsShadow(body->id()) && body->shadowVolume)
        visit(pass, *body->shadowVolume);
    for (int i = 0; i < body->numChildren(); ++i)
        walkShadowBody(anim, body->child(i), pass, visit);
    KgPopMatrix(depth);
}

namespace {

// The window rectangle of everything drawBodiesOnly draws, grown body by body under the
// matrices the tree passes set; `bounded` turns false at the first thing it cannot bound.
struct WindowBounds {
    KtCoordSystem projection;
    int viewport[4] = {0, 0, 0, 0};
    // The empty rectangle starts inverted, and the first point added sets both corners. If x0 is
    // still greater than x1 at the end, no point was added.
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    bool bounded = true;

    // Takes a point in body coordinates through m, the modelview followed by the projection, to
    // window coordinates. Clip z is not computed, since depth does not affect the rectangle. In an
    // 800 by 600 viewport at the origin, cx / cw of 0.5 and cy / cw of 0 land at (600, 300).
    void addPoint(const KtCoordSystem& m, float x, float y, float z) {
        const float* a = m.m;
        const float cx = x * a[0] + y * a[4] + z * a[8] + a[12];
        const float cy = x * a[1] + y * a[5] + z * a[9] + a[13];
        // The test on cw is written as a negation so that a NaN also ends the bounding.
        const float cw = x * a[3] + y * a[7] + z * a[11] + a[15];
        // A point at or behind the eye plane is clipped into lines reaching any window edge.
        if (!(cw > 1e-6f)) {
            bounded = false;
            return;
        }
        const float wx = viewport[0] + (cx / cw + 1) * 0.5f * float(viewport[2]);
        const float wy = viewport[1] + (cy / cw + 1) * 0.5f * float(viewport[3]);
        x0 = std::min(x0, wx), x1 = std::max(x1, wx);
        y0 = std::min(y0, wy), y1 = std::max(y1, wy);
    }
};

// Whether the tree pass draws the body exactly from its vertices as they are now: no bones,
// boxes, axes or selection marks that reach past them, nothing that moves vertices while drawing.
bool drawnFromVertices(const KagAnim& anim, const KagBody& body) {
    if (body.effectVertices.count() > 0 || body.deformsShape || body.blendChannelTable ||
        body.bones.count() > 0)
        return false;
    if (const KagAnimBodyData_t* record = anim.bodyRecord(body.id())) {
        if (record->selected || record->axesShown || anim.mergedOptions(*record).style == 2)
            return false;
    }
    // Lines may be drawn wider than the few pixels the rectangle adds.
    for (int i = 0; i < body.elementCount; ++i)
        if (const Kag_BodyElement* e = body.elements[i])
            if (e->elementType() == Kag_BodyElement::LineType ||
                e->elementType() == Kag_BodyElement::BoneType)
                return false;
    return true;
}

// Follows the body's subtree on the matrix stack and adds each vertex to the bounds. Once the
// bounds are given up the loops stop early, but control still reaches the pop, so the stack is
// restored.
void boundBody(KagAnim& anim, KagBody* body, const KaFrame* frame, WindowBounds& bounds) {
    if (!body || !bounds.bounded)
        return;
    const uint16_t depth = KgPushMatrix();
    KgMultMatrix(body->baseTransform.m);
    // The draw moves only bodies that have a display record.
    KtCoordSystem motion;
    if (frame && anim.bodyRecord(body->id()) && anim.bodyMotionTransform(motion, body, frame))
        KgMultMatrix(motion.m);
    const float s = body->scale();
    KgScale(s, s, s);
    // A body without elements adds no points of its own, though its children are still bounded
    // under its transform.
    if (body->elementCount > 0) {
        if (!drawnFromVertices(anim, *body)) {
            bounds.bounded = false;
        } else {
            KtCoordSystem modelview, m;
            // Read after the pushes and multiplications above, so it already contains the
            // transforms of the ancestors and of this body.
            KgGetModelviewMatrix(modelview.m);
            KtCoordSystemMultiply(m, modelview, bounds.projection);
            for (int i = 0; i < body->vertices.count() && bounds.bounded; ++i)
                if (const KagVertex* v = body->vertices[i])
                    bounds.addPoint(m, v->x, v->y, v->z);
            // Vertices may also come as a flat array of x, y, z triples. The bound on i + 2
            // ignores an incomplete tail: with 7 floats, the triples at 0 and 3 are read and the
            // last float is not.
            const float* p = body->vertexArray.items();
            for (int i = 0; i + 2 < body->vertexArray.count() && bounds.bounded; i += 3)
                bounds.addPoint(m, p[i], p[i + 1], p[i + 2]);
        }
    }
    for (int i = 0; i < body->children.count() && bounds.bounded; ++i)
        boundBody(anim, body->children[i], frame, bounds);
    KgPopMatrix(depth);
}

// The animation's bodies and its sub-animations, as the bodies-only tree pass places them.
void boundAnimation(KagAnim& anim, const KtCoordSystem& placement, WindowBounds& bounds) {
    if (anim.bonesShown || anim.displayOptions.style == 2) {
        bounds.bounded = false;
        return;
    }
    const uint16_t depth = KgPushMatrix();
    KgMultMatrix(placement.m);
    if (anim.model) {
        // A null frame tells boundBody to leave out motion for the whole model.
        const KaFrame* frame =
            anim.mapping && anim.hasMotion() ? anim.currentFrameRecord(false) : nullptr;
        boundBody(anim, anim.model->body(0), frame, bounds);
    }
    for (KagAnim* s : anim.subAnimations) {
        if (!bounds.bounded)
            break;
        // Skips the hidden animation together with everything below it.
        if (!s || s->hidden)
            continue;
        // A sub-animation attached to a body is placed relative to that body, so the body's world
        // transform goes on the stack before the sub-animation's own placement. The extra push
        // keeps it from affecting the next sibling.
        if (s->parentBody) {
            const uint16_t d = KgPushMatrix();
            KgMultMatrix(s->parentBody->worldTransform.m);
            boundAnimation(*s, s->placement(), bounds);
            KgPopMatrix(d);
        } else {
            boundAnimation(*s, s->placement(), bounds);
        }
    }
    KgPopMatrix(depth);
}

} // namespace

// Computes a window rectangle covering what drawBodiesOnly draws, stored as x, y, width and
// height. False means no bound could be established and rect is left unwritten; true with four
// zeros means there is nothing to cover. The rectangle is not cut to the viewport, so it may start
// at negative coordinates or reach past the edges.
bool KagScene::bodiesWindowRect(int rect[4]) {
    // Only the tree's own pass is known to draw what the walk bounds.
    if (!mRoot || KagCurrentFramePasses().drawBodiesOnly != &KagTreePasses::drawBodiesOnly)
        return false;
    WindowBounds bounds;
    KgGetProjectionMatrix(bounds.projection.m);
    glGetIntegerv(GL_VIEWPORT, bounds.viewport);
    boundAnimation(*mRoot, placement(), bounds);
    if (!bounds.bounded)
        return false;
    if (bounds.x0 > bounds.x1) {
        rect[0] = rect[1] = rect[2] = rect[3] = 0; // nothing drawn
        return true;
    }
    // A few pixels more than the corners for rounding and for lines drawn over the edges.
    constexpr float kPad = 4;
    // Limiting the corners before conversion keeps them, and a width of up to 2e8, within the
    // range of a 32-bit int. Normally only the padding and rounding matter: x from 10.3 to 50.2
    // becomes 6 to 55, stored as x 6 and width 49.
    const float limit = 1e8f;
    const float x0 = std::clamp(std::floor(bounds.x0 - kPad), -limit, limit);
    const float y0 = std::clamp(std::floor(bounds.y0 - kPad), -limit, limit);
    const float x1 = std::clamp(std::ceil(bounds.x1 + kPad), -limit, limit);
    const float y1 = std::clamp(std::ceil(bounds.y1 + kPad), -limit, limit);
    rect[0] = int(x0);
    rect[1] = int(y0);
    rect[2] = int(x1 - x0);
    rect[3] = int(y1 - y0);
    return true;
}

// Goes through the replaceable pass table and does nothing when the entry is null.
// bodiesWindowRect compares this same entry with the tree's pass, so installing another function
// here makes it answer false.
void KagScene::drawBodiesOnly() {
    if (KagCurrentFramePasses().drawBodiesOnly)
        KagCurrentFramePasses().drawBodiesOnly(*this);
}
