// The "3D View" window on a posed problem, read back in pixels: every kind of marker shows its
// glyph where its body's posed transform puts it, the current marker in the highlight colour
// and only there; the selected body's box in the body selection colour at its posed corners;
// the window itself captured with the screenshot tools in each state, "Perspective" changing
// the picture at once; and the inputs the window must survive (a model of bones only, no body
// table at all, markers on bodies the model lacks, garbage resources).
#include "view3d/testsupport/ThreeDViewHarness.h"

#include <X11/keysym.h>
#include <Xm/ToggleBG.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/TempMarker.h"
#include "gl/motif/KgwColorChooserDialog2.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwXUtil.h"

using editortest::FixtureSize;
using kgwtest::pump;
using view3dtest::ScenePicture;
using view3dtest::markersOf;

namespace {

// llvmpipe splits a frame among its threads; a fixed count keeps the pictures of one state
// identical from run to run. Set before the first GL context exists.
const bool kFixedThreads = (setenv("LP_NUM_THREADS", "2", 1), true);

bool isGrey(uint32_t c) {
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return r > 40 && std::abs(r - g) <= 12 && std::abs(r - b) <= 12;
}
bool isRed(uint32_t c) {
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return r > 60 && g < r / 4 && b < r / 4;
}

// Whether a pixel within the distance of (x, y) passes the test.
bool nearTest(const ScenePicture& picture, int x, int y, int d, bool (*test)(uint32_t)) {
    for (int dy = -d; dy <= d; ++dy)
        for (int dx = -d; dx <= d; ++dx)
            if (test(picture.at(x + dx, y + dy)))
                return true;
    return false;
}

// Where a scene point lands in the picture, and how far the glyph around it reaches.
struct Spot {
    int x = 0, y = 0;
    int reach = 0; // pixels
};

const char* kindName(int typeCode) {
    switch (typeCode) {
    case 0: return "Real";
    case 1: return "Double";
    case 2: return "Artificial";
    default: return "Temp";
    }
}

// A window on the typical problem (markers of every kind), posed away from its rest pose: the view's own one-frame
// motion with every system variable set, markers alone on black (no skin, axes or floor).
class PosedView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        (void)kFixedThreads;
        if (!kwtest::testApp())
            return;
        view3dtest::setResource("viewSize", "240");
        problem = view3dtest::loadFixture(FixtureSize::Typical).release();
    }
    static void TearDownTestSuite() {
        delete problem;
        problem = nullptr;
    }
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_TRUE(problem && problem->ok) << "the typical problem did not load";
        AppOptions::instance().applyMotionAlways = false;
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
        attachPosed();
    }
    void TearDown() override {
        view3dtest::destroyWindow(view);
        MarkerRadius = 0.5f;
        AppOptions::instance().applyMotionAlways = true;
        KagSetSelectionColours(0x00FFFF, KagSelectedBodyColour());
    }
    ProbSpecModel& model() { return problem->model; }

    void attachPosed() {
        view->attachProblemSpec(&model());
        view->updateControls();
        view->skinToggle().setState(false);
        view->scene().mAxes.hidden = true;
        view->scene().mFloor.hidden = true;
        MarkerRadius = 0.02f;
        const int n = model().sysVarCount();
        view->resetMotion(n);
        for (int id = 1; id <= n; ++id)
            view->setSysVarValue(id, 0.35f * float(1 + id % 3));
        view->firstAnim()->motionChanged();
        KtDArray<KtPoint> points;
        for (TempMarker* m : markersOf(model()))
            points.append(posed(m));
        view->scene().nearClip = 0.01f;
        view->scene().framePoints(points, true);
        pump(30);
    }
    // The marker's world position in the pose the view draws.
    KtPoint posed(TempMarker* m) {
        if (!m->body)
            return m->worldPosition();
        KtPoint out = m->worldPosition();
        EXPECT_TRUE(view->firstAnim()->bodyToWorldNow(out, m->body, m->localPosition, false));
        return out;
    }
    Spot spotOf(const KtPoint& p) {
        Spot s;
        view3dtest::projectToWindow(*view, p, s.x, s.y);
        // The glyphs are unit shapes scaled by twice the radius: a corner of one lies within
        // 2 * sqrt(3) radii of the centre; four radii along each axis bound them on screen.
        for (int axis = 0; axis < 3; ++axis) {
            KtPoint q = p;
            (axis == 0 ? q.x : axis == 1 ? q.y : q.z) += 4.0f * MarkerRadius;
            int x = 0, y = 0;
            view3dtest::projectToWindow(*view, q, x, y);
            s.reach = std::max(s.reach, int(std::ceil(std::hypot(double(x - s.x), double(y - s.y)))));
        }
        return s;
    }
    static int distance(const Spot& a, const Spot& b) {
        return int(std::lround(std::hypot(double(a.x - b.x), double(a.y - b.y))));
    }
    // A body with geometry below the root, other than the root's own children when possible.
    KagBody* bodyWithMarkers() {
        KagModel* scene = model().sceneModel();
        for (int i = 1; i < scene->bodies.count(); ++i)
            if (KagBody* b = scene->body(i))
                if (b->parent() && b->parent()->id() != 0 && model().hasMarkersOnBody(b))
                    return b;
        return nullptr;
    }

    static view3dtest::LoadedProblem* problem;
    std::unique_ptr<MotifThreeDView> view;
};

