// Tests of the model definition's lookups, renaming, checks, visitors and helpers.
#include "model/KaModelData.h"
#include "model/KaModelDataHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// noId is the reverse of hasId, and the number is stored either way. That allows a body with an ID
// value that must be ignored, such as body("Free", "Hip", 7, false).
KaMDBody body(const char* name, const char* parent = nullptr, int id = 0, bool hasId = false) {
    KaMDBody b;
    b.name = name;
    if (parent)
        b.parentName = parent;
    b.id = id;
    b.noId = !hasId;
    return b;
}

// Point i lies at x = i, counted from 0, whereas elements refer to vertices from 1: index 1 means
// coordinates[0], and a set of 8 accepts 1 to 8. Without a name the set stays unnamed, which the
// lookups treat differently from any named one.
KaMDVertices vertexSet(const char* name, int count) {
    KaMDVertices v;
    if (name)
        v.name = name;
    v.coordinates.allocate(count);
    for (int i = 0; i < count; ++i)
        v.coordinates[i] = KtPoint(float(i), 0, 0);
    return v;
}

// The indices form a single polygon. An empty vector adds no polygon at all, so the group then has
// a material but no elements.
KaMDMaterialGroup group(const char* material, std::vector<int32_t> polygon) {
    KaMDMaterialGroup g;
    g.material = material;
    if (!polygon.empty())
        g.polygons.addElement(polygon.data(), int(polygon.size()));
    return g;
}

// A null argument leaves that name unset, which stands for no body or for the unnamed vertex set.
KaMDGeometry geometry(const char* bodyName, const char* verticesName,
                      std::vector<KaMDMaterialGroup> groups) {
    KaMDGeometry g;
    if (bodyName)
        g.body = bodyName;
    if (verticesName)
        g.vertices = verticesName;
    for (const KaMDMaterialGroup& mg : groups)
        g.addMaterialGroup(mg);
    return g;
}

// Works for any record with a body name. A null name is written as "<null>", because building a
// std::string from a null pointer is undefined.
template <class T> std::vector<std::string> names(const KtList<T*>& list) {
    std::vector<std::string> out;
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next()) {
        // data() points at the list's element, and the element is itself a pointer, so the cast
        // adds one level and the star takes it off again.
        const T* r = *static_cast<T* const*>(cursor.data());
        out.push_back(r->body.isNull() ? "<null>" : r->body.chars());
    }
    return out;
}

// Lookups return the records themselves, so the pointers kept from the add calls serve as expected
// values and have to stay valid while more records are added. With two bodies called "Hip" the
// first one added wins, while the second can still be reached by its own ID.
TEST(ModelDataLookups, FirstMatchInFileOrder) {
    KaModelData d;
    KaMDBody* hip = d.addBody(body("Hip", nullptr, 5, true));
    KaMDBody* hip2 = d.addBody(body("Hip", nullptr, 6, true));
    KaMDBody* free = d.addBody(body("Free", "Hip", 7, false));
    EXPECT_EQ(d.findBody("Hip"), hip);
    EXPECT_EQ(d.findBody("hip"), nullptr) << "names compare case-sensitively";
    // A null name finds nothing. It must not match records whose name is unset, as the unnamed
    // vertex set shows further down.
    EXPECT_EQ(d.findBody(KtStr()), nullptr);
    EXPECT_EQ(d.findBodyById(6), hip2);
    EXPECT_EQ(d.findBodyById(7), nullptr) << "a body without an ID never matches";
    (void)free;

    KaMDSliderGroup sg;
    sg.name = "face";
    KaMDSliderGroup* face = d.addSliderGroup(sg);
    EXPECT_EQ(d.findSliderGroup("face"), face);
    EXPECT_EQ(d.findSliderGroup("body"), nullptr);

    KaMDMaterial m;
    m.name = "skin";
    KaMDMaterial* skin = d.addMaterial(m);
    // A second record with the same name, so the lookup has to choose and must return the earlier
    // one.
    d.addMaterial(m);
    EXPECT_EQ(d.findMaterial("skin"), skin);

    KaMDVertices* unnamed = d.addVertices(vertexSet(nullptr, 1));
    KaMDVertices* named = d.addVertices(vertexSet("Hip_vertices", 1));
    EXPECT_EQ(d.findVertices("Hip_vertices"), named);
    EXPECT_EQ(d.findVertices(KtStr()), nullptr) << "the unnamed set is never found by name";
    (void)unnamed;
}

