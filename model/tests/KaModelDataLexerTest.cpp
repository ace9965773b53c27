// Tests of the model definition header and of the text-position lexer: results, where the
// position is left, and the exact messages.
#include "model/KaModelDataLexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// A writable copy of a text, as the section readers hold it, with its start position.
struct Text {
    // The appended NUL ends the text for the lexer and for rest(), and it keeps data() usable for
    // an empty input. pos points into this object's own buffer, so a copied Text would still point
    // into the buffer of the one it was copied from.
    explicit Text(const std::string& s) : buffer(s.begin(), s.end()) {
        buffer.push_back('\0');
        pos = buffer.data();
    }
    // Builds its result from pos up to the NUL, so a call that moved the position past "NAME" in
    // "NAME: x" shows ": x", and one that left it alone shows the whole input again.
    std::string rest() const { return std::string(pos); }
    std::vector<char> buffer;
    char* pos;
};

// Lexer functions that take a position and a list, brought to one form for the table.
struct LexCase {
    // Becomes part of the test's name through caseName, so it has to be unique within its suite
    // and made of characters that GoogleTest accepts there.
    const char* name;
    const char* input;
    bool ok;
    const char* rest;     // the text from the position on, afterwards
    const char* messages; // joined, newest first
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name when a
// test fails; without it the struct would be shown as raw bytes.
void PrintTo(const LexCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const testing::TestParamInfo<LexCase>& i) {
    return i.param.name;
}

// One lexer call under test, run on a case's text.
template <bool (*Run)(char**, KtMessageList*)> void runCase(const LexCase& c) {
    Text t(c.input);
    KtMessageList list;
    EXPECT_EQ(Run(&t.pos, &list), c.ok);
    EXPECT_EQ(t.rest(), c.rest);
    EXPECT_EQ(takeJoinedMessages(list), c.messages);
}

bool endLine(char** pos, KtMessageList* list) {
    return KaMDEndLine(pos, list);
}
// KaMDOpenBlock takes no list, so the parameter is there just to fit the common signature, and the
// message column of its cases stays empty. The same goes for the two wrappers that follow.
bool openBlock(char** pos, KtMessageList*) {
    return KaMDOpenBlock(pos);
}
bool matchName(char** pos, KtMessageList*) {
    return KaMDMatchKeyword(pos, "NAME");
}
bool matchBlend(char** pos, KtMessageList*) {
    return KaMDMatchBlock(pos, "BLEND");
}

class EndLine : public testing::TestWithParam<LexCase> {};
TEST_P(EndLine, Case) {
    runCase<endLine>(GetParam());
}
// A success moves past the line end, or stops at the NUL when the text ends first. A failure puts
// the position back in front of the skipped blanks: "  x\n" is left whole, not as "x\n". Only
// spaces count as blanks here, so a tab is reported as the trailing character, and a '%' must come
// through the message formatting unchanged.
INSTANTIATE_TEST_SUITE_P(Lexer, EndLine,
                         testing::Values(LexCase{"LineEnd", "\nX", true, "X", ""},
                                         LexCase{"BlanksThenLineEnd", "   \nX", true, "X", ""},
                                         LexCase{"Comment", "  # note } x\nX", true, "X", ""},
                                         LexCase{"TextEnd", "", true, "", ""},
                                         LexCase{"BlanksThenTextEnd", "   ", true, "", ""},
                                         LexCase{"CommentAtTextEnd", " # c", true, "", ""},
                                         LexCase{"TrailingCharacter", "  x\n", false, "  x\n",
                                                 "Invalid character ('x') trailing '}'."},
                                         LexCase{"TabIsNoBlank", "\t\n", false, "\t\n",
                                                 "Invalid character ('\t') trailing '}'."},
                                         LexCase{"PercentIsPlainText", "%s%n\n", false, "%s%n\n",
                                                 "Invalid character ('%') trailing '}'."}),
                         caseName);

// The list may be null: the failure is then told by the return value alone, and the position is
// still put back before the blank.
TEST(EndLineWithoutList, FailsQuietly) {
    Text t(" x");
    EXPECT_FALSE(KaMDEndLine(&t.pos, nullptr));
    EXPECT_EQ(t.rest(), " x");
}

class OpenBlock : public testing::TestWithParam<LexCase> {};
TEST_P(OpenBlock, Case) {
    runCase<openBlock>(GetParam());
}
// The brace may have blanks before it and blanks or a comment after it, but then the line or the
// text has to end. With " {x\nX" the brace itself matches, yet the position goes back to the
// leading blank, so a caller can try another reading of the same text.
INSTANTIATE_TEST_SUITE_P(Lexer, OpenBlock,
                         testing::Values(LexCase{"Plain", " {\nX", true, "X", ""},
                                         LexCase{"WithComment", "{  # c\nX", true, "X", ""},
                                         LexCase{"AtTextEnd", "{", true, "", ""},
                                         LexCase{"TrailingText", " {x\nX", false, " {x\nX", ""},
                                         LexCase{"NoBrace", " x {\n", false, " x {\n", ""}),
                         caseName);

class MatchKeyword : public testing::TestWithParam<LexCase> {};
TEST_P(MatchKeyword, Case) {
    runCase<matchName>(GetParam());
}
// A keyword matches when the next character could not continue a word. Letters, digits and '_'
// continue it, so "NAMES", "NAME2" and "NAME_2" are refused, while '-' and ':' end it and stay in
// the rest. Leading blanks are not skipped and case matters.
INSTANTIATE_TEST_SUITE_P(Lexer, MatchKeyword,
                         testing::Values(LexCase{"Followed", "NAME: x", true, ": x", ""},
                                         LexCase{"WholeText", "NAME", true, "", ""},
                                         LexCase{"PunctuationFollows", "NAME-2", true, "-2", ""},
                                         LexCase{"LongerWord", "NAMES: x", false, "NAMES: x", ""},
                                         LexCase{"UnderscoreFollows", "NAME_2", false, "NAME_2",
                                                 ""},
                                         LexCase{"DigitFollows", "NAME2", false, "NAME2", ""},
                                         LexCase{"LeadingBlank", " NAME", false, " NAME", ""},
                                         LexCase{"OtherCase", "Name", false, "Name", ""},
                                         LexCase{"ShortText", "NAM", false, "NAM", ""}),
                         caseName);

class MatchBlock : public testing::TestWithParam<LexCase> {};
TEST_P(MatchBlock, Case) {
    runCase<matchBlend>(GetParam());
}
// The keyword and the opening brace line are taken together or not at all. In "BLEND { x\n" the
// keyword matches but the brace line does not, and the position returns to the 'B' rather than
// staying after the keyword.
INSTANTIATE_TEST_SUITE_P(
    Lexer, MatchBlock,
    testing::Values(LexCase{"Opener", "BLEND {\nX", true, "X", ""},
                    LexCase{"NoBrace", "BLEND\nX", false, "BLEND\nX", ""},
                    LexCase{"LongerWord", "BLENDS {\n", false, "BLENDS {\n", ""},
                    LexCase{"TextAfterBrace", "BLEND { x\n", false, "BLEND { x\n", ""}),
    caseName);

// The two matchers consume different amounts. KaMDMatchKeyword stops right after the word, so
// "FLEX {" advances by 4; KaMDMatchBlock goes on past the blank, the brace and the line end, so
// "BONES {\n" advances by 5 + 3 = 8.
TEST(MatchKeyword, EveryKeywordLengthInUse) {
    struct {
        const char* text;
        // A plain function pointer is enough because the lambdas capture nothing; each of them
        // carries its keyword as a literal in the call.
        bool (*match)(char**);
        size_t length;
    } cases[] = {
        {"FLEX {", [](char** p) { return KaMDMatchKeyword(p, "FLEX"); }, 4},
        {"POLYGONS {", [](char** p) { return KaMDMatchKeyword(p, "POLYGONS"); }, 8},
        {"COORDINATES {", [](char** p) { return KaMDMatchKeyword(p, "COORDINATES"); }, 11},
        {"SLIDER_NAME: x", [](char** p) { return KaMDMatchKeyword(p, "SLIDER_NAME"); }, 11},
        {"BONES {\n", [](char** p) { return KaMDMatchBlock(p, "BONES"); }, 8},
        {"LINES {\n", [](char** p) { return KaMDMatchBlock(p, "LINES"); }, 8},
        {"VECTORS {\n", [](char** p) { return KaMDMatchBlock(p, "VECTORS"); }, 10},
        {"EFFECTS {\n", [](char** p) { return KaMDMatchBlock(p, "EFFECTS"); }, 10},
        {"SLIDERS {\n", [](char** p) { return KaMDMatchBlock(p, "SLIDERS"); }, 10},
    };
    for (auto& c : cases) {
        Text t(c.text);
        EXPECT_TRUE(c.match(&t.pos)) << c.text;
        // Measured from the start of the buffer, so a match that stops one character early or late
        // fails even when the return value is right.
        EXPECT_EQ(size_t(t.pos - t.buffer.data()), c.length) << c.text;
    }
}

struct NameEntryCase {
    const char* name;
    const char* input;
    bool ok;
    const char* value; // the name afterwards ("<unchanged>" for the sentinel)
    const char* rest;
    const char* messages;
};

void PrintTo(const NameEntryCase& c, std::ostream* os) {
    *os << c.name;
}

class NameEntry : public testing::TestWithParam<NameEntryCase> {};

// The return value says whether the keyword and its colon were there, not whether the name was
// good. A caller that needs a valid name has to look at the messages as well.
TEST_P(NameEntry, Case) {
    const NameEntryCase& c = GetParam();
    Text t(c.input);
    KtMessageList list;
    // The sentinel tells an untouched name from one that was set to empty: "NAME:\nX" gives "",
    // while a refused name leaves "<unchanged>".
    KtStr name("<unchanged>");
    EXPECT_EQ(KaMDReadNameEntry("NAME", &name, &t.pos, &list), c.ok);
    EXPECT_EQ(std::string(name.chars()), c.value);
    EXPECT_EQ(t.rest(), c.rest);
    EXPECT_EQ(takeJoinedMessages(list), c.messages);
}

// A good entry is consumed with its line end, and blanks or tabs after the name are dropped. For
// "NAME: Left Hip" the call still returns true, but the name is not stored and the position rests
// on "Left Hip", after the colon and its blank. A backslash inside a line is an ordinary
// character, as is '#', but one right before the line end makes the name invalid. A blank before
// the colon means no match and no message.
INSTANTIATE_TEST_SUITE_P(
    Lexer, NameEntry,
    testing::Values(
        NameEntryCase{"OneBlank", "NAME: Hip\nX", true, "Hip", "X", ""},
        NameEntryCase{"NoBlank", "NAME:Hip\nX", true, "Hip", "X", ""},
        NameEntryCase{"SeveralBlanksAndTrailingOnes", "NAME:    Hip \t \nX", true, "Hip", "X", ""},
        NameEntryCase{"AtTextEnd", "NAME: Hip", true, "Hip", "", ""},
        NameEntryCase{"EmptyName", "NAME:\nX", true, "", "X", ""},
        NameEntryCase{"Punctuation", "NAME: l.hip#2\\x\nX", true, "l.hip#2\\x", "X", ""},
        NameEntryCase{"InnerBlank", "NAME: Left Hip\nX", true, "<unchanged>", "Left Hip\nX",
                      "Invalid value for NAME. | Names cannot contain spaces."},
        NameEntryCase{"InnerTab", "NAME: Left\tHip\n", true, "<unchanged>", "Left\tHip\n",
                      "Invalid value for NAME. | Names cannot contain spaces."},
        NameEntryCase{"BackslashAtLineEnd", "NAME: Hip\\\nX", true, "<unchanged>", "Hip\\\nX",
                      "Invalid value for NAME. | Names cannot contain spaces."},
        NameEntryCase{"FormatCharacters", "NAME: %s%d\n", true, "%s%d", "", ""},
        NameEntryCase{"BlankBeforeColon", "NAME : Hip\n", false, "<unchanged>", "NAME : Hip\n", ""},
        NameEntryCase{"LongerKeyword", "NAMES: Hip\n", false, "<unchanged>", "NAMES: Hip\n", ""}),
    [](const testing::TestParamInfo<NameEntryCase>& i) { return std::string(i.param.name); });

// The value "a b" is refused for each keyword, which brings out both messages. The joined text
// runs newest first, so the line naming the key was added after the one giving the reason.
TEST(NameEntry, EveryKeywordInUseAndTheKeyInItsMessage) {
    struct {
        const char* text;
        bool (*read)(KtStr*, char**, KtMessageList*);
        const char* key;
    } cases[] = {
        {"BODY: a b",
         [](KtStr* n, char** p, KtMessageList* l) { return KaMDReadNameEntry("BODY", n, p, l); },
         "BODY"},
        {"VERTICES: a b",
         [](KtStr* n, char** p, KtMessageList* l) {
             return KaMDReadNameEntry("VERTICES", n, p, l);
         },
         "VERTICES"},
        {"MATERIAL: a b",
         [](KtStr* n, char** p, KtMessageList* l) {
             return KaMDReadNameEntry("MATERIAL", n, p, l);
         },
         "MATERIAL"},
    };
    for (auto& c : cases) {
        Text t(c.text);
        KtMessageList list;
        KtStr name;
        // True even though the name is refused, since the keyword and the colon did match.
        EXPECT_TRUE(c.read(&name, &t.pos, &list));
        EXPECT_EQ(takeJoinedMessages(list),
                  std::string("Invalid value for ") + c.key + ". | Names cannot contain spaces.");
    }
}

// Unlike KaMDReadNameEntry, this call stops in front of the line end and leaves it to the caller;
// the blanks after "Hip" are already gone. The list holds an error before the call, and that must
// not turn a good name into a failure.
TEST(ReadName, LeavesThePositionOnTheLineEndAndJudgesOnlyItsOwnMessages) {
    Text t("Hip  \nX");
    KtMessageList list;
    list.error("an earlier failure");
    KtStr name;
    EXPECT_TRUE(KaMDReadName(&t.pos, &name, &list));
    EXPECT_EQ(name, "Hip");
    EXPECT_EQ(t.rest(), "\nX");
    EXPECT_EQ(takeJoinedMessages(list), "an earlier failure");

    // The same text already held is kept as it is.
    KtStr held("Hip");
    // The copy shares its characters with held, which gives the pointer comparison below something
    // to compare with.
    KtStr shared = held;
    Text again("Hip\n");
    EXPECT_TRUE(KaMDReadName(&again.pos, &held, &list));
    // Compares two character pointers, not two texts. If the reader had stored a new string with
    // the same letters, held would point elsewhere and this would fail.
    EXPECT_EQ(held.chars(), shared.chars());
}

struct FloatCase {
    const char* name;
    const char* input;
    float value;
    const char* rest;
    const char* messages;
};

void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadFloat : public testing::TestWithParam<FloatCase> {};

// Values are compared exactly, without a tolerance, so a reader that is off by the last bit of a
// float fails.
TEST_P(ReadFloat, Case) {
    const FloatCase& c = GetParam();
    Text t(c.input);
    KtMessageList list;
    float v = KaMDReadFloat(&t.pos, &list);
    if (std::isinf(c.value))
        EXPECT_TRUE(std::isinf(v));
    else
        EXPECT_EQ(v, c.value);
    EXPECT_EQ(t.rest(), c.rest);
    EXPECT_EQ(takeJoinedMessages(list), c.messages);
}

// Leading blanks stay consumed even on failure: "  abc" leaves "abc" and "   " leaves nothing. A
// refused number is left in place whole and gives 0, so 0 alone does not tell a failure from a
// real zero; the message does. Too large is an error, since 1e50 exceeds the largest float, but
// too small is not: 1e-50 is accepted as 0. "10 " guards against taking the 1 and leaving "0 "
// behind.
INSTANTIATE_TEST_SUITE_P(
    Lexer, ReadFloat,
    testing::Values(FloatCase{"Exponent", "1e-3 x", 0.001f, " x", ""},
                    FloatCase{"OneThenBlank", "  1 2", 1.0f, " 2", ""},
                    FloatCase{"ZeroThenLineEnd", "0\n", 0.0f, "\n", ""},
                    FloatCase{"OneAtTextEnd", "1", 1.0f, "", ""},
                    FloatCase{"TenIsNoShortcut", "10 ", 10.0f, " ", ""},
                    FloatCase{"Decimal", "1.5", 1.5f, "", ""},
                    FloatCase{"NegativeWithExponent", "-0.5e1,", -5.0f, ",", ""},
                    FloatCase{"LeadingPoint", " .25 ", 0.25f, " ", ""},
                    FloatCase{"PlusSign", "+3 ", 3.0f, " ", ""},
                    FloatCase{"LeadingTab", "\t2.5", 2.5f, "", ""},
                    FloatCase{"Hexadecimal", "0x10 ", 16.0f, " ", ""},
                    // Numbers that are not finite are refused: no writer could save them.
                    FloatCase{"Infinity", "inf ", 0.0f, "inf ", "Invalid float value."},
                    FloatCase{"NotANumber", "nan ", 0.0f, "nan ", "Invalid float value."},
                    FloatCase{"Overflow", "1e50 ", 0.0f, "1e50 ", "Invalid float value."},
                    FloatCase{"OverflowNegative", "-3.5e38 ", 0.0f, "-3.5e38 ",
                              "Invalid float value."},
                    FloatCase{"LargestFloat", "3.4028234e38 ", 3.4028234e38f, " ", ""},
                    FloatCase{"Underflow", "1e-50 ", 0.0f, " ", ""},
                    FloatCase{"LoneMinus", " -", 0.0f, "-", "Invalid float value."},
                    FloatCase{"Word", "  abc", 0.0f, "abc", "Invalid float value."},
                    FloatCase{"Nothing", "   ", 0.0f, "", "Invalid float value."}),
    [](const testing::TestParamInfo<FloatCase>& i) { return std::string(i.param.name); });

// Texts of numbers: digit runs of any length, points, signs, exponents and their neighbours.
std::string randomNumberText(std::mt19937& rng) {
    // The digits appear four times over, so 40 of the 51 characters are digits. That makes long
    // runs common while points, signs and exponent letters still turn up in odd places.
    static const char alphabet[] = "0123456789012345678901234567890123456789..--++eEx \n";
    std::uniform_int_distribution<int> length(1, 30);
    // sizeof counts the closing NUL and the distribution includes its upper bound, hence minus 2:
    // 52 bytes give the indices 0 to 50. With minus 1 the NUL could be drawn and would cut the
    // text short.
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 2);
    std::uniform_int_distribution<int> style(0, 3);
    std::string s;
    if (style(rng) == 0) {
        // A printed float of random bits.
        uint32_t bits = rng();
        float f;
        // Copying the bytes turns any 32-bit pattern into a float without breaking the aliasing
        // rules. Infinities, NaNs and denormals therefore occur too, and the first two print as
        // words that the reader has to refuse.
        std::memcpy(&f, &bits, sizeof f);
        char buffer[64];
        const char* formats[] = {"%.9g", "%.3g", "%e", "%.12f", "%.20g"};
        // The longest result comes from "%.12f" with a float near 3.4e38: a sign, 39 digits, a
        // point and 12 decimals make 53 characters, which fits the 64 bytes.
        std::snprintf(buffer, sizeof buffer, formats[rng() % 5], double(f));
        s = buffer;
    } else {
        int n = length(rng);
        for (int i = 0; i < n; ++i)
            s += alphabet[pick(rng)];
    }
    return s;
}