view3dtest::LoadedProblem* PosedView::problem = nullptr;

// The pose moves markers far from their rest positions; each kind's glyph is drawn at the
// posed spot in the normal colour, and as the current marker every highlighted pixel lies
// around that spot, none around the rest position.
TEST_F(PosedView, EachKindShowsItsGlyphAtThePosedPositionAndTheCurrentOneOnlyThere) {
    ScenePicture plain(*view);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.count(0x0000FF, 60), 0) << "something red before any marker is current";
    int moved = 0;
    bool kindSeen[4] = {false, false, false, false};
    for (TempMarker* m : markersOf(model())) {
        if (!m->body)
            continue;
        const int kind = m->typeCode();
        SCOPED_TRACE(std::string(kindName(kind)) + " marker " + std::to_string(m->scaleId()));
        const Spot at = spotOf(posed(m));
        const Spot rest = spotOf(m->worldPosition());
        const bool farFromRest = distance(at, rest) > at.reach + rest.reach + 2;
        moved += farFromRest ? 1 : 0;
        // One marker of each kind, preferring one the pose moved away.
        if (kindSeen[kind] || (!farFromRest && kind == 0))
            continue;
        kindSeen[kind] = true;
        EXPECT_TRUE(nearTest(plain, at.x, at.y, 1, isGrey))
            << "no normal colour at the posed spot (" << at.x << ", " << at.y << ")";

        view->setCurrentMarker(m);
        ScenePicture current(*view);
        int red = 0, stray = 0;
        for (int y = 0; y < current.height(); ++y)
            for (int x = 0; x < current.width(); ++x)
                if (isRed(current.at(x, y))) {
                    ++red;
                    if (std::hypot(double(x - at.x), double(y - at.y)) > at.reach + 2)
                        ++stray;
                }
        EXPECT_GT(red, 0) << "the current marker is not highlighted";
        EXPECT_EQ(stray, 0) << "highlight away from the posed spot";
        EXPECT_TRUE(nearTest(current, at.x, at.y, 1, isRed)) << "the spot itself is not red";
        if (farFromRest) {
            EXPECT_FALSE(nearTest(current, rest.x, rest.y, rest.reach, isRed))
                << "the highlight sits at the rest position";
        }
        view->setCurrentMarker(nullptr);
    }
    EXPECT_GT(moved, 0) << "the pose moved no marker off its rest position";
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_TRUE(kindSeen[kind]) << "no " << kindName(kind) << " marker on a body to look at";
}

