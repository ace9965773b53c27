// The scale definition file: golden layouts, read-back, the reader's messages in strict and
// lenient reads, and safe saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "probdata/KhScaleDefData.h"
#include "probdata/tests/KhScaleDefTestUtil.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

typedef std::vector<std::string> Texts;
typedef KhScaleDefData::ScaleFloat SF;

// The first line identifies the kind of file and the second gives its version. Cases that leave
// out or swap whole sections start from this text and not from file().
const char* const kHeader = "Kyn Scale Definition File\nv1.00\n";

// A valid file around the given sections: group A is REAL_COUNT 10 and weight 1 unless the
// caller gives its own `groupA`.
std::string file(const std::string& groupB, const std::string& temps = "",
                 const std::string& groupA = "REAL_COUNT: 10\nDEFAULT_REAL_WEIGHT: 1\n",
                 const std::string& limits = "") {
    // The sections stand in the order the reader expects. LIMIT_ADJUSTMENTS, GLOBAL_CONSTRAINTS
    // and TEMPS are written even when they are empty, because a file without one of them is
    // refused. A text passed in must end with a line break, since the closing brace follows it
    // directly.
    return std::string(kHeader) + groupA + "LIMIT_ADJUSTMENTS {\n" + limits + "}\n" + groupB +
           "GLOBAL_CONSTRAINTS {\n}\nTEMPS {\n" + temps + "}\n";
}

class ScaleDefFileTest : public ::testing::Test {
protected:
    // Many tests compare the complete message list, so a message left from an earlier test would
    // make them fail.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // The expectations below rest on this sample: ten real markers, variable 1 described as "hip
    // tx" and variable 3 as "knee", and the bodies pelvis, thigh and shank. Names such as "ankle",
    // "foot" and "hand" serve as unknown ones, so adding them to the sample would break the
    // mismatch cases.
    KhProbDefData probDef = sampleProbDef();
};

// Each golden file makes the round trip twice, once as text in memory and once through a saved
// file. The read is strict and must leave no message, so a golden file may not contain anything
// that draws even a warning.
TEST_F(ScaleDefFileTest, GoldenFilesReadCleanlyAndWriteBackByteForByte) {
    for (const char* name : {"full.sdf", "empty.sdf"}) {
        SCOPED_TRACE(name);
        KhScaleDefData def;
        EXPECT_TRUE(def.readFile(probDef, testData(name).c_str(), false));
        EXPECT_EQ(takeMessages(), Texts());
        EXPECT_EQ(writeText(def, probDef), readWhole(testData(name)));

        ScratchDir dir;
        std::string out = dir.file(name);
        EXPECT_TRUE(def.writeFile(out.c_str(), probDef));
        EXPECT_EQ(readWhole(out), readWhole(testData(name)));
        KhScaleDefData back;
        EXPECT_TRUE(back.readFile(probDef, out.c_str(), false));
        // Equal bytes show that the writer is stable. This comparison shows in addition that the
        // saved file yields the same definition.
        EXPECT_TRUE(back == def);
        EXPECT_EQ(takeMessages(), Texts());
    }
}

TEST_F(ScaleDefFileTest, FullFileHoldsWhatItSays) {
    KhScaleDefData def;
    ASSERT_TRUE(def.readFile(probDef, testData("full.sdf").c_str(), false));
    EXPECT_EQ(def.realCount, 10);
    ASSERT_EQ(def.limitOverrides.count(), 3);
    EXPECT_EQ(def.limitOverrides[0].sysVarId, 1);
    // An open side is held as the largest finite float of its sign and not as an infinity. The
    // writer refuses numbers that are not finite, so an infinity here could not be saved again.
    EXPECT_EQ(def.limitOverrides[0].lower, SF(-FLT_MAX));
    // In the file's notation this is [m2 + 0.5], an offset on measured constant 2. The upper limit
    // after it is [m1 1.5], a factor on measured constant 1.
    EXPECT_EQ(def.limitOverrides[1].lower, SF(0, 0.5f, 2));
    EXPECT_EQ(def.limitOverrides[1].upper, SF(1.5f, 0, 1));
    EXPECT_EQ(def.limitOverrides[2].sysVarId, 7); // by number, though the variable is unknown
    EXPECT_EQ(def.limitOverrides[2].upper, SF(FLT_MAX));
    ASSERT_EQ(def.guideOverrides.count(), 2);
    EXPECT_EQ(def.guideOverrides[0].sysVarId, 2);
    EXPECT_EQ(def.guideOverrides[1].sysVarId, 3);
    ASSERT_EQ(def.scalingVars.count(), 3);
    EXPECT_EQ(def.scalingVars[2].name, "arm span");
    // A variable without a description holds a null string. An empty description is a different
    // thing and is written as a pair of quotes.
    EXPECT_TRUE(def.scalingVars[1].description.isNull());
    ASSERT_EQ(def.poses.count(), 2);
    const KhScaleDefData::PositionConst_t& pc = def.poses[0]->positionConstraints[0];
    EXPECT_EQ(pc.parentName, "pelvis");
    // A code of -3 stands for three parts, the constant and two terms, which is why the list of
    // terms holds two.
    EXPECT_EQ(pc.mappings[5].code, -3);
    EXPECT_EQ(pc.mappings[5].terms.count(), 2);
    ASSERT_EQ(def.bodyScalings.count(), 2);
    EXPECT_EQ(def.bodyScalings[1].thirdAxis.y, 1.0f);
    ASSERT_EQ(def.temps.count(), 2);
    EXPECT_EQ(def.temps[1].relativeBodyName, "thigh");
    EXPECT_EQ(def.temps[1].bodyName, "shank");
    EXPECT_EQ(def.temps[0].relativeBodyName, "pelvis");
}

// The untouched definition gives the smallest valid file. Reading it back must give an empty
// definition again, so no default of the reader may count as content.
TEST_F(ScaleDefFileTest, EmptyDefinitionWritesTheEmptyLayoutAndReadsBackEmpty) {
    KhScaleDefData def;
    EXPECT_EQ(writeText(def, probDef), readWhole(testData("empty.sdf")));
    KhScaleDefData back;
    EXPECT_TRUE(readText(back, writeText(def, probDef), probDef));
    EXPECT_TRUE(back.isEmpty());
}

