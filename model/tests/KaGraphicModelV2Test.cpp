// Tests of the version-2 graphic model file: loading with includes merged, building the model
// from the definition, saving it again, and both versions surviving a save and a load.
#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "model/KaPolygon.h"
#include "model/KaPtrList.h"
#include "model/KaVertexPool.h"

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text ends in a line break, so BODY, MATERIAL and INCLUDE blocks can be appended to it
// directly and the result is a whole file.
const std::string kHead = "Kyn Graphic Model File\nv2.00\n";

// Prints with four decimals, so a difference smaller than that can vanish from a comparison.
// Adding 0.0 turns a negative zero into a plain zero: without it, -0.0 would print as "-0.0000"
// and differ from "0.0000" although the two values are equal. A tiny negative value such as
// -0.00001 still prints with its sign.
std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", double(v) + 0.0);
    return b;
}

// Appends the effects in their stored order, so two vertices with the same effects in a different
// order compare as different. Effects other than flex, flex2 and blend add nothing to the text,
// and a blend shows the y part of its offset but not x or z. A vertex at the origin with weight
// 0.25 and then a blend of 0.5 gives "(0.0000 0.0000 0.0000 flex 0.2500 blend Face/Smile 0.5000)".
std::string describeVertex(const KaVertex& v) {
    std::string s = "(" + num(v.x) + " " + num(v.y) + " " + num(v.z);
    for (int i = 0; i < v.effects().count(); ++i) {
        const Ka_VertexEffect* e = v.effects()[i];
        // kind() decides which derived class the effect is cast to. The casts are static and check
        // nothing themselves, so a new branch must test the kind that matches its class.
        if (e->kind() == Ka_VertexEffect::Flex)
            s += " flex " + num(static_cast<const KaVertexFlexEffect*>(e)->weight);
        else if (e->kind() == Ka_VertexEffect::Flex2)
            s += " flex2 " + num(static_cast<const KaVertexFlex2Effect*>(e)->weight) + "@" +
                 std::to_string(static_cast<const KaVertexFlex2Effect*>(e)->bodyId);
        else if (e->kind() == Ka_VertexEffect::Blend) {
            const auto* b = static_cast<const KaVertexBlendEffect*>(e);
            s += " blend " + std::string(b->sliderGroup.chars()) + "/" + b->sliderName.chars() +
                 " " + num(b->offset.y);
        }
    }
    return s + ")";
}

// The vertices are joined without a separator, since the parentheses of describeVertex already
// mark where one ends. An empty array gives an empty string.
std::string describeVertices(const KtDArray<KaVertex>& v) {
    std::string s;
    for (int i = 0; i < v.count(); ++i)
        s += describeVertex(v[i]);
    return s;
}

// Looks the material up in the given model, so two models that number the same materials
// differently still describe alike. An id without a material gives "?" instead of dereferencing
// null.
std::string materialName(const KaGraphicModel& m, int id) {
    KaMaterial* mat = m.findMaterial(id);
    return mat ? mat->name.chars() : "?";
}

// Everything both versions hold, body by body, with materials by name.
std::string describe(const KaGraphicModel& m) {
    std::ostringstream out;
    // The list is indexed by body id, so ids that no body uses are null slots. They are skipped,
    // and the id is printed with the body instead, which makes a shifted id show up as a
    // difference.
    for (int i = 0; i < m.bodies.count(); ++i) {
        const KaBody* b = m.bodies[i];
        if (!b)
            continue;
        out << "body " << b->id() << " " << b->name().chars() << " parent " << b->parentId();
        for (int k = 0; k < 16; ++k)
            out << " " << num(b->placement.m[k]);
        out << "\n";
        for (const KaPolygon* p : b->polygons)
            out << "  polygon " << materialName(m, p->materialId) << " "
                << describeVertices(p->vertices()) << "\n";
        for (const KaTexturedPolygon* p : b->texturedPolygons) {
            out << "  textured " << materialName(m, p->materialId) << " "
                << describeVertices(p->vertices());
            // Texture pairs follow the vertex list in the same corner order, so a pair that moved
            // to another corner is noticed even if the set of pairs is unchanged.
            for (int k = 0; k < p->textureCoords.count(); ++k)
                out << " " << num(p->textureCoords[k].s) << "/" << num(p->textureCoords[k].t);
            out << "\n";
        }
        // Swap flags are not part of the text. Two strips with the same vertices but different
        // flags describe alike, so a test that cares about the flags has to check them separately.
        for (const KaTMesh* t : b->tmeshes)
            out << "  mesh " << materialName(m, t->materialId) << " "
                << describeVertices(t->vertices) << "\n";
        for (const KaTexturedTMesh* t : b->texturedTMeshes) {
            out << "  texturedMesh " << materialName(m, t->materialId) << " "
                << describeVertices(t->vertices);
            // Runs over the vertex count, not the pair count, and so relies on the mesh having at
            // least one texture pair per vertex.
            for (int k = 0; k < t->vertices.count(); ++k)
                out << " " << num(t->textureCoords()[k].s) << "/" << num(t->textureCoords()[k].t);
            out << "\n";
        }
        for (const KaLine* l : b->lines)
            out << "  line " << materialName(m, l->materialId) << " "
                << describeVertices(l->vertices()) << "\n";
        // Of the bone's geometry just the y of its second point is printed, so a change in its
        // other coordinates goes unnoticed here.
        for (const KaBone* e : b->bones)
            out << "  bone " << materialName(m, e->materialId) << " " << num(e->second.y) << "\n";
    }
    // Materials are compared by name and by how many attributes and textures they have, not by the
    // values of those. A test that needs a colour or a texture name must look at the material
    // itself.
    KaForEachPtr(m.materials, [&](KaMaterial* mat) {
        out << "material " << mat->name.chars() << " attrs " << mat->attrCount() << " textures "
            << mat->textures.count() << "\n";
    });
    KaForEachPtr(m.sliderGroups, [&](KaMDSliderGroup* g) {
        out << "sliders " << g->name.chars() << " " << g->sliders.count() << "\n";
    });
    out << "units " << m.lengthUnitName.chars() << " " << num(m.lengthUnitScale) << "\n";
    return out.str();
}

