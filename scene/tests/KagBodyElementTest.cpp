// What every body element shares: bounds of empty and one-vertex elements, copies that keep the
// material (also as textured kinds), the validity check, the vertex list by type, the vertex
// list's own storage (inside the element up to four, beyond that on the heap: grown, copied,
// moved, relocated), and the untextured drawing of plain kinds; and the line element's drawing,
// width and flip.
#include "scene/KagBodyElement.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/KagBone.h"
#include "scene/KagElementCast.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"

#include "SceneGLTest.h"

using scenetest::arrayOf;

namespace {

// The order is min x, max x, min y, max y, min z, max z, so an even index is a lower end and an
// odd one an upper end; the test of empty elements relies on that.
struct Bounds {
    float v[6];
};

// Asks for the six extremes by separate calls, so that the result can be held against the single
// call bounds(lo, hi).
Bounds boundsOf(const Kag_BodyElement& e) {
    return Bounds{{e.minX(), e.maxX(), e.minY(), e.maxY(), e.minZ(), e.maxZ()}};
}

// Each kind over vertex pointers, empty and with the given vertices.
std::vector<std::pair<std::string, std::unique_ptr<Kag_BodyElement>>>
elementsOver(const KtArray<KagVertex*>& v) {
    // Every element gets the same vertex pointers, not copies of the vertices, so an effect put on
    // one vertex shows through all five kinds at once.
    std::vector<std::pair<std::string, std::unique_ptr<Kag_BodyElement>>> out;
    KagPolygon* p = new KagPolygon();
    p->setVertices(v);
    out.emplace_back("polygon", p);
    KagTexturedPolygon* tp = new KagTexturedPolygon();
    tp->setVertices(v);
    out.emplace_back("textured polygon", tp);
    KagTMesh* m = new KagTMesh();
    // The second array is left empty here, so a mesh has to accept vertices that come without it;
    // the copy test below passes one int per vertex instead.
    m->setVertices(v, KtArray<int>());
    out.emplace_back("mesh", m);
    KagTexturedTMesh* tm = new KagTexturedTMesh();
    tm->setVertices(v, KtArray<int>());
    out.emplace_back("textured mesh", tm);
    KagLine* l = new KagLine();
    l->setVertices(v);
    out.emplace_back("line", l);
    return out;
}

} // namespace

TEST(KagBodyElementTest, EmptyElementsWidenNoBoxAndOneVertexIsBothEnds) {
    for (auto& e : elementsOver(KtArray<KagVertex*>())) {
        const Bounds b = boundsOf(*e.second);
        // An empty box is inside out: its lower ends are FLT_MAX and its upper ends -FLT_MAX.
        // Merged into another box by min and max it changes nothing, whereas a box of zeros would
        // pull the origin in.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(i % 2 ? -FLT_MAX : FLT_MAX, b.v[i]) << e.first << " " << i;
        EXPECT_FALSE(e.second->hasVertexEffects()) << e.first;
        EXPECT_TRUE(e.second->isValid()) << e.first;
    }
    scenetest::Vertices make;
    KagVertex* one = make(1, -2, 3);
    for (auto& e : elementsOver(arrayOf<KagVertex*>({one}))) {
        const Bounds b = boundsOf(*e.second);
        // The negative y matters: a maximum that started from 0 would give 0 here instead of -2.
        EXPECT_EQ((std::vector<float>{1, 1, -2, -2, 3, 3}), std::vector<float>(b.v, b.v + 6))
            << e.first;
    }
}

