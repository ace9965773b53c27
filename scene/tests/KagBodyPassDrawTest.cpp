// Drawing a body tree in render passes, read back in pixels: each pass (opaque, translucent,
// ghost) with each way of drawing (own materials, opaque or transparent override, colour with
// full or partial alpha) and the render flags the before-body callback sets; translucent passes
// skipping subtrees; back-to-front blending; the state a walk leaves; picking by GL selection.
#include "scene/KagBody.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "model/KaMatAttr.h"
#include "scene/KagMaterial.h"
#include "scene/KagPickContext.h"
#include "scene/KagSliderGroup.h"

#include "BodyTestSupport.h"
#include "SceneGLTest.h"

using namespace scenetest;

namespace {

// The projection set up by the fixture uses the same factor, so sizes passed through u() are
// window pixels. A corner at u(8.5f) is at 1.0625 units, which is the centre of pixel 8.
constexpr float kPixelsPerUnit = 8.0f;
// A pixel coordinate in model units.
float u(float pixels) { return pixels / kPixelsPerUnit; }

// A material that shows exactly its emission colour, at the given alpha.
std::unique_ptr<KagMaterial> emissive(float r, float g, float b, float alpha = 1.0f) {
    // Black ambient, diffuse and specular keep lighting out of the result, so a probe can be
    // compared with a fixed colour. The attributes are set before compile(), and callers receive
    // the material ready to use.
    auto m = std::make_unique<KagMaterial>();
    m->setAttr(KaMatEmissionAttr(r, g, b));
    m->setAttr(KaMatAmbientAttr(0, 0, 0));
    m->setAttr(KaMatDiffuseAttr(0, 0, 0));
    m->setAttr(KaMatSpecularAttr(0, 0, 0));
    // Opaque materials carry no alpha attribute at all; blueHalf and redHalf, at 0.5, do.
    if (alpha < 1.0f)
        m->setAttr(KaMatAlphaAttr(alpha));
    m->compile();
    return m;
}

struct Rgb {
    int r, g, b;
};
const Rgb kBlack = {0, 0, 0};

std::string show(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

// Reads one pixel with red in the lowest byte and ignores alpha: 0xff00ffff gives (255, 255, 0).
// The colours passed to useColour have the same byte order.
Rgb at(int x, int y) {
    const uint32_t p = gltest::readPixel(x, y);
    return {int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff)};
}

// Three steps of tolerance per channel absorb rounding in blending: half of 255 may come back as
// 127 or 128. The expected colours differ by far more than that, so two of them cannot be
// confused.
bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// Where the probes sit: inside the triangle, inside its bounds but outside the triangle, on
// its lower edge, on the bone, on the x axis and on the lower side of the selection box.
struct Probe {
    // The name also identifies the probe: the table test compares these pointers, not the text.
    // Copies of a Probe keep the pointer, so rows must be built from the constants below, not from
    // a new literal with the same words.
    const char* name;
    // Window pixels. The triangle's corners are (8.5, 8.5), (48.5, 8.5) and (8.5, 48.5), so its
    // long side is x + y = 57. Pixel (16, 16) has its centre at 16.5 + 16.5 = 33, inside; (44, 44)
    // gives 89, outside, yet both coordinates stay below 48.5 and so within the bounds.
    int x, y;
};
const Probe kInside = {"inside", 16, 16};
const Probe kBoxOnly = {"bounds only", 44, 44};
const Probe kEdge = {"edge", 28, 8};
const Probe kBone = {"bone", 56, 32};
const Probe kAxis = {"x axis", 32, 0};
const Probe kSelection = {"selection box", 28, 4};
const Probe kProbes[] = {kInside, kBoxOnly, kEdge, kBone, kAxis, kSelection};

// The render flags a row's before-body callback sets.
struct Flags {
    // A default Flags means plain geometry, because the callback switches drawGeometry on whatever
    // the row says.
    bool box = false, wireframe = false, flat = false, bones = false, xRay = false;
    int axes = 0;
    bool selection = false;
};

// The values of both enums index the name arrays in passName and wayName, so a new entry needs its
// name at the same position.
enum Pass { Opaque, Translucent, Ghost };
enum Way { Own, OpaqueOverride, TransparentOverride, FullColour, PartialColour };

const char* passName(Pass p) {
    static const char* const names[] = {"opaque", "translucent", "ghost"};
    return names[p];
}
const char* wayName(Way w) {
    static const char* const names[] = {"own", "opaque override", "transparent override",
                                        "colour", "partial colour"};
    return names[w];
}

// Fixture for the drawing tests: an orthographic view measured in pixels, alpha blending and a few
// emissive materials. Bodies borrow the materials through raw pointers; the fixture keeps them
// until after the test body has ended and its local bodies are gone.
class KagBodyPassDrawTest : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        // The base set-up may have failed or skipped the test, and a return from it does not stop
        // this function, so the GL calls below have to be guarded here.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Mode 1 receives the projection. Mode 0 is selected again afterwards so that the matrix
        // calls made in the tests change the modelview and leave this projection alone.
        KgMatrixMode(1);
        KgLoadIdentity();
        KgOrtho(0, u(kSize), 0, u(kSize), -100, 100);
        KgMatrixMode(0);
        glEnable(GL_BLEND);
        // Source alpha over what is already there: the half blue material gives 128 over black,
        // and a second layer of it gives 128 + 64 = 192.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        red = emissive(1, 0, 0);
        green = emissive(0, 1, 0);
        blueHalf = emissive(0, 0, 1, 0.5f);
        cyan = emissive(0, 1, 1);
        // release() hands each material to the array, which does not free its pointers by itself
        // here; TearDown does so with deleteAll().
        axisMaterials.append(emissive(1, 0, 0).release());
        axisMaterials.append(emissive(0, 1, 0).release());
        axisMaterials.append(emissive(0, 0, 1).release());
    }
    void TearDown() override {
        glDisable(GL_BLEND);
        // Comes before deleteAll() and before the base tear-down, while the materials and the GL
        // set-up still exist.
        KagReleaseMaterial();
        axisMaterials.deleteAll();
        SceneGLTest::TearDown();
    }

    // A triangle of the red material with a bone beside it, under a root without elements.
    void fill(KagBody& root, KagBody& body) {
        // Builds the scene that the probe coordinates are made for, so moving a corner or the bone
        // means moving probes too. The elements are not partitioned yet: setWay or the test itself
        // does that once the materials are final.
        root.setId(0);
        body.setId(1);
        root.children.append(&body);
        body.setParent(&root);
        // The half-pixel corners run the lower edge exactly through the centres of pixel row 8,
        // where a wireframe line is sure to be seen by the edge probe.
        KagPolygon* p = addPolygon(body, {addVertex(body, u(8.5f), u(8.5f), 0),
                                          addVertex(body, u(48.5f), u(8.5f), 0),
                                          addVertex(body, u(8.5f), u(48.5f), 0)});
        p->material = red.get();
        body.dominantMaterial = red.get();
        // The bone stands at x = 56.5, the centre of pixel column 56, to the right of the triangle
        // and its bounds, so the bone probe sees nothing but the bone.
        body.bones.append(KagBone(KtPoint(u(56.5f), u(8), 0), KtPoint(u(56.5f), u(56), 0)));
        body.bones[0].rebuild();
        body.builtInMaterials = &axisMaterials;
        body.highlightColour = 0x0000ff00; // green
        // Needs the vertices in place; the box rows draw from these bounds.
        body.updateBoundingBox();
    }
    // Applies one way of drawing and then brings the derived state up to date. Own changes
    // nothing, so the red material from fill stays in use.
    void setWay(KagBody& root, KagBody& body, Way way) {
        switch (way) {
        case Own:
            break;
        case OpaqueOverride:
            body.setOverrideMaterial(green.get(), true, false);
            break;
        case TransparentOverride:
            body.setOverrideMaterial(blueHalf.get(), true, false);
            break;
        case FullColour:
            body.useColour(0xff00ffffu); // yellow
            break;
        case PartialColour:
            body.useColour(0x80ff00ffu); // magenta at alpha 128
            break;
        }
        // The override or colour has to be set before this point, so that the partition and the
        // translucency flags are worked out with it in place. The refresh starts at the root
        // because a translucent walk also starts there and skips subtrees that are not flagged.
        body.partitionElements();
        KagBodyUpdateContext context;
        root.refreshTranslucency(&context);
    }
    static KagBodyDrawPass pass(Pass p) {
        KagBodyDrawPass pass;
        // A ghost pass is a translucent pass with the ghost flag added, so both fields are true
        // for it.
        pass.translucent = p != Opaque;
        pass.ghost = p == Ghost;
        return pass;
    }

    std::unique_ptr<KagMaterial> red, green, blueHalf, cyan;
    KtDArray<KagMaterial*> axisMaterials; // owned here
};

