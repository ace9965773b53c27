/*
 * Turns mouse and key events into view changes, picks and placements. buttonPress, pointerMotion
 * and buttonRelease turn y upward, pick a slot by button and modifiers, and keep the button flags
 * and last pointer position from which a drag's dx and dy come. Without Alt or Control, the left
 * button acts by mMode; with mAltViewManip set, Alt and the held buttons select tumble, track or
 * zoom, and the begin and end methods switch the feedback. Slots run after the event's own button
 * flag has changed, so the flags they read are the state after the event.
 */
#include "scene/KagSceneManip.h"

// The interactive scene's state, mode table and the dispatch of presses, drags, releases and
// modifier keys to the slots that handle them.

namespace {

constexpr int kAlt = KgAltBit, kControl = KgControlBit, kShift = KgShiftBit;

// For several bits this is true when one of them is set: has(mask, KgButton1Bit | KgButton3Bit)
// asks for either button.
bool has(int mask, int bit) {
    return (mask & bit) != 0;
}
// Exactly the one of Alt, Control and Shift; the buttons do not count.
bool alone(int mask, int bit) {
    // With Alt and Shift both held, neither alone(mask, kAlt) nor alone(mask, kShift) is true,
    // since the masked value holds two bits.
    return (mask & (kAlt | kControl | kShift)) == bit;
}
bool noModifier(int mask) {
    return (mask & (kAlt | kControl | kShift)) == 0;
}

} // namespace

// Static, so one last pointer position serves every scene. kUnset means there is no earlier point
// to measure from.
int KagSceneManip::lastX = KagSceneManip::kUnset;
int KagSceneManip::lastY = KagSceneManip::kUnset;

KagSceneManip::KagSceneManip() : KagSceneManipCallbacks<KagSceneManip>(this) {
    setSize(144, 144, 3600);
    setCenter(0, 0, 0);
    orthoMode = 0;
    registerMouseModes();
    mMarkerBuilder.name = "Marker Builder";
    mRubberBand.hidden = true;
    mRotationAxes.hidden = true;
}

KagSceneManip::~KagSceneManip() {
    // The decorations are members: no animation may keep them once the scene goes.
    if (mRotationAxes.anim)
        mRotationAxes.anim->removeDrawable(&mRotationAxes);
    if (mMarkerBuilder.anim)
        mMarkerBuilder.anim->removeDrawable(&mMarkerBuilder);
}

// ---- Modes -----------------------------------------------------------------------------------

void KagSceneManip::setMouseMode(int mode, bool notify) {
    if (mode == mMode)
        return;
    // Stored before the callback runs, so the callback finds the new mode in place. The id is not
    // looked up in mModes, so a mode can be set without being in the table.
    mMode = mode;
    if (notify)
        call(modeChanged);
}

void KagSceneManip::registerMouseModes() {
    // The placement modes are not entered here, so modeName gives an empty string for them unless
    // addMouseMode adds them.
    addMouseMode("Tumble", kTumble);
    addMouseMode("Track", kTrack);
    addMouseMode("Twist", kTwist);
    addMouseMode("PanTilt", kPanTilt);
    addMouseMode("Roll", kRoll);
    addMouseMode("Zoom", kZoom);
    addMouseMode("NoMode", kNoMode);
    addMouseMode("SelectBody", kSelectBody);
}

int KagSceneManip::addMouseMode(const KtStr& name, int id) {
    // An id of -1 asks for a generated one. Other ids are not checked against the table; if one is
    // entered twice, modeName returns the first name.
    if (id == -1)
        id = nextFreeModeId();
    MouseButtonMode mode;
    mode.id = id;
    mode.name = name;
    mModes.append(mode);
    return id;
}

int KagSceneManip::nextFreeModeId() const {
    if (mModes.count() == 0)
        return 1000;
    // Starting at 999 keeps generated ids at 1000 or above: a table whose largest id is 20 gives
    // 1000, one that holds 1004 gives 1005.
    int largest = 999;
    for (int i = 0; i < mModes.count(); ++i)
        if (mModes[i].id > largest)
            largest = mModes[i].id;
    return largest + 1;
}

KtStr KagSceneManip::modeName(int id) const {
    for (int i = 0; i < mModes.count(); ++i)
        if (mModes[i].id == id)
            return mModes[i].name;
    return KtStr("");
}

// ---- Redraws and GL --------------------------------------------------------------------------