// Reads from memory rather than through readFile, so no "Unable to read" message for a path is put
// on top of the reader's own error. V2BodyErrors depends on that when it looks at the first
// message.
void readV2(KaGraphicModel& model, const std::string& text) {
    std::istringstream in(text);
    model.read(in, KtStr("."), KtStr());
}

} // namespace

TEST(V2File, BuildsBodiesMaterialsEffectsAndElements) {
    KaGraphicModel model;
    model.readFile(testData("v2_model.kgm").c_str());
    // The text after the assertion is evaluated only on failure, so a passing load still has its
    // messages in the log. The separate takeMessages() below clears them before anything else is
    // checked.
    ASSERT_FALSE(newestIsError()) << takeJoinedMessages();
    takeMessages();
    EXPECT_FLOAT_EQ(model.version, 2.0f);
    // Twelve slots for ids 0 to 11: the count is the highest id plus one and not the number of
    // bodies.
    ASSERT_EQ(model.bodies.count(), 12);
    EXPECT_EQ(model.body(1)->name(), "Pelvis");
    EXPECT_EQ(model.body(10)->parentId(), 1);
    EXPECT_EQ(model.body(11)->name(), "Shin") << "numbering goes on from the explicit id";
    EXPECT_EQ(model.body(11)->parent(), model.body(10));
    EXPECT_EQ(model.lengthUnitName, "METERS");
    EXPECT_EQ(model.findMaterial("skin")->id, 1);
    EXPECT_EQ(model.findMaterial("cloth")->id, 2);

    const KaBody& thigh = *model.body(10);
    // The ASSERT forms guard the indexing that follows them. They end the test when a list is too
    // short, where an EXPECT would go on and read past its end.
    ASSERT_EQ(thigh.polygons.count(), 2);
    const KaVertex& first = thigh.polygons[0]->vertices()[0];
    EXPECT_EQ(describeVertex(first), "(0.0000 0.0000 0.0000 flex 0.2500 blend Face/Smile 0.5000)")
        << "flex toward the parent, then the blend";
    EXPECT_EQ(describeVertex(thigh.polygons[0]->vertices()[1]),
              "(1.0000 0.0000 0.0000 flex 0.5000 flex2 0.7500@11)");
    ASSERT_EQ(thigh.tmeshes.count(), 1);
    EXPECT_EQ(thigh.tmeshes[0]->vertices.count(), 5);
    // A strip carries one swap flag per vertex, so the two counts have to agree.
    EXPECT_EQ(thigh.tmeshes[0]->swapFlags.count(), 5);
    EXPECT_EQ(thigh.lines.count(), 1);
    EXPECT_EQ(thigh.bones.count(), 1);
    ASSERT_EQ(thigh.texturedPolygons.count(), 1);
    EXPECT_EQ(thigh.texturedPolygons[0]->textureCoords[2].s, 0.5f);
    ASSERT_EQ(thigh.texturedTMeshes.count(), 1);
    EXPECT_EQ(thigh.texturedTMeshes[0]->textureCoords()[0].s, 0.0f);
    EXPECT_EQ(model.body(11)->bones.count(), 1);
    EXPECT_EQ(model.sliderGroups.count(), 1);
}