// The result starts at 0 and grows with explicit IDs only. In the second case -5 is below 0 and 9
// belongs to a body without an ID, so 0 remains; in the third the largest, 12, is neither first
// nor last.
TEST(ModelDataQueries, MaxBodyIdCountsOnlyExplicitIdsAboveZero) {
    struct {
        std::vector<KaMDBody> bodies;
        int expected;
    } cases[] = {
        {{}, 0},
        {{body("A", nullptr, -5, true), body("B", nullptr, 9, false)}, 0},
        {{body("A", nullptr, 3, true), body("B", nullptr, 12, true), body("C", nullptr, 7, true)},
         12},
    };
    for (auto& c : cases) {
        KaModelData d;
        for (const KaMDBody& b : c.bodies)
            d.addBody(b);
        EXPECT_EQ(d.maxBodyId(), c.expected);
    }
}

TEST(ModelDataQueries, CollectChildrenGeometriesAndMaterialNames) {
    KaModelData d;
    d.addBody(body("Hip"));
    d.addBody(body("Thigh", "Hip"));
    d.addBody(body("Spine", "Hip"));
    d.addBody(body("Shin", "Thigh"));
    KtList<KaMDBody*> children;
    // Only direct children are collected, in the order the bodies were added: "Shin" hangs below
    // "Thigh" and is left out.
    d.collectChildren(children, "Hip");
    std::vector<std::string> got;
    KtDLListReadCursor c(children);
    for (; !c.atEnd(); c.next())
        got.push_back((*static_cast<KaMDBody* const*>(c.data()))->name.chars());
    EXPECT_EQ(got, (std::vector<std::string>{"Thigh", "Spine"}));

    d.addGeometry(geometry("Hip", nullptr, {group("skin", {}), group("bone", {})}));
    d.addGeometry(geometry(nullptr, nullptr, {group("cloth", {})}));
    d.addGeometry(geometry("Thigh", nullptr, {group("skin", {}), group("hair", {})}));
    d.addGeometry(geometry("Hip", nullptr, {}));
    KtList<KaMDGeometry*> hipGeometries;
    d.collectGeometries(hipGeometries, "Hip");
    EXPECT_EQ(names(hipGeometries), (std::vector<std::string>{"Hip", "Hip"}));
    KtList<KaMDGeometry*> none;
    d.collectGeometries(none, KtStr());
    EXPECT_EQ(none.count(), 0) << "a geometry without a body name belongs to no body";

    KtList<KtStr> materials;
    // Names are added to what the list already holds, without duplicates. Starting from "hair",
    // the first geometry adds skin and bone, the one without a body adds cloth, and the third
    // brings skin and hair, which are both there already.
    materials.append("hair");
    d.collectMaterialNames(materials);
    std::vector<std::string> gotMaterials;
    KtDLListReadCursor m(materials);
    for (; !m.atEnd(); m.next())
        gotMaterials.push_back(static_cast<const KtStr*>(m.data())->chars());
    EXPECT_EQ(gotMaterials, (std::vector<std::string>{"hair", "skin", "bone", "cloth"}));
}

// The material record and the groups that refer to it by name have to change together, or the
// groups would point to a material that no longer exists. "skin" occurs twice in one geometry, so
// a rename that stops at the first group fails.
TEST(ModelDataChanges, RenameMaterialEverywhere) {
    KaModelData d;
    KaMDMaterial m;
    m.name = "skin";
    d.addMaterial(m);
    m.name = "bone";
    d.addMaterial(m);
    KaMDGeometry* g = d.addGeometry(
        geometry("Hip", nullptr, {group("skin", {}), group("bone", {}), group("skin", {})}));
    d.renameMaterial("skin", "flesh");
    EXPECT_EQ(d.materials[0]->name, "flesh");
    EXPECT_EQ(d.materials[1]->name, "bone");
    EXPECT_EQ(g->materialGroupAt(0)->material, "flesh");
    EXPECT_EQ(g->materialGroupAt(1)->material, "bone");
    EXPECT_EQ(g->materialGroupAt(2)->material, "flesh");
    // Two groups now carry the name and the first is returned.
    EXPECT_EQ(g->findMaterialGroup("flesh"), g->materialGroupAt(0));
    EXPECT_EQ(g->findMaterialGroup("skin"), nullptr);
}

