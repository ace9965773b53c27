// KagScene: the root of the 3D scene. An animation whose sub-animations are the animated
// objects of the scene, plus what belongs to the scene as a whole: its lights (the process-wide
// ones until it is given its own), the floor and global axes, fog and shadow settings, the
// selection storage, the render callbacks and the shadow pass. The interactive scene derives
// from it and supplies the frame render.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "scene/KagAnim.h"
#include "scene/KagDecorations.h"
#include "scene/KagPickContext.h"
#include "scene/KagSceneLights.h"
#include "scene/KagShadowPass.h"
#include "toolkit/KtArray.h"

class KgGLConfig;
class KagRenderObserver;
class KagSceneViewInterface;
class KagVertex;
class Kag_BodyElement;
struct KagHitQuery;

class KagScene : public KagAnim, public KagShadowCasters {
public:
    using SceneCallback = long (*)(KagScene* scene, void* data);
    using OverlayCallback = void (*)(KagScene* scene, void* data);
    using PickFilter = bool (*)(KagScene* scene, KagAnim* anim, int bodyId, void* data);

    // Named "Scene", the axes hidden; the first scene fills the process-wide lighting model and
    // gives the lights their default light when their first slot is empty.
    KagScene();
    // A scene's sub-animations belong to one tree: nothing copies a scene.
    KagScene(const KagScene&) = delete;
    KagScene& operator=(const KagScene&) = delete;
    ~KagScene() override;

    // Draws the frame; the interactive scene calls renderPasses unless the scene is hidden.
    virtual void render(KgGLConfig& view, OverlayCallback overlay, void* data) = 0;
    virtual bool isOrthographic() { return false; }

    // One frame: the pre-render callback, the pick registry reset, render, the current
    // material released; answers the post-render callback's result, 0 without one.
    long drawFrame(KgGLConfig& view, OverlayCallback overlay, void* data);
    // Every pass of a frame in order, leaving GL's attributes, matrices and lights as found.
    void renderPasses(KgGLConfig& view, OverlayCallback overlay, void* data);

    // Lights: slot i is GL light i.
    KagSceneLights* lights() const { return mLights; }
    void setLights(KagSceneLights* lights);
    int addLight(KagLight* light) { return mLights->addLight(light); }
    void setLight(KagLight* light, int slot) { mLights->setLight(light, slot); }
    KagLight* takeLight(int slot) { return mLights->takeLight(slot); }
    void deleteLight(int slot) { mLights->deleteLight(slot); }
    KagLight* light(int slot) const { return mLights->light(slot); }
    int lastLightSlot() const { return mLights->lastLightSlot(); }
    bool lightsFull() const { return mLights->lightsFull(); }
    void setLightCastsShadows(int slot, bool on) { mLights->setLightCastsShadows(slot, on); }
    void setLightShowsVolumes(int slot, bool on) { mLights->setLightShowsVolumes(slot, on); }
    int addDefaultLight() { return mLights->addDefaultLight(); }
    void ensureDefaultLight() { mLights->ensureDefaultLight(); }
    // The lighting model and the lights fixed to the eye (or the others), as GL lights by slot;
    // with skipShadowLights and shadows on, lights that cast shadows are left out.
    void applyLights(bool eyeFixed, bool skipShadowLights);
    void aimLightsAlongX() { mLights->aimLights(1, 0, 0); }
    void aimLightsAlongZ() { mLights->aimLights(0, 0, 1); }

    // Settings.
    void setShadowMode(int mode);
    void setShadows(bool on) { setShadowMode(on ? 1 : 0); }
    int shadowMode() const { return mShadowMode; }
    // Builds (shadows on) or frees (off) the shadow data of every body of the tree's models.
    void rebuildShadowData();
    void setUpAxisZ();
    void setUpAxisY();
    void showAllAxes();
    void hideAllAxes();
    void contextReady();
    void contextLost();
    void createAllGLResources();
    void releaseAllGLResources();