void KagSceneManip::requestRedraw() {
    // A false result from callBeforeRedraw cancels the redraw.
    if (!callBeforeRedraw())
        return;
    redraw();
}

void KagSceneManip::prepareGL() {
    beginGL();
    contextReady();
    endGL();
}

void KagSceneManip::showRotationAxes() {
    KagAnim* root = mRoot ? mRoot : this;
    // The axes belong to one animation at a time. If the root has changed since they were last
    // shown, they leave the old one before joining the new one, so they are not drawn twice.
    if (mRotationAxes.anim != root) {
        if (mRotationAxes.anim)
            mRotationAxes.anim->removeDrawable(&mRotationAxes);
        root->addDrawable(&mRotationAxes);
    }
    mRotationAxes.hidden = false;
}

void KagSceneManip::cameraPressOrRedraw() {
    // An installed callback takes the place of the redraw, so axes just shown then wait for a
    // redraw from elsewhere.
    if (cameraPress.installed())
        call(cameraPress);
    else
        requestRedraw();
}

void KagSceneManip::cameraReleaseOrRedraw() {
    if (cameraRelease.installed())
        call(cameraRelease);
    else
        requestRedraw();
}

// ---- Input -----------------------------------------------------------------------------------

int KagSceneManip::glY(int y) {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    viewport(x0, x1, y0, y1);
    // Window y counts down from the top and GL y counts up from the bottom: in a viewport 400
    // high, y = 100 becomes 300.
    return (y1 - y0) - y;
}

void KagSceneManip::deltas(int x, int yGl, int& dx, int& dy) const {
    // Without a last position the delta is 0, so the first event of a drag cannot make the view
    // jump. Otherwise a move from 50 to 58 gives 8.
    dx = lastX == kUnset ? 0 : x - lastX;
    dy = lastY == kUnset ? 0 : yGl - lastY;
}

void KagSceneManip::buttonPress(int button, int mask, int x, int y) {
    // Takes button 3 from the mask, so a flag left over from a release that never arrived goes at
    // the next press. Buttons 1 and 2 keep their own flags.
    mButton3Down = has(mask, KgButton3Bit);
    const int yg = glY(y);
    const bool alt = has(mask, kAlt), control = has(mask, kControl), shift = has(mask, kShift);
    switch (button) {
    case 1:
        mButton1Down = true;
        if (!alt && !control) {
            if (shift)
                shiftLeftPress(x, yg);
            else
                pressInMode(x, yg);
        } else if (alt && !control) {
            if (shift)
                altShiftLeftPress(x, yg);
            else
                altLeftPress(x, yg);
        } else if (alone(mask, kControl)) {
            beginPlacement(x, yg);
        }
        setPressPosition(x, yg);
        break;
    case 2:
        mButton2Down = true;
        // Outside the alternative scheme a middle press on top of another button only sets its
        // flag. In that scheme it must go on, because altMiddlePress turns held buttons into
        // chords.
        if (!mAltViewManip && has(mask, KgButton1Bit | KgButton3Bit))
            break;
        if (!alt && !control) {
            if (shift)
                shiftMiddlePress(x, yg);
            else
                middlePress(x, yg);
        } else if (alone(mask, kAlt)) {
            altMiddlePress(x, yg);
        } else if (alone(mask, kControl)) {
            controlMiddlePress(x, yg);
        }
        break;
    case 3:
        mButton3Down = true;
        if (alone(mask, kAlt))
            altRightPress(x, yg);
        break;
    default:
        break;
    }
    // The press point becomes the start from which the first drag is measured.
    lastX = x;
    lastY = yg;
}

