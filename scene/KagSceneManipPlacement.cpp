// Point placement of the interactive scene (two rays seen from different angles, or on a body's
// surface), the marker builder that shows the first ray, the scene views, and the background
// manipulator with the rubber band it drags.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "gl/KgManipHandler.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagPickSort.h"
#include "scene/KagSceneManip.h"

namespace {

// Two rays closer in direction than this give no trustworthy crossing point.
const float kMinimumRayAngleCos = std::cos(1.0f * 3.14159265f / 180.0f);
// A press and a release this close (in both x and y) count as a click.
constexpr int kClickSlop = 3;

bool finitePoint(const KtPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

// ---- Views -----------------------------------------------------------------------------------

void KagSceneManipView::viewport(int& x0, int& x1, int& y0, int& y1) {
    _scene.viewport(x0, x1, y0, y1);
}
void KagSceneManipView::beginGL() {
    _scene.beginGL();
}
void KagSceneManipView::endGL() {
    _scene.endGL();
}
KagScene* KagSceneManipView::scene() {
    return &_scene;
}

// The bounds are inclusive: an area 640 wide gives 0 to 639. A width of 0 gives x1 = -1, below x0,
// which is the form in which pickFaces recognises a viewport without pixels.
void DrawingAreaSceneView::viewport(int& x0, int& x1, int& y0, int& y1) {
    x0 = 0;
    x1 = _area.width - 1;
    y0 = 0;
    y1 = _area.height - 1;
}
void DrawingAreaSceneView::beginGL() {
    _area.beginGL();
}
void DrawingAreaSceneView::endGL() {
    _area.endGL();
}

// ---- Marker builder --------------------------------------------------------------------------

KagSceneManip_MarkerBuilder::KagSceneManip_MarkerBuilder(const KagSceneManip_MarkerBuilder& other)
    : KagDrawable(other), color(other.color), start(other.start), end(other.end), idle(other.idle),
      pressUsed(other.pressUsed) {
    name = "Marker Builder";
}

// Copies the builder's own fields and leaves the KagDrawable part as it is, unlike the copy
// constructor, which copies that part too.
KagSceneManip_MarkerBuilder&
KagSceneManip_MarkerBuilder::operator=(const KagSceneManip_MarkerBuilder& other) {
    color = other.color;
    start = other.start;
    end = other.end;
    idle = other.idle;
    pressUsed = other.pressUsed;
    return *this;
}

void KagSceneManip_MarkerBuilder::draw(bool) {
    KagSetColor(uint32_t(color), 255);
    KgLineWidth(1);
    KgBeginLineStrip();
    KgVertex3f(start.x, start.y, start.z);
    KgVertex3f(end.x, end.y, end.z);
    KgEndLineStrip();
}

// ---- Background manipulator ------------------------------------------------------------------

float KgBkgManip::pickDepth(KgDrawingArea*, int x, int y, int) {
    // Besides giving a depth, this stores the press position, because buttonPress receives no
    // coordinates and reads them from here. The current position is set as well, so a release
    // without any motion reports a rectangle of size zero, which rectangleSelect treats as a
    // click.
    pressX = currentX = x;
    pressY = currentY = y;
    return 1.0f;
}

void KgBkgManip::buttonPress(KgDrawingArea* view) {
    if (press.function)
        press.function(this, view, pressX, pressY, press.data);
}

void KgBkgManip::motion(KgDrawingArea* view, int x, int y) {
    currentX = x;
    currentY = y;
    if (motionCallback.function)
        motionCallback.function(this, view, x, y, motionCallback.data);
}

// The release carries no position of its own, so the callback gets the one stored by the last
// motion, or by pickDepth if the pointer never moved.
void KgBkgManip::buttonRelease(KgDrawingArea* view) {
    if (release.function)
        release.function(this, view, currentX, currentY, release.data);
}

// ---- Two-ray placement -----------------------------------------------------------------------

bool KagSceneManip::isPlacing() const {
    // Judged by the builder's anim link, whereas the press and release handlers test its idle
    // flag.
    return mMarkerBuilder.anim != nullptr;
}

// The press that starts a placement also produces a release, which must not end it. Press 1 shows
// the first ray and sets pressUsed, release 1 only clears that flag, press 2 returns here because
// the builder is no longer idle, and release 2 calls finishPlacement.
void KagSceneManip::beginPlacement(int x, int y) {
    if (!pointPlaced.installed() || mPlacementKind != 0 || !mMarkerBuilder.idle)
        return;
    beginMarkerBuilder(x, y);
    // The builder is still idle if the pixel gave no ray; then there is no placement whose release
    // would have to be skipped.
    if (!mMarkerBuilder.idle)
        mMarkerBuilder.pressUsed = true;
}

// Any marker still shown is taken down first, so placementEnded for the old placement comes before
// placementStarted for the new one.
void KagSceneManip::beginMarkerBuilder(int x, int y) {
    endMarkerBuilder();
    KtPoint nearP, farP;
    KagSceneManipView view(*this);
    if (!rayThroughPixel(nearP, farP, x, y, view)) {
        // An empty window has no ray to show: nothing can be placed.
        call(placementFailed);
        return;
    }
    mMarkerBuilder.start = nearP;
    mMarkerBuilder.end = farP;
    mMarkerBuilder.color = 0xFFFFFF;
    // Cleared before placementStarted is called, so that a callback already finds the placement
    // under way.
    mMarkerBuilder.idle = false;
    (mRoot ? mRoot : this)->addDrawable(&mMarkerBuilder);
    call(placementStarted);
    requestRedraw();
}

void KagSceneManip::endMarkerBuilder() {
    // This must be the same animation that beginMarkerBuilder added the marker to, so mRoot has to
    // stay unchanged while a marker is shown.
    KagAnim* root = mRoot ? mRoot : this;
    // Without a marker in the scene nothing is reset or reported, so the method may be called at
    // any time, and placementEnded answers only a real removal.
    if (!root->containsDrawable(&mMarkerBuilder))
        return;
    root->removeDrawable(&mMarkerBuilder);
    mMarkerBuilder.color = 0xFFFFFF;
    mMarkerBuilder.start = KtPoint(0, 0, 0);
    mMarkerBuilder.end = KtPoint(0, 0, 0);
    mMarkerBuilder.idle = true;
    mMarkerBuilder.pressUsed = false;
    // Called last, so that a callback sees an idle builder and can start another placement.
    call(placementEnded);
}

// Takes the stored marker segment as the first ray and the ray through pixel (x, y) as the second,
// and returns the point of the first that lies nearest the second. On failure out is left
// untouched.
bool KagSceneManip::closestPointOnLine(KtPoint& out, int x, int y) {
    KtPoint nearP, farP;
    KagSceneManipView view(*this);
    if (!rayThroughPixel(nearP, farP, x, y, view))
        return false;
    const KtPoint d1 = mMarkerBuilder.end - mMarkerBuilder.start;
    const KtPoint d2 = farP - nearP;
    const float l1 = d1.length(), l2 = d2.length();
    // Written as a negated comparison so that a NaN length is rejected together with zero; the
    // division by l1 * l2 below relies on it.
    if (!(l1 > 0) || !(l2 > 0))
        return false;
    // Rays within a degree of each other cross nowhere a user could aim at.
    if (d1.dot(d2) / (l1 * l2) > kMinimumRayAngleCos)
        return false;
    float t1 = 0, t2 = 0;
    KtLineClosestParams(mMarkerBuilder.start, d1, nearP, d2, t1, t2);
    // The point must lie on the first ray between its near and far points, and in front of
    // the second ray's near point.
    if (!(t1 >= 0 && t1 <= 1) || !(t2 >= 0))
        return false;
    // The rays seldom meet exactly, and the result stays on the first one. With a first ray from
    // (0,0,0) to (0,0,10) and a second from (5,1,4) to (-5,1,4), t1 is 0.4 and t2 is 0.5, so the
    // point is (0,0,4) and the gap of 1 in y is ignored.
    const KtPoint p = mMarkerBuilder.start + d1 * t1;
    if (!finitePoint(p))
        return false;
    out = p;
    return true;
}

// The point is computed before endMarkerBuilder, which zeroes the ray it depends on. On failure
// the marker stays in place, so another release from a better angle can still complete the
// placement.
void KagSceneManip::finishPlacement(int x, int y, bool flag) {
    KtPoint p;
    if (closestPointOnLine(p, x, y)) {
        endMarkerBuilder();
        callPointPlaced(p, flag);
    } else {
        call(placementFailed);
    }
    requestRedraw();
}

// Ends a placement unless this release belongs to the press that began it; in that case it only
// uses up the pressUsed mark.
void KagSceneManip::twoRayRelease(int x, int y, bool flag) {
    if (!pointPlaced.installed() || mMarkerBuilder.idle)
        return;
    if (mMarkerBuilder.pressUsed)
        mMarkerBuilder.pressUsed = false;
    else
        finishPlacement(x, y, flag);
}

void KagSceneManip::placementRelease(int x, int y, bool flag) {
    if (!pointPlaced.installed())
        return;
    if (mMode == kTwoRayPlacement)
        twoRayRelease(x, y, flag);
    else
        surfacePlacement(x, y, flag);
}

// Visible rotation axes are hidden even if no pointPlaced callback is installed; only the
// placement itself depends on the callback.
void KagSceneManip::controlLeftRelease(int x, int y, int, int) {
    if (!mRotationAxes.hidden) {
        hideRotationAxes();
        requestRedraw();
    }
    if (!pointPlaced.installed())
        return;
    if (mPlacementKind == 0)
        twoRayRelease(x, y, false);
    else
        surfacePlacement(x, y, false);
}

// Here the release itself starts the two-ray placement, so pressUsed stays false and the next
// release may finish it. The true flag is passed through to the placement callback.
void KagSceneManip::controlShiftLeftRelease(int x, int y, int, int) {
    if (!pointPlaced.installed())
        return;
    if (mPlacementKind != 0)
        surfacePlacement(x, y, true);
    else if (mMarkerBuilder.idle)
        beginMarkerBuilder(x, y);
    else
        finishPlacement(x, y, true);
}

void KagSceneManip::surfacePlacement(int x, int y, bool flag) {
    KagSceneManipView view(*this);
    placeOnSurface(x, y, flag, view);
}

// ---- Face picking and surface placement ------------------------------------------------------

void KagSceneManip::collectFaceHit(HitFaceData_t& hit, void* data) {
    HitFaceData_t copy = hit;
    // The collected copies outlive the query, so the pointer is dropped rather than left dangling.
    copy.visible = nullptr; // valid only during the query
    static_cast<KagSceneManip*>(data)->mFaceHits.append(copy);
}

void KagSceneManip::pickFaces(int x0, int y0, int x1, int y1, bool includeGhosts,
                              HitFaceCallback collector, void* data, KagSceneViewInterface& view) {
    // The GL context is opened before the viewport is asked for and closed on both paths, so
    // callers need no beginGL of their own.
    view.beginGL();
    // The starting values describe an empty viewport, so a view that sets nothing leads to no
    // query.
    int vx0 = 0, vx1 = -1, vy0 = 0, vy1 = -1;
    view.viewport(vx0, vx1, vy0, vy1);
    // An empty viewport has no pixels to query.
    if (vx1 >= vx0 && vy1 >= vy0)
        hitQuery(vx0, vx1, vy0, vy1, x0, y0, x1, y1, includeGhosts, collector, nullptr, data, view);
    view.endGL();
}

void KagSceneManip::pickFacesInScene(int x0, int y0, int x1, int y1, bool includeGhosts,
                                     HitFaceCallback collector, void* data) {
    KagSceneManipView view(*this);
    pickFaces(x0, y0, x1, y1, includeGhosts, collector, data, view);
}

void KagSceneManip::pick(KtDArray<KagPickAnimBody>& hits, bool keepGhosts, float x1, float y1,
                         float x2, float y2) {
    KagSceneManipView view(*this);
    pickRect(hits, keepGhosts, view, x1, y1, x2, y2);
}

// Collects every face hit in the rectangle, reduces the hits to one per body, applies the pick
// filter and returns the bodies nearest first. Coordinates are truncated to whole pixels.
void KagSceneManip::pickRect(KtDArray<KagPickAnimBody>& hits, bool keepGhosts,
                             KagSceneViewInterface& view, float x1, float y1, float x2, float y2) {
    // mFaceHits is a buffer shared with placeOnSurface, so whatever an earlier pick left in it
    // must go first.
    mFaceHits.resize(0);
    pickFaces(int(x1), int(y1), int(x2), int(y2), keepGhosts, collectFaceHit, this, view);
    // One entry per body, its nearest face; in the order of the (animation, body) pair.
    std::map<std::pair<KagAnim*, KagBody*>, float> nearest;
    for (int i = 0; i < mFaceHits.count(); ++i) {
        const HitFaceData_t& hit = mFaceHits[i];
        if (!hit.anim || !hit.body)
            continue;
        const auto key = std::make_pair(hit.anim, hit.body);
        auto found = nearest.find(key);
        if (found == nearest.end())
            nearest.emplace(key, hit.depth);
        else if (hit.depth < found->second)
            found->second = hit.depth;
    }
    hits.resize(0);
    KtDArray<float> keys;
    for (const auto& entry : nearest) {
        // The filter is asked after the reduction, so once per body and not once per face.
        if (!acceptsPick(entry.first.first, entry.first.second->id()))
            continue;
        KagPickAnimBody hit;
        hit.anim = entry.first.first;
        hit.body = entry.first.second;
        hit.depth = entry.second;
        hits.append(hit);
        // Mode 1 of KagPickSort puts larger keys first, hence the inversion: depths 0.7 and 0.2
        // give keys of about 0.3 and 0.8, and the body at 0.2 comes first.
        keys.append(1 - entry.second);
    }
    if (hits.count() > 1)
        KagPickSort(keys, hits, 1, 0, hits.count() - 1);
}

// Places a point on the nearest face under the pixel. A pixel without faces ends quietly, with no
// placementFailed call.
void KagSceneManip::placeOnSurface(int x, int y, bool flag, KagSceneViewInterface& view) {
    mFaceHits.resize(0);
    pickFaces(x, y, x, y, mPickGhosts, collectFaceHit, this, view);
    if (mFaceHits.count() == 0)
        return;
    if (mFaceHits.count() > 1)
        KagHitFaceSort(
            mFaceHits,
            [](const HitFaceData_t& a, const HitFaceData_t& b) {
                return a.depth < b.depth ? -1 : a.depth > b.depth ? 1 : 0;
            },
            0, 0, mFaceHits.count() - 1);
    const HitFaceData_t& hit = mFaceHits[0];
    // Only the nearest face counts: if it has no animation or body, the faces behind it are not
    // tried.
    if (!hit.anim || !hit.body)
        return;
    // The hit is given in body coordinates. It goes first through the body's transform within its
    // animation, then through the animation's transform into the scene, and the multiplication
    // must keep that order.
    KtCoordSystem inAnimation, toScene, t;
    hit.anim->bodyWorldTransform(inAnimation, hit.body);
    animationTransform(toScene, hit.anim);
    KtCoordSystemMultiply(t, inAnimation, toScene);
    KtPoint world;
    KtTransformPoint(world, hit.point, t);
    KtMatrix3 rotation;
    t.getRotation(rotation);
    // A direction must not be shifted, so the normal gets only the rotation part of t, while the
    // point gets the whole transform.
    KtPoint normal = hit.normal;
    normal *= rotation;
    if (mPlacementKind == 1)
        callPointPlaced(world, flag);
    else if (mPlacementKind == 2)
        callSurfacePointPlaced(world, normal, flag);
}

// Uses the rectangle from the stored press position to the latest pointer position, with ghosts
// included.
void KagSceneManip::pickRubberBand(KtDArray<KagPickAnimBody>& hits) {
    KagSceneManipView view(*this);
    pickRect(hits, true, view, float(mBkgManip.pressX), float(mBkgManip.pressY),
             float(mBkgManip.currentX), float(mBkgManip.currentY));
}

// ---- Background manipulator and rubber band --------------------------------------------------

bool KagSceneManip::isBackgroundManipulatorActive() {
    KgManipHandler* handler = manipHandler();
    return handler && handler->grabbed() == &mBkgManip;
}

void KagSceneManip::enableBackgroundManipulator(bool on) {
    KgManipHandler* handler = manipHandler();
    if (on) {
        attachManipHandler();
        // The callbacks are static functions, so the object travels as their data pointer and is
        // cast back there.
        mBkgManip.motionCallback = {rubberBandMotion, this};
        mBkgManip.release = {rubberBandRelease, this};
        if (handler && !handler->contains(&mBkgManip))
            handler->addManipulator(&mBkgManip);
        return;
    }
    if (handler && handler->contains(&mBkgManip))
        handler->removeManipulator(&mBkgManip);
    detachManipHandler();
}

// Masks are compared as whole values, so Control and Shift held together are refused. With a
// rectangle callback, a plain drag is accepted in any mode and a modified one only if
// rectangleMask has its bit; without one, the band works only in kSelectBody mode.
bool KagSceneManip::rubberBandWanted(KgBkgManip* manip, KgDrawingArea* area) const {
    if (area != const_cast<KagSceneManip*>(this)->window())
        return false;
    const int mask = manip->modifierMask;
    if (mask != 0 && mask != KgControlBit && mask != KgShiftBit)
        return false;
    if (rectangle.installed())
        return mask == 0 || (mask & rectangleMask) != 0;
    return mMode == kSelectBody;
}

int KagSceneManip::rubberBandMotion(KgBkgManip* manip, KgDrawingArea* area, int x, int y,
                                    void* data) {
    auto* self = static_cast<KagSceneManip*>(data);
    if (!self->rubberBandWanted(manip, area))
        return 0;
    self->updateRubberBand(manip->pressX, manip->pressY, x, y);
    self->requestRedraw();
    return 0;
}

// An installed rectangle callback replaces the built-in selection and also receives rectangles as
// small as a click, since the slop is tested only in rectangleSelect.
int KagSceneManip::rubberBandRelease(KgBkgManip* manip, KgDrawingArea* area, int, int, void* data) {
    auto* self = static_cast<KagSceneManip*>(data);
    if (!self->rubberBandWanted(manip, area))
        return 0;
    self->mRubberBand.hidden = true;
    const int mask = manip->modifierMask;
    if (self->rectangle.installed())
        self->callRectangle(manip->pressX, manip->pressY, manip->currentX, manip->currentY, mask);
    else
        self->rectangleSelect(manip->pressX, manip->pressY, manip->currentX, manip->currentY, mask);
    return 0;
}

void KagSceneManip::updateRubberBand(int x0, int y0, int x1, int y1) {
    // The slop matters only until the band appears. From a press at (100,100), moving to (103,98)
    // shows nothing and (104,100) shows the band, which then stays visible even if the pointer
    // returns to the press.
    if (mRubberBand.hidden) {
        if (x0 == -1)
            return;
        // Within 3 pixels of the press a drag is still a click.
        if (std::abs(x1 - x0) <= kClickSlop && std::abs(y1 - y0) <= kClickSlop)
            return;
        mRubberBand.hidden = false;
        addRubberBandToWindow();
    }
    mRubberBand.x1 = float(x0);
    mRubberBand.y1 = float(y0);
    mRubberBand.x2 = float(x1);
    mRubberBand.y2 = float(y1);
    redraw();
}

// The band is added to the window once and afterwards shown or hidden through its hidden flag; the
// mark prevents a second entry on the next drag.
void KagSceneManip::addRubberBandToWindow() {
    if (mRubberBandInWindow)
        return;
    addWindowDrawable(&mRubberBand);
    mRubberBandInWindow = true;
}

void KagSceneManip::rectangleSelect(int x0, int y0, int x1, int y1, int mask) {
    if (std::abs(x0 - x1) <= kClickSlop && std::abs(y0 - y1) <= kClickSlop) {
        // selectAt is bracketed with the GL context here, whereas the rectangle branch gets it
        // inside pickFaces. A click calls afterPick whatever it hit; a rectangle does so only when
        // the selection changed.
        beginGL();
        selectAt(mask == 0 ? 0 : mask == KgShiftBit ? 2 : 1, x0, y0);
        endGL();
        call(afterPick);
    } else {
        selectInRectangle(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1),
                          mask);
    }
    redraw();
}

// Like the selecting branch of rubberBandRelease, but the caller supplies the mask, and neither
// rubberBandWanted nor the rectangle callback is consulted.
void KagSceneManip::finishRubberBand(int mask) {
    mRubberBand.hidden = true;
    rectangleSelect(mBkgManip.pressX, mBkgManip.pressY, mBkgManip.currentX, mBkgManip.currentY,
                    mask);
}

// Corners arrive ordered from rectangleSelect. An empty rectangle with mask 0 still clears an
// existing selection and reports it, but with nothing selected before it reports nothing.
void KagSceneManip::selectInRectangle(int x0, int y0, int x1, int y1, int mask) {
    KtDArray<KagPickAnimBody> hits;
    KagSceneManipView view(*this);
    pickRect(hits, true, view, float(x0), float(y0), float(x1), float(y1));
    bool changed = false;
    if (mask == 0) {
        // The selection becomes exactly the bodies in the rectangle.
        if (hasSelection()) {
            clearSelection();
            changed = true;
        }
        for (int i = 0; i < hits.count(); ++i)
            selectBody(hits[i].anim, hits[i].body->id(), i == 0 ? 0 : 1);
        changed = changed || hits.count() > 0;
    } else {
        // Shift adds the bodies not yet selected, any other mask takes selected ones off.
        const bool adding = mask == KgShiftBit;
        for (int i = 0; i < hits.count(); ++i) {
            const int id = hits[i].body->id();
            // The same selectBody call serves adding and removing, so bodies already in the wanted
            // state must be skipped here.
            if (hits[i].anim->isSelected(id) != adding) {
                selectBody(hits[i].anim, id, 1);
                changed = true;
            }
        }
    }
    if (changed)
        call(afterPick);
}