// The before-body callback of the rows: the flags for the body with elements, ghosted in
// ghost passes.
struct Callback {
    Flags flags;
    int calls = 0;
    static bool before(KagBody* b, const KagBodyDrawPass& pass, KtCoordSystem&, void* data) {
        auto* self = static_cast<Callback*>(data);
        ++self->calls;
        // A body without elements, such as the root, keeps its flags untouched. Tests that want
        // bones on such a body set them in their own callback after calling this one.
        if (b->elementCount == 0)
            return false;
        const Flags& f = self->flags;
        // The flags are set anew on each visit because a walk resets them once it is done with the
        // body. The value returned is false throughout, and the walk then goes on to the children.
        b->ghosted = pass.ghost;
        b->drawGeometry = true;
        b->boxStyle = f.box;
        b->wireframe = f.wireframe;
        b->flatShaded = f.flat;
        b->drawBones = f.bones;
        b->xRay = f.xRay;
        b->axesMode = f.axes;
        b->showSelectionBox = f.selection;
        return false;
    }
};

// One row of the table. Probes missing from lit are expected to be black, so a row also states
// what must not be drawn; the edge probe is the exception and is checked only where it is listed.
struct PassCase {
    Pass pass;
    Way way;
    Flags flags;
    // The colour at each probe that is not black.
    std::vector<std::pair<Probe, Rgb>> lit;
};

