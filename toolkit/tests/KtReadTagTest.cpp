// Tests of the tagged text reader, the in-memory block scanner and the chunked text buffer.
#include "toolkit/KtReadTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ChunkStreamBuf.h"

namespace {

using testsupport::str;

// Checks the tagged text format through its readers: KtReadTag, which returns strings,
// KtReadTagView, which returns pointers and lengths, and KtScanBlock, which finds a block's end in
// memory. Tables of small inputs fix the rules for values, blocks and errors. The trace helpers
// then turn a complete reading into one string, so that readings from differently buffered streams
// can be compared whole. A block's value is itself tagged text, which is why readAll and flatten
// open a new stream on it and call themselves. The chunked text buffer is tested last, on its own.
std::string newestMessage(const KtMessageList& list) {
    return list.first() ? str(list.first()->text()) : std::string("<none>");
}

// The texts are held as bare pointers. The long ones point into the constant strings defined
// below, which live for the whole run.
struct EntryCase {
    const char* name;
    const char* input;
    const char* tag;
    const char* value;
    bool isSimple;
};

// Cases print by name, so that the test names stay the same from build to build.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadsOneEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(ReadsOneEntry, TagValueAndKind) {
    const EntryCase& c = GetParam();
    KtISStream is(c.input);
    KtMessageList list;
    KtStr tag, value;
    // Starts as the opposite of the expected kind, so the check fails if the reader does not
    // assign it.
    bool isSimple = !c.isSimple;
    ASSERT_TRUE(KtReadTag(is, &tag, &value, &isSimple, &list)) << newestMessage(list);
    EXPECT_FALSE(list.hasMessages());
    EXPECT_EQ(str(tag), c.tag);
    EXPECT_EQ(str(value), c.value);
    EXPECT_EQ(isSimple, c.isSimple);
    // Nothing of the entry is left: the next call reports the end of the entries.
    KtStr next;
    EXPECT_TRUE(KtReadTag(is, &next, &value, nullptr, &list));
    EXPECT_TRUE(next.isNull()) << str(next);
}

// Value and indentation are both longer than a 79-character line piece, so each has to be put
// together from several pieces.
const std::string longValue(200, 'v');
const std::string longEntry = std::string(100, ' ') + "LONG: " + longValue + "\n";
const std::string longBlock = "B {\n" + longEntry + std::string(90, ' ') + "}\n";
// A value line whose '{' falls right at the end of the reader's 79-character line pieces.
const std::string boundaryBlock = "B {\n" + std::string(76, 'x') + ": {\n" + std::string(85, '\t') +
                                  "}\n" + std::string(77, 'y') + ": 1\\\n" + std::string(78, ' ') +
                                  "}z\n}\n";
const std::string boundaryInner = std::string(76, 'x') + ": {\n}\n" + std::string(77, 'y') +
                                  ": 1\\\n" + std::string(78, ' ') + "}z\n";
const std::string longInner = "LONG: " + longValue + "\n";

