// Camera moves of the interactive scene: every turn, track and zoom rewrites the scene's
// placement (points are row vectors, p' = p x M) while the view configuration's look-at stays;
// the view centre, the up axis, preset orientations, framing and the projections between scene
// and window.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "scene/KagSceneManip.h"

namespace {

constexpr double kPixelsPerRadianAboutCentre = 80.0;
constexpr double kPixelsPerRadianAboutEye = 160.0;
constexpr double kOrthoZoomPerPixel = 1.02;
constexpr double kSmallestOrthoScale = 1e-4, kLargestOrthoScale = 1e4;
constexpr float kPi = 3.14159265358979f;

float radians(int pixels, bool aboutCenter) {
    return float(pixels / (aboutCenter ? kPixelsPerRadianAboutCentre : kPixelsPerRadianAboutEye));
}

// The larger of the two components by magnitude; ties take dy.
int dominant(int dx, int dy) {
    return std::abs(dy) < std::abs(dx) ? dx : dy;
}

KtPoint through(const KtPoint& p, const KtCoordSystem& m) {
    KtPoint out;
    KtTransformPoint(out, p, m);
    return out;
}

// A translation whose components are addressed by the floor's axis numbers.
KtCoordSystem axisTranslation(int axisA, float a, int axisB = -1, float b = 0) {
    float t[3] = {0, 0, 0};
    t[axisA] = a;
    if (axisB >= 0)
        t[axisB] += b;
    KtCoordSystem m;
    m.setTranslation(KtPoint(t[0], t[1], t[2]));
    return m;
}

// The identity turned about its own X (axis 0) or Y (axis 1) axis.
KtMatrix3 turnedAbout(int axis, float angle) {
    KtMatrix3 r;
    if (axis == 0)
        r.preRotateX(angle);
    else
        r.preRotateY(angle);
    return r;
}

bool finitePoint(const KtPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The scene point through the scene's placement, the current GL modelview and projection into
// window coordinates of a viewport of the given size; within the view's GL scope.
bool projectInView(KtPoint& out, KagSceneViewInterface& view, const KtPoint& p) {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    view.viewport(x0, x1, y0, y1);
    const float size[2] = {float(x1 - x0 + 1), float(y1 - y0 + 1)};
    KagScene* scene = view.scene();
    if (!scene)
        return false;
    view.beginGL();
    KtCoordSystem modelview, projection;
    KgGetModelviewMatrix(modelview.m);
    KgGetProjectionMatrix(projection.m);
    const KtPoint eye = through(through(p, scene->placement()), modelview);
    const bool ok = KagSceneManip::projectEyePoint(out, eye, projection.m, size);
    view.endGL();
    return ok;
}

} // namespace

// ---- Eye and pivot ---------------------------------------------------------------------------

void KagSceneManip::eyeTransform(KtCoordSystem& out) {
    beginGL();
    KtCoordSystem modelview;
    KgGetModelviewMatrix(modelview.m);
    endGL();
    KtCoordSystem toEye;
    KtCoordSystemMultiply(toEye, placement(), modelview);
    out.setOrthogonalInverse(toEye);
}

void KagSceneManip::eyeTransformFromConfiguration(KtCoordSystem& out) const {
    KtCoordSystem view;
    viewTransform(view);
    KtCoordSystem toEye;
    KtCoordSystemMultiply(toEye, placement(), view);
    out.setRigidInverse(toEye);
}

void KagSceneManip::setEyeTransform(const KtCoordSystem& eye) {
    KtCoordSystem view;
    viewTransform(view);
    KtCoordSystem m;
    KtCoordSystemMultiply(m, view, eye);
    KtCoordSystem p;
    p.setRigidInverse(m);
    setPlacement(p);
}

void KagSceneManip::eyePosition(KtPoint& out) {
    KtCoordSystem eye;
    eyeTransform(eye);
    out = KtPoint(eye.m[12], eye.m[13], eye.m[14]);
}

void KagSceneManip::viewCentre(KtPoint& out) const {
    out = KtPoint(mRotationAxes.center[0], mRotationAxes.center[1], mRotationAxes.center[2]);
}

void KagSceneManip::setViewCentre(const KtPoint& p) {
    mRotationAxes.center[0] = p.x;
    mRotationAxes.center[1] = p.y;
    mRotationAxes.center[2] = p.z;
}

void KagSceneManip::turnAboutPivot(bool aboutCenter, float dTilt, float dHeading, float dRoll) {
    KtPoint pivot;
    if (aboutCenter)
        viewCentre(pivot);
    else
        eyePosition(pivot);
    KtCoordSystem m = placement();
    const KtPoint q = through(pivot, m);
    m.postTranslate(KtPoint(-q.x, -q.y, -q.z));
    setPlacement(m);
    float a = 0, b = 0, c = 0;
    placementAngles(a, b, c);
    setPlacementAngles(a + dTilt, b + dHeading, c + dRoll);
    const KtPoint moved = through(pivot, placement());
    m = placement();
    m.postTranslate(q - moved);
    setPlacement(m);
}

void KagSceneManip::tiltBy(int dy, bool aboutCenter) {
    turnAboutPivot(aboutCenter, -radians(dy, aboutCenter), 0, 0);
}

void KagSceneManip::headBy(int dx, bool aboutCenter) {
    turnAboutPivot(aboutCenter, 0, radians(dx, aboutCenter), 0);
}

void KagSceneManip::rotateView(int dx, int dy, bool horizontalOnly, bool aboutCenter) {
    // A drag mostly along one axis turns about that one only.
    const int ax = std::abs(dx), ay = std::abs(dy);
    if (ay < ax && float(ay) / float(ax) < 0.25f)
        dy = 0;
    else if (ax < ay && float(ax) / float(ay) < 0.25f)
        dx = 0;
    if (!horizontalOnly)
        tiltBy(dy, aboutCenter);
    headBy(dx, aboutCenter);
}

void KagSceneManip::twistOrRoll(int dx, int dy, bool aboutCenter) {
    turnAboutPivot(aboutCenter, 0, 0, radians(dominant(dx, dy), aboutCenter));
}

// ---- Track and zoom --------------------------------------------------------------------------

void KagSceneManip::trackView(int dx, int dy) {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    viewport(x0, x1, y0, y1);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0)
        return;
    KtPoint centre;
    viewCentre(centre);
    const KtPoint c = through(centre, placement());
    beginGL();
    KtCoordSystem modelview, projection;
    KgGetModelviewMatrix(modelview.m);
    KgGetProjectionMatrix(projection.m);
    endGL();
    const KtPoint e = through(c, modelview);
    const float size[2] = {float(w), float(h)};
    KtPoint pe, px, py;
    if (!projectEyePoint(pe, e, projection.m, size) ||
        !projectEyePoint(px, e + KtPoint(1, 0, 0), projection.m, size) ||
        !projectEyePoint(py, e + KtPoint(0, 1, 0), projection.m, size))
        return;
    const double stepX = double(px.x) - double(pe.x), stepY = double(py.y) - double(pe.y);
    const float sx = float(std::fabs(1.0 / stepX)), sy = float(std::fabs(1.0 / stepY));
    // A degenerate projection gives no step rather than an infinite one.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return;
    multiplyPlacement(
        axisTranslation(mFloor.planeAxis1, float(dx) * sx, mFloor.upAxis, float(dy) * sy));
}