Flags box() {
    Flags f;
    f.box = true;
    return f;
}
Flags boxOutline() {
    // Box and wireframe together: the box outline replaces the filled box, so the edge probe is
    // lit and the inside one stays black.
    Flags f = box();
    f.wireframe = true;
    return f;
}
Flags wireframe() {
    Flags f;
    f.wireframe = true;
    return f;
}
Flags flat() {
    Flags f;
    f.flat = true;
    return f;
}
Flags bones() {
    Flags f;
    f.bones = true;
    return f;
}
Flags xRayBones() {
    // Outside picking, x-ray hides the bone, so its row expects black at the bone probe. The
    // picking test relies on the opposite: there the same flags still give a hit.
    Flags f = bones();
    f.xRay = true;
    return f;
}
Flags axes() {
    Flags f;
    f.axes = 1;
    return f;
}
Flags selection() {
    Flags f;
    f.selection = true;
    return f;
}

// The half colours are the source colour times alpha over black: magenta at alpha 128 gives 255 *
// 128 / 255 = 128 in red and blue.
const Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kYellow = {255, 255, 0},
          kBlueHalf = {0, 0, 128}, kMagentaHalf = {128, 0, 128}, kMagenta = {255, 0, 255},
          kCyan = {0, 255, 255};
// Without a depth test the front and back faces of a box or bone both blend in.
const Rgb kBlueTwice = {0, 0, 192};

// A row reads as pass, way, flags and lit probes. With own materials the red triangle shows in the
// opaque and ghost passes but not in the translucent one. A partial colour moves the triangle to
// the translucent and ghost passes, while its box is drawn in the opaque pass at full strength,
// hence kMagenta and not kMagentaHalf there.
const PassCase kPassCases[] = {
    // Each way in each pass, geometry only.
    {Opaque, Own, {}, {{kInside, kRed}}},
    {Translucent, Own, {}, {}},
    {Ghost, Own, {}, {{kInside, kRed}}},
    {Opaque, OpaqueOverride, {}, {{kInside, kGreen}}},
    {Translucent, OpaqueOverride, {}, {}},
    {Ghost, OpaqueOverride, {}, {{kInside, kGreen}}},
    {Opaque, TransparentOverride, {}, {}},
    {Translucent, TransparentOverride, {}, {{kInside, kBlueHalf}}},
    {Ghost, TransparentOverride, {}, {{kInside, kBlueHalf}}},
    {Opaque, FullColour, {}, {{kInside, kYellow}}},
    {Translucent, FullColour, {}, {}},
    {Ghost, FullColour, {}, {}},
    {Opaque, PartialColour, {}, {}},
    {Translucent, PartialColour, {}, {{kInside, kMagentaHalf}}},
    {Ghost, PartialColour, {}, {{kInside, kMagentaHalf}}},
    // The flags in the opaque pass.
    {Opaque, Own, box(), {{kInside, kRed}, {kBoxOnly, kRed}}},
    {Opaque, Own, boxOutline(), {{kEdge, kRed}}},
    {Opaque, Own, wireframe(), {{kEdge, kRed}}},
    {Opaque, Own, flat(), {{kInside, kRed}}},
    {Opaque, Own, bones(), {{kInside, kRed}, {kBone, kCyan}}},
    {Opaque, Own, xRayBones(), {{kInside, kRed}}},
    {Opaque, Own, axes(), {{kInside, kRed}, {kAxis, kRed}}},
    {Opaque, Own, selection(), {{kInside, kRed}, {kSelection, kGreen}}},
    {Opaque, OpaqueOverride, bones(), {{kInside, kGreen}, {kBone, kGreen}}},
    {Opaque, OpaqueOverride, flat(), {{kInside, kGreen}}},
    {Opaque, FullColour, flat(), {{kInside, kYellow}}},
    {Opaque, FullColour, box(), {{kInside, kYellow}, {kBoxOnly, kYellow}}},
    {Opaque, PartialColour, box(), {{kInside, kMagenta}, {kBoxOnly, kMagenta}}},
    // The flags in translucent passes: no axes, no selection box, boxes of the matching
    // translucency, bones with the transparent override.
    {Translucent, Own, box(), {}},
    {Translucent, TransparentOverride, box(), {{kInside, kBlueTwice}, {kBoxOnly, kBlueTwice}}},
    {Translucent, TransparentOverride, bones(), {{kInside, kBlueHalf}, {kBone, kBlueTwice}}},
    {Translucent, TransparentOverride, axes(), {{kInside, kBlueHalf}}},
    {Translucent, TransparentOverride, selection(), {{kInside, kBlueHalf}}},
    {Translucent, TransparentOverride, flat(), {{kInside, kBlueHalf}}},
    {Translucent, PartialColour, box(), {}},
    {Ghost, Own, axes(), {{kInside, kRed}}},
};

