// KagAnim: the animated scene object. It draws one scene model posed frame by frame from a motion
// through a graphic mapping (none of them owned), and carries what the scene needs to show and
// edit that model: one display record per model body, drawable lists drawn in its own frame or
// in a body's frame, the current frame with its lookup into the motion, slider bindings, display
// options with the bone colours and an alpha override, and the links of a tree of
// sub-animations that run on the parent's clock shifted by a frame offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "model/KaBodyEval.h"
#include "scene/KagDisplayOptions.h"
#include "scene/KagDrawable.h"
#include "scene/KagMaterial.h"
#include "scene/KagSliderGroup.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaFrame;
class KaGraphicMapping;
class KaMarkedGraphicMapping;
class KaMotion;
class KaMotionGroupRef;
class KaUnlockedBodyMap;
class KtInterpCurve;
class KagAnim;
class KagBody;
class KagModel;
class KagRenderObserver;
class KagScene;
class KagVertex;
class KgGLConfig;
struct KagBodyDrawPass;
struct KagBodyTriangle;
class KtFColor;

// The display record of one model body.
struct KagAnimBodyData_t {
    int32_t bodyId = -1;
    KtList<KagAnim*> subAnimations;                  // attached to this body, not owned
    KtList<KagDrawable*> bodyDrawables;              // drawn in the body's frame, not owned
    KtList<KagDrawable*> bodyShowThroughDrawables;   // not owned
    bool current = false;
    bool ghosted = false;
    bool axesShown = false;
    KagDisplayOptions displayOptions = KagDisplayOptions::bodyDefaults();
    bool selected = false;
    uint64_t selectionSerial = 0;

    // Selected with the next process-wide serial, or unselected with serial 0.
    void setSelected(bool on);
};

// Which bodies collectBodies offers: the topmost body on each branch that passes.
struct KagBodyFilter {
    bool stopAtRejected = false; // nothing below a rejected body is looked at
    bool drivenOnly = false;     // the body map drives a translation or a rotation
    bool allTranslations = false;
    bool allRotations = false;
    bool skipGhosted = false; // a ghosted body and its branch are passed over
};

// One body of one animation.
struct KagAnimBody_t {
    KagAnim* anim = nullptr;
    KagBody* body = nullptr;
};

// The slider bindings of a mapping's slider groups against a model's groups, one map per
// mapping group in order. Every error it pushes on the default list empties the maps and is
// followed by "Unable to set up sliders."; older messages on the list are never judged.
// Returns false when the set-up failed.
bool KagSetupSliderGroupMaps(KtDArray<KagSliderGroupMap>& maps,
                             const std::vector<KaSliderGroup>& mappingGroups,
                             const KtArray<KagSliderGroup*>& modelGroups);

// Which render pass drawContents draws. All flags false: the normal pass.
struct KagDrawPass {
    bool translucent = false; // only translucent content of the model
    bool early = false;       // only animations marked for the early pass draw bodies
    bool depthOnly = false;   // only animations marked depth-only draw bodies
    bool ghost = false;       // ghosted bodies, culling forced on
    KagRenderObserver* observer = nullptr; // told before and after; not owned
};

// Told by the scene's frame render at each step of a frame (every frame hook does nothing
// unless overridden), and by drawContents before and after each animation it draws.
class KagRenderObserver {
public:
    virtual ~KagRenderObserver() = default;
    virtual void beginFrame(KgGLConfig& /*view*/, void (* /*overlay*/)(KagScene*, void*),
                            void* /*data*/) {}
    virtual void beforeContents() {}
    virtual void afterContents() {}
    virtual void afterOutline() {}
    virtual void afterShadows() {}
    virtual void afterTranslucent() {}
    virtual void afterShowThrough() {}
    virtual void afterGhosts() {}
    virtual void endFrame() {}
    virtual void beginAnimation(KagAnim* anim) = 0;
    virtual void endAnimation(KagAnim* anim) = 0;
};

// The observer a draw without a pass of its own hands on; null at start. Not owned.
KagRenderObserver* KagCurrentRenderObserver();
void KagSetCurrentRenderObserver(KagRenderObserver* observer);

// How selected bodies show: mode 0 a highlight in the current-body or selected-body colour
// (packed 0x00BBGGRR), mode 1 the highlight materials, any other mode not at all.
void KagSetSelectionDisplayMode(int mode);
int KagSelectionDisplayMode();
void KagSetSelectionColours(uint32_t currentBody, uint32_t selectedBody);
uint32_t KagCurrentBodyColour();
uint32_t KagSelectedBodyColour();

// The process-wide materials the selection display highlights the current and the selected
// bodies with; null until the 3D view sets them. Not owned.
void KagSetHighlightMaterials(KagMaterial* currentBody, KagMaterial* selectedBody);
KagMaterial* KagCurrentBodyHighlightMaterial();
KagMaterial* KagSelectedBodyHighlightMaterial();

// Easing of an interpolation over a range: maps the parameter t in 0..1, given the length of
// the range, to the parameter used. The curves belong to the caller.
class KagEasing {
public:
    virtual ~KagEasing() = default;
    virtual float ease(float t, float length) const = 0;
};

// Asked before each frame a motion edit produces, with the animation, the motion being
// written, the caller's data and the frame id; false stops the edit at that frame.
typedef bool (*KagProgressCallback)(KagAnim* anim, KaMotion* motion, void* data, int frameId);

// A blend made by blendWithin or blendBetween: the two sources with their ranges, whether each
// source motion has the "master" timecode group, and the animation written.
struct KagBlendReport {
    KagAnim* firstSource = nullptr;
    int32_t firstStart = 0;
    int32_t firstEnd = 0;
    bool firstHasMaster = false;
    KagAnim* secondSource = nullptr;
    int32_t secondStart = 0;
    int32_t secondEnd = 0;
    bool secondHasMaster = false;
    KagAnim* destination = nullptr;
};

// Placements built from and split into translation, Z-Y-X Euler angles and axis scales.
void KagComposePlacement(KtCoordSystem& out, const KtPoint& translation, const KtMatrix3& rotation,
                         const KtPoint& scales);