// A simple value loses the backslash of a continuation but keeps the line feed and the next line's
// indentation. A block keeps the backslash as well, because its text is parsed again later.
// Indentation inside a block is dropped, and a comment line leaves an empty line behind. A '{'
// nests only as the last thing on its line, apart from a comment: "X: a {" nests, "X: a { b" does
// not. A '}' closes only at the start of a line.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadsOneEntry,
    testing::Values(
        EntryCase{"Simple", "A: 1\n", "A", "1", true},
        EntryCase{"TrimsBothSides", "  Tag  two :  v a l \t\n", "Tag  two", "v a l", true},
        EntryCase{"EmptyValue", "A:\n", "A", "", true},
        EntryCase{"EmptyTag", ": x\n", "", "x", true},
        EntryCase{"FirstColonSplits", "T: a:b\n", "T", "a:b", true},
        EntryCase{"ColonWinsOverBrace", "A { B: 1\n", "A { B", "1", true},
        EntryCase{"LastLineWithoutLineFeed", "A: 1", "A", "1", true},
        EntryCase{"ContinuationKeepsInnerBlanks", "A: 1 \\\n  2\n", "A", "1 \n  2", true},
        EntryCase{"ContinuationOverSeveralLines", "A: 1\\\n2\\\n3\n", "A", "1\n2\n3", true},
        EntryCase{"ContinuationAtEndOfInput", "A: 1\\", "A", "1", true},
        EntryCase{"CarriageReturns", "A: 1\\\r\n2\r\n", "A", "1\n2", true},
        EntryCase{"SkipsCommentsAndBlankLines", "\n  # c\n\t\n  A: 1\n", "A", "1", true},
        EntryCase{"HashInsideValue", "A: x # y\n", "A", "x # y", true},
        EntryCase{"EmptyBlock", "A {\n}\n", "A", "", false},
        EntryCase{"BlockOpeningWithComment", "A {   # note\n}\n", "A", "", false},
        EntryCase{"BlockDropsIndentation", "A {\n    X: 1\n\tY: 2\n}\n", "A", "X: 1\nY: 2\n",
                  false},
        EntryCase{"NestedBlock", "B {\n  X: 1\n  # c\n  S {\n    Y: 2\n  }\n}\n", "B",
                  "X: 1\n\nS {\nY: 2\n}\n", false},
        EntryCase{"BraceInsideLineDoesNotNest", "B {\n  X: a { b\n}\n", "B", "X: a { b\n", false},
        EntryCase{"ValueEndingInBraceNests", "B {\n  X: a {\n  }\n}\n", "B", "X: a {\n}\n", false},
        EntryCase{"BraceWithCommentNests", "B {\n  S {  # c\n  }\n}\n", "B", "S {  # c\n}\n",
                  false},
        EntryCase{"NestedCommentContinues", "B {\n  S { # c \\\n  T {\n  }\n}\n", "B",
                  "S { # c \\\n  T {\n}\n", false},
        EntryCase{"ClosingBraceInsideLine", "B {\n  X: }\n}\n", "B", "X: }\n", false},
        EntryCase{"ClosingLineWithComment", "B {\n  X: 1\n}   # end\n", "B", "X: 1\n", false},
        EntryCase{"NestedClosingLineWithComment", "B {\n S {\n } # c\n}\n", "B", "S {\n}\n", false},
        EntryCase{"ClosingLineAtEndOfInput", "B {\nX: 1\n}", "B", "X: 1\n", false},
        EntryCase{"ContinuedLineNotExamined", "B {\n  X: 1\\\n  }x {\n}\n", "B", "X: 1\\\n  }x {\n",
                  false},
        EntryCase{"BlockCarriageReturns", "B {\r\n  X: 1\r\n  S {\r\n  }\r\n}\r\n", "B",
                  "X: 1\nS {\n}\n", false},
        EntryCase{"LongLinesAndIndentation", longBlock.c_str(), "B", longInner.c_str(), false},
        EntryCase{"PieceBoundaries", boundaryBlock.c_str(), "B", boundaryInner.c_str(), false}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(KtReadTag, ReadsEntriesOneAfterAnother) {
    const char* text = "# header comment\n"
                       "A: 1\n"
                       "\n"
                       "B {\n"
                       "  X: 2\n"
                       "}\n"
                       "C: 3\n";
    KtISStream is(text);
    KtMessageList list;
    std::vector<std::string> seen;
    // The bound ends the loop even if the reader never reports the end.
    for (int i = 0; i < 10; ++i) {
        KtStr tag, value;
        ASSERT_TRUE(KtReadTag(is, &tag, &value, nullptr, &list));
        // A null tag together with a true result marks the end; an empty tag would be an entry
        // such as ": x".
        if (tag.isNull())
            break;
        seen.push_back(str(tag) + "=" + str(value));
    }
    // Comments and blank lines give no entries, and a block's value keeps the line feed of its
    // last line.
    EXPECT_EQ(seen, (std::vector<std::string>{"A=1", "B=X: 2\n", "C=3"}));
}

TEST(KtReadTag, NestedBlocksParseAgainFromTheirText) {
    KtISStream is("OUTER {\n  INNER {\n    LEAF: deep\n  }\n}\n");
    KtMessageList list;
    KtStr tag, value;
    bool simple = true;
    ASSERT_TRUE(KtReadTag(is, &tag, &value, &simple, &list));
    ASSERT_FALSE(simple);
    // The value of a block is complete tagged text, so each level is read by opening a stream on
    // the value of the level above.
    KtISStream inner(value.chars());
    KtStr innerTag, innerValue;
    ASSERT_TRUE(KtReadTag(inner, &innerTag, &innerValue, &simple, &list));
    EXPECT_EQ(str(innerTag), "INNER");
    KtISStream leaf(innerValue.chars());
    KtStr leafTag, leafValue;
    ASSERT_TRUE(KtReadTag(leaf, &leafTag, &leafValue, &simple, &list));
    EXPECT_EQ(str(leafTag), "LEAF");
    EXPECT_EQ(str(leafValue), "deep");
    EXPECT_TRUE(simple);
}

TEST(KtReadTag, ZeroBytesInsideABlockAreDropped) {
    // A zero byte would otherwise end the value string early or leave it unterminated.
    std::istringstream is(std::string("B {\n  X: a\0b\n}\nC: 1\n", 20));
    KtMessageList list;
    KtStr tag, value;
    ASSERT_TRUE(KtReadTag(is, &tag, &value, nullptr, &list));
    // "X: ab" and its line feed make 6; with the zero byte kept it would be 7.
    EXPECT_EQ(value.length(), 6);
    EXPECT_EQ(str(value), "X: ab\n");
    KtStr next;
    ASSERT_TRUE(KtReadTag(is, &next, &value, nullptr, &list));
    // The closing line was used up together with the block, so reading goes on at the entry after
    // it.
    EXPECT_EQ(str(next), "C");
}

TEST(KtReadTag, EndOfEntriesLeavesTagUnassigned) {
    struct {
        const char* input;
        bool assignsFlag;
    } cases[] = {{"", false}, {"\n\n", true}, {"  # only\n\t\n# comments", true}};
    // Reaching the end is a success, told apart only by the null tag. The flag is left alone when
    // there is no line at all, but becomes false once a blank or comment line has been read.
    for (const auto& c : cases) {
        KtISStream is(c.input);
        KtMessageList list;
        KtStr tag, value("kept");
        bool simple = true;
        EXPECT_TRUE(KtReadTag(is, &tag, &value, &simple, &list)) << c.input;
        EXPECT_TRUE(tag.isNull());
        EXPECT_EQ(str(value), "kept");
        EXPECT_EQ(simple, !c.assignsFlag) << c.input;
        EXPECT_FALSE(list.hasMessages());
    }
}

TEST(KtReadTag, BlockAtEndOfInputLeavesStreamUsable) {
    // Readers holding entries in a tree stop when the stream reports failure after a call;
    // a closing line without a line feed must still count as read.
    KtISStream is("B {\nX: 1\n}");
    KtMessageList list;
    KtStr tag, value;
    ASSERT_TRUE(KtReadTag(is, &tag, &value, nullptr, &list));
    // The end of the input may have been reached here, but only the following call, which finds
    // nothing to read, may set the fail state.
    EXPECT_FALSE(is.fail());
    KtStr next;
    EXPECT_TRUE(KtReadTag(is, &next, &value, nullptr, &list));
    EXPECT_TRUE(next.isNull());
    EXPECT_TRUE(is.fail());
}

struct ErrorCase {
    const char* name;
    const char* input;
    // The complete text, compared exactly.
    const char* message;
    const char* tag; // expected tag after the call; "<null>" when not assigned
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportsSyntaxError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReportsSyntaxError, MessageAndResult) {
    const ErrorCase& c = GetParam();
    KtISStream is(c.input);
    KtMessageList list;
    // An error must leave the value alone, and this text shows whether it did.
    KtStr tag, value("kept");
    bool simple = true;
    EXPECT_FALSE(KtReadTag(is, &tag, &value, &simple, &list));
    ASSERT_TRUE(list.first());
    EXPECT_TRUE(list.first()->isError());
    // One fault gives one message, without follow-up errors from the callers further up.
    EXPECT_FALSE(list.first()->hasNext());
    EXPECT_EQ(newestMessage(list), c.message);
    EXPECT_EQ(str(tag), c.tag);
    EXPECT_EQ(str(value), "kept");
    // The flag is false after each of these errors, also where the line never turned out to be a
    // block.
    EXPECT_FALSE(simple);
}

// The tag is assigned as soon as the opening line is accepted, so errors further inside the block
// leave it set while the value stays untouched. Errors in a nested block name the outermost tag:
// the ';' after the brace of S is reported for 'A'. Text from the input must reach the message as
// an argument and not as a format, which the "%s%n" cases check.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReportsSyntaxError,
    testing::Values(ErrorCase{"LineWithoutColonOrBrace", "  just words\n",
                              "No ':' or '{' following tag 'just words'.", "<null>"},
                    ErrorCase{"LineTextIsNeverAFormat", "%s%n%d here\n",
                              "No ':' or '{' following tag '%s%n%d here'.", "<null>"},
                    ErrorCase{"TextAfterOpeningBrace", "A { x\n}\n",
                              "Invalid characters trailing '{' for 'A'.", "A"},
                    ErrorCase{"TextAfterClosingBrace", "A {\n  X: 1\n} x\n",
                              "Invalid character ('x') trailing '}' for 'A'.", "A"},
                    ErrorCase{"TextAfterNestedClosingBrace", "A {\n S {\n }; \n}\n",
                              "Invalid character (';') trailing '}' for 'A'.", "A"},
                    ErrorCase{"EndInsideBlock", "A {\n  X: 1\n",
                              "Hit end of file without reading '}' for tag A", "A"},
                    ErrorCase{"EndInsideBlockLine", "A {\n  X: 1",
                              "Hit end of file without reading '}' for tag A", "A"},
                    ErrorCase{"EndAfterNestedBlock", "A {\n S {\n }\n",
                              "Hit end of file without reading '}' for tag A", "A"},
                    ErrorCase{"EndInsideComment", "A {\n # c",
                              "Hit end of file without reading '}' for tag A", "A"},
                    ErrorCase{"EndInsideContinuation", "A {\n X: 1\\\n",
                              "Hit end of file without reading '}' for tag A", "A"},
                    ErrorCase{"UnclosedTagIsNeverAFormat", "%s%n {\n",
                              "Hit end of file without reading '}' for tag %s%n", "%s%n"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Reads every entry of a text, descending into blocks, and returns the number of entries, or
// -1 at the first error.
int readAll(const char* text, KtMessageList* list, int depth = 0) {
    KtISStream is(text);
    int count = 0;
    // The bound turns a reader that makes no progress into a test failure instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, list))
            return -1;
        if (tag.isNull())
            return count;
        ++count;
        // Below 50 levels a block is counted but not opened, which limits the recursion on deeply
        // nested input.
        if (!simple && depth < 50) {
            // Reading a block does not judge the lines inside it as entries; a line without ':' or
            // '{' fails only when the block's text is read in its turn.
            int inner = readAll(value.chars(), list, depth + 1);
            if (inner < 0)
                return -1;
            count += inner;
        }
    }
    ADD_FAILURE() << "reader did not reach the end of the input";
    return -1;
}

TEST(KtReadTag, MalformedInputNeverCrashesOrHangs) {
    // Random texts over the characters that matter to the format: every read either succeeds
    // or fails with exactly one error message, and always ends.
    const char alphabet[] = "{}:#\\\n\r \tab";
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int length = static_cast<int>(random() % 120);
        // The size of the array less one leaves out its terminating zero.
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % (sizeof alphabet - 1)];
        KtMessageList list;
        int count = readAll(text.c_str(), &list);
        if (count < 0) {
            ASSERT_TRUE(list.first()) << text;
            EXPECT_TRUE(list.first()->isError());
        }
        // Scanning the same text as a block's inner text ends inside it too.
        KtMessageList scanList;
        // The scanner takes this text as if the opening line had just been read. Whatever it
        // finds, both pointers have to stay within the text, its terminating zero being the last
        // place allowed.
        KtBlockEnd end = KtScanBlock(text.c_str(), KtStr("T"), &scanList);
        EXPECT_GE(end.end, text.c_str());
        EXPECT_LE(end.next, text.c_str() + text.size());
    }
}

