// Drawing one animation for one render pass: the posing of its model at the current frame (body
// motion transforms, sliders, texture-sequence images), the body callbacks that set each body's
// render flags and draw its drawables, the world drawables, the process-wide state a draw
// keeps in step (the current observer, the stack of animations being drawn), and the
// posed-geometry queries built on the same posing.
#include <algorithm>

#include "gl/KgGL.h"
#include "gl/KgTexture.h"
#include "math/KtGeometry.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagAnim.h"
#include "scene/KagAnimLists.h"
#include "scene/KagBody.h"
#include "scene/KagBodyClosestPoint.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagPickContext.h"
#include "scene/KagSliderGroup.h"

namespace {

// Turns a draw call into a posed model on screen. The entry points fill a pass record and hand it
// to drawContents, which sets up the observer, the matrices and the animation stack;
// _drawBodiesForPass then poses the bodies and starts the model's body walk. That walk comes back
// through two callbacks, prepareBody to set a body up and drawBodyDrawables for what hangs on it.
// Posing writes into state that outlives the call (world transforms, slider values, flexed
// vertices), so each draw or query overwrites what an earlier one left.
KagRenderObserver* gCurrentObserver = nullptr;
int gSelectionDisplayMode = 0;
uint32_t gCurrentBodyColour = 0x0000ffff;  // yellow
uint32_t gSelectedBodyColour = 0x00ffffff; // white

// The data pointer is the animation that _drawBodiesForPass stored with the callback. The result
// tells the walk whether a motion transform was multiplied onto the matrix.
bool beforeBodyCallback(KagBody* body, const KagBodyDrawPass& params, KtCoordSystem& motion,
                        void* data) {
    return static_cast<KagAnim*>(data)->prepareBody(body, params, motion);
}

// hasChildren becomes the preserveMatrix of drawBodyDrawables: a body with children needs its
// matrix intact after its last drawable.
void afterBodyCallback(KagBody* body, const KagBodyDrawPass& params, bool hasChildren,
                       void* data) {
    static_cast<KagAnim*>(data)->drawBodyDrawables(body, params, hasChildren);
}

// Pushes an entry at the front of the stack of animations being drawn and takes it out again
// on every path.
class AnimStackEntry {
public:
    explicit AnimStackEntry(KagAnim* anim) { KagPickContext::instance().animStack.prepend(anim); }
    // Entries nest by scope, so the front entry is the one this object pushed, provided code run
    // in between takes out what it puts in.
    ~AnimStackEntry() {
        KagAnimStack& stack = KagPickContext::instance().animStack;
        // removeAt hands back the list's cell that holds the pointer, so the delete frees the cell
        // and not the animation.
        if (stack.count() > 0)
            delete static_cast<KagAnim**>(stack.removeAt(0));
    }
    // A copy would take out a second entry for a single push.
    AnimStackEntry(const AnimStackEntry&) = delete;
    AnimStackEntry& operator=(const AnimStackEntry&) = delete;
};

// Every world drawable of the list that is shown (and pickable while picking). Each keeps the
// matrix when another drawable follows it in the list; the last one need not, since the
// animation restores the matrix itself when its caller asked for that.
void drawWorldList(const KtList<KagDrawable*>& list, bool picking) {
    // The walk runs over a copy, so a drawable may change the list while it draws. One taken out
    // during the walk is still visited, so it must not be deleted before the walk ends.
    const std::vector<KagDrawable*> items = kaglist::items(list);
    for (size_t i = 0; i < items.size(); ++i) {
        KagDrawable* d = items[i];
        if (!d || d->hidden || (picking && !d->isPickable()))
            continue;
        // The flag goes by position, hidden entries included: of three entries the first two are
        // drawn with true and the last with false.
        d->draw(i + 1 < items.size());
    }
}

} // namespace

KagRenderObserver* KagCurrentRenderObserver() { return gCurrentObserver; }
void KagSetCurrentRenderObserver(KagRenderObserver* observer) { gCurrentObserver = observer; }
void KagSetSelectionDisplayMode(int mode) { gSelectionDisplayMode = mode; }
int KagSelectionDisplayMode() { return gSelectionDisplayMode; }

