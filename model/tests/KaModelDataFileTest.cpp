// Tests of the version-2 model definition as a file: reading every section, the order rules and
// checks of the top level, the writer's normal form (round trips through golden files), the
// exact message chains of bad input, and the definition operations.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/KaMDTextOut.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "model/KaModelDataLexer.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

// A private data directory for "$TOVAK_DATA_DIR" paths.
struct DataDirEnv {
    // Fixes the directory that paths are expanded from and abbreviated to, so the expected texts
    // do not depend on the machine running the tests.
    testsupport::EnvGuard tovak{"TOVAK_DATA_DIR", "/data/vandra"};
    testsupport::EnvGuard kyn{"KYN_DATA_DIR", nullptr};
};

// Reads a whole file text (header included) into the definition; the messages, newest first.
std::string readFile(const std::string& text, KaModelData& d, const char* directory = "/models") {
    // Messages from an earlier read would otherwise be joined to this one's.
    KtDefaultMessageList.clear();
    std::istringstream in(text);
    // The header check consumes its lines from the stream, and readContents goes on from there. If
    // the header is refused, the definition stays untouched and just the messages come back.
    if (KaReadModelDataHeader(in, nullptr, &KtDefaultMessageList))
        d.readContents(in, KtStr(directory));
    // Taking the messages also empties the list, so a later check for an empty string sees what
    // came after this point.
    return takeJoinedMessages();
}

// Reads the entries after a standard header.
std::string readBody(const std::string& entries, KaModelData& d) {
    // The body of a test starts at the third line of the file text, and relative texture paths are
    // joined to "/models", the default directory.
    return readFile("Kyn Graphic Model File\nv2.00\n" + entries, d);
}

// The result of write is not looked at. A test of a refused write must therefore read the message
// list afterwards.
std::string written(const KaModelData& d) {
    std::ostringstream out;
    d.write(out);
    return out.str();
}

class ModelDataFile : public ::testing::Test {
protected:
    // The message list is global, so it is emptied on both sides: a failed test must not leave
    // messages for the next one.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    DataDirEnv env;
};

// Reads the golden file, writes it back and compares the bytes, then looks into the stored
// definition for facts the text comparison cannot show. A field that the reader and the writer
// both got wrong in the same way would pass the first part.
TEST_F(ModelDataFile, EveryFormOfEverySectionComesBackByteForByte) {
    std::string golden = readWhole(testData("AllSections.mdl"));
    // With an empty golden the comparison below would say nothing about the sections.
    ASSERT_FALSE(golden.empty());
    KaModelData d;
    EXPECT_EQ(readFile(golden, d), "");
    EXPECT_EQ(written(d), golden);
    // Separate from the check on reading: writing must not raise messages either.
    EXPECT_EQ(takeJoinedMessages(), "");

    // What the reader stored, where the text does not show it directly.
    EXPECT_FALSE(d.combineVertexNormals);
    EXPECT_EQ(d.lengthUnits, "METERS");
    EXPECT_FLOAT_EQ(d.lengthScale, 0.0254f);
    ASSERT_EQ(d.bodies.count(), 2);
    // noId tells a body without an ID entry from one whose id was given, so the number alone must
    // not be used to decide.
    EXPECT_FALSE(d.bodies[0]->noId);
    EXPECT_EQ(d.bodies[0]->id, 1);
    // The order is kept as axis numbers. With 3 first and 1 last the middle one must be 2, as the
    // reader refuses a repeated axis.
    EXPECT_EQ(d.bodies[0]->rotationOrder[0], 3);
    EXPECT_EQ(d.bodies[0]->rotationOrder[2], 1);
    EXPECT_TRUE(d.bodies[1]->noId);
    ASSERT_EQ(d.materials.count(), 2);
    const KaMDMaterial& skin = *d.materials[0];
    // The unset flags tell a colour that the material never gave from one that it gave, whatever
    // its value.
    EXPECT_TRUE(skin.ambientUnset);
    EXPECT_FALSE(skin.emissionUnset);
    ASSERT_EQ(skin.textures.count(), 2);
    // Names are held expanded. The writer puts the variable back, which is why the text above
    // still matches the golden file.
    EXPECT_EQ(skin.textures[0].name, "/data/vandra/textures/skin.tif");
    EXPECT_EQ(skin.textures[0].alphaOverride, "/data/vandra/textures/skin_alpha.tif");
    EXPECT_EQ(skin.textures[0].unit, 2);
    // Type 1 is written as 2D_ENV, and 2 is what cube_env reads as.
    EXPECT_EQ(skin.textures[0].type, 1);
    EXPECT_EQ(skin.textures[1].unit, -1);
    EXPECT_EQ(skin.textures[1].type, 2);
    ASSERT_EQ(d.vertexSets.count(), 2);
    const KaMDVEffects& fx = d.vertexSets[0]->effects;
    ASSERT_EQ(fx.blend.count(), 2);
    // The index is the slider's place in its group, not the place of the effect in the file.
    EXPECT_EQ(fx.blend[0]->sliderIndex, 1); // Smile, after Blink
    EXPECT_EQ(fx.blend[1]->sliderIndex, 0);
    ASSERT_EQ(fx.flexCount(), 1);
    EXPECT_EQ(fx.flexAt(0)->weights[1].vertexIndex, 4);
    // A set without a NAME has a null name, not an empty one.
    EXPECT_TRUE(d.vertexSets[1]->name.isNull());
    ASSERT_EQ(d.geometries.count(), 2);
    const KaMDMaterialGroup& g = *d.geometries[0]->materialGroupAt(0);
    EXPECT_EQ(g.lines.count(), 2);
    // A line element can join more than two vertices; the second one here has three.
    EXPECT_EQ(g.lines.elementSize(1), 3);
    // Null marks a geometry that names no vertex set, which is allowed as long as it holds no
    // elements besides bones.
    EXPECT_TRUE(d.geometries[1]->vertices.isNull());
    ASSERT_EQ(d.includes.count(), 1);
    EXPECT_EQ(d.includes[0]->fileName, "/data/vandra/model/arm.mdl");
    EXPECT_EQ(d.includes[0]->bodyIdOffset, 100);
    EXPECT_EQ(d.includes[0]->bodyNameSuffix, "_L");
}

TEST_F(ModelDataFile, ALooseFileIsWrittenInTheWritersNormalForm) {
    KaModelData d;
    std::string messages = readFile(readWhole(testData("Loose.mdl")), d);
    // Repairs are reported but do not stop the reading. The newest message comes first, so the
    // polygon repairs on the right were made before the line repairs.
    EXPECT_EQ(messages, "Degenerate line removed. | Duplicate vertex in line removed. | "
                        "Degenerate polygon removed. | Duplicate vertex in polygon removed. | "
                        "Duplicate vertex in polygon removed.");
    // The expected text is a second golden file, since the loose input cannot match its own
    // output.
    EXPECT_EQ(written(d), readWhole(testData("Loose.expected.mdl")));
    ASSERT_EQ(d.sliderGroups.count(), 1);
    EXPECT_EQ(d.sliderGroups[0]->order[1], 1);
    EXPECT_EQ(d.geometries[0]->materialGroupAt(0)->lineWidth, 3);
    // The normal form reads back to itself.
    KaModelData again;
    // The normal form must be a fixed point: reading it gives no repairs and writing it changes
    // nothing. Otherwise a file would change each time it is saved.
    std::string expected = readWhole(testData("Loose.expected.mdl"));
    EXPECT_EQ(readFile(expected, again), "");
    EXPECT_EQ(written(again), expected);
}