// The box around the selected body is drawn unlit in the colour of the "bodySelectionColor"
// resource, read at the next attach, at the corners of the body's posed bounds.
TEST_F(PosedView, TheSelectedBodyShowsItsBoxInTheSelectionColourAtItsPosedCorners) {
    view->detachProblemSpec(&model());
    view3dtest::setResource("bodySelectionColor", "#ff8000");
    attachPosed();
    view3dtest::setResource("bodySelectionColor", "yellow");
    const uint32_t colour = 0x000080FF; // packed 0x00BBGGRR
    ASSERT_EQ(KagCurrentBodyColour(), colour);
    KagBody* body = bodyWithMarkers();
    ASSERT_TRUE(body);
    EXPECT_EQ(ScenePicture(*view).count(colour, 2), 0);
    view->selectBody(body);
    ScenePicture selected(*view);
    ASSERT_TRUE(selected.ok());
    EXPECT_GT(selected.count(colour, 2), 0);
    // The box stands half a unit off the body's bounds, in the body's posed frame.
    const KagBodyCornerBox box = body->cornerBox(0.5f);
    KtDArray<KtPoint> corners;
    for (const float* c : box.corners) {
        KtPoint world;
        ASSERT_TRUE(view->firstAnim()->bodyToWorldNow(world, body, KtPoint(c[0], c[1], c[2]), false));
        corners.append(world);
    }
    view->scene().framePoints(corners, true);
    ScenePicture framed(*view);
    int shown = 0;
    for (int i = 0; i < corners.count(); ++i) {
        int x = 0, y = 0;
        view3dtest::projectToWindow(*view, corners[i], x, y);
        shown += framed.near(x, y, 2, colour, 2) ? 1 : 0;
    }
    // Every corner is drawn; a marker glyph may cover one or two.
    EXPECT_GE(shown, 6) << shown << " of 8 corners in the selection colour";
    view->clearBodySelection();
    EXPECT_EQ(ScenePicture(*view).count(colour, 2), 0);
}

// The marker ID labels are drawn in white beside the glyphs while an ID mode is chosen, and
// nowhere once "None" is back.
TEST_F(PosedView, MarkerIdLabelsShowInWhiteOnlyWhileAModeIsChosen) {
    auto white = [](const ScenePicture& p) {
        int n = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const uint32_t c = p.at(x, y);
                n += ((c & 0xFF) > 240 && ((c >> 8) & 0xFF) > 240 && ((c >> 16) & 0xFF) > 240) ? 1 : 0;
            }
        return n;
    };
    view->setShowMarkerIdMode(MarkerIdNone);
    EXPECT_EQ(white(ScenePicture(*view)), 0);
    for (MarkerIdShown mode : {MarkerIdScale, MarkerIdFirstField}) {
        view->setShowMarkerIdMode(mode);
        EXPECT_GT(white(ScenePicture(*view)), 0) << "mode " << mode;
    }
    view->setShowMarkerIdMode(MarkerIdNone);
    EXPECT_EQ(white(ScenePicture(*view)), 0);
}

// ---- The limits dialogs' preview ----

// A preview pose taken back: the view's own one-frame motion posed through the system
// variables and dropped again, then drawn as the main window draws after it. The picture must
// be the one before the preview, whatever the window shows of the bodies.
struct PreviewCase {
    const char* name;
    bool skin;
    void (*show)(MotifThreeDView& view, ProbSpecModel& model);
};

