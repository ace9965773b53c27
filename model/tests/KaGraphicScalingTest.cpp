// Tests of body scalings and the graphic scaling file: the fixed layout written and read back,
// the reader's normalisation rules and messages, INCLUDE resolution with its guards, combining,
// comparing, the safe save, and the scaling transform of a decomposed matrix.
#include "model/KaGraphicScaling.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <string>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::EnvGuard;
using testsupport::ScratchDir;

// Fills every field but the child ids, which stay as a new scaling has them. Tests that need
// children add them afterwards.
KaBodyScaling scaling(int id, int weighted, const KtMatrix3& rotation, KtPoint scale, KtPoint oto) {
    KaBodyScaling s;
    s.id = id;
    s.weightedId = weighted;
    s.rotation = rotation;
    s.scale = scale;
    s.otoCorrection = oto;
    return s;
}

// The scaling the golden file holds.
KaGraphicScaling twoBodies() {
    // The ids 1 and 3 leave a gap at 2, so the round trip also has to carry an unused slot. A
    // change to these values must go together with TwoBodies.kgs, which two tests compare byte for
    // byte.
    KaGraphicScaling g;
    g.addBodyScaling(scaling(1, 2, KtMatrix3(), KtPoint(1, 2, 3), KtPoint(0.5f, -0.25f, 0)),
                     &KtDefaultMessageList);
    // The x scale sits right at 0.001, the smallest magnitude the reader leaves alone, and the z
    // scale is negative, so both must come back unchanged.
    g.addBodyScaling(scaling(3, 1, KtMatrix3(0, 1, 0, -1, 0, 0, 0, 0, 1),
                             KtPoint(0.001f, 1.5f, -0.5f), KtPoint(10, 20, -30.125f)),
                     &KtDefaultMessageList);
    // The count is set by hand to the number of scalings added, which is what reading the same two
    // records gives.
    g.bodyCount = 2;
    // The path need not exist, because the entry is written and read here without being resolved.
    g.addInclude("/data/vandra/scaling/arm.kgs", 10);
    return g;
}

// Clears the shared list first, so the returned text holds just the messages of this read. An
// empty result therefore means no warnings either. With process left false, INCLUDE blocks stay as
// entries in g and no other file is opened.
std::string readText(const std::string& text, KaGraphicScaling& g, bool process = false) {
    KtDefaultMessageList.clear();
    std::istringstream in(text);
    g.read(in, process);
    return takeJoinedMessages();
}

// Being a plain pointer, it must be wrapped in std::string before another literal or pointer can
// be added to it.
const char* const header = "Kyn Graphic Scaling File\nv1.00\n";

// One body record of the file, with its rotation rows and scale given as text.
std::string record(int id, const char* rows, const char* scale) {
    // The three integers on the first line mark a body record; a line with two, such as "0 2",
    // begins the origin to origin section instead. Then come the weighted id 1, the rows, the
    // scale and a child count of 0. The rows must bring their own final newline, the scale must
    // not.
    return "0 0 " + std::to_string(id) + "\n1\n" + rows + scale + "\n0\n";
}
// Identity rows have unit length, so they cause no warning and a case sees just the message it is
// about.
const char* const unitRows = "1 0 0\n0 1 0\n0 0 1\n";

// The message list is shared by the whole process, so it is emptied on both sides of a test. The
// two guards are members: they are built before SetUp and destroyed after TearDown, and so cover
// the whole test body.
class GraphicScaling : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    EnvGuard tovak{"TOVAK_DATA_DIR", "/data/vandra"};
    EnvGuard kyn{"KYN_DATA_DIR", nullptr};
};