TEST_F(ModelDataFile, PathsAreExpandedAndJoinedOnReadingAndAbbreviatedOnWriting) {
    KaModelData d;
    // The three textures cover a relative, an absolute and a variable path. Keywords and values in
    // a MATERIAL may be in lower case, as "type: cube_env" shows, and S_ATTRIBUTES is accepted
    // without a message.
    EXPECT_EQ(readBody("MATERIAL {\n  NAME: m\n"
                       "  TEXTURE {\n    NAME: img/skin.tif\n    ALPHA_OVERRIDE_IMAGE: a.tif\n  }\n"
                       "  TEXTURE {\n    NAME: /abs/skin.tif\n    type: cube_env\n  }\n"
                       "  TEXTURE {\n    NAME: $TOVAK_DATA_DIR/t.tif\n    S_ATTRIBUTES: x\n  }\n"
                       "}\nINCLUDE {\n  FILE_NAME: sub/arm.mdl\n}\n"
                       "INCLUDE {\n  FILE_NAME: $TOVAK_DATA_DIR/model/leg.mdl\n}\n",
                       d),
              "");
    const KaMDMaterial& m = *d.materials[0];
    // Joined to the directory handed to the reader: "/models" and "img/skin.tif" give this path.
    // The alpha image is treated alike.
    EXPECT_EQ(m.textures[0].name, "/models/img/skin.tif");
    EXPECT_EQ(m.textures[0].alphaOverride, "/models/a.tif");
    EXPECT_EQ(m.textures[1].name, "/abs/skin.tif");
    EXPECT_EQ(m.textures[1].type, 2);
    EXPECT_EQ(m.textures[2].name, "/data/vandra/t.tif");
    // No TYPE was given, so the type falls back to 1.
    EXPECT_EQ(m.textures[2].type, 1);
    // Include names stay relative: they are found from the working directory.
    EXPECT_EQ(d.includes[0]->fileName, "sub/arm.mdl");
    EXPECT_EQ(d.includes[0]->bodyNameSuffix, "");
    std::string out = written(d);
    // The stored "/data/vandra/t.tif" starts with the data directory and so goes out with the
    // variable again. TYPE is written although the input left it out.
    EXPECT_NE(out.find("    NAME: $TOVAK_DATA_DIR/t.tif\n    TYPE: 2D_ENV\n"), std::string::npos);
    // Offset and suffix are written even when the input had neither. The suffix line then ends in
    // a blank after the colon, which belongs to the normal form.
    EXPECT_NE(out.find("  FILE_NAME: $TOVAK_DATA_DIR/model/leg.mdl\n  BODY_ID_OFFSET: 0\n"
                       "  BODY_NAME_SUFFIX: \n}\n"),
              std::string::npos);
    EXPECT_NE(out.find("  FILE_NAME: sub/arm.mdl\n"), std::string::npos);
}

TEST_F(ModelDataFile, WriterLayoutsOfTheSpecialCases) {
    // A definition that was never filled still has units, so UNITS is the one section after the
    // header.
    KaModelData empty;
    EXPECT_EQ(written(empty), "Kyn Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n"
                              "  ANGLE: 1 RADIANS\n}\n");

    // A cleared definition has no unit names; the writer then gives the default words.
    KaModelData cleared;
    cleared.clear();
    // Clearing drops the unit name to null, yet the text must equal that of a fresh definition.
    EXPECT_EQ(written(cleared), written(empty));

    // External bodies: no BODY sections, no BONES, no geometry or group without elements.
    KaModelData d;
    // External bodies and materials let the geometries name a, b, m and n without defining them.
    // Geometry a holds just bones; geometry b has one group of bones and one with a polygon.
    ASSERT_EQ(readBody("BODIES: EXTERNAL\nMATERIALS: EXTERNAL\n"
                       "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n"
                       "    0 1 0\n  }\n}\n"
                       "GEOMETRY {\n  BODY: a\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
                       "    BONES {\n      0 0 0 1 1 1\n    }\n  }\n}\n"
                       "GEOMETRY {\n  BODY: b\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
                       "    BONES {\n      0 0 0 1 1 1\n    }\n  }\n"
                       "  MATERIAL_GROUP {\n    MATERIAL: n\n    POLYGONS {\n      1 2 3\n"
                       "    }\n  }\n}\n",
                       d),
              "");
    // Bones are not written here, so group m of geometry b has nothing left and is dropped, and
    // geometry a disappears entirely. UNITS is added with its defaults after the two EXTERNAL
    // lines.
    EXPECT_EQ(written(d), "Kyn Graphic Model File\nv2.00\nBODIES: EXTERNAL\nMATERIALS: EXTERNAL\n"
                          "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
                          "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n"
                          "    0 1 0\n  }\n}\n"
                          "GEOMETRY {\n  BODY: b\n  VERTICES: v\n  MATERIAL_GROUP {\n"
                          "    MATERIAL: n\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n");

    // A negative zero angle is written as 0; a translation keeps its sign.
    KaModelData z;
    // Built in code instead of read, with the name and parent that the writer insists on.
    KaMDBody b;
    b.name = "B";
    b.parentName = "GLOBAL";
    b.translation = KtPoint(-0.0f, 0, 0);
    // A negative zero compares equal to zero, so the writer must treat it on purpose to print 0.
    // The translation above, given the same value, is printed as -0.
    b.rotation = KtPoint(-0.0f, 0, -0.0f);
    z.addBody(b);
    // The rotation order was not set, so the text also shows the default, Z Y X.
    EXPECT_NE(written(z).find("    TRANSLATION: -0 0 0\n    ROTATION: 0 0 0 Z Y X\n"),
              std::string::npos);
}

TEST_F(ModelDataFile, WritersRefuseRecordsWithoutTheirNames) {
    struct Case {
        const char* name;
        // A plain function pointer; the lambdas in the rows convert to it because they capture
        // nothing.
        void (*fill)(KaModelData&);
        const char* messages;
    };
    // The chains run from the section that failed to the cause. A name that is known is quoted, as
    // for body "B" without a parent, to help find the record.
    const Case cases[] = {
        {"body without name", [](KaModelData& d) { d.addBody(KaMDBody())->parentName = "GLOBAL"; },
         "Unable to write BODY section. | A BODY without NAME cannot be written."},
        {"body without parent", [](KaModelData& d) { d.addBody(KaMDBody())->name = "B"; },
         "Unable to write BODY section. | The BODY \"B\" has no PARENT_NAME to write."},
        {"material without name", [](KaModelData& d) { d.addMaterial(KaMDMaterial()); },
         "Unable to write MATERIAL section. | A MATERIAL without NAME cannot be written."},
        {"geometry without body", [](KaModelData& d) { d.addGeometry(KaMDGeometry()); },
         "Unable to write GEOMETRY section. | A GEOMETRY without BODY cannot be written."},
        {"group without material",
         [](KaModelData& d) {
             // Body is set, so the geometry passes its own check and the failure comes from the
             // group inside it.
             KaMDGeometry g;
             g.body = "B";
             g.addMaterialGroup(KaMDMaterialGroup());
             d.addGeometry(g);
         },
         "Unable to write GEOMETRY section. | Unable to write MATERIAL_GROUP section. | "
         "A MATERIAL_GROUP without MATERIAL cannot be written."},
        {"flex without body",
         [](KaModelData& d) {
             // The vertex set may stay unnamed; the flex effect without a body is what stops the
             // writer, three levels down.
             KaMDVertices v;
             v.effects.addFlexCopy(KaMDFlexVEffects());
             d.addVertices(v);
         },
         "Unable to write VERTICES section. | Unable to write EFFECTS section. | "
         "Unable to write FLEX effect. | A FLEX effect without BODY cannot be written."},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, since the rows share one test.
        SCOPED_TRACE(c.name);
        KaModelData d;
        c.fill(d);
        // The text is dropped: what counts here is the messages, which are taken in the next line
        // and so do not reach the next row.
        written(d);
        EXPECT_EQ(takeJoinedMessages(), c.messages);
    }
}