// Two properties are checked on each text. Where the quick conversion accepts, it must agree with
// strtof in value and end; the whole reader must agree with strtof on everything finite, whichever
// way it got the number.
TEST(ReadFloatProperty, TheQuickConversionAgreesWithStrtofOnEverythingItAccepts) {
    // The fixed seed repeats the same texts on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string s = randomNumberText(rng);
        float quick = 0;
        const char* end = nullptr;
        char* strtofEnd = nullptr;
        float general = std::strtof(s.c_str(), &strtofEnd);
        // The quick conversion may decline any text, and then nothing about it is compared here;
        // the count shows how often it took part.
        if (KaMDQuickFloat(s.c_str(), &quick, &end)) {
            ++accepted;
            ASSERT_EQ(end, strtofEnd) << '"' << s << '"';
            // Compares the bits and not the values, because == would let -0 pass for 0.
            ASSERT_EQ(std::memcmp(&quick, &general, sizeof quick), 0)
                << '"' << s << "\" quick " << quick << " strtof " << general;
        }
        // The whole reader gives strtof's value wherever strtof converts something finite,
        // and refuses the rest (infinities and NaN are no coordinates).
        Text t(s);
        KtMessageList list;
        float read = KaMDReadFloat(&t.pos, &list);
        const char* start = s.c_str();
        // The expected value is taken from the first character that is not a space, so a text
        // without a number gives generalEnd == start, which is how strtof reports that it
        // converted nothing.
        while (*start == ' ')
            ++start;
        char* generalEnd = nullptr;
        float expected = std::strtof(start, &generalEnd);
        // Both conditions are needed. For "x1" strtof returns 0, which is finite, but has moved
        // nowhere; for "1e50" it moves to the end but returns infinity.
        if (generalEnd != start && std::isfinite(expected)) {
            ASSERT_FALSE(list.hasMessages()) << '"' << s << '"';
            ASSERT_EQ(read, expected) << '"' << s << '"';
            // Both sides are offsets from the start of their own copy of the text, because the
            // reader works on t's buffer and strtof on s.
            ASSERT_EQ(t.pos - t.buffer.data(), generalEnd - s.c_str()) << '"' << s << '"';
        } else {
            ASSERT_EQ(takeJoinedMessages(list), "Invalid float value.") << '"' << s << '"';
        }
    }
    // Without this the first property could hold for a quick conversion that declines everything.
    // More than a quarter of the 200000 texts have to be accepted.
    EXPECT_GT(accepted, 50000);
}

