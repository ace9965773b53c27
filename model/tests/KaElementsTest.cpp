// Tests of polygons, textured polygons, triangle meshes, muscles and the search indexer.
#include "model/KaElementIndexer.h"
#include "model/KaMuscle.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A vertex at (x, 0, 0) with a flex2 effect of weight x towards body.
KaVertex flexed(float x, int body) {
    KaVertex v(x, 0, 0);
    // Position and weight carry the same number, so an effect that ended up with the wrong vertex
    // can be recognised.
    v.addEffect(new KaVertexFlex2Effect(x, body));
    return v;
}

KtDArray<KaVertex> chain(std::vector<float> xs, int body) {
    KtDArray<KaVertex> v;
    for (float x : xs)
        KaAppendVertex(v, flexed(x, body));
    return v;
}

// The cast is unchecked: the vertex must have at least one effect, and the first must be a flex2
// effect, as chain builds them.
const KaVertexFlex2Effect& flex2(const KaVertex& v) {
    return *static_cast<const KaVertexFlex2Effect*>(v.effects()[0]);
}

// Besides listing the x values, it checks that the weight still equals x. Exact comparison works
// because both come from the same float.
std::vector<float> xs(const KtDArray<KaVertex>& v) {
    std::vector<float> out;
    for (int i = 0; i < v.count(); ++i) {
        out.push_back(v[i].x);
        EXPECT_EQ(flex2(v[i]).weight, v[i].x) << "each vertex keeps its own effects";
    }
    return out;
}

TEST(Polygon, NewPolygonDefaults) {
    KaPolygon p;
    // A new polygon belongs to no body but has material 0, whereas meshes and muscles start with
    // material -1.
    EXPECT_EQ(p.bodyId, -1);
    EXPECT_EQ(p.materialId, 0);
    EXPECT_EQ(p.recordTag, 0x98123u);
    EXPECT_EQ(p.vertexCount, 0);
    EXPECT_EQ(p.swapped, 0);
    KaTexturedPolygon t;
    EXPECT_EQ(t.texturedRecordTag, 0xff5482u);
    KaTMesh m;
    EXPECT_EQ(m.bodyId, -1);
    EXPECT_EQ(m.materialId, -1);
    KaMuscle muscle;
    EXPECT_TRUE(muscle.name.isNull());
    EXPECT_EQ(muscle.materialId, -1);
}

TEST(Polygon, CopiesAreDeepAndCountFollowsTheVertices) {
    // Held on the heap so that it can be destroyed before the copies are read.
    std::unique_ptr<KaTexturedPolygon> p(new KaTexturedPolygon);
    p->bodyId = 3;
    p->materialId = 4;
    p->swapped = 1;
    p->setVertices(chain({1, 2, 3}, 2));
    KaTextureCoords c[] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    p->setTextureCoords(c);
    EXPECT_EQ(p->vertexCount, 3);

    KaTexturedPolygon copy(*p);
    KaTexturedPolygon assigned;
    // The target starts with a different vertex, so the assignment has to replace its contents and
    // not add to them.
    assigned.setVertices(chain({9}, 9));
    assigned = *p;
    // Copies just the polygon part; the texture coordinates are left out, the vertices and their
    // effects are not.
    KaPolygon plain(*p);
    const KaVertexEffects* originalEffects = &p->vertices()[0].effects();
    // The address is kept for comparison alone. The copy made its effect while this one was still
    // alive, so the two addresses must differ.
    const Ka_VertexEffect* originalFirst = (*originalEffects)[0];
    // From here on, a copy that shared vertices, effects or coordinates with the original would
    // read released memory.
    p.reset();
    for (KaTexturedPolygon* q : {&copy, &assigned}) {
        EXPECT_EQ(q->bodyId, 3);
        EXPECT_EQ(q->materialId, 4);
        EXPECT_EQ(q->swapped, 1);
        EXPECT_EQ(q->vertexCount, 3);
        EXPECT_EQ(xs(q->vertices()), (std::vector<float>{1, 2, 3}));
        ASSERT_EQ(q->textureCoords.count(), 3);
        EXPECT_EQ(q->textureCoords[2].t, 0.6f);
    }
    EXPECT_EQ(xs(plain.vertices()), (std::vector<float>{1, 2, 3}));
    EXPECT_NE(copy.vertices()[0].effects()[0], originalFirst);
}