void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewTakenBack : public ::testing::TestWithParam<PreviewCase> {
protected:
    void SetUp() override {
        (void)kFixedThreads;
        VANDRA_REQUIRE_XT_APP();
        view3dtest::setResource("viewSize", "240");
        // Loaded with the option off, as the program loads it then: no preview motion of the
        // model's own, so the view at rest has no motion at all.
        AppOptions::instance().applyMotionAlways = false;
        problem = view3dtest::loadFixture(FixtureSize::Typical);
        ASSERT_TRUE(problem->ok) << "the typical problem did not load";
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
        view->attachProblemSpec(&problem->model);
        view->updateControls();
        view->skinToggle().setState(GetParam().skin);
        if (GetParam().show)
            GetParam().show(*view, problem->model);
        view->scene().mAxes.hidden = true;
        view->scene().mFloor.hidden = true;
        MarkerRadius = 0.02f;
        KtDArray<KtPoint> points;
        for (TempMarker* m : markersOf(problem->model))
            points.append(m->worldPosition());
        view->scene().nearClip = 0.01f;
        view->scene().framePoints(points, true);
        pump(30);
    }
    void TearDown() override {
        view3dtest::destroyWindow(view);
        problem.reset();
        MarkerRadius = 0.5f;
        AppOptions::instance().applyMotionAlways = true;
    }
    // What the window shows after the main window's redraw.
    ScenePicture drawn() {
        view->redraw();
        pump(30);
        return ScenePicture(*view);
    }
    static int differing(const ScenePicture& a, const ScenePicture& b) {
        if (a.width() != b.width() || a.height() != b.height())
            return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.at(x, y) != b.at(x, y) ? 1 : 0;
        return n;
    }

    std::unique_ptr<view3dtest::LoadedProblem> problem;
    std::unique_ptr<MotifThreeDView> view;
};

