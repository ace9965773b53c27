// Tests of the graphic model file: the header, the version-1 records and their checks, the
// error context, the version-1 writer and reading through compressed files.
#include "model/KaGraphicModel.h"
#include "model/KaPtrList.h"

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Version 1.30 lies within the accepted range and above 1.10, where textures begin, so no record
// built on this header is refused for its version.
const std::string kHead = "Kyn Graphic Model File\nv1.30\n";

// One body, one material: the smallest file whose elements pass the checks.
const std::string kBase = kHead +
                          "X\n Hip\n 1\n ReferenceSystemZero\n 0\n 1 0 0\n 0 1 0\n 0 0 1\n 0 0 0\n"
                          "M 1 skin\n0\n";

// Messages come back newest first, so entry 0 is the outermost error and its causes follow. Taking
// them empties the list, which keeps the messages of two reads in one test apart.
std::vector<std::string> readText(KaGraphicModel& model, const std::string& text) {
    std::istringstream in(text);
    model.read(in, KtStr("."));
    return takeMessages();
}

std::string writeText(const KaGraphicModel& model) {
    std::ostringstream out;
    model.writeV1(out);
    return out.str();
}

// Returns the first flex2 effect of a vertex, or null if it has none. The kind is checked before
// the cast, because the list mixes effect classes. Callers use the result without a null check, so
// they must pass a vertex known to have such an effect.
const KaVertexFlex2Effect* flex2(const KaVertex& v) {
    for (int i = 0; i < v.effects().count(); ++i)
        if (v.effects()[i]->kind() == Ka_VertexEffect::Flex2)
            return static_cast<const KaVertexFlex2Effect*>(v.effects()[i]);
    return nullptr;
}

} // namespace

// The message is compared only when the header is refused; an accepted header must leave no
// message at all.
struct HeaderCase {
    const char* name;
    std::string text;
    bool ok;
    std::string message;
};

class V1Header : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(V1Header, AcceptsOrExplains) {
    std::istringstream in(GetParam().text);
    float version = -1;
    EXPECT_EQ(KaReadGraphicModelHeader(in, &version), GetParam().ok);
    std::vector<std::string> messages = takeMessages();
    if (GetParam().ok)
        EXPECT_TRUE(messages.empty());
    else
        EXPECT_EQ(messages, std::vector<std::string>{GetParam().message});
}