void KagSceneManip::pointerMotion(int mask, int x, int y) {
    const int yg = glY(y);
    int dx = 0, dy = 0;
    deltas(x, yg, dx, dy);
    const bool b1 = mButton1Down, b2 = mButton2Down, b3 = mButton3Down;
    const bool alt = has(mask, kAlt), control = has(mask, kControl), shift = has(mask, kShift);
    // The mask picks the leading button, left before middle before right, while the flags tell
    // which others are held with it. Most drags need their button to be the only one down.
    if (has(mask, KgButton1Bit)) {
        // Alt with left and right held moves nothing, but the position is still stored below, so a
        // later drag does not catch up on that distance.
        if (alt && !control) {
            if (shift) {
                if (!b2 && !b3)
                    altShiftLeftDrag(x, yg, dx, dy);
            } else if (b3) {
            } else if (b2) {
                altLeftMiddleDrag(x, yg, dx, dy);
            } else {
                altLeftDrag(x, yg, dx, dy);
            }
        } else if (alone(mask, kControl)) {
            if (!b2 && !b3)
                controlLeftDrag(x, yg, dx, dy);
        } else if (alone(mask, kShift)) {
            if (!b2 && !b3)
                shiftLeftDrag(x, yg, dx, dy);
        } else if (noModifier(mask)) {
            // Alt may have hidden the axes in the middle of a drag; a plain drag in Tumble or
            // Twist brings them back.
            if (!mAltViewManip && mCameraEnabled && (mMode == kTumble || mMode == kTwist) &&
                mRotationAxes.hidden)
                showRotationAxes();
            if (!b2 && !b3)
                dragInMode(x, yg, dx, dy);
        }
    } else if (has(mask, KgButton2Bit)) {
        if (!b1 && !b3) {
            if (noModifier(mask))
                middleDragSelf(x, yg, dx, dy);
            else if (alone(mask, kAlt))
                altMiddleDrag(x, yg, dx, dy);
        }
    } else if (has(mask, KgButton3Bit)) {
        if (!b1 && !b2 && alone(mask, kAlt))
            altRightDrag(x, yg, dx, dy);
    }
    lastX = x;
    lastY = yg;
}

void KagSceneManip::buttonRelease(int button, int mask, int x, int y) {
    const int yg = glY(y);
    int dx = 0, dy = 0;
    deltas(x, yg, dx, dy);
    const bool alt = has(mask, kAlt), control = has(mask, kControl), shift = has(mask, kShift);
    switch (button) {
    case 1:
        // A release whose press was not seen here is dropped, and the last position stays as it
        // is.
        if (!mButton1Down)
            return;
        // Cleared before the slots run, so they see only the buttons still held. When left leaves
        // a left and middle chord, altLeftRelease finds just button 2 and goes from zoom to track.
        mButton1Down = false;
        if (!alt && !control) {
            if (shift)
                shiftLeftRelease(x, yg, dx, dy);
            else if (mCameraEnabled)
                releaseInMode(x, yg, dx, dy);
        } else if (alt && !control) {
            if (shift)
                altShiftLeftRelease(x, yg, dx, dy);
            else
                altLeftRelease(x, yg, dx, dy);
        } else if (alone(mask, kControl)) {
            controlLeftRelease(x, yg, dx, dy);
        } else if (control && shift && !alt) {
            controlShiftLeftRelease(x, yg, dx, dy);
        }
        // Cleared last, so the slots above run while the press position is still set.
        clearPressPosition();
        break;
    case 2:
        if (!mButton2Down)
            return;
        mButton2Down = false;
        if (alone(mask, kControl)) {
            if (mMiddleClickModifiers && mMiddleClickSelect)
                controlMiddleClick(x, yg);
        } else if (alone(mask, kShift)) {
            if (mMiddleClickModifiers && mMiddleClickSelect)
                shiftMiddleClick(x, yg);
        } else if (alone(mask, kAlt)) {
            altMiddleRelease(x, yg, dx, dy);
        } else if (!has(mask, KgButton1Bit | KgButton3Bit | kAlt | kControl | kShift)) {
            // A middle release counts as a plain click only with no modifier and no other button
            // in the mask.
            middleClick(x, yg);
        }
        middleReleaseHook(x, yg, dx, dy);
        break;
    case 3:
        mButton3Down = false;
        if (alone(mask, kAlt))
            altRightRelease(x, yg, dx, dy);
        rightReleaseHook(x, yg, dx, dy);
        break;
    case 4:
    case 5:
        // Buttons 4 and 5 act on release only, as buttonPress ignores them, so one press and
        // release zooms once. The steps are 10 plain, 40 with Shift and 4 with Control; a held
        // middle button blocks them.
        if (mButton2Down)
            break;
        if (!alt && !control) {
            if (button == 4)
                shift ? zoomInCoarseStep() : zoomInStep();
            else
                shift ? zoomOutCoarseStep() : zoomOutStep();
        } else if (alone(mask, kControl)) {
            if (button == 4)
                zoomInFineStep();
            else
                zoomOutFineStep();
        }
        break;
    default:
        break;
    }
    // The position is forgotten only when the last button is up, so a drag goes on unbroken when
    // one button of a chord is released.
    if (!mButton1Down && !mButton2Down && !mButton3Down) {
        lastX = kUnset;
        lastY = kUnset;
    }
}