TEST(Polygon, RenumberBodyChangesTheBodyIdOnlyWhenItMatchesButAlwaysTheFlex2Bodies) {
    KaPolygon p;
    p.bodyId = 3;
    p.setVertices(chain({1, 2}, 2));
    // The polygon belongs to body 3 but its effects point to body 2, so the call changes the
    // effects to 5 and leaves the polygon's own id.
    p.renumberBody(2, 5);
    EXPECT_EQ(p.bodyId, 3);
    EXPECT_EQ(flex2(p.vertices()[0]).bodyId, 5);
    EXPECT_EQ(flex2(p.vertices()[1]).bodyId, 5);
    p.renumberBody(3, 7);
    EXPECT_EQ(p.bodyId, 7);
    p.setBodyId(1);
    EXPECT_EQ(p.bodyId, 1);
    // The polygon moved from body 7 to 1, but the effects name body 5 and therefore stay.
    EXPECT_EQ(flex2(p.vertices()[0]).bodyId, 5);
}

TEST(Polygon, ReverseKeepsEffectsWithTheirVerticesAndCoordinatesFollow) {
    struct {
        std::vector<float> in;
        std::vector<float> out;
    } cases[] = {{{1, 2, 3, 4}, {4, 3, 2, 1}}, {{1, 2, 3}, {3, 2, 1}}, {{1}, {1}}, {{}, {}}};
    for (auto& c : cases) {
        KaTexturedPolygon p;
        p.setVertices(chain(c.in, 1));
        KtDArray<KaTextureCoords> coords;
        for (float x : c.in)
            coords.append(KaTextureCoords(x, -x));
        p.setTextureCoords(coords);
        // The call goes through the base type, so reverse must be virtual for the coordinates to
        // turn with the vertices.
        KaPolygon& base = p;
        base.reverse(); // the textured polygon's own reverse
        EXPECT_EQ(xs(p.vertices()), c.out);
        // s was set to the x of its vertex, so equal values at an index prove that the pair stayed
        // together.
        for (int i = 0; i < p.textureCoords.count(); ++i)
            EXPECT_EQ(p.textureCoords[i].s, c.out[i]);
    }
}