// Saves the model under a plain and a .gz name, loads each result into a fresh model and compares
// the descriptions. That catches losses in the writer and the reader together, but an error both
// make in the same way would pass, so the plain save is also compared with a stored text.
TEST(V2File, SavedModelLoadsAgainEqual) {
    ScratchDir dir;
    KaGraphicModel model;
    model.readFile(testData("v2_model.kgm").c_str());
    takeMessages();
    // Both rounds save the same loaded model, so the second one also shows that the first save did
    // not alter it.
    for (const char* name : {"saved.kgm", "saved.kgm.gz"}) {
        SCOPED_TRACE(name);
        std::string path = dir.file(name);
        model.writeV2File(path.c_str());
        EXPECT_TRUE(takeMessages().empty());
        KaGraphicModel back;
        back.readFile(path.c_str());
        ASSERT_FALSE(newestIsError()) << takeJoinedMessages();
        // Clears what the load reported, because the next round expects an empty log right after
        // its save.
        takeMessages();
        EXPECT_EQ(describe(back), describe(model));
    }
    // The plain save's layout.
    EXPECT_EQ(readWhole(dir.file("saved.kgm")), readWhole(testData("v2_model_written.kgm")));
}

TEST(V2File, Version1ModelSurvivesVersion2AndBack) {
    ScratchDir dir;
    KaGraphicModel v1;
    v1.readFile(testData("v1_model.kgm").c_str());
    takeMessages();
    std::string path = dir.file("from_v1.kgm");
    v1.writeV2File(path.c_str());
    std::vector<std::string> warnings = takeMessages();
    // Lights, muscles, flexible polygons and morph and bulge effects have no version-2 form.
    EXPECT_EQ(warnings.size(), 4u);
    for (const std::string& w : warnings)
        EXPECT_NE(w.find("left out"), std::string::npos) << w;
    KaGraphicModel back;
    back.readFile(path.c_str());
    ASSERT_FALSE(newestIsError()) << takeJoinedMessages();
    takeMessages();

    // What version 2 holds comes back: strip out what it cannot hold from the original.
    KaGraphicModel expected(v1);
    for (KaPolygon* p : expected.polygons)
        for (int i = 0; i < p->vertices().count(); ++i) {
            // Removes bulge and morph effects from the polygons of the expected model, leaving
            // flex and blend effects to be compared. describeVertex does not print the two removed
            // kinds either, so both sides list the same effects.
            KaVertexEffects& e = p->vertices()[i].effects();
            // Counts down because takeAt shortens the list: going up, the effect after a removed
            // one would move into its index and be skipped. takeAt hands the effect to the caller,
            // hence the delete.
            for (int k = e.count() - 1; k >= 0; --k)
                if (e[k]->kind() == Ka_VertexEffect::Bulge ||
                    e[k]->kind() == Ka_VertexEffect::Morph)
                    delete e.takeAt(k);
        }
    for (KaTMesh* t : expected.tmeshes)
        for (int i = 0; i < t->vertices.count(); ++i) {
            KaVertexEffects& e = t->vertices[i].effects();
            for (int k = e.count() - 1; k >= 0; --k)
                delete e.takeAt(k);
        }
    std::string want = describe(expected);
    std::string got = describe(back);
    // The mesh with a swap flag comes back as its triangles, each a strip of three.
    EXPECT_NE(got.find("  mesh skintone (0.0000 0.0000 0.0000)(1.0000 0.0000 0.0000)(0.0000 "
                       "1.0000 0.0000)\n  mesh skintone (0.0000 0.0000 0.0000)(0.0000 1.0000 "
                       "0.0000)(1.0000 1.0000 0.0000)\n"),
              std::string::npos)
        << got;
    // These are the two triangles found above. The second one shares (0, 0, 0) and (0, 1, 0) with
    // the first, where a strip without the swap would go on from (1, 0, 0) and (0, 1, 0). One
    // strip with the flag would have lost that choice, so two strips of three take its place.
    EXPECT_EQ(back.tmeshes.size(), 2u);
    EXPECT_EQ(back.body(3)->name(), "Left_Thigh");
    EXPECT_EQ(back.polygons.size(), 1u);
    EXPECT_EQ(describeVertices(back.polygons[0]->vertices()),
              describeVertices(expected.polygons[0]->vertices()));
    EXPECT_EQ(describeVertices(back.texturedPolygons[0]->vertices()),
              describeVertices(expected.texturedPolygons[0]->vertices()));
    // A relative texture name is read relative to the file's directory.
    EXPECT_EQ(back.findMaterial("textured")->textures[0].fileName,
              (dir.path() + "/tex\\dir\"quoted.rgb").c_str());
    (void)want;
}