void KagComposePlacement(KtCoordSystem& out, const KtPoint& translation, const KtPoint& angles,
                         const KtPoint& scales);
void KagDecomposePlacement(const KtCoordSystem& placement, KtPoint& translation, float angles[3],
                           KtPoint& scales);

class KagAnim : public KagDrawable {
public:
    static constexpr uint64_t kRecordTag = 0x987654;

    // Colours of the bones: an eight-colour palette or one single colour, each a material.
    struct BoneColorParams {
        BoneColorParams();
        ~BoneColorParams();
        BoneColorParams(const BoneColorParams&) = delete;
        BoneColorParams& operator=(const BoneColorParams&) = delete;

        // Eight new materials in the palette colours (the old entries are not released).
        void buildPalette();
        KtDArray<KagMaterial*>* palette() { return usePalette && hasFullPalette() ? &materials : nullptr; }
        bool hasFullPalette() const { return materials.count() == 8; }
        KagMaterial* singleMaterial() {
            return !usePalette && useSingleColour ? &single : nullptr;
        }
        // Stores the colour and makes it the single material's diffuse colour.
        void setBoneColour(int packed);
        // A tint on every palette material; true when one changed.
        bool tint(const KtFColor& colour, float weight);
        bool compiled() const;
        void compile();
        void release();

        bool usePalette = false;
        KtDArray<KagMaterial*> materials; // the palette, owned
        bool useSingleColour = false;
        int colour = 0x00ffffff;
        KagMaterial single;
    };

    KagAnim();
    KagAnim(KagModel* model, KaGraphicMapping* mapping, KaMotion* motion, void* userPointer);
    KagAnim(const KagAnim& other);
    KagAnim& operator=(const KagAnim&) = delete;
    // Leaves its parent and makes its sub-animations roots; detaches every drawable of its
    // lists still attached to it; deletes none of them.
    ~KagAnim() override;

    // Drawing. draw compiles the own material first, then draws the normal pass at the
    // placement with the current observer; the Uncompiled forms skip the compile.
    void draw(bool preserveMatrix) override;
    virtual void setFrameAndDraw(bool preserveMatrix, int frame);
    virtual void drawContents(const KtCoordSystem& placement, bool preserveMatrix,
                              const KagDrawPass& pass);
    // Before each body: sets its render flags and multiplies its motion transform onto the
    // modelview matrix (true, the transform in motionOut) when it has one at the frame.
    virtual bool prepareBody(KagBody* body, const KagBodyDrawPass& params, KtCoordSystem& motionOut);
    // After each body: its drawables, in the normal pass only.
    virtual void drawBodyDrawables(KagBody* body, const KagBodyDrawPass& params,
                                   bool preserveMatrix);
    void drawWithObserver(const KtCoordSystem& placement, bool preserveMatrix,
                          KagRenderObserver* observer);
    void drawUncompiled(bool preserveMatrix);
    void drawTranslucentAt(const KtCoordSystem& placement, bool preserveMatrix);
    void setFrameAndDrawUncompiled(bool preserveMatrix, int frame);
    void setFrameFromParent();
    // Posing. The motion transform of a body is its body map evaluated at the frame; false
    // without mapping, motion or body map.
    bool bodyMotionTransform(KtCoordSystem& out, KagBody* body, const KaFrame* frame) const;
    void updateBodyTransforms(KagBody* body, const KaFrame* frame);
    void applySliders(const KaFrame* frame);
    void applySlidersAtCurrentFrame();
    void flexBodyVertices(KagBody* body, const KaFrame* frame, int first, int count);
    void flexBodyVertices(KagBody* body, const KaFrame* frame);
    void flexAllBodies(const KaFrame* frame);
    // Posed-geometry queries in the body's own space. Each flexes the body at the frame as
    // flexBodyVertices does (a null frame: the rest pose with the sliders at 0), except that
    // closestSurfacePoint and surfacePoint use the vertices as they stand when given no frame.
    // The body's effect vertex nearest to p after all of them are flexed, the first of equally
    // near ones; null for a body without effect vertices.
    KagVertex* nearestFlexVertex(const KtPoint& p, KagBody* body, const KaFrame* frame);
    // The effect vertex at that index flexed alone, its position into out; false (out left as
    // it was) for an index the body's effect vertices do not hold.
    bool flexedVertexPosition(KtPoint& out, const KaFrame* frame, KagBody* body, int vertex);
    // The point of the body's faces nearest to p (KagBodyClosestPoint), with its triangle, its
    // barycentric weights in that triangle and p's signed distance from the triangle's plane;
    // the origin, a null triangle, zero weights and 0 when the body has no face.
    KtPoint closestSurfacePoint(KagBodyTriangle& triangleOut, KtPoint& baryOut, float& planeOut,
                                const KtPoint& p, KagBody* body, const KaFrame* frame);
    // The point of the triangle with the barycentric weights (x, y, z for its three vertices)
    // at the vertices' posed positions; the origin for a null triangle.
    void surfacePoint(KtPoint& out, KagBody* body, const KaFrame* frame,
                      const KagBodyTriangle& triangle, const KtPoint& bary);
    // The animation's options with the record's override merged in.
    KagDisplayOptions mergedOptions(const KagAnimBodyData_t& record) const;
    // Render passes over the tree.
    void drawEarlyPass(const KtCoordSystem& placement, bool translucent, bool preserveMatrix);
    void drawDepthPass(const KtCoordSystem& placement, bool preserveMatrix);
    void drawGhostPass(bool preserveMatrix);
    void drawGhostBodies(const KtCoordSystem& placement, bool preserveMatrix);
    void drawBodiesOnlyPass(const KtCoordSystem& placement, bool preserveMatrix);
    void drawWithoutDrawables(const KtCoordSystem& placement, bool preserveMatrix);
    void drawTranslucentPass(const KtCoordSystem& placement, bool preserveMatrix);
    void drawTranslucentPass(bool preserveMatrix);
    virtual void drawShowThroughDrawables(bool preserveMatrix);
    void drawShowThrough(const KtCoordSystem& placement, bool preserveMatrix);
    void drawContentsWithObserver(const KtCoordSystem& placement, bool preserveMatrix,
                                  KagRenderObserver* observer);
    bool usesEarlyPass() const;
    bool usesDepthOnly() const;
    bool hasTranslucentContent() const;
    bool hasShowThroughContent(bool recursive) const;
    bool isPickable() override { return pickable; }

