// Tests of the graphic model container, its bodies, flexible polygons and lines, the map
// indexer, and the model-wide queries and operations.
#include "model/KaGraphicModel.h"
#include "model/KaElementMapIndexer.h"
#include "model/KaPtrList.h"

#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

namespace {

KaVertex at(float x, float y, float z) {
    return KaVertex(x, y, z);
}

// The vertices are gathered in a toolkit array first and handed over in one setVertices call. The
// body id set here is just the starting value; callers pass the body again when they add the
// polygon to a model.
KaPolygon polygon(int body, int material, std::vector<KaVertex> vs) {
    KaPolygon p;
    p.bodyId = body;
    p.materialId = material;
    KtDArray<KaVertex> v;
    for (const KaVertex& x : vs)
        KaAppendVertex(v, x);
    p.setVertices(v);
    return p;
}

// The diffuse argument goes into the red channel alone, which is enough to tell two materials of
// the same name apart.
KaMaterial material(int id, const char* name, float diffuse = 0.5f) {
    KaMaterial m;
    m.id = id;
    m.name = name;
    m.addDiffuse()->r = diffuse;
    return m;
}

// Root 0, bodies 1 (under 0), 2 and 3 (under 1).
void addTree(KaGraphicModel& model) {
    // Parents are made before their children, so the parent id given to createBody names a body
    // already in the table.
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Pelvis", KtCoordSystem());
    model.createBody(2, 1, "LeftThigh", KtCoordSystem());
    model.createBody(3, 1, "RightThigh", KtCoordSystem());
}

// The ids come back in child order, so comparing the result with a list checks the order of the
// children as well as which ones are there.
std::vector<int> childIds(const KaBodyObj& b) {
    std::vector<int> ids;
    for (int i = 0; i < b.numChildren(); ++i)
        ids.push_back(b.child(i)->id());
    return ids;
}

// Every element of the model stands in its body's list and nowhere else, and every listed
// element is in the model.
template <class T, class L>
void expectConsistent(const KaGraphicModel& model, const std::vector<T*>& v, L list) {
    // The loop proves one direction, from body list to model. The total proves the other: four
    // elements in the model with three listed ends as 3 against 4. An element listed under two
    // bodies fails the bodyId check in one of them.
    std::size_t listed = 0;
    for (int i = 0; i < model.bodies.count(); ++i)
        if (KaBody* b = model.bodies[i]) {
            for (T* e : list(*b)) {
                EXPECT_EQ(e->bodyId, b->id());
                EXPECT_NE(std::find(v.begin(), v.end(), e), v.end());
            }
            listed += std::size_t(list(*b).count());
        }
    EXPECT_EQ(listed, v.size());
}

// The lambdas return by reference, so the check walks the body's own list and not a copy of it.
// The body type is spelled out, while auto& lets the same shape serve lists of different element
// types.
void expectModelConsistent(const KaGraphicModel& m) {
    expectConsistent(
        m, m.polygons, [](KaBody & b) -> auto& { return b.polygons; });
    expectConsistent(
        m, m.texturedPolygons, [](KaBody & b) -> auto& { return b.texturedPolygons; });
    expectConsistent(
        m, m.flexiblePolygons, [](KaBody & b) -> auto& { return b.flexiblePolygons; });
    expectConsistent(
        m, m.tmeshes, [](KaBody & b) -> auto& { return b.tmeshes; });
    expectConsistent(
        m, m.lines, [](KaBody & b) -> auto& { return b.lines; });
    expectConsistent(
        m, m.bones, [](KaBody & b) -> auto& { return b.bones; });
}

} // namespace

TEST(BodyObj, LinksIdsAndDump) {
    KaBodyObj parent, a, b, c;
    a.setName("A");
    b.setName("B");
    c.setName("C");
    // Both halves of the link are set: the entry in the parent's child list and the child's
    // pointer back to the parent.
    for (KaBodyObj* x : {&a, &b, &c}) {
        parent.appendChild(x);
        x->setParent(&parent);
    }
    // The id is changed after the children were linked, and they still report 7, so renumbering a
    // parent reaches the children it already has.
    parent.setId(7);
    EXPECT_EQ(a.parentId(), 7);
    EXPECT_EQ(c.parentId(), 7);
    KaBodyObj stranger;
    // Removing a body that is not a child leaves the list as it was.
    parent.removeChild(&stranger);
    EXPECT_EQ(childIds(parent).size(), 3u);
    // Removing a child closes the gap and keeps the order: A, B, C becomes B, C. The element lists
    // of a body behave differently and fill the hole with their last entry.
    parent.removeChild(&a);
    ASSERT_EQ(parent.numChildren(), 2);
    EXPECT_EQ(parent.child(0), &b);
    EXPECT_EQ(parent.child(1), &c);

    // A body without a parent has to print a placeholder, as there is no parent name to read.
    KaBodyObj lonely;
    lonely.setName("Lonely");
    std::ostringstream out;
    lonely.print(out);
    EXPECT_NE(out.str().find("Parent Name:\t[parent unassigned]\nNum Children:\t0\n\n"),
              std::string::npos)
        << out.str();
}

// With the chain 0, 1, 2 the relation reaches over several levels, fails between siblings 2 and 3,
// fails from ancestor to descendant, and does not hold between a body and itself.
TEST(BodyObj, DescendantsAndCopies) {
    KaGraphicModel model;
    addTree(model);
    KaBody* root = model.body(0);
    KaBody* thigh = model.body(2);
    EXPECT_TRUE(thigh->isDescendantOf(*model.body(1)));
    EXPECT_TRUE(thigh->isDescendantOf(*root));
    EXPECT_FALSE(thigh->isDescendantOf(*model.body(3)));
    EXPECT_FALSE(root->isDescendantOf(*thigh));
    EXPECT_FALSE(thigh->isDescendantOf(*thigh));

    thigh->setScale(2.0f);
    thigh->placement.setTranslation(KtPoint(1, 2, 3));
    // A copied body takes the values, including the parent's id, but none of the links. It has no
    // parent pointer and no children until it is put into a tree, so parentId and parent() can
    // disagree on a fresh copy.
    KaBodyObj copy(*thigh);
    EXPECT_EQ(copy.id(), 2);
    EXPECT_EQ(copy.parentId(), 1);
    EXPECT_EQ(copy.scale(), 2.0f);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.numChildren(), 0);
    EXPECT_EQ(copy.placement.translation().y, 2.0f);
}