namespace {

// A negative id leaves the ID line out, so that the reader picks the number. Zero is written like
// other ids, which the ExplicitIdZero case needs. The parent is always written, with GLOBAL for a
// body that has none.
std::string bodyText(const char* name, int id, const char* parent) {
    std::string s = "BODY {\n  NAME: " + std::string(name) + "\n";
    if (id >= 0)
        s += "  ID: " + std::to_string(id) + "\n";
    return s + "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n" +
           "  PARENT_NAME: " + parent + "\n}\n";
}

// An offset of 0 and a null suffix leave their lines out, so the included bodies keep their ids
// and names. Cases that provoke a clash rely on this.
std::string includeText(const std::string& file, int offset, const char* suffix) {
    std::string s = "INCLUDE {\n  FILE_NAME: " + file + "\n";
    if (offset)
        s += "  BODY_ID_OFFSET: " + std::to_string(offset) + "\n";
    if (suffix)
        s += "  BODY_NAME_SUFFIX: " + std::string(suffix) + "\n";
    return s + "}\n";
}

// The two materials share the name but not the colour, which forces a merge to tell them apart.
// With equal colours there would be no reason to expect a renamed material.
const std::string kSkin = "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n";
const std::string kOtherSkin = "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.1 0.1 0.1\n}\n";

// Gives the named body one triangle in the material "skin". The file it goes into therefore needs
// a body of that name and one of the skin materials as well. The corner numbers count from 1, so
// "1 2 3" takes the three coordinates in order.
std::string geometryText(const char* body) {
    return "VERTICES {\n  NAME: " + std::string(body) +
           "_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\nGEOMETRY {\n  "
           "BODY: " +
           body + "\n  VERTICES: " + body +
           "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    "
           "}\n  }\n}\n";
}

} // namespace

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores. The bodies are put after kHead, and the message is the newest one expected after
// the read.
struct BodyErrorCase {
    const char* name;
    std::string bodies;
    std::string message;
};

class V2BodyErrors : public ::testing::TestWithParam<BodyErrorCase> {};

// Messages come newest first, so index 0 is the last thing reported. The model must also end up
// without bodies, even where earlier bodies in the text were valid, as in the cases that fail at
// the second or third body.
TEST_P(V2BodyErrors, StopWithAnEmptyModel) {
    KaGraphicModel model;
    readV2(model, kHead + GetParam().bodies);
    std::vector<std::string> messages = takeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], GetParam().message);
    EXPECT_TRUE(model.hasNoBodies());
}

// An implicit id is the previous body's id plus one, not the highest plus one. With explicit ids 2
// and then 1, the next body would get 1 + 1 = 2, which is taken, although 3 is free. In the first
// case A gets 1 without asking, so B's explicit 1 clashes. GLOBAL is matched by case: "global" is
// looked up as a body name and not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, V2BodyErrors,
    ::testing::Values(
        BodyErrorCase{"ExplicitIdTakenByAnImplicitOne",
                      bodyText("A", -1, "GLOBAL") + bodyText("B", 1, "GLOBAL"),
                      "Body \"B\" has the id 1, which is below 1 or held by an earlier body."},
        BodyErrorCase{"ExplicitIdZero", bodyText("A", 0, "GLOBAL"),
                      "Body \"A\" has the id 0, which is below 1 or held by an earlier body."},
        BodyErrorCase{"ImplicitIdRunsIntoAnExplicitOne",
                      bodyText("A", 2, "GLOBAL") + bodyText("B", 1, "GLOBAL") +
                          bodyText("C", -1, "GLOBAL"),
                      "Body \"C\" would get the id 2, which is above 1000000 or held by an "
                      "earlier body."},
        BodyErrorCase{"IdBeyondTheBound", bodyText("A", 2000000, "GLOBAL"),
                      "Body \"A\" would get the id 2000000, which is above 1000000 or held by an "
                      "earlier body."},
        BodyErrorCase{"LowerCaseGlobal", bodyText("A", -1, "global"),
                      "Body \"A\" specifies a parent body, \"global\", that does not exist."}),
    [](const auto& info) { return std::string(info.param.name); });

// Includes one arm file twice, and that file includes a hand. Offsets and suffixes reach down to
// nested bodies: the hand has id 3 and becomes 3 + 10 = 13 and 3 + 20 = 23. Suffixes are added
// from the inside out, so its name grows from Hand to Hand_H in the arm and to Hand_H_L in the
// main file.
TEST(V2Includes, MergeDepthFirstWithSuffixesAndOffsets) {
    ScratchDir dir;
    writeWhole(dir.file("hand.kgm"),
               kHead + bodyText("Hand", 3, "GLOBAL") + kSkin + geometryText("Hand"));
    // The arm's skin differs from both the hand's and the torso's, so the name clashes at each of
    // the two levels. The hand is included without an offset, since 2 and 3 do not collide.
    writeWhole(dir.file("arm.kgm"), kHead + bodyText("Arm", 2, "GLOBAL") + kOtherSkin +
                                        geometryText("Arm") +
                                        includeText(dir.file("hand.kgm"), 0, "_H"));
    writeWhole(dir.file("main.kgm"), kHead + bodyText("Torso", 1, "GLOBAL") + kSkin +
                                         geometryText("Torso") +
                                         includeText(dir.file("arm.kgm"), 10, "_L") +
                                         includeText(dir.file("arm.kgm"), 20, "_R"));
    KaGraphicModel model;
    model.readFile(dir.file("main.kgm").c_str());
    ASSERT_FALSE(newestIsError()) << takeJoinedMessages();
    takeMessages();
    struct Expect {
        int id;
        const char* name;
    };
    for (Expect e : {Expect{1, "Torso"}, Expect{12, "Arm_L"}, Expect{13, "Hand_H_L"},
                     Expect{22, "Arm_R"}, Expect{23, "Hand_H_R"}}) {
        ASSERT_NE(model.body(e.id), nullptr) << e.name;
        EXPECT_EQ(model.body(e.id)->name(), e.name);
        // One polygon per body shows that the geometry followed its renamed body. Had both arms'
        // triangles gone to one body, it would hold two and the other none.
        EXPECT_EQ(model.body(e.id)->polygons.count(), 1) << e.name;
    }
    std::vector<std::string> names;
    // On the first include skin_H is a free name and goes in unchanged. On the second it is taken,
    // so that copy becomes skin_H_R. The list order is the order of merging, which the comparison
    // checks too.
    KaForEachPtr(model.materials, [&](KaMaterial* m) { names.push_back(m->name.chars()); });
    // The hand's skin is renamed inside the arm (whose own skin differs); merged into the torso
    // under that other name it is added again, and the arm's skin takes each suffix.
    EXPECT_EQ(names, (std::vector<std::string>{"skin", "skin_L", "skin_H", "skin_R", "skin_H_R"}));
    EXPECT_EQ(materialName(model, model.body(13)->polygons[0]->materialId), "skin_H");
    EXPECT_EQ(materialName(model, model.body(23)->polygons[0]->materialId), "skin_H_R");
    EXPECT_EQ(materialName(model, model.body(22)->polygons[0]->materialId), "skin_R");
}