void KagSetSelectionColours(uint32_t currentBody, uint32_t selectedBody) {
    gCurrentBodyColour = currentBody;
    gSelectedBodyColour = selectedBody;
}

uint32_t KagCurrentBodyColour() { return gCurrentBodyColour; }
uint32_t KagSelectedBodyColour() { return gSelectedBodyColour; }

// Entry points.

void KagAnim::draw(bool preserveMatrix) {
    compileOwnMaterial();
    drawUncompiled(preserveMatrix);
}

void KagAnim::drawUncompiled(bool preserveMatrix) {
    KagDrawPass pass;
    // Taking the current observer into the pass makes nested draws report to it as well: a
    // sub-animation drawn by _drawBodiesForPass arrives here through draw().
    pass.observer = gCurrentObserver;
    drawContents(_placement, preserveMatrix, pass);
}

void KagAnim::setFrameAndDraw(bool preserveMatrix, int frame) {
    compileOwnMaterial();
    setFrameAndDrawUncompiled(preserveMatrix, frame);
}

// The frame stays set after the draw. It is not checked here; for an animation with a motion,
// _drawBodiesForPass draws no bodies when the number is below 1 or has no frame record.
void KagAnim::setFrameAndDrawUncompiled(bool preserveMatrix, int frame) {
    *framePtr = frame;
    drawUncompiled(preserveMatrix);
}

void KagAnim::drawWithObserver(const KtCoordSystem& placement, bool preserveMatrix,
                               KagRenderObserver* observer) {
    KagDrawPass pass;
    pass.observer = observer;
    drawContents(placement, preserveMatrix, pass);
}

// The pass carries no observer, so begin and end are not reported for this animation, while the
// current observer stays in force for draws nested in it.
void KagAnim::drawTranslucentAt(const KtCoordSystem& placement, bool preserveMatrix) {
    KagDrawPass pass;
    pass.translucent = true;
    drawContents(placement, preserveMatrix, pass);
}

void KagAnim::drawContentsWithObserver(const KtCoordSystem& placement, bool preserveMatrix,
                                       KagRenderObserver* observer) {
    compileOwnMaterial();
    drawWithObserver(placement, preserveMatrix, observer);
}

// The draw of one pass.

void KagAnim::drawContents(const KtCoordSystem& placement, bool preserveMatrix,
                           const KagDrawPass& pass) {
    KagRenderObserver* const observer = pass.observer;
    KagRenderObserver* remembered = gCurrentObserver;
    if (observer) {
        observer->beginAnimation(this);
        // Read again because beginAnimation may itself change the current observer; that later
        // value is the one put back at the end.
        remembered = gCurrentObserver;
        gCurrentObserver = observer;
    }
    const bool picking = KagPicking();
    // A translucent pass without ghosting needs a model with translucent content. A skipped draw
    // still restores the observer and reports endAnimation, so begin and end stay paired.
    const bool skip = (!pickable && picking) ||
                      (pass.translucent && !pass.ghost && !(model && model->hasTranslucentContent()));
    if (!skip) {
        if (boneMaterialsDirty) {
            compileBoneMaterials();
            boneMaterialsDirty = false;
        }
        _recompileMarkedMaterials();
        AnimStackEntry entry(this);
        uint16_t projectionDepth = 0;
        // The depth shift goes onto a copy of the current projection, loaded in place of the
        // original until the pop below. Mode 0 is restored at once because the placement and body
        // transforms that follow must not land on the projection.
        if (depthBias) {
            KtCoordSystem projection;
            KgMatrixMode(1);
            projectionDepth = KgPushMatrix();
            KgGetProjectionMatrix(projection.m);
            KgDepthShiftMatrix(projection, 1);
            KgLoadMatrix(projection.m);
            KgMatrixMode(0);
        }
        uint16_t modelviewDepth = 0;
        if (preserveMatrix)
            modelviewDepth = KgPushMatrix();
        // Without preserveMatrix the placement stays multiplied onto the caller's matrix.
        KgMultMatrix(placement.m);
        _drawBodiesForPass(pass);
        // Translucent, early and depth-only passes leave the world drawables out, so an animation
        // drawn in one of these and in a plain pass does not draw them twice.
        if (drawablesShown && !pass.translucent && !pass.early && !pass.depthOnly) {
            // Bodies drawn by world drawables never belong to this animation while picking.
            AnimStackEntry none(nullptr);
            drawWorldList(worldDrawables, picking);
        }
        if (depthBias) {
            KgMatrixMode(1);
            KgPopMatrix(projectionDepth);
            KgMatrixMode(0);
        }
        if (preserveMatrix)
            KgPopMatrix(modelviewDepth);
    }
    gCurrentObserver = remembered;
    if (observer)
        observer->endAnimation(this);
}

