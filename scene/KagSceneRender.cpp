/*
 * Draws one frame of a scene as a fixed sequence of passes over its animation tree and tells an
 * observer when the stages are reached. drawFrame wraps the render in the pre-render and
 * post-render callbacks, and renderPasses runs the sequence: depth-only work, lights with floor
 * and axes, contents, outline, shadows, translucent bodies, show-through content and ghosts. The
 * tree passes go through a replaceable table whose default entries forward to the scene's root and
 * draw nothing without one. Blend, depth and colour-mask state is shared by the passes, so a stage
 * that changes it sets it back before the next begins.
 */
#include "scene/KagSceneRender.h"

#include <GL/gl.h>

#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"
#include "math/KtColor.h"
#include "scene/KagMaterial.h"
#include "scene/KagPickContext.h"
#include "scene/KagScene.h"

namespace {

constexpr float kGhostAlpha = 0.35f;

void hook(KagScene& scene, int which) {
    if (KagCurrentFramePasses().hook)
        KagCurrentFramePasses().hook(scene, which);
}

bool ask(bool (*query)(KagScene&), KagScene& scene) {
    return query && query(scene);
}

void run(void (*pass)(KagScene&), KagScene& scene) {
    if (pass)
        pass(scene);
}

// Both translucent passes blend by source alpha without depth writes, or add (one, one).
void translucentBlend(int mode) {
    // Only mode 1 touches the depth mask here, but callers turn depth writes on again and reset
    // the blend function after either mode, so they need not know which one ran.
    if (mode == 1) {
        KgBlendFunc(6, 7);
        KgDepthMask(false);
    } else {
        KgBlendFunc(1, 1);
    }
}

} // namespace

namespace KagTreePasses {

void hook(KagScene& scene, int which) {
    KagRenderObserver* o = scene.mObserver;
    if (!o)
        return;
    switch (which) {
    case KagBeginFrame:
        // The observer takes the view by reference, so the call waits for a frame view;
        // renderPasses stores it before this hook and clears it after the last one.
        if (scene.mFrameView)
            o->beginFrame(*scene.mFrameView, scene.mFrameOverlay, scene.mFrameData);
        break;
    case KagBeforeContents: o->beforeContents(); break;
    case KagAfterContents: o->afterContents(); break;
    case KagAfterOutline: o->afterOutline(); break;
    case KagAfterShadows: o->afterShadows(); break;
    case KagAfterTranslucent: o->afterTranslucent(); break;
    case KagAfterShowThrough: o->afterShowThrough(); break;
    case KagAfterGhosts: o->afterGhosts(); break;
    case KagEndFrame: o->endFrame(); break;
    default: break;
    }
}

bool usesDepthOnly(KagScene& scene) { return scene.mRoot && scene.mRoot->usesDepthOnly(); }
bool usesEarlyPass(KagScene& scene) { return scene.mRoot && scene.mRoot->usesEarlyPass(); }

void drawEarlyPass(KagScene& scene, bool translucent) {
    if (scene.mRoot)
        scene.mRoot->drawEarlyPass(scene.placement(), translucent, true);
}

void drawDepthPass(KagScene& scene) {
    if (scene.mRoot)
        scene.mRoot->drawDepthPass(scene.placement(), true);
}

void drawContents(KagScene& scene, bool withObserver) {
    // The outline pass draws the contents a second time with a null observer, so the observer is
    // not handed to the tree twice in one frame.
    if (scene.mRoot)
        scene.mRoot->drawContentsWithObserver(scene.placement(), true,
                                              withObserver ? scene.mObserver : nullptr);
}

void drawBodiesOnly(KagScene& scene) {
    if (scene.mRoot)
        scene.mRoot->drawBodiesOnlyPass(scene.placement(), true);
}

void drawTranslucent(KagScene& scene) {
    if (scene.mRoot)
        scene.mRoot->drawTranslucentPass(scene.placement(), true);
}

bool hasShowThrough(KagScene& scene) {
    return scene.mRoot && scene.mRoot->hasShowThroughContent(true);
}

void drawShowThrough(KagScene& scene) {
    if (scene.mRoot)
        scene.mRoot->drawShowThrough(scene.placement(), true);
}

bool anyGhosted(KagScene& scene) { return scene.mRoot && scene.mRoot->anyGhosted(true); }

void drawGhosts(KagScene& scene) {
    if (scene.mRoot)
        scene.mRoot->drawGhostPass(true);
}

} // namespace KagTreePasses