void KagSceneManip::zoomBy(int dx, int dy) {
    const float d = float(dominant(dx, dy));
    if (orthoMode != 0) {
        const double scaled = double(scalingFactor) * std::pow(kOrthoZoomPerPixel, double(d));
        // A scale that leaves the finite positive floats is refused; so is one that leaves the
        // range of useful scales and goes farther out than the scale was. Beyond ten thousand
        // times the framed size the depth range and the vertices reach the float range and the
        // picture turns black; below a ten-thousandth the model is less than a pixel, and a
        // run of steps that went on to the float limits took as many steps again to come back.
        const bool useful = scaled >= kSmallestOrthoScale && scaled <= kLargestOrthoScale;
        const bool closer = std::fabs(std::log(scaled)) < std::fabs(std::log(double(scalingFactor)));
        if (scaled > 0 && scaled <= double(std::numeric_limits<float>::max()) && float(scaled) > 0 &&
            (useful || closer))
            scalingFactor = float(scaled);
        applyProjection();
        return;
    }
    KtPoint eye, centre;
    eyePosition(eye);
    viewCentre(centre);
    const float distance = (eye - centre).length();
    const float step = std::max(0.25f, distance * 0.01f);
    // The step grows with the distance, so a run of steps away from the view centre (zooming
    // out, or zooming in on past it) grows without end until the placement overflows and every
    // later picture is empty. A step that would take the eye farther from the centre than half
    // the far clipping distance, where what stands about the centre starts to be cut away, and
    // farther than it was, is halved until it does not, so that a long drag in one motion event
    // still lands on the near side; so is one whose result is not finite. The eye moves along a
    // line, so a shorter step always lands nearer to where it started.
    const KtCoordSystem before = placement();
    const float farthest = std::max(distance, farClip * 0.5f);
    float move = step * d;
    for (int halvings = 0; halvings < 64 && move != 0; ++halvings, move *= 0.5f) {
        multiplyPlacement(axisTranslation(mFloor.planeAxis2, move));
        KtPoint moved;
        eyePosition(moved);
        const float after = (moved - centre).length();
        if (std::isfinite(after) && finitePoint(placement().translation()) && after <= farthest)
            return;
        setPlacement(before);
    }
}