// Joins the set flags with a plus sign for failure messages: box and wireframe give
// "box+wireframe", and no flag at all gives "geometry".
std::string flagsName(const Flags& f) {
    std::string s;
    auto add = [&](bool on, const char* name) {
        if (on)
            s += std::string(s.empty() ? "" : "+") + name;
    };
    add(f.box, "box");
    add(f.wireframe, "wireframe");
    add(f.flat, "flat");
    add(f.bones, "bones");
    add(f.xRay, "x-ray");
    add(f.axes != 0, "axes");
    add(f.selection, "selection");
    return s.empty() ? "geometry" : s;
}

// Each row gets fresh bodies, so overrides, colours and flags cannot carry over from one row to
// the next. All probes are read after a single walk from the root.
TEST_F(KagBodyPassDrawTest, PassesWaysAndFlagsByTable) {
    for (const PassCase& c : kPassCases) {
        const std::string name =
            std::string(passName(c.pass)) + " pass, " + wayName(c.way) + ", " + flagsName(c.flags);
        KagBody root, body;
        fill(root, body);
        setWay(root, body, c.way);
        Callback callback;
        callback.flags = c.flags;
        KagBodyDrawPass p = pass(c.pass);
        p.beforeBody = &Callback::before;
        p.beforeBodyData = &callback;
        // Cyan occurs nowhere else in the scene, so the bone probe tells the pass's bone material
        // from the body's own red. With an override the bone takes the override's colour instead.
        p.boneMaterial = cyan.get();
        // With this off, the ghost row that asks for axes expects black at the axis probe.
        p.axesOfGhosted = false;
        clear();
        root.drawHierarchy(p, true);
        for (const Probe& probe : kProbes) {
            // Starting from black makes an unlisted probe a check that nothing was drawn there.
            Rgb want = kBlack;
            bool listed = false;
            for (const auto& l : c.lit)
                if (l.first.name == probe.name) {
                    want = l.second;
                    listed = true;
                }
            // The edge runs through pixel centres: a filled triangle may or may not cover it.
            if (probe.name == kEdge.name && !listed)
                continue;
            const Rgb got = at(probe.x, probe.y);
            EXPECT_TRUE(near(want, got))
                << name << ", " << probe.name << ": want " << show(want) << ", got " << show(got);
        }
        KagReleaseMaterial();
    }
}

TEST_F(KagBodyPassDrawTest, BoxWithoutAnyMaterialIsWhiteInOpaquePassesOnly) {
    for (Pass which : {Opaque, Translucent}) {
        KagBody root, body;
        fill(root, body);
        // Takes away both the element's material and the dominant one, so the box has no colour to
        // take from the body. The probe at (44, 44) lies inside the bounds but off the triangle,
        // so it sees the box alone.
        body.elements[0]->material = nullptr;
        body.dominantMaterial = nullptr;
        body.bones[0].material = blueHalf.get(); // lets the translucent pass reach the body
        body.partitionElements();
        KagBodyUpdateContext context;
        root.refreshTranslucency(&context);
        // Without this the translucent half would prove nothing: the walk would skip the body and
        // the pixel would be black for the wrong reason. The bone itself is not drawn, since the
        // bones flag stays off.
        ASSERT_TRUE(root.translucentSubtree);
        Callback callback;
        callback.flags.box = true;
        KagBodyDrawPass p = pass(which);
        p.beforeBody = &Callback::before;
        p.beforeBodyData = &callback;
        clear();
        root.drawHierarchy(p, true);
        const Rgb want = which == Opaque ? Rgb{255, 255, 255} : kBlack;
        EXPECT_TRUE(near(want, at(kBoxOnly.x, kBoxOnly.y))) << passName(which);
        KagReleaseMaterial();
    }
}