    // Frames of the tree.
    int firstSceneFrame() { return treeFirstFrame(); }
    int lastSceneFrame() { return treeLastFrame(); }
    bool isAtFirstFrame() { return currentFrame() == firstSceneFrame(); }
    bool isAtLastFrame() { return currentFrame() == lastSceneFrame(); }
    void gotoFirstFrame() { setFrame(firstSceneFrame()); }
    void gotoLastFrame() { setFrame(lastSceneFrame()); }
    int previousSceneFrame() { return previousFrameOf(currentFrame()); }
    int nextSceneFrame() { return nextFrameOf(currentFrame()); }
    void stepBackward();
    void stepForward();
    void setFrameNow(int f) { setFrame(f); }
    // The scene frame at which the animation shows its frame f.
    void showAnimationFrame(KagAnim* anim, int f);
    bool frameUnreachable(KagAnim* anim, int f) const;

    // Placement, named by the floor's axes.
    void placementPosition(float& a, float& b, float& c) const;
    void setPlacementPosition(float a, float b, float c);
    void placementAngles(float& a, float& b, float& c) const;
    void setPlacementAngles(float a, float b, float c);
    void subtractViewPlaneOffset(const KtPoint& p);
    void centerOn(const KtPoint& p);
    void sceneToClip(KtCoordSystem& m) const;
    void clipToScene(KtCoordSystem& m) const;
    void windowRay(float x, float y, KtPoint& nearP, KtPoint& farP) const;
    void animationTransformAt(KtCoordSystem& m, const KagAnim* anim, int f) const;
    void animationTransform(KtCoordSystem& m, const KagAnim* anim) const;

    // Ghosting across the scene (a ghosted body is drawn by the ghost pass alone). The forms
    // over the selection take its pairs in selection order; those naming one animation act only
    // on a direct sub-animation of the scene.
    void ghostAnimation(KagAnim* anim, bool recursive);
    void unghostAnimation(KagAnim* anim, bool recursive);
    void unghostEverything();
    void ghostBodyOf(KagAnim* anim, int bodyId);
    void unghostBodyOf(KagAnim* anim, int bodyId);
    // With a selection, every body of the current animation but the current body.
    void ghostAllButCurrent();
    void ghostSelected();
    void unghostSelected();
    void ghostSelectedUpward();
    void ghostSelectedBranches();
    void unghostSelectedBranches();
    void ghostSelectedPartBranches();
    void unghostSelectedPartBranches();
    // The body's origin in scene coordinates; ok false when the animation cannot place it now.
    void bodyOriginInScene(KtPoint& p, KagAnim* anim, KagBody* body, bool& ok) const;

    // Selection storage.
    bool hasSelection() const { return mSelection.count() > 0; }
    KagAnim* currentAnim() const { return mCurrentAnim; }
    KagBody* currentBody() const { return mCurrentBody; }
    bool hasCurrent() const { return mCurrentAnim != nullptr; }
    // Selects the body and appends the pair unless the body is selected already.
    void addToSelection(KagAnim* anim, KagBody* body);
    // Deselects the first equal pair and drops it; when it was the current pair, the most
    // recently selected body left becomes current.
    void removeFromSelection(KagAnim* anim, KagBody* body);
    // Every pair of the animation, then a new current pair when it held the current one.
    void removeAnimationFromSelection(KagAnim* anim);
    // As removeAnimationFromSelection, in one pass over the list; with recursive, then for
    // every animation below it.
    void forgetAnimation(KagAnim* anim, bool recursive);
    // An animation leaving the tree leaves the selection with all its sub-animations.
    void forgetSelection(KagAnim* anim) override;
    void clearSelection();
    // The most recently selected body of the tree (the first met on equal serials) becomes the
    // current pair; with nothing selected the current pair stays empty.
    void chooseCurrent();