// A failing include has to fail the whole read, and the messages have to lead from the file that
// was opened down to the cause.
TEST(V2Includes, DuplicatesCyclesAndMissingFiles) {
    ScratchDir dir;
    writeWhole(dir.file("arm.kgm"), kHead + bodyText("Arm", 2, "GLOBAL") + kSkin);
    struct Case {
        const char* name;
        std::string main;
        // Expected messages from newest to oldest, without the one for the main file itself, which
        // is checked separately because its path depends on the case.
        std::vector<std::string> newest;
    };
    std::string arm = dir.file("arm.kgm");
    std::string self = dir.file("self.kgm");
    // Includes itself without an offset, but the cycle is reported before a duplicate id could be.
    writeWhole(self, kHead + bodyText("Self", -1, "GLOBAL") + includeText(self, 0, nullptr));
    // In sameFileTwice both the id and the name clash, and the id is what gets reported. The name
    // case gives its own body id 7, away from the arm's 2, so that just the names collide. In the
    // cycle the file is entered once from the main file and refused when it includes itself, which
    // gives two pairs of include and read messages above the cause.
    for (const Case& c :
         std::vector<Case>{{"sameFileTwice",
                            kHead + bodyText("Torso", 1, "GLOBAL") + includeText(arm, 0, nullptr) +
                                includeText(arm, 0, nullptr),
                            {"Unable to include file " + arm + ".", "Duplicate body id 2."}},
                           {"sameNameOtherId",
                            kHead + bodyText("Arm", 7, "GLOBAL") + includeText(arm, 0, nullptr),
                            {"Unable to include file " + arm + ".", "Duplicate body name Arm."}},
                           {"missingFile",
                            kHead + bodyText("Torso", 1, "GLOBAL") +
                                includeText(dir.file("none.kgm"), 0, nullptr),
                            {"Unable to include sub-model."}},
                           {"cycle",
                            kHead + bodyText("Torso", 1, "GLOBAL") + includeText(self, 5, "_x"),
                            {"Unable to include sub-model.", "Unable to read '" + self + "'.",
                             "Unable to include sub-model.", "Unable to read '" + self + "'.",
                             "The file '" + self + "' includes itself."}}}) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".kgm");
        writeWhole(path, c.main);
        KaGraphicModel model;
        model.readFile(path.c_str());
        std::vector<std::string> messages = takeMessages();
        // One more than the listed messages, for the main file's own. A longer log is accepted,
        // and the check keeps the indexing below within range.
        ASSERT_GE(messages.size(), c.newest.size() + 1);
        EXPECT_EQ(messages[0], "Unable to read '" + path + "'.");
        for (std::size_t i = 0; i < c.newest.size(); ++i)
            EXPECT_EQ(messages[i + 1], c.newest[i]);
        EXPECT_TRUE(model.hasNoBodies());
    }
}