// A value the reader would not give back (a block opener, a line break, an outer blank, a
// slider line that closes the list) is refused rather than written.
TEST_F(ModelDataFile, WritersRefuseValuesThatWouldNotReadBack) {
    struct Case {
        const char* value;
        // True for a value that stands alone on its line, as a slider name does, and false for one
        // that follows a keyword and colon.
        bool asLine;
        bool readsBack;
    };
    // A brace inside a value is harmless, but one at its end, even before a comment, would open a
    // block: "a{b" passes and "a{ #x" does not. A trailing backslash would join the next line. An
    // empty value and "}x" are fine after a keyword but not on a line of their own, where "}"
    // closes the list.
    const Case cases[] = {
        {"Pelvis", false, true}, {"a{b", false, true},      {"a{", false, false},
        {"a{ #x", false, false}, {"a{#", false, false},     {"two\nlines", false, false},
        {" lead", false, false}, {"trail\\", false, false}, {"", false, true},
        {"", true, false},       {"}x", true, false},       {"#x", true, false},
        {"}x", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KaMDValueReadsBack(KtStr(c.value), c.asLine), c.readsBack) << c.value;

    // A literal "$NAME" of a set variable would be expanded when the file is read again.
    KaModelData paths;
    // Put into the list directly, because reading the name from text would already have expanded
    // the variable.
    paths.includes.append(new KaMDInclude);
    paths.includes[0]->fileName = "/lit/$TOVAK_DATA_DIR/a.mdl";
    written(paths);
    // The variable is set by the fixture, so the next read would turn the literal text into a
    // different path.
    EXPECT_EQ(takeJoinedMessages(), "The INCLUDE file name \"/lit/$TOVAK_DATA_DIR/a.mdl\" would "
                                    "read back as another path.");
    // A name that matches no set variable stays as it is on reading and can therefore be written.
    paths.includes[0]->fileName = "/lit/$UNSET_VARIABLE_FOR_TEST/a.mdl";
    EXPECT_NE(written(paths).find("FILE_NAME: /lit/$UNSET_VARIABLE_FOR_TEST/a.mdl\n"),
              std::string::npos);
    EXPECT_EQ(takeJoinedMessages(), "");

    KaModelData d;
    KaMDVertices v;
    // The name ends in a brace, so written after "NAME:" it would open a block.
    v.name = "Pelv{";
    d.addVertices(v);
    KaMDSliderGroup g;
    g.name = "Face";
    KtDArray<KtStr> names;
    // As a line of its own this name would close the slider list.
    names.append("}");
    g.setSortedSliders(names);
    d.addSliderGroup(g);
    written(d);
    // Two sections are bad but one is reported: slider groups are written before vertex sets, and
    // writing stops at the first failure.
    EXPECT_EQ(takeJoinedMessages(), "Unable to write SLIDER_GROUP section. | "
                                    "The slider name \"}\" cannot be written as one value.");
    // Removing the group lets the writer get as far as the vertex set, whose own complaint then
    // appears.
    d.sliderGroups.deleteAll();
    d.sliderGroups.resize(0);
    written(d);
    EXPECT_EQ(takeJoinedMessages(), "Unable to write VERTICES section. | "
                                    "The VERTICES name \"Pelv{\" cannot be written as one value.");
}

// Bad input: the whole message chain, newest first, for entries after a good header.
struct BadCase {
    const char* name;
    // The text after the header lines, which readBody puts in front.
    const char* entries;
    // Compared as one string, so a message too many, too few or out of order fails the row.
    const char* messages;
};

// Has just the three entries a body cannot do without: name, coordinate system and parent. GLOBAL
// serves as the parent that needs no definition.
const char* const goodBody = "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                             "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n";

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadCase> {
protected:
    // No clearing is needed beforehand, because readFile does it before it reads.
    void TearDown() override { KtDefaultMessageList.clear(); }
    DataDirEnv env;
};

TEST_P(BadInput, StopsWithTheMessageChain) {
    KaModelData d;
    EXPECT_EQ(readBody(GetParam().entries, d), GetParam().messages);
}

// Chains lead from the outermost section to the cause; checks across sections, such as two bodies
// with id 3, have no section in front. Where a group names an undefined material, MATERIALS:
// EXTERNAL keeps that check from firing before the one meant. Names must be defined above their
// use, as BlendGroupLater and MaterialLater show. The value 1e39 fits a double but exceeds the
// largest float, about 3.4e38, and is refused. Row names become test names, so they must be unique
// and made of letters, digits or underscores.
const BadCase badCases[] = {
    // Top level.
    {"UnknownKeyword", "GLOBAL: 1\n", "Unrecognized key word \"GLOBAL\"."},
    {"BodiesLowerCase", "BODIES: external\n", "Invalid value for BODIES section."},
    {"BodiesAsBlock", "BODIES {\n}\n", "Invalid value for BODIES section."},
    {"MaterialsValue", "MATERIALS: all\n", "Invalid value for MATERIALS section."},
    {"CombineNormals", "COMBINE_VERTEX_NORMALS: maybe\n",
     "Invalid value for COMBINE_VERTEX_NORMALS. | Invalid boolean value."},
    {"TagSyntax", "UNITS\n", "No ':' or '{' following tag 'UNITS'."},
    {"UnclosedSection", "UNITS {\n  LENGTH: 1 INCHES\n",
     "Hit end of file without reading '}' for tag UNITS"},
    {"AfterInclude",
     "INCLUDE {\n  FILE_NAME: a\n}\nCOMMENT: fine\nBODY {\n  NAME: B\n"
     "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n"
     "  }\n  PARENT_NAME: GLOBAL\n}\n",
     "BODY cannot occur after an INCLUDE section."},
    // UNITS.
    {"LengthScale", "UNITS {\n  LENGTH: x INCHES\n}\n",
     "Unable to read UNITS section. | Unable to read LENGTH scale factor. | "
     "Invalid floating point value."},
    {"LengthFeet", "UNITS {\n  LENGTH: 1 FEET\n}\n",
     "Unable to read UNITS section. | Unsupported LENGTH units \"FEET\"."},
    {"AngleUnitsMissing", "UNITS {\n  ANGLE: 2\n}\n",
     "Unable to read UNITS section. | Unable to read ANGLE units. | Expecting identifier."},
    {"UnitsKeyword", "UNITS {\n  TIME: 1 SECONDS\n}\n",
     "Unable to read UNITS section. | Unrecognized key word \"TIME\"."},
    {"ScaleBeyondFloats", "UNITS {\n  LENGTH: 1e39 INCHES\n}\n",
     "Unable to read UNITS section. | Unable to read LENGTH scale factor. | "
     "Invalid floating point value."},
    // BODY and COORDINATE_SYSTEM.
    {"BodyWithoutName", "BODY {\n  PARENT_NAME: GLOBAL\n}\n",
     "Unable to read BODY section. | No NAME specified in BODY section."},
    {"BodyWithoutCoordinates", "BODY {\n  NAME: A\n  PARENT_NAME: GLOBAL\n}\n",
     "Unable to read BODY section. | No COORDINATE_SYSTEM specified in BODY section."},
    {"BodyWithoutParent",
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y Z\n  }\n}\n",
     "Unable to read BODY section. | No PARENT_NAME specified in BODY section."},
    {"BodyBadId", "BODY {\n  NAME: A\n  ID: x\n}\n",
     "Unable to read BODY section. | Unable to read ID for body \"A\". | Invalid integer value."},
    {"BodyNameCharacters", "BODY {\n  NAME: A\xc3\xa9\n}\n",
     "Unable to read BODY section. | Body name \"A\xc3\xa9\" has invalid characters."},
    {"BodyNameBlock", "BODY {\n  NAME {\n  }\n}\n",
     "Unable to read BODY section. | Invalid value for NAME in BODY section."},
    {"ParentWithBlank", "BODY {\n  NAME: A\n  PARENT_NAME: my parent\n}\n",
     "Unable to read BODY section. | Invalid value for PARENT_NAME for body \"A\". | "
     "Body names cannot contain spaces."},
    {"BodyKeyword", "BODY {\n  NAME: A\n  COLOR: red\n}\n",
     "Unable to read BODY section. | Unrecognized key word \"COLOR\" in BODY section for body "
     "\"A\"."},
    {"RepeatedAxis",
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X X Z\n  }\n}\n",
     "Unable to read BODY section. | Unable to read COORDINATE_SYSTEM section for body \"A\". | "
     "The \"X\" component of the rotation order is specified more than once in the "
     "COORDINATE_SYSTEM section."},
    {"TwoAxes",
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y\n  }\n}\n",
     "Unable to read BODY section. | Unable to read COORDINATE_SYSTEM section for body \"A\". | "
     "Expecting identifier."},
    {"UnknownAxis",
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y W\n  }\n}\n",
     "Unable to read BODY section. | Unable to read COORDINATE_SYSTEM section for body \"A\". | "
     "The rotation order has not been fully specified."},
    {"OnlyRotation",
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    ROTATION: 0 0 0 X Y Z\n  }\n}\n",
     "Unable to read BODY section. | Unable to read COORDINATE_SYSTEM section for body \"A\". | "
     "No TRANSLATION specified in COORDINATE_SYSTEM section."},
    {"BadTranslation", "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 y 0\n  }\n}\n",
     "Unable to read BODY section. | Unable to read COORDINATE_SYSTEM section for body \"A\". | "
     "Unable to read value for TRANSLATION. | Invalid Y component | "
     "Invalid floating point value."},
    {"AngleBeyondFloats",
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: -3e40 0 0 X Y Z\n  }\n}\n",
     "Unable to read BODY section. | Unable to read COORDINATE_SYSTEM section for body \"A\". | "
     "Unable to read value for ROTATION. | Invalid floating point value."},
    // Body checks.
    {"ParentBelow",
     "BODY {\n  NAME: B\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: A\n}\n",
     "Body \"B\" specifies an undefined parent body \"A\"."},
    {"TwoBodiesOneName",
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
     "BODY {\n  NAME: A\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n",
     "Multiple bodies have name \"A\"."},
    {"TwoBodiesOneId",
     "BODY {\n  NAME: A\n  ID: 3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
     "BODY {\n  NAME: B\n  ID: 3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
     "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: A\n}\n",
     "Multiple bodies have id 3."},
    // MATERIAL and TEXTURE.
    {"MaterialWithoutName", "MATERIAL {\n  EMISSION: 1 1 1\n}\n",
     "Unable to read MATERIAL section. | No NAME specified in MATERIAL section."},
    {"MaterialNameBlank", "MATERIAL {\n  NAME: dark steel\n}\n",
     "Unable to read MATERIAL section. | Invalid value for NAME in MATERIAL section. | "
     "Material names cannot contain spaces."},
    {"MaterialKeyword", "MATERIAL {\n  NAME: m\n  SHINE: 3\n}\n",
     "Unable to read MATERIAL section. | Unrecognized key word \"SHINE\"."},
    {"MaterialColour", "MATERIAL {\n  NAME: m\n  DIFFUSE: 1 1\n}\n",
     "Unable to read MATERIAL section. | Unable to read value for DIFFUSE. | "
     "Invalid Z component | No value given."},
    {"MaterialAlpha", "MATERIAL {\n  NAME: m\n  ALPHA: half\n}\n",
     "Unable to read MATERIAL section. | Unable to read value for ALPHA. | "
     "Invalid floating point value."},
    {"TwoMaterialsOneName", "MATERIAL {\n  NAME: m\n}\nMATERIAL {\n  name: m\n}\n",
     "Multiple materials have name \"m\"."},
    {"TextureWithoutName", "MATERIAL {\n  NAME: m\n  TEXTURE {\n    UNIT: 1\n  }\n}\n",
     "Unable to read MATERIAL section. | Unable to read TEXTURE section. | "
     "No NAME specified in TEXTURE section."},
    {"TextureNameBlank", "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: a b.tif\n  }\n}\n",
     "Unable to read MATERIAL section. | Unable to read TEXTURE section. | "
     "Invalid value for NAME in TEXTURE section. | TEXTURE names cannot contain spaces."},
    {"TextureType", "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: a\n    TYPE: 3D\n  }\n}\n",
     "Unable to read MATERIAL section. | Unable to read TEXTURE section. | "
     "Invalid value for TYPE in TEXTURE section."},
    {"TextureUnit", "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: a\n    UNIT: one\n  }\n}\n",
     "Unable to read MATERIAL section. | Unable to read TEXTURE section. | "
     "Unable to read value for UNIT in TEXTURE section. | Invalid integer value."},
    {"TextureKeyword", "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: a\n    SIZE: 2\n  }\n}\n",
     "Unable to read MATERIAL section. | Unable to read TEXTURE section. | "
     "Unrecognized key word \"SIZE\"."},
    // INCLUDE.
    {"IncludeWithoutFile", "INCLUDE {\n  BODY_ID_OFFSET: 3\n}\n",
     "Unable to read INCLUDE section. | No FILE_NAME specified."},
    {"IncludeOffset", "include {\n  FILE_NAME: a\n  body_id_offset: x\n}\n",
     "Unable to read include section. | Invalid value for body_id_offset. | "
     "Invalid integer value."},
    {"IncludeKeyword", "INCLUDE {\n  FILE_NAME: a\n  PREFIX: p\n}\n",
     "Unable to read INCLUDE section. | Unrecognized key word \"PREFIX\"."},
    // SLIDER_GROUP.
    {"SliderName", "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    a b\n  }\n}\n",
     "Unable to read SLIDER_GROUP section. | Unable to read SLIDERS section. | "
     "Invalid slider name. | Names cannot contain spaces."},
    {"SlidersTrailing", "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    a\n  } x\n}\n",
     "Invalid character ('x') trailing '}' for 'SLIDER_GROUP'."},
    // VERTICES and its effects.
    {"CoordinateNumber", "VERTICES {\n  NAME: v\n  COORDINATES {\n    1 x 3\n  }\n}\n",
     "Unable to read \"v\" VERTICES section. | Unable to read COORDINATES section. | "
     "Invalid float value."},
    // Numbers stored as floats: beyond float range, infinity and NaN are refused.
    {"CoordinateBeyondFloatRange", "VERTICES {\n  NAME: v\n  COORDINATES {\n    1 1e39 3\n  }\n}\n",
     "Unable to read \"v\" VERTICES section. | Unable to read COORDINATES section. | "
     "Invalid float value."},
    {"CoordinateInfinity", "VERTICES {\n  NAME: v\n  COORDINATES {\n    1 2 -inf\n  }\n}\n",
     "Unable to read \"v\" VERTICES section. | Unable to read COORDINATES section. | "
     "Invalid float value."},
    {"CoordinateNan", "VERTICES {\n  NAME: v\n  COORDINATES {\n    nan 2 3\n  }\n}\n",
     "Unable to read \"v\" VERTICES section. | Unable to read COORDINATES section. | "
     "Invalid float value."},
    {"WeightBeyondFloatRange",
     "VERTICES {\n  COORDINATES {\n    0 0 0\n  }\n  EFFECTS {\n    FLEX {\n      BODY: A\n"
     "      WEIGHTS {\n        1e39 1\n      }\n    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read FLEX effect. | Unable to read weighting in WEIGHTS section."},
    {"WeightNan",
     "VERTICES {\n  COORDINATES {\n    0 0 0\n  }\n  EFFECTS {\n    FLEX {\n      BODY: A\n"
     "      WEIGHTS {\n        nan 1\n      }\n    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read FLEX effect. | Unable to read weighting in WEIGHTS section."},
    {"EmptyLineBeforeBrace", "VERTICES {\n  COORDINATES {\n    1 2 3\n\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read COORDINATES section. | "
     "Invalid float value."},
    {"CoordinatesTrailing", "VERTICES {\n  COORDINATES {\n    1 2 3\n  } ;\n}\n",
     "Invalid character (';') trailing '}' for 'VERTICES'."},
    {"VerticesNameBlank", "VERTICES {\n  NAME: a b\n}\n",
     "Unable to read VERTICES section. | Invalid value for NAME. | Names cannot contain spaces."},
    {"NameBlankBeforeColon", "VERTICES {\n  NAME : v\n}\n",
     "Unable to read VERTICES section. | No ':' or '{' following tag 'NAME'."},
    {"EmptyLineBetweenEntries", "VERTICES {\n  NAME: v\n\n}\n",
     "Unable to read \"v\" VERTICES section. | No ':' or '{' following tag ''."},
    {"WeightsIndexZero",
     "VERTICES {\n  COORDINATES {\n    0 0 0\n  }\n  EFFECTS {\n    FLEX {\n      BODY: A\n"
     "      WEIGHTS {\n        0 0\n      }\n    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read FLEX effect. | Invalid vertex index (0) in WEIGHTS section."},
    {"WeightWithoutIndex",
     "VERTICES {\n  EFFECTS {\n    FLEX {\n      BODY: A\n      WEIGHTS {\n        0.5\n"
     "      }\n    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read FLEX effect. | Unable to read vertex index in WEIGHTS section."},
    {"FlexWithoutBody",
     "VERTICES {\n  EFFECTS {\n    FLEX {\n      WEIGHTS {\n      }\n    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read FLEX effect. | No BODY specified in FLEX section."},
    {"FlexIndexBeyondCoordinates",
     "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n  }\n  EFFECTS {\n    FLEX {\n"
     "      BODY: A\n      WEIGHTS {\n        1 1\n        0.5 2\n      }\n    }\n  }\n}\n",
     "Unable to read \"v\" VERTICES section. | "
     "A FLEX weight references a vertex (2) that does not exist."},
    {"BlendIndexBeyondCoordinates",
     "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\n"
     "VERTICES {\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: s\n"
     "      VECTORS {\n        0 0 0 1\n      }\n    }\n  }\n}\n",
     "Unable to read VERTICES section. | "
     "A BLEND vector references a vertex (1) that does not exist."},
    {"BlendGroupLater",
     "VERTICES {\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: s\n"
     "    }\n  }\n}\nSLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read BLEND section. | Invalid SLIDER_GROUP 'g' specified."},
    {"BlendSliderUnknown",
     "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\n"
     "VERTICES {\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: t\n"
     "    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read BLEND section. | Invalid SLIDER_NAME 't' specified."},
    {"BlendGroupDoesNotCrossEffects",
     "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\n"
     "VERTICES {\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: s\n"
     "    }\n  }\n  EFFECTS {\n    BLEND {\n      SLIDER_NAME: s\n    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read BLEND section. | No SLIDER_GROUP specified in BLEND section."},
    {"VectorLeadingZero",
     "VERTICES {\n  EFFECTS {\n    BLEND {\n      VECTORS {\n        0 1 0 07\n      }\n"
     "    }\n  }\n}\n",
     "Unable to read VERTICES section. | Unable to read EFFECTS section. | "
     "Unable to read BLEND section. | Unable to read VECTORS section. | "
     "Invalid vertex index value."},
    // GEOMETRY and its material groups.
    {"GeometryWithoutBody", "GEOMETRY {\n  VERTICES: v\n}\n",
     "Unable to read GEOMETRY section. | No BODY specified in GEOMETRY section."},
    {"GroupWithoutMaterial",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Unable to read MATERIAL_GROUP section. | "
     "No MATERIAL specified in MATERIAL_GROUP section."},
    {"MaterialLater",
     "GEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n    MATERIAL: m\n  }\n}\n"
     "MATERIAL {\n  NAME: m\n}\n",
     "Unable to read GEOMETRY section \"A\". | Unable to read MATERIAL_GROUP section. | "
     "Non-existant material 'm' specified in MATERIAL_GROUP section."},
    {"PolygonsWithoutVertices",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
     "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | "
     "GEOMETRY contains non-bone elements but has no VERTICES specification."},
    {"TextureIndex",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  VERTICES: v\n  TEXTURE_COORDINATES {\n"
     "    0 0 1 1\n  }\n  MATERIAL_GROUP {\n    MATERIAL: m\n    TEXTURED_TRIANGLE_STRIPS {\n"
     "      1/1 2/2 3/3\n    }\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Invalid texture coordinate index."},
    {"PolygonComment",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  VERTICES: v\n  MATERIAL_GROUP {\n"
     "    MATERIAL: m\n    POLYGONS {\n      1 2 3 # no\n    }\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Unable to read MATERIAL_GROUP section. | "
     "Unable to read POLYGONS section. | Invalid vertex index value."},
    {"LineWidthWord",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
     "    LINE_WIDTH: wide\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Unable to read MATERIAL_GROUP section. | "
     "Unable to read LINE_WIDTH. | Invalid int value."},
    {"BoneHalf",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
     "    BONES {\n      0 0 0 1 1\n    }\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Unable to read MATERIAL_GROUP section. | "
     "Unable to read BONE coordinates. | Error reading Z coordinate."},
    {"BoneBeyondFloatRange",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
     "    BONES {\n      0 0 0 1 -1e39 1\n    }\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Unable to read MATERIAL_GROUP section. | "
     "Unable to read BONE coordinates. | Error reading Y coordinate."},
    {"TextureCoordinateNan",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  TEXTURE_COORDINATES {\n    0.5 nan\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Error reading texture coordinate."},
    {"TexturedDelimiter",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  VERTICES: v\n  MATERIAL_GROUP {\n"
     "    MATERIAL: m\n    TEXTURED_POLYGONS {\n      1/1 2\n    }\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Unable to read MATERIAL_GROUP section. | "
     "Unable to read delimiter."},
    {"TextureCoordinate",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  TEXTURE_COORDINATES {\n    0.5 s\n  }\n}\n",
     "Unable to read GEOMETRY section \"A\". | Error reading texture coordinate."},
    {"GroupUnclosed",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n    MATERIAL: m\n}\n",
     "Hit end of file without reading '}' for tag GEOMETRY"},
    {"UndefinedGeometryBody",
     "MATERIALS: EXTERNAL\nGEOMETRY {\n  BODY: A\n  MATERIAL_GROUP {\n    MATERIAL: m\n  }\n}\n",
     "A GEOMETRY section specifies an undefined body name (A)."},
};

INSTANTIATE_TEST_SUITE_P(ModelDataFile, BadInput, ::testing::ValuesIn(badCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             // Turns the row name into the test's suffix, so that a single row can
                             // be picked with a filter.
                             return std::string(info.param.name);
                         });

// The section readers on their own, where a block's closing line is theirs to check.
TEST_F(ModelDataFile, SectionReadersCheckTheirClosingLines) {
    struct Case {
        const char* name;
        const char* text;
        const char* messages;
    };
    // Through a whole file the same stray ";" is reported as trailing the brace "for 'VERTICES'",
    // because the enclosing block is checked first. Calling the section reader directly lets its
    // own check speak. A comment after the closing brace is allowed.
    const Case cases[] = {
        {"coordinates trailing", "COORDINATES {\n1 2 3\n} ;\n",
         "Error at end of COORDINATES section. | Invalid character (';') trailing '}'."},
        {"coordinates unclosed", "COORDINATES {\n1 2 3\n",
         "Error at end of COORDINATES section. | Hit end of file without reading '}'."},
        {"effects unclosed", "EFFECTS {\n",
         "Error at end of EFFECTS section. | Hit end of file without reading '}'."},
        {"vectors trailing", "EFFECTS {\nBLEND {\nVECTORS {\n0 0 0 1\n} x\n}\n}\n",
         "Unable to read EFFECTS section. | Unable to read BLEND section. | "
         "Error at end of VECTORS section. | Invalid character ('x') trailing '}'."},
        {"closing line with comment", "COORDINATES {\n1 2 3\n}   # done\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaMDVertices v;
        // The slider group list is empty, which is enough because no row gets as far as looking a
        // slider up.
        v.read(c.text, KtDArray<KaMDSliderGroup*>(), &KtDefaultMessageList);
        EXPECT_EQ(takeJoinedMessages(), c.messages);
    }
    KaMDSliderGroup g;
    // This reader takes what stands inside SLIDER_GROUP, without the opening line.
    g.read("SLIDERS {\nb\na\n} x\n", &KtDefaultMessageList);
    EXPECT_EQ(takeJoinedMessages(),
              "Error at end of SLIDERS section. | Invalid character ('x') trailing '}'.");
    KaMDGeometry geometry;
    // With null in place of the materials, the undefined material m is not reported, so the
    // missing brace is the one message.
    geometry.read("BODY: A\nMATERIAL_GROUP {\nMATERIAL: m\n", nullptr, &KtDefaultMessageList);
    EXPECT_EQ(takeJoinedMessages(),
              "Error at end of MATERIAL_GROUP section. | Hit end of file without reading '}'.");
}

TEST_F(ModelDataFile, TopLevelRules) {
    // An empty input gives an empty definition and no message.
    KaModelData empty;
    // Empty here means a header with no entries after it. A file without the header would not get
    // this far.
    EXPECT_EQ(readBody("", empty), "");
    EXPECT_TRUE(empty.isEmptyWithIncludes());

    // The last entry may end the input without a line feed.
    KaModelData last;
    // The text ends right after EXTERNAL, so the reader must handle the last line at the end of
    // input as well.
    EXPECT_EQ(readBody(std::string(goodBody) + "MATERIALS: EXTERNAL", last), "");
    EXPECT_TRUE(last.materialsExternal);
    EXPECT_EQ(last.bodies.count(), 1);

    // INCLUDE, COMMENT and END may follow an INCLUDE; what follows END is not read.
    KaModelData inc;
    // The GLOBAL line would be reported as an unrecognized keyword if it were read, so the empty
    // result proves that END stops the reading.
    EXPECT_EQ(readBody("INCLUDE {\n  FILE_NAME: a\n}\nINCLUDE {\n  FILE_NAME: b\n}\n"
                       "COMMENT {\n  anything\n}\nEND: now\nGLOBAL: 1\n",
                       inc),
              "");
    EXPECT_EQ(inc.includes.count(), 2);

    // The offending entry after an INCLUDE is stored before the reading stops.
    KaModelData after;
    // The message for this order is checked by the AfterInclude row; here it is dropped. A caller
    // that gets an error must expect the definition to be partly filled.
    readBody(std::string("INCLUDE {\n  FILE_NAME: a\n}\n") + goodBody, after);
    EXPECT_EQ(after.bodies.count(), 1);
}

TEST_F(ModelDataFile, GeometryElementRules) {
    KaModelData d;
    // Vertex and texture indices count from 1, so the five coordinate pairs are the least that the
    // index 5 in the polygon needs. The odd values raise messages without stopping the read. The
    // undefined body is noticed after them, which puts its message first.
    EXPECT_EQ(readBody("MATERIALS: EXTERNAL\n"
                       "GEOMETRY {\n  BODY: A\n  VERTICES: v\n  TEXTURE_COORDINATES {\n"
                       "    20000 0.5\n    -1e5 1\n    0 0\n    1 1\n    0.5 0.5\n  }\n"
                       "  MATERIAL_GROUP {\n    MATERIAL: m\n    LINE_WIDTH: 0\n"
                       "    TEXTURED_POLYGONS {\n      1 / 3 2-4 3:5\n    }\n  }\n"
                       "  MATERIAL_GROUP {\n    MATERIAL: n\n    LINE_WIDTH: 2.5 \\\n"
                       "continued\n    TEXTURED_TRIANGLE_STRIPS {\n      1/1 2/2 3/3 1/4\n"
                       "    }\n  }\n}\n",
                       d),
              "A GEOMETRY section specifies an undefined body name (A). | "
              "Bad value of -100000 specified for texture coordinate. | "
              "Bad value of 20000 specified for texture coordinate.");
    const KaMDGeometry& g = *d.geometries[0];
    // Out-of-range coordinates are cut to plus or minus 10000, so 20000 becomes 10000 and -1e5
    // becomes -10000, while the other half of the pair is kept.
    EXPECT_EQ(g.textureCoords[0].s, 10000.0f);
    EXPECT_EQ(g.textureCoords[0].t, 0.5f);
    EXPECT_EQ(g.textureCoords[1].s, -10000.0f);
    const KaMDMaterialGroup& first = *g.materialGroupAt(0);
    // A width of 0 is raised to 1.
    EXPECT_EQ(first.lineWidth, 1);
    ASSERT_EQ(first.texturedPolygons.count(), 1);
    // The text "1 / 3 2-4 3:5" is three corners: slash, dash and colon all separate vertex from
    // texture index, and blanks around the slash are allowed.
    ASSERT_EQ(first.texturedPolygons.elementSize(0), 3);
    // The second corner comes from "2-4", and both numbers are stored as written, still counted
    // from 1.
    EXPECT_EQ(first.texturedPolygons.element(0)[1].vertexIndex, 2);
    EXPECT_EQ(first.texturedPolygons.element(0)[1].textureIndex, 4);
    const KaMDMaterialGroup& second = *g.materialGroupAt(1);
    // The width 2.5 loses its fraction, and the continuation line that the backslash joins to it
    // is ignored.
    EXPECT_EQ(second.lineWidth, 2);
    // The fourth corner, "1/4", returns to the first vertex and is kept, so the strip has four
    // corners.
    EXPECT_EQ(second.texturedTriangleStrips.elementSize(0), 4); // strips are open
}

TEST_F(ModelDataFile, KeywordsInsideTextSectionsAreCaseSensitive) {
    // A lower-case keyword in a VERTICES or GEOMETRY body is an unknown entry, skipped.
    KaModelData d;
    // MATERIAL_GROUP and BODY stay in upper case, so the sections themselves are recognised and
    // just the entries inside are passed over. Skipping raises no message: the one expected comes
    // from the undefined body. A MATERIAL section, in contrast, accepts "name" in lower case.
    EXPECT_EQ(readBody("MATERIALS: EXTERNAL\n"
                       "VERTICES {\n  name: v\n  coordinates {\n    1 2 3\n  }\n}\n"
                       "GEOMETRY {\n  BODY: A\n  vertices: v\n  MATERIAL_GROUP {\n"
                       "    MATERIAL: m\n    bones {\n      0 0 0 1 1 1\n    }\n  }\n}\n",
                       d),
              "A GEOMETRY section specifies an undefined body name (A).");
    // Null shows that "name: v" had no effect; the coordinates and bones below are likewise lost
    // without notice.
    EXPECT_TRUE(d.vertexSets[0]->name.isNull());
    EXPECT_EQ(d.vertexSets[0]->coordinates.count(), 0);
    EXPECT_TRUE(d.geometries[0]->vertices.isNull());
    EXPECT_EQ(d.geometries[0]->materialGroupAt(0)->bones.count(), 0);
}

TEST_F(ModelDataFile, StreamFormsReadLikeTheTextForms) {
    KaMDSliderGroup group;
    group.name = "g";
    KtDArray<KtStr> names;
    names.append("s");
    group.setSortedSliders(names);
    KtDArray<KaMDSliderGroup*> groups;
    // The list holds the address of the local group, which must therefore outlive the reads that
    // look sliders up in it.
    groups.append(&group);

    KaMDVertices v;
    // The stream starts inside the section: there is no "VERTICES {" line and no closing brace for
    // it, just as for the text form.
    std::istringstream vertices("NAME: v\nCOORDINATES {\n1 2 3\n}\nEFFECTS {\nBLEND {\n"
                                "SLIDER_GROUP: g\nSLIDER_NAME: s\nVECTORS {\n0 0 1 1\n}\n}\n}\n");
    v.read(vertices, groups, &KtDefaultMessageList);
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_EQ(v.name, "v");
    ASSERT_EQ(v.effects.blend.count(), 1);
    // Found by looking up "s" in the group, where it is the first slider.
    EXPECT_EQ(v.effects.blend[0]->sliderIndex, 0);

    KaMDVEffects effects;
    std::istringstream effectsText("BLEND {\nSLIDER_GROUP: g\nSLIDER_NAME: s\n}\n");
    effects.read(effectsText, groups, &KtDefaultMessageList);
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_EQ(effects.blend.count(), 1);

    KaMDBlendVEffects blend;
    // Blend effects in one EFFECTS section can leave out SLIDER_GROUP and use the group named
    // before. That name is handed in here.
    KtStr groupName("g");
    std::istringstream blendText("SLIDER_NAME: t\n");
    blend.read(blendText, groupName, groups, &KtDefaultMessageList);
    // The text names no group, yet the complaint is about the slider, so the group came from the
    // argument.
    EXPECT_EQ(takeJoinedMessages(), "Invalid SLIDER_NAME 't' specified.");

    KaMDVertices points;
    std::istringstream coordinates("1 2 3\n4 5 6\n");
    // Takes bare number lines without a keyword and has no message list argument; its errors go to
    // the default list.
    points.readCoordinates(coordinates);
    EXPECT_EQ(points.coordinates.count(), 2);
    std::istringstream bad("1 2 x\n");
    // The stream form words this error differently from the text form, which says "Invalid float
    // value."
    points.readCoordinates(bad);
    EXPECT_EQ(takeJoinedMessages(), "Error reading Z coordinate.");

    KaMDGeometry g;
    std::istringstream geometry("BODY: A\nMATERIAL_GROUP {\nMATERIAL: m\n}\n");
    // Null for the materials again means that m is accepted without a definition.
    g.read(geometry, nullptr, &KtDefaultMessageList);
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_EQ(g.materialGroupCount(), 1);

    KaMDMaterialGroup m;
    std::istringstream groupText("MATERIAL: m\nLINES {\n1 2\n}\n");
    // The material list comes first in this call, unlike in the geometry reader, where it follows
    // the text.
    m.read(nullptr, groupText, &KtDefaultMessageList);
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_EQ(m.lines.count(), 1);
}

// A hook that asks to cancel whenever it is called, whatever argument it gets.
bool cancelAlways(void*) {
    return true;
}

TEST_F(ModelDataFile, ACancelStopsAfterEveryFortiethEntry) {
    std::string entries;
    // A hundred entries leave plenty unread after a stop at 40.
    for (int i = 0; i < 100; ++i)
        entries += "MATERIAL {\n  NAME: m" + std::to_string(i) + "\n}\n";
    // The hook is global and stays in force until it is reset.
    KtCancelHook = cancelAlways;
    KaModelData d;
    std::string messages = readBody(entries, d);
    // Reset before the checks, so that a failing one cannot leave later reads to be cancelled.
    KtCancelHook = nullptr;
    EXPECT_EQ(messages, "Read aborted. | Canceled.");
    // The first question to the hook comes after 40 entries. What was read by then is kept, and
    // entries 41 to 100 are not read.
    EXPECT_EQ(d.materials.count(), 40);
}

// Definition operations.

TEST_F(ModelDataFile, CopiesAreDeep) {
    KaModelData source;
    ASSERT_EQ(readFile(readWhole(testData("AllSections.mdl")), source), "");
    KaModelData copy(source);
    EXPECT_EQ(written(copy), written(source));
    // Changes the copy in four places, at different depths: a material, a flex effect, a material
    // group and an include. If any of these objects were shared, the source would no longer match
    // the golden file below.
    copy.materials[0]->diffuse[0] = 0.25f;
    copy.vertexSets[0]->effects.flexAt(0)->body = "Other";
    copy.geometries[0]->materialGroupAt(0)->material = "other";
    copy.includes[0]->bodyIdOffset = 5;
    EXPECT_EQ(written(source), readWhole(testData("AllSections.mdl")));
    KaModelData assigned;
    // A body without a name, which the writer would refuse, so a leftover after the assignment
    // would show in the text.
    assigned.addBody(KaMDBody());
    assigned = source;
    // Makes the next line a self-assignment, which must not empty the definition.
    auto& same = assigned;
    assigned = same;
    EXPECT_EQ(written(assigned), written(source));
    assigned.clear();
    EXPECT_TRUE(assigned.isEmptyWithIncludes());
    // Clearing leaves the unit name null instead of going back to the default INCHES.
    EXPECT_TRUE(assigned.lengthUnits.isNull());
}

TEST_F(ModelDataFile, RenamingBodiesKeepsEveryGeometryOnItsVertexSet) {
    KaModelData d;
    // Four vertex sets and four geometries cover the cases: a set named after the renamed body,
    // one named after another body, one with a free name, and one without a name. The hand has the
    // arm as parent, so a reference between bodies is renamed too.
    ASSERT_EQ(readBody("BODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                       "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
                       "BODY {\n  NAME: hand\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                       "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: arm\n}\n"
                       "VERTICES {\n  NAME: arm_vertices\n  COORDINATES {\n    0 0 0\n  }\n"
                       "  EFFECTS {\n    FLEX {\n      BODY: arm\n      WEIGHTS {\n        1 1\n"
                       "      }\n    }\n  }\n}\n"
                       "VERTICES {\n  NAME: hand_vertices\n  COORDINATES {\n    0 0 0\n  }\n}\n"
                       "VERTICES {\n  NAME: shared\n  COORDINATES {\n    0 0 0\n  }\n}\n"
                       "VERTICES {\n  COORDINATES {\n    0 0 0\n  }\n}\n"
                       "MATERIALS: EXTERNAL\n"
                       "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n}\n"
                       "GEOMETRY {\n  BODY: arm\n  VERTICES: shared\n}\n"
                       "GEOMETRY {\n  BODY: hand\n  VERTICES: hand_vertices\n}\n"
                       "GEOMETRY {\n  BODY: arm\n}\n",
                       d),
              "");
    // Maps the old name to the new one; bodies that are not listed keep theirs.
    d.renameBodies({{KtStr("arm"), KtStr("arm_L")}});
    EXPECT_EQ(d.bodies[0]->name, "arm_L");
    EXPECT_EQ(d.bodies[1]->parentName, "arm_L");
    // The set is called after its body, "arm" plus "_vertices", so it follows the new name.
    // "shared" and "hand_vertices" do not fit that pattern for arm and stay.
    EXPECT_EQ(d.vertexSets[0]->name, "arm_L_vertices");
    EXPECT_EQ(d.vertexSets[0]->effects.flexAt(0)->body, "arm_L");
    EXPECT_EQ(d.vertexSets[1]->name, "hand_vertices");
    EXPECT_EQ(d.vertexSets[2]->name, "shared");
    EXPECT_TRUE(d.vertexSets[3]->name.isNull());
    EXPECT_EQ(d.geometries[0]->body, "arm_L");
    // Must change together with the set's name, or the geometry would point to a set that no
    // longer exists.
    EXPECT_EQ(d.geometries[0]->vertices, "arm_L_vertices");
    // The geometry's body was renamed, but its set was not, so this reference has to stay.
    EXPECT_EQ(d.geometries[1]->vertices, "shared");
    EXPECT_EQ(d.geometries[2]->vertices, "hand_vertices");
    EXPECT_TRUE(d.geometries[3]->vertices.isNull());
    // Confirms with the definition's own check that the names still fit together after the
    // renaming.
    EXPECT_TRUE(d.checkGeometries(&KtDefaultMessageList));
    EXPECT_EQ(takeJoinedMessages(), "");
}

TEST_F(ModelDataFile, MaterialsMapToAndFromGraphicMaterialsAndAreFoundByValue) {
    KaModelData d;
    ASSERT_EQ(readBody("MATERIAL {\n  NAME: a\n  DIFFUSE: 1 0 0\n  ALPHA: 0.5\n"
                       "  TEXTURE {\n    NAME: /t.tif\n    UNIT: 2\n  }\n}\n"
                       "MATERIAL {\n  NAME: b\n  DIFFUSE: 1 0 0\n  ALPHA: 1\n}\n"
                       "MATERIAL {\n  NAME: c\n  VERTEX_SHADER: s.glsl\n}\n",
                       d),
              "");
    // toMaterial returns a new object that the caller owns.
    std::unique_ptr<KaMaterial> a(d.materials[0]->toMaterial());
    EXPECT_EQ(a->name, "a");
    // Follows from ALPHA: 0.5 makes the material transparent, 1 for material b does not.
    EXPECT_TRUE(a->transparent);
    // Only DIFFUSE and ALPHA were given; entries left unset make no attribute. The order is fixed,
    // with diffuse before alpha.
    ASSERT_EQ(a->attrCount(), 2);
    EXPECT_EQ(a->attrAt(0)->kind(), Ka_MatAttr::Diffuse);
    EXPECT_EQ(a->attrAt(1)->kind(), Ka_MatAttr::Alpha);
    std::unique_ptr<KaMaterial> b(d.materials[1]->toMaterial());
    EXPECT_FALSE(b->transparent);
    std::unique_ptr<KaMaterial> c(d.materials[2]->toMaterial());
    // A vertex shader has no counterpart among the attributes, so nothing is carried over.
    EXPECT_EQ(c->attrCount(), 0);

    KaMDMaterial back;
    back.fromMaterial(*a);
    EXPECT_EQ(back.name, "a");
    EXPECT_FALSE(back.diffuseUnset);
    // The material has no emission attribute, and this comes back as unset instead of as black.
    EXPECT_TRUE(back.emissionUnset);
    EXPECT_FLOAT_EQ(back.alpha, 0.5f);
    ASSERT_EQ(back.textures.count(), 1);
    EXPECT_EQ(back.textures[0].name, "/t.tif");
    // The texture had unit 2 in the file, but the way through the graphic material and back leaves
    // it at -1. The unit must not be expected to survive this conversion.
    EXPECT_EQ(back.textures[0].unit, -1);
    // This form takes a graphic material, converts it and returns the stored entry. The definition
    // now holds two materials called b, as adding does not check for repeated names.
    EXPECT_EQ(d.addMaterial(*b)->name, "b");

    KaMDMaterial twin = *d.materials[0];
    twin.name = "twin";
    // The twin differs from the first material in name alone, which the search ignores; the result
    // is the name of the match.
    EXPECT_EQ(d.findEquivalentMaterial(twin, true), "a");
    twin.textures.append(twin.textures[0]);
    // The twin now has one texture more. That matters only when textures are compared, so the
    // first search still finds "a" and the next gives null.
    EXPECT_EQ(d.findEquivalentMaterial(twin, false), "a");
    EXPECT_TRUE(d.findEquivalentMaterial(twin, true).isNull());
}

TEST_F(ModelDataFile, SliderOrders) {
    KaMDSliderGroup g;
    KtDArray<KtStr> names;
    names.append("b");
    names.append("a");
    names.append("c");
    // Keeps the names in the given order and works out the sorted order beside it. Use
    // setSortedSliders when the names are already sorted.
    g.setSliders(names);
    EXPECT_EQ(g.sliders[0], "b");
    // For b, a, c the order is 1, 0, 2. This exchange is its own inverse, so the values would be
    // the same whether read as sorted ranks or as indices into the list.
    EXPECT_EQ(g.order[0], 1);
    EXPECT_EQ(g.order[1], 0);
    EXPECT_EQ(g.order[2], 2);
    // Gives the place in the list as it was set, which is why b is at 0 although it sorts second.
    EXPECT_EQ(g.indexOf("c"), 2);
    EXPECT_EQ(g.indexOf("b"), 0);
    // The default order starts with axis 3, in line with the Z Y X that the writer gives for a
    // body with no order of its own.
    EXPECT_EQ(KaMDDefaultRotationOrder()[0], 3);
}

} // namespace