// The name comes back as it is while it is free; otherwise the lowest free number from 2 up is
// appended. The call does not reserve the name, so the result changes only after addVertices.
// "%s%d" shows that the name is never used as a format.
TEST(ModelDataChanges, UniqueVerticesNameCountsFromTwo) {
    KaModelData d;
    EXPECT_EQ(d.uniqueVerticesName("Hip_vertices"), "Hip_vertices");
    d.addVertices(vertexSet("Hip_vertices", 0));
    EXPECT_EQ(d.uniqueVerticesName("Hip_vertices"), "Hip_vertices2");
    d.addVertices(vertexSet("Hip_vertices2", 0));
    EXPECT_EQ(d.uniqueVerticesName("Hip_vertices"), "Hip_vertices3");
    EXPECT_EQ(d.uniqueVerticesName("%s%d"), "%s%d");
    d.addVertices(vertexSet("%s%d", 0));
    EXPECT_EQ(d.uniqueVerticesName("%s%d"), "%s%d2");
    EXPECT_EQ(KaMDVertices::defaultName("Hip"), "Hip_vertices");
}

struct CheckCase {
    const char* name;
    bool bodiesExternal;
    std::vector<KaMDVertices> sets;
    std::vector<KaMDGeometry> geometries;
    const char* messages;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckGeometries : public testing::TestWithParam<CheckCase> {};

// The model always has the single body "Hip", so a geometry for another name is an error unless
// bodiesExternal is set.
TEST_P(CheckGeometries, Case) {
    const CheckCase& c = GetParam();
    KaModelData d;
    d.bodiesExternal = c.bodiesExternal;
    d.addBody(body("Hip"));
    for (const KaMDVertices& v : c.sets)
        d.addVertices(v);
    for (const KaMDGeometry& g : c.geometries)
        d.addGeometry(g);
    KtMessageList list;
    // A message from before must not decide the result, which has to come from this check's own
    // findings.
    list.warning("earlier");
    EXPECT_EQ(d.checkGeometries(&list), *c.messages == 0);
    std::string expected = std::string(c.messages) + (*c.messages ? " | " : "") + "earlier";
    EXPECT_EQ(takeJoinedMessages(list), expected);
}

// Each argument goes into one kind of element, so a test can break one kind and keep the others
// good. The other vertex index is 1, which exists in any set that is not empty. The texture
// indices of 99 have no matching coordinates, which shows that this check ignores them.
KaMDMaterialGroup everyKind(int32_t polygon, int32_t textured, int32_t strip, int32_t texturedStrip,
                            int32_t line) {
    KaMDMaterialGroup g;
    g.material = "skin";
    int32_t p[] = {1, polygon};
    g.polygons.addElement(p, 2);
    KaMDTVertexIndex t[] = {{1, 99}, {textured, 99}};
    g.texturedPolygons.addElement(t, 2);
    int32_t s[] = {strip};
    g.triangleStrips.addElement(s, 1);
    KaMDTVertexIndex ts[] = {{texturedStrip, 1}};
    g.texturedTriangleStrips.addElement(ts, 1);
    int32_t l[] = {line};
    g.lines.addElement(l, 1);
    return g;
}

// Messages are newest first, so the line naming the body was added after the one about the index.
// From TexturedPolygon to Line the first bad index moves one kind further, and as just one is
// reported the cases fix the order of checking: polygons, textured polygons, triangle strips,
// textured strips, lines. A named set that is missing is an error, but a missing unnamed set skips
// the index check, so even 99 passes.
INSTANTIATE_TEST_SUITE_P(
    ModelData, CheckGeometries,
    testing::Values(
        CheckCase{"AllIndicesExist",
                  false,
                  {vertexSet("S", 8)},
                  {geometry("Hip", "S", {everyKind(8, 8, 8, 8, 8)})},
                  ""},
        CheckCase{"PolygonIndexMissing",
                  false,
                  {vertexSet("S", 8)},
                  {geometry("Hip", "S", {group("skin", {1, 2, 9})})},
                  "Invlalid vertex in GEOMETRY for body Hip. | A POLYGON references a vertex (9) "
                  "that does not exist."},
        CheckCase{"ZeroIndex",
                  false,
                  {vertexSet(nullptr, 8)},
                  {geometry("Hip", nullptr, {group("skin", {0, 1, 2})})},
                  "Invlalid vertex in GEOMETRY for body Hip. | A POLYGON references a vertex "
                  "using an invalid index (0)."},
        CheckCase{"TexturedPolygonChecksOnlyVertexIndices",
                  false,
                  {vertexSet("S", 8)},
                  {geometry("Hip", "S", {everyKind(8, 9, 9, 9, 9)})},
                  "Invlalid vertex in GEOMETRY for body Hip. | A TEXTURED_POLYGON references a "
                  "vertex (9) that does not exist."},
        CheckCase{"TriangleStrip",
                  false,
                  {vertexSet("S", 8)},
                  {geometry("Hip", "S", {everyKind(8, 8, 9, 9, 9)})},
                  "Invlalid vertex in GEOMETRY for body Hip. | A TRIANGLE_STRIP references a "
                  "vertex (9) that does not exist."},
        CheckCase{"TexturedTriangleStrip",
                  false,
                  {vertexSet("S", 8)},
                  {geometry("Hip", "S", {everyKind(8, 8, 8, 9, 9)})},
                  "Invlalid vertex in GEOMETRY for body Hip. | A TEXTURED_TRIANGLE_STRIP "
                  "references a vertex (9) that does not exist."},
        CheckCase{"Line",
                  false,
                  {vertexSet("S", 8)},
                  {geometry("Hip", "S", {everyKind(8, 8, 8, 8, 9)})},
                  "Invlalid vertex in GEOMETRY for body Hip. | A LINE references a vertex (9) "
                  "that does not exist."},
        CheckCase{"NamedSetMissing",
                  false,
                  {vertexSet(nullptr, 8)},
                  {geometry("Hip", "S", {group("skin", {1})})},
                  "GEOMETRY for body \"Hip\" specifies a VERTICES set (S) that does not exist."},
        CheckCase{"UnnamedSetMissingIsQuiet",
                  false,
                  {vertexSet("S", 8)},
                  {geometry("Hip", nullptr, {group("skin", {99})})},
                  ""},
        CheckCase{
            "UndefinedBody",
            false,
            {vertexSet("S", 8)},
            {geometry("Hip", "S", {group("skin", {1})}), geometry("%s", "S", {group("skin", {1})})},
            "A GEOMETRY section specifies an undefined body name (%s)."},
        CheckCase{"BodiesExternal",
                  true,
                  {vertexSet("S", 8)},
                  {geometry("Elsewhere", "S", {group("skin", {1, 2, 3})})},
                  ""},
        CheckCase{"StopsAtTheFirstBadGeometry",
                  true,
                  {vertexSet("S", 2)},
                  {geometry("A", "S", {group("skin", {3})}), geometry("B", "S", {group("s", {4})})},
                  "Invlalid vertex in GEOMETRY for body A. | A POLYGON references a vertex (3) "
                  "that does not exist."}),
    [](const testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// everyKind gives one element of each of five kinds, so the count is 5 and a bone makes it 6.
// hasElements leaves bones out, so a group can count 1 and still have no elements.
TEST(ModelDataCounts, ElementsBonesAndTextureCoordinates) {
    KaMDMaterialGroup g = everyKind(1, 1, 1, 1, 1);
    EXPECT_EQ(g.elementCount(), 5);
    g.bones.append(KaMDBone());
    EXPECT_EQ(g.elementCount(), 6);
    EXPECT_TRUE(g.hasElements());

    KaMDMaterialGroup bonesOnly;
    bonesOnly.bones.append(KaMDBone());
    EXPECT_EQ(bonesOnly.elementCount(), 1);
    EXPECT_FALSE(bonesOnly.hasElements()) << "bones do not count as elements";

    KaMDMaterialGroup linesOnly;
    int32_t l[] = {1, 2};
    linesOnly.lines.addElement(l, 2);
    EXPECT_TRUE(linesOnly.hasElements());

    // A geometry answers for its groups: one group with a line is enough, while bones alone are
    // not.
    KaMDGeometry empty = geometry("Hip", nullptr, {bonesOnly});
    EXPECT_FALSE(empty.hasElements());
    KaMDGeometry full = geometry("Hip", nullptr, {bonesOnly, linesOnly});
    EXPECT_TRUE(full.hasElements());
    full.textureCoords.resize(3);
    EXPECT_EQ(full.textureCoordinateCount(), 3);
}

// Writes each call into one string, so a single comparison covers the order of the calls, their
// kind and all their indices. Textured corners appear as vertex/texture.
class RecordingElementVisitor : public KaMDElementVisitor {
public:
    void polygon(const int32_t* i, int n) override { record("P", i, n); }
    void texturedPolygon(const KaMDTVertexIndex* p, int n) override { record("TP", p, n); }
    void triangleStrip(const int32_t* i, int n) override { record("S", i, n); }
    void texturedTriangleStrip(const KaMDTVertexIndex* p, int n) override { record("TS", p, n); }
    std::string calls;

private:
    void record(const char* kind, const int32_t* i, int n) {
        calls += std::string(" ") + kind;
        for (int k = 0; k < n; ++k)
            calls += ":" + std::to_string(i[k]);
    }
    void record(const char* kind, const KaMDTVertexIndex* p, int n) {
        calls += std::string(" ") + kind;
        for (int k = 0; k < n; ++k)
            calls +=
                ":" + std::to_string(p[k].vertexIndex) + "/" + std::to_string(p[k].textureIndex);
    }
};

// Within a group the kinds come one after the other, so the polygon 7:8:9 precedes the textured
// polygon although it was added last. The second group starts after the first is done. The line
// with index 6 and the bone produce no call.
TEST(ModelDataVisitors, ElementsInKindOrderPerGroupWithoutLinesAndBones) {
    KaMDMaterialGroup first = everyKind(2, 3, 4, 5, 6);
    int32_t second[] = {7, 8, 9};
    first.polygons.addElement(second, 3);
    first.bones.append(KaMDBone());
    KaMDMaterialGroup other = group("bone", {10, 11, 12});
    KaMDGeometry g = geometry("Hip", nullptr, {first, other});
    RecordingElementVisitor visitor;
    g.visitElements(visitor);
    EXPECT_EQ(visitor.calls, " P:1:2 P:7:8:9 TP:1/99:3/99 S:4 TS:5/1 P:10:11:12");
}

// One template serves the three record types. The describe function turns a record into text, and
// as it is a plain function pointer the lambdas passed in may not capture anything.
template <class T> class RecordingVisitor : public KaMDVisitor<T> {
public:
    explicit RecordingVisitor(std::string (*describe)(T&)) : _describe(describe) {}
    void visit(KaMDBody& b, T& record) override {
        calls += " " + std::string(b.name.chars()) + "=" + _describe(record);
    }
    std::string calls;

private:
    std::string (*_describe)(T&);
};

// The bodies set the order, not the geometries: Thigh's geometry was added first but comes after
// both of Hip's. "Lonely" has no geometry and causes no visit.
TEST(ModelDataVisitors, BodiesInOrderWithTheirGeometriesGroupsAndVertexSets) {
    KaModelData d;
    d.addBody(body("Hip"));
    d.addBody(body("Thigh"));
    d.addBody(body("Lonely"));
    d.addVertices(vertexSet("HipSet", 1));
    d.addVertices(vertexSet(nullptr, 1));
    d.addGeometry(geometry("Thigh", nullptr, {group("skin", {})}));
    d.addGeometry(geometry("Hip", "HipSet", {group("a", {}), group("b", {})}));
    d.addGeometry(geometry("Hip", "Missing", {group("c", {})}));

    RecordingVisitor<KaMDGeometry> geometries([](KaMDGeometry& g) {
        // An unset vertices name is shown as "-", since it cannot be turned into a std::string
        // directly.
        return std::string(g.vertices.isNull() ? "-" : g.vertices.chars());
    });
    d.visitBodyGeometries(geometries);
    EXPECT_EQ(geometries.calls, " Hip=HipSet Hip=Missing Thigh=-");

    RecordingVisitor<KaMDMaterialGroup> groups(
        [](KaMDMaterialGroup& g) { return std::string(g.material.chars()); });
    d.visitBodyMaterialGroups(groups);
    EXPECT_EQ(groups.calls, " Hip=a Hip=b Hip=c Thigh=skin");

    RecordingVisitor<KaMDVertices> sets(
        [](KaMDVertices& v) { return std::string(v.name.chars()); });
    // Of the three geometries just one names a set that exists. Thigh's names none, and the
    // unnamed set is not used in its place; "Missing" is skipped quietly.
    d.visitBodyVertices(sets);
    EXPECT_EQ(sets.calls, " Hip=HipSet") << "only sets found by name are visited";
}

// The angles are still zero in the loop, so the order of the axes makes no difference and the
// matrix is the identity with the translation in elements 12 to 14.
TEST(BodyRecord, CoordSystemFromAnglesInTheRecordsOrder) {
    KaMDBody b;
    b.translation = KtPoint(1, 2, 3);
    for (const std::vector<int>& order :
         {std::vector<int>{3, 2, 1}, std::vector<int>{1, 2, 3}, std::vector<int>{2, 3, 1}}) {
        for (int i = 0; i < 3; ++i)
            b.rotationOrder[i] = order[i];
        KtCoordSystem m;
        m.m[3] = 5; // overwritten
        b.coordSystem(m);
        KtCoordSystem expected;
        expected.m[12] = 1;
        expected.m[13] = 2;
        expected.m[14] = 3;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m.m[i], expected.m[i]) << i;
    }

    // Angles are in radians. The axis order is still 2, 3, 1 from the last pass of the loop, but
    // with X and Y at zero only the turn about Z has an effect.
    float angles[] = {0.0f, 0.0f, float(M_PI / 2), 9.0f};
    b.setRotation(angles);
    EXPECT_EQ(b.rotation.z, float(M_PI / 2));
    KtCoordSystem m;
    b.coordSystem(m);
    // A quarter turn about Z: the X axis row becomes Y.
    EXPECT_NEAR(m.m[0], 0, 1e-6);
    // A tolerance is needed because the float nearest to half of pi is not exact, so its cosine is
    // a tiny number instead of 0.
    EXPECT_NEAR(m.m[1], 1, 1e-6);
    EXPECT_NEAR(m.m[4], -1, 1e-6);
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[3], 0.0f);

    // An unfinished order (as the reader leaves it before the axes are read) has no rotation.
    for (int i = 0; i < 3; ++i)
        b.rotationOrder[i] = -1;
    // The quarter turn is still stored in the record, but axes of -1 select no rotation, so the
    // upper part is the identity again while the translation still applies.
    b.coordSystem(m);
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[1], 0.0f);
    EXPECT_EQ(m.m[13], 2.0f);
}