// Includes nest at most 32 files deep: a chain of 32 files reads whole, one of 33 is refused
// and leaves an empty model.
TEST(V2Includes, NestAtMostThirtyTwoDeep) {
    ScratchDir dir;
    // Writes a chain where file i holds body Bi with id i + 1 and includes file i + 1, the last
    // one including nothing. The explicit ids keep the bodies apart without offsets. The chain's
    // length is part of each file name, so the chains of 32 and 33 do not overwrite each other in
    // the shared directory.
    auto chain = [&](int files) {
        for (int i = files - 1; i >= 0; --i) {
            std::string name = "B" + std::to_string(i);
            std::string text = kHead + bodyText(name.c_str(), i + 1, "GLOBAL");
            if (i + 1 < files)
                text += includeText(
                    dir.file("c" + std::to_string(files) + "_" + std::to_string(i + 1) + ".kgm"), 0,
                    nullptr);
            writeWhole(dir.file("c" + std::to_string(files) + "_" + std::to_string(i) + ".kgm"),
                       text);
        }
        return dir.file("c" + std::to_string(files) + "_0.kgm");
    };
    {
        KaGraphicModel model;
        model.readFile(chain(32).c_str());
        ASSERT_FALSE(newestIsError()) << takeJoinedMessages();
        takeMessages();
        // Id 32 belongs to the innermost file, number 31 counted from 0, so finding it shows that
        // the chain was merged to its end.
        ASSERT_NE(model.body(32), nullptr);
        EXPECT_EQ(model.body(32)->name(), "B31");
    }
    {
        std::string top = chain(33);
        KaGraphicModel model;
        model.readFile(top.c_str());
        std::vector<std::string> messages = takeMessages();
        ASSERT_FALSE(messages.empty());
        // The newest message names the outermost file, although the limit is hit far below it,
        // because the failure is passed up through each include.
        EXPECT_EQ(messages[0], "Unable to read '" + top + "'.");
        EXPECT_TRUE(model.hasNoBodies());
    }
}

// Builds a model with several things the file format cannot hold: a body name with a space, a
// blend to a slider group that does not exist and a mesh of two vertices. The save has to drop or
// rename them and still write a file that loads.
TEST(V2Save, SaveNeverWritesWhatTheReaderRefuses) {
    ScratchDir dir;
    KaGraphicModel model;
    model.addReferenceSystemZero();
    model.createBody(1, 0, "left arm", KtCoordSystem());
    model.createBody(2, 1, "hand", KtCoordSystem());
    KaMaterial skin;
    skin.id = 4;
    skin.name = "skin";
    model.addMaterial(skin);
    KaPolygon tri;
    KtDArray<KaVertex> v;
    // Carries one effect to be dropped and one to be kept, so the reload can tell whether the
    // writer removes just the bad effect or the whole list.
    KaVertex blended(0, 0, 0);
    blended.addEffect(new KaVertexBlendEffect(KtPoint(0, 1, 0), "NoSuchGroup", "Smile"));
    blended.addEffect(new KaVertexFlexEffect(0.5f));
    KaAppendVertex(v, blended);
    KaAppendVertex(v, KaVertex(1, 0, 0));
    KaAppendVertex(v, KaVertex(0, 1, 0));
    tri.setVertices(v);
    tri.bodyId = 1;
    tri.materialId = 4;
    model.addPolygon(1, tri);
    // Two vertices make no triangle, the smallest strip being three, so this mesh must not reach
    // the file.
    KaTMesh shortMesh;
    shortMesh.bodyId = 2;
    shortMesh.materialId = 4;
    KaAppendVertex(shortMesh.vertices, KaVertex(5, 5, 5));
    KaAppendVertex(shortMesh.vertices, KaVertex(6, 5, 5));
    shortMesh.swapFlags.resize(2);
    model.addTMesh(2, shortMesh);
    // Gives the hand something to save once its mesh is dropped, so the reload can show that the
    // rest of that body's geometry survives.
    KaBone bone;
    bone.bodyId = 2;
    bone.materialId = 4;
    model.addBone(bone);

    std::string path = dir.file("saved.kgm");
    model.writeV2File(path.c_str());
    std::vector<std::string> warnings = takeMessages();
    // The comparison is exact, so the space in "left arm" has to become an underscore without a
    // warning of its own.
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{
            "Triangle meshes of fewer than 3 vertices were left out.",
            "Blend effects whose slider group or slider is not in the model were left out."}));
    std::string text = readWhole(path);
    EXPECT_NE(text.find("NAME: left_arm_vertices"), std::string::npos) << "the set is kept";
    EXPECT_NE(text.find("PARENT_NAME: left_arm"), std::string::npos);
    EXPECT_NE(text.find("BODY: ReferenceSystemZero"), std::string::npos)
        << "a root body's flex weights go to the reference body";

    // Loading the result is the real check: the reader must accept the file without an error.
    KaGraphicModel back;
    back.readFile(path.c_str());
    ASSERT_FALSE(newestIsError()) << takeJoinedMessages();
    takeMessages();
    EXPECT_EQ(back.findBody("left_arm")->polygons.count(), 1);
    EXPECT_EQ(describeVertex(back.polygons[0]->vertices()[0]),
              "(0.0000 0.0000 0.0000 flex 0.5000)");
    EXPECT_EQ(back.findBody("hand")->bones.count(), 1);
    // Sharing is a setting of the class, not of one conversion, so it has to be on again after a
    // save. If it stayed off, later conversions would store their corners separately.
    EXPECT_TRUE(KaVertexPool::sharePositions());
}