// Flattens every entry of a stream into "path=value" lines, descending into blocks.
bool flatten(std::istream& is, const std::string& prefix, std::vector<std::string>* out,
             KtMessageList* list) {
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, list))
            return false;
        if (tag.isNull())
            return true;
        if (simple) {
            // The prefix carries the tags of the enclosing blocks, so M1 in MARKERS in BODY
            // becomes "BODY.MARKERS.M1=1.0 2.0 3.0".
            out->push_back(prefix + str(tag) + "=" + str(value));
        } else {
            KtISStream inner(value.chars());
            // An error at any depth ends the whole walk; the lines collected up to then stay in
            // the list.
            if (!flatten(inner, prefix + str(tag) + ".", out, list))
                return false;
        }
    }
}

std::string allMessages(const KtMessageList& list) {
    std::string text;
    // Every message starts a line with the word "message", which lets a test look for the first
    // one right after a trace line.
    for (const KtMessage* m = list.first(); m; m = m->next())
        text += "message " + str(m->text()) + '\n';
    return text;
}

// Everything one read of every entry shows: results, tags and values with every byte, kinds,
// messages and the stream's state after each entry, then the text left unread.
std::string readTrace(std::istream& is) {
    std::string trace;
    KtMessageList list;
    for (int guard = 0; guard < 10000; ++guard) {
        // A value that was not assigned shows up in the trace as "<kept>".
        KtStr tag, value("<kept>");
        bool simple = false;
        const bool read = KtReadTag(is, &tag, &value, &simple, &list);
        trace += read ? "ok " : "failed ";
        trace +=
            tag.isNull() ? std::string("<null>") : std::string(tag.chars(), size_t(tag.length()));
        // Built from pointer and length, so that zero bytes are part of the comparison.
        trace +=
            '=' + std::string(value.chars(), size_t(value.length())) + (simple ? " simple" : "");
        trace += " state " + std::to_string(int(is.rdstate())) + '\n';
        if (!read || tag.isNull())
            break;
    }
    trace += allMessages(list);
    is.clear();
    // Reads the raw characters, white space included, and so shows exactly where the reader
    // stopped.
    trace += "rest " + std::string(std::istreambuf_iterator<char>(is), {});
    return trace;
}