TEST_F(KagBodyPassDrawTest, AfterAWalkTheFlagsAreResetAndTheStateRestored) {
    KagBody root, body, sibling;
    fill(root, body);
    root.children.append(&sibling);
    addPolygon(sibling, {addVertex(sibling, 0, 0, 0), addVertex(sibling, 1, 0, 0),
                         addVertex(sibling, 0, 1, 0)});
    sibling.baseTransform.setTranslation(KtPoint(2, 2, 0));
    body.partitionElements();
    sibling.partitionElements();
    Callback callback;
    callback.flags.box = false;
    callback.flags.wireframe = true;
    callback.flags.bones = true;
    callback.flags.axes = 2;
    callback.flags.selection = true;
    callback.flags.xRay = true;
    callback.flags.flat = true;
    KagBodyDrawPass p = pass(Opaque);
    // Wraps the shared callback to set effectsOff as well, and does so after the call because the
    // shared callback returns early for the root. That way the reset is checked on a body without
    // elements too.
    p.beforeBody = [](KagBody* b, const KagBodyDrawPass& pass, KtCoordSystem& m, void* data) {
        Callback::before(b, pass, m, data);
        b->effectsOff = true;
        b->ghosted = false;
        return false;
    };
    p.beforeBodyData = &callback;
    // Moves the modelview away from identity first, so a walk that merely loaded identity at its
    // end would fail the comparison below.
    KgTranslate(1, 0, 0);
    float before[16];
    KgGetModelviewMatrix(before);
    const int depth = KgGetStackDepth(0);
    root.drawHierarchy(p, true);
    // Covers the root, a child and its sibling, since each has to be reset by the walk that
    // visited it.
    for (KagBody* b : {&root, &body, &sibling}) {
        EXPECT_FALSE(b->boxStyle || b->wireframe || b->flatShaded || b->drawBones ||
                     b->drawGeometry || b->showSelectionBox || b->ghosted || b->xRay ||
                     b->effectsOff);
        EXPECT_EQ(0, b->axesMode);
    }
    EXPECT_EQ(0x0000ff00u, body.highlightColour) << "the highlight colour stays";
    EXPECT_EQ(depth, KgGetStackDepth(0));
    float after[16];
    KgGetModelviewMatrix(after);
    // Compared exactly, so undoing the transforms by multiplying with inverses would risk failing
    // on rounding.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]) << i;
    EXPECT_EQ(2, KgGetPolygonMode()) << "polygons filled again";
}

TEST_F(KagBodyPassDrawTest, TranslucentPassesSkipSubtreesWithoutTranslucentContent) {
    // The root has two branches: plain with a child of its own, both red and opaque, and glassy in
    // half blue. The root has no elements but is still visited, because the way to glassy leads
    // through it.
    KagBody root, plain, plainChild, glassy;
    root.children.append(&plain);
    plain.children.append(&plainChild);
    root.children.append(&glassy);
    for (KagBody* b : {&plain, &plainChild, &glassy}) {
        KagPolygon* p = addPolygon(*b, {addVertex(*b, 1, 1, 0), addVertex(*b, 5, 1, 0),
                                        addVertex(*b, 1, 5, 0)});
        p->material = b == &glassy ? blueHalf.get() : red.get();
        b->partitionElements();
    }
    KagBodyUpdateContext context;
    root.refreshTranslucency(&context);
    std::vector<KagBody*> before, after;
    KagBodyDrawPass p = pass(Translucent);
    // These callbacks capture nothing and get their vector through the data pointer, just as
    // Callback::before gets its object.
    p.beforeBody = [](KagBody* b, const KagBodyDrawPass&, KtCoordSystem&, void* data) {
        static_cast<std::vector<KagBody*>*>(data)->push_back(b);
        return false;
    };
    p.beforeBodyData = &before;
    p.afterBody = [](KagBody* b, const KagBodyDrawPass&, bool, void* data) {
        static_cast<std::vector<KagBody*>*>(data)->push_back(b);
    };
    p.afterBodyData = &after;
    root.drawHierarchy(p, true);
    // The order counts. The root comes first in the after list as well, so afterBody is called for
    // a body before the walk goes down to its children, not once the subtree is finished.
    const std::vector<KagBody*> want = {&root, &glassy};
    EXPECT_EQ(want, before);
    EXPECT_EQ(want, after);

    // The opaque pass walks everything.
    before.clear();
    after.clear();
    p.translucent = false;
    root.drawHierarchy(p, true);
    // Root, plain, plainChild and glassy make four visits.
    EXPECT_EQ(4u, before.size());
    EXPECT_EQ(4u, after.size());
}

TEST_F(KagBodyPassDrawTest, TranslucentElementsBlendFarthestFirst) {
    auto redHalf = emissive(1, 0, 0, 0.5f);
    KagBody root, body;
    root.children.append(&body);
    // The near quad comes first in the element list; back to front draws the far one first.
    auto quad = [&](float z, KagMaterial* m) {
        // Both quads cover pixels 8 to 40, so the probe at (24, 24) lies under both of them. The
        // view looks down the negative z axis, so z = 10 is nearer than z = -10.
        addPolygon(body, {addVertex(body, u(8), u(8), z), addVertex(body, u(40), u(8), z),
                          addVertex(body, u(40), u(40), z), addVertex(body, u(8), u(40), z)})
            ->material = m;
    };
    quad(10, redHalf.get());
    quad(-10, blueHalf.get());
    body.partitionElements();
    KagBodyUpdateContext context;
    root.refreshTranslucency(&context);
    // Both quads must be in the translucent list, or there would be no order to test.
    ASSERT_EQ(2, body.translucentElements.count());
    KagBodyDrawPass p = pass(Translucent);
    p.beforeBody = [](KagBody* b, const KagBodyDrawPass&, KtCoordSystem&, void*) {
        b->drawGeometry = true;
        return false;
    };
    clear();
    root.drawHierarchy(p, true);
    // Blue at half over black, then red at half over that.
    const Rgb want = {128, 0, 64};
    EXPECT_TRUE(near(want, at(24, 24))) << show(at(24, 24));
    // The sort for drawing must not reorder the body's own list: the near red quad, added first,
    // is still at index 0 after the walk.
    EXPECT_EQ(redHalf.get(), body.translucentElements[0]->material) << "the list keeps its order";
    // redHalf is local to this test, unlike the fixture's materials, so the release has to happen
    // before it goes out of scope.
    KagReleaseMaterial();
}