TEST(KagBodyElementTest, BoundsAndEffectsOverTheVertices) {
    scenetest::Vertices make;
    KagVertex* a = make(1, 5, -1);
    KagVertex* b = make(-3, 2, 4);
    KagVertex* c = make(2, -7, 0);
    // The ends of each axis come from different vertices: x runs from -3 (b) to 2 (c), y from -7
    // (c) to 5 (a), z from -1 (a) to 4 (b). A scan that skips the first or the last vertex gets at
    // least one of them wrong.
    for (auto& e : elementsOver(arrayOf<KagVertex*>({a, b, c}))) {
        const Bounds bb = boundsOf(*e.second);
        EXPECT_EQ((std::vector<float>{-3, 2, -7, 5, -1, 4}), std::vector<float>(bb.v, bb.v + 6))
            << e.first;
        EXPECT_FALSE(e.second->hasVertexEffects()) << e.first;
        // The effect sits on the last vertex, so a check that stops early would miss it.
        c->addEffect(new KagVertexFlex2Effect(0.5f, 2));
        EXPECT_TRUE(e.second->hasVertexEffects()) << e.first;
        // The next kind holds the same vertex and first expects to find no effects, so the effect
        // has to go before the loop continues.
        c->removeEffect(c->effects[0]);
    }
}