// A failure gives the point (0, 0, 0) even if some coordinates were read: "1 x 3" loses the 1. The
// position rests on the bad number, at "x 3", and the third number is not tried, so there is one
// message and not two.
TEST(ReadPoint, StopsAtTheFirstBadNumber) {
    struct {
        const char* input;
        KtPoint point;
        const char* rest;
        const char* messages;
    } cases[] = {
        {"1 2 3 x", KtPoint(1, 2, 3), " x", ""},
        {" 1.5 -2 1e1\n", KtPoint(1.5f, -2, 10), "\n", ""},
        {"1 x 3", KtPoint(0, 0, 0), "x 3", "Invalid float value."},
        {"1 2", KtPoint(0, 0, 0), "", "Invalid float value."},
    };
    for (auto& c : cases) {
        Text t(c.input);
        KtMessageList list;
        // An entry that is already in the list must neither count as a failure of this call nor be
        // lost.
        list.error("earlier");
        KtPoint p = KaMDReadPoint(&t.pos, &list);
        EXPECT_EQ(p.x, c.point.x) << c.input;
        EXPECT_EQ(p.y, c.point.y) << c.input;
        EXPECT_EQ(p.z, c.point.z) << c.input;
        EXPECT_EQ(t.rest(), c.rest) << c.input;
        // Messages are joined newest first, so a failure reads "Invalid float value. | earlier"
        // and a success just "earlier".
        std::string expected = std::string(c.messages) + (*c.messages ? " | " : "") + "earlier";
        EXPECT_EQ(takeJoinedMessages(list), expected) << c.input;
    }
}