    // Binding.
    virtual void setModel(KagModel* model);
    virtual void setMapping(KaGraphicMapping* mapping);
    // The mapping with its marks: writable body maps carry them.
    void setMapping(KaMarkedGraphicMapping* mapping);
    // Unbinding: no mapping, no marks.
    void setMapping(std::nullptr_t) { setMapping(static_cast<KaGraphicMapping*>(nullptr)); }
    virtual void setUserPointer(void* p) { _userPointer = p; }
    void* userPointer() const { return _userPointer; }
    void setMotion(KaMotion* motion);
    virtual void rebuild();
    virtual void motionChanged();
    virtual bool hasMotion() const { return _motion != nullptr; }
    virtual KaMotion* motion() const { return _motion; }
    virtual const KaFrame* currentFrameRecord(bool exactOnly);
    const KaFrame* frameRecord(bool exactOnly, int frameId) const;
    // Model edits that keep the state of every body that stays.
    KagBody* addBody(KagBody* parent, int newId);
    void removeBody(int bodyId);
    void changeBodyId(int oldId, int newId);
    // The record of a body id; null for an id without one.
    KagAnimBodyData_t* bodyRecord(int bodyId);
    const KagAnimBodyData_t* bodyRecord(int bodyId) const;
    // The writable body map of a body id; a null handle outside the table.
    KtWrapperPtr<KaWritableBodyMapWrapper> writableBodyMap(int bodyId) const;

    // Sliders.
    void setupSliders();

    // Copying.
    void copyDisplaySettings(const KagAnim& source);
    void setOutlineFlag(bool value, bool recursive);

    // Drawable lists: each appends and attaches.
    void addDrawable(KagDrawable* d);
    void addTranslucentDrawable(KagDrawable* d);
    void addShowThroughDrawable(KagDrawable* d);
    // Nothing for a body id without a record.
    void addBodyDrawable(int bodyId, KagDrawable* d);
    void addBodyShowThroughDrawable(int bodyId, KagDrawable* d);
    // Removal takes out the first equal entry, detaches it and returns it; null (nothing
    // changed) when the list does not hold it.
    KagDrawable* removeDrawable(KagDrawable* d);
    KagDrawable* removeTranslucentDrawable(KagDrawable* d);
    KagDrawable* removeShowThroughDrawable(KagDrawable* d);
    KagDrawable* removeBodyDrawable(int bodyId, KagDrawable* d);
    KagDrawable* removeBodyDrawable2(int bodyId, KagDrawable* d);
    bool containsDrawable(const KagDrawable* d) const;
    bool containsTranslucentDrawable(const KagDrawable* d) const;
    bool containsBodyDrawable(int bodyId, const KagDrawable* d) const;
    void printDrawables(std::ostream& out) const;

    // Display options.
    void setDrawStyle(int style, bool recursive);
    void setWireframe(bool on, bool recursive);
    void setFlexiblePolygons(bool on, bool recursive);
    void setDynamicNormals(bool on, bool recursive);
    void setBackfaceRemoval(bool on, bool recursive);
    void setViewCulling(bool on, bool recursive);
    void setXRay(bool on, bool recursive);
    void setSkinShown(bool on, bool recursive);
    void setBonesShown(bool on, bool recursive);
    void setFlatShading(int on, bool recursive);
    void setTwoSidedLighting(bool on, bool recursive);
    void setBodyAxesLabelled(bool on);
    void setGhostAxesShown(bool on);
    void setBodyAxesSize(float percent);
    void setAllBodyAxesShown(bool on);
    void setDisplayOptions(const KagDisplayOptions& options, bool recursive);
    void setBodyDisplayOptions(int bodyId, const KagDisplayOptions& options, bool recursive);
    // Null for a body id without a record.
    KagDisplayOptions* bodyDisplayOptions(int bodyId);
    void clearBodyDisplayOverrides(bool recursive);
    void setMaterial(KagMaterial* material, bool recursive);
    bool castsShadow(int bodyId) const;
    void forgetMaterial(KagMaterial* material, bool recursive);

    // Bone colours.
    void ensureBonePalette();
    void setBoneColour(int packed);
    void setBoneSingleColour(bool on);
    void setBonePalette(bool on) { boneColors->usePalette = on; }
    bool bonePalette() const { return boneColors->usePalette; }
    void tintBonePalette(const KtFColor& colour, float weight);
    void clearBoneTint();
    bool bonePaletteCompiled() const { return boneColors->compiled(); }
    bool updateBoneTint();
    void compileBoneMaterials() { boneColors->compile(); }
    void releaseBoneMaterials() { boneColors->release(); }

    // Alpha override. Each material keeps the opacity and alpha it had before the first
    // override touched it, and gets them back when the override is removed.
    virtual void setAlphaOverride(bool flag, bool recursive, float alpha);
    virtual void clearAlphaOverride(bool flag, bool recursive);
    virtual bool hasAlphaOverride() const { return !(_alphaOverride == -1.0f); }
    virtual float alphaOverride() const { return _alphaOverride; }
    void setAlphaValue(bool flag, bool recursive, float alpha);
    bool applyAlpha(bool flag, bool recursive, float alpha);
    bool removeAlpha(bool flag, bool recursive);
    bool reapplyAlpha(bool flag, bool recursive);

    // GL resources.
    virtual void createGLResources(bool recursive);
    virtual void releaseGLResources(bool recursive);
    virtual bool hasTranslucentMaterial(bool recursive);
    void compileOwnMaterial();