void KagAnim::_drawBodiesForPass(const KagDrawPass& pass) {
    const bool attachedSubs = hasBodyAttachedSubAnimation();
    // An animation marked earlyPass has its bodies drawn in early passes, an unmarked one in the
    // others.
    bool bodiesDrawn = pass.early == earlyPass;
    if (allGhosted && !pass.ghost && !anySelected()) {
        if (!attachedSubs)
            return;
    } else if (!bodiesDrawn && !attachedSubs) {
        return;
    }
    // A motion without a usable frame draws no bodies.
    if (hasMotion()) {
        if (*framePtr < 1 || !currentFrameRecord(false))
            return;
    } else if (!model) {
        return;
    }
    // Null without a mapping or a motion. The steps below then pose the bodies without motion
    // transforms and set the mapped sliders to 0.
    const KaFrame* frame = mapping && hasMotion() ? currentFrameRecord(false) : nullptr;
    // World transforms are recomputed for show-through content, attached sub-animations, or skin
    // drawn in a style other than 2. Otherwise they keep the values of an earlier pose, so code
    // that reads worldTransform after a draw cannot count on the current frame.
    if (model && (hasShowThroughContent(true) || attachedSubs ||
                  (displayOptions.style != 2 && skinShown)))
        updateBodyTransforms(model->body(0), frame);
    if (bodiesDrawn) {
        applySliders(frame);
        _applyTextureMaps(frame);
    }
    KagBodyDrawPass params;
    params.beforeBody = &beforeBodyCallback;
    params.beforeBodyData = this;
    params.afterBody = &afterBodyCallback;
    params.afterBodyData = this;
    params.depthOnly = pass.depthOnly;
    params.translucent = pass.translucent;
    params.dynamicNormals = displayOptions.dynamicNormals;
    params.cullOutsideView = displayOptions.viewCulling;
    params.axesOfGhosted = ghostedAxesShown;
    params.ghost = pass.ghost;
    params.boneStyle = boneColors->palette();
    params.boneMaterial = boneColors->singleMaterial();
    // Kept in a member because _applyDrawState needs it again after each body drawable, when the
    // pass is out of reach. A ghost pass culls even with backfaceRemoval off.
    cullingApplied = pass.ghost || displayOptions.backfaceRemoval;
    _applyDrawState();
    if (!model)
        return;
    // Bodies need the pass and the animation to agree on depthOnly. A depth-only pass draws
    // nothing of an animation that is not depth-only.
    if (pass.depthOnly == depthOnly) {
        if (bodiesDrawn)
            model->drawBodies(params);
    } else if (!pass.depthOnly) {
        // A depth-only animation in a colour pass: only what hangs on its bodies.
        for (KagAnim* s : std::vector<KagAnim*>(subAnimations)) {
            if (s->hidden || !s->parentBody)
                continue;
            // The push and pop let the sub-animation draw with preserveMatrix false; without them
            // one parent body's transform would pile up on the next.
            const uint16_t depth = KgPushMatrix();
            KgMultMatrix(s->parentBody->worldTransform.m);
            s->draw(false);
            KgPopMatrix(depth);
        }
    }
}

void KagAnim::_applyDrawState() const {
    KgSetCulling(cullingApplied);
    KgSetFlatShading(flatShading != 0);
    KgSetTwoSidedLighting(twoSidedLighting);
}