TEST(BodyLists, GrowRemoveAndTrim) {
    KaBody body;
    // The list stores bare pointers and the polygons belong to this vector, so the body must not
    // delete what is in its lists.
    std::vector<KaPolygon> store(101);
    for (KaPolygon& p : store)
        body.appendPolygon(&p);
    EXPECT_EQ(body.polygons.count(), 101);
    // Storage grows ahead of the count: 101 entries stand in room for 200, and the trim cuts that
    // back to 101.
    EXPECT_EQ(body.polygons.storageSize(), 200);
    body.trimLists();
    EXPECT_EQ(body.polygons.storageSize(), 101);

    KaBody b2;
    KaPolygon a = polygon(0, 0, {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)});
    KaPolygon bb = polygon(0, 0, {at(0, 0, 0), at(1, 0, 0)});
    KaPolygon c = polygon(0, 0, {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0)});
    b2.appendPolygons({&a, &bb, &c});
    // The last entry moves into the hole, so a, bb, c becomes c, bb. Indices into the list taken
    // before a removal may name another polygon afterwards.
    b2.removePolygonAt(0);
    EXPECT_EQ(b2.polygons.toVector(), (std::vector<KaPolygon*>{&c, &bb}));
    b2.appendPolygon(&a);
    // The polygon with two vertices goes and those with three or more stay: c, bb, a becomes c, a.
    b2.removeDegeneratePolygons();
    EXPECT_EQ(b2.polygons.toVector(), (std::vector<KaPolygon*>{&c, &a}));

    KaBody bonesOnly;
    KaBone bone;
    bonesOnly.appendBone(&bone);
    // Bones do not count as elements, so a body that holds nothing but a bone still reports none.
    EXPECT_FALSE(bonesOnly.hasElements());
}

TEST(FlexPolygon, CopiesAndNormal) {
    KaFlexPolygon p;
    p.bodyId = 2;
    p.materialId = 3;
    p.otherBodyId = 4;
    p.vertices.resize(3);
    p.vertices[0].setPosition(KtPoint(0, 0, 0));
    p.vertices[1].setPosition(KtPoint(1, 0, 0));
    p.vertices[2].setPosition(KtPoint(0, 1, 0));
    // The mode and the effect sit on the middle vertex, so an assignment that copied just
    // positions would be noticed.
    p.vertices[1].mode = 5;
    p.vertices[1].addEffect(new KaVertexFlexEffect(0.25f));

    KaFlexPolygon big;
    // The target starts with more vertices than the source, so the assignment has to shrink it
    // from 7 to 3 and not merely overwrite the front.
    big.vertices.resize(7);
    big = p;
    EXPECT_EQ(big.vertices.count(), 3);
    EXPECT_EQ(big.otherBodyId, 4);
    EXPECT_EQ(big.vertices[1].mode, 5);
    ASSERT_EQ(big.vertices[1].effects().count(), 1);
    EXPECT_NE(big.vertices[1].effects()[0], p.vertices[1].effects()[0]) << "deep copy";

    // The edges (1,0,0) and (0,1,0) have the cross product (0,0,1), already of unit length.
    KtPoint n = p.normal();
    EXPECT_FLOAT_EQ(n.z, 1.0f) << "counter-clockwise seen from +z";
    KaFlexPolygon two;
    two.vertices.resize(2);
    // Two vertices span no plane, and the result is NaN rather than a zero vector. Callers have to
    // test with isnan, since a NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(two.normal().x));
}

TEST(Line, RenumberReverseAndCopy) {
    KaLine line;
    line.bodyId = 5;
    KtDArray<KaVertex> v;
    KaVertex a(1, 0, 0), b(2, 0, 0), c(3, 0, 0);
    // The first vertex flexes to the line's own body 5 and the last one to body 7, so a
    // replacement of 5 must change one effect and leave the other.
    a.addEffect(new KaVertexFlex2Effect(0.5f, 5));
    c.addEffect(new KaVertexFlex2Effect(0.5f, 7));
    KaAppendVertex(v, a);
    KaAppendVertex(v, b);
    KaAppendVertex(v, c);
    line.setVertices(v);
    // vertexCount is a separate field that setVertices and clear keep in step with the array.
    EXPECT_EQ(line.vertexCount, 3);

    // The copy is taken before either replacement. Its effect later reads 8 while the original's
    // reads 9, which shows that the two lines do not share effects.
    KaLine copy(line);
    // replaceFlexBody touches the vertex effects and leaves the line on body 5, whereas
    // replaceBodyId below changes both the line's own body and the effects that name it.
    copy.replaceFlexBody(5, 8);
    EXPECT_EQ(copy.bodyId, 5);
    line.replaceBodyId(5, 9);
    EXPECT_EQ(line.bodyId, 9);
    // The cast is unchecked and holds because the effects added in this test are of this one type.
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(line.vertices()[0].effects()[0])->bodyId, 9);
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(line.vertices()[2].effects()[0])->bodyId, 7);
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(copy.vertices()[0].effects()[0])->bodyId, 8);

    // Effects travel with their vertices: x runs 3, 2, 1 afterwards, and the effect that names
    // body 7 is now at the front.
    line.reverse();
    EXPECT_EQ(line.vertices()[0].x, 3.0f);
    EXPECT_EQ(line.vertices()[1].x, 2.0f);
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(line.vertices()[0].effects()[0])->bodyId, 7);
    line.clear();
    EXPECT_EQ(line.vertexCount, 0);
    EXPECT_EQ(line.vertices().count(), 0);
}