// Nine digits reach at most 999999999, which fits an int, so no overflow check is needed for an
// accepted index. The tenth digit refuses the whole number instead of leaving a shortened one.
// Failure returns 0, which is no valid index, and puts the position back before the skipped
// blanks, unlike KaMDReadFloat. "5/2" stops at the slash, which stays for the caller.
TEST(ReadVertexIndex, OneToNineDigitsWithoutALeadingZero) {
    struct {
        const char* input;
        int value;
        const char* rest;
        bool ok;
    } cases[] = {
        {"12 x", 12, " x", true},
        {"  7", 7, "", true},
        {"123456789", 123456789, "", true},
        {"5/2", 5, "/2", true},
        {"0", 0, "0", false},
        {"07", 0, "07", false},
        {"1234567890", 0, "1234567890", false},
        {"  x", 0, "  x", false},
        {" -1", 0, " -1", false},
        {"", 0, "", false},
    };
    for (auto& c : cases) {
        Text t(c.input);
        KtMessageList list;
        EXPECT_EQ(KaMDReadVertexIndex(&t.pos, &list), c.value) << c.input;
        EXPECT_EQ(t.rest(), c.rest) << c.input;
        EXPECT_EQ(takeJoinedMessages(list), c.ok ? "" : "Invalid vertex index value.") << c.input;
    }
}

