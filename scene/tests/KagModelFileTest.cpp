// Reading graphic model files of both versions, plain and compressed, into the scene model;
// foreign and missing files; saving as version 2 (golden file) and reading it back; failed
// saves; and the exports into model data and into a graphic model.
#include "scene/KagModel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "model/KaGraphicModel.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "BodyTestSupport.h"
#include "ModelTestSupport.h"

namespace {

// The source directory is set when the test is built, so the fixtures are found whatever directory
// the test runs in.
std::string sourceFile(const std::string& relative) {
    return std::string(VANDRA_SOURCE_DIR) + "/" + relative;
}

std::string fileText(const std::string& path) {
    return testsupport::readFile(path);
}

class KagModelFileTest : public ::testing::Test {
protected:
    // The message list is shared by the whole process, so it is emptied on both sides of a test:
    // messages left by earlier tests would upset the exact comparisons here, and those of this
    // test would upset later ones.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // A copy of a fixture in the scratch directory, compressed with gzip when asked.
    std::string copy(const std::string& fixture, const std::string& name, bool compressed) {
        // The checks here are EXPECT and not ASSERT because ASSERT returns without a value, which
        // a method that returns a string cannot do. A failed copy thus still gives back its path,
        // and the load after it fails too.
        const std::string path = dir.file(name);
        if (compressed)
            EXPECT_EQ(0, testsupport::runTool({"gzip", "-c", sourceFile(fixture)}, path));
        else
            EXPECT_TRUE(testsupport::writeFile(path, fileText(sourceFile(fixture))));
        return path;
    }