TEST(GraphicModel, NewModelAndBodyTable) {
    KaGraphicModel model;
    EXPECT_TRUE(model.hasNoBodies());
    EXPECT_EQ(model.numBodies(), 0);
    EXPECT_TRUE(model.combineVertexNormals);
    EXPECT_EQ(model.lengthUnitName, "INCHES");
    EXPECT_EQ(model.angleUnitName, "RADIANS");
    model.addReferenceSystemZero();
    // Body 0 is left out of numBodies but does count for hasNoBodies, so a model with nothing but
    // the reference system has 0 bodies and yet is not without bodies.
    EXPECT_EQ(model.numBodies(), 0);
    EXPECT_FALSE(model.hasNoBodies());
    // Id 5 stretches the table to six slots, 0 to 5, with nulls at 1 to 4. Body 3 then fills one
    // of those gaps, which is why the count stays 6.
    model.createBody(5, 0, "Five", KtCoordSystem());
    KaBodyObj three;
    three.setId(3);
    // The body names its parent by id alone; addBody has to turn that id into a parent pointer and
    // enter the body in the parent's child list.
    three.setParentId(5);
    model.addBody(three);
    EXPECT_EQ(model.bodies.count(), 6);
    EXPECT_EQ(model.body(3)->parent(), model.body(5));
    EXPECT_EQ(childIds(*model.body(5)), std::vector<int>{3});
    EXPECT_EQ(model.findBody("Five"), model.body(5));
    // Names are matched with regard to case.
    EXPECT_EQ(model.findBody("five"), nullptr);
    EXPECT_EQ(model.numBodies(), 2);
}

TEST(GraphicModel, ChangeAndSwapBodyIds) {
    KaGraphicModel model;
    addTree(model);
    model.createBody(9, 3, "Foot", KtCoordSystem());
    KaVertex v(0, 0, 0);
    // This polygon belongs to body 1, but one of its vertices flexes to body 9. Renumbering 9
    // therefore has to look into the vertices of elements on other bodies too.
    v.addEffect(new KaVertexFlex2Effect(0.5f, 9));
    model.addPolygon(1, polygon(1, 1, {v, at(1, 0, 0), at(0, 1, 0)}));
    model.addPolygon(9, polygon(9, 1, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}));
    KaBone bone;
    bone.bodyId = 9;
    model.addBone(bone);
    KaMuscle* muscle = new KaMuscle();
    muscle->bodyIds.append(9);
    model.muscles.push_back(muscle);

    // Body 9 is the highest, so moving it to 4 takes the table from ten slots to five. Polygons,
    // bones, muscles and vertex effects that named 9 must follow in the same call.
    model.changeBodyId(9, 4);
    EXPECT_EQ(model.bodies.count(), 5) << "the table shrinks to the highest body";
    EXPECT_EQ(model.body(4)->name(), "Foot");
    EXPECT_EQ(model.polygons[1]->bodyId, 4);
    EXPECT_EQ(model.bones[0]->bodyId, 4);
    EXPECT_TRUE(muscle->hasBody(4));
    const KaVertex& flexed = model.polygons[0]->vertices()[0];
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(flexed.effects()[0])->bodyId, 4);

    // The bodies trade slots with their names and elements. Foot hangs under LeftThigh's sibling,
    // which was body 3 and is now body 2, so Foot's parent id changes although Foot itself is not
    // part of the swap.
    model.swapBodyIds(2, 3);
    EXPECT_EQ(model.body(2)->name(), "RightThigh");
    EXPECT_EQ(model.body(3)->name(), "LeftThigh");
    EXPECT_EQ(model.body(4)->parentId(), 2) << "children follow their parent's new id";
    expectModelConsistent(model);
}

TEST(GraphicModel, RemoveBodyHangsChildrenOnItsParent) {
    KaGraphicModel model;
    addTree(model);
    KaBone bone;
    bone.bodyId = 1;
    model.addBone(bone);
    // The removed body takes its bone with it, while its children 2 and 3 move up to body 0. Slot
    // 1 stays in the table as null because higher ids are still in use.
    model.removeBody(model.body(1));
    EXPECT_EQ(model.body(1), nullptr);
    EXPECT_TRUE(model.bones.empty());
    EXPECT_EQ(childIds(*model.body(0)), (std::vector<int>{2, 3}));
    EXPECT_EQ(model.body(2)->parentId(), 0);
    // Body 3 is the highest, so this time the table gets shorter: four slots become three.
    model.removeBody(model.body(3));
    EXPECT_EQ(model.bodies.count(), 3);
}

TEST(GraphicModel, AddTakeAndRemoveElements) {
    KaGraphicModel model;
    addTree(model);
    KaPolygon tri = polygon(2, 1, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)});
    model.addPolygon(1, polygon(1, 1, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}));
    // The same stack object is passed twice and two polygons result, so this form of add stores
    // copies and leaves the caller's object with the caller.
    model.addPolygons(2, {&tri, &tri});
    KaTMesh mesh;
    // The mesh arrives with body id 7 but is added to body 3; the stored copy takes the id of the
    // body it was added to.
    mesh.bodyId = 7;
    mesh.vertices.resize(3);
    mesh.swapFlags.resize(3);
    model.addTMeshes(3, {&mesh});
    EXPECT_EQ(model.tmeshes[0]->bodyId, 3);
    // Three triangles give 9 vertices and the mesh adds 3, so mesh vertices are part of the sum.
    EXPECT_EQ(model.numVertices(), 12);
    expectModelConsistent(model);

    // Index past the table and an empty slot change nothing.
    model.removePolygons(40);
    model.removeTMeshes(-1);
    EXPECT_EQ(model.polygons.size(), 3u);

    std::vector<KaPolygon*> taken;
    // Taking passes ownership to the caller: the two polygons leave the model's vector undeleted,
    // and the caller has to delete them.
    model.takePolygons(taken, 2);
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_EQ(model.polygons.size(), 1u);
    for (KaPolygon* p : taken)
        delete p;
    // The body's own list is emptied explicitly after the take, so that no pointer to a deleted
    // polygon is left for the consistency check below to follow.
    model.body(2)->clearPolygons();

    // Removing a body's polygons has to empty both places, the model's vector and the body's list.
    model.removePolygons(1);
    EXPECT_TRUE(model.polygons.empty());
    EXPECT_EQ(model.body(1)->polygons.count(), 0);
    model.removeAllPolygonalElements();
    EXPECT_TRUE(model.tmeshes.empty());
    expectModelConsistent(model);
}