// Compares the written text with the golden file, then reads that same text back and compares the
// objects, so an error made alike by writer and reader still shows up in the first step.
TEST_F(GraphicScaling, WritesItsFixedLayoutAndReadsItBack) {
    KaGraphicScaling g = twoBodies();
    std::ostringstream out;
    g.write(out);
    EXPECT_EQ(out.str(), readWhole(testData("TwoBodies.kgs")));
    EXPECT_EQ(takeJoinedMessages(), "");

    KaGraphicScaling back;
    EXPECT_EQ(readText(out.str(), back), "");
    EXPECT_TRUE(back == g);
    // Slots are counted up to the highest id with slot 0 included: ids 1 and 3 give slots 0 to 3,
    // hence 4, although there are two scalings.
    EXPECT_EQ(back.slotCount(), 4);
    EXPECT_FALSE(back.hasBodyScaling(2));
    EXPECT_EQ(back.bodyScaling(3)->weightedId, 1);

    // A value wider than its field is still separated from the one before it.
    KaGraphicScaling wide;
    // If 1e30 ran into the number before it, the scale line would hold too few values and the read
    // would fail. The exact comparison below also needs enough digits in the text to give the same
    // float again.
    wide.addBodyScaling(scaling(1, 0, KtMatrix3(), KtPoint(0.001f, 1e30f, 1), KtPoint()), nullptr);
    std::ostringstream wideOut;
    wide.write(wideOut);
    KaGraphicScaling wideBack;
    EXPECT_EQ(readText(wideOut.str(), wideBack), "");
    EXPECT_EQ(wideBack.bodyScaling(1)->scale.y, 1e30f);
    EXPECT_EQ(wideBack.bodyScaling(1)->scale.z, 1.0f);

    // Child ids are neither written nor kept.
    KaGraphicScaling withChildren = twoBodies();
    withChildren.bodyScaling(1)->children.resize(1, 3);
    // Equality looks at child ids although the writer leaves them out, so a scaling with children
    // differs from its own read-back copy.
    EXPECT_FALSE(withChildren == g);
    std::ostringstream again;
    withChildren.write(again);
    EXPECT_EQ(again.str(), out.str());
}

TEST_F(GraphicScaling, ReaderRules) {
    KaGraphicScaling g;
    // Rows away from unit length are normalised with a warning; a scale below 0.001 in
    // magnitude becomes 0.001; a later record of the same id replaces the earlier.
    std::string text =
        std::string(header) + record(2, "2 0 0\n0 1.00005 0\n0 0 1\n", "-0.0005 -0.5 1") +
        record(2, "0 0 2\n0 1 0\n1 0 0\n", "1 2 3") + "0 2\n0 0 0\n0 2\n0.25 0.5 0.75\n";
    // Both records name body 2, and each brings its own warning. The correction section needs one
    // vector per record, not per distinct body, which is why body 2 appears there twice as well.
    EXPECT_EQ(readText(text, g),
              "The scaling rotation matrix for body 2 was not normalized in the scaling file. | "
              "The scaling rotation matrix for body 2 was not normalized in the scaling file.");
    ASSERT_TRUE(g.hasBodyScaling(2));
    // The count follows the records read, so the replaced one is included: two records, one body.
    // The slots follow the highest id, 2, and make 3.
    EXPECT_EQ(g.bodyCount, 2);
    EXPECT_EQ(g.slotCount(), 3);
    // These are the rows of the second record, with (0, 0, 2) divided by its length 2. The last
    // correction vector wins in the same way, giving z = 0.75.
    EXPECT_EQ(g.bodyScaling(2)->rotation, KtMatrix3(0, 0, 1, 0, 1, 0, 1, 0, 0));
    EXPECT_FLOAT_EQ(g.bodyScaling(2)->otoCorrection.z, 0.75f);

    // Reads the first record by itself, since its values were replaced in the text above.
    KaGraphicScaling first;
    readText(std::string(header) + record(1, "2 0 0\n0 1.00005 0\n0 0 1\n", "-0.0005 -0.5 1") +
                 "0 1\n0 0 0\n",
             first);
    // The first row has length 2 and is divided by it. The second is off by just 0.00005, which is
    // within the reader's tolerance, so it stays as written.
    EXPECT_EQ(first.bodyScaling(1)->rotation, KtMatrix3(1, 0, 0, 0, 1.00005f, 0, 0, 0, 1));
    // The sign is lost when a scale is raised: -0.0005 becomes +0.001. A magnitude above the limit
    // keeps its sign, as -0.5 does.
    EXPECT_EQ(first.bodyScaling(1)->scale.x, 0.001f);
    EXPECT_EQ(first.bodyScaling(1)->scale.y, -0.5f);

    // No body records: an empty scaling, also before INCLUDE blocks.
    KaGraphicScaling empty;
    EXPECT_EQ(readText(header, empty), "");
    EXPECT_EQ(empty.bodyCount, 0);
    EXPECT_EQ(empty.slotCount(), 0);
    // Keywords are accepted in either case, BODY_ID_OFFSET may be left out, and the last block may
    // end without a newline.
    EXPECT_EQ(readText(std::string(header) +
                           "include {\n  file_name: a.kgs\n}\n"
                           "INCLUDE {\n  FILE_NAME: b.kgs\n  BODY_ID_OFFSET: 4\n}",
                       empty),
              "");
    EXPECT_EQ(empty.includes.count(), 2);
    // The version line may hold 1 or 1.0.
    EXPECT_EQ(readText("Kyn Graphic Scaling File\nv1\n", empty), "");
    // Ids below 1 must be answered with false rather than used as an index.
    EXPECT_FALSE(empty.hasBodyScaling(-1));
    EXPECT_FALSE(empty.hasBodyScaling(0));
}