TEST_P(PreviewTakenBack, ClearMotionGivesTheRestPictureAgain) {
    ASSERT_FALSE(view->firstAnim()->motion()) << "a motion before any preview";
    const ScenePicture rest = drawn();
    ASSERT_TRUE(rest.ok());
    ASSERT_LT(rest.count(0), rest.width() * rest.height()) << "nothing drawn at rest";

    // As the limits dialog previews: a fresh motion, every variable set, the window redrawn.
    const int n = problem->model.sysVarCount();
    view->resetMotion(n);
    for (int id = 1; id <= n; ++id)
        view->setSysVarValue(id, 0.35f * float(1 + id % 3));
    const ScenePicture posed = drawn();
    ASSERT_TRUE(posed.ok());
    ASSERT_GT(differing(rest, posed), 50) << "the preview did not move anything visibly";

    view->clearMotion();
    EXPECT_FALSE(view->firstAnim()->motion());
    const ScenePicture after = drawn();
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(differing(rest, after), 0) << "the previewed pose is still shown";

    // A second preview and its Cancel behave as the first.
    view->resetMotion(n);
    for (int id = 1; id <= n; ++id)
        view->setSysVarValue(id, -0.3f);
    EXPECT_GT(differing(rest, drawn()), 50);
    view->clearMotion();
    EXPECT_EQ(differing(rest, drawn()), 0) << "the second preview is still shown";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewTakenBack,
    ::testing::Values(
        PreviewCase{"SkinShown", true, nullptr},
        PreviewCase{"MarkersAlone", false, nullptr},
        PreviewCase{"BonesShown", false,
                    [](MotifThreeDView& v, ProbSpecModel&) { v.bonesToggle().setState(true); }},
        PreviewCase{"MarkerIdsShown", false,
                    [](MotifThreeDView& v, ProbSpecModel&) {
                        v.setShowMarkerIdMode(MarkerIdScale);
                    }},
        PreviewCase{"BodyAxesShown", false,
                    [](MotifThreeDView& v, ProbSpecModel&) { v.showAllBodyAxes(); }},
        PreviewCase{"BodySelected", true,
                    [](MotifThreeDView& v, ProbSpecModel& m) {
                        KagModel* scene = m.sceneModel();
                        for (int i = scene->bodies.count() - 1; i > 0; --i)
                            if (KagBody* b = scene->body(i)) {
                                v.selectBody(b);
                                return;
                            }
                    }}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// ---- Keys ----

// Each accelerator of the relation entries, pressed as a real key in the scene, selects
// what its menu entry selects.
TEST_F(PosedView, EachRelationKeySelectsWhatItsEntrySelects) {
    const KeySym keys[6] = {XK_Up, XK_Down, XK_Left, XK_Right, XK_Home, XK_End};
    const char* names[6] = {"Up", "Down", "Left", "Right", "Home", "End"};
    KagBody* start = nullptr;
    KagModel* scene = model().sceneModel();
    // A body with a parent below the root, children and a sibling on either side.
    for (int i = 1; i < scene->bodies.count() && !start; ++i) {
        KagBody* b = scene->body(i);
        if (!b || !b->parent() || b->parent()->id() == 0 || b->numChildren() == 0)
            continue;
        KagBody* p = b->parent();
        for (int k = 1; k + 1 < p->numChildren(); ++k)
            if (p->child(k) == b)
                start = b;
    }
    ASSERT_TRUE(start) << "no body in the middle of a row of siblings";
    int moved = 0;
    for (int code = 0; code < 6; ++code) {
        SCOPED_TRACE(names[code]);
        view->selectBody(start);
        view->selectRelative(KagScene::Relation(code));
        KagBody* expected = view->currentBody();
        view->selectBody(start);
        kwtest::pressKey(view->scene().widget(), keys[code]);
        if (expected != start) {
            ++moved;
            EXPECT_TRUE(kgwtest::runUntil([&] { return view->currentBody() == expected; }))
                << "selected " << (view->currentBody() ? view->currentBody()->name().chars() : "none");
        } else {
            pump(200);
            EXPECT_EQ(view->currentBody(), start);
        }
    }
    EXPECT_GE(moved, 5);
}

// ---- Screenshots ----

// The scene widget's window as the screenshot tools capture it from the server: what is on
// screen, not a fresh drawing. Rows from the top, packed 0x00BBGGRR.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool ok = false;

    Screenshot(Widget widget, const std::string& directory, const std::string& name) {
        XSync(XtDisplay(widget), False);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(XtWindow(widget)));
        const std::string png = directory + "/" + name + ".png";
        const std::string raw = directory + "/" + name + ".rgb";
        const std::string size = directory + "/" + name + ".size";
        if (testsupport::runTool({"import", "-display", DisplayString(XtDisplay(widget)),
                                  "-window", id, png}) != 0)
            return;
        if (testsupport::runTool({"convert", png, "-format", "%w %h", "info:"}, size) != 0 ||
            testsupport::runTool({"convert", png, "-depth", "8", "rgb:" + raw}) != 0)
            return;
        std::ifstream sizes(size);
        sizes >> width >> height;
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (width <= 0 || height <= 0 || bytes.size() != size_t(width) * size_t(height) * 3)
            return;
        pixels.resize(size_t(width) * size_t(height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(uint8_t(bytes[3 * i])) | uint32_t(uint8_t(bytes[3 * i + 1])) << 8 |
                        uint32_t(uint8_t(bytes[3 * i + 2])) << 16;
        ok = true;
    }
    // Column x and row y from the bottom, as GL counts.
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0xFF000000u;
        return pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
    }
    bool near(int x, int y, int d, bool (*test)(uint32_t)) const {
        for (int dy = -d; dy <= d; ++dy)
            for (int dx = -d; dx <= d; ++dx)
                if (test(at(x + dx, y + dy)))
                    return true;
        return false;
    }
    int differing(const Screenshot& other) const {
        if (other.pixels.size() != pixels.size())
            return -1;
        int n = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            n += pixels[i] != other.pixels[i] ? 1 : 0;
        return n;
    }
};

class PosedViewScreenshots : public PosedView {
protected:
    void SetUp() override {
        PosedView::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (access("/usr/bin/import", X_OK) != 0 || access("/usr/bin/convert", X_OK) != 0)
            GTEST_SKIP() << "ImageMagick's import and convert are not installed";
    }
    // What the window shows once the queued drawing is done.
    Screenshot shoot(const std::string& name) {
        EXPECT_TRUE(kgwtest::runUntil([&] { return !view->scene().mainWindow.isRedrawPending(); }));
        kwtest::waitIdle();
        Screenshot s(view->scene().widget(), dir.path(), name);
        EXPECT_TRUE(s.ok) << "no screenshot of " << name;
        return s;
    }
    testsupport::ScratchDir dir;
};

// Each state as it reaches the screen: markers in the normal colour, the current one red at
// its posed spot, the selected body's box, a new background; the same state twice gives the
// same picture.
TEST_F(PosedViewScreenshots, EachStateReachesTheScreen) {
    view->redraw();
    const Screenshot plain = shoot("plain");
    ASSERT_TRUE(plain.ok);
    ScenePicture drawn(*view);
    ASSERT_EQ(plain.width, drawn.width());
    ASSERT_EQ(plain.height, drawn.height());
    EXPECT_EQ(plain.differing(shoot("plainAgain")), 0);

    TempMarker* marker = nullptr;
    for (TempMarker* m : markersOf(model()))
        if (m->body && !marker)
            marker = m;
    ASSERT_TRUE(marker);
    const Spot at = spotOf(posed(marker));
    EXPECT_TRUE(plain.near(at.x, at.y, 1, isGrey));
    EXPECT_FALSE(plain.near(at.x, at.y, at.reach, isRed));
    // The editor asks for the drawing after it made a marker current.
    view->setCurrentMarker(marker);
    view->redraw();
    const Screenshot current = shoot("currentMarker");
    EXPECT_TRUE(current.near(at.x, at.y, 1, isRed)) << "(" << at.x << ", " << at.y << ")";
    view->setCurrentMarker(nullptr);

    KagBody* body = bodyWithMarkers();
    ASSERT_TRUE(body);
    view->selectBody(body);
    const Screenshot selected = shoot("selectedBody");
    int yellow = 0;
    for (uint32_t p : selected.pixels)
        yellow += view3dtest::closeColour(p, KagCurrentBodyColour(), 2) ? 1 : 0;
    EXPECT_GT(yellow, 0) << "no box in the selection colour on screen";
    view->clearBodySelection();

    view->showBackgroundColorDialog();
    KgwColorChooserDialog2* dialog = view->backgroundColorDialog();
    ASSERT_TRUE(dialog);
    dialog->setColor(0x00204080);
    dialog->okCallback.function(dialog, dialog->okCallback.data);
    const Screenshot background = shoot("background");
    EXPECT_TRUE(view3dtest::closeColour(background.at(1, 1), 0x00204080, 2));
    EXPECT_TRUE(view3dtest::closeColour(plain.at(1, 1), 0x00000000, 2));
}

// "Perspective" switched through its toggle changes what is on screen without any further
// drawing request, and switched back gives the first picture again.
TEST_F(PosedViewScreenshots, PerspectiveChangesThePictureAtOnce) {
    view->setPerspective(true);
    const Screenshot perspective = shoot("perspective");
    ASSERT_TRUE(perspective.ok);
    Widget toggle = kwtest::find(view->form(), "perspectiveToggle");
    ASSERT_TRUE(toggle);
    XmToggleButtonGadgetSetState(toggle, False, True);
    EXPECT_TRUE(view->scene().isOrthographic());
    const Screenshot orthographic = shoot("orthographic");
    EXPECT_GT(orthographic.differing(perspective), 0);
    XmToggleButtonGadgetSetState(toggle, True, True);
    const Screenshot back = shoot("perspectiveAgain");
    EXPECT_EQ(back.differing(perspective), 0);
}

// ---- Inputs the window must survive ----

// Drives a window on whatever it was given through the things a user does, drawing after
// each: selection by relation, aiming, hiding, controls.
void exercise(MotifThreeDView& view) {
    view.updateControls();
    for (int relation = KagScene::kParent; relation <= KagScene::kLastDescendant; ++relation)
        view.selectRelative(KagScene::Relation(relation));
    view.aimAtSelectedBody();
    view.hideAllOthers();
    view.scene().unghostEverything();
    view.setHideMarkersWithBody(true);
    view.setHideMarkersWithBody(false);
    view.setShowMarkerIdMode(MarkerIdScale);
    view.setShowMarkerIdMode(MarkerIdNone);
    view.showAllBodyAxes();
    view.clearAllBodyAxes();
    view.clearBodySelection();
    view.updateControls();
    EXPECT_TRUE(ScenePicture(view).ok());
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        (void)kFixedThreads;
        VANDRA_REQUIRE_XT_APP();
        AppOptions::instance().applyMotionAlways = true;
        view = std::make_unique<MotifThreeDView>();
        ASSERT_TRUE(view3dtest::buildAndShow(*view));
    }
    void TearDown() override {
        view3dtest::destroyWindow(view);
        KtDefaultMessageList.clear();
    }
    std::unique_ptr<MotifThreeDView> view;
};