    // Picking, selection by mode and by click, and rectangle hit queries.

    // One face hit of a rectangle query. The point is in the body's coordinates, the depth in
    // normalised device coordinates (-1 near, 1 far; -2 when unset). Bounding geometry (box
    // faces, bone faces) has no element, index -1 and no visible part.
    struct HitFaceData_t {
        KagAnim* anim = nullptr;            // not owned
        KagBody* body = nullptr;            // not owned
        Kag_BodyElement* element = nullptr; // not owned
        int elementIndex = -1;
        KtPoint normal;
        KtPoint point;
        float depth = -2.0f;
        // The visible part in normalised device coordinates, valid only during the callback.
        const KtArray<KtPoint>* visible = nullptr;
    };
    // One vertex under the rectangle.
    struct HitVertexData_t {
        KagAnim* anim = nullptr;     // not owned
        KagBody* body = nullptr;     // not owned
        KagVertex* vertex = nullptr; // not owned
        float depth = -2.0f;
    };
    typedef void (*HitFaceCallback)(HitFaceData_t& hit, void* data);
    typedef void (*HitVertexCallback)(HitVertexData_t& hit, void* data);
    // The clock the click rule reads, in the ticks of KtClockTicksPerSecond; by default the
    // process's elapsed ticks. Setting null puts the default back; the old clock is returned.
    typedef long (*ClickClock)();
    static ClickClock setClickClock(ClickClock clock);

    // The bodies under a window rectangle (GL window coordinates, any two opposite corners),
    // nearest first, through the pick filter. Ghosted bodies count only with keepGhosts while
    // ghosts are shown.
    virtual void pick(KtDArray<KagPickAnimBody>& hits, bool keepGhosts, float x1, float y1,
                      float x2, float y2);
    // The same through a view; the scene root draws itself in GL selection mode and does not
    // read the view.
    virtual void pickRect(KtDArray<KagPickAnimBody>& hits, bool keepGhosts,
                          KagSceneViewInterface& view, float x1, float y1, float x2, float y2);
    // The pick filter's answer; true without a filter.
    bool acceptsPick(KagAnim* anim, int bodyId);
    void copySelection(KtDArray<KagAnimBody_t>& out) const { out = mSelection; }
    // Selects by mode: 0 replace, 1 toggle, 2 the range from the current body, any other mode
    // makes the body current without selecting it. A refused body or an id without a body
    // changes nothing.
    using KagAnim::selectBody;
    enum SelectMode { kSelectReplace = 0, kSelectToggle = 1, kSelectRange = 2 };
    void selectBody(KagAnim* anim, int bodyId, int mode);
    // Appends the pairs from b1 up to the common ancestor and down to b2 (never the root body);
    // between two animations from b1 up to its top body, then from b2's top body down.
    void rangePairs(KagAnim* a1, KagBody* b1, KagAnim* a2, KagBody* b2,
                    KtDArray<KagAnimBody_t>& out);
    // Replaces the selection by a body related to the current one: 0 parent, 1 first child,
    // 2 previous sibling, 3 next sibling (both wrapping), 4 the movable part holding it, 5 the
    // end of its first-child chain. False, nothing changed, when there is no such body.
    enum Relation { kParent, kFirstChild, kPrevSibling, kNextSibling, kRoot, kLastDescendant };
    bool selectRelated(int type);
    // Exactly the bodies of the map, then the given body, which ends current.
    void selectBodies(const std::map<KagAnim*, std::set<KagBody*>>& bodies, KagAnim* anim,
                      KagBody* body);
    // Selection by a click at a window point: mode 1 toggles the nearest body; any other mode
    // selects in that mode, stepping one body deeper per click in quick succession.
    void clickSelect(int mode, KagSceneViewInterface& view, float x, float y);
    // The body a click selects: the hit after the current pair when it is under the point and
    // restart is false, else the nearest; both null when nothing is under the point.
    void pickCycling(KagAnim*& anim, KagBody*& body, bool restart, KagSceneViewInterface& view,
                     float x, float y);