// Files that the reader refuses, with the messages it leaves (newest first).
TEST_F(ScaleDefFileTest, MalformedFilesGetTheirMessages) {
    // A fault in the two header lines leaves this message on top of its own cause. Once the header
    // has been accepted, a fault is reported without it.
    const std::string noDef = "File does not contain a scale definition.";
    // The beginning of a body scaling up to its first axis, (1, 0, 0). A case appends the second
    // axis and the mappings and closes the block, so that its fault lies in what it adds.
    const std::string body = "BODY_SCALINGS {\n  thigh\n    1 0 0\n";
    // Each row holds a single fault, so its message can be tied to one cause. Some rows come in
    // pairs: a repeated id right after its first use, and one after ids out of order, such as 3,
    // 1, knee. The second kind fails if the duplicate test just looks at the entry before or
    // relies on rising ids.
    struct Case {
        const char* name;
        std::string text;
        // The full list is compared, so a message too many fails the case as much as a missing
        // one. Where there are two, the newer gives the section and the older the cause.
        Texts messages;
    } cases[] = {
        {"empty input", "", {noDef, "Error reading file."}},
        {"wrong magic",
         "Kyn Problem Definition File\nv1.00\n",
         {noDef, "Invalid datafile header id."}},
        {"long first line", std::string(81, 'K') + "\n", {noDef, "Error reading file."}},
        {"no version",
         "Kyn Scale Definition File\nv\n",
         {noDef, "Unable to read datafile version number."}},
        {"version 2",
         "Kyn Scale Definition File\nv2.00\n",
         {noDef, "Unsupported datafile version 2.00.  Application uses version 1.00."}},
        {"no limit adjustments",
         std::string(kHeader) + "REAL_COUNT: 1\n",
         {"Missing LIMIT_ADJUSTMENTS section."}},
        {"unexpected tag",
         std::string(kHeader) + "REAL_COUNT: 1\nSCALE: 2\n",
         {"Unexpected tag 'SCALE' specified."}},
        {"tag syntax",
         std::string(kHeader) + "REAL_COUNT 1\n",
         {"No ':' or '{' following tag 'REAL_COUNT 1'."}},
        {"no real count", file("", "", "DEFAULT_REAL_WEIGHT: 1\n"), {"No 'REAL_COUNT' specified."}},
        {"no weight", file("", "", "REAL_COUNT: 1\n"), {"No 'DEFAULT_REAL_WEIGHT' specified."}},
        {"bad real count",
         file("", "", "REAL_COUNT: x\nDEFAULT_REAL_WEIGHT: 1\n"),
         {"Error reading real count."}},
        {"weight beyond float",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1e39\n"),
         {"Error reading real weight."}},
        {"real override id",
         file("", "", "REAL_COUNT: 2\nDEFAULT_REAL_WEIGHT: 1\nREAL_WEIGHT_OVERRIDES {\n  3 1\n}\n"),
         {"Invalid real marker id (3) specified for weight override."}},
        {"real override weight",
         file("", "", "REAL_COUNT: 2\nDEFAULT_REAL_WEIGHT: 1\nREAL_WEIGHT_OVERRIDES {\n  2\n}\n"),
         {"Error reading real override weight."}},
        {"artificial id",
         file("", "",
              "REAL_COUNT: 2\nDEFAULT_REAL_WEIGHT: 1\nARTIFICIAL_PAIR_WEIGHT_OVERRIDES {\n  3 2 "
              "1\n}\n"),
         {"Invalid artificial marker id (2) specified for weight override."}},
        {"no global constraints",
         std::string(kHeader) + "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS {\n}\n",
         {"Expecting GLOBAL_CONSTRAINTS in scale definition file, but found end of file."}},
        {"other tag for global constraints",
         std::string(kHeader) +
             "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS {\n}\nTEMPS {\n}\n",
         {"Expecting GLOBAL_CONSTRAINTS in scale definition file, but found TEMPS."}},
        {"no temps",
         std::string(kHeader) + "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS "
                                "{\n}\nGLOBAL_CONSTRAINTS {\n}\n",
         {"Expecting TEMPS in scale definition file, but found end of file."}},
        {"other tag for temps",
         std::string(kHeader) + "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS "
                                "{\n}\nGLOBAL_CONSTRAINTS {\n}\nPOSE {\n}\n",
         {"Expecting TEMPS in scale definition file, but found POSE."}},
        {"unclosed temps",
         std::string(kHeader) + "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS "
                                "{\n}\nGLOBAL_CONSTRAINTS {\n}\nTEMPS {\n",
         {"Error reading 'TEMPS' section.", "Hit end of file without reading '}' for tag TEMPS"}},
        {"infinite temp",
         file("", "  11 * 0 0 pelvis 1\n"),
         {"Cannot specify an infinite value for temp position x."}},
        {"measured constant 0",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 [m0 1] 2\n"),
         {"Invalid measured constant 0."}},
        {"measured constant name",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 [q2 1] 2\n"),
         {"Invalid measured constant name."}},
        {"measured constant bracket",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 [m2 1 2\n"),
         {"No ']' after measured constant specification."}},
        {"measured constant factor",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 [m2 ]\n"),
         {"Error reading measured constant scale factor."}},
        {"unknown variable",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  \"ankle\" 0 1\n"),
         {"Variable 'ankle' is not in the problem definition."}},
        {"open quote",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  \"hip tx 0 1\n"),
         {"Hit end of line in string reading variable"}},
        {"duplicate limit",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 0 1\n  \"hip tx\" 0 2\n"),
         {"There are multiple limit adjustments for variable 1 (hip tx)."}},
        {"duplicate limit after ids out of order",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  3 0 1\n  1 0 1\n  knee 0 2\n"),
         {"There are multiple limit adjustments for variable 3 (knee)."}},
        {"missing upper limit",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 0\n"),
         {"Error reading upper limit."}},
        {"duplicate scaling variable",
         file("SCALING_VARIABLES {\n  a 0 1\n}\nSCALING_VARIABLES {\n  a 0 1\n}\n"),
         {"Duplicate scaling variable name: 'a'\n"}},
        {"scaling variable limit",
         file("SCALING_VARIABLES {\n  a 0 1\n  b x\n}\n"),
         {"Error reading scaling variable lower limit."}},
        {"description at the end of the text",
         file("SCALING_VARIABLES: a 0 1\n"),
         {"Error reading description for scaling variable a."}},
        {"unknown scaling variable name",
         file(body + "    0 1 0\n    3 0 0\n}\n"),
         {"Unable to read BODY_SCALINGS.",
          "Invalid scaling variable '3' used for first scale variable for body thigh (#1)."}},
        {"term variable out of range",
         file("SCALING_VARIABLES {\n  a 0 1\n}\n" + body +
              "    0 1 0\n    -2 1 -4 1\n    0\n    0\n}\n"),
         {"Unable to read BODY_SCALINGS.",
          "Invalid scaling variable (-4) used for first scale variable for body thigh (#1)."}},
        {"zero first axis",
         file("BODY_SCALINGS {\n  thigh\n    0 0 0\n    0 1 0\n    0\n    0\n    0\n}\n"),
         {"Unable to read BODY_SCALINGS.", "Invalid first scaling axis  for body thigh (#1)"}},
        {"zero second axis",
         file(body + "    0 0 0\n    0\n    0\n    0\n}\n"),
         {"Unable to read BODY_SCALINGS.", "Invalid second scaling axis for body thigh (#1)"}},
        {"parallel axes",
         file(body + "    2 0 0\n    0\n    0\n    0\n}\n"),
         {"Unable to read BODY_SCALINGS.",
          "First and second scaling axes are parallel for body thigh (#1)"}},
        {"pose without name",
         file("POSE {\n}\n"),
         {"Unable to read POSE #1.", "A pose was specified with no name.\n"}},
        {"unknown pose tag",
         file("POSE {\n  NAME: a\n}\nPOSE {\n  NAME: b\n  COLOR: red\n}\n"),
         {"Unable to read POSE #2.", "Unknown tag 'COLOR' in pose section."}},
        {"constraint without body",
         file("POSITION_CONSTRAINT {\n  WEIGHT: 2\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.",
          "A POSITION_CONSTRAINT was specified with no BODY."}},
        {"constraint weight",
         file("POSITION_CONSTRAINT {\n  BODY: thigh\n  WEIGHT: heavy\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.", "Unable to read WEIGHT.",
          "Error reading WEIGHT."}},
        {"transform id",
         file("POSITION_CONSTRAINT {\n  BODY: thigh\n  TRANSFORM_ORDER: 1 2 3 4 5 7\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.", "Invalid transform id in TRANSFORM_ORDER"}},
        {"short transform order",
         file("POSITION_CONSTRAINT {\n  BODY: thigh\n  TRANSFORM_ORDER: 1 2 3\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.", "Error reading TRANSFORM_ORDER."}},
        {"rotation axis",
         file("POSITION_CONSTRAINT {\n  BODY: thigh\n  BASE_ROTATION: 0 0 0 Z W X\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.",
          "Invalid axis (W) in rotation order for BASE_ROTATION.\n"}},
        {"rotation order",
         file("POSITION_CONSTRAINT {\n  BODY: thigh\n  BASE_ROTATION: 0 0 0 Z\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.",
          "Error reading rotation order for BASE_ROTATION."}},
        {"mapping",
         file("POSITION_CONSTRAINT {\n  BODY: thigh\n  MAPPING {\n    0\n    -1\n  }\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.", "Unable to read MAPPING.",
          "Error reading Y Translation."}},
        {"constraint tag",
         file("POSITION_CONSTRAINT {\n  BODY: thigh\n  SPIN: 1\n}\n"),
         {"Unable to read POSITION_CONSTRAINT.", "Unknown tag 'SPIN' in POINT_CONSTRAINT."}},
        {"guide without value",
         file("SYS_VAR_GUIDE_OVERRIDE {\n  SYS_VAR: 1\n  WEIGHT: 1\n}\n"),
         {"No value specified"}},
        {"guide without weight",
         file("SYS_VAR_GUIDE_OVERRIDE {\n  SYS_VAR: 1\n  VALUE: 1\n}\n"),
         {"No weight specified."}},
        {"guide variable",
         file("SYS_VAR_GUIDE_OVERRIDE {\n  SYS_VAR: \"ankle\"\n}\n"),
         {"Variable 'ankle' is not in the problem definition."}},
        {"duplicate temp",
         file("", "  11 0 0 0 pelvis 1\n  11 0 0 0 pelvis 1\n"),
         {"Multiple temp markers with id 11"}},
        {"duplicate temp after ids out of order",
         file("", "  11 0 0 0 pelvis 1\n  13 0 0 0 pelvis 1\n  12 0 0 0 pelvis 1\n"
                  "  13 0 0 0 pelvis 1\n"),
         {"Multiple temp markers with id 13"}},
        {"temp weight", file("", "  11 0 0 0 pelvis\n"), {"Error reading temp weight."}},
        {"global constraint vector",
         std::string(kHeader) + "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS "
                                "{\n}\nGLOBAL_CONSTRAINTS {\n  pelvis 0 0 1 0 0\n}\nTEMPS {\n}\n",
         {"Error reading constraint global vect."}},
        {"too many reals",
         file("", "", "REAL_COUNT: 12\nDEFAULT_REAL_WEIGHT: 1\n"),
         {"The SCALE_REAL_COUNT (12) is greater than the number of reals in the problem definition "
          "(10).\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KhScaleDefData def;
        // Without its last argument readText reads strictly. The row with too many reals depends
        // on that, because a lenient read accepts such a file with a warning.
        EXPECT_FALSE(readText(def, c.text, probDef));
        EXPECT_EQ(takeMessages(), c.messages);
    }
}