// Elements added one at a time leave each list without spare entries, and a list is not moved
// to new memory at every add: a body of n elements read one by one costs n, not n * n.
TEST(GraphicModel, AddingOneAtATimeKeepsListsExactWithoutMovingThemEachTime) {
    KaGraphicModel model;
    addTree(model);
    KaBody& body = *model.body(1);
    const KaPolygon tri = polygon(1, 1, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)});
    const int n = 5000;
    int moves = 0;
    // This holds the address of the list's memory after the previous add. It is compared and never
    // read through, since it may be out of date.
    KaPolygon* const* storage = nullptr;
    for (int i = 0; i < n; ++i) {
        model.addPolygon(1, tri);
        // The assertion stops the test at the first inexact list, where an expectation could
        // report thousands of adds.
        ASSERT_EQ(body.polygons.count(), body.polygons.storageSize()) << "after add " << i;
        if (body.polygons.begin() != storage)
            ++moves;
        storage = body.polygons.begin();
    }
    // Growth by doubling reaches 5000 entries in about 14 moves, the first allocation included.
    // Growth in fixed steps of 100 would need 50 and fail, as would a move at each add.
    EXPECT_LT(moves, 40) << "the list moved at " << moves << " of " << n << " adds";
    EXPECT_EQ(size_t(n), model.polygons.size());
    expectModelConsistent(model);
}

// The adds that take an element store that very element, in the model and in its body.
TEST(GraphicModel, TakingAddsStoreTheElementItself) {
    KaGraphicModel model;
    addTree(model);
    auto polygonOwned = std::make_unique<KaPolygon>(
        polygon(1, 1, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}));
    // The raw pointer is read before the move, because the unique_ptr is null once it has been
    // passed on.
    KaPolygon* p = polygonOwned.get();
    // The add returns the address it was given, so no copy was made on the way in.
    EXPECT_EQ(p, model.addPolygon(1, std::move(polygonOwned)));
    auto meshOwned = std::make_unique<KaTMesh>();
    meshOwned->bodyId = 2;
    meshOwned->vertices.resize(3);
    meshOwned->swapFlags.resize(3);
    KaTMesh* m = meshOwned.get();
    EXPECT_EQ(m, model.addTMesh(2, std::move(meshOwned)));
    auto lineOwned = std::make_unique<KaLine>();
    lineOwned->bodyId = 3;
    KaLine* l = lineOwned.get();
    EXPECT_EQ(l, model.addLine(3, std::move(lineOwned)));
    // The model's vector and the body's list hold the same pointer, so a change made through one
    // is seen through the other.
    EXPECT_EQ(p, model.polygons.back());
    EXPECT_EQ(p, model.body(1)->polygons[0]);
    EXPECT_EQ(m, model.tmeshes.back());
    EXPECT_EQ(m, model.body(2)->tmeshes[0]);
    EXPECT_EQ(l, model.lines.back());
    EXPECT_EQ(l, model.body(3)->lines[0]);
    expectModelConsistent(model);
}

// The name becomes the suffix of the generated test name, so it must be unique and made of
// letters, digits or underscores.
struct IndexerCase {
    const char* name;
    bool useMap;
};

class RemovePolygon : public ::testing::TestWithParam<IndexerCase> {};

// Removing fills the hole with the last entry in both containers, and when a map is in use it must
// learn the new index of the polygon that moved. Both forms of removePolygon have to end in the
// same state.
TEST_P(RemovePolygon, KeepsVectorDenseAndIndexerInStep) {
    KaGraphicModel model;
    addTree(model);
    for (int i = 0; i < 3; ++i)
        model.addPolygon(1, polygon(1, 1, {at(float(i), 0, 0), at(1, 1, 0), at(0, 1, 1)}));
    model.addPolygon(2, polygon(2, 1, {at(9, 0, 0), at(1, 1, 0), at(0, 1, 1)}));
    // The polygons are remembered by address before the removal, since their positions change with
    // it.
    KaPolygon* first = model.polygons[0];
    KaPolygon* third = model.polygons[2];
    KaPolygon* last = model.polygons[3];
    // The map is filled from the vector passed in, so it is built after the last polygon has been
    // added.
    KaElementMapIndexer<KaPolygon> map(model.polygons);
    if (GetParam().useMap)
        model.removePolygon(1, 1, map);
    else
        model.removePolygon(1, 1);
    // Body 1 held first, second, third, and third moves up into position 1. The model held four
    // polygons, and there it is last, from index 3, that fills the hole at 1.
    EXPECT_EQ(model.body(1)->polygons.toVector(), (std::vector<KaPolygon*>{first, third}));
    EXPECT_EQ(model.polygons, (std::vector<KaPolygon*>{first, last, third}));
    if (GetParam().useMap) {
        // A map left alone would still place this polygon at index 3, which is past the end of the
        // shortened vector.
        EXPECT_EQ(map.indexOf(last), 1);
        EXPECT_EQ(map.count(), 3);
    }
    expectModelConsistent(model);
}