void KagAnim::_applyTextureMaps(const KaFrame* frame) {
    if (!frame || !mapping || !model)
        return;
    for (int i = 0; i < mapping->numTextureIndexMaps(); ++i) {
        const KaTextureIndexMap& t = mapping->textureIndexMapAt(i);
        KagMaterial* m = model->material(t.materialId);
        // Variable ids count from 1, positions in the frame from 0. An id outside the frame skips
        // the map and leaves the image as it was.
        if (!m || t.sysVarId < 1 || t.sysVarId > frame->numSysVars())
            continue;
        KgTexture* texture = m->enabledTexture();
        if (!texture || texture->subTextures.count() == 0)
            continue;
        const int v = int(frame->value(t.sysVarId - 1));
        const int images = texture->subTextures.count();
        // The value is cut to a 1-based image number, clamped to the sequence and turned into an
        // index. With 4 images, 2.7 gives index 1, 9 gives 3 and 0 gives 0.
        m->setTextureFrame(v < 1 ? 0 : std::min(v, images) - 1);
    }
}

// The body callbacks.

KagDisplayOptions KagAnim::mergedOptions(const KagAnimBodyData_t& record) const {
    KagDisplayOptions o = displayOptions;
    const KagDisplayOptions& r = record.displayOptions;
    if (r.styleSet)
        o.style = r.style;
    if (r.flagsSet)
        o.copyOptionFlags(r);
    // A colour in the record switches materials off. _applyMaterialChoice tests that first, so a
    // material copied below has no effect on such a body.
    if (!r.useMaterial) {
        o.colour = r.colour;
        o.useMaterial = false;
    }
    if (r.material)
        o.material = r.material;
    return o;
}

void KagAnim::_applyMaterialChoice(KagBody& body, const KagDisplayOptions& o, bool ghostPass) {
    if (!o.useMaterial) {
        // The top byte is forced to ff whatever the stored colour holds there: 0x0000ffff becomes
        // 0xff00ffff.
        body.useColour(0xff000000u | (uint32_t(o.colour) & 0x00ffffffu));
        return;
    }
    if (o.material) {
        // Bones take the override too, unless the bone colours supply a palette or a single
        // colour.
        const bool alsoBones = !boneColors->usePalette && !boneColors->useSingleColour;
        body.setOverrideMaterial(o.material, alsoBones, ghostPass);
    } else {
        body.useOwnMaterials();
        body.clearOverrideMaterial(ghostPass);
    }
}

// False means that no motion transform was multiplied onto the matrix, be it for a missing record
// or for a body without motion, and motionOut is then not to be used.
bool KagAnim::prepareBody(KagBody* body, const KagBodyDrawPass& params, KtCoordSystem& motionOut) {
    if (!body)
        return false;
    const KagAnimBodyData_t* record = bodyRecord(body->id());
    if (!record)
        return false;
    const KagDisplayOptions o = mergedOptions(*record);
    bool highlightMaterial = false;
    // Picking ignores the selection. Otherwise mode 0 asks for a box and mode 1 for a material;
    // other modes leave the selection unmarked.
    if (record->selected && !KagPicking()) {
        if (gSelectionDisplayMode == 0) {
            body->showSelectionBox = true;
            body->highlightColour = record->current ? gCurrentBodyColour : gSelectedBodyColour;
        } else if (gSelectionDisplayMode == 1) {
            KagMaterial* m = record->current ? KagCurrentBodyHighlightMaterial()
                                             : KagSelectedBodyHighlightMaterial();
            // An absent highlight material leaves the body's own choice in place.
            if (m) {
                body->setOverrideMaterial(m, true, params.ghost);
                highlightMaterial = true;
            }
        }
    }
    body->effectsOff = !o.flexiblePolygons;
    body->axesScalePercent = bodyAxesSize;
    body->ghosted = record->ghosted;
    if (record->axesShown)
        body->axesMode = axesLabelled ? 2 : 1;
    // Body 0, where the pose walk starts, gets no style, material or visibility settings.
    if (body->id() != 0) {
        body->flatShaded = o.style == 1;
        body->boxStyle = o.style == 2;
        body->wireframe = o.wireframe;
        // Applying the merged choice here would replace the highlight material set above.
        if (!highlightMaterial)
            _applyMaterialChoice(*body, o, params.ghost);
        body->drawGeometry = skinShown;
        body->drawBones = bonesShown;
        body->xRay = displayOptions.xRay;
    }
    const KaFrame* frame = mapping && hasMotion() ? currentFrameRecord(false) : nullptr;
    if (frame && bodyMotionTransform(motionOut, body, frame)) {
        KgMultMatrix(motionOut.m);
        return true;
    }
    return false;
}