// The same for views: kinds, every byte of tags and values, whether the value holds a zero
// byte (marked when the flag and the bytes disagree), block strings, messages and states.
std::string viewTrace(std::istream& is) {
    std::string trace;
    KtMessageList list;
    // One view serves all entries, so a field left over from the entry before would show in the
    // trace.
    KtTagView entry;
    for (int guard = 0; guard < 10000; ++guard) {
        const bool read = KtReadTagView(is, &entry, &list);
        trace += read ? "ok " : "failed ";
        trace += std::to_string(int(entry.kind)) + ' ';
        // Only a simple entry is given as pointers and lengths. Blocks, errors and the end are
        // shown by the two block strings.
        if (entry.kind == KtTagView::Simple) {
            const std::string value(entry.value, entry.valueLength);
            trace += std::string(entry.tag, entry.tagLength) + '=' + value;
            // The mark makes a wrong flag visible in the trace itself, where the test searches for
            // it.
            if (entry.valueHoldsZeroByte != (value.find('\0') != std::string::npos))
                trace += " <zero byte flag wrong>";
        } else {
            trace += str(entry.blockTag) + '=' + str(entry.blockValue);
        }
        trace += " state " + std::to_string(int(is.rdstate())) + '\n';
        if (!read || entry.kind == KtTagView::End)
            break;
    }
    trace += allMessages(list);
    is.clear();
    trace += "rest " + std::string(std::istreambuf_iterator<char>(is), {});
    return trace;
}