// One malformed file and the complete chain of messages it must give. The name becomes the end of
// the test name, so it has to be unique and made of letters, digits or underscores.
struct BadScaling {
    const char* name;
    std::string text;
    const char* messages;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure,
// instead of the bytes of the struct.
void PrintTo(const BadScaling& c, std::ostream* os) {
    *os << c.name;
}

// Needs no SetUp, because readText clears the list itself, and no environment guards, because no
// INCLUDE is resolved here.
class BadScalingFile : public ::testing::TestWithParam<BadScaling> {
protected:
    void TearDown() override { KtDefaultMessageList.clear(); }
};

// The whole joined text is compared, so a missing, extra or reordered message fails the case.
TEST_P(BadScalingFile, StopsWithTheMessageChain) {
    KaGraphicScaling g;
    EXPECT_EQ(readText(GetParam().text, g), GetParam().messages);
}

// The cases follow the file from top to bottom: header, records, correction vectors, blocks. In
// the two-integer case "0 1" ends the records, and with none read the next line is taken for a
// block tag, hence '1 0 0' in the message. 1e39 is a valid double but beyond the largest float,
// about 3.4e38. A file with a record but no correction section is an error, unlike one with no
// records at all.
const BadScaling badScalings[] = {
    {"Magic", "Kyn Graphic Model File\nv1.00\n",
     "Invalid datafile. | Unable to validate datafile header. | Invalid datafile header id."},
    {"Version", "Kyn Graphic Scaling File\nv1.5\n",
     "Invalid datafile. | Unable to validate datafile header. | "
     "Unsupported datafile version 1.50. Application uses version 1.00."},
    {"VersionLetter", "Kyn Graphic Scaling File\nV1.0\n",
     "Invalid datafile. | Unable to validate datafile header. | Version identifier not found."},
    {"TwoIntegersBeginTheOtoSection", std::string(header) + "0 1\n" + unitRows,
     "No ':' or '{' following tag '1 0 0'."},
    {"OneInteger", std::string(header) + "7\n", "Error reading file."},
    {"WeightedId", std::string(header) + "0 0 1\nx\n",
     "Could not read other body id. | Error reading file."},
    {"BodyIdZero", std::string(header) + record(0, unitRows, "1 1 1"),
     "Invalid body id 0 or number of bodies does not match number in mapping."},
    {"BodyIdBeyondAnyModel", std::string(header) + record(2000000000, unitRows, "1 1 1"),
     "Invalid body id 2000000000 or number of bodies does not match number in mapping."},
    {"SecondRow", std::string(header) + "0 0 1\n1\n1 0 0\n0 1\n",
     "Unable to read the second row of the rotation matrix for body 1"},
    {"Scale", std::string(header) + "0 0 1\n1\n" + unitRows + "1 1\n",
     "Unable to read scaling vector for body 1."},
    {"ZeroRow", std::string(header) + record(4, "2 0 0\n0 0 0\n0 0 1\n", "1 1 1"),
     "The second row of the scaling rotation matrix for body 4 cannot be normalized. | "
     "The scaling rotation matrix for body 4 was not normalized in the scaling file."},
    {"ScaleBeyondFloats", std::string(header) + record(1, unitRows, "1 1e39 1"),
     "Unable to read scaling vector for body 1."},
    {"ChildCount", std::string(header) + "0 0 1\n1\n" + unitRows + "1 1 1\n",
     "Unable to read number of child bodies for body 1."},
    {"ChildId", std::string(header) + "0 0 1\n1\n" + unitRows + "1 1 1\n2 5\n",
     "Unable to read child body id for scaling of body 1."},
    {"NoOtoSection", std::string(header) + record(1, unitRows, "1 1 1"), "Unexpected end of file."},
    {"OtoUnknownBody", std::string(header) + record(1, unitRows, "1 1 1") + "0 2\n0 0 0\n",
     "Unable to locate body id 2 for origin to origin correction vector."},
    {"OtoTooFew",
     std::string(header) + record(1, unitRows, "1 1 1") + record(2, unitRows, "1 1 1") +
         "0 1\n0 0 0\n",
     "Unexpected end of file. | "
     "Expected 2 origin to origin correction vectors but there are only 1."},
    {"UnknownBlock", std::string(header) + "SCALE {\n}\n", "Unexpected key word SCALE."},
    {"IncludeOffset", std::string(header) + "INCLUDE {\n  FILE_NAME: a\n  BODY_ID_OFFSET: x\n}\n",
     "Unable to read INCLUDE section. | Invalid value for BODY_ID_OFFSET. | "
     "Invalid integer value."},
    {"IncludeKey", std::string(header) + "INCLUDE {\n  FILE: a\n}\n",
     "Unable to read INCLUDE section. | Unexpected key word \"FILE\"."},
    {"IncludeWithoutFile", std::string(header) + "INCLUDE {\n  BODY_ID_OFFSET: 3\n}\n",
     "Unable to read INCLUDE section. | No FILE_NAME specified."},
};

// A case runs as, for example, GraphicScaling/BadScalingFile.StopsWithTheMessageChain/Magic.
INSTANTIATE_TEST_SUITE_P(GraphicScaling, BadScalingFile, ::testing::ValuesIn(badScalings),
                         [](const ::testing::TestParamInfo<BadScaling>& info) {
                             return std::string(info.param.name);
                         });

// The smallest complete file with one body: a record, its correction vector, then the INCLUDE
// blocks, which have to come last.
std::string scalingFile(int id, const std::string& includes = "") {
    return std::string(header) + record(id, unitRows, "1 1 1") + "0 " + std::to_string(id) +
           "\n0 0 0\n" + includes;
}

std::string includeBlock(const std::string& path, int offset) {
    return "INCLUDE {\n  FILE_NAME: " + path + "\n  BODY_ID_OFFSET: " + std::to_string(offset) +
           "\n}\n";
}

TEST_F(GraphicScaling, IncludesAreCombinedAndGuarded) {
    ScratchDir dir;
    writeWhole(dir.file("leaf.kgs"), scalingFile(2));
    writeWhole(dir.file("mid.kgs"), scalingFile(1, includeBlock(dir.file("leaf.kgs"), 3)));
    // Offsets add up along the chain: body 2 of the leaf becomes 2 + 3 = 5 in mid and 5 + 10 = 15
    // in top, while body 1 of mid becomes 11. With top's own body 1 that makes three.
    writeWhole(dir.file("top.kgs"), scalingFile(1, includeBlock(dir.file("mid.kgs"), 10)));
    KaGraphicScaling g;
    g.readFile(dir.file("top.kgs").c_str(), true);
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_TRUE(g.hasBodyScaling(1));
    EXPECT_TRUE(g.hasBodyScaling(11));
    EXPECT_TRUE(g.hasBodyScaling(15));
    EXPECT_EQ(g.bodyCount, 3);
    // Resolved entries are removed, so the combined scaling does not include the same bodies a
    // second time when written and read again.
    EXPECT_EQ(g.includes.count(), 0);

    // Without processing the entries stay as read.
    KaGraphicScaling kept;
    kept.readFile(dir.file("top.kgs").c_str(), false);
    EXPECT_EQ(kept.includes.count(), 1);
    EXPECT_EQ(kept.slotCount(), 2);

    // A clash leaves the including scaling as it was, its INCLUDE entries included.
    writeWhole(dir.file("clash.kgs"), scalingFile(1, includeBlock(dir.file("leaf.kgs"), -1)));
    // The leaf's body 2 is placed after the highest id here, 1, and so becomes 1 + 2 = 3.
    KaGraphicScaling clash;
    clash.readFile(dir.file("clash.kgs").c_str(), true);
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_TRUE(clash.hasBodyScaling(3)); // offset -1: after the highest id, 1
    // Body 2 of the leaf plus the offset 1 meets the file's own body 3.
    writeWhole(dir.file("twice.kgs"), scalingFile(3, includeBlock(dir.file("leaf.kgs"), 1)));
    KaGraphicScaling twice;
    twice.readFile(dir.file("twice.kgs").c_str(), true);
    EXPECT_EQ(takeJoinedMessages(), "Unable to read \"" + dir.file("twice.kgs") +
                                        "\". | Unable to include sub-scaling. | "
                                        "Combining would result in two scalings for body 3");

    // A cycle ends with an error naming the file met again.
    writeWhole(dir.file("a.kgs"), scalingFile(1, includeBlock(dir.file("b.kgs"), 1)));
    writeWhole(dir.file("b.kgs"), scalingFile(1, includeBlock(dir.file("a.kgs"), 1)));
    // The failed read keeps the scaling that was there (top.kgs read without its includes).
    KaGraphicScaling cycle(kept);
    cycle.readFile(dir.file("a.kgs").c_str(), true);
    std::vector<std::string> messages = takeMessages();
    // Stops the test here if the list is short, since front and back of an empty vector are
    // undefined. The outermost context stands first and the cause last.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.back(), "The scaling file \"" + dir.file("a.kgs") + "\" includes itself.");
    EXPECT_EQ(messages.front(), "Unable to read \"" + dir.file("a.kgs") + "\".");
    EXPECT_TRUE(cycle == kept);
    EXPECT_EQ(cycle.includes.count(), 1);

    // So does a chain deeper than any real model needs.
    for (int i = 0; i < 40; ++i)
        writeWhole(dir.file("d" + std::to_string(i) + ".kgs"),
                   scalingFile(1, includeBlock(dir.file("d" + std::to_string(i + 1) + ".kgs"), 1)));
    // The chain is longer than the limit: d0 to d31 are accepted, 32 files, and d32 is refused.
    // The last file names a d40 that does not exist, so a limit raised past the chain's length
    // would give a different error.
    KaGraphicScaling deep;
    deep.readFile(dir.file("d0.kgs").c_str(), true);
    messages = takeMessages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.back(),
              "Includes are nested too deeply at \"" + dir.file("d32.kgs") + "\".");
}