// Running both cases over one test body keeps the searching and the map-based removal to the same
// results.
INSTANTIATE_TEST_SUITE_P(Indexers, RemovePolygon,
                         ::testing::Values(IndexerCase{"Search", false}, IndexerCase{"Map", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraphicModel, AssignmentAndCopy) {
    KaGraphicModel model;
    addTree(model);
    // The scale is set so that its loss shows: copies of a model come out with scale 1, although
    // copying a single body object keeps its scale.
    model.body(2)->setScale(3.0f);
    model.lengthUnitName = "METERS";
    model.version = 1.2f;
    model.addMaterial(material(1, "skin"));
    model.addPolygon(2, polygon(2, 1, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}));
    KaLine line;
    line.bodyId = 3;
    model.addLine(3, line);
    KaMDSliderGroup group;
    group.name = "Face";
    model.sliderGroups.append(new KaMDSliderGroup(group));

    KaGraphicModel copied(model);
    EXPECT_EQ(copied.lengthUnitName, "METERS") << "copy construction takes the units";
    KaGraphicModel assigned;
    assigned = model;
    EXPECT_EQ(assigned.lengthUnitName, "INCHES") << "assignment keeps the target's units";
    for (KaGraphicModel* m : {&copied, &assigned}) {
        EXPECT_EQ(m->version, 1.2f);
        EXPECT_EQ(m->body(2)->scale(), 1.0f);
        EXPECT_EQ(childIds(*m->body(1)), (std::vector<int>{2, 3}));
        ASSERT_EQ(m->polygons.size(), 1u);
        EXPECT_NE(m->polygons[0], model.polygons[0]);
        // The copy's body list must point at the copy's own polygon. A pointer carried over from
        // the source would dangle once the source is gone.
        EXPECT_EQ(m->body(2)->polygons[0], m->polygons[0]);
        EXPECT_EQ(m->body(3)->lines.count(), 1);
        EXPECT_NE(m->findMaterial(1), model.findMaterial(1));
        ASSERT_NE(m->findSliderGroup("Face"), nullptr);
        expectModelConsistent(*m);
    }
    auto& same = assigned;
    // Assigning a model to itself must keep its contents; clearing the target before reading the
    // source would empty both, as they are the same object.
    assigned = same;
    EXPECT_EQ(assigned.polygons.size(), 1u);
}

TEST(TubePoints, RingsAroundTheSegment) {
    KtArray<KtPoint> out;
    // A segment of no length has no direction, so the tube is laid along z. With four sides the
    // first ring is points 0 to 3 at z = -3 and the second is 4 to 7 at z = 3.
    KaTubePoints(out, KtPoint(0, 0, 0), KtPoint(0, 0, 0), 4, 2.0f);
    ASSERT_EQ(out.count(), 8);
    EXPECT_NEAR(out[0].z, -3.0f, 1e-6);
    EXPECT_NEAR(out[4].z, 3.0f, 1e-6);
    // The first corner stands at 45 degrees, half of the 90 degree step of a four-sided ring, so x
    // and y are both about 2.12.
    EXPECT_NEAR(out[0].x, 3.0f * std::cos(0.785398f), 1e-5);
    EXPECT_NEAR(out[0].y, 3.0f * std::sin(0.785398f), 1e-5);

    KaTubePoints(out, KtPoint(0, 0, 0), KtPoint(10, 0, 0), 6, 1.0f);
    // Both rings of six lie across the x axis, so the distance from the axis is taken from y and
    // z.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(std::hypot(out[i].y, out[i].z), 1.0f, 1e-5);
    KaBone bone;
    bone.second = KtPoint(10, 0, 0);
    float x0, x1, y0, y1, z0, z1;
    bone.bounds(x0, x1, y0, y1, z0, z1, 0.15f, 4);
    // The box ends exactly at the two end points of the bone, so the radius widens it across the
    // bone but not along it.
    EXPECT_FLOAT_EQ(x0, 0.0f);
    EXPECT_FLOAT_EQ(x1, 10.0f);
    // The upper limit is an inequality because the corners of a four-sided ring need not point
    // along the y axis.
    EXPECT_LE(y1, 0.15f);
    // Without sides there is no ring, and the twelve points left from the call above have to be
    // cleared.
    KaTubePoints(out, KtPoint(), KtPoint(1, 0, 0), 0, 1.0f);
    EXPECT_EQ(out.count(), 0);
}

TEST(Materials, IdsPartitionAndRemoval) {
    struct Case {
        std::vector<int> ids;
        int firstFree;
        int highest;
    };
    // Counting starts at 1: ids 1, 2, 4 leave 3 free, 1, 2, 3 give 4, and 2, 3 give 1. Id 0 takes
    // up no number, so two materials with id 0 still leave 1 free and 0 as the highest.
    for (const Case& c : std::vector<Case>{
             {{1, 2, 4}, 3, 4}, {{1, 2, 3}, 4, 3}, {{}, 1, 0}, {{2, 3}, 1, 3}, {{0, 0}, 1, 0}}) {
        KaGraphicModel m;
        for (int id : c.ids)
            m.addMaterial(material(id, "m"));
        EXPECT_EQ(m.firstFreeMaterialId(), c.firstFree);
        EXPECT_EQ(m.highestMaterialId(), c.highest);
    }

    KaGraphicModel model;
    addTree(model);
    model.addMaterial(material(1, "one"));
    model.addMaterial(material(5, "five"));
    model.addMaterial(material(9, "nine"));
    model.addPolygon(1, polygon(1, 9, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}));
    KaLine line;
    line.bodyId = 2;
    line.materialId = 1;
    model.addLine(2, line);
    // This polygon is put into the model's vector and the body's list by hand, so both have to be
    // filled for the two to agree.
    KaFlexPolygon* flex = new KaFlexPolygon();
    flex->bodyId = 3;
    flex->materialId = 9;
    model.flexiblePolygons.push_back(flex);
    model.body(3)->appendFlexiblePolygon(flex);

    KtList<KaMaterial*> used, unused;
    model.partitionMaterials(used, unused);
    EXPECT_EQ(used.count(), 2) << "a material used only by a line counts as used";
    ASSERT_EQ(unused.count(), 1);
    EXPECT_EQ(KaLastPtr(unused)->id, 5);

    // Material 5 is dropped and the remaining ids close up: 1 stays 1 and 9 becomes 2. Polygons,
    // flexible polygons and lines must be renumbered along with the materials, or they would point
    // at an id that no longer exists.
    model.removeUnusedMaterials(true);
    EXPECT_EQ(model.findMaterial(5), nullptr);
    ASSERT_NE(model.findMaterial("nine"), nullptr);
    EXPECT_EQ(model.findMaterial("nine")->id, 2);
    EXPECT_EQ(model.polygons[0]->materialId, 2);
    EXPECT_EQ(flex->materialId, 2);
    EXPECT_EQ(model.lines[0]->materialId, 1);

    KtList<KaMaterial*> ofBody;
    // Body 3 holds nothing but the flexible polygon, so its material is found just when that kind
    // of element is searched too.
    model.bodyMaterials(ofBody, 3);
    ASSERT_EQ(ofBody.count(), 1);
    EXPECT_EQ(KaLastPtr(ofBody)->name, "nine");
}