// A model whose bodies carry bones and no surfaces: the bones toggle comes on, the skin one
// off, and the markers still show.
TEST_F(BadInput, AModelOfBonesOnlyShowsItsBonesAndMarkers) {
    editortest::FixtureProblem fixture;
    editortest::buildFixture(FixtureSize::Small, fixture);
    fixture.model.removeAllPolygonalElements();
    fixture.model.addBoneMaterial(1);
    fixture.model.generateBones(1, true, false);
    testsupport::ScratchDir dir;
    ASSERT_TRUE(editortest::writeFixture(fixture, dir.path(), "bones", dir.path() + "/"));
    ProbSpecModel model;
    ASSERT_TRUE(view3dtest::loadProblem(dir.path() + "/bones.psp", model));
    ASSERT_TRUE(model.sceneModel());
    ASSERT_FALSE(model.sceneModel()->hasGeometry());
    ASSERT_TRUE(model.sceneModel()->hasBones());
    view->attachProblemSpec(&model);
    view->updateControls();
    EXPECT_FALSE(view->skinToggle().state());
    EXPECT_TRUE(view->bonesToggle().state());
    ScenePicture picture(*view);
    ASSERT_TRUE(picture.ok());
    EXPECT_LT(picture.count(0), picture.width() * picture.height()) << "nothing drawn";
    exercise(*view);
    view->detachProblemSpec(&model);
    for (TempMarker* m : markersOf(model))
        EXPECT_FALSE(view->markerDrawablesAttached(m));
}

