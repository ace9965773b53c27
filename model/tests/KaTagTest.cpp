// Frame tags: the list operations and the one-line text form.
#include <gtest/gtest.h>

#include <string>

#include "model/KaTag.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Null and empty strings give different texts, so a comparison can tell a missing value from an
// empty one.
std::string str(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.chars());
}

// "name=value;" for each pair, in list order; "<none>" for a null list.
std::string describe(const KaTagList* list) {
    if (!list)
        return "<none>";
    std::string out;
    for (int i = 0; i < list->count(); ++i)
        out += str(list->at(i).name) + "=" + str(list->at(i).value) + ";";
    return out;
}

class KaTagTest : public ::testing::Test {
protected:
    // The default message list is shared by the whole program; clearing it on both sides keeps
    // messages from passing between tests.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KaTagTest, SettingReplacesInPlaceAndANullValueRemovesThePair) {
    // KaSetTag takes the pointer by reference: it creates the list for the first pair and sets the
    // pointer back to null when the last pair goes.
    KaTagList* list = nullptr;
    KaSetTag(list, "take", "3");
    KaSetTag(list, "note", "hi");
    KaSetTag(list, "take", "4");
    EXPECT_EQ(describe(list), "take=4;note=hi;");
    EXPECT_EQ(str(KaFindTag(list, "note")), "hi");
    // Names are compared with regard to case.
    EXPECT_TRUE(KaFindTag(list, "Note").isNull());
    // Removing a name that is not in the list changes nothing.
    KaSetTag(list, "absent", KtStr());
    EXPECT_EQ(list->count(), 2);
    KaSetTag(list, "take", KtStr());
    KaSetTag(list, "note", KtStr());
    EXPECT_EQ(list, nullptr) << "an emptied list is deleted";
    // Two null lists count as equal, while a list with pairs and a null one do not.
    EXPECT_TRUE(KaTagsEqual(list, nullptr));
}

TEST_F(KaTagTest, EqualityNeedsTheSameOrderAndTheCopiesLeaveOutTimecodesOnRequest) {
    KaTagList a, b;
    KaSetTag(a, "x", "1");
    KaSetTag(a, "$$tc_side", "99");
    KaSetTag(b, "$$tc_side", "99");
    KaSetTag(b, "x", "1");
    // Both lists hold the same two pairs, only in opposite order.
    EXPECT_FALSE(KaTagsEqual(&a, &b));
    EXPECT_TRUE(KaTagsEqual(&a, &a));
    EXPECT_FALSE(KaTagsEqual(&a, nullptr));

    KaTagList c;
    // With false the copy leaves out the "$$tc_side" pair; the copy constructor further down keeps
    // it.
    c.assign(a, false);
    EXPECT_EQ(describe(&c), "x=1;");
    KaTagList d(a);
    EXPECT_TRUE(KaTagsEqual(&a, &d));

    KaTagList* target = nullptr;
    KaAddMissingTags(target, &a, false);
    EXPECT_EQ(describe(target), "x=1;");
    KaSetTag(*target, "y", "2");
    // Only names the target lacks are added, at the end: x and y keep their places and "$$tc_side"
    // follows them, as true lets timecodes through.
    KaAddMissingTags(*target, a, true);
    EXPECT_EQ(describe(target), "x=1;y=2;$$tc_side=99;");
    KaSetTags(target, &b);
    // Every pair of b is already present, so the values are set in place and the target keeps its
    // own order, not that of b.
    EXPECT_EQ(describe(target), "x=1;y=2;$$tc_side=99;");
    // Assigning a null list empties the target and nulls the pointer, so there is nothing left to
    // delete.
    KaTagList::assign(target, nullptr, true);
    EXPECT_EQ(target, nullptr);
}

TEST_F(KaTagTest, ValidNames) {
    // Blanks, tabs, the empty name and a leading "$$" are refused; a single "$" is allowed.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"take", true}, {"$$tc_master", false}, {"$$x", false}, {"a b", false},
                 {"", false},    {"a\tb", false},        {"$x", true}};
    for (const auto& c : cases)
        EXPECT_EQ(KaIsValidTagName(c.name), c.valid) << c.name;
}

TEST_F(KaTagTest, WritesTheOneLineForm) {
    KaTagList list;
    KaSetTag(list, "take", "3");
    KaSetTag(list, "note", "hi there");
    // Values are quoted even without blanks, and two blanks separate the pairs. Only the name
    // takes the colon.
    EXPECT_EQ(str(KaTagsToString(list, true)), ":take \"3\"  :note \"hi there\"");
    EXPECT_EQ(str(KaTagsToString(list, false)), "take \"3\"  note \"hi there\"");
    // A null list gives an empty string, not a null one, which str() would show as "<null>".
    EXPECT_EQ(str(KaTagsToString(nullptr, true)), "");
    KaTagList quoted;
    // The value is a"b\c; on writing, the quote and the backslash each get a backslash in front.
    KaSetTag(quoted, "q", "a\"b\\c");
    EXPECT_EQ(str(KaTagsToString(quoted, true)), ":q \"a\\\"b\\\\c\"");
}