// ---- Mode press, drag and release ----------------------------------------------------------

void KagSceneManip::pressInMode(int x, int y) {
    if (!mCameraEnabled)
        return;
    switch (mMode) {
    case kTrack:
    case kPanTilt:
    case kRoll:
    case kZoom:
        call(cameraPress);
        break;
    case kTumble:
    case kTwist:
        showRotationAxes();
        cameraPressOrRedraw();
        break;
    case kTwoRayPlacement:
        // The builder starts only if someone will receive the placed point and no earlier
        // placement is running. The flag marks this press as spent on starting it.
        if (pointPlaced.installed() && mMarkerBuilder.idle) {
            beginMarkerBuilder(x, y);
            mMarkerBuilder.pressUsed = true;
        }
        break;
    default:
        break;
    }
}

void KagSceneManip::dragInMode(int, int, int dx, int dy) {
    if (!mCameraEnabled)
        return;
    switch (mMode) {
    // Tumble and PanTilt share rotateView and differ only in its last argument, as Twist and Roll
    // do in twistOrRoll.
    case kTumble:
        rotateView(dx, dy, false, true);
        break;
    case kTrack:
        trackView(dx, dy);
        break;
    case kTwist:
        twistOrRoll(dx, dy, true);
        break;
    case kPanTilt:
        rotateView(dx, dy, false, false);
        break;
    case kRoll:
        twistOrRoll(dx, dy, false);
        break;
    case kZoom:
        zoomBy(dx, dy);
        break;
    default:
        // Modes without a drag return here, so moving the pointer in them asks for no redraw.
        return;
    }
    requestRedraw();
}

void KagSceneManip::releaseInMode(int x, int y, int, int) {
    // The camera switch is not tested here: buttonRelease does that before calling, so with the
    // camera disabled a plain release does not reach placementRelease either.
    switch (mMode) {
    case kTrack:
    case kPanTilt:
    case kRoll:
    case kZoom:
        call(cameraRelease);
        break;
    case kTumble:
    case kTwist:
        hideRotationAxes();
        cameraReleaseOrRedraw();
        break;
    case kTwoRayPlacement:
    case kSurfacePlacement:
    case kSurfacePlacementAlt:
        placementRelease(x, y, false);
        break;
    default:
        break;
    }
}

void KagSceneManip::shiftLeftRelease(int x, int y, int, int) {
    // Relies on the placement modes being neighbours in the enum: a mode inserted between these
    // two would be taken for a placement.
    if (mMode >= kTwoRayPlacement && mMode <= kSurfacePlacementAlt)
        placementRelease(x, y, true);
}

// ---- Alt presses, drags and releases ---------------------------------------------------------

void KagSceneManip::altLeftPress(int, int) {
    const bool b2 = mButton2Down, b3 = mButton3Down;
    if (!mAltViewManip) {
        if (mCameraEnabled)
            call(cameraPress);
        return;
    }
    // The buttons already held decide: left on top of middle makes the zoom chord, left by itself
    // a tumble.
    if (b2 && !b3)
        beginZoom();
    else if (!b2 && b3)
        endZoom();
    else if (!b2 && !b3)
        beginTumble();
}

void KagSceneManip::altShiftLeftPress(int, int) {
    if (mAltViewManip && !mButton2Down && !mButton3Down)
        beginTumble();
}

void KagSceneManip::altMiddlePress(int, int) {
    if (!mAltViewManip)
        return;
    const bool b1 = mButton1Down, b3 = mButton3Down;
    // Adding middle to left turns the tumble into a zoom, so the axes go first.
    if (b1 && !b3) {
        endTumble();
        beginZoom();
    } else if (!b1 && b3) {
        endZoom();
    } else if (!b1 && !b3) {
        beginTrack();
    }
}

void KagSceneManip::altRightPress(int, int) {
    if (!mAltViewManip) {
        beginZoom();
        return;
    }
    // Buttons 1 and 2 show what this press interrupts: a tumble under left, a track under middle.
    // With neither held, right by itself zooms.
    const bool b1 = mButton1Down, b2 = mButton2Down;
    if (b1 && b2)
        endZoom();
    else if (b1)
        endTumble();
    else if (b2)
        endTrack();
    else
        beginZoom();
}

void KagSceneManip::altLeftDrag(int, int, int dx, int dy) {
    // Alt and left tumble in the alternative scheme but zoom in the other one, where the axes
    // would have no meaning and are hidden.
    if (mAltViewManip) {
        if (mButton2Down || mButton3Down)
            return;
        rotateView(dx, dy, false, true);
    } else {
        hideRotationAxes();
        zoomBy(dx, dy);
    }
    requestRedraw();
}