// Numbers are taken as a stream extraction of a double takes them: a sign, digits with one
// point, an exponent with digits, up to the first character that cannot go on the number;
// the weight's value ends its line, so every case also ends its text with a number.
TEST_F(ScaleDefFileTest, NumbersReadAsAStreamExtractionReadsThem) {
    const Texts refused = {"Error reading real weight."};
    // The rows lie on both sides of each border. "7,5" stops at the comma and gives 7, "0x10"
    // stops at the x and gives 0, and "1.5.5" stops at the second point. "1e" fails, because an
    // exponent that has begun must have digits.
    struct Case {
        const char* text; // the default real weight
        // The value must fit a float and not just a double. 3.4e38 fits, 3.5e38 lies above the
        // largest float and is refused, and 1.8e308 is too large even for a double. A value that
        // is too small is no error: 4e-320 becomes 0.
        float weight;     // what it reads as, when it reads
        bool reads;
    } cases[] = {
        {"+2.5", 2.5f, true},    {".5", 0.5f, true},       {"5.", 5.0f, true},
        {"-.5e1", -5.0f, true},  {"2.5e+1x", 25.0f, true}, {"7,5", 7.0f, true},
        {"1e-3e4", 1e-3f, true}, {"1.5.5", 1.5f, true},    {"00012", 12.0f, true},
        {"0x10", 0.0f, true},    {"4e-320", 0.0f, true},   {"3.4e38", 3.4e38f, true},
        {"1e", 0, false},        {"1e+", 0, false},        {"+", 0, false},
        {".", 0, false},         {"-e5", 0, false},        {"++1", 0, false},
        {"e5", 0, false},        {"1.8e308", 0, false},    {"-", 0, false},
        {"3.5e38", 0, false},    {"inf", 0, false},        {"nan", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KhScaleDefData def;
        // The number under test is the value of a tag on its own line. What follows the part that
        // was taken, such as the "x" of "2.5e+1x", is left unread without a message.
        const std::string text =
            file("", "", std::string("REAL_COUNT: 10\nDEFAULT_REAL_WEIGHT: ") + c.text + "\n");
        EXPECT_EQ(c.reads, readText(def, text, probDef));
        EXPECT_EQ(takeMessages(), c.reads ? Texts() : refused);
        if (c.reads) {
            // Compared exactly, so the reader has to arrive at the same float as the compiler does
            // for the literal.
            EXPECT_EQ(c.weight, def.defaultRealWeight);
        }
    }
}

// Whole numbers are taken as a stream extraction takes them: a sign, then every digit up to
// the first other character; a number beyond int range fails with its digits taken.
TEST_F(ScaleDefFileTest, WholeNumbersReadAsAStreamExtractionReadsThem) {
    const Texts refused = {"Error reading real count."};
    // The borders are those of a 32-bit int: 2147483648 is one above the highest value and
    // -2147483649 one below the lowest. "5.9" gives 5 because the point ends a whole number, and
    // "-0" gives 0 without the warning that a negative count draws.
    struct Case {
        const char* text; // the real count
        int count;        // what it reads as, when it reads
        bool reads;
    } cases[] = {
        {"+5", 5, true},           {"007", 7, true},         {"5x", 5, true},
        {"5.9", 5, true},          {"-0", 0, true},          {"0x5", 0, true},
        {"99999999999", 0, false}, {"2147483648", 0, false}, {"-2147483649", 0, false},
        {"-", 0, false},           {"+", 0, false},          {"x", 0, false},
        {"--1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KhScaleDefData def;
        const std::string text =
            file("", "", std::string("REAL_COUNT: ") + c.text + "\nDEFAULT_REAL_WEIGHT: 1\n");
        EXPECT_EQ(c.reads, readText(def, text, probDef));
        // The refusal gives one message and nothing after it, so a number that is out of range
        // must not lead to a second complaint about its remaining digits.
        EXPECT_EQ(takeMessages(), c.reads ? Texts() : refused);
        if (c.reads) {
            EXPECT_EQ(c.count, def.realCount);
        }
    }

    // A lenient read goes on after the digits of a number it could not take: here the lower
    // limit is the next line's first number and the rest of that line is skipped.
    KhScaleDefData def;
    EXPECT_TRUE(readText(
        def, file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  99999999999 0\n  2 0 1\n"),
        probDef, true));
    // The second line would be valid alone, but it is used up while the reader recovers from the
    // first. Hence there is no entry at all, and still just one message.
    EXPECT_EQ(def.limitOverrides.count(), 0);
    EXPECT_EQ(takeMessages(), Texts({"Error reading variable."}));
}

// Inside a block the reader sees the text the block reader gives: carriage returns and zero
// bytes dropped wherever they stand, also inside a quoted name, indentation and comment lines
// gone, a comment after a nested block's closing brace gone.
TEST_F(ScaleDefFileTest, BlocksReadAsTheBlockReaderGivesThem) {
    struct Case {
        const char* name;
        // The text with zero bytes is built with its length, 17, because a plain literal would end
        // at the first zero.
        std::string limits; // the lines of LIMIT_ADJUSTMENTS
        std::string groupB;
    } cases[] = {
        {"carriage returns", "\r  \"hip\r tx\" \r0 1\r\r\n", ""},
        {"zero bytes", std::string("  \"hip\0 tx\" 0\0 1\n", 17), ""},
        {"comment lines", "  # \"knee\" 0 1\n  \"hip tx\"  # \"knee\"\n# x\n    0 1\n", ""},
        {"nested closing comment", "  \"hip tx\" 0 1\n",
         "POSE {\n  NAME: p\n  LIMIT_ADJUSTMENTS {\n    1 0 1\n  } # end\n} # end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KhScaleDefData def;
        // The text goes to read as a plain stream, and so the zero bytes get as far as the block
        // reader. In a file opened by readFile a zero byte is a fault of the stream, which a later
        // test covers.
        std::istringstream in(
            file(c.groupB, "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", c.limits));
        EXPECT_TRUE(def.read(in, probDef, false));
        EXPECT_EQ(takeMessages(), Texts());
        ASSERT_EQ(def.limitOverrides.count(), 1);
        // Variable 1 shows that the name came out as "hip tx" in each case, after the carriage
        // return or the zero byte inside its quotes was dropped. In the row with comment lines,
        // the commented "knee" must not be taken for the name.
        EXPECT_EQ(def.limitOverrides[0].sysVarId, 1);
        EXPECT_EQ(def.limitOverrides[0].lower.value, 0.0f);
        EXPECT_EQ(def.limitOverrides[0].upper.value, 1.0f);
        // The pose has a block inside a block with a comment after each closing brace. If the
        // inner comment stayed in the text, it would be read as part of the pose's content.
        if (!c.groupB.empty()) {
            ASSERT_EQ(def.poses.count(), 1);
            EXPECT_EQ(def.poses[0]->limitOverrides.count(), 1);
        }
    }
}

// A line outside the blocks is capped, a comment line as much as a block's opening line; the
// lines inside a block are not.
TEST_F(ScaleDefFileTest, LongLinesAreRefusedOutsideBlocksAndTakenInsideThem) {
    // The cap is 16777216 characters, which is 16 << 20. With 17 << 20 blanks the line is over it
    // whatever else it holds.
    const std::string longText(size_t(17) << 20, ' ');
    struct Case {
        const char* name;
        // The first row puts its comment line between the header and the sections, which is why
        // file("") is used there without its first lines. The last row has the same long comment
        // inside LIMIT_ADJUSTMENTS, where it must be accepted.
        std::string text;
        // The message quotes the first 40 characters of the line. That makes 37 blanks after the
        // three characters "# x", and 23 after the 17 of LIMIT_ADJUSTMENTS.
        std::string message; // empty when the file reads
    } cases[] = {
        {"comment line",
         std::string(kHeader) + "# x" + longText + "\n" + file("").substr(std::strlen(kHeader)),
         "Line longer than 16777216 characters: '# x" + std::string(37, ' ') + "...'."},
        {"block opening line",
         std::string(kHeader) + "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS" +
             longText + "{\n}\nGLOBAL_CONSTRAINTS {\n}\nTEMPS {\n}\n",
         "Line longer than 16777216 characters: 'LIMIT_ADJUSTMENTS" + std::string(23, ' ') +
             "...'."},
        {"comment inside a block",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n",
              "  # x" + longText + "\n  1 0 1\n"),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KhScaleDefData def;
        EXPECT_EQ(c.message.empty(), readText(def, c.text, probDef));
        EXPECT_EQ(takeMessages(), c.message.empty() ? Texts() : Texts({c.message}));
        if (c.message.empty()) {
            // The entry after the long comment has been read, so the comment was skipped and did
            // not end the block.
            EXPECT_EQ(def.limitOverrides.count(), 1);
        }
    }
}

// Mismatches with the problem definition: errors in a strict read, warnings in a lenient one,
// which keeps what the table says.
TEST_F(ScaleDefFileTest, LenientReadTurnsMismatchesIntoWarnings) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
        // Tells what the lenient read has to leave in the definition. The lambdas capture nothing,
        // which lets them convert to this plain function pointer.
        bool (*kept)(const KhScaleDefData&);
    } cases[] = {
        {"real count", file("", "", "REAL_COUNT: 12\nDEFAULT_REAL_WEIGHT: 1\n"),
         "The SCALE_REAL_COUNT (12) is greater than the number of reals in the problem definition "
         "(10).\n",
         [](const KhScaleDefData& d) { return d.realCount == 12; }},
        {"unknown limit variable",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n",
              "  \"ankle\" 0 1 # skipped\n  2 0 1\n"),
         "Variable 'ankle' is not in the problem definition.",
         [](const KhScaleDefData& d) {
             // A limit for an unknown name has no variable number to be stored under, so this
             // entry is dropped with the rest of its line, and the next one is read as usual. The
             // other mismatches keep their entry.
             return d.limitOverrides.count() == 1 && d.limitOverrides[0].sysVarId == 2;
         }},
        {"duplicate limit",
         file("", "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 0 1\n  \"hip tx\" 0 2\n"),
         "There are multiple limit adjustments for variable 1 (hip tx).",
         [](const KhScaleDefData& d) { return d.limitOverrides.count() == 2; }},
        {"global constraint body",
         std::string(kHeader) + "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS "
                                "{\n}\nGLOBAL_CONSTRAINTS {\n  foot 0 0 1 0 0 1\n}\nTEMPS {\n}\n",
         "A global constraint was specified for body foot, but this body is not in the problem "
         "definition.",
         [](const KhScaleDefData& d) { return d.globalConstraints.count() == 1; }},
        {"temp body", file("", "  11 0 0 0 pelvis/foot 1\n"),
         "Temp 11 is attached to body foot, which is not in the problem definition.",
         [](const KhScaleDefData& d) {
             // In "pelvis/foot" the part before the slash is the relative body and the part after
             // it the body the temp is attached to.
             return d.temps.count() == 1 && d.temps[0].bodyName == "foot";
         }},
        {"temp relative body", file("", "  11 0 0 0 hand/pelvis 1\n"),
         "Temp 11 is relative to body hand, which is not in the problem definition.",
         [](const KhScaleDefData& d) {
             return d.temps.count() == 1 && d.temps[0].relativeBodyName == "hand";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The strict and the lenient read get an object each, so what the first one left cannot
        // make the second one pass.
        KhScaleDefData strict;
        EXPECT_FALSE(readText(strict, c.text, probDef, false));
        EXPECT_EQ(newestText(), c.message);
        EXPECT_TRUE(newestIsError());
        // Both reads give the same text and differ in its severity. Without this clearing, the
        // strict error could be taken for the warning expected next.
        KtDefaultMessageList.clear();

        KhScaleDefData lenient;
        EXPECT_TRUE(readText(lenient, c.text, probDef, true));
        // An assertion that ends the test, because the checks after it look into this message and
        // need it to exist.
        ASSERT_TRUE(KtDefaultMessageList.first());
        EXPECT_EQ(newestText(), c.message);
        EXPECT_TRUE(KtDefaultMessageList.first()->isWarning());
        EXPECT_TRUE(c.kept(lenient));
        KtDefaultMessageList.clear();
    }
}

// Warnings that every read gives, strict or not, and what they leave.
TEST_F(ScaleDefFileTest, WarningsThatDropOrAdjustEntries) {
    KhScaleDefData def;
    // The text holds four entries that draw a warning: a scaled body, a constrained body and a
    // constraint's parent that are unknown, and a negative count. The thigh constraint goes as
    // well, although its own body exists, because its parent "hip" does not.
    std::string text =
        file("BODY_SCALINGS {\n  foot\n    1 0 0\n    0 1 0\n    0\n    0\n    0\n}\n"
             "POSITION_CONSTRAINT {\n  BODY: foot\n}\n"
             "POSITION_CONSTRAINT {\n  BODY: thigh\n  PARENT: hip\n}\n",
             "", "REAL_COUNT: -3\nDEFAULT_REAL_WEIGHT: 1\n");
    // The read is strict and still succeeds. An unknown body in a scaling or in a position
    // constraint costs just that entry, whereas one in a global constraint or a temp makes a
    // strict read fail.
    EXPECT_TRUE(readText(def, text, probDef));
    EXPECT_EQ(def.realCount, 0);
    EXPECT_EQ(def.bodyScalings.count(), 0);
    EXPECT_EQ(def.positionConstraints.count(), 0);
    // The newest message comes first, so the list runs backwards through the file, from the last
    // constraint up to the count.
    EXPECT_EQ(takeMessages(),
              Texts({"Body 'thigh' is constrained to parent body hip, which is not in the problem "
                     "definition.  This constraint will be ignored.",
                     "Body 'foot' has a POSITION_CONSTRAINT in the scaling definition, but that "
                     "body is not in the problem definition.  This constraint will be ignored.",
                     "Body 'foot' is being scaled by the scaling definition, but it is not in the "
                     "problem definition.  This body will be ignored.",
                     "'REAL_COUNT' was less than zero.  Value is now set to zero."}));
}

// Records that repeat the text of the one before in some places and differ from it in others
// (by the character after a number, by a blank, by a form the common reading does not take, after
// a dropped record): each must read in the section as it reads alone.
TEST_F(ScaleDefFileTest, EachBodyScalingReadsAsItReadsAlone) {
    // The order of the records matters, since each one is there for its likeness to its
    // neighbours. The 0.55 of the third begins with the text of the 0.5 before it and must still
    // read as 0.55. The record for "foot" is dropped, and the one after it repeats its text under
    // a known body.
    const char* const records[] = {
        "  pelvis\n    1 0 0\n    0 1 0\n    s1\n    -1 0.5\n    -3 0 s1 1.5 s2 [m1 2]\n",
        "  thigh\n    1 0 0\n    0 1 0\n    s2\n    -1 0.5\n    -3 0 s1 1.5 s2 [m1 2]\n",
        "  shank\n    1 0 0\n    0 1 0\n    s2\n    -1 0.55\n    -3 0 s1 1.5 s2 [m1 2]\n",
        "  thigh\n    1 0 0\n    0 1 0\n    s2\n    -1 0.5\n    -3 0 s1 1.5 s2 [m1 2]\n",
        "  shank\n    1 0 0\n    0 1 0\n    s2\n    -1 0.50\n    -3 0 s1 1.5 s2 [m1 2]\n",
        "  pelvis\n    1 0 0\n    0 1 0\n    s2\n    -1 0.5\n    -3 0 s1 1.5 s2 [m1 2] \n",
        "  pelvis\n    1 0 0\n    0 1 0\n    s2\n    -1 0.5\n    -3 0 s1 1.5 s2 [m1 2]# c\n",
        "  foot\n    0 1 0\n    1 0 0\n    s1\n    -1 0.25\n    -2 0 s2 [m1 + 2]\n",
        "  thigh\n    0 1 0\n    1 0 0\n    s1\n    -1 0.25\n    -2 0 s2 [m1 + 2]\n",
        "  shank\n    0 1 0\n    1 0 0.5\n    s3\n    -1 0.25\n    -2 0 s2 [m1 + 2]\n",
        "  pelvis\n    0 1 0\n    1 0 0.5e0\n    s3\n    -1 5e-1\n    -2 0 s2 [m1 + 2]\n",
        "  thigh\n    0 1 0\n    1 0 0.5e0\n    s3\n    -1 5e-1\n    -2 0 s2 [m1 + 2]\n",
        "  shank\n    0 1 0\n    1 0 0.5e0\n    \"s3\"\n    -1 5e-1\n    -2 0 s2 [m1 + 2]\n",
        "  pelvis\n    0 1 0\n    1 0 0.5e0\n    s3\n    -1 5e-1\n    -2 0 s2 [ m1 + 2]\n",
        "  thigh\n    0 1 0\n    1 0 0.5e0\n    s3\n    -1 5e-1\n    -2 0 s2 [ m1 + 2]\n",
        "  \"shank\" # quoted\n    3 0 4\n    0 2 0\n    0\n    -1 [m2 1]\n    -1 1\n",
        "  \"shank\"\n    3 0 4\n    0 2 0\n    0\n    -1 [m2 1]\n    -1 1\n",
        "  pelvis\n    3 0 4\n    0 2 0\n    0\n    -1 [m2 1]\n    -1 1\n",
        "  thigh\n    1 0 0\n    0 1 0\n    s1\n    -6 0 s1 1 s2 1 s3 1 s1 2 s2 2\n    0\n",
        "  shank\n    1 0 0\n    0 1 0\n    s1\n    -6 0 s1 1 s2 1 s3 1 s1 2 s2 2\n    0\n",
        // References that do not come in turn for a while, and then do again.
        "  thigh\n    1 0 0\n    0 1 0\n    s3\n    -2 0 s3 1\n    s1\n",
        "  shank\n    1 0 0\n    0 1 0\n    s1\n    -2 0 s1 1\n    s3\n",
        "  pelvis\n    1 0 0\n    0 1 0\n    s3\n    -2 0 s3 1\n    s1\n",
        "  thigh\n    1 0 0\n    0 1 0\n    s1\n    -2 0 s1 1\n    s3\n",
        "  shank\n    1 0 0\n    0 1 0\n    s3\n    -2 0 s3 1\n    s1\n",
        "  pelvis\n    1 0 0\n    0 1 0\n    s1\n    -2 0 s1 1\n    s1\n",
        "  thigh\n    1 0 0\n    0 1 0\n    s2\n    -2 0 s2 1\n    s2\n",
        "  shank\n    1 0 0\n    0 1 0\n    s3\n    -2 0 s3 1\n    s3\n",
        "  pelvis\n    1 0 0\n    0 1 0\n    s3\n    -2 0 s3 2\n    s3\n",
        "  thigh\n    1 0 0\n    0 1 0\n    s1\n    -2 0 s2 2\n    s2\n",
        "  shank\n    1 0 0\n    0 1 0\n    s2\n    -2 0 s3 2\n    s3\n",
    };
    // The records name s1, s2 and s3, so these must be declared ahead of the scalings. They are
    // the same for the joint read and the single ones, which keeps the variable numbers
    // comparable.
    const std::string vars = "SCALING_VARIABLES {\n  s1 0 1\n  s2 0 1\n  s3 0 1\n}\n";
    // Reads leniently and throws the messages away. The record for "foot" leaves a warning in some
    // reads, and the test is about the values that come out.
    auto read = [this, &vars](const std::string& bodies, KhScaleDefData& def) {
        EXPECT_TRUE(
            readText(def, file(vars + "BODY_SCALINGS {\n" + bodies + "}\n"), probDef, true));
        takeMessages();
    };
    std::string all;
    for (const char* record : records)
        all += record;
    KhScaleDefData together;
    read(all, together);
    // Counts the place in the joint result. It moves on only for a record that was kept, so a
    // dropped one does not shift the comparison of those that follow.
    int kept = 0;
    for (const char* record : records) {
        SCOPED_TRACE(record);
        KhScaleDefData alone;
        read(record, alone);
        // A record that gives nothing when read alone must not appear in the joint read either. If
        // it did, the next comparison or the final count would fail.
        if (alone.bodyScalings.count() == 0)
            continue;
        ASSERT_EQ(alone.bodyScalings.count(), 1);
        // Guards the index used just below, in case the joint read has kept fewer records than the
        // single reads.
        ASSERT_LT(kept, together.bodyScalings.count());
        const KhScaleDefData::BodyParams_t& a = alone.bodyScalings[0];
        const KhScaleDefData::BodyParams_t& t = together.bodyScalings[kept++];
        EXPECT_EQ(testsupport::str(t.bodyName), testsupport::str(a.bodyName));
        // Row 0 holds the axes from the joint read and row 1 those from the single read. They are
        // compared exactly, as both come from the same text.
        const KtPoint* const axes[2][3] = {{&t.firstAxis, &t.secondAxis, &t.thirdAxis},
                                           {&a.firstAxis, &a.secondAxis, &a.thirdAxis}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(axes[0][i]->x, axes[1][i]->x) << "axis " << i;
            EXPECT_EQ(axes[0][i]->y, axes[1][i]->y) << "axis " << i;
            EXPECT_EQ(axes[0][i]->z, axes[1][i]->z) << "axis " << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(t.scalings[i] == a.scalings[i]) << "mapping " << i;
            // The constant is compared apart as well, so the check does not rest on what the
            // equality of mappings takes in.
            EXPECT_EQ(t.scalings[i].constant, a.scalings[i].constant) << "mapping " << i;
        }
    }
    // Catches records that the joint read has kept beyond those accounted for above.
    EXPECT_EQ(kept, together.bodyScalings.count());
}

// The same for the entries of the other sections whose entries repeat each other's numbers.
TEST_F(ScaleDefFileTest, EachEntryOfASectionReadsAsItReadsAlone) {
    struct Case {
        // Names the section that receives the entries. The helper below picks the place in the
        // file by this text, and a name it does not know lands with the weight overrides.
        const char* section;
        std::vector<const char*> entries;
    };
    // Neighbouring entries share the beginning of a number and then part: 0.5 and 0.55, 0.25 and
    // 0.255, 1 and 10, or 1.0 and 1.0e0. Others put a comment or the next word directly behind a
    // number or a closing bracket.
    const Case cases[] = {
        {"LIMIT_ADJUSTMENTS",
         {"  1 -1.5 [m1 + 0.5]\n", "  2 -1.5 [m1 + 0.5]\n", "  3 -1.5 [m1 + 0.55]\n",
          "  knee -1.5 [m1 + 0.5]\n", "  \"hip tx\" -1.5 [m1 + 0.5]# c\n", "  2 -1.5 [m1 + 0.5]5\n",
          "  1 * *\n", "  2 * *\n", "  3 -1 1\n", "  1 -1 1.0\n", "  2 -1 1.0e0\n",
          "  3 -1 1.0e0\n"}},
        {"TEMPS",
         {"  20 1 2 3 pelvis 1\n", "  21 1 2 3 thigh 1\n", "  22 1 2 3.5 shank 1\n",
          "  23 1 2 3.50 pelvis 1\n", "  24 1 2 3.5 thigh/pelvis 2\n",
          "  25 [m1 2] 2 [m2 + 1] shank 1\n", "  26 [m1 2] 2 [m2 + 1]\"shank\" 1\n",
          "  27 [m1 2] 2 [m2 + 1] shank 1\n"}},
        {"REAL_WEIGHT_OVERRIDES",
         {"  1 0.5\n", "  2 0.5\n", "  3 0.55\n", "  4 0.5\n", "  5 0.50\n", "  6 5e-1\n",
          "  7 5e-1\n", "  8 0.5# c\n"}},
        {"ARTIFICIAL_PAIR_WEIGHT_OVERRIDES",
         {"  11 12 0.25\n", "  13 14 0.25\n", "  15 16 0.255\n", "  17 18 0.25\n",
          "  19 20 0.250\n"}},
        {"GLOBAL_CONSTRAINTS",
         {"  pelvis 0 0 1  0 0 1\n", "  thigh 0 0 1  0 0 1\n", "  shank 0 0 1  0 0 10\n",
          "  pelvis 0 0 1  0 0 10\n", "  thigh 0 0 1  0 0 1# c\n", "  shank 0 0 1  0 0 1.0e0\n",
          "  pelvis 0 0 1  0 0 1.0e0\n"}},
    };
    auto read = [this](const char* section, const std::string& entries, KhScaleDefData& def) {
        // The conditional below picks one of these strings itself and not a copy, so the
        // assignment at its end fills the one that belongs to the section. The others stay empty.
        std::string limits, globals, temps, weights;
        (std::strcmp(section, "LIMIT_ADJUSTMENTS") == 0    ? limits
         : std::strcmp(section, "TEMPS") == 0              ? temps
         : std::strcmp(section, "GLOBAL_CONSTRAINTS") == 0 ? globals
                                                           : weights) = entries;
        // The weight sections may be missing from a file, so one is written just when it has
        // entries. The other three sections must be present and are written empty.
        if (!weights.empty())
            weights = std::string(section) + " {\n" + weights + "}\n";
        // Lenient, because the list of limits uses the same variable more than once, which a
        // strict read refuses.
        EXPECT_TRUE(readText(def,
                             std::string(kHeader) + "REAL_COUNT: 10\nDEFAULT_REAL_WEIGHT: 1\n" +
                                 weights + "LIMIT_ADJUSTMENTS {\n" + limits +
                                 "}\nGLOBAL_CONSTRAINTS {\n" + globals + "}\nTEMPS {\n" + temps +
                                 "}\n",
                             probDef, true));
        takeMessages();
    };
    // One entry's values as text, floats by their bits.
    auto values = [](const KhScaleDefData& def, int i) {
        std::ostringstream os;
        auto number = [&os](const SF& n) {
            // Copying the bits keeps every difference between two floats. Decimal text would round
            // to six digits, and a comparison by value would take 0 and -0 for equal.
            uint32_t v, o;
            std::memcpy(&v, &n.value, 4);
            std::memcpy(&o, &n.offset, 4);
            os << ' ' << v << '/' << o << '/' << n.measuredId;
        };
        auto point = [&number](const KtPoint& p) {
            number(SF(p.x));
            number(SF(p.y));
            number(SF(p.z));
        };
        // A read fills the list of a single section, so the first list that reaches index i is the
        // one under test. The chain would not do for a definition with several lists filled.
        if (i < def.realWeightOverrides.count()) {
            os << def.realWeightOverrides[i].markerId;
            number(SF(def.realWeightOverrides[i].weight));
        } else if (i < def.artificialWeightOverrides.count()) {
            const KhScaleDefData::ArtificialWeightOverride_t& o = def.artificialWeightOverrides[i];
            os << o.markerId << ' ' << o.otherMarkerId;
            number(SF(o.weight));
        } else if (i < def.limitOverrides.count()) {
            os << def.limitOverrides[i].sysVarId;
            number(def.limitOverrides[i].lower);
            number(def.limitOverrides[i].upper);
        } else if (i < def.temps.count()) {
            const KhScaleDefData::TempData_t& t = def.temps[i];
            os << t.id << ' ' << testsupport::str(t.bodyName) << ' '
               << testsupport::str(t.relativeBodyName) << ' ' << t.weight;
            number(t.x);
            number(t.y);
            number(t.z);
        } else if (i < def.globalConstraints.count()) {
            os << testsupport::str(def.globalConstraints[i].bodyName);
            point(def.globalConstraints[i].local);
            point(def.globalConstraints[i].global);
        }
        return os.str();
    };
    // The sum over the lists equals the length of the one that is filled, which spares a choice by
    // section.
    auto count = [](const KhScaleDefData& def) {
        return def.realWeightOverrides.count() + def.artificialWeightOverrides.count() +
               def.limitOverrides.count() + def.temps.count() + def.globalConstraints.count();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        std::string all;
        for (const char* entry : c.entries)
            all += entry;
        KhScaleDefData together;
        read(c.section, all, together);
        // Makes sure that no entry was dropped. The comparison below pairs entry i of the table
        // with entry i of the joint result, and a gap would shift those after it.
        ASSERT_EQ(count(together), int(c.entries.size()));
        for (size_t i = 0; i < c.entries.size(); ++i) {
            SCOPED_TRACE(c.entries[i]);
            KhScaleDefData alone;
            read(c.section, c.entries[i], alone);
            ASSERT_EQ(count(alone), 1);
            EXPECT_EQ(values(together, int(i)), values(alone, 0));
        }
    }
}

TEST_F(ScaleDefFileTest, GlobalConstraintMagnitudesAreEvened) {
    KhScaleDefData def;
    std::string text = std::string(kHeader) +
                       "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\nLIMIT_ADJUSTMENTS {\n}\n"
                       "GLOBAL_CONSTRAINTS {\n  pelvis 0 0 2  1 0 0\n  thigh 0 0 0  0 3 0\n}\n"
                       "TEMPS {\n}\n";
    EXPECT_TRUE(readText(def, text, probDef));
    ASSERT_EQ(def.globalConstraints.count(), 2);
    // Both vectors get the geometric mean of their lengths: 2 and 1 give sqrt(2 * 1), about 1.414.
    // Their directions stay as they were.
    EXPECT_FLOAT_EQ(def.globalConstraints[0].local.z, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(def.globalConstraints[0].global.x, std::sqrt(2.0f));
    // A zero vector has no direction: both end as zero vectors, never as NaN.
    EXPECT_EQ(def.globalConstraints[1].local.z, 0.0f);
    EXPECT_EQ(def.globalConstraints[1].global.y, 0.0f);
    // The adjustments are reported, yet the strict read above has succeeded, so these messages do
    // not count as errors.
    EXPECT_EQ(takeMessages().size(), 2u);
}

TEST_F(ScaleDefFileTest, NumbersAndReferencesInTheirWrittenForms) {
    KhScaleDefData def;
    // The text uses blanks inside the brackets, a line break within a measured constant, comments
    // after values and a variable whose name is the digit 3. A line break does not end an entry,
    // so the limit goes on over two lines.
    std::string text =
        file("SCALING_VARIABLES {\n  a 0 1\n  3 0 1\n}\n"
             "BODY_SCALINGS {\n  thigh # comment\n    1 0 0\n    1 1 0\n    -2 [ m 2 + 0.5 ] # c\n"
             "    a 2\n    3\n    0\n}\n",
             "", "REAL_COUNT: 1\nDEFAULT_REAL_WEIGHT: 1\n", "  1 [ m\n 2 + 0.5 ] [m2 1.5]\n");
    ASSERT_TRUE(readText(def, text, probDef)) << newestText();
    EXPECT_EQ(def.limitOverrides[0].lower, SF(0, 0.5f, 2));
    EXPECT_EQ(def.limitOverrides[0].upper, SF(1.5f, 0, 2));
    const KhScaleDefData::BodyParams_t& b = def.bodyScalings[0];
    EXPECT_TRUE(b.firstAxis.x == 1 && b.firstAxis.y == 0 && b.firstAxis.z == 0);
    // The second axis was given as (1, 1, 0). Its part along the first axis is taken away, which
    // leaves (0, 1, 0), and the third axis is perpendicular to both.
    EXPECT_TRUE(b.secondAxis.x == 0 && b.secondAxis.y == 1 && b.secondAxis.z == 0);
    EXPECT_TRUE(b.thirdAxis.x == 0 && b.thirdAxis.y == 0 && b.thirdAxis.z == 1);
    // -2: the constant and one term; the word 3 names the second variable.
    EXPECT_EQ(b.scalings[0].code, -2);
    EXPECT_EQ(b.scalings[0].constant, SF(0, 0.5f, 2));
    EXPECT_EQ(b.scalings[0].terms.count(), 1);
    // The name is looked up before the word could be taken for a number. The variable called "3"
    // is the second one declared, so the code is 2.
    EXPECT_EQ(b.scalings[1].code, 2);
    EXPECT_EQ(b.scalings[2].code, 0);
    std::string written = writeText(def, probDef);
    // Written out, the entry takes the usual form: the variable by its description, one blank
    // between the parts and none inside the brackets.
    EXPECT_NE(written.find("  \"hip tx\" [m2 + 0.5] [m2 1.5]\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    -2 [m2 + 0.5] a 2                 # scaling vars\n    3\n"),
              std::string::npos)
        << written;
}

// Every number is written with six significant digits in the shorter of the fixed and the
// exponent forms, as "%g" writes it.
TEST_F(ScaleDefFileTest, NumbersAreWrittenAsPrintfWritesThem) {
    // The fixed values lie at the borders between the two forms. 1e-4 still has the fixed form and
    // 9.9999e-5 takes the exponent. 999999 has six digits, while 999999.5 rounds up to 1e+06.
    // 0.015625 is 1/64, and 1e-45f is the smallest denormal float.
    std::vector<float> values = {
        0.0f,       -0.0f, 1,          -1,          0.5f,     0.25f,     -1.5f,  0.015625f,
        0.0078125f, 1e-4f, 9.9999e-5f, 0.00015625f, 999999,   999999.5f, 1e6f,   123456.5f,
        12345.67f,  0.1f,  1.0f / 3,   3.4e38f,     -FLT_MAX, FLT_MIN,   1e-45f, 65536.015625f,
        31.984375f};
    // A fixed start value gives the same sequence in each run, so a failure can be repeated. The
    // unsigned arithmetic wraps round by definition.
    uint32_t bits = 12345;
    for (int i = 0; i < 20000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float v = 0;
        if (i % 2 == 0) {
            // The raw bits are taken as a float, which reaches values of all sizes, denormals
            // among them. Infinities and NaNs are left out because the writer refuses them.
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v))
                continue;
        } else {
            // Whole numbers of 64ths (the values with at most six places) of every size.
            v = std::ldexp(float(bits >> (bits % 26)), -int(bits % 7)) * (bits & 1 ? -1 : 1);
        }
        values.push_back(v);
    }
    KhScaleDefData def;
    for (size_t i = 0; i < values.size(); ++i) {
        KhScaleDefData::RealWeightOverride_t o;
        // The position in the list is the marker id less one, so an output line can be matched to
        // its value. The entries are appended directly and may go past the real count.
        o.markerId = int(i) + 1;
        o.weight = values[i];
        def.realWeightOverrides.append(o);
    }
    const std::string text = writeText(def, probDef);
    // The 24 skips the section's opening line with its line break, so the first line read is the
    // first entry.
    std::istringstream lines(text.substr(text.find("REAL_WEIGHT_OVERRIDES {\n") + 24));
    std::string line;
    char expected[64];
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        // The C library's own "%g" is the reference. The float is widened to double first, which
        // changes no value.
        std::snprintf(expected, sizeof expected, "  %d %g", int(i) + 1, double(values[i]));
        // The message is put together only when the comparison fails. It shows the bits, because
        // two different floats can have the same six digits.
        ASSERT_EQ(line, expected) << "bits of the float: " << std::hex << [&] {
            uint32_t b;
            std::memcpy(&b, &values[i], sizeof b);
            return b;
        }();
    }
}