    // Frames of the animation's own motion; -1 means none.
    virtual void setFrame(int frame);
    int currentFrame() const { return *framePtr; }
    virtual int firstFrame();
    virtual int lastFrame();
    int ownLastFrame() const;
    int nextFrame(int f) const;
    int previousFrame(int f) const;
    bool hasFrame(int f) const;
    const KaFrame* frameRecord(int f) const;
    bool hasOwnFrames() const;
    void setFrameOffset(int offset);
    void updateFrameRate();
    // Searches over the animation and its sub-animations, in this animation's numbering.
    bool isTreeFrame(int f);
    int countTreeFrames(int a, int b);
    bool hasTreeFrameIn(int a, int b);
    int treeFirstFrame();
    int treeLastFrame();
    int treePreviousFrame(int f);
    int treeStep(int f, int count);
    int nearestTreeFrame(int f, int direction = 0);
    int nearestOwnFrame(int f, int direction = 0);
    bool hasTreeFrames() { return treeFirstFrame() != -1; }
    int treeLowestFrame();

    // Transforms at a frame; nothing here changes what is drawn.
    static void mapTransform(KtCoordSystem& out, const KaFrame* frame, const KaUnlockedBodyMap* map);
    static void applyMapTransform(KtCoordSystem& m, const KaFrame* frame,
                                  const KaUnlockedBodyMap* map);
    static void bodyMapTransform(KtCoordSystem& out, const KaFrame* frame,
                                 const KaGraphicMapping* mapping, const KagBody* body);
    static KtPoint mapTranslation(const KaFrame* frame, const KaUnlockedBodyMap* map);
    // The map transform multiplied onto the current GL modelview matrix.
    static void multiplyMapTransform(const KaFrame* frame, const KaUnlockedBodyMap* map);
    // m made to act about the point p.
    static void transformAboutPoint(KtCoordSystem& out, const KtCoordSystem& m, const KtPoint& p);
    static float length(const KtPoint& p);
    static void bodyWorldTransformAt(KtCoordSystem& out, const KaFrame* frame,
                                     const KaGraphicMapping* mapping, const KagBody* body,
                                     bool includeOwnMap);
    void computeBodyTransforms(const KagBody* body, const KaFrame* frame, KtCoordSystem table[],
                               bool done[]) const;
    void bodyWorldTransform(KtCoordSystem& out, const KagBody* body);
    void bodyWorldTransform(KtCoordSystem& out, int bodyId);
    void bodyWorldTransformAtFrame(KtCoordSystem& out, int bodyId, int frameId,
                                   const KaMotion* otherMotion) const;
    void bodyWorldTransformAtFrameId(KtCoordSystem& out, const KagBody* body, int frameId,
                                     bool includeOwnMap) const;
    void placement(KtCoordSystem& out) const { out = _placement; }
    const KtCoordSystem& placement() const { return _placement; }
    void setPlacement(const KtCoordSystem& m) { _placement = m; }
    void multiplyPlacement(const KtCoordSystem& m);
    void composePlacement(const KtPoint& translation, const KtMatrix3& rotation,
                          const KtPoint& scales);
    void composePlacement(const KtPoint& translation, const KtPoint& angles, const KtPoint& scales);
    void decomposePlacement(KtPoint& translation, float angles[3], KtPoint& scales) const;
    void parentBodyTransformAt(KtCoordSystem& out, int frame, const KaMotion* otherMotion) const;
    void parentBodyTransform(KtCoordSystem& out) const;
    void toParentTransformAt(KtCoordSystem& out, int frame, const KaMotion* otherMotion) const;
    void toParentTransform(KtCoordSystem& out) const;
    void toParentTransformAtCurrentFrame(KtCoordSystem& out) const;
    static void toAncestorTransformAt(const KagAnim* ancestor, KtCoordSystem& out,
                                      const KagAnim* anim, int frame, const KaMotion* otherMotion);
    static void toAncestorTransform(const KagAnim* ancestor, KtCoordSystem& out,
                                    const KagAnim* anim);
    static void toAncestorTransformNow(const KagAnim* ancestor, KtCoordSystem& out,
                                       const KagAnim* anim);
    static void relativeTransform(const KagAnim* ancestor, KtCoordSystem& out, const KagAnim* a,
                                  const KagAnim* b);
    static void bodyInAncestorAt(const KagAnim* ancestor, KtCoordSystem& out, int frame,
                                 const KagAnim* anim, const KagBody* body);
    static bool isPlaceable(const KagAnim* ancestor, const KagAnim* anim);
    // Points between a body's space and the animation's space, and between the animation's
    // space and an ancestor's; a vector (isVector) is turned by the rotation part only. The
    // body forms use the rest transform, the posed one at a frame record or at a frame id, or
    // the one of the current frame (false, out untouched, when a motion is set but the current
    // frame has no record).
    void bodyToWorld(KtPoint& out, const KagBody* body, const KtPoint& p, bool isVector) const;
    void worldToBody(KtPoint& out, const KagBody* body, const KtPoint& p, bool isVector) const;
    void bodyToWorldAt(KtPoint& out, const KaFrame* frame, const KagBody* body, const KtPoint& p,
                       bool isVector) const;
    void worldToBodyAt(KtPoint& out, const KaFrame* frame, const KagBody* body, const KtPoint& p,
                       bool isVector) const;
    bool bodyToWorldNow(KtPoint& out, const KagBody* body, const KtPoint& p, bool isVector);
    bool worldToBodyNow(KtPoint& out, const KagBody* body, const KtPoint& p, bool isVector);
    void bodyToWorldAtFrameId(KtPoint& out, const KagBody* body, int frameId, const KtPoint& p,
                              bool isVector) const;
    void worldToBodyAtFrameId(KtPoint& out, const KagBody* body, int frameId, const KtPoint& p,
                              bool isVector) const;
    static void toAncestorAt(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim, int frame,
                             const KtPoint& p, bool isVector);
    static void fromAncestorAt(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim,
                               int frame, const KtPoint& p, bool isVector);
    static void toAncestorNow(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim,
                              const KtPoint& p, bool isVector);
    static void fromAncestorNow(const KagAnim* ancestor, KtPoint& out, const KagAnim* anim,
                                const KtPoint& p, bool isVector);
    void bodyCentre(KtPoint& out, KagBody* body, bool& ok) const;
    void bodyOrigin(KtPoint& out, KagBody* body, bool& ok) const;
    void bodyCentreAtFrame(KtPoint& out, KagBody* body, int frameId) const;
    void bodyOriginAtFrame(KtPoint& out, KagBody* body, int frameId) const;
    static void averageBodyPosition(const KagAnim* ancestor, bool useCentre, KtPoint& out,
                                    const KtList<KagAnim*>& anims,
                                    const KtList<KagBody*>& bodies, bool& ok);
    static void averageBodyPositionAtFrame(const KagAnim* ancestor, bool useCentre, KtPoint& out,
                                           const KtList<KagAnim*>& anims,
                                           const KtList<KagBody*>& bodies, int frame, bool& ok);