// The one-pass box of every kind and of a bone gives the six extremes bit for bit: empty, one
// vertex, and vertices with a NaN coordinate first, in the middle and last, and infinities.
TEST(KagBodyElementTest, TheBoxInOnePassIsTheSixExtremes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    scenetest::Vertices make;
    const std::vector<std::vector<KagVertex*>> lists = {
        {},
        {make(1, -2, 3)},
        {make(nan, 1, 2), make(4, nan, -1), make(-3, 2, nan)},
        {make(1, 5, -1), make(nan, nan, nan), make(2, -7, 0)},
        {make(-inf, 0, 1), make(2, inf, -0.0f), make(0.0f, -1, nan)},
    };
    // Compares bits rather than values: with == a NaN would differ from itself, and -0.0 would
    // pass for 0.0.
    auto same = [](const Kag_BodyElement& e, const std::string& what) {
        float lo[3], hi[3];
        e.bounds(lo, hi);
        const Bounds six = boundsOf(e);
        // Interleaves the two corners into the order that Bounds uses, since memcmp needs both
        // arrays laid out alike.
        const float pass[6] = {lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
        EXPECT_EQ(0, std::memcmp(pass, six.v, sizeof pass)) << what;
    };
    for (size_t k = 0; k < lists.size(); ++k) {
        // The same pointers are copied into the toolkit's own array type, because the element
        // setters do not take a std::vector.
        KtDArray<KagVertex*> v;
        for (KagVertex* x : lists[k])
            v.append(x);
        for (auto& e : elementsOver(v))
            same(*e.second, e.first + " over list " + std::to_string(k));
    }
    // A bone is not set up from a vertex list, so elementsOver does not make one and it is checked
    // here by itself, as constructed.
    KagBone bone;
    same(bone, "bone");
}

TEST(KagBodyElementTest, CopiesKeepTheMaterialAlsoAsTexturedKinds) {
    KagMaterial material;
    scenetest::Vertices make;
    const KtArray<KagVertex*> v = arrayOf<KagVertex*>({make(0, 0), make(1, 0), make(0, 1)});
    KagPolygon polygon;
    polygon.setVertices(v);
    polygon.material = &material;
    polygon.swapped = 1;
    // The textured copy turns type 0 into type 4 and takes over material, swapped flag and vertex
    // pointers. The source has no texture coordinates, so the copy's list stays empty rather than
    // being filled with zeros.
    KagTexturedPolygon texturedPolygon(polygon);
    EXPECT_EQ(4, texturedPolygon.elementType());
    EXPECT_EQ(&material, texturedPolygon.material);
    EXPECT_EQ(1, texturedPolygon.swapped);
    EXPECT_EQ(v[1], texturedPolygon.vertices[1]);
    EXPECT_EQ(0, texturedPolygon.textureCoords.count());
    EXPECT_FALSE(texturedPolygon.translucentTexture);
    // The way back: the source is of type 4, the second argument is 0, and the copy reports type
    // 0.
    KagPolygon again(texturedPolygon, 0);
    EXPECT_EQ(0, again.elementType());
    EXPECT_EQ(&material, again.material);
    // The corners (0, 0), (1, 0), (0, 1) run counterclockwise, so the cross product of the edges
    // (1, 0, 0) and (0, 1, 0) points along +z with length 1.
    EXPECT_FLOAT_EQ(1.0f, again.facetNormal.z);
    // Copying a polygon that has no vertices must work too and give another empty one.
    KagPolygon none;
    KagPolygon copyOfNone(none);
    EXPECT_EQ(0, copyOfNone.vertices.count());

    KagTMesh mesh;
    mesh.setVertices(v, arrayOf<int>({0, 0, 0}));
    mesh.material = &material;
    KagTexturedTMesh texturedMesh(mesh);
    EXPECT_EQ(6, texturedMesh.elementType());
    EXPECT_EQ(&material, texturedMesh.material);
    // Three facet normals for three vertices: the count follows the vertices, not the single
    // triangle that they span.
    EXPECT_EQ(3, texturedMesh.facetNormals.count());
    EXPECT_EQ(0, texturedMesh.textureCoords.count());
    KagTMesh plainAgain(texturedMesh, 5);
    EXPECT_EQ(&material, plainAgain.material);

    KagLine line;
    line.setVertices(v);
    line.material = &material;
    // The width is set to something other than 1 to show that a copy does not take it over:
    // lineCopy below is back at 1, although its material and vertices are kept.
    line.lineWidth = 4;
    KagLine lineCopy(line);
    EXPECT_EQ(8, lineCopy.elementType());
    EXPECT_EQ(&material, lineCopy.material);
    EXPECT_EQ(1, lineCopy.lineWidth);
    EXPECT_EQ(3, lineCopy.vertexCount());

    KagBone bone;
    bone.material = &material;
    KagBone boneCopy(bone);
    EXPECT_EQ(&material, boneCopy.material);
}

TEST(KagBodyElementTest, ValidOnlyWithLiveTagsAndAMaterialThatIsOne) {
    KagMaterial material;
    KagPolygon polygon;
    // An element without a material counts as valid; only a material that is present gets its tag
    // checked.
    EXPECT_TRUE(polygon.isValid());
    polygon.material = &material;
    EXPECT_TRUE(polygon.isValid());
    // Any value other than kRecordTag makes the material no longer pass for one, and the polygon
    // that points at it becomes invalid although its own tag is intact.
    material.recordTag = 0x123;
    EXPECT_FALSE(polygon.isValid());
    // The material is made good again first, so that the next failure can come only from the
    // polygon's own tag.
    material.recordTag = KagMaterial::kRecordTag;
    polygon.recordTag = 0;
    EXPECT_FALSE(polygon.isValid());
}

TEST(KagBodyElementTest, VertexListOfPolygonsAndMeshesOnly) {
    scenetest::Vertices make;
    const KtArray<KagVertex*> v = arrayOf<KagVertex*>({make(0, 0), make(1, 0), make(0, 1)});
    for (auto& e : elementsOver(v)) {
        // No list can have the count -5, so finding it unchanged afterwards proves that vertexList
        // leaves the argument alone when it returns null.
        int count = -5;
        KagVertex* const* list = e.second->vertexList(count);
        // Type 8 is the line. It does hold vertices, yet vertexList gives null for it, so a caller
        // must test the pointer before it uses the count.
        if (e.second->elementType() == 8) {
            EXPECT_EQ(nullptr, list);
            EXPECT_EQ(-5, count);
        } else {
            ASSERT_NE(nullptr, list) << e.first;
            EXPECT_EQ(3, count) << e.first;
            EXPECT_EQ(v[2], list[2]) << e.first;
        }
    }
    KagBone bone;
    int count = -5;
    EXPECT_EQ(nullptr, bone.vertexList(count));
    EXPECT_EQ(-5, count);
}

namespace {

// Copies the entries out through begin and end, so that a whole list can be compared with an
// expected one, in content, order and length.
std::vector<KagVertex*> entriesOf(const KagVertexList& list) {
    return std::vector<KagVertex*>(list.begin(), list.end());
}

// Distinct vertex pointers (never dereferenced), as many as asked.
std::vector<KagVertex*> pointers(int n, int base = 0) {
    // Static, so the same index gives the same address on every call and two calls can be
    // compared. base + n must not pass 64; the largest use below is 20 + 40 = 60.
    static KagVertex pool[64];
    std::vector<KagVertex*> out;
    for (int i = 0; i < n; ++i)
        out.push_back(&pool[base + i]);
    return out;
}

} // namespace

// Lists of the counts around the inline size, each made by appends, by assignment and by a
// resize filled in place: the same pointers in order, on the heap only past four entries, and
// copies (constructed and assigned, over lists shorter and longer) that are equal and apart.
TEST(KagBodyElementTest, VertexListsOfEveryCountKeepTheirPointersThroughCopies) {
    const std::vector<int> counts = {0, 1, 3, 4, 5, 8, 9, 17, 40};
    for (int n : counts) {
        SCOPED_TRACE("count " + std::to_string(n));
        const std::vector<KagVertex*> want = pointers(n);
        // Three ways to the same content: growing entry by entry, taking a block at once, and
        // resizing before the entries are written through the index.
        KagVertexList appended, assigned, filled;
        for (KagVertex* v : want)
            appended.append(v);
        assigned.assign(want.data(), n);
        filled.resize(n);
        for (int i = 0; i < n; ++i) {
            // Entries made by a resize start as null, so a list that is only partly filled holds
            // no stray pointers.
            EXPECT_EQ(nullptr, filled[i]);
            filled[i] = want[size_t(i)];
        }
        for (const KagVertexList* list : {&appended, &assigned, &filled}) {
            EXPECT_EQ(n, list->count());
            EXPECT_EQ(want, entriesOf(*list));
            EXPECT_EQ(n > KagVertexList::kInline, list->onHeap());
            EXPECT_EQ(list->items(), list->begin());
        }
        KagVertexList copy(appended);
        EXPECT_EQ(want, entriesOf(copy));
        if (n > 0) {
            // Clears the first entry of the copy only. If both lists used one heap block,
            // appended[0] would turn null as well.
            copy[0] = nullptr;
            EXPECT_EQ(want[0], appended[0]) << "a copy shares no storage";
        }
        // Every count is assigned over every other, 9 times 9 pairs, which covers all changes of
        // storage: inside to inside, inside to heap, heap to inside and heap to heap.
        for (int other : counts) {
            KagVertexList target;
            // Taken from 20 on, the old entries differ from the wanted ones at every index, so one
            // that the assignment failed to overwrite would be noticed.
            const std::vector<KagVertex*> old = pointers(other, 20);
            target.assign(old.data(), other);
            target = appended;
            EXPECT_EQ(want, entriesOf(target)) << "over " << other;
        }
        KagVertexList& self = appended;
        // An assignment that released its old storage before reading the source would lose the
        // entries here; from five entries on they lie in a heap block.
        appended = self;
        EXPECT_EQ(want, entriesOf(appended)) << "assigned to itself";
    }
}

// Moves hand the pointers over and leave the source empty and usable; a resize keeps the first
// entries when it shrinks and gives null ones when it grows again.
TEST(KagBodyElementTest, VertexListsMoveAndResizeKeepingTheirFirstEntries) {
    for (int n : {0, 2, 4, 5, 12}) {
        SCOPED_TRACE("count " + std::to_string(n));
        const std::vector<KagVertex*> want = pointers(n);
        KagVertexList source;
        source.assign(want.data(), n);
        // A heap block must have one owner after the move. The source therefore reports no entries
        // and no heap storage, and its destruction cannot free what the target now uses.
        KagVertexList moved(std::move(source));
        EXPECT_EQ(want, entriesOf(moved));
        EXPECT_EQ(0, source.count());
        EXPECT_FALSE(source.onHeap());
        // The emptied source has to work like a new list. For the count 0 there is no pointer to
        // take, so a null one is appended, which still counts as an entry.
        source.append(want.empty() ? nullptr : want[0]);
        EXPECT_EQ(1, source.count());
        // One old entry lies inside the target and seven lie on the heap, so the move also has to
        // deal with storage that the target already had.
        for (int other : {1, 7}) {
            KagVertexList target;
            const std::vector<KagVertex*> old = pointers(other, 30);
            target.assign(old.data(), other);
            // Moves from a fresh copy, because moved is needed again in the next round and for the
            // resizing below.
            KagVertexList from(moved);
            target = std::move(from);
            EXPECT_EQ(want, entriesOf(target)) << "over " << other;
            EXPECT_EQ(0, from.count());
        }
        KagVertexList sized(moved);
        sized.resize(n / 2);
        EXPECT_EQ(std::vector<KagVertex*>(want.begin(), want.begin() + n / 2), entriesOf(sized));
        // Growing again must not bring old pointers back. With n = 12 the list shrinks to 6 and
        // returns to 12; entries 6 to 11 have to be null although they held want[6] to want[11]
        // before.
        sized.resize(n / 2 + 6);
        for (int i = n / 2; i < sized.count(); ++i)
            EXPECT_EQ(nullptr, sized[i]) << i;
        for (int i = 0; i < n / 2; ++i)
            EXPECT_EQ(want[size_t(i)], sized[i]) << i;
    }
}

// Arrays of elements held by value move their storage bytewise as they grow: every element's
// vertices, inside it or on the heap, are still its own afterwards; and a flip reverses them,
// odd and even counts, both sides of the inline size.
TEST(KagBodyElementTest, ElementsKeepTheirVerticesWhenAnArrayMovesThemAndWhenFlipped) {
    scenetest::Vertices make;
    std::vector<KagVertex*> v;
    for (int i = 0; i < 9; ++i)
        v.push_back(make(float(i), float(i * i), 1));
    const std::vector<int> counts = {3, 4, 5, 9};
    KtDArray<KagTMesh> meshes;
    KtDArray<KagPolygon> polygons;
    // Both arrays grow by one element per round, so elements filled in earlier rounds are carried
    // along whenever the storage is moved.
    for (int round = 0; round < 40; ++round) {
        const int n = counts[size_t(round) % counts.size()];
        KtArray<KagVertex*> list;
        list.resize(n);
        // The start shifts with the round, so neighbouring elements hold different lists. Round 6
        // has five corners, v[6], v[7], v[8], v[0], v[1]; the checking loop repeats the same
        // formula.
        for (int i = 0; i < n; ++i)
            list[i] = v[size_t((i + round) % 9)];
        meshes.resize(round + 1);
        meshes[round].setVertices(list, KtArray<int>());
        polygons.resize(round + 1);
        polygons[round].setVertices(list);
    }
    // Checked only after all the growth, when the early elements have been through every move. A
    // list that remembered the address of its own inside storage would by now point into an array
    // that is gone.
    for (int round = 0; round < 40; ++round) {
        const int n = counts[size_t(round) % counts.size()];
        std::vector<KagVertex*> want;
        for (int i = 0; i < n; ++i)
            want.push_back(v[size_t((i + round) % 9)]);
        EXPECT_EQ(want, entriesOf(meshes[round].vertices)) << "mesh " << round;
        EXPECT_EQ(want, entriesOf(polygons[round].vertices)) << "polygon " << round;
        // With 3, 5 or 9 corners the middle one stays where it is; with 4 all of them change
        // places.
        polygons[round].flip();
        EXPECT_EQ(std::vector<KagVertex*>(want.rbegin(), want.rend()),
                  entriesOf(polygons[round].vertices))
            << "flipped polygon " << round;
    }
}

namespace {

// A class of polygon the quick cast does not know.
class OtherPolygon : public KagPolygon {};

} // namespace

// The quick cast gives what dynamic_cast gives, for every kind of element (a line and an
// unknown class of polygon among them, which it leaves to dynamic_cast) and every class asked
// for.
TEST(KagBodyElementTest, QuickCastsAgreeWithDynamicCasts) {
    scenetest::Vertices make;
    const KtArray<KagVertex*> v = arrayOf<KagVertex*>({make(0, 0), make(1, 0), make(0, 1)});
    auto elements = elementsOver(v);
    elements.emplace_back("other polygon", new OtherPolygon());
    for (auto& e : elements) {
        Kag_BodyElement* x = e.second.get();
        const Kag_BodyElement* c = x;
        // Both sides are compared as pointers, so a cast that should fail must give null and one
        // that should succeed must give the same address.
        EXPECT_EQ(dynamic_cast<KagPolygon*>(x), KagElementAs<KagPolygon>(x)) << e.first;
        EXPECT_EQ(dynamic_cast<KagTexturedPolygon*>(x), KagElementAs<KagTexturedPolygon>(x))
            << e.first;
        EXPECT_EQ(dynamic_cast<KagTMesh*>(x), KagElementAs<KagTMesh>(x)) << e.first;
        EXPECT_EQ(dynamic_cast<const KagTexturedTMesh*>(c), KagElementAs<KagTexturedTMesh>(c))
            << e.first;
        EXPECT_EQ(dynamic_cast<KagFlexiblePolygon*>(x), KagElementAs<KagFlexiblePolygon>(x))
            << e.first;
        EXPECT_EQ(dynamic_cast<KagLine*>(x), KagElementAs<KagLine>(x)) << e.first;
        // This asks for a shared base class instead of one concrete kind, so several element types
        // have to be accepted.
        EXPECT_EQ(dynamic_cast<Kag_VertexListElement*>(x), KagElementAs<Kag_VertexListElement>(x))
            << e.first;
    }
    // A null element gives null, so callers need no test of their own before the cast.
    EXPECT_EQ(nullptr, KagElementAs<KagPolygon>(static_cast<Kag_BodyElement*>(nullptr)));
}

namespace {

class ElementDrawTest : public scenetest::SceneGLTest {};

} // namespace

TEST_F(ElementDrawTest, UntexturedDrawingOfPlainKindsIsTheSmoothDrawing) {
    scenetest::Vertices make;
    // Normals that differ per vertex, so that smooth shading shows them.
    const KtArray<KagVertex*> v = arrayOf<KagVertex*>(
        {make(10, 10, 0, KtPoint(0, 0, 1)), make(50, 12, 0, KtPoint(0.6f, 0, 0.8f)),
         make(14, 50, 0, KtPoint(0, 0.8f, 0.6f)), make(48, 52, 0, KtPoint(0, 0, 1))});
    for (auto& e : elementsOver(v)) {
        // The lighting is set up anew for each kind, so that nothing the previous element left in
        // the GL state decides the picture.
        light();
        if (auto* line = dynamic_cast<KagLine*>(e.second.get()))
            line->lineWidth = 3;
        const std::vector<uint8_t> smooth = drawn([&] { e.second->drawSmooth(); });
        const std::vector<uint8_t> untextured = drawn([&] { e.second->drawUntextured(); });
        EXPECT_EQ(smooth, untextured) << e.first;
        // Two blank pictures would also be equal. Counting the pixels, four bytes each, whose
        // first byte is not zero shows that something was really drawn.
        int lit = 0;
        for (size_t i = 0; i < smooth.size(); i += 4)
            lit += smooth[i] != 0;
        EXPECT_GT(lit, 0) << e.first;
    }
}

TEST_F(ElementDrawTest, LineDrawingWidthOutlineAndFlip) {
    scenetest::Vertices make;
    KagLine line;
    line.setVertices(
        arrayOf<KagVertex*>({make(10.5f, 10.5f), make(50.5f, 10.5f), make(30.5f, 40.5f)}));
    line.lineWidth = 3;
    white();
    const auto smooth = drawn([&] { line.drawSmooth(); });
    // The smooth drawing applies the line's own width and leaves it set in the GL state.
    EXPECT_EQ(3, KgGetLineWidth());
    // A width other than the line's own 3 tells the two sources apart: the flat drawing has to
    // come out 5 wide.
    glLineWidth(5);
    const auto flat = drawn([&] { line.drawFlat(); });
    EXPECT_EQ(5, KgGetLineWidth()); // the flat drawing keeps the current width
    const auto wide = drawn([&] {
        glBegin(GL_LINE_STRIP);
        glVertex2f(10.5f, 10.5f), glVertex2f(50.5f, 10.5f), glVertex2f(30.5f, 40.5f);
        glEnd();
    });
    EXPECT_EQ(wide, flat);
    // Back to the line's own width for the reference strip that the smooth picture is compared
    // with.
    glLineWidth(3);
    const auto strip3 = drawn([&] {
        glBegin(GL_LINE_STRIP);
        glVertex2f(10.5f, 10.5f), glVertex2f(50.5f, 10.5f), glVertex2f(30.5f, 40.5f);
        glEnd();
    });
    EXPECT_EQ(strip3, smooth);

    // The outline closes the polyline, in unlit white even while lighting is on.
    glLineWidth(1);
    light();
    // A dark current colour, with lighting on, so that the outline can only match the white loop
    // if it sets its own colour and turns lighting off. It stays off afterwards, as the next check
    // shows.
    glColor4ub(10, 20, 30, 255);
    const auto outline = drawn([&] { line.drawOutline(); });
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    white();
    // Three vertices give three segments here, the last from (30.5, 40.5) back to (10.5, 10.5),
    // where a strip would have only two.
    const auto loop = drawn([&] {
        glBegin(GL_LINE_LOOP);
        glVertex2f(10.5f, 10.5f), glVertex2f(50.5f, 10.5f), glVertex2f(30.5f, 40.5f);
        glEnd();
    });
    EXPECT_EQ(loop, outline);

    // A line of one vertex draws nothing visible.
    KagLine dot;
    dot.setVertices(arrayOf<KagVertex*>({make(20.5f, 20.5f)}));
    const auto nothing = drawn([&] { dot.drawSmooth(); });
    // One vertex makes no segment, so the picture must be zero in every byte.
    EXPECT_EQ(std::vector<uint8_t>(nothing.size(), 0), nothing);

    KagLine four;
    KagVertex* p[4] = {make(0, 0), make(1, 0), make(2, 0), make(3, 0)};
    four.setVertices(arrayOf<KagVertex*>({p[0], p[1], p[2], p[3]}));
    four.flip();
    EXPECT_EQ((std::vector<KagVertex*>{p[3], p[2], p[1], p[0]}),
              std::vector<KagVertex*>(four.vertices.items(), four.vertices.items() + 4));
}

TEST_F(ElementDrawTest, NonFiniteCoordinatesNeitherCrashNorReadPastTheArrays) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    scenetest::Vertices make;
    const KtArray<KagVertex*> v =
        arrayOf<KagVertex*>({make(nan, 0, 0), make(inf, 1, 0), make(0, -inf, nan), make(1, 1, 1)});
    white();
    for (auto& e : elementsOver(v)) {
        // No picture is compared in this loop; each call just has to return with coordinates that
        // defeat ordinary comparisons and arithmetic.
        e.second->drawSmooth();
        e.second->drawFlat();
        e.second->drawOutline();
        e.second->flip();
        // The y values are 0, 1, -inf and 1, so the minimum is -inf, and the flip just before
        // changes only the order of the vertices.
        EXPECT_EQ(-inf, e.second->minY()) << e.first;
    }
    KagPolygon p;
    p.setVertices(v);
    // NaN and 0 are both accepted for the x of the normal, since the corners define no plane; any
    // other number would be a made-up direction.
    EXPECT_TRUE(std::isnan(p.facetNormal.x) || p.facetNormal.x == 0) << p.facetNormal.x;
    KagBone bone(KtPoint(nan, 0, 0), KtPoint(0, inf, 0));
    bone.rebuild();
    bone.useMaterial = false;
    bone.drawSmooth();
    bone.drawOutline();
    // Rebuilding gives the eight corners of the bone's shape whatever its ends are, so code that
    // indexes them stays within the array.
    EXPECT_EQ(8, bone.vertices.count());
    // The ends are infinitely far apart; scaling the direction by its length would mean inf / inf,
    // which is NaN. The six faces must be there all the same.
    KagBone far(KtPoint(0, 0, 0), KtPoint(inf, 0, 0));
    far.rebuild();
    EXPECT_EQ(6, far.polygons.count());
}