void KagSceneManip::altShiftLeftDrag(int, int, int dx, int dy) {
    if (!mAltViewManip || mButton2Down || mButton3Down)
        return;
    rotateView(dx, dy, true, true);
    requestRedraw();
}

void KagSceneManip::altMiddleDrag(int, int, int dx, int dy) {
    if (!mAltViewManip || mButton1Down || mButton3Down)
        return;
    trackView(dx, dy);
    requestRedraw();
}

void KagSceneManip::altLeftMiddleDrag(int, int, int dx, int dy) {
    if (!mAltViewManip || mButton3Down)
        return;
    zoomBy(dx, dy);
    requestRedraw();
}

void KagSceneManip::altRightDrag(int, int, int dx, int dy) {
    if (mButton1Down || mButton2Down)
        return;
    if (!mAltViewManip)
        hideRotationAxes();
    zoomBy(dx, dy);
    requestRedraw();
}

void KagSceneManip::altLeftRelease(int, int, int, int) {
    const bool b2 = mButton2Down, b3 = mButton3Down;
    if (!mAltViewManip) {
        if (!mCameraEnabled)
            return;
        // For axes already visible, this only moves them to the current root.
        if (!mRotationAxes.hidden && (mMode == kTumble || mMode == kTwist))
            showRotationAxes();
        call(cameraRelease);
        return;
    }
    if (b2 && b3) {
    } else if (b2) {
        // Middle is still held, so the zoom chord becomes a track; with right left over instead,
        // the view goes on zooming.
        endZoom();
        beginTrack();
    } else if (b3) {
        beginZoom();
    } else {
        endTumble();
    }
    requestRedraw();
}

void KagSceneManip::altShiftLeftRelease(int, int, int, int) {
    if (!mAltViewManip)
        return;
    if (!mButton2Down && !mButton3Down)
        endTumble();
    requestRedraw();
}

void KagSceneManip::altMiddleRelease(int, int, int, int) {
    if (!mAltViewManip)
        return;
    const bool b1 = mButton1Down, b3 = mButton3Down;
    // With left still held, endZoom itself leads back to a tumble.
    if (b1 && !b3)
        endZoom();
    else if (!b1 && b3)
        beginZoom();
    else if (!b1 && !b3)
        endTrack();
    requestRedraw();
}

void KagSceneManip::altRightRelease(int, int, int, int) {
    const bool b1 = mButton1Down, b2 = mButton2Down;
    if (!mAltViewManip) {
        if (mCameraEnabled) {
            if (!mRotationAxes.hidden && (mMode == kTumble || mMode == kTwist))
                showRotationAxes();
            call(cameraRelease);
        }
        endZoom();
        return;
    }
    // Button 3's flag is already cleared, so endZoom gets past its own test here. A single button
    // still held resumes its own view: left the tumble, middle the track.
    if (b1 && b2)
        endZoom();
    else if (b1)
        beginTumble();
    else if (b2)
        beginTrack();
    else
        endZoom();
}

// ---- Click selection -------------------------------------------------------------------------

void KagSceneManip::clickSelect(int x, int y) {
    if (!mMiddleClickSelect)
        return;
    call(beforePick);
    // The pick runs between beginGL and endGL, with both callbacks outside that pair. Mode 0 is
    // the plain click; Control passes 1 and Shift 2.
    beginGL();
    selectAt(0, x, y);
    endGL();
    call(afterPick);
    requestRedraw();
}

void KagSceneManip::shiftMiddleClick(int x, int y) {
    if (!mMiddleClickModifiers || !mMiddleClickSelect)
        return;
    call(beforePick);
    beginGL();
    selectAt(2, x, y);
    endGL();
    call(afterPick);
    requestRedraw();
}

void KagSceneManip::controlMiddleClick(int x, int y) {
    if (!mMiddleClickModifiers || !mMiddleClickSelect)
        return;
    call(beforePick);
    beginGL();
    selectAt(1, x, y);
    endGL();
    call(afterPick);
    requestRedraw();
}

void KagSceneManip::selectAt(int mode, int x, int y) {
    KagSceneManipView view(*this);
    // The class name is needed: this class's own two-argument clickSelect hides the inherited one.
    KagScene::clickSelect(mode, view, float(x), float(y));
}