TEST_F(ScaleDefFileTest, VersionLineAcceptsAnyMarkerAndMinorVersion) {
    KhScaleDefData def;
    std::string text = file("");
    // The character before the number is not checked, and any 1.x is accepted, here 1.99. The
    // major number does count: a file with 2.00 is refused in the table above.
    text.replace(text.find("v1.00"), 5, "x1.99");
    EXPECT_TRUE(readText(def, text, probDef));
    EXPECT_EQ(takeMessages(), Texts());
}

TEST_F(ScaleDefFileTest, PositionConstraintWithOnlyABodyTakesTheReaderDefaults) {
    KhScaleDefData def;
    ASSERT_TRUE(readText(def, file("POSITION_CONSTRAINT {\n  BODY: GLOBAL\n}\n"), probDef));
    ASSERT_EQ(def.positionConstraints.count(), 1);
    const KhScaleDefData::PositionConst_t& c = def.positionConstraints[0];
    EXPECT_EQ(c.parentName, "GLOBAL");
    EXPECT_EQ(c.weight, 1.0f);
    // The rotations stand in the order 6, 5, 4 by default, so the default is not simply 1 to 6. A
    // definition file that leaves out TRANSFORM_ORDER depends on it.
    const int order[6] = {1, 2, 3, 6, 5, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.transformOrder[i], order[i]);
    EXPECT_TRUE(c.baseRotation == KtMatrix3());
}