// Lines taken straight from the stream's buffer read as lines taken through getline: every
// text reads the same whether it lies in one buffer or arrives in small pieces, as strings
// and as views.
TEST(KtReadTag, ReadsTheSameWhateverTheStreamsBufferHolds) {
    using namespace std::string_literals;
    // "A: " and 252 characters make 255, exactly one piece of a simple entry's line.
    const std::string fill(252, 'x');
    std::vector<std::string> texts = {
        "A: 1\nB: 2\n",
        "A: 1\r\nB:  2 \r\n\nC: 3",
        "A: " + fill + "\nB: " + fill + "y\r\nC: " + fill + "\rD: 4\n",
        "A: 1\\\n2\\\r\n3\nB { \n X: 1\n}\nC: 3\n",
        "A: x\0y\nB\0: 2\n"s,
        "# comment\n  \n\tA:\n",
        "A: " + std::string(600, 'z') + "\nB: 2\n",
    };
    // Lines whose ':', zero byte and line feed stand on either side of a 16-character step,
    // in either order.
    const int steps[] = {0, 1, 14, 15, 16, 17, 31, 32, 33, 47};
    for (int colon : steps)
        for (int zero : steps) {
            // The first length ends the line right after the colon, the others end it on a
            // multiple of 16.
            for (int end : {colon + 1, 16, 32, 48}) {
                // Both marks have to lie inside the line. With the colon at 15 and the zero byte
                // at 16, the two lengths of 16 are skipped and 32 and 48 remain.
                if (end <= colon || end <= zero)
                    continue;
                std::string line(size_t(end), 'k');
                line[size_t(colon)] = ':';
                // Where both fall on the same place, the colon stays and the line has no zero
                // byte.
                if (zero != colon)
                    line[size_t(zero)] = '\0';
                // The line comes twice, once ended by a line feed and once by the end of the
                // input, with a plain entry between them.
                texts.push_back(line + "\nT: v\n" + line);
            }
        }
    // And random texts over the characters that matter, with runs across the 255-character
    // piece boundary.
    const char* const parts[] = {"A", "b", ":", " ", "\t", "\r", "\n", "\\", "{", "}", "#", "\v"};
    std::mt19937 random(2027);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i) {
            // Of 16 equal chances, 12 go to the single parts, 2 to the start of a new entry, 1 to
            // a zero byte and 1 to a run of 250 to 259 characters, which lies on either side of
            // the 255-character piece.
            const unsigned pick = random() % 16;
            if (pick < 12)
                text += parts[pick];
            else if (pick < 14)
                text += "\nT: v";
            else if (pick == 14)
                text += '\0';
            else
                text += std::string(250 + random() % 10, 'w');
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // Strings and views each get a stream of their own, since a reading uses its stream up.
        std::istringstream whole(text), wholeViews(text);
        const std::string expected = readTrace(whole);
        const std::string expectedViews = viewTrace(wholeViews);
        EXPECT_EQ(std::string::npos, expectedViews.find("<zero byte flag wrong>")) << text;
        // 1, 2 and 7 split nearly everything, while 255, 256 and 257 put the refill right around
        // the end of a piece.
        for (size_t size :
             {size_t(1), size_t(2), size_t(7), size_t(255), size_t(256), size_t(257)}) {
            testsupport::ChunkStreamBuf buffer(text, size), viewBuffer(text, size);
            std::istream is(&buffer), views(&viewBuffer);
            ASSERT_EQ(readTrace(is), expected) << "areas of " << size << " bytes:\n" << text;
            ASSERT_EQ(viewTrace(views), expectedViews) << "views, areas of " << size << " bytes:\n"
                                                       << text;
        }
    }
}

struct RefillCase {
    const char* name;
    std::string text;
    // For a block that ends with an error: the last line of the trace before the messages, and
    // the text the stream has left (the rest of the offending character's 79-character line
    // piece is read, as the reader's line pieces read it).
    const char* failure;
    const char* rest;
};

// Blocks whose lines, comments, continuations and closing lines cross the refills of a small
// stream buffer read as they do from one buffer, with the same value, messages, stream state
// and unread text; where a block fails, the stream stops where the line pieces stop.
TEST(KtReadTag, BlocksReadTheSameAcrossTheBuffersRefills) {
    using namespace std::string_literals;
    // The run of eights grows by 7 and wraps at 90, so the line ends fall at shifting places
    // relative to the refills. The "{ 7 }" in the middle of a line opens no block.
    std::string numbers;
    for (int i = 0; i < 40; ++i)
        numbers += "    V: " + std::to_string(i) + ".5 -2.25e+01 3.125 0.0625 { 7 } 1.0 2.0 " +
                   std::string(size_t(i * 7 % 90), '8') + "\n";
    // The unread text follows from the 79-character pieces. In TrailingCharacterFarIntoALine the
    // closing line has 1 + 100 + 1 + 60 = 162 characters; the x is number 102, in the second
    // piece, which ends at 158, so 4 of the y are left. After the carriage return the line has 93
    // characters and the x lies in the first piece, which leaves 14 of the w. The states are
    // stream bits: 2 is the end of the input, 6 adds failure.
    const RefillCase cases[] = {
        {"LongLines", "B {\n" + numbers + "}\nC: 1\n", nullptr, nullptr},
        {"NestedAndComments",
         "B {\n  S {  # c\n  # " + std::string(100, 'x') + "\n  X: a { b\n  }  # end\n}\nC: 2\n",
         nullptr, nullptr},
        {"ContinuationAcrossRefill",
         "B {\n  X: " + std::string(90, 'a') + "\\\r\n  }y {\n  S {\n" + std::string(80, ' ') +
             "}\n}\n",
         nullptr, nullptr},
        {"ZeroBytesAndCarriageReturns",
         "B {\r\n X: 1\0 2\r\n"s + std::string(100, 'z') + "\0\r\n  }\r\n"s, nullptr, nullptr},
        {"LastLineWithoutLineFeed", "B {\n X: 1\n" + std::string(85, ' ') + "}  # end", nullptr,
         nullptr},
        {"Unclosed", "B {\n X: " + std::string(200, 'q') + "\n S {\n }\n", "failed B=<kept> state 6",
         ""},
        {"TrailingCharacterFarIntoALine",
         "B {\n}" + std::string(100, ' ') + "x" + std::string(60, 'y') + "\nC: 1\n",
         "failed B=<kept> state 0", "yyyy\nC: 1\n"},
        {"TrailingCharacterAtEndOfInput", "B {\n X: 1\n}  x", "failed B=<kept> state 2", ""},
        {"TrailingCharacterAfterCarriageReturn",
         "B {\n X: 1\n}\rx" + std::string(90, 'w') + "\nC: 1\n", "failed B=<kept> state 0",
         "wwwwwwwwwwwwww\nC: 1\n"},
    };
    for (const RefillCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream whole(c.text);
        const std::string expected = readTrace(whole);
        if (c.failure) {
            // The failure has to be the last trace line before the messages, so the two are
            // searched for as one text.
            EXPECT_NE(std::string::npos, expected.find(std::string(c.failure) + "\nmessage "))
                << expected;
            // The last "rest " in the trace starts the unread text.
            EXPECT_EQ(expected.substr(expected.rfind("rest ")), "rest " + std::string(c.rest));
        } else {
            EXPECT_EQ(std::string::npos, expected.find("failed")) << expected;
        }
        // Areas of 7 bytes split every line; none at all makes every character come through
        // the stream's own reads.
        for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(17), size_t(100)}) {
            testsupport::ChunkStreamBuf buffer(c.text, size);
            std::istream is(&buffer);
            EXPECT_EQ(readTrace(is), expected) << "areas of " << size << " bytes";
        }
    }
}

