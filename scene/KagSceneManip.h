// KagSceneManip: the interactive scene. The scene root plus everything that turns decoded pointer
// and key input (button, modifier mask, window position, modifier-key code) into camera moves,
// body selection and point placement, reported to the client through its callback record. The
// window side (redraws, viewport, GL scope, projection, the pick-and-drag handler) is left to the
// scene widget that derives from it.
#pragma once

#include "gl/KgGLConfig.h"
#include "gl/KgManipulator.h"
#include "gl/KgViewExtent.h"
#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "scene/KagDecorations.h"
#include "scene/KagDrawable.h"
#include "scene/KagScene.h"
#include "scene/KagSceneManipCallbacks.h"
#include "scene/KagSceneView.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

#include <set>

class KgDrawingArea;
class KgManipHandler;
class KagSceneManip;

// The interactive scene as a view: its viewport, GL scope and itself.
class KagSceneManipView : public KagSceneViewInterface {
public:
    explicit KagSceneManipView(KagSceneManip& scene) : _scene(scene) {}
    void viewport(int& x0, int& x1, int& y0, int& y1) override;
    void beginGL() override;
    void endGL() override;
    KagScene* scene() override;

private:
    KagSceneManip& _scene;
};

// A GL drawing area as a view of a scene: the area's pixels and GL scope.
class DrawingAreaSceneView : public KagSceneViewInterface {
public:
    DrawingAreaSceneView(KgDrawingArea& area, KagScene* scene) : _area(area), _scene(scene) {}
    void viewport(int& x0, int& x1, int& y0, int& y1) override;
    void beginGL() override;
    void endGL() override;
    KagScene* scene() override { return _scene; }

private:
    KgDrawingArea& _area;
    KagScene* _scene; // not owned
};

// The white line of a two-ray placement, from the near to the far point of the first ray.
class KagSceneManip_MarkerBuilder : public KagDrawable {
public:
    KagSceneManip_MarkerBuilder() { name = "Marker Builder"; }
    KagSceneManip_MarkerBuilder(const KagSceneManip_MarkerBuilder& other);
    // The five fields; the name stays and the target is left unattached.
    KagSceneManip_MarkerBuilder& operator=(const KagSceneManip_MarkerBuilder& other);
    void draw(bool more = false) override;

    int color = 0xFFFFFF; // packed 0x00BBGGRR
    KtPoint start, end;
    bool idle = true;       // no placement under way
    bool pressUsed = false; // the press that started the placement is not released yet
};

// The manipulator behind everything else: it takes every press no other manipulator wants (its
// pick depth is the far end of the range) and reports press, motion and release.
class KgBkgManip : public KgManipulator {
public:
    using Callback = int (*)(KgBkgManip* manip, KgDrawingArea* window, int x, int y, void* data);
    struct CallbackPair {
        Callback function = nullptr;
        void* data = nullptr;
    };

    bool acceptsModifiers(int mask) override { return acceptAnyModifiers || mask == 0; }
    float pickDepth(KgDrawingArea* view, int x, int y, int mask) override;
    void buttonPress(KgDrawingArea* view) override;
    void motion(KgDrawingArea* view, int x, int y) override;
    void buttonRelease(KgDrawingArea* view) override;

    bool acceptAnyModifiers = true;
    int pressX = 0, pressY = 0, currentX = 0, currentY = 0;
    CallbackPair press, motionCallback, release;
};