    // Rectangle queries, without drawing: every face, bounding face and vertex of the view's
    // scene tree that shows inside the rectangle (window pixels, any two corners) of the
    // viewport (inclusive pixel bounds), under the current GL projection and modelview. Either
    // callback may be null.
    void hitQuery(int vx0, int vx1, int vy0, int vy1, int x1, int y1, int x2, int y2,
                  bool includeGhosts, HitFaceCallback faceCallback,
                  HitVertexCallback vertexCallback, void* data, KagSceneViewInterface& view);
    // One animation and its world sub-animations; m takes the parent's coordinates to clip
    // coordinates. The loose forms build the query (bounds in normalised device coordinates);
    // the form without m takes the current GL modelview x projection.
    static void queryAnimation(KagAnim* anim, const KagHitQuery& query, const KtCoordSystem& m);
    static void queryAnimation(KagAnim* anim, bool checkPickable, bool includeGhosts, float xmin,
                               float ymin, float xmax, float ymax, HitFaceCallback faceCallback,
                               HitVertexCallback vertexCallback, void* data,
                               const KtCoordSystem& m);
    static void queryAnimation(KagAnim* anim, bool checkPickable, bool includeGhosts, float xmin,
                               float ymin, float xmax, float ymax, HitFaceCallback faceCallback,
                               HitVertexCallback vertexCallback, void* data);
    // One body, its children and the sub-animations attached to it; m takes the parent body's
    // coordinates to clip coordinates.
    static void queryBody(KagAnim* anim, KagBody* body, const KagHitQuery& query, bool culling,
                          const KtCoordSystem& m);

    // What the shadow pass walks.
    const KtCoordSystem& shadowPlacement() const override { return placement(); }
    void forEachShadowBody(KagShadowPass& pass, Visit visit) override;
    void drawBodiesOnly() override;
    bool bodiesWindowRect(int rect[4]) override;

    bool mStepByMotionFrames = true;
    bool mShowGhosts = false;
    bool mPickGhosts = false;
    int mShadowMode = 0;
    bool mFogOn = false;
    int mFogColor = 0;
    float mFogDensity = 0.01f;
    float mShadowAlpha = 0.5f;
    KagFloor mFloor;
    KagAxes mAxes;
    int mOutlinePass = 0;
    int mTranslucentBlend = 1;
    KagShadowPass mShadowPass;
    SceneCallback mPreRender = nullptr;
    void* mPreRenderData = nullptr;
    SceneCallback mPostRender = nullptr;
    void* mPostRenderData = nullptr;
    PickFilter mPickFilter = nullptr;
    void* mPickFilterData = nullptr;
    KagAnim* mCurrentAnim = nullptr; // not owned
    KagBody* mCurrentBody = nullptr; // not owned
    KtDArray<KagAnimBody_t> mSelection;
    int64_t mLastClickTime = 0;
    KagSceneLights* mLights;                // not owned
    KagRenderObserver* mObserver = nullptr; // not owned
    KagAnim* mRoot;                         // the scene itself unless set
    // The arguments of the frame being drawn, for the observer's beginFrame; null between frames.
    KgGLConfig* mFrameView = nullptr;
    OverlayCallback mFrameOverlay = nullptr;
    void* mFrameData = nullptr;

protected:
    int previousFrameOf(int f);
    int nextFrameOf(int f);

private:
    // Shadow data for every casting body that lacks it.
    void ensureShadowData();
    void switchUpAxis(bool zUp);
    void resetSelectionState();
    // The current pair is dropped and the latest selected body left takes its place.
    void replaceCurrent();
    void walkShadowAnimation(KagAnim* anim, KagShadowPass& pass, Visit visit);
    void walkShadowBody(KagAnim* anim, KagBody* body, KagShadowPass& pass, Visit visit);
};
