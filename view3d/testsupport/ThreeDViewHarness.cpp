/*
 * Loads generated problems into a model and drives a real 3D view window so that tests can click
 * in it and read its picture. A test loads a problem, shows a view with buildAndShow(), aims at a
 * body, places a point there with pointer events and checks colours in a ScenePicture. Scene and
 * picture coordinates count y from the bottom while X pointer events count it from the top, so the
 * clicks are flipped on the way. Errors are told apart by a mark on the shared default message
 * list.
 */
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecFileSet.h"
#include "gl/KgLRect.h"
#include "probdata/KhProbSpec.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagTransformHooks.h"
#include "scene/KagVertex.h"
#include "toolkit/KtMessageList.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "widgets/testsupport/KwTestApp.h"

namespace view3dtest {

bool loadProblem(const std::string& pspPath, ProbSpecModel& model) {
    // The static initialiser runs once per process, so the transform hooks are in place before the
    // first model is integrated and are not installed again by later loads.
    static bool hooks = (KagInstallTransformHooks(), true);
    (void)hooks;
    // Messages already on the list stay there and do not count: each later test asks about errors
    // added since this mark. Every stage is tested before the next one works on its result.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhProbSpec spec;
    spec.readFile(pspPath.c_str(), &KtDefaultMessageList);
    if (KtDefaultMessageList.errorSince(mark))
        return false;
    ProbSpecFileSet set;
    set.loadFiles(spec);
    if (KtDefaultMessageList.errorSince(mark))
        return false;
    model.integrate(set, AppOptions::instance());
    return !KtDefaultMessageList.errorSince(mark);
}

// The result is never null. A missing scratch directory, a failed write and a failed load all come
// back with ok still false, so callers have to test ok before they use the model.
std::unique_ptr<LoadedProblem> loadFixture(editortest::FixtureSize size) {
    auto loaded = std::make_unique<LoadedProblem>();
    if (loaded->dir.path().empty())
        return loaded;
    if (!editortest::writeFixtureProblem(size, loaded->dir.path(), "problem", &loaded->psp))
        return loaded;
    loaded->ok = loadProblem(loaded->psp, loaded->model);
    return loaded;
}

std::vector<TempMarker*> markersOf(const ProbSpecModel& model) {
    std::vector<TempMarker*> out;
    ForEachMarker(model.markers(), [&](TempMarker* m) { out.push_back(m); });
    return out;
}

void setResource(const char* name, const char* value) {
    Display* display = kwtest::display();
    XrmDatabase db = XrmGetDatabase(display);
    const std::string full = std::string("Vandra.") + name;
    // The call creates a database when it is given a null one and stores the new pointer in db.
    // That is why db is handed back to the display afterwards.
    XrmPutStringResource(&db, full.c_str(), value);
    XrmSetDatabase(display, db);
}

bool buildAndShow(MotifThreeDView& view) {
    view.buildWindow(kwtest::topLevel(), "sceneInfo");
    view.show();
    // The GL context becomes ready through events, so the loop has to run before anything is
    // drawn. On a timeout the built window is left for the caller to destroy.
    if (!kgwtest::runUntil([&view] { return view.scene().mainWindow.isGLInitialized(); }))
        return false;
    kgwtest::pump(50);
    view.updateControls();
    return true;
}

void destroyWindow(std::unique_ptr<MotifThreeDView>& view) {
    if (!view)
        return;
    if (view->model())
        view->detachProblemSpec(view->model());
    // The shell has to be fetched while the view still exists, because the view is gone by the
    // time the shell is destroyed.
    Widget shell = view->shell();
    view.reset();
    if (shell)
        XtDestroyWidget(kwtest::shellOf(shell));
    kgwtest::pump(30);
}

void projectToWindow(MotifThreeDView& view, const KtPoint& p, int& x, int& y) {
    // Both start at -1, so a call that leaves them untouched yields pixel (-1, -1), outside the
    // window. Rounding goes to the nearest pixel, halves away from zero: 10.5 gives 11.
    float wx = -1, wy = -1;
    view.scene().windowPosition(wx, wy, p);
    x = int(std::lround(wx));
    y = int(std::lround(wy));
}

bool aimAtBodySurface(MotifThreeDView& view, KagBody* body, SurfaceAim& aim) {
    if (!body || body->vertices.count() == 0)
        return false;
    KagAnim* anim = view.firstAnim();
    const KtPoint origin(0, 0, 0);
    if (!anim->bodyToWorldNow(aim.centre, body, origin, false))
        return false;
    // The scene positions are kept for the second pass, which picks the front vertex once the eye
    // position is known.
    KtDArray<KtPoint> points;
    aim.radius = 0;
    for (int i = 0; i < body->vertices.count(); ++i) {
        KtPoint w;
        if (!anim->bodyToWorldNow(w, body, *body->vertices[i], false))
            return false;
        points.append(w);
        aim.radius = std::max(aim.radius, (w - aim.centre).length());
    }
    // Framed with room around it, the body fills a good part of the window (a pixel is a
    // small part of it) and lies well behind the near plane, which framing brings up to the
    // nearest framed point.
    KtDArray<KtPoint> room;
    // The bits of k choose the signs of the eight corners of a cube around the centre: k = 5 gives
    // (+1, -1, +1). With a half edge of twice the radius, the cube encloses every vertex of the
    // body.
    for (int k = 0; k < 8; ++k)
        room.append(aim.centre + KtPoint(k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f,
                                         k & 4 ? 1.0f : -1.0f) *
                                     (2.0f * aim.radius));
    view.scene().framePoints(room, true);
    view.scene().setViewCentre(aim.centre);
    // The framing has to be drawn and its events handled before the eye and the pixel are asked
    // for.
    view.redraw();
    kgwtest::pump(50);
    // The vertex of the body's mesh that lies farthest towards the viewer: on the surface,
    // in sight.
    KtPoint eye;
    view.scene().eyePosition(eye);
    KtPoint towardsEye = eye - aim.centre;
    towardsEye = towardsEye * (1.0f / towardsEye.length());
    float front = -1e30f;
    for (int i = 0; i < points.count(); ++i) {
        // The signed distance of the vertex from the centre along the unit vector to the eye; the
        // largest value is nearest the viewer in that direction. The very low start value lets the
        // first vertex win, and ties keep the earlier one.
        const float along = (points[i] - aim.centre).dot(towardsEye);
        if (along > front) {
            front = along;
            aim.surface = points[i];
        }
    }
    int gx = 0, gy = 0;
    projectToWindow(view, aim.surface, gx, gy);
    aim.x = gx;
    // Turns the upward GL row into a downward X row: in a window 400 high, row 0 becomes 399.
    aim.y = view.scene().mainWindow.height - 1 - gy;
    return true;
}

void placeByGesture(MotifThreeDView& view, const SurfaceAim& aim, int placementMode) {
    Widget area = view.scene().mainWindow.widget;
    // Mode 1 is finished after one click; any other mode takes the two-click path.
    if (placementMode == 1) {
        kwtest::clickAt(area, aim.x, aim.y, 1, ControlMask);
        kgwtest::pump(30);
        return;
    }
    kwtest::clickAt(area, aim.x, aim.y, 1, ControlMask);
    kgwtest::pump(30);
    // A quarter turn's third about the aimed point: the second ray crosses the first there.
    view.scene().setViewCentre(aim.surface);
    view.scene().turnAboutPivot(true, 0, 0.5f, 0);
    view.redraw();
    kgwtest::pump(50);
    int gx = 0, gy = 0;
    // The turn may move the point to another pixel, so the aim's stored x and y no longer serve
    // and the point is projected again.
    projectToWindow(view, aim.surface, gx, gy);
    kwtest::clickAt(area, gx, view.scene().mainWindow.height - 1 - gy, 1, ControlMask);
    kgwtest::pump(30);
}

ScenePicture::ScenePicture(MotifThreeDView& view) {
    KgLRect rect;
    // After a failed read the size stays 0 by 0 with no pixels, so at() reports every position as
    // outside and count() gives 0.
    _ok = view.scene().mainWindow.readPixels(rect);
    if (!_ok)
        return;
    _width = rect.width();
    _height = rect.height();
    // The rectangle holds words of red, green, blue and alpha bytes from the bottom row up,
    // as GL reads them; the picture keeps packed colours in the same row order.
    _pixels.resize(size_t(_width) * size_t(_height));
    for (int row = 0; row < _height; ++row)
        for (int column = 0; column < _width; ++column) {
            // Reverses the byte order and drops alpha: 0x11223344 (red 11, green 22, blue 33,
            // alpha 44) becomes 0x00332211.
            const uint32_t p = rect.pixel(column, row);
            _pixels[size_t(row) * size_t(_width) + size_t(column)] =
                (p >> 24) | (((p >> 16) & 0xFF) << 8) | (((p >> 8) & 0xFF) << 16);
        }
}

uint32_t ScenePicture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return 0xFF000000u; // outside: matches no packed colour
    return _pixels[size_t(y) * size_t(_width) + size_t(x)];
}

bool closeColour(uint32_t a, uint32_t b, int tolerance) {
    // A set top byte marks a position outside the picture, so it matches nothing, not even another
    // such value.
    if ((a | b) & 0xFF000000u)
        return false;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        // The tolerance is inclusive and applies to each channel separately: with 8, 0x10 matches
        // 0x18 but not 0x19.
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

bool ScenePicture::near(int x, int y, int distance, uint32_t colour, int tolerance) const {
    // Searches a square, not a circle: distance 2 covers 5 by 5 pixels. Positions beyond the edge
    // need no clipping, since at() gives them a colour that cannot match.
    for (int dy = -distance; dy <= distance; ++dy)
        for (int dx = -distance; dx <= distance; ++dx)
            if (closeColour(at(x + dx, y + dy), colour, tolerance))
                return true;
    return false;
}

int ScenePicture::count(uint32_t colour, int tolerance) const {
    int n = 0;
    for (uint32_t p : _pixels)
        n += closeColour(p, colour, tolerance) ? 1 : 0;
    return n;
}

} // namespace view3dtest