TEST_F(KagBodyPassDrawTest, VertexEffectsMoveTheDrawnGeometryUnlessSwitchedOff) {
    KagSliderGroup group;
    // A slider at 1 applies the blend in full: each vertex moves by u(32), 32 pixels to the right,
    // which takes the triangle from x 8.5 to 24.5 over to 40.5 to 56.5.
    group.sliderValues.append(1.0f);
    for (bool off : {false, true}) {
        KagBody root, body;
        root.children.append(&body);
        const KtPoint sideways(1, 0, 0); // replaced when the pass recomputes normals
        KagPolygon* p = addPolygon(body, {addVertex(body, u(8.5f), u(8.5f), 0, sideways),
                                          addVertex(body, u(24.5f), u(8.5f), 0, sideways),
                                          addVertex(body, u(8.5f), u(24.5f), 0, sideways)});
        p->material = red.get();
        for (int i = 0; i < body.vertices.count(); ++i)
            body.vertices[i]->addEffect(blend(&group, 0, KtPoint(u(32), 0, 0)));
        // Has to follow addEffect, since it collects the vertices that carry effects into the
        // body's effectVertices.
        body.rebuildEffectVertices();
        body.normalsValid = 1; // computed before: the next computation starts from zero
        body.partitionElements();
        KagBodyDrawPass p2 = pass(Opaque);
        p2.dynamicNormals = true;
        // Both lambdas are captureless so that they convert to one function pointer type, which
        // the conditional operator needs. Capturing off in a single lambda would not convert.
        p2.beforeBody = off ? [](KagBody* b, const KagBodyDrawPass&, KtCoordSystem&, void*) {
            b->drawGeometry = true;
            b->effectsOff = true;
            return false;
        }
                            : [](KagBody* b, const KagBodyDrawPass&, KtCoordSystem&, void*) {
                                  b->drawGeometry = true;
                                  return false;
                              };
        clear();
        root.drawHierarchy(p2, true);
        const char* name = off ? "effects off" : "effects on";
        // The two probes are 32 pixels apart, the distance of the blend, so they hit the same spot
        // of the triangle at rest and moved. Checking both also catches a triangle drawn in both
        // places.
        EXPECT_TRUE(near(off ? kRed : kBlack, at(12, 12))) << name << ": at rest";
        EXPECT_TRUE(near(off ? kBlack : kRed, at(44, 12))) << name << ": moved";
        if (!off)
            expectPoint(KtPoint(0, 0, 1), body.vertices[0]->normal, "normals recomputed");
        KagReleaseMaterial();
    }
}

TEST_F(KagBodyPassDrawTest, DrawingAloneUsesTheBaseTransformAndRestoresTheMatrix) {
    KagBody body;
    addPolygon(body, {addVertex(body, 0, 0, 0), addVertex(body, u(16), 0, 0),
                      addVertex(body, 0, u(16), 0)})
        ->material = red.get();
    body.partitionElements();
    body.baseTransform.setTranslation(KtPoint(u(32), u(32), 0));
    // There is no callback to set this flag when a body is drawn without a walk, so the test sets
    // it by hand.
    body.drawGeometry = true;
    const int depth = KgGetStackDepth(0);
    clear();
    body.drawAlone();
    // Pixel (36, 36) is about 4 pixels inside the triangle once it is moved by 32. Pixel (4, 4) is
    // the same spot without the base transform and has to stay black.
    EXPECT_TRUE(near(kRed, at(36, 36)));
    EXPECT_TRUE(near(kBlack, at(4, 4)));
    EXPECT_EQ(depth, KgGetStackDepth(0));
    KagReleaseMaterial();
}