KagFramePasses& KagCurrentFramePasses() {
    // Made on the first call and returned by reference, so an entry replaced by a caller holds for
    // the later frames of every scene.
    static KagFramePasses passes;
    return passes;
}

long KagScene::drawFrame(KgGLConfig& view, OverlayCallback overlay, void* data) {
    if (mPreRender)
        mPreRender(this, mPreRenderData);
    // The pick registry is emptied before any pass runs, so what it holds afterwards comes from
    // this frame.
    KagPickContext::instance().resetRegistry();
    render(view, overlay, data);
    KagReleaseMaterial();
    return mPostRender ? mPostRender(this, mPostRenderData) : 0;
}

void KagScene::renderPasses(KgGLConfig& view, OverlayCallback overlay, void* data) {
    KagFramePasses& passes = KagCurrentFramePasses();
    const bool picking = KagPickContext::instance().picking();
    // Shadow volumes are left out while picking and in orthographic views. The infinite far
    // projection, the skipped casters and the shadow stage all hang on this one flag and must
    // agree.
    const bool shadowed = !picking && mShadowMode != 0 && !isOrthographic();
    mFrameView = &view;
    mFrameOverlay = overlay;
    mFrameData = data;
    hook(*this, KagBeginFrame);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_RESCALE_NORMAL);
    uint16_t projectionDepth = 0;
    if (shadowed)
        projectionDepth = KagPushInfiniteFarProjection(view);

    if (ask(passes.usesDepthOnly, *this)) {
        if (ask(passes.usesEarlyPass, *this) && passes.drawEarlyPass) {
            passes.drawEarlyPass(*this, false);
            translucentBlend(mTranslucentBlend);
            passes.drawEarlyPass(*this, true);
            KgDepthMask(true);
            KgBlendFunc(1, 0);
        }
        // With colour writes off this pass leaves only depth behind; the mask and depth function
        // are put back at once, since the floor, axes and contents follow.
        KgColorMask(false, false, false, false);
        KgDepthFunc(3);
        run(passes.drawDepthPass, *this);
        KgColorMask(true, true, true, true);
        KgDepthFunc(1);
    }

    // Outside mode 2 the shadow pass adds each casting light by itself where its volumes leave the
    // stencil at zero, so lighting the contents with it here would count it twice. Mode 2 darkens
    // a fully lit picture and needs the casters now.
    const bool skipCasters = shadowed && mShadowMode != 2;
    applyLights(true, skipCasters);
    // GL transforms a light's position by the modelview current when it is set, hence one
    // applyLights call before the placement is multiplied in and one after it.
    const uint16_t placed = KgPushMatrix();
    KgMultMatrix(placement().m);
    applyLights(false, skipCasters);
    if (!picking) {
        if (!mFloor.hidden)
            mFloor.draw(true);
        if (!mAxes.hidden)
            mAxes.draw();
    }
    // The placement comes off again because the tree passes are handed it as an argument and would
    // otherwise apply it twice.
    KgPopMatrix(placed);

    uint16_t outlineDepth = 0;
    if (mOutlinePass == 1)
        outlineDepth = KgPushMatrix();
    if (mFogOn) {
        float colour[4] = {0, 0, 0, 1};
        KtUnpackRGB(mFogColor, colour[0], colour[1], colour[2]);
        glEnable(GL_FOG);
        glFogf(GL_FOG_DENSITY, mFogDensity);
        glFogfv(GL_FOG_COLOR, colour);
    }
    hook(*this, KagBeforeContents);
    if ((isPickable() || !picking) && passes.drawContents)
        passes.drawContents(*this, true);
    // Fog covers only the contents here; the shadow pass switches on its own fog from the settings
    // passed to it.
    if (mFogOn)
        glDisable(GL_FOG);
    hook(*this, KagAfterContents);

    if (mOutlinePass == 1) {
        KgPopMatrix(outlineDepth);
        depthBias = true;
        setOutlineFlag(true, true);
        // Wireframe is forced on for the outline and taken off afterwards only if it was off
        // before, so a scene already shown as wireframe stays so.
        const bool wireframeWasOff = !displayOptions.wireframe;
        if (wireframeWasOff)
            setWireframe(true, true);
        const int flat = flatShading;
        setFlatShading(1, false);
        if ((isPickable() || !picking) && passes.drawContents)
            passes.drawContents(*this, false);
        if (wireframeWasOff)
            setWireframe(false, true);
        setFlatShading(flat, false);
        setOutlineFlag(false, true);
        depthBias = false;
    }
    hook(*this, KagAfterOutline);

    if (shadowed) {
        // Casting bodies bound after shadows were switched on get their data now.
        ensureShadowData();
        KagShadowSettings settings;
        settings.mode = mShadowMode;
        settings.alpha = mShadowAlpha;
        settings.fogOn = mFogOn;
        settings.fogDensity = mFogDensity;
        mShadowPass.renderLights(*mLights, view, settings);
    }
    hook(*this, KagAfterShadows);

    translucentBlend(mTranslucentBlend);
    run(passes.drawTranslucent, *this);
    // The overlay is drawn while the translucent blend state is still in force, before depth
    // writes and blending are reset.
    if (overlay)
        overlay(this, data);
    KgDepthMask(true);
    KgBlendFunc(1, 0);
    hook(*this, KagAfterTranslucent);

    // Show-through content is drawn twice: first blended under a colour override without depth
    // writes, then with the ordinary state. The override has to be cleared in between or it would
    // tint the second draw too.
    if (ask(passes.hasShowThrough, *this)) {
        KgSetColorOverride(0xff000000u, 0x3f000000u);
        KgDepthMask(false);
        KgDepthFunc(4);
        KgBlendFunc(6, 7);
        run(passes.drawShowThrough, *this);
        KgSetColorOverride(0, 0);
        KgDepthMask(true);
        KgDepthFunc(1);
        KgBlendFunc(1, 0);
        run(passes.drawShowThrough, *this);
    }
    hook(*this, KagAfterShowThrough);

    // GL resources are released and made again around each alpha change, once for the ghost alpha
    // and once for the restored one, so a frame with ghosts pays for two rebuilds.
    if (mShowGhosts && ask(passes.anyGhosted, *this)) {
        KagReleaseMaterial();
        releaseGLResources(true);
        applyAlpha(true, true, kGhostAlpha);
        createGLResources(true);
        KgBlendFunc(6, 7);
        KgDepthMask(false);
        run(passes.drawGhosts, *this);
        KgDepthMask(true);
        KgBlendFunc(1, 0);
        KagReleaseMaterial();
        releaseGLResources(true);
        reapplyAlpha(true, true);
        createGLResources(true);
    }
    hook(*this, KagAfterGhosts);

    for (int i = 0; i < 8; ++i)
        KgDisableLight(i);
    if (shadowed) {
        // glPopAttrib does not restore matrices, so the projection is popped by hand, and only
        // when the shadowed branch pushed it; otherwise the depth is still 0.
        KgMatrixMode(1);
        KgPopMatrix(projectionDepth);
        KgMatrixMode(0);
    }
    glPopAttrib();
    KagReleaseMaterial();
    // The frame's view, overlay and data are cleared only after this hook, so they stay readable
    // through the whole sequence.
    hook(*this, KagEndFrame);
    mFrameView = nullptr;
    mFrameOverlay = nullptr;
    mFrameData = nullptr;
}