    // Bodies of several animations in this animation's space, one entry per (animation, body)
    // pair, a pair possibly repeated. A pair whose animation cannot pose it at the frame (no
    // model, no such motion frame, outside the reference's tree) keeps the identity with its
    // flag false. The frame is given in the reference animation's numbering; the Now forms use
    // each animation's current frame.
    void bodyTransformsAt(KtDArray<KtCoordSystem>& out, KtDArray<bool>& computed,
                          const KtArray<KagAnimBody_t>& pairs, KagAnim* reference, int frameId);
    void bodyTransformsNow(KtDArray<KtCoordSystem>& out, KtDArray<bool>& computed,
                           const KtArray<KagAnimBody_t>& pairs);
    // The eight box corners of every computed pair, in input order (a body without geometry or
    // bones has the box from -1 to 1).
    void bodyBoxCornersAt(KtArray<KtPoint>& out, const KtArray<KagAnimBody_t>& pairs,
                          KagAnim* reference, int frameId);
    void bodyBoxCornersNow(KtArray<KtPoint>& out, const KtArray<KagAnimBody_t>& pairs);
    // The eight corners of the axis-aligned box around all those corners; false (out of no
    // meaning) when there is none.
    bool boundingBoxAt(KtArray<KtPoint>& out, const KtArray<KagAnimBody_t>& pairs,
                       KagAnim* reference, int frameId);
    // The mean centre of the tree's movable parts whose names are not excluded, in the
    // ancestor's space; false when none can be placed.
    bool movablePartsCentre(KagAnim* ancestor, KtPoint& out, bool skipGhosted,
                            const std::set<KtStr>* excluded);

    // The tree of sub-animations. A sub-animation hangs in the parent's world frame (body id
    // -1, also a world drawable) or on one body (also a drawable of that body); position -1
    // appends. An animation has one parent and the tree no cycle: adding this animation, an
    // ancestor of it or one that has a parent changes nothing.
    void addSubAnimation(KagAnim* sub, int position, int bodyId);
    void addSubAnimation(KagAnim* sub) { addSubAnimation(sub, -1, -1); }
    void addSubAnimation(KagAnim* sub, int position) { addSubAnimation(sub, position, -1); }
    void addSubAnimation(int bodyId, KagAnim* sub) { addSubAnimation(sub, -1, bodyId); }
    void addSubAnimation(int bodyId, KagAnim* sub, int position) {
        addSubAnimation(sub, position, bodyId);
    }
    void removeSubAnimation(KagAnim* sub);
    void removeBodySubAnimation(int bodyId, KagAnim* sub);
    void moveTo(KagAnim* newParent, int bodyId, int position);
    // Every animation below this one, in pre-order.
    void allSubAnimations(KtList<KagAnim*>& out) const;
    KtList<KagAnim*> subAnimationsAtBody(int bodyId) const;
    void attachedSubAnimations(KtDArray<KagAnim*>& anims, KtDArray<int>& bodyIds) const;
    // The deepest animation holding both, with its body holding both (or none).
    static KagAnimBody_t commonAncestor(KagAnim* a, KagAnim* b);
    static KagAnimBody_t commonAncestor(const KtList<KagAnim*>& anims);
    static KagAnimBody_t commonAncestor(const std::set<KagAnim*>& anims);
    virtual void forgetSelection(KagAnim* anim);

    // Body queries over the body tree; a body is driven when its body map drives a translation
    // or a rotation.
    bool isDriven(const KagBody* body) const;
    void topDrivenBodies(KtList<KagBody*>& out) const;
    int topDrivenBodyCount() const;
    void movableParts(KtList<KagBody*>& out, bool skipGhosted) const;
    KagBody* firstMovablePart() const;
    void selectedBodies(KtArray<KagBody*>& out) const;
    KtList<KagBody*> bodyAndAncestors(KagBody* body) const;
    KtList<KagBody*> descendants(KagBody* body) const;
    KagBody* movablePartOf(const KagBody* body) const;
    KagBody* drivenRootOf(const KagBody* body) const;
    KtList<KagBody*> drivenRootAndDescendants(const KagBody* body) const;
    void shownBodies(KtDArray<KagAnimBody_t>& out, bool recursive,
                     const std::set<KtStr>* excluded) const;
    void firstAnimationWithMovablePart(KagAnim*& anim, KagBody*& body);
    bool hasMovableParts() const;
    void driveableParts(KtList<KagBody*>& bodies, KtList<KagAnim*>& anims);
    int driveablePartCount();
    void movablePartsInTree(KtList<KagBody*>& bodies, KtList<KagAnim*>& anims, bool skipGhosted);
    int movablePartCountInTree();
    bool canTranslate(const KagBody* body) const;
    bool canTranslateAndRotate(const KagBody* body) const;
    bool anyPartCanTranslate() const;
    bool anyPartCanTranslateAndRotate() const;
    bool anyPartInTreeCanTranslate();
    bool anyPartInTreeCanTranslateAndRotate();
    // Ghosting of branches; each recomputes allGhosted.
    void ghostBranch(int bodyId);
    void unghostBranch(int bodyId);
    void ghostUpward(int bodyId);
    void ghostPartBranch(int bodyId);
    void unghostPartBranch(int bodyId);
    void ghostBelowSelection();
    void ghostDrivenBranchesOfSelection();