// Needs no GL. The sort is ascending and must move the two arrays in step; keyOf remembers which
// key each element started with, so a pair torn apart shows up. Elements with equal keys may end
// in either order, as stability is not checked.
TEST(KagBodyDepthSortTest, QuickSortByKeyMovesElementsWithKeys) {
    struct Case {
        const char* name;
        std::vector<float> keys;
    } cases[] = {
        {"empty", {}},
        {"one", {3}},
        {"sorted", {1, 2, 3, 4}},
        {"reversed", {5, 4, 3, 2, 1}},
        {"equal keys", {2, 1, 2, 1, 2}},
        {"mixed", {0.5f, -3, 7, 7, -1, 2, 0, -3, 9, 4, 1}},
    };
    for (const Case& c : cases) {
        const int n = int(c.keys.size());
        KtDArray<float> keys;
        KtDArray<Kag_BodyElement*> elements;
        // Owns the polygons; the elements array and the map only borrow their addresses.
        std::vector<std::unique_ptr<KagPolygon>> made;
        std::map<Kag_BodyElement*, float> keyOf;
        for (int i = 0; i < n; ++i) {
            made.emplace_back(new KagPolygon());
            keys.append(c.keys[size_t(i)]);
            elements.append(made.back().get());
            keyOf[made.back().get()] = c.keys[size_t(i)];
        }
        // Both bounds are inclusive, hence n - 1. The empty case therefore passes 0 and -1, which
        // must be accepted as an empty range.
        KagQuickSortByKey(keys, elements, 0, n - 1);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(keyOf[elements[i]], keys[i]) << c.name << " " << i;
            if (i > 0) {
                EXPECT_LE(keys[i - 1], keys[i]) << c.name << " " << i;
            }
        }
    }
    // Ranges outside the arrays sort what lies inside and read nothing beyond.
    KtDArray<float> keys;
    KtDArray<Kag_BodyElement*> elements;
    KagPolygon a, b;
    keys.append(2);
    keys.append(1);
    elements.append(&a);
    elements.append(&b);
    // Neither call may move anything: the first range is empty, and the second starts beyond the
    // two entries, so a is still first.
    KagQuickSortByKey(keys, elements, 0, -1);
    KagQuickSortByKey(keys, elements, 5, 9);
    EXPECT_EQ(&a, elements[0]);
    // The upper bound is cut to the last entry, so keys 2, 1 become 1, 2 and b moves to the front
    // along with its key.
    KagQuickSortByKey(keys, elements, 0, 40);
    EXPECT_EQ(&b, elements[0]);
    EXPECT_EQ(1.0f, keys[0]);
}

TEST_F(KagBodyPassDrawTest, EyeDepthOrderFollowsTheModelview) {
    KagBody body;
    // The triangles differ only in z and are listed as mid, nearest, farthest, an order that is
    // right for neither of the two views below.
    auto triangleAt = [&](float z) {
        return addPolygon(body, {addVertex(body, 0, 0, z), addVertex(body, 1, 0, z),
                                 addVertex(body, 0, 1, z)});
    };
    KagPolygon* mid = triangleAt(0);
    KagPolygon* nearest = triangleAt(5);
    KagPolygon* farthest = triangleAt(-5);
    KtDArray<Kag_BodyElement*> list;
    for (Kag_BodyElement* e : {static_cast<Kag_BodyElement*>(mid), static_cast<Kag_BodyElement*>(nearest),
                               static_cast<Kag_BodyElement*>(farthest)})
        list.append(e);
    KgLoadIdentity();
    // With an identity modelview the eye depth is z itself, so -5 comes first, then 0, then 5:
    // farthest first, the order blending needs.
    KagSortByEyeDepth(list);
    EXPECT_EQ(farthest, list[0]);
    EXPECT_EQ(mid, list[1]);
    EXPECT_EQ(nearest, list[2]);
    // Turned half a turn about y, the order reverses.
    KgRotateY(3.14159265f);
    KagSortByEyeDepth(list);
    EXPECT_EQ(nearest, list[0]);
    EXPECT_EQ(farthest, list[2]);
    KgLoadIdentity();
}

// The pick context is one shared instance, so what a test leaves in it would reach the next one.
// The set-up therefore empties the registrations and the anim stack, and puts the registry back to
// its first size after a test that made it grow.
class KagBodyPickTest : public KagBodyPassDrawTest {
protected:
    void SetUp() override {
        KagBodyPassDrawTest::SetUp();
        KagPickContext& pick = KagPickContext::instance();
        pick.registeredCount = 0;
        pick.registry.resize(KagPickContext::kRegistrySize);
        pick.animStack.clear();
        pick.setPickSize(3, 3);
    }
};