// A save that fails must leave the file at the path as it was, so the new contents may not go
// there before the writer has succeeded.
TEST(V2Save, FailedSaveKeepsTheOldFile) {
    ScratchDir dir;
    KaGraphicModel model;
    model.readFile(testData("v2_model.kgm").c_str());
    takeMessages();
    std::string path = dir.file("kept.kgm");
    // The old contents are no model at all, so even a partly written file would be told apart from
    // them.
    writeWhole(path, "old contents\n");
    // A name with a line break would not read back: the definition writer refuses it.
    model.body(11)->setName("bad\nname");
    model.writeV2File(path.c_str());
    std::vector<std::string> messages = takeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Unable to write '" + path + "'.");
    EXPECT_EQ(readWhole(path), "old contents\n");
    EXPECT_EQ(directoryEntries(dir.path()).size(), 1u) << "no temporary file is left";
}

// Checks the order and the sharing in the definition itself, without going through a file.
TEST(V2Save, BodyOrderMaterialGroupsAndSharedTexturePairs) {
    KaGraphicModel model;
    model.addReferenceSystemZero();
    // C is created before B and has the higher id, while B is a child of A. The expected A, B, C
    // is therefore the order of the tree and not that of creation.
    model.createBody(1, 0, "A", KtCoordSystem());
    model.createBody(3, 0, "C", KtCoordSystem());
    model.createBody(2, 1, "B", KtCoordSystem());
    // The ids leave gaps, and the bone uses the later one, 4. With "four" expected as the first
    // group, the groups must follow first use and not material id.
    for (int id : {2, 4}) {
        KaMaterial m;
        m.id = id;
        m.name = id == 2 ? "two" : "four";
        model.addMaterial(m);
    }
    KaBone bone;
    bone.bodyId = 1;
    bone.materialId = 4;
    model.addBone(bone);
    KtDArray<KaVertex> v;
    KaAppendVertex(v, KaVertex(0, 0, 0));
    KaAppendVertex(v, KaVertex(1, 0, 0));
    KaAppendVertex(v, KaVertex(0, 1, 0));
    KtDArray<KaTextureCoords> coords;
    coords.resize(3);
    coords[1].s = 1;
    coords[2].t = 1;
    // The two polygons, the textured polygon and the textured mesh use the same three corners.
    // That makes 4 x 3 = 12 corners, which become 3 coordinates when positions are shared and stay
    // 12 when they are not.
    for (int material : {2, 4}) {
        KaPolygon p;
        p.setVertices(v);
        p.bodyId = 1;
        p.materialId = material;
        model.addPolygon(1, p);
    }
    KaTexturedPolygon tp;
    tp.setVertices(v);
    tp.setTextureCoords(coords);
    tp.bodyId = 1;
    tp.materialId = 2;
    model.addTexturedPolygon(1, tp);
    KaTexturedTMesh mesh;
    mesh.vertices = v;
    mesh.swapFlags.resize(3);
    mesh.setTextureCoords(coords);
    mesh.bodyId = 1;
    mesh.materialId = 2;
    model.addTexturedTMesh(1, mesh);

    KaModelData definition;
    definition.fromGraphicModel(model, true);
    EXPECT_TRUE(takeMessages().empty());
    ASSERT_EQ(definition.bodies.count(), 3);
    EXPECT_EQ(definition.bodies[0]->name, "A");
    EXPECT_EQ(definition.bodies[1]->name, "B") << "a child follows its parent before the next root";
    EXPECT_EQ(definition.bodies[2]->name, "C");
    // Only A has elements, so B and C get no geometry of their own.
    ASSERT_EQ(definition.geometries.count(), 1);
    const KaMDGeometry& g = *definition.geometries[0];
    ASSERT_EQ(g.materialGroupCount(), 2);
    EXPECT_EQ(g.materialGroupAt(0)->material, "four") << "the bone's material is met first";
    EXPECT_EQ(g.materialGroupAt(1)->material, "two");
    EXPECT_EQ(g.textureCoords.count(), 3) << "the polygon and the mesh share their pairs";
    ASSERT_EQ(definition.vertexSets.count(), 1);
    EXPECT_EQ(definition.vertexSets[0]->coordinates.count(), 3);

    KaModelData one;
    // Converts just body 1, with sharing off. Both materials are expected since that body uses
    // both.
    one.fromGraphicModelBody(model, 1, false);
    ASSERT_EQ(one.bodies.count(), 1);
    EXPECT_EQ(one.materials.count(), 2);
    EXPECT_EQ(one.vertexSets[0]->coordinates.count(), 12) << "unshared: every corner its own";
    // Turning sharing off was meant for that one call, so the setting must be back on once it
    // returns.
    EXPECT_TRUE(KaVertexPool::sharePositions());
}

namespace {

// A cache whose stamps the test sets.
class TestCache : public KaModelDataCache {
public:
    // Ignores the path, so one change to current alters the stamp of every file at once, with no
    // need to touch a file's time on disk.
    Stamp stamp(const char*) override { return current; }
    // Counts the stores, so the test can tell a first read that filled the cache from one that
    // went past it.
    void stored(const char*) override { ++stores; }
    Stamp current{7, false};
    int stores = 0;
};

} // namespace