TEST_F(GraphicScaling, CombiningAndMoving) {
    KaGraphicScaling a, b;
    a.addBodyScaling(scaling(2, 0, KtMatrix3(), KtPoint(1, 1, 1), KtPoint()), nullptr);
    a.bodyCount = 1;
    b.addBodyScaling(scaling(1, 0, KtMatrix3(), KtPoint(2, 2, 2), KtPoint()), nullptr);
    b.addBodyScaling(scaling(2, 0, KtMatrix3(), KtPoint(3, 3, 3), KtPoint()), nullptr);
    b.bodyCount = 2;
    KaGraphicScaling c;
    // With -1 the second scaling is shifted by the highest id of the first, 2, so the ids 1 and 2
    // of b become 3 and 4. The body counts are added, 1 + 2 = 3, which is why both were set above.
    c.combine(a, b, -1);
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_TRUE(c.hasBodyScaling(3));
    EXPECT_EQ(c.bodyScaling(4)->scale.x, 3.0f);
    EXPECT_EQ(c.bodyCount, 3);
    // The target is also both sources. Were it cleared before the sources are looked at, two empty
    // scalings would combine without any clash. With offset 0 each id meets itself, and the
    // lowest, 2, is reported.
    c.combine(c, c, 0);
    EXPECT_EQ(takeJoinedMessages(), "Combining would result in two scalings for body 2");

    // Adding a second scaling for a body is an error here, whereas a repeated record in a file
    // replaces the earlier one.
    a.addBodyScaling(scaling(2, 0, KtMatrix3(), KtPoint(), KtPoint()), &KtDefaultMessageList);
    EXPECT_EQ(takeJoinedMessages(), "There is already a body scaling for body 2.");
    // Moving has to change the id stored in the scaling as well as its slot; the two must agree.
    a.moveBodyScaling(2, 7);
    EXPECT_FALSE(a.hasBodyScaling(2));
    EXPECT_EQ(a.bodyScaling(7)->id, 7);
    EXPECT_EQ(a.lastBodyId(), 7);
    a.removeBodyScaling(7);
    // 0 stands for no scalings at all, which fits since body ids start at 1.
    EXPECT_EQ(a.lastBodyId(), 0);
}