// sliders keeps the names as they were added, and order lists their indices by name: 1 for
// "Blink", then 0 for "Smile". The result is the index into sliders, not the place in order, so
// "Blink" gives 1. The names not found lie before, between and after the stored ones.
TEST(SliderGroup, IndexOfSearchesThroughTheOrder) {
    KaMDSliderGroup g;
    EXPECT_EQ(g.indexOf("Blink"), -1);
    g.sliders.append("Smile");
    g.sliders.append("Blink");
    g.order.append(1);
    g.order.append(0);
    EXPECT_EQ(g.indexOf("Blink"), 1);
    EXPECT_EQ(g.indexOf("Smile"), 0);
    EXPECT_EQ(g.indexOf("Frown"), -1);
    EXPECT_EQ(g.indexOf("Zzz"), -1);
    EXPECT_EQ(g.indexOf("A"), -1);

    KaMDSliderGroup sorted;
    for (const char* s : {"a", "b", "c", "d", "e"})
        sorted.sliders.append(s);
    // The names were added in alphabetical order already, so the identity order is the right one
    // for them.
    sorted.order = KaIdentityOrder(5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sorted.indexOf(sorted.sliders[i].chars()), i);
}

TEST(ModelDataHelpers, PointMapFindsExactPointsOnly) {
    KaPointIndexMap map;
    map.insert(KtPoint(1, 2, 3), 7);
    map.insert(KtPoint(1, 2, 4), 8);
    map.insert(KtPoint(0, 9, 9), 9);
    EXPECT_EQ(map.find(KtPoint(1, 2, 3)), 7);
    EXPECT_EQ(map.find(KtPoint(1, 2, 4)), 8);
    EXPECT_EQ(map.find(KtPoint(0, 9, 9)), 9);
    // Lies between two stored points, at z 3 and z 4, and must match neither: there is no
    // tolerance.
    EXPECT_EQ(map.find(KtPoint(1, 2, 3.5f)), -1);
    EXPECT_EQ(map.find(KtPoint(NAN, 2, 3)), -1);
    // Points compare by x, then y, then z, and a later coordinate counts only when the earlier
    // ones are equal. A point is not less than itself, as ordered containers require of a
    // comparison.
    KaPointLess less;
    EXPECT_TRUE(less(KtPoint(0, 5, 5), KtPoint(1, 0, 0)));
    EXPECT_TRUE(less(KtPoint(1, 0, 5), KtPoint(1, 1, 0)));
    EXPECT_TRUE(less(KtPoint(1, 1, 0), KtPoint(1, 1, 1)));
    EXPECT_FALSE(less(KtPoint(1, 1, 1), KtPoint(1, 1, 1)));
}