    // The test framework makes a new fixture object for each test, so files of the same name in
    // two tests do not meet.
    testsupport::ScratchDir dir;
};

// The ids and names of the table, "-" for a free slot.
std::vector<std::string> table(const KagModel& m) {
    // The position in the result is the id, so comparing two tables compares ids and names
    // together.
    std::vector<std::string> out;
    for (int i = 0; i < m.bodies.count(); ++i)
        out.push_back(m.body(i) ? m.body(i)->name().chars() : "-");
    return out;
}

// The fixture is a path below the source directory, the file a name in the scratch directory. A
// file name with ".gz" in it asks for compression, so no separate flag is needed.
struct LoadCase {
    const char* name;
    const char* fixture;
    const char* file;
    std::vector<std::string> bodies;
    int elementsOfSecond; // elements of the body with id 2
};

TEST_F(KagModelFileTest, LoadsBothVersionsPlainAndCompressed) {
    // The graphic model's conversion writes the blank of a name as "_".
    const std::vector<std::string> v1 = {"ReferenceSystemZero", "Pelvis", "RightThigh",
                                         "Left_Thigh"};
    // The ids 2, 5 and 6 are in use beside the root, so the gaps 1, 3 and 4 must survive the load
    // as free slots.
    const std::vector<std::string> v2 = {
        "ReferenceSystemZero", "-", "upper_arm", "-", "-", "fore_arm", "empty"};
    // The plain and compressed forms of a version share their expected values: compression may not
    // change anything in the model that is read.
    const LoadCase cases[] = {
        {"version 1", "model/tests/data/v1_model.kgm", "v1.kgm", v1, 3},
        {"version 1 compressed", "model/tests/data/v1_model.kgm", "v1.kgm.gz", v1, 3},
        {"version 2", "scene/tests/data/arm_v2.kgm", "v2.kgm", v2, 4},
        {"version 2 compressed", "scene/tests/data/arm_v2.kgm", "v2.kgm.gz", v2, 4},
    };
    for (const LoadCase& c : cases) {
        const std::string path =
            copy(c.fixture, c.file, std::string(c.file).find(".gz") != std::string::npos);
        KagModel m;
        // Errors are counted from this mark on, so the check concerns this load alone.
        const KtMessageMark mark = KtDefaultMessageList.mark();
        m.load(path.c_str());
        EXPECT_FALSE(KtDefaultMessageList.anyErrorSince(mark))
            << c.name << ": " << testsupport::messages();
        // Emptied per case, so that the text of a later failure does not repeat messages of an
        // earlier load.
        KtDefaultMessageList.clear();
        // The test stops here on an empty model, because the checks below reach into body 2.
        ASSERT_FALSE(m.isEmpty()) << c.name;
        EXPECT_EQ(c.bodies, table(m)) << c.name;
        scenetest::expectConsistentTree(m);
        EXPECT_EQ(c.elementsOfSecond, m.body(2)->elementCount) << c.name;
        EXPECT_TRUE(m.bodiesValid()) << c.name;
        EXPECT_TRUE(m.flexReferencesValid()) << c.name;
    }
}

TEST_F(KagModelFileTest, ForeignAndMissingFiles) {
    const std::string foreign = dir.file("foreign.kgm");
    testsupport::writeFile(foreign, "Some Other File\nv2.00\n");
    KagModel m;
    // The model is filled first; with an empty one, "left as it was" and "left empty" could not be
    // told apart.
    m.load(sourceFile("scene/tests/data/arm_v2.kgm").c_str());
    ASSERT_FALSE(m.isEmpty());
    KtDefaultMessageList.clear();

    // Read from a stream, a foreign file leaves the model as it was.
    std::istringstream in("Some Other File\nv2.00\n");
    m.read(in, ".");
    // The messages are compared as a whole list, so an additional one fails the test as well.
    // Taking them also removes them, so the comparison after the next load starts from none.
    EXPECT_EQ((std::vector<std::string>{"Invalid datafile type.",
                                        "File is not a valid Kyn Graphic Model File."}),
              testsupport::takeInOrder());
    EXPECT_FALSE(m.isEmpty());

    // Loaded, it leaves the model empty.
    m.load(foreign.c_str());
    // Loading reports the same two messages as reading and adds one that names the file.
    EXPECT_EQ((std::vector<std::string>{"Invalid datafile type.",
                                        "File is not a valid Kyn Graphic Model File.",
                                        "Unable to read \"" + foreign + "\"."}),
              testsupport::takeInOrder());
    EXPECT_TRUE(m.isEmpty());
    // Not even the root is left, as the table has no slot at all.
    EXPECT_EQ(0, m.bodies.count());

    m.load(dir.file("missing.kgm").c_str());
    EXPECT_TRUE(KtDefaultMessageList.newestIsError());
    EXPECT_TRUE(m.isEmpty());
}

TEST_F(KagModelFileTest, AnOldErrorDoesNotFailALoad) {
    // The error is reported before the load starts. A load that asked whether the list holds any
    // error, not whether one came since its own start, would throw away a good model here.
    KtReportError("An error of something else.");
    KagModel m;
    m.load(sourceFile("scene/tests/data/arm_v2.kgm").c_str());
    EXPECT_FALSE(m.isEmpty());
    // The old error is still the newest message, so the load neither removed it nor reported
    // anything after it.
    EXPECT_EQ("An error of something else.", testsupport::newestText());
}

// The corners of every element of a body as (x y z) texts, element by element, sorted: the
// order of elements of different materials is not kept.
std::vector<std::string> elementCorners(const KagBody& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.elementCount; ++i) {
        // The cast is unchecked: the function may be used only for bodies whose elements all have
        // a vertex list, as in the fixtures compared here.
        const auto* e = static_cast<const Kag_VertexListElement*>(b.elements[i]);
        // A stream writes six significant digits by default, so 0.1234567 becomes 0.123457.
        // Coordinates that differ beyond that compare as equal, which allows for rounding in the
        // saved file.
        std::ostringstream s;
        s << e->elementType() << ":" << (e->material ? e->material->name.chars() : "none");
        for (int c = 0; c < e->vertices.count(); ++c)
            s << " (" << e->vertices[c]->x << " " << e->vertices[c]->y << " " << e->vertices[c]->z
              << ")";
        out.push_back(s.str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The effects of a body's vertices as texts, by position.
std::vector<std::string> effects(const KagBody& b) {
    // Vertices are identified by position and not by index, since their order in the body may
    // differ after a save. The sorting at the end removes the remaining dependence on order.
    std::vector<std::string> out;
    for (int i = 0; i < b.vertices.count(); ++i) {
        const KagVertex& v = *b.vertices[i];
        for (int k = 0; k < v.effects.count(); ++k) {
            std::ostringstream s;
            s << "(" << v.x << " " << v.y << " " << v.z << ") kind " << v.effects[k]->kind();
            // The kind decides which class the effect is cast to, so it has to be tested before
            // the weight is read. Kinds other than Flex and Flex2 add just their number.
            if (v.effects[k]->kind() == Ka_VertexEffect::Flex)
                s << " " << static_cast<const KagVertexFlexEffect*>(v.effects[k])->weight;
            if (v.effects[k]->kind() == Ka_VertexEffect::Flex2)
                s << " " << static_cast<const KagVertexFlex2Effect*>(v.effects[k])->weight << " to "
                  << static_cast<const KagVertexFlex2Effect*>(v.effects[k])->bodyId;
            out.push_back(s.str());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(KagModelFileTest, SavesVersionTwoAndReadsItBack) {
    KagModel m;
    m.load(sourceFile("scene/tests/data/arm_v2.kgm").c_str());
    ASSERT_FALSE(m.isEmpty());
    m.body(5)->setName("fore arm"); // written as fore_arm
    const std::string path = dir.file("saved.kgm");
    ASSERT_TRUE(m.save(path.c_str())) << testsupport::messages();
    // The saved text must equal the golden file byte for byte, so a change to spacing, number
    // format or order in the writer needs a new golden file.
    EXPECT_EQ(fileText(sourceFile("scene/tests/data/arm_saved.kgm")), fileText(path));

    KagModel back;
    back.load(path.c_str());
    ASSERT_FALSE(back.isEmpty()) << testsupport::messages();
    // The file holds the name with "_", so the model in memory takes that form before the tables
    // are compared.
    m.body(5)->setName("fore_arm");
    EXPECT_EQ(table(m), table(back));
    // These are the ids in use apart from the root. Bones are compared by number alone, and
    // transforms by closeness, because their values have passed through the digits of a text file.
    for (int id : {2, 5, 6}) {
        EXPECT_EQ(elementCorners(*m.body(id)), elementCorners(*back.body(id))) << id;
        EXPECT_EQ(effects(*m.body(id)), effects(*back.body(id))) << id;
        EXPECT_EQ(m.body(id)->bones.count(), back.body(id)->bones.count()) << id;
        EXPECT_TRUE(m.body(id)->localTransform.isClose(back.body(id)->localTransform)) << id;
    }
    // The line is searched by type, not taken at a fixed index, because elements of different
    // materials may come back in another order.
    const KagLine* line = nullptr;
    for (int i = 0; i < back.body(2)->elementCount; ++i)
        if (back.body(2)->elements[i]->elementType() == Kag_BodyElement::LineType)
            line = static_cast<const KagLine*>(back.body(2)->elements[i]);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(3, line->lineWidth);
}

TEST_F(KagModelFileTest, MorphAndBulgeEffectsAreLeftOutWithAWarning) {
    KagModel m;
    m.load(sourceFile("scene/tests/data/arm_v2.kgm").c_str());
    m.body(2)->vertices[0]->addEffect(new KagVertexBulgeEffect());
    std::ostringstream out;
    m.write(out);
    // The exact comparison also requires that loading the fixture left no message, as the list is
    // not emptied between the load and the write.
    EXPECT_EQ((std::vector<std::string>{KaMorphBulgeNotSavedText}), testsupport::takeInOrder());
}

TEST_F(KagModelFileTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    KagModel m;
    m.load(sourceFile("scene/tests/data/arm_v2.kgm").c_str());
    // The directories on this path do not exist, so no file can be created there, whoever runs the
    // test.
    const std::string missingDir = dir.file("no/such/dir/model.kgm");
    EXPECT_FALSE(m.save(missingDir.c_str()));
    EXPECT_TRUE(KtDefaultMessageList.newestIsError());
    EXPECT_EQ("Unable to save file \"" + missingDir + "\".", testsupport::newestText());
    KtDefaultMessageList.clear();

    // A file that cannot be replaced stays as it was.
    const std::string kept = dir.file("kept.kgm");
    testsupport::writeFile(kept, "old contents\n");
    const std::string locked = dir.file("locked");
    ASSERT_EQ(0, mkdir(locked.c_str(), 0755));
    const std::string inLocked = locked + "/model.kgm";
    testsupport::writeFile(inLocked, "old contents\n");
    // The directory loses its write permission, the file in it does not. Writing into the existing
    // file would still work, but creating or renaming an entry fails, so a save that goes through
    // a new file has to report failure.
    chmod(locked.c_str(), 0555);
    if (access(locked.c_str(), W_OK) != 0) { // not as root, who writes anywhere
        EXPECT_FALSE(m.save(inLocked.c_str()));
        EXPECT_EQ("old contents\n", fileText(inLocked));
    }
    // Entries can be removed only from a writable directory, so the permission comes back before
    // the scratch directory goes away.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ("old contents\n", fileText(kept));
}

TEST_F(KagModelFileTest, ModelDataExport) {
    KagModel m;
    m.load(sourceFile("scene/tests/data/arm_v2.kgm").c_str());
    // The blank has to become "_" both in the body's own name and in the parent name of its child;
    // otherwise the child would refer to a body the data does not hold.
    m.body(2)->setName("upper arm");
    KaModelData data;
    m.exportModelData(data, false);
    EXPECT_STREQ("INCHES", data.lengthUnits.chars());
    // The root is not exported as a body; it appears as the parent name "GLOBAL". The list is
    // packed, so an index is no id: bodies 2, 5 and 6 stand at 0, 1 and 2.
    ASSERT_EQ(3, data.bodies.count());
    EXPECT_STREQ("upper_arm", data.bodies[0]->name.chars());
    EXPECT_STREQ("GLOBAL", data.bodies[0]->parentName.chars());
    EXPECT_STREQ("upper_arm", data.bodies[1]->parentName.chars());
    EXPECT_STREQ("empty", data.bodies[2]->name.chars());
    EXPECT_EQ(6, data.bodies[2]->id);
    // The body without vertices has neither vertex set nor geometry.
    ASSERT_EQ(2, data.vertexSets.count());
    EXPECT_STREQ("upper_arm_vertices", data.vertexSets[0]->name.chars());
    ASSERT_EQ(2, data.geometries.count());
    EXPECT_STREQ("upper_arm_vertices", data.geometries[0]->vertices.chars());
    const KaMDMaterialGroup* skin = data.geometries[0]->findMaterialGroup("skin");
    ASSERT_NE(nullptr, skin);
    // Lines and their width are kept in the group of their material, so the line of width 3 is
    // looked up through "skin".
    EXPECT_EQ(1, skin->lines.count());
    EXPECT_EQ(3, skin->lineWidth);
    EXPECT_EQ(2, data.materials.count());
    EXPECT_EQ(1, data.sliderGroups.count());

    // Exported rotations read back in their axis order give the placement again.
    KtCoordSystem placement;
    data.bodies[1]->coordSystem(placement);
    EXPECT_TRUE(placement.isClose(m.body(5)->localTransform));

    // With true as the second argument the bodies are still written in full number, but materials,
    // vertex sets and geometries are left out.
    KaModelData bodiesOnly;
    m.exportModelData(bodiesOnly, true);
    EXPECT_EQ(3, bodiesOnly.bodies.count());
    EXPECT_EQ(0, bodiesOnly.materials.count());
    EXPECT_EQ(0, bodiesOnly.vertexSets.count());
    EXPECT_EQ(0, bodiesOnly.geometries.count());

    KaModelData one;
    KtDArray<KagBody*> list;
    list.append(m.body(5));
    // A null entry in the list must be passed over: two entries give one vertex set and one
    // geometry.
    list.append(nullptr);
    m.exportBodyGeometry(one, list);
    EXPECT_EQ(1, one.vertexSets.count());
    EXPECT_EQ(1, one.geometries.count());
    EXPECT_EQ(0, one.bodies.count());
}

TEST_F(KagModelFileTest, GraphicModelExport) {
    KagModel m;
    m.load(sourceFile("scene/tests/data/arm_v2.kgm").c_str());
    KaGraphicModel g;
    m.exportTo(g);
    // The count leaves out the root, although the root is there as body 0. Bodies are looked up by
    // their id here, so the child of 2 is still body 5.
    EXPECT_EQ(3, g.numBodies());
    EXPECT_STREQ("ReferenceSystemZero", g.body(0)->name().chars());
    EXPECT_EQ(2, g.body(5)->parentId());
    EXPECT_EQ(2, int(g.polygons.size()));
    EXPECT_EQ(1, int(g.texturedPolygons.size()));
    EXPECT_EQ(1, int(g.tmeshes.size()));
    ASSERT_EQ(1, int(g.lines.size()));
    EXPECT_EQ(2, g.lines[0]->bodyId);
    EXPECT_EQ(2, g.lines[0]->vertices().count());
    ASSERT_EQ(1, int(g.bones.size()));
    EXPECT_EQ(2, g.bones[0]->materialId);
    EXPECT_EQ(2, g.materials.count());

    KaBodyHierarchy h;
    m.exportBodies(h);
    // Unlike the packed list of the model data, this table keeps the ids as positions: 7 slots for
    // ids 0 to 6, with null where an id is free.
    ASSERT_EQ(7, h.bodies.count());
    EXPECT_EQ(nullptr, h.bodies[1]);
    EXPECT_STREQ("fore_arm", h.bodies[5]->name().chars());
    EXPECT_EQ(2, h.bodies[5]->parentId());
}

// A model whose bodies hang under the given parent ids (body k + 1 under parents[k]), named
// "b1", "b2", ...; the last body holds one triangle of a
// material.
void buildTree(KagModel& m, const std::vector<int>& parents) {
    // The defaults have to exist first, since they supply the root that a parent id of 0 refers
    // to.
    m.createDefaults();
    for (size_t k = 0; k < parents.size(); ++k) {
        // A parent must already exist when its child is added, so parents[k] may not exceed k. A
        // failed ASSERT leaves this function only, not the test that called it.
        KagBody* b = m.addChildBody(m.body(parents[k]), int(k) + 1);
        ASSERT_NE(nullptr, b) << k;
        b->setName(KtStr(("b" + std::to_string(k + 1)).c_str()));
    }
    KagBody& last = *m.body(int(parents.size()));
    KaMaterial skin;
    skin.name = "skin";
    // The expressions in a braced list are evaluated from left to right, so the three vertices are
    // added to the body in the order of the corners.
    KagPolygon* p = scenetest::addPolygon(last, {scenetest::addVertex(last, 0, 0, 0),
                                                 scenetest::addVertex(last, 1, 0, 0),
                                                 scenetest::addVertex(last, 0, 1, 0)});
    // The polygon must point to the model's own material, found through the index that adding it
    // returned, because the local one ends with this function.
    p->material = m.material(m.addMaterial(skin));
}

// Both exports list each body before its children and a body's children in order.
TEST_F(KagModelFileTest, ExportsListEachBodyBeforeItsChildren) {
    KagModel m;
    // 1 and 4 under the root, 2 and 3 under 1, 5 under 2.
    buildTree(m, {0, 1, 1, 0, 2});
    KaModelData data;
    m.exportModelData(data, false);
    std::string order;
    for (int i = 0; i < data.bodies.count(); ++i)
        order += std::string(data.bodies[i]->name.chars()) + "<" +
                 data.bodies[i]->parentName.chars() + " ";
    // Body 5 comes before 3 because the whole branch under 2 is written before its sibling. This
    // tells the order apart from one by id (b1 b2 b3 b4 b5) and from one by level (b1 b4 b2 b3
    // b5).
    EXPECT_EQ("b1<GLOBAL b2<b1 b5<b2 b3<b1 b4<GLOBAL ", order);
    EXPECT_EQ(1, data.geometries.count());
    KaGraphicModel g;
    m.exportTo(g);
    EXPECT_EQ(5, g.numBodies());
    EXPECT_EQ(2, g.body(5)->parentId());
    ASSERT_EQ(1, int(g.polygons.size()));
    // The triangle belongs to the last body built, so it must carry id 5 and not the body's place
    // in the export order, which is third.
    EXPECT_EQ(5, g.polygons[0]->bodyId);
}

// A chain of ten thousand bodies exports without deep recursion (File > Edit... exports the
// model of the problem being edited).
TEST_F(KagModelFileTest, ADeepChainExportsWhole) {
    const int depth = 10000;
    // Entry k holds k, so body k + 1 hangs under body k: body 1 under the root, body 10000 under
    // 9999. An export that called itself once per level would nest ten thousand calls deep.
    std::vector<int> parents(depth);
    for (int k = 0; k < depth; ++k)
        parents[size_t(k)] = k;
    KagModel m;
    buildTree(m, parents);
    KaModelData data;
    m.exportModelData(data, false);
    // The count must hold before the last entry is read by index below.
    ASSERT_EQ(depth, data.bodies.count());
    EXPECT_STREQ("GLOBAL", data.bodies[0]->parentName.chars());
    // Index 9999 holds body b10000, whose parent is b9999.
    EXPECT_STREQ("b9999", data.bodies[depth - 1]->parentName.chars());
    EXPECT_EQ(1, data.geometries.count());
    KaGraphicModel g;
    m.exportTo(g);
    EXPECT_EQ(depth, g.numBodies());
    EXPECT_EQ(depth - 1, g.body(depth)->parentId());
    ASSERT_EQ(1, int(g.polygons.size()));
    // The one triangle sits at the very end of the chain, so finding it with the right id shows
    // that the export also carried geometry down to the deepest body.
    EXPECT_EQ(depth, g.polygons[0]->bodyId);
}

} // namespace