TEST_F(GraphicScaling, SavesSafelyAndReportsFailure) {
    ScratchDir dir;
    std::string path = dir.file("saved.kgs");
    KaGraphicScaling g = twoBodies();
    g.writeFile(path.c_str());
    EXPECT_EQ(takeJoinedMessages(), "");
    EXPECT_EQ(readWhole(path), readWhole(testData("TwoBodies.kgs")));
    // Saving must leave nothing else in the directory, such as a temporary file.
    EXPECT_EQ(testsupport::listNames(dir.path()), std::vector<std::string>{"saved.kgs"});

    // A name that would not read back is refused and the old file stays.
    g.addInclude("bad\nname", 0);
    g.writeFile(path.c_str());
    EXPECT_EQ(takeJoinedMessages(),
              "Unable to save \"" + path + "\". | Unable to save \"" + path +
                  "\"; the file was left as it was. | Unable to write \"" + path +
                  "\". | "
                  "The INCLUDE file name \"bad\nname\" cannot be written as one value.");
    EXPECT_EQ(readWhole(path), readWhole(testData("TwoBodies.kgs")));
    EXPECT_EQ(testsupport::listNames(dir.path()), std::vector<std::string>{"saved.kgs"});

    // Just the failure itself is checked for a directory that does not exist, not the wording.
    std::string missing = dir.file("no/such/dir/x.kgs");
    twoBodies().writeFile(missing.c_str());
    EXPECT_TRUE(newestIsError());
    KtDefaultMessageList.clear();
}