void KagAnim::drawBodyDrawables(KagBody* body, const KagBodyDrawPass& params,
                                bool preserveMatrix) {
    // Unlike the world drawables, body drawables are left out of ghost passes too.
    if (!body || !drawablesShown || params.depthOnly || params.translucent || params.ghost)
        return;
    const KagAnimBodyData_t* record = bodyRecord(body->id());
    if (!record)
        return;
    const bool picking = KagPicking();
    const std::vector<KagDrawable*> items = kaglist::items(record->bodyDrawables);
    for (size_t i = 0; i < items.size(); ++i) {
        KagDrawable* d = items[i];
        // Earlier drawables must keep the matrix for the next one, and the last passes on the
        // caller's wish: three entries get true, true and preserveMatrix.
        if (d && !d->hidden && !(picking && !d->isPickable()))
            d->draw(i + 1 < items.size() ? true : preserveMatrix);
        // A drawable may have changed these.
        _applyDrawState();
    }
}

// Posing.

bool KagAnim::bodyMotionTransform(KtCoordSystem& out, KagBody* body, const KaFrame* frame) const {
    if (!mapping || !hasMotion() || !body || !frame)
        return false;
    const int id = body->id();
    // Body maps are indexed by body id, so an id past the end or an empty slot means a body
    // without motion of its own.
    if (id < 0 || id >= writableBodyMaps.count() || writableBodyMaps[id].isNull())
        return false;
    mapTransform(out, frame, writableBodyMaps[id].wrapper.map);
    return true;
}

void KagAnim::updateBodyTransforms(KagBody* body, const KaFrame* frame) {
    if (!body)
        return;
    KtCoordSystem motion;
    // A body without motion gets the default transform and the walk goes on, so its children still
    // follow their own motion.
    if (!frame || !bodyMotionTransform(motion, body, frame))
        motion = KtCoordSystem();
    // Parents come before children, so a child's update finds its parent already at this frame.
    body->updateWorldTransform(motion);
    for (int i = 0; i < body->children.count(); ++i)
        updateBodyTransforms(body->children[i], frame);
}

// The values live in the slider groups, not in the animation. A null frame sets each mapped slider
// to 0; sliders no map names keep their value.
void KagAnim::applySliders(const KaFrame* frame) {
    for (int g = 0; g < sliderGroupMaps.count(); ++g) {
        const KagSliderGroupMap& map = sliderGroupMaps[g];
        if (!map.group)
            continue;
        KtDArray<float>& values = map.group->sliderValues;
        for (int i = 0; i < map.maps.count(); ++i) {
            const KagSliderMap& s = map.maps[i];
            if (s.sliderIndex < 0 || s.sliderIndex >= values.count())
                continue;
            float v = 0.0f;
            // A motion with fewer values than the mapping uses leaves the slider at 0.
            if (frame && s.sysVarId >= 1 && s.sysVarId <= frame->numSysVars())
                v = frame->value(s.sysVarId - 1);
            values[s.sliderIndex] = v;
        }
    }
}

void KagAnim::applySlidersAtCurrentFrame() {
    applySliders(hasMotion() ? currentFrameRecord(false) : nullptr);
}