// ---- Up axis and view centre -----------------------------------------------------------------

void KagSceneManip::setZUp() {
    setUpAxisZ();
    zup = 1;
}

void KagSceneManip::setYUp() {
    setUpAxisY();
    zup = 0;
}

void KagSceneManip::setCenterFromBody(KagAnim* anim, KagBody* body, bool& ok) {
    KtPoint p(0, 0, 0);
    ok = false;
    if (anim && body) {
        KtPoint c;
        anim->bodyCentre(c, body, ok);
        if (ok) {
            KtCoordSystem m;
            KagAnim::toAncestorTransformNow(mRoot, m, anim);
            p = through(c, m);
        }
    }
    setViewCentre(p);
}

void KagSceneManip::setCenterFromBodies(KagAnim* anim, const KtList<KagBody*>& bodies) {
    if (!anim || bodies.count() == 0)
        return;
    const int f = anim->hasMotion() ? anim->currentFrame() : 0;
    KtPoint sum(0, 0, 0);
    for (KtDLListReadCursor c(bodies); !c.atEnd(); c.next()) {
        KtPoint centre;
        anim->bodyCentreAtFrame(centre, *static_cast<KagBody* const*>(c.data()), f);
        sum += centre;
    }
    setViewCentre(sum * (1.0f / float(bodies.count())));
}

int KagSceneManip::bodyPositionsInScene(KtDArray<KtPoint>& out,
                                        const KtDArray<KagAnimBody_t>& pairs) {
    out.resize(0);
    const KagAnim* previous = nullptr;
    KtCoordSystem toScene;
    for (int i = 0; i < pairs.count(); ++i) {
        KagAnim* anim = pairs[i].anim;
        if (!anim || !pairs[i].body)
            continue;
        if (anim->hasMotion() && !anim->hasFrame(anim->currentFrame()))
            continue;
        const int f = anim->hasMotion() ? anim->currentFrame() : 0;
        KtPoint centre;
        anim->bodyCentreAtFrame(centre, pairs[i].body, f);
        if (anim != previous) {
            KagAnim::toAncestorTransform(this, toScene, anim);
            previous = anim;
        }
        out.append(through(centre, toScene));
    }
    return out.count();
}

int KagSceneManip::setCenterFromBodyList(const KtDArray<KagAnimBody_t>& pairs) {
    KtDArray<KtPoint> positions;
    const int n = bodyPositionsInScene(positions, pairs);
    if (n > 0) {
        KtPoint sum(0, 0, 0);
        for (int i = 0; i < n; ++i)
            sum += positions[i];
        setViewCentre(sum * (1.0f / float(n)));
    }
    return n;
}

bool KagSceneManip::movablePartsCentre(KtPoint& out, KagAnim* ancestor, bool skipGhosted,
                                       const std::set<KtStr>* excluded) {
    return KagAnim::movablePartsCentre(ancestor, out, skipGhosted, excluded);
}

bool KagSceneManip::setCenterFromMovableParts(KagAnim* ancestor, bool skipGhosted,
                                              const std::set<KtStr>* excluded) {
    KtPoint p(0, 0, 0);
    const bool found = movablePartsCentre(p, ancestor, skipGhosted, excluded);
    if (found)
        setViewCentre(p);
    return found;
}

// ---- Preset orientations ---------------------------------------------------------------------