TEST_F(KagBodyPickTest, DrawnBodiesAreNamedByTheirRegistryEntries) {
    KagBody root, body, other, boneOnly;
    fill(root, body);
    root.children.append(&other);
    addPolygon(other, {addVertex(other, u(50), u(50), 0), addVertex(other, u(60), u(50), 0),
                       addVertex(other, u(50), u(60), 0)});
    root.children.append(&boneOnly);
    // This body has a bone and no elements, so a hit on it can come only from its bone.
    boneOnly.bones.append(KagBone(KtPoint(u(30), u(56), 0), KtPoint(u(45), u(56), 0)));
    boneOnly.bones[0].rebuild();
    for (KagBody* b : {&body, &other})
        b->partitionElements();
    KagPickContext& pick = KagPickContext::instance();
    KagAnim* anim = reinterpret_cast<KagAnim*>(&root); // only its address is kept
    Callback callback;
    callback.flags.bones = true;
    callback.flags.xRay = true; // bones still drawn while picking
    KagBodyDrawPass p = pass(Opaque);
    p.beforeBody = [](KagBody* b, const KagBodyDrawPass& pass, KtCoordSystem& m, void* data) {
        // The shared callback leaves boneOnly alone because it has no elements, so the bone and
        // x-ray flags are set again here for each body.
        Callback::before(b, pass, m, data);
        b->drawBones = true;
        b->xRay = true;
        return false;
    };
    p.beforeBodyData = &callback;

    struct Case {
        const char* name;
        float x, y;
        bool withAnim;
        std::vector<KagBody*> hits;
    } cases[] = {
        {"the triangle", 16, 16, false, {&body}},
        {"the other body", 52, 52, true, {&other}},
        {"an x-ray bone", 38, 56, false, {&boneOnly}},
        {"nothing there", 44, 44, false, {}},
    };
    for (const Case& c : cases) {
        // Reset by hand for each case so that the count checked below belongs to this walk alone.
        pick.registeredCount = 0;
        pick.animStack.clear();
        if (c.withAnim)
            pick.animStack.append(anim);
        // The order matters: begin the selection, draw, end it, and only then collect the hits.
        // KagPicking() is true just between the first and the third step.
        pick.beginSelection(c.x, c.y);
        EXPECT_TRUE(KagPicking());
        root.drawHierarchy(p, true);
        pick.endSelection();
        EXPECT_FALSE(KagPicking());
        // Every body with elements or bones registered twice: before and after the callback.
        EXPECT_EQ(6, pick.registeredCount) << c.name;
        // A body is registered twice per walk but must be reported once: the comparison with
        // c.hits also fails on duplicates. Each hit carries the anim that was on the stack while
        // drawing, or null when the stack was empty.
        KtDArray<KagPickAnimBody> hits;
        pick.collectHits(hits);
        std::vector<KagBody*> got;
        for (int i = 0; i < hits.count(); ++i) {
            got.push_back(hits[i].body);
            EXPECT_EQ(c.withAnim ? anim : nullptr, hits[i].anim) << c.name;
            EXPECT_GE(hits[i].depth, 0.0f) << c.name;
            EXPECT_LE(hits[i].depth, 1.0f) << c.name;
        }
        EXPECT_EQ(c.hits, got) << c.name;
    }
}

TEST_F(KagBodyPickTest, ForeignNamesAndOverflowGiveNoHits) {
    KagPickContext& pick = KagPickContext::instance();
    // Raw GL geometry around the pick point (12, 12), drawn without a body so that the test alone
    // decides which name is loaded.
    auto triangle = [] {
        glBegin(GL_TRIANGLES);
        glVertex3f(u(10), u(10), 0);
        glVertex3f(u(20), u(10), 0);
        glVertex3f(u(10), u(20), 0);
        glEnd();
    };
    KagBody body;
    // A drawable's own name far beyond the registered bodies.
    pick.beginSelection(12, 12);
    const int index = pick.registerPickBody(&body);
    EXPECT_EQ(0, index);
    // Replaces the name before drawing. The triangle is hit, but 100000 matches no registered
    // entry, since only index 0 is in use, so the record has to be dropped and not used as an
    // index.
    glLoadName(100000);
    triangle();
    pick.endSelection();
    KtDArray<KagPickAnimBody> hits;
    pick.collectHits(hits);
    EXPECT_EQ(0, hits.count());

    // More hit records than the buffer holds.
    pick.registeredCount = 0;
    pick.beginSelection(12, 12);
    pick.registerPickBody(&body);
    // In selection mode GL writes a hit record when the name changes after a hit, so loading
    // another name after each triangle forces one record per turn. A record with one name takes
    // four values, so 13000 turns need 52000. On overflow GL reports no usable count, and no
    // partial list may come back.
    for (int i = 0; i < 13000; ++i) {
        glLoadName(0);
        triangle();
        glLoadName(0xffffffffu);
    }
    pick.endSelection();
    pick.collectHits(hits);
    EXPECT_EQ(0, hits.count());
    EXPECT_FALSE(KagPicking());

    // The registry grows past its first size.
    pick.registeredCount = 0;
    // Sets the first size explicitly, so that exactly one registration too many is made and the
    // registry grows by a single step of kRegistryGrowth. The body at index kRegistrySize shows
    // that the entry which caused the growth was stored as well.
    pick.registry.resize(KagPickContext::kRegistrySize);
    for (int i = 0; i < KagPickContext::kRegistrySize + 1; ++i)
        pick.registerPickBody(&body);
    EXPECT_EQ(KagPickContext::kRegistrySize + KagPickContext::kRegistryGrowth,
              pick.registry.count());
    EXPECT_EQ(&body, pick.registry[KagPickContext::kRegistrySize].body);
}

} // namespace