TEST_F(ScaleDefFileTest, RotationReadsInTheGivenAxisOrder) {
    KhScaleDefData def;
    ASSERT_TRUE(readText(def,
                         file("POSITION_CONSTRAINT {\n  BODY: thigh\n"
                              "  BASE_ROTATION: 0.5 0 0.25 Z Y X\n}\n"),
                         probDef));
    KtMatrix3 expected;
    // The letters X, Y and Z stand for axes 1, 2 and 3, so Z Y X is {3, 2, 1}. The three angles go
    // in as the file gives them, without a conversion of units.
    const int zyx[3] = {3, 2, 1};
    KtEulerToMatrix3(expected, KtPoint(0.5f, 0, 0.25f), zyx);
    EXPECT_TRUE(def.positionConstraints[0].baseRotation == expected);
}

TEST_F(ScaleDefFileTest, GuideOverridesAreSortedAndTheFirstOfAVariableWins) {
    KhScaleDefData def;
    std::string guides;
    // Variable 1 comes twice, with the values 1 and 3, and the first is kept. The repeat draws no
    // message even in this strict read, unlike a repeated limit. VALUE stands before SYS_VAR here,
    // so the tags need not come in one fixed order.
    const int ids[4] = {3, 1, 2, 1};
    for (int k = 0; k < 4; ++k)
        guides += "SYS_VAR_GUIDE_OVERRIDE {\n  VALUE: " + std::to_string(k) +
                  "\n  SYS_VAR: " + std::to_string(ids[k]) + "\n  WEIGHT: 1\n}\n";
    ASSERT_TRUE(readText(def, file(guides), probDef));
    EXPECT_EQ(takeMessages(), Texts());
    ASSERT_EQ(def.guideOverrides.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(def.guideOverrides[i].sysVarId, i + 1);
    EXPECT_EQ(def.guideOverrides[0].value, 1.0f);
}

TEST_F(ScaleDefFileTest, EverythingAfterTempsIsIgnored) {
    KhScaleDefData def;
    // The added text has an unclosed block and a tag without its colon. Either would be an error
    // in a part that the reader looks at.
    EXPECT_TRUE(readText(def, file("") + "GARBAGE {\nREAL_COUNT 3\n", probDef));
    EXPECT_EQ(takeMessages(), Texts());
}

TEST_F(ScaleDefFileTest, AReadReplacesEverythingTheDefinitionHeld) {
    KhScaleDefData def;
    ASSERT_TRUE(def.readFile(probDef, testData("full.sdf").c_str(), false));
    KhScaleDefData first = def;
    // A second read into the same object must start from nothing. If entries were added to the old
    // ones, the repeated limits and names would bring messages and the comparison below would
    // fail.
    ASSERT_TRUE(def.readFile(probDef, testData("full.sdf").c_str(), false));
    EXPECT_EQ(takeMessages(), Texts());
    EXPECT_TRUE(def == first);
    ASSERT_TRUE(def.readFile(probDef, testData("empty.sdf").c_str(), false));
    // Shows that lists which the new file leaves empty are emptied too, and do not keep what the
    // full file had put there.
    EXPECT_TRUE(def.isEmpty());
}

TEST_F(ScaleDefFileTest, OnlyMessagesOfTheReadItselfCount) {
    // The success of a read is judged by its own messages. An error already in the list must
    // neither make a good read fail nor be removed by it.
    KtReportError("An error from before.");
    KhScaleDefData def;
    EXPECT_TRUE(def.readFile(probDef, testData("full.sdf").c_str(), false));
    EXPECT_EQ(def.temps.count(), 2);
    EXPECT_EQ(takeMessages(), Texts({"An error from before."}));

    KtReportError("An error from before.");
    EXPECT_FALSE(readText(def, file("", "  x\n"), probDef));
    // The new error goes on top and the old one stays below it, so a caller can still show both.
    EXPECT_EQ(takeMessages(), Texts({"Error reading temp id.", "An error from before."}));
}

TEST_F(ScaleDefFileTest, MissingFileIsReportedWithItsPath) {
    ScratchDir dir;
    std::string path = dir.file("none.sdf");
    KhScaleDefData def;
    EXPECT_FALSE(def.readFile(probDef, path.c_str()));
    EXPECT_TRUE(newestIsError());
    KtDefaultMessageList.clear();

    writeWhole(dir.file("bad.sdf"), "Kyn Scale Definition File\nv1.00\nREAL_COUNT: 1\n");
    EXPECT_FALSE(def.readFile(probDef, dir.file("bad.sdf").c_str()));
    // readFile adds a message with the path on top of the reader's own. The parser's text does not
    // name the file, so this is what tells the user where the fault lies.
    EXPECT_EQ(takeMessages(), Texts({"Unable to read \"" + dir.file("bad.sdf") + "\".",
                                     "Missing LIMIT_ADJUSTMENTS section."}));
}

TEST_F(ScaleDefFileTest, RecognisesScaleDefinitionFiles) {
    ScratchDir dir;
    writeWhole(dir.file("other.txt"), "Kyn Measured File\nv1.00\n");
    EXPECT_TRUE(KhScaleDefData::isScaleDefinitionFile(testData("full.sdf").c_str()));
    EXPECT_FALSE(KhScaleDefData::isScaleDefinitionFile(dir.file("other.txt").c_str()));
    // A file of another kind is an ordinary answer and leaves no message. A file that cannot be
    // opened also gives false, but with a message, and that is how a caller can tell the two
    // apart.
    EXPECT_EQ(takeMessages(), Texts());
    EXPECT_FALSE(KhScaleDefData::isScaleDefinitionFile(dir.file("none").c_str()));
    EXPECT_EQ(takeMessages(), Texts({"Unable to open \"" + dir.file("none") + "\"."}));
}

// ---- Writing what the reader takes back ----

KhScaleDefData::ScaleVar scaleVar(const char* name, const char* description = nullptr) {
    KhScaleDefData::ScaleVar v;
    v.name = name;
    v.description = description;
    // The upper limit keeps its default, which the writer puts down as "*". Expected texts below
    // therefore read "0.5 *" after the name.
    v.lower = SF(0.5f);
    return v;
}

TEST_F(ScaleDefFileTest, SystemVariablesWithoutAUsableDescriptionAreWrittenByNumber) {
    // Only variable 1 can be written by its description. 2 and 3 share one, so the name would lead
    // back to 2 in both cases; the one of 4 contains quotes, and 5 has none.
    PDDBuilder b;
    b.sysVar(1, "hip tx").sysVar(2, "same").sysVar(3, "same").sysVar(4, "say \"hi\"");
    b.def.sysVars.append(new KhPDDSysVar(5, KtStr()));
    b.body("pelvis", "ReferenceSystemZero");
    KhProbDefData pd = b.def;

    KhScaleDefData def;
    // Runs one past the last variable, so variable 6 does not exist in the problem definition. It
    // has to be written by number and accepted again.
    for (int id = 1; id <= 6; ++id) {
        KhScaleDefData::LimitOverride_t o;
        o.sysVarId = id;
        def.limitOverrides.append(o);
        KhScaleDefData::SysVarGuideOverride g;
        g.sysVarId = id;
        g.value = float(id);
        g.weight = 1;
        def.guideOverrides.append(g);
    }
    std::string text = writeText(def, pd);
    EXPECT_NE(text.find("  \"hip tx\" 0 0\n  2 0 0\n  3 0 0\n  4 0 0\n  5 0 0\n  6 0 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  SYS_VAR: 3\n"), std::string::npos) << text;
    KhScaleDefData back;
    EXPECT_TRUE(readText(back, text, pd));
    EXPECT_EQ(takeMessages(), Texts());
    // Writing by number where the text would be ambiguous is what makes this hold: variable 3
    // comes back as 3 and not as 2.
    EXPECT_TRUE(back == def);
}

// Names are found whatever order the file gives them in, a description shared by several
// variables stands for the first of them, and a body's name is the definition's own string.
TEST_F(ScaleDefFileTest, NamesFindTheFirstVariableOfADescriptionAndShareTheBodysString) {
    PDDBuilder b;
    b.sysVar(1, "knee").sysVar(2, "hip").sysVar(3, "knee").sysVar(4, "a description of more "
                                                                     "than sixteen characters");
    b.sysVar(5, "a description of more than sixteen characters");
    b.body("pelvis", "ReferenceSystemZero").body("thigh", "pelvis").body("shank", "thigh");
    b.body("a body name longer than sixteen", "shank");
    KhProbDefData pd = b.def;

    // "knee" belongs to variables 1 and 3 and the long description to 4 and 5, so the lines lead
    // to 2, 1, 4 and 1. The later variable of each pair can be reached by number only.
    const std::string limits = "  hip 0 1\n  knee 0 2\n  \"a description of more than sixteen "
                               "characters\" 0 3\n  knee 0 4\n";
    // Bodies in the definition's order, then out of it, then in it again.
    const char* const order[] = {"pelvis", "thigh",  "shank", "a body name longer than sixteen",
                                 "shank",  "pelvis", "thigh", "pelvis",
                                 "shank"};
    std::string globals;
    for (const char* name : order)
        globals += std::string("  \"") + name + "\" 0 0 1 0 0 1\n";
    KhScaleDefData def;
    // The read has to be lenient, since the second "knee" is a repeated limit and would fail a
    // strict one. In a lenient read both entries stay.
    ASSERT_TRUE(readText(def,
                         std::string(kHeader) + "REAL_COUNT: 0\nDEFAULT_REAL_WEIGHT: 1\n" +
                             "LIMIT_ADJUSTMENTS {\n" + limits + "}\nGLOBAL_CONSTRAINTS {\n" +
                             globals + "}\nTEMPS {\n  20 1 2 3 thigh/shank 1\n}\n",
                         pd, true));
    EXPECT_EQ(takeMessages(),
              Texts({"There are multiple limit adjustments for variable 1 (knee)."}));
    ASSERT_EQ(def.limitOverrides.count(), 4);
    const int ids[4] = {2, 1, 4, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(def.limitOverrides[i].sysVarId, ids[i]);
        EXPECT_EQ(def.limitOverrides[i].upper.value, float(i + 1));
    }

    ASSERT_EQ(def.globalConstraints.count(), int(std::size(order)));
    for (int i = 0; i < def.globalConstraints.count(); ++i) {
        const KtStr& name = def.globalConstraints[i].bodyName;
        SCOPED_TRACE(order[i]);
        EXPECT_STREQ(name.chars(), order[i]);
        bool shared = false;
        // Compares the addresses of the characters and not the text. Equal addresses mean that the
        // entry uses the string of the problem definition and has made no copy.
        for (int k = 0; k < pd.bodyMaps.count(); ++k)
            shared = shared || name.chars() == pd.bodyMaps[k]->name.chars();
        EXPECT_TRUE(shared);
    }
    ASSERT_EQ(def.temps.count(), 1);
    // The bodies are numbered in the order they were added above, so index 1 is the thigh and
    // index 2 the shank. The two halves of "thigh/shank" each have to lead to the shared string.
    EXPECT_EQ(def.temps[0].relativeBodyName.chars(), pd.bodyMaps[1]->name.chars());
    EXPECT_EQ(def.temps[0].bodyName.chars(), pd.bodyMaps[2]->name.chars());
}

TEST_F(ScaleDefFileTest, NamesWithBlanksAreQuotedAndReadBackUnchanged) {
    KhScaleDefData def;
    // Quotes are used where a bare word would not read back. A name with a blank needs them, as
    // does an empty one, but a"b does not, because its quote is not the first character. A
    // description runs to the end of its line, so Leg"L" can stay bare.
    def.scalingVars.append(scaleVar("leg length", "Leg\"L\""));
    def.scalingVars.append(scaleVar("a\"b", ""));
    def.scalingVars.append(scaleVar("", "tab\there"));
    KhScaleDefData::BodyParams_t body;
    body.bodyName = "thigh";
    body.firstAxis = KtPoint(1, 0, 0);
    body.secondAxis = KtPoint(0, 1, 0);
    body.thirdAxis = KtPoint(0, 0, 1);
    body.scalings[0].code = 1;
    body.scalings[1].code = -2;
    // The term refers to the third variable, whose name is empty. It must appear as a pair of
    // quotes, since nothing at all would let the 2 after it be taken for the name.
    body.scalings[1].appendTerm(3, SF(2));
    body.scalings[2].code = 2;
    def.bodyScalings.append(body);

    PDDBuilder b;
    b.body("thigh", "ReferenceSystemZero").body("two words", "thigh");
    KhScaleDefData::GlobalConst_t g;
    g.bodyName = "two words";
    g.local = g.global = KtPoint(0, 0, 1);
    def.globalConstraints.append(g);

    std::string text = writeText(def, b.def);
    EXPECT_NE(text.find("  \"leg length\" 0.5 * Leg\"L\"\n"), std::string::npos) << text;
    // The numbers stand in a column. The widest name is "leg length" with its quotes, 12
    // characters, and a"b is padded to that width.
    EXPECT_NE(text.find("  a\"b          0.5 * \"\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    -2 0 \"\" 2\n"), std::string::npos) << text;
    KhScaleDefData back;
    EXPECT_TRUE(readText(back, text, b.def)) << newestText();
    EXPECT_TRUE(back == def) << text;
}

TEST_F(ScaleDefFileTest, NamesThatABareWordWouldBreakAreQuotedAndReadBackUnchanged) {
    // A '}' first on a line closes the block, a '#' starts a comment, a '{' last on a line
    // opens a block and a backslash last on a line continues it.
    PDDBuilder b;
    b.body("}b", "ReferenceSystemZero").body("#b", "}b").body("b{", "}b").body("b\\", "}b");
    KhScaleDefData def;
    def.scalingVars.append(scaleVar("}w", "}d"));
    def.scalingVars.append(scaleVar("#w", "#d"));
    def.scalingVars.append(scaleVar("w{"));
    def.scalingVars.append(scaleVar("w\\"));
    // The order differs from that of the problem definition, so body names are also looked up out
    // of turn. The one with "#" comes last in its list.
    const char* bodies[] = {"}b", "b{", "b\\", "#b"};
    for (int i = 0; i < 4; ++i) {
        KhScaleDefData::BodyParams_t body;
        body.bodyName = bodies[i];
        body.firstAxis = KtPoint(1, 0, 0);
        body.secondAxis = KtPoint(0, 1, 0);
        body.thirdAxis = KtPoint(0, 0, 1);
        // Each variable once as the last word of a line.
        for (int k = 0; k < 3; ++k)
            body.scalings[k].code = (i + k) % 4 + 1;
        def.bodyScalings.append(body);
    }
    KhScaleDefData::GlobalConst_t g;
    g.bodyName = "}b";
    g.local = g.global = KtPoint(0, 0, 1);
    def.globalConstraints.append(g);
    g.bodyName = "#b";
    def.globalConstraints.append(g);
    KhScaleDefData::TempData_t t;
    t.id = 11;
    t.bodyName = t.relativeBodyName = "}b";
    def.temps.append(t);
    t.id = 12;
    t.bodyName = "b{";
    // Relative body and body form a single word, "#b/b{", so one pair of quotes encloses both.
    // Quoting the halves apart would give a different text from the one expected below.
    t.relativeBodyName = "#b";
    def.temps.append(t);
    auto* pose = new KhScaleDefData::Pose_t;
    pose->name = "}p";
    KhScaleDefData::PositionConst_t c;
    c.bodyName = "#b";
    c.parentName = "}b";
    pose->positionConstraints.append(c);
    def.poses.append(pose);

    std::string text = writeText(def, b.def);
    EXPECT_NE(text.find("  \"}w\" 0.5 * \"}d\"\n  \"#w\" 0.5 * \"#d\"\n  \"w{\" "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  \"b{\"\n"), std::string::npos) << text;
    // The 0 in front is the last coordinate of the temp, which pins the quoted pair to its place
    // within the line.
    EXPECT_NE(text.find(" 0 \"#b/b{\" "), std::string::npos) << text;
    KhScaleDefData back;
    EXPECT_TRUE(readText(back, text, b.def)) << newestText();
    EXPECT_EQ(takeMessages(), Texts());
    EXPECT_TRUE(back == def) << text;
}

TEST_F(ScaleDefFileTest, DefinitionsThatWouldNotReadBackAreRefusedAndTheOldFileStays) {
    ScratchDir dir;
    std::string path = dir.file("keep.sdf");
    // The file exists before each attempt. A refused save must leave these bytes alone, which
    // means that the check has to be finished before the target is touched.
    writeWhole(path, "old contents\n");
    struct Case {
        const char* name;
        // Adds one fault to an empty definition. A fresh definition is made for each row, so the
        // faults do not add up.
        void (*spoil)(KhScaleDefData&);
        std::string message;
    } cases[] = {
        {"quote and blank", [](KhScaleDefData& d) { d.scalingVars.append(scaleVar("a \"b\"")); },
         "The name 'a \"b\"' cannot be written so that it reads back unchanged."},
        {"leading quote", [](KhScaleDefData& d) { d.scalingVars.append(scaleVar("\"a")); },
         "The name '\"a' cannot be written so that it reads back unchanged."},
        {"slash in a relative body",
         [](KhScaleDefData& d) {
             KhScaleDefData::TempData_t t;
             // The slash separates the relative body from the body. Written as it is, "a/b" would
             // read back as body b relative to a, and quotes do not change that.
             t.bodyName = t.relativeBodyName = "a/b";
             d.temps.append(t);
         },
         "The name 'a/b' cannot be written so that it reads back unchanged."},
        {"temp without a body",
         [](KhScaleDefData& d) { d.temps.append(KhScaleDefData::TempData_t()); },
         "The name '' cannot be written so that it reads back unchanged."},
        {"variable named like a code",
         [](KhScaleDefData& d) {
             // A mapping may begin with a code such as -1, so a variable of this name could not be
             // told from the code. The name alone is no obstacle; the reference to it in a mapping
             // is what gets refused.
             d.scalingVars.append(scaleVar("-1"));
             KhScaleDefData::BodyParams_t b;
             b.bodyName = "thigh";
             b.scalings[0].code = 1;
             d.bodyScalings.append(b);
         },
         "A mapping refers to a scaling variable that cannot be named in the file."},
        {"pose without name", [](KhScaleDefData& d) { d.poses.append(new KhScaleDefData::Pose_t); },
         "A pose without a name cannot be written."},
        {"brace before a comment",
         [](KhScaleDefData& d) { d.scalingVars.append(scaleVar("a{ #b")); },
         "The name 'a{ #b' cannot be written so that it reads back unchanged."},
        {"carriage return", [](KhScaleDefData& d) { d.scalingVars.append(scaleVar("a\rb")); },
         "The name 'a\rb' cannot be written so that it reads back unchanged."},
        {"pose name opening a block",
         [](KhScaleDefData& d) {
             d.poses.append(new KhScaleDefData::Pose_t);
             // A "{" last on its line opens a block. The name of a pose ends its line, so the
             // reader would take the NAME tag for the start of a section.
             d.poses[0]->name = "p {";
         },
         "The name 'p {' cannot be written so that it reads back unchanged."},
        {"pose name with a leading blank",
         [](KhScaleDefData& d) {
             d.poses.append(new KhScaleDefData::Pose_t);
             // Blanks at the start of the value are not kept by the reader, and the name would
             // come back as "p".
             d.poses[0]->name = " p";
         },
         "The name ' p' cannot be written so that it reads back unchanged."},
        {"constraint body continuing its line",
         [](KhScaleDefData& d) {
             d.positionConstraints.append(KhScaleDefData::PositionConst_t());
             // A backslash at the end of a line joins the next line to it. The name of a
             // constraint's body ends its line, whereas a body scaling can carry such a name, as
             // the test above shows.
             d.positionConstraints[0].bodyName = "pelvis\\";
         },
         "The name 'pelvis\\' cannot be written so that it reads back unchanged."},
        {"constraint parent opening a block",
         [](KhScaleDefData& d) {
             d.positionConstraints.append(KhScaleDefData::PositionConst_t());
             d.positionConstraints[0].bodyName = "pelvis";
             // The body is a valid one, so the fault can lie in the parent alone. It shows that
             // both names of a constraint are checked.
             d.positionConstraints[0].parentName = "thigh{";
         },
         "The name 'thigh{' cannot be written so that it reads back unchanged."},
        {"not finite",
         [](KhScaleDefData& d) {
             auto* pose = new KhScaleDefData::Pose_t;
             pose->name = "p";
             pose->globalConstraints.append(KhScaleDefData::GlobalConst_t());
             pose->globalConstraints[0].bodyName = "pelvis";
             // The infinity sits in a constraint inside a pose, so the check has to go down into
             // the poses as well as through the definition's own lists.
             pose->globalConstraints[0].global.y = std::numeric_limits<float>::infinity();
             d.poses.append(pose);
         },
         "A number that is not finite cannot be written."},
        // The reader takes measured constants numbered from 1 only.
        {"negative measured constant number",
         [](KhScaleDefData& d) {
             KhScaleDefData::LimitOverride_t o;
             o.sysVarId = 1;
             o.lower = SF(1, 0, -2);
             d.limitOverrides.append(o);
         },
         "A measured constant number below 1 cannot be written."},
        // Faults in what the file does not spell out count as well.
        {"not finite third axis",
         [](KhScaleDefData& d) {
             KhScaleDefData::BodyParams_t b;
             b.bodyName = "thigh";
             // The file holds just the first two axes and the third follows from them. A NaN here
             // would vanish on saving, and the definition read back would differ from the one in
             // memory.
             b.thirdAxis.x = std::numeric_limits<float>::quiet_NaN();
             d.bodyScalings.append(b);
         },
         "A number that is not finite cannot be written."},
        {"not finite offset of a plain number",
         [](KhScaleDefData& d) {
             KhScaleDefData::LimitOverride_t o;
             o.sysVarId = 1;
             // With no measured constant the offset has no place in the written number. It is
             // refused even so, and not dropped without a word.
             o.upper = SF(1, std::numeric_limits<float>::infinity());
             d.limitOverrides.append(o);
         },
         "A number that is not finite cannot be written."},
        {"not finite factor of a mapping by one variable",
         [](KhScaleDefData& d) {
             d.scalingVars.append(scaleVar("s"));
             KhScaleDefData::BodyParams_t b;
             b.bodyName = "thigh";
             b.scalings[0].code = 1;
             // With a code of 1 the mapping is written as the variable's name alone, and its list
             // of terms does not appear. The factor in that list is checked all the same.
             b.scalings[0].appendTerm(1, SF(std::numeric_limits<float>::infinity()));
             d.bodyScalings.append(b);
         },
         "A number that is not finite cannot be written."},
        {"not finite rotation",
         [](KhScaleDefData& d) {
             d.positionConstraints.append(KhScaleDefData::PositionConst_t());
             d.positionConstraints[0].bodyName = "pelvis";
             d.positionConstraints[0].parentName = "GLOBAL";
             d.positionConstraints[0].baseRotation.m[8] = -std::numeric_limits<float>::infinity();
         },
         "A number that is not finite cannot be written."},
        {"unknown variable in a mapping of nothing",
         [](KhScaleDefData& d) {
             KhScaleDefData::BodyParams_t b;
             b.bodyName = "thigh";
             // The mapping has code 0 and would be written as a plain 0. Its term refers to
             // variable 4, which does not exist, and that counts as a fault too.
             b.scalings[2].appendTerm(4, SF(1));
             d.bodyScalings.append(b);
         },
         "A mapping refers to a scaling variable that cannot be named in the file."},
        {"constraint without a body",
         [](KhScaleDefData& d) { d.positionConstraints.append(KhScaleDefData::PositionConst_t()); },
         "A POSITION_CONSTRAINT without a BODY cannot be written."},
        // Of two faults, the one the check meets first is reported, whatever the file's order.
        {"pose without a name and temp without a body",
         [](KhScaleDefData& d) {
             // The nameless temp is reported and not the nameless pose, although poses come before
             // TEMPS in the file. Changing the order of the checks would change which message a
             // user sees.
             d.poses.append(new KhScaleDefData::Pose_t);
             d.temps.append(KhScaleDefData::TempData_t());
         },
         "The name '' cannot be written so that it reads back unchanged."},
        {"global constraint name and a constraint parent",
         [](KhScaleDefData& d) {
             d.globalConstraints.append(KhScaleDefData::GlobalConst_t());
             d.globalConstraints[0].bodyName = "a \"b\"";
             d.positionConstraints.append(KhScaleDefData::PositionConst_t());
             d.positionConstraints[0].bodyName = "pelvis";
             // The parent with the leading blank is found before the bad name in the global
             // constraints, so position constraints are checked first.
             d.positionConstraints[0].parentName = " thigh";
         },
         "The name ' thigh' cannot be written so that it reads back unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KhScaleDefData def;
        c.spoil(def);
        EXPECT_FALSE(def.writeFile(path.c_str(), probDef));
        Texts messages = takeMessages();
        // Ends the test if the number is wrong, because the two elements are read by index next.
        // The newer message gives the path and the older one the reason.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "Unable to write \"" + path + "\".");
        EXPECT_EQ(messages[1], c.message);
        EXPECT_EQ(readWhole(path), "old contents\n");
    }
    // No temporary file is left beside it.
    EXPECT_EQ(directoryEntries(dir.path()).size(), 1u);
}

TEST_F(ScaleDefFileTest, SaveIntoAMissingDirectoryFailsWithAMessage) {
    ScratchDir dir;
    // The directory "no" does not exist inside the scratch directory, so the definition is fine
    // and the failure comes from opening the file for writing.
    std::string path = dir.file("no/such.sdf");
    KhScaleDefData def;
    EXPECT_FALSE(def.writeFile(path.c_str(), probDef));
    EXPECT_TRUE(newestIsError());
}

// A stream fault (a zero byte, a failing decompressor) lying beyond the first block the
// stream delivers is reported where the parse reaches it: after the messages of what comes
// before it, before the messages of what its cut leaves; a parse that stops before the fault
// has it reported at the end.
TEST_F(ScaleDefFileTest, StreamFaultsStandBetweenTheParseMessagesWhereTheyLie) {
    ScratchDir dir;
    std::string filler;
    // Puts 150000 characters of comment lines in front of the fault. The lines have no effect on
    // the parse, and their one purpose is distance, so the fault is not yet known when the parse
    // begins.
    while (filler.size() < 150000)
        filler += "# a comment line that fills the file beyond one block of the stream\n";
    // Twelve reals against the ten of the sample give a message early in the parse. It marks a
    // point before the fault, against which the order can be checked.
    const std::string tooManyReals = "REAL_COUNT: 12\nDEFAULT_REAL_WEIGHT: 1\n";
    const std::string realCountWarning = "The SCALE_REAL_COUNT (12) is greater than the number "
                                         "of reals in the problem definition (10).\n";
    const std::string noGlobals =
        "Expecting GLOBAL_CONSTRAINTS in scale definition file, but found end of file.";
    // The text up to the fault: the header, a mismatch, then the filler.
    const std::string before =
        std::string(kHeader) + tooManyReals + "LIMIT_ADJUSTMENTS {\n}\n" + filler;
    // Lines are counted from 1, so the fault lies on the line after the last line break of the
    // text before it.
    const long long faultLine = std::count(before.begin(), before.end(), '\n') + 1;

    struct Case {
        const char* name;
        std::string file;     // the name of the file in the scratch directory
        std::string text;     // what it holds (compressed when the name says so)
        // A row with bytes here is compressed first and gets them added afterwards. An empty
        // string means that the text is written as it is.
        std::string appended; // bytes appended after compressing
        bool lenient;
        // Each part has to be found within a message, in this order. Other messages may stand
        // between them, so the rows list just the ones whose order matters.
        std::vector<std::string> inOrder; // parts of the messages, oldest first
    } cases[] = {
        {"zero byte after a warning, before the cut's error",
         "zero.sdf",
         before + std::string(1, '\0') + "GLOBAL_CONSTRAINTS {\n}\nTEMPS {\n}\n",
         "",
         true,
         {realCountWarning,
          "Line " + std::to_string(faultLine) + " of \"" + dir.file("zero.sdf") +
              "\" holds a zero byte.",
          noGlobals, "Unable to read \"" + dir.file("zero.sdf") + "\"."}},
        {"zero byte after a parse that stopped",
         "stopped.sdf",
         before + std::string(1, '\0') + "GLOBAL_CONSTRAINTS {\n}\nTEMPS {\n}\n",
         "",
         false,
         {realCountWarning,
          "Line " + std::to_string(faultLine) + " of \"" + dir.file("stopped.sdf") +
              "\" holds a zero byte.",
          "Unable to read \"" + dir.file("stopped.sdf") + "\"."}},
        {"zero byte inside a block, before its unclosed-block error",
         "block.sdf",
         std::string(kHeader) + tooManyReals + "LIMIT_ADJUSTMENTS {\n}\nBODY_SCALINGS {\n" +
             filler + std::string(1, '\0') + "}\n",
         "",
         true,
         {realCountWarning, "holds a zero byte.",
          "Hit end of file without reading '}' for tag BODY_SCALINGS",
          "Unable to read \"" + dir.file("block.sdf") + "\"."}},
        {"zero byte in a file with carriage returns",
         "crlf.sdf",
         std::string(kHeader) + "REAL_COUNT: 12\r\nDEFAULT_REAL_WEIGHT: 1\r\n" +
             "LIMIT_ADJUSTMENTS {\r\n}\r\n" + filler + std::string(1, '\0') + "TEMPS {\n}\n",
         "",
         true,
         {realCountWarning, "holds a zero byte.", noGlobals,
          "Unable to read \"" + dir.file("crlf.sdf") + "\"."}},
        {"failing decompressor at the end of the data",
         "packed.sdf.gz",
         before,
         "garbage after the data",
         true,
         {realCountWarning, "Unable to decompress \"" + dir.file("packed.sdf.gz") + "\"", noGlobals,
          "Unable to read \"" + dir.file("packed.sdf.gz") + "\"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        if (c.appended.empty()) {
            writeWhole(path, c.text);
        } else {
            KtMessageList list;
            KtCompOFStream os;
            os.open(path.c_str(), &list);
            os << c.text;
            // The file is read again just below, so the stream must be closed first to have its
            // data complete. The message text is shown if closing fails.
            ASSERT_TRUE(os.close()) << takeJoinedMessages(list);
            // The compressed data itself is intact, so the text is delivered in full. The added
            // bytes are no valid continuation, and the decompressor fails once it gets to them.
            writeWhole(path, readWhole(path) + c.appended);
        }
        KhScaleDefData def;
        EXPECT_FALSE(def.readFile(probDef, path.c_str(), c.lenient));
        const std::vector<std::string> texts = takeInOrder();
        // Walks through the messages once and never goes back, so a part that appears too early in
        // the list counts as missing.
        size_t at = 0;
        for (const std::string& part : c.inOrder) {
            while (at < texts.size() && texts[at].find(part) == std::string::npos)
                ++at;
            EXPECT_LT(at, texts.size())
                << "missing in its place: " << part << "\nin " << ::testing::PrintToString(texts);
            // Steps past the message just used, so that one message cannot serve for two parts.
            // After a miss the index is beyond the end and the later parts fail as well.
            ++at;
        }
        if (!c.lenient) {
            // The strict read stops at the mismatch, before the cut.
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                    [&](const std::string& t) { return t == noGlobals; }),
                      0);
        }
    }
}

TEST_F(ScaleDefFileTest, LargeFilesReadInLinearTime) {
    const int n = 40000;
    std::string guides, temps, vars = "SCALING_VARIABLES {\n";
    // The guides come in falling order, n down to 1, while the definition keeps them sorted
    // upwards. Putting each one into its place singly would move the whole list each time, about n
    // * n / 2 steps.
    for (int i = n; i >= 1; --i)
        guides += "SYS_VAR_GUIDE_OVERRIDE {\n  SYS_VAR: " + std::to_string(i) +
                  "\n  VALUE: 1\n  WEIGHT: 1\n}\n";
    for (int i = 1; i <= n; ++i) {
        // The ids start at 11, directly after the ten reals of the file.
        temps += "  " + std::to_string(10 + i) + " 0 0 0 pelvis 1\n";
        vars += "  v" + std::to_string(i) + " 0 1\n";
    }
    vars += "}\n";
    std::string limits;
    // The variables are given by number. Most of them are unknown to the problem definition, which
    // a limit or a guide may refer to without an error.
    for (int i = 1; i <= n; ++i)
        limits += "  " + std::to_string(i) + " 0 1\n";
    std::string text =
        file(guides + vars, temps, "REAL_COUNT: 10\nDEFAULT_REAL_WEIGHT: 1\n", limits);
    // The time covers one read and one write but not the building of the text above.
    auto start = std::chrono::steady_clock::now();
    KhScaleDefData def;
    ASSERT_TRUE(readText(def, text, probDef));
    std::string written = writeText(def, probDef);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(def.guideOverrides.count(), n);
    EXPECT_EQ(def.guideOverrides[0].sysVarId, 1);
    EXPECT_EQ(def.temps.count(), n);
    EXPECT_EQ(def.scalingVars.count(), n);
    // A wide bound that leaves room for slow machines. It is meant to catch growth with the square
    // of n, which at 40000 entries per section is far larger than the linear work.
    EXPECT_LT(seconds, 30.0);
}

} // namespace