TEST_F(GraphicScaling, MatricesSplitIntoAxesAndFactors) {
    // A rotation is kept with scale 1.
    KaBodyScaling r;
    KtMatrix3 turn(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // The quarter turn about z is not symmetric, so it cannot be a scaling along perpendicular
    // axes. It must come back as the rotation itself.
    r.setFromMatrix(turn);
    EXPECT_EQ(r.rotation, turn);
    EXPECT_EQ(r.scale.x, 1.0f);

    // A scaling along turned axes: the transform gives the matrix back.
    const KtMatrix3 cases[] = {
        KtMatrix3(2, 0, 0, 0, 3, 0, 0, 0, 0.5f),
        KtMatrix3(2.5f, 0.5f, 0, 0.5f, 2.5f, 0, 0, 0, 1), // 3 and 2 along the diagonals
        KtMatrix3(1.5f, 0.2f, -0.3f, 0.2f, 2.0f, 0.1f, -0.3f, 0.1f, 0.8f),
    };
    // All three matrices are symmetric, so each splits into perpendicular axes with real factors.
    // For the second, the block 2.5, 0.5 gives 2.5 + 0.5 = 3 and 2.5 - 0.5 = 2. Being symmetric,
    // they do not show whether rows and columns were swapped.
    for (const KtMatrix3& m : cases) {
        KaBodyScaling s;
        s.setFromMatrix(m);
        KtCoordSystem t;
        s.scalingTransform(t);
        // The transform has four values to a row and the matrix three, hence the two index steps.
        // The tolerance allows for float rounding in the split and the product.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(t.m[4 * i + j], m.m[3 * i + j], 1e-4) << i << "," << j;
        EXPECT_NEAR(t.m[15], 1.0f, 1e-6);
    }
    std::ostringstream os;
    os << r;
    // rfind with position 0 can match at the start alone, so this is a prefix test. The id is 0
    // because none was set on r.
    EXPECT_EQ(os.str().rfind(">--- body scaling for body id = 0\n", 0), 0u);
    EXPECT_NE(os.str().find("  child bodies     = [  ]\n<---"), std::string::npos);
}

} // namespace