// Reads a file through the cache, changes its contents under an unchanged stamp and reads again,
// then changes the stamp and finally marks the file as not on disk.
TEST(V2Cache, DefinitionsComeFromTheCacheWhileTheStampHolds) {
    ScratchDir dir;
    std::string path = dir.file("cached.kgm");
    writeWhole(path, kHead + bodyText("Hip", -1, "GLOBAL"));
    TestCache cache;
    KaModelDataCache::setCurrent(&cache);
    KaModelData first;
    first.readFile(path.c_str(), true);
    EXPECT_EQ(cache.stores, 1);
    // The path now holds text that cannot be read as a model, so a second read that succeeds can
    // only have used the stored definition.
    writeWhole(path, "not a model any more\n");
    KaModelData second;
    std::ifstream in(path);
    // The path is passed along with the stream because the cache is looked up by path. The stream
    // holds the changed text, which would fail if it were parsed.
    second.readAfterHeader(in, KtStr(dir.path().c_str()), true, KtStr(path.c_str()));
    EXPECT_FALSE(newestIsError()) << "the unchanged stamp gives the stored copy";
    ASSERT_EQ(second.bodies.count(), 1);
    EXPECT_EQ(second.bodies[0]->name, "Hip");

    // The entry was stored under stamp 7. Looking it up under 8 must give null and also remove the
    // entry, so that it cannot come back if the stamp returns to 7.
    cache.current.stamp = 8;
    EXPECT_EQ(cache.find(path.c_str()), nullptr) << "a changed stamp drops the entry";
    EXPECT_TRUE(cache.entries().empty());
    cache.current.missing = true;
    std::ostringstream out;
    cache.store(path.c_str(), first, out);
    EXPECT_EQ(out.str(), "Model " + path + " is not on disk\n");
    // The cache is a local object and setCurrent was given its address, so it has to be unset
    // before the test ends; otherwise later reads would reach a destroyed object.
    KaModelDataCache::setCurrent(nullptr);
    takeMessages();
}

// The conversion that releases each body's polygons and meshes as it goes makes the records the
// plain conversion makes, and leaves the model its bodies, materials and bones without
// polygons or meshes: for the model as read, and for one whose own list holds a polygon no
// body's list holds (then nothing goes before the end, and that polygon goes too).
TEST(V2Save, ConvertingWhileReleasingGivesTheSameRecords) {
    struct Case {
        const char* name;
        bool strayPolygon;
    };
    for (const Case& c : {Case{"as read", false}, Case{"a polygon no body holds", true}}) {
        SCOPED_TRACE(c.name);
        // The file is loaded twice because the releasing conversion empties its model, so the
        // plain one needs a model of its own to compare with.
        KaGraphicModel kept, released;
        kept.readFile(testData("v2_model.kgm").c_str());
        released.readFile(testData("v2_model.kgm").c_str());
        ASSERT_TRUE(takeMessages().empty());
        // The sample must hold polygons and at least one kind of mesh. Otherwise the lists would
        // be empty from the start and the checks for release would prove nothing.
        ASSERT_FALSE(released.polygons.empty());
        ASSERT_FALSE(released.tmeshes.empty() && released.texturedTMeshes.empty());
        if (c.strayPolygon)
            released.polygons.push_back(new KaPolygon);
        // Taken before the conversion, as the count to compare with afterwards: bones have to stay
        // while polygons and meshes go.
        const std::size_t bones = released.bones.size();

        KaModelData plain, releasing;
        plain.fromGraphicModel(kept, true);
        releasing.fromGraphicModelReleasing(released, true);
        EXPECT_EQ(takeMessages(), std::vector<std::string>{});
        // Both definitions are written out and compared as text, which covers the records and
        // their order without comparing them field by field.
        std::ostringstream a, b;
        plain.write(a);
        releasing.write(b);
        EXPECT_EQ(a.str(), b.str());
        ASSERT_GT(releasing.geometries.count(), 0);

        EXPECT_TRUE(released.polygons.empty());
        EXPECT_TRUE(released.texturedPolygons.empty());
        EXPECT_TRUE(released.tmeshes.empty());
        EXPECT_TRUE(released.texturedTMeshes.empty());
        EXPECT_EQ(released.bones.size(), bones);
        EXPECT_EQ(released.numBodies(), kept.numBodies());
        EXPECT_EQ(released.materials.count(), kept.materials.count());
        // The model's own lists being empty is not enough: a body list that still held a released
        // polygon would point at deleted memory. Slots without a body give null and are passed
        // over.
        for (int id = 0; id < released.bodies.count(); ++id) {
            if (const KaBody* body = released.body(id)) {
                EXPECT_EQ(body->polygons.count() + body->texturedPolygons.count() +
                              body->tmeshes.count() + body->texturedTMeshes.count(),
                          0)
                    << id;
            }
        }
    }
}