// The whole tree is posed even for one body, because flex effects can refer to other bodies. first
// and count are not checked here and must lie within effectVertices.
void KagAnim::flexBodyVertices(KagBody* body, const KaFrame* frame, int first, int count) {
    if (!body || !model)
        return;
    updateBodyTransforms(model->body(0), frame);
    applySliders(frame);
    KtCoordSystem motion;
    const bool hasMotionTransform = bodyMotionTransform(motion, body, frame);
    body->applyVertexEffectsRange(first, count, hasMotionTransform ? &motion : nullptr);
}

void KagAnim::flexBodyVertices(KagBody* body, const KaFrame* frame) {
    if (body)
        flexBodyVertices(body, frame, 0, body->effectVertices.count());
}

// Poses the tree and the sliders once for all bodies, where a call of flexBodyVertices per body
// would repeat both each time.
void KagAnim::flexAllBodies(const KaFrame* frame) {
    if (!model)
        return;
    updateBodyTransforms(model->body(0), frame);
    applySliders(frame);
    for (int i = 0; i < model->bodies.count(); ++i)
        if (KagBody* b = model->bodies[i]) {
            KtCoordSystem motion;
            const bool m = bodyMotionTransform(motion, b, frame);
            b->applyVertexEffectsRange(0, b->effectVertices.count(), m ? &motion : nullptr);
        }
}

// Posed-geometry queries.

KagVertex* KagAnim::nearestFlexVertex(const KtPoint& p, KagBody* body, const KaFrame* frame) {
    if (!body || body->effectVertices.count() == 0)
        return nullptr;
    // The search sees the vertices as posed at this frame, and they stay in that pose afterwards.
    flexBodyVertices(body, frame);
    KagVertex* nearest = nullptr;
    float nearestSquared = 0.0f;
    for (int i = 0; i < body->effectVertices.count(); ++i) {
        KagVertex* v = body->effectVertices[i].vertex;
        const KtPoint d = v->position() - p;
        const float squared = d.dot(d);
        // Squared distances sort like distances, so no root is taken. On a tie the lower index
        // stays.
        if (!nearest || squared < nearestSquared) {
            nearest = v;
            nearestSquared = squared;
        }
    }
    return nearest;
}

bool KagAnim::flexedVertexPosition(KtPoint& out, const KaFrame* frame, KagBody* body,
                                   int vertex) {
    if (!body || vertex < 0 || vertex >= body->effectVertices.count())
        return false;
    // Flexes just the vertex asked for; its neighbours keep the positions they had.
    flexBodyVertices(body, frame, vertex, 1);
    out = body->effectVertices[vertex].vertex->position();
    return true;
}

KtPoint KagAnim::closestSurfacePoint(KagBodyTriangle& triangleOut, KtPoint& baryOut,
                                     float& planeOut, const KtPoint& p, KagBody* body,
                                     const KaFrame* frame) {
    triangleOut = KagBodyTriangle();
    baryOut = KtPoint();
    planeOut = 0.0f;
    if (!body)
        return KtPoint();
    // Without a frame the vertices are used where they are now.
    if (frame)
        flexBodyVertices(body, frame);
    const KtPoint nearest = KagBodyClosestPoint(*body, p, triangleOut, planeOut);
    // The outputs were reset at the top, so when no triangle is found the caller gets a null
    // triangle and default weights.
    if (!triangleOut.isNull())
        KtTriangleBarycentric(baryOut, nearest, triangleOut.vertices[0]->position(),
                              triangleOut.vertices[1]->position(),
                              triangleOut.vertices[2]->position());
    return nearest;
}

void KagAnim::surfacePoint(KtPoint& out, KagBody* body, const KaFrame* frame,
                           const KagBodyTriangle& triangle, const KtPoint& bary) {
    if (body && frame)
        flexBodyVertices(body, frame);
    if (triangle.isNull()) {
        out = KtPoint();
        return;
    }
    // Undoes closestSurfacePoint: its triangle and weights give the same spot on the surface at
    // another frame. Weights 0.5, 0.25 and 0.25 on corners (0,0,0), (4,0,0) and (0,4,0) give
    // (1,1,0).
    out = triangle.vertices[0]->position() * bary.x + triangle.vertices[1]->position() * bary.y +
          triangle.vertices[2]->position() * bary.z;
}