TEST(SliderGroups, FindRemoveAndSet) {
    KaGraphicModel model;
    KtList<KaMDSliderGroup*> groups;
    // Both groups carry the same name, which the model accepts. The slider in the first one is
    // what tells them apart once one has been removed.
    KaMDSliderGroup a, b;
    a.name = "Face";
    a.sliders.append(KtStr("Smile"));
    b.name = "Face";
    KtDArray<KaMDSliderGroup*> array;
    array.append(&a);
    array.append(&b);
    model.setSliderGroups(array);
    EXPECT_EQ(model.sliderGroups.count(), 2);
    model.removeSliderGroup("Face");
    ASSERT_EQ(model.sliderGroups.count(), 1);
    EXPECT_EQ(model.findSliderGroup("Face")->sliders.count(), 0) << "only the first went";
    groups.append(&a);
    // Adding appends even though a group called Face is already there, so the count goes to 2.
    // Setting, below, replaces what was there and brings it back to 1.
    model.addSliderGroups(groups);
    EXPECT_EQ(model.sliderGroups.count(), 2);
    model.setSliderGroups(groups);
    EXPECT_EQ(model.sliderGroups.count(), 1);
    EXPECT_NE(model.findSliderGroup("Face"), &a) << "copies, not the caller's groups";
}

TEST(Subtrees, LeavesNamesTransformsAndStaleFlex) {
    KaGraphicModel model;
    addTree(model);
    KtList<KaBody*> leaves;
    model.collectLeafBodies(leaves);
    ASSERT_EQ(leaves.count(), 2);
    // Indexing the list gives the address of the stored pointer, not the pointer itself, hence the
    // cast to a pointer to pointer and the two dereferences.
    EXPECT_EQ((*static_cast<KaBody**>(leaves[0]))->id(), 2);
    std::set<KtStr> names;
    model.collectBodyNames(names);
    EXPECT_EQ(names.size(), 3u);
    // The reference system is left out of the names, so four bodies yield three.
    EXPECT_EQ(names.count(KtStr("ReferenceSystemZero")), 0u);

    model.body(0)->placement.setTranslation(KtPoint(100, 0, 0));
    model.body(1)->placement.setTranslation(KtPoint(1, 2, 3));
    model.body(2)->placement.setTranslation(KtPoint(0, 10, 0));
    KtCoordSystem cs;
    KaAccumulateBodyTransform(cs, *model.body(1));
    // Had body 0 been included, x would be 101.
    EXPECT_EQ(cs.translation().x, 1.0f) << "body 0's placement is never applied";
    KtCoordSystem cs2;
    KaAccumulateBodyTransform(cs2, *model.body(2));
    // Body 2 adds its own 10 to the 2 of its parent. The placements have no rotation, so the
    // translations simply sum up.
    EXPECT_EQ(cs2.translation().y, 12.0f);

    KtDArray<KaVertex> v;
    KaVertex x(0, 0, 0);
    x.addEffect(new KaVertexFlex2Effect(0.1f, 2));
    x.addEffect(new KaVertexFlexEffect(0.2f));
    x.addEffect(new KaVertexFlex2Effect(0.3f, 8));
    KaAppendVertex(v, x);
    // Bodies 1 and 2 are the ones taken to exist. The effect on body 8 goes, the one on body 2
    // stays, and the plain flex effect stays because it names no body. The result tells whether
    // something was removed, so a second run returns false.
    EXPECT_TRUE(KaRemoveStaleFlex2Effects(v, {1, 2}));
    EXPECT_EQ(v[0].effects().count(), 2);
    EXPECT_FALSE(KaRemoveStaleFlex2Effects(v, {1, 2}));
}

TEST(BodyHierarchy, CopiesLinksAndRejectsMissingParentsAndCycles) {
    KaGraphicModel model;
    addTree(model);
    KaBodyHierarchy h;
    model.copyBodiesTo(h);
    // The count includes body 0, unlike numBodies of the model.
    EXPECT_EQ(h.bodyCount, 4);
    // The links run between the copies inside the hierarchy and not back to the model's bodies.
    EXPECT_EQ(h.bodies[2]->parent(), h.bodies[1]);
    EXPECT_EQ(childIds(*h.bodies[1]), (std::vector<int>{2, 3}));
    std::ostringstream out;
    h.printOn(out);
    EXPECT_NE(out.str().find("Name:\tLeftThigh"), std::string::npos);

    KtDArray<KaBodyObj*> slots;
    KaBodyObj zero, two;
    zero.setId(0);
    two.setId(2);
    two.setParentId(1);
    slots.append(&zero);
    // Slots are indexed by body id, so the null marks body 1 as missing while body 2 names it as
    // its parent.
    slots.append(nullptr);
    slots.append(&two);
    h.assign(slots);
    // A refused assignment leaves the hierarchy empty; the four bodies it held before are gone as
    // well.
    EXPECT_EQ(h.bodies.count(), 0);
    // Reading the messages also clears them, so the next check sees just what the next assignment
    // reports.
    EXPECT_EQ(takeMessages(),
              std::vector<std::string>{"Could not find parent body 1 for child body 2."});
    // A negative parent id is reported as invalid, apart from an id in the valid range that has no
    // body.
    two.setParentId(-3);
    h.assign(slots);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"Body 2 has an invalid parent id."});

    // Parents that name each other are no tree: walks up from either would never end.
    KaBodyObj one;
    one.setId(1);
    one.setParentId(2);
    slots[1] = &one;
    two.setParentId(1);
    h.assign(slots);
    EXPECT_EQ(h.bodies.count(), 0);
    // Two bodies are in the cycle, but there is a single message, which names body 1.
    EXPECT_EQ(takeMessages(),
              std::vector<std::string>{
                  "The parents of body 1 form a cycle that never reaches the root body."});
}