class KagSceneManip : public KagScene,
                      public KagSceneManipCallbacks<KagSceneManip>,
                      public virtual KgGLConfig {
public:
    struct MouseButtonMode {
        int id = 0;
        KtStr name;
    };
    // The mouse modes of the mode table.
    enum Mode {
        kTumble = 0,
        kTrack = 1,
        kTwist = 2,
        kPanTilt = 3,
        kRoll = 4,
        kZoom = 5,
        kNoMode = 6,
        kSelectBody = 7,
        kTwoRayPlacement = 8,
        kSurfacePlacement = 9,
        kSurfacePlacementAlt = 10,
    };
    // The pointer memory's value for "unset".
    static constexpr int kUnset = -2147483647 - 1;

    KagSceneManip();
    ~KagSceneManip() override;

    // Window side, supplied by the scene widget.
    virtual void redraw() = 0;
    virtual bool isGLReady() = 0;
    virtual void viewport(int& x0, int& x1, int& y0, int& y1) = 0;
    virtual void beginGL() = 0;
    virtual void endGL() = 0;
    virtual void applyProjection() = 0;
    virtual void addWindowDrawable(KgDrawable* drawable) = 0;

    virtual void setMouseMode(int mode, bool notify);
    void setZUp() override;
    void setYUp() override;

    virtual void attachManipHandler() = 0;
    virtual void detachManipHandler() = 0;
    virtual KgManipHandler* manipHandler() = 0;
    virtual KgDrawingArea* window() = 0;

    // Decoded input: button 1 to 5 (4 wheel up, 5 every higher button), the modifier mask of
    // the state before the event, window pixels with y downwards, modifier-key codes 0 to 6.
    virtual void buttonPress(int button, int mask, int x, int y);
    virtual void pointerMotion(int mask, int x, int y);
    virtual void buttonRelease(int button, int mask, int x, int y);
    virtual void keyPress(int key, int mask);
    virtual void keyRelease(int key, int mask);

    // Press slots; x and y are GL window coordinates (y upwards).
    virtual void pressInMode(int x, int y);
    virtual void beginPlacement(int x, int y);
    virtual void shiftLeftPress(int, int) {}
    virtual void altLeftPress(int x, int y);
    virtual void altShiftLeftPress(int x, int y);
    virtual void setPressPosition(int x, int y) { mPressX = x, mPressY = y; }
    virtual void middlePress(int, int) {}
    virtual void controlMiddlePress(int, int) {}
    virtual void shiftMiddlePress(int, int) {}
    virtual void altMiddlePress(int x, int y);
    virtual void altRightPress(int x, int y);
    // Drag slots.
    virtual void dragInMode(int x, int y, int dx, int dy);
    virtual void altLeftDrag(int x, int y, int dx, int dy);
    virtual void altShiftLeftDrag(int x, int y, int dx, int dy);
    virtual void controlLeftDrag(int, int, int, int) {}
    virtual void shiftLeftDrag(int, int, int, int) {}
    virtual void middleDrag(int, int, int, int) {}
    virtual void middleDragSelf(int x, int y, int dx, int dy) { middleDrag(x, y, dx, dy); }
    virtual void altMiddleDrag(int x, int y, int dx, int dy);
    virtual void altLeftMiddleDrag(int x, int y, int dx, int dy);
    virtual void altRightDrag(int x, int y, int dx, int dy);
    // Release slots.
    virtual void releaseInMode(int x, int y, int dx, int dy);
    virtual void shiftLeftRelease(int x, int y, int dx, int dy);
    virtual void altLeftRelease(int x, int y, int dx, int dy);
    virtual void altShiftLeftRelease(int x, int y, int dx, int dy);
    virtual void controlLeftRelease(int x, int y, int dx, int dy);
    virtual void controlShiftLeftRelease(int x, int y, int dx, int dy);
    virtual void clearPressPosition() { mPressX = -1, mPressY = -1; }
    virtual void clickSelect(int x, int y);
    virtual void middleClick(int x, int y) { clickSelect(x, y); }
    virtual void shiftMiddleClick(int x, int y);
    virtual void controlMiddleClick(int x, int y);
    virtual void altMiddleRelease(int x, int y, int dx, int dy);
    virtual void middleReleaseHook(int, int, int, int) {}
    virtual void altRightRelease(int x, int y, int dx, int dy);
    virtual void rightReleaseHook(int, int, int, int) {}
    // Wheel steps, each followed by a redraw.
    virtual void zoomInStep();
    virtual void zoomInFineStep();
    virtual void zoomInCoarseStep();
    virtual void zoomOutStep();
    virtual void zoomOutFineStep();
    virtual void zoomOutCoarseStep();
    // Feedback of the alternative scheme; the widget adds its cursors.
    virtual void beginTumble();
    virtual void endTumble();
    virtual void beginTrack() {}
    virtual void endTrack() {}
    virtual void beginZoom();
    virtual void endZoom();
    // Camera moves.
    virtual void trackView(int dx, int dy);
    virtual void rotateView(int dx, int dy, bool horizontalOnly, bool aboutCenter);
    virtual void zoomBy(int dx, int dy);

    // The before-redraw callback may veto; otherwise redraw.
    void requestRedraw();
    // The GL resources of everything in the scene, made within the window's GL scope.
    void prepareGL();

    // Mode table.
    void registerMouseModes();
    int addMouseMode(const KtStr& name, int id = -1);
    int nextFreeModeId() const;
    KtStr modeName(int id) const;

    // Camera arithmetic: the scene's placement is rewritten, the configuration's look-at stays.
    void eyeTransform(KtCoordSystem& out);
    void eyeTransformFromConfiguration(KtCoordSystem& out) const;
    void setEyeTransform(const KtCoordSystem& eye);
    void eyePosition(KtPoint& out);
    void turnAboutPivot(bool aboutCenter, float dTilt, float dHeading, float dRoll);
    void tiltBy(int dy, bool aboutCenter);
    void headBy(int dx, bool aboutCenter);
    void twistOrRoll(int dx, int dy, bool aboutCenter);

    // Picking by the faces under a rectangle instead of GL selection: each body once, with its
    // nearest face's depth, through the pick filter, nearest first.
    using KagScene::clickSelect;
    void pick(KtDArray<KagPickAnimBody>& hits, bool keepGhosts, float x1, float y1, float x2,
              float y2) override;
    void pickRect(KtDArray<KagPickAnimBody>& hits, bool keepGhosts, KagSceneViewInterface& view,
                  float x1, float y1, float x2, float y2) override;
    // The face query over the view's viewport within its GL scope.
    void pickFaces(int x0, int y0, int x1, int y1, bool includeGhosts, HitFaceCallback collector,
                   void* data, KagSceneViewInterface& view);
    void pickFacesInScene(int x0, int y0, int x1, int y1, bool includeGhosts,
                          HitFaceCallback collector, void* data);
    // The collector of mFaceHits; data is the scene.
    static void collectFaceHit(HitFaceData_t& hit, void* scene);
    // The nearest face under the pixel gives the point (and normal) for the client, in scene
    // coordinates; nothing over the background.
    void placeOnSurface(int x, int y, bool flag, KagSceneViewInterface& view);
    void pickRubberBand(KtDArray<KagPickAnimBody>& hits);

    // The view centre: the rotation axes' position.
    void viewCentre(KtPoint& out) const;
    void setViewCentre(const KtPoint& p);
    void setCenterFromBody(KagAnim* anim, KagBody* body, bool& ok);
    void centerView() {
        KtPoint c;
        viewCentre(c);
        centerOn(c);
    }
    void setCenterFromBodies(KagAnim* anim, const KtList<KagBody*>& bodies);
    using KagAnim::movablePartsCentre;
    bool movablePartsCentre(KtPoint& out, KagAnim* ancestor, bool skipGhosted,
                            const std::set<KtStr>* excluded);
    bool setCenterFromMovableParts(KagAnim* ancestor, bool skipGhosted,
                                   const std::set<KtStr>* excluded);
    int setCenterFromBodyList(const KtDArray<KagAnimBody_t>& pairs);
    int bodyPositionsInScene(KtDArray<KtPoint>& out, const KtDArray<KagAnimBody_t>& pairs);

    // Preset orientations about the view centre or the eye.
    void setViewOrientation(const KtMatrix3& r, bool aboutCenter);
    void viewAboutXPlus90(bool aboutCenter);
    void viewAboutXMinus90(bool aboutCenter);
    void viewIdentity(bool aboutCenter);
    void viewAboutY180(bool aboutCenter);
    void viewAboutYPlus90(bool aboutCenter);
    void viewAboutYMinus90(bool aboutCenter);

    // Moves (and in orthographic views scales) the view so that every point shows.
    void framePoints(const KtArray<KtPoint>& pts, bool recenter);
    void framePointsIfAny(const KtArray<KtPoint>& pts, bool recenter);
    // The box corners of the bodies in the root animation's space.
    void frameBodies(const KtDArray<KagAnimBody_t>& pairs, bool recenter);
    void frameBodyList(const KtList<KagAnimBody_t>& pairs, bool recenter);

    // Window x, y (relative to the viewport's lower left) and normalised depth of an eye point;
    // false when the point's clip w is 0.
    static bool projectEyePoint(KtPoint& out, const KtPoint& e, const float P[16],
                                const float size[2]);
    // The window position of a scene point (pixel centres on whole numbers); untouched for an
    // empty window or a point in the eye plane.
    void windowPosition(float& wx, float& wy, const KtPoint& p);
    // The near and far points in the scene under a GL window pixel; false, with the points
    // untouched, for an empty window.
    bool rayThroughPixel(KtPoint& nearP, KtPoint& farP, int x, int y, KagSceneViewInterface& view);
    bool projectThroughView(KtPoint& out, KagSceneViewInterface& view, const KtPoint& p);
    static bool projectThroughDrawingArea(KtPoint& out, KgDrawingArea& area, KagScene* scene,
                                          const KtPoint& p);

    // Two-ray placement and the marker builder.
    bool isPlacing() const;
    void beginMarkerBuilder(int x, int y);
    void endMarkerBuilder();
    void finishPlacement(int x, int y, bool flag);
    // The point of the marker builder's line nearest the ray under (x, y); false when there is
    // no ray or the rays are too close in direction, or the point lies outside the first ray's
    // near-to-far range or behind the second ray's near point.
    bool closestPointOnLine(KtPoint& out, int x, int y);

    // The background manipulator and its rubber band, for selection by rectangle.
    bool isBackgroundManipulatorActive();
    void enableBackgroundManipulator(bool on);
    static int rubberBandMotion(KgBkgManip* manip, KgDrawingArea* window, int x, int y,
                                void* scene);
    static int rubberBandRelease(KgBkgManip* manip, KgDrawingArea* window, int x, int y,
                                 void* scene);
    void updateRubberBand(int x0, int y0, int x1, int y1);
    void addRubberBandToWindow();
    // A click (both sides at most 3 pixels) selects under the press, a drag the bodies in the
    // rectangle: mask 0 replaces the selection, Shift adds, any other mask removes.
    void rectangleSelect(int x0, int y0, int x1, int y1, int mask);
    void finishRubberBand(int mask);

    KagSceneManip_MarkerBuilder mMarkerBuilder;
    KtDArray<MouseButtonMode> mModes;
    int mMode = kTumble;
    bool mAltViewManip = false;
    bool mMiddleClickSelect = true;
    bool mMiddleClickModifiers = false;
    // The face hits of the last face pick (their visible parts are not kept).
    KtDArray<HitFaceData_t> mFaceHits;
    KgRectSelectDrawable mRubberBand;
    bool mRubberBandInWindow = false;
    int mPressX = -1, mPressY = -1;
    KgBkgManip mBkgManip;
    enum PlacementKind { kPlaceByLinePoint = 0, kPlaceOnSurface = 1, kPlaceWithNormal = 2 };
    int mPlacementKind = 0;
    KagRotationAxes mRotationAxes;
    bool mCameraEnabled = true;
    bool mButton1Down = false, mButton2Down = false, mButton3Down = false;

    // The process-wide pointer memory, kUnset when none.
    static int lastX, lastY;

protected:
    // The scene's click selection at a GL window point in the given mode (0 replace, 1 toggle,
    // 2 range), within the GL scope.
    virtual void selectAt(int mode, int x, int y);
    // Shows the rotation axes at the view centre, attached to the scene's root animation.
    void showRotationAxes();
    void hideRotationAxes() { mRotationAxes.hidden = true; }
    // Camera-press (release) callback, or a redraw without one.
    void cameraPressOrRedraw();
    void cameraReleaseOrRedraw();
    // Mode 8 to 10 release handling shared by the mode release and Shift+button-1 release.
    void placementRelease(int x, int y, bool flag);
    // The press or release of a two-ray placement for Control and mode 8 clicks.
    void twoRayRelease(int x, int y, bool flag);
    void surfacePlacement(int x, int y, bool flag);
    // Whether the rubber band follows a drag with this press mask.
    bool rubberBandWanted(KgBkgManip* manip, KgDrawingArea* window) const;
    // Selects the bodies under the rectangle by the mask's rule.
    virtual void selectInRectangle(int x0, int y0, int x1, int y1, int mask);

private:
    int glY(int y);
    void deltas(int x, int yGl, int& dx, int& dy) const;
};