    // Body records: ghosting (ghosted bodies are drawn by the ghost pass alone), selection in
    // the order of a process-wide serial, the current body and axes. Ids without a record
    // change nothing and answer false or null.
    virtual void ghostBody(int bodyId);
    virtual void unghostBody(int bodyId);
    void ghostAll(bool recursive);
    void unghostAll(bool recursive);
    void ghostBodyAndUpdate(int bodyId);
    void unghostBodyAndUpdate(int bodyId);
    void ghostSelected();
    void ghostUnselected();
    void ghostAllExcept(int bodyId);
    void ghostBodies(const KtList<KagBody*>& bodies);
    void unghostBodies(const KtList<KagBody*>& bodies);
    bool isGhosted(int bodyId) const;
    int ghostedCount() const;
    int ghostedCountInTree() const;
    bool anyGhosted(bool recursive) const;
    void ghostedBodyIds(KtList<int>& out) const;
    void updateAllGhosted();
    void selectBody(int bodyId);
    void deselectBody(int bodyId);
    void makeCurrent(int bodyId);
    void clearCurrent();
    bool isSelected(int bodyId) const;
    bool isCurrent(int bodyId) const;
    bool anySelected() const;
    int selectedCount() const;
    // The most recently selected body with its serial (the low 32 bits); null and 0 when none.
    void lastSelected(KagBody*& body, int& serial) const;
    KagBody* currentBody() const;
    bool hasCurrentBody() const { return currentBody() != nullptr; }
    void setBodyAxesShown(int bodyId, bool on);
    bool bodyAxesShown(const KagBody* body) const;
    int axesShownCount() const;
    // Tree and content queries.
    bool hasGeometry() const;
    bool hasBones() const;
    bool isEmpty() const;
    bool hasAnimatedContent() const;
    bool containsBody(const KagBody* body) const;
    void collectBodies(KtDArray<KagAnimBody_t>& out, const KagBodyFilter& filter,
                       bool recursive);
    int subAnimationIndex() const;
    bool hasBodyAttachedSubAnimation() const;
    int attachedSubAnimationCount() const;
    bool hasAttachedSubAnimations() const;
    bool hasBodyDrawables() const;
    int subAnimationCount(bool recursive) const;
    bool hasLightsOn() const;
    void enableLights(bool recursive);
    KtWrapperPtr<KaWritableBodyMapWrapper> writableBodyMapEntry(int bodyId) const {
        return writableBodyMap(bodyId);
    }
    bool isModelValid(bool recursive) const;
    bool isMotionValid() const;
    static int indexOfName(const KtArray<KtStr>& names, const KtStr& name);

    // Motion editing by body. A body without a map is left alone; ranges go by frame id and
    // step through the existing frames. Operations with a progress callback return false when
    // it stopped them (frames made so far stay) and true when they ran to the end.
    void writeBodyTransform(KagBody* body, const KtCoordSystem& mapTransform, int frameId,
                            bool seedFromPrevious);
    void applyToBodyMotion(KagBody* body, const KtCoordSystem& change, int from, int to,
                           bool seedFromPrevious);
    void applyWorldTransformToBodyMotion(KagBody* body, const KtCoordSystem& change, int from,
                                         int to, bool seedFromPrevious);
    void prependToBodyMotion(KagBody* body, const KtCoordSystem& change, int from, int to,
                             bool seedFromPrevious);
    static void interpolateBodyRange(KaMotion& motion, int a, int b,
                                     const KaWritableBodyMapWrapper& map,
                                     const KagEasing* easing);
    void interpolateBodyTreeRange(KaMotion& motion, KagBody* body, int a, int b, bool recursive,
                                  const KagEasing* easing) const;
    bool fillFrames(int a, int b, KaMotion& out, const KagEasing* easing,
                    KagProgressCallback callback, void* data);
    bool fillFrames(int a, int b, KaMotion& out, KagProgressCallback callback, void* data) {
        return fillFrames(a, b, out, nullptr, callback, data);
    }
    bool retimeBody(KaMotion& out, KagBody* body, bool recursive, int a, int b,
                    const KagEasing* easing, KagProgressCallback callback, void* data);
    void spreadBodyOffset(const KaMotion& reference, int a, int b,
                          const KaWritableBodyMapWrapper& map, int mode, const KagEasing* easing);
    void spreadOffsets(const KaMotion& reference, int a, int b, int mode, const KagEasing* easing);
    // Key frames must be at least two, strictly ascending; otherwise nothing changes.
    void splineBodyTree(KaMotion& motion, const KtDArray<int>& keyFrames, KagBody* body,
                        bool recursive) const;
    // Keyed offsets re-applied: the pose differences of each listed body between the
    // animation's motion and `source` at the key frames, splined between the keys and added
    // back onto `source` over the key range. A body that cannot be changed is reported.
    void transferBodyMotion(const KaMotion& source, const KtDArray<int>& keyFrames,
                            const KtDArray<KagBody*>& bodies, int mode);
    static bool blendMotions(const KaMotion& first, int from, int to, const KaMotion& second,
                             int secondStart, const KaGraphicMapping& mapping, KaMotion& out,
                             KagProgressCallback callback, KagAnim* anim, void* data,
                             const KagEasing* easing);
    static void mirrorTransform(KtCoordSystem& out, const KtCoordSystem& a,
                                const KtCoordSystem& b);
    static void smoothBodyRange(KaMotion& out, const KaMotion& source, int a, int b,
                                const KaWritableBodyMapWrapper& map);
    static bool smoothBodyTree(KaMotion& out, KagAnim& anim, KagBody* body, bool recursive,
                               int a, int b, void* data, KagProgressCallback callback, int pass);
    bool smoothMotion(KaMotion& out, KagBody* start, bool recursive, int a, int b, int passes,
                      KagProgressCallback callback, void* data);
    bool smoothWholeModel(KaMotion& out, int a, int b, int passes, KagProgressCallback callback,
                          void* data);
    // Snapshots of the motions of the tree, one node per animation and one child node per
    // sub-animation in order; walks go over sub-animations and child nodes while both last.
    void saveMotions(KaMotionGroupRef& node) const;
    // Each node holds a motion of the exact frame alone (empty without that frame), or none.
    void saveFrame(KaMotionGroupRef& node, int frameId) const;
    void restoreMotions(const KaMotionGroupRef& node);
    void restoreFrame(const KaMotionGroupRef& node, int snapshotFrame, int frameId);
    bool frameMatchesSnapshot(const KaMotionGroupRef& node, int snapshotFrame, int frameId) const;
    // Blends over the tree, sub-animations in step with their frame offsets; a report per blend
    // made is appended to the list when one is given. A range the motions cannot hold is left
    // alone. False when the progress callback stopped them.
    bool blendWithin(int a, int e, int c, KagProgressCallback callback, void* data,
                     const KagEasing* easing, KtDArray<KagBlendReport>* reports);
    // A destination without a motion gets a new one, which the caller owns.
    bool blendBetween(KagAnim* destination, int a, int n, KagAnim* secondSource, int c,
                      KagProgressCallback callback, void* data, const KagEasing* easing,
                      KtDArray<KagBlendReport>* reports);
    // The interpolation tool bound to this animation's mapping and motion.
    bool retimeWithSpeeds(int a, int b, int frameCount, KaMotion& out,
                          KagProgressCallback callback, float startSpeed, float endSpeed,
                          void* data);
    bool retimeWithCurve(int a, int b, int frameCount, KaMotion& out, KtInterpCurve* easing,
                         KagProgressCallback callback, void* data);
    bool subdivideRange(int a, int b, KaMotion& out, KtInterpCurve* easing,
                        KagProgressCallback callback, float steps, void* data);
    static int frameCountForSpeeds(int a, int b, float startSpeed, float endSpeed);