TEST(Operations, TriangulateFans) {
    KaGraphicModel model;
    addTree(model);
    model.addPolygon(1, polygon(1, 4, {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)}));
    // Vertices 0, 1 and 2 collinear: the first fan triangle has no area.
    model.addPolygon(
        1, polygon(1, 4, {at(0, 0, 0), at(1, 0, 0), at(2, 0, 0), at(2, 2, 0), at(0, 2, 0)}));
    model.addPolygon(1, polygon(1, 4, {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0)}));
    KaTexturedPolygon tex;
    // The assignment fills just the polygon part of the textured polygon; the texture coordinates
    // are set separately below.
    static_cast<KaPolygon&>(tex) =
        polygon(1, 4, {at(0, 0, 0), at(1, 0, 0), at(2, 0, 0), at(2, 2, 0), at(0, 2, 0)});
    KtDArray<KaTextureCoords> coords;
    coords.resize(5);
    for (int i = 0; i < 5; ++i)
        coords[i].s = float(i);
    tex.setTextureCoords(coords);
    model.addTexturedPolygon(1, tex);
    KaFlexPolygon* flex = new KaFlexPolygon();
    flex->bodyId = 1;
    // The four corners keep their default positions and so coincide.
    flex->vertices.resize(4);
    model.flexiblePolygons.push_back(flex);
    model.body(1)->appendFlexiblePolygon(flex);

    model.triangulate();
    // A fan from vertex 0 gives two triangles for the quad. The pentagon gives three, of which the
    // flat (0,1,2) is dropped, and the triangle stays one.
    ASSERT_EQ(model.polygons.size(), 2u + 2u + 1u);
    const KaPolygon& t0 = *model.body(1)->polygons[0];
    EXPECT_EQ(t0.vertices()[1].x, 1.0f);
    EXPECT_EQ(t0.vertices()[2].y, 1.0f);
    EXPECT_EQ(t0.materialId, 4);
    EXPECT_EQ(model.texturedPolygons.size(), 3u) << "pairwise different positions are kept";
    // The third fan triangle is (0,3,4). Each coordinate's s was set to its vertex number, so 4 at
    // the last corner shows that coordinates follow their vertices.
    EXPECT_EQ(model.body(1)->texturedPolygons[2]->textureCoords[2].s, 4.0f);
    EXPECT_EQ(model.flexiblePolygons.size(), 2u) << "coinciding flexible corners still split";
    expectModelConsistent(model);
}

TEST(Operations, CleanRepeatedVertices) {
    KaGraphicModel model;
    addTree(model);
    model.addPolygon(
        1, polygon(1, 1, {at(0, 0, 0), at(1, 0, 0), at(1, 0, 0), at(0, 1, 0), at(0, 0, 0)}));
    // With its repeats removed this polygon has one vertex left, too few for a polygon, so it is
    // removed from the model.
    model.addPolygon(1, polygon(1, 1, {at(0, 0, 0), at(0, 0, 0), at(0, 0, 0)}));
    KaTexturedPolygon tex;
    static_cast<KaPolygon&>(tex) =
        polygon(2, 1, {at(0, 0, 0), at(1, 0, 0), at(1, 0, 0), at(0, 1, 0)});
    KtDArray<KaTextureCoords> coords;
    coords.resize(4);
    for (int i = 0; i < 4; ++i)
        coords[i].s = float(i);
    tex.setTextureCoords(coords);
    model.addTexturedPolygon(2, tex);

    EXPECT_TRUE(model.removeDegeneratePolygons());
    ASSERT_EQ(model.polygons.size(), 1u);
    // Five vertices become three: the second (1,0,0) repeats its neighbour, and the last vertex
    // repeats the first, which counts as a neighbour because the outline closes.
    EXPECT_EQ(model.polygons[0]->vertices().count(), 3);
    EXPECT_EQ(model.polygons[0]->vertexCount, 3);
    const KaTexturedPolygon& cleaned = *model.texturedPolygons[0];
    ASSERT_EQ(cleaned.textureCoords.count(), 3);
    // Vertex 2 is dropped together with its texture coordinate, so s runs 0, 1, 3. Cutting the
    // array at the end instead would leave 0, 1, 2.
    EXPECT_EQ(cleaned.textureCoords[2].s, 3.0f);
    expectModelConsistent(model);
    // The result reports whether something changed, and a second pass over cleaned polygons finds
    // nothing to do.
    EXPECT_FALSE(model.removeDegeneratePolygons());
}

TEST(Operations, MoveBodyToAnotherModel) {
    struct Case {
        const char* name;
        int destinationSkinId; // -1: none
        bool skin2Taken;
        const char* expectName;
    };
    // A material of the same name with id 3 is reused, even though its diffuse value differs. One
    // with id 0 is not, so the incoming material gets the next free numbered name: skin_2, or
    // skin_3 when skin_2 is taken.
    for (const Case& c : std::vector<Case>{{"reuse", 3, false, "skin"},
                                           {"numbered", 0, false, "skin_2"},
                                           {"numberedPast", 0, true, "skin_3"},
                                           {"fresh", -1, false, "skin"}}) {
        SCOPED_TRACE(c.name);
        KaGraphicModel source;
        addTree(source);
        // Body 2 sits at its parent's origin, so its world position is y = 5. It has to take on
        // that value when it loses the parent.
        source.body(1)->placement.setTranslation(KtPoint(0, 5, 0));
        source.addMaterial(material(7, "skin"));
        KaVertex flexed(0, 0, 0);
        // The effect names body 1, which stays behind in the source, so it has no target in the
        // destination and must be removed with a message.
        flexed.addEffect(new KaVertexFlex2Effect(0.5f, 1));
        source.addPolygon(2, polygon(2, 7, {flexed, at(1, 0, 0), at(0, 1, 0)}));

        KaGraphicModel destination;
        // In the last case the destination has no bodies at all, and the move itself has to
        // provide body 0 for the moved body to hang on.
        if (c.destinationSkinId >= 0) {
            destination.addReferenceSystemZero();
            destination.addMaterial(material(c.destinationSkinId, "skin", 0.9f));
            if (c.skin2Taken)
                destination.addMaterial(material(1, "skin_2"));
        }
        source.moveBodyTo(destination, 2, true);

        KaBody* moved = destination.body(2);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(source.body(2), nullptr);
        EXPECT_EQ(moved->parentId(), 0);
        EXPECT_EQ(moved->parent(), destination.body(0));
        EXPECT_EQ(destination.body(0)->name(), "ReferenceSystemZero");
        EXPECT_EQ(childIds(*source.body(1)), std::vector<int>{3});
        EXPECT_EQ(moved->placement.translation().y, 5.0f) << "keeps its place in the world";
        ASSERT_EQ(destination.polygons.size(), 1u);
        EXPECT_TRUE(source.polygons.empty());
        KaMaterial* used = destination.findMaterial(destination.polygons[0]->materialId);
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(used->name, c.expectName);
        // The source keeps its material; the destination gets its own for the moved polygon.
        EXPECT_EQ(source.findMaterial(7)->name, "skin");
        EXPECT_EQ(destination.polygons[0]->vertices()[0].effects().count(), 0);
        EXPECT_EQ(takeMessages(),
                  std::vector<std::string>{"Removed invalid vertex effects that were flexing to "
                                           "bodies that do not exist."});
        expectModelConsistent(destination);
        expectModelConsistent(source);
    }
}