TEST(TMesh, CopyAndRenumber) {
    KaTexturedTMesh mesh;
    mesh.bodyId = 2;
    mesh.materialId = 1;
    mesh.vertices = chain({1, 2, 3}, 2);
    mesh.swapFlags.append(0);
    mesh.swapFlags.append(1);
    mesh.swapFlags.append(0);

    KaTexturedTMesh bare(mesh);
    EXPECT_EQ(bare.textureCoords(), nullptr) << "a copy of a mesh without coordinates has none";

    KaTextureCoords c[] = {{1, 2}, {3, 4}, {5, 6}};
    mesh.setTextureCoords(c);
    std::unique_ptr<KaTexturedTMesh> source(new KaTexturedTMesh(mesh));
    KaTexturedTMesh copy(*source);
    // The target had no coordinates, so the assignment has to create an array of its own.
    bare = *source;
    source.reset();
    for (KaTexturedTMesh* m : {&copy, &bare}) {
        ASSERT_NE(m->textureCoords(), nullptr);
        EXPECT_NE(m->textureCoords(), mesh.textureCoords());
        EXPECT_EQ(m->textureCoords()[2].t, 6.0f);
        EXPECT_EQ(xs(m->vertices), (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(m->swapFlags[1], 1);
    }
    KaTexturedTMesh& alias = copy;
    // Self-assignment must not release the coordinate array before reading from it.
    copy = alias;
    EXPECT_EQ(copy.textureCoords()[0].s, 1.0f);
    // Assigning a mesh without coordinates removes those the target had.
    copy = KaTexturedTMesh();
    EXPECT_EQ(copy.textureCoords(), nullptr);

    // Coordinates from an array shorter than the vertices: the rest stay default.
    KtDArray<KaTextureCoords> shortArray;
    shortArray.append(KaTextureCoords(7, 8));
    mesh.setTextureCoords(shortArray);
    EXPECT_EQ(mesh.textureCoords()[0].s, 7.0f);
    EXPECT_EQ(mesh.textureCoords()[2].s, 0.0f);

    // Changes the effects alone: the mesh keeps body id 2 although it equals the old number.
    mesh.renumberFlex2Body(2, 4);
    EXPECT_EQ(mesh.bodyId, 2);
    EXPECT_EQ(flex2(mesh.vertices[0]).bodyId, 4);
    // Puts vertex 1 back on body 2, the mesh's own body, while vertex 0 stays on 4. The move to
    // body 6 then takes vertex 1 along and leaves vertex 0.
    mesh.vertices[1].renumberFlex2Body(4, 2);
    mesh.setBodyId(6);
    EXPECT_EQ(mesh.bodyId, 6);
    EXPECT_EQ(flex2(mesh.vertices[0]).bodyId, 4);
    EXPECT_EQ(flex2(mesh.vertices[1]).bodyId, 6) << "flex2 references of the old body follow";
    mesh.renumberBody(1, 8);
    EXPECT_EQ(mesh.bodyId, 6);
}

std::vector<int> ids(const KaMuscle& m) {
    std::vector<int> out;
    KtDLListReadCursor cursor(m.bodyIds);
    // The cursor returns an untyped pointer to the stored element, which is an int here.
    for (; !cursor.atEnd(); cursor.next())
        out.push_back(*static_cast<const int*>(cursor.data()));
    return out;
}

TEST(Muscle, RenumberEveryMatchingEntryAndCopyInOrder) {
    KaMuscle m;
    m.name = "biceps";
    m.materialId = 2;
    for (int id : {4, 7, 4})
        m.bodyIds.append(id);
    // Body 4 is listed twice and both entries must change, without disturbing the order.
    m.renumberBody(4, 9);
    EXPECT_EQ(ids(m), (std::vector<int>{9, 7, 9}));
    EXPECT_TRUE(m.hasBody(7));
    EXPECT_FALSE(m.hasBody(4));
    KaMuscle copy(m);
    // Changing the source after the copy shows that the copy has its own list.
    m.renumberBody(7, 1);
    EXPECT_EQ(ids(copy), (std::vector<int>{9, 7, 9}));
    EXPECT_EQ(copy.name, "biceps");
    EXPECT_EQ(copy.materialId, 2);
}

TEST(SearchIndexer, FindsTheFirstPositionOfThePointer) {
    KaPolygon a, b;
    std::vector<KaPolygon*> elements;
    // The indexer keeps a pointer to the vector, so it sees elements filled in later, and the
    // vector must outlive it.
    KaElementSearchIndexer<KaPolygon> indexer(&elements);
    EXPECT_EQ(indexer.indexOf(&a), -1);
    elements = {&b, &a, &b};
    EXPECT_EQ(indexer.indexOf(&a), 1);
    EXPECT_EQ(indexer.indexOf(&b), 0);
    // Neither forget nor setIndex affects this indexer, since it stores no positions: b is still
    // found at 0 and a at 1, not 7.
    indexer.forget(&b);
    indexer.setIndex(&a, 7);
    EXPECT_EQ(indexer.indexOf(&b), 0) << "the search finds the current position every time";
    EXPECT_EQ(indexer.indexOf(&a), 1);

    KaTexturedPolygon t;
    // The null entry is passed over but still counts as a position, hence index 1.
    std::vector<KaTexturedPolygon*> textured{nullptr, &t};
    KaElementSearchIndexer<KaTexturedPolygon> tIndexer(&textured);
    KaElementIndexer<KaTexturedPolygon>& asInterface = tIndexer;
    EXPECT_EQ(asInterface.indexOf(&t), 1);
}

} // namespace