// The views read the same entries as the strings, with the same messages.
TEST(KtReadTagView, GivesTheEntriesKtReadTagGives) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {
        "A: 1\n B :\t2 \\\n 3\nC {\n X: 1\n}\nD: x\0y\nE:\n"s,
        "A: 1\\\n" + std::string(300, 'y') + "\\\nz\nB: 2\n",
        "A: 1\nB\n",
        "A {\n X: 1\n",
        "A: " + std::string(KtMaxTagLineLength, 'q') + "\n",
    };
    for (const std::string& text : texts) {
        // Only the start is shown, because the last text is over 16 million characters long.
        SCOPED_TRACE(text.substr(0, 40));
        std::istringstream strings(text), views(text);
        KtMessageList stringList, viewList;
        KtTagView entry;
        for (int guard = 0; guard < 100; ++guard) {
            KtStr tag, value;
            bool simple = false;
            const bool read = KtReadTag(strings, &tag, &value, &simple, &stringList);
            ASSERT_EQ(KtReadTagView(views, &entry, &viewList), read);
            // The stream state is compared after every entry, so the two readers may not differ
            // even in when they notice the end.
            EXPECT_EQ(views.rdstate(), strings.rdstate());
            if (!read) {
                // After an error the view carries the tag, if one was assigned, in its block tag.
                EXPECT_EQ(str(entry.blockTag), str(tag));
                break;
            }
            if (tag.isNull()) {
                EXPECT_EQ(entry.kind, KtTagView::End);
                break;
            }
            if (simple) {
                // The kind is checked first, since the pointers are read only for a simple entry.
                ASSERT_EQ(entry.kind, KtTagView::Simple);
                EXPECT_EQ(std::string(entry.tag, entry.tagLength), str(tag));
                EXPECT_EQ(std::string(entry.value, entry.valueLength),
                          std::string(value.chars(), size_t(value.length())));
                EXPECT_EQ(entry.valueHoldsZeroByte,
                          std::string(entry.value, entry.valueLength).find('\0') !=
                              std::string::npos);
            } else {
                ASSERT_EQ(entry.kind, KtTagView::Block);
                EXPECT_EQ(str(entry.blockTag), str(tag));
                EXPECT_EQ(str(entry.blockValue), str(value));
            }
        }
        EXPECT_EQ(allMessages(viewList), allMessages(stringList));
    }
}

TEST(KtReadTag, ReadsAFileWithCarriageReturnsAndLongLines) {
    // Binary mode keeps the carriage returns for the reader to deal with. The folder is joined to
    // the name as a string literal, so the build has to define it as one.
    std::ifstream file(VANDRA_TEST_DATA_DIR "/tagged_crlf.txt", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    KtMessageList list;
    std::vector<std::string> entries;
    ASSERT_TRUE(flatten(file, "", &entries, &list)) << newestMessage(list);
    std::string words;
    // Forty words and 39 blanks make 199 characters, more than two of a block's 79-character
    // pieces.
    for (int i = 0; i < 40; ++i)
        words += i ? " word" : "word";
    // The value of M2 is a continued line inside a block. Reading the blocks kept its backslash
    // and indentation; reading the entry then removed only the backslash, so the 8 blanks before
    // 5.0 remain.
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "NAME=sample file",
                           "BODY.ID=3",
                           "BODY.PARENT=ReferenceSystemZero",
                           "BODY.MARKERS.M1=1.0 2.0 3.0",
                           "BODY.MARKERS.M2=4.0 \n        5.0 6.0",
                           "BODY.DESCRIPTION=" + words,
                           "LAST=done",
                       }));
}