// Signed zeros are one coordinate; a point that is not a number neither is found nor disturbs
// the points stored before it; a later insert of an equal point replaces the index; and many
// points (the table grows many times) each keep their own index.
TEST(ModelDataHelpers, PointMapKeysSignedZerosNaNsAndManyPoints) {
    KaPointIndexMap map;
    map.insert(KtPoint(0, 1, 2), 1);
    // 0 and -0 compare equal but differ in their bits, so a key made from the raw bytes would miss
    // this one.
    EXPECT_EQ(map.find(KtPoint(-0.0f, 1, 2)), 1);
    map.insert(KtPoint(NAN, 1, 2), 2);
    map.insert(KtPoint(0, NAN, 2), 3);
    EXPECT_EQ(map.find(KtPoint(0, 1, 2)), 1) << "a NaN point took an existing entry";
    EXPECT_EQ(map.find(KtPoint(NAN, 1, 2)), -1);
    EXPECT_EQ(map.count(), 1);
    // Equal to the stored point, so the index changes from 1 to 4 and the count stays at 1.
    map.insert(KtPoint(-0.0f, 1, 2), 4);
    EXPECT_EQ(map.find(KtPoint(0, 1, 2)), 4);
    EXPECT_EQ(map.count(), 1);

    KaPointIndexMap many;
    const int n = 20000;
    // x runs from 0 to 99 and y, by integer division, from 0 to 199, so all 20000 points differ: i
    // = 12345 gives (45, 123, 0.5).
    for (int i = 0; i < n; ++i)
        many.insert(KtPoint(float(i % 100), float(i / 100), 0.5f), i);
    EXPECT_EQ(many.count(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(many.find(KtPoint(float(i % 100), float(i / 100), 0.5f)), i);
    EXPECT_EQ(many.find(KtPoint(0, 0, 0.25f)), -1);
}

// The writers put a blank between entries and none at the end, and write nothing for a count of 0,
// which the '|' marks make visible.
TEST(ModelDataHelpers, IndexListsOrdersRenamingAndEffectClones) {
    std::ostringstream out;
    int32_t ints[] = {3, 14, 15};
    KaWriteIndexList(ints, 3, out);
    out << '|';
    KaWriteIndexList(ints, 0, out);
    out << '|';
    KaMDTVertexIndex pairs[] = {{1, 2}, {3, 4}};
    KaWriteTVertexIndexList(pairs, 2, out);
    EXPECT_EQ(out.str(), "3 14 15||1/2 3/4");

    KtDArray<int> order = KaIdentityOrder(4);
    ASSERT_EQ(order.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(KaIdentityOrder(0).count(), 0);

    std::map<KtStr, KtStr> map{{"Hip", "Hip_2"}};
    KtStr name("Hip");
    KaRenameThroughMap(name, map);
    EXPECT_EQ(name, "Hip_2");
    // "Hip_2" is not a key of the map, so a name that is not found stays as it is.
    KaRenameThroughMap(name, map);
    EXPECT_EQ(name, "Hip_2");

    KaVertexEffects effects;
    effects.append(new KaVertexFlexEffect(0.5f));
    effects.append(new KaVertexFlex2Effect(0.25f, 3));
    KaVertex v;
    v.addEffect(new KaVertexFlexEffect(1));
    // The copies go behind the effect the vertex already has and keep their order and their kind,
    // so Flex comes second and Flex2 third.
    KaAddEffectClones(v, effects);
    ASSERT_EQ(v.effects().count(), 3);
    EXPECT_EQ(v.effects()[1]->kind(), Ka_VertexEffect::Flex);
    EXPECT_EQ(v.effects()[2]->kind(), Ka_VertexEffect::Flex2);
    // The vertex must get an object of its own and not the pointer from the list.
    EXPECT_NE(v.effects()[1], effects[0]);
}

} // namespace