// No body table at all: a model object that holds no data, and a scene model with no body.
TEST_F(BadInput, NoBodyTableLeavesAnEmptySceneAndQuietControls) {
    ProbSpecModel empty;
    view->attachProblemSpec(&empty);
    EXPECT_FALSE(view->skinToggle().state());
    EXPECT_FALSE(view->bonesToggle().state());
    exercise(*view);
    EXPECT_FALSE(view->hasSceneSelection());
    EXPECT_EQ(view->selectedBodyPanel().text(), KtStr("No Selection"));
    view->detachProblemSpec(&empty);

    KagModel bodiless;
    view->loadGraphicModel(&bodiless, nullptr, nullptr);
    exercise(*view);
    EXPECT_FALSE(view->hasSceneSelection());
    view->loadGraphicModel(nullptr, nullptr, nullptr);
    exercise(*view);
}

// Markers bound to bodies the drawn model does not have (a body of a bigger model) stay out
// of the scene without harm; the others are drawn, and detaching leaves none behind.
TEST_F(BadInput, MarkersOnMissingBodiesStayOutOfTheScene) {
    auto small = view3dtest::loadFixture(FixtureSize::Small);
    auto typical = view3dtest::loadFixture(FixtureSize::Typical);
    ASSERT_TRUE(small->ok && typical->ok);
    KagModel* big = typical->model.sceneModel();
    KagBody* missing = big->body(big->bodies.count() - 1);
    ASSERT_TRUE(missing);
    ASSERT_GE(missing->id(), small->model.sceneModel()->bodies.count());
    view->attachProblemSpec(&small->model);
    auto* stray = new TempMarker;
    stray->setBody(missing);
    stray->setLocalPosition(KtPoint(0.1f, 0.2f, 0.3f));
    small->model.addMarker(stray, KtNullable<float>());
    view->markerChanged(stray, false);
    EXPECT_FALSE(view->markerDrawablesAttached(stray));
    view->setCurrentMarker(stray);
    EXPECT_EQ(view->currentMarker(), stray);
    exercise(*view);
    view->syncMarkerDrawables(&small->model);
    view->detachProblemSpec(&small->model);
    for (TempMarker* m : markersOf(small->model)) {
        EXPECT_FALSE(m->geoDrawable.anim);
        EXPECT_FALSE(m->idDrawable.anim);
        EXPECT_FALSE(m->geoIdDrawable.anim);
    }
    small->model.removeMarker(stray);
    delete stray;
}