// Indices count from 1, so with 5 vertices 1 to 5 are good. Below 1 the index is called invalid,
// above the count the vertex is said not to exist; with a count of 0 even index 1 fails.
TEST(CheckVertexIndex, NamesTheElementKindAndTheIndex) {
    struct {
        int index;
        int count;
        const char* messages;
    } cases[] = {
        {1, 5, ""},
        {5, 5, ""},
        {0, 5, "A POLYGON references a vertex using an invalid index (0)."},
        {-3, 5, "A POLYGON references a vertex using an invalid index (-3)."},
        {6, 5, "A POLYGON references a vertex (6) that does not exist."},
        {1, 0, "A POLYGON references a vertex (1) that does not exist."},
    };
    for (auto& c : cases) {
        KtMessageList list;
        // An empty message text marks the good cases, so it also gives the expected return value.
        EXPECT_EQ(KaMDCheckVertexIndex(c.index, c.count, "POLYGON", &list), *c.messages == 0);
        EXPECT_EQ(takeJoinedMessages(list), c.messages);
    }
}

// The position starts inside the block, after its opening brace. "B {" opens a second level, the
// first '}' closes that one and the second ends the body. The text keeps the inner braces and its
// last line end, but not the closing brace line, which is consumed together with its comment.
TEST(ReadBlockText, TakesTheBodyUpToTheMatchingBrace) {
    Text t("a: 1\nB {\nc: 2\n}\n}  # end\nX");
    KtMessageList list;
    KtStr text;
    EXPECT_TRUE(KaMDReadBlockText(&text, &t.pos, "T", &list));
    EXPECT_EQ(std::string(text.chars()), "a: 1\nB {\nc: 2\n}\n");
    EXPECT_EQ(t.rest(), "X");
    EXPECT_FALSE(list.hasMessages());

    Text open("a: 1\nB {\n}\n");
    // Filled beforehand to show that a failure resets the text to null instead of leaving the old
    // value. The position stays at the start of the body.
    text = "held";
    EXPECT_FALSE(KaMDReadBlockText(&text, &open.pos, "T", &list));
    EXPECT_TRUE(text.isNull());
    EXPECT_EQ(open.rest(), "a: 1\nB {\n}\n");
    EXPECT_EQ(takeJoinedMessages(list), "Hit end of file without reading '}' for tag T");
}