// ---- Wheel steps -----------------------------------------------------------------------------

void KagSceneManip::zoomInStep() {
    // Wheel steps pass a fixed dx as if dragged, positive for in and negative for out. They call
    // redraw directly, so callBeforeRedraw is not asked.
    zoomBy(10, 0);
    redraw();
}
void KagSceneManip::zoomInFineStep() {
    zoomBy(4, 0);
    redraw();
}
void KagSceneManip::zoomInCoarseStep() {
    zoomBy(40, 0);
    redraw();
}
void KagSceneManip::zoomOutStep() {
    zoomBy(-10, 0);
    redraw();
}
void KagSceneManip::zoomOutFineStep() {
    zoomBy(-4, 0);
    redraw();
}
void KagSceneManip::zoomOutCoarseStep() {
    zoomBy(-40, 0);
    redraw();
}

// ---- Feedback of the alternative scheme ------------------------------------------------------

void KagSceneManip::beginTumble() {
    if (!mAltViewManip)
        return;
    showRotationAxes();
    requestRedraw();
}

void KagSceneManip::endTumble() {
    // Hidden axes mean that no tumble is shown, so a repeated call costs no redraw.
    if (!mAltViewManip || mRotationAxes.hidden)
        return;
    hideRotationAxes();
    requestRedraw();
}

void KagSceneManip::beginZoom() {
    // Hides the axes without asking for a redraw; the next zoom drag does that.
    if (mAltViewManip)
        hideRotationAxes();
}

void KagSceneManip::endZoom() {
    // While button 3 is down this does nothing. Otherwise the view falls back to what the held
    // buttons mean, left before middle: a tumble if button 1 is down, a track if only button 2 is.
    if (!mAltViewManip || mButton3Down)
        return;
    if (mButton1Down)
        beginTumble();
    else if (mButton2Down)
        beginTrack();
}

// ---- Modifier keys ---------------------------------------------------------------------------

void KagSceneManip::keyPress(int key, int mask) {
    // Keys are ignored until GL is ready, since several branches below redraw.
    if (!isGLReady())
        return;
    const bool b1 = mButton1Down, b2 = mButton2Down, b3 = mButton3Down;
    switch (key) {
    case 1:
    case 2:
        if (!mAltViewManip) {
            callAltKey(true);
            // Alt turns a running left drag into a zoom, so the axes disappear at once and not at
            // the next movement.
            if (b1 && !b2 && !b3 && !mRotationAxes.hidden) {
                hideRotationAxes();
                redraw();
            }
        } else if ((b1 && b2 && !b3) || (b3 && !b1 && !b2)) {
            // Alt can come after the buttons. The view then starts as if Alt had been first: left
            // and middle or right alone zoom, left tumbles, middle tracks.
            beginZoom();
        } else if (b1 && !b2 && !b3) {
            beginTumble();
        } else if (b2 && !b1 && !b3) {
            beginTrack();
        }
        break;
    case 5:
    case 6:
        if (mAltViewManip && has(mask, kAlt) && b1 && !b2 && !b3)
            beginTumble();
        break;
    case 3:
    case 4:
        // Not reported during a left drag, while keyRelease reports every release, so a listener
        // can get a release without a press.
        if (!b1)
            callControlKey(true);
        break;
    default:
        break;
    }
}

void KagSceneManip::keyRelease(int key, int) {
    const bool b1 = mButton1Down, b2 = mButton2Down, b3 = mButton3Down;
    switch (key) {
    case 1:
    case 2:
        if (!mAltViewManip) {
            callAltKey(false);
            if (b1 && (mMode == kTumble || mMode == kTwist)) {
                // Without Alt the left drag belongs to the mode again, so the axes return, unless
                // the camera is disabled.
                if (mRotationAxes.hidden && mCameraEnabled) {
                    showRotationAxes();
                    redraw();
                }
            } else if (b3) {
                endZoom();
            }
        } else if (b1 && !b2 && !b3) {
            endTumble();
        } else if (b1 && b2 && !b3) {
            // The order matters: with left down, endZoom starts a tumble and shows the axes, and
            // endTumble then hides them again. The other way round, they would stay visible after
            // Alt is gone.
            endZoom();
            endTumble();
        } else if (b2 && !b1 && !b3) {
            endTrack();
        } else if (b3 && !b1 && !b2) {
            endZoom();
        }
        break;
    case 3:
    case 4:
        callControlKey(false);
        break;
    default:
        break;
    }
}
