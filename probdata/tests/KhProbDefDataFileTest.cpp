/*
 * Checks that a problem definition comes through writing and reading unchanged, and that reader
 * and writer turn down bad data with exact messages. A typical test builds a definition with
 * PDDBuilder, or a text from the shared section constants, sends it through write or readContents,
 * and compares the result, the text or the messages. The text sections have to stand in the
 * reader's order: header, variables, bodies, the four marker counts with their records, then
 * include blocks. Messages land in the shared KtDefaultMessageList, so tests clear it before the
 * step they watch. The cancel tests also share a global hook with two counters, which must be set
 * before each read and the hook removed afterwards.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "KhPDDTestUtil.h"
#include "probdata/KhStreamCursor.h"
#include "probdata/testsupport/StreamExtractionSteps.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// A plain char pointer, so it can be joined with + only to a std::string; two char pointers in a
// row need one of them wrapped first.
const char* const kHeader = "Kyn Problem Definition File\nv1.00\n";

// Tests compare this text with the writer's output as a whole, so a change of a single blank in
// the layout has to be made in the golden file too.
std::string golden(const char* name) {
    return readWhole(testData(name));
}

// A refused write is recorded as a failure here, but the helper still returns what the stream
// holds, so the calling test runs on and may report a second mismatch.
std::string written(const KhProbDefData& def) {
    std::ostringstream os;
    EXPECT_TRUE(def.write(os));
    return os.str();
}

// Reads a definition from text through the memory stream used for nested blocks.
void readText(KhProbDefData& def, const std::string& text, bool resolve = false) {
    // Only a char pointer is handed over, so the text ends at its first zero byte. Tests whose
    // input holds zero bytes use a std::istringstream instead.
    KtISStream is(text.c_str());
    def.readContents(is, resolve);
}

// The definition that the golden file "sample.pdf" holds.
KhProbDefData sample() {
    // Variables 1 to 4 are the only ones declared, so mapping codes, terms and type variables
    // below must stay within 4 or the writer refuses the whole definition. Several refusal tests
    // start from this definition and spoil one thing in it.
    PDDBuilder b;
    b.sysVar(1, "Torso X").sysVar(2, "Torso Rot Z").sysVar(3, "Arm Bend").sysVar(4, "Hand Spread");
    b.body("Torso", "ReferenceSystemZero", 0, {1, 0, 0, 2});
    // Code -1 is a constant without any variable; its value is set on the next line and stands on
    // a line of its own in the file.
    b.lastBody().setMapping(1, singleMapping(-1));
    b.lastBody().mappings[1].constant = 1.5f;
    // This name has exactly 20 characters, so it still fits the fixed name field without quotes.
    b.body("UpperArmTwentyChars1", "Torso", 1, {0, 0, 0, 3});
    // The type is a set of bits that decide which type variables are written: 1 calls for the type
    // one variable, 2 for the type two variable and 3 for both. The three bodies from here on
    // cover these cases.
    b.lastBody().type = 1;
    b.lastBody().typeOneSysVar = 3;
    // At 22 characters this name is too long for the 20-column field and goes into the file in
    // quotes, both as a name and as the parent of the next body.
    b.body("ForearmWithALongName_L", "UpperArmTwentyChars1", 2);
    b.lastBody().setMapping(5, combination(-0.25f, {{3, 0.5f}, {4, -1}}));
    b.lastBody().type = 3;
    b.lastBody().typeOneSysVar = 4;
    b.lastBody().typeTwoSysVar = 2;
    b.body("Hand", "ForearmWithALongName_L", 12);
    b.lastBody().type = 2;
    b.lastBody().typeTwoSysVar = 4;
    // The index counts from 0 and the value from 1, so this puts transformation 4 in the fourth
    // place. Values outside 1 to 6 are refused.
    b.lastBody().transformOrder[3] = 4;
    b.lastBody().transformOrder[5] = 6;
    b.real(1, "Torso", 1, 0).real(2, "ReferenceSystemZero", 0.5f, 2);
    b.real(3, "ForearmWithALongName_L", 12.25f, 1);
    b.fix(4, "Hand", 1).fix(5, "UpperArmTwentyChars1", 0.125f);
    b.dbl(6, 2, "Hand", 2);
    b.pair(7, 8, "Torso", "ReferenceSystemZero", 1)
        .pair(9, 10, "ForearmWithALongName_L", "Hand", 0.75f);
    // The two entries cover an absolute path with a suffix and a relative path with an empty
    // suffix.
    b.def.addInclude("/some/where/left.pdf", "_L", 20, -1);
    b.def.addInclude("relative/right.pdf", "", 0, 10);
    return b.def;
}

// Pins the writer to the exact bytes of the golden file. A change to sample() or to the layout has
// to be carried over into that file.
TEST(KhProbDefDataFile, WritesTheGoldenLayout) {
    KtDefaultMessageList.clear();
    EXPECT_EQ(written(sample()), golden("sample.pdf"));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// Ties the reader to the same golden file as the writer. Comparing with sample() shows that no
// value was lost, and writing the result again shows that nothing was read in a form that would be
// written differently.
TEST(KhProbDefDataFile, GoldenReadsBackEqualAndRewritesByteForByte) {
    KtDefaultMessageList.clear();
    KhProbDefData def;
    // Without resolving, the include entries stay as entries, so the paths in the golden file need
    // not exist on the machine running the test.
    def.readFile(testData("sample.pdf").c_str(), false);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    EXPECT_TRUE(def == sample());
    EXPECT_EQ(def.includes.count(), 2) << "includes are kept when not resolved";
    EXPECT_EQ(written(def), golden("sample.pdf"));
}

TEST(KhProbDefDataFile, EmptyDefinitionLayout) {
    KtDefaultMessageList.clear();
    EXPECT_EQ(written(KhProbDefData()), golden("empty.pdf"));
    KhProbDefData def;
    // Gives the read something to replace: the empty file has to leave a blank definition, not add
    // to what was there.
    def.addInclude("x", "", 0, -1);
    readText(def, golden("empty.pdf"));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(def.isBlank());
}

// The name given to the writer ends in ".gz", which selects compression, while the read asks for
// the name without it.
TEST(KhProbDefDataFile, CompressedFileRoundTrip) {
    ScratchDir dir;
    KtDefaultMessageList.clear();
    const std::string path = dir.file("sample.pdf.gz");
    ASSERT_TRUE(sample().writeFile(path.c_str())) << newestText();
    std::string raw = readWhole(path);
    // Stops the test before the first byte is looked at, since an empty file would have none. Two
    // bytes is the length of the gzip mark, of which the first is compared.
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ((unsigned char)raw[0], 0x1f) << "gzip magic";
    KhProbDefData def;
    def.readFile(dir.file("sample.pdf").c_str(), false); // found through its ".gz" variant
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    EXPECT_TRUE(def == sample());
}

// Covers both ways a name is written: up to 20 characters it fills a fixed field, beyond that it
// stands in quotes with a blank behind it.
TEST(KhProbDefDataFile, NameFieldsAtTheirLimits) {
    PDDBuilder b;
    b.body("NameOfTwentyCharsAB", "ReferenceSystemZero")
        .body("ExactlyTwentyChars20", "NameOfTwentyCharsAB");
    b.body("A Name Of 25 Characters..", "ExactlyTwentyChars20");
    // The blank inside is kept, because a plain name field ends by its width and not at the first
    // blank.
    b.body("in ner", "A Name Of 25 Characters..");
    KtDefaultMessageList.clear();
    std::string text = written(b.def);
    // The 20-character name runs straight into its parent with no blank between them. The parent
    // has 19 characters, so the blank after it is the padding of its own field.
    EXPECT_NE(text.find(" ExactlyTwentyChars20NameOfTwentyCharsAB "), std::string::npos);
    EXPECT_NE(text.find("\"A Name Of 25 Characters..\" "), std::string::npos);
    KhProbDefData back;
    readText(back, text);
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    EXPECT_TRUE(back == b.def);
}

// Parents and markers may name an earlier body, a later one, the body itself, the reference
// system or no body at all; each reads back as its own text, and changing one name read leaves
// every other as it was.
TEST(KhProbDefDataFile, NamesReadBackAsTheirOwnText) {
    PDDBuilder b;
    // Leg is named as a parent before it has been read, and then names itself as its own parent;
    // neither is an error.
    b.body("Arm", "Leg")
        .body("Leg", "Leg")
        .body("A Name Of 25 Characters..", "ReferenceSystemZero");
    // "arm" and "Arm" differ only in case and count as two bodies, so this is not a duplicate
    // name.
    b.body("arm", "Arm").body("Hand", "arm");
    // "ARM" and "Nowhere" match no body and the fourth name is empty. Markers may do this, while a
    // body with an empty name is refused.
    b.real(1, "Arm").real(2, "ARM").real(3, "ReferenceSystemZero").real(4, "");
    b.real(5, "A Name Of 25 Characters..").real(6, "Nowhere").real(7, "Arm");
    b.fix(8, "Leg").dbl(9, 1, "arm");
    b.pair(10, 11, "Leg", "Nowhere").pair(12, 13, "ReferenceSystemZero", "Arm");
    KtDefaultMessageList.clear();
    KhProbDefData back;
    readText(back, written(b.def));
    ASSERT_EQ(takeMessages(), std::vector<std::string>{});
    ASSERT_TRUE(back == b.def);
    const char* const realBodies[] = {
        "Arm", "ARM", "ReferenceSystemZero", "", "A Name Of 25 Characters..", "Nowhere", "Arm"};
    ASSERT_EQ(back.realMarkers.count(), 7);
    for (int i = 0; i < 7; ++i) {
        // The marker with the empty name must come back holding an empty string, not a null one,
        // which charsOrEmpty alone would not tell apart.
        EXPECT_FALSE(back.realMarkers[i]->body.isNull()) << i;
        EXPECT_EQ(std::string(back.realMarkers[i]->body.charsOrEmpty()), realBodies[i]) << i;
    }
    EXPECT_EQ(back.artificialMarkers[1]->secondBody, KtStr("Arm"));

    // Each of the four edits changes a name in a different way, and its text also occurs elsewhere
    // in the definition. "Arm", for instance, is also held by body 0, marker 6 and the second body
    // of artificial marker 1.
    back.realMarkers[0]->body += "X";
    back.bodyMaps[1]->parent.toUpper();
    back.realMarkers[2]->body.toLower();
    back.artificialMarkers[0]->secondBody.setChar(0, 'n');
    // From here to "Nowhere" the untouched holders of the same texts are checked; storage shared
    // between equal names would show up here as a changed one.
    EXPECT_EQ(back.bodyMaps[0]->name, KtStr("Arm"));
    EXPECT_EQ(back.realMarkers[6]->body, KtStr("Arm"));
    EXPECT_EQ(back.artificialMarkers[1]->secondBody, KtStr("Arm"));
    EXPECT_EQ(back.bodyMaps[1]->name, KtStr("Leg"));
    EXPECT_EQ(back.bodyMaps[0]->parent, KtStr("Leg"));
    EXPECT_EQ(back.bodyMaps[2]->parent, KtStr("ReferenceSystemZero"));
    EXPECT_EQ(back.artificialMarkers[1]->body, KtStr("ReferenceSystemZero"));
    EXPECT_EQ(back.realMarkers[5]->body, KtStr("Nowhere"));
    // The last four checks make sure that the edits took effect, as otherwise the checks above
    // would prove nothing.
    EXPECT_EQ(back.realMarkers[0]->body, KtStr("ArmX"));
    EXPECT_EQ(back.bodyMaps[1]->parent, KtStr("LEG"));
    EXPECT_EQ(back.realMarkers[2]->body, KtStr("referencesystemzero"));
    EXPECT_EQ(back.artificialMarkers[0]->secondBody, KtStr("nowhere"));
}

// The type stands in 4 columns right after the graphics number; a type that needs all of them
// or more is set apart by a blank, so that the two numbers read back as they were.
TEST(KhProbDefDataFile, BodyTypesOfAnyWidthReadBack) {
    // Types up to three characters, such as 999 or -99, leave a blank in the 4 columns. 1000 and
    // -100 fill them, so one more blank is put in front; without it, graphics number 7 and type
    // 1000 would read back as 71000.
    const struct {
        int type;
        const char* written;
    } cases[] = {
        {3, "   3"},
        {999, " 999"},
        {-99, " -99"},
        {1000, " 1000"},
        {-100, " -100"},
        {444444444, " 444444444"},
        {INT_MAX, " 2147483647"},
        {INT_MIN, " -2147483648"},
    };
    for (const auto& c : cases) {
        PDDBuilder b;
        // One declared variable is enough for both type variables below, which are 1 when their
        // bit is set.
        b.sysVar(1, "a").body("Arm", "ReferenceSystemZero", 7);
        b.lastBody().type = c.type;
        // The type's variables are written only for the bits that call for them.
        b.lastBody().typeOneSysVar = (c.type & KhPDDBodyMap::kTypeOne) ? 1 : 0;
        b.lastBody().typeTwoSysVar = (c.type & KhPDDBodyMap::kTypeTwo) ? 1 : 0;
        KtDefaultMessageList.clear();
        const std::string text = written(b.def);
        // The parent has 19 characters, so of the eight blanks before the 7 one pads its field and
        // seven belong to the 8-column graphics number. The line break behind the type makes sure
        // that nothing else follows it.
        EXPECT_NE(text.find(" Arm                 ReferenceSystemZero        7" +
                            std::string(c.written) + "\n"),
                  std::string::npos)
            << c.type << "\n"
            << text;
        KhProbDefData back;
        readText(back, text);
        EXPECT_EQ(takeMessages(), std::vector<std::string>{}) << c.type;
        EXPECT_TRUE(back == b.def) << c.type;
    }
}

// One faulty text and what the read must leave behind: the messages and the number of records
// kept.
struct BadInput {
    const char* name;
    std::string text;                // after the header
    std::vector<std::string> errors; // newest first
    // Records finished before the fault stay in the definition, the one that failed does not. A
    // second body with a repeated name, for example, leaves bodies at 1.
    int sysVars, bodies, realMarkers;
};

// A name field as the writer lays it out: the name padded to 20 characters.
std::string field(const std::string& name) {
    // The name may have at most 20 characters: the subtraction is unsigned, so a longer one would
    // ask for a huge string and throw.
    return name + std::string(20 - name.size(), ' ');
}
// A body line: one blank, the name and parent fields, graphics id and type.
std::string bodyLine(const std::string& name, const std::string& parent, const std::string& rest) {
    // The rest is taken as it is, so a test can pass a broken number or a type that calls for
    // further lines.
    return " " + field(name) + field(parent) + rest + "\n";
}
// The padded form is needed in expected messages too, since those given while a body is still
// being read quote its name with the blanks of the field.
const std::string kArm = field("Arm");
// With two variables, 2 is the highest valid mapping code and 3 the first that is refused.
const std::string kTwoVars = "  2    # vars\n    1    a\n    2    b\n";
// Graphics number and type are both 0, and with type 0 no type variable line follows the six
// mappings.
const std::string kBodyHead =
    "  1    # bodies\n" + bodyLine("Arm", "ReferenceSystemZero", "       0   0");
// The first number takes 5 columns and the others 4, which makes 25 characters before the line
// break.
const std::string kOrder = "    1   2   3   6   5   4\n";
// One line for each of a body's six mappings; code 0 uses no variable.
const std::string kSixZero = "   0\n   0\n   0\n   0\n   0\n   0\n";
const std::string kOneBody = kBodyHead + kOrder + kSixZero;
// The counts of Real, Fix, Double and Artificial markers, in the order the reader asks for them.
const std::string kNoMarkers = "  0\n  0\n  0\n  0\n";

// What a read leaves: its messages in order, the bodies' orders and mappings, the marker count,
// the stream's state and the unread rest.
std::string readOutcome(std::istream& is) {
    // Everything goes into one string, so that two reads of the same text can be compared in one
    // step and a mismatch prints in full.
    KhProbDefData def;
    def.readContents(is, false);
    std::string out;
    for (const std::string& m : takeInOrder())
        out += m + "\n";
    for (int i = 0; i < def.bodyMaps.count(); ++i) {
        const KhPDDBodyMap& body = *def.bodyMaps[i];
        out += std::string(body.name.charsOrEmpty()) + " order";
        for (int k = 0; k < body.transformOrder.count(); ++k)
            out += " " + std::to_string(body.transformOrder[k]);
        // Each mapping appears as code/constant/number of terms, so a constant of 1.5 without
        // terms shows as -1/1.500000/0.
        out += " codes";
        for (int k = 0; k < body.mappings.count(); ++k)
            out += " " + std::to_string(body.mappings[k].code) + "/" +
                   std::to_string(body.mappings[k].constant) + "/" +
                   std::to_string(body.mappings[k].terms.count());
        out += "\n";
    }
    // The state is noted here because the clear below wipes it.
    out += "markers " + std::to_string(def.realMarkers.count()) + " state " +
           std::to_string(int(is.rdstate())) + " rest \"";
    is.clear();
    // Takes characters straight from the buffer, so the unread rest is collected even after the
    // read has failed. The result stays an int until it has been compared, so a byte of value 255
    // is not taken for the end.
    for (int c = is.rdbuf()->sbumpc(); c != EOF; c = is.rdbuf()->sbumpc())
        out += char(c);
    return out + "\"";
}

// Transformation orders and mapping codes as the writer lays them out are taken at once when
// their line is held; every other shape of those lines, and the same lines from a buffer that
// holds one character at a time, go number by number. Both ways give the same bodies, messages,
// state and rest.
TEST(KhProbDefDataFile, OrderAndCodeLinesReadAlikeHeldWholeOrOneCharacterAtATime) {
    // The first three lines have the writer's layout. The others depart from it in one way each: a
    // number outside 1 to 6, a trailing blank, other blanks, a sign, a shifted column, a line
    // broken in two or left open, or a zero byte. The explicit length on the last two keeps the
    // text behind the zero byte, where a plain literal would end.
    const std::string orders[] = {
        kOrder,
        "    1   2   3   4   5   6\n",
        "    6   5   4   3   2   1\n",
        "    1   2   3   6   5   7\n",
        "    0   2   3   6   5   4\n",
        "    1   2   3   6   5  14\n",
        "    1   2   3   6   5   4 \n",
        "    1   2   3   6   5   4\r\n",
        "    1\t  2   3   6   5   4\n",
        "   +1   2   3   6   5   4\n",
        "    1   2   3   6   5   4x\n",
        "     1   2   3   6   5   4\n",
        "   1   2   3   6   5   4\n",
        "1   2   3   6   5   4\n",
        "    1   2   3   6   5\n4\n",
        "    1   2   3   6   5   4",
        std::string("    1   2   3   6   5   4\0\n", 27),
        std::string("    1   2   3\0   6   5   4\n", 27),
    };
    // With two variables declared, 3 and 999 are codes beyond the count. "-1" brings its constant
    // on a second line, and the remaining shapes differ from the 4-column layout in width, sign,
    // leading zeros or what follows the digit.
    const std::string codes[] = {
        "   0\n",
        "   2\n",
        "  02\n",
        " 002\n",
        "   3\n",
        " 999\n",
        "  -1\n 1.5\n",
        "  -0\n",
        "   +1\n",
        "  1 \n",
        "   1\r\n",
        "\t  1\n",
        "1\n",
        "    1\n",
        "   1",
        "   x\n",
        std::string("   1\0\n", 6),
        std::string(" \0 1\n", 6),
    };
    // A marker after the body makes a slip visible: if one way of reading took a character too
    // many or too few, the marker count, the messages or the rest would differ.
    const std::string realMarker = "  1\n    1   0   1.000    Arm                 \n";
    // The string stream has the whole text in its buffer, while the chunk buffer hands out one
    // character at a time, so no line is ever held complete there.
    auto compareBoth = [](const std::string& text) {
        std::istringstream whole(text);
        LoggingChunkBuf buf(text, 1);
        std::istream single(&buf);
        EXPECT_EQ(readOutcome(whole), readOutcome(single)) << "\"" << text << "\"";
    };
    KtDefaultMessageList.clear();
    for (const std::string& order : orders) {
        compareBoth(kHeader + kTwoVars + kBodyHead + order + kSixZero + realMarker +
                    "  0\n  0\n  0\n");
        // The same text cut off after the order, so that the end of the input comes directly
        // behind the line under test.
        compareBoth(kHeader + kTwoVars + kBodyHead + order);
    }
    for (const std::string& code : codes) {
        // The code under test is the second mapping, after a valid first one. The four zero codes
        // added below bring the body to its six mappings, and the shorter text ends right after
        // the code.
        const std::string body = kHeader + kTwoVars + kBodyHead + kOrder + "   1\n" + code;
        compareBoth(body + "   0\n   0\n   0\n   0\n" + realMarker + "  0\n  0\n  0\n");
        compareBoth(body);
    }
    // Codes of more than three digits, up to the number of variables and beyond it.
    std::string manyVars = "  1500\n";
    // 1500 variables make codes of four digits valid, so that long codes are tried as good values
    // and not only as refused ones.
    for (int i = 1; i <= 1500; ++i)
        manyVars += "    " + std::to_string(i) + "    v\n";
    // 1500 is the last valid code and 1501 the first beyond it. Leading zeros add digits without
    // changing the value. 1234567890 still fits a 32-bit int, while 99999999999 does not.
    for (const char* code :
         {" 1234\n", "  1234\n", " 01234\n", " 1500\n", " 1501\n", " 000001500\n", " 0000001500\n",
          "   12345678\n", " 123456789\n", " 1234567890\n", " 99999999999\n", " 1234 \n"}) {
        const std::string body = kHeader + manyVars + kBodyHead + kOrder + "   1\n" + code;
        compareBoth(body + "   0\n   0\n   0\n   0\n" + realMarker + "  0\n  0\n  0\n");
        compareBoth(body);
    }
    // The laid-out lines themselves.
    std::istringstream is(kHeader + kTwoVars + kBodyHead + "    6   5   4   3   2   1\n" +
                          "   0\n   2\n  -1\n 1.5\n   1\n   0\n   2\n" + kNoMarkers);
    // The seven lines give six mappings, since -1 uses the line " 1.5" as its constant. The state
    // is eofbit (2) plus failbit (4) in the numbering of the common Linux libraries: looking for
    // include blocks runs into the end of the text, which gives no message.
    EXPECT_EQ(readOutcome(is), "Arm order 6 5 4 3 2 1 codes 0/0.000000/0 2/0.000000/0 "
                               "-1/1.500000/0 1/0.000000/0 0/0.000000/0 2/0.000000/0\nmarkers 0 "
                               "state 6 rest \"\"");
}

// A name is its field up to the first zero byte, without the blanks (' ', tab to carriage
// return) at either end: fields and quoted names of every length, with zero bytes, other blanks
// and inner blanks anywhere.
TEST(KhProbDefDataFile, NamesAreTheirFieldTrimmedOfBlanksUpToAZeroByte) {
    using namespace std::string_literals;
    // The plain fields are 20 characters wide; the quoted names carry the blank that must follow
    // the closing quote. The s suffix builds a std::string with its full length, so the zero bytes
    // and the text behind them get into the input.
    const std::pair<std::string, std::string> cases[] = {
        {"Arm                 ", "Arm"},
        {"   Arm              ", "Arm"},
        {"        Arm         ", "Arm"},
        {"         Arm        ", "Arm"},
        {"Left  Foot          ", "Left  Foot"},
        {"TwentyCharactersName", "TwentyCharactersName"},
        {"Seventeen chars x   ", "Seventeen chars x"},
        {"           nineteen1", "nineteen1"},
        {"\t\v\f Arm\t \v       ", "Arm"},
        {"Arm\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t", "Arm"},
        {"Arm \r               ", "Arm"},
        {"Arm\0Leg             "s, "Arm"},
        {"Arm     \0Leg        "s, "Arm"},
        {"ArmLegHandFoot\0Head "s, "ArmLegHandFoot"},
        {"ArmLegHandFootHead \0"s, "ArmLegHandFootHead"},
        {"ArmLegHa\0           "s, "ArmLegHa"},
        {"ArmLegH\0            "s, "ArmLegH"},
        {"        \0Arm        "s, ""},
        {"\0Arm                "s, ""},
        {"\"A quoted name, long\" ", "A quoted name, long"},
        {"\"  A quoted name   \t\" ", "A quoted name"},
        {"\"ArmLegHandFootHeadNeck\0Tail\" "s, "ArmLegHandFootHeadNeck"},
        {"\"ArmLegHandFoo\0HeadNeckXY\" "s, "ArmLegHandFoo"},
        {"\"LongSegmentNameOfBody_000009\" ", "LongSegmentNameOfBody_000009"},
        {"\"ArmLegHandFootHeadNeckBackTail\" ", "ArmLegHandFootHeadNeckBackTail"},
        {"\"ArmLegHandFootHeadNeck\0BackTail\" "s, "ArmLegHandFootHeadNeck"},
        {"\"ArmLegHandFootHe\0dNeckBackTail\" "s, "ArmLegHandFootHe"},
        {"\"ArmLegHandFootHeadNeckBackTai\0\" "s, "ArmLegHandFootHeadNeckBackTai"},
        {"\"Arm                             \" ", "Arm"},
        {"\"ArmLegHand                      \" ", "ArmLegHand"},
        {"\"ArmLegHandFootHead\t             \" ", "ArmLegHandFootHead"},
        {"\"ArmLegHandFootHeadNeckBackTail \" ", "ArmLegHandFootHeadNeckBackTail"},
        {"\"ArmLegHandFootHeadNeckBackTailX \" ", "ArmLegHandFootHeadNeckBackTailX"},
        {"\"   \0ArmLegHandFootHead\" "s, ""},
        {"\"x\" ", "x"},
        {"\"Arm     \" ", "Arm"},
        {"\"ArmLegHand  \" ", "ArmLegHand"},
        {"\"ArmLegHandFoot  \" ", "ArmLegHandFoot"},
        {"\"        \" ", ""},
        {"\"        Arm\" ", "Arm"},
        {"\"Arm\t\v       \" ", "Arm"},
        {"\"Arm              \t\t\t\t\" ", "Arm"},
        {"\" x \" ", "x"},
    };
    for (const auto& c : cases) {
        KtDefaultMessageList.clear();
        // A marker carries the name because it may be empty, which several cases come down to and
        // a body would not allow. The string stream takes the text with its zero bytes, where
        // readText would stop at the first.
        std::istringstream is(kHeader + kTwoVars + kOneBody + "  1\n    1   0   1.000    " +
                              c.first + "\n" + "  0\n  0\n  0\n");
        KhProbDefData def;
        def.readContents(is, false);
        EXPECT_EQ(takeMessages(), std::vector<std::string>{}) << c.first;
        // Has to end the test on failure, since the next line reaches for the first marker.
        ASSERT_EQ(def.realMarkers.count(), 1) << c.first;
        EXPECT_EQ(std::string(def.realMarkers[0]->body.charsOrEmpty()), c.second) << c.first;
    }
    // Body names end at a zero byte too: the parts after it do not make two names different,
    // wherever the zero byte stands in a name of up to 32 characters.
    const std::string letters = "ArmLegHandFootHeadNeckBackTailXYZ";
    // Lengths 9 and 16 are written as plain fields and the others in quotes. The zero byte is
    // moved through each position of each length.
    for (size_t length : {9, 16, 20, 24, 25, 31, 32}) {
        for (size_t zero = 0; zero < length; ++zero) {
            KtDefaultMessageList.clear();
            std::string a = letters.substr(0, length), b = a;
            // Both names are equal up to the zero byte and differ only in their last character.
            // Length 9 with the zero byte at 3 gives "Arm", zero, "egHan" and "Arm", zero,
            // "egHa?", which both read as "Arm".
            a[zero] = b[zero] = '\0';
            // With the zero byte in last place there is nothing behind it to change, and
            // overwriting it would make the name longer instead.
            if (zero + 1 < length)
                b[length - 1] = '?';
            // Names of exactly 20 characters go in quotes here, although they would fit the field,
            // so the reader's quoted form is tried at that length as well.
            auto line = [](const std::string& name) {
                const std::string text = name.size() < 20
                                             ? name + std::string(20 - name.size(), ' ')
                                             : "\"" + name + "\" ";
                return " " + text + field("ReferenceSystemZero");
            };
            std::istringstream is(kHeader + kTwoVars + "  2\n" + line(a) + "       0   0\n" +
                                  kOrder + kSixZero + line(b) + "       1   0\n" + kOrder +
                                  kSixZero + kNoMarkers);
            KhProbDefData def;
            def.readContents(is, false);
            // A zero byte in first place leaves an empty name, so the read already stops at the
            // first body, whose graphics number is 0. In any other place the second body is
            // refused as a duplicate, named by the part before the zero byte.
            const std::string expected =
                zero == 0 ? "Body with ID 0 has no name."
                          : "Multiple bodies are named \"" + letters.substr(0, zero) + "\".";
            EXPECT_EQ(takeMessages(), std::vector<std::string>{expected}) << length << " " << zero;
        }
    }
}

// A marker's weight reads as the stream cursor reads a float from the same text: the same
// value to the bit, or the same failure, which leaves failbit on the stream.
TEST(KhProbDefDataFile, WeightsReadAsTheCursorReadsThem) {
    // The expected values are not written down but come from the cursor, so the list can hold any
    // text. 16777217 is 2 to the 24th plus 1, the first whole number a float cannot hold exactly;
    // 1e39 lies above the largest float and 1e-46 below the smallest one other than 0.
    const std::string texts[] = {"0.500",
                                 "1.5",
                                 "7",
                                 "0.1234567891",
                                 "1234567",
                                 "12345678",
                                 "16777217",
                                 "0.00000001",
                                 "00000001.5",
                                 "1e3",
                                 "1E-2",
                                 "1e",
                                 "1e+",
                                 "1e-",
                                 "1e39",
                                 "1e999",
                                 "3.4028236e38",
                                 "4e-320",
                                 "1e-46",
                                 "1.5.5",
                                 "5.",
                                 ".5",
                                 "-0.25",
                                 "+2",
                                 "2.5e+1x",
                                 "0x10",
                                 "1ee5",
                                 std::string(70, '1'),
                                 "0." + std::string(70, '3'),
                                 std::string(400, '9')};
    for (const std::string& weight : texts) {
        const std::string rest = "    Arm                 \n";
        // The cursor gets the same characters behind the weight as the full file has, because what
        // follows the digits can decide where the number ends.
        std::istringstream alone(weight + rest);
        KhStreamCursor cursor(alone);
        float expected = -1;
        const bool read = bool(cursor >> expected);
        cursor.release();

        KtDefaultMessageList.clear();
        std::istringstream is(kHeader + kTwoVars + kOneBody + "  1\n    1   0   " + weight + rest +
                              "  0\n  0\n  0\n");
        KhProbDefData def;
        def.readContents(is, false);
        // The cursor's own result decides which outcome the full read must have, so a text it
        // refuses has to fail there too.
        if (read) {
            EXPECT_EQ(takeMessages(), std::vector<std::string>{}) << weight;
            ASSERT_EQ(def.realMarkers.count(), 1) << weight;
            const float got = def.realMarkers[0]->weight;
            // Compares the bits, as == would take 0 and -0 for the same value.
            EXPECT_EQ(memcmp(&got, &expected, sizeof got), 0)
                << weight << ": " << got << " instead of " << expected;
        } else {
            EXPECT_EQ(takeMessages(),
                      std::vector<std::string>{"Unable to read Real marker ID, prediction type and "
                                               "weight."})
                << weight;
            EXPECT_EQ(def.realMarkers.count(), 0) << weight;
            // The read ends in the marker section, so the failure is the cursor's own.
            EXPECT_TRUE(is.fail()) << weight;
        }
    }
}

// Goes through the sections in file order, giving each a text with one fault. The message that
// tells the cause is the older one and so stands later in the list: "Invalid transformation 7"
// comes after "Unable to read transformation order".
TEST(KhProbDefDataFile, BadInputGetsClearMessages) {
    // Where the input stops inside a record, as in "truncated body", the newest message tells how
    // many of the announced records were read. The count of 2147483647 passes only if the reader
    // notices the end after one record.
    BadInput cases[] = {
        {"var count", "x\n", {"Unable to read number of system variables."}, 0, 0, 0},
        {"negative var count",
         "  -1\n",
         {"The number of system variables must be specified by a positive integer."},
         0,
         0,
         0},
        {"huge var count",
         "  2147483647\n    1    a\n",
         {"The file ends after 1 of the 2147483647 announced records.",
          "Unable to read system variable id."},
         1,
         0,
         0},
        {"var id", "  1\n  x  a\n", {"Unable to read system variable id."}, 0, 0, 0},
        {"long description",
         "  1\n    1    " + std::string(76, 'd') + "\n",
         {"Unable to read system variable description."},
         0,
         0,
         0},
        {"body count", kTwoVars + "nobody\n", {"Unable to read number of bodies."}, 2, 0, 0},
        {"negative body count",
         kTwoVars + "  -3\n",
         {"The number of bodies must be specified by a positive integer."},
         2,
         0,
         0},
        {"graphics id",
         kTwoVars + "  1\n" + bodyLine("Arm", "ReferenceSystemZero", "     x"),
         {"Unable to read body id and type number for body " + kArm + "\n."},
         2,
         0,
         0},
        {"transform order",
         kTwoVars + kBodyHead + "    1   2   3   7   5   4\n",
         {"Unable to read transformation order for body " + kArm + ".",
          "Invalid transformation 7 specified in transformation order."},
         2,
         0,
         0},
        {"mapping beyond count",
         kTwoVars + kBodyHead + kOrder + "   0\n   3\n",
         {"Unable to read transformation 2 for body " + kArm + ".",
          "Invalid system variable (3) specified for transformation.  The highest system "
          "variable is 2."},
         2,
         0,
         0},
        {"type one variable",
         kTwoVars + "  1\n" + bodyLine("Arm", "ReferenceSystemZero", "       0   1") + kOrder +
             kSixZero + " x\n",
         {"Unable to read type one variable"},
         2,
         0,
         0},
        // The twist variable is one of the declared ones, like a mapping's.
        {"type one variable beyond count",
         kTwoVars + "  1\n" + bodyLine("Arm", "ReferenceSystemZero", "       0   1") + kOrder +
             kSixZero + " 2147483647\n",
         {"Invalid type one variable (2147483647) for body Arm.  The highest system variable is "
          "2."},
         2,
         0,
         0},
        {"negative type one variable",
         kTwoVars + "  1\n" + bodyLine("Arm", "ReferenceSystemZero", "       0   1") + kOrder +
             kSixZero + " -1\n",
         {"Invalid type one variable (-1) for body Arm.  The highest system variable is 2."},
         2,
         0,
         0},
        {"unclosed quote",
         kTwoVars + "  1\n \"Arm  ReferenceSystemZero 0 0\n",
         {"Unable to read body name.", "Name has an opening quote but no closing quote."},
         2,
         0,
         0},
        {"no blank after quote",
         kTwoVars + "  1\n \"A long name of the body\"ReferenceSystemZero 0 0\n",
         {"Unable to read body name.",
          "No space after closing quote around body name A long name of the body.\n"},
         2,
         0,
         0},
        {"empty body name",
         kTwoVars + "  1\n" + bodyLine("", "ReferenceSystemZero", "       5   0") + kOrder +
             kSixZero,
         {"Body with ID 5 has no name."},
         2,
         0,
         0},
        {"empty parent",
         kTwoVars + "  1\n " + kArm + "\n        5   0\n" + kOrder + kSixZero,
         {"Body with ID 5 has no parent name."},
         2,
         0,
         0},
        {"duplicate body",
         kTwoVars + "  2\n" + bodyLine("Arm", "ReferenceSystemZero", "       0   0") + kOrder +
             kSixZero + bodyLine("Arm", "ReferenceSystemZero", "       1   0") + kOrder + kSixZero,
         {"Multiple bodies are named \"Arm\"."},
         2,
         1,
         0},
        {"truncated body",
         kTwoVars + kBodyHead + kOrder + "   0\n",
         {"The file ends after 0 of the 1 announced records.",
          "Unable to read transformation 2 for body " + kArm + ".",
          "Unable to read system variable id for mapping."},
         2,
         0,
         0},
        {"real count",
         kTwoVars + kOneBody + "many\n",
         {"Unable to read number of Real markers."},
         2,
         1,
         0},
        {"negative real count",
         kTwoVars + kOneBody + "  -2\n",
         {"The number of Real markers must be specified by a positive integer."},
         2,
         1,
         0},
        {"real numbers",
         kTwoVars + kOneBody + "  2\n    1   0   1.000    Arm\n    2   x\n",
         {"Unable to read Real marker ID, prediction type and weight."},
         2,
         1,
         1},
        {"negative fix count",
         kTwoVars + kOneBody + "  0\n  -1\n",
         {"The number of Fix markers must be specified by a positive integer."},
         2,
         1,
         0},
        {"fix weight",
         kTwoVars + kOneBody + "  0\n  1\n    1 heavy  Arm\n",
         {"Unable to read Fix marker ID and weight."},
         2,
         1,
         0},
        {"negative double count",
         kTwoVars + kOneBody + "  0\n  0\n  -1\n",
         {"The number of Double markers must be specified by a positive integer."},
         2,
         1,
         0},
        {"double name",
         kTwoVars + kOneBody + "  0\n  0\n  1\n    1   1   1.000",
         {"The file ends after 0 of the 1 announced records.",
          "Unable to read Double marker body name."},
         2,
         1,
         0},
        {"artificial count",
         kTwoVars + kOneBody + "  0\n  0\n  0\n",
         {"Unable to read number of artificial markers."},
         2,
         1,
         0},
        {"negative artificial count",
         kTwoVars + kOneBody + "  0\n  0\n  0\n  -4\n",
         {"The number of Artificial markers must be specified by a positive integer."},
         2,
         1,
         0},
        {"artificial second name",
         kTwoVars + kOneBody + "  0\n  0\n  0\n  1\n    1   2   1.000    Arm                ",
         {"The file ends after 0 of the 1 announced records.",
          "Unable to read Artificial marker other body name."},
         2,
         1,
         0},
        {"unknown tag",
         kTwoVars + kOneBody + kNoMarkers + "EXCLUDE {\n  FILE_NAME: a\n}\n",
         {"Unexpected key word \"EXCLUDE\"."},
         2,
         1,
         0},
        {"unknown key",
         kTwoVars + kOneBody + kNoMarkers + "include {\n  FILE: a\n}\n",
         {"Unable to read include section.", "Unexpected key word \"FILE\"."},
         2,
         1,
         0},
        {"no file name",
         kTwoVars + kOneBody + kNoMarkers + "INCLUDE {\n  BODY_ID_OFFSET: 2\n}\n",
         {"Unable to read INCLUDE section.", "No FILE_NAME specified."},
         2,
         1,
         0},
        {"bad offset",
         kTwoVars + kOneBody + kNoMarkers + "INCLUDE {\n  FILE_NAME: a\n  body_id_offset: x\n}\n",
         {"Unable to read INCLUDE section.", "Invalid value for body_id_offset.",
          "Invalid integer value."},
         2,
         1,
         0},
        {"unclosed block",
         kTwoVars + kOneBody + kNoMarkers + "INCLUDE {\n  FILE_NAME: a\n",
         {"Hit end of file without reading '}' for tag INCLUDE"},
         2,
         1,
         0},
        {"stray line",
         kTwoVars + kOneBody + kNoMarkers + "garbage\n",
         {"No ':' or '{' following tag 'garbage'."},
         2,
         1,
         0},
    };
    for (BadInput& c : cases) {
        KtDefaultMessageList.clear();
        KhProbDefData def;
        // The header is valid in each case, so the read gets as far as the section under test.
        readText(def, kHeader + c.text);
        EXPECT_EQ(takeMessages(), c.errors) << c.name;
        EXPECT_EQ(def.sysVars.count(), c.sysVars) << c.name;
        EXPECT_EQ(def.bodyMaps.count(), c.bodies) << c.name;
        EXPECT_EQ(def.realMarkers.count(), c.realMarkers) << c.name;
        // Holds for the faulty include blocks as well: a block that fails leaves no entry, even
        // when its FILE_NAME had been read.
        EXPECT_EQ(def.includes.count(), 0) << c.name;
    }
}

// Goes from the outside in: a wrong title, a wrong version, a file that does not exist, and a file
// whose contents are at fault.
TEST(KhProbDefDataFile, HeaderAndMissingFile) {
    KtDefaultMessageList.clear();
    KhProbDefData def;
    readText(def, "Kyn Body Definition File\nv1.00\n");
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"File is not a Kyn Problem Definition File",
                                                        "Invalid datafile header id."}));
    // The title is right and only the version differs, which must be an error too. The text behind
    // it would be a valid variable count.
    readText(def, "Kyn Problem Definition File\nv2.00\n  0\n");
    EXPECT_TRUE(newestIsError());
    KtDefaultMessageList.clear();

    ScratchDir dir;
    def.readFile(dir.file("missing.pdf").c_str(), false);
    std::vector<std::string> messages = takeMessages();
    // Guards the access to the first message below.
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("missing.pdf"), std::string::npos) << messages[0];

    // The header is wrapped because two char pointers cannot be added.
    writeWhole(dir.file("bad.pdf"), std::string(kHeader) + "  x\n");
    def.readFile(dir.file("bad.pdf").c_str(), false);
    messages = takeMessages();
    // Newest first: readFile adds the message with the path after the one from reading the
    // contents, so the path comes before its cause.
    EXPECT_EQ(messages[0], "Unable to read '" + dir.file("bad.pdf") + "'.");
    EXPECT_EQ(messages[1], "Unable to read number of system variables.");
}

// FILE_NAME stands twice in the first block, and the later value wins. The second block ends with
// its brace and no line break, so the closing brace must count at the very end of the text.
TEST(KhProbDefDataFile, IncludeBlocksReadInAnyCaseAndAtTheVeryEnd) {
    KtDefaultMessageList.clear();
    KhProbDefData def;
    readText(def,
             kHeader + kTwoVars + kOneBody + kNoMarkers +
                 "include {\n  file_name: a.pdf\n  FILE_NAME: b.pdf\n  Sys_Var_Id_Offset: 4\n}\n"
                 "INCLUDE {\n  FILE_NAME: c.pdf\n}");
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    ASSERT_EQ(def.includes.count(), 2);
    // The list holds pointers, and data() gives the address of the stored pointer. That is why the
    // cast goes to a pointer to a pointer, which is then followed once.
    KtDLListReadCursor c(def.includes);
    const KhPDDInclude* first = *static_cast<KhPDDInclude* const*>(c.data());
    EXPECT_EQ(first->fileName, "b.pdf");
    EXPECT_EQ(first->sysVarIdOffset, 4);
    EXPECT_EQ(first->bodyNameSuffix, "");
    c.next();
    const KhPDDInclude* second = *static_cast<KhPDDInclude* const*>(c.data());
    EXPECT_EQ(second->fileName, "c.pdf");
    // The second block gives neither offset, so this line and the next pin the values for missing
    // keys: 0 for bodies and -1 for variables.
    EXPECT_EQ(second->bodyIdOffset, 0);
    EXPECT_EQ(second->sysVarIdOffset, -1);
    // A suffix read from a file is empty, not null, so its line is written back.
    EXPECT_NE(written(def).find("  BODY_NAME_SUFFIX: \n"), std::string::npos);
}

// The include tail counts as a whole. In both texts the first block is valid, but the fault in the
// second takes its entry away again.
TEST(KhProbDefDataFile, AFailedIncludeTailLeavesNoIncludeEntry) {
    const char* tails[] = {
        "INCLUDE {\n  FILE_NAME: a.pdf\n}\nINCLUDE {\n  BODY_ID_OFFSET: 1\n}\n",
        "INCLUDE {\n  FILE_NAME: a.pdf\n}\nEXCLUDE {\n  FILE_NAME: b.pdf\n}\n",
    };
    for (const char* tail : tails) {
        KtDefaultMessageList.clear();
        KhProbDefData def;
        // An entry from before the read must be gone too, so the check for 0 entries covers old
        // and new ones alike.
        def.addInclude("old.pdf", "", 0, -1);
        KtISStream is(tail);
        def.readIncludes(is);
        EXPECT_TRUE(newestIsError()) << tail;
        EXPECT_EQ(def.includes.count(), 0) << tail;
    }
    KtDefaultMessageList.clear();
}

// A path below the data directory is written with the variable's name in place of the directory,
// and reading puts the current value back.
TEST(KhProbDefDataFile, IncludePathsUnderTheDataDirectory) {
    ScratchDir dir;
    const char* old = getenv("TOVAK_DATA_DIR");
    // Copied into a string, because the pointer from getenv need not stay valid once setenv has
    // changed the variable.
    std::string saved = old ? old : "";
    // The value ends in a slash, and the written path must still have exactly one slash after the
    // variable's name.
    setenv("TOVAK_DATA_DIR", (dir.path() + "/").c_str(), 1);
    KhProbDefData def;
    def.addInclude((dir.path() + "/sub/a.pdf").c_str(), "", 0, -1);
    std::string text = written(def);
    EXPECT_NE(text.find("  FILE_NAME: $TOVAK_DATA_DIR/sub/a.pdf\n"), std::string::npos) << text;
    KhProbDefData back;
    KtDefaultMessageList.clear();
    readText(back, text);
    ASSERT_EQ(back.includes.count(), 1);
    EXPECT_EQ(
        (*static_cast<KhPDDInclude* const*>(KtDLListReadCursor(back.includes).data()))->fileName,
        (dir.path() + "/sub/a.pdf").c_str());
    // If the variable was not set before, it is removed and not left empty, since later code could
    // tell the two apart.
    if (old)
        setenv("TOVAK_DATA_DIR", saved.c_str(), 1);
    else
        unsetenv("TOVAK_DATA_DIR");
}

// ---- Cancel polling ----

int gPolls = 0;
// The number of the poll that answers yes, counted from 1. With 0 the hook never cancels, because
// the count has already been raised when the two are compared.
int gCancelAt = 0;
// Counts each call and asks for a cancel at exactly one of them. Both counters are global, so a
// test has to set them before each read.
bool countingHook(void*) {
    return ++gPolls == gCancelAt;
}

// Builds a whole variable section, the count line and n numbered records, so that the number of
// records alone decides how often the hook is called.
std::string manyVars(int n) {
    std::string text = "  " + std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i)
        text += "    " + std::to_string(i) + "    v" + std::to_string(i) + "\n";
    return text;
}

TEST(KhProbDefDataFile, CancelIsPolledAtRecordFourThenEveryThird) {
    KtCancelHook = countingHook;
    // Polls come at records 4, 7, 10 and 13, so 3 records give none, 12 give three and 13 give
    // four. A cancel at poll 2 falls on record 7, and that record is kept, which leaves 7. The
    // body and marker counts are 0 and add no polls, nor does the single include block.
    struct Case {
        int records, cancelAt, expectedPolls, kept;
    } cases[] = {
        {3, 0, 0, 3},   {4, 0, 1, 4},  {10, 0, 3, 10}, {12, 0, 3, 12},
        {13, 0, 4, 13}, {10, 1, 1, 4}, {10, 2, 2, 7},
    };
    for (const Case& c : cases) {
        gPolls = 0;
        gCancelAt = c.cancelAt;
        KtDefaultMessageList.clear();
        KhProbDefData def;
        readText(def, kHeader + manyVars(c.records) + "  0\n" + kNoMarkers +
                          "INCLUDE {\n  FILE_NAME: x\n}\n");
        EXPECT_EQ(gPolls, c.expectedPolls) << c.records << "/" << c.cancelAt;
        EXPECT_EQ(def.sysVars.count(), c.kept);
        if (c.cancelAt) {
            // Newest first: the hook's cancel is reported as "Canceled.", and the read adds "Read
            // aborted." after it.
            EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Read aborted.", "Canceled."}));
            EXPECT_EQ(def.includes.count(), 0) << "a cancel ends the whole read";
        } else {
            EXPECT_EQ(takeMessages(), std::vector<std::string>{});
            EXPECT_EQ(def.includes.count(), 1);
        }
    }
    // The hook is global, so leaving it set would count and possibly cancel the reads of later
    // tests.
    KtCancelHook = nullptr;
}

// The count of records starts again with each section. Two variables and one body are too few for
// a poll, so the first one comes at the fourth Real marker and four markers remain.
TEST(KhProbDefDataFile, CancelInMarkerSectionKeepsWhatWasRead) {
    KtCancelHook = countingHook;
    gPolls = 0;
    gCancelAt = 1;
    std::string reals = "  5\n";
    for (int i = 1; i <= 5; ++i)
        reals += "  " + std::to_string(i) + "   0   1.000    Arm\n";
    KtDefaultMessageList.clear();
    KhProbDefData def;
    readText(def, kHeader + kTwoVars + kOneBody + reals + "  0\n  0\n  0\n");
    // Taken away right after the read, before anything is checked.
    KtCancelHook = nullptr;
    EXPECT_EQ(def.realMarkers.count(), 4);
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Read aborted.", "Canceled."}));
}

// ---- Writing what the reader accepts ----

TEST(KhProbDefDataFile, WriterRefusesWhatItsReaderRejects) {
    // Each case spoils one thing in a fresh sample. The functions capture nothing, so they fit
    // into a plain function pointer.
    struct Case {
        const char* name;
        void (*spoil)(KhProbDefData&);
    } cases[] = {
        {"long description",
         [](KhProbDefData& d) { d.sysVars[0]->description = std::string(76, 'x').c_str(); }},
        {"description line break", [](KhProbDefData& d) { d.sysVars[0]->description = "a\nb"; }},
        {"empty body name", [](KhProbDefData& d) { d.bodyMaps[0]->name = "  "; }},
        {"null parent", [](KhProbDefData& d) { d.bodyMaps[0]->parent = KtStr(); }},
        {"quoted short name", [](KhProbDefData& d) { d.bodyMaps[0]->name = "\"Torso"; }},
        {"quote in long name",
         [](KhProbDefData& d) { d.bodyMaps[0]->name = "A \"very\" long body name"; }},
        {"duplicate body", [](KhProbDefData& d) { d.bodyMaps[1]->name = "Torso"; }},
        // Quoted, and trimmed by the reader to the name of the next body.
        {"duplicate long body behind blanks",
         [](KhProbDefData& d) { d.bodyMaps[1]->name = "  ForearmWithALongName_L"; }},
        {"transform order", [](KhProbDefData& d) { d.bodyMaps[0]->transformOrder[2] = 0; }},
        {"mapping beyond vars", [](KhProbDefData& d) { d.bodyMaps[0]->setMappingSysVar(0, 5); }},
        {"term beyond vars",
         [](KhProbDefData& d) {
             // Variable 9 does not exist, since the sample declares only 1 to 4.
             d.bodyMaps[0]->setMapping(0, combination(0, {{9, 1}}));
         }},
        {"code and terms disagree", [](KhProbDefData& d) { d.bodyMaps[0]->mappings[5].code = -4; }},
        // Six decimals write them as 0, which the reader would give back.
        {"constant nearer to 0 than the decimals",
         [](KhProbDefData& d) { d.bodyMaps[0]->mappings[1].constant = 1e-7f; }},
        {"factor nearer to 0 than the decimals",
         [](KhProbDefData& d) {
             // The factor is below half of the sixth decimal, 0.0000005, so it would round to 0.
             // The first term is valid, which shows that the later ones are checked as well.
             d.bodyMaps[0]->setMapping(0, combination(1, {{2, 1}, {3, -4e-7f}}));
         }},
        {"type one variable beyond vars",
         [](KhProbDefData& d) { d.bodyMaps[1]->typeOneSysVar = 2147483647; }},
        {"marker body line break", [](KhProbDefData& d) { d.fixMarkers[0]->body = "Ha\nnd"; }},
        {"weight not finite", [](KhProbDefData& d) { d.realMarkers[0]->weight = INFINITY; }},
        {"include without file", [](KhProbDefData& d) { d.addInclude(KtStr(), "", 0, -1); }},
        {"include suffix backslash",
         [](KhProbDefData& d) { d.addInclude("f.pdf", "_L\\", 0, -1); }},
        {"include file opens block", [](KhProbDefData& d) { d.addInclude("f {", "", 0, -1); }},
        {"include file opens block before a comment",
         [](KhProbDefData& d) { d.addInclude("f { # x", "", 0, -1); }},
        // The reader trims the value: the name would come back without its blank.
        {"include file leading blank", [](KhProbDefData& d) { d.addInclude(" f.pdf", "", 0, -1); }},
    };
    for (const Case& c : cases) {
        KhProbDefData def = sample();
        c.spoil(def);
        KtDefaultMessageList.clear();
        std::ostringstream os;
        EXPECT_FALSE(def.write(os)) << c.name;
        // Nothing may reach the stream, so the whole definition has to be checked before its first
        // character is written.
        EXPECT_EQ(os.str(), "") << c.name;
        EXPECT_TRUE(newestIsError()) << c.name;

        ScratchDir dir;
        const std::string path = dir.file("old.pdf");
        // A refused save must leave an existing file with its old contents and must not create a
        // new one, not even an empty one.
        writeWhole(path, "previous contents");
        EXPECT_FALSE(def.writeFile(path.c_str())) << c.name;
        EXPECT_EQ(readWhole(path), "previous contents") << c.name;
        EXPECT_FALSE(def.writeFile(dir.file("new.pdf").c_str())) << c.name;
        // access returns 0 when the file exists, so any other value means that it was not created.
        EXPECT_NE(access(dir.file("new.pdf").c_str(), F_OK), 0) << c.name;
    }
    KtDefaultMessageList.clear();
}

// The reason a name field is refused for, named in the message for the body.
TEST(KhProbDefDataFile, RefusedNamesSayWhy) {
    // A carriage return counts as a line break before the name is found to be empty, so " \r "
    // gets the line break message and the tab case the empty one. " x " is accepted, because
    // blanks at the ends of a name are no ground for refusal here.
    struct Case {
        const char* name;
        const char* message; // null: written
    } cases[] = {
        {"  ", "Body name \"  \" cannot be written: it is empty."},
        {"\t\v\f", "Body name \"\t\v\f\" cannot be written: it is empty."},
        {" \r ", "Body name \" \r \" cannot be written: it holds a line break."},
        {"Tor\nso", "Body name \"Tor\nso\" cannot be written: it holds a line break."},
        {"\"Torso", "Body name \"\"Torso\" cannot be written: it begins with a double quote."},
        {"A \"very\" long body name",
         "Body name \"A \"very\" long body name\" cannot be written: it is longer than 20 "
         "characters and holds a double quote."},
        {"Twenty characters ok", nullptr},
        {" x ", nullptr},
    };
    for (const Case& c : cases) {
        KhProbDefData def = sample();
        def.bodyMaps[0]->name = c.name;
        // The children of Torso take the new name as well, so the same text also stands in parent
        // fields, and these can add messages of their own.
        for (int i = 0; i < def.bodyMaps.count(); ++i)
            if (def.bodyMaps[i]->parent == "Torso")
                def.bodyMaps[i]->parent = c.name;
        KtDefaultMessageList.clear();
        std::ostringstream os;
        // This local hides the helper function of the same name for the rest of the loop body.
        const bool written = def.write(os);
        std::vector<std::string> messages = takeMessages();
        if (!c.message) {
            EXPECT_TRUE(written) << c.name;
            EXPECT_EQ(messages, std::vector<std::string>{}) << c.name;
            continue;
        }
        EXPECT_FALSE(written) << c.name;
        // Looks for the message among all of them, because the parent fields may have been refused
        // too.
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end()) << c.name;
    }
    KtDefaultMessageList.clear();
}

// A constant or factor other than 0 that the six decimals would write as 0 is refused, named in
// the message; the smallest ones the decimals keep are written and read back other than 0.
TEST(KhProbDefDataFile, MappingValuesWrittenAsZeroAreRefused) {
    // 1e-6 is written as 0.000001 and kept, while 1e-7 and 3e-7 would round to 0.000000. A real 0
    // loses nothing and is accepted. In the first two cases only one of the two values is too
    // small, so the message must name the right one.
    struct Case {
        float constant, factor;
        const char* message; // null: written
    } cases[] = {
        {1e-7f, 1, "Transformation 1 of body \"Torso\" cannot be written: its constant 1e-07 is "
                   "nearer to 0 than the 6 decimals the file keeps, which would write it as 0."},
        {2, -3e-7f, "Transformation 1 of body \"Torso\" cannot be written: its factor -3e-07 is "
                    "nearer to 0 than the 6 decimals the file keeps, which would write it as 0."},
        {1e-6f, -1e-6f, nullptr},
        {0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constant);
        KhProbDefData def = sample();
        def.bodyMaps[0]->setMapping(0, combination(c.constant, {{2, c.factor}}));
        KtDefaultMessageList.clear();
        std::ostringstream os;
        const bool written = def.write(os);
        std::vector<std::string> messages = takeMessages();
        if (c.message) {
            EXPECT_FALSE(written);
            // Just one message is expected, with the transformation counted from 1 although the
            // mapping's index is 0.
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            continue;
        }
        ASSERT_TRUE(written);
        KhProbDefData back;
        readText(back, os.str());
        EXPECT_EQ(takeMessages(), std::vector<std::string>{});
        // Guards the access to the first body below.
        ASSERT_GT(back.bodyMaps.count(), 0);
        // The mapping must come back equal as a whole, so the small values keep their sign and
        // size.
        EXPECT_TRUE(back.bodyMaps[0]->mappings[0] == def.bodyMaps[0]->mappings[0]);
    }
    KtDefaultMessageList.clear();
}

// A description made from long or odd names is cut to one the file gives back as it is: at
// most 75 characters, never inside a UTF-8 character, no line break, no blank at either end.
TEST(KhProbDefDataFile, MadeDescriptionsAreCutToWhatReadsBack) {
    const std::string seventyFour(74, 'a');
    // The limit counts bytes. 74 letters and a two-byte character make 76, so the character is
    // dropped whole and 74 remain; with 73 letters it ends at 75 and stays. After 74 letters a cut
    // at 75 would end in a blank, which is removed too. Line breaks turn into blanks, so "\r "
    // becomes two of them.
    struct Case {
        std::string made, kept;
    } cases[] = {
        {"Thigh combination rotation z term", "Thigh combination rotation z term"},
        {std::string(75, 'b'), std::string(75, 'b')},
        {std::string(90, 'c'), std::string(75, 'c')},
        {seventyFour + " Type 1 variable", seventyFour},
        {seventyFour + "\xc3\xa9 term", seventyFour},
        {std::string(73, 'd') + "\xc3\xa9 term", std::string(73, 'd') + "\xc3\xa9"},
        {"Tor\nso\r Type 1 variable", "Tor so  Type 1 variable"},
        {" lead Type 1 variable ", "lead Type 1 variable"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        const KtStr kept = KhWritableSysVarDescription(c.made.c_str());
        EXPECT_EQ(std::string(kept.charsOrEmpty()), c.kept);
        // A null result means there is nothing to object to. The cut and the check have to agree
        // on the limits, or made descriptions would be refused on saving.
        EXPECT_EQ(KhSysVarDescriptionProblem(kept), nullptr);
        PDDBuilder b;
        b.sysVar(1, kept.charsOrEmpty());
        KtDefaultMessageList.clear();
        std::ostringstream os;
        ASSERT_TRUE(b.def.write(os));
        KhProbDefData back;
        // Reads the text back as well, since the check alone would not show that the reader gives
        // back the same characters.
        readText(back, os.str());
        EXPECT_EQ(takeMessages(), std::vector<std::string>{});
        ASSERT_EQ(back.sysVars.count(), 1);
        EXPECT_EQ(std::string(back.sysVars[0]->description.charsOrEmpty()), c.kept);
    }
    KtDefaultMessageList.clear();
}

// A description as typed in a rename either reads back as it is or is refused with the reason:
// the reader trims the rest of the line, so blanks at its ends would be lost without a word.
TEST(KhProbDefDataFile, DescriptionsReadBackOrAreRefused) {
    // The description takes the rest of its line, so braces, '#', ':', quotes and a backslash are
    // ordinary characters here, unlike in include blocks. "x\r" gets the line break message and
    // not the one for blanks, although the carriage return stands at the end.
    struct Case {
        const char* description;
        const char* message; // null: written and read back unchanged
    } cases[] = {
        {"Pelvis TX", nullptr},
        {"", nullptr},
        {"a\tb {c} #d ;e :f \"g\" \\", nullptr},
        {"\xc3\xa9l\xc3\xa9ment", nullptr},
        {"  lead", "System variable 1 cannot be written: its description begins or ends with a blank."},
        {"trail ", "System variable 1 cannot be written: its description begins or ends with a blank."},
        {"\ttab", "System variable 1 cannot be written: its description begins or ends with a blank."},
        {"x\r", "System variable 1 cannot be written: its description holds a line break."},
    };
    for (const Case& c : cases) {
        PDDBuilder b;
        b.sysVar(1, c.description);
        KtDefaultMessageList.clear();
        std::ostringstream os;
        const bool written = b.def.write(os);
        std::vector<std::string> messages = takeMessages();
        if (c.message) {
            EXPECT_FALSE(written) << c.description;
            EXPECT_EQ(os.str(), "") << c.description;
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.description;
            // The check function must find the same fault as the writer, so that a caller can ask
            // for the reason before saving. The accepted cases are tested for a null result below.
            EXPECT_NE(KhSysVarDescriptionProblem(c.description), nullptr) << c.description;
            continue;
        }
        ASSERT_TRUE(written) << c.description;
        EXPECT_EQ(KhSysVarDescriptionProblem(c.description), nullptr) << c.description;
        KhProbDefData back;
        readText(back, os.str());
        EXPECT_EQ(takeMessages(), std::vector<std::string>{}) << c.description;
        ASSERT_EQ(back.sysVars.count(), 1) << c.description;
        EXPECT_EQ(std::string(back.sysVars[0]->description.charsOrEmpty()), c.description);
    }
    KtDefaultMessageList.clear();
}

// 75 is the longest description allowed; other tests show that one of 76 characters is refused by
// both the reader and the writer.
TEST(KhProbDefDataFile, DescriptionOfSeventyFiveCharactersRoundTrips) {
    PDDBuilder b;
    b.sysVar(1, std::string(75, 'd').c_str());
    KhProbDefData back;
    KtDefaultMessageList.clear();
    readText(back, written(b.def));
    EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    EXPECT_TRUE(back == b.def);
}

// Makes a save fail halfway through real output, not in the checks before it: the definition is
// valid, but the system refuses to let the file grow.
TEST(KhProbDefDataFile, FailedSaveKeepsThePreviousFile) {
    ScratchDir dir;
    const std::string path = dir.file("def.pdf");
    writeWhole(path, "previous contents");
    // 2000 variables with descriptions of 17 or more characters give over 34000 bytes, far beyond
    // the limit set below.
    PDDBuilder big;
    for (int i = 1; i <= 2000; ++i)
        big.sysVar(i, ("variable number " + std::to_string(i)).c_str());

    // Files may not grow beyond 1000 bytes while the definition is saved.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, because a process without special rights
    // could not raise it again.
    small.rlim_cur = 1000;
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call fails instead and the error can be handled. This must happen before
    // the limit is set.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    KtDefaultMessageList.clear();
    bool saved = big.def.writeFile(path.c_str());
    // The limit applies to the whole process, so it is lifted before any check runs or any other
    // file is written. The signal handler goes back only after that.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(newestIsError());
    EXPECT_EQ(newestText(), "Unable to write \"" + path + "\".");
    EXPECT_EQ(readWhole(path), "previous contents");
    KtDefaultMessageList.clear();
    // The same definition and path succeed without the limit, which shows that the limit caused
    // the failure and that it left nothing behind to block a later save.
    EXPECT_TRUE(big.def.writeFile(path.c_str()));
    EXPECT_EQ(readWhole(path), written(big.def));
}

// Saving does not create missing directories. The definition itself is valid, so the error comes
// from the path alone.
TEST(KhProbDefDataFile, UnwritablePathWritesNothing) {
    ScratchDir dir;
    KtDefaultMessageList.clear();
    EXPECT_FALSE(sample().writeFile(dir.file("no/such/dir/def.pdf").c_str()));
    EXPECT_TRUE(newestIsError());
    KtDefaultMessageList.clear();
}

} // namespace