void KagSceneManip::setViewOrientation(const KtMatrix3& r, bool aboutCenter) {
    KtPoint pivot;
    if (aboutCenter)
        viewCentre(pivot);
    else
        eyePosition(pivot);
    const KtPoint q = through(pivot, placement());
    const int order[3] = {3, 1, 2};
    float angles[3] = {0, 0, 0};
    KtMatrix3ToEuler(angles, order, r);
    setPlacementAngles(angles[0], angles[1], angles[2]);
    const KtPoint moved = through(pivot, placement());
    KtCoordSystem m = placement();
    m.postTranslate(q - moved);
    setPlacement(m);
}

void KagSceneManip::viewAboutXPlus90(bool aboutCenter) {
    setViewOrientation(turnedAbout(0, kPi / 2), aboutCenter);
}

void KagSceneManip::viewAboutXMinus90(bool aboutCenter) {
    setViewOrientation(turnedAbout(0, -kPi / 2), aboutCenter);
}

void KagSceneManip::viewIdentity(bool aboutCenter) {
    setViewOrientation(KtMatrix3(), aboutCenter);
}

void KagSceneManip::viewAboutY180(bool aboutCenter) {
    setViewOrientation(turnedAbout(1, kPi), aboutCenter);
}

void KagSceneManip::viewAboutYPlus90(bool aboutCenter) {
    setViewOrientation(turnedAbout(1, kPi / 2), aboutCenter);
}

void KagSceneManip::viewAboutYMinus90(bool aboutCenter) {
    setViewOrientation(turnedAbout(1, -kPi / 2), aboutCenter);
}

// ---- Framing ---------------------------------------------------------------------------------

void KagSceneManip::framePoints(const KtArray<KtPoint>& pts, bool recenter) {
    if (pts.count() == 0)
        return;
    const bool ortho = orthoMode != 0;
    KtPoint centre;
    if (recenter || ortho) {
        KtPoint lo = pts[0], hi = pts[0];
        for (int i = 1; i < pts.count(); ++i) {
            lo = KtPoint(std::min(lo.x, pts[i].x), std::min(lo.y, pts[i].y),
                         std::min(lo.z, pts[i].z));
            hi = KtPoint(std::max(hi.x, pts[i].x), std::max(hi.y, pts[i].y),
                         std::max(hi.z, pts[i].z));
        }
        centre = (lo + hi) * 0.5f;
        if (recenter) {
            setViewCentre(centre);
            centerOn(centre);
        }
    }
    beginGL();
    KtCoordSystem projection, view;
    KgGetProjectionMatrix(projection.m);
    KgGetModelviewMatrix(view.m);
    endGL();
    const float* P = projection.m;
    if (!ortho) {
        KtCoordSystem mv;
        KtCoordSystemMultiply(mv, placement(), view);
        float e = std::numeric_limits<float>::infinity();
        for (int i = 0; i < pts.count(); ++i) {
            const KtPoint q = through(pts[i], mv);
            const float cx = q.x * P[0] + q.y * P[4] + P[12];
            const float cy = q.x * P[1] + q.y * P[5] + P[13];
            const float cw = q.x * P[3] + q.y * P[7] + P[15];
            // The depth at which the point meets each side plane of the frustum.
            const float left = (cx + cw) / (-P[11] - P[8]);
            const float right = (cx - cw) / (P[11] - P[8]);
            const float bottom = (cy + cw) / (-P[11] - P[9]);
            const float top = (cy - cw) / (P[11] - P[9]);
            const float limit = std::min({left, right, bottom, top, -nearClip});
            e = std::min(e, limit - q.z);
        }
        if (!std::isfinite(e))
            return;
        mv.m[14] += e;
        KtCoordSystem inverseView;
        inverseView.setInverse(view);
        KtCoordSystem p;
        KtCoordSystemMultiply(p, mv, inverseView);
        setPlacement(p);
        return;
    }
    // Orthographic: the box centre goes to the view origin, then the scale grows or shrinks
    // until the farthest point lies on the edge of the view. The scaling factor multiplies the
    // linear part of the projection only.
    KtCoordSystem p = placement();
    KtMatrix3 rotation;
    p.getRotation(rotation);
    KtPoint turned = centre;
    turned *= rotation;
    p.setTranslation(KtPoint(-turned.x, -turned.y, -turned.z));
    setPlacement(p);
    KtCoordSystem mv;
    KtCoordSystemMultiply(mv, p, view);
    double factor = std::numeric_limits<double>::infinity();
    auto fit = [&factor](double linear, double offset) {
        if (linear > 0)
            factor = std::min(factor, (1.0 - offset) / linear);
        else if (linear < 0)
            factor = std::min(factor, (-1.0 - offset) / linear);
    };
    for (int i = 0; i < pts.count(); ++i) {
        const KtPoint q = through(pts[i], mv);
        fit(double(q.x) * P[0] + double(q.y) * P[4] + double(q.z) * P[8], P[12]);
        fit(double(q.x) * P[1] + double(q.y) * P[5] + double(q.z) * P[9], P[13]);
    }
    const double scaled = double(scalingFactor) * factor;
    if (std::isfinite(scaled) && scaled > 0 && float(scaled) > 0)
        scalingFactor = float(scaled);
    applyProjection();
}