// A text to parse with the pairs and the newest message it must give. A row may expect pairs and a
// message together, since a failed parse keeps what it read before.
struct ParseCase {
    const char* label;
    const char* text;
    bool colonMode;
    const char* pairs;   // describe() of the result
    const char* message; // newest message, "" for none
};

class KaParseTagsTest : public ::testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(KaParseTagsTest, Reads) {
    const ParseCase& c = GetParam();
    KtMessageList messages;
    KtStr text(c.text);
    KaTagList* list = nullptr;
    bool ok = KaParseTags(text, list, c.colonMode, &messages);
    EXPECT_EQ(describe(list), c.pairs);
    EXPECT_EQ(newestText(messages), c.message);
    // The parse must return true exactly when the row expects no message.
    EXPECT_EQ(ok, std::string(c.message).empty());
    // The list may be null or hold pairs whatever the result was, and the caller has to delete it
    // in both cases.
    delete list;
}

// A name without a value is no error in colon mode, where the pair is skipped silently, but it is
// one in plain mode. In the row with the open quote, a=1 is stored before b fails and stays in the
// list.
const ParseCase parseCases[] = {
    {"TwoPairsQuotedAndBare", ":a \"x\"  :b y", true, "a=x;b=y;", ""},
    {"QuotedValueWithBlank", ":a \"x y\"", true, "a=x y;", ""},
    {"EscapedQuote", ":a \"p\\\"q\"", true, "a=p\"q;", ""},
    {"EscapedBackslash", ":a \"p\\\\q\"", true, "a=p\\q;", ""},
    {"NameFollowedByName", ":a :b \"y\"", true, "<none>", ""},
    {"NameOnlyColon", ":a", true, "<none>", ""},
    {"NameOnlyPlain", "a", false, "<none>", "Unable to read tag value pair."},
    {"HeaderLineIsNoTag", "frame sysvar1", true, "<none>", ""},
    {"LaterPairReplaces", ":a \"1\"  :a \"2\"", true, "a=2;", ""},
    {"PlainMode", "a 1  b \"two words\"", false, "a=1;b=two words;", ""},
    {"Empty", "", true, "<none>", ""},
    {"QuotedName", ":\"a b\"", true, "<none>", "Unable to read tag value pair."},
    {"UnclosedQuoteKeepsEarlierPairs", ":a 1 :b \"open", true, "a=1;",
     "Unable to read tag value pair."},
    {"ColonWithoutName", ":", true, "<none>", "Unable to read tag value pair."},
};

INSTANTIATE_TEST_SUITE_P(Lines, KaParseTagsTest, ::testing::ValuesIn(parseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so labels must be written without blanks and be unique.
                             return std::string(info.param.label);
                         });

TEST_F(KaTagTest, ErrorsNameTheirCause) {
    KtMessageList messages;
    KtStr text(":\"a\" 1");
    KaTagList* list = nullptr;
    EXPECT_FALSE(KaParseTags(text, list, true, &messages));
    // The joined text runs from the newest message to the oldest: the general summary comes first
    // and the cause after it. Each expectation sees only its own parse, because taking the
    // messages empties the list.
    EXPECT_EQ(takeJoinedMessages(messages),
              "Unable to read tag value pair. | Invalid tag: \"\"a\"\"");
    text = "a";
    EXPECT_FALSE(KaParseTags(text, list, false, &messages));
    EXPECT_EQ(takeJoinedMessages(messages),
              "Unable to read tag value pair. | No value exists for tag: \"a\"");
    text = ":a \"open";
    EXPECT_FALSE(KaParseTags(text, list, true, &messages));
    EXPECT_EQ(takeJoinedMessages(messages), "Unable to read tag value pair. | Unable to read "
                                            "value for tag \"a\". | No closing '\"' found.");
}

TEST_F(KaTagTest, ValuesWithQuotesAndBackslashesRoundTrip) {
    const char* values[] = {"plain", "a\"b", "\\", "\\\"", "x\\\\\"y\"", "", "  spaced  ", "\"\""};
    for (const char* v : values) {
        KaTagList list;
        KaSetTag(list, "n", v);
        // The second pair follows the value under test, so a closing quote found too early or too
        // late would spoil this pair as well. For the value \" the text holds \\\" between its
        // quotes.
        KaSetTag(list, "m", "2");
        for (bool colon : {true, false}) {
            KtStr text = KaTagsToString(list, colon);
            KaTagList* back = nullptr;
            KtMessageList messages;
            EXPECT_TRUE(KaParseTags(text, back, colon, &messages)) << v;
            // The whole lists are compared, so names, values and order must all survive in both
            // forms.
            EXPECT_TRUE(KaTagsEqual(&list, back)) << v << " read back as " << describe(back);
            delete back;
        }
    }
}

} // namespace