    // Editing the motions of the tree through its driven bodies. T is a transform of the
    // animation's space (A.B applies A first); each frame is solved from the previous one's
    // values unless a flag says otherwise. Sub-animation frames go by their frame offsets. An
    // axis mask holds one character per axis X, Y, Z: '0' (or the end of the text) drops that
    // component; a null mask keeps all three.
    void applyToTopDrivenBodies(const KtCoordSystem& t, int first, int last, bool seedFromPrevious);
    void applyToFullyDrivenRoots(const KtCoordSystem& t, int first, int last,
                                 bool seedFromPrevious);
    void applyToTree(const KtCoordSystem& t, int first, int last);
    KtPoint averageRootPosition(int frameId) const;
    void applyAboutAverage(const KtCoordSystem& t, int first, int last, int frameId);
    void alignOtherMotion(KaMotion& other, int first, int last, int frameB, int frameA,
                          const char* axisMask, KagBody* body);
    void averageOriginOfDriveableParts(KtPoint& out, int frameId, bool& found);
    // Through the driven root of the body, applied to the root's own motion.
    void applyAboutRootPosition(KagBody* body, const KtCoordSystem& t, int first, int last,
                                int frameId);
    void applyAboutPoint(KagBody* body, const KtCoordSystem& t, const KtPoint& point, int first,
                         int last);
    void pinPoint(KagBody* body, const KtPoint& localPoint, const KtPoint& target, int first,
                  int last);
    void applyInBodyFrame(KagBody* body, const KtCoordSystem& t, int frameId, int first, int last);
    void matchBodyPose(KagBody* body1, int frame1, KagBody* body2, int frame2, int first,
                       int last);
    // The node's motions aligned (the tree's own motions stay), and a jump from frame a to b
    // blended until e with the motion after b aligned to the one at a, saved into the result.
    void alignSnapshot(KaMotionGroupRef& node, int first, int last, int frameA, int frameB,
                       const char* axisMask, KagAnim* anim, KagBody* body);
    bool spliceWithBlend(KaMotionGroupRef& result, int a, int e, int b, const char* axisMask,
                         KagProgressCallback callback, void* data, const KagEasing* easing,
                         KagAnim* anim, KagBody* body, KtDArray<KagBlendReport>* reports);