struct GarbageResources {
    const char* name;
    const char* viewSize;
    const char* renderMode;
    const char* bodySelectionColor;
    KwRenderDialog::Shading expectedStyle;
    uint32_t expectedColour;
};

void PrintTo(const GarbageResources& c, std::ostream* os) { *os << c.name; }

class GarbageResourceTest : public BadInput, public ::testing::WithParamInterface<GarbageResources> {
protected:
    void SetUp() override {
        (void)kFixedThreads;
        VANDRA_REQUIRE_XT_APP();
        const GarbageResources& c = GetParam();
        view3dtest::setResource("viewSize", c.viewSize);
        view3dtest::setResource("renderMode", c.renderMode);
        view3dtest::setResource("bodySelectionColor", c.bodySelectionColor);
        BadInput::SetUp();
    }
    void TearDown() override {
        BadInput::TearDown();
        view3dtest::setResource("viewSize", "240");
        view3dtest::setResource("renderMode", "SmoothShaded");
        view3dtest::setResource("bodySelectionColor", "yellow");
        KagSetSelectionColours(0x00FFFF, KagSelectedBodyColour());
    }
};

// Values that make no sense fall back: the view's own size, smooth shading, black for an
// unknown colour name; the window works on them.
TEST_P(GarbageResourceTest, FallBackAndTheWindowWorks) {
    const GarbageResources& c = GetParam();
    // The fallback size, less what the screen leaves of it; far from any size given.
    Dimension width = 0, height = 0;
    XtVaGetValues(view->scene().widget(), XmNwidth, &width, XmNheight, &height, nullptr);
    EXPECT_GT(int(width), 400);
    EXPECT_EQ(width, height);
    EXPECT_EQ(view->renderStyle(), c.expectedStyle);
    auto problem = view3dtest::loadFixture(FixtureSize::Small);
    ASSERT_TRUE(problem->ok);
    view->attachProblemSpec(&problem->model);
    EXPECT_EQ(KagCurrentBodyColour(), c.expectedColour);
    exercise(*view);
    view->detachProblemSpec(&problem->model);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GarbageResourceTest,
    ::testing::Values(
        GarbageResources{"Words", "huge", "\x01\x02rubbish", "nonsuchcolour",
                         KwRenderDialog::SmoothShaded, 0x000000},
        GarbageResources{"NegativeSizeEmptyMode", "-40", "", "#12", KwRenderDialog::SmoothShaded,
                         0x000000},
        GarbageResources{"ZeroSizeBlankColour", "0", "BoundingBox", "   ",
                         KwRenderDialog::BoundingBox, 0x000000},
        GarbageResources{"SizeWithTrailingJunk", "200px", "FlatShaded!", "#ff0000",
                         KwRenderDialog::SmoothShaded, 0x0000FF}),
    [](const ::testing::TestParamInfo<GarbageResources>& info) { return std::string(info.param.name); });

} // namespace