// A simple entry's line is taken in pieces of 255 characters: a carriage return that ends a
// piece is dropped, and one that follows a full piece ends the line as a line feed does; a
// carriage return inside a piece stays.
TEST(KtReadTag, SimpleEntryLinesAreTakenInPiecesOf255Characters) {
    const std::string fill251(251, 'x'), fill252(252, 'x');
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> entries;
    };
    // "A: " and 251 characters make 254, so the carriage return is number 255, ends the piece and
    // is dropped, and "yy" joins the value. With 252 characters the piece is already full, so the
    // return comes after it and ends the line.
    const Case cases[] = {
        {"return ending a piece", "A: " + fill251 + "\ryy\nB: 2\n", {"A=" + fill251 + "yy", "B=2"}},
        {"return after a full piece", "A: " + fill252 + "\rB: 2\n", {"A=" + fill252, "B=2"}},
        {"line feed after a full piece", "A: " + fill252 + "\nB: 2\n", {"A=" + fill252, "B=2"}},
        {"return inside a piece", "A: 1\r2\nB: 2", {"A=1\r2", "B=2"}},
        {"full piece at the end", "A: " + fill252, {"A=" + fill252}},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.input);
        KtMessageList list;
        std::vector<std::string> entries;
        EXPECT_TRUE(flatten(is, "", &entries, &list)) << c.what;
        EXPECT_EQ(entries, c.entries) << c.what;
        EXPECT_FALSE(list.hasMessages()) << c.what;
    }
}

// Zero bytes and the rarer white space of simple entries: the tag ends where the first ':'
// before any zero byte stands, the value keeps its zero bytes (for the callers to judge), and
// both are trimmed of blanks, vertical tabs and form feeds, a zero byte stopping the trim.
TEST(KtReadTag, SimpleEntriesKeepZeroBytesOfTheValueAndTrimAroundThem) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string input;
        const char* tag;   // "<null>" when not assigned
        std::string value; // every byte; "<kept>" when not assigned
        const char* message;
        std::string nextTag; // the entry after it ("<null>": the end)
    };
    // "1 \0 " loses only its last blank, since the trim stops at the zero byte and the blank
    // before it stays. Trimming comes after continuation lines are joined, so "1 " followed by a
    // blank line becomes "1". A colon or brace behind a zero byte is not seen, and the message
    // quotes the line only up to that byte.
    const Case cases[] = {
        {"zero byte inside the value", "A: x\0y\nB: 2\n"s, "A", "x\0y"s, "", "B"},
        {"zero byte and blanks at the value's end", "A: 1 \0 \n"s, "A", "1 \0"s, "", "<null>"},
        {"value of a zero byte", "A: \0\n"s, "A", "\0"s, "", "<null>"},
        {"vertical tab and form feed trimmed", " \v\fA\t: \v1\f\n"s, "A", "1", "", "<null>"},
        {"blank value", "A: \t \n"s, "A", "", "", "<null>"},
        {"zero byte in a continued value", "A: 1\\\n2\0\\\n3\nB: 2\n"s, "A", "1\n2\0\n3"s, "", "B"},
        {"continuation line of a zero byte", "A: 1\\\n\0\n"s, "A", "1\n\0"s, "", "<null>"},
        {"continuation line that is blank", "A: 1 \\\n \t\nB: 2\n"s, "A", "1", "", "B"},
        {"continued tag-only line", "A:\\\n x\n"s, "A", "x", "", "<null>"},
        {"colon after a zero byte", "A\0B: 1\n"s, "<null>", "<kept>",
         "No ':' or '{' following tag 'A'.", "<null>"},
        {"line starting with a zero byte", "\0: x\n"s, "<null>", "<kept>",
         "No ':' or '{' following tag ''.", "<null>"},
        {"brace after a zero byte", "A\0{\n}\n"s, "<null>", "<kept>",
         "No ':' or '{' following tag 'A'.", "<null>"},
        {"comment holding a zero byte", "# a\0: b\nA: 1\n"s, "A", "1", "", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream is(c.input);
        KtMessageList list;
        KtStr tag, value("<kept>");
        bool simple = false;
        const bool read = KtReadTag(is, &tag, &value, &simple, &list);
        // An empty message in the table stands for an entry that must be read.
        EXPECT_EQ(read, *c.message == '\0');
        EXPECT_EQ(str(tag), c.tag);
        // Compared by length, since a comparison as C strings would stop at the first zero byte.
        EXPECT_EQ(std::string(value.chars(), size_t(value.length())), c.value);
        EXPECT_EQ(simple, read);
        if (!read) {
            EXPECT_EQ(newestMessage(list), c.message);
            continue;
        }
        EXPECT_FALSE(list.hasMessages()) << newestMessage(list);
        KtStr next;
        EXPECT_TRUE(KtReadTag(is, &next, &value, nullptr, &list));
        EXPECT_EQ(str(next), c.nextTag);
    }
}