struct SkipCase {
    const char* name;
    const char* input;
    const char* rest;
    const char* messages;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.name;
}

class SkipEntry : public testing::TestWithParam<SkipCase> {};

TEST_P(SkipEntry, Case) {
    const SkipCase& c = GetParam();
    Text t(c.input);
    KtMessageList list;
    // The position goes in by value and the next one comes back as the result, so t.pos itself
    // does not move.
    char* next = KaMDSkipEntry(t.pos, &list);
    EXPECT_EQ(std::string(next), c.rest);
    EXPECT_EQ(takeJoinedMessages(list), c.messages);
}

// With a colon the value runs to the line end, and a backslash before the line end carries it on
// to the next line. With a brace the whole block goes, nested ones included. On failure the result
// points just after what was recognised: after the opening line of an unclosed block, or after the
// tag. For "%s\n" that is the start itself, so a loop over entries has to act on the message to
// end.
INSTANTIATE_TEST_SUITE_P(
    Lexer, SkipEntry,
    testing::Values(SkipCase{"SimpleValue", "FOO: bar baz\nX", "X", ""},
                    SkipCase{"ContinuedValue", "FOO: a \\\nb\nX", "X", ""},
                    SkipCase{"EmptyValue", "FOO:\nX", "X", ""},
                    SkipCase{"LineEndAfterBlanks", "FOO:   \nX", "X", ""},
                    SkipCase{"ValueAtTextEnd", "FOO: x", "", ""},
                    SkipCase{"Block", "FOO {\na: 1\nB {\n}\n}\nX", "X", ""},
                    SkipCase{"UnclosedBlock", "FOO {\na: 1\n", "a: 1\n",
                             "Hit end of file without reading '}' for tag FOO"},
                    SkipCase{"NeitherColonNorBrace", "FOO bar\n", " bar\n",
                             "No ':' or '{' following tag 'FOO'."},
                    SkipCase{"NoIdentifier", "%s\n", "%s\n", "No ':' or '{' following tag ''."}),
    [](const testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

// An input that ends before or right after X fails without a message, while a missing Z or a
// coordinate that is no number is named.
TEST(StreamReadPoint, ReadsThreeNumbersOrNamesTheMissingOne) {
    struct {
        const char* input;
        bool ok;
        const char* messages;
    } cases[] = {
        {"1 2.5 -3\n", true, ""},
        {"", false, ""},
        {"1", false, ""},
        {"x", false, "Error reading X coordinate."},
        {"1 x 3", false, "Error reading Y coordinate."},
        {"1 2", false, "Error reading Z coordinate."},
    };
    for (auto& c : cases) {
        // This reader takes no list and reports to the shared default one, so entries left by an
        // earlier case or test have to go first.
        KtDefaultMessageList.clear();
        std::istringstream in(c.input);
        KtPoint p(9, 9, 9);
        EXPECT_EQ(KaMDStreamReadPoint(in, p), c.ok) << c.input;
        EXPECT_EQ(takeJoinedMessages(), c.messages) << c.input;
        // The expected Y and Z are written out here because a single case succeeds; another good
        // input would need its own expected values.
        if (c.ok) {
            EXPECT_EQ(p.y, 2.5f);
            EXPECT_EQ(p.z, -3.0f);
        } else {
            EXPECT_EQ(p.x, 9.0f) << "the point is changed only when all three were read";
        }
    }
}

struct HeaderCase {
    const char* name;
    // A std::string and not a pointer, because the inputs are joined from magic and other parts
    // and have to outlive that expression.
    std::string input;
    bool ok;
    float version;
    const char* messages;
    // The default lets the failing cases leave it out; it is compared only after a success.
    const char* rest = "";
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class Header : public testing::TestWithParam<HeaderCase> {};

TEST_P(Header, Case) {
    const HeaderCase& c = GetParam();
    std::istringstream in(c.input);
    KtMessageList list;
    // No case expects -1, so the check below shows that a failed read stores nothing, not even a
    // version that was read but is unsupported.
    float version = -1;
    EXPECT_EQ(KaReadModelDataHeader(in, &version, &list), c.ok);
    EXPECT_EQ(version, c.ok ? c.version : -1.0f);
    EXPECT_EQ(takeJoinedMessages(list), c.messages);
    if (c.ok) {
        // The stream stands right after the version number.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest);
    }
}

const std::string magic = "Kyn Graphic Model File";

// The version is compared as a number, so v2, v2.00 and v2.000 are the same, and messages print it
// with two decimals. The first line may go on after the magic text up to 79 characters: magic has
// 22, so 57 dashes still pass and 58 do not. Blanks before the 'v' are allowed.
INSTANTIATE_TEST_SUITE_P(
    Lexer, Header,
    testing::Values(
        HeaderCase{"Standard", magic + "\nv2.00\nBODY {\n", true, 2.0f, "", "\nBODY {\n"},
        HeaderCase{"ShortVersion", magic + " written by hand\n  v2\n", true, 2.0f, "", "\n"},
        HeaderCase{"ThreeDecimals", magic + "\nv2.000", true, 2.0f, ""},
        HeaderCase{"LongestFirstLine", magic + std::string(79 - magic.size(), '-') + "\nv2.0\n",
                   true, 2.0f, "", "\n"},
        HeaderCase{"NewerVersion", magic + "\nv2.5\n", false, 0,
                   "Unsupported datafile version 2.50. Application supports version 2.00."},
        HeaderCase{"OlderVersion", magic + "\nv1.9\n", false, 0,
                   "Unsupported datafile version 1.90. Application supports version 2.00."},
        HeaderCase{"VersionThree", magic + "\nv3\n", false, 0,
                   "Unsupported datafile version 3.00. Application supports version 2.00."},
        HeaderCase{"Empty", "", false, 0, "Unable to read from file."},
        HeaderCase{"FirstLineTooLong", magic + std::string(80 - magic.size(), '-') + "\nv2\n",
                   false, 0, "Unable to read from file."},
        HeaderCase{"OtherMagic", "Kyn Graphic Model Fil\nv2\n", false, 0, "Invalid datafile type."},
        HeaderCase{"NoVersionLine", magic + "\n", false, 0, "Unable to read version identifier."},
        HeaderCase{"NoV", magic + "\nx2.00\n", false, 0, "Version identifier not found."},
        HeaderCase{"NoNumber", magic + "\nvabc\n", false, 0,
                   "Unable to read datafile version number."}),
    [](const testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST(Header, WriterOutputReadsBack) {
    std::ostringstream out;
    KaWriteModelDataHeader(out);
    EXPECT_EQ(out.str(), "Kyn Graphic Model File\nv2.00\n");
    std::istringstream in(out.str());
    KtMessageList list;
    // The version pointer may be null when the caller just wants to know whether the header is
    // good.
    EXPECT_TRUE(KaReadModelDataHeader(in, nullptr, &list));
}

TEST(CheckModelDataFile, ReadsPlainAndCompressedFilesAndReportsMissingOnes) {
    ScratchDir dir;
    std::string plain = dir.path() + "/plain.mdl";
    std::string packed = dir.path() + "/packed.mdl.gz";
    // The long tail holds no section, so the result rests on the two header lines.
    std::string body = "Kyn Graphic Model File\nv2.00\n" + std::string(100000, '#') + "\n";
    KtMessageList list;
    for (const std::string& path : {plain, packed}) {
        KtCompOFStream out;
        out.open(path.c_str(), &list);
        out << body;
        out.close();
    }
    // Stops here if writing failed, since reading the files back would then tell nothing about the
    // check itself.
    ASSERT_FALSE(list.hasMessages()) << takeJoinedMessages(list);
    for (const std::string& path : {plain, packed}) {
        float version = 0;
        EXPECT_TRUE(KaCheckModelDataFile(path.c_str(), &version, &list)) << path;
        EXPECT_EQ(version, 2.0f);
        EXPECT_FALSE(list.hasMessages()) << takeJoinedMessages(list);
    }
    {
        KtCompOFStream out;
        std::string old = dir.path() + "/old.mdl.gz";
        out.open(old.c_str(), &list);
        out << "Kyn Graphic Model File\nv1.00\n" << std::string(100000, '#');
        out.close();
        EXPECT_FALSE(KaCheckModelDataFile(old.c_str(), nullptr, &list));
        // Looks at the newest entry alone, which is the version message even if others were added
        // before it.
        EXPECT_EQ(newestText(list),
                  "Unsupported datafile version 1.00. Application supports version 2.00.");
        // The missing file below needs a clean list, or the old version error could pass for its
        // own.
        list.clear();
    }
    EXPECT_FALSE(KaCheckModelDataFile((dir.path() + "/missing.mdl").c_str(), nullptr, &list));
    EXPECT_TRUE(newestIsError(list));
}

} // namespace