TEST(Operations, MoveBodyOntoAnOccupiedSlotIsRefusedAndMovesNothing) {
    // Body 1 moves with its children 2 and 3, or body 2 alone; a destination body on the moved
    // body's own id or on a child's id blocks the move.
    struct Case {
        int moved, taken;
    };
    // The pairs cover the moved body's own id, the id of a child that would come along, and a body
    // moved alone. The whole subtree has to be checked before the first change, or a clash at body
    // 3 would leave body 1 already moved.
    for (const Case& c : std::vector<Case>{{1, 1}, {1, 3}, {2, 2}}) {
        SCOPED_TRACE("body " + std::to_string(c.moved) + " onto " + std::to_string(c.taken));
        const int taken = c.taken;
        KaGraphicModel source;
        addTree(source);
        source.body(1)->placement.setTranslation(KtPoint(0, 5, 0));
        source.addPolygon(2, polygon(2, 0, {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}));
        KaGraphicModel destination;
        destination.addReferenceSystemZero();
        destination.createBody(taken, 0, "Resident", KtCoordSystem());
        const int destinationSlots = destination.bodies.count();

        source.moveBodyTo(destination, c.moved, true);

        EXPECT_EQ(takeMessages(), std::vector<std::string>{"Body id " + std::to_string(taken) +
                                                           " is already in use."});
        for (int id : {1, 2, 3})
            ASSERT_NE(source.body(id), nullptr) << id;
        EXPECT_EQ(source.body(1)->parent(), source.body(0));
        EXPECT_EQ(childIds(*source.body(1)), (std::vector<int>{2, 3}));
        EXPECT_EQ(source.body(2)->parent(), source.body(1));
        // The case with body 2 is the telling one: its local y is 0 and its world y is 5. Body 1
        // hangs on the root, so its value is 5 either way.
        EXPECT_EQ(source.body(c.moved)->placement.translation().y, c.moved == 1 ? 5.0f : 0.0f)
            << "not turned into world";
        EXPECT_EQ(source.polygons.size(), 1u);
        // The destination's table must not have grown to make room for a body that never arrived.
        EXPECT_EQ(destination.bodies.count(), destinationSlots);
        EXPECT_EQ(destination.body(taken)->name(), "Resident");
        EXPECT_TRUE(destination.polygons.empty());
        expectModelConsistent(source);
        expectModelConsistent(destination);
    }
}

TEST(StripWalker, AlternatesWindingAndFollowsSwapFlags) {
    struct Case {
        std::vector<int> swaps;
        std::vector<std::vector<int>> triangles;
    };
    // Without swaps the new vertex replaces the first and second corner in turn: (0,1,2), (2,1,3),
    // (2,3,4). A swap flag at vertex 2 flips that choice, so the next triangle is (0,2,3), and the
    // alternation goes on from there with (3,2,4). Two vertices make no triangle.
    for (const Case& c :
         std::vector<Case>{{{0, 0, 0, 0, 0, 0}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}},
                           {{0, 0, 1, 0, 0}, {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}}},
                           {{0, 0}, {}}}) {
        KaTMesh mesh;
        mesh.vertices.resize(int(c.swaps.size()));
        mesh.swapFlags.resize(int(c.swaps.size()));
        for (std::size_t i = 0; i < c.swaps.size(); ++i)
            mesh.swapFlags[int(i)] = c.swaps[i];
        KaStripWalker walker(mesh);
        std::vector<std::vector<int>> got;
        int a, b, t;
        while (walker.next(a, b, t))
            got.push_back({a, b, t});
        EXPECT_EQ(got, c.triangles);
    }
}

// Appending and trimming in one step leaves the list as an append followed by a trim does,
// whether the list was trimmed before or still held spare entries.
TEST(BodyLists, AppendAndTrimMatchesAppendThenTrim) {
    // The largest start is 250 and five more are appended, so 255 entries are in use at most. The
    // lists point into this vector, which therefore must not be resized.
    std::vector<KaPolygon> store(260);
    // The lists are constructed with 100, and the starts 99, 100 and 101 lie just around it.
    for (int before : {0, 1, 99, 100, 101, 250}) {
        for (bool trimmedBefore : {true, false}) {
            SCOPED_TRACE(testing::Message() << before << (trimmedBefore ? " trimmed" : " spare"));
            KaBodyElementList<KaPolygon> oneStep(100), twoSteps(100);
            // Both lists receive the same pointers, so their contents can be compared entry by
            // entry later.
            for (int i = 0; i < before; ++i) {
                oneStep.append(&store[std::size_t(i)]);
                twoSteps.append(&store[std::size_t(i)]);
            }
            if (trimmedBefore) {
                oneStep.trim();
                twoSteps.trim();
            }
            // Five rounds in a row also test the step from a list that the combined call itself
            // has left behind, not just from the prepared start.
            for (int i = before; i < before + 5; ++i) {
                oneStep.appendAndTrim(&store[std::size_t(i)]);
                twoSteps.append(&store[std::size_t(i)]);
                twoSteps.trim();
                ASSERT_EQ(oneStep.count(), twoSteps.count());
                ASSERT_EQ(oneStep.storageSize(), twoSteps.storageSize());
                ASSERT_EQ(oneStep.count(), oneStep.storageSize());
                ASSERT_EQ(oneStep.toVector(), twoSteps.toVector());
            }
        }
    }
}