// Words after the four expected ones are accepted, but fewer are not. The long first line has 22 +
// 60 = 82 characters and fails while being read, before its type is judged. Both version limits
// are inclusive: 1.00 and 2.00 pass, 0.90 and 2.50 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, V1Header,
    ::testing::Values(
        HeaderCase{"MagicWithMoreWords", "Kyn Graphic Model File of a hand\nv1.00\n", true, ""},
        HeaderCase{"TwoWordsOnly", "Kyn Graphic\nv1.00\n", false, "Invalid datafile type."},
        HeaderCase{"LongFirstLine", "Kyn Graphic Model File" + std::string(60, 'x') + "\nv1\n",
                   false, "Unable to read from file."},
        HeaderCase{"NoVersionLetter", "Kyn Graphic Model File\nx1.00\n", false,
                   "Version identifier not found."},
        HeaderCase{"NoNumber", "Kyn Graphic Model File\nv\n", false,
                   "Unable to read datafile version number."},
        HeaderCase{"TooNew", "Kyn Graphic Model File\nv2.50\n", false,
                   "Unsupported datafile version 2.50. Application supports versions 1.00 "
                   "through 2.00."},
        HeaderCase{"TooOld", "Kyn Graphic Model File\nv0.90\n", false,
                   "Unsupported datafile version 0.90. Application supports versions 1.00 "
                   "through 2.00."},
        HeaderCase{"Highest", "Kyn Graphic Model File\nv2.00\n", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(V1File, ReadsEveryRecordKind) {
    KaGraphicModel model;
    model.readFile(testData("v1_model.kgm").c_str());
    std::vector<std::string> messages = takeMessages();
    // The single message is a warning, so the read went on to the end. The exponent of 200 is
    // brought down to 128, and the light checked below holds the clipped value.
    ASSERT_EQ(messages.size(), 1u) << takeJoinedMessages();
    EXPECT_EQ(messages[0], "Warning while reading light id 3.\nSpot light exponent (200.000000) "
                           "should be between 0.0 and 128.0.  Value clipped to 128.000000.");
    EXPECT_FLOAT_EQ(model.version, 1.3f);

    // The count includes the root body with id 0, which is there even when a file holds no body
    // record; the file itself supplies bodies 1 to 3.
    ASSERT_EQ(model.bodies.count(), 4);
    EXPECT_EQ(model.body(3)->name(), "Left_Thigh") << "blanks become underscores";
    EXPECT_EQ(model.body(3)->parent(), model.body(1)) << "linked after the loop";
    EXPECT_FLOAT_EQ(model.body(2)->placement(1, 0), -1.0f);
    EXPECT_FLOAT_EQ(model.body(1)->placement.translation().y, 0.9f);

    EXPECT_EQ(model.findMaterial(1)->name, "skintone");
    KaMaterial* textured = model.findMaterial(2);
    ASSERT_EQ(textured->textures.count(), 1);
    // Past the C++ escapes, the name contains one backslash and one double quote. The reader must
    // take that quote as part of the name and not as its end.
    EXPECT_EQ(textured->textures[0].fileName, "tex\\dir\"quoted.rgb");
    EXPECT_TRUE(textured->transparent);

    ASSERT_EQ(model.lights.count(), 1);
    KaLight* light = KaLastPtr(model.lights);
    EXPECT_EQ(light->spotLightAttr()->exponent, 128.0f);
    EXPECT_EQ(light->spotLightAttr()->cutoff, 30.0f);
    ASSERT_EQ(model.lightingModels.count(), 1);
    EXPECT_EQ(KaLastPtr(model.lightingModels)->attrCount(), 3);

    ASSERT_EQ(model.polygons.size(), 1u);
    const KaPolygon& p = *model.polygons[0];
    EXPECT_EQ(p.vertexCount, 3);
    EXPECT_EQ(p.vertices()[0].effects().count(), 2);
    EXPECT_EQ(flex2(p.vertices()[0])->bodyId, 2);
    const auto* bulge = static_cast<const KaVertexBulgeEffect*>(p.vertices()[2].effects()[0]);
    EXPECT_EQ(bulge->kind(), Ka_VertexEffect::Bulge);
    EXPECT_EQ(bulge->vn, 8);
    EXPECT_EQ(bulge->fv, 9.0f);

    ASSERT_EQ(model.texturedPolygons.size(), 1u);
    EXPECT_EQ(model.texturedPolygons[0]->swapped, 1);
    EXPECT_EQ(model.texturedPolygons[0]->textureCoords[3].t, 1.0f);
    ASSERT_EQ(model.tmeshes.size(), 1u);
    EXPECT_EQ(model.tmeshes[0]->vertices[3].effects()[0]->kind(), Ka_VertexEffect::Morph);
    ASSERT_EQ(model.texturedTMeshes.size(), 1u);
    EXPECT_EQ(model.texturedTMeshes[0]->swapFlags[1], 1);
    EXPECT_EQ(model.texturedTMeshes[0]->textureCoords()[2].t, 1.0f);
    ASSERT_EQ(model.flexiblePolygons.size(), 1u);
    EXPECT_EQ(model.flexiblePolygons[0]->otherBodyId, 2);
    EXPECT_EQ(model.flexiblePolygons[0]->vertices[2].mode, 2);
    ASSERT_EQ(model.muscles.size(), 1u);
    EXPECT_EQ(model.muscles[0]->name, "left quad");
    EXPECT_EQ(model.muscles[0]->bodyIds.count(), 3);
    ASSERT_EQ(model.bones.size(), 1u);
    // Elements are held in the lists of the model and also listed under a body. These lines check
    // the second kind of list, which a correct model-wide count would not prove.
    EXPECT_EQ(model.body(1)->bones.count(), 1);
    EXPECT_EQ(model.body(2)->tmeshes.count(), 1);
    EXPECT_EQ(model.body(3)->flexiblePolygons.count(), 1);
}

TEST(V1File, WriterLayoutAndRoundTrip) {
    KaGraphicModel model;
    model.readFile(testData("v1_model.kgm").c_str());
    // The clipping warning of the first read is dropped here, so that the messages taken further
    // down belong to the second read alone.
    takeMessages();
    std::string written = writeText(model);
    // The whole text is compared with a stored file, so a change in spacing, number format or
    // record order in the writer fails here.
    EXPECT_EQ(written, readWhole(testData("v1_model_written.kgm")));

    KaGraphicModel again;
    std::vector<std::string> messages = readText(again, written);
    EXPECT_TRUE(messages.empty()) << "the clipped spot exponent was saved clipped";
    // The second output is compared with the first and not with the source file, because the first
    // read has already changed a value by clipping it.
    EXPECT_EQ(writeText(again), written) << "what the writer writes reads back the same";
    EXPECT_EQ(again.findMaterial(2)->textures[0].fileName, "tex\\dir\"quoted.rgb");
}

struct RecordErrorCase {
    const char* name;
    std::string records;
    std::vector<std::string> messages; // newest first
};

class V1RecordErrors : public ::testing::TestWithParam<RecordErrorCase> {};

// Each case appends its records to a base that reads without error. The body and material of that
// base must be gone afterwards too: a failed read keeps nothing, not even the records before the
// error.
TEST_P(V1RecordErrors, ReportAndLeaveAnEmptyModel) {
    KaGraphicModel model;
    std::vector<std::string> messages = readText(model, kBase + GetParam().records);
    // The context line that follows each record error names the material record before it.
    std::vector<std::string> expected = GetParam().messages;
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(model.hasNoBodies());
    EXPECT_EQ(model.materials.count(), 0);
}

// The context shows the last object in the writer's layout, hence the wider spacing than in the "M
// 1 skin" of the input. It fits cases whose bad record directly follows the base.
const std::string kAfterMaterial = "\n\nThe last successfully read object was:\nM   1  skin\n0\n";

// Parent errors carry no context, since parents are checked once all records are read. In the leaf
// case the chain runs 2, 4, 3, 4 and so on; body 2 is reported although it is outside the loop,
// because its own climb never reaches the root. A count of 2000000000 is refused at once, while
// 40000000 passes that check and fails on the missing second vertex. The truncated polygon fails
// in the same way: its second vertex has x and y but no z, and each level of reading adds its own
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, V1RecordErrors,
    ::testing::Values(
        RecordErrorCase{"UnknownLetter", "Q\n", {"Unknown object type 'Q'." + kAfterMaterial}},
        RecordErrorCase{"BoneWithoutBody",
                        "B 4 1 0 0 0 1 1 1\n",
                        {"Bone has an unspecified body id (4)." + kAfterMaterial}},
        RecordErrorCase{
            "BoneWithoutMaterial",
            "B 1 6 0 0 0 1 1 1\n",
            {"Bone of body id (1) uses an unspecified material id (6)." + kAfterMaterial}},
        RecordErrorCase{"TruncatedPolygon",
                        "F 1 1 3\n0 0 0 -1\n1 0",
                        {"Unable to read polygon data." + kAfterMaterial, "Unable to read vertex.",
                         "Unable to read x,y and z."}},
        RecordErrorCase{"PolygonFlexingToNoBody",
                        "F 1 1 3\n0 0 0 3 0.5 9 -1\n1 0 0 -1\n0 1 0 -1\n",
                        {"Polygon has a flex2 vertex effect that references an undefined body. "
                         "(9)" +
                         kAfterMaterial}},
        RecordErrorCase{"UnknownEffect",
                        "F 1 1 3\n0 0 0 9 -1\n",
                        {"Unable to read polygon data." + kAfterMaterial, "Unable to read vertex.",
                         "Unknown vertex effect type - 9."}},
        RecordErrorCase{
            "DuplicateMaterial", "M 1 other\n0\n", {"Duplicate material id 1." + kAfterMaterial}},
        RecordErrorCase{"DuplicateBody",
                        "X\n Again\n 1\n x\n 0\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
                        {"Duplicate body id 1." + kAfterMaterial}},
        RecordErrorCase{"NegativeBodyId",
                        "X\n Below\n -2\n x\n 0\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
                        {"Body id -2 is out of range (0 through 1000000)." + kAfterMaterial}},
        RecordErrorCase{
            "HugeBodyId",
            "X\n Far\n 2000000000\n x\n 0\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
            {"Body id 2000000000 is out of range (0 through 1000000)." + kAfterMaterial}},
        RecordErrorCase{"MissingParent",
                        "X\n Orphan\n 2\n x\n 7\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
                        {"Body 2 names a parent body 7 that does not exist."}},
        RecordErrorCase{"OwnParent",
                        "X\n Loop\n 2\n x\n 2\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
                        {"Body 2 names a parent body 2 that does not exist."}},
        RecordErrorCase{"ParentsOfEachOther",
                        "X\n Knee\n 2\n x\n 3\n 1 0 0 0 1 0 0 0 1 0 0 0\n"
                        "X\n Shin\n 3\n x\n 2\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
                        {"The parents of body 2 form a cycle that never reaches the root "
                         "body."}},
        RecordErrorCase{"CycleAboveALeaf",
                        "X\n Foot\n 2\n x\n 4\n 1 0 0 0 1 0 0 0 1 0 0 0\n"
                        "X\n Knee\n 3\n x\n 4\n 1 0 0 0 1 0 0 0 1 0 0 0\n"
                        "X\n Shin\n 4\n x\n 3\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
                        {"The parents of body 2 form a cycle that never reaches the root "
                         "body."}},
        // Reals are stored as floats: one beyond float range would become an infinity.
        RecordErrorCase{"VertexBeyondFloatRange",
                        "F 1 1 3\n0 1e39 0 -1\n1 0 0 -1\n0 1 0 -1\n",
                        {"Unable to read polygon data." + kAfterMaterial, "Unable to read vertex.",
                         "Unable to read x,y and z."}},
        RecordErrorCase{"PlacementBeyondFloatRange",
                        "X\n Far\n 2\n x\n 1\n 1 0 0 0 -4e38 0 0 0 1 0 0 0\n",
                        {"Unable to read body data." + kAfterMaterial, "Unable to read matrix."}},
        RecordErrorCase{"CountBeyondAnyFile",
                        "F 1 1 2000000000\n0 0 0 -1\n",
                        {"Unable to read polygon data." + kAfterMaterial,
                         "Unable to read the number of vertices."}},
        RecordErrorCase{"HugeVertexCount",
                        "F 1 1 40000000\n0 0 0 -1\n",
                        {"Unable to read polygon data." + kAfterMaterial, "Unable to read vertex.",
                         "Unable to read x,y and z."}},
        RecordErrorCase{"NegativeVertexCount",
                        "T 1 1 -4\n",
                        {"Unable to read triangle mesh data." + kAfterMaterial,
                         "Unable to read the number of vertices."}},
        RecordErrorCase{"UnterminatedTextureName",
                        "M 2 tex\n100 1 \"abc\n-1\n0\n",
                        {"Unable to read material data." + kAfterMaterial,
                         "Unable to read texture data.", "Unterminated texture file name."}},
        RecordErrorCase{"MuscleWithoutName",
                        "m 3\n 1 2\n",
                        {"Unable to read muscle data." + kAfterMaterial,
                         "Unable to read name for muscle data."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Found by fuzzing: a model whose bodies 1 and 2 named each other as parents was read, and
// re-homing its polygons then walked up the body chain for ever.
TEST(V1File, AFoundCycleOfParentsIsRefused) {
    KaGraphicModel model;
    const std::string found =
        readWhole(std::string(VANDRA_SOURCE_DIR) +
                  "/motion/fuzz/corpus/ModelOperationsFuzz/rehome-parent-cycle");
    const std::vector<std::string> messages = readText(model, found);
    // The assertion stops the test on an empty list, because taking the front of an empty vector
    // is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(),
              "The parents of body 1 form a cycle that never reaches the root body.");
    EXPECT_TRUE(model.hasNoBodies());
    // Walking up from a body to the root ends only if its parents form no loop. The refused read
    // leaves no bodies behind, so this call has to return, and without a message.
    model.rehomePolygons();
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
}

TEST(V1File, VersionGatesAndContexts) {
    KaGraphicModel model;
    // Textured polygons need 1.10; the gate shows the file's version.
    std::string old = "Kyn Graphic Model File\nv1.05\nM 1 skin\n0\nP 0 1 3\n";
    // The header itself passes, as 1.05 is above the lower limit of 1.00. The refusal comes from
    // the P record, after the material has been read, so the context names that material.
    std::vector<std::string> messages = readText(model, old);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].substr(0, 50), "The datafile version (1.05) does not supporttextur");
    EXPECT_NE(messages[0].find("The last successfully read object was:\nM   1  skin\n"),
              std::string::npos);
    EXPECT_TRUE(model.hasNoBodies());

    // An error in the first record.
    messages = readText(model, kHead + "B 0 1 0 0 0\n");
    // With no earlier object to show, a general message takes the place of the context, and the
    // cause comes second. The bone has only three numbers after its two ids, where a whole one has
    // six.
    EXPECT_EQ(messages[0], "Unable to read first object from file.");
    EXPECT_EQ(messages[1], "Unable to read bone data.");

    // Twelve bones, then a bad one: the context is the twelfth bone's two lines.
    std::string bones = kBase;
    // The fourth number counts from 0 to 11, so each bone can be told apart. The 11.000000 in the
    // expected context proves that it is the last good bone, not the first or some other one.
    for (int i = 0; i < 12; ++i)
        bones += "B 1 1 0 0 0 " + std::to_string(i) + " 0.5 0\n";
    messages = readText(model, bones + "B 1 9 0 0 0 1 1 1\n");
    EXPECT_EQ(messages[0],
              "Bone of body id (1) uses an unspecified material id (9).\n\nThe last successfully "
              "read object was:\nB  1  1\n0.000000  0.000000  0.000000  11.000000  0.500000  "
              "0.000000\n");

    // A long object is cut after five lines.
    messages = readText(model, kBase + "M 2 long\n2 1 1 1\n3 1 1 1\n4 1 1 1\n5 1\n7 1\n0\nQ\n");
    // The material's heading is line one and the entries 2, 3, 4 and 5 fill lines two to five.
    // Entry 7 and the closing 0 give way to the note about omitted lines.
    EXPECT_NE(messages[0].find("5   1.000000\n(subsequent lines omitted)\n"), std::string::npos)
        << messages[0];
}

TEST(V1File, LettersCommentsAndDegeneratePolygons) {
    KaGraphicModel model;
    std::string text = kBase + "#" + std::string(85, 'c') + "\n" + // the tail is read as records
                       "SF 1 1 4\n0 0 0 -1 0 0 0 -1 1 0 0 -1 0 0 0 -1\n" + "S S\n";
    // The read may print to standard error. Its output is captured and thrown away, since this
    // part checks only the message list.
    testing::internal::CaptureStderr();
    std::vector<std::string> messages = readText(model, text);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(messages.empty());
    // The read stops at a leftover letter of the long comment, so the polygon after it is not
    // reached. The next read repeats the polygon without the comment.
    EXPECT_EQ(messages[0].substr(0, 28), "Unknown object type 'c'.\n\nTh");

    messages = readText(model, kBase + "SF 1 1 4\n0 0 0 -1 0 0 0 -1 1 0 0 -1 0 0 0 -1\nS S\n");
    // The vertices are A, A, B, A. The second repeats its neighbour, and the last equals the
    // first, which follows it in a closed polygon, so both go. Two vertices remain, too few for an
    // area, which gives the newest message. The polygon is still kept in the model.
    EXPECT_EQ(messages, (std::vector<std::string>{"Degnerate polygon in model.",
                                                  "Duplicate vertex removed in polygon.",
                                                  "Duplicate vertex removed in polygon."}));
    ASSERT_EQ(model.polygons.size(), 1u);
    EXPECT_EQ(model.polygons[0]->vertexCount, 2);
    // The S before the F sets this flag. The two S letters at the end of the text have no record
    // after them and cause no message.
    EXPECT_EQ(model.polygons[0]->swapped, 1);

    testing::internal::CaptureStderr();
    messages = readText(model, kBase + "V Q\n");
    std::string err = testing::internal::GetCapturedStderr();
    // The unsupported letter is reported on standard error and not in the message list, which is
    // why the test has to capture that stream. Reading then goes on, and the Q ends it.
    EXPECT_EQ(err, "Unsupported Obj type 'V'\n");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Unknown object type 'Q'.\n\nThe last successfully read object was:\n")
        << "what follows the V is read as the next record";
}

TEST(V1File, OnlyTheHeaderGivesTheRootBody) {
    KaGraphicModel model;
    EXPECT_TRUE(readText(model, "Kyn Graphic Model File\nv1.00\n").empty());
    // The list of bodies contains the root, but numBodies leaves it out, so the same model gives 1
    // and 0. Code that loops over the list must allow for the extra entry.
    ASSERT_EQ(model.bodies.count(), 1);
    EXPECT_EQ(model.body(0)->name(), "ReferenceSystemZero");
    EXPECT_EQ(model.numBodies(), 0);

    KaBodyHierarchy h;
    std::istringstream in(readWhole(testData("v1_model.kgm")));
    // The hierarchy reader works on the same text without a model. It must find the same four
    // bodies, root included, and the same parent link as the full read.
    KaReadBodyHierarchy(h, in);
    takeMessages();
    EXPECT_EQ(h.bodyCount, 4);
    EXPECT_EQ(h.bodies[3]->parent(), h.bodies[1]);
}

TEST(V1File, CompressedReadsAndSafeSaves) {
    ScratchDir dir;
    std::string plain = dir.file("model.kgm");
    writeWhole(plain, readWhole(testData("v1_model.kgm")));
    // The quotes keep a path with blanks in one piece for the shell. The test needs a gzip program
    // on the machine, and the assertion below ends it if the command fails.
    std::string command = "gzip -c '" + plain + "' > '" + dir.file("packed.kgm.gz") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    KaGraphicModel model;
    model.readFile(dir.file("packed.kgm.gz").c_str());
    // The one message is the same clipping warning as for the plain file, so reading through
    // compression adds no message of its own.
    EXPECT_EQ(takeMessages().size(), 1u);
    EXPECT_EQ(model.polygons.size(), 1u);

    model.writeV1File(dir.file("saved.kgm.Z").c_str());
    EXPECT_TRUE(takeMessages().empty());
    KaGraphicModel back;
    back.readFile(dir.file("saved.kgm.Z").c_str());
    takeMessages();
    // The models are compared through their written text, which covers everything the writer puts
    // out. The packed bytes are not looked at.
    EXPECT_EQ(writeText(back), writeText(model));

    KaGraphicModel missing;
    // A file that does not exist gives a message and leaves the model without bodies, as a file
    // with a bad record does.
    missing.readFile(dir.file("absent.kgm").c_str());
    std::vector<std::string> messages = takeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(missing.hasNoBodies());

    // A save into a directory that does not exist reports and writes nothing.
    model.writeV1File(dir.file("no/such/dir/model.kgm").c_str());
    messages = takeMessages();
    ASSERT_FALSE(messages.empty());
    // The message must contain the path, so that the reader can tell which save failed.
    EXPECT_NE(messages[0].find("no/such/dir/model.kgm"), std::string::npos);
}

TEST(V1Records, ElementReadersMergeTrimAndCheckVersions) {
    {
        // After the position come two flex entries of type 2, with weights 0.25 and 0.5, which add
        // up to one of 0.75. Then comes a flex2 entry of type 3 with weight 0.5 and body 4, and -1
        // ends the list. These fractions are exact in binary, so the sum can be compared for
        // equality.
        std::istringstream in("0 0 0 2 0.25 2 0.5 3 0.5 4 -1");
        KaVertex v;
        ASSERT_TRUE(v.read(in));
        ASSERT_EQ(v.effects().count(), 2) << "flex entries merge";
        EXPECT_EQ(static_cast<const KaVertexFlexEffect*>(v.effects()[0])->weight, 0.75f);
        EXPECT_EQ(flex2(v)->bodyId, 4);
    }
    {
        std::istringstream in("3  left arm  \n 1 2  2\n");
        KaMuscle m;
        ASSERT_TRUE(m.read(in));
        // Blanks around the name are cut off, but the one inside it stays. The repeated body id 2
        // is kept as well, hence a count of 3.
        EXPECT_EQ(m.name, "left arm");
        EXPECT_EQ(m.bodyIds.count(), 3);
    }
    {
        std::istringstream in("4    \n0\n");
        KaMaterial m;
        ASSERT_TRUE(m.read(in));
        // A name made only of blanks is replaced by one built from the material's id, here 4.
        EXPECT_EQ(m.name, "material_4");
    }
    {
        std::istringstream in("5 tex\n100 1 \"a.rgb\" -1\n0\n");
        KaMaterial m;
        // No header is read here, so the version has to be set by hand before the read. At 1.00
        // the texture entry is refused, as it needs 1.10.
        m.fileVersion = 1.0f;
        EXPECT_FALSE(m.read(in));
        EXPECT_EQ(takeMessages(),
                  std::vector<std::string>{"The data file version (1.00) does not support "
                                           "textures. Support for textures began with version "
                                           "1.10."});
    }
    {
        // A morph effect writes its id once and reads back the same.
        KaVertex v(1, 2, 3);
        KaVertexMorphL1V2Effect morph;
        morph.op = KtPoint(0.5f, 0.25f, 0.125f);
        morph.vn = 7;
        morph.lv = 0.5f;
        morph.uv = 1.5f;
        // The vertex is given a clone because it is declared before the local effect and so
        // outlives it; a pointer to the local would be left dangling.
        v.addEffect(morph.clone());
        std::ostringstream out;
        ASSERT_TRUE(v.write(out));
        // After the position, the single 1 is the effect type, followed by the point, the 7 and
        // the two floats, and -1 closes the list. A second 1 would be read as the first coordinate
        // of the point and shift all later values.
        EXPECT_EQ(out.str(), "1.000000   2.000000   3.000000   1 0.500000   0.250000   0.125000   "
                             "7   0.500000   1.500000\n -1\n");
        std::istringstream in(out.str());
        KaVertex back;
        ASSERT_TRUE(back.read(in));
        const auto* m = static_cast<const KaVertexMorphL1V2Effect*>(back.effects()[0]);
        EXPECT_EQ(m->kind(), Ka_VertexEffect::Morph);
        EXPECT_EQ(m->vn, 7);
        EXPECT_EQ(m->uv, 1.5f);
    }
    {
        // A textured polygon A, A, B, C keeps A, B, C with the first, third and fourth pairs.
        std::istringstream in("1 1 4\n0 0 0 0 0 -1\n1 0 0 0 0 -1\n2 0 1 0 0 -1\n3 0 0 1 0 -1\n");
        // Each vertex line starts with its texture pair, and s runs from 0 to 3 to show where a
        // pair came from. The second line repeats the position of the first, so its pair with s =
        // 1 is dropped with it, leaving 0, 2 and 3. Pairs and vertices must be removed together,
        // or the later corners would get the wrong pair.
        KaTexturedPolygon p;
        ASSERT_TRUE(p.read(in));
        ASSERT_EQ(p.textureCoords.count(), 3);
        EXPECT_EQ(p.textureCoords[1].s, 2.0f);
        EXPECT_EQ(p.textureCoords[2].s, 3.0f);
        EXPECT_EQ(p.vertexCount, 3);
        // This test has no fixture to clear the shared list, so the messages of the read are taken
        // out here and cannot reach a later test.
        takeMessages();
    }
}