void KagSceneManip::framePointsIfAny(const KtArray<KtPoint>& pts, bool recenter) {
    if (pts.count() > 0)
        framePoints(pts, recenter);
}

void KagSceneManip::frameBodies(const KtDArray<KagAnimBody_t>& pairs, bool recenter) {
    KtArray<KtPoint> corners;
    (mRoot ? mRoot : this)->bodyBoxCornersNow(corners, pairs);
    if (corners.count() > 0)
        framePoints(corners, recenter);
}

void KagSceneManip::frameBodyList(const KtList<KagAnimBody_t>& pairs, bool recenter) {
    KtDArray<KagAnimBody_t> array;
    for (KtDLListReadCursor c(pairs); !c.atEnd(); c.next())
        array.append(*static_cast<const KagAnimBody_t*>(c.data()));
    frameBodies(array, recenter);
}

// ---- Projections -----------------------------------------------------------------------------

bool KagSceneManip::projectEyePoint(KtPoint& out, const KtPoint& e, const float P[16],
                                    const float size[2]) {
    const float cx = e.x * P[0] + e.y * P[4] + e.z * P[8] + P[12];
    const float cy = e.x * P[1] + e.y * P[5] + e.z * P[9] + P[13];
    const float cz = e.x * P[2] + e.y * P[6] + e.z * P[10] + P[14];
    const float cw = e.x * P[3] + e.y * P[7] + e.z * P[11] + P[15];
    if (cw == 0)
        return false;
    out.x = (cx / cw + 1) * size[0] * 0.5f;
    out.y = (cy / cw + 1) * size[1] * 0.5f;
    out.z = cz / cw;
    return true;
}

void KagSceneManip::windowPosition(float& wx, float& wy, const KtPoint& p) {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    viewport(x0, x1, y0, y1);
    if (x1 < x0 || y1 < y0)
        return;
    beginGL();
    KtCoordSystem toClip;
    sceneToClip(toClip);
    endGL();
    const float v[4] = {p.x, p.y, p.z, 1};
    float clip[4];
    KtTransformHomogen(clip, v, toClip);
    if (clip[3] == 0)
        return;
    wx = float((double(clip[0]) / clip[3] + 1) * 0.5 * (x1 - x0 + 1) - 0.5 + x0);
    wy = float((double(clip[1]) / clip[3] + 1) * 0.5 * (y1 - y0 + 1) - 0.5 + y0);
}

bool KagSceneManip::rayThroughPixel(KtPoint& nearP, KtPoint& farP, int x, int y,
                                    KagSceneViewInterface& view) {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    view.viewport(x0, x1, y0, y1);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0)
        return false;
    const float ndcX = float(((x - x0) + 0.5) * 2 / w - 1);
    const float ndcY = float(((y - y0) + 0.5) * 2 / h - 1);
    view.beginGL();
    windowRay(ndcX, ndcY, nearP, farP);
    view.endGL();
    return finitePoint(nearP) && finitePoint(farP);
}

bool KagSceneManip::projectThroughView(KtPoint& out, KagSceneViewInterface& view,
                                       const KtPoint& p) {
    return projectInView(out, view, p);
}

bool KagSceneManip::projectThroughDrawingArea(KtPoint& out, KgDrawingArea& area, KagScene* scene,
                                              const KtPoint& p) {
    DrawingAreaSceneView view(area, scene);
    return projectInView(out, view, p);
}