TEST(KtReadTag, SimpleEntryLinesBeyondTheCapAreAnErrorButBlocksAreNot) {
    const size_t cap = KtMaxTagLineLength;
    const std::string longName(cap - 6, 'n'); // "NAME: " and this fill the cap exactly
    struct Case {
        const char* what;
        std::string input;
        bool accepted;
    };
    // One more character than the limit is refused, and zero bytes count like any others. In the
    // continuation case the second line alone has limit + 2 characters. A line of that length
    // inside a block is accepted, because the limit holds for the lines of simple entries.
    const Case cases[] = {
        {"line at the cap", "NAME: " + longName + "\nNEXT: 1\n", true},
        {"line over the cap", "NAME: " + longName + "x\nNEXT: 1\n", false},
        {"zero bytes without a line feed", std::string(cap + 10, '\0'), false},
        {"continuation over the cap", "NAME: a\\\n" + longName + "xxxxxxxx\n", false},
        {"block over the cap", "BLOCK {\n" + longName + "xxxxxxxx\n}\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream is(c.input);
        KtMessageList list;
        KtStr tag, value;
        EXPECT_EQ(c.accepted, KtReadTag(is, &tag, &value, nullptr, &list));
        if (c.accepted) {
            EXPECT_FALSE(list.hasMessages()) << newestMessage(list);
            EXPECT_GE(size_t(value.length()), longName.size());
        } else {
            std::string message = newestMessage(list);
            // The limit is written out in the message, so changing KtMaxTagLineLength means
            // changing this text too.
            EXPECT_EQ(0u, message.find("Line longer than 16777216 characters: '")) << message;
            // The overlong line itself must not end up in the message; only a short quote of it
            // may.
            EXPECT_LT(message.size(), 200u);
        }
    }
}

TEST(KtReadTag, MessagesQuoteAtMostAFewHundredCharactersOfTheFile) {
    // About a million characters stay well below the line limit of 16777216, so the errors come
    // from the missing ':' or '}' and not from the length.
    const std::string huge(1 << 20, 'q');
    const std::string inputs[] = {huge + "\n", huge + " {\n", huge + " {\nx\n"};
    for (const std::string& input : inputs) {
        std::istringstream is(input);
        KtMessageList list;
        KtStr tag, value;
        EXPECT_FALSE(KtReadTag(is, &tag, &value, nullptr, &list) && list.hasMessages());
        std::string message = newestMessage(list);
        EXPECT_LT(message.size(), 400u);
        // The quote is cut after KtMessageQuoteLimit characters and the dots show that something
        // was left out.
        EXPECT_NE(std::string::npos, message.find(std::string(KtMessageQuoteLimit, 'q') + "..."))
            << message.substr(0, 100);
    }
}

TEST(KtScanBlock, FindsTheClosingLine) {
    struct {
        const char* text;
        int end;  // index of the closing '}'
        int next; // index where scanning continues
    } cases[] = {
        {"}\nrest", 0, 2},
        {"  X: 1\n}\nrest", 7, 9},
        {"  X: 1\n  S {\n    Y: }\n  }\n  } # done\nrest", 28, 37},
        {"X: 1\\\n}\n}\n", 8, 10},
        {"# }\n}", 4, 5},
        {"S { # c \\\n}\n}\n}\n", 14, 16},
        {"X: 1\r\n}\r\nrest", 6, 9},
    };
    for (const auto& c : cases) {
        KtMessageList list;
        KtBlockEnd result = KtScanBlock(c.text, KtStr("T"), &list);
        EXPECT_FALSE(list.hasMessages()) << c.text << ": " << newestMessage(list);
        // Both results point into the text that was passed in, so subtracting its start gives the
        // index.
        EXPECT_EQ(result.end - c.text, c.end) << c.text;
        EXPECT_EQ(result.next - c.text, c.next) << c.text;
    }
}

TEST(KtScanBlock, ReportsErrorsWhereItStopped) {
    // When the closing line is missing, the stop is the end of the text. When a character follows
    // the '}', the stop is that character: in "X: 1\n} x" the x at 7.
    struct {
        const char* text;
        const char* message;
        int stop;
    } cases[] = {
        {"  X: 1\n", "Hit end of file without reading '}' for tag T", 7},
        {"  S {\n  }\n", "Hit end of file without reading '}' for tag T", 10},
        {"X: 1\n} x\n", "Invalid character ('x') trailing '}' for 'T'.", 7},
    };
    for (const auto& c : cases) {
        KtMessageList list;
        KtBlockEnd result = KtScanBlock(c.text, KtStr("T"), &list);
        ASSERT_TRUE(list.first()) << c.text;
        EXPECT_TRUE(list.first()->isError());
        EXPECT_EQ(newestMessage(list), c.message);
        EXPECT_EQ(result.end - c.text, c.stop) << c.text;
        // After an error there is nowhere to continue, so both pointers are the same.
        EXPECT_EQ(result.next, result.end);
    }
}

TEST(KtTextChunkList, CollectsTextAcrossChunks) {
    KtTextChunkList empty;
    EXPECT_EQ(empty.length(), 0u);
    // An empty list gives an empty string and not a null one, which would show as "<null>".
    EXPECT_EQ(str(empty.toStr()), "");

    std::string expected;
    KtTextChunkList chunks;
    for (int i = 0; i < 3000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        // Every seventh step appends a whole piece of up to 499 characters, the first of them
        // empty, and the steps between append single characters. This way both forms of append
        // meet partly filled chunks.
        if (i % 7 == 0) {
            std::string piece(static_cast<size_t>(i % 500), c);
            ASSERT_TRUE(chunks.append(piece.data(), piece.size()));
            expected += piece;
        } else {
            ASSERT_TRUE(chunks.append(c));
            expected += c;
        }
    }
    EXPECT_EQ(chunks.length(), expected.size());
    EXPECT_EQ(str(chunks.toStr()), expected);

    KtTextChunkList exact;
    // Exactly two chunks' worth in a single call: the text has to be carried over into a second
    // chunk, and the last chunk ends up full with nothing left over.
    std::string full(2 * KtTextChunkList::chunkSize, 'q');
    ASSERT_TRUE(exact.append(full.data(), full.size()));
    EXPECT_EQ(exact.length(), full.size());
    EXPECT_EQ(str(exact.toStr()), full);
}

} // namespace