    uint64_t recordTag = kRecordTag;
    KagAnim* parent = nullptr;     // not owned; null for a root
    KagBody* parentBody = nullptr; // not owned; null: the parent's world frame
    KagModel* model = nullptr;     // not owned
    KaGraphicMapping* mapping = nullptr; // not owned

private:
    KaMotion* _motion = nullptr; // not owned
    void* _userPointer = nullptr; // not owned, never interpreted

public:
    int32_t ownFrame = 0;
    KtList<KagDrawable*> worldDrawables;       // not owned
    KtList<KagDrawable*> translucentDrawables; // not owned
    KtList<KagDrawable*> showThroughDrawables; // not owned
    KtDArray<KagAnimBodyData_t> bodyRecords;
    KtDArray<int32_t> bodyRecordIndex; // body id to record position, -1: none
    KtDArray<KagSliderGroupMap> sliderGroupMaps;
    bool drawablesShown = true;
    float bodyAxesSize = 100.0f;
    KagDisplayOptions displayOptions;
    KtDArray<KtWrapperPtr<KaWritableBodyMapWrapper>> writableBodyMaps; // by body id
    bool axesLabelled = true;
    bool ghostedAxesShown = false;
    bool skinShown = true;
    bool bonesShown = false;
    bool depthBias = false;
    bool depthOnly = false;
    bool earlyPass = false;
    bool outlineFlag = false;
    bool pickable = true;
    bool cullingApplied = false;
    bool allGhosted = false;
    int32_t flatShading = 0;
    bool twoSidedLighting = false;

private:
    KtCoordSystem _placement;

public:
    int32_t frameFallback = 0;

private:
    float _alphaOverride = -1.0f;

public:
    std::unique_ptr<BoneColorParams> boneColors;
    bool boneMaterialsDirty = false;
    int32_t* framePtr = &ownFrame; // always ownFrame
    int32_t firstFrameNumber = 1;
    KtDArray<int32_t> frameIndex; // frame id - 1 to motion position
    float frameRate = -1.0f;
    std::vector<KagAnim*> subAnimations; // not owned, in drawing order
    int32_t frameOffset = 0;

private:
    // The opacity and alpha a material had before the alpha override first touched it.
    struct SavedAlpha {
        bool opaque;
        float alpha;
    };
    void _resetDefaults();
    void _setMapping(KaGraphicMapping* mapping, const KaSysVarMarks* marks);
    void _buildRecords(bool keepState);
    void _alphaMaterials(std::vector<KagMaterial*>& out, bool removing) const;
    bool _applyAlphaHere(float alpha);
    bool _removeAlphaHere();
    void _detachAll();
    // Out of the sub-animation vector, with no parent and no parent body.
    void _leaveVector(KagAnim* sub);
    // Out of every list of the parent that holds it; forget: the parent forgets its selection.
    void _leaveParent(bool forget);
    bool _collectTopDriven(const KagBody* body, KtList<KagBody*>& out, bool skipGhosted) const;
    void _collectMovable(const KagBody* body, KtList<KagBody*>& out, bool skipGhosted) const;
    void _appendShownBodies(std::vector<KagAnimBody_t>& out, bool recursive,
                            const std::set<KtStr>* excluded) const;
    bool _treeHasAnimatedModel() const;
    bool _anyPartInTree(bool (KagAnim::*test)(const KagBody*) const);
    void _setGhosted(const KtList<KagBody*>& bodies, bool ghost);
    void _ghostBranch(int bodyId, bool ghost, bool wholePart);
    void _applyMaterialChoice(KagBody& body, const KagDisplayOptions& o, bool ghostPass);
    void _applyDrawState() const;
    // Steps of drawContents: posing and the body walk of the pass; the display lists of
    // materials whose alpha changed since they were compiled made again.
    void _drawBodiesForPass(const KagDrawPass& pass);
    void _recompileMarkedMaterials();
    void _applyTextureMaps(const KaFrame* frame);
    // The same walk of one pass on every sub-animation, placed in this animation's space.
    void _walkSubAnimations(const KtCoordSystem& placement, bool preserveMatrix,
                            void (*pass)(KagAnim* sub, bool preserve, const void* data),
                            const void* data);
    void _collectBodies(const KagBody* body, KtDArray<KagAnimBody_t>& out,
                        const KagBodyFilter& filter);
    void _saveTree(KaMotionGroupRef& node, int frameId, bool oneFrame) const;
    // The body's map transform at each frame of the range changed by `change` (on the left
    // with changeFirst, else on the right) and written back.
    void _changeBodyMotion(KagBody* body, const KtCoordSystem& change, int from, int to,
                           bool seedFromPrevious, bool changeFirst);

    const KaSysVarMarks* _marks = nullptr; // not owned
    std::map<KagMaterial*, SavedAlpha> _savedAlpha;
    std::set<KagMaterial*> _recompile; // compiled materials whose alpha changed
};

// The objects through which the tree-wide frame searches ask each animation for its frames.
class KagRangeFinder {
public:
    virtual ~KagRangeFinder() = default;
    virtual int firstFrame(KagAnim* anim) = 0;
    virtual int lastFrame(KagAnim* anim) = 0;
    virtual bool hasFrames(KagAnim* anim) = 0;
    virtual int previousFrame(KagAnim* anim, int frame) = 0;
    virtual int nextFrame(KagAnim* anim, int frame) = 0;
    virtual int lastOwnFrame(KagAnim* anim) = 0;
};

// Answers from the animation's own motion.
class KagDefaultRangeFinder : public KagRangeFinder {
public:
    int firstFrame(KagAnim* anim) override;
    int lastFrame(KagAnim* anim) override { return lastOwnFrame(anim); }
    bool hasFrames(KagAnim* anim) override { return anim->hasMotion(); }
    int previousFrame(KagAnim* anim, int frame) override { return anim->previousFrame(frame); }
    int nextFrame(KagAnim* anim, int frame) override { return anim->nextFrame(frame); }
    int lastOwnFrame(KagAnim* anim) override { return anim->ownLastFrame(); }
};

// Tree-wide searches: frames of a sub-animation count in the parent's numbering (its own plus
// its frame offset). Every search answers -1 when there is no such frame.
int rangeNext(KagRangeFinder& finder, KagAnim* anim, int f);
int rangePrevious(KagRangeFinder& finder, KagAnim* anim, int f);
int rangeFirst(KagRangeFinder& finder, KagAnim* anim);
int rangeLast(KagRangeFinder& finder, KagAnim* anim);
int rangeStep(KagRangeFinder& finder, KagAnim* anim, int f, int count);
int rangeStepOwn(KagRangeFinder& finder, KagAnim* anim, int f, int count);
int rangeCount(KagRangeFinder& finder, KagAnim* anim, int a, int b);
bool rangeIsFrame(KagRangeFinder& finder, KagAnim* anim, int f);
bool rangeIsOwnFrame(KagRangeFinder& finder, KagAnim* anim, int f);
// On a tie direction 0 answers the later frame, 1 the earlier; any other direction aborts.
int rangeNearest(KagRangeFinder& finder, KagAnim* anim, int f, int direction);
int rangeNearestOwn(KagRangeFinder& finder, KagAnim* anim, int f, int direction);
// Each animation of the tree mapped to its (first, last) frame in its own numbering; an entry
// already in the table stays.
void frameRangeTable(KagRangeFinder& finder, std::map<KagAnim*, std::pair<int, int>>& table,
                     KagAnim* anim);

// Frame numbers between animations of one tree; the path runs from the animation up to, not
// including, the ancestor.
int toAncestorFrame(const KagAnim* ancestor, const KagAnim* anim, int f);
int fromAncestorFrame(const KagAnim* ancestor, const KagAnim* anim, int f);
int convertFrame(const KagAnim* ancestor, const KagAnim* from, int f, const KagAnim* to);
float toAncestorTime(const KagAnim* ancestor, const KagAnim* anim, float t);
float fromAncestorTime(const KagAnim* ancestor, const KagAnim* anim, float t);
float convertTime(const KagAnim* ancestor, const KagAnim* from, const KagAnim* to, float t);
int frameInDescendant(const KagAnim* from, const KagAnim* to, int f);
bool isAncestorOf(const KagAnim* anim, const KagAnim* other);
