// Tests of the read-back rule of the tagged text format: every value is written at each place
// and read back through KtReadTag, and the rule must say "reads back" exactly when it does.
#include "toolkit/KtTagValueRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"

namespace {

std::string text(const KtStr& s) {
    return s.isNull() ? std::string() : std::string(s.chars(), size_t(s.length()));
}

// The text as a string, zero bytes included.
KtStr toStr(const std::string& s) {
    std::string marked = s;
    std::replace(marked.begin(), marked.end(), '\0', '#');
    KtStr value(marked.c_str());
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\0')
            value.setChar(int(i), '\0');
    return value;
}

// Reads the one entry of `input`; false when the reader refuses it or more entries follow.
bool readOneEntry(const std::string& input, bool simple, const char* tag, std::string* value) {
    KtISStream is(input.c_str());
    KtMessageList list;
    KtStr readTag, readValue;
    bool isSimple = !simple;
    if (!KtReadTag(is, &readTag, &readValue, &isSimple, &list) || list.hasMessages())
        return false;
    if (isSimple != simple || text(readTag) != tag)
        return false;
    *value = text(readValue);
    KtStr next, nextValue;
    return KtReadTag(is, &next, &nextValue, nullptr, &list) && next.isNull();
}

// Writes the value where `place` puts it and reads it back; true when it comes back unchanged.
bool readsBack(const std::string& value, KtTagValuePlace place) {
    std::string read;
    switch (place) {
    case KtTagValuePlace::SimpleLine:
        return readOneEntry("TAG: " + value + "\n", true, "TAG", &read) && read == value;
    case KtTagValuePlace::LineInBlock: {
        std::string inner;
        if (!readOneEntry("OUTER {\n  TAG: " + value + "\n}\n", false, "OUTER", &inner))
            return false;
        return readOneEntry(inner, true, "TAG", &read) && read == value;
    }
    case KtTagValuePlace::WithinBlockLine:
        // The text must also keep to its line: a line break would start a line of its own.
        return readOneEntry("OUTER {\n  head " + value + " tail\n}\n", false, "OUTER", &read) &&
               read == "head " + value + " tail\n" && value.find('\n') == std::string::npos;
    case KtTagValuePlace::BlockText:
        return readOneEntry("TAG {\n" + value + "}\n", false, "TAG", &read) && read == value;
    }
    return false;
}

struct ValueCase {
    const char* name;
    std::string value;
    // Whether it reads back at each place: a simple line, a line in a block, within a block
    // line, as a block's text.
    bool simpleLine, lineInBlock, withinBlockLine, blockText;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class TagValueRule : public testing::TestWithParam<ValueCase> {};

TEST_P(TagValueRule, SaysReadsBackExactlyWhenTheReaderGivesTheValueBack) {
    const ValueCase& c = GetParam();
    const std::pair<KtTagValuePlace, bool> places[] = {
        {KtTagValuePlace::SimpleLine, c.simpleLine},
        {KtTagValuePlace::LineInBlock, c.lineInBlock},
        {KtTagValuePlace::WithinBlockLine, c.withinBlockLine},
        {KtTagValuePlace::BlockText, c.blockText}};
    KtStr value = toStr(c.value);
    for (const auto& place : places) {
        SCOPED_TRACE("place " + std::to_string(int(place.first)));
        EXPECT_EQ(readsBack(c.value, place.first), place.second);
        const char* problem = KtTagValueProblem(value, place.first);
        EXPECT_EQ(problem == nullptr, place.second) << (problem ? problem : "reads back");
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostileValues, TagValueRule,
    testing::Values(
        ValueCase{"Plain", "plain", true, true, true, false},
        ValueCase{"Empty", "", true, true, true, true},
        ValueCase{"TwoWords", "two words", true, true, true, false},
        ValueCase{"ColonInside", "a:b", true, true, true, false},
        ValueCase{"TabInside", "tab\there", true, true, true, false},
        ValueCase{"EndsWithBrace", "name{", true, false, true, false},
        ValueCase{"EndsWithSpacedBrace", "name {", true, false, true, false},
        ValueCase{"BraceBeforeComment", "name{  # note", true, false, false, false},
        ValueCase{"BraceInside", "a{b", true, true, true, false},
        ValueCase{"LeadingBlank", " lead", false, false, true, false},
        ValueCase{"TrailingBlank", "trail ", false, false, true, false},
        ValueCase{"EndsWithBackslash", "ends\\", false, false, true, false},
        ValueCase{"LineBreak", "line\nbreak", false, false, false, false},
        // The line reader takes 255 characters at a time and ends a line at a
        // carriage return that starts a piece.
        ValueCase{"CarriageReturn", std::string(250, 'c') + "\rhere", false, false, false, false},
        ValueCase{"ZeroByte", std::string("zero\0byte", 9), false, false, false, false},
        ValueCase{"BeginsWithHash", "#hash", true, true, true, false},
        ValueCase{"BeginsWithClosingBrace", "}brace", true, true, true, false},
        ValueCase{"BlockLine", "plain\n", false, false, false, true},
        ValueCase{"BlockLines", "a b\n\nc: d\n", false, false, false, true},
        ValueCase{"BlockLineWithHashInside", "x # not a comment\n", false, false, false, true},
        ValueCase{"BlockCommentLine", "#comment\n", false, false, false, false},
        ValueCase{"BlockClosingLine", "}\n", false, false, false, false},
        ValueCase{"BlockIndentedLine", "  indented\n", false, false, false, false},
        ValueCase{"BlockLineEndsWithBrace", "x{\n", false, false, false, false},
        ValueCase{"BlockContinuedLine", "a\\\n  } #raw {\n", false, false, false, true},
        ValueCase{"BlockEndsContinued", "a\\\n", false, false, false, false},
        ValueCase{"BlockNoFinalLineFeed", "a\nb", false, false, false, false}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// The problem named does not depend on the value's length: a zero byte comes first wherever it
// stands, then a line break, then the rules of the line.
TEST(TagValueRule, TheProblemNamedIsTheSameForShortAndLongValues) {
    const struct {
        const char* tail;
        size_t tailLength;
        const char* problem;
    } cases[] = {{"\nz\0", 4, "holds a zero byte"},
                 {"\0\n", 2, "holds a zero byte"},
                 {"x\ry", 3, "holds a line break"},
                 {"x\n", 2, "holds a line break"},
                 {"x ", 2, "begins or ends with white space"},
                 {"x\\", 2, "ends in a backslash"},
                 {"x", 1, nullptr}};
    for (size_t lead : {0u, 10u, 61u, 62u, 63u, 64u, 65u, 200u}) {
        for (const auto& c : cases) {
            const std::string text = std::string(lead, 'a') + std::string(c.tail, c.tailLength);
            const char* problem = KtTagValueProblem(toStr(text), KtTagValuePlace::SimpleLine);
            SCOPED_TRACE("length " + std::to_string(text.size()));
            if (c.problem)
                EXPECT_STREQ(problem, c.problem);
            else
                EXPECT_EQ(problem, nullptr);
        }
    }
}

TEST(TagValueRule, NullReadsBackAsEmpty) {
    for (KtTagValuePlace place : {KtTagValuePlace::SimpleLine, KtTagValuePlace::LineInBlock,
                                  KtTagValuePlace::WithinBlockLine, KtTagValuePlace::BlockText})
        EXPECT_EQ(KtTagValueProblem(KtStr(), place), nullptr);
}

} // namespace
